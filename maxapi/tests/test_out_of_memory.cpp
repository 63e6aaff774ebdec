// The layer's calls when memory runs out: an error code, never an exception
// into the C code that calls them; a free and the end of a run never fail.
#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testing/fresh.h"
#include "testing/noalloc.h"

namespace {

int notices = 0;

void countNotice(t_object *, t_symbol *, t_symbol *, void *, void *)
{
  ++notices;
}

t_class *noticeClass()
{
  static t_class *c = [] {
    t_class *k = class_new("oom.client", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, (method)countNotice, "notify", A_CANT, 0);
    return k;
  }();
  return c;
}

// Each allocation of a notice failing in turn: the call returns
// MAX_ERR_OUT_OF_MEM, no client told, or tells every client.
TEST(NotifyOutOfMemory, EachFailedAllocationIsAnErrorCodeWithNoClientTold)
{
  t_object *server = static_cast<t_object *>(object_alloc(noticeClass()));
  t_object *clients[] = {static_cast<t_object *>(object_alloc(noticeClass())),
                         static_cast<t_object *>(object_alloc(noticeClass()))};
  for (t_object *c : clients)
    ASSERT_EQ(object_attach_byptr(c, server), MAX_ERR_NONE);
  t_symbol *changed = gensym("changed");
  int failures = 0;
  for (long n = 0; n < 1000; ++n) {
    notices = 0;
    t_max_err err = MAX_ERR_GENERIC;
    bool fired;
    {
      tavotest::noalloc::FailAt fail(n);
      EXPECT_NO_THROW(err = object_notify(server, changed, nullptr)) << n;
      fired = fail.fired();
    }
    if (err == MAX_ERR_OUT_OF_MEM) {
      EXPECT_EQ(notices, 0) << n;
      ++failures;
    } else {
      EXPECT_EQ(err, MAX_ERR_NONE) << n;
      EXPECT_EQ(notices, 2) << n;
    }
    if (!fired || HasFailure())
      break;
  }
  EXPECT_GT(failures, 0);
  for (t_object *c : clients)
    object_free(c);
  object_free(server);
}

// ---- frees and the end of a run

// Counts what it receives and the "free" notices it is told; one outlet.
struct Node {
  t_object ob;
  void *out;
  long received;
  long freeNotices;
};

void nodeInt(Node *x, long)
{
  ++x->received;
}

void nodeNotify(Node *x, t_symbol *, t_symbol *msg, void *, void *)
{
  if (msg == gensym("free"))
    ++x->freeNotices;
}

void nodeReply(Node *, t_symbol *, long, t_atom *) {}

t_class *nodeClass()
{
  static t_class *c = [] {
    t_class *k = class_new("oom.node", nullptr, nullptr, sizeof(Node), nullptr, 0);
    class_addmethod(k, (method)nodeInt, "int", A_LONG, 0);
    class_addmethod(k, (method)nodeNotify, "notify", A_CANT, 0);
    return k;
  }();
  return c;
}

Node *newNode()
{
  Node *x = static_cast<Node *>(object_alloc(nodeClass()));
  x->out = outlet_new(x, nullptr);
  return x;
}

t_object *ob(Node *x)
{
  return &x->ob;
}

// src sends to a and to victim, victim to b; c is a client of victim; a reply
// of victim waits in the deferred queue and one on its unconnected outlet.
struct Patch {
  Node *src = newNode(), *a = newNode(), *victim = newNode(), *b = newNode(), *c = newNode();
  void *unconnected = nullptr;
  Patch()
  {
    maxapi_host::connect(ob(src), 0, ob(a), 0);
    maxapi_host::connect(ob(src), 0, ob(victim), 0);
    maxapi_host::connect(ob(victim), 0, ob(b), 0);
    object_attach_byptr(ob(c), ob(victim));
    unconnected = outlet_new(victim, nullptr);
    outlet_int(unconnected, 1);
    defer_low(victim, (method)nodeReply, nullptr, 0, nullptr);
  }
  ~Patch()
  {
    for (Node *x : {src, a, b, c})
      if (object_isvalid(x))
        object_free(x);
    maxapi_host::run_pending();
    maxapi_host::clear_outlet_messages();
    maxapi_host::clear_console();
  }
  // After victim's free: src still reaches a and only a.
  std::string check() const
  {
    if (object_isvalid(victim))
      return "the object outlived its free";
    if (c->freeNotices != 1)
      return std::to_string(c->freeNotices) + " free notices";
    const long before = a->received;
    outlet_int(src->out, 2);
    if (a->received != before + 1)
      return "the other receiver lost its connection";
    maxapi_host::run_pending(); // the reply dropped with its object
    return "";
  }
};

// Each allocation of a free failing in turn (operator new, then malloc where
// it can fail): nothing escapes, the clients are told, the object is gone and
// the connections of the others stand. In a process of its own, so that the
// first free of the process is among them.
TEST(FreeOutOfMemory, EachFailedAllocationStillFreesWholly)
{
  tavotest::inFreshProcess([]() -> std::string {
    std::string failure;
    for (int kind = 0; kind < 2 && failure.empty(); ++kind) {
      if (kind == 1 && !tavotest::noalloc::kMallocFails)
        break;
      for (long n = 0; n < 1000 && failure.empty(); ++n) {
        Patch p;
        bool fired = false, escaped = false;
        try {
          if (kind == 0) {
            tavotest::noalloc::FailAt fail(n);
            object_free(p.victim);
            fired = fail.fired();
          } else {
            tavotest::noalloc::FailMallocAt fail(n);
            object_free(p.victim);
            fired = fail.fired();
          }
        } catch (...) {
          escaped = true;
        }
        failure = escaped ? "an exception left the free" : p.check();
        if (!failure.empty())
          failure = (kind ? "malloc " : "operator new ") + std::to_string(n) + ": " + failure;
        if (!fired)
          break;
      }
    }
    return failure;
  });
}

// Each allocation of a free failing in turn while another thread sends
// through an outlet into the object without a pause: the free never waits
// for ever nor throws, no send reaches the object once it is gone (the
// sanitizer build sees any that would), and every send still reaches the
// other receiver of that outlet.
TEST(FreeOutOfMemory, EachFailedAllocationWhileAnotherThreadSendsIntoIt)
{
  for (long n = 0; n < 1000; ++n) {
    Node *src = newNode(), *a = newNode(), *victim = newNode();
    maxapi_host::connect(ob(src), 0, ob(a), 0);
    maxapi_host::connect(ob(src), 0, ob(victim), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread sender([&] {
      while (!stop.load()) {
        outlet_int(src->out, 1);
        sent.fetch_add(1);
      }
    });
    while (sent.load() == 0)
      std::this_thread::yield();
    const auto outcome = tavotest::noalloc::callFailingAt(n, [victim] { object_free(victim); });
    // Sends after the free too.
    for (const long at = sent.load(); sent.load() < at + 100;)
      std::this_thread::yield();
    stop.store(true);
    sender.join();
    EXPECT_EQ(outcome.escaped, "") << n;
    EXPECT_FALSE(object_isvalid(victim)) << n;
    EXPECT_EQ(a->received, sent.load()) << n;
    object_free(a);
    object_free(src);
    if (!outcome.reached || HasFailure())
      break;
  }
}

// The end of a run as maxhost makes it (every connection released, then
// each object freed, the queues run, the quit tasks), each allocation
// failing in turn: nothing escapes and every object is gone.
TEST(FreeOutOfMemory, TheEndOfARunNeverFails)
{
  for (long n = 0; n < 1000; ++n) {
    Patch p;
    Node *all[] = {p.src, p.a, p.victim, p.b, p.c};
    const auto outcome = tavotest::noalloc::callFailingAt(n, [&all] {
      for (Node *x : all)
        maxapi_host::release_connections(ob(x));
      for (Node *x : all)
        maxapi_host::destroy(ob(x));
      maxapi_host::run_pending();
      maxapi_host::run_quit_tasks();
    });
    EXPECT_EQ(outcome.escaped, "") << n;
    for (Node *x : all)
      EXPECT_FALSE(object_isvalid(x)) << n;
    if (!outcome.reached || HasFailure())
      break;
  }
}

// A message to an unconnected outlet that memory does not suffice to record
// (a reply sent from a free or a destructor): no exception into the caller,
// and the host is told of it when it next reads the outlets.
TEST(FreeOutOfMemory, AnOutletMessageNotRecordedIsNamed)
{
  Node *x = newNode();
  t_atom atoms[3];
  for (t_atom &a : atoms)
    atom_setlong(&a, 7);
  t_symbol *reply = gensym("reply");
  outlet_anything(x->out, reply, 3, atoms); // this thread's record of sends made
  maxapi_host::clear_outlet_messages();
  maxapi_host::clear_console();
  // Each with its first allocation failing: those that grow the record fail.
  constexpr long kSent = 1000;
  long lost = 0;
  for (long i = 0; i < kSent; ++i) {
    tavotest::noalloc::FailAt fail(0);
    EXPECT_NO_THROW(outlet_anything(x->out, reply, 3, atoms)) << i;
    lost += fail.fired() ? 1 : 0;
  }
  const auto messages = maxapi_host::take_outlet_messages();
  const auto lines = maxapi_host::take_console();
  EXPECT_GT(lost, 0);
  EXPECT_EQ((long)messages.size(), kSent - lost);
  for (const auto &m : messages)
    EXPECT_EQ(maxapi_host::message_text(m), "reply 7 7 7");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "out of memory: " + std::to_string(lost) + " outlet message" +
                               (lost == 1 ? "" : "s") + " not recorded");
  object_free(x);
}

// Console lines that memory does not suffice to record (a post from a free,
// or a flood of them): no exception into the caller; the lines dropped are
// counted and said before the next line that is recorded, or when the host
// next reads the console: every line posted is recorded or counted.
TEST(FreeOutOfMemory, AConsoleLineNotRecordedIsCountedAndSaid)
{
  Node *x = newNode();
  const std::string wide(600, 'w'); // past the formatter's own buffer
  gensym("short");                  // postatom's symbols made before any allocation fails
  gensym(wide.c_str());
  struct Post {
    const char *name;
    void (*call)(t_object *, const char *);
  };
  const Post posts[] = {
      {"post", [](t_object *, const char *t) { post("%s", t); }},
      {"object_post", [](t_object *o, const char *t) { object_post(o, "%s", t); }},
      {"object_error", [](t_object *o, const char *t) { object_error(o, "%s", t); }},
      {"postatom",
       [](t_object *, const char *t) {
         t_atom a;
         atom_setsym(&a, gensym(t));
         postatom(&a);
       }},
  };
  const std::string dropped = "out of memory: ";
  for (bool postAfter : {false, true}) {
    maxapi_host::clear_console();
    long posted = 0, fired = 0;
    for (int i = 0; i < 200; ++i)
      for (const Post &p : posts)
        for (const char *text : {"short", wide.c_str()}) {
          tavotest::noalloc::FailAt fail(i % 3);
          EXPECT_NO_THROW(p.call(ob(x), text)) << p.name << " " << i;
          fired += fail.fired() ? 1 : 0;
          ++posted;
        }
    if (postAfter) {
      object_post(ob(x), "after");
      ++posted;
    }
    const auto lines = maxapi_host::take_console();
    EXPECT_GT(fired, 0);
    long recorded = 0, counted = 0;
    for (const auto &l : lines) {
      if (l.text.rfind(dropped, 0) == 0) {
        EXPECT_EQ(l.kind, maxapi_host::Console_kind::error);
        const long n = std::atol(l.text.c_str() + dropped.size());
        EXPECT_EQ(l.text, dropped + std::to_string(n) + " console message" + (n == 1 ? "" : "s") +
                              " dropped");
        counted += n;
      } else {
        EXPECT_TRUE(l.text == "short" || l.text == wide || l.text == "after") << l.text;
        ++recorded;
      }
    }
    EXPECT_GT(counted, 0);
    EXPECT_EQ(recorded + counted, posted);
    // Said before the next line recorded, or as the host reads.
    ASSERT_FALSE(lines.empty());
    if (postAfter)
      EXPECT_EQ(lines.back().text, "after");
    else
      EXPECT_EQ(lines.back().text.rfind(dropped, 0), 0u) << lines.back().text;
  }
  // A count not said yet is cleared with the lines it belongs to.
  maxapi_host::clear_console();
  {
    tavotest::noalloc::FailAt fail(0);
    post("%s", wide.c_str());
    EXPECT_TRUE(fail.fired());
  }
  maxapi_host::clear_console();
  object_post(ob(x), "after");
  const auto after = maxapi_host::take_console();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].text, "after");
  object_free(x);
}

// A thread's first send with each of its allocations failing in turn: no
// abort (a thread_local with a destructor registers it at first use, and
// glibc stops the process when that fails) and no exception; the message
// goes out or the console says it was dropped.
TEST(FreeOutOfMemory, AThreadsFirstSendNeverStopsTheProcess)
{
  tavotest::inFreshProcess([]() -> std::string {
    Node *src = newNode(), *sink = newNode();
    maxapi_host::connect(ob(src), 0, ob(sink), 0);
    std::string failure;
    // malloc first: where it fails, the registration of a destructor would.
    for (int kind = 0; kind < 2 && failure.empty(); ++kind) {
      if (kind == 0 && !tavotest::noalloc::kMallocFails)
        continue;
      for (long n = 0; n < 100 && failure.empty(); ++n) {
        bool fired = false, escaped = false;
        const long before = sink->received;
        std::thread t([&] {
          try {
            if (kind == 1) {
              tavotest::noalloc::FailAt fail(n);
              outlet_int(src->out, 1);
              fired = fail.fired();
            } else {
              tavotest::noalloc::FailMallocAt fail(n);
              outlet_int(src->out, 1);
              fired = fail.fired();
            }
          } catch (...) {
            escaped = true;
          }
        });
        t.join();
        const auto lines = maxapi_host::take_console();
        if (escaped)
          failure = "an exception left the send";
        else if (sink->received == before &&
                 (lines.size() != 1 ||
                  lines[0].text != "out of memory: a message through an outlet dropped"))
          failure = "a message dropped unsaid";
        if (!failure.empty())
          failure = (kind ? "operator new " : "malloc ") + std::to_string(n) + ": " + failure;
        if (!fired)
          break;
      }
    }
    return failure;
  });
}

} // namespace
