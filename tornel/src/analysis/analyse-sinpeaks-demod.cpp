// Demodulation of a frame's block before its voiced/unvoiced estimate: a
// partial block is completed, a complete one divided by its fitted
// amplitude line; the copy is analysed and classified in mDemodFrame.
#include "tornel/analysis/analyse-fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/sinpeaks_internal.h"
#include "libfft/libfft.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/getminmaxlist.h"

namespace {

int windowLengthOf(const DataFrame &f)
{
  return f.fhead.mWinSize > 0 ? f.fhead.mWinSize : f.fhead.mWindowSize;
}

} // namespace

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
    double lo = track[0], hi = track[0];
    for (int i = 1; i < track.length; ++i) {
      lo = std::min(lo, track[i]);
      hi = std::max(hi, track[i]);
    }
    freq = hi > lo * (1 + 1.1920929e-7) && hi - lo < 4.0 * lobeBinsOf(f) * mBinWidth;
  }
  const bool ampl = (mVuDemod & 2) != 0;
  // Frequency demodulation is refused at set-up ("analyse-fft:nodemod").
  if (freq || !ampl)
    return false;
  const int W = std::min(windowLengthOf(*f), src->mBD.length);
  const int v = src->fhead.mValidSamples > 0 ? src->fhead.mValidSamples : W;
  float *x = src->mBD.data;
  if (v < W) {
    // The window closest in length completes the block; without frequency
    // demodulation no copy is made.
    const std::vector<SWindow> &windows = mOwner->mGlobals->mWindows[mSource];
    if (!windows.empty()) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < windows.size(); ++i)
        if (std::abs(windows[i].size() - W) < std::abs(windows[best].size() - W))
          best = i;
      trn_internal::completeBlock(x, v, src->mBD.length, windows[best].mWin.data,
                                  windows[best].size());
      src->fhead.mValidSamples = W;
    }
    return false;
  }
  double a = 0, s = 0;
  trn_internal::amplitudeDemodulate(x, W, a, s);
  // The copy: zero-padded, transformed, polar, peak lists, classes.
  const int N = mFftSize;
  mDemodSamples.resize(N + 2);
  for (int k = 0; k < N + 2; ++k)
    mDemodSamples[k] = k < W ? x[k] : 0.0f;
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
  d.mvRegionBounds.resize(d.mvMinPos.length);
  for (int i = 0; i < d.mvMinPos.length; ++i)
    d.mvRegionBounds[i] = d.mvMinPos[i];
  float energy = 0;
  classifySinusoidsNew(&d, d.mvBinClass, firstSinBin, energy, d.mvRegionBounds);
  return true;
}
