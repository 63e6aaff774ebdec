// Lists on one thread while another sets mirrored attributes and resets the
// chain: the two mutexes of the host are always taken in the same order, so
// this finishes.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include "testing/layer.h"

namespace {

using HostThreads = tavotest::LayerTest;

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
  const auto limit = std::chrono::seconds(30);
  if (lists.wait_for(limit) != std::future_status::ready ||
      sets.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "host mutexes deadlocked";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  done = true;
  maxapi_host::clear_outlet_messages();
}

} // namespace
