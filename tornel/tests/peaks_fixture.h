// Analysis frames and peak shape tables for the peak-processing tests, made
// by numpy: windowed sums of sinusoids (linear chirps allowed) as the
// analyser leaves them (phase-detrended packed half spectra, amplitudes
// normalised by 2 / sum(w)), and the slope tables of a window.
#ifndef TORNEL_TESTS_PEAKS_FIXTURE_H
#define TORNEL_TESTS_PEAKS_FIXTURE_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "testing/python.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/PeakSLInfo2.h"
#include "tornel/peaks/getminmaxlist.h"

namespace peakstest {

// One component: frequency in bins at the window centre, amplitude, phase at
// the centre, chirp as the change of frequency over the window in bins of a
// window-length DFT (rising when positive).
struct Sine {
  double bin, amp, phase, sigma;
};

enum class Win { hann, blackman };

inline const char *numpyWindow(Win w)
{
  return w == Win::hann ? "np.hanning(W)" : "np.blackman(W)";
}

inline std::string sinesText(const std::vector<Sine> &s)
{
  std::string t = "[";
  for (const Sine &x : s)
    t += "(" + std::to_string(x.bin) + "," + std::to_string(x.amp) + "," + std::to_string(x.phase) +
         "," + std::to_string(x.sigma) + "),";
  return t + "]";
}

// The packed, detrended, normalised spectrum of the sines: N/2 complex
// values as re, im pairs.
inline std::vector<double> numpySpectrum(int N, int W, Win win, const std::vector<Sine> &s,
                                         double noise = 0, int seed = 1)
{
  const std::string code = "N, W = " + std::to_string(N) + ", " + std::to_string(W) +
                           "\nw = " + numpyWindow(win) + "\nsines = " + sinesText(s) +
                           "\nt = np.arange(W) - (W - 1) / 2\n"
                           "x = np.zeros(W)\n"
                           "for b, a, p, sg in sines:\n"
                           "    al = sg * np.pi / W**2\n"
                           "    x += a * np.cos(2 * np.pi * b / N * t + p + al * t * t)\n"
                           "rng = np.random.default_rng(" +
                           std::to_string(seed) +
                           ")\n"
                           "x += " +
                           std::to_string(noise) +
                           " * rng.standard_normal(W)\n"
                           "X = np.fft.rfft(w * x, N) * np.exp(1j * np.pi * (W - 1) / N * "
                           "np.arange(N // 2 + 1)) * 2 / w.sum()\n"
                           "P = X[:N // 2].copy(); P[0] = X[0].real + 1j * X[N // 2].real\n"
                           "out = np.stack([P.real, P.imag], 1)\n";
  return tavotest::numpy(code, {});
}

// Slope tables of the window: table FFT size N K, S slopes up to maxSlope.
inline std::vector<double> numpyTables(int N, int W, int K, Win win, int S, double maxSlope)
{
  const std::string code =
      "N, W, K, S, ms = " + std::to_string(N) + ", " + std::to_string(W) + ", " +
      std::to_string(K) + ", " + std::to_string(S) + ", " + std::to_string(maxSlope) +
      "\nw = " + numpyWindow(win) +
      "\nNT = N * K\nstep = ms / S\nc = (W - 1) / 2\nk = np.arange(W)\nout = []\n"
      "for s in range(S):\n"
      "    rate = (s * step / W) * np.pi / (W - 1)\n"
      "    ch = np.exp(1j * (np.pi / 2 * (k - c) - rate * (k - c)**2))\n"
      "    buf = np.zeros(NT, complex); buf[:W] = ch * w / w.sum()\n"
      "    T = np.fft.fft(buf)[:NT // 2 + 1] * np.exp(1j * np.pi * (W - 1) / NT * "
      "np.arange(NT // 2 + 1))\n"
      "    out.append(np.stack([T.real, T.imag], 1))\n"
      "out = np.array(out)\n";
  return tavotest::numpy(code, {});
}

// Bias-correction coefficients of the quadratic estimator per window.
inline std::vector<double> biasCoefs(Win w)
{
  if (w == Win::hann)
    return {0.995354, 0.169257, 1.393056, 0.442406, -0.71798,
            -0.25162, 0.177511, 0.15812,  -0.503299};
  return {0.997809, 0.103745, 1.210194, 0.230884, -0.826779,
          -0.24622, 0.202421, 0.183014, -0.499939};
}

inline std::unique_ptr<PeakSLInfo2<float>> makeTables(int N, int W, Win win, int S = 40,
                                                      double maxSlope = 5.0)
{
  const int K = std::max(1, 2 / (N / W));
  const std::vector<double> t = numpyTables(N, W, K, win, S, maxSlope);
  auto sl = std::make_unique<PeakSLInfo2<float>>();
  const int NT = N * K, bins = NT / 2 + 1;
  if (static_cast<int>(t.size()) != S * bins * 2)
    return nullptr;
  sl->mCentreBin = NT / 4;
  sl->mOversampling = K;
  sl->mBinWidth = 2 * M_PI * K / NT;
  sl->mSlopeStep = maxSlope / S;
  sl->mMaxSlope = maxSlope;
  sl->mWinLength = W;
  sl->mWinType = win == Win::hann ? 2 : 6;
  sl->mSlopeSpectra.resize(S);
  for (int s = 0; s < S; ++s) {
    auto &v = sl->mSlopeSpectra[s];
    v.resize(bins);
    for (int i = 0; i < bins; ++i) {
      const size_t at = 2 * (static_cast<size_t>(s) * bins + i);
      v[i] = dorix::cplx<float>(static_cast<float>(t[at]), static_cast<float>(t[at + 1]));
    }
  }
  const std::vector<double> c = biasCoefs(win);
  sl->mBiasCoefs.resize(9);
  for (int i = 0; i < 9; ++i)
    sl->mBiasCoefs[i] = c[i];
  return sl;
}

// Sum of the window's values and of their squares, by numpy.
inline std::vector<double> windowSums(int W, Win win)
{
  return tavotest::numpy(std::string("W = ") + std::to_string(W) + "\nw = " + numpyWindow(win) +
                             "\nout = [w.sum(), (w * w).sum()]\n",
                         {});
}

// An analysis frame of FFT size N holding the packed spectrum spec: its
// amplitudes, phases, bin frequencies, peak lists from the amplitudes, every
// bin sinusoidal, the window's normalisation factors.
inline std::unique_ptr<DataFrameAna>
makeFrame(int N, int W, Win win, const std::vector<double> &spec, double rate = 44100.0)
{
  auto f = std::make_unique<DataFrameAna>(N + 2, eAMPFREPS_REP);
  const int L = N / 2;
  if (static_cast<int>(spec.size()) != 2 * L)
    return nullptr;
  f->fhead.mSampleRate = rate;
  f->fhead.mWinSize = W;
  f->fhead.mWindowSize = W;
  f->fhead.mInFrameStep = W / 8.0;
  f->fhead.mFrameStep = W / 8.0;
  const std::vector<double> sums = windowSums(W, win);
  if (sums.size() != 2)
    return nullptr;
  f->fhead.mWinNormFact = static_cast<float>(2 / sums[0]);
  f->mWinEnerNorm = static_cast<float>(4 / sums[1]);
  f->mvOriCplx.resize(L);
  for (int i = 0; i < L; ++i)
    f->mvOriCplx[i] =
        dorix::cplx<float>(static_cast<float>(spec[2 * i]), static_cast<float>(spec[2 * i + 1]));
  f->mOriCplxRefPos = 1;
  for (int k = 0; k <= L; ++k) {
    double re, im;
    if (k == 0) {
      re = spec[0], im = 0;
    } else if (k == L) {
      re = spec[1], im = 0;
    } else {
      re = spec[2 * k], im = spec[2 * k + 1];
    }
    f->mAmp[k] = static_cast<float>(std::hypot(re, im));
    f->mPha[k] = static_cast<float>(std::atan2(im, re));
    f->mFre[k] = static_cast<float>(k * rate / N);
  }
  f->mvBinClass.resize(L + 1);
  f->mvBinPhaseSync.resize(L + 1);
  for (int k = 0; k <= L; ++k) {
    f->mvBinClass[k] = 63;
    f->mvBinPhaseSync[k] = 0;
  }
  getMinMaxLists(f->mAmp, f->mvMinPos, f->mvMaxPos);
  f->mvRegionBounds = f->mvMinPos;
  return f;
}

// The index of the peak whose maximum bin is b, -1 when none.
inline int peakAt(const DataFrameAna &f, int b)
{
  for (int k = 0; k < f.mvMaxPos.length; ++k)
    if (f.mvMaxPos[k] == b)
      return k;
  return -1;
}

// An engine state whose window slot 0 lists one window of W samples with
// its Hann tables, and a peak processor sized for N at the rate.
struct ProcessorRig {
  Globals g;
  std::unique_ptr<PeakProcessor> pp;
  ProcessorRig(int N, int W, double rate = 44100.0)
  {
    g.mWindowLengths[0].resize(1);
    g.mWindowLengths[0][0] = W;
    g.mPeakSLInfo[0].push_back(makeTables(N, W, Win::hann, 8));
    pp = std::make_unique<PeakProcessor>(&g, g.mAnalysisParams[0], 0, 0);
    pp->setSize(N, rate);
    pp->mPeakReplaceLim = 10; // the replacement limit's documented default
  }
  const PeakSLInfo2<float> &sl() const { return *g.mPeakSLInfo[0][0]; }
};

} // namespace peakstest

#endif
