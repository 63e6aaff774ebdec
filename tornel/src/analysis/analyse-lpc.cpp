/*
 * Fits an all-pole model to each signal frame and writes either its envelope 1/A or the inverse
 * filter A as an amplitude and phase spectrum. new_lpc attaches an Lpc object to a module and runs
 * init; fct_connect then sizes the output frame and buffers, and run_analysis follows for each
 * frame. Linear prediction or a discrete all-pole fit delivers mCoefficients and a value E, from
 * which the gain sqrt(E * N) is taken. The output frame's own buffer holds the transform of A,
 * which is then inverted or scaled in place. Work buffers are members reused between frames, so
 * calls on one object must not overlap.
 */
#include "tornel/analysis/analyse-lpc.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <new>

#include "dorix/dorix_error.h"
#include "dorix/sig_proc/lpc.h"
#include "dorix/sig_proc/polystab.h"
#include "dorix/sig_proc/spectral_dap.h"
#include "libfft/libfft.h"
#include "tornel/analysis/vector_explog.h"
#include "tornel/data/FftFrame.h"
#include "tornel/data/SWindow.h"
#include "tornel/data/connexion.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/envscaling.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr const char *kNoExt = "cannot retrieve extended header info\n";
// Tolerance with which scaleEnvelope compares the exponents with each other and with 1, -1 and 0.
constexpr float kEps = 1.1920929e-7f;
constexpr int kRawFftCode = 0x1F00;

// Process-wide and separate, so the envelope and the inverse filter can each warn once, whatever
// the number of modules or channels.
std::atomic<bool> gEnvelopeZeroWarned{false};
std::atomic<bool> gInverseZeroWarned{false};

void warnZeroOnce(std::atomic<bool> &flag)
{
  // exchange returns the previous value, so even with several threads only the first caller sees
  // false and prints.
  if (!flag.exchange(true))
    ComplexWarning("\n*** WARNING: %s\n", LookupMessage("analyse-lpc:invertingzero"));
}

// Subtracts the nearest whole number of turns, which leaves a value between about -pi and pi. For
// phi = 4, 4 * 0.159 = 0.637 rounds to 1, and the result is 4 - 6.283 = -2.283.
float wrapPhase(float phi)
{
  const float k = std::round(phi * 0.15915494f);
  return phi - 6.2831855f * k;
}

void fft(float *buf, int n)
{
  if (!libfft::realfft(buf, buf, n, 1))
    dorix::DoriXError("realfft_vec:: Error in realfft");
}

} // namespace

Lpc::Lpc(Module_Analyseur *owner, int channel)
    : AnalysisMethod(owner),
      mChannel(channel),
      mSpectrumAmplitudes(nullptr, 0, 2)
{}

Lpc::~Lpc() = default;

// The window's norm factor enters the gains only when both flags of the owner are set.
bool Lpc::specNorm() const
{
  return mOwner->mSpecNormFlagA && mOwner->mSpecNormFlagB;
}

void Lpc::init(ParametresAnalyseur *p)
{
  Globals *g = mOwner->mGlobals;
  mFftSize = p->mFftSize;
  mLpcOrder.mSpec = p->mOrderText;
  mLpcOrder.init_from_local(g->mRtParams, mChannel, 30.0f);
  const std::string &type = p->mAnalysisType;
  // The type text sets two independent flags: "dap_inv" turns on both, "lpc_inv" only the inverse,
  // and a text that matches none of the three names gives the plain linear prediction envelope.
  mDiscreteAllPole = type == "dap" || type == "dap_inv";
  mInverse = type == "lpc_inv" || type == "dap_inv";
  mTrueLpc = p->mTrueLpc;
  mCoefficientOutput = p->mDataOutput;
  mOutputCode = CODE_LINAMPPHASE;
  mDcFactor = p->mAllPoleFactor;
  const int rows = static_cast<int>(p->mStabTable.size());
  // Without table rows the matrix becomes 0 by 0, and later code takes rows * cols == 0 as "no
  // stabilisation table".
  mStabilisationBpf.resize(rows, rows ? 2 : 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 2; ++c)
      mStabilisationBpf(r, c) = p->mStabTable[static_cast<std::size_t>(r)][c];
  // N / 2 + 1 complex bins give N + 2 floats, which fitDiscreteAllPole also uses as its transform
  // buffer. With step 2 the view below reads the first float of each pair, the amplitude once the
  // bins are polar. Resizing mSpectrum later would require binding the view again.
  mSpectrum.resize(mFftSize / 2 + 1);
  for (int i = 0; i < mSpectrum.size(); ++i)
    mSpectrum[i] = dorix::cplx<float>(0.0f, 0.0f);
  // A view, rebound (assignment would copy elements).
  mSpectrumAmplitudes.data = reinterpret_cast<float *>(mSpectrum.data);
  mSpectrumAmplitudes.length = mSpectrum.size();
  mSpectrumAmplitudes.step = 2;
  mEnvelopeProcessor =
      std::make_unique<trn_internal::EnvelopeProcessor>(g, *p, false, mChannel, mOwner->mSource);
}

void Lpc::fct_connect(Module_Analyseur *m, DataFrame *in)
{
  Globals *g = m->mGlobals;
  const int N = mFftSize;
  DataFrame *out = new_connexion(N + 2, mOutputCode, true);
  delete m->mOut;
  m->mOut = out;
  out->mWriter = m;
  const double sr = in->fhead.mSampleRate;
  // One entry more than the N / 2 + 1 bins up to half the sample rate. With N = 1024 and 48000 Hz
  // the spacing is 46.875 Hz, entry 512 is 24000 Hz and entry 513 lies one step above.
  out->mFre.resize(N / 2 + 2);
  for (int i = 0; i <= N / 2 + 1; ++i)
    out->mFre[i] = static_cast<float>(i * sr / N);
  out->mUseFreq = true;
  if (mCoefficientOutput) {
    if (!out->fhead.mHasExt)
      out->fhead.throwError("Lpc::fct_connect", kNoExt);
    out->fhead.mAnaDataKind = 2;
  }
  // With this input code run_analysis takes the samples without multiplying by a window and reads
  // the normalisation from the input frame. The request for the source gets bit 0 set and bit
  // 0x200 cleared; its other bits stay.
  if (in->mCode == kRawFftCode) {
    int &req = g->mRawSpectrumRequest[m->mSource];
    req = (req | 1) & ~0x200;
    mWindowing = false;
    m->mKind = 1;
  }
  mEnvelopeProcessor->setSize(N, sr);
  // Converts the table in place from Hz to radians per sample, the unit handed to polystab: 100 Hz
  // at 48000 Hz becomes about 0.0131. It expects the values as init copied them, and fct_print
  // applies the inverse factor.
  const double toRadians = 2 * M_PI / m->mSampleRate;
  const int cells = mStabilisationBpf.rows * mStabilisationBpf.cols;
  for (int i = 0; i < cells; ++i)
    mStabilisationBpf.data[i] = static_cast<float>(mStabilisationBpf.data[i] * toRadians);
  // Per-frame capacity.
  const int p = N;
  mSignal.reserve(N);
  mAutocorrelation.reserve(p + 1);
  mCoefficients.reserve(p + 1);
  mWorkFrame.reserve(N + 2);
  mHarmonicAmplitudes.reserve(N / 2 + 2);
  mHarmonicFrequencies.reserve(N / 2 + 2);
  mHarmonics.reserve(N / 2 + 1);
  out->fhead.mvAnaData.reserve(p + 1);
  if (mDiscreteAllPole)
    mDapWork.reserve(N / 2 + 2, largestOrder(N));
}

// Upper bound of the order over the constant and the listed values, used to reserve the fit's work
// space. Capping at n before the cast keeps a huge value within int range; for n = 1024 a value of
// 5000 becomes 1024 and then 1023.
int Lpc::largestOrder(int n) const
{
  float v = mLpcOrder.mConstant;
  for (int i = 0; i < mLpcOrder.mValues.size(); ++i)
    v = std::max(v, mLpcOrder.mValues[i]);
  if (std::isnan(v))
    return 0;
  return std::max(0, std::min(static_cast<int>(std::min(v, float(n))), n - 1));
}

// Picks the window of this source whose length is closest to n. On a tie the earlier one stays:
// with lengths 512 and 1024 and n = 768, both are 256 away and 512 is taken. The reference points
// into the global window list, so it must not outlive a change of that list.
const SWindow &Lpc::windowNear(int n) const
{
  Globals *g = mOwner->mGlobals;
  const int src = mOwner->mSource;
  const std::vector<SWindow> &w = g->mWindows[src];
  if (w.empty())
    dorix::DoriXError("min/max_elem called for empty expression \n");
  std::size_t best = 0;
  for (std::size_t i = 1; i < w.size(); ++i)
    if (std::abs(w[i].size() - n) < std::abs(w[best].size() - n))
      best = i;
  return w[best];
}

// Takes the amplitude spectrum of the frame, picks the points to fit, and leaves the coefficients
// in mCoefficients. A null w means the samples are used as they are. Either way the frame is cut
// or zero-padded to N samples.
double Lpc::fitDiscreteAllPole(const DataFrame &in, const SWindow *w, int p)
{
  const int N = mFftSize;
  float *src;
  if (w) {
    mWorkFrame.resize(N);
    for (int i = 0; i < N; ++i)
      mWorkFrame[i] = 0.0f;
    const int L = std::min({w->size(), N, in.mBD.size()});
    for (int i = 0; i < L; ++i)
      mWorkFrame[i] = in.mBD[i] * w->mWin[i];
    src = mWorkFrame.data;
  } else {
    mWorkFrame.resize(N);
    const int L = std::min(N, in.mBD.size());
    for (int i = 0; i < L; ++i)
      mWorkFrame[i] = in.mBD[i];
    for (int i = L; i < N; ++i)
      mWorkFrame[i] = 0.0f;
    src = mWorkFrame.data;
  }
  float *spec = reinterpret_cast<float *>(mSpectrum.data);
  for (int i = 0; i < N; ++i)
    spec[i] = src[i];
  fft(spec, N);
  spec[N] = spec[N + 1] = 0.0f;
  libfft::carpactopol(spec, spec + N, spec);

  const float sr = static_cast<float>(mOwner->mSampleRate);
  // The harmonic f0, else the f0 of the frame's f0 file.
  double f0 = in.fhead.mHasExt ? in.fhead.mF0Aux : -1;
  // The negated test also catches NaN, so an unusable first value falls through to the second one.
  // Without an extended header f0 stays -1 and the bins are used instead of harmonics.
  if (!(f0 > 0) && in.fhead.mHasExt)
    f0 = in.fhead.mF0;
  const int half = N / 2;
  if (f0 > 0) {
    mHarmonics.mMaxHarmonics = -1;
    mHarmonics.getHarmonicsAmp(mSpectrumAmplitudes, sr, static_cast<float>(f0), mHarmonicAmplitudes,
                               mHarmonicFrequencies);
    // Frequencies go to the fit as fractions of the sample rate, the same unit as k / N in the
    // other branch, so half the sample rate is 0.5.
    for (int i = 0; i < mHarmonicFrequencies.size(); ++i)
      mHarmonicFrequencies[i] /= sr;
  } else {
    // No f0: every bin above 0 Hz is a point of the fit.
    mHarmonicAmplitudes.resize(half + 1);
    mHarmonicFrequencies.resize(half + 1);
    for (int k = 0; k <= half; ++k) {
      mHarmonicAmplitudes[k] = mSpectrumAmplitudes[k];
      mHarmonicFrequencies[k] = static_cast<double>(k) / N;
    }
  }
  // The amplitude of the first point is not taken from the spectrum but derived from its
  // neighbour, scaled by mDcFactor.
  if (mHarmonicAmplitudes.size() > 1)
    mHarmonicAmplitudes[0] = mDcFactor * mHarmonicAmplitudes[1];
  // A point of amplitude 0 has no finite fit: the points are raised to a
  // floor below their largest value.
  double top = 0;
  for (int i = 0; i < mHarmonicAmplitudes.size(); ++i)
    top = std::max(top, double(mHarmonicAmplitudes[i]));
  const double floor = top > 0 ? top * 1.1920929e-7 : double(trn_internal::cEnvMin);
  for (int i = 0; i < mHarmonicAmplitudes.size(); ++i)
    if (!(mHarmonicAmplitudes[i] >= floor))
      mHarmonicAmplitudes[i] = floor;
  // With a stabilisation table the fit leaves this step out, because run_analysis passes the
  // coefficients through polystab afterwards.
  const bool stabilise = mStabilisationBpf.rows * mStabilisationBpf.cols == 0;
  const double g =
      dorix::sig_proc::spectral_dap(mHarmonicAmplitudes, p, mHarmonicFrequencies, mCoefficients,
                                    false, 1000, stabilise, false, 1e-7, nullptr, mDapWork);
  // Chosen so that the caller's sqrt(E * N) comes out as 1 / g, which lets both model types share
  // the same gain formulas.
  return 1.0 / (N * g * g);
}

int Lpc::run_analysis(DataFrame *in, DataFrame *out)
{
  const int N = mFftSize;
  Globals *g = mOwner->mGlobals;
  if (!out->fhead.mHasExt)
    out->fhead.throwError("Lpc::run_analysis::out", kNoExt);
  // 2. Window normalisation.
  const SWindow *w = nullptr;
  float energy;
  if (mWindowing) {
    w = &windowNear(in->mBD.size());
    mNormFactor = w->normfact();
    energy = w->normfactEnergy();
  } else {
    if (!in->fhead.mHasExt)
      in->fhead.throwError("Lpc::run_analysis::in", kNoExt);
    mNormFactor = in->fhead.mWinNormFact;
    const auto *fft = dynamic_cast<const FftFrame *>(in);
    energy = fft ? fft->mEnergyNorm : 1.0f;
  }
  out->fhead.mWinNormFact = mNormFactor;
  // 3. Peak of the input.
  out->mZero = false;
  if (in->mBD.size() == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  float peak = 0.0f;
  // A frame flagged zero keeps peak at 0 and takes the silence path without a scan. NaN samples do
  // not raise the peak, since std::max then keeps its first argument.
  if (!in->mZero)
    for (int i = 0; i < in->mBD.size(); ++i)
      peak = std::max(peak, std::fabs(in->mBD[i]));
  // 4. Order.
  const float ov = mLpcOrder(in->fhead.mInTime, in->fhead.mvRtParams);
  // The float is limited to -1..N before the cast so that the conversion to int is defined, then
  // to 0..N - 1 so that p + 1 coefficients fit the transform. For N = 512, 600 gives 511 and -3
  // gives 0.
  int p = std::isnan(ov) ? 0 : static_cast<int>(std::max(-1.0f, std::min(ov, float(N))));
  p = std::max(0, std::min(p, N - 1));

  dorix::VectorSlice<float> &amp = out->mAmp;
  dorix::VectorSlice<float> &pha = out->mPha;
  const int bins = amp.size();
  // 5. Silence.
  if (!(peak > 0.0f)) {
    // Silence has no model to fit. An inverse filter or an unscaled model becomes the neutral
    // response, amplitude 1 and phase 0, and the frame counts as active; a scaled envelope becomes
    // zero.
    if (mInverse || mTrueLpc) {
      for (int k = 0; k < bins; ++k) {
        amp[k] = 1.0f;
        pha[k] = 0.0f;
      }
      return ISACTIV;
    }
    for (int i = 0; i < out->mBD.size(); ++i)
      out->mBD[i] = 0.0f;
    out->mZero = true;
    if (mCoefficientOutput) {
      out->fhead.mAnaDataKind = 2;
      // The vector keeps the p + 1 length of a frame with signal, so readers see the same layout.
      out->fhead.mvAnaData.resize(p + 1);
      for (int i = 0; i <= p; ++i)
        out->fhead.mvAnaData[i] = 0.0f;
    }
    return ISZERO;
  }
  // 6, 7. The model.
  double E;
  if (mDiscreteAllPole) {
    E = fitDiscreteAllPole(*in, w, p);
  } else {
    const int L = w ? std::min(w->size(), in->mBD.size()) : in->mBD.size();
    mSignal.resize(L);
    for (int i = 0; i < L; ++i)
      mSignal[i] = w ? double(in->mBD[i] * w->mWin[i]) : double(in->mBD[i]);
    E = dorix::sig_proc::lpc(mSignal, p, mCoefficients, mAutocorrelation, nullptr);
  }
  // 8. Stabilisation.
  if (mStabilisationBpf.rows * mStabilisationBpf.cols != 0)
    dorix::sig_proc::polystab(mCoefficients, mStabilisationBpf, mCoefficients);
  // 9. Coefficients.
  for (int i = 0; i <= p; ++i)
    out->mBD[i] = static_cast<float>(mCoefficients[i]);
  const bool scaled = mEnvelopeProcessor->mEnvScaling.mBound;
  if (mCoefficientOutput) {
    auto &c = out->fhead.mvAnaData;
    out->fhead.mAnaDataKind = 2;
    c.resize(p + 1);
    for (int i = 0; i <= p; ++i)
      c[i] = static_cast<float>(mCoefficients[i]);
    c.column = mCoefficients.column;
    double G;
    if (scaled)
      G = std::sqrt(energy * N * E);
    else
      G = std::sqrt(N * E) * (specNorm() ? mNormFactor : 1.0f);
    // The gain takes the place of the first coefficient, so slot 0 of the exported vector is not
    // part of the polynomial; slots 1 to p are.
    c[0] = static_cast<float>(G);
  }
  // 10. Response of A.
  for (int i = p + 1; i < out->mBD.size(); ++i)
    out->mBD[i] = 0.0f;
  fft(out->mBD.data, N);
  out->mBD[N] = out->mBD[N + 1] = 0.0f;
  libfft::carpactopol(out->mBD.data, out->mBD.data + N, out->mBD.data);

  const bool norm = specNorm();
  if (!mInverse) {
    // 11. The envelope 1/A.
    float lo = amp[0];
    for (int k = 1; k < bins; ++k)
      lo = std::min(lo, amp[k]);
    if (lo <= 0.0f)
      warnZeroOnce(gEnvelopeZeroWarned);
    // The reciprocal of a complex value has the negated phase; the amplitudes are inverted
    // separately below.
    for (int k = 0; k < bins; ++k)
      pha[k] = -pha[k];
    if (mTrueLpc) {
      // The lower limit is ten times the smallest normal float, which keeps the reciprocal finite
      // at about 8.5e36 at most.
      for (int k = 0; k < bins; ++k)
        amp[k] = 1.0f / std::max(amp[k], 1.1754944e-37f);
    } else {
      const float t = E > 0 ? static_cast<float>(std::sqrt(E * N)) : 0.0f;
      const float num = norm ? t * mNormFactor : t;
      // The floor is proportional to num, so num / d has the same ceiling of about 8.5e36. If t is
      // 0, num is 0 as well, and the test on d avoids 0 / 0.
      const float floor = (norm ? mNormFactor : 1.0f) * 10.0f * t * 1.1754944e-38f;
      for (int k = 0; k < bins; ++k) {
        const float d = std::max(amp[k], floor);
        amp[k] = d > 0.0f ? num / d : 0.0f;
      }
    }
  } else if (!mTrueLpc) {
    // 12. The inverse filter A.
    float lo = amp[0];
    for (int k = 1; k < bins; ++k)
      lo = std::min(lo, amp[k]);
    if (lo <= 0.0f)
      warnZeroOnce(gInverseZeroWarned);
    // This factor is the reciprocal of num in the envelope branch, so both outputs are inverse to
    // each other. With E * N = 4, no norm and an amplitude of 0.5, the envelope is 2 / 0.5 = 4 and
    // the inverse filter 0.5 * 0.5 = 0.25.
    const float l = E > 0 ? static_cast<float>(1.0 / std::sqrt(E * N)) : 0.0f;
    const float f = norm ? l / mNormFactor : l;
    for (int k = 0; k < bins; ++k)
      amp[k] *= f;
  }
  // 13. Scaling.
  if (!mTrueLpc && (scaled || mEnvelopeProcessor->mDynEnvScaling.active()))
    scaleEnvelope(out, energy);
  // 14. Phases wrapped.
  for (int k = 0; k < bins; ++k)
    pha[k] = wrapPhase(pha[k]);
  (void)g;
  return ISACTIV;
}

// Raises the amplitudes to a power and applies the energy factor. It relies on run_analysis having
// stored the window norm factor in the output header.
void Lpc::scaleEnvelope(DataFrame *out, float energy)
{
  if (!out->fhead.mHasExt)
    out->fhead.throwError("Lpc::scaleEnvelope", kNoExt);
  trn_internal::EnvelopeProcessor &ep = *mEnvelopeProcessor;
  const double t = out->fhead.mInTime;
  const auto &params = out->fhead.mvRtParams;
  trn_internal::FBpf_DynScale *dyn = nullptr;
  float e;
  if (ep.mDynEnvScaling.active()) {
    // The interpolation has to run first, as it sets up mCur for the frame described by this
    // header.
    ep.mDynEnvScaling.fct_interpol(out->fhead);
    dyn = &ep.mDynEnvScaling.mCur;
    e = -1.0f;
  } else {
    e = ep.mEnvScaling(t, params);
  }
  const float c = ep.mEnvLevelScaling.mBound ? ep.mEnvLevelScaling(t, params) : 1.0f;
  dorix::VectorSlice<float> &amp = out->mAmp;
  dorix::VectorSlice<float> &pha = out->mPha;
  const int bins = amp.size();
  const bool norm = specNorm();
  const float nf = out->fhead.mWinNormFact;
  // When both exponents agree and are 1, -1 or 0, plain arithmetic replaces the log and exp
  // passes. With energy 4, no norm and an amplitude of 3, exponent 1 gives 6 and exponent -1 gives
  // 0.5 / 3, its reciprocal. Equal exponents such as 0.5 still take the general path.
  if (!dyn && std::fabs(e - c) <= kEps) {
    if (std::fabs(e - 1.0f) <= kEps) {
      const float k = norm ? std::sqrt(energy) / nf : std::sqrt(energy);
      for (int i = 0; i < bins; ++i)
        amp[i] *= k;
      return;
    }
    if (std::fabs(e + 1.0f) <= kEps) {
      const float k = norm ? nf / std::sqrt(energy) : 1.0f / std::sqrt(energy);
      for (int i = 0; i < bins; ++i)
        amp[i] = k / amp[i];
      return;
    }
    if (std::fabs(e) <= kEps) {
      for (int i = 0; i < bins; ++i)
        amp[i] = 1.0f;
      return;
    }
  }
  const bool lanes = mOwner->mGlobals->mSimdFloat;
  // The buffer is shared with fitDiscreteAllPole, which has finished with it by now. The scaling
  // works on logarithms, where a power is a product, and the result is copied back to amp after
  // the exp pass.
  mWorkFrame.resize(bins);
  for (int i = 0; i < bins; ++i)
    mWorkFrame[i] = amp[i];
  if (lanes)
    trn_internal::logVectorFloored(mWorkFrame.data, mWorkFrame.data, bins);
  else
    for (int i = 0; i < bins; ++i)
      mWorkFrame[i] = std::log(mWorkFrame[i]);
  scaleAmpEnvelope(ep.mEnvScalingBase, mWorkFrame, e, c, energy, nf, true, norm, dyn);
  for (int i = 0; i < bins; ++i)
    pha[i] *= e;
  if (lanes)
    trn_internal::expVector(mWorkFrame.data, mWorkFrame.data, bins);
  else
    for (int i = 0; i < bins; ++i)
      mWorkFrame[i] = std::exp(mWorkFrame[i]);
  for (int i = 0; i < bins; ++i)
    amp[i] = mWorkFrame[i];
}

void Lpc::fct_print(Module_Analyseur *m)
{
  ComplexMessage("\n%s\n", LookupMessage("analyse-lpc:moduletype"));
  ComplexParamMess(LookupMessage("window:windowtype"), m->mWindowName);
  ComplexParamMess(LookupMessage("analyse-lpc:do_dap"), static_cast<int>(mDiscreteAllPole));
  ComplexParamMess(LookupMessage("analyse-fft:fftsize"), mFftSize);
  ComplexParamMess(LookupMessage("analyse-fft:nchans"), mFftSize / 2 + 1);
  std::string order = "off";
  if (mLpcOrder.mBound) {
    // An order given only as a number gets its text here, for example "30", and the member keeps
    // it for later calls.
    if (mLpcOrder.mSpec.empty())
      CreateMessageString(mLpcOrder.mSpec, "%.0f", static_cast<double>(mLpcOrder.mConstant));
    order = mLpcOrder.mSpec;
  }
  ComplexParamMess(LookupMessage("analyse-lpc:ncoeff"), order.c_str());
  ComplexParamMess(LookupMessage("analyse-fft:analdatatype"),
                   getCodeName(static_cast<CodeE>(mOutputCode)));
  const int rows = mStabilisationBpf.cols != 0 ? mStabilisationBpf.rows : 0;
  ComplexParamMess(LookupMessage("analyse-lpc:stab_bpf"),
                   LookupMessage(rows ? "general:on" : "general:off"));
  const double toHz = m->mSampleRate / (2 * M_PI);
  for (int r = 0; r < rows; ++r)
    ComplexParamMess(LookupMessage("analyse-lpc:stab_bpf_entry"), mStabilisationBpf(r, 0) * toHz,
                     mStabilisationBpf(r, 1) * toHz);
  if (mDiscreteAllPole)
    ComplexParamMess(LookupMessage("analyse-lpc:mdcfromf0"), static_cast<double>(mDcFactor));
  mEnvelopeProcessor->print();
}

void Lpc::reset()
{
  // The processor exists only after init, so a reset before that does nothing.
  if (mEnvelopeProcessor)
    mEnvelopeProcessor->mHeldEnvPha.resize(0);
}

Module *new_lpc(ParametresAnalyseur *p, Globals *g, int channel, int source)
{
  Module_Analyseur *m = nullptr;
  try {
    m = new_analyseur(p, g, channel, source, MT_LPC);
    Lpc *a = new Lpc(m, channel);
    m->mName = "LPC analysis module";
    m->mAnalysisMethod = a;
    m->mRunName = "run_lpc";
    // Initial value; fct_connect changes it to 1 when the input carries the raw FFT code.
    m->mKind = 0;
    a->init(p);
    return m;
  } catch (const std::bad_alloc &e) {
    // If new_analyseur itself threw, m is still null and the delete has no effect. Running out of
    // memory ends in a message through MessageDie, while other exceptions go on to the caller.
    delete m;
    MessageDie(LookupMessage("analyse:modallocerror"), "new_lpc", e.what());
  } catch (...) {
    delete m;
    throw;
  }
}

const char *version_lpc()
{
  return "analyse-lpc 1.0";
}
