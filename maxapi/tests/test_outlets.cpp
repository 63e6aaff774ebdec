// Outlets, inlets, proxies and connections.
#include "box_classes.h"
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Emitter {
  t_object ob;
  void *created_first;  // rightmost
  void *created_second; // middle
  void *created_third;  // leftmost
};

struct Receiver {
  t_object ob;
  long proxy_store;
  void *proxy2;
  void *proxy1;
  void *out;
};

t_class *emitter_class, *receiver_class;
std::vector<std::string> received;

void *emitter_new()
{
  Emitter *x = static_cast<Emitter *>(object_alloc(emitter_class));
  x->created_first = outlet_new(x, "int");
  x->created_second = outlet_new(x, nullptr);
  x->created_third = outlet_new(x, "float");
  return x;
}

void emit_bang(Emitter *x)
{
  outlet_bang(x->created_first);
}
void emit_int(Emitter *x, long n)
{
  outlet_int(x->created_first, n);
}
void emit_float(Emitter *x, double f)
{
  outlet_float(x->created_third, f);
}
void emit_list(Emitter *x, t_symbol *, long ac, t_atom *av)
{
  outlet_list(x->created_second, nullptr, (short)ac, av);
}
void emit_anything(Emitter *x, t_symbol *s, long ac, t_atom *av)
{
  outlet_anything(x->created_second, s, (short)ac, av);
}
void emit_atoms(Emitter *x, t_symbol *, long ac, t_atom *av)
{
  outlet_atoms(x->created_third, (short)ac, av);
}

void *receiver_new()
{
  Receiver *x = static_cast<Receiver *>(object_alloc(receiver_class));
  // Created right to left: proxy 3 ends up rightmost.
  x->proxy2 = proxy_new(x, 3, &x->proxy_store);
  x->proxy1 = proxy_new(x, 2, &x->proxy_store);
  floatin(x, 1);
  x->out = outlet_new(x, nullptr);
  return x;
}

void receiver_free(Receiver *x)
{
  object_free(x->proxy1);
  object_free(x->proxy2);
}

void note(Receiver *x, const std::string &what)
{
  received.push_back(what + " @" + std::to_string(proxy_getinlet(&x->ob)));
}

void receiver_anything(Receiver *x, t_symbol *s, long ac, t_atom *av)
{
  note(x, std::string(s->s_name) + " " + maxapi_host::atoms_text(ac, av));
}
void receiver_int(Receiver *x, long n)
{
  note(x, "int " + std::to_string(n));
}
void receiver_ft1(Receiver *x, double f)
{
  char b[32];
  snprintf(b, sizeof b, "ft1 %g", f);
  note(x, b);
}
void receiver_relay(Receiver *x, long n)
{
  outlet_int(x->out, n + 100);
}

// Sends one more than it receives.
struct Passer {
  t_object ob;
  void *out;
};

t_class *passer_class;

void *passer_new()
{
  Passer *x = static_cast<Passer *>(object_alloc(passer_class));
  x->out = outlet_new(x, nullptr);
  return x;
}

void passer_int(Passer *x, long n)
{
  outlet_int(x->out, n + 1);
}

// Passes one more on through its left outlet, then what it received through
// its right one; counts what it receives.
struct Fanner {
  t_object ob;
  void *tap;
  void *out;
};

t_class *fanner_class;
long fanner_received = 0;

void *fanner_new()
{
  Fanner *x = static_cast<Fanner *>(object_alloc(fanner_class));
  x->tap = outlet_new(x, nullptr);
  x->out = outlet_new(x, nullptr);
  return x;
}

void fanner_int(Fanner *x, long n)
{
  ++fanner_received;
  outlet_int(x->out, n + 1);
  outlet_int(x->tap, n);
}

// Fifty numbers through the left outlet, as an uzi sends them, then one
// through the tap.
void fanner_bang(Fanner *x)
{
  for (long i = 0; i < 50; ++i)
    outlet_int(x->out, i);
  outlet_int(x->tap, -1);
}

// Two proxies, its outlet wired back into the second: a number ending in the
// digit of the inlet it is sent to; one that comes in on inlet 1 goes on, plus
// one, to inlet 2 (nested) before the inlet is read again.
struct Checker {
  t_object ob;
  void *proxy1, *proxy2, *out;
};

t_class *checker_class;
std::atomic<long> checker_received[3], checker_wrong;

void *checker_new()
{
  Checker *x = static_cast<Checker *>(object_alloc(checker_class));
  x->proxy2 = proxy_new(x, 2, nullptr);
  x->proxy1 = proxy_new(x, 1, nullptr);
  x->out = outlet_new(x, nullptr);
  return x;
}

void checker_free(Checker *x)
{
  object_free(x->proxy1);
  object_free(x->proxy2);
}

void checker_int(Checker *x, long n)
{
  const long inlet = proxy_getinlet(&x->ob);
  if (inlet < 0 || inlet > 2 || n % 10 != inlet) {
    ++checker_wrong;
    return;
  }
  ++checker_received[inlet];
  if (inlet == 1) {
    outlet_int(x->out, n + 1);
    if (proxy_getinlet(&x->ob) != 1)
      ++checker_wrong;
  }
}

class Outlets : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    using boxclasses::registerBox;
    emitter_class = registerBox("outlets.emitter", (method)emitter_new, nullptr, sizeof(Emitter),
                                {{(method)emit_bang, "bang", A_NOTHING},
                                 {(method)emit_int, "int", A_LONG},
                                 {(method)emit_float, "float", A_FLOAT},
                                 {(method)emit_list, "list", A_GIMME},
                                 {(method)emit_atoms, "atoms", A_GIMME},
                                 {(method)emit_anything, "anything", A_GIMME}});
    receiver_class = registerBox("outlets.receiver", (method)receiver_new, (method)receiver_free,
                                 sizeof(Receiver),
                                 {{(method)receiver_int, "int", A_LONG},
                                  {(method)receiver_ft1, "ft1", A_FLOAT},
                                  {(method)receiver_relay, "relay", A_LONG},
                                  {(method)receiver_anything, "anything", A_GIMME}});
    passer_class = registerBox("outlets.passer", (method)passer_new, nullptr, sizeof(Passer),
                               {{(method)passer_int, "int", A_LONG}});
    fanner_class = registerBox(
        "outlets.fanner", (method)fanner_new, nullptr, sizeof(Fanner),
        {{(method)fanner_int, "int", A_LONG}, {(method)fanner_bang, "bang", A_NOTHING}});
    checker_class = registerBox("outlets.checker", (method)checker_new, (method)checker_free,
                                sizeof(Checker), {{(method)checker_int, "int", A_LONG}});
  }
  void SetUp() override
  {
    received.clear();
    maxapi_host::clear_outlet_messages();
    maxapi_host::clear_console();
  }
};

struct Emit_case {
  const char *message;
  long outlet;
  const char *text;
};

TEST_F(Outlets, FirstOutletCreatedIsRightmost)
{
  t_object *x = maxapi_host::create("outlets.emitter");
  ASSERT_EQ(maxapi_host::num_outlets(x), 3);
  const Emit_case cases[] = {
      {"bang", 2, "bang"},           {"int 4", 2, "int 4"},
      {"float 0.5", 0, "float 0.5"}, {"list 0.5 0.25", 1, "list 0.5 0.25"},
      {"list", 1, "list"},           {"set foo 3", 1, "set foo 3"},
      {"atoms", 0, "bang"},          {"atoms 3", 0, "int 3"},
      {"atoms 1.5", 0, "float 1.5"}, {"atoms 1 2", 0, "list 1 2"},
      {"atoms word 2", 0, "word 2"},
  };
  for (const Emit_case &c : cases) {
    SCOPED_TRACE(c.message);
    maxapi_host::send(x, 0, c.message);
    auto out = maxapi_host::take_outlet_messages();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].object, x);
    EXPECT_EQ(out[0].outlet, c.outlet);
    EXPECT_EQ(maxapi_host::message_text(out[0]), c.text);
  }
  maxapi_host::destroy(x);
}

// The outlet each message through an outlet of the emitter was recorded at.
std::vector<long> recorded_outlets(Emitter *e)
{
  outlet_int(e->created_first, 1);
  outlet_int(e->created_second, 2);
  outlet_int(e->created_third, 3);
  std::vector<long> at;
  for (const maxapi_host::Outlet_message &m : maxapi_host::take_outlet_messages())
    at.push_back(m.outlet);
  return at;
}

// Outlets made and deleted after new move those right of them.
TEST_F(Outlets, OutletsMadeOrDeletedLaterMoveTheOthers)
{
  t_object *x = maxapi_host::create("outlets.emitter");
  Emitter *e = reinterpret_cast<Emitter *>(x);
  EXPECT_EQ(recorded_outlets(e), (std::vector<long>{2, 1, 0}));
  void *late = outlet_new(x, nullptr);
  EXPECT_EQ(recorded_outlets(e), (std::vector<long>{3, 2, 1}));
  outlet_bang(late);
  auto out = maxapi_host::take_outlet_messages();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].outlet, 0);
  outlet_delete(e->created_second);
  e->created_second = late;
  EXPECT_EQ(recorded_outlets(e), (std::vector<long>{2, 0, 1}));
  EXPECT_EQ(maxapi_host::num_outlets(x), 3);
  maxapi_host::destroy(x);
}

// A thread sends through an unconnected outlet while the main thread makes
// outlets of the same object (growing their list many times) and deletes
// them again: every message is recorded at the place its outlet had then.
TEST_F(Outlets, SendsWhileOutletsAreMadeAndDeleted)
{
  t_object *x = maxapi_host::create("outlets.emitter");
  Emitter *e = reinterpret_cast<Emitter *>(x);
  const int added = 64;
  std::atomic<long> sent{0}, steps{0};
  std::atomic<bool> stop{false}, changed{false};
  // At most 64 sends a change of the outlets, so that a main thread held up
  // on a busy machine leaves no pile of records.
  std::thread sender([&] {
    while (!stop.load()) {
      if (!changed.load() && sent.load() > 64 * (steps.load() + 1)) {
        std::this_thread::yield();
        continue;
      }
      outlet_int(e->created_first, 0);
      ++sent;
    }
  });
  while (sent.load() == 0)
    std::this_thread::yield();
  std::vector<void *> late;
  for (int i = 0; i < added; ++i) {
    late.push_back(outlet_new(x, nullptr));
    ++steps;
  }
  for (void *o : late) {
    outlet_delete(o);
    ++steps;
  }
  changed = true;
  const long before = sent.load();
  while (sent.load() < before + 10)
    std::this_thread::yield();
  stop = true;
  sender.join();
  auto out = maxapi_host::take_outlet_messages();
  ASSERT_EQ((long)out.size(), sent.load());
  long wrong = 0;
  for (const maxapi_host::Outlet_message &m : out)
    wrong += m.object != x || m.outlet < 2 || m.outlet > 2 + added;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(out.back().outlet, 2);
  maxapi_host::destroy(x);
}

TEST_F(Outlets, ConnectionsInletsAndProxies)
{
  t_object *a = maxapi_host::create("outlets.emitter");
  t_object *b = maxapi_host::create("outlets.receiver");
  ASSERT_EQ(maxapi_host::num_inlets(b), 4);
  // emitter outlet 2 (int) -> inlet 0, outlet 1 (lists) -> proxy 2 (inlet 2),
  // outlet 0 (float) -> floatin 1 (inlet 1), and outlet 1 also -> proxy 3.
  EXPECT_TRUE(maxapi_host::connect(a, 2, b, 0));
  EXPECT_TRUE(maxapi_host::connect(a, 1, b, 2));
  EXPECT_TRUE(maxapi_host::connect(a, 0, b, 1));
  EXPECT_FALSE(maxapi_host::connect(a, 3, b, 0));
  EXPECT_FALSE(maxapi_host::connect(a, 0, b, 4));
  maxapi_host::send(a, 0, "int 5");
  maxapi_host::send(a, 0, "list 1 2");
  maxapi_host::send(a, 0, "float 2.5");
  EXPECT_TRUE(maxapi_host::connect(a, 1, b, 3));
  EXPECT_TRUE(maxapi_host::disconnect(a, 1, b, 2));
  maxapi_host::send(a, 0, "hello");
  maxapi_host::send(b, 3, "int 9");
  EXPECT_EQ(received, (std::vector<std::string>{"int 5 @0", "list 1 2 @2", "ft1 2.5 @1",
                                                "hello  @3", "int 9 @3"}));
  EXPECT_EQ(reinterpret_cast<Receiver *>(b)->proxy_store, 3);
  EXPECT_TRUE(maxapi_host::take_outlet_messages().empty());
  // Freeing the receiver drops its connections: the emitter's outlets are
  // unconnected again.
  maxapi_host::destroy(b);
  maxapi_host::send(a, 0, "int 6");
  auto out = maxapi_host::take_outlet_messages();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(maxapi_host::message_text(out[0]), "int 6");
  maxapi_host::destroy(a);
}

TEST_F(Outlets, ChainedObjectsPassMessagesOn)
{
  t_object *a = maxapi_host::create("outlets.emitter");
  t_object *b = maxapi_host::create("outlets.receiver");
  t_object *r = maxapi_host::create("outlets.receiver");
  maxapi_host::connect(a, 1, b, 0);
  maxapi_host::connect(b, 0, r, 0);
  maxapi_host::send(a, 0, "relay 1");
  EXPECT_EQ(received, (std::vector<std::string>{"int 101 @0"}));
  EXPECT_EQ(maxapi_host::send(b, 7, "int 1"), false);
  maxapi_host::destroy(a);
  maxapi_host::destroy(b);
  maxapi_host::destroy(r);
}

// Two threads send to one object's two inlets at once, one of them nesting a
// send to the other inlet: each method reads the inlet its own message came in.
TEST_F(Outlets, ThreadsSendingToTwoInletsEachReadTheirOwn)
{
  t_object *c = maxapi_host::create("outlets.checker");
  Emitter *a = reinterpret_cast<Emitter *>(maxapi_host::create("outlets.emitter"));
  Emitter *b = reinterpret_cast<Emitter *>(maxapi_host::create("outlets.emitter"));
  ASSERT_TRUE(c && a && b);
  ASSERT_TRUE(maxapi_host::connect(&a->ob, 2, c, 1));
  ASSERT_TRUE(maxapi_host::connect(&b->ob, 2, c, 2));
  ASSERT_TRUE(maxapi_host::connect(c, 0, c, 2));
  for (auto &r : checker_received)
    r = 0;
  checker_wrong = 0;
  constexpr long kSends = 20000;
  auto sender = [](Emitter *e, long digit) {
    for (long i = 0; i < kSends; ++i)
      outlet_int(e->created_first, i * 10 + digit);
  };
  std::thread first(sender, a, 1), second(sender, b, 2);
  first.join();
  second.join();
  EXPECT_EQ(checker_wrong, 0);
  EXPECT_EQ(checker_received[1], kSends);
  EXPECT_EQ(checker_received[2], 2 * kSends);
  EXPECT_EQ(proxy_getinlet(c), 0) << "no delivery open on this thread";
  maxapi_host::destroy(&a->ob);
  maxapi_host::destroy(&b->ob);
  maxapi_host::destroy(c);
}

std::vector<std::string> errorLines()
{
  std::vector<std::string> out;
  for (const maxapi_host::Console_line &l : maxapi_host::take_console())
    if (l.kind == maxapi_host::Console_kind::error)
      out.push_back(l.text);
  return out;
}

// A chain far deeper than any thread's stack holds stops with one console
// line per message; its objects and any other chain keep working.
TEST_F(Outlets, DeepChainStopsWithOneStackOverflowLine)
{
  const int depth = 100000;
  std::vector<t_object *> chain;
  for (int i = 0; i < depth; ++i) {
    chain.push_back(maxapi_host::create("outlets.passer"));
    ASSERT_NE(chain.back(), nullptr);
    if (i > 0) {
      ASSERT_TRUE(maxapi_host::connect(chain[(size_t)i - 1], 0, chain[(size_t)i], 0));
    }
  }
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    maxapi_host::send(chain[0], 0, "int 0");
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"stack overflow"}));
    EXPECT_TRUE(maxapi_host::take_outlet_messages().empty());
  }
  // A short chain afterwards delivers; so does the long one once cut short.
  t_object *a = maxapi_host::create("outlets.passer");
  t_object *b = maxapi_host::create("outlets.passer");
  maxapi_host::connect(a, 0, b, 0);
  maxapi_host::send(a, 0, "int 5");
  ASSERT_TRUE(maxapi_host::disconnect(chain[99], 0, chain[100], 0));
  maxapi_host::send(chain[0], 0, "int 0");
  auto out = maxapi_host::take_outlet_messages();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].object, b);
  EXPECT_EQ(maxapi_host::message_text(out[0]), "int 7");
  EXPECT_EQ(out[1].object, chain[99]);
  EXPECT_EQ(maxapi_host::message_text(out[1]), "int 100");
  EXPECT_TRUE(errorLines().empty());
  maxapi_host::destroy(a);
  maxapi_host::destroy(b);
  for (t_object *x : chain)
    maxapi_host::destroy(x);
}

// Loops where every object feeds every one (itself too): each outlet call
// that meets the limit would otherwise return to the one before, which tries
// its next cord, for about n^1000 calls. The whole message stops at the
// limit, no outlet call after it delivers or is recorded until the outermost
// one has returned, and the objects stay usable.
TEST_F(Outlets, FanOutLoopStopsWholeAtTheLimit)
{
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    std::vector<t_object *> loop;
    for (int i = 0; i < n; ++i)
      loop.push_back(maxapi_host::create("outlets.fanner"));
    for (t_object *from : loop)
      for (t_object *to : loop)
        ASSERT_TRUE(maxapi_host::connect(from, 0, to, 0));
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      fanner_received = 0;
      maxapi_host::send(loop[0], 0, "int 0");
      // Not even the first object's tap, called once its outermost outlet
      // call has returned: it is part of the host's message, and named.
      EXPECT_EQ(errorLines(),
                (std::vector<std::string>{
                    "stack overflow",
                    "stack overflow: 1 later outlet call of the same message dropped"}));
      EXPECT_TRUE(maxapi_host::take_outlet_messages().empty());
      // The host's delivery, then one per nested outlet call up to the limit.
      EXPECT_EQ(fanner_received, 1001);
    }
    for (t_object *x : loop)
      maxapi_host::destroy(x);
  }
  // Afterwards a short chain delivers, its taps too, right after left.
  t_object *a = maxapi_host::create("outlets.fanner");
  t_object *b = maxapi_host::create("outlets.fanner");
  ASSERT_TRUE(maxapi_host::connect(a, 0, b, 0));
  maxapi_host::send(a, 0, "int 5");
  std::vector<std::string> out;
  for (const maxapi_host::Outlet_message &m : maxapi_host::take_outlet_messages())
    out.push_back(std::string(m.object == a ? "a" : "b") + std::to_string(m.outlet) + " " +
                  maxapi_host::message_text(m));
  EXPECT_EQ(out, (std::vector<std::string>{"b0 int 7", "b1 int 6", "a1 int 5"}));
  EXPECT_TRUE(errorLines().empty());
  maxapi_host::destroy(a);
  maxapi_host::destroy(b);
}

// However the loop is reached, one event of the layer (the host's message, a
// clock, a qelem, a deferred call) that overflows stops whole with one line,
// though the object that started it goes on to call outlets after the first
// has overflowed: those are dropped too, and a second line at the event's
// end counts them. The next event delivers again. A thread of its own has no
// events: each outermost outlet call there is a message, and later ones
// deliver.
namespace loop_events {
t_object *first = nullptr;
void tick(t_object *x)
{
  fanner_bang(reinterpret_cast<Fanner *>(x));
}
void bang_first(t_object *, t_symbol *, short, t_atom *)
{
  tick(first);
}
} // namespace loop_events

TEST_F(Outlets, LoopStopsWholeForEachEvent)
{
  std::vector<t_object *> loop;
  for (int i = 0; i < 2; ++i)
    loop.push_back(maxapi_host::create("outlets.fanner"));
  for (t_object *from : loop)
    for (t_object *to : loop)
      ASSERT_TRUE(maxapi_host::connect(from, 0, to, 0));
  loop_events::first = loop[0];
  void *clock = clock_new(loop[0], (method)&loop_events::tick);
  void *qelem = qelem_new(loop[0], (method)&loop_events::tick);
  struct Case {
    const char *name;
    std::function<void()> start;
    const char *later; // the calls made once the first had overflowed
  } cases[] = {
      {"message", [&] { maxapi_host::send(loop[0], 0, "bang"); }, "50 later outlet calls"},
      {"two outlets", [&] { maxapi_host::send(loop[0], 0, "int 0"); }, "1 later outlet call"},
      {"clock",
       [&] {
         clock_fdelay(clock, 1);
         maxapi_host::advance(2);
       },
       "50 later outlet calls"},
      {"qelem",
       [&] {
         qelem_set(qelem);
         maxapi_host::run_pending();
       },
       "50 later outlet calls"},
      {"deferred",
       [&] {
         defer_low(loop[0], (method)&loop_events::bang_first, nullptr, 0, nullptr);
         maxapi_host::run_pending();
       },
       "50 later outlet calls"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int run = 0; run < 2; ++run) {
      fanner_received = 0;
      c.start();
      EXPECT_EQ(errorLines(), (std::vector<std::string>{"stack overflow",
                                                        std::string("stack overflow: ") + c.later +
                                                            " of the same message dropped"}));
      EXPECT_TRUE(maxapi_host::take_outlet_messages().empty());
      EXPECT_LE(fanner_received, 1001);
    }
  }
  {
    SCOPED_TRACE("thread");
    std::thread t([&] {
      Fanner *f = reinterpret_cast<Fanner *>(loop[0]);
      outlet_int(f->out, 0);
      outlet_int(f->out, 0);
      outlet_int(f->tap, 7);
    });
    t.join();
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"stack overflow", "stack overflow"}));
    const auto out = maxapi_host::take_outlet_messages();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(maxapi_host::message_text(out[0]), "int 7");
  }
  // Afterwards the loop's objects deliver what they do not pass on.
  ASSERT_TRUE(maxapi_host::disconnect(loop[1], 0, loop[0], 0));
  ASSERT_TRUE(maxapi_host::disconnect(loop[1], 0, loop[1], 0));
  ASSERT_TRUE(maxapi_host::disconnect(loop[0], 0, loop[0], 0));
  maxapi_host::send(loop[0], 0, "int 1");
  EXPECT_EQ(maxapi_host::take_outlet_messages().size(), 3u);
  EXPECT_TRUE(errorLines().empty());
  qelem_free(qelem);
  object_free(clock);
  for (t_object *x : loop)
    maxapi_host::destroy(x);
}

TEST_F(Outlets, SeveralThreadsSendAtOnce)
{
  t_object *a = maxapi_host::create("outlets.emitter");
  Emitter *e = reinterpret_cast<Emitter *>(a);
  const int threads = 4, per_thread = 500;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([e, t] {
      for (int i = 0; i < per_thread; ++i)
        outlet_int(e->created_first, t * per_thread + i);
    });
  for (auto &t : pool)
    t.join();
  auto out = maxapi_host::take_outlet_messages();
  ASSERT_EQ(out.size(), (size_t)(threads * per_thread));
  std::vector<bool> seen(threads * per_thread, false);
  for (auto &m : out) {
    EXPECT_EQ(m.outlet, 2);
    seen[(size_t)atom_getlong(&m.atoms[0])] = true;
  }
  for (bool s : seen)
    EXPECT_TRUE(s);
  maxapi_host::destroy(a);
}

} // namespace
