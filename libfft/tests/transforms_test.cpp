// Real FFT, complex FFT and DCT against numpy/scipy, in float and double,
// through the global pools, a setup list and a cache, in place and between buffers.
#include "libfft/libfft.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using libfft_test::Arrays;

// Sizes with a prime factor above 128 (131 on) run as chirp-z transforms.
const std::vector<int> kSizes = {1,   2,    3,     5,      6,      7,    9,    12,    100,
                                 486, 1000, 1009,  1536,   4,      8,    16,   32,    64,
                                 128, 256,  512,   1024,   2048,   4096, 8192, 16384, 131,
                                 262, 771,  65537, 131074, 100003, 127,  254};

// Generates repeatable pseudo-random inputs, has Python transform them, and compares the library's
// forward and inverse results with those references. The references are keyed by transform and
// size, and those for the common sizes are computed once and shared by the tests. A single
// checking template then walks every requested setup source, placement and size for one precision.
// Closed-form cases and refused calls are tested separately, without Python.
std::vector<double> signal(int count, int seed)
{
  std::vector<double> x(static_cast<size_t>(count));
  unsigned s = 12345u + 977u * static_cast<unsigned>(seed);
  for (auto &v : x) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same sequence on
    // every platform with 32-bit unsigned.
    s = s * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 lie in [0, 1), which maps to [-1, 1).
    v = double(s >> 8) / double(1u << 24) * 2.0 - 1.0;
  }
  return x;
}

// Also true for 1 and for 0, so callers that need a real power of two test the lower bound
// themselves.
bool pow2(int n)
{
  return (n & (n - 1)) == 0;
}

// The numeric values go into the Python script, which tests for 0 and 1 and treats the rest as
// DCT, so the order matters.
enum class Transform { Real, Complex, Dct };

// For complex transforms both vectors hold 2n values, real and imaginary parts alternating.
// Otherwise they hold n.
struct Reference {
  std::vector<double> in, out;
};

using References = std::map<std::pair<Transform, int>, Reference>;

// Inputs and numpy/scipy results of every transform of the given sizes.
References compute_references(const std::vector<int> &sizes)
{
  References refs;
  Arrays ins;
  // keys[i] describes ins[i], and Python returns its arrays in the same order, so each push to one
  // needs a push to the other.
  std::vector<std::pair<Transform, int>> keys;
  for (int n : sizes) {
    keys.push_back({Transform::Real, n});
    ins.push_back(signal(n, n));
    keys.push_back({Transform::Complex, n});
    ins.push_back(signal(2 * n, n + 1));
    // The DCT accepts only powers of two from 2 up. Other sizes get no entry and check_all skips
    // them.
    if (n >= 2 && pow2(n)) {
      keys.push_back({Transform::Dct, n});
      ins.push_back(signal(n, n + 2));
    }
  }
  // Inputs are rounded to float first, so that both precisions share one reference.
  for (auto &a : ins)
    for (auto &v : a)
      v = double(float(v));
  // pack mirrors the library's real layout. For even n, slot 1 holds the Nyquist value. For odd n
  // it holds the imaginary part of the last bin, whose real part goes last: n = 5 gives Re X0, Im
  // X2, Re X1, Im X1, Re X2.
  std::string body = "def pack(x):\n"
                     "    n = len(x); X = np.fft.rfft(x); o = np.empty(n); o[0] = X[0].real\n"
                     "    if n == 1: return o\n"
                     "    if n % 2 == 0:\n"
                     "        o[1] = X[n//2].real; o[2::2] = X[1:n//2].real; o[3::2] = "
                     "X[1:n//2].imag\n"
                     "    else:\n"
                     "        m = (n-1)//2; o[1] = X[m].imag; o[2:n-1:2] = X[1:m].real\n"
                     "        o[3:n-1:2] = X[1:m].imag; o[n-1] = X[m].real\n"
                     "    return o\n"
                     "kinds = [";
  for (auto &k : keys)
    body += std::to_string(int(k.first)) + ",";
  // SciPy's type 2 DCT carries a factor 2 on its sum, and the halving removes it: {3, 1} gives 4
  // and 2 cos(pi/4).
  body += "]\n"
          "for kind, x in zip(kinds, ins):\n"
          "    if kind == 0: out.append(pack(x))\n"
          "    elif kind == 1:\n"
          "        X = np.fft.fft(x[0::2] + 1j * x[1::2]); o = np.empty(x.size)\n"
          "        o[0::2] = X.real; o[1::2] = X.imag; out.append(o)\n"
          "    else: out.append(scipy.fft.dct(x, 2) / 2)\n";
  Arrays outs = libfft_test::numpy(body, ins);
  // An empty map stands for failure, and check_all reports it.
  if (outs.size() != ins.size())
    return refs;
  for (size_t i = 0; i < keys.size(); ++i)
    refs[keys[i]] = {ins[i], outs[i]};
  return refs;
}

// References for every size of kSizes, computed once for all test cases.
References &references()
{
  // Built on the first call. A failed, empty result is kept as well, so Python isn't run again for
  // each test.
  static References refs = compute_references(kSizes);
  return refs;
}

// Where the transform finds its setup: a null handle, a prebuilt list, a cache, or the lf_
// functions that take no handle.
enum class Source { Null, List, Cache, Flat };
const char *name(Source s)
{
  return s == Source::Null    ? "null"
         : s == Source::List  ? "list"
         : s == Source::Cache ? "cache"
                              : "flat";
}

// Owns one setup list and one cache for precision T and frees both at the end of its scope.
template <class T> struct Handles {
  fft_list_s *list = nullptr, *cache = nullptr;
  Handles()
  {
    const bool isf = sizeof(T) == sizeof(float);
    // Only T's own precision gets a power-of-two limit, and the other gets 0. The loop below adds
    // size 1 and the sizes that aren't powers of two one by one, so a power of two above 16384 in
    // kSizes would be covered by neither step.
    list = lf_create_fft_list(isf ? 16384 : 0, isf ? 0 : 16384);
    for (int n : kSizes)
      if (n == 1 || !pow2(n)) {
        if (isf)
          lf_extend_fft_list_f(list, n);
        else
          lf_extend_fft_list_d(list, n);
      }
    cache = lf_create_cache();
  }
  ~Handles()
  {
    lf_free_fft_list(list);
    lf_free_cache(cache);
  }
  // Null and Flat both give a null handle, and call ignores it for Flat.
  fft_list_s *get(Source s)
  {
    return s == Source::List ? list : s == Source::Cache ? cache : nullptr;
  }
};

// Only float and double are defined, since the lf_ names carry the type in their suffix. Buffer a
// is the signal and b the spectrum in both directions: dir 1 reads a and writes b, dir -1 reads b
// and writes a.
template <class T> int call(Transform t, Source s, fft_list_s *h, T *a, T *b, int n, int dir);
template <>
int call<float>(Transform t, Source s, fft_list_s *h, float *a, float *b, int n, int dir)
{
  if (s == Source::Flat)
    return t == Transform::Real      ? lf_realfft_f(a, b, n, dir)
           : t == Transform::Complex ? lf_complexfft_f(a, b, n, dir)
                                     : lf_realdct_f(a, b, n, dir);
  return t == Transform::Real      ? libfft::realfft(a, b, n, dir, h)
         : t == Transform::Complex ? libfft::complexfft(a, b, n, dir, h)
                                   : libfft::realdct(a, b, n, dir, h);
}
template <>
int call<double>(Transform t, Source s, fft_list_s *h, double *a, double *b, int n, int dir)
{
  if (s == Source::Flat)
    return t == Transform::Real      ? lf_realfft_d(a, b, n, dir)
           : t == Transform::Complex ? lf_complexfft_d(a, b, n, dir)
                                     : lf_realdct_d(a, b, n, dir);
  return t == Transform::Real      ? libfft::realfft(a, b, n, dir, h)
         : t == Transform::Complex ? libfft::complexfft(a, b, n, dir, h)
                                   : libfft::realdct(a, b, n, dir, h);
}

// Largest absolute error relative to the largest reference value. The tiny starting scale avoids
// dividing 0 by 0 when the reference is all zeros.
template <class T> double max_error(const std::vector<T> &got, const std::vector<double> &ref)
{
  double err = 0, scale = 1e-30;
  for (size_t i = 0; i < ref.size(); ++i) {
    err = std::max(err, std::fabs(double(got[i]) - ref[i]));
    scale = std::max(scale, std::fabs(ref[i]));
  }
  return err / scale;
}

// Runs forward and inverse for each combination of source, placement and size. The asserts return
// from this function only, so a caller goes on to its next check_all.
template <class T>
void check_all(Transform t, const References &refs = references(),
               const std::vector<int> &sizes = kSizes,
               const std::vector<Source> &sources = {Source::Null, Source::List, Source::Cache,
                                                     Source::Flat})
{
  ASSERT_FALSE(refs.empty()) << "numpy oracle failed";
  Handles<T> handles;
  const double eps = sizeof(T) == sizeof(float) ? 3e-7 : 1e-15;
  for (Source s : sources)
    for (bool inplace : {true, false})
      for (int n : sizes) {
        auto it = refs.find({t, n});
        if (it == refs.end())
          continue;
        const Reference &ref = it->second;
        SCOPED_TRACE(std::string(name(s)) + (inplace ? " in place" : " between buffers") +
                     " n=" + std::to_string(n));
        // The tolerance grows with log2(n), as rounding error builds up over the stages: float at
        // n = 1024 gets 3e-7 * 8 * 12, about 2.9e-5.
        const double tol = eps * 8 * (std::log2(double(n)) + 2);
        const size_t count = ref.in.size();
        // The fill value -7 makes output slots that were never written show up as errors.
        std::vector<T> x(ref.in.begin(), ref.in.end()), y(count, T(-7));
        const std::vector<T> x0 = x;
        T *dst = inplace ? x.data() : y.data();
        ASSERT_EQ(1, call<T>(t, s, handles.get(s), x.data(), dst, n, 1));
        std::vector<T> spec(dst, dst + count);
        EXPECT_LE(max_error(spec, ref.out), tol);
        if (!inplace) {
          EXPECT_EQ(x, x0) << "forward source changed";
        }
        // Inverse restores the input.
        std::vector<T> back(count, T(-9));
        const std::vector<T> spec0 = spec;
        // In place, the inverse reads and writes spec itself. Otherwise it writes to back and must
        // leave spec alone.
        T *out = inplace ? spec.data() : back.data();
        ASSERT_EQ(1, call<T>(t, s, handles.get(s), out, spec.data(), n, -1));
        std::vector<T> got(out, out + count);
        // The result is compared with the input unscaled, so the inverse has to include its own
        // normalisation.
        EXPECT_LE(max_error(got, ref.in), tol);
        if (!inplace) {
          EXPECT_EQ(spec, spec0) << "inverse source changed";
        }
      }
}

TEST(LibfftTransforms, RealFftMatchesNumpy)
{
  check_all<float>(Transform::Real);
  check_all<double>(Transform::Real);
}

TEST(LibfftTransforms, ComplexFftMatchesNumpy)
{
  check_all<float>(Transform::Complex);
  check_all<double>(Transform::Complex);
}

// A size of a million with a prime factor of that size takes a fraction of a
// second, not minutes.
TEST(LibfftTransforms, LargePrimeMatchesNumpy)
{
  const std::vector<int> sizes = {1000003};
  const References refs = compute_references(sizes);
  for (Transform t : {Transform::Real, Transform::Complex}) {
    // The List source is left out because Handles fills its list from kSizes, which doesn't
    // contain this size.
    check_all<float>(t, refs, sizes, {Source::Null, Source::Flat});
    check_all<double>(t, refs, sizes, {Source::Null});
  }
}

TEST(LibfftTransforms, DctMatchesScipy)
{
  check_all<float>(Transform::Dct);
  check_all<double>(Transform::Dct);
}

TEST(LibfftTransforms, SmallCasesInClosedForm)
{
  // n = 2 real: x0 + x1, x0 - x1; DCT n = 2: x0 + x1, (x0 - x1) cos(pi/4).
  double a[2] = {3, 1}, b[2];
  ASSERT_EQ(1, libfft::realfft(a, b, 2, 1));
  EXPECT_DOUBLE_EQ(b[0], 4);
  EXPECT_DOUBLE_EQ(b[1], 2);
  ASSERT_EQ(1, libfft::realdct(a, b, 2, 1));
  EXPECT_DOUBLE_EQ(b[0], 4);
  EXPECT_NEAR(b[1], 2 * std::cos(M_PI / 4), 1e-15);
  // n = 9: slot 1 holds Im X4, the last slot Re X4.
  double x[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0}, X[9];
  // Ones at positions 0 and 1 give Xk = 1 + exp(-2 pi i k / 9), from which both expected values
  // follow at k = 4.
  x[1] = 1;
  ASSERT_EQ(1, libfft::realfft(x, X, 9, 1));
  EXPECT_NEAR(X[1], -std::sin(2 * M_PI * 4 / 9), 1e-14);
  EXPECT_NEAR(X[8], 1 + std::cos(2 * M_PI * 4 / 9), 1e-14);
  // n = 1 between buffers: the value is copied.
  float one = 5, dst = 0;
  EXPECT_EQ(1, libfft::realfft(&one, &dst, 1, 1));
  EXPECT_EQ(dst, 5.f);
  dst = 0;
  // For the inverse the spectrum is the second argument, so the 5 travels from one back to dst.
  EXPECT_EQ(1, libfft::realfft(&dst, &one, 1, -1));
  EXPECT_EQ(dst, 5.f);
}

TEST(LibfftTransforms, RefusedCallsLeaveBuffersUnchanged)
{
  struct Case {
    const char *what;
    int n, dir;
    bool dct;
  };
  const Case cases[] = {
      {"dir 0", 8, 0, false},     {"dir 2", 8, 2, false},    {"dir 0 dct", 8, 0, true},
      {"dir 2 odd", 9, 2, false}, {"n 0", 0, 1, false},      {"n -4", -4, 1, false},
      {"dct n 1", 1, 1, true},    {"dct n 12", 12, 1, true}, {"dct n 0", 0, -1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // 32 values exceed what any listed size would need, even 2 * 9 = 18 for the complex transform,
    // so a call wrongly accepted shows up as changed data.
    std::vector<double> a(32, 1.5), b(32, 2.5);
    const auto a0 = a, b0 = b;
    const int r = c.dct ? libfft::realdct(a.data(), b.data(), c.n, c.dir)
                        : libfft::realfft(a.data(), b.data(), c.n, c.dir);
    EXPECT_EQ(r, 0);
    if (!c.dct) {
      EXPECT_EQ(0, libfft::complexfft(a.data(), b.data(), c.n, c.dir));
    }
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
  }
  std::complex<float> ca[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, cb[4];
  // Size and direction are valid here, yet the single-precision complex overload returns 0 and
  // leaves its source as it was.
  EXPECT_EQ(0, libfft::complexfft(ca, cb, 4, 1));
  EXPECT_EQ(ca[1], std::complex<float>(3, 4));
  // The double complex-number overload is the double* form on the same memory.
  std::complex<double> za[3] = {{1, 0}, {0, 0}, {0, 0}}, zb[3];
  // A single 1 at position 0 has a flat spectrum, so each of the three bins must be 1.
  EXPECT_EQ(1, libfft::complexfft(za, zb, 3, 1));
  for (auto &z : zb)
    EXPECT_NEAR(std::abs(z - std::complex<double>(1, 0)), 0, 1e-15);
  // The whole string is compared, trailing space included.
  EXPECT_STREQ(fft_version(), "$libfft: undefined $ ");
}

} // namespace
