// Transient detection bands and peak classes: the band layout and its edge
// cases, the band widths of a fully marked frame, the marks of hand-made
// frames in both classification modes against a numpy recomputation, the
// reversed time direction, the history's silent past, partial frames, a
// short history span, and the refused mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "testing/python.h"
#include "transients_fixture.h"
#include "tornel/util/TRNError.h"

namespace {

using trntest::TransientRig;

// Per level: the number of bands and their width.
std::vector<std::pair<int, int>> levels(const Fft &f)
{
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < f.mTDBands.size(); ++i) {
    const int w = f.mTDBands[i].size();
    if (w == 0)
      continue;
    if (out.empty() || out.back().second != w)
      out.push_back({0, w});
    ++out.back().first;
  }
  return out;
}

TEST(TransientBands, LayoutOfTheExample)
{
  TransientRig r;
  Fft &f = r.fft();
  f.mTransDetBand = dorix::Range<int>(1, 512);
  f.mMainLobeWidth = 4;
  f.mTrBandEnt = 8;
  f.mTDEvalStrengthMode = 0;
  f.getTDBands();
  // Level u: groups of (u + 1) steps of 4 bins, 512 / (4 (u + 1)) - 7 bands.
  const std::vector<std::pair<int, int>> want = {
      {121, 32}, {57, 64}, {35, 96}, {25, 128}, {18, 160}, {14, 192}, {11, 224}, {9, 256},
      {7, 288},  {5, 320}, {4, 352}, {3, 384},  {2, 416},  {2, 448},  {1, 480},  {1, 512}};
  EXPECT_EQ(levels(f), want);
  EXPECT_EQ(f.mHistNumBands, 316); // 315 bands, a multiple of 4
  EXPECT_EQ(f.mTDBands.size(), 316);
  EXPECT_EQ(f.mTDBands[315].size(), 0);
  EXPECT_EQ(f.mTDBands[0].start, 1);
  EXPECT_EQ(f.mTDBands[1].start, 5);
  EXPECT_EQ(f.mTDBands[121].start, 1);
  EXPECT_EQ(f.mTDBands[122].start, 9);
  EXPECT_EQ(f.mTDEvalBands.size(), 121);
}

TEST(TransientBands, EdgeCases)
{
  struct Row {
    int first, last;
    float lobe, ent;
    int mode;
    int bands;              // mHistNumBands
    int step0, width0;      // first band: start step, width
    int evalCount, evalEnd; // evaluation bands
  };
  const Row rows[] = {
      // Narrower than K bins: step 1, no band.
      {1, 5, 4, 8, 0, 0, 0, 0, 0, 0},
      // Band wider than the range: step = round(40 / 8) = 5, 1 band of 40.
      {1, 40, 4, 30, 0, 1, 1, 40, 1, 40},
      // Round half to even: w = 20, step round(2.5) = 2; 13 + 3 bands.
      {1, 40, 2, 10, 1, 16, 1, 16, 1, 40},
      // Step 1 over 91 bins: 84 + 38 + 23 + 15 + 11 + 8 + 6 + 4 + 3 + 2 + 1
      // bands; evaluation over the whole spectrum.
      {10, 100, 1, 8, 2, 195, 10, 8, 1, 1024},
  };
  for (const Row &w : rows) {
    TransientRig r;
    Fft &f = r.fft();
    f.mTransDetBand = dorix::Range<int>(w.first, w.last);
    f.mMainLobeWidth = w.lobe;
    f.mTrBandEnt = w.ent;
    f.mTDEvalStrengthMode = w.mode;
    f.getTDBands();
    const std::string where = std::to_string(w.first) + ".." + std::to_string(w.last);
    int real = 0;
    for (int i = 0; i < f.mTDBands.size(); ++i)
      real += f.mTDBands[i].size() > 0;
    EXPECT_EQ(f.mHistNumBands % 4, 0) << where;
    EXPECT_EQ(f.mHistNumBands, (w.bands + 3) / 4 * 4) << where;
    EXPECT_EQ(real, w.bands) << where;
    if (w.bands > 0) {
      EXPECT_EQ(f.mTDBands[0].start, w.step0) << where;
      EXPECT_EQ(f.mTDBands[0].size(), w.width0) << where;
    }
    EXPECT_EQ(f.mTDEvalBands.size(), w.evalCount) << where;
    if (w.evalCount == 1) {
      EXPECT_EQ(f.mTDEvalBands[0].end, w.evalEnd) << where;
    }
  }
  // An empty range is refused.
  TransientRig r;
  Fft &f = r.fft();
  f.mTransDetBand = dorix::Range<int>(10, 9);
  try {
    f.getTDBands();
    ADD_FAILURE() << "no throw";
  } catch (const trn_2_103_6::InternalError &e) {
    EXPECT_NE(std::string(e.what()).find("mTransDetBand not allowed to be empty"),
              std::string::npos);
  }
}

TEST(TransientBands, FullFrameHoldsTheBandWidthsOverTheLobe)
{
  TransientRig r;
  Fft &f = r.fft();
  ASSERT_GT(f.mHistNumBands, 0);
  f.HistTrMaxN.resize(0, 0);
  f.updateHistCol(nullptr, f.HistTrMaxN, 0, 0.0, true);
  ASSERT_EQ(f.HistTrMaxN.rows, f.mHistNumBands);
  for (int b = 0; b < f.mHistNumBands; ++b)
    if (f.mTDBands[b].size() > 0) {
      EXPECT_NEAR(f.HistTrMaxN.data[b], f.mTDBands[b].size() / f.mMainLobeWidth, 1e-4) << b;
    }
}

// A frame with a peak every 12 bins; region k's reassigned time is its
// energy times lateness[k] (in samples), plus a spread for mode 5.
AnaFrame *classFrame(TransientRig &r, double t, const std::vector<float> &lateness, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.05f, 1.0f), jitter(-0.02f, 0.02f);
  AnaFrame *F = r.frame(t);
  std::vector<int> at;
  for (int k = 0; k < static_cast<int>(lateness.size()); ++k)
    at.push_back(6 + 12 * k);
  TransientRig::peaks(*F, at);
  const int bins = F->mAmp.size();
  for (int b = 0; b < bins; ++b) {
    const int k = std::min(b / 12, static_cast<int>(lateness.size()) - 1);
    const float a = u(rng);
    F->mAmp[b] = a;
    const float d = lateness[k] * (1 + jitter(rng));
    if (b < F->mReassT.size()) {
      F->mReassT[b] = a * a * d;
      F->mReassTDD[b] = a * a * a * a * (d * d + 400.0f * (k % 3));
    }
  }
  return F;
}

const char *kMarksScript = R"(
amp, rt, dd, mx, bd, par = ins
mx = mx.astype(int); bd = bd.astype(int)
Tb, Th, Tm, s, L, mode = [float(v) for v in par]
pw = (amp * amp).astype(np.float64)
rt = rt.astype(np.float64); dd = dd.astype(np.float64)
n = len(amp)
pend = np.zeros(n); B = np.zeros(n)
for k in range(len(mx)):
    st = bd[k]; en = max(bd[k + 1] - 1, mx[k])
    p = pw[st:en]; q = rt[st:en]; r = dd[st:en]
    if mode == 0:
        P = p.sum()
        v = (q.sum() / P if P != 0 else 0.0) * s
        ok = True
    else:
        m = p > 1.1920929e-7
        W = p[m].sum()
        mean = q[m].sum() / W if W else 0.0
        var = (r[m] / p[m]).sum() / W - mean * mean if W else 0.0
        v = mean * s
        ok = var < L
    if ok and v > Tb and st <= en:
        pend[st:en + 1] = 1
        if v > Tm:
            B[st:en + 1] = 1
out = np.concatenate([pend, B])
)";

TEST(TransientBands, MarksOfBothModesAgainstNumpy)
{
  // Lateness in units of the base threshold: below it, between it and the
  // main threshold (1.4 times it), above both, and the same reversed.
  const std::vector<float> units = {0,     0.4f,  -2, 0.9f, 1.1f,  1.2f, 1.3f,  1.6f,  2, 2.5f,
                                    -1.2f, -1.6f, -3, 0.8f, 1.15f, 1.8f, 1.25f, -1.1f, 3, 1.7f};
  for (int mode : {0, 5}) {
    for (bool reversed : {false, true}) {
      TransientRig r;
      Fft &f = r.fft();
      f.mTDMode = mode;
      ASSERT_NEAR(f.mTrThresh / f.mWindowTimeNorm, 1.4f, 1e-6);
      const float base = f.mWindowTimeNorm * r.W;
      std::vector<float> lateness;
      for (float u : units)
        lateness.push_back(u * base);
      // Mode 5: a variance limit of 600 passes the spreads 0 and 400 of
      // classFrame and refuses 800.
      f.mTDDurFac = std::sqrt(600.0f) / (r.W * f.mWindowTimeSpread);
      AnaFrame *F = classFrame(r, 0.5, lateness, 7u + mode);
      F->fhead.mReversedTime = reversed;
      f.mFrameStore.push_back(F);
      f.mTransClassIt = std::prev(f.mFrameStore.end());
      f.mSinClassIt = f.mFrameStore.end();
      f.afpClassifyTransPeaks();
      const float M = static_cast<float>(r.W);
      const float L =
          (M * f.mWindowTimeSpread * f.mTDDurFac) * (M * f.mWindowTimeSpread * f.mTDDurFac);
      std::vector<float> amp, rt, dd, mx, bd;
      for (int b = 0; b < F->mAmp.size(); ++b)
        amp.push_back(F->mAmp[b]);
      for (int b = 0; b < F->mReassT.size(); ++b) {
        rt.push_back(F->mReassT[b]);
        dd.push_back(F->mReassTDD[b]);
      }
      for (int k = 0; k < F->mvMaxPos.size(); ++k)
        mx.push_back(float(F->mvMaxPos[k]));
      for (int k = 0; k < F->mvRegionBounds.size(); ++k)
        bd.push_back(float(F->mvRegionBounds[k]));
      const std::vector<float> par = {f.mWindowTimeNorm * M,
                                      f.mHarmTrThresh * M,
                                      f.mTrThresh * M,
                                      reversed ? -1.0f : 1.0f,
                                      L,
                                      float(mode)};
      const std::vector<double> want = tavotest::numpy(kMarksScript, {amp, rt, dd, mx, bd, par});
      const int bins = F->mAmp.size();
      ASSERT_EQ(static_cast<int>(want.size()), 2 * bins);
      int pending = 0, main = 0;
      for (int b = 0; b < bins; ++b) {
        EXPECT_EQ(F->mPendingTransMask[b].v, want[b] != 0) << mode << " " << b;
        EXPECT_EQ(F->mTransPeakMaskB[b].v, want[bins + b] != 0) << mode << " " << b;
        pending += F->mPendingTransMask[b].v;
        main += F->mTransPeakMaskB[b].v;
      }
      // Both kinds of peaks are among them, and the reversed direction marks
      // the others.
      EXPECT_GT(pending, main) << mode << reversed;
      EXPECT_GT(main, 0) << mode << reversed;
      // The newest history column: marked bins per band over the lobe.
      const int col = f.mdHistOrderedColIndices.back();
      ASSERT_GE(col, 0);
      for (int k = 0; k < f.mHistNumBands; ++k) {
        const dorix::Range<int> &band = f.mTDBands[k];
        int c = 0;
        for (int b = band.start; b <= band.end; ++b)
          c += F->mTransPeakMaskB[b].v;
        EXPECT_NEAR(f.HistTrN.data[col * f.HistTrN.rows + k], c / f.mMainLobeWidth, 1e-4) << k;
      }
    }
  }
}

TEST(TransientBands, Mode5WithoutSpreadMarksNothing)
{
  TransientRig r;
  Fft &f = r.fft();
  f.mTDMode = 5;
  f.mTDDurFac = 0;
  AnaFrame *F = classFrame(r, 0.5, {300, 400, 500}, 3);
  f.mFrameStore.push_back(F);
  f.mTransClassIt = std::prev(f.mFrameStore.end());
  f.mSinClassIt = f.mFrameStore.end();
  f.afpClassifyTransPeaks();
  for (int b = 0; b < F->mPendingTransMask.size(); ++b)
    ASSERT_FALSE(F->mPendingTransMask[b].v) << b;
}

TEST(TransientBands, HistoryStartsWithSilenceAQuarterWindowApart)
{
  TransientRig r;
  Fft &f = r.fft();
  AnaFrame *F = classFrame(r, 1.0, {0, 0}, 1);
  f.mFrameStore.push_back(F);
  f.mTransClassIt = std::prev(f.mFrameStore.end());
  f.mSinClassIt = f.mFrameStore.end();
  f.afpClassifyTransPeaks();
  const double dt = r.W / r.sr / 4;
  const double span = (f.mTDHistOffset * f.mAvTransTime + f.mHistTime) * f.mTDWindowLength;
  const int past = static_cast<int>(f.mdHistOrderedColIndices.size()) - 1;
  ASSERT_GE(past, 1);
  EXPECT_EQ(past, std::max(1, static_cast<int>(std::ceil(span / dt)) - 1));
  // Oldest first; the past columns a quarter window apart and all zero.
  int k = past;
  for (int c : f.mdHistOrderedColIndices.mQueued) {
    if (k == 0) {
      EXPECT_EQ(f.mHistColTimes[c], 1.0);
      break;
    }
    EXPECT_NEAR(f.mHistColTimes[c], 1.0 - k * dt, 1e-12) << k;
    for (int b = 0; b < f.mHistNumBands; ++b)
      ASSERT_EQ(f.HistTrN.data[c * f.HistTrN.rows + b], 0.0f);
    --k;
  }
}

TEST(TransientBands, ShortHistorySpanStillWritesThePast)
{
  // "-td_his 1 -td_thresh 1 -td_hoff 0": the span is below a quarter window.
  TransientRig r([](trntest::AnalysisRig &a) {
    trntest::marking(a);
    a.p.mTdHis = 1;
    a.p.mTdThresh = 1;
    a.p.mTdHoff = 0;
  });
  Fft &f = r.fft();
  ASSERT_LE((f.mTDHistOffset * f.mAvTransTime + f.mHistTime) * f.mTDWindowLength, r.W / r.sr / 4);
  AnaFrame *F = classFrame(r, 1.0, {0, 0}, 1);
  f.mFrameStore.push_back(F);
  f.mTransClassIt = std::prev(f.mFrameStore.end());
  f.mSinClassIt = f.mFrameStore.end();
  ASSERT_NO_THROW(f.afpClassifyTransPeaks());
  ASSERT_EQ(f.mdHistOrderedColIndices.size(), 2u);
  EXPECT_NEAR(f.mHistColTimes[f.mdHistOrderedColIndices.front()], 1.0 - r.W / r.sr / 4, 1e-12);
}

TEST(TransientBands, PartialFrameEntersANegativeColumnAndEndsTheHistory)
{
  TransientRig r;
  Fft &f = r.fft();
  const double hop = r.hop / r.sr;
  for (int i = 0; i < 4; ++i) {
    AnaFrame *F = classFrame(r, 1.0 + i * hop, {300, 0}, 1);
    if (i == 2)
      F->fhead.mValidSamples = r.W / 2;
    f.mFrameStore.push_back(F);
    if (f.mTransClassIt == f.mFrameStore.end() || i == 0)
      f.mTransClassIt = std::prev(f.mFrameStore.end());
    f.mSinClassIt = f.mFrameStore.end();
    f.afpClassifyTransPeaks();
  }
  const int last = f.mdHistOrderedColIndices.back();
  ASSERT_LT(last, 0);
  EXPECT_DOUBLE_EQ(f.mHistColTimes[~last], 1.0 + 2 * hop); // the fourth frame did not enter
  for (int b = 0; b < f.mHistNumBands; ++b)
    ASSERT_EQ(f.HistTrN.data[~last * f.HistTrN.rows + b], 0.0f);
}

TEST(TransientBands, UnsupportedModeEndsTheRun)
{
  TransientRig r;
  Fft &f = r.fft();
  f.mTDMode = 3;
  AnaFrame *F = classFrame(r, 1.0, {300, 0}, 1);
  f.mFrameStore.push_back(F);
  f.mTransClassIt = std::prev(f.mFrameStore.end());
  f.mSinClassIt = f.mFrameStore.end();
  try {
    f.afpClassifyTransPeaks();
    ADD_FAILURE() << "no throw";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_STREQ(e.what(), "Unsupported transient detection mode selected 3 \n");
  }
}

TEST(TransientBands, HarmonicBandSets)
{
  TransientRig r([](trntest::AnalysisRig &a) {
    trntest::marking(a);
    a.p.mTdHarm.mNumParts = 4;
    a.p.mTdHarm.mBwFactor = 1.5f;
  });
  Fft &f = r.fft();
  ASSERT_GT(f.mNumTDHarmBandSets, 0);
  EXPECT_EQ(f.mNumTDHarmBandSets % 4, 0);
  float bw;
  int h, minSp, firstSp, span;
  f.tdInitHarmLoop(bw, h, minSp, firstSp, span);
  EXPECT_EQ(h, static_cast<int>(std::nearbyint(1.5f * f.mMainLobeWidth * 0.5f)));
  EXPECT_EQ(span, firstSp * 4);
  // Each set: bands j d - h .. j d + h; no spacing a multiple of an earlier one.
  std::vector<int> spacings;
  for (const auto &set : f.mTDHarmBands) {
    if (set.size() == 0)
      continue;
    const int d = set[0].start + h;
    for (int j = 0; j < set.size(); ++j) {
      EXPECT_EQ(set[j].start, (j + 1) * d - h);
      EXPECT_EQ(set[j].end, (j + 1) * d + h);
    }
    EXPECT_EQ(set.size(), (f.mTransDetBand.end - h) / d);
    for (int e : spacings)
      EXPECT_NE(d % e, 0) << d << " " << e;
    spacings.push_back(d);
  }
  EXPECT_FALSE(spacings.empty());
  for (const auto &v : f.mTDHarmValues)
    for (int i = 0; i < v.size(); ++i)
      EXPECT_EQ(v[i], 0.0f);
}

} // namespace
