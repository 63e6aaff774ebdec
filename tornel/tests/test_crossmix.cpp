// Cross mixing of two frames: amplitudes and frequencies, the dominant
// frame's phase-lock marks thinned by its dominance, and the clearing of
// synchronisation and sinusoid data.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "testing/python.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/data/connexion.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/crossmix.h"

namespace {

constexpr int kBins = 9;

struct Frames {
  DataFrame a{2 * kBins, eAMPFREPS_REP, true};
  DataFrame b{2 * kBins, eAMPFREPS_REP, true};
  DataFrame out{2 * kBins, eAMPFREPS_REP, true};
  Frames()
  {
    for (DataFrame *f : {&a, &b, &out}) {
      f->mFre.resize(kBins);
      f->mvBinPhaseSync.resize(kBins);
      for (int i = 0; i < kBins; ++i) {
        f->mAmp[i] = 1.0f;
        f->mPha[i] = 0.5f;
        f->mFre[i] = 100.0f * i;
      }
    }
  }
  void setOffsets(DataFrame &f, std::vector<int> v)
  {
    for (int i = 0; i < kBins; ++i)
      f.mvBinPhaseSync[i] = static_cast<signed char>(i < int(v.size()) ? v[i] : 0);
  }
  std::vector<int> outOffsets() const
  {
    std::vector<int> r;
    for (int i = 0; i < out.mvBinPhaseSync.size(); ++i)
      r.push_back(out.mvBinPhaseSync[i]);
    return r;
  }
};

TEST(CrossMix, AmplitudesAndFrequenciesAgainstNumpy)
{
  std::mt19937 rng(137);
  std::uniform_real_distribution<float> u(0.0f, 2.0f);
  for (float x : {1.0f, 1.0f + 1e-6f, 2.0f, 0.37f}) {
    Frames t;
    std::vector<float> A(kBins), B(kBins), FA(kBins), FB(kBins);
    for (int i = 0; i < kBins; ++i) {
      t.a.mAmp[i] = A[i] = u(rng);
      t.b.mAmp[i] = B[i] = u(rng);
      t.a.mFre[i] = FA[i] = 1000 * u(rng);
      t.b.mFre[i] = FB[i] = 1000 * u(rng);
    }
    t.a.mCode = eAMPFREQ_REP;
    const float r = crossMix(&t.a, &t.b, &t.out, 0.3f, 0.6f, 0.25f, 0.75f, 0.8f, x, 0.2f);
    const std::vector<double> want = tavotest::numpy(
        "A, B, FA, FB, x = ins\n"
        "x = x[0]\n"
        "p = A * B if abs(x - np.float32(1)) < np.float32(1.1920929e-6) else (A * B) ** x\n"
        "out = np.concatenate([p * np.float32(0.8) + (B * np.float32(0.6) + A * np.float32(0.3)),"
        " FA * np.float32(0.25) + np.float32(0.75) * FB])\n",
        {A, B, FA, FB, {x}});
    ASSERT_EQ(want.size(), size_t(2 * kBins));
    for (int i = 0; i < kBins; ++i) {
      EXPECT_NEAR(t.out.mAmp[i], want[i], 2e-7 * std::max(1.0, want[i])) << x << " " << i;
      EXPECT_EQ(t.out.mFre[i], float(want[kBins + i])) << i;
    }
    // Encoding 0x400: phases cleared, only the first one mixed.
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(t.out.mPha[0], 0.5f);
    EXPECT_EQ(t.out.mPha[4], 0.0f);
  }
  Frames t;
  t.a.mAmp[1] = 3.0f;
  t.b.mAmp[1] = 2.0f;
  crossMix(&t.a, &t.b, &t.out, 0, 0, 0.5f, 0.5f, 1, 1.0f + 1e-6f, 0.2f);
  EXPECT_EQ(t.out.mAmp[1], 6.0f); // the plain product
  crossMix(&t.a, &t.b, &t.out, 0, 0, 0.5f, 0.5f, 1, 2.0f, 0.2f);
  EXPECT_EQ(t.out.mAmp[1], 36.0f);
}

TEST(CrossMix, NoFrequencyWeightClearsThePhases)
{
  Frames t;
  t.setOffsets(t.out, {1, 0, -1});
  const float r = crossMix(&t.a, &t.b, &t.out, 1, 1, 0, 0, 0, 1, 0.2f);
  EXPECT_EQ(r, 0.0f);
  for (int i = 0; i < kBins; ++i)
    EXPECT_EQ(t.out.mPha[i], 0.0f);
  EXPECT_EQ(t.outOffsets(), std::vector<int>(kBins, 0));
}

TEST(CrossMix, DominanceThinsTheFlanks)
{
  struct Case {
    float fa, fb;
    std::vector<int> offsets, want;
  } cases[] = {
      // w = 0.5 with g = 0.2: neither dominates.
      {0.5f, 0.5f, {3, 2, 1, 0, -1, -2, -3, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // w = 0.875 with g = 0.25: A dominates with L = 0.5.
      {0.875f, 0.125f, {3, 2, 1, 0, -1, -2, -3, 0}, {0, 2, 1, 0, -1, -2, 0, 0, 0}},
      // w = 1: L = 1 keeps every offset.
      {1.0f, 0.0f, {3, 2, 1, 0, -1, -2, -3, 0}, {3, 2, 1, 0, -1, -2, -3, 0, 0}},
      // w = 0.125: B dominates with L = 0.5 (B's offsets below).
      {0.125f, 0.875f, {}, {0, 2, 1, 0, -1, -2, 0, 0, 0}},
      // Valid marks; a run open at the end is not written.
      {1.0f, 0.0f, {0, -1, -2, 1, 0, 0, 0, 2, 1}, {0, -1, -2, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    Frames t;
    t.setOffsets(t.a, c.offsets);
    t.setOffsets(t.b, {3, 2, 1, 0, -1, -2, -3, 0});
    t.setOffsets(t.out, {});
    t.a.mPha[2] = 7.0f;
    t.b.mPha[2] = 9.0f;
    const float g = c.fa == 0.5f ? 0.2f : 0.25f;
    crossMix(&t.a, &t.b, &t.out, 1, 1, c.fa, c.fb, 0, 1, g);
    EXPECT_EQ(t.outOffsets(), c.want) << c.fa;
    const bool neither = c.fa == 0.5f;
    EXPECT_EQ(t.out.mPha[2], neither ? 0.0f : c.fa > 0.5f ? 7.0f : 9.0f) << c.fa;
    EXPECT_FLOAT_EQ(t.out.mPha[0], 0.5f * (c.fa + c.fb));
  }
}

TEST(CrossMix, RightFlankWithoutCentreStops)
{
  Frames t;
  t.setOffsets(t.a, {1, -1});
  try {
    crossMix(&t.a, &t.b, &t.out, 1, 1, 1, 0, 0, 1, 0.2f);
    ADD_FAILURE();
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.getCode(), -42);
    EXPECT_EQ(std::string(e.what()).rfind("\n*** ERROR: ", 0), 0u) << e.what();
  }
}

TEST(CrossMix, MissingExtendedHeader)
{
  Frames t;
  DataFrame plain(2 * kBins, eAMPFREPS_REP, false);
  try {
    crossMix(&t.a, &t.b, &plain, 1, 1, 0, 0, 0, 1, 0.2f);
    ADD_FAILURE();
  } catch (const trn_2_103_6::TRNError &e) {
    EXPECT_EQ(std::string(e.what()), "crossMixcannot retrieve extended header info\n");
    EXPECT_EQ(e.getType(), trn_2_103_6::ExcGeneral);
  }
}

TEST(CrossMix, SinusoidsCutAndCleared)
{
  Frames t;
  t.setOffsets(t.a, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  t.a.mvBinClass.resize(kBins);
  for (int i = 0; i < kBins; ++i)
    t.a.mvBinClass[i] = 1;
  t.out.mvBinClass.resize(kBins);
  for (int i = 0; i < kBins; ++i)
    t.out.mvBinClass[i] = 1;
  t.out.fhead.mvExtFloatA.resize(kBins);
  t.a.fhead.mvExtFloatA.resize(kBins);
  // L = 0.5 over 9 flags: R = 5 (4.5 away from zero), cut after the fifth.
  crossMix(&t.a, &t.b, &t.out, 1, 1, 0.875f, 0.125f, 0, 1, 0.25f);
  ASSERT_EQ(t.out.mvBinClass.size(), kBins);
  for (int i = 0; i < kBins; ++i)
    EXPECT_EQ(t.out.mvBinClass[i], i < 5 ? 1 : 0) << i;
  // Neither dominates: the sinusoid data are cleared with the phases.
  crossMix(&t.a, &t.b, &t.out, 1, 1, 0.5f, 0.5f, 0, 1, 0.2f);
  for (int i = 0; i < kBins; ++i)
    EXPECT_EQ(t.out.mvBinClass[i], 0);
  EXPECT_EQ(t.out.fhead.mExtIndex, -1);
  EXPECT_EQ(t.out.fhead.mvExtFloatA.size(), kBins);
}

// An analysis frame is cut at a region boundary after the R-th of its peaks
// on a flagged bin, not after the R-th flag.
TEST(CrossMix, AnalysisFramesAreCutAtPeakRegions)
{
  struct Case {
    float fa; // with g = 0.25: L = (fa - 0.75) / 0.25
    std::vector<int> flags;
    int cut;
  } cases[] = {
      // Peaks 1, 3, 5 flagged: R = 2 (1.5 away from zero), j = 1, entry 3.
      {0.875f, {1, 1, 1, 1, 1, 1, 1, 0, 1}, 6},
      // Peaks 1, 5, 7 flagged: R = 2, j = 2, entry 4 (the end).
      {0.875f, {1, 1, 1, 0, 1, 1, 1, 1, 1}, 9},
      // R = 3 (2.625), j = 3: past the region list, the last entry.
      {0.96875f, {1, 1, 1, 0, 1, 1, 1, 1, 1}, 9},
      // R = 0 (0.125 x 3 rounds to 0): an empty cut.
      {0.78125f, {1, 1, 1, 0, 1, 1, 1, 1, 1}, 0},
  };
  for (const Case &c : cases) {
    DataFrameAna a(2 * kBins, eAMPFREPS_REP), out(2 * kBins, eAMPFREPS_REP);
    DataFrame b(2 * kBins, eAMPFREPS_REP, true);
    for (DataFrame *f : {static_cast<DataFrame *>(&a), &b, static_cast<DataFrame *>(&out)}) {
      f->mvBinPhaseSync.resize(kBins);
      for (int i = 0; i < kBins; ++i) {
        f->mAmp[i] = 1.0f;
        f->mvBinPhaseSync[i] = 0;
      }
    }
    a.mvBinClass.resize(kBins);
    out.mvBinClass.resize(kBins);
    for (int i = 0; i < kBins; ++i) {
      a.mvBinClass[i] = static_cast<unsigned char>(c.flags[i]);
      out.mvBinClass[i] = 1;
    }
    const int peaks[] = {1, 3, 5, 7}, regions[] = {0, 2, 4, 6, 9};
    a.mvMaxPos.resize(4);
    a.mvRegionBounds.resize(5);
    for (int i = 0; i < 5; ++i) {
      if (i < 4)
        a.mvMaxPos[i] = peaks[i];
      a.mvRegionBounds[i] = regions[i];
    }
    crossMix(&a, &b, &out, 1, 1, c.fa, 1.0f - c.fa, 0, 1, 0.25f);
    ASSERT_EQ(out.mvBinClass.size(), kBins);
    for (int i = 0; i < kBins; ++i)
      EXPECT_EQ(out.mvBinClass[i], i < c.cut ? c.flags[i] : 0) << c.fa << " bin " << i;
  }
}

} // namespace
