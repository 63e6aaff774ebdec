// The whole state of one engine instance: the processing handle, the
// settings records, the channel patches and the tables the modules of all
// channels share.
#ifndef TORNEL_KERNEL_TRN_H
#define TORNEL_KERNEL_TRN_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/data/FrameHeader.h"
#include "tornel/data/SWindow.h"
#include "tornel/synthesis/shape_delay_info.h"
#include "tornel/data/brkpoint.h"
#include "tornel/kernel/P_handle.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/peaks/PeakSLInfo2.h"
#include "tornel/util/EqualLoudness.h"

class DataFrame;
class Fft;
class DataFrame;
class Module_Canal;
class Module_Synthese;

// A transfer function the spectral filters of one input share; no filter of
// this engine fills one.
class APTransfer {};

namespace trn_internal {
// Interrupt requests (the driver's signal handler counts them); above 0 the
// head part stops.
extern std::atomic<int> control_c_count;
} // namespace trn_internal

class Globals : public P_handle {
public:
  // Longest window a table may hold, in samples.
  static constexpr int kMaxWindowLength = 1 << 24;

  // Oversampling of the analysis and of the synthesis: a standard value and
  // a start-up value each, and which of the two the readers take.
  class OSControl {
  public:
    // Makes the readers take the start-up values that are set and differ
    // from the standard ones.
    void useStartOS();
    double analysis() const { return mAnaUseStandard ? mAnaStandard : mAnaStart; }
    double synthesis() const { return mSynUseStandard ? mSynStandard : mSynStart; }

    double mAnaStandard = 8.0;
    double mAnaStart = -1;
    double mSynStandard = -1;
    double mSynStart = -1;
    bool mAnaUseStandard = true;
    bool mSynUseStandard = true;
  };

  // One periodic modulation of the input channels: rate in Hz, depth in
  // cents, renewal period in seconds.
  struct ModulationParams {
    double mFreqMin = 0;
    double mFreqMax = 0;
    double mAmpMin = 0;
    double mAmpMax = 0;
    double mPeriod = 0;
  };

  // The output sound parameters an input channel proposes.
  struct DefaultOutputParams {
    std::string mDescription;
    std::string mFileName;
    int mChannelCode = 0; // 1, 2, 4 as themselves, any other count 5
    int mSampleFormat = 0;
    int mBytesPerSample = 0;
  };

  // Both arguments have no effect.
  Globals(int = 0, const char * = nullptr);
  ~Globals() override;

  // Back to the start state; the graph stays.
  void reset();
  // Stops the worker parts (their connectors released) and joins them; the
  // patches must not go while a worker runs.
  void stopThreads();
  // Builds the window table of a slot (0 input 1, 1 input 2) once.
  void initWindows(int slot, double sampleRate);
  // The largest input-to-output delay of the graph in samples; the
  // resampler's share in `resamplerPart`.
  int getMaxDelay(double transCents, double stretch, bool useMax, double &resamplerPart) const;

  // Per input: voiced/unvoiced frequencies (with mZeroGaps), interpolated
  // f0 and f0.
  MBPF<false> mVufBpf[2];
  MBPF<true> mF0InterpBpf[2];
  MBPF<false> mF0Bpf[2];
  Parametres mParams;
  int mSynthesis = 0;     // "-Z"
  int mAmpProcessing = 0; // "-g"
  int mInfo = 0;          // "-v"
  int mSecondInput = 0;   // "-s"
  int mInt3 = 3;
  int mInputKind = 0; // 0 sound, 1 and 2 spectral data, 3 analysis data
  bool mResampling = false;
  float mFloat1 = 1.0f;
  bool mInput1IsData = false;
  bool mInput2IsData = false;
  ParametresCanal mChannelParams[2] = {ParametresCanal(0), ParametresCanal(1)};
  bool mDataOutputRequest = false;
  int mOutFormat = 0;
  int mTemplateMode = 9;     // "-OS", "-Og"; 9 none
  char mOutSampleType = 'f'; // kind letter of a data file
  int mOKValue = -1;         // "-OK"
  int mTableSign = 1;        // "-OF"
  int mF0Variant = 1;        // "-Of"
  ParametresAnalyseur mAnalysisParams[2];
  std::vector<ParametresFiltre> mFilters;
  std::vector<ParametresFiltre> mFilters2;
  ParametresOcanalSon mOutputParams;
  ParametresOcanalSon mOutputRequest;
  std::mutex mMutex;
  EqualLoudness<float> mEqualLoudness;
  std::vector<APTransfer> mTransfers[2];
  std::mutex mWindowMutex[2];
  std::vector<SWindow> mWindows[2];
  std::vector<std::vector<int>> mWindowIndex[2];
  int mCombineMode[2] = {0, 0};
  std::vector<Module_Patch *> mPatches;
  Module_Patch *mCurrentPatch = nullptr;
  std::vector<Fft *> mFftAnalysers;
  std::vector<Fft *> mFftAnalysers2;
  // What the analysers of all channels share.
  float mVuCurErrLevel = 0; // classification results
  float mVuNbdThresh = 0;
  float mVuNbdFadeDelta = 0;
  float mVuNoiseThresh = 0;
  // Noise calibration of the classification (channel 0 fills them): NBD
  // edges and the cumulative NBD distribution of noise peaks.
  dorix::DoriXVector<float> mNbdEdges;
  dorix::DoriXVector<float> mvNoiseNBDProb;
  bool mSimdFloat = true;         // the four-lane forms of the analysis
  float mFreqMethodFactor = 2.0f; // frequency-method test of the raw FFT
  int mSinCalibChannel = 0;       // calibration channel of the classification
  bool mIcpsExclusion = false;    // the two synchronisation flags of "-icps"
  bool mIcpsSingleMaster = false;
  bool mTransSpacing[2] = {false, false};
  double mMaxLookAhead[2] = {0, 0}; // seconds; the validation delay
  // Per source: the shared band weights of the transient detection.
  std::vector<std::pair<int, float>> mTransBandWeights[2];
  std::atomic<bool> mTransBandWeightsReady[2] = {{false}, {false}};
  BreakPointDesc mBreakPoints;
  std::string mCommandLine;
  dorix::DoriXMatrixDC<float> mSharedMatrix;
  dorix::DoriXVectorDC<float> mSharedVector;
  bool mTransfer[2] = {false, false};
  std::atomic<bool> mShuttingDown{false};
  std::atomic<bool> mWindowsReady[2] = {{false}, {false}};
  bool mSoundAnalysisOverride = false; // "-A -"
  bool mSoundProcessing2 = false;
  bool mFeatures[4] = {true, true, true, true};

  // Kept for the output of a run.
  int mRunOutputCount = 0;
  void *mRunOutput = nullptr;
  std::intptr_t mRunOutputSize = 0;

  // The input channels of each input, in channel order; they add themselves.
  std::vector<Module_Canal *> mInputChannels[2];
  // The lengths of mWindows, in samples.
  dorix::DoriXVector<int> mWindowLengths[2];
  // ---- peak processing ----
  // Per window slot, the peak shape tables of the window sizes in
  // mWindowLengths (same order; null where none was built).
  std::vector<std::unique_ptr<PeakSLInfo2<float>>> mPeakSLInfo[2];
  // The amplitude factor of transient restarts by overlap (window size over
  // the stretched frame step): overlaps ascending, factors alike.
  dorix::DoriXVector<float> mTransCompOverlaps;
  dorix::DoriXVector<float> mTransCompFactors;
  int mNumMemInputChannels = 0;
  // The input sample rate, set by the input channels.
  double mCurrentSampleRate = 0;
  // Channel 0's start time (followed by its start sample), and the times
  // of the input it publishes.
  const double *mStartTimeRef = nullptr;
  double mInputStartTime = 0;
  double mInputEndTime = 4.611686018427388e18; // 2^62: unknown
  // Copied into every frame by the input channels.
  trn_internal::FixedVector<double, 5> mUserData;
  FrameHeaderExt::ExtRows mExtRows; // window-dependent rows of the analysis
  OSControl mOSControl;
  double mSynthSkipOS = -1;
  ModulationParams mPitchModulation;
  ModulationParams mEnvModulation;
  bool mNegativeVuf = false;
  int mSpectrumOutputMode = 0;       // 8: amplitudes in dB
  int mTransientOutput = 0;          // 1 transients, with 4 set also their bands
  bool mFullDataFrameOutput = false; // "--data_frame"
  DefaultOutputParams mDefaultOutput;

  // Settings of the option parser kept in the state itself.
  bool mAnalysisOutputRequest = false; // results in a fixed layout
  bool mAGiven = false;                // "-A" with a kind
  int mInPlace = 0;                    // "-inplace"
  int mTableMode = 0;                  // "-OT", "-OTE", "-OF"
  int mAveraging = 0;                  // "-avseg", "-OM"
  bool mMixing = false;                // "-G"
  bool mTransposition = false;         // transposition flag, "-H"
  bool mTransposition2 = false;
  bool mFrameTransposition = false;
  double mFilterFreqLimFac = 1.0;
  bool mRateGiven[2] = {false, false}; // "-R", "-r"
  int mDataOutChannel = 0;             // "-C"
  bool mDataOutChannelGiven = false;
  bool mASelection = false;        // "-Oa", "-ONa"
  bool mTemplateSelection = false; // "-Og"
  int mDataOutputCount = 0;        // peaks or formants per frame
  std::string mColumnFormat;       // "-O...:columns", template columns
  bool mColumnFormatGiven = false;
  std::string mDataFileName; // the element after an "-O" element
  bool mLsfSelector = false; // "-OE", "-OL"
  bool mGciC = false;        // "-OG" with 'c'
  int mOkValue = 0;          // "-Ok"
  int mMixerFile = 0;        // "-G" took a file
  int mAmpliFile = 0;        // "-g" took a parameter text
  bool mTransKe = false;     // "-transke", "-transenv": the envelope is kept
  // The control arrays of real-time warps (the library fills them).
  std::vector<std::vector<float>> mControlArrays;

  // Envelope processors: the shared scaling mode is stored in mEqualLoudness
  // (set once, under mMutex).
  std::atomic<bool> mEnvScalingModeSet{false};
  // The weights of mEqualLoudness are computed (under mMutex).
  std::atomic<bool> mEqualLoudnessReady{false};

  // Memory sample output: a stored sample exceeded full scale since the
  // last reset.
  bool mOutputClipped = false;
  // Data inputs from memory, per input: the packed spectrum of the next hop,
  // and the frames handed over (one per channel per hop, groups in channel
  // order, oldest first; a channel sets the slots it consumed to null).
  dorix::DoriXVectorDC<float> mDataBuffer[2];
  std::vector<DataFrame *> mFrameSlots[2];
  // A hop in samples that overrides the frames' own when not negative.
  double mFrameStepOverride = -1;
  // ---- synthesis ----
  // Every synthesis module, added once built, in creation order.
  std::vector<Module_Synthese *> mSynthModules;
  // The shape-delay record one channel publishes for the others; the
  // voiced/unvoiced compensation table (101 alpha rows by 5 window classes)
  // with its window sizes and gains; numeric compensation requested.
  trn_internal::ShapeDelayInfo mShapeDelayInfo;
  dorix::DoriXMatrix<float> mVufCompTable;
  dorix::DoriXVector<float> mVufCompSizes;
  dorix::DoriXVector<float> mVufCompGains;
  bool mVufCompNumeric = false;
  // The overlap tables of the peak processing at synthesis: overlaps 0 ... 23
  // and their amplitude factors, built once by the first connect.
  dorix::DoriXVector<float> mOverlapTableA;
  dorix::DoriXVector<float> mOverlapTableB;
  std::atomic<bool> mOverlapTablesReady{false};
  int mSynthDebugFrames = 0;
  // Sub-segment factor of "-synsub".
  double mSynSubFactor = 1.0;
};

#endif
