// Reading and writing containers: JSON, text and audio files through the read
// and write operations of the container object, checked with jq, numpy, sox
// and libsndfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sndfile.h>
#include <FLAC/stream_encoder.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client.h"
#include "kelo/keloMessages.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloGraph.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloSize.h"
#include "testing/memory.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "sdif/sdif.h"
#include "sdif_frames.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

std::string run(const std::vector<std::string> &argv)
{
  tavotest::RunResult r = tavotest::run(argv);
  EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
  return r.out;
}

std::vector<t_atom> atoms(const std::string &text)
{
  std::vector<t_atom> v;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    std::string w = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
    i = j == std::string::npos ? text.size() : j + 1;
    if (w.empty())
      continue;
    t_atom a;
    char *end = nullptr;
    long l = std::strtol(w.c_str(), &end, 10);
    if (*end == 0)
      atom_setlong(&a, l);
    else if (double d = std::strtod(w.c_str(), &end); *end == 0)
      atom_setfloat(&a, d);
    else
      atom_setsym(&a, gensym(w.c_str()));
    v.push_back(a);
  }
  return v;
}

class FilesTest : public KeloTest {
protected:
  void SetUp() override
  {
    KeloTest::SetUp();
    x = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    y = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
  }
  void TearDown() override
  {
    object_free(x);
    object_free(y);
    KeloTest::TearDown();
  }
  int read(MaxKelo *c, const std::string &path, const std::string &args = "", int buffer = -1,
           int track = -1)
  {
    t_symbol *f = gensym(path.c_str());
    std::vector<t_atom> a = atoms(args);
    return maxKelo_read(c, buffer, track, &f, &c->ob, gensym("read"), (long)a.size(), a.data(), 0,
                        0, 1, nullptr);
  }
  // A silent mono sound track of frames frames at 8000 Hz, added to x.
  KeLoTrackSt *addSound(const char *name, int frames)
  {
    maxKelo_xAddTrackEmpty(x, -1, gensym(name), frames, 1, 1, 0, 0, 0);
    KeLoTrackSt *t = track(x, 0, x->container.numTracks - 1);
    keloTrack_append(t, frames);
    keloTrack_changed(t);
    keloTrack_setSampleRate(t, 8000);
    return t;
  }
  // A time-tagged label track of markers at times, added to x; a label that
  // is null leaves its marker without one.
  KeLoTrackSt *addMarkers(const char *name, const std::vector<double> &times,
                          const std::vector<const char *> &labels = {})
  {
    maxKelo_xAddTrackEmpty(x, -1, gensym(name), 10, 1, 1, KELO_NONNUM_LABEL, 1, 0);
    KeLoTrackSt *m = track(x, 0, x->container.numTracks - 1);
    keloTrack_append(m, (int)times.size());
    for (size_t i = 0; i < times.size(); ++i) {
      m->timeTags[i] = times[i];
      if (i < labels.size() && labels[i])
        keloTrack_setLabel(m, (int)i, gensym(labels[i]));
    }
    keloTrack_changed(m);
    return m;
  }
  // Expects reading path into c to be refused as a format it does not know,
  // with that one error, and c to hold no track.
  void expectRefusedFormat(MaxKelo *c, const std::string &path)
  {
    EXPECT_EQ(read(c, path), -4);
    EXPECT_EQ(tavotest::countConsole("cannot open file '" + path +
                                         "' with invalid or not supported format",
                                     Console_kind::error),
              1)
        << tavotest::consoleText();
    EXPECT_EQ(maxKelo_xGetNumTracks(c), 0);
  }
  // read(c, path) under an allocation bound of 200 MiB: its result, and in
  // grownKiB what the peak resident size grew by from the present size on
  // (where the system lets the peak be reset).
  int readBounded(MaxKelo *c, const std::string &path, long &grownKiB);
  // Reads path into x under readBounded's bound as what the file holds: held
  // frames of channels channels at 8000 Hz, within tolerance of want; the
  // cut-short warning with both counts when counted is not 0 (the header's
  // count), none when it is; no error. Then whole, of wholeFrames frames,
  // reads whole without a warning.
  void expectReadWhatItHolds(const std::string &path, const std::vector<float> &want, int channels,
                             size_t held, long long counted, double tolerance,
                             const std::string &whole, int wholeFrames);
  int write(MaxKelo *c, const std::string &path, const std::string &args = "", int buffer = -1,
            int track = -1)
  {
    t_symbol *f = gensym(path.c_str());
    std::vector<t_atom> a = atoms(args);
    return maxKelo_write(c, buffer, track, &f, 0, &c->ob, gensym("write"), (long)a.size(), a.data(),
                         nullptr);
  }
  KeLoTrackSt *track(MaxKelo *c, int b, int t)
  {
    return keloContainer_getTrackByIndex(&c->container, b, t);
  }
  void expectReadAsNumpyReads(const std::string &path, const std::string &binPath, int frames,
                              const std::string &warning);
  MaxKelo *x = nullptr, *y = nullptr;
  tavotest::TempFolder dir;
};

TEST_F(FilesTest, JsonKeysInOrderAndValuesBack)
{
  maxKelo_xAddTrackEmpty(x, -1, gensym("feat"), 128, 2, 1, 0, 0, 0);
  keloContainer_setBufferName(&x->container, 0, gensym("buf"));
  t_symbol *cols[2] = {gensym("a"), gensym("b")};
  maxKelo_xSetTrackMxColNames(x, 0, cols, 2);
  KeLoTrackSt *t = track(x, 0, 0);
  keloTrack_append(t, 3);
  const float values[6] = {NAN, 0.5f, 1.25f, -2, 3, 4};
  std::copy(values, values + 6, t->mxData);
  keloTrack_changed(t);
  keloTrack_setSampleRate(t, 100);
  std::string path = dir.file("c.json");
  ASSERT_EQ(write(x, path), 0) << tavotest::consoleText();

  struct Case {
    const char *filter;
    const char *expected;
  } cases[] = {
      {"keys_unsorted", R"(["format","numBuffers","numTracks","bufferNames","tracks"])"},
      {".tracks[0]|keys_unsorted",
       R"(["name","mxCols","mxRows","hasVarRows","mxColNames","hasTimeTags","nonNumType","maxSize","buffers"])"},
      {".tracks[0].buffers[0]|keys_unsorted",
       R"(["maxSize","size","sampleRate","sampleOffset","mxRows","mxCols","mxData"])"},
      {"[.format,.numBuffers,.numTracks,.bufferNames]", R"(["kelojson1",1,1,["buf"]])"},
      {".tracks[0]|[.name,.mxCols,.mxRows,.hasVarRows,.mxColNames,.hasTimeTags,.nonNumType,."
       "maxSize]",
       R"(["feat",2,1,false,["a","b"],false,"none",128])"},
      {".tracks[0].buffers[0]|[.maxSize,.size,.sampleRate,.sampleOffset,.mxData]",
       R"([128,3,100,0,[null,0.5,1.25,-2,3,4]])"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(run({"/usr/bin/jq", "-c", c.filter, path}), std::string(c.expected) + "\n")
        << c.filter;

  ASSERT_EQ(read(y, path), 0) << tavotest::consoleText();
  ASSERT_EQ(maxKelo_xGetNumTracks(y), 1);
  EXPECT_EQ(keloContainer_getBufferName(&y->container, 0), gensym("buf"));
  EXPECT_EQ(maxKelo_xGetTrackName(y, 0), gensym("feat"));
  EXPECT_EQ(maxKelo_xGetTrackMxColName(y, 0, 1), gensym("b"));
  KeLoTrackSt *r = track(y, 0, 0);
  ASSERT_EQ(r->size, 3);
  EXPECT_EQ(r->maxSize, 128);
  EXPECT_DOUBLE_EQ(r->sampleRate, 100);
  const float back[6] = {0, 0.5f, 1.25f, -2, 3, 4}; // NaN was written as null
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(r->mxData[i], back[i]) << i;
}

TEST_F(FilesTest, JsonInfosTimeTagsAndLabels)
{
  maxKelo_xAddTrackEmpty(x, -1, gensym("m"), 10, 1, 1, KELO_NONNUM_LABEL, 1, 0);
  KeLoTrackSt *t = track(x, 0, 0);
  keloTrack_append(t, 2);
  t->timeTags[0] = 5;
  t->timeTags[1] = 7.5;
  keloTrack_setLabel(t, 0, gensym("one"));
  keloTrack_setLabel(t, 1, gensym("two"));
  keloTrack_changed(t);
  t_atom v;
  atom_setsym(&v, gensym("42"));
  keloTrack_setInfo(t, gensym("digits"), &v);
  atom_setfloat(&v, 0.5);
  keloTrack_setInfo(t, gensym("half"), &v);
  std::string path = dir.file("m.json");
  ASSERT_EQ(write(x, path), 0);
  ASSERT_EQ(read(y, path), 0);
  KeLoTrackSt *r = track(y, 0, 0);
  ASSERT_EQ(r->size, 2);
  EXPECT_DOUBLE_EQ(r->timeTags[1], 7.5);
  EXPECT_EQ(keloTrack_getNonNumericSymbol(r, 1), gensym("two"));
  EXPECT_EQ(keloTrack_getInfo(r, gensym("digits"), &v), 1);
  EXPECT_EQ(v.a_type, A_LONG); // a name of digits comes back as an integer
  EXPECT_EQ(keloTrack_getInfo(r, gensym("half"), &v), 1);
  EXPECT_EQ(v.a_type, A_FLOAT);
}

// Names are UTF-8 as they stand: written so that every JSON reader sees them,
// read back to the same bytes, escapes and surrogate pairs included.
TEST_F(FilesTest, JsonNamesAreUtf8)
{
  const char *name = "caf\xC3\xA9", *buffer = "Z\xC3\xBCrich", *column = "\xC3\xB1",
             *label = "\xE6\x97\xA5\xE6\x9C\xAC", *note = "\xF0\x9F\x8E\xB5";
  maxKelo_xAddTrackEmpty(x, -1, gensym(name), 10, 1, 1, KELO_NONNUM_LABEL, 1, 0);
  keloContainer_setBufferName(&x->container, 0, gensym(buffer));
  t_symbol *cols[1] = {gensym(column)};
  maxKelo_xSetTrackMxColNames(x, 0, cols, 1);
  KeLoTrackSt *t = track(x, 0, 0);
  keloTrack_append(t, 1);
  keloTrack_setLabel(t, 0, gensym(label));
  keloTrack_changed(t);
  t_atom v;
  atom_setsym(&v, gensym(note));
  keloTrack_setInfo(t, gensym(name), &v);
  std::string path = dir.file("u.json");
  ASSERT_EQ(write(x, path), 0);
  EXPECT_EQ(run({"/usr/bin/jq", "-j",
                 ".tracks[0].name, \" \", .bufferNames[0], \" \", .tracks[0].mxColNames[0], "
                 "\" \", .tracks[0].buffers[0].nonNumerics[0], \" \", "
                 ".tracks[0].buffers[0].info[0], \" \", .tracks[0].buffers[0].info[1]",
                 path}),
            std::string(name) + " " + buffer + " " + column + " " + label + " " + name + " " +
                note);
  ASSERT_EQ(read(y, path), 0);
  ASSERT_EQ(maxKelo_xGetNumTracks(y), 1);
  EXPECT_EQ(maxKelo_xGetTrackName(y, 0), gensym(name));
  EXPECT_EQ(keloContainer_getTrackIndexByName(&y->container, gensym(name)), 0);
  EXPECT_EQ(keloContainer_getBufferName(&y->container, 0), gensym(buffer));
  EXPECT_EQ(maxKelo_xGetTrackMxColName(y, 0, 0), gensym(column));
  KeLoTrackSt *r = track(y, 0, 0);
  ASSERT_EQ(r->size, 1);
  EXPECT_EQ(keloTrack_getNonNumericSymbol(r, 0), gensym(label));
  ASSERT_EQ(keloTrack_getInfo(r, gensym(name), &v), 1);
  EXPECT_EQ(atom_getsym(&v), gensym(note));

  // Escapes, a surrogate pair among them, read to the same bytes.
  std::string escaped = dir.file("e.json");
  tavotest::writeFile(escaped, R"({"format": "kelojson1", "numBuffers": 1, "numTracks": 1,
    "bufferNames": ["Z\u00fcrich"],
    "tracks": [{"name": "caf\u00e9", "mxCols": 1, "mxRows": 1, "hasVarRows": false,
      "mxColNames": ["\u00F1"], "hasTimeTags": true, "nonNumType": "label", "maxSize": 10,
      "buffers": [{"maxSize": 10, "size": 1, "sampleRate": 1000, "sampleOffset": 0, "mxRows": 1,
        "mxCols": 1, "mxData": [1], "timeTags": [0], "nonNumerics": ["\ud83c\udfb5"]}]}]})");
  ASSERT_EQ(read(y, escaped), 0) << tavotest::consoleText();
  EXPECT_EQ(maxKelo_xGetTrackName(y, 0), gensym(name));
  EXPECT_EQ(keloContainer_getBufferName(&y->container, 0), gensym(buffer));
  EXPECT_EQ(maxKelo_xGetTrackMxColName(y, 0, 0), gensym(column));
  EXPECT_EQ(keloTrack_getNonNumericSymbol(track(y, 0, 0), 0), gensym(note));
}

// A .json file that is no container JSON is read as text, and first says
// why: the parser's reason and where, lines ending with LF, CRLF or CR alone
// and columns in characters, counted in the file as it stands (not in the
// parser's copy, whose strings it decoded in place).
TEST_F(FilesTest, JsonNotReadSaysWhyBeforeItIsReadAsText)
{
  // Python's json.dump writes NaN, which is no JSON.
  const std::string python = dir.file("python.json");
  run({"/usr/bin/python3", "-c",
       "import json,sys; json.dump({'format': 'kelojson1', 'numBuffers': 1, 'x': [1.5, "
       "float('nan')]}, open(sys.argv[1], 'w'))",
       python});
  const std::string dumped = tavotest::readFile(python);
  ASSERT_NE(dumped.find("NaN"), std::string::npos) << dumped;
  const std::string nanAt =
      "invalid value at line 1, column " + std::to_string(dumped.find("NaN") + 1);
  struct Case {
    const char *name;
    std::string text, why;
    int result;
  } cases[] = {
      {"comma.json",
       "{\"format\": \"kelojson1\",\n \"note\": \"a\\nb\\nc\",\n \"x\": [\"\xC3\xA9\", 1,]}\n",
       "is no JSON (invalid value at line 3, column 15): read as text", 0},
      {"cr.json", "{\"format\": \"kelojson1\",\r\"numBuffers\": 1,\r}\r",
       "is no JSON (missing a name for object member at line 3, column 1): read as text", 0},
      {"crlf.json", "{\r\n\"a\": 1\r\n\"b\": 2}\r\n",
       "is no JSON (missing a comma or '}' after an object member at line 3, column 1): read as "
       "text",
       0},
      {"python.json", "", "is no JSON (" + nanAt + "): read as text", 0},
      {"surrogate.json", "{\"format\": \"kelojson1\", \"a\": \"\\udc00\"}\n",
       "is no JSON (a string names a lone surrogate): read as text", 0},
      {"array.json", "[1, 2, 3]\n",
       "is no kelojson1 container (its JSON is no object): read as text", 0},
      {"format.json", "{\"format\": \"kelojson2\", \"x\": 1}\n",
       "is no kelojson1 container (its \"format\" is not \"kelojson1\"): read as text", 0},
      // Refused as text too: said without "read as text", before the text's error.
      {"nul.json", std::string("{\0}", 3),
       "is no JSON (missing a name for object member at line "
       "1, column 2)",
       -4},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = dir.file(k.name);
    if (!k.text.empty()) {
      ASSERT_TRUE(tavotest::writeFile(path, k.text));
    }
    maxapi_host::clear_console();
    EXPECT_EQ(read(y, path), k.result) << tavotest::consoleText();
    const std::string said = "file '" + path + "' " + k.why;
    EXPECT_EQ(tavotest::countConsole(said, Console_kind::warning), 1) << tavotest::consoleText();
    ASSERT_FALSE(maxapi_host::console().empty());
    EXPECT_EQ(maxapi_host::console().front().text.find(said), 0u) << tavotest::consoleText();
    if (k.result != 0) {
      EXPECT_EQ(tavotest::countConsole(said + ": read as text", Console_kind::warning), 0);
    }
  }
  // A container file says nothing of the kind.
  maxKelo_xAddTrackEmpty(x, -1, gensym("t"), 4, 1, 1, 0, 0, 0);
  const std::string good = dir.file("good.json");
  ASSERT_EQ(write(x, good), 0);
  maxapi_host::clear_console();
  EXPECT_EQ(read(y, good), 0);
  EXPECT_EQ(tavotest::consoleText(), "");
}

// Lines ended by LF, CRLF or CR alone read alike.
TEST_F(FilesTest, TextFilesReadAsSampledOrTimeTagged)
{
  std::string path = dir.file("two.txt");
  struct Case {
    const char *args;
    int rows, cols, frames;
    bool tagged;
    std::vector<double> times;
  } cases[] = {{"", 1, 3, 2, false, {}},
               {"@timetagged 1", 1, 2, 2, true, {0, 10}},
               {"@timetagged 1 @timescale 1000", 1, 2, 2, true, {0, 10000}}};
  for (const std::string eol : {"\n", "\r\n", "\r"})
    for (const Case &c : cases) {
      SCOPED_TRACE(eol == "\n" ? "LF" : eol == "\r" ? "CR" : "CRLF");
      tavotest::writeFile(path, "0 1.5 2.5" + eol + "10 1.6 2.6" + eol);
      ASSERT_EQ(read(x, path, c.args), 0) << c.args << tavotest::consoleText();
      KeLoTrackSt *t = track(x, 0, 0);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->mxRows, c.rows) << c.args;
      EXPECT_EQ(t->mxCols, c.cols) << c.args;
      ASSERT_EQ(t->size, c.frames) << c.args;
      EXPECT_EQ(t->timeTags != nullptr, c.tagged) << c.args;
      for (size_t i = 0; i < c.times.size(); ++i)
        EXPECT_DOUBLE_EQ(t->timeTags[i], c.times[i]) << c.args;
      EXPECT_FLOAT_EQ(t->mxData[c.cols], c.tagged ? 1.6f : 10.0f) << c.args;
      EXPECT_FLOAT_EQ(t->mxData[2 * c.cols - 1], 2.6f) << c.args;
    }
  EXPECT_EQ(maxapi_host::console().size(), 0u) << tavotest::consoleText();
}

TEST_F(FilesTest, WrittenTextIsReadByNumpy)
{
  maxKelo_xAddTrackEmpty(x, -1, gensym("v"), 10, 3, 1, 0, 0, 0);
  KeLoTrackSt *t = track(x, 0, 0);
  keloTrack_append(t, 4);
  for (int i = 0; i < 12; ++i)
    t->mxData[i] = 0.1f * (float)i - 0.3f;
  keloTrack_changed(t);
  std::string path = dir.file("v.txt");
  EXPECT_EQ(write(x, path), 0);
  tavotest::RunResult r =
      tavotest::runPythonCode("import numpy as np, sys\nprint(' '.join(repr(float(v)) for v in "
                              "np.loadtxt(sys.argv[1]).ravel()))",
                              {path});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<t_atom> got = atoms(r.out.substr(0, r.out.size() - 1));
  ASSERT_EQ(got.size(), 12u);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ((float)atom_getfloat(&got[i]), t->mxData[i]) << i;
  // An empty track is refused and the earlier file stays.
  keloTrack_clear(t);
  keloTrack_changed(t);
  std::string before = tavotest::readFile(path);
  EXPECT_EQ(write(x, path), -7);
  EXPECT_EQ(tavotest::readFile(path), before);
  EXPECT_EQ(tavotest::countConsole("no data to write", Console_kind::error), 1);
}

TEST_F(FilesTest, DispatchFallsBackToTextAndRefusesBinaryText)
{
  std::string data = dir.file("data");
  tavotest::writeFile(data, "1 2\n3 4\n");
  EXPECT_EQ(read(x, data), 0) << tavotest::consoleText();
  EXPECT_EQ(track(x, 0, 0)->size, 2);
  std::string binary = dir.file("bin.txt");
  std::vector<unsigned char> bytes = {'1', ' ', '2', '\n', 0, '3', '\n'};
  tavotest::writeFile(binary, bytes);
  expectRefusedFormat(y, binary);
  EXPECT_EQ(read(y, dir.file("none.txt")), -3);
  EXPECT_EQ(tavotest::countConsole("cannot open file '" + dir.file("none.txt") + "' to read",
                                   Console_kind::error),
            1);
  EXPECT_EQ(read(y, "kelotest-nowhere.txt"), -2);
  EXPECT_EQ(tavotest::countConsole("cannot find file 'kelotest-nowhere.txt'", Console_kind::error),
            1);
}

// A 16-bit sample is the value clipped to +-1, scaled to 32 bits
// (x 2147483647, to the nearest) and cut to its top 16 bits: 0.75 gives
// 24575, 0.5 gives 16384. Python's wave module reads the samples; the container reads
// each back as sample / 32768.
TEST_F(FilesTest, SixteenBitSamplesAreTheTopHalfOfThirtyTwoBits)
{
  const struct {
    float value;
    int sample;
  } cases[] = {{0.1f, 3276},    {-0.1f, -3277}, {0.75f, 24575},   {-0.75f, -24576},  {0.5f, 16384},
               {-0.5f, -16384}, {0.25f, 8192},  {1.0f, 32767},    {-1.0f, -32768},   {1.5f, 32767},
               {-1.5f, -32768}, {0.0f, 0},      {1 / 32768.f, 1}, {-1 / 32768.f, -1}};
  const int n = (int)(sizeof cases / sizeof cases[0]);
  maxKelo_xAddTrackEmpty(x, -1, gensym("s"), n, 1, 1, 0, 0, 0);
  KeLoTrackSt *t = track(x, 0, 0);
  keloTrack_append(t, n);
  for (int i = 0; i < n; ++i)
    t->mxData[i] = cases[i].value;
  keloTrack_changed(t);
  keloTrack_setSampleRate(t, 8000);
  const std::string path = dir.file("s.wav");
  ASSERT_EQ(write(x, path), 0) << tavotest::consoleText();

  tavotest::RunResult r = tavotest::runPythonCode(
      "import struct, sys, wave\n"
      "w = wave.open(sys.argv[1])\n"
      "n = w.getnframes()\n"
      "print(w.getsampwidth(), w.getnchannels(), n)\n"
      "print(' '.join(str(v) for v in struct.unpack('<%dh' % n, w.readframes(n))))",
      {path});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  int width = 0, channels = 0, frames = 0;
  in >> width >> channels >> frames;
  EXPECT_EQ(width, 2);
  EXPECT_EQ(channels, 1);
  ASSERT_EQ(frames, n);
  for (int i = 0; i < n; ++i) {
    int sample = 0;
    in >> sample;
    EXPECT_EQ(sample, cases[i].sample) << cases[i].value;
  }

  ASSERT_EQ(read(y, path), 0) << tavotest::consoleText();
  KeLoTrackSt *back = track(y, 0, 0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->size, n);
  for (int i = 0; i < n; ++i)
    EXPECT_FLOAT_EQ(back->mxData[i], (float)cases[i].sample / 32768.f) << cases[i].value;
}

TEST_F(FilesTest, CueMarkersTravelBothWays)
{
  KeLoTrackSt *t = addSound("snd", 8000);
  for (int i = 0; i < 8000; ++i)
    t->mxData[i] = 0.25f * std::sin(0.05f * (float)i);
  keloTrack_changed(t);
  const double times[3] = {100, 250, 500};
  addMarkers("marks", {times[0], times[1], times[2]}, {"a", nullptr, "c"});
  std::string path = dir.file("cues.WAV");
  ASSERT_EQ(write(x, path, "@writemarkers 1 @markers marks", 0, 0), 0) << tavotest::consoleText();

  SF_INFO info = {};
  SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(info.frames, 8000);
  SF_CUES cues;
  ASSERT_EQ(sf_command(sf, SFC_GET_CUE, &cues, sizeof(cues)), SF_TRUE);
  ASSERT_EQ(cues.cue_count, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cues.cue_points[i].indx, i + 1);
    EXPECT_EQ(cues.cue_points[i].sample_offset, (uint32_t)(times[i] * 8)); // 8 frames per ms
  }
  sf_close(sf);

  ASSERT_EQ(read(y, path, "@loadmarkers 1 @name take"), 0) << tavotest::consoleText();
  ASSERT_EQ(maxKelo_xGetNumTracks(y), 2);
  EXPECT_EQ(maxKelo_xGetTrackName(y, 1), gensym("take-markers"));
  KeLoTrackSt *r = track(y, 0, 1);
  ASSERT_EQ(r->size, 3);
  ASSERT_NE(r->timeTags, nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(r->timeTags[i], times[i], 1e-9) << i;
  EXPECT_EQ(keloTrack_getNonNumericSymbol(r, 0), gensym("a"));
  EXPECT_EQ(keloTrack_getNonNumericSymbol(r, 2), gensym("c"));
}

// The console's lines of one kind, as posted.
std::vector<std::string> consoleLines(Console_kind kind)
{
  std::vector<std::string> v;
  for (const auto &l : maxapi_host::console())
    if (l.kind == kind)
      v.push_back(l.text);
  return v;
}

// Expects the console to hold nothing but, when warning is not empty, the
// one warning "file 'PATH'" followed by it.
void expectOnlyFileWarning(const std::string &path, const std::string &warning)
{
  const std::vector<std::string> warnings = consoleLines(Console_kind::warning);
  if (warning.empty())
    EXPECT_TRUE(warnings.empty()) << tavotest::consoleText();
  else
    EXPECT_EQ(warnings, std::vector<std::string>{"file '" + path + "'" + warning});
  EXPECT_EQ(maxapi_host::console().size(), warnings.size()) << tavotest::consoleText();
}

// Reads the text file into a new container and expects the values that numpy
// wrote beside it as 32-bit floats (the file binPath), 3 a frame, no labels,
// and only the one warning.
void FilesTest::expectReadAsNumpyReads(const std::string &path, const std::string &binPath,
                                       int frames, const std::string &warning)
{
  const std::string bytes = tavotest::readFile(binPath);
  ASSERT_EQ(bytes.size(), (size_t)frames * 3 * sizeof(float));
  std::vector<float> want((size_t)frames * 3);
  std::memcpy(want.data(), bytes.data(), bytes.size());
  maxapi_host::clear_console();
  MaxKelo *k = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
  ASSERT_EQ(read(k, path), 0) << tavotest::consoleText();
  const KeLoTrackSt *t = track(k, 0, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size, frames) << tavotest::readFile(path);
  ASSERT_EQ(t->mxRows * t->mxCols, 3);
  EXPECT_EQ(t->nonNumType, KELO_NONNUM_NONE);
  for (size_t i = 0; i < want.size(); ++i)
    if (std::isinf(want[i]))
      EXPECT_EQ(t->mxData[i], want[i]) << i;
    else
      EXPECT_NEAR(t->mxData[i], want[i], 1e-5 * std::max(1.0f, std::fabs(want[i]))) << i;
  expectOnlyFileWarning(path, warning);
  object_free(k);
}

// The cue points of an audio file as libsndfile reads them; -1 when it cannot
// open the file.
int sndfileCueCount(const std::string &path)
{
  SF_INFO info = {};
  SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
  if (!sf)
    return -1;
  SF_CUES cues;
  const int n =
      sf_command(sf, SFC_GET_CUE, &cues, sizeof(cues)) == SF_TRUE ? (int)cues.cue_count : 0;
  sf_close(sf);
  return n;
}

// Marker options of an audio write that select no usable marker track write
// the sound without cue points and say why.
TEST_F(FilesTest, MarkerOptionsThatSelectNothingSaySo)
{
  addSound("snd", 80);
  // Track 1 (index 1) a marker track of two markers; 2 time-tagged without
  // frames; 3 a sampled label track.
  addMarkers("cues", {1, 5});
  maxKelo_xAddTrackEmpty(x, -1, gensym("none"), 10, 1, 1, KELO_NONNUM_LABEL, 1, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("lab"), 10, 1, 1, KELO_NONNUM_LABEL, 0, 0);
  KeLoTrackSt *l = track(x, 0, 3);
  keloTrack_append(l, 2);
  keloTrack_setLabel(l, 0, gensym("a"));
  keloTrack_changed(l);
  const std::string path = dir.file("nm.wav");
  const std::string head = "no cue points written into file '" + path + "': ";
  struct Case {
    const char *args;
    int cues;
    const char *reason; // of the one warning, or null for none
  } cases[] = {
      {"@writemarkers 1", 0, "no marker track given (@markers)"},
      {"@writemarkers 1 @markers nosuch", 0, "invalid marker track name 'nosuch'"},
      {"@writemarkers 1 @markers 9", 0, "invalid marker track index 9"},
      {"@writemarkers 1 @markers lab", 0, "marker track 'lab' is not time-tagged"},
      {"@writemarkers 1 @markers 3", 0, "marker track of index 3 is not time-tagged"},
      {"@writemarkers 1 @markers none", 0, "marker track 'none' is empty"},
      {"@writemarkers 1 @markers -2", 0, "invalid marker track index -2"},
      {"@writemarkers 1 @markers 5000000000", 0, "invalid marker track index 5000000000"},
      {"@writemarkers 1 @markers cues", 2, nullptr},
      {"@writemarkers 1 @markers 1", 2, nullptr},
      {"@markers cues", 0, "@markers needs @writemarkers 1"},
      {"@writemarkers @markers cues", 0, "@markers needs @writemarkers 1"},
      {"@writemarkers 0 @markers cues", 0, nullptr}, // markers refused
      {"", 0, nullptr},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.args);
    maxapi_host::clear_console();
    std::filesystem::remove(path);
    ASSERT_EQ(write(x, path, k.args, 0, 0), 0) << tavotest::consoleText();
    EXPECT_EQ(sndfileCueCount(path), k.cues);
    std::vector<std::string> want;
    if (k.reason)
      want.push_back(head + k.reason);
    EXPECT_EQ(consoleLines(Console_kind::warning), want);
    EXPECT_EQ(consoleLines(Console_kind::error), std::vector<std::string>());
  }
  // Files of other formats hold no cue points: the marker track is one of
  // their tracks, if at all.
  for (const char *name : {"nm.kelo", "nm.json", "nm.txt"})
    for (const char *args : {"@writemarkers 1 @markers cues", "@markers cues"}) {
      SCOPED_TRACE(std::string(name) + " " + args);
      maxapi_host::clear_console();
      const std::string other = dir.file(name);
      ASSERT_EQ(write(x, other, args, 0, 1), 0) << tavotest::consoleText();
      EXPECT_TRUE(std::filesystem::exists(other));
      EXPECT_EQ(consoleLines(Console_kind::warning),
                std::vector<std::string>{"no cue points written into file '" + other +
                                         "': only audio files hold cue points"});
    }
  // Nor do sound files of formats other than WAV and AIFF.
  for (const char *name : {"nm.flac", "nm.ogg"}) {
    SCOPED_TRACE(name);
    maxapi_host::clear_console();
    const std::string other = dir.file(name);
    ASSERT_EQ(write(x, other, "@writemarkers 1 @markers cues", 0, 0), 0) << tavotest::consoleText();
    EXPECT_EQ(sndfileCueCount(other), 0);
    EXPECT_EQ(consoleLines(Console_kind::warning),
              std::vector<std::string>{"no cue points written into file '" + other +
                                       "': only WAV and AIFF files hold cue points"});
  }
  // A write that fails says why it failed, and nothing of the markers.
  maxapi_host::clear_console();
  EXPECT_EQ(write(x, dir.file("nm.xyz"), "@writemarkers 1", 0, 0), -4);
  EXPECT_EQ(consoleLines(Console_kind::warning), std::vector<std::string>());
}

// JSON has no number for NaN and the infinities: a write gives each as null
// (which reads back as 0) and says how many, wherever they stand.
TEST_F(FilesTest, JsonWriteSaysHowManyValuesBecameNull)
{
  const std::string path = dir.file("nulls.json");
  struct Case {
    const char *what;
    int nulls;
    std::function<void(MaxKelo *, KeLoTrackSt *)> spoil;
  } cases[] = {
      {"finite values", 0, [](MaxKelo *, KeLoTrackSt *) {}},
      {"frame values", 3,
       [](MaxKelo *, KeLoTrackSt *t) {
         t->mxData[0] = NAN;
         t->mxData[3] = INFINITY;
         t->mxData[5] = -INFINITY;
       }},
      {"a time tag", 1, [](MaxKelo *, KeLoTrackSt *t) { t->timeTags[1] = INFINITY; }},
      {"the rate and the offset", 2,
       [](MaxKelo *, KeLoTrackSt *t) {
         t->sampleRate = NAN;
         t->sampleOffset = -INFINITY;
       }},
      {"track and buffer info", 2,
       [](MaxKelo *c, KeLoTrackSt *t) {
         t_atom v;
         atom_setfloat(&v, NAN);
         keloTrack_setInfo(t, gensym("gain"), &v);
         atom_setfloat(&v, INFINITY);
         keloContainer_setBufferInfo(&c->container, 0, gensym("peak"), &v);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MaxKelo *z = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    maxKelo_xAddTrackEmpty(z, -1, gensym("f"), 10, 2, 1, 0, 1, 0);
    KeLoTrackSt *t = track(z, 0, 0);
    keloTrack_append(t, 3);
    for (int i = 0; i < 6; ++i)
      t->mxData[i] = 0.5f * (float)i;
    for (int i = 0; i < 3; ++i)
      t->timeTags[i] = 10.0 * i;
    t_atom v;
    atom_setfloat(&v, 0.25);
    keloContainer_setBufferInfo(&z->container, 0, gensym("level"), &v);
    c.spoil(z, t);
    keloTrack_changed(t);
    maxapi_host::clear_console();
    std::filesystem::remove(path);
    const int written = write(z, path);
    object_free(z);
    ASSERT_EQ(written, 0) << tavotest::consoleText();
    // jq counts the nulls of the file.
    EXPECT_EQ(run({"/usr/bin/jq", "[..|select(.==null)]|length", path}),
              std::to_string(c.nulls) + "\n");
    std::vector<std::string> want;
    if (c.nulls)
      want.push_back(std::to_string(c.nulls) + (c.nulls == 1 ? " value" : " values") +
                     " (NaN or infinity) written as null into file '" + path +
                     "': " + (c.nulls == 1 ? "it reads" : "they read") + " back as 0");
    EXPECT_EQ(consoleLines(Console_kind::warning), want);
    EXPECT_EQ(consoleLines(Console_kind::error), std::vector<std::string>());
  }
}

// A "@track" or "@buffer" of write and writetracks that selects nothing keeps
// the selection of all and names what it did not find.
TEST_F(FilesTest, WriteMessagesNameTheTrackOrBufferTheyDoNotFind)
{
  // One buffer; track t of 1 frame, u of 2: the lines of a text file tell the track.
  maxKelo_xAddTrackEmpty(x, -1, gensym("t"), 10, 1, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("u"), 10, 1, 1, 0, 0, 0);
  for (int i = 0; i < 2; ++i) {
    keloTrack_append(track(x, 0, i), i + 1);
    keloTrack_changed(track(x, 0, i));
  }
  const std::string noTrack =
      "invalid track name 'nosuch' in write message: all tracks are selected";
  struct Case {
    const char *file, *options;
    int tracksRead; // reading the file back: its tracks, or its lines for text; -1: no file
    std::vector<std::string> warnings, errors;
  } cases[] = {
      {"o4.kelo", "@track nosuch", 2, {noTrack}, {}},
      {"o6.json",
       "@buffer 4",
       2,
       {"invalid buffer index 4 in write message: all buffers are selected"},
       {}},
      {"o1.txt",
       "@track nosuch",
       -1,
       {noTrack},
       {"cannot write data of multiple tracks into text file"}},
      {"o2.txt",
       "@buffer 3 @track 1",
       1,
       {"invalid buffer index 3 in write message: all buffers are selected"},
       {}},
      {"o5.txt",
       "@track 0",
       -1,
       {"invalid track index 0 in write message: all tracks are selected"},
       {"cannot write data of multiple tracks into text file"}},
      {"o3.txt", "@buffer 1 @track u", 2, {}, {}},
      {"o7.json", "@track u", 1, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.options);
    const std::string path = dir.file(c.file);
    std::vector<t_atom> args = atoms(path + " " + c.options);
    maxapi_host::clear_console();
    maxKelo_writeMessage(x, gensym("write"), (long)args.size(), args.data());
    EXPECT_EQ(consoleLines(Console_kind::warning), c.warnings);
    EXPECT_EQ(consoleLines(Console_kind::error), c.errors);
    ASSERT_EQ(std::filesystem::exists(path), c.tracksRead >= 0);
    if (c.tracksRead < 0)
      continue;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) {
      EXPECT_EQ(tavotest::lines(tavotest::readFile(path)).size(), (size_t)c.tracksRead);
    } else {
      ASSERT_EQ(read(y, path), 0) << tavotest::consoleText();
      EXPECT_EQ(maxKelo_xGetNumTracks(y), c.tracksRead);
    }
  }

  // writetracks: a buffer not found writes the tracks of every buffer; it
  // selects no track, so "@track" is told and every track written.
  maxKelo_xSetNumBuffers(x, 2);
  for (int i = 0; i < 2; ++i) {
    keloTrack_append(track(x, 1, i), 1);
    keloTrack_changed(track(x, 1, i));
  }
  const std::string out = dir.file("per");
  std::filesystem::create_directory(out);
  const std::vector<std::string> all = {"take-t-b1.txt", "take-t-b2.txt", "take-u-b1.txt",
                                        "take-u-b2.txt"};
  struct TracksCase {
    const char *options, *warning;
    std::vector<std::string> files;
  } tracksCases[] = {
      {"@buffer 5", "invalid buffer index 5 in writetracks message: all buffers are written", all},
      {"@buffer nosuch",
       "invalid buffer name 'nosuch' in writetracks message: all buffers are written", all},
      {"@track u @buffer 1",
       "ignored @track in writetracks message: every track is written",
       {"take-t-b1.txt", "take-u-b1.txt"}},
  };
  for (const TracksCase &c : tracksCases) {
    SCOPED_TRACE(c.options);
    for (const auto &e : std::filesystem::directory_iterator(out))
      std::filesystem::remove(e.path());
    std::vector<t_atom> args = atoms(out + "/take.txt " + c.options);
    maxapi_host::clear_console();
    maxKelo_writeTracksMessage(x, gensym("writetracks"), (long)args.size(), args.data());
    EXPECT_EQ(consoleLines(Console_kind::warning), std::vector<std::string>{c.warning});
    EXPECT_EQ(consoleLines(Console_kind::error), std::vector<std::string>());
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(out))
      files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
  }
}

TEST_F(FilesTest, WritePathsAndPerTrackFiles)
{
  maxKelo_xAddTrackEmpty(x, -1, gensym("audio"), 10, 1, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("markers"), 10, 1, 1, 0, 1, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("../escape"), 10, 1, 1, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    KeLoTrackSt *t = track(x, 0, i);
    keloTrack_append(t, 2);
    keloTrack_changed(t);
  }
  t_symbol *f = gensym(dir.file("plain").c_str());
  EXPECT_EQ(maxKelo_write(x, -1, -1, &f, 0, &x->ob, gensym("write"), 0, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(f->s_name), dir.file("plain.kelo"));
  std::string out = dir.file("out");
  std::filesystem::create_directory(out);
  EXPECT_EQ(maxKelo_writeTracks(x, -1, (out + "/take.txt").c_str(), &x->ob, gensym("writetracks"),
                                0, nullptr, nullptr),
            0);
  for (const char *name : {"take-audio.txt", "take-markers.txt", "take-___escape.txt"})
    EXPECT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir.file("escape.txt")));
  maxKelo_xClearAllContainer(y);
  EXPECT_EQ(write(y, dir.file("e.json")), -7);
  EXPECT_EQ(tavotest::countConsole("empty KeLo container", Console_kind::error), 1);
}

TEST_F(FilesTest, MidiFilesGiveNoteAndControllerTracksAtMidosTimes)
{
  std::string path = dir.file("f0.mid");
  // A format 0 file made and timed by mido: notes on channel 1, controller 7
  // and a pitch bend of 14 bits.
  tavotest::RunResult made = tavotest::runPythonCode(R"(
import sys, mido
f = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))
t.append(mido.Message('note_on', channel=0, note=60, velocity=90, time=0))
t.append(mido.Message('control_change', channel=0, control=7, value=100, time=240))
t.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=240))
t.append(mido.Message('pitchwheel', channel=0, pitch=5000, time=120))
t.append(mido.Message('note_on', channel=0, note=64, velocity=70, time=120))
t.append(mido.Message('control_change', channel=0, control=7, value=50, time=480))
t.append(mido.Message('note_off', channel=0, note=64, velocity=0, time=0))
f.save(sys.argv[1])
now, times = 0.0, []
for m in mido.MidiFile(sys.argv[1]):
    now += m.time
    if not m.is_meta: times.append((m.type, round(now * 1000, 6)))
print(' '.join('%s:%r' % x for x in times))
)",
                                                     {path});
  ASSERT_EQ(made.status, 0) << made.err;
  std::map<std::string, std::vector<double>> at;
  for (const t_atom &a : atoms(made.out.substr(0, made.out.size() - 1))) {
    std::string w = atom_getsym(&a)->s_name;
    size_t colon = w.find(':');
    at[w.substr(0, colon)].push_back(std::strtod(w.c_str() + colon + 1, nullptr));
  }
  ASSERT_EQ(read(x, path), 0) << tavotest::consoleText();
  ASSERT_EQ(maxKelo_xGetNumTracks(x), 3);
  EXPECT_EQ(maxKelo_xGetTrackName(x, 0), nullptr); // no "@name", no track name
  KeLoTrackSt *notes = track(x, 0, 0), *cc = track(x, 0, 1), *pb = track(x, 0, 2);
  ASSERT_EQ(notes->mxCols, 4);
  ASSERT_EQ(notes->size, 2);
  EXPECT_NEAR(notes->timeTags[0], at["note_on"][0], 1e-6);
  EXPECT_NEAR(notes->timeTags[1], at["note_on"][1], 1e-6);
  EXPECT_EQ(notes->mxData[0], 60);
  EXPECT_NEAR(notes->mxData[1], at["note_off"][0] - at["note_on"][0], 1e-3); // duration
  EXPECT_EQ(notes->mxData[2], 90);
  EXPECT_EQ(notes->mxData[3], 1);
  t_atom v;
  ASSERT_EQ(keloTrack_getInfo(cc, gensym("MIDI.Type"), &v), 1);
  EXPECT_EQ(atom_getsym(&v), gensym("cc"));
  ASSERT_EQ(keloTrack_getInfo(cc, gensym("MIDI.Number"), &v), 1);
  EXPECT_EQ(atom_getlong(&v), 7);
  ASSERT_EQ(cc->size, 2);
  EXPECT_NEAR(cc->timeTags[1], at["control_change"][1], 1e-6);
  EXPECT_EQ(cc->mxData[1], 50);
  ASSERT_EQ(pb->size, 1);
  EXPECT_EQ(pb->mxData[0], 5000 + 8192); // mido's pitch is centred at 0
  EXPECT_EQ(read(x, path, "", 0, 0), -5);

  // With a name: W, W-ch1-cc7, W-ch1-pb.
  ASSERT_EQ(read(y, path, "@name W"), 0) << tavotest::consoleText();
  EXPECT_EQ(maxKelo_xGetTrackName(y, 0), gensym("W"));
  EXPECT_EQ(maxKelo_xGetTrackName(y, 1), gensym("W-ch1-cc7"));
  EXPECT_EQ(maxKelo_xGetTrackName(y, 2), gensym("W-ch1-pb"));
}

struct Matrices {
  std::vector<std::string> seen; // "<stream> <frame> <matrix> <time> <values...>"
};

int matricesData(SdifFileT *f, int, void *user)
{
  std::string line = std::to_string(SdifFCurrID(f)) + " " +
                     SdifSignatureToString(SdifFCurrFrameSignature(f)) + " " +
                     SdifSignatureToString(SdifFCurrMatrixSignature(f)) + " " +
                     std::to_string(SdifFCurrTime(f));
  std::vector<float> v((size_t)SdifFCurrNbRow(f) * SdifFCurrNbCol(f));
  SdifCopyMatrixDataToFloat4(SdifFCurrMatrixData(f), v.data());
  for (float x : v)
    line += " " + std::to_string((int)x);
  static_cast<Matrices *>(user)->seen.push_back(line);
  return 1;
}

// Files packed byte by byte with Python's struct: a format 1 file whose one
// track holds notes reads as a format 0 file does; with a tempo track first
// the notes follow its tempo; a file with no event to keep is "no data".
TEST_F(FilesTest, MidiFilesOfEveryTrackLayoutKeepTheirNotes)
{
  tavotest::RunResult made = tavotest::runPythonCode(R"(
import struct, sys
def chunk(tag, data): return tag + struct.pack('>I', len(data)) + data
def smf(name, fmt, tracks):
    with open(sys.argv[1] + '/' + name, 'wb') as f:
        f.write(chunk(b'MThd', struct.pack('>HHH', fmt, len(tracks), 480)))
        for t in tracks: f.write(chunk(b'MTrk', t + b'\x00\xff\x2f\x00'))
tempo = b'\x00\xff\x51\x03' + struct.pack('>I', 600000)[1:]
note = b'\x00\x90\x3c\x5a' + b'\x83\x60\x80\x3c\x00' + b'\x00\x90\x40\x46\x83\x60\x40\x00'
smf('one.mid', 1, [note])
smf('tempo_first.mid', 1, [tempo, note])
smf('zero.mid', 0, [tempo + note])
smf('tempo_only.mid', 1, [tempo])
)",
                                                     {dir.path()});
  ASSERT_EQ(made.status, 0) << made.err;
  const struct {
    const char *file;
    int result;
    double beat; // ms of 480 ticks
  } cases[] = {{"one.mid", 0, 500.0},
               {"tempo_first.mid", 0, 600.0},
               {"zero.mid", 0, 600.0},
               {"tempo_only.mid", -7, 0.0}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.file);
    maxKelo_xClearAllContainer(x);
    maxapi_host::clear_console();
    ASSERT_EQ(read(x, dir.file(k.file)), k.result) << tavotest::consoleText();
    if (k.result != 0) {
      EXPECT_EQ(tavotest::countConsole("cannot read data from file", Console_kind::error), 1);
      continue;
    }
    ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
    KeLoTrackSt *notes = track(x, 0, 0);
    ASSERT_EQ(notes->mxCols, 4);
    ASSERT_EQ(notes->size, 2);
    EXPECT_NEAR(notes->timeTags[0], 0.0, 1e-9);
    EXPECT_NEAR(notes->timeTags[1], k.beat, 1e-6);
    EXPECT_EQ(notes->mxData[0], 60);
    EXPECT_NEAR(notes->mxData[1], k.beat, 1e-3); // the note-off a beat later
    EXPECT_EQ(notes->mxData[4], 64);
    EXPECT_NEAR(notes->mxData[5], k.beat, 1e-3); // a note-on of velocity 0 ends it
    EXPECT_EQ(notes->mxData[6], 70);
  }
}

// Files made and timed by mido: every MIDI track with music gives its note
// track and text track, named after the track's name (or number) with
// "@name"; a format 1 file's tempo track leads its first music track, and
// the two chunks' events go into its tracks in time order.
TEST_F(FilesTest, MidiFilesImportEveryMusicTrackUnderItsName)
{
  tavotest::RunResult made = tavotest::runPythonCode(R"(
import sys, mido
from mido import Message as M, MetaMessage as Meta
TEXTS = ('text', 'copyright', 'lyrics', 'marker', 'cue_marker')
def tr(*msgs):
    t = mido.MidiTrack(); t.extend(msgs); return t
def music(name, channel, notes, text, at):
    # notes: (pitch, velocity, onset tick, duration ticks), in order, apart
    ev = [(at, Meta(text[0], text=text[1]))]
    for p, v, on, d in notes:
        ev += [(on, M('note_on', channel=channel, note=p, velocity=v)),
               (on + d, M('note_off', channel=channel, note=p, velocity=0))]
    return timed(name, ev)
def timed(name, ev):
    # ev: (tick, message), any order; equal ticks keep their order
    ev = sorted(ev, key=lambda e: e[0])
    t, now = tr(*([Meta('track_name', name=name)] if name else [])), 0
    for tick, m in ev:
        t.append(m.copy(time=tick - now)); now = tick
    return t
def cc(tick, value):
    return (tick, M('control_change', channel=0, control=7, value=value))
def dump(fname, f, music_tracks):
    for j, tracks in enumerate(music_tracks):
        g = mido.MidiFile(type=f.type, ticks_per_beat=f.ticks_per_beat); g.tracks.extend(tracks)
        now, on = 0.0, {}
        for m in g:
            now += m.time
            ms = now * 1000
            if m.type == 'note_on' and m.velocity > 0:
                on[(m.channel, m.note)] = (m.velocity, ms)
            elif m.type in ('note_on', 'note_off'):
                v, t0 = on.pop((m.channel, m.note))
                print(fname, j, 'note', m.note, v, m.channel + 1, repr(t0), repr(ms - t0))
            elif m.type in TEXTS:
                print(fname, j, 'text', m.text, repr(ms))
            elif m.type == 'control_change':
                print(fname, j, 'cc', '-ch%d-cc%d' % (m.channel + 1, m.control), m.value, repr(ms))
tempo = tr(Meta('set_tempo', tempo=600000), Meta('time_signature', numerator=3, denominator=4),
           Meta('set_tempo', tempo=400000, time=1920))
piano = music('Piano 0', 0, [(60, 64, 0, 480), (62, 80, 960, 1440)], ('text', 'hello0'), 240)
bass = music('Bass', 1, [(40, 100, 100, 480)], ('lyrics', 'la'), 2000)
one = music(None, 0, [(61, 64, 0, 480)], ('text', 'hello1'), 0)
two = music(None, 3, [(62, 90, 480, 240)], ('marker', 'm2'), 720)
# 1 tick = 1.25 ms: the tempo track's markers at 0 and 2000 ms, the music
# track's events between them (and at 0, after the tempo track's)
marked = timed(None, [(0, Meta('set_tempo', tempo=600000)), (0, Meta('marker', text='start')), cc(0, 100),
                   (1200, M('note_on', channel=0, note=50, velocity=30)),
                   (1500, M('note_off', channel=0, note=50, velocity=0)),
                   (1600, Meta('marker', text='end')), cc(1600, 20)])
lead = timed('Lead', [(0, Meta('text', text='lead0')), (400, Meta('marker', text='verse')),
                   (1000, Meta('lyrics', text='la')), cc(400, 64), cc(1000, 90),
                   (0, M('note_on', channel=0, note=60, velocity=64)),
                   (200, M('note_off', channel=0, note=60, velocity=0)),
                   (800, M('note_on', channel=0, note=62, velocity=70)),
                   (1200, M('note_off', channel=0, note=62, velocity=0))])
files = {
    'tempo_named.mid': (1, [tempo, piano, bass]),
    'tempo_unnamed.mid': (1, [tempo, one, two]),
    'tempo_marked.mid': (1, [marked, lead]),
    'zero.mid': (0, [tr(Meta('set_tempo', tempo=750000), *music('Solo', 2, [(70, 50, 10, 300), (72, 60, 400, 90)], ('marker', 'intro'), 5))]),
    'first_music.mid': (1, [tr(Meta('set_tempo', tempo=450000), *music(None, 0, [(64, 70, 0, 200), (65, 71, 480, 100)], ('cue_marker', 'go'), 300))]),
}
for fname, (kind, tracks) in files.items():
    f = mido.MidiFile(type=kind, ticks_per_beat=480); f.tracks.extend(tracks)
    f.save(sys.argv[1] + '/' + fname)
    f = mido.MidiFile(sys.argv[1] + '/' + fname)
    if len(f.tracks) > 1:
        dump(fname, f, [[f.tracks[0], t] for t in f.tracks[1:]])
    else:
        dump(fname, f, [f.tracks])
)",
                                                     {dir.path()});
  ASSERT_EQ(made.status, 0) << made.err;
  struct Note {
    int pitch, velocity, channel;
    double onset, duration;
  };
  struct Text {
    std::string label;
    double time;
  };
  struct Expected {
    std::vector<Note> notes;
    std::vector<Text> texts;
    std::map<std::string, std::vector<Text>> controllers; // track name's end: value, time
  };
  std::map<std::string, std::map<int, Expected>> want; // file, music track
  std::istringstream lines(made.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string file, kind;
    int j = 0;
    w >> file >> j >> kind;
    Expected &e = want[file][j];
    if (kind == "note") {
      Note n{};
      w >> n.pitch >> n.velocity >> n.channel >> n.onset >> n.duration;
      e.notes.push_back(n);
    } else if (kind == "cc") {
      std::string track;
      Text t;
      w >> track >> t.label >> t.time;
      e.controllers[track].push_back(t);
    } else {
      Text t;
      w >> t.label >> t.time;
      e.texts.push_back(t);
    }
  }
  // mido gives a note at its end: the tracks hold the frames by time, equal
  // times in file order
  for (auto &file : want)
    for (auto &track : file.second)
      std::stable_sort(track.second.notes.begin(), track.second.notes.end(),
                       [](const Note &a, const Note &b) { return a.onset < b.onset; });
  const struct {
    const char *file;
    std::vector<const char *> names; // note track of each music track; its text track adds "-text"
  } cases[] = {{"tempo_named.mid", {"N-Piano0", "N-Bass"}},
               {"tempo_unnamed.mid", {"N-1", "N-2"}},
               {"tempo_marked.mid", {"N-Lead"}},
               {"zero.mid", {"N-Solo"}},
               {"first_music.mid", {"N"}}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.file);
    ASSERT_EQ(want[k.file].size(), k.names.size());
    maxKelo_xClearAllContainer(x);
    ASSERT_EQ(read(x, dir.file(k.file), "@name N"), 0) << tavotest::consoleText();
    int controllers = 0;
    for (const auto &track : want[k.file])
      controllers += (int)track.second.controllers.size();
    EXPECT_EQ(maxKelo_xGetNumTracks(x), 2 * (int)k.names.size() + controllers);
    for (size_t j = 0; j < k.names.size(); ++j) {
      SCOPED_TRACE(k.names[j]);
      const Expected &e = want[k.file][(int)j];
      KeLoTrackSt *notes = keloContainer_getTrackByName(&x->container, 0, gensym(k.names[j]));
      KeLoTrackSt *texts = keloContainer_getTrackByName(
          &x->container, 0, gensym((std::string(k.names[j]) + "-text").c_str()));
      ASSERT_NE(notes, nullptr);
      ASSERT_NE(texts, nullptr);
      ASSERT_EQ(notes->mxCols, 4);
      ASSERT_EQ(notes->size, (int)e.notes.size());
      for (int i = 0; i < notes->size; ++i) {
        const float *v = notes->mxData + (size_t)i * 4;
        EXPECT_NEAR(notes->timeTags[i], e.notes[i].onset, 1e-6) << i;
        EXPECT_EQ(v[0], e.notes[i].pitch) << i;
        EXPECT_NEAR(v[1], e.notes[i].duration, 1e-3) << i;
        EXPECT_EQ(v[2], e.notes[i].velocity) << i;
        EXPECT_EQ(v[3], e.notes[i].channel) << i;
      }
      ASSERT_EQ(texts->size, (int)e.texts.size());
      for (int i = 0; i < texts->size; ++i) {
        EXPECT_NEAR(texts->timeTags[i], e.texts[i].time, 1e-6) << i;
        EXPECT_EQ(keloTrack_getNonNumericSymbol(texts, i), gensym(e.texts[i].label.c_str())) << i;
      }
      for (const auto &c : e.controllers) {
        KeLoTrackSt *t = keloContainer_getTrackByName(
            &x->container, 0, gensym((std::string(k.names[j]) + c.first).c_str()));
        ASSERT_NE(t, nullptr) << c.first;
        ASSERT_EQ(t->size, (int)c.second.size()) << c.first;
        for (int i = 0; i < t->size; ++i) {
          EXPECT_NEAR(t->timeTags[i], c.second[i].time, 1e-6) << c.first << " " << i;
          EXPECT_EQ(t->mxData[i], std::stof(c.second[i].label)) << c.first << " " << i;
        }
      }
    }
  }
}

TEST_F(FilesTest, SdifRowCountsPastTheIntegersAreDropped)
{
  // A matrix without columns may declare any rows: past the integers it is
  // dropped, as other absurd sizes are, and no frame gets negative rows.
  std::string path = dir.file("rows.sdif");
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr);
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  SdifSignature fq0 = SdifStringToSignature("1FQ0");
  const float v[2] = {1, 2};
  SdifFWriteFrameAndOneMatrix(f, fq0, 1, 0.0, fq0, eSdifFloat4, 1, 2, v);
  SdifFWriteFrameAndOneMatrix(f, fq0, 1, 0.5, fq0, eSdifFloat4, 3000000000u, 0, nullptr);
  SdifFClose(f);
  ASSERT_EQ(read(x, path), 0) << tavotest::consoleText();
  KeLoTrackSt *t = track(x, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 1);
  EXPECT_EQ(t->mxRows, 1);
  for (int i = 0; t->mxVarRows && i < t->size; ++i)
    EXPECT_EQ(t->mxVarRows[i], 1) << i;
}

TEST_F(FilesTest, SdifTracksKeepTheirStreamAndSignatures)
{
  std::string path = dir.file("fq.sdif");
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr);
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  SdifSignature fq0 = SdifStringToSignature("1FQ0");
  for (int i = 0; i < 3; ++i) {
    float v[4] = {100.0f * (float)(i + 1), 1, 2, 3};
    SdifFWriteFrameAndOneMatrix(f, fq0, 1, 0.5 * i, fq0, eSdifFloat4, 1, 4, v);
  }
  SdifFClose(f);
  ASSERT_EQ(read(x, path), 0) << tavotest::consoleText();
  ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
  KeLoTrackSt *t = track(x, 0, 0);
  ASSERT_EQ(t->size, 3);
  EXPECT_EQ(t->mxRows, 1);
  EXPECT_EQ(t->mxCols, 4);
  ASSERT_NE(t->timeTags, nullptr);
  EXPECT_DOUBLE_EQ(t->timeTags[2], 1000);
  EXPECT_EQ(t->mxData[8], 300);
  t_atom v;
  ASSERT_EQ(keloTrack_getInfo(t, gensym("SDIF.StreamId"), &v), 1);
  EXPECT_EQ(atom_getlong(&v), 1);
  ASSERT_EQ(keloTrack_getInfo(t, gensym("SDIF.FrameSignature"), &v), 1);
  EXPECT_EQ(atom_getsym(&v), gensym("1FQ0"));

  std::string back = dir.file("back.sdif");
  ASSERT_EQ(write(x, back), 0) << tavotest::consoleText();
  Matrices m;
  SdifReadFile(back.c_str(), nullptr, nullptr, nullptr, matricesData, nullptr, &m);
  EXPECT_EQ(m.seen, (std::vector<std::string>{"1 1FQ0 1FQ0 0.000000 100 1 2 3",
                                              "1 1FQ0 1FQ0 0.500000 200 1 2 3",
                                              "1 1FQ0 1FQ0 1.000000 300 1 2 3"}));
  // Tracks without SDIF identity are refused.
  maxKelo_xAddTrackEmpty(y, -1, gensym("plain"), 10, 1, 1, 0, 0, 0);
  keloTrack_append(track(y, 0, 0), 1);
  keloTrack_changed(track(y, 0, 0));
  EXPECT_EQ(write(y, dir.file("plain.sdif")), -11);
  // Not an SDIF file: read as text instead.
  std::string fake = dir.file("fake.sdif");
  tavotest::writeFile(fake, "1 2 3\n4 5 6\n7 8 9\n");
  EXPECT_EQ(read(y, fake), 0);
  EXPECT_EQ(track(y, 0, 0)->mxCols, 3);
}

// Frames of a var-rows track keep their own rows through every track file:
// also frames whose rows are the track's maximum rows.
TEST_F(FilesTest, VarRowsFramesSurviveEveryFormat)
{
  struct Case {
    const char *file;
    int timeTagged;
    std::vector<int> rows; // of each frame, at most 3
  } cases[] = {
      {"s.kelo", 0, {3, 3}},    {"t.kelo", 1, {1, 3}}, {"z.kelo", 1, {0, 3, 2}},
      {"s.json", 0, {3, 3}},    {"t.json", 1, {1, 3}}, {"z.json", 1, {0, 3, 2}},
      {"t.sdif", 1, {1, 3, 2}},
  };
  for (const Case &c : cases) {
    MaxKelo *a = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    MaxKelo *b = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    maxKelo_xAddTrackEmpty(a, -1, gensym("v"), 10, 2, 3, 0, c.timeTagged, 1);
    KeLoTrackSt *t = track(a, 0, 0);
    if (std::string(c.file).find(".sdif") != std::string::npos) {
      t_atom sig;
      atom_setsym(&sig, gensym("XVAR"));
      keloTrack_setInfo(t, gensym("SDIF.FrameSignature"), &sig);
    }
    const int n = (int)c.rows.size();
    keloTrack_append(t, n);
    for (int f = 0; f < n; ++f) {
      t->mxVarRows[f] = c.rows[f];
      if (t->timeTags)
        t->timeTags[f] = 10.0 * (f + 1);
      for (int e = 0; e < c.rows[f] * 2; ++e)
        t->mxData[f * 6 + e] = (float)(f * 10 + e + 1);
    }
    keloTrack_changed(t);
    const std::string path = dir.file(c.file);
    ASSERT_EQ(write(a, path), 0) << c.file << tavotest::consoleText();
    ASSERT_EQ(read(b, path), 0) << c.file << tavotest::consoleText();
    KeLoTrackSt *r = track(b, 0, 0);
    ASSERT_NE(r, nullptr) << c.file;
    ASSERT_EQ(r->size, n) << c.file;
    for (int f = 0; f < n; ++f) {
      const int rows = r->mxVarRows ? r->mxVarRows[f] : r->mxRows;
      EXPECT_EQ(rows, c.rows[f]) << c.file << " frame " << f;
      if (c.timeTagged) {
        EXPECT_DOUBLE_EQ(keloTrack_getTimeTag(r, f), 10.0 * (f + 1)) << c.file;
      }
      for (int e = 0; e < std::min(rows, c.rows[f]) * 2; ++e)
        EXPECT_EQ(r->mxData[f * r->mxRows * r->mxCols + e], (float)(f * 10 + e + 1))
            << c.file << " frame " << f << " element " << e;
    }
    object_free(a);
    object_free(b);
  }
}

struct Streams {
  std::vector<std::string> seen; // "<stream>:<signature>", once each
  int tables = 0;
};

int streamsOpen(SdifFileT *f, void *user)
{
  static_cast<Streams *>(user)->tables =
      (int)SdifListGetNbData(SdifNameValueTableList(SdifFNameValueList(f)));
  return 1;
}

int streamsFrame(SdifFileT *f, void *user)
{
  Streams *s = static_cast<Streams *>(user);
  std::string k =
      std::to_string(SdifFCurrID(f)) + ":" + SdifSignatureToString(SdifFCurrFrameSignature(f));
  if (std::find(s->seen.begin(), s->seen.end(), k) == s->seen.end())
    s->seen.push_back(k);
  return 1;
}

TEST_F(FilesTest, ContainerFilesKeepBuffersTracksAndLabels)
{
  maxKelo_xSetNumBuffers(x, 2);
  maxKelo_xAddTrackEmpty(x, -1, gensym("values"), 10, 2, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("labels"), 10, 1, 1, KELO_NONNUM_LABEL, 1, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("marks"), 10, 0, 0, 0, 1, 0);
  keloContainer_setBufferName(&x->container, 1, gensym("second"));
  t_symbol *cols[2] = {gensym("x"), gensym("y")};
  maxKelo_xSetTrackMxColNames(x, 0, cols, 2);
  for (int b = 0; b < 2; ++b) {
    KeLoTrackSt *v = track(x, b, 0), *l = track(x, b, 1), *m = track(x, b, 2);
    keloTrack_append(v, 3);
    for (int i = 0; i < 6; ++i)
      v->mxData[i] = (float)(b * 10 + i) + 0.25f;
    keloTrack_changed(v);
    keloTrack_setSampleRate(v, 50);
    keloTrack_append(l, 2);
    l->timeTags[0] = 10 + b;
    l->timeTags[1] = 30;
    l->mxData[0] = 1;
    l->mxData[1] = 2;
    keloTrack_setLabel(l, 0, gensym(b ? "b" : "a"));
    keloTrack_changed(l);
    keloTrack_append(m, 2);
    m->timeTags[0] = 5;
    m->timeTags[1] = 15;
    keloTrack_changed(m);
  }
  std::string path = dir.file("both.kelo");
  ASSERT_EQ(write(x, path), 0) << tavotest::consoleText();
  Streams s;
  SdifReadFile(path.c_str(), streamsOpen, streamsFrame, nullptr, nullptr, nullptr, &s);
  EXPECT_EQ(s.tables, 1 + 2 * (1 + 3));
  std::vector<std::string> expected = {"0:M000",     "1:M001",     "2:M002",
                                       "10000:M000", "10001:M001", "10002:M002"};
  std::sort(s.seen.begin(), s.seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(s.seen, expected);

  ASSERT_EQ(read(y, path), 0) << tavotest::consoleText();
  ASSERT_EQ(maxKelo_xGetNumBuffers(y), 2);
  ASSERT_EQ(maxKelo_xGetNumTracks(y), 3);
  EXPECT_EQ(keloContainer_getBufferName(&y->container, 1), gensym("second"));
  EXPECT_EQ(maxKelo_xGetTrackName(y, 1), gensym("labels"));
  EXPECT_EQ(maxKelo_xGetTrackMxColName(y, 0, 1), gensym("y"));
  for (int b = 0; b < 2; ++b) {
    KeLoTrackSt *v = track(y, b, 0), *l = track(y, b, 1), *m = track(y, b, 2);
    ASSERT_EQ(v->size, 3) << b;
    EXPECT_DOUBLE_EQ(v->sampleRate, 50);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(v->mxData[i], (float)(b * 10 + i) + 0.25f) << b << " " << i;
    ASSERT_EQ(l->size, 2) << b;
    EXPECT_DOUBLE_EQ(l->timeTags[0], 10 + b);
    EXPECT_EQ(keloTrack_getNonNumericSymbol(l, 0), gensym(b ? "b" : "a"));
    t_symbol *empty = keloTrack_getNonNumericSymbol(l, 1);
    EXPECT_TRUE(!empty || !empty->s_name[0]);
    ASSERT_EQ(m->size, 2) << b;
    EXPECT_DOUBLE_EQ(m->timeTags[1], 15);
  }

  // A file whose first table does not describe a container changes nothing.
  std::string foreign = dir.file("foreign.kelo");
  SdifFileT *f = SdifFOpen(foreign.c_str(), SdifModeWrite);
  SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_STREAMID);
  SdifNameValuesLPutCurrNVT(f->NameValues, "creator", "tests");
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  SdifFClose(f);
  EXPECT_EQ(read(y, foreign), -8);
  EXPECT_EQ(maxKelo_xGetNumTracks(y), 3);
}

TEST_F(FilesTest, ContainerFilesRefuseTooManyTracksAndSurviveTruncation)
{
  // More tracks than the stream numbers can tell apart: refused, nothing written.
  for (int i = 0; i < 1001; ++i)
    maxKelo_xAddTrackEmpty(y, -1, gensym(("t" + std::to_string(i)).c_str()), 1, 1, 1, 0, 0, 0);
  ASSERT_EQ(maxKelo_xGetNumTracks(y), 1001);
  const std::string many = dir.file("many.kelo");
  EXPECT_EQ(write(y, many), -11);
  EXPECT_FALSE(std::filesystem::exists(many));
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    ADD_FAILURE() << "left behind: " << e.path();
  maxKelo_xClearAllContainer(y);

  // A container file cut short at every tenth of its length is refused without
  // ending the process, and the container read into keeps what it had.
  maxKelo_xAddTrackEmpty(x, -1, gensym("values"), 10, 2, 1, 0, 0, 0);
  KeLoTrackSt *v = track(x, 0, 0);
  keloTrack_append(v, 40);
  for (int i = 0; i < 80; ++i)
    v->mxData[i] = (float)i;
  keloTrack_changed(v);
  const std::string whole = dir.file("whole.kelo");
  ASSERT_EQ(write(x, whole), 0);
  const std::string bytes = tavotest::readFile(whole);
  ASSERT_GT(bytes.size(), 100u);
  maxKelo_xAddTrackEmpty(y, -1, gensym("keep"), 10, 1, 1, 0, 0, 0);
  for (int k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    const std::string cut = dir.file("cut" + std::to_string(k) + ".kelo");
    tavotest::writeFile(cut, bytes.substr(0, bytes.size() * (size_t)k / 10));
    EXPECT_LT(read(y, cut), 0);
    EXPECT_EQ(maxKelo_xGetNumTracks(y), 1);
    EXPECT_EQ(maxKelo_xGetTrackIndex(y, gensym("keep")), 0);
  }
  EXPECT_EQ(read(y, whole), 0);
  ASSERT_NE(track(y, 0, 0), nullptr);
  EXPECT_EQ(track(y, 0, 0)->size, 40);
}

} // namespace

// The container of a failed read's case: one buffer, one track "keep" of the
// three frames 0.5 1.5 2.5.
void keepOneTrack(MaxKelo *x)
{
  maxKelo_xClearAllContainer(x);
  maxKelo_xAddTrackEmpty(x, -1, gensym("keep"), 10, 1, 1, 0, 0, 0);
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&x->container, 0, 0);
  keloTrack_append(t, 3);
  for (int i = 0; i < 3; ++i)
    t->mxData[i] = (float)i + 0.5f;
  keloTrack_changed(t);
}

TEST_F(FilesTest, FailedReadsLeaveTheContainerAsItWas)
{
  std::string wav = dir.file("tone.wav");
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "0.1", "sine",
       "440"});
  // Lines of tokens that are no values: nothing to read once the track is made.
  std::string text = dir.file("empty.txt");
  tavotest::writeFile(text, "() ()\n() ()\n");
  // A MIDI file whose second track starts with a data byte and no status.
  std::string midi = dir.file("bad.mid");
  const std::vector<unsigned char> good = {0x00, 0x90, 0x3C, 0x5A, 0x60, 0x80,
                                           0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  const std::vector<unsigned char> bad = {0x00, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  std::vector<unsigned char> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
  for (const auto *chunk : {&good, &bad}) {
    bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', 0, 0, 0, (unsigned char)chunk->size()});
    bytes.insert(bytes.end(), chunk->begin(), chunk->end());
  }
  tavotest::writeFile(midi, bytes);
  struct Case {
    std::string path, args;
    int buffer, track, append, result;
  } cases[] = {
      {wav, "@maxsize 200", -1, -1, 0, -6}, // fewer frames fit than the file holds
      {wav, "@maxsize 200", -1, -1, 1, -6},
      {wav, "@maxsize 200", 0, 0, 0, -6},
      {wav, "@maxsize 200", 0, -1, 0, -6},
      {text, "", -1, -1, 0, -7},
      {text, "", 0, 0, 0, -7},
      {text, "", -1, -1, 1, -7},
      {midi, "", -1, -1, 0, -9},
      {midi, "", 0, -1, 0, -9},
  };
  for (const Case &c : cases) {
    keepOneTrack(x);
    t_symbol *f = gensym(c.path.c_str());
    std::vector<t_atom> a = atoms(c.args);
    EXPECT_EQ(maxKelo_read(x, c.buffer, c.track, &f, &x->ob, gensym("read"), (long)a.size(),
                           a.data(), c.append, 0, 1, nullptr),
              c.result)
        << c.path << " " << c.args;
    EXPECT_EQ(maxKelo_xGetNumTracks(x), 1) << c.path << " " << c.args;
    EXPECT_EQ(maxKelo_xGetNumBuffers(x), 1) << c.path;
    EXPECT_EQ(maxKelo_xGetTrackName(x, 0), gensym("keep")) << c.path;
    KeLoTrackSt *after = track(x, 0, 0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->size, 3) << c.path << " " << c.args;
    EXPECT_EQ(after->mxRows * after->mxCols, 1) << c.path;
    if (after->size == 3) {
      EXPECT_EQ(after->mxData[2], 2.5f) << c.path;
    }
  }
}

// The file that the hook below cuts to half its size once a reader has opened
// and sized it: a file truncated by another process during the read.
std::string cutPath;

void cutToHalf(const char *path)
{
  if (cutPath != path)
    return;
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  ASSERT_EQ(truncate(path, st.st_size / 2), 0) << path;
}

// Every reader, its file cut to half under the read: an error naming the file,
// and the container as it was (a whole read, and a read appended to it).
TEST_F(FilesTest, FilesCutDuringTheReadAreRefused)
{
  // Data of a few megabytes, more than any reader's buffer takes in at once.
  maxKelo_xAddTrackEmpty(y, -1, gensym("big"), 100000, 4, 1, 0, 0, 0);
  KeLoTrackSt *b = track(y, 0, 0);
  ASSERT_EQ(keloTrack_append(b, 100000), 100000);
  for (int i = 0; i < 400000; ++i)
    b->mxData[i] = (float)i * 0.25f;
  keloTrack_changed(b);
  std::map<std::string, std::string> files; // extension: the whole file
  for (const char *ext : {"json", "kelo", "txt"}) {
    const std::string f = dir.file(std::string("whole.") + ext);
    ASSERT_EQ(write(y, f), 0) << ext;
    files[ext] = tavotest::readFile(f);
  }
  const std::string sdif = dir.file("whole.sdif");
  ASSERT_TRUE(kelotest::writeFq0Frames(sdif, 40000, 0.01));
  files["sdif"] = tavotest::readFile(sdif);
  const std::string wav = dir.file("whole.wav");
  run({"/usr/bin/sox", "-n", "-r", "48000", "-c", "1", "-b", "16", wav, "synth", "20", "sine",
       "440"});
  files["wav"] = tavotest::readFile(wav);
  const std::string flac = dir.file("whole.flac"); // decoded before the track is made
  run({"/usr/bin/sox", "-n", "-r", "48000", "-c", "1", "-b", "16", flac, "synth", "20",
       "whitenoise"});
  files["flac"] = tavotest::readFile(flac);
  std::vector<unsigned char> events = {};
  for (int i = 0; i < 80000; ++i) // a note on and off, each a quarter of a beat long
    events.insert(events.end(), {0x60, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00});
  events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string midi = "MThd";
  midi += std::string("\0\0\0\6\0\0\0\1\1\xE0", 10);
  midi += "MTrk";
  for (int shift : {24, 16, 8, 0})
    midi += (char)((events.size() >> shift) & 0xFF);
  midi.append(events.begin(), events.end());
  files["mid"] = midi;

  keloFile_setOpenedHook(&cutToHalf);
  auto check = [&](const std::string &ext, const std::string &bytes, int buffer, int into,
                   int append) {
    const std::string f = dir.file("cut." + ext);
    tavotest::writeFile(f, bytes);
    ASSERT_GT(bytes.size(), (size_t)1 << 19);
    // Read whole first: the file is sound.
    maxKelo_xClearAllContainer(x);
    cutPath.clear();
    ASSERT_EQ(read(x, f), 0);
    ASSERT_GT(maxKelo_xGetNumTracks(x), 0);
    keepOneTrack(x);
    maxapi_host::clear_console();
    cutPath = f;
    t_symbol *name = gensym(f.c_str());
    EXPECT_EQ(maxKelo_read(x, buffer, into, &name, &x->ob, gensym("read"), 0, nullptr, append, 0, 1,
                           nullptr),
              -9);
    EXPECT_LT(std::filesystem::file_size(f), bytes.size()); // the hook cut it
    EXPECT_EQ(tavotest::countConsole("cannot read data from file '" + f + "'", Console_kind::error),
              1)
        << tavotest::consoleText();
    EXPECT_EQ(maxKelo_xGetNumBuffers(x), 1);
    EXPECT_EQ(maxKelo_xGetNumTracks(x), 1);
    EXPECT_EQ(maxKelo_xGetTrackName(x, 0), gensym("keep"));
    KeLoTrackSt *after = track(x, 0, 0);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->size, 3);
    EXPECT_EQ(after->mxData[2], 2.5f);
  };
  // The whole container, appended to it, into its track (readtrack), appended
  // to its buffer or its track (readinto).
  const struct {
    int buffer, into, append;
  } targets[] = {{-1, -1, 0}, {-1, -1, 1}, {0, 0, 0}, {0, -1, 1}, {0, 0, 1}};
  for (const auto &[ext, bytes] : files)
    for (const auto &[buffer, into, append] : targets) {
      if (ext == "mid" && into >= 0)
        continue; // MIDI makes tracks of its own: none is read into a given track
      SCOPED_TRACE(ext + " buffer " + std::to_string(buffer) + " track " + std::to_string(into) +
                   (append ? " appended" : ""));
      check(ext, bytes, buffer, into, append);
    }
  keloFile_setOpenedHook(nullptr);
  cutPath.clear();
}

// A process's resident size ("VmRSS:") or its peak ("VmHWM:"), in KiB; -1
// when it cannot be read.
long statusKiB(const char *key)
{
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0)
      return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

int FilesTest::readBounded(MaxKelo *c, const std::string &path, long &grownKiB)
{
  std::ofstream("/proc/self/clear_refs") << "5";
  const long base = statusKiB("VmRSS:");
  keloSize_setMaxBytes(200u << 20);
  const int result = read(c, path);
  keloSize_setMaxBytes(0);
  grownKiB = statusKiB("VmHWM:") - base;
  return result;
}

void FilesTest::expectReadWhatItHolds(const std::string &path, const std::vector<float> &want,
                                      int channels, size_t held, long long counted,
                                      double tolerance, const std::string &whole, int wholeFrames)
{
  maxKelo_xClearAllContainer(x);
  maxapi_host::clear_console();
  long grown = 0;
  // A file that holds no frame reads nothing, and that is no failure.
  ASSERT_EQ(readBounded(x, path, grown), 0) << tavotest::consoleText();
  EXPECT_LT(grown, tavotest::peakBoundKiB(200L * 1024)) << "KiB";
  KeLoTrackSt *t = track(x, 0, 0); // none when nothing is read
  ASSERT_EQ(t ? t->size : 0, (int)held);
  if (held > 0) {
    ASSERT_EQ(keloTrack_getValuesPerFrame(t), channels);
    EXPECT_DOUBLE_EQ(t->sampleRate, 8000);
  }
  double worst = 0;
  for (size_t i = 0; i < held * (size_t)channels; ++i)
    worst = std::max(worst, std::fabs((double)t->mxData[i] - (double)want[i]));
  EXPECT_LT(worst, tolerance);
  EXPECT_EQ(tavotest::countConsole("is cut short", Console_kind::warning), counted ? 1 : 0)
      << tavotest::consoleText();
  if (counted != 0) {
    const std::string warning = "file '" + path + "' is cut short: its header counts " +
                                std::to_string(counted) + " frames, it holds " +
                                std::to_string(held);
    EXPECT_EQ(tavotest::countConsole(warning, Console_kind::warning), 1) << tavotest::consoleText();
  }
  EXPECT_EQ(tavotest::countConsole("", Console_kind::error), 0) << tavotest::consoleText();
  // A whole file read next is told nothing of the cut one and reads whole.
  maxapi_host::clear_console();
  ASSERT_EQ(read(x, whole), 0) << tavotest::consoleText();
  EXPECT_EQ(tavotest::countConsole("cut short", Console_kind::warning), 0)
      << tavotest::consoleText();
  ASSERT_NE(track(x, 0, 0), nullptr);
  EXPECT_EQ(track(x, 0, 0)->size, wholeFrames);
}

// The samples of a WAV file as libsndfile reads them, frame after frame.
std::vector<float> sndfileSamples(const std::string &path, int &channels)
{
  SF_INFO info = {};
  SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(sf, nullptr) << path;
  if (!sf)
    return {};
  std::vector<float> v((size_t)info.frames * (size_t)info.channels);
  EXPECT_EQ(sf_readf_float(sf, v.data(), info.frames), info.frames);
  sf_close(sf);
  channels = info.channels;
  return v;
}

void putLe32(std::string &bytes, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    bytes[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
}

uint32_t le32At(const std::string &bytes, size_t at)
{
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= (uint32_t)(unsigned char)bytes[at + (size_t)i] << (8 * i);
  return v;
}

// The bytes of a WAV file that libsndfile writes in the given format from
// interleaved samples.
std::string sndfileWav(const std::string &path, int format, int channels,
                       const std::vector<float> &samples)
{
  SF_INFO info = {};
  info.samplerate = 8000;
  info.channels = channels;
  info.format = format;
  SNDFILE *sf = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
  if (!sf)
    return {};
  const sf_count_t frames = (sf_count_t)(samples.size() / (size_t)channels);
  EXPECT_EQ(sf_writef_float(sf, samples.data(), frames), frames);
  sf_close(sf);
  return tavotest::readFile(path);
}

// WAV files whose header counts more frames than they hold: sizes that writers
// to a pipe leave (sox's 0x7FFFF000, the 0xFFFFFFFF of streaming tools) read
// the frames the file holds, without a word; a file cut short reads what it
// holds with a warning giving both counts, never zeros past its end. Samples
// of 8 to 32 bits, integer and float, plain, WAVE_FORMAT_EXTENSIBLE and RF64,
// an odd-sized chunk before the data, as libsndfile reads the whole file.
// Memory for what the file holds only: a request beyond 200 MiB is refused
// during the read, and the peak resident size stays below that.
TEST_F(FilesTest, WavHeadersCountingMoreThanTheFileHoldsReadWhatItHolds)
{
  enum Layout { PLAIN, ODD_CHUNK, RF64 };
  const struct {
    const char *what;
    std::vector<std::string> format; // sox's output options
    uint32_t dataSize;               // 0: the file cut short
    Layout layout;
  } cases[] = {
      {"sox to a pipe, float", {"-b", "32", "-e", "floating-point", "-c", "1"}, 0x7FFFF000u, PLAIN},
      {"sox to a pipe, 16-bit stereo", {"-b", "16", "-c", "2"}, 0x7FFFF000u, PLAIN},
      {"streaming, 16-bit", {"-b", "16", "-c", "1"}, 0xFFFFFFFFu, PLAIN},
      {"streaming, 24-bit, an odd chunk first", {"-b", "24", "-c", "1"}, 0xFFFFFFFFu, ODD_CHUNK},
      {"cut short, 16-bit", {"-b", "16", "-c", "1"}, 0, PLAIN},
      {"cut short, float stereo", {"-b", "32", "-e", "floating-point", "-c", "2"}, 0, PLAIN},
      {"cut short, 8-bit", {"-b", "8", "-e", "unsigned", "-c", "1"}, 0, PLAIN},
      {"cut short, 24-bit extensible", {"-b", "24", "-c", "1"}, 0, PLAIN},
      {"cut short, 32-bit integer stereo", {"-b", "32", "-e", "signed", "-c", "2"}, 0, PLAIN},
      {"cut short, an odd chunk first", {"-b", "16", "-c", "2"}, 0, ODD_CHUNK},
      {"cut short, RF64", {"-b", "16", "-c", "2"}, 0, RF64},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    // One second at 8000 Hz written by sox (to a pipe), its header then set.
    std::vector<std::string> argv = {"/usr/bin/sox", "-n", "-r", "8000"};
    argv.insert(argv.end(), k.format.begin(), k.format.end());
    argv.insert(argv.end(), {"-t", "wav", "-", "synth", "1", "sine", "440", "sine", "660"});
    std::string bytes = run(argv);
    size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::string whole = dir.file("whole.wav");
    std::string sound = bytes;
    putLe32(sound, 4, (uint32_t)(sound.size() - 8));
    putLe32(sound, data + 4, (uint32_t)(sound.size() - data - 8));
    ASSERT_TRUE(tavotest::writeFile(whole, sound));
    int channels = 0;
    const std::vector<float> want = sndfileSamples(whole, channels);
    ASSERT_EQ(want.size(), 8000u * (size_t)channels);
    if (k.layout == RF64) {
      sound = sndfileWav(dir.file("rf64.wav"), SF_FORMAT_RF64 | SF_FORMAT_FLOAT, channels, want);
      ASSERT_EQ(sound.compare(0, 4, "RF64"), 0);
    } else if (k.layout == ODD_CHUNK) {
      // 4099 bytes and their pad byte before the data chunk, which then
      // starts beyond the first 4 KiB.
      std::string chunk = "junk    " + std::string(4099, 'a') + '\0';
      putLe32(chunk, 4, 4099);
      for (std::string *b : {&sound, &bytes}) {
        b->insert(data, chunk);
        putLe32(*b, 4, le32At(*b, 4) + (uint32_t)chunk.size());
      }
    }
    data = sound.find("data");
    ASSERT_NE(data, std::string::npos);
    const size_t frameBytes = (sound.size() - data - 8) / 8000;
    ASSERT_EQ(frameBytes * 8000, sound.size() - data - 8);
    size_t held = 8000;
    if (k.dataSize) {
      putLe32(bytes, 4, k.dataSize);
      putLe32(bytes, data + 4, k.dataSize);
    } else {
      held = 5000; // and half a frame
      bytes = sound.substr(0, data + 8 + held * frameBytes + frameBytes / 2);
    }
    const std::string path = dir.file("counted.wav");
    ASSERT_TRUE(tavotest::writeFile(path, bytes));
    expectReadWhatItHolds(path, want, channels, held, k.dataSize ? 0 : 8000, 1e-6, whole, 8000);
  }
}

// The samples of an audio file as libsndfile decodes them, read until it
// delivers no more; counted: the frames its header counts as libsndfile reads
// it.
std::vector<float> sndfileDelivered(const std::string &path, int &channels, long long &counted)
{
  SF_INFO info = {};
  SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(sf, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!sf)
    return {};
  channels = info.channels;
  counted = (long long)info.frames;
  std::vector<float> v, block(4096 * (size_t)info.channels);
  for (sf_count_t got; (got = sf_readf_float(sf, block.data(), 4096)) > 0;)
    v.insert(v.end(), block.begin(), block.begin() + got * info.channels);
  sf_close(sf);
  return v;
}

void putBe32(std::string &bytes, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    bytes[at + (size_t)i] = (char)((v >> (24 - 8 * i)) & 0xFF);
}

uint32_t be32At(const std::string &bytes, size_t at)
{
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v = v << 8 | (uint32_t)(unsigned char)bytes[at + (size_t)i];
  return v;
}

// An Ogg page's checksum: CRC-32 of polynomial 0x04C11DB7, unreflected, over
// the page with its checksum field zero.
uint32_t oggCrc(const std::string &page)
{
  uint32_t crc = 0;
  for (unsigned char c : page) {
    crc ^= (uint32_t)c << 24;
    for (int k = 0; k < 8; ++k)
      crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// AIFF, AIFC, FLAC and Ogg Vorbis files that count more frames than they hold
// read the frames they hold, never zeros past them; a count that its stream
// cannot hold warns with both counts, as a WAV file does. AIFF: a file cut
// short, sox's placeholder sizes written to a pipe (silent), an SSND size past
// the end of a cut file, a COMM count beyond an SSND chunk with an offset and
// an odd-sized chunk after it. FLAC and Ogg: cut short (FLAC also within
// its metadata, after STREAMINFO: no frames), and a stream header
// (STREAMINFO, the last page's granule) counting a billion frames, for which
// no memory is taken: a request beyond 200 MiB is refused during the read and
// the peak resident size stays below that. The frames and values are as
// libsndfile decodes the same file.
TEST_F(FilesTest, CompressedAndAiffFilesCountingMoreThanTheyHoldReadWhatTheyHold)
{
  enum Change { CUT, PIPE, SSND_PAST_THE_END, COMM_BEYOND_SSND, STREAMINFO, METADATA, GRANULE };
  const struct {
    const char *what;
    std::vector<std::string> format; // sox's output options and type
    Change change;
    long long counted; // frames the warning gives the header, 0 no warning, -1 libsndfile's count
    long long held;    // frames read, -1 as many as libsndfile decodes
    double tolerance;
  } cases[] = {
      {"AIFF cut short, 16-bit", {"-b", "16", "-c", "1", "-t", "aiff"}, CUT, 8000, 5000, 1e-6},
      {"AIFC cut short, float stereo",
       {"-b", "32", "-e", "floating-point", "-c", "2", "-t", "aifc"},
       CUT,
       8000,
       5000,
       1e-6},
      {"AIFF from sox to a pipe, 24-bit",
       {"-b", "24", "-c", "1", "-t", "aiff"},
       PIPE,
       0,
       8000,
       1e-6},
      {"AIFF cut short, its SSND size past the end, 16-bit stereo",
       {"-b", "16", "-c", "2", "-t", "aiff"},
       SSND_PAST_THE_END,
       8000,
       5000,
       1e-6},
      {"AIFF counting more than its SSND chunk holds",
       {"-b", "16", "-c", "1", "-t", "aiff"},
       COMM_BEYOND_SSND,
       10000,
       8000,
       1e-6},
      {"FLAC cut short, 16-bit stereo", {"-b", "16", "-c", "2", "-t", "flac"}, CUT, -1, -1, 1e-6},
      {"FLAC counting a billion frames",
       {"-b", "16", "-c", "1", "-t", "flac"},
       STREAMINFO,
       -1,
       8000,
       1e-6},
      {"FLAC cut within its metadata, after STREAMINFO",
       {"-b", "16", "-c", "1", "-t", "flac"},
       METADATA,
       -1,
       0,
       1e-6},
      {"Ogg Vorbis cut short", {"-c", "1", "-t", "ogg"}, CUT, 0, -1, 1e-4},
      {"Ogg Vorbis counting a billion frames", {"-c", "1", "-t", "ogg"}, GRANULE, -1, -1, 1e-4},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const std::string type = k.format.back();
    const bool ogg = type == "ogg";
    // At 8000 Hz, one second of two tones, or five of noise for Ogg pages to cut between.
    std::vector<std::string> argv = {"/usr/bin/sox", "-n", "-r", "8000"};
    argv.insert(argv.end(), k.format.begin(), k.format.end());
    const std::string ext = type == "aifc" ? "aiff" : type; // AIFC files are named .aiff too
    const std::string whole = dir.file("whole." + ext);
    argv.push_back(k.change == PIPE ? "-" : whole);
    if (ogg)
      argv.insert(argv.end(), {"synth", "5", "whitenoise", "gain", "-6"});
    else
      argv.insert(argv.end(), {"synth", "1", "sine", "440", "sine", "660"});
    std::string bytes = run(argv);
    if (k.change != PIPE)
      bytes = tavotest::readFile(whole);
    else
      ASSERT_TRUE(tavotest::writeFile(whole, bytes));
    const size_t comm = bytes.find("COMM"), ssnd = bytes.find("SSND");
    size_t frameBytes = 0; // AIFF: the channels times the bytes of a sample
    if (type == "aiff" || type == "aifc") {
      ASSERT_NE(comm, std::string::npos);
      ASSERT_NE(ssnd, std::string::npos);
      ASSERT_EQ(be32At(bytes, ssnd + 8), 0u); // no offset
      frameBytes = (be32At(bytes, comm + 8) >> 16) * (be32At(bytes, comm + 14) >> 16) / 8;
    }
    switch (k.change) {
    case CUT:
      if (type == "aiff" || type == "aifc")
        bytes.resize(ssnd + 16 + 5000 * frameBytes + frameBytes / 2);
      else
        bytes.resize(bytes.size() * (ogg ? 8 : 6) / 10);
      break;
    case PIPE:
      // sox's sizes: 0x7F000000 bytes of whole frames and the SSND offset fields.
      ASSERT_EQ(be32At(bytes, comm + 10), 0x7F000000u / frameBytes);
      ASSERT_EQ(be32At(bytes, ssnd + 4), 0x7F000000u / frameBytes * frameBytes + 8);
      break;
    case SSND_PAST_THE_END:
      putBe32(bytes, ssnd + 4, 0xFFFFFFFFu);
      bytes.resize(ssnd + 16 + 5000 * frameBytes + frameBytes / 2);
      break;
    case COMM_BEYOND_SSND: {
      // Four bytes before the data, named by the offset; an odd-sized chunk and its pad after.
      putBe32(bytes, comm + 10, 10000);
      bytes.insert(ssnd + 16, "\x7f\x7f\x7f\x7f", 4);
      putBe32(bytes, ssnd + 8, 4);
      putBe32(bytes, ssnd + 4, be32At(bytes, ssnd + 4) + 4);
      ASSERT_EQ(bytes.size(), ssnd + 8 + be32At(bytes, ssnd + 4));
      std::string anno = "ANNO    \x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f";
      putBe32(anno, 4, 9);
      bytes += anno + '\0';
      putBe32(bytes, 4, (uint32_t)bytes.size() - 8);
      break;
    }
    case STREAMINFO: // total samples: the low 4 bits of byte 21 and bytes 22 to 25
      ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
      bytes[21] = (char)(bytes[21] & 0xF0);
      putBe32(bytes, 22, 1000000000u);
      break;
    case METADATA: // the marker and STREAMINFO's block, of which more were to follow
      ASSERT_EQ(bytes[4] & 0x80, 0);
      bytes.resize(4 + 4 + 34);
      break;
    case GRANULE: {
      const size_t last = bytes.rfind("OggS");
      ASSERT_NE(last, std::string::npos);
      std::string page = bytes.substr(last);
      for (int i = 0; i < 8; ++i)
        page[6 + (size_t)i] = (char)((1000000000ULL >> (8 * i)) & 0xFF);
      putLe32(page, 22, 0);
      putLe32(page, 22, oggCrc(page));
      bytes = bytes.substr(0, last) + page;
      break;
    }
    }
    const std::string path = dir.file("counted." + ext);
    ASSERT_TRUE(tavotest::writeFile(path, bytes));
    int channels = 0;
    long long sfCounted = 0;
    const std::vector<float> want = sndfileDelivered(path, channels, sfCounted);
    ASSERT_GT(channels, 0);
    const size_t held = want.size() / (size_t)channels;
    if (k.held >= 0) {
      ASSERT_EQ(held, (size_t)k.held);
    }
    const long long counted = k.counted < 0 ? sfCounted : k.counted;
    if (k.counted != 0) {
      ASSERT_GT(counted, (long long)held);
    }
    expectReadWhatItHolds(path, want, channels, held, k.counted ? counted : 0, k.tolerance, whole,
                          ogg ? 40000 : 8000);
  }
}

TEST_F(FilesTest, CuesWrittenByLibsndfileBecomeMarkers)
{
  std::string path = dir.file("cued.wav");
  SF_INFO info = {};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *sf = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr);
  SF_CUES cues = {};
  const uint32_t offsets[3] = {800, 2000, 4000};
  cues.cue_count = 3;
  for (int i = 0; i < 3; ++i) {
    cues.cue_points[i].indx = i + 1;
    cues.cue_points[i].position = offsets[i];
    cues.cue_points[i].fcc_chunk = 0x61746164; // "data"
    cues.cue_points[i].sample_offset = offsets[i];
  }
  ASSERT_EQ(sf_command(sf, SFC_SET_CUE, &cues, sizeof(cues)), SF_TRUE);
  std::vector<short> samples(8000, 1000);
  EXPECT_EQ(sf_write_short(sf, samples.data(), (sf_count_t)samples.size()), 8000);
  sf_close(sf);

  ASSERT_EQ(read(x, path, "@loadmarkers 1 @name take"), 0) << tavotest::consoleText();
  ASSERT_EQ(maxKelo_xGetNumTracks(x), 2);
  EXPECT_EQ(maxKelo_xGetTrackName(x, 1), gensym("take-markers"));
  KeLoTrackSt *m = track(x, 0, 1);
  ASSERT_EQ(m->size, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(m->timeTags[i], offsets[i] / 8.0, 1e-9) << i;
  // Without the option the cues stay out.
  ASSERT_EQ(read(y, path), 0);
  EXPECT_EQ(maxKelo_xGetNumTracks(y), 1);
}

namespace {

// Little- and big-endian fields, and chunks of a given length field and body.
std::string le(uint32_t v, int bytes)
{
  std::string s;
  for (int i = 0; i < bytes; ++i)
    s += (char)((v >> (8 * i)) & 0xFF);
  return s;
}
std::string be(uint32_t v, int bytes)
{
  std::string s;
  for (int i = bytes - 1; i >= 0; --i)
    s += (char)((v >> (8 * i)) & 0xFF);
  return s;
}
std::string riffChunk(const char *type, uint32_t length, const std::string &body)
{
  return std::string(type, 4) + le(length, 4) + body;
}
std::string formChunk(const char *type, uint32_t length, const std::string &body)
{
  return std::string(type, 4) + be(length, 4) + body;
}
std::string riffChunk(const char *type, const std::string &body)
{
  return riffChunk(type, (uint32_t)body.size(), body) + std::string(body.size() & 1, '\0');
}
std::string wavFile(const std::string &chunks)
{
  return "RIFF" + le((uint32_t)chunks.size() + 4, 4) + "WAVE" + chunks;
}
std::string aiffFile(const std::string &chunks)
{
  return "FORM" + be((uint32_t)chunks.size() + 4, 4) + "AIFF" + chunks;
}
// 16-bit integer samples at 8000 Hz.
std::string wavFormat(int channels)
{
  return riffChunk("fmt ", le(1, 2) + le((uint32_t)channels, 2) + le(8000, 4) +
                               le(16000u * (uint32_t)channels, 4) + le(2u * (uint32_t)channels, 2) +
                               le(16, 2));
}
std::string aiffFormat(int channels, uint32_t frames)
{
  // 8000 as an 80-bit float: 2^12 x 1.953125.
  const std::string rate = be(0x400B, 2) + be(0xFA000000u, 4) + be(0, 4);
  return formChunk("COMM", 18, be((uint32_t)channels, 2) + be(frames, 4) + be(16, 2) + rate);
}
// bytes of samples, every one 0x0101.
std::string aiffSound(size_t bytes)
{
  return formChunk("SSND", (uint32_t)bytes + 8, std::string(8, '\0') + std::string(bytes, '\1'));
}
std::string wavSound(size_t bytes)
{
  return riffChunk("data", std::string(bytes, '\1'));
}

std::string repeated(const std::string &s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// One valid cue point at sample 10, identifier 1.
std::string oneCue()
{
  return riffChunk("cue ",
                   le(1, 4) + le(1, 4) + le(0, 4) + "data" + le(0, 4) + le(0, 4) + le(10, 4));
}

// Hostile sound files, each whole and cut at a size.
struct HostileSound {
  const char *what, *ext;
  std::string bytes;
  int channels, frames; // frames read: -1 none
  size_t cut;           // the cut copy: its size
  int cutFrames;
};

std::vector<HostileSound> hostileSounds()
{
  const std::string wideFrame = std::string(2 * 2881, '\1');
  return {
      {"WAV, frames of 2881 channels", "wav", wavFile(wavFormat(2881) + wavSound(2 * 5762)), 2881,
       2, 12 + 24 + 8 + 5762 + 3000, 1},
      {"AIFF, frames of 2881 channels", "aiff", aiffFile(aiffFormat(2881, 2) + aiffSound(2 * 5762)),
       2881, 2, 12 + 26 + 16 + 5762 + 3000, 1},
      {"WAV, a cue chunk counting 0x24000000 points past its end, then the data", "wav",
       wavFile(wavFormat(1) +
               riffChunk("cue ", 0x52000000u, le(0x24000000u, 4) + oneCue().substr(12, 24)) +
               wavSound(400)),
       1, -1, 300, -1},
      {"WAV, the data, then a cue chunk counting 0x24000000 points past its end", "wav",
       wavFile(wavFormat(1) + wavSound(400) +
               riffChunk("cue ", 0x52000000u, le(0x24000000u, 4) + std::string(24, '\0'))),
       1, 200, 12 + 24 + 8 + 300, 150},
      {"WAV, a cue point, then a label list past its end, then the data", "wav",
       wavFile(wavFormat(1) + oneCue() +
               riffChunk("LIST", 0x82000024u, "adtl" + riffChunk("labl", le(1, 4) + "one\0")) +
               wavSound(400)),
       1, -1, 200, -1},
      {"WAV, the data, a cue point, then a label list past its end", "wav",
       wavFile(
           wavFormat(1) + wavSound(400) + oneCue() +
           riffChunk("LIST", 0x82000024u,
                     "adtl" + riffChunk("labl", 0, "") + riffChunk("labl", le(1, 4) + "one\0"))),
       1, 200, 12 + 24 + 8 + 300, 150},
      {"WAV of 62 bytes, a cue chunk of 3.5 GB holding 18, no data", "wav",
       wavFile(wavFormat(1) + riffChunk("cue ", 0xD5D50034u, std::string(18, '\7'))), 1, -1, 50,
       -1},
      {"AIFF, its sound, then an INST chunk of 3.5 GB holding 18", "aiff",
       aiffFile(aiffFormat(1, 200) + aiffSound(400) +
                formChunk("INST", 0xD5D50034u, std::string(18, '\7'))),
       1, 200, 12 + 26 + 16 + 300, 150},
      {"AIFF, its sound, then a MARK chunk counting 65535 markers past its end", "aiff",
       aiffFile(aiffFormat(1, 200) + aiffSound(400) +
                formChunk("MARK", 0x52000000u, be(0xFFFF, 2) + be(1, 2) + be(10, 4) + "\3one")),
       1, 200, 12 + 26 + 16 + 300, 150},
      {"WAV, an iXML chunk nesting 300000 tags behind a quote that opens no value", "wav",
       wavFile(wavFormat(1) +
               riffChunk("iXML", "<BWFXML><a'>" + repeated("<b>", 300000) + "'></BWFXML>") +
               wavSound(400)),
       1, 200, 12 + 24 + 8 + 900024 + 8 + 300, 150},
      {"WAV, an iXML chunk ending in a lead byte that claims three more", "wav",
       wavFile(wavFormat(1) + riffChunk("iXML", "<a>\xFB") + wavSound(400)), 1, 200,
       12 + 24 + 12 + 8 + 300, 150},
      {"WAV, an axml chunk with a broken sequence in a quoted value", "wav",
       wavFile(wavFormat(1) + riffChunk("axml", "<a b='\xE2\x82'>\xC0\xAF</a>") + wavSound(400)), 1,
       200, 12 + 24 + 24 + 8 + 300, 150},
      {"AIFF, its sound, then a cate chunk of 4096 tags, each read with the rest of the chunk",
       "aiff",
       aiffFile(aiffFormat(1, 200) + aiffSound(400) +
                formChunk("cate", 4 + 4096 * 50,
                          std::string(4, '\0') + repeated("Abc" + std::string(47, 'x'), 4096))),
       1, 200, 12 + 26 + 416 + 8 + 100000, 200},
  };
}

} // namespace

namespace {

// A FLAC file of samples of the given bits, interleaved, as libFLAC's encoder
// writes it at 8000 Hz (in an Ogg stream when ogg), beyond its streamable
// subset when asked for (fewer than 8 bits).
bool flacFile(const std::string &path, unsigned bits, unsigned channels,
              const std::vector<FLAC__int32> &samples, bool ogg)
{
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  if (!e)
    return false;
  bool ok = FLAC__stream_encoder_set_streamable_subset(e, bits >= 8) &&
            FLAC__stream_encoder_set_channels(e, channels) &&
            FLAC__stream_encoder_set_bits_per_sample(e, bits) &&
            FLAC__stream_encoder_set_sample_rate(e, 8000) &&
            (ogg ? FLAC__stream_encoder_init_ogg_file(e, path.c_str(), nullptr, nullptr)
                 : FLAC__stream_encoder_init_file(e, path.c_str(), nullptr, nullptr)) ==
                FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
            FLAC__stream_encoder_process_interleaved(e, samples.data(),
                                                     (unsigned)(samples.size() / channels));
  ok = FLAC__stream_encoder_finish(e) && ok;
  FLAC__stream_encoder_delete(e);
  return ok;
}

} // namespace

// The sample encodings of each format, read as another reader decodes them
// or refused with "invalid or not supported format" (as the README's table of
// formats says): two channels at 8000 Hz made by sox (its options), by
// libsndfile (its format) or by libFLAC (its bits, two sines of known
// integers), some with a header field then set (at an offset from a chunk's
// type) to what other writers write. The reference is the file as made.
TEST_F(FilesTest, AudioEncodingsReadAsOtherReadersDecodeThemOrAreRefused)
{
  struct Case {
    std::string file; // its extension chooses the format
    std::vector<std::string> sox;
    int sndfile = 0;
    unsigned flacBits = 0;
    bool ogg = false;            // the FLAC file in an Ogg stream
    const char *chunk = nullptr; // the field set: at offset from this chunk's type
    size_t offset = 0;
    std::string field;
    double tolerance = -1; // < 0: refused
  };
  auto soxMade = [](const char *file, std::vector<std::string> options, double tolerance) {
    Case c;
    c.file = file;
    c.sox = std::move(options);
    c.tolerance = tolerance;
    return c;
  };
  auto patched = [](Case c, const char *chunk, size_t offset, std::string field) {
    c.chunk = chunk;
    c.offset = offset;
    c.field = std::move(field);
    return c;
  };
  auto sndfileMade = [](const char *file, int format, double tolerance) {
    Case c;
    c.file = file;
    c.sndfile = format;
    c.tolerance = tolerance;
    return c;
  };
  auto flacMade = [](const char *file, unsigned bits, bool ogg = false) {
    Case c;
    c.file = file;
    c.flacBits = bits;
    c.ogg = ogg;
    c.tolerance = ogg ? -1 : 1e-6;
    return c;
  };
  const std::vector<std::string> b16 = {"-b", "16"}, b24 = {"-b", "24"};
  const std::vector<Case> cases = {
      // Read.
      soxMade("tone.wav", b16, 1e-6),
      soxMade("tone.aiff", b16, 1e-6),
      soxMade("tone.flac", b16, 1e-6),
      soxMade("tone.ogg", b16, 1e-3),
      soxMade("u8.wav", {"-b", "8", "-e", "unsigned"}, 1e-6),
      soxMade("s24-extensible.wav", b24, 1e-6),
      patched(soxMade("s20-in-24.wav", b24, 1e-6), "fmt ", 26, le(20, 2)),
      soxMade("s32.wav", {"-b", "32", "-e", "signed"}, 1e-6),
      soxMade("f32.wav", {"-b", "32", "-e", "floating-point"}, 1e-6),
      sndfileMade("s24.rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 1e-6),
      soxMade("s8.aiff", {"-b", "8", "-e", "signed"}, 1e-6),
      soxMade("s24.aiff", b24, 1e-6),
      soxMade("s32.aiff", {"-b", "32"}, 1e-6),
      soxMade("none.aifc", b16, 1e-6),
      patched(soxMade("twos.aifc", b16, 1e-6), "COMM", 26, "twos"),
      sndfileMade("sowt.aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 1e-6),
      soxMade("fl32.aifc", {"-b", "32", "-e", "floating-point"}, 1e-6),
      soxMade("s8.flac", {"-b", "8"}, 1e-6),
      soxMade("s24.flac", b24, 1e-6),
      flacMade("s4.flac", 4),
      flacMade("s12.flac", 12),
      flacMade("s20.flac", 20),
      flacMade("s32.flac", 32),
      // Refused.
      soxMade("ulaw.wav", {"-e", "u-law"}, -1),
      soxMade("alaw.wav", {"-e", "a-law"}, -1),
      soxMade("f64.wav", {"-b", "64", "-e", "floating-point"}, -1),
      soxMade("ima-adpcm.wav", {"-e", "ima-adpcm"}, -1),
      soxMade("ms-adpcm.wav", {"-e", "ms-adpcm"}, -1),
      soxMade("rifx.wav", {"-b", "16", "-B"}, -1),
      patched(soxMade("s12.wav", b16, -1), "fmt ", 22, le(12, 2)),
      // Its bits and, past the extension's size, its valid bits.
      patched(soxMade("s20.wav", b24, -1), "fmt ", 22, le(20, 2) + le(22, 2) + le(20, 2)),
      patched(soxMade("s12.aiff", b16, -1), "COMM", 14, be(12, 2)),
      sndfileMade("ulaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ULAW, -1),
      sndfileMade("alaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ALAW, -1),
      soxMade("fl64.aifc", {"-b", "64", "-e", "floating-point"}, -1),
      patched(soxMade("in24.aifc", b24, -1), "COMM", 26, "in24"),
      sndfileMade("opus.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, -1),
      flacMade("flac.ogg", 16, true),
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    std::vector<float> ref;
    if (!c.sox.empty()) {
      std::vector<std::string> argv = {"/usr/bin/sox", "-n", "-r", "8000", "-c", "2"};
      argv.insert(argv.end(), c.sox.begin(), c.sox.end());
      argv.insert(argv.end(), {path, "synth", "0.05", "sine", "440", "sine", "660", "gain", "-3"});
      run(argv);
      if (c.tolerance >= 0) {
        const std::string raw = run({"/usr/bin/sox", path, "-t", "f32", "-"});
        ref.resize(raw.size() / sizeof(float));
        std::memcpy(ref.data(), raw.data(), ref.size() * sizeof(float));
      }
    } else {
      // 400 frames of two sines at half and a quarter of full scale.
      std::vector<FLAC__int32> ints;
      std::vector<float> samples;
      const double full = c.flacBits ? std::ldexp(1.0, (int)c.flacBits - 1) : 1.0;
      for (int j = 0; j < 400; ++j)
        for (double amplitude : {0.5, 0.25}) {
          const double v =
              amplitude * std::sin(2 * M_PI * (amplitude == 0.5 ? 440 : 660) * j / 8000);
          ints.push_back((FLAC__int32)std::lround(v * full));
          samples.push_back((float)v);
        }
      if (c.flacBits) {
        ASSERT_TRUE(flacFile(path, c.flacBits, 2, ints, c.ogg));
        for (FLAC__int32 v : ints)
          ref.push_back((float)(v / full));
      } else {
        sndfileWav(path, c.sndfile, 2, samples);
        int channels = 0;
        if (c.tolerance >= 0)
          ref = sndfileSamples(path, channels);
      }
    }
    if (c.chunk) {
      std::string bytes = tavotest::readFile(path);
      const size_t at = bytes.find(c.chunk);
      ASSERT_NE(at, std::string::npos);
      bytes.replace(at + c.offset, c.field.size(), c.field);
      ASSERT_TRUE(tavotest::writeFile(path, bytes));
    }
    maxKelo_xClearAllContainer(x);
    maxapi_host::clear_console();
    if (c.tolerance < 0) {
      expectRefusedFormat(x, path);
      continue;
    }
    ASSERT_EQ(read(x, path), 0) << tavotest::consoleText();
    EXPECT_EQ(tavotest::consoleText(), "");
    KeLoTrackSt *t = track(x, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mxRows * t->mxCols, 2);
    EXPECT_DOUBLE_EQ(t->sampleRate, 8000);
    ASSERT_EQ((size_t)t->size * 2, ref.size());
    double worst = 0;
    for (size_t i = 0; i < ref.size(); ++i)
      worst = std::max(worst, (double)std::fabs(t->mxData[i] - ref[i]));
    EXPECT_LE(worst, c.tolerance);
    t_atom v;
    EXPECT_EQ(keloTrack_getInfo(t, gensym("AudioFile"), &v), 1);
    EXPECT_EQ(keloTrack_getInfo(t, gensym("FileName"), &v), 1);
    EXPECT_STREQ(atom_getsym(&v)->s_name, c.file.c_str());
  }
}

// Small hostile sound files: a frame wider than a reader's fixed block (2881
// channels of 16 bits), cue, label and marker chunks whose lengths and counts
// pass the end of their file, a chunk whose length alone would take 3.5 GB;
// each whole and cut short. Every read ends at once (the bound is generous),
// takes no more than 200 MiB, and gives the frames the file holds, or reads
// nothing and names the file in what it says; the container keeps what it
// had when nothing is read.
TEST_F(FilesTest, HostileSoundFilesEndAtOnceWithTheFramesTheyHold)
{
  const std::vector<HostileSound> cases = hostileSounds();
  int n = 0;
  for (const auto &k : cases) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (cut ? ", cut" : ""));
      const std::string path = dir.file("hostile" + std::to_string(n++) + "." + k.ext);
      ASSERT_TRUE(tavotest::writeFile(path, cut ? k.bytes.substr(0, k.cut) : k.bytes));
      const int frames = cut ? k.cutFrames : k.frames;
      // The container holds a track of its own before each read.
      maxKelo_xClearAllContainer(x);
      maxKelo_xAddTrackEmpty(x, -1, gensym("mine"), 10, 1, 1, 0, 0, 0);
      maxapi_host::clear_console();
      long grown = 0;
      const auto start = std::chrono::steady_clock::now();
      const int result = readBounded(x, path, grown);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(seconds, tavotest::hangBound(std::chrono::seconds(20)).count());
      EXPECT_LT(grown, tavotest::peakBoundKiB(200L * 1024)) << "KiB";
      if (frames >= 0) {
        ASSERT_EQ(result, 0) << tavotest::consoleText();
        ASSERT_NE(track(x, 0, 0), nullptr);
        EXPECT_EQ(track(x, 0, 0)->size, frames);
        EXPECT_EQ(keloTrack_getValuesPerFrame(track(x, 0, 0)), k.channels);
        EXPECT_FLOAT_EQ(track(x, 0, 0)->mxData[0], 257.0f / 32768.0f);
      } else {
        EXPECT_EQ(result, 0); // nothing to read is no failure
        ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
        EXPECT_EQ(maxKelo_xGetTrackName(x, 0), gensym("mine"));
      }
      // A file mended or refused is named in what the read says.
      if (frames < 0 || cut || k.frames != 2) {
        EXPECT_GE(tavotest::countConsole("file '" + path + "'", Console_kind::warning) +
                      tavotest::countConsole("file '" + path + "'", Console_kind::error),
                  1)
            << tavotest::consoleText();
      }
    }
  }
}

// Under a 3 GB address-space limit maxhost reads every hostile file and ends
// normally.
TEST_F(FilesTest, HostileSoundFilesEndNormallyUnderAnAddressSpaceLimit)
{
  if (tavotest::kSanitizedHeap)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
  std::string script = "obj c kelo w\n";
  int n = 0;
  for (const HostileSound &k : hostileSounds())
    for (const bool cut : {false, true}) {
      const std::string path = dir.file("hostile" + std::to_string(n++) + "." + k.ext);
      ASSERT_TRUE(tavotest::writeFile(path, cut ? k.bytes.substr(0, k.cut) : k.bytes));
      script += "send c read " + path + " @loadmarkers 1\nsend c info\n";
    }
  tavotest::writeFile(dir.file("hostile.maxhost"), script);
  tavotest::RunOptions opts;
  opts.silenceBound = 60;
  opts.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
  const tavotest::RunResult r =
      tavotest::run({"/bin/sh", "-c", "ulimit -v 3000000 && exec \"$0\" \"$1\"",
                     tavotest::maxhostPath(), dir.file("hostile.maxhost")},
                    opts);
  EXPECT_EQ(r.status, 0) << r.err;
  size_t infos = 0;
  for (size_t at = 0; (at = r.out.find("KeLo container 'w'", at)) != std::string::npos; ++at)
    ++infos;
  EXPECT_EQ(infos, (size_t)n) << r.out;
}

// A list of a kind that holds no metadata is passed over unread: one larger
// than a request of memory may take leaves the file undamaged.
TEST_F(FilesTest, ListsOfOtherKindsAreNotRead)
{
  const std::string path = dir.file("movi.wav");
  ASSERT_TRUE(tavotest::writeFile(
      path, wavFile(wavFormat(1) + riffChunk("LIST", "movi" + std::string(300000, '\7')) +
                    wavSound(400))));
  maxapi_host::clear_console();
  keloSize_setMaxBytes(100000);
  const int result = read(x, path, "");
  keloSize_setMaxBytes(0);
  ASSERT_EQ(result, 0) << tavotest::consoleText();
  EXPECT_EQ(track(x, 0, 0)->size, 200);
  EXPECT_EQ(tavotest::countConsole("is damaged", Console_kind::warning), 0)
      << tavotest::consoleText();
}

// RF64 files of 200 frames of 16 bits whose ds64 data size passes the file:
// 2^40, 2^63 and past, up to all ones, read the 200 frames with the
// cut-short warning. A data chunk whose own size is a real one, its ds64
// size 0, reads that size. The samples as libsndfile reads them.
TEST_F(FilesTest, Rf64DataSizesPastTheFileReadWhatItHolds)
{
  const std::string plain = dir.file("plain.wav");
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", plain, "synth", "0.025", "sine",
       "440"});
  int channels = 0;
  const std::vector<float> want = sndfileSamples(plain, channels);
  ASSERT_EQ(want.size(), 200u);
  const std::string bytes = tavotest::readFile(plain);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const std::string samples = bytes.substr(data + 8, 400);
  auto le64 = [](uint64_t v) { return le((uint32_t)v, 4) + le((uint32_t)(v >> 32), 4); };
  const struct {
    const char *what;
    uint64_t ds64Data;
    uint32_t dataSize; // the data chunk's own
    long long counted; // 0: read without a warning
  } cases[] = {
      {"2^40", 1ULL << 40, 0xFFFFFFFFu, 1LL << 39},
      {"2^63", 1ULL << 63, 0xFFFFFFFFu, 1LL << 62},
      {"2^64 - 2", ~1ULL, 0xFFFFFFFFu, (long long)(~1ULL / 2)},
      {"all ones", ~0ULL, 0xFFFFFFFFu, (long long)(~0ULL / 2)},
      {"0, the chunk's own size", 0, 400, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const std::string chunks = wavFormat(1) + riffChunk("data", k.dataSize, samples);
    const std::string file = "RF64" + le(0xFFFFFFFFu, 4) + "WAVE" +
                             riffChunk("ds64", le64(4 + 36 + chunks.size()) + le64(k.ds64Data) +
                                                   le64(k.ds64Data / 2) + le(0, 4)) +
                             chunks;
    const std::string path = dir.file("big.wav");
    ASSERT_TRUE(tavotest::writeFile(path, file));
    expectReadWhatItHolds(path, want, 1, 200, k.counted, 1e-6, plain, 200);
  }
}

// A RIFF or FORM size of 0, which no file of chunks has (a writer that
// never completed its header), bounds no chunk: sox's WAV and AIFF of 200
// frames with that size read their frames as libsndfile reads them, and so
// does an RF64 file whose ds64 chunk holds that size.
TEST_F(FilesTest, FormSizesOfZeroBoundNoChunk)
{
  for (const char *type : {"wav", "aiff"}) {
    SCOPED_TRACE(type);
    const std::string plain = dir.file(std::string("plain.") + type),
                      path = dir.file(std::string("form0.") + type);
    run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", plain, "synth", "0.025", "sine",
         "440"});
    std::string bytes = tavotest::readFile(plain);
    bytes.replace(4, 4, std::string(4, '\0'));
    ASSERT_TRUE(tavotest::writeFile(path, bytes));
    int channels = 0;
    const std::vector<float> want = sndfileSamples(path, channels);
    ASSERT_EQ(want.size(), 200u);
    expectReadWhatItHolds(path, want, 1, 200, 0, 1e-6, plain, 200);
  }
  // An RF64 file's size is in its ds64 chunk: libsndfile's RF64 of 200 frames
  // with that size 0 reads its frames as libsndfile reads them before.
  const std::string plain = dir.file("plain.rf64.wav"), path = dir.file("form0.rf64.wav");
  std::vector<float> tone(200);
  for (size_t j = 0; j < tone.size(); ++j)
    tone[j] = (float)(0.5 * std::sin(2 * M_PI * 440 * (double)j / 8000));
  std::string bytes = sndfileWav(plain, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, tone);
  const size_t ds64 = bytes.find("ds64");
  ASSERT_NE(ds64, std::string::npos);
  bytes.replace(ds64 + 8, 8, std::string(8, '\0'));
  ASSERT_TRUE(tavotest::writeFile(path, bytes));
  int channels = 0;
  const std::vector<float> want = sndfileSamples(plain, channels);
  ASSERT_EQ(want.size(), 200u);
  expectReadWhatItHolds(path, want, 1, 200, 0, 1e-6, plain, 200);
}

// A data chunk that counts 0 frames before the samples (a writer that never
// completed its header: sox's WAV of 200 frames with its data size 0, its
// RIFF size too or not; sox's AIFF with an SSND chunk of no samples, its COMM
// count 0 or 200) reads nothing and says so once, without reading the
// samples as chunks. An empty data chunk followed by a chunk is no data.
TEST_F(FilesTest, DataChunksCountingNoFramesSayOneThing)
{
  auto sox = [this](const char *type) {
    const std::string path = dir.file(std::string("plain.") + type);
    run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "0.025", "sine",
         "440", "sine", "660"});
    return tavotest::readFile(path);
  };
  const std::string wav = sox("wav"), aiff = sox("aiff");
  const size_t data = wav.find("data"), ssnd = aiff.find("SSND"), comm = aiff.find("COMM");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(ssnd, std::string::npos);
  ASSERT_NE(comm, std::string::npos);
  ASSERT_EQ(wav.size(), data + 8 + 400);
  ASSERT_EQ(aiff.size(), ssnd + 16 + 400);
  auto patched = [](std::string b, size_t at, const std::string &v) {
    return b.replace(at, v.size(), v);
  };
  const std::string wav0 = patched(wav, data + 4, le(0, 4));
  const std::string aiff0 = patched(aiff, ssnd + 4, be(8, 4));
  const struct {
    const char *what, *ext;
    std::string bytes;
    const char *said; // "": "no data in file"
  } cases[] = {
      {"WAV, data size 0", "wav", wav0, "'data' chunk counts 0 frames, though 400 bytes follow it"},
      {"WAV, data and RIFF sizes of no samples", "wav", patched(wav0, 4, le((uint32_t)data, 4)),
       "'data' chunk counts 0 frames, though 400 bytes follow it"},
      {"WAV, data and RIFF sizes 0", "wav", patched(wav0, 4, le(0, 4)),
       "'data' chunk counts 0 frames, though 400 bytes follow it"},
      {"AIFF, SSND of no samples, COMM 0", "aiff", patched(aiff0, comm + 10, be(0, 4)),
       "'SSND' chunk counts 0 frames, though 400 bytes follow it"},
      {"AIFF, SSND of no samples, COMM 200", "aiff", aiff0,
       "'SSND' chunk counts 0 frames, though 400 bytes follow it"},
      {"WAV, an empty data chunk, then a chunk", "wav",
       wavFile(wavFormat(1) + riffChunk("data", "") +
               riffChunk("LIST", "INFOIART" + le(4, 4) + std::string("Abc\0", 4))),
       ""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = dir.file(std::string("uncounted.") + k.ext);
    ASSERT_TRUE(tavotest::writeFile(path, k.bytes));
    maxKelo_xClearAllContainer(x);
    maxKelo_xAddTrackEmpty(x, -1, gensym("mine"), 10, 1, 1, 0, 0, 0);
    maxapi_host::clear_console();
    // No frame to read is no failure: nothing changes.
    EXPECT_EQ(read(x, path), 0);
    ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
    EXPECT_EQ(maxKelo_xGetTrackName(x, 0), gensym("mine"));
    const std::string said = *k.said ? "nothing read from file '" + path + "': its " + k.said +
                                           ", as a writer that never completed its header leaves it"
                                     : "no data in file '" + path + "'";
    EXPECT_EQ(tavotest::countConsole(said, Console_kind::warning), 1) << tavotest::consoleText();
    EXPECT_EQ(tavotest::countConsole("", Console_kind::warning) +
                  tavotest::countConsole("", Console_kind::error),
              1)
        << tavotest::consoleText();
  }
}

// A marker before the first frame is written as a cue at sample 0 (one past
// the last at the last sample), read back by Python's struct and as markers.
TEST_F(FilesTest, MarkersOutsideTheSoundAreWrittenAtItsEnds)
{
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", dir.file("tone.wav"), "synth",
       "0.05", "sine", "440"});
  tavotest::writeFile(dir.file("neg.maxhost"),
                      "obj c kelo w\n"
                      "send c read tone.wav @name tone\n"
                      "send c addtrack 1 cues 100 1 @timetagged 1 @extradata label\n"
                      "send c append 1 cues -5 1 before 10 2 in 80 3 after\n"
                      "send c write neg.wav @track 1 @writemarkers 1 @markers cues\n");
  tavotest::RunOptions opts;
  opts.cwd = dir.path();
  const tavotest::RunResult r = tavotest::runMaxhost(dir.file("neg.maxhost"), opts);
  ASSERT_EQ(r.status, 0) << r.err;
  const tavotest::RunResult cues = tavotest::runPythonCode(R"(
import struct, sys
b = open(sys.argv[1], 'rb').read()
at = 12
while at + 8 <= len(b):
    kind, size = struct.unpack('<4sI', b[at:at + 8])
    if kind == b'cue ':
        n = struct.unpack('<I', b[at + 8:at + 12])[0]
        print(' '.join(str(struct.unpack('<6I', b[at + 12 + 24 * i:at + 36 + 24 * i])[5])
                       for i in range(n)))
    at += 8 + size + (size & 1)
)",
                                                           {dir.file("neg.wav")});
  ASSERT_EQ(cues.status, 0) << cues.err;
  EXPECT_EQ(cues.out, "0 80 399\n");
  ASSERT_EQ(read(x, dir.file("neg.wav"), "@loadmarkers 1 @name n"), 0) << tavotest::consoleText();
  KeLoTrackSt *m = track(x, 0, 1);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->size, 3);
  EXPECT_NEAR(m->timeTags[0], 0, 1e-9);
  EXPECT_NEAR(m->timeTags[1], 10, 1e-9);
  EXPECT_NEAR(m->timeTags[2], 399 / 8.0, 1e-9);
}

// A read that selects nothing of its file (a start frame or channel past the
// file's) succeeds, keeps the container as it was and says why.
TEST_F(FilesTest, AReadPastTheFilesEndKeepsTheContainer)
{
  const std::string tone = dir.file("tone.wav");
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth", "0.05", "sine",
       "440"});
  const struct {
    const char *args, *said;
  } cases[] = {
      {"@startframe 900000", "@startframe 900000 is past its 400 frames"},
      {"@startchannel 3", "@startchannel 3 is past its 1 channels"},
  };
  for (const auto &k : cases) {
    // Into the whole container, and into its track (which stays in place).
    for (const int into : {-1, 0}) {
      SCOPED_TRACE(std::string(k.args) + (into < 0 ? "" : ", into the track"));
      maxKelo_xClearAllContainer(x);
      ASSERT_EQ(read(x, tone, "@name tone"), 0) << tavotest::consoleText();
      KeLoTrackSt *before = track(x, 0, 0);
      maxapi_host::clear_console();
      EXPECT_EQ(read(x, tone, k.args, into, into), 0);
      ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
      EXPECT_EQ(maxKelo_xGetTrackName(x, 0), gensym("tone"));
      EXPECT_EQ(track(x, 0, 0), before);
      EXPECT_EQ(track(x, 0, 0)->size, 400);
      EXPECT_EQ(tavotest::countConsole("nothing read from file '" + tone + "': " + k.said,
                                       Console_kind::warning),
                1)
          << tavotest::consoleText();
    }
  }
}

// Frame and channel options past an int are held at its largest, not
// wrapped to a small number that would select other frames.
TEST_F(FilesTest, FrameAndChannelOptionsPastAnIntAreNotWrapped)
{
  const std::string tone = dir.file("tone.wav");
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth", "0.05", "sine",
       "440"});
  const struct {
    const char *args;
    int frames; // read: -1 none
  } cases[] = {
      {"@startframe 4294967306", -1}, // 2^32 + 10
      {"@startchannel 4294967296", -1},
      {"@numframes 4294967297", 400},
      {"@startframe 10 @numframes -4294967295", 390}, // negative: every frame
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.args);
    maxKelo_xClearAllContainer(x);
    ASSERT_EQ(read(x, tone, "@name tone"), 0) << tavotest::consoleText();
    const int result = read(x, tone, k.args);
    ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
    if (k.frames < 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(track(x, 0, 0)->size, 400); // kept
    } else {
      EXPECT_EQ(result, 0) << tavotest::consoleText();
      EXPECT_EQ(track(x, 0, 0)->size, k.frames);
      EXPECT_EQ(keloTrack_getValuesPerFrame(track(x, 0, 0)), 1);
    }
  }
}

// A NaN where a read's frame or channel number goes (a float a patch sends)
// is refused as a word is, the target track kept.
TEST_F(FilesTest, NanWhereAFrameOrChannelNumberGoesIsRefused)
{
  const std::string tone = dir.file("tone.wav"), other = dir.file("other.wav");
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth", "0.05", "sine",
       "440"});
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", other, "synth", "0.01", "sine",
       "440"});
  for (const char *option : {"@startframe", "@startchannel", "@numframes", "@numchannels"}) {
    SCOPED_TRACE(option);
    maxKelo_xClearAllContainer(x);
    ASSERT_EQ(read(x, tone, "@name tone"), 0) << tavotest::consoleText();
    maxapi_host::clear_console();
    EXPECT_EQ(read(x, other, std::string(option) + " nan", 0, 0), -1);
    ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
    EXPECT_EQ(track(x, 0, 0)->size, 400);
    EXPECT_EQ(tavotest::countConsole(std::string("NaN where a number goes after ") + option +
                                         " in read message",
                                     Console_kind::error),
              1)
        << tavotest::consoleText();
  }
}

TEST_F(FilesTest, PredefinedTracksAndUnusedAttributes)
{
  std::string mono = dir.file("mono.wav"), stereo = dir.file("stereo.wav");
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", mono, "synth", "0.01", "sine",
       "440"});
  run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "2", "-b", "16", stereo, "synth", "0.01", "sine",
       "440"});
  maxKelo_xAddTrackEmpty(y, -1, gensym("j"), 10, 1, 1, 0, 0, 0);
  keloTrack_append(track(y, 0, 0), 2);
  keloTrack_changed(track(y, 0, 0));
  std::string json = dir.file("j.json");
  ASSERT_EQ(write(y, json), 0);

  ASSERT_EQ(maxKelo_xPreDefTrack(x, 0, gensym("pre"), 1, 1, 0, 0, 0), 0);
  maxapi_host::run_pending();
  ASSERT_EQ(maxKelo_xGetNumTracks(x), 1);
  maxapi_host::clear_console();
  EXPECT_EQ(read(x, json, "@name pre"), 0);
  EXPECT_EQ(tavotest::countConsole("cannot load this file in a predefined track pre (with "
                                   "message read)",
                                   Console_kind::error),
            1)
      << tavotest::consoleText();
  EXPECT_EQ(maxKelo_xGetNumTracks(x), 1);
  EXPECT_EQ(track(x, 0, 0)->size, 0);
  EXPECT_EQ(read(x, mono, "@name pre"), 0) << tavotest::consoleText();
  EXPECT_EQ(track(x, 0, 0)->size, 80);
  // A text that gives no frame leaves the predefined track as it was.
  std::string empty = dir.file("empty.txt");
  tavotest::writeFile(empty, "() ()\n");
  EXPECT_EQ(read(x, empty, "@name pre"), -7);
  EXPECT_EQ(track(x, 0, 0)->size, 80);
  EXPECT_EQ(track(x, 0, 0)->mxRows * track(x, 0, 0)->mxCols, 1);
  EXPECT_EQ(read(x, stereo, "@name pre"), 0);
  EXPECT_EQ(tavotest::countConsole("incompatible predefined track pre in message read",
                                   Console_kind::error),
            1);
  EXPECT_EQ(track(x, 0, 0)->size, 80);

  // An attribute that the reader does not use warns, only when the read succeeds.
  maxapi_host::clear_console();
  std::string broken = dir.file("broken.json");
  tavotest::writeFile(broken, std::vector<unsigned char>{'{', 0, '}'});
  EXPECT_EQ(read(y, broken, "@timetagged 1"), -4);
  EXPECT_EQ(tavotest::countConsole("invalid track attribute 'timetagged'", Console_kind::warning),
            0);
  EXPECT_EQ(maxKelo_xGetNumTracks(y), 1);
  EXPECT_EQ(read(y, json, "@timetagged 1"), 0);
  EXPECT_EQ(tavotest::countConsole("invalid track attribute 'timetagged' in read message",
                                   Console_kind::warning),
            1)
      << tavotest::consoleText();
  maxKelo_removeAllPredefTracks(x); // what releasing a named container does
}

TEST_F(FilesTest, TextExportBetweenTwoTimes)
{
  maxKelo_xAddTrackEmpty(x, -1, gensym("tt"), 10, 1, 1, 0, 1, 0);
  KeLoTrackSt *t = track(x, 0, 0);
  keloTrack_append(t, 5);
  for (int i = 0; i < 5; ++i) {
    t->timeTags[i] = 10.0 * i;
    t->mxData[i] = (float)i + 1;
  }
  keloTrack_changed(t);
  std::string path = dir.file("range.txt");
  struct Case {
    double start, end;
    int written;
    const char *lines;
  } cases[] = {
      // From the frame before the first at or after the start, up to the
      // frame before the first at or after the end.
      {15, 35, 2, "10.0 2.0\n20.0 3.0\n"},
      {20, 30, 1, "10.0 2.0\n"},
      {-5, 1000, 3, "0.0 1.0\n10.0 2.0\n20.0 3.0\n"},
      {30, 30, 0, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(
        keloContainer_exportTextTimeRange(&x->container, 0, 0, path.c_str(), 1.0, c.start, c.end),
        c.written)
        << c.start;
    EXPECT_EQ(tavotest::readFile(path), c.lines) << c.start;
  }
  EXPECT_EQ(keloContainer_exportTextTimeRange(&y->container, 0, 0, path.c_str(), 1.0, 0, 10), -7);
}

TEST_F(FilesTest, FailedWritesKeepTheOldFile)
{
  // Nine channels: more than a FLAC stream holds.
  maxKelo_xAddTrackEmpty(x, -1, gensym("nine"), 10, 9, 1, 0, 0, 0);
  KeLoTrackSt *t = track(x, 0, 0);
  keloTrack_append(t, 4);
  keloTrack_changed(t);
  keloTrack_setSampleRate(t, 8000);
  struct Case {
    const char *file;
    int result;
    const char *text;
  } cases[] = {
      {"old.flac", -11, "data format incompatible with audio file"},
      {"old.xyz", -4, "invalid file extension"},
      {"old.sdif", -11, "data format incompatible with SDIF file"}, // no SDIF identity
  };
  for (const Case &c : cases) {
    std::string path = dir.file(c.file);
    tavotest::writeFile(path, "the earlier file\n");
    maxapi_host::clear_console();
    EXPECT_EQ(write(x, path, "", 0, 0), c.result) << c.file;
    EXPECT_EQ(tavotest::countConsole(c.text, Console_kind::error), 1)
        << c.file << tavotest::consoleText();
    EXPECT_EQ(tavotest::readFile(path), "the earlier file\n") << c.file;
  }
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 3); // no temporary file left beside them
}

// An audio file holds the track's info as it was written (Python's struct
// reads its INFO list); a later info write changes the track, not the file,
// and a read's own info joins the file's.
TEST_F(FilesTest, InfoWritesAfterAnAudioWriteAndReadEnd)
{
  const std::string wav = dir.file("info.wav");
  tavotest::RunOptions opts;
  opts.silenceBound = 60;
  const tavotest::RunResult r =
      tavotest::runMaxhostScript("obj c kelo w\n"
                                 "send c addtrack 1 s 100 1\n"
                                 "send c append 1 s 0.5 0.25\n"
                                 "send c setattribute 1 s @info meta_IART Someone\n"
                                 "send c writetrack 1 s " +
                                     wav +
                                     "\n"
                                     "send c setattribute 1 s @info meta_IART Other\n"
                                     "send c getinfo 1 1\n"
                                     "obj b kelo v\n"
                                     "send b read " +
                                     wav +
                                     " @info unit dB\n"
                                     "send b setattribute 1 1 @info unit Hz\n"
                                     "send b getinfo 1 1\n",
                                 opts);
  ASSERT_FALSE(r.silenced) << r.out;
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> got = tavotest::lines(r.out);
  ASSERT_EQ(got.size(), 2u) << r.out << r.err;
  EXPECT_EQ(got[0], "c[0]: info meta_IART Other");
  EXPECT_NE(got[1].find(" unit Hz "), std::string::npos) << got[1];
  EXPECT_NE(got[1].find(" meta_IART Someone "), std::string::npos) << got[1];
  const char *artist = R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
p = 12
while p + 8 <= len(d):
    cid, n = d[p:p + 4], struct.unpack('<I', d[p + 4:p + 8])[0]
    if cid == b'LIST' and d[p + 8:p + 12] == b'INFO':
        q = p + 12
        while q + 8 <= p + 8 + n:
            sid, m = d[q:q + 4], struct.unpack('<I', d[q + 4:q + 8])[0]
            if sid == b'IART':
                print(d[q + 8:q + 8 + m].split(b'\0')[0].decode())
            q += 8 + m + (m & 1)
    p += 8 + n + (n & 1)
)";
  const tavotest::RunResult py = tavotest::runPythonCode(artist, {wav});
  EXPECT_EQ(py.out, "Someone\n") << py.err;
}

TEST_F(FilesTest, KeloFilesNameTheirTrackLimit)
{
  for (int i = 0; i <= KELO_FILE_MAX_TRACKS; ++i)
    ASSERT_GE(maxKelo_xAddTrackEmpty(x, -1, nullptr, 1, 1, 1, 0, 0, 0), 0) << i;
  const std::string path = dir.file("many.kelo");
  maxapi_host::clear_console();
  EXPECT_EQ(write(x, path), -11);
  EXPECT_EQ(tavotest::countConsole("cannot write 1001 tracks into a KeLo file: it holds at most "
                                   "1000 tracks a buffer",
                                   Console_kind::error),
            1)
      << tavotest::consoleText();
  EXPECT_EQ(tavotest::countConsole("data format incompatible", Console_kind::error), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A file there before stays as it was, with nothing beside it.
  tavotest::writeFile(path, "the earlier file\n");
  EXPECT_EQ(write(x, path), -11);
  EXPECT_EQ(tavotest::readFile(path), "the earlier file\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  // One of them alone is written.
  maxapi_host::clear_console();
  EXPECT_EQ(write(x, path, "", -1, 1000), 0) << tavotest::consoleText();
}

TEST_F(FilesTest, ContainerFilesStoreUserTypesByTheirFileIds)
{
  // Node and connection tracks are the first two user types; files number
  // user types from 256.
  ASSERT_EQ(keloNonNumericGraphNodeType, KELO_NONNUM_USER_FIRST);
  ASSERT_EQ(keloNonNumericGraphConnectionType, KELO_NONNUM_USER_FIRST + 1);
  maxKelo_xAddTrackEmpty(x, -1, gensym("nodes"), 10, 1, 2, keloNonNumericGraphNodeType, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("links"), 10, 1, 1, keloNonNumericGraphConnectionType, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("marks"), 10, 1, 1, KELO_NONNUM_LABEL, 1, 0);
  for (int i = 0; i < 3; ++i) {
    KeLoTrackSt *t = track(x, 0, i);
    keloTrack_append(t, 2);
    if (t->timeTags)
      t->timeTags[1] = 5;
    keloTrack_changed(t);
  }
  std::string path = dir.file("graph.kelo");
  ASSERT_EQ(write(x, path), 0) << tavotest::consoleText();
  tavotest::RunResult r =
      tavotest::runPython(tavotest::sourceDir() + "/sdif/tests/data/sdif_reader.py", {path});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> stored;
  for (size_t p = 0; (p = r.out.find("KeLo.Track.NonNumType\\t", p)) != std::string::npos;) {
    p += std::strlen("KeLo.Track.NonNumType\\t");
    stored.push_back(r.out.substr(p, r.out.find('\\', p) - p));
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"256", "257", "1"})) << r.out;

  ASSERT_EQ(read(y, path), 0) << tavotest::consoleText();
  ASSERT_EQ(maxKelo_xGetNumTracks(y), 3);
  const int types[3] = {keloNonNumericGraphNodeType, keloNonNumericGraphConnectionType,
                        KELO_NONNUM_LABEL};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(track(y, 0, i), nullptr) << i;
    EXPECT_EQ(track(y, 0, i)->nonNumType, types[i]) << i;
    EXPECT_EQ(track(y, 0, i)->size, 2) << i;
  }
}

TEST_F(FilesTest, TruncatedSdifTrackFilesNeverEndTheProcess)
{
  std::string path = dir.file("whole.sdif");
  ASSERT_TRUE(kelotest::writeFq0Frames(path, 20, 0.1));
  const std::string bytes = tavotest::readFile(path);
  ASSERT_GT(bytes.size(), 200u);
  maxKelo_xAddTrackEmpty(y, -1, gensym("keep"), 10, 1, 1, 0, 0, 0);
  for (int k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    const std::string cut = dir.file("cut" + std::to_string(k) + ".sdif");
    tavotest::writeFile(cut, bytes.substr(0, bytes.size() * (size_t)k / 10));
    int result = read(y, cut);
    if (result < 0) {
      EXPECT_EQ(maxKelo_xGetTrackIndex(y, gensym("keep")), 0);
    } else {
      // What was read before the cut: fewer frames than the file had.
      ASSERT_NE(track(y, 0, 0), nullptr);
      EXPECT_LT(track(y, 0, 0)->size, 20);
      maxKelo_xClearAllContainer(y);
      maxKelo_xAddTrackEmpty(y, -1, gensym("keep"), 10, 1, 1, 0, 0, 0);
    }
  }
  EXPECT_EQ(read(y, path), 0);
  ASSERT_NE(track(y, 0, 0), nullptr);
  EXPECT_EQ(track(y, 0, 0)->size, 20);
}

TEST_F(FilesTest, PerTrackFileNamesWithBuffersAndDottedFolders)
{
  maxKelo_xSetNumBuffers(x, 2);
  // Added to buffer 0; the other buffer gets empty clones.
  maxKelo_xAddTrackEmpty(x, 0, gensym("audio"), 10, 1, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(x, 0, nullptr, 10, 1, 1, 0, 0, 0);
  for (int b = 0; b < 2; ++b)
    for (int t = 0; t < 2; ++t) {
      keloTrack_append(track(x, b, t), 1);
      keloTrack_changed(track(x, b, t));
    }
  const std::string folder = dir.file("my.folder");
  std::filesystem::create_directory(folder);
  struct Case {
    const char *base;
    int buffer;
    std::vector<std::string> files;
  } cases[] = {
      {"take.txt",
       -1,
       {"take-audio-b1.txt", "take-t2-b1.txt", "take-audio-b2.txt", "take-t2-b2.txt"}},
      {"take.v1.json", 1, {"take-audio-b2.json", "take-t2-b2.json"}}, // cut at the first '.'
      {"plain", 0, {"plain-audio-b1.txt", "plain-t2-b1.txt"}},
  };
  for (const Case &c : cases) {
    for (const auto &e : std::filesystem::directory_iterator(folder))
      std::filesystem::remove(e.path());
    EXPECT_EQ(maxKelo_writeTracks(x, c.buffer, (folder + "/" + c.base).c_str(), &x->ob,
                                  gensym("writetracks"), 0, nullptr, nullptr),
              0)
        << c.base << tavotest::consoleText();
    std::vector<std::string> made;
    for (const auto &e : std::filesystem::directory_iterator(folder))
      made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = c.files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected) << c.base;
  }
}

// A float WAV of NaN, infinities, the largest and smallest floats, a
// denormal and -0 written as text reads back as the same values: the
// writer's "nan.0", "inf.0" and "-inf.0" are numbers, and nothing is said.
TEST_F(FilesTest, NanAndInfinitiesWrittenAsTextReadBack)
{
  const std::vector<float> want = {1.5f,     NAN,     2.5f,         INFINITY,          -INFINITY,
                                   1e30f,    -0.0f,   FLT_MAX,      -FLT_MAX,          FLT_MIN,
                                   -FLT_MIN, 1e-40f,  FLT_TRUE_MIN, -3 * FLT_TRUE_MIN, 0.1f,
                                   16777216, -1e-30f, 123456.79f};
  const std::string wav = dir.file("nf.wav"), txt = dir.file("nf.txt");
  sndfileWav(wav, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, want);
  ASSERT_EQ(read(x, wav), 0) << tavotest::consoleText();
  ASSERT_EQ(write(x, txt), 0) << tavotest::consoleText();
  ASSERT_EQ(read(y, txt), 0) << tavotest::consoleText();
  const KeLoTrackSt *t = track(y, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nonNumType, KELO_NONNUM_NONE);
  ASSERT_EQ(t->mxRows * t->mxCols, 1);
  ASSERT_EQ(t->size, (int)want.size()) << tavotest::readFile(txt);
  for (size_t i = 0; i < want.size(); ++i) {
    const float v = t->mxData[i];
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(v)) << i;
    else
      EXPECT_TRUE(v == want[i] && std::signbit(v) == std::signbit(want[i]))
          << i << ": " << v << " for " << want[i];
  }
  EXPECT_EQ(maxapi_host::console().size(), 0u) << tavotest::consoleText();
}

// Text as other programs write it: a byte order mark, exponents, NaN and
// infinities are read as the values they are; a first line of words only
// over lines of numbers is a header, left out; tokens not read as values (at
// the label column, words elsewhere, quoted numbers), empty fields between
// tabs, commas or semicolons between values and values past those a frame
// holds are read as the scan reads them, and said once (the file's lines,
// blank lines and a label over two lines counted).
TEST_F(FilesTest, TextOfOtherProgramsIsReadAsItsValuesOrSaid)
{
  const float nan = NAN, inf = INFINITY;
  const std::string header = ": line 1 holds words only: read as a header, not as a frame",
                    commas = " separates values with commas: each comma is read as a blank",
                    semicolons =
                        " separates values with semicolons: each semicolon is read as a blank";
  auto words = [](int line) {
    return ": line " + std::to_string(line) + " holds words only: read as a header, not as a frame";
  };
  struct Case {
    std::string text;
    std::vector<std::vector<float>> frames;
    std::vector<std::string> labels; // empty: no label track
    std::string warning;             // after "file 'PATH'"; empty: none
    std::string also = {};           // a second warning
    std::string args = {};           // of the read
    std::vector<double> times = {};  // of a time-tagged track
    int rows = 1;                    // of the frames
    std::vector<int> frameRows = {}; // of a var-rows track
  } cases[] = {
      {"\xEF\xBB\xBF"
       "1 2 3\n4 5 6\n",
       {{1, 2, 3}, {4, 5, 6}},
       {},
       ""},
      {"1e5 2 3\n4 2E-3 6\n", {{1e5f, 2, 3}, {4, 2e-3f, 6}}, {}, ""},
      {"1 nan 3\n4 inf -inf\n", {{1, nan, 3}, {4, inf, -inf}}, {}, ""},
      {"1 2 3\n4 x 6\n7 8 9\n",
       {{1, 3}, {4, 6}, {7, 9}},
       {"", "x", ""},
       ": 2 values not read, on lines 1, 3: column 2 holds the labels"},
      {"\n1 2 3\n\n4 x 6\r\n7 \"a\nb\" 9\r10 11 12",
       {{1, 3}, {4, 6}, {7, 9}, {10, 12}},
       {"", "x", "a\nb", ""},
       ": 2 values not read, on lines 2, 7: column 2 holds the labels"},
      {"x 1\n2 3\n4 5\n6 7\n8 9\n10 11\n12 13\n14 15\n",
       {{1}, {3}, {5}, {7}, {9}, {11}, {13}, {15}},
       {"x", "", "", "", "", "", "", ""},
       ": 7 values not read, on lines 2, 3, 4, 5, 6 and 2 more: column 1 holds the labels"},
      {"1 2\n3 4 y\n",
       {{1, 2}, {3, 4}},
       {"", "y"},
       ""}, // a line without the label column drops nothing
      // CSV: commas and semicolons separate values as blanks do; they take
      // no column and give no label.
      {"1,2,3\n4,5,6\n", {{1, 2, 3}, {4, 5, 6}}, {}, commas},
      {"1, 2, 3\n4 ,5 ,6\n", {{1, 2, 3}, {4, 5, 6}}, {}, commas},
      {"1,2,a\n3,4,\"b c\"\n", {{1, 2}, {3, 4}}, {"a", "b c"}, commas},
      {"0,1.5\n10,2.5\n", {{1.5}, {2.5}}, {}, commas, "", "@timetagged 1", {0, 10}},
      // An empty field gives no value: the values after it move left, said.
      {"1,,3\n4,5,6\n,8,9\n7,8,\n,,\n",
       {{1, 3, 0}, {4, 5, 6}, {8, 9, 0}, {7, 8, 0}},
       {},
       ": empty fields between commas on lines 1, 3: the values after them moved left",
       commas,
       "",
       {},
       1,
       {1, 1, 1, 1}},
      {"1;;3\n4;5;6\n",
       {{1, 3, 0}, {4, 5, 6}},
       {},
       ": empty fields between semicolons on line 1: the values after them moved left",
       semicolons},
      // A comma or semicolon with blanks or the line's ends on both sides is
      // a word, as the container once wrote such a label bare; the others
      // still separate values.
      {"1, , 3\n4, 5, 6\n",
       {{1, 3}, {4, 6}},
       {",", ""},
       ": 1 value not read, on line 2: column 2 holds the labels",
       commas + ", one standing alone as a word"},
      {"1;2 ;\n3;4 x\n",
       {{1, 2}, {3, 4}},
       {";", "x"},
       "",
       semicolons + ", one standing alone as a word"},
      // Headers: numpy's savetxt, a plain one, csv's writer, a spreadsheet's
      // (a byte order mark, CRLF), R's write.table (row names: the labels).
      {"# x y z\n1 2 3\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}, {}, header},
      {"x y z\n1 2 3\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}, {}, header},
      {"x,y,z\n1,2,3\n4,5,6\n", {{1, 2, 3}, {4, 5, 6}}, {}, header, commas},
      {"\xEF\xBB\xBF\"time\",\"value\"\r\n0,1.5\r\n10,2.5\r\n",
       {{0, 1.5}, {10, 2.5}},
       {},
       header,
       commas},
      {"\"x,y\";\"z\"\n1;2;3\n", {{1, 2, 3}}, {}, header, semicolons},
      {"\"x\" \"y\" \"z\"\n\"1\" 1.5 2.5 3.5\n\"2\" 4.5 5.5 6.5\n",
       {{1.5, 2.5, 3.5}, {4.5, 5.5, 6.5}},
       {"1", "2"},
       header},
      {"time value label\n0 1 a\n10 2 b\n", {{0, 1}, {10, 2}}, {"a", "b"}, header},
      {"time value\n0 1\n10 2\n", {{1}, {2}}, {}, header, "", "@timetagged 1", {0, 10}},
      // A spreadsheet's column names over labelled rows: its commas are none
      // of the container's marks.
      {"time,label\n0.5,intro\n1.5,verse\n", {{0.5}, {1.5}}, {"intro", "verse"}, header, commas},
      {"start;end;label\n0.5;1;intro\n", {{0.5, 1}}, {"intro"}, header, semicolons},
      // One word over one column written without the container's marks (no
      // space after the values): a header, as numpy or a CSV writer wrote it.
      {"a\n1.0\n2.0\n", {{1}, {2}}, {}, header},
      // A word at the time column: no time, nothing moved.
      {"0 1 a\nx 2 b\n10 3 c\n",
       {{1}, {2}, {3}},
       {"a", "b", "c"},
       ": 1 value not read, on line 2: a word is no value (x)",
       "",
       "@timetagged 1",
       {0, 0, 10}},
      // The lines after a header keep their numbers.
      {"\r\n\r\nx y\r\n\r\n1 2\r\n3 q\r\n",
       {{1}, {3}},
       {"", "q"},
       ": line 3 holds words only: read as a header, not as a frame",
       ": 1 value not read, on line 5: column 2 holds the labels"},
      // A word that ends its line is its label, wherever it stands, as the
      // container writes frames of different lengths.
      {"1 2 a\n3 4 5 6 b\n7 c\n", {{1, 2, 0, 0}, {3, 4, 5, 6}, {7, 0, 0, 0}}, {"a", "b", "c"}, ""},
      // Words only on every line: labels, the words before them not read.
      {"a\n\"1\"\nc\n", {{}, {}, {}}, {"a", "1", "c"}, ""},
      {"x y z\na b c\n",
       {{}, {}},
       {"z", "c"},
       ": 4 values not read, on lines 1, 2: words are no values (x)"},
      // Words where values go: counted, the values after them moved left.
      {"1 2 3\n4 x 6 y\n7 8 9\n",
       {{1, 2, 3}, {4, 6, 0}, {7, 8, 9}},
       {"", "y", ""},
       ": 1 value not read, on line 2: a word is no value (x); the values after it moved left"},
      {"\"1.5\",\"2.5\",\"3.5\"\n\"4\",\"5\",\"6\"\n",
       {{}, {}},
       {"3.5", "6"},
       ": 4 values not read, on lines 1, 2: the file holds quoted numbers (\"1.5\"), read as words",
       commas},
      {"\"1,234.5\",2,\"5\"\n\"3\",4,\"6\"\n",
       {{2}, {4}},
       {"5", "6"},
       ": 2 values not read, on lines 1, 2: the file holds quoted numbers (\"1,234.5\"), read as "
       "words; the values after them moved left",
       commas},
      // The words before a label take no column: the label column is that
      // of no line, and the last line's seven values are read.
      {"1 x 2 () 3 4 a\n4 \"5\" 6 7 8 9 b\n1 2 3 4 5 6 7\n",
       {{1, 2, 3, 4, 0, 0, 0}, {4, 6, 7, 8, 9, 0, 0}, {1, 2, 3, 4, 5, 6, 7}},
       {"a", "b", ""},
       ": 3 values not read, on lines 1, 2: the file holds quoted numbers (\"5\"), read as "
       "words; words are no values (x); the values after them moved left"},
      // Semicolons, and empty fields between tabs.
      {"1;2;3\n4;5;6;\n", {{1, 2, 3}, {4, 5, 6}}, {}, semicolons},
      {"1\t\t3\n4\t5\t6\n\t8\t9\n",
       {{1, 3, 0}, {4, 5, 6}, {8, 9, 0}},
       {},
       ": empty fields between tabs on lines 1, 3: the values after them moved left"},
      {"\t1\t2\n3\t4\t\n",
       {{1, 2}, {3, 4}},
       {},
       ": empty fields between tabs on line 1: the "
       "values after them moved left"},
      {"1\t2\n3\t4\n", {{1, 2}, {3, 4}}, {}, ""},
      // Values past those a frame holds: counted.
      {"1 2 3\n4 5 6\n",
       {{1, 2}, {4, 5}},
       {},
       ": 2 values not read, on lines 1, 2: a frame holds 2 values, not those after them",
       "",
       "@matrixcols 2 @matrixrows 1"},
      {"0 1 2 3\n10 4 5 6\n",
       {{1}, {4}},
       {},
       ": 4 values not read, on lines 1, 2: a frame holds 1 value, not those after it",
       "",
       "@timetagged 1 @matrixcols 1 @matrixrows 1",
       {0, 10}},
      {"1 2 3 4 5\n6 7 8 9 10\n",
       {{1, 2, 3, 4}, {6, 7, 8, 9}},
       {},
       ": 2 values not read, on lines 1, 2: a frame holds 4 values, not those after them",
       "",
       "@matrixcols 2 @matrixrows 2 @matrixvarrows 1",
       {},
       2,
       {2, 2}},
      // Frames as large as the longest line: nothing past them.
      {"1 2\n3 4 5\n", {{1, 2, 0}, {3, 4, 5}}, {}, "", "", "", {}, 1, {1, 1}},
      {"1 2\n3 4 5\n", {{1, 2, 0, 0}, {3, 4, 5, 0}}, {}, "", "", "@matrixcols 2", {}, 2, {1, 2}},
      // Lines of words only elsewhere: a comment between takes, a second
      // header line, words at the end, column names under "sep=,", a comment
      // in a label file: no frame, said.
      {"1 2 3\n# second take\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}, {}, words(2)},
      {"# x y\n# units ms\n1 2\n3 4\n",
       {{1, 2}, {3, 4}},
       {},
       ": lines 1, 2 hold words only: read as headers, not as frames"},
      {"1 2\n3 4\nend of data\n", {{1, 2}, {3, 4}}, {}, words(3)},
      {"sep=,\nx,y,z\n1,2,3\n4,5,6\n",
       {{1, 2, 3}, {4, 5, 6}},
       {},
       ": lines 1, 2 hold words only: read as headers, not as frames",
       commas},
      {"sep=,\n1,2,a\n3,4,b\n", {{1, 2}, {3, 4}}, {"a", "b"}, header, commas},
      {"1 2 a\n\n# take two\n3 4 b\n", {{1, 2}, {3, 4}}, {"a", "b"}, words(3)},
      // A word among values takes no column, a label after it neither.
      {"1 2 a\n3 4 x b\n",
       {{1, 2}, {3, 4}},
       {"a", "b"},
       ": 1 value not read, on line 2: a word is no value (x)"},
      {"0.000000\t1.500000\tintro\n1.500000\t3.250000\tverse one\n",
       {{0, 1.5}, {1.5, 3.25}},
       {"intro", "one"},
       ": 1 value not read, on line 2: a word is no value (verse)"},
      // A double quote never closed: its word ends with its line, said.
      {"1 2 a\n3 4 \"b\n5 6 c\n",
       {{1, 2}, {3, 4}, {5, 6}},
       {"a", "b", "c"},
       ": the double quote on line 2 is never closed: its word ends with its line"},
      {"1 2 \"3\n4 5 6\n7 8 9\n",
       {{1, 2}, {4, 5}, {7, 8}},
       {"3", "", ""},
       ": the double quote on line 1 is never closed: its word ends with its line",
       ": 2 values not read, on lines 2, 3: column 3 holds the labels"},
      // One word over lines that end with a label: the container's frame of
      // a label without values (a var-rows track's empty first frame).
      {"value\n1 a\n2 b\n", {{0}, {1}, {2}}, {"value", "a", "b"}, "", "", "", {}, 1, {0, 1, 1}},
      // A line whose values end with a space keeps its label; only one of
      // numbers alone is the container's frame without its label.
      {"1 a 2 \n3 b 4 \n", {{1, 2}, {3, 4}}, {"a", "b"}, ""},
      {"1 2 a\n3 4 \n", {{1, 2}, {3, 4}}, {"a", ""}, ""},
      // A word before a label takes no column: where a line ends with a
      // number, the label column is that of a line of one word, said.
      {"1 2 a\n3 4 x b\n5 6 7\n",
       {{1, 2}, {3, 4}, {5, 6}},
       {"a", "b", ""},
       ": 2 values not read, on lines 2, 3: column 3 holds the labels; a word is no value (x)"},
      // An audio editor's labels: one of two words, one a number.
      {"0.0\t1.5\tintro\n1.5\t3.25\tverse one\n3.25\t4.0\t2\n",
       {{0, 1.5}, {1.5, 3.25}, {3.25, 4}},
       {"intro", "one", ""},
       ": 2 values not read, on lines 2, 3: column 3 holds the labels; a word is no value "
       "(verse)"},
      // A line of "# " and more is a comment, whatever it holds; its numbers
      // are no values and no times.
      {"# sr 44100\n1 2\n3 4\n",
       {{1, 2}, {3, 4}},
       {},
       ": line 1 begins with \"# \": read as a comment, not as a frame"},
      // The end of a word in double quotes, or of one holding an escaped
      // blank, is no label of words without blanks.
      {"1 x \"a b$c\n2 y\n",
       {{1}, {2}},
       {"a b$c", "y"},
       ": the double quote on line 1 is never closed: its word ends with its line",
       ": 1 value not read, on line 1: a word is no value (x)"},
      {"1 x a\\ b$c\n2 y\n",
       {{1}, {2}},
       {"c", "y"},
       ": 3 values not read, on line 1: words are no values (x)"},
      // A comment ends with its line, a double quote in it too.
      {"# a \"b\n1 2\n# 5 c\" d\n3 4\n",
       {{1, 2}, {3, 4}},
       {},
       words(1),
       ": line 3 begins with \"# \": read as a comment, not as a frame"},
      // A "#" with nothing after it, also at the file's end, is a label.
      {"1 a\n2 b\n#  ", {{1}, {2}, {0}}, {"a", "b", "#"}, "", "", "", {}, 1, {1, 1, 0}},
      {"1 a\n#\n2 b\n#",
       {{1}, {0}, {2}, {0}},
       {"a", "#", "b", "#"},
       "",
       "",
       "",
       {},
       1,
       {1, 0, 1, 0}},
      {"# 5 6\n0 1\n# take 2\n10 2\n",
       {{1}, {2}},
       {},
       ": lines 1, 3 begin with \"# \": read as comments, not as frames",
       "",
       "@timetagged 1",
       {0, 10}},
      // A second point makes a word; integers past 64 bits and a float are
      // the numbers strtod reads.
      {"1 2 1.2.3\n3 4 1..2\n5 6 1.5.\n7 8 1.5e3.2\n",
       {{1, 2}, {3, 4}, {5, 6}, {7, 8}},
       {"1.2.3", "1..2", "1.5.", "1.5e3.2"},
       ""},
      {"99999999999999999999 -99999999999999999999 1000000000000000000000000000000000000000\n"
       ".5 -2e3 1.5\n",
       {{1e20f, -1e20f, inf}, {0.5f, -2000, 1.5f}},
       {},
       ""},
      // A line end in a word is shown as \n: the warning stays one line.
      {"1 2 \"x\n1 2 \"x\n",
       {{1, 2}},
       {"x"},
       ": 1 value not read, on line 1: a word is no value (x\\n1 2 )"},
      // A word at the time column is no label: the column holds no value.
      {"1 2\na 3\n",
       {{2}, {3}},
       {"", ""},
       ": 1 value not read, on line 2: a word is no value (a)",
       "",
       "@timetagged 1",
       {1, 1}},
  };
  const std::string path = dir.file("other.txt");
  auto check = [&](const Case &c, MaxKelo *k) {
    ASSERT_TRUE(tavotest::writeFile(path, c.text));
    ASSERT_EQ(read(k, path, c.args), 0) << tavotest::consoleText();
    const KeLoTrackSt *t = track(k, 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->size, (int)c.frames.size());
    ASSERT_EQ(t->timeTags != nullptr, !c.times.empty());
    for (size_t f = 0; f < c.times.size(); ++f)
      EXPECT_DOUBLE_EQ(t->timeTags[f], c.times[f]) << f;
    const int vpf = t->mxRows * t->mxCols;
    if (c.frames[0].empty()) {
      ASSERT_EQ(vpf, 0); // labels only, or no values
    } else {
      ASSERT_EQ(t->mxRows, c.rows);
      ASSERT_EQ(vpf, (int)c.frames[0].size());
    }
    if (!c.frameRows.empty()) {
      ASSERT_NE(t->mxVarRows, nullptr);
    }
    for (size_t f = 0; f < c.frameRows.size(); ++f)
      EXPECT_EQ(t->mxVarRows[f], c.frameRows[f]) << f;
    EXPECT_EQ(t->nonNumType == KELO_NONNUM_LABEL, !c.labels.empty());
    for (int f = 0; f < t->size; ++f)
      for (int i = 0; i < vpf; ++i) {
        const float want = c.frames[f][i], v = t->mxData[f * vpf + i];
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(v)) << f << " " << i;
        else
          EXPECT_FLOAT_EQ(v, want) << f << " " << i;
      }
    for (size_t f = 0; f < c.labels.size(); ++f) {
      t_symbol *s = keloTrack_getNonNumericSymbol(const_cast<KeLoTrackSt *>(t), (int)f);
      EXPECT_EQ(s ? std::string(s->s_name) : "", c.labels[f]) << f;
    }
    std::vector<std::string> warnings;
    for (const std::string *w : {&c.warning, &c.also})
      if (!w->empty())
        warnings.push_back("file '" + path + "'" + *w);
    EXPECT_EQ(consoleLines(Console_kind::warning), warnings);
    EXPECT_EQ(maxapi_host::console().size(), warnings.size()) << tavotest::consoleText();
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    maxapi_host::clear_console();
    MaxKelo *k = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    check(c, k);
    object_free(k);
  }
}

// Files with a header line as numpy's savetxt and Python's csv writer make
// them (spaces, Excel's tabs with CRLF, R's write.table form: quoted names
// over quoted row names) read as numpy's loadtxt and csv's reader read them:
// the header left out and said, the row names the labels.
TEST_F(FilesTest, HeadersOfOtherProgramsAreLeftOutAsTheirReadersDo)
{
  tavotest::RunResult py = tavotest::runPythonCode(
      "import csv, sys\n"
      "import numpy as np\n"
      "d = sys.argv[1]\n"
      "A = np.random.default_rng(7).standard_normal((6, 3)) * 100\n"
      "np.savetxt(d + '/np.txt', A, header='x y z')\n"
      "np.loadtxt(d + '/np.txt').tofile(d + '/np.bin')\n"
      "def make(name, head, rows, **kw):\n"
      "    with open(d + '/' + name + '.txt', 'w', newline='') as f:\n"
      "        w = csv.writer(f, **kw)\n"
      "        w.writerow(head)\n"
      "        w.writerows(rows)\n"
      "    with open(d + '/' + name + '.txt', newline='') as f:\n"
      "        back = list(csv.reader(f, **kw))[1:]\n"
      "    np.array([[float(v) for v in r if not isinstance(v, str) or name != 'r']\n"
      "              for r in back]).tofile(d + '/' + name + '.bin')\n"
      "make('space', ['x', 'y', 'z'], A.tolist(), delimiter=' ')\n"
      "make('tab', ['time', 'value', 'gain'], A.tolist(), dialect='excel-tab')\n"
      "make('r', ['x', 'y', 'z'], [[str(i + 1)] + r for i, r in enumerate(A.tolist())],\n"
      "     delimiter=' ', quoting=csv.QUOTE_NONNUMERIC)\n",
      {dir.path()});
  ASSERT_EQ(py.status, 0) << py.err;
  for (const char *name : {"np", "space", "tab", "r"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(std::string(name) + ".txt");
    const std::string bytes = tavotest::readFile(dir.file(std::string(name) + ".bin"));
    std::vector<double> want(bytes.size() / sizeof(double));
    std::memcpy(want.data(), bytes.data(), want.size() * sizeof(double));
    ASSERT_EQ(want.size(), 18u);
    maxapi_host::clear_console();
    MaxKelo *k = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    ASSERT_EQ(read(k, path), 0) << tavotest::consoleText();
    const KeLoTrackSt *t = track(k, 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->size, 6) << tavotest::readFile(path);
    ASSERT_EQ(t->mxRows * t->mxCols, 3);
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_FLOAT_EQ(t->mxData[i], (float)want[i]) << i;
    const bool rowNames = std::string(name) == "r";
    EXPECT_EQ(t->nonNumType == KELO_NONNUM_LABEL, rowNames);
    for (int f = 0; rowNames && f < 6; ++f) {
      t_symbol *s = keloTrack_getNonNumericSymbol(const_cast<KeLoTrackSt *>(t), f);
      EXPECT_EQ(s ? std::string(s->s_name) : "", std::to_string(f + 1));
    }
    expectOnlyFileWarning(path, ": line 1 holds words only: read as a header, not as a frame");
    object_free(k);
  }
}

// A text file that cannot be held in memory (here under a limit on one
// request of memory) is refused as out of memory, never as a file that
// cannot be opened, and the container keeps its track.
TEST_F(FilesTest, TextReadOutOfMemoryIsSaidSo)
{
  const std::string kept = dir.file("kept.txt"), big = dir.file("big.txt");
  ASSERT_TRUE(tavotest::writeFile(kept, "1 2 3\n4 5 6\n"));
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "1.25 2.5\n"; // 1.8 MB
  ASSERT_TRUE(tavotest::writeFile(big, text));
  ASSERT_EQ(read(x, kept), 0) << tavotest::consoleText();
  maxapi_host::clear_console();
  keloSize_setMaxBytes(1 << 20);
  const int result = read(x, big);
  keloSize_setMaxBytes(0);
  EXPECT_NE(result, 0);
  EXPECT_EQ(consoleLines(Console_kind::error),
            std::vector<std::string>{"out of memory reading data from file '" + big + "'"});
  const KeLoTrackSt *t = track(x, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 2);
  EXPECT_EQ(t->mxCols, 3);
}

// Lines of words only wherever they stand in a file of numbers (a header of
// two lines, a comment between takes, one at the end, in files with and
// without labels) are left out as numpy's loadtxt leaves them out, and said.
TEST_F(FilesTest, LinesOfWordsAnywhereAreLeftOutAsNumpyLeavesThemOut)
{
  tavotest::RunResult py = tavotest::runPythonCode(
      "import sys\n"
      "import numpy as np\n"
      "d = sys.argv[1]\n"
      "A = np.random.default_rng(3).standard_normal((8, 3)) * 10\n"
      "lines = ['%.6f %.6f %.6f' % tuple(r) for r in A]\n"
      "words = {'head': [0, 1], 'middle': [4], 'end': [10], 'all': [0, 1, 5, 10]}\n"
      "texts = ['# x y z', '# units ms ms ms', '# second take', '# end of take']\n"
      "for name, at in words.items():\n"
      "    out = list(lines)\n"
      "    for k, i in enumerate(at):\n"
      "        out.insert(i, texts[k % len(texts)] if name == 'all' else\n"
      "                   texts[{'head': k, 'middle': 2, 'end': 3}[name]])\n"
      "    with open(d + '/' + name + '.txt', 'w') as f:\n"
      "        f.write('\\n'.join(out) + '\\n')\n"
      "    np.loadtxt(d + '/' + name + '.txt').astype(np.float32).tofile(d + '/' + name + "
      "'.bin')\n",
      {dir.path()});
  ASSERT_EQ(py.status, 0) << py.err;
  const struct {
    const char *name, *warning;
  } cases[] = {
      {"head", ": lines 1, 2 hold words only: read as headers, not as frames"},
      {"middle", ": line 5 holds words only: read as a header, not as a frame"},
      {"end", ": line 9 holds words only: read as a header, not as a frame"},
      {"all", ": lines 1, 2, 6, 11 hold words only: read as headers, not as frames"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expectReadAsNumpyReads(dir.file(std::string(c.name) + ".txt"),
                           dir.file(std::string(c.name) + ".bin"), 8, c.warning);
  }
}

// numpy's savetxt with a header and a footer holding numbers ("# sr 44100"),
// and integers past 64 bits and a float's range: read as numpy's loadtxt
// reads them, the comments left out and said.
TEST_F(FilesTest, CommentsAndLargeNumbersReadAsNumpyReadsThem)
{
  tavotest::RunResult py = tavotest::runPythonCode(
      "import sys\n"
      "import numpy as np\n"
      "d = sys.argv[1]\n"
      "A = np.random.default_rng(5).standard_normal((4, 3)) * 10\n"
      "np.savetxt(d + '/take.txt', A, fmt='%.6f', header='sr 44100', footer='take 2 of 3')\n"
      "with open(d + '/take.txt', 'a') as f:\n"
      "    f.write('99999999999999999999 1e99999 -99999999999999999999\\n')\n"
      "np.loadtxt(d + '/take.txt').astype(np.float32).tofile(d + '/take.bin')\n",
      {dir.path()});
  ASSERT_EQ(py.status, 0) << py.err;
  expectReadAsNumpyReads(dir.file("take.txt"), dir.file("take.bin"), 5,
                         ": lines 1, 6 begin with \"# \": read as comments, not as frames");
}

// The container's own text files of every kind of track read back as the
// track they were written from, without a word: labels that look like
// numbers or hold blanks, empty labels, frames of labels only.
TEST_F(FilesTest, OwnTextFilesOfEveryKindReadBackSilently)
{
  struct Kind {
    const char *what;
    int cols, rows, type, timeTagged, varRows;
    int frames;
    std::vector<int> frameRows;       // of a var-rows track
    std::vector<const char *> labels; // of a label track
    std::string args;                 // of the read
  } kinds[] = {
      {"sampled", 3, 1, 0, 0, 0, 3, {}, {}, ""},
      {"time-tagged", 2, 1, 0, 1, 0, 3, {}, {}, "@timetagged 1"},
      {"label", 2, 1, KELO_NONNUM_LABEL, 0, 0, 3, {}, {"a", "b c", "d"}, ""},
      {"marker", 1, 1, KELO_NONNUM_LABEL, 1, 0, 3, {}, {"intro", "", "x"}, "@timetagged 1"},
      {"var-rows", 2, 3, 0, 0, 1, 3, {1, 3, 2}, {}, "@matrixcols 2"},
      {"matrix", 2, 2, 0, 0, 0, 2, {}, {}, "@matrixcols 2"},
      {"empty labels", 1, 1, KELO_NONNUM_LABEL, 0, 0, 3, {}, {"", "b", ""}, ""},
      {"labels that look like numbers",
       1,
       1,
       KELO_NONNUM_LABEL,
       0,
       0,
       6,
       {},
       {"1", "2.5", "inf", "nan", "-3", "1e5"},
       ""},
      {"labels only", 0, 0, KELO_NONNUM_LABEL, 0, 0, 3, {}, {"a", "1", "b c"}, ""},
      {"markers without values",
       0,
       0,
       KELO_NONNUM_LABEL,
       1,
       0,
       3,
       {},
       {"a", "b", "c"},
       "@timetagged 1"},
      // Frames that write no value, or no label: each a line of its own.
      {"labels only, empty ones", 0, 0, KELO_NONNUM_LABEL, 0, 0, 3, {}, {"", "a", ""}, ""},
      {"var-rows labels",
       2,
       3,
       KELO_NONNUM_LABEL,
       0,
       1,
       5,
       {1, 3, 0, 2, 0},
       {"a", "b c", "d", "", ""},
       "@matrixcols 2"},
      {"var-rows labels, an empty frame first",
       2,
       2,
       KELO_NONNUM_LABEL,
       0,
       1,
       3,
       {0, 2, 1},
       {"a", "b", "1"},
       "@matrixcols 2"},
      {"var-rows labels, an empty frame without a label first",
       2,
       2,
       KELO_NONNUM_LABEL,
       0,
       1,
       3,
       {0, 1, 2},
       {"", "", ""},
       "@matrixcols 2"},
  };
  const std::string path = dir.file("own.txt");
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.what);
    maxapi_host::clear_console();
    MaxKelo *a = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    MaxKelo *b = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    maxKelo_xAddTrackEmpty(a, -1, gensym("t"), 10, k.cols, k.rows, k.type, k.timeTagged, k.varRows);
    KeLoTrackSt *t = track(a, 0, 0);
    keloTrack_append(t, k.frames);
    const int vpf = k.cols * k.rows;
    for (int f = 0; f < k.frames; ++f) {
      if (k.varRows)
        t->mxVarRows[f] = k.frameRows[f];
      if (t->timeTags)
        t->timeTags[f] = 10.0 * f + 0.5;
      for (int e = 0; e < vpf; ++e)
        t->mxData[f * vpf + e] = (float)(f * 10 + e) + 0.25f;
      if ((size_t)f < k.labels.size())
        keloTrack_setLabel(t, f, gensym(k.labels[f]));
    }
    keloTrack_changed(t);
    ASSERT_EQ(write(a, path), 0) << tavotest::consoleText();
    ASSERT_EQ(read(b, path, k.args), 0) << tavotest::consoleText() << tavotest::readFile(path);
    const KeLoTrackSt *r = track(b, 0, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size, k.frames) << tavotest::readFile(path);
    ASSERT_EQ(r->mxRows * r->mxCols, vpf);
    if (vpf > 0) {
      EXPECT_EQ(r->mxRows, k.rows);
      EXPECT_EQ(r->mxCols, k.cols);
    }
    EXPECT_EQ(r->mxVarRows != nullptr, k.varRows != 0);
    EXPECT_EQ(r->timeTags != nullptr, k.timeTagged != 0);
    EXPECT_EQ(r->nonNumType, k.type);
    for (int f = 0; f < k.frames; ++f) {
      const int rows = k.varRows ? k.frameRows[f] : k.rows;
      if (k.varRows) {
        EXPECT_EQ(r->mxVarRows[f], rows) << f;
      }
      if (k.timeTagged) {
        EXPECT_DOUBLE_EQ(r->timeTags[f], 10.0 * f + 0.5) << f;
      }
      for (int e = 0; e < rows * k.cols; ++e)
        EXPECT_EQ(r->mxData[f * vpf + e], (float)(f * 10 + e) + 0.25f) << f << " " << e;
      if ((size_t)f < k.labels.size()) {
        t_symbol *s = keloTrack_getNonNumericSymbol(const_cast<KeLoTrackSt *>(r), f);
        EXPECT_EQ(s ? std::string(s->s_name) : "", k.labels[f]) << f;
      }
    }
    EXPECT_EQ(maxapi_host::console().size(), 0u) << tavotest::consoleText();
    object_free(a);
    object_free(b);
  }
}

// Times that are not finite (NaN, infinities, a time beyond a float or made
// infinite by @timescale) are read as no time, as a word there is: the times
// of the track stay in order and finite, its values are kept, and the read
// says once which lines.
TEST_F(FilesTest, TimesNotFiniteAreReadAsNoTime)
{
  struct Case {
    std::string text, args;
    std::vector<double> times;
    std::vector<float> values;
    std::string warning; // after "file 'PATH'"; empty: none
  } cases[] = {
      {"1 10\nnan 20\n3 30\n",
       "@timetagged 1",
       {1, 1, 3},
       {10, 20, 30},
       ": 1 time not finite, on line 2: read as no time"},
      {"-inf 10\n2 20\ninf.0 30\n1e999 40\n5 50\n-nan 60\n1.0e39 70\n8 80\n",
       "@timetagged 1",
       {0, 2, 2, 2, 5, 5, 5, 8},
       {10, 20, 30, 40, 50, 60, 70, 80},
       ": 5 times not finite, on lines 1, 3, 4, 6, 7: read as no time"},
      {"1 10\n\n\nNaN 20\n-nan.0 30\n4 40\n5 50\n6 60\nnan 70\n",
       "@timetagged 1",
       {1, 1, 1, 4, 5, 6, 6},
       {10, 20, 30, 40, 50, 60, 70},
       ": 3 times not finite, on lines 4, 5, 9: read as no time"},
      {"1 10\n3e38 20\n",
       "@timetagged 1 @timescale 1e300",
       {1e300, 1e300},
       {10, 20},
       ": 1 time not finite, on line 2: read as no time"},
      // Without time tags the column is one of values, NaN and infinities kept.
      {"nan 10\ninf 20\n", "", {}, {NAN, 10, INFINITY, 20}, ""},
  };
  const std::string path = dir.file("times.txt");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + " " + c.args);
    maxapi_host::clear_console();
    MaxKelo *k = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
    ASSERT_TRUE(tavotest::writeFile(path, c.text));
    EXPECT_EQ(read(k, path, c.args), 0) << tavotest::consoleText();
    const KeLoTrackSt *t = track(k, 0, 0);
    ASSERT_NE(t, nullptr);
    const int vpf = t->mxRows * t->mxCols;
    ASSERT_GT(vpf, 0);
    ASSERT_EQ((size_t)(t->size * vpf), c.values.size());
    EXPECT_EQ(t->timeTags != nullptr, !c.times.empty());
    for (int f = 0; f < t->size; ++f) {
      if (t->timeTags) {
        EXPECT_TRUE(std::isfinite(t->timeTags[f])) << f;
        EXPECT_DOUBLE_EQ(t->timeTags[f], c.times[f]) << f;
      }
      for (int i = 0; i < vpf; ++i) {
        const float want = c.values[f * vpf + i], v = t->mxData[f * vpf + i];
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(v)) << f;
        else
          EXPECT_EQ(v, want) << f;
      }
    }
    expectOnlyFileWarning(path, c.warning);
    object_free(k);
  }
}

// Marker labels are written as the bytes they hold, in a WAV's labl chunks
// and an AIFF's MARK chunk: UTF-8 as it stands, other bytes too, never
// re-encoded ("café" once came out as "caf\xc3\x83\xc2\xa9").
TEST_F(FilesTest, MarkerLabelsAreWrittenAsTheirBytes)
{
  addSound("snd", 800);
  const std::vector<const char *> labels = {"caf\xc3\xa9", "caf\xe9 ok", "\xe5\xa3\xb0 plain"};
  addMarkers("marks", {10, 20, 30}, labels);
  for (const char *ext : {"wav", "aif"}) {
    SCOPED_TRACE(ext);
    const std::string path = dir.file(std::string("labels.") + ext);
    ASSERT_EQ(write(x, path, "@writemarkers 1 @markers marks", 0, 0), 0) << tavotest::consoleText();
    const std::string bytes = tavotest::readFile(path);
    for (const char *l : labels)
      EXPECT_NE(bytes.find(std::string(l) + '\0'), std::string::npos) << l;
    EXPECT_EQ(bytes.find("\xc3\x83"), std::string::npos);
  }
}

// An AIFF marker name holds 254 bytes: a longer label is cut there, before a
// UTF-8 character that the cut would split; other bytes are cut as they are.
TEST_F(FilesTest, LongAiffMarkerLabelsAreNotCutInsideACharacter)
{
  addSound("snd", 800);
  struct Case {
    std::string label, written; // written: the name's length byte, its bytes, its end
  } cases[] = {
      {std::string(253, 'a') + "\xc3\xa9", '\xfe' + std::string(253, 'a') + '\0'},
      {std::string(252, 'b') + "\xe5\xa3\xb0", '\xfd' + std::string(252, 'b') + '\0'},
      {std::string(254, 'c') + "\xc3\xa9", '\xff' + std::string(254, 'c') + '\0'},
      {std::string(255, '\xb0'), '\xff' + std::string(254, '\xb0') + '\0'},
  };
  std::vector<const char *> labels;
  for (const Case &k : cases)
    labels.push_back(k.label.c_str());
  addMarkers("marks", {10, 20, 30, 40}, labels);
  const std::string path = dir.file("long.aif");
  ASSERT_EQ(write(x, path, "@writemarkers 1 @markers marks", 0, 0), 0) << tavotest::consoleText();
  const std::string bytes = tavotest::readFile(path);
  for (const Case &k : cases)
    EXPECT_NE(bytes.find(k.written), std::string::npos) << k.label.substr(0, 8);
}
