// The transient state of an analysis frame handed on from frame to frame.
#include "tornel/analysis/AnaFrame.h"

#include <algorithm>
#include <cmath>

#include "tornel/util/TRNError.h"

// Marks a bin when mask has it or, with unite, when mPendingTransMask has it; a shorter mask
// counts as unmarked beyond its end. Each region whose peak is marked is then marked whole. With
// bounds {0, 5, 9} and peaks {2, 7}, a mark on bin 7 spreads to 5..8, while a mark on bin 4 alone
// stays a single bin.
void AnaFrame::extendTransient(const dorix::DoriXVectorDC<dorix::BoolEl> &mask, bool unite, bool)
{
  auto &T = mvTransientBins;
  const int n = unite ? std::max(mask.size(), mPendingTransMask.size()) : mask.size();
  T.resize(n);
  for (int b = 0; b < n; ++b) {
    const bool m = b < mask.size() && mask[b].v;
    const bool p = unite && b < mPendingTransMask.size() && mPendingTransMask[b].v;
    T[b] = m || p;
  }
  const auto &P = mvMaxPos;
  const auto &A = mvRegionBounds;
  for (int k = 0; k < P.size() && k + 1 < A.size(); ++k) {
    const int peak = P[k];
    if (peak < 0 || peak >= n || !T[peak].v)
      continue;
    // The range is stretched to contain the peak and cut to 0..n-1, because bounds and peaks may
    // reach past the mask.
    const int lo = std::max(std::min(A[k], peak), 0);
    const int hi = std::min(std::max(A[k + 1] - 1, peak), n - 1);
    for (int b = lo; b <= hi; ++b)
      T[b] = true;
  }
}

void AnaFrame::extendState(const AnaFrame &src, dorix::Range<int> &band, bool unite, bool)
{
  // The band's end is inclusive, so start equal to end is still one bin.
  if (band.end < band.start)
    throw trn_2_103_6::InternalError("extendState", "transDetBand not allowed to be empty\n", -1);
  mTransAttack = src.mTransAttack;
  mTransOver = src.mTransOver;
  mTransDecay = src.mTransDecay;
  mTransRestart = src.mTransRestart;
  mTransAfterSilence = src.mTransAfterSilence;
  mTransStartTime = src.mTransStartTime;
  mTransEndTime = src.mTransEndTime;
  mTransHoldTime = src.mTransHoldTime;
  mTransStrength = src.mTransStrength;
  mTransPeakAmp = src.mTransPeakAmp;
  // This must come before the amplitude scan, which reads the mvTransientBins it fills.
  extendTransient(src.mvTransientBins, unite, false);
  float top = 0;
  const auto &T = mvTransientBins;
  for (int b = std::max(band.start, 0); b <= band.end && b < mAmp.size() && b < T.size(); ++b)
    if (T[b].v)
      top = std::max(top, std::fabs(mAmp[b]));
  top *= fhead.mWinNormFact;
  mTransPeakAmp = std::max(mTransPeakAmp, top);
}

bool AnaFrame::isStrongAttack(const dorix::DoriXVectorDC<dorix::BoolEl> &mask, float fraction) const
{
  if (fhead.mSkip)
    return false;
  if (fraction <= 0)
    return true;
  double masked = 0, all = 0;
  // Bin 0 is left out of both sums. With fraction 0.5, a masked energy of 6 out of 10 passes,
  // while a silent frame gives 0 > 0 and fails.
  for (int b = 1; b < mAmp.size(); ++b) {
    const double p = double(mAmp[b]) * mAmp[b];
    all += p;
    if (b < mask.size() && mask[b].v)
      masked += p;
  }
  return masked > fraction * all;
}
