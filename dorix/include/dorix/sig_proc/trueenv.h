// True-envelope estimation by iterated cepstral smoothing: the estimator
// state, its sizing (init, subinit), the log-frequency warping of the
// spectrum (createFreqVectors, lin2lmel, lmel2lin), the type-I cosine
// transform through one real FFT (dct), the full-resolution path and the
// decimated path with accelerated increments.
#ifndef DORIX_SIG_PROC_TRUEENV_H
#define DORIX_SIG_PROC_TRUEENV_H

#include <algorithm>
#include <cmath>

#include "dorix/base_algo/interp1.h"
#include "dorix/dorix_dense_vector"
#include "libfft/libfft.h"

namespace dorix {
namespace sig_proc {

namespace detail_tenv {
// Nearest integer, halves to even (the default rounding mode).
inline int round_even(double v)
{
  // 2.5 gives 2 and 3.5 gives 4; used for the bin counts taken from voicedFraction.
  return static_cast<int>(std::nearbyint(v));
}
// Nearest integer, halves away from zero.
inline int round_away(double v)
{
  // 2.5 gives 3; init uses it for the effective order.
  return static_cast<int>(std::lround(v));
}
// v & (v - 1) clears the lowest set bit, so a single bit leaves 0: 8 & 7 = 0, but 12 & 11 = 8.
// Zero and negative values are refused first.
inline bool is_pow2(int v)
{
  return v > 0 && (v & (v - 1)) == 0;
}

// Copies values and the orientation and display flags; keeps capacity.
template <class D, class S> inline void copy_vec(D &dst, const S &src)
{
  dst.resize(src.length);
  std::copy(src.data, src.data + src.length, dst.data);
  dst.column = src.column;
  dst.text = src.text;
}
} // namespace detail_tenv

// State of the estimator, kept between frames so that tables and buffers can be reused.
// getTrueEnvL is the entry: init derives the sizes, the input becomes a log spectrum, order_search
// picks an order if asked to, and direct_path or decimated_path iterates. An iteration smooths
// what still rises above the envelope by cutting its cepstrum at the order, and adds the result to
// the envelope, until the largest remainder is within the threshold or maxIter is reached. The
// work buffers change their meaning from step to step, so an instance serves one estimation at a
// time.
template <class T> class TrueEnvData {
public:
  using cplxT = cplx<T>;

  // Option bits of optFlags.
  enum : int {
    OptHamming = 0x1,
    // Smoothing runs on the warped frequency axis, with the order shortened to match.
    OptWarp = 0x2,
    OptNuttall = 0x4,
    // Decimated path: increments are added as they are instead of being enlarged by the energy
    // ratio.
    OptNoAccel = 0x8,
    // Forces the full-resolution path; maxIter below 2 does the same.
    OptDirect = 0x10,
    // Sets reducedSize to cepSize, so no zoom passes are needed.
    OptFullReduced = 0x20,
    OptSqrtAccel = 0x40,
    // Replaces local maxima by the vertex of a parabola through three bins.
    OptPeakRefine = 0x80,
    // Above the voiced part, blocks are averaged in the decimation and residuals dropped in the
    // iteration.
    OptMeanUnvoiced = 0x100,
    // Adds a first stage at effOrder / presmoothFactor, whose envelope serves to lift the edges of
    // the spectrum.
    OptPresmooth = 0x200,
    // Also delivers the minimum phase that belongs to the envelope.
    OptPhase = 0x400,
    // The input already holds natural logarithms, so neither log nor zero handling is applied.
    OptLogInput = 0x800,
    // Leaves the result on the warped axis; without OptWarp it has no effect.
    OptKeepWarped = 0x1000
  };

  // Entry j is (cos, sin) of 2 pi j / b for the size b it was built for. Entry 0 differs: it holds
  // the increments of the recurrence that fills the table, and the loop in dct starts at index 1.
  DoriXVectorDC<cplxT> cosTable;
  // Rotations by 2 pi k / cepSize for k up to reducedSize / 2; empty when the two sizes agree.
  DoriXVectorDC<cplxT> zoomTable;
  // Positions of the cepSize / 2 + 1 envelope points on the output bins: 0, 4, 8, ... for specSize
  // 1024 and cepSize 256.
  DoriXVectorDC<T> coarseBins;
  DoriXVectorDC<T> fineBins;
  // In the decimated path the spectrum under iteration, replaced by its residual; in the direct
  // path the transform buffer, as the output vector holds the residual there.
  DoriXVectorDC<T> workSpec;
  DoriXVectorDC<T> cepWork;
  DoriXVectorDC<T> fftOut;
  // Running sum of the increments in the direct path; in the decimated path the edges of the first
  // stage, later the evaluated envelope.
  DoriXVectorDC<T> envAcc;
  DoriXVectorDC<T> warpGrid;
  DoriXVectorDC<T> warpPos;
  // Copy of the spectrum taken before the first of two stages, which uses up the original.
  DoriXVectorDC<T> origSpec;
  DoriXVectorDC<T> warpTmp;
  // Weights of coefficients 0..effOrder; empty means a plain cut at the order.
  DoriXVectorDC<T> lifter;
  // After either path, scaled so that the log envelope on the axis of the iteration is c[0] + 2
  // sum c[q] cos(q w).
  DoriXVectorDC<T> cepstrum;
  DoriXVectorDC<T> phaseOut;
  // Looks into phaseOut without owning it, so it must be set again after that vector is resized.
  VectorRange<T> phaseView;

  int windowType = 0;
  int windowBuilt = 0;
  double orderScale = 1.0;
  int optFlags = 0;
  // -1 matches no option set, so the first init builds the tables.
  int flagsBuilt = -1;
  int presmoothFactor = 2;
  // Largest remaining excess of the spectrum over the envelope, in natural log units.
  T maxResidual = 0;
  int effOrder = 0;
  int cepSize = 0;
  int reducedSize = 0;
  int specSize = 0;
  int winLength = 0;
  int maxIter = 200;
  // Break frequency as a fraction of the sampling rate: 1000 / 44100 puts it at bin 23.2 of a
  // 1024-point transform.
  double breakRatio = 1000.0 / 44100.0;
  // Share of the bins, counted from the bottom, treated as voiced when OptMeanUnvoiced is set.
  double voicedFraction = 1.0;
  double warpNorm = 1.0;

  TrueEnvData() : phaseView(nullptr, 0, false, false) {}

  // ---------------------------------------------------------------- warping

  // Linear grid 0..n-1 and the warped position of each bin: linear up to the
  // break frequency, logarithmic above, the top bin keeping its place.
  // flag: n bins of a half spectrum; else n is the size of a whole spectrum.
  void createFreqVectors(int n, bool half)
  {
    if (warpGrid.length == n)
      return;
    warpGrid.resize(n);
    warpPos.resize(n);
    warpGrid.column = warpPos.column = false;
    for (int k = 0; k < n; ++k)
      warpGrid.data[k] = static_cast<T>(k);
    if (n < 3) {
      // Too short to warp: identity.
      warpNorm = 1.0;
      for (int k = 0; k < n; ++k)
        warpPos.data[k] = static_cast<T>(k);
      return;
    }
    // F is the whole transform size and Top its highest bin: 513 half-spectrum bins or 1024 whole
    // ones both give 1024 and 512.
    const int F = half ? 2 * n - 2 : n;
    const int Top = half ? n - 1 : n / 2;
    const double Kd = std::min(F * breakRatio, static_cast<double>(Top));
    // Chosen so that the logarithmic branch reaches Top exactly at bin Top. For F = 1024 and the
    // default ratio, Kd is 23.2 and alpha about 0.186, so bin 10 lands at about 53.9.
    const double alpha = (std::log(Top / Kd) + 1.0) * Kd / Top;
    warpNorm = alpha;
    const float K = std::min(static_cast<float>(F * breakRatio), static_cast<float>(Top));
    const int L = static_cast<int>(K);
    const double Ka = static_cast<double>(K) / alpha;
    for (int k = 0; k <= L && k < Top; ++k)
      warpPos.data[k] = static_cast<T>(k / alpha);
    // Both branches have the value K / alpha and the slope 1 / alpha at the break, so the curve
    // has neither step nor kink there.
    for (int k = L + 1; k < Top; ++k)
      warpPos.data[k] =
          static_cast<T>(static_cast<double>(std::log(static_cast<float>(k) / K) + 1.0f) * Ka);
    // Set directly, since rounding could leave the last position short of the end of the grid.
    warpPos.data[Top] = static_cast<T>(Top);
    // Mirror image of the lower half: with n = 8, bin 5 gets 8 minus the position of bin 3.
    if (!half)
      for (int i = 0; i <= n - Top - 2; ++i)
        warpPos.data[Top + 1 + i] = static_cast<T>(n) - warpPos.data[Top - 1 - i];
  }

  // Resamples x uniformly on the warped axis, in place.
  template <class V> void lin2lmel(V &x, bool half) { resample(x, half, true); }
  // Resamples x from the warped axis back onto the linear bins, in place.
  template <class V> void lmel2lin(V &x, bool half) { resample(x, half, false); }

  // ------------------------------------------------------------------- dct

  // Type-I cosine transform of the N + 1 values of x, in place, through one
  // real FFT of size N and cosTable. Direction 1: unscaled forward; any other
  // value: scaled by 2/N (the inverse).
  template <class V> void dct(V &x, int direction, fft_list_s *list)
  {
    const int N = x.length - 1;
    if (N < 1)
      return;
    T *v = x.data;
    // Starts the sum for coefficient 1, to which the loop adds the cosine-weighted differences. It
    // must be formed before v[0] is overwritten.
    T e = (v[0] - v[N]) / T(2);
    v[0] = (v[0] + v[N]) / T(2);
    if (N >= 4) {
      // The table spans half a turn in cosTable.length - 1 steps, which N has to divide: 513
      // entries and N = 128 give a stride of 4.
      const int t = (cosTable.length - 1) / N;
      for (int i = 1; i <= N / 2 - 1; ++i) {
        const int j = N - i;
        const cplxT &cs = cosTable.data[i * t];
        const T h = v[i], l = v[j];
        const T mid = (h + l) / T(2);
        const T d = h - l;
        // Folds the pair so that the real FFT yields the even coefficients as real parts and the
        // differences of neighbouring odd ones as imaginary parts.
        v[i] = mid - cs.im * d;
        v[j] = mid + cs.im * d;
        e = e + d * cs.re;
      }
    }
    if (!libfft::realfft(v, v, N, 1, list))
      DoriXError("dct:: Error in realfft");
    if (direction == 1) {
      // The transform packs its last real bin into v[1]; it moves to v[N] before e takes the slot.
      v[N] = v[1];
      v[1] = e;
      // Running sum: an odd coefficient is the previous odd one minus the imaginary part found in
      // its place.
      for (int i = 3; i < N; i += 2) {
        e = e - v[i];
        v[i] = e;
      }
    } else {
      // Two unscaled transforms multiply the data by N / 2, which g undoes; for five values N = 4
      // and g = 0.5.
      const T g = T(2) / static_cast<T>(N);
      v[N] = v[1];
      v[0] = v[0] * g;
      e = e * g;
      v[1] = e;
      // The loop below scales the even entries from v[4] to v[N], so v[2] is handled here; for N =
      // 2 it is also the last entry.
      if (N >= 2)
        v[2] = v[2] * g;
      if (N >= 4)
        for (int i = 3; i < N; i += 2) {
          e = e - v[i] * g;
          v[i] = e;
          v[i + 1] = v[i + 1] * g;
        }
    }
  }

  // ------------------------------------------------------------ init, subinit

  // Effective order and transform sizes for an order and FFT size b; resizes
  // the index buffers and rebuilds the tables when anything changed.
  void init(int order, int b)
  {
    const bool lift = windowType != 0;
    const bool warp = (optFlags & OptWarp) != 0;
    double I = 1.0;
    if (warp && b >= 4) {
      const double e = std::floor(b / 2.0);
      const double v = std::min(b * breakRatio, e);
      // The same formula, in the same order of operations, as alpha in createFreqVectors; the test
      // against warpNorm further down compares the two for equality.
      I = (std::log(e / v) + 1.0) * v / e;
    }
    int g;
    if (order < 0) {
      // Automatic order: size the transform for the search range.
      g = 2 * (-order) + 1;
    } else {
      // Warping shortens the order by the axis factor: order 100 with I = 0.186 gives 99 * 0.186 +
      // 1 = 19.4, hence 19. With a lifter, orderScale multiplies in as well.
      if (lift)
        g = detail_tenv::round_away((order - 1) * orderScale * (warp ? I : 1.0) + 1);
      else
        g = warp ? detail_tenv::round_away((order - 1) * I + 1) : order;
      if (g < 0)
        g = 0;
    }
    const int half_w = std::min(winLength, b) / 2;
    // The transform must hold twice the order, capped at b, and half the window. Order 50 with b =
    // 1024 and winLength 0 needs 100 and gives m = 128; winLength 600 needs 300 and gives 512.
    const int need = std::max(std::min(2 * g, b), half_w);
    int m = order < 0 ? 4 : 2;
    while (m < need)
      m *= 2;
    // An order that does not fit below m / 2 is cut to m / 2 - 1. A negative order leaves the
    // previous value in place until order_search sets the new one.
    const int o = order < 0 ? effOrder : (g < m / 2 ? g : m / 2 - 1);
    const bool lifterOk =
        lift ? (windowBuilt == windowType && lifter.length == o + 1) : lifter.length == 0;
    // A negative order does not take this exit, as its result depends on the frame.
    if (lifterOk && o == effOrder && b == specSize && m == cepSize && (!warp || I == warpNorm) &&
        optFlags == flagsBuilt && order >= 0)
      return;
    specSize = b;
    cepSize = m;
    effOrder = o;
    envAcc.resize(m);
    // Interpolation grids are needed when the envelope is computed at fewer points than the output
    // has.
    if (b > m) {
      const int step = b / m;
      coarseBins.resize(m / 2 + 1);
      for (int k = 0; k <= m / 2; ++k)
        coarseBins.data[k] = static_cast<T>(k * step);
      fineBins.resize(b / 2 + 1);
      for (int k = 0; k <= b / 2; ++k)
        fineBins.data[k] = static_cast<T>(k);
    }
    // An order of 0 (constant envelope) sizes the reduced transform as
    // order 1 does.
    if (order >= 0)
      subinit(order > 0 ? order : 1);
  }

  // Reduced size, lifter, cosine and zoom tables.
  void subinit(int order)
  {
    const int m = cepSize;
    int P = 2;
    if (optFlags & OptFullReduced)
      P = m;
    else if (order > 0 && m >= 3) {
      // P becomes the first power of two from 4 up that reaches 8 * order, stopping at m: order 10
      // with m = 256 gives 128.
      P = 4;
      while (P < 8 * order && P < m)
        P *= 2;
    }
    reducedSize = P;
    zoomTable.resize(0);
    // Reads effOrder, which both callers set beforehand.
    build_lifter();
    const int b = specSize;
    // Rebuilt when too short for b; a longer table serves smaller transforms through the stride in
    // dct.
    if (b >= 2 && cosTable.length <= b / 2) {
      const float D = static_cast<float>(M_PI / (b / 2));
      const float h = std::sin(0.5f * D);
      // cos(D) - 1 written as -2 sin^2(D / 2), which avoids the cancellation float would suffer
      // for small D.
      const float wpr = -2.0f * h * h;
      const float wpi = std::sin(D);
      cosTable.resize(b / 2 + 1);
      cosTable.data[0] = cplxT(wpr, wpi);
      float c = 1.0f, s = 0.0f;
      for (int j = 1; j <= b / 2; ++j) {
        // Both new values come from the old pair, so c must not be replaced before sn is formed.
        const float cn = c + wpr * c - wpi * s;
        const float sn = s + (c * wpi + wpr * s);
        c = cn;
        s = sn;
        cosTable.data[j] = cplxT(c, s);
      }
    }
    if (P < m) {
      const float u = static_cast<float>(2.0 * M_PI / m);
      zoomTable.resize(P / 2 + 1);
      for (int k = 0; k <= P / 2; ++k) {
        const float ku = static_cast<float>(k) * u;
        zoomTable.data[k] = cplxT(std::cos(ku), std::sin(ku));
      }
    }
    flagsBuilt = optFlags;
  }

  // ------------------------------------------------------------ estimation

  // Envelope (n log-amplitude values) of the spectrum in input (n = 2^N + 1
  // bins), threshold in dB; returns the effective order.
  template <class In, class Out>
  int getTrueEnvL(const In &input, Out &output, double threshold, int order, fft_list_s *setups)
  {
    const int n = input.length;
    // n bins from 0 to Nyquist belong to a transform of 2n - 2 points: 513 bins give 1024.
    // specSize and cepSize are valid after this call.
    init(order, 2 * n - 2);
    cepstrum.resize(0);
    // Detached at once, so that a return without phase cannot leave the view on the data of an
    // earlier frame.
    point_view(phaseView, nullptr, 0, false, false);
    if (n == 0) {
      output.resize(0);
      cepstrum.resize(effOrder > 0 ? effOrder : 0);
      std::fill(cepstrum.data, cepstrum.data + cepstrum.length, T(0));
      return effOrder;
    }
    // A single bin is handed through unchanged and also stands as c[0].
    if (n == 1) {
      detail_tenv::copy_vec(output, input);
      cepstrum.resize(std::max(effOrder, 0) + 1);
      std::fill(cepstrum.data, cepstrum.data + cepstrum.length, T(0));
      cepstrum.data[0] = input.data[0];
      return effOrder;
    }
    if (!detail_tenv::is_pow2(n - 1))
      DoriXError("getTrueEnv error:: input vector has to have length 2^N+1 !");
    // From dB to natural log units by ln(10) / 20: 6 dB become 0.69.
    const T d = static_cast<T>(threshold * 0.11512925464970224);
    const int b = specSize, m = cepSize;
    const bool direct = (optFlags & OptDirect) || maxIter < 2;
    // Chooses the vector that takes the log spectrum: the output where it is iterated in place or
    // still has to be decimated, workSpec where the iteration can start on it directly.
    const bool useOut = direct || m < b;
    if (optFlags & OptLogInput) {
      if (useOut)
        detail_tenv::copy_vec(output, input);
      else
        detail_tenv::copy_vec(workSpec, input);
    } else {
      const T tiny = static_cast<T>(1.1754944e-38);
      const T lo = *std::min_element(input.data, input.data + n);
      const T hi = *std::max_element(input.data, input.data + n);
      // A spectrum with nothing above the tiny limit has no usable logarithm. Leaving here also
      // ensures that log_spectrum finds a non-zero bin when it has zeros to bridge.
      if (lo < tiny && !(hi > tiny)) {
        output.resize(n);
        std::fill(output.data, output.data + n, T(1));
        cepstrum.resize(std::max(effOrder, 0));
        std::fill(cepstrum.data, cepstrum.data + cepstrum.length, T(0));
        if (optFlags & OptPhase) {
          phaseOut.resize(n);
          std::fill(phaseOut.data, phaseOut.data + n, T(0));
          set_phase_view();
        }
        return effOrder;
      }
      if (useOut)
        log_spectrum(input, output, lo == T(0));
      else
        log_spectrum(input, workSpec, lo == T(0));
    }
    // Has to precede both paths: it sets effOrder, the lifter and the reduced size, and works on
    // the spectrum before warping.
    if (order < 0) {
      if (useOut)
        order_search(output, -order, setups);
      else
        order_search(workSpec, -order, setups);
    }
    if (direct)
      return direct_path(output, d, setups);
    return decimated_path(output, d, setups);
  }

  // Building blocks of the estimation (used by the paths above).
  template <class V> void resample(V &x, bool half, bool toWarped)
  {
    const int n = x.length;
    if (n == 0)
      return;
    createFreqVectors(n, half);
    warpTmp.resize(n);
    // Towards the warped axis the values sit at warpPos and are read at whole positions; on the
    // way back the two grids swap roles. warpTmp takes the result because x is the source.
    if (toWarped)
      base_algo::interp1m(warpPos, x, warpGrid, warpTmp);
    else
      base_algo::interp1m(warpGrid, x, warpPos, warpTmp);
    x.column = warpTmp.column;
    x.text = warpTmp.text;
    std::copy(warpTmp.data, warpTmp.data + n, x.data);
  }

  void build_lifter()
  {
    const int o = effOrder;
    int type = windowType;
    // An empty lifter makes the paths cut at the order without weights.
    if ((type != 3 && type != 16) || o < 0) {
      lifter.resize(0);
      windowBuilt = 0;
      return;
    }
    lifter.resize(o + 1);
    // Kept apart because the formula below divides by o.
    if (o == 0) {
      lifter.data[0] = T(1);
    } else {
      auto w = [type](float x) {
        if (type == 3)
          return 0.54f - 0.46f * std::cos(x);
        return 0.338946f - 0.481973f * std::cos(x) + 0.161054f * std::cos(2.0f * x) -
               0.018027f * std::cos(3.0f * x);
      };
      const float w0 = w(static_cast<float>(M_PI));
      // x runs from pi at q = 0 to 2 pi at q = o, the falling half of the window. For type 3 the
      // weights go from 1 through 0.54 at the middle to 0.08 at the end.
      for (int q = 0; q <= o; ++q) {
        const int t = o + q;
        const float x = static_cast<float>(2.0 * M_PI * t / (2.0 * o));
        lifter.data[q] = static_cast<T>(q == 0 ? 1.0f : w(x) / w0);
      }
    }
    windowBuilt = type;
  }

  // Re-points a view (assigning a view would write through it).
  static void point_view(VectorRange<T> &v, T *p, int len, bool col, bool txt)
  {
    v.data = p;
    v.length = len;
    v.column = col;
    v.text = txt;
  }

  void set_phase_view()
  {
    point_view(phaseView, phaseOut.data, phaseOut.length, phaseOut.column, phaseOut.text);
  }

  // Natural logarithm of a linear amplitude spectrum; zeros bridged in the
  // log domain when present.
  template <class In, class W> void log_spectrum(const In &in, W &w, bool bridge)
  {
    const int n = in.length;
    w.resize(n);
    w.column = in.column;
    w.text = in.text;
    if (!bridge) {
      for (int k = 0; k < n; ++k)
        w.data[k] = std::log(in.data[k]);
      return;
    }
    // Leading zeros take the level of the first non-zero bin; the loop relies on there being one.
    int first = 0;
    while (first < n && in.data[first] == T(0))
      ++first;
    const T l0 = std::log(in.data[first]);
    for (int k = 0; k <= first; ++k)
      w.data[k] = l0;
    int prev = first;
    T lprev = l0;
    for (int k = first + 1; k < n; ++k) {
      if (in.data[k] == T(0))
        continue;
      const T lk = std::log(in.data[k]);
      // z zeros lie between two known bins and are put on the straight line between their logs:
      // levels 0 and 3 with z = 2 fill in 1 and 2.
      const int z = k - prev - 1;
      for (int j = 1; j <= z; ++j)
        w.data[prev + j] = lprev + static_cast<T>(j) * (lk - lprev) / static_cast<T>(z + 1);
      w.data[k] = lk;
      prev = k;
      lprev = lk;
    }
    // Trailing zeros hold the last known level.
    for (int k = prev + 1; k < n; ++k)
      w.data[k] = lprev;
  }

  // Height of the parabola through bins k - 1, k and k + 1: for 1, 3, 2 the vertex lies 0.17 bins
  // above k and reaches 3.04. Callers test for a strict maximum first, which makes the curvature c
  // negative and the division valid.
  static T parabola_vertex(const T *x, int k)
  {
    const T a = (x[k + 1] - x[k - 1]) / T(2);
    const T c = (x[k - 1] + x[k + 1] - T(2) * x[k]) / T(2);
    const T p = -a / (T(2) * c);
    return (c * p + a) * p + x[k];
  }

  // Block maxima (and means above cw) of the n-bin spectrum x onto Q/2 + 1
  // bins, f = b/Q.
  template <class S> void decimate(const S &x, DoriXVectorDC<T> &out, int Q, int cw, bool refine)
  {
    const int n = x.length;
    // With n = 513 and Q = 128, f is 8: block 0 covers bins 0..4, block 1 bins 5..12 and the last
    // one 509..512, so no bin is missed or used twice.
    const int f = (n - 1) * 2 / Q;
    const int h2 = f / 2;
    out.resize(Q / 2 + 1);
    const T *v = x.data;
    // One bin per block leaves nothing to reduce.
    if (h2 < 1) {
      std::copy(v, v + std::min(n, out.length), out.data);
      return;
    }
    out.data[0] = *std::max_element(v, v + h2 + 1);
    for (int k = 1; k < Q / 2; ++k) {
      const int lo = k * f - h2 + 1, hi = k * f + h2;
      // Below cw the maximum is kept so that peaks survive; from cw on a scaled mean stands for
      // the block. The first and last blocks use the maximum regardless of cw.
      if (k < cw) {
        const T *p = std::max_element(v + lo, v + hi + 1);
        const int j = static_cast<int>(p - v);
        T val = *p;
        // The neighbours may lie in the adjoining blocks, so a slope running across a block edge
        // is not taken for a peak.
        if (refine && v[j - 1] < v[j] && v[j] > v[j + 1])
          val = parabola_vertex(v, j);
        out.data[k] = val;
      } else {
        T s = 0;
        for (int j = lo; j <= hi; ++j)
          s += v[j];
        out.data[k] = s / static_cast<T>(hi - lo + 1) * T(1.1826898);
      }
    }
    out.data[Q / 2] = *std::max_element(v + n - h2, v + n);
  }

  // Automatic order: the largest cepstral peak at quefrencies 2 order and
  // above of the decimated, mirrored spectrum.
  template <class S> void order_search(const S &x, int absOrder, fft_list_s *setups)
  {
    const int m = cepSize;
    const int b = specSize;
    fftOut.resize(m);
    if (b / m >= 2) {
      decimate(x, cepWork, m, m / 2, false);
    } else {
      detail_tenv::copy_vec(cepWork, x);
    }
    // Together with the next loop this forms an even sequence, whose transform is real: for m = 8,
    // bins 0..4 are followed by 3, 2, 1.
    for (int k = 0; k <= m / 2; ++k)
      fftOut.data[k] = cepWork.data[k];
    for (int k = 1; k < m / 2; ++k)
      fftOut.data[m - k] = cepWork.data[k];
    if (!libfft::realfft(fftOut.data, fftOut.data, m, 1, setups))
      DoriXError("getTrueEnvL:: Error in realfft");
    int best = -1;
    T bestv = T(0);
    // The first candidate is taken whatever its sign, later ones must exceed it. The order becomes
    // half the winning quefrency, so a peak at q = 100 gives 50; with an empty range the given
    // order stands.
    for (int q = std::max(2 * absOrder, 1); q < m / 2; ++q) {
      const T v = fftOut.data[2 * q];
      if (best < 0 || v > bestv) {
        best = q;
        bestv = v;
      }
    }
    int found = best < 0 ? absOrder : std::min(best / 2, m / 2);
    const int hi = std::max(1, m / 2 - 1);
    effOrder = std::min(std::max(found, 1), hi);
    // init leaves this out for a negative order, as lifter and reduced size depend on the order
    // just found.
    subinit(effOrder);
  }

  // Subtracts the new increment from the spectrum and clips at zero, so the next iteration sees
  // just what still sticks out: 1.0 less 0.4 leaves 0.6, while 0.2 less 0.4 leaves 0. The maximum
  // goes to maxResidual, the stop criterion of both paths.
  void residual_update(DoriXVectorDC<T> &inc, T *x, int nb)
  {
    int K = nb;
    // Bins from K up are zeroed below and so do not prolong the iteration: 65 bins at a fraction
    // of 0.5 give K = 32.
    if ((optFlags & OptMeanUnvoiced) && voicedFraction < 1.0)
      K = std::min(std::max(detail_tenv::round_even(voicedFraction * nb), 0), nb);
    T mx = T(0);
    bool any = false;
    for (int k = 0; k < K; ++k) {
      const T r = std::max(x[k] - inc.data[k], T(0));
      x[k] = r;
      if (!any || r > mx)
        mx = r;
      any = true;
    }
    for (int k = K; k < nb; ++k)
      x[k] = T(0);
    maxResidual = any ? mx : T(0);
  }

  // De-warping (or copy) of envelope and phase onto the output bins.
  template <class Out> void finish_output(Out &output, const T *env, const T *pha, int n)
  {
    const bool phase = (optFlags & OptPhase) != 0;
    output.resize(n);
    if (n > 0) // an empty container has no storage to copy into
      std::copy(env, env + n, output.data);
    if (phase) {
      phaseOut.resize(n);
      if (n > 0 && pha)
        std::copy(pha, pha + n, phaseOut.data);
    } else {
      phaseOut.resize(0);
    }
    // Envelope and phase go back to the linear bins together, so they stay on the same axis.
    if ((optFlags & OptWarp) && !(optFlags & OptKeepWarped)) {
      lmel2lin(output, true);
      if (phase)
        lmel2lin(phaseOut, true);
    }
    // Comes last, since the steps above can move the storage of phaseOut.
    if (phase)
      set_phase_view();
  }

  // Full-resolution path: the working spectrum is the output vector.
  template <class Out> int direct_path(Out &output, T d, fft_list_s *setups)
  {
    const int n = output.length;
    const int b = specSize;
    const int o = effOrder;
    const int iterMax = std::max(maxIter, 1);
    T *x = output.data;
    // Runs before the warping, on the original bins. Raising bin k in place does not disturb the
    // test at k + 1, because k was already the higher of the two.
    if ((optFlags & OptPeakRefine) && n >= 4)
      for (int k = 1; k <= n - 3; ++k)
        if (x[k - 1] < x[k] && x[k] > x[k + 1])
          x[k] = parabola_vertex(x, k);
    if (optFlags & OptWarp) {
      lin2lmel(output, true);
      x = output.data;
    }
    const int stages = (optFlags & OptPresmooth) ? 2 : 1;
    const bool lift = lifter.length > 0;
    for (int s = 0; s < stages; ++s) {
      maxResidual = T(1) + d;
      int ord = o, stride = 1;
      if (stages == 2 && s == 0) {
        // The first stage turns x into a residual, so the spectrum is saved beforehand. The stride
        // fits the same lifter to the shorter order: with o = 40 and a factor of 2, coefficient 20
        // gets weight 40.
        detail_tenv::copy_vec(origSpec, output);
        ord = o / presmoothFactor;
        stride = presmoothFactor;
      }
      if (stages == 2 && s == 1) {
        std::copy(origSpec.data, origSpec.data + n, x);
        // Edge blend width; none for a window length outside 1..2b or the
        // constant envelope.
        int L = (winLength > 0 && winLength <= 2 * b && o > 0) ? 2 * b / winLength : 0;
        L = std::min(L, n - 1);
        if (L > 0) {
          const T *V0 = envAcc.data;
          const T *A0 = origSpec.data;
          const T invL = static_cast<T>(1.0f / static_cast<float>(L));
          // Where the smooth envelope tops the edge of the spectrum by more than the threshold,
          // the edge fades from envelope to spectrum; halfway through, the envelope still has
          // weight 0.75.
          if (V0[0] > A0[0] + d)
            for (int k = 0; k <= L; ++k) {
              const T r = static_cast<T>(k) * invL;
              x[k] = V0[k] * (T(1) - r * r) + A0[k] * (r * r);
            }
          const int h = n - 1 - L;
          // The same fade at the top end with r reversed: 1 at the innermost bin, 0 at the last.
          if (V0[n - 1] > A0[n - 1] + d)
            for (int k = 0; k <= L; ++k) {
              const T r = T(1) - static_cast<T>(k) * invL;
              x[h + k] = V0[h + k] * (T(1) - r * r) + A0[h + k] * (r * r);
            }
        }
      }
      // The first of two stages tests the doubled residual and so aims at d / 2; the final stage
      // stops at d. One iteration is made in any case.
      for (int it = 0; it < iterMax && (it == 0 || maxResidual * (stages - s) > d); ++it) {
        detail_tenv::copy_vec(workSpec, output);
        dct(workSpec, 1, setups);
        T *c = workSpec.data;
        if (lift)
          for (int q = 0; q <= ord; ++q)
            c[q] *= lifter.data[q * stride];
        // The cut above ord is what smooths; the inverse transform of the rest is the increment.
        for (int q = ord + 1; q < n; ++q)
          c[q] = T(0);
        // The first iteration overwrites the sum, which discards that of an earlier stage.
        if (it == 0) {
          cepstrum.resize(ord + 1);
          std::copy(c, c + ord + 1, cepstrum.data);
        } else {
          for (int q = 0; q <= ord; ++q)
            cepstrum.data[q] += c[q];
        }
        dct(workSpec, -1, setups);
        if (it == 0) {
          envAcc.resize(n);
          std::copy(workSpec.data, workSpec.data + n, envAcc.data);
        } else {
          for (int k = 0; k < n; ++k)
            envAcc.data[k] += workSpec.data[k];
        }
        residual_update(workSpec, x, n);
      }
    }
    const T scale = T(2) / static_cast<T>(b);
    for (int q = 0; q < cepstrum.length; ++q)
      cepstrum.data[q] *= scale;
    if (optFlags & OptPhase) {
      // Doubling the positive quefrencies and leaving the negative ones at zero makes the sequence
      // causal; its transform has the envelope as real part and the minimum phase as imaginary
      // part.
      workSpec.resize(2 * n);
      std::fill(workSpec.data, workSpec.data + 2 * n, T(0));
      workSpec.data[0] = cepstrum.data[0];
      for (int q = 1; q < cepstrum.length && q < b; ++q)
        workSpec.data[q] = T(2) * cepstrum.data[q];
      if (!libfft::realfft(workSpec.data, workSpec.data, b, 1, setups))
        DoriXError("realfft_vec:: Error in realfft");
      // Unpack into real parts (fftOut) and imaginary parts (cepWork).
      fftOut.resize(n);
      cepWork.resize(n);
      // Bins 0 and n - 1 are real, and the transform packs them into the first two values.
      fftOut.data[0] = workSpec.data[0];
      cepWork.data[0] = T(0);
      fftOut.data[n - 1] = workSpec.data[1];
      cepWork.data[n - 1] = T(0);
      for (int k = 1; k < n - 1; ++k) {
        fftOut.data[k] = workSpec.data[2 * k];
        cepWork.data[k] = workSpec.data[2 * k + 1];
      }
      finish_output(output, fftOut.data, cepWork.data, n);
    } else {
      fftOut.resize(n);
      std::copy(envAcc.data, envAcc.data + n, fftOut.data);
      finish_output(output, fftOut.data, nullptr, n);
    }
    return o;
  }

  // Decimated path: iterations on Q/2 + 1 bins with accelerated increments,
  // the envelope evaluated at m/2 + 1 points by transforms of size P.
  template <class Out> int decimated_path(Out &output, T d, fft_list_s *setups)
  {
    const int n = specSize / 2 + 1;
    const int b = specSize, m = cepSize, P = reducedSize;
    const int o = effOrder;
    const int Q = std::min(m, P);
    const int iterMax = std::max(maxIter, 1);
    int len;
    if (m < b) {
      // Warping precedes the decimation so that the blocks have equal width on the warped axis.
      if (optFlags & OptWarp)
        lin2lmel(output, true);
      fftOut.resize(Q / 2 + 1);
      int cw = Q / 2;
      if (optFlags & OptMeanUnvoiced) {
        // Q / 2 = 64 and a fraction of 0.5 give q = 32 and cw = 33.
        const int q = detail_tenv::round_even(Q / 2 * voicedFraction);
        cw = std::min(q + 1, Q / 2);
      }
      decimate(output, workSpec, Q, cw, (optFlags & OptPeakRefine) != 0);
      len = Q / 2 + 1;
    } else {
      T *x = workSpec.data;
      if ((optFlags & OptPeakRefine) && n >= 4)
        for (int k = 1; k <= n - 3; ++k)
          if (x[k - 1] < x[k] && x[k] > x[k + 1])
            x[k] = parabola_vertex(x, k);
      if (optFlags & OptWarp)
        lin2lmel(workSpec, true);
      len = n;
    }
    cepWork.resize(P / 2 + 1);
    fftOut.resize(P / 2 + 1);
    const int stages = (optFlags & OptPresmooth) ? 2 : 1;
    const bool lift = lifter.length > 0;
    const bool noAccel = (optFlags & OptNoAccel) != 0;
    for (int s = 0; s < stages; ++s) {
      // Blend width; none for the constant envelope.
      int B = o > 0 ? P / (presmoothFactor * o) : 0;
      // P = 128, a factor of 2 and order 10 give B = 6; the limit keeps the fades inside the
      // spectrum.
      B = std::min(B, len - 1);
      maxResidual = T(1) + d;
      int ord = o, stride = 1;
      const bool pre = stages == 2 && s == 0;
      if (pre) {
        detail_tenv::copy_vec(origSpec, workSpec);
        // Sized here because the iteration fills just the two edges, which the second stage reads.
        envAcc.resize(len);
        ord = o / presmoothFactor;
        stride = presmoothFactor;
      } else if (stages == 2 && s == 1) {
        T *x = workSpec.data;
        std::copy(origSpec.data, origSpec.data + len, x);
        if (B > 0) {
          const T *A0 = origSpec.data;
          const T *V0 = envAcc.data;
          const T invB = static_cast<T>(static_cast<float>(1.0 / B));
          // Linear fade from the smooth envelope at bin 0 to the spectrum at bin B, under the same
          // edge test as in the direct path.
          if (V0[0] > A0[0] + d)
            for (int k = 0; k <= B; ++k) {
              const T r = static_cast<T>(k) * invB;
              x[k] = r * A0[k] + (T(1) - r) * V0[k];
            }
          const int h = len - 1 - B;
          if (V0[len - 1] > A0[len - 1] + d)
            for (int j = 0; j <= B; ++j) {
              const T r = static_cast<T>(j) * invB;
              x[h + j] = (T(1) - r) * A0[h + j] + r * V0[h + j];
            }
        }
      }
      const int h = len - 1 - B;
      for (int it = 0; it < iterMax && (it == 0 || maxResidual > d); ++it) {
        detail_tenv::copy_vec(cepWork, workSpec);
        dct(cepWork, 1, setups);
        T *c = cepWork.data;
        const int top = std::min(ord, len - 1);
        T A = T(1);
        // The part of the residual above the cut is lost, so the kept part is enlarged by total
        // over kept energy: 4 kept and 2 lost give A = 1.5, or 1.22 with the square root. The
        // first iteration stays unscaled, as it works on the spectrum and not on a residual.
        if (it > 0 && !noAccel) {
          T ein = 0, eout = 0;
          for (int q = 0; q <= top; ++q)
            ein += c[q] * c[q];
          for (int q = top + 1; q < len; ++q)
            eout += c[q] * c[q];
          A = (ein + eout) / std::max(ein, T(1.1920929e-7));
          if (optFlags & OptSqrtAccel)
            A = std::sqrt(A);
        }
        // Under OptNoAccel A is still 1 here, so one loop serves both cases.
        if (lift) {
          for (int q = 0; q <= top; ++q)
            c[q] *= lifter.data[q * stride] * A;
        } else if (!noAccel) {
          for (int q = 0; q <= top; ++q)
            c[q] *= A;
        }
        if (it == 0) {
          cepstrum.resize(top + 1);
          std::copy(c, c + top + 1, cepstrum.data);
        } else {
          // The gain is already in c, so the sum matches what is subtracted from the spectrum.
          for (int q = 0; q <= top; ++q)
            cepstrum.data[q] += c[q];
        }
        for (int q = top + 1; q < len; ++q)
          c[q] = T(0);
        dct(cepWork, -1, setups);
        if (pre) {
          for (int k = 0; k <= B; ++k)
            envAcc.data[k] = it == 0 ? c[k] : envAcc.data[k] + c[k];
          // Starting no lower than B + 1 keeps overlapping edges from being added twice: len = 5
          // and B = 3 give h = 1, and the loop begins at 4.
          for (int k = std::max(h, B + 1); k < len; ++k)
            envAcc.data[k] = it == 0 ? c[k] : envAcc.data[k] + c[k];
        }
        residual_update(cepWork, workSpec.data, len);
      }
    }
    // This path sums up no complete envelope, so it is evaluated from the accumulated cepstrum.
    final_evaluation(output, len, setups);
    return o;
  }

  template <class Out> void final_evaluation(Out &output, int len, fft_list_s *setups)
  {
    const int b = specSize, m = cepSize, P = reducedSize;
    const int n = b / 2 + 1;
    const int oc = cepstrum.length - 1; // coefficients 0..oc
    const bool phase = (optFlags & OptPhase) != 0;
    const int half = m / 2;
    const T *y = cepstrum.data;
    // c = y / (len - 1): the scale of the transform the iterations ran on.
    const T cscale = T(1) / static_cast<T>(len - 1);
    const T *envRe;
    const T *envIm = nullptr;
    if (!phase) {
      // The iteration ran on m / 2 + 1 bins here too, so y goes in unscaled and dct applies the
      // factor.
      if (P == m) {
        envAcc.resize(half + 1);
        std::fill(envAcc.data, envAcc.data + half + 1, T(0));
        std::copy(y, y + std::min(oc + 1, half + 1), envAcc.data);
        dct(envAcc, -1, setups);
      } else {
        const T wscale = static_cast<T>(P) * cscale;
        // Limits top to the complex bins that fit into P reals; slot 1, the packed last bin, stays
        // zero.
        const int top = std::min(oc, P / 2 - 1);
        cepWork.resize(P);
        std::fill(cepWork.data, cepWork.data + P, T(0));
        cepWork.data[0] = wscale * y[0];
        for (int q = 1; q <= top; ++q)
          cepWork.data[2 * q] = wscale * y[q];
        envAcc.resize(half + 1);
        fftOut.resize(P);
        // Pass r computes the points r, r + step, and so on: with m = 256 and P = 128 the first
        // pass yields the even points and the second the odd ones.
        const int step = m / P;
        for (int r = 0; r < step; ++r) {
          // Turns coefficient q by a further 2 pi q / m, on top of the turns of earlier passes;
          // cepWork therefore has to survive the transform, which writes to fftOut.
          if (r > 0)
            for (int q = 1; q <= top; ++q) {
              const T re = cepWork.data[2 * q], im = cepWork.data[2 * q + 1];
              const cplxT &z = zoomTable.data[q];
              cepWork.data[2 * q] = re * z.re - im * z.im;
              cepWork.data[2 * q + 1] = re * z.im + im * z.re;
            }
          if (!libfft::realfft(fftOut.data, cepWork.data, P, -1, setups))
            DoriXError("getTrueEnvL:: Error in realfft");
          for (int k = 0; k * step + r <= half; ++k)
            envAcc.data[k * step + r] = fftOut.data[k];
        }
      }
      envRe = envAcc.data;
    } else {
      const int top = std::min(oc, P - 1);
      const int Nt = P; // transform size
      cepWork.resize(2 * Nt);
      std::fill(cepWork.data, cepWork.data + 2 * Nt, T(0));
      cepWork.data[0] = y[0] * cscale;
      for (int q = 1; q <= top; ++q)
        cepWork.data[2 * q] = T(2) * (y[q] * cscale);
      envAcc.resize(2 * (half + 1));
      fftOut.resize(2 * Nt);
      const int step = m / P;
      for (int r = 0; r < step; ++r) {
        if (r > 0)
          for (int q = 1; q <= top; ++q) {
            const T re = cepWork.data[2 * q], im = cepWork.data[2 * q + 1];
            const cplxT &z = zoomTable.data[q];
            // The turn goes the opposite way from the branch without phase, to suit the transform
            // of direction 1 used here.
            cepWork.data[2 * q] = re * z.re + im * z.im;
            cepWork.data[2 * q + 1] = im * z.re - re * z.im;
          }
        if (!libfft::complexfft(cepWork.data, fftOut.data, Nt, 1, setups))
          DoriXError("getTrueEnvL:: Error in complexfft");
        for (int k = 0; k * step + r <= half; ++k) {
          envAcc.data[2 * (k * step + r)] = fftOut.data[2 * k];
          envAcc.data[2 * (k * step + r) + 1] = fftOut.data[2 * k + 1];
        }
      }
      // Split into real parts (fftOut) and imaginary parts (cepWork).
      fftOut.resize(half + 1);
      cepWork.resize(half + 1);
      for (int j = 0; j <= half; ++j) {
        fftOut.data[j] = envAcc.data[2 * j];
        cepWork.data[j] = envAcc.data[2 * j + 1];
      }
      envRe = fftOut.data;
      envIm = cepWork.data;
    }
    // Not earlier, as the evaluation above reads the raw values through y and applies the scale
    // itself.
    for (int q = 0; q < cepstrum.length; ++q)
      cepstrum.data[q] *= cscale;
    if (m < b) {
      output.resize(n);
      warpTmp.resize(half + 1);
      // warpTmp is the source of both interpolations, and lmel2lin resizes it, so the de-warping
      // waits until both are done.
      std::copy(envRe, envRe + half + 1, warpTmp.data);
      base_algo::interp1m(coarseBins, warpTmp, fineBins, output);
      if (phase) {
        phaseOut.resize(n);
        std::copy(envIm, envIm + half + 1, warpTmp.data);
        base_algo::interp1m(coarseBins, warpTmp, fineBins, phaseOut);
      } else {
        phaseOut.resize(0);
      }
      if ((optFlags & OptWarp) && !(optFlags & OptKeepWarped)) {
        lmel2lin(output, true);
        if (phase)
          lmel2lin(phaseOut, true);
      }
      if (phase)
        set_phase_view();
    } else {
      finish_output(output, envRe, envIm, n);
    }
  }
};

} // namespace sig_proc
} // namespace dorix

#endif
