// A language model loading on a thread of its own: every call waits for the
// load, then goes to the model loaded.
#include <atomic>
#include <future>
#include <new>

#include "base/lazy.h"
#include "scoring/language_model.h"
#include "words/name_list.h"

namespace qb {

namespace {

constexpr const char* kNoRoom = "there is not enough memory for the language model";

class BackgroundModel : public LanguageModel {
 public:
  BackgroundModel(ModelLoader load, const Lazy<NameList>* names)
      : loading_(std::async(std::launch::async, [this, load = std::move(load), names] {
                   try {
                     // The names list, which a ranking reads too, is read
                     // meanwhile on a thread of its own.
                     std::future<void> reading;
                     if (names) {
                       reading = std::async(std::launch::async, [names] {
                         // Its index by name too: every ranking looks names up.
                         (void)names->get().weight("");
                       });
                     }
                     status_ = load(&model_);
                     if (reading.valid()) reading.get();
                   } catch (const std::bad_alloc&) {
                     model_.reset();
                     status_ = Status::Unavailable(kNoRoom);
                   }
                   done_.store(true, std::memory_order_release);
                 }).share()) {
    if (!names) return;
    namesTable_ = std::async(std::launch::async, [names] {
      try {
        (void)names->get().table();
      } catch (const std::bad_alloc&) {
        // The search that needs the table makes it, or fails, itself.
      }
    });
  }
  // The load is waited for: it writes into this model.
  ~BackgroundModel() override { loading_.wait(); }
  BackgroundModel(const BackgroundModel&) = delete;
  BackgroundModel& operator=(const BackgroundModel&) = delete;

  WordId wordId(std::string_view word) const override { return get().wordId(word); }
  WordId sentenceStart() const override { return get().sentenceStart(); }
  WordId sentenceEnd() const override { return get().sentenceEnd(); }
  double wordScore(WordId word, WordId previous, WordId beforePrevious) const override {
    return get().wordScore(word, previous, beforePrevious);
  }
  double spellingScore(std::string_view word) const override { return get().spellingScore(word); }
  double listedWordScore() const override { return get().listedWordScore(); }
  void forEachWordLike(std::string_view part, std::string_view known,
                       const std::function<void(std::string_view)>& visit) const override {
    get().forEachWordLike(part, known, visit);
  }

  bool loading() const override { return !done_.load(std::memory_order_acquire); }
  std::string waitForLoad() const override {
    wait();
    return model_ ? std::string() : status_.message();
  }

 private:
  void wait() const {
    if (!done_.load(std::memory_order_acquire)) loading_.wait();
  }
  const LanguageModel& get() const {
    wait();
    if (!model_) throw ModelUnavailable(status_.message());
    return *model_;
  }

  // Written by the loading thread before done_ is raised, only read after.
  std::unique_ptr<LanguageModel> model_;
  Status status_;
  std::atomic<bool> done_{false};
  std::shared_future<void> loading_;  // it starts the thread
  // The names' table by length, which only the search of an attribution's
  // words reads, made meanwhile on a thread that no ranking waits for.
  std::future<void> namesTable_;
};

}  // namespace

std::unique_ptr<LanguageModel> loadInBackground(ModelLoader load, const Lazy<NameList>* names) {
  return std::make_unique<BackgroundModel>(std::move(load), names);
}

}  // namespace qb
