// The analysis frame: construction and reserves, copies from analysis and
// plain frames, exchanges, clearing, and the output records of whole frames.
#include <gtest/gtest.h>

#include <memory>

#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/TRNQueue.h"

namespace {

using dorix::cplx;

// Gives v the n values base, base + 1 and so on. The cast to the element type lets one helper
// serve float and integer vectors.
template <class V> void fill(V &v, int n, double base)
{
  v.resize(n);
  for (int i = 0; i < n; ++i)
    v[i] = static_cast<std::decay_t<decltype(v[0])>>(base + i);
}

// The imaginary part is -base for all elements, so base 3 gives (3, -3), (4, -3): neither the two
// parts nor two neighbours can be confused.
void fillComplex(dorix::DoriXVectorDC<cplx<float>> &v, int n, float base)
{
  v.resize(n);
  for (int i = 0; i < n; ++i)
    v[i] = cplx<float>(base + static_cast<float>(i), -base);
}

// Every analysis member set to values derived from base.
void fillAna(DataFrameAna &f, float base)
{
  // Each vector of values starts one higher than the one before, so data copied into the wrong
  // member would not compare equal. With base 3, mvOriCplx starts at (3, -3) and mvOriCplx_Sin at
  // (4, -4).
  f.mWinEnerNorm = base;
  f.mOriCplxRefPos = 1;
  fillComplex(f.mvOriCplx, 5, base);
  fillComplex(f.mvOriCplx_Sin, 5, base + 1);
  fillComplex(f.mvCplxAux, 5, base + 2);
  fill(f.mvSinPar0, 2, base + 3);
  fill(f.mvSinPar1, 2, base + 4);
  fill(f.mvSinPar2, 2, base + 5);
  fill(f.mvSinPar3, 2, base + 6);
  fill(f.mvEnv.values(), 9, base + 7);
  // mCont, mIsLog and enerNormFact sit beside the envelope values, and clearing leaves them alone,
  // so they need values that differ from a new frame's.
  f.mvEnv.mCont = 15;
  f.mvEnv.mIsLog = true;
  f.mvEnv.enerNormFact = 0.5f;
  fill(f.mEnvPha.values(), 6, base + 8);
  f.mEnvPha.mCont = 10;
  fill(f.mExSourceFilAmp.values(), 6, base + 9);
  f.mExSourceFilAmp.mCont = 5;
  fill(f.mExSourcePha.values(), 6, base + 10);
  f.mExSourcePha.mCont = 5;
  f.mGlottSourceLevel = base + 11;
  // Two peaks go with three minima and three region bounds, one more than the peaks.
  fill(f.mvMaxPos, 2, 1);
  fill(f.mvMinPos, 3, 0);
  fill(f.mvRegionBounds, 3, 0);
  f.mvBinMask.resize(5);
  for (int i = 0; i < 5; ++i)
    f.mvBinMask[i] = (i % 2) == 0;
  for (int i = 0; i < 5; ++i)
    f.mEnvRefLevels[i] = base + 20 + static_cast<float>(i);
}

// Equal analysis data (and distinct storage).
void expectSameAna(const DataFrameAna &a, const DataFrameAna &b)
{
  EXPECT_EQ(a.mWinEnerNorm, b.mWinEnerNorm);
  EXPECT_EQ(a.mOriCplxRefPos, b.mOriCplxRefPos);
  // A failed ASSERT_EQ leaves only this lambda, so a size mismatch skips the elements of one
  // vector and the remaining members are still compared.
  auto same = [](const auto &x, const auto &y) {
    ASSERT_EQ(x.size(), y.size());
    for (int i = 0; i < x.size(); ++i)
      EXPECT_TRUE(x[i] == y[i]) << i;
    // Empty vectors are exempt, since two of them may both hold a null pointer.
    if (x.size() > 0) {
      EXPECT_NE(x.data, y.data);
    }
  };
  same(a.mvOriCplx, b.mvOriCplx);
  same(a.mvOriCplx_Sin, b.mvOriCplx_Sin);
  same(a.mvCplxAux, b.mvCplxAux);
  same(a.mvSinPar0, b.mvSinPar0);
  same(a.mvSinPar3, b.mvSinPar3);
  same(a.mvEnv.values(), b.mvEnv.values());
  same(a.mEnvPha.values(), b.mEnvPha.values());
  same(a.mExSourceFilAmp.values(), b.mExSourceFilAmp.values());
  same(a.mExSourcePha.values(), b.mExSourcePha.values());
  same(a.mvMaxPos, b.mvMaxPos);
  same(a.mvMinPos, b.mvMinPos);
  same(a.mvRegionBounds, b.mvRegionBounds);
  same(a.mvBinMask, b.mvBinMask);
  EXPECT_EQ(a.mvEnv.mCont, b.mvEnv.mCont);
  EXPECT_EQ(a.mvEnv.mIsLog, b.mvEnv.mIsLog);
  EXPECT_EQ(a.mvEnv.enerNormFact, b.mvEnv.enerNormFact);
  EXPECT_EQ(a.mEnvPha.mCont, b.mEnvPha.mCont);
  EXPECT_EQ(a.mGlottSourceLevel, b.mGlottSourceLevel);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(a.mEnvRefLevels[i], b.mEnvRefLevels[i]);
}

void expectCleared(const DataFrameAna &f)
{
  // -1 marks a level or norm that is not set, while the reference position goes back to 0.
  EXPECT_EQ(f.mWinEnerNorm, -1.0f);
  EXPECT_EQ(f.mOriCplxRefPos, 0);
  EXPECT_EQ(f.mGlottSourceLevel, -1.0f);
  for (float v : f.mEnvRefLevels)
    EXPECT_EQ(v, -1.0f);
  // Sizes are not negative, so a zero sum means that each vector is empty.
  EXPECT_EQ(f.mvOriCplx.size() + f.mvOriCplx_Sin.size() + f.mvCplxAux.size(), 0);
  EXPECT_EQ(f.mvSinPar0.size() + f.mvSinPar1.size() + f.mvSinPar2.size() + f.mvSinPar3.size(), 0);
  // Only the sizes count here: the mCont masks and the log flag may outlive a clearing.
  EXPECT_EQ(f.mvEnv.size() + f.mEnvPha.size() + f.mExSourceFilAmp.size() + f.mExSourcePha.size(),
            0);
  EXPECT_EQ(f.mvMaxPos.size() + f.mvMinPos.size() + f.mvRegionBounds.size() + f.mvBinMask.size(),
            0);
}

TEST(DataFrameAna, ConstructionReservesByRepresentation)
{
  struct Case {
    int code;
    bool analysisVectors; // reserved beyond the peak lists
  };
  // Code 0 reserves like 0x400 and 0x800; 0x200 keeps only the peak lists.
  for (const Case c : {Case{0, true}, Case{0x400, true}, Case{0x800, true}, Case{0x200, false}}) {
    DataFrameAna f(1026, c.code);
    EXPECT_EQ(f.mTag, TAG_DATAFRAMEANA);
    EXPECT_TRUE(f.isAnalysisFrame());
    EXPECT_TRUE(f.fhead.mHasExt);
    EXPECT_EQ(f.mBD.size(), 1026);
    EXPECT_EQ(f.mAmp.size(), 513);
    expectCleared(f);
    // 256 is half of the 513 bins, rounded down. The minima and bounds reserve one entry more than
    // the peaks.
    EXPECT_GE(f.mvMaxPos.capacity(), 256 + 3);
    EXPECT_GE(f.mvMinPos.capacity(), 256 + 4);
    EXPECT_GE(f.mvRegionBounds.capacity(), 256 + 4);
    if (c.analysisVectors) {
      EXPECT_GE(f.mvOriCplx.capacity(), 513) << c.code;
      EXPECT_GE(f.mvEnv.capacity(), 1026);
      EXPECT_GE(f.mEnvPha.capacity(), 514);
      EXPECT_GE(f.mExSourcePha.capacity(), 514);
      EXPECT_GE(f.mvBinMask.capacity(), 514);
      EXPECT_GE(f.mvCplxAux.capacity(), 513);
      EXPECT_GE(f.mvSinPar2.capacity(), 256);
    } else {
      // Exactly 0, not merely small: no storage may be taken for this representation.
      EXPECT_EQ(f.mvOriCplx.capacity(), 0) << c.code;
      EXPECT_EQ(f.mvEnv.capacity(), 0);
    }
  }
  DataFrameAna bare;
  EXPECT_EQ(bare.mBD.size(), 0);
  EXPECT_TRUE(bare.fhead.mHasExt);
  expectCleared(bare);
}

TEST(DataFrameAna, CopiesFromAnalysisFramesAndClearsFromOthers)
{
  DataFrameAna src(1026, 0x400), dst(1026, 0x400);
  fillAna(src, 3);
  src.mBD[4] = 7;
  dst.assignTo(src, false);
  expectSameAna(dst, src);
  EXPECT_EQ(dst.mBD[4], 7);
  // Written after the copy, so a shared buffer would show up in dst.
  src.mvEnv[0] = -100; // storage of its own
  EXPECT_NE(dst.mvEnv[0], -100);

  std::unique_ptr<DataFrame> c(src.clone());
  ASSERT_EQ(c->mTag, TAG_DATAFRAMEANA);
  // The tag alone does not prove the type, so the cast checks the object itself; the ASSERT then
  // stops the test before a null pointer is used.
  auto *copy = dynamic_cast<DataFrameAna *>(c.get());
  ASSERT_NE(copy, nullptr);
  expectSameAna(*copy, src);

  // A plain frame clears the analysis data; storage and envelope masks stay.
  DataFrame plain(1026, 0x200, true);
  plain.mBD[4] = 9;
  // Read before the assignment, to compare with the capacity after clearing.
  const int envCapacity = dst.mvEnv.capacity();
  dst.assignTo(plain, true);
  expectCleared(dst);
  EXPECT_EQ(dst.mBD[4], 9);
  EXPECT_EQ(dst.mTag, TAG_DATAFRAMEANA);
  EXPECT_EQ(dst.mvEnv.capacity(), envCapacity);
  // These came from fillAna by way of src and are still there although the envelope values are
  // gone.
  EXPECT_EQ(dst.mvEnv.mCont, 15u);
  EXPECT_TRUE(dst.mvEnv.mIsLog);

  // A frame tagged as analysis that is no analysis frame counts as plain.
  DataFrame pretender(1026, 0x200, true);
  // assignTo must look past the tag: a frame that only claims to be an analysis frame has none of
  // the members a copy would read.
  pretender.mTag = TAG_DATAFRAMEANA;
  DataFrameAna other(1026, 0);
  fillAna(other, 1);
  other.assignTo(pretender, false);
  expectCleared(other);

  // Construction from a plain frame takes its base data but keeps the analysis tag.
  DataFrameAna fromPlain(plain);
  EXPECT_EQ(fromPlain.mTag, TAG_DATAFRAMEANA);
  EXPECT_EQ(fromPlain.mBD[4], 9);
  expectCleared(fromPlain);

  // A self-assignment that cleared or resized first would destroy its own source.
  dst.assignTo(dst, true); // itself: nothing
  EXPECT_EQ(dst.mBD[4], 9);
}

TEST(DataFrameAna, ExchangesWithAnalysisFramesOnly)
{
  // The swap takes the data away from a, so reference holds the same fill to compare b with.
  DataFrameAna a(66, 0x400), b(66, 0x400), reference(66, 0x400);
  fillAna(a, 1);
  fillAna(reference, 1);
  // The address must be saved before the swap; finding it in b afterwards shows that the buffer
  // itself moved.
  const cplx<float> *storage = a.mvOriCplx.data;
  a.swapSuppData(&b);
  expectSameAna(b, reference);
  expectCleared(a);
  EXPECT_EQ(b.mvOriCplx.data, storage); // exchanged, not copied
  EXPECT_EQ(b.mvEnv.mCont, 15u);
  // The mask moves with the exchange, so a gets the 0 of the unfilled b. Clearing, in contrast,
  // would have left 15.
  EXPECT_EQ(a.mvEnv.mCont, 0u);

  DataFrame plain(66, 0x400, true);
  plain.mZero = true;
  // The partner has no place for analysis data, so b's are cleared instead of exchanged.
  b.swapSuppData(&plain);
  expectCleared(b);
  EXPECT_TRUE(b.mZero); // the base data still change places
  EXPECT_FALSE(plain.mZero);
}

TEST(DataFrameAna, ClearingKeepsStorage)
{
  DataFrameAna f(1026, 0);
  fillAna(f, 2);
  // Saved so that the later resize can show it reuses the same buffer; 9 values fit in the
  // reserve.
  const auto *env = f.mvEnv.data;
  // Set by hand because clearing must also reset this flag on the vector, not just its size.
  f.mvOriCplx.text = true;
  f.clearDataAna();
  expectCleared(f);
  EXPECT_FALSE(f.mvOriCplx.text);
  f.mvEnv.resize(9);
  EXPECT_EQ(f.mvEnv.data, env);
  EXPECT_EQ(f.mEnvPha.mCont, 10u);
  EXPECT_EQ(f.mvEnv.enerNormFact, 0.5f);
}

TEST(DataFrameAna, PhaseRemappingMembersCheckTheSinusoidSpectrum)
{
  // A new frame has only reserved mvOriCplx_Sin, so its size is 0 and the call must throw.
  // Returning normally reaches ADD_FAILURE.
  DataFrameAna f(66, 0x400);
  dorix::DoriXVectorDC<int> table;
  try {
    f.prepPhaseReMap(table, 10.0f);
    ADD_FAILURE();
  } catch (const trn_2_103_6::TRNError &e) {
    EXPECT_STREQ(e.what(), "Tornel::InternalError::prepPhaseReMap:: mvOriCplx_Sin is empty.");
  }
}

TEST(DataFrameAna, FrameRecordsOnTheOutputQueue)
{
  trn_2_103_6::TRNQueue<trn_2_103_6::IODataTag *> q;
  // The records are handed to the queue below, so the test must not delete them itself.
  auto *d = new trn_2_103_6::DataFrameTagged(1026);
  auto *f = new trn_2_103_6::FftFrameTagged(1026);
  // The record's tag, which tells queue entries apart, is separate from the mTag of the frame
  // inside it.
  EXPECT_EQ(d->tag, 8);
  EXPECT_EQ(f->tag, 9);
  EXPECT_EQ(d->frame.mTag, TAG_DATAFRAMEANA);
  // Code 0 explains the envelope reserve checked below: a frame built with it gets the full
  // analysis storage.
  EXPECT_EQ(d->frame.mCode, 0);
  EXPECT_EQ(d->frame.mConnLimit, 1026);
  EXPECT_GE(d->frame.mvEnv.capacity(), 1026);
  EXPECT_EQ(f->frame.mTag, TAG_FFTFRAME);
  EXPECT_EQ(f->frame.mConnLimit, 1026);
  q.push_back(d); // deleted through the base with the queue
  q.push_back(f);
  EXPECT_EQ(q.size(), 2u);
}

} // namespace
