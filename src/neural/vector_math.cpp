#include "neural/vector_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Each loop is built three times, for the amd64 baseline, for AVX2's eight
// lanes and for AVX-512's sixteen, and the loader picks (as cpu_dispatch.h
// does for POPCNT).
#if defined(__x86_64__) && defined(__has_attribute) && !defined(QB_SANITIZED)
#if __has_attribute(target_clones)
#define QB_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif
#ifndef QB_VECTOR_CLONES
#define QB_VECTOR_CLONES
#endif

namespace qb {

namespace {

// Lanes the sums keep apart, so that their additions need not wait on one
// another; the compiler packs them into vector registers.
constexpr size_t kLanes = 16;

// exp(x) for x in float's range: x = k ln 2 + r with |r| <= ln 2 / 2, exp(r)
// by its Taylor series to r^6 (off by less than 2e-7 of it), times 2^k
// written straight into the exponent's bits. No branch, so that a loop of
// it runs in vector lanes.
[[gnu::always_inline]] inline float expOf(float x) {
  constexpr float kLog2e = 1.44269504088896341f;
  constexpr float kLn2High = 0.693359375f;  // ln 2 in few bits, so that k times it is exact
  constexpr float kLn2Low = -2.12194440e-4f;
  x = std::min(std::max(x, -87.0f), 88.0f);
  const float scaled = x * kLog2e;
  const int k = static_cast<int>(scaled + (scaled >= 0 ? 0.5f : -0.5f));
  const float kf = static_cast<float>(k);
  const float r = (x - kf * kLn2High) - kf * kLn2Low;
  float p = 1.0f / 720;
  p = p * r + 1.0f / 120;
  p = p * r + 1.0f / 24;
  p = p * r + 1.0f / 6;
  p = p * r + 0.5f;
  p = p * r + 1.0f;
  p = p * r + 1.0f;
  const int32_t bits = (k + 127) << 23;
  float power;
  std::memcpy(&power, &bits, sizeof power);
  return p * power;
}

[[gnu::always_inline]] inline float sumOf(const float* lanes) {
  float total = 0;
  for (size_t l = 0; l < kLanes; ++l) total += lanes[l];
  return total;
}

// The sum of in[0..count).
[[gnu::always_inline]] inline float sum(const float* in, size_t count) {
  float lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t l = 0; l < kLanes; ++l) lanes[l] += in[i + l];
  }
  float total = sumOf(lanes);
  for (; i < count; ++i) total += in[i];
  return total;
}

// The sum of (in[i] - mean)^2 over in[0..count).
[[gnu::always_inline]] inline float squaresAbout(const float* in, size_t count, float mean) {
  float lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t l = 0; l < kLanes; ++l) {
      const float d = in[i + l] - mean;
      lanes[l] += d * d;
    }
  }
  float total = sumOf(lanes);
  for (; i < count; ++i) total += (in[i] - mean) * (in[i] - mean);
  return total;
}

// a . b over [0..count).
[[gnu::always_inline]] inline float dot(const float* a, const float* b, size_t count) {
  float lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t l = 0; l < kLanes; ++l) lanes[l] += a[i + l] * b[i + l];
  }
  float total = sumOf(lanes);
  for (; i < count; ++i) total += a[i] * b[i];
  return total;
}

}  // namespace

QB_VECTOR_CLONES void scaledDots(const float* query, const float* const* rows, size_t count,
                                 size_t width, float scale, float* out) {
  for (size_t r = 0; r < count; ++r) out[r] = scale * dot(query, rows[r], width);
}

QB_VECTOR_CLONES void weightedSum(const float* const* rows, const float* weights, size_t count,
                                  size_t width, float scale, float* out) {
  std::fill(out, out + width, 0.0f);
  for (size_t r = 0; r < count; ++r) {
    const float* row = rows[r];
    const float weight = weights[r];
    for (size_t i = 0; i < width; ++i) out[i] += weight * row[i];
  }
  for (size_t i = 0; i < width; ++i) out[i] *= scale;
}

QB_VECTOR_CLONES void layerNorm(const float* in, float* out, size_t rows, size_t width,
                                const float* weight, const float* bias, float epsilon) {
  for (size_t r = 0; r < rows; ++r) {
    const float* x = in + r * width;
    float* y = out + r * width;
    const float mean = sum(x, width) / static_cast<float>(width);
    const float variance = squaresAbout(x, width, mean) / static_cast<float>(width);
    const float scale = 1.0f / std::sqrt(variance + epsilon);
    for (size_t i = 0; i < width; ++i) y[i] = (x[i] - mean) * scale * weight[i] + bias[i];
  }
}

QB_VECTOR_CLONES float largest(const float* in, size_t count) {
  float lanes[kLanes];
  std::fill(lanes, lanes + kLanes, in[0]);
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t l = 0; l < kLanes; ++l) lanes[l] = std::max(lanes[l], in[i + l]);
  }
  float top = in[0];
  for (; i < count; ++i) top = std::max(top, in[i]);
  for (float lane : lanes) top = std::max(top, lane);
  return top;
}

QB_VECTOR_CLONES float expShiftedSum(const float* in, size_t count, float shift, float* out) {
  float lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t l = 0; l < kLanes; ++l) {
      out[i + l] = expOf(in[i + l] - shift);
      lanes[l] += out[i + l];
    }
  }
  float total = 0;
  for (; i < count; ++i) {
    out[i] = expOf(in[i] - shift);
    total += out[i];
  }
  for (float lane : lanes) total += lane;
  return total;
}

QB_VECTOR_CLONES float sumExpShifted(const float* in, size_t count, float shift) {
  float lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t l = 0; l < kLanes; ++l) lanes[l] += expOf(in[i + l] - shift);
  }
  float total = 0;
  for (; i < count; ++i) total += expOf(in[i] - shift);
  for (float lane : lanes) total += lane;
  return total;
}

QB_VECTOR_CLONES void geluInPlace(float* values, size_t count) {
  constexpr float kRoot2OverPi = 0.7978845608028654f;
  for (size_t i = 0; i < count; ++i) {
    const float x = values[i];
    const float u = kRoot2OverPi * (x + 0.044715f * x * x * x);
    // tanh u = 1 - 2 / (exp(2u) + 1), which holds at both ends of float.
    const float tanh = 1.0f - 2.0f / (expOf(2.0f * u) + 1.0f);
    values[i] = 0.5f * x * (1.0f + tanh);
  }
}

}  // namespace qb
