// A synthesis module on one or more channels, with its input frames, for
// the synthesis tests: frames are filled by hand and pushed through run.
#ifndef TORNEL_TESTS_SYNTHESIS_FIXTURE_H
#define TORNEL_TESTS_SYNTHESIS_FIXTURE_H

#include <functional>
#include <memory>
#include <vector>

#include "road.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/synthesis/synthese.h"

namespace trntest {

struct SynthRig {
  Globals g;
  int W, N;
  double sr;
  std::vector<std::unique_ptr<DataFrameAna>> in;
  std::vector<std::unique_ptr<Module_Synthese>> m;

  explicit SynthRig(int W_ = 1024, int N_ = 1024, double sr_ = 44100, int nc = 1,
                    const std::function<void(Globals &)> &cfg = {}, int code = eCOMPLEX_REP)
      : W(W_),
        N(N_),
        sr(sr_)
  {
    roadInit();
    g.mNumChannels = nc;
    g.mBreakPoints.initBP(BP_WINSIZE_0, W / sr);
    if (cfg)
      cfg(g);
    for (int c = 0; c < nc; ++c) {
      m.emplace_back(new_synthetiseur(&g, c));
      in.emplace_back(new DataFrameAna(N + 2, code));
      DataFrameAna &f = *in.back();
      f.fhead.mSampleRate = sr;
      f.fhead.mWinSize = W;
      f.fhead.mWindowSize = W;
    }
    for (int c = 0; c < nc; ++c)
      m[c]->connect(in[c].get());
  }

  // Sets the frame's time (seconds), the span of its parameter times (one
  // hop before it), its steps (samples) and its stretch.
  void time(int c, double t, double hop, double stretch = 1.0)
  {
    FrameHeader &h = in[c]->fhead;
    h.mInTime = t;
    h.mOrigTime = t;
    h.origTimes.resize(2);
    h.origTimes[0] = t - hop / sr;
    h.origTimes[1] = t;
    h.mvDilation.resize(2);
    h.mvDilation[0] = h.mvDilation[1] = stretch;
    h.mvTransposition.resize(2);
    h.mvTransposition[0] = h.mvTransposition[1] = 1.0;
    h.mInFrameStep = hop;
    h.mFrameStep = hop * stretch;
  }

  // Runs the module on its current input, then while it has more output;
  // the samples of every block are appended to out.
  int step(int c, std::vector<float> &out, bool process = true)
  {
    int r = m[c]->run(process);
    for (;;) {
      const DataFrame &o = *m[c]->mOut;
      if ((r == 0 || r == 2) && o.fhead.mWindowSize > 0)
        out.insert(out.end(), o.mBD.data, o.mBD.data + o.fhead.mWindowSize);
      if (r != 2)
        return r;
      r = m[c]->run(false);
    }
  }
};

} // namespace trntest

#endif
