// The true-envelope analyser: the FFT analyser in true-envelope mode, whose
// frames leave with the linear envelope (or its inverse) and, on request,
// the envelope's cepstrum or the line spectral frequencies of an all-pole
// fit to it in the extended header.
#ifndef TORNEL_ANALYSIS_ANALYSE_TENV_H
#define TORNEL_ANALYSIS_ANALYSE_TENV_H

#include "dorix/dorix_containers.h"
#include "dorix/sig_proc/lsf.h"
#include "tornel/analysis/analyse-fft.h"

class TEnv : public Fft {
public:
  TEnv(Module_Analyseur *owner, int channel);
  ~TEnv() override;

  void init(ParametresAnalyseur *p) override;
  int run_analysis(DataFrame *in, DataFrame *out) override;
  void fct_connect(Module_Analyseur *m, DataFrame *in) override;
  void fct_print(Module_Analyseur *m) override;
  // The FFT analyser's reset; the Newton start values return to init's.
  void reset() override;

  // The steps after the FFT analyser's: phases, coefficient output, linear
  // amplitudes, for an output frame carrying the log envelope.
  void finishFrame(DataFrame *out);

  int mInverse = 0;
  bool mCoefficientOutput = false;
  bool mLsfOutput = false;
  int mLsfOrder = 44;
  int mLsfMethod = 1;
  dorix::DoriXVector<float> mPowerSpectrum;
  dorix::DoriXVector<dorix::cplx<double>> mPackedSpectrum;
  dorix::DoriXVector<double> mAutocorrelation;
  dorix::DoriXVector<double> mLpcCoefficients;
  dorix::DoriXVector<double> mLineSpectralFrequencies;
  dorix::DoriXVector<double> mLsfStartSum;
  dorix::DoriXVector<double> mLsfStartDifference;
  // Work space of the LSF computation, reserved at connection.
  dorix::sig_proc::LsfWork mLsfWork;

private:
  // The Newton start values x_i = 2 (2 (i + 0.5) / h - 1), h = p / 2.
  void setLsfStarts();
  void writeCepstrum(DataFrame *out);
  void writeLsf(DataFrame *out);
};

// The true-envelope analysis module of a channel ("tenv", "tenv_inv").
Module *new_tenv(ParametresAnalyseur *p, Globals *g, int channel, int source);
const char *version_analyse_tenv();

#endif
