// Hand-made analysis frames for the classification, voiced/unvoiced and
// phase-synchronisation tests: amplitudes by bin, the peak lists the
// analyser would make, a header with its extended part.
#ifndef TORNEL_TESTS_SINPEAKS_FIXTURE_H
#define TORNEL_TESTS_SINPEAKS_FIXTURE_H

#include <vector>

#include "tornel/analysis/AnaFrame.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/getminmaxlist.h"

namespace trntest {

// A frame of N/2 + 1 bins with the given amplitudes (zeros past them),
// phases 0, bin-centre frequencies, peak lists from the amplitudes and the
// adjusted list of `f`.
inline void fillFrame(Fft &f, AnaFrame &a, const std::vector<float> &amp, int N)
{
  a.resize(N + 2, false);
  a.mZero = false;
  a.fhead.mWinSize = f.mOwner->mGlobals->mWindows[f.mSource].back().size();
  for (int k = 0; k <= N / 2; ++k) {
    a.mBD[2 * k] = k < static_cast<int>(amp.size()) ? amp[static_cast<std::size_t>(k)] : 0.0f;
    a.mBD[2 * k + 1] = 0.0f;
  }
  // Bin-centre frequencies: the adjusted list keeps the minima.
  a.mFre.resize(N / 2 + 1);
  for (int k = 0; k <= N / 2; ++k)
    a.mFre[k] = static_cast<float>(k) * f.mBinWidth;
  getMinMaxLists(a.mAmp, a.mvMinPos, a.mvMaxPos);
  f.adjustMinPos(&a);
}

// A narrow lobe (sinusoid-like) of height h centred at bin c, in place of
// what lay there.
inline void addLobe(std::vector<float> &amp, int c, float h)
{
  const float shape[] = {0.01f, 0.5f, 1.0f, 0.5f, 0.01f};
  for (int j = -2; j <= 2; ++j)
    amp[static_cast<std::size_t>(c + j)] = h * shape[j + 2];
}

// A wide, flat peak (noise-like) of height h over bins c - 3 .. c + 3.
inline void addWide(std::vector<float> &amp, int c, float h)
{
  const float shape[] = {0.4f, 0.8f, 0.9f, 1.0f, 0.95f, 0.85f, 0.4f};
  for (int j = -3; j <= 3; ++j)
    amp[static_cast<std::size_t>(c + j)] += h * shape[j + 3];
}

} // namespace trntest

#endif
