#include "tornel/data/FrameHeader.h"

#include <mutex>

#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Element by element into a, whose storage stays its own.
template <class V> void copyVector(V &a, const V &b)
{
  a.resize(b.size());
  for (int i = 0; i < b.size(); ++i)
    a[i] = b[i];
  a.column = b.column;
  a.text = b.text;
}

// Storage, length and flags change places.
template <class V> void exchange(V &a, V &b)
{
  std::swap(a.data, b.data);
  std::swap(a.length, b.length);
  std::swap(a.column, b.column);
  std::swap(a.text, b.text);
  std::swap(a.storage, b.storage);
  std::swap(a.ref_count, b.ref_count);
  std::swap(a.owns_storage, b.owns_storage);
}

} // namespace

FrameHeaderBase::FrameHeaderBase(const allocator_type &) {}

FrameHeaderBase::FrameHeaderBase(const FrameHeaderBase &o) : FrameHeaderBase()
{
  *this = o;
}

FrameHeaderBase &FrameHeaderBase::operator=(const FrameHeaderBase &o)
{
  if (this == &o)
    return *this;
  mSampleRate = o.mSampleRate;
  mInTime = o.mInTime;
  mOrigTime = o.mOrigTime;
  mEnvTransFactor = o.mEnvTransFactor;
  mFrameStep = o.mFrameStep;
  mInFrameStep = o.mInFrameStep;
  mWindowSize = o.mWindowSize;
  copyVector(mvDilation, o.mvDilation);
  copyVector(mvTransposition, o.mvTransposition);
  copyVector(origTimes, o.origTimes);
  mvOriToVSegFactors = o.mvOriToVSegFactors;
  mvNumOriToVSegFactors = o.mvNumOriToVSegFactors;
  copyVector(mvRtParams, o.mvRtParams);
  mvUserData = o.mvUserData;
  mEndOfStream = o.mEndOfStream;
  mSynthSegFlag = o.mSynthSegFlag;
  mShortBackStep = o.mShortBackStep;
  return *this;
}

void FrameHeaderBase::swapDataFrom(FrameHeaderBase &o)
{
  if (this == &o)
    return;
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
  exchange(mvDilation, o.mvDilation);
  exchange(mvTransposition, o.mvTransposition);
  exchange(origTimes, o.origTimes);
  exchange(mvRtParams, o.mvRtParams);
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
  return *this;
}

void FrameHeaderExt::swapDataFrom(FrameHeaderExt &o)
{
  if (this == &o)
    return;
  exchange(mvBinOffset, o.mvBinOffset);
  exchange(mvAnaData, o.mvAnaData);
  exchange(mvExtCplx, o.mvExtCplx);
  exchange(mvExtFloatA, o.mvExtFloatA);
  exchange(mvExtFloatB, o.mvExtFloatB);
  exchange(mvExtRows.pool, o.mvExtRows.pool);
  exchange(mvExtRows.row_table, o.mvExtRows.row_table);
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
}

namespace {

template <class V> void reserveIn(V &v, int n)
{
  v.reserve(n);
  v.data = v.length ? v.storage->data() : nullptr;
}

} // namespace

void FrameHeaderExt::reserve(int n)
{
  reserveIn(mvBinOffset, n);
  reserveIn(mvAnaData, n);
  reserveIn(mvExtCplx, n);
  reserveIn(mvExtFloatA, n);
  reserveIn(mvExtFloatB, n);
}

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
