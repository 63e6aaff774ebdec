/*
 * Links spectral peaks to the harmonics of a fundamental. seeve turns a percentage into a squared
 * tolerance and assign then fills mHarmonicPeaks, whose entry i is an index into the peak arrays
 * or -1. getBinFreqF0 reads entry 1 of that result, so it follows the last assignment. The peaks
 * must be in ascending order of frequency.
 */
#include "tornel/envelope/EstimHarmonicsData.h"

#include <cmath>

namespace trn_internal {

EstimHarmonicsData::EstimHarmonicsData() = default;
EstimHarmonicsData::~EstimHarmonicsData() = default;

void EstimHarmonicsData::reserve(int n)
{
  mPeakAmplitudes.reserve(n + 1);
  mPeakPhases.reserve(n + 1);
  mPeakFrequencies.reserve(n + 1);
  mPeakMarks.reserve(n + 1);
  mHarmonicPeaks.reserve(n + 1);
}

// The limit is one bin below half the rate: sr = 44100, n = 4096 and f0 = 100 give 22039.2 / 100,
// so 220.
int EstimHarmonicsData::harmonicsBelowLastBin(float sr, int n, float f0)
{
  if (n <= 0 || !(f0 > 0))
    return 0;
  const double k = std::floor((0.5 * sr - double(sr) / n) / f0);
  // An f0 far below the bin spacing gives more harmonics than any use has.
  constexpr double kMax = 1 << 24;
  if (!(k >= 0))
    return 0;
  return k > kMax ? static_cast<int>(kMax) : static_cast<int>(k);
}

// Among the peaks within tolerance the strongest wins, not the nearest; on equal amplitudes the
// first stays.
int EstimHarmonicsData::assign(float f0, float tolerance, int k)
{
  mHarmonicPeaks.resize(k < 0 ? 0 : k + 1);
  for (int i = 0; i <= k; ++i)
    mHarmonicPeaks[i] = -1;
  const int np = mPeakFrequencies.size();
  int scan = 0, assigned = 0;
  for (int i = 1; i <= k && scan < np; ++i) {
    float best = -1.0f;
    int bestIndex = -1;
    int j = scan;
    for (; j < np; ++j) {
      const float w = mPeakFrequencies[j] / f0;
      const int h = static_cast<int>(w + 0.5f);
      if (h > i)
        break;
      if (h == i) {
        const float d = w - static_cast<float>(h);
        if (d * d < tolerance && mPeakAmplitudes[j] > best) {
          best = mPeakAmplitudes[j];
          bestIndex = j;
        }
      }
    }
    // The peak that ended the loop belongs to a higher harmonic, so the next round starts with it.
    scan = j;
    if (bestIndex >= 0) {
      mHarmonicPeaks[i] = bestIndex;
      ++assigned;
    }
  }
  return assigned;
}

float EstimHarmonicsData::getBinFreqF0(float f0, float binsPerHz) const
{
  if (mHarmonicPeaks.size() >= 2 && mHarmonicPeaks[1] >= 0)
    return mPeakFrequencies[mHarmonicPeaks[1]] * binsPerHz;
  return f0 * binsPerHz;
}

// count includes the unused entry 0. A tolerance of 20 becomes 0.2 and is passed as 0.04; the cap
// of 0.5 is the largest distance that rounding to a harmonic leaves.
int EstimHarmonicsData::seeve(float f0, float tolerance, int count)
{
  if (count <= 1) {
    mHarmonicPeaks.resize(count < 0 ? 0 : count);
    for (int i = 0; i < mHarmonicPeaks.size(); ++i)
      mHarmonicPeaks[i] = -1;
    return 0;
  }
  const float t = std::min(tolerance / 100.0f, 0.5f);
  return assign(f0, t * t, count - 1);
}

} // namespace trn_internal
