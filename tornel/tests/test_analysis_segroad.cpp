// The analysis of the syllable segmentation road end to end: a 1 kHz sine
// through the module's 19 arguments gives numpy's amplitudes, frequencies
// at 1000 Hz on the main lobe, its lobe classed sinusoidal and phase-coded
// to its peak, no voiced/unvoiced estimate; silence gives zero frames; two
// engines on two threads agree bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "segroad_run.h"
#include "testing/python.h"
#include "tornel/analysis/AnaFrame.h"
#include "tornel/analysis/analyse-fft.h"

namespace {

using namespace trn_2_103_6;
using trntest::RoadFrame;
using trntest::runSegmentationRoad;

// Sends whole signals through the engine and checks the frames that come back, mostly against
// numpy working on the same samples, window or amplitudes. In a frame's data the amplitudes are
// the even entries, and its time is the centre of its window, from which the tests derive the
// first sample. A test that needs the engine's window or settings asks for the handle, copies the
// values out and only then shuts the engine down. The string here is put before a Python snippet
// and runs the reference script, so that the snippet can call its functions.
const std::string kRef =
    std::string("exec(open('") + TORNEL_SOURCE_DIR + "/tests/sinpeaks_ref.py').read())\n";

std::vector<float> sine(int n)
{
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x[std::size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000 * i / 44100.0));
  return x;
}

TEST(SegmentationRoad, SineThroughTheModulesArguments)
{
  const std::vector<float> x = sine(44100);
  P_handle *h = nullptr;
  const std::vector<RoadFrame> frames = runSegmentationRoad(x, 0.1, 1, 1, &h);
  Globals *g = static_cast<Globals *>(h);
  ASSERT_GT(frames.size(), 190u);
  const SWindow &w = g->mWindows[0].back();
  ASSERT_EQ(w.size(), 2205);
  const int N = g->mAnalysisParams[0].mFftSize;
  ASSERT_EQ(N, 8192);
  // A copy, because w refers into the engine that the next line shuts down; it must not be used
  // after that.
  const std::vector<float> win(w.mWin.data, w.mWin.data + w.size());
  shutdown(h);
  // Frames wholly inside the sine, every tenth.
  std::vector<float> starts;
  std::vector<const RoadFrame *> picked;
  for (const RoadFrame &f : frames) {
    // The window reaches (2205 - 1) / 2 = 1102 samples to each side of its centre, so a frame at
    // 0.05 s starts at sample 1103. The step is 2205 / 9.977376 = 221 samples, so s / 221 numbers
    // the frames and the remainder picks every tenth.
    const long s = std::lround(f.time * 44100 - (2205 - 1) / 2.0);
    if (s >= 0 && s + 2205 <= 44100 && picked.size() < 40 && (s / 221) % 10 == 0) {
      starts.push_back(float(s));
      // The pointers stay valid because frames is const and never grows.
      picked.push_back(&f);
    }
  }
  ASSERT_GT(picked.size(), 10u);
  const std::vector<double> ref =
      tavotest::numpy("x = ins[0].astype(np.float64); w = ins[1].astype(np.float64); res = []\n"
                      "for s in ins[2].astype(int):\n"
                      "    res.append(np.abs(np.fft.rfft(x[s:s + w.size] * w, 8192)))\n"
                      "out = np.concatenate(res)",
                      {x, win, starts});
  const int bins = N / 2 + 1;
  ASSERT_EQ(ref.size(), picked.size() * std::size_t(bins));
  for (std::size_t j = 0; j < picked.size(); ++j) {
    const RoadFrame &f = *picked[j];
    ASSERT_EQ(f.data.size(), std::size_t(N + 2));
    double peak = 0, worst = 0;
    int top = 0;
    // The highest bin is taken from numpy's spectrum, so the checks below do not lean on the
    // engine's own peak.
    for (int k = 0; k < bins; ++k) {
      const double r = ref[j * bins + std::size_t(k)];
      if (r > peak) {
        peak = r;
        top = k;
      }
    }
    for (int k = 0; k < bins; ++k)
      worst =
          std::max(worst, std::fabs(f.data[std::size_t(2 * k)] - ref[j * bins + std::size_t(k)]));
    EXPECT_LT(worst, 1e-4 * peak) << j;
    // 1000 Hz lies at 1000 * 8192 / 44100 = 185.8 bins, so the peak has to fall on 185 to 187.
    EXPECT_GE(top, 185);
    EXPECT_LE(top, 187);
    for (int k = 185; k <= 187; ++k)
      EXPECT_NEAR(f.fre[std::size_t(k)], 1000.0, 0.5) << j << " bin " << k;
    ASSERT_EQ(f.classes.size(), std::size_t(bins));
    ASSERT_EQ(f.codes.size(), std::size_t(bins));
    // A code is the distance from its bin to the peak: with the peak at 186, bin 182 carries 4 and
    // bin 190 carries -4. Four bins to each side stay inside the main lobe, which for this window
    // reaches about 3 * 8192 / 2205 = 11 bins.
    for (int k = top - 4; k <= top + 4; ++k) {
      EXPECT_EQ(f.classes[std::size_t(k)], 63) << j << " bin " << k;
      EXPECT_EQ(k + f.codes[std::size_t(k)], top) << j << " bin " << k;
    }
    EXPECT_EQ(f.vuf, -4.0) << j;
  }
  // Every coded frame passes the coding check; no frame carries an estimate.
  for (const RoadFrame &f : frames) {
    dorix::DoriXVectorDC<signed char> c;
    c.resize(int(f.codes.size()));
    for (std::size_t k = 0; k < f.codes.size(); ++k)
      c[int(k)] = static_cast<signed char>(f.codes[k]);
    EXPECT_NO_THROW(check_phase_coding("road", c, dorix::DoriXVectorDC<dorix::BoolEl>()));
    EXPECT_EQ(f.vuf, -4.0);
  }
}

TEST(SegmentationRoad, SilenceGivesZeroFrames)
{
  const std::vector<RoadFrame> frames =
      runSegmentationRoad(std::vector<float>(22050, 0.0f), 0.1, 1, 1);
  ASSERT_GT(frames.size(), 50u);
  for (const RoadFrame &f : frames) {
    EXPECT_TRUE(f.zero) << f.time;
    // Absolute values cannot cancel, so a sum of 0 means that each amplitude is 0.
    float sum = 0;
    for (std::size_t k = 0; k < f.data.size(); k += 2)
      sum += std::fabs(f.data[k]);
    EXPECT_EQ(sum, 0.0f) << f.time;
  }
}

TEST(SegmentationRoad, TwoEnginesOnTwoThreadsAgree)
{
  const std::vector<float> x = sine(22050);
  std::vector<RoadFrame> a, b;
  // Each thread fills its own vector and both only read x; the results are looked at after both
  // joins.
  std::thread ta([&] { a = runSegmentationRoad(x, 0.1, 1, 1); });
  std::thread tb([&] { b = runSegmentationRoad(x, 0.1, 1, 1); });
  ta.join();
  tb.join();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 90u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].time, b[i].time);
    ASSERT_EQ(a[i].data.size(), b[i].data.size());
    // Compares bits and not values, so even 0.0 and -0.0 would differ. The sizes have to be equal
    // first, since the length is taken from a alone.
    EXPECT_EQ(std::memcmp(a[i].data.data(), b[i].data.data(), a[i].data.size() * sizeof(float)), 0)
        << i;
    EXPECT_EQ(a[i].classes, b[i].classes) << i;
    EXPECT_EQ(a[i].codes, b[i].codes) << i;
  }
}

// The remix of the road: sinusoid and noise gains (1, 0) and (0, 1) add up
// to (1, 1) in every bin of every frame; the sine keeps its peak with the
// sinusoid gain and loses it with the noise gain.
TEST(SegmentationRoad, RemixGainsSplitTheSpectrum)
{
  // The fixed seed makes the signal the same on each run, and the three analyses share it, so they
  // differ only in their gains.
  std::mt19937 rng(3);
  std::normal_distribution<float> d(0.0f, 0.005f); // -40 dB under the sine's 0.5
  std::vector<float> x = sine(88200);
  for (float &v : x)
    v += d(rng);
  const std::vector<RoadFrame> both = runSegmentationRoad(x, 0.1, 1, 1);
  const std::vector<RoadFrame> sin = runSegmentationRoad(x, 0.1, 1, 0);
  const std::vector<RoadFrame> noise = runSegmentationRoad(x, 0.1, 0, 1);
  ASSERT_GT(both.size(), 390u);
  ASSERT_EQ(sin.size(), both.size());
  ASSERT_EQ(noise.size(), both.size());
  int checked = 0;
  for (std::size_t i = 0; i < both.size(); ++i) {
    const std::vector<float> &c = both[i].data;
    ASSERT_EQ(sin[i].data.size(), c.size());
    ASSERT_EQ(noise[i].data.size(), c.size());
    float peak = 0;
    int top = 0;
    for (std::size_t k = 0; k < c.size(); k += 2)
      if (c[k] > peak) {
        peak = c[k];
        top = int(k / 2);
      }
    double worst = 0;
    // The error is relative to each bin's own amplitude; the floor of 1e-30 avoids a division by
    // zero in an empty bin.
    for (std::size_t k = 0; k < c.size(); k += 2)
      worst = std::max(worst, std::fabs(double(sin[i].data[k]) + noise[i].data[k] - c[k]) /
                                  std::max(double(c[k]), 1e-30));
    EXPECT_LT(worst, 1e-6) << "frame " << i;
    // Frames that reach past either end of the signal count for the sum above but not for the peak
    // levels.
    const long s0 = std::lround(both[i].time * 44100 - (2205 - 1) / 2.0);
    if (s0 < 0 || s0 + 2205 > 88200)
      continue;
    ++checked;
    // Levels at the peak bin of the full mix: above -1 dB means more than 0.89 of the amplitude is
    // kept, below -10 dB less than 0.32.
    const double dbSin = 20 * std::log10(sin[i].data[std::size_t(2 * top)] / peak);
    const double dbNoise = 20 * std::log10(noise[i].data[std::size_t(2 * top)] / peak);
    EXPECT_GT(dbSin, -1.0) << "frame " << i;
    EXPECT_LT(dbNoise, -10.0) << "frame " << i;
  }
  // About (88200 - 2205) / 221 = 389 steps fit inside the signal; the count shows that the loop
  // did not skip most frames.
  EXPECT_GT(checked, 380);
}

// With "-shape" the analysis estimates the voiced/unvoiced frequency: for
// harmonics of 150 Hz up to 3 kHz over noise 30 dB down, each frame's final
// frequency is the median of numpy's raw estimates from the frames' own
// amplitudes and classes within half a window, and lies between 2.5 and
// 4.5 kHz on voiced frames; silence gives 0.
TEST(SegmentationRoad, VoicedUnvoicedFrequencyWithShape)
{
  trntest::roadInit();
  const trntest::Args args = {
      "trn",       "-nmt",     "-numC",      "1",           "-M2205",     "-Np1", "-R44100",
      "-oversamp", "9.977376", "-Wblackman", "-Imem",       "-A",         "-D1",  "-vu_errlev",
      "@0@",       "-shape",   "1",          "-output_vuf", "-vu_nument", "6",    "-vu_rth",
      "0.3",       "-vu_fr",   "4000,12000", "-vu_fac",     "1",          "-P0",  "--data_frame"};
  std::mt19937 rng(4);
  std::normal_distribution<float> d(0.0f, 1.0f);
  // One second of sound, then half a second of exact zeros.
  std::vector<float> x(44100 + 22050, 0.0f);
  for (int i = 0; i < 44100; ++i) {
    double v = 0;
    for (int h = 1; h * 150 <= 3000; ++h)
      v += 0.1 * std::sin(2 * M_PI * 150 * h * i / 44100.0 + h);
    // 0.0316 is -30 dB as a factor, taken from the 0.1 amplitude of one harmonic.
    x[std::size_t(i)] = float(v) + 0.1f * 0.0316f * d(rng);
  }
  P_handle *h = nullptr;
  const std::vector<RoadFrame> frames = trntest::runRoad(args, {0.1}, x, &h);
  Globals *g = static_cast<Globals *>(h);
  const Fft *fft = g->mFftAnalysers[0];
  ASSERT_NE(fft, nullptr);
  ASSERT_TRUE(fft->mVufEnabled);
  // Read before the shutdown, because fft and g belong to the engine.
  const float lobe = fft->mMainLobeWidth, bw = fft->mBinWidth, noiseThresh = g->mVuNoiseThresh;
  shutdown(h);
  ASSERT_GT(frames.size(), 250u);
  std::vector<float> amps, classes, times, zeros;
  for (const RoadFrame &f : frames) {
    for (std::size_t k = 0; k < f.data.size(); k += 2)
      amps.push_back(f.data[k]);
    for (int c : f.classes)
      classes.push_back(float(c));
    times.push_back(float(f.time));
    zeros.push_back(f.zero ? 1.0f : 0.0f);
    ASSERT_EQ(f.classes.size() * 2, f.data.size());
  }
  // Each frame has 8192 / 2 + 1 = 4097 bins, which lets the flat lists be cut back into rows. The
  // median reaches h = 0.025 s to each side. The result holds the final values first and the raw
  // ones after them, hence twice the number of frames.
  const std::vector<double> ref = tavotest::numpy(
      kRef + "nb = 4097; A = ins[0].reshape(-1, nb); C = ins[1].reshape(-1, nb)\n"
             "p = ins[4]; raws = []\n"
             "for a, c, z in zip(A, C, ins[3]):\n"
             "    raws.append(0.0 if z else vuf_raw(a, c, p[0], p[1], 8192, 44100, 6, 0.3, 4000, "
             "12000, p[2]))\n"
             "h = 2205 * 0.125 * 4 / 44100\n"
             "out = vuf_final(ins[2].astype(np.float64), raws, ins[3], h, 1.0) + raws",
      {amps, classes, times, zeros, {lobe, bw, noiseThresh}});
  ASSERT_EQ(ref.size(), 2 * frames.size());
  int voiced = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const RoadFrame &f = frames[i];
    EXPECT_NEAR(f.vuf, ref[i], 1e-3) << "frame " << i << " at " << f.time;
    if (f.zero) {
      // A window lies wholly in the silence from 1.025 s on, and the median looks back another
      // 0.025 s, so voiced frames no longer count after 1.05 s.
      if (f.time > 1.06) { // half a window into the silence
        EXPECT_EQ(f.vuf, 0.0) << i;
      }
      continue;
    }
    // Stays 0.06 s away from both ends of the sound, where window and median would reach beyond
    // it.
    if (f.time > 0.06 && f.time < 0.94) {
      ++voiced;
      EXPECT_GE(f.vuf, 2500.0) << i;
      EXPECT_LE(f.vuf, 4500.0) << i;
    }
  }
  EXPECT_GT(voiced, 150);
}

} // namespace
