// Two phase-synchronised channels decoded together, the frame queue's
// recycling lock, the weak-overlap warning and the ramp at the start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "synthesis_fixture.h"
#include "testing/python.h"
#include "testing/thrown.h"

using namespace trntest;

namespace {

// Amplitude/phase/frequency frames of two channels: bins 1 ... 4 of channel
// 0 follow channel 1 (code +1), bins 1 ... 4 of channel 1 point back (-1);
// every bin is its own reference within the channel except bin 2, which
// keeps its difference to bin 1.
void fillChannel(DataFrameAna &f, int c, int j)
{
  const int L = f.mAmp.length;
  f.mFre.resize(L);
  for (int k = 0; k < L; ++k) {
    f.mAmp[k] = 1.0f;
    f.mPha[k] = float(0.3 * k + 0.7 * c + 0.05 * j);
    f.mFre[k] = float(k) * float(f.fhead.mSampleRate) / float(2 * (L - 1));
  }
  f.mvBinChannelSync.resize(5);
  f.mvBinPhaseSync.resize(L);
  for (int k = 0; k < L; ++k)
    f.mvBinPhaseSync[k] = 0;
  f.mvBinPhaseSync[2] = -1;
  for (int k = 0; k < 5; ++k)
    f.mvBinChannelSync[k] = static_cast<signed char>(k == 0 ? 0 : c == 0 ? 1 : -1);
}

TEST(SynthesisChannels, TwoChannelsAreDecodedTogether)
{
  SynthRig r(
      64, 64, 44100, 2, [](Globals &g) { g.mParams.mIcpsFreq = 4000; }, eAMPFREPS_REP);
  ASSERT_GT(r.m[0]->mNumSyncBins, 0);
  std::vector<float> y0, y1;
  for (int c = 0; c < 2; ++c) {
    r.time(c, 0, 16);
    fillChannel(*r.in[c], c, 0);
    ASSERT_EQ(r.step(c, c == 0 ? y0 : y1), 0);
  }
  for (int j = 1; j < 4; ++j) {
    for (int c = 0; c < 2; ++c) {
      r.time(c, j * 16 / r.sr, 16);
      fillChannel(*r.in[c], c, j);
    }
    // Channel 0 decodes its phases only and waits for the last channel.
    r.step(0, y0);
    SynthFrame *f0 = r.m[0]->mFrames.back();
    EXPECT_EQ(f0->mCode & eMULTI_REP, eAMPPHAS_REP) << j;
    r.step(1, y1);
    SynthFrame *f1 = r.m[1]->mFrames.back();
    // The last channel finished both.
    EXPECT_EQ(f0->mCode & eMULTI_REP, eSIGNAL_REP) << j;
    EXPECT_EQ(f1->mCode & eMULTI_REP, eSIGNAL_REP) << j;
    // Channel 0's coded bins keep their analysis difference to channel 1;
    // bin 2 keeps its difference to bin 1 within the channel.
    auto wrap = [](double x) { return x - 2 * M_PI * std::nearbyint(x / (2 * M_PI)); };
    const dorix::DoriXVector<float> &p0 = r.m[0]->mPhases, &p1 = r.m[1]->mPhases;
    for (int k : {1, 3, 4}) {
      EXPECT_NEAR(f0->relPhases[k] - f1->relPhases[k], -0.7, 1e-5) << k;
      EXPECT_NEAR(wrap(p0[k] - (p1[k] - 0.7)), 0.0, 1e-5) << j << " " << k;
    }
    EXPECT_NEAR(wrap(p0[2] - (p0[1] + 0.3)), 0.0, 1e-5) << j;
  }
}

TEST(SynthesisChannels, RecycledFrameUnlocksTheQueue)
{
  SynthRig r(256, 256);
  trn_2_103_6::TRNQueue<SynthFrame *> &q = r.m[0]->mFrames;
  std::vector<float> y;
  for (int j = 0; j < 12; ++j) {
    r.time(0, j * 64 / r.sr, 64);
    r.step(0, y);
  }
  ASSERT_GT(q.mNumRecycled, 0u);
  SynthFrame *f = q.take_recycled();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(q.mLocked);
  SynthFrame other(r.m[0].get(), 256, 0, 256, 44100);
  EXPECT_EQ(tavotest::thrownText([&] { q.push_back(&other); }),
            "TRNQueue<T*>::push_back: TRNQueue is locked\n");
  q.push_back(f);
  EXPECT_FALSE(q.mLocked);
  EXPECT_EQ(q.back(), f);
}

TEST(SynthesisChannels, WeakOverlapWarnsOnce)
{
  SynthRig r(256, 256);
  clearCaptured();
  std::vector<float> y;
  for (int j = 0; j < 12; ++j) {
    r.time(0, j * 240 / r.sr, 240);
    std::fill(r.in[0]->mBD.begin(), r.in[0]->mBD.end(), 0.0f);
    r.in[0]->mBD[0] = 1.0f;
    r.step(0, y);
  }
  const std::string t = capturedText();
  const std::string w = LookupMessage("synthese:weaksynwinoverlap");
  const size_t first = t.find(w);
  ASSERT_NE(first, std::string::npos) << t;
  EXPECT_EQ(t.find(w, first + 1), std::string::npos) << t;
  EXPECT_GT(y.size(), 1000u);
}

TEST(SynthesisChannels, RampFadesIn)
{
  // The same frames with and without "-ramp".
  std::vector<float> y[2];
  for (int ramp = 0; ramp < 2; ++ramp) {
    SynthRig r(256, 256, 44100, 1, [&](Globals &g) { g.mParams.mRamp = ramp == 1; });
    for (int j = 0; j < 20; ++j) {
      r.time(0, j * 64 / r.sr, 64);
      for (int i = 0; i < r.in[0]->mBD.length; ++i)
        r.in[0]->mBD[i] = float(std::cos(0.37 * i + j));
      r.step(0, y[ramp]);
    }
  }
  ASSERT_EQ(y[0].size(), y[1].size());
  ASSERT_GT(y[0].size(), 400u);
  // Gain k * 2 / W (transposition 1) until it reaches 1 - 2 / W, then 1.
  const double step = 2.0 / 256;
  for (int k = 0; k < 400; ++k) {
    const double g = k * step < 1 - step ? k * step : 1.0;
    ASSERT_NEAR(y[1][size_t(k)], g * y[0][size_t(k)], 1e-5) << k;
  }
}

} // namespace
