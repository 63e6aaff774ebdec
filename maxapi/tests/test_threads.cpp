// Mutexes, critical regions, threads and atomics.
#include "ext.h"
#include "ext_atomic.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Returns 0 if another thread could take the mutex. The holder cannot test this itself, since a
// recursive mutex would let it in again. A lock gained is released at once, leaving the mutex as
// it was.
long try_from_other_thread(t_systhread_mutex m)
{
  long r = -1;
  std::thread([&] {
    r = systhread_mutex_trylock(m);
    if (r == 0)
      systhread_mutex_unlock(m);
  }).join();
  return r;
}

struct Mutex_case {
  const char *name;
  long flags;
  // Above 1 only for recursive mutexes: a thread locking a normal one twice would block on itself.
  int depth; // locks taken by this thread
  bool other_gets_it;
};

TEST(Threads, MutexesRecursiveAndNot)
{
  const Mutex_case cases[] = {
      {"free", SYSTHREAD_MUTEX_NORMAL, 0, true},
      {"held once", SYSTHREAD_MUTEX_NORMAL, 1, false},
      {"recursive held twice", SYSTHREAD_MUTEX_RECURSIVE, 2, false},
      {"recursive held three times", SYSTHREAD_MUTEX_RECURSIVE, 3, false},
  };
  for (const Mutex_case &c : cases) {
    SCOPED_TRACE(c.name);
    t_systhread_mutex m = nullptr;
    ASSERT_EQ(systhread_mutex_new(&m, c.flags), 0);
    for (int i = 0; i < c.depth; ++i)
      EXPECT_EQ(systhread_mutex_lock(m), 0);
    EXPECT_EQ(try_from_other_thread(m) == 0, c.other_gets_it);
    // Every unlock but the last still keeps others out.
    for (int i = 0; i < c.depth; ++i) {
      // Checked before each unlock, so at depth 3 it runs with 3, 2 and 1 locks left.
      EXPECT_EQ(try_from_other_thread(m) == 0, false);
      EXPECT_EQ(systhread_mutex_unlock(m), 0);
    }
    EXPECT_EQ(try_from_other_thread(m), 0);
    if (c.flags & SYSTHREAD_MUTEX_RECURSIVE) {
      EXPECT_EQ(systhread_mutex_trylock(m), 0);
      EXPECT_EQ(systhread_mutex_trylock(m), 0);
      systhread_mutex_unlock(m);
      systhread_mutex_unlock(m);
    }
    EXPECT_EQ(systhread_mutex_free(m), 0);
  }
}

TEST(Threads, CriticalRegionsAreRecursive)
{
  t_critical cr = nullptr;
  critical_new(&cr);
  // A null region has to work as a lock too, with the same nesting.
  for (t_critical c : {cr, (t_critical) nullptr}) {
    critical_enter(c);
    // Succeeds as a nested entry, so two exits are needed below.
    EXPECT_EQ(critical_tryenter(c), 0);
    short other = -1;
    std::thread([&] {
      other = critical_tryenter(c);
      if (other == 0)
        critical_exit(c);
    }).join();
    EXPECT_NE(other, 0);
    critical_exit(c);
    critical_exit(c);
    std::thread([&] {
      other = critical_tryenter(c);
      if (other == 0)
        critical_exit(c);
    }).join();
    EXPECT_EQ(other, 0);
  }
  critical_free(cr);
}

t_int32_atomic counter = 0;

// Hands its argument back, so that the joining thread can tell which thread's result it received.
void *count_up(void *arg)
{
  for (int i = 0; i < 10000; ++i)
    ATOMIC_INCREMENT(&counter);
  return arg;
}

TEST(Threads, CreateJoinAndAtomics)
{
  // Keeps the total right when the test is repeated in one process.
  counter = 0;
  std::vector<t_systhread> threads(4);
  for (size_t i = 0; i < threads.size(); ++i)
    ASSERT_EQ(systhread_create((method)count_up, (void *)(i + 7), 0, 0, 0, &threads[i]), 0);
  for (size_t i = 0; i < threads.size(); ++i) {
    unsigned int rv = 0;
    EXPECT_EQ(systhread_join(threads[i], &rv), 0);
    EXPECT_EQ(rv, i + 7);
  }
  // 4 threads of 10000 increments; a lost update would leave less.
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(ATOMIC_DECREMENT(&counter), 39999);
  t_int32_atomic v = 5;
  EXPECT_TRUE(ATOMIC_COMPARE_SWAP32(5, 9, &v));
  EXPECT_EQ(v, 9);
  // v now holds 9, not the expected 5, so nothing is written.
  EXPECT_FALSE(ATOMIC_COMPARE_SWAP32(5, 11, &v));
  EXPECT_EQ(v, 9);
}

} // namespace
