// The voiced/unvoiced analysis through the engine's sinusoid classification:
// a sine is voiced in its band, white noise is not.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "roradi/vuv_analyser.h"
#include "roradi_test_support.h"

namespace {

// The analyser over one second of x at 44.1 kHz, pushed in hops of 222.
VUV::Return analyse(const std::vector<float> &x)
{
  VUV::Analyser a(Preferences().vuv);
  a.init();
  for (std::size_t at = 0; at + 222 <= x.size(); at += 222)
    a.process(
        roraditest::vec(std::vector<float>(x.begin() + long(at), x.begin() + long(at + 222))));
  a.deinit();
  return a.getResult();
}

// The band whose filter peaks nearest to f.
int bandAt(const VUV::Analyser &a, double f)
{
  int best = 0;
  double dist = 1e300;
  for (int b = 0; b < a.filterBank.rows; ++b) {
    int peak = 0;
    for (int k = 0; k < a.filterBank.cols; ++k)
      if (a.filterBank(b, k) > a.filterBank(b, peak))
        peak = k;
    const double d = std::fabs(peak * 44100.0 / a.fftSize - f);
    if (d < dist)
      dist = d, best = b;
  }
  return best;
}

} // namespace

TEST(VUVThroughTheEngine, SineIsVoicedNoiseIsNot)
{
  std::vector<float> sine(44100), noise(44100);
  std::mt19937 rng(61);
  std::normal_distribution<float> n(0.0f, 0.1f);
  for (int i = 0; i < 44100; ++i) {
    sine[std::size_t(i)] = 0.5f * float(std::sin(2 * M_PI * 1000 * i / 44100.0));
    noise[std::size_t(i)] = n(rng);
  }
  const VUV::Analyser probe(Preferences().vuv);
  const int b = bandAt(probe, 1000);

  const VUV::Return s = analyse(sine);
  ASSERT_GT(s.voicing.cols, 100);
  double mean = 0;
  int count = 0;
  for (int f = 20; f < s.voicing.cols - 20; ++f, ++count)
    mean += s.voicing(b, f);
  mean /= count;
  EXPECT_GE(mean, 0.8) << "band " << b;

  const VUV::Return v = analyse(noise);
  ASSERT_GT(v.voicing.cols, 100);
  double all = 0;
  for (int f = 0; f < v.voicing.cols; ++f)
    for (int r = 0; r < v.voicing.rows; ++r)
      all += v.voicing(r, f);
  EXPECT_LE(all / (v.voicing.cols * v.voicing.rows), 0.5);
}
