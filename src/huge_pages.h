// A ranked solve reads the language model, some 25 MB, into memory that
// malloc maps afresh; on 4 KB pages that is over 6,000 page faults, which
// on some machines (virtual ones above all) cost more than the read itself.
// glibc backs what malloc maps with transparent huge pages when its tunable
// glibc.malloc.hugetlb is 1, but reads its tunables only as a program
// starts. So a command that will load the model starts the program again,
// once, with the tunable added to GLIBC_TUNABLES, before it has read or
// written anything.
#ifndef QB_HUGE_PAGES_H_
#define QB_HUGE_PAGES_H_

namespace qb {

// Starts this program again from `argv` with glibc.malloc.hugetlb=1, unless
// GLIBC_TUNABLES already sets that tunable (as it does once started again).
// Returns only when it did not: the environment is then as it was.
void restartWithHugePages(char** argv);

}  // namespace qb

#endif  // QB_HUGE_PAGES_H_
