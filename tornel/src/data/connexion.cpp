/*
 * Implements the data block passed between a writer and its readers, together with its header. One
 * float array, mBD, holds interleaved data, and mAmp, mPha and mCplx are views into it that own
 * nothing. Whatever resizes or replaces mBD must therefore end with rebuildViews, as resize and
 * assignTo do. The bits of mCode decide which per-bin side arrays are sized or merely reserved
 * along with it.
 */
#include "tornel/data/connexion.h"

#include "data/vector_moves.h"

#include <mutex>
#include <new>
#include <utility>

#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using trn_internal::copyVector;
using trn_internal::exchangeVector;
using trn_internal::reserveVector;
using trn_internal::sizeVector;

DataFrame::DataFrame(bool hasExt, const allocator_type &alloc)
    : fhead(hasExt, alloc),
      mCplx(nullptr, 0),
      mAmp(nullptr, 0, 1),
      mPha(nullptr, 0, 1)
{
  mReaders.reserve(2);
}

DataFrame::DataFrame(int size, int code, bool hasExt, const allocator_type &alloc)
    : DataFrame(hasExt, alloc)
{
  // The limit and the code must be set before resize, which reads both. With the limit equal to
  // size, the call passes without permission to grow.
  mConnLimit = size;
  mCode = code;
  resize(size, false);
}

DataFrame::DataFrame(const DataFrame &src)
    : fhead(src.fhead.mHasExt),
      mCplx(nullptr, 0),
      mAmp(nullptr, 0, 1),
      mPha(nullptr, 0, 1)
{
  // mHasExt was taken from src in the initialiser, so assignTo also carries the extension when src
  // has one.
  assignTo(src, true);
}

// mAmp takes the even elements and mPha the odd ones. Ten floats give 5 amplitudes and 5 phases,
// nine give 5 and 4, and an empty array gives 0 for both.
void DataFrame::rebuildViews()
{
  const int n = mBD.size();
  float *d = mBD.data;
  mAmp.data = d;
  mAmp.length = n > 0 ? (n - 1) / 2 + 1 : 0;
  mAmp.step = 2;
  mAmp.column = mBD.column;
  mAmp.text = mBD.text;
  mPha.data = n >= 2 ? d + 1 : d;
  mPha.length = n >= 2 ? (n - 2) / 2 + 1 : 0;
  mPha.step = 2;
  mPha.column = mBD.column;
  mPha.text = mBD.text;
  mCplx.data = reinterpret_cast<dorix::cplx<float> *>(d);
  // One less than the number of pairs: 10 floats make 5 pairs and a length of 4. The lower bound
  // of 1 keeps an empty array at 0 instead of -1.
  mCplx.length = (n / 2 > 1 ? n / 2 : 1) - 1;
  mCplx.column = false;
  mCplx.text = false;
}

// Without grow, a size above mConnLimit throws before anything has been changed; with it, the
// limit rises to n. An unchanged size still runs the lower part, so side arrays and views are
// brought up to date.
void DataFrame::resize(int n, bool grow)
{
  if (mBD.size() != n) {
    if (n > mConnLimit) {
      if (!grow) {
        std::string text;
        trn_internal::formatAppend(
            text, 511,
            "DataFrame::resize()::resize of connection to %d exeeds connection limit %d\n", n,
            mConnLimit);
        throw trn_2_103_6::TRNError(text.c_str(), nullptr, trn_2_103_6::ExcGeneral, -1);
      }
      mConnLimit = n;
    }
    sizeVector(mBD, n < 0 ? 0 : n);
  }
  const int h = n / 2;
  // mUseFreq is sticky: once set, later resizes keep mFre sized even if the code no longer asks
  // for it. Code 0 only reserves room.
  if ((mCode & 0xc00) || mUseFreq) {
    sizeVector(mFre, h);
    mUseFreq = true;
  } else if (mCode == 0) {
    reserveVector(mFre, h);
  }
  // Code 0x800 sizes mFre and mvBinPhaseSync, while 0x400 sizes mFre and only reserves
  // mvBinPhaseSync further down.
  if (mCode & 0x800)
    sizeVector(mvBinPhaseSync, h);
  else if (mCode == 0)
    reserveVector(mvBinPhaseSync, h);
  if (mCode == 0 || (mCode & 0xc00)) {
    reserveVector(mvBinClass, h);
    reserveVector(mvTransientBins, h);
    reserveVector(mvBinPhaseSync, h);
    reserveVector(mvBinChannelSync, h);
    if (fhead.mHasExt)
      fhead.FrameHeaderExt::reserve(h);
  }
  rebuildViews();
}

// full also copies the writer and the readers; without it this frame keeps its own connections and
// takes over only the contents.
DataFrame &DataFrame::assignTo(const DataFrame &src, bool full)
{
  if (&src == this)
    return *this;
  static_cast<FrameHeaderBase &>(fhead) = src.fhead;
  // Decided by this frame's flag, not by that of src, and the flag itself is not changed here.
  if (fhead.mHasExt)
    static_cast<FrameHeaderExt &>(fhead) = src.fhead;
  mCode = src.mCode;
  mConnLimit = src.mConnLimit;
  if (full) {
    mWriterType = src.mWriterType;
    mWriter = src.mWriter;
    mReaders = src.mReaders;
  }
  mZero = src.mZero;
  mSomeZeros = src.mSomeZeros;
  mUseFreq = src.mUseFreq;
  copyVector(mBD, src.mBD);
  copyVector(mFre, src.mFre);
  copyVector(mvBinPhaseSync, src.mvBinPhaseSync);
  copyVector(mvBinChannelSync, src.mvBinChannelSync);
  copyVector(mvTransientBins, src.mvTransientBins);
  copyVector(mvBinClass, src.mvBinClass);
  // The views have to point into this frame's own mBD, so they are rebuilt rather than copied from
  // src.
  rebuildViews();
  return *this;
}

// Trades the flags and per-bin arrays of two frames. mBD stays where it is, so the views remain
// valid without a rebuild.
void DataFrame::swapSuppData(DataFrame *other)
{
  if (!other || other == this)
    return;
  std::swap(mZero, other->mZero);
  std::swap(mSomeZeros, other->mSomeZeros);
  std::swap(mUseFreq, other->mUseFreq);
  exchangeVector(mvBinPhaseSync, other->mvBinPhaseSync);
  exchangeVector(mvBinChannelSync, other->mvBinChannelSync);
  exchangeVector(mvTransientBins, other->mvTransientBins);
  exchangeVector(mvBinClass, other->mvBinClass);
}

// The caller owns the new frame, which also carries the writer and readers of this one.
DataFrame *DataFrame::clone() const
{
  return new DataFrame(*this);
}

DataFrame *new_connexion(int size, int code, bool hasExt, const DataFrame::allocator_type &alloc)
{
  // Only an allocation failure is turned into a message; other exceptions, such as TRNError from
  // resize, pass to the caller. The handler has no value to return and so depends on MessageDie
  // not returning.
  try {
    return new DataFrame(size, code, hasExt, alloc);
  } catch (const std::bad_alloc &) {
    MessageDie("\n*** ERROR: %s\n", LookupMessage("connexion:allocerror"));
  }
}

namespace {

template <class V> float mean(const V &v, int step)
{
  if (v.length <= 0)
    return 0.0f;
  float sum = 0.0f;
  // length counts elements and step is their distance, so with step 2 element 3 is data[6]. The
  // widened index keeps the product from overflowing int.
  for (int i = 0; i < v.length; ++i)
    sum += v.data[static_cast<std::ptrdiff_t>(i) * step];
  return sum / static_cast<float>(v.length);
}

} // namespace

void print_connexion(DataFrame *f)
{
  if (!f)
    return;
  // Held to the end, so the lines of one frame stay together among threads that use the same
  // mutex.
  std::lock_guard<std::mutex> lock(trn_internal::mutex_debug_messages);
  ComplexMessage(LookupMessage("connexion:header"), f->fhead.mInTime, f->fhead.mFrameStep);
  ComplexMessage(LookupMessage("connexion:moreparams"), f->mCode, f->fhead.mSampleRate);
  ComplexMessage("zero %d some zeros %d tag %d useFreq %d \n", static_cast<int>(f->mZero),
                 static_cast<int>(f->mSomeZeros), f->mTag, static_cast<int>(f->mUseFreq));
  ComplexMessage("mBD  size %d data mean %f\n", f->mBD.length, mean(f->mBD, 1));
  ComplexMessage("mAmp size %d data mean %f\n", f->mAmp.length, mean(f->mAmp, f->mAmp.step));
  ComplexMessage("mPha size %d data mean %f\n", f->mPha.length, mean(f->mPha, f->mPha.step));
  ComplexMessage("mFre size %d data mean %f\n", f->mFre.length, mean(f->mFre, 1));
}

const char *version_connexion()
{
  return "connexion 2.103.6";
}
