// Transient detection end to end through the library.
#include <gtest/gtest.h>

#include <cstdio>

#include "transients_road.h"

namespace {

TEST(TransientRoad, OneRecordPerClick)
{
  const trntest::ClickTone t = trntest::clickTone(3.0, 0.25, 0.5);
  std::vector<trntest::TransientRecord> rec;
  ASSERT_TRUE(trntest::transientRecords(t.x, {}, rec)) << trntest::lastError();
  for (const auto &r : rec)
    std::printf("rec start %f end %f s %f a %f\n", r.start, r.end, r.strength, r.amplitude);
  for (long c : t.clicks)
    std::printf("click %f\n", c / t.rate);
  EXPECT_EQ(rec.size(), t.clicks.size());
}

} // namespace
