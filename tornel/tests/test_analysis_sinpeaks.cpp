// Sinusoid classification and its noise calibration: the generator against
// glibc's drand48, the calibrated thresholds against a numpy replay, the
// threshold read-out, the per-peak rules on hand-made frames, the share of
// white-noise peaks passing at a given error level, and error levels that
// change between blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/sinpeaks_internal.h"
#include "analysis_rig.h"
#include "sinpeaks_fixture.h"
#include "testing/python.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"

namespace {

using trntest::addLobe;
using trntest::addWide;
using trntest::AnalysisRig;
using trntest::fillFrame;

const std::string kRef =
    std::string("exec(open('") + TORNEL_SOURCE_DIR + "/tests/sinpeaks_ref.py').read())\n";

void remix(AnalysisRig &r)
{
  r.p.mVuRemix = "1,1";
  r.p.mEncoding = 2048;
}

TEST(SinCalibration, GeneratorIsDrand48)
{
  std::uint64_t x = 0x1330E;
  std::vector<float> ours;
  std::vector<double> exact;
  for (int i = 0; i < 1000; ++i) {
    exact.push_back(trn_internal::draw(x, 1.0 / 2147483648.0));
    ours.push_back(static_cast<float>(exact.back()));
  }
  EXPECT_NEAR(exact[0], 0.041630344, 1e-9);
  EXPECT_NEAR(exact[1], 0.454492444, 1e-9);
  EXPECT_NEAR(exact[2], 0.834817218, 1e-9);
  const std::vector<double> ref =
      tavotest::numpy("import ctypes\nlibc = ctypes.CDLL('libc.so.6')\n"
                      "libc.drand48.restype = ctypes.c_double\nlibc.srand48(1)\n"
                      "out = [libc.drand48() for _ in range(1000)]\n",
                      {{0.0f}});
  ASSERT_EQ(ref.size(), 1000u);
  for (int i = 0; i < 1000; ++i) // glibc keeps 48 bits, the engine 31
    ASSERT_NEAR(exact[std::size_t(i)], ref[std::size_t(i)], 4.7e-10) << i;
}

// The calibration of a rig against the numpy replay of the same steps.
TEST(SinCalibration, ThresholdsEqualTheNumpyReplay)
{
  for (const char *window : {"hanning", "blackman"}) {
    AnalysisRig r(1024, 2048, 256, remix, 44100, window);
    Fft &f = r.fft();
    ASSERT_EQ(r.g.mWindows[0].size(), 1u);
    const SWindow &w = r.g.mWindows[0][0];
    const std::vector<float> win(w.mWin.data, w.mWin.data + w.size());
    const std::vector<double> ref = tavotest::numpy(
        kRef + "th, noise, edges, prob = calibrate(ins[0], 2048, ins[1][0], 6, f32(0.1))\n"
               "out = np.concatenate([[th, noise, len(edges)], edges, prob])",
        {win, {f.mMainLobeWidth}});
    ASSERT_GT(ref.size(), 3u);
    EXPECT_NEAR(r.g.mVuNbdThresh, ref[0], 1e-6) << window;
    EXPECT_NEAR(r.g.mVuNoiseThresh, ref[1], 1e-6) << window;
    const int n = int(ref[2]);
    ASSERT_EQ(r.g.mNbdEdges.length, n);
    ASSERT_EQ(r.g.mvNoiseNBDProb.length, n);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(r.g.mNbdEdges[k], float(ref[std::size_t(3 + k)])) << k;
      EXPECT_NEAR(r.g.mvNoiseNBDProb[k], ref[std::size_t(3 + n + k)], 1e-4) << k;
    }
    EXPECT_EQ(r.g.mVuCurErrLevel, 0.1f);
    EXPECT_EQ(r.g.mVuNbdFadeDelta, 0.0f);
    // Error level 0 and 1: the first and the last kept edge.
    EXPECT_EQ(trn_internal::nbdThreshold(r.g.mNbdEdges, r.g.mvNoiseNBDProb, 0.0f),
              r.g.mNbdEdges[0]);
    EXPECT_EQ(trn_internal::nbdThreshold(r.g.mNbdEdges, r.g.mvNoiseNBDProb, 1.0f),
              r.g.mNbdEdges[n - 1]);
    EXPECT_EQ(r.g.mvNoiseNBDProb[n - 1], 1.0f);
  }
}

TEST(SinCalibration, SameAcrossEnginesAndRunsAndChannelZeroOnly)
{
  AnalysisRig a(1024, 2048, 256, remix), b(1024, 2048, 256, remix);
  EXPECT_EQ(a.g.mVuNbdThresh, b.g.mVuNbdThresh);
  EXPECT_EQ(a.g.mVuNoiseThresh, b.g.mVuNoiseThresh);
  // A reset keeps the tables; a second analyser of the engine draws nothing.
  const std::uint64_t state = a.fft().mNoiseRng;
  a.ana->reset();
  EXPECT_EQ(a.fft().mNoiseRng, state);
  EXPECT_EQ(a.g.mVuNbdThresh, b.g.mVuNbdThresh);
  Fft other(a.ana.get(), 1);
  EXPECT_EQ(other.mNoiseRng, 0x1330Eu);
  // Without any step that needs the classes, no calibration.
  AnalysisRig plain(1024, 2048, 256);
  EXPECT_EQ(plain.g.mNbdEdges.length, 0);
  EXPECT_EQ(plain.fft().mNoiseRng, 0x1330Eu);
}

TEST(SinCalibration, BandOfHalfTheSpectrumFailsBeforeAnyDraw)
{
  AnalysisRig r(1024, 2048, 256, remix);
  Fft &f = r.fft();
  const std::uint64_t state = f.mNoiseRng;
  const int kept = r.g.mNbdEdges.length;
  const float lobe = 4.0f;
  f.mVuNumEnt = 1024 / lobe; // rint(numEnt * lobe) = N/2
  try {
    f.adaptSinThresholds(1024, lobe);
    FAIL() << "no error";
  } catch (const trn_2_103_6::ParameterError &e) {
    EXPECT_NE(std::string(e.what()).find(LookupMessage("analyse-fft:vu_nument_too_small")),
              std::string::npos);
  }
  EXPECT_EQ(f.mNoiseRng, state);
  EXPECT_EQ(r.g.mNbdEdges.length, kept);
  f.mVuNumEnt = 600 / lobe; // fits
  f.adaptSinThresholds(1024, lobe);
  EXPECT_NE(f.mNoiseRng, state);
}

TEST(SinCalibration, ThresholdReadOut)
{
  using trn_internal::nbdThreshold;
  dorix::DoriXVector<float> e, p;
  EXPECT_THROW(nbdThreshold(e, p, 0.5f), dorix::error); // empty
  e.resize(3);
  p.resize(2);
  EXPECT_THROW(nbdThreshold(e, p, 0.5f), dorix::error); // lengths
  p.resize(3);
  const float edges[] = {0.1f, 0.2f, 0.3f}, probs[] = {0.2f, 0.6f, 0.6f};
  for (int k = 0; k < 3; ++k) {
    e[k] = edges[k];
    p[k] = probs[k];
  }
  struct Row {
    float level, want;
  } rows[] = {{0.0f, 0.1f}, {0.2f, 0.1f}, {0.4f, 0.15f}, {0.6f, 0.3f}, {1.0f, 0.3f}};
  for (const Row &row : rows)
    EXPECT_NEAR(nbdThreshold(e, p, row.level), row.want, 1e-7) << row.level;
  // A flat step gives its lower edge.
  p[2] = 0.6000001f;
  EXPECT_EQ(nbdThreshold(e, p, 0.60000005f), 0.2f);
  e.resize(1);
  p.resize(1);
  EXPECT_EQ(nbdThreshold(e, p, 0.9f), 0.1f);
}

// Classification of hand-made frames at a fixed threshold.
struct Classified {
  std::vector<int> classes;
  std::vector<int> bounds;
  int first;
  float energy;
};

Classified classify(AnalysisRig &r, const std::vector<float> &amp, float thresh, float fade,
                    bool end = false)
{
  Fft &f = r.fft();
  r.g.mVuNbdThresh = thresh;
  r.g.mVuNbdFadeDelta = fade;
  AnaFrame a(2048 + 2, 2048, false);
  fillFrame(f, a, amp, 2048);
  a.mvBinClass.resize(a.mAmp.length);
  for (int k = 0; k < a.mvBinClass.length; ++k)
    a.mvBinClass[k] = 7;
  a.fhead.mEndOfStream = end;
  Classified c;
  c.first = 99;
  c.energy = -1;
  f.classifySinusoidsNew(&a, a.mvBinClass, c.first, c.energy, a.mvRegionBounds);
  for (int k = 0; k < a.mvBinClass.length; ++k)
    c.classes.push_back(a.mvBinClass[k]);
  for (int k = 0; k < a.mvRegionBounds.length; ++k)
    c.bounds.push_back(a.mvRegionBounds[k]);
  return c;
}

TEST(SinClassification, PeakRules)
{
  AnalysisRig r(1024, 2048, 256, remix);
  const int nb = 1025;
  // A background of wide peaks (noise at a threshold of 0.1); a narrow lobe
  // of (0.01, 0.5, 1, 0.5, 0.01) between them has the NBD 1/15.
  auto base = [] {
    std::vector<float> a(std::size_t(nb), 0.0f);
    for (int c = 3; c + 3 < nb; c += 7)
      addWide(a, c, 0.3f);
    return a;
  };
  {
    std::vector<float> a = base();
    addLobe(a, 40, 1.0f);
    const Classified c = classify(r, a, 0.1f, 0.0f);
    EXPECT_EQ(c.classes[40], 63);
    EXPECT_EQ(c.classes[38], 63);
    EXPECT_EQ(c.classes[80], 0);
    EXPECT_FLOAT_EQ(c.energy, 1.0f);
    // The first sinusoidal bin is the start of the lobe's region.
    EXPECT_EQ(c.classes[std::size_t(c.first)], 63);
    EXPECT_EQ(c.classes[std::size_t(c.first - 1)], 0);
  }
  {
    // A lobe at bin 1 (the spectrum falls from bin 1 to 2) is never classed.
    std::vector<float> a = base();
    a[0] = 0.5f;
    a[1] = 1.0f;
    a[2] = 0.5f;
    a[3] = 0.01f;
    addLobe(a, 40, 1.0f);
    const Classified c = classify(r, a, 0.1f, 0.0f);
    EXPECT_EQ(c.classes[1], 0);
    EXPECT_EQ(c.classes[40], 63);
  }
  {
    // Below 2^-23 / 100 of the frame maximum: noise whatever its shape.
    std::vector<float> a = base();
    for (float &v : a)
      v *= 1e-12f;
    addLobe(a, 40, 1.0f);
    addLobe(a, 200, 1.1e-9f);
    addLobe(a, 300, 1.3e-9f);
    const Classified c = classify(r, a, 0.1f, 0.0f);
    EXPECT_EQ(c.classes[200], 0);
    EXPECT_EQ(c.classes[300], 63);
  }
  {
    // Fade: NBD 1/15 lies 0.0333 below a threshold of 0.1; a fade width of
    // 0.05 gives trunc(0.0333 * 62.9 / 0.05) = 41.
    std::vector<float> a = base();
    addLobe(a, 40, 1.0f);
    const Classified c = classify(r, a, 0.1f, 0.05f);
    EXPECT_EQ(c.classes[40], int(std::trunc((0.1f - 1.0f / 15) * (62.9f / 0.05f))));
    const Classified noFade = classify(r, a, 0.1f, 0.0f);
    EXPECT_EQ(noFade.classes[40], 63);
  }
  {
    // The minimum between a sinusoid and the noise peak after it goes to the
    // sinusoid: its class and the boundary move up one bin.
    std::vector<float> a = base();
    addLobe(a, 40, 1.0f);
    AnaFrame probe(2050, 2048, false);
    fillFrame(r.fft(), probe, a, 2048);
    int shared = -1, idx = -1;
    for (int i = 0; i + 1 < probe.mvMaxPos.length; ++i)
      if (probe.mvMaxPos[i] == 40) {
        shared = probe.mvMinPos[i + 1];
        idx = i + 1;
      }
    ASSERT_GT(idx, 0);
    const Classified c = classify(r, a, 0.1f, 0.0f);
    EXPECT_EQ(c.classes[std::size_t(shared)], 63);
    EXPECT_EQ(c.classes[std::size_t(shared + 1)], 0);
    EXPECT_EQ(c.bounds[std::size_t(idx)], shared + 1);
  }
  {
    // No peaks, and the end-of-stream frame: nothing classed; the end frame
    // keeps its old classes.
    const Classified flat = classify(r, std::vector<float>(std::size_t(nb), 0.0f), 0.1f, 0.0f);
    EXPECT_EQ(flat.first, -1);
    EXPECT_EQ(flat.energy, 0.0f);
    for (int v : flat.classes)
      EXPECT_EQ(v, 0);
    std::vector<float> a = base();
    addLobe(a, 40, 1.0f);
    const Classified end = classify(r, a, 0.1f, 0.0f, true);
    EXPECT_EQ(end.first, -1);
    EXPECT_EQ(end.classes[40], 7);
  }
}

std::vector<float> whiteNoise(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float &v : x)
    v = d(rng);
  return x;
}

// Share of the peaks of white noise (other noise than the calibration's)
// whose maximum gets class 63.
TEST(SinClassification, WhiteNoiseShareFollowsTheErrorLevel)
{
  const std::vector<float> x = whiteNoise(44100 * 2, 5);
  for (float level : {0.05f, 0.1f, 0.3f}) {
    AnalysisRig r(1024, 2048, 256, [level](AnalysisRig &rig) {
      remix(rig);
      rig.p.mVuErrLev = std::to_string(level);
    });
    long peaks = 0, sin = 0;
    for (int i = 0; i < 300; ++i) {
      r.load(x);
      ASSERT_EQ(r.push(), 0);
      const AnaFrame &out = r.out();
      const int start = out.mAmp[1] > out.mAmp[2] ? 1 : 0;
      for (int p = start; p < out.mvMaxPos.length; ++p) {
        ++peaks;
        sin += out.mvBinClass[out.mvMaxPos[p]] == 63;
      }
    }
    ASSERT_GT(peaks, 40000);
    EXPECT_NEAR(double(sin) / double(peaks), level, 0.01) << level;
  }
}

// A real-time error level changed between blocks re-derives both
// thresholds; two channels with a time-varying level run.
TEST(SinClassification, ChangedErrorLevelRederivesTheThresholds)
{
  AnalysisRig r(1024, 2048, 256, [](AnalysisRig &rig) {
    remix(rig);
    rig.p.mVuErrLev = "@3@,@4@";
  });
  Fft &f = r.fft();
  const std::vector<float> x = whiteNoise(44100, 6);
  auto &rt = r.g.mRtParams;
  ASSERT_GE(rt.length, 5);
  EXPECT_EQ(r.g.mVuCurErrLevel, 0.1f);
  const float t01 = r.g.mVuNbdThresh;
  EXPECT_EQ(r.g.mVuNbdFadeDelta,
            t01 - trn_internal::nbdThreshold(r.g.mNbdEdges, r.g.mvNoiseNBDProb, 0.1f));
  rt[3] = 0.3;
  rt[4] = 0.1;
  r.in.fhead.mvRtParams = rt;
  r.load(x);
  ASSERT_EQ(r.push(), 0);
  EXPECT_EQ(r.g.mVuCurErrLevel, 0.3f);
  const float t03 = trn_internal::nbdThreshold(r.g.mNbdEdges, r.g.mvNoiseNBDProb, 0.3f);
  EXPECT_EQ(r.g.mVuNbdThresh, t03);
  EXPECT_GT(t03, t01);
  EXPECT_EQ(r.g.mVuNbdFadeDelta,
            t03 - trn_internal::nbdThreshold(r.g.mNbdEdges, r.g.mvNoiseNBDProb, 0.2f));
  (void)f;
  // Two channels sharing the engine's tables, the level varying per block.
  AnalysisRig two(1024, 2048, 256, [](AnalysisRig &rig) {
    remix(rig);
    rig.p.mVuErrLev = "@3@";
    rig.g.mNumChannels = 2;
    rig.g.mFftAnalysers.assign(2, nullptr);
  });
  std::unique_ptr<Module_Analyseur> second(
      static_cast<Module_Analyseur *>(new_fft(&two.p, &two.g, 1, 0)));
  second->connect(two.raw->mOut);
  EXPECT_EQ(static_cast<Fft &>(*second->mAnalysisMethod).mNoiseRng, 0x1330Eu);
  for (int i = 0; i < 12; ++i) {
    auto &v = two.g.mRtParams;
    v[3] = 0.05 + 0.02 * i;
    two.in.fhead.mvRtParams = v;
    two.load(x);
    two.raw->run(true);
    ASSERT_GE(two.ana->run(true), 0) << i;
    ASSERT_GE(second->run(true), 0) << i;
    EXPECT_EQ(two.g.mVuCurErrLevel, float(0.05 + 0.02 * i));
  }
}

} // namespace
