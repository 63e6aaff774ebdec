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

// One thread's share of the channels' patches: per channel the segment from
// a start (the first module, or the connector ending the previous part's
// segment) up to and including the next thread connector or the patch end.
class PartPatch {
public:
  PartPatch() = default;
  // Member-wise, without the error and without a thread.
  PartPatch(const PartPatch &o);
  PartPatch &operator=(const PartPatch &) = delete;
  ~PartPatch();

  // Runs cycles over the channels' segments (-1: no limit on their number)
  // until nothing is pending, a stop is requested or every channel finished;
  // stores the state. Part 0 throws a stored error, its own or a worker's.
  PartPatch &run(int cycles);
  // Runs the module at `pos` and moves `pos` on (to `segEnd` when the pass
  // ends).
  void run_single(PatchState &st, PatchPosition &pos, PatchPosition segEnd, bool isConnector,
                  bool isLast, bool &ready, bool trace);

  std::vector<PatchState> mStates;
  Globals *mGlobals = nullptr;
  trn_2_103_6::TRNError *mError = nullptr; // owned
  std::vector<PatchPosition> mSegStart;
  std::vector<PatchPosition> mSegEnd;
  ThreadConnect *mClosing = nullptr;
  std::thread mThread;
  std::thread::id mThreadId;
  int mIndex = 0;
  // Read across part threads.
  std::atomic<bool> mStarted{false};
  std::atomic<bool> mHead{false};
  std::atomic<int> mState{0}; // 1 run again, 0 waiting for input, 2 interrupted, -1 finished
  int mSharedChannel = 0;

  // The connector a channel's segment ends with, and (parts after the first)
  // the one it begins with; null when none.
  ThreadConnect *closingConnector(int channel) const;
  ThreadConnect *startConnector(int channel) const;

private:
  bool finished(int channel) const;
  void storeError(trn_2_103_6::TRNError *e);
  // Releases the closing connectors, marks the next part head, joins it and
  // takes over its error.
  void endNext();
  void throwStored();
};

// Thread start routine of parts 1 .. n-1: records the thread's id when the
// part is not yet started, then runs the part without a cycle limit. The
// driver starts them as std::thread(run_part_patch_v2, &part) into
// part.mThread; a worker's error stays stored for the part before it.
void *run_part_patch_v2(void *part);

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

  // Cuts the channel patches of `g` into thread parts at their connectors and
  // prepares those; true, failures throw.
  bool prepareThreads(Globals *g);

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
