// The container object when memory runs out: with each allocation failing in
// turn, the symbol tables of the messages are built whole or not at all, and
// a read or write of a sound with cue points is a call that ends, with its
// message when it failed; no lock, listener call or change notice is left
// behind for a later message or the container's free to wait on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <pthread.h>
#include <string>
#include <vector>

#include "client.h"
#include "cued_wav.h"
#include "kelo/keloMessages.h"
#include "kelo/keloTrackCommands.h"
#include "kelo/keloTrackDef.h"
#include "kelocore/keloTrackOps.h"
#include "testing/fresh.h"
#include "testing/noalloc.h"
#include "testing/tempdir.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

// Far more allocations than the calls below make.
constexpr long kMostAllocations = 100000;

// The tables are built at their first use in a process: each case runs in a
// process of its own, in which nothing has used them yet.
TEST(TableOutOfMemory, EachFailedAllocationLeavesNoTableAndTheNextCallBuildsIt)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  tavotest::inFreshProcess([]() -> std::string {
    t_symbol *maxsize = gensym("@maxsize"), *append = gensym("append");
    struct Name {
      const char *name;
      int id;
    };
    const Name attributes[] = {{"maxsize", 1},      {"@maxsize", 1},       {"getmaxsize", -1},
                               {"durationcol", 25}, {"@matrixrowsvar", 8}, {"getdurationcol", -25}};
    const Name commands[] = {{"clear", 1}, {"append", 4}, {"setlabel", 12}, {"extramess", 17}};
    for (const Name &a : attributes)
      gensym(a.name);
    for (const Name &c : commands)
      gensym(c.name);
    // The attribute table first (the command table needs it), then the
    // command table alone.
    struct Step {
      const char *what;
      int (*lookup)(t_symbol *);
      t_symbol *key;
      int id;
    } steps[] = {{"attribute", &maxKelo_getTrackAttributeId, maxsize, 1},
                 {"command", &maxKelo_getTrackCommandId, append, 4}};
    for (const Step &s : steps) {
      long n = 0;
      for (; n < kMostAllocations; ++n) {
        int got;
        bool fired;
        {
          tavotest::noalloc::FailMallocAt fail(n);
          got = s.lookup(s.key);
          fired = fail.fired();
        }
        if (!fired) {
          if (got != s.id)
            return std::string(s.what) + " table: " + std::to_string(got) + " without a failure";
          break;
        }
        if (got != 0 && got != s.id)
          return std::string(s.what) + " table, allocation " + std::to_string(n) +
                 " failing: the lookup gave " + std::to_string(got);
        if (got == s.id)
          break; // a failure that the table does without (a larger bucket array)
      }
      if (n < 2)
        return std::string(s.what) + " table: " + std::to_string(n) + " allocations";
    }
    for (const Name &a : attributes)
      if (maxKelo_getTrackAttributeId(gensym(a.name)) != a.id)
        return std::string("attribute ") + a.name + " lost";
    for (const Name &c : commands)
      if (maxKelo_getTrackCommandId(gensym(c.name)) != c.id)
        return std::string("command ") + c.name + " lost";
    return "";
  });
}

// What a message did with allocation n failing; the exception that left it
// is what its box posts.
using Outcome = tavotest::noalloc::FailedCall;
using tavotest::noalloc::callFailingAt;

int markersIn(MaxKelo *x)
{
  const int t = keloContainer_getTrackIndexByName(&x->container, gensym("m-markers"));
  KeLoTrackSt *m = t >= 0 ? keloContainer_getTrackByIndex(&x->container, 0, t) : nullptr;
  return m ? m->size : -1;
}

// Each track's name, kind, columns and info "k", one line a track.
std::string tracksOf(MaxKelo *x)
{
  KeLoContainerSt *c = &x->container;
  std::string s;
  for (int i = 0; i < c->numTracks; ++i) {
    KeLoTrackSt *t = keloContainer_getTrackByIndex(c, 0, i);
    t_symbol *name = keloContainer_getTrackName(c, i);
    int k = 0;
    const bool info = t && keloTrack_getInfoInt(t, gensym("k"), &k);
    s += std::string(name ? name->s_name : "-") + " kind " +
         std::to_string(t ? keloTrack_getTypeWord(t) : -1) + " cols " +
         std::to_string(t ? t->mxCols : -1) + " k " + (info ? std::to_string(k) : "none") + "\n";
  }
  return s;
}

class MessageOutOfMemory : public CuedKeloTest {
protected:
  std::vector<t_atom> readArgs = words({cues, "@loadmarkers", "1", "@name", "m"});
  void read(MaxKelo *x)
  {
    std::vector<t_atom> a = readArgs;
    maxKelo_readMessage(x, gensym("read"), (long)a.size(), a.data());
  }
};

// Each allocation of a resampling failing in turn (the allocations that throw,
// then those that return null): the track is resampled, or it keeps its
// frames and rate and the message says "out of memory".
TEST_F(MessageOutOfMemory, AResamplingThatRunsOutOfMemoryKeepsTheTrack)
{
  constexpr int kFrames = 200;
  int kept = 0; // resamplings that an allocation failed
  for (const bool throwing : {true, false}) {
    if (!throwing && !tavotest::noalloc::kMallocFails)
      continue;
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      Owned o("oomresample");
      const int t = maxKelo_xAddTrackEmpty(o.x, 0, gensym("s"), kFrames, 1, 1, 0, 0, 0);
      KeLoTrackSt *tr = keloContainer_getTrackByIndex(&o.x->container, 0, t);
      keloTrack_setSampleRate(tr, 1000);
      keloTrack_append(tr, kFrames);
      for (int f = 0; f < kFrames; ++f)
        keloTrack_setMatrixElement(tr, f, 0, 0, (float)f);
      keloTrack_changedSilently(tr);
      maxapi_host::clear_console();
      std::vector<t_atom> a = {num(1), num(1), num(500)};
      bool fired;
      Outcome out;
      if (throwing) {
        out = callFailingAt(n, [&] {
          maxKelo_resampleTrack(o.x, gensym("resampletrack"), (long)a.size(), a.data());
        });
        fired = out.reached;
      } else {
        tavotest::noalloc::FailMallocAt fail(n);
        maxKelo_resampleTrack(o.x, gensym("resampletrack"), (long)a.size(), a.data());
        fired = fail.fired();
      }
      const std::string at = std::string(throwing ? "new" : "malloc") + " " + std::to_string(n) +
                             " failing: " + tavotest::consoleText();
      KeLoTrackSt *r = keloContainer_getTrackByIndex(&o.x->container, 0, t);
      ASSERT_NE(r, nullptr) << at;
      if (r->sampleRate == 500) {
        EXPECT_EQ(r->size, kFrames / 2) << at;
        EXPECT_EQ(tavotest::countConsole("", Console_kind::error), 0) << at;
      } else {
        ++kept;
        EXPECT_EQ(r->sampleRate, 1000) << at;
        ASSERT_EQ(r->size, kFrames) << at << "the track lost its frames";
        EXPECT_FLOAT_EQ(keloTrack_getMatrixElement(r, kFrames - 1, 0, 0), kFrames - 1) << at;
        EXPECT_TRUE(!out.escaped.empty() ||
                    tavotest::countConsole("out of memory", Console_kind::error) == 1)
            << at;
      }
      ASSERT_EQ(o.release(), "") << at;
      if (HasFailure() || !fired)
        break;
    }
  }
  // Where malloc cannot fail (a sanitizer owns it) the resampling may make no
  // operator new once the process has made its symbols.
  if (tavotest::noalloc::kMallocFails) {
    EXPECT_GT(kept, 0) << "no allocation failed the resampling";
  }
}

// Each allocation of the read failing in turn: the read ends; it either read
// the sound and its 20 markers, saying no error (a change notice that could
// not be told is a warning), or failed with an error and left the container
// as it was.
TEST_F(MessageOutOfMemory, EachFailedAllocationOfAReadIsAFailedReadThatEnds)
{
  // A first read makes what the process makes once, whichever case ran
  // before: the reads below then allocate alike.
  {
    Owned o("oomread");
    read(o.x);
    ASSERT_EQ(markersIn(o.x), 20) << tavotest::consoleText();
    ASSERT_EQ(o.release(), "");
  }
  long n = 0;
  int untold = 0; // reads whose change notice failed
  for (; n < kMostAllocations; ++n) {
    Owned o("oomread");
    maxapi_host::clear_console();
    std::vector<t_atom> a = readArgs;
    const Outcome out = callFailingAt(
        n, [&] { maxKelo_readMessage(o.x, gensym("read"), (long)a.size(), a.data()); });
    const std::string at = "allocation " + std::to_string(n) + " failing: ";
    const int markers = markersIn(o.x);
    const int errors = tavotest::countConsole("", Console_kind::error);
    if (!out.escaped.empty()) {
      EXPECT_EQ(markers, -1) << at << "the read failed (" << out.escaped
                             << ") though its markers are in the container";
      EXPECT_EQ(o.x->container.numTracks, 0) << at << "the failed read changed the container";
    } else if (markers >= 0) {
      EXPECT_EQ(markers, 20) << at;
      EXPECT_EQ(errors, 0) << at << "the read is there: " << tavotest::consoleText();
      untold += tavotest::countConsole("out of memory: notice KeLoContentChanged not sent to the "
                                       "clients of KeLo container oomread",
                                       Console_kind::warning);
    } else {
      EXPECT_GT(errors, 0) << at << "a failed read without its message";
      EXPECT_EQ(o.x->container.numTracks, 0) << at << "the failed read changed the container";
    }
    const std::string left = o.release();
    ASSERT_EQ(left, "") << at;
    if (HasFailure() || !out.reached)
      break;
  }
  EXPECT_TRUE(HasFailure() || (n > 10 && n < kMostAllocations)) << n;
  EXPECT_GT(untold, 0) << "no change notice failed";
}

// A name-only predefined track "pre" of two columns with the info k 5.
void predefineWithInfo(MaxKelo *x)
{
  KeLoTrackDef *d = reinterpret_cast<KeLoTrackDef *>(sysmem_newptr(sizeof(KeLoTrackDef)));
  ASSERT_EQ(keloTrackDef_init(d, x), 0);
  d->name = gensym("pre");
  d->matrixcols = 2;
  d->matrixrows = 1;
  d->info = keloHash_new(1);
  t_atom k, v;
  atom_setsym(&k, gensym("k"));
  atom_setlong(&v, 5);
  keloHash_insert(d->info, &k, &v);
  maxKelo_addPredefTrack(x, d);
  maxKelo_applyPredefTracks(x, 0);
}

// Each allocation failing in turn in a read of a text file with warnings to
// say once its lock is released: a read whose frames are in the container
// says no "out of memory reading data", says its warnings or that memory did
// not suffice for them, and ends with the container's lock free; a failed
// read leaves the container as it was.
TEST_F(MessageOutOfMemory, AReadWhoseWarningsRunOutOfMemoryStands)
{
  const std::string text = dir.file("header.txt");
  std::ofstream(text) << "x y z\n1 2 3\n4 x 6 y\n";
  const char *header = "line 1 holds words only";
  // A first read makes what the process makes once (symbols, tables): the
  // reads below then allocate alike, their warnings last.
  {
    Owned o("oomwarn");
    std::vector<t_atom> a = words({text, "@name", "t"});
    maxKelo_readMessage(o.x, gensym("read"), (long)a.size(), a.data());
    ASSERT_EQ(tavotest::countConsole(header, Console_kind::warning), 1) << tavotest::consoleText();
    ASSERT_EQ(o.release(), "");
  }
  long n = 0;
  int unsaid = 0; // reads that stand though a warning could not be said
  for (; n < kMostAllocations; ++n) {
    Owned o("oomwarn");
    const std::string before = tracksOf(o.x);
    maxapi_host::clear_console();
    std::vector<t_atom> a = words({text, "@name", "t"});
    const Outcome out = callFailingAt(
        n, [&] { maxKelo_readMessage(o.x, gensym("read"), (long)a.size(), a.data()); });
    const std::string at =
        "allocation " + std::to_string(n) + " failing: " + tavotest::consoleText();
    KeLoContainerSt *c = &o.x->container;
    const int t = keloContainer_getTrackIndexByName(c, gensym("t"));
    KeLoTrackSt *read = t >= 0 ? keloContainer_getTrackByIndex(c, 0, t) : nullptr;
    if (read) {
      EXPECT_EQ(read->size, 2) << at;
      EXPECT_EQ(out.escaped, "") << at;
      // A warning the console had no memory to record is counted by it.
      const int dropped =
          tavotest::countConsole("out of memory: 1 console message dropped", Console_kind::error);
      EXPECT_EQ(tavotest::countConsole("", Console_kind::error), dropped)
          << at << "the read is there";
      const bool said = tavotest::countConsole(header, Console_kind::warning) == 1;
      const int oom = tavotest::countConsole("out of memory: the messages of the read not said",
                                             Console_kind::warning);
      unsaid += oom > 0 || dropped > 0;
      EXPECT_TRUE(said || oom + dropped == 1) << at << "a warning unsaid, and nothing said of it";
    } else {
      EXPECT_TRUE(!out.escaped.empty() || tavotest::countConsole("", Console_kind::error) > 0)
          << at << "a failed read, unsaid";
      EXPECT_EQ(tracksOf(o.x), before) << at << "the failed read changed the container";
    }
    ASSERT_EQ(o.release(), "") << at;
    if (HasFailure() || !out.reached)
      break;
  }
  EXPECT_TRUE(HasFailure() || (n > 10 && n < kMostAllocations)) << n;
  EXPECT_GT(unsaid, 0) << "no warning failed after the read";
}

// Each malloc failing in turn while a clear makes the predefined tracks
// again: the track "pre" is there with its info entry, or the error says
// that it could not be made; the container's lock is free.
TEST_F(MessageOutOfMemory, APredefinedTrackIsMadeWholeOrItsErrorSaid)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  long n = 0;
  int refused = 0;
  for (; n < kMostAllocations; ++n) {
    Owned o("oompredef");
    predefineWithInfo(o.x);
    ASSERT_FALSE(HasFatalFailure());
    maxapi_host::clear_console();
    bool fired;
    {
      tavotest::noalloc::FailMallocAt fail(n);
      maxKelo_clearAllTracks(o.x);
      fired = fail.fired();
    }
    const std::string at = "malloc " + std::to_string(n) + " failing: " + tavotest::consoleText();
    KeLoContainerSt *c = &o.x->container;
    const int p = keloContainer_getTrackIndexByName(c, gensym("pre"));
    KeLoTrackSt *pre = p >= 0 ? keloContainer_getTrackByIndex(c, 0, p) : nullptr;
    int info = 0;
    const bool whole = pre && keloTrack_getInfoInt(pre, gensym("k"), &info) && info == 5;
    const int errors = tavotest::countConsole("out of memory while creating predefined track",
                                              Console_kind::error);
    refused += errors > 0;
    EXPECT_TRUE(whole || errors == 1) << at << "the predefined track is not whole, unsaid";
    ASSERT_EQ(o.release(), "") << at;
    if (HasFailure() || !fired)
      break;
  }
  EXPECT_TRUE(HasFailure() || (n > 2 && n < kMostAllocations)) << n;
  EXPECT_GT(refused, 0);
}

// A client whose notify method runs out of memory at its first notice.
struct FailingClient {
  t_object ob;
  int notices;
};

void failingNotify(FailingClient *x, t_symbol *, t_symbol *, void *, void *)
{
  if (x->notices++ == 0)
    throw std::bad_alloc();
}

t_class *failingClientClass()
{
  static t_class *c = [] {
    t_class *k =
        class_new("kelotest.failingclient", nullptr, nullptr, sizeof(FailingClient), nullptr, 0);
    class_addmethod(k, (method)failingNotify, "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// A change notice that fails is said, and the read that made the change
// stands: no error, the markers there, and nothing left linked for the
// container's free to wait on.
TEST_F(MessageOutOfMemory, AChangeNoticeThatFailsIsAWarningAndTheReadStands)
{
  auto *client = static_cast<FailingClient *>(object_alloc(failingClientClass()));
  client->notices = 0;
  MaxKelo *x = nullptr;
  t_symbol *name = gensym("oomnotice");
  maxKelo_xRefOwn(&x, &client->ob, &name);
  x->reportErrors = 1;
  maxapi_host::clear_console();
  Outcome out = callFailingAt(-1, [&] { read(x); });
  EXPECT_EQ(out.escaped, "");
  EXPECT_EQ(markersIn(x), 20);
  EXPECT_EQ(tavotest::countConsole("", Console_kind::error), 0) << tavotest::consoleText();
  EXPECT_EQ(tavotest::countConsole("out of memory: notice KeLoContentChanged not sent to the "
                                   "clients of KeLo container oomnotice",
                                   Console_kind::warning),
            1)
      << tavotest::consoleText();
  ASSERT_EQ(x->container.listenerCalls, nullptr) << "the container's free would wait for ever";
  keloContainer_callListeners(&x->container, KELO_CONTENT_CHANGED, -1, -1);
  EXPECT_EQ(client->notices, 2) << "the next notice is told";
  maxKelo_xRefOwn(&x, &client->ob, nullptr);
  object_free(client);
}

// Each allocation of the write failing in turn: the write ends, with an
// error when it wrote no file, and the container can be read and freed.
TEST_F(MessageOutOfMemory, EachFailedAllocationOfAWriteIsAFailedWriteThatEnds)
{
  Owned o("oomwrite");
  read(o.x);
  ASSERT_EQ(markersIn(o.x), 20) << tavotest::consoleText();
  const std::string path = dir.file("out.wav");
  std::vector<t_atom> a =
      words({path, "@track", "1", "@writemarkers", "1", "@markers", "m-markers"});
  long n = 0;
  for (; n < kMostAllocations; ++n) {
    maxapi_host::clear_console();
    std::filesystem::remove(path);
    std::vector<t_atom> args = a;
    const Outcome out = callFailingAt(
        n, [&] { maxKelo_writeMessage(o.x, gensym("write"), (long)args.size(), args.data()); });
    const std::string at = "allocation " + std::to_string(n) + " failing: ";
    const int errors = tavotest::countConsole("", Console_kind::error);
    if (!std::filesystem::exists(path))
      EXPECT_TRUE(errors > 0 || !out.escaped.empty()) << at << "no file, and nothing said";
    else
      EXPECT_EQ(errors, 0) << at << tavotest::consoleText();
    KeLoContainerSt *c = &o.x->container;
    ASSERT_EQ(c->listenerCalls, nullptr) << at;
    ASSERT_EQ(pthread_rwlock_trywrlock(&c->dataLock), 0) << at << "the data stays locked";
    pthread_rwlock_unlock(&c->dataLock);
    if (HasFailure() || !out.reached)
      break;
  }
  EXPECT_TRUE(HasFailure() || (n > 10 && n < kMostAllocations)) << n;
  EXPECT_EQ(o.release(), "");
}

} // namespace

// Each allocation of a message that defines a track failing in turn, the
// attribute table's first of all: the message is done whole, with every
// attribute, or refused with an error, the container as it was. (A read's
// later allocations reach the audio library, which does not check them.)
TEST_F(MessageOutOfMemory, EachFailedAllocationOfATrackDefinitionDoesItWholeOrNotAtAll)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  tavotest::inFreshProcess([&]() -> std::string {
    using Handler = void (*)(MaxKelo *, t_symbol *, long, t_atom *);
    struct Case {
      Handler handler;
      const char *msg;
      std::vector<std::string> args;
      const char *done; // the tracks after it
    } cases[] = {
        {maxKelo_addTrack,
         "addtrack",
         {"1", "lab", "100", "2", "@extradata", "label", "@info", "k", "5"},
         "base kind 0 cols 3 k none\nlab kind 1 cols 2 k 5\n"},
        {maxKelo_insertTrack,
         "inserttrack",
         {"1", "1", "ins", "100", "2", "@extradata", "label", "@info", "k", "5"},
         "ins kind 1 cols 2 k 5\nbase kind 0 cols 3 k none\n"},
        {maxKelo_duplicateTrack,
         "duplicatetrack",
         {"1", "1", "dup", "@info", "k", "5"},
         "base kind 0 cols 3 k none\ndup kind 0 cols 3 k 5\n"},
        {maxKelo_redefineTrack,
         "redefinetrack",
         {"1", "1", "@extradata", "label", "@info", "k", "5"},
         "base kind 1 cols 3 k 5\n"},
    };
    for (const Case &c : cases) {
      long n = 0;
      for (; n < kMostAllocations; ++n) {
        Owned o("oomdef");
        std::vector<t_atom> base = words({"1", "base", "100", "3"});
        maxKelo_addTrack(o.x, gensym("addtrack"), (long)base.size(), base.data());
        const std::string before = tracksOf(o.x);
        maxapi_host::clear_console();
        std::vector<t_atom> a = words(c.args);
        bool fired;
        {
          tavotest::noalloc::FailMallocAt fail(n);
          c.handler(o.x, gensym(c.msg), (long)a.size(), a.data());
          fired = fail.fired();
        }
        const std::string after = tracksOf(o.x);
        const int errors = tavotest::countConsole("", Console_kind::error);
        const std::string at =
            std::string(c.msg) + ", allocation " + std::to_string(n) + " failing: ";
        if (errors == 0 && after != c.done)
          return at + "no error, and the tracks are\n" + after + tavotest::consoleText();
        if (errors > 0 && after != before)
          return at + "an error, and the tracks are\n" + after + tavotest::consoleText();
        const std::string left = o.release();
        if (!left.empty())
          return at + left;
        if (!fired)
          break;
      }
      if (n < 2)
        return std::string(c.msg) + ": " + std::to_string(n) + " allocations";
    }
    return "";
  });
}
