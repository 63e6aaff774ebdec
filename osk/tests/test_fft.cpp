/*
 * Checks the FFT against numpy, against closed forms and by going forward and back, for real and
 * complex data, with and without strides, in place, scaled and with short or long input. A test
 * creates a setup, may force a computing path on it, and then executes it. The larger tests gather
 * their inputs first and run one script for them all, then step through the flat reference with a
 * running position, so the C++ loops must visit the cases in the order in which they were
 * gathered. Real spectra hold N / 2 complex values, with the Nyquist value kept in a separate
 * float.
 */
#include "osk/osk_fft.h"
#include "fft_test_paths.h"
#include "osk_fft_vector.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The seed alone decides the values, so tests derive it from size and kind to give their cases
// repeatable data.
std::vector<float> randomFrame(unsigned int n, unsigned int seed)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto &x : v)
    x = dist(gen);
  return v;
}

using osktest::Fft;

// The scalar path and every vector path this build and processor can take,
// so that the portable paths are checked on processors that would choose
// another.
std::vector<int> everyPath()
{
  // Scalar is listed by hand because vectorPaths tries only the vector ones.
  std::vector<int> paths = {osk_fft_path_scalar};
  for (int p : osktest::vectorPaths())
    paths.push_back(p);
  return paths;
}

TEST(OskInteger, Functions)
{
  // The next power of two of a power of two is the number itself, except that 1 gives 2. Zero
  // gives 0, and so does a value above 2^31, whose next power does not fit in 32 bits. The
  // logarithm rounds down, 1023 giving 9, and is 0 for input 0.
  struct Case {
    unsigned int n, next, log2;
  } cases[] = {{0, 0, 0},        {1, 2, 0},           {2, 2, 1},       {3, 4, 1},
               {4, 4, 2},        {5, 8, 2},           {1023, 1024, 9}, {1024, 1024, 10},
               {1025, 2048, 10}, {0x80000001u, 0, 31}};
  for (const auto &c : cases) {
    EXPECT_EQ(osk_inextpow2(c.n), c.next) << c.n;
    EXPECT_EQ(osk_ilog2(c.n), c.log2) << c.n;
  }
  EXPECT_EQ(osk_imax(-3, 2), 2);
  EXPECT_EQ(osk_imin(-3, 2), -3);
}

TEST(OskFftSetup, RefusesEmptySizesAndBadStrides)
{
  float scale = 1.0f, nyq = 0.0f, buf[8] = {};
  // The pointer starts out as a non-null dummy, so the null checks show that a refused call clears
  // it. It is set again before the second refusal for the same reason.
  osk_fft_setup *s = reinterpret_cast<osk_fft_setup *>(&buf[0]);
  EXPECT_EQ(osk_fft_real_setup_new(&s, osk_fft_real_forward, &scale, buf, 8, buf, 0, &nyq), 0);
  EXPECT_EQ(s, nullptr);
  s = reinterpret_cast<osk_fft_setup *>(&buf[0]);
  EXPECT_EQ(osk_fft_setup_new(&s, osk_fft_complex_forward, &scale, buf, 4, buf, 0), 0);
  EXPECT_EQ(s, nullptr);
  // Here the sizes are valid and the input stride of 0 is the reason for the refusal.
  EXPECT_EQ(osk_fft_setup_new_stride(&s, osk_fft_complex_forward, &scale, buf, 0, 4, buf, 1, 4), 0);
  EXPECT_EQ(s, nullptr);

  Fft f;
  // A size of 1000 is rounded up to the next power of two, and null buffers are accepted when the
  // setup is made.
  ASSERT_EQ(osk_fft_real_setup_new(&f.setup, osk_fft_real_forward, &scale, nullptr, 1000, nullptr,
                                   1000, &nyq),
            1);
  EXPECT_EQ(f.setup->size, 1024u);
  EXPECT_EQ(f.setup->log2_size, 10u);
  // One sine table serves both functions: the cosine is the sine a quarter turn ahead, 1024 / 4 =
  // 256 entries.
  EXPECT_EQ(f.setup->cos_table, f.setup->sin_table + 256);
}

// Real forward at every power of two from 2 to 8192 against numpy.fft.rfft,
// with input lengths below, at and above N, on every path.
TEST(OskFftReal, ForwardMatchesNumpyRfft)
{
  std::vector<std::vector<float>> ins;
  std::vector<unsigned int> sizes, lens;
  for (unsigned int N = 2; N <= 8192; N *= 2) {
    // For N = 16 the lengths are 16, 12, 19 and 9. Short input counts as padded with zeros and
    // values past N are ignored, which is what rfft(x[:n], n) does.
    for (unsigned int len : {N, N - N / 4, N + 3, N / 2 + 1}) {
      ins.push_back(randomFrame(len, N * 7 + len));
      sizes.push_back(N);
      lens.push_back(len);
    }
  }
  std::vector<float> nList(sizes.begin(), sizes.end());
  // The sizes travel as the last input array; the script reads them from ins[-1] and pairs them
  // with the other arrays.
  ins.push_back(nList);
  const auto ref = tavotest::numpy(
      "ns = ins[-1].astype(int)\n"
      "out = np.concatenate([np.stack([s.real, s.imag], 1).ravel() for s in\n"
      "   (np.fft.rfft(x.astype(np.float64)[:n], n) for x, n in zip(ins[:-1], ns))])",
      ins);
  ASSERT_FALSE(ref.empty());
  for (int path : everyPath()) {
    // The reference holds one result per case, so each path reads it again from the start.
    size_t pos = 0;
    for (size_t c = 0; c < sizes.size(); ++c) {
      const unsigned int N = sizes[c];
      // The fill value -7 makes an output float that was never written stand out, and nyq starts
      // with it too.
      std::vector<float> x = ins[c], out(N, -7.0f);
      float scale = 1.0f, nyq = -7.0f;
      Fft f;
      ASSERT_EQ(osk_fft_real_setup_new(&f.setup, osk_fft_real_forward, &scale, nullptr, lens[c],
                                       out.data(), N, &nyq),
                1);
      // The path is a property of the setup, so it has to be set after creation and before
      // execution.
      ASSERT_EQ(osk_fft_setup_set_path(f.setup, path), 1);
      osk_fft_execute(out.data(), x.data(), lens[c], f.setup);
      // Adding the Nyquist value and a zero imaginary part gives the layout of rfft: for N = 8
      // five complex bins, or 10 floats.
      out.push_back(nyq);
      out.push_back(0.0f);
      // Single-precision rounding: error grows with log2 N stages on bins of
      // size about sqrt(N) for inputs in [-1, 1].
      const double tol = 4e-7 * std::sqrt(static_cast<double>(N)) * std::log2(2.0 * N);
      for (unsigned int i = 0; i < N + 2; ++i, ++pos) {
        ASSERT_LT(pos, ref.size());
        ASSERT_NEAR(out[i], ref[pos], tol)
            << "path " << path << " N " << N << " len " << lens[c] << " value " << i;
      }
    }
    // Confirms that the loops consumed the whole reference, so that no case was left out.
    EXPECT_EQ(pos, ref.size());
  }
}

TEST(OskFftReal, ForwardThenInverseWithOneOverNReturnsInput)
{
  for (unsigned int N = 2; N <= 8192; N *= 2) {
    const auto x = randomFrame(N, N);
    std::vector<float> spec(N), back(N);
    // The inverse does not divide by N, so the scale 1 / N is what brings back the input.
    float one = 1.0f, inv = 1.0f / static_cast<float>(N), nyq = 0.0f;
    Fft fw, bw;
    ASSERT_EQ(osk_fft_real_setup_new(&fw.setup, osk_fft_real_forward, &one, nullptr, N, spec.data(),
                                     N, &nyq),
              1);
    // The input of the inverse is counted in complex values, N / 2 of them. Both setups point at
    // the same nyq: the forward transform writes it and the inverse reads it, so they have to run
    // in this order.
    ASSERT_EQ(osk_fft_real_setup_new(&bw.setup, osk_fft_real_inverse, &inv, nullptr, N / 2,
                                     back.data(), N, &nyq),
              1);
    std::vector<float> in = x;
    osk_fft_execute(spec.data(), in.data(), N, fw.setup);
    osk_fft_execute(back.data(), spec.data(), N / 2, bw.setup);
    for (unsigned int i = 0; i < N; ++i)
      ASSERT_NEAR(back[i], x[i], 1e-6 * std::log2(2.0 * N)) << "N " << N << " i " << i;
    // In place, both ways: the transforms run on the buffer itself.
    std::vector<float> inplace = x;
    // Kept because the in-place run writes nyq again; that run must match the separate-buffer one
    // bit for bit.
    const float nyqOut = nyq;
    osk_fft_execute(inplace.data(), inplace.data(), N, fw.setup);
    for (unsigned int i = 0; i < N; ++i)
      ASSERT_EQ(inplace[i], spec[i]) << "in place forward, N " << N << " i " << i;
    ASSERT_EQ(nyq, nyqOut);
    // Uses the Nyquist value that the in-place forward run has just stored.
    osk_fft_execute(inplace.data(), inplace.data(), N / 2, bw.setup);
    for (unsigned int i = 0; i < N; ++i)
      ASSERT_NEAR(inplace[i], x[i], 1e-6 * std::log2(2.0 * N)) << "in place, N " << N << " i " << i;
    // A power-of-two scale scales the result exactly.
    float half = 0.5f, nyqHalf = 0.0f;
    // Multiplying by 0.5 changes only the exponent of a float, hence the exact comparison below.
    Fft scaled;
    ASSERT_EQ(osk_fft_real_setup_new(&scaled.setup, osk_fft_real_forward, &half, nullptr, N,
                                     back.data(), N, &nyqHalf),
              1);
    in = x;
    osk_fft_execute(back.data(), in.data(), N - 1, scaled.setup);
    // Repeats the unscaled transform with the same N - 1 values. Otherwise spec and nyq would
    // still belong to the full frame, and the comparison would mix two inputs.
    osk_fft_execute(spec.data(), in.data(), N - 1, fw.setup);
    for (unsigned int i = 0; i < N; ++i)
      ASSERT_EQ(back[i], 0.5f * spec[i]) << "scaled, N " << N << " i " << i;
    ASSERT_EQ(nyqHalf, 0.5f * nyq);
  }
}

TEST(OskFftReal, ClosedFormFrames)
{
  // A constant frame of ones sums to 8 in bin 0, and an alternating one sums to 8 at the Nyquist
  // frequency. The remaining bins cancel.
  struct Case {
    const char *name;
    float a, b; // frame a, b, a, b, ...
    float bin0, nyquist;
  } cases[] = {{"constant", 1.0f, 1.0f, 8.0f, 0.0f}, {"alternating", 1.0f, -1.0f, 0.0f, 8.0f}};
  for (const auto &c : cases) {
    std::vector<float> x(8), out(8);
    for (int i = 0; i < 8; ++i)
      x[i] = i % 2 ? c.b : c.a;
    float scale = 1.0f, nyq = -1.0f;
    Fft f;
    ASSERT_EQ(osk_fft_real_setup_new(&f.setup, osk_fft_real_forward, &scale, nullptr, 8, out.data(),
                                     8, &nyq),
              1);
    osk_fft_execute(out.data(), x.data(), 8, f.setup);
    EXPECT_FLOAT_EQ(out[0], c.bin0) << c.name;
    // out[1] is the imaginary part of bin 0, which is exactly 0 for real input; the Nyquist value
    // is not packed into it.
    EXPECT_EQ(out[1], 0.0f) << c.name;
    for (int i = 2; i < 8; ++i)
      EXPECT_NEAR(out[i], 0.0f, 1e-6) << c.name << " " << i;
    EXPECT_FLOAT_EQ(nyq, c.nyquist) << c.name;
  }
}

TEST(OskFftReal, ScaleAppliesToLoadedValuesAndNyquist)
{
  // Inverse of a spectrum holding only the Nyquist value: x[n] = v (-1)^n.
  std::vector<float> spec(8, 0.0f), out(8);
  // The Nyquist value 4 is scaled like the rest of the spectrum, so the output alternates between
  // 2 and -2.
  float half = 0.5f, nyq = 4.0f;
  Fft f;
  ASSERT_EQ(osk_fft_real_setup_new(&f.setup, osk_fft_real_inverse, &half, nullptr, 4, out.data(), 8,
                                   &nyq),
            1);
  osk_fft_execute(out.data(), spec.data(), 4, f.setup);
  for (int i = 0; i < 8; ++i)
    EXPECT_FLOAT_EQ(out[i], (i % 2 ? -1.0f : 1.0f) * 2.0f) << i;

  // Kinds outside 1..4 leave the output buffer untouched.
  const auto x = randomFrame(16, 3);
  std::vector<float> buf(32, 9.0f);
  float one = 1.0f;
  Fft g;
  // An unknown kind still gets a setup; it is the execution that does nothing.
  ASSERT_EQ(osk_fft_setup_new(&g.setup, 99, &one, nullptr, 16, buf.data(), 16), 1);
  std::vector<float> in = x;
  osk_fft_execute(buf.data(), in.data(), 16, g.setup);
  for (float v : buf)
    EXPECT_EQ(v, 9.0f);
}

// Strided real transforms place complex value k at floats 2 k stride and
// 2 k stride + 1, and give the unit-stride results.
TEST(OskFftReal, StridedMatchesUnit)
{
  const unsigned int N = 256;
  const int is = 3, os = 2;
  const auto x = randomFrame(N, 9);
  // Each buffer has its own filler, so a stray read or write in the gaps shows up in the values.
  std::vector<float> xs(N * is, 4.0f), unit(N), strided(N * os, 5.0f), back(N * os, 6.0f);
  for (unsigned int i = 0; i < N; ++i)
    xs[i * is] = x[i];
  float one = 1.0f, inv = 1.0f / N, n1 = 0.0f, n2 = 0.0f;
  Fft u, s, b;
  ASSERT_EQ(
      osk_fft_real_setup_new(&u.setup, osk_fft_real_forward, &one, nullptr, N, unit.data(), N, &n1),
      1);
  ASSERT_EQ(osk_fft_real_setup_new_stride(&s.setup, osk_fft_real_forward, &one, nullptr, is, N,
                                          strided.data(), os, N, &n2),
            1);
  // The inverse reads the spectrum at the stride at which the forward transform wrote it, and
  // takes the Nyquist value from the same n2.
  ASSERT_EQ(osk_fft_real_setup_new_stride(&b.setup, osk_fft_real_inverse, &inv, nullptr, os, N / 2,
                                          back.data(), os, N, &n2),
            1);
  std::vector<float> in = x;
  osk_fft_execute(unit.data(), in.data(), N, u.setup);
  osk_fft_execute(strided.data(), xs.data(), N, s.setup);
  EXPECT_EQ(n1, n2);
  for (unsigned int k = 0; k < N / 2; ++k) {
    ASSERT_NEAR(strided[2 * k * os], unit[2 * k], 1e-4) << k;
    ASSERT_NEAR(strided[2 * k * os + 1], unit[2 * k + 1], 1e-4) << k;
    // With a stride of 2, value k occupies floats 4 k and 4 k + 1. The next float belongs to the
    // gap and must keep its filler.
    ASSERT_EQ(strided[2 * k * os + 2], 5.0f) << k;
  }
  osk_fft_execute(back.data(), strided.data(), N / 2, b.setup);
  // The real output of the inverse is laid out in pairs, like complex values: sample 5 lies at (5
  // / 2) * 2 * 2 + 1 = 9. The real input of the forward transform above is spaced float by float
  // instead.
  for (unsigned int i = 0; i < N; ++i)
    ASSERT_NEAR(back[(i / 2) * 2 * os + i % 2], x[i], 1e-5) << i;
}

// Complex transforms, unit and strided, against numpy.fft.fft / ifft.
TEST(OskFftComplex, MatchesNumpyUnitAndStrided)
{
  struct Case {
    int kind;
    unsigned int N;
    int istride, ostride;
  } cases[] = {{osk_fft_complex_forward, 64, 1, 1},
               {osk_fft_complex_inverse, 64, 1, 1},
               {osk_fft_complex_forward, 1024, 1, 1},
               {osk_fft_complex_forward, 256, 2, 3},
               {osk_fft_complex_inverse, 128, 3, 2}};
  for (const auto &c : cases) {
    // The gaps of the strided input hold random values too, so reading from a wrong position
    // changes the result.
    const auto x = randomFrame(2 * c.N * c.istride, c.N + c.istride);
    std::vector<float> in = x, out(2 * c.N * c.ostride, 5.0f);
    float scale = 1.0f;
    Fft f;
    ASSERT_EQ(osk_fft_setup_new_stride(&f.setup, c.kind, &scale, nullptr, c.istride, c.N,
                                       out.data(), c.ostride, c.N),
              1);
    osk_fft_execute(out.data(), in.data(), c.N, f.setup);
    std::vector<float> params = {static_cast<float>(c.istride),
                                 c.kind == osk_fft_complex_inverse ? 1.0f : 0.0f};
    // The script cuts the input into rows of 2 * stride floats and keeps the first two of each
    // row. Multiplying ifft by the length removes numpy's own 1 / N, which this inverse does not
    // apply.
    const auto ref = tavotest::numpy("s, inv = int(ins[1][0]), ins[1][1] > 0\n"
                                     "z = ins[0].astype(np.float64).reshape(-1, 2 * s)[:, :2]\n"
                                     "z = z[:, 0] + 1j * z[:, 1]\n"
                                     "y = np.fft.ifft(z) * len(z) if inv else np.fft.fft(z)\n"
                                     "out = np.stack([y.real, y.imag], 1).ravel()",
                                     {x, params});
    ASSERT_EQ(ref.size(), 2 * c.N);
    const double tol = 2e-6 * c.N * std::log2(c.N);
    for (unsigned int k = 0; k < c.N; ++k) {
      ASSERT_NEAR(out[2 * k * c.ostride], ref[2 * k], tol) << c.N << " bin " << k;
      ASSERT_NEAR(out[2 * k * c.ostride + 1], ref[2 * k + 1], tol) << c.N << " bin " << k;
    }
    // Values between strided outputs stay untouched.
    if (c.ostride > 1) {
      // Float 2 directly follows the first complex output, so with a stride above 1 it lies in a
      // gap.
      EXPECT_EQ(out[2], 5.0f);
    }
  }
}

// The complex transforms of every size from 16 to 8192 (each plan of the
// vector passes) on every path, forward and inverse, against numpy in double
// precision, within the single-precision bound of the real ones.
TEST(OskFftComplex, EverySizeMatchesNumpy)
{
  std::vector<std::vector<float>> ins;
  std::vector<unsigned int> sizes;
  std::vector<int> kinds;
  std::vector<float> inverse;
  for (unsigned int N = 16; N <= 8192; N *= 2) {
    // Forward and inverse alternate for each size, and the four vectors grow in step: index c
    // means the same case in all of them.
    for (int kind : {osk_fft_complex_forward, osk_fft_complex_inverse}) {
      ins.push_back(randomFrame(2 * N, 5 * N + static_cast<unsigned int>(kind)));
      sizes.push_back(N);
      kinds.push_back(kind);
      inverse.push_back(kind == osk_fft_complex_inverse ? 1.0f : 0.0f);
    }
  }
  // The direction flags become the last input array, which the script pairs with the frames before
  // it.
  ins.push_back(inverse);
  const auto ref = tavotest::numpy("out = []\n"
                                   "for x, inv in zip(ins[:-1], ins[-1]):\n"
                                   "    z = x.astype(np.float64).reshape(-1, 2)\n"
                                   "    z = z[:, 0] + 1j * z[:, 1]\n"
                                   "    y = np.fft.ifft(z) * len(z) if inv > 0 else np.fft.fft(z)\n"
                                   "    out.append(np.stack([y.real, y.imag], 1).ravel())\n"
                                   "out = np.concatenate(out)",
                                   ins);
  ASSERT_FALSE(ref.empty());
  for (int path : everyPath()) {
    size_t pos = 0;
    for (size_t c = 0; c < sizes.size(); ++c) {
      const unsigned int N = sizes[c];
      // N counts complex values, so the output has 2 N floats.
      std::vector<float> x = ins[c], out(2 * N, -7.0f);
      float scale = 1.0f;
      Fft f;
      ASSERT_EQ(osk_fft_setup_new(&f.setup, kinds[c], &scale, nullptr, N, out.data(), N), 1);
      ASSERT_EQ(osk_fft_setup_set_path(f.setup, path), 1);
      osk_fft_execute(out.data(), x.data(), N, f.setup);
      const double tol = 4e-7 * std::sqrt(static_cast<double>(N)) * std::log2(2.0 * N);
      for (unsigned int i = 0; i < 2 * N; ++i, ++pos) {
        ASSERT_LT(pos, ref.size());
        ASSERT_NEAR(out[i], ref[pos], tol)
            << "path " << path << " N " << N << (inverse[c] > 0 ? " inverse" : " forward")
            << " value " << i;
      }
    }
    EXPECT_EQ(pos, ref.size());
  }
}

// Outputs off a cache line (the vector passes then run in the setup's work
// buffer and the last one writes the output) against numpy in double
// precision: every kind, scaled, short, in place and strided input, on every
// path, at float offsets off every vector width. The floats around the output
// stay untouched.
TEST(OskFftPaths, OutputOffALineMatchesNumpy)
{
  // One way of feeding the input to the transform. The entries vary scale, length, buffer and
  // stride, mostly one at a time.
  struct Loading {
    const char *name;
    float scale;
    bool shortInput, inPlace;
    int inputStride;
  } loadings[] = {{"direct", 1.0f, false, false, 1},
                  {"scaled", 0.5f, false, false, 1},
                  {"short", 1.0f, true, false, 1},
                  {"in place scaled", 0.25f, false, true, 1},
                  {"strided input", 1.0f, false, false, 2}};
  // One transform to run. ld points into the loadings array above, which therefore has to outlive
  // the cases.
  struct Case {
    int kind;
    unsigned int N;
    const Loading *ld;
    unsigned int len;      // values taken
    std::vector<float> in; // at the input stride
  };
  std::vector<Case> cases;
  std::vector<std::vector<float>> ins;
  // The script takes five numbers for each case, so another field here also changes the slice
  // there. The sizes and lengths are small enough for a float to hold exactly.
  std::vector<float> params; // per case: kind, N, len, scale, stride
  // Relies on the four kinds being consecutive, and the script compares them with the literals 1,
  // 2 and 4.
  for (int kind = osk_fft_real_forward; kind <= osk_fft_complex_inverse; ++kind) {
    for (unsigned int N : {32u, 512u, 8192u}) {
      for (const Loading &ld : loadings) {
        // Values: floats (real forward) or complex values.
        const unsigned int values = kind == osk_fft_real_inverse ? N / 2 : N;
        const unsigned int per = kind == osk_fft_real_forward ? 1 : 2;
        // The short length is no multiple of a vector width: 32 values become 32 - 8 - 1 = 23.
        const unsigned int len = ld.shortInput ? values - values / 4 - 1 : values;
        const auto x = randomFrame(per * values, 11 * N + 7 * static_cast<unsigned int>(kind));
        std::vector<float> in(per * values * static_cast<unsigned int>(ld.inputStride), 3.0f);
        // The stride counts whole values. At stride 2, real value i goes to float 2 i, and complex
        // value i to floats 4 i and 4 i + 1. The gaps keep the filler 3.
        for (unsigned int i = 0; i < values; ++i)
          for (unsigned int j = 0; j < per; ++j)
            in[(i * static_cast<unsigned int>(ld.inputStride)) * per + j] = x[i * per + j];
        cases.push_back({kind, N, &ld, len, in});
        // The script gets the packed values, so it can ignore the stride parameter.
        ins.push_back(x);
        for (float v : {static_cast<float>(kind), static_cast<float>(N), static_cast<float>(len),
                        ld.scale, static_cast<float>(ld.inputStride)})
          params.push_back(v);
      }
    }
  }
  // 0.75 is exact both as a float and in the text that std::to_string puts into the script.
  constexpr float kNyquistIn = 0.75f;
  ins.push_back(params);
  // For a real forward transform the script cuts the spectrum to N floats and adds the Nyquist
  // value after them, giving N + 1 numbers. For a real inverse it appends the scaled Nyquist value
  // to the N / 2 bins before irfft. Values past the given length are set to 0.
  const auto ref =
      tavotest::numpy("out = []\n"
                      "for c, x in enumerate(ins[:-1]):\n"
                      "    kind, N, n, sc, _ = ins[-1][5 * c:5 * c + 5]\n"
                      "    kind, N, n = int(kind), int(N), int(n)\n"
                      "    x = x.astype(np.float64) * float(sc)\n"
                      "    if kind == 1:\n"
                      "        y = np.fft.rfft(np.pad(x[:n], (0, N - n)))\n"
                      "        out.append(np.stack([y.real, y.imag], 1).ravel()[:N])\n"
                      "        out.append([y[-1].real])\n"
                      "        continue\n"
                      "    z = x[0::2] + 1j * x[1::2]\n"
                      "    z[n:] = 0\n"
                      "    if kind == 2:\n"
                      "        z = np.append(z, " +
                          std::to_string(kNyquistIn) +
                          " * float(sc))\n"
                          "        out.append(np.fft.irfft(z, N) * N)\n"
                          "    else:\n"
                          "        y = np.fft.ifft(z) * N if kind == 4 else np.fft.fft(z)\n"
                          "        out.append(np.stack([y.real, y.imag], 1).ravel())\n"
                          "out = np.concatenate(out)",
                      ins);
  ASSERT_FALSE(ref.empty());
  // 16 floats are 64 bytes, one cache line. With offsets from 1 to 15, at least one float is free
  // before the output and at least 17 after it.
  constexpr unsigned int kGuard = 16;
  constexpr float kUntouched = -5.0f;
  for (int path : everyPath()) {
    size_t pos = 0;
    for (const Case &c : cases) {
      const bool real = c.kind <= osk_fft_real_inverse;
      const unsigned int outFloats = real ? c.N : 2 * c.N;
      const double tol = 4e-7 * std::sqrt(static_cast<double>(c.N)) * std::log2(2.0 * c.N) *
                         (c.kind == osk_fft_real_inverse ? 2.0 : 1.0);
      // Must equal the number of values the script stored for the case, or the later cases would
      // be compared with the wrong references.
      const size_t stored = c.kind == osk_fft_real_forward ? outFloats + 1 : outFloats;
      ASSERT_LE(pos + stored, ref.size());
      // 16-byte steps off a line (off the AVX2 and AVX-512 vectors), and odd
      // floats (off every vector).
      for (unsigned int off : {1u, 4u, 8u, 12u, 15u}) {
        // Starting on a 64-byte boundary makes off alone decide the misalignment: offset 4 is 16
        // bytes past a line. The size is a multiple of 64 because outFloats is a multiple of 16,
        // and the memory has to go back through std::free.
        const std::unique_ptr<float, decltype(&std::free)> buf(
            static_cast<float *>(std::aligned_alloc(64, (2 * kGuard + outFloats) * sizeof(float))),
            &std::free);
        ASSERT_NE(buf, nullptr);
        std::fill(buf.get(), buf.get() + 2 * kGuard + outFloats, kUntouched);
        float *out = buf.get() + off;
        std::vector<float> in = c.in;
        float *src = in.data();
        // The input fits in the output buffer, since each kind takes at most outFloats floats at
        // stride 1. The source then moves to the misaligned address as well.
        if (c.ld->inPlace) {
          std::copy(in.begin(), in.end(), out);
          src = out;
        }
        // An input for the real inverse; a real forward transform replaces it with its own result,
        // which is checked below.
        float scale = c.ld->scale, nyquist = kNyquistIn;
        Fft f;
        // The real variant of the call creates the complex kinds too. The output pointer is null
        // here, and the real address is first given to the execution.
        ASSERT_EQ(osk_fft_real_setup_new_stride(&f.setup, c.kind, &scale, nullptr,
                                                c.ld->inputStride, c.len, nullptr, 1, c.N,
                                                &nyquist),
                  1);
        ASSERT_EQ(osk_fft_setup_set_path(f.setup, path), 1);
        osk_fft_execute(out, src, c.len, f.setup);
        // Used only after << in the assertions, so the text is built only when one fails.
        const auto where = [&] {
          return ::testing::Message() << "kind " << c.kind << " N " << c.N << " " << c.ld->name
                                      << " path " << path << " offset " << off;
        };
        for (unsigned int i = 0; i < outFloats; ++i)
          ASSERT_NEAR(out[i], ref[pos + i], tol) << where() << " value " << i;
        if (c.kind == osk_fft_real_forward) {
          EXPECT_NEAR(nyquist, ref[pos + outFloats], tol) << where();
        }
        // The floats before and after the output must still hold the filler, which catches a
        // vector store that reaches past either end.
        for (unsigned int i = 0; i < off; ++i)
          ASSERT_EQ(buf.get()[i], kUntouched) << where() << " before the output, float " << i;
        for (unsigned int i = off + outFloats; i < 2 * kGuard + outFloats; ++i)
          ASSERT_EQ(buf.get()[i], kUntouched) << where() << " after the output, float " << i;
      }
      // Advances only after all offsets are done, because each of them is compared with the same
      // reference values.
      pos += stored;
    }
    EXPECT_EQ(pos, ref.size());
  }
}

} // namespace
