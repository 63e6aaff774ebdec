// The value parsers of the list, range and alias options, and the sample
// format of "-Os": stored values, the exact error texts, the warnings.
#include <gtest/gtest.h>

#include <functional>

#include "../src/options/value_parsers.h"
#include "road.h"

namespace {

using namespace trn_options;
using trntest::text;

// The prefixes belong to the expected texts: the transposition aliases report under checkpar, the
// other parsers tested here under leccmd.
const std::string kLeccmd = "Tornel::Parameter Error::leccmd::\n";
const std::string kCheckpar = "Tornel::Parameter Error::checkpar::\n";

// Returns the message of a thrown std::exception, or an empty string when f returns normally, so a
// row can state success as "".
std::string errorOf(const std::function<void()> &f)
{
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

using Rows = std::vector<std::array<float, 2>>;

} // namespace

TEST(ValueParsers, StabilisationTable)
{
  trntest::roadInit();
  // Groups are separated by slashes, and a trailing group without its second value is dropped:
  // "100,20/1000" keeps one row. A lone number becomes the second value of a single row at 0, and
  // DEF in either case selects a built-in table of four rows.
  const struct {
    const char *text;
    Rows want;
  } cases[] = {
      {"100,20/1000,50", {{100, 20}, {1000, 50}}},
      {"100,20/1000", {{100, 20}}},
      {"100,20", {{100, 20}}},
      {"DEF", {{0, 80}, {50, 50}, {2000, 50}, {4000, 200}}},
      {"def", {{0, 80}, {50, 50}, {2000, 50}, {4000, 200}}},
      {"30", {{0, 30}}},
  };
  for (const auto &c : cases) {
    ParametresAnalyseur a;
    // Five old rows are more than any case expects, so a parser that appended or overwrote only
    // the front would leave some behind.
    a.mStabTable = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    parse_stab_ar(c.text, a);
    EXPECT_EQ(a.mStabTable, c.want) << c.text;
  }
}

TEST(ValueParsers, Modulation)
{
  trntest::roadInit();
  Globals::ModulationParams m;
  // The 7 is a marker: it must survive an argument that has no range.
  m.mPeriod = 7;
  parseModulationArg("-trmdlp", m, "5,10");
  EXPECT_EQ(m.mFreqMin, 5);
  EXPECT_EQ(m.mFreqMax, 5);
  EXPECT_EQ(m.mAmpMin, 10);
  EXPECT_EQ(m.mAmpMax, 10);
  EXPECT_EQ(m.mPeriod, 7) << "no range: the period is not read";
  // The same object is parsed into again, so these checks also show that a single value resets
  // both ends: the maximum goes from 6 back to 3 in the next call.
  parseModulationArg("-trmdlp", m, "4-6,10,2");
  EXPECT_EQ(m.mFreqMin, 4);
  EXPECT_EQ(m.mFreqMax, 6);
  EXPECT_EQ(m.mPeriod, 2);
  parseModulationArg("-trmdle", m, "3,10-20,0.5");
  EXPECT_EQ(m.mFreqMax, 3);
  EXPECT_EQ(m.mAmpMin, 10);
  EXPECT_EQ(m.mAmpMax, 20);
  EXPECT_EQ(m.mPeriod, 0.5);

  const std::string invalid = kLeccmd + text("leccmd:mdl-invalid", "-trmdlp");
  // Only a missing amplitude has its own text. Reversed ranges, zero frequency or amplitude, a
  // zero period next to a range and non-numeric input all share the invalid one.
  const struct {
    const char *arg;
    std::string want;
  } errors[] = {
      {"5", kLeccmd + text("leccmd:mdl-noamp", "-trmdlp")},
      {"5-4,10", invalid},
      {"0,10", invalid},
      {"5,0", invalid},
      {"5,10-3", invalid},
      {"4-6,10,0", invalid},
      {"x,10", invalid},
  };
  for (const auto &e : errors) {
    Globals::ModulationParams n;
    EXPECT_EQ(errorOf([&] { parseModulationArg("-trmdlp", n, e.arg); }), e.want) << e.arg;
  }
}

TEST(ValueParsers, TransenvAliases)
{
  trntest::roadInit();
  // The transposition is the argument times the factor: "-male" with 2 gives 2 * -12 = -24, and
  // the envelope gets +24 to offset it. Rows with an error expect 0, as a refused argument must
  // leave the breakpoints and the flag untouched.
  const struct {
    const char *option;
    bool nonNegative;
    const char *arg;
    double factor;
    double trans; // then the envelope transposition is -trans
    std::string error;
  } cases[] = {
      {"-age", false, "1", -12, -12, ""},
      {"-age", false, "-1", -12, 12, ""},
      {"-male", true, "2", -12, -24, ""},
      {"-female", true, "0.5", 12, 6, ""},
      {"-female", true, "0", 12, 0, ""},
      {"-male", true, "-1", -12, 0, kCheckpar + text("leccmd:badtransenv", "-male")},
      {"-age", false, "x", -12, 0, kCheckpar + text("leccmd:parametermissing", "-age")},
  };
  for (const auto &c : cases) {
    auto g = std::make_unique<Globals>();
    EXPECT_EQ(
        errorOf([&] { parseTransenvAlias(g.get(), c.option, c.nonNegative, c.arg, c.factor); }),
        c.error)
        << c.option << " " << c.arg;
    EXPECT_EQ(g->mBreakPoints[BP_TRANS](0.0, false), c.trans) << c.option << " " << c.arg;
    // For the zero rows -c.trans is -0.0, which compares equal to 0.0.
    EXPECT_EQ(g->mBreakPoints[BP_TRANS_KE](0.0, false), -c.trans) << c.option << " " << c.arg;
    // An accepted argument of 0 does not switch transposition on either.
    EXPECT_EQ(g->mTransposition, c.trans != 0) << c.option << " " << c.arg;
  }
}

TEST(ValueParsers, TransientSettings)
{
  trntest::roadInit();
  for (const char *ok : {"0", "48", "50", "17"}) {
    ParametresAnalyseur a;
    EXPECT_EQ(errorOf([&] { parseTdEvalStrengthMode(ok, a); }), "") << ok;
    EXPECT_EQ(a.mTdEvalStrength, std::atoi(ok));
  }
  // Lying between 0 and 50 is not enough: 3, 24 and 27 are refused with the same range text as 51
  // and -1.
  for (const char *bad : {"3", "24", "27", "51", "-1"}) {
    ParametresAnalyseur a;
    EXPECT_EQ(errorOf([&] { parseTdEvalStrengthMode(bad, a); }),
              kLeccmd + text("leccmd:parameterranged", 0, 50, "-td_evstre", std::atoi(bad)))
        << bad;
  }

  // One object runs through all the calls below, and later expectations depend on what earlier
  // calls stored, so their order matters.
  ParametresAnalyseur a;
  parseTdBand("100,3000", a);
  parseTdBand("200", a);
  EXPECT_EQ(a.mTdBandLow, 200);
  EXPECT_EQ(a.mTdBandHigh, 3000) << "a lone lower value keeps the upper one";
  // An upper value of 0 is exempt from the ordering check, so 500 above 0 is accepted while 500
  // above 200 is not.
  EXPECT_EQ(errorOf([&] { parseTdBand("500,0", a); }), "");
  EXPECT_EQ(errorOf([&] { parseTdBand("500,200", a); }),
            kLeccmd + text("leccmd:parameter_tdband", 500.0, 200.0));
  // The 200 in this text comes from the refused call before it: the values are stored before they
  // are checked, and a lone lower value keeps the upper one.
  EXPECT_EQ(errorOf([&] { parseTdBand("-1", a); }),
            kLeccmd + text("leccmd:parameter_tdband", -1.0, 200.0));
  EXPECT_EQ(errorOf([&] { parseTdBand("100001,0", a); }),
            kLeccmd + text("leccmd:parameter_tdband", 100001.0, 0.0));
}

TEST(ValueParsers, HarmonicTransientBands)
{
  trntest::roadInit();
  ParametresAnalyseur a;
  parseTdHarmbd("10,2,-3,1,0.5,4", a);
  // A reference, so it also shows the result of the second parse.
  const auto &h = a.mTdHarm;
  EXPECT_EQ(h.mNumParts, 10);
  EXPECT_EQ(h.mBwFactor, 2.0f);
  EXPECT_EQ(h.mThreshold, -3.0f);
  EXPECT_EQ(h.mCriterion, 1);
  EXPECT_EQ(h.mCoverage, 0.5f);
  EXPECT_EQ(h.mIntegration, 4.0f);
  parseTdHarmbd("20,3", a);
  EXPECT_EQ(h.mNumParts, 20);
  EXPECT_EQ(h.mBwFactor, 3.0f);
  EXPECT_EQ(h.mThreshold, -3.0f) << "missing trailing values stay";
  EXPECT_EQ(h.mIntegration, 4.0f);

  const double inf = HUGE_VAL;
  // Each row breaks one field and keeps those before it valid. The threshold is not a plain
  // interval: -3 was accepted above, yet 0.5 is refused with a text naming -1 to 20. Coverage
  // excludes its upper end, so exactly 1 fails. The labels are compared with their spaces and
  // dashes.
  const struct {
    const char *arg;
    std::string want;
  } errors[] = {
      {"101", kLeccmd + text("leccmd:parameterranged", 0, 100, " -td_harmbd::1 ", 101)},
      {"5,11", kLeccmd + text("leccmd:parameterrangef", " td_harmbd:2 bwfac", 0.0, 10.0, 11.0)},
      {"5,1,0.5",
       kLeccmd + text("leccmd:parameterrangef", " -td_harmbd:3 thresh ", -1.0, 20.0, 0.5)},
      {"5,1,21",
       kLeccmd + text("leccmd:parameterrangef", " -td_harmbd:3 thresh ", -1.0, 20.0, 21.0)},
      {"5,1,1,2", kLeccmd + text("leccmd:parameterranged", 0, 1, " -td_harmbd:4 criterion ", 2)},
      {"5,1,1,0,1",
       kLeccmd + text("leccmd:parameterrangef", " -td_harmbd:5 coverage ", 0.0, 1.0, 1.0)},
      {"5,1,1,0,0,-1",
       kLeccmd + text("leccmd:parameterrangef", " -td_harmbd:6 integration ", 0.0, inf, -1.0)},
  };
  for (const auto &e : errors) {
    ParametresAnalyseur b;
    EXPECT_EQ(errorOf([&] { parseTdHarmbd(e.arg, b); }), e.want) << e.arg;
  }
}

TEST(ValueParsers, TrueEnvelopeOrder)
{
  trntest::roadInit();
  const struct {
    const char *arg;
    bool isF0;
    const char *t1, *t2;
    bool f1, f2;
  } cases[] = {
      {"40", false, "40", "keep", false, false},
      {"500::300", true, "500", "300", true, true},
      {"::30", false, "keep", "30", true, false},
      {"30::", false, "30", "", false, false},
  };
  for (const auto &c : cases) {
    ParametresAnalyseur a1, a2;
    // The marker text and the inverted flag make an untouched side recognisable: "::30" must leave
    // both as they were in the first analyser.
    a1.mTrueEnvOrderText = a2.mTrueEnvOrderText = "keep";
    a1.mTrueEnvOrderIsF0 = a2.mTrueEnvOrderIsF0 = !c.isF0;
    parseTrueEnvOrder(a1, a2, c.isF0, c.arg);
    EXPECT_EQ(a1.mTrueEnvOrderText, c.t1) << c.arg;
    EXPECT_EQ(a2.mTrueEnvOrderText, c.t2) << c.arg;
    // A text other than "keep" means that this side was written, so its flag must follow isF0. An
    // empty text counts as written, as for the second side of "30::".
    EXPECT_EQ(a1.mTrueEnvOrderIsF0, std::strcmp(c.t1, "keep") ? c.isF0 : !c.isF0) << c.arg;
    EXPECT_EQ(a2.mTrueEnvOrderIsF0, std::strcmp(c.t2, "keep") ? c.isF0 : !c.isF0) << c.arg;
  }
}

TEST(ValueParsers, SoundFileFormat)
{
  trntest::roadInit();
  const std::string none;
  // The size is in bytes: 24 bits give 3. The rest is read as one decimal number, so "2.4e1" is 24
  // and accepted, while 8.5, 1e3 and the hexadecimal form fall back to 16 bits with a warning. An
  // unknown letter after "i" falls back to SHORT, after "r" to FLOAT.
  const struct {
    const char *text;
    int size, code;
    std::string warning;
  } cases[] = {
      {"w", 2, 1, none},
      {"w24", 3, 1, none},
      {"A8", 1, 1, none},
      {"a32", 4, 1, none},
      {"nd", 8, 0, none},
      {"Wf", 4, 0, none},
      {"w12", 2, 1, text("leccmd:SampleSizeUnknown", "12", 16)},
      // The number of bits is the whole rest.
      {"w24abc", 2, 1, text("leccmd:SampleSizeUnknown", "24abc", 16)},
      {"w8.5", 2, 1, text("leccmd:SampleSizeUnknown", "8.5", 16)},
      {"w0x18", 2, 1, text("leccmd:SampleSizeUnknown", "0x18", 16)},
      {"w2.4e1", 3, 1, none},
      {"w1e3", 2, 1, text("leccmd:SampleSizeUnknown", "1e3", 16)},
      {"is", 2, 1, none},
      {"if", 4, 0, none},
      {"i", 2, 1, text("leccmd:FilePackUnknown", "", "QUENOR", "SHORT")},
      {"rs", 2, 1, none},
      {"rf", 4, 0, none},
      {"r", 4, 0, text("leccmd:FilePackUnknown", "", "RAW", "FLOAT")},
      {"rx", 4, 0, text("leccmd:FilePackUnknown", "x", "RAW", "FLOAT")},
      {"sxyz", 2, 1, none},
      {"q16", 2, 1, text("leccmd:FileFormatUnknown", "q16")},
  };
  for (const auto &c : cases) {
    trntest::clearCaptured();
    // No row expects -5, so an output that is never written fails the comparison. Unknown formats
    // warn and still deliver both values.
    int size = -5, code = -5;
    convertFileFormatString(c.text, nullptr, &size, &code);
    EXPECT_EQ(size, c.size) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(trntest::capturedText(), c.warning) << c.text;
  }
}
