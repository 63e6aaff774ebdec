// Harmonic estimation: the peak rules, the assignment, the marked count, the
// fallback to nominal bins; a windowed harmonic tone against numpy's
// four-point fit and three-bin phase average.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/python.h"
#include "tornel/envelope/EstimHarmonicsData.h"

using trn_internal::EstimHarmonicsData;
using Slice = dorix::VectorSlice<float>;
using Marks = dorix::DoriXVectorDC<unsigned char>;

namespace {

Slice slice(std::vector<float> &v)
{
  return Slice(v.data(), static_cast<int>(v.size()), 1);
}

} // namespace

TEST(EstimHarmonics, ConstructionAndReserve)
{
  EstimHarmonicsData h;
  EXPECT_EQ(h.mMaxHarmonics, -1);
  EXPECT_EQ(h.mPeakAmplitudes.size(), 0);
  EXPECT_EQ(h.mHarmonicPeaks.size(), 0);
  h.mPeakFrequencies.push_back(3.0f);
  h.reserve(512);
  EXPECT_GE(h.mPeakAmplitudes.capacity(), 513);
  EXPECT_GE(h.mPeakPhases.capacity(), 513);
  EXPECT_GE(h.mPeakFrequencies.capacity(), 513);
  EXPECT_GE(h.mPeakMarks.capacity(), 513);
  EXPECT_GE(h.mHarmonicPeaks.capacity(), 513);
  ASSERT_EQ(h.mPeakFrequencies.size(), 1);
  EXPECT_EQ(h.mPeakFrequencies[0], 3.0f);
}

TEST(EstimHarmonics, PeakRules)
{
  struct Case {
    std::vector<float> r;
    int peaks;
  };
  const float low = 0.1f;
  const Case cases[] = {
      // A flat top of two bins followed by a lower one is one peak.
      {{low, low, 0.5f, 1, 1, 0.5f, low, low, low, low}, 1},
      // Two equal bins followed by an equal or higher one: none.
      {{low, low, 0.5f, 1, 1, 1, 0.5f, low, low, low}, 0},
      {{low, low, 0.5f, 1, 1, 2, 2, 2, 2, 2}, 0},
      {{low, low, 0.5f, 1, 0.5f, low, 0.5f, 1, 0.5f, low, low, low}, 2},
  };
  for (const Case &c : cases) {
    std::vector<float> r = c.r;
    EstimHarmonicsData h;
    h.findPicsL(slice(r), Marks(), 1000.0f, 2, static_cast<int>(r.size()), 100, 0.0f);
    EXPECT_EQ(h.mPeakAmplitudes.size(), c.peaks);
    EXPECT_EQ(h.mPeakMarks.size(), c.peaks);
  }
  // Below the threshold: not recorded.
  std::vector<float> r = {low, low, 0.5f, 1, 0.5f, low, low, low, low};
  EstimHarmonicsData h;
  h.findPicsL(slice(r), Marks(), 1000.0f, 2, 9, 100, 1.5f);
  EXPECT_EQ(h.mPeakAmplitudes.size(), 0);
  h.findPicsL(slice(r), Marks(), 1000.0f, 2, 9, 100, 0.5f);
  ASSERT_EQ(h.mPeakAmplitudes.size(), 1);
  // The peak at bin 3: within half a bin of 3 * SR / N.
  EXPECT_NEAR(h.mPeakFrequencies[0], 30.0f, 5.0f);
  // Marks as signed bytes from an int container.
  dorix::DoriXVectorAR<int, 0> im(9, 0);
  im[2] = 3;
  im[3] = 255;
  h.findPicsL(slice(r), im, 1000.0f, 2, 9, 100, 0.0f);
  ASSERT_EQ(h.mPeakMarks.size(), 1);
  EXPECT_NE(h.mPeakMarks[0], 0);
}

TEST(EstimHarmonics, LagrangeMaximumAgainstPolyfit)
{
  // Four positive bins: the fit in the log domain, as numpy.polyfit on the
  // logs and the maximum of the cubic between 0 and 3.
  const std::vector<std::vector<float>> wins = {
      {0.2f, 0.9f, 1.0f, 0.3f}, {0.5f, 1.0f, 0.8f, 0.2f}, {0.1f, 0.4f, 1.2f, 1.1f}};
  std::vector<float> flat;
  for (const auto &w : wins)
    flat.insert(flat.end(), w.begin(), w.end());
  const std::vector<double> ref = tavotest::numpy(R"(
y = ins[0].astype(np.float64).reshape(-1, 4)
out = []
for r in y:
    c = np.polyfit(np.arange(4.0), np.log(r), 3)
    d = np.roots(np.polyder(c))
    d = d[np.isreal(d)].real
    d = d[(d >= 0) & (d <= 3)]
    v = np.polyval(c, d)
    i = np.argmax(v)
    out += [np.exp(v[i]), d[i]]
)",
                                                  {flat});
  ASSERT_EQ(ref.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    const auto p = trn_internal::lagrange(wins[i][0], wins[i][1], wins[i][2], wins[i][3]);
    EXPECT_NEAR(p.first, ref[2 * i], 1e-5) << i;
    EXPECT_NEAR(p.second, ref[2 * i + 1], 1e-5) << i;
  }
}

TEST(EstimHarmonics, AssignmentRules)
{
  EstimHarmonicsData h;
  // f0 100: peaks at 100 (weak), 104 (strong), 250 (no harmonic), 300, 410.
  const float f[] = {100, 104, 250, 300, 410};
  const float a[] = {0.5f, 0.9f, 2.0f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    h.mPeakFrequencies.push_back(f[i]);
    h.mPeakAmplitudes.push_back(a[i]);
  }
  EXPECT_EQ(h.seeve(100, 50, 6), 3);
  ASSERT_EQ(h.mHarmonicPeaks.size(), 6);
  const int want[] = {-1, 1, -1, 3, 4, -1};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(h.mHarmonicPeaks[i], want[i]) << i;
  // A tighter tolerance: 410 is 0.1 away from harmonic 4 (0.01 > 0.05^2).
  EXPECT_EQ(h.seeve(100, 5, 6), 2);
  EXPECT_EQ(h.mHarmonicPeaks[4], -1);
  EXPECT_EQ(h.seeve(100, 50, 1), 0);
  ASSERT_EQ(h.mHarmonicPeaks.size(), 1);
  EXPECT_EQ(h.mHarmonicPeaks[0], -1);
  EXPECT_EQ(h.seeve(100, 50, -2), 0);
  EXPECT_EQ(h.mHarmonicPeaks.size(), 0);
  // No map of two entries: f0 times the bin density.
  EXPECT_FLOAT_EQ(h.getBinFreqF0(100, 0.5f), 50.0f);
  h.seeve(100, 50, 3);
  EXPECT_FLOAT_EQ(h.getBinFreqF0(100, 0.5f), 52.0f);
}

TEST(EstimHarmonics, HarmonicLimitsAndMarkedCount)
{
  // K from the limit 7: 100 Hz at 16 kHz gives 7; 3000 Hz, N 512 gives 2.
  struct Case {
    float f0;
    int n, limit, k;
  };
  const Case cases[] = {
      {100, 1024, 7, 7}, {3000, 512, 7, 2}, {3000, 512, -1, 2}, {1000, 512, -1, 7}};
  for (const Case &c : cases) {
    std::vector<float> a(c.n / 2 + 1, 0.01f), p(c.n / 2 + 1, 0.0f);
    EstimHarmonicsData h;
    h.mMaxHarmonics = c.limit;
    int count = -1;
    dorix::DoriXVector<dorix::cplx<float>> v;
    h.getHarmonics(slice(a), slice(p), Marks(), 16000, c.f0, count, v);
    EXPECT_EQ(v.size(), c.k + 1) << c.f0;
    EXPECT_EQ(count, 0);
  }
  // Peaks at harmonics 1..5 of 500 Hz (SR 16000, N 512: bins of 31.25 Hz);
  // harmonics 1, 2 and 4 marked, 3 not: count 2. Harmonic 6 has no peak and
  // takes its nominal bin.
  const int n = 512;
  std::vector<float> a(n / 2 + 1, 0.01f), p(n / 2 + 1, 0.25f);
  Marks marks(n / 2 + 1, 0);
  for (int i = 1; i <= 5; ++i) {
    const int b = 16 * i;
    a[b - 1] = 0.5f;
    a[b] = 1.0f + i;
    a[b + 1] = 0.5f;
    if (i != 3)
      for (int d = -2; d <= 2; ++d)
        marks[b + d] = 1;
  }
  a[96] = 3.0f; // bin of harmonic 6, not a peak (flat neighbours equal)
  a[95] = 3.0f;
  a[97] = 3.0f;
  EstimHarmonicsData h;
  h.mMaxHarmonics = 6;
  int count = -1;
  dorix::DoriXVector<dorix::cplx<float>> v;
  h.getHarmonics(slice(a), slice(p), marks, 16000, 500, count, v);
  ASSERT_EQ(v.size(), 7);
  EXPECT_EQ(count, 2);
  EXPECT_FLOAT_EQ(v[0].re, 0.01f * std::cos(0.25f));
  EXPECT_FLOAT_EQ(v[6].re, 3.0f * std::cos(0.25f));
  EXPECT_FLOAT_EQ(v[6].im, 3.0f * std::sin(0.25f));
  for (int i = 1; i <= 5; ++i)
    EXPECT_GE(h.mHarmonicPeaks[i], 0) << i;
  EXPECT_EQ(h.mHarmonicPeaks[6], -1);

  // getHarmonicsAmp: the same peaks; missing harmonics at nominal bins.
  dorix::DoriXVector<double> amps, freqs;
  h.getHarmonicsAmp(slice(a), 16000, 500, amps, freqs);
  ASSERT_EQ(amps.size(), 7);
  EXPECT_DOUBLE_EQ(amps[0], 0.01f);
  EXPECT_DOUBLE_EQ(freqs[0], 0.0);
  EXPECT_NEAR(freqs[2], 1000.0, 15.625);
  EXPECT_EQ(freqs[2], h.mPeakFrequencies[h.mHarmonicPeaks[2]]);
  EXPECT_DOUBLE_EQ(amps[6], 3.0f);
  EXPECT_DOUBLE_EQ(freqs[6], 3000.0);
}

TEST(EstimHarmonics, HannToneAgainstNumpy)
{
  // 10 harmonics of 150 Hz at 16 kHz, N 2048, Hann window, phases about the
  // window centre; the spectrum from numpy, the expected fit and phase
  // average from numpy too.
  const int n = 2048, bins = n / 2 + 1;
  const std::vector<double> spec = tavotest::numpy(R"(
N, sr, f0 = 2048, 16000.0, 150.0
t = np.arange(N) - (N - 1) / 2
w = np.hanning(N)
rng = np.random.default_rng(3)
ph = rng.uniform(-np.pi, np.pi, 10)
am = rng.uniform(0.2, 1.0, 10)
x = sum(am[k] * np.cos(2 * np.pi * (k + 1) * f0 / sr * t + ph[k]) for k in range(10))
X = np.fft.rfft(x * w)
X = X * np.exp(1j * 2 * np.pi * np.arange(N // 2 + 1) * ((N - 1) / 2) / N)
A = np.abs(X).astype(np.float32)
P = np.angle(X).astype(np.float32)
out = np.concatenate([A, P])
)",
                                                   {});
  ASSERT_EQ(spec.size(), static_cast<std::size_t>(2 * bins));
  std::vector<float> a(bins), p(bins);
  for (int k = 0; k < bins; ++k) {
    a[k] = static_cast<float>(spec[k]);
    p[k] = static_cast<float>(spec[bins + k]);
  }
  EstimHarmonicsData h;
  h.mMaxHarmonics = 10;
  int count = 0;
  dorix::DoriXVector<dorix::cplx<float>> v;
  Marks marks;
  h.getHarmonics(slice(a), slice(p), marks, 16000, 150, count, v);
  ASSERT_EQ(v.size(), 11);
  // numpy: at each harmonic's peak bin the window of the cubic fit as the
  // rules choose it, the cubic on the logs, and the three-bin phase average.
  std::vector<float> in = a;
  in.insert(in.end(), p.begin(), p.end());
  const std::vector<double> ref = tavotest::numpy(R"(
N, sr, f0 = 2048, 16000.0, 150.0
A = ins[0][:N // 2 + 1].astype(np.float64)
P = ins[0][N // 2 + 1:].astype(np.float64)
out = []
for k in range(1, 11):
    b1 = int(np.argmax(A[int(k * f0 * N / sr) - 3:int(k * f0 * N / sr) + 4])) + int(k * f0 * N / sr) - 3
    b = b1 - 1
    r = A
    if (r[b] > r[b - 1] and (r[b + 2] < r[b + 3] or r[b + 3] < r[b - 1])) or (r[b] <= r[b - 1] and r[b + 3] > r[b - 1]):
        s = b - 1
    else:
        s = b
    c = np.polyfit(np.arange(4.0), np.log(r[s:s + 4]), 3)
    d = np.roots(np.polyder(c))
    d = d[np.isreal(d)].real
    d = d[(d >= 0) & (d <= 3)]
    vals = np.polyval(c, d)
    i = np.argmax(vals)
    amp, pos = np.exp(vals[i]), d[i]
    f = (s + pos) * sr / N
    kk = int(np.rint(f / (sr / N)))
    pm, p0, pp = P[kk - 1], P[kk], P[kk + 1]
    if pm - p0 > np.pi: pm -= 2 * np.pi
    elif p0 - pm > np.pi: pm += 2 * np.pi
    if pp - p0 > np.pi: pp -= 2 * np.pi
    elif p0 - pp > np.pi: pp += 2 * np.pi
    g = A[kk - 1] + A[kk] + A[kk + 1]
    ph = (p0 * A[kk] + pm * A[kk - 1] + pp * A[kk + 1]) / g
    ph -= 2 * np.pi * np.rint(ph / (2 * np.pi))
    out += [f, amp, ph]
)",
                                                  {in});
  ASSERT_EQ(ref.size(), 30u);
  const float binHz = 16000.0f / n;
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const int j = h.mHarmonicPeaks[k];
    ASSERT_GE(j, 0);
    EXPECT_LT(std::fabs(h.mPeakFrequencies[j] - 150.0f * k), 0.5f * binHz);
    EXPECT_NEAR(h.mPeakFrequencies[j], ref[3 * (k - 1)], 1e-5 * 150 * k);
    EXPECT_NEAR(h.mPeakAmplitudes[j], ref[3 * (k - 1) + 1], 1e-5 * ref[3 * (k - 1) + 1]);
    EXPECT_NEAR(h.mPeakPhases[j], ref[3 * (k - 1) + 2], 1e-5);
    EXPECT_NEAR(std::hypot(v[k].re, v[k].im), h.mPeakAmplitudes[j], 1e-5);
  }
}
