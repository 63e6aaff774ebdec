// Demodulation before the voiced/unvoiced estimate: the amplitude line on
// steep envelopes, the completion of a partial block, and the demodulated
// copy of the analyser's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/sinpeaks_internal.h"
#include "analysis_rig.h"
#include "tornel/data/SWindow.h"

namespace {

using trntest::AnalysisRig;

TEST(Demodulation, AmplitudeLineKeepsATenthAtBothEnds)
{
  const int n = 1024;
  for (int shape = 0; shape < 4; ++shape) {
    std::vector<float> x(n);
    for (int k = 0; k < n; ++k) {
      const double t = double(k) / (n - 1);
      const double env = shape == 0   ? t * t * t         // steep rise
                         : shape == 1 ? (1 - t) * (1 - t) // steep fall
                         : shape == 2 ? std::exp(8 * t)   // exponential rise
                                      : 1.0;              // flat
      x[std::size_t(k)] = float(env * std::sin(0.3 * k));
    }
    const std::vector<float> orig = x;
    double a = 0, s = 0;
    trn_internal::amplitudeDemodulate(x.data(), n, a, s);
    const double c = (n - 1) / 2.0;
    ASSERT_GT(a, 0) << shape;
    EXPECT_GE(a - std::fabs(s) * c, a / 10 - 1e-12) << shape;
    for (int k = 0; k < n; ++k) {
      ASSERT_TRUE(std::isfinite(x[std::size_t(k)])) << shape;
      EXPECT_NEAR(x[std::size_t(k)], orig[std::size_t(k)] / (s * (k - c) + a), 1e-5) << k;
    }
    if (shape == 3) { // a flat envelope: the slope is the fit's, near 0
      EXPECT_LT(std::fabs(s) * c, 0.05 * a);
    }
  }
  // Silence stays silence.
  std::vector<float> z(16, 0.0f);
  double a = -1, s = -1;
  trn_internal::amplitudeDemodulate(z.data(), 16, a, s);
  EXPECT_EQ(a, 0.0);
  for (float v : z)
    EXPECT_EQ(v, 0.0f);
}

TEST(Demodulation, PartialBlockIsCompletedByTheWindow)
{
  SWindow w;
  w.init("hanning", 64, 0.0f);
  std::vector<float> x(80, 9.0f);
  for (int k = 0; k < 40; ++k)
    x[std::size_t(k)] = 0.5f + 0.01f * k;
  trn_internal::completeBlock(x.data(), 40, 80, w.mWin.data, 64);
  for (int k = 40; k < 63; ++k)
    EXPECT_FLOAT_EQ(x[std::size_t(k)], w.mWin[k] * x[39] / w.mWin[39]) << k;
  for (int k = 63; k < 80; ++k) // from L - 1 on
    EXPECT_EQ(x[std::size_t(k)], 0.0f) << k;
  EXPECT_FLOAT_EQ(x[39], 0.5f + 0.39f);
}

// With "-vu_dem 2" the frames that ask for an estimate and carry an f0 get
// an amplitude-demodulated copy, analysed and classified.
TEST(Demodulation, AnalyserMakesTheCopy)
{
  AnalysisRig r(1024, 2048, 256, [](AnalysisRig &a) {
    a.g.mParams.mShape = 1;
    a.p.mEncoding = 2048;
    a.p.mVuDem = 2;
  });
  Fft &f = r.fft();
  ASSERT_NE(f.mDemodResampler, nullptr);
  ASSERT_NE(f.mDemodInput, nullptr);
  EXPECT_EQ(r.g.mRawSpectrumRequest[0] & 1, 1);
  std::vector<float> x(44100);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / 44100;
    x[i] = float(std::min(1.0, 20 * t) * 0.5 * std::sin(2 * M_PI * 1000 * t));
  }
  r.in.fhead.mF0 = 1000;
  for (int i = 0; i < 12; ++i) {
    r.load(x);
    ASSERT_GE(r.push(), 0);
  }
  const AnaFrame &d = f.mDemodFrame;
  ASSERT_EQ(d.mAmp.length, 1025);
  int top = 0;
  for (int k = 1; k < d.mAmp.length; ++k)
    if (d.mAmp[k] > d.mAmp[top])
      top = k;
  EXPECT_NEAR(top * f.mBinWidth, 1000, f.mBinWidth);
  EXPECT_EQ(d.mvBinClass[top], 63);
  // A frame without f0 is not demodulated: the copy stays as it was.
  r.in.fhead.mF0 = -1;
  const float before = d.mAmp[top];
  r.load(x);
  ASSERT_GE(r.push(), 0);
  EXPECT_EQ(d.mAmp[top], before);
}

// A 200 Hz tone with harmonics up to 8 kHz and a vibrato of 3 %, in frames
// whose f0 track follows the vibrato: the copy with frequency demodulation
// (bit 0) has more harmonic bins of class 63 than the copy without it (bit 1
// alone, which leaves a flat envelope as it is).
long classedCopyBins(int demod)
{
  AnalysisRig r(1024, 2048, 256, [demod](AnalysisRig &a) {
    a.g.mParams.mShape = 1;
    a.p.mEncoding = 2048;
    a.p.mVuDem = demod;
  });
  Fft &f = r.fft();
  EXPECT_NE(f.mDemodResampler, nullptr);
  const double sr = 44100, rate = 6, depth = 0.03;
  auto f0At = [&](double t) { return 200 * (1 + depth * std::sin(2 * M_PI * rate * t)); };
  std::vector<float> x(44100);
  double phase = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    for (int h = 1; h * 200 <= 8000; ++h)
      v += 0.05 * std::sin(h * phase);
    x[i] = float(v);
    phase += 2 * M_PI * f0At(double(i) / sr) / sr;
  }
  long count = 0;
  for (int i = 0; i < 60; ++i) {
    r.load(x);
    const double start = r.in.fhead.mInTime; // the block's first sample
    auto &track = r.in.fhead.mvExtDouble;
    track.resize(9);
    for (int p = 0; p < 9; ++p)
      track[p] = f0At(start + p * 1023.0 / 8 / sr);
    r.in.fhead.mF0 = 200;
    EXPECT_GE(r.push(), 0) << i;
    if (i < 10)
      continue;
    // The harmonics' own bins.
    for (int h = 1; h * 200 <= 8000; ++h)
      count += f.mDemodFrame.mvBinClass[int(std::lround(h * 200 / f.mBinWidth))] == 63;
  }
  return count;
}

TEST(Demodulation, VibratoIsTakenOut)
{
  const long with = classedCopyBins(1), without = classedCopyBins(2);
  EXPECT_GT(without, 0);
  EXPECT_GT(with, without);
}

} // namespace
