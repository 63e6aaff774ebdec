// Loudness weightings against their table values, and the spectrum forms of a
// real transform's bins against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "osk/osk_spectrum.h"
#include "osk/osk_weighting.h"
#include "testing/python.h"

namespace {

// Standard table values of the curves in dB, at exact base-10 frequencies
// (IEC 61672 for A and C; B and ITU-R 468 from their own tables).
TEST(OskWeighting, CurvesAtTablePoints)
{
  struct Case {
    osk_weighting w;
    double f, dB, tol;
  } cases[] = {{osk_weighting_a, 1000, 0, 0.01},
               {osk_weighting_b, 1000, 0, 0.01},
               {osk_weighting_c, 1000, 0, 0.01},
               {osk_weighting_d, 1000, 0, 0.01},
               {osk_weighting_itur468, 1000, 0, 0},
               {osk_weighting_a, 100, -19.1, 0.1},
               {osk_weighting_a, 31.6228, -39.4, 0.1},
               {osk_weighting_a, 10000, -2.5, 0.1},
               {osk_weighting_a, 4000, 1.0, 0.1},
               {osk_weighting_b, 100, -5.6, 0.1},
               {osk_weighting_b, 31.6228, -17.1, 0.1},
               {osk_weighting_c, 100, -0.3, 0.1},
               {osk_weighting_c, 10000, -4.4, 0.1},
               {osk_weighting_itur468, 6300, 12.2, 1e-9},
               {osk_weighting_itur468, 31.5, -29.9, 1e-9},
               {osk_weighting_itur468, 20000, -22.2, 1e-9},
               {osk_weighting_itur468, 15.75, -35.9, 1e-9},
               {osk_weighting_itur468, 25750, -32.45, 1e-9},
               {osk_weighting_itur468, 35000, -42.7 - 3.5 * 20.5 / 11.5, 1e-9},
               {osk_weighting_none, 12345, 0, 0}};
  for (const auto &c : cases) {
    const double g = osk_weighting_at(c.w, c.f);
    EXPECT_NEAR(20.0 * std::log10(g), c.dB, c.tol + 1e-12) << "weighting " << c.w << " at " << c.f;
  }
  EXPECT_EQ(osk_weighting_at(osk_weighting_itur468, 1000.0), 1.0);
}

TEST(OskWeighting, TableOfBins)
{
  std::vector<float> w(9, -1.0f);
  osk_weighting_table(osk_weighting_none, 125.0, w.data(), 9);
  EXPECT_EQ(w, std::vector<float>(9, 1.0f));
  osk_weighting_table(osk_weighting_a, 125.0, w.data(), 9);
  EXPECT_EQ(w[0], 0.0f); // DC carries no loudness
  EXPECT_EQ(w[8], static_cast<float>(osk_weighting_at(osk_weighting_a, 1000.0)));
  for (unsigned int k = 1; k < 9; ++k)
    EXPECT_EQ(w[k], static_cast<float>(osk_weighting_at(osk_weighting_a, k * 125.0))) << k;
  // An index past the last curve is the last curve.
  EXPECT_EQ(osk_weighting_at(static_cast<osk_weighting>(7), 3000.0),
            osk_weighting_at(osk_weighting_itur468, 3000.0));
}

// Every mode, with and without weights, on random bins of a 32-point
// transform; numpy computes the same forms in double precision.
TEST(OskSpectrum, FormsMatchNumpy)
{
  const unsigned int R = 16;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f), pos(0.0f, 2.0f);
  std::vector<float> bins(2 * R + 2), weights(R + 1);
  for (float &v : bins)
    v = u(rng);
  bins[2 * 3] = bins[2 * 3 + 1] = 0.0f; // a silent bin: the log power floor
  for (float &v : weights)
    v = pos(rng);
  const char *script =
      "z = ins[0].astype(np.float64); z = z[0::2] + 1j * z[1::2]\n"
      "g = ins[1].astype(np.float64) if ins[1].size else np.ones(z.size)\n"
      "mode = int(ins[2][0])\n"
      "side = np.ones(z.size); side[1:-1] = 2\n"
      "w = z * g\n"
      "p = np.abs(w) ** 2\n"
      "forms = [np.column_stack([w.real, w.imag]).ravel(), np.abs(z) * g * side,\n"
      "         p * side ** 2, np.where(p > 1e-48, 10 * np.log10(np.maximum(p, 1e-300)), -480)]\n"
      "out = forms[mode]\n";
  for (int mode = osk_spectrum_complex; mode <= osk_spectrum_last; ++mode) {
    for (bool weighted : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (weighted ? " weighted" : ""));
      std::vector<float> z = bins;
      const osk_spectrum_mode m = static_cast<osk_spectrum_mode>(mode);
      const float *out = osk_spectrum_convert(m, z.data(), weighted ? weights.data() : nullptr, R);
      const unsigned int n = osk_spectrum_size(m, R);
      EXPECT_EQ(out, m == osk_spectrum_complex ? z.data() : z.data() + R);
      const std::vector<double> ref = tavotest::numpy(
          script, {bins, weighted ? weights : std::vector<float>{}, {static_cast<float>(mode)}});
      ASSERT_EQ(ref.size(), n);
      for (unsigned int k = 0; k < n; ++k)
        EXPECT_NEAR(out[k], ref[k], 1e-5 * (1.0 + std::fabs(ref[k]))) << k;
    }
  }
}

// The one-sided forms of every size, weighted or not, read from the bins as
// they were before any entry was written, bit for bit the per-bin formula:
// sizes around the blocks the conversion takes and both ends of the range.
TEST(OskSpectrum, OneSidedFormsOfEverySizeAreThePerBinFormula)
{
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f), pos(0.0f, 2.0f);
  const unsigned int halves[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 17, 31, 64, 255, 256, 4096};
  for (unsigned int R : halves) {
    std::vector<float> bins(2 * R + 2), weights(R + 1);
    for (float &v : bins)
      v = u(rng);
    for (float &v : weights)
      v = pos(rng);
    for (osk_spectrum_mode m : {osk_spectrum_magnitude, osk_spectrum_power}) {
      for (bool weighted : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "half " << R << " mode " << m << (weighted ? " weighted" : ""));
        std::vector<float> z = bins;
        const float *g = weighted ? weights.data() : nullptr;
        const float *out = osk_spectrum_convert(m, z.data(), g, R);
        ASSERT_EQ(out, z.data() + R);
        for (unsigned int k = 0; k <= R; ++k) {
          const float side = (k == 0 || k == R) ? 1.0f : 2.0f;
          float want;
          if (m == osk_spectrum_magnitude) {
            const float re = bins[2 * k], im = bins[2 * k + 1];
            want = std::sqrt(re * re + im * im);
            if (g)
              want *= g[k];
            want = side * want;
          } else {
            const float re = g ? g[k] * bins[2 * k] : bins[2 * k];
            const float im = g ? g[k] * bins[2 * k + 1] : bins[2 * k + 1];
            want = (side * side) * (re * re + im * im);
          }
          ASSERT_EQ(out[k], want) << "bin " << k;
        }
        // Floats below the result are the transform's, untouched.
        for (unsigned int i = 0; i < R; ++i)
          ASSERT_EQ(z[i], bins[i]) << "float " << i;
      }
    }
  }
}

} // namespace
