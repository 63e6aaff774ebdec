// Evaluation paths: the four-lane recipes against an independent float32
// emulation (numpy) and against numpy's own functions, the element path for
// the tails and for every tree that does not qualify.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "dorix/dorix_dense_vector"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Equality of bit patterns, so 0.0f and -0.0f count as different, which == would not notice. Two
// NaNs match whatever their sign or payload bits, since a NaN is the one value for which a != a
// holds.
bool sameFloat(float a, float b)
{
  if (a != a && b != b)
    return true;
  std::uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

long ulpDistance(float a, float b)
{
  if (a == b)
    return 0;
  // Read as an integer, a negative float has its sign bit set and grows as the value falls.
  // Subtracting it from INT32_MIN turns the order round: -0.0f maps to 0 and the negative float
  // next to zero to -1, so keys rise steadily across zero.
  auto key = [](float v) {
    std::int32_t i;
    std::memcpy(&i, &v, 4);
    return i < 0 ? static_cast<long>(INT32_MIN) - i : static_cast<long>(i);
  };
  return std::labs(key(a) - key(b));
}

enum class Fn { exp, log_b, log10, cos };

struct Recipe {
  Fn fn;
  const char *numpyName; // emulation in data/lane_recipes.py
  const char *numpyRef;  // numpy's own float32 function
};

// Builds random samples plus hand-picked special values for one function. The seed is fixed, so
// each run sees the same inputs and a failure can be repeated.
std::vector<float> inputsFor(Fn fn)
{
  std::mt19937 gen(1234);
  std::vector<float> x;
  const int n = 100000;
  if (fn == Fn::exp) {
    std::uniform_real_distribution<float> d(-90.0f, 90.0f);
    for (int i = 0; i < n; ++i)
      x.push_back(d(gen));
    // Besides zeros, infinities and NaN, these sit near 88.72 and -87.34, about where exp leaves
    // the range of normal floats, and well beyond both ends at 100 and -100.
    for (float s : {0.0f, -0.0f, 1.0f, 100.0f, -100.0f, 88.7228317f, 88.72283f, -87.3365402f,
                    -87.33654f, kNaN, kInf, -kInf, 1e-30f})
      x.push_back(s);
  } else if (fn == Fn::cos) {
    std::uniform_real_distribution<float> d(-200.0f, 200.0f);
    for (int i = 0; i < n; ++i)
      x.push_back(d(gen));
    // Multiples of pi/2 and pi hit the zeros and extremes of cos. The arguments 1e5 and 1e10 lie
    // far outside the random range, so they are held to the emulation but not to numpy's cos.
    for (float s : {0.0f, -0.0f, 1.5707964f, 3.1415927f, -3.1415927f, 1e5f, 1e10f, -1e10f, kNaN,
                    kInf, -kInf, 1e-6f})
      x.push_back(s);
  } else {
    // Drawing the exponent rather than the value spreads the samples evenly over the powers of
    // two. A uniform draw over the values would put nearly all of them in the top few.
    std::uniform_real_distribution<float> e(-126.0f, 127.0f);
    for (int i = 0; i < n; ++i)
      x.push_back(std::exp2(e(gen)));
    for (float s : {0.0f, 1.0f, 1.23f, 1.2300001f, 2.0f, 10.0f, 1e-40f, 3.4e38f, kInf, kNaN})
      x.push_back(s);
    if (fn == Fn::log10)
      for (float s : {-1.0f, -0.0f, -kInf})
        x.push_back(s);
  }
  // The length must be a multiple of four, or the last elements would take the element path and be
  // compared with a four-lane emulation. For exp, 100000 + 13 values are padded with three ones to
  // 100016.
  while (x.size() % 4)
    x.push_back(1.0f);
  return x;
}

template <class X> void evalFn(Fn fn, const X &x, DoriXVector<float> &y)
{
  switch (fn) {
  case Fn::exp:
    y = exp(x);
    break;
  case Fn::log_b:
    y = log_b(x);
    break;
  case Fn::log10:
    y = log10(x);
    break;
  case Fn::cos:
    y = cos(x);
    break;
  }
}

// Runs the portable recipe directly on one group: it takes exactly four readable floats at in and
// four writable ones at out.
void portableFn(Fn fn, const float *in, float *out)
{
  switch (fn) {
  case Fn::exp:
    simd::portable::exp(in, out);
    break;
  case Fn::log_b:
    simd::portable::log_b(in, out);
    break;
  case Fn::log10:
    simd::portable::log10(in, out);
    break;
  case Fn::cos:
    simd::portable::cos(in, out);
    break;
  }
}

float libmFn(Fn fn, float x)
{
  switch (fn) {
  case Fn::exp:
    return std::exp(x);
  case Fn::log_b:
    return std::log(x);
  case Fn::log10:
    return std::log10(x);
  case Fn::cos:
    return std::cos(x);
  }
  return 0;
}

} // namespace

TEST(DorixPaths, RecipesMatchFloat32EmulationAndNumpy)
{
  const Recipe recipes[] = {{Fn::exp, "exp4", "np.exp"},
                            {Fn::log_b, "log_b4", "np.log"},
                            {Fn::log10, "log10_4", "np.log10"},
                            {Fn::cos, "cos4", "np.cos"}};
  for (const Recipe &r : recipes) {
    SCOPED_TRACE(r.numpyName);
    const std::vector<float> in = inputsFor(r.fn);
    DoriXVector<float> x(static_cast<int>(in.size()));
    std::copy(in.begin(), in.end(), x.data);
    DoriXVector<float> y;
    evalFn(r.fn, x, y);
    // The script stacks two rows, which come back flat: emu[i] is the emulated recipe for in[i]
    // and emu[n + i] is numpy's own function for the same input.
    const std::vector<double> emu = dorixtest::numpy(
        std::string(
            "import lane_recipes as L\nwith np.errstate(all='ignore'):\n  out = np.stack([L.") +
            r.numpyName + "(ins[0]), " + r.numpyRef + "(ins[0])])",
        {in});
    ASSERT_EQ(emu.size(), 2 * in.size());
    const size_t n = in.size();
    long worst = 0;
    int mismatches = 0, portableMismatches = 0;
    for (size_t i = 0; i < n; ++i) {
      // The counter moves only on a mismatch, because && stops before it otherwise. The first four
      // are printed in detail; later ones are just counted for the check after the loop.
      if (!sameFloat(y[static_cast<int>(i)], static_cast<float>(emu[i])) && ++mismatches < 5)
        ADD_FAILURE() << "x=" << in[i] << " lanes=" << y[static_cast<int>(i)]
                      << " emulation=" << emu[i];
      // Few-ulp agreement with numpy on the ordinary domain (normal inputs,
      // results away from the underflow edge; absolute 1e-8 near log(1) = 0).
      const float xi = in[i], yi = y[static_cast<int>(i)], ref = static_cast<float>(emu[n + i]);
      bool ordinary = std::isfinite(ref);
      if (r.fn == Fn::exp)
        ordinary = ordinary && xi > -80.0f && xi < 88.0f;
      else if (r.fn == Fn::cos)
        ordinary = ordinary && std::fabs(xi) < 200.0f;
      else
        ordinary = ordinary && xi >= std::numeric_limits<float>::min();
      // Close to a zero of cos a tiny absolute error is a large number of ulps, so cos gets an
      // absolute bound. The logarithms have the same trouble near x = 1, which is why differences
      // up to 1e-8 are left out of the ulp count.
      if (ordinary && r.fn == Fn::cos) {
        EXPECT_NEAR(yi, ref, 2e-7f) << xi;
      } else if (ordinary && std::fabs(yi - ref) > 1e-8f) {
        worst = std::max(worst, ulpDistance(yi, ref));
      }
    }
    // The library's evaluation and the portable recipe must agree to the last bit, not only within
    // a tolerance.
    for (size_t i = 0; i + 4 <= n; i += 4) {
      float out[4];
      portableFn(r.fn, in.data() + i, out);
      for (int j = 0; j < 4; ++j)
        if (!sameFloat(out[j], y[static_cast<int>(i) + j]))
          ++portableMismatches;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(portableMismatches, 0);
    EXPECT_LE(worst, 4) << "ulp from numpy";
  }
}

TEST(DorixPaths, SpecialValuesOnBothPaths)
{
  // Five elements: 0..3 on the four-lane path, 4 on the element path.
  struct Case {
    Fn fn;
    float x;
    float lanes, element;
  };
  // The two paths are expected to differ for some inputs. log_b(0) is a finite -88.03 in the lanes
  // but minus infinity from the element path, and exp(-100) is exactly 0 in the lanes while libm
  // returns a tiny subnormal.
  const Case cases[] = {
      {Fn::log_b, 0.0f, -88.0296922f, -kInf},
      {Fn::log10, 0.0f, -kInf, -kInf},
      {Fn::log10, -1.0f, kNaN, kNaN},
      {Fn::exp, 100.0f, kInf, kInf},
      {Fn::exp, -100.0f, 0.0f, std::exp(-100.0f)},
      {Fn::exp, kNaN, kNaN, kNaN},
  };
  for (const Case &c : cases) {
    DoriXVector<float> x(5, c.x), y;
    evalFn(c.fn, x, y);
    EXPECT_TRUE(sameFloat(y[0], c.lanes)) << c.x << " -> " << y[0];
    EXPECT_TRUE(sameFloat(y[3], c.lanes)) << c.x << " -> " << y[3];
    EXPECT_TRUE(sameFloat(y[4], c.element)) << c.x << " -> " << y[4];
  }
  // This is 1 / ln(10) rounded to float, the factor from a natural to a decimal logarithm.
  EXPECT_EQ(vec_fun::vec_log10<float>::vscal, 0.434294492f);
}

TEST(DorixPaths, TailsComeFromLibm)
{
  for (Fn fn : {Fn::exp, Fn::log_b, Fn::log10, Fn::cos}) {
    for (int n : {4, 5, 6, 7, 11}) {
      DoriXVector<float> x(n), y;
      for (int i = 0; i < n; ++i)
        x[i] = 0.37f + 1.13f * static_cast<float>(i);
      evalFn(fn, x, y);
      // Integer division rounds down to whole groups: n = 7 gives 4, so elements 4 to 6 must equal
      // libm, n = 11 gives 8, and n = 4 leaves no tail.
      const int groups = n / 4 * 4;
      for (int i = groups; i < n; ++i)
        EXPECT_TRUE(sameFloat(y[i], libmFn(fn, x[i]))) << "n=" << n << " i=" << i;
      for (int i = 0; i < groups; i += 4) {
        float out[4];
        portableFn(fn, x.data + i, out);
        for (int j = 0; j < 4; ++j)
          EXPECT_TRUE(sameFloat(y[i + j], out[j]));
      }
    }
  }
}

TEST(DorixPaths, MaxAndMinOperandOrder)
{
  // Every input is NaN, so the result shows which operand wins. The lanes give the constant and
  // the element path keeps the NaN, hence 1 at indices 0 to 3 and NaN at index 4.
  DoriXVector<float> x(5, kNaN), y;
  y = max(x, 1.0f);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(y[i], 1.0f);
  EXPECT_TRUE(std::isnan(y[4]));
  y = min(x, 1.0f);
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_TRUE(std::isnan(y[4]));
  // Doubles go two at a time, so with three elements the first two come from the lanes and the
  // last from the element path.
  DoriXVector<double> xd(3, std::nan("")), yd;
  yd = max(xd, 2.0);
  EXPECT_EQ(yd[0], 2.0);
  EXPECT_EQ(yd[1], 2.0);
  EXPECT_TRUE(std::isnan(yd[2]));
}

TEST(DorixPaths, WhichTreesTakeTheLanes)
{
  // These operands serve mainly for their types: the checks below are made at compile time through
  // decltype and evaluate nothing. Only a is filled and used at run time, further down.
  DoriXVector<float> a(8), b(8);
  DoriXVectorDC<float> dc(8);
  DoriXMatrix<float> m(2, 4, 1.0f);
  DoriXVector<double> d(8);
  DoriXVector<cplx<float>> z(8);
  DoriXVector<cplx<double>> zd(8);
  VectorSlice<float> s(a.data, 4, 2);
  VectorRange<float> r = a(Range<int>(0, 3));
  const float t = 2, u = 3;
  // Four-lane trees.
  static_assert(uses_vector_path<float, decltype(t * a + u * b)>);
  static_assert(uses_vector_path<float, decltype(exp(a))>);
  static_assert(uses_vector_path<float, decltype(log_b(max(a, t)))>);
  static_assert(uses_vector_path<float, decltype(t - log_b(max(max(t, a * u), b)))>);
  static_assert(uses_vector_path<float, decltype(a * cos(b - dc))>);
  static_assert(uses_vector_path<float, decltype(t * m)>);
  static_assert(uses_vector_path<float, decltype(log10(a))>);
  static_assert(uses_vector_path<double, decltype(min(d / 2.0, 3.0))>);
  static_assert(uses_vector_path<cplx<float>, decltype(z * t + z)>);
  static_assert(uses_vector_path<cplx<float>, decltype(z * cplx<float>(1, 1))>);
  static_assert(uses_vector_path<cplx<double>, decltype(zd / 2.0)>);
  // Element path.
  static_assert(!uses_vector_path<double, decltype(t * a)>);
  // The int scalar alone takes this tree off the lanes, whereas the float scalar t in t * a + u *
  // b does not.
  static_assert(!uses_vector_path<float, decltype(2 * a)>);
  static_assert(!uses_vector_path<float, decltype(exp(s))>);
  static_assert(!uses_vector_path<float, decltype(exp(r))>);
  static_assert(!uses_vector_path<float, decltype(a * Range<float>(0.f, 7.f))>);
  static_assert(!uses_vector_path<BoolEl, decltype(a > t)>);
  static_assert(!uses_vector_path<float, decltype(pow(a, 2))>);
  static_assert(!uses_vector_path<float, decltype(horzcat(a, b))>);
  static_assert(!uses_vector_path<float, decltype(log(a))>);
  static_assert(!uses_vector_path<float, decltype(a + d)>);
  static_assert(!uses_vector_path<float, decltype(t * noop(constant_matrix(1.0f, 1, 8)))>);
  static_assert(!uses_vector_path<double, decltype(exp(d))>);
  // Complex times complex scalar qualifies above, but a product of two complex vectors does not.
  static_assert(!uses_vector_path<cplx<float>, decltype(z * z)>);

  // Element-path results: libm for every element.
  for (int i = 0; i < 8; ++i)
    a[i] = 0.3f + 0.77f * static_cast<float>(i);
  // A float tree stored in a double vector takes the element path, so the expected value is the
  // float result of libm widened to double, not a double precision exp.
  DoriXVector<double> into;
  into = exp(a);
  DoriXVector<float> viaSlice, viaInt;
  // This slice walks over the same eight adjacent floats as a, yet a slice operand still means
  // libm for the first four elements too.
  viaSlice = exp(VectorSlice<float>(a.data, 8, 1));
  // Multiplying by the int 1 changes no value but moves the tree to the element path.
  viaInt = cos(a) * 1;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(into[i], static_cast<double>(std::exp(a[i])));
    EXPECT_TRUE(sameFloat(viaSlice[i], std::exp(a[i])));
    EXPECT_TRUE(sameFloat(viaInt[i], std::cos(a[i])));
  }
}
