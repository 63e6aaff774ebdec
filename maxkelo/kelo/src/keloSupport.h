// Small helpers of the container sources: atom numbers, output buffers that
// grow, selection and track arguments of box messages, and the data lock.
#pragma once

#include <algorithm>
#include <climits>
#include <exception>

#include "kelo/keloMessages.h"
#include "kelo/keloTrackDef.h"

namespace keloSupport {

inline bool isNumber(const t_atom &a)
{
  return a.a_type == A_LONG || a.a_type == A_FLOAT;
}

inline double numberOf(const t_atom &a)
{
  return a.a_type == A_LONG ? (double)a.a_w.w_long : a.a_w.w_float;
}

// A double as an int: NaN gives 0, out-of-range values the nearest limit.
inline int truncated(double v)
{
  if (!(v == v))
    return 0;
  if (v >= (double)INT_MAX)
    return INT_MAX;
  if (v <= (double)INT_MIN)
    return INT_MIN;
  return (int)v;
}

inline bool isSet(double v)
{
  return v > KELO_DEF_UNSET_DOUBLE;
}

// A number, or a symbol with a time unit.
inline bool valueWithUnit(const t_atom &a, double *value, int *unit)
{
  *unit = 0;
  if (isNumber(a)) {
    *value = numberOf(a);
    return true;
  }
  if (a.a_type == A_SYM) {
    *value = maxKelo_parseTimeUnit(a.a_w.w_sym, unit);
    return isSet(*value);
  }
  return false;
}

inline bool isAtName(const t_atom &a)
{
  return a.a_type == A_SYM && a.a_w.w_sym->s_name[0] == '@';
}

inline int clampIndex(int v, int n)
{
  return v < 0 ? 0 : (v > n - 1 ? n - 1 : v);
}

// Room for n atoms in the caller's buffer (steps of 64); false, with the
// buffer freed, when it could not grow.
inline bool grow(long *capacity, t_atom **buffer, long n)
{
  if (*buffer && *capacity >= n)
    return true;
  long c = *buffer ? *capacity : 0;
  while (c < n)
    c += 64;
  t_atom *b = reinterpret_cast<t_atom *>(sysmem_resizeptr(*buffer, (t_ptr_size)c * sizeof(t_atom)));
  if (!b) {
    sysmem_freeptr(*buffer);
    *buffer = nullptr;
    *capacity = 0;
    return false;
  }
  *buffer = b;
  *capacity = c;
  return true;
}

// A row or column from 1; 0 (or a missing number) selects all.
inline int selectionArg(long argc, const t_atom *argv, long i)
{
  if (i >= argc || !isNumber(argv[i]))
    return KELO_ALL;
  long v = (long)atom_getlong(argv + i);
  return v <= 0 ? KELO_ALL : (int)std::min(v - 1, (long)KELO_ALL - 1);
}

// The track of the (buffer, track) arguments, retained, or null after
// reporting why; the caller holds the data lock.
inline KeLoTrackSt *retainedTrackLocked(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 2) {
    maxKelo_reportReason(x, "missing argument", msg);
    return nullptr;
  }
  KeLoTrackSt *t = nullptr;
  int b = maxKelo_getBufferArg(x, argv, 0, msg);
  int k = b == KELO_INVALID_INDEX ? b : maxKelo_getTrackArg(x, argv + 1, 0, msg);
  if (k != KELO_INVALID_INDEX && (t = keloContainer_getTrackByIndex(&x->container, b, k)))
    keloTrack_retain(t);
  return t;
}

// Says why the data lock was refused to the message (the last refusal on
// this thread, keloContainer_lockRefusal).
inline const char *lockRefusalText()
{
  switch (keloContainer_lockRefusal()) {
  case KELO_LOCK_READ_HERE:
    return "cannot write while this thread reads the container (defer the message)";
  case KELO_LOCK_READERS:
    return "too many threads read the container (defer the message)";
  default:
    return "container busy inside another container's lock (defer the message)";
  }
}
inline void reportLockRefused(MaxKelo *x, t_symbol *msg)
{
  maxKelo_reportReason(x, lockRefusalText(), msg);
}

// The container's data lock, shared or exclusive, until unlock() or the end
// of the scope, an exception's too. It may be refused rather than waited for
// (keloContainer_lockExclusive): then it is false, and with a message given
// the refusal has been said.
class DataLock {
public:
  DataLock(KeLoContainerSt *c, bool exclusive)
      : c_(exclusive ? keloContainer_lockExclusive(c) : keloContainer_lockShared(c))
  {}
  DataLock(MaxKelo *x, bool exclusive, t_symbol *msg) : DataLock(&x->container, exclusive)
  {
    if (!c_)
      reportLockRefused(x, msg);
  }
  // For the methods of the function table, named by their text.
  DataLock(MaxKelo *x, bool exclusive, const char *method) : DataLock(&x->container, exclusive)
  {
    if (!c_)
      reportLockRefused(x, gensym(method));
  }
  ~DataLock() { unlock(); }
  DataLock(const DataLock &) = delete;
  DataLock &operator=(const DataLock &) = delete;
  explicit operator bool() const { return c_ != nullptr; }
  void unlock()
  {
    if (c_)
      keloContainer_unlock(c_);
    c_ = nullptr;
  }

private:
  KeLoContainerSt *c_;
};

// The container's exclusive data lock for a scope; false when refused, said
// under the message's name.
struct Exclusive : DataLock {
  Exclusive(MaxKelo *x, t_symbol *msg) : DataLock(x, true, msg) {}
  Exclusive(MaxKelo *x, const char *method) : DataLock(x, true, method) {}
};

// The same under the shared data lock, taken for the lookup only.
inline KeLoTrackSt *retainedTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  DataLock lock(x, false, msg);
  return lock ? retainedTrackLocked(x, msg, argc, argv) : nullptr;
}

// Whether the entry is in the table after its insertion (keloHash_insert
// says 0 both for a new entry and for one that memory did not suffice for).
inline bool inserted(KeLoHashSt *table, const t_atom &key, const t_atom &value)
{
  keloHash_insert(table, &key, &value);
  t_atom got;
  return keloHash_get(table, &key, &got) != 0;
}

// Runs f when its scope is left by an exception.
template <class F> class OnUnwind {
public:
  explicit OnUnwind(F f) : f_(f) {}
  ~OnUnwind()
  {
    if (std::uncaught_exceptions() > count_)
      f_();
  }
  OnUnwind(const OnUnwind &) = delete;
  OnUnwind &operator=(const OnUnwind &) = delete;

private:
  F f_;
  int count_ = std::uncaught_exceptions();
};

// The replies that maxKelo_outputAtoms clipped on this thread since the
// report began; a box message that sends a reply reports them when it ends,
// with the atoms sent and the atoms there were.
class ClipReport {
public:
  ClipReport();
  // The atoms the last clipped reply would have held, when its sender cut
  // what it built to the limit already.
  static void wouldHave(long total);
  // "MSG: output list clipped because too long! 32767 of N atoms sent".
  void warn(MaxKelo *x, t_symbol *msg) const;
};

} // namespace keloSupport
