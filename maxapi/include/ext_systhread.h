// Threads and mutexes over pthreads.
#ifndef MAXAPI_EXT_SYSTHREAD_H
#define MAXAPI_EXT_SYSTHREAD_H

#include "ext_prefix.h"
#include "ext_mess.h"

// Declares threads, mutexes and condition variables behind opaque pointers. The "new" calls store
// the object through their first argument, and the other calls take it by value. A waiter holds a
// mutex, tests its condition and waits, while another thread changes the condition and signals.
BEGIN_USING_C_LINKAGE

typedef void *t_systhread;
// These are all plain void pointers, so the compiler accepts a mutex where a condition or thread
// is expected.
typedef void *t_systhread_mutex;
typedef void *t_systhread_cond;
typedef void *t_systhread_rwlock;

typedef enum {
  SYSTHREAD_MUTEX_NORMAL = 0x00000000,
  SYSTHREAD_MUTEX_ERRORCHECK = 0x00000001,
  // The owner may lock again, and must unlock once for each lock.
  SYSTHREAD_MUTEX_RECURSIVE = 0x00000002
} e_max_systhread_mutex_flags;

typedef enum {
  SYSTHREAD_PRIORITY_MIN = -30,
  SYSTHREAD_PRIORITY_DEFAULT = 0,
  SYSTHREAD_PRIORITY_MAX = 30
} e_max_systhread_priority;

// All return 0 on success; trylock returns non-zero when the mutex is taken.
MAXAPI_EXPORT long systhread_mutex_new(t_systhread_mutex *pmutex, long flags);
MAXAPI_EXPORT long systhread_mutex_free(t_systhread_mutex pmutex);
MAXAPI_EXPORT long systhread_mutex_lock(t_systhread_mutex pmutex);
MAXAPI_EXPORT long systhread_mutex_unlock(t_systhread_mutex pmutex);
MAXAPI_EXPORT long systhread_mutex_trylock(t_systhread_mutex pmutex);
MAXAPI_EXPORT long systhread_mutex_newlock(t_systhread_mutex *pmutex, long flags);

MAXAPI_EXPORT long systhread_cond_new(t_systhread_cond *pcond, long flags);
MAXAPI_EXPORT long systhread_cond_free(t_systhread_cond pcond);
// The caller must hold pmutex: it is released during the wait and held again on return. Wakeups
// can be spurious, so test the condition in a loop.
MAXAPI_EXPORT long systhread_cond_wait(t_systhread_cond pcond, t_systhread_mutex pmutex);
MAXAPI_EXPORT long systhread_cond_signal(t_systhread_cond pcond);
MAXAPI_EXPORT long systhread_cond_broadcast(t_systhread_cond pcond);

// entryproc(arg) runs on a new thread; join stores its return value (as an unsigned int).
MAXAPI_EXPORT long systhread_create(method entryproc, void *arg, long stacksize, long priority,
                                    long flags, t_systhread *thread);
MAXAPI_EXPORT long systhread_join(t_systhread thread, unsigned int *retval);
// A detached thread can no longer be joined.
MAXAPI_EXPORT long systhread_detach(t_systhread thread);
MAXAPI_EXPORT void systhread_exit(long status);
MAXAPI_EXPORT void systhread_sleep(long milliseconds);
MAXAPI_EXPORT t_systhread systhread_self(void);
MAXAPI_EXPORT long systhread_equal(t_systhread t1, t_systhread t2);
MAXAPI_EXPORT void systhread_setpriority(t_systhread thread, int priority);
MAXAPI_EXPORT int systhread_getpriority(t_systhread thread);
MAXAPI_EXPORT short systhread_ismainthread(void);
// The answer can change on one thread: clocks count as on the timer thread while they run.
MAXAPI_EXPORT short systhread_istimerthread(void);
MAXAPI_EXPORT short systhread_isaudiothread(void);

END_USING_C_LINKAGE

#endif
