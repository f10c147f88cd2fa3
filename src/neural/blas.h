// OpenBLAS, loaded when a sentence model first needs it rather than with
// the program: its threaded build starts a thread per core as it loads,
// which a program that solves one cryptogram per core at once never wants,
// and which the faces without a sentence model must not pay for. It is
// loaded with OPENBLAS_NUM_THREADS=1, so that each product runs on its
// caller's thread alone and no thread of its own is started.
//
// Where oneDNN is installed (Debian's libdnnl2), its product takes the
// place of OpenBLAS's sgemm: the forward pass multiplies a few dozen rows
// by matrices of millions of weights, read once a call from memory, and
// OpenBLAS spends most of such a product copying the matrix into blocks of
// its own, where oneDNN's runs about a third faster a close call. It is
// loaded the same way, with OMP_NUM_THREADS=1: one thread, the caller's.
#ifndef QB_NEURAL_BLAS_H_
#define QB_NEURAL_BLAS_H_

#include <cblas.h>

#include <string>

#include "base/status.h"

namespace qb {

struct Blas {
  // oneDNN's where it could be loaded, else OpenBLAS's.
  decltype(&cblas_sgemm) sgemm;
  decltype(&cblas_sdot) sdot;
};

// OpenBLAS's products, loaded once, into *blas; null, with Unavailable
// saying why in one line, when the library cannot be loaded. Safe to call
// from several threads at once.
[[nodiscard]] Status loadBlas(const Blas** blas);

}  // namespace qb

#endif  // QB_NEURAL_BLAS_H_
