// Peak shifting: identity at factor 1, a shifted sinusoid against numpy's
// spectrum of the shifted sinusoid, the Nyquist skip and stop, clipping at
// the spectrum's ends, the phase-synchronisation limit, the fractional-shift
// error, mirrored bins of transient peaks, and the frames left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "peaks_fixture.h"
#include "testing/thrown.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/kernel/trn.h"

using peakstest::Win;

namespace {

constexpr int kN = 2048, kW = kN / 2;
constexpr double kRate = 44100.0;

struct Rig : peakstest::ProcessorRig {
  Rig() : ProcessorRig(kN, kW, kRate) {}
  // The callers' preparation: output zeroed, DC times the noise gain.
  void prepare(const DataFrameAna &f, float noiseGain)
  {
    pp->mShiftedCplx.resize(f.mvOriCplx.length + 1);
    for (int i = 0; i < pp->mShiftedCplx.length; ++i)
      pp->mShiftedCplx[i] = dorix::cplx<float>(0, 0);
    pp->mShiftedCplx[0] = dorix::cplx<float>(f.mvOriCplx[0].re * noiseGain, 0);
    pp->mRefCplx.resize(f.fhead.mvExtCplx.length);
  }
  void shift(DataFrameAna &f, float factor, float noiseGain = 1, float sinGain = 1)
  {
    prepare(f, noiseGain);
    pp->shiftPeaksAS(f, sl(), factor, factor, noiseGain, sinGain, true, none);
  }
  dorix::DoriXVectorDC<dorix::BoolEl> none;
};

std::unique_ptr<DataFrameAna> frame(const std::vector<peakstest::Sine> &s)
{
  return peakstest::makeFrame(kN, kW, Win::hann, peakstest::numpySpectrum(kN, kW, Win::hann, s));
}

float mag(const dorix::cplx<float> &z)
{
  return std::hypot(z.re, z.im);
}

} // namespace

TEST(PeakShifting, FactorOneKeepsEveryRegionInPlace)
{
  Rig rig;
  auto f = frame({{100.3, 0.5, 0.7, 0}, {250.6, 0.1, 0.1, 0}});
  ASSERT_TRUE(f);
  for (int k = 0; k < f->mvBinClass.length; ++k)
    f->mvBinClass[k] = k > 200 ? 0 : 63; // the second peak is noise
  const DataFrameAna before(*f);
  rig.shift(*f, 1.0f, 0.5f, 1.0f);
  const int P = f->mvMaxPos.length;
  const int lo = f->mvRegionBounds[0], hi = f->mvRegionBounds[P];
  for (int i = lo; i < hi; ++i) {
    EXPECT_EQ(f->fhead.mvBinOffset[i], 0) << i;
    EXPECT_FLOAT_EQ(f->mFre[i], before.mFre[i]) << i;
  }
  // Noise peaks: the spectrum times the noise gain; the sinusoid: model
  // plus residual, each at its own gain (here all 1 at degree 63).
  for (int i = 200; i < 300; ++i) {
    EXPECT_FLOAT_EQ(rig.pp->mShiftedCplx[i].re, before.mvOriCplx[i].re * 0.5f) << i;
    EXPECT_FLOAT_EQ(rig.pp->mShiftedCplx[i].im, before.mvOriCplx[i].im * 0.5f) << i;
  }
  // With unit gains, the model plus the residual is the spectrum itself.
  Rig unit;
  auto g = frame({{100.3, 0.5, 0.7, 0}});
  ASSERT_TRUE(g);
  unit.shift(*g, 1.0f);
  for (int i = 95; i <= 105; ++i) {
    EXPECT_NEAR(unit.pp->mShiftedCplx[i].re, g->mvOriCplx[i].re, 1e-6) << i;
    EXPECT_NEAR(unit.pp->mShiftedCplx[i].im, g->mvOriCplx[i].im, 1e-6) << i;
  }
  // Unclaimed bins map onto the last bin, bin 0 onto itself.
  const int M = f->mAmp.length;
  EXPECT_EQ(f->fhead.mvBinOffset.length, M);
  EXPECT_EQ(f->fhead.mvBinOffset[0], 0);
  EXPECT_EQ(f->fhead.mvBinOffset[M - 1], 0);
  EXPECT_EQ(f->fhead.mvBinOffset[M - 2], 1);
}

TEST(PeakShifting, ShiftedSinusoidMatchesTheSinusoidAtItsNewFrequency)
{
  Rig rig;
  auto f = frame({{100.3, 0.5, 0.7, 0}});
  const std::vector<double> ref =
      peakstest::numpySpectrum(kN, kW, Win::hann, {{150.45, 0.5, 0.7, 0}});
  ASSERT_TRUE(f && ref.size() == kN);
  rig.shift(*f, 1.5f);
  const int k = peakstest::peakAt(*f, 100);
  ASSERT_GE(k, 0);
  for (int i = 99; i <= 101; ++i) {
    const int u = f->fhead.mvBinOffset[i];
    EXPECT_EQ(u, 50) << i;
    const float want = std::hypot(ref[2 * (i + u)], ref[2 * (i + u) + 1]);
    const float got = mag(rig.pp->mShiftedCplx[i]);
    EXPECT_NEAR(20 * std::log10(got / want), 0, 0.5) << "bin " << i + u;
  }
  // Bin frequencies move by the frequency change of the peak.
  const DataFrameAna fresh(*frame({{100.3, 0.5, 0.7, 0}}));
  EXPECT_NEAR(f->mFre[100] - fresh.mFre[100], (150.45 - 100.3) * kRate / kN, 0.05);
}

TEST(PeakShifting, PeaksPastNyquistAreSkippedAndStopTheLoop)
{
  Rig rig;
  auto f = frame({{300.2, 0.5, 0, 0}, {700.4, 0.5, 0, 0}, {900.1, 0.3, 0, 0}});
  ASSERT_TRUE(f);
  // Factor 1.5: 700.4 lands past N/2 = 1024, and 1.5 x 700 > 1024 stops the
  // loop, so the peak at 900 is not processed either.
  rig.shift(*f, 1.5f);
  const int k300 = peakstest::peakAt(*f, 300);
  ASSERT_GE(k300, 0);
  EXPECT_EQ(f->fhead.mvBinOffset[300], 150);
  const int M = f->mAmp.length;
  for (int i = 690; i < 910; ++i) {
    EXPECT_EQ(f->fhead.mvBinOffset[i], M - 1 - i) << i;
    EXPECT_EQ(rig.pp->mShiftedCplx[i].re, 0) << i;
  }
}

TEST(PeakShifting, RegionsAreClippedAtTheSpectrumsEnds)
{
  Rig rig;
  auto f = frame({{1010.3, 0.5, 0, 0}});
  ASSERT_TRUE(f);
  const int k = peakstest::peakAt(*f, 1010);
  ASSERT_GE(k, 0);
  const int lo = f->mvRegionBounds[k], hi = f->mvRegionBounds[k + 1];
  rig.shift(*f, 1.0095f); // about 9.6 bins up: the region's top leaves
  const int u = f->fhead.mvBinOffset[1010];
  ASSERT_GT(u, 0);
  const int M = f->mAmp.length;
  for (int i = lo; i < hi; ++i) {
    if (i + u <= kN / 2)
      EXPECT_EQ(f->fhead.mvBinOffset[i], u) << i;
    else
      EXPECT_EQ(f->fhead.mvBinOffset[i], M - 1 - i) << i;
  }
}

TEST(PeakShifting, SyncCodesAreClearedWhenSinusoidsAreAttenuated)
{
  struct Row {
    float sin;
    int limit;
  };
  for (const Row &r : {Row{0.5f, 1}, Row{0.7f, 2}, Row{0.75f, kN}}) {
    Rig rig;
    auto f = frame({{100.3, 0.5, 0.7, 0}});
    ASSERT_TRUE(f);
    f->fhead.mWinSize = kN; // the limit divides by the window size
    const signed char codes[] = {1, 2, 3, -1, -2, -3, -128};
    for (int j = 0; j < 7; ++j)
      f->mvBinPhaseSync[400 + j] = codes[j];
    rig.shift(*f, 1.0f, 1.0f, r.sin);
    for (int j = 0; j < 7; ++j) {
      const int c = codes[j];
      const bool kept = c == -128 || std::abs(c) <= r.limit;
      EXPECT_EQ(f->mvBinPhaseSync[400 + j], kept ? c : 0) << r.sin << " code " << c;
    }
  }
}

TEST(PeakShifting, FramesLeftAloneAndErrors)
{
  Rig rig;
  auto f = frame({{100.3, 0.5, 0.7, 0}});
  ASSERT_TRUE(f);
  f->fhead.mNoPeakParams = true;
  rig.shift(*f, 1.5f);
  EXPECT_EQ(f->fhead.mvBinOffset.length, 0) << "no bin map";
  f->fhead.mNoPeakParams = false;
  f->mvTransientBins.resize(f->mAmp.length);
  std::string err = tavotest::thrownText([&] { rig.shift(*f, 1.5f); });
  EXPECT_NE(err.find("PeakProcessor::shiftPeaksAS::incoherent restart info"), std::string::npos)
      << err;
  EXPECT_EQ(f->fhead.mvBinOffset.length, f->mAmp.length) << "the map is rebuilt first";
  f->mvTransientBins.resize(0);
}

// A transient peak whose region reaches bin 0, shifted by a positive
// fraction: bin -1 reads the conjugate of bin 1, bin 0 the real DC value.
TEST(PeakShifting, TransientPeaksReadMirroredBinsBelowZero)
{
  Rig rig;
  auto f = frame({{3.0, 0.5, 0.4, 0}});
  ASSERT_TRUE(f);
  f->mvMaxPos.resize(1);
  f->mvMaxPos[0] = 3;
  f->mvRegionBounds.resize(2);
  f->mvRegionBounds[0] = 0;
  f->mvRegionBounds[1] = 8;
  f->mvTransientBins.resize(f->mAmp.length);
  f->mvTransientBins[3] = true;
  f->fhead.mAnaDataKind = 1;
  f->fhead.mvAnaData.resize(4);
  f->fhead.mvAnaData[1] = 0; // restart at the window centre: no rotation
  rig.pp->mRestartAmpFac = 1;
  const double factor = (3.0 + 1.25) / 3.0; // u = 1, v = 0.25
  const auto X = f->mvOriCplx;
  rig.shift(*f, static_cast<float>(factor));
  const float v = 0.25f;
  const dorix::cplx<float> below(X[1].re, -X[1].im), dc(X[0].re, 0);
  // Source bin 0 (bound for bin 1) interpolates at -0.25.
  EXPECT_NEAR(rig.pp->mShiftedCplx[0].re, v * below.re + (1 - v) * dc.re, 1e-6);
  EXPECT_NEAR(rig.pp->mShiftedCplx[0].im, v * below.im + (1 - v) * dc.im, 1e-6);
  EXPECT_NEAR(rig.pp->mShiftedCplx[2].re, v * X[1].re + (1 - v) * X[2].re, 1e-6);
}
