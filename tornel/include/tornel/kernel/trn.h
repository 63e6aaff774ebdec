// The whole state of one engine instance: the processing handle, the
// settings records, the channel patches and the tables the modules of all
// channels share.
#ifndef TORNEL_KERNEL_TRN_H
#define TORNEL_KERNEL_TRN_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/data/SWindow.h"
#include "tornel/data/brkpoint.h"
#include "tornel/kernel/P_handle.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/util/EqualLoudness.h"

class Fft;
class SpectralTransfer;

class Globals : public P_handle {
public:
  // Longest window a table may hold, in samples.
  static constexpr int kMaxWindowLength = 1 << 24;

  // Both arguments have no effect.
  Globals(int = 0, const char * = nullptr);
  ~Globals() override;

  // Back to the start state; the graph stays.
  void reset();
  // Builds the window table of a slot (0 input 1, 1 input 2) once.
  void initWindows(int slot, double sampleRate);
  // The largest input-to-output delay of the graph in samples; the
  // resampler's share in `resamplerPart`.
  int getMaxDelay(double transCents, double stretch, bool useMax, double &resamplerPart) const;

  MBPF<true> mBPF1;
  MBPF<true> mBPF2;
  MBPF<false> mBPF3;
  MBPF<false> mBPF4;
  MBPF<true> mBPF5;
  MBPF<true> mBPF6;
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
  int mInt9 = 9;
  char mOutSampleType = 'f';
  int mIntM1 = -1;
  int mInt1a = 1;
  int mInt1b = 1;
  ParametresAnalyseur mAnalysisParams[2];
  std::vector<ParametresFiltre> mFilters;
  std::vector<ParametresFiltre> mFilters2;
  ParametresOcanalSon mOutputParams;
  ParametresOcanalSon mOutputRequest;
  std::mutex mMutex;
  EqualLoudness<float> mEqualLoudness;
  std::vector<SpectralTransfer *> mTransfers[2];
  std::mutex mWindowMutex[2];
  std::vector<SWindow> mWindows[2];
  std::vector<std::vector<int>> mWindowIndex[2];
  int mCombineMode[2] = {0, 0};
  std::vector<Module_Patch *> mPatches;
  Module_Patch *mCurrentPatch = nullptr;
  std::vector<Fft *> mFftAnalysers;
  std::vector<Fft *> mFftAnalysers2;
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

  // Step values read by getMaxDelay, and which one the bool argument takes.
  double mStep[2] = {0, 0};
  bool mStepChoice = false;
  // Kept for the output of a run.
  int mRunOutputCount = 0;
  void *mRunOutput = nullptr;
  std::intptr_t mRunOutputSize = 0;
};

#endif
