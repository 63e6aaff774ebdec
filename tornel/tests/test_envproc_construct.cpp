// Construction of the envelope processor: settings taken from the analysis
// record, parameter bindings, the shared scaling mode and the refused
// combinations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "cli_run.h"
#include "envproc_fixture.h"
#include "tornel/envelope/EnvelopeProcessor.h"

using trn_internal::EnvelopeProcessor;
using trntest::errorOf;

namespace {

// googletest builds the fixture anew for each test, so the engine's shared mode and p start fresh.
// Within one test both persist, and every later make() sees what earlier ones left in the engine.
struct Construct : ::testing::Test {
  trntest::EnvEngine e;
  ParametresAnalyseur p;

  // Reads p at the time of the call, so a test sets its fields first. sin ends up in
  // mUseSinModels.
  std::unique_ptr<EnvelopeProcessor> make(bool sin = true)
  {
    return std::make_unique<EnvelopeProcessor>(e.g.get(), p, sin, 0, 0);
  }
  // The text of the error thrown by the constructor, or an empty string if it succeeds; the
  // processor itself is dropped at once.
  std::string failure()
  {
    return errorOf([&] { make(); });
  }
};

} // namespace

TEST_F(Construct, SettingsFromTheRecord)
{
  p.mTrVure[0] = 0.5f;
  p.mTrVure[1] = 2.0f;
  p.mEnvTr = 1000;
  p.mEnvTrHz = true;
  p.mTransLimit = 2;
  p.mTrFilt = -2;
  p.mTrueEnvelope = true;
  p.mEnvp = true;
  p.mEnvPl = true;
  p.mEnvGlOption = true;
  p.mEnvScalRefFreq = 500;
  p.mGciAlgorithm = 2;
  // Scaling values arrive as texts. A plain number is bound as a constant, so evaluating it at
  // time 0 gives 1.5.
  p.mEnvScal[0] = "1.5";
  p.mEnvScal[1] = "0.5";
  auto ep = make(false);
  EXPECT_EQ(ep->mTrVure, 0.5f);
  EXPECT_EQ(ep->mTrVure2, 2.0f);
  EXPECT_EQ(ep->mEnvTrans, 1000.0f);
  EXPECT_TRUE(ep->mEnvTransInHz);
  EXPECT_EQ(ep->mTransMode, 2);
  EXPECT_EQ(ep->mTrFilt, -2.0f);
  EXPECT_TRUE(ep->mTrueEnv && ep->mEnvPhase && ep->mEnvLoudness && ep->mGlottScale);
  EXPECT_FALSE(ep->mUseSinModels);
  EXPECT_EQ(ep->mDynScaleCepFreq, 500.0);
  EXPECT_EQ(ep->mGCIData.mGCIMethod, 2);
  // The pointer to the shared weights is set by the constructor, before any sizing.
  EXPECT_EQ(ep->mEnvScalingBase, &e.g->mEqualLoudness);
  EXPECT_TRUE(ep->mEnvScaling.mBound);
  EXPECT_EQ(ep->mEnvScaling(0, e.g->mRtParams), 1.5f);
  EXPECT_EQ(ep->mEnvLevelScaling(0, e.g->mRtParams), 0.5f);
  // No glottal option: nothing estimated or transformed, defaults held.
  EXPECT_FALSE(ep->mGlottEstimation || ep->mGlottTransformation || ep->mVuRep);
  // An unbound parameter can still be evaluated and returns its default, as the next lines show
  // for values such as -1 and 0.65.
  EXPECT_FALSE(ep->mRd.mBound || ep->mOq.mBound || ep->mRdTrans.mBound);
  EXPECT_EQ(ep->mRdTrans(0, e.g->mRtParams), -1.0f);
  EXPECT_EQ(ep->mOqTrans(0, e.g->mRtParams), 0.65f);
  EXPECT_EQ(ep->mAmTrans(0, e.g->mRtParams), 0.7452f);
  EXPECT_EQ(ep->mTa(0, e.g->mRtParams), 0.038f);
  EXPECT_TRUE(ep->mRndVufKe);
  EXPECT_TRUE(e.g->mParams.mRndVufKe);
  EXPECT_FALSE(ep->mEnvWarp.active() || ep->mDynEnvScaling.active());
}

TEST_F(Construct, GlottalEstimationAndTransformation)
{
  p.mTrueEnvelope = true;
  p.mEnvRd = "1.2";
  p.mEnvRdNew = "@2@";
  auto ep = make();
  EXPECT_TRUE(ep->mGlottEstimation);
  EXPECT_TRUE(ep->mGlottTransformation);
  EXPECT_EQ(ep->mRd(0, e.g->mRtParams), 1.2f);
  // Estimation takes "-rnd_vufke" off unless it was given.
  EXPECT_FALSE(ep->mRndVufKe);
  // The constructor also writes the engine's own parameters, so the change outlives this
  // processor.
  EXPECT_FALSE(e.g->mParams.mRndVufKe);
  // "@2@" names slot 2 of the real-time values, so the vector must have grown to three entries;
  // the slot starts at -1.
  ASSERT_EQ(e.g->mRtParams.size(), 3);
  EXPECT_EQ(e.g->mRtParams[2], -1.0);
  EXPECT_EQ(ep->mGlottModel.mConnectLow, ep->mRdData.mConnectLow);

  // The value is set back to true as well, because the first make() cleared it. With the given
  // flag on, estimation leaves it alone.
  e.g->mParams.mRndVufKeGiven = true;
  e.g->mParams.mRndVufKe = true;
  EXPECT_TRUE(make()->mRndVufKe);

  // Peak replacement alone binds Rd to its default and estimates.
  ParametresAnalyseur q;
  // A separate record, so that the Rd texts set in p do not count here.
  q.mTrueEnvelope = true;
  q.mVuRep = true;
  EnvelopeProcessor r(e.g.get(), q, true, 0, 0);
  EXPECT_TRUE(r.mVuRep && r.mRd.mBound && r.mGlottEstimation);
  EXPECT_EQ(r.mRd(0, e.g->mRtParams), 1.0f);
}

TEST_F(Construct, RefusedCombinations)
{
  const std::string where = "Tornel::Parameter Error::trn::EnvelopeProcessor::initParams\n";
  const std::string gci = where + "true envelope with phase needed for gci estimation";
  const std::string trueEnv = where + trntest::text("analyse-fft:trueenvneeded");
  // The first three rows show that glottal marks need the true envelope and the phase together.
  // The others show that peak replacement, or a text in mEnvGl[0], needs the true envelope alone.
  const struct {
    bool glmrk, phase, trueEnv, vuRep;
    const char *oq;
    std::string error;
  } cases[] = {
      {true, false, true, false, "", gci},
      {true, true, false, false, "", gci},
      {true, true, true, false, "", ""},
      {false, false, false, true, "", trueEnv},
      {false, false, false, false, "0.5", trueEnv},
      {false, false, true, true, "0.5", ""},
  };
  for (const auto &c : cases) {
    // Starts from a default record again, or the settings of one row would carry over into the
    // next.
    p = ParametresAnalyseur();
    p.mEnvGlMrk = c.glmrk;
    p.mEnvp = c.phase;
    p.mTrueEnvelope = c.trueEnv;
    p.mVuRep = c.vuRep;
    p.mEnvGl[0] = c.oq;
    EXPECT_EQ(failure(), c.error);
  }
}

TEST_F(Construct, DynamicScalingAndWarpSources)
{
  p.mEnvScalMethod = 3;
  // With method 3 the first scaling text names a source and not a number: a file here, slot 4 of
  // the real-time values further down. That is why mEnvScaling stays unbound.
  p.mEnvScal[0] = e.file("dyn.txt", "1\n0 1000 1 1\n");
  p.mEnvWarp = "@1@";
  auto ep = make();
  EXPECT_TRUE(ep->mDynEnvScaling.active());
  EXPECT_NE(ep->mDynEnvScaling.mFile, nullptr);
  EXPECT_EQ(ep->mEnvWarp.mRtIndex, 1);
  EXPECT_FALSE(ep->mEnvScaling.mBound);
  EXPECT_EQ(e.g->mEqualLoudness.mScalingType, 3);

  p.mEnvScal[0] = "@4@";
  EXPECT_EQ(make()->mDynEnvScaling.mRtIndex, 4);
}

TEST_F(Construct, TheFirstProcessorSetsTheSharedModeOnce)
{
  const int modes[] = {1, 2};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int m : modes)
    threads.emplace_back([&, m] {
      // Each thread has its own record, so the engine is the only thing they both write.
      ParametresAnalyseur q;
      q.mEnvScalMethod = m;
      ++ready;
      // Both threads count themselves in and then spin until the count is 2, so the constructors
      // run as close together as possible. With more entries in modes this number must follow.
      while (ready.load() < 2) {
      }
      EnvelopeProcessor ep(e.g.get(), q, false, 0, 0);
    });
  for (auto &t : threads)
    t.join();
  // Either thread may win, so both modes are accepted, but no third value. The read comes after
  // the joins.
  const int mode = e.g->mEqualLoudness.mScalingType;
  EXPECT_TRUE(mode == 1 || mode == 2) << mode;
  EXPECT_TRUE(e.g->mEnvScalingModeSet.load());
  EXPECT_TRUE(e.g->mEqualLoudness.mFlags & 2u);
  // A later processor with another method must not replace the mode already set.
  p.mEnvScalMethod = 0;
  make();
  EXPECT_EQ(e.g->mEqualLoudness.mScalingType, mode);
}

// The command line reaches the same check through the FFT analyser.
TEST(ConstructCli, GlottalClosureMarksWithoutTrueEnvelopeStop)
{
  const std::string wav = std::string(TORNEL_BINARY_DIR) + "/envproc_cli_in.wav";
  // Writes 4410 mono 16-bit samples of the constant 1000, which is 0.1 s at 44100 Hz.
  const std::string py = "/usr/bin/python3 -c \"import wave,struct; w=wave.open('" + wav +
                         "','wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100); "
                         "w.writeframes(struct.pack('<4410h', *([1000]*4410))); w.close()\"";
  ASSERT_EQ(std::system(py.c_str()), 0);
  // The true envelope is absent in both runs, so adding "-envp" does not change the error.
  for (const char *extra : {"", "-envp "}) {
    SCOPED_TRACE(extra);
    const trntest::CliResult r = trntest::runCli("--in " + wav + " -A -numC 1 -R44100 " + extra +
                                                 "-envglmrk 1 --data_frame");
    EXPECT_TRUE(trntest::has(r.out, "Tornel::Parameter Error::trn::EnvelopeProcessor::initParams\n"
                                    "true envelope with phase needed for gci estimation"))
        << r.out;
    EXPECT_EQ(r.status, 255) << r.out;
  }
}
