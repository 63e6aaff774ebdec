/*
 * Serves allocations from one caller-provided memory range, which is divided without gaps into
 * blocks that are either used or on a doubly linked free list. Each header stores its own size and
 * that of the block before it, so neighbours can be reached in both directions. allocate takes and
 * splits the first fitting free block, release merges neighbours back, and reallocate tries to
 * grow in place first. Two rules hold between calls: prevSize matches the preceding block, and no
 * two free blocks are adjacent.
 */
#include "arena.h"

#include <cstdint>
#include <cstring>

namespace tavojs {

// Header: the block's size (header included, a multiple of 16) with the used
// flag in bit 0, and the previous block's size; free blocks keep their list
// links in the payload.
struct Arena::Block {
  size_t sizeUsed;
  size_t prevSize;
  Block *nextFree; // valid while free
  Block *prevFree;
  size_t size() const { return sizeUsed & ~size_t(1); }
  bool used() const { return sizeUsed & 1; }
};

namespace {
const size_t kHeader = 16;
// Smallest block worth splitting off: 48 bytes leave 32 for payload, which has room for the two
// list links once the block is free.
const size_t kMinBlock = 48;
size_t roundUp(size_t n)
{
  // Rounds up to a multiple of 16: 17 becomes 32, 32 stays 32. This keeps payloads aligned and bit
  // 0 of every size clear for the used flag.
  return (n + 15) & ~size_t(15);
}
} // namespace

Arena::Arena(void *memory, size_t bytes)
{
  char *base = static_cast<char *>(memory);
  // Moves the start up to a 16-byte boundary and cuts the tail to a multiple of 16. A range of
  // 0x80000 bytes starting at 0x1008 begins at 0x1010 and keeps 0x7FFF0 bytes.
  char *aligned =
      reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(base) + 15) & ~uintptr_t(15));
  const size_t usable = (bytes - static_cast<size_t>(aligned - base)) & ~size_t(15);
  end = aligned + usable;
  first = reinterpret_cast<Block *>(aligned);
  first->sizeUsed = usable;
  // 0 marks the first block, which has no predecessor for release to merge with.
  first->prevSize = 0;
  first->nextFree = first->prevFree = nullptr;
  freeList = first;
}

Arena::Block *Arena::next(Block *b) const
{
  char *n = reinterpret_cast<char *>(b) + b->size();
  return n < end ? reinterpret_cast<Block *>(n) : nullptr;
}

void Arena::unlink(Block *b)
{
  if (b->prevFree)
    b->prevFree->nextFree = b->nextFree;
  else
    freeList = b->nextFree;
  if (b->nextFree)
    b->nextFree->prevFree = b->prevFree;
}

void Arena::link(Block *b)
{
  b->prevFree = nullptr;
  b->nextFree = freeList;
  if (freeList)
    freeList->prevFree = b;
  freeList = b;
}

void *Arena::allocate(size_t n)
{
  if (n == 0)
    n = 1;
  // Refusing requests larger than the whole range also keeps the addition of the header below from
  // overflowing.
  if (n > static_cast<size_t>(end - reinterpret_cast<char *>(first)))
    return nullptr;
  size_t want = roundUp(n + kHeader);
  if (want < kMinBlock)
    want = kMinBlock;
  for (Block *b = freeList; b; b = b->nextFree) {
    if (b->size() < want)
      continue;
    unlink(b);
    // A remainder under 48 bytes stays with the block. A request for 100 bytes needs 128: a free
    // block of 176 is split into 128 and 48, one of 160 is handed out whole.
    const size_t rest = b->size() - want;
    if (rest >= kMinBlock) {
      Block *r = reinterpret_cast<Block *>(reinterpret_cast<char *>(b) + want);
      r->sizeUsed = rest;
      r->prevSize = want;
      if (Block *after = next(r))
        after->prevSize = rest;
      link(r);
      b->sizeUsed = want;
    }
    b->sizeUsed |= 1;
    // Counts whole blocks, header and slack included; release subtracts the same size before it
    // merges.
    inUse += b->size();
    return reinterpret_cast<char *>(b) + kHeader;
  }
  return nullptr;
}

void Arena::release(void *p)
{
  if (!p)
    return;
  Block *b = reinterpret_cast<Block *>(static_cast<char *>(p) - kHeader);
  inUse -= b->size();
  b->sizeUsed &= ~size_t(1);
  // Merge with the following and the preceding free blocks.
  if (Block *n = next(b)) {
    if (!n->used()) {
      unlink(n);
      b->sizeUsed += n->size();
    }
  }
  // One merge on each side is enough, because free blocks are never adjacent beforehand. The
  // preceding block absorbs this one, so b moves back to its header.
  if (b->prevSize) {
    Block *prev = reinterpret_cast<Block *>(reinterpret_cast<char *>(b) - b->prevSize);
    if (!prev->used()) {
      unlink(prev);
      prev->sizeUsed += b->size();
      b = prev;
    }
  }
  // The block after the merged one still records the old size and would otherwise lead a later
  // release to a wrong header.
  if (Block *n = next(b))
    n->prevSize = b->size();
  link(b);
}

void *Arena::reallocate(void *p, size_t n)
{
  if (!p)
    return allocate(n);
  if (n == 0) {
    release(p);
    return nullptr;
  }
  Block *b = reinterpret_cast<Block *>(static_cast<char *>(p) - kHeader);
  const size_t have = b->size() - kHeader;
  // Shrinking returns the same pointer and gives no space back.
  if (n <= have)
    return p;
  // Grow into a free neighbour when it suffices.
  Block *nx = next(b);
  const size_t want = roundUp(n + kHeader);
  if (nx && !nx->used() && b->size() + nx->size() >= want) {
    unlink(nx);
    // The old size is taken out here and the final one added below, once it is known whether the
    // neighbour was split.
    inUse -= b->size();
    size_t total = b->size() + nx->size();
    const size_t rest = total - want;
    if (rest >= kMinBlock) {
      Block *r = reinterpret_cast<Block *>(reinterpret_cast<char *>(b) + want);
      r->sizeUsed = rest;
      r->prevSize = want;
      if (Block *after = next(r))
        after->prevSize = rest;
      link(r);
      total = want;
    }
    b->sizeUsed = total | 1;
    if (Block *after = next(b))
      after->prevSize = total;
    inUse += total;
    return p;
  }
  void *q = allocate(n);
  // On failure the old block stays allocated and unchanged, as callers of a realloc function
  // expect.
  if (!q)
    return nullptr;
  std::memcpy(q, p, have);
  release(p);
  return q;
}

} // namespace tavojs
