// An LPC analysis module of one channel fed with signal frames, either
// directly (the analyser windows them) or through the raw FFT module.
#ifndef TORNEL_TESTS_LPC_RIG_H
#define TORNEL_TESTS_LPC_RIG_H

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "road.h"
#include "tornel/analysis/analyse-lpc.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/data/SWindow.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"

namespace trntest {

// g comes first because p refers into it; ana and raw come last, so they are destroyed before the
// state and input frame they were given.
struct LpcRig {
  Globals g;
  ParametresAnalyseur &p = g.mAnalysisParams[0];
  DataFrame in;
  std::unique_ptr<Module> raw;
  std::unique_ptr<Module_Analyseur> ana;
  int W;
  double sr;

  // configure sees the defaults and may change them before the modules are built. The header's
  // rate, window size and step are written after it, so changes to those three are lost.
  LpcRig(const char *type, int w, int n, const std::function<void(LpcRig &)> &configure = {},
         bool throughRawFft = false, double rate = 44100)
      : in(w, 0x1000, true),
        W(w),
        sr(rate)
  {
    roadInit();
    p.mAnalysisType = type;
    p.mWindowName = "hanning";
    p.mFftSize = n;
    g.mNumChannels = 1;
    g.mBreakPoints.initBP(BP_WINSIZE_0, w / rate);
    if (configure)
      configure(*this);
    in.fhead.mSampleRate = rate;
    in.fhead.mWinSize = w;
    in.fhead.mInFrameStep = w / 4;
    ana.reset(static_cast<Module_Analyseur *>(new_lpc(&p, &g, 0, 0)));
    if (throughRawFft) {
      raw.reset(new_raw_fft(&g, 0, 0, p, false));
      raw->connect(&in);
      ana->connect(raw->mOut);
    } else {
      ana->connect(&in);
    }
  }
  Lpc &lpc() { return static_cast<Lpc &>(*ana->mAnalysisMethod); }
  DataFrame &out() { return *ana->mOut; }
  // Needs a non-empty window list for channel 0.
  const SWindow &window() const { return g.mWindows[0].front(); }

  // Each call reads x from its start, at most W samples, and pads a shorter x with zeros; no
  // position is kept between calls.
  int push(const std::vector<float> &x, double t = 0.0)
  {
    bool zero = true;
    for (int i = 0; i < W; ++i) {
      in.mBD[i] = i < static_cast<int>(x.size()) ? x[static_cast<std::size_t>(i)] : 0.0f;
      zero = zero && in.mBD[i] == 0.0f;
    }
    // Set only if all W samples are exactly zero, as with an empty x.
    in.mZero = zero;
    in.fhead.mInTime = t;
    in.fhead.mEndOfStream = false;
    if (raw)
      raw->run(true);
    // Points the analyser at this frame's source, which analyse() then reads again through mIn.
    ana->mIn = raw ? raw->mOut : &in;
    return ana->run(true);
  }
  // The analyser's own run state for a frame (ISZERO, ISACTIV).
  int analyse(const std::vector<float> &x)
  {
    // Fills the frame and sets mIn; its own result is dropped in favour of the direct run_analysis
    // call on the same frame.
    push(x);
    return lpc().run_analysis(ana->mIn, ana->mOut);
  }
  std::vector<float> amps() { return slice(out().mAmp); }
  std::vector<float> phases() { return slice(out().mPha); }
  static std::vector<float> slice(const dorix::VectorSlice<float> &s)
  {
    std::vector<float> v(static_cast<std::size_t>(s.size()));
    for (int i = 0; i < s.size(); ++i)
      v[static_cast<std::size_t>(i)] = s[i];
    return v;
  }
};

// An AR process of the given polynomial (a0 = 1) driven by white noise.
inline std::vector<float> arProcess(const std::vector<double> &a, int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, 0.1);
  // The 500 extra leading samples let the start from silence die out and are cut off on return.
  std::vector<double> y(static_cast<std::size_t>(n) + 500, 0.0);
  for (std::size_t t = 0; t < y.size(); ++t) {
    double v = d(rng);
    // a[0] is never read but taken as 1; k <= t keeps the recursion inside y. With a = {1, -0.5},
    // y[t] is the noise plus 0.5 * y[t - 1].
    for (std::size_t k = 1; k < a.size() && k <= t; ++k)
      v -= a[k] * y[t - k];
    y[t] = v;
  }
  return std::vector<float>(y.begin() + 500, y.end());
}

// A stable order-10 polynomial: five pole pairs.
inline std::vector<double> order10()
{
  const double r[5] = {0.8, 0.75, 0.7, 0.75, 0.7};
  const double f[5] = {0.05, 0.13, 0.22, 0.31, 0.42}; // cycles per sample
  std::vector<double> a{1.0};
  for (int i = 0; i < 5; ++i) {
    // A conjugate pole pair of radius r gives the factor 1 + c1 z^-1 + c2 z^-2; for r = 0.8, f =
    // 0.05, c1 is about -1.522 and c2 is 0.64. All radii are below 1, hence the stability.
    const double c1 = -2 * r[i] * std::cos(2 * M_PI * f[i]), c2 = r[i] * r[i];
    // Multiplying by one factor adds two coefficients, so five rounds grow a from 1 to 11.
    std::vector<double> b(a.size() + 2, 0.0);
    for (std::size_t k = 0; k < a.size(); ++k) {
      b[k] += a[k];
      b[k + 1] += c1 * a[k];
      b[k + 2] += c2 * a[k];
    }
    a = b;
  }
  return a;
}

// |1 / A(e^{i 2 pi f / sr})| of the polynomial a (a0 = 1).
inline double allPoleResponse(const std::vector<double> &a, double f, double sr)
{
  // Sums A on the unit circle; the sign of im does not affect the magnitude. For a = {1, -0.5}, f
  // = 0 gives 1 / 0.5 = 2.
  double re = 0, im = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    re += a[k] * std::cos(2 * M_PI * f / sr * double(k));
    im -= a[k] * std::sin(2 * M_PI * f / sr * double(k));
  }
  return 1.0 / std::hypot(re, im);
}

} // namespace trntest

#endif
