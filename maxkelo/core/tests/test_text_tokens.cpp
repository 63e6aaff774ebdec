// Text files of track data: the token rules (kinds of numbers, exponents,
// escapes, quotes, delimiters, "NaN", blank and unended lines) as the frames,
// labels and row counts of the track they read into; files that cannot be
// held leave the container as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloNonNum.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrack.h"
#include "testing/tempdir.h"

namespace {

struct Case {
  std::string text;
  int cols;                               // of the track read
  std::vector<std::vector<float>> frames; // values (NaN where NaN is read)
  std::vector<std::string> labels;        // empty: no label track
};

TEST(TextTokens, ReadAsTheirRules)
{
  const float nan = std::nanf("");
  const Case cases[] = {
      // Integers and floats; a float with a lower-case exponent is a number.
      {"1 2.5 -3\n", 3, {{1, 2.5f, -3}}, {}},
      {"1.5e2 .5 -.25 +4\n", 4, {{150, 0.5f, -0.25f, 4}}, {}},
      // An integer with an exponent, a capital exponent or a doubled sign is a
      // symbol: the last symbol's column is the label column, and a number
      // there is dropped.
      {"1e5 2 3\n4 5 6\n", 2, {{2, 3}, {5, 6}}, {"1e5", ""}},
      {"7 8 1.5E2\n", 2, {{7, 8}}, {"1.5E2"}},
      {"+4 +-1 7\n", 2, {{4, 7}}, {"+-1"}},
      // Escaped blanks and quotes hold one symbol.
      {"a\\ b 3\n", 1, {{3}}, {"a b"}},
      {"\"x y\" 4\n", 1, {{4}}, {"x y"}},
      // Delimiters are tokens of their own; a symbol off the label column is
      // passed over.
      {"1,2;3\n", 4, {{1, 2, 3, 0}}, {";"}},
      // NaN and nan off the label column read as NaN values; "()" is no
      // token kind at all.
      {"nan 2 x\n3 NaN y\n", 2, {{nan, 2}, {3, nan}}, {"x", "y"}},
      {"() 3 4\n", 3, {{3, 4}}, {}},
      // Carriage returns and blank lines are blanks; a last line without its
      // newline is no line.
      {"1 2\r\n\n\n3 4\r\n5 6", 2, {{1, 2}, {3, 4}}, {}},
      // A number of more than 1024 characters is read from its first 1024.
      {"0." + std::string(1100, '0') + "1 9\n", 2, {{0, 9}}, {}},
  };
  tavotest::TempFolder dir;
  const std::string path = dir.file("tokens.txt");
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text.substr(0, 40));
    ASSERT_TRUE(tavotest::writeFile(path, k.text));
    KeLoContainerSt *c = keloContainer_new();
    KeLoReadAttributes a;
    keloReadAttributes_init(&a);
    ASSERT_EQ(keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0), 0);
    KeLoTrackSt *t = keloContainer_peekTrack(c, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mxCols, k.cols);
    ASSERT_EQ(t->size, (int)k.frames.size());
    EXPECT_EQ(t->nonNumType == KELO_NONNUM_LABEL, !k.labels.empty());
    for (int f = 0; f < t->size; ++f) {
      SCOPED_TRACE(f);
      const float *v = t->mxData + (size_t)f * t->mxCols;
      for (int i = 0; i < t->mxCols; ++i) {
        const float want = i < (int)k.frames[f].size() ? k.frames[f][i] : 0.0f;
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(v[i])) << i;
        else
          EXPECT_FLOAT_EQ(v[i], want) << i;
      }
      if (!k.labels.empty()) {
        t_symbol *s = keloTrack_getNonNumericSymbol(t, f);
        EXPECT_EQ(s ? std::string(s->s_name) : std::string(), k.labels[f]);
      }
    }
    keloContainer_delete(c);
  }
}

// Under a limit on one request of memory: a file larger than the limit, and
// a small one whose track ("@maxsize") would be, are refused and the
// container keeps its track.
TEST(TextTokens, FilesBeyondTheMemoryLimitLeaveTheContainer)
{
  tavotest::TempFolder dir;
  const std::string kept = dir.file("kept.txt");
  ASSERT_TRUE(tavotest::writeFile(kept, "1 2 3\n4 5 6\n"));
  std::string bigFile;
  for (int i = 0; i < 200000; ++i)
    bigFile += "1.25 2.5\n"; // 1.8 MB
  const std::string files[] = {dir.file("file.txt"), dir.file("track.txt")};
  ASSERT_TRUE(tavotest::writeFile(files[0], bigFile));
  ASSERT_TRUE(tavotest::writeFile(files[1], "1 2\n3 4\n"));
  KeLoContainerSt *c = keloContainer_new();
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  ASSERT_EQ(keloContainer_importText(c, -1, -1, kept.c_str(), 1.0, 0, &a, 0), 0);
  keloSize_setMaxBytes(1 << 20);
  KeLoReadAttributes large = a;
  large.maxsize = 1000000; // 8 MB
  const int results[] = {keloContainer_importText(c, -1, -1, files[0].c_str(), 1.0, 0, &a, 0),
                         keloContainer_importText(c, -1, -1, files[1].c_str(), 1.0, 0, &large, 0)};
  keloSize_setMaxBytes(0);
  EXPECT_EQ(results[0], -3);
  EXPECT_EQ(results[1], -8);
  KeLoTrackSt *t = keloContainer_peekTrack(c, 0, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size, 2);
  ASSERT_EQ(t->mxCols, 3);
  EXPECT_EQ(t->mxData[5], 6.0f);
  keloContainer_delete(c);
}

} // namespace
