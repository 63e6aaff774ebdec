// The FFT analyser's frame pipeline: direct and look-ahead modes with the
// later steps off, end of stream and draining, the wait for other channels,
// frame reuse, the adjusted minimum list, the refusals, and the skip and
// loop results while a step holds frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis_rig.h"
#include "tornel/analysis/PeakProcessor.h"

namespace {

using trntest::AnalysisRig;
using trntest::text;

std::vector<float> noise(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, 0.3f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float &v : x)
    v = d(rng);
  return x;
}

void remix(AnalysisRig &r)
{
  r.p.mVuRemix = "1,1";
  r.p.mEncoding = 2048;
}

std::uint64_t framesHeld(Fft &f)
{
  return f.mFrameStore.mNumQueued + f.mFrameStore.mNumRecycled;
}

TEST(FftPipeline, DirectModeReturnsTheFirstProcessing)
{
  AnalysisRig r(512, 1024, 128);
  Fft &f = r.fft();
  ASSERT_FALSE(f.mLookAhead);
  const std::vector<float> x = noise(4096, 1);
  r.load(x);
  r.raw->run(true);
  EXPECT_EQ(f.run_analysis(r.raw->mOut, r.ana->mOut), ISACTIV);
  EXPECT_EQ(f.mFrameStore.size(), 0u);
  r.load(std::vector<float>());
  r.raw->run(true);
  EXPECT_EQ(f.run_analysis(r.raw->mOut, r.ana->mOut), ISZERO);
  EXPECT_TRUE(r.out().mZero);
  EXPECT_EQ(f.mFrameStore.size(), 0u);
  // The end of the stream, then every call reports it.
  r.in.fhead.mEndOfStream = true;
  EXPECT_EQ(r.push(), -1);
  EXPECT_EQ(r.ana->run(false), -1);
}

TEST(FftPipeline, LookAheadModeWithTheLaterStepsOff)
{
  AnalysisRig r(512, 1024, 128, remix);
  Fft &f = r.fft();
  ASSERT_TRUE(f.mLookAhead);
  ASSERT_TRUE(f.mVuSinMix.mBound);
  EXPECT_EQ(f.mFrameStore.size(), 1u); // the history frame
  const std::vector<float> x = noise(8192, 2);
  for (int i = 0; i < 6; ++i) {
    r.load(x);
    const double t = r.in.fhead.mInTime;
    EXPECT_EQ(r.push(), 0) << i;
    EXPECT_EQ(r.out().fhead.mInTime, t) << i; // each frame at its own time
    EXPECT_EQ(f.mTransDetIt, f.mFrameStore.end());
    EXPECT_EQ(f.mPeakProcIt, f.mFrameStore.end());
  }
  EXPECT_EQ(f.mFrameStore.size(), 0u);
  EXPECT_EQ(r.g.mFftAnalysers[0], &f);
  // End of stream; a drain call after it leaves the store alone.
  EXPECT_EQ(r.pushEnd(), -1);
  const std::uint64_t held = framesHeld(f);
  EXPECT_EQ(r.ana->run(false), -1);
  EXPECT_EQ(framesHeld(f), held);
  EXPECT_TRUE(r.out().fhead.mEndOfStream);
}

TEST(FftPipeline, RepeatedEndOfStreamIsStoredOnce)
{
  // The store ends with an end-of-stream frame not yet delivered, with and
  // without a free frame to take for the next input.
  for (bool withFree : {false, true}) {
    AnalysisRig r(512, 1024, 128, remix);
    Fft &f = r.fft();
    r.load(noise(2048, 3));
    r.push();
    Fft::FrameStore &s = f.mFrameStore;
    if (!withFree) {
      for (AnaFrame *a : s.mRecycled)
        delete a;
      s.mRecycled.clear();
      s.mNumRecycled = 0;
    }
    AnaFrame *eos = new AnaFrame(1026, 2048, false);
    eos->fhead.mEndOfStream = true;
    f.mOutputIt = s.push_back(eos);
    const std::uint64_t queued = s.size(), free = s.mNumRecycled;
    r.in.fhead.mEndOfStream = true;
    r.raw->run(true);
    EXPECT_EQ(f.run_analysis(r.raw->mOut, r.ana->mOut), ISEOF);
    EXPECT_FALSE(s.mLocked) << withFree;
    // Not stored again; the frame taken is on the free list.
    EXPECT_EQ(s.size() + s.mNumRecycled, queued + free + (withFree ? 0 : 1)) << withFree;
    EXPECT_TRUE(std::find(s.begin(), s.end(), eos) != s.end() ||
                std::find(s.mRecycled.begin(), s.mRecycled.end(), eos) != s.mRecycled.end());
  }
}

TEST(FftPipeline, WaitsForTheOtherChannels)
{
  AnalysisRig r(512, 1024, 128, [](AnalysisRig &a) {
    a.g.mNumChannels = 2;
    a.g.mParams.mIcpsFreq = 1200;
    a.g.mFftAnalysers.assign(2, nullptr);
  });
  Fft &f = r.fft();
  EXPECT_EQ(f.mOutputCode, 2048);
  EXPECT_GT(f.mIcpsMaxBin, 0);
  EXPECT_TRUE(f.mLookAhead);
  r.load(noise(2048, 4));
  EXPECT_EQ(r.push(), 4);
}

TEST(FftPipeline, FramesAreReusedAndResetKeepsThem)
{
  AnalysisRig r(512, 1024, 128, remix);
  Fft &f = r.fft();
  const std::vector<float> x = noise(20000, 5);
  for (int i = 0; i < 5; ++i) {
    r.load(x);
    r.push();
  }
  const std::uint64_t held = framesHeld(f);
  for (int i = 0; i < 40; ++i) {
    r.load(x);
    r.push();
  }
  EXPECT_EQ(framesHeld(f), held);
  r.ana->reset();
  EXPECT_EQ(framesHeld(f), held);
  EXPECT_EQ(f.mFrameStore.size(), 1u);
  for (int i = 0; i < 10; ++i) {
    r.load(x);
    EXPECT_EQ(r.push(), 0);
  }
  EXPECT_EQ(framesHeld(f), held);
}

TEST(FftPipeline, AdjustedMinimumList)
{
  AnalysisRig r(512, 1024, 128);
  Fft &f = r.fft();
  AnaFrame a(1026, 2048, false);
  auto set = [](dorix::DoriXVectorDC<int> &v, std::vector<int> x) {
    v.resize(int(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
      v[int(i)] = x[i];
  };
  // Without frequencies: the minimum goes to the louder lower peak.
  set(a.mvMaxPos, {10, 20, 30});
  set(a.mvMinPos, {5, 15, 25, 35});
  a.mUseFreq = false;
  a.mBD[2 * 10] = 3, a.mBD[2 * 20] = 1, a.mBD[2 * 30] = 2;
  f.adjustMinPos(&a);
  std::vector<int> want = {5, 16, 25, 36};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(a.mvRegionBounds[i], want[std::size_t(i)]) << i;
  // With frequencies: the minimum bin joins the lower peak when its
  // frequency lies below it.
  a.mUseFreq = true;
  a.mFre.resize(513);
  const float bin = float(f.mSampleRate / f.mFftSize);
  for (int k = 0; k < 513; ++k)
    a.mFre[k] = float(k) * bin;
  a.mFre[15] = 14.6f * bin; // below its bin
  a.mFre[25] = 25.3f * bin; // above
  f.adjustMinPos(&a);
  want = {5, 16, 25, 36};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(a.mvRegionBounds[i], want[std::size_t(i)]) << i;
}

TEST(FftPipeline, Refusals)
{
  {
    AnalysisRig r(512, 1024, 128);
    FftFrame raw(1026);
    raw.fhead.mWinSize = 2000;
    try {
      r.fft().run_analysis(&raw, r.ana->mOut);
      ADD_FAILURE() << "accepted";
    } catch (const trn_2_103_6::KernelExit &e) {
      EXPECT_NE(std::string(e.what()).find(text("analyse-fft:windowtoobig", 2000, 1024)),
                std::string::npos);
    }
  }
  {
    AnalysisRig r(512, 1024, 128, [](AnalysisRig &a) {
      remix(a);
      a.g.mFftAnalysers.clear();
    });
    r.load(noise(2048, 6));
    try {
      r.push();
      ADD_FAILURE() << "accepted";
    } catch (const trn_2_103_6::KernelExit &e) {
      EXPECT_NE(std::string(e.what()).find(
                    "fft analysis connect: global transinfo not properly initialized 0 >= 0"),
                std::string::npos);
    }
  }
}

TEST(FftPipeline, HeldFramesGiveSkipThenLoop)
{
  // A step that holds frames (the voiced/unvoiced finalisation looks half a
  // window ahead): the first calls deliver nothing, the drain after the end
  // delivers the held frames one call each, in order, then the end.
  AnalysisRig r(512, 1024, 128, [](AnalysisRig &a) {
    remix(a);
    a.g.mParams.mShape = 1;
  });
  Fft &f = r.fft();
  ASSERT_TRUE(f.mVufEnabled);
  ASSERT_TRUE(f.mLookAhead);
  const std::vector<float> x = noise(8192, 7);
  std::vector<double> sent, got;
  std::vector<int> results;
  for (int i = 0; i < 12; ++i) {
    r.load(x);
    sent.push_back(r.in.fhead.mInTime);
    const int res = r.push();
    results.push_back(res);
    if (res == 0 || res == 2)
      got.push_back(r.out().fhead.mInTime);
  }
  // Module results: 1 is the analyser's ISSKIP, 2 its ISLOOP.
  const std::vector<int> want = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(results, want);
  std::vector<int> drain = {r.pushEnd()};
  while (drain.back() == 2 && drain.size() < 100) {
    got.push_back(r.out().fhead.mInTime);
    drain.push_back(r.ana->run(false));
  }
  EXPECT_EQ(drain, (std::vector<int>{2, 2, -1}));
  EXPECT_TRUE(r.out().fhead.mEndOfStream);
  EXPECT_EQ(r.ana->run(false), -1);
  EXPECT_EQ(got, sent);
}

} // namespace
