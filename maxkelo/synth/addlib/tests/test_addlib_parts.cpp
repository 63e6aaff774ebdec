// Cells, generator, FFT-1 kernel, voice pool, table interpolation and
// envelope resampling of the additive engine.
#include "addlib/addlib_base.h"
#include "addlib/addlib_engine.h"
#include "addlib/addlib_tables.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks the building blocks of the additive engine one at a time, each test on objects of its own
// with no state shared between them. Expected values are either worked out by hand or computed by
// a short numpy script that the test hands to the Python helper, whose result comes back as a flat
// vector. Sizes of those results are asserted before the element loops index them. Within a test
// the order of calls matters, because cells, the phase and the voice pool carry state from one
// call to the next.
struct NoTrack {};

TEST(AddlibCells, ClampTakeOnceAndLists)
{
  // The braces give value, minimum and maximum, so 10 is later read as 64. A take reports a change
  // once, however many sets came before it: 100000 and 9000 yield a single take of 8192.
  addlib::attribute<int> ws{512, 64, 8192};
  int v = 0;
  EXPECT_TRUE(ws.take(&v)) << "marked changed at construction";
  EXPECT_EQ(v, 512);
  EXPECT_FALSE(ws.take(&v));
  ws.set_value(10);
  EXPECT_TRUE(ws.take(&v));
  EXPECT_EQ(v, 64);
  ws.set_value(100000);
  ws.set_value(9000);
  EXPECT_TRUE(ws.take(&v));
  EXPECT_EQ(v, 8192);
  addlib::attribute<double> unbounded{0.0};
  unbounded.set_value(-5.0);
  double d = 0;
  EXPECT_TRUE(unbounded.take(&d));
  EXPECT_EQ(d, -5.0);

  addlib::list_attribute list{{1.0f}, 0.0f, 2.0f};
  std::vector<float> copy;
  // Reserving the full capacity up front is what lets the longest list be taken below without
  // reallocating, which the comparison of data pointers relies on.
  copy.reserve(addlib::list_capacity);
  EXPECT_TRUE(list.take(&copy));
  EXPECT_EQ(copy, std::vector<float>{1.0f});
  EXPECT_FALSE(list.take(&copy));
  list.set_value(std::vector<float>{3.0f, -1.0f, 0.5f});
  list.set_value(std::vector<float>{0.25f, 4.0f}); // the newest wins
  EXPECT_TRUE(list.take(&copy));
  EXPECT_EQ(copy, (std::vector<float>{0.25f, 2.0f}));
  std::vector<float> longer(addlib::list_capacity + 10, 1.0f);
  EXPECT_EQ(list.set_value(longer), addlib::list_capacity) << "cut at the capacity";
  const float *storage = copy.data();
  EXPECT_TRUE(list.take(&copy));
  EXPECT_EQ(copy.size(), addlib::list_capacity);
  EXPECT_EQ(copy.data(), storage) << "the copy kept its storage";
  // Marking alone makes the next take succeed again, with the stored list unchanged.
  list.mark_changed();
  EXPECT_TRUE(list.take(&copy));
  EXPECT_EQ(copy.size(), addlib::list_capacity);
}

TEST(AddlibRandom, Random31AgainstPythonIntegers)
{
  // The first draw is already one step past the seed: 12345 * 16807 = 207482415. Python integers
  // cannot overflow, so they give an exact reference, and a double holds any 31-bit value exactly,
  // which allows the strict comparison.
  addlib::random_31 g(12345);
  std::vector<double> got;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t x = g.generate();
    if (i % 97 == 0 || i == 999)
      got.push_back(x);
  }
  const auto ref = tavotest::numpy("s = 12345\nr = []\n"
                                   "for i in range(1000):\n"
                                   "    s = s * 16807 % (2**31 - 1)\n"
                                   "    if i % 97 == 0 or i == 999: r.append(s)\n"
                                   "out = r",
                                   {});
  ASSERT_EQ(ref.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], ref[i]) << i;
}

TEST(AddlibFftMin1, WindowResponseIsTheHannTransform)
{
  // The table has 128 entries per bin with its centre at index 4096, so an offset of 128 is one
  // whole bin, where a Hann transform falls to half its peak.
  const float *R = addlib::fftmin1::window_frequency_response();
  EXPECT_EQ(addlib::fftmin1::response(0), 0.25f);
  EXPECT_EQ(addlib::fftmin1::response(128), 0.125f);
  EXPECT_EQ(addlib::fftmin1::response(-128), 0.125f);
  EXPECT_EQ(addlib::fftmin1::response(-4096), 0.0f);
  // A long periodic Hann window, centred, zero-padded x128: its transform at
  // 1/128-bin steps, scaled to 0.25 at 0.
  const auto ref = tavotest::numpy("M = 65536\n"
                                   "w = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(M) / M)\n"
                                   "p = np.zeros(128 * M)\n"
                                   "p[:M // 2] = w[M // 2:]; p[-(M // 2):] = w[:M // 2]\n"
                                   "X = np.fft.rfft(p)[:4097].real\n"
                                   "X = X * 0.25 / X[0]\n"
                                   "out = X",
                                   {});
  ASSERT_EQ(ref.size(), 4097u);
  for (int m = 0; m <= 4095; ++m) {
    EXPECT_NEAR(R[4096 + m], ref[static_cast<size_t>(m)], 1e-6) << m;
    if (m > 0) {
      EXPECT_NEAR(R[4096 - m], ref[static_cast<size_t>(m)], 1e-6) << -m;
    }
  }
  // One turn is 4096 entries and the cosine is the sine read a quarter turn (1024) later. The sine
  // table therefore has to run past a full turn: entry 5120 is the cosine at 4096.
  const float *sn = addlib::fftmin1::sine_table();
  EXPECT_EQ(addlib::fftmin1::cosine_table(), sn + 1024);
  EXPECT_NEAR(sn[1024], 1.0f, 1e-7);
  EXPECT_NEAR(sn[5120], 1.0f, 1e-6);
}

// Lists the bins that are not exactly zero in ascending order, so front and back are the lowest
// and highest bins written.
std::vector<int> touched(const std::vector<addlib::complex_float> &X)
{
  std::vector<int> k;
  for (size_t i = 0; i < X.size(); ++i)
    if (X[i].re != 0.0f || X[i].im != 0.0f)
      k.push_back(static_cast<int>(i));
  return k;
}

TEST(AddlibFftMin1, InjectedBins)
{
  const int B = 257;
  // 10.25 with c = 8: bins 3 to 18.
  std::vector<addlib::complex_float> X(B, {0, 0});
  // The ceiling bin is 11, and the kernel covers 11 - 8 = 3 up to 11 + 8 - 1 = 18.
  addlib::fftmin1::inject_partial(X.data(), B, 0x12345678, 8, 10.25, 1.0f);
  auto k = touched(X);
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(k.front(), 3);
  EXPECT_EQ(k.back(), 18);
  // 4.5: the mirror image adds into bins 1 to 3 with the imaginary part
  // negated; bin 0 gets twice the real part.
  const int32_t phi = 0x1A000000;
  const auto arg = addlib::fftmin1::get_argument(phi);
  std::vector<addlib::complex_float> Y(B, {0, 0});
  addlib::fftmin1::inject_partial(Y.data(), B, phi, 8, 4.5, 2.0f);
  // The ceiling of 4.5 is f = 5, and o = (5 - 4.5) * 128 = 64 is the distance to it in table
  // steps. The kernel would start at bin 5 - 8 = -3, which is why bins 1 to 3 receive a reflected
  // part.
  const int o = 64, f = 5;
  EXPECT_FLOAT_EQ(Y[0].re, 2.0f * arg.re * 2.0f * addlib::fftmin1::response(o - 128 * f));
  EXPECT_EQ(Y[0].im, 0.0f);
  for (int b = 1; b <= 3; ++b) {
    // The sign alternates from bin to bin because the sinusoid is centred in the frame: a shift by
    // half a frame multiplies bin b by -1 to the power b.
    const float s = (b & 1) ? -1.0f : 1.0f;
    const float mirror = s * 2.0f * addlib::fftmin1::response(o - 128 * (f + b));
    const float direct = s * 2.0f * addlib::fftmin1::response(o + 128 * (b - f));
    EXPECT_FLOAT_EQ(Y[b].re, mirror * arg.re + direct * arg.re) << b;
    EXPECT_FLOAT_EQ(Y[b].im, -mirror * arg.im + direct * arg.im) << b;
  }
  EXPECT_EQ(touched(Y).back(), 12);
  // A ceiling bin at or above B - c injects nothing but the phase advances.
  std::vector<addlib::complex_float> Z(B, {0, 0});
  // The limit is 257 - 8 = 249 and the ceiling of 249.3 is 250, so no bin is written. A full turn
  // of phase is 2^31: 0.5 * 249.3 = 124.65 turns, of which the fraction 0.65 is kept, about
  // 1395864371.
  int32_t phase = 0;
  addlib::fftmin1::inject_continuous_partial(Z.data(), B, 249.3, 1.0f, phase, 8, 0.5);
  EXPECT_TRUE(touched(Z).empty());
  EXPECT_EQ(phase, static_cast<int32_t>((0.5 * 249.3 - std::floor(0.5 * 249.3)) * 2147483648.0));
  // A kernel wider than the spectrum stays inside it.
  std::vector<addlib::complex_float> small(5, {0, 0});
  // Unclipped, this kernel would run from bin -30 to 33 in an array of five.
  addlib::fftmin1::inject_partial(small.data(), 5, 0, 32, 2.0, 1.0f);
  EXPECT_FALSE(touched(small).empty());
}

TEST(AddlibFftMin1, OnePartialIsAWindowedSinusoid)
{
  // N x irfft of the injected spectrum is a Hann-windowed sinusoid of
  // amplitude A centred in the frame, within the kernel's truncation.
  const int N = 1024, B = N / 2 + 1;
  // The kernel covers bins 9 to 72, clear of both ends of the spectrum, so no mirror image enters
  // the comparison.
  const double d = 40.3;
  const float A = 0.7f;
  const int32_t phi = 717 << 19; // on a table entry: 717 x 2 pi / 4096
  const double radians = 717 * 2 * M_PI / 4096;
  std::vector<addlib::complex_float> X(B, {0, 0});
  addlib::fftmin1::inject_partial(X.data(), B, phi, 32, d, A);
  // Real and imaginary parts alternate, matching the two-column reshape in the script.
  std::vector<float> flat;
  for (auto z : X) {
    flat.push_back(z.re);
    flat.push_back(z.im);
  }
  char script[512];
  std::snprintf(script, sizeof script,
                "N = %d\nX = ins[0].astype(np.float64).reshape(-1, 2)\n"
                "x = N * np.fft.irfft(X[:, 0] + 1j * X[:, 1], N)\n"
                "n = np.arange(N)\n"
                "w = 0.5 - 0.5 * np.cos(2 * np.pi * n / N)\n"
                "ref = %.9g * w * np.cos(2 * np.pi * %.17g * (n - N / 2) / N + %.17g)\n"
                "out = [np.max(np.abs(x - ref)), np.max(np.abs(ref))]",
                N, static_cast<double>(A), d, radians);
  const auto r = tavotest::numpy(script, {flat});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[1], A, 0.01);
  // The kernel samples the continuous Hann transform: a few per mille off the DFT.
  EXPECT_LT(r[0], 5e-3 * A) << "largest deviation from the windowed sinusoid";
}

TEST(AddlibVoices, AssignAndAge)
{
  // Indices are handed out from the top of a stack, so a pool of two gives 1, then 0. Asking again
  // for a value already assigned in the same round returns its index with first false.
  addlib::voices<float> pool;
  pool.resize(2);
  bool first = false;
  EXPECT_EQ(pool.index_voice_assign(5.0f, first), 1); // top of the stack
  EXPECT_TRUE(first);
  EXPECT_EQ(pool.index_voice_assign(5.0f, first), 1);
  EXPECT_FALSE(first);
  EXPECT_EQ(pool.index_voice_assign(7.0f, first), 0);
  EXPECT_EQ(pool.index_voice_assign(9.0f, first), -1) << "no free voice";
  pool.advance_status(); // both alive and releasing
  bool alive = false;
  // After the round advances, 7 keeps index 0 and counts as first again, with alive telling it
  // apart from a new voice. Since 5 is not renewed before the next advance, its index 1 goes back
  // to the stack and 9 receives it.
  EXPECT_EQ(pool.index_voice_assign(7.0f, first, &alive), 0);
  EXPECT_TRUE(first);
  EXPECT_TRUE(alive);
  pool.advance_status(); // 5 was not assigned again: freed
  EXPECT_EQ(pool.entries().size(), 1u);
  EXPECT_EQ(pool.index_voice_assign(9.0f, first, &alive), 1);
  EXPECT_FALSE(alive);
  addlib::voices<float> none;
  none.resize(0);
  EXPECT_EQ(none.index_voice_assign(1.0f, first), -1);
}

TEST(AddlibTables, FrameInterpolation)
{
  addlib::source_tables<NoTrack> t;
  int32_t size = 5;
  t.size = &size;
  t.period = 0.01;
  t.rate = 100;
  t.begin_time = 1.0;
  int f0, f1;
  double w0, w1;
  // (1.025 - 1.0) / 0.01 = 2.5, halfway between frames 2 and 3. Past the end both indices stay on
  // the last frame, 4, with the whole weight on w0.
  t.get_frame_interpolation_at_time(1.025, f0, f1, w0, w1);
  EXPECT_EQ(f0, 2);
  EXPECT_EQ(f1, 3);
  EXPECT_NEAR(w0, 0.5, 1e-12);
  t.get_frame_interpolation_at_time(9.0, f0, f1, w0, w1);
  EXPECT_EQ(f0, 4);
  EXPECT_EQ(f1, 4);
  EXPECT_EQ(w0, 1.0);
  // Time tags (ms): before the first tag w0 exceeds 1.
  std::vector<double> tags = {100, 200, 400};
  int32_t n = 3;
  addlib::source_tables<NoTrack> g;
  g.size = &n;
  g.time_tags = tags.data();
  // Tags are in milliseconds but the query is in seconds. At 50 ms, w0 = (200 - 50) / (200 - 100)
  // = 1.5 and w1 = -0.5: the weights still sum to 1 and extrapolate backwards.
  g.get_frame_interpolation_at_time(0.05, f0, f1, w0, w1);
  EXPECT_EQ(f0, 0);
  EXPECT_EQ(f1, 1);
  EXPECT_NEAR(w0, 1.5, 1e-12);
  EXPECT_NEAR(w1, -0.5, 1e-12);
  g.get_frame_interpolation_at_time(0.3, f0, f1, w0, w1);
  EXPECT_EQ(f0, 1);
  EXPECT_EQ(f1, 2);
  EXPECT_NEAR(w0, 0.5, 1e-12);
  addlib::composite_tables<NoTrack> c;
  EXPECT_EQ(c.get_time_begin(), 0.0);
  // With both tables set, the span follows the partials' tags, 100 to 400 ms, although the
  // envelope table begins at 1.0 s.
  c.partials = g;
  c.envelope = t;
  EXPECT_NEAR(c.get_time_begin(), 0.1, 1e-12);
  EXPECT_NEAR(c.get_time_end(), 0.4, 1e-12);
}

TEST(AddlibEnvelope, ResamplingToBins)
{
  std::vector<float> out(257);
  // The first and last points land on the first and last bins, so bin i reads position i * 2 /
  // 256: bin 64 is at 0.5 and gives -3.
  addlib::resample_envelope({0.0f, -6.0f, -12.0f}, out);
  EXPECT_EQ(out[128], -6.0f);
  EXPECT_EQ(out[256], -12.0f);
  const auto ref =
      tavotest::numpy("out = np.interp(np.arange(257) * 2 / 256.0, [0, 1, 2], [0, -6, -12])", {});
  ASSERT_EQ(ref.size(), 257u);
  for (int i = 0; i < 257; ++i)
    EXPECT_NEAR(out[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], 1e-5) << i;
  // A single output bin has no spacing to derive and takes the first point.
  std::vector<float> one(1);
  addlib::resample_envelope({-3.0f, 5.0f}, one);
  EXPECT_EQ(one[0], -3.0f);
  // Filled with 9 beforehand, so the check shows that an empty envelope really writes zeros.
  std::vector<float> zeros(4, 9.0f);
  addlib::resample_envelope({}, zeros);
  EXPECT_EQ(zeros, std::vector<float>(4, 0.0f));
}

} // namespace
