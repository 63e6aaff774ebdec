// A raw FFT module and an f0 analysis module of one channel, fed frame by
// frame from a signal.
#ifndef TORNEL_TESTS_F0_RIG_H
#define TORNEL_TESTS_F0_RIG_H

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis_rig.h"
#include "road.h"
#include "tornel/analysis/analyse-f0.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"

namespace trntest {

struct F0Rig {
  Globals g;
  ParametresAnalyseur &p = g.mAnalysisParams[0];
  DataFrame in;
  std::unique_ptr<Module> raw;
  std::unique_ptr<Module_Analyseur> ana;
  int W, hop;
  double sr;
  long long pos = 0;
  // Added to each frame's time: (W - 1) / 2 / sr gives the engine's frame
  // times, those of the window centres.
  double timeOffset = 0;

  F0Rig(const std::string &options, double rate = 44100, int w = 2048, int n = 4096, int h = 256,
        const std::function<void(F0Rig &)> &configure = {})
      : in(w, 0x1000, true),
        W(w),
        hop(h),
        sr(rate)
  {
    roadInit();
    p.mAnalysisType = "f0";
    p.mF0Params = options;
    p.mWindowName = "blackman";
    p.mFftSize = n;
    g.mNumChannels = 1;
    g.mFftAnalysers.assign(1, nullptr);
    g.mBreakPoints.initBP(BP_WINSIZE_0, w / rate);
    if (configure)
      configure(*this);
    in.fhead.mSampleRate = rate;
    in.fhead.mWinSize = w;
    in.fhead.mInFrameStep = h;
    ana.reset(static_cast<Module_Analyseur *>(new_f0(&p, &g, 0, 0)));
    raw.reset(new_raw_fft(&g, 0, 0, p, false));
    raw->connect(&in);
    ana->connect(raw->mOut);
  }
  analyseurf0 &f0() { return static_cast<analyseurf0 &>(*ana->mAnalysisMethod); }
  DataFrame &out() { return *ana->mOut; }

  // The analyser's run state for the next frame of x.
  int analyse(const std::vector<float> &x)
  {
    loadSignalFrame(in, x, pos, W, hop, sr);
    in.fhead.mInTime += timeOffset;
    raw->run(true);
    ana->mIn = raw->mOut;
    return f0().run_analysis(raw->mOut, ana->mOut);
  }
  // The end of the input.
  int analyseEnd()
  {
    in.fhead.mEndOfStream = true;
    raw->run(true);
    return f0().run_analysis(raw->mOut, ana->mOut);
  }
  std::vector<float> record() const
  {
    const auto &v = ana->mOut->fhead.mvAnaData;
    return std::vector<float>(v.data, v.data + v.size());
  }
};

// Eight partials of amplitude 1/k.
inline std::vector<float> harmonicTone(double f0, double sr, int n)
{
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int k = 1; k <= 8; ++k)
    for (int i = 0; i < n; ++i)
      x[static_cast<std::size_t>(i)] += float(0.3 / k * std::sin(2 * M_PI * k * f0 * i / sr + k));
  return x;
}

} // namespace trntest

#endif
