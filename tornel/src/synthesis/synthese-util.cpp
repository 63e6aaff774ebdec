// Frame insertion: the place of a frame's grain on the output axis, the
// time-map segments it adds, dropping and phase tracking, its decoding and
// its duplicates; the means over a frame's parameter vectors.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "synth_lanes.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using dorix::DoriXVectorDC;

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kMinNormal = 2.2250738585072014e-308;

std::atomic<bool> gExtremeWarnedInv{false};
std::atomic<bool> gExtremeWarned{false};

void warnExtreme(std::atomic<bool> &flag)
{
  // exchange hands back the old value in the same atomic step, so one thread prints even when
  // several arrive together.
  if (!flag.exchange(true))
    ComplexWarning("extreme transposition settings deteced, output may be noisy\n");
}

// Averages v over time, weighting each interval by its length and by the mean of its two end
// values, or by the reciprocal of that mean for Inverse. For v of 1 and 3 at times 0 and 1 the
// results are 2 and 0.5. The factor r scales both sum and span and cancels in the quotient; it
// matters just for the kEps test.
template <bool Inverse>
double meanTrans(const DoriXVectorDC<double> &v, const DoriXVectorDC<double> &t, double r)
{
  const int n = std::min(v.length, t.length);
  if (v.length == 0)
    return 0;
  if (n <= 1)
    return v[0];
  bool equal = true;
  for (int i = 1; i < n; ++i)
    equal = equal && v[i] == v[0];
  double sum = 0;
  for (int i = 1; i < n; ++i) {
    double w = Inverse ? 2 / (v[i - 1] + v[i]) : (v[i - 1] + v[i]) / 2;
    if (w < kMinNormal) {
      w = v[i];
      warnExtreme(Inverse ? gExtremeWarnedInv : gExtremeWarned);
    }
    sum += (r * t[i] - r * t[i - 1]) * w;
  }
  // A constant vector gives its exact value here, free of the rounding in sum / span and
  // independent of a zero span.
  if (equal)
    return Inverse ? 1 / v[0] : v[0];
  const double span = r * t[n - 1] - r * t[0];
  return span > kEps ? sum / span : 1;
}

} // namespace

namespace trn_internal {

// Treats v as steps: v[i] holds from t[i] to t[i + 1], so the last value has no weight. Values 1,
// 2, 9 at times 0, 1, 3 give (1 + 4) / 3. An empty v gives 0, and two or more times that span less
// than kEps give the plain average of v.
double meanValue(const DoriXVectorDC<double> &v, const DoriXVectorDC<double> &t)
{
  const int n = std::min(v.length, t.length);
  if (v.length == 0)
    return 0;
  if (t.length >= 2 && t[t.length - 1] - t[0] < kEps) {
    double s = 0;
    for (int i = 0; i < v.length; ++i)
      s += v[i];
    return s / v.length;
  }
  if (n <= 1)
    return t.length == 1 ? 0 : v[0];
  double s = 0;
  for (int i = 0; i + 1 < n; ++i)
    s += (t[i + 1] - t[i]) * v[i];
  return s / (t[n - 1] - t[0]);
}

double meanInverseTransposition(const DoriXVectorDC<double> &v, const DoriXVectorDC<double> &t,
                                double rate)
{
  return meanTrans<true>(v, t, rate);
}

double meanTransposition(const DoriXVectorDC<double> &v, const DoriXVectorDC<double> &t,
                         double rate)
{
  return meanTrans<false>(v, t, rate);
}

} // namespace trn_internal

using trn_internal::meanInverseTransposition;
using trn_internal::meanTransposition;
using trn_internal::meanValue;

// Hands out a frame that is already at the back of mFrames, recycled when possible. A recycled
// frame has the fields below reset because its former use may have left them set.
SynthFrame *Module_Synthese::takeFrame(int W, int headerValue)
{
  SynthFrame *f = mFrames.take_recycled();
  if (f) {
    f->winsize = W;
    f->fhead.mWindowSize = headerValue;
    f->windowIndex = getWindowIndex(this, W);
    f->outputOffset = 0;
    f->use = true;
    f->dup = false;
    f->mZero = false;
    f->mvBinChannelSync.resize(0);
    f->mvBinPhaseSync.resize(0);
    if (f->mBD.length != mFftSize + 2) {
      f->mConnLimit = std::max(f->mConnLimit, mFftSize + 2);
      f->resize(mFftSize + 2, true);
    }
    mFrames.push_back(f);
    return f;
  }
  f = new SynthFrame(this, W, headerValue, mFftSize, mSampleRate);
  try {
    mFrames.push_back(f);
  } catch (...) {
    delete f;
    throw;
  }
  return f;
}

namespace {

void pushSegment(trn_2_103_6::TRNQueue<SegInfo *> &q, SegInfo *s, bool recycled)
{
  try {
    q.push_back(s);
  } catch (...) {
    // A recycled segment is not deleted on a failed push, only the queue's lock is released; a new
    // one has no other owner yet.
    if (recycled)
      q.mLocked = false;
    else
      delete s;
    throw;
  }
}

void setPair(DoriXVectorDC<double> &v, double a, double b)
{
  v.resize(2);
  v[0] = a;
  v[1] = b;
}

} // namespace

// Adds the time-map segments from output position P to P + A: one per interval when there are
// three or more times, each with its own stretch and transposition pair, otherwise one for the
// whole frame. It reads mFurther as the previous frame's time, so insert has to call it before
// updating that field.
void Module_Synthese::appendSegments(const DataFrame &in, double P, double A, double S,
                                     double meanTrans)
{
  const FrameHeaderBase &h = in.fhead;
  const DoriXVectorDC<double> &t = h.origTimes;
  const int n = t.length;
  const double prev = mFurther;
  const double ft = h.mOrigTime;
  const double rate = mSampleRate;
  SegInfo *last = nullptr;
  double pos = P;
  auto add = [&](double length, double t0, double t1) -> SegInfo * {
    SegInfo *s = mSegments.take_recycled();
    const bool recycled = s != nullptr;
    if (!s)
      s = new SegInfo;
    s->header = h;
    s->start = pos;
    s->end = pos + length;
    s->spare = t0;
    s->timeRatio = 0;
    (void)t1;
    pushSegment(mSegments, s, recycled);
    pos = s->end;
    return s;
  };
  if (n >= 3 && t[n - 1] > t[0]) {
    const double span = t[n - 1] - t[0];
    for (int m = 0; m + 1 < n; ++m) {
      if (!(t[m + 1] > t[m]))
        continue;
      // Times 0, 1, 3 give shares 1/3 and 2/3. With ft - prev of 0.03 s, a rate of 1000 and a
      // stretch of 2, the segments are 20 and 40 samples long.
      const double share = (t[m + 1] - t[m]) / span;
      const double stretch = m < h.mvDilation.length ? h.mvDilation[m] : S;
      const double t0 = (m == 0) ? prev : ((t[n - 1] - t[m]) * prev + (t[m] - t[0]) * ft) / span;
      SegInfo *s = add(share * (ft - prev) * rate * stretch, t0, 0);
      FrameHeaderBase &sh = s->header;
      sh.mInTime = h.mInTime - (t[n - 1] - t[m + 1]) / span * h.mFrameStep / rate;
      sh.mOrigTime = ((t[n - 1] - t[m + 1]) * prev + (t[m + 1] - t[0]) * ft) / span;
      sh.mEnvTransFactor = -1.0;
      sh.mInFrameStep = h.mInFrameStep * share;
      sh.mFrameStep = h.mFrameStep * share;
      sh.mWindowSize = -1;
      sh.mvDilation.resize(1);
      sh.mvDilation[0] = stretch;
      if (meanTrans == 0)
        setPair(sh.mvTransposition, 1.0, 1.0);
      else
        setPair(sh.mvTransposition, m < h.mvTransposition.length ? h.mvTransposition[m] : 1.0,
                m + 1 < h.mvTransposition.length ? h.mvTransposition[m + 1] : 1.0);
      setPair(sh.origTimes, t[m], t[m + 1]);
      sh.mEndOfStream = false;
      s->timeRatio = span > 0 ? (ft - prev) / span : 0;
      last = s;
    }
  }
  if (!last) {
    SegInfo *s = add(A, prev, ft);
    if (meanTrans == 0)
      for (int i = 0; i < s->header.mvTransposition.length; ++i)
        s->header.mvTransposition[i] = 1.0;
    s->header.mvDilation.resize(std::max(1, s->header.mvDilation.length));
    if (s->header.mvDilation.length == 1 && in.fhead.mvDilation.length == 0)
      s->header.mvDilation[0] = S;
    last = s;
  }
  // Fixes the end at P + A, so that neither rounding in the summed lengths nor a missing dilation
  // value moves it. The end-of-stream mark goes to the final piece alone.
  last->end = P + A;
  last->header.mEndOfStream = h.mEndOfStream;
}

// Places one input frame on the output axis and queues its grain. Returns 4 when the shape delay
// was just requested: no position has moved and nothing is queued by then, and the frame has to
// come in again with process false, which also keeps its peaks from being processed twice.
// Otherwise returns 0, even for a frame that leaves no grain.
int Module_Synthese::insert(bool, bool process)
{
  DataFrame &in = *mIn;
  FrameHeader &h = in.fhead;
  // 1.
  if (h.origTimes.length == 0)
    throw trn_2_103_6::InternalError("<<Module_Synthese::insert()>>\nEmpty time vector\n", -1);
  // 2.
  if (mSyntr && process) {
    if (!in.isAnalysisFrame()) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "Module_Synthese::insert:: error synthesizer processing requested but input "
                    "frame tag %d cannot be cast to DataFrameAna \n",
                    in.mTag);
      throw trn_2_103_6::InternalError(buf, -1);
    }
    sfpProcessPeaks(static_cast<DataFrameAna *>(&in));
  }
  // 3.
  const double S = meanValue(h.mvDilation, h.origTimes);
  if (!h.mHasExt)
    h.throwError("Module_Synthese::insert", "cannot retrieve extended header info\n");
  const int W = h.mWinSize;
  if (W < 1 || W > mFftSize) {
    std::string m;
    throw trn_2_103_6::ParameterError(
        "<<Module_Synthese::insert()>>\n",
        CreateMessageString(m, LookupMessage("analyse-fft:windowtoobig"), W, mFftSize), -1);
  }
  const int code = in.mCode & eMULTI_REP;
  // 4.
  double X;
  // Decides how far transposition enters the grain's stretch. For S of 1 and a constant
  // transposition of 0.5, mSlopeRequest 1 gives 2, like the last branch; for a transposition of 2
  // the mean inverse is 0.5 and it keeps 1. A value of 2 leaves transposition out.
  if (mSlopeRequest == 2)
    X = S;
  else if (mSlopeRequest == 1 && static_cast<float>(meanInverseTransposition(
                                     h.mvTransposition, h.origTimes, h.mSampleRate)) < 1.0000001f)
    X = S;
  else
    X = S * meanInverseTransposition(h.mvTransposition, h.origTimes, mSampleRate);
  const double H = h.mInFrameStep * S;
  // Times and steps that place no grain.
  if (!std::isfinite(H) || !std::isfinite(h.mOrigTime) || !std::isfinite(S) || std::fabs(H) > 1e15)
    throw trn_2_103_6::ParameterError("<<Module_Synthese::insert()>>\n",
                                      "the frame's time, step or stretch is not finite\n", -1);
  // 5.
  const double P = mLastPos;
  // An even window has its centre between two samples. For H + P of 2000 and W of 1024 the centre
  // is 2000.5 and the grain starts at 2000.5 - 511.5 = 1489; W of 1023 gives centre 2000 and the
  // same start.
  const double half = ((W + 1) % 2) * 0.5;
  double c = std::rint(H + P) + half;
  const int Wp = mFrames.empty() ? W : mFrames.back()->winsize;
  const double D = c - (std::rint(P) + ((Wp + 1) % 2) * 0.5);
  const bool restart = code == eAMPFREPS_REP && in.mvTransientBins.length > 0;
  auto transFactor = [&]() {
    if (mSlopeRequest == 2)
      return 1.0;
    if (mSlopeRequest == 1 &&
        meanInverseTransposition(h.mvTransposition, h.origTimes, mSampleRate) >= 1.0000001)
      return 1.0;
    return std::min(meanTransposition(h.mvTransposition, h.origTimes, mSampleRate), 1.0);
  };
  // 6.
  if (mShapeOrder != 0 && (code == eAMPFREPS_REP || code == eAMPFREQ_REP) && mNumSyncBins > 0 &&
      process) {
    const int entry = getWindowIndex(this, W);
    const double Pp = P + H;
    mShapeFactor = transFactor();
    getShapeInvDelay(entry, D, restart,
                     static_cast<std::int64_t>(std::rint(std::rint(Pp) + half - (W - 1) / 2.0)), S,
                     mShapeFactor, h.mShapeMaster);
    mShapePending = true;
    return 4;
  }
  mShapePending = false;
  // 7.
  const double rate = mSampleRate;
  const double A = (h.mOrigTime * rate - rate * mFurther) * S;
  // Tested before mFurther and mLastPos change, so a rejected frame leaves the position as it was.
  if (!std::isfinite(A) || std::fabs(A) > 1e15)
    throw trn_2_103_6::ParameterError("<<Module_Synthese::insert()>>\n",
                                      "the frame's time, step or stretch is not finite\n", -1);
  const double meanT = meanTransposition(h.mvTransposition, h.origTimes, rate);
  if (A != 0)
    appendSegments(in, P, A, S, meanT);
  // 8.
  mFurther = h.mOrigTime;
  // The exact position is carried on and only the centre is rounded, so rounding errors do not add
  // up. Steps of 100.4 from 0 round to 100, 201 and 301, not 100, 200 and 300.
  mLastPos = P + H;
  c = std::rint(H + P) + half;
  bool use = true;
  // 9.
  const double oldCentre = mLastCentre;
  // Drops grains that crowd the last kept one: with W of 1024 and synthesis() at 4, centres less
  // than 256 samples apart. Restarts, and frames within a quarter window after one, are exempt.
  // Complex and amplitude-phase frames end here, while other codes are still decoded with use
  // false so that their phases keep running.
  if (mUnlockedWindow && !restart && c - mLastCentre < W / mGlobals->mOSControl.synthesis() &&
      mLastPos - mRestartPos > 0.25 * W) {
    if (code == eCOMPLEX_REP || code == eAMPPHAS_REP)
      return 0;
    use = false;
  }
  if (restart)
    mRestartPos = mLastPos;
  if (h.mEndOfStream && h.mInTime > h.origTimes[h.origTimes.length - 1])
    return 0;
  if (use)
    mLastCentre = c;
  // 10.
  if (D >= W) {
    std::string m;
    if (mUnlockedWindow)
      throw trn_2_103_6::InternalError(
          "<<Module_Synthese::insert()>>\n",
          CreateMessageString(m, LookupMessage("synthese-util:nosynwinoverlap_unlocked"), W, D),
          -1);
    throw trn_2_103_6::ParameterError(
        "<<Module_Synthese::insert()>>\n",
        CreateMessageString(m, LookupMessage("synthese-util:nosynwinoverlap"), W, D), -1);
  }
  // 11.
  SynthFrame *f = takeFrame(W, h.mWindowSize);
  f->startpos = -4611686018427387904LL;
  f->stretch = X;
  const std::int64_t s = static_cast<std::int64_t>(std::rint(c - (W - 1) * 0.5));
  // 12.
  if (h.mHasExt && h.mVUF >= 0) {
    if (mPrevPhases.length == 0) {
      mPrevPhases.resize(mPhases.length);
      for (int i = 0; i < mPhases.length; ++i)
        mPrevPhases[i] = mPhases[i];
    }
    // oldCentre was read before step 9 moved mLastCentre; with the new value a kept grain would
    // have an advance of 0.
    mPhaseAdvance = c - oldCentre;
  }
  // 13.
  double a = D;
  if (code == eAMPFREPS_REP && mShapeOrder != 0)
    a = prepareShapeInvariant(f->windowIndex, D, restart, s, S, transFactor());
  const bool sync = mNumSyncBins > 0 && (code == eAMPFREQ_REP || code == eAMPFREPS_REP);
  // With two phase sets, the swap lets the second decode work on mPhases2 with its own distance.
  // Both results are then blended by mShapeWeight, up to and including bin mLastSinBin.
  if (mPhases2.length > 0) {
    f->decode(this, &in, s, true, use, a);
    mPhases.swap(mPhases2);
    f->decode(this, &in, s, true, use, mShapeDelay2);
    mPhases.swap(mPhases2);
    const int e = std::min(mLastSinBin + 1, std::min(mPhases.length, mPhases2.length));
    dorix::VectorRange<float> ra(mPhases.data, e), rb(mPhases2.data, e);
    interpolPhaseVectors(ra, rb, mShapeWeight);
    if (!sync) {
      f->syncPhasesInFrame(in, mPhases, true, false);
      if (use) {
        const int n = std::min(in.mPha.length, mPhases.length);
        for (int i = 0; i < n; ++i)
          in.mPha[i] = mPhases[i];
        const int saved = in.mCode;
        // The input poses as amplitude and phase data for this one call, so that the grain is made
        // from the blended phases just written to mPha.
        in.mCode = (in.mCode & ~eMULTI_REP) | eAMPPHAS_REP;
        f->decode(this, &in, s, false, true, 0);
        in.mCode = saved;
      } else {
        updateLastSinPhase();
      }
    } else {
      f->prepareInterChannelPS(in, mPhases);
      for (int i = 0; i < mPhases.length; ++i)
        mPhases[i] = trn_internal::wrapPhase(mPhases[i]);
    }
  } else {
    f->decode(this, &in, s, sync, use, a);
    if (!use)
      updateLastSinPhase();
  }
  // 14.
  for (int m = 0; m < mDupTimes.length; ++m) {
    SynthFrame *d = takeFrame(W, h.mWindowSize);
    d->assignTo(*f, true);
    // A delay of 0.5 s at 44100 Hz moves the copy by 22050 samples; fractions are cut off. A copy
    // without its own gain keeps the level of f.
    d->startpos = f->startpos + static_cast<std::int64_t>(mDupTimes[m] * mSampleRate);
    d->phaseAdvance = f->phaseAdvance;
    d->stretch = f->stretch;
    const float g = m < mDupGains.length ? mDupGains[m] : 1.0f;
    for (int i = 0; i < d->mBD.length; ++i)
      d->mBD[i] *= g;
    d->dup = true;
  }
  return 0;
}

void Module_Synthese::interpolPhaseVectors(dorix::VectorRange<float> &a,
                                           const dorix::VectorRange<float> &b, double w)
{
  const int n = std::min(a.length, b.length);
  if (mInterpWork.length < n)
    mInterpWork.resize(n);
  const float wf = static_cast<float>(w);
  // The difference is wrapped before scaling, so that a moves towards b the short way round: from
  // 3.0 to -3.0 with w at 0.5 it ends near pi, not at 0.
  for (int k = 0; k < n; ++k)
    mInterpWork[k] = trn_internal::wrapAway(b[k] - a[k]);
  for (int k = 0; k < n; ++k)
    a[k] = trn_internal::wrapAway(a[k] + wf * mInterpWork[k]);
}

void Module_Synthese::print_queue()
{
  int i = 0;
  for (SynthFrame *f : mFrames) {
    std::fprintf(stderr,
                 "queu %d code %x use %d insegtime %f startpos %lld endpos %lld winsize %d\n", i++,
                 f->mCode, int(f->use), f->fhead.mInTime, static_cast<long long>(f->startpos),
                 static_cast<long long>(f->startpos + f->winsize), f->winsize);
  }
}

// Turns mVUF into a bin index, in effect rounded up: with bins 10 Hz wide, 1004 gives rint(100.9)
// = 101. The result stops at the last bin, mFftSize / 2. With a shape order and a slope request
// set, mExtIndex can raise it, but a result of 0 stays 0.
int Module_Synthese::getLastSinBin(const DataFrame &f) const
{
  if (!f.fhead.mHasExt)
    f.fhead.throwError("Module_Synthese::getLastSinBin", "cannot retrieve extended header info\n");
  const int bins = mFftSize / 2 + 1;
  int e = static_cast<int>(std::rint(f.fhead.mVUF / mBinWidth + 0.5));
  e = std::min(e, bins - 1);
  if (mShapeOrder != 0 && mSlopeRequest != 0 && e > 0)
    e = std::max(e, std::min(f.fhead.mExtIndex, bins - 1));
  return e;
}

const char *version_synthese_util()
{
  return "synthese-util 1.0";
}
