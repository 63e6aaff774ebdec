/*
 * Turns each incoming frame into the set of spectral components requested for its slot: windowed
 * signal, complex spectrum, amplitude and phase, frequencies and reassignment data. The
 * constructor fixes the FFT size, connect allocates the output frame and working arrays, and run
 * then handles one frame per call, so connect must come before run. Depending on the input, run
 * hands the frame to a routine that writes zeros, one that computes by FFT, or one that copies and
 * converts components already present. Components that were not requested are emptied, because the
 * output frame is reused and would otherwise show old data. The previous phases and the
 * first-frame flag carry over between frames until reset clears them.
 */
#include "tornel/analysis/analyse-pre-fft.h"

#include "analysis/vector_fill.h"

#include <cmath>
#include <new>

#include "libfft/libfft.h"
#include "tornel/analysis/analyse-cartofreq.h"
#include "tornel/analysis/analyse.h"
#include "tornel/data/FftFrame.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using trn_internal::emptyVector;
using trn_internal::zeroFill;

namespace {

// Tolerance around a ratio of 1: RAW_SIGNAL_COND yields a signal only when mRatio is further from
// 1 than this.
constexpr float kEps = 1.1920929e-7f;
// The requests that need a transform. The two signal bits are left out, so a request for the
// signal alone skips the FFT.
constexpr int kAllFftBits =
    RAW_COMPLEX | RAW_AMP | RAW_PHASE | RAW_FREQ | RAW_TR | RAW_DD | RAW_FR | RAW_TREND;

template <class V> void sizeZeroed(V &v, int n)
{
  v.resize(n);
  zeroFill(v);
}

// Copies the elements and also the column and text attributes, which resize and the element loop
// would not carry over.
template <class V> void copyComponent(V &dst, const V &src)
{
  dst.resize(src.size());
  dst.column = src.column;
  dst.text = src.text;
  for (int i = 0; i < src.size(); ++i)
    dst[i] = src[i];
}

// Views n complex values as 2n interleaved floats, real part first. The pointer must be fetched
// again after a resize that moves the data.
float *floats(dorix::DoriXVectorDC<dorix::cplx<float>> &v)
{
  return reinterpret_cast<float *>(v.data);
}

// Forward real transform in place. Callers provide N + 2 floats, room for the N / 2 + 1 complex
// bins of the result.
void fft(float *buf, int N)
{
  if (!libfft::realfft(buf, buf, N, 1))
    dorix::DoriXError("realfft_vec:: Error in realfft");
}

// The complex view of the frame on a vector's first n values.
void pointCplx(FftFrame &o, dorix::DoriXVectorDC<dorix::cplx<float>> &v, int n)
{
  // The view borrows the vector's memory, so it has to be set again whenever the vector is resized
  // or emptied.
  o.mCplx.data = v.data;
  o.mCplx.length = n < 0 ? 0 : n;
  o.mCplx.column = v.column;
  o.mCplx.text = v.text;
}

[[noreturn]] void missing(const char *what, const char *other)
{
  MessageDie(LookupMessage("analyse-pre-fft:partialcomplmissing"), what, other);
}

} // namespace

// Rounds the requested size up to a power of two, at least 2, and publishes it for the slot in the
// globals as well as in the module.
Fft_Module::Fft_Module(Globals *g, int number, int slot, ParametresAnalyseur &p, bool partial)
    : Module("fft preprocessing module", g, kType, number, MODULE_BI),
      mSlot(slot),
      mPartial(partial)
{
  mInputIndex = slot;
  const int R = p.mFftSize;
  // Checked before the doubling loop, so N stops at 2^24 at the latest and cannot overflow an int.
  if (R > (1 << 24)) {
    std::string m;
    throw trn_2_103_6::ParameterError(
        "leccmd::",
        CreateMessageString(m, LookupMessage("leccmd:parameterrangei"), 2, 1 << 24, "-N", R), -1);
  }
  // A request of 1000 doubles 2, 4, 8 and so on up to 1024 and warns with both numbers; 1024
  // itself passes silently, and 0 or 1 gives 2.
  int N = 2;
  while (N < R)
    N *= 2;
  if (N != R)
    ComplexWarning(LookupMessage("analyse-fft:notpower"), R, N);
  mFftSize = N;
  g->mFftSize[slot] = N;
}

// Only an allocation failure is turned into a message here; the ParameterError for an oversized
// FFT passes through to the caller.
Module *new_raw_fft(Globals *g, int number, int slot, ParametresAnalyseur &p, bool partial)
{
  try {
    return new Fft_Module(g, number, slot, p, partial);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("analyse:modallocerror"), "new_fft_preprocessor", e.what());
  }
}

DataFrame *Fft_Module::connect(DataFrame *in)
{
  mSampleRate = in->fhead.mSampleRate;
  // The windows belong to the slot and are shared through the globals, so they are built only if
  // the flag does not yet report them ready.
  if (!mGlobals->mWindowsReady[mSlot].load(std::memory_order_acquire))
    mGlobals->initWindows(mSlot, mSampleRate);
  const int N = mFftSize;
  try {
    mPrevPhase.resize(N / 2 + 1);
    zeroFill(mPrevPhase);
    // N / 2 + 1 complex values are N + 2 floats, the largest size the frame routines ask of mWork,
    // so room is set aside before the first frame.
    mWork.reserve(N / 2 + 1);
    mTrend.resize(N / 2);
    // No window has length -1, so the first frame that needs the trend table computes it.
    mTrendW = -1;
    // The new frame is built before the old one is deleted: if the allocation throws, mOut still
    // points to a valid frame.
    FftFrame *o = new FftFrame(N + 2);
    delete mOut;
    mOut = o;
    o->mWriter = this;
    o->mCode = eMULTI_REP;
    o->fhead.mSampleRate = mSampleRate;
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "fft-module::connect", e.what());
  }
  // Partial mode needs input that already carries several representations, and normal mode needs
  // input that does not. Either mismatch ends with a message.
  if ((in->mCode == eMULTI_REP) != mPartial)
    MessageDie(LookupMessage("analyse-pre-fft:partialmismatch"),
               LookupMessage(mPartial ? "general:on" : "general:off"));
  return Module::connect(in);
}

// Makes the next frame count as the first, which keeps it off the derivative-window frequency
// method and gives the phase method zeros as previous phases.
void Fft_Module::reset()
{
  mFirstFrame = true;
  zeroFill(mPrevPhase);
}

// Transforms the signal into mBuffer and, on request, the same samples under the mTWin and mDWin
// windows into mWork, then combines the bins. mBuffer must already point to N + 2 floats, and w
// must not be longer than N.
void Fft_Module::calcSpecs(const SWindow &w, const DataFrame &in, FftFrame &out, bool wantTR,
                           bool wantFR, bool wantDD)
{
  const int N = mFftSize;
  const int L = w.size();
  float *X = mBuffer;
  // X: the windowed signal, zero-padded to N; the two floats after it zeroed.
  if (out.mBD.size() != 0) {
    // The signal in out.mBD is already windowed by computeFrame, so it must not be multiplied
    // again. computeFrame fills or empties it beforehand; a leftover from the last frame would be
    // transformed instead of the input.
    for (int i = 0; i < L; ++i)
      X[i] = out.mBD[i];
  } else {
    for (int i = 0; i < L; ++i)
      X[i] = in.mBD[i] * w.mWin[i];
  }
  for (int i = L; i < N + 2; ++i)
    X[i] = 0.0f;
  fft(X, N);
  if (!wantTR && !wantFR && !wantDD) {
    emptyVector(out.mTimeReass);
    emptyVector(out.mTimeReassD);
    emptyVector(out.mFreqReass);
    return;
  }
  // One work buffer serves both extra transforms: the time values are fully used before the
  // frequency transform overwrites them.
  mWork.resize(N / 2 + 1);
  float *Y = floats(mWork);
  const int half = N / 2;
  if (wantTR || wantDD) {
    for (int i = 0; i < L; ++i)
      Y[i] = in.mBD[i] * w.mTWin[i];
    for (int i = L; i < N + 2; ++i)
      Y[i] = 0.0f;
    fft(Y, N);
    // Half the window length, the largest time offset accepted below.
    const float e = static_cast<float>(L) * 0.5f;
    if (wantTR) {
      out.mTimeReass.resize(half + 1);
      out.mTimeReass[0] = 0;
      out.mTimeReass[half] = 0;
    }
    if (wantDD) {
      out.mTimeReassD.resize(half + 1);
      out.mTimeReassD[0] = e;
      out.mTimeReassD[half] = 0;
    } else {
      emptyVector(out.mTimeReassD);
    }
    // The first and last bins were set by hand above, so the loop covers only those between them.
    for (int k = 1; k < half; ++k) {
      const float xr = X[2 * k], xi = X[2 * k + 1], tr = Y[2 * k], ti = Y[2 * k + 1];
      const float v = xr * tr + xi * ti;
      if (wantTR) {
        const float P = xr * xr + xi * xi;
        // Stores the numerator, not the quotient by the power P. Comparing with P * e avoids a
        // division and drops offsets beyond half the window: with L = 512 and P = 2 the limit is
        // 512, so 500 stays and 600 becomes 0.
        out.mTimeReass[k] = std::fabs(v) <= std::fabs(P * e) ? v : 0.0f;
      }
      if (wantDD) {
        // v and q are the two parts of the cross product of both spectra, so the stored value is
        // its squared magnitude.
        const float q = xr * ti - xi * tr;
        out.mTimeReassD[k] = v * v + q * q;
      }
    }
    if (!wantTR)
      emptyVector(out.mTimeReass);
  } else {
    emptyVector(out.mTimeReass);
    emptyVector(out.mTimeReassD);
  }
  if (wantFR) {
    for (int i = 0; i < L; ++i)
      Y[i] = in.mBD[i] * w.mDWin[i];
    for (int i = L; i < N + 2; ++i)
      Y[i] = 0.0f;
    fft(Y, N);
    out.mFreqReass.resize(half + 1);
    out.mFreqReass[0] = 0;
    out.mFreqReass[half] = 0;
    // The imaginary part of conj(X) times Y, again without division by the power.
    for (int k = 1; k < half; ++k)
      out.mFreqReass[k] = X[2 * k] * Y[2 * k + 1] - X[2 * k + 1] * Y[2 * k];
  } else {
    emptyVector(out.mFreqReass);
  }
}

// Copies the header, finds the window for this frame's length and dispatches. Returns ISEOF at the
// end of the stream, otherwise ISZERO.
int Fft_Module::run(bool)
{
  const DataFrame &F = *mIn;
  // The cast holds because connect creates mOut as an FftFrame.
  FftFrame &O = static_cast<FftFrame &>(*mOut);
  static_cast<FrameHeaderBase &>(O.fhead) = F.fhead;
  if (O.fhead.mHasExt)
    static_cast<FrameHeaderExt &>(O.fhead) = F.fhead;
  // Neutral value for a frame that ends the stream; other frames get the window's own factor
  // below.
  O.fhead.mWinNormFact = 1.0f;
  O.mWriterType = kType;
  O.mZero = F.mZero;
  if (O.fhead.mEndOfStream) {
    O.mCode = eMULTI_REP;
    mFirstFrame = false;
    return ISEOF;
  }
  const int W = F.fhead.mWinSize;
  if (!mPartial && F.mBD.size() != W)
    MessageDie("\n*** ERROR: %s\n",
               LookupMessage("bug:Fft_Module::run windowSize is inconsistent\n"));
  // The quantised window closest to W (the first of equal distances).
  const dorix::DoriXVector<int> &sizes = mGlobals->mWindowLengths[mSlot];
  if (sizes.size() == 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  // The strict comparison keeps the earlier entry on a tie: for W = 450, lengths 400 and 500
  // select 400. The nearest length is only a candidate, since the size check below still demands
  // an exact match.
  int best = 0;
  for (int i = 1; i < sizes.size(); ++i)
    if (std::abs(sizes[i] - W) < std::abs(sizes[best] - W))
      best = i;
  // The index was found in mWindowLengths, so both lists must keep the same order.
  const SWindow &w = mGlobals->mWindows[mSlot][static_cast<std::size_t>(best)];
  // A window longer than the FFT would make calcSpecs write past the end of its buffers.
  if (mFftSize < W)
    MessageDie(LookupMessage("analyse-fft:windowtoobig"), W, mFftSize);
  O.fhead.mWinSize = W;
  if (w.size() != W)
    MessageDie("\n*** ERROR: %s\n",
               LookupMessage("bug:Fft_Module::run windowSize does not match quantization\n"));
  O.fhead.mWinNormFact = w.normfact();
  O.mEnergyNorm = w.normfactEnergy();
  const int bits = mGlobals->mRawSpectrumRequest[mSlot];
  const bool wantSignal =
      (bits & RAW_SIGNAL) || ((bits & RAW_SIGNAL_COND) && std::fabs(F.fhead.mRatio - 1.0) > kEps);
  O.mCode = eMULTI_REP;
  // Tested before partial mode, so a zero frame gives zeros for every request without looking at
  // which components the input holds.
  if (F.mZero)
    zeroFrame(O, W, bits, wantSignal);
  else if (mPartial)
    partialFrame(static_cast<const FftFrame &>(F), O, W, bits, wantSignal);
  else
    computeFrame(F, O, w, bits, wantSignal);
  mFirstFrame = false;
  return ISZERO;
}

// Runs the steps in a fixed order, because later ones reuse or overwrite the buffers of earlier
// ones. Spectra are built with N / 2 + 1 bins and cut to their final size at the end.
void Fft_Module::computeFrame(const DataFrame &F, FftFrame &O, const SWindow &w, int bits,
                              bool wantSignal)
{
  const int N = mFftSize;
  const int W = w.size();
  const int half = N / 2;
  // 1. Signal.
  if (wantSignal) {
    O.mBD.resize(W);
    for (int i = 0; i < W; ++i)
      O.mBD[i] = F.mBD[i] * w.mWin[i];
  } else {
    emptyVector(O.mBD);
  }
  O.fhead.mNoFreqUnwrap = false;
  if (bits & kAllFftBits) {
    // 2. The buffer.
    if (bits & RAW_TREND) {
      // The transform is written straight into an output where possible. The trend spectrum must
      // stay unmodified, so a complex spectrum requested beside it gets its own array; with
      // neither requested, the amplitude/phase array doubles as scratch space.
      O.mFftCplxTrend.resize(half + 1);
      mBuffer = floats(O.mFftCplxTrend);
      if (bits & RAW_COMPLEX)
        O.mFftCplx.resize(half + 1);
    } else if (bits & RAW_COMPLEX) {
      O.mFftCplx.resize(half + 1);
      mBuffer = floats(O.mFftCplx);
    } else {
      O.mAmpPha.resize(N + 2);
      mBuffer = O.mAmpPha.data;
    }
    // 3. Frequency method.
    const double s = F.fhead.mInFrameStep;
    bool useFR = false;
    // The derivative method serves very small and very large steps. With W = 1000 and a factor of
    // 4, steps of 1 or 251 use it and a step of 250 uses phase differences. The first frame uses
    // phase differences whatever its step.
    if ((bits & RAW_FREQ) && !mFirstFrame)
      useFR = std::fabs(s) <= 1.0 || std::fabs(s) > W / mGlobals->mFreqMethodFactor;
    O.fhead.mNoFreqUnwrap = useFR;
    // 4. Spectra.
    calcSpecs(w, F, O, bits & RAW_TR, (bits & RAW_FR) || useFR, bits & RAW_DD);
    const bool simd = mGlobals->mSimdFloat && N >= 8;
    // 5. Frequencies.
    if (bits & RAW_FREQ) {
      O.initAmpPha(N, true, true);
      O.mFre.resize(half + 1);
      O.mUseFreq = true;
      float *ap = O.mAmpPha.data;
      if (mBuffer == ap) {
        // In place: the polar values would overwrite the spectrum.
        mWork.resize(half + 1);
        // mWork is free again here, since calcSpecs has finished with both of its extra
        // transforms.
        float *copy = floats(mWork);
        for (int i = 0; i < N + 2; ++i)
          copy[i] = ap[i];
        mBuffer = copy;
      }
      if (useFR) {
        O.mSomeZeros = cartofreqR(W, N, mSampleRate, mBuffer, ap, O.mFre.data, O.mFreqReass.data);
        // This method is not given mPrevPhase, so the phases, at the odd positions, are saved by
        // hand. A later frame using phase differences then finds those of its predecessor.
        for (int k = 0; k <= half; ++k)
          mPrevPhase[k] = ap[2 * k + 1];
      } else {
        O.mSomeZeros = simd ? cartofreqVS<dorix::true_tag>(W, N, mSampleRate, mBuffer, s, ap,
                                                           O.mFre.data, mPrevPhase.data)
                            : cartofreqVS<dorix::false_tag>(W, N, mSampleRate, mBuffer, s, ap,
                                                            O.mFre.data, mPrevPhase.data);
      }
    }
    // 6. The complex spectrum referred to the window centre.
    if (bits & RAW_COMPLEX) {
      // Must follow the frequency step: without a trend request, dst is mBuffer itself, and the
      // phase shift would alter the spectrum that step reads.
      const float *src = mBuffer;
      float *dst = floats(O.mFftCplx);
      if (src != dst)
        for (int i = 0; i < N; ++i)
          dst[i] = src[i];
      libfft::phdetrendc(dst, dst + N, dst, W, N, 1);
    }
    // 7. Amplitudes and phases without frequencies.
    if ((bits & (RAW_AMP | RAW_PHASE)) && !(bits & RAW_FREQ)) {
      // Noted before initAmpPha and the pointer read again afterwards, so mBuffer follows the
      // array should that call move it.
      const bool inPlace = mBuffer == O.mAmpPha.data;
      O.initAmpPha(N, true, true);
      if (inPlace)
        mBuffer = O.mAmpPha.data;
      // The complex spectrum already has its phase referred to the window centre and needs a plain
      // conversion; the other branches correct the phase while converting.
      if (bits & RAW_COMPLEX) {
        if (simd)
          carToPol<dorix::true_tag>(N, floats(O.mFftCplx), O.mAmpPha.data);
        else
          carToPol<dorix::false_tag>(N, floats(O.mFftCplx), O.mAmpPha.data);
      } else if (simd && mTrend.size() == N / 2) {
        // The table depends on W and N, and N never changes after construction, so it is rebuilt
        // only when the window length does.
        if (mTrendW != W) {
          detrendSteps(W, N, mTrend.data);
          mTrendW = W;
        }
        carToPolDetrendSteps(N, mBuffer, mTrend.data, O.mAmpPha.data);
      } else if (simd) {
        carToPolDetrend<dorix::true_tag>(W, N, mBuffer, O.mAmpPha.data);
      } else {
        carToPolDetrend(W, N, mBuffer, O.mAmpPha.data);
      }
    }
  } else {
    emptyVector(O.mTimeReass);
    emptyVector(O.mTimeReassD);
    emptyVector(O.mFreqReass);
  }
  // 8. Trimming.
  if (bits & RAW_COMPLEX) {
    // For N = 1024 this cuts 513 bins to 512. The view is set after the resize so that its pointer
    // and length match.
    O.mFftCplx.resize(N < 2 ? 0 : half);
    pointCplx(O, O.mFftCplx, O.mFftCplx.size());
  } else {
    emptyVector(O.mFftCplx);
    pointCplx(O, O.mFftCplx, 0);
  }
  if (bits & RAW_TREND)
    O.mFftCplxTrend.resize(half);
  else
    emptyVector(O.mFftCplxTrend);
  // Also discards the array when it served only as transform scratch or as a by-product of the
  // frequency step.
  if (!(bits & (RAW_AMP | RAW_PHASE))) {
    emptyVector(O.mAmpPha);
    O.initAmpPha(-2, false, false);
  }
  if (!(bits & RAW_FREQ)) {
    emptyVector(O.mFre);
    O.mUseFreq = false;
  }
  if (!(bits & RAW_FR))
    emptyVector(O.mFreqReass);
  if (!(bits & RAW_TR))
    emptyVector(O.mTimeReass);
  if (!(bits & RAW_DD))
    emptyVector(O.mTimeReassD);
  // The pointer refers to the frame's arrays or to mWork, which may move or be emptied, so it is
  // not kept beyond this call.
  mBuffer = nullptr;
}

// Gives every requested component the length computeFrame would give it: N / 2 bins for the
// complex and trend spectra, N / 2 + 1 for frequencies and reassignment data. The previous phases
// are cleared too, so the next frame does not compare itself with sound from before the gap.
void Fft_Module::zeroFrame(FftFrame &O, int W, int bits, bool wantSignal)
{
  const int N = mFftSize;
  const int half = N / 2;
  if (wantSignal)
    sizeZeroed(O.mBD, W);
  else
    emptyVector(O.mBD);
  if (bits & RAW_COMPLEX)
    sizeZeroed(O.mFftCplx, half);
  else
    emptyVector(O.mFftCplx);
  pointCplx(O, O.mFftCplx, O.mFftCplx.size());
  if (bits & RAW_TREND)
    sizeZeroed(O.mFftCplxTrend, half);
  else
    emptyVector(O.mFftCplxTrend);
  if (bits & (RAW_AMP | RAW_PHASE)) {
    O.initAmpPha(N, bits & RAW_AMP, bits & RAW_PHASE);
    zeroFill(O.mAmpPha);
  } else {
    emptyVector(O.mAmpPha);
    O.initAmpPha(-2, false, false);
  }
  if (bits & RAW_FREQ) {
    sizeZeroed(O.mFre, half + 1);
    O.mUseFreq = true;
  } else {
    emptyVector(O.mFre);
    O.mUseFreq = false;
  }
  if (bits & RAW_FR)
    sizeZeroed(O.mFreqReass, half + 1);
  else
    emptyVector(O.mFreqReass);
  if (bits & RAW_TR)
    sizeZeroed(O.mTimeReass, half + 1);
  else
    emptyVector(O.mTimeReass);
  if (bits & RAW_DD)
    sizeZeroed(O.mTimeReassD, half + 1);
  else
    emptyVector(O.mTimeReassD);
  zeroFill(mPrevPhase);
}

// Serves requests from the input's own components without a forward FFT. The signal and the
// amplitudes and phases can be derived from the complex spectrum; anything else must be present,
// or missing() ends with a message. mPrevPhase is left alone.
void Fft_Module::partialFrame(const FftFrame &F, FftFrame &O, int W, int bits, bool wantSignal)
{
  const int N = mFftSize;
  if (wantSignal) {
    if (F.mBD.size() != 0) {
      copyComponent(O.mBD, F.mBD);
    } else if (F.mCplx.length != 0) {
      // The signal again from the complex spectrum: the window-centre phase
      // back, the inverse FFT, cut to W samples.
      mWork.resize(N / 2 + 1);
      float *buf = floats(mWork);
      const float *src = reinterpret_cast<const float *>(F.mCplx.data);
      // Floats beyond the input's bins read as zero, so a spectrum shorter than N / 2 bins is not
      // overrun.
      for (int i = 0; i < N; ++i)
        buf[i] = i < 2 * F.mCplx.length ? src[i] : 0.0f;
      // The direction -1 reverses the shift computeFrame applied with 1, and must come before the
      // inverse FFT for the samples to return to their places.
      libfft::phdetrendc(buf, buf + N, buf, W, N, -1);
      if (!libfft::realfft(buf, buf, N, -1))
        dorix::DoriXError("realfft_vec:: Error in realfft");
      O.mBD.resize(W);
      for (int i = 0; i < W; ++i)
        O.mBD[i] = buf[i];
    } else {
      missing("signal", "complex");
    }
  } else {
    emptyVector(O.mBD);
  }
  if (bits & RAW_COMPLEX) {
    if (F.mCplx.length == 0)
      missing("complex", "complex");
    O.mFftCplx.resize(F.mCplx.length);
    for (int i = 0; i < F.mCplx.length; ++i)
      O.mFftCplx[i] = F.mCplx.data[i];
    pointCplx(O, O.mFftCplx, O.mFftCplx.size());
  } else {
    emptyVector(O.mFftCplx);
    pointCplx(O, O.mFftCplx, 0);
  }
  if (bits & RAW_TREND) {
    if (F.mFftCplxTrend.size() == 0)
      missing("trend", "trend");
    copyComponent(O.mFftCplxTrend, F.mFftCplxTrend);
  } else {
    emptyVector(O.mFftCplxTrend);
  }
  if (bits & (RAW_AMP | RAW_PHASE)) {
    if (F.mAmpPha.size() != 0) {
      copyComponent(O.mAmpPha, F.mAmpPha);
    } else if (F.mCplx.length != 0) {
      O.mAmpPha.resize(N + 2);
      const float *src = reinterpret_cast<const float *>(F.mCplx.data);
      libfft::carpactopol(src, src + N, O.mAmpPha.data);
    } else {
      missing("amp/phase", "complex");
    }
    O.initAmpPha(N, bits & RAW_AMP, bits & RAW_PHASE);
  } else {
    emptyVector(O.mAmpPha);
    O.initAmpPha(-2, false, false);
  }
  // Holds references to the frames' own vectors, so copying or emptying through an entry changes
  // the output frame directly.
  struct Part {
    int bit;
    const char *name;
    dorix::DoriXVectorDC<float> &dst;
    const dorix::DoriXVectorDC<float> &src;
  };
  // These four have no substitute source, which is why missing() receives the same name twice.
  const Part parts[] = {{RAW_FREQ, "freq", O.mFre, F.mFre},
                        {RAW_FR, "FR", O.mFreqReass, F.mFreqReass},
                        {RAW_TR, "TR", O.mTimeReass, F.mTimeReass},
                        {RAW_DD, "DD", O.mTimeReassD, F.mTimeReassD}};
  for (const Part &p : parts) {
    if (bits & p.bit) {
      if (p.src.size() == 0)
        missing(p.name, p.name);
      copyComponent(p.dst, p.src);
    } else {
      emptyVector(p.dst);
    }
  }
  O.mUseFreq = (bits & RAW_FREQ) != 0;
}

// Reports the settings of this slot. The bin spacing uses the sample rate stored by connect.
void Fft_Module::print()
{
  ComplexMessage("\n%s\n", LookupMessage("analyse-pre-fft:moduletype"));
  const std::vector<SWindow> &ws = mGlobals->mWindows[mSlot];
  // Before any window is built, the name comes from the analysis parameters instead.
  ComplexParamMess(LookupMessage("window:windowtype"),
                   ws.empty() ? mGlobals->mAnalysisParams[mSlot].mWindowName.c_str()
                              : ws.back().mName);
  ComplexParamMess(LookupMessage("analyse-fft:fftsize"), mFftSize);
  ComplexParamMess(LookupMessage("analyse-fft:specdef"), mSampleRate / mFftSize);
  const int bits = mGlobals->mRawSpectrumRequest[mSlot];
  auto onOff = [&](int bit) { return LookupMessage(bits & bit ? "general:on" : "general:off"); };
  // The signal has three states: on, off, or only for frames whose ratio differs from 1.
  ComplexParamMess(LookupMessage("analyse-pre-fft:copy-signal"),
                   (bits & RAW_SIGNAL)        ? LookupMessage("general:on")
                   : (bits & RAW_SIGNAL_COND) ? LookupMessage("analyse-pre-fft:frame-cond")
                                              : LookupMessage("general:off"));
  const struct {
    const char *key;
    int bit;
  } rows[] = {
      {"analyse-pre-fft:complex", RAW_COMPLEX}, {"analyse-pre-fft:complex-trend", RAW_TREND},
      {"analyse-pre-fft:amp", RAW_AMP},         {"analyse-pre-fft:phase", RAW_PHASE},
      {"analyse-pre-fft:freq", RAW_FREQ},       {"analyse-pre-fft:freass", RAW_FR},
      {"analyse-pre-fft:treass", RAW_TR},       {"analyse-pre-fft:treass-d", RAW_DD}};
  for (const auto &r : rows)
    ComplexParamMess(LookupMessage(r.key), onOff(r.bit));
}
