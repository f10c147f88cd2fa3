#include "neural/blas.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace qb {

namespace {

// The library's name as Debian's libopenblas0 provides it, whichever of
// its builds the system chose. The threaded build, which libopenblas-dev
// brings, may be called from several threads at once, and starts no
// thread of its own when OPENBLAS_NUM_THREADS is 1 as it loads; Debian's
// serial build has no locks, and its OpenMP build takes threads of
// OpenMP's whatever it is told.
constexpr const char* kLibrary = "libopenblas.so.0";

struct Loaded {
  Blas blas{};
  bool ok = false;
  std::string error;
};

Loaded load() {
  Loaded loaded;
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  void* library = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    loaded.error = std::string("cannot load OpenBLAS (") + kLibrary +
                   ", Debian package libopenblas0): " + (why ? why : "not found");
    return loaded;
  }
  // The library stays loaded for the program's life.
  loaded.blas.sgemm = reinterpret_cast<decltype(&cblas_sgemm)>(dlsym(library, "cblas_sgemm"));
  loaded.blas.sgemv = reinterpret_cast<decltype(&cblas_sgemv)>(dlsym(library, "cblas_sgemv"));
  loaded.blas.sdot = reinterpret_cast<decltype(&cblas_sdot)>(dlsym(library, "cblas_sdot"));
  auto setThreads = reinterpret_cast<decltype(&openblas_set_num_threads)>(
      dlsym(library, "openblas_set_num_threads"));
  if (!loaded.blas.sgemm || !loaded.blas.sgemv || !loaded.blas.sdot) {
    loaded.error = std::string(kLibrary) + " lacks CBLAS's products";
    return loaded;
  }
  if (setThreads) setThreads(1);
  loaded.ok = true;
  return loaded;
}

}  // namespace

Status loadBlas(const Blas** blas) {
  static const Loaded loaded = load();
  *blas = loaded.ok ? &loaded.blas : nullptr;
  return loaded.ok ? Status() : Status::Unavailable(loaded.error);
}

}  // namespace qb
