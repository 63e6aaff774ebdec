// The engine's object for work on spectral peaks: sinusoidal estimation,
// shifting, scaling and replacing peaks, and the transient remix. Built
// from the analysis record, sized for an FFT size and reset between
// streams here; the peak methods live with the peak processing.
#ifndef TORNEL_ANALYSIS_PEAKPROCESSOR_H
#define TORNEL_ANALYSIS_PEAKPROCESSOR_H

#include "dorix/dorix_containers.h"
#include "tornel/util/ParameterHandler.h"

class Globals;
class ParametresAnalyseur;

class PeakProcessor {
public:
  PeakProcessor(Globals *g, const ParametresAnalyseur &p, int channel, int source);
  PeakProcessor(const PeakProcessor &) = delete;
  PeakProcessor &operator=(const PeakProcessor &) = delete;
  ~PeakProcessor();

  // Sizes the relaxation state and the work storage for n bins.
  void setSize(int fftSize, double sampleRate);
  // Clears the state carried between frames.
  void reset();

  Globals *mGlobals;
  int mSource;
  int mFftSize = 0;
  double mFrameTime = 0;
  double mSampleRate = 0;
  double mInvSampleRate = 0;
  float mBinHz = 0;
  bool mTdForceRelax = false;
  bool mTransPreserve = false;
  ParameterHandler<false> mTrAmpFac;
  float mRestartAmpFac = 1.0f;
  ParameterHandler<false> mTrRelax;
  float mRemixDecayMs = -1.0f;
  ParameterHandler<false> mTrRelaxTo;
  float mRemixLevel = 1.0f;
  bool mRemoveTransposition = false;
  bool mDilationFromTransposition = false;
  bool mTransientRemix = false;
  bool mResetRemixInTransients = false;

  // Relaxation state, one value per bin: the first two only with an active
  // relaxation.
  dorix::DoriXVector<float> mTransientAmp;
  dorix::DoriXVector<float> mRemixDecay;
  dorix::DoriXVector<float> mRemixFactors;

  // Work storage of the peak methods. Per bin (N/2 + 1 reserved):
  dorix::DoriXVector<dorix::cplx<float>> mPeakCplx;
  dorix::DoriXVector<dorix::cplx<float>> mShiftedCplx;
  dorix::DoriXVector<dorix::cplx<float>> mRefCplx;
  dorix::DoriXVector<float> mPeakAmpWork;
  dorix::DoriXVector<float> mPeakFreqWork;
  dorix::DoriXVector<int> mPeakBinWork;
  // N bytes, zeroed by every setSize.
  dorix::DoriXVector<unsigned char> mBinFlags;
  // N floats, new entries 0.
  dorix::DoriXVector<float> mBinWork;
  // N + 2 floats reserved.
  dorix::DoriXVector<float> mSpecWork;
  // N entries reserved.
  dorix::DoriXVector<float> mWorkA;
  dorix::DoriXVector<float> mWorkB;
  dorix::DoriXVector<int> mIndexWork;

  bool mRemixJustReset = true;
  dorix::DoriXVector<float> mForcedHarmonics; // "-vu_repset"
  float mPeakReplaceLim = 10.0f;              // "-pd_minmax"

  // Members of the peak methods follow.
};

#endif
