// Frame headers: initial values, independent copies, exchanges, reserve and
// the missing-extension error.
#include <gtest/gtest.h>

#include "testing/thrown.h"
#include "tornel/data/FrameHeader.h"
#include "tornel/util/TRNError.h"

namespace {

// Gives each vector its own values, so that a mixed-up member shows. With base 10 and n 3 the
// dilations are 10, 11, 12, the transpositions 20, 21, 22 and the times 30, 31, 32.
void segments(FrameHeaderBase &h, int n, double base)
{
  h.mvDilation.resize(n);
  h.mvTransposition.resize(n);
  h.origTimes.resize(n);
  for (int i = 0; i < n; ++i) {
    h.mvDilation[i] = base + i;
    h.mvTransposition[i] = 2 * base + i;
    h.origTimes[i] = 3 * base + i;
  }
}

TEST(FrameHeaderTest, InitialValues)
{
  const FrameHeader h(true);
  EXPECT_TRUE(h.mHasExt);
  EXPECT_EQ(h.mEnvTransFactor, 1.0);
  EXPECT_EQ(h.mWinNormFact, 1.0f);
  EXPECT_EQ(h.mVUF, -4);
  for (double v : {h.mF0, h.mF0Aux, h.mGCI, h.mExtValue2})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(h.mExtIndex, -1);
  for (double v :
       {h.mSampleRate, h.mInTime, h.mOrigTime, h.mFrameStep, h.mInFrameStep, h.mRd, h.mExtValue1})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(h.mWindowSize + h.mAnaDataKind + h.mApfState + h.mWinSize + h.mPhaseRemapState, 0);
  EXPECT_FALSE(h.mEndOfStream || h.mSynthSegFlag || h.mShortBackStep || h.mNoFreqUnwrap ||
               h.mShapeMaster);
  EXPECT_EQ(h.mvOriToVSegFactors.size(), 0);
  EXPECT_EQ(h.mvUserData.size(), 0);
  // The two vectors start empty but with room already reserved, hence a capacity without a size.
  EXPECT_EQ(h.mvUserData.capacity(), 5);
  EXPECT_EQ(h.mvOriToVSegFactors.capacity(), TRN_ORI_TO_VSEC_CAPACITY);
  EXPECT_FALSE(FrameHeader(false).mHasExt);
}

TEST(FrameHeaderTest, AssignmentGivesIndependentEqualHeaders)
{
  FrameHeader a(true), b(false);
  segments(a, 3, 10);
  a.mInTime = 1.5;
  a.mvUserData.push_back(7);
  a.mvOriToVSegFactors.push_back(0.5);
  a.mF0 = 220;
  a.mvAnaData.resize(4);
  a.mvAnaData[3] = 9;
  // The casts pick the assignment of one base at a time, so the two halves of the header are
  // copied separately and mHasExt, which b was built with as false, is left alone.
  static_cast<FrameHeaderBase &>(b) = a;
  static_cast<FrameHeaderExt &>(b) = a;
  EXPECT_EQ(b.mvDilation.size(), 3);
  EXPECT_EQ(b.origTimes[2], 32);
  EXPECT_EQ(b.mInTime, 1.5);
  EXPECT_EQ(b.mvUserData.size(), 1);
  EXPECT_EQ(b.mvOriToVSegFactors[0], 0.5);
  EXPECT_EQ(b.mF0, 220);
  EXPECT_EQ(b.mvAnaData[3], 9);
  EXPECT_FALSE(b.mHasExt); // never copied
  // Writing to b and then reading a shows that the vectors own separate storage.
  b.mvDilation[0] = -1;
  b.mvAnaData[3] = -1;
  EXPECT_EQ(a.mvDilation[0], 10);
  EXPECT_EQ(a.mvAnaData[3], 9);
  EXPECT_NE(a.mvDilation.data, b.mvDilation.data);
  const FrameHeaderBase copy(a);
  EXPECT_EQ(copy.mvTransposition[1], 21);
}

TEST(FrameHeaderTest, SwapDataFrom)
{
  FrameHeader a(true), b(true);
  segments(a, 2, 1);
  segments(b, 3, 100);
  a.mvUserData.push_back(1);
  b.mvUserData.push_back(2);
  b.mvUserData.push_back(3);
  b.mInTime = 4;
  b.mEndOfStream = true;
  b.mvRtParams.resize(1);
  b.mvRtParams[0] = 0.5;
  const double *bDilation = b.mvDilation.data;
  // Called through the base, so only the base half is exchanged. Afterwards a holds the three
  // segments built on 100 and b the two built on 1, whose second time is 3 * 1 + 1 = 4.
  static_cast<FrameHeaderBase &>(a).swapDataFrom(b);
  EXPECT_EQ(a.mvDilation.data, bDilation); // exchanged, not copied
  EXPECT_EQ(a.mvDilation.size(), 3);
  EXPECT_EQ(b.mvDilation.size(), 2);
  EXPECT_EQ(b.origTimes[1], 4);
  EXPECT_EQ(a.mvRtParams[0], 0.5);
  EXPECT_EQ(b.mvRtParams.size(), 0);
  EXPECT_EQ(a.mInTime, 4);
  EXPECT_TRUE(a.mEndOfStream);
  EXPECT_EQ(a.mvUserData.size(), 1); // kept
  EXPECT_EQ(a.mvUserData[0], 1);

  // These members of a are given values of their own, different from those in b, so that the
  // exchange below shows which ones it leaves in place.
  a.mF0Aux = 1;
  a.mRd = 2;
  a.mGCI = 3;
  a.mvExtDouble.resize(1);
  b.mF0 = 110;
  b.mF0Aux = 9;
  b.mRd = 9;
  b.mVUF = 3000;
  b.mvAnaData.resize(2);
  // After init(1, 4) the object reports two rows, as the check on a shows once the rows have moved
  // there.
  b.mvExtRows.init(1, 4);
  static_cast<FrameHeaderExt &>(a).swapDataFrom(b);
  EXPECT_EQ(a.mF0, 110);
  EXPECT_EQ(a.mVUF, 3000);
  EXPECT_EQ(a.mF0Aux, 1);
  EXPECT_EQ(a.mRd, 2);
  EXPECT_EQ(a.mGCI, 3);
  // The vector in b is empty, so a size of 1 means that a kept its own.
  EXPECT_EQ(a.mvExtDouble.size(), 1);
  EXPECT_EQ(a.mvAnaData.size(), 2);
  EXPECT_EQ(b.mvAnaData.size(), 0);
  EXPECT_EQ(a.mvExtRows.rows(), 2);
  EXPECT_EQ(b.mvExtRows.rows(), 0);
}

TEST(FrameHeaderTest, ReserveAndError)
{
  FrameHeader h(true);
  h.reserve(0);
  EXPECT_EQ(h.mvBinOffset.data, nullptr);
  EXPECT_EQ(h.mvExtCplx.data, nullptr);
  h.reserve(513);
  EXPECT_GE(h.mvAnaData.capacity(), 513);
  EXPECT_EQ(h.mvAnaData.size(), 0);
  // Reserved room alone does not show in the data pointer, which stays null while the vector has
  // no elements.
  EXPECT_EQ(h.mvAnaData.data, nullptr);
  h.mvExtFloatA.resize(2);
  const float *before = h.mvExtFloatA.data;
  h.mvExtFloatA.resize(400); // within the reserve: no move
  EXPECT_EQ(h.mvExtFloatA.data, before);
  try {
    // The two arguments are joined with nothing between them.
    h.throwError("x", "y");
  } catch (const trn_2_103_6::TRNError &e) {
    EXPECT_STREQ(e.what(), "xy");
    EXPECT_EQ(e.getType(), 48);
    EXPECT_EQ(e.getCode(), -1);
  }
  h.Print("unused");
}

} // namespace
