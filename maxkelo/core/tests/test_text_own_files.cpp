// The container's own text files read back frame for frame, value for value,
// without a word: of every kind of track, as the writer writes them and as it
// wrote them before it wrote an empty label as "" (a space then ending a
// labelled frame's values).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloNonNum.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloTrack.h"
#include "testing/tempdir.h"

namespace {

struct Kind {
  const char *what;
  int cols, rows, type, timeTagged, varRows;
  std::vector<int> frameRows;       // of a var-rows track: its frame count
  std::vector<const char *> labels; // of a label track
  int frames = 3;                   // of another track
  bool odd = false;                 // values and times of kOdd
  bool bare = false;                // labels written bare formerly, as before they were quoted
};

// Values that need all of the writer's digits or its spellings of NaN and
// infinities, and float times of many digits.
const float kOdd[] = {NAN,   INFINITY, -INFINITY, 0.1f,    1.0f / 3,   FLT_MAX, FLT_TRUE_MIN,
                      -0.0f, 16777216, 1e20f,     -1e-30f, 123456.79f, 2.5f};

const Kind kKinds[] = {
    {"sampled", 3, 1, 0, 0, 0, {}, {}},
    {"time-tagged", 2, 1, 0, 1, 0, {}, {}},
    {"label", 2, 1, KELO_NONNUM_LABEL, 0, 0, {}, {"a", "", "b c"}},
    {"marker", 1, 1, KELO_NONNUM_LABEL, 1, 0, {}, {"intro", "", "x"}},
    {"markers without values", 0, 0, KELO_NONNUM_LABEL, 1, 0, {}, {"a", "", "c"}},
    {"labels only", 0, 0, KELO_NONNUM_LABEL, 0, 0, {}, {"a", "1", "b c"}},
    {"quoted labels", 1, 1, KELO_NONNUM_LABEL, 0, 0, {}, {"2.5", "a\nb", "x\"y", "nan"}},
    {"empty labels", 1, 1, KELO_NONNUM_LABEL, 0, 0, {}, {"", "b", ""}},
    {"var rows", 2, 3, 0, 0, 1, {1, 3, 2}, {}},
    {"time-tagged var rows", 2, 2, 0, 1, 1, {2, 0, 1}, {}},
    // A frame without rows and with a label first, frames of values without
    // one after it (the label column once took the values of column 0).
    {"var-rows labels, a label alone first",
     2,
     3,
     KELO_NONNUM_LABEL,
     0,
     1,
     {0, 2, 1, 3},
     {"start", "", "", ""}},
    {"one-column var-rows labels, a label alone first",
     1,
     1,
     KELO_NONNUM_LABEL,
     0,
     1,
     {0, 1, 1},
     {"a", "", ""}},
    {"var-rows labels, values then a label alone",
     2,
     2,
     KELO_NONNUM_LABEL,
     0,
     1,
     {1, 2, 0, 1},
     {"", "a", "b c", ""}},
    {"var-rows labels, a label alone over labelled frames",
     1,
     1,
     KELO_NONNUM_LABEL,
     0,
     1,
     {0, 1, 1},
     {"value", "a", "b"}},
    {"time-tagged var-rows labels", 2, 2, KELO_NONNUM_LABEL, 1, 1, {0, 2, 1}, {"a", "", "c"}},
    {"odd values", 2, 1, 0, 1, 0, {}, {}, 7, true},
    {"odd values, labels",
     3,
     1,
     KELO_NONNUM_LABEL,
     1,
     0,
     {},
     {"nan", "inf.0", "1e5", "-", "a\tb", "", "()"},
     0,
     true},
    // Labels that are a comma or a semicolon, which the writer once wrote bare.
    {"bare ',' and ';' labels", 2, 1, KELO_NONNUM_LABEL, 0, 0, {}, {",", ";", "a"}, 0, false, true},
    {"bare ',' and ';' markers",
     1,
     1,
     KELO_NONNUM_LABEL,
     1,
     0,
     {},
     {";", "b", ","},
     0,
     false,
     true},
    // Labels of the characters that split a word ("it's", "a$b", "a,b",
    // "x;y"), which the writer wrote bare before it quoted them.
    {"bare labels that split words",
     2,
     1,
     KELO_NONNUM_LABEL,
     0,
     0,
     {},
     {"it's", "a$b", "a,b", "x;y", "a"},
     0,
     false,
     true},
    {"bare markers that split words",
     1,
     1,
     KELO_NONNUM_LABEL,
     1,
     0,
     {},
     {"x;y", "", "it's", "a,b"},
     0,
     false,
     true},
    {"labels only, bare words that split",
     0,
     0,
     KELO_NONNUM_LABEL,
     0,
     0,
     {},
     {"it's", "a$b", "a,b", "x;y"},
     0,
     false,
     true},
    // Such a label alone on its line, the frame without values.
    {"one-column var-rows labels, a bare label alone between",
     1,
     1,
     KELO_NONNUM_LABEL,
     0,
     1,
     {1, 0, 1, 0, 0, 1},
     {"", "it's", "", "a$b", "a,b", "x;y"},
     0,
     false,
     true},
    {"var-rows labels, a bare label alone first",
     2,
     2,
     KELO_NONNUM_LABEL,
     0,
     1,
     {0, 2, 1},
     {"it's", "", "x;y"},
     0,
     false,
     true},
    {"labels only, bare ',' and ';'",
     0,
     0,
     KELO_NONNUM_LABEL,
     0,
     0,
     {},
     {",", "a", ";", ","},
     0,
     false,
     true},
};

int framesOf(const Kind &k)
{
  return !k.frameRows.empty() ? (int)k.frameRows.size()
         : !k.labels.empty()  ? (int)k.labels.size()
                              : k.frames;
}

int rowsOf(const Kind &k, int f)
{
  return k.varRows ? k.frameRows[f] : k.rows;
}

float valueOf(const Kind &k, int f, int e)
{
  const int n = (int)(sizeof kOdd / sizeof kOdd[0]);
  return k.odd ? kOdd[(f * 5 + e) % n] : (float)(f * 10 + e) + 0.25f;
}

double timeOf(const Kind &k, int f)
{
  return k.odd ? (double)(1234.56789f * (float)(f + 1)) : 10.0 * f + 0.5;
}

// A container of one track of that kind, its values and times as above.
KeLoContainerSt *written(const Kind &k)
{
  KeLoContainerSt *c = keloContainer_new();
  const int frames = framesOf(k);
  KeLoTrackSt *t =
      keloTrack_createEmpty(frames + 1, k.rows, k.cols, k.type, k.timeTagged, k.varRows);
  keloTrack_append(t, frames);
  const int vpf = k.rows * k.cols;
  for (int f = 0; f < frames; ++f) {
    if (k.varRows)
      t->mxVarRows[f] = k.frameRows[f];
    if (t->timeTags)
      t->timeTags[f] = timeOf(k, f);
    for (int e = 0; e < vpf; ++e)
      t->mxData[f * vpf + e] = valueOf(k, f, e);
    if (!k.labels.empty())
      keloTrack_setLabel(t, f, gensym(k.labels[f]));
  }
  keloTrack_changedSilently(t);
  keloContainer_addTrack(c, 0, t, gensym("t"));
  return c;
}

// The file as the writer wrote it before it wrote an empty label as "": its
// time, each value followed by a space in a label track, its label (quoted as
// now, or bare as before it was quoted for the kinds that say so) or nothing,
// then the line's end. A frame of no values and an empty
// label then wrote a blank line, no frame: such frames are not in the kinds.
void writeFormerly(const Kind &k, KeLoTrackSt *t, const std::string &path)
{
  FILE *file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  const bool symbols = k.type != 0;
  for (int f = 0; f < t->size; ++f) {
    const int n = rowsOf(k, f) * k.cols;
    const int items = (k.timeTagged ? 1 : 0) + n + (symbols ? 1 : 0);
    int i = 0;
    auto sep = [&] { return ++i < items ? ' ' : '\n'; };
    if (k.timeTagged)
      keloText_writeNumber(file, t->timeTags[f], sep());
    for (int e = 0; e < n; ++e)
      keloText_writeNumber(file, t->mxData[f * k.rows * k.cols + e], symbols ? ' ' : sep());
    if (symbols && k.bare)
      std::fprintf(file, "%s\n", k.labels[f]);
    else if (symbols)
      keloText_writeSymbol(file, k.labels[f], '\n');
  }
  std::fclose(file);
}

// The track read from path with the attributes of its kind's shape, as it
// was written, without a word.
void expectReadBack(const Kind &k, const std::string &path)
{
  KeLoContainerSt *c = keloContainer_new();
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  a.timetagged = k.timeTagged;
  if (k.cols > 0 && k.rows > 1)
    a.matrixcols = k.cols;
  KeLoTextReport report = {};
  ASSERT_EQ(keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0, &report), 0);
  const KeLoTrackSt *r = keloContainer_peekTrack(c, 0, 0);
  ASSERT_NE(r, nullptr);
  const int frames = framesOf(k), vpf = k.rows * k.cols;
  ASSERT_EQ(r->size, frames);
  ASSERT_EQ(r->mxRows * r->mxCols, vpf);
  if (vpf > 0) {
    EXPECT_EQ(r->mxCols, k.cols);
  }
  EXPECT_EQ(r->nonNumType, k.type);
  EXPECT_EQ(r->timeTags != nullptr, k.timeTagged != 0);
  if (k.varRows) {
    ASSERT_NE(r->mxVarRows, nullptr);
  }
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE(f);
    if (k.varRows) {
      EXPECT_EQ(r->mxVarRows[f], k.frameRows[f]);
    }
    if (k.timeTagged) {
      EXPECT_EQ(r->timeTags[f], timeOf(k, f));
    }
    for (int e = 0; e < rowsOf(k, f) * k.cols; ++e) {
      const float want = valueOf(k, f, e), got = r->mxData[f * vpf + e];
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << e;
      else
        EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
            << e << ": " << got << " for " << want;
    }
    if (!k.labels.empty()) {
      t_symbol *s = keloTrack_getNonNumericSymbol(const_cast<KeLoTrackSt *>(r), f);
      EXPECT_STREQ(s ? s->s_name : "", k.labels[f]);
    }
  }
  EXPECT_EQ(report.dropped, 0);
  EXPECT_EQ(report.leftOut, 0);
  EXPECT_EQ(report.unclosedQuote, 0);
  EXPECT_EQ(report.commas + report.semicolons, 0);
  keloContainer_delete(c);
}

TEST(TextOwnFiles, EveryKindReadsBackAsWrittenNowAndFormerly)
{
  tavotest::TempFolder dir;
  const std::string now = dir.file("now.txt"), formerly = dir.file("formerly.txt");
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.what);
    KeLoContainerSt *c = written(k);
    ASSERT_EQ(keloContainer_exportText(c, 0, 0, now.c_str(), 1.0, nullptr), framesOf(k));
    writeFormerly(k, keloContainer_peekTrack(c, 0, 0), formerly);
    for (const std::string &path : {now, formerly}) {
      SCOPED_TRACE(tavotest::readFile(path));
      expectReadBack(k, path);
    }
    keloContainer_delete(c);
  }
}

// The files of the report: the writer's of a var-rows label track whose
// first frame is a label alone, as it wrote them before.
TEST(TextOwnFiles, FormerFilesOfALabelAloneFirstKeepEveryFrame)
{
  struct Case {
    const char *text;
    std::vector<std::vector<float>> frames;
    std::vector<const char *> labels;
  } cases[] = {
      {"start\n1.0 2.0 3.0 4.0 \n5.0 6.0 \n7.0 8.0 9.0 10.0 11.0 12.0 \n",
       {{}, {1, 2, 3, 4}, {5, 6}, {7, 8, 9, 10, 11, 12}},
       {"start", "", "", ""}},
      {"a\n1.0 \n2.0 \n", {{}, {1}, {2}}, {"a", "", ""}},
  };
  tavotest::TempFolder dir;
  const std::string path = dir.file("former.txt");
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    ASSERT_TRUE(tavotest::writeFile(path, k.text));
    KeLoContainerSt *c = keloContainer_new();
    KeLoReadAttributes a;
    keloReadAttributes_init(&a);
    KeLoTextReport report = {};
    ASSERT_EQ(keloContainer_importText(c, -1, -1, path.c_str(), 1.0, 0, &a, 0, &report), 0);
    const KeLoTrackSt *t = keloContainer_peekTrack(c, 0, 0);
    ASSERT_EQ(t->size, (int)k.frames.size());
    ASSERT_NE(t->mxVarRows, nullptr);
    EXPECT_EQ(t->nonNumType, KELO_NONNUM_LABEL);
    const int vpf = t->mxRows * t->mxCols;
    for (int f = 0; f < t->size; ++f) {
      EXPECT_EQ(t->mxVarRows[f], k.frames[f].empty() ? 0 : 1) << f;
      for (size_t e = 0; e < k.frames[f].size(); ++e)
        EXPECT_EQ(t->mxData[f * vpf + (int)e], k.frames[f][e]) << f << " " << e;
      t_symbol *s = keloTrack_getNonNumericSymbol(const_cast<KeLoTrackSt *>(t), f);
      EXPECT_STREQ(s ? s->s_name : "", k.labels[f]) << f;
    }
    EXPECT_EQ(report.headerLine, 0);
    EXPECT_EQ(report.dropped, 0);
    keloContainer_delete(c);
  }
}

} // namespace
