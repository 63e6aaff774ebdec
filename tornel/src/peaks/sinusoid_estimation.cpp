/*
 * Estimates, repairs and renders the sinusoid behind a spectral peak. extractSinusoidalParameters
 * drives the work: it estimates the eligible peaks, has fixSinParFreq test the frequency against
 * the peak's region, then renders accepted peaks with getCplxPeakForSlope and subtracts them. The
 * model in mvOriCplx_Sin and the residual in mvCplxAux thus add up to mvOriCplx, apart from
 * rounding. Frequencies are in cycles per sample, so fftSize * freq is a position in bins.
 */
#include "tornel/peaks/sinusoid_estimation.h"

#include <algorithm>
#include <cmath>

#include "tornel/lib/trn_dataframe.h"
#include "tornel/util/TRNError.h"

namespace trn_internal {

namespace {

int syncCode(const DataFrame &f, int i)
{
  return i >= 0 && i < f.mvBinPhaseSync.length ? f.mvBinPhaseSync[i] : 0;
}

bool flagAt(const BinFlags &v, int i)
{
  return i >= 0 && i < v.length && v[i];
}

bool classAt(const DataFrame &f, int i)
{
  return i >= 0 && i < f.mvBinClass.length && f.mvBinClass[i] != 0;
}

bool insideRegion(double x, int lo, int hi)
{
  // Each bin owns half a bin on either side: lo = 10 and hi = 15 accept 9.5 to 14.5. NaN fails the
  // test.
  return lo - 0.5 <= x && x <= hi - 1 + 0.5;
}

} // namespace

void estimateSinusoidalParams(const DataFrameAna &f, const PeakSLInfo2<float> &sl, int k,
                              double &freq, double &amp, double &phase, double &slope)
{
  const auto &A = f.mAmp;
  const auto &Ph = f.mPha;
  const int M = A.length;
  const int b = f.mvMaxPos[k];
  if (b >= 1 && b + 1 < M && b + 1 < Ph.length) {
    const float a = A[b], l = A[b - 1], r = A[b + 1];
    // The fit on log amplitudes needs a true local maximum with neighbours of at least a tenth of
    // its height; the lower limits also keep the logarithms finite. With a = 1, a neighbour of
    // 0.05 sends the peak to the fallback below.
    if (a >= 1.1920929e-7f && l >= 0.1f * a && r >= 0.1f * a && l <= a && r <= a) {
      sl.getAbeSmithEst(std::log(l), std::log(a), std::log(r), Ph[b - 1], Ph[b], Ph[b + 1], b, freq,
                        phase, amp, slope);
      return;
    }
  }
  slope = 0;
  freq = b >= 0 && b < f.mFre.length ? f.mFre[b] / f.fhead.mSampleRate : 0.0;
  phase = b >= 0 && b < Ph.length ? Ph[b] : 0.0f;
  float S = 0;
  // The fallback takes the amplitude from the energy between the two minima around the peak.
  // Without a second minimum S and amp stay 0.
  if (k + 1 < f.mvMinPos.length) {
    const int first = std::max(f.mvMinPos[k], 0);
    const int last = std::min(f.mvMinPos[k + 1], M - 1);
    for (int j = first; j <= last; ++j)
      S += A[j] * A[j];
  }
  // 2 * M - 2 is the FFT size that belongs to M bins: 513 bins give 1024.
  amp = std::sqrt(S / static_cast<float>(2 * M - 2) * f.mWinEnerNorm);
}

// Returns whether the values may be used for a model: false if nothing was estimated or if the
// stored frequencies also miss the region. A frequency inside the region returns early with phase
// and slope untouched.
bool fixSinParFreq(const DataFrameAna &f, int fftSize, double sampleRate, bool estimated, int k,
                   double &freq, double &phase, double &slope)
{
  const int lo = f.mvRegionBounds[k], hi = f.mvRegionBounds[k + 1];
  const int b = f.mvMaxPos[k];
  const auto &A = f.mAmp;
  const auto &Ph = f.mPha;
  const int M = A.length;
  if (insideRegion(fftSize * freq, lo, hi))
    return estimated;
  const auto bin = [&](int i) { return i >= 0 && i < M && i < f.mFre.length; };
  int r = -1, q = -1;
  // Searches outwards from the peak for the nearest bin with sync code 0, upwards into r and
  // downwards into q. The one with the larger amplitude supplies the frequency, and r wins a tie.
  for (int i = b; i < hi; ++i)
    if (syncCode(f, i) == 0) {
      r = i;
      break;
    }
  for (int i = b; i >= lo; --i)
    if (syncCode(f, i) == 0) {
      q = i;
      break;
    }
  if (!bin(r))
    r = -1;
  if (!bin(q))
    q = -1;
  if (q >= 0 && (r < 0 || A[q] > A[r]))
    freq = f.mFre[q] / sampleRate;
  else if (r >= 0)
    freq = f.mFre[r] / sampleRate;
  bool result = estimated;
  if (!insideRegion(fftSize * freq, lo, hi)) {
    result = false;
    float d = 0;
    if (b >= 1 && b < M - 1) {
      float am = A[b - 1], a0 = A[b], ap = A[b + 1];
      const double tiny = 2.2250738585072014e-308;
      if (am > tiny && a0 > tiny && ap > tiny) {
        am = std::log(am);
        a0 = std::log(a0);
        ap = std::log(ap);
      }
      // Vertex of the parabola through three bins: the values 0, 1, 0.5 give c2 = -0.75, c1 = 0.25
      // and d = 0.17. A vertex more than half a bin away belongs to another bin and is discarded.
      const float c2 = (ap + am - 2 * a0) / 2;
      const float c1 = (ap - am) / 2;
      d = c2 == 0 ? 0.0f : -c1 / (2 * c2);
      if (std::fabs(d) > 0.5f)
        d = 0;
    }
    freq = (b + d) / static_cast<double>(2 * M - 2);
  }
  // The frequency has been replaced, so the old slope and phase no longer belong to it; the phase
  // is read again at the new position.
  slope = 0;
  const int L = Ph.length;
  double x = fftSize * freq;
  // The negated test also catches NaN, which must not reach the integer casts.
  if (!(x >= 0))
    x = 0;
  if (x > L)
    x = L;
  const int fl = static_cast<int>(std::floor(x)), c = static_cast<int>(std::ceil(x));
  // Between bins the wrapped difference takes the short way round: phases 3.0 and -3.0 at the
  // midpoint give 3.0 + 0.283 * 0.5 = 3.14, not 0. Near either end the phase comes from the
  // nearest inner bin instead of the end bin.
  if (L < 2)
    phase = L == 1 ? princarg(Ph[0]) : 0.0f;
  else if (fl < 1)
    phase = princarg(Ph[std::max(c, 1)]);
  else if (c < L - 1)
    phase = Ph[fl] + princarg(Ph[c] - Ph[fl]) * (x - c + 1);
  else
    phase = princarg(Ph[std::min(fl, L - 2)]);
  return result;
}

// Here hi is inclusive, unlike the region bounds, so callers pass hi - 1. out[0] stands for bin
// lo, and bins beyond the reach of the peak shape are 0.
void getCplxPeakForSlope(const DataFrameAna &f, const PeakSLInfo2<float> &sl, int lo, int hi,
                         CplxWork &out, double phase, double slope, double binPos, float amp,
                         double windowSize, float winEnergy)
{
  const int c = static_cast<int>(std::rint(binPos));
  const double frac = binPos - c;
  const int half = sl.mCentreBin / (sl.mOversampling != 0 ? sl.mOversampling : 1);
  // s0 and e0 count from the centre bin c. With lo = 10, hi = 20, c = 12 and half = 4 they are -2
  // and 3, so out[0] to out[5] are filled.
  const int s0 = std::max(lo - c, 1 - half);
  const int e0 = std::min(hi - c, half - 1);
  const int n = hi - lo + 1;
  out.resize(n < 0 ? 0 : n);
  for (int i = 0; i < out.length; ++i)
    out[i] = dorix::cplx<float>(0, 0);
  if (e0 >= s0 && sl.mSlopeSpectra.length > 0) {
    dorix::VectorRange<dorix::cplx<float>> range(out.data + (s0 + c - lo), e0 - s0 + 1);
    if (std::fabs(frac) < 1e-5)
      sl.getPeakCplx(slope * windowSize, s0, e0, range);
    else
      sl.getPeakCplx(slope * windowSize, frac, s0, e0, range);
  }
  float E = 0;
  for (int i = 0; i < out.length; ++i)
    E += out[i].re * out[i].re + out[i].im * out[i].im;
  const int M = f.mAmp.length;
  const float norm = E / (static_cast<float>(2 * M - 2) * winEnergy * winEnergy) * f.mWinEnerNorm;
  const float gain = amp / std::sqrt(std::sqrt(norm));
  const float ph = static_cast<float>(phase);
  const float gr = gain * std::cos(ph), gi = gain * std::sin(ph);
  for (int i = 0; i < out.length; ++i) {
    const float re = out[i].re, im = out[i].im;
    out[i] = dorix::cplx<float>(re * gr - im * gi, re * gi + im * gr);
  }
}

void extractSinusoidalParameters(DataFrameAna &f, const PeakSLInfo2<float> *sl,
                                 const BinFlags &exclude, int fftSize, double sampleRate,
                                 CplxWork &work)
{
  FrameHeader &h = f.fhead;
  if (h.mNoPeakParams)
    return;
  if (!h.mHasExt)
    h.throwError("PeakProcessor::extractSinusoidalParameters",
                 "cannot retrieve extended header info\n");
  const bool transient = f.mvTransientBins.length > 0;
  if (transient && (h.mAnaDataKind != 1 || h.mvAnaData.length < 4))
    throw trn_2_103_6::InternalError(
        "PeakProcessor::extractSinusoidalParameters::incoherent restart info\n", -1);
  const int P = f.mvMaxPos.length;
  // The loop dereferences sl, so it may be null only when there are no peaks.
  if (P > 0 && (!sl || f.mvRegionBounds.length < P + 1))
    throw trn_2_103_6::InternalError("PeakProcessor::extractSinusoidalParameters",
                                     "incoherent peak lists\n", -1);
  const int L = f.mvOriCplx.length;
  f.mvOriCplx_Sin.resize(L);
  f.mvOriCplx_Sin.column = f.mvOriCplx.column;
  for (int i = 0; i < L; ++i)
    f.mvOriCplx_Sin[i] = dorix::cplx<float>(0, 0);
  // Starting from a full copy leaves the bins of peaks without a model entirely in the residual.
  f.mvCplxAux = f.mvOriCplx;
  f.mvSinPar0.resize(P);
  for (auto *v : {&f.mvSinPar1, &f.mvSinPar2, &f.mvSinPar3}) {
    v->resize(P);
    v->column = f.mvSinPar0.column;
    for (int i = 0; i < P; ++i)
      (*v)[i] = 0;
  }
  const double winSize = trn_2_103_6::getWindowSize(&f);
  for (int k = 0; k < P; ++k) {
    const int b = f.mvMaxPos[k];
    double freq = -1, amp = 0, phase = 0, slope = 0;
    const bool kept = transient && flagAt(f.mvTransientBins, b);
    bool estimated = false;
    if (!kept && classAt(f, b) && !flagAt(exclude, b)) {
      estimateSinusoidalParams(f, *sl, k, freq, amp, phase, slope);
      estimated = true;
    }
    const int lo = std::max(f.mvRegionBounds[k], 0);
    const int hi = std::min(f.mvRegionBounds[k + 1], L);
    const bool ok = fixSinParFreq(f, fftSize, sampleRate, estimated, k, freq, phase, slope);
    // The frequency is stored for each peak. The other three values stay 0 for a transient, empty
    // or rejected one, and shiftPeaksAS depends on that zero amplitude.
    f.mvSinPar0[k] = freq;
    if (kept || lo >= hi || !ok)
      continue;
    f.mvSinPar3[k] = slope;
    f.mvSinPar1[k] = amp;
    f.mvSinPar2[k] = phase;
    getCplxPeakForSlope(f, *sl, lo, hi - 1, work, phase, slope, fftSize * freq,
                        static_cast<float>(amp), winSize, h.mWinNormFact);
    for (int i = 0; i < hi - lo; ++i) {
      f.mvOriCplx_Sin[lo + i] = work[i];
      auto &r = f.mvCplxAux[lo + i];
      r = dorix::cplx<float>(r.re - work[i].re, r.im - work[i].im);
    }
  }
}

} // namespace trn_internal
