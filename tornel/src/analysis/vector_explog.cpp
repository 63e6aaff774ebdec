/*
 * Takes the exponential or logarithm of float arrays in groups of four lanes and hands the up to
 * three leftover elements to the standard library. The array functions only choose the pair of
 * operations; groupsOfFour does the walking.
 */
#include "tornel/analysis/vector_explog.h"

#include <cmath>
#include <cstring>

#include "dorix/dorix_simd.h"

namespace trn_internal {

namespace {

template <class F4Op, class Tail>
void groupsOfFour(const float *in, float *out, int n, F4Op op, Tail tail)
{
  alignas(16) float four[4];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // The copy through the aligned buffer lets in and out have any alignment, and reading a group
    // before writing it allows in == out.
    std::memcpy(four, in + i, sizeof four);
    dorix::simd::store(four, op(dorix::simd::load(four)));
    std::memcpy(out + i, four, sizeof four);
  }
  for (; i < n; ++i)
    out[i] = tail(in[i]);
}

} // namespace

void expVector(const float *in, float *out, int n)
{
  groupsOfFour(
      in, out, n, [](dorix::simd::F4 a) { return dorix::simd::exp(a); },
      [](float x) { return std::exp(x); });
}

void logVector(const float *in, float *out, int n)
{
  groupsOfFour(
      in, out, n, [](dorix::simd::F4 a) { return dorix::simd::log_b(a); },
      [](float x) { return std::log(x); });
}

void logVectorFloored(const float *in, float *out, int n)
{
  const dorix::simd::F4 floor4 = dorix::simd::set1(cLogFloor);
  // The tail's comparison also sends a NaN to the floor.
  groupsOfFour(
      in, out, n,
      [floor4](dorix::simd::F4 a) { return dorix::simd::log_b(dorix::simd::max(a, floor4)); },
      [](float x) { return std::log(x > cLogFloor ? x : cLogFloor); });
}

float expLane(float x)
{
  return dorix::simd::lane::exp(x);
}

float logLane(float x)
{
  return dorix::simd::lane::log_b(x);
}

} // namespace trn_internal
