#include "server/search_slots.h"

namespace qb {

SearchSlots::Slot::~Slot() { owner_.release(this); }

std::unique_ptr<SearchSlots::Slot> SearchSlots::acquire() {
  auto slot = std::make_unique<Slot>(*this);
  {
    MutexLock lock(mutex_);
    if (!stopping_ && taken_.size() < limit_) {
      taken_.insert(slot.get());
      return slot;
    }
  }
  // Refused: the slot goes away outside the lock, as it takes the lock to
  // give itself back.
  return nullptr;
}

void SearchSlots::stopAll() {
  MutexLock lock(mutex_);
  stopping_ = true;
  for (Slot* slot : taken_) slot->cancel();
}

bool SearchSlots::stopping() const {
  MutexLock lock(mutex_);
  return stopping_;
}

size_t SearchSlots::running() const {
  MutexLock lock(mutex_);
  return taken_.size();
}

void SearchSlots::release(Slot* slot) {
  MutexLock lock(mutex_);
  taken_.erase(slot);
}

}  // namespace qb
