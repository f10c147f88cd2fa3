// Denormal floats (those below 2^-126) read as zero and made as zero on
// the calling thread while an object of FlushDenormals lives, as it was
// before once it ends. GPT-2's weights as the hub ships them hold a few
// million denormals; a product that reads one takes a slow path of the
// processor's microcode, which made matrix products several times slower,
// while no sum of the forward pass changes by them beyond float's last
// place: each is 2^-126 of the activations it meets.
#ifndef QB_NEURAL_DENORMALS_H_
#define QB_NEURAL_DENORMALS_H_

namespace qb {

class FlushDenormals {
 public:
  FlushDenormals();
  ~FlushDenormals();
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

 private:
  unsigned saved_ = 0;
};

}  // namespace qb

#endif  // QB_NEURAL_DENORMALS_H_
