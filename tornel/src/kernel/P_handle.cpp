/*
 * Cuts the module chain of each channel at its thread connectors and groups the pieces with the
 * same number into one PartPatch, so that each part can run on a thread of its own. prepareThreads
 * needs the patches complete and chained, and it must run before any part is started. Parts refer
 * to modules by list position and own neither the modules nor the Globals; they own their thread
 * and their stored error.
 */
#include "tornel/kernel/P_handle.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "tornel/data/brkpoint.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr int kConnectorCode = 0x800;
const char kPrepare[] = "<<P_handle::prepareThreads>>\n";

// Looks only at bits 8 to 11 of the type, so 0x300 to 0x3ff all match, whatever the higher bits
// hold.
bool isMixer(const Module *m)
{
  return ((m->mType >> 8) & 0xf) == 3;
}

// The channel beyond which input 2's segment is shared, or the channel count.
int sharedChannel(const Globals &g, int channels)
{
  if (!g.mSecondInput || g.mChannelParams[0].mMono)
    return channels;
  const int second = g.mChannelParams[1].mMono ? 1 : g.mChannelParams[1].mNumChannels;
  // With 6 channels and 2 on the second input the result is 1, so channels 2 to 5 are the ones
  // beyond it. A result equal to the channel count means nothing is shared.
  return second > 0 && second < channels ? second - 1 : channels;
}

} // namespace

// Atomics cannot be copied and are loaded one by one. The thread and mError stay out: a thread has
// a single owner, and two parts holding one mError would both delete it.
PartPatch::PartPatch(const PartPatch &o)
    : mStates(o.mStates),
      mGlobals(o.mGlobals),
      mSegStart(o.mSegStart),
      mSegEnd(o.mSegEnd),
      mClosing(o.mClosing),
      mThreadId(o.mThreadId),
      mIndex(o.mIndex),
      mStarted(o.mStarted.load()),
      mHead(o.mHead.load()),
      mState(o.mState.load()),
      mSharedChannel(o.mSharedChannel)
{}

PartPatch::~PartPatch()
{
  // Destroying a thread that is still joinable would terminate the program.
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

bool P_handle::prepareThreads(Globals *g)
{
  using trn_2_103_6::InternalError;
  const int channels = mNumChannels;
  // A negative count would size the part vectors negatively.
  if (channels <= 0)
    throw InternalError(std::string(kPrepare) + "number of channels equal 0", -1);
  if (g->mPatches.size() < static_cast<std::size_t>(channels))
    throw InternalError(kPrepare, LookupMessage("patch:notrunnable"), -1);
  std::size_t connectors = 0;
  for (int i = 0; i < channels; ++i) {
    const Module_Patch *p = g->mPatches[i];
    if (!p || !p->mChained)
      throw InternalError(kPrepare, LookupMessage("patch:notrunnable"), -1);
    // The channel with the most connectors sets the number of parts; a channel with fewer gets
    // empty segments in the later ones.
    connectors = std::max<std::size_t>(
        connectors,
        std::count_if(p->mModules.begin(), p->mModules.end(),
                      [](const refcnt_ptr<Module> &m) { return m->mType == kConnectorCode; }));
  }
  const int shared = sharedChannel(*g, channels);

  std::vector<PartPatch> parts(connectors + 1);
  for (std::size_t d = 0; d < parts.size(); ++d) {
    PartPatch &part = parts[d];
    part.mStates.resize(channels);
    part.mGlobals = g;
    part.mIndex = static_cast<int>(d);
    part.mSharedChannel = channels;
    part.mHead = d == 0;
    part.mSegStart.resize(channels);
    part.mSegEnd.resize(channels);
    for (int i = 0; i < channels; ++i) {
      std::list<refcnt_ptr<Module>> &chain = g->mPatches[i]->mModules;
      PatchPosition start = chain.begin();
      if (d > 0) {
        const PartPatch &prev = parts[d - 1];
        start = prev.mSegEnd[i];
        // Nothing left of this chain, or the previous segment closed at a
        // connector: this segment begins with it.
        if (prev.mSegStart[i] != prev.mSegEnd[i] && start != chain.begin()) {
          Module *m = std::prev(start)->get();
          if (m->mType == kConnectorCode || start != chain.end()) {
            if (!m->matchesType(ThreadConnect::mThreadConnectID)) {
              std::string text;
              CreateMessageString(text,
                                  "%sexpected thread connector instead of %s at thread junction "
                                  "channel %d thread %d mod %s\n",
                                  kPrepare, m->mName, i, static_cast<int>(d), m->mName);
              throw InternalError(text, -1);
            }
            // The connector belongs to both sides. In a chain A, B, connector, D the first segment
            // is A, B, connector and the second is connector, D.
            start = std::prev(start);
          }
        }
      }
      PatchState &st = part.mStates[i];
      PatchPosition end = start;
      bool first2 = true;
      while (end != chain.end()) {
        Module *m = end->get();
        if (m->mInputIndex == 1 && first2) {
          st.mStack2.push_back(end);
          first2 = false;
        }
        if (isMixer(m)) {
          // The value is the same for all channels, so channel 0 alone records it for the part.
          if (i == 0 && shared < channels)
            part.mSharedChannel = shared;
          if (i > shared)
            st.mStack2.push_back(end);
        }
        // In later parts a connector at the very start is the one taken over from the previous
        // segment, so it must not close this one as well.
        const bool closes = m->mType == kConnectorCode && (end != start || d == 0);
        // Moves on before the break so that the segment end lies one past the closing connector.
        ++end;
        if (closes) {
          if (auto *tc =
                  static_cast<ThreadConnect *>(m->matchesType(ThreadConnect::mThreadConnectID))) {
            tc->prepare();
            part.mClosing = tc;
          }
          break;
        }
      }
      part.mSegStart[i] = start;
      part.mSegEnd[i] = end;
    }
  }
  // Swapping last keeps the old parts intact if anything above throws. The replaced parts are
  // destroyed on return, which joins any threads they still had.
  mParts.swap(parts);
  return true;
}
