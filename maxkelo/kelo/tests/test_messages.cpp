// Conventions of container messages: buffer and track arguments, options,
// "@keep", sorted times, and the read and write messages through the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "client.h"
#include "kelo/keloMessages.h"
#include "kelo/keloTrackCommands.h"
#include "kelocore/keloContainerCore.h"
#include "testing/run.h"
#include "testing/tempdir.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

using kelotest::num;
using kelotest::word; // not the global union word

// The tests call the message handlers directly on x, the container "msgs", except for those that
// hand a script to runMaxhostScript. Both styles check what a message returns, sends or prints.
// Arguments in messages count buffers and tracks from 1, while the functions called on x count
// from 0, so buffer 2 in a message is index 1 in the checks.
class MessagesTest : public OwnedContainerTest {
protected:
  void SetUp() override
  {
    KeloTest::SetUp();
    own("msgs");
    // The buffers must exist before index 1 can be named, and the track comes last: the tests find
    // "t" as track 0 in all three buffers.
    maxKelo_xSetNumBuffers(x, 3);
    keloContainer_setBufferName(&x->container, 1, gensym("two"));
    maxKelo_xAddTrackEmpty(x, -1, gensym("t"), 10, 1, 1, 0, 0, 0);
    // The tests count console lines exactly, so nothing printed during set-up may remain.
    maxapi_host::clear_console();
  }
};

// A number is cut to an integer and lowered by one: 2.9 becomes 2, then index 1. A word is looked
// up among the buffer names.
TEST_F(MessagesTest, BufferArguments)
{
  struct Case {
    t_atom arg;
    // Smallest index the caller accepts. Argument 0 gives index -1, which is an error when the
    // lowest is 0 and passes unchanged when it is -1.
    int lowest;
    int index;
    const char *text; // expected console text, or null
  } cases[] = {
      {num(0), 0, KELO_INVALID_INDEX, "invalid buffer index 0 in test message"},
      {num(0), -1, -1, nullptr},
      {num(2.9), 0, 1, nullptr},
      {num(3), 0, 2, nullptr},
      {num(4), 0, KELO_INVALID_INDEX, "invalid buffer index 4 in test message"},
      {word("two"), 0, 1, nullptr},
      {word("none"), 0, KELO_INVALID_INDEX, "invalid buffer name 'none' in test message"},
  };
  for (const Case &c : cases) {
    maxapi_host::clear_console();
    EXPECT_EQ(maxKelo_getBufferArg(x, &c.arg, c.lowest, gensym("test")), c.index);
    if (c.text) {
      EXPECT_EQ(tavotest::countConsole(c.text, Console_kind::error), 1) << c.text;
    } else {
      // A valid argument must leave the console empty, not merely free of errors.
      EXPECT_EQ(maxapi_host::console().size(), 0u) << tavotest::consoleText();
    }
  }
  // Track arguments accept names in the same way: "t" is the first track, index 0.
  t_atom t = word("t");
  EXPECT_EQ(maxKelo_getTrackArg(x, &t, 0, gensym("test")), 0);
  // Turning reports off silences the console but not the result: the caller still gets
  // KELO_INVALID_INDEX and has to test for it.
  x->reportErrors = 0;
  maxapi_host::clear_console();
  t_atom zero = num(0);
  EXPECT_EQ(maxKelo_getBufferArg(x, &zero, 0, gensym("test")), KELO_INVALID_INDEX);
  EXPECT_EQ(maxapi_host::console().size(), 0u); // nothing while errors are off
  x->reportErrors = 1;
}

TEST_F(MessagesTest, KeepOptionAndOptionRemoval)
{
  struct Case {
    std::vector<t_atom> args;
    // Keeping is the default when the option or its value is absent. With a value, the number 1
    // after cutting (1.5 counts) or the word yes gives 1, while 2 gives 0 like 0 and no.
    int keep;
  } cases[] = {
      {{}, 1},
      {{word("@keep"), num(0)}, 0},
      {{word("@keep"), word("no")}, 0},
      {{word("@keep"), num(2)}, 0},
      {{word("@keep"), num(1)}, 1},
      {{word("@keep"), word("yes")}, 1},
      {{word("@keep"), num(1.5)}, 1},
      {{num(3), word("@keep")}, 1}, // last atom: no value
  };
  for (const Case &c : cases)
    EXPECT_EQ(maxKelo_getKeepOption(x, (long)c.args.size(), c.args.data()), c.keep);

  // Removal takes the option name and its values up to the next word with "@", and closes the gap
  // in place. Here "@a 2 3" goes, leaving 1 @b 4, so the new count is 3 and "@b" moves from
  // position 4 to 1. The vector keeps its old size, so the returned count is what tells how many
  // atoms are valid.
  std::vector<t_atom> a = {num(1), word("@a"), num(2), num(3), word("@b"), num(4)};
  EXPECT_EQ(maxKelo_removeOption((long)a.size(), a.data(), gensym("@a")), 3);
  EXPECT_EQ(a[1].a_w.w_sym, gensym("@b"));
  std::vector<t_atom> b = {num(1), word("@a")};
  EXPECT_EQ(maxKelo_removeOption((long)b.size(), b.data(), gensym("@a")), 2); // no value: stays

  // Reading stops at the first atom that is not a number: 30 10 20 are taken and sorted to 10 20
  // 30, and the 5 after "x" is never reached. The return value is the count of times written to
  // out.
  std::vector<t_atom> times = {num(30), num(10), num(20), word("x"), num(5)};
  double out[8];
  ASSERT_EQ(maxKelo_getSortedTimes(out, (long)times.size(), times.data()), 3);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[2], 30);
  // Positional arguments end at the first "@" word. After the removal above a[0] is 1 and a[1] is
  // "@b", so the count is 1, and the attributes that follow raise a warning naming the message.
  EXPECT_EQ(maxKelo_countPositionalArgs(x, gensym("m"), (long)a.size(), a.data(), 0), 1);
  EXPECT_EQ(tavotest::countConsole("ignored track attributes in message m", Console_kind::warning),
            1);
}

TEST_F(MessagesTest, MissingArgumentsNameTheContainer)
{
  // A count of zero comes with a null argument pointer, so the handler must check the count before
  // it reads an atom.
  maxKelo_readBufferMessage(x, gensym("readbuffer"), 0, nullptr);
  EXPECT_EQ(tavotest::countConsole("missing argument in readbuffer message to KeLo container msgs",
                                   Console_kind::error),
            1)
      << tavotest::consoleText();
  EXPECT_EQ(maxKelo_readTrackMessage(x, gensym("readtrack"), 0, nullptr), -1);
}

TEST_F(MessagesTest, BufferMessages)
{
  // Turns the notifications heard so far into "name buffer" strings and empties the list, so the
  // next call sees just what came after. The buffer is an index from 0, or -1 when the
  // notification names no single buffer.
  auto heard = [&] {
    std::vector<std::string> v;
    for (const Heard &h : *client->heard)
      v.push_back(h.name + " " + std::to_string(h.buffer));
    client->heard->clear();
    return v;
  };
  using V = std::vector<std::string>;
  using A = std::vector<t_atom>;
  // The cases run in order on one container and build on each other. Names a, b, c fill the three
  // buffers and d is left over. Moving buffer 3 to place 1 gives c a b, and copying buffer 1
  // appends "copy" at index 3, the index that clearBuffer then reports. Reordering or inserting a
  // case changes what the later ones and the checks after the loop find.
  struct Case {
    void (*handler)(MaxKelo *, t_symbol *, long, t_atom *);
    A args;
    // Compared as a whole, so an extra, missing or reordered notification fails the case. An empty
    // list means that the message must notify nobody, as for a buffer moved to its own place.
    V notifications;
    const char *text; // console text expected, or null
  } cases[] = {
      {maxKelo_renameBuffer, {num(2), word("two")}, {}, nullptr}, // its own name
      {maxKelo_renameBuffer,
       {num(1), word("two")},
       {"KeLoBufferNameChanged 0"},
       "cannot rename buffer to name of existing buffer two"},
      {maxKelo_setBufferNames,
       {word("a"), word("b"), word("c"), word("d")},
       {"KeLoBufferNameChanged 0", "KeLoBufferNameChanged 1", "KeLoBufferNameChanged 2"},
       nullptr},
      {maxKelo_setBufferInfo,
       {num(0), word("gain"), num(0.5)},
       {"KeLoBufferInfoChanged -1"},
       nullptr},
      {maxKelo_addBuffer,
       {word("a")},
       {"KeLoNumBuffersChanged -1"},
       "cannot create buffer a (name is already taken)"},
      {maxKelo_moveBuffer, {num(2), num(2)}, {}, nullptr},
      {maxKelo_moveBuffer, {num(3), num(1)}, {"KeLoContentChanged -1"}, nullptr},
      {maxKelo_copyBuffer, {num(1), word("copy")}, {"KeLoContentChanged -1"}, nullptr},
      {maxKelo_clearBuffer, {word("copy")}, {"KeLoContentChanged 3"}, nullptr},
      {maxKelo_renameBuffer, {num(9), word("x")}, {}, "invalid buffer index 9 in test message"},
  };
  for (Case &c : cases) {
    maxapi_host::clear_console();
    // Empties the list here too, so that a case starts from nothing whatever happened before it.
    client->heard->clear();
    c.handler(x, gensym("test"), (long)c.args.size(), c.args.data());
    EXPECT_EQ(heard(), c.notifications) << tavotest::consoleText();
    if (c.text) {
      EXPECT_EQ(tavotest::countConsole(c.text, Console_kind::error), 1) << tavotest::consoleText();
    }
  }
  EXPECT_EQ(keloContainer_getBufferName(&x->container, 0), gensym("c")); // moved to the front
  EXPECT_EQ(keloContainer_getBufferName(&x->container, 3), gensym("copy"));
  t_atom v;
  // The info was set with buffer argument 0, which addresses the container itself, so it is read
  // back from there.
  EXPECT_EQ(keloContainer_getBufferInfo(&x->container, gensym("gain"), &v, 1), 1);
  // Three buffers from the set-up and one from copyBuffer: the refused addBuffer added none.
  EXPECT_EQ(maxKelo_xGetNumBuffers(x), 4);

  // Clearing keeps one buffer and the tracks, all empty.
  KeLoTrackSt *t = maxKelo_xGetTrack(x, 1, 0);
  // Gives a track some frames, so that the clearing below has content to drop. The track is
  // released before maxKelo_clear changes the container it belongs to.
  keloTrack_append(t, 3);
  keloTrack_changed(t);
  maxKelo_xTrkRelease(t);
  maxKelo_clear(x);
  EXPECT_EQ(maxKelo_xGetNumBuffers(x), 1);
  EXPECT_EQ(maxKelo_xGetNumTracks(x), 1);
  // The buffer that stays loses its name as well.
  EXPECT_EQ(keloContainer_getBufferName(&x->container, 0), nullptr);
  // Removing the only buffer leaves one buffer without tracks.
  A one = {num(1)};
  maxKelo_removeBuffer(x, gensym("removebuffer"), 1, one.data());
  EXPECT_EQ(maxKelo_xGetNumTracks(x), 0);
  // The list still holds what maxKelo_clear sent, so just the last entry is compared. Calling
  // heard also empties the list, which the check after insertBuffer relies on.
  EXPECT_EQ(heard().back(), "KeLoNumBuffersChanged -1");
  // Inserting into a container without tracks does nothing.
  maxKelo_insertBuffer(x, gensym("insertbuffer"), 1, one.data());
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(maxKelo_xGetNumBuffers(x), 1);
}

TEST_F(MessagesTest, WriteTrackTakesItsBufferFromTheOption)
{
  // Buffer b holds b + 1 frames: the lines written tell the buffer.
  for (int b = 0; b < 3; ++b) {
    KeLoTrackSt *t = maxKelo_xGetTrack(x, b, 0);
    keloTrack_append(t, b + 1);
    keloTrack_changed(t);
    maxKelo_xTrkRelease(t);
  }
  tavotest::TempFolder dir;
  const std::string path = dir.file("w.txt");
  const t_atom F = word(path.c_str());
  // The positional arguments are buffer, track and file; "@buffer" overrides the first. What
  // happens with a wrong option value depends on its kind: an unknown number is dropped and the
  // argument counts, but an unknown name selects all buffers. Several tracks do not fit one text
  // file, so that case ends with -5 and no lines.
  struct Case {
    std::vector<t_atom> args;
    // The line count identifies the buffer: 3 lines can only come from index 2. A count of 0
    // stands for nothing written.
    int result, lines;
    const char *text;    // console text expected, or null
    const char *warning; // the one warning expected, or null for none
  } cases[] = {
      {{num(1), num(1), F}, 0, 1, nullptr, nullptr},
      {{num(1), num(1), F, word("@buffer"), num(3)}, 0, 3, nullptr, nullptr},
      {{num(1), num(1), F, word("@buffer"), word("two")}, 0, 2, nullptr, nullptr},
      // "@track" is ignored, and told.
      {{num(1), num(1), F, word("@track"), num(5)},
       0,
       1,
       nullptr,
       "ignored @track in writetrack message: track 1 is written"},
      // A number beyond the buffers leaves the buffer argument in force.
      {{num(2), num(1), F, word("@buffer"), num(7)},
       0,
       2,
       nullptr,
       "invalid buffer index 7 in writetrack message: buffer 2 is written"},
      {{num(1), num(1), F, word("@buffer"), word("nobody")},
       -5,
       0,
       "cannot write data of multiple tracks into text file",
       "invalid buffer name 'nobody' in writetrack message: all buffers are selected"},
      {{num(4), num(1), F}, 0, 0, "invalid buffer index 4 in writetrack message", nullptr},
      {{num(1)}, -1, 0, "missing argument in writetrack message to KeLo container msgs", nullptr},
  };
  for (Case &c : cases) {
    maxapi_host::clear_console();
    // Without this, a case that writes nothing would count the lines left by the case before it.
    std::filesystem::remove(path);
    EXPECT_EQ(
        maxKelo_writeTrackMessage(x, gensym("writetrack"), (long)c.args.size(), c.args.data()),
        c.result)
        << tavotest::consoleText();
    EXPECT_EQ(tavotest::lines(tavotest::readFile(path)).size(), (size_t)c.lines)
        << tavotest::consoleText();
    if (c.text) {
      EXPECT_EQ(tavotest::countConsole(c.text, Console_kind::error), 1) << tavotest::consoleText();
    }
    // Collects all warnings instead of looking for one text, so an unexpected second warning fails
    // the case too.
    std::vector<std::string> warnings, want;
    for (const auto &l : maxapi_host::console())
      if (l.kind == Console_kind::warning)
        warnings.push_back(l.text);
    if (c.warning)
      want.push_back(c.warning);
    EXPECT_EQ(warnings, want);
  }
}

TEST_F(MessagesTest, BoxReadsAndWritesThroughMaxhost)
{
  tavotest::TempFolder dir;
  std::string wav = dir.file("tone.wav");
  // 0.01 seconds at 8000 samples per second make 80 samples, which become 80 frames and so the 80
  // lines expected in the text file.
  tavotest::RunResult sox = tavotest::run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b",
                                           "16", wav, "synth", "0.01", "sine", "440"});
  ASSERT_EQ(sox.status, 0) << sox.err;
  std::string script = "obj c kelo boxed\n"
                       "send c read " +
                       wav +
                       " @name snd\n"
                       "send c write " +
                       dir.file("take.txt") +
                       "\n"
                       "send c writetracks " +
                       dir.file("take.txt") +
                       "\n"
                       "send c write " +
                       dir.file("take") +
                       "\n"
                       "send c readbuffer 0\n";
  tavotest::RunResult r = tavotest::runMaxhostScript(script);
  EXPECT_NE(r.out.find("invalid buffer index 0 in readbuffer message"), std::string::npos)
      << r.out << r.err;
  // Written by the plain write message, one line per frame.
  EXPECT_EQ(tavotest::lines(tavotest::readFile(dir.file("take.txt"))).size(), 80u);
  // With writetracks the track name goes between the base name and the extension: take.txt and
  // track snd give take-snd.txt.
  EXPECT_TRUE(std::filesystem::exists(dir.file("take-snd.txt")));
  // A file name without an extension gets .kelo appended.
  EXPECT_TRUE(std::filesystem::exists(dir.file("take.kelo")));
}

// Container files whose numbers have zero digits only and any exponent, read
// by message: each reads as zero (a count of zero buffers keeps one), with no
// undefined behaviour on the way.
TEST_F(MessagesTest, JsonZerosWithAnyExponentReadThroughMaxhost)
{
  // The number is pasted into the file as text, so its spelling reaches the JSON reader untouched.
  // The case 3e0 is the counterpart: a zero exponent must not turn a nonzero number into zero.
  const struct {
    const char *number, *says;
  } cases[] = {
      {"0e300", "(1 buffer x 0 tracks)"},      {"0e+70", "(1 buffer x 0 tracks)"},
      {"-0.000e-70", "(1 buffer x 0 tracks)"}, {"0.0E99999", "(1 buffer x 0 tracks)"},
      {"3e0", "(3 buffers x 0 tracks)"},
  };
  tavotest::RunOptions opts;
  // A sanitizer reports to stderr, so both streams are merged to let the search for "runtime
  // error" see it.
  opts.mergeStderr = true;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.number);
    tavotest::TempFolder dir;
    const std::string n = c.number, path = dir.file("z.json");
    // The same number stands as the buffer count, in an array and in an array nested in an object,
    // so it is parsed at several depths and not just where its value is used.
    ASSERT_TRUE(tavotest::writeFile(path, "{\"format\": \"kelojson1\", \"numBuffers\": " + n +
                                              ", \"x\": [" + n + ", {\"y\": [" + n + "]}]}"));
    const tavotest::RunResult r = tavotest::runMaxhostScript(
        "obj c kelo zeros\nsend c read " + path + "\nsend c info\n", opts);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("KeLo container 'zeros' ") + c.says), std::string::npos)
        << r.out;
  }
}

TEST_F(MessagesTest, GetAndDumpSendFrames)
{
  tavotest::TempFolder dir;
  std::string data = dir.file("d.txt");
  tavotest::writeFile(data, "1 2\n3 4\n5 6\n");
  // The file gives three frames of two values. After buffer and track come a start frame and a
  // count: -1 alone is the last frame, "0 -2" starts at frame 0 and leaves out the last two, and
  // "1 0" runs from frame 1 to the end.
  std::string script = "obj c kelo gets\n"
                       "send c read " +
                       data +
                       "\n"
                       "send c get 1 1\n"
                       "send c get 1 1 -1\n"
                       "send c get 1 1 0 -2\n"
                       "send c get 1 1 1 0\n"
                       "send c dump 1 1\n"
                       "send c get\n";
  tavotest::RunResult r = tavotest::runMaxhostScript(script);
  std::vector<std::string> lines = tavotest::lines(r.out);
  std::vector<std::string> expected = {"c[0]: list 1 2 3 4 5 6", "c[0]: list 5 6", "c[0]: list 1 2",
                                       "c[0]: list 3 4 5 6",     "c[0]: index 0",  "c[0]: list 1 2",
                                       "c[0]: index 1",          "c[0]: list 3 4", "c[0]: index 2",
                                       "c[0]: list 5 6",         "c[0]: dumpdone"};
  for (const std::string &e : expected)
    EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e << "\n" << r.out;
  // Position of the first line equal to e, used to compare the order of two lines. It is called
  // after the loop has checked that the expected lines are present.
  auto at = [&](const std::string &e) {
    return std::find(lines.begin(), lines.end(), e) - lines.begin();
  };
  // The dumpdone message marks the end, so it must follow the last frame.
  EXPECT_LT(at("c[0]: index 2"), at("c[0]: dumpdone"));
  EXPECT_NE(r.out.find("missing argument in get message to KeLo container gets"), std::string::npos)
      << r.out;
}

TEST_F(MessagesTest, FrameRangesAndSelectionsAreClipped)
{
  // The first of these tracks has 2 x 2 values per frame. The second has one value and, through
  // the second of the three closing flags, a time tag per frame.
  int s = maxKelo_xAddTrackEmpty(x, -1, gensym("five"), 10, 2, 2, 0, 0, 0);
  int m = maxKelo_xAddTrackEmpty(x, -1, gensym("tags"), 10, 1, 1, 0, 1, 0);
  KeLoTrackSt *sampled = maxKelo_xGetTrack(x, 0, s);
  keloTrack_append(sampled, 5);
  keloTrack_changed(sampled);
  for (int e = 0; e < 4; ++e)
    sampled->mxData[e] = (float)(e + 1); // frame 0: rows (1 2) (3 4)
  KeLoTrackSt *tagged = maxKelo_xGetTrack(x, 0, m);
  keloTrack_append(tagged, 3);
  keloTrack_changed(tagged);
  for (int f = 0; f < 3; ++f)
    tagged->timeTags[f] = 10.0 * (f + 1); // 10 20 30
  struct Range {
    KeLoTrackSt *track;
    std::vector<t_atom> args;
    // With byTime the first argument is a time, and the range starts at the last frame not later
    // than it: 25 lies between the tags 20 and 30, so the start is index 1. Without it the
    // argument is a frame index, and -1 counts from the end: frame 4 of 5. A count of 0 means up
    // to the end, and too large a count is cut, so 99 from frame 1 gives 4.
    int byTime, start, count;
  } ranges[] = {
      {sampled, {}, 0, 0, 5},
      {sampled, {num(2)}, 0, 2, 1},
      {sampled, {num(2), num(0)}, 0, 2, 3},
      {sampled, {num(0), num(-2)}, 0, 0, 3},
      {sampled, {num(-1)}, 0, 4, 1},
      {sampled, {num(-9)}, 0, 0, 1},
      {sampled, {num(1), num(99)}, 0, 1, 4},
      {tagged, {num(25)}, 1, 1, 1},
      {tagged, {num(25), num(0)}, 1, 1, 2},
      {tagged, {num(5)}, 1, 0, 0}, // before the first frame: none
      {tagged, {num(5), num(2)}, 1, 0, 0},
  };
  for (Range &r : ranges) {
    int start = -1, count = -1;
    keloTrack_parseFrameRange(r.track, (long)r.args.size(), r.args.data(), &start, &count,
                              r.byTime);
    EXPECT_EQ(count, r.count) << r.args.size() << " " << r.byTime;
    // An empty range has no meaningful start, so it is compared just for ranges that hold frames.
    if (r.count > 0) {
      EXPECT_EQ(start, r.start) << r.args.size() << " " << r.byTime;
    }
  }
  // Negative rows and columns are taken as the first, beyond the last as the last.
  struct Selection {
    // These are indexes from 0. KELO_ALL has to differ from ordinary negative numbers: -1 for both
    // picks the single value 1, whereas KELO_ALL for both picks all four.
    int row, column;
    std::vector<double> values;
  } selections[] = {
      {-1, -1, {1}}, {-5, KELO_ALL, {1, 2}}, {KELO_ALL, -2, {1, 3}},
      {9, 9, {4}},   {1, KELO_ALL, {3, 4}},  {KELO_ALL, KELO_ALL, {1, 2, 3, 4}},
  };
  for (const Selection &c : selections) {
    t_atom out[8];
    // Both functions must agree on the selection and on the order, row by row.
    for (int way = 0; way < 2; ++way) {
      long n = way == 0 ? keloTrack_frameAtoms(sampled, 0, c.row, c.column, out)
                        : keloTrack_valueAtoms(sampled, 0, c.row, c.column, out);
      std::vector<double> v;
      for (long i = 0; i < n; ++i)
        v.push_back(atom_getfloat(&out[i]));
      EXPECT_EQ(v, c.values) << c.row << " " << c.column << " " << way;
    }
  }
  maxKelo_xTrkRelease(sampled);
  maxKelo_xTrkRelease(tagged);
}

TEST_F(MessagesTest, StatisticsOfAColumn)
{
  // These become tracks 2 and 3 in messages, since the fixture's "t" is track 1. The second stays
  // without frames to bring out the no-data reply.
  maxKelo_xAddTrackEmpty(x, -1, gensym("s"), 10, 2, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("empty"), 10, 2, 1, 0, 0, 0);
  KeLoTrackSt *t = maxKelo_xGetTrack(x, 0, 1);
  keloTrack_append(t, 4);
  for (int i = 0; i < 4; ++i) {
    // The two columns alternate in memory: column 1 holds 1 2 3 4 and column 2 holds 40 30 20 10.
    t->mxData[2 * i] = (float)(i + 1); // column 1: 1 2 3 4
    t->mxData[2 * i + 1] = (float)(10 * (4 - i));
  }
  keloTrack_changed(t);
  maxKelo_xTrkRelease(t);
  void *out = outlet_new(&client->ob, nullptr);
  // The handlers allocate and grow this buffer and update its capacity through the pointers. The
  // pair must start as 0 and null, is reused from call to call, and is freed once at the end.
  long capacity = 0;
  t_atom *buffer = nullptr;
  struct Case {
    const char *stat;
    int track;
    // The median of four values is the mean of the middle two, (2 + 3) / 2 = 2.5. The deviation
    // divides by the count and not by the count less one: sqrt(5 / 4) = 1.118.
    std::vector<double> values; // empty: the no-data message
  } cases[] = {{"mean", 2, {2.5}}, {"median", 2, {2.5}}, {"stddev", 2, {1.1180339887}},
               {"min", 2, {1}},    {"max", 2, {4}},      {"mean", 3, {}},
               {"median", 3, {}}};
  for (const Case &c : cases) {
    std::vector<t_atom> args = {num(1), num(c.track), num(1), num(1)};
    maxapi_host::clear_outlet_messages();
    maxKelo_statMessage(x, gensym(c.stat), out, &capacity, &buffer, 4, args.data());
    auto sent = maxapi_host::take_outlet_messages();
    ASSERT_EQ(sent.size(), 1u) << c.stat;
    if (c.values.empty()) {
      // A track without frames answers with the statistic's name after "no", such as nomean, and
      // no atoms, so a receiver can tell this from a result of zero.
      EXPECT_EQ(std::string(sent[0].selector->s_name), std::string("no") + c.stat);
      EXPECT_TRUE(sent[0].atoms.empty());
      continue;
    }
    EXPECT_STREQ(sent[0].selector->s_name, c.stat);
    ASSERT_EQ(sent[0].atoms.size(), c.values.size());
    EXPECT_NEAR(atom_getfloat(&sent[0].atoms[0]), c.values[0], 1e-6) << c.stat;
  }
  // The whole frame: one value per element.
  std::vector<t_atom> args = {num(1), num(2)};
  maxapi_host::clear_outlet_messages();
  maxKelo_statMessage(x, gensym("mean"), out, &capacity, &buffer, 2, args.data());
  auto sent = maxapi_host::take_outlet_messages();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].atoms.size(), 2u);
  // The second element is column 2: (40 + 30 + 20 + 10) / 4 = 25.
  EXPECT_NEAR(atom_getfloat(&sent[0].atoms[1]), 25.0, 1e-9);
  sysmem_freeptr(buffer);
}

TEST_F(MessagesTest, StatisticsOfRowsAndColumns)
{
  // Two frames of 2 x 2: (1 2 / 3 4) and (5 6 / 7 8).
  int k = maxKelo_xAddTrackEmpty(x, -1, gensym("square"), 10, 2, 2, 0, 0, 0);
  KeLoTrackSt *t = maxKelo_xGetTrack(x, 0, k);
  keloTrack_append(t, 2);
  keloTrack_changed(t);
  for (int e = 0; e < 8; ++e)
    t->mxData[e] = (float)(e + 1);
  maxKelo_xTrkRelease(t);
  void *out = outlet_new(&client->ob, nullptr);
  long capacity = 0;
  t_atom *buffer = nullptr;
  struct Case {
    // Counted from 1, with 0 or a missing argument meaning all. The means of the four elements are
    // 3 4 5 6, as in (1 + 5) / 2 = 3, so the values returned show which elements were picked:
    // column 2 gives 4 and 6.
    std::vector<t_atom> selection; // row, column
    std::vector<double> means;
  } cases[] = {
      {{}, {3, 4, 5, 6}},         {{num(0), num(0)}, {3, 4, 5, 6}},
      {{num(0), num(2)}, {4, 6}}, // column 2 of every row
      {{num(2), num(0)}, {5, 6}}, // row 2
      {{num(2)}, {5, 6}},         {{num(1), num(1)}, {3}},
      {{num(9), num(9)}, {6}}, // beyond the last: the last
  };
  for (const Case &c : cases) {
    // k is an index from 0, hence the added one for the message.
    std::vector<t_atom> args = {num(1), num(k + 1)};
    args.insert(args.end(), c.selection.begin(), c.selection.end());
    maxapi_host::clear_outlet_messages();
    maxKelo_statMessage(x, gensym("mean"), out, &capacity, &buffer, (long)args.size(), args.data());
    auto sent = maxapi_host::take_outlet_messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(tavotest::numbers(sent[0]), c.means) << c.selection.size();
  }
  sysmem_freeptr(buffer);
}

TEST_F(MessagesTest, LongGetListsAreClipped)
{
  maxKelo_xAddTrackEmpty(x, -1, gensym("long"), 40000, 1, 1, 0, 0, 0);
  KeLoTrackSt *t = maxKelo_xGetTrack(x, 0, 1);
  keloTrack_append(t, 40000);
  keloTrack_changed(t);
  maxKelo_xTrkRelease(t);
  void *out = outlet_new(&client->ob, nullptr);
  long capacity = 0;
  t_atom *buffer = nullptr;
  std::vector<t_atom> args = {num(1), num(2)};
  maxapi_host::clear_outlet_messages();
  maxKelo_get(x, gensym("get"), out, &capacity, &buffer, 2, args.data());
  auto sent = maxapi_host::take_outlet_messages();
  ASSERT_EQ(sent.size(), 1u);
  // One value per frame would make 40000 atoms, but an output list ends at 32767, the largest
  // signed 16-bit number.
  EXPECT_EQ(sent[0].atoms.size(), 32767u);
  // The buffer grows in blocks of 64 atoms, so its capacity stays a multiple of 64 even though the
  // list length is not.
  EXPECT_EQ(capacity % 64, 0);
  EXPECT_EQ(
      tavotest::countConsole("get: output list clipped because too long!", Console_kind::warning),
      1);
  sysmem_freeptr(buffer);
}

// Every reply built as one list is cut to 32767 atoms, and says how many
// there were.
TEST_F(MessagesTest, EveryClippedReplySaysWhatItCut)
{
  // 40000 labelled frames, 1 ms apart; one frame of 40000 values; 20000 infos.
  const int frames = 40000;
  int tags = maxKelo_xAddTrackEmpty(x, -1, gensym("long"), frames, 1, 1, 1, 1, 0);
  KeLoTrackSt *t = maxKelo_xGetTrack(x, 0, tags);
  keloTrack_append(t, frames);
  for (int i = 0; i < frames; ++i) {
    // Frame i gets time i, so the last time is 39999, and the interpolated case in steps of 1 ms
    // has 40000 values.
    keloTrack_setTimeTag(t, i, i);
    keloTrack_setLabel(t, i, gensym("a"));
  }
  keloTrack_changed(t);
  maxKelo_xTrkRelease(t);
  int wide = maxKelo_xAddTrackEmpty(x, -1, gensym("wide"), 1, frames, 1, 0, 0, 0);
  t = maxKelo_xGetTrack(x, 0, wide);
  keloTrack_append(t, 1);
  for (int i = 0; i < 20000; ++i) {
    t_atom v;
    atom_setlong(&v, i);
    keloTrack_setInfo(t, gensym(("k" + std::to_string(i)).c_str()), &v);
  }
  keloTrack_changed(t);
  maxKelo_xTrkRelease(t);
  typedef void (*Reply)(MaxKelo *, t_symbol *, void *, long *, t_atom **, long, t_atom *);
  struct Case {
    Reply reply;
    const char *msg;
    std::vector<t_atom> args;
    // A get reply carries time, label and value for each frame, 3 * 40000 = 120000, and is a plain
    // list without a selector of its own. The other replies except dump add one for the selector:
    // 20000 infos are 40000 keys and values, so 40001.
    long atoms; // what the whole reply would hold, its selector too
  } cases[] = {
      {maxKelo_get, "get", {num(1), word("long")}, 3L * frames},
      {maxKelo_outputMessage, "times", {num(1), word("long")}, frames + 1},
      {maxKelo_outputMessage, "values", {num(1), word("long")}, frames + 1},
      {maxKelo_outputMessage, "labels", {num(1), word("long")}, frames + 1},
      // every millisecond from 0 to the last frame's time
      {maxKelo_outputMessage,
       "interpolated",
       {num(1), word("long"), num(1), num(1), num(0), num(1), num(0)},
       frames + 1},
      {maxKelo_statMessage, "mean", {num(1), word("wide")}, frames + 1},
      {maxKelo_getAttribute, "getinfo", {num(1), word("wide")}, 2 * 20000 + 1},
      {maxKelo_getAttribute, "getmatrixcolnames", {num(1), word("wide")}, frames + 1},
      {maxKelo_dumpTrack, "dump", {num(1), word("wide")}, frames},
  };
  void *out = outlet_new(&client->ob, nullptr);
  long capacity = 0;
  t_atom *buffer = nullptr;
  for (Case &c : cases) {
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
    c.reply(x, gensym(c.msg), out, &capacity, &buffer, (long)c.args.size(), c.args.data());
    // A reply may consist of several messages, as dump does, so the longest one is measured. A
    // selector other than "list" counts towards the limit, which leaves 32766 atoms after it.
    size_t longest = 0;
    for (const auto &m : maxapi_host::take_outlet_messages())
      longest = std::max(longest, m.atoms.size() + (m.selector == gensym("list") ? 0 : 1));
    EXPECT_EQ(longest, 32767u) << c.msg;
    // The count after "of" is the uncut length, so a handler has to go on counting past the limit
    // or work the length out beforehand.
    std::string said = std::string(c.msg) + ": output list clipped because too long! 32767 of " +
                       std::to_string(c.atoms) + " atoms sent";
    EXPECT_EQ(tavotest::countConsole(said, Console_kind::warning), 1) << said << "\n"
                                                                      << tavotest::consoleText();
  }
  sysmem_freeptr(buffer);
}

} // namespace
