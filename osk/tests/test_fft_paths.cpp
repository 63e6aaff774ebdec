// The vector kernels of the FFT against its scalar reference order: every
// kind, every size from 4 to 65536, every way of loading the input.
#include "osk/osk_fft.h"
#include "fft_test_paths.h"
#include "osk_fft_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using osktest::Fft;
using osktest::vectorPaths;

struct Loading {
  const char *name;
  float scale;
  bool shortInput; // fewer values than the kind reads: zero padding
  bool inPlace;
  int inputStride;
};

const Loading kLoadings[] = {
    {"direct", 1.0f, false, false, 1},       {"scaled", 0.3f, false, false, 1},
    {"short", 1.0f, true, false, 1},         {"short scaled", 0.7f, true, false, 1},
    {"in place", 1.0f, false, true, 1},      {"in place scaled", 0.5f, false, true, 1},
    {"strided input", 0.9f, false, false, 2}};

struct Result {
  std::vector<float> values;
  float nyquist;
};

// Runs one transform on the given path; x holds the input at its stride.
Result run(int kind, unsigned int N, const Loading &ld, int path, const std::vector<float> &x)
{
  const bool real = kind <= osk_fft_real_inverse;
  const unsigned int values = kind == osk_fft_real_inverse ? N / 2 : N;
  const unsigned int len = ld.shortInput ? values - values / 4 - 1 : values;
  const unsigned int outFloats = real ? N : 2 * N;
  std::vector<float> in = x, out(outFloats, -3.0f);
  float scale = ld.scale, nyquist = 0.75f;
  Fft f;
  const int made = real
                       ? osk_fft_real_setup_new_stride(&f.setup, kind, &scale, nullptr,
                                                       ld.inputStride, len, nullptr, 1, N, &nyquist)
                       : osk_fft_setup_new_stride(&f.setup, kind, &scale, nullptr, ld.inputStride,
                                                  len, nullptr, 1, N);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(osk_fft_setup_set_path(f.setup, path), 1);
  float *o = ld.inPlace ? in.data() : out.data();
  osk_fft_execute(o, in.data(), len, f.setup);
  return {std::vector<float>(o, o + outFloats), nyquist};
}

TEST(OskFftPaths, ChoosesTheBestPathAvailable)
{
  float one = 1.0f;
  Fft f;
  ASSERT_EQ(osk_fft_setup_new(&f.setup, osk_fft_complex_forward, &one, nullptr, 64, nullptr, 64),
            1);
  const std::vector<int> paths = vectorPaths();
  EXPECT_EQ(osk_fft_setup_path(f.setup), paths.empty() ? osk_fft_path_scalar : paths.back());
  EXPECT_EQ(osk_fft_setup_set_path(f.setup, 7), 0);
  EXPECT_EQ(osk_fft_setup_set_path(f.setup, osk_fft_path_scalar), 1);
  EXPECT_EQ(osk_fft_setup_path(f.setup), osk_fft_path_scalar);
#ifdef OSK_FFT_NO_AVX2
  EXPECT_EQ(osk_fft_setup_set_path(f.setup, osk_fft_path_avx2), 0);
  EXPECT_EQ(osk_fft_setup_set_path(f.setup, osk_fft_path_avx512), 0);
#endif
#if defined(__x86_64__)
  EXPECT_FALSE(paths.empty());
#endif
}

TEST(OskFftPaths, VectorMatchesScalarEveryKindAndSize)
{
  const std::vector<int> paths = vectorPaths();
  if (paths.empty())
    GTEST_SKIP() << "no vector kernels in this build";
  std::mt19937 gen(23);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int kind = osk_fft_real_forward; kind <= osk_fft_complex_inverse; ++kind) {
    for (unsigned int N = 4; N <= 65536; N *= 2) {
      // Single-precision bound of the numpy agreement tests.
      const double tol = 4e-7 * std::sqrt(static_cast<double>(N)) * std::log2(2.0 * N);
      for (const Loading &ld : kLoadings) {
        const unsigned int floats = kind == osk_fft_real_forward ? N : 2 * N;
        std::vector<float> x(floats * ld.inputStride);
        for (auto &v : x)
          v = dist(gen);
        const Result ref = run(kind, N, ld, osk_fft_path_scalar, x);
        for (int path : paths) {
          const Result got = run(kind, N, ld, path, x);
          ASSERT_EQ(got.values.size(), ref.values.size());
          for (size_t i = 0; i < ref.values.size(); ++i)
            ASSERT_NEAR(got.values[i], ref.values[i], tol)
                << "kind " << kind << " N " << N << " " << ld.name << " path " << path << " value "
                << i;
          ASSERT_NEAR(got.nyquist, ref.nyquist, tol)
              << "kind " << kind << " N " << N << " " << ld.name << " path " << path;
        }
      }
    }
  }
}

// Every table the vector kernels read whole vectors of starts on a 64-byte
// line (a table off a line splits each of their loads over two lines), for
// every kind and size, in setups made one after the other as a process makes
// them.
TEST(OskFftPaths, VectorTablesStartOnACacheLine)
{
  if (vectorPaths().empty())
    GTEST_SKIP() << "no vector kernels in this build";
  float one = 1.0f, nyquist = 0.0f;
  std::vector<Fft> setups(4 * 13);
  size_t made = 0;
  for (int kind = osk_fft_real_forward; kind <= osk_fft_complex_inverse; ++kind) {
    for (unsigned int N = 32; N <= 131072; N *= 2) {
      Fft &f = setups[made++];
      ASSERT_EQ(osk_fft_real_setup_new(&f.setup, kind, &one, nullptr, N, nullptr, N, &nyquist), 1);
      const osk_fft_setup *s = f.setup;
      const bool real = kind <= osk_fft_real_inverse;
      const struct {
        const char *name;
        const void *table;
        bool expected;
      } tables[] = {{"pass_twiddles", s->pass_twiddles, true},
                    {"wide_twiddles", s->wide_twiddles, false},
                    {"split_twiddles", s->split_twiddles, real},
                    {"group_dest", s->group_dest, true},
                    {"work", s->work, true}};
      for (const auto &t : tables) {
        if (t.expected) {
          ASSERT_NE(t.table, nullptr) << t.name << " kind " << kind << " N " << N;
        }
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.table) % 64, 0u)
            << t.name << " kind " << kind << " N " << N;
      }
    }
  }
}

// An output buffer off the vectors' alignment (the passes then run in the
// work buffer and the last one writes the output) gives the values of an
// aligned one, at every float offset within a line, on every path.
TEST(OskFftPaths, OutputOffALineMatchesAligned)
{
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int kind = osk_fft_real_forward; kind <= osk_fft_complex_inverse; ++kind) {
    for (unsigned int N : {16u, 32u, 64u, 128u, 512u, 1024u, 2048u, 8192u}) {
      const unsigned int floats = kind <= osk_fft_real_inverse ? N : 2 * N;
      const double tol = 4e-7 * std::sqrt(static_cast<double>(N)) * std::log2(2.0 * N);
      std::vector<float> x(floats);
      for (auto &v : x)
        v = dist(gen);
      for (int path : vectorPaths()) {
        for (float scale : {1.0f, 0.5f}) {
          const Loading ld = {"direct", scale, false, false, 1};
          const Result ref = run(kind, N, ld, path, x);
          const std::unique_ptr<float, decltype(&std::free)> buf(
              static_cast<float *>(std::aligned_alloc(64, (floats + 16) * sizeof(float))),
              &std::free);
          ASSERT_NE(buf, nullptr);
          for (unsigned int off = 0; off < 16; ++off) {
            float *out = buf.get() + off;
            float sigma = scale, nyquist = 0.75f;
            Fft f;
            ASSERT_EQ(
                osk_fft_real_setup_new(&f.setup, kind, &sigma, nullptr, N, nullptr, N, &nyquist),
                1);
            ASSERT_EQ(osk_fft_setup_set_path(f.setup, path), 1);
            std::vector<float> in = x;
            osk_fft_execute(out, in.data(), N, f.setup);
            for (unsigned int i = 0; i < floats; ++i)
              ASSERT_NEAR(out[i], ref.values[i], tol)
                  << "kind " << kind << " N " << N << " path " << path << " offset " << off
                  << " value " << i;
            EXPECT_NEAR(nyquist, ref.nyquist, tol) << "kind " << kind << " N " << N;
          }
        }
      }
    }
  }
}

// The record's fields are open: a kind changed from complex to real after
// creation still gives the real transform of the record's size.
TEST(OskFftPaths, KindChangedAfterCreationStillTransforms)
{
  const unsigned int N = 256;
  std::vector<float> x(N), viaComplex(2 * N, 0.0f), direct(N);
  for (unsigned int i = 0; i < N; ++i)
    x[i] = std::sin(0.37f * static_cast<float>(i)) + 0.25f;
  float one = 1.0f, n1 = 0.0f, n2 = 0.0f;
  Fft c, r;
  ASSERT_EQ(osk_fft_setup_new(&c.setup, osk_fft_complex_forward, &one, nullptr, N, nullptr, N), 1);
  ASSERT_EQ(
      osk_fft_real_setup_new(&r.setup, osk_fft_real_forward, &one, nullptr, N, nullptr, N, &n2), 1);
  c.setup->kind = osk_fft_real_forward;
  c.setup->nyquist = &n1;
  osk_fft_execute(viaComplex.data(), x.data(), N, c.setup);
  osk_fft_execute(direct.data(), x.data(), N, r.setup);
  for (unsigned int i = 0; i < N; ++i)
    ASSERT_NEAR(viaComplex[i], direct[i], 1e-4) << i;
  EXPECT_NEAR(n1, n2, 1e-4);
}

} // namespace
