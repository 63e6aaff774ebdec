/*
 * Estimates how far a new synthesis grain must move for its waveform to line up with the preceding
 * one, from the highest peaks of a correlation between them. ShapeDelayEstimator::estimate resets
 * the result and picks one of two sources: a sum of cosines over the bins around spectral peaks,
 * or the inverse FFT of a cross spectrum. Both leave the correlation in mBuf and describe its
 * layout in a ShapeSearch. pickPeaks reads that shared state, so it must directly follow one of
 * them, and turns one or two peak positions into delays.
 */
#include "tornel/synthesis/shape_invariant.h"

#include <algorithm>
#include <cmath>

#include "dorix/dorix_search.h"
#include "libfft/libfft.h"
#include "tornel/synthesis/freqinterpol.h"
#include "tornel/synthesis/vuf_randomize.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using dorix::DoriXVector;
using CplxF = dorix::cplx<float>;

namespace trn_internal {

namespace {

constexpr float kEps = 1.1920929e-7f;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxHalf = 1 << 24;

// Four lanes, combined pairwise.
float sum4(const float *x, int n)
{
  float l[4] = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    l[0] += x[i];
    l[1] += x[i + 1];
    l[2] += x[i + 2];
    l[3] += x[i + 3];
  }
  for (; i < n; ++i)
    l[i & 3] += x[i];
  return (l[0] + l[2]) + (l[1] + l[3]);
}

// First index of the largest value over lo .. hi (inclusive); -1 if empty.
template <class F> int argmaxOf(int lo, int hi, F value)
{
  int best = -1;
  float bv = 0;
  for (int i = lo; i <= hi; ++i) {
    const float v = value(i);
    if (best < 0 || v > bv) {
      best = i;
      bv = v;
    }
  }
  return best;
}

// Up while the next value is larger (stopping at the last index), then
// down while the previous one is larger (stopping at 0).
int climbLinear(const DoriXVector<float> &b, int i)
{
  // Equal neighbours end the climb. Once this loop has moved, the left neighbour is smaller, so
  // the second loop acts only when there was no way up.
  while (i + 1 < b.length && b[i + 1] > b[i])
    ++i;
  while (i > 0 && b[i - 1] > b[i])
    --i;
  return i;
}

// The same on the circle, at most maxSteps in each direction.
int climbCircular(const DoriXVector<float> &b, int i, int maxSteps)
{
  const int L = b.length;
  for (int k = 0; k < maxSteps && b[(i + 1) % L] > b[i]; ++k)
    i = (i + 1) % L;
  for (int k = 0; k < maxSteps && b[(i - 1 + L) % L] > b[i]; ++k)
    i = (i - 1 + L) % L;
  return i;
}

// Sub-sample position of the maximum at i from its circular neighbours.
double refine(const DoriXVector<float> &b, int i)
{
  const int L = b.length;
  const double c = b[i], l = b[(i - 1 + L) % L], r = b[(i + 1) % L];
  const double den = r + l - 2 * c;
  // Vertex of the parabola through the three values: l = 0.5, c = 1, r = 0.75 give den = -0.75 and
  // d = -0.167, which moves the position 0.167 towards r. Values that do not bend downwards keep
  // the index, which also avoids a division by zero.
  const double d = r + l >= 2 * c ? 0.0 : (r - l) / (2 * den);
  return double(i) - d;
}

} // namespace

bool shapeOn(const ShapeSettings &s)
{
  return s.order != 0 && (s.overlapMethod == 1 || s.overlapMethod == 3 ||
                          (s.overlapMethod == 2 && s.sinLimitMode != 0));
}

bool shapeDirect(const ShapeSettings &s, double transpose)
{
  return s.order != 0 &&
         (s.overlapMethod == 1 || (s.overlapMethod == 2 && s.sinLimitMode != 0 && transpose < 1));
}

void ShapeDelayEstimator::correlate(int half, int S)
{
  const int t = mWs.length;
  // R(n) is the sum of w cos(P + n om), stored at index half + n. The frequencies are in radians
  // per sample, so dividing them by S makes one lag step 1/S sample. Without partials the table
  // stays zero.
  mR.resize(2 * half + 1);
  for (int i = 0; i < mR.length; ++i)
    mR[i] = 0.0f;
  if (t == 0)
    return;
  mD.resize(t);
  mX0f.resize(t);
  mX1f.resize(t);
  mX0b.resize(t);
  mX1b.resize(t);
  for (int i = 0; i < t; ++i) {
    const float om = mOs[i] / float(S);
    const float w = mWs[i], P = mPs[i];
    mD[i] = 2.0f * std::cos(om);
    mX0f[i] = w * std::cos(P);
    mX0b[i] = mX0f[i];
    mX1f[i] = w * std::cos(P - om); // X(-1)
    mX1b[i] = w * std::cos(P + om); // X(1)
  }
  mR[half] = sum4(mX0f.data, t);
  // X(n + 1) = D X(n) - X(n - 1), forward from X(0), X(-1), backward from
  // X(0), X(1); mX1 holds the older value, turned into the newer one.
  for (int n = 1; n <= half; ++n) {
    for (int i = 0; i < t; ++i) {
      const float nf = mD[i] * mX0f[i] - mX1f[i];
      mX1f[i] = mX0f[i];
      mX0f[i] = nf;
      const float nb = mD[i] * mX0b[i] - mX1b[i];
      mX1b[i] = mX0b[i];
      mX0b[i] = nb;
    }
    mR[half + n] = sum4(mX0f.data, t);
    mR[half - n] = sum4(mX0b.data, t);
  }
}

ShapeSearch ShapeDelayEstimator::peakCorrelation(const ShapeSettings &s, const ShapePeakFrame &f,
                                                 const DoriXVector<float> &cur,
                                                 const DoriXVector<float> &prev, int L1, double pos,
                                                 double transpose, const DoriXVector<float> &weight,
                                                 const DoriXVector<float> &weight2)
{
  ShapeSearch out;
  const int S = s.order;
  const int W = f.windowSize;
  out.direct = shapeDirect(s, transpose);
  const int B0 = static_cast<int>(std::rint(s.searchFraction * double(W) * double(S)));
  double half = B0 + 1;
  if (out.direct) {
    // Transposing down widens the range: transpose 0.5 gives fac = 0.75, so B0 + 1 = 301 becomes
    // half = 401. From 2/3 upwards fac is 1.
    double fac = std::min(1.0, 1.5 * transpose);
    if (!(fac > 0))
      fac = 1.0;
    half = std::trunc((B0 + 1) / fac);
  }
  if (!(half >= 1 && half <= kMaxHalf))
    throw trn_2_103_6::InternalError("Module_Synthese::getDelay", "bad delay search range\n", -1);
  out.half = static_cast<int>(half);
  out.o = static_cast<int>(std::rint(double(S) * pos));
  const int off =
      f.anaOffset > 0 && f.anaOffset < W / 2.0 ? static_cast<int>(std::rint(f.anaOffset)) : 0;
  const double a = kTwoPi * off / f.sampleRate;

  mW.resize(0);
  mOmega.resize(0);
  mP.resize(0);
  int peakMax = 0;
  for (int j = 1; j < cur.length; ++j)
    if (cur[j] > cur[peakMax])
      peakMax = j;
  int E = 1;
  int used = 0;
  const double twoPiSr = kTwoPi / f.sampleRate, twoPiN = kTwoPi / f.fftSize;
  for (int k = 0; k < f.peakCount && used < 20; ++k) {
    const int b = f.peakBins[k];
    // Stopping here relies on ascending peakBins. peakRegions needs peakCount + 1 entries, because
    // the start of the next region ends this one.
    if (b >= L1)
      break;
    if (b < 0 || b >= cur.length || cur[b] == 0.0f)
      continue;
    const int r0 = std::max(f.peakRegions[k], 0);
    const int r1 = std::min(L1, f.peakRegions[k + 1] - 1);
    if (r1 < r0)
      dorix::DoriXError("min/max_elem called for empty vector \n");
    // Set before the silence test, so a region where prev is zero adds no partials but still
    // widens the energy range behind norm.
    E = f.peakRegions[k + 1];
    float pm = prev[r0];
    for (int j = r0 + 1; j <= r1; ++j)
      pm = std::max(pm, prev[j]);
    if (pm == 0.0f)
      continue;
    const bool inSync = r1 < f.freqSyncCount;
    for (int j = r0; j <= r1; ++j) {
      const float w = prev[j] * cur[j];
      if (!(w > 0))
        continue;
      const float Fj = j < f.freqCount ? f.freq[j] : 0.0f;
      double omega;
      if (out.direct) {
        int src = j;
        if (inSync) {
          src = j + f.freqSync[j];
          if (src < 0 || src >= f.freqCount)
            src = j;
        }
        omega = twoPiSr * (src < f.freqCount ? f.freq[src] : 0.0f);
      } else {
        omega = twoPiN * (j + (j < f.binMapCount ? f.binMap[j] : 0));
      }
      const float sp = j < f.synthPhaseCount ? f.synthPhase[j] : 0.0f;
      const float ph = j < f.phaseCount ? f.phase[std::ptrdiff_t(j) * f.phaseStride] : 0.0f;
      // Phase difference at lag 0: the synthesis phase carried on over off samples at frequency
      // Fj, less the analysis phase, plus omega over the remaining pos - off samples.
      const double p = omega * (pos - off) + (double(Fj) * a + sp) - ph;
      mW.push_back(w);
      mOmega.push_back(float(omega));
      mP.push_back(float(p));
    }
    // Regions starting below the strongest bin are used but not counted, so many weak low peaks
    // cannot use up the limit of 20 before it is reached.
    if (r0 >= peakMax)
      ++used;
  }
  double EA = 0, EB = 0;
  for (int j = 1; j <= std::min(L1, E) && j < cur.length && j < prev.length; ++j) {
    EA += double(cur[j]) * cur[j];
    EB += double(prev[j]) * prev[j];
  }
  out.norm = std::sqrt(EA * EB);
  if (mW.length == 0) {
    out.norm = 0;
    mBuf.resize(0);
    return out;
  }
  const float total = sum4(mW.data, mW.length);
  dorix::base_algo::sort(mW, mWs, mIdx, "descend");
  // Keeps the fewest strongest products that reach the ampSumTh share: for 5, 3, 1, 1 and a share
  // of 0.8 the target is 8 and two remain. That limits the work of correlate, which grows with
  // partials times lags.
  const float target = total * s.ampSumTh;
  int t = 0;
  if (target > 0) {
    float run = 0;
    while (t < mWs.length && run < target)
      run += mWs[t++];
    t = std::max(t, 1);
  }
  mWs.resize(t);
  mPs.resize(t);
  mOs.resize(t);
  for (int i = 0; i < t; ++i) {
    mPs[i] = mP[mIdx[i]];
    mOs[i] = mOmega[mIdx[i]];
  }
  correlate(out.half, S);

  const int h = out.half;
  if (out.direct) {
    // mBuf takes the values before the taper, plus one zero at the end. pickPeaks chooses on the
    // tapered mR, which favours lags near the centre, and measures on mBuf. With h = 400 the taper
    // is 0.95 at n = 200 and 0.9 at the ends.
    const int len = 2 * (mR.length / 2 + 1);
    mBuf.resize(len);
    for (int i = 0; i < len; ++i)
      mBuf[i] = i < mR.length ? mR[i] : 0.0f;
    for (int n = 1; n <= h; ++n) {
      const float taper = 1.0f - 0.1f * float(n) / float(h);
      mR[h + n] *= taper;
      mR[h - n] *= taper;
    }
    return out;
  }
  const long long ns = static_cast<long long>(f.fftSize) * S;
  long long G = ns / 2;
  // A circle shorter than 2h steps would let the two ends of the lag range overwrite each other,
  // so its length is doubled.
  out.doubled = ns < 2LL * h;
  if (out.doubled)
    G *= 2;
  const long long L = 2 * G;
  if (L < mR.length)
    throw trn_2_103_6::InternalError(
        formatText(kFormatLimit,
                   "Module_Synthese::prepareShapeInvariant::line %d::lastPartInterpReal too small "
                   "!!\n",
                   650),
        -1);
  const DoriXVector<float> &win = out.doubled ? weight2 : weight;
  if (win.length != L)
    throw trn_2_103_6::InternalError("get_delay::size offset mismatch", -1);
  mBuf.resize(static_cast<int>(L));
  const int Li = static_cast<int>(L);
  for (int i = 0; i < Li; ++i)
    mBuf[i] = 0.0f;
  for (int i = 0; i < mR.length; ++i) {
    // Lag 0 lands on o and earlier lags wrap: with o = 0, h = 2 and L = 1024 the five values go to
    // 1022, 1023, 0, 1, 2. Adding L corrects a negative remainder.
    const int at = static_cast<int>((((long long)out.o - h + i) % L + L) % L);
    mBuf[at] = mR[i];
  }
  const int offm = ((Li - off) % Li + Li) % Li;
  for (int i = 0; i < Li; ++i)
    mBuf[i] *= win[(offm + i) % Li];
  return out;
}

ShapeSearch ShapeDelayEstimator::spectralCorrelation(
    const ShapeSettings &s, int fftSize, int windowSize, int L0, double pos,
    DoriXVector<CplxF> &prevSpec, const CplxF *curSpec, int curCount, FreqInterpolator &fi,
    const DoriXVector<float> &kernel, float kernelScale, const DoriXVector<float> &weight,
    const DoriXVector<float> &weight2)
{
  ShapeSearch out;
  const int N = fftSize, S = std::max(s.order, 1);
  const int U = std::max(std::min(N / 2 - L0 - 1, 100), 0);
  const int nb = L0 + U; // highest bin used
  prevSpec.resize(nb + 1);
  auto curAt = [&](int i) { return i < curCount ? curSpec[i] : CplxF(0.0f, 0.0f); };
  double Ep = 0, Ec = 0;
  for (int i = 1; i < prevSpec.length; ++i)
    Ep += double(prevSpec[i].re) * prevSpec[i].re + double(prevSpec[i].im) * prevSpec[i].im;
  for (int i = 1; i <= nb; ++i) {
    const CplxF c = curAt(i);
    Ec += double(c.re) * c.re + double(c.im) * c.im;
  }
  // If two windows do not fit in the FFT, both spectra are interpolated to twice as many bins,
  // which doubles the lag circle and keeps long shifts from wrapping onto short ones.
  const int K = N < 2 * windowSize ? 2 : 1;
  const long long len = static_cast<long long>(K) * S * N;
  if (len > (1LL << 26))
    throw trn_2_103_6::InternalError("Module_Synthese::getDelay", "correlation too long\n", -1);
  const int Li = static_cast<int>(len);
  // Li / 2 complex values hold the Li floats of the in-place real FFT. Leaving the bins above top
  // at zero makes the inverse FFT interpolate the correlation S times.
  mXc.resize(Li / 2);
  for (int i = 0; i < mXc.length; ++i)
    mXc[i] = CplxF(0.0f, 0.0f);
  const int top = std::min(K * nb, Li / 2 - 1);
  if (K == 2) {
    fi.interpol2(kernel, kernelScale, prevSpec, mPrevI, nb + 1);
    mCurI.resize(nb + 1);
    for (int i = 0; i <= nb; ++i)
      mCurI[i] = curAt(i);
    fi.interpol2(kernel, kernelScale, mCurI, mCurI, nb + 1);
  }
  for (int i = 1; i <= top; ++i) {
    const CplxF p = K == 2 ? mPrevI[i] : prevSpec[i];
    const CplxF c = K == 2 ? mCurI[i] : curAt(i);
    // Previous times the conjugate of current, whose inverse transform is their circular
    // correlation. Bin 0 stays zero, so DC and the Nyquist value packed with it take no part.
    mXc[i] = CplxF(p.re * c.re + p.im * c.im, p.im * c.re - p.re * c.im);
  }
  const int KU = K * U;
  for (int m = 0; m < KU; ++m) {
    const int i = K * L0 + m;
    if (i >= 1 && i <= top) {
      // The gain falls from 1 at bin K * L0 to 1 / KU at the last bin, 0.01 for KU = 100; a hard
      // cut would make the correlation ring.
      const float g = float(KU - m) / float(KU);
      mXc[i] = CplxF(mXc[i].re * g, mXc[i].im * g);
    }
  }
  float *fbuf = reinterpret_cast<float *>(mXc.data);
  if (!libfft::realfft(fbuf, fbuf, Li, -1))
    dorix::DoriXError("realifft_vec:: Error in realfft");
  out.doubled = K == 2;
  const DoriXVector<float> &win = out.doubled ? weight2 : weight;
  if (win.length != Li)
    throw trn_2_103_6::InternalError("get_delay::size offset mismatch", -1);
  mBuf.resize(Li);
  for (int i = 0; i < Li; ++i)
    mBuf[i] = fbuf[i] * win[i];
  out.norm = std::sqrt(Ep / (N / 2) * Ec / (N / 2)) / S;
  out.half = static_cast<int>(std::rint(s.searchFraction * double(windowSize) * double(S))) + 1;
  out.o = static_cast<int>(std::rint(double(S) * pos));
  return out;
}

bool ShapeDelayEstimator::pickPeaks(const ShapeSettings &s, const ShapeSearch &search,
                                    int windowSize, double pos, bool transient,
                                    const DoriXVector<float> &searchWindow,
                                    const DoriXVector<float> &searchWindow2, ShapeDelayInfo &info,
                                    double jitterMs, double sampleRate, UniformDraw rng)
{
  info.twoPulses = false;
  const DoriXVector<float> &b = mBuf;
  const int L = b.length;
  const int S = std::max(s.order, 1);
  const float th = s.interpCorrTh;
  const int half = search.half, o = search.o;
  // estimate has already set found to false and delay to pos, so this exit reports no peak and
  // keeps that delay. It also guards the division by norm below.
  if (L == 0 || search.norm <= kEps)
    return info.found;
  int g = 0, h = -1;
  float vg = 0, vh = 0;
  if (o < 1) {
    g = argmaxOf(0, L - 1, [&](int i) { return b[i]; });
    vg = b[g];
  } else if (search.direct) {
    const int a0 = argmaxOf(0, half - 1, [&](int i) { return mR[i]; });
    const int b0 = argmaxOf(half, 2 * half, [&](int i) { return mR[i]; });
    const int a = climbLinear(b, std::max(a0, 0));
    const int bb = climbLinear(b, std::max(b0, 0));
    const float va = b[a];
    // Both halves can climb to the same peak; the 0 keeps it from being taken as a second pulse.
    const float vb = a == bb ? 0.0f : b[bb];
    if (va >= vb) {
      g = a;
      vg = va;
      if (!transient && vb > va * th) {
        h = bb;
        vh = vb;
      }
    } else if (va < vb) {
      g = bb;
      vg = vb;
      if (!transient && va > vb * th) {
        h = a;
        vh = va;
      }
    } else {
      MessageDie("getShapeInvDelay:: Error the impossible happened\n");
    }
  } else {
    const DoriXVector<float> &sw = search.doubled ? searchWindow2 : searchWindow;
    if (sw.length != L)
      throw trn_2_103_6::InternalError("get_delay::size offset mismatch", -1);
    auto q = [&](int i) { return b[i] * sw[((i - o) % L + L) % L]; };
    // Three stretches compete, weighted by a window whose index 0 lies at o: indices below o, the
    // wrapped top of the buffer for negative shifts, and o upwards. An empty one falls back to a
    // valid index.
    int i1 = argmaxOf(0, std::min(half, o - 1) - 1, q);
    if (i1 < 0)
      i1 = 0;
    const float q1 = q(i1);
    int i2 = argmaxOf(std::max(L - half - 1, 0), L - 2, q);
    if (i2 < 0)
      i2 = std::max(L - 2, 0);
    const float q2 = q(i2);
    const int i3r = argmaxOf(o, std::min(half - 1, L - 1), q);
    const int i3 = i3r < 0 ? std::min(o, L - 1) : i3r;
    const float q3 = i3r < 0 ? 0.0f : q(i3);
    int second;
    float qs, qm;
    if (q1 >= q2 && q1 >= q3) {
      g = i1;
      qm = q1;
      second = q2 >= q3 ? i2 : i3;
      qs = std::max(q2, q3);
    } else if (q3 >= q1 && q3 >= q2) {
      g = i3;
      qm = q3;
      second = q1 >= q2 ? i1 : i2;
      qs = std::max(q1, q2);
    } else if (q2 >= q1 && q2 >= q3) {
      g = i2;
      qm = q2;
      second = q1 >= q3 ? i1 : i3;
      qs = std::max(q1, q3);
    } else {
      MessageDie("prepareShapeInv:: Error the impossible happened\n");
    }
    const int steps = windowSize > 15 ? windowSize / 16 : 0;
    // The climb uses unweighted values, because the slope of the window can displace a maximum.
    // Its reach is a sixteenth of the window, 64 steps for 1024.
    g = climbCircular(b, g, steps);
    vg = b[g];
    if (!transient && qs > qm * th) {
      h = climbCircular(b, second, steps);
      vh = b[h];
    }
  }
  if (h >= 0) {
    info.twoPulses = true;
    // Linear in vh: 0 at the threshold vg * th and 0.5 at vh = vg. With th = 0.6, vg = 1 and vh =
    // 0.8 it is 0.2 / 0.8 = 0.25.
    info.pulse2Weight = (double(vh) - double(vg) * th) / (2.0 * vg * (1.0 - th));
    if (h == g)
      info.twoPulses = false;
  }
  if (!(b[g] / search.norm >= 0.5))
    return info.found;
  info.found = true;
  // The shift of a pulse: from R's centre (plus o) in the direct buffer,
  // from index 0 in the circular one (the upper half negative).
  auto shiftOf = [&](int i, bool main) {
    const double x = refine(b, i);
    if (search.direct)
      return x - half + o;
    // The main pulse is tested by its index, the second by its refined position: with L = 1024, i
    // = 512 and x = 512.3 the main shift is 512.3, the second -511.7.
    if (main ? i > L / 2 : x > L / 2.0)
      return x - L;
    return x;
  };
  // Shifts count steps of 1/S sample. In the direct buffer with S = 4, pos = 10 and o = 40, a peak
  // 6 steps past the centre gives 10 - 46 / 4 = -1.5.
  info.delay = pos - shiftOf(g, true) / S;
  if (info.twoPulses)
    info.delay2 = pos - shiftOf(h, false) / S;
  if (jitterMs >= 0) {
    // A draw of 0.75 with 1 ms at 48000 Hz gives 0.25 * 96 = 24 samples. Both pulses get the same
    // j, so their spacing stays. A negative jitterMs skips the draw; 0 still uses one.
    const double j = (rng() - 0.5) * (2.0 * jitterMs * sampleRate / 1000.0);
    // A jitter of no finite size (an infinite setting) would give every
    // later phase NaN: it moves nothing.
    if (std::isfinite(j)) {
      info.delay += j;
      if (info.twoPulses)
        info.delay2 += j;
    }
  }
  return info.found;
}

bool ShapeDelayEstimator::estimate(const ShapeSettings &s, const ShapeEstimateInput &in,
                                   ShapeDelayInfo &info, DoriXVector<float> &curSinAmp,
                                   const DoriXVector<float> &prevSinAmp,
                                   DoriXVector<float> &pulse2OrigPhase, FreqInterpolator &fi,
                                   UniformDraw rng)
{
  pulse2OrigPhase.resize(0);
  // valid is set below even if no peak is found, so the caller must clear it before the next
  // estimate.
  if (info.valid)
    throw trn_2_103_6::InternalError("Module_Synthese::getDelay",
                                     "should not be called with a valid mShapeDelayInfo", -1);
  info.noSinusoids = false;
  info.valid = true;
  info.found = false;
  info.delay = in.pos;
  info.delay2 = 0;
  info.pulse2Weight = 0;
  const bool on = shapeOn(s);
  if (in.lastBin >= 1 && on) {
    curSinAmp.resize(in.lastBin + 1);
    for (int j = 0; j <= in.lastBin; ++j) {
      const CplxF c = j < in.extCount ? in.extCplx[j] : CplxF(0.0f, 0.0f);
      curSinAmp[j] = std::sqrt(c.re * c.re + c.im * c.im);
    }
  }
  if (!in.estimate)
    return false;
  if (!((on && in.L1 > 0) || (!on && in.L2 > 0))) {
    info.noSinusoids = true;
    return info.found;
  }
  // An absent vector is passed as this empty one, which fails the size checks of the circular
  // layouts; the direct form does not read it. Being static, it outlives the references to it.
  static const DoriXVector<float> none;
  auto ref = [](const DoriXVector<float> *v) -> const DoriXVector<float> & {
    return v ? *v : none;
  };
  ShapeSearch search;
  if (on) {
    search = peakCorrelation(s, in.peaks, curSinAmp, prevSinAmp, in.L1, in.pos, in.transpose,
                             ref(in.weight), ref(in.weight2));
  } else {
    if (!in.lastSinSpec || !in.curMapped || !in.kernel)
      throw trn_2_103_6::InternalError("Module_Synthese::getDelay", "no spectra to correlate\n",
                                       -1);
    search = spectralCorrelation(s, in.peaks.fftSize, in.peaks.windowSize, in.L2, in.pos,
                                 *in.lastSinSpec, in.curMapped, in.curMappedCount, fi, *in.kernel,
                                 in.kernelScale, ref(in.weight), ref(in.weight2));
  }
  return pickPeaks(s, search, in.peaks.windowSize, in.pos, in.transient, ref(in.search),
                   ref(in.search2), info, in.jitterMs, in.peaks.sampleRate, rng);
}

void markTransientRestart(const dorix::DoriXVectorDC<float> &specInfo,
                          dorix::DoriXVectorDC<dorix::BoolEl> &oriPhaseMask)
{
  if (specInfo.length < 4)
    throw trn_2_103_6::InternalError(
        "<<Module_Synthese::prepareShapeInvariant()>>\n mSpecInfo not present for transient "
        "frame\n",
        -1);
  // At 0.9 or below the mask keeps its earlier values.
  if (specInfo[2] > 0.9f)
    for (int i = 0; i < oriPhaseMask.length; ++i)
      oriPhaseMask[i] = dorix::BoolEl(true);
}

} // namespace trn_internal

const char *version_prepare_shapeinvariant()
{
  return "prepare-shapeinvariant 1.21";
}
