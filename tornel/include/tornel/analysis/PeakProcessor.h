// The engine's object for work on spectral peaks: sinusoidal estimation,
// shifting, scaling and replacing peaks, and the transient remix. Built
// from the analysis record, sized for an FFT size and reset between
// streams here; the peak methods live with the peak processing.
#ifndef TORNEL_ANALYSIS_PEAKPROCESSOR_H
#define TORNEL_ANALYSIS_PEAKPROCESSOR_H

#include "dorix/dorix_containers.h"
#include "tornel/peaks/PeakSLInfo2.h"
#include "tornel/util/ParameterHandler.h"

class DataFrameAna;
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
  // Reserves the peak replacement's work storage for an FFT of fftSize.
  void reserveReplacement(int fftSize);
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
  // ---- peak processing (tornel/src/peaks) ----
  // Peak methods: estimation, scaling, shifting, replacement, transient
  // remix and the rebuilding of amplitudes, phases and frequencies.
  void extractSinusoidalParameters(DataFrameAna &f, const PeakSLInfo2<float> *sl,
                                   const dorix::DoriXVectorDC<dorix::BoolEl> &exclude);
  bool fixSinParFreq(const DataFrameAna &f, bool estimated, int k, double &freq, double &phase,
                     double &slope) const;
  void scalePeaks(DataFrameAna &f, int winSlot, bool sinMixEnabled, float sinGain, float noiseGain,
                  bool residualAsNoise, double cutoffFreq, dorix::DoriXVector<float> &prevPhase,
                  dorix::DoriXVector<float> *prevPhaseDiff);
  void shiftPeaksAS(DataFrameAna &f, const PeakSLInfo2<float> &sl, float meanFactor,
                    float endFactor, float noiseGain, float sinGain, bool residualAsNoise,
                    const dorix::DoriXVectorDC<dorix::BoolEl> &exclude);
  void replacePeaks(DataFrameAna *f, bool prewarp, const dorix::DoriXVector<float> &ampEnv,
                    const dorix::DoriXVector<float> &phaseEnv, int, bool, bool, bool);
  double getPulsRefTime(const dorix::DoriXVector<float> &phases,
                        const dorix::DoriXVector<float> &freqs,
                        const dorix::DoriXVector<float> &amps, double maxShift, int firstPartial);
  void reconstructAPF(DataFrameAna &f, dorix::DoriXVector<float> &prevPhase,
                      dorix::DoriXVector<float> &prevPhaseDiff, bool updateFreq, bool interleaved);
  void prepareTransientRemix(const DataFrameAna &f);

  dorix::DoriXVector<dorix::cplx<float>> mWorkSin;
  dorix::DoriXVector<dorix::cplx<float>> mWorkRes;
  dorix::DoriXVector<dorix::cplx<float>> mWorkShift;
  dorix::DoriXVector<float> mWorkBD;
  // Peak replacement: per harmonic of the current frame, and the state
  // kept between calls.
  dorix::DoriXVector<int> mHarmPeakBins;
  dorix::DoriXVector<float> mHarmAmps;
  dorix::DoriXVector<int> mHarmCentres;
  dorix::DoriXVector<dorix::Range<int>> mHarmRanges;
  dorix::DoriXVector<int> mHarmSources;
  dorix::DoriXVector<dorix::Range<int>> mTargetRanges;
  dorix::DoriXVector<unsigned char> mHarmStatus;
  dorix::DoriXVector<float> mHarmPhases;
  dorix::DoriXVector<float> mReplPrevPhase;
  dorix::DoriXVector<int> mSyncCandidates;
  dorix::DoriXVector<float> mPartialPhases;
  dorix::DoriXVector<float> mPartialFreqs;
  dorix::DoriXVector<float> mPartialAmps;
  dorix::DoriXVector<float> mAlignedPhases;
  dorix::DoriXVector<float> mReplWork;
  dorix::DoriXVector<float> mPulsPhases;
  dorix::DoriXVector<float> mPulsScores;

private:
  void scaleAmplitudes(DataFrameAna &f, bool sinMixEnabled, float sinGain, float noiseGain, int bc);
  void scaleModel(DataFrameAna &f, int winSlot, float sinGain, float noiseGain, int bc,
                  dorix::DoriXVector<float> &prevPhase, dorix::DoriXVector<float> *prevPhaseDiff);
  // The new complex values of peak E's region (n bins from lo) into
  // mWorkSin, what the restart share weights into mWorkRes.
  void modelRegion(DataFrameAna &f, const PeakSLInfo2<float> &sl, int E, int lo, int n, float gm,
                   float noiseGain, int S);
  // Largest phase-synchronisation code kept when sinusoids are attenuated.
  int syncCodeLimit(float sinGain, float noiseGain, int S, bool rounded) const;
  void findHarmonics(DataFrameAna &f, float F, float limit);
  void chooseSources(const DataFrameAna &f, const dorix::DoriXVector<float> &ampEnv, float F,
                     float T);
  void replaceHarmonics(DataFrameAna &f, bool prewarp, const dorix::DoriXVector<float> &ampEnv);
};

#endif
