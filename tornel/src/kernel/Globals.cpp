/*
 * Covers the life of the engine state, the analysis window tables and the estimate of the
 * processing delay. initWindows builds the table of one of two slots on first use and publishes it
 * through an atomic flag, so several threads may ask for it. getMaxDelay then works from the
 * longest window lengths stored there and from the modules found in the patches. reset brings
 * rings, modules and part states back to the start of a run without rebuilding any of them.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"
#include "tornel/util/TRNError.h"

namespace trn_internal {
// Counts interrupts: trn_abort raises it on the first one and leaves through the exit callback
// when it is already nonzero.
std::atomic<int> control_c_count{0};
}

namespace {

// Codes compared for equality with Module::mType in getMaxDelay.
constexpr int kFftAnalyser = 256;
constexpr int kSynthesiser = 1024;
constexpr int kResampler = 1280;

} // namespace

ParametresCanal::ParametresCanal(int input)
    : mInName(input == 0 ? "stdin" : ""),
      mWindowSamples(input == 0 ? 1024 : 0),
      mTrack(input)
{}

Globals::Globals(int, const char *) : P_handle()
{
  for (int t = 0; t < 2; ++t) {
    mVufBpf[t].mZeroGaps = true;
    // The pointer leads into this same object, so it holds only as long as the Globals stays where
    // it was built.
    mChannelParams[t].mChannelList = &mInputChannels[t];
  }
}

// Every channel's output arms the same shared values, once per patch of the
// setup, as construction does; the last channel's first output ends the
// phase for all.
void Globals::OSControl::useStartOS()
{
  // A start value of zero or below, or one equal to the standard, leaves the flag as it is;
  // nothing here sets it back to true.
  if (mAnaStart > 0 && mAnaStart != mAnaStandard)
    mAnaUseStandard = false;
  if (mSynStart > 0 && mSynStart != mSynStandard)
    mSynUseStandard = false;
}

Globals::~Globals()
{
  // The parts hold a pointer to this object, so their threads have to end before its members go.
  stopThreads();
}

void Globals::reset()
{
  mEndOfInput = false;
  mShuttingDown = false;
  for (int s = 0; s < 2; ++s) {
    mPrefilling[s] = false;
    mWrapCount[s] = 0;
    std::fill(mInputRing[s].begin(), mInputRing[s].end(), 0.0f);
  }
  mFramesIn = 0;
  for (Module_Patch *p : mPatches)
    if (p)
      for (refcnt_ptr<Module> &m : p->mModules)
        m->reset();
  for (PartPatch &part : mParts) {
    for (PatchState &st : part.mStates) {
      st.mLastResult = 0;
      st.mStack1.clear();
      // Only the first entry, placed when prepareThreads laid out the segments, survives; entries
      // stacked above it are dropped.
      if (st.mStack2.size() > 1)
        st.mStack2.resize(1);
    }
    part.mHead = false;
    part.mState = 0;
  }
  // Same starting state as after prepareThreads: part 0 alone is the head.
  if (!mParts.empty() && mNumChannels > 0)
    mParts[0].mHead = true;
  mRunOutputCount = 0;
  mRunOutput = nullptr;
  mRunOutputSize = 0;
}

void Globals::initWindows(int slot, double sampleRate)
{
  if (slot < 0 || slot > 1)
    throw trn_2_103_6::InternalError("Globals::initWindows", "window slot out of range", -1);
  // Quick exit without the mutex. The acquire pairs with the release store at the end, so a thread
  // that sees the flag also sees the finished tables.
  if (mWindowsReady[slot].load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(mWindowMutex[slot]);
  // Another thread may have built the slot while this one waited. The mutex already orders the
  // accesses, so a relaxed load is enough.
  if (mWindowsReady[slot].load(std::memory_order_relaxed))
    return;
  const BPTypeE type = slot == 0 ? BP_WINSIZE_0 : BP_WINSIZE_1;
  const double longest = std::rint(mBreakPoints.readBPmaxval(type) * sampleRate);
  const double shortest = std::rint(mBreakPoints.readBPminval(type) * sampleRate);
  // Negated so that NaN fails too.
  if (!(longest >= 2) || !(shortest >= 2))
    throw trn_2_103_6::ParameterError("Globals::initWindows",
                                      "window size of less then a sample requested", -1);
  if (longest > kMaxWindowLength)
    throw trn_2_103_6::ParameterError("Globals::initWindows", "window size too large", -1);
  const int L = static_cast<int>(longest);
  int S = static_cast<int>(shortest);
  // All windows of a slot share the parity of the longest: L = 2205 turns S = 100 into 101. As S
  // and L differ here, S is below L and cannot pass it.
  if ((S & 1) != (L & 1))
    ++S;
  WindowTable &t = mWindowTable[slot];
  const int steps = t.mNumSteps > 0 ? t.mNumSteps : 10;
  // Lengths are spaced evenly in the logarithm: S = 256 and L = 1024 with 2 steps give 256, 512
  // and 1024.
  const double step = (std::log(double(L)) - std::log(double(S))) / steps;
  const int count = S < L ? steps + 1 : 1;
  const char *name = mAnalysisParams[slot].mWindowName.c_str();

  // The windows are built in a local vector, so an exception from init leaves the slot untouched
  // and not ready, and the next call starts over.
  std::vector<SWindow> windows;
  windows.reserve(count);
  for (int k = 1; k <= count; ++k) {
    int len = count == 1 ? L
                         : static_cast<int>(std::min<double>(
                               L, std::rint(std::exp(std::log(double(S)) + (k - 1) * step))));
    if ((len & 1) != (L & 1))
      ++len;
    windows.emplace_back();
    windows.back().init(name, len, 0.0f);
  }
  dorix::DoriXVector<int> lengths;
  for (const SWindow &w : windows)
    lengths.push_back(w.size());
  mWindows[slot].swap(windows);
  mWindowIndex[slot].assign(count, std::vector<int>());
  mWindowLengths[slot] = lengths;
  t.mMaxLength = L;
  t.mMinLength = S;
  t.mLogStep = static_cast<float>(step);
  // Has to be the last write, since readers skip the mutex once they see it.
  mWindowsReady[slot].store(true, std::memory_order_release);
}

// Adds up the analysis, synthesis and resampler delays in samples; the last is also handed back on
// its own in resamplerPart.
int Globals::getMaxDelay(double transCents, double stretch, bool useMax,
                         double &resamplerPart) const
{
  const int limit = mAnalysisParams[0].mTransLimit;
  if (limit != 0)
    transCents = std::min(transCents, 1.0);
  const double r = std::pow(2.0, transCents / 1200.0);
  const double W = std::max(mWindowTable[0].mMaxLength, mWindowTable[1].mMaxLength);
  double e = useMax ? std::max(0.0, mOSControl.analysis()) : mOSControl.mAnaStandard;
  if (!(e > 0) || !std::isfinite(e))
    e = 1.0; // no step stored yet: one frame per window
  // Hop between frames: W = 2048 and e = 8 give 256 samples.
  const double H1 = W / e;
  const double H2 = H1 / (mParams.mDelayDivisor != 0 ? mParams.mDelayDivisor : 1);

  // The first module of each kind supplies its values.
  bool analyser = false, synthesiser = false, resampler = false;
  const Fft *fft = nullptr;
  double n = 0;
  for (const Module_Patch *p : mPatches) {
    if (!p)
      continue;
    for (const refcnt_ptr<Module> &m : p->mModules) {
      switch (m->mType) {
      case kFftAnalyser:
        if (!analyser) {
          const auto *a = dynamic_cast<const Module_Analyseur *>(m.get());
          fft = a ? dynamic_cast<const Fft *>(a->mAnalysisMethod) : nullptr;
        }
        analyser = true;
        break;
      case kSynthesiser:
        synthesiser = true;
        break;
      case kResampler:
        if (!resampler) {
          const auto *r = dynamic_cast<const Module_Resampler *>(m.get());
          n = (r ? r->mHalfLen : 0) + 1; // the kernel's half length, plus one
        }
        resampler = true;
        break;
      default:
        break;
      }
    }
  }

  double analysis = 0, synthesis = 0;
  resamplerPart = 0;
  if (analyser) {
    if (fft) {
      // The peak term: the transient validation holds each frame until the
      // frames of its look-ahead time have come, whole hops of H1 samples.
      const double lookAhead = mMaxLookAhead[fft->mSource == 1 ? 1 : 0];
      // Rounds up to whole hops: 0.01 s at 44100 Hz is 441 samples, which at H1 = 256 becomes 2
      // hops or 512 samples.
      if (lookAhead > 0 && std::isfinite(lookAhead) && fft->mSampleRate > 0)
        analysis += std::ceil(lookAhead * fft->mSampleRate / H1) * H1;
    }
    // The displacement of a classifying analyser: |the value of input 1's
    // text setting| eighths of the longest window.
    double d = 0;
    if (fft && fft->needSinClassification()) {
      const double v = std::strtod(mAnalysisParams[0].mConnectorText.c_str(), nullptr);
      if (std::isfinite(v))
        d = std::fabs(v) * W / 8;
    }
    // Truncating and adding one gives at least one hop: d = 0 with H1 = 256 adds 256 samples.
    if (mParams.mConnectorSetting > 0)
      analysis += (std::trunc((d + 1) / H1) + 1) * H1;
    analysis += W / 2 + 1;
  }
  if (synthesiser) {
    const double rr = resampler && limit != 2 ? r : 1.0;
    synthesis = (W / 2 + 1 + H2) / (stretch * rr);
  }
  if (resampler)
    resamplerPart = (std::trunc((n + 1) / H2) + 1) * H2 / (limit == 2 ? 1.0 : r);
  const double total = analysis + synthesis + resamplerPart;
  // Negated so that a NaN total returns 0; the next test catches infinity and totals too large for
  // the int cast.
  if (!(total >= 0))
    return 0;
  if (total >= static_cast<double>(INT_MAX))
    return INT_MAX;
  return static_cast<int>(total);
}
