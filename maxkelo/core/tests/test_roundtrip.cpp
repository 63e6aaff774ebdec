// Write and read back, over every file format of the container: random track
// definitions (sampled and time-tagged, fixed and var rows, rings, labels,
// names beyond ASCII) come back with the same frames, times, row counts,
// labels and names, in each format that can hold such a track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackOps.h"
#include "tavojson/rapidjson.h"
#include "testing/python.h"
#include "testing/tempdir.h"

namespace {

struct Definition {
  std::string name;
  int capacity, ring, rows, cols;
  bool timeTagged, varRows, labels;
  int frames; // appended; a ring keeps the newest
};

// What a track holds, frame by frame, as its accessors give it.
struct Content {
  std::string name;
  std::vector<double> times;
  std::vector<int> rows;
  std::vector<std::vector<float>> values; // the frame's own rows
  std::vector<std::string> labels;        // "" for none
};

const char *const kNames[] = {"feat", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                              "t\xF0\x9F\x8E\xB5", "Z\xC3\xBCrich-2"};
const char *const kLabels[] = {"a", "\xC3\xA9t\xC3\xA9", "\xE6\x9C\xAC", "x\xF0\x9F\x8E\xB5", ""};

Definition randomDefinition(std::mt19937 &g)
{
  auto pick = [&g](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  Definition d;
  d.name = kNames[pick(0, 4)];
  d.timeTagged = pick(0, 1);
  d.varRows = pick(0, 1);
  d.labels = pick(0, 2) == 0;
  // Now and then a track of labels alone.
  const bool labelsOnly = pick(0, 5) == 0;
  d.labels = d.labels || labelsOnly;
  d.rows = labelsOnly ? 0 : pick(1, 3);
  d.cols = labelsOnly ? 0 : pick(1, 3);
  d.capacity = pick(1, 200);
  d.ring = pick(0, 3) == 0 ? pick(1, 4) : -1;
  d.frames = pick(1, std::max(KELO_MIN_CAPACITY, d.capacity) + (d.ring > 0 ? 40 : 0));
  return d;
}

// A track of the definition with frames of exact values (quarters), times
// (halves), rows and labels; ring frames get theirs as they are appended.
KeLoTrackSt *makeTrack(const Definition &d, std::mt19937 &g)
{
  KeLoTrackSt *t = keloTrack_createEmptyRing(d.capacity, d.ring, d.rows, d.cols,
                                             d.labels ? KELO_NONNUM_LABEL : KELO_NONNUM_NONE,
                                             d.timeTagged, d.varRows);
  if (!t)
    return nullptr;
  keloTrack_setSampleRate(t, 100);
  auto pick = [&g](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  const int vpf = d.rows * d.cols;
  double time = 0;
  for (int f = 0; f < d.frames; ++f) {
    std::vector<float> v((size_t)vpf);
    for (float &x : v)
      x = (float)pick(-400, 400) / 4.0f;
    time += pick(0, 4) / 2.0;
    int at = f;
    if (d.ring > 0) {
      keloTrack_ringAppend(t, d.timeTagged ? &time : nullptr, v.data(), vpf, 1, 0);
      keloTrack_changedSilently(t);
      at = t->size - 1; // the newest frame
    } else {
      if (keloTrack_append(t, 1) != 1)
        break;
      if (d.timeTagged)
        keloTrack_setTimeTag(t, f, time);
      for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c)
          keloTrack_setMatrixElement(t, f, r, c, v[(size_t)(r * d.cols + c)]);
    }
    if (d.varRows && t->mxVarRows)
      t->mxVarRows[keloTrack_getIndexInRing(t, at)] = pick(0, d.rows);
    // A frame of labels alone has a label: without one it is written as nothing.
    if (d.labels)
      keloTrack_setLabel(t, at, gensym(kLabels[pick(0, d.rows == 0 ? 3 : 4)]));
  }
  keloTrack_changedSilently(t);
  return t;
}

Content contentOf(KeLoContainerSt *c, int track)
{
  Content k;
  KeLoTrackSt *t = keloContainer_getTrackByIndex(c, 0, track);
  t_symbol *name = keloContainer_getTrackName(c, track);
  k.name = name ? name->s_name : "";
  if (!t)
    return k;
  for (int f = 0; f < t->size; ++f) {
    const int pos = keloTrack_getIndexInRing(t, f);
    const int rows = t->mxVarRows ? t->mxVarRows[pos] : (t->mxData ? t->mxRows : 0);
    k.rows.push_back(rows);
    k.times.push_back(t->timeTags ? keloTrack_getTimeTag(t, f) : -1.0);
    std::vector<float> v;
    for (int r = 0; r < rows; ++r)
      for (int col = 0; col < t->mxCols; ++col)
        v.push_back(keloTrack_getMatrixElement(t, f, r, col));
    k.values.push_back(v);
    t_symbol *label =
        t->nonNumType == KELO_NONNUM_LABEL ? keloTrack_getNonNumericSymbol(t, f) : nullptr;
    k.labels.push_back(label ? label->s_name : "");
  }
  return k;
}

struct Format {
  const char *extension;
  // Whether the format holds a track of the definition, and which parts.
  bool (*holds)(const Definition &);
  bool names;
  int (*write)(KeLoContainerSt *, const std::string &);
  int (*read)(KeLoContainerSt *, const std::string &, const Definition &);
};

KeLoAudioOptions allFrames()
{
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  return o;
}

KeLoReadAttributes attributesOf(const Definition &d)
{
  KeLoReadAttributes a;
  keloReadAttributes_init(&a);
  a.matrixrows = d.rows;
  a.matrixcols = d.cols;
  a.matrixvarrows = d.varRows;
  a.timetagged = d.timeTagged;
  a.extradata = d.labels ? KELO_NONNUM_LABEL : KELO_NONNUM_NONE;
  return a;
}

const Format kFormats[] = {
    {"kelo", [](const Definition &) { return true; }, true,
     [](KeLoContainerSt *c, const std::string &p) {
       KeLoAudioOptions o = allFrames();
       return keloContainer_exportSdif(c, -1, -1, p.c_str(), &o);
     },
     [](KeLoContainerSt *c, const std::string &p, const Definition &) {
       return keloContainer_importSdifContainer(c, -1, -1, p.c_str(), -1, nullptr, -1, nullptr, 0,
                                                0);
     }},
    {"json", [](const Definition &) { return true; }, true,
     [](KeLoContainerSt *c, const std::string &p) {
       KeLoAudioOptions o = allFrames();
       return keloContainer_writeJson(c, -1, -1, p.c_str(), &o);
     },
     [](KeLoContainerSt *c, const std::string &p, const Definition &) {
       return keloContainer_readJson(c, -1, -1, p.c_str(), 0, 0);
     }},
    // One line a frame, the label in one column: a sampled frame without
    // values is no line, and labels after rows of several lengths are not
    // told from values.
    {"txt", [](const Definition &d) { return !d.varRows || (d.timeTagged && !d.labels); }, false,
     [](KeLoContainerSt *c, const std::string &p) {
       KeLoAudioOptions o = allFrames();
       return keloContainer_exportText(c, 0, 0, p.c_str(), 1.0, &o) > 0 ? 0 : -9;
     },
     [](KeLoContainerSt *c, const std::string &p, const Definition &d) {
       KeLoReadAttributes a = attributesOf(d);
       return keloContainer_importText(c, -1, -1, p.c_str(), 1.0, 0, &a, 0);
     }},
    // Time-tagged tracks of values, or of labels alone.
    {"sdif", [](const Definition &d) { return d.timeTagged && (!d.labels || d.rows == 0); }, false,
     [](KeLoContainerSt *c, const std::string &p) {
       return keloTrack_exportSdif(c, -1, -1, p.c_str());
     },
     [](KeLoContainerSt *c, const std::string &p, const Definition &) {
       KeLoReadAttributes a;
       keloReadAttributes_init(&a);
       return keloContainer_importSdif(c, -1, -1, p.c_str(), "", &a, 0);
     }},
};

TEST(ContainerFiles, WhatIsWrittenReadsBackTheSameInEveryFormat)
{
  std::mt19937 g(52);
  tavotest::TempFolder dir;
  for (int i = 0; i < 60; ++i) {
    const Definition d = randomDefinition(g);
    KeLoContainerSt *src = keloContainer_new();
    KeLoTrackSt *t = makeTrack(d, g);
    ASSERT_NE(t, nullptr);
    ASSERT_GE(keloContainer_addTrack(src, 0, t, gensym(d.name.c_str())), 0);
    t_atom sig;
    atom_setsym(&sig, gensym("XTRK"));
    keloTrack_setInfo(t, gensym("SDIF.FrameSignature"), &sig);
    if (d.rows == 0) {
      atom_setsym(&sig, gensym("1LAB")); // labels go in text matrices
      keloTrack_setInfo(t, gensym("SDIF.MatrixSignature"), &sig);
    }
    const Content want = contentOf(src, 0);
    ASSERT_GT(want.rows.size(), 0u);
    for (const Format &f : kFormats) {
      if (!f.holds(d))
        continue;
      SCOPED_TRACE(std::string("case ") + std::to_string(i) + " ." + f.extension + " '" + d.name +
                   "' rows " + std::to_string(d.rows) + " cols " + std::to_string(d.cols) +
                   (d.timeTagged ? " tagged" : " sampled") + (d.varRows ? " var" : "") +
                   (d.labels ? " labels" : "") + (d.ring > 0 ? " ring" : ""));
      const std::string path = dir.file("c" + std::to_string(i) + "." + f.extension);
      ASSERT_EQ(f.write(src, path), 0);
      KeLoContainerSt *back = keloContainer_new();
      ASSERT_EQ(f.read(back, path, d), 0);
      ASSERT_GE(back->numTracks, 1);
      const Content got = contentOf(back, 0);
      if (f.names) {
        EXPECT_EQ(got.name, want.name);
      }
      EXPECT_EQ(got.rows, want.rows);
      if (d.timeTagged) {
        EXPECT_EQ(got.times, want.times);
      }
      EXPECT_EQ(got.values, want.values);
      if (d.labels) {
        EXPECT_EQ(got.labels, want.labels);
      }
      keloContainer_delete(back);
    }
    keloContainer_delete(src);
  }
}

// Labels that a reader could take for numbers, delimiters, no token at all
// or a byte order mark, UTF-8 labels and labels longer than the longest
// number a text file reads come back as the same labels in every format of
// labels, each in the first frame too (the start of a text file).
TEST(ContainerFiles, LabelsLikeNumbersOrDelimitersReadBackTheSame)
{
  const char *const words[] = {
      "inf",    "-inf",  "+Inf",  "infinity", "-Infinity", "nan",   "NaN",     "-nan",
      "nan(1)", "nan.0", "inf.0", "1e5",      "2E-3",      "0x1p3", "1e+20.0", ",",
      ";",      "$",     "'",     "a,b",      "it's",      "$x",    "()",      "\xEF\xBB\xBFx",
      "-",      "+",     ".",     "e",        "x y",       "a\"b",  "a\\b",    "line\nend",
  };
  std::vector<std::string> labels(std::begin(words), std::end(words));
  // UTF-8 as it stands (a no-break space is no blank), the mark alone, words
  // strtod reads in part, and labels of 1500 bytes: bare, quoted, a number
  // only when read whole, and UTF-8 whose characters straddle 1024 bytes.
  for (const char *w : {"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
                        "a\xc2\xa0"
                        "b",
                        "\xEF\xBB\xBF", "nan(x)", "infinite", "nano"})
    labels.push_back(w);
  labels.push_back(std::string(1500, 'w'));
  labels.push_back(std::string(1500, 'q') + " 1");
  labels.push_back("nan(" + std::string(1500, 'n') + ")"); // a number only whole
  labels.push_back("x");
  for (int i = 0; i < 750; ++i)
    labels.back() += "\xc3\xa9";
  const int n = (int)labels.size();
  Definition d{"lab", n, -1, 1, 1, false, false, true, n};
  tavotest::TempFolder dir;
  for (int first = 0; first < n; ++first) {
    KeLoContainerSt *src = keloContainer_new();
    KeLoTrackSt *t = keloTrack_createEmptyRing(n, -1, 1, 1, KELO_NONNUM_LABEL, 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(keloTrack_append(t, n), n);
    for (int f = 0; f < n; ++f) {
      t->mxData[f] = (float)f;
      keloTrack_setLabel(t, f, gensym(labels[(first + f) % n].c_str()));
    }
    keloTrack_changedSilently(t);
    ASSERT_GE(keloContainer_addTrack(src, 0, t, gensym("lab")), 0);
    const Content want = contentOf(src, 0);
    for (const Format &fm : kFormats) {
      if (!fm.holds(d))
        continue;
      SCOPED_TRACE(std::string(".") + fm.extension + " from '" + labels[first].substr(0, 40) + "'");
      const std::string path = dir.file(std::string("labels.") + fm.extension);
      ASSERT_EQ(fm.write(src, path), 0);
      KeLoContainerSt *back = keloContainer_new();
      ASSERT_EQ(fm.read(back, path, d), 0);
      const Content got = contentOf(back, 0);
      EXPECT_EQ(got.labels, want.labels);
      EXPECT_EQ(got.values, want.values);
      keloContainer_delete(back);
    }
    keloContainer_delete(src);
  }
}

} // namespace

// Nesting deeper than any call stack and text naming no character (a lone
// surrogate escape) are refused like other bad text, and the container keeps
// what it held.
// Saving reads the tracks as they stand: the empty tracks that new buffers
// share stay shared, and the files are those of empty tracks of their own.
TEST(ContainerFiles, SavingLeavesSharedEmptyTracksShared)
{
  tavotest::TempFolder dir;
  KeLoContainerSt *c = keloContainer_new();
  ASSERT_NE(c, nullptr);
  KeLoTrackSt *t = keloTrack_createEmpty(8, 1, 2, 0, 1, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(keloTrack_insert(t, -1, 2, 0.0), 2);
  for (int i = 0; i < 4; ++i)
    t->mxData[i] = 0.5f * (float)i;
  t->timeTags[0] = 1.0;
  t->timeTags[1] = 2.5;
  ASSERT_EQ(keloContainer_addTrack(c, 0, t, gensym("x")), 0); // the container's now
  ASSERT_EQ(keloContainer_setNumBuffers(c, 3), 3);
  ASSERT_EQ(keloContainer_isSharedSlot(c, 1, 0), 1);
  KeLoAudioOptions o = allFrames();
  auto save = [&](const std::string &stem) {
    EXPECT_EQ(keloContainer_writeJson(c, -1, -1, dir.file(stem + ".json").c_str(), &o), 0);
    EXPECT_EQ(keloContainer_exportSdif(c, -1, -1, dir.file(stem + ".kelo").c_str(), &o), 0);
    keloContainer_writeBufferDataText(c, 2, dir.file(stem + ".txt").c_str());
  };
  save("shared");
  for (int b = 1; b < 3; ++b)
    EXPECT_EQ(keloContainer_isSharedSlot(c, b, 0), 1) << b;
  for (int b = 1; b < 3; ++b)
    ASSERT_NE(keloContainer_getTrackByIndex(c, b, 0), nullptr);
  ASSERT_EQ(keloContainer_isSharedSlot(c, 2, 0), 0);
  save("own");
  for (const char *ext : {".json", ".kelo"}) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(tavotest::readBytes(dir.file(std::string("shared") + ext)),
              tavotest::readBytes(dir.file(std::string("own") + ext)));
  }
  keloContainer_delete(c);
}

TEST(ContainerFiles, JsonBeyondWhatCanBeReadIsRefused)
{
  const std::string head = "{\"format\":\"kelojson1\",\"numBuffers\":1,";
  const std::string texts[] = {
      head + "\"x\":" + std::string(2000000, '['),
      head + "\"bufferNames\":[\"a\\udc00\"],\"numTracks\":0,\"tracks\":[]}",
  };
  tavotest::TempFolder dir;
  const std::string path = dir.file("bad.json");
  for (const std::string &text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    ASSERT_TRUE(tavotest::writeFile(path, text));
    KeLoContainerSt *c = keloContainer_new();
    keloContainer_setBufferName(c, 0, gensym("kept"));
    EXPECT_EQ(keloContainer_readJson(c, -1, -1, path.c_str(), 0, 0), -3);
    ASSERT_EQ(c->numBuffers, 1);
    ASSERT_NE(keloContainer_getBufferName(c, 0), nullptr);
    EXPECT_STREQ(keloContainer_getBufferName(c, 0)->s_name, "kept");
    keloContainer_delete(c);
  }
}

// A number of zero digits reads as zero whatever its exponent; the same text
// in a string stays as it stands, and other numbers keep their values.
TEST(ContainerFiles, JsonZerosWithAnyExponentRead)
{
  struct Case {
    const char *number;
    int buffers; // read back
  } cases[] = {
      {"0e300", 1},
      {"0e+70", 1},
      {"-0e300", 1},
      {"0E-400", 1},
      {"0.0e99999", 1},
      {"0.0e-400", 1},
      {"-0e+0", 1},
      {"-0.0E+0000000000000000000000400", 1},
      {"0.000000000000000000000000000000", 1},
      {"-0.0000000000000000000000000000e-9", 1},
      {"3e0", 3},
      {"2.000000000000000000000000000e0", 2},
      {"0.3e1", 3},
  };
  tavotest::TempFolder dir;
  const std::string path = dir.file("zero.json");
  for (const Case &k : cases) {
    SCOPED_TRACE(k.number);
    const std::string n = k.number;
    ASSERT_TRUE(tavotest::writeFile(path, "{\"format\": \"kelojson1\", \"numBuffers\": " + n +
                                              ", \"x\": [" + n + "," + n + "]}"));
    KeLoContainerSt *c = keloContainer_new();
    EXPECT_EQ(keloContainer_readJson(c, -1, -1, path.c_str(), 0, 0), 0);
    EXPECT_EQ(c->numBuffers, k.buffers);
    keloContainer_delete(c);
  }
  // Not numbers: refused as before.
  for (const char *bad : {"00e300", "00e5", "-00e5", "0e", "0.e5", "-e300", "+0e300"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(
        tavotest::writeFile(path, std::string("{\"format\": \"kelojson1\", \"x\": ") + bad + "}"));
    KeLoContainerSt *c = keloContainer_new();
    EXPECT_EQ(keloContainer_readJson(c, -1, -1, path.c_str(), 0, 0), -3);
    keloContainer_delete(c);
  }
  // The text the parser sees: zeros plain, strings and other numbers as they were.
  std::string text = "{\"0e300\": [0e300,-0.00e-70, 10e300, 0.5e-400, \"a\\\"0e9\"],\"b\":0E+7}";
  tavojson::plainZeros(text.data(), text.size());
  EXPECT_EQ(text, "{\"0e300\": [0.0  ,-0.0     , 10e300, 0.5e-400, \"a\\\"0e9\"],\"b\":0.0 }");
  // Zeros in nested objects and arrays rewritten; a string holding such text left alone.
  text = "{\"a\": {\"b\": [[0.0e-400],{\"c\":\t-0e+0}]}, \"d\": \"x 0e300 [0e1\"}";
  tavojson::plainZeros(text.data(), text.size());
  EXPECT_EQ(text, "{\"a\": {\"b\": [[0.0     ],{\"c\":\t-0.0 }]}, \"d\": \"x 0e300 [0e1\"}");
}

// The zeros' rewriting, one position after the other: the reference for the
// rewriting that passes over sixteen positions at a time.
namespace {
// Calls at(i) at every position outside strings that follows a blank or a
// punctuation a number may follow; at returns the last position it consumed.
template <class At> void eachNumberStart(char *s, size_t n, At at)
{
  bool inString = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    const char before = i > 0 ? s[i - 1] : ' ';
    if (before != '\0' && std::strchr(" \t\r\n[,:", before) != nullptr)
      i = at(i);
  }
}

void plainZerosBytewise(char *s, size_t n)
{
  auto digit = [&](size_t i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
  eachNumberStart(s, n, [&](size_t i) {
    const char c = s[i];
    if (c != '-' && c != '0')
      return i;
    size_t j = i + (c == '-');
    if (j >= n || s[j] != '0' || digit(j + 1))
      return i;
    ++j;
    bool zero = true, more = false;
    if (j < n && s[j] == '.') {
      size_t k = j + 1;
      if (!digit(k))
        return i;
      for (; digit(k); ++k)
        zero = zero && s[k] == '0';
      j = k;
      more = true;
    }
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
      size_t k = j + 1;
      if (k < n && (s[k] == '+' || s[k] == '-'))
        ++k;
      if (!digit(k))
        return i;
      while (digit(k))
        ++k;
      j = k;
      more = true;
    }
    size_t at = i + (c == '-');
    if (!zero || !more || (j - at == 3 && j < n && (s[j] == 'e' || s[j] == 'E')))
      return i; // a three-character zero stays where an exponent follows it
    s[at++] = '0';
    s[at++] = '.';
    s[at++] = '0';
    for (; at < j; ++at)
      s[at] = ' ';
    return j - 1;
  });
}

// The numbers whose power of ten lies beyond a double's, one start after the
// other: with an exponent and a first digit at 10^309 or above as "1e999"
// and nines, at 10^-330 or below (with an exponent or not) as "0.0e0" and
// zeros, and so nearer the edges those that read as infinity or zero.
void outOfRangeBytewise(char *s, size_t n)
{
  auto digit = [&](size_t i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
  eachNumberStart(s, n, [&](size_t i) {
    const char c = s[i];
    if (!(c == '-' || digit(i)))
      return i;
    size_t k = i + (c == '-');
    if (!digit(k))
      return i;
    std::string whole, fraction;
    if (s[k] == '0')
      whole = s[k++];
    else
      while (digit(k))
        whole += s[k++];
    if (k < n && s[k] == '.') {
      if (!digit(k + 1))
        return i;
      for (++k; digit(k); ++k)
        fraction += s[k];
    }
    long long exponent = 0;
    bool hasExponent = false;
    if (k < n && (s[k] == 'e' || s[k] == 'E')) {
      size_t m = k + 1;
      const int sign = m < n && s[m] == '-' ? -1 : 1;
      if (m < n && (s[m] == '+' || s[m] == '-'))
        ++m;
      if (!digit(m))
        return i;
      for (; digit(m); ++m)
        if (exponent < 1000000000)
          exponent = exponent * 10 + (s[m] - '0');
      exponent *= sign;
      hasExponent = true;
      k = m;
    }
    const std::string digits = whole + fraction;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
      return i;
    const long long power = (long long)whole.size() - 1 - (long long)first + exponent;
    bool huge = hasExponent && power >= 309, tiny = power <= -330;
    if ((hasExponent && power == 308) || (power >= -329 && power <= -324)) {
      // Nearer the edges, the numbers that the C library reads as infinity or zero.
      const double v = std::strtod(std::string(s + i + (c == '-'), s + k).c_str(), nullptr);
      huge = std::isinf(v);
      tiny = v == 0;
    }
    if (!huge && !tiny)
      return i;
    const std::string head = huge ? "1e999" : "0.0e0";
    for (size_t at = i + (c == '-'), h = 0; at < k; ++at, ++h)
      s[at] = h < head.size() ? head[h] : huge ? '9' : '0';
    return k - 1;
  });
}
} // namespace

// Random texts of the characters that matter (quotes, escapes, signs, zeros,
// points, exponents, the blanks and punctuation a number may follow, long
// runs of digits and large exponents), short and longer than the
// sixteen-position steps, come out as the bytewise rewritings give them.
TEST(ContainerFiles, JsonZerosRewrittenAsOnePositionAfterTheOther)
{
  const std::string pieces[] = {"0",
                                "0",
                                "0",
                                "0",
                                "-",
                                "-",
                                ".",
                                ".",
                                "e",
                                "E",
                                "+",
                                "\"",
                                "\\",
                                " ",
                                "\n",
                                "\t",
                                "\r",
                                "[",
                                ",",
                                ":",
                                "]",
                                "{",
                                "}",
                                "1",
                                "a",
                                std::string(1, '\0'),
                                "e300",
                                "e-300",
                                "e99",
                                "e-99",
                                "e308",
                                "e-324",
                                "e-325",
                                "9999999999",
                                std::string(20, '0'),
                                std::string(40, '7')};
  std::mt19937 random(113);
  std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
  std::uniform_int_distribution<size_t> length(0, 120);
  int rewritten = 0, ranges = 0;
  for (int k = 0; k < 20000; ++k) {
    std::string text;
    for (size_t i = length(random); i > 0; --i)
      text += pieces[pick(random)];
    std::string expected = text;
    plainZerosBytewise(expected.data(), expected.size());
    const std::string zeros = expected;
    outOfRangeBytewise(expected.data(), expected.size());
    std::string got = text;
    tavojson::plainZeros(got.data(), got.size());
    ASSERT_EQ(got, zeros) << "text: " << text;
    got = text;
    tavojson::plainNumbers(got.data(), got.size());
    ASSERT_EQ(got, expected) << "text: " << text;
    rewritten += zeros != text;
    ranges += expected != zeros;
  }
  // The cases hold many rewritten zeros and numbers out of range.
  EXPECT_GT(rewritten, 1000);
  EXPECT_GT(ranges, 100);
}

// Numbers whose power of ten lies beyond a double's: one too large refuses
// the file, one too small reads as the zero it rounds to; the numbers near
// the limits read as Python's float gives them.
TEST(ContainerFiles, JsonNumbersBeyondADoubleRead)
{
  const std::string numbers[] = {
      std::string(70, '1') + "e300", std::string(70, '1') + "e-400",
      "0." + std::string(400, '0') + "1", "-1e-400", "-" + std::string(30, '3') + "e-999999999999",
      "2.5e-320", "1e-329", std::string(40, '1') + "e268", std::string(20, '9') + "e287", "1e400",
      // At the edges: rounding to zero or infinity, or not.
      "4e-325", "12e-325", "-277.00045e-329", "0.00080248444E-325", "2.4703282292062327e-324",
      "2.4703282292062328e-324", "5e-324", "3e308", "-9e+308", "1.7976931348623158e308",
      "1.7976931348623159e308", "0.17976931348623157e309"};
  tavotest::TempFolder dir;
  std::vector<std::string> args;
  for (const std::string &n : numbers)
    args.push_back(n);
  const tavotest::RunResult py = tavotest::runPythonCode(
      "import struct, sys\n"
      "sys.stdout.write(' '.join(struct.pack('<d', float(a)).hex() for a in sys.argv[1:]))\n",
      args);
  ASSERT_EQ(py.status, 0) << py.err;
  std::istringstream expected(py.out);
  const std::string path = dir.file("range.json");
  for (const std::string &n : numbers) {
    SCOPED_TRACE(n.substr(0, 24));
    std::string hex;
    ASSERT_TRUE(expected >> hex);
    double want = 0;
    for (size_t i = 0; i < sizeof want; ++i)
      reinterpret_cast<unsigned char *>(&want)[i] =
          (unsigned char)std::stoi(hex.substr(2 * i, 2), nullptr, 16);
    ASSERT_TRUE(tavotest::writeFile(
        path, "{\"format\": \"kelojson1\", \"numBuffers\": 1, \"numTracks\": 1, \"tracks\": "
              "[{\"mxCols\": 1, \"mxRows\": 1, \"maxSize\": 4, \"buffers\": [{\"maxSize\": 4, "
              "\"size\": 0, \"info\": [\"v\", " +
                  n + "]}]}]}"));
    KeLoContainerSt *c = keloContainer_new();
    const int r = keloContainer_readJson(c, -1, -1, path.c_str(), 0, 0);
    if (std::isinf(want)) {
      EXPECT_EQ(r, -3);
    } else {
      ASSERT_EQ(r, 0);
      KeLoTrackSt *t = keloContainer_getTrackByIndex(c, 0, 0);
      ASSERT_NE(t, nullptr);
      t_atom got;
      ASSERT_TRUE(keloTrack_getInfo(t, gensym("v"), &got));
      EXPECT_EQ(atom_gettype(&got), A_FLOAT);
      const double v = atom_getfloat(&got);
      EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << v << " against " << want;
    }
    keloContainer_delete(c);
  }
}

// The numbers of the container file's name-value tables (a track's sample
// rate, its info values) read back with every digit.
TEST(ContainerFiles, KeloNameValuesKeepEveryDigit)
{
  const double values[] = {1234567.891, 0.30000000000000004, 1e-300,
                           1e300,       123456789,           -1234567.891};
  tavotest::TempFolder dir;
  for (double v : values) {
    SCOPED_TRACE(v);
    KeLoContainerSt *src = keloContainer_new();
    KeLoTrackSt *t = keloTrack_createEmpty(16, 1, 1, KELO_NONNUM_NONE, 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(keloTrack_append(t, 2), 2);
    keloTrack_changedSilently(t);
    const double rate = keloTrack_setSampleRate(t, v);
    t_atom a;
    atom_setfloat(&a, v);
    keloTrack_setInfo(t, gensym("value"), &a);
    ASSERT_GE(keloContainer_addTrack(src, 0, t, gensym("t")), 0);
    const std::string path = dir.file("values.kelo");
    KeLoAudioOptions o = allFrames();
    ASSERT_EQ(keloContainer_exportSdif(src, -1, -1, path.c_str(), &o), 0);
    KeLoContainerSt *back = keloContainer_new();
    ASSERT_EQ(keloContainer_importSdifContainer(back, -1, -1, path.c_str(), -1, nullptr, -1,
                                                nullptr, 0, 0),
              0);
    KeLoTrackSt *r = keloContainer_getTrackByIndex(back, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sampleRate, rate);
    t_atom got;
    ASSERT_TRUE(keloTrack_getInfo(r, gensym("value"), &got));
    EXPECT_EQ(atom_getfloat(&got), v);
    keloContainer_delete(back);
    keloContainer_delete(src);
  }
}

// A container JSON file keeps every digit of its time tags and of its info
// values, and a float info value comes back as a float whatever its text.
TEST(ContainerFiles, JsonTimesAndInfoValuesKeepEveryDigit)
{
  const double times[] = {1e-300, 0.30000000000000004, 1234567.891, 123456789, 1e300};
  const double infos[] = {-1234567.891, 0.30000000000000004, 1e-300, 1e300, 123456789, 1e-7, 2.5};
  tavotest::TempFolder dir;
  KeLoContainerSt *src = keloContainer_new();
  KeLoTrackSt *t = keloTrack_createEmpty(16, 1, 1, KELO_NONNUM_NONE, 1, 0);
  ASSERT_NE(t, nullptr);
  const int n = (int)(sizeof times / sizeof times[0]);
  ASSERT_EQ(keloTrack_append(t, n), n);
  for (int i = 0; i < n; ++i)
    keloTrack_setTimeTag(t, i, times[i]);
  keloTrack_changedSilently(t);
  for (size_t i = 0; i < sizeof infos / sizeof infos[0]; ++i) {
    t_atom a;
    atom_setfloat(&a, infos[i]);
    keloTrack_setInfo(t, gensym(("v" + std::to_string(i)).c_str()), &a);
  }
  ASSERT_GE(keloContainer_addTrack(src, 0, t, gensym("t")), 0);
  const std::string path = dir.file("digits.json");
  KeLoAudioOptions o = allFrames();
  ASSERT_EQ(keloContainer_writeJson(src, -1, -1, path.c_str(), &o), 0);
  KeLoContainerSt *back = keloContainer_new();
  ASSERT_EQ(keloContainer_readJson(back, -1, -1, path.c_str(), 0, 0), 0);
  KeLoTrackSt *r = keloContainer_getTrackByIndex(back, 0, 0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->size, n);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(keloTrack_getTimeTag(r, i), times[i]) << i;
  for (size_t i = 0; i < sizeof infos / sizeof infos[0]; ++i) {
    t_atom got;
    ASSERT_TRUE(keloTrack_getInfo(r, gensym(("v" + std::to_string(i)).c_str()), &got)) << i;
    EXPECT_EQ(atom_gettype(&got), A_FLOAT) << infos[i];
    EXPECT_EQ(atom_getfloat(&got), infos[i]);
  }
  // Python's reader finds the same doubles, bit for bit, among the numbers
  // of the file.
  const tavotest::RunResult py = tavotest::runPythonCode(
      "import json, struct, sys\n"
      "def walk(x):\n"
      "    if isinstance(x, float): yield x\n"
      "    elif isinstance(x, int) and not isinstance(x, bool): yield float(x)\n"
      "    elif isinstance(x, dict): yield from (v for w in x.values() for v in walk(w))\n"
      "    elif isinstance(x, list): yield from (v for w in x for v in walk(w))\n"
      "sys.stdout.write(' '.join(struct.pack('<d', v).hex() for v in "
      "walk(json.load(open(sys.argv[1])))))\n",
      {path});
  ASSERT_EQ(py.status, 0) << py.err;
  const auto bits = [](double v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    char hex[2 * sizeof v + 1];
    for (size_t i = 0; i < sizeof v; ++i)
      std::snprintf(hex + 2 * i, 3, "%02x", b[i]);
    return std::string(hex);
  };
  for (double v : times)
    EXPECT_NE(py.out.find(bits(v)), std::string::npos) << v;
  for (double v : infos)
    EXPECT_NE(py.out.find(bits(v)), std::string::npos) << v;
  keloContainer_delete(back);
  keloContainer_delete(src);
}
