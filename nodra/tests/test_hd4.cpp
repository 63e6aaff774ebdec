// Partial routines: four-point interpolation, peak picking, the harmonic
// sieve, sorting, interpolation of partial sets and synchronisation, against
// numpy renderings and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "nodra/Hd4.h"
#include "testing/python.h"

using Hd4::PartialSet;
using P = PartialSet::PartialParam;

namespace {
constexpr double kPi = 3.14159265358979323846;

// States as they occur in these tests: 0 an empty slot, 1 a detected peak, 2 a harmonic placed by
// the sieve, 4 a partial carried over from the left set. The end time is left at 0.
P partial(int ident, float freq, float amp, int state = 1, float phase = 0)
{
  P p{};
  p.ident = ident;
  p.freq = freq;
  p.amp = amp;
  p.phase = phase;
  p.state = state;
  return p;
}

PartialSet setOf(std::vector<P> ps)
{
  PartialSet s;
  s.params = std::move(ps);
  return s;
}

// The cubic through four points, in double precision (logarithms when all are positive).
const char *kLagrangePy = R"(
def lag(y):
    y = [float(v) for v in y]
    logs = all(v > 2.2250738585072014e-308 for v in y)
    if logs: y = [np.log(v) for v in y]
    y0, y1, y2, y3 = y
    c3 = (3*(y1 - y2) + y3 - y0)/6; c2 = y0 - 2.5*y1 + 2*y2 - 0.5*y3
    c1 = (-5.5*y0 + 9*y1 - 4.5*y2 + y3)/3
    p = lambda x: y0 + c1*x + c2*x*x + c3*x**3
    E = np.exp if logs else (lambda v: v)
    fb = lambda: (1.0, E(y1)) if y1 > y2 else (2.0, E(y2))
    if abs(c3) < 1e-12:
        x = -c1/(2*c2); return (x, E(p(x)))
    D = c2*c2 - 3*c1*c3
    if D < 0: return fb()
    x1 = (np.sqrt(D) - c2)/(3*c3); x2 = (-np.sqrt(D) - c2)/(3*c3)
    x = x1 if p(x2) < p(x1) else x2
    if x < 0 or x > 3: return fb()
    return (x, E(max(p(x1), p(x2))))
out = [lag(ins[0][4*i:4*i + 4]) for i in range(len(ins[0])//4)]
)";
} // namespace

TEST(NodraHd4, LagrangeAgainstTheCubic)
{
  // The four samples stand at positions 0 to 3, and the result is the peak's position and value.
  // With four positive samples the cubic runs through their logarithms: 1, 4, 4, 1 peaks at 1.5
  // with 4 * 4^(1/8) = 4.7568. A single zero switches to the plain values.
  struct Case {
    float y[4];
    double x, v;         // approximate values, -1: not checked
    const char *warning; // written to standard error
  };
  const Case cases[] = {
      {{1, 4, 4, 1}, 1.5, 4.7568, ""},
      {{1, 3, 4, 2}, 1.8193, 4.0632, ""},
      {{1, 4, 2, 1}, 1, 4, ""},
      {{0, 4, 2, 1}, 0.9727, 4.0023, ""},
      {{0, 1, 3, 2}, -1, -1, ""},
      {{1, 2, 1, 2}, -1, -1, ""},
      {{1, 2, 3, 4.5f}, 2, 3, "warning: lagrange->descriminant negatif\n"},
      {{0, 1, 2, 4}, 2, 2, "warning: lagrange->descriminant negatif\n"},
      {{0, 1, 3, 5}, 2, 3, "warn: lagrange replaced peak out of range \n"},
      {{1, 0, 1, 2}, 2, 1, "warn: lagrange replaced peak out of range \n"},
      {{4.5f, 3, 2, 1}, 1, 3, "warning: lagrange->descriminant negatif\n"},
      {{5, 3, 1, 0}, 1, 3, "warn: lagrange replaced peak out of range \n"},
  };
  // The cases go to numpy in one call, four floats each, and come back as two numbers each:
  // position at 2i, value at 2i + 1.
  std::vector<float> in;
  for (const Case &c : cases)
    in.insert(in.end(), c.y, c.y + 4);
  const std::vector<double> ref = tavotest::numpy(kLagrangePy, {in});
  ASSERT_EQ(ref.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    // Capturing around this one call ties the text to its case; an empty expectation means nothing
    // may be printed.
    testing::internal::CaptureStderr();
    const std::pair<float, float> r = Hd4::lagrange(c.y[0], c.y[1], c.y[2], c.y[3]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << i;
    // The tolerance is relative above 1 and absolute below, so small results are not held to an
    // impossible precision.
    EXPECT_NEAR(r.first, ref[2 * i], 1e-6 * std::max(1.0, std::fabs(ref[2 * i]))) << i;
    EXPECT_NEAR(r.second, ref[2 * i + 1], 1e-6 * std::max(1.0, std::fabs(ref[2 * i + 1]))) << i;
    if (c.x >= 0) {
      EXPECT_NEAR(r.first, c.x, 1e-4) << i;
      EXPECT_NEAR(r.second, c.v, 1e-4) << i;
    }
  }
  // The fallback and the exact cases are exact in single precision.
  EXPECT_EQ(Hd4::lagrange(1, 4, 2, 1), std::make_pair(1.0f, 4.0f));
  testing::internal::CaptureStderr();
  // Rising samples have no peak inside, so the larger of the two middle samples is returned:
  // position 2, value 3.
  EXPECT_EQ(Hd4::lagrange(1, 2, 3, 4.5f), std::make_pair(2.0f, 3.0f));
  // The fallback prints a warning; taking the captured text away keeps it out of the test output.
  testing::internal::GetCapturedStderr();
}

TEST(NodraHd4, PeakShapesAndSmallFrames)
{
  // A peak may be one bin or two equal bins wide; three equal bins do not count. An FFT below 16
  // points yields no peaks, though magnitudes and phases are still filled.
  struct Case {
    std::vector<float> bins; // real parts from bin 0
    int fftSize;
    int peaks;
  };
  const Case cases[] = {
      {{0, 0, 0, 1, 5, 5, 1}, 32, 1},                // two-bin plateau
      {{0, 0, 0, 1, 5, 5, 5, 1}, 32, 0},             // three bins
      {{0, 0, 0, 1, 5, 2, 1, 0, 0, 3, 6, 2}, 32, 2}, // two strict peaks
      {{0, 0, 0, 1, 5, 2, 1}, 8, 0},                 // below 16 points
  };
  for (const Case &c : cases) {
    std::vector<float> spec(static_cast<size_t>(c.fftSize), 0.0f);
    // The spectrum interleaves real and imaginary parts, so bin k is at 2k. The bound matters for
    // size 8, where only 4 of the 7 listed bins fit.
    for (size_t k = 0; k < c.bins.size() && 2 * k < spec.size(); ++k)
      spec[2 * k] = c.bins[k];
    PartialSet peaks;
    // A stale entry that the call has to remove: the sizes expected below count the new peaks
    // alone.
    peaks.params.push_back(partial(9, 1, 1));
    std::vector<float> mags, phases;
    Hd4::Hd4DetectSpectralPeaks2(spec.data(), peaks, 1000, c.fftSize, c.fftSize, 1, 0, mags,
                                 phases);
    EXPECT_EQ(peaks.size(), c.peaks) << c.fftSize << " " << c.bins.size();
    ASSERT_EQ(mags.size(), static_cast<size_t>(c.fftSize / 2));
    ASSERT_EQ(phases.size(), mags.size());
    for (size_t k = 0; k < mags.size(); ++k)
      EXPECT_EQ(mags[k], k < c.bins.size() ? c.bins[k] : 0.0f) << k;
    for (int i = 0; i < peaks.size(); ++i) {
      EXPECT_EQ(peaks[i].ident, i + 1);
      EXPECT_EQ(peaks[i].state, 1);
    }
    // Real positive bins have phase pi/2 before the detrending.
    const double d = (c.fftSize - 1) * kPi / c.fftSize;
    EXPECT_FLOAT_EQ(phases[0], static_cast<float>(kPi / 2));
    // Bin 3 has a positive value in each case, so its phase is pi/2 + 3d, wrapped to [-pi, pi].
    // For 32 points that is 10.70 - 4 pi = -1.87.
    const double p3 = kPi / 2 + 3 * d;
    EXPECT_NEAR(phases[3], p3 - 2 * kPi * std::nearbyint(p3 / (2 * kPi)), 1e-5);
  }
}

TEST(NodraHd4, PeaksOfWindowedSinesAgainstNumpy)
{
  // Blackman-windowed sines, window 1000 zero-padded to 1024 points, at 22050 Hz.
  const int N = 1024, W = 1000;
  const float sr = 22050;
  const std::vector<float> freqs = {1000.3f, 3123.7f, 7000.1f, 9876.5f};
  const std::vector<float> amps = {0.5f, 0.25f, 0.1f, 0.05f};
  // The script returns four blocks in a row: the packed spectrum from 0, N/2 magnitudes from N,
  // N/2 phases from 3N/2, and the gain at 2N. The window is shorter than the FFT, so code that
  // mixes up W and N gives wrong phases.
  const std::vector<double> ref = tavotest::numpy(
      "N, W, sr = 1024, 1000, 22050.0\n"
      "t = np.arange(W)/sr; w = np.blackman(W)\n"
      "x = sum(a*np.sin(2*np.pi*f*t + 0.3*i) for i, (f, a) in "
      "enumerate(zip(ins[0].astype(np.float64), ins[1].astype(np.float64))))\n"
      "X = np.fft.rfft(x*w, N).astype(np.complex64)\n"
      "packed = np.zeros(N); packed[0::2] = X.real[:N//2]; packed[1::2] = X.imag[:N//2]; "
      "packed[1] = 0\n"
      "k = np.arange(N//2); ph = np.pi/2 + np.angle(X[:N//2].astype(np.complex128))\n"
      "ph[1:] += k[1:]*(W - 1)*np.pi/N\n"
      "ph = ph - 2*np.pi*np.round(ph/(2*np.pi))\n"
      "out = np.concatenate([packed, np.abs(X[:N//2]), ph, [2/w.sum()]])",
      {freqs, amps});
  ASSERT_EQ(ref.size(), static_cast<size_t>(N + N + 1));
  std::vector<float> spec(ref.begin(), ref.begin() + N);
  // 2 / sum(w) undoes the window's gain and the halving of a real sine's amplitude between
  // positive and negative frequency, so peak amplitudes compare directly with amps.
  const float gain = static_cast<float>(ref[static_cast<size_t>(2 * N)]);
  PartialSet peaks(256);
  std::vector<float> mags, phases;
  Hd4::Hd4DetectSpectralPeaks2(spec.data(), peaks, sr, N, W, gain, 1.0f, mags, phases);
  ASSERT_EQ(peaks.size(), 4);
  const float bin = sr / N;
  for (int i = 0; i < 4; ++i) {
    // A bin is 21.5 Hz wide, so this asks for about 1 Hz, which the nearest bin alone would not
    // give; it needs the interpolation.
    EXPECT_NEAR(peaks[i].freq, freqs[static_cast<size_t>(i)], 0.05f * bin) << i;
    EXPECT_NEAR(peaks[i].amp, amps[static_cast<size_t>(i)], 0.01f * amps[static_cast<size_t>(i)])
        << i;
    EXPECT_EQ(peaks[i].ident, i + 1);
    EXPECT_EQ(peaks[i].state, 1);
    EXPECT_GE(peaks[i].phase, -kPi);
    EXPECT_LE(peaks[i].phase, kPi);
    // The centred phase of a sine is its phase at the window centre, (W - 1) / 2.
    const double want = 0.3 * i + 2 * kPi * freqs[static_cast<size_t>(i)] * (W - 1) / 2 / sr;
    double d = peaks[i].phase - want;
    // Differences are taken modulo 2 pi: a phase just below pi and one just above -pi are
    // neighbours.
    d -= 2 * kPi * std::nearbyint(d / (2 * kPi));
    EXPECT_NEAR(d, 0, 1e-4) << i;
  }
  // Magnitudes, and phases modulo 2 pi (the peaks' estimates unwrap some bins).
  double maxMag = 0;
  for (int k = 0; k < N / 2; ++k)
    maxMag = std::max(maxMag, ref[static_cast<size_t>(N + k)]);
  for (int k = 0; k < N / 2; ++k) {
    EXPECT_NEAR(mags[static_cast<size_t>(k)], ref[static_cast<size_t>(N + k)], 1e-5 * maxMag) << k;
    // In bins this weak the angle is mostly rounding error, so only their magnitude is compared.
    if (ref[static_cast<size_t>(N + k)] < 1e-4 * maxMag)
      continue;
    double d = phases[static_cast<size_t>(k)] - ref[static_cast<size_t>(3 * N / 2 + k)];
    d -= 2 * kPi * std::nearbyint(d / (2 * kPi));
    EXPECT_NEAR(d, 0, 1e-3) << k;
  }
}

TEST(NodraHd4, IdentifierCounter)
{
  // Reporting 0 cannot raise the maximum, so it serves as a read. Other tests in the same process
  // may have raised the counter, hence the checks relative to m.
  const int m = Hd4::StaticIdent::updateIdent(0);
  EXPECT_GE(m, 0);
  EXPECT_EQ(Hd4::StaticIdent::updateIdent(m + 7), m + 7);
  // A smaller identifier leaves the maximum alone, and the call returns that maximum.
  EXPECT_EQ(Hd4::StaticIdent::updateIdent(1), m + 7);
  EXPECT_EQ(Hd4::StaticIdent::maxIdent.load(), m + 7);
  EXPECT_TRUE(Hd4::Hd4InitCond());
  EXPECT_TRUE(Hd4::Hd4Init());
  EXPECT_TRUE(Hd4::pmInitialised.load());

  // Concurrent reports and initialisations: the maximum of all of them.
  const int base = Hd4::StaticIdent::updateIdent(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, base] {
      Hd4::Hd4InitCond();
      for (int i = 1; i <= 2000; ++i)
        Hd4::StaticIdent::updateIdent(base + 4 * i - t);
    });
  // The maximum is final only after the threads have been joined.
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(Hd4::StaticIdent::updateIdent(0), base + 8000);

  // What the routines report, seen from a counter restarted at 0 (restored after).
  const int saved = Hd4::StaticIdent::updateIdent(0);
  // Stored directly, since updateIdent can only raise the value.
  Hd4::StaticIdent::maxIdent.store(0);
  // Peak picking: 1, 2, 3 ... of each call.
  std::vector<float> spec(64, 0.0f);
  // Isolated single bins, each one a strict peak, so four peaks numbered 1 to 4 are expected.
  for (int k : {5, 10, 15, 20})
    spec[static_cast<size_t>(2 * k)] = 1;
  PartialSet peaks;
  std::vector<float> mags, phases;
  Hd4::Hd4DetectSpectralPeaks2(spec.data(), peaks, 1000, 64, 64, 1, 0, mags, phases);
  ASSERT_EQ(peaks.size(), 4);
  EXPECT_EQ(peaks[3].ident, 4);
  EXPECT_EQ(Hd4::StaticIdent::maxIdent.load(), 4);
  // The sieve: the harmonic numbers it assigns.
  PartialSet fifth = setOf({partial(1, 500, 1)}), h;
  EXPECT_EQ(Hd4::Hd4Seeve(fifth, h, 100, 50, 1200, -1, 0.0), 1);
  EXPECT_EQ(Hd4::StaticIdent::maxIdent.load(), 5);
  // Synchronisation: the absolute value of a carried identifier.
  PartialSet left = setOf({partial(-9, 440, 1, 2)}), s;
  EXPECT_TRUE(s.syncToLeft(left));
  EXPECT_EQ(s[0].ident, -9);
  EXPECT_EQ(Hd4::StaticIdent::maxIdent.load(), 9);
  // Restores by raising: saved is at least 8007 after the thread test, well above the 9 reached
  // here.
  Hd4::StaticIdent::updateIdent(saved);
}

TEST(NodraHd4, SieveWithoutInharmonicity)
{
  // With f0 = 100 and tolerance 50 the ranges meet halfway: 148 goes to harmonic 1, 151 to
  // harmonic 2, and exactly 150 to neither. Of two peaks in one range the louder is kept; on equal
  // amplitudes 195 is kept over 205. A peak in state 0 is ignored, and 600 Hz lies past the last
  // slot.
  struct Case {
    std::vector<P> peaks;
    float tolerance;
    int found;
    std::vector<float> slots; // freq per harmonic slot (0: empty)
  };
  const Case cases[] = {
      {{partial(1, 148, 1)}, 50, 1, {148, 0, 0, 0, 0}},
      {{partial(1, 151, 1)}, 50, 1, {0, 151, 0, 0, 0}},
      {{partial(1, 150, 1)}, 50, 0, {0, 0, 0, 0, 0}},
      {{partial(1, 150, 1)}, 80, 0, {0, 0, 0, 0, 0}}, // clamped to 0.5
      {{partial(1, 205, 2), partial(2, 195, 1)}, 50, 1, {0, 205, 0, 0, 0}},
      {{partial(1, 205, 1), partial(2, 195, 1)}, 50, 1, {0, 195, 0, 0, 0}},
      {{partial(1, 300, 1, 0), partial(2, 100, 1), partial(3, 499, 1)}, 50, 2, {100, 0, 0, 0, 499}},
      {{partial(1, 100, 1), partial(2, 200, 1), partial(3, 300, 1), partial(4, 400, 1),
        partial(5, 500, 1), partial(6, 600, 1)},
       10,
       5,
       {100, 200, 300, 400, 500}},
  };
  // Labels the failing case in the messages.
  int n = 0;
  for (const Case &c : cases) {
    PartialSet peaks = setOf(c.peaks), harmonics;
    EXPECT_EQ(Hd4::Hd4Seeve(peaks, harmonics, 100, c.tolerance, 1000, -1, 0.0), c.found) << n;
    // The set has one slot per possible harmonic, however few are found, so index j always means
    // harmonic j + 1.
    ASSERT_EQ(harmonics.size(), 5) << n; // H = 1000 / (2 * 100)
    for (int j = 0; j < 5; ++j) {
      EXPECT_EQ(harmonics[j].freq, c.slots[static_cast<size_t>(j)]) << n << " " << j;
      // A filled slot carries the harmonic number and not the peak's own identifier.
      EXPECT_EQ(harmonics[j].ident, c.slots[static_cast<size_t>(j)] != 0 ? j + 1 : 0);
      EXPECT_EQ(harmonics[j].state, c.slots[static_cast<size_t>(j)] != 0 ? 2 : 0);
    }
    ++n;
  }
  // Limits: maxHarmonics, no f0, a tiny f0 (bounded harmonic count).
  PartialSet peaks = setOf({partial(1, 100, 1), partial(2, 200, 1), partial(3, 300, 1)}), h;
  EXPECT_EQ(Hd4::Hd4Seeve(peaks, h, 100, 50, 1000, 2, 0.0), 2);
  EXPECT_EQ(h.size(), 2);
  // Without a usable f0, zero or NaN, no harmonic can be placed and the result is 0.
  EXPECT_EQ(Hd4::Hd4Seeve(peaks, h, 0, 50, 1000, -1, 0.0), 0);
  EXPECT_EQ(h.size(), 0);
  EXPECT_EQ(Hd4::Hd4Seeve(peaks, h, std::nanf(""), 50, 1000, -1, 0.0), 0);
  // 1000 / (2 * 1e-30) slots could not be allocated, so the count stops at 2^20. No peak is found,
  // since the real ones lie far above that many multiples of f0.
  EXPECT_EQ(Hd4::Hd4Seeve(peaks, h, 1e-30f, 50, 1000, -1, 0.0), 0);
  EXPECT_EQ(h.size(), 1 << 20);
}

TEST(NodraHd4, SieveWithInharmonicity)
{
  const double B = 0.01, f0 = 100;
  // Stretched partials, f_n = n f0 sqrt(1 + B n^2): for n = 8, 800 * sqrt(1.64) = 1024.5 instead
  // of 800.
  auto fn = [&](int n) { return n * f0 * std::sqrt(1 + B * n * n); };
  PartialSet peaks, harmonics;
  // Thirteen partials are offered although only twelve fit below half the rate, so the last must
  // be left out.
  for (int n = 1; n <= 13; ++n)
    peaks.params.push_back(partial(n, static_cast<float>(fn(n)), 1));
  // The range of harmonic 5 begins halfway between f_4 = 430.8 and f_5 = 559.0, at 494.9. The peak
  // at 500 falls inside and would replace the true partial if loudness were ignored.
  peaks.params.push_back(partial(20, 500, 0.5f)); // in harmonic 5's range, quieter
  // H = 12: f_12 = 1874 <= 2000 < f_13 = 2132.
  EXPECT_EQ(Hd4::Hd4Seeve(peaks, harmonics, 100, 50, 4000, -1, B), 12);
  ASSERT_EQ(harmonics.size(), 12);
  for (int j = 1; j <= 12; ++j) {
    EXPECT_FLOAT_EQ(harmonics[j - 1].freq, static_cast<float>(fn(j))) << j;
    EXPECT_EQ(harmonics[j - 1].ident, j);
  }
  // 1000 Hz is harmonic 8 (f_7 = 854.5, f_8 = 1024.5, f_9 = 1210.8).
  PartialSet one = setOf({partial(1, 1000, 1)});
  EXPECT_EQ(Hd4::Hd4Seeve(one, harmonics, 100, 50, 4000, -1, B), 1);
  // The slot keeps the measured frequency, not the model's 1024.5.
  EXPECT_EQ(harmonics[7].freq, 1000.0f);
  EXPECT_EQ(harmonics[7].ident, 8);
  // At tau = 0.2 harmonic 8 takes [0.2 f_7 + 0.8 f_8, 0.2 f_9 + 0.8 f_8) = [990.5, 1061.8).
  struct Window {
    float freq;
    int harmonic; // 0: none
  };
  // Narrow ranges leave gaps. 985 and 1070 fall on either side of harmonic 8's range. 880 is below
  // 0.2 f_8 + 0.8 f_7 = 888.5 and so belongs to 7; harmonic 9 starts at 0.2 f_8 + 0.8 f_9 =
  // 1173.5, so 1180 belongs to it.
  for (const Window &w : {Window{1000, 8}, Window{985, 0}, Window{1055, 8}, Window{1070, 0},
                          Window{880, 7}, Window{1180, 9}}) {
    PartialSet p = setOf({partial(1, w.freq, 1)});
    EXPECT_EQ(Hd4::Hd4Seeve(p, harmonics, 100, 20, 4000, -1, B), w.harmonic ? 1 : 0) << w.freq;
    for (int j = 1; j <= harmonics.size(); ++j)
      EXPECT_EQ(harmonics[j - 1].freq, j == w.harmonic ? w.freq : 0.0f) << w.freq << " " << j;
  }

  // Q < 0: half the sample rate cannot be reached.
  try {
    // With B = -0.1 the partials rise only until n^2 = 5, to 100 * sqrt(5 * 0.5) = 158 Hz. The 500
    // Hz limit is out of reach, so there is no harmonic count to compute.
    Hd4::Hd4Seeve(one, harmonics, 100, 50, 1000, -1, -0.1);
    // Reached only when nothing was thrown, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "PartialSet::Hd4Seeve(...) inharmonicity -0.1 does not allow to reach "
                           "samplerate for f0 100 and srate 1000\n");
  }
}

TEST(NodraHd4, FrequencySort)
{
  // States 1, 2 and 3 are sorted by rising frequency to the front; empty slots and carried
  // partials (state 4) are not counted. n caps the result, with -1 for no cap, but the sort covers
  // every live partial: of 50, 40, 30 with n = 2, the first two are 30 and 40.
  struct Case {
    std::vector<P> set;
    int n;
    int result;
    std::vector<float> order; // leading frequencies after the sort
  };
  const Case cases[] = {
      {{partial(1, 10, 1, 0), partial(2, 30, 1, 1), partial(3, 20, 1, 2)}, -1, 2, {20, 30, 10}},
      {{partial(1, 10, 1, 0), partial(2, 30, 1, 3), partial(3, 20, 1, 4)}, -1, 1, {30}},
      {{partial(1, 10, 1, 0), partial(2, 30, 1, 4)}, -1, 0, {}},
      {{partial(1, 50, 1), partial(2, 40, 1), partial(3, 30, 1), partial(4, 5, 1, 0)},
       2,
       2,
       {30, 40}},
      {{partial(1, 50, 1), partial(2, 40, 1)}, 0, 0, {}},
      {{}, -1, 0, {}},
  };
  for (const Case &c : cases) {
    PartialSet s = setOf(c.set);
    EXPECT_EQ(Hd4::Hd4FreqSortPartials(s, c.n), c.result) << c.set.size() << " " << c.n;
    // Only the listed leading entries are compared; what stands behind them is left open.
    for (size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(s[static_cast<int>(i)].freq, c.order[i]);
  }
}

TEST(NodraHd4, InterpolationOfPartialSets)
{
  // Partials are paired by slot and must share an identifier. Slots 0 and 3 qualify, slot 1 has 6
  // against 9, and slot 2 has a mere detected peak on the left.
  PartialSet left = setOf({partial(5, 440, 1, 2, 0.3f), partial(6, 880, 0.2f, 2, 1.0f),
                           partial(7, 1000, 1, 1, 0), partial(8, 1500, 1, 3, -2.0f)});
  PartialSet right = setOf({partial(5, 445, 0.5f, 3, -1.2f), partial(9, 880, 0.2f, 2, 1.0f),
                            partial(7, 1000, 1, 2, 0), partial(8, 1490, 0.6f, 2, 2.5f)});
  left.time = 1.0;
  right.time = 1.01;
  left.duration = 0.25;
  right.duration = 0.5;

  // MQ cubic phase: theta(t) = ta + wa t + al t^2 + be t^3 meeting (tb + 2 pi M, wb) at T.
  std::vector<float> ab;
  // Each pair becomes six numbers, left frequency, amplitude and phase and then the right ones,
  // matching the reshape to rows of six in the script.
  for (int i : {0, 3})
    for (const P *p : {&left[i], &right[i]})
      ab.insert(ab.end(), {p->freq, p->amp, p->phase});
  // M is the number of whole turns that makes the phase track smoothest. Frequency is the
  // derivative of that phase over 2 pi, not a straight line between the ends. Amplitude is linear:
  // at 0.004 of 0.01 s, 0.4 * 0.5 + 0.6 * 1 = 0.8 for slot 0.
  const std::vector<double> ref = tavotest::numpy(
      "T, dt = 0.01, 0.004\nv = ins[0].astype(np.float64).reshape(-1, 6)\nout = []\n"
      "for fa, aa, ta, fb, ab, tb in v:\n"
      "  wa, wb = 2*np.pi*fa, 2*np.pi*fb\n"
      "  M = np.floor(((ta + wa*T - tb) + (wb - wa)*T/2)/(2*np.pi) + 0.5)\n"
      "  A = np.array([[T*T, T**3], [2*T, 3*T*T]])\n"
      "  al, be = np.linalg.solve(A, [tb + 2*np.pi*M - ta - wa*T, wb - wa])\n"
      "  ph = ta + wa*dt + al*dt*dt + be*dt**3; ph -= 2*np.pi*np.round(ph/(2*np.pi))\n"
      "  r = np.float32(dt/T)\n"
      "  out += [r*ab + (1 - r)*aa, (wa + 2*al*dt + 3*be*dt*dt)/(2*np.pi), ph]",
      {ab});
  ASSERT_EQ(ref.size(), 6u);

  PartialSet s;
  // The target time is an input: interpolate reads it from the set being filled, so it must be set
  // first.
  s.time = 1.004;
  EXPECT_TRUE(s.interpolate(left, right));
  ASSERT_EQ(s.size(), 4);
  const int rows[] = {0, 3};
  for (int r = 0; r < 2; ++r) {
    const P &p = s[rows[r]];
    EXPECT_NEAR(p.amp, ref[static_cast<size_t>(3 * r)], 1e-6) << r;
    EXPECT_NEAR(p.freq, ref[static_cast<size_t>(3 * r + 1)], 1e-3) << r;
    EXPECT_NEAR(p.phase, ref[static_cast<size_t>(3 * r + 2)], 1e-4) << r;
    EXPECT_EQ(p.state, 3) << r; // one source in state 3
    EXPECT_EQ(p.ident, left[rows[r]].ident);
  }
  EXPECT_EQ(s[1].ident, 0); // other identifiers
  EXPECT_EQ(s[2].ident, 0); // a detected peak is not interpolated
  EXPECT_EQ(s.time, 1.004);

  // Outside (left.time, right.time): copies.
  struct Copy {
    double t;
    const PartialSet *from;
  };
  // The borders count as outside: at exactly 1.0 or 1.01 the result is a copy, which also takes
  // over the source's time and duration in place of the requested time.
  for (const Copy &c : {Copy{0.5, &left}, Copy{1.0, &left}, Copy{1.01, &right}, Copy{2, &right}}) {
    PartialSet out;
    out.time = c.t;
    EXPECT_TRUE(out.interpolate(left, right));
    EXPECT_EQ(out.time, c.from->time) << c.t;
    EXPECT_EQ(out.duration, c.from->duration) << c.t;
    ASSERT_EQ(out.size(), c.from->size());
    EXPECT_EQ(out[0].freq, (*c.from)[0].freq);
  }
  // Two sets at the same time leave no interval to divide by, so the left one is copied.
  PartialSet same = left, out;
  out.time = 1.004;
  EXPECT_TRUE(out.interpolate(left, same)); // right.time - left.time = 0
  EXPECT_EQ(out[0].freq, left[0].freq);

  // The frame overload refuses other frames.
  struct Other : Hd4::Hd4Frame {
    bool interpolate(const Hd4Frame &, const Hd4Frame &) override { return true; }
    int size() const override { return 0; }
    bool empty() const override { return true; }
    void clear() override {}
    Hd4Frame *clone() const override { return new Other; }
    bool syncToLeft(const Hd4Frame &) override { return true; }
  } other;
  // References to the base type select the Hd4Frame overload, which has to find out the real type
  // at run time.
  const Hd4::Hd4Frame &l = left, &r = right;
  EXPECT_TRUE(out.interpolate(l, r));
  EXPECT_FALSE(out.interpolate(l, other));
  EXPECT_FALSE(out.interpolate(other, r));

  // clone hands over a new object that the caller must delete.
  std::unique_ptr<PartialSet> c(left.clone());
  EXPECT_EQ(c->time, left.time);
  EXPECT_EQ(c->size(), left.size());
  EXPECT_EQ((*c)[3].phase, left[3].phase);

  EXPECT_THROW(
      {
        try {
          // Two checks in one: the inner handler compares the message, EXPECT_THROW the type.
          out.syncToLeft(other);
        } catch (const std::logic_error &e) {
          EXPECT_STREQ(e.what(), "PartialSet::syncToLeft(const Hd4Frame &leftFrame) called with "
                                 "leftFrame not being a Hd4:PartialSet\n");
          // Without rethrowing, EXPECT_THROW would see no exception and fail.
          throw;
        }
      },
      std::logic_error);
}

TEST(NodraHd4, SyncToLeft)
{
  // Partial 7 is alive on the left; partial 8 is in state 0, so its slot asks for nothing and can
  // take a displaced entry.
  PartialSet left = setOf({partial(7, 440, 1, 2), partial(8, 500, 1, 0)});
  left.duration = 0.5;

  // A missing partial is carried; the entry it displaces moves to a free slot.
  PartialSet s = setOf({partial(3, 100, 0.7f, 1, 0.1f)});
  s.time = 1.0;
  EXPECT_TRUE(s.syncToLeft(left));
  ASSERT_EQ(s.size(), 2);
  EXPECT_EQ(s[0].ident, 7);
  EXPECT_EQ(s[0].state, 4);
  EXPECT_EQ(s[0].freq, 0.0f);
  // The carried partial ends at the set's own time plus the left duration: 1.0 + 0.5.
  EXPECT_EQ(s[0].time, 1.5);
  EXPECT_EQ(s[0].amp, 0.7f); // amp and phase stay
  EXPECT_EQ(s[1].ident, 3);
  EXPECT_EQ(s[1].freq, 100.0f);
  EXPECT_EQ(s[1].state, 1);
  // Only a lower bound is known, since other tests share the counter.
  EXPECT_GE(Hd4::StaticIdent::updateIdent(0), 7);

  // A partial found elsewhere is swapped into place.
  PartialSet l2 = setOf({partial(7, 440, 1, 2), partial(8, 500, 1, 1)});
  // Same identifiers in opposite slots. Syncing reorders the entries but keeps their own values,
  // hence 441 and not 440 in slot 0.
  PartialSet t = setOf({partial(8, 501, 1, 1), partial(7, 441, 1, 1)});
  EXPECT_TRUE(t.syncToLeft(l2));
  EXPECT_EQ(t[0].ident, 7);
  EXPECT_EQ(t[0].freq, 441.0f);
  EXPECT_EQ(t[1].ident, 8);

  // A carried left partial keeps its end time while alive, is dropped after it.
  PartialSet l3 = setOf({partial(4, 0, 1, 4)});
  l3[0].time = 2.0;
  PartialSet u;
  u.time = 1.5;
  EXPECT_TRUE(u.syncToLeft(l3));
  ASSERT_EQ(u.size(), 1);
  EXPECT_EQ(u[0].state, 4);
  EXPECT_EQ(u[0].time, 2.0);
  PartialSet v;
  v.time = 2.5;
  EXPECT_TRUE(v.syncToLeft(l3));
  ASSERT_EQ(v.size(), 1);
  EXPECT_EQ(v[0].state, 0);
}

TEST(NodraHd4, AddToSet)
{
  PartialSet s;
  // Asking for slot 3 of an empty set grows it to four entries; the gap is filled with entries of
  // identifier 0, which count as free.
  EXPECT_EQ(s.addToSet(partial(1, 10, 1), 3), 3);
  ASSERT_EQ(s.size(), 4);
  EXPECT_EQ(s[0].ident, 0);
  EXPECT_EQ(s.addToSet(partial(2, 20, 1), -1), 0); // first free slot
  EXPECT_EQ(s.addToSet(partial(3, 30, 1), -1), 1);
  // Taking the last free slot by hand leaves the set full, so the next -1 has to append at index
  // 4.
  s[2].ident = 9;
  EXPECT_EQ(s.addToSet(partial(4, 40, 1), -1), 4); // appended
  EXPECT_EQ(s[4].freq, 40.0f);
  EXPECT_FALSE(s.empty());
  s.clear();
  EXPECT_TRUE(s.empty());
}
