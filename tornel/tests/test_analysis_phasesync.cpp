// Intra-channel phase synchronisation on hand-made frames: the driver's
// skips, locking by frequency, the peak search rules, the reach limit, zero
// bins, the deviation vector, transient regions and ids, the Dolson variant,
// and the list completion after transients.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis_rig.h"
#include "sinpeaks_fixture.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/analysis/analyse-phasesync-fft.h"

namespace {

using trntest::AnalysisRig;
using trntest::fillFrame;

constexpr int kN = 2048;
constexpr int kBins = kN / 2 + 1;

void psync(AnalysisRig &r)
{
  r.p.mVuRemix = "1,1";
  r.p.mEncoding = 2048;
}

// A background of noise peaks, a lobe at 40 whose bins share its frequency,
// bin-centre frequencies elsewhere.
std::unique_ptr<AnaFrame> lobeFrame(Fft &f)
{
  auto a = std::make_unique<AnaFrame>(kN + 2, 2048, false);
  std::vector<float> amp(kBins, 0.0f);
  for (int c = 3; c + 3 < kBins; c += 7)
    trntest::addWide(amp, c, 0.05f);
  trntest::addLobe(amp, 40, 1.0f);
  fillFrame(f, *a, amp, kN);
  a->mFre.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    a->mFre[k] = k * f.mBinWidth;
  for (int k = 38; k <= 42; ++k)
    a->mFre[k] = 40 * f.mBinWidth;
  a->mvBinClass.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    a->mvBinClass[k] = k >= 38 && k <= 42 ? 63 : 0;
  return a;
}

// Codes one frame through the driver; the store owns it.
void code(Fft &f, AnaFrame *a)
{
  while (!f.mFrameStore.empty())
    f.mFrameStore.recycle_front();
  f.mFrameStore.push_back(a);
  f.mPhaseSyncIt = f.mFrameStore.begin();
  f.mTransValidIt = f.mFrameStore.end();
  EXPECT_EQ(f.afpPhaseSync(), f.mFrameStore.end());
}

std::vector<int> codes(const AnaFrame &a, int from, int to)
{
  std::vector<int> v;
  for (int k = from; k <= to; ++k)
    v.push_back(a.mvBinPhaseSync[k]);
  return v;
}

TEST(PhaseSync, LocksTheLobeToItsPeak)
{
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  AnaFrame *a = lobeFrame(f).release();
  code(f, a);
  ASSERT_EQ(a->mvBinPhaseSync.length, kBins);
  // Bin 42, the minimum after the lobe, opens the next region.
  EXPECT_EQ(codes(*a, 36, 44), (std::vector<int>{0, 0, 2, 1, 0, -1, 0, 0, 0}));
  for (int k = 0; k < kBins; ++k) {
    if (k < 38 || k > 41) {
      ASSERT_EQ(a->mvBinPhaseSync[k], 0) << k;
    }
  }
  EXPECT_NO_THROW(check_phase_coding("test", a->mvBinPhaseSync, a->mvTransientBins));
}

TEST(PhaseSync, DriverSkips)
{
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  // A zero frame is not coded: its codes are neither resized nor cleared.
  AnaFrame *z = lobeFrame(f).release();
  z->mZero = true;
  z->mvBinPhaseSync.resize(3);
  for (int k = 0; k < 3; ++k)
    z->mvBinPhaseSync[k] = 5;
  code(f, z);
  EXPECT_EQ(codes(*z, 0, 2), (std::vector<int>{5, 5, 5}));
  // Another output code: no frame is coded, the position is the limit.
  AnaFrame *a = lobeFrame(f).release();
  a->mvBinPhaseSync.resize(0);
  f.mOutputCode = 1024;
  code(f, a);
  EXPECT_EQ(a->mvBinPhaseSync.length, 0);
  EXPECT_EQ(f.mPhaseSyncIt, f.mFrameStore.end());
}

TEST(PhaseSync, PeakSearchAndReach)
{
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  const float bw = f.mBinWidth;
  {
    // One region 10 .. 259 whose bins all share the frequency of bin 210:
    // the best candidate is the loudest bin of deviation 0, two of equal
    // amplitude give the lower one, a zero amplitude never wins; bins below
    // u - 127 stay 0.
    auto a = std::make_unique<AnaFrame>(kN + 2, 2048, false);
    std::vector<float> amp(kBins, 0.1f);
    amp[210] = 1.0f;
    amp[230] = 1.0f;
    fillFrame(f, *a, amp, kN);
    a->mvMaxPos.resize(1);
    a->mvMaxPos[0] = 150; // the listed peak, not a candidate
    a->mvMinPos.resize(2);
    a->mvMinPos[0] = 10;
    a->mvMinPos[1] = 260;
    a->mvRegionBounds.resize(0); // the minima serve
    a->mFre.resize(kBins);
    for (int k = 0; k < kBins; ++k)
      a->mFre[k] = k * bw;
    for (int k = 10; k < 260; ++k)
      a->mFre[k] = k == 230 ? k * bw : 210 * bw;
    a->mvBinClass.resize(kBins);
    for (int k = 0; k < kBins; ++k)
      a->mvBinClass[k] = 0;
    AnaFrame *p = a.release();
    code(f, p);
    EXPECT_EQ(p->mvBinPhaseSync[210], 0);
    EXPECT_EQ(p->mvBinPhaseSync[209], 1);
    EXPECT_EQ(p->mvBinPhaseSync[83], 127);
    EXPECT_EQ(p->mvBinPhaseSync[82], 0);
    EXPECT_EQ(p->mvBinPhaseSync[10], 0);
    EXPECT_EQ(p->mvBinPhaseSync[229], -19); // 230 deviates: the walk stops there
    EXPECT_EQ(p->mvBinPhaseSync[230], 0);
  }
  {
    // A region of two interior bins or fewer uses its listed peak.
    auto a = lobeFrame(f);
    a->mvMaxPos.resize(1);
    a->mvMaxPos[0] = 41;
    a->mvMinPos.resize(2);
    a->mvMinPos[0] = 40;
    a->mvMinPos[1] = 43;
    a->mvRegionBounds.resize(0);
    AnaFrame *p = a.release();
    code(f, p);
    EXPECT_EQ(codes(*p, 40, 42), (std::vector<int>{1, 0, -1}));
  }
  {
    // Zero bins in a region lock all of lo .. hi, frequencies aside.
    auto a = lobeFrame(f);
    for (int k = 38; k <= 42; ++k)
      a->mFre[k] = k * bw + (k == 40 ? 0 : 40 * bw);
    f.mZeroBinMask.resize(kBins);
    for (int k = 0; k < kBins; ++k)
      f.mZeroBinMask[k] = k == 39;
    AnaFrame *p = a.release();
    code(f, p);
    EXPECT_EQ(codes(*p, 38, 41), (std::vector<int>{2, 1, 0, -1}));
    EXPECT_EQ(f.mZeroBinMask.length, 0); // no zeros now: the mask goes
  }
}

TEST(PhaseSync, DeviationVectorForms)
{
  dorix::DoriXVectorDC<float> fre;
  fre.resize(9);
  for (int i = 0; i < 9; ++i)
    fre[i] = 10.0f * i + 3.0f;
  dorix::DoriXVector<float> out;
  calcFreqBinDiff(fre, 0.1f, out);
  ASSERT_EQ(out.length, 9);
  for (int i = 0; i < 8; ++i)
    EXPECT_FLOAT_EQ(out[i], std::fabs(fre[i] * 0.1f - i));
  EXPECT_EQ(out[8], 0.0f);
  fre.resize(1);
  calcFreqBinDiff(fre, 0.1f, out);
  EXPECT_EQ(out[0], 0.0f);
  // The plain form of the driver computes the last element too.
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  r.g.mSimdFloat = false;
  AnaFrame *a = lobeFrame(f).release();
  a->mFre[kBins - 1] = 3;
  code(f, a);
  EXPECT_FLOAT_EQ(f.mFreqBinDiff[kBins - 1], std::fabs(3 * float(kN / 44100.0) - float(kBins - 1)));
}

TEST(PhaseSync, ForcedZeroBins)
{
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  auto a = lobeFrame(f);
  a->mvBinPhaseSync.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    a->mvBinPhaseSync[k] = 0;
  // Bins 100, 101 were zero; 99 follows a peak two bins below (code 2);
  // 102 is non-zero and louder than 99's: 101 follows 102, 100 follows 99.
  a->mBD[2 * 99] = 0.2f;
  a->mBD[2 * 100] = 0.0f;
  a->mBD[2 * 101] = 0.0f;
  a->mBD[2 * 102] = 0.5f;
  a->mvBinPhaseSync[99] = 2;
  a->mvBinPhaseSync[102] = -1;
  a->mSomeZeros = true;
  dorix::DoriXVector<dorix::BoolEl> Z;
  Z.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    Z[k] = k == 100 || k == 101;
  const int n = forceZeroBinSync(a.get(), Z, 99, 102);
  EXPECT_EQ(a->mvBinPhaseSync[100], 1); // 99's peak at 101? 99 + 2 = 101 - 1 + 1
  EXPECT_EQ(a->mvBinPhaseSync[101], 0); // 102 + (-1) = 101: the peak itself
  EXPECT_GT(n, 0);                      // the bins are still zero
  EXPECT_TRUE(Z[100]);
  // Without zeros reported, the flags clear.
  a->mSomeZeros = false;
  EXPECT_EQ(forceZeroBinSync(a.get(), Z, 99, 102), 0);
  EXPECT_FALSE(Z[100]);
  EXPECT_FALSE(Z[101]);
  // An empty region refreshes its last bin only.
  Z[50] = true;
  EXPECT_EQ(forceZeroBinSync(a.get(), Z, 51, 50), 0);
  EXPECT_FALSE(Z[50]);
}

// A frame with a transient region at the lobe (bins 38 .. 42) and kept
// transient copies `keep` bins long.
std::unique_ptr<AnaFrame> transientFrame(Fft &f, int keep)
{
  auto a = lobeFrame(f);
  a->mvTransientBins.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    a->mvTransientBins[k] = k >= 38 && k <= 42;
  a->mTransAmp.resize(keep);
  a->mTransFre.resize(keep);
  a->mTransSinFlags.resize(keep);
  for (int k = 0; k < keep; ++k) {
    a->mTransAmp[k] = 7.0f;
    a->mTransFre[k] = 11.0f;
    a->mTransSinFlags[k] = k % 2 ? 5 : 0;
  }
  return a;
}

void preserve(AnalysisRig &r)
{
  psync(r);
  r.p.mPSwitch = true;
}

TEST(PhaseSync, TransientRegions)
{
  AnalysisRig r(1024, kN, 256, preserve);
  Fft &f = r.fft();
  PeakProcessor &pp = *f.mPeakProcessor;
  ASSERT_TRUE(f.mTransPreserve);
  {
    // Attack: the region's amplitudes, frequencies and classes come back
    // from the kept copies, its codes stay 0; copies ending inside the
    // region are not read past.
    auto a = transientFrame(f, 41);
    a->mTransAttack = true;
    AnaFrame *p = a.release();
    code(f, p);
    EXPECT_EQ(p->mAmp[39], 7.0f);
    EXPECT_EQ(p->mFre[40], 11.0f);
    EXPECT_EQ(p->mAmp[41], 0.5f); // past the copy
    for (int k = 38; k <= 41; ++k)
      EXPECT_EQ(p->mvBinPhaseSync[k], 0) << k;
    EXPECT_EQ(p->mvBinPhaseSync[42], 1); // beside the transient: follows bin 43
    EXPECT_EQ(p->mSyncTransState.length, 0);
  }
  struct Row {
    const char *name;
    float relax, relaxTo, ampFac;
    bool restored, copied;
  } rows[] = {
      {"relax below 0", -1, 0, 1, false, true},
      {"relax 0, factor at a tenth of the target", 0, 10, 1, true, true},
      {"relax 0, factor above", 0, 5, 1, false, true},
      {"relax 1, factor above", 1, 5, 1, false, true},
      {"relax 1, factor at most a tenth", 1, 20, 1, true, false},
  };
  for (const Row &row : rows) {
    pp.mTrRelax.mBound = row.relax >= 0;
    pp.mTrRelax.mConstant = row.relax;
    pp.mTrRelaxTo.mBound = true;
    pp.mTrRelaxTo.mConstant = row.relaxTo;
    pp.mTrAmpFac.mBound = true;
    pp.mTrAmpFac.mConstant = row.ampFac;
    f.mTransIds.resize(0);
    auto a = transientFrame(f, kBins);
    a->mTransOver = true;
    AnaFrame *p = a.release();
    code(f, p);
    EXPECT_EQ(p->mFre[40] == 11.0f, row.restored) << row.name;
    EXPECT_EQ(p->mvBinClass[39], row.restored ? 5 | 0x80 : 63) << row.name;
    EXPECT_EQ(p->mvBinClass[40], row.restored ? 0 : 63) << row.name;
    EXPECT_EQ(p->mSyncTransState.length == kBins, row.copied) << row.name;
    ASSERT_EQ(f.mTransIds.length, kBins) << row.name;
    EXPECT_EQ(f.mTransIds[40], 1) << row.name;
    EXPECT_EQ(f.mTransIdTimes[1], p->fhead.mInTime) << row.name;
  }
}

TEST(PhaseSync, SixteenTransientsReuseTheOldestId)
{
  AnalysisRig r(1024, kN, 256, preserve);
  Fft &f = r.fft();
  f.mTransIds.resize(0);
  for (int i = 0; i < 16; ++i) {
    auto a = transientFrame(f, kBins);
    a->mTransOver = true;
    a->fhead.mInTime = 0.0005 * i; // all within half a window (11.6 ms)
    AnaFrame *p = a.release();
    code(f, p);
    const int want = i < 15 ? i + 1 : 1;
    EXPECT_EQ(f.mTransIds[40], want) << i;
  }
  // Half a window later every id expires and the table goes.
  auto a = lobeFrame(f);
  a->fhead.mInTime = 1.0;
  code(f, a.release());
  EXPECT_EQ(f.mTransIds.length, 0);
}

TEST(PhaseSync, DolsonVariant)
{
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  f.mDolsonPhaseSync = true;
  auto a = lobeFrame(f);
  // Bin 37 lies within the tolerance too but in the region before.
  AnaFrame *p = a.release();
  code(f, p);
  EXPECT_EQ(codes(*p, 37, 43), (std::vector<int>{0, 2, 1, 0, -1, 0, 0}));
  EXPECT_NO_THROW(check_phase_coding("test", p->mvBinPhaseSync, p->mvTransientBins));
}

struct Lists {
  std::vector<int> max, min, adj;
};

Lists listsOf(const AnaFrame &a)
{
  Lists l;
  for (int i = 0; i < a.mvMaxPos.length; ++i)
    l.max.push_back(a.mvMaxPos[i]);
  for (int i = 0; i < a.mvMinPos.length; ++i)
    l.min.push_back(a.mvMinPos[i]);
  for (int i = 0; i < a.mvRegionBounds.length; ++i)
    l.adj.push_back(a.mvRegionBounds[i]);
  return l;
}

TEST(ListCompletion, RunsOfTransientPeaks)
{
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  auto a = lobeFrame(f);
  a->mvTransientBins.resize(kBins);
  for (int k = 0; k < kBins; ++k)
    a->mvTransientBins[k] = false;
  const Lists before = listsOf(*a);
  f.completeMinMaxPos(a.get());
  const Lists same = listsOf(*a);
  EXPECT_EQ(same.max, before.max); // no transient peak: the same lists
  EXPECT_EQ(same.min, before.min);
  EXPECT_EQ(same.adj, before.adj);
  // The lobe and the peak after it as one transient run: the run's span
  // gets its own extrema of the amplitudes.
  int j = -1;
  for (int i = 0; i < a->mvMaxPos.length; ++i)
    if (a->mvMaxPos[i] == 40)
      j = i;
  ASSERT_GE(j, 0);
  a->mvTransientBins[40] = true;
  a->mvTransientBins[a->mvMaxPos[j + 1]] = true;
  f.completeMinMaxPos(a.get());
  const Lists after = listsOf(*a);
  EXPECT_EQ(after.max.size() + 1, after.min.size());
  EXPECT_EQ(after.adj.size(), after.min.size());
  EXPECT_EQ(after.max[std::size_t(j)], 40);
  // No peaks: unchanged.
  a->mvMaxPos.resize(0);
  f.completeMinMaxPos(a.get());
  EXPECT_EQ(a->mvMaxPos.length, 0);
}

TEST(ListCompletion, EmptyAdjustedListReadsTheMinima)
{
  // A transient run over a frame without adjusted bounds completes as the
  // same frame whose adjusted bounds are its minima.
  AnalysisRig r(1024, kN, 256, psync);
  Fft &f = r.fft();
  Lists got[2];
  for (int empty = 0; empty < 2; ++empty) {
    auto a = lobeFrame(f);
    a->mvRegionBounds.resize(a->mvMinPos.length);
    for (int i = 0; i < a->mvMinPos.length; ++i)
      a->mvRegionBounds[i] = a->mvMinPos[i];
    if (empty)
      a->mvRegionBounds.resize(0);
    a->mvTransientBins.resize(kBins);
    for (int k = 0; k < kBins; ++k)
      a->mvTransientBins[k] = false;
    int j = -1;
    for (int i = 0; i + 1 < a->mvMaxPos.length; ++i)
      if (a->mvMaxPos[i] == 40)
        j = i;
    ASSERT_GE(j, 0);
    a->mvTransientBins[40] = true;
    a->mvTransientBins[a->mvMaxPos[j + 1]] = true;
    f.completeMinMaxPos(a.get());
    got[empty] = listsOf(*a);
  }
  EXPECT_EQ(got[1].max, got[0].max);
  EXPECT_EQ(got[1].min, got[0].min);
  EXPECT_EQ(got[1].adj, got[0].adj);
  EXPECT_EQ(got[1].adj.size(), got[1].min.size());
}

TEST(ListCompletion, UpdateRegion)
{
  std::vector<float> v = {1, 1, 1, 1, 1, 1, 1, 1};
  dorix::VectorSlice<float> amp(v.data(), int(v.size()), 1);
  dorix::DoriXVector<int> peaks, mins, adj;
  dorix::DoriXVectorDC<unsigned char> cls;
  cls.resize(8);
  for (int k = 0; k < 8; ++k)
    cls[k] = 63;
  // A span of one bin: its last bin is the peak.
  updateRegion(amp, peaks, mins, adj, 3, 3, cls);
  ASSERT_EQ(peaks.length, 1);
  EXPECT_EQ(peaks[0], 3);
  // A flat span: no extremum, the span end is the peak.
  peaks.resize(0);
  updateRegion(amp, peaks, mins, adj, 0, 6, cls);
  ASSERT_EQ(peaks.length, 1);
  EXPECT_EQ(peaks[0], 6);
  EXPECT_EQ(mins.length, 0);
  // Falling to a minimum at 3, then rising to the span end: the classes from
  // the minimum to the end go, the end is a peak.
  v = {5, 4, 3, 2, 3, 4, 5, 6};
  peaks.resize(0);
  updateRegion(amp, peaks, mins, adj, 0, 6, cls);
  ASSERT_EQ(peaks.length, 2);
  EXPECT_EQ(peaks[0], 0);
  EXPECT_EQ(peaks[1], 6);
  ASSERT_EQ(mins.length, 1);
  EXPECT_EQ(mins[0], 3);
  EXPECT_EQ(adj[0], 3);
  EXPECT_EQ(cls[2], 63);
  for (int k = 3; k <= 6; ++k)
    EXPECT_EQ(cls[k], 0) << k;
  EXPECT_EQ(cls[7], 63);
}

} // namespace
