// The option walk: the settings of the segmentation module's vector, the
// value grammar and its errors, the derivations and checkpar.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "road.h"
#include "tornel/options/leccmd.h"

namespace {

using trntest::Args;
using trntest::text;

const std::string kLeccmd = "Tornel::Parameter Error::leccmd::\n";
const std::string kCheckpar = "Tornel::Parameter Error::checkpar::\n";

struct Outcome {
  std::unique_ptr<Globals> g = std::make_unique<Globals>();
  bool stop = false;
  std::string error; // what() of the exception, empty when none
};

Outcome parse(const Args &a, bool check = false)
{
  trntest::roadInit();
  Outcome o;
  try {
    o.stop = leccmd(a.argc(), a.argv(), o.g.get(), false);
    if (check)
      checkpar(o.g.get());
  } catch (const std::exception &e) {
    o.error = e.what();
  }
  return o;
}

std::string unknown(const char *e)
{
  std::string m;
  return kLeccmd + CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), e);
}

const Args kSegmentationVector = {"trn",       "-nmt",    "-numC",     "1",           "-M2205",
                                  "-Np1",      "-R44100", "-oversamp", "9.977376",    "-Wblackman",
                                  "-Imem",     "-A",      "-D1",       "-vu_errlev",  "@0@",
                                  "-vu_remix", "@1@,@2@", "-P0",       "--data_frame"};

TEST(Leccmd, SegmentationVectorSettings)
{
  Outcome o = parse(kSegmentationVector);
  ASSERT_EQ(o.error, "");
  EXPECT_FALSE(o.stop);
  const Globals &g = *o.g;
  const ParametresCanal &c = g.mChannelParams[0];
  const ParametresAnalyseur &a = g.mAnalysisParams[0];
  const Parametres &p = g.mParams;
  const Globals::OSControl &os = g.mOSControl;
  const double kOs = 9.977376;
  struct Case {
    const char *what;
    double got, want;
  } cases[] = {
      {"channels", double(g.mNumChannels), 1},
      {"window", double(c.mWindowSamples), 2205},
      {"-Np", double(a.mNpValue), 1},
      {"-Np input 2", double(g.mAnalysisParams[1].mNpValue), 1},
      {"fft size", double(a.mFftSize), 0},
      {"rate", c.mSampleRate, 44100},
      {"oversampling a", os.mAnaStandard, kOs},
      {"oversampling b", os.mAnaStart, kOs},
      {"oversampling c", os.mSynStandard, kOs},
      {"oversampling d", os.mSynStart, kOs},
      {"skip", g.mSynthSkipOS, kOs * 1.33},
      {"analysis", double(a.mActive), 1},
      {"dilation", g.mBreakPoints[BP_DILATE](0.0, false), 1},
      {"transformation", double(p.mTransformation), 1},
      {"P switch", double(a.mPSwitch), 0},
      {"frame output", double(g.mFullDataFrameOutput), 1},
      {"threads", double(p.mNumThreadLimit), 1},
      {"encoding", double(a.mEncoding), 2048},
      {"synthesis", double(g.mSynthesis), 0},
      {"window function", g.mBreakPoints.readBPmaxval(BP_WINSIZE_0), 0},
  };
  for (const Case &k : cases)
    EXPECT_EQ(k.got, k.want) << k.what;
  EXPECT_NEAR(g.mSynthSkipOS, 13.26991, 5e-6);
  EXPECT_EQ(a.mWindowName, "blackman");
  EXPECT_EQ(c.mInName, "-");
  EXPECT_EQ(c.mShiftKind, "mem");
  EXPECT_TRUE(c.mDerivedHop);
  EXPECT_EQ(a.mVuErrLev, "@0@");
  EXPECT_EQ(a.mVuRemix, "@1@,@2@");
  EXPECT_EQ(p.mOutName, "-");
}

TEST(Leccmd, SegmentationVectorPassesCheckpar)
{
  Outcome o = parse(kSegmentationVector, true);
  ASSERT_EQ(o.error, "");
  const ParametresCanal &c = o.g->mChannelParams[0];
  EXPECT_EQ(c.mChannelType, "num-mem");
  EXPECT_DOUBLE_EQ(c.mStepSamples, 220.99999037823173);
  EXPECT_DOUBLE_EQ(c.mStepSamples, 2205 / 9.977376);
  EXPECT_TRUE(o.g->mAnalysisParams[0].mDataOutput);
}

// Each vector fails with one text, or passes when the text is empty.
TEST(Leccmd, GrammarErrors)
{
  trntest::roadInit();
  const double inf = HUGE_VAL;
  struct Case {
    Args args;
    std::string want;
  } cases[] = {
      {{"trn", "-numCx"}, unknown("-numCx")},
      {{"trn", "-xp_pipe2"}, ""},
      {{"trn", "-numC"}, kLeccmd + text("leccmd:parametermissing", "-numC")},
      {{"trn", "-numC", "-1"}, kLeccmd + text("leccmd:parameterranged", 0, 1024, "-numC", -1)},
      {{"trn", "-numC", "1025"}, kLeccmd + text("leccmd:parameterranged", 0, 1024, "-numC", 1025)},
      {{"trn", "-numC", "99999999999"},
       kLeccmd + text("leccmd:parameterranged", 0, 1024, "-numC", 2147483647)},
      {{"trn", "-numC", "1024"}, ""},
      {{"trn", "-oversamp", "4,5"},
       kLeccmd + "refused to set synthesizer oversampling larger than analyzer oversampling"},
      {{"trn", "-oversamp", "4/5"},
       kLeccmd + "refuse to set analyzer oversampling for startup larger than standard analyzer "
                 "oversampling"},
      {{"trn", "-oversamp", "8,8,2.5"},
       kLeccmd + text("leccmd:parameterrangef", "-oversamp x,syntskip", 3.9, 64.0, 2.5)},
      {{"trn", "-oversamp", "8,1"},
       kLeccmd + text("leccmd:parameterrangef", "-oversamp x,minsynt,x", 1.5, 64.0, 1.0)},
      {{"trn", "-oversamp", "1"},
       kLeccmd + text("leccmd:parameterrangef", "-oversamp", 2.0, 64.0, 1.0)},
      {{"trn", "-oversamp"}, kLeccmd + text("leccmd:parametermissing", "-oversamp")},
      {{"trn", "-oversamp", "nan"},
       kLeccmd + text("leccmd:parameterrangef", "-oversamp", 2.0, 64.0, NAN)},
      {{"trn", "-oversamp", "inf"},
       kLeccmd + text("leccmd:parameterrangef", "-oversamp", 2.0, 64.0, inf)},
      {{"trn", "-oversamp", "8,nan"},
       kLeccmd + text("leccmd:parameterrangef", "-oversamp x,minsynt,x", 1.5, 64.0, NAN)},
      {{"trn", "-oversamp", "8,8,nan"},
       kLeccmd + text("leccmd:parameterrangef", "-oversamp x,syntskip", 3.9, 64.0, NAN)},
      {{"trn", "-I0"}, kLeccmd + LookupMessage("leccmd:zshift1")},
      {{"trn", "-i0"}, kLeccmd + LookupMessage("leccmd:zshift2")},
      {{"trn", "-I"}, kLeccmd + LookupMessage("leccmd:shift1")},
      {{"trn", "-Ifile", "-x"}, kLeccmd + LookupMessage("leccmd:shift1")},
      {{"trn", "-N", "-A"}, kLeccmd + text("leccmd:parametermissing", "-N")},
      {{"trn", "-N"}, kLeccmd + text("leccmd:parametermissing", "-N")},
      {{"trn", "-N0"}, kLeccmd + text("leccmd:wrongfftsize", "-N0")},
      {{"trn", "-N", "0"}, kLeccmd + text("leccmd:wrongfftsize", "0")},
      {{"trn", "-Np-2"}, kLeccmd + text("leccmd:wrongfftsize", "-Np-2")},
      {{"trn", "-n0"}, kLeccmd + text("leccmd:wrongfftsize", "-n0")},
      {{"trn", "-Px"}, kLeccmd + text("leccmd:notnumber", "-Px")},
      {{"trn", "-R0.5"}, kLeccmd + text("leccmd:parameterrangef", "-R", 1.0, inf, 0.5)},
      {{"trn", "-Rx"}, kLeccmd + text("leccmd:parametermissing", "-R")},
      {{"trn", "-R44100"}, ""},
      {{"trn", "-Wfoo"}, kLeccmd + text("window:unknown", "foo")},
      {{"trn", "-whamming"}, ""},
      {{"trn", "--data_frame", "-A"}, unknown("--data_frame")},
      {{"trn", "--x", "-A"}, unknown("--x")},
      {{"trn", "a", "b"}, kLeccmd + text("leccmd:outputfilepos", "a")},
      {{"trn", "-S"}, kLeccmd + text("leccmd:parametermissing", "-S")},
      {{"trn", "-K"}, unknown("-K")},
      {{"trn", "-d"}, unknown("-d")},
      {{"trn", "-z"}, unknown("-z")},
      {{"trn", "-5"}, unknown("-5")},
      {{"trn", "-"}, unknown("-")},
      {{"trn", "-vx"}, unknown("-vx")},
      {{"trn", "-Zx"}, unknown("-Zx")},
      {{"trn", "-nmtx"}, unknown("-nmtx")},
      {{"trn", "-mt4"}, unknown("-mt4")},
      {{"trn", "-Axyz"},
       kLeccmd + "Invalid analysis method <xyz> selected for analysis in track 1\n"},
      {{"trn", "-vu_errlev"}, kLeccmd + text("leccmd:parametermissing", "-vu_errlev")},
      {{"trn", "-logfile"}, ""},
  };
  for (const Case &k : cases) {
    const Outcome o = parse(k.args);
    EXPECT_EQ(o.error, k.want) << k.args.texts.back();
  }
}

TEST(Leccmd, OversamplingValues)
{
  struct Case {
    const char *value;
    double a, b, c, d, e;
  } cases[] = {
      {"4/2,3", 4, 2, 3, 1.5, 6},  {"4/2,/1", 4, 2, 4, 1, 6}, {"8,8,3", 8, 8, 8, 8, 3},
      {"8", 8, 8, 8, 8, 8 * 1.33}, {"4", 4, 4, 4, 4, 6},      {"16,,12", 16, 16, 16, 16, 12},
  };
  for (const Case &k : cases) {
    const Outcome o = parse({"trn", "-oversamp", k.value});
    ASSERT_EQ(o.error, "") << k.value;
    const Globals::OSControl &p = o.g->mOSControl;
    EXPECT_EQ(p.mAnaStandard, k.a) << k.value;
    EXPECT_EQ(p.mAnaStart, k.b) << k.value;
    EXPECT_EQ(p.mSynStandard, k.c) << k.value;
    EXPECT_EQ(p.mSynStart, k.d) << k.value;
    EXPECT_EQ(o.g->mSynthSkipOS, k.e) << k.value;
  }
  // Not given: the synthesis oversampling and skip take their derived defaults.
  const Outcome o = parse({"trn", "-A"});
  EXPECT_EQ(o.g->mOSControl.mSynStandard, 7);
  EXPECT_EQ(o.g->mSynthSkipOS, 10);
}

TEST(Leccmd, HopsWindowsAndMarks)
{
  using Check = std::function<void(const Globals &)>;
  struct Case {
    Args args;
    Check check;
  } cases[] = {
      {{"trn", "-I256"},
       [](const Globals &g) {
         EXPECT_EQ(g.mChannelParams[0].mStepSamples, 256);
         EXPECT_FALSE(g.mChannelParams[0].mDerivedHop);
       }},
      {{"trn", "-I10ms"},
       [](const Globals &g) {
         EXPECT_DOUBLE_EQ(g.mChannelParams[0].mStepSeconds, 0.01);
         EXPECT_EQ(g.mChannelParams[0].mStepSamples, 0);
       }},
      {{"trn", "-I0.5s"},
       [](const Globals &g) { EXPECT_EQ(g.mChannelParams[0].mStepSeconds, 0.5); }},
      {{"trn", "-I-5"}, [](const Globals &g) { EXPECT_EQ(g.mChannelParams[0].mStepSamples, -5); }},
      {{"trn", "-Imem", "512"},
       [](const Globals &g) {
         EXPECT_EQ(g.mChannelParams[0].mInName, "-");
         EXPECT_EQ(g.mChannelParams[0].mStepSamples, 512);
         EXPECT_FALSE(g.mChannelParams[0].mDerivedHop);
       }},
      {{"trn", "-Imem", "10ms", "x"}, nullptr}, // 10ms is the (misplaced) output name
      {{"trn", "-imem", "10ms"},
       [](const Globals &g) {
         EXPECT_DOUBLE_EQ(g.mChannelParams[1].mStepSeconds, 0.01);
         EXPECT_EQ(g.mSecondInput, 1);
       }},
      {{"trn", "-Ishift", "f.txt", "128"},
       [](const Globals &g) {
         EXPECT_EQ(g.mChannelParams[0].mShiftFile, "f.txt");
         EXPECT_EQ(g.mChannelParams[0].mStepSamples, 128);
         EXPECT_EQ(g.mChannelParams[0].mBeginSamples, 0);
       }},
      {{"trn", "-Ishift", "f.txt"},
       [](const Globals &g) { EXPECT_EQ(g.mChannelParams[0].mStepSamples, 0); }},
      {{"trn", "-M2048"},
       [](const Globals &g) {
         EXPECT_EQ(g.mChannelParams[0].mWindowSamples, 2048);
         EXPECT_EQ(g.mChannelParams[1].mMaxWindowSize, 2048);
         EXPECT_EQ(g.mBreakPoints.readBPmaxval(BP_WINSIZE_0), 0);
       }},
      {{"trn", "-M0.05s"},
       [](const Globals &g) {
         const BPF &f = g.mBreakPoints[BP_WINSIZE_0];
         ASSERT_EQ(f.size(), 1u);
         EXPECT_EQ(f.front().x, 0);
         EXPECT_EQ(f.front().y, 0.05);
         EXPECT_EQ(g.mChannelParams[0].mWindowSamples, 0);
         EXPECT_EQ(g.mChannelParams[0].mMaxWindowSeconds, 0.05);
       }},
      {{"trn", "-M40ms"},
       [](const Globals &g) { EXPECT_DOUBLE_EQ(g.mChannelParams[0].mWindowSeconds, 0.04); }},
      {{"trn", "-Mauto", "w.txt"}, nullptr}, // needs an f0 file
      {{"trn", "-N4096"}, [](const Globals &g) { EXPECT_EQ(g.mAnalysisParams[0].mFftSize, 4096); }},
      {{"trn", "-N", "4096"},
       [](const Globals &g) {
         EXPECT_EQ(g.mAnalysisParams[0].mFftSize, 4096);
         EXPECT_EQ(g.mAnalysisParams[0].mNpValue, -1);
       }},
      {{"trn", "-s-", "-N4096"},
       [](const Globals &g) { EXPECT_EQ(g.mAnalysisParams[1].mFftSize, 4096); }},
      {{"trn", "-Np", "3"},
       [](const Globals &g) {
         EXPECT_EQ(g.mAnalysisParams[1].mNpValue, 3);
         EXPECT_EQ(g.mAnalysisParams[0].mFftSize, 0);
       }},
      {{"trn", "-P2"},
       [](const Globals &g) {
         const ParametresAnalyseur &a = g.mAnalysisParams[0];
         EXPECT_TRUE(a.mPSwitch && a.mPMode2 && !a.mPMode3);
       }},
      {{"trn", "-P3"},
       [](const Globals &g) {
         const ParametresAnalyseur &a = g.mAnalysisParams[0];
         EXPECT_TRUE(a.mPSwitch && !a.mPMode2 && a.mPMode3);
       }},
      {{"trn", "-P2", "-Pn"},
       [](const Globals &g) {
         const ParametresAnalyseur &a = g.mAnalysisParams[0];
         EXPECT_TRUE(a.mPSwitch && a.mPMode2);
       }},
      {{"trn", "-P1", "-P"}, [](const Globals &g) { EXPECT_FALSE(g.mAnalysisParams[0].mPSwitch); }},
      {{"trn", "-D2"},
       [](const Globals &g) {
         EXPECT_EQ(g.mBreakPoints[BP_DILATE](0.0, false), 2);
         EXPECT_TRUE(g.mParams.mTransformation);
       }},
      {{"trn", "-D"},
       [](const Globals &g) {
         EXPECT_EQ(g.mBreakPoints[BP_DILATE](0.0, false), 1);
         EXPECT_TRUE(g.mParams.mTransformation);
       }},
      {{"trn", "-D.5"},
       [](const Globals &g) { EXPECT_EQ(g.mBreakPoints[BP_DILATE](0.0, false), 0.5); }},
      {{"trn", "-A-"},
       [](const Globals &g) {
         EXPECT_TRUE(g.mSoundAnalysisOverride);
         EXPECT_FALSE(g.mAnalysisParams[0].mActive);
       }},
      {{"trn", "-Araw", "-A"}, [](const Globals &g) { EXPECT_EQ(g.mRawSpectrumRequest[0], 2); }},
      {{"trn", "-Araw", "12"}, [](const Globals &g) { EXPECT_EQ(g.mRawSpectrumRequest[0], 12); }},
      {{"trn", "-mt", "4"}, [](const Globals &g) { EXPECT_EQ(g.mParams.mNumThreadLimit, 4); }},
      {{"trn", "-mt", "-A"},
       [](const Globals &g) {
         EXPECT_EQ(g.mParams.mNumThreadLimit, get_number_of_logical_cpus());
         EXPECT_TRUE(g.mAnalysisParams[0].mActive);
       }},
      {{"trn", "-v"}, [](const Globals &g) { EXPECT_EQ(g.mInfo, 1); }},
      {{"trn", "-numC", "0"}, [](const Globals &g) { EXPECT_EQ(g.mNumChannels, 0); }},
      {{"trn", "-S", "in.wav", "-sother", "--"},
       [](const Globals &g) {
         EXPECT_EQ(g.mChannelParams[0].mInName, "in.wav");
         EXPECT_EQ(g.mChannelParams[1].mInName, "other");
         EXPECT_EQ(g.mParams.mOutName, "-");
       }},
      {{"trn", "--out"}, [](const Globals &g) { EXPECT_EQ(g.mParams.mOutName, "-out"); }},
      {{"trn", "out.dat"}, [](const Globals &g) { EXPECT_EQ(g.mParams.mOutName, "out.dat"); }},
  };
  for (const Case &k : cases) {
    const Outcome o = parse(k.args);
    if (!k.check) {
      EXPECT_NE(o.error, "") << k.args.texts[1];
      continue;
    }
    ASSERT_EQ(o.error, "") << k.args.texts[1];
    k.check(*o.g);
  }
}

TEST(Leccmd, HelpAndNoOptionsStop)
{
  EXPECT_TRUE(parse({"trn"}).stop);
  const Outcome h = parse({"trn", "-h", "-M0.05s"});
  EXPECT_TRUE(h.stop);
  // No derivation ran: the window function keeps its default.
  EXPECT_EQ(h.g->mBreakPoints.readBPmaxval(BP_WINSIZE_0), -1);
}

TEST(Leccmd, Checkpar)
{
  trntest::roadInit();
  struct Case {
    Args args;
    std::string want;
  } cases[] = {
      {{"trn", "-A", "-D2", "out.dat"}, kCheckpar + LookupMessage("leccmd:analysedatafromaudio")},
      {{"trn", "-A", "-D2", "--data_frame"}, ""},
      {{"trn", "-Z", "-S", "x"}, kCheckpar + LookupMessage("leccmd:synthfromsnd1")},
      {{"trn", "-Z", "-A", "-I256", "-M1024", "-D4"},
       kCheckpar + text("leccmd:shift>windowsize", 1024, 256.0, 4.0, 1024 / (8.0 * 4))},
      {{"trn", "-Z", "-A", "-I256", "-M1024", "-D3.9"}, ""},
      {{"trn", "-Z", "-A", "-M1024", "-D4"}, ""}, // a derived hop is never tested
      {{"trn", "-Ipos", "shift.txt", "-A", "--data_frame"}, ""},
      {{"trn", "-Imem", "-Sfile"}, kCheckpar + LookupMessage("leccmd:callbackiowfile")},
      {{"trn", "-Ifoo", "shift.txt"}, kCheckpar + LookupMessage("leccmd:badshifttype1")},
      {{"trn", "-A", "-D0", "--data_frame"}, kCheckpar + LookupMessage("leccmd:baddilate")},
      {{"trn", "-D2"}, kCheckpar + LookupMessage("leccmd:nodilationwithanalysisdata")},
  };
  for (const Case &k : cases) {
    const Outcome o = parse(k.args, true);
    EXPECT_EQ(o.error, k.want) << k.args.texts[1] << " " << k.args.texts.back();
  }
}

TEST(Leccmd, CheckparWarnsOnceAndSwitchesDataOutputOn)
{
  trntest::roadInit();
  unset_quiet(); // quiet is the process's: engines started before may have set it
  trntest::clearCaptured();
  const Outcome o = parse({"trn", "-A", "-S-"}, true);
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.g->mAnalysisParams[0].mDataOutput);
  EXPECT_TRUE(o.g->mChannelParams[0].mSingleChannel);
  const std::string printed = trntest::capturedText();
  EXPECT_NE(printed.find(LookupMessage("leccmd:nosynthesis")), std::string::npos) << printed;
}

} // namespace
