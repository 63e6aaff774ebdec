/*
 * Applies a frequency factor to the spectral peaks of one frame, region by region. Each region's
 * shift is split into a whole number of bins, recorded in mvBinOffset, and a rest of about half a
 * bin at most, which is worked into the spectrum for transient and sinusoidal peaks. mShiftedCplx
 * is therefore filled at source bins, not at target bins. Transient peaks are interpolated from
 * the input spectrum, peaks with usable sinusoid parameters become a model plus a residual with
 * separate gains, and other peaks are copied with the noise gain.
 */
#include <algorithm>
#include <cmath>

#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/peaks/sinusoid_estimation.h"
#include "tornel/util/TRNError.h"

using dorix::cplx;

namespace {

float norm2(const cplx<float> &z)
{
  return z.re * z.re + z.im * z.im;
}

cplx<float> scaled(const cplx<float> &z, float g)
{
  return cplx<float>(z.re * g, z.im * g);
}

// Bin b of the full spectrum of a real signal from its packed half spectrum.
cplx<float> unfolded(const dorix::DoriXVectorDC<cplx<float>> &X, int b)
{
  const int L = X.length;
  if (L == 0)
    return cplx<float>(0, 0);
  // X[0] packs two real values, bin 0 in re and bin L in im, so it must not be read as one complex
  // bin.
  if (b == 0)
    return cplx<float>(X[0].re, 0);
  if (b == L)
    return cplx<float>(X[0].im, 0);
  // Bins outside 0..L are mirrored and conjugated: with L = 8, bin -3 gives the conjugate of X[3]
  // and bin 10 the conjugate of X[6].
  const int m = b < 0 ? -b : b > L ? 2 * L - b : b;
  if (m <= 0 || m >= L)
    return cplx<float>(m == 0 ? X[0].re : 0, 0);
  const cplx<float> z = X[m];
  return b < 0 || b > L ? cplx<float>(z.re, -z.im) : z;
}

} // namespace

const char *version_peakmod_sinas()
{
  return "peakmod_sinas 1.12";
}

// Bins of mShiftedCplx and mRefCplx that no region writes keep what they held before the call. A
// bin past the end of exclude counts as not excluded.
void PeakProcessor::shiftPeaksAS(DataFrameAna &f, const PeakSLInfo2<float> &sl, float meanFactor,
                                 float endFactor, float noiseGain, float sinGain,
                                 bool residualAsNoise,
                                 const dorix::DoriXVectorDC<dorix::BoolEl> &exclude)
{
  FrameHeader &h = f.fhead;
  if (h.mNoPeakParams)
    return;
  if (!h.mHasExt)
    h.throwError("PeakProcessor::shiftPeaksAS", "cannot retrieve extended header info\n");
  const int M = f.mAmp.length;
  auto &map = h.mvBinOffset;
  map.resize(std::max(M, 0));
  map.column = false;
  map.text = false;
  // Until a region claims it, bin k is sent to the last bin: with M = 513, bin 100 gets offset 412
  // and lands on 512.
  for (int k = 0; k < M; ++k)
    map[k] = M - 1 - k;
  if (M > 0)
    map[0] = 0;
  const bool transient = f.mvTransientBins.length > 0;
  if (transient && (h.mAnaDataKind != 1 || h.mvAnaData.length < 4))
    throw trn_2_103_6::InternalError("PeakProcessor::shiftPeaksAS::incoherent restart info\n", -1);
  const float WE = h.mWinNormFact;
  const double S = trn_2_103_6::getWindowSize(&f);
  const double T = h.mInFrameStep;
  const int N = mFftSize, H = N / 2;
  const double tr = transient ? h.mvAnaData[1] : 0.0;
  const float gRes0 = residualAsNoise ? noiseGain : sinGain;
  const auto &X = f.mvOriCplx;
  const int L = X.length;
  const auto &ref = h.mvExtCplx;
  const bool weights = mRemixFactors.length > 0;
  const float RL = mRemixLevel, R0 = mRestartAmpFac;
  const auto weight = [&](int i) { return i < mRemixFactors.length ? mRemixFactors[i] : 0.0f; };
  const auto refScale = [&](int b) {
    return ref.length > 0 && b >= 0 && b < ref.length && norm2(ref[b]) > 0;
  };
  const auto store = [&](dorix::DoriXVector<cplx<float>> &v, int i, const cplx<float> &z) {
    if (i >= 0 && i < v.length)
      v[i] = z;
  };
  // Region k runs from mvRegionBounds[k] up to, but not including, mvRegionBounds[k + 1], so P
  // peaks need P + 1 bounds.
  const int P = std::min(f.mvMaxPos.length, f.mvRegionBounds.length - 1);
  for (int k = 0; k < P; ++k) {
    const int b = f.mvMaxPos[k];
    const int lo = std::max(f.mvRegionBounds[k], 0);
    const int hi = std::min(f.mvRegionBounds[k + 1], L);
    // A frequency of -1 lies outside the region, so a peak without an estimate makes fixSinParFreq
    // look one up in the frame.
    double freq = -1, amp = 0, phase = 0, slope = 0;
    const bool kept = transient && b >= 0 && b < f.mvTransientBins.length && f.mvTransientBins[b];
    const bool cls = b >= 0 && b < f.mvBinClass.length && f.mvBinClass[b] != 0;
    const bool excl = b >= 0 && b < exclude.length && exclude[b];
    const bool estimated = !kept && cls && !excl;
    bool valid;
    if (estimated && k < f.mvSinPar0.length) {
      freq = f.mvSinPar0[k];
      amp = k < f.mvSinPar1.length ? f.mvSinPar1[k] : 0;
      phase = k < f.mvSinPar2.length ? f.mvSinPar2[k] : 0;
      slope = k < f.mvSinPar3.length ? f.mvSinPar3[k] : 0;
      // extractSinusoidalParameters leaves the amplitude at 0 for a peak it rejects, so the
      // amplitude doubles as the validity flag.
      valid = amp > 0;
    } else {
      if (estimated)
        trn_internal::estimateSinusoidalParams(f, sl, k, freq, amp, phase, slope);
      valid = trn_internal::fixSinParFreq(f, N, mSampleRate, estimated, k, freq, phase, slope);
    }
    const float factor = valid ? endFactor : meanFactor;
    // Frequencies are in cycles per sample, so 0.5 is Nyquist. The break drops the remaining peaks
    // too and relies on peaks being stored in rising bin order; skipped regions keep the default
    // offset.
    if (freq * factor > 0.5) {
      if (factor * static_cast<float>(b) > static_cast<float>(L) || k == P - 1)
        break;
      continue;
    }
    const double x = N * freq;
    // With x = 10.4 and factor 1.5 the shift is 5.2 bins, giving u = 5 and v = 0.2. Rounding to
    // nearest bounds v by 0.5, and the check below leaves a small margin for rounding error.
    const double u = std::rint(factor * x - x);
    const double v = (factor * x - u) - x;
    if (std::fabs(v) > 0.5001)
      throw trn_2_103_6::InternalError("shiftPeakAS::deltabin out of range (> 0.5)", -1);
    const int iu = static_cast<int>(u);
    // The low six bits of the class serve as a weight: 63 selects the sinusoid gain alone, 0 the
    // noise gain alone.
    const float s = (cls ? (f.mvBinClass[b] & 63) : 0) / 63.0f;
    const double dF = freq * factor - freq;
    const float gModel = s * sinGain + (1 - s) * noiseGain;
    const float gRes = s * gRes0 + (1 - s) * noiseGain;
    if (kept) {
      // A fractional shift reads one extra source bin, below the range for v > 0 and above it for
      // v < 0. The clipping keeps the shifted position of that bin within 0..H as well.
      const int vn = v < 0 ? 1 : 0, vp = v > 0 ? 1 : 0;
      const int i1 = H < hi - 1 + iu + vn ? H - iu - vn : hi - 1;
      const int i0 = lo + iu - vp < 0 ? vp - iu : lo;
      if (i1 < i0)
        continue;
      for (int i = i0; i <= i1 && i < M; ++i)
        map[i] = iu;
      const int e0 = i0 - vp, e1 = i1 + vn;
      mWorkSin.resize(e1 - e0 + 1);
      for (int i = e0; i <= e1; ++i)
        mWorkSin[i - e0] = unfolded(X, i);
      const int n = i1 - i0 + 1;
      mWorkShift.resize(n);
      // Linear interpolation moves the spectrum by v: 0.25 gives 0.25 * X[i - 1] + 0.75 * X[i],
      // and -0.25 gives 0.75 * X[i] + 0.25 * X[i + 1]. For v = 0 mWorkSin has no extra entry, so j
      // + 1 must not be read then.
      const float a = static_cast<float>(v > 0 ? v : v + 1);
      const float c = static_cast<float>(v > 0 ? 1 - v : -v);
      // The rotation adds the phase that the frequency change dF builds up over the time tr.
      const double theta = 2 * M_PI * dF * tr;
      const float cs = std::cos(static_cast<float>(theta)),
                  sn = std::sin(static_cast<float>(theta));
      for (int j = 0; j < n; ++j) {
        cplx<float> z = mWorkSin[j];
        if (v != 0) {
          const cplx<float> z1 = mWorkSin[j + 1];
          z = cplx<float>(a * z.re + c * z1.re, a * z.im + c * z1.im);
        }
        mWorkShift[j] = cplx<float>(z.re * cs - z.im * sn, z.re * sn + z.im * cs);
      }
      const bool withRef = refScale(b);
      for (int j = 0; j < n; ++j) {
        const int i = i0 + j;
        const float g = weights ? (1 - weight(i)) * gModel * RL + weight(i) * R0 : R0;
        store(mShiftedCplx, i, scaled(mWorkShift[j], g));
        if (withRef)
          store(mRefCplx, i, mWorkShift[j]);
        if (i < f.mFre.length)
          f.mFre[i] += static_cast<float>(dF * mSampleRate);
      }
      continue;
    }
    if (lo + iu > H || hi - 1 + iu < 0)
      continue;
    // Keeps the source bins whose targets lie in 0..H: with H = 512 and iu = 5, i1 is at most 507.
    // The cap at L - 1 protects reads of X.
    const int i0 = lo + iu < 0 ? -iu : lo;
    const int i1 = std::min(hi - 1 + iu > H ? H - iu : hi - 1, L - 1);
    if (i1 < i0)
      continue;
    for (int i = i0; i <= i1 && i < M; ++i)
      map[i] = iu;
    const int n = i1 - i0 + 1;
    float slope2;
    if (valid) {
      const auto &Vs = f.mvOriCplx_Sin;
      if (Vs.length > 0 && Vs.length > i1 && f.mvCplxAux.length > i1) {
        mWorkSin.resize(n);
        mWorkRes.resize(n);
        for (int j = 0; j < n; ++j) {
          mWorkSin[j] = Vs[i0 + j];
          mWorkRes[j] = f.mvCplxAux[i0 + j];
        }
      } else {
        // Rendered over the unclipped region because the gain depends on the energy of the
        // rendered bins; hence the index i0 - lo + j below.
        trn_internal::getCplxPeakForSlope(f, sl, lo, hi - 1, mWorkSin, phase, slope, x,
                                          static_cast<float>(amp), S, WE);
        mWorkRes.resize(n);
        for (int j = 0; j < n; ++j) {
          const cplx<float> m = mWorkSin[i0 - lo + j];
          mWorkRes[j] = cplx<float>(X[i0 + j].re - m.re, X[i0 + j].im - m.im);
        }
      }
      // Adds the slope caused by the factor moving from meanFactor to endFactor within half a
      // step. For slope 0, freq 0.1, factors 1.0 and 1.1, T = 256 and S = 1024 it is 0.01 / 128 *
      // 1024 = 0.08. A zero step would divide by zero, so the slope is kept.
      if (std::fabs(T) <= 2.220446049250313e-16)
        slope2 = static_cast<float>(slope);
      else
        slope2 = static_cast<float>(slope * meanFactor +
                                    static_cast<float>(factor - meanFactor) * freq / (0.5 * T) * S);
      // The centre factor * x - u equals x + v, since the whole bins u are left to the offset map.
      // The residual is already taken, so mWorkSin can be overwritten afterwards.
      trn_internal::getCplxPeakForSlope(f, sl, lo, hi - 1, mWorkShift, phase, slope2,
                                        factor * x - u, static_cast<float>(amp), S, WE);
      mWorkSin.resize(n);
      for (int j = 0; j < n; ++j)
        mWorkSin[j] = mWorkShift[i0 - lo + j];
      for (int j = 0; j < n; ++j) {
        const int i = i0 + j;
        float gr = gRes, gs = gModel;
        if (weights) {
          const float w = weight(i);
          gr = (1 - w) * gRes * RL + w * R0;
          gs = (1 - w) * gModel * RL + w * R0;
        }
        const cplx<float> r = mWorkRes[j], m = mWorkSin[j];
        store(mShiftedCplx, i, cplx<float>(r.re * gr + m.re * gs, r.im * gr + m.im * gs));
      }
      if (refScale(b) && b < L) {
        // One ratio, taken at the peak bin, scales the whole region to the level of ref, while the
        // phases remain those of model plus residual.
        const float q = std::sqrt(norm2(ref[b]) / norm2(X[b]));
        for (int j = 0; j < n; ++j) {
          const cplx<float> r = mWorkRes[j], m = mWorkSin[j];
          store(mRefCplx, i0 + j, cplx<float>((m.re + r.re) * q, (m.im + r.im) * q));
        }
      }
    } else {
      // These regions move by whole bins; the fraction v is dropped.
      for (int j = 0; j < n; ++j) {
        const int i = i0 + j;
        const float g = weights ? (1 - weight(i)) * RL * noiseGain + weight(i) * R0 : noiseGain;
        store(mShiftedCplx, i, scaled(X[i], g));
      }
      if (refScale(b))
        for (int i = i0; i <= i1; ++i)
          store(mRefCplx, i, X[i]);
      slope2 = static_cast<float>(slope);
    }
    // Takes back half a step of the slope change, so that mFre follows meanFactor. In the example
    // above dF is 0.01 and r is -0.08 / 1024 * 128 = -0.01, which leaves the frequency unchanged.
    const float r = static_cast<float>((slope2 - slope) / S * -0.5 * T);
    const float inc = static_cast<float>((dF + r) * mSampleRate);
    for (int i = i0; i <= i1 && i < f.mFre.length; ++i)
      f.mFre[i] += inc;
  }
  const int limit = syncCodeLimit(sinGain, noiseGain, static_cast<int>(S), false);
  for (int i = 0; i < f.mvBinPhaseSync.length; ++i) {
    const signed char code = f.mvBinPhaseSync[i];
    const signed char mag = static_cast<signed char>(code < 0 ? -code : code);
    if (mag > limit)
      f.mvBinPhaseSync[i] = 0;
  }
}
