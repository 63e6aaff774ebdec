// The transient-detection and voiced/unvoiced options of input 1 and 2
// through leccmd on a fresh engine state; the confidence option against
// scipy's inverse error function.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "option_rows.h"
#include "testing/python.h"
#include "tornel/util/erf.h"

namespace {

using rowtest::A;
using rowtest::G;
using rowtest::kLeccmd;
using rowtest::missing;
using rowtest::Outcome;
using rowtest::parse;
using rowtest::text;
using rowtest::unknown;
using Case = rowtest::CaseOf<std::function<void(A, A)>>;

// Adapts the shared row runner to checks that take the parameters of input 1 and input 2 instead
// of the whole engine state.
void runCases(const std::vector<Case> &cases)
{
  rowtest::runCases(
      cases, [](const auto &check, G g) { check(g.mAnalysisParams[0], g.mAnalysisParams[1]); });
}

// Builds the expected range error for options with floating-point bounds. The integer message used
// for -td_evstre has another key and takes its arguments in another order, bounds before the
// option name, so it is written out in its row.
std::string rangeF(const char *option, double lo, double hi, double v)
{
  return kLeccmd + text("leccmd:parameterrangef", option, lo, hi, v);
}

} // namespace

// A row holds the arguments, the expected error text, empty for success, and a check of inputs 1
// and 2. Whether a bound itself is allowed depends on the option: -td_nument takes both 2 and
// 44000, while -td_G refuses its lower bound 0.
TEST(TransientRows, Table)
{
  trntest::roadInit();
  runCases({
      {{"-td_thresh", "2::3"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mTdThresh, 2.0f);
         EXPECT_EQ(b.mTdThresh, 3.0f);
       }},
      {{"-td_thresh", "::3"},
       "",
       [](A a, A b) {
         // Nothing before the "::" leaves input 1 at 1.4 and sets input 2 alone.
         EXPECT_EQ(a.mTdThresh, 1.4f);
         EXPECT_EQ(b.mTdThresh, 3.0f);
       }},
      {{"-td_thresh", "11"}, rangeF("-td_thresh", 1, 10, 11), nullptr},
      {{"-td_thresh"}, kLeccmd + text("leccmd:parametermissing", "-td_thresh"), nullptr},
      {{"-td_threshx", "2"},
       kLeccmd + std::string(LookupMessage("leccmd:unknownflag")) + " : -td_threshx\n\n",
       nullptr},
      {{"-td_G", "0"}, rangeF("-td_G", 0, 10, 0), nullptr},
      {{"-td_G", "9.99"}, "", [](A a, A) { EXPECT_EQ(a.mTdG, 9.99f); }},
      {{"-td_nument", "2"}, "", nullptr},
      {{"-td_nument", "44000"}, "", nullptr},
      {{"-td_nument", "1.5"}, rangeF("-td_nument", 2, 44000, 1.5), nullptr},
      {{"-td_hoff", "-21"}, rangeF("-td_hoff", -20, 20, -21), nullptr},
      {{"-td_durfac", "2.5"}, rangeF("-td_durfac", 0, 2, 2.5), nullptr},
      {{"-td_minoff", "101"}, rangeF("-td_minoff", 0, 100, 101), nullptr},
      {{"-td_act", "-1"}, rangeF("-td_act", 0, 20, -1), nullptr},
      {{"-td_his", "-2"}, rangeF("-td_his", -1, 20, -2), nullptr},
      {{"-td_evexp", "3::4", "-td_maxkeep", "0.5", "-td_int", "7::8"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mTdEvExp, 3.0f);
         EXPECT_EQ(b.mTdEvExp, 4.0f);
         EXPECT_EQ(a.mTdMaxKeep, 0.5);
         // A single value without "::" goes to input 1 only; input 2 stays at -1.
         EXPECT_EQ(b.mTdMaxKeep, -1.0);
         EXPECT_EQ(a.mTdInt, 7);
         EXPECT_EQ(b.mTdInt, 8);
       }},
      {{"-td_evstre", "48::50"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mTdEvalStrength, 48);
         EXPECT_EQ(b.mTdEvalStrength, 50);
       }},
      {{"-td_evstre", "::27"},
       kLeccmd + text("leccmd:parameterranged", 0, 50, "-td_evstre", 27),
       nullptr},
      {{"-td_band", "100,2000::300"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mTdBandLow, 100);
         EXPECT_EQ(a.mTdBandHigh, 2000);
         // The part for input 2 gives only the lower edge, which is accepted without an upper one.
         EXPECT_EQ(b.mTdBandLow, 300);
       }},
      {{"-td_harmbd", "::5,1,-3"},
       "",
       [](A a, A b) {
         // Input 1 is left out and keeps 0 parts. For input 2 the first field is the number of
         // parts and the third the threshold.
         EXPECT_EQ(a.mTdHarm.mNumParts, 0);
         EXPECT_EQ(b.mTdHarm.mNumParts, 5);
         EXPECT_EQ(b.mTdHarm.mThreshold, -3.0f);
       }},
      {{"-td_beatpos", "f.txt,0.2,0.03,4"},
       "",
       [](A a, A) {
         EXPECT_EQ(a.mTdBeatPos, "f.txt");
         EXPECT_EQ(a.mTdBeatPosValues[0], 0.2f);
         EXPECT_EQ(a.mTdBeatPosValues[1], 0.03f);
         EXPECT_EQ(a.mTdBeatPosValues[2], 4.0f);
       }},
      {{"-td_beatpos", "f.txt,0.5::g.txt"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mTdBeatPosValues[0], 0.5f);
         // Values left out after the file name keep their defaults, here 0.015 for the second.
         EXPECT_EQ(a.mTdBeatPosValues[1], 0.015f);
         EXPECT_EQ(b.mTdBeatPos, "g.txt");
       }},
      {{"-td_minren", "a::b", "-td_mina", "m", "-td_ampfac", "x::y"},
       "",
       [](A a, A b) {
         EXPECT_EQ(a.mTdMinRen, "a");
         EXPECT_EQ(b.mTdMinRen, "b");
         EXPECT_EQ(a.mTdMinA, "m");
         EXPECT_EQ(b.mTdMinA, "");
         // This option does not split at "::": the whole text goes to input 1, unlike -td_minren
         // in the same row.
         EXPECT_EQ(a.mTdAmpFac, "x::y");
       }},
      {{"-td_relaxto", "r1", "-td_relax", "r2", "-td_declick", "3"},
       "",
       [](A a, A) {
         // One name is the beginning of the other, so this row also shows that each option reaches
         // its own field.
         EXPECT_EQ(a.mTdRelaxTo, "r1");
         EXPECT_EQ(a.mTdRelax, "r2");
         EXPECT_EQ(a.mTdDeclick, 3.0f);
       }},
      {{"-td_ksc", "1::0"},
       "",
       [](A a, A b) {
         EXPECT_TRUE(a.mTdKsc);
         EXPECT_FALSE(b.mTdKsc);
       }},
      {{"-td_nosync", "-M2048"},
       "",
       [](A a, A b) {
         // The next argument is an option and not a value, so the bare flag is switched on, for
         // input 1 only.
         EXPECT_TRUE(a.mTdNoSync);
         EXPECT_FALSE(b.mTdNoSync);
       }},
      {{"-td_nosync", "::1"},
       "",
       [](A a, A b) {
         EXPECT_FALSE(a.mTdNoSync);
         EXPECT_TRUE(b.mTdNoSync);
       }},
      {{"-td_nosync"}, "", [](A a, A) { EXPECT_TRUE(a.mTdNoSync); }},
      {{"-td_forcerelax", "-output_vuf", "-vu_res", "1"},
       "",
       [](A a, A) {
         EXPECT_TRUE(a.mTdForceRelax);
         EXPECT_TRUE(a.mOutputVuf);
         EXPECT_TRUE(a.mVuRes);
       }},
      {{"-vu_peakst", "100/3.5/3"},
       "",
       [](A a, A) {
         EXPECT_EQ(a.mVuPeakCount, 100);
         EXPECT_EQ(a.mVuPeakFactor, 3.5);
         // The third field is an exponent: 3 gives 2^3 = 8. It is held between 0 and 30, so the
         // rows below get 1 from -3 and 2^30 from 40.
         EXPECT_EQ(a.mVuPeakLength, 8);
       }},
      {{"-vu_peakst", "/7"},
       "",
       [](A a, A) {
         // An empty first field keeps the count of 200, and a missing third one leaves the length
         // at 2.
         EXPECT_EQ(a.mVuPeakCount, 200);
         EXPECT_EQ(a.mVuPeakFactor, 7.0);
         EXPECT_EQ(a.mVuPeakLength, 2);
       }},
      {{"-vu_peakst", "10//5"},
       "",
       [](A a, A) {
         EXPECT_EQ(a.mVuPeakCount, 10);
         // The empty middle field leaves the factor at 5.0, while the 5 at the end is the exponent
         // and gives 32.
         EXPECT_EQ(a.mVuPeakFactor, 5.0);
         EXPECT_EQ(a.mVuPeakLength, 32);
       }},
      {{"-vu_peakst", "10//-3"}, "", [](A a, A) { EXPECT_EQ(a.mVuPeakLength, 1); }},
      {{"-vu_peakst", "10//40"}, "", [](A a, A) { EXPECT_EQ(a.mVuPeakLength, 1 << 30); }},
      {{"-td_conf", "0"},
       rangeF("-td_conf", double(f_erf(0.0f)), double(f_erf(10.0f / 1.4142135f)), 0.0),
       nullptr},
  });
}

// The threshold of a confidence level: sqrt(2) erfinv(c), with scipy's
// inverse as the reference.
TEST(TransientRows, ConfidenceThreshold)
{
  trntest::roadInit();
  const std::vector<float> levels = {0.5f, 0.9f, 0.95f, 0.99f};
  const std::vector<double> want = tavotest::numpy(
      "import scipy.special as sp\nout = np.sqrt(2) * sp.erfinv(ins[0].astype(np.float64))",
      {levels});
  ASSERT_EQ(want.size(), levels.size());
  for (std::size_t k = 0; k < levels.size(); ++k) {
    // Both inputs get the same level, so the conversion is checked for each side of the "::".
    const std::string v = std::to_string(levels[k]) + "::" + std::to_string(levels[k]);
    Outcome o = parse({"-td_conf", v});
    ASSERT_EQ(o.error, "") << v;
    // The tolerance is relative, 0.4 percent: for 0.95 the threshold 1.96 may be off by about
    // 0.008.
    EXPECT_NEAR(o.g->mAnalysisParams[0].mTdG, want[k], 4e-3 * want[k]) << v;
    EXPECT_EQ(o.g->mAnalysisParams[1].mTdG, o.g->mAnalysisParams[0].mTdG) << v;
  }
  // Checks the reference itself against the known two-sided 95 percent point of the normal
  // distribution, so a mistake in the script cannot pass unnoticed.
  EXPECT_NEAR(want[2], 1.959964, 1e-6);
}
