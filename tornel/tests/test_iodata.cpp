// The tagged output records on a recycling queue: tags, payload fields, and
// deletion through the base.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <type_traits>

#include "tornel/kernel/IODataTag.h"
#include "tornel/kernel/TRNQueue.h"

using namespace trn_2_103_6;

namespace {

TEST(IOData, TagsAndPayloadsOnTheOutputQueue)
{
  TRNQueue<IODataTag *> q;
  auto *am = new AmPhFrSpecInfoTagged;
  am->kindFlag = 1;
  am->amplitudes.assign(513, 0.5f);
  q.push_back(am);
  auto *tr = new TransientInfoTagged;
  tr->bands.resize(3, 2);
  q.push_back(tr);
  q.push_back(new ComplexSpecInfoTagged);
  q.push_back(new F0InfoTagged);
  q.push_back(new FormantInfoTagged);
  q.push_back(new VufInfoTagged);
  q.push_back(new AmpldBSpecInfoTagged);
  const int tags[] = {1, 6, 0, 2, 3, 7, 10};
  int i = 0;
  for (IODataTag *r : q)
    EXPECT_EQ(r->tag, tags[i++]);
  // A reader copies out and recycles; a producer refills what it finds.
  q.recycle_front();
  IODataTag *again = q.take_recycled();
  ASSERT_EQ(again->tag, TAG_AMPHFR);
  auto *refill = static_cast<AmPhFrSpecInfoTagged *>(again);
  EXPECT_EQ(refill->amplitudes.size(), 513u);
  refill->amplitudes.resize(10);
  q.push_back(refill);
  EXPECT_EQ(q.size(), 7u);
  // The queue deletes the records through the base (ASan sees the vectors).
}

TEST(IOData, InfoRecordsBeginWithChannelAndTime)
{
  static_assert(std::is_standard_layout_v<F0Info> && std::is_standard_layout_v<VufInfo> &&
                std::is_standard_layout_v<ExtendedTransientInfo> &&
                std::is_standard_layout_v<AmPhFrSpecInfoNoVector>);
  EXPECT_EQ(offsetof(F0Info, channel), 0u);
  EXPECT_EQ(offsetof(F0Info, time), 8u);
  EXPECT_EQ(offsetof(VufInfo, vuf), 16u);
  EXPECT_EQ(offsetof(TransientInfo, start), 16u);
  EXPECT_EQ(sizeof(ComplexData), 8u);
}

} // namespace
