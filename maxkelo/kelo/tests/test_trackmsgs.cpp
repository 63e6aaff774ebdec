// Track messages, split, crop, merge and join, the console descriptions and
// the times, values, labels and interpolated output of the container.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "client.h"
#include "kelo/keloMessages.h"
#include "kelo/keloTrackCommands.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerMerge.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloTrackOps.h"
#include "testing/run.h"
#include "testing/tempdir.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

using kelotest::num;
using kelotest::word; // not the global union word

using A = std::vector<t_atom>;
using V = std::vector<std::string>;
// The signature shared by the message handlers under test, so that a table of cases can hold
// different handlers side by side: the object, the message name as a symbol, then the count and
// array of arguments.
typedef void (*Handler)(MaxKelo *, t_symbol *, long, t_atom *);

// Each test works on a container named "tracks" with two buffers. The handlers are called directly
// on its object x, and a test then looks at three things: what the client was notified of, what
// the console says and what the tracks hold.
class TrackMessagesTest : public OwnedContainerTest {
protected:
  // Runs the setup of KeloTest itself and then owns the container under the name "tracks", which
  // is the name the expected error texts end in.
  void SetUp() override
  {
    KeloTest::SetUp();
    own("tracks");
    // The second buffer lets the tests see whether a change to a track reaches every buffer or
    // only the one a message names.
    maxKelo_xSetNumBuffers(x, 2);
    // Whatever the setup posted must go, since the tests count console lines and some of them
    // expect an empty console.
    maxapi_host::clear_console();
    out = outlet_new(&client->ob, nullptr);
  }
  void TearDown() override
  {
    // The buffer that output() passes to the container by address lives in the fixture across
    // calls, so it is released here once and not after each message.
    sysmem_freeptr(atoms);
    OwnedContainerTest::TearDown();
  }
  // The symbol made from msg reaches the handler as its message name. Error texts quote it, and
  // maxKelo_trackCommand has nothing else here to tell it that "remove" is meant.
  void send(Handler h, const char *msg, A args)
  {
    h(x, gensym(msg), (long)args.size(), args.data());
  }
  // "<notification> <buffer> <track>" of what the client heard since the last call.
  V heard()
  {
    V v;
    for (const Heard &h : *client->heard)
      v.push_back(h.name + " " + std::to_string(h.buffer) + " " + std::to_string(h.track));
    // Reading empties the record, so a call whose result is ignored serves to drop the
    // notifications of the preparation before the message under test is sent.
    client->heard->clear();
    return v;
  }
  // Both indices count from 0 here, while messages count buffers and tracks from 1. That is why
  // the tests write num(t + 1) for a track t, and why a notification "0 1" belongs to buffer 1,
  // track 2 of a message.
  KeLoTrackSt *track(int b, int t) { return keloContainer_getTrackByIndex(&x->container, b, t); }
  std::string trackName(int t)
  {
    // Names belong to the container and not to a buffer, so an index is enough. A track without a
    // name reads as an empty string.
    t_symbol *s = keloContainer_getTrackName(&x->container, t);
    return s ? s->s_name : "";
  }
  V trackNames()
  {
    V v;
    for (int t = 0; t < x->container.numTracks; ++t)
      v.push_back(trackName(t));
    return v;
  }
  // A time-tagged one-value track with the times (values 1, 2, ...), labels when given.
  int addMarkers(const char *name, std::vector<double> times, std::vector<const char *> labels = {})
  {
    // After the name come the capacity, the columns, the rows and the flags for labels, time tags
    // and variable rows. The track gets labels only when some are given, and in that case labels
    // needs an entry for each time, because the loop below indexes both alike.
    int t = maxKelo_xAddTrackEmpty(x, 0, gensym(name), 256, 1, 1, labels.empty() ? 0 : 1, 1, 0);
    KeLoTrackSt *tr = track(0, t);
    // The frames must be there before tags, values and labels are written to them by index. A
    // fresh track has the size 0.
    keloTrack_append(tr, (int)times.size());
    keloTrack_changedSilently(tr);
    for (size_t i = 0; i < times.size(); ++i) {
      tr->timeTags[i] = times[i];
      // Values count from 1 in each track, so {0, 100} holds 1 and 2. Merged or joined tracks
      // therefore repeat these values, and the order of the repeats shows which track a frame came
      // from.
      keloTrack_setMatrixElement(tr, (int)i, 0, 0, (float)(i + 1));
      if (!labels.empty())
        keloTrack_setLabel(tr, (int)i, gensym(labels[i]));
    }
    return t;
  }
  // A sampled track of rows x cols with the values v0 + frame * 10 + element.
  int addSampled(const char *name, int frames, int cols, int rows = 1, double rate = 1000)
  {
    // Zero frames still ask for a capacity of one, so an empty sampled track can be made with the
    // same helper.
    int t = maxKelo_xAddTrackEmpty(x, 0, gensym(name), std::max(frames, 1), cols, rows, 0, 0, 0);
    KeLoTrackSt *tr = track(0, t);
    keloTrack_setSampleRate(tr, rate);
    keloTrack_append(tr, frames);
    keloTrack_changedSilently(tr);
    for (int f = 0; f < frames; ++f)
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
          keloTrack_setMatrixElement(tr, f, r, c, (float)(f * 10 + r * cols + c));
    return t;
  }
  // Asks for each frame's time through the accessor and not from the timeTags array, so it serves
  // sampled tracks too, whose times follow from rate and offset.
  std::vector<double> times(KeLoTrackSt *t)
  {
    std::vector<double> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(keloTrack_getTimeTag(t, i));
    return v;
  }
  // One matrix element over all frames, by column and row from 0. The number of values is the size
  // of the track, so comparing the vector checks the size as well.
  std::vector<double> column(KeLoTrackSt *t, int c, int r = 0)
  {
    std::vector<double> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(keloTrack_getMatrixElement(t, i, r, c));
    return v;
  }
  // The text may be a fragment of the console line, which is why many expected texts stop before
  // "to KeLo container tracks".
  int errors(const std::string &text) { return tavotest::countConsole(text, Console_kind::error); }
  int warnings(const std::string &text)
  {
    return tavotest::countConsole(text, Console_kind::warning);
  }
  // The console says text once as a line of kind, or nothing where text is
  // null.
  void expectSaid(Console_kind kind, const char *text, const std::string &what)
  {
    // The two branches differ in strictness: a text is counted among lines of its kind only,
    // whereas null demands that the console hold nothing of any kind. The console must be cleared
    // just before the message is sent.
    if (text)
      EXPECT_EQ(tavotest::countConsole(text, kind), 1) << what << "\n" << tavotest::consoleText();
    else
      EXPECT_EQ(tavotest::consoleText(), "") << what;
  }
  std::vector<maxapi_host::Outlet_message> output(const char *msg, A args)
  {
    // Messages left from an earlier call are dropped first, so the result holds just what this one
    // message sent. An empty result means that nothing went out, which differs from one message
    // with an empty list.
    maxapi_host::clear_outlet_messages();
    // Capacity and buffer go in by address and keep their values for the next call, so successive
    // messages share one buffer.
    maxKelo_outputMessage(x, gensym(msg), out, &capacity, &atoms, (long)args.size(), args.data());
    return maxapi_host::take_outlet_messages();
  }

  void *out = nullptr;
  long capacity = 0;
  t_atom *atoms = nullptr;
};

TEST_F(TrackMessagesTest, CreatingRenamingAndRemovingTracks)
{
  // The cases build on each other in one container, so their order matters: a track's index in a
  // later case depends on the tracks added, inserted and moved before it.
  struct Case {
    Handler handler;
    const char *msg;
    A args;
    V notifications;
    const char *text; // an error or warning expected, or null
  } cases[] = {
      {maxKelo_addTrack, "addtrack", {num(1), word("a"), num(50)}, {"KeLoTrackAdded 0 0"}, nullptr},
      {maxKelo_addTrack,
       "addtrack",
       {num(2), word("a"), word("@maxsize"), num(300)},
       {"KeLoTrackReplaced 1 0"},
       nullptr},
      {maxKelo_addTrack,
       "addtrack",
       {num(1), word("@maxsize"), num(10)},
       {"KeLoTrackAdded 0 1"},
       nullptr},
      {maxKelo_addTrack,
       "addtrack",
       {num(1), word("b"), word("@bogus"), num(1)},
       {"KeLoTrackAdded 0 2"},
       "invalid track attribute '@bogus' in addtrack message"},
      {maxKelo_addTrack,
       "addtrack",
       {num(1), word("c"), word("@silent"), num(1)},
       {"KeLoTrackAdded 0 3"},
       "invalid track attribute 'silent' in addtrack message"},
      {maxKelo_addTrack,
       "addtrack",
       {},
       {},
       "missing argument in addtrack message to KeLo container tracks"},
      {maxKelo_addTrack,
       "addtrack",
       {num(0), word("z")},
       {},
       "invalid buffer index 0 in addtrack message"},
      {maxKelo_renameTrack,
       "renametrack",
       {num(2), word("a")},
       {"KeLoTrackNameChanged -1 1"},
       "cannot rename track to name of existing track a"},
      {maxKelo_renameTrack,
       "renametrack",
       {num(2), word("u")},
       {"KeLoTrackNameChanged -1 1"},
       nullptr},
      {maxKelo_renameTrack,
       "renametrack",
       {num(2)},
       {},
       "invalid or missing argument in renametrack"},
      {maxKelo_setColumnNames,
       "setcolumnnames",
       {num(1), word("b"), word("x")},
       {"KeLoTrackMxColNamesChanged -1 2"},
       nullptr},
      {maxKelo_insertTrack,
       "inserttrack",
       {num(1), num(2), word("ins")},
       {"KeLoTrackAdded 0 1"},
       nullptr},
      {maxKelo_insertTrack,
       "inserttrack",
       {num(1), num(1), word("ins")},
       {"KeLoContentChanged -1 -1"},
       nullptr},
      {maxKelo_duplicateTrack,
       "duplicatetrack",
       {num(1), word("a"), word("dup")},
       {"KeLoContentChanged -1 -1"},
       nullptr},
      {maxKelo_moveTrack,
       "movetrack",
       {num(1), word("dup")},
       {},
       "cannot move to predefined track 0"},
      {maxKelo_moveTrack,
       "movetrack",
       {num(1), word("dup"), num(1)},
       {"KeLoContentChanged -1 -1"},
       nullptr},
      {maxKelo_removeTrack, "removetrack", {num(1), word("u")}, {"KeLoTrackRemoved 0 3"}, nullptr},
      {maxKelo_removeTrack, "removetrack", {num(1)}, {}, "missing argument in removetrack"},
  };
  for (Case &c : cases) {
    maxapi_host::clear_console();
    // Drops what earlier cases left, so that the comparison below sees the notifications of this
    // message alone. Some refused messages are announced all the same, such as the renaming to an
    // existing name, and others are not.
    heard();
    send(c.handler, c.msg, c.args);
    EXPECT_EQ(heard(), c.notifications) << c.msg << "\n" << tavotest::consoleText();
    if (c.text) {
      // The sum lets a case give its text without saying whether it comes as an error or as a
      // warning. It must come once in total.
      EXPECT_EQ(errors(c.text) + warnings(c.text), 1) << c.text << "\n" << tavotest::consoleText();
    }
  }
  // The path to this order: a, an unnamed track, b and c are added, and the unnamed one becomes u.
  // "ins" goes in at 2 and then, as it exists already, moves to 1: ins a u b c. "dup" is appended
  // and moved to 1, and last u is removed from index 3.
  EXPECT_EQ(trackNames(), (V{"dup", "ins", "a", "b", "c"}));
  // Replaced in the second buffer only, as a track of 300 frames there.
  EXPECT_EQ(track(1, 2)->maxSize, 300);
  // The first buffer's track was asked for with 50 frames, which is below the minimum and
  // therefore raised to it.
  EXPECT_EQ(track(0, 2)->maxSize, KELO_MIN_CAPACITY);
  // The column name was set when b had index 2. Two tracks were put before it and one was removed
  // since, so finding "x" at index 3 shows that column names move along with their track.
  EXPECT_EQ(keloContainer_getTrackMxColName(&x->container, 3, 0), gensym("x"));
  // The duplicate keeps the kind and the data of its model.
  EXPECT_EQ(track(0, 0)->maxSize, track(0, 2)->maxSize);
}

TEST_F(TrackMessagesTest, NewBuffersNamesAndCopies)
{
  // Index 0 is a sampled track of two columns and index 1 a time-tagged one of a single value.
  // Neither is an unnamed sampled scalar, which is the kind the second case asks for, so that case
  // has to add a track.
  addSampled("s", 4, 2);
  maxKelo_xAddTrackEmpty(x, 0, gensym("m"), 10, 1, 1, 0, 1, 0);
  struct Case {
    Handler handler;
    const char *msg;
    A args;
    V notifications;
    int buffers; // afterwards
  } cases[] = {
      // A named match: a new buffer holds the track at the match's index.
      {maxKelo_addTrackToNewBuffer,
       "addtracktonewbuffer",
       {word("m"), num(20), word("@timetagged"), num(1)},
       {"KeLoContentChanged -1 -1"},
       3},
      // No unnamed track of that kind: a new track of the last buffer.
      {maxKelo_addTrackToNewBuffer, "addtracktonewbuffer", {num(30)}, {"KeLoTrackAdded 2 2"}, 3},
      // Now there is one: a fourth buffer.
      {maxKelo_addTrackToNewBuffer,
       "addtracktonewbuffer",
       {num(40)},
       {"KeLoContentChanged -1 -1"},
       4},
      {maxKelo_setTrackNames,
       "settracknames",
       {word("n1"), num(5), word("n3"), word("extra")},
       {"KeLoTrackNameChanged -1 0", "KeLoTrackNameChanged -1 2"},
       4},
  };
  // The buffer count carries over from case to case. The unnamed track added to buffer 3 by the
  // second message is the match that makes the third one open buffer 4.
  for (Case &c : cases) {
    heard();
    send(c.handler, c.msg, c.args);
    EXPECT_EQ(heard(), c.notifications) << c.msg << "\n" << tavotest::consoleText();
    EXPECT_EQ(x->container.numBuffers, c.buffers) << c.msg;
  }
  // The number 5 is no name and leaves "m" in its place, and "extra" has no fourth track to go to.
  // That is why only the tracks 0 and 2 were announced.
  EXPECT_EQ(trackNames(), (V{"n1", "m", "n3"}));
  // The requested 20 and 40 frames are both below the minimum capacity, so neither shows up as a
  // size.
  EXPECT_EQ(track(2, 1)->maxSize, KELO_MIN_CAPACITY);
  EXPECT_EQ(track(3, 2)->maxSize, KELO_MIN_CAPACITY);

  // Copies of a given track: unnamed, replacing a track of the same kind, refused otherwise.
  KeLoTrackSt *source = track(0, 0);
  // A reference of the test's own is needed because the copy named "n1" below takes the place of
  // this very track in the container, while source is still used afterwards for the mismatch.
  keloTrack_retain(source);
  A plain = {num(1)};
  maxKelo_addTrackCopy(x, gensym("addtrackcopy"), 1, plain.data(), source);
  EXPECT_EQ(x->container.numTracks, 4);
  // Column 1 of the two-column source holds 1, 11, 21, 31, so the copy carries the frames and the
  // shape and not just the kind.
  EXPECT_EQ(column(track(0, 3), 1), (std::vector<double>{1, 11, 21, 31}));
  A named = {num(1), word("@name"), word("n1"), word("@maxsize"), num(500)};
  maxKelo_addTrackCopy(x, gensym("addtrackcopy"), (long)named.size(), named.data(), source);
  EXPECT_EQ(track(0, 0)->maxSize, 500); // its own copy in its place
  EXPECT_EQ(column(track(0, 0), 0), (std::vector<double>{0, 10, 20, 30}));
  maxapi_host::clear_console();
  // The track "m" is time-tagged and source is sampled with two columns. The kinds differ, so the
  // copy is refused and "m" must still have its time tags afterwards.
  A mismatch = {num(1), word("@name"), word("m")};
  maxKelo_addTrackCopy(x, gensym("addtrackcopy"), (long)mismatch.size(), mismatch.data(), source);
  EXPECT_EQ(errors("track structure mismatch in addtrackcopy message"), 1)
      << tavotest::consoleText();
  EXPECT_NE(track(0, 1)->timeTags, nullptr);
  keloTrack_release(source);
}

TEST_F(TrackMessagesTest, NothingIsPostedWhileErrorsAreOff)
{
  addSampled("s", 4, 1);
  addMarkers("m", {0, 10});
  // With this flag at 0 the messages below must post nothing, although each has something wrong
  // with it, such as missing arguments, an index out of range or tracks of different kinds. The
  // whole console is checked, so warnings and plain posts count as well.
  x->reportErrors = 0;
  struct Case {
    Handler handler;
    const char *msg;
    A args;
  } cases[] = {
      {maxKelo_addTrack, "addtrack", {}},
      {maxKelo_addTrack, "addtrack", {num(1), word("a"), word("@bogus"), num(1)}},
      {maxKelo_addTrack, "addtrack", {num(1), word("b"), word("@silent"), num(1)}},
      {maxKelo_addTrack, "addtrack", {num(1), word("c"), word("@maxsize"), word("x")}},
      {maxKelo_renameTrack, "renametrack", {num(1), word("m")}},
      {maxKelo_removeTrack, "removetrack", {num(0), num(1)}},
      {maxKelo_moveTrack, "movetrack", {num(1), num(1)}},
      {maxKelo_insertTimeGap, "inserttimegap", {num(1), num(0), num(1), num(1)}},
      {maxKelo_split, "split", {num(1), num(9), num(1)}},
      {maxKelo_merge, "merge", {num(1), num(1), num(2)}},
      {maxKelo_merge, "merge", {num(1), num(2), word("@mode"), word("time")}},
      {maxKelo_join, "join", {num(1), num(2), num(1)}},
      {maxKelo_postBufferInfo, "postbufferinfo", {}},
  };
  for (Case &c : cases) {
    maxapi_host::clear_console();
    send(c.handler, c.msg, c.args);
    EXPECT_TRUE(maxapi_host::console().empty()) << c.msg << "\n" << tavotest::consoleText();
  }
  x->reportErrors = 1;
}

TEST_F(TrackMessagesTest, RemovingRunsOfTracks)
{
  // The arguments are the buffer, the first track and a count. From 3 with a count of 3, t3 to t5
  // go and t6 stays. A count of 0 means up to the last track, and 99 from track 5 is cut to the
  // two tracks that are there.
  struct Case {
    A args;
    V remaining;
  } cases[] = {
      {{num(1), num(3), num(3)}, {"t1", "t2", "t6"}},
      {{num(1), num(3), num(0)}, {"t1", "t2"}},
      {{num(1), num(5), num(99)}, {"t1", "t2", "t3", "t4"}},
  };
  for (Case &c : cases) {
    // Removing index 0 until none is left works because the remaining tracks move down by one each
    // time.
    while (x->container.numTracks > 0)
      keloContainer_removeTrack(&x->container, 0);
    for (int i = 1; i <= 6; ++i)
      maxKelo_xAddTrackEmpty(x, 0, gensym(("t" + std::to_string(i)).c_str()), 10, 1, 1, 0, 0, 0);
    // Six notifications or more may come from the preparation. They are dropped so that the check
    // below can require one single announcement for the whole run of removed tracks.
    heard();
    send(maxKelo_removeTracks, "removetracks", c.args);
    EXPECT_EQ(trackNames(), c.remaining);
    EXPECT_EQ(heard(), (V{"KeLoContentChanged -1 -1"}));
  }
}

TEST_F(TrackMessagesTest, PredefinedTracksAreProtected)
{
  // Definitions alone come first, for the indices 0 and 1, and applying them makes the tracks. The
  // track "free" is added last and so follows them at index 2, which messages call track 3.
  maxKelo_xPreDefTrack(x, 0, gensym("p1"), 1, 1, 0, 0, 0);
  maxKelo_xPreDefTrack(x, 1, gensym("p2"), 1, 1, 0, 0, 0);
  maxKelo_applyPredefTracks(x, 0);
  maxKelo_xAddTrackEmpty(x, 0, gensym("free"), 10, 1, 1, 0, 0, 0);
  // Everything below rests on two tracks being protected. Without them the messages would succeed
  // and change the container, so the test stops here.
  ASSERT_EQ(x->predefApplied, 2);
  struct Case {
    Handler handler;
    const char *msg;
    A args;
    const char *text;
  } cases[] = {
      {maxKelo_insertTrack,
       "inserttrack",
       {num(1), num(1), word("n")},
       "cannot insert at predefined track 1"},
      {maxKelo_addTrack,
       "addtrack",
       {num(1), word("p2")},
       "cannot use name of predefined track p2 in message addtrack"},
      {maxKelo_removeTrack, "removetrack", {num(1), num(1)}, "cannot remove predefined track p1"},
      {maxKelo_removeTracks, "removetracks", {num(1), num(2)}, "cannot remove predefined track p2"},
      {maxKelo_moveTrack,
       "movetrack",
       {num(1), num(2), num(3)},
       "cannot move predefined track 2 in message movetrack"},
      {maxKelo_moveTrack,
       "movetrack",
       {num(1), num(3), num(1)},
       "cannot move to predefined track 1"},
      {maxKelo_redefineTrack,
       "redefinetrack",
       {num(1), num(1), word("other")},
       "cannot rename predefined track 1"},
  };
  // Each message is refused, so the cases don't affect one another. The unchanged names after the
  // loop confirm that no refusal left a partial change behind.
  for (Case &c : cases) {
    maxapi_host::clear_console();
    send(c.handler, c.msg, c.args);
    EXPECT_EQ(errors(c.text), 1) << c.text << "\n" << tavotest::consoleText();
  }
  EXPECT_EQ(trackNames(), (V{"p1", "p2", "free"}));
}

TEST_F(TrackMessagesTest, RedefiningChangesTheKindInEveryBuffer)
{
  addSampled("s", 4, 1);
  heard();
  // The message names buffer 1, but a track must have the same kind in all buffers. Both buffers
  // are therefore checked below, although a single notification tells of the change.
  send(maxKelo_redefineTrack, "redefinetrack",
       {num(1), num(1), word("@matrixcols"), num(3), word("@timetagged"), num(1)});
  EXPECT_EQ(heard(), (V{"KeLoTrackReplaced 0 0"}));
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(track(b, 0)->mxCols, 3) << b;
    EXPECT_NE(track(b, 0)->timeTags, nullptr) << b;
  }
  EXPECT_TRUE(keloContainer_hasSameTracks(&x->container, &x->container));
  // Compares the two buffers' tracks with each other, beyond the column count and the time tags
  // looked at in the loop.
  EXPECT_TRUE(keloTrack_checkKind(track(0, 0), track(1, 0)));
  // The data of the first column are kept in the new shape.
  EXPECT_EQ(column(track(0, 0), 0), (std::vector<double>{0, 10, 20, 30}));
  // With a name: the track is renamed.
  send(maxKelo_modifyTrack, "modifytrack", {num(2), num(1), word("renamed")});
  EXPECT_EQ(trackName(0), "renamed");
}

TEST_F(TrackMessagesTest, ResamplingKeepsTheDataOfShortTracks)
{
  // The rate is 100 Hz here, so frames lie 10 ms apart and the values rise by 1 per millisecond.
  int ramp = addSampled("ramp", 10, 1, 1, 100); // 0, 10, ..., 90
  int tiny = addSampled("tiny", 3, 1, 1, 100);  // 0, 10, 20
  int tagged = addMarkers("tagged", {0, 10});
  struct Case {
    int track;
    double rate;
    std::vector<double> values; // expected afterwards
    double rateAfter;
  } cases[] = {
      // A linear ramp resampled by the cubic kernel stays a ramp.
      {ramp, 50, {0, 20, 40, 60, 80}, 50},
      // Three frames: interpolated, not emptied.
      {tiny, 200, {0, 5, 10, 15, 20}, 200},
      // Time-tagged: unchanged.
      {tagged, 50, {1, 2}, 1000},
  };
  // The expected sizes follow floor((frames - 1) * new rate / old rate) + 1. Ten frames from 100
  // to 50 Hz give floor(4.5) + 1 = 5, and three frames from 100 to 200 Hz give 4 + 1 = 5.
  for (Case &c : cases) {
    heard();
    send(maxKelo_resampleTrack, "resampletrack", {num(1), num(c.track + 1), num(c.rate)});
    // Announced for the time-tagged track too, even though its frames and its rate of 1000 stay as
    // they were.
    EXPECT_EQ(heard(), (V{"KeLoContentChanged 0 " + std::to_string(c.track)}));
    KeLoTrackSt *t = track(0, c.track);
    std::vector<double> v = column(t, 0);
    ASSERT_EQ(v.size(), c.values.size()) << c.track;
    // A tolerance is needed since the values come out of an interpolation and are not copied.
    for (size_t i = 0; i < v.size(); ++i)
      EXPECT_NEAR(v[i], c.values[i], 1e-4) << c.track << " " << i;
    EXPECT_EQ(t->sampleRate, c.rateAfter);
  }
  int resampled = 0;
  // A resampled track carries the entry "resampled" with the value 1 in its info table. It is read
  // here from the three-frame track.
  EXPECT_TRUE(keloTrack_getInfoInt(track(0, tiny), gensym("resampled"), &resampled));
  EXPECT_EQ(resampled, 1);
  // The same rate changes nothing but is announced.
  send(maxKelo_resampleTrack, "resampletrack", {num(1), num(tiny + 1), num(200)});
  EXPECT_EQ(heard(), (V{"KeLoContentChanged 0 " + std::to_string(tiny)}));
  EXPECT_EQ(track(0, tiny)->size, 5);
  // An invalid argument is reported, and the call is still announced.
  maxapi_host::clear_console();
  send(maxKelo_resampleTrack, "resampletrack", {num(1), num(9), num(200)});
  EXPECT_EQ(heard(), (V{"KeLoContentChanged -1 -1"}));
  EXPECT_EQ(errors("invalid track index 9 in resampletrack message"), 1);
}

TEST_F(TrackMessagesTest, ARateThatCannotBeTakenIsRefusedAndSaid)
{
  // The error for NaN reads "not above 0" and the one for infinity "not finite". NaN fails every
  // comparison, so it can't count as above 0, while infinity passes that condition and is stopped
  // by the next.
  struct Case {
    t_atom rate;
    int frames;        // of the sampled track 's' at 1000 Hz
    double rateAfter;  // the track's
    int sizeAfter;     // the track's
    const char *error; // or null: none
  } cases[] = {
      {num(0), 3, 1000, 3,
       "rate 0 Hz not above 0 in resampletrack message to KeLo container tracks"},
      {num(-5), 3, 1000, 3, "rate -5 Hz not above 0 in resampletrack message"},
      {num(-0.5), 3, 1000, 3, "rate -0.5 Hz not above 0 in resampletrack message"},
      {word("abc"), 3, 1000, 3, "word 'abc' where a rate goes in resampletrack message"},
      {num(INFINITY), 3, 1000, 3, "rate inf Hz not finite in resampletrack message"},
      {num(NAN), 3, 1000, 3, "rate nan Hz not above 0 in resampletrack message"},
      // More frames than a track holds.
      {num(1e12), 3, 1000, 3, "rate 1e+12 Hz too high for a track of 3 frames in resampletrack"},
      // An empty track has nothing to resample: it takes the rate.
      {num(250), 0, 250, 0, nullptr},
      {num(2000), 3, 2000, 5, nullptr},
  };
  int k = 0;
  for (Case &c : cases) {
    // The same name is used in each round, and the track starts anew with the given frames at 1000
    // Hz, so neither size nor rate of an earlier case carries over.
    int t = addSampled("s", c.frames, 1, 1, 1000);
    heard();
    maxapi_host::clear_console();
    send(maxKelo_resampleTrack, "resampletrack", {num(1), word("s"), c.rate});
    std::string what = "case " + std::to_string(k++);
    // The announcement comes whether or not the rate is taken, and it names the track, as buffer
    // and track themselves are valid in each case.
    EXPECT_EQ(heard(), (V{"KeLoContentChanged 0 " + std::to_string(t)})) << what;
    EXPECT_EQ(track(0, t)->sampleRate, c.rateAfter) << what;
    // Three frames at 2000 Hz become five: two intervals of 1 ms are each halved, and the last
    // frame is kept. A refused rate must leave both the size and the rate alone.
    EXPECT_EQ(track(0, t)->size, c.sizeAfter) << what;
    expectSaid(Console_kind::error, c.error, what);
  }
}

TEST_F(TrackMessagesTest, ResamplingATaggedTrackOrRemovingBeforeTheFirstFrameSaysSo)
{
  // A negative index starts before the first frame, and the frames that don't exist use up part of
  // the count. With -1 and 3, one is used up and two frames go, leaving 1 of 3. With -1 and 1
  // nothing remains to remove, which is worth a warning. A count left out is 1.
  struct Case {
    Handler handler;
    const char *msg;
    bool tagged; // a time-tagged track 'm' of 3 frames, else a sampled 's'
    A args;      // after buffer and track
    int sizeAfter;
    const char *warning; // or null: none
  } cases[] = {
      {maxKelo_resampleTrack,
       "resampletrack",
       true,
       {num(50)},
       3,
       "track 'm' is time-tagged in resampletrack message: nothing resampled"},
      {maxKelo_resampleTrack, "resampletrack", false, {num(2000)}, 5, nullptr},
      {maxKelo_trackCommand,
       "remove",
       false,
       {num(-2)},
       3,
       "index -2 in remove message shortens the count of 1 by 2: nothing removed"},
      {maxKelo_trackCommand,
       "remove",
       true,
       {num(-3), num(2)},
       3,
       "index -3 in remove message shortens the count of 2 by 3: nothing removed"},
      {maxKelo_trackCommand,
       "remove",
       false,
       {num(-1), num(1)},
       3,
       "index -1 in remove message shortens the count of 1 by 1: nothing removed"},
      // A negative index that leaves frames to remove, or a count of none.
      {maxKelo_trackCommand, "remove", false, {num(-1), num(3)}, 1, nullptr},
      {maxKelo_trackCommand, "remove", false, {num(-1), num(0)}, 3, nullptr},
      {maxKelo_trackCommand, "remove", true, {num(1)}, 2, nullptr},
  };
  int k = 0;
  for (Case &c : cases) {
    int t = c.tagged ? addMarkers("m", {0, 10, 20}) : addSampled("s", 3, 1, 1, 1000);
    // Buffer and track are put before the case's own arguments, since the index of the track is
    // known only after it was added.
    A args{num(1), num(t + 1)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    maxapi_host::clear_console();
    send(c.handler, c.msg, args);
    std::string what = std::string(c.msg) + ", case " + std::to_string(k++);
    EXPECT_EQ(track(0, t)->size, c.sizeAfter) << what;
    // A null warning demands an empty console, so a removal that does its work, or one with a
    // count of 0, must be silent.
    expectSaid(Console_kind::warning, c.warning, what);
  }
}

TEST_F(TrackMessagesTest, ClearingTimeGapsAndCapacity)
{
  // The tracks get the indices 0 and 1, which the notifications in the table rely on. A bad track
  // is announced with -1 in its place, and a message with too few arguments isn't announced at
  // all.
  int s = addSampled("s", 100, 1, 1, 1000);
  int m = addMarkers("m", {0, 100, 200});
  struct Case {
    Handler handler;
    const char *msg;
    A args;
    V notifications;
    const char *text;
  } cases[] = {
      {maxKelo_insertTimeGap,
       "inserttimegap",
       {num(1), num(m + 1), num(50), num(25)},
       {"KeLoContentChanged 0 1"},
       nullptr},
      {maxKelo_insertTimeGap,
       "inserttimegap",
       {num(1), num(0), num(50), num(25)},
       {"KeLoContentChanged 0 -1"},
       "missing track in inserttimegap"},
      {maxKelo_insertTimeGap,
       "inserttimegap",
       {num(1), num(9), num(50), num(25)},
       {"KeLoContentChanged 0 -1"},
       "wronk buffer/track indices in inserttimegap"},
      {maxKelo_insertTimeGap,
       "inserttimegap",
       {num(1), num(1), num(50)},
       {},
       "missing arguments in inserttimegap"},
      {maxKelo_cropTrackCapacity,
       "croptrackcapacity",
       {num(1), num(s + 1), num(1.5)},
       {"KeLoTrackReplaced 0 0"},
       nullptr},
  };
  for (Case &c : cases) {
    maxapi_host::clear_console();
    heard();
    send(c.handler, c.msg, c.args);
    EXPECT_EQ(heard(), c.notifications) << c.msg << "\n" << tavotest::consoleText();
    if (c.text) {
      EXPECT_EQ(errors(c.text), 1) << c.text << "\n" << tavotest::consoleText();
    }
  }
  // The gap of 25 ms at 50 ms moves the tags behind it, so 100 and 200 become 125 and 225 while 0
  // stays. The result also shows that the three failing messages moved nothing.
  EXPECT_EQ(times(track(0, m)), (std::vector<double>{0, 125, 225}));
  // The factor is applied to the 100 frames in use: 100 * 1.5 = 150.
  EXPECT_EQ(track(0, s)->maxSize, 150);
  EXPECT_EQ(track(0, s)->size, 100);
  send(maxKelo_clearTrack, "cleartrack", {num(1), num(s + 1)});
  EXPECT_EQ(track(0, s)->size, 0);
  // Clears "m", which the message before did not name. The message emptied "s" alone.
  maxKelo_clearAllTrackData(x);
  EXPECT_EQ(track(0, m)->size, 0);
}

TEST_F(TrackMessagesTest, CapacityCropBelowTheSizeKeepsEveryFrame)
{
  // The new capacity is the size times the factor, and a factor below 1 counts as 1 with a
  // warning. For 300 frames, 2 gives 600, whereas 0.5 gives 300 and not 150. With no factor the
  // capacity shrinks to the size, without a warning.
  struct Case {
    A factor;
    int maxSize;
    const char *warning;
  } cases[] = {
      {{num(0.5)}, 300, "factor 0.5 below 1 in croptrackcapacity message"},
      {{num(0)}, 300, "factor 0 below 1 in croptrackcapacity message"},
      {{num(-3)}, 300, "factor -3 below 1 in croptrackcapacity message"},
      {{num(2)}, 600, nullptr},
      {{}, 300, nullptr},
  };
  for (Case &c : cases) {
    int s = addSampled("s", 300, 1, 1, 1000);
    A args{num(1), num(s + 1)};
    args.insert(args.end(), c.factor.begin(), c.factor.end());
    maxapi_host::clear_console();
    send(maxKelo_cropTrackCapacity, "croptrackcapacity", args);
    EXPECT_EQ(track(0, s)->size, 300) << tavotest::consoleText();
    EXPECT_EQ(track(0, s)->maxSize, c.maxSize);
    // The last frame has the index 299 and so the value 2990. Reading it shows that the end of the
    // data survived along with the count.
    EXPECT_EQ(column(track(0, s), 0).back(), 2990);
    if (c.warning)
      EXPECT_EQ(warnings(c.warning), 1) << tavotest::consoleText();
    else
      EXPECT_EQ(tavotest::countConsole("below 1", Console_kind::warning), 0);
  }
  // A client's crop keeps the frames too.
  int s = addSampled("s", 300, 1, 1, 1000);
  // The direct call returns 0 for success although 0.25 would leave room for only 75 frames. The
  // factor is limited here as well.
  EXPECT_EQ(maxKelo_xCropTrack(x, 0, s, 0.25), 0);
  EXPECT_EQ(track(0, s)->size, 300);
  EXPECT_EQ(track(0, s)->maxSize, 300);
}

TEST_F(TrackMessagesTest, SplitIntoSegments)
{
  // The cut times are taken in ascending order, so 400 200 cuts at 200 and 400. The tags 450 to
  // 950 of the last part become 50 to 550, as each segment counts its time from its own start.
  // Without the source kept, the segments alone remain.
  struct Case {
    A args;
    V names;
    std::vector<std::vector<double>> segmentTimes; // of the segments, in order
  } cases[] = {
      {{num(1), num(1), num(400), num(200)},
       {"m", "splitted-1", "splitted-2", "splitted-3"},
       {{50, 150}, {50, 150}, {50, 150, 250, 350, 450, 550}}},
      {{num(1), num(1), num(500), word("@keep"), num(0), word("@name"), word("part")},
       {"part-1", "part-2"},
       {{50, 150, 250, 350, 450}, {50, 150, 250, 350, 450}}},
  };
  for (Case &c : cases) {
    while (x->container.numTracks > 0)
      keloContainer_removeTrack(&x->container, 0);
    addMarkers("m", {50, 150, 250, 350, 450, 550, 650, 750, 850, 950});
    // The end time lies behind the last tag at 950, so the last segment reaches up to 1000.
    keloTrack_setEndTime(track(0, 0), 1000);
    heard();
    send(maxKelo_split, "split", c.args);
    EXPECT_EQ(heard(), (V{"KeLoContentChanged -1 -1"}));
    ASSERT_EQ(trackNames(), c.names);
    // Index 0 is the kept source in the first case, so the segments start at 1. In the second case
    // the source is gone and they start at 0.
    size_t first = c.names.size() - c.segmentTimes.size();
    for (size_t k = 0; k < c.segmentTimes.size(); ++k)
      EXPECT_EQ(times(track(0, (int)(first + k))), c.segmentTimes[k]) << k;
    EXPECT_EQ(track(1, 1)->size, 0); // the other buffer got empty copies
  }
  // A name too long for the segment text is cut; the number stays.
  std::string longName(300, 'n');
  // At this point the container holds "part-1" and "part-2". The segments of track 1 are put right
  // behind it, so the indices 1 and 2 below are the new ones.
  send(maxKelo_split, "split", {num(1), num(1), num(100), word("@name"), word(longName.c_str())});
  std::string cut = trackName(1);
  // The 255 characters are 253 letters and the two of "-1". The letters give way to the number,
  // since otherwise all segments would end up with the same name.
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut.substr(cut.size() - 2), "-1");
  EXPECT_EQ(trackName(2).substr(trackName(2).size() - 2), "-2");
}

TEST_F(TrackMessagesTest, SegmentsAfterTheLastFrameAreEmpty)
{
  // Every cut lies behind the last frame, so the first segment takes all frames and each further
  // one is empty. Ten frames at 1000 Hz end at 9 ms, so cuts at 20, 30 and 40 ms find nothing
  // more.
  struct Case {
    std::vector<double> tags; // empty: a sampled track of 10 frames at 1000 Hz
    double endTime;
    A times;
    std::vector<int> sizes; // of the segments, in order
  } cases[] = {
      {{0, 100, 300}, 0, {num(500)}, {3, 0}},
      {{0, 100, 300}, 0, {num(350), num(400)}, {3, 0, 0}},
      {{50, 150, 950}, 1000, {num(980)}, {3, 0}}, // after the last tag, before the end
      {{}, 0, {num(20)}, {10, 0}},
      {{}, 0, {num(30), num(40)}, {10, 0, 0}},
  };
  for (Case &c : cases) {
    while (x->container.numTracks > 0)
      keloContainer_removeTrack(&x->container, 0);
    if (c.tags.empty())
      addSampled("m", 10, 1);
    else
      addMarkers("m", c.tags);
    // An endTime of 0 in the table leaves the track's end time as it is. It isn't set to 0.
    if (c.endTime > 0)
      keloTrack_setEndTime(track(0, 0), c.endTime);
    A args = {num(1), num(1)};
    args.insert(args.end(), c.times.begin(), c.times.end());
    send(maxKelo_split, "split", args);
    // The source is kept, hence one track more than there are segments. The segments' sizes are
    // then collected from index 1 on.
    ASSERT_EQ(x->container.numTracks, (int)c.sizes.size() + 1);
    std::vector<int> sizes;
    for (int k = 1; k < x->container.numTracks; ++k)
      sizes.push_back(track(0, k)->size);
    EXPECT_EQ(sizes, c.sizes) << c.tags.size() << " " << c.times.size();
    for (int k = 1; k < x->container.numTracks; ++k)
      for (double t : times(track(0, k)))
        EXPECT_GE(t, 0) << k; // relative to the segment's start
  }
}

TEST_F(TrackMessagesTest, MergeByTimeColumnsAndElements)
{
  int a = addMarkers("a", {0, 500}, {"x", "y"});
  int b = addMarkers("b", {250, 750}, {"u", "v"});
  // Without a mode tracks are merged by time, and without a name the result is called "merged".
  // The sources stay, so a and b remain valid indices for the refusals further down.
  send(maxKelo_merge, "merge", {num(1), num(a + 1), num(b + 1)});
  int merged = keloContainer_getTrackIndexByName(&x->container, gensym("merged"));
  ASSERT_GE(merged, 0);
  KeLoTrackSt *t = track(0, merged);
  // The tags 0, 500 and 250, 750 interleave, and values and labels must follow their tags. With
  // both tracks holding 1 and 2, the values read 1 1 2 2, and the labels alternate between the two
  // tracks.
  EXPECT_EQ(times(t), (std::vector<double>{0, 250, 500, 750}));
  EXPECT_EQ(column(t, 0), (std::vector<double>{1, 1, 2, 2}));
  V labels;
  for (int i = 0; i < t->size; ++i)
    labels.push_back(keloTrack_getNonNumericSymbol(t, i)->s_name);
  EXPECT_EQ(labels, (V{"x", "u", "y", "v"}));

  // A frame of equal time goes before the frame already there.
  int c = addMarkers("c", {10, 20});
  int d = addMarkers("d", {20});
  // The track has one frame of one value, so its only element is the first of the data. The value
  // 99 makes it distinguishable from the 2 that c holds at the same time of 20.
  track(0, d)->mxData[0] = 99;
  send(maxKelo_merge, "merge", {num(1), num(c + 1), num(d + 1), word("@name"), word("cd")});
  KeLoTrackSt *cd = track(0, keloContainer_getTrackIndexByName(&x->container, gensym("cd")));
  EXPECT_EQ(column(cd, 0), (std::vector<double>{1, 99, 2}));

  // By columns: 2 + 3 columns, 12 frames, zeros beyond the first track.
  int s2 = addSampled("s2", 10, 2);
  int s3 = addSampled("s3", 12, 3);
  send(maxKelo_merge, "merge",
       {num(1), num(s2 + 1), num(s3 + 1), word("@mode"), word("mxcols"), word("@name"),
        word("wide")});
  KeLoTrackSt *w = track(0, keloContainer_getTrackIndexByName(&x->container, gensym("wide")));
  // The columns of s2 come first, as 0 and 1, and those of s3 follow as 2 to 4. Column 4 in frame
  // 11 is thus column 2 of s3, 110 + 2 = 112, while s2 ends at frame 9 and leaves zeros there.
  EXPECT_EQ(w->mxCols, 5);
  EXPECT_EQ(w->size, 12);
  EXPECT_EQ(keloTrack_getMatrixElement(w, 11, 0, 0), 0.0f);
  EXPECT_EQ(keloTrack_getMatrixElement(w, 11, 0, 4), 112.0f);
  EXPECT_EQ(keloTrack_getMatrixElement(w, 3, 0, 1), 31.0f);

  // One track by elements: the sum over the frames.
  send(maxKelo_merge, "merge",
       {num(1), num(s2 + 1), word("@mode"), word("elements"), word("@name"), word("sum")});
  KeLoTrackSt *sum = track(0, keloContainer_getTrackIndexByName(&x->container, gensym("sum")));
  ASSERT_EQ(sum->size, 1);
  // Element 1 of frame f is f * 10 + 1. Over the frames 0 to 9 that makes 10 * 45 + 10 = 460.
  EXPECT_EQ(keloTrack_getMatrixElement(sum, 0, 0, 1), 10.0f * 45 + 10);

  struct Refusal {
    A args;
    const char *text;
  } refusals[] = {
      {{num(1), num(a + 1), word("@mode"), word("time")},
       "merge on just one track works only element by element in merge message"},
      {{num(1), num(s2 + 1), num(s3 + 1)},
       "impossible to merge by time tracks of incompatible types in merge message"},
      {{num(1), num(a + 1), num(99)}, "invalid track index 99 in merge message"},
  };
  // Counted before the refused messages, to show that none of them left a result track in the
  // container.
  int before = x->container.numTracks;
  for (Refusal &r : refusals) {
    maxapi_host::clear_console();
    send(maxKelo_merge, "merge", r.args);
    EXPECT_EQ(errors(r.text), 1) << r.text << "\n" << tavotest::consoleText();
  }
  EXPECT_EQ(x->container.numTracks, before); // the invalid further track was skipped: one track
}

TEST_F(TrackMessagesTest, MergeWithoutKeepReshapesEveryBuffer)
{
  int s2 = addSampled("s2", 4, 2);
  int s3 = addSampled("s3", 4, 3);
  // With "@keep" 0 the result replaces both sources, so one track is left. It has five columns
  // where the sources had two and three.
  send(maxKelo_merge, "merge",
       {num(1), num(s2 + 1), num(s3 + 1), word("@mode"), word("mxcols"), word("@keep"), num(0)});
  EXPECT_EQ(trackNames(), (V{"merged"}));
  EXPECT_EQ(track(0, 0)->mxCols, 5);
  // The second buffer had no part in the merge, but its track at this index has to take the new
  // shape too, as a track is of one kind in all buffers.
  EXPECT_EQ(track(1, 0)->mxCols, 5);
  EXPECT_TRUE(keloTrack_checkKind(track(0, 0), track(1, 0)));
}

TEST_F(TrackMessagesTest, JoinAppendsInTime)
{
  int a = addMarkers("a", {0, 100});
  int b = addMarkers("b", {0, 100});
  int c = addMarkers("c", {0, 100});
  heard();
  send(maxKelo_join, "join", {num(1), num(a + 1), num(b + 1), num(c + 1)});
  EXPECT_EQ(heard(), (V{"KeLoContentChanged -1 -1"}));
  KeLoTrackSt *j = track(0, keloContainer_getTrackIndexByName(&x->container, gensym("joined")));
  // Each track is shifted by the time that the joined ones before it end at: b by 100 to 100 and
  // 200, c by 200 to 200 and 300. Equal times at the joints are kept, so no frame is lost.
  EXPECT_EQ(times(j), (std::vector<double>{0, 100, 100, 200, 200, 300}));
  EXPECT_EQ(column(j, 0), (std::vector<double>{1, 2, 1, 2, 1, 2}));

  // "@bufferindex" 2 1: the first track from buffer 2, the second from buffer 1.
  KeLoTrackSt *second = track(1, a);
  keloTrack_append(second, 1);
  keloTrack_changedSilently(second);
  keloTrack_setTimeTag(second, 0, 5);
  send(maxKelo_join, "join",
       {num(1), num(a + 1), num(b + 1), word("@bufferindex"), num(2), num(1), word("@name"),
        word("ba")});
  int ba = keloContainer_getTrackIndexByName(&x->container, gensym("ba"));
  // The result lies in buffer 2, the one its first track was taken from, although the message
  // starts with buffer 1. The tags 0 and 100 of b follow, shifted by 5.
  EXPECT_EQ(times(track(1, ba)), (std::vector<double>{5, 5, 105}));

  // Too many buffer indices are clipped with a warning.
  A many = {num(1), num(a + 1), num(b + 1), word("@bufferindex")};
  // Two indices more than the 2048 that are taken.
  for (int i = 0; i < 2050; ++i)
    many.push_back(num(1));
  maxapi_host::clear_console();
  send(maxKelo_join, "join", many);
  EXPECT_EQ(warnings("too much arguments in message join: num buffers clipped to 2048"), 1);

  // Without "@keep": the result takes the first track's place and name.
  int before = x->container.numTracks;
  // The word "no" switches keeping off just as a 0 does. Two sources go and one result comes, so
  // the container has one track less, and the index a now means "j2".
  send(maxKelo_join, "join",
       {num(1), num(a + 1), num(b + 1), word("@keep"), word("no"), word("@name"), word("j2")});
  EXPECT_EQ(x->container.numTracks, before - 1);
  EXPECT_EQ(trackName(a), "j2");
  EXPECT_EQ(times(track(0, a)), (std::vector<double>{0, 100, 100, 200}));

  // Kinds must match; a missing first track is reported as missing.
  int s = addSampled("s", 3, 1);
  maxapi_host::clear_console();
  send(maxKelo_join, "join", {num(1), num(a + 1), num(s + 1)});
  EXPECT_EQ(errors("impossible to join tracks of incompatible types in join message"), 1);
  // Empties this place in the second buffer only, so the track still exists in the container and
  // its index is valid. What is missing is the buffer's own track.
  keloContainer_setTrack(&x->container, 1, s, nullptr);
  // The kinds of the two tracks differ as well, but the missing first track must be what is
  // reported.
  send(maxKelo_join, "join", {num(2), num(s + 1), num(a + 1)});
  EXPECT_EQ(errors("missing track in join message to KeLo container tracks"), 1)
      << tavotest::consoleText();
}

TEST_F(TrackMessagesTest, AMissingFirstTrackIsReportedAsMissing)
{
  int a = addMarkers("a", {0, 100});
  int b = addMarkers("b", {0, 100});
  keloContainer_setTrack(&x->container, 1, a, nullptr); // no track a in the second buffer
  // The third merge case names buffer 1, where "a" exists, and gets to the missing track through
  // "@bufferindex" 2. The other cases name the second buffer directly.
  struct Case {
    Handler handler;
    const char *msg;
    A args;
  } cases[] = {
      {maxKelo_split, "split", {num(2), num(a + 1), num(50)}},
      {maxKelo_merge, "merge", {num(2), num(a + 1), num(b + 1)}},
      {maxKelo_merge, "merge", {num(1), num(a + 1), word("@bufferindex"), num(2)}},
      {maxKelo_join, "join", {num(2), num(a + 1), num(b + 1)}},
  };
  for (Case &c : cases) {
    maxapi_host::clear_console();
    heard();
    send(c.handler, c.msg, c.args);
    std::string text =
        std::string("missing track in ") + c.msg + " message to KeLo container tracks";
    EXPECT_EQ(errors(text), 1) << c.msg << "\n" << tavotest::consoleText();
    // A missing track must not be taken for a failed allocation, since both would show up as a
    // null pointer.
    EXPECT_EQ(errors("out of memory"), 0) << c.msg;
    // Nothing was changed, so the client must not hear of a change. The count after the loop
    // confirms that no empty result track was added either.
    EXPECT_TRUE(heard().empty()) << c.msg;
  }
  EXPECT_EQ(x->container.numTracks, 2);
}

TEST_F(TrackMessagesTest, CropKeepsASpan)
{
  // One time keeps everything from there to the end, so 300 leaves 350 to 950, counted from the
  // new start as 50 to 650. Two times may come in either order: 700 300 keeps 350 to 650, which
  // become 50 to 350.
  struct Case {
    A args;
    std::vector<double> times; // of the result
  } cases[] = {
      {{num(1), num(1), num(300)}, {50, 150, 250, 350, 450, 550, 650}},
      {{num(1), num(1), num(700), num(300)}, {50, 150, 250, 350}},
  };
  for (Case &c : cases) {
    while (x->container.numTracks > 0)
      keloContainer_removeTrack(&x->container, 0);
    addMarkers("m", {50, 150, 250, 350, 450, 550, 650, 750, 850, 950});
    send(maxKelo_crop, "crop", c.args);
    int r = keloContainer_getTrackIndexByName(&x->container, gensym("cropped"));
    // The index is needed to be valid below, and 1 also shows that the result follows its source.
    ASSERT_EQ(r, 1);
    EXPECT_EQ(times(track(0, r)), c.times);
    EXPECT_EQ(track(0, 0)->size, 10); // kept
  }
}

// The description shows the sampling with every integer digit and the info
// values with every digit they have.
TEST_F(TrackMessagesTest, DescriptionNumbersKeepTheirDigits)
{
  // This track belongs to no container, so the test owns it and has to delete it at the end.
  KeLoTrackSt *t = keloTrack_createEmpty(16, 1, 1, 0, 0, 0);
  // The number has seven digits before the point, one more than the six significant digits of a
  // plain %g, which would turn it into 1.23457e+06.
  keloTrack_setSampleRate(t, 1234567.891);
  keloTrack_setSampleOffset(t, -1234567.891);
  t_atom a;
  // This is the double right above the one written 0.3, and it takes 17 significant digits to tell
  // the two apart.
  atom_setfloat(&a, 0.30000000000000004);
  keloTrack_setInfo(t, gensym("third"), &a);
  // The atom is used again after setInfo, and "third" is still expected with its first value. The
  // info table thus has to hold a value of its own and not this atom.
  atom_setfloat(&a, 1e-300);
  keloTrack_setInfo(t, gensym("tiny"), &a);
  maxapi_host::clear_console();
  keloTrack_postInfo(&x->ob, t);
  const std::string text = tavotest::consoleText();
  for (const char *line : {"  sample rate: 1234568 Hz\n", "  sample offset: -1234568 ms\n",
                           "    third: 0.30000000000000004\n", "    tiny: 1e-300\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The period is computed from the rate: its six digits within their last.
  const std::string period = "  sample period: ";
  const size_t at = text.find(period);
  ASSERT_NE(at, std::string::npos) << text;
  char *end = nullptr;
  const double ms = std::strtod(text.c_str() + at + period.size(), &end);
  // The number has to end right before the unit. The parse leaves end there, so extra characters
  // after the digits would be noticed.
  EXPECT_EQ(std::string(end, 4), " ms\n") << text;
  // The period is about 0.00081 ms, so the tolerance must be relative to the value. A fixed one
  // such as 1e-5 would accept nearly anything close to zero.
  EXPECT_NEAR(ms, 1000.0 / 1234567.891, 1e-5 * 1000.0 / 1234567.891);
  keloTrack_delete(t);
}

TEST_F(TrackMessagesTest, DescriptionsOnTheConsole)
{
  // Without a name the track is described by its number, counted from 1, as "track 1".
  maxKelo_xAddTrackEmpty(x, 0, nullptr, 128, 1, 1, 0, 0, 0);
  KeLoTrackSt *t = track(0, 0);
  keloTrack_append(t, 10);
  keloTrack_changedSilently(t);
  maxKelo_xAddTrackEmpty(x, 0, gensym("mx"), 64, 3, 2, 0, 0, 1);
  // No matrix columns or rows at all, only labels and time tags.
  maxKelo_xAddTrackEmpty(x, 0, gensym("lab"), 64, 0, 0, 1, 1, 0);
  // The null in the middle leaves column 2 without a name. The description has to fill in
  // "<unnamed>" so that the later names keep their places.
  t_symbol *cols[3] = {gensym("a"), nullptr, gensym("c")};
  keloContainer_setTrackMxColNames(&x->container, 1, cols, 3);
  maxapi_host::clear_console();
  maxKelo_postContainerInfo(x);
  std::string text = tavotest::consoleText();
  for (const char *line : {
           "KeLo container 'tracks' (2 buffers x 3 tracks)",
           "  buffer 1:",
           "    track 1: 10/128 sampled scalars",
           // capacity raised to the minimum
           "    track 'mx':  0/128 sampled matrices of 3 cols (a <unnamed> c) and max 2 rows\n",
           "    track 'lab':  0/",
           " labels",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  // One frame of 1000 is 0.1 percent. It must not read as 0 percent, which is kept for a track
  // that is really empty.
  struct Info {
    int frames;
    const char *sizeLine;
  } infos[] = {
      {1, "  size/maxsize: 1/1000 (< 1 percent)"},
      {0, "  size/maxsize: 0/1000 (0 percent)"},
      {1000, "  size/maxsize: 1000/1000 (100 percent)"},
  };
  for (Info &i : infos) {
    // Made anew for each case and owned by the test, so it is deleted at the end of the round.
    // Having no container, it is described as "KeLo track:" without name or buffer.
    KeLoTrackSt *free = keloTrack_createEmpty(1000, 1, 1, 0, 0, 0);
    keloTrack_append(free, i.frames);
    keloTrack_changedSilently(free);
    maxapi_host::clear_console();
    keloTrack_postInfo(&x->ob, free);
    text = tavotest::consoleText();
    EXPECT_NE(text.find("KeLo track:"), std::string::npos);
    EXPECT_NE(text.find(i.sizeLine), std::string::npos) << text;
    keloTrack_delete(free);
  }
  // One track through the container: its name, buffer and reference count unchanged.
  t_atom two = num(2);
  // Exactly one entry in the info table, so the description uses the singular "1 entry".
  keloTrack_setInfo(track(0, 1), gensym("gain"), &two);
  // Taken before the message, to show that the description gives back any reference it takes on
  // the track. A count that grew would keep the track from ever being freed.
  int refs = track(0, 1)->refCount;
  maxapi_host::clear_console();
  send(maxKelo_info, "info", {num(1), word("mx")});
  text = tavotest::consoleText();
  EXPECT_NE(text.find("KeLo track 'mx' (buffer 1):"), std::string::npos) << text;
  EXPECT_NE(text.find("  matrix column names: a <unnamed> c"), std::string::npos) << text;
  EXPECT_NE(text.find("  info table: 1 entry"), std::string::npos) << text;
  EXPECT_NE(text.find("    gain: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("  sample offset: 0 ms"), std::string::npos) << text;
  EXPECT_EQ(track(0, 1)->refCount, refs);
  maxapi_host::clear_console();
  maxKelo_postInfo(x);
  // Two buffers of three tracks each make six tracks, with one such line for each.
  EXPECT_EQ(tavotest::countConsole("trackPtr = ", Console_kind::post), 6)
      << tavotest::consoleText();
  // A buffer, and an empty container.
  maxapi_host::clear_console();
  send(maxKelo_postBufferInfo, "postbufferinfo", {num(2)});
  EXPECT_NE(tavotest::consoleText().find("KeLo buffer 2 (of 2):"), std::string::npos);
  // Only the tracks go. Both buffers stay and must still be listed, just without tracks.
  while (x->container.numTracks > 0)
    keloContainer_removeTrack(&x->container, 0);
  maxapi_host::clear_console();
  send(maxKelo_postBufferInfo, "postbufferinfo", {num(1)});
  maxKelo_postContainerInfo(x);
  text = tavotest::consoleText();
  EXPECT_NE(text.find("KeLo buffer 1 (of 2) (no tracks)"), std::string::npos) << text;
  EXPECT_NE(text.find("  buffer 2\n"), std::string::npos) << text;
}

TEST_F(TrackMessagesTest, TimesValuesLabelsAndInterpolation)
{
  int s = addSampled("s", 4, 2, 1, 100); // frames (0 1) (10 11) (20 21) (30 31), 10 ms apart
  // Shifts the sampled times to 5, 15, 25 and 35 ms, so that frame index and time can't be mixed
  // up in the cases below.
  keloTrack_setSampleOffset(track(0, s), 5);
  int m = addMarkers("m", {0, 100, 300}, {"a", "b", "c"});
  // In "times" a first frame and a count follow the track, with 0 for all the rest. In "values"
  // and "interpolated" the second number picks a column from 1. For "values", the last frame is
  // -1, so 2 -1 gives 31.
  struct Case {
    const char *msg;
    A args;
    std::vector<double> numbers; // after the message name
  } cases[] = {
      {"times", {num(1), num(s + 1)}, {5, 15, 25, 35}},
      {"times", {num(1), num(m + 1), num(1), num(0)}, {100, 300}},
      {"values", {num(1), num(s + 1)}, {0, 1, 10, 11, 20, 21, 30, 31}},
      {"values", {num(1), num(s + 1), num(0), num(2), num(-1)}, {31}},
      {"values", {num(1), num(s + 1), num(1), num(1), num(0), num(-2)}, {0, 10}},
      {"interpolated", {num(1), num(s + 1), num(0), num(2), num(10)}, {6}},
      {"interpolated", {num(1), num(s + 1), num(0), num(1), num(0), num(5)}, {0}},
      {"interpolated",
       {num(1), num(s + 1), num(0), num(1), num(5), num(5), num(0)},
       {0, 5, 10, 15, 20, 25, 30}},
      {"interpolated",
       {num(1), num(m + 1), num(1), num(1), num(50), num(125), num(9)},
       {1.5, 2.375, 3}},
  };
  // Interpolated output takes start, step and count. At 10 ms column 2 lies halfway between 1 and
  // 11, hence 6. Time 0 is before the first frame and gives its value 0. From 50 in steps of 125,
  // the times are 50, 175 and 300, and 175 gives 2 + 75/200 = 2.375. A count of 9 stops at the
  // track's end.
  for (Case &c : cases) {
    auto sent = output(c.msg, c.args);
    ASSERT_EQ(sent.size(), 1u) << c.msg;
    EXPECT_STREQ(sent[0].selector->s_name, c.msg);
    std::vector<double> v = tavotest::numbers(sent[0]);
    ASSERT_EQ(v.size(), c.numbers.size()) << c.msg;
    for (size_t i = 0; i < v.size(); ++i)
      EXPECT_NEAR(v[i], c.numbers[i], 1e-5) << c.msg << " " << i;
  }
  auto sent = output("labels", {num(1), num(m + 1), num(1), num(2)});
  ASSERT_EQ(sent.size(), 1u);
  // Frame 1 and a count of 2 cover the labels "b" and "c".
  ASSERT_EQ(sent[0].atoms.size(), 2u);
  EXPECT_EQ(atom_getsym(&sent[0].atoms[0]), gensym("b"));
  // A track without what is asked for sends nothing, and says so.
  int bare = maxKelo_xAddTrackEmpty(x, 0, gensym("bare"), 10, 0, 1, 1, 1, 0);
  keloTrack_append(track(0, bare), 2);
  keloTrack_changedSilently(track(0, bare));
  // The warning refers to the track the way the message did, as "track 1" for a number and as
  // "track 's'" for a name. The same track is therefore asked for in both ways.
  struct Nothing {
    const char *msg;
    t_atom track;
    const char *warning;
  } nothing[] = {
      {"labels", num(s + 1), "track 1 holds no labels in labels message: nothing sent"},
      {"labels", word("s"), "track 's' holds no labels in labels message: nothing sent"},
      {"values", word("bare"), "track 'bare' holds no values in values message: nothing sent"},
      {"interpolated", word("bare"),
       "track 'bare' holds no values in interpolated message: nothing sent"},
  };
  for (Nothing &c : nothing) {
    maxapi_host::clear_console();
    EXPECT_TRUE(output(c.msg, {num(1), c.track}).empty()) << c.msg;
    EXPECT_EQ(warnings(c.warning), 1) << c.warning << "\n" << tavotest::consoleText();
  }
  // A label track whose frames of the range hold none sends an empty list.
  keloTrack_setLabel(track(0, m), 0, nullptr);
  sent = output("labels", {num(1), num(m + 1), num(0), num(1)});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].atoms.empty());
  // Times need neither values nor labels.
  EXPECT_EQ(output("times", {num(1), word("bare")}).size(), 1u);
  // A frame of a variable-rows track sends only its own rows.
  int vr = maxKelo_xAddTrackEmpty(x, 0, gensym("vr"), 10, 2, 2, 0, 0, 1);
  KeLoTrackSt *vt = track(0, vr);
  keloTrack_append(vt, 2);
  keloTrack_changedSilently(vt);
  // Of the two rows a frame has room for, frame 0 uses one and frame 1 both. That makes (1 + 2)
  // rows * 2 columns = 6 values, and not the 8 of the full matrices.
  vt->mxVarRows[0] = 1;
  vt->mxVarRows[1] = 2;
  sent = output("values", {num(1), num(vr + 1)});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].atoms.size(), 6u);
  // Without outlet the values only fill the buffer.
  EXPECT_EQ(keloTrack_outputValues(track(0, s), KELO_ALL, 1, 0, nullptr, nullptr, &capacity, &atoms,
                                   0, nullptr, 0),
            4);
}

TEST_F(TrackMessagesTest, MessagesThroughTheBox)
{
  // The folder has to live until the script has run, because the host reads the file while the
  // script is running.
  tavotest::TempFolder dir;
  std::string data = dir.file("d.txt");
  // A time and a value in each line, giving the tags 0 and 100 with the values 1 and 2.
  tavotest::writeFile(data, "0 1\n100 2\n");
  std::string script = "obj c kelo boxtracks\n"
                       "send c read " +
                       data +
                       " @name a @timetagged 1\n"
                       "send c duplicatetrack 1 a b\n"
                       "send c duplicatetrack 1 a c\n"
                       "send c join 1 a b c\n"
                       "send c times 1 joined\n"
                       "send c split 1 joined 150\n"
                       "send c times 1 splitted-2\n"
                       "send c removetrack 1 9\n"
                       "send c info\n";
  tavotest::RunResult r = tavotest::runMaxhostScript(script);
  EXPECT_NE(r.out.find("c[0]: times 0 100 100 200 200 300"), std::string::npos) << r.out << r.err;
  // The cut at 150 leaves 200, 200 and 300 for the second segment, which read 50, 50 and 150 from
  // its start.
  EXPECT_NE(r.out.find("c[0]: times 50 50 150"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("invalid track index 9 in removetrack message"), std::string::npos) << r.out;
  // The six are a, b, c, "joined" and its two segments. The refused removal of track 9 took none
  // away.
  EXPECT_NE(r.out.find("KeLo container 'boxtracks' (1 buffer x 6 tracks)"), std::string::npos)
      << r.out;
}

} // namespace
