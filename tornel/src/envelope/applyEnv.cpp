// Imposing the transformed envelope on a frame: the high-pass under upward
// transposition, the amplitude and (rate-limited) phase envelopes, and the
// restoration of the voiced-band and whole-spectrum reference levels.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dorix/base_algo/interp1.h"
#include "dorix/dorix_error.h"
#include "tornel/channels/canal.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/filterframe.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

constexpr float kEps = 1.1920929e-7f;
constexpr const char *kApply = "trn::EnvelopeProcessor::applyEnv";
constexpr const char *kNoExt = "cannot retrieve extended header info\n";

inline float wrapPhase(float p)
{
  // Brings the phase to about -pi .. pi: 4 becomes -2.28.
  return p - 6.2831855f * std::round(p * 0.15915494f);
}

// x rounded to nearest (ties to even), clamped to 0 .. last; NaN gives 0.
inline int binOf(double x, int last)
{
  if (!(x > 0))
    return 0;
  if (!(x < last))
    return last;
  return static_cast<int>(std::nearbyint(x));
}

} // namespace

// Averages the reciprocal factors over time and inverts the result. Factors 1, 3, 5 at times 0, 1,
// 2 weigh in with 2 / 4 and 2 / 8, so a = 0.375 and the result is 2.67. An empty list gives 1.
double EnvelopeProcessor::meanTransFactor(const FrameHeader &h) const
{
  const dorix::DoriXVectorDC<double> &F = h.mvTransposition, &t = h.origTimes;
  const int n = std::min(F.size(), t.size());
  if (n == 0)
    return 1.0;
  bool equal = true;
  for (int i = 1; i < n && equal; ++i)
    equal = F[i] == F[0];
  double a;
  // A constant factor needs no times, so it is right even when they coincide.
  if (n == 1 || equal) {
    a = 1.0 / F[0];
  } else {
    const double sr = mSampleRate;
    const double span = (t[n - 1] - t[0]) * sr;
    if (std::fabs(span) <= 2.220446049250313e-16) {
      a = 1.0;
    } else {
      double sum = 0;
      for (int i = 1; i < n; ++i) {
        double w = 2.0 / (F[i - 1] + F[i]);
        if (w < DBL_MIN) {
          w = F[i];
          // exchange returns the former flag, so the warning is not repeated for further
          // intervals.
          if (!warnGiven.exchange(true))
            ComplexWarning("extreme transposition settings deteced, output may be noisy\n");
        }
        sum += (t[i] - t[i - 1]) * sr * w;
      }
      a = sum / span;
    }
  }
  return 1.0 / a;
}

// Expects mvEnv and mEnvPha in the form transformEnvelope leaves them without envelope output: a
// log gain and a phase offset per bin, not the envelope itself. mAmp and mPha change in place. The
// level steps 5 and 6 measure the spectrum after the gains, so they have to stay behind step 3.
// previous may be null.
void EnvelopeProcessor::applyEnv(DataFrameAna &ana, const DataFrameAna *previous, float remixA,
                                 float remixB)
{
  FrameHeader &h = ana.fhead;
  dorix::VectorSlice<float> &amp = ana.mAmp;
  const int nAmp = amp.size();

  // 1. High-pass under upward transposition.
  if (mTrFilt != 0) {
    const dorix::DoriXVectorDC<double> &tr = h.mvTransposition;
    if (tr.size() == 0)
      dorix::DoriXError("min/max_elem called for empty vector \n");
    if (*std::max_element(tr.begin(), tr.end()) > 1.0) {
      if (!h.mHasExt)
        h.throwError(kApply, kNoExt);
      // A positive mTrFilt is a frequency, a negative one a multiple of f0: -0.5 at f0 = 200 cuts
      // at 100, and with a bin width of 10 the bins 0 to 10 are cleared.
      const double cut = mTrFilt > 0 ? double(mTrFilt) : std::fabs(mTrFilt) * h.mF0;
      const double q = std::max(cut, 0.0) / mBinWidth;
      // The cut-off bin is limited to the spectrum.
      const int k = binOf(q, nAmp - 1);
      for (int i = 0; i <= k && i < nAmp; ++i)
        amp[i] = 0;
    }
  }

  // 2.
  AmpEnv &env = ana.mvEnv;
  // Leaves after the high-pass, so such frames skip the level steps as well.
  if (env.size() == 0 || h.mEndOfStream)
    return;
  if (!h.mHasExt)
    h.throwError(kApply, kNoExt);
  if (!env.mIsLog)
    throw trn_2_103_6::InternalError(
        "applyEnv:: this is a bug, the envelope should be in log at this point\n", -1);

  // 3. Amplitudes.
  const int nEnv = std::min(nAmp, env.size());
  // The cap keeps the gain finite, because infinity times a zero amplitude would be NaN.
  for (int i = 0; i < nEnv; ++i)
    amp[i] *= std::min(std::exp(env[i]), FLT_MAX);

  // 4. Phases.
  dorix::VectorSlice<float> &pha = ana.mPha;
  PhaEnv &envPha = ana.mEnvPha;
  if (envPha.size() != 0) {
    const dorix::DoriXVector<float> *add = nullptr;
    if (!ana.mUseFreq) {
      const int n = std::min(pha.size(), envPha.size());
      for (int i = 0; i < n; ++i)
        pha[i] = wrapPhase(pha[i] + envPha[i]);
    } else {
      if (ana.mFre.size() != 0 && ana.mFre.size() < envPha.size())
        throw trn_2_103_6::InternalError(
            "applyEnv:: the frequencies of the frame do not cover its phase envelope\n", -1);
      // A frame at the same input time takes over the frequencies and reuses the held phase, so
      // the limiter does not advance twice for one instant.
      if (previous && previous->fhead.mInTime == h.mInTime) {
        ana.mFre = previous->mFre;
      } else {
        const double hop = h.mInFrameStep, W = h.mWinSize;
        // Steps below one sample or from 0.8 of the window upwards give dev = 0, which bars the
        // limiter from updating an existing held phase.
        const bool inRange = std::fabs(hop) >= 1 && std::fabs(hop) < 0.8 * W;
        const double dev = inRange ? mSampleRate / (2 * M_PI * hop) : 0.0;
        const double limit = 2 * M_PI * hop * mGlobals->mFilterFreqLimFac / W;
        // The first phase envelope has no predecessor: the held phase starts at zero, and -1 is
        // passed in place of a limit.
        if (mHeldEnvPha.size() == 0) {
          mHeldEnvPha.resize(envPha.size());
          std::fill(mHeldEnvPha.begin(), mHeldEnvPha.end(), 0.0f);
          filterFreqLim(envPha.values(), mHeldEnvPha, -1.0f, dev, ana.mFre);
        } else if (inRange && dev > 1.1920928955078125e-7) {
          filterFreqLim(envPha.values(), mHeldEnvPha, static_cast<float>(limit), dev, ana.mFre);
        }
      }
      // Added even when the limiter was skipped, so the last held phase stays in force.
      add = &mHeldEnvPha;
    }
    if (add && add->size() != 0) {
      const int n = std::min(pha.size(), add->size());
      for (int i = 0; i < n; ++i)
        pha[i] = wrapPhase(pha[i] + (*add)[i]);
    }
  }

  // 5. The voiced band back to its reference power.
  const float P = ana.mEnvRefLevels[0];
  const bool source = ana.mExSourceFilAmp.size() != 0;
  if (P >= 0 && mTrVure > 0 && nAmp > 0) {
    const float S = static_cast<float>(h.mEnvTransFactor), U = 1.0f / S;
    const float VUF = static_cast<float>(h.mVUF);
    float vuf = getPrewarpedVufPosition(mRndVufKe, S, VUF, static_cast<float>(h.mExtValue2));
    if (mRndVufKe && source && S < 1 && !mVuRep)
      vuf = VUF;
    const int l = binOf(double(vuf) / mBinWidth + 0.5, nAmp - 1);
    // This pair describes an empty transition band; its length test below then fails.
    int o = 0, m = -1;
    if (mRndVufKe && source && (S > 1 || !mVuRep)) {
      o = l + 1;
      m = binOf(double(std::max(1.0f, U)) * VUF / mBinWidth + 0.5, nAmp - 1);
    }
    // Stays -1 when the band has fewer than two bins, which fails the test on V and leaves g at 1.
    double V = -1;
    if (l >= 1) {
      V = 0;
      for (int i = 0; i <= l; ++i)
        V += double(amp[i]) * amp[i];
    }
    float g = 1.0f;
    if (remixA > kEps && remixB > kEps && V > kEps && P > kEps) {
      // P is a power, hence the root: P = 4 and V = 1 give g = 2. Unequal remix gains pull g
      // towards 1: g = 4 with gains 1 and 0.5 becomes 4 ^ 0.5 = 2.
      g = static_cast<float>(std::sqrt(P / V));
      if (remixA != remixB)
        g = std::pow(g, std::min(remixB / remixA, remixA / remixB));
      for (int i = 0; i <= l; ++i)
        amp[i] *= g;
    }
    if (m - o + 1 >= 2) {
      // Fades from g towards 1 above the voiced band: g = 2 over n = 4 bins gives 2, 1.75, 1.5,
      // 1.25, and bin m keeps its amplitude.
      const int n = m - o;
      for (int j = 0; j < n; ++j)
        amp[o + j] *= g + (1 - g) * static_cast<float>(j) / static_cast<float>(n);
    }
  }

  // 6. The whole spectrum back to its loudness or weighted energy.
  const float R = ana.mEnvRefLevels[4], Q = ana.mEnvRefLevels[3];
  // R takes precedence when both levels are set.
  if ((R > 0 || Q > 0) && nAmp > 0) {
    const float f = static_cast<float>(meanTransFactor(h));
    const dorix::DoriXVector<float> &weights =
        R > 0 ? mEnvScalingBase->mAmpWeights : mEnvScalingBase->mPowWeights;
    // Both members serve as scratch space here, so a replacement source held in them is lost.
    mSourcePhaSpec.resize(nAmp);
    mSourceSpec.resize(nAmp);
    for (int k = 0; k < nAmp; ++k)
      mSourcePhaSpec[k] = static_cast<float>(k) * f;
    dorix::base_algo::interp1m(dorix::Range<int>(0, weights.size() - 1), weights, mSourcePhaSpec,
                               mSourceSpec);
    double c = 1;
    if (R > 0) {
      for (int k = 0; k < nAmp; ++k)
        mSourcePhaSpec[k] = mSourceSpec[k] * amp[k];
      const dorix::DoriXVector<float> &E = mBarkBands.getCritBandEner(mSourcePhaSpec);
      double K = 0;
      for (int b = 0; b < E.size(); ++b)
        K += std::pow(double(E[b]), 0.23);
      // The ratio is squared, so R at twice K multiplies the amplitudes by 4. A K near zero leaves
      // c at 1, so a silent frame is not blown up.
      if (K > kEps)
        c = (R / K) * (R / K);
    } else {
      double T = 0;
      for (int k = 0; k < nAmp; ++k)
        T += double(amp[k]) * amp[k] * mSourceSpec[k];
      // T is an energy, so the amplitude factor is a root: Q = 4 * T gives 2.
      if (T > kEps)
        c = std::sqrt(Q / T);
    }
    if (c != 1)
      for (int k = 0; k < nAmp; ++k)
        amp[k] = static_cast<float>(amp[k] * c);
  }
}

} // namespace trn_internal
