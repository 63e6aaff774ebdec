// Edits hold the container for themselves: two threads editing one track
// keep every frame, writes to files beside edits write whole frames. No lock
// is waited for for ever: a listener's message to its own container nests or
// is refused and said, one to another container that is busy is refused and
// said, and a thread reading a container that asks to write it is refused. A
// watchdog ends a run that hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "kelo/keloMessages.h"
#include "kelo/keloTrackCommands.h"
#include "testing/python.h"
#include "testing/tempdir.h"
#include "testing/wait.h"
#include "watchdog.h"

using namespace kelotest;

namespace {

using Send = std::function<void(MaxKelo *)>;

// "<msg> args..." sent to the container's handler.
Send message(void (*handler)(MaxKelo *, t_symbol *, long, t_atom *), const char *msg,
             std::vector<t_atom> args)
{
  return [=](MaxKelo *x) mutable { handler(x, gensym(msg), (long)args.size(), args.data()); };
}
Send message(int (*handler)(MaxKelo *, t_symbol *, long, t_atom *), const char *msg,
             std::vector<t_atom> args)
{
  return [=](MaxKelo *x) mutable { handler(x, gensym(msg), (long)args.size(), args.data()); };
}
Send edit(const char *msg, std::vector<t_atom> args)
{
  return message(maxKelo_trackCommand, msg, std::move(args));
}

// The console lines that do not say a lock refusal.
std::vector<std::string> otherThanRefusals(const std::vector<maxapi_host::Console_line> &lines)
{
  std::vector<std::string> v;
  for (const auto &l : lines)
    if (l.text.find("(defer the message)") == std::string::npos)
      v.push_back(l.text);
  return v;
}

long refusals(const std::vector<maxapi_host::Console_line> &lines, const char *container)
{
  long n = 0;
  for (const auto &l : lines)
    n += l.text.find("container busy inside another container's lock (defer the message)") !=
             std::string::npos &&
         l.text.find(std::string("to KeLo container ") + container) != std::string::npos;
  return n;
}

// Whether nothing holds the container's data lock.
bool unlocked(MaxKelo *x)
{
  if (pthread_rwlock_trywrlock(&x->container.dataLock) != 0)
    return false;
  pthread_rwlock_unlock(&x->container.dataLock);
  return true;
}

class EditLockTest : public KeloTest {
protected:
  tavotest::TempFolder dir;
};

// Two threads append to one track, a frame a message: every frame is kept,
// each thread's in its own order, none twice.
TEST_F(EditLockTest, TwoAppendersKeepEveryFrame)
{
  const int perThread = 200000;
  OwnedKelo k("locks_appenders");
  k.x->reportErrors = 0;
  ASSERT_EQ(maxKelo_xAddTrackEmpty(k.x, -1, gensym("a"), 2 * perThread, 1, 1, 0, 0, 0), 0);
  Watchdog watchdog("two appenders");
  // Both threads start each run of appends together, so that they overlap
  // however the machine schedules them.
  const int run = 1000;
  std::atomic<int> arrived{0};
  auto appender = [&](int parity) {
    std::vector<t_atom> a{num(1), num(1), num(0)};
    for (int i = 0; i < perThread; ++i) {
      if (i % run == 0) {
        const int all = 2 * (i / run + 1);
        ++arrived;
        while (arrived.load() < all)
          std::this_thread::yield();
      }
      atom_setlong(&a[2], 2 * i + parity);
      maxKelo_trackCommand(k.x, gensym("append"), (long)a.size(), a.data());
    }
  };
  std::thread even(appender, 0), odd(appender, 1);
  even.join();
  odd.join();
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&k.x->container, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 2 * perThread) << 2 * perThread - t->size << " frames lost";
  std::vector<int> seen(2 * perThread, 0);
  int last[2] = {-1, -1}, twice = 0, misordered = 0, outside = 0;
  for (int f = 0; f < t->size; ++f) {
    const int v = (int)t->mxData[f];
    if (v < 0 || v >= 2 * perThread || (float)v != t->mxData[f]) {
      ++outside;
      continue;
    }
    twice += seen[(size_t)v]++ > 0;
    misordered += v < last[v & 1];
    last[v & 1] = v;
  }
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(misordered, 0);
  EXPECT_EQ(outside, 0);
}

// Frames of 64 equal values, rewritten, appended and inserted on one
// thread while another writes the track to a text and a JSON file: every
// frame of every file is whole (its values equal), read back by Python.
TEST_F(EditLockTest, WritesBesideEditsWriteWholeFrames)
{
  const int cols = 64, frames = 64, writes = 40;
  OwnedKelo k("locks_writes");
  k.x->reportErrors = 0;
  ASSERT_EQ(maxKelo_xAddTrackEmpty(k.x, -1, gensym("a"), 1 << 20, cols, 1, 0, 0, 0), 0);
  auto frameOf = [&](int v, int n) {
    std::vector<t_atom> a;
    for (int i = 0; i < n * cols; ++i)
      a.push_back(num(v));
    return a;
  };
  {
    std::vector<t_atom> a{num(1), num(1)};
    const std::vector<t_atom> f = frameOf(0, frames);
    a.insert(a.end(), f.begin(), f.end());
    maxKelo_trackCommand(k.x, gensym("append"), (long)a.size(), a.data());
  }
  Watchdog watchdog("writes beside edits");
  std::atomic<bool> done{false};
  std::atomic<long> written{0};
  std::thread editor([&] {
    for (int v = 1; !done.load(); ++v) {
      const char *msg = v % 8 == 0 ? "insert" : v % 8 == 1 ? "append" : "set";
      std::vector<t_atom> a{num(1), num(1)};
      if (v % 8 != 1)
        a.push_back(num(0));
      const std::vector<t_atom> f = frameOf(v, v % 8 > 1 ? frames : 1);
      a.insert(a.end(), f.begin(), f.end());
      maxKelo_trackCommand(k.x, gensym(msg), (long)a.size(), a.data());
    }
  });
  std::vector<std::string> files;
  for (int i = 0; i < writes; ++i) {
    const std::string file = dir.file("w" + std::to_string(i) + (i % 2 ? ".json" : ".txt"));
    std::vector<t_atom> a{num(1), num(1), kelotest::word(file.c_str())};
    EXPECT_EQ(maxKelo_writeTrackMessage(k.x, gensym("writetrack"), (long)a.size(), a.data()), 0);
    files.push_back(file);
    ++written;
  }
  done = true;
  editor.join();
  // A text line is a frame's values; a JSON track's mxData holds its frames
  // one after the other.
  const std::string check = R"(
import json, sys
cols = int(sys.argv[1])
bad = 0
frames = 0
def frames_of(values):
    return [values[i:i + cols] for i in range(0, len(values), cols)]
def tracks(node):
    if isinstance(node, dict):
        if 'mxData' in node:
            yield node
        for v in node.values():
            yield from tracks(v)
    elif isinstance(node, list):
        for v in node:
            yield from tracks(v)
for path in sys.argv[2:]:
    if path.endswith('.json'):
        with open(path) as f:
            doc = json.load(f)
        found = list(tracks(doc))
        if not found:
            bad += 1
        for t in found:
            values = t['mxData']
            if len(values) % cols:
                bad += 1
            for fr in frames_of(values):
                frames += 1
                bad += len(set(fr)) != 1
    else:
        with open(path) as f:
            for line in f:
                words = line.split()
                if not words:
                    continue
                frames += 1
                bad += len(words) != cols or len(set(float(w) for w in words)) != 1
print(frames, bad)
)";
  std::vector<std::string> args{std::to_string(cols)};
  args.insert(args.end(), files.begin(), files.end());
  const tavotest::RunResult r = tavotest::runPythonCode(check, args);
  ASSERT_EQ(r.status, 0) << r.err;
  long checked = -1, bad = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%ld %ld", &checked, &bad), 2) << r.out;
  EXPECT_GE(checked, (long)writes * frames);
  EXPECT_EQ(bad, 0) << "of " << checked << " frames written";
}

// A track listener that sends a message to its own container once, on the
// edit's thread.
struct OwnSender {
  MaxKelo *x;
  Send send;
  bool sent = false;
  static void track(void *client, KeLoTrackSt *, int, int, int)
  {
    auto *l = static_cast<OwnSender *>(client);
    if (l->sent)
      return;
    l->sent = true;
    l->send(l->x);
  }
};

// Every edit command, its listener sending every message that locks the
// container to that container: the edit returns, the message has gone
// through (nested in the edit's lock) or was refused and said, and the
// container is left unlocked.
TEST_F(EditLockTest, ListenerMessagesToTheirOwnContainerReturn)
{
  OwnedKelo k("locks_own");
  const std::string file = dir.file("numbers.txt");
  {
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("5\n6\n7\n", f);
    std::fclose(f);
  }
  const t_atom w = kelotest::word("w");
  // A time-tagged label track: every command applies.
  const struct {
    const char *msg;
    std::vector<t_atom> args;
  } edits[] = {
      {"clear", {}},
      {"clearall", {}},
      {"insert", {num(0), num(5), num(1), w}},
      {"append", {num(10), num(1), w}},
      {"remove", {num(0)}},
      {"insertpoints", {num(5), num(1), w}},
      {"appendpoints", {num(1), num(2), w}},
      {"removepoints", {num(0), num(100)}},
      {"set", {num(0), num(0), num(3), w}},
      {"settime", {num(0), num(0)}},
      {"setmatrix", {num(0), num(4)}},
      {"setlabel", {num(0), w}},
      {"fill", {num(0), num(5), w}},
      {"filltime", {num(0)}},
      {"fillmatrix", {num(3)}},
      {"filllabel", {w}},
  };
  const struct {
    const char *name;
    Send send;
  } messages[] = {
      {"cleartrack", message(maxKelo_clearTrack, "cleartrack", {num(1), num(1)})},
      {"setattribute",
       message(maxKelo_setAttribute, "setattribute",
               {num(1), num(1), kelotest::word("@info"), kelotest::word("k"), num(1)})},
      {"setnumbuffers", message(maxKelo_setNumBuffers, "setnumbuffers", {num(2)})},
      {"renametrack", message(maxKelo_renameTrack, "renametrack", {num(1), kelotest::word("b")})},
      {"copybuffer", message(maxKelo_copyBuffer, "copybuffer", {num(1)})},
      {"xClearContainer", [](MaxKelo *x) { maxKelo_xClearContainer(x); }},
      {"readtrack", message(maxKelo_readTrackMessage, "readtrack",
                            {num(1), num(1), kelotest::word(file.c_str())})},
      {"append", edit("append", {num(1), num(1), num(20), num(1), w})},
      {"insert", edit("insert", {num(1), num(1), num(0), num(0), num(1), w})},
      {"remove", edit("remove", {num(1), num(1), num(0)})},
  };
  for (const auto &e : edits)
    for (const auto &m : messages) {
      const std::string what = std::string(m.name) + " from the listener of " + e.msg;
      SCOPED_TRACE(what);
      Watchdog watchdog(what.c_str());
      maxKelo_xClearAllContainer(k.x);
      ASSERT_EQ(maxKelo_xAddTrackEmpty(k.x, -1, gensym("a"), 100, 1, 1, 1, 1, 0), 0);
      edit("append",
           {num(1), num(1), num(1), num(1), w, num(2), num(2), w, num(3), num(3), w})(k.x);
      KeLoTrackSt *t = keloContainer_getTrackByIndex(&k.x->container, 0, 0);
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->size, 3);
      keloTrack_retain(t); // the message may replace it
      OwnSender listener{k.x, m.send};
      keloTrack_addListener(t, &listener, &OwnSender::track);
      maxapi_host::clear_console();
      std::vector<t_atom> a{num(1), num(1)};
      a.insert(a.end(), e.args.begin(), e.args.end());
      maxKelo_trackCommand(k.x, gensym(e.msg), (long)a.size(), a.data());
      keloTrack_removeListener(t, &listener);
      keloTrack_release(t);
      EXPECT_TRUE(listener.sent);
      EXPECT_EQ(otherThanRefusals(maxapi_host::take_console()), std::vector<std::string>{});
      EXPECT_TRUE(unlocked(k.x));
    }
}

// A thread that holds a container for reading (as a client reads its
// tracks) and sends it an edit: refused and said, never left waiting; reads
// nest.
TEST_F(EditLockTest, AWriteAskedByAReaderIsRefused)
{
  OwnedKelo k("locks_reader");
  ASSERT_EQ(maxKelo_xAddTrackEmpty(k.x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
  edit("append", {num(1), num(1), num(1)})(k.x);
  Watchdog watchdog("a write asked by a reader");
  const struct {
    const char *name;
    Send send;
  } writes[] = {
      {"append", edit("append", {num(1), num(1), num(2)})},
      {"cleartrack", message(maxKelo_clearTrack, "cleartrack", {num(1), num(1)})},
      {"setnumbuffers", message(maxKelo_setNumBuffers, "setnumbuffers", {num(2)})},
  };
  for (const auto &c : writes) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(keloContainer_lockShared(&k.x->container), nullptr);
    maxapi_host::clear_console();
    c.send(k.x);
    EXPECT_EQ(maxKelo_xGetNumTracks(k.x), 1); // a read nests
    keloContainer_unlock(&k.x->container);
    const auto lines = maxapi_host::take_console();
    ASSERT_EQ(lines.size(), 1u) << tavotest::consoleText();
    EXPECT_EQ(lines[0].kind, maxapi_host::Console_kind::error);
    EXPECT_EQ(lines[0].text, "cannot write while this thread reads the container (defer the "
                             "message) in " +
                                 std::string(c.name) + " message to KeLo container locks_reader");
    EXPECT_EQ(keloContainer_getTrackByIndex(&k.x->container, 0, 0)->size, 1);
    EXPECT_EQ(k.x->container.numBuffers, 1);
    EXPECT_TRUE(unlocked(k.x));
  }
  // Unlocked, the same message goes through.
  edit("append", {num(1), num(1), num(2)})(k.x);
  EXPECT_EQ(keloContainer_getTrackByIndex(&k.x->container, 0, 0)->size, 2);
}

// A rebuild of a track's kind asked by a thread that reads the container
// (an attribute applied outside a message, as the predefined tracks do):
// refused and said, the track left as it was, its ring flag too.
TEST_F(EditLockTest, ARebuildAskedByAReaderLeavesTheTrack)
{
  OwnedKelo k("locks_rebuild");
  ASSERT_EQ(maxKelo_xAddTrackEmpty(k.x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&k.x->container, 0, 0);
  ASSERT_NE(t, nullptr);
  const int ringBefore = t->ringSize;
  Watchdog watchdog("a rebuild asked by a reader");
  t_atom one;
  atom_setlong(&one, 1);
  ASSERT_NE(keloContainer_lockShared(&k.x->container), nullptr);
  maxapi_host::clear_console();
  keloTrack_setAttribute(t, nullptr, KELO_ATTR_RING, 1, &one);
  keloContainer_unlock(&k.x->container);
  const auto lines = maxapi_host::take_console();
  ASSERT_EQ(lines.size(), 1u) << tavotest::consoleText();
  EXPECT_EQ(lines[0].text, "cannot write while this thread reads the container (defer the "
                           "message) in setattribute message to KeLo container locks_rebuild");
  EXPECT_EQ(keloContainer_getTrackByIndex(&k.x->container, 0, 0), t);
  EXPECT_EQ(t->isRing, 0);
  EXPECT_EQ(t->ringSize, ringBefore);
  EXPECT_TRUE(unlocked(k.x));
}

// With as many other threads holding the container for reading as the
// record lists, a read is refused and said, never taken unlisted (its
// thread, asking to write, would wait on itself); a try (the audio thread's)
// still goes through, and once one reader leaves the read does too.
TEST_F(EditLockTest, AReadPastTheListedReadersIsRefused)
{
  OwnedKelo k("locks_readers");
  ASSERT_EQ(maxKelo_xAddTrackEmpty(k.x, -1, gensym("a"), 10, 1, 1, 0, 0, 0), 0);
  edit("append", {num(1), num(1), num(1)})(k.x);
  const std::string file = dir.file("r.txt");
  Watchdog watchdog("a read past the listed readers");
  std::mutex m;
  std::condition_variable cv;
  int holding = 0;
  bool leave = false;
  std::vector<std::thread> readers;
  for (int i = 0; i < KELO_SHARED_HOLDERS; ++i)
    readers.emplace_back([&] {
      KeLoContainerSt *c = keloContainer_lockShared(&k.x->container);
      std::unique_lock<std::mutex> lock(m);
      holding += c != nullptr;
      cv.notify_all();
      cv.wait(lock, [&] { return leave; });
      lock.unlock();
      if (c)
        keloContainer_unlock(c);
    });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return holding == KELO_SHARED_HOLDERS; });
  }
  maxapi_host::clear_console();
  std::vector<t_atom> a{num(1), num(1), kelotest::word(file.c_str())};
  const int written =
      maxKelo_writeTrackMessage(k.x, gensym("writetrack"), (long)a.size(), a.data());
  const auto lines = maxapi_host::take_console();
  KeLoTrackSt *tried = maxKelo_xTryTrack(k.x, 0, 0);
  {
    std::lock_guard<std::mutex> lock(m);
    leave = true;
  }
  cv.notify_all();
  for (std::thread &r : readers)
    r.join();
  EXPECT_EQ(written, -1);
  EXPECT_EQ(lines.size(), 1u) << tavotest::consoleText();
  for (const auto &l : lines)
    EXPECT_EQ(l.text, "too many threads read the container (defer the message) in "
                      "writetrack message to KeLo container locks_readers");
  EXPECT_NE(tried, nullptr);
  keloTrack_release(tried);
  EXPECT_EQ(maxKelo_writeTrackMessage(k.x, gensym("writetrack"), (long)a.size(), a.data()), 0);
  EXPECT_TRUE(unlocked(k.x));
}

// A track listener that sends a message to the other container, except from
// inside another listener's message on its thread (which would go back and
// forth for ever).
thread_local bool tInListener = false;
struct CrossSender {
  MaxKelo *other;
  Send send;
  std::atomic<long> calls{0};
  static void track(void *client, KeLoTrackSt *, int, int, int)
  {
    auto *l = static_cast<CrossSender *>(client);
    if (tInListener)
      return;
    tInListener = true;
    ++l->calls;
    l->send(l->other);
    tInListener = false;
  }
};

// Two containers whose track listeners send each other a message, each
// edited by a thread of its own: both end; every message a listener could
// not send at once was refused and said; appends and inserts that went
// through are all there.
TEST_F(EditLockTest, ListenersEditingEachOthersContainersFromTwoThreadsEnd)
{
  const int rounds = 2000;
  const std::string file = dir.file("numbers.txt");
  {
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("5\n6\n7\n", f);
    std::fclose(f);
  }
  const auto frame = [](const char *msg) {
    return std::string(msg) == "insert" ? std::vector<t_atom>{num(1), num(1), num(0), num(1)}
                                        : std::vector<t_atom>{num(1), num(1), num(1)};
  };
  const struct {
    const char *edit;     // on each container, by its thread
    const char *listener; // from its track listener, to the other container
  } pairs[] = {{"insert", "insert"},    {"append", "insert"},     {"append", "readtrack"},
               {"insert", "readtrack"}, {"append", "cleartrack"}, {"append", "append"}};
  for (const auto &p : pairs) {
    const std::string what = std::string(p.edit) + " then " + p.listener;
    SCOPED_TRACE(what);
    Watchdog watchdog(what.c_str());
    OwnedKelo a("locks_cross_a"), b("locks_cross_b");
    for (MaxKelo *x : {a.x, b.x})
      ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("t"), 8 * rounds, 1, 1, 0, 0, 0), 0);
    auto listenerMessage = [&]() -> Send {
      if (std::string(p.listener) == "readtrack")
        return message(maxKelo_readTrackMessage, "readtrack",
                       {num(1), num(1), kelotest::word(file.c_str())});
      if (std::string(p.listener) == "cleartrack")
        return message(maxKelo_clearTrack, "cleartrack", {num(1), num(1)});
      return edit(p.listener, frame(p.listener));
    };
    CrossSender toB{b.x, listenerMessage()}, toA{a.x, listenerMessage()};
    KeLoTrackSt *ta = keloContainer_getTrackByIndex(&a.x->container, 0, 0);
    KeLoTrackSt *tb = keloContainer_getTrackByIndex(&b.x->container, 0, 0);
    keloTrack_retain(ta);
    keloTrack_retain(tb);
    keloTrack_addListener(ta, &toB, &CrossSender::track);
    keloTrack_addListener(tb, &toA, &CrossSender::track);
    maxapi_host::clear_console();
    std::atomic<int> ready{0};
    auto editor = [&](MaxKelo *x) {
      const Send e = edit(p.edit, frame(p.edit));
      ++ready;
      while (ready.load() < 2) {
      }
      for (int i = 0; i < rounds; ++i)
        e(x);
    };
    std::thread one(editor, a.x), two(editor, b.x);
    one.join();
    two.join();
    keloTrack_removeListener(ta, &toB);
    keloTrack_removeListener(tb, &toA);
    const auto lines = maxapi_host::take_console();
    const long refusedA = refusals(lines, "locks_cross_a"),
               refusedB = refusals(lines, "locks_cross_b");
    // A track read anew is another record, of the file's three frames: the
    // old one's listener hears no more, and edits find the new one full.
    if (std::string(p.listener) != "readtrack") {
      EXPECT_EQ(otherThanRefusals(lines), std::vector<std::string>{});
      EXPECT_EQ(toA.calls.load() + toB.calls.load(), 2L * rounds);
    } else {
      for (const std::string &l : otherThanRefusals(lines))
        EXPECT_EQ(l.rfind("track full in ", 0), 0u) << l;
    }
    EXPECT_LE(refusedA, toA.calls.load());
    EXPECT_LE(refusedB, toB.calls.load());
    const bool adds = std::string(p.listener) == "append" || std::string(p.listener) == "insert";
    if (adds) {
      // Each container: its own thread's frames and those of the other's
      // listener that were not refused.
      const int sizeA = keloContainer_getTrackByIndex(&a.x->container, 0, 0)->size;
      const int sizeB = keloContainer_getTrackByIndex(&b.x->container, 0, 0)->size;
      EXPECT_EQ(sizeA, rounds + toA.calls.load() - refusedA);
      EXPECT_EQ(sizeB, rounds + toB.calls.load() - refusedB);
    }
    keloTrack_release(ta);
    keloTrack_release(tb);
    EXPECT_TRUE(unlocked(a.x));
    EXPECT_TRUE(unlocked(b.x));
  }
}

} // namespace
