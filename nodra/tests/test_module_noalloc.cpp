// The descriptor module's frames allocate nothing and make no system call
// once the sample buffer has the size of the block.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "module_rig.h"
#include "testing/noalloc.h"

using namespace nodratest;

namespace {

// Takes frames and keeps nothing.
struct Sink : TaVo {
  // Reading the values into a sum makes the sink touch each float it is handed without storing any
  // of them, so the sink itself adds no allocation.
  double sum = 0;
  long count = 0;
  Sink() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *values, unsigned int size, unsigned int) override
  {
    for (unsigned int i = 0; i < size; ++i)
      sum += values[i];
    ++count;
    return 0;
  }
};

struct Case {
  const char *name;
  std::vector<std::string> descriptors;
  double rate;
  unsigned int width, block;
};

void PrintTo(const Case &c, std::ostream *os)
{
  *os << c.name;
}

const Case kCases[] = {
    {"energy_centroid_mfcc_wide", {"TotalEnergy", "SpectralCentroid", "MFCC"}, 22050, 3, 256},
    {"resampled_samples", {"TotalEnergy", "Loudness", "SpectralFlatness"}, 44100, 1, 200},
    {"harmonic_model", {"HarmonicModel", "FundamentalFrequency"}, 22050, 2, 300},
};

class TaVoNodraNoAlloc : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override
  {
    const Case &c = GetParam();
    setList(m, "descriptors", c.descriptors);
    setNumber(m, "HopSize", 512);
    // A fatal failure in SetUp makes gtest skip the test body, so run() does not start on a module
    // that refused its attributes. TearDown still runs.
    ASSERT_EQ(m.streamAttributes(false, c.rate, 0, c.width, 1, nullptr, false, 0, 1), 0)
        << (host.errors.empty() ? "" : host.errors[0]);
    // Must come before block(0), which writes by index and does not grow the vector.
    frames.assign(static_cast<size_t>(c.block) * c.width, 0.0f);
    block(0); // sizes the sample buffer
  }

  void TearDown() override { EXPECT_TRUE(host.errors.empty()); }

  // Fills an interleaved buffer, row k and column j at k * width + j: with width 3, row 1, column
  // 2 is element 5. The sine's argument continues from block to block, and each column gets its
  // own offset.
  void block(int b)
  {
    const Case &c = GetParam();
    for (unsigned int k = 0; k < c.block; ++k)
      for (unsigned int j = 0; j < c.width; ++j)
        frames[k * c.width + j] =
            static_cast<float>(0.4 * std::sin(0.07 * (b * c.block + k)) + 0.1 * j);
    m.frames(0, 1, frames.data(), c.width, c.block);
  }

  void run()
  {
    // Starts at 1 because SetUp already sent block 0.
    for (int b = 1; b <= 60; ++b)
      block(b);
  }

  Host host;
  Sink sink;
  // Declared after host and sink, whose addresses it takes, so it is destroyed before them.
  TaVoNodra m{&host, &sink};
  std::vector<float> frames;
};

TEST_P(TaVoNodraNoAlloc, FramesAllocateNothing)
{
  long allocations;
  {
    tavotest::noalloc::Counter counter;
    run();
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0);
  // Zero allocations would prove nothing if no frame came out, so the sink must have been called
  // as well.
  EXPECT_GT(sink.count, 10);
}

TEST_P(TaVoNodraNoAlloc, FramesMakeNoSystemCall)
{
  long number = -1;
  const auto r = tavotest::noalloc::runWithoutSyscalls([this] { run(); }, &number);
  // A missing filter skips the test, and the skip returns before the comparison below.
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

INSTANTIATE_TEST_SUITE_P(Cases, TaVoNodraNoAlloc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
