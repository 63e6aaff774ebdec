// Lists on one thread while another sets mirrored attributes and resets the
// chain: the two mutexes of the host are always taken in the same order, so
// this finishes.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include "testing/layer.h"
#include "testing/wait.h"

namespace {

using HostThreads = tavotest::LayerTest;
using maxapi_host::Console_kind;

TEST_F(HostThreads, ListsAttributeSetsAndResetsDoNotDeadlock)
{
  t_object *x = make("tavo", "slice(s):fft @s.size 64 @s.hop 16");
  ASSERT_NE(x, nullptr);
  std::atomic<bool> done{false};
  auto lists = std::async(std::launch::async, [x, &done] {
    maxapi_host::set_scheduler_thread();
    // Lists of one and two values change the input dimensions every time:
    // the list path then holds the object mutex and takes the core mutex.
    t_atom a[2];
    for (int i = 0; i < 20000 && !done; ++i) {
      atom_setfloat(&a[0], std::sin(0.1 * i));
      atom_setfloat(&a[1], 0);
      object_method_typed(x, gensym("list"), 1 + (i & 1), a, nullptr);
    }
  });
  auto sets = std::async(std::launch::async, [x, &done] {
    for (int i = 0; i < 1000 && !done; ++i) {
      object_attr_setfloat(x, gensym("s.size"), (i & 1) ? 64 : 128);
      object_method(x, gensym("reset"));
    }
  });
  const auto limit = tavotest::hangBound();
  if (lists.wait_for(limit) != std::future_status::ready ||
      sets.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "host mutexes deadlocked";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  done = true;
  maxapi_host::clear_outlet_messages();
}

// An object downstream that throws on the lists it is sent while `refusing`,
// and counts the others.
std::atomic<bool> refusing{false};
std::atomic<int> taken{0};

void refuserList(t_object *, t_symbol *, long, t_atom *)
{
  if (refusing)
    throw std::runtime_error("refused downstream");
  ++taken;
}

void *refuserNew(t_symbol *, long, t_atom *);
t_class *refuserClass = nullptr;
void *refuserNew(t_symbol *, long, t_atom *)
{
  return object_alloc(refuserClass);
}

// A list whose output is refused downstream fails with the refusal, and the
// object mutex is free again: a list from another thread goes through.
TEST_F(HostThreads, RefusedOutputLeavesTheObjectFree)
{
  if (!refuserClass) {
    refuserClass = class_new("hostthreads.refuser", reinterpret_cast<method>(refuserNew), nullptr,
                             sizeof(t_object), nullptr, A_GIMME, 0);
    class_addmethod(refuserClass, reinterpret_cast<method>(refuserList), "list", A_GIMME, 0);
  }
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  t_object *refuser = static_cast<t_object *>(refuserNew(nullptr, 0, nullptr));
  ASSERT_NE(refuser, nullptr);
  for (long o = 0; o < maxapi_host::num_outlets(x); ++o)
    maxapi_host::connect(x, o, refuser, 0);
  t_atom a[2];
  atom_setfloat(&a[0], 1);
  atom_setfloat(&a[1], 2);
  refusing = true;
  taken = 0;
  object_method_typed(x, gensym("list"), 2, a, nullptr);
  EXPECT_EQ(tavotest::countConsole("list: failed: refused downstream", Console_kind::error), 1);
  refusing = false;
  auto other = std::async(std::launch::async, [x, &a] {
    maxapi_host::set_scheduler_thread();
    object_method_typed(x, gensym("list"), 2, a, nullptr);
  });
  if (other.wait_for(tavotest::hangBound()) != std::future_status::ready) {
    ADD_FAILURE() << "the object mutex is still held after the refused output";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  EXPECT_EQ(taken, 1);
  drop(x);
  object_free(refuser);
}

// An object downstream that, on what the host sends, has another thread send
// the host a list and waits for it, as a model's clear waits for its training
// thread (whose events go into the host): the host sends with its mutex free.
t_object *answered = nullptr;
std::atomic<int> answers{0};

void waitForAnswer()
{
  auto other = std::async(std::launch::async, [] {
    t_atom a;
    atom_setfloat(&a, 0.5);
    maxapi_host::send(answered, 1, gensym("list"), 1, &a);
  });
  if (other.wait_for(tavotest::hangBound()) != std::future_status::ready) {
    ADD_FAILURE() << "the host holds its mutex while it sends";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  ++answers;
}

void answererFloat(t_object *, double)
{
  waitForAnswer();
}

void answererList(t_object *, t_symbol *, long, t_atom *)
{
  waitForAnswer();
}

t_class *answererClass = nullptr;

TEST_F(HostThreads, ReceiverWaitingForAnotherThreadThatSendsToTheHost)
{
  if (!answererClass) {
    answererClass =
        class_new("hostthreads.answerer", nullptr, nullptr, sizeof(t_object), nullptr, A_GIMME, 0);
    class_addmethod(answererClass, reinterpret_cast<method>(answererFloat), "float", A_FLOAT, 0);
    class_addmethod(answererClass, reinterpret_cast<method>(answererList), "list", A_GIMME, 0);
  }
  for (const char *chain : {"thru", "scale"}) {
    SCOPED_TRACE(chain);
    t_object *x = make("tavo", chain);
    ASSERT_NE(x, nullptr);
    t_object *answerer = static_cast<t_object *>(object_alloc(answererClass));
    ASSERT_NE(answerer, nullptr);
    maxapi_host::connect(x, 0, answerer, 0); // the data outlet
    answered = x;
    answers = 0;
    t_atom a[2];
    atom_setfloat(&a[0], 1);
    atom_setfloat(&a[1], 2);
    object_method_typed(x, gensym("list"), 1, a, nullptr);
    object_method_typed(x, gensym("list"), 2, a, nullptr);
    EXPECT_EQ(answers, 2);
    drop(x);
    object_free(answerer);
  }
}

} // namespace
