#include "tornel/data/DataFrameAna.h"

#include "data/vector_moves.h"

#include <algorithm>
#include <utility>

using trn_internal::copyVector;
using trn_internal::exchangeVector;
using trn_internal::reserveVector;

namespace {

const DataFrameAna *asAnalysis(const DataFrame &f)
{
  return f.isAnalysisFrame() ? dynamic_cast<const DataFrameAna *>(&f) : nullptr;
}

template <class V> void empty(V &v)
{
  v.resize(0);
  v.text = false;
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
  if (!a) {
    clearDataAna();
    return *this;
  }
  mWinEnerNorm = a->mWinEnerNorm;
  copyVector(mvOriCplx, a->mvOriCplx);
  mOriCplxRefPos = a->mOriCplxRefPos;
  mvEnv = a->mvEnv;
  mExSourceFilAmp = a->mExSourceFilAmp;
  mEnvPha = a->mEnvPha;
  mExSourcePha = a->mExSourcePha;
  copyVector(mvMaxPos, a->mvMaxPos);
  copyVector(mvMinPos, a->mvMinPos);
  copyVector(mvRegionBounds, a->mvRegionBounds);
  copyVector(mvBinMask, a->mvBinMask);
  copyVector(mvSinPar0, a->mvSinPar0);
  copyVector(mvSinPar1, a->mvSinPar1);
  copyVector(mvSinPar2, a->mvSinPar2);
  copyVector(mvSinPar3, a->mvSinPar3);
  copyVector(mvOriCplx_Sin, a->mvOriCplx_Sin);
  copyVector(mvCplxAux, a->mvCplxAux);
  mGlottSourceLevel = a->mGlottSourceLevel;
  std::copy(a->mEnvRefLevels, a->mEnvRefLevels + 5, mEnvRefLevels);
  return *this;
}

void DataFrameAna::swapSuppData(DataFrame *other)
{
  if (!other || other == this)
    return;
  DataFrame::swapSuppData(other);
  auto *a = const_cast<DataFrameAna *>(asAnalysis(*other));
  if (!a) {
    clearDataAna();
    return;
  }
  std::swap(mWinEnerNorm, a->mWinEnerNorm);
  exchangeVector(mvOriCplx, a->mvOriCplx);
  std::swap(mOriCplxRefPos, a->mOriCplxRefPos);
  exchangeVector(mvOriCplx_Sin, a->mvOriCplx_Sin);
  exchangeVector(mvCplxAux, a->mvCplxAux);
  exchangeVector(mvSinPar0, a->mvSinPar0);
  exchangeVector(mvSinPar1, a->mvSinPar1);
  exchangeVector(mvSinPar2, a->mvSinPar2);
  exchangeVector(mvSinPar3, a->mvSinPar3);
  mvEnv.swapComponent(a->mvEnv);
  mEnvPha.swapComponent(a->mEnvPha);
  mExSourceFilAmp.swapComponent(a->mExSourceFilAmp);
  mExSourcePha.swapComponent(a->mExSourcePha);
  exchangeVector(mvMaxPos, a->mvMaxPos);
  exchangeVector(mvMinPos, a->mvMinPos);
  exchangeVector(mvRegionBounds, a->mvRegionBounds);
  exchangeVector(mvBinMask, a->mvBinMask);
  std::swap(mGlottSourceLevel, a->mGlottSourceLevel);
  std::swap(mEnvRefLevels, a->mEnvRefLevels);
}

void DataFrameAna::clearDataAna()
{
  mWinEnerNorm = -1.0f;
  mOriCplxRefPos = 0;
  mGlottSourceLevel = -1.0f;
  std::fill(mEnvRefLevels, mEnvRefLevels + 5, -1.0f);
  empty(mvOriCplx);
  empty(mvOriCplx_Sin);
  empty(mvCplxAux);
  empty(mvSinPar0);
  empty(mvSinPar1);
  empty(mvSinPar2);
  empty(mvSinPar3);
  empty(mvEnv.values());
  empty(mEnvPha.values());
  empty(mExSourceFilAmp.values());
  empty(mExSourcePha.values());
  empty(mvMaxPos);
  empty(mvMinPos);
  empty(mvRegionBounds);
  empty(mvBinMask);
}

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
  reserveVector(mvMaxPos, q + 3);
  reserveVector(mvMinPos, q + 4);
  reserveVector(mvRegionBounds, q + 4);
}
