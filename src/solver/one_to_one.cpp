#include "solver/one_to_one.h"

#include <algorithm>
#include <bit>

namespace qb {

namespace {
constexpr int kLetters = 26;
}  // namespace

// A maximum matching of cipher letters to plain letters, then the options
// that lie on an alternating cycle or on an alternating path from a free
// plain letter: exactly those that some matching covering every cipher
// letter uses.
bool narrowToOneToOne(uint32_t letters, std::array<uint32_t, kLetters>& domain) {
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
  // Nodes 0-25 cipher letters, 26-51 plain letters. Unmatched options lead
  // plain -> cipher, matched ones cipher -> plain; an option can be used
  // when it lies on a cycle, or its plain letter is reachable from a free
  // plain letter.
  constexpr int kNodes = 2 * kLetters;
  uint64_t next[kNodes] = {};
  uint32_t usedPlains = 0;
  for (uint32_t rest = letters; rest; rest &= rest - 1) {
    const int x = std::countr_zero(rest);
    const int m = plainOf[static_cast<size_t>(x)];
    next[x] |= uint64_t{1} << (kLetters + m);
    usedPlains |= domain[static_cast<size_t>(x)];
    for (uint32_t f = domain[static_cast<size_t>(x)] & ~(1u << m); f; f &= f - 1) {
      next[kLetters + std::countr_zero(f)] |= uint64_t{1} << x;
    }
  }
  uint64_t reach = 0, frontier = 0;
  for (uint32_t f = usedPlains; f; f &= f - 1) {
    const int p = std::countr_zero(f);
    if (cipherOf[static_cast<size_t>(p)] < 0) frontier |= uint64_t{1} << (kLetters + p);
  }
  while (frontier) {
    reach |= frontier;
    uint64_t more = 0;
    for (uint64_t f = frontier; f; f &= f - 1) more |= next[std::countr_zero(f)];
    frontier = more & ~reach;
  }
  // Strongly connected components (Tarjan, iterative over at most 52 nodes).
  int index[kNodes], low[kNodes], component[kNodes];
  std::fill(index, index + kNodes, -1);
  int stack[kNodes], top = 0, counter = 0, components = 0;
  bool onStack[kNodes] = {};
  struct Call {
    int node;
    uint64_t todo;
  };
  Call calls[kNodes];
  for (int root = 0; root < kNodes; ++root) {
    if (index[root] >= 0 || (next[root] == 0)) continue;
    int depth = 0;
    calls[depth++] = {root, next[root]};
    index[root] = low[root] = counter++;
    stack[top++] = root;
    onStack[root] = true;
    while (depth > 0) {
      Call& call = calls[depth - 1];
      if (call.todo) {
        const int w = std::countr_zero(call.todo);
        call.todo &= call.todo - 1;
        if (index[w] < 0) {
          index[w] = low[w] = counter++;
          stack[top++] = w;
          onStack[w] = true;
          calls[depth++] = {w, next[w]};
        } else if (onStack[w]) {
          low[call.node] = std::min(low[call.node], index[w]);
        }
        continue;
      }
      const int v = call.node;
      if (low[v] == index[v]) {
        int w;
        do {
          w = stack[--top];
          onStack[w] = false;
          component[w] = components;
        } while (w != v);
        ++components;
      }
      --depth;
      if (depth > 0) {
        const int parent = calls[depth - 1].node;
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  for (uint32_t rest = letters; rest; rest &= rest - 1) {
    const int x = std::countr_zero(rest);
    const int m = plainOf[static_cast<size_t>(x)];
    uint32_t keep = 1u << m;
    for (uint32_t f = domain[static_cast<size_t>(x)] & ~keep; f; f &= f - 1) {
      const int p = std::countr_zero(f);
      const int node = kLetters + p;
      if ((reach >> node) & 1 ||
          (index[node] >= 0 && index[x] >= 0 && component[node] == component[x])) {
        keep |= 1u << p;
      }
    }
    domain[static_cast<size_t>(x)] = keep;
  }
  return true;
}

}  // namespace qb
