// Edits and reads of one container on several threads: a read that fails
// puts back what it found, the edits made before it included; edits made
// meanwhile wait for it and land after it; a message's buffer and track
// numbers are checked against the container as a read leaves it. A listener
// that edits from inside a read goes on. A watchdog ends a run that hangs.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "watchdog.h"
#include "kelo/keloMessages.h"
#include "kelo/keloTrackCommands.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

using namespace kelotest;

namespace {

class EditRaceTest : public OwnedContainerTest {
protected:
  void SetUp() override
  {
    KeloTest::SetUp();
    own("edit_races");
    x->reportErrors = 0; // thousands of failed reads: nothing to post
  }
  // "<msg> buffer track values..." as atoms.
  static std::vector<t_atom> atoms(int buffer, int track, const std::vector<t_atom> &rest)
  {
    std::vector<t_atom> a{num(buffer), num(track)};
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
  }
  void edit(const char *msg, const std::vector<t_atom> &rest)
  {
    std::vector<t_atom> a = atoms(1, 1, rest);
    maxKelo_trackCommand(x, gensym(msg), (long)a.size(), a.data());
  }
  int readtrack(const std::string &path)
  {
    std::vector<t_atom> a = atoms(1, 1, {kelotest::word(path.c_str())});
    return maxKelo_readTrackMessage(x, gensym("readtrack"), (long)a.size(), a.data());
  }
  // A file every reader refuses: no frame in a text of many lines, after
  // the audio reader has refused it, so that the read takes its time.
  std::string failingFile(const char *name, int lines)
  {
    const std::string path = dir.file(name);
    std::FILE *f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    for (int i = 0; f && i < lines; ++i)
      std::fputs("\n", f);
    if (f)
      std::fclose(f);
    return path;
  }
  KeLoTrackSt *track() { return keloContainer_getTrackByIndex(&x->container, 0, 0); }
  // Waits for the other thread to end one more read; false, said, when none
  // ends within the hang bound.
  static bool nextRead(const std::atomic<long> &reads)
  {
    const long seen = reads.load();
    if (tavotest::waitUntil([&] { return reads.load() > seen; }))
      return true;
    ADD_FAILURE() << "no read ends";
    return false;
  }

  tavotest::TempFolder dir;
};

// The appends of one thread beside the failing readtracks of another: every
// frame is kept, in order. Each append brings many frames, so that a read
// may begin while it writes them.
TEST_F(EditRaceTest, NoAppendLostBesideFailingReadtracks)
{
  const int rounds = 20, appends = 2, perAppend = 5000, frames = rounds * appends * perAppend;
  ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("a"), frames, 1, 1, 0, 0, 0), 0);
  const std::string file = failingFile("nodata.txt", 20000);
  ASSERT_LT(readtrack(file), 0);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, succeeded{0};
  Watchdog watchdog("appends beside failing readtracks");
  std::thread reader([&] {
    while (!done.load()) {
      succeeded += readtrack(file) >= 0;
      ++reads;
    }
  });
  // In rounds, each waiting for a read to end after it, so that the appends
  // meet many reads.
  std::vector<t_atom> values((size_t)perAppend);
  int k = 0;
  for (int round = 0; round < rounds && nextRead(reads); ++round)
    for (int a = 0; a < appends; ++a) {
      for (t_atom &v : values)
        v = num(k++);
      edit("append", values);
    }
  done = true;
  reader.join();
  EXPECT_EQ(succeeded.load(), 0);
  KeLoTrackSt *t = track();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, frames) << frames - t->size << " frames lost beside " << reads.load()
                             << " failing reads";
  int misplaced = 0;
  for (int f = 0; f < t->size; ++f)
    misplaced += t->mxData[f] != (float)f;
  EXPECT_EQ(misplaced, 0);
}

// The same with setattribute: every info entry set beside the failing
// readtracks is kept.
TEST_F(EditRaceTest, NoAttributeLostBesideFailingReadtracks)
{
  const int rounds = 25, messages = 4, perMessage = 200;
  ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
  const std::string file = failingFile("nodata.txt", 20000);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  Watchdog watchdog("attributes beside failing readtracks");
  std::thread reader([&] {
    while (!done.load()) {
      readtrack(file);
      ++reads;
    }
  });
  std::vector<t_atom> args{num(1), num(1), kelotest::word("@info")};
  int k = 0;
  for (int round = 0; round < rounds && nextRead(reads); ++round)
    for (int m = 0; m < messages; ++m) {
      args.resize(3);
      for (int e = 0; e < perMessage; ++e, ++k) {
        args.push_back(kelotest::word(("key" + std::to_string(k)).c_str()));
        args.push_back(num(k));
      }
      maxKelo_setAttribute(x, gensym("setattribute"), (long)args.size(), args.data());
    }
  done = true;
  reader.join();
  KeLoTrackSt *t = track();
  ASSERT_NE(t, nullptr);
  int missing = 0;
  for (int e = 0; e < k; ++e) {
    t_atom v;
    missing += !keloTrack_getInfo(t, gensym(("key" + std::to_string(e)).c_str()), &v) ||
               atom_getlong(&v) != e;
  }
  EXPECT_EQ(missing, 0) << "of " << k << " entries, beside " << reads.load() << " failing reads";
}

// The readtracks of one thread beside the failing whole-container reads of
// another: the track is there for every one of them (each fails on its own
// file, and none is refused for its numbers).
TEST_F(EditRaceTest, NoTrackNumberRefusedBesideFailingWholeReads)
{
  ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
  edit("append", {num(1), num(2), num(3)});
  const std::string whole = failingFile("whole.txt", 50000);
  const std::string one = failingFile("one.txt", 1);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  Watchdog watchdog("readtracks beside failing whole reads");
  std::thread reader([&] {
    t_atom a = kelotest::word(whole.c_str());
    while (!done.load()) {
      maxKelo_readMessage(x, gensym("read"), 1, &a);
      ++reads;
    }
  });
  // Each readtrack fails on its file (negative) unless a number is refused (0).
  int refused = 0;
  for (int round = 0; round < 50 && nextRead(reads); ++round)
    for (int k = 0; k < 10; ++k)
      refused += readtrack(one) == 0;
  done = true;
  reader.join();
  EXPECT_EQ(refused, 0) << "track numbers refused beside " << reads.load() << " failing reads";
  ASSERT_EQ(x->container.numTracks, 1);
  KeLoTrackSt *t = track();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size, 3);
  EXPECT_EQ(t->mxData[2], 3.0f);
}

// A listener that appends once when told: of the change a read made inside
// it (a track's listener), or of the read once done (the container's).
struct Appender {
  MaxKelo *x;
  bool appended = false;
  void append()
  {
    if (appended)
      return; // its own append tells again
    appended = true;
    std::vector<t_atom> a{num(1), num(1), num(9)};
    maxKelo_trackCommand(x, gensym("append"), (long)a.size(), a.data());
  }
  static void track(void *client, KeLoTrackSt *, int, int, int)
  {
    static_cast<Appender *>(client)->append();
  }
  static void container(void *client, KeLoContainerSt *, int, int, int kind, long, void *)
  {
    if (kind == KELO_CONTENT_CHANGED)
      static_cast<Appender *>(client)->append();
  }
};

// readinto of a sound file, appended to the track: its frames, then the
// listener's.
TEST_F(EditRaceTest, ListenerEditingFromInsideAReadGoesOn)
{
  const std::string wav = dir.file("four.wav");
  SF_INFO info = {};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE *sf = sf_open(wav.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr);
  const float samples[4] = {0.5f, 0.25f, -0.25f, -0.5f};
  ASSERT_EQ(sf_writef_float(sf, samples, 4), 4);
  sf_close(sf);
  const struct {
    const char *listener;
    bool ofTrack;
  } cases[] = {{"the track's", true}, {"the container's", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.listener);
    // A read that left the lock broken hangs whatever takes it next.
    Watchdog watchdog(c.listener);
    maxKelo_xClearAllContainer(x);
    ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("a"), 100, 1, 1, 0, 0, 0), 0);
    edit("append", {num(1), num(2)});
    Appender listener{x};
    KeLoTrackSt *t = track();
    if (c.ofTrack)
      keloTrack_addListener(t, &listener, &Appender::track);
    else
      keloContainer_addListener(&x->container, &listener, &Appender::container);
    std::vector<t_atom> a = atoms(1, 1, {kelotest::word(wav.c_str())});
    const int result = maxKelo_readIntoMessage(x, gensym("readinto"), (long)a.size(), a.data());
    if (c.ofTrack)
      keloTrack_removeListener(t, &listener);
    else
      keloContainer_removeListener(&x->container, &listener);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(listener.appended);
    t = track();
    ASSERT_EQ(t->size, 7);
    EXPECT_EQ(t->mxData[0], 1.0f);
    EXPECT_EQ(t->mxData[2], 0.5f);
    EXPECT_EQ(t->mxData[5], -0.5f);
    EXPECT_EQ(t->mxData[6], 9.0f);
    keloContainer_lockExclusive(&x->container); // the lock is whole again
    keloContainer_unlock(&x->container);
  }
}

// The state letter of a thread of this process ('S' while it sleeps, as in
// a lock's wait), '?' when it cannot be read.
char threadState(long tid)
{
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/task/%ld/stat", tid);
  std::FILE *f = std::fopen(path, "r");
  if (!f)
    return '?';
  char text[512];
  const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
  std::fclose(f);
  text[n] = 0;
  const char *end = std::strrchr(text, ')'); // after the thread's name
  return end && end[1] == ' ' ? end[2] : '?';
}

// A listener that, told of an append, has another thread wait for the data
// lock exclusively (as a read does) and, once that thread sleeps in its
// wait, appends again from inside the first append.
struct EditBesideWaitingWriter {
  explicit EditBesideWaitingWriter(MaxKelo *box) : x(box) {}
  MaxKelo *x;
  std::thread writer;
  std::atomic<long> writerId{0};
  std::atomic<bool> writerThrough{false};
  bool appended = false, writerWaited = false;
  static void track(void *client, KeLoTrackSt *, int, int, int)
  {
    auto *l = static_cast<EditBesideWaitingWriter *>(client);
    if (l->appended)
      return;
    l->appended = true;
    l->writer = std::thread([l] {
      l->writerId = (long)syscall(SYS_gettid);
      keloContainer_lockExclusive(&l->x->container);
      l->writerThrough = true;
      keloContainer_unlock(&l->x->container);
    });
    l->writerWaited = tavotest::waitUntil([l] {
      const long id = l->writerId.load();
      return id != 0 && threadState(id) == 'S';
    });
    l->writerWaited = l->writerWaited && !l->writerThrough.load();
    std::vector<t_atom> a{num(1), num(1), num(9)};
    maxKelo_trackCommand(l->x, gensym("append"), (long)a.size(), a.data());
  }
};

// An edit inside an edit (a listener's) takes the lock again while a
// writer waits: it goes on, and the writer after it.
TEST_F(EditRaceTest, ListenerEditingInsideAnEditGoesOnWhileAReadWaits)
{
  Watchdog watchdog("an edit inside an edit beside a waiting writer");
  ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
  EditBesideWaitingWriter listener(x);
  KeLoTrackSt *t = track();
  keloTrack_addListener(t, &listener, &EditBesideWaitingWriter::track);
  edit("append", {num(1)});
  keloTrack_removeListener(t, &listener);
  ASSERT_TRUE(listener.writer.joinable());
  listener.writer.join();
  EXPECT_TRUE(listener.writerWaited);
  EXPECT_TRUE(listener.writerThrough.load());
  t = track();
  ASSERT_EQ(t->size, 2);
  EXPECT_EQ(t->mxData[0], 1.0f);
  EXPECT_EQ(t->mxData[1], 9.0f);
}

// A listener that reads into the container from inside an edit's notice, on
// the edit's thread: the edit holds the container exclusively, so the read
// takes the lock again and goes through, and the edit goes on.
struct Reader {
  MaxKelo *x;
  std::string file;
  int result = 1;
  static void track(void *client, KeLoTrackSt *, int, int, int)
  {
    auto *l = static_cast<Reader *>(client);
    if (l->result != 1)
      return;
    std::vector<t_atom> a{num(1), num(1), kelotest::word(l->file.c_str())};
    l->result = maxKelo_readTrackMessage(l->x, gensym("readtrack"), (long)a.size(), a.data());
  }
};

TEST_F(EditRaceTest, ListenerReadingInsideAnEditGoesThrough)
{
  Watchdog watchdog("a read inside an edit");
  x->reportErrors = 1;
  ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
  Reader listener{x, dir.file("numbers.txt")};
  std::FILE *f = std::fopen(listener.file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("5\n6\n7\n", f);
  std::fclose(f);
  KeLoTrackSt *t = track();
  keloTrack_retain(t); // the read puts another track in its place
  keloTrack_addListener(t, &listener, &Reader::track);
  maxapi_host::clear_console();
  edit("append", {num(1), num(2)});
  keloTrack_removeListener(t, &listener);
  keloTrack_release(t);
  EXPECT_EQ(listener.result, 0);
  EXPECT_TRUE(maxapi_host::take_console().empty()) << tavotest::consoleText();
  t = track();
  ASSERT_EQ(t->size, 3);
  EXPECT_EQ(t->mxData[2], 7.0f);
  // The same read once the edit is done reads the file.
  std::vector<t_atom> a{num(1), num(1), kelotest::word(listener.file.c_str())};
  EXPECT_EQ(maxKelo_readTrackMessage(x, gensym("readtrack"), (long)a.size(), a.data()), 0);
  t = track();
  ASSERT_EQ(t->size, 3);
  EXPECT_EQ(t->mxData[2], 7.0f);
}

// A listener that, told of an append, sends an edit that moves frames to the
// container on the edit's thread: the append holds the container
// exclusively, so the edit takes the lock again and goes through, and the
// append goes on.
struct Mover {
  MaxKelo *x;
  const char *msg;
  std::vector<t_atom> args;
  bool sent = false;
  static void track(void *client, KeLoTrackSt *, int, int, int)
  {
    auto *l = static_cast<Mover *>(client);
    if (l->sent)
      return;
    l->sent = true;
    maxKelo_trackCommand(l->x, gensym(l->msg), (long)l->args.size(), l->args.data());
  }
};

TEST_F(EditRaceTest, ListenerMovingFramesInsideAnEditGoesThrough)
{
  Watchdog watchdog("an edit moving frames inside an edit");
  x->reportErrors = 1;
  struct Case {
    const char *msg;
    std::vector<t_atom> rest;
    int inside; // frames once the append and its listener's edit are done
    float last; // the last frame's value then
    int after;  // frames once the same edit is sent again
  } cases[] = {{"clear", {}, 0, 0.0f, 0},
               {"insert", {num(0), num(5)}, 3, 2.0f, 4},
               {"remove", {num(0)}, 1, 2.0f, 0}};
  for (const Case &c : cases) {
    ASSERT_EQ(maxKelo_xAddTrackEmpty(x, 0, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
    Mover listener{x, c.msg, atoms(1, 1, c.rest)};
    KeLoTrackSt *t = track();
    keloTrack_addListener(t, &listener, &Mover::track);
    maxapi_host::clear_console();
    edit("append", {num(1), num(2)});
    keloTrack_removeListener(t, &listener);
    EXPECT_TRUE(listener.sent) << c.msg;
    EXPECT_TRUE(maxapi_host::take_console().empty()) << c.msg << ": " << tavotest::consoleText();
    t = track();
    ASSERT_EQ(t->size, c.inside) << c.msg;
    if (c.inside > 0) {
      EXPECT_EQ(t->mxData[c.inside - 1], c.last) << c.msg;
    }
    // Once the edit is done, the same message goes through.
    edit(c.msg, c.rest);
    EXPECT_EQ(track()->size, c.after) << c.msg;
  }
}

// Every edit (one that inserts, removes or clears frames, and one that
// appends or writes values) waits for a reader of the track on another
// thread.
TEST_F(EditRaceTest, EditsWaitForAReader)
{
  const struct {
    const char *msg;
    std::vector<t_atom> args;
    bool waits;
    int size; // once done
  } cases[] = {
      {"append", {num(4)}, true, 4},
      {"set", {num(0), num(7)}, true, 3},
      {"insert", {num(0), num(4)}, true, 4},
      {"remove", {num(0)}, true, 2},
      {"clear", {}, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.msg);
    Watchdog watchdog(c.msg);
    maxKelo_xClearAllContainer(x);
    ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
    edit("append", {num(1), num(2), num(3)});
    keloContainer_lockShared(&x->container); // as a client's reader does
    std::atomic<long> editorId{0};
    std::atomic<bool> done{false};
    std::thread editor([&] {
      editorId = (long)syscall(SYS_gettid);
      edit(c.msg, c.args);
      done = true;
    });
    // Done, or asleep in the lock's wait.
    EXPECT_TRUE(tavotest::waitUntil([&] {
      const long id = editorId.load();
      return done.load() || (id != 0 && threadState(id) == 'S');
    }));
    EXPECT_EQ(done.load(), !c.waits);
    if (c.waits) {
      EXPECT_EQ(track()->size, 3); // nothing moved under the reader
    }
    keloContainer_unlock(&x->container);
    editor.join();
    EXPECT_EQ(track()->size, c.size);
  }
}

} // namespace
