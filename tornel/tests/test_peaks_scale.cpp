// Peak scaling: the cut-off bin, the bins the amplitude path scales, one row
// per line of its gain table, the model path's stop at the cut-off, runs of
// noise peaks, the phase-synchronisation limit, unity gains, transient
// restart gains and the bin frequencies rebuilt from the phase memory.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "peaks_fixture.h"
#include "testing/thrown.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/peak_tables.h"
#include "tornel/peaks/sinusoid_estimation.h"

using peakstest::Win;

namespace {

constexpr int kN = 1024;
constexpr double kRate = 44100.0;

struct Rig : peakstest::ProcessorRig {
  explicit Rig(int W = kN / 2) : ProcessorRig(kN, W, kRate) {}
};

// Two sines through a Hann window of kN / 2 samples.
std::unique_ptr<DataFrameAna> sineFrame(double phaseShift = 0, int W = kN / 2)
{
  return peakstest::makeFrame(
      kN, W, Win::hann,
      peakstest::numpySpectrum(kN, W, Win::hann,
                               {{10.3, 0.5, 0.2 + phaseShift, 0}, {30.2, 0.2, 1.0, 0}}));
}

// The table fixture of the Part: peaks at bins 10 and 30, regions 5, 20, 40.
void twoPeaks(DataFrameAna &f)
{
  f.mvMaxPos.resize(2);
  f.mvMaxPos[0] = 10;
  f.mvMaxPos[1] = 30;
  f.mvRegionBounds.resize(3);
  f.mvRegionBounds[0] = 5;
  f.mvRegionBounds[1] = 20;
  f.mvRegionBounds[2] = 40;
  f.mvMinPos = f.mvRegionBounds;
}

std::vector<float> amps(const DataFrameAna &f)
{
  std::vector<float> a(f.mAmp.length);
  for (int i = 0; i < f.mAmp.length; ++i)
    a[i] = f.mAmp[i];
  return a;
}

} // namespace

TEST(PeakScaling, CutoffBin)
{
  struct Row {
    double cutoff;
    int bin;
  };
  for (const Row &r : {Row{1000, 23}, Row{22049, 512}, Row{22050, 513}, Row{1e9, 513}})
    EXPECT_EQ(trn_internal::cutoffBin(kN, kRate, r.cutoff), r.bin) << r.cutoff;
}

TEST(PeakScaling, AmplitudePathScalesUpToTheRegionPastTheCutoff)
{
  Rig rig;
  auto f = sineFrame();
  ASSERT_TRUE(f);
  twoPeaks(*f);
  const std::vector<float> before = amps(*f);
  dorix::DoriXVector<float> prev;
  rig.pp->scalePeaks(*f, 0, true, 0.5f, 0.25f, false, 1100.0, prev, nullptr); // b_c = 26
  for (int k = 0; k < f->mAmp.length; ++k) {
    const float g = k <= 40 ? (63 - 63) * (0.25f / 63) + 63 * (0.5f / 63) : 1.0f;
    EXPECT_EQ(f->mAmp[k], before[k] * g) << k;
  }
  ASSERT_EQ(prev.length, f->mPha.length);
  for (int k = 0; k < prev.length; ++k)
    EXPECT_EQ(prev[k], f->mPha[k]);
}

// One row per line of the gain table: sinusoid mix on or off, remix on or
// off, weights or none, transient frame or not.
TEST(PeakScaling, AmplitudeGainTable)
{
  const float sin = 0.5f, noise = 0.25f, L = 0.8f, R0 = 1.5f, w = 0.25f;
  const int c = 21, kFlag = 12, kOther = 14;
  const float p = sin / 63, q = noise / 63;
  const float mix = (63 - c) * q + c * p;
  struct Row {
    const char *name;
    bool sinMix, remix, weights, transient;
    float flagged, other; // gains of a flagged and of an unflagged bin
  };
  const float wg = (1 - w) * ((63 - c) * (q * L) + c * (p * L)) + w * R0;
  const Row rows[] = {
      {"mix, no remix", true, false, true, true, mix, mix},
      {"mix, remix, weights", true, true, true, false, wg, wg},
      {"mix, remix, transient", true, true, false, true, R0, mix},
      {"mix, remix, steady", true, true, false, false, mix, mix},
      {"remix, weights", false, true, true, false, (1 - w) * L + w * R0, (1 - w) * L + w * R0},
      {"remix, transient", false, true, false, true, R0, 1},
      {"remix, steady", false, true, false, false, 1, 1},
  };
  for (const Row &r : rows) {
    Rig rig;
    auto f = sineFrame();
    ASSERT_TRUE(f);
    twoPeaks(*f);
    for (int k = 0; k < f->mvBinClass.length; ++k)
      f->mvBinClass[k] = static_cast<unsigned char>(c | 64);
    if (r.transient) {
      f->mvTransientBins.resize(f->mAmp.length);
      f->mvTransientBins[kFlag] = true;
    }
    rig.pp->mTransientRemix = r.remix;
    rig.pp->mRemixLevel = L;
    rig.pp->mRestartAmpFac = R0;
    rig.pp->mRemixFactors.resize(r.weights ? f->mAmp.length : 0);
    for (int k = 0; k < rig.pp->mRemixFactors.length; ++k)
      rig.pp->mRemixFactors[k] = w;
    const std::vector<float> before = amps(*f);
    dorix::DoriXVector<float> prev;
    rig.pp->scalePeaks(*f, 0, r.sinMix, sin, noise, false, kRate, prev, nullptr);
    EXPECT_EQ(f->mAmp[kFlag], before[kFlag] * r.flagged) << r.name;
    EXPECT_EQ(f->mAmp[kOther], before[kOther] * r.other) << r.name;
  }
}

TEST(PeakScaling, NothingHappensWithoutMixOrRemixOrForZeroFrames)
{
  Rig rig;
  auto f = sineFrame();
  ASSERT_TRUE(f);
  const std::vector<float> before = amps(*f);
  dorix::DoriXVector<float> prev(3, 7.0f), diff(3, 9.0f);
  rig.pp->scalePeaks(*f, 0, false, 0.5f, 0.5f, true, kRate, prev, &diff);
  EXPECT_EQ(amps(*f), before);
  EXPECT_EQ(prev.length, 3);
  EXPECT_EQ(diff[0], 9.0f) << "phase memory untouched";
  f->mZero = true;
  rig.pp->scalePeaks(*f, 0, true, 0.5f, 0.5f, true, kRate, prev, &diff);
  EXPECT_EQ(amps(*f), before);
  f->mZero = false;
  f->fhead.mNoPeakParams = true;
  rig.pp->scalePeaks(*f, 0, true, 0.5f, 0.5f, true, kRate, prev, &diff);
  EXPECT_EQ(amps(*f), before);
  EXPECT_EQ(diff[0], 9.0f);
}

TEST(PeakScaling, ModelPathStopsAtTheCutoffAndScalesRunsOfNoisePeaks)
{
  // A sinusoidal peak at 10 is rewritten, the peak at 30 lies past b_c = 25.
  {
    Rig rig;
    auto f = sineFrame();
    ASSERT_TRUE(f);
    twoPeaks(*f);
    const std::vector<float> before = amps(*f);
    dorix::DoriXVector<float> prev, diff(f->mPha.length, 5.0f);
    rig.pp->scalePeaks(*f, 0, true, 0.5f, 0.25f, true, 25.0 * kRate / kN, prev, &diff);
    for (int k = 20; k < f->mAmp.length; ++k)
      EXPECT_EQ(f->mAmp[k], before[k]) << k;
    EXPECT_NE(f->mAmp[10], before[10]);
    EXPECT_EQ(f->mAmp[0], before[0] * 0.25f);
    for (int k = 20; k < diff.length; ++k)
      EXPECT_EQ(diff[k], 0) << k;
  }
  // Both peaks noise: one run over 5 .. 39, amplitudes times noiseGain.
  {
    Rig rig;
    auto f = sineFrame();
    ASSERT_TRUE(f);
    twoPeaks(*f);
    f->mvBinClass[10] = 0;
    f->mvBinClass[30] = 0;
    const std::vector<float> before = amps(*f);
    dorix::DoriXVector<float> prev;
    rig.pp->scalePeaks(*f, 0, true, 0.5f, 0.25f, true, kRate, prev, nullptr);
    for (int k = 1; k < f->mAmp.length; ++k)
      EXPECT_EQ(f->mAmp[k], before[k] * (k >= 5 && k <= 39 ? 0.25f : 1.0f)) << k;
  }
}

TEST(PeakScaling, SyncCodeLimit)
{
  struct Row {
    float sin, noise;
    int W, limit;
  };
  const Row rows[] = {{0.5f, 1, kN, 2},   {0.25f, 1, kN, 1}, {0.5f, 1, 3 * kN, 0}, {0.7f, 1, kN, 2},
                      {0.75f, 1, kN, kN}, {1.5f, 1, kN, kN}, {-0.5f, -1, kN, 2}};
  for (const Row &r : rows) {
    Rig rig;
    auto f = sineFrame();
    ASSERT_TRUE(f);
    twoPeaks(*f);
    // The window size the limit divides by; the only listed size is taken.
    f->fhead.mWinSize = r.W;
    const signed char codes[] = {1, 2, 3, -2, -3, -128};
    for (int j = 0; j < 6; ++j)
      f->mvBinPhaseSync[8 + j] = codes[j];
    dorix::DoriXVector<float> prev;
    rig.pp->scalePeaks(*f, 0, true, r.sin, r.noise, true, kRate, prev, nullptr);
    for (int j = 0; j < 6; ++j) {
      const int c = codes[j];
      const bool kept = c == -128 || std::abs(c) <= r.limit;
      EXPECT_EQ(f->mvBinPhaseSync[8 + j], kept ? c : 0)
          << "sin " << r.sin << " W " << r.W << " code " << c;
    }
  }
}

// Unity gains: the model path writes |X| and arg X of the sinusoidal bins
// (up to the rounding of mix(c)); the runs are not scaled at all.
TEST(PeakScaling, UnityGainsRewriteTheSpectrumAsItIs)
{
  Rig rig;
  auto f = sineFrame();
  ASSERT_TRUE(f);
  twoPeaks(*f);
  f->mvBinClass[30] = 0;
  const std::vector<float> before = amps(*f);
  std::vector<float> pha(f->mPha.length);
  for (int k = 0; k < f->mPha.length; ++k)
    pha[k] = f->mPha[k];
  dorix::DoriXVector<float> prev(f->mPha.length, 0.0f);
  rig.pp->scalePeaks(*f, 0, true, 1, 1, true, kRate, prev, nullptr);
  for (int k = 5; k < 20; ++k) {
    EXPECT_NEAR(f->mAmp[k], before[k], 2e-6f * before[10]) << k;
    EXPECT_NEAR(std::remainder(f->mPha[k] - pha[k], 2 * M_PI), 0, 1e-5) << k;
  }
  for (int k = 20; k < 40; ++k)
    EXPECT_EQ(f->mAmp[k], before[k]) << k;
}

TEST(PeakScaling, TransientRestartGainOnFlaggedBins)
{
  for (bool model : {false, true}) {
    Rig rig;
    auto f = sineFrame();
    ASSERT_TRUE(f);
    twoPeaks(*f);
    f->fhead.mAnaDataKind = 1;
    f->fhead.mvAnaData.resize(4);
    f->mvTransientBins.resize(f->mAmp.length);
    for (int k = 20; k < 40; ++k)
      f->mvTransientBins[k] = true;
    f->mvTransientBins[10] = true; // the sinusoid's bin: never rewritten
    rig.pp->mTransientRemix = true;
    rig.pp->mRestartAmpFac = 1.75f;
    const std::vector<float> before = amps(*f);
    std::vector<float> pha(f->mPha.length);
    for (int k = 0; k < f->mPha.length; ++k)
      pha[k] = f->mPha[k];
    dorix::DoriXVector<float> prev;
    rig.pp->scalePeaks(*f, 0, true, 0.5f, 0.25f, model, kRate, prev, nullptr);
    for (int k = 20; k < 40; ++k) {
      EXPECT_EQ(f->mAmp[k], before[k] * 1.75f) << k << (model ? " model" : " amplitudes");
      EXPECT_EQ(f->mPha[k], pha[k]) << k;
    }
  }
}

// Two frames of a 1 kHz sine a hop apart: the second's bin frequencies
// around the peak come from the phase advance.
TEST(PeakScaling, RebuiltFrequenciesOfASine)
{
  const int W = kN / 2;
  Rig rig(W);
  const double hop = W / 8.0, f0 = 1000.0, bin = f0 * kN / kRate;
  auto frame = [&](double t) {
    return peakstest::makeFrame(
        kN, W, Win::hann,
        peakstest::numpySpectrum(kN, W, Win::hann,
                                 {{bin, 0.5, 0.3 + 2 * M_PI * f0 * t / kRate, 0}}));
  };
  auto f1 = frame(0), f2 = frame(hop);
  ASSERT_TRUE(f1 && f2);
  dorix::DoriXVector<float> prev, diff;
  rig.pp->scalePeaks(*f1, 0, true, 1, 1, true, kRate, prev, nullptr);
  rig.pp->scalePeaks(*f2, 0, true, 1, 1, true, kRate, prev, nullptr);
  const int b = static_cast<int>(std::rint(bin));
  for (int k = b - 1; k <= b + 1; ++k)
    EXPECT_NEAR(f2->mFre[k], f0, 0.5) << k;
}

TEST(PeakScaling, ModelPathNeedsWindowSizes)
{
  Rig rig;
  rig.g.mWindowLengths[0].resize(0);
  auto f = sineFrame();
  ASSERT_TRUE(f);
  dorix::DoriXVector<float> prev, diff(4, 3.0f);
  const std::vector<float> before = amps(*f);
  const std::string err = tavotest::thrownText(
      [&] { rig.pp->scalePeaks(*f, 0, true, 0.5f, 0.5f, true, kRate, prev, &diff); });
  EXPECT_NE(err.find("min/max_elem called for empty expression"), std::string::npos) << err;
  EXPECT_EQ(amps(*f), before);
  EXPECT_EQ(diff[0], 0) << "zeroed before the error";
}

// Stored estimates whose sinusoid and residual spectra are missing: the
// model is synthesised from the estimates, as with the spectra present.
TEST(PeakScaling, StoredEstimatesWithoutTheirSpectra)
{
  Rig rig;
  auto with = sineFrame(), without = sineFrame();
  ASSERT_TRUE(with && without);
  const trn_internal::BinFlags none;
  rig.pp->extractSinusoidalParameters(*with, &rig.sl(), none);
  rig.pp->extractSinusoidalParameters(*without, &rig.sl(), none);
  without->mvOriCplx_Sin.resize(0);
  without->mvCplxAux.resize(0);
  dorix::DoriXVector<float> p1, p2;
  rig.pp->scalePeaks(*with, 0, true, 0.25f, 1.0f, true, kRate, p1, nullptr);
  rig.pp->scalePeaks(*without, 0, true, 0.25f, 1.0f, true, kRate, p2, nullptr);
  for (int k = 0; k < with->mAmp.length; ++k)
    EXPECT_NEAR(without->mAmp[k], with->mAmp[k], 1e-6f + 1e-5f * with->mAmp[k]) << k;
}
