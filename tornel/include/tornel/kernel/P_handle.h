// The processing handle of one engine instance: the input rings and flags,
// real-time values, output buffer and queue, progress and the thread parts
// that the library interface and the channel modules share. The engine state
// Globals derives from it.
#ifndef TORNEL_KERNEL_P_HANDLE_H
#define TORNEL_KERNEL_P_HANDLE_H

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dorix/dorix_containers.h"
#include "tornel/kernel/IODataTag.h"
#include "tornel/kernel/TRNIOBuffer.h"
#include "tornel/kernel/TRNQueue.h"
#include "tornel/kernel/patch.h"
#include "tornel/util/TRNError.h"

class BPF;

// A position in a patch's module chain; it stays valid while the chain grows.
using PatchPosition = std::list<refcnt_ptr<Module>>::iterator;

// The run state of one channel in one part: the last result and the
// re-entry stacks of the modules of input 1 and input 2.
class PatchState {
public:
  int mLastResult = 0;
  std::vector<PatchPosition> mStack1;
  std::vector<PatchPosition> mStack2;
};

// One thread's share of the channels' patches.
class PartPatch {
public:
  PartPatch() = default;
  // Member-wise, without the error and without a thread.
  PartPatch(const PartPatch &o);
  PartPatch &operator=(const PartPatch &) = delete;
  ~PartPatch();

  std::vector<PatchState> mStates;
  Globals *mGlobals = nullptr;
  trn_2_103_6::TRNError *mError = nullptr; // owned
  std::vector<PatchPosition> mSegStart;
  std::vector<PatchPosition> mSegEnd;
  ThreadConnect *mClosing = nullptr;
  std::thread mThread;
  std::thread::id mThreadId;
  int mIndex = 0;
  bool mStarted = false;
  bool mHead = false;
  int mState = 0; // 1 run again, 0 waiting for input, 2 interrupted, -1 finished
  int mSharedChannel = 0;
};

class P_handle {
public:
  // The window table of one input slot.
  struct WindowTable {
    int mMaxLength = 0;
    int mMinLength = 0;
    float mLogStep = 0.0f;
    int mNumSteps = 10;
  };

  // Both arguments have no effect.
  P_handle(int = 0, const char * = nullptr);
  virtual ~P_handle();
  P_handle(const P_handle &) = delete;
  P_handle &operator=(const P_handle &) = delete;

  std::atomic<bool> mEndOfInput{false};
  bool mMemoryOutput = false;
  bool mMemoryInput[2] = {false, false};
  bool mFrameInput[2] = {false, false};
  bool mPrefilling[2] = {false, false};
  int mRequiredFrames[2] = {0, 0};
  WindowTable mWindowTable[2];
  bool mTimeGiven[2] = {false, false};
  double mInputTime[2] = {0, 0};
  int mWritePos[2] = {0, 0};
  int mWrapCount[2] = {0, 0};
  std::vector<float> mInputRing[2];
  dorix::DoriXVectorDC<double> mRtParams;
  std::vector<BPF *> mRtParamBPFs; // owned, null entries allowed
  double mSampleRate = 0;
  int mNumChannels = 0;
  std::int64_t mFramesOut = 0;
  std::int64_t mFramesIn = 0;
  bool mDataOutput = false;
  // Set when the last data output channel is connected; readers get nothing
  // before.
  bool mDataOutputReady = false;
  trn_2_103_6::TRNIOBuffer mOutBuffer;
  trn_2_103_6::TRNQueue<trn_2_103_6::IODataTag *> mOutQueue;
  std::vector<PartPatch> mParts;
  double mPosition = 0;
  bool mProgressReported = false;
  std::string mStatusMessage;
  int mRawSpectrumRequest[2] = {0, 0};
  int mFftSize[2] = {0, 0};
  std::mutex mOutputMutex;
  bool mOutputMutexReady = false;
};

#endif
