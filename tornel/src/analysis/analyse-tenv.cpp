/*
 * Turns the envelope frame produced by the base Fft analysis into linear amplitudes, wrapped
 * phases and, on request, cepstral or line spectral coefficients. init fixes the output kind,
 * fct_connect sizes the buffers for it, and run_analysis calls the base and then finishFrame on
 * the same output frame. The frame's mAmp holds log amplitudes until finishFrame exponentiates
 * them in place, so the coefficients must be written before that step. The start values of the
 * line spectral search are kept in the object and restored by reset.
 */
#include "tornel/analysis/analyse-tenv.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dorix/dorix_error.h"
#include "dorix/sig_proc/fft_bridge.h"
#include "dorix/sig_proc/levinson.h"
#include "dorix/sig_proc/lsf.h"
#include "dorix/sig_proc/trueenv.h"
#include "tornel/analysis/vector_explog.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/connexion.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr const char *kNoExt = "cannot retrieve extended header info\n";

// exp(s * x) of n values in place; four lanes at a time when asked.
void expScaled(float *x, int n, float s, bool lanes)
{
  // The scale is applied to the logarithm, so s = 2 squares the amplitude and s = -1 inverts it.
  if (s != 1.0f)
    for (int i = 0; i < n; ++i)
      x[i] *= s;
  if (lanes) {
    trn_internal::expVector(x, x, n);
    return;
  }
  for (int i = 0; i < n; ++i)
    x[i] = std::exp(x[i]);
}

// |z| as |a| sqrt(1 + (b/a)^2), a the larger part.
double magnitude(const dorix::cplx<double> &z)
{
  // Dividing by the larger part avoids squaring large values: 3 and 4 give r = 0.75 and 4 * 1.25 =
  // 5. The zero test prevents 0 / 0.
  double a = std::fabs(z.real()), b = std::fabs(z.imag());
  if (a < b)
    std::swap(a, b);
  if (a == 0.0)
    return 0.0;
  const double r = b / a;
  return a * std::sqrt(1.0 + r * r);
}

} // namespace

TEnv::TEnv(Module_Analyseur *owner, int channel) : Fft(owner, channel) {}

TEnv::~TEnv() = default;

// Spreads the start values evenly inside -2 to 2, the same for both polynomials. An order of 8
// gives h = 4 and the values -1.5, -0.5, 0.5 and 1.5.
void TEnv::setLsfStarts()
{
  const int h = std::max(0, mLsfOrder / 2);
  mLsfStartSum.resize(h);
  mLsfStartDifference.resize(h);
  for (int i = 0; i < h; ++i) {
    const double x = 2.0 * (2.0 * (i + 0.5) / h - 1.0);
    mLsfStartSum[i] = x;
    mLsfStartDifference[i] = x;
  }
}

void TEnv::reset()
{
  Fft::reset();
  if (mLsfOutput)
    setLsfStarts();
}

void TEnv::init(ParametresAnalyseur *p)
{
  // These settings are made before Fft::init, which receives the same parameter object.
  p->mEnvEstimator = MT_TENV;
  p->mTrueEnvelope = true;
  mOutputCepstrum = true;
  Fft::init(p);
  mCoefficientOutput = p->mDataOutput;
  mLsfOutput = p->mLsf;
  mLsfOrder = p->mLsfOrder;
  mLsfMethod = p->mLsfMethod;
  if (mLsfOutput)
    setLsfStarts();
  if (mEnvProcessor && mEnvProcessor->mEnvPhase && mTEnvData)
    mTEnvData->optFlags |= dorix::sig_proc::TrueEnvData<float>::OptPhase;
  mInverse = p->mAnalysisType == "tenv_inv" ? 1 : 0;
  const int N = mFftSize;
  // The envelope order may reach half the transform size: with N = 1024, 512 passes and 513 ends
  // in the message.
  if (mTEnvOrder > N / 2)
    MessageDie(LookupMessage("analyse-tenv:ordertolarge"), mTEnvOrder, N / 2, N);
}

void TEnv::fct_connect(Module_Analyseur *m, DataFrame *in)
{
  Fft::fct_connect(m, in);
  DataFrame *out = m->mOut;
  const int N = mFftSize;
  if (mCoefficientOutput) {
    if (!out->fhead.mHasExt)
      out->fhead.throwError("TEnv::fct_connect", kNoExt);
    if (mLsfOutput) {
      out->fhead.mAnaDataKind = 4;
      // Reserves the sizes that writeLsf asks for per frame, so that its resizes find the room
      // already there.
      mPowerSpectrum.reserve(N / 2 + 1);
      mPackedSpectrum.reserve(N / 2);
      mAutocorrelation.reserve(N);
      mLpcCoefficients.reserve(std::max(0, mLsfOrder) + 1);
      mLineSpectralFrequencies.reserve(std::max(0, mLsfOrder));
      out->fhead.mvAnaData.reserve(std::max(0, mLsfOrder) + 1);
      mLsfWork.reserve(std::max(0, mLsfOrder));
    } else {
      out->fhead.mAnaDataKind = 3;
      out->fhead.mvAnaData.reserve(N / 2 + 1);
    }
  }
  if (!mEnvProcessor)
    throw trn_2_103_6::InternalError(
        "TEnv::fct_connect::", "Fft envelope processor is not initialized!", -1);
}

// A silent frame gets zeros over the envelope order; otherwise the cepstrum is copied from
// mTEnvData.
void TEnv::writeCepstrum(DataFrame *out)
{
  if (!out->fhead.mHasExt)
    out->fhead.throwError("TEnv::run_analysis", kNoExt);
  auto &c = out->fhead.mvAnaData;
  out->fhead.mAnaDataKind = 3;
  if (out->mZero) {
    const int w = std::max(0, envelopeOrder(*out));
    c.resize(w);
    for (int i = 0; i < w; ++i)
      c[i] = 0.0f;
    return;
  }
  const auto &cep = mTEnvData->cepstrum;
  c.resize(cep.length);
  for (int i = 0; i < cep.length; ++i)
    c[i] = cep.data[i];
  c.column = cep.column;
  if (c.length > 0 &&
      (mEnvProcessor->mEnvScaling.mBound || mEnvProcessor->mEnvLevelScaling.mBound)) {
    const auto *ana = dynamic_cast<const DataFrameAna *>(out);
    const float e = ana ? ana->mWinEnerNorm : 1.0f;
    // An offset in c[0] shifts the whole log envelope, here by the log of sqrt(e): e = 4 adds
    // 0.693, a factor of 2 in amplitude. A frame that is not a DataFrameAna uses e = 1, which adds
    // nothing.
    c[0] += static_cast<float>(0.5 * std::log(static_cast<double>(e)));
  }
}

// Fills p frequencies followed by the gain in c[p]. It reads mAmp as log amplitudes, so it has to
// run before finishFrame exponentiates them.
void TEnv::writeLsf(DataFrame *out)
{
  const int p = mLsfOrder;
  if (p >= out->fhead.mValidSamples)
    dorix::DoriXError("LSF computation: AR order cannot be bigger than the window length (try to "
                      "reduce the LSF order)");
  if (!out->fhead.mHasExt)
    out->fhead.throwError("TEnv::run_analysis", kNoExt);
  auto &c = out->fhead.mvAnaData;
  out->fhead.mAnaDataKind = 4;
  c.resize(p + 1);
  if (out->mZero) {
    // Silence gets equally spaced frequencies, which describe a flat filter, with gain 0. For p =
    // 3 they are pi/4, pi/2 and 3pi/4.
    for (int k = 0; k < p; ++k)
      c[k] = static_cast<float>(M_PI * (k + 1) / (p + 1));
    c[p] = 0.0f;
    out->mZero = false;
    return;
  }
  const int N = mFftSize;
  const int half = N / 2;
  const dorix::VectorSlice<float> &amp = out->mAmp;
  mPowerSpectrum.resize(half + 1);
  for (int i = 0; i <= half; ++i)
    mPowerSpectrum[i] = amp[i];
  // Twice the log amplitude gives the power after exp; the negative sign gives the power of the
  // inverse envelope.
  expScaled(mPowerSpectrum.data, half + 1, mInverse ? -2.0f : 2.0f, mOwner->mGlobals->mSimdFloat);
  mPackedSpectrum.resize(half);
  for (int i = 0; i < half; ++i)
    mPackedSpectrum[i] = dorix::cplx<double>(mPowerSpectrum[i], 0.0);
  // In the packed layout the first element carries the real values of bin 0 and bin N / 2
  // together, so half elements hold half + 1 bins.
  mPackedSpectrum[0] = dorix::cplx<double>(mPowerSpectrum[0], mPowerSpectrum[half]);
  if (half == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  // The spectrum is divided by its largest magnitude before the inverse transform, and K returns
  // in the gain at the end.
  double K = 0.0;
  for (int i = 0; i < half; ++i)
    K = std::max(K, magnitude(mPackedSpectrum[i]));
  for (int i = 0; i < half; ++i)
    mPackedSpectrum[i] =
        dorix::cplx<double>(mPackedSpectrum[i].real() / K, mPackedSpectrum[i].imag() / K);
  mAutocorrelation.resize(N);
  dorix::sig_proc::realifft_vec(mPackedSpectrum, mAutocorrelation, N, nullptr);
  mLpcCoefficients.resize(p + 1);
  // The autocorrelation is the inverse transform of the power spectrum; the recursion gives the
  // predictor and its residual energy E.
  const double E = dorix::sig_proc::levinson(mAutocorrelation, mLpcCoefficients);
  if (mLsfMethod == 2) {
    try {
      dorix::sig_proc::poly2lsf_newton(mLpcCoefficients, mLineSpectralFrequencies, mLsfStartSum,
                                       mLsfStartDifference, 1e-12, 64, true, mLsfWork);
    } catch (const dorix::error &) {
      // A diverged iteration leaves no usable start for the next frame.
      setLsfStarts();
      dorix::sig_proc::poly2lsf_cm(mLpcCoefficients, mLineSpectralFrequencies, mLsfWork);
    }
  } else if (mLsfMethod == 1) {
    dorix::sig_proc::poly2lsf_cm(mLpcCoefficients, mLineSpectralFrequencies, mLsfWork);
  }
  for (int k = 0; k < p && k < mLineSpectralFrequencies.size(); ++k)
    c[k] = static_cast<float>(mLineSpectralFrequencies[k]);
  // Undoes the scaling by K: K = 4 and E = 0.25 give a gain of 1.
  c[p] = static_cast<float>(std::sqrt(K * std::fabs(E)));
}

// The order matters: the coefficient writers need mZero and the log amplitudes, and the lines
// after them clear the one and exponentiate the other.
void TEnv::finishFrame(DataFrame *out)
{
  dorix::VectorSlice<float> &amp = out->mAmp;
  dorix::VectorSlice<float> &pha = out->mPha;
  const int bins = amp.size();
  const bool withPhase = mEnvProcessor->mEnvPhase;
  // Phases of the envelope frame.
  if (!withPhase) {
    for (int i = 0; i < bins; ++i)
      pha[i] = 0.0f;
  } else {
    // Inverting the envelope changes the sign of the phase along with that of the log amplitude.
    if (mInverse)
      for (int i = 0; i < bins; ++i)
        pha[i] = -pha[i];
    if (bins > 0)
      pha[bins - 1] = 0.0f;
  }
  // Coefficients.
  if (mCoefficientOutput) {
    if (mLsfOutput)
      writeLsf(out);
    else
      writeCepstrum(out);
  }
  out->mZero = false;
  // Linear amplitudes.
  const bool lanes = mOwner->mGlobals->mSimdFloat;
  const float s = mInverse ? -1.0f : 1.0f;
  if (amp.step == 1) {
    expScaled(amp.data, bins, s, lanes);
  } else {
    // With a stride the bins cannot go through expVector. The largest multiple of four uses
    // expLane and the rest std::exp: 513 bins split into 512 and 1.
    const int grouped = lanes ? bins / 4 * 4 : 0;
    for (int i = 0; i < grouped; ++i)
      amp[i] = trn_internal::expLane(s * amp[i]);
    for (int i = grouped; i < bins; ++i)
      amp[i] = std::exp(s * amp[i]);
  }
  // Phases wrapped.
  for (int i = 0; i < bins; ++i) {
    if (withPhase) {
      // Subtracts the nearest whole number of turns: a phase of 7 gives k = 1 and becomes 0.717.
      const float k = std::round(pha[i] * 0.15915494f);
      pha[i] = pha[i] - 6.2831855f * k;
    } else {
      pha[i] = 0.0f;
    }
  }
}

// Other status codes are passed on and the output frame is not finished.
int TEnv::run_analysis(DataFrame *in, DataFrame *out)
{
  const int r = Fft::run_analysis(in, out);
  if (r != ISZERO && r != ISACTIV && r != ISLOOP)
    return r;
  finishFrame(out);
  return r;
}

void TEnv::fct_print(Module_Analyseur *m)
{
  Fft::fct_print(m);
}

Module *new_tenv(ParametresAnalyseur *p, Globals *g, int channel, int source)
{
  Module_Analyseur *m = nullptr;
  try {
    m = new_analyseur(p, g, channel, source, MT_TENV);
    TEnv *a = new TEnv(m, channel);
    m->mName = "True Envelope analysis module";
    m->mAnalysisMethod = a;
    // The output is polar, so a request for complex encoding is changed before init reads it.
    if (p->mEncoding == CODE_COMPLEX)
      p->mEncoding = CODE_LINAMPPHASE;
    a->init(p);
    return m;
  } catch (const std::bad_alloc &e) {
    // The module is deleted on both failure paths; running out of memory ends in a message, while
    // other exceptions go on to the caller.
    delete m;
    MessageDie(LookupMessage("analyse:modallocerror"), "new_tenv", e.what());
  } catch (...) {
    delete m;
    throw;
  }
}

const char *version_analyse_tenv()
{
  return "analyse-tenv 1.0";
}
