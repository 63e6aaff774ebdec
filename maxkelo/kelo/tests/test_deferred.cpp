// Deferred calls of the message layer: run once by their qelem with their
// arguments, or cancelled without running; nothing leaks either way (ASan).
#include <gtest/gtest.h>

#include <vector>

#include "kelo/keloDeferred.h"
#include "testing/layer.h"

namespace {

// One recorded run. payload holds the int its pointer addressed, copied while the callback runs,
// or 0 for a null pointer.
struct Call {
  void *object;
  int index1, index2;
  int64_t value1, value2;
  int extra1, extra2, value32, extra3;
  int payload;
};

// record reaches this list as a global, so a test must clear it before counting.
std::vector<Call> calls;

void record(void *object, int index1, int index2, int64_t value1, int64_t value2, int extra1,
            int extra2, int value32, void *payload, int extra3)
{
  // Listed in the order of Call's members: extra3 comes before the payload here, though it is the
  // last parameter.
  calls.push_back({object, index1, index2, value1, value2, extra1, extra2, value32, extra3,
                   payload ? *static_cast<int *>(payload) : 0});
}

int count(KeLoDeferredNode *list)
{
  int n = 0;
  for (; list; list = list->next)
    ++n;
  return n;
}

class DeferredTest : public tavotest::LayerTest {};

TEST_F(DeferredTest, RunOnceWithTheirArgumentsOrCancelled)
{
  calls.clear();
  KeLoDeferredNode *pending = nullptr;
  int owner = 0;
  // The last argument arrives as value1: 7 marks a, 8 marks b and 9 marks c.
  KeLoDeferredCall *a = maxKelo_newDeferredCall(&owner, &pending, record, 7);
  KeLoDeferredCall *b = maxKelo_newDeferredCall(&owner, &pending, record, 8);
  KeLoDeferredCall *c = maxKelo_newDeferredCall(&owner, &pending, record, 9);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(count(pending), 3);
  // Zero at creation but the first index (-1).
  EXPECT_EQ(a->index1, -1);
  EXPECT_EQ(a->index2, 0);
  EXPECT_EQ(a->payload, nullptr);
  a->index1 = 2;
  a->index2 = 3;
  // Wider than 32 bits, so a value cut on its way to the callback would show.
  a->value2 = 1LL << 40;
  a->extra[0] = 4;
  a->extra[1] = 5;
  // The third extra arrives behind the payload, as the callback's last argument.
  a->extra[2] = 6;
  a->value32 = 11;
  a->payload = sysmem_newptr(sizeof(int));
  *static_cast<int *>(a->payload) = 42;
  qelem_set(a->qelem);
  qelem_set(b->qelem);
  maxKelo_freeDeferredCall(b); // unset: never runs
  maxapi_host::run_pending();
  ASSERT_EQ(calls.size(), 1u);
  const Call &r = calls[0];
  EXPECT_EQ(r.object, &owner);
  EXPECT_EQ(r.index1, 2);
  EXPECT_EQ(r.index2, 3);
  EXPECT_EQ(r.value1, 7);
  EXPECT_EQ(r.value2, 1LL << 40);
  EXPECT_EQ(r.extra1, 4);
  EXPECT_EQ(r.extra2, 5);
  EXPECT_EQ(r.value32, 11);
  EXPECT_EQ(r.extra3, 6);
  EXPECT_EQ(r.payload, 42);
  EXPECT_EQ(count(pending), 1); // c is still pending
  // Set before the cancel, so that a qelem still alive would add a second call in the next run.
  qelem_set(c->qelem);
  maxKelo_cancelDeferredCalls(&pending);
  EXPECT_EQ(pending, nullptr);
  maxapi_host::run_pending();
  EXPECT_EQ(calls.size(), 1u);
}

} // namespace
