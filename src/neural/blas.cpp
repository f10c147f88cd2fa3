#include "neural/blas.h"

#include <dlfcn.h>
#include <oneapi/dnnl/dnnl.h>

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

// oneDNN's library as Debian's libdnnl2 provides it, built for OpenMP.
constexpr const char* kDnnlLibrary = "libdnnl.so.2";

// The products, set once by load() before any is used.
decltype(&dnnl_sgemm) dnnlProduct = nullptr;
decltype(&cblas_sgemm) openBlasProduct = nullptr;

// cblas_sgemm's product by oneDNN's, which takes row-major matrices; a
// column-major product is the row-major product of the transposes, the
// other way round. Falls back on OpenBLAS where oneDNN refuses.
void sgemmByDnnl(const CBLAS_ORDER order, const CBLAS_TRANSPOSE transA,
                 const CBLAS_TRANSPOSE transB, const blasint m, const blasint n, const blasint k,
                 const float alpha, const float* a, const blasint lda, const float* b,
                 const blasint ldb, const float beta, float* c, const blasint ldc) {
  const char ta = transA == CblasNoTrans ? 'N' : 'T';
  const char tb = transB == CblasNoTrans ? 'N' : 'T';
  const dnnl_status_t status =
      order == CblasRowMajor ? dnnlProduct(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc)
                             : dnnlProduct(tb, ta, n, m, k, alpha, b, ldb, a, lda, beta, c, ldc);
  if (status != dnnl_success) {
    openBlasProduct(order, transA, transB, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
  }
}

// oneDNN's product, or null where it cannot be had.
decltype(&dnnl_sgemm) loadDnnl() {
  setenv("OMP_NUM_THREADS", "1", 1);
  void* library = dlopen(kDnnlLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (!library) return nullptr;
  // The library stays loaded for the program's life.
  return reinterpret_cast<decltype(&dnnl_sgemm)>(dlsym(library, "dnnl_sgemm"));
}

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
  loaded.blas.sdot = reinterpret_cast<decltype(&cblas_sdot)>(dlsym(library, "cblas_sdot"));
  auto setThreads = reinterpret_cast<decltype(&openblas_set_num_threads)>(
      dlsym(library, "openblas_set_num_threads"));
  if (!loaded.blas.sgemm || !loaded.blas.sdot) {
    loaded.error = std::string(kLibrary) + " lacks CBLAS's products";
    return loaded;
  }
  if (setThreads) setThreads(1);
  openBlasProduct = loaded.blas.sgemm;
  dnnlProduct = loadDnnl();
  if (dnnlProduct) loaded.blas.sgemm = sgemmByDnnl;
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
