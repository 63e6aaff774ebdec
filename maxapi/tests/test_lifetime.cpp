// An object freed while another thread sends into it: the free waits for a
// send in flight, never for the freeing thread's own, and a later send finds
// nothing.
#include "box_classes.h"
#include "ext.h"
#include "maxapi_host.h"
#include "testing/memory.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts what it receives in memory of its own (a freed one would be read
// and written after its free: the sanitizer build reports it).
struct Sink {
  t_object ob;
  std::atomic<long> *count; // several threads may send into it
};

// The new method of a class whose objects hold nothing but their header.
template <t_class **cls> void *plain_new()
{
  return object_alloc(*cls);
}

t_class *sink_class;
std::atomic<long> sink_received{0}, sink_after_free{0};
thread_local long sink_received_here = 0; // by the calling thread
// The sinks freed so far.
std::atomic<const void *> sink_freed[4];
std::atomic<int> sinks_freed{0};

bool freed(const void *x)
{
  for (int i = 0; i < sinks_freed; ++i)
    if (sink_freed[i] == x)
      return true;
  return false;
}

void *sink_new()
{
  Sink *x = static_cast<Sink *>(object_alloc(sink_class));
  x->count = new std::atomic<long>(0);
  return x;
}

void sink_free(Sink *x)
{
  sink_freed[sinks_freed] = x;
  ++sinks_freed;
  delete x->count;
  x->count = nullptr;
}

void sink_int(Sink *x, long)
{
  if (freed(x))
    ++sink_after_free;
  ++*x->count;
  ++sink_received;
  ++sink_received_here;
}

// Frees itself on "int": the free runs inside a send into the object.
struct Quitter {
  t_object ob;
};

t_class *quitter_class;

void quitter_int(Quitter *x, long)
{
  object_free(x);
}

// On "int", frees the object in killer_target, or cuts the cord in
// killer_cut: a receiver after it on the same outlet is freed or cut off
// within the send that reaches both.
struct Killer {
  t_object ob;
};

t_class *killer_class;
t_object *killer_target = nullptr;
struct Cord {
  t_object *from, *to;
};
Cord killer_cut{nullptr, nullptr};

void killer_int(Killer *, long)
{
  if (killer_target)
    object_free(killer_target);
  if (killer_cut.from)
    maxapi_host::disconnect(killer_cut.from, 0, killer_cut.to, 0);
  killer_target = nullptr;
  killer_cut = {nullptr, nullptr};
}

// Cuts its own cord from rewirer_source and makes it again on "int": two
// lists replaced within a send through the outlet they belong to.
struct Rewirer {
  t_object ob;
};

t_class *rewirer_class;
t_object *rewirer_source = nullptr;

void rewirer_int(Rewirer *x, long)
{
  maxapi_host::disconnect(rewirer_source, 0, &x->ob, 0);
  maxapi_host::connect(rewirer_source, 0, &x->ob, 0);
}

struct Source {
  t_object ob;
  void *out;
};

t_class *source_class;

void *source_new()
{
  Source *x = static_cast<Source *>(object_alloc(source_class));
  x->out = outlet_new(x, nullptr);
  return x;
}

void source_int(Source *x, long n)
{
  outlet_int(x->out, n);
}

// Two outlets: `out` (outlet 0) and `spare` (outlet 1, left unconnected by
// the tests that free it while another thread sends through it).
struct Twin {
  t_object ob;
  void *out, *spare;
};

t_class *twin_class;

void *twin_new()
{
  Twin *x = static_cast<Twin *>(object_alloc(twin_class));
  x->spare = outlet_new(x, nullptr);
  x->out = outlet_new(x, nullptr);
  return x;
}

void twin_int(Twin *x, long n)
{
  outlet_int(x->out, n);
}

// Holds each "int" at the gate of the phase it came in, counting it as it
// comes and goes, but lets the probe's thread straight through.
struct Gated {
  t_object ob;
};

struct Gates {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread::id probe;
  int phase = 1;
  bool open[3] = {};
  int entered[3] = {}, left[3] = {};
  bool probing = false;  // a probe's send has reached the sink
  int probe_reach = -1;  // the sinks reached by its first send that did not reach one
  bool returned = false; // the change has returned
};

t_class *gated_class;
Gates *gates = nullptr;

void gated_int(Gated *, long)
{
  std::unique_lock<std::mutex> lock(gates->mutex);
  if (std::this_thread::get_id() == gates->probe)
    return;
  const int p = gates->phase;
  ++gates->entered[p];
  gates->changed.notify_all();
  gates->changed.wait(lock, [p] { return gates->open[p]; });
  ++gates->left[p];
}

// On "int" from the thread in meeter_thread, says so in meeter_met; from any
// other thread, waits until meeter_ready says the other thread is within its
// send, then frees meeter_target: the free meets that send in flight.
struct Meeter {
  t_object ob;
};

t_class *meeter_class;
std::thread::id meeter_thread;
std::atomic<bool> meeter_met{false};
bool (*meeter_ready)() = nullptr;
t_object *meeter_target = nullptr;

void meeter_int(Meeter *, long)
{
  if (std::this_thread::get_id() == meeter_thread) {
    meeter_met = true;
    return;
  }
  while (!meeter_ready())
    std::this_thread::yield();
  object_free(meeter_target);
}

class Lifetime : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    using boxclasses::registerBox;
    sink_class = registerBox("lifetime.sink", (method)sink_new, (method)sink_free, sizeof(Sink),
                             {{(method)sink_int, "int", A_LONG}});
    quitter_class = registerBox("lifetime.quitter", (method)plain_new<&quitter_class>, nullptr,
                                sizeof(Quitter), {{(method)quitter_int, "int", A_LONG}});
    killer_class = registerBox("lifetime.killer", (method)plain_new<&killer_class>, nullptr,
                               sizeof(Killer), {{(method)killer_int, "int", A_LONG}});
    rewirer_class = registerBox("lifetime.rewirer", (method)plain_new<&rewirer_class>, nullptr,
                                sizeof(Rewirer), {{(method)rewirer_int, "int", A_LONG}});
    source_class = registerBox("lifetime.source", (method)source_new, nullptr, sizeof(Source),
                               {{(method)source_int, "int", A_LONG}});
    twin_class = registerBox("lifetime.twin", (method)twin_new, nullptr, sizeof(Twin),
                             {{(method)twin_int, "int", A_LONG}});
    gated_class = registerBox("lifetime.gated", (method)plain_new<&gated_class>, nullptr,
                              sizeof(Gated), {{(method)gated_int, "int", A_LONG}});
    meeter_class = registerBox("lifetime.meeter", (method)plain_new<&meeter_class>, nullptr,
                               sizeof(Meeter), {{(method)meeter_int, "int", A_LONG}});
  }
  void SetUp() override
  {
    sink_received = 0;
    sink_after_free = 0;
    sinks_freed = 0;
    maxapi_host::clear_outlet_messages();
  }
};

// The receivers freed in turn (the first, the last, one in the middle of a
// fan-out) while a thread sends through the outlet without a pause. Each step
// waits for counts, not for time: the free overlaps the sends or not, and
// either way no send reaches a freed sink and the free returns.
TEST_F(Lifetime, FreedWhileAThreadSendsIntoIt)
{
  for (int freed_first : {0, 1, 2}) {
    SCOPED_TRACE("sink " + std::to_string(freed_first) + " freed first");
    SetUp();
    t_object *src = maxapi_host::create("lifetime.source");
    Source *s = reinterpret_cast<Source *>(src);
    std::vector<t_object *> sinks;
    for (int i = 0; i < 3; ++i) {
      sinks.push_back(maxapi_host::create("lifetime.sink"));
      ASSERT_TRUE(maxapi_host::connect(src, 0, sinks.back(), 0));
    }
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread sender([&] {
      while (!stop) {
        outlet_int(s->out, 1);
        ++sent;
      }
    });
    auto sent_more = [&](long n) {
      const long from = sent;
      while (sent < from + n)
        std::this_thread::yield();
    };
    sent_more(100);
    EXPECT_EQ(object_free(sinks[(size_t)freed_first]), MAX_ERR_NONE);
    sinks.erase(sinks.begin() + freed_first);
    // Sends after the free reach the other two only.
    const long before = sink_received;
    sent_more(100);
    for (t_object *x : sinks)
      object_free(x);
    // Nothing is connected now: the sends go to the record of unconnected
    // outlets.
    sent_more(100);
    stop = true;
    sender.join();
    EXPECT_GE(sink_received - before, 2 * 100 - 2);
    EXPECT_EQ(sink_after_free, 0);
    EXPECT_GE(maxapi_host::take_outlet_messages().size(), 99u);
    maxapi_host::destroy(src);
  }
}

// A freed sender's outlets go nowhere from the start of its free, even for a
// thread of its own still sending: nothing is recorded for it then.
TEST_F(Lifetime, ReleasedOutletsSendNothing)
{
  t_object *src = maxapi_host::create("lifetime.source");
  t_object *sink = maxapi_host::create("lifetime.sink");
  ASSERT_TRUE(maxapi_host::connect(src, 0, sink, 0));
  maxapi_host::release_connections(src);
  outlet_int(reinterpret_cast<Source *>(src)->out, 1);
  EXPECT_EQ(sink_received, 0);
  EXPECT_TRUE(maxapi_host::take_outlet_messages().empty());
  // Released for good: no connection is made again.
  EXPECT_FALSE(maxapi_host::connect(src, 0, sink, 0));
  maxapi_host::destroy(src);
  maxapi_host::destroy(sink);
}

// An object that frees itself within a send into it: the free does not wait
// for the send it is in, and the send goes on to the next connection.
TEST_F(Lifetime, FreedWithinASendIntoIt)
{
  t_object *src = maxapi_host::create("lifetime.source");
  t_object *quitter = maxapi_host::create("lifetime.quitter");
  t_object *sink = maxapi_host::create("lifetime.sink");
  ASSERT_TRUE(maxapi_host::connect(src, 0, quitter, 0));
  ASSERT_TRUE(maxapi_host::connect(src, 0, sink, 0));
  ASSERT_TRUE(maxapi_host::send(src, 0, "int 5"));
  EXPECT_EQ(object_isvalid(quitter), 0);
  EXPECT_EQ(sink_received, 1);
  ASSERT_TRUE(maxapi_host::send(src, 0, "int 6"));
  EXPECT_EQ(sink_received, 2);
  maxapi_host::destroy(sink);
  maxapi_host::destroy(src);
}

// A receiver freed or cut off within a send by the one before it on the same
// outlet: the send passes over it (as it did when the cord was followed as it
// stood), and the one after it still receives.
TEST_F(Lifetime, FreedOrCutWithinASendByTheOneBefore)
{
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "freed");
    SetUp();
    t_object *src = maxapi_host::create("lifetime.source");
    t_object *killer = maxapi_host::create("lifetime.killer");
    t_object *victim = maxapi_host::create("lifetime.sink");
    t_object *sink = maxapi_host::create("lifetime.sink");
    ASSERT_TRUE(maxapi_host::connect(src, 0, killer, 0));
    ASSERT_TRUE(maxapi_host::connect(src, 0, victim, 0));
    ASSERT_TRUE(maxapi_host::connect(src, 0, sink, 0));
    if (cut)
      killer_cut = {src, victim};
    else
      killer_target = victim;
    ASSERT_TRUE(maxapi_host::send(src, 0, "int 5"));
    EXPECT_EQ(object_isvalid(victim) == 0, !cut);
    EXPECT_EQ(sink_after_free, 0);
    // The sink only: the victim, cut off, received nothing.
    EXPECT_EQ(sink_received, 1);
    ASSERT_TRUE(maxapi_host::send(src, 0, "int 6"));
    EXPECT_EQ(sink_received, 2);
    if (cut)
      maxapi_host::destroy(victim);
    maxapi_host::destroy(sink);
    maxapi_host::destroy(killer);
    maxapi_host::destroy(src);
  }
}

// A sender freed within its own send by a receiver: its outlet outlives the
// free until the send through it unwinds, and the receivers after the one
// that freed it receive nothing (its connections went with the free).
TEST_F(Lifetime, FreedWithinItsOwnSend)
{
  t_object *src = maxapi_host::create("lifetime.source");
  t_object *killer = maxapi_host::create("lifetime.killer");
  t_object *sink = maxapi_host::create("lifetime.sink");
  ASSERT_TRUE(maxapi_host::connect(src, 0, killer, 0));
  ASSERT_TRUE(maxapi_host::connect(src, 0, sink, 0));
  killer_target = src;
  ASSERT_TRUE(maxapi_host::send(src, 0, "int 5"));
  EXPECT_EQ(object_isvalid(src), 0);
  EXPECT_EQ(sink_received, 0);
  maxapi_host::destroy(sink);
  maxapi_host::destroy(killer);
}

// A thread that sends once through an outlet each time it is told to.
class One_sender {
public:
  One_sender()
      : thread([this] {
          meeter_thread = std::this_thread::get_id();
          started = true;
          for (int done = 0;; ++done) {
            while (told.load() == done)
              std::this_thread::yield();
            if (told.load() < 0)
              return;
            outlet_int(outlet.load(), 1);
            sent = done + 1;
          }
        })
  {
    while (!started)
      std::this_thread::yield();
  }
  ~One_sender()
  {
    told = -1;
    thread.join();
  }
  void send(void *out)
  {
    outlet = out;
    ++told;
  }
  void wait() const
  {
    while (sent.load() != told.load())
      std::this_thread::yield();
  }

private:
  std::atomic<void *> outlet{nullptr};
  std::atomic<int> told{0}, sent{0};
  std::atomic<bool> started{false};
  std::thread thread;
};

bool records_of(const t_object *x)
{
  for (const maxapi_host::Outlet_message &m : maxapi_host::outlet_messages())
    if (m.object == x)
      return true;
  return false;
}

// An object freed on this thread while another thread sends through one of
// its outlets, round after round: through its connected outlet, past a
// meeter that says when that send is in flight, or through its unconnected
// one, whose record of the message says it; the free happens outside any
// send, or within this thread's own send through the connected outlet (its
// meeter frees it once the other thread's send is in flight). Each free
// waits for the other thread's send, which touches nothing of the object or
// its outlets once the free has gone on, and the outlet is freed once. Each
// round waits for counts, not for time. A send that touches the outlet after
// the free let it go does so only when it is held up at that very moment,
// about once in twenty thousand rounds here: ThreadSanitizer tells it in any
// round, AddressSanitizer only when it lands, so its build runs the most
// rounds (each round waits on the other thread: on a busy machine they take
// far longer).
TEST_F(Lifetime, FreedWhileAnotherThreadSendsThroughIt)
{
  struct Case {
    const char *name;
    bool connected; // the other thread sends through `out`, else `spare`
    bool own_send;  // freed within this thread's send through `out`
  };
  const Case cases[] = {
      {"connected outlet", true, false},
      {"connected outlet, freed within its own send", true, true},
      {"unconnected outlet", false, false},
      {"unconnected outlet, freed within a send through the other", false, true},
  };
  static t_object *twin = nullptr;
  One_sender other;
  t_object *meeter = maxapi_host::create("lifetime.meeter");
  t_object *sink = maxapi_host::create("lifetime.sink");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    meeter_ready = c.connected ? [] { return meeter_met.load(); } : [] { return records_of(twin); };
#if defined(TAVO_TEST_TSAN)
    const int rounds = 2000;
#else
    const int rounds = tavotest::kSanitizedHeap ? 20000 : 2000;
#endif
    int freed = 0, wrong_records = 0;
    for (int round = 0; round < rounds; ++round) {
      twin = maxapi_host::create("lifetime.twin");
      Twin *t = reinterpret_cast<Twin *>(twin);
      if (c.connected || c.own_send) {
        ASSERT_TRUE(maxapi_host::connect(twin, 0, meeter, 0));
        ASSERT_TRUE(maxapi_host::connect(twin, 0, sink, 0));
      }
      meeter_met = false;
      meeter_target = twin;
      other.send(c.connected ? t->out : t->spare);
      if (c.own_send) {
        ASSERT_TRUE(maxapi_host::send(twin, 0, "int 1"));
      } else {
        while (!meeter_ready())
          std::this_thread::yield();
        object_free(twin);
      }
      freed += object_isvalid(twin) == 0;
      other.wait();
      // The other thread's message through the unconnected outlet, recorded
      // before the free; nothing once the free began.
      size_t records = 0;
      for (const maxapi_host::Outlet_message &m : maxapi_host::take_outlet_messages())
        records += m.object == twin;
      wrong_records += records != (c.connected ? 0u : 1u);
    }
    EXPECT_EQ(freed, rounds);
    EXPECT_EQ(wrong_records, 0);
    EXPECT_EQ(sink_after_free, 0);
  }
  maxapi_host::destroy(sink);
  maxapi_host::destroy(meeter);
}

// The bytes allocated and not yet freed (0 where a sanitizer allocates).
size_t live_bytes()
{
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Lists replaced within a send through their own outlet are kept while it
// runs; the next replacement made outside such a send frees them, so that
// rewiring within sends, then patching, for hours holds no more memory.
TEST_F(Lifetime, ListsReplacedWithinASendAreFreedLater)
{
  t_object *src = maxapi_host::create("lifetime.source");
  t_object *rewirer = maxapi_host::create("lifetime.rewirer");
  t_object *sink = maxapi_host::create("lifetime.sink");
  rewirer_source = src;
  ASSERT_TRUE(maxapi_host::connect(src, 0, rewirer, 0));
  auto round = [&] {
    ASSERT_TRUE(maxapi_host::send(src, 0, "int 1"));
    ASSERT_TRUE(maxapi_host::connect(src, 0, sink, 0));
    ASSERT_TRUE(maxapi_host::disconnect(src, 0, sink, 0));
  };
  for (int i = 0; i < 100; ++i)
    round();
  const size_t before = live_bytes();
  for (int i = 0; i < 20000; ++i)
    round();
  EXPECT_EQ(sink_received, 0);
  // Kept for good, the lists would hold 40000 * 56 bytes and more.
  EXPECT_LT(live_bytes(), before + 256 * 1024);
  for (t_object *x : {sink, rewirer, src})
    maxapi_host::destroy(x);
}

// Whether thread tid sleeps in nanosleep at this moment, as /proc tells.
bool in_nanosleep(pid_t tid)
{
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;
  if (!(f >> call)) // "running"
    return false;
#ifdef SYS_nanosleep
  if (call == SYS_nanosleep)
    return true;
#endif
  return call == SYS_clock_nanosleep;
}

// A change of an outlet's connections made here while 16 threads each hold a
// send through it open at a gate: it waits for those sends, and returns while
// the sends the threads begin next are held at a second gate. A controller
// opens the first gate once the change waits: a probe thread's send has met
// the new list, and this thread then sleeps in nanosleep, as the layer's wait
// does once it has read the open sends (a send begun before that read may
// rightly be waited for). A hang is bounded: the controller opens the second
// gate after a minute.
TEST_F(Lifetime, ChangesWaitOnlyForTheSendsOpenAtThem)
{
  struct Case {
    const char *name;
    bool connect;    // connects a second sink, else frees the one connected
    int reach_after; // sinks a probe's send reaches after the change
  };
  const Case cases[] = {{"a connected sink freed", false, 0}, {"a sink connected", true, 2}};
  constexpr int threads = 16;
  const pid_t main_tid = (pid_t)syscall(SYS_gettid);
  std::string word;
  if (!(std::ifstream("/proc/self/task/" + std::to_string(main_tid) + "/syscall") >> word))
    GTEST_SKIP() << "this system does not say which call a thread is in";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Gates g;
    gates = &g;
    t_object *src = maxapi_host::create("lifetime.source");
    t_object *gated = maxapi_host::create("lifetime.gated");
    t_object *sink = maxapi_host::create("lifetime.sink");
    t_object *added = c.connect ? maxapi_host::create("lifetime.sink") : nullptr;
    ASSERT_TRUE(maxapi_host::connect(src, 0, gated, 0));
    ASSERT_TRUE(maxapi_host::connect(src, 0, sink, 0));
    void *out = reinterpret_cast<Source *>(src)->out;
    const auto deadline = tavotest::hangDeadline(std::chrono::seconds(60));
    std::atomic<bool> stop{false};
    std::thread probe([&] {
      {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.probe = std::this_thread::get_id();
      }
      while (!stop) {
        const long before = sink_received_here;
        outlet_int(out, 1);
        const int reach = (int)(sink_received_here - before);
        std::lock_guard<std::mutex> lock(g.mutex);
        if (reach != 1) {
          g.probe_reach = reach;
          g.changed.notify_all();
          return;
        }
        g.probing = true;
        g.changed.notify_all();
      }
    });
    std::vector<std::thread> senders;
    for (int i = 0; i < threads; ++i)
      senders.emplace_back([&] {
        while (!stop)
          outlet_int(out, 1);
      });
    bool waited = false;
    int reached_second = 0;
    std::thread controller([&] {
      std::unique_lock<std::mutex> lock(g.mutex);
      waited = g.changed.wait_until(lock, deadline, [&] { return g.probe_reach >= 0; });
      while (waited && !g.returned && !in_nanosleep(main_tid)) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        waited = std::chrono::steady_clock::now() < deadline;
      }
      g.phase = 2;
      g.open[1] = true;
      g.changed.notify_all();
      g.changed.wait_until(lock, deadline, [&] { return g.entered[2] == threads; });
      reached_second = g.entered[2];
      g.changed.wait_until(lock, deadline, [&] { return g.returned; });
      g.open[2] = true;
      g.changed.notify_all();
    });
    int left_first = 0;
    bool second_open = false;
    {
      std::unique_lock<std::mutex> lock(g.mutex);
      EXPECT_TRUE(g.changed.wait_until(lock, deadline,
                                       [&] { return g.probing && g.entered[1] == threads; }));
    }
    if (c.connect)
      EXPECT_TRUE(maxapi_host::connect(src, 0, added, 0));
    else
      EXPECT_EQ(object_free(sink), MAX_ERR_NONE);
    {
      std::lock_guard<std::mutex> lock(g.mutex);
      g.returned = true;
      left_first = g.left[1];
      second_open = g.open[2];
      g.changed.notify_all();
    }
    controller.join();
    stop = true;
    probe.join();
    for (std::thread &t : senders)
      t.join();
    EXPECT_TRUE(waited) << "the change was never seen waiting";
    EXPECT_EQ(g.probe_reach, c.reach_after);
    EXPECT_EQ(left_first, threads) << "sends open at the change had not ended";
    EXPECT_FALSE(second_open) << "the change waited for sends begun after it";
    EXPECT_EQ(reached_second, threads);
    EXPECT_EQ(sink_after_free, 0);
    for (t_object *x : {src, gated, c.connect ? sink : nullptr, added})
      if (x)
        maxapi_host::destroy(x);
    gates = nullptr;
  }
}

} // namespace
