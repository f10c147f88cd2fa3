// OpenBLAS, loaded when a sentence model first needs it rather than with
// the program: its threaded build starts a thread per core as it loads,
// which a program that solves one cryptogram per core at once never wants,
// and which the faces without a sentence model must not pay for. It is
// loaded with OPENBLAS_NUM_THREADS=1, so that each product runs on its
// caller's thread alone and no thread of its own is started.
#ifndef QB_NEURAL_BLAS_H_
#define QB_NEURAL_BLAS_H_

#include <cblas.h>

#include <string>

#include "base/status.h"

namespace qb {

struct Blas {
  decltype(&cblas_sgemm) sgemm;
  decltype(&cblas_sgemv) sgemv;
  decltype(&cblas_sdot) sdot;
};

// OpenBLAS's products, loaded once, into *blas; null, with Unavailable
// saying why in one line, when the library cannot be loaded. Safe to call
// from several threads at once.
[[nodiscard]] Status loadBlas(const Blas** blas);

}  // namespace qb

#endif  // QB_NEURAL_BLAS_H_
