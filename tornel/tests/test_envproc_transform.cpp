// The envelope transformation of a frame: frames without envelope, frames
// of zero signal, the source-filter cycle of the content masks, a new
// glottal source, peak-replacement sources, and a warped envelope imposed
// on a flat excitation against numpy.
#include <gtest/gtest.h>

#include <cmath>

#include "envproc_fixture.h"
#include "tornel/analysis/PeakProcessor.h"
#include "envproc_sizing.h"
#include "testing/python.h"

using trn_internal::EnvelopeProcessor;
using trntest::errorOf;
using trntest::setValues;
using trntest::valuesOf;

namespace {

// Each test sets p, calls make() for a fresh frame, adjusts the frame and runs transformEnvelope
// on it. The frame's amplitudes are exactly the exponential of its log envelope, so the excitation
// left after dividing by the envelope is 1 at each bin. source() and phases() add the glottal part
// with its content masks, and the masks of envelope and source together have to reach 15. On
// success mvEnv holds the log difference to be applied to the spectrum, unless envelope output was
// requested.
struct Transform : ::testing::Test, trntest::ProcessorFrame {
  std::vector<float> env;

  // N 1024 at 10240 Hz: 10 Hz bins.
  void make(bool sin = false, int n = 1024, double sr = 10240)
  {
    build(sin, n, sr);
    env.assign(std::size_t(bins), 0.0f);
    for (int k = 0; k < bins; ++k) {
      env[std::size_t(k)] = -0.004f * k + 0.5f * std::sin(0.05f * k);
      f->mAmp[k] = std::exp(env[std::size_t(k)]);
      f->mPha[k] = 0.0f;
    }
    setValues(f->mvEnv, env);
    f->mvEnv.mIsLog = true;
    f->mvEnv.mCont = 15;
    // Any value but 1 serves here: the zero-signal test shows that a factor of 1.0 is taken as not
    // initialised.
    f->mWinEnerNorm = 0.5f;
    f->fhead.mF0 = 100;
    f->fhead.mVUF = 4000;
    f->fhead.mvTransposition.resize(1);
    f->fhead.mvTransposition[0] = 1.0;
    f->fhead.origTimes.resize(1);
  }
  // value is stored as given, so a caller that sets log has to pass the logarithm itself.
  void source(unsigned mask, bool log, float value = 1.0f)
  {
    setValues(f->mExSourceFilAmp, std::vector<float>(std::size_t(bins), value));
    f->mExSourceFilAmp.mCont = mask;
    f->mExSourceFilAmp.mIsLog = log;
  }
  // The two constants differ so that their sum, 0.75, shows that both phases were used.
  void phases(unsigned envMask, unsigned srcMask)
  {
    setValues(f->mEnvPha, std::vector<float>(std::size_t(bins), 0.25f));
    setValues(f->mExSourcePha, std::vector<float>(std::size_t(bins), 0.5f));
    f->mEnvPha.mCont = envMask;
    f->mExSourcePha.mCont = srcMask;
  }
  void transform(bool envelopeOutput = false)
  {
    ep->transformEnvelope(*f, nullptr, envelopeOutput, false);
  }
};

} // namespace

TEST_F(Transform, FramesWithoutEnvelope)
{
  const std::string none = " requested but no envelope available!!";
  // The rows separate a request from a neutral setting: a scaling of "1" and a factor of 1 ask for
  // nothing, while a real-time scaling counts as a request whatever its value will be.
  const struct {
    const char *scal[2];
    int method;
    double factor;
    bool end;
    std::string error;
  } cases[] = {
      {{"", ""}, 0, 1.0, false, ""},
      {{"", ""}, 0, 1.5, false, " Fft::transformEnvelope:: envelope transposition" + none},
      {{"2", ""}, 0, 1.0, false, " Fft::transformEnvelope:: envelope scaling" + none},
      {{"1", ""}, 0, 1.0, false, ""},
      {{"1", "0.5"}, 0, 1.0, false, " Fft::transformEnvelope:: envelope mean scaling" + none},
      {{"@0@", ""}, 3, 1.0, false, " Fft::transformEnvelope:: envelope scaling" + none},
      // The end of the data carries no envelope and asks for nothing.
      {{"2", "0.5"}, 0, 1.5, true, ""},
  };
  for (const auto &c : cases) {
    p.mEnvScal[0] = c.scal[0];
    p.mEnvScal[1] = c.scal[1];
    p.mEnvScalMethod = c.method;
    make();
    f->mvEnv.resize(0);
    f->fhead.mEnvTransFactor = c.factor;
    f->fhead.mEndOfStream = c.end;
    const std::vector<float> before = valuesOf(f->mAmp);
    EXPECT_EQ(errorOf([&] { transform(); }), c.error);
    // The spectrum must stay as it was, whether the call returned or threw.
    EXPECT_EQ(valuesOf(f->mAmp), before);
  }
}

TEST_F(Transform, ZeroSignalFrames)
{
  make();
  f->mZero = true;
  phases(10, 5);
  transform();
  // Without scaling the difference is 0 and the phases are cleared.
  EXPECT_EQ(valuesOf(f->mvEnv), std::vector<float>(std::size_t(bins), 0.0f));
  EXPECT_EQ(valuesOf(f->mEnvPha), std::vector<float>(std::size_t(bins), 0.0f));
  // A zero frame still leaves a complete mask and the frame's energy factor behind, so later steps
  // find the same fields as after an ordinary frame.
  EXPECT_EQ(f->mvEnv.mCont, 15u);
  EXPECT_EQ(f->mvEnv.enerNormFact, 0.5f);

  // Envelope output: the spectrum becomes the (scaled) envelope.
  p.mEnvScal[0] = "3";
  p.mEnvScalMethod = 2;
  make();
  e.g->mEqualLoudness.mPowWeights.resize(bins);
  f->mZero = true;
  transform(true);
  // Subtracting bin 0 removes any constant offset of the scaled envelope, which leaves just the
  // factor 3 on the shape.
  for (int k = 1; k < bins; ++k)
    EXPECT_NEAR(f->mAmp[k] - f->mAmp[0], 3 * (env[std::size_t(k)] - env[0]), 1e-4) << k;

  // The difference of a static scaling: (s - 1) times the deviations.
  make();
  e.g->mEqualLoudness.mPowWeights.resize(bins);
  f->mZero = true;
  transform();
  for (int k = 1; k < bins; ++k)
    EXPECT_NEAR(f->mvEnv[k] - f->mvEnv[0], 2 * (env[std::size_t(k)] - env[0]), 1e-4) << k;

  p = ParametresAnalyseur();
  make();
  f->mZero = true;
  // A factor of 1.0 stands for one that was never set, and assigning the envelope refuses it.
  f->mWinEnerNorm = 1.0f;
  EXPECT_EQ(errorOf([&] { transform(); }),
            "EnvComponent<IS_PHASE==false>::assignComponent::enerNormFact not initialized");
}

TEST_F(Transform, NewGlottalSourceKeepsTheMasksComplete)
{
  // A target Rd of 0 or less, or a pulse without open quotient, makes no
  // new source: the old one passes.
  const struct {
    const char *rd, *am;
  } cases[] = {{"1.0", ""}, {"-1", ""}, {"", "0.8"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.rd) + "/" + c.am);
    // Starting from fresh settings keeps the Rd or glottal value of the previous row out of this
    // one.
    p = ParametresAnalyseur();
    p.mEnvRdNew = c.rd;
    p.mEnvGlNew[1] = c.am;
    make();
    source(5, false, 0.5f);
    f->mGlottSourceLevel = 0.01f;
    transform();
    EXPECT_EQ(f->mvEnv.mCont, 15u);
    EXPECT_EQ(ep->mvEnvAmpTransformed.mCont, 15u);
    EXPECT_EQ(f->mExSourceFilAmp.mCont, 5u);
    EXPECT_FALSE(f->mExSourceFilAmp.mIsLog);
    EXPECT_EQ(f->mGlottSourceLevel, 0.01f);
    // In the rows without a new source the old one stays at 0.5 in each bin, and the log
    // difference is 0 because nothing changed.
    if (c.rd[0] != '1') {
      EXPECT_EQ(valuesOf(f->mExSourceFilAmp), std::vector<float>(std::size_t(bins), 0.5f));
      for (int k = 0; k < bins; ++k)
        ASSERT_NEAR(f->mvEnv[k], 0.0f, 1e-6) << k;
      continue;
    }
    // Smoothed along the harmonics: 100 Hz over 10 Hz bins, 51 harmonics.
    EXPECT_EQ(ep->mSourceSpec.size(), 52);
    // The difference is the new source over the old one.
    for (int k = 0; k < bins; k += 37)
      EXPECT_NEAR(f->mvEnv[k], std::log(f->mExSourceFilAmp[k] / 0.5f), 1e-4) << k;
  }
}

TEST_F(Transform, PeakReplacementSourcesAndTheirMasks)
{
  p.mTrueEnvelope = true;
  p.mVuRep = true;
  p.mEnvp = true;
  const std::string noSource = "Tornel::InternalError::";
  // The masks have to add up to 15 without overlap. 10 and 5 do so directly. 10 and 1 need the
  // radiation, which supplies 4 and comes in when the source lacks that bit. 10 and 4 leave out 1,
  // and 11 and 1 hold the same bit twice.
  const struct {
    unsigned env, src, envPha, srcPha;
    bool srcLog;
    std::string error;
    float radiationPhase;
  } cases[] = {
      {10, 4, 10, 5, false, "mExSourceFilAmp + ana->mEnv do not create complete envelope", 0},
      {11, 1, 10, 5, false,
       "mExSourceFilAmp + ana->mEnv + mRadiationAmp do not create complete envelope", 0},
      {10, 5, 10, 4, false, "ana->mExSourcePha + ana->mEnvPha do not create complete envelope", 0},
      {10, 1, 10, 2, true,
       "ana->mExSourcePha + ana->mEnvPha + Radiation do not create complete envelope", 0},
      {10, 5, 10, 5, false, "", 0},
      {10, 1, 10, 1, true, "", 1.5707964f},
  };
  for (const auto &c : cases) {
    make(true);
    f->mvEnv.mCont = c.env;
    // The source is 0.5 in either form, so the expected spectrum below doesn't depend on srcLog.
    source(c.src, c.srcLog, c.srcLog ? std::log(0.5f) : 0.5f);
    phases(c.envPha, c.srcPha);
    // Without a voiced band the peak processor keeps the phases only.
    f->fhead.mVUF = -4;
    // A ramp gives each bin its own phase, so a shifted or partial copy into mReplPrevPhase would
    // show.
    for (int k = 0; k < bins; ++k)
      f->mPha[k] = 0.001f * k;
    PeakProcessor peaks(e.g.get(), p, 0, 0);
    peaks.setSize(1024, 10240);
    const std::string err = errorOf([&] { ep->transformEnvelope(*f, &peaks, false, false); });
    if (!c.error.empty()) {
      EXPECT_EQ(err, noSource + c.error);
      continue;
    }
    // The masks passed: the source reached the peak replacement.
    EXPECT_EQ(err, "");
    EXPECT_EQ(valuesOf(peaks.mReplPrevPhase), valuesOf(f->mPha));
    EXPECT_FLOAT_EQ(peaks.mReplPrevPhase[7], 0.007f);
    ASSERT_EQ(ep->mSourceSpec.size(), bins);
    const bool radiation = !(c.src & 4);
    // Amplitudes multiply and phases add: exp(env) * 0.5, times the radiation where it applies,
    // and 0.25 + 0.5 = 0.75 plus a quarter turn for the radiation.
    for (int k = 0; k < bins; k += 51) {
      const float rad = radiation ? ep->mRadiationAmp[k] : 1.0f;
      EXPECT_NEAR(ep->mSourceSpec[k], std::exp(env[std::size_t(k)]) * 0.5f * rad,
                  1e-5 * ep->mSourceSpec[k]);
      EXPECT_FLOAT_EQ(ep->mSourcePhaSpec[k], 0.75f + c.radiationPhase);
    }
  }
  // The masks are complete here, so the missing peak processor is the one thing left to object to.
  make(true);
  f->mvEnv.mCont = 10;
  source(5, false, 0.5f);
  phases(10, 5);
  EXPECT_EQ(errorOf([&] { transform(); }),
            "Tornel::InternalError::trn::EnvelopeProcessor::transformEnvelope:: peak replacement "
            "without a peak processor\n");
}

TEST_F(Transform, WarpedEnvelopeOnAFlatExcitation)
{
  make();
  // With factor 2, bin k takes the envelope of bin 2k. From bin 256 on the last value, bin 512, is
  // held, as numpy.interp does beyond its range. As the excitation is flat, the resulting spectrum
  // is the warped envelope itself.
  f->fhead.mEnvTransFactor = 2.0;
  transform();
  ep->applyEnv(*f, nullptr, 1, 1);
  const std::vector<double> ref =
      tavotest::numpy("x = ins[0].astype(np.float64)\n"
                      "out = np.exp(np.interp(2.0 * np.arange(len(x)), np.arange(len(x)), x))\n",
                      {env});
  ASSERT_EQ(ref.size(), std::size_t(bins));
  for (int k = 0; k < bins; ++k)
    ASSERT_NEAR(f->mAmp[k], ref[std::size_t(k)], 1e-5 * ref[std::size_t(k)]) << k;
  EXPECT_EQ(f->mvEnv.enerNormFact, 0.5f);
}
