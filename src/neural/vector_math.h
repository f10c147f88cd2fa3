// The elementwise functions of the forward pass over whole rows of floats,
// written so that the compiler runs several lanes at once: the C library's
// expf and tanhf take one float a call, which made them a tenth of a
// close call's time. Within a few units in the last place of float for the
// inputs a model produces.
#ifndef QB_NEURAL_VECTOR_MATH_H_
#define QB_NEURAL_VECTOR_MATH_H_

#include <cstddef>

namespace qb {

// The largest of in[0..count); REQUIRES: count > 0.
float largest(const float* in, size_t count);

// out[i] = exp(in[i] - shift), each at most 1 where shift is no smaller
// than every in[i]; their sum. Inputs far below the shift give 0.
float expShiftedSum(const float* in, size_t count, float shift, float* out);

// The same sum, the values left unwritten.
float sumExpShifted(const float* in, size_t count, float shift);

// out[r] = scale * (query . rows[r][0..width)) for r in [0, count): the
// scores of one attention head over the keys of a path.
void scaledDots(const float* query, const float* const* rows, size_t count, size_t width,
                float scale, float* out);

// out[0..width) = scale * the sum over r of weights[r] * rows[r][0..width):
// one attention head's mix of the values of a path.
void weightedSum(const float* const* rows, const float* weights, size_t count, size_t width,
                 float scale, float* out);

// LayerNorm of each of `rows` rows of `width` floats: less their mean,
// over their standard deviation (epsilon added to the variance), times
// weight, plus bias.
void layerNorm(const float* in, float* out, size_t rows, size_t width, const float* weight,
               const float* bias, float epsilon);

// GPT-2's GELU in place, by the tanh approximation it was trained with.
void geluInPlace(float* values, size_t count);

}  // namespace qb

#endif  // QB_NEURAL_VECTOR_MATH_H_
