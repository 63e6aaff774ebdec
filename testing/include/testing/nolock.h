// Counts the blocking lock calls a piece of code makes, as noalloc.h counts
// its allocations.
//
// The pthread calls that wait for a lock (mutex lock and timed lock, reader
// and writer locks and their timed forms, spin lock) are replaced for the
// whole test binary and passed on to the C library; the try forms, which never
// wait, are counted apart. Only the thread that armed the counter is counted.
// std::mutex and std::shared_mutex reach these calls too.
//
// Code in shared objects loaded at run time (externals) reaches the
// replacements only when the binary exports them: link it with
// -Wl,--export-dynamic-symbol=pthread_* (see maxkelo/synth/CMakeLists.txt).
// ThreadSanitizer replaces the same calls: a program that includes this
// header cannot run under it. Include it in exactly one source file.
#ifndef TESTING_NOLOCK_H
#define TESTING_NOLOCK_H

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

namespace tavotest::nolock {

inline thread_local bool armed = false;
inline thread_local long waits = 0; // calls that may wait
inline thread_local long tries = 0; // try calls, which never wait

inline void countWait()
{
  if (armed)
    ++waits;
}
inline void countTry()
{
  if (armed)
    ++tries;
}

// Counts the lock calls of this thread while alive.
class Counter {
public:
  Counter()
  {
    waits = tries = 0;
    armed = true;
  }
  ~Counter() { armed = false; }
  Counter(const Counter &) = delete;
  Counter &operator=(const Counter &) = delete;
  long count() const { return waits; }
  long tryCount() const { return tries; }
};

namespace detail {

// The C library's function of that name, after the replacements.
template <class F> F next(const char *name)
{
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace detail

} // namespace tavotest::nolock

extern "C" {

#define TAVO_NOLOCK_FORWARD(kind, ret, name, params, args)                                         \
  __attribute__((visibility("default"))) ret name params                                           \
  {                                                                                                \
    tavotest::nolock::count##kind();                                                               \
    using Fn = ret(*) params;                                                                      \
    static const Fn real = tavotest::nolock::detail::next<Fn>(#name);                              \
    return real args;                                                                              \
  }

TAVO_NOLOCK_FORWARD(Wait, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
TAVO_NOLOCK_FORWARD(Wait, int, pthread_mutex_timedlock,
                    (pthread_mutex_t * m, const struct timespec *t), (m, t))
TAVO_NOLOCK_FORWARD(Try, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
TAVO_NOLOCK_FORWARD(Wait, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
TAVO_NOLOCK_FORWARD(Wait, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
TAVO_NOLOCK_FORWARD(Wait, int, pthread_rwlock_timedrdlock,
                    (pthread_rwlock_t * l, const struct timespec *t), (l, t))
TAVO_NOLOCK_FORWARD(Wait, int, pthread_rwlock_timedwrlock,
                    (pthread_rwlock_t * l, const struct timespec *t), (l, t))
TAVO_NOLOCK_FORWARD(Try, int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
TAVO_NOLOCK_FORWARD(Try, int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
TAVO_NOLOCK_FORWARD(Wait, int, pthread_spin_lock, (pthread_spinlock_t * l), (l))

#undef TAVO_NOLOCK_FORWARD
}

#endif
