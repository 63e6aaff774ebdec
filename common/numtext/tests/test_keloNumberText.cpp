// Numbers as text: the stored form reads back to the same value through the
// C library's reader; the shown form keeps every integer digit and six
// significant ones.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "numtext/keloNumberText.h"

namespace {

// Both signs, zero, the ends of the double range, and 2^53 + 1, which the literal itself already
// rounds to an even neighbour.
const double kDoubles[] = {-1234567.891, 0.30000000000000004,
                           1e-300,       1e300,
                           123456789,    0.1,
                           -0.0,         DBL_MAX,
                           -DBL_MIN,     std::numeric_limits<double>::denorm_min(),
                           2.0 / 3.0,    -9007199254740993.0};

TEST(NumberText, StoredDoublesReadBackExactly)
{
  for (double v : kDoubles) {
    char text[KELO_NUMBER_TEXT_SIZE];
    const size_t n = keloNumber_text(v, text);
    EXPECT_EQ(n, std::strlen(text));
    char *end = nullptr;
    const double back = std::strtod(text, &end);
    // The reader must have consumed the whole text, not just a valid beginning.
    EXPECT_EQ(*end, 0) << text;
    EXPECT_EQ(back, v) << text;
    // -0.0 and 0.0 compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << text;
    // Never more digits than "%.17g" needs.
    char g17[64];
    std::snprintf(g17, sizeof g17, "%.17g", v);
    EXPECT_LE(n, std::strlen(g17)) << text << " " << g17;
  }
  // Exact spellings; nan belongs here because it never equals itself and would fail the read-back
  // comparison above.
  const struct {
    double v;
    const char *text;
  } plain[] = {
      {0.1, "0.1"},          {123456789, "123456789"}, {0.30000000000000004, "0.30000000000000004"},
      {std::nan(""), "nan"}, {HUGE_VAL, "inf"},        {-HUGE_VAL, "-inf"}};
  for (const auto &k : plain) {
    char text[KELO_NUMBER_TEXT_SIZE];
    keloNumber_text(k.v, text);
    EXPECT_STREQ(text, k.text);
  }
}

TEST(NumberText, StoredFloatsReadBackExactly)
{
  for (double d : kDoubles) {
    const float v = (float)d;
    char text[KELO_NUMBER_TEXT_SIZE];
    keloNumber_floatText(v, text);
    // Compared with the narrowed v, not d: 1e-300, for one, is already zero as a float.
    EXPECT_EQ(std::strtof(text, nullptr), v) << text;
  }
  char text[KELO_NUMBER_TEXT_SIZE];
  // Widened to double first, this value would need the longer text "0.10000000149011612".
  keloNumber_floatText(0.1f, text);
  EXPECT_STREQ(text, "0.1");
}

TEST(NumberText, ShownLabels)
{
  // 0.000123456789 has magnitude -4 and so gets 9 decimals; -1234567.891 has magnitude 6 and gets
  // none. -1e-45 would ask for about 50, is held to 40, and so prints as zeros whose sign is then
  // dropped.
  const struct {
    double v;
    const char *text;
  } cases[] = {
      {-1234567.891, "-1234568"},
      {0.30000000000000004, "0.3"},
      {123456789.25, "123456789"},
      {0.000123456789, "0.000123457"},
      {2.5, "2.5"},
      {-0.0, "0"},
      {-1e-45, "0"},
      {std::nan(""), "nan"},
      {-HUGE_VAL, "-inf"},
  };
  for (const auto &k : cases) {
    char text[KELO_NUMBER_LABEL_SIZE];
    EXPECT_EQ(keloNumber_label(k.v, text), std::strlen(k.text)) << k.v;
    EXPECT_STREQ(text, k.text) << k.v;
  }
  // The largest value fits: all of its integer digits.
  char text[KELO_NUMBER_LABEL_SIZE];
  // 309 integer digits and the minus sign.
  EXPECT_EQ(keloNumber_label(-DBL_MAX, text), 310u);
  EXPECT_EQ(std::strtod(text, nullptr), -DBL_MAX);
}

} // namespace
