// Phase synchronisation across the channels of one source: the transient
// states of the frames that stand at the same time are merged, every
// channel's own phase synchronisation runs, and below an upper frequency
// a peak of one channel that meets a louder peak of another is coded to
// follow that channel's phases bin by bin. The loudest frame of each time
// step becomes the shape master.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Plus kOpen marks an end that is not known yet, minus kOpen a start or hold time that is not
// known; mergeTransientStates leaves such starts and ends out of the common times.
constexpr double kOpen = 4.611686018427388e18; // 2^62
// Differs from the codes of up to 128 channels, and being non-zero it still counts as coded while
// the chains are searched.
constexpr signed char kDropped = -128;         // a code marked for removal

std::vector<Fft *> &tableOf(Globals *g, int source)
{
  return source == 1 ? g->mFftAnalysers2 : g->mFftAnalysers;
}

// The region bounds of a frame's peaks.
const dorix::DoriXVectorDC<int> &boundsOf(const AnaFrame &f)
{
  return f.mvRegionBounds.length > 0 ? f.mvRegionBounds : f.mvMinPos;
}

bool hasNext(const Fft &a, Fft::FrameIt it)
{
  return it != a.mFrameStore.end() && std::next(it) != a.mFrameStore.end();
}

// The neutral state: no flag set, a mask as long as the pending one but without marked bins, and
// an open end. decayState and restartState build on it, so they set their own values afterwards.
void clearState(AnaFrame &f)
{
  f.mTransAttack = f.mTransOver = f.mTransDecay = f.mTransRestart = false;
  f.mTransStartTime = 0;
  f.mTransEndTime = kOpen;
  f.mTransHoldTime = -kOpen;
  f.mvTransientBins.resize(f.mPendingTransMask.length);
  for (int k = 0; k < f.mvTransientBins.length; ++k)
    f.mvTransientBins[k] = false;
  f.mTransStrength = 0;
  f.mTransPeakAmp = 0;
  f.mTransAfterSilence = false;
}

// State for a frame in the middle of a transient whose own start is unknown; the start of -kOpen
// keeps it out of the minimum taken in mergeTransientStates.
void decayState(AnaFrame &f)
{
  clearState(f);
  f.mTransStartTime = -kOpen;
  f.mTransEndTime = kOpen;
  f.mTransHoldTime = -kOpen;
  f.mTransDecay = true;
}

void restartState(AnaFrame &f)
{
  // clearState overwrites the hold time, so it is saved first.
  const double hold = f.mTransHoldTime;
  clearState(f);
  f.mTransStartTime = f.fhead.mOrigTime;
  f.mTransHoldTime = hold;
  f.mTransEndTime = kOpen;
  f.mvTransientBins.resize(f.mPendingTransMask.length);
  f.mvTransientBins.column = f.mPendingTransMask.column;
  for (int k = 0; k < f.mPendingTransMask.length; ++k)
    f.mvTransientBins[k] = f.mPendingTransMask[k];
  f.mTransAttack = true;
}

bool anyTransient(const AnaFrame &f, int from, int to)
{
  for (int k = std::max(from, 0); k < to && k < f.mvTransientBins.length; ++k)
    if (f.mvTransientBins[k])
      return true;
  return false;
}

float ampAt(const AnaFrame &f, int k)
{
  return k >= 0 && k < f.mAmp.length ? f.mAmp[k] : 0.0f;
}

} // namespace

// Merges the transient states of the frames at the analysers' transient
// positions, writing the carried state into each channel's next frame.
void Fft::mergeTransientStates(std::vector<Fft *> &A, int nc)
{
  // What happens to one channel depends on all of them, so this pass only counts and gathers
  // times, and the second pass changes the flags.
  int nEnd = 0, numAttackAndRestart = 0, numAttack = 0;
  bool allInTransient = true;
  double start = kOpen, end = -kOpen;
  for (int c = 0; c < nc; ++c) {
    const AnaFrame &cur = **A[c]->mTransSyncIt;
    if (cur.mTransOver) {
      ++nEnd;
      numAttackAndRestart += cur.mTransAttack ? 1 : 0;
    }
    numAttack += cur.mTransAttack ? 1 : 0;
    // Open times are skipped: with starts of 1.20, 1.25 and -kOpen the common start is 1.20. The
    // latest known end is found in the same way.
    if (cur.mTransOver || cur.mTransDecay) {
      if (cur.mTransStartTime > -kOpen)
        start = std::min(start, cur.mTransStartTime);
      if (cur.mTransEndTime < kOpen)
        end = std::max(end, cur.mTransEndTime);
    } else {
      allInTransient = false;
    }
  }
  for (int c = 0; c < nc; ++c) {
    Fft &a = *A[c];
    AnaFrame &cur = **a.mTransSyncIt;
    AnaFrame *next = hasNext(a, a.mTransSyncIt) ? *std::next(a.mTransSyncIt) : nullptr;
    // Channels that end or decay all stop on this frame with the common times. If one of them also
    // attacks again, the following frames restart or decay, otherwise they are cleared.
    if (nEnd > 0 && allInTransient) {
      // All channels end together.
      cur.mTransStartTime = start;
      cur.mTransEndTime = end;
      if (!next)
        continue;
      // A channel that is merely decaying has to lose its attack flag here, or it would run into
      // the MessageDie branch below.
      if (numAttackAndRestart == 0 && !cur.mTransOver)
        cur.mTransAttack = false;
      if (numAttackAndRestart > 0) {
        if (next->mTransAttack)
          restartState(*next);
        else
          decayState(*next);
      } else if (cur.mTransAttack) {
        MessageDie("syncAllFrames:: the impossible happend current frames should be cleared, "
                   "report this as a bug with your sndfile and the parameter settings \n");
      } else {
        clearState(*next);
      }
      cur.mTransOver = true;
      cur.mTransDecay = false;
    } else if (numAttackAndRestart > 0) {
      // Some channel restarts.
      if (!cur.mTransAttack && !cur.mTransDecay && !cur.mTransOver)
        throw trn_2_103_6::InternalError("Fft::afpSyncAllChannels::The impossible happended -- "
                                         "detected AttackAndRestartwith out a valid restart",
                                         -1);
      // One channel ends and attacks in the same frame while another only attacks. An ending
      // channel goes on to decay unless it is itself attacking, a decaying one is ended first and
      // then decays again in its next frame, and one that only attacks is marked as restarting.
      if (cur.mTransOver) {
        if (next && cur.mTransAttack)
          next->mTransDecay = false;
        else if (next)
          decayState(*next);
      } else if (cur.mTransDecay) {
        cur.mTransOver = true;
        cur.mTransDecay = false;
        if (next)
          decayState(*next);
      } else {
        cur.mTransRestart = true;
      }
    } else if (numAttack > 0) {
      // Some channel attacks: the others follow it.
      if (cur.mTransAttack && cur.mTransOver)
        throw trn_2_103_6::InternalError("Fft::afpSyncAllChannels",
                                         "the impossible happened currFrame is attack/restart "
                                         "frame and numAttackAndRestart is == 0?",
                                         -1);
      if (cur.mTransAttack)
        continue;
      // An attack elsewhere cancels this channel's end: the end turns into a decay and the next
      // frame is extended from it.
      if (cur.mTransOver) {
        cur.mTransOver = false;
        cur.mTransDecay = true;
        cur.mTransRestart = false;
        if (next)
          next->extendState(cur, a.mTransDetBand, false, !a.mTransPreserve);
      } else if (!cur.mTransDecay) {
        // A channel outside any transient joins as decaying with open times; its next frame gets
        // the same state with no bin flagged.
        cur.mTransHoldTime = -kOpen;
        cur.mTransStartTime = -kOpen;
        cur.mTransEndTime = kOpen;
        cur.mTransAfterSilence = false;
        cur.mTransAttack = false;
        cur.mTransDecay = true;
        if (next) {
          next->mTransAttack = false;
          next->mTransOver = cur.mTransOver;
          next->mTransDecay = cur.mTransDecay;
          next->mTransRestart = cur.mTransRestart;
          next->mTransStartTime = cur.mTransStartTime;
          next->mTransEndTime = cur.mTransEndTime;
          next->mTransHoldTime = cur.mTransHoldTime;
          next->mTransStrength = cur.mTransStrength;
          next->mTransPeakAmp = cur.mTransPeakAmp;
          next->mTransAfterSilence = cur.mTransAfterSilence;
          for (int k = 0; k < next->mvTransientBins.length; ++k)
            next->mvTransientBins[k] = false;
        }
      }
    }
  }
}

Fft::FrameIt Fft::afpSyncAllChannels(FrameIt &limit)
{
  // 1. The frame before the phase synchronisation's position.
  FrameIt result = mPhaseSyncIt;
  if (result != mFrameStore.begin() && result != mFrameStore.end() &&
      !(*result)->fhead.mEndOfStream)
    --result;
  // 2. Only the last channel's analyser works, for all of them.
  const int nc = mNumChannels;
  std::vector<Fft *> &A = tableOf(globals(), mSource);
  bool complete = mChannel == nc - 1 && static_cast<int>(A.size()) >= nc;
  for (int c = 0; complete && c < nc; ++c)
    complete = A[static_cast<std::size_t>(c)] != nullptr;
  if (!complete) {
    limit = mTransValidIt;
    return result;
  }
  Fft &A0 = *A[0];
  // 3. The transient states, one time step at a time.
  while (A0.mTransSyncIt != A0.mTransClassIt && A0.mTransSyncIt != A0.mFrameStore.end()) {
    for (int c = 0; c < nc; ++c)
      A[c]->afpTransdetect(!mChannelTransDetect);
    if (!mTransProcessing) {
      for (int c = 0; c < nc; ++c) {
        Fft &a = *A[c];
        a.mTransDetIt = a.mTransSyncIt = a.mCurrFrameTransDet = a.mTransValidIt = a.mTransClassIt;
      }
    } else {
      // The merging has caught up with the detection, so nothing more can be done until further
      // frames are detected.
      if (A0.mTransSyncIt == A0.mTransDetIt)
        break;
      if (mChannelTransDetect) {
        for (int c = 0; c < nc; ++c) {
          A[c]->mTransSyncIt = A[c]->mTransDetIt;
          A[c]->afpMoveCurrFrameTransDet();
        }
      } else {
        bool inStep = true;
        // Merging needs a frame at the same step in each channel, as mergeTransientStates
        // dereferences the positions unchecked.
        for (int c = 0; c < nc; ++c)
          inStep = inStep && A[c]->mTransSyncIt != A[c]->mTransDetIt &&
                   A[c]->mTransSyncIt != A[c]->mFrameStore.end();
        if (!inStep)
          break;
        mergeTransientStates(A, nc);
        for (int c = 0; c < nc; ++c)
          ++A[c]->mTransSyncIt;
        moveSyncFrameTransDet(A);
      }
    }
    limit = mTransValidIt;
  }
  limit = mTransValidIt;
  // 4. Each channel's own phase synchronisation.
  if (A0.mPhaseSyncDoneIt == A0.mTransValidIt)
    return result;
  // All channels are phase-synchronised before any coding, since syncPhaseStereoPeaks reads
  // mvBinPhaseSync of both frames of a pair.
  for (int c = 0; c < nc; ++c) {
    const FrameIt r = A[c]->afpPhaseSync();
    if (c == mChannel)
      result = r;
  }
  // 5. The inter-channel coding, one time step at a time.
  auto behind = [](const Fft &a) {
    // mPhaseSyncDoneIt trails mPhaseSyncIt and marks the first frame whose inter-channel coding is
    // still due.
    return a.mPhaseSyncDoneIt != a.mPhaseSyncIt && a.mPhaseSyncDoneIt != a.mFrameStore.end();
  };
  if (mIcpsMaxBin > 0) {
    bool inStep = true;
    while (inStep) {
      for (int c = 0; c < nc; ++c)
        inStep = inStep && behind(*A[c]);
      if (!inStep)
        break;
      mIcpsFrames.resize(static_cast<std::size_t>(nc));
      for (int c = 0; c < nc; ++c)
        mIcpsFrames[static_cast<std::size_t>(c)] = *A[c]->mPhaseSyncDoneIt;
      interChannelStep();
      for (int c = 0; c < nc; ++c)
        ++A[c]->mPhaseSyncDoneIt;
    }
  }
  // The later steps go on up to the phase synchronisation.
  for (int c = 0; c < nc; ++c)
    A[c]->mPhaseSyncDoneIt = A[c]->mPhaseSyncIt;
  return result;
}

void Fft::interChannelStep()
{
  const int nc = static_cast<int>(mIcpsFrames.size());
  const int nl = mIcpsChannels.size();
  // 1. Fresh codings; a frame at the end of the input or without data
  // takes part without peaks.
  for (AnaFrame *f : mIcpsFrames)
    f->mvBinChannelSync.resize(0);
  // mIcpsFrames is indexed by channel, while l counts the entries of mIcpsChannels; this
  // translates between the two.
  auto frameOf = [this](int l) -> AnaFrame & {
    return *mIcpsFrames[static_cast<std::size_t>(mIcpsChannels[l])];
  };
  auto usable = [](const AnaFrame &f) {
    // codePair reads the bound after each peak, so one bound more than peaks is required.
    return !f.fhead.mEndOfStream && !f.mZero && f.mvMaxPos.length > 0 &&
           boundsOf(f).length > f.mvMaxPos.length;
  };
  for (int l = 0; l < nl; ++l)
    if (mIcpsChannels[l] < 0 || mIcpsChannels[l] >= nc)
      return;
  // 2. The single master: the most energy up to the last synchronised bin.
  int master = 0;
  if (mIcpsSingleMaster && nl > 1) {
    // Starting at -1 lets a silent first channel still become master; equal sums keep the earlier
    // one.
    double best = -1;
    for (int l = 0; l < nl; ++l) {
      const AnaFrame &f = frameOf(l);
      double e = 0;
      for (int k = 1; k <= mIcpsMaxBin && k < f.mAmp.length; ++k)
        e += f.mAmp[k];
      if (e > best) {
        best = e;
        master = l;
      }
    }
  }
  // 3. The shape master candidate: the frame with the most energy.
  int shape = -1;
  // Starting at 0 means that silent frames alone yield no shape master.
  double bestW = 0;
  for (int l = 0; l < nl; ++l) {
    AnaFrame &f = frameOf(l);
    if (!f.fhead.mHasExt)
      f.fhead.throwError("reset shape master", "cannot retrieve extended header info\n");
    f.fhead.mShapeMaster = false;
    double W = 0;
    for (int k = 0; k < f.mAmp.length; ++k)
      W += f.mAmp[k];
    if (W > bestW) {
      bestW = W;
      shape = l;
    }
  }
  // 4. The pairs.
  for (int la = 0; la < nl; ++la) {
    int first = la + 1, last = nl;
    // Each other channel meets the single master once: with four channels and master 2 the pairs
    // are (0, 2), (1, 2) and (2, 3).
    if (mIcpsSingleMaster && la != master) {
      if (la > master)
        continue;
      first = master;
      last = master + 1;
    }
    for (int lb = first; lb < last; ++lb) {
      const AnaFrame &FA = frameOf(la), &FB = frameOf(lb);
      if (usable(FA) && usable(FB))
        codePair(la, lb, mIcpsSingleMaster ? master : -1);
    }
  }
  // 5. The shape master.
  if (shape >= 0) {
    AnaFrame &f = frameOf(shape);
    if (!f.fhead.mHasExt)
      f.fhead.throwError("set shape master", "cannot retrieve extended header info\n");
    f.fhead.mShapeMaster = true;
  }
  // 6. Chains: a region that follows a channel which itself follows another
  // channel there loses its coding.
  if (mIcpsSingleMaster || nl <= 2)
    return;
  // If channel 0 carries code 1 it follows channel 1; when channel 1 has any code in its own
  // region around that bin, the coding of channel 0's region is dropped.
  for (int l = 0; l < nl; ++l) {
    const int c = mIcpsChannels[l];
    AnaFrame &fc = *mIcpsFrames[static_cast<std::size_t>(c)];
    dorix::DoriXVectorDC<signed char> &code = fc.mvBinChannelSync;
    const dorix::DoriXVectorDC<int> &bc = fc.mvRegionBounds;
    int r = 0;
    while (r < code.length) {
      const int v = code[r];
      const int g = c + v;
      if (v == 0 || v == kDropped || g < 0 || g >= nc) {
        ++r;
        continue;
      }
      const AnaFrame &fg = *mIcpsFrames[static_cast<std::size_t>(g)];
      const dorix::DoriXVectorDC<int> &bg = fg.mvRegionBounds;
      bool chained = false;
      for (int j = 0; j + 1 < bg.length; ++j) {
        if (bg[j] <= r && r < bg[j + 1]) {
          const int hi = std::min(bg[j + 1], fg.mvBinChannelSync.length);
          // Dropped codes still count here, so the outcome does not depend on the order of the
          // channels. They turn into 0 only after the whole search.
          for (int k = std::max(bg[j], 0); k < hi && !chained; ++k)
            chained = fg.mvBinChannelSync[k] != 0;
          break;
        }
      }
      if (!chained) {
        ++r;
        continue;
      }
      int lo = r, hi = r + 1;
      for (int j = 0; j + 1 < bc.length; ++j) {
        if (bc[j] <= r && r < bc[j + 1]) {
          lo = std::max(bc[j], 0);
          hi = std::min(bc[j + 1], code.length);
          break;
        }
      }
      for (int k = lo; k < hi; ++k)
        if (code[k] == v)
          code[k] = kDropped;
      r = std::max(hi, r + 1);
    }
  }
  for (int l = 0; l < nl; ++l) {
    dorix::DoriXVectorDC<signed char> &code =
        mIcpsFrames[static_cast<std::size_t>(mIcpsChannels[l])]->mvBinChannelSync;
    for (int k = 0; k < code.length; ++k)
      if (code[k] == kDropped)
        code[k] = 0;
  }
}

// Walks the peak lists of two listed channels and codes the matching peaks
// of the quieter one (with a single master: of the one that is not it).
void Fft::codePair(int la, int lb, int master)
{
  const int ca = mIcpsChannels[la], cb = mIcpsChannels[lb];
  const AnaFrame &FA = *mIcpsFrames[static_cast<std::size_t>(ca)];
  const AnaFrame &FB = *mIcpsFrames[static_cast<std::size_t>(cb)];
  const dorix::DoriXVectorDC<int> &PA = FA.mvMaxPos, &PB = FB.mvMaxPos;
  const dorix::DoriXVectorDC<int> &BA = boundsOf(FA), &BB = boundsOf(FB);
  const bool transients = FA.mTransAttack || FA.mTransDecay || FB.mTransAttack || FB.mTransDecay;
  int ja = 0, jb = 0;
  // Both lists ascend, so they are walked like a merge, moving on in the list whose peak is lower.
  while (ja < PA.length && jb < PB.length) {
    const int a = PA[ja], loA = BA[ja], hiA = BA[ja + 1];
    const int b = PB[jb], loB = BB[jb], hiB = BB[jb + 1];
    if (std::max(a, b) >= mIcpsMaxBin)
      break;
    // Peaks match when each lies strictly inside the other's region. Peak 15 with bounds 10 and 20
    // matches peak 16 with bounds 12 and 22, and the common bins are 12..19.
    if (loB < a && a < hiB && loA < b && b < hiA) {
      int i = std::max(loA, loB);
      const int last = std::min(hiA, hiB);
      // A peak that is not a finite number decides nothing.
      const bool finite = std::isfinite(ampAt(FA, a)) && std::isfinite(ampAt(FB, b));
      if (finite && i < last &&
          !(transients && (anyTransient(FA, i, last) || anyTransient(FB, i, last)))) {
        // With a fixed master loudness plays no part; when masters are chosen freely, a tie goes
        // to A.
        const bool aMaster = master >= 0 ? la == master : ampAt(FA, a) >= ampAt(FB, b);
        const AnaFrame &M = aMaster ? FA : FB, &S = aMaster ? FB : FA;
        const int cm = aMaster ? ca : cb, cs = aMaster ? cb : ca;
        const int jm = aMaster ? ja : jb, js = aMaster ? jb : ja;
        const int m = aMaster ? a : b, s = aMaster ? b : a;
        const int loM = aMaster ? loA : loB, loS = aMaster ? loB : loA;
        const int hiS = aMaster ? hiB : hiA;
        // The first common bin is a region boundary. It is given up when the slave is at least as
        // loud there, or when the slave's or the master's region begins at this bin and that
        // channel's next lower peak is at least as loud as the matched one.
        if (ampAt(S, i) >= ampAt(M, i) ||
            (js > 0 && loS >= loM && ampAt(S, S.mvMaxPos[js - 1]) >= ampAt(S, s)) ||
            (jm > 0 && loM >= loS && ampAt(M, M.mvMaxPos[jm - 1]) >= ampAt(M, m)))
          ++i;
        // last is exclusive. At the upper edge just one bin is given up, and a range left empty by
        // the trimming codes nothing.
        int e = last - 1;
        if (ampAt(S, e) >= ampAt(M, e))
          e = last - 2;
        if (i <= e)
          syncPhaseStereoPeaks(dorix::Range<int>(i, e), PeakId{cm, m}, PeakId{cs, s}, loS, hiS);
      }
    }
    if (hiA < b || a < b) {
      ++ja;
    } else if (b < a || hiB < a) {
      ++jb;
    } else {
      // Both peaks share a bin, so the list whose next peak comes sooner moves on. With next peaks
      // at 30 in A and 34 in B, A moves, and its peak at 30 is then compared with the same B peak
      // again.
      const bool aNext = ja + 1 < PA.length, bNext = jb + 1 < PB.length;
      if (aNext && (!bNext || PB[jb + 1] >= PA[ja + 1]))
        ++ja;
      else
        ++jb;
    }
  }
}

void Fft::syncPhaseStereoPeaks(const dorix::Range<int> &range, PeakId master, PeakId slave, int lo,
                               int hi)
{
  AnaFrame &M = *mIcpsFrames[static_cast<std::size_t>(master.mChannel)];
  AnaFrame &S = *mIcpsFrames[static_cast<std::size_t>(slave.mChannel)];
  if (M.mvBinPhaseSync.length == 0 || S.mvBinPhaseSync.length == 0)
    throw trn_2_103_6::InternalError(
        "Fft::syncPhaseStereoPeaks",
        "inter-channel phase synchronisation requires the intra-channel phase synchronisation; "
        "this is a bug, please report the command line to the maintainers\n",
        -1);
  if (mIcpsChannels.size() >= 3 && hi >= S.mvBinChannelSync.length)
    hi = S.mvBinChannelSync.length;
  for (AnaFrame *f : {&S, &M}) {
    const int old = f->mvBinChannelSync.length;
    if (old < range.end + 1) {
      f->mvBinChannelSync.resize(range.end + 1);
      for (int k = old; k <= range.end; ++k)
        f->mvBinChannelSync[k] = 0;
    }
  }
  if (!M.mWriter || !S.mWriter)
    throw trn_2_103_6::InternalError(
        "Fft::syncPhaseStereoPeaks::error Writer pointer is undefined\n", -1);
  auto codeAt = [](const AnaFrame &f, int k) {
    return k >= 0 && k < f.mvBinPhaseSync.length ? f.mvBinPhaseSync[k] : 0;
  };
  bool checked = false;
  for (int k = range.start; k <= range.end; ++k) {
    // A slave bin that already follows a peak of its own channel gets no second source; only bins
    // with offset 0, such as the peak itself, can take the other channel's phase.
    if (codeAt(S, k) != 0)
      continue;
    const int d = codeAt(M, k);
    // A master bin that follows a peak outside the common range is no source either. With the
    // range 12..19, d = 9 at bin 12 points to 21, so bin 12 is left out.
    if (d != 0 && (k + d < range.start || k + d > range.end))
      continue;
    // Asked just before the first code is written, so that an earlier coding is not erased for a
    // range without codable bins.
    if (!checked) {
      if (!replaceICPSMasterPeak(range, master, M, slave, S, lo, hi))
        return;
      checked = true;
    }
    // The code is the distance to the master's channel: slave 2 following channel 0 gets -2, and
    // slave plus code leads back to the master.
    S.mvBinChannelSync[k] = static_cast<signed char>(master.mChannel - slave.mChannel);
  }
}

// Decides whether the slave's region may take the new master and clears the codes of a weaker
// earlier one; false leaves the earlier coding in place.
bool Fft::replaceICPSMasterPeak(const dorix::Range<int> &range, PeakId master,
                                const AnaFrame &masterFrame, PeakId slave, AnaFrame &slaveFrame,
                                int from, int to) const
{
  dorix::DoriXVectorDC<signed char> &code = slaveFrame.mvBinChannelSync;
  // With a single master or just two channels a slave has one possible source, so a bin that is
  // already coded counts as an internal error.
  if (mIcpsSingleMaster || mIcpsChannels.size() == 2) {
    for (int k = range.start; k <= range.end && k < code.length; ++k)
      if (code[k] != 0)
        throw trn_2_103_6::InternalError(
            "Error while encoding interchannel phase differences,  slave already encoded\n", -1);
    return true;
  }
  if (from >= to)
    return true;
  int k = std::max(from, 0);
  while (k < to && k < code.length && code[k] == 0)
    ++k;
  if (k >= to || k >= code.length)
    return true;
  const int g = slave.mChannel + code[k];
  if (g < 0 || g >= static_cast<int>(mIcpsFrames.size()))
    return true;
  const AnaFrame &earlier = *mIcpsFrames[static_cast<std::size_t>(g)];
  const dorix::DoriXVectorDC<int> &B = boundsOf(earlier);
  int peak = 0;
  for (int j = 0; j < B.length; ++j) {
    // The first bound above k closes the region around k, so that region's peak has index j - 1.
    if (B[j] > k) {
      peak = j > 0 && j - 1 < earlier.mvMaxPos.length ? earlier.mvMaxPos[j - 1] : 0;
      break;
    }
  }
  // The earlier master stays when it is at least as loud: 0.5 gives way to 0.8, but 0.8 against
  // 0.8 is kept.
  if (ampAt(earlier, peak) >= ampAt(masterFrame, master.mBin))
    return false;
  // Bins of the region below k held no code, so clearing from k upwards leaves the whole region
  // free for the new master.
  for (int r = k; r < to && r < code.length; ++r)
    code[r] = 0;
  return true;
}

const char *version_phasesync_inter_chan()
{
  return "analyse-phasesync-inter 1.0";
}
