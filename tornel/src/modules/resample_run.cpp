// The resampler's run: segments from the input frames, the position law of
// a segment, and the output samples read through the kernel tables.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "resample_dot.h"
#include "tornel/modules/resample.h"
#include "tornel/util/langmessages.h"

namespace {

// Turns input frames into queued segments and a sample history, then walks a read position through
// the history to produce output. Each call takes in its frame, loads the step law of the front
// segment, and computes samples until the history, the queue or the work buffer gives out. Only
// samples of finished segments are sent on; the rest wait at the front of mWork. History index,
// segment index and read position carry over between calls, so they must be moved together. At the
// end of the input the history is padded so that the last segments can finish.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 2.220446049250313e-16; // 2^-52

// An index out of range takes the nearest end, so a short list acts as if its last value were
// repeated.
double at(const dorix::DoriXVectorDC<double> &v, int i, double fallback)
{
  if (v.length <= 0)
    return fallback;
  return v[std::min(std::max(i, 0), v.length - 1)];
}

} // namespace

void Module_Resampler::growHistory(std::int64_t n, const char *warning)
{
  if (n <= mHistory.length)
    return;
  ComplexWarning("\n*** WARNING: %s\n", warning);
  // At least doubling keeps a slowly rising demand from resizing the buffer at every frame.
  const std::int64_t m = std::max<std::int64_t>(n, 2 * std::int64_t(mHistory.length));
  if (m > kMaxBuffer)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("resampler:bufsize"));
  mHistory.resize(static_cast<int>(m));
}

// Segments lie end to end on one line of input positions: each starts at mSegEnd, which moves on
// only after the push has succeeded. An exception therefore leaves the line as it was.
void Module_Resampler::queueSegment(const FrameHeaderBase &h, double length, double t0, double t1,
                                    double r0, double r1, double dilation)
{
  SegInfo *s = mSegments.take_recycled();
  const bool recycled = s != nullptr;
  if (!recycled)
    s = new SegInfo;
  try {
    s->header = h;
    s->header.origTimes.resize(2);
    s->header.origTimes[0] = t0;
    s->header.origTimes[1] = t1;
    s->header.mvTransposition.resize(2);
    s->header.mvTransposition[0] = r0;
    s->header.mvTransposition[1] = r1;
    if (s->header.mvDilation.length == 0)
      s->header.mvDilation.resize(1);
    std::fill(s->header.mvDilation.begin(), s->header.mvDilation.end(), dilation);
    s->start = mSegEnd;
    s->end = mSegEnd + length;
    s->timeRatio = 0;
    mSegments.push_back(s);
  } catch (...) {
    // Only an element allocated here is deleted; for a recycled one the lock flag is cleared
    // instead.
    if (recycled)
      mSegments.mLocked = false;
    else
      delete s;
    throw;
  }
  mSegEnd += length;
}

void Module_Resampler::intake(const DataFrame &in)
{
  const FrameHeaderBase &h = in.fhead;
  const int ws = std::max(0, std::min(h.mWindowSize, in.mBD.length));
  const int N = mHalfLen;
  if (mFirstFrame) {
    if (h.origTimes.length > 0 && mStartPos == kUnsetPos) {
      // The origin lies one frame step before the frame's own time. Read position, segment end and
      // output count all start from it.
      mStartPos = static_cast<std::int64_t>(h.mSampleRate * h.mOrigTime - h.mFrameStep);
      mInPos = static_cast<double>(mStartPos);
      mSegEnd = static_cast<double>(mStartPos);
      mOutCount = mStartPos;
    }
    if (ws != 0) {
      mFirstFrame = false;
      // N + 1 copies of the first sample go in front, because the kernel's centre lies N + 1
      // samples past the read position. Position 0 is thus centred on the first real sample.
      mFill = N + 1;
      growHistory(std::int64_t(ws) + N + 1, "resampler:cacheoverflow");
      std::fill(mHistory.data, mHistory.data + N + 1, in.mBD[0]);
    }
  }
  const int n = h.origTimes.length;
  if (n >= 1) {
    const double e = h.mSampleRate * h.mOrigTime;
    // mInPos never moves back, so a frame whose time repeats or is earlier adds no length.
    const double adv = std::max(e - mInPos, 0.0);
    mInPos = std::max(mInPos, e);
    const double first = h.origTimes[0], last = h.origTimes[n - 1];
    const double span = last - first;
    if (std::fabs(span) > 1.1920929e-7) {
      int groups = h.mvNumOriToVSegFactors.length, sum = 0;
      int left[TRN_ORI_TO_VSEC_CAPACITY] = {};
      for (int i = 0; i < groups; ++i) {
        left[i] = h.mvNumOriToVSegFactors[i];
        sum += left[i];
      }
      // The factors apply only if their counts cover the n - 1 intervals exactly.
      const bool match = groups > 0 && n == 1 + sum;
      int g = 0;
      for (int i = 0; i + 1 < n; ++i) {
        if (match) {
          // Skips used-up and empty groups. With counts 2, 0, 1, the first two intervals use
          // factor 0 and the third uses factor 2. The count is taken before the test for equal
          // times, as an interval of no length still belongs to its group.
          while (left[g] <= 0 && g + 1 < groups)
            ++g;
          --left[g];
        }
        const double ti = h.origTimes[i], tj = h.origTimes[i + 1];
        if (ti == tj)
          continue;
        // A segment factor is the stretch already (output samples per input
        // sample); without factors the input samples are stretched here.
        const double d = at(h.mvDilation, i, 1.0);
        const double length = match ? (tj - ti) * h.mSampleRate * h.mvOriToVSegFactors[g]
                                    : (tj - ti) * adv / span * d;
        // Without factors, each interval gets its share of the advance: a quarter of the span with
        // an advance of 480 and a dilation of 2 gives 240.
        queueSegment(h, length, ti, tj, at(h.mvTransposition, i, 1.0),
                     at(h.mvTransposition, i + 1, 1.0), d);
      }
    } else if (adv > 0) {
      const double d = at(h.mvDilation, h.mvDilation.length - 1, 1.0);
      queueSegment(h, adv * d, first, last, at(h.mvTransposition, 0, 1.0),
                   at(h.mvTransposition, h.mvTransposition.length - 1, 1.0), d);
    }
  }
  if (ws > 0 && !mFirstFrame) {
    growHistory(std::int64_t(mFill) + ws, "resampler: cacheoverflow");
    std::memcpy(mHistory.data + mFill, in.mBD.data, sizeof(float) * ws);
    mFill += ws;
  }
}

// Needs a queued segment. Loads the law x(k) = mQuad * k * k + mStep * k, which gives the distance
// read into the segment at output sample k, along with the output length and the table.
void Module_Resampler::set_resampling_parameters_abc()
{
  const SegInfo &s = *mSegments.front();
  const double L = s.end - s.start;
  mSegStart = s.start;
  double b, f;
  // An empty segment has no step; its length, near zero, lets run pass over it.
  if (L < kTiny) {
    mStep = mQuad = 0;
    mSegOutLen = L;
    b = f = mOldRate / mOutRate;
  } else if (!mTranspMode) {
    b = f = mStep = mOldRate / mCurRate;
    mQuad = 0;
    mSegOutLen = L / mStep;
  } else {
    const FrameHeaderBase &h = s.header;
    b = at(h.mvTransposition, 0, 1.0);
    f = at(h.mvTransposition, h.mvTransposition.length - 1, 1.0);
    if (mNewRate > 0) {
      b *= mOldRate / mNewRate;
      f *= mOldRate / mNewRate;
    }
    if (!(b > 0) || !(f > 0) || !std::isfinite(b) || !std::isfinite(f))
      b = f = mOldRate / mOutRate; // no usable factors: the plain rate change
    mStep = b;
    // The step goes linearly from b to f while exactly L input samples are covered. For L = 300, b
    // = 1 and f = 2, mQuad is 0.0025 and the length 200: 0.0025 * 40000 + 200 = 300.
    mQuad = (f * f - b * b) / (4 * L);
    mSegOutLen = 2 * L / (b + f);
    double top = 0;
    for (int i = 0; i < h.mvTransposition.length; ++i)
      top = std::max(top, h.mvTransposition[i]);
    if (top > 0)
      mRateAtZero = (mNewRate > 0 ? mNewRate : mOldRate) / top;
  }
  // The table whose cut-off stays below the segment's lower end rate.
  const double theta = std::fmin(1.0, 1.0 / std::max(b, f)) * kPi * (1 + double(mCutOffset));
  mTable = get_antialiasing_filter(theta);
  // The phase kernels were made from table 0 for one constant step, so all of that must hold for
  // this segment; otherwise the general reading is used.
  mPhaseActive = mPhaseCount > 0 && mTable == 0 && mQuad == 0 &&
                 std::fabs(mStep - mPhaseStep) <= 1e-12 * mPhaseStep;
}

// Returns the number of samples written to mWork from count on. With 0 nothing is written, and the
// caller computes one sample through sampleAt.
int Module_Resampler::phaseRun(double x, double h, double k, int count, int lim)
{
  // As many samples of the constant step as the segment, the history and
  // the work buffer take, from position t + j / q on; only the last can end
  // the segment. The last position is checked against x moved on by the
  // step, so that the grid never parts from the read positions.
  const int q = mPhaseCount;
  if (!(x > 0) || !(h > 0))
    return 0;
  // The ceilings count the samples strictly below each bound: an output length of 10.5 from k = 0
  // takes 11, with indices 0 to 10.
  const double most =
      std::fmin(std::fmin(std::ceil(mSegOutLen - k), std::ceil((double(mFill) - lim - x) / h)),
                double(mWork.length - count));
  if (!(most >= 1))
    return 0;
  // The bounds as the loop of run tests them; rounding can cost one sample.
  int n = static_cast<int>(std::fmin(most, 1 << 30));
  const auto fits = [&](int m) {
    return m > 0 && k + (m - 1) < mSegOutLen && x + (m - 1) * h + lim < mFill;
  };
  if (!fits(n))
    --n;
  std::int64_t t = static_cast<std::int64_t>(x);
  const double s = (x - double(t)) * q;
  std::int64_t j = static_cast<std::int64_t>(s + 0.5);
  if (!fits(n) || !(std::fabs(s - double(j)) <= 1e-8 * q))
    return 0;
  // A fraction that rounds up to a whole sample carries into t.
  if (j == q) {
    ++t;
    j = 0;
  }
  for (;; n = std::min(n, kPhaseBatch)) {
    const double last = x + (n - 1) * h;
    // The end position in units of 1 / q sample. With q = 4, mPhaseNum = 3, t = 2, j = 1 and n = 5
    // it is 21, or 5.25. If x has drifted too far from it, one shorter batch is tried before
    // giving up.
    const std::int64_t end = t * q + j + std::int64_t(n - 1) * mPhaseNum;
    if (std::fabs(last * q - double(end)) <= 1e-8 * q)
      break;
    if (n <= kPhaseBatch)
      return 0;
  }
  const trn_internal::PhaseGrid g{mPhaseKernels.data(), mPhaseStride,      2 * mHalfLen + 2, q,
                                  mPhaseNum / q,        int(mPhaseNum % q)};
  trn_internal::resample_phases()(g, mHistory.data, t, int(j), mPhaseSlot[std::size_t(j)], n,
                                  mWork.data + count);
  return n;
}

// The history must hold 2N + 3 samples from the whole part of x on, which the limit in run
// ensures. The result is centred N + 1 samples past x.
float Module_Resampler::sampleAt(double x) const
{
  const int taps = 2 * mHalfLen + 2, row = rowLength(), O = mOverSamp;
  if (mPhaseActive && x > 0) {
    int t = static_cast<int>(x);
    const double s = (x - t) * mPhaseCount;
    int j = static_cast<int>(s + 0.5);
    // Within 1e-8 of an input sample of the grid: below float resolution.
    if (std::fabs(s - j) <= 1e-8 * mPhaseCount) {
      if (j == mPhaseCount) {
        ++t;
        j = 0;
      }
      const float *g =
          mPhaseKernels.data() + std::size_t(mPhaseSlot[std::size_t(j)]) * mPhaseStride;
      return trn_internal::resample_dot()(g, mHistory.data + t + (j > 0 ? 1 : 0), taps);
    }
  }
  const float *K = mKernels[mTable];
  if (!(x > 0))
    return trn_internal::resample_dot()(K, mHistory.data, taps);
  const int t = static_cast<int>(x);
  const double f = x - t;
  if (f < kTiny)
    return trn_internal::resample_dot()(K, mHistory.data + t, taps);
  // The fraction counts backwards through the rows: with O = 10 and f = 0.25, phi is 7.5, so rows
  // 7 and 8 are averaged.
  const double phi = O * (1 - f);
  int Z = static_cast<int>(std::floor(phi));
  // With f just above zero, 1 - f can round to 1 and phi to O; the clamp keeps the row in range
  // and X becomes 1.
  Z = std::min(std::max(Z, 0), O - 1);
  const double X = phi - Z;
  const float *h = mHistory.data + t + 1;
  float A, B;
  trn_internal::resample_dot2()(K + Z * row, Z + 1 == O ? K + 1 : K + (Z + 1) * row, h, taps, A, B);
  return static_cast<float>((1 - X) * double(A) + X * double(B));
}

// Returns 0 after working on a segment, 1 when none is queued yet, and -1 when the end of the
// stream is passed on.
int Module_Resampler::run(bool)
{
  DataFrame *in = mIn, *out = mOut;
  static_cast<FrameHeaderBase &>(out->fhead) = in->fhead;
  if (out->fhead.mHasExt && in->fhead.mHasExt)
    static_cast<FrameHeaderExt &>(out->fhead) = in->fhead;
  out->mCode = in->mCode;
  out->mWriterType = in->mWriterType;
  out->fhead.mSampleRate = mOutRate;
  mOldRate = in->fhead.mSampleRate;

  if (!in->fhead.mEndOfStream)
    intake(*in);

  FrameHeaderBase &oh = out->fhead;
  oh.mWindowSize = 0;
  // The header was copied whole, but the times and factors must describe the segments finished
  // here, so they are rebuilt below.
  oh.origTimes.resize(0);
  oh.mvTransposition.resize(0);
  oh.mvDilation.resize(0);
  oh.mEndOfStream = false;
  if (mSegments.empty()) {
    oh.mEndOfStream = in->fhead.mEndOfStream;
    return oh.mEndOfStream ? -1 : 1;
  }
  oh.mInTime = mSegments.front()->header.mInTime;
  set_resampling_parameters_abc();
  if (mStep > 0)
    mCurRate = mOldRate / mStep;

  const int N = mHalfLen;
  if (in->fhead.mEndOfStream && !mEndFilled) {
    mEndFilled = true;
    // Padded once only. With N = 6 and a step of 2 this adds 26 copies of the last sample, so that
    // the kernel can read past the end of the input.
    const std::int64_t P = static_cast<std::int64_t>(N + 10 * std::max(mStep, 1.0));
    const float last = mFill > 0 ? mHistory[mFill - 1] : 0.0f;
    if (mFill + P > mHistory.length) {
      std::fill(mHistory.data + mFill, mHistory.data + mHistory.length, last);
      ComplexWarning("\n*** WARNING: %s\n", "resampler: cacheoverflowatend");
      if (mFill + P > kMaxBuffer)
        MessageDie("\n*** ERROR: %s\n", LookupMessage("resampler:bufsize"));
      mHistory.resize(static_cast<int>(mFill + P));
    }
    std::fill(mHistory.data + mFill, mHistory.data + mFill + P, last);
    mFill += static_cast<int>(P);
  }

  double k = mSegIndex, b = mStep, c = mQuad;
  // h is the distance to the next sample, x(k + 1) - x(k). It grows by 2c per sample, so the
  // quadratic law runs on additions alone.
  double h = b + c * (2 * k + 1), x = mFracPos;
  if (mLawPending) {
    // The segment after one that ended with none queued: its sample k
    // (-overshoot) continues the grid of the one before.
    x = (c * k + b) * k + (mSegments.front()->start - double(mStartPos));
    mLawPending = false;
  }
  double dropAt = -1; // where the history may be cut when no segment is left
  oh.origTimes.push_back(mSegments.front()->header.origTimes[0]);
  oh.mvTransposition.push_back(mSegments.front()->header.mvTransposition[0]);
  // The last index read is the whole part of x plus 2N + 2, so a position below mFill - lim stays
  // within the filled part.
  const int lim = 5 / mOverSamp + 2 * N + 3;
  // count covers all samples in mWork, including those left from earlier calls; complete covers
  // only those up to the end of the last finished segment.
  int count = mPending, complete = 0;
  bool stop = false, finished = false;
  while (!stop && !mSegments.empty() && x + lim < mFill) {
    const int done = mPhaseActive ? phaseRun(x, h, k, count, lim) : 0;
    if (done > 0) {
      count += done;
      // h stays as it is, since the phase path runs only with c = 0.
      x += done * h;
      k += done;
    } else {
      if (count >= mWork.length)
        MessageDie("\n*** ERROR: %s\n", LookupMessage("resampler:bufsize"));
      mWork[count++] = sampleAt(x);
      x += h;
      k += 1;
      h += 2 * c;
    }
    // A loop, because the overshoot can also pass whole short or empty segments, which then end
    // without a sample of their own.
    while (!mSegments.empty() && k >= mSegOutLen) {
      const SegInfo &s = *mSegments.front();
      const FrameHeaderBase &sh = s.header;
      oh.origTimes.push_back(sh.origTimes[sh.origTimes.length - 1]);
      oh.mvTransposition.push_back(sh.mvTransposition[sh.mvTransposition.length - 1]);
      oh.mvDilation.push_back(sh.mvDilation[0]);
      oh.mInTime = sh.mInTime;
      oh.mOrigTime = sh.mOrigTime;
      const double d = mSegOutLen - k, kOld = k, bOld = b, cOld = c;
      // The overshoot becomes the index in the next segment: an output length of 10.5 left at k =
      // 11 goes on at 0.5. The values above are saved first, as the parameters are about to be
      // replaced.
      k = -d;
      finished = true;
      mSegments.recycle_front();
      if (!mSegments.empty()) {
        set_resampling_parameters_abc();
        b = mStep;
        c = mQuad;
        const SegInfo &n = *mSegments.front();
        // Taken from the new segment's own start, not by adding to the old x, so rounding errors
        // do not pile up from segment to segment.
        x = (c * k + b) * k + (n.start - double(mStartPos));
        h = (2 * k + 1) * c + b;
        const double r0 = at(n.header.mvTransposition, 0, 1.0);
        const double r1 = at(n.header.mvTransposition, n.header.mvTransposition.length - 1, 1.0);
        const double need = r0 + r1 > 0 ? std::ceil(2 * (n.end - n.start) / (r0 + r1)) : 0;
        // A segment that might not fit in the work buffer stays queued, with its position saved,
        // for the next call.
        if (count + need > mWork.length)
          stop = true;
      } else {
        // The next segment takes up the grid when it comes; the history is
        // kept from the exact end on.
        dropAt = x + bOld * d + (2 * kOld + d) * d * cOld;
        mLawPending = true;
        // At the end of the input the stream's length is rounded: a last
        // sample within half a step of the end is dropped. (Within the
        // stream the grid goes on, and every sample on it is kept.)
        if (in->fhead.mEndOfStream && -d >= 0.5 && count > complete)
          --count;
      }
      complete = count;
    }
  }

  if (!finished && count == mPending && in->fhead.mEndOfStream && mEndFilled) {
    // At the end with queued segments that no sample can reach any more:
    // they are dropped and the end is passed on.
    while (!mSegments.empty())
      mSegments.recycle_front();
    mPending = 0;
    mLawPending = false;
    oh.origTimes.resize(0);
    oh.mvTransposition.resize(0);
    oh.mvDilation.resize(0);
    oh.mEndOfStream = true;
    return -1;
  }
  if (complete > 0) {
    if (complete > out->mConnLimit || complete > out->mBD.length)
      MessageDie("\n*** ERROR: %s\n", LookupMessage("resampler:bufsize"));
    std::memcpy(out->mBD.data, mWork.data, sizeof(float) * complete);
    // The unfinished segment's samples move to the front, where the next call goes on after them;
    // the ranges may overlap.
    std::memmove(mWork.data, mWork.data + complete, sizeof(float) * (count - complete));
    oh.mWindowSize = complete;
    mOutCount += complete;
  } else {
    // A frame without samples must not carry the start time and factor pushed before the loop.
    oh.origTimes.resize(0);
    oh.mvTransposition.resize(0);
    oh.mvDilation.resize(0);
  }
  mPending = count - complete;
  mSegIndex = k;
  const double cut = dropAt >= 0 ? std::min(x, dropAt) : x;
  // Only whole samples are cut, and no more than the history holds.
  int t = cut > 0 ? static_cast<int>(std::min(cut, double(mFill))) : 0;
  mStartPos += t;
  // Can exceed 1 when the cut lies before x: with x = 12.4 and dropAt = 11.7, 11 samples go and
  // 1.4 is kept. Adding the same t to mStartPos keeps stream positions and history indices in
  // step.
  mFracPos = std::max(x - t, 0.0);
  std::memmove(mHistory.data, mHistory.data + t, sizeof(float) * (mFill - t));
  mFill -= t;
  return 0;
}
