// The synthesis externals' perform routines allocate nothing, take no lock
// that may wait and make no system call (a program of its own: the counters
// replace the allocation and lock functions, which ThreadSanitizer needs).
#include "testing/noalloc.h"
#include "testing/nolock.h"

#include "ext_buffer.h"
#include "kelodata/keloTrack.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "synth_barrage.h"
#include "synth_fixture.h"

namespace {

// Runs `blocks` blocks under a system-call filter: the perform routines make
// none (skipped where no filter can be set).
void expectNoSystemCalls(long blocks)
{
  long number = -1;
  const auto r = tavotest::noalloc::runWithoutSyscalls(
      [blocks] { maxapi_host::dsp_process_blocks(blocks); }, &number);
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

TEST_F(SynthTest, BlocksWithGrainsAllocateNothing)
{
  std::vector<float> noise(44100);
  for (size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<float>(std::sin(0.01 * i * i));
  container("quiet", noise, {0, 50, 120, 300, 500});
  t_object *g =
      make("mc.kelo.granular~", "2 quiet markers @period 2 0 @duration 30 0 @filtermode lp");
  t_object *c = make("mc.kelo.concat~", "2 quiet markers @period 0 1");
  t_object *a = make("kelo.concat~", "1 quiet markers @aligned 1");
  ASSERT_TRUE(g && c && a);
  send(a, "list 0");
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(8);
  long made = 0;
  {
    tavotest::noalloc::Counter counter;
    for (int b = 0; b < 2000; ++b) {
      maxapi_host::dsp_process_blocks(1);
      made += rec(g)->engine.voices[0].numSynthed + rec(c)->engine.voices[0].numSynthed;
    }
    EXPECT_EQ(counter.count(), 0);
  }
  EXPECT_GT(made, 100) << "grains were made";
  expectNoSystemCalls(200);
}

// Allocations and waiting lock calls inside the perform routines, counted
// through the layer's perform hook on whichever thread runs the blocks, and
// the grains each player made.
constexpr int kPlayers = 7;
struct PerformCounts {
  t_object *players[kPlayers] = {};
  std::atomic<long> calls{0}, allocations{0}, locks{0}, callsWithLocks{0};
  std::atomic<long> grains[kPlayers] = {};
  std::atomic<bool> held[kPlayers] = {}; // kept a replaced block for its long grains
};

void countPerform(t_object *x, bool begin, void *user)
{
  auto *c = static_cast<PerformCounts *>(user);
  if (begin) {
    tavotest::noalloc::allocations = 0;
    tavotest::nolock::waits = 0;
    tavotest::noalloc::armed = tavotest::nolock::armed = true;
    return;
  }
  tavotest::noalloc::armed = tavotest::nolock::armed = false;
  ++c->calls;
  c->allocations += tavotest::noalloc::allocations;
  c->locks += tavotest::nolock::waits;
  if (tavotest::nolock::waits)
    ++c->callsWithLocks;
  for (int p = 0; p < kPlayers; ++p)
    if (c->players[p] == x) {
      c->grains[p] += rec(x)->engine.voices[0].numSynthed;
      if (rec(x)->heldSources)
        c->held[p] = true;
    }
}

class PerformHook {
public:
  explicit PerformHook(PerformCounts *c) { maxapi_host::dsp_set_perform_hook(countPerform, c); }
  ~PerformHook() { maxapi_host::dsp_set_perform_hook(nullptr, nullptr); }
  PerformHook(const PerformHook &) = delete;
  PerformHook &operator=(const PerformHook &) = delete;
};

TEST_F(SynthTest, TheRigCountsTheLocksOfAPerformRoutine)
{
  // The layer's buffer~ name lookup takes a lock, a try lock is counted
  // apart, and locking buffer~ samples (an atomic count) takes none.
  t_object *b = make("buffer~", "rig.locks 10 1");
  ASSERT_NE(b, nullptr);
  t_buffer_ref *ref = buffer_ref_new(nullptr, gensym("rig.locks"));
  {
    tavotest::nolock::Counter counter;
    EXPECT_NE(buffer_ref_getobject(ref), nullptr);
    const long lookup = counter.count();
    EXPECT_GE(lookup, 1);
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    ASSERT_EQ(pthread_mutex_trylock(&m), 0);
    pthread_mutex_unlock(&m);
    EXPECT_EQ(counter.tryCount(), 1);
    float *s = buffer_locksamples(b);
    ASSERT_NE(s, nullptr);
    buffer_unlocksamples(b);
    EXPECT_EQ(counter.count(), lookup);
    EXPECT_EQ(counter.tryCount(), 1);
  }
  object_free(ref);
}

// A main-thread change: a message to one of the players, or (object -1) a
// track added to and removed from the container.
struct Change {
  int object;
  const char *message;
};

const Change kChanges[] = {
    {0, "audio audio"}, {1, "audio nosuchtrack"},    {2, "audio [audio]"},   {3, "markers markers"},
    {-1, nullptr},      {0, "period 3 0"},           {3, "durationcol 0"},   {1, "bufferindex 1"},
    {4, "aligned 1"},   {2, "resampleaudioinput 1"}, {0, "markers markers"}, {6, "audio audio"},
    {5, "audio audio"}, {2, "resampleaudioinput 0"}, {3, "filterfreq 2000"}, {4, "offsetcol 0"},
    {4, "position 0"},  {4, "position 900 500"},
};

class SynthLockTest : public SynthTest {
protected:
  void SetUp() override
  {
    SynthTest::SetUp();
    const std::vector<float> audio = sineSamples(44100, 0.5, 0.05);
    std::vector<double> markers;
    for (int m = 0; m < 10; ++m)
      markers.push_back(100.0 * m);
    container("locks", audio, markers);
    // The buffer~ of the container's first buffer, played by the players
    // without an audio track.
    t_object *buf = make("buffer~", "locks.1 500 1");
    ASSERT_NE(buf, nullptr);
    float *s = buffer_locksamples(buf);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 22050; ++i)
      s[i] = 0.25f;
    buffer_unlocksamples(buf);
    const char *players[kPlayers][2] = {
        {"mc.kelo.granular~", "2 locks markers @period 2 0 @duration 30 0 @filtermode lp"},
        {"mc.kelo.granular~", "1 locks @audio nosuchtrack @period 2 0 @duration 20 0"},
        {"mc.kelo.granular~", "1 locks @audio [audio] @period 2 0 @duration 20 0"},
        {"mc.kelo.concat~", "8 locks markers @period 0 0.1 @duration 0 2 @resampling 300 "
                            "@resamplingvar 600 @filtermode lp @filterfreq 3000"},
        {"kelo.concat~", "2 locks markers @aligned 1"},
        // Grains long enough to sound block by block through the rebuilds.
        {"mc.kelo.granular~", "1 locks @period 100 0 @duration 900 0 @positionvar 0"},
        {"mc.kelo.granular~", "1 nosuchcontainer @period 2 0 @duration 20 0"},
    };
    for (int p = 0; p < kPlayers; ++p) {
      counts.players[p] = make(players[p][0], players[p][1]);
      ASSERT_NE(counts.players[p], nullptr) << players[p][1];
    }
    maxapi_host::run_pending();
  }
  void change(size_t i)
  {
    const Change &c = kChanges[i % (sizeof kChanges / sizeof kChanges[0])];
    if (c.object >= 0) {
      send(counts.players[c.object], c.message);
    } else {
      ASSERT_GE(kelo_addTrackEmpty(slot, -1, gensym("extra"), 16, 1, 1, 0, 0, 0), 0);
      kelo_removeTrack(slot, kelo_getTrackIndex(slot, gensym("extra")));
    }
  }
  void expectClean()
  {
    EXPECT_GT(counts.calls, 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0) << counts.callsWithLocks << " perform calls took locks";
  }
  PerformCounts counts;
};

TEST_F(SynthLockTest, PerformRoutinesTakeNoLockWhileTheMainThreadChangesThingsBetweenBlocks)
{
  ASSERT_TRUE(maxapi_host::dsp_start());
  // The aligned player moves through its markers.
  send(counts.players[4], "position 900 900");
  maxapi_host::dsp_run_blocks(4);
  {
    PerformHook hook(&counts);
    for (size_t b = 0; b < 1500; ++b) {
      change(b);
      maxapi_host::dsp_run_blocks(1);
    }
  }
  EXPECT_EQ(counts.calls, 1500L * kPlayers);
  expectClean();
  // Every player with a container plays meanwhile (from its track or its
  // buffer~).
  for (int p = 0; p < kPlayers - 1; ++p)
    EXPECT_GT(counts.grains[p], 0) << "player " << p;
  // The player of long grains kept replaced blocks for them.
  EXPECT_TRUE(counts.held[5]);
}

TEST_F(SynthLockTest, PerformRoutinesTakeNoLockWhileTheMainThreadChangesThingsMeanwhile)
{
  // The audio thread runs on its own; whatever the interleaving, no perform
  // call waits for a lock.
  PerformHook hook(&counts);
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  send(counts.players[4], "position 900 900");
  const long start = maxapi_host::dsp_blocks_done();
  for (size_t i = 0; i < 3000 || maxapi_host::dsp_blocks_done() - start < 1500; ++i) {
    change(i);
    maxapi_host::run_pending();
  }
  maxapi_host::dsp_stop();
  expectClean();
}

// Each player's audio on its own thread while the main thread sends it every
// attribute and message of its reference page and edits its container: its
// perform routine allocates nothing and takes no lock that may wait.
class SynthBarrageLockTest : public SynthBarrageTest {};

TEST_P(SynthBarrageLockTest, PerformRoutineTakesNoLockUnderEveryMessageAndContainerEdit)
{
  const BarragePlayer &p = GetParam();
  PerformCounts counts;
  counts.players[0] = make(p.cls, p.args);
  ASSERT_NE(counts.players[0], nullptr) << p.cls;
  maxapi_host::run_pending();
  {
    PerformHook hook(&counts);
    ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
    // The rounds of a second on a quiet machine, and a few hundred perform
    // calls and some grains meanwhile.
    runBarrage(
        box, counts.players[0], p.cls, tone, kBarrageRoundsPerSecond,
        [&counts] { return counts.calls > 300 && counts.grains[0] > 0; },
        [this](t_object *o, const std::string &m) { send(o, m); });
    maxapi_host::dsp_stop();
  }
  EXPECT_GT(counts.calls, 100);
  EXPECT_GT(counts.grains[0], 0);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.locks, 0) << counts.callsWithLocks << " perform calls took locks";
}

INSTANTIATE_TEST_SUITE_P(Players, SynthBarrageLockTest, ::testing::ValuesIn(kBarragePlayers),
                         barragePlayerName);

// Long grains from a buffer~ and from a ring track while the main thread
// resizes and refills the buffer~ and appends to the ring, between blocks or
// meanwhile (the audio on a thread of its own).
class SynthLongSourcesLockTest : public SynthTest {
protected:
  void SetUp() override
  {
    SynthTest::SetUp();
    // The container "lockbuf" plays its buffer~ "lockbuf" (it has no audio
    // track); "lockring" its audio track made a ring.
    bufferBox = make("kelo", "lockbuf");
    ASSERT_NE(bufferBox, nullptr);
    buffer = make("buffer~", "lockbuf 8000 1");
    ASSERT_NE(buffer, nullptr);
    refill(0.25f);
    const std::vector<float> audio = sineSamples(8 * 44100, 0.5, 0.05);
    container("lockring", audio, {0, 2000, 4000, 6000});
    send(box, "setattribute 1 audio @ring 1");
    const char *players[][2] = {
        {"mc.kelo.granular~", "2 lockbuf @period 300 0 @duration 3000 0 @positionvar 500"},
        {"mc.kelo.granular~", "2 lockring @period 300 0 @duration 3000 0 @positionvar 500"},
        {"mc.kelo.concat~", "2 lockring markers @period 0 0.2 @duration 0 1.5"},
        {"mc.kelo.granular~", "1 lockbuf @period 500 0 @duration 4000 0 @resampling 300 "
                              "@filtermode lp @filterfreq 3000"},
    };
    for (size_t p = 0; p < sizeof players / sizeof players[0]; ++p) {
      counts.players[p] = make(players[p][0], players[p][1]);
      ASSERT_NE(counts.players[p], nullptr) << players[p][1];
    }
    maxapi_host::run_pending();
  }
  void refill(float v)
  {
    if (float *s = buffer_locksamples(buffer)) {
      for (t_atom_long i = 0; i < buffer_getframecount(buffer); ++i)
        s[i] = v;
      buffer_unlocksamples(buffer);
    }
  }
  void change(size_t i)
  {
    switch (i % 4) {
    case 0: {
      t_atom a;
      atom_setlong(&a, static_cast<t_atom_long>(44100 * (4 + i % 5)));
      object_method_typed(buffer, gensym("sizeinsamps"), 1, &a, nullptr);
      break;
    }
    case 1:
      refill(0.1f + 0.01f * static_cast<float>(i % 7));
      break;
    default: {
      KeLoTrkSt *t = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("audio")));
      ASSERT_NE(t, nullptr);
      std::vector<float> more(512, 0.125f);
      keloTrack_ringAppend(t, nullptr, more.data(), 1, 512, 0);
      keloTrk_release(t);
      break;
    }
    }
  }
  t_object *bufferBox = nullptr;
  t_object *buffer = nullptr;
  PerformCounts counts;
};

TEST_F(SynthLongSourcesLockTest, PerformRoutinesTakeNoLockWhileBufferAndRingChange)
{
  for (const bool meanwhile : {false, true}) {
    SCOPED_TRACE(meanwhile ? "meanwhile" : "between blocks");
    counts.calls = counts.allocations = counts.locks = counts.callsWithLocks = 0;
    for (auto &g : counts.grains)
      g = 0;
    PerformHook hook(&counts);
    if (!meanwhile) {
      ASSERT_TRUE(maxapi_host::dsp_start());
      for (size_t b = 0; b < 3000; ++b) {
        if (b % 8 == 0)
          change(b / 8);
        maxapi_host::dsp_run_blocks(1);
      }
      expectNoSystemCalls(200);
    } else {
      ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
      const long start = maxapi_host::dsp_blocks_done();
      for (size_t i = 0; i < 400 || maxapi_host::dsp_blocks_done() - start < 3000; ++i) {
        change(i);
        maxapi_host::run_pending();
      }
    }
    maxapi_host::dsp_stop();
    EXPECT_GT(counts.calls, 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0) << counts.callsWithLocks << " perform calls took locks";
    // Between blocks every player plays meanwhile (whatever the interleaving
    // of the other mode).
    for (int p = 0; p < 4 && !meanwhile; ++p)
      EXPECT_GT(counts.grains[p], 0) << "player " << p;
  }
}

// The lookup that never waits allocates nothing either: the empty track that
// new buffers share comes as it stands, and stays shared.
TEST_F(SynthTest, TryTrackOfASharedEmptySlotAllocatesNothing)
{
  container("peek", std::vector<float>(100, 0.5f));
  const int audio = kelo_getTrackIndex(slot, gensym("audio"));
  ASSERT_GE(audio, 0);
  ASSERT_EQ(kelo_setNumBuffers(slot, 3), 3);
  KeLoTrkSt *first = nullptr, *second = nullptr, *filled = nullptr;
  {
    tavotest::noalloc::Counter counter;
    tavotest::nolock::Counter locks;
    first = kelo_tryTrack(slot, 1, audio);
    second = kelo_tryTrack(slot, 2, audio);
    filled = kelo_tryTrack(slot, 0, audio);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(locks.count(), 0);
  }
  ASSERT_NE(first, nullptr);
  ASSERT_NE(filled, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->size, 0);
  EXPECT_EQ(filled->size, 100);
  EXPECT_EQ(first->mxCols, filled->mxCols);
  for (KeLoTrkSt *t : {first, second, filled})
    keloTrk_release(t);
  // a lookup that may write gives each buffer a track of its own
  KeLoTrkSt *own = kelo_getTrack(slot, 1, audio);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, first);
  KeLoTrkSt *still = kelo_tryTrack(slot, 2, audio);
  EXPECT_EQ(still, first);
  keloTrk_release(still);
  keloTrk_release(own);
}

// Lists and track edits (sets and appends) between the vectors: each edit's
// copy of the tracks is taken up by the next vector, without an allocation or
// a system call.
TEST_F(SynthTest, AdditiveVectorsAllocateNothingWhileListsAndTrackEditsArrive)
{
  std::vector<float> residual(44100);
  for (size_t i = 0; i < residual.size(); ++i)
    residual[i] = static_cast<float>(0.01 * std::sin(0.3 * i));
  container("addbusy", residual);
  std::vector<std::array<float, 4>> rows;
  for (int p = 0; p < 256; ++p)
    rows.push_back({static_cast<float>(p + 1), 100.0f + 50.0f * p, 0.001f, 0.0f});
  addPartials(slot, 200, rows, 300);
  t_object *x = make("kelo.additive~", "1 addbusy partials @residual audio @speed 1 "
                                       "@parfreqwgt 0.5 @parenvwgt 1 @resenvwgt 0.5");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(16);
  long allocations = 0;
  for (int v = 0; v < 2000; ++v) {
    if (v % 50 == 0) {
      send(x, "parfreq 200 300 400 500");
      send(x, "parenv 0 -3 -6");
      send(x, "resbufwgt 1 0.5");
      send(box, "set 1 partials " + std::to_string(v % 200) + " 1 150 0.001 0");
      send(box, "append 1 partials 1 " + std::to_string(200 + v / 10) + " 0.001 0");
      maxapi_host::run_pending();
    }
    tavotest::noalloc::Counter counter;
    maxapi_host::dsp_process_blocks(1);
    allocations += counter.count();
  }
  EXPECT_EQ(allocations, 0);
  send(box, "fill 1 audio 0.001");
  maxapi_host::run_pending();
  expectNoSystemCalls(100);
}

} // namespace
