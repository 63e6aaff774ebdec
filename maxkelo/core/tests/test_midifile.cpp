/*
 * Checks the MIDI file reader and writer, partly against the Python library mido and partly
 * against hand-written bytes. While a file is read, the callbacks turn each event into a line of
 * text with its time and collect it in a Recorder, which they reach through the file's userData.
 * The Python tool prints its events in the same wording, so both lists can be sorted and compared.
 * The writer tests go the other way: they write a file, then have mido, the reader or a walk over
 * the raw bytes confirm it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kelocore/midifile.h"
#include "testing/python.h"
#include "testing/tempdir.h"

using TempDir = tavotest::TempFolder;

namespace {

// One event as it arrived: the time is in milliseconds, and desc holds the type and all values as
// text.
struct Event {
  double time;
  int track;
  std::string desc;
};

// What one read delivered. The -1 values mean that no header or no track start has come yet.
struct Recorder {
  std::vector<Event> events;
  std::vector<int> trackStarts, trackEnds;
  int headerCalls = 0, format = -1, tracks = -1;
  int currentTrack = -1;
};

// userData is an integer that holds the Recorder's address, so the Recorder must outlive the read.
Recorder *rec(MidiFile *f)
{
  return reinterpret_cast<Recorder *>(f->userData);
}

void add(MidiFile *f, const std::string &d)
{
  // The event itself carries no time or track: the time is the file's current one during the
  // callback, the track is the one last started.
  rec(f)->events.push_back({f->time, rec(f)->currentTrack, d});
}

std::string hex(const unsigned char *p, int n)
{
  std::string s;
  // Two digits and the terminating null for each byte; the leading zero keeps byte borders clear,
  // 4 giving "04".
  char b[3];
  for (int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

void onHeader(MidiFile *f, int format, int n)
{
  rec(f)->headerCalls++;
  rec(f)->format = format;
  rec(f)->tracks = n;
}
void onTrackStart(MidiFile *f, int t)
{
  rec(f)->trackStarts.push_back(t);
  rec(f)->currentTrack = t;
}
void onTrackEnd(MidiFile *f, int t)
{
  rec(f)->trackEnds.push_back(t);
}
void onChannel(MidiFile *f, int kind, int ch, int d1, int d2)
{
  char b[64];
  // The order is kind, channel, first and second data value: "ch 0 1 60 100" is a note on channel
  // 1, key 60, velocity 100.
  snprintf(b, sizeof b, "ch %d %d %d %d", kind, ch, d1, d2);
  add(f, b);
}
void onSeq(MidiFile *f, int n)
{
  add(f, "seq " + std::to_string(n));
}
void onSmpte(MidiFile *f, int r, int h, int m, int s, int fr, int ff)
{
  char b[64];
  snprintf(b, sizeof b, "smpte %d %d %d %d %d %d", r, h, m, s, fr, ff);
  add(f, b);
}
void onTempo(MidiFile *f, int t)
{
  add(f, "tempo " + std::to_string(t));
}
void onTimeSig(MidiFile *f, int n, int d, int c, int b32)
{
  char b[64];
  snprintf(b, sizeof b, "timesig %d %d %d %d", n, d, c, b32);
  add(f, b);
}
void onKey(MidiFile *f, int sf, int mi)
{
  char b[64];
  snprintf(b, sizeof b, "key %d %d", sf, mi);
  add(f, b);
}
void onData(MidiFile *f, int type, int len, const unsigned char *bytes)
{
  // Type 0 stands for sysex here; other types are written with their number, since several of them
  // share this callback.
  if (type == 0)
    add(f, "sysex " + hex(bytes, len));
  else
    add(f, "text " + std::to_string(type) + " " + hex(bytes, len));
}

MidiFileCallbacks allCallbacks()
{
  MidiFileCallbacks cb;
  // The init call comes before the handlers are put in, so that it cannot overwrite them.
  midiFile_initCallbacks(&cb);
  cb.header = onHeader;
  cb.trackStart = onTrackStart;
  cb.trackEnd = onTrackEnd;
  cb.channelEvent = onChannel;
  cb.sequenceNumber = onSeq;
  cb.smpteOffset = onSmpte;
  cb.tempo = onTempo;
  cb.timeSignature = onTimeSig;
  cb.keySignature = onKey;
  cb.data = onData;
  return cb;
}

// Reads a whole file; returns midiFile_read's result, the error in *error.
int readAll(const std::string &path, Recorder &r, const char **error = nullptr, int selector = -1,
            int channelFilter = 0)
{
  // The file keeps only a pointer to the callbacks, so the table has to live at least as long as
  // the read; being static, it also serves every call.
  static const MidiFileCallbacks cb = allCallbacks();
  MidiFile *f = midiFile_openForRead(path.c_str());
  // A failed open gives -100, which no test expects as a result of reading, so it cannot pass for
  // an empty file.
  if (!f)
    return -100;
  f->callbacks = &cb;
  f->userData = reinterpret_cast<intptr_t>(&r);
  f->trackSelector = selector;
  f->channelFilter = channelFilter;
  int n = midiFile_read(f);
  // The error has to be fetched before the close, after which f must not be touched.
  if (error)
    *error = f->error;
  midiFile_close(f);
  return n;
}

// Runs the Python helper in one of its modes on a path and returns what it printed; the exit
// status goes to *rc if that is given.
std::string tool(const std::string &mode, const std::string &path, int *rc)
{
  const tavotest::RunResult r =
      tavotest::runPython(TAVO_TEST_DATA_DIR "/midi_tool.py", {mode, path});
  if (rc)
    *rc = r.status;
  return r.out;
}

// Events as (desc, time) sorted, so that two lists compare as multisets.
std::vector<std::pair<std::string, double>> sorted(const std::vector<Event> &ev)
{
  std::vector<std::pair<std::string, double>> v;
  for (const Event &e : ev)
    v.emplace_back(e.desc, e.time);
  // Pairs sort by text first and by time second. The track number is left out, so the comparison
  // does not depend on how tracks are numbered.
  std::sort(v.begin(), v.end());
  return v;
}

// The reference list from mido, in the same order as sorted() gives, so that equal events meet at
// equal indexes.
std::vector<std::pair<std::string, double>> midoTimes(const std::string &path)
{
  int rc = 0;
  std::string out = tool("times", path, &rc);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::pair<std::string, double>> v;
  for (const std::string &line : tavotest::lines(out)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos)
      continue;
    // A line is the time, a tab and the event text. strtod stops at the tab, so the line need not
    // be cut for the number.
    v.emplace_back(line.substr(tab + 1), std::strtod(line.c_str(), nullptr));
  }
  std::sort(v.begin(), v.end());
  return v;
}

void expectSameEvents(const std::vector<std::pair<std::string, double>> &ours,
                      const std::vector<std::pair<std::string, double>> &ref)
{
  // The sizes must agree before the loop indexes both lists. A failure here leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(ours.size(), ref.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].first, ref[i].first) << i;
    // The two sides compute the times separately and one passes through decimal text, so they are
    // compared with a small tolerance.
    EXPECT_NEAR(ours[i].second, ref[i].second, 1e-6) << ours[i].first;
  }
}

// Holds a folder of MIDI files made by the Python tool, shared by the tests of a suite. TEST_P and
// TEST_F tests both use it, but only the former may call GetParam().
class MidoFixtures : public ::testing::TestWithParam<const char *> {
protected:
  static void SetUpTestSuite()
  {
    dir_ = new TempDir();
    int rc = 0;
    std::string out = tool("make", dir_->path(), &rc);
    ASSERT_EQ(rc, 0) << out;
  }
  static void TearDownTestSuite()
  {
    delete dir_;
    // GoogleTest counts the instantiated tests and the plain TEST_F ones as two suites, so set-up
    // and tear-down can run twice in one process; each round starts from a null pointer.
    dir_ = nullptr;
  }
  static TempDir *dir_;
};
TempDir *MidoFixtures::dir_ = nullptr;

TEST_P(MidoFixtures, EventsAndTimesMatchMido)
{
  std::string path = dir_->file(GetParam());
  Recorder r;
  const char *error = nullptr;
  int n = readAll(path, r, &error);
  EXPECT_EQ(error, nullptr) << error;
  // In format 1 the header callback's track count leaves out the tempo track, while the result
  // counts it: fmt1.mid reports 2 tracks and returns 3. In format 0 the two numbers are equal.
  EXPECT_EQ(n, r.tracks + r.format);
  EXPECT_EQ(r.headerCalls, 1);
  EXPECT_EQ(r.trackStarts.size(), static_cast<size_t>(n));
  // Every started track must also end, with the same number and in the same order.
  EXPECT_EQ(r.trackEnds, r.trackStarts);
  expectSameEvents(sorted(r.events), midoTimes(path));
}

INSTANTIATE_TEST_SUITE_P(Files, MidoFixtures,
                         ::testing::Values("fmt0.mid", "fmt1.mid", "fmt1late.mid"));

TEST_F(MidoFixtures, Format1TracksAndTempoMap)
{
  Recorder r;
  ASSERT_EQ(readAll(dir_->file("fmt1.mid"), r), 3);
  EXPECT_EQ(r.format, 1);
  EXPECT_EQ(r.tracks, 2);
  // The tempo track and the first music track both arrive as track 0.
  EXPECT_EQ(r.trackStarts, (std::vector<int>{0, 0, 1}));
  // Tick 960 at division 480 and 1000000 us per quarter.
  auto it = std::find_if(r.events.begin(), r.events.end(),
                         [](const Event &e) { return e.desc == "ch 0 1 60 100"; });
  // Stops the test here if the note is missing, since the iterator is dereferenced next.
  ASSERT_NE(it, r.events.end());
  EXPECT_DOUBLE_EQ(it->time, 2000.0);
}

TEST_F(MidoFixtures, TrackSelectorAndChannelFilter)
{
  Recorder r;
  // Position 1 is skipped, reading ends after position 2.
  EXPECT_EQ(readAll(dir_->file("fmt1.mid"), r, nullptr, 2), 3);
  // The tempo track is read although position 2 is selected, and the selected track keeps the
  // number 1 it has in a full read. The result of 3 above counts the skipped track too.
  EXPECT_EQ(r.trackStarts, (std::vector<int>{0, 1}));
  for (const Event &e : r.events)
    EXPECT_EQ(e.desc.find("ch 0 1 "), std::string::npos);

  Recorder c;
  readAll(dir_->file("fmt1.mid"), c, nullptr, -1, 10);
  int channelEvents = 0;
  for (const Event &e : c.events) {
    // The filter is about channel events only; tempo, text and the like are passed over here.
    if (e.desc.rfind("ch ", 0) != 0)
      continue;
    ++channelEvents;
    // The kind is one digit, so the channel starts at index 5 of "ch 0 10 ..."; the blank after it
    // makes the match exact.
    EXPECT_EQ(e.desc.substr(5, 3), "10 ") << e.desc;
  }
  // Without this count a filter that drops everything would pass the loop above.
  EXPECT_EQ(channelEvents, 5);
}

TEST_F(MidoFixtures, RewindReadsTheSameAgain)
{
  static const MidiFileCallbacks cb = allCallbacks();
  Recorder r1, r2;
  MidiFile *f = midiFile_openForRead(dir_->file("fmt1.mid").c_str());
  ASSERT_NE(f, nullptr);
  f->callbacks = &cb;
  f->userData = reinterpret_cast<intptr_t>(&r1);
  f->channelFilter = 10;
  EXPECT_EQ(midiFile_read(f), 3);
  // Rewinding keeps the callbacks but clears the channel filter and the tempo map, so the filter
  // is set again before the second read; otherwise r2 would receive all channels.
  midiFile_rewind(f);
  EXPECT_EQ(f->callbacks, &cb);
  EXPECT_EQ(f->channelFilter, 0);
  EXPECT_EQ(f->tempoMapHead, nullptr);
  f->userData = reinterpret_cast<intptr_t>(&r2);
  f->channelFilter = 10;
  EXPECT_EQ(midiFile_read(f), 3);
  midiFile_close(f);
  expectSameEvents(sorted(r1.events), sorted(r2.events));
}

// ---- byte-level cases ----

std::vector<unsigned char> smf(const std::vector<unsigned char> &track, int division = 96,
                               int declaredLength = -1)
{
  // A format 0 header with a body of 6 bytes, one track and the division as two bytes, high byte
  // first, followed by the track's tag.
  std::vector<unsigned char> b = {'M',
                                  'T',
                                  'h',
                                  'd',
                                  0,
                                  0,
                                  0,
                                  6,
                                  0,
                                  0,
                                  0,
                                  1,
                                  static_cast<unsigned char>(division >> 8),
                                  static_cast<unsigned char>(division & 0xFF),
                                  'M',
                                  'T',
                                  'r',
                                  'k'};
  // By default the chunk length is the true size, written high byte first: 7 bytes give 00 00 00
  // 07. No end-of-track event is added, so the cases end where their bytes end.
  unsigned int len = declaredLength < 0 ? track.size() : declaredLength;
  b.push_back(len >> 24);
  b.push_back((len >> 16) & 0xFF);
  b.push_back((len >> 8) & 0xFF);
  b.push_back(len & 0xFF);
  b.insert(b.end(), track.begin(), track.end());
  return b;
}

// The bytes of one track and what reading them must give: the events that arrive, the error, and
// whether the track's end is reported.
struct ByteCase {
  const char *name;
  std::vector<unsigned char> track;
  std::vector<std::string> events;
  const char *const *error; // address of the expected error text, or null
  bool trackEnd;
};

// Each track opens with a delta time. In the first case the bytes 3E 40 have no status of their
// own and reuse 0x90. A note off arrives as a note of velocity 0, and sysex packets arrive joined
// as one event. Errors stop the read without a track end, but events already delivered stay. Data
// that merely runs out is no error: the last case declares 33554431 sysex bytes with one present,
// and gives no event, no error and a normal track end.
const ByteCase kByteCases[] = {
    {"running status",
     {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40},
     {"ch 0 1 60 64", "ch 0 1 62 64"},
     nullptr,
     true},
    {"note off", {0x00, 0x80, 0x3C, 0x40}, {"ch 0 1 60 0"}, nullptr, true},
    {"split sysex",
     {0x00, 0xF0, 0x03, 0x01, 0x02, 0x03, 0x00, 0xF7, 0x02, 0x04, 0xF7},
     {"sysex 01020304f7"},
     nullptr,
     true},
    {"split sysex ended by an empty packet",
     {0x00, 0xF0, 0x02, 0x01, 0x02, 0x00, 0xF7, 0x00},
     {"sysex 0102"},
     nullptr,
     true},
    {"escaped bytes", {0x00, 0xF7, 0x02, 0xF3, 0x01}, {"sysex f301"}, nullptr, true},
    {"data byte before any status", {0x00, 0x3C, 0x40}, {}, &kMidiErrorRunningStatus, false},
    {"meta events cancel running status",
     {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x40},
     {"ch 0 1 60 64", "text 1 "},
     &kMidiErrorRunningStatus,
     false},
    {"missing sysex continuation",
     {0x00, 0xF0, 0x01, 0x01, 0x00, 0x90, 0x3C, 0x40},
     {},
     &kMidiErrorSysexContinuation,
     false},
    {"unexpected status", {0x00, 0xF1, 0x00}, {}, &kMidiErrorUnexpectedByte, false},
    {"variable-length quantity of five bytes",
     {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40},
     {},
     &kMidiErrorVarLen,
     false},
    {"sequence number of length 0 does not eat the next event",
     {0x00, 0xFF, 0x00, 0x00, 0x00, 0x90, 0x3C, 0x40},
     {"ch 0 1 60 64"},
     nullptr,
     true},
    {"event cut by the end of the file", {0x00, 0x90, 0x3C}, {}, nullptr, true},
    {"sysex longer than the file", {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}, {}, nullptr, true},
};

class MidiBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(MidiBytes, Reads)
{
  const ByteCase &c = GetParam();
  TempDir dir;
  std::string path = dir.file("case.mid");
  ASSERT_TRUE(tavotest::writeFile(path, smf(c.track)));
  Recorder r;
  const char *error = nullptr;
  readAll(path, r, &error);
  std::vector<std::string> got;
  for (const Event &e : r.events)
    got.push_back(e.desc);
  EXPECT_EQ(got, c.events);
  // This compares pointers, not characters: the reader must set exactly the expected error
  // constant.
  EXPECT_EQ(error, c.error ? *c.error : nullptr);
  EXPECT_EQ(r.trackEnds.size(), c.trackEnd ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiBytes, ::testing::ValuesIn(kByteCases),
                         [](const ::testing::TestParamInfo<ByteCase> &i) {
                           // GoogleTest accepts only letters, digits and underscores in test
                           // names, so "split sysex" becomes "split_sysex". Names must stay
                           // different after this replacement.
                           std::string s;
                           for (const char *p = i.param.name; *p; ++p)
                             s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return s;
                         });

TEST(MidiHeader, FaultsAreReadErrors)
{
  // In order: a foreign tag, a file shorter than the tag, a division of 0, an SMPTE division with
  // 0 ticks per frame, and a header cut inside its body.
  struct Case {
    std::vector<unsigned char> bytes;
    const char *const *error;
  } cases[] = {
      {{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, &kMidiErrorHeaderTag},
      {{'M', 'T'}, &kMidiErrorHeaderTag},
      {smf({0x00, 0x90, 0x3C, 0x40}, 0), &kMidiErrorDivision},
      {smf({0x00, 0x90, 0x3C, 0x40}, 0xE700), &kMidiErrorDivision},
      {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, &kMidiErrorTruncatedHeader},
  };
  for (const Case &c : cases) {
    TempDir dir;
    std::string path = dir.file("h.mid");
    ASSERT_TRUE(tavotest::writeFile(path, c.bytes));
    Recorder r;
    const char *error = nullptr;
    // 0 and not -100: the file opens, and the fault shows only when it is read. The checks below
    // make sure that no callback ran before the header was accepted.
    EXPECT_EQ(readAll(path, r, &error), 0);
    EXPECT_EQ(error, *c.error);
    EXPECT_EQ(r.headerCalls, 0);
    EXPECT_TRUE(r.trackStarts.empty());
    EXPECT_TRUE(r.events.empty());
  }
  EXPECT_EQ(midiFile_openForRead("/nonexistent/x.mid"), nullptr);
}

TEST(MidiHeader, SmpteDivisionGivesFixedTickDuration)
{
  // 25 frames per second, 40 ticks per frame: one tick per millisecond, whatever the tempo.
  TempDir dir;
  std::string path = dir.file("smpte.mid");
  // The high byte 0xE7 is -25 as a signed byte, the low byte 0x28 is 40. The tempo event of
  // 1000000 ahead of the note is there to show that it changes nothing.
  ASSERT_TRUE(tavotest::writeFile(
      path, smf({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x83, 0x74, 0x90, 0x3C, 0x40}, 0xE728)));
  Recorder r;
  const char *error = nullptr;
  EXPECT_EQ(readAll(path, r, &error), 1);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(r.events.size(), 2u);
  // The note's delta 83 74 is 3 * 128 + 116 = 500 ticks, so 500 ms.
  EXPECT_DOUBLE_EQ(r.events[1].time, 500.0);
}

// ---- writer ----

// The file is moved over the old one only when closed complete; a FIFO at the
// path is refused at once (opening it would wait for a reader).
TEST(MidiWriter, TheOldFileStaysUntilTheCloseAndAFifoIsRefused)
{
  TempDir dir;
  const std::string path = dir.file("old.mid"), fifo = dir.file("pipe.mid");
  ASSERT_TRUE(tavotest::writeFile(path, "old"));
  MidiFile *f = midiFile_openForWrite(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(midiFile_writeHeader(f, 0, 1, 384), 1);
  EXPECT_EQ(midiFile_beginTrack(f), 1);
  EXPECT_EQ(midiFile_endTrack(f), 1);
  // Even with the track finished, the path still shows the old content.
  EXPECT_EQ(tavotest::readFile(path), "old");
  EXPECT_EQ(midiFile_close(f), 0);
  EXPECT_EQ(tavotest::readFile(path).substr(0, 4), "MThd");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(midiFile_openForWrite(fifo.c_str()), nullptr);
}

TEST(MidiWriter, OutputReadsBackInMido)
{
  TempDir dir;
  std::string path = dir.file("out.mid");
  MidiFile *f = midiFile_openForWrite(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(midiFile_writeHeader(f, 1, 2, 384), 1);
  EXPECT_EQ(midiFile_beginTrack(f), 1);
  EXPECT_EQ(midiFile_writeTempo(f, 0, 500000), 1);
  const unsigned char name[] = {'t', 'e', 'm', 'p', 'o'};
  // The result is the number of data bytes written, not 1 as for the calls around it.
  EXPECT_EQ(midiFile_writeMetaEvent(f, 0, 3, name, 5), 5);
  EXPECT_EQ(midiFile_endTrack(f), 1);

  EXPECT_EQ(midiFile_beginTrack(f), 1);
  midiFile_writeChannelEvent(f, 0, kMidiNote, 1, 60, 100);
  midiFile_writeChannelEvent(f, 1000, kMidiNote, 1, 60, 0);            // delta 768
  midiFile_writeChannelEvent(f, 1000.5, kMidiControlChange, 2, 7, 90); // 0.384 ticks: 0
  // 1 ms at 0.768 ticks per ms rounds to 1, giving tick 769. Measured from 1000.5 it would be
  // 0.384 ticks and round to 0, so small steps would get lost.
  midiFile_writeChannelEvent(f, 1001, kMidiProgramChange, 3, 9, 0);    // measured from 1000
  midiFile_writeChannelEvent(f, 2000, kMidiPitchBend, 16, 0, 64);
  midiFile_writeChannelEvent(f, 2000, kMidiChannelPressure, 4, 50, -1);
  midiFile_writeChannelEvent(f, 2000, kMidiPolyPressure, 5, 61, 33);
  // From here a millisecond is 0.384 ticks instead of 0.768: the note 500 ms later lands at 1536 +
  // 192 = 1728.
  midiFile_writeTempo(f, 2000, 1000000);
  midiFile_writeChannelEvent(f, 2500, kMidiNote, 1, 62, 80);
  const unsigned char end[] = {'e', 'n', 'd'};
  midiFile_writeMetaEvent(f, 2500, 1, end, 3);
  // 97500 ms after the last event, or 37440 ticks: a delta that takes three bytes, ending at tick
  // 39168.
  midiFile_writeChannelEvent(f, 100000, kMidiNote, 1, 62, 0);
  EXPECT_EQ(midiFile_endTrack(f), 1);
  EXPECT_EQ(f->error, nullptr);
  midiFile_close(f);

  int rc = 0;
  std::string out = tool("ticks", path, &rc);
  ASSERT_EQ(rc, 0) << out;
  // Track, tick and event as mido reads them. Program change and channel pressure have a single
  // data byte, so their second value shows as -1.
  EXPECT_EQ(out, "header 1 2 384\n"
                 "0\t0\ttempo 500000\n"
                 "0\t0\ttext 3 74656d706f\n"
                 "1\t0\tch 0 1 60 100\n"
                 "1\t768\tch 0 1 60 0\n"
                 "1\t768\tch 2 2 7 90\n"
                 "1\t769\tch 3 3 9 -1\n"
                 "1\t1536\tch 5 16 0 64\n"
                 "1\t1536\tch 4 4 50 -1\n"
                 "1\t1536\tch 1 5 61 33\n"
                 "1\t1536\ttempo 1000000\n"
                 "1\t1728\tch 0 1 62 80\n"
                 "1\t1728\ttext 1 656e64\n"
                 "1\t39168\tch 0 1 62 0\n");

  // Each chunk length covers exactly the bytes after its head, end of track included.
  std::vector<unsigned char> b = tavotest::readBytes(path);
  // The first track chunk follows the 14 bytes of the file header: tag, length and a body of 6.
  size_t pos = 14;
  int chunks = 0;
  while (pos + 8 <= b.size()) {
    ASSERT_EQ(std::string(b.begin() + pos, b.begin() + pos + 4), "MTrk");
    size_t len = (size_t(b[pos + 4]) << 24) | (b[pos + 5] << 16) | (b[pos + 6] << 8) | b[pos + 7];
    pos += 8 + len;
    // Must hold before the last three bytes of the chunk are looked at, or a wrong length would
    // index past the end.
    ASSERT_LE(pos, b.size());
    // FF 2F 00 is the end-of-track event, which has to be the last thing inside the counted
    // length.
    EXPECT_EQ(b[pos - 3], 0xFF);
    EXPECT_EQ(b[pos - 2], 0x2F);
    EXPECT_EQ(b[pos - 1], 0x00);
    ++chunks;
  }
  // No bytes may be left over after the last chunk.
  EXPECT_EQ(pos, b.size());
  EXPECT_EQ(chunks, 2);

  // Our reader and mido agree on the times of the written file.
  Recorder r;
  EXPECT_EQ(readAll(path, r), 2);
  expectSameEvents(sorted(r.events), midoTimes(path));
}

TEST(MidiWriter, LongTrackFlushesThroughTheBuffer)
{
  // More than the 1024 bytes of the output buffer in one track.
  TempDir dir;
  std::string path = dir.file("long.mid");
  MidiFile *f = midiFile_openForWrite(path.c_str());
  ASSERT_NE(f, nullptr);
  midiFile_writeHeader(f, 0, 1, 96);
  midiFile_beginTrack(f);
  // Even with running status an event takes at least three bytes, so the track exceeds 3000 bytes
  // and the buffer is emptied several times. The mask keeps the keys within 0 to 127.
  for (int i = 0; i < 1000; ++i)
    midiFile_writeChannelEvent(f, i * 10.0, kMidiNote, 1, i & 127, 64);
  // midiFile_beginTrack is given no length, so the chunk's length is known only here, when its
  // first bytes have long left the buffer. Reading the file back shows whether it is right.
  EXPECT_EQ(midiFile_endTrack(f), 1);
  midiFile_close(f);
  Recorder r;
  const char *error = nullptr;
  EXPECT_EQ(readAll(path, r, &error), 1);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(r.events.size(), 1000u);
  // Steps of 10 ms are 1.92 ticks at this division and the default tempo, so the written times are
  // rounded; the reader is therefore compared with mido and not with i * 10.
  expectSameEvents(sorted(r.events), midoTimes(path));
}

} // namespace
