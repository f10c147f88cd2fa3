// A language model loading on a thread of its own: every call waits for the
// load, then goes to the model loaded.
#include <atomic>
#include <future>
#include <new>

#include "scoring/language_model.h"

namespace qb {

namespace {

constexpr const char* kNoRoom = "there is not enough memory for the language model";

class BackgroundModel : public LanguageModel {
 public:
  explicit BackgroundModel(ModelLoader load)
      : loading_(std::async(std::launch::async, [this, load = std::move(load)] {
                   try {
                     status_ = load(&model_);
                   } catch (const std::bad_alloc&) {
                     model_.reset();
                     status_ = Status::Unavailable(kNoRoom);
                   }
                   done_.store(true, std::memory_order_release);
                 }).share()) {}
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
};

}  // namespace

std::unique_ptr<LanguageModel> loadInBackground(ModelLoader load) {
  return std::make_unique<BackgroundModel>(std::move(load));
}

}  // namespace qb
