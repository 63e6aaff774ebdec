// The copies "kelo.additive~" plays of its tracks, in shared blocks.
#include "keloAdditiveCopies.h"

#include <algorithm>
#include <new>
#include <vector>

// Told of the frames copied from the tracks, when the program defines it (a
// test measuring what edits cost).
extern "C" void keloAdditive_framesCopied(long long frames) __attribute__((weak));

namespace keloadditive {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;
constexpr int32_t kMinRoom = 16;
constexpr int kMaxShift = 20;

} // namespace

// Frames of a copy: room for `room` of them (2^shift but in a last block).
struct Block {
  int refs = 0;
  int32_t room = 0;
  std::unique_ptr<float[]> values;
  std::unique_ptr<double[]> tags;
  std::unique_ptr<int32_t[]> rows;
};

namespace {

void release(Block *b)
{
  if (b && --b->refs == 0)
    delete b;
}

void freeCopy(TrackCopy *c)
{
  for (int32_t b = 0; b < c->blocks; ++b)
    release(c->owned[b]);
  delete c;
}

struct CopyDeleter {
  void operator()(TrackCopy *c) const { freeCopy(c); }
};
using CopyPtr = std::unique_ptr<TrackCopy, CopyDeleter>;

// The largest shift whose block of frames fits kBlockBytes (0: one frame).
int shiftFor(size_t vpf)
{
  const size_t frames = kBlockBytes / (std::max<size_t>(vpf, 1) * sizeof(float));
  int s = 0;
  while (s < kMaxShift && (size_t(2) << s) <= frames)
    ++s;
  return s;
}

int32_t blockFrames(const TrackCopy &c)
{
  return int32_t(1) << c.shift;
}

// Blocks that hold `size` frames (one at least).
int32_t blocksFor(const TrackCopy &c, int size)
{
  return std::max<int32_t>(
      1, static_cast<int32_t>((static_cast<long long>(size) + blockFrames(c) - 1) >> c.shift));
}

// Room block b needs for a track of `size` frames: a whole block, or the
// power of two (kMinRoom at least) that holds the frames of a last block.
int32_t roomFor(const TrackCopy &c, int32_t b, int size)
{
  const int32_t whole = blockFrames(c);
  const long long needed = static_cast<long long>(size) - (static_cast<long long>(b) << c.shift);
  if (needed >= whole)
    return whole;
  int32_t room = kMinRoom;
  while (room < needed)
    room *= 2;
  return std::min(room, whole);
}

TrackCopy *newCopy(const TrackCopy &kind, int32_t capacity)
{
  CopyPtr c(new TrackCopy);
  c->owned.reset(new Block *[static_cast<size_t>(capacity)]);
  c->view.reset(new addlib::frame_block[static_cast<size_t>(capacity)]);
  c->capacity = capacity;
  c->shift = kind.shift;
  c->fixedRows = kind.fixedRows;
  c->cols = kind.cols;
  c->vpf = kind.vpf;
  c->tagged = kind.tagged;
  c->varRows = kind.varRows;
  return c.release();
}

// Block b next in c (room for it: blocks < capacity), one reference taken.
void put(TrackCopy &c, Block *b)
{
  ++b->refs;
  c.owned[c.blocks] = b;
  c.view[c.blocks] = {b->values.get(), b->tags.get(), b->rows.get()};
  ++c.blocks;
}

// A new block with room for `room` frames, put next in c. Its frames are
// left as they come (none is read before it is written).
Block *putNew(TrackCopy &c, int32_t room)
{
  std::unique_ptr<Block> b(new Block);
  const size_t frames = static_cast<size_t>(room);
  b->room = room;
  b->values.reset(new float[frames * c.vpf]);
  if (c.tagged)
    b->tags.reset(new double[frames]);
  if (c.varRows)
    b->rows.reset(new int32_t[frames]);
  put(c, b.get());
  return b.release();
}

// Stored frames [from, to) of track k into block b of c, which holds them.
void copyFrames(TrackCopy &c, int32_t b, const KeLoTrkSt *k, int from, int to)
{
  if (to <= from)
    return;
  Block &blk = *c.owned[b];
  const long long base = static_cast<long long>(b) << c.shift;
  const size_t s = static_cast<size_t>(from), d = static_cast<size_t>(from - base),
               n = static_cast<size_t>(to - from);
  std::copy(k->mxData + s * c.vpf, k->mxData + (s + n) * c.vpf, blk.values.get() + d * c.vpf);
  if (c.tagged)
    std::copy(k->timeTags + s, k->timeTags + s + n, blk.tags.get() + d);
  if (c.varRows)
    std::copy(k->mxVarRows + s, k->mxVarRows + s + n, blk.rows.get() + d);
  if (keloAdditive_framesCopied)
    keloAdditive_framesCopied(to - from);
}

// Room in c, as it stands, for its frames up to `size`.
bool fits(const TrackCopy &c, int size)
{
  if (blocksFor(c, size) > c.capacity)
    return false;
  const int32_t b = c.count >> c.shift;
  return b >= c.blocks || c.owned[b]->room >= roomFor(c, b, size);
}

// Frames [count, size) of k into c, which has room for them.
void extend(TrackCopy &c, const KeLoTrkSt *k, int size)
{
  while (c.count < size) {
    const int32_t b = c.count >> c.shift;
    if (b >= c.blocks)
      putNew(c, roomFor(c, b, size));
    const long long end = (static_cast<long long>(b) << c.shift) + c.owned[b]->room;
    const int to = static_cast<int>(std::min<long long>(size, end));
    if (to <= c.count)
      return; // no room: not called so
    copyFrames(c, b, k, c.count, to);
    c.count = to;
  }
}

bool sameKind(const TrackCopy &c, const KeLoTrkSt *k)
{
  return c.fixedRows == k->mxRows && c.cols == k->mxCols && c.tagged == (k->timeTags != nullptr) &&
         c.varRows == (k->mxVarRows != nullptr);
}

} // namespace

void ChangeLog::lock()
{
  while (__atomic_test_and_set(&busy_, __ATOMIC_ACQUIRE)) {
  }
}

void ChangeLog::unlock()
{
  __atomic_clear(&busy_, __ATOMIC_RELEASE);
}

Changes noChanges()
{
  Changes c;
  c.from = INT_MAX;
  return c;
}

void changedFrom(Changes &c, int frame)
{
  c.from = std::min(c.from, std::max(frame, 0));
}

void changedRange(Changes &c, int first, int count)
{
  if (count <= 0)
    return;
  const int end = first > INT_MAX - count ? INT_MAX : first + count;
  int join = -1;
  long long gap = -1;
  for (int r = 0; r < c.ranges; ++r) {
    const Changes::Range &x = c.range[r];
    const long long g = std::max(0LL, std::max<long long>(x.first - end, first - x.end));
    if (join < 0 || g < gap) {
      join = r;
      gap = g;
    }
  }
  if (join >= 0 && (gap == 0 || c.ranges == Changes::kRanges)) {
    Changes::Range &x = c.range[join];
    x.first = std::min(x.first, first);
    x.end = std::max(x.end, end);
  } else {
    c.range[c.ranges++] = {first, end};
  }
}

void ChangeLog::note(const Changes &c)
{
  lock();
  changedFrom(changes_, c.from);
  for (int r = 0; r < c.ranges; ++r)
    changedRange(changes_, c.range[r].first, c.range[r].end - c.range[r].first);
  if (c.tail >= 0)
    changes_.tail = c.tail;
  unlock();
}

Changes ChangeLog::take()
{
  lock();
  Changes c = changes_;
  changes_.from = INT_MAX;
  changes_.ranges = 0;
  changes_.tail = -1;
  unlock();
  return c;
}

TrackCopy *update(TrackCopy *copy, const KeLoTrkSt *k, int size, int start, int played,
                  const Changes &changes)
{
  TrackCopy fresh;
  const TrackCopy *old = copy && sameKind(*copy, k) && changes.from > 0 ? copy : nullptr;
  if (!old) {
    fresh.fixedRows = k->mxRows;
    fresh.cols = k->mxCols;
    fresh.vpf = static_cast<size_t>(k->mxRows) * static_cast<size_t>(k->mxCols);
    fresh.tagged = k->timeTags != nullptr;
    fresh.varRows = k->mxVarRows != nullptr;
    fresh.shift = shiftFor(fresh.vpf);
  }
  const TrackCopy &kind = old ? *old : fresh;
  // Frames [0, keep) of the old copy hold, but for the ranges rewritten; a
  // block that holds frames past keep of those it had is made anew.
  int keep = old ? std::min({changes.from, old->count, size}) : 0;
  if (old && keep < old->count)
    keep &= ~(blockFrames(kind) - 1);
  const int32_t keepBlocks =
      static_cast<int32_t>((static_cast<long long>(keep) + blockFrames(kind) - 1) >> kind.shift);
  std::vector<char> dirty; // by block, when frames were rewritten (an append rewrites none)
  if (changes.ranges > 0)
    dirty.assign(static_cast<size_t>(keepBlocks), 0);
  bool anyDirty = false;
  for (int r = 0; r < changes.ranges; ++r) {
    const int first = std::max(changes.range[r].first, 0),
              end = std::min(changes.range[r].end, keep);
    for (int32_t b = first >> kind.shift; first < end && b <= (end - 1) >> kind.shift; ++b)
      dirty[static_cast<size_t>(b)] = anyDirty = true;
  }
  if (old && keep == old->count && !anyDirty && old->start == start && fits(*old, size)) {
    extend(*copy, k, size);
    copy->played = played;
    return copy;
  }
  int32_t capacity = old ? old->capacity : 0;
  const int32_t need = blocksFor(kind, size);
  if (capacity < need)
    capacity = old && capacity <= INT_MAX / 2 ? std::max(need, 2 * capacity) : need + need / 4 + 1;
  CopyPtr d(newCopy(kind, capacity));
  for (int32_t b = 0; b < keepBlocks; ++b) {
    Block *blk = old->owned[b];
    const int32_t room = roomFor(kind, b, size);
    if ((anyDirty && dirty[static_cast<size_t>(b)]) || blk->room < room) {
      putNew(*d, room);
      const long long base = static_cast<long long>(b) << kind.shift;
      copyFrames(*d, b, k, static_cast<int>(base),
                 static_cast<int>(std::min<long long>(base + blockFrames(kind), keep)));
    } else {
      put(*d, blk);
    }
  }
  d->count = keep;
  d->start = start;
  d->played = played;
  extend(*d, k, size);
  if (d->blocks == 0)
    putNew(*d, kMinRoom); // an empty track keeps its kind
  d->refs = 1;
  return d.release();
}

void hold(TrackCopy *c)
{
  ++c->refs;
}

void letGo(TrackCopy *c)
{
  if (c && --c->refs == 0)
    freeCopy(c);
}

namespace {

int storedAt(const TrackCopy &c, int i)
{
  const long long s = static_cast<long long>(i) + c.start;
  return static_cast<int>(s < c.count ? s : s - c.count);
}

} // namespace

double tagAt(const TrackCopy &c, int i)
{
  const int s = storedAt(c, i);
  return c.view[s >> c.shift].time_tags[s & (blockFrames(c) - 1)];
}

int32_t rowsAt(const TrackCopy &c, int i)
{
  const int s = storedAt(c, i);
  return c.view[s >> c.shift].rows[s & (blockFrames(c) - 1)];
}

} // namespace keloadditive
