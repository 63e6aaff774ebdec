/*
 * Drives TaVoSlice, which cuts a stream of samples into slices of a fixed size, and checks what it
 * sends on. The fixture places it between a parent that collects errors and warnings and a
 * receiver that stores attributes, slices and times. A test sets attributes, announces the stream
 * through describe() and then pushes samples with frames(); without the announcement frames()
 * sends nothing. Window shapes and normalisation factors are checked apart from the stream,
 * against scipy and closed forms.
 */
#include "tavo/modules/TaVoSlice.h"
#include "TaVoTestSupport.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using tavotest::Recorder;
using tavotest::RecordingParent;

struct SliceFixture : ::testing::Test {
  RecordingParent parent;
  Recorder out{nullptr, "out"};
  // Has to stay the last member: it takes the addresses of parent and out, so both must be built
  // before it and destroyed after it.
  TaVoSlice slice{&parent, &out};

  int describe(double rate = 44100.0, unsigned int width = 1, const char **labels = nullptr)
  {
    return slice.streamAttributes(false, rate, 10.0, width, 1, labels, false, 0.0, 64);
  }
  // S, H, no window, no normalisation
  void plain(double S, double H)
  {
    slice.sizeAttr.set(0u, S);
    slice.hopAttr.set(0u, H);
    slice.windAttr.set("none");
  }
  static std::vector<float> ramp(unsigned int n, float start = 0.0f)
  {
    std::vector<float> v(n);
    for (unsigned int i = 0; i < n; ++i)
      v[i] = start + static_cast<float>(i);
    return v;
  }
};

TEST_F(SliceFixture, DefaultsAt44100)
{
  const char *labels[] = {"audio"};
  ASSERT_EQ(describe(44100.0, 1, labels), 0);
  // The defaults are 2048 samples every 512: 44100 / 512 = 86.13 slices per second, a centre delay
  // of 1024 / 44100 s = 23.22 ms added to the offset of 10, and a domain of 2048 / 44100 = 0.04644
  // s.
  EXPECT_DOUBLE_EQ(out.sa.rate, 86.1328125);
  EXPECT_NEAR(out.sa.offset, 10.0 + 23.2199546, 1e-6);
  EXPECT_NEAR(out.sa.domain, 0.0464399, 1e-7);
  EXPECT_EQ(out.sa.width(), 1u);
  EXPECT_EQ(out.sa.height(), 2048u);
  EXPECT_EQ(out.sa.maxFrames, 1u);
  EXPECT_FALSE(out.sa.hasTimeTags);
  ASSERT_EQ(out.labels_.size(), 1u);
  EXPECT_EQ(out.labels_[0], "audio");
  EXPECT_STREQ(slice.windAttr.getStr(0), "hann");
  EXPECT_STREQ(slice.normAttr.getStr(0), "none");
}

TEST_F(SliceFixture, SizeAndHopInSamples)
{
  // Values are cut to whole samples and kept between 1 and kMaxSize: 3.9 gives 3, -5 gives 1, and
  // 20 ms at 44.1 kHz gives 882. Raising to 1 is silent, while clipping warns once for the size
  // and once for the hop.
  struct Case {
    const char *unit;
    double size, hop;
    unsigned int S, H;
    bool warns;
  } cases[] = {{"samples", 2048, 512, 2048, 512, false},
               {"ms", 20, 10, 882, 441, false},
               {"samples", 0, 0, 1, 1, false},
               {"samples", -5, 3.9, 1, 3, false},
               {"ms", 40, 10, 1764, 441, false},
               {"samples", 1e12, 1e12, TaVoSlice::kMaxSize, TaVoSlice::kMaxSize, true}};
  for (const auto &c : cases) {
    parent.warnings.clear();
    slice.unitAttr.set(c.unit);
    slice.sizeAttr.set(0u, c.size);
    slice.hopAttr.set(0u, c.hop);
    ASSERT_EQ(describe(), 0) << c.unit << " " << c.size;
    EXPECT_EQ(out.sa.height(), c.S) << c.unit << " " << c.size;
    EXPECT_DOUBLE_EQ(out.sa.rate, 44100.0 / c.H) << c.unit << " " << c.hop;
    EXPECT_EQ(parent.warnings.size(), c.warns ? 2u : 0u);
  }
  EXPECT_EQ(parent.warnings[0],
            "Requested slice size 1000000000000 too large, clipping to 1048576.");
}

TEST_F(SliceFixture, InvalidUnitIsRefused)
{
  slice.unitAttr.set("minutes");
  EXPECT_EQ(describe(), -1);
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_EQ(parent.errors[0], "Invalid unit");
  EXPECT_TRUE(out.calls.empty());
}

TEST_F(SliceFixture, SlidesOverCallsFromTheFirstColumn)
{
  plain(4, 2);
  ASSERT_EQ(describe(1000.0, 3), 0);
  // Three columns: the samples are values 0, 3, 6, ... of the input.
  std::vector<float> in(3 * 5);
  for (int i = 0; i < 5; ++i) {
    in[3 * i] = static_cast<float>(i);
    in[3 * i + 1] = in[3 * i + 2] = 99.0f;
  }
  ASSERT_EQ(slice.frames(100.0, 1.0, in.data(), 3, 5), 0);
  ASSERT_EQ(out.received.size(), 1u);
  EXPECT_EQ(out.received[0], (std::vector<float>{0, 1, 2, 3}));
  // centre of the slice: input time + (4 - 2) samples at 1 kHz
  EXPECT_DOUBLE_EQ(out.times[0], 102.0);

  // The next call completes a slice on its last sample and sends it.
  std::vector<float> more = {5, 0, 0};
  // Samples 2, 3 and 4 are left from the first call. The 5 completes the slice after one sample of
  // this call, so its centre, 199 ms, lies before the time of the call.
  ASSERT_EQ(slice.frames(200.0, 1.0, more.data(), 3, 1), 0);
  ASSERT_EQ(out.received.size(), 2u);
  EXPECT_EQ(out.received[1], (std::vector<float>{2, 3, 4, 5}));
  EXPECT_DOUBLE_EQ(out.times[1], 200.0 + (1.0 - 2.0));

  // reset drops the partial slice
  slice.reset();
  // Without the reset, the held 4 and 5 would form a slice with 7 and 8; after it, three samples
  // are one short of four.
  std::vector<float> three = {7, 0, 0, 8, 0, 0, 9, 0, 0};
  slice.frames(0.0, 1.0, three.data(), 3, 3);
  EXPECT_EQ(out.received.size(), 2u);
}

TEST_F(SliceFixture, HopLargerThanSizeSkipsAcrossCalls)
{
  plain(4, 6);
  ASSERT_EQ(describe(1000.0), 0);
  const auto a = ramp(5), b = ramp(10, 5.0f);
  std::vector<float> x = a, y = b;
  slice.frames(0.0, 1.0, x.data(), 1, 5);
  // Samples 4 and 5 fall in the gap between slices, one in each call, so the skip has to survive
  // the end of a call. The slice 6 to 9 ends on the fifth sample of this call, with its centre at
  // 5 + (5 - 2) = 8 ms.
  slice.frames(5.0, 1.0, y.data(), 1, 10);
  ASSERT_EQ(out.received.size(), 2u);
  EXPECT_EQ(out.received[0], (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(out.received[1], (std::vector<float>{6, 7, 8, 9}));
  // 4 frames of the second call consumed when the second slice completes
  EXPECT_DOUBLE_EQ(out.times[1], 5.0 + (5.0 - 2.0));
}

TEST_F(SliceFixture, NormWithoutWindowKeepsSamples)
{
  for (const char *norm : {"linear", "power"}) {
    plain(8, 8);
    slice.normAttr.set(norm);
    out.received.clear();
    ASSERT_EQ(describe(1000.0), 0);
    auto x = ramp(8, 1.0f);
    slice.frames(0.0, 1.0, x.data(), 1, 8);
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(out.received[0], ramp(8, 1.0f)) << norm;
  }
}

TEST_F(SliceFixture, HannWithPowerNormScalesSamples)
{
  slice.sizeAttr.set(0u, 16.0);
  slice.hopAttr.set(0u, 16.0);
  slice.normAttr.set("power");
  ASSERT_EQ(describe(1000.0), 0);
  std::vector<float> ones(16, 1.0f);
  slice.frames(0.0, 1.0, ones.data(), 1, 16);
  ASSERT_EQ(out.received.size(), 1u);
  // The mean of the squared hann window is 3/8, and the power factor is the inverse of its root,
  // about 1.633. The window is periodic, so i = 8 gives the full factor.
  const double k = std::sqrt(8.0 / 3.0);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(out.received[0][i], (0.5 - 0.5 * std::cos(2 * M_PI * i / 16)) * k, 1e-6) << i;
}

TEST_F(SliceFixture, ReceiverErrorStopsTheCall)
{
  plain(2, 1);
  ASSERT_EQ(describe(1000.0), 0);
  out.result = -3;
  auto x = ramp(6);
  EXPECT_EQ(slice.frames(0.0, 1.0, x.data(), 1, 6), -3);
  EXPECT_EQ(out.received.size(), 1u);
}

TEST_F(SliceFixture, FramesBeforeADescriptionAreIgnored)
{
  auto x = ramp(4096);
  EXPECT_EQ(slice.frames(0.0, 1.0, x.data(), 1, 4096), 0);
  EXPECT_TRUE(out.received.empty());
}

// Windows against scipy.signal.get_window (periodic), factors in closed form.
TEST(SliceWindow, MatchesScipyAndFactors)
{
  const unsigned int S = 64;
  std::vector<float> all;
  // The kinds have to follow the order of the names in the scipy call below, as the windows are
  // joined and compared by position.
  for (int kind = 1; kind <= 4; ++kind) {
    std::vector<float> w(S);
    double lin, pow;
    TaVoSlice::initWindow(w.data(), S, kind, TaVoSlice::none, lin, pow);
    all.insert(all.end(), w.begin(), w.end());
    if (kind == 1) {
      EXPECT_NEAR(lin, 2.0, 1e-12);
      EXPECT_NEAR(pow, std::sqrt(8.0 / 3.0), 1e-12);
    }
  }
  const auto ref = tavotest::numpy("from scipy.signal import get_window\n"
                                   "out = np.concatenate([get_window(k, 64) for k in\n"
                                   "  ('hann', 'hamming', 'blackman', 'blackmanharris')])",
                                   {});
  ASSERT_EQ(ref.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_NEAR(all[i], ref[i], 1e-6) << i;

  // The factors are S / sum(w) and sqrt(S / sum(w * w)). For S = 2 the window is {0, 1}, giving 2
  // and sqrt(2); for S = 1 it is a single 0, nothing can be divided by its sums, and both factors
  // are 1.
  struct Case {
    unsigned int S;
    double lin, pow;
  } hann[] = {{2, 2.0, 2.0 / std::sqrt(2.0)}, {3, 2.0, std::sqrt(8.0 / 3.0)}, {1, 1.0, 1.0}};
  for (const auto &c : hann) {
    std::vector<float> w(c.S);
    double lin, pow;
    TaVoSlice::initWindow(w.data(), c.S, 1, TaVoSlice::linear, lin, pow);
    EXPECT_NEAR(lin, c.lin, 1e-12) << c.S;
    EXPECT_NEAR(pow, c.pow, 1e-12) << c.S;
  }
  std::vector<float> w(8);
  double lin, pow;
  TaVoSlice::initWindow(w.data(), 8, 5, TaVoSlice::none, lin, pow);
  EXPECT_FLOAT_EQ(w[4], 1.0f);
  EXPECT_EQ(w[0], 0.0f);
}

} // namespace
