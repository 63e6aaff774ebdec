// Bands, mel, DCT and loudness modules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TaVoTestSupport.h"
#include "osk/osk_bands.h"
#include "tavo/TaVoModules.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

std::vector<float> sine(unsigned int n, double f, double sr, double amp)
{
  std::vector<float> x(n);
  for (unsigned int i = 0; i < n; ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * M_PI * f * i / sr));
  return x;
}

TEST(Bands, MelDefaultsScalingAndLog)
{
  Recorder r;
  TaVoBands b(nullptr, &r);
  const unsigned int N = 1025;
  ASSERT_EQ(b.streamAttributes(false, 100.0, 5.0, 1, N, nullptr, false, 22050.0, 1), 0);
  EXPECT_EQ(r.sa.dims[0], 24u);
  EXPECT_EQ(r.sa.dims[1], 1u);
  EXPECT_DOUBLE_EQ(r.sa.rate, 100.0);
  EXPECT_DOUBLE_EQ(r.sa.offset, 5.0);
  EXPECT_DOUBLE_EQ(r.sa.domain, 0.0);
  std::vector<float> spec(N);
  for (unsigned int j = 0; j < N; ++j)
    spec[j] = 1.0f + 0.001f * j;
  // Reference band sums with the same weights.
  std::vector<float> w(24 * N), ref(24);
  std::vector<unsigned int> bounds(48);
  // The 1025 bins reach 22050 Hz, the domain announced above, which makes the sample rate passed
  // here 2 * 22050 = 44100.
  osk_spectrum_to_mel_bands_weights(w.data(), bounds.data(), N, 24, osk_hz_to_mel_slaney,
                                    osk_mel_to_hz_slaney, 44100, 0, 22050, 1, 1);
  osk_spectrum_to_bands_abs(ref.data(), spec.data(), w.data(), bounds.data(), N, 24);
  // Each call gets a fresh copy of spec, so the reference sums stay valid even if the module
  // writes into its input.
  std::vector<float> in(spec);
  b.frames(0, 1, in.data(), N, 1);
  ASSERT_EQ(r.received.size(), 1u);
  for (int k = 0; k < 24; ++k)
    EXPECT_NEAR(r.received[0][k], 10 * std::log10(66519.0 * ref[k]), 1e-3);
  // Takes effect on the next frame without a new streamAttributes call. The scale changes too: the
  // factor 66519 applies in full under the logarithm but is divided by the 24 bands without it.
  b.logAttr.set(0u, 0);
  in = spec;
  b.frames(0, 1, in.data(), N, 1);
  for (int k = 0; k < 24; ++k)
    EXPECT_NEAR(r.received[1][k], 66519.0 / 24 * ref[k], 1e-3 * r.received[1][k]);
  // Silence gives -480 with the logarithm.
  b.logAttr.set(0u, 1);
  std::vector<float> zero(N, 0.0f);
  b.frames(0, 1, zero.data(), N, 1);
  // -480 is 10 * log10(1e-48), a finite floor instead of minus infinity.
  EXPECT_EQ(r.received[2][0], -480.0f);
  // "power" 2 squares after the logarithm.
  b.powerAttr.set(0u, 2.0);
  in = spec;
  b.frames(0, 1, in.data(), N, 1);
  EXPECT_NEAR(r.received[3][3], std::pow(r.received[0][3], 2.0), 1e-2);
}

TEST(Bands, ModesCountsAndComplexInput)
{
  // The user mode takes its count from pairs of limits and ignores num: four limits give two
  // bands, a fifth without a partner is dropped, and an empty list gives no band. In mel mode a
  // count of 0 is raised to 1.
  struct Case {
    const char *mode;
    int num;
    std::vector<double> limits;
    unsigned int want;
  } cases[] = {
      {"mel", 0, {}, 1},
      {"htkmel", 10, {}, 10},
      {"user", 24, {100, 1000, 1000, 4000}, 2},
      {"user", 24, {100, 1000, 1000, 4000, 7}, 2},
      {"user", 24, {}, 0},
  };
  for (const Case &c : cases) {
    Recorder r;
    TaVoBands b(nullptr, &r);
    b.modeAttr.set(c.mode);
    b.numAttr.set(0u, c.num);
    for (unsigned int i = 0; i < c.limits.size(); ++i)
      b.limitsAttr.set(i, c.limits[i]);
    b.streamAttributes(false, 10, 0, 1, 1025, nullptr, false, 22050, 1);
    EXPECT_EQ(r.sa.dims[0], c.want) << c.mode;
    // The count in use is written back to the attribute, so a reader sees 2 where 24 was set.
    EXPECT_EQ(b.numAttr.value, int(c.want)) << c.mode;
  }
  // User bands sit at their frequencies and their centres at the middle.
  Recorder r;
  TaVoBands b(nullptr, &r);
  b.modeAttr.set("user");
  b.logAttr.set(0u, 0);
  b.eqlmodeAttr.set("hynek");
  b.limitsAttr.set(0u, 500.0);
  b.limitsAttr.set(1u, 1500.0);
  b.streamAttributes(false, 10, 0, 1, 1025, nullptr, false, 22050, 1);
  ASSERT_EQ(b.getBounds().size(), 2u);
  EXPECT_EQ(b.getBounds()[0], 23u); // 500 * 2048 / 44100 = 23.2
  EXPECT_EQ(b.getBounds()[1], 69u); // 1500 * 2048 / 44100 = 69.66
  EXPECT_FLOAT_EQ(b.getCentres()[0], 1000.0f);
  // The centre of 1000 Hz gives f * f = 1e6, so the weight is about 0.743 * 0.230 = 0.171.
  EXPECT_NEAR(b.getEqlWeights()[0], std::pow(1e6 / 1.16e6, 2) * 2.44e6 / 10.61e6, 1e-6);
  // A complex spectrum is reduced to magnitudes: (3, 4) pairs give 5 per bin.
  b.streamAttributes(false, 10, 0, 2, 1025, nullptr, false, 22050, 1);
  std::vector<float> c(2 * 1025);
  for (unsigned int j = 0; j < 1025; ++j) {
    c[2 * j] = 3;
    c[2 * j + 1] = 4;
  }
  b.frames(0, 1, c.data(), 2 * 1025, 1);
  const float hynek = b.getEqlWeights()[0];
  // Bins 23 up to but not including 69 make 46 values of 5, so the sum is 230 before the weight.
  // The factor 66519 does not enter in this setting.
  EXPECT_NEAR(r.received.back()[0], 5.0f * 46 * hynek, 1e-3);
  // Then a real stream again: values read as they are.
  b.streamAttributes(false, 10, 0, 1, 1025, nullptr, false, 22050, 1);
  std::vector<float> ones(1025, 1.0f);
  b.frames(0, 1, ones.data(), 1025, 1);
  EXPECT_NEAR(r.received.back()[0], 46 * hynek, 1e-3);
}

TEST(Mel, SampleStreamToLinearBands)
{
  Recorder r;
  TaVoMel m(nullptr, &r);
  ASSERT_NE(m.getAttr("windsize"), nullptr);
  ASSERT_NE(m.getAttr("numbands"), nullptr);
  EXPECT_EQ(m.getAttr("size"), nullptr);
  m.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 4096);
  EXPECT_EQ(r.sa.dims[0], 24u);
  EXPECT_NEAR(r.sa.rate, 44100.0 / 512, 1e-9);
  std::vector<float> x = sine(4096, 1000, 44100, 0.5);
  m.frames(0, 1, x.data(), 1, 4096);
  ASSERT_GE(r.received.size(), 2u);
  // The band around 1000 Hz holds the most energy.
  const std::vector<float> &last = r.received.back();
  int best = 0;
  for (int k = 1; k < 24; ++k)
    if (last[k] > last[best])
      best = k;
  // The 24 centres divide the mel range into 25 equal steps. 22050 Hz is about 60 mel, so a step
  // is 2.4; band 5 lies at 6 * 2.4 = 14.4 mel, or 960 Hz, the nearest centre to 1000 Hz.
  EXPECT_NEAR(osk_mel_to_hz_slaney(osk_hz_to_mel_slaney(22050) * (best + 1) / 25), 1000, 150);
}

TEST(Dct, DefaultsWeightingsAndShortFrames)
{
  Recorder r;
  TaVoDct d(nullptr, &r);
  d.streamAttributes(false, 10, 0, 24, 1, nullptr, false, 0, 1);
  EXPECT_EQ(r.sa.dims[0], 12u);
  EXPECT_EQ(r.sa.dims[1], 1u);
  const unsigned int computed = d.getRecomputations();
  d.streamAttributes(false, 10, 0, 24, 1, nullptr, false, 0, 1);
  // Describing the same stream again must not compute the weights again.
  EXPECT_EQ(d.getRecomputations(), computed);
  // The 24 inputs sum to 48. slaney scales row 0 by 1 / sqrt(24), giving 9.80, and htk by sqrt(2 /
  // 24), giving 13.86; the other rows are cosines that sum to zero, so a constant leaves them at
  // 0.
  struct Case {
    const char *weighting;
    double dc; // output 0 for a constant input of 2 over 24 values
  } cases[] = {{"slaney", 2 * std::sqrt(24.0)}, {"htk", 2 * std::sqrt(48.0)}};
  for (const Case &c : cases) {
    d.weightingAttr.set(c.weighting);
    d.streamAttributes(false, 10, 0, 24, 1, nullptr, false, 0, 1);
    std::vector<float> x(24, 2.0f);
    d.frames(0, 1, x.data(), 24, 1);
    EXPECT_NEAR(r.received.back()[0], c.dc, 1e-4) << c.weighting;
    for (int j = 1; j < 12; ++j)
      EXPECT_NEAR(r.received.back()[j], 0, 1e-4) << c.weighting;
  }
  // Order 0 acts as 1; a frame shorter than announced is not over-read.
  d.orderAttr.set(0u, 0);
  d.weightingAttr.set("slaney");
  d.streamAttributes(false, 10, 0, 24, 1, nullptr, false, 0, 1);
  EXPECT_EQ(r.sa.dims[0], 1u);
  std::vector<float> shortFrame(3, 2.0f);
  d.frames(0, 1, shortFrame.data(), 3, 1);
  // Three values of 2 sum to 6, while the weight still belongs to the announced 24 values: 6 /
  // sqrt(24) = 1.22.
  EXPECT_NEAR(r.received.back()[0], 6.0 / std::sqrt(24.0), 1e-5);
}

TEST(Loudness, RateColumnAndLevel)
{
  Recorder r;
  TaVoLoudness l(nullptr, &r);
  ASSERT_NE(l.getAttr("winsize"), nullptr);
  ASSERT_NE(l.getAttr("weighting"), nullptr);
  l.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 8192);
  EXPECT_NEAR(r.sa.rate, 44100.0 / 256, 1e-9);
  ASSERT_EQ(r.labels_.size(), 1u);
  EXPECT_EQ(r.labels_[0], "Loudness");
  std::vector<float> a = sine(8192, 1000, 44100, 0.1), b = sine(8192, 1000, 44100, 0.2);
  l.frames(0, 1, a.data(), 1, 8192);
  const float la = r.received.back()[0];
  // Drops what is held of the quieter signal, so the second level comes from b alone.
  l.reset();
  l.frames(0, 1, b.data(), 1, 8192);
  // Twice the amplitude is four times the power, or 6.02 dB; taking a difference cancels any
  // constant offset in the scale.
  EXPECT_NEAR(r.received.back()[0] - la, 10 * std::log10(4.0), 0.01);
  EXPECT_EQ(l.segment(0, true), -1);
}

} // namespace
