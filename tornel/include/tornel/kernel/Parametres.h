// The settings records of one engine instance, filled by the option parser:
// general settings, one record per input, per input's analysis, the output
// and one per filter option.
#ifndef TORNEL_KERNEL_PARAMETRES_H
#define TORNEL_KERNEL_PARAMETRES_H

#include <cstdint>
#include <string>
#include <vector>

#include "dorix/dorix_containers.h"

class Module_Canal;

class Parametres {
public:
  const char *mOutName = "stdout"; // "-": memory output
  const char *mCrossMixFile = nullptr;
  std::string mMixerType = "cross";
  const char *mAddMixFile = nullptr;
  const char *mAmpliParams = nullptr;
  std::string mAmpliType = "gainfollow";
  int mConnectorSetting = 0; // tested by the driver's connector rule
  int mNumThreadLimit = 1;
  int mMixerCode = 768;  // cross
  int mDelayDivisor = 0; // 0 counts as 1
  float mFloats[9] = {1.0f, 1.0f, 0.3f, 22000.0f, 6.0f, 1.0f, 0.9f, 0.999f, 0.3f};
  double mDoubles[4] = {70.0, 0.1, 0.2, 0.2};
  int mInts[3] = {1, 2, 1};
  dorix::DoriXVectorDC<float> mVectors[3];
  std::string mText;
};

class ParametresCanal {
public:
  explicit ParametresCanal(int input);

  const char *mInName;
  std::string mInNameText;
  double mEndTime = 4.611686018427388e18; // 2^62
  double mFactor = 2.0;
  double mEndTime2 = 4.611686018427388e18;
  double mFactor2 = 2.0;
  bool mFlag = true;
  double mStepSamples = 32.0; // hop of a fixed step
  int mWindowSamples;         // 1024 for input 1, 0 for input 2
  double mSampleRate = -1.0;  // unset
  bool mMono = false;
  int mProcessedChannel = 0; // "-C"
  bool mSingleChannel = false;
  int mTrack;               // the input index
  std::string mChannelType; // "num-num", "num-pos" or "num-mem"
  std::string mType2 = "num";
  std::string mType3 = "num";
  double mProgressPeriod = 0.0; // "-t"; negative: plain progress text
  float mFloat1 = 4.0f;
  float mFloat2 = 0.5f;
  int mNumChannels = 0;
  int mInt = 1;

  // What the input channels read besides.
  double mStepSeconds = 0.0; // overrides mStepSamples when positive
  double mFftLengthSamples = 0.0;
  double mFftLengthSeconds = 0.0;
  bool mReadWindows = true;
  bool mKeepMultiChannel = false;
  bool mAutoIncrement = true;
  bool mSyncParamChange = false; // "-sync_pc"
  bool mFirstWindowCentred = true;
  bool mFirstWindowAtStart = false;
  int mNumSubSegs = 1;
  std::string mVufFileName;
  int mOutChannels = 0;                                // written by the input channels
  std::vector<Module_Canal *> *mChannelList = nullptr; // Globals sets it
};

class ParametresAnalyseur {
public:
  bool mActive = false;
  std::string mAnalysisType = "fft"; // "-A"
  int mInt1 = 6;
  int mInt2 = 2;
  int mInt3 = 256;
  std::string mWindowName = "hanning";
  int mNumChannels = 0;
  bool mEnvPeakProcessing = false;
  int mTransLimit = 0; // transposition mode "-transmo": 0, 1 or 2
  std::string mConnectorText;
  float mFloats[13] = {1.0f, 0.1f, 0.015f, 2.0f, -1.0f,   0.9f,    10.0f,
                       1.4f, 0.5f, 6.0f,   0.3f, 4000.0f, 12000.0f};
  int mInts[5] = {30, 5, 200, 2, 260};
  double mDoubles[3] = {5.0, -1.0, 700.0};
  dorix::DoriXVectorDC<float> mRtValues;
  int mFftSize = 0;         // raised by the input channels to fit a request
  int mFftOversampling = 0; // exponent; 0 once used
};

class ParametresOcanalSon {
public:
  const char *mOutName = "stdout";
  int mSampleFormat = 0; // 0: not given
  int mSampleSize = 2;   // bytes
  int mSampleCode = 1;
  int mSampleType = 1;
  int mNormalise = 0;
  int mUpdate = 0; // an existing output is updated
  int mInt = -1;
  bool mFlag = true;
};

class ParametresFiltre {
public:
  const char *mName = nullptr;
  std::vector<std::string> mTexts;
  std::vector<double> mNumbers;
};

#endif
