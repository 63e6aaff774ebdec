// Pitch-synchronous pitch module: sines, silence, sample streams, long calls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/modules/TaVoPsy.h"

using tavotest::Recorder;

namespace {

// Amplitude 0.5, phase starting at 0.
std::vector<float> sine(unsigned int n, double f, double sr)
{
  std::vector<float> x(n);
  for (unsigned int i = 0; i < n; ++i)
    x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * i / sr));
  return x;
}

TEST(Psy, SineSilenceAndDescription)
{
  struct Case {
    const char *downsampling;
    double f;
  } cases[] = {{"4x", 440}, {"none", 440}, {"2x", 220}, {"8x", 110}};
  for (const Case &c : cases) {
    Recorder r;
    TaVoPsy p(nullptr, &r);
    p.downsamplingAttr.set(c.downsampling);
    ASSERT_EQ(p.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 512), 0);
    EXPECT_TRUE(r.sa.hasTimeTags);
    EXPECT_EQ(r.sa.dims[0], 4u);
    EXPECT_EQ(r.labels_, (std::vector<std::string>{"Frequency", "Energy", "AC1", "Voiced"}));
    std::vector<float> x = sine(44100 / 2, c.f, 44100);
    // Whole blocks alone are sent: 43 blocks of 512 cover 22016 of the 22050 samples.
    for (size_t i = 0; i + 512 <= x.size(); i += 512)
      p.frames(0, 1, x.data() + i, 1, 512);
    ASSERT_GT(r.received.size(), 20u) << c.downsampling;
    // The first half of the results is left out of the check, giving the estimate time to settle.
    for (size_t k = r.received.size() / 2; k < r.received.size(); ++k) {
      EXPECT_NEAR(r.received[k][0], c.f, c.f * 0.01) << c.downsampling;
      EXPECT_GT(r.received[k][3], 0.9) << c.downsampling;
    }
    // One result per period, time-tagged in milliseconds.
    const size_t n = r.times.size();
    // At 440 Hz successive results lie 1000 / 440, about 2.27 ms, apart, although the calls all
    // pass time 0; the tags follow the samples consumed.
    EXPECT_NEAR(r.times[n - 1] - r.times[n - 2], 1000.0 / c.f, 0.1) << c.downsampling;
  }
  Recorder r;
  TaVoPsy p(nullptr, &r);
  p.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 512);
  std::vector<float> zero(512, 0.0f);
  for (int i = 0; i < 40; ++i)
    p.frames(0, 1, zero.data(), 1, 512);
  ASSERT_FALSE(r.received.empty());
  for (const auto &v : r.received) {
    // Silence reports 20 Hz rather than 0, so a reader has to go by Voiced to tell it from a
    // pitch.
    EXPECT_NEAR(v[0], 20.0, 1e-4);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[3], 0.0f);
  }
}

// A sample stream (one sample per call) and a call longer than announced give
// the results of the block input.
TEST(Psy, SampleStreamAndLongCallsMatchBlocks)
{
  // 8192 is 32 * 256, so block input loses no samples and the three modes see the same signal.
  const std::vector<float> x = sine(8192, 330, 44100);
  std::vector<std::vector<float>> results[3];
  for (int mode = 0; mode < 3; ++mode) {
    Recorder r;
    TaVoPsy p(nullptr, &r);
    // Mode 1 announces and sends single samples; mode 2 announces 256 but sends the whole signal
    // at once.
    p.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, mode == 1 ? 1 : 256);
    std::vector<float> in(x);
    if (mode == 0)
      for (size_t i = 0; i < in.size(); i += 256)
        p.frames(0, 1, in.data() + i, 1, 256);
    else if (mode == 1)
      for (size_t i = 0; i < in.size(); ++i)
        p.frames(0, 1, in.data() + i, 1, 1);
    else
      EXPECT_EQ(p.frames(0, 1, in.data(), 1, static_cast<unsigned int>(in.size())),
                static_cast<int>(in.size()));
    results[mode] = r.received;
  }
  ASSERT_GT(results[0].size(), 10u);
  // The comparison is exact, so splitting the input may not change even the rounding of a result.
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

TEST(Psy, FinalizeThresholdsAndNoReceiver)
{
  Recorder r;
  TaVoPsy p(nullptr, &r);
  p.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 512);
  std::vector<float> x = sine(16384, 440, 44100);
  p.frames(0, 1, x.data(), 1, 16384);
  ASSERT_FALSE(r.times.empty());
  const double last = r.times.back();
  EXPECT_EQ(p.finalize(last + 50), 0);
  // Finalize carries the output on to the given time, here 50 ms past the last result.
  EXPECT_GE(r.times.back(), last + 50);
  p.yinthresholdAttr.set(0u, 2.0);
  // The new threshold shows in the state after the stream is described again.
  p.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 512);
  // A threshold of 2 leaves a term of 0, not a negative one.
  EXPECT_DOUBLE_EQ(p.getState().yinTerm, 0.0);
  p.minfreqAttr.set(0u, 1.0);
  p.downsamplingAttr.set("none");
  p.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 512);
  // A 1 Hz minimum at 44100 Hz would need a period of 44100 samples; it is held at 10000.
  EXPECT_DOUBLE_EQ(p.getState().maxPeriod, 10000.0);
  TaVoPsy alone;
  alone.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 16384);
  // Without a receiver the call returns 0, where the long call in the test above returned its
  // sample count.
  EXPECT_EQ(alone.frames(0, 1, x.data(), 1, 16384), 0);
}

} // namespace
