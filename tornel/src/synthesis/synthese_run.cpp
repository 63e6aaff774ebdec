// The synthesis run loop: the first frame, insertion of later frames and
// the overlap-add of the finished grains into output blocks with their
// time map.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "tornel/analysis/analyse-cartofreq.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Ten times the double epsilon, about 2.2e-15 relative.
constexpr double kRel = 10 * 2.220446049250313e-16;

// Shared by all synthesis modules of the process, so the warning about weak overlap appears once
// and not once per channel.
std::atomic<bool> gWeakOverlapWarned{false};

// The tolerance scales with the larger value, so 1 and 1 + 1e-15 are equal while 1 and 1 + 1e-14
// are not. Two zeros are equal because the comparison includes its bound.
bool sameRel(double a, double b)
{
  return std::fabs(a - b) <= kRel * std::max(std::fabs(a), std::fabs(b));
}

double firstOf(const dorix::DoriXVectorDC<double> &v, double def)
{
  return v.length > 0 ? v[0] : def;
}

double lastOf(const dorix::DoriXVectorDC<double> &v, double def)
{
  return v.length > 0 ? v[v.length - 1] : def;
}

[[noreturn]] void tagError(int tag)
{
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "Module_Synthese::run:: error synthesizer processing requested but input frame "
                "tag %d cannot be cast to DataFrameAna \n",
                tag);
  throw trn_2_103_6::InternalError(buf, -1);
}

} // namespace

// Sets the starting state: output position, phases, fade-in, the segments that lead up to the
// frame's time, and the first grain. It leaves an empty output block; samples come with later
// calls of run().
void Module_Synthese::firstFrame(bool process)
{
  DataFrame &in = *mIn;
  FrameHeader &h = in.fhead;
  if (!h.mHasExt)
    h.throwError("Module_Synthese::run", "cannot retrieve extended header info\n");
  const int W = h.mWinSize;
  const int slotWindow = process ? getWindowIndex(this, W) : 0;
  (void)slotWindow;
  if (mSyntr) {
    if (!in.isAnalysisFrame())
      tagError(in.mTag);
    // Must come before decode(), because it rewrites the spectrum the grain is made from.
    sfpProcessPeaks(static_cast<DataFrameAna *>(&in));
  }
  mOutPos = mStartPos;
  const int code = in.mCode & eMULTI_REP;
  // In these two representations the phases are accumulated from frame to frame, and the sum
  // starts at zero.
  if (code == eAMPFREQ_REP || code == eAMPFREPS_REP) {
    mPhases.resize(mFftSize / 2 + 1);
    std::fill(mPhases.begin(), mPhases.end(), 0.0f);
  }
  if (mRamp) {
    // The gain climbs to 1 within half a window at transposition 1: W = 1024 gives a step of 1/512
    // per sample. A higher transposition makes the fade shorter.
    mRampStep = static_cast<float>(2 * firstOf(h.mvTransposition, 1.0) / std::max(W, 1));
    mRampGain = 0.0f;
  }
  mInTime = h.mInTime;
  const bool sync = mNumSyncBins > 0 && (code == eAMPFREQ_REP || code == eAMPFREPS_REP);
  if (mOneFramePerInput) {
    mLastPos = mStartPos;
  } else {
    // Segments of one synthesis hop from the start up to the frame's time.
    const double S = trn_internal::meanValue(h.mvDilation, h.origTimes);
    // The synthesis oversampling wins if it is set, otherwise the analysis value counts. It is
    // held at 1 or more, so without stretching a hop does not exceed the window.
    const double os =
        std::max(1.0, mGlobals->mOSControl.synthesis() > 0 ? mGlobals->mOSControl.synthesis()
                                                           : mGlobals->mOSControl.mAnaStandard);
    const double hop = W / os * (S > 0 ? S : 1.0);
    double pos = mStartPos;
    const double target = h.mOrigTime * mSampleRate;
    // Stops once the frame is at most 1.1 hops ahead. With a hop of 256, a start at 0 and a target
    // of 1000 samples, segments end at 256, 512 and 768; the next test, 1000 > 281.6 + 768, fails.
    // A hop of 0 would loop forever, hence the first condition.
    while (hop > 0 && target > 1.1 * hop + pos) {
      SegInfo *sg = mSegments.take_recycled();
      const bool recycled = sg != nullptr;
      if (!sg)
        sg = new SegInfo;
      // The segment belongs to the list only after push_back. If something throws before that, a
      // recycled entry is released by clearing mLocked and a new one is deleted.
      try {
        sg->header = h;
        sg->start = pos;
        sg->end = pos + hop;
        // spare holds the time at the segment's start and header.mOrigTime the time at its end.
        // outputBlock takes their difference as the segment's original duration.
        sg->spare = pos / mSampleRate;
        sg->header.mOrigTime = (pos + hop) / mSampleRate;
        sg->header.mEndOfStream = false;
        sg->timeRatio = 0;
        mSegments.push_back(sg);
      } catch (...) {
        if (recycled)
          mSegments.mLocked = false;
        else
          delete sg;
        throw;
      }
      pos += hop;
    }
    mLastPos = pos;
    mFurther = mSegments.empty() ? h.mOrigTime : pos / mSampleRate;
  }
  // The first grain, centred at the synthesis position.
  SynthFrame *f = takeFrame(W, h.mWindowSize);
  // An even window has its centre between two samples, so the centre gets an extra 0.5 and the
  // start comes out whole. For mLastPos = 768 and W = 1024, c is 768.5 and s is 768.5 - 511.5 =
  // 257.
  const double c = std::rint(mLastPos) + ((W % 2) == 0 ? 0.5 : 0.0);
  const std::int64_t s = static_cast<std::int64_t>(std::rint(c - (W - 1) / 2.0));
  f->decode(this, &in, s, sync, true, h.mFrameStep);
  // Samples before the output position are skipped. A grain starting at -511 with mOutPos = 0
  // begins at its sample 511.
  f->outputOffset = static_cast<int>(std::max<std::int64_t>(0, mOutPos - s));
  mLastCentre = c;
  if (!mFrames.empty()) {
    SynthFrame *nf = mFrames.back();
    // The compensation table lies in the globals, so channel 0 builds it for the others.
    if (nf->vuFreq >= 0 && mChannel == 0) {
      const std::vector<SWindow> &w = mGlobals->mWindows[0];
      if (nf->windowIndex >= 0 && nf->windowIndex < static_cast<int>(w.size()))
        initVUFCompensation(w[nf->windowIndex].mName, mFftSize);
    }
    // Randomisation starts at the voiced/unvoiced frequency, so forcing it makes no sense for a
    // grain that has none.
    if (mRndForce && nf->vuFreq < 0)
      throw trn_2_103_6::InternalError("synthese::connect",
                                       "cannot force randomization without vuf\n", -1);
    if (mShapeOrder != 0 || mRndForce)
      prepareSinSpectrum(in, W);
  }
  // Synchronising needs the grains of all channels, so the last channel does it once its own is
  // decoded.
  if (mNumSyncBins > 0 && mChannel + 1 == std::max(1, mGlobals->mNumChannels) && !mFrames.empty() &&
      (mFrames.back()->mCode & eMULTI_REP) == eAMPPHAS_REP)
    newsyncMCPhaseDecode();
  FrameHeaderBase &oh = mOut->fhead;
  oh.mInTime = h.mInTime;
  oh.mOrigTime = h.mOrigTime;
  // A window size of 0 marks the block as empty; its time map is cleared to match.
  oh.mWindowSize = 0;
  oh.origTimes.resize(0);
  oh.mvDilation.resize(0);
  oh.mvTransposition.resize(0);
  oh.mvOriToVSegFactors.resize(0);
  oh.mvNumOriToVSegFactors.resize(0);
  oh.mEndOfStream = false;
  oh.mSampleRate = mSampleRate;
  mOut->mZero = false;
  // Cleared last: post_process_unmapped_phases checks this flag and leaves phases unrandomised
  // while it is set.
  mFirstFrame = false;
}

// Keeps the frame's mapped sinusoidal bins and their amplitudes in mSinCplx and mSinAmp.
void Module_Synthese::prepareSinSpectrum(DataFrame &in, int W)
{
  FrameHeader &h = in.fhead;
  int e = getLastSinBin(in);
  const int bins = mFftSize / 2 + 1;
  // With a slope request the range grows to the extended spectrum, but not past the last bin of
  // the FFT.
  if (mShapeOrder != 0 && e > 0 && mSlopeRequest != 0)
    e = std::max(e, std::min(h.mvExtCplx.length, bins - 1));
  if (e < 1) {
    mSinCplx.resize(0);
    mSinAmp.resize(0);
    return;
  }
  const dorix::DoriXVectorDC<dorix::cplx<float>> *spec = &h.mvExtCplx;
  // Without an extended spectrum, an analysis frame supplies its own.
  if (spec->length == 0 && in.isAnalysisFrame())
    spec = &static_cast<DataFrameAna &>(in).mvOriCplx;
  const dorix::DoriXVectorDC<dorix::cplx<float>> &mapped =
      mappedSinCplx(h.mvBinOffset, *spec, W, e, h.mInTime, h.mPhaseRemapState == 1 ? 1 : 2);
  // An upward offset of the last bin needs room above it: e = 40 with offset 3 gives 44 bins. A
  // downward offset adds nothing, and the mapped length caps the count.
  const int extra = e < h.mvBinOffset.length ? std::max(0, h.mvBinOffset[e]) : 0;
  const int n = std::min(e + 1 + extra, mapped.length);
  mSinCplx.resize(n);
  for (int i = 0; i < n; ++i)
    mSinCplx[i] = mapped[i];
  mSinAmp.resize(n);
  if (n > 0) {
    const float *z = reinterpret_cast<const float *>(mSinCplx.data);
    if (mGlobals->mSimdFloat)
      carToAmpNP<dorix::true_tag>(n, z, mSinAmp.data);
    else
      carToAmpNP<dorix::false_tag>(n, z, mSinAmp.data);
  }
  mLastSinBin = e;
}

// Takes in a frame when process is set, then tries to emit one block. It returns -1 at the end of
// the stream, 0 when the next input is wanted, 2 when it should be called again for more output,
// and 4 when insert() asked for a return before a block was made.
int Module_Synthese::run(bool process)
{
  mCurrent = mIn;
  DataFrame &in = *mIn;
  // 2.
  if (process) {
    // New input cancels a pending shape step. A call without new input enters insert() again if
    // that step is still pending.
    if (mShapeOrder != 0) {
      mShapePending = false;
      mShapeFloat = 0.0f;
    }
    if (in.fhead.mEndOfStream) {
      mEndOfInput = true;
      if (mFirstFrame) {
        // The stream ended before any frame arrived, so there is nothing to flush.
        mOut->fhead.mEndOfStream = true;
        return -1;
      }
    }
  }
  // 3.
  if (mFirstFrame) {
    firstFrame(process);
    return 0;
  }
  // 4.
  if (!mEndOfInput && (process || mShapePending)) {
    if (insert(in.mZero, process) == 4)
      return 4;
  }
  // Phases synchronised across channels: the last channel finishes the
  // newest frames of all. A channel before it goes on with what is complete
  // (the block ends before its pending frame): the patch runner revisits a
  // channel that answers 4 before it runs the next one.
  if (mNumSyncBins > 0 && !mFrames.empty() &&
      (mFrames.back()->mCode & eMULTI_REP) == eAMPPHAS_REP &&
      mChannel + 1 == std::max(1, mGlobals->mNumChannels))
    newsyncMCPhaseDecode();
  int result = 0;
  outputBlock(result);
  return result;
}

// Collects the finished segments from the front of the list, which fixes the block length, then
// adds the grains, divides by the summed windows and writes the block's time map. The segments
// decide how much is emitted; the grains must cover that span.
void Module_Synthese::outputBlock(int &result)
{
  Globals &g = *mGlobals;
  DataFrame &out = *mOut;
  FrameHeaderBase &oh = out.fhead;
  const std::vector<SWindow> &wins = g.mWindows[0];
  const int W = wins.empty() ? 0 : wins.front().size();
  oh.mWindowSize = 0;
  // 5. The limit: where a grain still to come may start.
  double limit = 1e300;
  if (!mEndOfInput) {
    // The first grain in use that is not yet a time signal holds the block back; without one, the
    // newest grain does, since the next may start soon after it. With neither the limit is -1e300
    // and no segment passes.
    SynthFrame *pending = nullptr;
    for (SynthFrame *f : mFrames)
      if ((f->mCode & eMULTI_REP) != eSIGNAL_REP && f->use) {
        pending = f;
        break;
      }
    if (!pending && !mFrames.empty())
      pending = mFrames.back();
    // The limit is one sample before the start of a W-long grain with the same centre. With
    // startpos = 257 and both windows at 1024, it is 257 + 511.5 - 511.5 - 1 = 256.
    if (pending)
      limit = double(pending->startpos) + (pending->winsize - 1) / 2.0 - (W - 1) / 2.0 - 1;
    else
      limit = -1e300;
  }
  int taken = 0, blockEnd = -1;
  std::int64_t endPos = mOutPos;
  bool restartAfter = false;
  auto it = mSegments.begin();
  double lastStretch = 0;
  int factors = 0;
  double curFactor = 0;
  const double rate = mSampleRate;
  // Segments whose whole span lies before the limit join the block.
  for (; it != mSegments.end() && taken < mMaxTimeTags; ++it) {
    SegInfo &s = **it;
    // A block spans segments whose stretch continues: the first value of this segment must match
    // the last value of the one before.
    const double st = firstOf(s.header.mvDilation, 1.0);
    if (taken > 0 && !sameRel(st, lastStretch))
      break;
    const double e = std::rint(s.end);
    // A limit of 256 admits ends up to 257, and as the end itself is exclusive, sample 257 stays
    // out. The second test keeps a block of several segments shorter than the window; the first
    // segment is let through and checked after the loop.
    if (e > limit + 1 || (taken > 0 && e - double(mOutPos) >= W))
      break;
    const double dt = s.header.mOrigTime - s.spare;
    // Output samples per original sample: 512 output samples for a duration of 256 samples give 2.
    // A segment without duration inherits the current factor, so it does not open a new run.
    const double f = dt != 0 ? (s.end - s.start) / (dt * rate) : curFactor;
    if (factors == 0 || !sameRel(f, curFactor)) {
      if (factors == TRN_ORI_TO_VSEC_CAPACITY)
        break; // a fourth factor: the next block takes it
      ++factors;
      curFactor = f;
    }
    lastStretch = lastOf(s.header.mvDilation, 1.0);
    endPos = static_cast<std::int64_t>(e);
    ++taken;
  }
  (void)blockEnd;
  (void)restartAfter;
  const std::int64_t o64 = endPos - mOutPos;
  if (taken == 0 || o64 <= 0) {
    if (!mSegments.empty() || !mEndOfInput) {
      // Nothing can be emitted now. Segments that span no samples are dropped, and 2 asks for
      // another call so that those behind them get their turn.
      result = 1;
      if (taken > 0 && o64 <= 0) {
        // Empty segments: drop them.
        for (int i = 0; i < taken; ++i)
          mSegments.recycle_front();
        result = mSegments.empty() && mEndOfInput ? 1 : 2;
      }
      if (!(mEndOfInput && mSegments.empty()))
        return;
    }
    // Input and segments are used up, so the block becomes an empty end mark.
    oh.mInTime = 0;
    oh.mOrigTime = 0;
    oh.origTimes.resize(0);
    oh.mvDilation.resize(0);
    oh.mvTransposition.resize(0);
    oh.mvOriToVSegFactors.resize(0);
    oh.mvNumOriToVSegFactors.resize(0);
    oh.mWindowSize = 0;
    oh.mEndOfStream = true;
    result = -1;
    return;
  }
  // Reached when a single segment is at least as long as the window. The kind of error depends on
  // whether the window was unlocked.
  if (o64 >= W) {
    if (mUnlockedWindow)
      throw trn_2_103_6::InternalError("<<Module_Synthese::run()>>\n",
                                       LookupMessage("synthese:synwinoverflow_unlock"), -1);
    throw trn_2_103_6::ParameterError("<<Module_Synthese::run()>>\n",
                                      LookupMessage("synthese:synwinoverflow"), -1);
  }
  const int o = static_cast<int>(o64);
  // 6.
  float *sum = mSampleSum.data;
  float *wsum = mWindowSum.data;
  std::fill(sum, sum + o, 0.0f);
  std::fill(wsum, wsum + o, 0.0f);
  // An outputOffset of -1 means that the grain has been used up. Grains finished out of order stay
  // in the list until they reach the front.
  while (!mFrames.empty() && mFrames.front()->outputOffset == -1)
    mFrames.recycle_front();
  for (SynthFrame *f : mFrames) {
    if (f->outputOffset == -1)
      continue;
    // This grain set the limit above, so for grains of W samples the block ends before it starts,
    // and those behind it can wait.
    if (f->use && (f->mCode & eMULTI_REP) != eSIGNAL_REP)
      break;
    if (!f->use) {
      f->outputOffset = -1;
      continue;
    }
    // Where the grain begins within the block. One that began earlier has bs = 0 and continues
    // from its outputOffset.
    const std::int64_t bs64 = std::max<std::int64_t>(0, f->startpos - mOutPos);
    if (bs64 >= o)
      continue;
    const int bs = static_cast<int>(bs64);
    const int off = f->outputOffset;
    // The grain is as long as its window, within the frame's samples.
    const bool windowed =
        f->windowIndex >= 0 && f->windowIndex < static_cast<int>(mWindowSamples.size());
    // Without a valid window the length is 0: the grain adds nothing and is marked as used up.
    const int len =
        std::min({f->winsize, f->mBD.length, windowed ? mWindowSamples[f->windowIndex].length : 0});
    // With len = 1024, off = 511, o = 256 and bs = 0, 256 of the 513 samples left are added, and
    // the next block continues at 767.
    const int count = std::min(len - off, o - bs);
    if (count > 0) {
      const float *x = f->mBD.data + off;
      for (int k = 0; k < count; ++k)
        sum[bs + k] += x[k];
      // A dup grain adds samples but no window weight, so it raises the sum instead of being
      // averaged in.
      if (!f->dup) {
        const float *w = mWindowSamples[f->windowIndex].data + off;
        for (int k = 0; k < count; ++k)
          wsum[bs + k] += w[k];
      }
    }
    f->outputOffset = off + count >= len ? -1 : off + std::max(count, 0);
  }
  while (!mFrames.empty() && mFrames.front()->outputOffset == -1)
    mFrames.recycle_front();
  float Q = wsum[0], R = wsum[0];
  for (int k = 1; k < o; ++k) {
    Q = std::min(Q, wsum[k]);
    R = std::max(R, wsum[k]);
  }
  // Each sample is divided by its window sum below, so a single zero means that the grains do not
  // cover the block. The negated test also catches a NaN in the first entry.
  if (!(Q > 0)) {
    if (mUnlockedWindow)
      throw trn_2_103_6::InternalError("<<Module_Synthese::run()>>\n",
                                       LookupMessage("synthese:nosynwinoverlap_unlocked"), -1);
    throw trn_2_103_6::ParameterError("<<Module_Synthese::run()>>\n",
                                      LookupMessage("synthese:nosynwinoverlap"), -1);
  }
  // exchange() runs only if the ratio is exceeded, so a block with good overlap does not use up
  // the one warning.
  if (R / Q > 20 && !gWeakOverlapWarned.exchange(true))
    ComplexWarning("\n*** WARNING: %s\n", LookupMessage("synthese:weaksynwinoverlap"));
  out.fhead.mSampleRate = rate;
  float *y = out.mBD.data;
  // The grains carry the squared window, so dividing by the sum of squared windows restores the
  // level for any hop: weights of 0.25 and 0.5 on a signal s give 0.75 s / 0.75 = s.
  for (int k = 0; k < o; ++k)
    y[k] = sum[k] / wsum[k];
  if (mRamp) {
    // While fading in, the loop ends when the gain is within one step of 1, and later samples pass
    // unscaled. With the negative step of the fade-out the condition stays true, and the gain
    // falls until it is held at 0.
    for (int k = 0; k < o && 1.0f - mRampStep > mRampGain; ++k) {
      y[k] *= mRampGain;
      mRampGain = std::min(1.0f, std::max(0.0f, mRampGain + mRampStep));
    }
  }
  // The block's header and time map.
  const SegInfo &front = *mSegments.front();
  static_cast<FrameHeaderBase &>(oh) = front.header;
  oh.mWindowSize = o;
  oh.mSampleRate = rate;
  oh.mEndOfStream = false;
  oh.origTimes.resize(0);
  oh.mvDilation.resize(0);
  oh.mvOriToVSegFactors.resize(0);
  oh.mvNumOriToVSegFactors.resize(0);
  // front must be read before the loop below recycles its segment. This entry is the block's start
  // time, so origTimes ends up one longer than mvDilation.
  oh.origTimes.push_back(front.spare);
  bool endMark = false;
  for (int i = 0; i < taken; ++i) {
    SegInfo &s = *mSegments.front();
    const double dt = s.header.mOrigTime - s.spare;
    const double f = dt != 0 ? (s.end - s.start) / (dt * rate) : 0;
    oh.origTimes.push_back(s.header.mOrigTime);
    oh.mvDilation.push_back(firstOf(s.header.mvDilation, 1.0));
    // Equal factors in a row are stored once with a count: 2, 2, 1.5 become the values 2, 1.5 with
    // the counts 2, 1.
    const int n = oh.mvOriToVSegFactors.length;
    if (n > 0 && sameRel(f, oh.mvOriToVSegFactors[n - 1]))
      ++oh.mvNumOriToVSegFactors[n - 1];
    else {
      oh.mvOriToVSegFactors.push_back(f);
      oh.mvNumOriToVSegFactors.push_back(1);
    }
    // The last segment taken leaves its times in the header.
    oh.mInTime = s.header.mInTime;
    oh.mOrigTime = s.header.mOrigTime;
    endMark = endMark || s.header.mEndOfStream;
    mSegments.recycle_front();
  }
  mOutPos += o;
  // The fade-out before the end.
  if (mRamp && mEndOfInput && mRampStep > 1.1920929e-7f && !mSegments.empty()) {
    double minStretch = 1e300;
    for (SegInfo *s : mSegments)
      minStretch = std::min(minStretch, firstOf(s->header.mvDilation, 1.0));
    const double last = mSegments.back()->start;
    const double dist = last - double(mOutPos);
    if (W / 2.0 > dist / std::max(1.01, 1.0 / minStretch) && dist > 0)
      mRampStep = static_cast<float>(-1.01 / dist);
  }
  (void)endMark;
  // 7.
  if (mSegments.empty())
    result = mEndOfInput ? 2 : 0;
  else
    result = (std::rint(mSegments.front()->end) > limit + 1) ? 0 : 2;
}
