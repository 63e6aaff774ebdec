// Lists, the per-thread node stock and time positions.
//
// Nodes come from blocks of the calling thread's stock. A block counts its
// nodes in use; emptying a stock (library shut-down, thread end) frees only
// the blocks without nodes in use and keeps the others as orphans, freed
// when their last node is released, so that lists still in use never point
// into freed blocks.
#define SDIF_MODULE "SdifList"
#include "sdif_private.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>

// One allocation holds this header and its nodes. A block is first in its owner's chain through
// Prev; once retired with nodes in use it is in the orphan list through the two Orphan links,
// until the last node comes back.
struct SdifListBlockS {
  SdifListBlockT *Prev;
  std::atomic<SdifListNStockT *> Owner; // null once orphaned
  std::atomic<int> Live;                // nodes handed out and not back in the owner's trash
  // The orphan links are used only under gOrphanMutex.
  SdifListBlockT *OrphanPrev;
  SdifListBlockT *OrphanNext;
  int NbNodes;
  // Really NbNodes long, as allocated by allocBlock. Node 0 serves as a block header and is not
  // handed out.
  SdifListNT Nodes[1];
};

namespace {

// Guards the orphan list and its count, and the decision of who frees a block when its retirement
// meets a release from another thread.
std::mutex gOrphanMutex;
SdifListBlockT *gOrphans = nullptr;
int gOrphanCount = 0;

SdifListBlockT *allocBlock(int nbNodes)
{
  // The offset of Nodes replaces the size of the struct, which already includes one node.
  size_t bytes = offsetof(SdifListBlockT, Nodes) + sizeof(SdifListNT) * (size_t)nbNodes;
  void *memory = calloc(1, bytes);
  if (!memory)
    return nullptr;
  SdifListBlockT *block = (SdifListBlockT *)memory;
  // The memory comes from calloc, so the atomics are constructed in place, and destroyed by hand
  // in freeBlock.
  new (&block->Live) std::atomic<int>(0);
  new (&block->Owner) std::atomic<SdifListNStockT *>(nullptr);
  block->NbNodes = nbNodes;
  return block;
}

void freeBlock(SdifListBlockT *block)
{
  block->Live.~atomic<int>();
  block->Owner.~atomic<SdifListNStockT *>();
  free(block);
}

// Under gOrphanMutex.
void unlinkOrphan(SdifListBlockT *block)
{
  // A block without a predecessor is the head, so the list itself must move on.
  if (block->OrphanPrev)
    block->OrphanPrev->OrphanNext = block->OrphanNext;
  else
    gOrphans = block->OrphanNext;
  if (block->OrphanNext)
    block->OrphanNext->OrphanPrev = block->OrphanPrev;
  gOrphanCount--;
}

// Frees a block without nodes in use, or keeps it as an orphan.
void retireBlock(SdifListBlockT *block)
{
  // Clearing the owner, testing the count and linking happen under one lock. With one node still
  // out, a foreign release either comes first, and the block is freed here, or comes later, finds
  // a linked orphan and frees it itself.
  std::lock_guard<std::mutex> lock(gOrphanMutex);
  block->Owner = nullptr;
  if (block->Live.load() == 0) {
    freeBlock(block);
    return;
  }
  block->OrphanPrev = nullptr;
  block->OrphanNext = gOrphans;
  if (gOrphans)
    gOrphans->OrphanPrev = block;
  gOrphans = block;
  gOrphanCount++;
}

// The calling thread's stock, emptied as the thread ends under a key: a
// thread_local with a destructor registers it at the thread's first use,
// allocating (and glibc stops the process when that fails).
struct ThreadStock {
  SdifListNStockT stock;
  // False until the stock is registered and initialised, and again after it was emptied.
  bool ready;
};

thread_local ThreadStock tThreadStock = {};

void emptyThreadStock(void *p)
{
  ThreadStock *t = static_cast<ThreadStock *>(p);
  SdifListNStockMakeEmpty(&t->stock);
  // Another key's destructor may still ask for a node after this. The stock then registers itself
  // again, and pthreads calls destructors again for values set meanwhile, up to its limit of
  // rounds.
  t->ready = false;
}

struct StockKey {
  pthread_key_t key;
  bool made;
};

const StockKey &stockKey()
{
  // A local static is initialised once, even when several threads arrive together.
  static const StockKey k = [] {
    StockKey s{};
    s.made = pthread_key_create(&s.key, emptyThreadStock) == 0;
    return s;
  }();
  return k;
}

// Made as the library loads.
[[maybe_unused]] const StockKey &stockKeyAtLoad = stockKey();

} // namespace

SdifListNStockT gSdifListNodeStock = {nullptr, 1024, 0, 0, nullptr};

SdifListNStockT *SdifListNodeStock(void)
{
  ThreadStock &t = tThreadStock;
  if (!t.ready) {
    // Null while the key cannot hold it (memory): the caller's node fails.
    const StockKey &k = stockKey();
    // Registered before the stock can own a block, so that blocks are not taken by a thread whose
    // end would not release them. The value must be non-null for the destructor to run.
    if (!k.made || pthread_setspecific(k.key, &t) != 0)
      return nullptr;
    SdifInitListNStock(&t.stock, 1024);
    t.ready = true;
  }
  return &t.stock;
}

void SdifInitListNStock(SdifListNStockT *stock, int size)
{
  stock->StockList = nullptr;
  // Node 0 of each block is its header, so a size of 1 would leave no node to hand out.
  stock->SizeOfOneStock = size < 2 ? 2 : size;
  stock->NbStock = 0;
  stock->NbNodesUsedInCurrStock = 0;
  stock->Trash = nullptr;
}

void SdifInitListNodeStock(int size)
{
  SdifListNStockT *stock = SdifListNodeStock();
  if (!stock)
    return;
  // Initialising only resets the fields, so blocks still chained would be lost. The new size then
  // applies to blocks made from now on.
  if (stock->StockList)
    SdifListNStockMakeEmpty(stock);
  SdifInitListNStock(stock, size);
}

SdifListBlockT *SdifNewStock(SdifListNStockT *stock)
{
  SdifListBlockT *block = allocBlock(stock->SizeOfOneStock);
  if (!block)
    return nullptr;
  block->Prev = stock->StockList;
  block->Owner = stock;
  // The first node links to the previous block, as a block header.
  block->Nodes[0].Next = block->Prev ? block->Prev->Nodes : nullptr;
  stock->StockList = block;
  stock->NbStock++;
  // Counting starts past the header node: a block of 1024 hands out nodes 1 to 1023.
  stock->NbNodesUsedInCurrStock = 1;
  return block;
}

SdifListNT *SdifGetNewNodeFromStock(SdifListNStockT *stock)
{
  if (!stock->StockList || stock->NbNodesUsedInCurrStock >= stock->SizeOfOneStock)
    if (!SdifNewStock(stock))
      return nullptr;
  SdifListBlockT *block = stock->StockList;
  SdifListNT *node = &block->Nodes[stock->NbNodesUsedInCurrStock++];
  // The node remembers its block, so a release in any thread finds the right count.
  node->Block = block;
  block->Live.fetch_add(1);
  return node;
}

SdifListNT *SdifGetNewNodeFromTrash(SdifListNStockT *stock)
{
  SdifListNT *node = stock->Trash;
  if (!node)
    return nullptr;
  stock->Trash = node->Next;
  // Nodes in the trash are not counted as live, so taking one counts it again.
  node->Block->Live.fetch_add(1);
  return node;
}

SdifListNT *SdifGetNewNode(SdifListNStockT *stock)
{
  // Released nodes are reused before a block is opened further.
  return stock->Trash ? SdifGetNewNodeFromTrash(stock) : SdifGetNewNodeFromStock(stock);
}

void SdifPutNodeInTrash(SdifListNStockT *stock, SdifListNT *node)
{
  if (!node)
    return;
  SdifListBlockT *block = node->Block;
  node->Object = nullptr;
  // Only the owner's nodes go to its trash. Its block stays allocated even at a count of 0, ready
  // for reuse until the stock is emptied.
  if (block && stock && block->Owner == stock) {
    block->Live.fetch_sub(1);
    node->Next = stock->Trash;
    stock->Trash = node;
    return;
  }
  if (!block)
    return;
  // A node of another thread's block (or of an orphan): dropped from reuse.
  std::lock_guard<std::mutex> lock(gOrphanMutex);
  // fetch_sub returns the value before, so 1 means this was the last node. A block that still has
  // an owner is left for retireBlock to free.
  if (block->Live.fetch_sub(1) == 1 && block->Owner == nullptr) {
    unlinkOrphan(block);
    freeBlock(block);
  }
}

SdifListBlockT *SdifKillListNStock(SdifListBlockT *block)
{
  if (!block)
    return nullptr;
  // Read first, as the block may be freed by the next call.
  SdifListBlockT *prev = block->Prev;
  retireBlock(block);
  return prev;
}

void SdifListNStockMakeEmpty(SdifListNStockT *stock)
{
  int size = stock->SizeOfOneStock;
  SdifListBlockT *block = stock->StockList;
  while (block)
    block = SdifKillListNStock(block);
  // The trash is forgotten too, since its nodes lie in the blocks just retired. The block size
  // survives.
  SdifInitListNStock(stock, size);
}

void SdifDrainListNodeStock(void)
{
  if (SdifListNStockT *stock = SdifListNodeStock())
    SdifListNStockMakeEmpty(stock);
}

int SdifListOrphanBlockCount(void)
{
  std::lock_guard<std::mutex> lock(gOrphanMutex);
  return gOrphanCount;
}

SdifListNT *SdifCreateListNode(SdifListNT *next, void *data)
{
  SdifListNStockT *stock = SdifListNodeStock();
  // No stock counts as a failed allocation. A node from the trash still carries an old link, so
  // both fields are set below.
  SdifListNT *node = stock ? SdifGetNewNode(stock) : nullptr;
  if (!node) {
    SDIF_REPORT(nullptr, eSdifTagAllocation, "ListNode allocation");
    return nullptr;
  }
  node->Next = next;
  node->Object = data;
  return node;
}

SdifListNT *SdifKillListNode(SdifListNT *node, SdifKillerFT killer)
{
  if (!node)
    return nullptr;
  // Saved first, because the trash uses the same link.
  SdifListNT *next = node->Next;
  // The killer runs before the node is released, which clears Object.
  if (killer && node->Object)
    killer(node->Object);
  // Should the stock be null, the node is treated as a foreign one: its block's count goes down,
  // without reuse.
  SdifPutNodeInTrash(SdifListNodeStock(), node);
  return next;
}

// ---------------------------------------------------------------- lists

SdifListT *SdifCreateList(SdifKillerFT killer)
{
  SdifListT *list = SDIF_ALLOC(SdifListT, true, "List allocation");
  if (!list)
    return nullptr;
  list->Killer = killer;
  return list;
}

void SdifKillList(SdifListT *list)
{
  if (!SDIF_FREEABLE(list, "KillList"))
    return;
  SdifMakeEmptyList(list);
  free(list);
}

SdifListT *SdifMakeEmptyList(SdifListT *list)
{
  while (list->Head)
    SdifKillListHead(list);
  return list;
}

SdifListT *SdifListPutTail(SdifListT *list, void *data)
{
  // Made before the list is touched, so a failure leaves the list unchanged and the data with the
  // caller.
  SdifListNT *node = SdifCreateListNode(nullptr, data);
  if (!node)
    return nullptr;
  if (list->Tail)
    list->Tail->Next = node;
  else
    list->Head = node;
  list->Tail = node;
  list->NbData++;
  return list;
}

SdifListT *SdifListPutHead(SdifListT *list, void *data)
{
  SdifListNT *node = SdifCreateListNode(list->Head, data);
  if (!node)
    return nullptr;
  list->Head = node;
  if (!list->Tail)
    list->Tail = node;
  list->NbData++;
  return list;
}

SdifListT *SdifKillListHead(SdifListT *list)
{
  if (!list->Head) {
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "KillListHead");
    return nullptr;
  }
  SdifListNT *head = list->Head;
  // Position and tail must not point to a released node. A null position means before the first,
  // so the next SdifListGetNext returns the new head.
  if (list->Curr == head)
    list->Curr = nullptr;
  if (list->Tail == head)
    list->Tail = nullptr;
  list->Head = SdifKillListNode(head, list->Killer);
  list->NbData--;
  return list;
}

SdifListT *SdifKillListCurr(SdifListT *list)
{
  SdifListNT *curr = list->Curr;
  if (!curr) {
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "KillListCurr");
    return nullptr;
  }
  if (curr == list->Head) {
    SdifListNT *next = curr->Next;
    SdifKillListHead(list);
    // Killing the head cleared the position; it is set to the follower, or null if there was none.
    // SdifListGetCurr now returns that follower and SdifListGetNext the one after it.
    list->Curr = next;
    return list;
  }
  SdifListNT *prev = list->Head;
  // Nodes link only forward, so the predecessor is found by a walk from the head.
  while (prev && prev->Next != curr)
    prev = prev->Next;
  // The position is not a node of this list: nothing is killed and the position is dropped.
  if (!prev) {
    list->Curr = nullptr;
    return nullptr;
  }
  prev->Next = curr->Next;
  // Removing the tail leaves the position on the new tail, so a loop ends.
  list->Curr = curr->Next ? curr->Next : prev;
  if (list->Tail == curr)
    list->Tail = prev;
  SdifKillListNode(curr, list->Killer);
  list->NbData--;
  return list;
}

void *SdifListGetHead(SdifListT *list)
{
  // Also moves the position to the head, unlike SdifListGetTail, which leaves it alone.
  list->Curr = list->Head;
  return list->Head ? list->Head->Object : nullptr;
}

void *SdifListGetTail(SdifListT *list)
{
  return list->Tail ? list->Tail->Object : nullptr;
}
void *SdifListGetCurr(SdifListT *list)
{
  return list->Curr ? list->Curr->Object : nullptr;
}

int SdifListInitLoop(SdifListT *list)
{
  // Null stands before the first node. A loop calls this, then SdifListGetNext as long as
  // SdifListIsNext is true.
  list->Curr = nullptr;
  return list->Head != nullptr;
}

int SdifListIsNext(SdifListT *list)
{
  return list->Head && list->Curr != list->Tail;
}

void *SdifListGetNext(SdifListT *list)
{
  if (!list->Head || (list->Curr && list->Curr == list->Tail)) {
    SDIF_REPORT(nullptr, eSdifTagArrayPosition, "ListGetNext error, current node is the tail");
    return nullptr;
  }
  // For a list a, b the calls give a, then b; the position is then the tail and SdifListIsNext is
  // false.
  list->Curr = list->Curr ? list->Curr->Next : list->Head;
  return list->Curr->Object;
}

int SdifListIsEmpty(SdifListT *list)
{
  return list->Head == nullptr;
}
unsigned int SdifListGetNbData(SdifListT *list)
{
  return list->NbData;
}

SdifListT *SdifListConcat(SdifListT *target, SdifListT *source)
{
  // Copies the data pointers, not the objects, and source keeps its nodes. Both lists then refer
  // to the same objects, so not both may have a killer. The position of source moves to its end.
  if (SdifListInitLoop(source))
    while (SdifListIsNext(source))
      SdifListPutTail(target, SdifListGetNext(source));
  return target;
}

// ---------------------------------------------------------------- time positions

SdifTimePositionT *SdifCreateTimePosition(SdifFloat8 time, SdiffPosT pos)
{
  SdifTimePositionT *p = SDIF_ALLOC(SdifTimePositionT, false, "Create TimePosition");
  if (!p)
    return nullptr;
  p->Time = time;
  p->Pos = pos;
  return p;
}

void SdifKillTimePosition(void *position)
{
  // Takes a void pointer so that it can serve as the killer of a list.
  if (!SDIF_FREEABLE(position, "Kill TimePosition"))
    return;
  free(position);
}

SdifTimePositionLT *SdifCreateTimePositionL(void)
{
  SdifTimePositionLT *list = SdifCreateList(SdifKillTimePosition);
  if (!list)
    SDIF_REPORT(nullptr, eSdifTagAllocation, "TimePositionL allocation");
  return list;
}

void SdifKillTimePositionL(SdifTimePositionLT *list)
{
  if (!SDIF_FREEABLE(list, "TimePositionL free"))
    return;
  SdifKillList(list);
}

SdifTimePositionLT *SdifTimePositionLPutTail(SdifTimePositionLT *list, SdifFloat8 time,
                                             SdiffPosT pos)
{
  SdifTimePositionT *p = SdifCreateTimePosition(time, pos);
  if (!p)
    return nullptr;
  return SdifListPutTail(list, p);
}

SdifTimePositionT *SdifTimePositionLGetTail(SdifTimePositionLT *list)
{
  // The cast holds as long as the list is filled through SdifTimePositionLPutTail.
  return (SdifTimePositionT *)SdifListGetTail(list);
}
