// Text files of track data: the token rules (kinds of numbers, exponents,
// words that read as numbers, escapes, quotes, delimiters, NaN and
// infinities, a byte order mark, blank and unended lines) as the frames,
// labels and row counts of the track they read into; files that cannot be
// held leave the container as it was.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloNonNum.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrack.h"
#include "testing/python.h"
#include "testing/tempdir.h"

namespace {

// Imports the text file `path` into the new container `c` with the default
// read attributes: its first track, null when the import failed.
KeLoTrackSt *importedTrack(KeLoContainerSt *c, const std::string &path)
{
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  const int rc = keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0);
  EXPECT_EQ(rc, 0) << path;
  return rc == 0 ? keloContainer_peekTrack(c, 0, 0) : nullptr;
}

struct Case {
  std::string text;
  int cols;                               // of the track read
  std::vector<std::vector<float>> frames; // values (NaN where NaN is read)
  std::vector<std::string> labels;        // empty: no label track
};

TEST(TextTokens, ReadAsTheirRules)
{
  const float nan = std::nanf(""), inf = HUGE_VALF;
  const Case cases[] = {
      // Integers and floats; a float with a lower-case exponent is a number.
      {"1 2.5 -3\n", 3, {{1, 2.5f, -3}}, {}},
      {"1.5e2 .5 -.25 +4\n", 4, {{150, 0.5f, -0.25f, 4}}, {}},
      // A word that C's strtod reads whole is a number: an integer with an
      // exponent, a capital exponent, a hexadecimal float.
      {"1e5 2E-3 1.5E2 0x1p3 -0X.8p1\n", 5, {{1e5f, 0.002f, 150, 8, -1}}, {}},
      // A doubled sign, or a word that reads as a number only in part, is a
      // symbol: the last symbol's column is the label column, and a number
      // there is dropped.
      {"+4 +-1 7\n", 2, {{4, 7}}, {"+-1"}},
      {"7 1e5x 8 1e\n", 2, {{7, 8}}, {"1e"}},
      {"1 2 x\n3 4 5\n", 2, {{1, 2}, {3, 4}}, {"x", ""}},
      // Escaped blanks and quotes hold one symbol.
      {"a\\ b 3\n", 1, {{3}}, {"a b"}},
      // A word is read whole, however long, escaped, quoted or bare.
      {std::string(1100, 'a') + "\\ b 3\n", 1, {{3}}, {std::string(1100, 'a') + " b"}},
      {"\"" + std::string(1100, 'c') + "\" 4 " + std::string(1100, 'd') + "\n",
       1,
       {{4}},
       {std::string(1100, 'd')}},
      {"\"x y\" 4\n", 1, {{4}}, {"x y"}},
      // Unquoted commas and semicolons separate values as blanks do; a
      // dollar or a single quote is a token of its own, passed over off the
      // label column.
      {"1,2;3\n", 3, {{1, 2, 3}}, {}},
      {"1$2'3 x\n", 3, {{1, 2, 3}}, {"x"}},
      // NaN and infinities in the spellings of strtod and of the writer
      // (which appends ".0" to a number printed without a point) are
      // numbers; so is an exponent form of the writer.
      {"inf -inf +Inf NaN\n-nan Infinity nan(1) -INFINITY\n",
       4,
       {{inf, -inf, inf, nan}, {nan, inf, nan, -inf}},
       {}},
      {"nan.0 inf.0 -inf.0 1e+20.0\n", 4, {{nan, inf, -inf, 1e20f}}, {}},
      // The symbol "NaN" off the label column reads as a NaN value; at the
      // label column it is a label, and a NaN number there is dropped.
      {"nan 2 x\n3 \"NaN\" y\n", 2, {{nan, 2}, {3, nan}}, {"x", "y"}},
      {"1 2 x\n3 4 NaN\n5 6 \"NaN\"\n", 2, {{1, 2}, {3, 4}, {5, 6}}, {"x", "", "NaN"}},
      // "()" is no token kind at all: it takes no column.
      {"() 3 4\n", 2, {{3, 4}}, {}},
      // A byte order mark at the start of the file is passed over; elsewhere
      // it is a character of a word.
      {"\xEF\xBB\xBF"
       "1 2 3\n4 5 6\n",
       3,
       {{1, 2, 3}, {4, 5, 6}},
       {}},
      {"1 \xEF\xBB\xBFx\n", 1, {{1}}, {"\xEF\xBB\xBFx"}},
      // Blank lines are blanks; the end of the file ends a last line without
      // its newline, its label too.
      {"1 2\r\n\n\n3 4\r\n5 6", 2, {{1, 2}, {3, 4}, {5, 6}}, {}},
      // A carriage return alone ends a line as a newline does, and CRLF ends
      // one line, in files of one kind of line end or of all three.
      {"1 2 3\r4 5 6\r", 3, {{1, 2, 3}, {4, 5, 6}}, {}},
      {"1 2\r\r3 4\n5 6\r\n7 8\r9 10", 2, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}, {}},
      {"1 2 x\r3 4 y\r", 2, {{1, 2}, {3, 4}}, {"x", "y"}},
      {"1 2 x\n3 4 y", 2, {{1, 2}, {3, 4}}, {"x", "y"}},
      // Blanks or a token that gives nothing after the last line end add no
      // frame; an unended last line counts for the column count.
      {"1 2\n3 4\n \t\r ", 2, {{1, 2}, {3, 4}}, {}},
      {"1 2\n3 4\n()", 2, {{1, 2}, {3, 4}}, {}},
      {"1 2\n3 4 5", 3, {{1, 2}, {3, 4, 5}}, {}},
      // A number of more than 1024 characters is read from its first 1024.
      {"0." + std::string(1100, '0') + "1 9\n", 2, {{0, 9}}, {}},
  };
  tavotest::TempFolder dir;
  const std::string path = dir.file("tokens.txt");
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text.substr(0, 40));
    ASSERT_TRUE(tavotest::writeFile(path, k.text));
    KeLoContainerSt *c = keloContainer_new();
    KeLoTrackSt *t = importedTrack(c, path);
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

// A word that the token rules make a symbol is a number exactly when C's
// strtod reads it to its last character, or reads all of it but the ".0"
// that the writer appends: then with strtof's value.
TEST(TextTokens, WordsAreNumbersWhereStrtodReadsThemWhole)
{
  const char *const words[] = {
      "1e5",    "1E5",     "1e",     "e5",      "1e+",    "1e+5",  "-1e-5",  "+1e5",   "++1",
      "+-1",    "1.5E2",   "1.5e2x", "0x1p3",   "0X1P-2", "0x",    "0x.8",   "-0xinf", "0xg",
      "0x1p",   "1e99",    "-1e99",  "1e-99",   "inf",    "INF",   "-inf",   "+inf",   "infinity",
      "infin",  "infx",    "nan",    "NaN",     "-nan",   "nan()", "nan(1)", "nan(",   "nanx",
      "in",     "n",       "i",      "-",       "+",      ".",     "1e5.0",  "inf.0",  "nan.0",
      "-inf.0", "1e+20.0", "1e5.00", "1e5.0.0", "x1e5",   "1,5",   "7-",
  };
  std::vector<std::string> all(std::begin(words), std::end(words));
  // Words longer than the characters read of a number: whole or not at all.
  all.push_back(std::string(1100, '1') + "x");
  all.push_back("nan(" + std::string(1100, 'a') + ")");
  tavotest::TempFolder dir;
  const std::string path = dir.file("word.txt");
  for (const std::string &w : all) {
    SCOPED_TRACE(w.substr(0, 40));
    std::string body = w;
    char *end = nullptr;
    float want = std::strtof(body.c_str(), &end);
    bool number = *end == 0;
    if (!number && body.size() > 2 && body.compare(body.size() - 2, 2, ".0") == 0 &&
        body.find('.') == body.size() - 2) {
      body.resize(body.size() - 2);
      want = std::strtof(body.c_str(), &end);
      number = *end == 0;
    }
    number = number && !body.empty();
    ASSERT_TRUE(tavotest::writeFile(path, std::string(w) + " 1\n"));
    KeLoContainerSt *c = keloContainer_new();
    KeLoTrackSt *t = importedTrack(c, path);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->size, 1);
    t_symbol *s =
        t->nonNumType == KELO_NONNUM_LABEL ? keloTrack_getNonNumericSymbol(t, 0) : nullptr;
    if (number) {
      EXPECT_EQ(s, nullptr);
      ASSERT_EQ(t->mxCols, 2);
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(t->mxData[0]));
      else
        EXPECT_EQ(t->mxData[0], want);
    } else if (w.find(',') != std::string::npos) {
      EXPECT_EQ(s, nullptr); // a comma separates two values
      EXPECT_EQ(t->mxCols, 3);
    } else {
      EXPECT_EQ(s ? std::string(s->s_name) : "", w);
      ASSERT_EQ(t->mxCols, 1);
      EXPECT_EQ(t->mxData[0], 1.0f);
    }
    keloContainer_delete(c);
  }
}

// Numbers beyond a float, as floats, words and hexadecimal, read as
// infinities and signed zeros whatever the process's locale: also where the
// decimal point is a comma (when the system has such a locale).
TEST(TextTokens, NumbersBeyondAFloatReadAlikeInEveryLocale)
{
  const float inf = HUGE_VALF;
  const struct {
    const char *text;
    float value;
  } numbers[] = {
      {"1.5e999", inf},        {"-1.5e999", -inf},      {"2.5e-999", 0.0f},
      {"-2.5e-999", -0.0f},    {"3.5e38", inf},         {"-1.5e-46", -0.0f},
      {"1E39", inf},           {"-1e-50", -0.0f},       {"0x1.8p200", inf},
      {"-0x1.8p999999", -inf}, {"0x0.01p-99999", 0.0f}, {"1.5e2147483648", inf},
      {"0.000001e-400", 0.0f}, {"100000e-330", 0.0f},
  };
  std::string text;
  for (const auto &n : numbers)
    text += std::string(n.text) + " ";
  text += "\n";
  tavotest::TempFolder dir;
  const std::string path = dir.file("beyond.txt");
  ASSERT_TRUE(tavotest::writeFile(path, text));
  std::vector<std::string> locales = {"C"};
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      locales.push_back(name);
      break;
    }
  }
  std::setlocale(LC_NUMERIC, "C");
  for (const std::string &locale : locales) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_NUMERIC, locale.c_str()), nullptr);
    KeLoContainerSt *c = keloContainer_new();
    KeLoTrackSt *t = importedTrack(c, path);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->mxCols, (int)(sizeof numbers / sizeof numbers[0]));
    for (int i = 0; i < t->mxCols; ++i) {
      EXPECT_EQ(t->mxData[i], numbers[i].value) << numbers[i].text;
      EXPECT_EQ(std::signbit(t->mxData[i]), std::signbit(numbers[i].value)) << numbers[i].text;
    }
    keloContainer_delete(c);
  }
}

// A file whose last line has no line end (LF, CRLF and CR files, of one line
// and of many) reads every line: its values, and its time on a time-tagged
// track.
TEST(TextTokens, LastLineWithoutItsEndIsRead)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("unended.txt");
  for (const char *eol : {"\n", "\r\n", "\r"})
    for (int lines : {1, 500})
      for (int timeTagged : {0, 1}) {
        const std::string kind = eol[0] == '\n' ? "LF " : eol[1] ? "CRLF " : "CR ";
        SCOPED_TRACE(kind + std::to_string(lines) + (timeTagged ? " time-tagged" : ""));
        // Line i: its time 10 i, then i + 0.5 and -i.
        std::string text;
        for (int i = 0; i < lines; ++i)
          text += (i ? eol : "") + std::to_string(10 * i) + " " + std::to_string(i) + ".5 " +
                  std::to_string(-i);
        ASSERT_TRUE(tavotest::writeFile(path, text));
        KeLoContainerSt *c = keloContainer_new();
        KeLoReadAttributes a;
        keloReadAttributes_init(&a);
        a.timetagged = timeTagged;
        ASSERT_EQ(keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0), 0);
        const KeLoTrackSt *t = keloContainer_peekTrack(c, 0, 0);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->size, lines);
        ASSERT_EQ(t->mxCols, timeTagged ? 2 : 3);
        ASSERT_EQ(t->timeTags != nullptr, timeTagged != 0);
        for (int i : {0, lines / 2, lines - 1}) {
          SCOPED_TRACE(i);
          const float *v = t->mxData + (size_t)i * t->mxCols;
          if (timeTagged)
            EXPECT_DOUBLE_EQ(t->timeTags[i], 10.0 * i);
          else
            EXPECT_FLOAT_EQ(v[0], 10.0f * (float)i);
          EXPECT_FLOAT_EQ(v[timeTagged ? 0 : 1], (float)i + 0.5f);
          EXPECT_FLOAT_EQ(v[timeTagged ? 1 : 2], (float)-i);
        }
        keloContainer_delete(c);
      }
}

// Numbers of seventeen digits and more, near float limits and between two
// floats, read as the float nearest their exact value (Python's fractions);
// labels of any bytes kept as they stand; one line of many tokens.
TEST(TextTokens, LongNumbersReadAsTheNearestFloat)
{
  std::vector<std::string> numbers = {"0.10000000000000001",    "3.4028234663852886e38",
                                      "1.4012984643248170e-45", "7.0064923216240854e-46",
                                      "1.1754942807573643e-38", "16777217.000000001",
                                      "-2.7182818284590452",    "123456789012345678"};
  std::mt19937 random(121);
  for (int i = 0; i < 200; ++i) {
    std::string n = std::to_string(random() % 9 + 1) + ".";
    for (int d = 0; d < 16; ++d)
      n += (char)('0' + random() % 10);
    numbers.push_back(n + "e" + std::to_string((int)(random() % 76) - 38));
  }
  const tavotest::RunResult py = tavotest::runPythonCode(
      "import struct, sys\n"
      "from fractions import Fraction as F\n"
      "def f32(s):\n"
      "  x = F(s)\n"
      "  try: b = struct.unpack('<I', struct.pack('<f', float(x)))[0]\n"
      "  except OverflowError: b = 0x7f7fffff if x > 0 else 0xff7fffff\n"
      "  k = [k for k in (b - 1, b, b + 1) if 0 <= k and k & 0x7fffffff < 0x7f800000]\n"
      "  c = [struct.unpack('<f', struct.pack('<I', j))[0] for j in k]\n"
      "  return min(c, key=lambda v: (abs(F(v) - x), struct.pack('<f', v)[0] & 1))\n"
      "sys.stdout.write(' '.join(struct.pack('<f', f32(a)).hex() for a in sys.argv[1:]))\n",
      numbers);
  ASSERT_EQ(py.status, 0) << py.err;
  std::istringstream expected(py.out);
  std::string text;
  for (const std::string &n : numbers)
    text += n + " ";
  text += "caf\xc3\xa9\xff\n";
  tavotest::TempFolder dir;
  const std::string path = dir.file("long.txt");
  ASSERT_TRUE(tavotest::writeFile(path, text));
  KeLoContainerSt *c = keloContainer_new();
  KeLoTrackSt *t = importedTrack(c, path);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size, 1);
  ASSERT_EQ(t->mxCols, (int)numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    std::string hex;
    ASSERT_TRUE(expected >> hex);
    float want = 0;
    for (size_t b = 0; b < sizeof want; ++b)
      reinterpret_cast<unsigned char *>(&want)[b] =
          (unsigned char)std::stoi(hex.substr(2 * b, 2), nullptr, 16);
    EXPECT_EQ(std::memcmp(&t->mxData[i], &want, sizeof want), 0)
        << numbers[i] << ": " << t->mxData[i] << " against " << want;
  }
  t_symbol *s = keloTrack_getNonNumericSymbol(t, 0);
  EXPECT_STREQ(s ? s->s_name : "", "caf\xc3\xa9\xff");
  keloContainer_delete(c);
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
  EXPECT_EQ(results[0], -8); // out of memory, not a file that cannot be opened
  EXPECT_EQ(results[1], -8);
  KeLoTrackSt *t = keloContainer_peekTrack(c, 0, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size, 2);
  ASSERT_EQ(t->mxCols, 3);
  EXPECT_EQ(t->mxData[5], 6.0f);
  keloContainer_delete(c);
}

} // namespace
