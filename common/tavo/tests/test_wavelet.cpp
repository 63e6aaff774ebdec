// The wavelet library (attributes, wavelets, Chebyshev low-pass, filter bank)
// and the wavelet filter bank module.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numeric>
#include <sstream>
#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/modules/TaVoWavelet.h"
#include "tavo/modules/Wavelet.h"
#include "testing/python.h"

using tavotest::Recorder;
using tavotest::RecordingParent;
using wavelet::Filterbank;

namespace {

unsigned long long windowSum(const Filterbank &fb)
{
  unsigned long long s = 0;
  for (const auto &w : fb.wavelets)
    s += w->window_size.value;
  return s;
}

TEST(WaveletFilterbank, LayoutOfTheModuleDefaults)
{
  Filterbank fb(100.0f, 0.1f, 50.0f, 4.0f);
  // Scales start at 2 / 100 = 0.02 and grow by 2^(1/4), four bands to an octave. With omega0 at 5
  // the first centre is 40.57 Hz and band 34 lies at 0.1121 Hz; a further band would fall to 0.094
  // Hz, below the minimum of 0.1, so there are 35.
  ASSERT_EQ(fb.size(), 35u);
  EXPECT_NEAR(fb.scales[0], 0.02, 1e-12);
  EXPECT_NEAR(fb.scales[34], 0.02 * std::pow(2.0, 8.5), 1e-9);
  EXPECT_NEAR(fb.frequencies[0], 40.57, 0.01);
  EXPECT_NEAR(fb.frequencies[34], 0.1121, 0.0001);
  EXPECT_EQ(windowSum(fb), 19275u);
  // Lets slow bands work on decimated samples, with a factor of up to 223 in the last band, which
  // brings the sum of the windows from 19275 down to 521.
  fb.setAttribute<Filterbank::Optimisation>("optimisation", Filterbank::STANDARD);
  EXPECT_EQ(windowSum(fb), 521u);
  const std::vector<int> want = {1,  1,  1,  1,  1,  1,  1,   2,   2,   2,   3,  4,
                                 4,  5,  6,  8,  9,  11, 13,  16,  19,  23,  27, 33,
                                 39, 46, 55, 66, 78, 93, 111, 132, 157, 187, 223};
  EXPECT_EQ(fb.decimation, want);
  EXPECT_EQ(fb.wavelets[0]->window_size.value, 9u);
  // Buffers are keyed by decimation factor; 2899 is 13 * 223.
  EXPECT_EQ(fb.buffers.at(223).capacity(), 2899u);
  // One low-pass filter for each distinct factor above 1: the list holds 26 different factors,
  // including 1.
  EXPECT_EQ(fb.filters.size(), 25u);
  // Errors: range, type and names.
  try {
    fb.setAttribute<float>("frequency_min", 60.0f);
    ADD_FAILURE();
  } catch (const std::domain_error &e) {
    EXPECT_STREQ(e.what(), "Attribute value out of range. Range: [1e-12 ; 50]");
  }
  EXPECT_FLOAT_EQ(fb.frequency_min.value, 0.1f);
  try {
    // The stored type is float and no conversion is made, so even a value within range is refused
    // as a double.
    fb.setAttribute<double>("frequency_min", 1.0);
    ADD_FAILURE();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Argument value type does not match Attribute type");
  }
  EXPECT_THROW(fb.setAttribute<double>("scale", 1.0), std::runtime_error);
  EXPECT_THROW(fb.setAttribute<float>("nothing", 1.0f), std::out_of_range);
  fb.setAttribute<float>("samplerate", 200.0f);
  // The upper limit of frequency_max follows half the sample rate, so a rate of 200 moves it to
  // 100.
  EXPECT_FLOAT_EQ(fb.frequency_max.limit_max, 100.0f);
  fb.setAttribute<wavelet::Family>("family", wavelet::PAUL);
  EXPECT_NE(dynamic_cast<wavelet::PaulWavelet *>(fb.reference.get()), nullptr);
}

// Range errors write each limit as the shortest decimal that reads back in
// its own type: no limit reads 0.000000 and the largest float is not 39 digits.
TEST(WaveletAttribute, RangeErrorsWriteLimitsReadably)
{
  // Returns the message or "no error", so a value accepted by mistake shows up as a failed
  // comparison.
  const auto text = [](auto value, auto lo, auto hi) {
    try {
      wavelet::checkLimits(value, lo, hi);
    } catch (const std::domain_error &e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const std::string head = "Attribute value out of range. Range: [";
  EXPECT_EQ(text(60.f, 1e-12f, 50.f), head + "1e-12 ; 50]");
  EXPECT_EQ(text(0.5f, 1.f, FLT_MAX), head + "1 ; 3.4028235e+38]");
  // The limits are in reverse order because only the text matters here. Both must be written as
  // floats: widened to double, 0.1f would read 0.10000000149011612.
  EXPECT_EQ(text(0.f, 0.1f, 0.5f * 1e-7f), head + "0.1 ; 5e-08]");
  EXPECT_EQ(text(0.0, 1.0 / 3.0, 2.0), head + "0.3333333333333333 ; 2]");
  EXPECT_EQ(text(0u, 1u, 4294967295u), head + "1 ; 4294967295]");
  EXPECT_EQ(text(-1, 0, 10), head + "0 ; 10]");
  // A rate the transform does not take, as it was given.
  RecordingParent parent;
  Recorder r;
  TaVoWavelet w(&parent, &r);
  EXPECT_EQ(w.streamAttributes(false, -0.25, 0, 1, 1, nullptr, false, 0, 1), -1);
  EXPECT_EQ(w.streamAttributes(false, 1000000.5, 0, 1, 1, nullptr, false, 0, 1), -1);
  ASSERT_EQ(parent.errors.size(), 2u);
  EXPECT_EQ(parent.errors[0],
            "frame rate -0.25 out of the range this transform takes (up to 1e+06)");
  EXPECT_EQ(parent.errors[1],
            "frame rate 1000000.5 out of the range this transform takes (up to 1e+06)");
}

TEST(WaveletFilterbank, AggressiveBandsHoldBetweenRecomputations)
{
  Filterbank fb(100.0f, 0.1f, 50.0f, 4.0f);
  fb.setAttribute<Filterbank::Optimisation>("optimisation", Filterbank::AGRESSIVE);
  int band = -1;
  // There is no break, so the last band with a factor of 4 is used; a factor above 1 is needed for
  // values to be held at all.
  for (unsigned int k = 0; k < fb.size(); ++k)
    if (fb.decimation[k] == 4)
      band = static_cast<int>(k);
  ASSERT_GE(band, 0);
  std::vector<double> seen;
  for (int i = 0; i < 8; ++i) {
    fb.update(static_cast<float>(std::sin(0.3 * i)));
    seen.push_back(fb.power[band]);
  }
  // With a factor of 4 the band is computed at samples 0 and 4 and repeats its power in between.
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[3], seen[0]);
  EXPECT_NE(seen[4], seen[3]);
  EXPECT_EQ(seen[7], seen[4]);
}

TEST(WaveletFilterbank, RefusedSettingsLeaveTheBankAsItWas)
{
  Filterbank fb(100.0f, 0.1f, 50.0f, 4.0f);
  fb.setAttribute<Filterbank::Optimisation>("optimisation", Filterbank::STANDARD);
  fb.setAttribute<float>("omega0", 100.0f);
  const unsigned long long windows = windowSum(fb);
  const unsigned int bands = fb.size();
  // Buffers past their bound, a carrier past its bound or no number.
  EXPECT_THROW(fb.setAttribute<float>("frequency_min", 0.0001f), std::invalid_argument);
  EXPECT_THROW(fb.setAttribute<float>("omega0", 101.0f), std::domain_error);
  // Ordered comparisons with NaN are false, so a check that looks for value < lo or value > hi
  // would let it in.
  EXPECT_THROW(fb.setAttribute<float>("omega0", std::nanf("")), std::domain_error);
  EXPECT_FLOAT_EQ(fb.frequency_min.value, 0.1f);
  EXPECT_FLOAT_EQ(fb.getAttribute<float>("omega0"), 100.0f);
  EXPECT_EQ(fb.size(), bands);
  EXPECT_EQ(windowSum(fb), windows);
  for (int i = 0; i < 4; ++i)
    fb.update(1.0f);
  for (unsigned int k = 0; k < fb.size(); ++k)
    EXPECT_TRUE(std::isfinite(fb.power[k])) << k;
}

TEST(Wavelets, MorletWindowAndPaulRelations)
{
  wavelet::MorletWavelet m(100.0f);
  m.setAttribute<boost::any>("scale", boost::any(0.02));
  // Has to follow the scale, from which the window length is derived: 9 samples at scale 0.02 and
  // 100 Hz, with the centre at index 4.
  m.setDefaultWindowsize();
  EXPECT_EQ(m.window_size.value, 9u);
  ASSERT_EQ(m.values.size(), 9u);
  EXPECT_EQ(m.values[4], m.phi(0.0));
  // A wavelet must give nothing for a constant signal, so its spectrum is zero at frequency 0.
  EXPECT_EQ(m.phi_spectral(0.0), std::complex<double>(0.0));
  EXPECT_NE(m.left_tail, std::complex<double>(0.0));
  wavelet::PaulWavelet p(100.0f);
  EXPECT_NEAR(p.frequency2scale(p.scale2frequency(0.37)), 0.37, 1e-15);
  // The value inside the any must be a float: an unsigned 3 is not converted, while 3.9f is
  // accepted and cut to 3.
  EXPECT_THROW(p.setAttribute<boost::any>("order", boost::any(3u)), boost::bad_any_cast);
  p.setAttribute<boost::any>("order", boost::any(3.9f));
  EXPECT_EQ(p.order.value, 3u);
  EXPECT_THROW(m.setAttribute<boost::any>("omega0", boost::any(-1.0f)), std::domain_error);
  EXPECT_THROW(m.setAttribute<boost::any>("order", boost::any(1.0f)), std::out_of_range);
}

TEST(Chebyshev, AgreesWithScipy)
{
  wavelet::LowpassFilter f(1.0, 4, 0.05);
  // Setting the cutoff recomputes the coefficients, so the comparison with scipy is for 0.4 and
  // not for the 1.0 given above.
  f.cutoff.set(0.4);
  const double dc = std::accumulate(f.numerator.begin(), f.numerator.end(), 0.0) /
                    std::accumulate(f.denominator.begin(), f.denominator.end(), 0.0);
  // An even-order Chebyshev filter sits at the bottom of its ripple at DC: 10^(-0.05 / 20) =
  // 0.99426.
  EXPECT_NEAR(dc, 0.99426, 1e-5);
  const std::vector<double> ref = tavotest::numpy(
      "from scipy.signal import cheby1\nb, a = cheby1(4, 0.05, 0.4)\nout = np.concatenate([b, "
      "a])",
      {});
  ASSERT_EQ(ref.size(), 10u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(f.numerator[i], ref[i], 1e-12) << i;
    EXPECT_NEAR(f.denominator[i], ref[5 + i], 1e-12) << i;
  }
  // A constant converges to the constant times the DC gain.
  double y = 0;
  for (int i = 0; i < 500; ++i)
    y = f.filter(2.0);
  EXPECT_NEAR(y, 2 * dc, 1e-9);
  try {
    wavelet::LowpassFilter bad(0.0, 4, 0.05);
    ADD_FAILURE();
  } catch (const std::invalid_argument &e) {
    EXPECT_STREQ(e.what(), "Cutoff must be between 0 and 1");
  }
  EXPECT_THROW(wavelet::LowpassFilter(1.5, 4, 0.05), std::domain_error);
}

TEST(Wavelet, ModuleStreamErrorsAndColumns)
{
  RecordingParent parent;
  Recorder r;
  TaVoWavelet w(&parent, &r);
  ASSERT_EQ(w.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1), 0);
  EXPECT_EQ(r.sa.dims[0], 35u);
  EXPECT_FALSE(r.hadLabels);
  w.modeAttr.set("complex");
  w.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  EXPECT_EQ(r.sa.dims[0], 70u);
  w.modeAttr.set("power");
  // A refused setting: reported, and the attribute reads the kept value.
  w.omega0Attr.set(0u, -1.0);
  // A setting out of range does not fail the stream, which goes on with the former omega0 of 5.
  EXPECT_EQ(w.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1), 0);
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_NE(parent.errors[0].find("out of range"), std::string::npos);
  EXPECT_FLOAT_EQ(w.omega0Attr.value, 5.0f);
  // A rate too low for the range is reported, never thrown; no frames then.
  EXPECT_EQ(w.streamAttributes(false, 50, 0, 1, 1, nullptr, false, 0, 1), -1);
  EXPECT_EQ(parent.errors.size(), 2u);
  float x[3] = {1, 2, 3};
  const size_t before = r.received.size();
  EXPECT_EQ(w.frames(0, 1, x, 3, 1), 0);
  EXPECT_EQ(r.received.size(), before);

  // Two columns with the same samples give the output of one column; wider
  // frames than described use only the described columns.
  Recorder one, two;
  TaVoWavelet a(nullptr, &one), b(nullptr, &two);
  a.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  b.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1);
  for (int i = 0; i < 300; ++i) {
    float s = static_cast<float>(std::sin(2 * M_PI * 5.0 * i / 100));
    float pair[2] = {s, s};
    a.frames(i, 1, &s, 1, 1);
    b.frames(i, 1, pair, 2, 1);
  }
  // Equal columns give the power of a single one, so they are not summed: a sum would double the
  // signal and give four times the power.
  for (unsigned int k = 0; k < 35; ++k)
    EXPECT_NEAR(two.received.back()[k], one.received.back()[k],
                1e-5 * (1 + one.received.back()[k]));
  float wide[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(a.frames(0, 1, wide, 5, 1), 0);
  // The strongest band of a 5 Hz sine lies near 5 Hz.
  const std::vector<float> &p = one.received[one.received.size() - 2];
  unsigned int best = 0;
  for (unsigned int k = 1; k < 35; ++k)
    if (p[k] > p[best])
      best = k;
  // Band 12 lies at 40.57 / 2^3 = 5.07 Hz, the centre nearest to 5 Hz.
  EXPECT_NEAR(a.filterbanks[0]->frequencies[best], 5.0, 1.0);
}

} // namespace
