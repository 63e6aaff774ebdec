// Spectral utilities: mel conversion, frame access, envelope difference,
// peak lobes, band energies and the minimum-phase spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dorix/sig_proc/spectral_utils.h"
#include "test_support.h"

using namespace dorix;
namespace su = dorix::sig_proc::spectral_utils;

namespace {

// Stand-in for the engine's exception: location followed by message.
struct EngineError {
  std::string text;
  int kind, code;
  // A null location or message becomes an empty string, since building a std::string from a null
  // pointer is undefined.
  EngineError(const char *location, const char *message, int k, int c)
      : text(std::string(location ? location : "") + (message ? message : "")),
        kind(k),
        code(c)
  {}
};

// Holds both vector types, so frame_field is instantiated with a DoriXVector member and a
// DoriXVectorDC member.
struct Frame {
  DoriXVector<float> amp, pha;
  DoriXVectorDC<float> fre;
};

using CVec = DoriXVector<cplx<float>>;

} // namespace

TEST(SpectralUtils, MelToHz)
{
  struct {
    float mel;
    bool htk;
    double hz;
    // Absolute tolerance in Hz; 0 demands an exact match because EXPECT_NEAR accepts a difference
    // equal to the bound.
    double tol;
  } table[] = {
      {0.0f, false, 0.0, 0},
      {15.0f, false, 999.99994, 1e-4},
      {15.000001f, false, 1000.0, 1e-4},
      {42.0f, false, 6400.0, 6400 * 2e-6},
      {1000.0f, true, 700.0 * (std::pow(10.0, 1000.0 / 2595) - 1), 1e-3},
  };
  for (const auto &c : table) {
    const auto in = dorixtest::make<DoriXVector<float>>({c.mel});
    const auto out = su::mel2hz(in, c.htk);
    ASSERT_EQ(out.length, 1);
    EXPECT_NEAR(out[0], c.hz, c.tol) << c.mel;
  }
  // 15.0f and 15.000001f are neighbouring floats whose results differ by about 6e-5 Hz, less than
  // the 1e-4 tolerance above, so only exact comparison tells them apart.
  EXPECT_EQ(su::mel2hz(dorixtest::make<DoriXVector<float>>({15.0f}), false)[0], 999.99994f);
  EXPECT_EQ(su::mel2hz(dorixtest::make<DoriXVector<float>>({15.000001f}), false)[0], 1000.0f);
  // An empty input must still pass its column and text flags on to the result.
  DoriXVector<float> empty(0, 0.0f, true);
  empty.text = true;
  const auto e = su::mel2hz(empty, false);
  EXPECT_EQ(e.length, 0);
  EXPECT_TRUE(e.column);
  EXPECT_TRUE(e.text);
}

TEST(SpectralUtils, EngineErrorsAndAccessors)
{
  // Returns the message of the EngineError that f throws, or an empty string if nothing is thrown,
  // so a missing throw fails the comparison with the expected text.
  auto text = [](const std::function<void()> &f) {
    try {
      f();
    } catch (const EngineError &e) {
      EXPECT_EQ(e.kind, 48);
      EXPECT_EQ(e.code, -1);
      return e.text;
    }
    return std::string();
  };
  // The message is the same for either field, although it names getAmp.
  Frame *none = nullptr;
  EXPECT_EQ(text([&] { su::frame_field<EngineError>(none, &Frame::pha); }),
            "getAmp:: called with uninitialized DataFrame\n");
  EXPECT_EQ(text([&] { su::frame_field<EngineError>(none, &Frame::fre); }),
            "getAmp:: called with uninitialized DataFrame\n");
  Frame f;
  // Comparing addresses proves that the accessor returns a reference to the member itself and not
  // to a copy.
  EXPECT_EQ(&su::frame_field<EngineError>(&f, &Frame::amp), &f.amp);

  DoriXVectorDC<float> a(3, 1.0f), b(3, 0.5f);
  // Mask test first, then the log test.
  EXPECT_EQ(text([&] { su::envelope_difference<EngineError>(a, 1, false, b, 2, false); }),
            "EnvComponent::remComponent:: cannot subtract envelope components that do not match\n");
  // The masks are equal here, so the call gets as far as the log test, where one false flag is
  // enough to throw.
  EXPECT_EQ(text([&] { su::envelope_difference<EngineError>(a, 1, true, b, 1, false); }),
            "operator-(const EnvComponent&, const EnvComponent&) can only be applied to amplitude "
            "components in log representation\n");
  // Plain subtraction would give NaN for -inf minus -inf and +inf for 1 minus -inf. The expected 0
  // and 1 + FLT_MAX are what results when -inf counts as -FLT_MAX; the latter sum rounds to
  // FLT_MAX in float.
  const float inf = std::numeric_limits<float>::infinity();
  a[1] = -inf;
  b[1] = -inf;
  b[2] = -inf;
  DoriXVector<float> out(3);
  out = su::envelope_difference<EngineError>(a, 1, true, b, 1, true);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 1.0f + FLT_MAX);
}

TEST(SpectralUtils, PeakLobesFromSlopeTables)
{
  const int M = 3, V = 4, Z = 20;
  const double S = 0.1;
  DoriXVector<CVec> tables(M);
  // The real part encodes its origin as 100 * table + entry, so 120 means entry 20 of table 1 and
  // a blend of two tables shows up as an intermediate value.
  for (int j = 0; j < M; ++j) {
    tables[j] = CVec(41);
    for (int i = 0; i < 41; ++i)
      tables[j][i] = cplx<float>(100.0f * j + i, 0.5f + i);
  }
  CVec outBuf(5);
  VectorRange<cplx<float>> out(outBuf.data, 3);
  // The slope magnitude divided by S selects the table: 0.05 / 0.1 = 0.5 lies halfway between
  // tables 0 and 1, giving 50, while 10.0 is held at the last table, giving 200. A negative slope
  // flips the imaginary sign, but -0.0 counts as zero.
  struct {
    double slope;
    float re0, sign; // table mix offset and imaginary sign
  } table[] = {
      {0.0, 0.0f, -1}, {-0.0, 0.0f, -1}, {-0.05, 50.0f, 1}, {0.1, 100.0f, -1}, {10.0, 200.0f, -1},
  };
  for (const auto &c : table) {
    su::getPeakCplx(V, Z, S, tables, c.slope, -1, 1, out);
    for (int i = 0; i < 3; ++i) {
      // Bins -1, 0 and 1 read entries 16, 20 and 24, V apart around the centre Z.
      const int idx = Z + (-1 + i) * V;
      EXPECT_FLOAT_EQ(out[i].re, c.re0 + idx) << c.slope;
      EXPECT_FLOAT_EQ(out[i].im, c.sign * (0.5f + idx)) << c.slope;
    }
  }
  // Fractional offsets: 0.25 x 4 lands on entries; 0.1 x 4 mixes 0.4 / 0.6.
  su::getPeakCplx(V, Z, S, tables, -0.0 - 1e-30, 0.25, -1, 1, out);
  // An offset of 0.25 moves the lookup back by one entry, to 15, 19 and 23.
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(out[i].re, static_cast<float>(Z + (-1 + i) * 4 - 1));
  su::getPeakCplx(V, Z, S, tables, 0.0, 0.1, -1, 1, out);
  // The shift of 0.4 entries gives 0.4 * 15 + 0.6 * 16 = 15.6 for the first bin.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(out[i].re, Z + (-1 + i) * 4 - 0.4, 1e-5);
  try {
    su::getPeakCplx(0, Z, S, tables, 0.0, -1, 1, out);
    FAIL();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(),
                 "dorix error: Slice<INDEX>:: creating slice with offset 0 is not supported\n");
  }
}

TEST(SpectralUtils, CriticalBandEnergy)
{
  DoriXVector<Range<int>> bands(3);
  // Both range ends are inclusive: entries 3 to 5 hold 1, 2, 3 and their squares sum to 14. The
  // range 0 to -1 is empty and must yield 0.
  bands[0] = Range<int>(3, 5);
  bands[1] = Range<int>(0, -1);
  bands[2] = Range<int>(0, 0);
  DoriXVector<float> result;
  const auto s = dorixtest::make<DoriXVector<float>>({2, 0, 0, 1, 2, 3});
  // The result vector starts empty, so the call has to size it to the number of bands.
  auto &r = su::getCritBandEner(bands, result, s);
  EXPECT_EQ(&r, &result);
  ASSERT_EQ(result.length, 3);
  EXPECT_EQ(result[0], 14.0f);
  EXPECT_EQ(result[1], 0.0f);
  EXPECT_EQ(result[2], 4.0f);
}

TEST(SpectralUtils, MinimumPhaseSpectrum)
{
  const int K = 65;
  // The work buffers are shared by both functions and by both parts of the test, so results must
  // not depend on what an earlier call left in them.
  CVec W1, W2, out;
  DoriXVector<float> c, ph;
  {
    CVec X(K);
    for (int k = 0; k < K; ++k)
      X[k] = cplx<float>(std::cos(0.3f * k), std::sin(0.3f * k)); // unit magnitudes
    trn_internal::Spec2MinPhaseSpec3(X, out, W1, c, W2);
    trn_internal::Spec2MinPhaseSpecP(X, ph, W1, c, W2);
    ASSERT_EQ(out.length, K);
    ASSERT_EQ(ph.length, K);
    for (int k = 0; k < K; ++k) {
      // Unit magnitudes have a log of 0 in every bin, hence a zero cepstrum, and the phase of the
      // input must not leak into the result.
      EXPECT_NEAR(out[k].re, 1.0f, 1e-6);
      EXPECT_NEAR(out[k].im, 0.0f, 1e-6);
      EXPECT_NEAR(ph[k], 0.0f, 1e-6);
    }
  }
  // Random magnitudes with one zero bin, against numpy's folded cepstrum.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.1f, 2.0f);
  CVec X(K);
  std::vector<float> mags(K);
  for (int k = 0; k < K; ++k) {
    // The zero bin exercises the floor of 2^-23 on the squared magnitude, which keeps the
    // logarithm finite.
    mags[k] = k == 10 ? 0.0f : u(rng);
    // (0.6, -0.8) has length 1, so the magnitude stays mags[k] while the input carries a phase to
    // be discarded.
    X[k] = cplx<float>(mags[k] * 0.6f, -mags[k] * 0.8f);
  }
  trn_internal::Spec2MinPhaseSpec3(X, out, W1, c, W2);
  trn_internal::Spec2MinPhaseSpecP(X, ph, W1, c, W2);
  const auto ref = dorixtest::numpy(R"(
X = ins[0].astype(np.float64); K = len(X); n = 2 * K - 2
L = 0.5 * np.log(np.maximum(X ** 2, 2.0 ** -23))
c = np.fft.irfft(L, n); c[1:K - 1] *= 2; c[K:] = 0
S = np.fft.rfft(c)
out = np.concatenate([S.real, S.imag])
)",
                                    {mags});
  // The first K values are log magnitudes, the next K are phases in radians.
  ASSERT_EQ(ref.size(), 2u * K);
  for (int k = 0; k < K; ++k) {
    const float lm = std::log(std::hypot(out[k].re, out[k].im));
    EXPECT_NEAR(lm, ref[k], 1e-4) << k;
    // The transform of a real sequence is real at the first and last bin, so the phase there is 0.
    const double want = (k == 0 || k == K - 1) ? 0.0 : ref[K + k];
    EXPECT_NEAR(ph[k], want, 1e-4) << k;
    // atan2 yields only the principal value, so the difference is compared modulo 2 pi; ph above
    // is compared without wrapping.
    EXPECT_NEAR(std::remainder(std::atan2(out[k].im, out[k].re) - want, 2 * M_PI), 0.0, 1e-4) << k;
  }
  // The floored bin comes out at ln(2^-23) / 2, about -7.97.
  EXPECT_NEAR(std::log(std::hypot(out[10].re, out[10].im)), std::log(std::pow(2.0, -23)) / 2, 1e-3);
}
