// The single letters of the inputs' ends, channels, marks and times, the
// analysis of input 2, resampling, and the letters that select no option.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>

#include "option_rows.h"
#include "tornel/util/langmessages.h"

namespace {

using rowtest::A;
using rowtest::G;
using rowtest::kLeccmd;
using rowtest::Outcome;
using rowtest::parse;
using rowtest::text;
using rowtest::unknown;
using Case = rowtest::CaseOf<std::function<void(G)>>;

void runCases(const std::vector<Case> &cases)
{
  rowtest::runCases(cases, [](const auto &check, G g) { check(g); });
}

std::string missingWithElement(const char *e)
{
  return kLeccmd + LookupMessage("leccmd:parametermissing") + " : " + e + "\n\n";
}

std::string die(const char *key)
{
  return std::string("\n*** ERROR: ") + LookupMessage(key) + "\n";
}

std::string track2(const char *kind)
{
  return kLeccmd + "Invalid analysis method <" + kind + "> selected for analysis in track 2\n";
}

const ParametresCanal &in(G g, int k)
{
  return g.mChannelParams[k];
}

} // namespace

TEST(LetterRows, EndsChannelsMarksAndTimes)
{
  trntest::roadInit();
  runCases({
      {{"-E2.5"},
       "",
       [](G g) {
         EXPECT_EQ(in(g, 0).mEndTime, 2.5);
         EXPECT_EQ(in(g, 0).mEndSamples, kUnsetPosition);
       }},
      {{"-E44100"},
       "",
       [](G g) {
         EXPECT_EQ(in(g, 0).mEndSamples, 44100);
         EXPECT_EQ(in(g, 0).mEndTime, kUnsetTime);
       }},
      {{"-E3s"}, "", [](G g) { EXPECT_EQ(in(g, 0).mEndTime, 3.0); }},
      {{"-e1e3"}, "", [](G g) { EXPECT_EQ(in(g, 1).mEndSamples, 1); }}, // atoll stops at 'e'
      {{"-e0.25s"}, "", [](G g) { EXPECT_EQ(in(g, 1).mEndTime, 0.25); }},
      {{"-E3ms"}, unknown("-E3ms"), nullptr},
      {{"-Es"}, unknown("-Es"), nullptr}, // no digit before the 's'
      {{"-E2s5"}, unknown("-E2s5"), nullptr},
      {{"-E"}, missingWithElement("-E"), nullptr},
      {{"-e"}, missingWithElement("-e"), nullptr},
      {{"-c2"},
       "",
       [](G g) {
         EXPECT_EQ(in(g, 1).mProcessedChannel, 1);
         EXPECT_TRUE(in(g, 1).mSingleChannel);
         EXPECT_FALSE(in(g, 1).mKeepMultiChannel);
         EXPECT_FALSE(in(g, 0).mSingleChannel);
       }},
      {{"-c0"}, die("leccmd:cflagwithoutnumber"), nullptr},
      {{"-c"}, die("leccmd:cflagwithoutnumber"), nullptr},
      {{"-o"}, die("leccmd:nooutfromchannel2"), nullptr},
      {{"-ofile"}, die("leccmd:nooutfromchannel2"), nullptr},
      {{"-U"},
       "",
       [](G g) {
         EXPECT_FALSE(in(g, 0).mUMark);
         EXPECT_TRUE(in(g, 1).mUMark);
       }},
      {{"-u"},
       "",
       [](G g) {
         EXPECT_TRUE(in(g, 0).mUMark);
         EXPECT_FALSE(in(g, 1).mUMark);
       }},
      {{"-U1"}, unknown("-U1"), nullptr},
      {{"-T"}, "", [](G g) { EXPECT_FLOAT_EQ(g.mOutputRequest.mTime, 0.1f); }},
      {{"-T0.25"}, "", [](G g) { EXPECT_FLOAT_EQ(g.mOutputRequest.mTime, 0.25f); }},
      {{"-T1e3"}, unknown("-T1e3"), nullptr},
      {{"-t2", "-t"}, "", [](G g) { EXPECT_EQ(in(g, 0).mProgressPeriod, 2.0); }},
      {{"-t0"}, "", [](G g) { EXPECT_EQ(in(g, 0).mProgressPeriod, 0.1); }},
      {{"-t-1"}, unknown("-t-1"), nullptr},
      {{"-H44100"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mResampleRate, 44100);
         EXPECT_TRUE(g.mTransposition);
         EXPECT_TRUE(g.mTransposition2);
       }},
      {{"-Hx"}, unknown("-Hx"), nullptr},
      {{"-H"}, missingWithElement("-H"), nullptr},
      {{"-Z"}, "", [](G g) { EXPECT_EQ(g.mSynthesis, 1); }},
      {{"-Z1"}, unknown("-Z1"), nullptr},
  });
}

TEST(LetterRows, DiscontinuedJWarnsAndChangesNothing)
{
  trntest::roadInit();
  const Outcome o = parse({"-J2048"});
  EXPECT_EQ(o.error, "");
  EXPECT_NE(o.printed.find("-J flag has been discontinued, will use analysis window instead\n"),
            std::string::npos);
  EXPECT_EQ(o.g->mChannelParams[0].mWindowSamples, 1024);
}

TEST(LetterRows, AnalysisOfInputTwo)
{
  trntest::roadInit();
  auto a2 = [](G g) -> A { return g.mAnalysisParams[1]; };
  runCases({
      {{"-a"},
       "",
       [&](G g) {
         EXPECT_TRUE(a2(g).mActive);
         EXPECT_FALSE(a2(g).mKindGiven);
         EXPECT_EQ(a2(g).mAnalysisType, "fft");
       }},
      {{"-alpc", "24"},
       "",
       [&](G g) {
         EXPECT_EQ(a2(g).mAnalysisType, "lpc");
         EXPECT_TRUE(a2(g).mKindGiven);
         EXPECT_EQ(a2(g).mOrderText, "24");
         EXPECT_TRUE(a2(g).mActive);
       }},
      {{"-alpc", "-Z"},
       "",
       [&](G g) {
         EXPECT_EQ(a2(g).mOrderText, "");
         EXPECT_EQ(g.mSynthesis, 1);
       }},
      {{"-adap", "20,0.5", "-f0", "f0.txt"},
       "",
       [&](G g) {
         EXPECT_EQ(a2(g).mOrderText, "20");
         EXPECT_FLOAT_EQ(a2(g).mAllPoleFactor, 0.5f);
         EXPECT_TRUE(in(g, 1).mF0Required);
         EXPECT_FALSE(in(g, 0).mF0Required);
       }},
      {{"-adap", "20,-1"},
       kLeccmd + text("leccmd:parameterrangef", "-adap ...,?", 0.0, HUGE_VAL, -1.0),
       [&](G g) { EXPECT_FLOAT_EQ(a2(g).mAllPoleFactor, -1.0f); }},
      {{"-adap"}, kLeccmd + "f0 file is necessary for dap analysis", nullptr},
      {{"-aced", "4000Hz"},
       "",
       [&](G g) {
         EXPECT_EQ(a2(g).mEnvOrderHz, 4000);
         EXPECT_EQ(a2(g).mEnvOrderCoefs, 30);
       }},
      {{"-aced_inv", "40"}, "", [&](G g) { EXPECT_EQ(a2(g).mEnvOrderCoefs, 40); }},
      {{"-aced"}, track2("ced"), nullptr},
      {{"-aced", "-Z"}, track2("ced"), nullptr},
      {{"-atenv", "+60,0.2"},
       "",
       [&](G g) {
         EXPECT_EQ(a2(g).mEnvOrderCoefs, 60);
         EXPECT_FLOAT_EQ(a2(g).mTrueEnvFactor, 0.2f);
         EXPECT_TRUE(a2(g).mTrueEnvPlus);
         EXPECT_TRUE(a2(g).mTrueEnvelope);
       }},
      {{"-atenv_inv", "3000Hz"},
       "",
       [&](G g) {
         EXPECT_EQ(a2(g).mEnvOrderHz, 3000);
         EXPECT_FALSE(a2(g).mTrueEnvPlus);
       }},
      {{"-afreeze", "12"}, "", [&](G g) { EXPECT_EQ(a2(g).mFreezeValue, 12); }},
      {{"-afreeze"}, track2("freeze"), nullptr},
      {{"-afreeze", "-Z"}, track2("freeze"), nullptr},
      {{"-anewfreeze", "times.txt"}, "", [&](G g) { EXPECT_EQ(a2(g).mNewFreeze, "times.txt"); }},
      {{"-anewfreeze"}, track2("newfreeze"), nullptr},
      {{"-amask"}, track2("mask"), nullptr},
      {{"-afft"}, "", [&](G g) { EXPECT_TRUE(a2(g).mActive); }},
  });
}

TEST(LetterRows, LettersThatSelectNoOption)
{
  trntest::roadInit();
  for (const char *e : {"-K", "-d", "-z", "-5", "-", "-L", "-Q", "-V", "-[", "-_", "-j", "-k", "-l",
                        "-@", "-\xc3\xa9", "-vx", "-vvv"}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(parse({e}).error, unknown(e));
  }
}

TEST(LetterRows, HelpStopsBeforeTheDerivations)
{
  trntest::roadInit();
  // "-Adap" without an f0 file would fail in the derivations.
  Outcome o = parse({"-Adap", "-hh"});
  EXPECT_EQ(o.error, "");
  EXPECT_NE(o.printed.find(text("leccmd:helpintro", "2.103.6")), std::string::npos);
  EXPECT_EQ(o.g->mOSControl.mSynStandard, Globals().mOSControl.mSynStandard);
  o = parse({"-Adap", "-psn"});
  EXPECT_EQ(o.error, "");
}

TEST(LetterRows, VersionReportOrInformationFlag)
{
  trntest::roadInit();
  const Outcome o = parse({"-v"});
  EXPECT_EQ(o.g->mInfo, 1);
  EXPECT_EQ(o.printed.find("version : "), std::string::npos);
  const Outcome vv = parse({"-vv"});
  EXPECT_EQ(vv.g->mInfo, 1);

  trntest::clearCaptured();
  Globals g;
  const char *argv[] = {"trn", "-v"};
  EXPECT_TRUE(leccmd(2, argv, &g, true));
  EXPECT_EQ(g.mInfo, 0);
  EXPECT_NE(trntest::capturedText().find("version : 2.103.6"), std::string::npos);
}

TEST(LetterRows, DerivationsOfTheLetters)
{
  trntest::roadInit();
  runCases({
      // A shift file resets the positions that -B and -E gave.
      {{"-B1000", "-E2000", "-Ipos", "times.txt"},
       "",
       [](G g) {
         EXPECT_EQ(in(g, 0).mBeginSamples, 0);
         EXPECT_EQ(in(g, 0).mBeginTime, 0.0);
         EXPECT_EQ(in(g, 0).mEndSamples, kUnsetPosition);
         EXPECT_EQ(in(g, 0).mEndTime, kUnsetTime);
       }},
      // Input 2 follows input 1's window once analysed.
      {{"-M2048", "-a"},
       "",
       [](G g) {
         EXPECT_EQ(in(g, 1).mWindowSamples, 2048);
         EXPECT_EQ(in(g, 0).mMaxWindowSize, 2048);
       }},
      {{"-Z", "-Pn"}, "", [](G g) { EXPECT_EQ(g.mAnalysisParams[0].mEncoding, 256); }},
      {{"-Z", "-Pn", "-D2"}, "", [](G g) { EXPECT_EQ(g.mAnalysisParams[0].mEncoding, 1024); }},
      {{"-Z", "-D2"}, "", [](G g) { EXPECT_EQ(g.mAnalysisParams[0].mEncoding, 2048); }},
      {{"-sb.wav", "-D2"},
       "",
       [](G g) {
         EXPECT_EQ(g.mAnalysisParams[0].mEncoding, 2048);
         EXPECT_EQ(g.mAnalysisParams[1].mEncoding, 2048);
       }},
      {{"-sb.wav"},
       "",
       [](G g) {
         EXPECT_EQ(g.mAnalysisParams[0].mEncoding, 1024);
         EXPECT_EQ(g.mAnalysisParams[1].mEncoding, 2048);
       }},
      {{"-sb.wav", "-pn"}, "", [](G g) { EXPECT_EQ(g.mAnalysisParams[1].mEncoding, 1024); }},
      {{"-sb.wav", "-N4096"}, "", [](G g) { EXPECT_EQ(g.mAnalysisParams[1].mFftSize, 4096); }},
      {{"-sb.wav", "-N4096", "-n512"},
       "",
       [](G g) { EXPECT_EQ(g.mAnalysisParams[1].mFftSize, 512); }},
      // Frame output keeps a transposition function in the frames only.
      {{"-trans", "300", "--data_frame"},
       "",
       [](G g) {
         EXPECT_TRUE(g.mFrameTransposition);
         EXPECT_FALSE(g.mTransposition);
         EXPECT_EQ(g.mSynthesis, 0);
       }},
      {{"-trans", "300", "-syntr", "--data_frame"},
       "",
       [](G g) { EXPECT_FALSE(g.mFrameTransposition); }},
      {{"-H44100", "--data_frame"},
       "",
       [](G g) {
         EXPECT_FALSE(g.mFrameTransposition);
         EXPECT_FALSE(g.mTransposition);
       }},
      {{"-E99999999999999999999"}, "", [](G g) { EXPECT_EQ(in(g, 0).mEndSamples, INT64_MAX); }},
      // A channel beyond the int range names none.
      {{"-c99999999999"},
       "\n*** ERROR: " + std::string(LookupMessage("leccmd:cflagwithoutnumber")) + "\n",
       nullptr},
      // A memory input 2 takes input 1's rate unless it has its own.
      {{"-R22050", "-imem"}, "", [](G g) { EXPECT_EQ(in(g, 1).mSampleRate, 22050); }},
      {{"-R22050", "-imem", "-r8000"}, "", [](G g) { EXPECT_EQ(in(g, 1).mSampleRate, 8000); }},
  });
}
