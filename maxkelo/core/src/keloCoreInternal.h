// Helpers shared by the source files of the container core.
#pragma once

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

// The entries of an info table (may be null) as key/value pairs in a new
// array, values of no atom type as A_NOTHING, when *count is 0 or *atoms is
// null: 1 with *count twice the entries, or 0 with *count 0 when out of
// memory. An empty table gives *count 0 and *atoms null; otherwise 0 and
// nothing changed. The caller holds the table's lock.
int keloHash_infoAtoms(KeLoHashSt *table, long *count, t_atom **atoms);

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

// Files written beside their destination ("<path>.partXXXXXX", mode 0644) and
// moved over it only when complete, so that a failed write keeps the old file.
// The descriptor of the new part file, its name in *temp; -1 when it cannot be
// made.
inline int keloPart_create(const char *path, std::string *temp)
{
  *temp = std::string(path) + ".partXXXXXX";
  const int fd = mkstemp(&(*temp)[0]);
  if (fd >= 0)
    fchmod(fd, 0644);
  return fd;
}

// The part file as a stream for writing; null (and no part file) on failure.
inline FILE *keloPart_openStream(const char *path, std::string *temp)
{
  const int fd = keloPart_create(path, temp);
  if (fd < 0)
    return nullptr;
  FILE *file = fdopen(fd, "w");
  if (!file) {
    close(fd);
    unlink(temp->c_str());
    return nullptr;
  }
  setvbuf(file, nullptr, _IOFBF, 1 << 16); // few system calls for many short lines
  return file;
}

// Moves the part file over path when complete: 0; otherwise, or when the move
// fails, removes it: -9.
inline int keloPart_finish(const std::string &temp, const char *path, bool complete)
{
  if (!complete || rename(temp.c_str(), path) != 0) {
    unlink(temp.c_str());
    return -9;
  }
  return 0;
}

// Closes a stream from keloPart_openStream and finishes its file: 0 or -9.
inline int keloPart_finishStream(FILE *file, const std::string &temp, const char *path)
{
  bool ok = fflush(file) == 0 && !ferror(file);
  ok = fclose(file) == 0 && ok;
  return keloPart_finish(temp, path, ok);
}
