// The envelope measures of a frame before its transformation, and the empty
// source of a frame without a source model.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "tornel/data/DataFrameAna.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/util/EqualLoudness.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

constexpr float kEps = 1.1920929e-7f;
// Shared by all frames and threads of the process; exchange(true) returns the previous value, so
// one caller alone sees false and prints the warning.
std::atomic<bool> gExtremeTranspositionWarned{false};

// Needs bins >= 1. NaN and negative positions fail the test r > 0 and give bin 0; the upper clamp
// is done in double, so a huge position is cut before the conversion to int.
int nearestBin(double v, int bins)
{
  const double r = std::rint(v);
  if (!(r > 0))
    return 0;
  return static_cast<int>(std::min(r, double(bins - 1)));
}

} // namespace

// Time-weighted mean of the inverse transposition. With x = 0, 1, 3, t = 1, 2, 2 and a rate of 1
// the sum is 1 * 2/3 + 2 * 1/2 = 1.667, and over the span of 3 this gives 0.556.
double meanDilate(const dorix::DoriXVectorDC<double> &x, const dorix::DoriXVectorDC<double> &t,
                  double sampleRate)
{
  const int n = std::min(x.length, t.length);
  if (n == 0)
    return 0.0;
  if (n == 1)
    return 1.0 / t[0];
  // A constant transposition needs no time axis, so it is answered before the span, which may be
  // zero, is used as a divisor.
  bool equal = true;
  for (int i = 1; i < n; ++i)
    equal = equal && t[i] == t[0];
  if (equal)
    return 1.0 / t[0];
  const double span = (x[n - 1] - x[0]) * sampleRate;
  if (std::fabs(span) <= 2.220446049250313e-16)
    return 1.0;
  double sum = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    double term = 2.0 / (t[i] + t[i + 1]);
    if (term < 2.2250738585072014e-308) {
      term = t[i + 1];
      if (!gExtremeTranspositionWarned.exchange(true))
        ComplexWarning("extreme transposition settings deteced, output may be noisy\n");
    }
    sum += (x[i + 1] - x[i]) * sampleRate * term;
  }
  return sum / span;
}

double EnvelopeProcessor::getMeanDilate(const FrameHeader &h) const
{
  return meanDilate(h.origTimes, h.mvTransposition, mSampleRate);
}

void EnvelopeProcessor::prepEnvWeights(DataFrameAna &ana)
{
  const dorix::VectorSlice<float> &a = ana.mAmp;
  const int B = a.size();
  const float t = static_cast<float>(ana.fhead.mEnvTransFactor);
  const bool sourceModel = ana.mExSourceFilAmp.size() != 0;
  if ((mHarmEnergyOn || sourceModel || mVuRep) && mUseSinModels && std::fabs(t - 1.0f) > kEps &&
      B > 0) {
    if (!ana.fhead.mHasExt)
      ana.fhead.throwError("trn::EnvelopeProcessor::prepEnvWeights",
                           "cannot retrieve extended header info\n");
    const double vuf = ana.fhead.mVUF;
    if (mLowBandOnly) {
      // For t < 1 the edge moves up: a vuf of 4000 with t = 0.5 sums up to 8000.
      double f = vuf;
      if ((mHarmEnergyOn || sourceModel) && t < 1.0f && !mVuRep)
        f = vuf / t;
      const int k = nearestBin(f / mBinWidth + 0.5, B);
      double e = 0.0;
      for (int j = 0; j <= k; ++j)
        e += double(a[j]) * a[j];
      ana.mEnvRefLevels[0] = static_cast<float>(e);
    } else {
      // The two edges enclose the band that the transposition moves across vuf: 4000 with t = 1.5
      // gives 4000 and 6000. Slot 0 takes the energy sum up to the lower edge, slot 1 the mean
      // energy per bin between them, hence the division by hi - lo.
      const int lo = nearestBin(std::min(1.0f, t) * vuf / mBinWidth + 0.5, B);
      const int hi = nearestBin(std::max(1.0f, t) * vuf / mBinWidth + 0.5, B);
      double e = 0.0;
      for (int j = 0; j <= lo; ++j)
        e += double(a[j]) * a[j];
      ana.mEnvRefLevels[0] = static_cast<float>(e);
      if (hi > lo) {
        double m = 0.0;
        for (int j = lo + 1; j <= hi; ++j)
          m += double(a[j]) * a[j];
        ana.mEnvRefLevels[1] = static_cast<float>(m / (hi - lo));
      }
    }
  }
  if (!mEnvLoudness)
    return;
  // The loudness levels are computed when the mean dilation exceeds 1, or when the glottal
  // transformation or the envelope warp is on; otherwise slots 3 and 4 keep their values.
  const double m = getMeanDilate(ana.fhead);
  if (!(m - 1.0 > kEps || mGlottTransformation || mEnvWarp.active()))
    return;
  const dorix::DoriXVector<float> &w = mEnvScalingBase->mAmpWeights;
  const int n = std::min(B, w.size());
  mWeighted.resize(n);
  for (int k = 0; k < n; ++k)
    mWeighted[k] = a[k] * w[k];
  // The exponent compresses each band before the sum, so doubling every band energy raises the
  // loudness by a factor of about 1.17.
  const dorix::DoriXVector<float> &E = mBarkBands.getCritBandEner(mWeighted);
  double loud = 0.0;
  for (int b = 0; b < E.size(); ++b)
    loud += std::pow(double(E[b]), 0.23);
  double energy = 0.0;
  for (int k = 0; k < n; ++k)
    energy += double(mWeighted[k]) * mWeighted[k];
  ana.mEnvRefLevels[4] = static_cast<float>(loud);
  ana.mEnvRefLevels[3] = static_cast<float>(energy);
}

void EnvelopeProcessor::createSourceSpecForZeroFrames(DataFrameAna &ana)
{
  ana.mGlottSourceLevel = 0.0f;
  // The amplitudes are marked as logarithmic, so the zeros stand for a gain of one and not for
  // silence.
  auto &amp = ana.mExSourceFilAmp;
  amp.resize(ana.mvEnv.size());
  for (int i = 0; i < amp.size(); ++i)
    amp[i] = 0.0f;
  amp.mCont = 0;
  amp.mIsLog = true;
  if (mEnvPhase || (mVuRep && mUseSinModels)) {
    auto &pha = ana.mExSourcePha;
    pha.resize(ana.mvEnv.size());
    for (int i = 0; i < pha.size(); ++i)
      pha[i] = 0.0f;
    pha.mCont = 0;
  }
}

} // namespace trn_internal
