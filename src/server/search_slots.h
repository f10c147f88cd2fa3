// At most a set number of searches at once, and a way to stop them all.
//
// A search holds a slot from its start to its end; who gets a free slot
// next is the server's to decide (SearchQueue). Each slot carries the
// cancel flag of its search: raised by whoever watches the client, by the
// queue when the search gives way, and by stopAll() when the server stops.
#ifndef QB_SERVER_SEARCH_SLOTS_H_
#define QB_SERVER_SEARCH_SLOTS_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <set>

#include "base/mutex.h"

namespace qb {

class SearchSlots {
 public:
  class Slot {
   public:
    explicit Slot(SearchSlots& owner) : owner_(owner) {}
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    void cancel() { cancel_ = true; }
    [[nodiscard]] const std::atomic<bool>* cancelFlag() const { return &cancel_; }

   private:
    SearchSlots& owner_;
    std::atomic<bool> cancel_{false};
  };

  // REQUIRES: limit > 0.
  explicit SearchSlots(size_t limit) : limit_(limit) {}
  // REQUIRES: every slot has been given back.
  ~SearchSlots() = default;
  SearchSlots(const SearchSlots&) = delete;
  SearchSlots& operator=(const SearchSlots&) = delete;

  // A free slot, or null when all are taken or the server is stopping.
  [[nodiscard]] std::unique_ptr<Slot> acquire();
  // Cancels every search running and refuses all later ones.
  void stopAll();
  [[nodiscard]] bool stopping() const;
  [[nodiscard]] size_t running() const;
  [[nodiscard]] size_t limit() const { return limit_; }

 private:
  void release(Slot* slot);

  const size_t limit_;
  mutable Mutex mutex_;
  std::set<Slot*> taken_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace qb

#endif  // QB_SERVER_SEARCH_SLOTS_H_
