// Steady synthesis allocates nothing once its queues hold their frames and
// segments: run, insert and decode of complex and amplitude/phase/frequency
// frames, a new stream after reset, and the module's own peak step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synthesis_fixture.h"
#include "testing/noalloc.h"

using namespace trntest;

namespace {

void fill(DataFrameAna &f, int j)
{
  const int n = f.mBD.length;
  for (int i = 0; i < n; ++i)
    f.mBD[i] = float(std::sin(0.01 * i + j));
  if (f.mFre.length > 0)
    for (int k = 0; k < f.mFre.length; ++k)
      f.mFre[k] = float(k) * 43.0f;
}

TEST(SynthesisRig, SteadyRunsAllocateNothing)
{
  for (int code : {eCOMPLEX_REP, eAMPFREPS_REP}) {
    SynthRig r(1024, 1024, 44100, 1, {}, code);
    DataFrameAna &in = *r.in[0];
    if (code == eAMPFREPS_REP)
      in.mFre.resize(513);
    std::vector<float> y;
    y.reserve(1 << 20);
    auto hop = [&](int j) {
      r.time(0, j * 256 / r.sr, 256);
      fill(in, j);
      r.step(0, y);
    };
    for (int j = 0; j < 20; ++j)
      hop(j);
    {
      tavotest::noalloc::Counter counter;
      for (int j = 20; j < 200; ++j)
        hop(j);
      EXPECT_EQ(counter.count(), 0) << code;
    }
    // A new stream reuses the recycled frames and segments.
    r.m[0]->reset();
    y.clear();
    {
      tavotest::noalloc::Counter counter;
      for (int j = 0; j < 40; ++j)
        hop(j);
      EXPECT_EQ(counter.count(), 0) << code;
    }
  }
}

// With "-syntr" the module's own peak step runs on every frame first: the
// envelope weights (a transposition, so they are measured) and the scaling.
TEST(SynthesisRig, OwnPeakStepAllocatesNothing)
{
  SynthRig r(
      1024, 1024, 44100, 1,
      [](Globals &g) {
        g.mAnalysisParams[0].mSyntr = true;
        g.mAnalysisParams[0].mEnvPl = true;
      },
      eAMPPHAS_REP);
  DataFrameAna &in = *r.in[0];
  std::vector<float> y;
  y.reserve(1 << 20);
  auto hop = [&](int j) {
    r.time(0, j * 256 / r.sr, 256);
    in.fhead.mvTransposition[0] = in.fhead.mvTransposition[1] = 0.5;
    in.mOriCplxRefPos = 1;
    fill(in, j);
    for (int k = 0; k < in.mAmp.size(); ++k)
      in.mAmp[k] = 1.0f / (1 + k);
    r.step(0, y);
  };
  for (int j = 0; j < 20; ++j)
    hop(j);
  EXPECT_GT(in.mEnvRefLevels[3], 0.0f); // the weights were taken
  tavotest::noalloc::Counter counter;
  for (int j = 20; j < 200; ++j)
    hop(j);
  EXPECT_EQ(counter.count(), 0);
}

} // namespace
