/*
 * Manages the life cycle of an analysis frame: construction, clearing, copying, and checks on its
 * transient marks and phase codes. Copies and clones go through assignTo, which lets the base
 * class copy first and then uses the source's tag to choose between copying the analysis fields
 * and clearing them. The free function at the end checks a sequence of phase codes against the
 * transient marks and stops the program on a violation.
 */
#include "tornel/analysis/AnaFrame.h"

#include "analysis/vector_fill.h"

#include <cstdio>

#include "data/vector_moves.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using trn_internal::copyVector;

using trn_internal::emptyVector;
using trn_internal::zeroFill;

namespace {

constexpr float kEps = 1.1920929e-7f;

} // namespace

AnaFrame::AnaFrame(const allocator_type &alloc) : DataFrameAna(alloc)
{
  mTag = TAG_ANAFRAME;
}

AnaFrame::AnaFrame(int size, int code, bool, const allocator_type &alloc)
    : DataFrameAna(size, code, alloc)
{
  mTag = TAG_ANAFRAME;
}

AnaFrame::AnaFrame(const AnaFrame &src) : DataFrameAna()
{
  mTag = TAG_ANAFRAME;
  assignTo(src, true);
}

AnaFrame::AnaFrame(const DataFrame &src) : DataFrameAna()
{
  mTag = TAG_ANAFRAME;
  assignTo(src, true);
}

DataFrame *AnaFrame::clone() const
{
  return new AnaFrame(*this);
}

void AnaFrame::clearAnaFrame()
{
  mTransStrength = 0;
  mTransPeakAmp = 0;
  mTransStartTime = 0.0;
  // End and hold times start at opposite extremes, so no real signal time lies after the end or
  // before the hold.
  mTransEndTime = 4.611686018427388e18;
  mTransHoldTime = -4.611686018427388e18;
  zeroFill(mTransPeakMaskB);
  zeroFill(mPendingTransMask);
  mNormalised = mTransAttack = mTransOver = mTransDecay = mTransRestart = mTransAfterSilence =
      false;
  emptyVector(mTransAmp);
  emptyVector(mTransCplx);
  emptyVector(mTransFre);
  emptyVector(mTransPha);
  emptyVector(mTransSinFlags);
}

void AnaFrame::clearData()
{
  // The base data: marks and the per-bin side vectors whose contents a new
  // frame rewrites.
  mZero = false;
  mSomeZeros = false;
  emptyVector(mvBinClass);
  emptyVector(mvTransientBins);
  emptyVector(mvBinChannelSync);
  clearDataAna();
  clearAnaFrame();
}

void AnaFrame::initReassT(bool withDD)
{
  // Storage is made on the first request only; later calls keep mReassT and its values. The second
  // vector is added when it is first wanted, and only that one is zeroed here, so callers fill
  // mReassT themselves.
  const int half = mBD.size() / 2;
  if (!mHasReassT) {
    mReassT.resize(half);
    mHasReassT = true;
  }
  if (withDD && mReassTDD.size() == 0 && half > 0) {
    mReassTDD.resize(half);
    zeroFill(mReassTDD);
  }
}

DataFrame &AnaFrame::assignTo(const DataFrame &src, bool full)
{
  if (&src == this)
    return *this;
  DataFrameAna::assignTo(src, full);
  // The tag is what makes the static_cast below valid. A source of another kind has no transient
  // fields to offer, so this frame's own are cleared instead of keeping values from its earlier
  // content.
  if (src.mTag != TAG_ANAFRAME) {
    clearAnaFrame();
    return *this;
  }
  const AnaFrame &s = static_cast<const AnaFrame &>(src);
  if (s.mHasReassT) {
    // The vectors are set up to match the source, with the second one only if the source carries
    // it; when the source has none, the branch below drops this frame's data and its flag
    // together.
    initReassT(s.mReassTDD.size() != 0);
    copyVector(mReassT, s.mReassT);
    if (s.mReassTDD.size() != 0)
      copyVector(mReassTDD, s.mReassTDD);
  } else if (mHasReassT) {
    emptyVector(mReassT);
    emptyVector(mReassTDD);
    mHasReassT = false;
  }
  copyVector(mTransPeakMaskB, s.mTransPeakMaskB);
  copyVector(mPendingTransMask, s.mPendingTransMask);
  mNormalised = s.mNormalised;
  mTransAttack = s.mTransAttack;
  mTransOver = s.mTransOver;
  mTransDecay = s.mTransDecay;
  mTransRestart = s.mTransRestart;
  mTransAfterSilence = s.mTransAfterSilence;
  copyVector(mTransFre, s.mTransFre);
  copyVector(mTransPha, s.mTransPha);
  copyVector(mTransAmp, s.mTransAmp);
  copyVector(mTransCplx, s.mTransCplx);
  copyVector(mTransSinFlags, s.mTransSinFlags);
  mTransStartTime = s.mTransStartTime;
  mTransHoldTime = s.mTransHoldTime;
  mTransEndTime = s.mTransEndTime;
  return *this;
}

void AnaFrame::checkTransEncoding(const char *context) const
{
  if (mvTransientBins.size() == 0)
    return;
  // Region i runs from its bound to one before the next bound, both ends included, which is the
  // form the range overload expects.
  for (int i = 0; i + 1 < mvRegionBounds.size() && i < mvMaxPos.size(); ++i)
    checkTransEncoding(context, dorix::Range<int>(mvRegionBounds[i], mvRegionBounds[i + 1] - 1));
}

void AnaFrame::checkTransEncoding(const char *, const dorix::Range<int> &bins) const
{
  if (mvTransientBins.size() == 0)
    return;
  const int lo = bins.start, hi = bins.end;
  const int n = hi < lo ? 0 : hi - lo + 1;
  int c = 0;
  for (int b = lo; b <= hi; ++b)
    if (b >= 0 && b < mvTransientBins.size() && mvTransientBins[b].v)
      ++c;
  // A region must be marked entirely or not at all. 3 marked bins out of 5 give 0.6 and throw,
  // while 0 of 5 and 5 of 5 pass; the upper limit is lowered by n rounding units to tolerate float
  // error. An empty range gives 0/0, a NaN that fails both comparisons, so it passes.
  const float f = static_cast<float>(c) / static_cast<float>(n);
  if (f > kEps && f < 1.0f - static_cast<float>(n) * kEps)
    throw trn_2_103_6::InternalError("checkTransEncoding::ende\n", -1);
}

// A negative code is legal only directly after a zero, a transient bin or another legal negative.
// So 0, -1, -1 passes, while 2, -1 stops at index 1. Bins beyond the end of transients count as
// not transient.
void check_phase_coding(const char *context, const dorix::DoriXVectorDC<signed char> &codes,
                        const dorix::DoriXVectorDC<dorix::BoolEl> &transients)
{
  bool afterZero = false, afterTrans = false, afterNeg = false;
  for (int i = 0; i < codes.size(); ++i) {
    if (transients.size() != 0 && i < transients.size() && transients[i].v) {
      afterTrans = true;
      afterZero = afterNeg = false;
      continue;
    }
    const int c = codes[i];
    if (c > 0) {
      afterZero = afterTrans = afterNeg = false;
    } else if (c == 0) {
      afterZero = true;
      afterTrans = afterNeg = false;
    } else {
      if (!afterZero && !afterTrans && !afterNeg) {
        std::fprintf(stderr, "Coding error center missing: %d %s \n", i, context);
        MessageDie("Test analyse-fft phaseSync");
      }
      afterNeg = true;
      afterZero = afterTrans = false;
    }
  }
}
