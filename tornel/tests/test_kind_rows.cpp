// The "-A" kind words through leccmd: the optional elements each kind reads,
// what it leaves to the walk, and the data-output presets.
#include <gtest/gtest.h>

#include <functional>

#include "option_rows.h"

namespace {

using rowtest::A;
using rowtest::G;
using rowtest::kLeccmd;
using rowtest::missing;
using rowtest::Outcome;
using rowtest::parse;
using rowtest::text;
using rowtest::unknown;
using Case = rowtest::CaseOf<std::function<void(G, A)>>;

void runCases(const std::vector<Case> &cases)
{
  rowtest::runCases(cases, [](const auto &check, G g) { check(g, g.mAnalysisParams[0]); });
}

} // namespace

TEST(KindRows, Table)
{
  trntest::roadInit();
  runCases({
      {{"-A"},
       "",
       [](G g, A a) {
         EXPECT_TRUE(a.mActive);
         EXPECT_EQ(a.mAnalysisType, "fft");
         EXPECT_FALSE(g.mAGiven);
       }},
      {{"-A-"},
       "",
       [](G g, A a) {
         EXPECT_TRUE(g.mSoundAnalysisOverride);
         EXPECT_FALSE(a.mActive);
       }},
      {{"-Afft", "30"},
       "",
       [](G, A a) {
         EXPECT_EQ(a.mOrderText, "30");
         EXPECT_EQ(a.mEnvEstimator, 260);
       }},
      {{"-Afft", "30l"}, "", [](G, A a) { EXPECT_EQ(a.mOrderText, "30"); }},
      {{"-Afft", "20d,0.3", "-F0", "f.f0"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mOrderText, "20");
         EXPECT_EQ(a.mEnvEstimator, 269);
         EXPECT_EQ(a.mAllPoleFactor, 0.3f);
         EXPECT_TRUE(g.mChannelParams[0].mF0Required);
       }},
      {{"-Afft", "20d,0.3"}, kLeccmd + "f0 file is necessary for dap analysis", nullptr},
      {{"-Afft", "20d,-1", "-F0", "f"},
       kLeccmd + trntest::text("leccmd:parameterrangef", "-Afft ...,?", 0.0, HUGE_VAL, -1.0),
       nullptr},
      {{"-Afft", "1t,0.5"},
       "",
       [](G, A a) {
         EXPECT_EQ(a.mEnvOrderCoefs, 1);
         EXPECT_EQ(a.mEnvEstimator, 267);
         EXPECT_EQ(a.mTrueEnvFactor, 0.5f);
         EXPECT_TRUE(a.mTrueEnvelope);
       }},
      {{"-Afft", "500Hzt"},
       "",
       [](G, A a) {
         EXPECT_EQ(a.mEnvOrderHz, 500);
         EXPECT_EQ(a.mEnvOrderCoefs, 30);
       }},
      {{"-Afft", "+40t"}, "", [](G, A a) { EXPECT_TRUE(a.mTrueEnvPlus); }},
      {{"-Afft", "-v"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mOrderText, "");
         EXPECT_EQ(g.mInfo, 1) << "-v left to the walk";
       }},
      {{"-Alpc"},
       "",
       [](G g, A) {
         EXPECT_TRUE(g.mDataOutputRequest);
         EXPECT_TRUE(g.mAnalysisOutputRequest);
         EXPECT_EQ(g.mTemplateMode, 3);
       }},
      // After an "-O" selector the presets only request the data output.
      {{"-Og6", "-Alpc"},
       "",
       [](G g, A) {
         EXPECT_TRUE(g.mDataOutputRequest);
         EXPECT_EQ(g.mTemplateMode, 6);
         EXPECT_TRUE(g.mTemplateSelection);
       }},
      {{"-OFd", "-Amask"},
       "",
       [](G g, A) {
         EXPECT_TRUE(g.mDataOutputRequest);
         EXPECT_EQ(g.mOutSampleType, 'd');
       }},
      {{"-Amask"}, "", [](G g, A) { EXPECT_EQ(g.mOutSampleType, 'f'); }},
      {{"-Alpc", "24"}, "", [](G, A a) { EXPECT_EQ(a.mOrderText, "24"); }},
      {{"-Adap", "20,0.5", "-F0", "f"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mOrderText, "20");
         EXPECT_EQ(a.mAllPoleFactor, 0.5f);
         EXPECT_TRUE(g.mChannelParams[0].mF0Required);
       }},
      {{"-Aced", "400Hz"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mEnvOrderHz, 400);
         EXPECT_EQ(g.mTemplateMode, 1);
       }},
      {{"-Aced", "25"}, "", [](G, A a) { EXPECT_EQ(a.mEnvOrderCoefs, 25); }},
      {{"-Atenv", "+300Hz,3"},
       "",
       [](G, A a) {
         EXPECT_TRUE(a.mTrueEnvelope);
         EXPECT_TRUE(a.mTrueEnvPlus);
         EXPECT_EQ(a.mEnvOrderHz, 300);
         EXPECT_EQ(a.mTrueEnvFactor, 3.0f);
       }},
      {{"-Af0", "p.txt"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mF0Params, "p.txt");
         EXPECT_EQ(g.mOutSampleType, 'f');
         EXPECT_TRUE(g.mDataOutputRequest);
       }},
      {{"-Afreeze", "12"}, "", [](G, A a) { EXPECT_EQ(a.mFreezeValue, 12); }},
      {{"-Anewfreeze", "nf"}, "", [](G, A a) { EXPECT_EQ(a.mNewFreeze, "nf"); }},
      {{"-Araw", "-v"}, "", [](G g, A) { EXPECT_EQ(g.mRawSpectrumRequest[0], 2); }},
      {{"-Araw", "5"}, "", [](G g, A) { EXPECT_EQ(g.mRawSpectrumRequest[0], 5); }},
      {{"-Amask", "freq", "20", "n5"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mMaskKind, 2);
         EXPECT_NEAR(a.mMaskLevel, 0.1f, 1e-7);
         EXPECT_EQ(g.mDataOutputCount, 5);
       }},
      // The count comes before the w-value: n4 after w3 is left to the walk.
      {{"-Apic", "w3", "n4"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mPeakW, 3);
         EXPECT_EQ(g.mDataOutputCount, 0);
         EXPECT_EQ(g.mParams.mOutName, "n4") << "the plain element";
       }},
      {{"-Apic", "6", "n4", "w3"},
       "",
       [](G g, A a) {
         EXPECT_NEAR(a.mMaskLevel, 0.5011872f, 1e-6);
         EXPECT_EQ(g.mDataOutputCount, 4);
         EXPECT_EQ(a.mPeakW, 3);
       }},
      {{"-Aformant_lpc", "n4", "12"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mFormantCount, 4.0f);
         EXPECT_EQ(g.mDataOutputCount, 4);
         EXPECT_EQ(a.mOrderText, "12");
       }},
      {{"-Aformant_ced", "n2", "30"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mEnvOrderCoefs, 30);
         EXPECT_EQ(g.mDataOutputCount, 2);
       }},
      {{"-Aformant_tenv", "n3", "40"},
       "",
       [](G g, A a) {
         EXPECT_EQ(a.mEnvOrderCoefs, 40);
         EXPECT_TRUE(a.mTrueEnvelope);
         EXPECT_EQ(g.mDataOutputCount, 3);
       }},
      {{"-Axyz"},
       kLeccmd + "Invalid analysis method <xyz> selected for analysis in track 1\n",
       nullptr},
  });
  Outcome o = parse({"-Amask", "bogus"});
  EXPECT_NE(o.error.find(LookupMessage("leccmd:badmasktype")), std::string::npos) << o.error;
}
