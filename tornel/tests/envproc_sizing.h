// A processor sized for the tests as the analysis set-up sizes it: FFT
// size, rates, bin width and the radiation components.
#ifndef TORNEL_TESTS_ENVPROC_SIZING_H
#define TORNEL_TESTS_ENVPROC_SIZING_H

#include <cmath>
#include <vector>

#include "tornel/data/DataFrameAna.h"
#include "tornel/envelope/EnvelopeProcessor.h"

namespace trntest {

inline void sizeProcessor(trn_internal::EnvelopeProcessor &ep, int n, double sr)
{
  ep.mFftSize = n;
  ep.mSampleRate = sr;
  ep.mInvSampleRate = 1.0 / sr;
  ep.mBinWidth = static_cast<float>(sr / n);
  const int bins = n / 2 + 1;
  ep.mRadiationAmp.resize(bins);
  ep.mRadiationAmpLog.resize(bins);
  for (int k = 0; k < bins; ++k) {
    ep.mRadiationAmp[k] = k == 0 ? 1.0f : float(k);
    ep.mRadiationAmpLog[k] = std::log(ep.mRadiationAmp[k]);
  }
  ep.mRadiationAmp.mCont = ep.mRadiationAmpLog.mCont = 4;
  ep.mRadiationAmp.mIsLog = false;
  ep.mRadiationAmpLog.mIsLog = true;
  ep.mRadiationPha = 1.5707964f;
}

inline void setValues(dorix::DoriXVectorDC<float> &v, const std::vector<float> &x)
{
  v.resize(int(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i)
    v[int(i)] = x[i];
}

template <class V> std::vector<float> valuesOf(const V &v)
{
  std::vector<float> r;
  for (int i = 0; i < v.size(); ++i)
    r.push_back(v[i]);
  return r;
}

// An analysis frame of n bins (amplitude/phase) with the extended header.
inline std::unique_ptr<DataFrameAna> anaFrame(int bins)
{
  auto f = std::make_unique<DataFrameAna>(2 * bins, 0x200);
  return f;
}

} // namespace trntest

#endif
