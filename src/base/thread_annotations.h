// Which lock guards what, written so that clang checks it (-Wthread-safety):
// GUARDED_BY(m) on shared state, REQUIRES(m) on a function that expects m
// held, ACQUIRE/RELEASE on what takes and gives back a lock. Other
// compilers see nothing.
#ifndef QB_BASE_THREAD_ANNOTATIONS_H_
#define QB_BASE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define QB_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QB_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) QB_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QB_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) QB_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) QB_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) QB_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) QB_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) QB_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) QB_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) QB_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) QB_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) QB_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) QB_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS QB_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // QB_BASE_THREAD_ANNOTATIONS_H_
