// Biquad filters: the coefficient formulas against an independent cookbook
// design and scipy.signal.freqz at the requested frequency, the filter forms,
// and the module's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "TaVoTestSupport.h"
#include "osk/osk_biquad.h"
#include "tavo/modules/TaVoBiquad.h"
#include "testing/python.h"

using tavotest::Recorder;

namespace {

// Evaluates the transfer function on the unit circle, with z1 standing for one sample of delay.
// `a` holds only the two feedback coefficients; the leading one is taken as 1. At f = 0, z1 is 1
// and the result is the sum of b over 1 plus the sum of a.
std::complex<double> response(const float *b, const float *a, double f, double sr)
{
  const std::complex<double> z1 = std::exp(std::complex<double>(0, -2 * M_PI * f / sr));
  return (double(b[0]) + double(b[1]) * z1 + double(b[2]) * z1 * z1) /
         (1.0 + double(a[0]) * z1 + double(a[1]) * z1 * z1);
}

TEST(Biquad, EveryModeAgreesWithTheCookbookAtItsFrequency)
{
  // The order matters: the position of a mode selects the matching row of the reference script.
  const char *modes[] = {"lowpass", "highpass",  "resonant", "bandpass", "bandstop",
                         "allpass", "peaknotch", "lowshelf", "highshelf"};
  const double sr = 44100, freq = 1000, Q = 3, gain = 2;
  for (int code = 0; code < 9; ++code) {
    // A new module for each mode, so no setting or filter state is carried over.
    Recorder r;
    TaVoBiquad m(nullptr, &r);
    m.filtermodeAttr.set(modes[code]);
    m.frequencyAttr.set(0u, freq);
    m.QAttr.set(0u, Q);
    m.gainAttr.set(0u, gain);
    // The coefficients can be read after this call, without any frames being processed.
    m.streamAttributes(false, sr, 0, 1, 64, nullptr, false, 0, 1);
    EXPECT_FLOAT_EQ(m.QAttr.value, 3.0f) << modes[code]; // resonant Q is kept
    // The script divides Q by the square root of 2 before it enters the cookbook formulas. Gain
    // multiplies the numerator for the first six modes, while in the last three it shapes the
    // curve through A.
    const std::vector<double> ref =
        tavotest::numpy(R"(
from scipy.signal import freqz
code, f, fs, Q, g = int(ins[0][0]), float(ins[0][1]), float(ins[0][2]), float(ins[0][3]), float(ins[0][4])
q = Q / np.sqrt(2)
w0 = 2 * np.pi * f / fs; c = np.cos(w0); s = np.sin(w0); al = s / (2 * q)
A = np.sqrt(g); be = np.sqrt(A) * s / q
rows = [
 ([(1 - c) / 2, 1 - c, (1 - c) / 2], [1 + al, -2 * c, 1 - al]),
 ([(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + al, -2 * c, 1 - al]),
 ([s / 2, 0, -s / 2], [1 + al, -2 * c, 1 - al]),
 ([al, 0, -al], [1 + al, -2 * c, 1 - al]),
 ([1, -2 * c, 1], [1 + al, -2 * c, 1 - al]),
 ([1 - al, -2 * c, 1 + al], [1 + al, -2 * c, 1 - al]),
 ([1 + al * A, -2 * c, 1 - al * A], [1 + al / A, -2 * c, 1 - al / A]),
 ([A * ((A + 1) - (A - 1) * c + be), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - be)],
  [(A + 1) + (A - 1) * c + be, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - be]),
 ([A * ((A + 1) + (A - 1) * c + be), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - be)],
  [(A + 1) - (A - 1) * c + be, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - be]),
]
b, a = rows[code]
if code <= 5: b = [x * g for x in b]
freqs = [f / 4, f, 4 * f]
_, h = freqz(b, a, worN=freqs, fs=fs)
out = np.concatenate([np.abs(h), np.angle(h)])
)",
                        {{float(code), float(freq), float(sr), float(Q), float(gain)}});
    // Stops here if the script gave no usable result, as the loop below indexes into it.
    ASSERT_EQ(ref.size(), 6u);
    // Must list the same frequencies in the same order as the script, whose first three results
    // are the magnitudes.
    const double freqs[3] = {freq / 4, freq, 4 * freq};
    for (int k = 0; k < 3; ++k) {
      const std::complex<double> h = response(m.getB(), m.getA(), freqs[k], sr);
      // The added 1 keeps the tolerance above zero where the reference vanishes, as bandstop does
      // at 1000 Hz.
      EXPECT_NEAR(std::abs(h), ref[k], 1e-3 * (1 + ref[k])) << modes[code] << " " << freqs[k];
    }
  }
}

TEST(Biquad, ButterworthCutoffGainRateAndRaw)
{
  Recorder r;
  TaVoBiquad m(nullptr, &r);
  m.QAttr.set(0u, 1.0);
  m.streamAttributes(false, 44100, 0, 1, 64, nullptr, false, 0, 1);
  // Q 1 is the Butterworth lowpass: -3 dB at the requested 1000 Hz.
  EXPECT_NEAR(std::abs(response(m.getB(), m.getA(), 1000, 44100)), std::sqrt(0.5), 1e-3);
  // Copies the values, as the next description recomputes the coefficients.
  const float b0 = m.getB()[0], b1 = m.getB()[1], b2 = m.getB()[2];
  m.gainAttr.set(0u, 2.0);
  m.streamAttributes(false, 44100, 0, 1, 64, nullptr, false, 0, 1);
  EXPECT_FLOAT_EQ(m.getB()[0], 2 * b0);
  EXPECT_FLOAT_EQ(m.getB()[1], 2 * b1);
  EXPECT_FLOAT_EQ(m.getB()[2], 2 * b2);
  // A change of rate alone moves the normalised frequency.
  m.streamAttributes(false, 22050, 0, 1, 64, nullptr, false, 0, 1);
  // The frequency is expressed relative to half the rate, here 11025.
  EXPECT_NEAR(m.getNormalisedFrequency(), 1000 / 11025.0, 1e-9);
  // Frequency above half the rate is limited and written back; Q is capped.
  m.frequencyAttr.set(0u, 30000.0);
  m.QAttr.set(0u, 1000.0);
  m.streamAttributes(false, 22050, 0, 1, 64, nullptr, false, 0, 1);
  EXPECT_FLOAT_EQ(m.frequencyAttr.value, 11025.0f);
  EXPECT_FLOAT_EQ(m.QAttr.value, TaVoBiquad::kMaxQ);
  // Raw coefficients apply as given: b0 = 0.5 halves the signal.
  m.filtermodeAttr.set("rawcoefs");
  m.b0Attr.set(0u, 0.5);
  m.streamAttributes(false, 22050, 0, 2, 3, nullptr, false, 0, 1);
  std::vector<float> x = {1, 2, 3, 4, 5, 6};
  m.frames(0, 1, x.data(), 6, 1);
  // Two columns of three rows. Only b0 was set, so the exact halves also show that the other
  // coefficients add nothing by default.
  EXPECT_EQ(r.received.back(), (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3}));
}

TEST(Biquad, FormsAgreeAndColumnsAreIndependent)
{
  float b[3], a[2];
  osk_biquad_coefs(b, a, 0, 0.1, 0.7, 1.0);
  // Each form keeps its own memory between samples: the first needs two past inputs and two past
  // outputs, the second only two combined values. Both must start at zero to be comparable.
  float s1[4] = {0, 0, 0, 0}, s2[2] = {0, 0};
  for (int i = 0; i < 50; ++i) {
    const float x = static_cast<float>(std::sin(0.37 * i));
    // Not exact, since the two forms round in a different order.
    EXPECT_NEAR(osk_biquad_df1(x, b, a, s1), osk_biquad_df2t(x, b, a, s2), 1e-5);
  }
  Recorder r;
  TaVoBiquad m(nullptr, &r);
  m.biquadtypeAttr.set("DF2");
  m.QAttr.set(0u, 1.0);
  m.streamAttributes(false, 1000, 0, 2, 4, nullptr, false, 0, 1);
  std::vector<float> x = {1, 0, 0, 0, 0, 0, 0, 0}; // an impulse in column 0 only
  m.frames(0, 1, x.data(), 8, 1);
  const std::vector<float> &y = r.received.back();
  EXPECT_NE(y[0], 0.0f);
  // Index 2 is column 0 in the second row. Its input is 0, so a non-zero output shows that state
  // carries over from row to row.
  EXPECT_NE(y[2], 0.0f);
  // Odd indices are column 1, which got no input. Filter state shared between columns would let
  // the impulse leak in here.
  for (int i = 1; i < 8; i += 2)
    EXPECT_EQ(y[i], 0.0f);
}

} // namespace
