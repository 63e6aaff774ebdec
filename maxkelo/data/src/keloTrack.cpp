/*
 * Keeps the frames of a track in parallel blocks (values, row counts, time tags, non-numeric
 * elements) that share one frame numbering over the capacity plus spare ring frames. Edits work on
 * pendingSize and leave a change record; keloTrack_changed then commits the size, calls the
 * listeners and clears the record, while several edits store the committed size themselves.
 * keloTrack_ringAppend overwrites old frames by advancing ringTail, and edits that move frames
 * first rotate the blocks so that logical frame 0 is storage frame 0 again. A values block that a
 * reader holds is replaced by a copy before its frames move. Info, label index and listeners each
 * have their own lock.
 */
#include "kelodata/keloTrack.h"

#include <climits>
#include <cstdint>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "kelodata/keloFrameTime.h"
#include "kelodata/keloListenerList.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrackInternal.h"

namespace {

// Frames allocated in each block: a capacity of 100 with ringSize 1 gives 101, and with ringSize
// -1, the mark for no ring, it gives 100.
inline int storageOf(const KeLoTrackSt *t)
{
  return t->maxSize + (t->ringSize > 0 ? t->ringSize : 0);
}

// The acquire load pairs with the exchange in keloTrack_ringAppend that advances the tail after a
// slot has been filled, so a thread that sees the new tail also sees the values stored before it.
inline int loadTail(const KeLoTrackSt *t)
{
  return __atomic_load_n(&t->ringTail, __ATOMIC_ACQUIRE);
}

// Storage index of logical frame i (i already known to be non-negative).
inline int mapFrame(const KeLoTrackSt *t, int i)
{
  int tail = loadTail(t);
  int st = storageOf(t);
  // The sum is taken in 64 bits before it wraps. With 101 storage frames and a tail of 3, logical
  // frame 0 lies in slot 3 and frame 99 in slot 102 % 101 = 1. A tail of 0 means that logical and
  // storage frames agree.
  if (tail > 0 && t->ringSize > 0 && st > 0)
    return (int)(((long long)i + tail) % st);
  return i;
}

// Gives 0 for a track without a values block, which the edits below use as their test for having
// values to move.
inline int valsPerFrame(const KeLoTrackSt *t)
{
  return keloTrack_getValuesPerFrame(t);
}

// Bytes of the blocks of a track: values (rows and columns above 0), row
// counts, time tags and non-numeric elements (elements above 0) for the
// storage frames; -1 past what one request may take.
long long blockBytes(long long storage, int rows, int cols, bool varRows, bool timeTagged,
                     long long elements)
{
  // A failed step gives -1, and since keloSize_product and keloSize_sum refuse negative input, the
  // -1 is carried through the later steps to keloSize_fits, which refuses it too. For 1000 frames
  // of 2 x 3 floats with time tags the sum is 1000 * 2 * 3 * 4 + 1000 * 8 = 32000.
  long long bytes = 0;
  if (rows > 0 && cols > 0)
    bytes = keloSize_product(
        keloSize_product(keloSize_product(storage, rows, sizeof(float)), cols, sizeof(float)),
        sizeof(float), 1);
  if (varRows)
    bytes = keloSize_sum(bytes, keloSize_product(storage, sizeof(int), 1), 1);
  if (timeTagged)
    bytes = keloSize_sum(bytes, keloSize_product(storage, sizeof(double), 1), 1);
  if (elements > 0)
    bytes = keloSize_sum(
        bytes, keloSize_product(keloSize_product(storage, elements, 1), sizeof(void *), 1), 1);
  return bytes;
}

inline bool isUserType(int type)
{
  return type >= KELO_NONNUM_USER_FIRST;
}

// Null for type numbers below KELO_NONNUM_USER_FIRST. Callers also test the single handler before
// they call it, as a type may leave some of them out.
inline const KeLoNonNumUserTypeHandlersSt *handlersOf(const KeLoTrackSt *t)
{
  return isUserType(t->nonNumType) ? keloNonNumUserType_getHandlers(t->nonNumType) : nullptr;
}

inline bool emptyLabel(const t_symbol *s)
{
  return !s || !s->s_name || !s->s_name[0];
}

// Flags add up over several edits, but the range is replaced: after two edits in a row it
// describes the second one alone.
inline void setChanged(KeLoTrackSt *t, int flags, int first, int count)
{
  t->changeFlags |= flags;
  t->changedFirst = first;
  t->changedCount = count;
}

void rwWrite(KeLoRWLock *l)
{
  pthread_rwlock_wrlock(l);
}
void rwRead(KeLoRWLock *l)
{
  pthread_rwlock_rdlock(l);
}
void rwUnlock(KeLoRWLock *l)
{
  pthread_rwlock_unlock(l);
}

// Two tracks' info locks at once, taken in the order of their addresses
// wherever two are held, so that no two callers take them in opposite orders.
void lockInfos(KeLoTrackSt *a, bool writeA, KeLoTrackSt *b, bool writeB)
{
  // The write flags are swapped along with the tracks, so each lock is still taken in the mode
  // asked for its own track. The two tracks must differ, as one thread would otherwise lock the
  // same lock twice; keloTrack_copySetup returns early for that case.
  if (std::less<KeLoTrackSt *>()(b, a)) {
    std::swap(a, b);
    std::swap(writeA, writeB);
  }
  writeA ? rwWrite(&a->infoLock) : rwRead(&a->infoLock);
  writeB ? rwWrite(&b->infoLock) : rwRead(&b->infoLock);
}

t_atom symAtom(t_symbol *s)
{
  t_atom a;
  // The whole atom is cleared first, so the bytes that the symbol does not cover are zero rather
  // than leftovers of the stack.
  memset(&a, 0, sizeof(a));
  a.a_type = A_SYM;
  a.a_w.w_sym = s;
  return a;
}

t_atom longAtom(t_atom_long v)
{
  t_atom a;
  memset(&a, 0, sizeof(a));
  a.a_type = A_LONG;
  a.a_w.w_long = v;
  return a;
}

// Entry value of the label index as an int; false when absent or not numeric.
bool labelEntry(KeLoTrackSt *t, t_symbol *label, int *v)
{
  t_atom key = symAtom(label), val;
  if (!keloHash_get(&t->labelIndex, &key, &val))
    return false;
  if (val.a_type == A_LONG) {
    t_atom_long l = val.a_w.w_long;
    *v = l < INT_MIN ? INT_MIN : l > INT_MAX ? INT_MAX : (int)l;
    return true;
  }
  if (val.a_type == A_FLOAT) {
    // A NaN fails both comparisons and ends as INT_MIN, like a number outside the range of int;
    // converting either of them to int would be undefined.
    double f = val.a_w.w_float;
    *v = (f >= (double)INT_MIN && f <= (double)INT_MAX) ? (int)f : INT_MIN;
    return true;
  }
  return false;
}

// Frame recorded by an entry value (the smallest int stands for frame 0).
inline int entryFrame(int v)
{
  // A value of 0 or more is a label held by one frame. A negative one marks a label held by
  // several: 5 and -5 both give frame 5. INT_MIN is tested separately because its negation does
  // not fit an int.
  if (v >= 0)
    return v;
  return v == INT_MIN ? 0 : -v;
}

// Turns a frame into the mark for a label that several frames hold: frame 7 becomes -7. Frame 0
// has no negative of its own, hence INT_MIN.
inline int severalMark(int frame)
{
  return frame == 0 ? INT_MIN : -frame;
}

// The range counts storage frames, not logical ones, so the ring has to be unrolled before the
// call. Labels become null pointers. A user type is asked through copyElements with a null source,
// the same form that keloTrack_copyNonNumericData uses for elements without a counterpart.
void clearElementsRange(KeLoTrackSt *t, int fromFrame, int toFrame)
{
  // frames [fromFrame, toFrame) of storage
  if (!t->nonNumerics || toFrame <= fromFrame)
    return;
  int el = t->nonNumElements;
  if (t->nonNumType == KELO_NONNUM_LABEL) {
    memset(&t->nonNumerics[(size_t)fromFrame * el], 0,
           sizeof(void *) * (size_t)(toFrame - fromFrame) * el);
  } else if (const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t)) {
    if (h->copyElements)
      h->copyElements(t->nonNumUserData, &t->nonNumerics[(size_t)fromFrame * el],
                      (long)fromFrame * el, nullptr, nullptr, 0, (long)(toFrame - fromFrame) * el);
  }
}

// Rotates every per-frame array so that logical frame 0 is storage frame 0.
template <typename T> void rotateArray(T *a, int perFrame, int storage, int tail)
{
  if (!a || perFrame <= 0)
    return;
  // The frame at `tail` becomes the first: with 5 storage frames and a tail of 2 the slots end in
  // the order 2 3 4 0 1. The tail must be below the storage size, which the caller ensures with a
  // modulo.
  std::rotate(a, a + (size_t)tail * perFrame, a + (size_t)storage * perFrame);
}

} // namespace

// ---------------------------------------------------------------- records

int keloTrack_initStruct(KeLoTrackSt *t)
{
  // Zeroing leaves the block pointers null, so the cleanup paths can free blocks that were never
  // allocated. It also starts refCount at 0: a new track has no owner until somebody retains it.
  memset(t, 0, sizeof(*t));
  t->sampleRate = 1000.0;
  t->samplePeriod = 1.0;
  t->ringSize = -1;
  // A negative place means that the track is in no container; keloTrack_changed calls no listeners
  // while it stays so.
  keloTrack_storePlace(t, -1, -1);
  pthread_rwlock_init(&t->infoLock, nullptr);
  pthread_rwlock_init(&t->labelIndexLock, nullptr);
  pthread_rwlock_init(&t->listenerLock, nullptr);
  pthread_rwlock_init(&t->placeTableLock, nullptr);
  pthread_rwlock_init(&t->reservedLock, nullptr);
  // The tables are all initialised even when an earlier one fails, because destroyStruct takes
  // down the three tables and five locks without asking how far the setup came.
  int ok = keloHash_init(&t->info, 1);
  ok &= keloHash_init(&t->labelIndex, 2);
  ok &= keloHash_init(&t->placeTable, 1);
  return ok ? 1 : 0;
}

// Frees neither the blocks nor the record itself. keloTrack_delete clears the listeners and the
// blocks beforehand, since removing listeners still needs listenerLock.
static void destroyStruct(KeLoTrackSt *t)
{
  keloHash_deinit(&t->info);
  keloHash_deinit(&t->labelIndex);
  keloHash_deinit(&t->placeTable);
  pthread_rwlock_destroy(&t->infoLock);
  pthread_rwlock_destroy(&t->labelIndexLock);
  pthread_rwlock_destroy(&t->listenerLock);
  pthread_rwlock_destroy(&t->placeTableLock);
  pthread_rwlock_destroy(&t->reservedLock);
}

namespace {

// Huge pages asked for the whole pages of a large block: a new track's first
// writes then fault in few large pages instead of one per 4 KiB (about five
// times faster for a block of 32 MB). The advice is only a hint.
void adviseHugePages(void *block, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const size_t kLarge = (size_t)4 << 20, kPage = 4096;
  if (!block || bytes < kLarge)
    return;
  // The start is rounded up and the end down to page borders, as madvise wants an aligned address
  // and the advice should not reach neighbouring memory. A block at address 4112 is advised from
  // 8192 on.
  const uintptr_t a = ((uintptr_t)block + kPage - 1) & ~(uintptr_t)(kPage - 1);
  const uintptr_t b = ((uintptr_t)block + bytes) & ~(uintptr_t)(kPage - 1);
  if (b > a)
    madvise((void *)a, b - a, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

// A zero-filled block of n elements of `size` bytes.
void *zeroedBlock(size_t n, size_t size)
{
  // calloc itself refuses a product of n and size that overflows. It then returns null, for which
  // the advice returns at once, so the wrapped product on the next line is not used.
  void *p = calloc(n, size);
  adviseHugePages(p, n * size);
  return p;
}

// The values block of a track has a header in front of its floats: the count
// of the readers on other threads that hold it (keloTrack_holdValues) and a
// flag raised once its track has let go of it. The track never moves, rotates,
// reallocates or frees the frames of a held block: it takes a copy first, and
// the last holder frees the block it left.
constexpr size_t kValuesHead = 64;
// The top bit is the flag and the lower 31 bits are the count, so 0x80000002 is a block its track
// has left with two readers remaining. Keeping both in one word lets a single atomic step change
// one and see the other, so that just one party finds itself the last and frees the block.
constexpr uint32_t kLeft = 0x80000000u;

inline uint32_t *headOf(float *values)
{
  return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(values) - kValuesHead);
}

// A values block of n floats (zero-filled when asked), or null.
float *newValues(size_t n, bool zeroed)
{
  // Keeps the byte count below from wrapping around to a small block that would then be written
  // past its end.
  if (n > (SIZE_MAX - kValuesHead) / sizeof(float))
    return nullptr;
  const size_t bytes = kValuesHead + n * sizeof(float);
  char *p = static_cast<char *>(zeroed ? calloc(1, bytes) : malloc(bytes));
  if (!p)
    return nullptr;
  adviseHugePages(p, bytes);
  // With malloc the header holds arbitrary bytes, so the count and the flag are set to zero here
  // before the block is used.
  __atomic_store_n(reinterpret_cast<uint32_t *>(p), 0u, __ATOMIC_RELEASE);
  return reinterpret_cast<float *>(p + kValuesHead);
}

// The track lets go of its values block: freed now unless a reader holds it.
void leaveValues(float *values)
{
  if (!values)
    return;
  // The returned old word decides who frees. If it was 0, nobody holds the block and it goes now.
  // If it was 2, the word becomes 0x80000002, and the second keloTrack_releaseValues brings it to
  // kLeft and frees it.
  const uint32_t was = __atomic_fetch_or(headOf(values), kLeft, __ATOMIC_ACQ_REL);
  if ((was & ~kLeft) == 0)
    free(headOf(values));
}

// The acquire load pairs with the decrement in keloTrack_releaseValues: once the count reads 0,
// the reads of former holders are over and the frames may be changed in place.
bool valuesHeld(KeLoTrackSt *t)
{
  return t->mxData && (__atomic_load_n(headOf(t->mxData), __ATOMIC_ACQUIRE) & ~kLeft) != 0;
}

// Before an edit moves frames in place: a held values block is replaced by a
// copy that the track owns alone. False, the track unchanged, without memory
// for the copy.
bool ownValues(KeLoTrackSt *t)
{
  if (!valuesHeld(t))
    return true;
  // The copy takes the whole storage, ring frames included and in slot order, so ringTail remains
  // valid for the new block.
  const size_t n = (size_t)storageOf(t) * (size_t)keloTrack_getValuesPerFrame(t);
  float *copy = newValues(n, false);
  if (!copy)
    return false;
  memcpy(copy, t->mxData, n * sizeof(float));
  float *held = t->mxData;
  // The copy is complete before its address is published, and the old block is let go only
  // afterwards, so mxData does not point to a block that the track has already left.
  __atomic_store_n(&t->mxData, copy, __ATOMIC_RELEASE);
  leaveValues(held);
  return true;
}

// The values block resized from `from` to `to` floats, the new ones zeroed; a
// failed shrink keeps the larger block. A held block is left to its holders.
bool resizeValues(KeLoTrackSt *t, size_t from, size_t to)
{
  // The sizes count floats, not frames. A track without values counts as done, which lets
  // keloTrack_setCapacity call this for tracks of every kind it accepts.
  if (!t->mxData || from == to)
    return true;
  if (to > (SIZE_MAX - kValuesHead) / sizeof(float))
    return false;
  if (valuesHeld(t)) {
    float *copy = newValues(to, false);
    if (!copy)
      return to < from;
    // The held block cannot go through realloc, which might move or free it under its readers. The
    // common part is copied and a grown part is zeroed; when shrinking, `to - kept` is 0 and the
    // memset does nothing.
    const size_t kept = std::min(from, to);
    memcpy(copy, t->mxData, kept * sizeof(float));
    memset(copy + kept, 0, (to - kept) * sizeof(float));
    float *held = t->mxData;
    __atomic_store_n(&t->mxData, copy, __ATOMIC_RELEASE);
    leaveValues(held);
    return true;
  }
  // realloc gets the start of the header, not mxData, which points 64 bytes into the allocation.
  // The header moves along with its count of 0. On failure the old block is untouched, so a shrink
  // can still be reported as done.
  char *p = static_cast<char *>(realloc(headOf(t->mxData), kValuesHead + to * sizeof(float)));
  if (!p)
    return to < from;
  float *v = reinterpret_cast<float *>(p + kValuesHead);
  if (to > from) {
    adviseHugePages(p, kValuesHead + to * sizeof(float));
    memset(v + from, 0, (to - from) * sizeof(float));
  }
  t->mxData = v;
  return true;
}

} // namespace

// Also gives 1 for a track without a values block, since there is nothing to copy. 0 means a null
// track or no memory for the copy.
int keloTrack_ownValues(KeLoTrackSt *track)
{
  return track && ownValues(track) ? 1 : 0;
}

// Each successful call needs one keloTrack_releaseValues with the pointer returned here. The
// track's mxData will not do for that, as an edit may have switched the track to a copy in the
// meantime.
float *keloTrack_holdValues(KeLoTrackSt *t)
{
  if (!t || !t->mxData)
    return nullptr;
  __atomic_add_fetch(headOf(t->mxData), 1u, __ATOMIC_ACQ_REL);
  return t->mxData;
}

// The result equals kLeft when the count has reached 0 and the track is gone from the block. A
// count that falls from 1 to 0 without the flag gives 0, and the block stays with its track.
void keloTrack_releaseValues(float *values)
{
  if (values && __atomic_sub_fetch(headOf(values), 1u, __ATOMIC_ACQ_REL) == kLeft)
    free(headOf(values));
}

// Returns the number of storage frames, which is 0 for a track without data, or -1 with no blocks
// left allocated. It expects a record fresh from keloTrack_initStruct, since it overwrites block
// pointers without freeing what they held.
int keloTrack_initVectors(KeLoTrackSt *t, int capacity, int ringSize, int rows, int cols, int type,
                          int timeTagged, int varRows)
{
  // The type word holds the type in its low 16 bits and the elements per frame in the 15 bits
  // above: 0x00030002 is type 2 with 3 elements. A word below 65536 has no element count and means
  // one element; keloTrack_trackTypeWord builds the same word.
  int nonNumType = type & 0xffff;
  int elements = (unsigned int)type < 65536u ? 1 : (int)(((unsigned int)type >> 16) & 0x7fff);
  if (elements < 1)
    elements = 1;
  // A track with neither rows, columns, elements nor time tags gets a capacity of 0 and so no
  // blocks, whatever capacity was asked for. Row counts alone do not make it a track with data.
  bool hasData = rows > 0 || cols > 0 || nonNumType != 0 || timeTagged;
  int maxSize = 0;
  if (hasData)
    maxSize = capacity < KELO_MIN_CAPACITY ? KELO_MIN_CAPACITY : capacity;
  int ring = ringSize > 0 ? ringSize : 0;
  long long storageLL = (long long)maxSize + ring;
  // With frame numbers up to half of INT_MAX, the sum of two of them still fits an int.
  if (storageLL > INT_MAX / 2)
    return -1;
  int storage = (int)storageLL;
  // Every block of the track, checked before anything changes.
  const bool values = rows >= 1 && cols >= 1 && storage > 0;
  if (!keloSize_fits(blockBytes(storage, values ? rows : 0, values ? cols : 0, varRows, timeTagged,
                                nonNumType != 0 ? elements : 0)))
    return -1;
  const long long valueCount = values ? (long long)storage * rows * cols : 0;

  t->maxSize = maxSize;
  t->ringSize = ringSize > 0 ? ringSize : -1;
  t->isRing = ringSize > 0 ? 1 : 0;
  t->mxRowsRequested = rows;
  t->mxColsRequested = cols;

  bool failed = false;
  if (values) {
    t->mxData = newValues((size_t)valueCount, true);
    if (t->mxData) {
      t->mxRows = rows;
      t->mxCols = cols;
    } else
      failed = true;
  }
  if (!failed && varRows && storage > 0) {
    t->mxVarRows = static_cast<int *>(zeroedBlock((size_t)storage, sizeof(int)));
    failed = !t->mxVarRows;
  }
  if (!failed && timeTagged && storage > 0) {
    t->timeTags = static_cast<double *>(zeroedBlock((size_t)storage, sizeof(double)));
    failed = !t->timeTags;
  }
  if (!failed && nonNumType != 0 && storage > 0) {
    t->nonNumerics = static_cast<void **>(calloc((size_t)storage * elements, sizeof(void *)));
    failed = !t->nonNumerics;
    if (!failed) {
      // The type is recorded once its array exists, so handlersOf finds handlers further down only
      // for a track that has elements to hand them.
      t->nonNumType = nonNumType;
      t->nonNumElements = elements;
    }
  }
  // A failure skips the remaining allocations. Blocks not reached are still null, which free
  // accepts. No handler has run yet at this point, so there is no user data to give back.
  if (failed) {
    leaveValues(t->mxData);
    free(t->mxVarRows);
    free(t->timeTags);
    free(t->nonNumerics);
    t->mxData = nullptr;
    t->mxVarRows = nullptr;
    t->timeTags = nullptr;
    t->nonNumerics = nullptr;
    t->mxRows = t->mxCols = 0;
    t->nonNumType = 0;
    t->nonNumElements = 0;
    return -1;
  }
  // createData comes first because initElements is handed the user data that it sets up.
  if (const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t)) {
    if (h->createData)
      h->createData(&t->nonNumUserData, t);
    // the element handlers cover the whole storage, ring frames included
    if (h->initElements)
      h->initElements(t->nonNumUserData, t->nonNumerics, (long)t->nonNumElements * storage);
  }
  return storage;
}

// Undoes the handler calls in reverse: the elements are freed while the user data they are passed
// with still exists. A caller needs no check for missing blocks.
void keloTrack_deinitVectors(KeLoTrackSt *t)
{
  if (const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t)) {
    if (h->freeElements && t->nonNumerics)
      h->freeElements(t->nonNumUserData, t->nonNumerics, (long)t->nonNumElements * storageOf(t));
    if (h->freeData)
      h->freeData(t->nonNumUserData);
    t->nonNumUserData = nullptr;
  }
  // A reader may outlive the track, so the values are left rather than freed; the last
  // keloTrack_releaseValues then frees them.
  leaveValues(t->mxData);
  free(t->mxVarRows);
  free(t->timeTags);
  free(t->nonNumerics);
  t->mxData = nullptr;
  t->mxVarRows = nullptr;
  t->timeTags = nullptr;
  t->nonNumerics = nullptr;
}

// ---------------------------------------------------------------- lifetime

KeLoTrackSt *keloTrack_createEmptyRing(int capacity, int ringSize, int rows, int cols, int type,
                                       int timeTagged, int varRows)
{
  auto *t = static_cast<KeLoTrackSt *>(malloc(sizeof(KeLoTrackSt)));
  if (!t)
    return nullptr;
  if (!keloTrack_initStruct(t)) {
    destroyStruct(t);
    free(t);
    return nullptr;
  }
  if (keloTrack_initVectors(t, capacity, ringSize, rows, cols, type, timeTagged, varRows) < 0) {
    destroyStruct(t);
    free(t);
    return nullptr;
  }
  return t;
}

KeLoTrackSt *keloTrack_createEmpty(int capacity, int rows, int cols, int type, int timeTagged,
                                   int varRows)
{
  return keloTrack_createEmptyRing(capacity, -1, rows, cols, type, timeTagged, varRows);
}

// Packs type and element count as keloTrack_initVectors unpacks them: type 2 with 3 elements gives
// 0x00030002. A single element gives the bare type number.
int keloTrack_trackTypeWord(const KeLoTrackSt *t)
{
  if (t->nonNumType == 0)
    return 0;
  return t->nonNumElements > 1 ? (t->nonNumElements << 16) | t->nonNumType : t->nonNumType;
}

KeLoTrackSt *keloTrack_cloneEmpty(KeLoTrackSt *src)
{
  if (!src)
    return nullptr;
  // Cloning writes to the source as well: its ring is unrolled and its ring time set to 0, so the
  // caller needs the same right to it as for an edit.
  keloTrack_resetRingOnly(src);
  keloTrack_storeRingTime(src, 0.0);
  // The requested rows and columns are passed on rather than mxRows and mxCols, which are 0 in a
  // track without a values block. The clone thus records the same request as its source.
  KeLoTrackSt *t = keloTrack_createEmptyRing(src->maxSize, src->ringSize, src->mxRowsRequested,
                                             src->mxColsRequested, keloTrack_trackTypeWord(src),
                                             src->timeTags != nullptr, src->mxVarRows != nullptr);
  // A clone without all the info of its source is none.
  if (t && !keloTrack_copySetup(t, src)) {
    keloTrack_delete(t);
    t = nullptr;
  }
  return t;
}

KeLoTrackSt *keloTrack_cloneModified(KeLoTrackSt *src, int capacity, int rows, int cols, int type,
                                     int timeTagged, int varRows, int ringSize)
{
  if (!src)
    return nullptr;
  // keloTrack_copyVectors reads storage frames from 0 upwards, which are the logical frames only
  // while the tail is 0.
  keloTrack_resetRingOnly(src);
  keloTrack_storeRingTime(src, 0.0);
  KeLoTrackSt *t =
      keloTrack_createEmptyRing(capacity, ringSize, rows, cols, type, timeTagged, varRows);
  if (!t)
    return nullptr;
  // Frames go before the setup, because keloTrack_copySetup may rebuild the label index from the
  // labels that the new track holds by then.
  keloTrack_copyVectors(t, src, capacity);
  if (!keloTrack_copySetup(t, src)) {
    keloTrack_delete(t);
    return nullptr;
  }
  return t;
}

void keloTrack_delete(KeLoTrackSt *t)
{
  if (!t)
    return;
  // Listeners go first, while the record and listenerLock are still whole. The reference count is
  // not consulted here; keloTrack_release calls this when the count reaches 0.
  keloListenerRemoveAll(&t->listeners, &t->listenerLock);
  keloTrack_deinitVectors(t);
  destroyStruct(t);
  free(t);
}

int keloTrack_retain(KeLoTrackSt *t)
{
  if (!t)
    return 0;
  return __atomic_add_fetch(&t->refCount, 1, __ATOMIC_ACQ_REL);
}

// A result of 0 for a non-null track means that it has been deleted and the pointer must not be
// used again. A new track starts at 0, so releasing it without a retain gives -1 and deletes
// nothing.
int keloTrack_release(KeLoTrackSt *t)
{
  if (!t)
    return 0;
  int n = __atomic_sub_fetch(&t->refCount, 1, __ATOMIC_ACQ_REL);
  if (n == 0)
    keloTrack_delete(t);
  return n;
}

int keloTrack_checkKind(const KeLoTrackSt *a, const KeLoTrackSt *b)
{
  if (!a || !b)
    return 0;
  // The negations compare whether a block exists, not its address. Rows, capacity, element count
  // and sampling may differ between tracks of the same kind.
  return (!a->mxData == !b->mxData) && (!a->timeTags == !b->timeTags) &&
         (!a->mxVarRows == !b->mxVarRows) && a->nonNumType == b->nonNumType &&
         a->mxCols == b->mxCols;
}

namespace {

bool sameInfo(const KeLoHashSt *a, const KeLoHashSt *b)
{
  if (a->numEntries != b->numEntries)
    return false;
  const KeLoHashEntrySt *x = a->first, *y = b->first;
  // Both tables are walked in entry order, so the same entries in another order count as
  // different. Symbols are compared by address and floats by their bits: a NaN equals the same
  // NaN, while 0.0 and -0.0 differ. A value that is neither integer, float nor symbol makes the
  // result false.
  for (; x && x != &a->end; x = x->orderNext, y = y->orderNext) {
    if (!y || y == &b->end || !keloHash_keysEqual(&x->key, &y->key) ||
        x->value.a_type != y->value.a_type)
      return false;
    const t_atom &u = x->value, &v = y->value;
    if ((u.a_type == A_LONG && u.a_w.w_long != v.a_w.w_long) ||
        (u.a_type == A_FLOAT && memcmp(&u.a_w.w_float, &v.a_w.w_float, sizeof(double)) != 0) ||
        (u.a_type == A_SYM && u.a_w.w_sym != v.a_w.w_sym) ||
        (u.a_type != A_LONG && u.a_type != A_FLOAT && u.a_type != A_SYM))
      return false;
  }
  return true;
}

} // namespace

int keloTrack_isEmptyCopyOf(const KeLoTrackSt *empty, const KeLoTrackSt *src)
{
  if (empty == src)
    return empty && empty->size == 0 ? 1 : 0;
  if (!empty || !src)
    return 0;
  // A ring clone resets the source's ring; user-type data cannot be compared.
  if (src->ringSize > 0 || empty->ringSize != src->ringSize || src->ringTime != 0.0 ||
      src->nonNumUserData || empty->nonNumUserData || empty->size != 0)
    return 0;
  // The rate is raised to the minimum and the offset chosen the same way as in
  // keloTrack_copySetup, so the comparison is with what a fresh clone would hold, not with the raw
  // fields of the source.
  double rate = src->sampleRate;
  if (!(rate >= KELO_MIN_SAMPLE_RATE))
    rate = KELO_MIN_SAMPLE_RATE;
  const double offset = src->timeTags ? 0.0 : src->sampleOffset;
  if (empty->maxSize != src->maxSize || empty->mxRowsRequested != src->mxRowsRequested ||
      empty->mxColsRequested != src->mxColsRequested || empty->mxRows != src->mxRows ||
      empty->mxCols != src->mxCols || !empty->mxData != !src->mxData ||
      keloTrack_trackTypeWord(empty) != keloTrack_trackTypeWord(src) ||
      !empty->timeTags != !src->timeTags || !empty->mxVarRows != !src->mxVarRows ||
      memcmp(&empty->sampleRate, &rate, sizeof rate) != 0 ||
      (!empty->timeTags && memcmp(&empty->sampleOffset, &offset, sizeof offset) != 0) ||
      empty->labelIndexActive != src->labelIndexActive)
    return 0;
  // `empty` is never written: only the source's info is locked, so that no
  // two info locks are held at once here.
  rwRead(&const_cast<KeLoTrackSt *>(src)->infoLock);
  const bool same = sameInfo(&empty->info, &src->info);
  rwUnlock(&const_cast<KeLoTrackSt *>(src)->infoLock);
  return same ? 1 : 0;
}

int keloTrack_getStorageSize(const KeLoTrackSt *t)
{
  return t ? storageOf(t) : 0;
}

int keloTrack_getValuesPerFrame(const KeLoTrackSt *t)
{
  if (!t || !t->mxData)
    return 0;
  // Within int for every track that could be made.
  long long n = keloSize_product(t->mxRows, t->mxCols, sizeof(float));
  return n >= 0 && n <= INT_MAX ? (int)n : 0;
}

// Counts the whole storage, ring frames and unused capacity included, with the sum that
// keloTrack_initVectors checks. The header in front of the values is not part of it.
long long keloTrack_getStorageBytes(const KeLoTrackSt *t)
{
  if (!t)
    return 0;
  return blockBytes(storageOf(t), t->mxData ? t->mxRows : 0, t->mxData ? t->mxCols : 0,
                    t->mxVarRows != nullptr, t->timeTags != nullptr,
                    t->nonNumerics ? t->nonNumElements : 0);
}

// ---------------------------------------------------------------- segments

void keloTrack_insertVectorSegment(KeLoTrackSt *t, int a, int n, int end, double timeShift)
{
  // Frame numbers here are storage frames and `end` is the first one not in use. With a = 2, n = 3
  // and end = 10, frames 2 to 9 move to 5 to 12 and frames 2 to 4 are cleared. Sizes and change
  // flags are left to the caller.
  int st = storageOf(t);
  if (n <= 0 || a < 0 || a > end || end + n > st)
    return;
  int moved = end - a;
  // Frames that move are written to a copy when another thread reads them.
  if (moved > 0 && !ownValues(t))
    return;
  if (int fv = valsPerFrame(t)) {
    memmove(&t->mxData[(size_t)(a + n) * fv], &t->mxData[(size_t)a * fv],
            sizeof(float) * (size_t)moved * fv);
    memset(&t->mxData[(size_t)a * fv], 0, sizeof(float) * (size_t)n * fv);
  }
  if (t->mxVarRows) {
    memmove(&t->mxVarRows[a + n], &t->mxVarRows[a], sizeof(int) * (size_t)moved);
    memset(&t->mxVarRows[a], 0, sizeof(int) * (size_t)n);
  }
  if (t->timeTags) {
    memmove(&t->timeTags[a + n], &t->timeTags[a], sizeof(double) * (size_t)moved);
    if (timeShift != 0.0)
      for (int i = a + n; i < end + n; ++i)
        t->timeTags[i] += timeShift;
    // New frames take the tag of the frame before them, or 0 at the start, so that inserting after
    // a frame at 40 does not make the tags run backwards.
    double prev = a > 0 ? t->timeTags[a - 1] : 0.0;
    for (int i = a; i < a + n; ++i)
      t->timeTags[i] = prev;
  }
  if (t->nonNumerics) {
    int el = t->nonNumElements;
    const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t);
    if (h && h->resize) {
      // One call has the handler both move the later elements and prepare the new ones. A positive
      // count inserts, a negative one removes.
      h->resize(t->nonNumUserData, t->nonNumerics, (long)a * el, (long)n * el);
    } else {
      memmove(&t->nonNumerics[(size_t)(a + n) * el], &t->nonNumerics[(size_t)a * el],
              sizeof(void *) * (size_t)moved * el);
      memset(&t->nonNumerics[(size_t)a * el], 0, sizeof(void *) * (size_t)n * el);
    }
  }
}

void keloTrack_removeVectorSegment(KeLoTrackSt *t, int a, int n, int end, double timeShift)
{
  if (n <= 0 || a < 0 || a + n > end || end > storageOf(t))
    return;
  // With a = 2, n = 3 and end = 10, the 5 frames 5 to 9 move down to 2 to 6 and frames 7 to 9 are
  // cleared. Unlike an insertion at the end, a removal there still writes to the values, so the
  // block must be owned even when nothing moves.
  int moved = end - a - n;
  if (!ownValues(t))
    return;
  if (int fv = valsPerFrame(t)) {
    memmove(&t->mxData[(size_t)a * fv], &t->mxData[(size_t)(a + n) * fv],
            sizeof(float) * (size_t)moved * fv);
    memset(&t->mxData[(size_t)(end - n) * fv], 0, sizeof(float) * (size_t)n * fv);
  }
  if (t->mxVarRows) {
    memmove(&t->mxVarRows[a], &t->mxVarRows[a + n], sizeof(int) * (size_t)moved);
    memset(&t->mxVarRows[end - n], 0, sizeof(int) * (size_t)n);
  }
  if (t->timeTags) {
    memmove(&t->timeTags[a], &t->timeTags[a + n], sizeof(double) * (size_t)moved);
    for (int i = a; i < a + moved; ++i)
      t->timeTags[i] += timeShift;
    memset(&t->timeTags[end - n], 0, sizeof(double) * (size_t)n);
  }
  if (t->nonNumerics) {
    int el = t->nonNumElements;
    const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t);
    if (h && h->resize) {
      // For a removal the position is the one just past the removed elements: taking out frames 2
      // to 4 with one element each passes 5 and -3. keloTrack_setSize follows the same rule when
      // it shrinks.
      h->resize(t->nonNumUserData, t->nonNumerics, (long)(a + n) * el, -(long)n * el);
    } else {
      memmove(&t->nonNumerics[(size_t)a * el], &t->nonNumerics[(size_t)(a + n) * el],
              sizeof(void *) * (size_t)moved * el);
      memset(&t->nonNumerics[(size_t)(end - n) * el], 0, sizeof(void *) * (size_t)n * el);
    }
  }
}

void keloTrack_copyNonNumericData(KeLoTrackSt *dst, int dstFrame, KeLoTrackSt *src, int srcFrame,
                                  int count)
{
  // Different types or ranges outside either storage copy nothing, without a report to the caller.
  // The frames are storage frames, not logical ones.
  if (!dst || !src || dst->nonNumType == 0 || dst->nonNumType != src->nonNumType || count <= 0)
    return;
  if (!dst->nonNumerics || !src->nonNumerics || dstFrame < 0 || srcFrame < 0)
    return;
  if (dstFrame + count > storageOf(dst) || srcFrame + count > storageOf(src))
    return;
  int fd = dst->nonNumElements, fs = src->nonNumElements;
  if (dst->nonNumType == KELO_NONNUM_LABEL) {
    // Equal element counts make the range one contiguous run. Otherwise frames are copied one at a
    // time: with 2 elements in the source and 3 in the destination, two are copied and the third
    // is set to null.
    if (fd == fs) {
      memmove(&dst->nonNumerics[(size_t)dstFrame * fd], &src->nonNumerics[(size_t)srcFrame * fs],
              sizeof(void *) * (size_t)count * fd);
    } else {
      int common = std::min(fd, fs);
      for (int f = 0; f < count; ++f) {
        void **d = &dst->nonNumerics[(size_t)(dstFrame + f) * fd];
        void **s = &src->nonNumerics[(size_t)(srcFrame + f) * fs];
        memmove(d, s, sizeof(void *) * (size_t)common);
        for (int e = common; e < fd; ++e)
          d[e] = nullptr;
      }
    }
    return;
  }
  const KeLoNonNumUserTypeHandlersSt *h = handlersOf(dst);
  if (!h || !h->copyElements)
    return;
  if (fd == fs) {
    long dp = (long)dstFrame * fd, sp = (long)srcFrame * fs;
    h->copyElements(dst->nonNumUserData, &dst->nonNumerics[dp], dp, src->nonNumUserData,
                    &src->nonNumerics[sp], sp, (long)count * fd);
    return;
  }
  int common = std::min(fd, fs);
  for (int f = 0; f < count; ++f) {
    long dp = (long)(dstFrame + f) * fd, sp = (long)(srcFrame + f) * fs;
    h->copyElements(dst->nonNumUserData, &dst->nonNumerics[dp], dp, src->nonNumUserData,
                    &src->nonNumerics[sp], sp, common);
    if (fd > fs)
      h->copyElements(dst->nonNumUserData, &dst->nonNumerics[dp + common], dp + common, nullptr,
                      nullptr, 0, fd - fs);
  }
}

// Copies frame values reshaped from the source frame to the destination frame.
static void copyFrameValues(KeLoTrackSt *dst, int df, const KeLoTrackSt *src, int sf)
{
  if (!dst->mxData)
    return;
  int dr = dst->mxRows, dc = dst->mxCols;
  float *d = &dst->mxData[(size_t)df * dr * dc];
  if (!src->mxData) {
    memset(d, 0, sizeof(float) * (size_t)dr * dc);
    return;
  }
  int sr = src->mxRows, sc = src->mxCols;
  const float *s = &src->mxData[(size_t)sf * sr * sc];
  if (sr == dr && sc == dc) {
    memmove(d, s, sizeof(float) * (size_t)dr * dc);
    return;
  }
  // Rows and columns common to both shapes keep their place and the rest becomes 0. From 3 x 2 to
  // 2 x 3, the first two rows keep their two columns and the third column is zero.
  int rr = std::min(sr, dr), cc = std::min(sc, dc);
  for (int r = 0; r < dr; ++r)
    for (int c = 0; c < dc; ++c)
      d[(size_t)r * dc + c] = (r < rr && c < cc) ? s[(size_t)r * sc + c] : 0.0f;
}

void keloTrack_copyVectors(KeLoTrackSt *dst, KeLoTrackSt *src, int n)
{
  if (!dst || !src)
    return;
  // Copies from storage frame 0 on both sides, so neither track may have a wrapped ring. The count
  // is limited by the committed source frames and the destination's capacity; a negative count
  // copies nothing but still sets the size to 0.
  n = std::min(std::min(n, src->size), dst->maxSize);
  if (n < 0)
    n = 0;
  if (dst->mxData && src->mxData && dst->mxRows == src->mxRows && dst->mxCols == src->mxCols) {
    memcpy(dst->mxData, src->mxData, sizeof(float) * (size_t)n * (size_t)valsPerFrame(dst));
  } else if (dst->mxData) {
    for (int f = 0; f < n; ++f)
      copyFrameValues(dst, f, src, f);
  }
  if (dst->mxVarRows) {
    for (int f = 0; f < n; ++f)
      dst->mxVarRows[f] = src->mxVarRows ? src->mxVarRows[f] : dst->mxRows;
  }
  // A source without tags has its frame times written out as tags: with a period of 10 and an
  // offset of 5, frame 3 gets 35.
  if (dst->timeTags) {
    for (int f = 0; f < n; ++f)
      dst->timeTags[f] =
          src->timeTags ? src->timeTags[f] : f * src->samplePeriod + src->sampleOffset;
  }
  if (dst->nonNumType != 0 && dst->nonNumType == src->nonNumType && n > 0) {
    const KeLoNonNumUserTypeHandlersSt *h = handlersOf(dst);
    // Asks the user type for n frames of elements from position 0 before they are copied over,
    // which suits a destination that holds no frames yet.
    if (h && h->resize)
      h->resize(dst->nonNumUserData, dst->nonNumerics, 0, (long)n * dst->nonNumElements);
    keloTrack_copyNonNumericData(dst, 0, src, 0, n);
  }
  keloTrack_storeSize(dst, n);
  dst->pendingSize = n;
}

int keloTrack_copyVectorSegment(KeLoTrackSt *dst, int dstFrame, KeLoTrackSt *src, int srcFrame,
                                int count, double timeShift)
{
  if (!dst || !src || dstFrame < 0 || srcFrame < 0)
    return 0;
  // The source ends at its committed size, the destination at its capacity, so the copy may extend
  // the destination. Each frame goes through mapFrame, which lets it work on wrapped rings, unlike
  // keloTrack_copyVectors.
  count = std::min(count, src->size - srcFrame);
  count = std::min(count, dst->maxSize - dstFrame);
  if (count <= 0)
    return 0;
  for (int f = 0; f < count; ++f) {
    int df = mapFrame(dst, dstFrame + f), sf = mapFrame(src, srcFrame + f);
    copyFrameValues(dst, df, src, sf);
    if (dst->mxVarRows)
      dst->mxVarRows[df] = src->mxVarRows ? src->mxVarRows[sf] : dst->mxRows;
    if (dst->timeTags) {
      double tt = src->timeTags ? src->timeTags[sf]
                                : (srcFrame + f) * src->samplePeriod + src->sampleOffset;
      dst->timeTags[df] = timeShift != 0.0 ? tt + timeShift : tt;
    }
  }
  // Elements are copied as one run of storage frames, which matches the logical frames only while
  // both tails are 0.
  if (loadTail(dst) == 0 && loadTail(src) == 0)
    keloTrack_copyNonNumericData(dst, dstFrame, src, srcFrame, count);
  int end = dstFrame + count;
  if (end > dst->pendingSize)
    dst->pendingSize = end;
  if (end > dst->size)
    keloTrack_storeSize(dst, end);
  return count;
}

int keloTrack_copySetup(KeLoTrackSt *dst, KeLoTrackSt *src)
{
  if (!dst || !src || dst == src)
    return 1;
  // The negated comparison also catches a NaN rate, which a plain `rate < minimum` would let
  // through. The period is derived from the rate so that the two agree.
  double rate = src->sampleRate;
  if (!(rate >= KELO_MIN_SAMPLE_RATE))
    rate = KELO_MIN_SAMPLE_RATE;
  dst->sampleRate = rate;
  dst->samplePeriod = 1000.0 / rate;
  dst->changeFlags |= KELO_CHANGED_SAMPLING;
  if (!dst->timeTags)
    dst->sampleOffset = src->timeTags ? 0.0 : src->sampleOffset;
  // The ring size is part of the storage made at creation: it is kept.
  dst->isRing = dst->ringSize > 0 ? 1 : 0;

  lockInfos(src, false, dst, true);
  const int copied = keloHash_copy(&dst->info, &src->info);
  rwUnlock(&dst->infoLock);
  rwUnlock(&src->infoLock);

  // The index takes over the source's active state, not its entries: they are built from the
  // labels the destination holds.
  if (dst->nonNumType == KELO_NONNUM_LABEL && dst->labelIndexActive != src->labelIndexActive) {
    rwWrite(&dst->labelIndexLock);
    if (src->labelIndexActive) {
      dst->labelIndexActive = 1;
      keloTrack_labelIndexRebuild(dst);
    } else {
      keloHash_clear(&dst->labelIndex);
      dst->labelIndexActive = 0;
    }
    rwUnlock(&dst->labelIndexLock);
  }
  if (dst->nonNumType == src->nonNumType && src->nonNumUserData) {
    const KeLoNonNumUserTypeHandlersSt *h = handlersOf(dst);
    if (h && h->copyData)
      h->copyData(dst->nonNumUserData, src->nonNumUserData);
  }
  return copied;
}

// ---------------------------------------------------------------- labels

void keloTrack_labelIndexEnter(KeLoTrackSt *t, t_symbol *label, int frame)
{
  if (emptyLabel(label))
    return;
  if (frame < 0)
    frame = 0;
  t_atom key = symAtom(label);
  int v;
  int nv;
  if (!labelEntry(t, label, &v))
    nv = frame;
  else if (v >= 0)
    nv = v == frame ? frame : severalMark(frame);
  else if (entryFrame(v) < frame)
    return;
  else
    nv = severalMark(frame); // held by several frames: the mark is kept
  t_atom val = longAtom(nv);
  keloHash_insert(&t->labelIndex, &key, &val);
}

// Takes no lock itself; the callers here hold labelIndexLock for writing. Committed frames alone
// are entered, each by its first element, so the label of a pending frame has to be entered
// separately.
void keloTrack_labelIndexRebuild(KeLoTrackSt *t)
{
  keloHash_clear(&t->labelIndex);
  if (t->nonNumType != KELO_NONNUM_LABEL || !t->nonNumerics)
    return;
  int el = t->nonNumElements;
  for (int f = 0; f < t->size; ++f)
    keloTrack_labelIndexEnter(
        t, static_cast<t_symbol *>(t->nonNumerics[(size_t)mapFrame(t, f) * el]), f);
}

// Returns -1 for an empty or unknown label and then leaves `unique` untouched. Otherwise the sign
// of the entry tells whether one frame holds the label or several do.
int keloTrack_labelIndexLookup(KeLoTrackSt *t, t_symbol *label, int *unique)
{
  int v;
  if (emptyLabel(label) || !labelEntry(t, label, &v))
    return -1;
  if (unique)
    *unique = v >= 0 ? 1 : 0;
  return entryFrame(v);
}

// ---------------------------------------------------------------- ring

void keloTrack_resetRingOnly(KeLoTrackSt *t)
{
  if (!t)
    return;
  int tail = loadTail(t);
  int st = storageOf(t);
  if (tail <= 0 || st <= 0 || t->ringSize <= 0)
    return;
  tail %= st;
  // Without memory for a copy of values another thread reads, the ring stays.
  if (!ownValues(t))
    return;
  // The arrays turn by the same distance, so the values, time tag and row count of a frame stay
  // together. The tail goes to 0 after that, which makes mapFrame return frames unchanged.
  rotateArray(t->mxData, valsPerFrame(t), st, tail);
  rotateArray(t->timeTags, 1, st, tail);
  rotateArray(t->mxVarRows, 1, st, tail);
  if (t->nonNumerics && !handlersOf(t))
    rotateArray(t->nonNumerics, t->nonNumElements, st, tail);
  int expected = loadTail(t);
  __atomic_compare_exchange_n(&t->ringTail, &expected, 0, false, __ATOMIC_ACQ_REL,
                              __ATOMIC_ACQUIRE);
}

int keloTrack_getIndexInRing(const KeLoTrackSt *t, int index)
{
  if (!t)
    return index;
  int tail = loadTail(t);
  int st = storageOf(t);
  if (t->ringSize > 0 && tail > 0 && st > 0) {
    // Accepts negative indexes too: with 101 storage frames and a tail of 3, index -5 gives -2,
    // which C++ leaves negative after the modulo, and adding 101 makes it slot 99.
    long long m = ((long long)index + tail) % st;
    return (int)(m < 0 ? m + st : m);
  }
  return index;
}

void keloTrack_ringAppend(KeLoTrackSt *t, const double *timeTags, const float *values, int vals,
                          int numFrames, int accumulate)
{
  if (!t || numFrames <= 0 || t->maxSize <= 0)
    return;
  int st = storageOf(t);
  int fv = valsPerFrame(t);
  if (vals < 0)
    vals = fv;
  // Frames that still fit in the capacity are reserved and cleared in one go; the loop then fills
  // them. With 98 of 100 frames in use and 5 arriving, 2 are reserved and the other 3 go over the
  // ring.
  int fit = std::min(numFrames, t->maxSize - t->pendingSize);
  if (fit > 0) {
    int old = t->pendingSize;
    keloTrack_insertVectorSegment(t, old, fit, old, 0.0);
    t->pendingSize += fit;
    setChanged(t, KELO_CHANGED_APPENDED, old, fit);
  }
  int i = t->size;
  int n = std::min(vals, fv);
  for (int j = 0; j < numFrames; ++j) {
    int slot;
    bool full = i >= t->maxSize;
    if (full && t->ringSize <= 0)
      break; // a track without ring frames keeps what it holds
    if (!full) {
      slot = i;
    } else {
      // The slot after the newest logical frame; with one spare frame
      // this is the spare slot just before the oldest one.
      int tail = loadTail(t);
      // With a capacity of 100 and one ring frame, the first overflow writes slot (0 + 100) % 101
      // = 100 and the tail moves to 1; the next writes slot 0, which has just been dropped.
      slot = (tail + t->maxSize) % st;
    }
    double oldTag = -1.0;
    if (t->timeTags) {
      // The old tag is read before it is overwritten, since the ring time further down is taken
      // from it.
      oldTag = t->timeTags[slot];
      if (timeTags)
        t->timeTags[slot] = timeTags[j];
    }
    if (fv > 0) {
      // The audio thread of a player may read the slot meanwhile (a grain
      // reaching the oldest frames): values are stored atomically, one by one.
      float *d = &t->mxData[(size_t)slot * fv];
      // Incoming frames lie `vals` values apart. If they have fewer values than the track, the
      // rest of the slot becomes 0, even when accumulating; surplus values are skipped. Null input
      // writes zeros.
      const float *s = values ? &values[(size_t)j * (vals > 0 ? vals : 0)] : nullptr;
      int cnt = s ? n : 0;
      for (int k = 0; k < fv; ++k) {
        float v = k < cnt ? (accumulate ? d[k] + s[k] : s[k]) : 0.0f;
        __atomic_store(d + k, &v, __ATOMIC_RELAXED);
      }
    }
    // The tail moves after the slot is complete, so until then readers map frames to the old
    // window. If the exchange fails, `cur` holds the tail found instead and the next one is worked
    // out again.
    if (full) {
      int cur = loadTail(t);
      for (;;) {
        int next = cur + 1 >= st ? 0 : cur + 1;
        if (__atomic_compare_exchange_n(&t->ringTail, &cur, next, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
          break;
      }
      // Without tags each dropped frame moves the ring time on by one period, and
      // keloTrack_getTime adds it: after 3 drops at a period of 10, frame 0 lies 30 later than
      // before.
      if (!t->timeTags)
        keloTrack_storeRingTime(t, t->ringTime + t->samplePeriod);
      else if (oldTag >= 0.0)
        keloTrack_storeRingTime(t, oldTag);
      t->changeFlags |= KELO_CHANGED_RINGDROP;
      if (t->ringDropped < INT_MAX)
        ++t->ringDropped;
    } else {
      ++i;
    }
  }
}

// ---------------------------------------------------------------- size

int keloTrack_setSize(KeLoTrackSt *t, int n)
{
  if (!t)
    return 0;
  keloTrack_resetRingOnly(t);
  keloTrack_storeRingTime(t, 0.0);
  // The request is clipped to the capacity. Size and pending size are both stored below, so the
  // new size counts without a commit; keloTrack_changed is still what tells the listeners.
  n = std::max(0, std::min(n, t->maxSize));
  int old = t->pendingSize;
  if (t->nonNumerics && n != old) {
    int el = t->nonNumElements;
    const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t);
    if (h && h->resize)
      h->resize(t->nonNumUserData, t->nonNumerics, (long)old * el, (long)(n - old) * el);
    else
      clearElementsRange(t, std::min(old, n), std::max(old, n));
  }
  if (n < old)
    setChanged(t, KELO_CHANGED_REMOVED, n, old - n);
  else
    setChanged(t, KELO_CHANGED_APPENDED, old, n - old);
  t->pendingSize = n;
  keloTrack_storeSize(t, n);
  if (n < old && t->labelIndexActive && t->nonNumType == KELO_NONNUM_LABEL) {
    rwWrite(&t->labelIndexLock);
    keloTrack_labelIndexRebuild(t);
    rwUnlock(&t->labelIndexLock);
  }
  return n;
}

int keloTrack_append(KeLoTrackSt *t, int n)
{
  if (!t || n <= 0)
    return 0;
  int old = t->pendingSize;
  // Clipped to the free capacity: with 98 of 100 frames pending, a request for 5 adds 2 and
  // returns 2. The new frames are pending until keloTrack_changed commits them.
  n = std::min(n, t->maxSize - old);
  if (n <= 0)
    return 0;
  if (loadTail(t) > 0)
    keloTrack_resetRingOnly(t);
  keloTrack_insertVectorSegment(t, old, n, old, 0.0);
  t->pendingSize = old + n;
  setChanged(t, KELO_CHANGED_APPENDED, old, n);
  return n;
}

int keloTrack_appendUncleared(KeLoTrackSt *t, int n)
{
  if (!t || n <= 0)
    return 0;
  // The new frames keep whatever the storage held, for a caller that writes them itself. Elements
  // are pointers and need clearing, and a wrapped ring has to be unrolled, so both cases take the
  // ordinary append.
  if (t->nonNumerics || loadTail(t) > 0)
    return keloTrack_append(t, n);
  int old = t->pendingSize;
  n = std::min(n, t->maxSize - old);
  if (n <= 0)
    return 0;
  t->pendingSize = old + n;
  setChanged(t, KELO_CHANGED_APPENDED, old, n);
  return n;
}

namespace {

// One block resized from `from` to `to` elements, the new ones zeroed; a
// failed shrink keeps the larger block.
template <typename T> bool resizeBlock(T **block, size_t from, size_t to)
{
  if (!*block || from == to)
    return true;
  T *p = static_cast<T *>(realloc(*block, to * sizeof(T)));
  if (!p)
    return to < from;
  if (to > from) {
    adviseHugePages(p, to * sizeof(T));
    memset(p + from, 0, (to - from) * sizeof(T));
  }
  *block = p;
  return true;
}

} // namespace

int keloTrack_setCapacity(KeLoTrackSt *t, int capacity)
{
  // A ring maps its frames modulo the storage size, so a new size would misplace wrapped frames;
  // elements have no resizing here. Such tracks, and tracks without capacity, are refused with -1.
  if (!t || t->ringSize > 0 || t->nonNumerics || t->maxSize <= 0)
    return -1;
  capacity = std::max(capacity, KELO_MIN_CAPACITY);
  if (capacity < t->pendingSize || capacity < t->size)
    return -1;
  const int old = t->maxSize;
  if (capacity == old)
    return old;
  if (!keloSize_fits(blockBytes(capacity, t->mxData ? t->mxRows : 0, t->mxData ? t->mxCols : 0,
                                t->mxVarRows != nullptr, t->timeTags != nullptr, 0)))
    return -1;
  const size_t vpf = (size_t)valsPerFrame(t);
  // A failed growth leaves larger blocks behind a capacity that still fits them.
  if (!resizeValues(t, (size_t)old * vpf, (size_t)capacity * vpf) ||
      !resizeBlock(&t->mxVarRows, (size_t)old, (size_t)capacity) ||
      !resizeBlock(&t->timeTags, (size_t)old, (size_t)capacity))
    return -1;
  // Set last, once each block has room for it. A shrink that gets no memory keeps the larger block
  // and counts as done, so no block ends up smaller than the capacity.
  t->maxSize = capacity;
  return capacity;
}

int keloTrack_insert(KeLoTrackSt *t, int index, int n, double timeShift)
{
  if (!t)
    return 0;
  keloTrack_resetRingOnly(t);
  keloTrack_storeRingTime(t, 0.0);
  n = std::min(n, t->maxSize - t->pendingSize);
  if (n <= 0)
    return 0;
  int old = t->pendingSize;
  // Ownership is settled here because keloTrack_insertVectorSegment returns without a sign when it
  // cannot copy, and the sizes below would then count frames that were not inserted.
  if (index >= 0 && index < old && !ownValues(t))
    return 0;
  // An index outside the pending frames means an append, which stays pending and ignores
  // timeShift. An insertion between frames stores the committed size at once.
  if (index < 0 || index >= old) {
    keloTrack_insertVectorSegment(t, old, n, old, 0.0);
    t->pendingSize = old + n;
    setChanged(t, KELO_CHANGED_APPENDED, old, n);
    return n;
  }
  keloTrack_insertVectorSegment(t, index, n, old, timeShift);
  t->pendingSize = old + n;
  keloTrack_storeSize(t, old + n);
  setChanged(t, KELO_CHANGED_INSERTED, index, n);
  if (t->labelIndexActive && t->nonNumType == KELO_NONNUM_LABEL) {
    rwWrite(&t->labelIndexLock);
    keloTrack_labelIndexRebuild(t);
    rwUnlock(&t->labelIndexLock);
  }
  return n;
}

int keloTrack_remove(KeLoTrackSt *t, int index, int n, double timeShift)
{
  if (!t)
    return 0;
  keloTrack_resetRingOnly(t);
  keloTrack_storeRingTime(t, 0.0);
  // A range that starts before frame 0 loses the part outside: index -2 with n = 5 becomes index 0
  // with n = 3.
  if (index < 0) {
    n += index;
    index = 0;
  }
  int old = t->pendingSize;
  if (index > old)
    index = old;
  n = std::min(n, old - index);
  if (n <= 0 || !ownValues(t))
    return 0;
  keloTrack_removeVectorSegment(t, index, n, old, timeShift);
  t->pendingSize = old - n;
  keloTrack_storeSize(t, old - n);
  setChanged(t, KELO_CHANGED_REMOVED, index, n);
  // frames have moved: the index is rebuilt from the remaining frames
  if (t->labelIndexActive && t->nonNumType == KELO_NONNUM_LABEL) {
    rwWrite(&t->labelIndexLock);
    keloTrack_labelIndexRebuild(t);
    rwUnlock(&t->labelIndexLock);
  }
  return n;
}

int keloTrack_copySegment(KeLoTrackSt *t, int dst, int src, int n, double timeShift)
{
  if (!t)
    return 0;
  keloTrack_resetRingOnly(t);
  keloTrack_storeRingTime(t, 0.0);
  int ps = t->pendingSize;
  if (n <= 0 || dst < 0 || src < 0 || dst >= ps || src >= ps)
    return 0;
  // Both ranges must end within the pending frames: with 10 of them, copying 5 frames from 1 to 8
  // copies 2. The ranges may overlap, hence memmove below.
  n = std::min(n, std::min(ps - dst, ps - src));
  if (dst == src)
    return n;
  if (!ownValues(t))
    return 0;
  if (int fv = valsPerFrame(t))
    memmove(&t->mxData[(size_t)dst * fv], &t->mxData[(size_t)src * fv],
            sizeof(float) * (size_t)n * fv);
  if (t->mxVarRows)
    memmove(&t->mxVarRows[dst], &t->mxVarRows[src], sizeof(int) * (size_t)n);
  if (t->timeTags) {
    memmove(&t->timeTags[dst], &t->timeTags[src], sizeof(double) * (size_t)n);
    if (timeShift != 0.0)
      for (int i = dst; i < dst + n; ++i)
        t->timeTags[i] += timeShift;
  }
  if (t->nonNumerics) {
    if (t->nonNumType == KELO_NONNUM_LABEL) {
      int el = t->nonNumElements;
      memmove(&t->nonNumerics[(size_t)dst * el], &t->nonNumerics[(size_t)src * el],
              sizeof(void *) * (size_t)n * el);
    } else if (const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t)) {
      int el = t->nonNumElements;
      if (h->move)
        h->move(t->nonNumUserData, t->nonNumerics, (long)dst * el, (long)src * el, (long)n * el);
      else
        keloTrack_copyNonNumericData(t, dst, t, src, n);
    }
    if (t->labelIndexActive && t->nonNumType == KELO_NONNUM_LABEL) {
      rwWrite(&t->labelIndexLock);
      keloTrack_labelIndexRebuild(t);
      rwUnlock(&t->labelIndexLock);
    }
  }
  return n;
}

// ---------------------------------------------------------------- values and time

float keloTrack_setMatrixElement(KeLoTrackSt *t, int frame, int row, int col, float value)
{
  if (!t || !t->mxData)
    return value;
  // The limit is the capacity, not the size, so pending frames can be filled before they are
  // committed.
  if (frame < 0 || frame >= t->maxSize || row < 0 || row >= t->mxRows || col < 0 ||
      col >= t->mxCols)
    return value;
  int sf = mapFrame(t, frame);
  // Values lie frame by frame, then row by row: with 3 rows and 4 columns, slot 2, row 1, column 2
  // is value (2 * 3 + 1) * 4 + 2 = 30.
  t->mxData[((size_t)sf * t->mxRows + row) * t->mxCols + col] = value;
  t->changeFlags |= KELO_CHANGED_VALUES;
  return value;
}

float keloTrack_getMatrixElement(const KeLoTrackSt *t, int frame, int row, int col)
{
  if (!t || !t->mxData || frame < 0 || row < 0 || row >= t->mxRows || col < 0 || col >= t->mxCols)
    return 0.0f;
  // An ordinary track is readable up to its committed size; a ring track up to its whole storage,
  // spare frames included.
  if (t->ringSize <= 0 ? frame >= t->size : frame >= storageOf(t))
    return 0.0f;
  int sf = mapFrame(t, frame);
  return t->mxData[((size_t)sf * t->mxRows + row) * t->mxCols + col];
}

double keloTrack_setTimeTag(KeLoTrackSt *t, int frame, double time)
{
  if (!t || !t->timeTags || frame < 0 || frame >= t->maxSize)
    return time;
  // The time is held between the neighbouring tags, as the search in keloTrack_getCurrentIndex
  // needs tags that do not decrease. Between 10 and 20 a time of 25 is stored as 20, and the
  // stored time is returned.
  if (frame > 0) {
    double prev = t->timeTags[mapFrame(t, frame - 1)];
    if (time < prev)
      time = prev;
  }
  if (frame < t->size - 1) {
    double next = t->timeTags[mapFrame(t, frame + 1)];
    if (time > next)
      time = next;
  }
  if (time > t->sampleOffset)
    t->sampleOffset = 0.0;
  t->timeTags[mapFrame(t, frame)] = time;
  return time;
}

double keloTrack_getTimeTag(const KeLoTrackSt *t, int frame)
{
  if (!t || !t->timeTags)
    return 0.0;
  int st = storageOf(t);
  if (st <= 0)
    return 0.0;
  frame = std::max(0, std::min(frame, st - 1));
  return t->timeTags[mapFrame(t, frame)];
}

double keloTrack_getTime(const KeLoTrackSt *t, int frame)
{
  if (!t)
    return 0.0;
  if (t->timeTags)
    return keloTrack_getTimeTag(t, frame);
  // The ring time accounts for dropped frames: an offset of 5, a period of 10 and a ring time of
  // 30 put frame 2 at 55.
  return t->sampleOffset + frame * t->samplePeriod + t->ringTime;
}

double keloTrack_getDuration(const KeLoTrackSt *t, int durationColumn)
{
  if (!t)
    return 0.0;
  if (!t->timeTags)
    return t->size * t->samplePeriod + t->sampleOffset;
  if (t->size <= 0)
    return t->sampleOffset;
  double last = keloTrack_getTimeTag(t, t->size - 1);
  // In a track with tags the offset acts as a lower bound for the duration. Otherwise the last tag
  // counts, plus the last frame's value in the first row of the duration column if one is given.
  if (t->sampleOffset > last)
    return t->sampleOffset;
  if (durationColumn >= 0)
    last += keloTrack_getMatrixElement(t, t->size - 1, 0, durationColumn);
  return last;
}

int keloTrack_getCurrentIndex(const KeLoTrackSt *t, int hint, double time)
{
  if (!t)
    return -1;
  int n = t->size;
  if (n <= 0)
    return -1;
  if (t->timeTags) {
    double first = keloTrack_getTimeTag(t, 0);
    double last = keloTrack_getTimeTag(t, n - 1);
    if (time < first)
      return -1;
    if (time >= last)
      return n - 1;
    int i;
    if (hint >= 0 && hint < n) {
      i = hint;
    } else {
      // Without a usable hint the search starts where the time would lie if the tags were evenly
      // spaced. The divisor is not 0 for an ordinary time, which is at least `first` and below
      // `last` here. A NaN time fails both tests above and ends at the last frame.
      double g = (time - first) * (n - 1) / (last - first);
      i = (g >= 0.0 && g < (double)n) ? (int)g : (g < 0.0 ? 0 : n - 1);
    }
    // Steps down and then up from the starting frame, so the hint affects the number of steps and
    // not the result. Among frames with equal tags the last one is found.
    while (i > 0 && time < keloTrack_getTimeTag(t, i))
      --i;
    while (i + 1 < n && time >= keloTrack_getTimeTag(t, i + 1))
      ++i;
    return i;
  }
  if (t->ringSize > 0 && time < t->ringTime)
    return -1;
  // The frame of a time a rounding error below it is that frame.
  double k = keloFrameTime_floor(time, t->sampleOffset, t->sampleRate);
  if (!(k >= 0))
    return -1;
  if (k >= n - 1)
    return n - 1;
  return (int)k;
}

double keloTrack_geFrameMedianInterval(const KeLoTrackSt *t)
{
  if (!t)
    return 0.0;
  if (!t->timeTags)
    return t->samplePeriod;
  if (t->size < 2)
    return 0.0;
  // The result is the mean of the intervals: tags 0, 10 and 40 give (10 + 30) / 2 = 20.
  double sum = 0.0;
  for (int i = 1; i < t->size; ++i)
    sum += keloTrack_getTimeTag(t, i) - keloTrack_getTimeTag(t, i - 1);
  return sum / (t->size - 1);
}

double keloTrack_setSampleRate(KeLoTrackSt *t, double hz)
{
  if (!t)
    return 0.0;
  if (!(hz >= KELO_MIN_SAMPLE_RATE))
    hz = KELO_MIN_SAMPLE_RATE;
  t->sampleRate = hz;
  // Rate in Hz and period in milliseconds are kept as a pair, here and in
  // keloTrack_setSamplePeriod: 500 Hz goes with 2 ms. Both setters return the rate.
  t->samplePeriod = 1000.0 / hz;
  t->changeFlags |= KELO_CHANGED_SAMPLING;
  return t->sampleRate;
}

double keloTrack_setSamplePeriod(KeLoTrackSt *t, double ms)
{
  if (!t)
    return 0.0;
  if (!(ms >= KELO_MIN_SAMPLE_PERIOD))
    ms = KELO_MIN_SAMPLE_PERIOD;
  t->samplePeriod = ms;
  t->sampleRate = 1000.0 / ms;
  t->changeFlags |= KELO_CHANGED_SAMPLING;
  return t->sampleRate;
}

void keloTrack_setSampleOffset(KeLoTrackSt *t, double ms)
{
  if (!t || t->timeTags)
    return;
  t->sampleOffset = ms;
  t->changeFlags |= KELO_CHANGED_SAMPLING;
}

// ---------------------------------------------------------------- info

int keloTrack_setInfo(KeLoTrackSt *t, t_symbol *key, const t_atom *value)
{
  if (!t || !key)
    return 0;
  t_atom k = symAtom(key);
  rwWrite(&t->infoLock);
  // The entry count tells a new key apart from a failed insertion, as the insertion returns 0 for
  // both. A null value removes the key and counts as set.
  const int before = t->info.numEntries;
  // 0 from the insert: a new key, unless memory did not suffice for it.
  const bool set = !value || keloHash_insert(&t->info, &k, value) || t->info.numEntries > before;
  if (!value)
    keloHash_remove(&t->info, &k);
  if (set) {
    t->changeFlags |= KELO_CHANGED_INFO;
    t->changedInfoKey = key;
  }
  rwUnlock(&t->infoLock);
  return set ? 1 : 0;
}

void keloTrack_setInfoAtIndex(KeLoTrackSt *t, int position, t_symbol *key, const t_atom *value)
{
  if (!t)
    return;
  rwWrite(&t->infoLock);
  t_atom oldKey, oldVal;
  if (keloHash_getByIndex(&t->info, position, &oldKey, &oldVal)) {
    if (value) {
      t_atom k = key ? symAtom(key) : oldKey;
      keloHash_setAtIndex(&t->info, position, &k, value);
      t->changedInfoKey = k.a_type == A_SYM ? k.a_w.w_sym : nullptr;
    } else {
      t_atom k = key ? symAtom(key) : oldKey;
      keloHash_remove(&t->info, &k);
      t->changedInfoKey = nullptr;
    }
    t->changeFlags |= KELO_CHANGED_INFO;
  }
  rwUnlock(&t->infoLock);
}

int keloTrack_getInfo(KeLoTrackSt *t, t_symbol *key, t_atom *value)
{
  if (!t || !key)
    return 0;
  t_atom k = symAtom(key);
  rwRead(&t->infoLock);
  int r = keloHash_get(&t->info, &k, value);
  rwUnlock(&t->infoLock);
  return r;
}

int keloTrack_getInfoAtIndex(KeLoTrackSt *t, int position, t_symbol **key, t_atom *value)
{
  if (!t)
    return 0;
  t_atom k;
  rwRead(&t->infoLock);
  int r = keloHash_getByIndex(&t->info, position, &k, value);
  rwUnlock(&t->infoLock);
  if (r && key && k.a_type == A_SYM)
    *key = k.a_w.w_sym;
  return r;
}

int keloTrack_getInfoSymbol(KeLoTrackSt *t, t_symbol *key, t_symbol **symbol)
{
  t_atom v;
  if (!keloTrack_getInfo(t, key, &v) || v.a_type != A_SYM)
    return 0;
  if (symbol)
    *symbol = v.a_w.w_sym;
  return 1;
}

// ---------------------------------------------------------------- changes

static void commit(KeLoTrackSt *t)
{
  // The release store makes the frames written so far visible to a thread that reads the new size
  // with acquire. If the pending size is not larger, it falls back to the committed one.
  if (t->size < t->pendingSize)
    __atomic_store_n(&t->size, t->pendingSize, __ATOMIC_RELEASE);
  else
    t->pendingSize = t->size;
}

static void resetChangeRecord(KeLoTrackSt *t)
{
  t->changeFlags = 0;
  t->changedInfoKey = nullptr;
  t->changedFirst = 0;
  t->changedCount = 0;
  t->ringDropped = 0;
}

namespace {

// How many track listener calls run on this thread (nested). A plain value:
// no destructor.
thread_local int tListenersRunning;

} // namespace

void keloTrack_changed(KeLoTrackSt *t)
{
  if (!t)
    return;
  commit(t);
  // The place is read once, whole: the container may move the track or take
  // it out meanwhile on another thread (keloTrack_storePlace).
  const KeLoTrackPlace place = keloTrack_loadPlace(t);
  const int buffer = place.buffer, track = place.track;
  // The size is committed already, but the change record is kept, so the next call that reaches
  // listeners reports these changes too.
  if (t->notifyHold || buffer < 0 || track < 0)
    return;
  int called = 0;
  {
    // Released also when a listener throws: a removal waits for it. Marked
    // meanwhile, so that the listener's locks of containers never wait.
    struct ListenersRun {
      // Remembers whether the count was raised, so the destructor lowers it just then, even if the
      // list of listeners has changed in between.
      bool marked;
      // A track without listeners does not touch the thread's count.
      explicit ListenersRun(bool any) : marked(any)
      {
        if (marked)
          ++tListenersRunning;
      }
      ListenersRun(const ListenersRun &) = delete;
      ListenersRun &operator=(const ListenersRun &) = delete;
      ~ListenersRun()
      {
        if (marked)
          --tListenersRunning;
      }
    } run(__atomic_load_n(&t->listeners, __ATOMIC_RELAXED) != nullptr);
    // Readers go first (the lock prefers them): a listener's edit of another
    // track, whose listeners another thread calls inside its own listener's
    // edit of this one, takes it at once. Tried first, which says so: only a
    // removal or an addition in progress is waited for.
    struct ReadHold {
      // Declared after the thread's mark and therefore destroyed before it: the lock is released
      // first and the count falls afterwards.
      KeLoRWLock *lock;
      explicit ReadHold(KeLoRWLock *l) : lock(l)
      {
        if (pthread_rwlock_tryrdlock(lock) != 0)
          rwRead(lock);
      }
      ReadHold(const ReadHold &) = delete;
      ReadHold &operator=(const ReadHold &) = delete;
      ~ReadHold() { rwUnlock(lock); }
    } hold(&t->listenerLock);
    for (KeLoTrackListenerSt *l = t->listeners; l; l = l->next) {
      if (l->callback) {
        l->callback(l->client, t, buffer, track, t->changeFlags);
        ++called;
      }
    }
  }
  // With no callback run, the record stays and keeps collecting flags until a listener has seen
  // them or keloTrack_changedSilently drops them.
  if (called)
    resetChangeRecord(t);
}

// Answers for the calling thread alone, as the count is thread-local; nested calls keep it above 0
// until the outermost one ends.
int keloTrack_listenersRunHere(void)
{
  return tListenersRunning > 0;
}

void keloTrack_changedSilently(KeLoTrackSt *t)
{
  if (!t)
    return;
  commit(t);
  resetChangeRecord(t);
}

// Clears the flags alone. The changed range, the info key and the count of dropped frames stay,
// and pending frames are not committed.
void keloTrack_changedReset(KeLoTrackSt *t)
{
  if (t)
    t->changeFlags = 0;
}

void keloTrack_addListener(KeLoTrackSt *t, void *client, KeLoTrackListenerFn callback)
{
  if (!t)
    return;
  keloListenerAdd(&t->listeners, &t->listenerLock, client, callback);
}

void keloTrack_removeListener(KeLoTrackSt *t, void *client)
{
  if (!t)
    return;
  keloListenerRemove(&t->listeners, &t->listenerLock, client);
}

// ---------------------------------------------------------------- non-numeric elements

int keloTrack_hasNonNumericSymbol(const KeLoTrackSt *t)
{
  if (!t)
    return 0;
  if (t->nonNumType == KELO_NONNUM_LABEL)
    return 1;
  const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t);
  return (h && h->toText && h->fromText) ? 1 : 0;
}

t_symbol *keloTrack_getNonNumericSymbol(KeLoTrackSt *t, int frame)
{
  if (!t || !t->nonNumerics || t->size <= 0)
    return nullptr;
  frame = std::max(0, std::min(frame, t->size - 1));
  void *e = t->nonNumerics[(size_t)mapFrame(t, frame) * t->nonNumElements];
  if (t->nonNumType == KELO_NONNUM_LABEL)
    return static_cast<t_symbol *>(e);
  const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t);
  if (!h || !h->toText)
    return nullptr;
  char buf[256];
  // An empty text is set beforehand in case the handler writes nothing, and the last byte is
  // forced to 0 afterwards, so the symbol has at most 255 characters.
  buf[0] = 0;
  h->toText(t->nonNumUserData, e, buf, sizeof(buf));
  buf[sizeof(buf) - 1] = 0;
  return gensym(buf);
}

void keloTrack_setNonNumericSymbol(KeLoTrackSt *t, int frame, t_symbol *symbol)
{
  if (!t || !t->nonNumerics || t->pendingSize <= 0)
    return;
  // Clamped to the pending frames, so a frame just appended can get its text before the commit,
  // while keloTrack_getNonNumericSymbol stops at the committed size.
  frame = std::max(0, std::min(frame, t->pendingSize - 1));
  if (t->nonNumType == KELO_NONNUM_LABEL) {
    keloTrack_setLabel(t, frame, symbol);
    return;
  }
  const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t);
  if (h && h->fromText)
    h->fromText(t->nonNumUserData, t->nonNumerics[(size_t)mapFrame(t, frame) * t->nonNumElements],
                symbol && symbol->s_name ? symbol->s_name : "");
}

void keloTrack_setLabel(KeLoTrackSt *t, int frame, t_symbol *label)
{
  if (!t || t->nonNumType != KELO_NONNUM_LABEL || !t->nonNumerics || frame < 0 ||
      frame >= t->pendingSize)
    return;
  void **slot = &t->nonNumerics[(size_t)mapFrame(t, frame) * t->nonNumElements];
  t_symbol *old = static_cast<t_symbol *>(*slot);
  *slot = label;
  if (!t->labelIndexActive)
    return;
  rwWrite(&t->labelIndexLock);
  bool rebuilt = false;
  if (!emptyLabel(old)) {
    int v;
    // The slot already holds the new label, so a rebuild no longer finds the old one here. An
    // entry of 0 or more belonged to one frame and is simply removed. A negative one stands for
    // several frames, and the rebuild enters the others again.
    if (labelEntry(t, old, &v)) {
      t_atom key = symAtom(old);
      keloHash_remove(&t->labelIndex, &key);
      if (v < 0) {
        keloTrack_labelIndexRebuild(t);
        rebuilt = true;
      }
    }
  }
  // a rebuild has entered the new label of a committed frame already
  if (!rebuilt || frame >= t->size)
    keloTrack_labelIndexEnter(t, label, frame);
  rwUnlock(&t->labelIndexLock);
}

void *keloTrack_getNonNumericUserData(const KeLoTrackSt *t)
{
  return t ? t->nonNumUserData : nullptr;
}

void keloTrack_sendNonNumericMessage(KeLoTrackSt *t, void *sender, t_symbol *msg, long argc,
                                     t_atom *argv)
{
  (void)sender;
  if (!t)
    return;
  const KeLoNonNumUserTypeHandlersSt *h = handlersOf(t);
  if (h && h->message)
    h->message(t->nonNumUserData, msg, argc, argv);
}

void keloTrack_sendNonNumericMessage(KeLoTrackSt *t, int frame, t_symbol *msg, long argc,
                                     t_atom *argv)
{
  (void)frame;
  // The frame is not passed on: the message goes to the user data of the track as a whole.
  keloTrack_sendNonNumericMessage(t, static_cast<void *>(nullptr), msg, argc, argv);
}
