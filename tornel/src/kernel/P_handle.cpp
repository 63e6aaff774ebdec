#include "tornel/kernel/P_handle.h"

#include "tornel/data/brkpoint.h"

PartPatch::PartPatch(const PartPatch &o)
    : mStates(o.mStates),
      mGlobals(o.mGlobals),
      mSegStart(o.mSegStart),
      mSegEnd(o.mSegEnd),
      mClosing(o.mClosing),
      mThreadId(o.mThreadId),
      mIndex(o.mIndex),
      mStarted(o.mStarted),
      mHead(o.mHead),
      mState(o.mState),
      mSharedChannel(o.mSharedChannel)
{}

PartPatch::~PartPatch()
{
  if (mThread.joinable())
    mThread.join();
  delete mError;
}

P_handle::P_handle(int, const char *)
{
  mRtParams.reserve(50);
}

P_handle::~P_handle()
{
  for (BPF *b : mRtParamBPFs)
    delete b;
}
