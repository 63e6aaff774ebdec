// Sizing of the envelope processor for one FFT size and rate: the shared
// equal-loudness weights, the critical bands, the estimators' capacity and
// the radiation components.
#include <cmath>
#include <mutex>

#include "dorix/base_algo/interp1.h"
#include "dorix/dorix_error.h"
#include "dorix/dorix_reductions.h"
#include "tornel/analysis/vector_explog.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"

void EqualLoudness<float>::setWeights(int nBins, float binWidth, float phon, bool normalise)
{
  // Loudness levels outside 0 to 90 are clamped, and the clamped level is the one stored.
  const float L = phon < 0.0f ? 0.0f : (phon > 90.0f ? 90.0f : phon);
  mLevel = L;
  mBinWidth = binWidth;
  mAf.resize(kRows);
  mLp.resize(kRows);
  // Computes one level per row of the table; the bins get theirs afterwards by interpolation over
  // frequency.
  for (int i = 0; i < kRows; ++i) {
    const float a = mExponents[i];
    const float base = 0.4f * std::pow(10.0f, (mThresholds[i] + mMagnitudes[i]) / 10.0f - 9.0f);
    mAf[i] = 4.47e-3f * (std::pow(10.0f, 0.025f * L) - 1.15f) + std::pow(base, a);
    mLp[i] = (10.0f / a) * std::log10(mAf[i]) - mMagnitudes[i] + 94.0f;
  }
  const int n = nBins < 0 ? 0 : nBins;
  dorix::DoriXVector<float> f(n);
  for (int k = 0; k < n; ++k)
    f[k] = static_cast<float>(k) * binWidth;
  mAmpWeights.resize(n);
  dorix::base_algo::interp1m(mFrequencies, mLp, f, mAmpWeights);
  if (n == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  // The bin with the lowest level is the reference and gets weight 1. A bin 20 dB above it gets an
  // amplitude weight of 0.1 and a power weight of 0.01.
  const float m = dorix::min_elem(mAmpWeights);
  mPowWeights.resize(n);
  for (int k = 0; k < n; ++k) {
    mAmpWeights[k] = std::pow(10.0f, (m - mAmpWeights[k]) / 20.0f);
    mPowWeights[k] = mAmpWeights[k] * mAmpWeights[k];
  }
  // Each set is scaled to a sum of 1 by its own total, so afterwards mPowWeights is no longer the
  // square of mAmpWeights.
  if (normalise) {
    float sp = 0.0f, sa = 0.0f;
    for (int k = 0; k < n; ++k)
      sp += mPowWeights[k];
    for (int k = 0; k < n; ++k)
      mPowWeights[k] /= sp;
    for (int k = 0; k < n; ++k)
      sa += mAmpWeights[k];
    for (int k = 0; k < n; ++k)
      mAmpWeights[k] /= sa;
  }
  // Marks the weights as set; bit 2, which goes with the scaling mode, is left alone.
  mFlags |= 1u;
}

void BarkBands<float>::init(int binLimit, float binWidth)
{
  static const double kEdges[] = {100,  200,  300,  400,   510,   630,   770,  920,  1080,
                                  1270, 1480, 1720, 2000,  2320,  2700,  3150, 3700, 4400,
                                  5300, 6400, 7700, 12000, 15000, 20500, 27000};
  // Edges are rounded to the nearest bin: with bins of 21.5 Hz, 100 Hz is 4.65 and becomes bin 5,
  // so the first band covers bins 0 to 4.
  auto bin = [binWidth](double e) { return static_cast<int>(std::lround(e / binWidth)); };
  int start = bin(kEdges[0]);
  mBands.push_back(dorix::Range<int>(0, start - 1));
  for (std::size_t i = 1; i < sizeof kEdges / sizeof kEdges[0]; ++i) {
    const int b = bin(kEdges[i]);
    // Band ends are inclusive, so the next band starts at b. An edge at or above binLimit adds no
    // band, not even a shortened one.
    if (b < binLimit) {
      mBands.push_back(dorix::Range<int>(start, b - 1));
      start = b;
    }
  }
  mEnergies.reserve(mBands.size());
}

namespace trn_internal {

void EstimRdData::setSize(int n)
{
  // A real signal of n points has n / 2 + 1 distinct bins, 513 for 1024. Only capacity is reserved
  // here.
  const int bins = n / 2 + 1;
  for (auto *v :
       {&mModelSpec, &mHarm, &mResidualAllPass, &mResidual, &mResidualMinPhase, &mWorkC1, &mWorkC2})
    v->reserve(bins);
  for (auto *v : {&mPhase, &mMinPhase, &mResidualPhase, &mLogAmp, &mWorkF})
    v->reserve(bins);
  mHarmEstim.reserve(bins);
}

void EnvelopeProcessor::setSize(int n, double sr)
{
  mFftSize = n;
  mSampleRate = sr;
  mInvSampleRate = 1.0 / sr;
  mBinWidth = static_cast<float>(sr / n);
  const int half = n / 2;
  const int bins = half + 1;

  // For an even n, n + 2 floats are twice the number of bins, 1026 for 1024.
  for (auto *v : {&mSourceSpec, &mSourcePhaSpec, &mHeldEnvPha, &mFreqWork})
    v->reserve(n + 2);
  mCplxWork.reserve(bins);
  mvEnvAmpTransformed.reserve(bins);
  mvEnvPhaTransformed.reserve(bins);

  // The bands end at 8000 Hz or at half the rate, whichever is lower: for n 1024 and sr 44100 the
  // limit is bin 185.
  if (mEnvLoudness)
    mBarkBands.init(static_cast<int>(n * std::min(0.5, 8000.0 / sr)), mBinWidth);

  // The shared weights are computed once, for the first processor sized; a
  // processor of another bin count or width computes its own.
  EnvScalingBase &shared = mGlobals->mEqualLoudness;
  if (!mGlobals->mEqualLoudnessReady.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(mGlobals->mMutex);
    // The second test under the lock keeps two processors from both computing the weights; the
    // flag is stored last, so whoever sees it finds them complete.
    if (!mGlobals->mEqualLoudnessReady.load(std::memory_order_relaxed)) {
      shared.setWeights(bins, mBinWidth, 50.0f, true);
      mGlobals->mEqualLoudnessReady.store(true, std::memory_order_release);
    }
  }
  // The weights hold for one bin grid only, so both count and width must match exactly. After a
  // first processor of 1024 points, one of 2048 gets its own set.
  if (shared.size() != bins || shared.mBinWidth != mBinWidth) {
    mOwnScalingBase = std::make_unique<EnvScalingBase>();
    mOwnScalingBase->mScalingType = shared.mScalingType;
    // Only the bit that goes with the scaling mode is taken over; setWeights sets the other one
    // itself.
    mOwnScalingBase->mFlags = shared.mFlags & 2u;
    mOwnScalingBase->setWeights(bins, mBinWidth, 50.0f, true);
    mEnvScalingBase = mOwnScalingBase.get();
  } else {
    // Needed when sizing again, as the pointer may still refer to the processor's own set.
    mEnvScalingBase = &shared;
  }

  mRdData.setSize(n);
  mGCIData.mDetrendedPhase.reserve(n);
  mGCIData.mWork.reserve(n);
  mGCIData.mSegment.reserve(n);
  mGCIData.mHarmEstim.reserve(bins);

  dorix::DoriXVectorDC<float> radiation(n < 2 ? 1 : bins);
  // Bin 0 gets 1 where its index would give 0, so that the logarithm taken below is 0 and not
  // minus infinity.
  radiation[0] = 1.0f;
  for (int k = 1; k < radiation.size(); ++k)
    radiation[k] = static_cast<float>(k);
  mRadiationAmp.addComponent(radiation, trn_2_103_6::ENV_RADIATION);
  // Overwrites radiation in place, so the linear component has to be added before this.
  logVector(radiation.data, radiation.data, radiation.size());
  mRadiationAmpLog.addComponent(radiation, trn_2_103_6::ENV_RADIATION);
  // Tells the EnvComponent overloads of addComponent and remComponent that these values are
  // logarithms already, so they convert only for a target on the other scale.
  mRadiationAmpLog.mIsLog = true;
  // A quarter turn for all bins: with an amplitude of k it amounts to a factor of jk, a
  // differentiation.
  mRadiationPha = 1.5707964f;

  // The lifter depends on rate and FFT size, so it is built here and not in the constructor. It
  // goes to mCur, whose assignments keep it.
  if (mDynEnvScaling.active())
    mDynEnvScaling.mCur.init_cep_smoothing(mDynScaleCepFreq, mSampleRate, mFftSize);
}

} // namespace trn_internal
