#include "tornel/analysis/analyse-f0-confidence.h"

#include <algorithm>
#include <cmath>

#include "dorix/dorix_error.h"
#include "tornel/analysis/analyse-f0.h"
#include "tornel/kernel/trn.h"

namespace {

constexpr const char *kNoExt = "cannot retrieve extended header info\n";
constexpr float kMissing = -2.0f;

float parabolicPeak(float a, float b, float c)
{
  return b + (a - c) * (a - c) / (8 * (2 * b - a - c));
}

int roundToInt(double v)
{
  return static_cast<int>(std::lrint(v));
}

} // namespace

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

void ConfidenceRater::initWindows(double f0min, double f0max)
{
  mLogQuantStep = std::log(mQuantStep);
  mWindows.clear();
  const int bands = std::max(1, roundToInt(std::log(f0max / f0min) / mLogQuantStep));
  mWindows.resize(static_cast<std::size_t>(bands));
}

void ConfidenceRater::connect(int n, int engineWindows)
{
  mInvWindows.clear();
  mInvWindows.resize(static_cast<std::size_t>(engineWindows));
  mSegment.reserve(n);
  mNormWindow.reserve(n);
}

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
  mRateIt = mF0It = mFrames.end();
}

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

float ConfidenceRater::rate(const FrameData &r, float F)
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
    if (M == h) {
      for (int i = 0; i < M; ++i)
        mSegment[i] = fr.mBD[i];
    } else {
      const int wi = closestWindow(h);
      auto &inv = mInvWindows[static_cast<std::size_t>(wi)];
      if (!inv) {
        inv = std::make_unique<dorix::DoriXVectorDC<float>>(wOld->size());
        for (int i = 0; i < wOld->size(); ++i)
          (*inv)[i] = 1.0f / std::max(wOld->mWin[i], 0.001f);
      }
      for (int i = 0; i < M; ++i)
        mSegment[i] =
            fr.mBD[off + i] * wNew->mWin[i] * (off + i < inv->size() ? (*inv)[off + i] : 0.0f);
    }
    for (int i = 0; i < M; ++i)
      mNormWindow[i] = wNew->mWin[i];
  } else {
    const int n = std::min(h, wOld->size());
    mSegment.resize(n);
    mNormWindow.resize(n);
    for (int i = 0; i < n; ++i) {
      mSegment[i] = fr.mBD[i];
      mNormWindow[i] = wOld->mWin[i];
    }
  }
  const int d = mSegment.size();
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
  mScale = static_cast<float>(Ew / Ex);
  const float vc = autocorrelation(c);
  // Upward.
  int U = roundToInt(SR / (0.97 * F));
  if (U >= d)
    U = d - 1;
  int k = c;
  float v = vc, upLeft = kMissing;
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
      result = rUp < rDown ? rDown : rUp;
    }
  } else if (downStepped) {
    result = downLeft != kMissing ? parabolicPeak(downLeft, downValue, downRight) : downValue;
  } else if (down) {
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
  return std::min(1.0f, result * static_cast<float>(high / (low + high)));
}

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
    r->mConf = -1;
    const bool rateAtEnd = mRateIt == mFrames.end(), f0AtEnd = mF0It == mFrames.end();
    auto it = mFrames.push_back(r);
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
  // 3. Rating.
  if (mRateIt == mF0It)
    return status;
  FrameData &R = **mRateIt;
  if (R.mF0 > 0 && !R.mFrame.mZero)
    R.mConf = rate(R, R.mF0);
  v.resize(4);
  v[0] = R.mF0;
  v[1] = R.mScore;
  v[2] = R.mAmp;
  v[3] = std::max(R.mConf, 0.0f);
  out->fhead.mInTime = R.mFrame.fhead.mInTime;
  ++mRateIt;
  while (mFrames.begin() != mRateIt)
    mFrames.recycle_front();
  return status == ISLOOP ? ISLOOP : ISACTIV;
}
