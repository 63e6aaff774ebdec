// The envelope estimation of the FFT analyser: the envelope input of a
// frame taken in, and its log-amplitude (and phase) envelope by linear
// prediction of the frame signal, a discrete all-pole fit to the harmonics
// or the true envelope.
#include <algorithm>
#include <cmath>

#include "dorix/dorix_error.h"
#include "dorix/sig_proc/lpc.h"
#include "dorix/sig_proc/polystab.h"
#include "dorix/sig_proc/spectral_dap.h"
#include "dorix/sig_proc/trueenv.h"
#include "libfft/libfft.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/data/FftFrame.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Floor under amplitudes before a logarithm is taken, which keeps the result finite: ln of it is
// about -82.7.
constexpr float cEnvMin = 1.1754944e-36f;
// Selects bits 8 to 12 of the output code, so other bits set in it do not disturb the comparison
// with CODE_COMPLEX.
constexpr int kCodingMask = 0x1f00;

void refuseComplexCoding(int code)
{
  if ((code & kCodingMask) == CODE_COMPLEX)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("analyse-fft:no_complexspectralpreserve"));
}

// The envelope of a zero frame: ln(cEnvMin) at every bin, phases 0.
void floorEnvelope(trn_2_103_6::EnvComponent<float, false> &env,
                   trn_2_103_6::EnvComponent<float, true> *pha, int bins)
{
  env.resize(bins);
  for (int k = 0; k < bins; ++k)
    env[k] = std::log(cEnvMin);
  if (pha) {
    pha->resize(bins);
    for (int k = 0; k < bins; ++k)
      (*pha)[k] = 0.0f;
  }
}

} // namespace

// Loads ana->mvEnv with the input that calcEnvelope later overwrites in place with the log
// envelope: the sample buffer mBD for MT_LPC, the amplitudes for the other methods. A given raw
// frame supplies the samples and the energy norm, but the amplitudes still come from ana.
void Fft::prepareEnvelopeWarp(AnaFrame *ana, const FftFrame *raw)
{
  refuseComplexCoding(mOutputCode);
  mEnvEstimationOn = true;
  auto &env = ana->mvEnv;
  const float energy = raw ? raw->mEnergyNorm : ana->mWinEnerNorm;
  if (ana->mZero || (raw && raw->mZero)) {
    // A zero frame still gets an input of the size its method would have had, filled with zeros; a
    // negative window size counts as 0.
    int n =
        mEnvMethod == MT_LPC ? (raw ? raw->fhead.mWinSize : ana->fhead.mWinSize) : ana->mAmp.size();
    n = std::max(0, n);
    mEnvWork.resize(n);
    for (int i = 0; i < n; ++i)
      mEnvWork[i] = 0.0f;
    env.assignComponent(mEnvWork, 15, false, energy);
    return;
  }
  if (mEnvMethod == MT_LPC) {
    // The cast gives both branches of the conditional the common base type DataFrame.
    const DataFrame *src = raw ? static_cast<const DataFrame *>(raw) : ana;
    env.assignComponent(src->mBD, 15, false, energy);
    return;
  }
  env.assignComponent(ana->mAmp, 15, false, energy);
}

// Upper bound of the orders the parameter holds, used to reserve the work space of the discrete
// all-pole fit.
int Fft::largestEnvOrder() const
{
  float v = mEnvOrder.mConstant;
  for (int i = 0; i < mEnvOrder.mValues.size(); ++i)
    v = std::max(v, mEnvOrder.mValues[i]);
  // NaN breakpoint values are passed over, because std::max keeps its first argument when the
  // comparison fails. Only a NaN in mConstant survives to this test.
  if (std::isnan(v))
    return 0;
  return std::max(0, static_cast<int>(std::min(v, float(mFftSize - 1))));
}

int Fft::envelopeOrder(const DataFrame &ana) const
{
  const int N = mFftSize;
  if (!mTEnvOrderParam.mBound)
    return mTEnvOrder;
  const double v = mTEnvOrderParam(ana.fhead.mInTime, ana.fhead.mvRtParams);
  double p;
  if (mTEnvOrderIsFreq) {
    const double sr = mSampleRate;
    // A cutoff frequency v becomes an order of about sr / (2 v): at 44100 Hz, 500 Hz gives 44.1,
    // so 44. The clamps hold the order between 1 (v at half the sample rate) and (N - 2) / 2. A
    // NaN v falls to the upper frequency clamp and gives 1.
    p = std::rint(sr / (2 * std::max(std::min(0.5 * sr, v), sr / (N - 2))));
  } else {
    p = std::min(std::max(std::rint(v), 0.0), double((N - 2) / 2));
  }
  // Catches a NaN order value, which passes through the min and max above unchanged; converting it
  // to int would be undefined.
  return std::isnan(p) || p < 0 ? 0 : static_cast<int>(p);
}

// On entry env holds what prepareEnvelopeWarp stored, on return natural-log amplitudes. pha is
// written only if the envelope processor wants phases.
void Fft::calcEnvelope(AnaFrame *ana, trn_2_103_6::EnvComponent<float, false> &env,
                       trn_2_103_6::EnvComponent<float, true> &pha)
{
  refuseComplexCoding(mOutputCode);
  const int N = mFftSize;
  const int bins = N / 2 + 1;
  const bool withPhase = mEnvProcessor && mEnvProcessor->mEnvPhase;
  if (mEnvMethod == MT_LPC || mEnvMethod == MT_DAP) {
    // Nothing to fit in a zero frame.
    if (ana->mZero) {
      floorEnvelope(env, withPhase ? &pha : nullptr, bins);
      return;
    }
    const float ov = mEnvOrder(ana->fhead.mInTime, ana->fhead.mvRtParams);
    // NaN is tested before the conversion, which would be undefined for it. The cap N - 1 lets the
    // p + 1 coefficients fit into the N points of the transform below.
    int p = std::isnan(ov) ? 0 : static_cast<int>(std::max(-1.0f, std::min(ov, float(N - 1))));
    p = std::max(0, p);
    double G;
    if (mEnvMethod == MT_LPC) {
      mLpcWork.resize(env.length);
      for (int i = 0; i < env.length; ++i)
        mLpcWork[i] = env.data[i];
      G = dorix::sig_proc::lpc(mLpcWork, p, mEnvCoefs, mEnvReflection, nullptr);
    } else {
      if (!ana->fhead.mHasExt)
        ana->fhead.throwError("calc_env::ana", "cannot retrieve extended header info\n");
      // The harmonic f0, else the frame's f0; without one every bin above
      // 0 Hz is a point of the fit.
      double f0 = ana->fhead.mF0Aux;
      if (!(f0 > 0))
        f0 = ana->fhead.mF0;
      if (f0 > 0) {
        mDapHarmonics.mMaxHarmonics = -1;
        mDapHarmonics.getHarmonicsAmp(env, static_cast<float>(mSampleRate), static_cast<float>(f0),
                                      mDapAmplitudes, mDapFrequencies);
        // Frequencies become fractions of the sample rate, the same unit as k / N in the other
        // branch: 441 Hz at 44100 Hz is 0.01.
        for (int i = 0; i < mDapFrequencies.size(); ++i)
          mDapFrequencies[i] /= mSampleRate;
      } else {
        const int n = std::min(bins, env.size());
        mDapAmplitudes.resize(n);
        mDapFrequencies.resize(n);
        for (int k = 0; k < n; ++k) {
          mDapAmplitudes[k] = env[k];
          mDapFrequencies[k] = static_cast<double>(k) / N;
        }
      }
      // The first point is derived from the second instead of being measured. This comes before
      // the floor, so that a zero result is raised too.
      if (mDapAmplitudes.size() > 1)
        mDapAmplitudes[0] = mDapDcFactor * mDapAmplitudes[1];
      // A point of amplitude 0 has no finite fit: the points are raised to
      // a floor below their largest value.
      double top = 0;
      for (int i = 0; i < mDapAmplitudes.size(); ++i)
        top = std::max(top, mDapAmplitudes[i]);
      const double floor = top > 0 ? top * 1.1920929e-7 : double(cEnvMin);
      // The negated comparison also replaces NaN amplitudes. With a largest value of 2, the floor
      // is about 2.4e-7.
      for (int i = 0; i < mDapAmplitudes.size(); ++i)
        if (!(mDapAmplitudes[i] >= floor))
          mDapAmplitudes[i] = floor;
      // Without a stabilisation matrix the fit is asked to stabilise the polynomial itself; with
      // one, polystab does it afterwards.
      const bool stabilise = mPolyStabMatrix.rows * mPolyStabMatrix.cols == 0;
      if (mDapWork.P.capacity() == 0)
        mDapWork.reserve(bins + 1, largestEnvOrder());
      const double g =
          dorix::sig_proc::spectral_dap(mDapAmplitudes, p, mDapFrequencies, mEnvCoefs, false, 1000,
                                        stabilise, false, 1e-7, nullptr, mDapWork);
      // Puts the fit's gain into the form the shared code expects: 0.5 ln(G N) below then becomes
      // -ln g, so g = 0.5 gives 0.693.
      G = 1.0 / (N * g * g);
    }
    if (mPolyStabMatrix.rows * mPolyStabMatrix.cols != 0)
      dorix::sig_proc::polystab(mEnvCoefs, mPolyStabMatrix, mEnvCoefs);
    // The coefficients are padded with zeros to N, so the transform evaluates the polynomial at
    // the N / 2 + 1 bins. Two more floats make room for the bin at half the sample rate.
    mEnvWork.resize(N + 2);
    for (int i = 0; i < N + 2; ++i)
      mEnvWork[i] = i <= p && i < mEnvCoefs.size() ? static_cast<float>(mEnvCoefs[i]) : 0.0f;
    if (!libfft::realfft(mEnvWork.data, mEnvWork.data, N, 1))
      dorix::DoriXError("realfft_vec:: Error in realfft");
    mEnvWork[N] = mEnvWork[N + 1] = 0.0f;
    // From here the even entries are read as magnitudes and the odd ones as phases.
    libfft::carpactopol(mEnvWork.data, mEnvWork.data + N, mEnvWork.data);
    const float c = static_cast<float>(0.5 * std::log(G * N));
    env.resize(bins);
    // The envelope is gain over polynomial magnitude, hence the subtraction in logs. The floor
    // limits a peak to about 15.9 above c where the polynomial nearly vanishes.
    for (int k = 0; k < bins; ++k)
      env[k] = c - std::log(std::max(mEnvWork[2 * k], 1.1920929e-7f));
    if (withPhase) {
      pha.resize(bins);
      // Dividing by the polynomial reverses the sign of its phase.
      for (int k = 0; k < bins; ++k)
        pha[k] = -mEnvWork[2 * k + 1];
      // Unwraps upwards, each bin against its already corrected neighbour. A step of -6.0 rounds
      // to -1 turn, so 2 pi is added and the step becomes about 0.28.
      for (int k = 1; k < bins; ++k) {
        const float d = pha[k] - pha[k - 1];
        if (std::fabs(d) > float(M_PI))
          pha[k] -= 6.2831855f * std::round(d / 6.2831855f);
      }
      pha[bins - 1] = 0.0f;
    }
    return;
  }
  // The true envelope.
  auto &te = *mTEnvData;
  te.winLength = ana->fhead.mWinSize;
  // The voicing limit as a fraction of half the sample rate: 4000 Hz at 16000 Hz gives 0.5. A
  // negative limit counts as fully voiced.
  te.voicedFraction = ana->fhead.mVUF >= 0 ? 2 * ana->fhead.mVUF / mSampleRate : 1.0;
  if (ana->mZero) {
    floorEnvelope(env, withPhase ? &pha : nullptr, bins);
    return;
  }
  for (int k = 0; k < env.length; ++k)
    env[k] = std::log(std::max(env[k], cEnvMin));
  int p = envelopeOrder(*ana);
  if (mTEnvAutoOrder) {
    const double f0 = ana->fhead.mF0;
    // The automatic order can only raise the parameter's order, and is itself capped at N / 2.
    // With a factor of 1, 44100 Hz and an f0 of 200 Hz it is 110. An f0 of exactly 0 keeps the
    // parameter's order.
    if (f0 > 0)
      p = std::max(p, std::min(N / 2, static_cast<int>(std::floor(mTEnvAutoOrderFactor *
                                                                  mSampleRate / (2 * f0)))));
    else if (f0 < 0)
      throw trn_2_103_6::ParameterError(
          "calcEnvelope:: parameter error:: automatic envelope order selection can only be used "
          "if -F0 is known, you should specify a F0 bpf on the command line.",
          -1);
  }
  try {
    te.getTrueEnvL(env, mEnvWork, mTEnvAccuracy, p, mFftCache);
  } catch (...) {
    // The cache is cleared on the failing path as well as on the normal one.
    lf_clear_cache(mFftCache);
    throw;
  }
  lf_clear_cache(mFftCache);
  if (mOutputCepstrum) {
    ana->fhead.mAnaDataKind = 3;
    auto &c = ana->fhead.mvAnaData;
    c.resize(te.cepstrum.length);
    for (int i = 0; i < te.cepstrum.length; ++i)
      c[i] = te.cepstrum.data[i];
    c.column = te.cepstrum.column;
  }
  env.resize(mEnvWork.length);
  for (int i = 0; i < mEnvWork.length; ++i)
    env[i] = mEnvWork[i];
  env.column = mEnvWork.column;
  if (withPhase) {
    pha.resize(te.phaseView.length);
    for (int i = 0; i < te.phaseView.length; ++i)
      pha[i] = te.phaseView[i];
  }
}
