// An object freed while another thread sends into it: the free waits for a
// send in flight, never for the freeing thread's own, and a later send finds
// nothing.
#include "box_classes.h"
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts what it receives in memory of its own (a freed one would be read
// and written after its free: the sanitizer build reports it).
struct Sink {
  t_object ob;
  long *count;
};

// The new method of a class whose objects hold nothing but their header.
template <t_class **cls> void *plain_new()
{
  return object_alloc(*cls);
}

t_class *sink_class;
std::atomic<long> sink_received{0}, sink_after_free{0};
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
  x->count = new long(0);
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

} // namespace
