// Number, token, colour and time texts of the editors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "keloeditor/base/drel_utilities.h"
#include "rig/editor_rig.h"

namespace {
using namespace DrelUtilities;

// Checks the conversions between text and numbers, times and colours against fixed expectations.
// Most tests walk a local table and stream the input into the check, so a failing row names itself
// and later rows still run. The tests share no state, and only the colour test starts JUCE.
TEST(DrelUtilities, NumOfDigits)
{
  // The fractions are sums of powers of two, so a double holds them exactly. The last row is the
  // exception: its 0.000000001 must not count, which leaves 1.
  const struct {
    double v;
    int digits;
  } cases[] = {{2.0, 0},     {2.5, 1},  {2.25, 2},      {2.125, 3}, {2.0625, 4},
               {7.03125, 4}, {-2.5, 1}, {1234567.5, 1}, {0.0, 0},   {2.100000001, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(getNumOfDigits(c.v), c.digits) << c.v;
}

TEST(DrelUtilities, FormatDecimalString)
{
  // Trimming takes the zeros but not the point, so "2.000" at 2 becomes "2."; short input is not
  // padded.
  const struct {
    const char *s;
    int n;
    bool trim;
    const char *out;
  } cases[] = {{"3.14159", 2, false, "3.14"}, {"3.14159", 0, false, "3"}, {"2.500", 3, true, "2.5"},
               {"12", 3, false, "12"},        {"2.000", 2, true, "2."},   {"2.5", 4, false, "2.5"}};
  for (const auto &c : cases)
    EXPECT_EQ(formatDecimalString(c.s, c.n, c.trim), c.out) << c.s;
}

TEST(DrelUtilities, FormattedTimeString)
{
  // 65500 ms is 1 min, 5 s and 500 ms. Zero parts are left out, so the width tells the rest apart:
  // "1:01" ends in one second, "1:050" in 50 ms.
  const struct {
    double ms;
    DrelTypes::time_unit_type unit;
    int decimals;
    const char *out;
  } cases[] = {
      {65500, DrelTypes::time_unit_minutes, -1, "1:05:500"},
      {60000, DrelTypes::time_unit_minutes, -1, "1"},
      {61000, DrelTypes::time_unit_minutes, -1, "1:01"},
      {60050, DrelTypes::time_unit_minutes, -1, "1:050"},
      {60005, DrelTypes::time_unit_minutes, -1, "1:005"},
      {1500, DrelTypes::time_unit_seconds, -1, "1.5"},
      {1500, DrelTypes::time_unit_seconds, 0, "1"},
      {1234567, DrelTypes::time_unit_ms, 0, "1234567"},
      {12.25, DrelTypes::time_unit_ms, -1, "12.25"},
      // Decimals of 0 or more give the integer part.
      {1500, DrelTypes::time_unit_seconds, 2, "1"},
      {12.25, DrelTypes::time_unit_ms, 3, "12"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(getFormattedTimeString(c.ms, c.unit, c.decimals), c.out) << c.ms;
}

TEST(DrelUtilities, LabelsArePositionalWithSixSignificantDigits)
{
  // Six digits hide the float noise in 0.10000000149011612 but do not cut the integer part:
  // 1234567 keeps all seven.
  const struct {
    double v;
    const char *out;
  } cases[] = {{1234567.0, "1234567"},
               {0.10000000149011612, "0.1"},
               {1.234, "1.234"},
               {-2.5, "-2.5"},
               {123.456789, "123.457"},
               {0.000125, "0.000125"},
               {1e12, "1000000000000"},
               {0.0, "0"},
               {-0.0, "0"}};
  for (const auto &c : cases)
    EXPECT_EQ(labelNumber(c.v), c.out) << c.v;
}

TEST(DrelUtilities, LabelsWithDecimalsKeepTheFirstSignificantDigit)
{
  // Three decimals would turn 1e-7 into 0.000, so the count grows to seven to reach the 1.
  const struct {
    double v;
    int decimals;
    bool trim;
    const char *out;
  } cases[] = {{1234567.0, 3, true, "1234567"}, {-9876543.21, 3, true, "-9876543"},
               {2.5, 3, false, "2.5"},          {3.14159, 2, false, "3.14"},
               {0.125, 1, false, "0.1"},        {1e-7, 3, true, "0.0000001"},
               {-0.00025, 0, false, "-0.0002"}, {0.0, 3, true, "0"},
               {2.0004, 3, true, "2."},         {2e-7, 1, false, "0.0000002"}};
  for (const auto &c : cases)
    EXPECT_EQ(labelNumber(c.v, c.decimals, c.trim), c.out) << c.v << " " << c.decimals;
}

TEST(DrelUtilities, ConfigurationNumbersReadBack)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) {
    // The cast comes before the subtraction because rng() is unsigned: 3 - 10 would wrap to a huge
    // exponent.
    const double d = u(rng) * std::pow(10.0, (int)(rng() % 20) - 10);
    const juce::String text = doubleToString(d);
    EXPECT_EQ(std::strtod(text.toRawUTF8(), nullptr), d) << text;
    EXPECT_EQ(readNumber(text), d) << text;
    const float f = (float)d;
    EXPECT_EQ(readFloat(floatToString(f)), f) << floatToString(f);
    EXPECT_FALSE(text.containsChar(',')) << text;
  }
  EXPECT_EQ(doubleToString(0.5), "0.5");
  EXPECT_EQ(doubleToString(-1.0), "-1");
  // A double that is a float keeps every digit of the double.
  EXPECT_EQ(readNumber(doubleToString(0.30000001192092896)), 0.30000001192092896);
  // This is the double just above 0.3; cut to 15 significant digits it would read back as 0.3.
  EXPECT_EQ(readNumber(doubleToString(0.30000000000000004)), 0.30000000000000004);
}

TEST(DrelUtilities, StringType)
{
  // A lone minus counts as an integer, and "-.5" as a decimal although ".5" does not.
  const struct {
    const char *token;
    int type;
  } cases[] = {{"12", 1}, {"-", 1}, {"-3", 1},  {"1.5", 0}, {"-.5", 0},
               {"x", 2},  {"", 2},  {"1e5", 2}, {"1-2", 2}, {".5", 2}};
  for (const auto &c : cases)
    EXPECT_EQ(getStringType(c.token), c.type) << c.token;
}

TEST(DrelUtilities, ParseColor)
{
  rig::initJuce();
  // Channels keep their low eight bits: 300 - 256 = 44, and -1 becomes 255. The position is the
  // index of the space that ends the colour, 9 after "1 2 3 0.5", or -1 if none does.
  const struct {
    const char *text;
    juce::Colour colour;
    int position;
  } cases[] = {
      {"red", juce::Colours::red, -1},
      {"nosuchcolour", juce::Colours::black, -1},
      {"300 0 0 1.", juce::Colour(44, 0, 0), -1},
      {"-1 256 0", juce::Colour(255, 0, 0), -1},
      {"10 20", juce::Colour(10, 255, 255), -1},
      {"5", juce::Colours::black, -1}, // one number: no such colour name
      {"1 2 3 0.5 9 9 9 1", juce::Colour(1, 2, 3).withAlpha(0.5f), 9},
      {"1 2 3 7", juce::Colour(1, 2, 3), -1}, // alpha clamped to 1
      {"1 2 3 nan", juce::Colour(1, 2, 3), -1},
      {" red", juce::Colours::red, 0},
  };
  for (const auto &c : cases) {
    // No row expects 99, so a call that leaves the position unset fails.
    int pos = 99;
    EXPECT_EQ(parseColor(c.text, &pos), c.colour) << c.text;
    EXPECT_EQ(pos, c.position) << c.text;
  }
  const juce::Colour c(12, 34, 56);
  int pos = 0;
  EXPECT_EQ(parseColor(colorToString(c.withAlpha((juce::uint8)128)), &pos),
            c.withAlpha((juce::uint8)128));
}

} // namespace
