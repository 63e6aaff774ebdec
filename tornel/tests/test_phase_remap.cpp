// Phase remapping of analysis frames (harmonic and bin modes, skipped
// peaks, errors, diagnostics) and frequency unwrapping in peak regions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/thrown.h"
#include "tornel/data/FrameHeader.h"
#include "tornel/data/phase_remap.h"

namespace {

// The fields of an analysis frame the remapping reads.
struct Frame {
  explicit Frame(bool ext = true) : fhead(ext) {}
  Frame(const Frame &o)
      : fhead(o.fhead.mHasExt),
        mvOriCplx_Sin(o.mvOriCplx_Sin),
        mvMaxPos(o.mvMaxPos),
        mvMinPos(o.mvMinPos),
        mvRegionBounds(o.mvRegionBounds),
        mFre(o.mFre)
  {
    static_cast<FrameHeaderBase &>(fhead) = o.fhead;
    static_cast<FrameHeaderExt &>(fhead) = o.fhead;
  }
  FrameHeader fhead;
  dorix::DoriXVectorDC<dorix::cplx<float>> mvOriCplx_Sin;
  dorix::DoriXVectorDC<int> mvMaxPos, mvMinPos, mvRegionBounds;
  dorix::DoriXVectorDC<float> mFre;
};

dorix::DoriXVectorDC<int> ints(std::vector<int> v)
{
  dorix::DoriXVectorDC<int> out(static_cast<int>(v.size()));
  for (int i = 0; i < out.size(); ++i)
    out[i] = v[static_cast<std::size_t>(i)];
  return out;
}

// One peak per region: bins, region bounds, the offset at each peak bin.
Frame frame(int bins, std::vector<int> peaks, std::vector<int> bounds, std::vector<int> offsets,
            double f0 = -1)
{
  Frame f;
  f.fhead.mF0 = f0;
  f.mvOriCplx_Sin.resize(bins);
  for (int k = 0; k < bins; ++k)
    f.mvOriCplx_Sin[k] = dorix::cplx<float>(1, 0);
  f.mvMaxPos = ints(peaks);
  f.mvRegionBounds = ints(bounds);
  f.fhead.mvBinOffset.resize(bins);
  for (int k = 0; k < bins; ++k)
    f.fhead.mvBinOffset[k] = 0;
  for (std::size_t i = 0; i < peaks.size(); ++i)
    f.fhead.mvBinOffset[peaks[i]] = offsets[i];
  return f;
}

std::vector<int> values(const dorix::DoriXVectorDC<int> &v)
{
  return std::vector<int>(v.begin(), v.end());
}

dorix::DoriXVectorDC<float> ramp(int n)
{
  dorix::DoriXVectorDC<float> p(n);
  for (int k = 0; k < n; ++k)
    p[k] = static_cast<float>(k);
  return p;
}

} // namespace

TEST(PhaseRemap, HarmonicMode)
{
  // f0 100 Hz, bins of 10 Hz: the peak at bin 10 is harmonic 1.
  const Frame prep = frame(32, {10}, {8, 13}, {2}, 100);
  dorix::DoriXVectorDC<int> table;
  trn_internal::prepPhaseReMap(prep, table, 10.0f);
  ASSERT_EQ(table.size(), 32);
  EXPECT_EQ(table[0], -1);
  EXPECT_EQ(table[1], -2);
  for (int k = 2; k < 32; ++k)
    EXPECT_EQ(table[k], 0) << k;

  struct Case {
    int offset;
    int shift; // 0: unchanged
  };
  for (const Case c : {Case{2, 0}, Case{5, 3}, Case{0, -2}}) {
    SCOPED_TRACE(c.offset);
    const Frame later = frame(32, {10}, {8, 13}, {c.offset}, 100);
    dorix::DoriXVectorDC<float> phases = ramp(32);
    dorix::DoriXVector<float> work;
    trn_internal::reMapPhaseBins(later, table, phases, work, 10.0f);
    for (int k = 0; k < 32; ++k) {
      const bool inRegion = k >= 8 && k < 13;
      EXPECT_EQ(phases[k], inRegion ? k + c.shift : k) << k;
    }
  }
}

TEST(PhaseRemap, BinMode)
{
  // Region [8, 13) moved down by 3 bins lies at [5, 10).
  const Frame prep = frame(20, {10}, {8, 13}, {-3});
  dorix::DoriXVectorDC<int> table;
  table.column = false;
  trn_internal::prepPhaseReMap(prep, table, 10.0f);
  std::vector<int> want(20, 0);
  for (int k = 5; k < 10; ++k)
    want[static_cast<std::size_t>(k)] = 3;
  EXPECT_EQ(values(table), want);

  // A later frame whose peak at bin 7 is moved by +1: table[8] = 3 gives a
  // shift of 4 over its region [6, 9).
  const Frame later = frame(20, {7}, {6, 9}, {1});
  dorix::DoriXVector<float> phases(20), work;
  for (int k = 0; k < 20; ++k)
    phases[k] = 100.0f + k;
  phases.column = true;
  trn_internal::reMapPhaseBins(later, table, phases, work, 10.0f);
  for (int k = 0; k < 20; ++k)
    EXPECT_EQ(phases[k], (k >= 6 && k < 9) ? 104.0f + k : 100.0f + k) << k;
  EXPECT_FALSE(phases.column); // takes work's orientation
  EXPECT_EQ(work.size(), 20);

  // Regions that would leave the vectors are skipped.
  const Frame outside = frame(20, {17}, {15, 20}, {2});
  trn_internal::prepPhaseReMap(outside, table, 10.0f);
  EXPECT_EQ(values(table), std::vector<int>(20, 0));
}

TEST(PhaseRemap, SkippedPeaksAndUntouchedVectors)
{
  dorix::DoriXVectorDC<int> table = ints({0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0});
  // No peaks: neither phases nor work change.
  Frame none = frame(12, {}, {}, {});
  dorix::DoriXVectorDC<float> phases = ramp(12);
  dorix::DoriXVector<float> work(3, 9.0f);
  trn_internal::reMapPhaseBins(none, table, phases, work, 10.0f);
  EXPECT_EQ(work.size(), 3);
  EXPECT_EQ(work[0], 9.0f);
  EXPECT_EQ(phases[5], 5.0f);

  // A silent peak is ignored although its offset moves it.
  Frame silent = frame(12, {7}, {6, 9}, {1});
  silent.mvOriCplx_Sin[7] = dorix::cplx<float>(0, 0);
  trn_internal::reMapPhaseBins(silent, table, phases, work, 10.0f);
  EXPECT_EQ(phases[7], 7.0f);
  dorix::DoriXVectorDC<int> t2;
  trn_internal::prepPhaseReMap(silent, t2, 10.0f);
  EXPECT_EQ(values(t2), std::vector<int>(12, 0));
  // work is sized to the last region bound when that exceeds the phases.
  Frame wide = frame(12, {7}, {6, 30}, {0});
  trn_internal::reMapPhaseBins(wide, table, phases, work, 10.0f);
  EXPECT_EQ(work.size(), 30);
  EXPECT_EQ(phases.size(), 12);

  // A peak bin outside the frame's vectors is skipped, not read.
  Frame broken = frame(12, {7}, {6, 9}, {1});
  broken.mvMaxPos[0] = 40;
  trn_internal::prepPhaseReMap(broken, t2, 10.0f);
  trn_internal::reMapPhaseBins(broken, table, phases, work, 10.0f);
  EXPECT_EQ(phases[7], 7.0f);
}

TEST(PhaseRemap, Errors)
{
  Frame noExt(false);
  noExt.mvOriCplx_Sin.resize(4);
  dorix::DoriXVectorDC<int> table = ints({1, 2});
  dorix::DoriXVectorDC<float> phases = ramp(4);
  dorix::DoriXVector<float> work;
  EXPECT_EQ(tavotest::thrownText([&] { trn_internal::prepPhaseReMap(noExt, table, 1.0f); }),
            "Tornel::InternalError::prepPhaseReMap:: DataFrameAna without extended frame header "
            "should not be possible");
  EXPECT_EQ(
      tavotest::thrownText([&] { trn_internal::reMapPhaseBins(noExt, table, phases, work, 1.0f); }),
      "Tornel::InternalError::reMapPhaseBins:: DataFrameAna without extended frame header "
      "should not be possible");
  Frame empty;
  EXPECT_EQ(tavotest::thrownText([&] { trn_internal::prepPhaseReMap(empty, table, 1.0f); }),
            "Tornel::InternalError::prepPhaseReMap:: mvOriCplx_Sin is empty.");
  EXPECT_EQ(
      tavotest::thrownText([&] { trn_internal::reMapPhaseBins(empty, table, phases, work, 1.0f); }),
      "Tornel::InternalError::reMapPhaseBins:: mvOriCplx_Sin is empty.");
  EXPECT_EQ(values(table), (std::vector<int>{1, 2}));
  EXPECT_EQ(work.size(), 0);
}

TEST(PhaseRemap, OffsetDiagnostics)
{
  // Offsets pointing outside the table are reported, the table built anyway.
  Frame f = frame(6, {2}, {1, 4}, {1});
  f.fhead.mvBinOffset[5] = 3;
  f.fhead.mvBinOffset[0] = -1;
  dorix::DoriXVectorDC<int> table;
  testing::internal::CaptureStderr();
  trn_internal::prepPhaseReMap(f, table, 10.0f);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "pP binoffset -1 exceeds size 6\npP binoffset 8 exceeds size 6\n");
  EXPECT_EQ(values(table), (std::vector<int>{0, 0, -1, -1, -1, 0}));
  // The table's own entries pointing outside are reported in bin mode.
  Frame g = frame(6, {5}, {4, 8}, {-2});
  testing::internal::CaptureStderr();
  trn_internal::prepPhaseReMap(g, table, 10.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "pPl binoffset 6 exceeds size 6\npPl binoffset 7 exceeds size 6\n");
  EXPECT_EQ(values(table), (std::vector<int>{0, 0, 2, 2, 2, 2}));
}

TEST(PhaseRemap, UnwrapFreqs)
{
  auto make = [](std::vector<float> fre, int peak, int lo, int hi) {
    Frame f;
    f.fhead.mSampleRate = 44100;
    f.fhead.mInFrameStep = 256;
    f.mFre.resize(static_cast<int>(fre.size()));
    for (int k = 0; k < f.mFre.size(); ++k)
      f.mFre[k] = fre[static_cast<std::size_t>(k)];
    f.mvMaxPos = ints({peak});
    f.mvMinPos = ints({0});
    f.mvRegionBounds = ints({lo, hi});
    return f;
  };
  // E = 44100 / 256 = 172.265625 Hz, D = 1024 / 512 = 2 bins. The region
  // [1, 9) reaches 4 bins below its peak at 5; bin 3 lies 170 Hz below its
  // neighbour, the local slope at the peak is 3 Hz.
  const std::vector<float> fre = {0, 1000, 1003, 836, 1009, 1012, 1015, 1018, 1021, 1024, 0};
  Frame f = make(fre, 5, 1, 9);
  trn_internal::unwrapFreqs(f, 1024);
  for (int k = 0; k < f.mFre.size(); ++k) {
    const float want = k == 3 ? 836 + 172.265625f : fre[static_cast<std::size_t>(k)];
    EXPECT_EQ(f.mFre[k], want) << k;
  }
  // The same jump upwards inside the region is lowered by E.
  std::vector<float> up = fre;
  up[3] = 1006;
  up[7] = 1018 + 170;
  Frame u = make(up, 5, 1, 9);
  trn_internal::unwrapFreqs(u, 1024);
  EXPECT_EQ(u.mFre[7], 1188 - 172.265625f);
  // Bin 8 is compared with the corrected bin 7 and stays.
  EXPECT_EQ(u.mFre[8], 1021);

  // Regions within D bins of their peak, a frame marked not to unwrap, and
  // a first peak on the first minimum are left alone.
  Frame near = make(fre, 5, 3, 8);
  trn_internal::unwrapFreqs(near, 1024);
  EXPECT_EQ(near.mFre[3], 836);
  Frame marked = make(fre, 5, 1, 9);
  marked.fhead.mNoFreqUnwrap = true;
  trn_internal::unwrapFreqs(marked, 1024);
  EXPECT_EQ(marked.mFre[3], 836);
  Frame skipped = make(fre, 5, 1, 9);
  skipped.mvMinPos[0] = 5;
  trn_internal::unwrapFreqs(skipped, 1024);
  EXPECT_EQ(skipped.mFre[3], 836);
  // No step: the period is infinite, nothing moves.
  Frame still = make(fre, 5, 1, 9);
  still.fhead.mInFrameStep = 0;
  trn_internal::unwrapFreqs(still, 1024);
  EXPECT_EQ(still.mFre[3], 836);
}
