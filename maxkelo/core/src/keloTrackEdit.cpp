/*
 * Shifts, opens up, cuts, pastes and moves frames of a track, along with the time tags, row counts
 * and labels or user-typed elements stored beside their values. The editing functions first
 * straighten the track's ring, so that a frame index is also an index into its arrays, and then
 * work on those arrays or call the shared insert, remove and copy operations. Tracks with time
 * tags are edited by comparing tags, the others by turning times into frame indices. Clearing and
 * moving treat each parallel array in turn, so that a frame's parts stay together.
 */
#include "kelocore/keloTrackEdit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "keloCoreInternal.h"
#include "kelodata/keloTrackInternal.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloUserTypes.h"

namespace {

inline int valsPerFrame(const KeLoTrackSt *t)
{
  return keloTrack_getValuesPerFrame(t);
}

inline int clipInt(int v, int lo, int hi)
{
  return std::max(lo, std::min(v, hi));
}

const KeLoNonNumUserTypeHandlersSt *userHandlers(const KeLoTrackSt *t)
{
  return keloNonNumUserType_getHandlers(t->nonNumType);
}

} // namespace

int keloTrack_insertTimeRunsBack(const KeLoTrackSt *t, double a, double b)
{
  // Written as !(b < 0) so that a NaN shift also gives -1; the caller that applies the shift has
  // to refuse it by its own finiteness test.
  if (!t || !t->timeTags || t->size < 2 || !(b < 0))
    return -1;
  // The frames from the first at or after the time move together: only the
  // first of them can pass the frame before it.
  int first = std::max(0, std::min(keloTrack_getCeilIndex(t, a, -1), t->size - 1));
  // With tags 0, 10, 20 and a = 15, b = -12 would put 20 at 8, before 10, and 2 is returned; b =
  // -10 makes the two equal, which is allowed.
  if (first > 0 && keloTrack_getTimeTag(t, first) + b < keloTrack_getTimeTag(t, first - 1))
    return first;
  return -1;
}

void keloTrack_insertTime(KeLoTrackSt *t, double a, double b)
{
  if (!t)
    return;
  keloTrack_resetRing(t);
  if (t->size <= 0)
    return;
  if (t->timeTags) {
    if (!std::isfinite(b) || keloTrack_insertTimeRunsBack(t, a, b) >= 0)
      return; // times stay finite and never run backwards
    // The frames from the time on keep their values and move: told as
    // frames rewritten, so that the copies of the track take the new times.
    int n = t->pendingSize;
    int first = std::max(0, std::min(keloTrack_getCeilIndex(t, a, -1), n - 1));
    for (int i = first; i < n; ++i)
      t->timeTags[i] += b;
    t->changeFlags |= KELO_CHANGED_VALUES;
    t->changedFirst = first;
    t->changedCount = n - first;
    return;
  }
  int f = roundedIndex(t, a);
  // Subtracted as long long, since the difference of two int indices can exceed an int.
  long long n = static_cast<long long>(roundedIndex(t, a + b)) - f;
  int old = t->pendingSize;
  if (old + n > t->maxSize)
    n = t->maxSize - old - 1;
  if (n <= 0)
    return;
  // A time before the first frame opens the gap at the start.
  int pos = f < 0 ? 0 : f;
  int inserted = keloTrack_insert(t, pos, static_cast<int>(n), 0.0);
  if (inserted <= 0)
    return;
  // The reported start is never past the old end, even when the time lies beyond it.
  t->changeFlags |= KELO_CHANGED_INSERTED;
  t->changedFirst = pos < old ? pos : old;
  t->changedCount = inserted;
}

int keloTrack_removeTime(KeLoTrackSt *t, double a, double b)
{
  if (!t)
    return 0;
  keloTrack_resetRing(t);
  int n = t->pendingSize;
  if (t->size <= 0 || n <= 0)
    return 0;
  // Both ends of the range are inclusive. With tags 0, 10, 20, 30, a = 10 and b = 10, d is 1 and g
  // is 2, so the frames at 10 and 20 go.
  if (t->timeTags) {
    int d = clipInt(keloTrack_getCeilIndex(t, a, -1), 0, n - 1);
    if (t->timeTags[d] < a)
      return 0; // every frame lies before the range
    double end = a + b;
    int g = keloTrack_getCeilIndex(t, end, -1);
    // The ceiling frame may lie past the end, and is then kept; the small tolerance still counts a
    // tag that misses the end by rounding.
    if (g >= 0 && g < n && t->timeTags[g] > end + 0.00001)
      --g;
    g = clipInt(g, 0, n - 1);
    // No frame falls inside the range, but its time still closes up: with tags 0, 10, 20, 30, a =
    // 12 and b = 5, the last two become 15 and 25. Order holds because the first moved tag was
    // above a + b and so stays above a.
    if (g < d) {
      for (int i = d; i < n; ++i)
        t->timeTags[i] -= b;
      return 0;
    }
    return keloTrack_remove(t, d, g - d + 1, -b);
  }
  int d = clipInt(roundedIndex(t, a), 0, n - 1);
  int m = clipInt(roundedIndex(t, a + b), 0, n - 1);
  // At least one frame is removed, even when both times round to the same index.
  return keloTrack_remove(t, d, std::max(1, m - d), 0.0);
}

// Keeps the first frame of each run of equal neighbouring tags. For 0, 5, 5, 5, 9 the run at index
// 1 ends at j = 4, so two frames are removed from index 2. The size is read again on each pass
// because removal shrinks it.
int keloTrack_removeRepeatedTimes(KeLoTrackSt *t)
{
  if (!t)
    return 0;
  keloTrack_resetRing(t);
  if (!t->timeTags || t->pendingSize < 2)
    return 0;
  int removed = 0;
  for (int i = 0; i + 1 < t->pendingSize; ++i) {
    double tag = t->timeTags[i];
    int j = i + 1;
    while (j < t->pendingSize && t->timeTags[j] == tag)
      ++j;
    if (j > i + 1)
      removed += keloTrack_remove(t, i + 1, j - i - 1, 0.0);
  }
  if (removed > 0) {
    t->changeFlags |= KELO_CHANGED_VALUES;
    t->changedFirst = 0;
    t->changedCount = 0;
  }
  return removed;
}

int keloTrack_pasteTrack(KeLoTrackSt *t, int a, int n, double x, KeLoTrackSt *src)
{
  if (!t || !src)
    return 0;
  keloTrack_resetRing(t);
  keloTrack_resetRingOnly(src);
  if (!keloTrack_checkKind(t, src))
    return 0;
  if (a < 0)
    return 0;
  if (src->timeTags) {
    int c = keloTrack_getCeilIndex(src, 0.0, -1);
    n = std::min(n, src->size - c);
    if (n <= 0)
      return 0;
    keloTrack_copyVectorSegment(t, a, src, c, n, x);
    return n;
  }
  if (n <= 0)
    return 0;
  // Source frame that falls on the paste position, x being in milliseconds. At rate 1000, offset 0
  // and x = 20, it is -20: the source starts 20 frames after a.
  double cv = std::floor((-src->sampleOffset - x) * 0.001 * src->sampleRate + 0.5);
  // Limited before the cast, as converting a double out of range is undefined; long long then lets
  // -c and size - c be formed without overflow.
  long long c = cv >= static_cast<double>(INT_MAX)   ? INT_MAX
                : cv <= static_cast<double>(INT_MIN) ? INT_MIN
                                                     : static_cast<long long>(cv);
  // Frames before the source's start are cleared. With c = -20 and n = 50, 20 frames are cleared,
  // and 30 remain to be copied from source frame 0.
  if (c < 0) {
    int lead = static_cast<int>(std::min<long long>(-c, n));
    clearVectorSegment(t, a, lead);
    a += lead;
    n -= lead;
    c += lead;
  }
  if (n <= 0)
    return 0;
  long long available = src->size - c;
  // The destination beyond the source's end is cleared too: 30 wanted and 25 available leaves 5
  // cleared.
  if (available < n) {
    int keep = static_cast<int>(std::max<long long>(0, available));
    clearVectorSegment(t, a + keep, n - keep);
    n = keep;
  }
  if (n <= 0)
    return 0;
  return keloTrack_copyVectorSegment(t, a, src, static_cast<int>(c), n, 0.0);
}

// Bounded by the storage, not the track's size, so slots beyond the current frames can be cleared.
// A negative start is trimmed: s = -3, n = 5 clears slots 0 and 1.
void clearVectorSegment(KeLoTrackSt *t, int s, int n)
{
  if (!t)
    return;
  int storage = keloTrack_getStorageSize(t);
  if (s < 0) {
    n += s;
    s = 0;
  }
  n = std::min(n, storage - s);
  if (n <= 0)
    return;
  if (int fv = valsPerFrame(t))
    memset(&t->mxData[static_cast<size_t>(s) * fv], 0, sizeof(float) * static_cast<size_t>(n) * fv);
  if (t->mxVarRows)
    memset(&t->mxVarRows[s], 0, sizeof(int) * static_cast<size_t>(n));
  if (t->timeTags) {
    // Cleared frames repeat the tag before them, since a zero there would make times run
    // backwards.
    double tag = s > 0 ? t->timeTags[s - 1] : 0.0;
    for (int i = s; i < s + n; ++i)
      t->timeTags[i] = tag;
  }
  if (t->nonNumerics) {
    int el = t->nonNumElements;
    if (t->nonNumType == KELO_NONNUM_LABEL) {
      memset(&t->nonNumerics[static_cast<size_t>(s) * el], 0,
             sizeof(void *) * static_cast<size_t>(n) * el);
    } else if (const KeLoNonNumUserTypeHandlersSt *h = userHandlers(t)) {
      // Handlers count in elements, not frames, hence the factor el; the clear is requested by a
      // null source.
      if (h->copyElements)
        h->copyElements(t->nonNumUserData, &t->nonNumerics[static_cast<size_t>(s) * el],
                        static_cast<long>(s) * el, nullptr, nullptr, 0, static_cast<long>(n) * el);
    }
  }
}

void moveVectorSegment(KeLoTrackSt *t, int dst, int src, int count, int end, double x)
{
  if (!t || dst < 0 || src < 0 || count <= 0 || dst == src)
    return;
  count = std::min(count, std::min(end - dst, end - src));
  if (count <= 0)
    return;
  // Source slots the moved run does not cover again. Moving 4 frames from 2 to 4 vacates 2 and 3
  // only. Each array's run is copied out first, so overlapping ranges lose nothing.
  auto vacated = [&](int f) { return f < dst || f >= dst + count; };

  if (int fv = valsPerFrame(t)) {
    std::vector<float> run(&t->mxData[static_cast<size_t>(src) * fv],
                           &t->mxData[static_cast<size_t>(src + count) * fv]);
    for (int f = src; f < src + count; ++f)
      if (vacated(f))
        memset(&t->mxData[static_cast<size_t>(f) * fv], 0, sizeof(float) * fv);
    memcpy(&t->mxData[static_cast<size_t>(dst) * fv], run.data(), sizeof(float) * run.size());
  }
  if (t->mxVarRows) {
    std::vector<int> run(&t->mxVarRows[src], &t->mxVarRows[src + count]);
    for (int f = src; f < src + count; ++f)
      if (vacated(f))
        t->mxVarRows[f] = 0;
    memcpy(&t->mxVarRows[dst], run.data(), sizeof(int) * run.size());
  }
  if (t->timeTags) {
    std::vector<double> run(&t->timeTags[src], &t->timeTags[src + count]);
    // Without a shift the tags move unchanged, and vacated slots keep their old ones.
    if (x == 0.0) {
      memcpy(&t->timeTags[dst], run.data(), sizeof(double) * run.size());
    } else {
      double before = src > 0 ? t->timeTags[src - 1] : 0.0;
      for (int f = src; f < src + count; ++f)
        if (vacated(f))
          t->timeTags[f] = before;
      // Read after the vacated tags are rewritten, because the slot before dst may be one of them.
      // Clamping to both neighbours keeps the order: a shifted tag of 95 after a neighbour at 100
      // becomes 100.
      double lo = dst > 0 ? t->timeTags[dst - 1] : -std::numeric_limits<double>::infinity();
      double hi =
          dst + count < end ? t->timeTags[dst + count] : std::numeric_limits<double>::infinity();
      for (int k = 0; k < count; ++k)
        t->timeTags[dst + k] = std::min(std::max(run[k] + x, lo), hi);
    }
  }
  if (t->nonNumerics) {
    int el = t->nonNumElements;
    if (t->nonNumType == KELO_NONNUM_LABEL) {
      std::vector<void *> run(&t->nonNumerics[static_cast<size_t>(src) * el],
                              &t->nonNumerics[static_cast<size_t>(src + count) * el]);
      for (int f = src; f < src + count; ++f)
        if (vacated(f))
          memset(&t->nonNumerics[static_cast<size_t>(f) * el], 0, sizeof(void *) * el);
      memcpy(&t->nonNumerics[static_cast<size_t>(dst) * el], run.data(),
             sizeof(void *) * run.size());
    } else if (const KeLoNonNumUserTypeHandlersSt *h = userHandlers(t)) {
      if (h->move)
        h->move(t->nonNumUserData, t->nonNumerics, static_cast<long>(dst) * el,
                static_cast<long>(src) * el, static_cast<long>(count) * el);
    }
  }
}

int keloTrack_moveSegment(KeLoTrackSt *t, int a, int s, int n, double x)
{
  if (!t)
    return 0;
  keloTrack_resetRing(t);
  if (a < 0 || s < 0)
    return 0;
  int end = t->pendingSize;
  n = std::min(n, std::min(end - a, end - s));
  // Values must be the track's own before they are overwritten; if that fails, nothing moves.
  if (n <= 0 || !keloTrack_ownValues(t))
    return 0;
  moveVectorSegment(t, a, s, n, end, x);
  return n;
}

// Only ever raises a frame's row count, up to mxRows. The ring is left as it is, so the frame is
// first mapped to its slot.
void keloTrack_setFrameRows(KeLoTrackSt *t, int frame, int rows, int clear)
{
  if (!t || !t->mxVarRows || frame < 0)
    return;
  int p = keloTrack_getIndexInRing(t, frame);
  if (p < 0 || p >= keloTrack_getStorageSize(t))
    return;
  rows = std::min(rows, t->mxRows);
  int old = t->mxVarRows[p];
  if (old >= rows)
    return;
  if (clear && t->mxData && old >= 0) {
    // With 4 rows of 2 columns, slot 3 and a raise from 1 row to 3, clearing starts at float 26
    // and covers 4.
    float *f = &t->mxData[(static_cast<size_t>(p) * t->mxRows + old) * t->mxCols];
    memset(f, 0, sizeof(float) * static_cast<size_t>(rows - old) * t->mxCols);
  }
  t->mxVarRows[p] = rows;
}

void keloTrack_ensureVarRows(KeLoTrackSt *t)
{
  if (!t || t->mxVarRows)
    return;
  int storage = keloTrack_getStorageSize(t);
  int *rows = static_cast<int *>(calloc(storage > 0 ? storage : 1, sizeof(int)));
  if (!rows)
    return;
  // Existing frames count as full, so adding the array does not shorten them.
  for (int i = 0; i < storage; ++i)
    rows[i] = t->mxRows;
  t->mxVarRows = rows;
}
