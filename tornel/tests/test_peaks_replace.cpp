// Peak replacement: a harmonic frame missing its third harmonic rebuilt
// from its neighbour at the envelope, unvoiced frames, no harmonics below
// the limit, the replacement limit and forced harmonics, gaps between
// replaced neighbours, and the guarded cases: targets below bin 0, sources
// past the envelope, more harmonics than bins.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "peaks_fixture.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/kernel/trn.h"

using peakstest::Win;

namespace {

constexpr int kN = 2048, kW = kN / 2;
constexpr double kRate = 44100.0;

struct Rig : peakstest::ProcessorRig {
  Rig() : ProcessorRig(kN, kW, kRate) {}
};

// Harmonics of f0 (those listed in `missing` left out) at amplitude 0.1,
// as the analysis leaves them: the harmonic's frequency over its region,
// phase-synchronisation codes pointing at each peak bin.
std::unique_ptr<DataFrameAna> harmonicFrame(double f0, int count, std::vector<int> missing,
                                            int weak = 0, double weakAmp = 0.1)
{
  std::vector<peakstest::Sine> s;
  for (int h = 1; h <= count; ++h)
    if (std::find(missing.begin(), missing.end(), h) == missing.end())
      s.push_back({h * f0 * kN / kRate, h == weak ? weakAmp : 0.1, 0.3 * h, 0});
  auto f = peakstest::makeFrame(kN, kW, Win::hann, peakstest::numpySpectrum(kN, kW, Win::hann, s));
  if (!f)
    return f;
  for (const auto &x : s) {
    const int p = static_cast<int>(std::rint(x.bin));
    for (int k = p - 3; k <= p + 3; ++k)
      f->mFre[k] = static_cast<float>(x.bin * kRate / kN);
    f->mvBinPhaseSync[p - 1] = 1;
    f->mvBinPhaseSync[p + 1] = -1;
  }
  f->fhead.mF0 = f0;
  f->fhead.mVUF = (count + 0.5) * f0; // the harmonics of the frame only
  f->fhead.mEnvTransFactor = 1;
  f->fhead.mExtValue2 = 0;
  return f;
}

dorix::DoriXVector<float> flat(int n, float v)
{
  return dorix::DoriXVector<float>(n, v);
}

std::vector<float> amps(const DataFrameAna &f)
{
  std::vector<float> a(f.mAmp.length);
  for (int i = 0; i < f.mAmp.length; ++i)
    a[i] = f.mAmp[i];
  return a;
}

void replace(Rig &rig, DataFrameAna &f, const dorix::DoriXVector<float> &env)
{
  const dorix::DoriXVector<float> pha(env.length, 0.0f);
  rig.pp->replacePeaks(&f, false, env, pha, 0, true, true, true);
}

} // namespace

TEST(PeakReplacement, MissingThirdHarmonicIsRebuiltAtTheEnvelope)
{
  Rig rig;
  auto f = harmonicFrame(200, 20, {3});
  ASSERT_TRUE(f);
  const std::vector<float> before = amps(*f);
  replace(rig, *f, flat(f->mAmp.length, 0.1f));
  const auto &pp = *rig.pp;
  ASSERT_GE(pp.mHarmCentres.length, 20);
  // The stronger neighbour, the lower one on ties.
  const int src = pp.mHarmAmps[3] > pp.mHarmAmps[1] ? 3 : 1;
  EXPECT_EQ(pp.mHarmSources[2], src);
  EXPECT_EQ(pp.mHarmStatus[2], 192);
  EXPECT_EQ(pp.mHarmStatus[1], 63);
  const dorix::Range<int> t = pp.mTargetRanges[2];
  ASSERT_GT(t.size(), 0);
  int best = t.start;
  for (int k = t.start; k <= t.end; ++k)
    if (f->mAmp[k] > f->mAmp[best])
      best = k;
  // The rebuilt lobe's peak, by a parabola through its log-amplitudes.
  const double la = std::log(f->mAmp[best - 1]), lb = std::log(f->mAmp[best]),
               lc = std::log(f->mAmp[best + 1]);
  const double d = 0.5 * (la - lc) / (la - 2 * lb + lc);
  const double peak = std::exp(lb - 0.25 * (la - lc) * d);
  // Interpolating log-amplitudes linearly across bins flattens the lobe: the
  // source (harmonic 4, its top bin 0.15 bin off the sine) moves by -0.288
  // bin, which numpy's spectra and the same interpolation put at 0.0971.
  EXPECT_NEAR(peak, 0.1, 0.004);
  EXPECT_NEAR(peak, 0.0971, 0.001);
  EXPECT_EQ(src, 3);
  EXPECT_NEAR(best + d, 600.0 * kN / kRate, 1.0);
  EXPECT_EQ(f->mvBinClass[best], 255);
  // Nothing else moved.
  for (int k = 0; k < f->mAmp.length; ++k) {
    if (k < t.start || k > t.end) {
      EXPECT_EQ(f->mAmp[k], before[k]) << k;
    }
  }
  for (int k = 0; k < f->mPha.length; ++k)
    EXPECT_EQ(pp.mReplPrevPhase[k], f->mPha[k]);
}

TEST(PeakReplacement, UnvoicedFramesAndNoHarmonicsChangeNoSpectrum)
{
  struct Row {
    const char *name;
    double vuf, f0;
  };
  for (const Row &r :
       {Row{"no voicing", -1, 200}, Row{"no f0", 5000, 0}, Row{"limit below f0", 150, 200}}) {
    Rig rig;
    auto f = harmonicFrame(200, 20, {3});
    ASSERT_TRUE(f);
    f->fhead.mVUF = r.vuf;
    f->fhead.mF0 = r.f0;
    for (int i = 0; i < rig.pp->mHarmStatus.length; ++i)
      rig.pp->mHarmStatus[i] = 63;
    const std::vector<float> before = amps(*f);
    replace(rig, *f, flat(f->mAmp.length, 0.1f));
    EXPECT_EQ(amps(*f), before) << r.name;
    for (int i = 0; i < rig.pp->mHarmStatus.length; ++i)
      ASSERT_EQ(rig.pp->mHarmStatus[i], 0) << r.name << " " << i;
    for (int k = 0; k < f->mPha.length; ++k)
      ASSERT_EQ(rig.pp->mReplPrevPhase[k], f->mPha[k]) << r.name;
  }
}

TEST(PeakReplacement, ReplacementLimitAndForcedHarmonics)
{
  // A weak centred harmonic (0.02) is replaced only when the envelope at
  // its bin exceeds ten times its magnitude.
  for (float level : {0.15f, 0.3f}) {
    Rig rig;
    auto f = harmonicFrame(200, 20, {}, 5, 0.02);
    ASSERT_TRUE(f);
    auto env = flat(f->mAmp.length, 0.1f);
    const int b5 = static_cast<int>(std::rint(5 * 200.0 * kN / kRate));
    for (int k = b5 - 1; k <= b5 + 1; ++k)
      env[k] = level;
    replace(rig, *f, env);
    const bool replaced = level > 10 * rig.pp->mHarmAmps[4];
    EXPECT_EQ(replaced, level == 0.3f);
    EXPECT_EQ(rig.pp->mHarmStatus[4], replaced ? 192 : 63) << level;
    EXPECT_EQ(rig.pp->mHarmStatus[3], 63);
    EXPECT_EQ(rig.pp->mHarmSources[3], -1);
  }
  // Forced harmonics are always replaced and never serve as sources.
  {
    Rig rig;
    rig.pp->mForcedHarmonics.resize(2);
    rig.pp->mForcedHarmonics[0] = 2;
    rig.pp->mForcedHarmonics[1] = 3;
    auto f = harmonicFrame(200, 20, {});
    ASSERT_TRUE(f);
    replace(rig, *f, flat(f->mAmp.length, 0.1f));
    EXPECT_EQ(rig.pp->mHarmStatus[1], 192);
    EXPECT_EQ(rig.pp->mHarmStatus[2], 192);
    EXPECT_NE(rig.pp->mHarmSources[1], 2);
    EXPECT_NE(rig.pp->mHarmSources[2], 1);
  }
}

TEST(PeakReplacement, GapsBetweenReplacedNeighboursAreBridged)
{
  Rig rig;
  auto f = harmonicFrame(200, 20, {5, 6});
  ASSERT_TRUE(f);
  replace(rig, *f, flat(f->mAmp.length, 0.1f));
  const auto a = rig.pp->mTargetRanges[4], b = rig.pp->mTargetRanges[5];
  ASSERT_GT(a.size(), 0);
  ASSERT_GT(b.size(), 0);
  printf("GAP %d %d %d %d\n", a.start, a.end, b.start, b.end);
  if (a.end < b.start - 1) {
    const float z = 1.0f / (b.start - a.end);
    for (int k = a.end + 1; k < b.start; ++k)
      EXPECT_FLOAT_EQ(f->mAmp[k],
                      (k - a.end) * (f->mAmp[b.start] * z) + (b.start - k) * (f->mAmp[a.end] * z))
          << k;
  }
}

// An envelope shorter than the harmonics' bins: trailing harmonics get no
// source entry, and a source whose own bin lies past it is no source.
TEST(PeakReplacement, EnvelopeEndsBoundHarmonicsAndSources)
{
  Rig rig;
  auto f = harmonicFrame(200, 20, {3});
  ASSERT_TRUE(f);
  f->fhead.mEnvTransFactor = 1.9; // sources' bins scale by the transposition
  const int n = static_cast<int>(std::rint(6 * 200.0 * kN / kRate));
  replace(rig, *f, flat(n, 0.1f));
  EXPECT_LE(rig.pp->mHarmSources.length, 6);
  for (int i = 0; i < rig.pp->mHarmSources.length; ++i) {
    const int r = rig.pp->mHarmSources[i];
    if (r >= 0) {
      EXPECT_LT(std::rint((r + 1) * (kN * 200.0f * 1.9f) / kRate), n) << i;
    }
  }
}

// A fundamental below the bin width: no more harmonics than the state holds.
TEST(PeakReplacement, AtMostOneHarmonicPerStateEntry)
{
  Rig rig;
  auto f = harmonicFrame(200, 20, {});
  ASSERT_TRUE(f);
  f->fhead.mF0 = 1.0;
  f->fhead.mVUF = 20000;
  replace(rig, *f, flat(f->mAmp.length, 0.1f));
  EXPECT_LE(rig.pp->mHarmCentres.length, kN);
  EXPECT_EQ(rig.pp->mHarmStatus.length, kN);
}

// A source region moved down by more than its own position would start
// below bin 0: that harmonic is skipped and nothing is written.
TEST(PeakReplacement, TargetsBelowBinZeroAreSkipped)
{
  Rig rig;
  auto f = harmonicFrame(200, 20, {1});
  ASSERT_TRUE(f);
  // The second harmonic's centre claims three times its frequency, so the
  // first harmonic's target lies 28 bins below it.
  const int p2 = static_cast<int>(std::rint(400.0 * kN / kRate));
  for (int k = p2 - 3; k <= p2 + 3; ++k)
    f->mFre[k] = 1200;
  const std::vector<float> before = amps(*f);
  replace(rig, *f, flat(f->mAmp.length, 0.1f));
  EXPECT_EQ(rig.pp->mHarmSources[0], 1);
  EXPECT_EQ(rig.pp->mTargetRanges[0].size(), 0);
  EXPECT_EQ(rig.pp->mHarmStatus[0], 0);
  for (int k = 0; k < p2 - 4; ++k)
    EXPECT_EQ(f->mAmp[k], before[k]) << k;
}

// The envelope bin of a source is rounded two ways (from N (d + 1) F T / rate
// and from (d + 1) times the single-precision N F T / rate): with f0
// 153.80859375 Hz and a transposition of 1.05 they differ for the fifth
// harmonic (bins 37 and 38). A weak fifth harmonic with a high envelope at
// bin 37 is replaced, yet counts as a source for the missing sixth, whose
// only candidate it is; its region is gone by then, so the sixth is left.
TEST(PeakReplacement, ASourceReplacedEarlierIsSkipped)
{
  Rig rig;
  const double f0 = 153.80859375;
  auto f = harmonicFrame(f0, 6, {6}, 5, 0.02);
  ASSERT_TRUE(f);
  f->fhead.mEnvTransFactor = 1.05f;
  auto env = flat(f->mAmp.length, 0.1f);
  env[37] = 0.5f;
  EXPECT_NO_THROW(replace(rig, *f, env));
  const auto &pp = *rig.pp;
  ASSERT_EQ(pp.mHarmCentres.length, 6);
  EXPECT_EQ(pp.mHarmSources[4], 3);
  EXPECT_EQ(pp.mHarmSources[5], 4);
  EXPECT_EQ(pp.mHarmStatus[4], 192);
  EXPECT_EQ(pp.mHarmStatus[5], 0);
  EXPECT_EQ(pp.mTargetRanges[5].size(), 0);
}
