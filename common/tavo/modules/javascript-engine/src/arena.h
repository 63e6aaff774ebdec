// A fixed heap: first fit over a free list, blocks coalesced on release, so
// that a script's allocations never reach the system heap once it is made.
#ifndef TAVOJS_ARENA_H
#define TAVOJS_ARENA_H

#include <cstddef>

namespace tavojs {

class Arena {
public:
  Arena(void *memory, size_t bytes);
  void *allocate(size_t n);
  void *reallocate(void *p, size_t n);
  void release(void *p);
  size_t used() const { return inUse; }

private:
  struct Block; // header of every block
  Block *first = nullptr;
  Block *freeList = nullptr;
  char *end = nullptr;
  size_t inUse = 0;
  void unlink(Block *b);
  void link(Block *b);
  Block *next(Block *b) const;
};

} // namespace tavojs

#endif
