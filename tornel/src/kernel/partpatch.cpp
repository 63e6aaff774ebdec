// The part runner: cycles over the channels' segments of one thread part,
// re-entry of modules with more to give, stops and errors travelling between
// the parts.
#include <algorithm>
#include <exception>
#include <iterator>
#include <new>

#include "tornel/kernel/P_handle.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

using trn_2_103_6::TRNError;

namespace {

// The type code ThreadConnect passes to its base constructor.
constexpr int kConnectorCode = 0x800;

ThreadConnect *asConnector(Module *m)
{
  return static_cast<ThreadConnect *>(m->matchesType(ThreadConnect::mThreadConnectID));
}

} // namespace

// An empty segment counts as finished, as does one whose last module run returned -1, the end of
// the stream.
bool PartPatch::finished(int channel) const
{
  return mSegStart[channel] == mSegEnd[channel] || mStates[channel].mLastResult == -1;
}

// The connector the segment ends with (for part 0 also one that begins it).
ThreadConnect *PartPatch::closingConnector(int channel) const
{
  if (mSegStart[channel] == mSegEnd[channel])
    return nullptr;
  const PatchPosition last = std::prev(mSegEnd[channel]);
  // In a later part a lone module can only be the connector the segment begins with, so it doesn't
  // count as a closing one.
  if (last == mSegStart[channel] && mIndex > 0)
    return nullptr;
  return asConnector(last->get());
}

// Part 0 has no part before it and therefore no connector to begin with.
ThreadConnect *PartPatch::startConnector(int channel) const
{
  if (mIndex == 0 || mSegStart[channel] == mSegEnd[channel])
    return nullptr;
  return asConnector(mSegStart[channel]->get());
}

// The first error wins.
void PartPatch::storeError(TRNError *e)
{
  // Takes ownership of e: it is either kept or deleted here.
  if (mError)
    delete e;
  else
    mError = e;
}

// Ends the part after this one and takes over its error. As each part does this for its successor,
// errors travel step by step to part 0.
void PartPatch::endNext()
{
  const int channels = static_cast<int>(mStates.size());
  // The connectors must be released before the join below: a worker still waiting in
  // ThreadConnect::run would never return, and the join would block for good.
  for (int i = 0; i < channels; ++i)
    if (ThreadConnect *tc = closingConnector(i))
      tc->releaseEnd();
  std::vector<PartPatch> &parts = mGlobals->mParts;
  const std::size_t next = static_cast<std::size_t>(mIndex) + 1;
  if (next >= parts.size())
    return;
  PartPatch &n = parts[next];
  // run() heeds a shutdown only when mHead is set, so this allows the next part to stop.
  n.mHead = true;
  if (n.mThread.joinable())
    n.mThread.join();
  if (n.mError) {
    storeError(n.mError);
    // Ownership has moved, so the pointer is cleared to avoid a second delete.
    n.mError = nullptr;
  }
}

// Throws in part 0 alone; an exception leaving a worker's thread function would end the program.
void PartPatch::throwStored()
{
  if (mIndex != 0 || !mError)
    return;
  // Copied to the stack so that the stored error can be freed before the throw.
  TRNError e(*mError);
  delete mError;
  mError = nullptr;
  throw e;
}

// Runs one module and moves pos by its result. 2 keeps it on its stack for re-entry and goes on, 4
// stacks it and ends the pass, 1 ends the pass, and other results go on to the next module.
// Setting pos to segEnd is what ends the pass.
void PartPatch::run_single(PatchState &st, PatchPosition &pos, PatchPosition segEnd,
                           bool isConnector, bool isLast, bool &ready, bool trace)
{
  Module *m = pos->get();
  if (trace)
    ComplexWarning(LookupMessage("patch:runtrace"), m->mName);
  // A connector is told whether it closes the segment, which makes this its upstream side. Other
  // modules get ready, which is false just for the module a pass or branch resumes at.
  const int r = m->run(isConnector ? isLast : ready);
  st.mLastResult = r;
  ready = true;
  const bool second = m->mInputIndex == 1;
  if (r == 2) {
    std::vector<PatchPosition> &stack = second ? st.mStack2 : st.mStack1;
    // A resumed module that again returns 2 is already on top and must not be stacked twice.
    if (stack.empty() || stack.back() != pos)
      stack.push_back(pos);
  } else {
    // The bottom entry of mStack2 is never popped here, hence the test for two.
    if (second && st.mStack2.size() >= 2 && st.mStack2.back() == pos)
      st.mStack2.pop_back();
    // Also for a module of input 2 resumed from input 1's stack: it is done
    // with that entry.
    if (!st.mStack1.empty() && st.mStack1.back() == pos)
      st.mStack1.pop_back();
    if (r == 4) {
      st.mStack1.push_back(pos);
      pos = segEnd;
      return;
    }
    if (r == 1) {
      // run() resumes from mStack1 only, so a starved module of input 2 puts there the place its
      // own branch should resume from.
      if (second)
        st.mStack1.push_back(st.mStack2.empty() ? pos : st.mStack2.back());
      pos = segEnd;
      return;
    }
  }
  ++pos;
  // On entering the input 2 modules with re-entries open, jump to the latest one instead of
  // running the branch from its start.
  if (pos != segEnd && (*pos)->mInputIndex == 1 && !second && st.mStack2.size() >= 2) {
    pos = st.mStack2.back();
    ready = false;
  }
}

// Repeats passes until the part is finished, stopped or has nothing to resume. A positive cycles
// limits the passes, 0 gives one, and a negative value sets no limit. mState ends as -1 when
// finished, 2 when stopped, 1 with re-entries open, else 0.
PartPatch &PartPatch::run(int cycles)
{
  const int channels = static_cast<int>(mStates.size());
  for (;;) {
    bool again = false; // a segment resumed, or began at a prepared connector
    try {
      // Only the channels with the deepest stack run in a pass, so the others wait for them to
      // catch up. With depths 2 and 1, the second channel is skipped until the first is down to 1.
      std::size_t depth = 0;
      for (int i = 0; i < channels; ++i)
        if (!finished(i))
          depth = std::max(depth, mStates[i].mStack1.size());
      for (int i = 0; i < channels; ++i) {
        PatchState &st = mStates[i];
        if (finished(i) || st.mStack1.size() < depth)
          continue;
        const PatchPosition end = mSegEnd[i];
        PatchPosition pos = mSegStart[i];
        bool ready = true;
        if (!st.mStack1.empty()) {
          pos = st.mStack1.back();
          ready = false;
          again = true;
        } else if ((*pos)->useBlocking()) {
          again = true;
        }
        while (pos != end) {
          Module *m = pos->get();
          const bool connector = m->mType == kConnectorCode;
          // A lone connector in a later part is its input side, so it isn't last even though it
          // ends the segment.
          const bool last = std::next(pos) == end && (pos != mSegStart[i] || mIndex == 0);
          run_single(st, pos, end, connector, last, ready, m->mTrace);
        }
      }
    } catch (const TRNError &e) {
      // Stored and not rethrown, so that the shutdown below still releases and joins the other
      // parts.
      storeError(e.clone());
      mGlobals->mShuttingDown = true;
    } catch (const std::exception &e) {
      try {
        storeError(new TRNError(e.what(), trn_2_103_6::ExcGeneral, -1));
      } catch (...) {
        // Building the message may itself run out of memory; this fallback must not throw out of
        // the handler.
        storeError(new (std::nothrow) TRNError());
      }
      mGlobals->mShuttingDown = true;
    } catch (...) {
      try {
        storeError(new TRNError("PartPatch::run\n Unknown exception caught\n",
                                trn_2_103_6::ExcGeneral, -1));
      } catch (...) {
        storeError(new (std::nothrow) TRNError());
      }
      mGlobals->mShuttingDown = true;
    }

    bool done = true, pending = false;
    for (int i = 0; i < channels; ++i) {
      done = done && finished(i);
      pending = pending || !mStates[i].mStack1.empty();
    }
    if (done) {
      // The later part is joined first; then the earlier one is freed from its connectors and
      // allowed to stop.
      endNext();
      if (mIndex > 0) {
        for (int i = 0; i < channels; ++i)
          if (ThreadConnect *tc = startConnector(i))
            tc->release();
        mGlobals->mParts[mIndex - 1].mHead = true;
      }
      mState = -1;
      throwStored();
      return *this;
    }
    // A part without mHead keeps running during a shutdown until a neighbour sets the flag.
    if ((trn_internal::control_c_count.load() > 0 || mGlobals->mShuttingDown.load()) &&
        mHead.load()) {
      endNext();
      mState = 2;
      throwStored();
      return *this;
    }
    if (cycles > 0)
      --cycles;
    if (cycles == 0 || !again) {
      mState = pending ? 1 : 0;
      return *this;
    }
  }
}

void *run_part_patch_v2(void *arg)
{
  auto *part = static_cast<PartPatch *>(arg);
  // The exchange lets just the first entry record the thread's id.
  if (!part->mStarted.exchange(true))
    part->mThreadId = std::this_thread::get_id();
  part->run(-1);
  return nullptr;
}

void Globals::stopThreads()
{
  // Without a running worker nothing is touched (the patches may be gone).
  if (std::none_of(mParts.begin(), mParts.end(),
                   [](const PartPatch &p) { return p.mThread.joinable(); }))
    return;
  // Every connector is released before the first join, since a worker may be waiting on a
  // connector of any part.
  mShuttingDown = true;
  for (PartPatch &part : mParts) {
    part.mHead = true;
    for (int i = 0; i < static_cast<int>(part.mStates.size()); ++i) {
      if (ThreadConnect *tc = part.closingConnector(i))
        tc->releaseEnd();
      if (ThreadConnect *tc = part.startConnector(i))
        tc->release();
    }
  }
  for (PartPatch &part : mParts)
    if (part.mThread.joinable())
      part.mThread.join();
}
