// Demodulation of a frame's block before its voiced/unvoiced estimate: a
// partial block is completed, a complete one divided by its fitted
// amplitude line, and resampled along the f0 track so that f0 is constant;
// the copy is analysed and classified in mDemodFrame.
#include "tornel/analysis/analyse-fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "analysis/sinpeaks_internal.h"
#include "libfft/libfft.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"
#include "tornel/util/langmessages.h"
#include "tornel/peaks/getminmaxlist.h"

namespace {

// Shared by the whole process; exchange() lets one caller through, so the warning prints once even
// with several threads.
std::atomic<bool> gExtremeWarned{false};

// A positive mWinSize wins; otherwise mWindowSize gives the length.
int windowLengthOf(const DataFrame &f)
{
  return f.fhead.mWinSize > 0 ? f.fhead.mWinSize : f.fhead.mWindowSize;
}

} // namespace

// Treats the P track points as evenly spread over W samples, the first at time 0 and the last at W
// / sr, which makes P - 1 intervals. The result, exactly W samples long, is left in mDemodSamples.
bool Fft::frequencyDemodulate(const dorix::DoriXVectorDC<double> &track, int W)
{
  DataFrame &in = *mDemodInput;
  const int P = track.length;
  if (P < 2 || W <= 0 || !mDemodResampler)
    return false;
  const double sr = mSampleRate;
  const double step = double(W) / (P - 1) / sr;
  const double span = step * (P - 1);
  // The mean f0 (time average), the rates and their normalisation.
  double mean = 0;
  for (int i = 0; i + 1 < P; ++i)
    mean += (track[i] + track[i + 1]) / 2 *
            (span > 2.220446049250313e-16 ? step / span : 1.0 / (P - 1));
  FrameHeaderBase &h = in.fhead;
  h.mvTransposition.resize(P);
  // The rate is above 1 where f0 lies below the mean. A track of 100 and 200 has mean 150 and
  // gives rates 1.5 and 0.75.
  for (int i = 0; i < P; ++i)
    h.mvTransposition[i] = mean / track[i];
  // inv is the time average of the reciprocal rate. Scaling the rates by it brings that average to
  // 1, so the warp keeps the block's duration. For rates 1.5 and 0.75, inv is 2 / 2.25 = 0.889,
  // the rates become 1.333 and 0.667, and 2 / (1.333 + 0.667) is 1.
  double inv = 0;
  for (int i = 0; i + 1 < P; ++i) {
    double q = 2 / (h.mvTransposition[i] + h.mvTransposition[i + 1]);
    // Written as a negation so that NaN is caught together with a vanishing quotient.
    if (!(q >= 2.2250738585072014e-308)) {
      q = h.mvTransposition[i + 1];
      if (!gExtremeWarned.exchange(true))
        ComplexWarning("extreme transposition settings deteced, output may be noisy\n");
    }
    inv += q * step / span;
  }
  for (int i = 0; i < P; ++i)
    h.mvTransposition[i] *= inv;
  h.origTimes.resize(P);
  for (int i = 0; i < P; ++i)
    h.origTimes[i] = i * step;
  h.mvDilation.resize(0);
  h.mvNumOriToVSegFactors.resize(0);
  h.mSampleRate = sr;
  h.mOrigTime = W / sr;
  h.mFrameStep = 0;
  h.mWindowSize = W;
  // One block and the flush, from a clean resampler.
  Module_Resampler &r = *mDemodResampler;
  r.reset();
  r.init(sr, true, 50, 1.5f, 0.1f, 0, 0);
  mDemodSamples.resize(0);
  h.mEndOfStream = false;
  // The first pass feeds the block; the flag set at the end of it turns the later passes into the
  // flush. Four passes bound the loop if the resampler delivers too little. A pass's samples are
  // taken before its status is tested, so output that comes with a negative status still counts.
  for (int pass = 0; pass < 4 && mDemodSamples.length < W; ++pass) {
    const int status = r.run(pass == 0);
    const DataFrame &o = *r.mOut;
    for (int k = 0; k < o.fhead.mWindowSize && mDemodSamples.length < W; ++k)
      mDemodSamples.push_back(o.mBD[k]);
    if (status < 0)
      break;
    h.mEndOfStream = true;
  }
  h.mEndOfStream = false;
  const int got = mDemodSamples.length;
  // A shortfall after the flush is filled with zeros, because the caller transforms a block of W
  // samples.
  mDemodSamples.resize(W);
  for (int k = got; k < W; ++k)
    mDemodSamples[k] = 0.0f;
  return true;
}

// The transform later runs in place on mDemodSamples, so the input block needs this copy to
// survive it.
void Fft::copyBlock(const float *x, int W)
{
  mDemodSamples.resize(W);
  for (int k = 0; k < W; ++k)
    mDemodSamples[k] = x[k];
}

// Returns true when mDemodFrame holds a classified copy of the frame; that copy lasts until the
// next call overwrites it. On false, firstSinBin is -1, yet a partial input block may have been
// completed in place.
bool Fft::demodulateFrame(AnaFrame *f, int &firstSinBin)
{
  firstSinBin = -1;
  DataFrame *src = mDemodInput;
  if (!src || src->mBD.length == 0)
    return false;
  const FrameHeader &h = f->fhead;
  const auto &track = h.mvExtDouble;
  bool freq = false;
  if ((mVuDemod & 1) && track.length > 0) {
    // A track with a value that is not finite and positive gives no rates.
    double lo = track[0], hi = track[0];
    bool usable = true;
    for (int i = 0; i < track.length; ++i) {
      usable = usable && std::isfinite(track[i]) && track[i] > 0;
      lo = std::min(lo, track[i]);
      hi = std::max(hi, track[i]);
    }
    // The track must vary by more than float rounding, and its range must stay below four main
    // lobes. With lobeBinsOf at 4 and a bin width of 10 the limit is 160.
    freq = usable && hi > lo * (1 + 1.1920929e-7) && hi - lo < 4.0 * lobeBinsOf(f) * mBinWidth;
  }
  const bool ampl = (mVuDemod & 2) != 0;
  if (!freq && !ampl)
    return false;
  const int W = std::min(windowLengthOf(*f), src->mBD.length);
  const int v = src->fhead.mValidSamples > 0 ? src->fhead.mValidSamples : W;
  float *x = src->mBD.data;
  if (v < W) {
    // The window closest in length completes the block; without frequency
    // demodulation no copy is made.
    const std::vector<SWindow> &windows = mOwner->mGlobals->mWindows[mSource];
    if (!windows.empty()) {
      // The comparison is strict, so of two windows equally close in length the earlier one is
      // used.
      std::size_t best = 0;
      for (std::size_t i = 1; i < windows.size(); ++i)
        if (std::abs(windows[i].size() - W) < std::abs(windows[best].size() - W))
          best = i;
      trn_internal::completeBlock(x, v, src->mBD.length, windows[best].mWin.data,
                                  windows[best].size());
      // Marks the block as complete, so that a further call on it does not complete it again.
      src->fhead.mValidSamples = W;
    }
    if (!freq)
      return false;
  } else if (ampl) {
    double a = 0, s = 0;
    trn_internal::amplitudeDemodulate(x, W, a, s);
  }
  if (freq)
    frequencyDemodulate(track, W);
  else
    copyBlock(x, W);
  // The copy: zero-padded, transformed, polar, peak lists, classes.
  const int N = mFftSize;
  // The in-place real transform of N samples yields N / 2 + 1 complex bins, hence two floats more
  // than the input.
  mDemodSamples.resize(N + 2);
  for (int k = W; k < N + 2; ++k)
    mDemodSamples[k] = 0.0f;
  if (!libfft::realfft(mDemodSamples.data, mDemodSamples.data, N, 1))
    dorix::DoriXError("realfft_vec:: Error in realfft");
  AnaFrame &d = mDemodFrame;
  d.mCode = f->mCode;
  d.resize(N + 2, true);
  static_cast<FrameHeaderBase &>(d.fhead) = h;
  if (d.fhead.mHasExt)
    static_cast<FrameHeaderExt &>(d.fhead) = h;
  d.fhead.mWinSize = windowLengthOf(*f);
  d.mZero = false;
  libfft::carpactopol(mDemodSamples.data, mDemodSamples.data + N, d.mBD.data);
  getMinMaxLists(d.mAmp, d.mvMinPos, d.mvMaxPos);
  // The bounds start as a copy of the minima because the classification shifts them while it still
  // reads the minima.
  d.mvRegionBounds.resize(d.mvMinPos.length);
  for (int i = 0; i < d.mvMinPos.length; ++i)
    d.mvRegionBounds[i] = d.mvMinPos[i];
  float energy = 0;
  classifySinusoidsNew(&d, d.mvBinClass, firstSinBin, energy, d.mvRegionBounds);
  return true;
}
