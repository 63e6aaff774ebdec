// Transient validation on hand-made frames: one channel and linked
// channels, the levels, the minimum offset and the comparison bits, adopted
// attacks, the walk back of a rejected transient, the wait for the newest
// frames and the release of at most two frames per call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "transients_fixture.h"

namespace {

using trntest::TransientRig;

struct VFrame {
  double t;
  bool over = false, restart = false, attack = false, decay = false, afterSilence = false;
  float strength = 0, amp = 0;
  double start = 0, end = 0;
};

VFrame closed(double t, float strength, float amp, bool afterSilence = false)
{
  VFrame v{t};
  v.over = true;
  v.strength = strength;
  v.amp = amp;
  v.start = t - 0.02;
  v.end = t - 0.005;
  v.afterSilence = afterSilence;
  return v;
}

VFrame adopted(double t)
{
  VFrame v{t};
  v.restart = true;
  return v;
}

VFrame running(double t, bool attack)
{
  VFrame v{t};
  v.attack = attack;
  v.decay = !attack;
  return v;
}

// An analyser whose store holds the frames; validation starts at the first
// and stops before frame `sync` (the store's end when it is past the last).
struct ValidRig {
  TransientRig r;
  Fft &f;
  std::vector<AnaFrame *> frames;

  ValidRig(const std::vector<VFrame> &v, double delay, float minOffset = 0, int mode = 0,
           std::size_t sync = 1000)
      : f(r.fft())
  {
    for (const VFrame &x : v) {
      AnaFrame *F = r.frame(x.t);
      F->mTransOver = x.over;
      F->mTransRestart = x.restart;
      F->mTransAttack = x.attack;
      F->mTransDecay = x.decay;
      F->mTransAfterSilence = x.afterSilence;
      F->mTransStrength = x.strength;
      F->mTransPeakAmp = x.amp;
      F->mTransStartTime = x.start;
      F->mTransEndTime = x.end;
      F->fhead.mAnaDataKind = 0;
      const Fft::FrameIt it = f.mFrameStore.push_back(F);
      if (frames.empty())
        f.mTransValidIt = f.mCurrFrameTransDet = it;
      if (frames.size() == sync)
        f.mTransSyncIt = it;
      frames.push_back(F);
    }
    if (sync >= frames.size())
      f.mTransSyncIt = f.mFrameStore.end();
    r.g.mMaxLookAhead[0] = delay;
    f.mTDMinOffset = minOffset;
    f.mTDEvalStrengthMode = mode;
  }
  void levels(const char *minRel, const char *minAmp)
  {
    f.mTDMinRelLevel.mSpec = minRel;
    f.mTDMinRelLevel.init_nosc_from_local(r.g.mRtParams, 0, 0);
    f.mTDMinAmpLevel.mSpec = minAmp;
    f.mTDMinAmpLevel.init_nosc_from_local(r.g.mRtParams, 0, 0);
  }
  // Validates until every frame is done (or calls run out).
  void run(int calls = 100)
  {
    for (int i = 0; i < calls && f.mCurrFrameTransDet != f.mTransSyncIt; ++i)
      f.afpMoveCurrFrameTransDet();
    f.afpMoveCurrFrameTransDet();
  }
  bool accepted(int i) const
  {
    const AnaFrame &F = *frames[static_cast<std::size_t>(i)];
    return F.fhead.mAnaDataKind == 1 && F.fhead.mvAnaData.size() == 4;
  }
  int marked() const
  {
    int n = 0;
    for (const AnaFrame *F : frames)
      n += F->fhead.mAnaDataKind == 1;
    return n;
  }
};

TEST(TransientValidation, EdgeCases)
{
  struct Row {
    const char *what;
    std::vector<VFrame> frames;
    double delay;
    float minOffset;
    int mode;
    std::vector<int> accepted; // indices with a description
  };
  const double h = 0.01;
  const Row rows[] = {
      {"no candidate", {VFrame{0}, VFrame{h}, running(2 * h, true), VFrame{3 * h}}, 0, 0, 0, {}},
      {"both accepted without offset",
       {closed(0, 0.5f, 0.1f), closed(h, 0.9f, 0.2f), VFrame{2 * h}},
       0,
       0,
       0,
       {0, 1}},
      {"strength decides",
       {closed(0, 0.5f, 0.3f), closed(h, 0.9f, 0.1f), VFrame{2 * h}},
       1,
       0.05f,
       0,
       {1}},
      {"amplitude decides",
       {closed(0, 0.5f, 0.3f), closed(h, 0.9f, 0.1f), VFrame{2 * h}},
       1,
       0.05f,
       8,
       {0}},
      {"product decides",
       {closed(0, 0.5f, 0.3f), closed(h, 0.9f, 0.1f), VFrame{2 * h}},
       1,
       0.05f,
       16,
       {0}},
      {"equal values both survive",
       {closed(0, 0.5f, 0.3f), closed(h, 0.5f, 0.3f), VFrame{2 * h}},
       1,
       0.05f,
       0,
       {0, 1}},
      {"after silence compared by amplitude",
       {closed(0, 0.5f, 0.3f, true), closed(h, 0.9f, 0.1f), VFrame{2 * h}},
       1,
       0.05f,
       0,
       {0}},
      {"bit 5: after silence compared like any other",
       {closed(0, 0.5f, 0.3f, true), closed(h, 0.9f, 0.1f), VFrame{2 * h}},
       1,
       0.05f,
       32,
       {1}},
      {"outside the offset",
       {closed(0, 0.5f, 0.3f), VFrame{h}, VFrame{2 * h}, closed(3 * h, 0.9f, 0.1f), VFrame{4 * h}},
       1,
       0.025f,
       0,
       {0, 3}},
      {"adopted loses against a closed one",
       {adopted(0), closed(h, 0.1f, 0.01f), VFrame{2 * h}},
       1,
       0.05f,
       0,
       {1}},
      {"closed never loses against an adopted one",
       {closed(0, 0.1f, 0.01f), adopted(h), VFrame{2 * h}},
       1,
       0.05f,
       0,
       {0}},
      {"the later adopted one wins", {adopted(0), adopted(h), VFrame{2 * h}}, 1, 0.05f, 0, {1}},
  };
  for (const Row &w : rows) {
    ValidRig v(w.frames, w.delay, w.minOffset, w.mode);
    v.run();
    EXPECT_EQ(v.marked(), static_cast<int>(w.frames.size())) << w.what;
    std::vector<int> got;
    for (std::size_t i = 0; i < w.frames.size(); ++i)
      if (v.accepted(static_cast<int>(i)))
        got.push_back(static_cast<int>(i));
    EXPECT_EQ(got, w.accepted) << w.what;
    for (std::size_t i = 0; i < w.frames.size(); ++i) {
      const AnaFrame &F = *v.frames[i];
      EXPECT_EQ(F.mTransOver || F.mTransRestart, v.accepted(static_cast<int>(i))) << w.what << i;
    }
  }
}

TEST(TransientValidation, DescriptionAndLevels)
{
  ValidRig v(
      {closed(1.0, 0.5f, 0.3f), closed(1.1, 0.2f, 0.3f), closed(1.2, 0.5f, 0.01f), VFrame{1.3}},
      1.0);
  v.levels("0.3", "0.05");
  v.run();
  ASSERT_TRUE(v.accepted(0));
  const auto &d = v.frames[0]->fhead.mvAnaData;
  EXPECT_FLOAT_EQ(d[0], -0.02f);
  EXPECT_FLOAT_EQ(d[1], -0.005f);
  EXPECT_FLOAT_EQ(d[2], 0.5f);
  EXPECT_FLOAT_EQ(d[3], 0.3f);
  EXPECT_FALSE(v.accepted(1)); // strength below 0.3
  EXPECT_FALSE(v.accepted(2)); // amplitude below 0.05
  // Without a validation delay the levels are 0.
  ValidRig w(
      {closed(1.0, 0.5f, 0.3f), closed(1.1, 0.2f, 0.3f), closed(1.2, 0.5f, 0.01f), VFrame{1.3}},
      0.0);
  w.levels("0.3", "0.05");
  w.run();
  EXPECT_TRUE(w.accepted(1) && w.accepted(2));
}

TEST(TransientValidation, RejectedTransientTakesItsAttackAndDecay)
{
  const double h = 0.01;
  ValidRig v({running(0, true), VFrame{h}, running(2 * h, true), running(3 * h, false),
              closed(4 * h, 0.9f, 0.5f), running(5 * h, true), running(6 * h, false),
              closed(7 * h, 0.1f, 0.5f), VFrame{8 * h}},
             1.0, 0.05f);
  v.frames[4]->mTransDecay = false;
  v.run();
  EXPECT_TRUE(v.accepted(4));
  EXPECT_FALSE(v.accepted(7));
  // Frames 5 and 6 lose their attack and decay; the walk stops at the close
  // in frame 4, which keeps its own.
  EXPECT_FALSE(v.frames[5]->mTransAttack || v.frames[6]->mTransDecay);
  EXPECT_TRUE(v.frames[2]->mTransAttack && v.frames[3]->mTransDecay);
  EXPECT_TRUE(v.frames[4]->mTransOver);
  EXPECT_TRUE(v.frames[0]->mTransAttack); // before a frame without state
}

TEST(TransientValidation, NewestFramesWaitAndTheReleaseMovesTwoAtATime)
{
  const double h = 0.01;
  std::vector<VFrame> f;
  for (int i = 0; i < 10; ++i)
    f.push_back(VFrame{i * h});
  // Validation up to frame 8, an offset of 2.5 hops: frames up to 5 only.
  ValidRig v(f, 0.0, 0.025f, 0, 8);
  v.f.afpMoveCurrFrameTransDet();
  EXPECT_EQ(*v.f.mCurrFrameTransDet, v.frames[6]);
  EXPECT_EQ(v.marked(), 6);
  // No delay: two frames released per call, never past the validation.
  EXPECT_EQ(*v.f.mTransValidIt, v.frames[2]);
  v.f.afpMoveCurrFrameTransDet();
  EXPECT_EQ(*v.f.mTransValidIt, v.frames[4]);
  v.f.afpMoveCurrFrameTransDet();
  v.f.afpMoveCurrFrameTransDet();
  EXPECT_EQ(*v.f.mTransValidIt, v.frames[6]);
  // With a delay, only frames older than the last one looked at by it.
  ValidRig w(f, 0.035, 0.0f, 0, 9);
  w.f.afpMoveCurrFrameTransDet();
  EXPECT_EQ(w.marked(), 9);
  EXPECT_EQ(*w.f.mTransValidIt, w.frames[2]);
  // tl = 0.08: released while older than 0.045; a call that looks at no
  // frame releases none.
  w.f.afpMoveCurrFrameTransDet();
  EXPECT_EQ(*w.f.mTransValidIt, w.frames[2]);
  // Once the end of the input is in the store, two per call up to the
  // validation position.
  AnaFrame *eos = w.r.frame(0.1);
  eos->fhead.mEndOfStream = true;
  w.f.mFrameStore.push_back(eos);
  for (int i = 0; i < 5; ++i)
    w.f.afpMoveCurrFrameTransDet();
  EXPECT_EQ(*w.f.mTransValidIt, w.frames[9]);
}

TEST(TransientValidation, LinkedChannels)
{
  const double h = 0.01;
  // Channel 1 closes at frame 2; channel 2 adopted the attack there.
  ValidRig a({VFrame{0}, running(h, true), closed(2 * h, 0.5f, 0.2f), VFrame{3 * h}}, 1.0, 0.015f);
  ValidRig b({VFrame{0}, running(h, true), adopted(2 * h), VFrame{3 * h}}, 1.0, 0.015f);
  std::vector<Fft *> both = {&a.f, &b.f};
  moveSyncFrameTransDet(both);
  ASSERT_TRUE(a.accepted(2));
  ASSERT_TRUE(b.accepted(2));
  const auto &d = b.frames[2]->fhead.mvAnaData;
  EXPECT_FLOAT_EQ(d[0], -0.02f); // channel 1's start and end
  EXPECT_FLOAT_EQ(d[1], -0.005f);
  EXPECT_EQ(d[2], 0.0f);
  EXPECT_EQ(d[3], 0.0f);
  EXPECT_EQ(a.marked() + b.marked(), 8);
  // An accepted step where a channel's frame has neither: its attack before
  // it goes back to the previous close.
  ValidRig c({VFrame{0}, running(h, true), closed(2 * h, 0.5f, 0.2f), VFrame{3 * h}}, 1.0, 0.015f);
  ValidRig e({VFrame{0}, running(h, true), VFrame{2 * h}, VFrame{3 * h}}, 1.0, 0.015f);
  std::vector<Fft *> ce = {&c.f, &e.f};
  moveSyncFrameTransDet(ce);
  EXPECT_TRUE(c.accepted(2));
  EXPECT_FALSE(e.accepted(2));
  EXPECT_FALSE(e.frames[1]->mTransAttack);
  EXPECT_TRUE(c.frames[1]->mTransAttack);
  // A step that is not accepted: the weak close goes, the adoption too.
  ValidRig g({VFrame{0}, running(h, true), closed(2 * h, 0.1f, 0.2f), VFrame{3 * h}}, 1.0, 0.015f);
  ValidRig k({VFrame{0}, VFrame{h}, adopted(2 * h), VFrame{3 * h}}, 1.0, 0.015f);
  g.levels("0.3", "0");
  std::vector<Fft *> gk = {&g.f, &k.f};
  moveSyncFrameTransDet(gk);
  EXPECT_FALSE(g.accepted(2) || k.accepted(2));
  EXPECT_FALSE(g.frames[1]->mTransAttack);
  EXPECT_FALSE(k.frames[2]->mTransRestart);
}

} // namespace
