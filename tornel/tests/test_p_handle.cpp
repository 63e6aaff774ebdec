// The processing handle's initial state and the library set's progress
// callbacks writing into it.
#include <gtest/gtest.h>

#include "tornel/data/brkpoint.h"
#include "tornel/kernel/P_handle.h"
#include "tornel/kernel/callbacks.h"

namespace {

TEST(PHandle, EmptyAfterConstruction)
{
  P_handle h(3, "ignored");
  EXPECT_FALSE(h.mEndOfInput.load());
  EXPECT_FALSE(h.mMemoryOutput || h.mMemoryInput[0] || h.mMemoryInput[1] || h.mDataOutput);
  EXPECT_EQ(h.mNumChannels, 0);
  EXPECT_EQ(h.mWindowTable[1].mNumSteps, 10);
  EXPECT_EQ(h.mRtParams.size(), 0);
  // Room for 50 entries is set aside while the size is still 0, so early additions do not move the
  // storage.
  EXPECT_GE(h.mRtParams.capacity(), 50);
  EXPECT_TRUE(h.mParts.empty());
  EXPECT_EQ(h.mOutQueue.size(), 0u);
  EXPECT_EQ(h.mOutBuffer.getNumChannels(), 0);
  h.mRtParamBPFs.push_back(new BPF); // owned: freed with the handle
  // The handle must also cope with a null entry among the ones it owns when it is destroyed at the
  // end of the test.
  h.mRtParamBPFs.push_back(nullptr);
  h.mOutQueue.push_back(new trn_2_103_6::VufInfoTagged);
}

TEST(PHandle, LibraryProgressCallbacks)
{
  P_handle h;
  const trn_2_103_6::TRNCallbackRec &cb = trn_internal::callbacks();
  // A null message gives the default text; any other message is put after "Tornel ".
  cb.setprogressstring(&h, nullptr);
  EXPECT_EQ(h.mStatusMessage, "Tornel Computing ...");
  cb.setprogressstring(&h, "Initializing...");
  EXPECT_EQ(h.mStatusMessage, "Tornel Initializing...");
  cb.reportprogress(&h, 2, 4, 3, nullptr);
  EXPECT_EQ(h.mPosition, 0.25);
  EXPECT_TRUE(h.mProgressReported);
  // A third argument of 0 must give position 0.0, not an infinite or undefined number.
  cb.reportprogress(&h, 2, 0, 3, nullptr);
  EXPECT_EQ(h.mPosition, 0.0);
  // A null handle must be accepted without a crash.
  cb.setprogressstring(nullptr, "no handle");
  cb.reportprogress(nullptr, 0, 1, 1, nullptr);
  cb.closeprogress(&h);
}

TEST(PHandle, PartsCopyWithoutTheirError)
{
  PartPatch p;
  p.mIndex = 2;
  p.mHead = true;
  p.mError = new trn_2_103_6::TRNError("x", trn_2_103_6::ExcGeneral, -1);
  p.mStates.resize(3);
  std::vector<PartPatch> parts;
  // The copy into the vector keeps index, head flag and states but not the error pointer, so two
  // parts do not share one error object.
  parts.push_back(p);
  // Growing the vector moves the stored part to new storage, and its fields must survive that too.
  parts.resize(4);
  EXPECT_EQ(parts[0].mIndex, 2);
  EXPECT_TRUE(parts[0].mHead);
  EXPECT_EQ(parts[0].mError, nullptr);
  EXPECT_EQ(parts[0].mStates.size(), 3u);
}

} // namespace
