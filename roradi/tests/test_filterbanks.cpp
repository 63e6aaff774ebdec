// Frequency scales and filter banks, against numpy and aubio.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "roradi/filterbanks.h"
#include "testing/python.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using dorix::FalseType;

namespace {

// Copies the matrix in storage order, which is column by column: in a bank of B rows, element i
// belongs to band i % B and bin i / B. The numpy scripts for whole banks end in a transpose so
// that their output runs in the same order.
std::vector<float> floats(const DoriXMatrix<float> &m)
{
  return std::vector<float>(m.data, m.data + m.rows * m.cols);
}

// The triangles of the mel bank built in numpy, in single precision like the
// bank itself: B + 2 edges evenly spaced in mel, weight min(rise, fall) >= 0.
const char *kMelBank = R"(
f32 = np.float32
N, sr, B, width, fmin, fmax, htk, unit = [float(v) for v in ins[0]]
N, B = int(N), int(B)
sr, width, fmin, fmax = f32(sr), f32(width), f32(fmin), f32(fmax)
fmax = min(fmax, sr / f32(2))
def hz2mel(f):
    if htk:
        return f32(2595) * np.log10(f32(1) + f / f32(700))
    if f < 1000:
        return f / f32(200.0 / 3.0)
    return f32(15.000001) + np.log(f / f32(1000)) / f32(0.06875182)
def mel2hz(m):
    if htk:
        return (f32(10.0 ** float(m / f32(2595))) - f32(1)) * f32(700)
    if m < f32(15.000001):
        return m * f32(200.0 / 3.0)
    return f32(1000) * np.exp((m - f32(15.000001)) * f32(0.06875182))
lo, hi = hz2mel(fmin), hz2mel(fmax)
step = (hi - lo) / f32(B + 1)
edge = [mel2hz(f32(i) * step + lo) for i in range(B + 2)]
freq = (np.arange(N // 2 + 1, dtype=f32) * sr) / f32(N)
W = np.zeros((B, N // 2 + 1))
for i in range(B):
    c = edge[i + 1]
    l = (edge[i] - c) * width + c
    u = (edge[i + 2] - c) * width + c
    W[i] = np.maximum(0, np.minimum((freq - l) / (c - l), (u - freq) / (u - c)))
    if not unit:
        W[i] *= 2.0 / (float(edge[i + 2]) - float(edge[i]))
out = W.T
)";

// One bank to build. The fields are sent to the script as a single row of floats, so their order
// in that call must be the one kMelBank unpacks.
struct MelCase {
  int N;
  float sr;
  int bands;
  float width, fmin, fmax;
  bool htk, unit;
};

} // namespace

TEST(Scales, BarkAndMelAgainstTheirFormulas)
{
  const std::vector<float> f = {0, 20, 100, 440, 999, 1000, 1001, 4000, 11025, 22050};
  // The three scales come back end to end: for n frequencies, ref[i] is Bark, ref[n + i] the
  // logarithmic mel and ref[2n + i] the mel that is linear below 1000 Hz. 999, 1000 and 1001 Hz
  // straddle that switch.
  const auto ref = tavotest::numpy("x = ins[0].astype(np.float64)\n"
                                   "out = [6 * np.arcsinh(x / 600), 2595 * np.log10(1 + x / 700),"
                                   " np.where(x < 1000, x * 3 / 200, 15 + 27 * np.log(x / 1000)"
                                   " / np.log(6.4))]",
                                   {f});
  ASSERT_EQ(ref.size(), 3 * f.size());
  for (size_t i = 0; i < f.size(); ++i) {
    // The added 1 keeps an absolute margin at 0 Hz, where the reference is 0 and a purely relative
    // one would vanish.
    const double tol = 2e-6 * (1 + std::fabs(ref[i]));
    EXPECT_NEAR(BarkHZConverter::hz2bark(f[i]), ref[i], tol) << f[i];
    EXPECT_NEAR(BarkHZConverter::bark2hz(BarkHZConverter::hz2bark(f[i])), f[i], 1e-5 * (1 + f[i]));
    EXPECT_NEAR(MelHZConverter::hz2mel(f[i], true), ref[f.size() + i],
                2e-6 * ref[f.size() + i] + 1e-4);
    EXPECT_NEAR(MelHZConverter::hz2mel(f[i], false), ref[2 * f.size() + i],
                2e-5 * (1 + ref[2 * f.size() + i]));
  }
  DoriXVector<float> mel(3, 0.0f, true);
  // 10 mel lies on the linear part, 10 * 200 / 3 = 666.667 Hz. 15.000001 is the switch point
  // itself, where the exponential starts at exp(0) = 1, so exactly 1000 is expected.
  mel[0] = 10, mel[1] = 15.000001f, mel[2] = 30;
  const auto hz = MelHZConverter::mel2hz(mel, false, FalseType());
  EXPECT_TRUE(hz.column);
  EXPECT_NEAR(hz[0], 666.66664, 1e-3);
  EXPECT_EQ(hz[1], 1000.0f);
}

TEST(FilterBanks, MelTrianglesMatchANumpyConstruction)
{
  // The last row starts at -200 Hz; its mel value stays finite because 1 - 200 / 700 is still
  // positive.
  const MelCase table[] = {
      {1024, 44100, 40, 1, 0, 22050, false, false}, {1024, 44100, 40, 1, 0, 22050, false, true},
      {2048, 16000, 24, 1, 100, 7000, true, false}, {2048, 16000, 24, 1, 100, 7000, true, true},
      {512, 8000, 5, 1, 0, 4000, false, true},      {512, 8000, 10, 1.5f, 0, 4000, false, true},
      {512, 8000, 10, 1, -200, 3000, true, false},
  };
  for (const auto &c : table) {
    const auto W = fft2mel(c.N, c.sr, c.bands, c.width, c.fmin, c.fmax, c.htk, c.unit);
    ASSERT_EQ(W.rows, c.bands);
    ASSERT_EQ(W.cols, c.N / 2 + 1);
    const auto ref = tavotest::numpy(kMelBank, {{float(c.N), c.sr, float(c.bands), c.width, c.fmin,
                                                 c.fmax, float(c.htk), float(c.unit)}});
    const auto got = floats(W);
    ASSERT_EQ(ref.size(), got.size());
    // The margin scales with the largest weight because area-normalised weights are small. In the
    // first case the lowest triangle spans about 195 Hz, so its scale is 2 / 195, near 0.01.
    double peak = 0;
    for (double v : ref)
      peak = std::max(peak, v);
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(got[i], ref[i], 1e-6 * peak)
          << "N " << c.N << " htk " << c.htk << " band " << i % size_t(c.bands) << " bin "
          << i / size_t(c.bands);
  }
}

// aubio's mel filter banks over the same range and band count peak in the
// same bins (within one).
TEST(FilterBanks, MelPeaksMatchAubio)
{
  struct {
    int N, bands;
    float sr, fmin, fmax;
    bool htk;
  } table[] = {
      {1024, 40, 44100, 0, 22050, false},
      {1024, 40, 44100, 0, 22050, true},
      {2048, 24, 16000, 100, 7000, false},
      {2048, 24, 16000, 100, 7000, true},
  };
  for (const auto &c : table) {
    const auto ref =
        tavotest::numpy("import aubio\n"
                        "N, B, sr, lo, hi, htk = [float(v) for v in ins[0]]\n"
                        "f = aubio.filterbank(int(B), int(N))\n"
                        "(f.set_mel_coeffs_htk if htk else f.set_mel_coeffs)(sr, lo, hi)\n"
                        "out = f.get_coeffs().argmax(axis=1)\n",
                        {{float(c.N), float(c.bands), c.sr, c.fmin, c.fmax, float(c.htk)}});
    ASSERT_EQ(ref.size(), size_t(c.bands));
    const auto W = fft2mel(c.N, c.sr, c.bands, 1, c.fmin, c.fmax, c.htk, true);
    for (int i = 0; i < c.bands; ++i) {
      // The strict comparison keeps the lowest bin on a tie, as argmax does.
      int best = 0;
      for (int k = 1; k < W.cols; ++k)
        if (W(i, k) > W(i, best))
          best = k;
      EXPECT_NEAR(best, ref[size_t(i)], 1.0) << "band " << i << " htk " << c.htk;
    }
  }
}

TEST(FilterBanks, MelEdgeCases)
{
  // An upper limit above half the sample rate is cut to it, so 30000 Hz must give exactly the
  // weights of 22050 Hz.
  const auto at = fft2mel(1024, 44100, 20, 1, 0, 22050, false, false);
  const auto above = fft2mel(1024, 44100, 20, 1, 0, 30000, false, false);
  EXPECT_EQ(floats(at), floats(above));

  for (const auto &W :
       {fft2mel(1024, 44100, 0, 1, 0, 22050, false, true), fft2bark(1024, 44100, 0, 1, 0, 22050)}) {
    EXPECT_EQ(W.rows, 0);
    EXPECT_EQ(W.cols, 513);
  }
  // A reversed or zero-width range must give plain zeros. With equal limits the triangle slopes
  // would divide by zero, and a NaN would fail this comparison too.
  for (const auto &W : {fft2mel(1024, 44100, 10, 1, 5000, 1000, false, false),
                        fft2mel(1024, 44100, 10, 1, 3000, 3000, true, false),
                        fft2mel(1024, 44100, 10, 1, 3000, 3000, false, true)})
    for (float v : floats(W))
      ASSERT_EQ(v, 0.0f);

  // Constant area: each row is its unit-peak row times 2 / (outer edge span).
  const int B = 8;
  const auto unit = fft2mel(4096, 4096, B, 1, 50, 1500, false, true);
  const auto area = fft2mel(4096, 4096, B, 1, 50, 1500, false, false);
  DoriXVector<float> mel(B + 2, 0.0f);
  // The edges are worked out again here: 50 Hz is 0.75 mel and 1500 Hz about 20.9, so the ten
  // edges lie 2.24 mel apart, the first three near 50, 199 and 348 Hz.
  const float lo = MelHZConverter::hz2mel(50, false), hi = MelHZConverter::hz2mel(1500, false);
  for (int i = 0; i < B + 2; ++i)
    mel[i] = float(i) * ((hi - lo) / float(B + 1)) + lo;
  const auto edge = MelHZConverter::mel2hz(mel, false, FalseType());
  for (int i = 0; i < B; ++i) {
    const float g = 2.0f / (edge[i + 2] - edge[i]);
    float peak = 0;
    for (int k = 0; k < unit.cols; ++k) {
      // Equality is exact, so the edges above must be rounded just as the bank rounds its own.
      EXPECT_EQ(area(i, k), g * unit(i, k));
      peak = std::max(peak, unit(i, k));
    }
    // 1 Hz bins: the centre lies within half a bin of one.
    EXPECT_NEAR(peak, 1.0f, 0.5f / (edge[i + 1] - edge[i])) << i;
  }
}

TEST(FilterBanks, BarkBandsAgainstTheirFormula)
{
  const int N = 1024, B = 12;
  const float sr = 16000, lo = 50, hi = 7000, width = 1.2f;
  const auto W = fft2bark(N, sr, B, width, lo, hi);
  ASSERT_EQ(W.rows, B);
  ASSERT_EQ(W.cols, N / 2 + 1);
  // Unlike the mel edges, the first and last centres sit on the limits, hence the division by B -
  // 1. With x the distance from the centre in widths, x = 1.5 gives 10^-2.5, about 0.003, but x =
  // -1.5 gives 0.1: the upper side is steeper.
  const auto ref =
      tavotest::numpy("N, B, sr, lo, hi, w = [float(v) for v in ins[0]]\n"
                      "z = 6 * np.arcsinh(np.arange(int(N) // 2 + 1) * sr / N / 600)\n"
                      "zl, zh = 6 * np.arcsinh(lo / 600), 6 * np.arcsinh(hi / 600)\n"
                      "c = zl + np.arange(int(B)) * (zh - zl) / (B - 1)\n"
                      "x = (z[None, :] - c[:, None]) / w\n"
                      "out = (10.0 ** np.minimum(np.minimum(-2.5 * (x - 0.5), x + 0.5), 0)).T\n",
                      {{float(N), float(B), sr, lo, hi, width}});
  const auto got = floats(W);
  ASSERT_EQ(ref.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], ref[i], 5e-5 * ref[i] + 1e-8) << i;

  // Flat within half a Bark (times the width) of each centre.
  const float zl = BarkHZConverter::hz2bark(lo), zh = BarkHZConverter::hz2bark(hi);
  int flat = 0;
  for (int i = 0; i < B; ++i) {
    const float centre = float(i) * ((zh - zl) / float(B - 1)) + zl;
    for (int k = 0; k < W.cols; ++k) {
      const float z = BarkHZConverter::hz2bark(float(k) * (sr / N));
      // 0.49 instead of 0.5 leaves room for rounding at the shoulders, where the weight starts to
      // fall.
      if (std::fabs(z - centre) < 0.49f * width) {
        EXPECT_EQ(W(i, k), 1.0f) << i << " " << k;
        ++flat;
      }
    }
  }
  // Without this the loop could pass with no bin ever reaching the check inside it.
  EXPECT_GT(flat, B);

  // One band sits at the lower limit.
  const auto one = fft2bark(N, sr, 1, 1, 1000, 4000);
  ASSERT_EQ(one.rows, 1);
  // Bins are 15.625 Hz apart, so 1000 Hz is exactly bin 64.
  const int at1000 = 1000 * N / int(sr);
  EXPECT_EQ(one(0, at1000), 1.0f);
  // With one band B - 1 is 0, and a spacing divided by it would spread infinities or NaN through
  // the row.
  for (float v : floats(one))
    ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(one(0, 4000 * N / int(sr)), 0.01f);
}
