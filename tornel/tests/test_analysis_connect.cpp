// The FFT analyser's connection steps that size shared and per-frame state:
// the true-envelope warping break for the input's rate, the shared
// transient weight table of preservation (against numpy), and the transient
// flag of the output frame's extended header with its clearing for silent
// frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analysis_rig.h"
#include "dorix/sig_proc/trueenv.h"
#include "testing/python.h"
#include "transients_fixture.h"

namespace {

using trntest::AnalysisRig;

// An FFT analyser with a true-envelope processor at `rate`, whose
// true-envelope grids are built for the break `ratio` before it connects.
struct TrueEnvelopeConnect {
  Globals g;
  DataFrame in{1024, eSIGNAL_REP, true};
  std::unique_ptr<Module> raw;
  std::unique_ptr<Module_Analyseur> ana;
  dorix::sig_proc::TrueEnvData<float> *te = nullptr;

  TrueEnvelopeConnect(double rate, double ratio)
  {
    trntest::roadInit();
    ParametresAnalyseur &p = g.mAnalysisParams[0];
    p.mWindowName = "hanning";
    p.mFftSize = 1024;
    p.mEnvEstimator = MT_TENV;
    p.mTrueEnvelope = true;
    p.mOutputEnv = true;
    p.mEncoding = CODE_LINAMPPHASE;
    g.mNumChannels = 1;
    g.mFftAnalysers.assign(1, nullptr);
    g.mBreakPoints.initBP(BP_WINSIZE_0, 1024 / rate);
    in.fhead.mSampleRate = rate;
    in.fhead.mWinSize = 1024;
    in.fhead.mInFrameStep = 256;
    raw.reset(new_raw_fft(&g, 0, 0, p, false));
    ana.reset(static_cast<Module_Analyseur *>(new_fft(&p, &g, 0, 0)));
    te = static_cast<Fft *>(ana->mAnalysisMethod)->mTEnvData.get();
    if (!te)
      return;
    te->breakRatio = ratio;
    te->createFreqVectors(513, true);
    raw->connect(&in);
    ana->connect(raw->mOut);
  }
};

// The warping break of the true envelope follows the rate of the input (1 kHz
// as a fraction of it); grids cached for another break are dropped, those of
// the same break kept.
TEST(FftConnect, TrueEnvelopeBreakFollowsTheRate)
{
  for (double rate : {44100.0, 48000.0, 22050.0}) {
    SCOPED_TRACE(rate);
    TrueEnvelopeConnect stale(rate, 1000.0 / 96000);
    ASSERT_NE(stale.te, nullptr);
    dorix::sig_proc::TrueEnvData<float> &te = *stale.te;
    EXPECT_NEAR(te.breakRatio, 1000.0 / rate, 1e-12);
    EXPECT_EQ(te.warpGrid.size(), 0);
    EXPECT_EQ(te.warpPos.size(), 0);
    // Rebuilt, the grid is linear up to the bin of 1 kHz: k / I there, with
    // v = 1000 / rate x 1024 and I = (ln(512 / v) + 1) v / 512.
    te.createFreqVectors(513, true);
    const double v = 1000.0 / rate * 1024, I = (std::log(512 / v) + 1) * v / 512;
    for (int k : {1, 5, int(v) - 1})
      EXPECT_NEAR(te.warpPos[k], k / I, 1e-4 * k / I) << k;
    TrueEnvelopeConnect same(rate, 1000.0 / rate);
    ASSERT_NE(same.te, nullptr);
    EXPECT_EQ(same.te->warpGrid.size(), 513);
    EXPECT_EQ(same.te->breakRatio, 1000.0 / rate);
  }
}

// The numpy form of the table: w_0 = 1; for i = 1 .. 23, S the sum of the
// squares of every (L // i)-th sample after the first maximum p.
const char *kWeights = R"(
w = ins[0].astype(np.float64)
L = len(w)
m = int(np.argmax(w))
p = w[m]
out = [0, 1.0]
for i in range(1, 24):
    step = L // i
    S = float(np.sum(w[m + step::step] ** 2)) if step >= 1 else 0.0
    out += [i, (2 * S + p * p) / (p * p + S)]
)";

TEST(FftConnect, PreservationBuildsTheSharedWeightTableOnce)
{
  struct Case {
    const char *window;
    int length;
  };
  for (const Case &c : {Case{"hanning", 1024}, Case{"blackman", 2047}, Case{"hamming", 16}}) {
    SCOPED_TRACE(c.window);
    trntest::TransientRig r(
        [&](AnalysisRig &a) {
          trntest::preserving(a);
          a.p.mWindowName = c.window;
        },
        c.length, 2048, c.length / 4);
    Globals &g = r.g;
    ASSERT_TRUE(g.mTransBandWeightsReady[0].load());
    const std::vector<std::pair<int, float>> &t = g.mTransBandWeights[0];
    ASSERT_EQ(t.size(), 24u);
    const SWindow &w = g.mWindows[0].back();
    ASSERT_EQ(w.size(), c.length);
    const std::vector<double> ref =
        tavotest::numpy(kWeights, {std::vector<float>(w.mWin.data, w.mWin.data + w.size())});
    ASSERT_EQ(ref.size(), 48u);
    for (int i = 0; i < 24; ++i) {
      EXPECT_EQ(t[std::size_t(i)].first, int(ref[std::size_t(2 * i)])) << i;
      EXPECT_NEAR(t[std::size_t(i)].second, ref[std::size_t(2 * i + 1)],
                  1e-6 * ref[std::size_t(2 * i + 1)])
          << i;
    }
    // A second connection keeps the table it finds.
    g.mTransBandWeights[0][1].second = -7.0f;
    r.fft().fct_connect(r.ana.get(), r.raw->mOut);
    EXPECT_EQ(g.mTransBandWeights[0][1].second, -7.0f);
  }
  // Marking alone builds none.
  trntest::TransientRig marking;
  EXPECT_FALSE(marking.g.mTransBandWeightsReady[0].load());
  EXPECT_TRUE(marking.g.mTransBandWeights[0].empty());
}

// The output frame carries the transient flag with transient processing; a
// silent frame clears it, an active one takes the raw frame's.
TEST(FftConnect, TransientFlagOfTheOutputFrame)
{
  {
    AnalysisRig plain(1024, 2048, 256);
    ASSERT_TRUE(plain.out().fhead.mHasExt);
    EXPECT_FALSE(plain.out().fhead.mTransientFlag);
  }
  for (auto configure : {trntest::marking, trntest::preserving}) {
    trntest::TransientRig r(configure);
    EXPECT_TRUE(r.out().fhead.mTransientFlag);
    Fft &f = r.fft();
    // A raw frame of a tone, as the raw FFT module leaves it.
    std::vector<float> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / 44100));
    r.load(x);
    r.raw->run(true);
    auto *raw = static_cast<FftFrame *>(r.raw->mOut);
    for (bool silent : {false, true}) {
      SCOPED_TRACE(silent ? "silent" : "active");
      AnaFrame a(f.mFftSize + 2, f.mOutputCode, true);
      raw->fhead.mTransientFlag = true;
      raw->mZero = silent;
      const int result = f.InitProcessing(raw, &a);
      EXPECT_EQ(result, silent ? ISZERO : ISACTIV);
      EXPECT_EQ(a.fhead.mTransientFlag, !silent);
    }
  }
}

} // namespace
