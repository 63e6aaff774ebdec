/*
 * Copies and exchanges the header values that travel with a DataFrame. The header has a base half
 * and an extension half, and each half offers an assignment and a swapDataFrom that trades vector
 * contents instead of duplicating them. FrameHeader joins the halves and records in mHasExt
 * whether the extension is in use; DataFrame reads that flag before it copies or reserves the
 * extension.
 */
#include "tornel/data/FrameHeader.h"

#include "data/vector_moves.h"

#include <mutex>

#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using trn_internal::copyVector;
using trn_internal::exchangeVector;

// The allocator argument is ignored; the members take their defaults.
FrameHeaderBase::FrameHeaderBase(const allocator_type &) {}

// Members are default constructed first, because operator= assigns into existing vectors.
FrameHeaderBase::FrameHeaderBase(const FrameHeaderBase &o) : FrameHeaderBase()
{
  *this = o;
}

// Shared by operator= and swapDataFrom, so a scalar of the base header that is listed here is
// carried by both.
void FrameHeaderBase::copyScalars(const FrameHeaderBase &o)
{
  mSampleRate = o.mSampleRate;
  mInTime = o.mInTime;
  mOrigTime = o.mOrigTime;
  mEnvTransFactor = o.mEnvTransFactor;
  mFrameStep = o.mFrameStep;
  mInFrameStep = o.mInFrameStep;
  mWindowSize = o.mWindowSize;
  mEndOfStream = o.mEndOfStream;
  mSynthSegFlag = o.mSynthSegFlag;
  mShortBackStep = o.mShortBackStep;
  mNoPeakParams = o.mNoPeakParams;
  mNegPhaseDiff = o.mNegPhaseDiff;
  mAnaWinOffset = o.mAnaWinOffset;
  mSkip = o.mSkip;
  mValidSamples = o.mValidSamples;
  mFrameCount = o.mFrameCount;
  mRatio = o.mRatio;
  mReversedTime = o.mReversedTime;
}

FrameHeaderBase &FrameHeaderBase::operator=(const FrameHeaderBase &o)
{
  if (this == &o)
    return *this;
  copyScalars(o);
  copyVector(mvDilation, o.mvDilation);
  copyVector(mvTransposition, o.mvTransposition);
  copyVector(origTimes, o.origTimes);
  mvOriToVSegFactors = o.mvOriToVSegFactors;
  mvNumOriToVSegFactors = o.mvNumOriToVSegFactors;
  copyVector(mvRtParams, o.mvRtParams);
  mvUserData = o.mvUserData;
  return *this;
}

// Scalars go one way, from o to this header, while the exchanged vectors go both ways. With sample
// rates of 44100 here and 48000 in o, both end at 48000, but o then holds this header's former
// mvDilation, mvTransposition, origTimes and mvRtParams.
void FrameHeaderBase::swapDataFrom(FrameHeaderBase &o)
{
  if (this == &o)
    return;
  copyScalars(o);
  exchangeVector(mvDilation, o.mvDilation);
  exchangeVector(mvTransposition, o.mvTransposition);
  exchangeVector(origTimes, o.origTimes);
  exchangeVector(mvRtParams, o.mvRtParams);
  // These two are assigned, not exchanged, so both headers hold equal contents afterwards.
  mvOriToVSegFactors = o.mvOriToVSegFactors;
  mvNumOriToVSegFactors = o.mvNumOriToVSegFactors;
}

FrameHeaderExt::FrameHeaderExt(const allocator_type &) {}

FrameHeaderExt::FrameHeaderExt(const FrameHeaderExt &o) : FrameHeaderExt()
{
  *this = o;
}

FrameHeaderExt &FrameHeaderExt::operator=(const FrameHeaderExt &o)
{
  if (this == &o)
    return *this;
  copyVector(mvBinOffset, o.mvBinOffset);
  mAnaDataKind = o.mAnaDataKind;
  copyVector(mvAnaData, o.mvAnaData);
  mApfState = o.mApfState;
  copyVector(mvExtCplx, o.mvExtCplx);
  copyVector(mvExtFloatA, o.mvExtFloatA);
  copyVector(mvExtFloatB, o.mvExtFloatB);
  mF0 = o.mF0;
  mF0Aux = o.mF0Aux;
  mVUF = o.mVUF;
  mRd = o.mRd;
  mExtValue1 = o.mExtValue1;
  mGCI = o.mGCI;
  mExtValue2 = o.mExtValue2;
  mWinNormFact = o.mWinNormFact;
  mWinSize = o.mWinSize;
  copyVector(mvExtDouble, o.mvExtDouble);
  mExtIndex = o.mExtIndex;
  mNoFreqUnwrap = o.mNoFreqUnwrap;
  mShapeMaster = o.mShapeMaster;
  mPhaseRemapState = o.mPhaseRemapState;
  copyVector(mvExtRows.pool, o.mvExtRows.pool);
  copyVector(mvExtRows.row_table, o.mvExtRows.row_table);
  copyVector(mvExcludeBins, o.mvExcludeBins);
  mTransientFlag = o.mTransientFlag;
  return *this;
}

// As in the base half, vectors are traded and scalars are only read from o. Afterwards o is a
// mixture, its own scalars beside this header's old vectors, so it should be refilled before it is
// used as a header again.
void FrameHeaderExt::swapDataFrom(FrameHeaderExt &o)
{
  if (this == &o)
    return;
  exchangeVector(mvBinOffset, o.mvBinOffset);
  exchangeVector(mvAnaData, o.mvAnaData);
  exchangeVector(mvExtCplx, o.mvExtCplx);
  exchangeVector(mvExtFloatA, o.mvExtFloatA);
  exchangeVector(mvExtFloatB, o.mvExtFloatB);
  exchangeVector(mvExtRows.pool, o.mvExtRows.pool);
  exchangeVector(mvExtRows.row_table, o.mvExtRows.row_table);
  exchangeVector(mvExcludeBins, o.mvExcludeBins);
  mAnaDataKind = o.mAnaDataKind;
  mApfState = o.mApfState;
  mF0 = o.mF0;
  mVUF = o.mVUF;
  mExtValue2 = o.mExtValue2;
  mWinNormFact = o.mWinNormFact;
  mWinSize = o.mWinSize;
  mExtIndex = o.mExtIndex;
  mNoFreqUnwrap = o.mNoFreqUnwrap;
  mShapeMaster = o.mShapeMaster;
  mPhaseRemapState = o.mPhaseRemapState;
  mTransientFlag = o.mTransientFlag;
}

// DataFrame::resize calls this with half its data size, and only for a header whose mHasExt is
// set.
void FrameHeaderExt::reserve(int n)
{
  trn_internal::reserveVector(mvBinOffset, n);
  trn_internal::reserveVector(mvAnaData, n);
  trn_internal::reserveVector(mvExtCplx, n);
  trn_internal::reserveVector(mvExtFloatA, n);
  trn_internal::reserveVector(mvExtFloatB, n);
}

// Both halves are constructed whatever hasExt says; the flag tells users such as
// DataFrame::assignTo whether to carry the extension.
FrameHeader::FrameHeader(bool hasExt, const allocator_type &alloc)
    : FrameHeaderBase(alloc),
      FrameHeaderExt(alloc),
      mHasExt(hasExt)
{}

void FrameHeader::throwError(const char *where, const char *what) const
{
  throw trn_2_103_6::TRNError(where, what, trn_2_103_6::ExcGeneral, -1);
}

void FrameHeader::Print(const char *) const
{
  std::lock_guard<std::mutex> lock(trn_internal::mutex_debug_messages);
}
