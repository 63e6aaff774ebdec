// The number text of container JSON files against JUCE's JSON writer, which
// wrote these files before: the same text for every finite value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <juce_core/juce_core.h>
#include <random>
#include <string>

#include "keloJsonNumber.h"

namespace {

std::string ours(double v)
{
  char text[kKeloJsonNumberMax];
  return std::string(text, keloJson_numberText(v, text));
}

std::string juces(double v)
{
  return juce::JSON::toString(juce::var(v), true).toStdString();
}

// Our text reads back to the value; it is JUCE's text wherever that one
// reads back too (JUCE's 16 digits lose the last bit of some values).
bool expectAsJuceWhereItReadsBack(double v)
{
  const std::string text = ours(v), juce = juces(v);
  bool ok = std::strtod(text.c_str(), nullptr) == v;
  EXPECT_TRUE(ok) << text << " for " << juce;
  if (std::strtod(juce.c_str(), nullptr) == v) {
    EXPECT_EQ(text, juce);
    ok = ok && text == juce;
  }
  return ok;
}

TEST(JsonNumberText, EdgesAsJuceWroteThem)
{
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           3.0,
                           100.0,
                           123456.0,
                           1e6,
                           1e-5,
                           1e-4,
                           0.1,
                           0.1f,
                           0.30000000000000004,
                           1e20,
                           1e20f,
                           -65504.0,
                           1e-7f,
                           5e-324,
                           1.7976931348623157e308,
                           999999.9999999999,
                           9.99999999999999e-6,
                           2147483648.0,
                           -2e-30f};
  for (double v : values)
    expectAsJuceWhereItReadsBack(v);
}

TEST(JsonNumberText, RandomValuesAsJuceWroteThem)
{
  std::mt19937_64 g(54);
  int differ = 0;
  for (int i = 0; i < 200000 && differ < 10; ++i) {
    double v;
    switch (i % 4) {
    case 0: // frame values: floats widened
      v = (float)std::ldexp((double)(g() >> 11) / 9007199254740992.0, (int)(g() % 80) - 40);
      break;
    case 1: { // any finite double
      uint64_t u = g();
      std::memcpy(&v, &u, 8);
      if (!std::isfinite(v))
        continue;
      break;
    }
    case 2: // decimal texts, times in ms
      v = (double)(int64_t)(g() % 20000000) / std::pow(10.0, (double)(g() % 12));
      break;
    default:
      v = std::ldexp((double)(g() >> 11), (int)(g() % 100) - 60);
    }
    if (i & 1)
      v = -v;
    if (!expectAsJuceWhereItReadsBack(v))
      ++differ;
  }
}

// Frame values are floats: JUCE's text of the widened float, which reads
// back to the same float, as the stored files have it.
TEST(JsonNumberText, FramesValuesAsJuceWroteThem)
{
  for (float f : {0.1f, -0.33333298563957214f, 1e20f, -2e-30f, 1e-7f, 16777217.0f, 3.4e38f}) {
    char text[kKeloJsonNumberMax];
    const std::string s(text, keloJson_numberText(f, text));
    EXPECT_EQ(s, juces(f));
    EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
  }
}

// Values that 16 digits cannot hold get a seventeenth, in the same layout.
TEST(JsonNumberText, SeventeenDigitsWhereSixteenLoseTheValue)
{
  const struct {
    double v;
    const char *text;
  } cases[] = {{0.30000000000000004, "0.30000000000000004"},
               {-0.30000000000000004, "-0.30000000000000004"},
               {1e300, "1.0e300"},
               {123456789, "1.23456789e8"},
               {-1234567.891, "-1.234567891e6"},
               {1e-300, "1.0e-300"}};
  for (const auto &k : cases)
    EXPECT_EQ(ours(k.v), k.text);
}

} // namespace
