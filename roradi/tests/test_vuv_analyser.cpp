// The voiced/unvoiced analyser: its engine runs (the records they start the
// engine with, the real-time values, errors, draining), the level images and
// the band comparison against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "roradi/filterbanks.h"
#include "roradi/vuv_analyser.h"
#include "roradi_test_support.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/TRNConfigInfo.h"
#include "tornel/lib/trn_flat.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using NSA = VUV::Analyser::NoiseSinusAnalyser;
using NSAPrefs = VUV::Analyser::NoiseSinusAnalyserPreferences;

namespace {

// The last three arguments are floats in the order sinus gain, noise gain, error level, so a
// swapped pair still compiles.
NSAPrefs runPrefs(float rate, int window, int type, float oversampling, float sinus, float noise,
                  float error)
{
  NSAPrefs p;
  p.sinusGain = sinus;
  p.noiseGain = noise;
  p.errorLevel = error;
  p.sampleRate = rate;
  p.windowSize = window;
  p.windowType = type;
  p.oversampling = oversampling;
  return p;
}

// Empty words are dropped, so doubled or trailing spaces in the engine's command line do not
// affect the comparison: "a  b " gives a and b.
std::vector<std::string> words(const std::string &line)
{
  std::vector<std::string> out;
  std::string w;
  for (char c : line) {
    if (c == ' ') {
      if (!w.empty())
        out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  // The loop stores a word when it meets the space after it, so a word that ends with the line is
  // stored here.
  if (!w.empty())
    out.push_back(w);
  return out;
}

// An empty result means that f returned normally or threw an empty string. An exception of another
// type passes through to the test.
std::string thrownString(const std::function<void()> &f)
{
  try {
    f();
  } catch (const std::string &e) {
    return e;
  }
  return "";
}

DoriXVector<float> toVector(const std::vector<float> &v)
{
  return roraditest::vec(v);
}

// M_PI is a double, so the phase is computed in double and narrowed after the sine. At 1000 Hz and
// rate 44100 one period is 44.1 samples.
std::vector<float> sine(float f, float rate, int n, float amp = 0.5f)
{
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<std::size_t>(i)] = amp * static_cast<float>(std::sin(2 * M_PI * f * i / rate));
  return x;
}

} // namespace

// The records each run fills start an engine of spectral frames with the
// real-time slots 0 (error level), 1 and 2 (remix gains), from this vector.
TEST(NoiseSinusAnalyser, RecordsStartTheEngineWithItsVector)
{
  // The third case pins how a fractional rate is written: 22050.7 becomes 22050, so the fraction
  // is cut off; rounding would give 22051.
  struct Case {
    float rate;
    int window, type;
    const char *rateArg, *windowArg;
  } cases[] = {
      {44100, 2205, 6, "-R44100", "-Wblackman"},
      {44100, 2205, 2, "-R44100", "-Whanning"},
      {22050.7f, 1103, 1, "-R22050", "-Wtriangular"},
  };
  for (const Case &c : cases) {
    NSA a(runPrefs(c.rate, c.window, c.type, 2205.0f / 221.0f, 1, 0, 0.05f));
    ASSERT_NO_THROW(a.init()) << c.windowArg;
    ASSERT_TRUE(a.isOpen());
    trn_2_103_6::TRNConfigInfo *h = a.handle();
    EXPECT_EQ(h->kind, 2);
    // These slots are the numbers inside "@0@" and "@1@,@2@" in the command line below, and the
    // indices into mRtParams in the next test. They have to be renumbered together.
    EXPECT_EQ(h->errorLevelSlot, 0);
    EXPECT_EQ(h->remixSlotA, 1);
    EXPECT_EQ(h->remixSlotB, 2);
    // The vectors are compared whole, so an added, dropped or reordered argument fails. 2205 / 221
    // is 9.9773755..., which is expected with six decimals.
    const std::vector<std::string> expected = {
        "trn",       "-nmt",    "-numC",     "1",           "-M" + std::to_string(c.window),
        "-Np1",      c.rateArg, "-oversamp", "9.977376",    c.windowArg,
        "-Imem",     "-A",      "-D1",       "-vu_errlev",  "@0@",
        "-vu_remix", "@1@,@2@", "-P0",       "--data_frame"};
    EXPECT_EQ(words(static_cast<Globals *>(h->engine)->mCommandLine), expected);
    a.deinit();
    EXPECT_FALSE(a.isOpen());
  }
}

TEST(NoiseSinusAnalyser, RealTimeValuesOfTheGainsAndTheErrorLevel)
{
  struct Case {
    float sinus, noise, error;
    // The level after clamping to 0..1: 1.5 becomes 1 and -0.2 becomes 0. The first case is
    // written 0.05f because the float widened to double differs from the double 0.05 by more than
    // the comparison allows.
    double errorUsed;
  } cases[] = {{1, 0, 0.05f, 0.05f}, {0, 1, 1.5f, 1.0}, {1, 0, -0.2f, 0.0}};
  for (const Case &c : cases) {
    NSA a(runPrefs(44100, 2205, 2, 2205.0f / 221.0f, c.sinus, c.noise, c.error));
    a.init();
    // A reference into the engine's own state, so it is read before deinit.
    const auto &rt = a.handle()->engine->mRtParams;
    ASSERT_GE(rt.size(), 3);
    EXPECT_DOUBLE_EQ(rt[0], c.errorUsed) << c.error;
    EXPECT_DOUBLE_EQ(rt[1], c.sinus);
    EXPECT_DOUBLE_EQ(rt[2], c.noise);
    a.deinit();
  }
}

TEST(NoiseSinusAnalyser, StartFailureCarriesTheEnginesMessage)
{
  // A window the engine refuses.
  NSA a(runPrefs(44100, -5, 2, 2.0f, 1, 0, 0.05f));
  const std::string e = thrownString([&] { a.init(); });
  // rfind with position 0 can match at the start alone, which makes this a test for a prefix.
  EXPECT_EQ(e.rfind("trn init error: <", 0), 0u) << e;
  EXPECT_EQ(e.back(), '>');
  EXPECT_FALSE(a.isOpen());
  // The plain text without a message.
  EXPECT_EQ(NSA::getTrnError("trn init error").rfind("trn init error", 0), 0u);
}

TEST(NoiseSinusAnalyser, FramesCollectedWhilePushingAndDraining)
{
  NSA a(runPrefs(44100, 2205, 2, 2205.0f / 221.0f, 1, 0, 0.05f));
  a.deinit(); // nothing without an engine
  a.init();
  // Fewer samples than a window: no frame.
  a.process(toVector(std::vector<float>(100, 0.1f)));
  EXPECT_TRUE(a.getResult().empty());
  const std::vector<float> x = sine(1000, 44100, 44100);
  a.process(toVector(x));
  const std::size_t pushed = a.getResult().size();
  // Window over oversampling gives a hop of 221, so about 190 hops fit after the first window:
  // (44200 - 2205) / 221. The bound of 150 leaves room for frames that the engine still holds.
  EXPECT_GT(pushed, 150u);
  for (const DoriXVector<float> &s : a.getResult())
    ASSERT_EQ(s.length, 4097);
  a.deinit(); // the frames still inside the engine
  // deinit appends the drained frames to the same result, which stays readable once the engine is
  // closed.
  EXPECT_GT(a.getResult().size(), pushed);
  a.clearResult();
  EXPECT_TRUE(a.getResult().empty());
}

// levelOf takes a power and levelByte a level in dB. The bytes span -116 to 0 dB, about 0.455 dB a
// step, and values outside are clamped: power 4 is about +6 dB and gives 255.
TEST(VUVAnalyser, LevelBytes)
{
  EXPECT_EQ(VUV::Analyser::levelOf(1.0f), 255);
  EXPECT_EQ(VUV::Analyser::levelOf(0.0f), 0);
  EXPECT_EQ(VUV::Analyser::levelOf(1e-20f), 0);
  EXPECT_EQ(VUV::Analyser::levelOf(4.0f), 255);
  EXPECT_EQ(VUV::Analyser::levelByte(-58.0f), 128);
  EXPECT_EQ(VUV::Analyser::levelByte(-116.0f), 0);
  EXPECT_EQ(VUV::Analyser::levelByte(0.0f), 255);
  // Converting a NaN to an integer is undefined in C++, so it needs a fixed result of its own.
  EXPECT_EQ(VUV::Analyser::levelOf(NAN), 0);
  EXPECT_EQ(VUV::Analyser::levelOf(INFINITY), 255);
  // Every byte is the truncation of 255 (1 - L / -116) + 0.5 of the level.
  for (float L = -116; L <= 0; L += 0.25f)
    EXPECT_EQ(VUV::Analyser::levelByte(L), int(255.0 * (1.0 - L / -116.0) + 0.5)) << L;
}

TEST(VUVAnalyser, ApproximationOfTheLevel)
{
  double worst = 0;
  for (double e = -12; e <= 0; e += 0.001) {
    // The exact level is taken from the same rounded float, so the rounding of p does not count as
    // an error of the approximation.
    const float p = static_cast<float>(std::pow(10.0, e));
    worst =
        std::max(worst, std::fabs(VUV::Analyser::approximateDb(p) - 10 * std::log10(double(p))));
  }
  // 0.05 dB is about a ninth of one byte step, so the approximation can move a byte by one near a
  // rounding edge but not further.
  EXPECT_LT(worst, 0.05);
}

namespace {

Preferences::VUVPreferences smallVuv()
{
  Preferences p;
  p.setSampleRate(8000);
  p.setVUVMaxFreq(4000);
  p.vuv.bandCount = 6;
  return p.vuv;
}

} // namespace

TEST(VUVAnalyser, WindowHopFftAndTimes)
{
  VUV::Analyser a(Preferences().vuv);
  EXPECT_EQ(a.windowLength, 2205);
  EXPECT_EQ(a.hopLength, 221);
  EXPECT_EQ(a.fftSize, 8192);
  EXPECT_EQ(a.filterBank.rows, 40);
  EXPECT_EQ(a.filterBank.cols, 4097);
  // 2 / sum of the Hann window.
  const DoriXVector<double> w = h(2205);
  // For this window the sum is (2205 + 1) / 2 = 1103, which makes the scale about 0.00181.
  double s = 0;
  for (int i = 0; i < w.length; ++i)
    s += w[i];
  EXPECT_FLOAT_EQ(a.amplitudeScale, static_cast<float>(2.0 / s));

  for (int f = 0; f < 3; ++f) {
    a.sinusFrames.push_back(VUV::LevelFrame(4097, 10));
    a.noiseFrames.push_back(VUV::LevelFrame(4097, 10));
  }
  // No engine was started: getResult works from the level frames alone. Times follow the whole hop
  // of 221 samples, so frame 1 is at 5.011 ms and not at 5 ms.
  const VUV::Return r = a.getResult();
  ASSERT_EQ(r.times.length, 3);
  for (int f = 0; f < 3; ++f)
    EXPECT_FLOAT_EQ(r.times[f], 221.0f * f / 44100.0f);
  a.clearResult();
  EXPECT_EQ(a.getResult().times.length, 0);
  EXPECT_EQ(a.getResult().voicing.cols, 0);
}

// Per band, the share of sinusoidal level energy, scaled by the band's
// filter peak over the largest; 0 where both are 0.
TEST(VUVAnalyser, BandRatiosAgainstClosedForm)
{
  VUV::Analyser a(smallVuv());
  const int K = a.filterBank.cols, B = a.filterBank.rows;
  ASSERT_EQ(K, a.fftSize / 2 + 1);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> u(0, 255);
  for (int f = 0; f < 4; ++f) {
    VUV::LevelFrame s(static_cast<std::size_t>(K)), v(static_cast<std::size_t>(K));
    for (int k = 0; k < K; ++k) {
      s[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(u(rng));
      v[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(u(rng));
    }
    if (f == 3) // both silent
      std::fill(s.begin(), s.end(), 0), std::fill(v.begin(), v.end(), 0);
    a.sinusFrames.push_back(s);
    a.noiseFrames.push_back(v);
  }
  const VUV::Return r = a.getResult();
  ASSERT_EQ(r.voicing.rows, B);
  ASSERT_EQ(r.voicing.cols, 4);
  double wmax = 0;
  std::vector<double> peak(static_cast<std::size_t>(B), 0);
  for (int b = 0; b < B; ++b) {
    for (int k = 0; k < K; ++k)
      peak[static_cast<std::size_t>(b)] =
          std::max<double>(peak[static_cast<std::size_t>(b)], a.filterBank(b, k));
    wmax = std::max(wmax, peak[static_cast<std::size_t>(b)]);
  }
  int unscaled = 0;
  for (int b = 0; b < B; ++b)
    unscaled += peak[static_cast<std::size_t>(b)] == wmax;
  EXPECT_EQ(unscaled, 1); // the mel bands widen: one band has the largest peak
  for (int f = 0; f < 4; ++f)
    for (int b = 0; b < B; ++b) {
      // The level bytes themselves are squared and weighted, without going back from dB to power.
      // In a single bin, 200 against 100 gives 40000 / 50000 = 0.8 before the peak scaling.
      double es = 0, ev = 0;
      for (int k = 0; k < K; ++k) {
        const double qs = a.sinusFrames[std::size_t(f)][std::size_t(k)];
        const double qv = a.noiseFrames[std::size_t(f)][std::size_t(k)];
        es += a.filterBank(b, k) * qs * qs;
        ev += a.filterBank(b, k) * qv * qv;
      }
      // Without the test for zero the silent frame would give 0 / 0, a NaN.
      const double expected = es + ev == 0 ? 0 : es / (es + ev) * peak[std::size_t(b)] / wmax;
      EXPECT_NEAR(r.voicing(b, f), expected, 1e-5) << b << " " << f;
    }
}

TEST(VUVAnalyser, ConfigurationErrors)
{
  // The converter and the constructor refuse the same type with different texts, "unrecognised
  // window" and "unrecognised window type", so the text tells which one threw.
  EXPECT_EQ(roraditest::thrownCString([] { VUV::Analyser::windowTypeConverter(3); }),
            "unrecognised window");
  EXPECT_EQ(VUV::Analyser::windowTypeConverter(0), 2);
  EXPECT_EQ(VUV::Analyser::windowTypeConverter(1), 6);
  EXPECT_EQ(VUV::Analyser::windowTypeConverter(2), 1);
  Preferences::VUVPreferences p = smallVuv();
  p.windowType = static_cast<WindowType>(3);
  EXPECT_EQ(roraditest::thrownCString([&] { VUV::Analyser a(p); }), "unrecognised window type");
  p = smallVuv();
  p.filterBankType = 3;
  EXPECT_EQ(roraditest::thrownCString([&] { VUV::Analyser a(p); }),
            "unrecognised filter bank type");

  VUV::Analyser a(smallVuv());
  p = smallVuv();
  p.windowType = static_cast<WindowType>(3);
  EXPECT_EQ(roraditest::thrownCString([&] { a.setPreferences(p); }), "unrecognised window type");
  // The analyser was built with a valid type. That init now fails shows that the refused
  // setPreferences left the bad type in place.
  EXPECT_EQ(roraditest::thrownCString([&] { a.init(); }), "unrecognised window");
  EXPECT_FALSE(a.sinusAnalyser.isOpen());

  // No band: the largest band peak of none.
  p = smallVuv();
  // The constructor accepts zero bands; the error appears when getResult looks for the largest
  // peak.
  p.bandCount = 0;
  VUV::Analyser none(p);
  none.sinusFrames.push_back(VUV::LevelFrame(std::size_t(none.fftSize / 2 + 1), 1));
  none.noiseFrames.push_back(VUV::LevelFrame(std::size_t(none.fftSize / 2 + 1), 1));
  try {
    none.getResult();
    ADD_FAILURE() << "no error";
  } catch (const dorix::error &e) {
    EXPECT_NE(std::string(e.what()).find("min/max_elem called for empty vector \n"),
              std::string::npos)
        << e.what();
  }
}
