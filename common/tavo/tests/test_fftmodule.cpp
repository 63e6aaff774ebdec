/*
 * Checks the FFT module slice by slice: a fixture connects it to a recording parent and receiver,
 * describe() announces the slices, and frames() pushes samples whose spectra are compared with
 * numpy or with closed forms. Size, mode, normalisation and weighting are attributes set before
 * describe(), which works out the FFT size, output layout and bin weights that later frames use.
 * All tests share the fixture's layout but get a fresh instance of it.
 */
#include "tavo/modules/TaVoFft.h"
#include "TaVoTestSupport.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using tavotest::Recorder;
using tavotest::RecordingParent;

struct FftFixture : ::testing::Test {
  RecordingParent parent;
  Recorder out{nullptr, "out"};
  // Declared last because it is given pointers to the parent and the receiver, so both are built
  // before it and destroyed after it.
  TaVoFft fft{&parent, &out};

  // Slices of `height` samples at `rate` Hz.
  int describe(unsigned int height, double rate = 44100.0)
  {
    // The module learns the sample rate from height over duration: 1000 rows in 1000 / 44100 s.
    // The 100 Hz and the offset 5 belong to the slices and reach the output unchanged.
    return fft.streamAttributes(false, 100.0, 5.0, 1, height, nullptr, false, height / rate, 1);
  }
};

TEST_F(FftFixture, AutomaticSizeZeroPadsAgainstNumpy)
{
  ASSERT_EQ(describe(1000), 0);
  EXPECT_EQ(fft.getSize(), 1024u);
  EXPECT_EQ(out.sa.height(), 513u);
  EXPECT_EQ(out.sa.width(), 1u);
  ASSERT_EQ(out.labels_, (std::vector<std::string>{"Power"}));
  EXPECT_DOUBLE_EQ(out.sa.rate, 100.0);
  EXPECT_DOUBLE_EQ(out.sa.offset, 5.0);
  EXPECT_DOUBLE_EQ(out.sa.domain, 22050.0);

  // The fixed seed makes the noise the same on each run.
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> dist(-1, 1);
  std::vector<float> x(2000);
  for (auto &v : x)
    v = dist(gen);
  // Two slices of 1000 samples in one call; both come out with the time 7.0.
  ASSERT_EQ(fft.frames(7.0, 1.0, x.data(), 1000, 2), 0);
  ASSERT_EQ(out.received.size(), 2u); // one frame per call of the receiver
  EXPECT_EQ(out.nums, (std::vector<unsigned int>{1, 1}));
  EXPECT_EQ(out.times, (std::vector<double>{7.0, 7.0}));
  // The reference divides by the FFT size 1024, not by the 1000 samples given. Inner bins are
  // multiplied by 4 because their amplitude is doubled to account for the negative frequencies; DC
  // and Nyquist have no such partner.
  const auto ref =
      tavotest::numpy("p = [np.abs(np.fft.rfft(f.astype(np.float64), 1024) / 1024) ** 2\n"
                      "     for f in ins[0].reshape(2, 1000)]\n"
                      "for q in p: q[1:-1] *= 4\n"
                      "out = np.concatenate(p)",
                      {x});
  ASSERT_EQ(ref.size(), 2u * 513u);
  for (size_t f = 0; f < 2; ++f)
    for (size_t k = 0; k < 513; ++k)
      ASSERT_NEAR(out.received[f][k], ref[f * 513 + k], 1e-6 + 1e-4 * ref[f * 513 + k])
          << f << " " << k;
}

TEST_F(FftFixture, SizesAreRoundedAndClipped)
{
  // Size 0 picks the power of two that holds the slice, with 2 as the smallest. An explicit 512
  // for 1000 samples is kept without a warning, although it is shorter than the slice.
  struct Case {
    int size;
    unsigned int frameHeight, N;
    const char *warning;
  } cases[] = {
      {0, 1000, 1024, nullptr},
      {0, 1, 2, nullptr},
      {512, 1000, 512, nullptr},
      {1000, 1000, 1024, "FFT size 1000 is not a power of two, using 1024."},
      {3, 3, 4, "FFT size 3 is not a power of two, using 4."},
      {2000000, 64, 1048576, "Requested FFT size 2000000 too large, clipping to 1048576."}};
  for (const auto &c : cases) {
    parent.warnings.clear();
    out.received.clear();
    fft.sizeAttr.set(0u, c.size);
    ASSERT_EQ(describe(c.frameHeight), 0) << c.size;
    EXPECT_EQ(fft.getSize(), c.N) << c.size;
    EXPECT_EQ(out.sa.height(), c.N / 2 + 1) << c.size;
    if (c.warning) {
      ASSERT_EQ(parent.warnings.size(), 1u) << c.size;
      EXPECT_EQ(parent.warnings[0], c.warning);
    } else {
      EXPECT_TRUE(parent.warnings.empty()) << c.size;
    }
    // A frame of the announced height goes through without overrun.
    std::vector<float> x(c.frameHeight, 1.0f);
    ASSERT_EQ(fft.frames(0.0, 1.0, x.data(), c.frameHeight, 1), 0);
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(out.received[0].size(), c.N / 2 + 1);
  }
  // Still holds the last case: 64 ones in an FFT of 1048576 points, so the normalised DC value is
  // 64 / 1048576 before squaring.
  EXPECT_NEAR(out.received[0][0], std::pow(64.0 / 1048576.0, 2), 1e-12);
}

TEST_F(FftFixture, SpectraOfClosedFormFrames)
{
  const unsigned int N = 64;
  // Five whole periods in 64 samples put the sine entirely into bin 5, with no leakage into bin 6.
  std::vector<float> sine(N), ones(N, 1.0f), silence(N, 0.0f);
  for (unsigned int i = 0; i < N; ++i)
    sine[i] = static_cast<float>(std::sin(2 * M_PI * 5 * i / N));

  fft.modeAttr.set("power");
  ASSERT_EQ(describe(N), 0);
  fft.frames(0.0, 1.0, sine.data(), N, 1);
  // Amplitude 1 gives |X| / N = 0.5, whose square 0.25 times 4 is 1.
  EXPECT_NEAR(out.received.back()[5], 1.0f, 1e-5);
  EXPECT_NEAR(out.received.back()[6], 0.0f, 1e-6);

  fft.modeAttr.set("magnitude");
  ASSERT_EQ(describe(N), 0);
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"Magnitude"}));
  fft.frames(0.0, 1.0, ones.data(), N, 1);
  // DC is not doubled, so a constant 1 has magnitude 1.
  EXPECT_NEAR(out.received.back()[0], 1.0f, 1e-6);
  for (unsigned int k = 1; k <= N / 2; ++k)
    EXPECT_NEAR(out.received.back()[k], 0.0f, 1e-6) << k;

  fft.modeAttr.set("logpower");
  ASSERT_EQ(describe(N), 0);
  fft.frames(0.0, 1.0, silence.data(), N, 1);
  // Silence ends at a finite floor of -480 dB instead of minus infinity.
  EXPECT_EQ(out.received.back(), std::vector<float>(N / 2 + 1, -480.0f));

  fft.modeAttr.set("complex");
  // Without normalisation a unit sine shows as -N/2 = -32 in the imaginary part. Values alternate,
  // so bin 5 has its imaginary part at 2 * 5 + 1 = 11 and Nyquist, bin 32, at 65.
  fft.normAttr.set(0u, 0);
  ASSERT_EQ(describe(N), 0);
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"Real", "Imag"}));
  EXPECT_EQ(out.sa.width(), 2u);
  fft.frames(0.0, 1.0, sine.data(), N, 1);
  ASSERT_EQ(out.received.back().size(), 2u * (N / 2 + 1));
  EXPECT_NEAR(out.received.back()[11], -32.0f, 1e-4); // Imag of bin 5
  EXPECT_EQ(out.received.back()[N + 1], 0.0f);        // Imag of the Nyquist bin
}

TEST_F(FftFixture, ErrorsAndUndescribedFrames)
{
  std::vector<float> x(16, 1.0f);
  // Before any description, frames are accepted and dropped without an error.
  EXPECT_EQ(fft.frames(0.0, 1.0, x.data(), 16, 1), 0);
  EXPECT_TRUE(out.received.empty());
  EXPECT_EQ(fft.streamAttributes(false, 100.0, 0.0, 0, 16, nullptr, false, 1.0, 1), -1);
  EXPECT_EQ(parent.errors.size(), 1u);
  // weighting without a sample rate (domain 0) is dropped with a warning
  fft.weightingAttr.set("a");
  ASSERT_EQ(fft.streamAttributes(false, 100.0, 0.0, 1, 16, nullptr, false, 0.0, 1), 0);
  ASSERT_EQ(parent.warnings.size(), 1u);
  // Neutral weights for the 16 / 2 + 1 = 9 bins.
  EXPECT_EQ(fft.getWeights(), std::vector<float>(9, 1.0f));
  ASSERT_EQ(describe(16), 0);
  // The receiver's return code is handed back to the caller of frames().
  out.result = 2;
  EXPECT_EQ(fft.frames(0.0, 1.0, x.data(), 16, 1), 2);
}

TEST_F(FftFixture, WeightsFollowTheBinFrequencies)
{
  // 1024-sample slices at 32 kHz: bin 32 is 1 kHz.
  for (const char *w : {"a", "b", "c", "d", "itur468"}) {
    fft.weightingAttr.set(w);
    ASSERT_EQ(describe(1024, 32000.0), 0);
    const auto &g = fft.getWeights();
    ASSERT_EQ(g.size(), 513u);
    EXPECT_EQ(g[0], 0.0f) << w;
    EXPECT_NEAR(g[32], 1.0f, 0.0012f) << w;
    // Bin 100 is 100 * 31.25 = 3125 Hz. The cast relies on the attribute's enum index being equal
    // to the osk_weighting value.
    EXPECT_FLOAT_EQ(
        g[100],
        static_cast<float>(osk_weighting_at(
            static_cast<osk_weighting>(static_cast<uint32_t>(fft.weightingAttr.value)), 3125.0)));
  }
  // A 1 kHz sine keeps its power under every weighting.
  std::vector<float> x(1024);
  for (unsigned int i = 0; i < 1024; ++i)
    x[i] = static_cast<float>(std::sin(2 * M_PI * 32 * i / 1024));
  // Runs with itur468, the last weighting set in the loop.
  fft.frames(0.0, 1.0, x.data(), 1024, 1);
  EXPECT_NEAR(out.received.back()[32], 1.0f, 1e-5);
  // A new sample rate recomputes the weights.
  ASSERT_EQ(describe(1024, 64000.0), 0);
  // Bins are now 62.5 Hz apart, so 1 kHz is at bin 16, which stood for 500 Hz before.
  EXPECT_NEAR(fft.getWeights()[16], 1.0f, 1e-6);
}

} // namespace
