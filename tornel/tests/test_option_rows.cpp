// The long options beyond the walk's own, run through leccmd on a fresh
// engine state: each vector gives its settings or its exact error text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "option_rows.h"
#include "road.h"
#include "testing/testing.h"
#include "tornel/options/leccmd.h"

namespace {

using rowtest::kLeccmd;
using rowtest::missing;
using rowtest::Outcome;
using rowtest::text;
using rowtest::unknown;
using trntest::Args;

// The texts of `a` begin with the program name, which rowtest::parse adds.
Outcome parse(const Args &a)
{
  // Drops the first text and passes on the rest, so the tables can be written as full command
  // lines. The vector must hold at least one text, because begin() + 1 is undefined on an empty
  // one.
  return rowtest::parse({a.texts.begin() + 1, a.texts.end()});
}

using Check = std::function<void(const Globals &, const std::string &where)>;

// One row of a table. An error text and a check may stand together: the "-parover", "129" row
// expects the run to be refused and also looks at what had been stored by then.
struct Case {
  Args args;
  std::string error; // empty: passes
  // May be nullptr, and runCases then compares the error text alone.
  Check check;
};

// Parses the rows in order and compares the outcomes with EXPECT macros, so a failing row is
// reported and the rows after it still run.
void runCases(const std::vector<Case> &cases)
{
  for (const Case &c : cases) {
    // Joins the command line into a label such as "trn -parover 129 ". A failure would otherwise
    // point at the shared loop and not tell which row it came from.
    std::string where;
    for (const std::string &t : c.args.texts)
      where += t + " ";
    Outcome o = parse(c.args);
    // Compares the whole text, so a row with an empty error also fails when the parser reports
    // anything.
    EXPECT_EQ(o.error, c.error) << where;
    // Not tied to the error being empty: the settings in o.g are read after a refused run too,
    // which the rows for half-finished runs depend on.
    if (c.check)
      c.check(*o.g, where);
  }
}

using Rows = std::vector<std::array<float, 2>>;
// The table that "-stab_ar" gives when no value follows it. The checks compare it element by
// element, so the order of the pairs counts.
const Rows kDefaultStab = {{0, 80}, {50, 50}, {2000, 50}, {4000, 200}};

} // namespace

TEST(OptionRows, GeneralOptions)
{
  // Comes ahead of the table because its rows look up message texts while they are being built,
  // before runCases starts.
  trntest::roadInit();
  // Stands for "no upper limit" in the expected range message of "-pd_minmax", whose lower bound
  // is 1.0.
  const double inf = HUGE_VAL;
  runCases({
      {{"trn", "-ns"},
       "",
       [](const Globals &g, const std::string &w) {
         // The single option has to reach both elements, hence one combined condition.
         EXPECT_TRUE(g.mAnalysisParams[0].mNormalise && g.mAnalysisParams[1].mNormalise) << w;
       }},
      {{"trn", "-nsx"}, unknown("-nsx"), nullptr},
      {{"trn", "-dup", "x"},
       kLeccmd +
           "-dup effect not supported in this version of trn, need to replace >> stringstream",
       nullptr},
      {{"trn", "-dup", "-x"}, missing("-dup"), nullptr},
      {{"trn", "-dup"}, missing("-dup"), nullptr},
      {{"trn", "-info", "0", "-meta", "3"},
       "",
       [](const Globals &g, const std::string &w) {
         // "-info 0" has to change something, since Defaults shows mInfo true and mMeta false in a
         // new Globals. "-meta 3" shows that a number other than 1 also counts as true.
         EXPECT_FALSE(g.mOutputRequest.mInfo) << w;
         EXPECT_TRUE(g.mOutputRequest.mMeta) << w;
       }},
      {{"trn", "-isdata", "S"},
       "",
       [](const Globals &g, const std::string &w) {
         // The case of the letter picks the input: "S" marks the first and leaves the second
         // alone, "s" in the next row marks the second.
         EXPECT_TRUE(g.mInput1IsData) << w;
         EXPECT_FALSE(g.mInput2IsData) << w;
       }},
      {{"trn", "-isdata", "s"},
       "",
       [](const Globals &g, const std::string &w) { EXPECT_TRUE(g.mInput2IsData) << w; }},
      {{"trn", "-isdata", "x"}, kLeccmd + LookupMessage("leccmd:isdataerror"), nullptr},
      {{"trn", "-isdata"}, kLeccmd + LookupMessage("leccmd:isdataerror"), nullptr},
      {{"trn", "-ramp", "-resM", "2", "-resS", "50", "-resO", "3", "-resF", "0.5"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_TRUE(g.mParams.mRamp) << w;
         EXPECT_EQ(g.mParams.mResM, 2) << w;
         EXPECT_EQ(g.mParams.mResS, 50) << w;
         EXPECT_EQ(g.mParams.mResO, 3) << w;
         // 0.5 has an exact binary form, so comparing with EXPECT_EQ needs no tolerance here.
         EXPECT_EQ(g.mParams.mResF, 0.5) << w;
       }},
      {{"trn", "-resS"}, missing("-resS"), nullptr},
      {{"trn", "-nvec", "2"},
       "",
       [](const Globals &g, const std::string &w) {
         // The value 2 keeps indices 1 and 3 and clears 0 and 2, so the four flags follow the
         // parity of k.
         const bool want[4] = {false, true, false, true};
         for (int k = 0; k < 4; ++k)
           EXPECT_EQ(g.mFeatures[k], want[k]) << w << k;
       }},
      {{"trn", "-nvec", "1"},
       "",
       [](const Globals &g, const std::string &w) {
         // The mirror image of the row above: the value 1 keeps indices 0 and 2.
         const bool want[4] = {true, false, true, false};
         for (int k = 0; k < 4; ++k)
           EXPECT_EQ(g.mFeatures[k], want[k]) << w << k;
       }},
      {{"trn", "-sync_pc", "1"},
       "",
       [](const Globals &g, const std::string &w) {
         // One number sets both channels. The row after this one gives "-1", which is not accepted
         // as a value and yields the missing-value text.
         EXPECT_TRUE(g.mChannelParams[0].mSyncParamChange) << w;
         EXPECT_TRUE(g.mChannelParams[1].mSyncParamChange) << w;
       }},
      {{"trn", "-sync_pc", "-1"}, missing("-sync_pc"), nullptr},
      {{"trn", "-parover", "128"},
       "",
       [](const Globals &g, const std::string &w) {
         // 128 is the inclusive upper bound. The next two rows use 0 and 129, the nearest integers
         // outside the range 1 to 128.
         EXPECT_EQ(g.mChannelParams[1].mParOver, 128) << w;
       }},
      {{"trn", "-parover", "0"},
       kLeccmd + text("leccmd:parameterranged", 1, 128, "-parover", 0),
       nullptr},
      {{"trn", "-parover", "129"},
       kLeccmd + text("leccmd:parameterranged", 1, 128, "-parover", 129),
       [](const Globals &g, const std::string &w) {
         // The number is written to the setting first and checked afterwards, so the refused 129
         // can still be read. "-sh_ovmod" works the other way round and keeps its default when
         // refused.
         EXPECT_EQ(g.mChannelParams[0].mParOver, 129) << w << "stored before the test";
       }},
      {{"trn", "-filterFreqLimFac", "-1.5"},
       "",
       [](const Globals &g, const std::string &w) { EXPECT_EQ(g.mFilterFreqLimFac, -1.5) << w; }},
      {{"trn", "-filterFreqLimFac", "-3"},
       kLeccmd + text("leccmd:parameterrangef", "-filterFreqLimFac", -1.0, 1e10, -3.0),
       nullptr},
      {{"trn", "-tirel", "abc"},
       "",
       [](const Globals &g, const std::string &w) { EXPECT_EQ(g.mParams.mTirel, "abc") << w; }},
      {{"trn", "-tirel"},
       "",
       [](const Globals &g, const std::string &w) { EXPECT_EQ(g.mParams.mTirel, "") << w; }},
      {{"trn", "-avseg", "seg.txt"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mParams.mAvseg, "seg.txt") << w;
         // Naming a segment file also requests data output, turns averaging on and selects sample
         // type 'f'. A change to one of these side effects shows up here.
         EXPECT_TRUE(g.mDataOutputRequest) << w;
         EXPECT_EQ(g.mAveraging, 1) << w;
         EXPECT_EQ(g.mOutSampleType, 'f') << w;
       }},
      {{"trn", "-avseg"}, missing("-avseg"), nullptr},
      {{"trn", "-F0", "a.f0", "-f0", "b.f0"},
       "",
       [](const Globals &g, const std::string &w) {
         // The capital letter addresses element 0 and the small one element 1; giving both in one
         // run shows that they do not overwrite each other.
         EXPECT_EQ(g.mChannelParams[0].mF0File, "a.f0") << w;
         EXPECT_EQ(g.mChannelParams[1].mF0File, "b.f0") << w;
       }},
      {{"trn", "-F0"}, missing("-F0"), nullptr},
      {{"trn", "-pd_minmax", "2.5"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mAnalysisParams[0].mPdMinMax, 2.5) << w;
       }},
      {{"trn", "-pd_minmax", "0.5"},
       kLeccmd + text("leccmd:parameterrangef", "-pd_minmax", 1.0, inf, 0.5),
       nullptr},
      {{"trn", "-pd_minmax", "2x"}, missing("-pd_minmax"), nullptr},
      {{"trn", "-td_psa", "-M2048"},
       "",
       [](const Globals &g, const std::string &w) {
         // With no value of its own, "-td_psa" acts on the first channel: mTdInt goes from 5 to 0,
         // mPdMinMax from 1.0 to 1.5 and mTdHoff from 0.5 to 0. The second channel keeps its 5.
         const ParametresAnalyseur &a = g.mAnalysisParams[0];
         EXPECT_EQ(a.mTdInt, 0) << w;
         EXPECT_EQ(a.mPdMinMax, 1.5) << w;
         EXPECT_EQ(a.mTdHoff, 0.0f) << w;
         // The word after "-td_psa" starts another option, so it must not be consumed as a value.
         // The window size proves that it was still parsed.
         EXPECT_EQ(g.mChannelParams[0].mWindowSamples, 2048) << w << "-M2048 left to the walk";
         EXPECT_EQ(g.mAnalysisParams[1].mTdInt, 5) << w;
       }},
      {{"trn", "-td_psa", "::1"},
       "",
       [](const Globals &g, const std::string &w) {
         // "::" separates the two channels. Nothing stands before it, so the first keeps its
         // defaults 5 and 1.0, while the 1 behind it applies the preset to the second.
         EXPECT_EQ(g.mAnalysisParams[0].mTdInt, 5) << w;
         EXPECT_EQ(g.mAnalysisParams[0].mPdMinMax, 1.0) << w;
         EXPECT_EQ(g.mAnalysisParams[1].mTdInt, 0) << w;
         EXPECT_EQ(g.mAnalysisParams[1].mPdMinMax, 1.5) << w;
         EXPECT_EQ(g.mAnalysisParams[1].mTdHoff, 0.0f) << w;
       }},
      {{"trn", "-td_psa", "0"},
       "",
       [](const Globals &g, const std::string &w) {
         // An explicit 0 leaves the preset off, so the default values 5 and 0.5 remain.
         EXPECT_EQ(g.mAnalysisParams[0].mTdInt, 5) << w;
         EXPECT_EQ(g.mAnalysisParams[0].mTdHoff, 0.5f) << w;
       }},
      {{"trn", "-td_psa", "1::1"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mAnalysisParams[0].mTdInt, 0) << w;
         EXPECT_EQ(g.mAnalysisParams[1].mTdInt, 0) << w;
       }},
      {{"trn", "-FCombineMax", "-fCombineMax"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mCombineMode[0], 1) << w;
         EXPECT_EQ(g.mCombineMode[1], 1) << w;
       }},
      {{"trn", "-FCombineMax", "-fCombineMax", "-FCombineMul"},
       "",
       [](const Globals &g, const std::string &w) {
         // The last option for a channel wins: "-FCombineMul" puts element 0 back to 0, and
         // element 1 keeps the 1 it got from "-fCombineMax".
         EXPECT_EQ(g.mCombineMode[0], 0) << w;
         EXPECT_EQ(g.mCombineMode[1], 1) << w;
       }},
      {{"trn", "-truelpc"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mAnalysisParams[0].mTrueLpc, 1) << w;
         EXPECT_EQ(g.mAnalysisParams[1].mTrueLpc, 1) << w;
       }},
      {{"trn", "-norm", "0.5"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mOutputRequest.mNormalise, 1) << w;
         EXPECT_EQ(g.mOutputRequest.mNormLevel, 0.5) << w;
       }},
      {{"trn", "-norm", "-M2048"},
       "",
       [](const Globals &g, const std::string &w) {
         // The level is optional. "-M2048" is not taken for it, so normalising is on with level
         // 0.0 and the window option is still carried out.
         EXPECT_EQ(g.mOutputRequest.mNormalise, 1) << w;
         EXPECT_EQ(g.mOutputRequest.mNormLevel, 0.0) << w;
         EXPECT_EQ(g.mChannelParams[0].mWindowSamples, 2048) << w;
       }},
      {{"trn", "-norm", "-nn"},
       "",
       [](const Globals &g, const std::string &w) {
         // "-nn" comes second and cancels the request that "-norm" made before it.
         EXPECT_EQ(g.mOutputRequest.mNormalise, 0) << w;
       }},
      {{"trn", "-inplace"},
       "",
       [](const Globals &g, const std::string &w) { EXPECT_EQ(g.mInPlace, 1) << w; }},
      {{"trn", "-mixlist", "a,b,c"},
       "",
       [](const Globals &g, const std::string &w) {
         // The text is cut at its first comma only: "a,b,c" becomes "a" for the first channel and
         // "b,c" for the second.
         EXPECT_EQ(g.mAnalysisParams[0].mMixList, "a") << w;
         EXPECT_EQ(g.mAnalysisParams[1].mMixList, "b,c") << w;
       }},
      {{"trn", "-mixlist", "solo"},
       "",
       [](const Globals &g, const std::string &w) {
         // Without a comma the whole text belongs to the first channel, and the second stays
         // empty.
         EXPECT_EQ(g.mAnalysisParams[0].mMixList, "solo") << w;
         EXPECT_EQ(g.mAnalysisParams[1].mMixList, "") << w;
       }},
  });
}

// Kept out of the tables because it reads the standard error stream, which a Check does not
// receive.
TEST(OptionRows, FilterLimitFactorPrintedOnce)
{
  trntest::roadInit();
  // Capturing has to start before the parse and end after it, or the printed line would escape the
  // comparison.
  testing::internal::CaptureStderr();
  Outcome o = parse({"trn", "-filterFreqLimFac", "-1.5"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(o.error, "");
  // Equality with the entire captured text makes a second copy of the line, or any other output, a
  // failure. The factor appears with six decimals.
  EXPECT_EQ(err, ",flag.mMaxFreqDevFac_In_filterFreqLim -1.500000\n");
}

// Contrasts two outcomes: "-nn" lets the run go on and leaves its warning in o.printed, while
// "-resW" ends it and leaves its message in o.error.
TEST(OptionRows, NnWarnsAndResWEnds)
{
  trntest::roadInit();
  Outcome o = parse({"trn", "-nn"});
  EXPECT_EQ(o.printed, "\n*** WARNING: " + std::string(LookupMessage("leccmd:nnFlag")) + "\n");
  Outcome r = parse({"trn", "-resW"});
  // Searches for the message instead of comparing the whole text, so other text may stand around
  // it.
  EXPECT_NE(r.error.find("\n*** ERROR: " + std::string(LookupMessage("leccmd:reswindow")) + "\n"),
            std::string::npos)
      << r.error;
}

// Starts with a literal table and extends it in loops and single steps, then runs everything
// through runCases at once.
TEST(OptionRows, ShapeAndRandomisation)
{
  trntest::roadInit();
  // The literals are joined into one string that is compared exactly at the end of the test, so
  // even the two spaces after "22kHz." matter.
  const char *kNfbp = "interpretation of -rnd_nfbp flag has been changed. Normalized frequency "
                      "reference is now 22kHz.  -rnd_nfbp will soon be removed, use -rnd_ff and "
                      "specify maximum randomization frequency in kHz";
  std::vector<Case> cases = {
      {{"trn", "-sh_rand", "x", "-sh_intth", "0.5", "-sh_ampsumth", "1"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mParams.mShRand, "x") << w;
         EXPECT_EQ(g.mParams.mShIntTh, 0.5f) << w;
         EXPECT_EQ(g.mParams.mShAmpSumTh, 1.0f) << w;
       }},
      {{"trn", "-sh_ampsumth", "1.0001"},
       kLeccmd + text("leccmd:parameterrangef", "-sh_ampsumth", 0.0, 1.0, double(1.0001f)),
       [](const Globals &g, const std::string &w) {
         // The setting holds the float nearest to 1.0001, which is not the double 1.0001. For that
         // reason the expected message also takes double(1.0001f).
         EXPECT_EQ(g.mParams.mShAmpSumTh, 1.0001f) << w << "stays stored";
       }},
      // Not "-sh_rand": the letter option "-s" takes it.
      {{"trn", "-sh_randx"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mParams.mShRand, "") << w;
         EXPECT_EQ(g.mChannelParams[1].mInName, "h_randx") << w;
       }},
      {{"trn", "-sh_ovmod", "3"},
       "",
       [](const Globals &g, const std::string &w) { EXPECT_EQ(g.mParams.mShOvMod, 3) << w; }},
  };
  // -1 and 4 are the neighbours of the allowed range 0 to 3.
  for (const char *m : {"-1", "4"})
    cases.push_back({{"trn", "-sh_ovmod", m},
                     kLeccmd + text("leccmd:parameterranged", 0, 3, "-sh_ovmod", std::atoi(m)),
                     [](const Globals &g, const std::string &w) {
                       // 2 is the default, so the refused number was checked before it could be
                       // stored.
                       EXPECT_EQ(g.mParams.mShOvMod, 2) << w << "nothing stored";
                     }});
  // The accepted numbers are 0, powers of two and a negative one. The lambda copies the pointer n,
  // which stays valid after the loop because it points to a string literal.
  for (const char *n : {"0", "1", "2", "4", "8", "1024", "-5"})
    cases.push_back({{"trn", "-shape", n}, "", [n](const Globals &g, const std::string &w) {
                       EXPECT_EQ(g.mParams.mShape, std::atoi(n)) << w;
                     }});
  // Positive numbers that are not powers of two are refused, for example 6 = 4 + 2.
  for (const char *n : {"3", "6", "12"})
    cases.push_back({{"trn", "-shape", n},
                     kLeccmd + text("leccmd:parametershape", std::atoi(n)),
                     [n](const Globals &g, const std::string &w) {
                       // The refused shape is nevertheless stored, as with "-parover".
                       EXPECT_EQ(g.mParams.mShape, std::atoi(n)) << w;
                     }});
  cases.push_back({{"trn", "-shape"}, missing("-shape"), nullptr});
  // -stab_ar: default, the two sides, consumed or not.
  cases.push_back({{"trn", "-stab_ar"}, "", [](const Globals &g, const std::string &w) {
                     // Without a value the default table goes to the first channel and the second
                     // stays empty.
                     EXPECT_EQ(g.mAnalysisParams[0].mStabTable, kDefaultStab) << w;
                     EXPECT_TRUE(g.mAnalysisParams[1].mStabTable.empty()) << w;
                   }});
  cases.push_back({{"trn", "-stab_ar", "-M2048"}, "", [](const Globals &g, const std::string &w) {
                     EXPECT_EQ(g.mAnalysisParams[0].mStabTable, kDefaultStab) << w;
                     // As with "-td_psa", the following option is not consumed as a table.
                     EXPECT_EQ(g.mChannelParams[0].mWindowSamples, 2048) << w;
                   }});
  cases.push_back({{"trn", "-stab_ar", "::30"}, "", [](const Globals &g, const std::string &w) {
                     EXPECT_TRUE(g.mAnalysisParams[0].mStabTable.empty()) << w;
                     // A lone number becomes the second member of a pair that starts at 0, so "30"
                     // reads as {0, 30}.
                     EXPECT_EQ(g.mAnalysisParams[1].mStabTable, (Rows{{0, 30}})) << w;
                   }});
  cases.push_back(
      {{"trn", "-stab_ar", "100,20/1000,50::"}, "", [](const Globals &g, const std::string &w) {
         // "/" separates the pairs and "," the two numbers within a pair. The "::" with nothing
         // behind it leaves the second channel empty.
         EXPECT_EQ(g.mAnalysisParams[0].mStabTable, (Rows{{100, 20}, {1000, 50}})) << w;
         EXPECT_TRUE(g.mAnalysisParams[1].mStabTable.empty()) << w;
       }});
  cases.push_back({{"trn", "-rnd_ff", "11"}, "", [](const Globals &g, const std::string &w) {
                     // The argument is multiplied by 1000, so 11 is stored as 11000.
                     EXPECT_EQ(g.mParams.mRndMaxFreq, 11000.0f) << w;
                   }});
  // Characters left over after the number make the whole word invalid: "0.2x" is not read as 0.2.
  cases.push_back({{"trn", "-rnd_stval", "0.2x"}, missing("-rnd_stval"), nullptr});
  cases.push_back({{"trn", "-rnd_stval", "1e-2"}, "", [](const Globals &g, const std::string &w) {
                     EXPECT_EQ(g.mParams.mRndStVal, 0.01f) << w;
                   }});
  cases.push_back({{"trn", "-rnd_vufke", "0"}, "", [](const Globals &g, const std::string &w) {
                     EXPECT_FALSE(g.mParams.mRndVufKe) << w;
                     // The default of mRndVufKe is true. This second flag records that the user
                     // named a value, which the value alone could not tell.
                     EXPECT_TRUE(g.mParams.mRndVufKeGiven) << w;
                   }});
  cases.push_back({{"trn", "-rnd_vufke", "x"}, missing("-rnd_vufke"), nullptr});
  cases.push_back({{"trn", "-rnd_sin", "0.3", "-rnd_voi", "0.4", "-rnd_calcpoly", "-rnd_force",
                    "-force_orig_phases"},
                   "",
                   [](const Globals &g, const std::string &w) {
                     const Parametres &p = g.mParams;
                     EXPECT_EQ(p.mRndSin, 0.3f) << w;
                     EXPECT_EQ(p.mRndVoi, 0.4f) << w;
                     EXPECT_TRUE(p.mRndCalcPoly && p.mRndForce && p.mForceOrigPhases) << w;
                   }});
  runCases(cases);

  // Run outside the table because the check also needs o.printed, which a Check does not get.
  Outcome o = parse({"trn", "-rnd_nfbp", "0.5"});
  EXPECT_EQ(o.error, "");
  // 0.5 * 22050 = 11025, so this option scales by a different factor from "-rnd_ff".
  EXPECT_EQ(o.g->mParams.mRndMaxFreq, 11025.0f);
  EXPECT_EQ(o.printed, kNfbp) << "the warning once";
}

// Looks at a newly built Globals without parsing anything. The other tests lean on these numbers
// when they claim that an option left a setting untouched, so a changed default must be followed
// up there too.
TEST(OptionRows, Defaults)
{
  trntest::roadInit();
  Globals g;
  const Parametres &p = g.mParams;
  // The f suffix matters: 0.9f and the double 0.9 are different values, and EXPECT_EQ allows no
  // tolerance.
  EXPECT_EQ(p.mShIntTh, 0.9f);
  EXPECT_EQ(p.mShAmpSumTh, 0.999f);
  EXPECT_EQ(p.mShOvMod, 2);
  EXPECT_EQ(p.mRndStVal, 0.3f);
  EXPECT_EQ(p.mRndMaxFreq, 22000.0f);
  EXPECT_TRUE(p.mRndVufKe);
  EXPECT_TRUE(g.mOutputRequest.mInfo);
  EXPECT_FALSE(g.mOutputRequest.mMeta);
  EXPECT_EQ(g.mAnalysisParams[0].mPdMinMax, 1.0);
  EXPECT_EQ(g.mAnalysisParams[0].mTdInt, 5);
  EXPECT_EQ(g.mAnalysisParams[0].mTdHoff, 0.5f);
}

namespace {

// Evaluates the break point function of kind t at 0.0. The checks receive a const Globals, so the
// cast lifts const for the lookup and the call; this is defined only while the object itself was
// not declared const.
double at0(const Globals &g, BPTypeE t)
{
  return const_cast<Globals &>(g).mBreakPoints[t](0.0, false);
}

} // namespace

TEST(OptionRows, Transposition)
{
  trntest::roadInit();
  std::vector<Case> cases = {
      {{"trn", "-trans", "3", "-trans", "2"},
       "",
       [](const Globals &g, const std::string &w) {
         // Repeated "-trans" options add up, 3 + 2 = 5. The next row cancels -0.5 against .5 and
         // ends at 0.
         EXPECT_EQ(at0(g, BP_TRANS), 5) << w;
         EXPECT_TRUE(g.mTransposition && g.mParams.mTransformation && g.mParams.mTransFunction)
             << w;
       }},
      {{"trn", "-trans", "-0.5", "-trans", ".5"},
       "",
       [](const Globals &g, const std::string &w) { EXPECT_EQ(at0(g, BP_TRANS), 0) << w; }},
      {{"trn", "-trans"},
       missing("-trans"),
       [](const Globals &g, const std::string &w) {
         // The flags are raised before the value is read, so they remain set although the run is
         // refused.
         EXPECT_TRUE(g.mTransposition) << w << "flags set before the missing value";
       }},
      {{"trn", "-transx", "3"}, unknown("-transx"), nullptr},
      // A number that overflows is no value.
      {{"trn", "-trans", "1e400"}, missing("-trans"), nullptr},
      {{"trn", "-transke", "-1e400"}, missing("-transke"), nullptr},
      {{"trn", "-transenv", "1e400"}, missing("-transenv"), nullptr},
      {{"trn", "-D1e400"}, missing("-D"), nullptr},
      {{"trn", "-transnc", "4"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(at0(g, BP_TRANS_NC), 4) << w;
         EXPECT_TRUE(g.mTransposition) << w;
         // Unlike "-trans", this variant sets mTransposition without mTransformation.
         EXPECT_FALSE(g.mParams.mTransformation) << w;
       }},
      {{"trn", "-transke", "7"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(at0(g, BP_TRANS_KE), 7) << w;
         EXPECT_TRUE(g.mTransKe && g.mParams.mTransformation) << w;
       }},
      {{"trn", "-transmo", "7"},
       "",
       [](const Globals &g, const std::string &w) {
         // 7 is not kept as given but ends up as 1, whereas the rows below show 0 and 2 stored
         // unchanged.
         EXPECT_EQ(g.mAnalysisParams[0].mTransLimit, 1) << w;
       }},
      {{"trn", "-transmo", "0"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mAnalysisParams[0].mTransLimit, 0) << w;
       }},
      {{"trn", "-trans", "100", "-transmo", "2"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mAnalysisParams[0].mTransLimit, 2) << w;
         // Mode 2 takes back both flags that "-trans 100" had raised.
         EXPECT_FALSE(g.mParams.mTransformation) << w;
         EXPECT_FALSE(g.mTransposition) << w;
       }},
      {{"trn", "-trans", "100", "-transnc", "1", "-D2", "-transmo", "2"},
       "",
       [](const Globals &g, const std::string &w) {
         // The same mode 2, but with "-transnc" and "-D2" also present the flags survive.
         EXPECT_TRUE(g.mParams.mTransformation) << w;
         EXPECT_TRUE(g.mTransposition) << w;
       }},
      {{"trn", "-tr_vure", "0.5,2"},
       "",
       [](const Globals &g, const std::string &w) {
         EXPECT_EQ(g.mAnalysisParams[0].mTrVure[0], 0.5f) << w;
         EXPECT_EQ(g.mAnalysisParams[0].mTrVure[1], 2.0f) << w;
       }},
      {{"trn", "-tr_vure", "0.5", "-tr_filt", "3"},
       "",
       [](const Globals &g, const std::string &w) {
         // The second number may be left out and then counts as 0.
         EXPECT_EQ(g.mAnalysisParams[0].mTrVure[1], 0.0f) << w;
         EXPECT_EQ(g.mAnalysisParams[0].mTrFilt, 3.0f) << w;
       }},
      {{"trn", "-trmdlp", "4-6,10,2"},
       "",
       [](const Globals &g, const std::string &w) {
         // "4-6" is a range whose upper end lands in mFreqMax, and the third element, 2, becomes
         // the period.
         EXPECT_EQ(g.mPitchModulation.mFreqMax, 6) << w;
         EXPECT_EQ(g.mPitchModulation.mPeriod, 2) << w;
         EXPECT_TRUE(g.mParams.mTransformation && g.mTransposition && g.mParams.mTransFunction)
             << w;
       }},
      {{"trn", "-trmdle", "5"}, kLeccmd + text("leccmd:mdl-noamp", "-trmdle"), nullptr},
      {{"trn", "-trmdle", "3,20"},
       "",
       [](const Globals &g, const std::string &w) {
         // The second element is required: "5" alone is refused in the row above. A single 20
         // serves as the lower amplitude.
         EXPECT_EQ(g.mEnvModulation.mAmpMin, 20) << w;
       }},
      {{"trn", "-male", "-1"},
       "Tornel::Parameter Error::checkpar::\n" + text("leccmd:badtransenv", "-male"),
       nullptr},
      {{"trn", "-age", "-1"},
       "",
       [](const Globals &g, const std::string &w) {
         // The envelope transposition joins the transposition after the walk.
         EXPECT_EQ(at0(g, BP_TRANS_KE), -12) << w;
         // "-age -1" puts -12 on the envelope side and leaves this one at 0. "-male" refuses the
         // same -1.
         EXPECT_EQ(at0(g, BP_TRANS), 0) << w;
       }},
      {{"trn", "-male", "nan"},
       "Tornel::Parameter Error::checkpar::\n" + text("leccmd:parametermissing", "-male"),
       nullptr},
      {{"trn", "-age", "-inf"},
       "Tornel::Parameter Error::checkpar::\n" + text("leccmd:parametermissing", "-age"),
       nullptr},
      {{"trn", "-female", "1e400"},
       "Tornel::Parameter Error::checkpar::\n" + text("leccmd:parametermissing", "-female"),
       nullptr},
      {{"trn", "-female", "0"},
       "",
       [](const Globals &g, const std::string &w) {
         // Negating the OR demands that both flags are false, so a value of 0 requests no
         // transposition at all.
         EXPECT_FALSE(g.mTransposition || g.mParams.mTransformation) << w;
       }},
  };
  runCases(cases);
}

// A value that is not a number fails every range check, also where no
// bounds are given; factors that multiply beyond the double range end the run.
TEST(OptionRows, NotANumberAndOverflowAreRefused)
{
  const double nan = std::nan("");
  // The arguments omit the program name here because the rows go straight to rowtest::parse.
  struct Row {
    std::vector<std::string> args;
    // The name exactly as the message prints it. Some differ from the argument, with blanks around
    // them or an element number such as ":2".
    std::string option;
    double lo, hi, value;
  };
  // NaN compares false with both bounds, so a test written as "below lo or above hi" would let it
  // pass. In the last row 1e200 * 1e200 = 1e400 exceeds DBL_MAX and becomes infinity.
  const std::vector<Row> rows = {
      {{"-sh_ampsumth", "nan"}, "-sh_ampsumth", 0, 1, nan},
      {{"-td_hoff", "nan"}, "-td_hoff", -20, 20, nan},
      {{"-td_evexp", "nan"}, "-td_evexp", -HUGE_VAL, HUGE_VAL, nan},
      {{"-td_harmbd", "5,nan"}, " td_harmbd:2 bwfac", 0, 10, nan},
      {{"-td_harmbd", "5,1,nan"}, " -td_harmbd:3 thresh ", -1, 20, nan},
      {{"-filterFreqLimFac", "nan"}, "-filterFreqLimFac", -1, 1e10, nan},
      {{"-D1e200", "-D1e200"}, "-D", -DBL_MAX, DBL_MAX, HUGE_VAL},
  };
  for (const Row &r : rows) {
    const rowtest::Outcome o = rowtest::parse(r.args);
    // Compares printed texts instead of numbers, since NaN is not equal even to itself.
    EXPECT_EQ(o.error,
              kLeccmd + text("leccmd:parameterrangef", r.option.c_str(), r.lo, r.hi, r.value))
        << r.args[0] << " " << r.args[1];
  }
}

namespace {

// The integers inside compound values and after analysis kinds read their
// whole word, as the plain options do: a decimal integer or a real number
// that is an exact integer, white space around it allowed; else, or beyond
// the int range, the run is refused. `%` marks where the value goes; `got`
// reads the setting it gives.
TEST(OptionRows, IntegersInsideValuesReadTheirWholeWord)
{
  using rowtest::G;
  using Get = std::function<long long(const Globals &)>;
  struct Row {
    std::vector<std::string> args;
    Get got;
  };
  // The explicit return type keeps this a reference; without it the lambda would return a copy of
  // the whole structure. The getters below capture a0 and a1 by reference, so both must outlive
  // the rows.
  auto a0 = [](const Globals &g) -> const ParametresAnalyseur & { return g.mAnalysisParams[0]; };
  auto a1 = [](const Globals &g) -> const ParametresAnalyseur & { return g.mAnalysisParams[1]; };
  // The getters return long long, so the real number of "-td_beatpos" is rounded with llround to
  // fit the same comparison.
  const std::vector<Row> rows = {
      {{"-envgl", "a,b,c,%"}, [&](G g) { return a0(g).mEnvGlOption; }},
      {{"-envrd", "a,%"}, [&](G g) { return a0(g).mEnvGlOption; }},
      {{"-td_beatpos", "a,0.1,0.2,%"},
       [&](G g) { return std::llround(a0(g).mTdBeatPosValues[2]); }},
      {{"-td_int", "%::1"}, [&](G g) { return a0(g).mTdInt; }},
      {{"-td_int", "1::%"}, [&](G g) { return a1(g).mTdInt; }},
      {{"-vu_peakst", "2/3/%"}, [&](G g) { return a0(g).mVuPeakLength; }},
      {{"-Amask", "n%"}, [](G g) { return g.mDataOutputCount; }},
      {{"-Apic", "w%"}, [&](G g) { return a0(g).mPeakW; }},
      {{"-Aformant_lpc", "n%"}, [](G g) { return g.mDataOutputCount; }},
      {{"-Aformant_ced", "%"}, [&](G g) { return a0(g).mEnvOrderCoefs; }},
      {{"-aced", "%"}, [&](G g) { return a1(g).mEnvOrderCoefs; }},
      {{"-afreeze", "%"}, [&](G g) { return a1(g).mFreezeValue; }},
  };
  struct Value {
    const char *text, *plain; // plain: the decimal it names, null: none
  };
  // The entries with null are refused for different reasons: a hexadecimal prefix, a fraction,
  // trailing letters and a number beyond the int range. "5 " and "+5" both name 5.
  const Value values[] = {
      {"1e3", "1000"},  {"1000", "1000"},   {"+5", "5"}, {"0x10", nullptr},
      {"1.5", nullptr}, {"12abc", nullptr}, {"5 ", "5"}, {"99999999999999999999", nullptr},
      {"0", "0"},       {"2e1", "20"},
  };
  // An element after them: one the kind does not take as its count is left
  // to the walk, where it is no option.
  auto with = [](std::vector<std::string> args, const char *v) {
    // Works on its own copy of the arguments, so the row can be filled again with the next value.
    // "2/3/%" with "1e3" gives "2/3/1e3".
    for (std::string &t : args)
      if (const size_t at = t.find('%'); at != std::string::npos)
        t.replace(at, 1, v);
    args.push_back("--data_frame");
    return args;
  };
  for (const Row &r : rows)
    for (const Value &v : values) {
      const std::vector<std::string> args = with(r.args, v.text);
      // Traces the filled-in word, which is second to last because "--data_frame" was appended
      // behind it.
      SCOPED_TRACE(args[args.size() - 2]);
      SCOPED_TRACE(r.args[0]);
      const rowtest::Outcome o = rowtest::parse(args);
      // No particular message is demanded. If the value was accepted after all, the failure shows
      // the number it was read as.
      if (!v.plain) {
        EXPECT_NE(o.error, "") << "read as " << r.got(*o.g);
        continue;
      }
      // Parses the same row again with the plain decimal, so the table needs no expected numbers:
      // "1e3" has to give whatever "1000" gives.
      const rowtest::Outcome plain = rowtest::parse(with(r.args, v.plain));
      // An ASSERT, which leaves the test at once, because without an accepted plain value there is
      // nothing to compare with.
      ASSERT_EQ(plain.error, "") << "the plain value is refused";
      if (o.error.empty()) {
        EXPECT_EQ(r.got(*o.g), r.got(*plain.g));
      }
    }
}

} // namespace
