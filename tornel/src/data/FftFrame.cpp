/*
 * Stores a transform frame in vectors of its own and exposes them through mCplx, mAmp and mPha,
 * which are views and not copies. Amplitudes and phases alternate in mAmpPha, so their views step
 * by 2. The views hold raw pointers and lengths, so they have to be set again after their storage
 * is resized or copied, as assignTo and initAmpPha do.
 */
#include "tornel/data/FftFrame.h"

#include "data/vector_moves.h"

#include <algorithm>

using trn_internal::copyVector;

FftFrame::FftFrame(const allocator_type &alloc) : DataFrame(true, alloc)
{
  initEmpty();
}

FftFrame::FftFrame(int size, const allocator_type &alloc) : DataFrame(size, 0, true, alloc)
{
  initEmpty();
}

// Points the views at this frame's own vectors with length 0, so they read as empty until data
// arrives.
void FftFrame::initEmpty()
{
  mTag = TAG_FFTFRAME;
  mCode = eMULTI_REP;
  pointAmp(false);
  pointPha(false);
  mCplx.data = mFftCplx.data;
  mCplx.length = 0;
}

FftFrame::FftFrame(const DataFrame &src) : DataFrame(src.fhead.mHasExt)
{
  mTag = TAG_FFTFRAME;
  assignTo(src, true);
}

FftFrame::FftFrame(const FftFrame &src) : DataFrame(src.fhead.mHasExt)
{
  mTag = TAG_FFTFRAME;
  assignTo(src, true);
}

DataFrame *FftFrame::clone() const
{
  return new FftFrame(*this);
}

void FftFrame::pointAmp(bool on)
{
  const int m = mAmpPha.length;
  mAmp.data = mAmpPha.data;
  // Counts the even places: 5 or 6 stored values both hold 3 amplitudes.
  mAmp.length = on && m > 0 ? (m - 1) / 2 + 1 : 0;
  mAmp.step = on ? 2 : 1;
  mAmp.column = mAmpPha.column;
  mAmp.text = mAmpPha.text;
}

void FftFrame::pointPha(bool on)
{
  const int m = mAmpPha.length;
  mPha.data = on && m >= 2 ? mAmpPha.data + 1 : mAmpPha.data;
  // Counts the odd places: 5 stored values hold 2 phases and 6 hold 3. Below two values there is
  // no phase, and the pointer stays at the start.
  mPha.length = on && m >= 2 ? (m - 2) / 2 + 1 : 0;
  mPha.step = on ? 2 : 1;
  mPha.column = mAmpPha.column;
  mPha.text = mAmpPha.text;
}

DataFrame &FftFrame::assignTo(const DataFrame &src, bool full)
{
  if (&src == this)
    return *this;
  DataFrame::assignTo(src, full);
  const FftFrame *f = src.mTag == TAG_FFTFRAME ? dynamic_cast<const FftFrame *>(&src) : nullptr;
  if (f) {
    copyVector(mFftCplx, f->mFftCplx);
    copyVector(mFftCplxTrend, f->mFftCplxTrend);
    copyVector(mAmpPha, f->mAmpPha);
    copyVector(mFreqReass, f->mFreqReass);
    copyVector(mTimeReass, f->mTimeReass);
    copyVector(mTimeReassD, f->mTimeReassD);
    mEnergyNorm = f->mEnergyNorm;
  } else {
    mFftCplx.resize(0);
    mFftCplxTrend.resize(0);
    mAmpPha.resize(0);
    mFreqReass.resize(0);
    mTimeReass.resize(0);
    mTimeReassD.resize(0);
    mEnergyNorm = -1.0f;
  }
  // The view never reaches past this frame's own spectrum (a plain source's
  // view counts the floats of its mBD).
  mCplx.data = mFftCplx.data;
  if (src.mCplx.length > 0) {
    // A source that is not an FftFrame has just left mFftCplx empty, so the minimum is 0 and the
    // view stays empty.
    mCplx.length = std::min(src.mCplx.length, mFftCplx.length);
    mCplx.column = false;
    mCplx.text = false;
  } else {
    mCplx.length = 0;
    mCplx.column = mFftCplx.column;
    mCplx.text = mFftCplx.text;
  }
  if (f && f->mAmpPha.length > 0) {
    // Only whether the source's views are in use is taken over. Pointers and lengths come from
    // this frame's mAmpPha, as the source's pointers lead into its own storage.
    pointAmp(f->mAmp.length > 0);
    pointPha(f->mPha.length > 0);
  } else {
    mAmpPha.resize(0);
    pointAmp(false);
    pointPha(false);
  }
  return *this;
}

void FftFrame::initAmpPha(int n, bool amplitudes, bool phases)
{
  // Sized before the views are set, since resizing may move the storage. n = 1024 gives 1026
  // values, that is 513 amplitudes and 513 phases, and a negative total becomes 0.
  trn_internal::sizeVector(mAmpPha, n + 2 > 0 ? n + 2 : 0);
  pointAmp(amplitudes);
  pointPha(phases);
}
