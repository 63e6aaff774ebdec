// The checked formatter: the two argument sequences, conversions printed as
// written, cuts; the well-formed cases against the C library's printf.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "tornel/util/trn_format.h"

using trn_internal::formatText;
using trn_internal::kFormatLimit;

namespace {

template <class... A> std::string fmt(const char *f, const A &...a)
{
  return formatText(kFormatLimit, f, a...);
}

TEST(Format, WellFormedConversionsMatchPrintf)
{
  char ref[256];
  std::snprintf(ref, sizeof ref, "%5d|%-4s|%.3f|%e|%g|%x|%05u|%c|%%|%+i|%10.2f", 42, "ab", 3.14159,
                1e-5, 0.5, 255u, 7u, 'z', -3, -2.5);
  EXPECT_EQ(fmt("%5d|%-4s|%.3f|%e|%g|%x|%05u|%c|%%|%+i|%10.2f", 42, "ab", 3.14159, 1e-5, 0.5, 255u,
                7u, 'z', -3, -2.5),
            ref);
  std::snprintf(ref, sizeof ref, "%ld %lld %hd %lu %zu %.2s", 5L, -6LL, (short)7, 8UL, (size_t)9,
                "xyz");
  EXPECT_EQ(fmt("%ld %lld %hd %lu %zu %.2s", 5L, -6LL, (short)7, 8UL, (size_t)9, "xyz"), ref);
  // An unsigned conversion of a negative int shows the int's own width.
  std::snprintf(ref, sizeof ref, "%x %0x", -1, 0x37f);
  EXPECT_EQ(fmt("%x %0x", -1, 0x37f), ref);
}

TEST(Format, IntegersAndTextsOneSequenceRealsTheOther)
{
  // As in the calling convention: "%s %f %f %f" with (text, 0.0, 10.0, v).
  EXPECT_EQ(fmt("%s %.0f %.0f %.1f", " bwfac", 0.0, 10.0, 12.5), " bwfac 0 10 12.5");
  // Reals given between words still go to the real conversions in order.
  EXPECT_EQ(fmt("%d %s %.1f %d", 1.5, 2, "t", 3), "2 t 1.5 3");
  EXPECT_EQ(fmt("%.1f %.1f %d", 1, 2.0, 3.0, 4), "2.0 3.0 1");
  const std::string s = "std";
  EXPECT_EQ(fmt("[%s]", s), "[std]");
  char array[] = "arr";
  EXPECT_EQ(fmt("[%s]", array), "[arr]");
  EXPECT_EQ(fmt("%d %d", true, static_cast<unsigned char>(200)), "1 200");
  enum E { Five = 5 };
  EXPECT_EQ(fmt("%d", Five), "5");
}

TEST(Format, BadConversionsPrintAsWritten)
{
  struct Case {
    std::string got, want;
  };
  int n = 0;
  const Case cases[] = {
      {fmt("no args %d %s %f"), "no args %d %s %f"},
      {fmt("%s", 5), "%s"},           // wrong class (and taken)
      {fmt("%d %d", "t", 4), "%d 4"}, // the text is taken by the first
      {fmt("%f", "t"), "%f"},         // no real
      {fmt("%n", &n), "%n"},
      {fmt("%s %n %s", "a", "b"), "a %n b"},
      {fmt("%99999d", 1), "%99999d"},
      {fmt("%.99999f", 1.0), "%.99999f"},
      {fmt("%*d", 5, 6), "%*d"}, // '*' is not understood: nothing is taken
      {fmt("end %"), "end %"},
      {fmt("%ld", 2.5), "%ld"},
      {fmt("%q", 1), "%q"},
      {fmt("%s", static_cast<const char *>(nullptr)), "(null)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(Format, CutAtTheLimit)
{
  EXPECT_EQ(formatText(5, "%s", "abcdefgh"), "abcde");
  EXPECT_EQ(formatText(3, "abcdef"), "abc");
  EXPECT_EQ(formatText(4, "%d%d", 123, 456), "1234");
  EXPECT_EQ(formatText(0, "x"), "");
  const std::string big(300000, 'y');
  EXPECT_EQ(formatText(kFormatLimit, "%s", big).size(), big.size());
  EXPECT_EQ(formatText(100, "%300s", "x").size(), 100u);
  EXPECT_EQ(fmt(nullptr), "");
}

} // namespace
