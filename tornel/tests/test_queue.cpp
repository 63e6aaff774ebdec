// The recycling queue with a counting element: reuse, ownership, the lock
// texts and reinit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "testing/thrown.h"
#include "tornel/kernel/TRNQueue.h"

using trn_2_103_6::TRNQueue;

namespace {

// Counts live and deleted objects so that the tests can tell a reused node from a lost or doubly
// deleted object. Recycling a node leaves its object in place; an owning queue deletes it when a
// push reuses the node, or in reinit or its destructor. take_recycled lends such an object for
// refilling and locks the queue until that very object is pushed back. After each test the fixture
// requires that no object is left alive.
struct Counted {
  static int alive;
  static int deleted;
  int value;
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted()
  {
    --alive;
    ++deleted;
  }
};
int Counted::alive = 0;
int Counted::deleted = 0;

class Queue : public ::testing::Test {
protected:
  void SetUp() override { Counted::alive = Counted::deleted = 0; }
  // Runs after the test body's locals are gone, so the queue's destructor has already deleted what
  // it owns.
  void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};

TEST_F(Queue, ReuseDeletesTheOldObjectWhenOwning)
{
  TRNQueue<Counted *> q;
  q.push_back(new Counted(1));
  q.push_back(new Counted(2));
  q.recycle_front();
  EXPECT_EQ(q.size(), 1u);
  EXPECT_EQ(q.mNumRecycled, 1u);
  auto it = q.push_back(new Counted(3)); // takes the recycled node, deletes 1
  EXPECT_EQ(Counted::deleted, 1);
  EXPECT_EQ((*it)->value, 3);
  EXPECT_EQ(q.size(), 2u);
  EXPECT_EQ(q.mNumRecycled, 0u);
  EXPECT_EQ(q.front()->value, 2);
  EXPECT_EQ(q.back()->value, 3);
}

TEST_F(Queue, NotOwningKeepsTheObjects)
{
  // Declared outside the block so that they outlive the queue; an owning queue would call delete
  // on these stack objects.
  Counted a(1), b(2);
  {
    TRNQueue<Counted *> q;
    q.mDeleteElements = false;
    q.push_back(&a);
    q.recycle_front();
    q.push_back(&b);
  }
  // Checked while a and b still live, since their own destructors count too.
  EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(Queue, TakenObjectComesBackWithoutAllocation)
{
  TRNQueue<Counted *> q;
  q.push_back(new Counted(1));
  q.recycle_front();
  Counted *c = q.take_recycled();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(q.mLocked);
  c->value = 7;
  auto it = q.push_back(c);
  EXPECT_FALSE(q.mLocked);
  EXPECT_EQ(*it, c);
  EXPECT_EQ(Counted::deleted, 0);
  // Nothing recycled: none, and no lock.
  EXPECT_EQ(q.take_recycled(), nullptr);
  EXPECT_FALSE(q.mLocked);
}

TEST_F(Queue, LockedTexts)
{
  TRNQueue<Counted *> q;
  q.push_back(new Counted(1));
  q.recycle_front();
  (void)q.take_recycled();
  // The refused object stays the caller's. The taken one is never pushed back, yet the queue still
  // deletes it, or the fixture would find it alive.
  Counted other(2);
  EXPECT_EQ(tavotest::thrownText([&] { q.push_back(&other); }),
            "TRNQueue<T*>::push_back: TRNQueue is locked\n");
  EXPECT_EQ(tavotest::thrownText([&] { q.insert(q.end(), &other); }),
            "TRNQueue<T*>::insert: TRNQueue is locked\n");
  EXPECT_EQ(q.size(), 0u); // refused calls count nothing
  EXPECT_THROW(q.push_back(&other), std::logic_error);

  TRNQueue<std::pair<int, double>> v;
  v.push_back({1, 1.0});
  v.recycle_front();
  std::pair<int, double> *slot = v.take_recycled();
  ASSERT_NE(slot, nullptr);
  const std::pair<int, double> copy = *slot; // equal, but not the stored object
  EXPECT_EQ(tavotest::thrownText([&] { v.push_back(copy); }),
            "TRNQueue<>::push_back: Queue is locked\n");
  EXPECT_EQ(tavotest::thrownText([&] { v.insert(v.begin(), copy); }),
            "TRNQueue<>::insert: TRNQueue is locked\n");
  // The lock goes by address, not by value, so the slot may be changed before it is pushed back.
  slot->second = 5.0;
  v.push_back(*slot);
  EXPECT_EQ(v.front().second, 5.0);
}

TEST_F(Queue, InsertBeforeAPosition)
{
  TRNQueue<int> q;
  q.push_back(1);
  q.push_back(3);
  auto it = q.insert(std::next(q.begin()), 2);
  EXPECT_EQ(*it, 2);
  int expect = 1;
  for (int v : q)
    EXPECT_EQ(v, expect++);
  EXPECT_EQ(q.pop_front(), 1);
  q.insert(q.begin(), 0); // reuses the popped node
  EXPECT_EQ(q.front(), 0);
  EXPECT_EQ(q.mNumRecycled, 0u);
  EXPECT_EQ(q.size(), 3u);
}

TEST_F(Queue, PopFrontLeavesNoObjectInTheNode)
{
  TRNQueue<Counted *> q;
  q.push_back(new Counted(1));
  Counted *c = q.pop_front();
  EXPECT_EQ(q.take_recycled(), nullptr); // a node without object
  // There is no object whose return could release a lock, so the flag is cleared by hand before
  // the next push.
  q.mLocked = false;
  delete c;
  q.push_back(new Counted(2));
  // The 1 comes from the delete above; a pointer left in the node would be deleted again by the
  // push.
  EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(Queue, ReinitDeletesEachOnce)
{
  TRNQueue<Counted *> q;
  for (int i = 0; i < 5; ++i)
    q.push_back(new Counted(i));
  q.recycle_front();
  q.recycle_front();
  q.reinit();
  // Three queued and two recycled objects, each deleted once: 3 + 2 = 5.
  EXPECT_EQ(Counted::deleted, 5);
  EXPECT_EQ(q.size(), 0u);
  EXPECT_EQ(q.mNumRecycled, 0u);
  EXPECT_TRUE(q.mQueued.empty() && q.mRecycled.empty());
  q.push_back(new Counted(9)); // the destructor deletes it
}

} // namespace
