/*
 * Switches a track's index from labels to frames on and off, rebuilds it and looks labels up in
 * it, and converts non-numeric type ids to and from their stored form. Changes to the index hold
 * its write lock and lookups the read lock.
 */
#include "kelocore/keloNonNum.h"

#include <climits>

#include "kelodata/keloTrackInternal.h"

void keloTrack_setLabelHashEnabled(KeLoTrackSt *t, int flag)
{
  if (!t || t->nonNumType != KELO_NONNUM_LABEL)
    return;
  int on = flag != 0;
  if (on == (t->labelIndexActive != 0))
    return;
  pthread_rwlock_wrlock(&t->labelIndexLock);
  t->labelIndexActive = on;
  if (on)
    keloTrack_labelIndexRebuild(t);
  else
    keloHash_clear(&t->labelIndex);
  pthread_rwlock_unlock(&t->labelIndexLock);
}

void keloTrack_updateLabelHash(KeLoTrackSt *t)
{
  if (!t || t->nonNumType != KELO_NONNUM_LABEL || !t->labelIndexActive)
    return;
  pthread_rwlock_wrlock(&t->labelIndexLock);
  keloTrack_labelIndexRebuild(t);
  pthread_rwlock_unlock(&t->labelIndexLock);
}

// Returns -1 for an inactive index too; unique is written only when a frame is found.
int keloTrack_getLabelIndex(KeLoTrackSt *t, t_symbol *label, int *unique)
{
  if (!t || t->nonNumType != KELO_NONNUM_LABEL || !t->labelIndexActive)
    return -1;
  pthread_rwlock_rdlock(&t->labelIndexLock);
  int one = 0;
  int frame = keloTrack_labelIndexLookup(t, label, &one);
  pthread_rwlock_unlock(&t->labelIndexLock);
  if (frame >= 0 && unique)
    *unique = one;
  return frame;
}

// User ids are stored one lower, which keloNonNumType_fromStoredId undoes.
int keloNonNumType_toStoredId(int id)
{
  return id >= KELO_NONNUM_USER_FIRST ? id - 1 : id;
}

int keloNonNumType_fromStoredId(int storedId)
{
  // The largest id read from a file has no successor: it stays an unknown id.
  return storedId >= KELO_NONNUM_USER_BASE && storedId < INT_MAX ? storedId + 1 : storedId;
}
