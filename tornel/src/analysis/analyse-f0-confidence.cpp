/*
 * Rates how well an f0 estimate fits its frame: the normalised autocorrelation near the period,
 * multiplied by the share of spectral energy above the valley below f0. run() queues copies of
 * incoming frames in mFrames, attaches f0 values as they arrive, possibly several calls later, and
 * gives out at most one rated frame per call. Two iterators split the queue: mF0It marks the first
 * frame still waiting for its f0, and mRateIt, which never passes it, the next frame to rate. With
 * demodulation, demodulate() first resamples the frame along the f0 track from collectTrack(), and
 * buildWarpedWindow() works out what the analysis window became, which rate() then needs.
 */
#include "tornel/analysis/analyse-f0-confidence.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dorix/dorix_error.h"
#include "tornel/analysis/analyse-f0.h"
#include "tornel/data/connexion.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr const char *kNoExt = "cannot retrieve extended header info\n";
// Stands for a neighbour lag that lies outside the search range, so no parabola can be laid
// through it.
constexpr float kMissing = -2.0f;
constexpr double kTiny = 2.220446049250313e-16; // 2^-52

// Height of the vertex of the parabola through three equally spaced values, b being the middle
// one. With 0.5, 0.8 and 0.7 it gives 0.8 + 0.04 / 3.2 = 0.8125. The divisor is 0 when the points
// lie on a line, so callers pass a b that is no lower than its neighbours and higher than at least
// one.
float parabolicPeak(float a, float b, float c)
{
  return b + (a - c) * (a - c) / (8 * (2 * b - a - c));
}

int roundToInt(double v)
{
  return static_cast<int>(std::lrint(v));
}

} // namespace

ConfidenceRater::ConfidenceRater(analyseurf0 *owner) : mOwner(owner) {}

ConfidenceRater::~ConfidenceRater() = default;

ConfidenceRater::FrameData::FrameData(int n) : mFrame(n + 2, 0, true)
{
  mAmpSpectrum.reserve(n / 2 + 2);
}

void ConfidenceRater::setDefaults()
{
  mQuantStep = 1.2f;
  mWindowFactor = 4;
  mPartialNum = 10;
  mDemodulate = false;
}

// Makes one empty slot per factor of mQuantStep between f0min and f0max; rate() fills a slot when
// it first needs it. For 50 to 1000 Hz and a step of 1.2, log(20) / log(1.2) = 16.4 gives 16
// slots. Old windows are dropped because their lengths depend on the settings. mQuantStep must be
// above 1 here.
void ConfidenceRater::initWindows(double f0min, double f0max)
{
  mLogQuantStep = std::log(mQuantStep);
  mWindows.clear();
  const int bands = std::max(1, roundToInt(std::log(f0max / f0min) / mLogQuantStep));
  mWindows.resize(static_cast<std::size_t>(bands));
}

void ConfidenceRater::initDemodulation(Globals *g, int ch, double sr)
{
  // A second init keeps the resampler it has; demodulate() initialises it again for each frame
  // anyway.
  if (mResampler)
    return;
  try {
    mResampler = std::make_unique<Module_Resampler>(g, ch);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "f0::init resampler", e.what());
  }
  mResampler->mUseKernelCache = false;
  mResampler->init(sr, true, 50, 1.5f, 0.1f, 0, 0);
}

// Prepares buffers for frames of up to n samples. The table of inverse windows has one slot per
// engine window and starts empty, since old entries may belong to other windows. The resampler's
// input connection is built once and then reused for each frame.
void ConfidenceRater::connect(int n, int engineWindows, Module_Analyseur *m, const DataFrame *in)
{
  mInvWindows.clear();
  mInvWindows.resize(static_cast<std::size_t>(engineWindows));
  mSegment.reserve(n);
  mNormWindow.reserve(n);
  if (!mDemodulate || !mResampler)
    return;
  mWarpedWindow.reserve(n);
  mDemodSamples.reserve(n);
  if (mResCon)
    return;
  mResCon.reset(new_connexion(n, eSIGNAL_REP, true));
  mResCon->mWriter = m;
  mResCon->mWriterType = m->mType;
  mResCon->fhead.mSampleRate = in->fhead.mSampleRate;
  mResampler->connect(mResCon.get());
}

// Fills the header's origTimes and mvTransposition with the f0 track from t0 to t1, as factors F /
// f: with F = 220, a point at 110 Hz gets 2. lo and hi return the f0 range. The caller must have
// emptied both vectors. On false they may hold part of a track, which must not be used.
bool ConfidenceRater::collectTrack(FrameData &r, double t0, double t1, double &lo, double &hi)
{
  FrameHeaderBase &h = r.mFrame.fhead;
  const double F = r.mF0;
  auto time = [](const FrameData *f) { return f->mFrame.fhead.mInTime; };
  // f0 at the window start: the first frame at or after t0, interpolated
  // from the one before it.
  auto s = mFrames.begin(), before = mFrames.end();
  while (s != mFrames.end() && time(*s) < t0) {
    before = s;
    ++s;
  }
  if (s == mFrames.end())
    return false;
  double fs = (*s)->mF0;
  // Linear interpolation to t0: 100 Hz at 0.10 s and 110 Hz at 0.12 s give 107.5 Hz at 0.115 s. A
  // previous frame without f0 is no use as a support point, so the f0 of s is then taken as it is.
  if (before != mFrames.end() && time(*s) != t0 && (*before)->mF0 != 0) {
    const double ta = time(*before), tb = time(*s);
    fs = (*before)->mF0 + ((*s)->mF0 - (*before)->mF0) * (t0 - ta) / (tb - ta);
  }
  // An unknown f0 at the start gives no track.
  if (!(fs > 0))
    return false;
  h.origTimes.push_back(t0);
  h.mvTransposition.push_back(F / fs);
  lo = hi = fs;
  // An octave jump (or an f0 of 0) inside the window refuses the track.
  auto accept = [&](double f) {
    // With lo = hi = 200, an f of 99 is refused (200 > 198) and 100 still passes. An f of 0 is
    // below lo and fails too, which keeps F / f below from dividing by zero.
    if ((f < lo && hi > 2 * f) || (f > hi && f > 2 * lo))
      return false;
    lo = std::min(lo, f);
    hi = std::max(hi, f);
    return true;
  };
  double lastT = t0, lastF = fs;
  auto next = s;
  // Stops at mF0It because later frames have no f0 yet. If s lies exactly on t0, its point is
  // entered twice; buildWarpedWindow() has a branch for the resulting segment of zero length.
  for (auto q = s; q != mF0It && time(*q) <= t1; ++q) {
    const double f = (*q)->mF0;
    if (!accept(f))
      return false;
    h.origTimes.push_back(time(*q));
    h.mvTransposition.push_back(F / f);
    lastT = time(*q);
    lastF = f;
    next = q;
    ++next;
  }
  if (t1 > lastT) {
    double fe = lastF;
    // The track has to reach t1. A known f0 in the next frame is interpolated; otherwise the last
    // f0 is held.
    if (next != mFrames.end() && (*next)->mF0 > 0 && (*next)->mF0 != lastF) {
      const double tn = time(*next);
      fe = lastF + ((*next)->mF0 - lastF) * (t1 - lastT) / (tn - lastT);
      if (!accept(fe))
        return false;
    }
    h.origTimes.push_back(t1);
    h.mvTransposition.push_back(F / fe);
  }
  return true;
}

// Resamples the frame so that its moving f0 becomes steady at mF0, then builds the window that
// goes with the new samples. On false the samples are untouched and the caller rates the frame as
// it stands.
bool ConfidenceRater::demodulate(FrameData &r)
{
  DataFrame &fr = r.mFrame;
  const double T = fr.fhead.mInTime, t0 = T - r.mHalfDur, t1 = T + r.mHalfDur;
  fr.fhead.origTimes.resize(0);
  fr.fhead.mvTransposition.resize(0);
  double lo = 0, hi = 0;
  if (!collectTrack(r, t0, t1, lo, hi))
    return false;
  // Small f0 movement is not worth resampling. With mF0 = 200, 10 partials and a window factor of
  // 4, the range must exceed 2.5 * 200 / 40 = 12.5 Hz.
  if (!(hi - lo > 2.5 * r.mF0 / (double(mPartialNum) * mWindowFactor)))
    return false;
  const double SR = fr.fhead.mSampleRate;
  const int h = std::min(fr.fhead.mWinSize, fr.mBD.size());
  Module_Resampler &rs = *mResampler;
  rs.reset();
  rs.init(SR, true, 50, 1.5f, 0.1f, 0, 0);
  DataFrame &c = *mResCon;
  c.assignTo(fr, false);
  if (!c.fhead.mHasExt)
    c.fhead.throwError("ConfidenceRater::doRateF0::mResCon", kNoExt);
  // The tail past the valid samples is cleared before it is declared valid, so old buffer contents
  // cannot enter the resampler.
  if (c.fhead.mValidSamples > 0 && c.fhead.mValidSamples < h) {
    for (int i = c.fhead.mValidSamples; i < c.mBD.size(); ++i)
      c.mBD[i] = 0.0f;
    c.fhead.mValidSamples = h;
  }
  FrameHeaderBase &H = c.fhead;
  const int n = H.origTimes.size();
  // The track was collected in stream time; from here on time 0 is the start of the window.
  // buildWarpedWindow() relies on this when it turns times into sample positions.
  for (int i = 0; i < n; ++i)
    H.origTimes[i] -= t0;
  H.mOrigTime = H.origTimes[n - 1];
  H.mvDilation.resize(n);
  for (int i = 0; i < n; ++i)
    H.mvDilation[i] = 1.0;
  const double D = trn_internal::meanDilate(H.origTimes, H.mvTransposition, SR);
  // One common factor for the whole track, so the ratios between its points stay the same.
  for (int i = 0; i < n; ++i)
    H.mvTransposition[i] *= D;
  H.mvNumOriToVSegFactors.resize(0);
  H.mFrameStep = 0;
  H.mWindowSize = h;
  H.mEndOfStream = false;
  // One frame, then the end of the input until the window is complete.
  mDemodSamples.resize(0);
  // The first pass hands in the frame, the later ones run with mEndOfStream set to draw out what
  // the resampler still holds. The limit of four passes ends the loop even if h samples are never
  // reached.
  for (int pass = 0; pass < 4 && mDemodSamples.size() < h; ++pass) {
    const int status = rs.run(pass == 0);
    const DataFrame &o = *rs.mOut;
    for (int k = 0; k < o.fhead.mWindowSize && mDemodSamples.size() < h; ++k)
      mDemodSamples.push_back(o.mBD[k]);
    if (status < 0)
      break;
    H.mEndOfStream = true;
  }
  H.mEndOfStream = false;
  for (int k = 0; k < mDemodSamples.size(); ++k)
    fr.mBD[k] = mDemodSamples[k];
  buildWarpedWindow(H, h, SR);
  return true;
}

// Computes the engine window as it looks after the resampling, one value per output sample, so
// that rate() can divide it out or normalise with it. H must hold times relative to the window
// start and the scaled transpositions.
void ConfidenceRater::buildWarpedWindow(const FrameHeaderBase &H, int h, double sr)
{
  const SWindow &w = mOwner->mOwner->mGlobals
                         ->mWindows[mOwner->mSource][static_cast<std::size_t>(closestWindow(h))];
  const int wl = std::min(w.size(), h);
  // Window value at a fractional position, linearly interpolated, and 0 outside the window.
  auto value = [&](double p) {
    if (!(p >= 0) || p > h - 1)
      return 0.0f;
    const int i = static_cast<int>(p);
    if (i >= wl)
      return 0.0f;
    const float a = w.mWin[i];
    if (i >= h - 1 || i + 1 >= wl)
      return a;
    return static_cast<float>(a + (p - i) * (double(w.mWin[i + 1]) - a));
  };
  mWarpedWindow.resize(h);
  mWarpedZeros = false;
  const auto &x = H.origTimes;
  const auto &f = H.mvTransposition;
  double A = 0;
  int pos = 0;
  for (int i = 0; i + 1 < x.size() && i + 1 < f.size(); ++i) {
    const double ua = x[i] * sr, d = x[i + 1] * sr - ua, a = f[i], b = f[i + 1];
    // The factor runs linearly from a to b, so d input samples give 2d / (a + b) output samples: d
    // = 100, a = 1, b = 1.5 give 80. A is summed unrounded, which keeps rounding errors from
    // adding up over the segments.
    A += d < kTiny ? d : 2 * d / (a + b);
    const int end = std::min(static_cast<int>(std::lrint(A)), h);
    const double sa = i == 0 ? 0.0 : std::trunc(ua);
    // Quadratic term of the read position for a linearly changing factor. For the same segment it
    // is 1.25 / 400 = 0.003125, and at v = 80 the position is 80 + 0.003125 * 6400 = 100, the
    // segment's end.
    const double quad = d < kTiny ? 0.0 : (b * b - a * a) / (4 * d);
    for (int v = 0; pos < end; ++pos, ++v) {
      const float val = value(d < kTiny ? sa : sa + a * v + quad * double(v) * v);
      // Remembers that a zero occurred, since rate() divides by these values and must then test
      // them one by one.
      mWarpedZeros = mWarpedZeros || val == 0.0f;
      mWarpedWindow[pos] = val;
    }
  }
  if (pos < h)
    mWarpedZeros = true;
  for (; pos < h; ++pos)
    mWarpedWindow[pos] = 0.0f;
}

// Recycles frames that can no longer lie in the window of the frame to rate or of a later one, but
// keeps one frame before the limit, from which collectTrack() interpolates the f0 at the window
// start. With a limit of 0.98 s and frames at 0.96, 0.97 and 0.99 s, just the first one goes.
void ConfidenceRater::dropPassedFrames()
{
  if (mRateIt == mFrames.end())
    return;
  const double limit = (*mRateIt)->mFrame.fhead.mInTime - (*mRateIt)->mHalfDur;
  for (;;) {
    auto second = mFrames.begin();
    ++second;
    if (second == mFrames.end() || second == mRateIt || !((*second)->mFrame.fhead.mInTime < limit))
      break;
    mFrames.recycle_front();
  }
  // collectTrack() ignores a previous frame whose f0 is 0, so keeping it before the limit has no
  // use.
  const FrameData &first = **mFrames.begin();
  if (mFrames.begin() != mRateIt && first.mF0 == 0 && first.mFrame.fhead.mInTime < limit)
    mFrames.recycle_front();
}

// Index of the engine window whose length is nearest to n; of two equally near ones the first
// wins.
int ConfidenceRater::closestWindow(int n) const
{
  const auto &w = mOwner->mOwner->mGlobals->mWindows[mOwner->mSource];
  if (w.empty())
    dorix::DoriXError("min/max_elem called for empty expression \n");
  std::size_t best = 0;
  for (std::size_t i = 1; i < w.size(); ++i)
    if (std::abs(w[i].size() - n) < std::abs(w[best].size() - n))
      best = i;
  return static_cast<int>(best);
}

void ConfidenceRater::reset()
{
  while (!mFrames.empty())
    mFrames.recycle_front();
  // Both iterators would otherwise still point at recycled frames.
  mRateIt = mF0It = mFrames.end();
}

// Autocorrelation of the segment at lag k, divided by that of the window to undo the window's
// taper, and scaled so that lag 0 gives 1. rate() must have set mSegment, mNormWindow and mScale
// before. Lags outside the segment, or without window overlap, give -1.
float ConfidenceRater::autocorrelation(int k) const
{
  const int d = mSegment.size();
  if (k < 0 || k >= d)
    return -1.0f;
  double sx = 0, sw = 0;
  for (int i = 0; i < d - k; ++i) {
    sx += double(mSegment[i]) * mSegment[i + k];
    sw += double(mNormWindow[i]) * mNormWindow[i + k];
  }
  if (sw == 0)
    return -1.0f;
  return static_cast<float>(sx / sw) * mScale;
}

// Returns 0 to 1, and 0 whenever there is nothing to measure. The lag in samples and the window
// length follow from F: at 44100 Hz and F = 220 the period is 200.45, so c = 200 and, with a
// window factor of 4, Lw = 802.
float ConfidenceRater::rate(const FrameData &r, float F, bool demodulated)
{
  const DataFrame &fr = r.mFrame;
  if (!fr.fhead.mHasExt)
    fr.fhead.throwError("ConfidenceRater::doRateF0", kNoExt);
  const double SR = fr.fhead.mSampleRate;
  const int h = std::min(fr.fhead.mWinSize, fr.mBD.size());
  const auto &engine = mOwner->mOwner->mGlobals->mWindows[mOwner->mSource];
  // 2. Segment and windows.
  const double per = SR / F;
  const int c = roundToInt(per);
  const int Lw = roundToInt(mWindowFactor * SR / F);
  const SWindow *wOld = nullptr;
  if (h > 0) {
    const int i = closestWindow(h);
    wOld = &engine[static_cast<std::size_t>(i)];
  }
  if (!wOld || h <= 0)
    return 0.0f;
  // The frame is longer than needed, so its middle is cut out and given a shorter window. An
  // engine window serves if its length is within a factor of mQuantStep: for 802, one of 900 will
  // do (1.12) but 1024 will not (1.28) at a step of 1.2.
  if (Lw < h) {
    const SWindow *wNew = nullptr;
    if (!engine.empty()) {
      const SWindow &e = engine[static_cast<std::size_t>(closestWindow(Lw))];
      const double big = std::max(e.size(), Lw), small = std::min(e.size(), Lw);
      if (small > 0 && big / small <= mQuantStep)
        wNew = &e;
    }
    if (!wNew) {
      const double f0max = mOwner->mF0Estimator->getF0Max();
      const int bands = static_cast<int>(mWindows.size());
      // Nearest step below f0max. With f0max = 1000, F = 220 and a step of 1.2, log(4.545) /
      // log(1.2) = 8.3 gives k = 8, and the window gets round(1.2^8 * 4 * 44.1) = 758 samples. The
      // clamp is needed because f0min itself can round to one past the last slot.
      const int k =
          std::max(0, std::min(bands - 1, roundToInt(std::log(f0max / F) / mLogQuantStep)));
      auto &slot = mWindows[static_cast<std::size_t>(k)];
      if (!slot) {
        slot = std::make_unique<SWindow>();
        slot->init(mOwner->mOwner->mWindowName,
                   roundToInt(std::pow(mQuantStep, k) * mWindowFactor * SR / f0max), 0.0f);
      }
      wNew = slot.get();
    }
    const int M = std::min(wNew->size(), h);
    const int off = (h - M) / 2;
    mSegment.resize(M);
    mNormWindow.resize(M);
    if (demodulated) {
      // Against the warped window; where it is 0 both are 0.
      for (int i = 0; i < M; ++i) {
        const float wo = mWarpedWindow[off + i];
        const bool zero = mWarpedZeros && wo == 0.0f;
        // Dividing by wo takes out the window already on the samples before the new one is put on.
        mSegment[i] = zero ? 0.0f : fr.mBD[off + i] * wNew->mWin[i] / wo;
        mNormWindow[i] = zero ? 0.0f : wNew->mWin[i];
      }
    } else if (M == h) {
      for (int i = 0; i < M; ++i)
        mSegment[i] = fr.mBD[i];
    } else {
      const int wi = closestWindow(h);
      auto &inv = mInvWindows[static_cast<std::size_t>(wi)];
      if (!inv) {
        inv = std::make_unique<dorix::DoriXVectorDC<float>>(wOld->size());
        // Built once per engine window. The floor of 0.001 limits the gain at the window's edges
        // to 1000.
        for (int i = 0; i < wOld->size(); ++i)
          (*inv)[i] = 1.0f / std::max(wOld->mWin[i], 0.001f);
      }
      for (int i = 0; i < M; ++i)
        mSegment[i] =
            fr.mBD[off + i] * wNew->mWin[i] * (off + i < inv->size() ? (*inv)[off + i] : 0.0f);
    }
    if (!demodulated)
      for (int i = 0; i < M; ++i)
        mNormWindow[i] = wNew->mWin[i];
  } else {
    // The frame is no longer than the wanted window, so it is used whole, with the window it
    // already carries as the norm.
    const int n = demodulated ? h : std::min(h, wOld->size());
    mSegment.resize(n);
    mNormWindow.resize(n);
    for (int i = 0; i < n; ++i) {
      mSegment[i] = fr.mBD[i];
      mNormWindow[i] = demodulated ? mWarpedWindow[i] : wOld->mWin[i];
    }
  }
  const int d = mSegment.size();
  // The period does not fit into the segment, so there is no overlap to compare.
  if (c >= d)
    return 0.0f;
  // 3. Autocorrelation at the period, refined.
  double Ew = 0, Ex = 0;
  for (int i = 0; i < d; ++i) {
    Ew += double(mNormWindow[i]) * mNormWindow[i];
    Ex += double(mSegment[i]) * mSegment[i];
  }
  if (Ew == 0 || Ex == 0)
    return 0.0f;
  // Makes lag 0 come out as 1; autocorrelation() reads it, so it has to be set before the first
  // call.
  mScale = static_cast<float>(Ew / Ex);
  const float vc = autocorrelation(c);
  // Upward.
  int U = roundToInt(SR / (0.97 * F));
  if (U >= d)
    U = d - 1;
  int k = c;
  float v = vc, upLeft = kMissing;
  // Climbs while the next lag is higher, so it ends on the nearest local peak, not necessarily the
  // highest in the range.
  while (k < U && autocorrelation(k + 1) > v) {
    upLeft = v;
    ++k;
    v = autocorrelation(k);
  }
  const bool upStepped = k != c;
  const float upValue = v;
  const float upRight = k >= U ? kMissing : autocorrelation(k + 1);
  // Downward.
  const int B = std::max(roundToInt(SR / (1.03 * F)), 1);
  // For short periods the lower limit can round to c itself: a period of 10 gives 10 / 1.03 = 9.7,
  // rounded to 10, and there is nothing to search.
  const bool down = B < c;
  bool downStepped = false;
  float downValue = vc, downRight = kMissing, downLeft = kMissing;
  if (down) {
    k = c;
    v = vc;
    while (k > B && autocorrelation(k - 1) > v) {
      downRight = v;
      --k;
      v = autocorrelation(k);
    }
    downStepped = k != c;
    downValue = v;
    downLeft = k <= B ? kMissing : autocorrelation(k - 1);
  }
  float result;
  if (upStepped) {
    const float rUp = upRight != kMissing ? parabolicPeak(upLeft, upValue, upRight) : upValue;
    result = rUp;
    if (downStepped) {
      const float rDown =
          downLeft != kMissing ? parabolicPeak(downLeft, downValue, downRight) : downValue;
      // Both directions climbed, so c lies in a dip between two peaks and the higher peak counts.
      result = rUp < rDown ? rDown : rUp;
    }
  } else if (downStepped) {
    result = downLeft != kMissing ? parabolicPeak(downLeft, downValue, downRight) : downValue;
  } else if (down) {
    // Here c itself is the peak. Equal neighbours would add nothing to vc, and on a flat top the
    // formula would divide 0 by 0.
    result = (downLeft != kMissing && upRight != kMissing && downLeft != upRight)
                 ? parabolicPeak(downLeft, vc, upRight)
                 : vc;
  } else {
    result = vc;
  }
  if (!(result > 0))
    return 0.0f;
  // 4. Energy above the valley under f0.
  const auto &a = r.mAmpSpectrum;
  const int n = a.size();
  const double df = mOwner->mSampleRate / mOwner->mFftSize;
  const int A = roundToInt(F / df);
  const int half = A / 2;
  // Looks for the valley between half of f0 and f0. The first loop walks down from f0 to where the
  // spectrum rises towards it, the second on down to where it rises again below. With bins 14 to
  // 20 at 5, 3, 2, 4, 7, 9, 10, start is 19 and V is 16. Without a valley V stays at about half of
  // f0.
  int start = std::min(A - 1, half);
  for (int j = std::min(A - 1, n - 2); j > half; --j)
    if (a[j] < a[j + 1]) {
      start = j;
      break;
    }
  int V = std::min(half, start);
  for (int j = std::min(start, n - 1); j > half && j >= 1; --j)
    if (a[j] < a[j - 1]) {
      V = j;
      break;
    }
  double high = 0, low = 0;
  for (int j = 0; j < n; ++j)
    (j <= V ? low : high) += double(a[j]) * a[j];
  if (low + high <= 0)
    return 0.0f;
  // The interpolated peak can come out slightly above 1, hence the cap.
  return std::min(1.0f, result * static_cast<float>(high / (low + high)));
}

// Stores the frame, assigns an f0 that has arrived, then rates one frame. On success out holds the
// rated frame's values and time, which may belong to an earlier frame than in. ISSKIP means that
// more f0 values are needed first.
int ConfidenceRater::run(DataFrame *in, DataFrame *out, int status)
{
  // 1. Storing.
  if (in && !in->fhead.mEndOfStream) {
    FrameData *r = mFrames.take_recycled();
    if (!r)
      r = new FrameData(mOwner->mFftSize);
    if (!in->fhead.mHasExt)
      in->fhead.throwError("ConfidenceRater::run::in", kNoExt);
    r->mHalfDur = in->fhead.mWinSize / in->fhead.mSampleRate * 0.5;
    if (!in->mZero) {
      r->mFrame.assignTo(*in, true);
      const auto &amp = in->mAmp;
      r->mAmpSpectrum.resize(amp.size());
      r->mAmpSpectrum.column = amp.column;
      r->mAmpSpectrum.text = amp.text;
      for (int i = 0; i < amp.size(); ++i)
        r->mAmpSpectrum[i] = amp[i];
    } else {
      r->mFrame.mZero = true;
      r->mFrame.fhead.mInTime = in->fhead.mInTime;
    }
    r->mF0 = r->mScore = r->mAmp = 0;
    // Marks the frame as not rated; it leaves as 0 if it never is.
    r->mConf = -1;
    const bool rateAtEnd = mRateIt == mFrames.end(), f0AtEnd = mF0It == mFrames.end();
    auto it = mFrames.push_back(r);
    // An iterator at the end had no frame left to handle, so the new one is its next.
    if (rateAtEnd)
      mRateIt = it;
    if (f0AtEnd)
      mF0It = it;
  }
  // 2. Collecting.
  if (status == ISSYNC)
    return status;
  if (!out->fhead.mHasExt)
    out->fhead.throwError("ConfidenceRater::run::out", kNoExt);
  auto &v = out->fhead.mvAnaData;
  if ((status == ISACTIV || status == ISLOOP || status == ISZERO) && v.size() >= 4) {
    const double T = out->fhead.mInTime;
    while (mF0It != mFrames.end()) {
      FrameData &f = **mF0It;
      const double t = f.mFrame.fhead.mInTime;
      // Time has moved past this frame without an estimate for it. It is marked as zero so that it
      // is not rated, and leaves with f0 0.
      if (t < T) {
        mLastTime = t;
        f.mFrame.mZero = true;
        ++mF0It;
      } else if (t == T) {
        f.mF0 = v[0];
        f.mScore = v[1];
        f.mAmp = v[2];
        mLastTime = t;
        ++mF0It;
        break;
      } else {
        break;
      }
    }
  }
  // 3. Rating; with demodulation once f0 is known half a window ahead.
  if (mRateIt == mF0It)
    return status;
  FrameData &R = **mRateIt;
  // At the end of the stream no more f0 values will come, so the frame is rated with the track
  // there is.
  if (mDemodulate && !(mLastTime >= R.mFrame.fhead.mInTime + R.mHalfDur) && status != ISEOF)
    return ISSKIP;
  if (R.mF0 > 0 && !R.mFrame.mZero) {
    const bool warped = mDemodulate && mResampler && mResCon && demodulate(R);
    R.mConf = rate(R, R.mF0, warped);
  }
  v.resize(4);
  v[0] = R.mF0;
  v[1] = R.mScore;
  v[2] = R.mAmp;
  v[3] = std::max(R.mConf, 0.0f);
  out->fhead.mInTime = R.mFrame.fhead.mInTime;
  ++mRateIt;
  if (mDemodulate)
    dropPassedFrames();
  else
    while (mFrames.begin() != mRateIt)
      mFrames.recycle_front();
  // ISEOF is turned into ISACTIV as long as frames are being given out. A later call that finds
  // none left returns ISEOF itself.
  return status == ISLOOP ? ISLOOP : ISACTIV;
}
