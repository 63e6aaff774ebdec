/*
 * Applies separate gains to the sinusoidal and noise parts of a frame and blends in the restart
 * gain for transients. scalePeaks chooses between scaleAmplitudes, which multiplies amplitudes by
 * a gain per bin, and scaleModel, which splits sinusoidal regions into a modelled sinusoid and a
 * residual through modelRegion. Both read mRemixFactors, mRemixLevel and mRestartAmpFac, so these
 * must be set for the frame beforehand. modelRegion hands its results to scaleModel in mWorkSin
 * and mWorkRes.
 */
#include <cmath>
#include <cstdlib>

#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/peaks/peak_tables.h"
#include "tornel/peaks/sinusoid_estimation.h"

using dorix::cplx;
using trn_internal::princarg;

namespace {

// Gains of the voiced/unvoiced remix per degree of sinusoidality.
struct Mix {
  float p, q; // sinGain / 63, noiseGain / 63
  // Degree 63 gives sinGain and degree 0 gives noiseGain; with gains 1 and 0, degree 21 gives one
  // third.
  float operator()(int c) const { return (63 - c) * q + c * p; }
};

int degree(const DataFrame &f, int k)
{
  // The degree is held in the low six bits; a bin without a class counts as pure noise.
  return k >= 0 && k < f.mvBinClass.length ? (f.mvBinClass[k] & 63) : 0;
}

bool flagged(const DataFrame &f, int k)
{
  return k >= 0 && k < f.mvTransientBins.length && f.mvTransientBins[k];
}

// |z| without overflow: max(|re|, |im|) sqrt(1 + (min / max)^2).
float magnitude(float re, float im)
{
  const float a = std::fabs(re), b = std::fabs(im);
  // This also covers 0 + 0i, so hi is above 0 in the division below.
  if (im == 0)
    return a;
  const float hi = a > b ? a : b, lo = a > b ? b : a;
  const float r = lo / hi;
  return hi * std::sqrt(1 + r * r);
}

float argument(float re, float im)
{
  // A zero real part of either sign is handled here, so a zero value gets phase 0, where atan2
  // could return pi for a negative zero.
  if (re == 0)
    return im > 0 ? 1.5707964f : im < 0 ? -1.5707964f : 0.0f;
  return std::atan2(im, re);
}

} // namespace

void PeakProcessor::scalePeaks(DataFrameAna &f, int winSlot, bool sinMixEnabled, float sinGain,
                               float noiseGain, bool residualAsNoise, double cutoffFreq,
                               dorix::DoriXVector<float> &prevPhase,
                               dorix::DoriXVector<float> *prevPhaseDiff)
{
  FrameHeader &h = f.fhead;
  if (f.mZero || h.mNoPeakParams)
    return;
  if (!h.mHasExt)
    h.throwError("PeakProcessor::scalePeaks", "cannot retrieve extended header info\n");
  const int bc = trn_internal::cutoffBin(mFftSize, mSampleRate, cutoffFreq);
  if (!sinMixEnabled && !mTransientRemix)
    return;
  // Cleared beforehand because scaleModel writes differences only for the bins it models.
  if (prevPhaseDiff)
    for (int i = 0; i < prevPhaseDiff->length; ++i)
      (*prevPhaseDiff)[i] = 0;
  if (sinMixEnabled && residualAsNoise)
    scaleModel(f, winSlot, sinGain, noiseGain, bc, prevPhase, prevPhaseDiff);
  else
    scaleAmplitudes(f, sinMixEnabled, sinGain, noiseGain, bc);
  // Has to come last: scaleModel still needs the previous frame's phases to derive frequencies.
  const auto &pha = f.mPha;
  prevPhase.column = pha.column;
  prevPhase.text = pha.text;
  prevPhase.resize(pha.length);
  for (int i = 0; i < pha.length; ++i)
    prevPhase[i] = pha[i];
}

void PeakProcessor::scaleAmplitudes(DataFrameAna &f, bool sinMixEnabled, float sinGain,
                                    float noiseGain, int bc)
{
  const int N = mFftSize, M = f.mAmp.length, P = f.mvMaxPos.length;
  int last = M - 1;
  // A cutoff above N/2 means no limit. Otherwise scaling ends at the upper bound of the first
  // region whose peak lies beyond the cutoff.
  if (bc <= N / 2)
    for (int i = 0; i < P; ++i)
      if (f.mvMaxPos[i] > bc) {
        last = i + 1 < f.mvRegionBounds.length ? f.mvRegionBounds[i + 1] : M - 1;
        break;
      }
  if (last > M - 1)
    last = M - 1;
  const Mix mix{sinGain / 63, noiseGain / 63};
  const bool weights = mRemixFactors.length > 0;
  const bool transient = f.mvTransientBins.length > 0;
  const float L = mRemixLevel, R0 = mRestartAmpFac;
  for (int k = 0; k <= last; ++k) {
    const int c = degree(f, k);
    const float w = weights && k < mRemixFactors.length ? mRemixFactors[k] : 0.0f;
    // With remix factors, w moves the gain from the remix level to the restart gain: w 0.25, level
    // 1, mix 0.5 and R0 2 give 0.75 * 0.5 + 0.25 * 2 = 0.875. Without them, bins flagged as
    // transient get R0 outright.
    float g;
    if (sinMixEnabled && !mTransientRemix)
      g = mix(c);
    else if (sinMixEnabled && weights)
      g = (1 - w) * ((63 - c) * (mix.q * L) + c * (mix.p * L)) + w * R0;
    else if (sinMixEnabled)
      g = transient && flagged(f, k) ? R0 : mix(c);
    else if (weights)
      g = (1 - w) * L + w * R0;
    else if (transient && flagged(f, k))
      g = R0;
    else
      continue;
    f.mAmp[k] *= g;
  }
}

void PeakProcessor::scaleModel(DataFrameAna &f, int winSlot, float sinGain, float noiseGain, int bc,
                               dorix::DoriXVector<float> &prevPhase,
                               dorix::DoriXVector<float> *prevPhaseDiff)
{
  FrameHeader &h = f.fhead;
  if (prevPhase.length == 0 && f.mPha.length > 0)
    prevPhase.resize(f.mPha.length);
  const int S = trn_2_103_6::getWindowSize(&f);
  const PeakSLInfo2<float> &sl = trn_internal::nearestSlopeInfo(mGlobals, winSlot, S);
  const int limit = syncCodeLimit(sinGain, noiseGain, S, true);
  mWorkSin.column = false;

  const bool transient = f.mvTransientBins.length > 0;
  const int P = f.mvMaxPos.length;
  const int stored = f.mvSinPar0.length;
  // While some peaks still have to be estimated, output goes to a copy, so the calls that receive
  // f for later peaks do not find amplitudes and phases already scaled. The copy is written back
  // at the end.
  const bool useWork = !transient && stored < P;
  if (useWork) {
    mWorkBD.column = f.mBD.column;
    mWorkBD.text = f.mBD.text;
    mWorkBD.resize(f.mBD.length);
    for (int i = 0; i < f.mBD.length; ++i)
      mWorkBD[i] = f.mBD[i];
  }
  // Amplitude and phase alternate: bin k has its amplitude at 2k and its phase at 2k + 1.
  float *T = useWork ? mWorkBD.data : f.mBD.data;
  const int M = std::min(f.mAmp.length, f.mPha.length);
  const int L = f.mvOriCplx.length;
  if (M > 0)
    T[0] *= noiseGain;

  // Converts radians per input step to Hz, and g converts back.
  const float au = static_cast<float>(mSampleRate / (2 * M_PI * h.mInFrameStep));
  const float g = 1 / au;
  const Mix mix{sinGain / 63, noiseGain / 63};
  const bool weights = mRemixFactors.length > 0;
  const float RL = mRemixLevel, R0 = mRestartAmpFac;
  const auto weight = [&](int k) {
    return weights && k < mRemixFactors.length ? mRemixFactors[k] : 0.0f;
  };
  // A peak is modelled only if its class is nonzero and it is not flagged as transient; the rest
  // are scaled as they stand.
  const auto sinusoidal = [&](int e) {
    const int b = f.mvMaxPos[e];
    const bool cls = b >= 0 && b < f.mvBinClass.length && f.mvBinClass[b] != 0;
    return cls && !(transient && flagged(f, b));
  };
  const auto region = [&](int e, int &lo, int &hi) {
    // The region is half-open, and empty when the bounds run out.
    lo = e < f.mvRegionBounds.length ? std::max(f.mvRegionBounds[e], 0) : 0;
    hi = e + 1 < f.mvRegionBounds.length ? std::min(f.mvRegionBounds[e + 1], M) : lo;
  };

  for (int E = 0; E < P;) {
    const int b = f.mvMaxPos[E];
    if (b > bc)
      break;
    if (!sinusoidal(E)) {
      // Neighbouring peaks that are not modelled are handled in one run, from the first region's
      // start to the last one's end. Only amplitudes change here.
      int last = E;
      while (last + 1 < P && !sinusoidal(last + 1))
        ++last;
      int lo, hi, lo2, hi2;
      region(E, lo, hi);
      region(last, lo2, hi2);
      for (int k = lo; k < hi2; ++k) {
        const int c = degree(f, k);
        const float w = weight(k);
        float gain;
        if (!mTransientRemix) {
          // A noise gain within 0.0001 of 1 leaves the bins untouched.
          if (!(std::fabs(noiseGain - 1.0) > 0.0001))
            continue;
          gain = noiseGain;
        } else if (weights) {
          gain = mix(c) * ((1 - w) * RL) + w * R0;
        } else if (transient && flagged(f, k)) {
          gain = R0;
        } else {
          gain = mix(c);
        }
        T[2 * k] *= gain;
      }
      E = last + 1;
      continue;
    }
    int lo, hi;
    region(E, lo, hi);
    hi = std::min(hi, L);
    const float gm = mix(degree(f, b));
    const int n = hi > lo ? hi - lo : 0;
    modelRegion(f, sl, E, lo, n, gm, noiseGain, S);
    float fk = static_cast<float>(lo) * mBinHz;
    for (int j = 0; j < n; ++j, fk += mBinHz) {
      const int k = lo + j;
      const float w = weight(k);
      cplx<float> y = mWorkSin[j];
      if (weights) {
        // Restart share of the original spectrum, remix share of the model.
        const cplx<float> x = mWorkRes[j];
        // For w = 1 this is the original spectrum times the restart gain, for w = 0 the mixed
        // model times the remix level. Adding complex values keeps the phases of both parts in the
        // result.
        y = cplx<float>(w * R0 * x.re + (1 - w) * RL * y.re, w * R0 * x.im + (1 - w) * RL * y.im);
      }
      T[2 * k] = magnitude(y.re, y.im);
      const float phi = argument(y.re, y.im);
      if (h.mNoFreqUnwrap) {
        T[2 * k + 1] = phi;
      } else {
        // The difference must be taken before the next line overwrites the old phase.
        if (prevPhaseDiff && k < prevPhaseDiff->length)
          (*prevPhaseDiff)[k] = phi - T[2 * k + 1];
        T[2 * k + 1] = phi;
        // The phase expected from the previous frame at the bin's centre frequency is taken off,
        // and the wrapped rest shifts fk to the bin's actual frequency.
        if (k < f.mFre.length && k < prevPhase.length)
          f.mFre[k] = princarg(phi - (g * fk + prevPhase[k])) * au + fk;
      }
      if (k < f.mvBinPhaseSync.length) {
        const signed char code = f.mvBinPhaseSync[k];
        const signed char mag = static_cast<signed char>(code < 0 ? -code : code);
        // Bins whose code exceeds the limit in magnitude are detached by setting it to 0.
        if (mag > limit)
          f.mvBinPhaseSync[k] = 0;
      }
    }
    ++E;
  }
  if (useWork)
    for (int i = 0; i < f.mBD.length; ++i)
      f.mBD[i] = mWorkBD[i];
}

// Fills mWorkSin with the region's mixed spectrum and mWorkRes with its original one, n values
// from bin lo. Stored estimates are preferred, together with their spectra where these are long
// enough; a peak beyond the stored ones is estimated on the spot.
void PeakProcessor::modelRegion(DataFrameAna &f, const PeakSLInfo2<float> &sl, int E, int lo, int n,
                                float gm, float noiseGain, int S)
{
  const auto &X = f.mvOriCplx;
  const float WE = f.fhead.mWinNormFact;
  mWorkSin.resize(n);
  mWorkRes.resize(n);
  const auto setPlain = [&] {
    for (int j = 0; j < n; ++j) {
      const cplx<float> x = X[lo + j];
      mWorkSin[j] = cplx<float>(noiseGain * x.re, noiseGain * x.im);
      mWorkRes[j] = x;
    }
  };
  // V in mWorkSin: the model over the region; Y := gN (X - V) + gm V.
  const auto mixModel = [&] {
    for (int j = 0; j < n; ++j) {
      const cplx<float> x = X[lo + j], v = mWorkSin[j];
      mWorkSin[j] =
          cplx<float>(noiseGain * (x.re - v.re) + gm * v.re, noiseGain * (x.im - v.im) + gm * v.im);
      mWorkRes[j] = x;
    }
  };
  if (E < f.mvSinPar0.length) {
    const double amp = E < f.mvSinPar1.length ? f.mvSinPar1[E] : 0.0;
    // Written as a negation so that a NaN amplitude also falls back to plain noise scaling.
    if (!(amp > 0)) {
      setPlain();
      return;
    }
    const auto &R = f.mvCplxAux;
    const auto &V = f.mvOriCplx_Sin;
    if (R.length >= lo + n && V.length >= lo + n) {
      for (int j = 0; j < n; ++j) {
        // r and v are the residual and the sinusoid, so their sum gives back the original value
        // for the restart share.
        const cplx<float> r = R[lo + j], v = V[lo + j];
        mWorkSin[j] = cplx<float>(noiseGain * r.re + gm * v.re, noiseGain * r.im + gm * v.im);
        mWorkRes[j] = cplx<float>(r.re + v.re, r.im + v.im);
      }
      return;
    }
    // Stored estimates without their spectra: the model from the estimates.
    const double freq = f.mvSinPar0[E];
    const double phase = E < f.mvSinPar2.length ? f.mvSinPar2[E] : 0.0;
    const double slope = E < f.mvSinPar3.length ? f.mvSinPar3[E] : 0.0;
    trn_internal::getCplxPeakForSlope(f, sl, lo, lo + n - 1, mWorkSin, phase, slope,
                                      mFftSize * freq, static_cast<float>(amp), S, WE);
    mixModel();
    return;
  }
  double freq = 0, amp = 0, phase = 0, slope = 0;
  trn_internal::estimateSinusoidalParams(f, sl, E, freq, amp, phase, slope);
  // If the estimate cannot be used, the whole region is scaled as noise.
  if (!trn_internal::fixSinParFreq(f, mFftSize, mSampleRate, true, E, freq, phase, slope)) {
    setPlain();
    return;
  }
  trn_internal::getCplxPeakForSlope(f, sl, lo, lo + n - 1, mWorkSin, phase, slope, mFftSize * freq,
                                    static_cast<float>(amp), S, WE);
  mixModel();
}

// Limits how far sync codes may reach once the noise is clearly louder than the sinusoids: with
// mFftSize 4096, S 2048 and a gain ratio of 0.5, the limit is 3 * 4096 / 2048 * 0.5 = 3.
int PeakProcessor::syncCodeLimit(float sinGain, float noiseGain, int S, bool rounded) const
{
  const float a = std::fabs(sinGain), n = std::fabs(noiseGain);
  // n > a also ensures that n is above 0 before the division.
  if (n > a && static_cast<double>(a / n) < 0.7) {
    const float q = (a * static_cast<float>(3 * mFftSize)) / (n * static_cast<float>(S));
    // An infinite or huge quotient, such as from S = 0, must not reach the conversion to int; it
    // falls through to the limit below.
    if (std::isfinite(q) && q < 1e9f)
      return static_cast<int>(rounded ? std::rint(q) : std::trunc(q));
  }
  // A code is a signed char, so with an FFT of 128 or more this limit clears no positive code.
  return mFftSize;
}
