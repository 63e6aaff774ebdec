// The FFT analyser's envelope step and the true-envelope analyser allocate
// nothing per frame once they have met every kind of frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis_rig.h"
#include "testing/noalloc.h"
#include "tenv_rig.h"
#include "tornel/envelope/EnvelopeProcessor.h"

namespace {

// 200 Hz with ten partials, silent in [quiet, quiet + 3000) of every
// stretch of 12800 samples, two stretches alike.
std::vector<float> signal(double sr, bool silence)
{
  // Two stretches of 12800 plus 2048 spare samples, which stay zero after the copy below, so
  // frames starting near the end of the second stretch still have samples to read.
  std::vector<float> x(25600 + 2048);
  for (std::size_t i = 0; i < 12800 + 2048; ++i) {
    double v = 0;
    for (int k = 1; k <= 10; ++k)
      v += std::sin(2 * M_PI * 200.0 * k * double(i) / sr + 0.3 * k) / k;
    x[i] = static_cast<float>(0.1 * v);
  }
  // Copying makes the second stretch match bit for bit. Running the sine loop on would not, since
  // 12800 samples at 44100 Hz hold about 58.05 periods of 200 Hz.
  for (std::size_t i = 0; i < 12800; ++i)
    x[i + 12800] = x[i];
  // The two starts differ by 12800, so both stretches fall silent at the same offset. A gap of
  // 3000 samples outlasts a frame of 1024, so some frames are silent throughout.
  if (silence)
    for (std::size_t start : {6000u, 18800u})
      for (std::size_t i = start; i < start + 3000; ++i)
        x[i] = 0.0f;
  return x;
}

// The signal frame of the rig's position with its f0 (none in the silence)
// and one segment boundary at the frame.
void loadFrame(trntest::AnalysisRig &r, const std::vector<float> &x)
{
  // Loading has to come first, because the time and the zero flag read below belong to the newly
  // loaded frame.
  r.load(x);
  auto &h = r.in.fhead;
  h.origTimes.resize(1);
  h.origTimes[0] = h.mInTime;
  h.mvTransposition.resize(1);
  h.mvTransposition[0] = 1.0;
  h.mF0 = r.in.mZero ? 0 : 200;
}

TEST(EnvelopeStepNoAlloc, FramesAllocateNothing)
{
  struct Row {
    const char *name;
    std::function<void(trntest::AnalysisRig &)> configure;
  };
  // Shared by four of the six rows; the linear prediction and all-pole rows choose their own
  // estimator instead.
  auto trueEnv = [](trntest::AnalysisRig &r) {
    r.p.mEnvEstimator = MT_TENV;
    r.p.mTrueEnvelope = true;
    r.p.mEncoding = CODE_LINAMPPHASE;
  };
  const Row rows[] = {
      {"true envelope",
       [&](trntest::AnalysisRig &r) {
         trueEnv(r);
         r.p.mOutputEnv = true;
       }},
      {"true envelope with phase, scaled",
       [&](trntest::AnalysisRig &r) {
         trueEnv(r);
         r.p.mEnvp = true;
         r.p.mEnvScal[0] = "0.8";
       }},
      {"linear prediction",
       [](trntest::AnalysisRig &r) {
         r.p.mEnvEstimator = MT_LPC;
         r.p.mOrderText = "20";
         r.p.mOutputEnv = true;
         r.p.mEncoding = CODE_LINAMPPHASE;
       }},
      {"discrete all-pole",
       [](trntest::AnalysisRig &r) {
         r.p.mEnvEstimator = MT_DAP;
         r.p.mOrderText = "12";
         r.p.mOutputEnv = true;
         r.p.mEncoding = CODE_LINAMPPHASE;
       }},
      {"glottal model and closure",
       [&](trntest::AnalysisRig &r) {
         trueEnv(r);
         r.p.mEnvp = true;
         r.p.mEnvRd = "1.0";
         r.p.mEnvGlMrk = true;
         r.g.mParams.mShape = 1; // voicing estimated
         r.p.mOutputEnv = true;
       }},
      {"glottal model, transformed at synthesis",
       [&](trntest::AnalysisRig &r) {
         trueEnv(r);
         r.p.mEnvp = true;
         r.p.mEnvRd = "1.2";
         r.p.mSyntr = true;
         r.g.mParams.mShape = 1;
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // A new rig for each row keeps buffers grown by one configuration from hiding allocations in
    // the next.
    trntest::AnalysisRig r(1024, 1024, 256, row.configure);
    const std::vector<float> x = signal(44100, true);
    // The first stretch meets every kind of frame; the second reuses it all.
    for (int i = 0; i < 50; ++i) {
      loadFrame(r, x);
      r.push();
    }
    int sourced = 0, zero = 0, closures = 0;
    // The counter is created after the warm-up, with the rig and the signal already built. The
    // loop below covers loadFrame as well as push, and its own tallies are plain integers.
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 50; ++i) {
      loadFrame(r, x);
      r.push();
      sourced += r.out().mGlottSourceLevel > 0;
      zero += r.out().mZero;
      closures += r.out().fhead.mGCI >= 0;
    }
    EXPECT_EQ(counter.count(), 0);
    // Without a silent frame in the counted stretch, the zero count would say nothing about that
    // path.
    EXPECT_GT(zero, 0);
    if (r.fft().mEnvProcessor->mGlottEstimation) {
      EXPECT_GT(sourced, 20);
      // This checks both directions: at least one closure when the estimation is on, and none when
      // it is off.
      EXPECT_EQ(closures > 0, r.fft().mEnvProcessor->mGCIEstimation);
    }
  }
}

TEST(EnvelopeStepNoAlloc, TrueEnvelopeAnalyserFrames)
{
  for (const char *type : {"tenv", "tenv_inv"}) {
    SCOPED_TRACE(type);
    trntest::TEnvRig r(type, 1024, 1024, [](trntest::TEnvRig &x) {
      x.p.mDataOutput = true; // cepstrum output
      x.p.mEnvp = true;
    });
    const std::vector<float> x = signal(44100, true);
    for (int i = 0; i < 50; ++i)
      r.step(x);
    // Checked before the counter exists, so the assertion cannot add to the count.
    EXPECT_EQ(r.ana->mOut->fhead.mAnaDataKind, 3);
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 50; ++i)
      r.step(x);
    EXPECT_EQ(counter.count(), 0);
  }
}

} // namespace
