// The FFT analyser: turns the raw FFT frames of one channel into analysis
// frames (amplitudes, phases, reassigned frequencies, peak lists, classes,
// voiced/unvoiced frequency, phase coding, transient marks, envelopes).
// Frames wait in a frame store until every step that needs look-ahead has
// seen enough of the frames after them; each step keeps its own position.
#ifndef TORNEL_ANALYSIS_ANALYSE_FFT_H
#define TORNEL_ANALYSIS_ANALYSE_FFT_H

#include <atomic>

#include "dorix/dorix_containers.h"
#include "tornel/analysis/AnaFrame.h"
#include "tornel/analysis/analyse.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/util/ParameterHandler.h"

class FftFrame;
class Globals;
class Module_Resampler;
class PeakProcessor;
namespace trn_internal {
class EnvelopeProcessor;
}

class Fft : public AnalysisMethod {
public:
  using FrameStore = trn_2_103_6::TRNQueue<AnaFrame *>;
  using FrameIt = FrameStore::iterator;
  // Amplitude and phase-synchronisation record of a peak.
  struct AmpPSInfo {
    float mAmp = 0;
    int mBin = 0;
  };

  Fft(Module_Analyseur *owner, int channel);
  ~Fft() override;

  void init(ParametresAnalyseur *p) override;
  int run_analysis(DataFrame *in, DataFrame *out) override;
  void fct_connect(Module_Analyseur *m, DataFrame *in) override;
  void fct_print(Module_Analyseur *m) override;
  void reset() override;

  // Room for n elements in every scratch vector; lengths unchanged.
  void reserveTemp(int n);
  // The window-dependent constants of the largest window of the source.
  void initWindowDependencies();
  bool needCplxWithTrend() const;
  double estimateAVTransTimeNW() const;

  // Envelope predicates.
  bool needEnvelopeProcessorWithoutTransposition(const trn_internal::EnvelopeProcessor *e) const;
  bool envNeedSinPeakModels(const trn_internal::EnvelopeProcessor *e) const;
  bool envDoClassSinusoids(const trn_internal::EnvelopeProcessor *e) const;
  // The envelope processor transforms envelopes (scaling, dynamic scaling,
  // warping, glottal source).
  bool envTransformActive() const;

  // The first processing of a frame: ISEOF, ISZERO (silent) or ISACTIV.
  int InitProcessing(const FftFrame *raw, AnaFrame *ana);
  void adjustMinPos(AnaFrame *ana);
  // Positions at the store's end move to its last frame (mRdSegmentIt apart).
  void fixFrameIteratorsFromEnd();
  void PrintFrameIterators(const char *) const {}

  // Pipeline steps; each of the later ones returns the oldest frame it still
  // needs (the store's end for none).
  void afpClassifySinusoids();
  void afpClassifyTransPeaks();
  FrameIt afpTransdetect(bool flush);
  FrameIt afpMoveCurrFrameTransDet();
  FrameIt afpPhaseSync();
  FrameIt afpSyncAllChannels(FrameIt pos);
  FrameIt afpFinalizeVUF();
  FrameIt afpModifyEnv();
  FrameIt afpProcessPeaks();
  void prepareEnvelopeWarp(AnaFrame *ana, const FftFrame *raw);

  // Links, geometry and channel.
  trn_internal::EnvelopeProcessor *mEnvProcessor = nullptr; // owned
  PeakProcessor *mPeakProcessor = nullptr;                  // owned
  double mSampleRate = 0;
  double mInvSampleRate = 0;
  int mFftSize = 0;
  float mBinWidth = 0;
  int mChannel;
  int mSource = 0;
  float mMainLobeWidth = 0;
  float mWindowTimeSpread = 0;
  bool mVufEnabled = false;
  bool mFinished = false;
  bool mLookAhead = false;
  bool mEnvOnlyForTransposition = false;

  // Options of the analysis record.
  int mEnvMethod = 260;
  int mTranspositionMode = 0;
  bool mVuMixUseResidual = false;
  int mVuPeakSlNumSlopes = 200;
  double mVuPeakSlMaxSlope = 5.0;
  int mVuPeakSlZeroPad = 2;
  bool mVuMixBelowVuf = false;
  float mVuMixBelowNf0 = 0;
  ParameterHandler<false> mVuNoiseErrLevel;
  ParameterHandler<false> mVuNoiseErrLevelFade;
  ParameterHandler<false> mVuSinMix;
  ParameterHandler<false> mVuNoiseMix;
  float mVuNumEnt = 6;
  float mVuRth = 0.3f;
  float mVuRthLowFreq = 0;
  float mVuRthHighFreq = 0;
  float mVuFac = 1;
  int mVuDemod = 0;
  ParameterHandler<false> mVuLowSinPartLimit;
  ParameterHandler<false> mVuSinPartForce;
  dorix::DoriXVector<float> mVuPartLimits;
  ParameterHandler<false> mEnvOrder;
  int mTEnvOrder = 30;
  bool mTEnvAutoOrder = false;
  float mTEnvAccuracy = 2.0f;
  float mTEnvAutoOrderFactor = 1.0f;
  ParameterHandler<false> mTEnvOrderParam;
  bool mTEnvOrderIsFreq = false;
  double mTEnvOrderFreq = -1;
  float mDapDcFactor = 0;
  dorix::DoriXMatrix<float> mPolyStabMatrix;
  bool mOutputEnv = false;
  bool mOutputCepstrum = false;
  bool mTransformAtSynthesis = false;
  bool mVufOutputOnly = false;
  bool mOutputVuf = false;
  bool mTransPreserve = false;
  bool mTransPreserveVariant = false;
  bool mTDSpacingCheck = false;
  bool mRndForce = false;
  bool mTransProcessing = false;
  bool mStartWithTrans = false;
  bool mRemoveTransposition = false;
  bool mDilationFromTransposition = false;
  float mMinMaxFactor = 1.0f;
  float mPhaseSyncFactor = 0.5f;

  // Transient detection options and derived values.
  dorix::Range<int> mTransDetBand{1, 0};
  float mTrBandEnt = 10;
  float mTrThreshFac = 1.4f;
  float mHarmTrThreshFac = 0;
  int mTDMode = 5;
  float mTDDurFac = 1;
  float mTDActFac = 2;
  float mTDHistFac = -1;
  float mTDHistOffset = 0.5f;
  int mTDHarmNumParts = 0;
  float mTDHarmBWFac = 1;
  int mTDEvalStrength = 0;
  float mTDEvalExp = 2;
  float mTDConfSq = -1;
  double mTDBandLowHz = 0;
  double mTDBandHighHz = 0;
  int mTDBandLow = 0;
  int mTDBandHigh = 0;
  float mTDClickLength = -1;
  float mTDMinOffset = 0;
  bool mTDKeepClicks = false;
  double mTDMaxKeep = -1;
  ParameterHandler<false> mTDMinAmpLevel;
  ParameterHandler<false> mTDMinRelLevel;
  float mWindowTimeNorm = 0;
  float mTrThresh = 0;
  float mHarmTrThresh = 0;
  double mAvTransTime = 0;
  double mActTime = 0;
  double mHistTime = 0;
  int mHistColumns = 0;
  int mHistNumBands = 0;
  double mLastTransDetTime = -4.611686018427388e18;
  double mFrameTimeA = 0;
  double mFrameTimeB = 0;
  int mFrameCounter = 0;
  bool mFirstFrameA = false;
  bool mFirstFrameB = false;
  dorix::DoriXVector<int> mTransIds;
  double mTransIdTimes[16] = {};
  dorix::DoriXVector<dorix::BoolEl> mZeroBinMask;
  dorix::DoriXVector<float> mEqualLoudnessWeights;
  dorix::DoriXVector<float> mLoudnessBandsA;
  dorix::DoriXVector<float> mLoudnessBandsB;
  dorix::DoriXVector<float> mClicks;

  // Inter-channel phase synchronisation.
  double mIcpsFreq = 0;
  bool mIcpsNoTransSync = false;
  bool mIcpsSyncA = false;
  bool mIcpsSyncB = false;
  dorix::DoriXVector<int> mIcpsChannels;
  int mIcpsMaxBin = 0;
  int mNumChannels = 1;
  std::vector<AnaFrame *> mChannelFrames;

  // Demodulation for the voiced/unvoiced frequency.
  Module_Resampler *mDemodResampler = nullptr; // owned
  DataFrame *mDemodInput = nullptr;            // owned
  AnaFrame mDemodFrame;

  // The frame store and its positions.
  FrameStore mFrameStore;
  FrameIt mSinClassIt;
  FrameIt mTransClassIt;
  FrameIt mTransDetIt;
  FrameIt mTransSyncIt;
  FrameIt mCurrFrameTransDet;
  FrameIt mTransValidIt;
  FrameIt mPhaseSyncIt;
  FrameIt mPhaseSyncDoneIt;
  FrameIt mVufFinalizeIt;
  FrameIt mEnvEstimIt;
  FrameIt mEnvTransformIt;
  FrameIt mRdSegmentIt;
  FrameIt mPeakProcIt;
  FrameIt mOutputIt;
  trn_2_103_6::TRNQueue<AmpPSInfo *> mAmpPSQueue;

  // Work storage of single steps.
  dorix::DoriXVector<float> mWinMagnitude;
  dorix::DoriXVector<float> mScratchFloat;
  dorix::DoriXVector<double> mScratchDouble;
  dorix::DoriXVector<int> mScratchInt;
  dorix::DoriXVector<short> mScratchShort;
  dorix::DoriXVector<dorix::cplx<float>> mScratchCplx;
  dorix::DoriXVector<dorix::Range<int>> mScratchRanges;

  // Members of the later steps follow.
  // ---- peak processing ----
  // Phases and phase differences of the last frame, per bin.
  dorix::DoriXVector<float> mPrevPhase;
  dorix::DoriXVector<float> mPrevPhaseDiff;
  // Mixing cut-off of the voiced/unvoiced remix in Hz (none by default).
  double mCutoffFreq = 1e300;

private:
  // Positions other than mRdSegmentIt set to `it`.
  void setPositions(FrameIt it);
  // A frame for the store: the free one (locking the store) or a new one.
  AnaFrame *takeFrame();
  // The first frame of the store, standing before the first real frame.
  void placeFirstFrame();
  // The peak and minimum lists of a frame, and the adjusted list.
  void buildPeakLists(AnaFrame *ana);
  // A frame taken for the store but not pushed goes back to the free list.
  void keepUnpushed(AnaFrame *f, bool recycled);
  Globals *globals() const;
};

const char *version_fft();
const char *version_fft_utils();

#endif
