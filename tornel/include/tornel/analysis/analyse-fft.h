// The FFT analyser: turns the raw FFT frames of one channel into analysis
// frames (amplitudes, phases, reassigned frequencies, peak lists, classes,
// voiced/unvoiced frequency, phase coding, transient marks, envelopes).
// Frames wait in a frame store until every step that needs look-ahead has
// seen enough of the frames after them; each step keeps its own position.
#ifndef TORNEL_ANALYSIS_ANALYSE_FFT_H
#define TORNEL_ANALYSIS_ANALYSE_FFT_H

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "dorix/dorix_containers.h"
#include "dorix/sig_proc/spectral_dap.h"
#include "libfft/libfft.h"
#include "tornel/analysis/AnaFrame.h"
#include "tornel/analysis/analyse.h"
#include "tornel/envelope/EstimHarmonicsData.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/util/ParameterHandler.h"

class FftFrame;
class Globals;
class Module_Resampler;
class PeakProcessor;
namespace trn_internal {
class EnvelopeProcessor;
}
namespace dorix {
namespace sig_proc {
template <class T> class TrueEnvData;
}
} // namespace dorix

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
  // The true-envelope lines of the report; re-initialises mTEnvData for the
  // window of the source.
  void printTEnvInfo();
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
  // Synchronises the channels of the source (the last channel's analyser
  // works for all); limit receives this analyser's phase-synchronisation
  // limit.
  FrameIt afpSyncAllChannels(FrameIt &limit);
  FrameIt afpFinalizeVUF();
  FrameIt afpModifyEnv();
  FrameIt afpProcessPeaks();
  void prepareEnvelopeWarp(AnaFrame *ana, const FftFrame *raw);
  // The frame's log-amplitude envelope (and phase envelope) from the input
  // prepareEnvelopeWarp loaded into env.
  void calcEnvelope(AnaFrame *ana, trn_2_103_6::EnvComponent<float, false> &env,
                    trn_2_103_6::EnvComponent<float, true> &pha);
  // The largest all-pole order the order setting can give (0 .. N - 1).
  int largestEnvOrder() const;
  // The true-envelope order at the frame's time.
  int envelopeOrder(const DataFrame &frame) const;
  // Transposition turned into dilation in unvoiced stretches; false when the
  // frame must wait for more input; may move R.
  bool modifyDilationAndTranspositionParameters(AnaFrame *f, bool endSeen, double newestEnd,
                                                FrameIt &R);
  // Closes an open Rd segment with the decoded sequence.
  void viterbiSmoothRd();
  // Glottal source of the envelope step: the processor models the source
  // (or needs sinusoidal peak models with voicing on).
  bool sourceModelWanted() const;
  // The pulse model of a voiced frame's shape values into its source
  // envelopes, smoothed along the harmonics; InternalError for a negative Rd.
  void buildGlottalSource(AnaFrame *f);
  // A linear source in log form, sampled at the harmonics of f0 and
  // interpolated back to every bin, then linear again.
  void smoothSourceAlongHarmonics(trn_2_103_6::EnvComponent<float, false> &src, float f0);
  // The source taken out of the envelope (its phase rebuilt as minimum
  // phase), or the empty source of a frame without a source gain.
  void removeGlottalSource(AnaFrame *f);
  // The envelope phase from the folded cepstrum of the log envelope.
  void rebuildMinimumPhase(AnaFrame *f);
  // The frame's glottal closure time from the window nearest its length.
  void estimateGlottalClosure(AnaFrame *f);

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
  // The true-envelope estimator, with a true-envelope processor only.
  std::unique_ptr<dorix::sig_proc::TrueEnvData<float>> mTEnvData;
  // FFT set-up cache of the true envelope (true-envelope method only),
  // emptied after each envelope.
  fft_list_s *mFftCache = nullptr;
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
  int mTDEvalStrengthMode = 0;
  float mTDEvalExp = 2;
  float mTrConfidence2 = 4;
  double mTDBandLowHz = 0;
  double mTDBandHighHz = 0;
  int mTDBandLow = 0;
  int mTDBandHigh = 0;
  float mTDDeclick = -1;
  float mTDMinOffset = 0;
  bool mTDKeepClicks = false;
  double mTDMaxKeepTime = -1;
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
  double mLastTDTime = -4.611686018427388e18;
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

  // ---- transient detection: bands, history, detection, validation ----
  // Detection bands of all levels and the bands the strength is taken over.
  void getTDBands();
  // The harmonic band sets (reported only).
  void getTDHarmBands();
  int tdInitHarmLoop(float &bwfac, int &halfWidth, int &minSpacing, int &firstSpacing,
                     int &span) const;
  void reclassifyHarmPeaks(AnaFrame *) {}
  // One classified frame into the band history.
  void updateActAndPast(AnaFrame *f);
  void updateHistCol(const AnaFrame *f, dorix::DoriXMatrix<float> &m, int col, double time,
                     bool init);
  void evaluateTDBands(const AnaFrame *f, dorix::DoriXMatrix<float> &m, int col, bool init);
  // End time of the transient in the masked bins (peak of their envelope in
  // the window); start and spread when their value on entry is >= 0.
  double getTransStartEndPosition(double vtime, const dorix::DoriXVectorDC<dorix::BoolEl> &mask,
                                  const dorix::VectorSlice<float> &amp,
                                  const dorix::VectorSlice<float> &pha,
                                  const dorix::DoriXVectorDC<dorix::cplx<float>> &cplx,
                                  const dorix::DoriXVectorDC<int> &minPos,
                                  const dorix::DoriXVectorDC<int> &maxPos, int step, int M,
                                  double &start, double &aux, double &spread);
  // Largest strength of the frame's masked bins over the evaluation bands.
  float tdEvalStrength(const AnaFrame *f, bool plain) const;
  // The band test of a frame: active bands into tmpind, the centre time of
  // the onset into c0; true when the activity is blocked by a partial frame.
  bool tdBandTest(const AnaFrame *P, const AnaFrame *F, const AnaFrame *N, double actWin,
                  double &c0);
  // z^2 at a time, lowered near the beat positions.
  float tdBeatConfidence(double time);
  void tdWilsonBounds(float z2);
  // Validation of one frame against its competitors within the offset.
  bool tdBeats(const AnaFrame &G, const AnaFrame &F) const;
  void tdRemoveCandidate(FrameIt it);
  void tdWalkBack(FrameIt it);
  void tdDescribe(AnaFrame &F) const;
  void tdRelease(double tl, bool skipped);
  double tdValidationDelay() const;

  // History, positions and first-frame state back to the start.
  void resetTransientHistory();
  // Room for the history of a window of L samples and the scratch of the
  // detection, so that the frames allocate nothing once it has filled.
  void reserveTransientHistory(int L);

  int mTDBandSteps = 8;
  int mTDWindowLength = 0; // largest window of the source, samples
  bool mTDHoldCenter = false;
  bool mTDSilenceSeen = false;
  bool mFirstTDFrame = true;
  dorix::DoriXVector<dorix::Range<int>> mTDBands;
  dorix::DoriXVector<dorix::Range<int>> mTDEvalBands;
  std::vector<dorix::DoriXVectorDC<dorix::Range<int>>> mTDHarmBands;
  std::vector<dorix::DoriXVectorDC<float>> mTDHarmValues;
  int mNumTDHarmBandSets = 0;
  dorix::DoriXVector<float> mTDPower;
  dorix::DoriXMatrix<float> HistTrN;
  dorix::DoriXMatrix<float> HistTrMaxN;
  dorix::DoriXVector<double> mHistColTimes;
  trn_2_103_6::TRNQueue<int> mdHistOrderedColIndices;
  dorix::DoriXVector<int> tmpind;
  dorix::DoriXVector<int> tmpind2;
  dorix::DoriXVector<float> mTDPastHits, mTDPastTrials, mTDActHits, mTDActTrials;
  dorix::DoriXVector<float> mTDPastUpper, mTDActLower;
  dorix::DoriXVector<float> mTDWeightedAmpCur, mTDWeightedAmpNext;
  // Beat positions (none: the file option ends the run) and their shape.
  dorix::DoriXVector<double> mTDBeatTimes;
  int mTDBeatIndex = 1; // running index into mTDBeatTimes
  float mTDBeatSubdiv = 1;
  float mTDBeatDepth = 0.1f;
  float mTDBeatWidth = 0.015f;
  // End search scratch.
  dorix::DoriXVector<dorix::cplx<float>> mTDSpectrum;
  dorix::DoriXVector<float> mTDTimeAxis;
  dorix::DoriXVector<float> mTDSegment;

  // Inter-channel phase synchronisation.
  double mIcpsFreq = 0;
  bool mIcpsNoTransSync = false;
  bool mIcpsSyncA = false;
  bool mIcpsSingleMaster = false;
  // Channels advance their transient frames independently.
  bool mChannelTransDetect = false;
  dorix::DoriXVector<int> mIcpsChannels;
  int mIcpsMaxBin = 0;
  int mNumChannels = 1;
  // The frame of each channel in the current inter-channel step.
  std::vector<AnaFrame *> mIcpsFrames;
  // A peak of one channel.
  struct PeakId {
    int mChannel;
    int mBin;
  };
  // The transient states of the frames at the transient positions of the
  // nc analysers merged; carried states go into the next frames.
  void mergeTransientStates(std::vector<Fft *> &A, int nc);
  // Codes the frames in mIcpsFrames: peak pairs, shape master, chains.
  void interChannelStep();
  // Codes the matching peaks of listed channels la and lb (master: the
  // list index of the single master, else -1).
  void codePair(int la, int lb, int master);
  // The slave's bins of range follow the master's channel.
  void syncPhaseStereoPeaks(const dorix::Range<int> &range, PeakId master, PeakId slave, int lo,
                            int hi);
  // Whether the new master may code the slave's region from..to-1: an
  // earlier, quieter master gives way.
  bool replaceICPSMasterPeak(const dorix::Range<int> &range, PeakId master,
                             const AnaFrame &masterFrame, PeakId slave, AnaFrame &slaveFrame,
                             int from, int to) const;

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

  // Envelope estimation.
  trn_internal::EstimHarmonicsData mDapHarmonics;
  dorix::DoriXVector<double> mDapAmplitudes;
  dorix::DoriXVector<double> mDapFrequencies;
  // Work space of the all-pole fit, reserved at the first fit.
  dorix::sig_proc::SpectralDapWork mDapWork;
  dorix::DoriXVector<double> mLpcWork;
  dorix::DoriXVector<double> mEnvCoefs;
  dorix::DoriXVector<double> mEnvReflection;
  dorix::DoriXVectorDC<float> mEnvWork;
  bool mEnvEstimationOn = false;
  bool mSpectrumKept = false;
  bool mTransformHeld = false;

  // Members of the later steps follow.
  // ---- peak processing ----
  // Phases and phase differences of the last frame, per bin.
  dorix::DoriXVector<float> mPrevPhase;
  dorix::DoriXVector<float> mPrevPhaseDiff;
  // Mixing cut-off of the voiced/unvoiced remix in Hz (none by default).
  double mCutoffFreq = 1e300;
  // Peak processing switched off for this analyser: the step skips frames.
  bool mPeakProcessingOff = false;
  // Further requests for peak models: three option bytes and the flag of the
  // shift set-up (no option sets them yet).
  unsigned char mPeakModelOptions[3] = {0, 0, 0};
  bool mShiftSetupModels = false;

  // ---- sinusoid classification, voiced/unvoiced frequency, phase sync ----
  // Classes one frame (0 noise, 1..62 fade zone, 63 sinusoid), moving the
  // boundaries of `bounds` by one bin where a sinusoid meets noise.
  void classifySinusoidsNew(AnaFrame *f, dorix::DoriXVectorDC<unsigned char> &classes,
                            int &firstSinBin, float &sinEnergy, dorix::DoriXVectorDC<int> &bounds);
  // The list form: maxima and boundary pairs of the sinusoidal peaks.
  void classifySinusoids(AnaFrame *f, dorix::DoriXVector<int> &maxima,
                         dorix::DoriXVector<int> &bounds, float &sinEnergy);
  // Noise calibration of the thresholds (window length, main lobe in bins).
  void adaptSinThresholds(int W, float lobeBins);
  // Raw voiced/unvoiced frequency of a frame; its lower limit and the
  // frequency its forced harmonics imply.
  float getVufFromSinuoids2(const AnaFrame *f, int firstSinBin, double &vufLow, float &forced);
  float getVufFromSinuoids(const AnaFrame *f, const dorix::DoriXVector<int> &regions,
                           double &vufLow, float &forced);
  // Demodulated copy of a frame in mDemodFrame; false when none was made.
  bool demodulateFrame(AnaFrame *f, int &firstSinBin);
  // The block resampled along an f0 track into mDemodSamples (W samples).
  bool frequencyDemodulate(const dorix::DoriXVectorDC<double> &track, int W);
  void copyBlock(const float *x, int W);
  // Phase coding of one frame by the three variants.
  void phase_sync_no_transients(AnaFrame *f, float step, const dorix::DoriXVector<float> &diff);
  void phase_sync_with_transients(AnaFrame *f, bool transEnd, float ampFac, float relax,
                                  float relaxTo, float step, const dorix::DoriXVector<float> &diff);
  void phase_sync_dl(AnaFrame *f, bool attackOrDecay, bool transEnd, float ampFac, float relax,
                     float relaxTo, float tol);
  // Peak and minimum lists rebuilt over runs of transient peaks.
  void completeMinMaxPos(AnaFrame *f);
  // Some step needs the classes / the voiced/unvoiced frequency.
  bool needSinClassification() const;
  bool needVufEstimate() const;
  // Main-lobe width in bins for a frame's window length.
  float lobeBinsOf(const AnaFrame *f) const;
  // The engine's peak-shape tables of the source, once.
  void buildPeakShapeTables();
  // The shared weight table of transient preservation of the source, once.
  void buildTransientWeights();

  std::uint64_t mNoiseRng = 0x1330E; // drand48 state after srand48(1)
  double mNoiseScale = 1.0 / 2147483648.0;
  dorix::DoriXVector<int> mNbdHistogram;
  dorix::DoriXVectorDC<float> mSinAmpMask;
  dorix::DoriXVector<float> mVufWork; // values of one median
  bool mVufEstimated = false;
  dorix::DoriXVector<float> mFreqBinDiff;
  bool mDolsonPhaseSync = false;
  dorix::DoriXVector<int> mRebuiltMax, mRebuiltMin, mRebuiltAdj;
  dorix::DoriXVectorDC<float> mDemodSamples;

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
  // Envelope step helpers.
  bool voicedForRd(const AnaFrame &f) const;
  void keepSpectrum(AnaFrame *f);
  void closeRdSegment();
  Globals *globals() const;
};

// Validates the frames of linked channels together, one time step at a
// time; the first analyser supplies the offset, the levels and the delay.
void moveSyncFrameTransDet(std::vector<Fft *> &channels);

const char *version_fft();
const char *version_fft_utils();
const char *version_phasesync_inter_chan();

#endif
