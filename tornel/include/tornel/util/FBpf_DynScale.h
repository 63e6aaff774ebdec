// The record of the dynamic envelope scaling: triples of a frequency and the
// scale parameters above (A) and below (B) the dynamic mean, the cepstral
// lifter that gives that mean, and the scaling's work vectors. Its reading
// and interpolation come with the envelope processor.
#ifndef TORNEL_UTIL_FBPF_DYNSCALE_H
#define TORNEL_UTIL_FBPF_DYNSCALE_H

#include "dorix/dorix_containers.h"

class Globals;

namespace trn_internal {

class FBpf_DynScale {
public:
  explicit FBpf_DynScale(Globals *g = nullptr) : mGlobals(g) {}

  Globals *mGlobals;
  double mSampleRate = 0.0;
  double mTime = -4.611686018427388e18;
  dorix::DoriXVectorDC<float> mFreqs;
  dorix::DoriXVectorDC<float> mParamA;
  dorix::DoriXVectorDC<float> mParamB;
  dorix::DoriXVectorDC<float> mWork1; // cepstrum
  dorix::DoriXVectorDC<float> mWork2; // smoothed spectrum, packed
  dorix::DoriXVectorDC<float> mLifter;
  dorix::DoriXVectorDC<float> mWork3;              // bin frequencies
  dorix::DoriXVectorDC<float> mWork4;              // the two scale curves at the bins
  dorix::DoriXVectorDC<dorix::cplx<float>> mWork5; // packed log envelope
  int mCepOrder = 0;
  int mCount = 0;
};

} // namespace trn_internal

#endif
