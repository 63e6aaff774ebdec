// A raw FFT module and a true-envelope module of one channel, whose output
// frame is loaded with a log envelope or which is fed signal frames, and the
// log envelope of a stable all-pole model.
#ifndef TORNEL_TESTS_TENV_RIG_H
#define TORNEL_TESTS_TENV_RIG_H

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analysis_rig.h"
#include "road.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/analysis/analyse-tenv.h"
#include "tornel/kernel/trn.h"

namespace trntest {

// A raw FFT module and a true-envelope module of one channel.
struct TEnvRig {
  Globals g;
  ParametresAnalyseur &p = g.mAnalysisParams[0];
  DataFrame in;
  std::unique_ptr<Module> raw;
  std::unique_ptr<Module_Analyseur> ana;
  int W;
  int N;
  long long pos = 0;

  TEnvRig(const char *type, int w, int n, const std::function<void(TEnvRig &)> &configure = {})
      : in(w, eSIGNAL_REP, true),
        W(w),
        N(n)
  {
    roadInit();
    p.mAnalysisType = type;
    p.mWindowName = "hanning";
    p.mFftSize = n;
    g.mNumChannels = 1;
    g.mFftAnalysers.assign(1, nullptr);
    g.mBreakPoints.initBP(BP_WINSIZE_0, w / 44100.0);
    if (configure)
      configure(*this);
    in.fhead.mSampleRate = 44100;
    in.fhead.mWinSize = w;
    in.fhead.mInFrameStep = w / 4;
    raw.reset(new_raw_fft(&g, 0, 0, p, false));
    ana.reset(static_cast<Module_Analyseur *>(new_tenv(&p, &g, 0, 0)));
    raw->connect(&in);
    ana->connect(raw->mOut);
  }
  TEnv &tenv() { return static_cast<TEnv &>(*ana->mAnalysisMethod); }
  DataFrame &out() { return *ana->mOut; }
  // The output frame carrying the log envelope `logEnv` and phases `pha`.
  void load(const std::vector<float> &logEnv, const std::vector<float> &pha, bool zero = false)
  {
    DataFrame &o = out();
    for (int i = 0; i <= N / 2; ++i) {
      o.mAmp[i] = logEnv[static_cast<std::size_t>(i)];
      o.mPha[i] = pha[static_cast<std::size_t>(i)];
    }
    o.mZero = zero;
    o.fhead.mValidSamples = N;
  }
  // The next signal frame of x (a quarter window on) through both modules,
  // with one segment boundary at the frame.
  void step(const std::vector<float> &x)
  {
    loadSignalFrame(in, x, pos, W, W / 4, 44100);
    in.fhead.origTimes.resize(1);
    in.fhead.origTimes[0] = in.fhead.mInTime;
    raw->run(true);
    ana->run(true);
  }
};

// ln|1/A| of a stable order-10 all-pole model on N/2 + 1 bins.
inline std::vector<float> allPoleLogEnvelope(int N)
{
  const double poles[5][2] = {{0.95, 0.2}, {0.9, 0.6}, {0.85, 1.1}, {0.8, 1.9}, {0.7, 2.6}};
  std::vector<float> e(static_cast<std::size_t>(N / 2 + 1));
  for (int k = 0; k <= N / 2; ++k) {
    const double w = 2 * M_PI * k / N;
    double lg = 0;
    for (const auto &pl : poles) {
      // |1 - 2 r cos(t) z^-1 + r^2 z^-2| at z = e^{jw}
      const double re =
          1 - 2 * pl[0] * std::cos(pl[1]) * std::cos(w) + pl[0] * pl[0] * std::cos(2 * w);
      const double im = 2 * pl[0] * std::cos(pl[1]) * std::sin(w) - pl[0] * pl[0] * std::sin(2 * w);
      lg -= 0.5 * std::log(re * re + im * im);
    }
    e[static_cast<std::size_t>(k)] = static_cast<float>(lg);
  }
  return e;
}

} // namespace trntest

#endif
