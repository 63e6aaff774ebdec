// Interpolation kernels and passes of the shape-invariant synthesis against
// numpy: the Kaiser kernel against the periodic sinc times numpy.kaiser, the
// half-bin values against the 2N-point spectrum of the same window, both FIR
// passes against numpy.convolve over the stream they are fed, and the
// normalisation vectors against numpy's autocorrelations.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "libfft/libfft.h"
#include "testing/python.h"
#include "tornel/data/SWindow.h"
#include "tornel/synthesis/freqinterpol.h"
#include "tornel/util/TRNError.h"

namespace {

using dorix::DoriXVector;
using trn_internal::CplxF;
using trn_internal::FreqInterpolator;

// Copies the elements out, so the vector handed to numpy stays as it was when a later pass
// overwrites v.
std::vector<float> toStd(const DoriXVector<float> &v)
{
  return std::vector<float>(v.data, v.data + v.length);
}

// Lays complex values out as re, im, re, im, which the reference scripts take apart again with
// ins[2][0::2] and ins[2][1::2].
std::vector<float> interleave(const DoriXVector<CplxF> &v)
{
  std::vector<float> out;
  for (int i = 0; i < v.length; ++i) {
    out.push_back(v[i].re);
    out.push_back(v[i].im);
  }
  return out;
}

// The zero-phase N-point spectrum of a window of W samples, as the
// normalisation step builds it: N/2 complex values, Nyquist cleared.
DoriXVector<CplxF> zeroPhaseSpectrum(const std::vector<float> &w, int N)
{
  // N/2 complex values give exactly the N floats that the in-place real FFT works on, so the
  // window may not be longer than N samples.
  DoriXVector<CplxF> X(N / 2);
  float *f = reinterpret_cast<float *>(X.data);
  std::copy(w.begin(), w.end(), f);
  libfft::realfft(f, f, N, 1);
  f[1] = 0.0f;
  // Removes the linear phase of a window that starts at sample 0, as if it were centred on time 0.
  // The spectrum of a symmetric window becomes real and smooth from bin to bin, and the numpy
  // references apply the same shift of (W - 1) / 2 samples. It runs after f[1] is cleared, so the
  // packed Nyquist value does not enter as an imaginary part of DC.
  libfft::phdetrendc(f, f + N, f, static_cast<int>(w.size()), N, 1);
  return X;
}

// Returns a copy of the samples because the window object ends with this function.
std::vector<float> windowSamples(const char *name, int W)
{
  SWindow s;
  s.init(name, W, 0.0f);
  return std::vector<float>(s.mWin.data, s.mWin.data + W);
}

TEST(FreqInterpolKernel, KaiserHalfBinKernelIsTheTaperedPeriodicSinc)
{
  struct Case {
    int N;
    float A, T;
    int taps;
  };
  // A 60, T 0.07: M 51.74, d 52, L 55; A 40, T 0.1: M 22.3, L 23;
  // A 80, T 0.05: M 100.3, d 100, L 103; A 20, T 0.1: M 8.36, L 11, beta
  // from A - 21 taken as 0 (a rectangular taper, not a NaN one).
  const Case cases[] = {{1024, 60, 0.07f, 28},
                        {2048, 60, 0.07f, 28},
                        {256, 40, 0.1f, 12},
                        {4096, 80, 0.05f, 52},
                        {256, 20, 0.1f, 6}};
  for (const Case &c : cases) {
    FreqInterpolator fi;
    DoriXVector<float> h;
    float scale = 0;
    fi.createKernel(c.N, 0, h, scale, c.A, c.T);
    ASSERT_EQ(h.length, c.taps) << c.N << " " << c.A;
    // The kernel keeps every second tap of a taper of odd length L: 28 taps belong to L = 55,
    // whose even indices 0, 2, .. 54 are 28 values. In the script t = 56 // 4 = 14 taps lie on
    // each side of the centre.
    const int L = 2 * c.taps - 1;
    // Besides the taps the script returns two more values, beta and the taper's centre. For 28
    // taps they are ref[28] and ref[29], hence the size of taps + 2 asked for below.
    const std::vector<double> ref =
        tavotest::numpy("N, A, L = int(ins[0][0]), float(ins[0][1]), int(ins[0][2])\n"
                        "a = max(A - 21, 0.0)\n"
                        "beta = 0.5842 * a ** 0.4 + 0.07886 * a\n"
                        "w = np.kaiser(L, np.float32(beta))\n"
                        "t = (L + 1) // 4\n"
                        "i = np.arange(t)\n"
                        "tap = (-1.0) ** i / (N * np.sin(np.pi * (i + 0.5) / N))\n"
                        "h = np.zeros(2 * t)\n"
                        "h[t + i] = tap\n"
                        "h[t - 1 - i] = tap\n"
                        "h *= w[0::2]\n"
                        "out = np.concatenate([h, [beta, w[(L - 1) // 2]]])\n",
                        {{float(c.N), c.A, float(L)}});
    ASSERT_EQ(ref.size(), std::size_t(c.taps + 2));
    // Pins the script's own beta for A 60: a = 39 gives 2.529 + 3.076 = 5.605. For the other
    // attenuations the value is compared with itself, so the table needs no further constants.
    EXPECT_NEAR(ref[std::size_t(c.taps)], c.A == 60 ? 5.60 : ref[std::size_t(c.taps)], 0.005);
    double worst = 0, peak = 0;
    for (int k = 0; k < c.taps; ++k) {
      worst = std::max(worst, std::fabs(h[k] - ref[std::size_t(k)]));
      peak = std::max(peak, std::fabs(ref[std::size_t(k)]));
      // Compared for equality, not within a tolerance: the two halves must hold the same floats.
      EXPECT_EQ(h[k], h[c.taps - 1 - k]) << "symmetric " << k;
    }
    // The bound is relative to the largest tap, since the taps carry a factor of about 1 / pi
    // whatever N is and their outer values are far smaller.
    EXPECT_LT(worst, 2e-5 * peak) << c.N << " " << c.A;
    // Alternating signs, the largest magnitudes at the offsets +-0.5.
    const int t = c.taps / 2;
    // Tap t + i sits at offset i + 0.5 bins, where the sinc has the sign of (-1)^i. The taper is
    // positive and cannot change it.
    for (int i = 0; i < t; ++i)
      EXPECT_EQ(h[t + i] > 0, i % 2 == 0) << i;
    EXPECT_EQ(std::fabs(h[t]), peak > 0 ? std::fabs(h[t]) : 0);
    for (int k = 0; k < c.taps; ++k)
      EXPECT_LE(std::fabs(h[k]), std::fabs(h[t]));
    // The centre of the taper, 1 for a Kaiser window, is not among the taps: for L = 55 it has
    // index 27, and the kernel takes only even indices. It comes back as scale, which interpol2
    // applies to the original bins in the even slots.
    EXPECT_NEAR(scale, ref[std::size_t(c.taps) + 1], 1e-6);
  }
}

TEST(FreqInterpolKernel, FftTooSmallForTheKernelIsRefused)
{
  FreqInterpolator fi;
  DoriXVector<float> h;
  float scale = 0;
  // A 60 with T 0.07 needs 28 taps, more than an FFT of 16 has points. In the next call a
  // transition width of 0 would ask for an endless kernel.
  EXPECT_THROW(fi.createKernel(16, 0, h, scale, 60, 0.07f), trn_2_103_6::InternalError);
  EXPECT_THROW(fi.createKernel(1024, 0, h, scale, 60, 0.0f), trn_2_103_6::InternalError);
  // N equal to the number of taps is still accepted, and the same interpolator and output vector
  // work on after two refused calls.
  fi.createKernel(28, 0, h, scale, 60, 0.07f);
  EXPECT_EQ(h.length, 28);
}

// The half-bin values of a window's zero-phase spectrum against the odd bins
// of its 2N-point spectrum.
TEST(FreqInterpol2, OddSlotsMatchTheDoubledSpectrum)
{
  struct Case {
    const char *window;
    int N;
    int count;
  };
  const Case cases[] = {{"hanning", 1024, 256},
                        {"blackman", 2048, 512},
                        {"hamming", 512, 200},
                        {"hanning", 256, 127}};
  for (const Case &c : cases) {
    const int W = c.N / 2;
    const std::vector<float> w = windowSamples(c.window, W);
    DoriXVector<CplxF> X = zeroPhaseSpectrum(w, c.N);
    // Kept for the even slots, which must hold the input bins unchanged.
    const DoriXVector<CplxF> orig = X;
    FreqInterpolator fi;
    DoriXVector<float> h;
    float scale = 0;
    fi.createKernel(c.N, 0, h, scale, 60, 0.07f);
    DoriXVector<CplxF> Y;
    fi.interpol2(h, scale, X, Y, c.count);
    ASSERT_EQ(Y.length, c.N);
    // Bin m of the 2N-point FFT lies at m / 2 of the N-point one, so the odd bins are the half-bin
    // values wanted. The exponential moves the window's centre to time 0, matching the phase
    // removal in zeroPhaseSpectrum.
    const std::vector<double> ref = tavotest::numpy(
        "N = int(ins[0][0]); w = ins[1].astype(np.float64); W = len(w)\n"
        "m = np.arange(N)\n"
        "Y = np.fft.rfft(w, 2 * N)[:N] * np.exp(1j * np.pi * m * (W - 1) / (2 * N))\n"
        "out = np.stack([Y.real, Y.imag], 1)\n",
        {{float(c.N)}, w});
    ASSERT_EQ(ref.size(), std::size_t(2 * c.N));
    const double peak = std::abs(ref[0]);
    // A bound past the end of the filter's tail. With count 256 and 28 taps it is 512 + 56 + 1 =
    // 569, and odd slots above it must be exactly zero. Slots from 512 to 569 may hold decaying
    // tail values and are not compared here. For N 256 and count 127 the bound is 311, beyond the
    // last slot, so only the accuracy is tested.
    const int tail = 2 * c.count + 2 * h.length + 1;
    double worst = 0;
    for (int s = 1; s < c.N; s += 2) {
      const double dr = Y[s].re - ref[std::size_t(2 * s)],
                   di = Y[s].im - ref[std::size_t(2 * s) + 1];
      if (s < 2 * c.count) {
        worst = std::max(worst, std::hypot(dr, di));
      } else if (s > tail) {
        EXPECT_EQ(Y[s], CplxF(0, 0)) << "past the tail " << s;
      }
    }
    // The worst complex error must stay 50 dB below DC, a ratio of about 0.003. It is measured
    // against the peak because the side lobes themselves come close to zero.
    EXPECT_LT(20 * std::log10(worst / peak), -50) << c.window << " " << c.N;
    // Equality holds only if scale is so near 1 that the pass leaves the even slots alone.
    for (int i = 0; i < c.N / 2; ++i)
      EXPECT_EQ(Y[2 * i], orig[i]) << "even slot " << i;
  }
}

// The stream the pass is fed, filtered by numpy.convolve: the conjugated
// bins d + 2 .. 1, the bins 0 .. t + K - 1, the tail's zeros.
const char *kStreamRef = "d = int(ins[0][0]); b = int(ins[0][1]); count = int(ins[0][2]); h = "
                         "ins[1].astype(np.float64)\n"
                         "X = ins[2][0::2].astype(np.float64) + 1j * ins[2][1::2]\n"
                         "t = d // 2\n"
                         "Xb = lambda m: X[m] if m < b else 0j\n"
                         "count = min(count, b - 1)\n"
                         "v = min(2 * max(count, 0), 2 * b - 1)\n"
                         "K = (v - d) // 2 + 1 if v >= d else 0\n"
                         "first = 2 * K + 1; last = min(2 * b - 1, first + 2 * d)\n"
                         "nz = (last - first) // 2 + 1 if last >= first else 0\n"
                         "s = [np.conj(Xb(m)) for m in range(d + 2, 0, -1)] + [Xb(m) for m in "
                         "range(t + K)] + [0j] * nz\n"
                         "y = np.convolve(np.array(s, dtype=complex), h)[:len(s)]\n"
                         "Y = np.zeros(2 * b, dtype=complex)\n"
                         "Y[0::2] = X\n"
                         "w = d + 2 + t\n"
                         "Y[1:2 * K:2] = y[w:w + K]\n"
                         "if nz: Y[first:last + 1:2] = y[w + K:]\n"
                         "out = np.stack([Y.real, Y.imag], 1)\n";

TEST(FreqInterpol2, PassEqualsTheFilteredStream)
{
  struct Case {
    int b;
    int count;
  };
  // Long input; count 0 (only the tail); an input shorter than the warm-up
  // (its missing bins count as 0); a count past the input, cut to b - 1.
  const Case cases[] = {{300, 100}, {300, 0}, {20, 10}, {40, 40}, {64, 1000}, {1, 0}};
  FreqInterpolator fi;
  DoriXVector<float> h;
  float scale = 0;
  fi.createKernel(1024, 0, h, scale, 60, 0.07f);
  // Noise instead of a window's spectrum: the pass has to be the same linear filter for any input,
  // and noise hides no misplaced bin the way small side lobes would. The fixed seed repeats the
  // values on every run.
  std::mt19937 rng(5);
  std::normal_distribution<float> nd(0, 1);
  for (const Case &c : cases) {
    DoriXVector<CplxF> X(c.b);
    for (int i = 0; i < c.b; ++i)
      X[i] = CplxF(nd(rng), nd(rng));
    const std::vector<float> xin = interleave(X);
    // Through a shared-copy vector in place, and from a deep-copy vector.
    DoriXVector<CplxF> Y = X;
    // Drops the storage Y shares with X before it is filled again. Otherwise the in-place pass
    // could overwrite X, from which the deep-copy vector is filled afterwards.
    Y.reinit();
    Y.resize(c.b);
    std::copy(X.data, X.data + c.b, Y.data);
    // Input and output are the same vector although the result is twice as long, so the pass must
    // not lose bins it has yet to read. Scale 1 leaves the even slots as they are.
    fi.interpol2(h, 1.0f, Y, Y, c.count);
    dorix::DoriXVectorDC<CplxF> XDC(c.b);
    std::copy(X.data, X.data + c.b, XDC.data);
    DoriXVector<CplxF> Y2;
    fi.interpol2(h, 1.0f, XDC, Y2, c.count);
    // Traced for b 300, count 100 and 28 taps: v = 200, so K = 87 filtered values go to slots 1,
    // 3, .. 173, and the tail's 29 values to slots 175 .. 231. Reading starts at y[44], which
    // covers the conjugated bins 13 .. 1 and the bins 0 .. 14, centred on 0.5 as slot 1 needs.
    // With b 20 and count 10, v = 20 is below 28, K is 0 and the whole output is tail.
    const std::vector<double> ref =
        tavotest::numpy(kStreamRef, {{float(h.length), float(c.b), float(c.count)}, toStd(h), xin});
    ASSERT_EQ(ref.size(), std::size_t(4 * c.b)) << c.b;
    ASSERT_EQ(Y.length, 2 * c.b);
    for (int s = 0; s < 2 * c.b; ++s) {
      EXPECT_NEAR(Y[s].re, ref[std::size_t(2 * s)], 1e-5) << c.b << " " << c.count << " " << s;
      EXPECT_NEAR(Y[s].im, ref[std::size_t(2 * s) + 1], 1e-5) << c.b << " " << c.count << " " << s;
      // Both vector types must give identical floats, not just close ones.
      EXPECT_EQ(Y[s], Y2[s]) << s;
    }
  }
}

TEST(FreqInterpol2, EvenSlotsAreScaledOnlyUpToCountAndBeyondTheThreshold)
{
  FreqInterpolator fi;
  DoriXVector<float> h;
  float scale = 0;
  fi.createKernel(512, 0, h, scale, 60, 0.07f);
  const int b = 100;
  DoriXVector<CplxF> X(b);
  for (int i = 0; i < b; ++i)
    X[i] = CplxF(float(i + 1), -float(i));
  struct Case {
    float scale;
    int count;
    bool scaled;
  };
  // The scales next to 1 are two and four float steps above it: two steps count as 1 and leave the
  // bins untouched, four are applied. Count 0 still scales slot 0, and count 500 is cut to 99,
  // which scales every even slot.
  const Case cases[] = {{1.5f, 40, true},
                        {1.5f, 0, true},
                        {1.0f + 2.3841858e-7f, 40, false},
                        {1.0f + 4.7683716e-7f, 40, true},
                        {0.5f, 500, true}};
  for (const Case &c : cases) {
    DoriXVector<CplxF> Y;
    // The expected values are read from X after the call, and X serves all cases, so the pass may
    // write only to Y.
    fi.interpol2(h, c.scale, X, Y, c.count);
    // The limit is inclusive: with count 40, bins 0 .. 40 are scaled and bin 41 is not.
    const int upto = std::min(c.count, b - 1);
    for (int i = 0; i < b; ++i) {
      const bool s = c.scaled && i <= upto;
      EXPECT_EQ(Y[2 * i].re, s ? X[i].re * c.scale : X[i].re) << i << " " << c.count;
      EXPECT_EQ(Y[2 * i].im, s ? X[i].im * c.scale : X[i].im) << i << " " << c.count;
    }
  }
}

TEST(FreqInterpol1, OddKernelPassInPlace)
{
  // y[i] = sum_k h[k] X~[i + c - k]; zeros past the limit.
  const char *ref1 =
      "d = int(ins[0][0]); n = int(ins[0][1]); o = min(int(ins[0][2]), n - 1); h = "
      "ins[1].astype(np.float64)\n"
      "X = ins[2][0::2].astype(np.float64) + 1j * ins[2][1::2]\n"
      "c = d // 2\n"
      "Xb = lambda m: X[m] if m <= o and m < n else 0j\n"
      "Xw = lambda m: X[m] if m < n else 0j\n"
      "s = [np.conj(Xw(m)) for m in range(d + 2, 0, -1)] + [Xw(m) for m in range(c)] + [Xb(m) "
      "for m in range(c, o + 1)] + [0j] * c\n"
      "y = np.convolve(np.array(s, dtype=complex), h)[:len(s)]\n"
      "Y = np.zeros(n, dtype=complex)\n"
      "w = d + 2 + c\n"
      "k = min(o + 1, len(y) - w)\n"
      "Y[:max(o + 1, 0)] = y[w:w + max(o + 1, 0)]\n"
      "out = np.stack([Y.real, Y.imag], 1)\n";
  // Symmetric with 1 in the middle and 1/5 at both ends. The odd length puts the centre on a bin,
  // so this pass smooths the bins in place instead of making half-bin values.
  DoriXVector<float> h(9);
  for (int k = 0; k < 9; ++k)
    h[k] = 1.0f / float(1 + std::abs(k - 4));
  struct Case {
    int n0, n, limit;
  };
  // Grown by sizeRef; limit inside; limit past the end; limit below the
  // kernel's half length.
  const Case cases[] = {{50, 64, 40}, {64, 64, 1000}, {64, 64, 2}, {30, 30, 29}};
  std::mt19937 rng(9);
  std::normal_distribution<float> nd(0, 1);
  FreqInterpolator fi;
  // For limit 2 the kernel's half length 4 exceeds the kept bins. The warm-up still reads bins 0
  // .. 3, so bin 3 contributes although it lies past the limit, and only bins 0 .. 2 are written.
  // A limit of 1000 is cut to n - 1 = 63.
  for (const Case &c : cases) {
    DoriXVector<CplxF> X(c.n0);
    for (int i = 0; i < c.n0; ++i)
      X[i] = CplxF(nd(rng), nd(rng));
    DoriXVector<CplxF> sizeRef(c.n);
    DoriXVector<CplxF> grown(c.n);
    // Taken before the pass overwrites X. In the case grown from 50 to 64 the reference reads no
    // bin above the limit 40, so the added bins have no influence on it.
    std::copy(X.data, X.data + c.n0, grown.data);
    const std::vector<double> ref =
        tavotest::numpy(ref1, {{9.0f, float(c.n), float(c.limit)}, toStd(h), interleave(grown)});
    fi.interpol1(h, sizeRef, X, c.limit);
    // The length comes from sizeRef; X had c.n0 values before the call.
    ASSERT_EQ(X.length, c.n);
    ASSERT_EQ(ref.size(), std::size_t(2 * c.n));
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(X[i].re, ref[std::size_t(2 * i)], 1e-5) << c.limit << " " << i;
      EXPECT_NEAR(X[i].im, ref[std::size_t(2 * i) + 1], 1e-5) << c.limit << " " << i;
    }
  }
}

// The main-lobe scan and both window-derived forms, on Hann and Blackman
// windows: numpy's spectrum scanned by the same rule.
TEST(FreqInterpolKernel, WindowDerivedKernels)
{
  // The scan's limit lim sets how many bins of the window's real zero-phase spectrum become taps.
  // The single kernel spans bins -lim .. lim, so 2 lim + 1 taps unless N / 2 cuts it. The doubled
  // form works on a 2N-point spectrum and splits it: even bins give kA, odd bins kB. Doubling the
  // window there offsets the division by 2N, so both forms have the same gain.
  const char *ref =
      "N = int(ins[0][0]); two = int(ins[0][1]); w = ins[1].astype(np.float64); W = len(w)\n"
      "F = 2 * N if two else N\n"
      "B = np.fft.rfft((2 * w) if two else w, F)\n"
      "P = N if two else N // 2\n"
      "a = np.abs(B[:P]); a[0] = abs(B[0].real)\n"
      "def limit():\n"
      "  if P < 3: return 1\n"
      "  seq = [0] + list(range(2, P)); c = a[0]; flag = False; prev = 0.0\n"
      "  for p, j in enumerate(seq):\n"
      "    nxt = a[seq[p + 1]] if p + 1 < len(seq) else 0.0\n"
      "    ismax = a[j] > prev and a[j] >= nxt\n"
      "    if ismax and a[j] < 0.001 * c:\n"
      "      start = seq[p + 1] if p + 1 < len(seq) else P - 1\n"
      "      for q in range(start, P - 1):\n"
      "        before = a[0] if q == 2 else a[q - 1]\n"
      "        if a[q] < before and a[q] < a[q + 1]: return q\n"
      "      return P - 1\n"
      "    if ismax: flag = True\n"
      "    elif not flag and a[j] < 0.0001 * c: return seq[p + 1] if p + 1 < len(seq) else P - 1\n"
      "    prev = a[j]\n"
      "  return P - 1\n"
      "lim = limit(); E = min(2 * lim, N // 2)\n"
      "m = np.arange(len(B))\n"
      "R = (B * np.exp(1j * np.pi * m * (W - 1) / F)).real / F\n"
      "R[0] = B[0].real / F\n"
      "if not two:\n"
      "  f = (E + 1) // 2 + 1\n"
      "  k = np.concatenate([R[f - 1:0:-1], R[:f]])\n"
      "  out = np.concatenate([[lim], k])\n"
      "else:\n"
      "  h = (E + 1) // 4 + 1; l = (E - 1) // 4 + 1 if E >= 1 else 0\n"
      "  ev = R[0:2 * h - 1:2]; od = R[1:2 * l:2]\n"
      "  kA = np.concatenate([ev[:0:-1], ev]); kB = np.concatenate([od[::-1], od])\n"
      "  out = np.concatenate([[lim, len(kA)], kA, kB])\n";
  struct Case {
    const char *window;
    int N, W;
  };
  const Case cases[] = {{"hanning", 1024, 512},
                        {"blackman", 1024, 512},
                        {"hanning", 512, 200},
                        {"blackman", 256, 64}};
  for (const Case &c : cases) {
    const std::vector<float> w = windowSamples(c.window, c.W);
    DoriXVector<float> wv(c.W);
    std::copy(w.begin(), w.end(), wv.data);
    FreqInterpolator fi;
    DoriXVector<float> k1, kA, kB;
    // The overload with one output builds the plain kernel, the one with two outputs the pair for
    // whole-bin and half-bin positions.
    fi.createKernel(c.N, wv, k1);
    fi.createKernel(c.N, wv, kA, kB);
    const std::vector<double> r1 = tavotest::numpy(ref, {{float(c.N), 0.0f}, w});
    const std::vector<double> r2 = tavotest::numpy(ref, {{float(c.N), 1.0f}, w});
    // The script puts its scan limit before the taps, and in the doubled form the length of kA as
    // well, which gives the offsets 1 and 2 used below.
    ASSERT_EQ(r1.size(), std::size_t(k1.length) + 1) << c.window << " " << c.W;
    ASSERT_EQ(r2.size(), std::size_t(kA.length + kB.length) + 2) << c.window << " " << c.W;
    ASSERT_EQ(int(r2[1]), kA.length);
    EXPECT_GT(r1[0], 2) << "limit past the main lobe";
    const double peak1 = std::fabs(r1[1 + std::size_t(k1.length / 2)]);
    for (int i = 0; i < k1.length; ++i)
      EXPECT_NEAR(k1[i], r1[std::size_t(i) + 1], 1e-5 * peak1) << c.window << " " << i;
    // The centre of kA is the DC tap and the reference level for kB too, which has an even length
    // and so no centre tap.
    const double peak2 = std::fabs(r2[2 + std::size_t(kA.length / 2)]);
    for (int i = 0; i < kA.length; ++i)
      EXPECT_NEAR(kA[i], r2[std::size_t(i) + 2], 1e-5 * peak2) << c.window << " " << i;
    for (int i = 0; i < kB.length; ++i)
      EXPECT_NEAR(kB[i], r2[std::size_t(i + kA.length) + 2], 1e-5 * peak2) << c.window << " " << i;
    EXPECT_EQ(kA.length % 2, 1);
    EXPECT_EQ(kB.length % 2, 0);
  }
}

TEST(FreqInterpolKernel, MainLobeLimitEdges)
{
  // Fewer than three bins: 1. A spectrum that drops below 1e-4 of DC before
  // any side lobe: the bin after the drop. A flat one: the last bin.
  std::vector<float> buf(64, 0.0f);
  // With two bins there is nothing to scan, whatever the values are.
  EXPECT_EQ(FreqInterpolator::mainLobeLimit(buf.data(), 2), 1);
  buf[0] = 1.0f;
  buf[4] = 0.5f;   // bin 2
  buf[6] = 1e-5f;  // bin 3: below 1e-4 but flagged by DC's maximum
  buf[8] = 2e-5f;  // bin 4: a maximum below 1e-3 stops the scan
  buf[10] = 1e-6f; // bin 5: below bin 4 and bin 6
  buf[12] = 3e-6f; // bin 6
  // Bin 1 is left out of the scan. DC is the first maximum, bins 2 and 3 are none, and bin 4
  // exceeds both neighbours while lying below 1e-3 of DC. From there the first local minimum is
  // sought: bin 5, smaller than bins 4 and 6.
  EXPECT_EQ(FreqInterpolator::mainLobeLimit(buf.data(), 10), 5);
  std::vector<float> flat(64, 0.0f);
  for (int m = 0; m < 32; ++m)
    flat[std::size_t(2 * m)] = 1.0f;
  // After DC no bin exceeds the one before it, so there is no second maximum and the scan runs to
  // its end, 32 - 1.
  EXPECT_EQ(FreqInterpolator::mainLobeLimit(flat.data(), 32), 31);
}

// The normalisation vectors against numpy's autocorrelations: circular for
// the plain length, without overlap for the doubled one.
TEST(CreateNormVector, SearchAndWeightingWindows)
{
  // Padding the power spectrum with zeros to N S points samples the autocorrelation S times as
  // finely, and dividing by r[0] makes lag 0 equal 1. The 2N-point version has room for all lags
  // of a window of up to N samples without wrapping. For W 128, S 1 and D 0.3 the cuts are L0 =
  // int(38.4) = 38 and L1 = int(108.8) = 108.
  const char *ref =
      "N, S, W, D = int(ins[0][0]), int(ins[0][1]), int(ins[0][2]), float(ins[0][3])\n"
      "w = ins[1].astype(np.float64)\n"
      "X = np.fft.rfft(w, N); X[N // 2] = 0\n"
      "P = np.zeros(N * S // 2 + 1); P[:N // 2 + 1] = np.abs(X) ** 2\n"
      "r = np.fft.irfft(P, N * S); r /= r[0]\n"
      "X2 = np.fft.rfft(w, 2 * N)\n"
      "P2 = np.zeros(N * S + 1); P2[:N + 1] = np.abs(X2) ** 2\n"
      "r2 = np.fft.irfft(P2, 2 * N * S); r2 /= r2[0]\n"
      "L1 = int((D + 0.55) * W * S); L0 = int(D * W * S)\n"
      "out = np.concatenate([[L1, L0], r, r2])\n";
  struct Case {
    const char *window;
    int N, W, S;
  };
  const Case cases[] = {{"hanning", 256, 128, 1},
                        {"hanning", 256, 128, 2},
                        {"blackman", 512, 256, 4},
                        {"hanning", 256, 256, 2},
                        {"hamming", 512, 200, 1}};
  const double D = 0.3;
  for (const Case &c : cases) {
    std::vector<SWindow> windows(1);
    windows[0].init(c.window, c.W, 0.0f);
    // A second, equal window: each window gets its own entry, and the last loop of this test
    // expects equal entries.
    windows.emplace_back(windows[0]);
    FreqInterpolator fi;
    trn_internal::ShapeNormVectors nv;
    fi.createNormVectors(c.N, c.S, D, windows, nv);
    ASSERT_EQ(nv.search.size(), 2u);
    ASSERT_EQ(nv.kernels[1].length, 28);
    const std::vector<float> w(windows[0].mWin.data, windows[0].mWin.data + c.W);
    const std::vector<double> r =
        tavotest::numpy(ref, {{float(c.N), float(c.S), float(c.W), float(D)}, w});
    const int NS = c.N * c.S;
    // Two cut positions, then N S lags of the circular autocorrelation and 2 N S of the doubled
    // one.
    ASSERT_EQ(r.size(), std::size_t(2 + 3 * NS));
    const int L1 = int(r[0]), L0 = int(r[1]);
    // r against numpy outside the cut lags (zeros inside); q = 1 / max(r, F)
    // with F = r[L1] the floor, 0 over its own cut.
    auto check = [&](const DoriXVector<float> &sv, const DoriXVector<float> &qv, int off,
                     double tolR) {
      // off is where the matching autocorrelation starts in r. Lags are circular, so a cut from L
      // to len - L removes the same range of positive and negative lags. L0 and L1 count from lag
      // 0 and hold for both lengths.
      const int len = sv.length;
      ASSERT_EQ(qv.length, len);
      EXPECT_EQ(sv[0], 1.0f);
      float qmax = 0;
      for (int i = 0; i < len; ++i)
        qmax = std::max(qmax, qv[i]);
      const double F = r[std::size_t(off + L1)];
      double worst = 0;
      for (int i = 0; i < len; ++i) {
        const double ri = r[std::size_t(off + i)];
        // With N S = 256 and L0 = 38 the search window is zero for lags 38 .. 218, both ends
        // included.
        if (i >= L0 && i <= len - L0) {
          EXPECT_EQ(sv[i], 0.0f) << i;
        } else {
          worst = std::max(worst, std::fabs(sv[i] - ri));
        }
        // The weights reach further than the search window. Between L0 and L1 sv is already 0
        // while qv is not, so qv can be compared with sv only where sv was kept. The margin above
        // twice the floor makes sure that r, not F, is the larger value in max(r, F).
        const bool keptR = i < L0 || i > len - L0;
        if (i >= L1 && i <= len - L1) {
          EXPECT_EQ(qv[i], 0.0f) << i;
        } else if (keptR && sv[i] > 2 * F + 2 * tolR) {
          EXPECT_EQ(qv[i], 1.0f / sv[i]) << i;
        } else if (tolR < 1e-5) {
          // Near the floor and between the two cuts the weight is compared with numpy, within 1
          // percent. This needs the tight tolerance of the plain length; with 3e-3 for the doubled
          // one the step is skipped.
          const double expect = 1.0 / std::max(ri, F);
          EXPECT_NEAR(qv[i], expect, 1e-2 * expect) << i;
        }
        EXPECT_LE(qv[i], qmax);
      }
      EXPECT_LT(worst, tolR) << c.window << " " << c.W << " " << c.S << " " << len;
    };
    ASSERT_EQ(nv.search[0].length, NS);
    ASSERT_EQ(nv.search2[0].length, 2 * NS);
    check(nv.search[0], nv.weight[0], 2, 2e-6);
    check(nv.search2[0], nv.weight2[0], 2 + NS, 3e-3);
    const auto &s = nv.search[0];
    // Both entries alike.
    for (int i = 0; i < NS; ++i)
      ASSERT_EQ(nv.search[1][i], s[i]);
  }
}

TEST(CreateNormVector, NoWindowsAndBadSizes)
{
  FreqInterpolator fi;
  trn_internal::ShapeNormVectors nv;
  std::vector<SWindow> none;
  // An empty window list is no error: the call returns with empty vectors.
  fi.createNormVectors(1024, 2, 0.3, none, nv);
  EXPECT_TRUE(nv.search.empty());
  EXPECT_EQ(nv.scales.length, 0);
  // A valid window, so the refusals that follow come from the sizes alone; the first asks for 2 *
  // 2^20 * 64 = 2^27 floats.
  std::vector<SWindow> one(1);
  one[0].init("hanning", 512, 0.0f);
  // 2 N S above 2^26 floats.
  EXPECT_THROW(fi.createNormVectors(1 << 20, 64, 0.3, one, nv), trn_2_103_6::InternalError);
  EXPECT_THROW(fi.createNormVectors(1024, 0, 0.3, one, nv), trn_2_103_6::InternalError);
  EXPECT_THROW(fi.createNormVectors(1024, -4, 0.3, one, nv), trn_2_103_6::InternalError);
  // A window of no energy has no autocorrelation to normalise.
  for (int i = 0; i < one[0].mWin.length; ++i)
    one[0].mWin[i] = 0.0f;
  // Lag 0 of the autocorrelation is the window's energy, here 0, and the normalisation would
  // divide by it. The samples are cleared last because the size checks above need the intact
  // window.
  EXPECT_THROW(fi.createNormVectors(1024, 2, 0.3, one, nv), trn_2_103_6::InternalError);
}

} // namespace
