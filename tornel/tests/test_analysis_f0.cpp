/*
 * Checks the f0 analyser on synthetic tones and silence, its option texts against a table of
 * expected settings, and its behaviour when presmoothing delays the output. The tests build an
 * F0Rig from an option text and pass it a whole signal; analyse() takes the frame at the rig's
 * position and returns a state code. The record and the output header describe the latest output
 * frame, so they are read before the next call. With presmoothing that frame is an earlier one
 * than the frame just passed in, and analyseEnd() is needed to bring out a frame still waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "f0_rig.h"
#include "testing/python.h"
#include "testing/thrown.h"

namespace {

using trntest::F0Rig;

// Sorts its own copy, so the caller's order survives. An even count gives the upper of the two
// middle values: {1, 2, 3, 4} yields 3. The input must not be empty.
double median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST(F0Analysis, HarmonicTonesAgainstAubioYin)
{
  struct Row {
    double f0, sr;
  };
  const Row rows[] = {{110, 16000}, {220, 16000}, {440, 16000},
                      {110, 44100}, {220, 44100}, {440, 44100}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.f0);
    SCOPED_TRACE(r.sr);
    const int n = static_cast<int>(r.sr * 0.5);
    const std::vector<float> x = trntest::harmonicTone(r.f0, r.sr, n);
    // The longer window at 44100 Hz still holds about five periods of 110 Hz (2048 / 401 samples);
    // at 16000 Hz, 1024 samples hold about seven.
    const int W = r.sr > 20000 ? 2048 : 1024;
    F0Rig rig("", r.sr, W, 2 * W, W / 4);
    std::vector<double> ours;
    // Stops before a frame would run past the end of the tone, so no estimate is made from a
    // partly filled window.
    while (rig.pos + W <= n) {
      ASSERT_EQ(rig.analyse(x), ISACTIV);
      const auto rec = rig.record();
      ASSERT_EQ(rec.size(), 4u);
      EXPECT_NEAR(rec[0], r.f0, 0.01 * r.f0) << rig.pos;
      EXPECT_GT(rec[2], 0.0f);
      ours.push_back(rec[0]);
    }
    // aubio's yin over the same frames.
    const std::vector<double> yin = tavotest::numpy(
        R"(
import aubio
sr, W, hop = int(ins[1][0]), int(ins[1][1]), int(ins[1][2])
x = ins[0]
o = aubio.pitch('yin', W, hop, sr)
o.set_unit('Hz')
f = []
for s in range(0, len(x) - hop + 1, hop):
    f.append(o(x[s:s + hop].astype(np.float32))[0])
f = np.array(f)
out = [np.median(f[W // hop:])]
)",
        {x, {float(r.sr), float(W), float(W / 4)}});
    ASSERT_EQ(yin.size(), 1u);
    EXPECT_NEAR(median(ours), yin[0], 0.01 * r.f0);
  }
}

TEST(F0Analysis, SilenceAndDefaults)
{
  F0Rig rig("");
  analyseurf0 &a = rig.f0();
  EXPECT_DOUBLE_EQ(a.mF0Estimator->getF0Min(), 50);
  EXPECT_DOUBLE_EQ(a.mF0Estimator->getF0Max(), 1000);
  EXPECT_NEAR(a.mF0Estimator->getAmpThreshParam(), 50, 1e-5);
  EXPECT_TRUE(a.mF0Estimator->getUseHistoFlag());
  EXPECT_EQ(a.mNumEstimates, 1);
  EXPECT_EQ(a.mSmoothLen, 1);
  EXPECT_EQ(a.mOutputCode, CODE_LINAMPPHASE);
  EXPECT_EQ(rig.out().fhead.mAnaDataKind, 6);
  const std::vector<float> zeros(44100, 0.0f);
  // Silence has its own state here, yet still leaves a full record of four zeros. With the
  // confidence option C, the same kind of input returns ISACTIV.
  EXPECT_EQ(rig.analyse(zeros), ISZERO);
  EXPECT_EQ(rig.record(), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(rig.out().fhead.mAnaDataKind, 6);
}

TEST(F0Analysis, OptionTable)
{
  struct Row {
    const char *text;
    int smooth, weighted, estimates;
    double thresh;
    bool histo;
  };
  // The rows pin the corrections made to odd values: an even length 4 becomes 5, n7 is cut to 3
  // and n0 raised to 1, a negative sn keeps 50 while sn0 becomes FLT_EPSILON. Asking for two
  // estimates switches smoothing off, and an unknown name leaves the defaults.
  const Row rows[] = {
      {"sm4", 5, 0, 1, 50, true},
      {"smooth0", 1, 0, 1, 50, true},
      {"wsm=3", 3, 1, 1, 50, true},
      {"n2,sm5", 1, 0, 2, 50, true},
      {"sn-3", 1, 0, 1, 50, true},
      {"sn0", 1, 0, 1, FLT_EPSILON, true},
      {"n7", 1, 0, 3, 50, true},
      {"n0", 1, 0, 1, 50, true},
      {"dip;fm=80/fM900", 1, 0, 1, 50, false},
      {"M0.3 E.2", 1, 0, 1, 50, false},
      {"xyz", 1, 0, 1, 50, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    // Clearing first ensures that a message found below was written for this row and not an
    // earlier one.
    trntest::clearCaptured();
    F0Rig rig(r.text);
    analyseurf0 &a = rig.f0();
    EXPECT_EQ(a.mSmoothLen, r.smooth);
    EXPECT_EQ(a.mSmoothWeighted, r.weighted);
    EXPECT_EQ(a.mNumEstimates, r.estimates);
    EXPECT_FLOAT_EQ(float(a.mOptions.mAmpThresh), float(r.thresh));
    EXPECT_EQ(a.mF0Estimator->getUseHistoFlag(), r.histo);
    const std::string said = trntest::capturedText();
    if (std::string(r.text) == "n2,sm5") {
      EXPECT_NE(said.find(trntest::text("analyse-f0:smoothdisabled", 2, 5)), std::string::npos);
    }
    if (std::string(r.text) == "xyz") {
      EXPECT_NE(said.find(trntest::text("analyse-f0:unknownpar", "xyz")), std::string::npos);
    }
    if (std::string(r.text) == "dip;fm=80/fM900") {
      EXPECT_DOUBLE_EQ(a.mF0Estimator->getF0Min(), 80);
      EXPECT_DOUBLE_EQ(a.mF0Estimator->getF0Max(), 900);
      EXPECT_TRUE(a.mF0Estimator->getIsDIP());
    }
  }

  // Refused texts.
  const std::string bad =
      std::string("analyseurf0::init\n") + trntest::text("analyse-f0:badparam", ", ;/");
  struct Refused {
    const char *text;
    std::string what;
  };
  // The thrown text is compared in full, so rewording a message in the parser means changing it
  // here too.
  const Refused refused[] = {
      {", ;/", bad},
      {"sm3 wsm3", "analyseurf0::init:: cannot set presmoothing twice, please use a single "
                   "presmoothing option (smooth or wsmooth)"},
      {"ext_f0=x", "analyseurf0::init:: value foe ext_f0 parameer is missing, provide either 0 "
                   "or 1."},
      {"sm2001",
       std::string("analyseurf0::init\n") + trntest::text("analyse-f0:badparam", "sm2001")},
      {"wsm1002",
       std::string("analyseurf0::init\n") + trntest::text("analyse-f0:badparam", "wsm1002")},
      {"Csm1003",
       std::string("analyseurf0::init\n") + trntest::text("analyse-f0:badparam", "Csm1003")},
  };
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.text);
    F0Options o;
    const std::string what = tavotest::thrownText([&] { parseF0Options(r.text, o); });
    EXPECT_EQ(what, "Tornel::Parameter Error::" + r.what);
  }
  // Frequencies that cannot work.
  EXPECT_NE(tavotest::thrownText([] { F0Rig rig("fm500,fM400"); }), "");
  // 9000 Hz lies above half the sample rate, 8000 Hz. Given as fM it is refused, whereas F, tested
  // below, is lowered.
  EXPECT_NE(tavotest::thrownText([] { F0Rig rig("fM9000", 16000); }), "");
  // Fmax above the Nyquist frequency is lowered to it.
  F0Rig low("F20000", 16000, 1024, 2048, 256);
  EXPECT_DOUBLE_EQ(low.f0().mF0Estimator->getF0AnaMax(), 8000);
}

TEST(F0Analysis, PresmoothingWindowOfThree)
{
  const double sr = 16000;
  const std::vector<float> x = trntest::harmonicTone(220, sr, 16000);
  F0Rig rig("sm3", sr, 1024, 2048, 256);
  std::vector<double> times;
  std::vector<int> states;
  for (int i = 0; i < 8; ++i) {
    // The time is taken before analyse() moves the position on.
    const double t = double(rig.pos) / sr;
    times.push_back(t);
    states.push_back(rig.analyse(x));
    if (i >= 2) {
      // The output belongs to the frame two calls back.
      EXPECT_EQ(states.back(), ISACTIV);
      // At i = 2 the output carries times[0], and at the last call, i = 7, it carries times[5].
      // That leaves times[6] for the end of input.
      EXPECT_DOUBLE_EQ(rig.out().fhead.mInTime, times[std::size_t(i) - 2]);
      ASSERT_EQ(rig.record().size(), 4u);
      EXPECT_NEAR(rig.record()[0], 220, 2.2);
    }
  }
  EXPECT_EQ(states[0], ISSKIP);
  EXPECT_EQ(states[1], ISSKIP);
  // End of input: the frame before the last comes out with the end.
  EXPECT_EQ(rig.analyseEnd(), ISEOF);
  EXPECT_DOUBLE_EQ(rig.out().fhead.mInTime, times[6]);
  // Reset keeps the option's settings.
  rig.f0().reset();
  // Reset empties the queue of waiting frames, so a new input does not mix with the old one, but
  // the window length survives.
  EXPECT_EQ(rig.f0().mPreQueue.size(), 0u);
  EXPECT_EQ(rig.f0().mSmoothLen, 3);
}

TEST(F0Analysis, ResetKeepsTheEstimateCount)
{
  F0Rig rig("n2");
  EXPECT_EQ(rig.f0().mNumEstimates, 2);
  rig.f0().reset();
  EXPECT_EQ(rig.f0().mNumEstimates, 2);
  const std::vector<float> x = trntest::harmonicTone(220, 44100, 44100);
  EXPECT_EQ(rig.analyse(x), ISACTIV);
  // Two estimates of four values each make eight, which shows that the count still governs the
  // output after the reset.
  EXPECT_EQ(rig.record().size(), 8u);
}

} // namespace
