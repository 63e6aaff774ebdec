// Per-block paths of the descriptor library allocate nothing and make no
// system call.
#include <gtest/gtest.h>

#include <vector>

#include "chain.h"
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

TEST(NodraNoAlloc, SpacePushAndCallOperators)
{
  using namespace chain;
  static const float bandEdges[] = {0, 500, 500, 2000, 2000, 11025};
  static const int ld = 2;
  dorix::exDoriXMatrix<const float> b(bandEdges, 2, &ld, 3);
  ModelingSpace s(44100, 22050, 11025, 0.0232f, 0.01f, ModelingSpace::ChromaInit(), false, 512, 1,
                  24, b, 14, 12, 20, 0);
  dorix::DoriXMatrix<float> bands(2, 3, 0.0f);
  for (int i = 0; i < 6; ++i)
    bands.data[i] = bandEdges[i];
  PAS_t pas(&s, hanning);
  FFT_t fft(&s);
  MS_t ms(&s);
  LMS_t lms(&s);
  RFT_t rft(&s);
  TE_t te(&s);
  Source_t<1> mes(&s, 1025, {std::vector<float>(1025, 0.5f)});
  BRM_t brm(&s, bands);
  Source_t<2> model(&s, 4, {{1, 0.5f, 0.25f, 0}});
  HE_t he(&s);
  NE_t ne(&s);
  Record_t<LMS_t> rec(&s, {0, 1, 2, 3, 4});
  Record_t<BRM_t> recB(&s, {0, 1});
  rec.keep = recB.keep = false;
  s.init(nullptr, -1, 0, 0);
  std::vector<float> x(512);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(i % 17) / 17 - 0.5f;
  // Warm-up: the first frames set up the FFT library's global plans.
  for (int k = 0; k < 4; ++k)
    s.push(x.data(), 512);
  unsigned frames = 0;
  {
    tavotest::noalloc::Counter counter;
    for (int k = 0; k < 8; ++k)
      frames += s.push(x.data(), 512 - 61 * static_cast<unsigned>(k % 3));
    frames += s.consume(x.data(), 300);
    EXPECT_EQ(counter.count(), 0);
  }
  EXPECT_GT(frames, 5u);
  long number = -1;
  const auto result = tavotest::noalloc::runWithoutSyscalls(
      [&] {
        for (int k = 0; k < 4; ++k)
          s.push(x.data(), 512);
      },
      &number);
  EXPECT_NE(result, tavotest::noalloc::SyscallResult::made) << number;
}
