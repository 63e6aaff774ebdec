// Phase wrapping of the synthesis: the scalar form rounds by the current
// mode (ties to even), the four-lane form rounds ties away from zero.
#ifndef TORNEL_SRC_SYNTHESIS_SYNTH_LANES_H
#define TORNEL_SRC_SYNTHESIS_SYNTH_LANES_H

#include <cmath>

#include "../analysis/lanes4.h"

namespace trn_internal {

constexpr float kInv2Pi = 0.15915494f;
constexpr float k2Pi = 6.2831855f;
constexpr float kPiF = 3.14159265f;

inline float wrapPhase(float x)
{
  return x - k2Pi * std::nearbyint(x * kInv2Pi);
}

#if defined(__SSE2__)
// Round half away from zero, |x| < 2^31.
inline F4 roundAway4(F4 x)
{
  const F4 half = F4::set1(0.5f) ^ signBits(x);
  return {_mm_cvtepi32_ps(_mm_cvttps_epi32((x + half).v))};
}
#else
inline F4 roundAway4(F4 x)
{
  F4 r;
  for (int i = 0; i < 4; ++i)
    r.v[i] = std::round(x.v[i]);
  return r;
}
#endif

inline F4 wrapAway4(F4 x)
{
  return x - roundAway4(x * F4::set1(kInv2Pi)) * F4::set1(k2Pi);
}

inline float wrapAway(float x)
{
  return x - k2Pi * std::round(x * kInv2Pi);
}

} // namespace trn_internal

#endif
