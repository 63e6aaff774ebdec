// What the container readers' harnesses share: a small memory limit for the
// container (a file may declare any size; what passes it is refused), the
// container each input is read into, and the check that no accepted file made
// a track whose blocks are smaller than its sizes declare, or larger than the
// limit allows.
#ifndef FUZZ_FUZZ_KELO_READER_H
#define FUZZ_FUZZ_KELO_READER_H

#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrack.h"

namespace tavofuzz {

// What one input may make the container take.
const size_t kContainerBytes = 64u << 20;

inline void limitContainerMemory()
{
  static bool done = [] {
    keloSize_setMaxBytes(kContainerBytes);
    return true;
  }();
  (void)done;
}

// Every block of the track is touched at its last element, so that the
// sanitizers see one that is shorter than rows x columns x storage frames;
// their product stays within the limit.
inline void checkTrack(const KeLoTrackSt *t)
{
  const long long storage = keloTrack_getStorageSize(t);
  TAVOFUZZ_CHECK(storage >= 0 && t->size >= 0 && t->size <= t->maxSize);
  const long long bytes = keloTrack_getStorageBytes(t);
  TAVOFUZZ_CHECK(bytes >= 0 && (size_t)bytes <= kContainerBytes);
  volatile float sinkF = 0;
  volatile double sinkD = 0;
  volatile int sinkI = 0;
  volatile const void *sinkP = nullptr;
  if (t->mxData) {
    TAVOFUZZ_CHECK(t->mxRows >= 1 && t->mxCols >= 1 && storage > 0);
    const long long n = (long long)keloTrack_getValuesPerFrame(t) * storage;
    TAVOFUZZ_CHECK(n == storage * t->mxRows * t->mxCols);
    sinkF = t->mxData[n - 1];
    sinkF = t->mxData[0];
  } else {
    TAVOFUZZ_CHECK(keloTrack_getValuesPerFrame(t) == 0);
  }
  if (t->mxVarRows && storage > 0) {
    sinkI = t->mxVarRows[storage - 1];
    for (int f = 0; f < t->size; ++f)
      TAVOFUZZ_CHECK(t->mxVarRows[keloTrack_getIndexInRing(t, f)] >= 0 &&
                     t->mxVarRows[keloTrack_getIndexInRing(t, f)] <= t->mxRows);
  }
  if (t->timeTags && storage > 0)
    sinkD = t->timeTags[storage - 1];
  if (t->nonNumerics && storage > 0)
    sinkP = t->nonNumerics[storage * (t->nonNumElements > 0 ? t->nonNumElements : 1) - 1];
  (void)sinkF, (void)sinkD, (void)sinkI, (void)sinkP;
}

inline void checkContainer(KeLoContainerSt *c)
{
  for (int b = 0; b < c->numBuffers; ++b)
    for (int k = 0; k < c->numTracks; ++k)
      if (const KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, k))
        checkTrack(t);
}

} // namespace tavofuzz

#endif
