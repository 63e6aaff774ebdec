// Sinusoid classification of the FFT analyser: per peak, the peak bandwidth
// descriptor against the calibrated threshold; per frame, the classes, the
// first sinusoidal bin, the sinusoidal energy and spectrum, and the raw
// voiced/unvoiced frequency.
#include "tornel/analysis/analyse-fft.h"

#include <algorithm>
#include <cmath>

#include "analysis/sinpeaks_internal.h"
#include "tornel/analysis/analyse.h"
#include "tornel/kernel/trn.h"

using trn_internal::kSinEps;
using trn_internal::nbdThreshold;
using trn_internal::peakBandwidth;

namespace {

// A positive mWinSize wins over mWindowSize.
int windowLengthOf(const DataFrame &f)
{
  return f.fhead.mWinSize > 0 ? f.fhead.mWinSize : f.fhead.mWindowSize;
}

// Re-derives the thresholds when the error level changed (NaN included).
void updateThresholds(Globals *g, float e, float fe)
{
  if (e == g->mVuCurErrLevel)
    return;
  g->mVuCurErrLevel = e;
  const float t = nbdThreshold(g->mNbdEdges, g->mvNoiseNBDProb, e);
  g->mVuNbdThresh = t;
  // A negative fe means no fade: the delta becomes 0 and a peak under the threshold gets the full
  // class 63.
  g->mVuNbdFadeDelta = fe >= 0 ? t - nbdThreshold(g->mNbdEdges, g->mvNoiseNBDProb, fe) : 0.0f;
}

// An empty spectrum is reported as an error, since there is no first element to start from.
template <class A> float largestOf(const A &amp)
{
  if (amp.length <= 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  float m = amp[0];
  for (int k = 1; k < amp.length; ++k)
    m = std::max(m, amp[k]);
  return m;
}

template <class A> float energyOf(const A &amp)
{
  float s = 0;
  for (int k = 0; k < amp.length; ++k)
    s += amp[k] * amp[k];
  return s;
}

} // namespace

const char *version_analyse_sinpeaks()
{
  return "analyse-sinpeaks 1.9";
}

// Scales the main lobe width, given for the front window, to the length of this frame's window:
// width 4 with a front window of 1024 and a frame window of 512 gives 8 bins. Both lengths are
// held at 1 or more, which also keeps the divisor from being zero.
float Fft::lobeBinsOf(const AnaFrame *f) const
{
  const std::vector<SWindow> &w = mOwner->mGlobals->mWindows[mSource];
  const int nominal = w.empty() ? 1 : std::max(1, w.front().size());
  const int len = std::max(1, windowLengthOf(*f));
  return static_cast<float>(nominal) * mMainLobeWidth / static_cast<float>(len);
}

bool Fft::needVufEstimate() const
{
  return mVufEnabled || mRndForce || mOutputVuf || mVufOutputOnly ||
         envDoClassSinusoids(mEnvProcessor);
}

// The unvoiced estimate needs the classes too, so a new reason added to needVufEstimate also
// switches the classification on.
bool Fft::needSinClassification() const
{
  return mVuSinMix.mBound || mTranspositionMode != 0 || needVufEstimate();
}

// Writes one class per bin into cls, 0 for noise and up to 63 for a clear sinusoid, and moves
// entries of bounds so that a minimum between a sinusoid and a noise peak belongs to the sinusoid.
// Region i runs from bounds[i] up to, but not including, bounds[i + 1].
void Fft::classifySinusoidsNew(AnaFrame *f, dorix::DoriXVectorDC<unsigned char> &cls,
                               int &firstSinBin, float &sinEnergy,
                               dorix::DoriXVectorDC<int> &bounds)
{
  Globals *g = mOwner->mGlobals;
  const FrameHeader &h = f->fhead;
  // 1-2. Error level and thresholds.
  const float e = mVuNoiseErrLevel(h.mInTime, h.mvRtParams);
  float fe = -1;
  if (mVuNoiseErrLevelFade.mBound)
    fe = std::max(e - std::max(mVuNoiseErrLevelFade(h.mInTime, h.mvRtParams), 0.0f), 0.0f);
  updateThresholds(g, e, fe);
  // 3.
  firstSinBin = -1;
  sinEnergy = 0;
  if (h.mEndOfStream)
    return;
  // 4.
  const auto &amp = f->mAmp;
  const int nb = amp.length;
  cls.resize(nb);
  for (int k = 0; k < nb; ++k)
    cls[k] = 0;
  const float floor = largestOf(amp) * kSinEps * 0.01f;
  // 5.
  const auto &maxPos = f->mvMaxPos;
  const auto &minPos = f->mvMinPos;
  // Peak i lies between minima i and i + 1, so P peaks need P + 1 minima and as many bounds.
  const int P = std::min(maxPos.length, minPos.length - 1);
  if (P <= 0 || bounds.length < P + 1)
    return;
  const float thresh = g->mVuNbdThresh;
  const float fd = g->mVuNbdFadeDelta;
  bool prevSin = false;
  for (int i = (nb > 2 && amp[1] > amp[2]) ? 1 : 0; i < P; ++i) {
    const int m = maxPos[i], a = minPos[i], b = minPos[i + 1];
    if (m < 0 || m >= nb || a < 0 || b >= nb)
      continue;
    int F = 0;
    const float nbd = peakBandwidth(amp, m, a, b, F);
    // The negated comparison also sends a NaN descriptor to the noise side.
    if (amp[m] < floor || F == 0 || !(nbd < thresh)) {
      // The shared minimum goes to the sinusoid before.
      if (prevSin && bounds[i] == a && bounds[i] < m && bounds[i] > 0) {
        // With the minimum at bin 20 after a sinusoid that ends at 19, bin 20 takes the class of
        // bin 19 and the noise region starts at 21.
        cls[bounds[i]] = cls[bounds[i] - 1];
        ++bounds[i];
      }
      prevSin = false;
      continue;
    }
    // A bound that lies above its minimum is pulled down by one bin if no sinusoid below has
    // claimed that minimum.
    if (cls[a] == 0 && bounds[i] > a)
      --bounds[i];
    if (firstSinBin < 0)
      firstSinBin = bounds[i];
    // d is the margin below the threshold. Inside the fade range the class grows with it: fd = 0.2
    // and d = 0.1 give trunc(31.45) = 31. A margin of fd or more gives 63.
    const float d = thresh - nbd;
    const unsigned char c =
        fd > d ? static_cast<unsigned char>(std::trunc(d * (62.9f / fd))) : (unsigned char)63;
    const int hi = std::min(bounds[i + 1], nb);
    for (int k = std::max(bounds[i], 0); k < hi; ++k)
      cls[k] = c;
    // The energy counts the squared peak amplitude alone, not the bins around it.
    sinEnergy += amp[m] * amp[m];
    prevSin = true;
  }
}

// List form of the classification: entry j of maxima has its region at bounds[2j] and bounds[2j +
// 1]. Unlike classifySinusoidsNew it leaves the frame's stored bounds as they are and uses no
// fade.
void Fft::classifySinusoids(AnaFrame *f, dorix::DoriXVector<int> &maxima,
                            dorix::DoriXVector<int> &bounds, float &sinEnergy)
{
  Globals *g = mOwner->mGlobals;
  const FrameHeader &h = f->fhead;
  updateThresholds(g, mVuNoiseErrLevel(h.mInTime, h.mvRtParams), -1.0f);
  maxima.resize(0);
  bounds.resize(0);
  sinEnergy = 0;
  if (h.mEndOfStream)
    return;
  const auto &amp = f->mAmp;
  const int nb = amp.length;
  const float floor = largestOf(amp) * kSinEps * 0.01f;
  const auto &maxPos = f->mvMaxPos;
  const auto &minPos = f->mvMinPos;
  const auto &B = f->mvRegionBounds.length > 0 ? f->mvRegionBounds : minPos;
  const int P = std::min({maxPos.length, minPos.length - 1, B.length - 1});
  const float thresh = g->mVuNbdThresh;
  // Starts at -2 because i - 1 is -1 for the first peak, which must not look like a listed
  // neighbour.
  int prevListed = -2; // index of the peak listed last
  for (int i = (nb > 2 && amp[1] > amp[2]) ? 1 : 0; i < P; ++i) {
    const int m = maxPos[i], a = minPos[i], b = minPos[i + 1];
    if (m < 0 || m >= nb || a < 0 || b >= nb)
      continue;
    int F = 0;
    const float nbd = peakBandwidth(amp, m, a, b, F);
    if (amp[m] < floor || F == 0 || !(nbd < thresh))
      continue;
    maxima.push_back(m);
    int lo = B[i], hi = B[i + 1];
    // A minimum shared with a noise peak goes to the sinusoid.
    if (prevListed != i - 1 && i > 0 && lo == minPos[i] && lo > maxPos[i - 1] + 1)
      --lo;
    // The next peak has not been visited yet, so it is tested ahead here. minPos[i + 2] exists
    // because i + 1 < P and P is at most the number of minima less one.
    if (i + 1 < P && hi == minPos[i + 1] && hi + 1 < maxPos[i + 1]) {
      int Fn = 0;
      const float next = peakBandwidth(amp, maxPos[i + 1], minPos[i + 1], minPos[i + 2], Fn);
      if (amp[maxPos[i + 1]] < floor || Fn == 0 || !(next < thresh))
        ++hi;
    }
    bounds.push_back(lo);
    bounds.push_back(hi);
    sinEnergy += amp[m] * amp[m];
    prevListed = i;
  }
}

// Handles the frames from mSinClassIt to the end of the store and leaves the iterator behind the
// last one handled, so a later call goes on from there. If no consumer needs classes, the pass
// does no more than unwrap frequencies.
void Fft::afpClassifySinusoids()
{
  const FrameIt end = mFrameStore.end();
  const int code = mOutputCode & 0x1f00;
  const bool unwrap = (code == CODE_LINAMPFREQPS || code == CODE_LINAMPFREQ) && !mOwner->mIsFresh;
  if (!needSinClassification()) {
    for (; mSinClassIt != end; ++mSinClassIt) {
      AnaFrame *f = *mSinClassIt;
      if (unwrap && !f->mZero && !f->fhead.mEndOfStream)
        f->unwrapFreqs(mFftSize);
    }
    return;
  }
  const bool vuf = needVufEstimate();
  while (mSinClassIt != end) {
    AnaFrame *f = *mSinClassIt;
    FrameHeader &h = f->fhead;
    if (!h.mHasExt)
      h.throwError("Fft::afpClassifySinusoids", "cannot retrieve extended header info\n");
    // Advanced before the end-of-stream test, so that the closing frame is not met again by the
    // next call.
    ++mSinClassIt;
    if (h.mEndOfStream)
      return;
    int first = -1;
    float energy = 0;
    classifySinusoidsNew(f, f->mvBinClass, first, energy, f->mvRegionBounds);
    if (unwrap && !f->mZero)
      f->unwrapFreqs(mFftSize);
    if (vuf) {
      bool demod = false;
      int demodFirst = -1;
      // A negative mVUF asks for an estimate. mVufEstimated then stays set for the frames that
      // follow, while demodulation is still decided frame by frame.
      if (h.mVUF < 0) {
        mVufEstimated = true;
        if (energy > kSinEps && h.mF0 > 0)
          demod = demodulateFrame(f, demodFirst);
      }
      if (mVufEstimated) {
        const AnaFrame *src = f;
        // The copy replaces the frame if both spectra carry energy. Its first sinusoidal bin must
        // be switched with it, since that bin indexes the copy's own spectrum.
        if (demod && energyOf(f->mAmp) > kSinEps && energyOf(mDemodFrame.mAmp) > kSinEps) {
          src = &mDemodFrame;
          first = demodFirst;
        }
        f->mVuf = getVufFromSinuoids2(src, first, h.mExtValue2, f->mVufForced);
      } else {
        f->mVuf = static_cast<float>(std::max(h.mVUF, 0.0));
        h.mVUF = 0;
        h.mExtValue2 = 0;
      }
    } else {
      // The header value is read before it is overwritten in the next line.
      f->mVuf = static_cast<float>(std::max(h.mVUF, 0.0));
      h.mVUF = -4;
    }
    // The sinusoidal spectrum.
    const auto &C = f->mvOriCplx;
    if (C.length > 0) {
      const int nb = f->mAmp.length;
      h.mApfState = -1;
      h.mvExtCplx.resize(nb);
      // Ends as the highest sinusoidal bin; without one, mExtIndex keeps its value.
      int last = -1;
      for (int k = 0; k < nb; ++k) {
        const bool sin = k < f->mvBinClass.length && f->mvBinClass[k] != 0;
        h.mvExtCplx[k] = sin && k < C.length ? C[k] : dorix::cplx<float>(0, 0);
        if (sin)
          last = k;
      }
      if (last >= 0)
        h.mExtIndex = last;
    }
  }
}
