// A raw FFT module and an FFT analysis module of one channel, fed frame by
// frame from a signal as the patch runner feeds them.
#ifndef TORNEL_TESTS_ANALYSIS_RIG_H
#define TORNEL_TESTS_ANALYSIS_RIG_H

#include <functional>
#include <memory>
#include <vector>

#include "road.h"
#include "tornel/analysis/AnaFrame.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/data/FftFrame.h"
#include "tornel/kernel/trn.h"

namespace trntest {

// The W samples of x from pos (zeros past its end) into a signal frame at
// their own time; pos moves on by the hop.
inline void loadSignalFrame(DataFrame &in, const std::vector<float> &x, long long &pos, int W,
                            int hop, double sr)
{
  bool zero = true;
  for (int i = 0; i < W; ++i) {
    const long long k = pos + i;
    in.mBD[i] = k < static_cast<long long>(x.size()) ? x[static_cast<std::size_t>(k)] : 0.0f;
    zero = zero && in.mBD[i] == 0.0f;
  }
  in.mZero = zero;
  in.fhead.mInTime = double(pos) / sr;
  in.fhead.mEndOfStream = false;
  pos += hop;
}

struct AnalysisRig {
  Globals g;
  ParametresAnalyseur &p = g.mAnalysisParams[0];
  DataFrame in;
  std::unique_ptr<Module> raw;
  std::unique_ptr<Module_Analyseur> ana;
  int W;
  int hop;
  double sr;
  long long pos = 0;

  // `configure` sets the record (and the state) before the modules exist.
  AnalysisRig(int w, int fftSize, int h, const std::function<void(AnalysisRig &)> &configure = {},
              double rate = 44100, const char *window = "hanning")
      : in(w, eSIGNAL_REP, true),
        W(w),
        hop(h),
        sr(rate)
  {
    roadInit();
    p.mWindowName = window;
    p.mFftSize = fftSize;
    g.mNumChannels = 1;
    g.mFftAnalysers.assign(1, nullptr);
    g.mBreakPoints.initBP(BP_WINSIZE_0, w / rate);
    if (configure)
      configure(*this);
    in.fhead.mSampleRate = rate;
    in.fhead.mWinSize = w;
    in.fhead.mInFrameStep = h;
    raw.reset(new_raw_fft(&g, 0, 0, p, false));
    ana.reset(static_cast<Module_Analyseur *>(new_fft(&p, &g, 0, 0)));
    raw->connect(&in);
    ana->connect(raw->mOut);
  }
  Fft &fft() { return static_cast<Fft &>(*ana->mAnalysisMethod); }
  AnaFrame &out() { return static_cast<AnaFrame &>(*ana->mOut); }

  // Loads the next frame of x (zeros past its end) at its own time.
  void load(const std::vector<float> &x) { loadSignalFrame(in, x, pos, W, hop, sr); }
  // One input frame through both modules: the analysis module's result.
  int push()
  {
    raw->run(true);
    return ana->run(true);
  }
  int pushEnd()
  {
    in.fhead.mEndOfStream = true;
    return push();
  }
};

} // namespace trntest

#endif
