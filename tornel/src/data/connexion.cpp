#include "tornel/data/connexion.h"

#include <mutex>
#include <new>
#include <utility>

#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

template <class V> void copyVector(V &a, const V &b)
{
  a.resize(b.size());
  for (int i = 0; i < b.size(); ++i)
    a[i] = b[i];
  a.column = b.column;
  a.text = b.text;
}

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

// Reserving may move the storage: the data pointer follows.
template <class V> void reserveIn(V &v, int n)
{
  v.reserve(n);
  v.data = v.length ? v.storage->data() : nullptr;
}

// Values of a length given without touching the existing ones; new ones 0.
template <class V> void sizeTo(V &v, int n)
{
  const int old = v.size();
  v.resize(n);
  using T = std::decay_t<decltype(v[0])>;
  for (int i = old; i < n; ++i)
    v[i] = T();
}

} // namespace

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
  assignTo(src, true);
}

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
  mCplx.length = (n / 2 > 1 ? n / 2 : 1) - 1;
  mCplx.column = false;
  mCplx.text = false;
}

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
    sizeTo(mBD, n < 0 ? 0 : n);
  }
  const int h = n / 2;
  if ((mCode & 0xc00) || mUseFreq) {
    sizeTo(mFre, h);
    mUseFreq = true;
  } else if (mCode == 0) {
    reserveIn(mFre, h);
  }
  if (mCode & 0x800)
    sizeTo(mvBinPhaseSync, h);
  else if (mCode == 0)
    reserveIn(mvBinPhaseSync, h);
  if (mCode == 0 || (mCode & 0xc00)) {
    reserveIn(mvBinClass, h);
    reserveIn(mvTransientBins, h);
    reserveIn(mvBinPhaseSync, h);
    reserveIn(mvBinChannelSync, h);
    if (fhead.mHasExt)
      fhead.FrameHeaderExt::reserve(h);
  }
  rebuildViews();
}

DataFrame &DataFrame::assignTo(const DataFrame &src, bool full)
{
  if (&src == this)
    return *this;
  static_cast<FrameHeaderBase &>(fhead) = src.fhead;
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
  rebuildViews();
  return *this;
}

void DataFrame::swapSuppData(DataFrame *other)
{
  if (!other || other == this)
    return;
  std::swap(mZero, other->mZero);
  std::swap(mSomeZeros, other->mSomeZeros);
  std::swap(mUseFreq, other->mUseFreq);
  exchange(mvBinPhaseSync, other->mvBinPhaseSync);
  exchange(mvBinChannelSync, other->mvBinChannelSync);
  exchange(mvTransientBins, other->mvTransientBins);
  exchange(mvBinClass, other->mvBinClass);
}

DataFrame *DataFrame::clone() const
{
  return new DataFrame(*this);
}

DataFrame *new_connexion(int size, int code, bool hasExt, const DataFrame::allocator_type &alloc)
{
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
  for (int i = 0; i < v.length; ++i)
    sum += v.data[static_cast<std::ptrdiff_t>(i) * step];
  return sum / static_cast<float>(v.length);
}

} // namespace

void print_connexion(DataFrame *f)
{
  if (!f)
    return;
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
