// Mel scales, band weight matrices and DCT weights against closed forms and
// independent numpy / scipy constructions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "osk/osk_bands.h"
#include "testing/python.h"

namespace {

// The Slaney scale is linear below 1000 Hz, at 66.67 Hz per mel, and logarithmic above it. The two
// parts meet at 1000 Hz = 15 mel, so 999.9 Hz exercises the linear side of the joint. For HTK, 700
// Hz makes the logarithm's argument exactly 2.
TEST(OskMel, ScaleConversions)
{
  EXPECT_FLOAT_EQ(osk_hz_to_mel_slaney(1000.0f), 15.0f);
  EXPECT_FLOAT_EQ(osk_hz_to_mel_slaney(999.9f), 999.9f / 66.666664f);
  EXPECT_FLOAT_EQ(osk_mel_to_hz_slaney(15.0f), 1000.0f);
  EXPECT_NEAR(osk_hz_to_mel_htk(700.0f), 2595.0 * std::log10(2.0), 1e-3);
  // 50 and 440 Hz go through the linear Slaney part, 3000 and 12000 Hz through the logarithmic
  // one. The tolerance is relative to f.
  for (float f : {50.0f, 440.0f, 3000.0f, 12000.0f}) {
    EXPECT_NEAR(osk_mel_to_hz_slaney(osk_hz_to_mel_slaney(f)), f, f * 1e-5);
    EXPECT_NEAR(osk_mel_to_hz_htk(osk_hz_to_mel_htk(f)), f, f * 1e-5);
  }
}

// Triangles on the bins, built independently from the mel edges.
const char *kMelOracle = R"(
N, B, sr, htk = int(ins[0][0]), int(ins[0][1]), float(ins[0][2]), ins[0][3] > 0
def h2m(f):
    f = np.float64(f)
    if htk: return 2595.0 * np.log10(1 + f / 700.0)
    return f / (200.0 / 3) if f < 1000 else 15 + np.log(f / 1000.0) / (np.log(6.4) / 27)
def m2h(m):
    if htk: return 700.0 * (10 ** (m / 2595.0) - 1)
    return m * (200.0 / 3) if m < 15 else 1000 * np.exp((m - 15) * np.log(6.4) / 27)
lo, hi = h2m(0.0), h2m(sr / 2)
e = np.array([m2h(lo + i / (B + 1) * (hi - lo)) for i in range(B + 2)])
f = np.arange(N) * sr / (2 * (N - 1))
W = np.zeros((B, N))
for k in range(B):
    up = (f - e[k]) / (e[k + 1] - e[k]); down = (e[k + 2] - f) / (e[k + 2] - e[k + 1])
    W[k] = np.maximum(0, np.minimum(up, down))
    if not htk: W[k] *= 2 / (e[k + 2] - e[k])
W[:, N - 1] = 0
out = W
)";

TEST(OskMel, WeightsAgreeWithNumpy)
{
  const unsigned int N = 1025, B = 24;
  for (int htk = 0; htk < 2; ++htk) {
    // Starts at -1, a value no triangle can have, so an entry that is never written fails the
    // comparison.
    std::vector<float> w(N * B, -1.0f);
    std::vector<unsigned int> bounds(2 * B);
    // The last argument goes with the scale as in the script: with 1 the triangles are multiplied
    // by 2 / width in Hz, with 2 they keep a peak of 1.
    ASSERT_EQ(osk_spectrum_to_mel_bands_weights(w.data(), bounds.data(), N, B,
                                                htk ? osk_hz_to_mel_htk : osk_hz_to_mel_slaney,
                                                htk ? osk_mel_to_hz_htk : osk_mel_to_hz_slaney,
                                                44100.0f, 0.0f, 22050.0f, 1.0f, htk ? 2 : 1),
              1);
    const std::vector<double> ref =
        tavotest::numpy(kMelOracle, {{float(N), float(B), 44100.0f, float(htk)}});
    ASSERT_EQ(ref.size(), w.size());
    // The tolerance follows the largest weight because the two cases differ widely in size. The
    // first Slaney bands are about 320 Hz wide, so their peak is near 2 / 320 = 0.006, while the
    // HTK triangles come close to 1.
    double peak = 0;
    for (double v : ref)
      peak = std::max(peak, v);
    for (unsigned int k = 0; k < B; ++k) {
      EXPECT_EQ(w[k * N + N - 1], 0.0f);
      for (unsigned int j = 0; j < N; ++j) {
        ASSERT_NEAR(w[k * N + j], ref[k * N + j], 1e-4 * peak) << "band " << k << " bin " << j;
        // Bounds are half open: first bin included, second excluded. Weights outside must be
        // exactly 0, so that a sum over the bounds alone loses nothing.
        const bool inside = j >= bounds[2 * k] && j < bounds[2 * k + 1];
        if (!inside) {
          EXPECT_EQ(w[k * N + j], 0.0f);
        }
      }
    }
  }
}

// Zero bands succeed and leave the weights as they were. A single bin with two bands also
// succeeds, but gives the first band an empty range and both weights 0.
TEST(OskMel, DegenerateSizes)
{
  std::vector<float> w(4, 7.0f);
  std::vector<unsigned int> b(4, 9u);
  EXPECT_EQ(osk_spectrum_to_mel_bands_weights(w.data(), b.data(), 4, 0, osk_hz_to_mel_slaney,
                                              osk_mel_to_hz_slaney, 100, 0, 50, 1, 1),
            1);
  EXPECT_EQ(w, std::vector<float>(4, 7.0f));
  EXPECT_EQ(osk_spectrum_to_mel_bands_weights(w.data(), b.data(), 1, 2, osk_hz_to_mel_slaney,
                                              osk_mel_to_hz_slaney, 100, 0, 50, 1, 1),
            1);
  EXPECT_EQ(b[0], 0u);
  EXPECT_EQ(b[1], 0u);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_EQ(w[1], 0.0f);
}

TEST(OskBands, UserLimitsAtTheirFrequencies)
{
  // Bin j lies at j * 44100 / 2048: 100 Hz is bin 4.64, 1000 Hz bin 46.4.
  const unsigned int N = 1025;
  std::vector<float> w(2 * N);
  std::vector<unsigned int> b(4);
  // Limits come in pairs, lower then upper, one pair for each band.
  const float limits[4] = {100.0f, 1000.0f, -5.0f, 1e6f};
  ASSERT_EQ(osk_spectrum_to_bands_weights(w.data(), b.data(), limits, N, 2, 44100.0f), 1);
  EXPECT_EQ(b[0], 4u);
  EXPECT_EQ(b[1], 46u);
  EXPECT_EQ(b[2], 0u); // out-of-range limits are clipped to the spectrum
  EXPECT_EQ(b[3], N - 1);
  EXPECT_EQ(w[3], 0.0f);
  EXPECT_EQ(w[4], 1.0f);
  // Bin 45 is the last one inside, since the upper bound 46 is excluded.
  EXPECT_EQ(w[45], 1.0f);
  EXPECT_EQ(w[46], 0.0f);
  std::vector<float> spectrum(N, 2.0f), bands(2), sq(2);
  osk_spectrum_to_bands_abs(bands.data(), spectrum.data(), w.data(), b.data(), N, 2);
  // Band 0 sums bins 4 to 45, which is 42 bins of value 2.
  EXPECT_FLOAT_EQ(bands[0], 84.0f);
  // A single bin of weight 1 gives back its power; an empty band gives 0.
  unsigned int one[4] = {10, 11, 0, 0};
  // Bin 10 still has weight 1 from the 100 to 1000 Hz band. The result is 9 itself, neither its
  // root nor its square.
  spectrum[10] = 9.0f;
  osk_spectrum_to_bands_square_abs(sq.data(), spectrum.data(), w.data(), one, N, 2);
  EXPECT_FLOAT_EQ(sq[0], 9.0f);
  EXPECT_EQ(sq[1], 0.0f);
}

// The DCT weightings against scipy.fft.dct in the matching normalisation.
TEST(OskDct, WeightingsAgreeWithScipy)
{
  // The scripts cut their result to 12 coefficients by a literal, so n has to change together with
  // them.
  const unsigned int N = 24, n = 12;
  std::vector<float> x(N);
  for (unsigned int k = 0; k < N; ++k)
    x[k] = static_cast<float>(std::sin(0.7 * k) + 0.1 * k);
  // Each script rescales a scipy transform to one weighting. Type 3 is type 2 without the smaller
  // factor that 'ortho' gives coefficient 0. Type 4 repeats both end values and takes a DCT-I of
  // the N + 2 points.
  struct Case {
    int type;
    const char *oracle;
  } cases[] = {
      {2, "from scipy.fft import dct\nout = dct(ins[0].astype(np.float64), type=2, "
          "norm='ortho')[:12]"},
      {3, "from scipy.fft import dct\nN = len(ins[0])\nout = np.sqrt(2.0 / N) / 2 * "
          "dct(ins[0].astype(np.float64), type=2)[:12]"},
      {4, "from scipy.fft import dct\nx = ins[0].astype(np.float64)\nN = len(x)\n"
          "p = np.concatenate([[x[0]], x, [x[-1]]])\nout = dct(p, type=1)[:12] / (2 * (N + 1))"},
      {1, "from scipy.fft import dct\nx = ins[0].astype(np.float64)\nN = len(x)\n"
          "out = dct(x, type=1)[:12] / (2 * (N - 1))"},
  };
  for (const Case &c : cases) {
    std::vector<float> w(N * n), out(n);
    ASSERT_EQ(osk_dct_weights(w.data(), N, n, c.type), 1);
    osk_dct(out.data(), x.data(), w.data(), N, n);
    const std::vector<double> ref = tavotest::numpy(c.oracle, {x});
    ASSERT_EQ(ref.size(), n) << c.type;
    for (unsigned int j = 0; j < n; ++j)
      EXPECT_NEAR(out[j], ref[j], 1e-4) << "type " << c.type << " coefficient " << j;
  }
  // An unknown type returns 0 and must not touch the weights.
  std::vector<float> w(6, 5.0f);
  EXPECT_EQ(osk_dct_weights(w.data(), 3, 2, 5), 0);
  EXPECT_EQ(w, std::vector<float>(6, 5.0f));
  ASSERT_EQ(osk_dct_weights(w.data(), 3, 1, 1), 1);
  // A DCT-I counts its end points half as much as the inner ones: 1, 2, 1 divided by 2 * (3 - 1).
  EXPECT_FLOAT_EQ(w[0], 0.25f);
  EXPECT_FLOAT_EQ(w[1], 0.5f);
  EXPECT_FLOAT_EQ(w[2], 0.25f);
  ASSERT_EQ(osk_dct_weights(w.data(), 2, 2, 4), 1);
  EXPECT_NEAR(w[0], 0.5, 1e-7);
  // Row 1 starts at index N = 2. Repeating the ends of x0, x1 gives 2 x0 - 2 x1 for coefficient 1,
  // and dividing by 2 * (2 + 1) leaves 1/3 and -1/3.
  EXPECT_NEAR(w[2], 1.0 / 3, 1e-7);
  EXPECT_NEAR(w[3], -1.0 / 3, 1e-7);
}

} // namespace
