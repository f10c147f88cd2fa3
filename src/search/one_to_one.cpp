// Narrowing cipher letters' plain letters to one-to-one choices (see
// one_to_one.h).
#include "search/one_to_one.h"

#include <algorithm>
#include <bit>

#include "base/cpu_dispatch.h"

namespace qb {

namespace {
constexpr int kLetters = 26;
}  // namespace

// A maximum matching of cipher letters to plain letters, then the options
// that lie on an alternating cycle or on an alternating path from a free
// plain letter: exactly those that some matching covering every cipher
// letter uses.
QB_POPCOUNT_CLONES bool narrowToOneToOne(uint32_t letters, std::array<uint32_t, kLetters>& domain) {
  // When every letter has at least as many options as there are letters,
  // any option can be completed greedily: nothing to narrow.
  const int count = std::popcount(letters);
  bool roomy = true;
  for (uint32_t rest = letters; rest && roomy; rest &= rest - 1) {
    roomy = std::popcount(domain[static_cast<size_t>(std::countr_zero(rest))]) >= count;
  }
  if (roomy) return true;
  std::array<int8_t, kLetters> plainOf;   // cipher -> matched plain
  std::array<int8_t, kLetters> cipherOf;  // plain -> matched cipher
  plainOf.fill(-1);
  cipherOf.fill(-1);
  // Greedy start, then augmenting paths for the rest.
  for (uint32_t rest = letters; rest; rest &= rest - 1) {
    const int x = std::countr_zero(rest);
    uint32_t free = domain[static_cast<size_t>(x)];
    for (uint32_t f = free; f; f &= f - 1) {
      const int p = std::countr_zero(f);
      if (cipherOf[static_cast<size_t>(p)] < 0) {
        cipherOf[static_cast<size_t>(p)] = static_cast<int8_t>(x);
        plainOf[static_cast<size_t>(x)] = static_cast<int8_t>(p);
        break;
      }
    }
  }
  for (uint32_t rest = letters; rest; rest &= rest - 1) {
    const int start = std::countr_zero(rest);
    if (plainOf[static_cast<size_t>(start)] >= 0) continue;
    // Breadth-first search over plain letters for a free one.
    std::array<int8_t, kLetters> cameFrom;  // plain -> cipher that reached it
    cameFrom.fill(-1);
    int queue[kLetters];
    int head = 0, tail = 0;
    queue[tail++] = start;
    uint32_t seen = 0;
    int found = -1;
    while (head < tail && found < 0) {
      const int x = queue[head++];
      for (uint32_t f = domain[static_cast<size_t>(x)] & ~seen; f; f &= f - 1) {
        const int p = std::countr_zero(f);
        seen |= 1u << p;
        cameFrom[static_cast<size_t>(p)] = static_cast<int8_t>(x);
        const int owner = cipherOf[static_cast<size_t>(p)];
        if (owner < 0) {
          found = p;
          break;
        }
        queue[tail++] = owner;
      }
    }
    if (found < 0) return false;
    for (int p = found; p >= 0;) {
      const int x = cameFrom[static_cast<size_t>(p)];
      const int previous = plainOf[static_cast<size_t>(x)];
      plainOf[static_cast<size_t>(x)] = static_cast<int8_t>(p);
      cipherOf[static_cast<size_t>(p)] = static_cast<int8_t>(x);
      p = x == start ? -1 : previous;
    }
  }
  // On the cipher letters, y -> x when x may take y's matched plain letter.
  // An unmatched option (x, p), p matched to y, can be used when it lies on
  // an alternating cycle (x reaches y) or on an alternating path from a
  // free plain letter (y is reached from a letter with a free option).
  // Every option to a free plain letter can be used.
  std::array<uint32_t, kLetters> reach{};  // from each letter, itself included
  uint32_t start = 0;                      // letters with a free option
  for (uint32_t rest = letters; rest; rest &= rest - 1) {
    const int x = std::countr_zero(rest);
    reach[static_cast<size_t>(x)] |= 1u << x;
    for (uint32_t f = domain[static_cast<size_t>(x)]; f; f &= f - 1) {
      const int y = cipherOf[static_cast<size_t>(std::countr_zero(f))];
      if (y < 0) {
        start |= 1u << x;
      } else if (y != x) {
        reach[static_cast<size_t>(y)] |= 1u << x;
      }
    }
  }
  uint32_t fromFree = start;
  for (uint32_t frontier = start; frontier;) {
    uint32_t next = 0;
    for (uint32_t f = frontier; f; f &= f - 1)
      next |= reach[static_cast<size_t>(std::countr_zero(f))];
    frontier = next & ~fromFree;
    fromFree |= next;
  }
  // Transitive closure (Warshall, a row a bit set).
  for (uint32_t through = letters; through; through &= through - 1) {
    const int k = std::countr_zero(through);
    const uint32_t viaK = reach[static_cast<size_t>(k)];
    for (uint32_t rest = letters; rest; rest &= rest - 1) {
      const size_t i = static_cast<size_t>(std::countr_zero(rest));
      if ((reach[i] >> k) & 1) reach[i] |= viaK;
    }
  }
  for (uint32_t rest = letters; rest; rest &= rest - 1) {
    const int x = std::countr_zero(rest);
    uint32_t keep = 0;
    for (uint32_t f = domain[static_cast<size_t>(x)]; f; f &= f - 1) {
      const int p = std::countr_zero(f);
      const int y = cipherOf[static_cast<size_t>(p)];
      if (y < 0 || y == x || ((fromFree >> y) & 1) || ((reach[static_cast<size_t>(x)] >> y) & 1)) {
        keep |= 1u << p;
      }
    }
    domain[static_cast<size_t>(x)] = keep;
  }
  return true;
}

}  // namespace qb
