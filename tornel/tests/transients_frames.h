// The transient state of every frame an analyser delivers for a signal.
#ifndef TORNEL_TESTS_TRANSIENTS_FRAMES_H
#define TORNEL_TESTS_TRANSIENTS_FRAMES_H

#include <vector>

#include "transients_fixture.h"

namespace trntest {

struct FrameState {
  double t = 0;
  bool attack = false, decay = false, over = false, afterSilence = false;
  double start = 0, end = 0, hold = 0;
  int kind = 0;
  std::vector<float> data; // the transient description
};

inline FrameState stateOf(const AnaFrame &f)
{
  FrameState s;
  s.t = f.fhead.mInTime;
  s.attack = f.mTransAttack;
  s.decay = f.mTransDecay;
  s.over = f.mTransOver;
  s.afterSilence = f.mTransAfterSilence;
  s.start = f.mTransStartTime;
  s.end = f.mTransEndTime;
  s.hold = f.mTransHoldTime;
  s.kind = f.fhead.mAnaDataKind;
  for (int i = 0; i < f.fhead.mvAnaData.size(); ++i)
    s.data.push_back(f.fhead.mvAnaData[i]);
  return s;
}

// Every frame of x through the rig (at the time of its centre), then the end of the stream and the
// drain; frames from index partialFrom on are marked partial.
inline std::vector<FrameState> frameStates(AnalysisRig &r, const std::vector<float> &x,
                                           int partialFrom = -1)
{
  std::vector<FrameState> out;
  auto collect = [&](int s) {
    while (s == 0 || s == 2) {
      if (!r.out().fhead.mEndOfStream)
        out.push_back(stateOf(r.out()));
      if (s != 2)
        break;
      s = r.ana->run(false);
    }
  };
  for (int i = 0; r.pos + r.W <= static_cast<long long>(x.size()); ++i) {
    // Frames at the time of their centre sample.
    const double t = (double(r.pos) + (r.W - 1) / 2.0) / r.sr;
    r.load(x);
    r.in.fhead.mInTime = t;
    r.in.fhead.mValidSamples = partialFrom >= 0 && i >= partialFrom ? r.W / 2 : 0;
    collect(r.push());
  }
  r.in.fhead.mValidSamples = 0;
  collect(r.pushEnd());
  for (int guard = 0; guard < 100000; ++guard) {
    const int s = r.ana->run(false);
    if (s < 0)
      break;
    collect(s);
  }
  return out;
}

// The frames with an accepted transient description.
inline std::vector<FrameState> described(const std::vector<FrameState> &v)
{
  std::vector<FrameState> out;
  for (const FrameState &s : v)
    if (s.kind == 1 && s.data.size() == 4)
      out.push_back(s);
  return out;
}

} // namespace trntest

#endif
