// The thread connector: one hand-over per meeting of the two parts.
#include <new>
#include <string>
#include <utility>

#include "data/vector_moves.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/patch.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

ModuleID ThreadConnect::mThreadConnectID;

ThreadConnect::ThreadConnect(Globals *g, int channel, int inputIndex)
    : Module("thread connector module", g, 0x800, channel, MODULE_BI)
{
  mType2 = 4096;
  mInputIndex = inputIndex;
}

ThreadConnect::~ThreadConnect()
{
  mPrepared = false;
}

Module *ThreadConnect::matchesType(const ModuleID &id)
{
  return &id == &mThreadConnectID ? this : nullptr;
}

// The output starts as a clone of the input, so both frames have matching buffers for handOver to
// exchange. A null input leaves the output as it was.
DataFrame *ThreadConnect::connect(DataFrame *in)
{
  if (in) {
    delete mOut;
    mOut = in->clone();
    mOut->mReaders.clear();
  }
  return Module::connect(in);
}

void ThreadConnect::print()
{
  ComplexMessage("\n%s\n", LookupMessage("patch:thread_connect_modtype"));
}

bool ThreadConnect::useBlocking() const
{
  return mBlocking.load();
}

// Switches to blocking hand-over. Both counts start equal, meaning that neither side is waiting.
void ThreadConnect::prepare()
{
  std::lock_guard<std::mutex> lock(mMutex);
  mPrepared = true;
  mBlocking = true;
  mUpCount = mDownCount = 0;
}

void ThreadConnect::release()
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Changed under the lock so that a waiting side can't miss it between testing its condition
    // and going to sleep. From here on run() hands over without waiting.
    mBlocking = false;
    mUpCount = mDownCount = 0;
  }
  mCond.notify_all();
}

void ThreadConnect::releaseEnd()
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Remains set until the downstream side collects it in endIfPending.
    mEndPending = true;
    mBlocking = false;
    mUpCount = mDownCount = 0;
  }
  mCond.notify_all();
}

// Downstream: -1 with the output frame marked when an end was released to
// this side, else 0.
int ThreadConnect::endIfPending()
{
  // The exchange reports a released end exactly once.
  if (!mEndPending.exchange(false))
    return 0;
  mOut->fhead.mEndOfStream = true;
  return -1;
}

using trn_internal::exchangeVector;

// The input frame's data goes to the output frame, and the output frame's
// former buffers back to the input: no sample is copied.
void ThreadConnect::handOver()
{
  DataFrame &in = *mIn, &out = *mOut;
  out.fhead.FrameHeaderBase::swapDataFrom(in.fhead);
  // The extension can be exchanged only if both headers have one.
  if (out.fhead.mHasExt && in.fhead.mHasExt)
    out.fhead.FrameHeaderExt::swapDataFrom(in.fhead);
  out.mCode = in.mCode;
  exchangeVector(out.mBD, in.mBD);
  exchangeVector(out.mFre, in.mFre);
  out.swapSuppData(&in);
  // The buffers have changed frames, so the views of both must be rebuilt.
  out.rebuildViews();
  in.rebuildViews();
}

// Called with true by the part that ends at the connector and with false by the part that begins
// there. The side that arrives second does the hand-over while the first waits. If upstream comes
// first, the counts are 1 and 0 and it sleeps; downstream makes them 1 and 1, exchanges the frames
// and wakes it.
int ThreadConnect::run(bool upstream)
{
  if (!mIn || !mOut)
    throw trn_2_103_6::InternalError("ThreadConnector::run::error connector is not connected\n",
                                     -1);
  // The exchange works only between frames of the same type.
  if (mIn->mTag != mOut->mTag) {
    std::string text;
    CreateMessageString(text,
                        "ThreadConnector::run::error cannot handle inhomogenous frame types "
                        "in_right %d and out %d \n",
                        mIn->mTag, mOut->mTag);
    throw trn_2_103_6::InternalError(text, -1);
  }
  if (!mBlocking.load()) {
    if (!upstream && endIfPending() < 0)
      return -1;
    // Skipped only when both frames are marked, so a last input frame still gets across.
    if (mIn->fhead.mEndOfStream && mOut->fhead.mEndOfStream)
      return -1;
    handOver();
    return mOut->fhead.mEndOfStream ? -1 : 0;
  }
  std::unique_lock<std::mutex> lock(mMutex);
  if (upstream) {
    // Read before the hand-over, which replaces the input frame's header data.
    const int result = mIn->fhead.mEndOfStream ? -1 : 0;
    ++mUpCount;
    if (mUpCount == mDownCount) {
      handOver();
      mCond.notify_all();
    } else {
      // Tests for less, not for unequal: downstream may already be back with its next call, making
      // the counts 1 and 2, and both sides would then sleep for good. Testing mBlocking lets a
      // release end the wait.
      mCond.wait(lock, [&] { return !(mDownCount < mUpCount && mBlocking.load()); });
    }
    return result;
  }
  ++mDownCount;
  if (mUpCount == mDownCount) {
    handOver();
    mCond.notify_all();
  } else if (mUpCount < mDownCount) {
    mCond.wait(lock, [&] { return !(mUpCount < mDownCount && mBlocking.load()); });
  }
  // The wait may have ended through releaseEnd and not through a hand-over.
  if (endIfPending() < 0)
    return -1;
  return mOut->fhead.mEndOfStream ? -1 : 0;
}

ThreadConnect *new_threadconnector(Globals *g, int channel, int inputIndex)
{
  try {
    return new ThreadConnect(g, channel, inputIndex);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "new_thread_connect", e.what());
  }
}
