// Streaming through the sample buffer allocates nothing and makes no system
// call once its blocks exist.
#include <gtest/gtest.h>

#include <vector>

#include "testing/noalloc.h"
#include "tornel/kernel/TRNIOBuffer.h"

using namespace trn_2_103_6;

namespace {

void stream(TRNIOBuffer &b, std::vector<float> &in, std::vector<short> &out, int rounds)
{
  identicGetMax<float> mod(0.0f);
  for (int r = 0; r < rounds; ++r) {
    for (int c = 0; c < 2; ++c)
      b.storeData(in.data(), 100, c, mod);
    b.getData(out.data(), 100);
    b.storeData(in.data(), 30); // interleaved
    b.getData(out.data(), 30);
  }
}

TEST(IOBufferRig, SteadyStreamingAllocatesNothing)
{
  TRNIOBuffer b;
  ASSERT_TRUE(b.initBuffers(64, 2));
  std::vector<float> in(200, 0.25f);
  std::vector<short> out(400);
  stream(b, in, out, 100); // warm up over every phase of 130 frames a round in blocks of 64
  {
    tavotest::noalloc::Counter counter;
    stream(b, in, out, 1000);
    EXPECT_EQ(counter.count(), 0);
  }
  long number = -1;
  const auto r = tavotest::noalloc::runWithoutSyscalls([&] { stream(b, in, out, 200); }, &number);
  EXPECT_NE(r, tavotest::noalloc::SyscallResult::made) << "system call " << number;
}

} // namespace
