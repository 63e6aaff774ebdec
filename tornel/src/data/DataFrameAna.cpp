/*
 * Adds analysis vectors, envelopes and levels to a plain frame and keeps them in step when frames
 * are copied, swapped or cleared. The base class handles its own part first; if the other frame
 * carries no analysis data, this frame's analysis part is emptied. eachVector is the one list of
 * plain vectors that these operations share, so a new vector belongs there, and in resizeAna if it
 * needs reserved room. The envelopes are handled separately because they are reached through
 * values() and swapComponent.
 */
#include "tornel/data/DataFrameAna.h"

#include "data/vector_moves.h"

#include <algorithm>
#include <utility>

using trn_internal::copyVector;
using trn_internal::exchangeVector;
using trn_internal::reserveVector;

namespace {

// Gives null unless both the frame's own flag and its dynamic type say it is an analysis frame;
// callers take null to mean there is nothing to copy or swap.
const DataFrameAna *asAnalysis(const DataFrame &f)
{
  return f.isAnalysisFrame() ? dynamic_cast<const DataFrameAna *>(&f) : nullptr;
}

template <class V> void empty(V &v)
{
  v.resize(0);
  v.text = false;
}

// f on each pair of the analysis vectors of a and b (the envelopes apart).
template <class A, class B, class F> void eachVector(A &a, B &b, F f)
{
  // A and B are deduced separately, so the same list serves a copy from a const frame and a swap
  // between two mutable ones.
  f(a.mvOriCplx, b.mvOriCplx);
  f(a.mvOriCplx_Sin, b.mvOriCplx_Sin);
  f(a.mvCplxAux, b.mvCplxAux);
  f(a.mvSinPar0, b.mvSinPar0);
  f(a.mvSinPar1, b.mvSinPar1);
  f(a.mvSinPar2, b.mvSinPar2);
  f(a.mvSinPar3, b.mvSinPar3);
  f(a.mvMaxPos, b.mvMaxPos);
  f(a.mvMinPos, b.mvMinPos);
  f(a.mvRegionBounds, b.mvRegionBounds);
  f(a.mvBinMask, b.mvBinMask);
  f(a.mSyncTransState, b.mSyncTransState);
  f(a.mKeptPha, b.mKeptPha);
  f(a.mKeptFre, b.mKeptFre);
}

} // namespace

DataFrameAna::DataFrameAna(const allocator_type &alloc) : DataFrame(true, alloc)
{
  mTag = TAG_DATAFRAMEANA;
}

DataFrameAna::DataFrameAna(int size, int code, const allocator_type &alloc)
    : DataFrame(size, code, true, alloc)
{
  mTag = TAG_DATAFRAMEANA;
  resizeAna(size);
}

// Starts from an empty frame and lets assignTo fill it, so construction and assignment copy by the
// same rules. During construction the call resolves to this class's assignTo.
DataFrameAna::DataFrameAna(const DataFrame &src) : DataFrame(true)
{
  mTag = TAG_DATAFRAMEANA;
  assignTo(src, true);
}

DataFrameAna::DataFrameAna(const DataFrameAna &src) : DataFrame(true)
{
  mTag = TAG_DATAFRAMEANA;
  assignTo(src, true);
}

DataFrame *DataFrameAna::clone() const
{
  return new DataFrameAna(*this);
}

DataFrame &DataFrameAna::assignTo(const DataFrame &src, bool full)
{
  if (&src == this)
    return *this;
  DataFrame::assignTo(src, full);
  const DataFrameAna *a = asAnalysis(src);
  // The old analysis would describe the previous content, so it is cleared rather than kept beside
  // the newly assigned frame.
  if (!a) {
    clearDataAna();
    return *this;
  }
  mWinEnerNorm = a->mWinEnerNorm;
  mOriCplxRefPos = a->mOriCplxRefPos;
  mvEnv = a->mvEnv;
  mExSourceFilAmp = a->mExSourceFilAmp;
  mEnvPha = a->mEnvPha;
  mExSourcePha = a->mExSourcePha;
  eachVector(*this, *a, [](auto &to, const auto &from) { copyVector(to, from); });
  mGlottSourceLevel = a->mGlottSourceLevel;
  std::copy(a->mEnvRefLevels, a->mEnvRefLevels + 5, mEnvRefLevels);
  return *this;
}

// Exchanges the analysis part in both directions when both frames have one. With a plain frame the
// base part is still swapped, but this frame's analysis data is dropped.
void DataFrameAna::swapSuppData(DataFrame *other)
{
  if (!other || other == this)
    return;
  DataFrame::swapSuppData(other);
  // The const_cast only removes the const added by asAnalysis, since other itself points to a
  // mutable frame.
  auto *a = const_cast<DataFrameAna *>(asAnalysis(*other));
  if (!a) {
    clearDataAna();
    return;
  }
  std::swap(mWinEnerNorm, a->mWinEnerNorm);
  std::swap(mOriCplxRefPos, a->mOriCplxRefPos);
  eachVector(*this, *a, [](auto &x, auto &y) { exchangeVector(x, y); });
  mvEnv.swapComponent(a->mvEnv);
  mEnvPha.swapComponent(a->mEnvPha);
  mExSourceFilAmp.swapComponent(a->mExSourceFilAmp);
  mExSourcePha.swapComponent(a->mExSourcePha);
  std::swap(mGlottSourceLevel, a->mGlottSourceLevel);
  std::swap(mEnvRefLevels, a->mEnvRefLevels);
}

void DataFrameAna::clearDataAna()
{
  mWinEnerNorm = -1.0f;
  mOriCplxRefPos = 0;
  mGlottSourceLevel = -1.0f;
  std::fill(mEnvRefLevels, mEnvRefLevels + 5, -1.0f);
  // The frame is passed as both arguments because eachVector expects a pair; the second vector is
  // ignored.
  eachVector(*this, *this, [](auto &v, auto &) { empty(v); });
  empty(mvEnv.values());
  empty(mEnvPha.values());
  empty(mExSourceFilAmp.values());
  empty(mExSourcePha.values());
}

// Makes room according to the frame size, with negative sizes taken as 0. For n = 1024 the complex
// vectors get 512, the half spectra and the mask 513, and the sinusoid parameters 256.
void DataFrameAna::resizeAna(int n)
{
  if (n < 0)
    n = 0;
  const int q = n / 4;
  if (mCode == 0 || (mCode & 0xc00)) {
    reserveVector(mvOriCplx, n / 2);
    reserveVector(mvEnv.values(), n);
    reserveVector(mEnvPha.values(), n / 2 + 1);
    reserveVector(mExSourceFilAmp.values(), n / 2 + 1);
    reserveVector(mExSourcePha.values(), n / 2 + 1);
    reserveVector(mvBinMask, n / 2 + 1);
    reserveVector(mvOriCplx_Sin, n / 2);
    reserveVector(mvCplxAux, n / 2);
    reserveVector(mvSinPar0, q);
    reserveVector(mvSinPar1, q);
    reserveVector(mvSinPar2, q);
    reserveVector(mvSinPar3, q);
  }
  // Needed whatever the representation, so these lie outside the test; n = 1024 gives 259, 260 and
  // 260.
  reserveVector(mvMaxPos, q + 3);
  reserveVector(mvMinPos, q + 4);
  reserveVector(mvRegionBounds, q + 4);
}
