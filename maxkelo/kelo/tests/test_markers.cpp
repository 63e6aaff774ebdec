// Markers of sound files read and written by maxhost: every cue point comes
// back at its sample through any number of round trips (WAV, AIFF, the
// container's JSON), markers placed in milliseconds land on the last sample
// at or before their time, and AIFF marker names keep what AIFF can hold.
// The files are made and read back by Python's struct (and libsndfile).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "client.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

using namespace kelotest;

namespace {

// The cue points of a layout (JSON): {"seed": s, "count": n} gives n distinct
// samples drawn below the frames, with the first and last sample; a list of
// [sample, label or null] gives those. Sorted by sample.
const char *kCues = R"(import json, random, struct, sys
def cues(layout, frames):
    layout = json.loads(layout)
    if isinstance(layout, dict):
        rng = random.Random(layout['seed'])
        s = set(rng.sample(range(frames), layout['count'])) | {0, frames - 1}
        return [(x, None) for x in sorted(s)]
    return sorted((x, l) for x, l, *rest in layout)
)";

// make: path rate frames layout. A mono 16-bit WAV of silence (its data
// written sparsely) with the layout's cue points, identifier i + 1, and a
// label for each that has one; a third entry [sample, label, note] adds a
// note and a region of 50 samples with that text.
const char *kMake = R"(
path, rate, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + b'\0' * (len(body) & 1)
points = cues(sys.argv[4], frames)
notes = {x: r[0] for x, l, *r in json.loads(sys.argv[4]) if r} if sys.argv[4][0] == '[' else {}
cue, adtl = struct.pack('<I', len(points)), b'adtl'
for i, (x, label) in enumerate(points):
    cue += struct.pack('<II4sIII', i + 1, x, b'data', 0, 0, x)
    if label is not None:
        adtl += chunk(b'labl', struct.pack('<I', i + 1) + label.encode() + b'\0')
    if x in notes:
        text = notes[x].encode() + b'\0'
        adtl += chunk(b'note', struct.pack('<I', i + 1) + text)
        adtl += chunk(b'ltxt', struct.pack('<II4sHHHH', i + 1, 50, b'rgn ', 0, 0, 0, 0) + text)
tail = chunk(b'cue ', cue) + chunk(b'LIST', adtl)
fmt = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 1, rate, 2 * rate, 2, 16))
data = 2 * frames
with open(path, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 4 + len(fmt) + 8 + data + (data & 1) + len(tail)))
    f.write(b'WAVE' + fmt + b'data' + struct.pack('<I', data))
    f.truncate(f.tell() + data + (data & 1))
    f.seek(0, 2)
    f.write(tail)
)";

// The markers of a WAV (cue chunk: sample offset; labl texts) or AIFF file
// (MARK chunk: position, name) as [(sample, name)], in the file's order.
const char *kMarks = R"(
def marks(path):
    d = open(path, 'rb').read()
    aiff = d[:4] == b'FORM'
    p, out, names = 12, [], {}
    while p + 8 <= len(d):
        cid, n = d[p:p + 4], struct.unpack('>I' if aiff else '<I', d[p + 4:p + 8])[0]
        body = d[p + 8:p + 8 + n]
        if cid == b'MARK':
            q = 2
            for i in range(struct.unpack('>H', body[:2])[0]):
                mid, pos, m = struct.unpack('>HIB', body[q:q + 7])
                out.append((pos, body[q + 7:q + 7 + m].split(b'\0')[0].decode()))
                q += 7 + m + ((7 + m) & 1)
        if cid == b'cue ':
            for i in range(struct.unpack('<I', body[:4])[0]):
                f = struct.unpack('<6I', body[4 + 24 * i:28 + 24 * i])
                out.append((f[5], f[0]))
        if cid == b'LIST' and body[:4] == b'adtl':
            q = 4
            while q + 8 <= len(body):
                sid, m = body[q:q + 4], struct.unpack('<I', body[q + 4:q + 8])[0]
                if sid == b'labl':
                    names[struct.unpack('<I', body[q + 8:q + 12])[0]] = \
                        body[q + 12:q + 8 + m].split(b'\0')[0].decode()
                q += 8 + m + (m & 1)
        p += 8 + n + (n & 1)
    return out if aiff else [(x, names.get(i, '')) for x, i in out]
)";

class MarkersTest : public KeloTest {
protected:
  tavotest::TempFolder dir;

  void make(const std::string &name, int rate, long frames, const std::string &layout)
  {
    const tavotest::RunResult r =
        tavotest::runPythonCode(std::string(kCues) + kMake, {dir.file(name), std::to_string(rate),
                                                             std::to_string(frames), layout});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // maxhost on the lines (after "obj c kelo mk"), in dir: its output.
  std::string runScript(const std::string &lines)
  {
    tavotest::writeFile(dir.file("s.maxhost"), "obj c kelo mk\n" + lines);
    tavotest::RunOptions opts;
    opts.cwd = dir.path();
    opts.mergeStderr = true;
    const tavotest::RunResult r = tavotest::runMaxhost(dir.file("s.maxhost"), opts);
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }

  // Python's code, after the helpers, on the arguments and then dir's
  // files: what it prints.
  std::string python(const std::string &code, const std::vector<std::string> &files,
                     std::vector<std::string> args = {})
  {
    for (const std::string &f : files)
      args.push_back(dir.file(f));
    const tavotest::RunResult r = tavotest::runPythonCode(std::string(kCues) + kMarks + code, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

// A file's cue points read, written and read again, three times over, each
// written at the sample it was read from.
TEST_F(MarkersTest, CuePointsComeBackAtTheirSampleTripAfterTrip)
{
  struct Case {
    int rate;
    long frames;
    const char *via; // "wav", "aif", or "json" (then a WAV)
    int count;
  } cases[] = {
      {44100, 441000, "wav", 2000},
      {48000, 480000, "wav", 2000},
      {22050, 220500, "wav", 1000},
      {11025, 110250, "wav", 1000},
      {96000, 960000, "wav", 1000},
      {44100, 441000, "aif", 1000},
      {48000, 480000, "aif", 1000},
      {44100, 441000, "json", 1000},
      {48000, 480000, "json", 1000},
      // ten minutes
      {44100, 26460000, "wav", 2000},
  };
  for (const Case &k : cases) {
    const std::string name =
        std::string(k.via) + " " + std::to_string(k.rate) + " Hz, " + std::to_string(k.frames);
    SCOPED_TRACE(name);
    const std::string layout = "{\"seed\": " + std::to_string(k.rate + k.frames) +
                               ", \"count\": " + std::to_string(k.count) + "}";
    make("t0.wav", k.rate, k.frames, layout);
    const std::string ext = std::string(k.via) == "aif" ? ".aif" : ".wav";
    std::string lines, prev = "t0.wav";
    std::vector<std::string> files;
    for (int trip = 1; trip <= 3; ++trip) {
      const std::string out = "t" + std::to_string(trip) + ext;
      lines += "send c read " + prev + " @loadmarkers 1 @name m\n";
      if (std::string(k.via) == "json")
        lines += "send c write j.json\nsend c read j.json\n";
      lines += "send c writetrack 1 1 " + out + " @writemarkers 1 @markers m-markers\n";
      files.push_back(out);
      prev = out;
    }
    EXPECT_EQ(runScript(lines), "");
    // Per trip: how many cue points more than the first file's, and how many
    // of them are not at their sample.
    EXPECT_EQ(python(R"(
want = [x for x, l in cues(sys.argv[1], int(sys.argv[2]))]
for path in sys.argv[3:]:
    got = [x for x, l in marks(path)]
    print(len(got) - len(want), sum(a != b for a, b in zip(got, want)))
)",
                     files, {layout, std::to_string(k.frames)}),
              "0 0\n0 0\n0 0\n");
  }
}

// Markers placed in milliseconds are written at the last sample at or before
// their time: on the sample where the time is one's (2050 ms at 44.1 kHz is
// sample 90405), on the one before it between two.
TEST_F(MarkersTest, MarkersPlacedInMillisecondsLandOnTheirSample)
{
  struct Case {
    int rate;
    const char *append; // time, value, label of each marker
    const char *samples;
  } cases[] = {
      {44100, "0.03 1 a 250 2 b 250.01 3 c 1000 4 d 2050 5 e", "1 11025 11025 44100 90405"},
      {48000, "0.03 1 a 9.0625 2 b 18.125 3 c 18.13 4 d 1000 5 e", "1 435 870 870 48000"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.rate);
    make("snd.wav", k.rate, 3 * k.rate, "[]");
    EXPECT_EQ(runScript("send c read snd.wav @name snd\n"
                        "send c addtrack 1 cues 100 1 @timetagged 1 @extradata label\n"
                        "send c append 1 cues " +
                        std::string(k.append) +
                        "\n"
                        "send c write p.wav @track 1 @writemarkers 1 @markers cues\n"
                        "send c write p.aif @track 1 @writemarkers 1 @markers cues\n"),
              "");
    const std::string want = std::string(k.samples) + "\n";
    EXPECT_EQ(python("print(*[x for x, l in marks(sys.argv[1])])", {"p.wav"}), want);
    EXPECT_EQ(python("print(*[x for x, l in marks(sys.argv[1])])", {"p.aif"}), want);
  }
}

// A number where a marker's label goes stands for no label: the marker is
// written without one (no cue label "0"), as a marker of a file without a
// label is; a label that is a number is given as a word ("7").
TEST_F(MarkersTest, ANumberWhereALabelGoesWritesAMarkerWithoutOne)
{
  make("snd.wav", 8000, 8000, "[]");
  EXPECT_EQ(runScript("send c read snd.wav @name snd\n"
                      "send c addtrack 1 cues 10 1 @timetagged 1 @extradata label\n"
                      "send c append 1 cues 0 1 a 10 2 0 20 3 \"7\" 30 4 0.5\n"
                      "send c labels 1 cues\n"
                      "send c writetrack 1 1 p.wav @writemarkers 1 @markers cues\n"
                      "send c writetrack 1 1 p.aif @writemarkers 1 @markers cues\n"),
            "c[0]: labels a 7\n");
  const std::string want = "[(0, 'a'), (80, ''), (160, '7'), (240, '')]\n";
  EXPECT_EQ(python("print(marks(sys.argv[1]))", {"p.wav"}), want);
  EXPECT_EQ(python("print(marks(sys.argv[1]))", {"p.aif"}), want);
  // The WAV file names two cue labels, the AIFF file's empty names none.
  EXPECT_EQ(python("print(open(sys.argv[1], 'rb').read().count(b'labl'))", {"p.wav"}), "2\n");
}

// An AIFF marker name holds at most 254 bytes: a longer label is cut there
// (not inside a character) and the write says how many were; a marker
// without a label has an empty name and reads back without one, as from a
// WAV file.
TEST_F(MarkersTest, AiffMarkerNamesHoldEmptyAndCutLabels)
{
  const std::string e = "\xc3\xa9"; // two bytes
  const std::string x300(300, 'x'), y254(254, 'y'), z253 = std::string(253, 'z') + e + "zz";
  make("lab.wav", 8000, 8000,
       "[[10, \"a\"], [20, null], [30, \"" + x300 + "\"], [40, \"" + y254 + "\"], [50, \"" + z253 +
           "\"], [60, null]]");
  const std::string said = runScript("send c read lab.wav @loadmarkers 1 @name m\n"
                                     "send c writetrack 1 1 lab.aif @writemarkers 1 @markers 1\n"
                                     "send c read lab.aif @loadmarkers 1 @name m\n"
                                     "send c write back.json\n");
  EXPECT_EQ(said, "warning: KeLo: 2 cue labels cut to 254 bytes in file '" + dir.file("lab.aif") +
                      "': an AIFF marker name holds at most 254\n");
  // The names in the file, as lengths (a name cut inside its last character
  // would not decode), then the labels read back.
  EXPECT_EQ(
      python("print(*[(x, len(l.encode()), l[:1]) for x, l in marks(sys.argv[1])])", {"lab.aif"}),
      "(10, 1, 'a') (20, 0, '') (30, 254, 'x') (40, 254, 'y') (50, 253, 'z') (60, 0, '')\n");
  EXPECT_EQ(python(R"(
t = json.load(open(sys.argv[1]))['tracks'][1]['buffers'][0]
print(*[len(l.encode()) for l in t['nonNumerics']], t['nonNumerics'][1] == '')
)",
                   {"back.json"}),
            "1 0 254 254 253 0 True\n");
  // One label cut is said as one.
  make("one.wav", 8000, 8000, "[[10, \"" + x300 + "\"], [20, \"b\"]]");
  EXPECT_EQ(runScript("send c read one.wav @loadmarkers 1 @name m\n"
                      "send c writetrack 1 1 one.aif @writemarkers 1 @markers 1\n"),
            "warning: KeLo: 1 cue label cut to 254 bytes in file '" + dir.file("one.aif") +
                "': an AIFF marker name holds at most 254\n");
}

// A cue's marker is at the time its sample has in the track it was read
// into: after the track's offset, and after the frames that the track held
// before; written back from that track, the cue is at its sample again.
TEST_F(MarkersTest, CuesComeBackAtTheirSampleAfterAnOffsetOrEarlierFrames)
{
  struct Case {
    const char *read;
    const char *samples;
  } cases[] = {
      {"send c read t.wav @loadmarkers 1 @name m @sampleoffset 1000\n", "100 200 300"},
      {"send c read t.wav @loadmarkers 1 @name m @sampleoffset -250\n", "100 200 300"},
      {"send c read t.wav @name m\nsend c readinto 1 1 t.wav @loadmarkers 1 @name m\n",
       "8100 8200 8300"},
  };
  make("t.wav", 8000, 8000, "[[100, \"a\"], [200, null], [300, \"c\"]]");
  for (const Case &k : cases) {
    SCOPED_TRACE(k.read);
    EXPECT_EQ(runScript(std::string(k.read) +
                        "send c writetrack 1 1 o.wav @writemarkers 1 @markers m-markers\n"),
              "");
    EXPECT_EQ(python("print(*[x for x, l in marks(sys.argv[1])])", {"o.wav"}),
              std::string(k.samples) + "\n");
  }
}

// An offset at which the markers read would no longer hold their samples is
// not taken, as NaN is not: one that is not finite, or one past the time of
// 2^31 samples at the sound's rate (268435456 ms at 8000 Hz, 48695774.3 ms at
// 44.1 kHz). It is said, and the markers are read at the track's offset, 0.
// Up to that bound, either way, every marker is written back at its sample.
TEST_F(MarkersTest, OffsetsPastWhereAMarkerHoldsItsSampleAreNotTaken)
{
  const std::string notFinite = "warning: KeLo: invalid or missing arguments for track attribute "
                                "@sampleoffset in read message\n";
  auto past = [](const char *given, const char *most, const char *rate) {
    return std::string("warning: KeLo: invalid track attribute @sampleoffset ") + given +
           " in read message: a marker's time holds its sample up to " + most +
           " ms either way (2^31 samples at " + rate + " Hz)\n";
  };
  struct Case {
    int rate;
    const char *offset;
    std::string said; // empty: taken
  } cases[] = {
      {8000, "inf", notFinite},
      {8000, "-inf", notFinite},
      {8000, "nan", notFinite},
      {8000, "1e300", past("1e+300", "268435456", "8000")},
      {8000, "-1e300", past("-1e+300", "268435456", "8000")},
      {8000, "268435457", past("268435457", "268435456", "8000")},
      {8000, "268435456", ""},
      {8000, "-268435456", ""},
      {44100, "48695775", past("48695775", "48695774.33106576", "44100")},
      {44100, "48695774", ""},
      {44100, "-48695774", ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.rate) + " Hz, @sampleoffset " + k.offset);
    const std::string layout = "{\"seed\": " + std::to_string(k.rate) + ", \"count\": 200}";
    make("t.wav", k.rate, 2 * k.rate, layout);
    const std::string out =
        runScript(std::string("send c read t.wav @loadmarkers 1 @name m @sampleoffset ") +
                  k.offset + "\nsend c writetrack 1 1 o.wav @writemarkers 1 @markers m-markers\n");
    EXPECT_EQ(out, k.said);
    // How many cue points more than the file's, and how many not at their
    // sample.
    EXPECT_EQ(python(R"(
want = [x for x, l in cues(sys.argv[1], int(sys.argv[2]))]
got = [x for x, l in marks(sys.argv[3])]
print(len(got) - len(want), sum(a != b for a, b in zip(got, want)))
)",
                     {"o.wav"}, {layout, std::to_string(2 * k.rate)}),
              "0 0\n");
  }
}

// Why a track of 8000 Hz at that offset takes no markers.
std::string offsetPast(const char *offset)
{
  return std::string("the track's @sampleoffset ") + offset +
         " is past where a marker's time holds its sample, 268435456 ms either way (2^31 "
         "samples at 8000 Hz)";
}

// Markers read into a track whose offset is past the time of 2^31 samples
// (268435456 ms at 8000 Hz), its own or set before, after its frames, would
// all be at one sample: the sound is read, its markers are not, and it is
// said. Up to the bound they are read, and written back at their samples.
TEST_F(MarkersTest, MarkersAreNotReadIntoATrackWhoseOffsetIsPastTheirBound)
{
  make("t.wav", 8000, 8000, "[[100, \"a\"], [200, null], [300, \"c\"]]");
  const std::string notRead =
      "warning: KeLo: markers of file '" + dir.file("t.wav") + "' not read: ";
  const std::string setOffset = "send c read t.wav @name m\nsend c setattribute 1 1 @sampleoffset ";
  const std::string readInto = "send c readinto 1 1 t.wav @loadmarkers 1 @name m";
  struct Case {
    std::string lines;
    std::string said;
    const char *tracks;  // names and sizes
    const char *samples; // written back from the track, when read
  } cases[] = {
      {"send c read t.wav @name m @sampleoffset 1e300\n" + readInto + "\n",
       notRead + offsetPast("1e+300") + "\n", "m 16000", nullptr},
      {setOffset + "-1e300\n" + readInto + "\n", notRead + offsetPast("-1e+300") + "\n", "m 16000",
       nullptr},
      {setOffset + "268435457\n" + readInto + "\n", notRead + offsetPast("268435457") + "\n",
       "m 16000", nullptr},
      // The read's own offset refused, the track's past the bound too.
      {"send c read t.wav @name m @sampleoffset 1e300\n" + readInto + " @sampleoffset 1e301\n",
       "warning: KeLo: invalid track attribute @sampleoffset 1e+301 in readinto message: a "
       "marker's time holds its sample up to 268435456 ms either way (2^31 samples at 8000 Hz)\n" +
           notRead + offsetPast("1e+300") + "\n",
       "m 16000", nullptr},
      {setOffset + "268435456\n" + readInto + "\n", "", "m 16000 m-markers 3", "8100 8200 8300"},
      {setOffset + "-268435456\n" + readInto + "\n", "", "m 16000 m-markers 3", "8100 8200 8300"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.lines);
    std::string lines = k.lines + "send c write back.json\n";
    if (k.samples)
      lines += "send c writetrack 1 1 o.wav @writemarkers 1 @markers m-markers\n";
    EXPECT_EQ(runScript(lines), k.said);
    EXPECT_EQ(python(R"(
print(*[f"{t['name']} {t['buffers'][0]['size']}" for t in json.load(open(sys.argv[1]))['tracks']])
)",
                     {"back.json"}),
              std::string(k.tracks) + "\n");
    if (k.samples) {
      EXPECT_EQ(python("print(*[x for x, l in marks(sys.argv[1])])", {"o.wav"}),
                std::string(k.samples) + "\n");
    }
  }
}

// A sound written with marker options that give no marker track writes the
// cue points of its own file (its "meta_" info) as they were, and says so;
// a sound whose file had none writes none, and says that.
TEST_F(MarkersTest, AWriteWithoutAMarkerTrackSaysWhatCuePointsItWrote)
{
  make("t.wav", 8000, 8000, "[[100, \"a\"], [200, null], [300, \"c\"]]");
  make("bare.wav", 8000, 8000, "[]");
  const std::string own = "[(100, 'a'), (200, ''), (300, 'c')]";
  struct Case {
    const char *read, *options, *file;
    const char *reason; // of the one warning
    bool kept;          // the cue points of the track's own file written
  } cases[] = {
      {"t.wav", "@writemarkers 1", "o.wav", "no marker track given (@markers)", true},
      {"t.wav", "@writemarkers 1", "o.aif", "no marker track given (@markers)", true},
      {"t.wav", "@writemarkers 1 @markers nosuch", "o.wav", "invalid marker track name 'nosuch'",
       true},
      {"t.wav", "@markers nosuch", "o.wav", "@markers needs @writemarkers 1", true},
      {"bare.wav", "@writemarkers 1", "o.wav", "no marker track given (@markers)", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.read) + " " + k.options + " into " + k.file);
    const std::string said =
        runScript(std::string("send c read ") + k.read + "\nsend c writetrack 1 1 " + k.file + " " +
                  k.options + "\n");
    const std::string path = dir.file(k.file);
    EXPECT_EQ(said, k.kept ? "warning: KeLo: no markers written into file '" + path + "': " +
                                 k.reason + "; it holds the cue points of the track's own file\n"
                           : "warning: KeLo: no cue points written into file '" + path +
                                 "': " + k.reason + "\n");
    EXPECT_EQ(python("print(marks(sys.argv[1]))", {k.file}), (k.kept ? own : "[]") + "\n");
  }
}

// Written from a sound whose offset is past the bound, the markers would all
// be at its first sample: no cue point is written (nor the file's old ones,
// which they replace), the sound is, and it is said.
TEST_F(MarkersTest, MarkersAreNotWrittenFromASoundWhoseOffsetIsPastTheirBound)
{
  make("t.wav", 8000, 8000, "[[100, \"a\"], [200, null], [300, \"c\"]]");
  struct Case {
    const char *read; // options of the read, then the offset set
    const char *offset;
    const char *file;
    const char *refused; // the offset as said, or null: the markers written
    const char *marks;
  } cases[] = {
      {"", "1e300", "o.wav", "1e+300", "[]"},
      {"", "-1e300", "o.aif", "-1e+300", "[]"},
      {" @sampleoffset 268435456", "268435457", "o.wav", "268435457", "[]"},
      {" @sampleoffset 268435456", "268435456", "o.wav", nullptr,
       "[(100, 'a'), (200, ''), (300, 'c')]"},
      {" @sampleoffset -268435456", "-268435456", "o.aif", nullptr,
       "[(100, 'a'), (200, ''), (300, 'c')]"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.read) + " then " + k.offset + " into " + k.file);
    const std::string said =
        runScript(std::string("send c read t.wav @loadmarkers 1 @name m") + k.read +
                  "\nsend c setattribute 1 1 @sampleoffset " + k.offset +
                  "\nsend c writetrack 1 1 " + k.file + " @writemarkers 1 @markers m-markers\n");
    EXPECT_EQ(said, k.refused ? "warning: KeLo: no cue points written into file '" +
                                    dir.file(k.file) + "': " + offsetPast(k.refused) + "\n"
                              : std::string());
    EXPECT_EQ(python("print(marks(sys.argv[1]))", {k.file}), std::string(k.marks) + "\n");
    // The sound, as libsndfile reads it.
    SF_INFO info = {};
    SNDFILE *sf = sf_open(dir.file(k.file).c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    sf_close(sf);
    EXPECT_EQ(info.frames, 8000);
  }
}

// Markers written from a marker track replace the cues that the sound's
// track info holds from its file: neither the old cue points nor their
// labels, notes or regions are written beside them. Without a marker track
// written, the file's cues, notes included, go back as they were read.
TEST_F(MarkersTest, MarkersWrittenFromATrackReplaceTheFilesOldCues)
{
  make("in.wav", 8000, 8000,
       "[[100, \"a\"], [200, \"b\", \"note on b\"], [300, \"c\"], [400, null, \"r\"]]");
  EXPECT_EQ(runScript("send c read in.wav @loadmarkers 1 @name m\n"
                      "send c addtrack 1 new 10 1 @timetagged 1 @extradata label\n"
                      "send c append 1 new 25 1 x 50 2 y\n"
                      "send c writetrack 1 1 new.wav @writemarkers 1 @markers new\n"
                      "send c writetrack 1 1 new.aif @writemarkers 1 @markers new\n"
                      "send c writetrack 1 1 old.wav\n"),
            "");
  // The markers, then the ids of the other chunks (WAV: the adtl list's
  // parts; AIFF: the chunks) and the texts of the WAV's notes.
  const std::string chunks = R"(
for path in sys.argv[1:]:
    d, p, ids, texts = open(path, 'rb').read(), 12, [], []
    aiff = d[:4] == b'FORM'
    while p + 8 <= len(d):
        cid, n = d[p:p + 4], struct.unpack('>I' if aiff else '<I', d[p + 4:p + 8])[0]
        body = d[p + 8:p + 8 + n]
        if aiff:
            ids.append(cid.decode())
        elif cid == b'LIST' and body[:4] == b'adtl':
            q = 4
            while q + 8 <= len(body):
                sid, m = body[q:q + 4], struct.unpack('<I', body[q + 4:q + 8])[0]
                ids.append(sid.decode())
                if sid == b'note':
                    texts.append(body[q + 12:q + 8 + m].split(b'\0')[0].decode())
                q += 8 + m + (m & 1)
        p += 8 + n + (n & 1)
    print(marks(path), *[i for i in ids if i not in ('COMM', 'SSND')], texts)
)";
  EXPECT_EQ(python(chunks, {"new.wav", "new.aif", "old.wav"}),
            "[(200, 'x'), (400, 'y')] labl labl []\n"
            "[(200, 'x'), (400, 'y')] MARK []\n"
            "[(100, 'a'), (200, 'b'), (300, 'c'), (400, '')] labl labl labl note note ltxt ltxt "
            "['note on b', 'r']\n");
}

// A WAV cue point's place in play order is where other readers put it: a
// cue written is at its sample there as in its sample offset, in the data
// chunk from its start (a PCM file without a playlist); a file's own cue
// chunk, written back without markers from a track, is as it was.
TEST_F(MarkersTest, WavCuePointsArePlacedAtTheirSampleForEveryReader)
{
  // The file's cues at 100, 200, 300, their places in play order 0, 1, 2 (as
  // a playlist could order them); a marker track of its own.
  make("in.wav", 8000, 8000, "[[100, \"a\"], [200, null], [300, \"c\"]]");
  python(R"(
d = bytearray(open(sys.argv[1], 'rb').read())
p = d.find(b'cue ') + 12
for i in range(struct.unpack('<I', d[p - 4:p])[0]):
    struct.pack_into('<I', d, p + 24 * i + 4, i)
open(sys.argv[1], 'wb').write(d)
)",
         {"in.wav"});
  EXPECT_EQ(runScript("send c read in.wav @loadmarkers 1 @name m\n"
                      "send c addtrack 1 own 10 1 @timetagged 1 @extradata label\n"
                      "send c append 1 own 12.5 1 x 250 2 y 999.99 3 z\n"
                      "send c writetrack 1 1 own.wav @writemarkers 1 @markers own\n"
                      "send c writetrack 1 1 read.wav @writemarkers 1 @markers m-markers\n"
                      "send c writetrack 1 1 kept.wav\n"
                      "send c writetrack 1 1 a.aif @writemarkers 1 @markers m-markers\n"
                      "send c read a.aif @name s\n"
                      "send c writetrack 1 1 fromaiff.wav\n"),
            "");
  struct Case {
    const char *file;
    const char *cues; // identifier, place, chunk, chunk start, block start, sample offset
  } cases[] = {
      {"own.wav", "(1, 100, 'data', 0, 0, 100) (2, 2000, 'data', 0, 0, 2000) "
                  "(3, 7999, 'data', 0, 0, 7999)"},
      {"read.wav",
       "(1, 100, 'data', 0, 0, 100) (2, 200, 'data', 0, 0, 200) (3, 300, 'data', 0, 0, 300)"},
      {"kept.wav", "(1, 0, 'data', 0, 0, 100) (2, 1, 'data', 0, 0, 200) (3, 2, 'data', 0, 0, 300)"},
      {"fromaiff.wav",
       "(1, 100, 'data', 0, 0, 100) (2, 200, 'data', 0, 0, 200) (3, 300, 'data', 0, 0, 300)"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.file);
    EXPECT_EQ(python(R"(
d, p = open(sys.argv[1], 'rb').read(), 12
while p + 8 <= len(d):
    cid, n = d[p:p + 4], struct.unpack('<I', d[p + 4:p + 8])[0]
    if cid == b'cue ':
        for i in range(struct.unpack('<I', d[p + 8:p + 12])[0]):
            f = struct.unpack('<II4sIII', d[p + 12 + 24 * i:p + 36 + 24 * i])
            print((f[0], f[1], f[2].decode()) + f[3:], end=' ')
    p += 8 + n + (n & 1)
print()
)",
                     {k.file}),
              std::string(k.cues) + " \n");
    // libsndfile's place and sample offset of each cue.
    SF_INFO info = {};
    SNDFILE *sf = sf_open(dir.file(k.file).c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    SF_CUES cues;
    ASSERT_EQ(sf_command(sf, SFC_GET_CUE, &cues, sizeof(cues)), SF_TRUE);
    std::string got;
    for (uint32_t i = 0; i < cues.cue_count; ++i)
      got += "(" + std::to_string(cues.cue_points[i].indx) + ", " +
             std::to_string(cues.cue_points[i].position) + ", 'data', 0, 0, " +
             std::to_string(cues.cue_points[i].sample_offset) + ") ";
    sf_close(sf);
    EXPECT_EQ(got, std::string(k.cues) + " ");
  }
}

} // namespace
