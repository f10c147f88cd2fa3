// A cache of values made once per key and then only read, shared by threads
// that look things up at once: the searches of a batch asking WordNet about
// their words.
//
// Keys are spread over shards, each with a lock of its own, so that threads
// looking up different keys seldom meet: one lock for all of it had every
// lookup of every thread write the same cache line, and a thread putting a
// value in held up all the others. A value is never changed or dropped once
// in, and stays where it is as the cache grows, so a reference to it may be
// kept without a lock. Two threads that make the same value at once keep
// the first; what make() gives must not depend on which.
#ifndef QB_BASE_SHARED_CACHE_H_
#define QB_BASE_SHARED_CACHE_H_

#include <array>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

#include "base/mutex.h"

namespace qb {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class SharedCache {
 public:
  // The value of `key`: the one kept, or else make()'s, made without a lock
  // held and kept.
  template <typename Make>
  const Value& get(const Key& key, Make&& make) const {
    const size_t hash = Hash{}(key);
    Shard& shard = shards_[shardOf(hash)];
    {
      ReaderLock lock(shard.mutex);
      const auto it = shard.values.find(key);
      if (it != shard.values.end()) return it->second;
    }
    Value made = make();
    WriterLock lock(shard.mutex);
    return shard.values.emplace(key, std::move(made)).first->second;
  }

 private:
  static constexpr size_t kShards = 64;
  // The hash's high bits pick the shard, so that its low bits, which pick
  // a map's bucket, still spread within it.
  static size_t shardOf(size_t hash) { return (hash * 0x9e3779b97f4a7c15u) >> 58; }

  struct alignas(64) Shard {
    SharedMutex mutex;
    std::unordered_map<Key, Value, Hash> values GUARDED_BY(mutex);
  };
  mutable std::array<Shard, kShards> shards_;
};

}  // namespace qb

#endif  // QB_BASE_SHARED_CACHE_H_
