// The loudness model against its closed form, and its power of an array
// against std::pow.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "loudness_pow.h"
#include "roradi/loudness_model.h"
#include "testing/python.h"
#include "testing/thrown.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;

namespace {

// Lays the values out frame after frame: each run of `rows` values is one column, so with 3 rows
// value 4 lands in band 1 of frame 1. The matrix starts at zero, so a short list leaves the rest
// silent, while a list longer than rows * cols would write past its end. Unit 1 hands the values
// over as energies, and unit 0 as amplitudes that the model squares first.
ParameterAmpl_v bands(int rows, int cols, const std::vector<float> &colmajor, int unit = 1)
{
  ParameterAmpl_v p;
  p.ampl = DoriXMatrix<float>(rows, cols, 0.0f);
  for (size_t i = 0; i < colmajor.size(); ++i)
    p.ampl.data[i] = colmajor[i];
  p.unit = unit;
  return p;
}

} // namespace

// The weight is 1 below 15 and 0.066 * exp(0.171 * z) from 15 on. At 15 the exponent is 2.565, so
// the weight steps down from 1 to about 0.858 before it grows again, reaching 1.018 at 16. The
// values 14.9 and 15 pin which side of the step the limit belongs to.
TEST(LoudnessModel, SharpnessWeight)
{
  DoriXVector<float> z(3, 0.0f);
  z[0] = 14.9f, z[1] = 15, z[2] = 16;
  const auto g = Fgz(z);
  EXPECT_EQ(g[0], 1.0f);
  EXPECT_NEAR(g[1], 0.066 * std::exp(2.565), 1e-6);
  EXPECT_NEAR(g[1], 0.858, 1e-3);
  EXPECT_NEAR(g[2], 1.018, 1e-3);
  // A NaN is neither below 15 nor at least 15, so it takes no branch and its weight must come out
  // as 0, not as NaN.
  z[0] = NAN;
  EXPECT_EQ(Fgz(z)[0], 0.0f);
}

// Each band gives E^0.23, and their sum N is the loudness. Sharpness is 0.11 times the weighted
// mean of the band numbers, counted from 1: two equal bands give 0.11 * (1 + 2) / 2 = 0.165.
// Spread is ((N - largest) / N)^2, here (1 / 2)^2 = 0.25, and 0 for a single band. A silent frame
// has N = 0 and must yield zeros instead of 0 / 0.
TEST(LoudnessModel, ClosedFormCases)
{
  const float e = 3.5f;
  struct {
    const char *name;
    ParameterAmpl_v in;
    float loudness, sharpness, spread;
  } table[] = {
      {"one band", bands(1, 1, {e}), std::pow(e, 0.23f), 0.11f, 0},
      {"two equal bands", bands(2, 1, {e, e}), 2 * std::pow(e, 0.23f), 0.165f, 0.25f},
      {"silent frame", bands(3, 1, {0, 0, 0}), 0, 0, 0},
  };
  for (const auto &c : table) {
    const auto r = Fsonie(c.in, 0, 0);
    EXPECT_NEAR(r.loudness[0], c.loudness, 1e-6) << c.name;
    EXPECT_NEAR(r.sharpness[0], c.sharpness, 1e-6) << c.name;
    EXPECT_NEAR(r.spread[0], c.spread, 1e-6) << c.name;
    // Dividing the loudness by the number of bands gives the specific loudness just because the
    // bands within each case are equal. A case with unequal bands would need its own expected
    // values.
    for (int k = 0; k < c.in.ampl.rows; ++k)
      EXPECT_NEAR(r.specificLoudness(k, 0), c.loudness / float(c.in.ampl.rows), 1e-6) << c.name;
  }
}

// Unit 0 must act as squaring followed by the unit 1 path: 0.5 becomes 0.25 and 3 becomes 9. The
// test squares in float as well, so the results are compared exactly and not within a tolerance.
TEST(LoudnessModel, AmplitudesAreSquaredEnergies)
{
  const std::vector<float> a = {0.5f, 2, 0, 1.5f, 3, 0.25f};
  std::vector<float> a2;
  for (float v : a)
    a2.push_back(v * v);
  const auto r0 = Fsonie(bands(3, 2, a, 0), 0, 0);
  const auto r1 = Fsonie(bands(3, 2, a2, 1), 0, 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(r0.specificLoudness.data[i], r1.specificLoudness.data[i]);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(r0.loudness[j], r1.loudness[j]);
    EXPECT_EQ(r0.sharpness[j], r1.sharpness[j]);
    EXPECT_EQ(r0.spread[j], r1.spread[j]);
  }
}

TEST(LoudnessModel, Errors)
{
  // The unit error is thrown as a plain C string, so it is caught by that type.
  const char *text = nullptr;
  try {
    Fsonie(bands(1, 1, {1}, 2), 0, 0);
  } catch (const char *t) {
    text = t;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "wrong unit");
  // Two frames without bands fail in the matrix library, which has no element to take a maximum
  // of. Four bands without frames are fine, as no frame asks for a maximum, and give empty
  // results. The expected text includes the library's trailing space and newline.
  EXPECT_EQ(tavotest::thrownText([] { Fsonie(bands(0, 2, {}), 0, 0); }),
            "dorix error: min/max_elem called for empty expression \n");
  const auto empty = Fsonie(bands(4, 0, {}), 0, 0);
  EXPECT_EQ(empty.specificLoudness.rows * empty.specificLoudness.cols, 0);
  EXPECT_EQ(empty.loudness.length, 0);
}

TEST(LoudnessModel, SilentFramesFromRowZero)
{
  // The largest absolute energy from row 0 on: a NaN after a zero in row 0
  // never exceeds it, so the frame is silent; a NaN in row 0 is not 0.
  // Nine frames, so that vector blocks of eight and the rest both see them.
  std::vector<float> v(size_t(3 * 9), 1.0f);
  const float nan = NAN;
  // The first index is the case and the second the band, so each inner triple is one whole frame.
  const float cols[3][3] = {{0, nan, 0}, {-0.0f, 0, nan}, {nan, 0, 0}};
  // Frame 2 lies in the first block of eight frames, and frame 8 is the one left over.
  for (int j : {2, 8})
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k)
        v[size_t(3 * j + k)] = cols[c][k];
      // Squaring keeps 0 at 0, NaN at NaN and 1 at 1, so both units share the same expectations.
      for (int unit : {0, 1}) {
        const auto r = Fsonie(bands(3, 9, v, unit), 0, 0);
        SCOPED_TRACE("frame " + std::to_string(j) + " case " + std::to_string(c));
        if (c < 2) {
          for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.specificLoudness(k, j), 0.0f);
          EXPECT_EQ(r.loudness[j], 0.0f);
          EXPECT_EQ(r.sharpness[j], 0.0f);
          EXPECT_EQ(r.spread[j], 0.0f);
        } else {
          EXPECT_TRUE(std::isnan(r.loudness[j]));
        }
        EXPECT_NEAR(r.loudness[j == 2 ? 8 : 2], 3.0f, 1e-6); // the other frames as they were
      }
      // Puts the frame back to ones, because the check of the other frame expects 3 * 1^0.23 = 3
      // while the next cases run.
      for (int k = 0; k < 3; ++k)
        v[size_t(3 * j + k)] = 1.0f;
    }
}

TEST(LoudnessModel, RandomBandsAgainstNumpy)
{
  // Sizes that fill whole vector blocks of eight rows and frames, and
  // sizes that leave a rest of both.
  for (const auto &[R, F] : {std::pair{40, 200}, std::pair{13, 21}}) {
    SCOPED_TRACE(std::to_string(R) + " x " + std::to_string(F));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 2);
    std::vector<float> v(size_t(R * F));
    for (auto &x : v)
      x = u(rng);
    for (int k = 0; k < R; ++k)
      v[size_t(3 * R + k)] = 0; // one silent frame
    const auto r = Fsonie(bands(R, F, v), 0, 0);
    const std::string dims = std::to_string(F) + ", " + std::to_string(R);
    // The reshape to frames by bands followed by the transpose undoes the column order of the
    // input. Nd replaces a zero loudness by 1 so that the silent frame divides cleanly before
    // np.where sets it to 0.
    const auto ref = tavotest::numpy("E = ins[0].astype(np.float64).reshape(" + dims + ").T\n" +
                                         "z = np.arange(1, E.shape[0] + 1)\n"
                                         "g = np.where(z < 15, 1.0, 0.066 * np.exp(0.171 * z))\n"
                                         "Ns = E ** 0.23\n"
                                         "N = Ns.sum(axis=0)\n"
                                         "ok = N > 0\n"
                                         "Nd = np.where(ok, N, 1)\n"
                                         "S = np.where(ok, 0.11 * (z * g) @ Ns / Nd, 0)\n"
                                         "sp = np.where(ok, ((N - Ns.max(axis=0)) / Nd) ** 2, 0)\n"
                                         "out = np.concatenate([Ns.T.ravel(), N, S, sp])\n",
                                     {v});
    ASSERT_EQ(ref.size(), size_t(R * F + 3 * F));
    for (int i = 0; i < R * F; ++i)
      ASSERT_NEAR(r.specificLoudness.data[i], ref[size_t(i)], 1e-6 * (1 + ref[size_t(i)])) << i;
    for (int j = 0; j < F; ++j) {
      // The reference holds R * F specific loudnesses, then F values each of loudness, sharpness
      // and spread. For 13 x 21 the three runs start at 273, 294 and 315.
      const size_t o = size_t(R * F);
      EXPECT_NEAR(r.loudness[j], ref[o + size_t(j)], 1e-6 * ref[o + size_t(j)] + 1e-6) << j;
      EXPECT_NEAR(r.sharpness[j], ref[o + size_t(F + j)], 1e-6 * (1 + ref[o + size_t(F + j)])) << j;
      EXPECT_NEAR(r.spread[j], ref[o + size_t(2 * F + j)], 1e-6) << j;
    }
  }
}

TEST(LoudnessModel, PowerArrayAsStdPow)
{
  // Positive floats of every exponent, and the values std::pow treats
  // apart, through each exponent: at most one unit in the last place from
  // std::pow, and that rarely; the special values exactly as std::pow.
  std::mt19937 rng(11);
  std::vector<float> x;
  for (int i = 0; i < 200000; ++i) {
    // Random bits, not random values, spread the samples evenly over the exponents, subnormals
    // included. The mask clears the sign, since a negative base would mostly give NaN.
    std::uint32_t b = std::uint32_t(rng()) & 0x7fffffffu;
    if ((b >> 23) == 255)
      b &= 0x7f7fffffu; // no infinity or NaN here
    float v;
    std::memcpy(&v, &b, 4);
    x.push_back(v);
  }
  const float special[] = {0.0f,    -0.0f,        -1.0f,     -3.5e-20f,     1e-40f, FLT_MIN,
                           FLT_MAX, INFINITY,     -INFINITY, NAN,           1.0f,   2.0f,
                           0.5f,    FLT_TRUE_MIN, 1e-38f,    FLT_MIN * 2.0f};
  // Repeating the special values at several offsets puts them in different places within a vector
  // block, next to ordinary numbers. A block that takes a special path must still get its ordinary
  // neighbours right.
  for (int at : {0, 5, 16, 17, 33, 100})
    x.insert(x.begin() + at, std::begin(special), std::end(special));
  for (int level = 1; level <= roradi_pow_levels(); ++level)
    for (float p : {0.23f, 1.0f, -0.5f, -1.0f, 0.0f, 2.0f}) {
      SCOPED_TRACE("form " + std::to_string(level));
      std::vector<float> y(x.size());
      roradi_pow_array_at(level, x.data(), p, y.data(), int(x.size()));
      int off = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        const float ref = std::pow(x[i], p);
        if (std::isnan(ref) || std::isinf(ref) || ref == 0.0f) {
          ASSERT_TRUE(std::isnan(ref) ? std::isnan(y[i]) : y[i] == ref) << x[i] << " ^ " << p;
          continue;
        }
        // Read as integers, neighbouring floats of the same sign differ by 1, as 0x3f800000 (1.0)
        // and 0x3f800001 do. The difference is therefore the error in units of the last place.
        std::int32_t a, b;
        std::memcpy(&a, &ref, 4);
        std::memcpy(&b, &y[i], 4);
        ASSERT_LE(std::abs(a - b), 1) << x[i] << " ^ " << p;
        off += a != b;
      }
      // With 200000 random and 6 * 16 special values the limit is 200, so at most 199 results may
      // differ from std::pow.
      EXPECT_LT(off, int(x.size() / 1000)) << p;
      // In place, and a length that is no multiple of the vector blocks.
      std::vector<float> z(x.begin(), x.begin() + 37);
      roradi_pow_array_at(level, z.data(), p, z.data(), 37);
      for (int i = 0; i < 37; ++i)
        ASSERT_TRUE(std::isnan(z[i]) ? std::isnan(y[i]) : z[i] == y[i]) << i;
    }
}
