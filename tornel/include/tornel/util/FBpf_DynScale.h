// The record of the dynamic envelope scaling: triples of a frequency and the
// scale parameters above (A) and below (B) the dynamic mean, the cepstral
// lifter that gives that mean, and the scaling's work vectors. Its reading
// and interpolation (src/envelope/) come with the envelope processor.
#ifndef TORNEL_UTIL_FBPF_DYNSCALE_H
#define TORNEL_UTIL_FBPF_DYNSCALE_H

#include "dorix/dorix_containers.h"

class Globals;

namespace trn_internal {

class FBpf_DynScale {
public:
  static constexpr int kValuesPerEntry = 3;

  explicit FBpf_DynScale(Globals *g = nullptr) : mGlobals(g) {}
  FBpf_DynScale(const FBpf_DynScale &) = default;
  // The time and the three parameter vectors only.
  FBpf_DynScale &operator=(const FBpf_DynScale &o);

  int size() const { return mFreqs.size(); }
  // The three parameter vectors to n elements, new ones 0.
  void resize(int n);
  // Value c of a record as the file interleaves them.
  void setValue(int c, float v);
  // Row i of m: the frequencies, then A, then B.
  void read_rtparam_vector(const dorix::MultiArray<dorix::DoriXVectorDC<float>> &m, int i);
  // The linear interpolation of a and b at time t; the time is not set.
  void interpolate(const FBpf_DynScale &a, const FBpf_DynScale &b, double t);
  // The cepstral lifter for a smoothing frequency f at sample rate sr and
  // FFT size n.
  void init_cep_smoothing(double f, double sr, int n);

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
