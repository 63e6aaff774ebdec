// systhread mutexes, conditions and threads over pthreads; critical regions.
#include "calls.h"
#include "core.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace {

// Carries the entry point and its argument to a new thread through pthread's single pointer. The
// mutex, condition and thread handles below are heap-allocated pthread objects, released by the
// matching free call or, for threads, by join or detach. Critical regions are recursive mutexes,
// with a null handle standing for one shared by the whole process.
struct Thread_start {
  method fn;
  void *arg;
};

void *thread_main(void *p)
{
  // Copied and deleted before the call, because fn may end the thread through systhread_exit() and
  // never return here.
  Thread_start start = *static_cast<Thread_start *>(p);
  delete static_cast<Thread_start *>(p);
  return maxapi::call_registered<void *, void *>(start.fn, start.arg);
}

pthread_mutex_t *new_mutex(bool recursive)
{
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Without the recursive type, a thread must not lock again a mutex it already holds.
  if (recursive)
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t *m = new pthread_mutex_t;
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  return m;
}

pthread_mutex_t *global_critical()
{
  // Made on first use; C++ runs the initializer once even when several threads arrive together.
  static pthread_mutex_t *m = new_mutex(true);
  return m;
}

pthread_mutex_t *critical_of(t_critical x)
{
  return x ? static_cast<pthread_mutex_t *>(x) : global_critical();
}

} // namespace

extern "C" {

long systhread_mutex_new(t_systhread_mutex *pmutex, long flags)
{
  if (!pmutex)
    return MAX_ERR_INVALID_PTR;
  *pmutex = new_mutex((flags & SYSTHREAD_MUTEX_RECURSIVE) != 0);
  return 0;
}

// On success the caller already holds the mutex and has to unlock it.
long systhread_mutex_newlock(t_systhread_mutex *pmutex, long flags)
{
  long err = systhread_mutex_new(pmutex, flags);
  if (!err)
    systhread_mutex_lock(*pmutex);
  return err;
}

// The mutex must be unlocked and no longer used by any thread.
long systhread_mutex_free(t_systhread_mutex pmutex)
{
  if (!pmutex)
    return MAX_ERR_INVALID_PTR;
  pthread_mutex_t *m = static_cast<pthread_mutex_t *>(pmutex);
  pthread_mutex_destroy(m);
  delete m;
  return 0;
}

long systhread_mutex_lock(t_systhread_mutex pmutex)
{
  if (!pmutex)
    return MAX_ERR_INVALID_PTR;
  return pthread_mutex_lock(static_cast<pthread_mutex_t *>(pmutex));
}

long systhread_mutex_unlock(t_systhread_mutex pmutex)
{
  if (!pmutex)
    return MAX_ERR_INVALID_PTR;
  return pthread_mutex_unlock(static_cast<pthread_mutex_t *>(pmutex));
}

long systhread_mutex_trylock(t_systhread_mutex pmutex)
{
  if (!pmutex)
    return MAX_ERR_INVALID_PTR;
  // Does not wait: 0 means the lock was taken, and a mutex held elsewhere gives the nonzero EBUSY.
  return pthread_mutex_trylock(static_cast<pthread_mutex_t *>(pmutex));
}

long systhread_cond_new(t_systhread_cond *pcond, long)
{
  if (!pcond)
    return MAX_ERR_INVALID_PTR;
  pthread_cond_t *c = new pthread_cond_t;
  pthread_cond_init(c, nullptr);
  *pcond = c;
  return 0;
}

long systhread_cond_free(t_systhread_cond pcond)
{
  if (!pcond)
    return MAX_ERR_INVALID_PTR;
  pthread_cond_t *c = static_cast<pthread_cond_t *>(pcond);
  pthread_cond_destroy(c);
  delete c;
  return 0;
}

long systhread_cond_wait(t_systhread_cond pcond, t_systhread_mutex pmutex)
{
  if (!pcond || !pmutex)
    return MAX_ERR_INVALID_PTR;
  // The caller must hold pmutex, which is released while waiting and held again on return. A wait
  // can also end without a signal, so the condition has to be tested again in a loop.
  return pthread_cond_wait(static_cast<pthread_cond_t *>(pcond),
                           static_cast<pthread_mutex_t *>(pmutex));
}

long systhread_cond_signal(t_systhread_cond pcond)
{
  if (!pcond)
    return MAX_ERR_INVALID_PTR;
  return pthread_cond_signal(static_cast<pthread_cond_t *>(pcond));
}

long systhread_cond_broadcast(t_systhread_cond pcond)
{
  if (!pcond)
    return MAX_ERR_INVALID_PTR;
  return pthread_cond_broadcast(static_cast<pthread_cond_t *>(pcond));
}

// On success the caller owns the handle and must pass it to exactly one of join or detach, since
// both delete it.
long systhread_create(method entryproc, void *arg, long stacksize, long, long, t_systhread *thread)
{
  if (!entryproc || !thread)
    return MAX_ERR_INVALID_PTR;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Small requests are raised to 64 KiB, so 1000 becomes 65536; zero or less keeps the default
  // size.
  if (stacksize > 0)
    pthread_attr_setstacksize(&attr, (size_t)stacksize < 65536 ? 65536 : (size_t)stacksize);
  pthread_t *t = new pthread_t;
  Thread_start *start = new Thread_start{entryproc, arg};
  int err = pthread_create(t, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  if (err) {
    // No thread started, so thread_main() will not delete the record.
    delete start;
    delete t;
    *thread = nullptr;
    return err;
  }
  *thread = t;
  return 0;
}

long systhread_join(t_systhread thread, unsigned int *retval)
{
  if (!thread)
    return MAX_ERR_INVALID_PTR;
  pthread_t *t = static_cast<pthread_t *>(thread);
  void *r = nullptr;
  int err = pthread_join(*t, &r);
  // The handle is gone even when the join failed, so it cannot be tried again.
  delete t;
  if (retval)
    *retval = (unsigned int)(t_ptr_uint)r;
  return err;
}

// Only the handle is deleted; the thread runs on and can no longer be joined.
long systhread_detach(t_systhread thread)
{
  if (!thread)
    return MAX_ERR_INVALID_PTR;
  pthread_t *t = static_cast<pthread_t *>(thread);
  int err = pthread_detach(*t);
  delete t;
  return err;
}

void systhread_exit(long status)
{
  // The status travels as a pointer value and systhread_join() keeps its low bits as unsigned: -1
  // arrives as 4294967295 with a 32-bit int.
  pthread_exit(reinterpret_cast<void *>((t_ptr_int)status));
}

void systhread_sleep(long milliseconds)
{
  if (milliseconds <= 0)
    return;
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  // 1500 ms becomes 1 s and 500000000 ns; the remainder keeps tv_nsec below one second, as
  // nanosleep requires.
  ts.tv_nsec = (milliseconds % 1000) * 1000000L;
  // An interrupted sleep writes the time left back into ts, so the loop resumes with that and not
  // the full time.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

t_systhread systhread_self(void)
{
  return reinterpret_cast<t_systhread>(pthread_self());
}

long systhread_equal(t_systhread t1, t_systhread t2)
{
  return t1 == t2 ? 1 : 0;
}

// Priorities are ignored, and the getter reports 0 for every thread.
void systhread_setpriority(t_systhread, int) {}

int systhread_getpriority(t_systhread)
{
  return 0;
}

void critical_new(t_critical *x)
{
  if (x)
    *x = new_mutex(true);
}

void critical_enter(t_critical x)
{
  pthread_mutex_lock(critical_of(x));
}

// Must be called by the thread that entered, once for each enter, before another thread can get
// in.
void critical_exit(t_critical x)
{
  pthread_mutex_unlock(critical_of(x));
}

// Null leaves the shared region alone, as others may still use it.
void critical_free(t_critical x)
{
  if (!x)
    return;
  pthread_mutex_t *m = static_cast<pthread_mutex_t *>(x);
  pthread_mutex_destroy(m);
  delete m;
}

short critical_tryenter(t_critical x)
{
  // 0 means entered and 1 means another thread holds it; a thread already inside gets 0 again and
  // owes one more exit.
  return pthread_mutex_trylock(critical_of(x)) == 0 ? 0 : 1;
}

} // extern "C"
