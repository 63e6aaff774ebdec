// Hand-made analysis frames for the transient steps: an analyser with
// transient marking on, and frames whose amplitudes, peak regions and time
// reassignment the test sets, placed in the analyser's frame store.
#ifndef TORNEL_TESTS_TRANSIENTS_FIXTURE_H
#define TORNEL_TESTS_TRANSIENTS_FIXTURE_H

#include <functional>
#include <vector>

#include "analysis_rig.h"

namespace trntest {

constexpr double kOpenEnd = 4.611686018427388e18;
constexpr double kUnsetStart = -4.611686018427388e18;

inline void marking(AnalysisRig &r)
{
  r.p.mOTMark = true;
  r.p.mEncoding = 2048;
}

inline void preserving(AnalysisRig &r)
{
  r.p.mPSwitch = true;
  r.p.mEncoding = 2048;
}

// An analyser of 1024-sample windows, FFT size 2048, hop 256, with
// transient marking on (or set by configure).
struct TransientRig : AnalysisRig {
  explicit TransientRig(const std::function<void(AnalysisRig &)> &configure = marking, int w = 1024,
                        int n = 2048, int h = 256)
      : AnalysisRig(w, n, h, configure)
  {}
  // A frame at time t for the store: all amplitudes a, no peaks.
  AnaFrame *frame(double t, float a = 0.0f)
  {
    Fft &f = fft();
    auto *F = new AnaFrame(f.mFftSize + 2, f.mOutputCode, true);
    F->fhead.mInTime = t;
    F->fhead.mOrigTime = t;
    F->fhead.mWinSize = W;
    F->fhead.mWindowSize = W;
    F->fhead.mInFrameStep = hop;
    F->fhead.mSampleRate = sr;
    for (int b = 0; b < F->mAmp.size(); ++b) {
      F->mAmp[b] = a;
      F->mPha[b] = 0;
    }
    F->initReassT(true);
    return F;
  }
  // Peaks at the given bins, regions split halfway between them, covering
  // bins 0 .. N/2.
  static void peaks(AnaFrame &F, const std::vector<int> &at)
  {
    const int bins = F.mAmp.size();
    F.mvMaxPos.resize(0);
    F.mvMinPos.resize(0);
    F.mvRegionBounds.resize(0);
    F.mvMinPos.push_back(0);
    F.mvRegionBounds.push_back(0);
    for (std::size_t k = 0; k < at.size(); ++k) {
      F.mvMaxPos.push_back(at[k]);
      const int b = k + 1 < at.size() ? (at[k] + at[k + 1]) / 2 : bins - 1;
      F.mvMinPos.push_back(b);
      F.mvRegionBounds.push_back(k + 1 < at.size() ? b : bins);
    }
  }
};

} // namespace trntest

#endif
