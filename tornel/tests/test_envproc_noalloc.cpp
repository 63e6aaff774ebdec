// The per-frame paths of the envelope processor allocate nothing once its
// working vectors and the frame's envelopes have their sizes: warping by
// real-time rows, static scaling, a new glottal source with phases, and the
// application with rate-limited phases and the energy level restored.
#include <gtest/gtest.h>

#include <cmath>

#include "envproc_fixture.h"
#include "envproc_sizing.h"
#include "testing/noalloc.h"

using trn_internal::EnvelopeProcessor;
using trntest::setValues;

TEST(EnvProcRig, TransformAndApplyAllocateNothing)
{
  trntest::EnvEngine e;
  ParametresAnalyseur p;
  p.mEnvp = true;
  p.mEnvRdNew = "1.2";
  p.mEnvScal[0] = "1.5";
  p.mEnvScalMethod = 2;
  p.mEnvWarp = "@0@";
  const int n = 1024, bins = n / 2 + 1;
  EnvelopeProcessor ep(e.g.get(), p, true, 0, 0);
  trntest::sizeProcessor(ep, n, 16000);
  e.g->mEqualLoudness.mPowWeights.resize(bins);
  for (int k = 0; k < bins; ++k)
    e.g->mEqualLoudness.mPowWeights[k] = 1;

  auto f = trntest::anaFrame(bins);
  FrameHeader &h = f->fhead;
  trntest::setRows(h, {{0, 4000, 8000, 0, 5000, 8000}});
  h.mvRtParams.resize(1);
  h.mvTransposition.resize(1);
  h.mvTransposition[0] = 1.0;
  h.origTimes.resize(1);
  h.mF0 = 150;
  h.mVUF = 5000;
  h.mEnvTransFactor = 1.2;
  h.mWinSize = 1024;
  h.mInFrameStep = 256;
  f->mUseFreq = true;
  f->mFre.resize(bins);
  std::vector<float> env(bins), pha(bins, 0.1f), src(bins, 0.5f), srcPha(bins, 0.2f);
  for (int k = 0; k < bins; ++k)
    env[std::size_t(k)] = -0.003f * k + 0.3f * std::sin(0.02f * k);
  auto frame = [&](double t) {
    h.mInTime = t;
    setValues(f->mvEnv, env);
    f->mvEnv.mIsLog = true;
    f->mvEnv.mCont = 15;
    setValues(f->mEnvPha, pha);
    f->mEnvPha.mCont = 15;
    setValues(f->mExSourceFilAmp, src);
    f->mExSourceFilAmp.mCont = 5;
    f->mExSourceFilAmp.mIsLog = false;
    setValues(f->mExSourcePha, srcPha);
    f->mExSourcePha.mCont = 5;
    f->mGlottSourceLevel = 0.01f;
    f->mWinEnerNorm = 0.5f;
    f->mEnvRefLevels[3] = 2.0f;
    for (int k = 0; k < bins; ++k)
      f->mAmp[k] = 1.0f, f->mPha[k] = 0.0f;
    ep.transformEnvelope(*f, nullptr, false, false);
    ep.applyEnv(*f, nullptr, 1.0f, 1.0f);
  };
  frame(0.00);
  frame(0.01);
  tavotest::noalloc::Counter counter;
  for (int i = 2; i < 12; ++i)
    frame(0.01 * i);
  EXPECT_EQ(counter.count(), 0);
  for (int k = 0; k < bins; ++k)
    ASSERT_TRUE(std::isfinite(f->mAmp[k])) << k;
}
