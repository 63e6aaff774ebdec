// The FFT analyser's frame pipeline: taking in a raw FFT frame, the order of
// the steps over the frame store, delivery of finished frames and recycling.
#include "tornel/analysis/analyse-fft.h"

#include "analysis/frame_window.h"
#include "analysis/vector_fill.h"

#include <cmath>

#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/FftFrame.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/getminmaxlist.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using trn_internal::emptyVector;
using trn_internal::windowLengthOf;
using trn_internal::zeroFill;

namespace {

// Turns raw FFT frames into analysis frames and moves them through a chain of steps over a shared
// frame store. InitProcessing fills a frame, scales it and finds its peaks and region bounds;
// run_analysis then runs the afp steps in a fixed order. The steps work from their own positions
// in the store, so a frame can wait there until later ones have come in. In direct mode the output
// frame itself takes this path within one call. In look-ahead mode finished frames are copied to
// the output and recycled once no step holds them.
constexpr float kEps = 1.1920929e-7f;

// Copies src into dst scaled by s; dst takes src's length and flags.
template <class V, class W> void copyScaled(V &dst, const W &src, float s)
{
  dst.resize(src.size());
  dst.column = src.column;
  for (int i = 0; i < src.size(); ++i)
    dst[i] = src[i] * s;
}

} // namespace

// A step that has used up the store stands on end(). After a push it has to go back to the newest
// frame, or that frame would be passed over and run_analysis would throw on mOutputIt. Positions
// elsewhere in the store are left as they are.
void Fft::fixFrameIteratorsFromEnd()
{
  if (mFrameStore.empty())
    return;
  const FrameIt end = mFrameStore.end();
  const FrameIt last = std::prev(end);
  for (FrameIt *it : {&mSinClassIt, &mTransClassIt, &mTransDetIt, &mTransSyncIt,
                      &mCurrFrameTransDet, &mTransValidIt, &mPhaseSyncIt, &mPhaseSyncDoneIt,
                      &mVufFinalizeIt, &mEnvEstimIt, &mEnvTransformIt, &mPeakProcIt, &mOutputIt})
    if (*it == end)
      *it = last;
}

// Turns the minima between peaks into region bounds and decides which neighbour gets the bin of
// the minimum. Take minima 0, 5, 12, maxima 3, 8 and no frequencies: if the peak at 3 is the
// louder, the bounds are 0, 6, 13 and bin 5 goes to the left region; otherwise they are 0, 5, 13.
void Fft::adjustMinPos(AnaFrame *ana)
{
  const dorix::DoriXVectorDC<int> &maxPos = ana->mvMaxPos;
  const dorix::DoriXVectorDC<int> &minPos = ana->mvMinPos;
  dorix::DoriXVectorDC<int> &adj = ana->mvRegionBounds;
  adj.resize(minPos.size());
  adj.column = minPos.column;
  for (int i = 0; i < minPos.size(); ++i)
    adj[i] = minPos[i];
  const int P = maxPos.size();
  // P peaks need P + 1 minima around them. With fewer, or with no peak at all, the inner bounds
  // cannot be decided and only the last one is raised.
  if (minPos.size() < P + 1 || P == 0) {
    if (adj.size() > 0)
      adj[adj.size() - 1] += 1;
    return;
  }
  const int N = mFftSize;
  if (ana->mUseFreq && ana->mFre.size() > 0) {
    const float scale = static_cast<float>(N) / static_cast<float>(mSampleRate);
    for (int i = 1; i <= P - 1; ++i) {
      const int m = minPos[i];
      if (m < 0 || m >= ana->mFre.size())
        continue;
      // A frequency below the bin's own place on the scale draws the bin to the left peak. With N
      // = 1024 at 44100 Hz, 420 Hz found at bin 10 lies at 9.75 bins, so the bound becomes 11.
      if (static_cast<float>(m) > ana->mFre[m] * scale && m < maxPos[i])
        adj[i] += 1;
    }
  } else {
    for (int i = 0; i <= P - 2; ++i)
      if (minPos[i + 1] < maxPos[i + 1] && ana->mAmp[maxPos[i]] > ana->mAmp[maxPos[i + 1]])
        adj[i + 1] += 1;
  }
  adj[adj.size() - 1] += 1;
}

void Fft::buildPeakLists(AnaFrame *ana)
{
  getMinMaxLists(ana->mAmp, ana->mvMinPos, ana->mvMaxPos);
  adjustMinPos(ana);
}

// Returns ISEOF after copying the header only, ISZERO for a silent frame whose data are zeroed or
// emptied, and ISACTIV for a filled one. The frame may be a reused one, so parts that this setting
// does not need are emptied as well.
int Fft::InitProcessing(const FftFrame *raw, AnaFrame *ana)
{
  // 1. Header.
  static_cast<FrameHeaderBase &>(ana->fhead) = raw->fhead;
  if (ana->fhead.mHasExt)
    static_cast<FrameHeaderExt &>(ana->fhead) = raw->fhead;
  if (raw->fhead.mEndOfStream)
    return ISEOF;
  // 2. Clear.
  ana->clearData();
  const int W = windowLengthOf(*raw);
  if (W > mFftSize)
    MessageDie(LookupMessage("analyse-fft:windowtoobig"), W, mFftSize);
  // Only bits 8 to 12 select the layout; flags in other bits of mOutputCode do not reach the
  // switch.
  const int code = mOutputCode & 0x1f00;
  const bool keepReass = mVuSinMix.mBound || mTransProcessing;
  const bool withDD = mTDMode == 5;
  // 3. Silent frame.
  if (raw->mZero) {
    ana->mZero = true;
    if (code == CODE_LINAMPFREQ || code == CODE_LINAMPFREQPS) {
      ana->mFre.resize(ana->mAmp.length);
      zeroFill(ana->mFre);
    }
    if (keepReass) {
      ana->initReassT(withDD);
      zeroFill(ana->mReassT);
      zeroFill(ana->mReassTDD);
    } else if (ana->mHasReassT) {
      emptyVector(ana->mReassT);
      emptyVector(ana->mReassTDD);
      ana->mHasReassT = false;
    }
    ana->clearData();
    ana->mZero = true;
    ana->mWinEnerNorm = raw->mEnergyNorm;
    ana->fhead.mTransientFlag = false;
    emptyVector(ana->fhead.mvExtCplx);
    emptyVector(ana->fhead.mvExtFloatA);
    emptyVector(ana->mvMaxPos);
    emptyVector(ana->mvMinPos);
    emptyVector(ana->mvRegionBounds);
    if (needCplxWithTrend()) {
      ana->mvOriCplx.resize(ana->mBD.size() / 2);
      zeroFill(ana->mvOriCplx);
      ana->mOriCplxRefPos = -1;
    }
    for (int i = 0; i < ana->mBD.size(); ++i)
      ana->mBD[i] = 0.0f;
    ana->mvEnv.values().resize(0);
    return ISZERO;
  }
  // 4. Normalisation.
  ana->mWinEnerNorm = raw->mEnergyNorm;
  ana->mZero = false;
  float s = 1.0f;
  ana->mNormalised = false;
  // Both flags must be set for the frame to be scaled; otherwise s stays 1 and the values pass
  // through unchanged.
  if (mOwner->mSpecNormFlagA && mOwner->mSpecNormFlagB) {
    ana->mNormalised = true;
    s = raw->fhead.mWinNormFact;
  }
  // 5. Complex spectrum with its trend.
  if (needCplxWithTrend()) {
    copyScaled(ana->mvOriCplx, raw->mFftCplxTrend, s);
    ana->mOriCplxRefPos = -1;
  }
  // 6. Time reassignment.
  if (keepReass) {
    ana->initReassT(withDD);
    const int half = ana->mReassT.size();
    for (int i = 0; i < half && i < raw->mTimeReass.size(); ++i)
      ana->mReassT[i] = raw->mTimeReass[i] * s;
    if (withDD)
      for (int i = 0; i < ana->mReassTDD.size() && i < raw->mTimeReassD.size(); ++i)
        ana->mReassTDD[i] = raw->mTimeReassD[i];
  } else if (ana->mHasReassT) {
    emptyVector(ana->mReassT);
    emptyVector(ana->mReassTDD);
    ana->mHasReassT = false;
  }
  // 7. By output code.
  switch (code) {
  case CODE_COMPLEX: {
    const int n = std::min(ana->mBD.size() / 2, raw->mFftCplx.size());
    for (int k = 0; k < n; ++k) {
      ana->mBD[2 * k] = raw->mFftCplx[k].real() * s;
      ana->mBD[2 * k + 1] = raw->mFftCplx[k].imag() * s;
    }
    break;
  }
  case CODE_LINAMPPHASE:
  case CODE_LINAMPFREQ:
  case CODE_LINAMPFREQPS: {
    const int n = std::min(ana->mBD.size(), raw->mAmpPha.size());
    for (int i = 0; i < n; i += 2) {
      // Even places hold amplitudes and take the scale, odd places hold phases and must not. The
      // inner test covers an odd n, where the last amplitude has no partner.
      ana->mBD[i] = raw->mAmpPha[i] * s;
      if (i + 1 < n)
        ana->mBD[i + 1] = raw->mAmpPha[i + 1];
    }
    if (code == CODE_LINAMPPHASE) {
      if (mTransProcessing || mVuSinMix.mBound || mRndForce)
        buildPeakLists(ana);
      break;
    }
    ana->mFre.resize(raw->mFre.size());
    for (int i = 0; i < raw->mFre.size(); ++i)
      ana->mFre[i] = raw->mFre[i];
    // Must be set, with mFre filled, before the peak lists are built, because adjustMinPos chooses
    // its rule by it.
    ana->mUseFreq = true;
    buildPeakLists(ana);
    break;
  }
  default:
    MessageDie("\n*** ERROR: %s\n", LookupMessage("analyse-fft:badffttype"));
  }
  // 8. Envelope: none without an envelope processor.
  if (!mEnvProcessor ||
      (mEnvOnlyForTransposition && !(std::fabs(raw->fhead.mEnvTransFactor - 1.0) > kEps)))
    ana->mvEnv.values().resize(0);
  else
    prepareEnvelopeWarp(ana, raw);
  return ISACTIV;
}

void Fft::keepUnpushed(AnaFrame *f, bool recycled)
{
  if (recycled) {
    // Still the first free node's element: only the lock goes.
    mFrameStore.mLocked = false;
    return;
  }
  // A newly allocated frame is in no list yet; adding it to the free list lets a later call reuse
  // it.
  mFrameStore.mRecycled.push_back(f);
  ++mFrameStore.mNumRecycled;
}

// A null inFrame skips the intake and only moves stored frames on. ISLOOP says that another
// finished frame can be fetched, ISACTIV that the one delivered was the last ready, and ISSKIP
// that none was. Once mFinished is set, further calls only report the end.
int Fft::run_analysis(DataFrame *inFrame, DataFrame *out)
{
  if (mFinished) {
    out->fhead.mEndOfStream = true;
    return ISEOF;
  }
  Globals *g = globals();
  const FftFrame *in = static_cast<const FftFrame *>(inFrame);
  if (in) {
    const int W = windowLengthOf(*in);
    if (W > mFftSize)
      MessageDie(LookupMessage("analyse-fft:windowtoobig"), W, mFftSize);
    if (!mLookAhead) {
      // Direct mode: the output frame passes every step at once.
      AnaFrame *ana = static_cast<AnaFrame *>(out);
      const int r = InitProcessing(in, ana);
      if (r == ISEOF) {
        mFinished = true;
        return ISEOF;
      }
      const FrameIt it = mFrameStore.push_back(ana);
      mSinClassIt = it;
      afpClassifySinusoids();
      // Steps that this mode leaves out are parked on end(); those that run get their position set
      // just before the call.
      setPositions(mFrameStore.end());
      if (mOutputCode == CODE_LINAMPFREQPS) {
        mPhaseSyncIt = it;
        afpPhaseSync();
        mPhaseSyncDoneIt = mPhaseSyncIt;
      }
      if (ana->mvEnv.values().size() != 0) {
        mEnvEstimIt = mEnvTransformIt = it;
        afpModifyEnv();
      }
      mPeakProcIt = it;
      afpProcessPeaks();
      // The output frame was only lent to the store, so it is taken out again before the return,
      // and the positions that pointed to it are reset.
      mFrameStore.recycle_front();
      setPositions(mFrameStore.end());
      if (out->fhead.mEndOfStream) {
        mFinished = true;
        return ISEOF;
      }
      return r;
    }
    // Look-ahead mode: a frame of the store for the new spectrum.
    const bool recycled = mFrameStore.take_recycled() != nullptr;
    AnaFrame *f = takeFrame();
    f->mWriterType = out->mWriterType;
    f->mWriter = out->mWriter;
    f->mReaders = out->mReaders;
    f->mConnLimit = out->mConnLimit;
    if (mDemodInput)
      mDemodInput->assignTo(*in, true); // the block for the demodulation
    const int r = InitProcessing(in, f);
    // The store keeps one closing frame at its end: a further end of stream is not pushed behind
    // it.
    if (r == ISEOF && !mFrameStore.empty() && mFrameStore.back()->fhead.mEndOfStream)
      keepUnpushed(f, recycled);
    else
      mFrameStore.push_back(f);
    if (mOwner->mIsFresh) {
      // On the first run the steps start at the frame just pushed, past the placeholder from
      // placeFirstFrame.
      setPositions(std::prev(mFrameStore.end()));
      std::vector<Fft *> &table = mSource == 1 ? g->mFftAnalysers2 : g->mFftAnalysers;
      if (static_cast<int>(table.size()) <= mChannel)
        MessageDie("fft analysis connect: global transinfo not properly initialized %d >= %d \n",
                   mChannel, static_cast<int>(table.size()));
      table[static_cast<std::size_t>(mChannel)] = this;
    } else {
      fixFrameIteratorsFromEnd();
    }
    afpClassifySinusoids();
    afpClassifyTransPeaks();
  }
  // Common tail.
  const FrameIt end = mFrameStore.end();
  // end() stands for no hold, since it cannot equal the first frame of a store that is not empty.
  FrameIt holdTransDet = end, holdTransValid = end, holdPhase = end;
  const bool single = g->mChannelParams[0].mSingleChannel || g->mNumChannels < 2;
  bool icps = (mIcpsMaxBin > 0 || (mTransProcessing && !mIcpsNoTransSync)) && !single &&
              mPhaseSyncIt != end && !(*mPhaseSyncIt)->fhead.mEndOfStream;
  if (mSource == 1) {
    const ParametresCanal &c2 = g->mChannelParams[1];
    icps = icps && !c2.mMono && c2.mNumChannels > 1;
  }
  if (icps) {
    FrameIt limit = end;
    const FrameIt r = afpSyncAllChannels(limit);
    // Stops before the output while the channels synchronise; a later call without input goes on
    // past this point.
    if (in)
      return ISSYNC;
    holdPhase = r;
  } else {
    holdTransDet = afpTransdetect(false);
    mTransSyncIt = mTransDetIt;
    holdTransValid = afpMoveCurrFrameTransDet();
    holdPhase = afpPhaseSync();
    mPhaseSyncDoneIt = mPhaseSyncIt;
  }
  const FrameIt holdVuf = afpFinalizeVUF();
  const FrameIt holdEnv = afpModifyEnv();
  const FrameIt holdPeaks = afpProcessPeaks();
  // Output.
  if (mOutputIt == mFrameStore.end())
    throw trn_2_103_6::InternalError("Fft::run_analysis::error",
                                     "output iterator reached end of frame store", -1);
  int status;
  AnaFrame *F = *mOutputIt;
  if (F->fhead.mEndOfStream) {
    if (mOutputIt != mPeakProcIt)
      ++mOutputIt;
    out->fhead.mEndOfStream = true;
    status = ISEOF;
  } else if (mOutputIt == mPeakProcIt) {
    status = ISSKIP;
  } else {
    // Moved on before the status is chosen, so that the comparison below tells whether a further
    // frame is ready.
    ++mOutputIt;
    out->assignTo(*F, true);
    if (out->fhead.mEndOfStream)
      status = ISEOF;
    else
      status = mOutputIt == mPeakProcIt ? ISACTIV : ISLOOP;
  }
  // Recycling.
  const FrameIt holds[] = {holdTransDet, holdTransValid, holdPhase, holdVuf, holdEnv, holdPeaks};
  // Frames leave from the front only, up to the output position or the first held one. With output
  // at frame 3 and a hold on frame 1, frame 0 is recycled while 1 and 2 stay.
  while (!mFrameStore.empty() && mFrameStore.begin() != mOutputIt) {
    const FrameIt first = mFrameStore.begin();
    bool held = false;
    for (const FrameIt &h : holds)
      held = held || h == first;
    if (held)
      break;
    mFrameStore.recycle_front();
  }
  if (status == ISEOF)
    mFinished = true;
  return status;
}
