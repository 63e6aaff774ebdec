// Threads, interchannel synchronisation, synthesis and cross settings, memory
// input kinds, file patterns, window counts, real-time parameter functions,
// begin positions and channel selection through leccmd.
#include <gtest/gtest.h>

#include <functional>

#include "option_rows.h"
#include "tornel/util/langmessages.h"

namespace {

using rowtest::A;
using rowtest::G;
using rowtest::kLeccmd;
using rowtest::missing;
using rowtest::Outcome;
using rowtest::parse;
using rowtest::text;
using rowtest::unknown;
using Case = rowtest::CaseOf<std::function<void(G)>>;

void runCases(const std::vector<Case> &cases)
{
  rowtest::runCases(cases, [](const auto &check, G g) { check(g); });
}

using Texts = std::vector<std::string>;

} // namespace

TEST(IoRows, LongOptions)
{
  trntest::roadInit();
  runCases({
      {{"-icps", "1500,1,2"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mIcpsFreq, 1500);
         EXPECT_EQ(g.mParams.mIcpsChannels, (std::vector<int>{0, 1}));
       }},
      {{"-icps", "-M2048"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mIcpsFreq, 1200);
         EXPECT_EQ(g.mChannelParams[0].mWindowSamples, 2048);
       }},
      {{"-icps", "1500,0"},
       kLeccmd + text("leccmd:parameterrangei", 1, 10000, "-icps channel list", 0),
       nullptr},
      {{"-icps", "10001"},
       kLeccmd + text("leccmd:parameterrangef", "-icps", 0.0, 10000.0, 10001.0),
       nullptr},
      {{"-syntr", "-synsub", "100"},
       "",
       [](G g) {
         EXPECT_TRUE(g.mAnalysisParams[0].mSyntr);
         EXPECT_EQ(g.mParams.mSynSub, 100);
       }},
      {{"-synsub", "101"},
       kLeccmd + text("leccmd:parameterranged", 0, 100, "-synsub", 101),
       nullptr},
      {{"-synsub", "-1"}, kLeccmd + text("leccmd:parameterranged", 0, 100, "-synsub", -1), nullptr},
      {{"-ps_fac", "0.2::0.4"},
       "",
       [](G g) {
         EXPECT_EQ(g.mAnalysisParams[0].mPsFac, 0.2f);
         EXPECT_EQ(g.mAnalysisParams[1].mPsFac, 0.4f);
       }},
      {{"-ps_fac", "::0.95"},
       kLeccmd + text("leccmd:parameterrangef", "-ps_fac", 0.0, 0.9, double(0.95f)),
       nullptr},
      {{"-ps_cross", "0.6"},
       kLeccmd + text("leccmd:parameterrangef", "-ps_cross", 0.0, 0.5, double(0.6f)),
       nullptr},
      {{"-cross_ps", "0.6"},
       kLeccmd + text("leccmd:parameterrangef", "-cross_ps", 0.0, 0.5, double(0.6f)),
       nullptr},
      {{"-cross_ps", "0.5", "-cross_exp", "e"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mCrossFactor, 0.5f);
         EXPECT_EQ(g.mParams.mCrossExp, "e");
       }},
      {{"-cross_ps"}, kLeccmd + text("leccmd:parametermissing", "-ps_cross"), nullptr},
      {{"-avgamma", "2", "-avsfac", "s", "-avdet", "d"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mAvSettings.mGamma, 2);
         EXPECT_EQ(g.mParams.mAvSettings.mSfac, "s");
         EXPECT_EQ(g.mParams.mAvSettings.mDet, "d");
       }},
      {{"-avgamma", "3"}, kLeccmd + text("leccmd:parameterranged", 1, 2, "-avgamma", 3), nullptr},
      {{"-memfft"}, "", [](G g) { EXPECT_EQ(g.mInputKind, 2); }},
      {{"-memfullfft"}, "", [](G g) { EXPECT_EQ(g.mInputKind, 1); }},
      {{"-memana"},
       "",
       [](G g) {
         EXPECT_EQ(g.mInputKind, 3);
         EXPECT_TRUE(g.mInput1IsData);
       }},
      // Not "-memfft": the letter "-m" takes it as a window of input 2.
      {{"-memfftx"}, "cannot open the parameter file \"emfftx\"\n", nullptr},
      {{"-filepat", "a%d=1,2::b"},
       "",
       [](G g) {
         EXPECT_EQ(g.mChannelParams[0].mFilePattern, "a%d");
         EXPECT_EQ(g.mChannelParams[0].mFilePatternValues, (Texts{"1", "2"}));
         EXPECT_EQ(g.mChannelParams[1].mFilePattern, "b");
         EXPECT_TRUE(g.mChannelParams[1].mFilePatternValues.empty());
       }},
      {{"-filepat", "x=1,,3,"},
       "",
       [](G g) {
         EXPECT_EQ(g.mChannelParams[0].mFilePatternValues, (Texts{"1", "", "3"}));
       }},
      {{"-ofilepat", "o%s=a,b"},
       "",
       [](G g) {
         EXPECT_EQ(g.mOutputRequest.mFilePattern, "o%s");
         EXPECT_EQ(g.mOutputRequest.mFilePatternValues, (Texts{"a", "b"}));
       }},
      {{"-winn", "20"},
       "",
       [](G g) {
         EXPECT_EQ(g.mWindowTable[0].mNumSteps, 20);
         EXPECT_EQ(g.mWindowTable[1].mNumSteps, 20);
       }},
      {{"-winn", "0"}, kLeccmd + text("leccmd:parameterranged", 1, 1000, "-winn", 0), nullptr},
      // The count sets how many windows are allocated: bounded.
      {{"-winn", "1001"},
       kLeccmd + text("leccmd:parameterranged", 1, 1000, "-winn", 1001),
       nullptr},
      {{"-winn", "2x"}, kLeccmd + text("leccmd:parametermissing", "-winn"), nullptr},
      {{"-mt", "4"}, "", [](G g) { EXPECT_EQ(g.mParams.mNumThreadLimit, 4); }},
      {{"-nmt"}, "", [](G g) { EXPECT_EQ(g.mParams.mNumThreadLimit, 1); }},
  });
}

TEST(IoRows, RealTimeParameterFunctions)
{
  trntest::roadInit();
  runCases({
      {{"--rt_param_bpf", "3,1"},
       "",
       [](G g) {
         ASSERT_EQ(g.mRtParamBPFs.size(), 4u);
         EXPECT_EQ(g.mRtParamBPFs[0], nullptr);
         EXPECT_NE(g.mRtParamBPFs[1], nullptr);
         EXPECT_EQ(g.mRtParamBPFs[2], nullptr);
         ASSERT_NE(g.mRtParamBPFs[3], nullptr);
         EXPECT_EQ(g.mRtParamBPFs[3]->mPoints.mQueued.size(), 20u);
         EXPECT_EQ(g.mRtParamBPFs[3]->mPoints.mQueued.front().x, -4.611686018427388e18);
       }},
      {{"--rt_param_bpf", "1,1"}, "", [](G g) { EXPECT_EQ(g.mRtParamBPFs.size(), 2u); }},
      {{"--rt_param_bpf", "-1"}, kLeccmd + "Invalid value for --rt_param_bpf: \"-1\"\n\n", nullptr},
      {{"--rt_param_bpf", "65535"}, "", [](G g) { EXPECT_EQ(g.mRtParamBPFs.size(), 65536u); }},
      // One argument must not allocate without bound.
      {{"--rt_param_bpf", "2,65536"},
       kLeccmd + "Invalid value for --rt_param_bpf: \"2,65536\"\n\n",
       nullptr},
      {{"--rt_param_bpf", "99999999999999"},
       kLeccmd + "Invalid value for --rt_param_bpf: \"99999999999999\"\n\n",
       nullptr},
      {{"--data_frame"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mOutName, "-");
         EXPECT_TRUE(g.mFullDataFrameOutput);
       }},
      {{"--data_frame", "-v"}, unknown("--data_frame"), nullptr},
  });
}

TEST(IoRows, BeginPositionsAndChannels)
{
  trntest::roadInit();
  runCases({
      {{"-B1.5s"}, "", [](G g) { EXPECT_EQ(g.mChannelParams[0].mBeginTime, 1.5); }},
      {{"-B1.5"}, "", [](G g) { EXPECT_EQ(g.mChannelParams[0].mBeginTime, 1.5); }},
      {{"-B44100"},
       "",
       [](G g) {
         EXPECT_EQ(g.mChannelParams[0].mBeginSamples, 44100);
         EXPECT_EQ(g.mChannelParams[0].mBeginTime, kUnsetTime);
       }},
      {{"-B1e3"}, "", [](G g) { EXPECT_EQ(g.mChannelParams[0].mBeginSamples, 1); }},
      {{"-b2s"}, "", [](G g) { EXPECT_EQ(g.mChannelParams[1].mBeginTime, 2); }},
      {{"-Bx"}, unknown("-Bx"), nullptr},
      {{"-Bs"}, unknown("-Bs"), nullptr},
      {{"-B"},
       kLeccmd + std::string(LookupMessage("leccmd:parametermissing")) + " : -B\n\n",
       nullptr},
      {{"-C2"},
       "",
       [](G g) {
         EXPECT_EQ(g.mChannelParams[0].mProcessedChannel, 1);
         EXPECT_TRUE(g.mChannelParams[0].mSingleChannel);
         EXPECT_FALSE(g.mChannelParams[0].mKeepMultiChannel);
         EXPECT_EQ(g.mDataOutChannel, 1);
         EXPECT_TRUE(g.mDataOutChannelGiven);
       }},
      {{"-Ck2"},
       "",
       [](G g) {
         EXPECT_EQ(g.mChannelParams[0].mProcessedChannel, 1);
         EXPECT_TRUE(g.mChannelParams[0].mKeepMultiChannel);
         EXPECT_EQ(g.mOutputRequest.mInt, 1);
       }},
  });
  for (const char *bad : {"-C0", "-Cx", "-Ck", "-Ck0", "-C1x", "-C1.5", "-C99999999999"}) {
    Outcome o = parse({bad});
    EXPECT_NE(
        o.error.find("\n*** ERROR: " + std::string(LookupMessage("leccmd:Cflagwithoutnumber"))),
        std::string::npos)
        << bad << ": " << o.error;
  }
}
