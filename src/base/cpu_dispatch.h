// Loops that gain from instructions above the amd64 baseline.
//
// The program is built for the baseline every amd64 machine runs. A function
// marked QB_POPCOUNT_CLONES is built twice, for the baseline and for
// processors with POPCNT, and the loader picks the one this processor runs
// when the program starts. Elsewhere (another architecture, a compiler
// without the attribute) it is built once, and so it is in the sanitizers'
// builds, whose instrumented picker would run before their run time is set
// up.
#ifndef QB_BASE_CPU_DISPATCH_H_
#define QB_BASE_CPU_DISPATCH_H_

#if defined(__x86_64__) && defined(__has_attribute) && !defined(QB_SANITIZED)
#if __has_attribute(target_clones)
#define QB_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef QB_POPCOUNT_CLONES
#define QB_POPCOUNT_CLONES
#endif

#endif  // QB_BASE_CPU_DISPATCH_H_
