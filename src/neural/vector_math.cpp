#include "neural/vector_math.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Each loop is built twice, for the amd64 baseline and for AVX2's eight
// lanes, and the loader picks (as cpu_dispatch.h does for POPCNT).
#if defined(__x86_64__) && defined(__has_attribute) && !defined(QB_SANITIZED)
#if __has_attribute(target_clones)
#define QB_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef QB_VECTOR_CLONES
#define QB_VECTOR_CLONES
#endif

namespace qb {

namespace {

// Lanes the sums keep apart, so that their additions need not wait on one
// another; the compiler packs them into vector registers.
constexpr size_t kLanes = 8;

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

}  // namespace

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
