// The equal-loudness contours of ISO 226:2003: the parameter tables at 30
// frequencies, and the containers of the per-bin weighting derived from them.
#ifndef TORNEL_UTIL_EQUALLOUDNESS_H
#define TORNEL_UTIL_EQUALLOUDNESS_H

#include "dorix/dorix_containers.h"

template <class T> class EqualLoudness;

template <> class EqualLoudness<float> {
public:
  static constexpr int kRows = 30;

  EqualLoudness();

  // Weights of nBins bins of binWidth Hz at the loudness level phon
  // (clamped to 0 .. 90): amplitude weights 1 at the most sensitive bin,
  // power weights their squares; normalise divides each by its sum.
  void setWeights(int nBins, float binWidth, float phon, bool normalise);

  dorix::DoriXVector<float> mFrequencies; // Hz
  dorix::DoriXVector<float> mExponents;   // alpha_f
  dorix::DoriXVector<float> mMagnitudes;  // L_U, dB
  dorix::DoriXVector<float> mThresholds;  // T_f, dB
  // Filled when the weights are computed: the formula's intermediate and
  // result at the table frequencies, and the per-bin weights.
  dorix::DoriXVector<float> mAf;
  dorix::DoriXVector<float> mLp;
  dorix::DoriXVector<float> mAmpWeights; // loudness weights
  dorix::DoriXVector<float> mPowWeights; // energy weights
  // Bins the weights were computed for; 0 until then.
  int size() const { return mPowWeights.size(); }

  float mLevel = 0.0f;  // phon, of the last weighting
  float mBinWidth = 0;  // Hz, of the last weighting
  int mScalingType = 0; // MeanEnv_Mode_E of the analyses sharing it
  unsigned mFlags = 0;  // 1: weights computed, 2: scaling type set
};

#endif
