// The Liljencrants-Fant model of the glottal pulse: the waveform parameters of
// a pulse from its shape (directly or from the single shape parameter Rd) and
// its spectrum in closed form. Times are fractions of one period, frequencies
// harmonic numbers (cycles per period).
#ifndef TORNEL_ENVELOPE_LFGLOTTMODEL_H
#define TORNEL_ENVELOPE_LFGLOTTMODEL_H

#include "dorix/dorix_containers.h"

namespace trn_internal {

// x - 1 + e^(-x (1 - te) / ta): zero where the return phase ends at t = 1.
struct Emin {
  double te, ta;
  double operator()(double x) const;
};

// Net flow of the pulse with return phase (Ee = 1) as a function of alpha;
// F is the area of the return phase.
struct ANEQl {
  double asym, ta, te, wg, wgCos, wgSin, F;
  double operator()(double a) const;
};

// Net flow condition without return phase, in single precision.
struct ANEQ {
  double te, wg, wgCos, wgSin;
  double operator()(double a) const;
};

// alpha of either equation: a bracket from doubling probes around 0, then the
// root; InternalError ("... did not converge") when the probes find no sign
// change within 64 doublings or the root finder fails.
double solveAlpha(const ANEQl &g);
double solveAlpha(const ANEQ &g);

class LFGlottModel {
public:
  LFGlottModel();
  ~LFGlottModel();

  // alpha of the pulse; x = epsilon * ta. Remembers the last solution: the
  // same three inputs return it without solving. ParameterError for inputs
  // out of the model's range, InternalError when a root is not found.
  float getGlottPars(float asym, float te, float ta, float &x);
  // The shape from Rd, then getGlottPars of it.
  float getGlottParsFromRd(float rd, float &asym, float &te, float &ta, float &x);

  // Spectrum of the pulse (or, with flow, of the flow) at the frequencies,
  // which also become the model's frequency vectors.
  void createLFModelSpectrum(float te, float asym, float ta, float ee, float alpha, float x,
                             bool flow, const dorix::DoriXVector<float> &freqs,
                             dorix::DoriXVector<dorix::cplx<float>> &out);
  // The same at the frequency vectors already held.
  void createLFModelSpectrum(float te, float asym, float ta, float ee, float alpha, float x,
                             bool flow, dorix::DoriXVector<dorix::cplx<float>> &out);

  // Sets the frequency vectors for harmonics 0 .. n (n + 1 entries).
  void setHarmonicFrequencies(int n);

  dorix::DoriXVector<float> mOmega;
  dorix::DoriXVector<float> mOmega2;
  dorix::DoriXVector<float> mInvOmega;
  float mAsym = -1.0f;
  float mTe = -1.0f;
  float mTa = -1.0f;
  float mAlpha = -1.0f;
  float mX = -1.0f;
  bool mConnectLow = true;
};

} // namespace trn_internal

#endif
