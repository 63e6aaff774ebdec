// Helpers shared by the source files of the container core.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kelodata/keloContainer.h"
#include "kelodata/keloHash.h"
#include "kelodata/keloTrack.h"
#include "safefile/safefile.h"

// keloContainer_beginMovingSlots and keloContainer_endMovingSlots around a
// scope that moves a container's slots about.
class KeLoMovingSlots {
public:
  explicit KeLoMovingSlots(KeLoContainerSt *c) : c_(c) { keloContainer_beginMovingSlots(c_); }
  ~KeLoMovingSlots() { keloContainer_endMovingSlots(c_); }
  KeLoMovingSlots(const KeLoMovingSlots &) = delete;
  KeLoMovingSlots &operator=(const KeLoMovingSlots &) = delete;

private:
  KeLoContainerSt *c_;
};

// Fractional frame index of a time, rounded (0.5 added, truncated toward
// zero); 0 for NaN, clamped to the int range.
inline int roundedIndex(const KeLoTrackSt *t, double time)
{
  double v = (time - t->sampleOffset) * 0.001 * t->sampleRate + 0.5;
  if (!(v == v))
    return 0;
  if (v >= static_cast<double>(INT_MAX))
    return INT_MAX;
  if (v <= static_cast<double>(INT_MIN))
    return INT_MIN;
  return static_cast<int>(v);
}

// The track a one-track export writes: a single buffer or track stands for
// an unset one, a number past the last names the last. 0 with the track in
// *out (null when missing), -7 without tracks, -5 when none is designated.
inline int keloExport_track(KeLoContainerSt *c, int buffer, int track, KeLoTrackSt **out)
{
  if (c->numTracks <= 0)
    return -7;
  if (buffer < 0 && c->numBuffers == 1)
    buffer = 0;
  if (buffer >= c->numBuffers)
    buffer = c->numBuffers - 1;
  if (track < 0 && c->numTracks == 1)
    track = 0;
  if (track >= c->numTracks)
    track = c->numTracks - 1;
  if (buffer < 0 || track < 0)
    return -5;
  *out = keloContainer_getTrackByIndex(c, buffer, track);
  return 0;
}

// The entries of an info table (may be null) as key/value pairs in a new
// array, values of no atom type as A_NOTHING, when *count is 0 or *atoms is
// null: 1 with *count twice the entries, or 0 with *count 0 when out of
// memory. An empty table gives *count 0 and *atoms null; otherwise 0 and
// nothing changed. The caller holds the table's lock.
int keloHash_infoAtoms(KeLoHashSt *table, long *count, t_atom **atoms);

// Holds a read/write lock, for reading or for writing, for its scope.
class KeLoRwLockGuard {
public:
  KeLoRwLockGuard(pthread_rwlock_t *lock, bool write) : lock_(lock)
  {
    write ? pthread_rwlock_wrlock(lock_) : pthread_rwlock_rdlock(lock_);
  }
  ~KeLoRwLockGuard() { pthread_rwlock_unlock(lock_); }
  KeLoRwLockGuard(const KeLoRwLockGuard &) = delete;
  KeLoRwLockGuard &operator=(const KeLoRwLockGuard &) = delete;

private:
  pthread_rwlock_t *lock_;
};

// Takes two containers' info locks in address order, so that transfers in both directions
// cannot deadlock; a lock marked for writing is taken for writing, the other for reading.
struct KeLoInfoLockPair {
  pthread_rwlock_t *first, *second;
  KeLoInfoLockPair(pthread_rwlock_t *a, bool writeA, pthread_rwlock_t *b, bool writeB)
      : first(a),
        second(b)
  {
    bool writeFirst = writeA, writeSecond = writeB;
    if (std::less<pthread_rwlock_t *>()(b, a)) {
      first = b;
      second = a;
      writeFirst = writeB;
      writeSecond = writeA;
    }
    writeFirst ? pthread_rwlock_wrlock(first) : pthread_rwlock_rdlock(first);
    writeSecond ? pthread_rwlock_wrlock(second) : pthread_rwlock_rdlock(second);
  }
  ~KeLoInfoLockPair()
  {
    pthread_rwlock_unlock(second);
    pthread_rwlock_unlock(first);
  }
  KeLoInfoLockPair(const KeLoInfoLockPair &) = delete;
  KeLoInfoLockPair &operator=(const KeLoInfoLockPair &) = delete;
};

// Files written beside their destination and moved over it only when complete
// and checked, so that a failed write keeps the old file (safefile); the
// system's reason of a failure is then safefile::lastReason().
using KeLoPart = safefile::File;

// The descriptor of the new part file of path; -1 when the destination cannot
// be written (a FIFO, a device or a folder is refused) or the part not made.
inline int keloPart_create(const char *path, KeLoPart *part)
{
  return part->open(path) ? part->fd() : -1;
}

// The part file as a stream for writing; null (and no part file) on failure.
inline FILE *keloPart_openStream(const char *path, KeLoPart *part)
{
  if (!part->open(path))
    return nullptr;
  FILE *file = part->stream();
  if (!file)
    part->abandon();
  return file;
}

// A stream of another writer on the part file, flushed before it is closed:
// a failed write marks the part failed, with firstErrno when the writer
// kept the system's error of an earlier write (the stream's error flag
// keeps none).
inline void keloPart_checkStream(FILE *file, KeLoPart *part, int firstErrno)
{
  errno = 0;
  if (!file || fflush(file) != 0 || ferror(file))
    part->fail(firstErrno ? firstErrno : errno ? errno : EIO);
}

// Moves the part file over path when complete and written: 0; otherwise, or
// when the move fails, removes it: -9.
inline int keloPart_finish(KeLoPart &part, const char *, bool complete)
{
  if (!complete) {
    part.abandon();
    return -9;
  }
  return part.commit() ? 0 : -9;
}

// Finishes a part written through keloPart_openStream: 0 or -9.
inline int keloPart_finishStream(FILE *, KeLoPart &part, const char *path)
{
  return keloPart_finish(part, path, true);
}
