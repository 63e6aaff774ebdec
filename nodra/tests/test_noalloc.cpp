// Per-block paths of the descriptor library allocate nothing and make no
// system call.
#include <gtest/gtest.h>

#include <vector>

#include "nodra/Resampler.h"
#include "testing/noalloc.h"

using quenorcommon_float::Resampler;

TEST(NodraNoAlloc, ResamplerProcessAndFlush)
{
  for (int out : {22050, 16000, 88200}) {
    Resampler r(44100, out, 512);
    std::vector<float> y(2048);
    dorix::VectorRange<float> range(y.data(), 2048);
    for (int i = 0; i < 512; ++i)
      r.inputBuffer.data[r.tapsPerPhase - 1 + i] = static_cast<float>(i % 7) - 3;
    {
      tavotest::noalloc::Counter counter;
      r.DoProcess(512, range);
      r.DoProcess(300, range);
      r.FlushFilter(range);
      EXPECT_EQ(counter.count(), 0) << out;
    }
    long number = -1;
    const auto result = tavotest::noalloc::runWithoutSyscalls(
        [&] {
          r.DoProcess(512, range);
          r.FlushFilter(range);
        },
        &number);
    EXPECT_NE(result, tavotest::noalloc::SyscallResult::made) << number;
  }
}
