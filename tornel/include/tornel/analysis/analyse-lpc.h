// The LPC analyser: an all-pole model per frame (autocorrelation method on
// the windowed frame, or a discrete all-pole fit to the harmonics of f0),
// written as the frequency response of 1/A or of the inverse filter A, and
// on request the coefficients with the model gain in the extended header.
#ifndef TORNEL_ANALYSIS_ANALYSE_LPC_H
#define TORNEL_ANALYSIS_ANALYSE_LPC_H

#include <memory>

#include "dorix/dorix_containers.h"
#include "dorix/sig_proc/spectral_dap.h"
#include "tornel/analysis/analyse.h"
#include "tornel/envelope/EstimHarmonicsData.h"
#include "tornel/util/ParameterHandler.h"

namespace trn_internal {
class EnvelopeProcessor;
}
class SWindow;

class Lpc : public AnalysisMethod {
public:
  Lpc(Module_Analyseur *owner, int channel);
  ~Lpc() override;

  void init(ParametresAnalyseur *p) override;
  int run_analysis(DataFrame *in, DataFrame *out) override;
  void fct_connect(Module_Analyseur *m, DataFrame *in) override;
  void fct_print(Module_Analyseur *m) override;
  void reset() override;
  // The static or dynamic envelope scaling of the output's amplitudes (and
  // phases, by the scaling exponent); energy: the window's energy factor.
  void scaleEnvelope(DataFrame *out, float energy);

  int mChannel;
  int mFftSize = 0;
  int mTrueLpc = 0;
  bool mCoefficientOutput = false;
  dorix::DoriXVector<double> mSignal;
  dorix::DoriXVector<double> mAutocorrelation;
  dorix::DoriXVector<double> mCoefficients;
  float mNormFactor = 1.0f;
  bool mInverse = false;
  bool mWindowing = true;
  bool mDiscreteAllPole = false;
  std::unique_ptr<trn_internal::EnvelopeProcessor> mEnvelopeProcessor;
  ParameterHandler<false> mLpcOrder;
  dorix::DoriXMatrix<float> mStabilisationBpf;
  float mDcFactor = 1.0f;
  trn_internal::EstimHarmonicsData mHarmonics;
  dorix::DoriXVector<dorix::cplx<float>> mSpectrum;
  dorix::VectorSlice<float> mSpectrumAmplitudes;
  dorix::DoriXVector<double> mHarmonicAmplitudes;
  dorix::DoriXVector<double> mHarmonicFrequencies;
  dorix::DoriXVectorDC<float> mWorkFrame;
  // Work space of the all-pole fit, reserved at connection.
  dorix::sig_proc::SpectralDapWork mDapWork;

private:
  // The largest order the order setting can give (its constant or the
  // largest break-point value), within 0 .. n - 1.
  int largestOrder(int n) const;
  // The window of the source slot nearest to n samples (the first on ties).
  const SWindow &windowNear(int n) const;
  // Fits mCoefficients to the harmonics of the frame; the prediction error.
  double fitDiscreteAllPole(const DataFrame &in, const SWindow *w, int p);
  bool specNorm() const;
};

// The LPC analysis module of a channel ("lpc", "dap", "lpc_inv", "dap_inv").
Module *new_lpc(ParametresAnalyseur *p, Globals *g, int channel, int source);
const char *version_lpc();

#endif
