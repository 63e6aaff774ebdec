// The floating-point mode object, read through MXCSR around and inside it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tornel/kernel/fpmode.h"

#if defined(__x86_64__)
#include <fpu_control.h>
#include <xmmintrin.h>

using trn_internal::TRNFloatingPointMode;

namespace {

// In MXCSR, bit 6 treats denormal inputs as zero, bit 15 flushes denormal results to zero and bits
// 13 and 14 select the rounding, where 00 is to nearest.
constexpr unsigned kDaz = 1u << 6, kFtz = 1u << 15, kRound = 3u << 13;
constexpr unsigned kMode = kDaz | kFtz | kRound;

// The product 1e-40 lies below the smallest normal float, about 1.18e-38, so it survives only as a
// denormal. The volatile operands make the multiplication happen at run time, under the mode then
// in force.
float tinyProduct()
{
  volatile float a = 1e-30f, b = 1e-10f;
  return a * b;
}

unsigned x87()
{
  fpu_control_t cw;
  _FPU_GETCW(cw);
  return cw;
}

class FPMode : public ::testing::Test {
protected:
  void SetUp() override { saved = _mm_getcsr(); }
  void TearDown() override { _mm_setcsr(saved); }
  unsigned saved = 0;
};

TEST_F(FPMode, DenormalsInsideOnlyAndTheCallerBitsBack)
{
  const unsigned outside = (saved & ~kMode) | (1u << 13); // round down, no DAZ/FTZ
  _mm_setcsr(outside);
  EXPECT_NE(tinyProduct(), 0.0f);
  {
    TRNFloatingPointMode m("test");
    const unsigned inside = _mm_getcsr();
    EXPECT_EQ(inside & kMode, kDaz | kFtz);
    // The low six bits are sticky exception flags, which arithmetic may set, so they stay out of
    // the comparison.
    EXPECT_EQ(inside & ~kMode & ~0x3fu, outside & ~kMode & ~0x3fu);
    EXPECT_EQ(tinyProduct(), 0.0f);
    // Bits 8 and 9 of the x87 control word hold the precision; 0x200 is double.
    EXPECT_EQ(x87() & 0xf00u, 0x200u);
    EXPECT_STREQ(m.getName(), "test");
  }
  EXPECT_EQ(_mm_getcsr() & kMode, outside & kMode);
  EXPECT_NE(tinyProduct(), 0.0f);
}

TEST_F(FPMode, RestoredAfterAThrowAndFlagsKept)
{
  _mm_setcsr(saved & ~kMode);
  const unsigned x87Before = x87();
  try {
    TRNFloatingPointMode m("throws");
    volatile float big = 3e38f;
    volatile float r = big * big; // sets the overflow flag inside
    (void)r;
    throw std::runtime_error("x");
  } catch (const std::runtime_error &) {
  }
  const unsigned after = _mm_getcsr();
  EXPECT_EQ(after & kMode, 0u);
  EXPECT_NE(after & 0x8u, 0u); // the overflow flag raised inside stays
  EXPECT_EQ(x87() & 0xf00u, x87Before & 0xf00u);
}

TEST_F(FPMode, Nesting)
{
  _mm_setcsr(saved & ~kMode);
  {
    TRNFloatingPointMode outer("outer");
    {
      TRNFloatingPointMode inner("inner");
      EXPECT_EQ(_mm_getcsr() & kMode, kDaz | kFtz);
    }
    // The end of the inner object must return to the mode the outer one set, not to the caller's.
    EXPECT_EQ(_mm_getcsr() & kMode, kDaz | kFtz);
    EXPECT_EQ(tinyProduct(), 0.0f);
  }
  EXPECT_EQ(_mm_getcsr() & kMode, 0u);
}

} // namespace
#endif
