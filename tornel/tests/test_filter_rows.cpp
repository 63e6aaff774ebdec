// Filters, the mixer and its values, and the amplitude module through
// leccmd; the averaging values reach every filter after the walk.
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
using Case = rowtest::CaseOf<std::function<void(G)>>;

void runCases(const std::vector<Case> &cases)
{
  rowtest::runCases(cases, [](const auto &check, G g) { check(g); });
}

std::string died(const char *key)
{
  return "\n*** ERROR: " + std::string(LookupMessage(key)) + "\n";
}

} // namespace

TEST(FilterRows, Table)
{
  trntest::roadInit();
  runCases({
      {{"-Fbande", "f.txt", "-avgamma", "2", "-avsfac", "s", "-fbande", "g.txt"},
       "",
       [](G g) {
         ASSERT_EQ(g.mFilters.size(), 1u);
         EXPECT_EQ(g.mFilters[0].mName, "bande");
         EXPECT_EQ(g.mFilters[0].mFile, "f.txt");
         EXPECT_EQ(g.mFilters[0].mAvGamma, 2) << "given after the filter";
         EXPECT_EQ(g.mFilters[0].mAvSfac, "s");
         ASSERT_EQ(g.mFilters2.size(), 1u);
         EXPECT_EQ(g.mFilters2[0].mAvGamma, 2);
         EXPECT_EQ(g.mFilters2[0].mAvAlpha, "");
       }},
      {{"-Ffshift", "-5"},
       "",
       [](G g) {
         ASSERT_EQ(g.mFilters.size(), 1u);
         EXPECT_EQ(g.mFilters[0].mFile, "-5");
       }},
      {{"-Fnotafilter", "f"},
       kLeccmd + LookupMessage("leccmd:unknownflag") + " : -Fnotafilter\n\n",
       nullptr},
      {{"-Gadd", "mix.txt", "out"},
       "",
       [](G g) {
         EXPECT_TRUE(g.mMixing);
         EXPECT_EQ(g.mParams.mMixerCode, 769);
         EXPECT_EQ(g.mParams.mAddMixFile, "mix.txt");
         EXPECT_EQ(g.mMixerFile, 1);
       }},
      {{"-Gcross", "c.txt", "out"}, "", [](G g) { EXPECT_EQ(g.mParams.mCrossMixFile, "c.txt"); }},
      {{"-Gcross", "out"},
       "",
       [](G g) {
         EXPECT_EQ(g.mMixerFile, 0);
         EXPECT_EQ(g.mParams.mOutName, "out");
       }},
      {{"-Gmul", "m.txt", "out"}, kLeccmd + text("leccmd:mixaddfromfile", "m.txt"), nullptr},
      {{"-Gnomixer"}, kLeccmd + text("leccmd:unknow_mixer", "nomixer"), nullptr},
      {{"-X0.5", "-x-2", "-Y.5", "-yabc", "-q3"},
       "",
       [](G g) {
         const float *v = g.mParams.mMixerValues;
         EXPECT_EQ(v[0], 0.5f);
         EXPECT_EQ(v[1], -2.0f);
         EXPECT_EQ(v[2], 0.5f);
         EXPECT_EQ(v[3], 0.0f);
         EXPECT_EQ(g.mParams.mMixerTexts[3], "abc");
         EXPECT_EQ(v[4], 3.0f);
       }},
      {{"-Xadd.txt"}, "", [](G g) { EXPECT_EQ(g.mParams.mAddMixFile, "add.txt"); }},
      {{"-ggain", "0.5"},
       "",
       [](G g) {
         EXPECT_EQ(g.mAmpProcessing, 1);
         EXPECT_EQ(g.mParams.mGain, 0.5f);
         EXPECT_EQ(g.mAmpliFile, 0);
       }},
      {{"-ggain", "g.txt"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mAmpliParams, "g.txt");
         EXPECT_EQ(g.mAmpliFile, 1);
       }},
      {{"-gtremolo", "carre", "t.txt"},
       "",
       [](G g) {
         EXPECT_EQ(g.mParams.mTremoloWave, 1);
         EXPECT_EQ(g.mParams.mAmpliParams, "t.txt");
       }},
      {{"-gtremolo", "carre"}, kLeccmd + text("leccmd:parametermissing", "-gtremolo"), nullptr},
      {{"-gfilter", "f.txt"}, "", [](G g) { EXPECT_EQ(g.mParams.mAmpliParams, "f.txt"); }},
      {{"-gfilter"}, kLeccmd + text("leccmd:parametermissing", "-gfilter"), nullptr},
  });
  for (const auto &c : {std::vector<std::string>{"-Fbande", "-v"}, {"-Fbande"}}) {
    Outcome o = parse(c);
    EXPECT_NE(o.error.find(died("leccmd:needfilterfile1")), std::string::npos) << o.error;
  }
  Outcome f2 = parse({"-fbande"});
  EXPECT_NE(f2.error.find(died("leccmd:needfilterfile2")), std::string::npos) << f2.error;
}
