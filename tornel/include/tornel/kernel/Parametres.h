// The settings records of one engine instance, filled by the option parser:
// general settings, one record per input, per input's analysis, the output
// and one per filter option. Members are named after the options that set
// them; texts are copies (the argument vector may go once the engine runs).
#ifndef TORNEL_KERNEL_PARAMETRES_H
#define TORNEL_KERNEL_PARAMETRES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dorix/dorix_containers.h"

class Module_Canal;

// The mark of a position never set: 2^62.
constexpr std::int64_t kUnsetPosition = std::int64_t(1) << 62;
constexpr double kUnsetTime = 4.611686018427388e18;

class Parametres {
public:
  std::string mOutName = "stdout"; // the plain element; "-": memory output
  std::string mCrossMixFile;
  std::string mMixerType = "cross";
  std::string mAddMixFile;
  std::string mAmpliParams;
  std::string mAmpliType = "gainfollow";
  int mConnectorSetting = 0; // tested by the driver's connector rule
  int mNumThreadLimit = 1;   // "-mt", "-nmt"
  int mMixerCode = 768;      // "-G"; cross
  int mDelayDivisor = 0;     // 0 counts as 1
  float mFloats[9] = {1.0f, 1.0f, 0.3f, 22000.0f, 6.0f, 1.0f, 0.9f, 0.999f, 0.3f};
  double mResS = 70.0; // "-resS"
  double mResF = 0.1;  // "-resF"
  double mDoubles[2] = {0.2, 0.2};
  int mInts[3] = {1, 2, 1};
  dorix::DoriXVectorDC<float> mVectors[3];
  std::string mText;

  double mResM = 0.0;                // "-resM"
  double mResO = 0.0;                // "-resO"
  bool mTransformation = false;      // every transformation option, "-D"
  bool mAudioTransformation = false; // the first transformation mark
  double mResampleRate = 0.0;        // "-H"
  int mShape = 0;                    // "-shape"

  bool mRamp = false;    // "-ramp"
  std::string mTirel;    // "-tirel"
  std::string mAvseg;    // "-avseg"
  std::string mShRand;   // "-sh_rand"
  float mShIntTh = 0.9f; // "-sh_intth"
  float mShAmpSumTh = 0.999f;
  int mShOvMod = 2;
  float mRndStVal = 0.3f;       // "-rnd_stval"
  float mRndMaxFreq = 22000.0f; // "-rnd_ff", "-rnd_nfbp"; Hz
  float mRndSin = 0.0f;
  float mRndVoi = 0.0f;
  bool mRndCalcPoly = false;
  bool mRndVufKe = true;
  bool mRndVufKeGiven = false;
  bool mRndForce = false;
  bool mForceOrigPhases = false;
  bool mTransFunction = false;    // a transposition function or modulation changed
  double mIcpsFreq = 0.0;         // "-icps"
  std::vector<int> mIcpsChannels; // "-icps": channel indices from 0
  int mSynSub = 0;                // "-synsub"
  float mCrossFactor = 0.3f;      // "-cross_ps", "-ps_cross"
  std::string mCrossExp;          // "-cross_exp"
  struct AveragingTexts {         // "-avsfac" ... "-avgamma", for every filter entry
    std::string mSfac, mAlpha, mBeta, mRelax, mDet;
    int mGamma = 1;
  } mAvSettings;
  float mMixerValues[5] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f}; // "-X" "-x" "-Y" "-y" "-q"
  std::string mMixerTexts[5];                             // the texts of "-x" "-Y" "-y" "-q"
  float mGain = 1.0f;                                     // "-ggain"
  int mTremoloWave = 0;                                   // "-gtremolo"
  std::string mTremoloWaveName;                           // its wave form as given
  bool mUMark = true; // input 1's "-U" mark, taken over by checkpar
};

class ParametresCanal {
public:
  explicit ParametresCanal(int input);

  std::string mInName; // "-S"/"-s"; "-" memory input; empty: none
  std::string mInNameText;
  double mEndTime = 4.611686018427388e18; // 2^62
  double mFactor = 2.0;
  double mEndTime2 = 4.611686018427388e18;
  double mFactor2 = 2.0;
  bool mDerivedHop = true;    // no hop given: window / oversampling
  double mStepSamples = 32.0; // hop of a fixed step
  int mWindowSamples;         // 1024 for input 1, 0 for input 2
  double mSampleRate = -1.0;  // unset
  bool mMono = false;
  int mProcessedChannel = 0;   // "-C"
  bool mSingleChannel = false; // a channel selected
  int mTrack;                  // the input index
  std::string mChannelType;    // "num-num", "num-pos" or "num-mem"
  std::string mWindowKind = "num";
  std::string mShiftKind = "num"; // "-I"/"-i" with a word
  double mProgressPeriod = 0.0;   // "-t"; negative: plain progress text
  float mFloat1 = 4.0f;
  float mFloat2 = 0.5f;
  int mNumChannels = 0;
  int mParOver = 1; // "-parover"

  // What the input channels read besides.
  double mStepSeconds = 0.0; // overrides mStepSamples when positive
  double mFftLengthSamples = 0.0;
  double mFftLengthSeconds = 0.0;
  bool mReadWindows = true;
  bool mKeepMultiChannel = false;  // "-Ck"
  bool mSyncParamChange = false;   // "-sync_pc"
  bool mFirstWindowCentred = true; // frames half a window from their time
  bool mFirstWindowAtStart = false;
  int mNumSubSegs = 1;
  std::string mVufFileName;
  int mOutChannels = 0;                                // written by the input channels
  std::vector<Module_Canal *> *mChannelList = nullptr; // Globals sets it

  double mWindowSeconds = 0.0; // "-M" with "s"/"ms"
  int mMaxWindowSize = 0;      // the larger window of both inputs
  double mMaxWindowSeconds = 0.0;
  std::string mShiftFile;
  std::int64_t mEndSamples = kUnsetPosition;
  double mBeginTime = kUnsetTime; // "-B"/"-b"
  std::int64_t mBeginSamples = kUnsetPosition;
  bool mUMark = true;  // cleared by "-U"/"-u"
  std::string mF0File; // "-F0"/"-f0"
  bool mF0Required = false;
  bool mAutoWindow = false; // "-Mauto"
  std::string mAutoWindowFile;
  bool mPosSynthesis = false; // "pos" shift kind with synthesis
  std::string mFilePattern;   // "-filepat"
  std::vector<std::string> mFilePatternValues;
};

class ParametresAnalyseur {
public:
  bool mActive = false;
  std::string mAnalysisType = "fft"; // "-A"/"-a"
  int mInt1 = 6;
  int mInt2 = 2;
  int mEncoding = 256;                 // frame encoding word
  std::string mWindowName = "hanning"; // "-W"/"-w"
  int mNumChannels = 0;
  bool mEnvPeakProcessing = false;
  int mTransLimit = 0; // transposition mode "-transmo": 0, 1 or 2
  std::string mConnectorText;
  float mFloats[13] = {1.0f, 0.1f, 0.015f, 2.0f, -1.0f,   0.9f,    10.0f,
                       1.4f, 0.5f, 6.0f,   0.3f, 4000.0f, 12000.0f};
  int mInts[5] = {30, 5, 200, 2, 260};
  double mDoubles[3] = {5.0, -1.0, 700.0};
  dorix::DoriXVectorDC<float> mRtValues;
  int mFftSize = 0;         // "-N"/"-n"; raised by the input channels to fit a request
  int mFftOversampling = 0; // exponent; 0 once used

  bool mKindGiven = false; // "-A"/"-a" with a kind
  int mNpValue = 0;        // "-Np"
  bool mPSwitch = false;   // "-P"/"-p"
  bool mPMode3 = false;
  bool mPMode2 = false;
  std::string mVuErrLev;    // "-vu_errlev"
  std::string mVuRemix;     // "-vu_remix"
  bool mNormalise = false;  // "-ns"
  bool mEnvp = false;       // "-envp"
  bool mSyntr = false;      // "-syntr"
  bool mDataOutput = false; // analysis data is the output
  bool mOMark = false;      // an "-O" option came
  bool mTrueEnvelope = false;
  std::string mEnvGl[3]; // "-envgl" texts

  // Transient detection and the true envelope.
  struct TdHarmBands { // "-td_harmbd"
    int mNumParts = 0;
    float mBwFactor = 1.0f;
    float mThreshold = 0.0f;
    int mCriterion = 0; // 0 bin coverage, 1 energy coverage
    float mCoverage = 0.0f;
    float mIntegration = 0.0f;
  };
  std::vector<std::array<float, 2>> mStabTable; // "-stab_ar": rows of two frequencies in Hz
  int mTdEvalStrength = 0;                      // "-td_evstre"
  double mTdBandLow = 0.0;                      // "-td_band"
  double mTdBandHigh = 0.0;
  TdHarmBands mTdHarm;
  std::string mTrueEnvOrderText; // "-envorder", "-envf0max"
  bool mTrueEnvOrderIsF0 = false;
  double mPdMinMax = 1.0;          // "-pd_minmax"
  int mTdInt = 5;                  // "-td_int"
  float mTdHoff = 0.5f;            // "-td_hoff"
  int mTrueLpc = 0;                // "-truelpc"
  std::string mMixList;            // "-mixlist"
  float mTrVure[2] = {1.0f, 0.0f}; // "-tr_vure"
  float mTrFilt = 0.0f;            // "-tr_filt"

  // The spectral envelope.
  float mEnvTr = 0.0f;    // "-envtr"
  bool mEnvTrHz = false;  // "-envtr" in Hz
  bool mEnvPl = false;    // "-envpl"
  std::string mEnvWarp;   // "-envwarp"
  bool mEnvGlMrk = false; // "-envglmrk"
  std::string mEnvGlNew[3];
  std::string mEnvRdPar;     // "-envrd_par"
  std::string mEnvRdNew;     // "-envrdnew"
  std::string mEnvRd;        // "-envrd"
  bool mEnvGlOption = false; // "-envrd", "-envgl"
  int mEnvMode = 513;        // "-envmo"; gabarit
  float mEnvF0Sc = 1.0f;     // "-envf0sc"
  std::string mEnvScal[2];   // "-envscal", "-envscal-no"
  int mEnvScalMethod = 0;
  double mEnvScalRefFreq = 700.0;
  std::string mOrderText;  // "-lpcorder", the order of an "-A" kind
  bool mOutputEnv = false; // "-output_env"

  // Transient detection ("-td_" options) and voiced/unvoiced settings.
  std::string mTdAmpFac;
  float mTdEvExp = 2.0f;
  double mTdMaxKeep = -1.0;
  bool mTdForceRelax = false;
  std::string mTdMinRen;
  std::string mTdBeatPos;
  float mTdBeatPosValues[3] = {0.1f, 0.015f, 1.0f};
  bool mTdKsc = false;
  float mTdDurFac = 1.0f;
  float mTdMinOff = 0.0f;
  float mTdAct = 2.0f;
  float mTdHis = -1.0f;
  std::string mTdRelaxTo;
  std::string mTdRelax;
  std::string mTdMinA;
  bool mTdNoSync = false;
  float mTdG = -1.0f; // "-td_G", "-td_conf"
  float mTdNumEnt = 10.0f;
  float mTdThresh = 1.4f;
  float mTdDeclick = -1.0f;
  bool mVuRes = false;    // "-vu_res"
  int mVuPeakCount = 200; // "-vu_peakst" count/factor/length
  double mVuPeakFactor = 5.0;
  int mVuPeakLength = 2;
  bool mOutputVuf = false; // "-output_vuf"
  bool mKeepUVT = false;   // "-keepUV" T and D
  bool mKeepUVD = false;
  float mVuNumEnt = 6.0f;               // "-vu_nument"
  std::string mVuF0Lim[2];              // "-vu_f0lim"
  float mVuFac = 1.0f;                  // "-vu_fac"
  int mVuDem = 0;                       // "-vu_dem" bits
  float mVuRth = 0.3f;                  // "-vu_rth"
  float mVuFr[2] = {4000.0f, 12000.0f}; // "-vu_fr"
  std::vector<float> mVuRepSet;         // "-vu_repset": partial numbers
  float mVuRepGain = 10.0f;             // "-vu_rep", linear
  bool mVuRep = false;
  float mPsFac = 0.5f; // "-ps_fac"

  // What the "-A" kinds read.
  int mEnvEstimator = 260; // of the fft kind: 260 lpc, 267 tenv, 269 dap
  float mAllPoleFactor = 1.0f;
  int mEnvOrderCoefs = 30;
  double mEnvOrderHz = -1.0; // negative: not given
  float mTrueEnvFactor = 2.0f;
  bool mTrueEnvPlus = false;
  std::string mF0Params;
  int mFreezeValue = 30;
  std::string mNewFreeze;
  int mMaskKind = 6; // all
  float mMaskLevel = 1.0f;
  int mPeakW = 2;
  float mFormantCount = 5.0f;

  // What the "-O" selectors set.
  bool mLsf = false; // "-OL"; cleared by "-OE"
  int mLsfOrder = 44;
  int mLsfMethod = 1;                // 1 'c', 2 'n' (Newton)
  int mGciAlgorithm = 0;             // "-OG"
  bool mOTMark = false;              // "-OT"
  bool mONMarks[2] = {false, false}; // "-ON"
  bool mOVMark = false;              // "-OV"
};

class ParametresOcanalSon {
public:
  std::string mOutName = "stdout";
  int mSampleFormat = 0; // 0: not given
  int mSampleSize = 2;   // bytes
  int mSampleCode = 1;
  int mSampleType = 1;
  int mNormalise = 0;
  int mUpdate = 0; // an existing output is updated
  int mInt = -1;
  bool mFlag = true;
  bool mSoundOutput = false; // "-Os"
  float mTime = 0.0f;        // "-T"
  bool mInfo = true;         // "-info"
  bool mMeta = false;        // "-meta"
  double mNormLevel = 0.0;   // "-norm"
  std::string mFilePattern;  // "-ofilepat"
  std::vector<std::string> mFilePatternValues;
};

class ParametresFiltre {
public:
  std::string mName;
  std::string mFile; // the parameter file
  std::string mAvSfac, mAvAlpha, mAvBeta, mAvRelax, mAvDet;
  int mAvGamma = 1;
  std::vector<std::string> mTexts;
  std::vector<double> mNumbers;
};

#endif
