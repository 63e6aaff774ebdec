// What the synthesis module keeps for shape invariance and the phase
// randomisation: the kernels and normalisation vectors of its window slot,
// the estimator with its record, the previous frame's sinusoidal spectrum
// and magnitudes, and the compensation settings.
#ifndef TORNEL_SYNTHESIS_SHAPE_STATE_H
#define TORNEL_SYNTHESIS_SHAPE_STATE_H

#include "dorix/dorix_containers.h"
#include "tornel/data/SWindow.h"
#include "tornel/synthesis/freqinterpol.h"
#include "tornel/synthesis/shape_invariant.h"
#include "tornel/synthesis/vuf_compensation.h"
#include "tornel/synthesis/vuf_randomize.h"

namespace trn_internal {

struct ShapeState {
  FreqInterpolator interp;
  ShapeNormVectors norm;
  ShapeDelayEstimator estimator;
  ShapeDelayInfo info;                                // mShapeDelayInfo
  dorix::DoriXVector<float> curSinAmp;                // mCurSinAmp
  dorix::DoriXVector<float> prevSinAmp;               // mPrevSinAmp
  dorix::DoriXVector<dorix::cplx<float>> lastSinSpec; // mLastSinSpec
  dorix::DoriXVector<float> origPhase;                // mOrigPhase
  dorix::DoriXVector<float> pulse2OrigPhase;          // mPulse2OrigPhase
  dorix::DoriXVector<float> adv;                      // randomisation work
  dorix::DoriXVector<dorix::cplx<float>> curSpec;     // the frame's spectrum, zero-phase
  VufCompensation vuf;
  SWindow vufWindow; // mVufWindow
  RandomisationSettings rnd;
  int compClass = -1; // column copied into the compensation vector

  // Back to the state before the first frame (the kernels stay).
  void reset()
  {
    info = ShapeDelayInfo();
    curSinAmp.resize(0);
    prevSinAmp.resize(0);
    lastSinSpec.resize(0);
    origPhase.resize(0);
    pulse2OrigPhase.resize(0);
    compClass = -1;
  }
};

// connect's check of the shape order: refuses a negative order and a
// correlation buffer (2 N S floats) above 2^26.
void checkShapeOrder(int fftSize, int order);

} // namespace trn_internal

#endif
