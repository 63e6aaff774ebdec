/*
 * Sizes envelope processors on a test engine and reads back what setSize leaves in them: critical
 * bands, loudness weights, radiation components and reserved buffers. Processors of one engine
 * share its EqualLoudness object, which the first sizing fills; a processor with another bin count
 * or bin width gets weights of its own. A processor is sized once, and a second call throws. The
 * weights are also computed directly and compared with a numpy reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "envproc_fixture.h"
#include "testing/python.h"
#include "testing/thrown.h"
#include "tornel/analysis/vector_explog.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"

namespace {

using trn_internal::EnvelopeProcessor;

// The processor is built from a raw pointer into e, so the tests declare the engine first and it
// is destroyed last.
std::unique_ptr<EnvelopeProcessor> processor(trntest::EnvEngine &e, bool bark)
{
  ParametresAnalyseur p;
  p.mEnvPl = bark;
  return std::make_unique<EnvelopeProcessor>(e.g.get(), p, false, 0, 0);
}

TEST(EnvelopeSizing, CriticalBandsAndRates)
{
  struct Row {
    int n;
    double sr;
    float binWidth;
    int bands;
    dorix::Range<int> first, last;
  };
  // The ranges include both ends. Edges are divided by the bin width and rounded, and a band stops
  // one bin before its upper edge: 7700 / 43.066406 = 178.79 gives bin 179, so the last band of
  // the first row ends at 178. In the last row 100 / 250 = 0.4 gives bin 0 and the empty range 0
  // to -1.
  const Row rows[] = {
      // 1024 at 44.1 kHz: limit 185, edges 100 .. 7700 Hz.
      {1024, 44100, 43.066406f, 21, {0, 1}, {149, 178}},
      // 8 kHz: the limit is N/2; the last edge below 4 kHz is 3700 Hz.
      {1024, 8000, 7.8125f, 17, {0, 12}, {403, 473}},
      // Bins wider than 100 Hz: 100 Hz is bin 1 or 0, still a first band.
      {128, 16000, 125.0f, 21, {0, 0}, {51, 61}},
      {64, 16000, 250.0f, 21, {0, -1}, {26, 30}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.n);
    SCOPED_TRACE(r.sr);
    // A new engine and processor for each row, since a processor that has its size refuses
    // another.
    trntest::EnvEngine e;
    auto ep = processor(e, true);
    ep->setSize(r.n, r.sr);
    EXPECT_EQ(ep->mFftSize, r.n);
    EXPECT_EQ(ep->mSampleRate, r.sr);
    EXPECT_DOUBLE_EQ(ep->mInvSampleRate, 1.0 / r.sr);
    EXPECT_EQ(ep->mBinWidth, r.binWidth);
    const auto &b = ep->mBarkBands.mBands;
    ASSERT_EQ(b.size(), r.bands);
    EXPECT_EQ(b[0].start, r.first.start);
    EXPECT_EQ(b[0].end, r.first.end);
    EXPECT_EQ(b[r.bands - 1].start, r.last.start);
    EXPECT_EQ(b[r.bands - 1].end, r.last.end);
    // Bands join without gap or overlap. This holds for an empty first band too: after an end of
    // -1 the next one starts at 0.
    for (int i = 1; i < b.size(); ++i)
      EXPECT_EQ(b[i].start, b[i - 1].end + 1);
    // The limit is the lower of N/2 and the bin of 8000 Hz. At 44.1 kHz it is 1024 * 8000 / 44100
    // = 185.76, cut to 185; at 8 kHz the factor 0.5 wins and gives 512.
    const int limit = static_cast<int>(r.n * std::min(0.5, 8000.0 / r.sr));
    EXPECT_LT(b[r.bands - 1].end, limit);
  }
  // Without critical-band weighting no bands are made.
  trntest::EnvEngine e;
  auto ep = processor(e, false);
  ep->setSize(1024, 44100);
  EXPECT_EQ(ep->mBarkBands.mBands.size(), 0);
}

TEST(EnvelopeSizing, EqualLoudnessAgainstIsoFormula)
{
  EqualLoudness<float> el;
  el.setWeights(513, 43.066406f, 50.0f, true);
  EXPECT_EQ(el.mFlags & 1u, 1u);
  EXPECT_EQ(el.mLevel, 50.0f);
  // The contour at the table rows.
  int minRow = 0;
  for (int i = 1; i < 30; ++i)
    if (el.mLp[i] < el.mLp[minRow])
      minRow = i;
  EXPECT_EQ(el.mFrequencies[minRow], 3150.0f);
  EXPECT_NEAR(el.mLp[minRow], 46.05f, 0.01f);
  EXPECT_NEAR(el.mLp[0], 104.7f, 0.05f);
  EXPECT_NEAR(el.mLp[29], 104.7f, 0.05f);
  // A phon contour passes through its own level at 1 kHz, hence 50 dB here.
  EXPECT_NEAR(el.mLp[17], 50.0f, 0.05f);

  // numpy: ISO 226 over the table, interpolated at the bins, weighted and
  // normalised.
  std::vector<float> table;
  // Four values per row, in the order in which the script unpacks its columns. They are taken from
  // el itself, so the comparison covers the formula, the interpolation and the scaling.
  for (int i = 0; i < 30; ++i) {
    table.push_back(el.mFrequencies[i]);
    table.push_back(el.mExponents[i]);
    table.push_back(el.mMagnitudes[i]);
    table.push_back(el.mThresholds[i]);
  }
  const std::vector<double> ref = tavotest::numpy(R"(
t = ins[0].astype(np.float64).reshape(30, 4)
f, a, lu, tf = t[:, 0], t[:, 1], t[:, 2], t[:, 3]
L = 50.0
af = 4.47e-3 * (10 ** (0.025 * L) - 1.15) + (0.4 * 10 ** ((tf + lu) / 10 - 9)) ** a
lp = 10 / a * np.log10(af) - lu + 94
k = np.arange(513) * np.float64(np.float32(43.066406))
lpk = np.interp(k, f, lp)
w = 10 ** ((lpk.min() - lpk) / 20)
p = w * w
out = np.concatenate([lp, w / w.sum(), p / p.sum()])
)",
                                                  {table});
  // The reference is one flat array: 30 contour values, then 513 amplitude weights from index 30
  // and 513 power weights from index 543. The loops below rely on these offsets.
  ASSERT_EQ(ref.size(), 30u + 2 * 513);
  for (int i = 0; i < 30; ++i)
    EXPECT_NEAR(el.mLp[i], ref[i], 1e-3) << i;
  double sa = 0, sp = 0;
  // Ends as the bin with the largest amplitude weight, the first one if several are equal. Here
  // 3150 / 43.066406 = 73.14, so bin 73 is expected.
  int best = 0;
  for (int k = 0; k < 513; ++k) {
    EXPECT_NEAR(el.mAmpWeights[k], ref[30 + k], 1e-4 * ref[30 + k] + 1e-9) << k;
    EXPECT_NEAR(el.mPowWeights[k], ref[30 + 513 + k], 1e-4 * ref[30 + 513 + k] + 1e-12) << k;
    sa += el.mAmpWeights[k];
    sp += el.mPowWeights[k];
    if (el.mAmpWeights[k] > el.mAmpWeights[best])
      best = k;
  }
  EXPECT_NEAR(sa, 1.0, 1e-5);
  EXPECT_NEAR(sp, 1.0, 1e-5);
  // The largest weight is at the bin nearest 3150 Hz.
  EXPECT_EQ(best, static_cast<int>(std::lround(3150 / 43.066406)));

  // Without normalisation the most sensitive bin has weight 1.
  EqualLoudness<float> raw;
  // The weight is 10 to the power (minimum - contour) / 20, so the bin at the minimum gets
  // exponent 0 and weight 1. best can be reused because normalising scales all bins alike.
  raw.setWeights(513, 43.066406f, 50.0f, false);
  EXPECT_FLOAT_EQ(raw.mAmpWeights[best], 1.0f);
  EXPECT_FLOAT_EQ(raw.mPowWeights[best], 1.0f);

  // Levels are clamped to 0 .. 90 phon.
  const float levels[][2] = {{-5.0f, 0.0f}, {120.0f, 90.0f}};
  for (const auto &l : levels) {
    EqualLoudness<float> a, b;
    a.setWeights(64, 100.0f, l[0], true);
    b.setWeights(64, 100.0f, l[1], true);
    EXPECT_EQ(a.mLevel, l[1]);
    for (int i = 0; i < 30; ++i)
      EXPECT_EQ(a.mLp[i], b.mLp[i]);
  }
  // No bins: the minimum of nothing.
  EqualLoudness<float> none;
  EXPECT_EQ(tavotest::thrownText([&] { none.setWeights(0, 10.0f, 50.0f, true); }),
            "dorix error: min/max_elem called for empty expression \n");
}

TEST(EnvelopeSizing, SharedWeightsOnlyForTheirOwnSize)
{
  trntest::EnvEngine e;
  auto a = processor(e, false);
  auto b = processor(e, false);
  auto c = processor(e, false);
  // The order matters: a fills the shared weights with 513 bins, b needs 1025 and gets its own
  // object, and c must still find the shared ones after that.
  a->setSize(1024, 44100);
  b->setSize(2048, 44100);
  c->setSize(1024, 44100);
  EqualLoudness<float> &shared = e.g->mEqualLoudness;
  EXPECT_TRUE(e.g->mEqualLoudnessReady.load());
  EXPECT_EQ(shared.size(), 513);
  EXPECT_EQ(a->mEnvScalingBase, &shared);
  EXPECT_EQ(c->mEnvScalingBase, &shared);
  ASSERT_NE(b->mEnvScalingBase, &shared);
  EXPECT_EQ(b->mEnvScalingBase->size(), 1025);
  // The separate object has to carry the scaling mode of the shared one, or processors of one
  // engine would scale differently.
  EXPECT_EQ(b->mEnvScalingBase->mScalingType, shared.mScalingType);
  EXPECT_EQ(b->mEnvScalingBase->mFlags, shared.mFlags);
  // The same bin count at another rate is another width.
  auto d = processor(e, false);
  // Again 513 bins, but 48000 / 1024 = 46.875 Hz wide instead of 43.07, so the shared weights
  // would be read at wrong frequencies.
  d->setSize(1024, 48000);
  EXPECT_NE(d->mEnvScalingBase, &shared);
}

TEST(EnvelopeSizing, ThreadsSizingAtOnceComputeTheSharedWeightsOnce)
{
  // Only the first sizing on an engine can race, so each round starts with a new one.
  for (int round = 0; round < 20; ++round) {
    trntest::EnvEngine e;
    std::vector<std::unique_ptr<EnvelopeProcessor>> eps;
    for (int i = 0; i < 4; ++i)
      eps.push_back(processor(e, false));
    // The threads hold references to elements of eps, which is why the vector is filled before the
    // first one starts.
    std::vector<std::thread> t;
    for (auto &ep : eps)
      t.emplace_back([&ep] { ep->setSize(512, 16000); });
    for (auto &x : t)
      x.join();
    for (auto &ep : eps)
      EXPECT_EQ(ep->mEnvScalingBase, &e.g->mEqualLoudness);
    EXPECT_EQ(e.g->mEqualLoudness.size(), 257);
  }
}

TEST(EnvelopeSizing, RadiationComponentsAndSecondCall)
{
  struct Row {
    int n;
    int values;
  };
  // N/2 + 1 values by integer division, so a size of 1 still gives one value.
  for (const Row r : {Row{1024, 513}, Row{8, 5}, Row{1, 1}}) {
    SCOPED_TRACE(r.n);
    trntest::EnvEngine e;
    auto ep = processor(e, false);
    ep->setSize(r.n, 44100);
    ASSERT_EQ(ep->mRadiationAmp.size(), r.values);
    ASSERT_EQ(ep->mRadiationAmpLog.size(), r.values);
    EXPECT_EQ(ep->mRadiationAmp.mCont, 4u);
    EXPECT_EQ(ep->mRadiationAmpLog.mCont, 4u);
    EXPECT_FALSE(ep->mRadiationAmp.mIsLog);
    EXPECT_TRUE(ep->mRadiationAmpLog.mIsLog);
    EXPECT_EQ(ep->mRadiationPha, 1.5707964f);
    // Bin 0 holds 1 and not 0, which keeps its logarithm at 0 instead of minus infinity.
    EXPECT_EQ(ep->mRadiationAmp[0], 1.0f);
    EXPECT_EQ(ep->mRadiationAmpLog[0], 0.0f);
    for (int k = 1; k < r.values; ++k) {
      EXPECT_EQ(ep->mRadiationAmp[k], float(k));
      // The k + 1 keeps the tolerance above zero at k = 1, where the logarithm itself is 0.
      EXPECT_NEAR(ep->mRadiationAmpLog[k], std::log(double(k)), 3e-7 * std::log(k + 1.0));
    }
    // A second sizing is refused: the radiation is present already.
    EXPECT_EQ(tavotest::thrownText([&] { ep->setSize(r.n, 44100); }),
              "EnvComponent<IS_PHASE==false>::addComponent:: cannot add component that exists "
              "already \n");
  }
}

TEST(EnvelopeSizing, CapacityForTheFrameSize)
{
  trntest::EnvEngine e;
  auto ep = processor(e, false);
  ep->setSize(2048, 44100);
  // Space is reserved, but the sizes stay 0. For 2048 there are 1025 bins, and the peak lists have
  // room for one more.
  EXPECT_GE(ep->mRdData.mHarm.capacity(), 1025);
  EXPECT_GE(ep->mRdData.mLogAmp.capacity(), 1025);
  EXPECT_GE(ep->mRdData.mHarmEstim.mHarmonicPeaks.capacity(), 1026);
  EXPECT_GE(ep->mGCIData.mWork.capacity(), 2048);
  EXPECT_GE(ep->mGCIData.mHarmEstim.mPeakMarks.capacity(), 1026);
  EXPECT_EQ(ep->mRdData.mHarm.size(), 0);
  EXPECT_EQ(ep->mGCIData.mWork.size(), 0);
}

} // namespace
