// Editing existing tracks: the edit commands, attributes applied to tracks and
// their queries, and the audio clipboard on buffer~ objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "client.h"
#include "ext_buffer.h"
#include "kelo/keloMessages.h"
#include "kelo/keloTrackCommands.h"
#include "kelocore/keloContainerCore.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "z_dsp.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

// Atoms of a text: integers as longs, other numbers as floats, words as
// symbols; a word in double quotes (without blanks) is a symbol, as in a
// message box ("7" is the word 7).
std::vector<t_atom> atomsOf(const std::string &text)
{
  std::vector<t_atom> v;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    t_atom a;
    char *end = nullptr;
    // strtod leaves end at the first character it cannot use, so a word is a number only when end
    // reaches its terminator: "2s" and "-" become symbols.
    double d = strtod(w.c_str(), &end);
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
      // Only the text between the quotes is kept, so "7" in quotes gives the symbol 7 and not a
      // long.
      atom_setsym(&a, gensym(w.substr(1, w.size() - 2).c_str()));
    } else if (end && *end == 0 && !w.empty()) {
      // A whole value becomes a long only when written without a point: 100 is a long, 100.0 a
      // float.
      if (d == (long)d && w.find('.') == std::string::npos)
        atom_setlong(&a, (long)d);
      else
        atom_setfloat(&a, d);
    } else {
      atom_setsym(&a, gensym(w.c_str()));
    }
    v.push_back(a);
  }
  return v;
}

// A word between single quotes when quoteWords is set.
std::string textOf(const t_atom &a, bool quoteWords = false)
{
  // The stream's default format writes whole numbers without a fraction and others with six
  // significant digits, so 110.0 reads "110" and 0.1 reads "0.1". Longs are read as floats too, so
  // expected texts do not tell the two types apart.
  std::ostringstream o;
  if (a.a_type == A_SYM)
    o << (quoteWords ? "'" : "") << a.a_w.w_sym->s_name << (quoteWords ? "'" : "");
  else
    o << atom_getfloat(&a);
  return o.str();
}

// Frames as "time:values label;..." (time only for time-tagged tracks), the
// first `count` of them when count is not negative.
std::string framesOf(KeLoTrackSt *t, bool quoteWords = false, int count = -1)
{
  std::string s;
  // keloTrack_frameAtoms is told no capacity, so a frame with its time tag and label has to fit
  // these 64 atoms.
  std::vector<t_atom> out(64);
  for (int f = 0; f < (count < 0 ? t->size : std::min(count, t->size)); ++f) {
    long n = keloTrack_frameAtoms(t, f, KELO_ALL, KELO_ALL, out.data());
    // The separator goes before a frame, not after it, so an empty track gives an empty text.
    if (f)
      s += ";";
    for (long k = 0; k < n; ++k) {
      s += textOf(out[k], quoteWords);
      // Only the first atom of a time-tagged frame is a time: time 10 with the values 1 2 reads
      // "10:1 2", while the same three numbers in a sampled track read "10 1 2".
      if (k + 1 < n)
        s += (k == 0 && t->timeTags) ? ":" : " ";
    }
  }
  return s;
}

// Sends track messages to a container x of its own and reads the results back as text. The helpers
// count buffers and tracks from 1, as messages do, and the library's calls count from 0. Queries
// answer through an outlet whose messages the host records.
class EditTest : public OwnedContainerTest {
protected:
  void SetUp() override
  {
    KeloTest::SetUp();
    own("edits");
    out = outlet_new(&client->ob, nullptr);
    // What the setup printed must not count: many tests end by requiring an empty console.
    maxapi_host::clear_console();
  }
  void TearDown() override
  {
    // Queries hand the address of this pointer to the library, which leaves its answer buffer
    // there; the fixture frees it once, after the last query.
    sysmem_freeptr(atoms);
    OwnedContainerTest::TearDown();
  }
  // A new track (every buffer); its number from 1.
  int addTrack(int cols, int rows, int nonNum, int timeTagged, int varRows, int capacity = 256)
  {
    // The call answers an index from 0, while the messages and the other helpers take a number
    // from 1.
    return maxKelo_xAddTrackEmpty(x, -1, nullptr, capacity, cols, rows, nonNum, timeTagged,
                                  varRows) +
           1;
  }
  // "<message> buffer track arguments" to the container.
  void send(const char *msg, int track, const std::string &args, int buffer = 1)
  {
    // send("insert", 3, "0 7") becomes the atoms 1 3 0 7: buffer, track, then the command's own
    // arguments.
    std::vector<t_atom> a =
        atomsOf(std::to_string(buffer) + " " + std::to_string(track) + " " + args);
    // Attributes have an entry point of their own; the other messages share one that tells them
    // apart by the selector.
    if (std::string(msg) == "setattribute")
      maxKelo_setAttribute(x, gensym(msg), (long)a.size(), a.data());
    else
      maxKelo_trackCommand(x, gensym(msg), (long)a.size(), a.data());
  }
  // The answer of a query as "selector atoms...".
  std::string query(const char *msg, int track, const std::string &args = "", int buffer = 1)
  {
    std::vector<t_atom> a =
        atomsOf(std::to_string(buffer) + " " + std::to_string(track) + " " + args);
    // Messages left from earlier calls would be counted with this answer below.
    maxapi_host::clear_outlet_messages();
    maxKelo_getAttribute(x, gensym(msg), out, &capacity, &atoms, (long)a.size(), a.data());
    auto sent = maxapi_host::take_outlet_messages();
    // A wrong number of messages is returned as text, so the caller's comparison fails and shows
    // the count.
    if (sent.size() != 1)
      return "<" + std::to_string(sent.size()) + " messages>";
    std::string s = sent[0].selector ? sent[0].selector->s_name : "";
    // The blank goes before an atom, so an answer without atoms is the bare selector, such as
    // "name".
    for (const t_atom &v : sent[0].atoms)
      s += " " + textOf(v);
    return s;
  }
  KeLoTrackSt *track(int number, int buffer = 1)
  {
    // Looked up afresh at each use, because an attribute such as @maxsize can replace the track
    // with a new one. Do not keep the pointer across a setattribute.
    KeLoTrackSt *t = maxKelo_xGetTrack(x, buffer - 1, number - 1);
    if (t)
      maxKelo_xTrkRelease(t); // the container keeps it
    return t;
  }
  void *out = nullptr;
  // Capacity and buffer belong together: both go to maxKelo_getAttribute by address and carry over
  // from one query to the next.
  long capacity = 0;
  t_atom *atoms = nullptr;
};

TEST_F(EditTest, CommandsOnWholeFrames)
{
  // Commands run in order on a new track. "set 0 7 7 8 8 9" on two columns fills frames 0 and 1,
  // then the first value of frame 2, whose second stays 3. "remove -1 3" covers the frames -1, 0
  // and 1, of which two exist. "appendpoints 10 2 10 3" after time 5 adds each duration to the
  // time before it: 15, then 25.
  struct Case {
    const char *what;
    int cols, rows, label, timeTagged, varRows;
    double period; // ms, 0: the default
    std::vector<std::pair<const char *, const char *>> commands;
    const char *frames;
  } cases[] = {
      {"insert beyond the size appends",
       1,
       1,
       0,
       0,
       0,
       0,
       {{"append", "1 2 3"}, {"insert", "10 9"}},
       "1;2;3;9"},
      {"insert at the first frame",
       1,
       1,
       0,
       0,
       0,
       0,
       {{"append", "1 2"}, {"insert", "0 7"}},
       "7;1;2"},
      {"insert counts back from the end",
       1,
       1,
       0,
       0,
       0,
       0,
       {{"append", "1 2 3"}, {"insert", "-1 7"}},
       "1;2;7;3"},
      {"remove -1 3 removes two frames from 0",
       1,
       1,
       0,
       0,
       0,
       0,
       {{"append", "0 1 2 3 4"}, {"remove", "-1 3"}},
       "2;3;4"},
      {"remove without arguments removes the first",
       1,
       1,
       0,
       0,
       0,
       0,
       {{"append", "0 1 2"}, {"remove", ""}},
       "1;2"},
      {"remove is cut at the end",
       1,
       1,
       0,
       0,
       0,
       0,
       {{"append", "0 1 2"}, {"remove", "1 100"}},
       "0"},
      {"set of 2.5 frames writes 3",
       2,
       1,
       0,
       0,
       0,
       0,
       {{"append", "1 1 2 2 3 3"}, {"set", "0 7 7 8 8 9"}},
       "7 7;8 8;9 3"},
      {"set of 5 values gives a 2-column frame 3 rows",
       2,
       4,
       0,
       0,
       1,
       0,
       {{"append", "1 1"}, {"set", "0 1 2 3 4 5"}},
       "1 2 3 4 5 0"},
      {"settime below the previous time takes it",
       1,
       1,
       0,
       1,
       0,
       0,
       {{"append", "200 1 300 2 400 3"}, {"settime", "1 100"}},
       "200:1;200:2;400:3"},
      {"fill with period 10 and start 100",
       1,
       1,
       0,
       1,
       0,
       10,
       {{"append", "0 1 5 2 7 3"}, {"fill", "100 9"}},
       "100:9;110:9;120:9"},
      {"filltime regenerates the tags",
       1,
       1,
       0,
       1,
       0,
       10,
       {{"append", "0 1 5 2"}, {"filltime", "50"}},
       "50:1;60:2"},
      {"fillmatrix fills every frame",
       2,
       1,
       0,
       0,
       0,
       0,
       {{"append", "1 1 2 2"}, {"fillmatrix", "4 5"}},
       "4 5;4 5"},
      {"removepoints repeatedtimes",
       1,
       1,
       0,
       1,
       0,
       0,
       {{"append", "0 1 0 2 1 3 1 4 1 5"}, {"removepoints", "repeatedtimes"}},
       "0:1;1:3"},
      {"removepoints of a time range",
       1,
       1,
       0,
       1,
       0,
       0,
       {{"append", "0 1 10 2 20 3 30 4"}, {"removepoints", "5 20"}},
       "0:1;30:4"},
      {"removepoints after the last time removes nothing",
       1,
       1,
       0,
       1,
       0,
       0,
       {{"append", "0 1 10 2 20 3"}, {"removepoints", "25 30"}},
       "0:1;10:2;20:3"},
      {"insertpoints after the last earlier frame",
       1,
       1,
       0,
       1,
       0,
       0,
       {{"append", "0 1 20 2"}, {"insertpoints", "10 5"}},
       "0:1;10:5;20:2"},
      {"appendpoints by durations",
       1,
       1,
       0,
       1,
       0,
       0,
       {{"append", "5 1"}, {"appendpoints", "10 2 10 3"}},
       "5:1;15:2;25:3"},
      {"setmatrix runs over frames",
       2,
       1,
       0,
       0,
       0,
       0,
       {{"append", "1 1 2 2 3 3"}, {"setmatrix", "1 7 7 8"}},
       "1 1;7 7;8 3"},
      {"setlabel", 1, 1, 1, 0, 0, 0, {{"append", "1 a 2 b"}, {"setlabel", "0 x y"}}, "1 x;2 y"},
      {"filllabel", 1, 1, 1, 0, 0, 0, {{"append", "1 a 2 b"}, {"filllabel", "z"}}, "1 z;2 z"},
      {"fill with a label", 1, 1, 1, 0, 0, 0, {{"append", "1 a 2 b"}, {"fill", "5 q"}}, "5 q;5 q"},
      {"clear", 1, 1, 0, 0, 0, 0, {{"append", "1 2"}, {"clear", ""}}, ""},
      {"time commands on a sampled track do nothing",
       1,
       1,
       0,
       0,
       0,
       0,
       {{"append", "1 2"}, {"settime", "0 5"}, {"removepoints", "0 10"}},
       "1;2"},
  };
  for (const Case &c : cases) {
    int k = addTrack(c.cols, c.rows, c.label, c.timeTagged, c.varRows);
    // Set ahead of the commands, because fill and filltime derive their tags from the period:
    // start 100 and period 10 give 100, 110, 120.
    if (c.period > 0)
      keloTrack_setSamplePeriod(track(k), c.period);
    for (auto &cmd : c.commands)
      send(cmd.first, k, cmd.second);
    // The track is fetched after the commands, so the text shows what the container holds now.
    EXPECT_EQ(framesOf(track(k)), c.frames) << c.what;
  }
  // One check covers the whole table: commands cut at the end, and time commands on a sampled
  // track, also have to stay silent.
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
}

// A number where a label goes stands for no label: it is used up and the
// frame keeps the label it has (a new frame none), in every command that
// writes labels, silently; a word there is the label, a number given as a
// word ("7") too. A word where a value goes in set keeps the value.
TEST_F(EditTest, ANumberWhereALabelGoesSetsNoLabel)
{
  // A frame takes its values and then one label atom. With two columns "5 6 7 8 9 x" splits into 5
  // 6 with 7, which sets no label, and 8 9 with x. With time tags the time comes first: "0 5 6 10
  // 7 x" is time 0, value 5, no label, then time 10, value 7, label x.
  struct Case {
    const char *what;
    int cols, timeTagged;
    std::vector<std::pair<const char *, const char *>> commands;
    const char *frames; // labels between single quotes
  } cases[] = {
      {"append", 2, 0, {{"append", "5 6 7 8 9 x"}}, "5 6;8 9 'x'"},
      {"append, fractions", 1, 0, {{"append", "5 7.25 6 0.1 7 -3"}}, "5;6;7"},
      {"append, a long", 1, 0, {{"append", "5 1234567890123"}}, "5"},
      {"append, a number as a word",
       2,
       0,
       {{"append", "5 6 \"7\" 8 9 \"0.1\""}},
       "5 6 '7';8 9 '0.1'"},
      {"insert", 2, 0, {{"append", "5 6 a"}, {"insert", "0 1 2 3"}}, "1 2;5 6 'a'"},
      {"set", 2, 0, {{"append", "5 6 a"}, {"set", "0 1 2 3"}}, "1 2 'a'"},
      {"set keeps a value for a word", 2, 0, {{"append", "5 6 a"}, {"set", "0 - 8 4"}}, "5 8 'a'"},
      {"setlabel", 2, 0, {{"append", "5 6 a 7 8 c"}, {"setlabel", "0 4 b"}}, "5 6 'a';7 8 'b'"},
      {"setlabel, numbers only",
       1,
       0,
       {{"append", "5 a 7 c"}, {"setlabel", "0 0 0.1"}},
       "5 'a';7 'c'"},
      {"setlabel, a number as a word",
       1,
       0,
       {{"append", "5 a 7 c"}, {"setlabel", "0 0 \"0\""}},
       "5 'a';7 '0'"},
      {"fill", 2, 0, {{"append", "5 6 a 7 8 c"}, {"fill", "1 2 3"}}, "1 2 'a';1 2 'c'"},
      {"filllabel", 1, 0, {{"append", "5 a 7 c"}, {"filllabel", "9"}}, "5 'a';7 'c'"},
      {"time-tagged append", 1, 1, {{"append", "0 5 6 10 7 x"}}, "0:5;10:7 'x'"},
      {"time-tagged append, the second frame", 1, 1, {{"append", "0 1 a 10 2 0"}}, "0:1 'a';10:2"},
      {"time-tagged fill",
       1,
       1,
       {{"append", "0 5 a 10 6 b"}, {"fill", "0 1 2"}},
       "0:1 'a';1:1 'b'"},
      {"insertpoints",
       1,
       1,
       {{"append", "0 5 a 20 6 b"}, {"insertpoints", "10 1 2"}},
       "0:5 'a';10:1;20:6 'b'"},
      {"appendpoints", 1, 1, {{"append", "0 5 a"}, {"appendpoints", "10 1 2"}}, "0:5 'a';10:1"},
  };
  for (const Case &c : cases) {
    int k = addTrack(c.cols, 1, KELO_NONNUM_LABEL, c.timeTagged, 0);
    for (auto &cmd : c.commands)
      send(cmd.first, k, cmd.second);
    // The quotes tell a label from a value: a label 7 reads '7', a value reads 7.
    EXPECT_EQ(framesOf(track(k), true), c.frames) << c.what;
  }
  // Labels of numbers only change nothing and tell no listener.
  int k = addTrack(1, 1, KELO_NONNUM_LABEL, 0, 0);
  send("append", k, "5 a 7 c");
  int told = 0;
  // The lambda captures nothing, as the listener is a plain function pointer; the counter reaches
  // it as the client pointer.
  keloTrack_addListener(track(k), &told,
                        [](void *client, KeLoTrackSt *, int, int, int) { ++*(int *)client; });
  send("setlabel", k, "0 1 2");
  send("filllabel", k, "3");
  // Both commands used up numbers and changed no label, so neither may send a notice.
  EXPECT_EQ(told, 0);
  // The number leaves label a on frame 0 and the word sets frame 1: one change, one notice.
  send("setlabel", k, "0 1 b");
  EXPECT_EQ(told, 1);
  // The track outlives this counter, so the listener is taken off before the counter leaves scope.
  keloTrack_removeListener(track(k), &told);
  EXPECT_EQ(framesOf(track(k), true), "5 'a';7 'b'");
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
}

// The same through the library's forms on a row and column selection (and
// the label forms): a number where a label goes sets none.
TEST_F(EditTest, ANumberWhereALabelGoesSetsNoLabelInASelection)
{
  using Form = void (*)(KeLoTrackSt *, int, int, long, const t_atom *);
  // Frames are 2 x 2, written row by row, and the arguments fill just the selected elements. "1 2
  // 3 4 5 x" appended to row 0 takes two values and a label atom per frame: 1 2 0 0 without a
  // label, then 4 5 0 0 with x. "3 4 5" filled into column 0 sets the elements 0 and 2 of each
  // frame, and the 5 leaves the labels alone.
  struct Case {
    const char *what;
    int timeTagged;
    const char *before; // appended, whole frames
    Form form;
    int row, column;
    const char *args;
    const char *frames;
  } cases[] = {
      {"append, a row", 0, "", keloTrack_appendAtoms, 0, KELO_ALL, "1 2 3 4 5 x",
       "1 2 0 0;4 5 0 0 'x'"},
      {"insert, an element", 0, "1 2 3 4 a", keloTrack_insertAtoms, 0, 1, "0 9 5",
       "0 9 0 0;1 2 3 4 'a'"},
      {"set, a row", 0, "1 2 3 4 a 5 6 7 8 b", keloTrack_setAtoms, 1, KELO_ALL, "1 7 8 6",
       "1 2 3 4 'a';5 6 7 8 'b'"},
      {"fill, a column", 0, "1 2 3 4 a 5 6 7 8 b", keloTrack_fillAtoms, KELO_ALL, 0, "3 4 5",
       "3 2 4 4 'a';3 6 4 8 'b'"},
      {"insertpoints, an element", 1, "0 1 2 3 4 a 20 5 6 7 8 b", keloTrack_insertPointsAtoms, 0, 1,
       "10 9 0", "0:1 2 3 4 'a';10:0 9 0 0;20:5 6 7 8 'b'"},
      {"appendpoints, a column", 1, "0 1 2 3 4 a", keloTrack_appendPointsAtoms, KELO_ALL, 1,
       "10 7 8 0", "0:1 2 3 4 'a';10:0 7 0 8"},
      {"setlabel", 0, "1 2 3 4 a 5 6 7 8 b",
       [](KeLoTrackSt *t, int, int, long argc, const t_atom *argv) {
         // The label functions take no row or column; the wrapper drops both so that they fit the
         // table's function type.
         keloTrack_setLabelAtoms(t, argc, argv);
       },
       KELO_ALL, KELO_ALL, "0 3 y", "1 2 3 4 'a';5 6 7 8 'y'"},
      {"filllabel", 0, "1 2 3 4 a 5 6 7 8 b",
       [](KeLoTrackSt *t, int, int, long argc, const t_atom *argv) {
         keloTrack_fillLabelAtoms(t, argc, argv);
       },
       KELO_ALL, KELO_ALL, "4", "1 2 3 4 'a';5 6 7 8 'b'"},
  };
  for (const Case &c : cases) {
    int k = addTrack(2, 2, KELO_NONNUM_LABEL, c.timeTagged, 0);
    // An empty text appends nothing, so the first case starts from a track without frames.
    send("append", k, c.before);
    std::vector<t_atom> a = atomsOf(c.args);
    // Called directly, so the atoms carry no buffer and track numbers in front, unlike those that
    // send builds.
    c.form(track(k), c.row, c.column, (long)a.size(), a.data());
    EXPECT_EQ(framesOf(track(k), true), c.frames) << c.what;
  }
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
}

// A ring track that has wrapped: the label commands address its frames in
// time order, and a number where a label goes leaves the label there; an
// append uses the label atoms up (a ring keeps no labels).
TEST_F(EditTest, ANumberWhereALabelGoesSetsNoLabelInAWrappedRing)
{
  int r = addTrack(1, 1, KELO_NONNUM_LABEL, 0, 0, 128);
  // Sent before the append, so the frames go into a ring.
  send("setattribute", r, "@ringtail 2");
  std::string frames;
  // Even frames carry a number as their label atom and odd ones a word; both have to be used up,
  // or the values after them would shift.
  for (int i = 0; i < 130; ++i)
    frames += std::to_string(i) + (i % 2 ? " w " : " 0 ");
  send("append", r, frames);
  // 130 frames went into 128 places, so frames 0 and 1 are gone and the oldest one left holds 2.
  ASSERT_EQ(track(r)->size, 128);
  ASSERT_GT(track(r)->ringTail, 0); // wrapped: frame 0 is not in the first slot
  EXPECT_EQ(framesOf(track(r), true, 4), "2;3;4;5");
  // The steps build on one another. The last one adds a frame with value 7, which pushes out the
  // oldest: label a disappears, and x, c and d each move down by one frame.
  struct Step {
    const char *command, *args, *frames;
  } steps[] = {
      {"setlabel", "0 a b c d", "2 'a';3 'b';4 'c';5 'd'"},
      {"setlabel", "0 0 x", "2 'a';3 'x';4 'c';5 'd'"},
      {"set", "2 9 0", "2 'a';3 'x';9 'c';5 'd'"},
      {"fill", "8 1", "8 'a';8 'x';8 'c';8 'd'"},
      {"filllabel", "5", "8 'a';8 'x';8 'c';8 'd'"},
      {"append", "7 0", "8 'x';8 'c';8 'd';8"},
  };
  for (const Step &s : steps) {
    send(s.command, r, s.args);
    EXPECT_EQ(framesOf(track(r), true, 4), s.frames) << s.command << " " << s.args;
  }
  // The frame appended last is the newest and sits at the highest index in time order, wherever
  // the ring stores it.
  EXPECT_EQ(keloTrack_getMatrixElement(track(r), 127, 0, 0), 7.0f);
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
}

// Each command that changes a track tells its listeners once, the change
// record (flags and frames) in that notice; the frame writers too.
TEST_F(EditTest, EachEditTellsItsListenersOnce)
{
  // Flags add up over the notices, while first and count keep the last one's values. The start of
  // -1 shows when no notice came.
  struct Heard {
    int notices = 0, flags = 0, first = -1, count = -1;
  };
  const KeLoTrackListenerFn listener = [](void *client, KeLoTrackSt *t, int, int, int flags) {
    // The frames are copied during the notice, while the track's change record describes this
    // edit.
    Heard *h = static_cast<Heard *>(client);
    ++h->notices;
    h->flags |= flags;
    h->first = t->changedFirst;
    h->count = t->changedCount;
  };
  // The track starts with frames at the times 0, 10 and 20. "insertpoints 5 5 a 15 6 b" gives 0,
  // 5, 10, 15, 20, and the notice names frames 1 to 4: from the first new one to the end, the
  // moved ones included. "removepoints 0 10" includes both bounds, so it names two frames from 0.
  struct Case {
    const char *command, *args;
    int ring;
    int flags;        // at least these
    int first, count; // the frames named (first -1: not checked)
  } cases[] = {
      {"clear", "", 0, 0, -1, -1},
      {"clearall", "", 0, 0, -1, -1},
      {"insert", "1 5 6 a 15 7 b", 0, KELO_CHANGED_INSERTED | KELO_CHANGED_VALUES, 1, 2},
      {"append", "30 5 a 40 6 b", 0, KELO_CHANGED_APPENDED | KELO_CHANGED_VALUES, 3, 2},
      {"append", "30 5 a 40 6 b", 1, KELO_CHANGED_APPENDED, -1, -1},
      {"remove", "0 2", 0, KELO_CHANGED_REMOVED, 0, 2},
      {"insertpoints", "5 5 a 15 6 b", 0, KELO_CHANGED_VALUES, 1, 4},
      {"appendpoints", "5 5 a 5 6 b", 0, KELO_CHANGED_APPENDED | KELO_CHANGED_VALUES, -1, -1},
      {"removepoints", "0 10", 0, KELO_CHANGED_REMOVED, 0, 2},
      {"set", "1 11 5 a", 0, KELO_CHANGED_VALUES, 1, 1},
      {"settime", "1 12 13", 0, KELO_CHANGED_VALUES, 1, 2},
      {"setmatrix", "1 5 6", 0, KELO_CHANGED_VALUES, 1, 2},
      {"setlabel", "1 a b", 0, KELO_CHANGED_VALUES, 1, 2},
      {"fill", "0 5 a", 0, KELO_CHANGED_VALUES, 0, 3},
      {"filltime", "0", 0, KELO_CHANGED_VALUES, 0, 3},
      {"fillmatrix", "5", 0, KELO_CHANGED_VALUES, 0, 3},
      {"filllabel", "a", 0, KELO_CHANGED_VALUES, 0, 3},
  };
  for (const Case &c : cases) {
    const int k = addTrack(1, 1, KELO_NONNUM_LABEL, 1, 0, c.ring ? 128 : 256);
    // Done before the listener is added, as a change of the ring setting can replace the track.
    if (c.ring)
      send("setattribute", k, "@ringtail 4");
    send("append", k, "0 1 x 10 2 y 20 3 z");
    Heard h;
    // Added after the first append, so only the command under test is heard.
    keloTrack_addListener(track(k), &h, listener);
    send(c.command, k, c.args);
    keloTrack_removeListener(track(k), &h);
    EXPECT_EQ(h.notices, 1) << c.command << " " << c.args;
    // The expected flags have to be there; further ones are allowed, and an expectation of 0
    // accepts any.
    EXPECT_EQ(h.flags & c.flags, c.flags) << c.command << " " << c.args;
    if (c.first >= 0) {
      EXPECT_EQ(h.first, c.first) << c.command << " " << c.args;
      EXPECT_EQ(h.count, c.count) << c.command << " " << c.args;
    }
  }
  // The frame writers, one frame and a block, by each mode.
  const double column[] = {7, 8};
  // One pointer per column, each to that column's values for successive frames.
  const double *values[] = {column};
  // The modes are 0 append, 1 insert, 2 overwrite and 3 add.
  for (int mode = 0; mode < 4; ++mode) {
    const int k = addTrack(1, 1, KELO_NONNUM_LABEL, 1, 0);
    send("append", k, "0 1 x 10 2 y 20 3 z");
    Heard one, block;
    t_atom v;
    atom_setfloat(&v, 4);
    // Overwrite and add need an existing frame; index 1 is the frame at time 10.
    int index = 1;
    keloTrack_addListener(track(k), &one, listener);
    EXPECT_EQ(keloTrack_writeFrame(track(k), 15, 1, &v, gensym("w"), mode, &index), 1);
    keloTrack_removeListener(track(k), &one);
    // A second record starts from zero, so the block is counted apart from the single frame
    // written before.
    keloTrack_addListener(track(k), &block, listener);
    // Two frames of one column, at the times 5 and 6; what the result means is checked in
    // WritingFramesByMode.
    EXPECT_GT(keloTrack_writeFrames(track(k), 5, 1, values, 1, gensym("w"), 2, mode), 0);
    keloTrack_removeListener(track(k), &block);
    EXPECT_EQ(one.notices, 1) << "writeFrame, mode " << mode;
    EXPECT_NE(one.flags & KELO_CHANGED_VALUES, 0) << "writeFrame, mode " << mode;
    EXPECT_EQ(block.notices, 1) << "writeFrames, mode " << mode;
    EXPECT_NE(block.flags & KELO_CHANGED_VALUES, 0) << "writeFrames, mode " << mode;
  }
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
}

// Row and column arguments count from 0, and KELO_ALL takes the whole row, column or frame. The 12
// values make two frames of 2 rows by 3 columns, written row by row.
TEST_F(EditTest, CommandsOnASelection)
{
  int k = addTrack(3, 2, 0, 0, 0);
  send("append", k, "1 2 3 4 5 6 7 8 9 10 11 12");
  // The temporary vector lives until the end of the statement, so its atoms outlast the call.
  keloTrack_fillAtoms(track(k), 1, KELO_ALL, 3, atomsOf("0 -1 0").data()); // row 2
  EXPECT_EQ(framesOf(track(k)), "1 2 3 0 -1 0;7 8 9 0 -1 0");
  keloTrack_fillAtoms(track(k), 0, 1, 1, atomsOf("9").data()); // one element: every frame
  EXPECT_EQ(framesOf(track(k)), "1 9 3 0 -1 0;7 9 9 0 -1 0");
  // The first atom is the frame, counted from 0, and the second the value. One value reaches row 0
  // of that column; row 1 keeps its 0.
  keloTrack_setAtoms(track(k), KELO_ALL, 2, 2, atomsOf("1 5").data()); // column 3, frame 2
  EXPECT_EQ(framesOf(track(k)), "1 9 3 0 -1 0;7 9 5 0 -1 0");
  // Each atom makes a frame of its own because one element is selected; the other elements of a
  // new frame are 0.
  keloTrack_appendAtoms(track(k), 0, 0, 2, atomsOf("4 6").data()); // two frames of one value
  EXPECT_EQ(framesOf(track(k)), "1 9 3 0 -1 0;7 9 5 0 -1 0;4 0 0 0 0 0;6 0 0 0 0 0");
}

TEST_F(EditTest, WritingFramesByMode)
{
  // The index matters to overwrite and add; append and insert get -1 and find the place
  // themselves. Overwrite also sets the time: frame 1 goes from 10:2 to 12:7. Add sums the values,
  // 2 + 7 = 9. An append at time 5 is raised to the last time, 20. Index 5 of three frames writes
  // nothing and gives 0.
  struct Case {
    const char *what;
    double time;
    int index, mode;
    double value;
    int result;
    const char *frames;
  } single[] = {
      {"insert at the time", 15, -1, 1, 5, 1, "0:1;10:2;15:5;20:3"},
      {"insert after the last time", 30, -1, 1, 5, 1, "0:1;10:2;20:3;30:5"},
      {"append keeps the times ascending", 5, -1, 0, 5, 1, "0:1;10:2;20:3;20:5"},
      {"overwrite", 12, 1, 2, 7, 1, "0:1;12:7;20:3"},
      {"add", 10, 1, 3, 7, 1, "0:1;10:9;20:3"},
      {"overwrite outside the track", 10, 5, 2, 7, 0, "0:1;10:2;20:3"},
  };
  for (const Case &c : single) {
    int k = addTrack(1, 1, 0, 1, 0);
    send("append", k, "0 1 10 2 20 3");
    t_atom v;
    atom_setfloat(&v, c.value);
    // A copy, because the call takes the index by address and the table is const.
    int index = c.index;
    EXPECT_EQ(keloTrack_writeFrame(track(k), c.time, 1, &v, nullptr, c.mode, &index), c.result)
        << c.what;
    EXPECT_EQ(framesOf(track(k)), c.frames) << c.what;
  }
  // The result is the index after the last frame written. Three frames inserted at time 5 take the
  // places 1 to 3, giving 4; adding from frame 0 gives 3. Overwriting from time 10 reaches past
  // the last frame, so the third value is appended at 20 and the result is 4.
  struct Block {
    const char *what;
    double start, step;
    int mode, result;
    const char *frames;
  } blocks[] = {
      {"append", 25, 5, 0, 6, "0:1;10:2;20:3;25:7;30:8;35:9"},
      {"append before the last time", 5, 5, 0, 6, "0:1;10:2;20:3;20:7;20:8;20:9"},
      {"insert", 5, 1, 1, 4, "0:1;5:7;6:8;7:9;10:2;20:3"},
      {"overwrite past the end", 10, 5, 2, 4, "0:1;10:7;15:8;20:9"},
      {"add", 0, 10, 3, 3, "0:8;10:10;20:12"},
  };
  // One column of three frames, shared by the blocks and by the ring write at the end.
  const double column[] = {7, 8, 9};
  const double *values[] = {column};
  for (const Block &b : blocks) {
    int k = addTrack(1, 1, 0, 1, 0);
    send("append", k, "0 1 10 2 20 3");
    EXPECT_EQ(keloTrack_writeFrames(track(k), b.start, b.step, values, 1, nullptr, 3, b.mode),
              b.result)
        << b.what;
    EXPECT_EQ(framesOf(track(k)), b.frames) << b.what;
  }
  // A ring track keeps the newest frames.
  int r = addTrack(1, 1, 0, 0, 0, 128);
  send("setattribute", r, "@ringtail 4");
  // 200 frames through 128 places: the ring keeps the values 72 to 199.
  for (int i = 0; i < 200; ++i) {
    t_atom v;
    atom_setlong(&v, i);
    int index = -1;
    keloTrack_writeFrame(track(r), 0, 1, &v, nullptr, 0, &index);
  }
  ASSERT_EQ(track(r)->size, 128);
  EXPECT_EQ(keloTrack_getMatrixElement(track(r), 127, 0, 0), 199.0f);
  // A ring answers 1 here, not the index after the last frame as the tracks above do.
  EXPECT_EQ(keloTrack_writeFrames(track(r), 0, 1, values, 1, nullptr, 3, 0), 1);
  // The block's last value is now the newest frame.
  EXPECT_EQ(keloTrack_getMatrixElement(track(r), 127, 0, 0), 9.0f);
}

TEST_F(EditTest, LongRingAppendsKeepTheNewestFrames)
{
  // More values (5000) and more time tags (9000) than one fixed stage holds.
  int sampled = addTrack(1, 1, 0, 0, 0, 128);
  int tagged = addTrack(1, 1, 0, 1, 0, 128);
  send("setattribute", sampled, "@ringtail 4");
  send("setattribute", tagged, "@ringtail 4");
  // Shows that the attribute took effect; on a plain track the appends below would test something
  // else.
  ASSERT_EQ(track(sampled)->ringSize, 4);
  std::string values, pairs;
  for (int i = 0; i < 5000; ++i)
    values += std::to_string(i) + " ";
  // Time and value are the same number, so a tag paired with the wrong value would show.
  for (int i = 0; i < 9000; ++i)
    pairs += std::to_string(i) + " " + std::to_string(i) + " ";
  send("append", sampled, values);
  send("append", tagged, pairs);
  // Fetched after the attributes and the appends, so both pointers are the current tracks.
  KeLoTrackSt *s = track(sampled), *t = track(tagged);
  ASSERT_EQ(s->size, 128);
  ASSERT_EQ(t->size, 128);
  // The oldest and the newest frame: the sampled track holds 4872 to 4999, the tagged one 8872 to
  // 8999. These whole numbers are exact in a float, so they can be compared for equality.
  for (int f : {0, 127}) {
    EXPECT_EQ(keloTrack_getMatrixElement(s, f, 0, 0), (float)(5000 - 128 + f));
    EXPECT_EQ(keloTrack_getMatrixElement(t, f, 0, 0), (float)(9000 - 128 + f));
    EXPECT_EQ(keloTrack_getTimeTag(t, f), 9000 - 128 + f);
  }
}

TEST_F(EditTest, AttributesOnExistingTracks)
{
  // The second buffer is there to check that a change sent to buffer 1 reaches the whole track.
  maxKelo_xSetNumBuffers(x, 2);
  // The cases run in order on one track and depend on those before. The rate of 100 set first
  // makes 2s 200 frames and later 3s 300; a period of 0 then restores the default rate of 1000.
  // Four columns with two names given answer x y 2 3, the unnamed ones by number. "@info a"
  // without a value removes the key a.
  struct Case {
    const char *set;   // setattribute arguments
    const char *query; // the query message
    const char *answer;
    const char *heard; // the notifications, in order
  } cases[] = {
      {"@samplerate 100 @maxsize 2s", "getmaxsize", "maxsize 200", "KeLoTrackReplaced"},
      {"@maxsize 3s", "getmaxsize", "maxsize 300", "KeLoTrackReplaced"}, // at the rate 100
      {"@maxsize 300", "getmaxsize", "maxsize 300", ""},                 // unchanged
      {"@sampleperiod 0", "getsamplerate", "samplerate 1000", ""},
      {"@sampleperiod 20ms", "getsampleperiod", "sampleperiod 20", ""},
      {"@matrixdims 3 2", "getmatrixdims", "matrixdims 3 2", "KeLoTrackReplaced"},
      {"@matrixcols 4", "getmatrixcols", "matrixcols 4", "KeLoTrackReplaced"},
      {"@name voice", "getname", "name voice", "KeLoTrackNameChanged"},
      {"@matrixcolnames x y", "getmatrixcolnames", "matrixcolnames x y 2 3",
       "KeLoTrackMxColNamesChanged"},
      {"@info a 1 b 2", "getinfo", "info a 1 b 2", ""},
      {"@info a", "getinfo", "info b 2", ""},
      {"@extradata label", "getextradata", "extradata label", "KeLoTrackReplaced"},
      {"@timetagged yes", "gettimetagged", "timetagged 1", "KeLoTrackReplaced"},
      {"@ring 1", "getring", "ring 1", "KeLoTrackReplaced"},
      {"@ringtail -1", "getring", "ring 0", "KeLoTrackReplaced"},
      {"@size 5", "getsize", "size 5", ""},
  };
  int k = addTrack(1, 1, 0, 0, 0);
  for (const Case &c : cases) {
    // Forgets earlier notices, so the list below belongs to this attribute alone.
    client->heard->clear();
    send("setattribute", k, c.set);
    std::string heard;
    // Joined in order of arrival; an empty text means that no notice was sent, as when the size is
    // set to what it already is.
    for (const std::string &n : names(client))
      heard += (heard.empty() ? "" : " ") + n;
    EXPECT_EQ(heard, c.heard) << c.set;
    EXPECT_EQ(query(c.query, k), c.answer) << c.set;
  }
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
  // Columns are part of the kind every buffer shares.
  EXPECT_EQ(query("getmatrixcols", k, "", 2), "matrixcols 4");
  // Moving: the track named voice goes first.
  addTrack(1, 1, 0, 0, 0);
  send("setattribute", k, "@index 0");
  // The track is addressed by its name, as its number may change with the move. query takes a
  // number, so the call is made directly.
  std::vector<t_atom> byName = atomsOf("1 voice");
  maxapi_host::clear_outlet_messages();
  maxKelo_getAttribute(x, gensym("getindex"), out, &capacity, &atoms, 2, byName.data());
  auto sent = maxapi_host::take_outlet_messages();
  ASSERT_EQ(sent.size(), 1u);
  // getindex counts from 0, unlike the track numbers in messages.
  EXPECT_EQ(atom_getlong(&sent[0].atoms[0]), 0);
}

TEST_F(EditTest, InvalidAttributesWarn)
{
  int k = addTrack(1, 1, 0, 0, 0);
  // Each line is refused with one warning. An unknown name also ends the reading of the message:
  // the @maxsize after @foo is not applied, which the queries below confirm. A period of 0ms is
  // refused although a plain 0 is accepted as the default.
  struct Case {
    const char *set;
    const char *warning;
  } cases[] = {
      {"@foo 1 @maxsize 300", "invalid track attribute '@foo' in setattribute message"},
      {"@sampleperiod 0ms", "invalid or missing arguments for track attribute @sampleperiod in "
                            "setattribute message"},
      {"@ringtail -2", "invalid or missing arguments for track attribute @ringtail in "
                       "setattribute message"},
      {"@ringoffset 1", "invalid or missing arguments for track attribute @ringoffset in "
                        "setattribute message"},
      {"@matrixrows 0 2", "invalid or missing arguments for track attribute @matrixrows in "
                          "setattribute message"}, // needs rows per frame
  };
  for (const Case &c : cases) {
    // Cleared for each case, so the count of one belongs to this message.
    maxapi_host::clear_console();
    send("setattribute", k, c.set);
    EXPECT_EQ(tavotest::countConsole(c.warning, Console_kind::warning), 1)
        << c.set << "\n"
        << tavotest::consoleText();
  }
  // A name another track bears is refused.
  maxKelo_xAddTrackEmpty(x, -1, gensym("taken"), 10, 1, 1, 0, 0, 0);
  maxapi_host::clear_console();
  send("setattribute", k, "@name taken");
  // A name already taken is reported as an error, not as a warning like the refused arguments
  // above.
  EXPECT_EQ(tavotest::countConsole("cannot rename track to name of existing track taken",
                                   Console_kind::error),
            1);
  // The refused name left the track without one, so the answer is the bare selector.
  EXPECT_EQ(query("getname", k), "name");
  EXPECT_EQ(query("getmaxsize", k), "maxsize 256"); // nothing after the unknown name
  // The refused period of 0ms left the default rate in place.
  EXPECT_EQ(query("getsamplerate", k), "samplerate 1000");
  // An empty answer still carries its selector.
  EXPECT_EQ(query("getname", k), "name");
}

TEST_F(EditTest, RingFlagReachesTheRebuiltTrack)
{
  int k = addTrack(1, 1, 0, 0, 0);
  // Taken without the helper, because the test releases the reference itself at a chosen point.
  KeLoTrackSt *before = maxKelo_xGetTrack(x, 0, k - 1);
  keloTrack_setSampleRate(before, 44100);
  maxKelo_xTrkRelease(before); // only the container holds it now
  t_atom one;
  atom_setlong(&one, 1);
  // Goes to the library's track function directly instead of through a message to the container.
  ASSERT_EQ(keloTrack_setAttribute(before, nullptr, KELO_ATTR_RING, 1, &one), 1);
  // Fetched again from the container: setting the ring flag can build a new track, so the old
  // pointer is not used from here on.
  KeLoTrackSt *now = track(k);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->isRing, 1);
  // The flag gives no tail length of its own; the ring then reserves one signal vector.
  EXPECT_EQ(now->ringSize, sys_getblksize());
}

TEST_F(EditTest, DefinitionsFromAttributes)
{
  // A size in time units is worked out with the final rate, so the order of the attributes does
  // not matter: 2s at 100 is 200 frames, 1.5min at 10 is 900, and 250ms at a period of 2 is 125. A
  // size of 10 is raised to 128. A tail of 3 turns the ring on and -1 turns it off. An empty
  // answer means that the attribute was not set.
  struct Case {
    const char *args;
    int positional; // atoms before the attributes
    int id;         // the attribute asked for afterwards
    const char *answer;
    const char *warning; // or null
  } cases[] = {
      {"@maxsize 2s @samplerate 100", 0, KELO_ATTR_MAXSIZE, "200", nullptr},
      {"@samplerate 100 @maxsize 2s", 0, KELO_ATTR_MAXSIZE, "200", nullptr},
      {"@maxsize 1.5min @samplerate 10", 0, KELO_ATTR_MAXSIZE, "900", nullptr},
      {"@maxsize 250ms @sampleperiod 2", 0, KELO_ATTR_MAXSIZE, "125", nullptr},
      {"n 50 @maxsize 300", 2, KELO_ATTR_MAXSIZE, "50", nullptr}, // positional wins
      {"@matrixcols 4 @maxsize 10", 0, KELO_ATTR_MAXSIZE, "128", nullptr},
      {"@sampleperiod 0", 0, KELO_ATTR_SAMPLEPERIOD, "1", nullptr},
      {"@sampleperiod 0", 0, KELO_ATTR_SAMPLERATE, "1000", nullptr},
      {"@sampleperiod 0ms", 0, KELO_ATTR_SAMPLERATE, "",
       "invalid or missing arguments for track attribute @sampleperiod in test message"},
      {"@ringtail -2", 0, KELO_ATTR_RINGTAIL, "",
       "invalid or missing arguments for track attribute @ringtail in test message"},
      {"@ring 1 @ringtail -1", 0, KELO_ATTR_RING, "0", nullptr},
      {"@ringtail 3", 0, KELO_ATTR_RING, "1", nullptr},
      {"@bogus 1 @maxsize 300", 0, KELO_ATTR_MAXSIZE, "",
       "invalid track attribute '@bogus' in test message"},
      {"@matrixdims 3 2", 0, KELO_ATTR_MATRIXDIMS, "3 2", nullptr},
      {"@matrixrowsvar yes", 0, KELO_ATTR_MATRIXVARROWS, "1", nullptr},
  };
  for (const Case &c : cases) {
    std::vector<t_atom> a = atomsOf(c.args);
    KeLoTrackDef def;
    maxapi_host::clear_console();
    // The positional count tells the parser where the attributes start: 2 for "n 50 @maxsize 300",
    // whose 50 takes precedence.
    maxKelo_parseTrackDef(x, &def, gensym("test"), (long)a.size(), a.data(), c.positional, nullptr,
                          0);
    // Hides the fixture's outlet of the same name. The call is given no capacity; the longest
    // answer here, the matrix dimensions, takes two atoms.
    t_atom out[8];
    int n = keloTrackDef_getAttribute(&def, out, c.id);
    std::string answer;
    for (int i = 0; i < n; ++i)
      answer += (i ? " " : "") + textOf(out[i]);
    EXPECT_EQ(answer, c.answer) << c.args;
    // A refused attribute warns exactly once, and an accepted one prints nothing at all.
    if (c.warning) {
      EXPECT_EQ(tavotest::countConsole(c.warning, Console_kind::warning), 1)
          << c.args << "\n"
          << tavotest::consoleText();
    } else {
      EXPECT_TRUE(maxapi_host::console().empty()) << c.args << "\n" << tavotest::consoleText();
    }
    // Freed in each round, after a warning too, before the next definition is parsed.
    keloTrackDef_free(&def);
  }
  // A leading @ makes no difference to the id, a leading get makes it negative, and an unknown
  // name gives 0.
  struct Name {
    const char *name;
    int id;
  } names[] = {{"getmaxsize", -1},   {"@maxsize", 1},      {"maxsize", 1},
               {"matrixrowsvar", 8}, {"getduration", -22}, {"@nosuch", 0}};
  for (const Name &nm : names)
    EXPECT_EQ(maxKelo_getTrackAttributeId(gensym(nm.name)), nm.id) << nm.name;
  // Through a track message: the capacity of the new track.
  std::vector<t_atom> a = atomsOf("1 a @maxsize 2s @samplerate 100");
  maxKelo_addTrack(x, gensym("addtrack"), (long)a.size(), a.data());
  // Found by its name; the index from 0 becomes the number from 1 that track expects.
  KeLoTrackSt *t = track(keloContainer_getTrackIndexByName(&x->container, gensym("a")) + 1);
  ASSERT_NE(t, nullptr);
  // The same 2 s at 100 frames a second as in the table, now followed into a real track.
  EXPECT_EQ(t->maxSize, 200);
  EXPECT_DOUBLE_EQ(t->sampleRate, 100);
}

TEST_F(EditTest, DefinitionQueries)
{
  KeLoTrackDef def;
  // Starts from an initialised definition, as maxKelo_parseTrackAttribute adds attributes to an
  // existing one.
  ASSERT_EQ(keloTrackDef_init(&def, x), 0);
  std::vector<t_atom> a = atomsOf("@matrixdims 3 2 @samplerate 100 @maxsize 2s @name n");
  maxKelo_parseTrackAttribute(&def, gensym("test"), (long)a.size(), a.data());
  t_atom out[8];
  // The size tells a caller how many atoms to provide before it asks for the attribute itself.
  ASSERT_EQ(keloTrackDef_getAttributeSize(&def, KELO_ATTR_MATRIXDIMS), 2);
  ASSERT_EQ(keloTrackDef_getAttribute(&def, out, KELO_ATTR_MATRIXDIMS), 2);
  EXPECT_EQ(atom_getlong(&out[0]), 3);
  EXPECT_EQ(atom_getlong(&out[1]), 2);
  ASSERT_EQ(keloTrackDef_getAttribute(&def, out, KELO_ATTR_MAXSIZE), 1);
  EXPECT_EQ(atom_getlong(&out[0]), 200);
  ASSERT_EQ(keloTrackDef_getAttribute(&def, out, KELO_ATTR_SAMPLEPERIOD), 1);
  // The period follows from the rate that was given: 1000 / 100 = 10 ms.
  EXPECT_DOUBLE_EQ(atom_getfloat(&out[0]), 10.0);
  ASSERT_EQ(keloTrackDef_getAttribute(&def, out, KELO_ATTR_NAME), 1);
  EXPECT_EQ(atom_getsym(&out[0]), gensym("n"));
  // An attribute that was not given takes no atoms, so a caller can tell it from one set to 0.
  EXPECT_EQ(keloTrackDef_getAttributeSize(&def, KELO_ATTR_RINGOFFSET), 0);
  keloTrackDef_free(&def);
}

// ---- the audio clipboard

// The duration of n frames at 44100 Hz, a little more so that it covers them.
double ms(long frames)
{
  // The extra 1e-7 ms is a tiny part of a frame of about 0.0227 ms: enough to outweigh rounding in
  // the division, too little to take in another frame.
  return frames * 1000.0 / 44100 + 1e-7;
}

// Adds buffer~ objects with recognisable samples. The clipboard is a container outside the
// fixture, reached through a lock, so its content carries over from one copy to the next.
class ClipboardTest : public EditTest {
protected:
  // A buffer~ of frames x channels at 44100 Hz holding frame index + channel / 10.
  t_object *audio(const char *name, long frames, long channels)
  {
    t_object *b = make("buffer~", std::string(name) + " 0 " + std::to_string(channels));
    t_atom a[2];
    atom_setlong(&a[0], frames);
    atom_setlong(&a[1], channels);
    // Sized in frames, as a length in milliseconds would leave the exact count to rounding.
    object_method_typed(b, gensym("sizeinsamps"), 2, a, nullptr);
    float *s = buffer_locksamples(b);
    // Samples are interleaved and name their own place: frame 43 of the second channel holds 43.1,
    // so a moved or swapped sample shows where it came from.
    for (long f = 0; f < frames; ++f)
      for (long c = 0; c < channels; ++c)
        s[f * channels + c] = (float)f + (float)c / 10.0f;
    buffer_unlocksamples(b);
    return b;
  }
  static float sample(t_object *b, long frame, long channel = 0)
  {
    // A failed lock gives -1, a value that audio writes nowhere, so the caller's comparison fails.
    // The samples are unlocked only after a successful lock.
    float *s = buffer_locksamples(b);
    float v = s ? s[frame * buffer_getchannelcount(b) + channel] : -1.0f;
    if (s)
      buffer_unlocksamples(b);
    return v;
  }
  static KeLoTrackSt *clip(int index = 0)
  {
    // Reads the clip in buffer 0 under the lock and gives null for an index beyond the tracks. The
    // tests call this again after a copy and do not keep the earlier pointer.
    KeLoContainerSt *c = maxKelo_lockClipboard();
    KeLoTrackSt *t = index < c->numTracks ? keloContainer_getTrackByIndex(c, 0, index) : nullptr;
    maxKelo_unlockClipboard();
    return t;
  }
  static int clipTracks()
  {
    KeLoContainerSt *c = maxKelo_lockClipboard();
    int n = c->numTracks;
    maxKelo_unlockClipboard();
    return n;
  }
};

TEST_F(ClipboardTest, CopyAndCutSpans)
{
  // At 44100 Hz, 250 ms are 11025 frames. 2000 ms from 500 is cut at the end, leaving 22050. The
  // span from -10 to 10 ms keeps its part from 0 on, 441 frames. A duration of 0 gives a clip
  // without frames, which still counts as filled.
  struct Case {
    double time, duration;
    long clipFrames, firstFrame;
  } copies[] = {
      {0, 1000, 44100, 0}, // the whole span, its last frame included
      {0, 250, 11025, 0},  {500, 2000, 22050, 22050}, {0, 0, 0, 0}, {-10, 20, 441, 0},
  };
  t_object *b = audio("cb.src", 44100, 1);
  for (const Case &c : copies) {
    // Reset first, so that the check after the copy shows that the copy itself sets the flag.
    maxKelo_setClipboardFilled(0);
    ASSERT_EQ(maxKelo_copyAudioToClipboard(b, c.time, c.duration, 0, 1, &client->ob), 1);
    EXPECT_EQ(maxKelo_getClipboardFilled(), 1);
    // Without the add flag a copy takes the place of the previous clip, so the count stays at one.
    EXPECT_EQ(clipTracks(), 1);
    KeLoTrackSt *t = clip();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, c.clipFrames) << c.time << " " << c.duration;
    EXPECT_EQ(t->sampleRate, 44100);
    // An empty clip has no first or last frame to read.
    if (c.clipFrames > 0) {
      EXPECT_EQ(keloTrack_getMatrixElement(t, 0, 0, 0), (float)c.firstFrame);
      EXPECT_EQ(keloTrack_getMatrixElement(t, t->size - 1, 0, 0),
                (float)(c.firstFrame + c.clipFrames - 1));
    }
  }
  // With the add flag the newer clip comes first.
  maxKelo_copyAudioToClipboard(b, 0, 1, 1, 1, &client->ob);
  // The clip of the last case is still there, behind the new one.
  EXPECT_EQ(clipTracks(), 2);
  // 1 ms is 44.1 frames, of which 44 are whole.
  EXPECT_EQ(clip(0)->size, 44);
  EXPECT_EQ(maxKelo_getClipboardReplaced(), 0);

  ASSERT_NE(maxKelo_cutAudioBuffer(b, 0, 250), 0);
  // 44100 frames less the 11025 cut; the later frames move to the front, so the first sample is
  // now 11025.
  EXPECT_EQ(buffer_getframecount(b), 33075);
  EXPECT_EQ(sample(b, 0), 11025.0f);
  EXPECT_EQ(sample(b, 33074), 44099.0f);
  EXPECT_NEAR(maxKelo_getAudioBufferDuration(b), 33075 * 1000.0 / 44100, 1e-9);
}

TEST_F(ClipboardTest, PasteModes)
{
  t_object *src = audio("cb.clip", 1000, 1);
  t_object *stereo = audio("cb.stereo", 100, 2);
  // Mode 0 puts the clip in place of the span that starts at the time, and a duration of 0 inserts
  // it. The final length is the old one less the span plus the clip: 2000 - 1000 + 200 = 1200, and
  // 1000 - 10 + 100 = 1090. Mode 1 replaces the whole content, whatever the time. 1 ms falls on
  // frame 44.
  struct Case {
    const char *what;
    long frames, clipFrames;
    double time, duration;
    int mode;
    long expectFrames;
    long clipAt; // frame where the clip starts, -1: no paste
  } cases[] = {
      {"insert beyond the end appends", 1000, 100, 5000, 0, 0, 1100, 1000},
      {"insert at 1 ms", 1000, 100, 1, 0, 0, 1100, 44},
      {"replace 1000 frames by 200", 2000, 200, 0, ms(1000), 0, 1200, 0},
      {"replace 10 frames by 100", 1000, 100, 0, ms(10), 0, 1090, 0},
      {"replace all, time after 0", 1000, 100, 500, 0, 1, 100, 0},
  };
  for (const Case &c : cases) {
    // Each case needs its original samples; the buffer~ is dropped at the end of the round, which
    // frees its name for the next.
    t_object *target = audio("cb.target", c.frames, 1);
    maxKelo_copyAudioToClipboard(src, 0, ms(c.clipFrames), 0, 1, &client->ob);
    // The positions below rely on the exact length of the clip, so a wrong one ends the test here.
    ASSERT_EQ(clip()->size, c.clipFrames) << c.what;
    maxKelo_pasteClipboardIntoBuffer(target, c.time, c.duration, c.mode, 1, &client->ob);
    EXPECT_EQ(buffer_getframecount(target), c.expectFrames) << c.what;
    // The clip was copied from frame 0, so its samples count up from 0 wherever it lands.
    EXPECT_EQ(sample(target, c.clipAt), 0.0f) << c.what;
    EXPECT_EQ(sample(target, c.clipAt + c.clipFrames - 1), (float)(c.clipFrames - 1)) << c.what;
    // The frame before the clip has to keep its old value, which is its index.
    if (c.clipAt > 0) {
      EXPECT_EQ(sample(target, c.clipAt - 1), (float)(c.clipAt - 1)) << c.what;
    }
    if (c.clipAt + c.clipFrames < c.expectFrames && c.mode == 0) {
      // The frame after the clip is the first one kept after the span or insertion.
      long span = c.frames - (c.expectFrames - c.clipFrames);
      // Replacing 1000 frames by 200 gives span = 2000 - (1200 - 200) = 1000, so frame 200 holds
      // 1000. An insertion at 44 has a span of 0, so frame 144 holds 44.
      EXPECT_EQ(sample(target, c.clipAt + c.clipFrames), (float)(c.clipAt + span)) << c.what;
    }
    drop(target);
  }
  // A stereo clip does not fit a mono buffer~ in mode 0.
  t_object *mono = audio("cb.mono", 50, 1);
  maxKelo_copyAudioToClipboard(stereo, 0, 1, 0, 1, &client->ob);
  maxapi_host::clear_console();
  // A refused paste gives 0, and the length checked below shows that the target was left as it
  // was.
  EXPECT_EQ(maxKelo_pasteClipboardIntoBuffer(mono, 0, 0, 0, 1, &client->ob), 0.0);
  EXPECT_EQ(tavotest::countConsole("incompatible clipboard content with audiobuffer",
                                   Console_kind::warning),
            1);
  EXPECT_EQ(buffer_getframecount(mono), 50);
  // In replace-all mode it takes the clip's channels.
  EXPECT_GT(maxKelo_pasteClipboardIntoBuffer(mono, 0, 0, 1, 1, &client->ob), 0.0);
  EXPECT_EQ(buffer_getchannelcount(mono), 2);
  // 1 ms was copied, hence 44 frames in place of the earlier 50.
  EXPECT_EQ(buffer_getframecount(mono), 44);
  // 43.1 has no exact float form, so a small tolerance is allowed.
  EXPECT_NEAR(sample(mono, 43, 1), 43.1f, 1e-5);
}

TEST_F(ClipboardTest, ShiftFrames)
{
  // A positive count moves the frames from the position on to the right, fills the gap with zeros
  // and drops what passes the end: {1, 2} takes 1 and 2 to the places 3 and 4. A negative count
  // removes that many frames there and fills the end with zeros. A count beyond the end clears
  // everything from the position on.
  struct Case {
    long position, count;
    std::vector<float> expected;
  } cases[] = {
      {1, 2, {0, 0, 0, 1, 2}},  {1, -2, {0, 3, 4, 0, 0}}, {3, 5, {0, 1, 2, 0, 0}},
      {3, -5, {0, 1, 2, 0, 0}}, {0, 0, {0, 1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    // The shift works in place, so each case starts from new samples.
    std::vector<float> v = {0, 1, 2, 3, 4};
    maxKelo_shiftAudioFrames(v.data(), 5, 1, c.position, c.count);
    EXPECT_EQ(v, c.expected) << c.position << " " << c.count;
  }
}

// ---- through the box

TEST_F(EditTest, BoxMessagesThroughMaxhost)
{
  tavotest::TempFolder dir;
  std::string data = dir.file("d.txt");
  tavotest::writeFile(data, "1\n2\n3\n4\n5\n");
  // The box reads five frames; "remove 1 1 -1 3" names buffer 1 and track 1 and drops the first
  // two, leaving 3 4 5. With period 10, "fill 1 1 100" counts the start time 100 as its only
  // argument, so the tags run 100, 110, 120 and the values stay. The stereo clip is then refused
  // by the mono buffer~, and nobuffer names an object the script does not create.
  std::string script = "obj c kelo boxedits\n"
                       "send c read " +
                       data +
                       "\n"
                       "send c remove 1 1 -1 3\n"
                       "send c get 1 1\n"
                       "send c setattribute 1 1 @timetagged 1 @sampleperiod 10\n"
                       "send c fill 1 1 100\n"
                       "send c get 1 1\n"
                       "send c getsampleperiod 1 1\n"
                       "send c setattribute 1 1 @nosuch 3\n"
                       "send c clear 1 1\n"
                       "send c getsize 1 1\n"
                       "obj m buffer~ boxmono 100 1\n"
                       "obj s buffer~ boxstereo 100 2\n"
                       "send c copyaudiotoclipboard boxstereo 0 50\n"
                       "send c pasteclipboardintobuffer boxmono 0\n"
                       "send c cutaudiobuffer nobuffer 0 10\n"
                       "send c clear\n";
  tavotest::RunResult r = tavotest::runMaxhostScript(script);
  std::vector<std::string> lines = tavotest::lines(r.out);
  // Answers are compared as whole lines, so a longer list that merely contains the expected one
  // does not pass.
  for (const char *e : {"c[0]: list 3 4 5", "c[0]: list 100 3 110 4 120 5", "c[0]: sampleperiod 10",
                        "c[0]: size 0"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e << "\n" << r.out;
  // Warnings are searched for as parts of the output, because the host prints more on the line
  // than the text given here.
  for (const char *e : {"invalid track attribute '@nosuch' in setattribute message",
                        "incompatible clipboard content with audiobuffer",
                        "no buffer~ 'nobuffer' in cutaudiobuffer message"})
    EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
}

} // namespace
