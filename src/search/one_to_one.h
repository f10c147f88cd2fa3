// Distinct cipher letters must take distinct plain letters: narrowing the
// plain letters that a set of cipher letters may still take so that every
// option left is part of some one-to-one choice for all of them.
#ifndef QB_SEARCH_ONE_TO_ONE_H_
#define QB_SEARCH_ONE_TO_ONE_H_

#include <array>
#include <cstdint>

namespace qb {

// domain[x] is a 26-bit set of plain letters for cipher letter x. For the
// cipher letters in the bit set `letters`, removes every option that no
// one-to-one choice for all of them uses. Returns false, leaving the domains
// in an unspecified state, when no such choice exists.
bool narrowToOneToOne(uint32_t letters, std::array<uint32_t, 26>& domain);

}  // namespace qb

#endif  // QB_SEARCH_ONE_TO_ONE_H_
