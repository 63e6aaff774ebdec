// Calibration of the classification thresholds on white noise: the NBD
// distribution of noise peaks through the analysis window, the threshold
// for the error level, and the share of band amplitude that noise peaks
// passing it leave (the noise floor of the voiced/unvoiced band scan).
#include "tornel/analysis/analyse-fft.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/sinpeaks_internal.h"
#include "libfft/libfft.h"
#include "tornel/analysis/analyse-cartofreq.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/getminmaxlist.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using trn_internal::draw;
using trn_internal::nbdThreshold;
using trn_internal::peakBandwidth;

namespace {

// 200 edges spaced 1/400 apart, from 0 to 0.4975, plus a last one at 1.
constexpr int kEdges = 201;
// Lower limits, not exact counts: whole noise frames are processed until each is reached.
constexpr int kMinPeaks = 40000;
constexpr int kMinBands = 2000;

} // namespace

// Measures noise with this window and FFT size and stores the results in the globals. The second
// pass depends on the bandwidth threshold found by the first, so the order is fixed.
void Fft::adaptSinThresholds(int W, float lobeBins)
{
  Globals *g = mOwner->mGlobals;
  const int N = mFftSize;
  const int nb = N / 2 + 1;
  // 1.
  const int bandBins = static_cast<int>(std::rint(mVuNumEnt * lobeBins));
  if (bandBins >= N / 2)
    throw trn_2_103_6::ParameterError("Fft::adaptSinThresholds\n",
                                      LookupMessage("analyse-fft:vu_nument_too_small"), -1);
  // 2.
  dorix::DoriXVector<float> &edges = g->mNbdEdges;
  dorix::DoriXVector<float> &prob = g->mvNoiseNBDProb;
  edges.resize(kEdges);
  for (int k = 0; k < kEdges - 1; ++k)
    edges[k] = static_cast<float>(k) / 400.0f;
  edges[kEdges - 1] = 1.0f;
  mNbdHistogram.resize(kEdges);
  // The histogram is a member, so counts from an earlier calibration have to be cleared.
  for (int k = 0; k < kEdges; ++k)
    mNbdHistogram[k] = 0;
  // 3. The window closest in length to W.
  const std::vector<SWindow> &windows = g->mWindows[mSource];
  if (windows.empty())
    dorix::DoriXError("min/max_elem called for empty expression \n");
  std::size_t best = 0;
  for (std::size_t i = 1; i < windows.size(); ++i)
    if (std::abs(windows[i].size() - W) < std::abs(windows[best].size() - W))
      best = i;
  const SWindow &win = windows[best];
  // The smallest of the three, so neither the window nor the buffer is overrun when the chosen
  // window differs from W.
  const int L = std::min({win.size(), W, N});
  std::vector<float> buf(static_cast<std::size_t>(N + 2), 0.0f);
  std::vector<float> polar(static_cast<std::size_t>(N + 2), 0.0f);
  // Every second float of polar, that is, the amplitudes alone. It is a view, so each new noise
  // frame shows through it.
  dorix::VectorSlice<float> amp(polar.data(), nb, 2);
  dorix::DoriXVectorDC<int> minPos, maxPos;
  // Fills buf with fresh windowed noise, transforms it and refreshes amp and the lists of minima
  // and maxima. A draw x becomes 2x - 1, so 0.5 maps to 0.
  auto noiseFrame = [&] {
    for (int k = 0; k < N + 2; ++k)
      buf[static_cast<std::size_t>(k)] = 0.0f;
    for (int k = 0; k < L; ++k)
      buf[static_cast<std::size_t>(k)] =
          static_cast<float>(2 * draw(mNoiseRng, mNoiseScale) - 1) * win.mWin[k];
    if (!libfft::realfft(buf.data(), buf.data(), N, 1))
      dorix::DoriXError("realfft_vec:: Error in realfft");
    if (g->mSimdFloat && N % 8 == 0)
      carToAmpP0<dorix::true_tag>(N, buf.data(), polar.data());
    else
      carToAmpP0<dorix::false_tag>(N, buf.data(), polar.data());
    getMinMaxLists(amp, minPos, maxPos);
  };
  // 4. First pass: the NBD distribution.
  long total = 0;
  while (total < kMinPeaks) {
    noiseFrame();
    // Peak i lies between minima i and i + 1, so 10 maxima with 10 minima give only 9 usable
    // peaks.
    const int P = std::min(maxPos.length, minPos.length - 1);
    for (int i = 0; i < P; ++i) {
      int F = 0;
      const float nbd = peakBandwidth(amp, maxPos[i], minPos[i], minPos[i + 1], F);
      if (F == 0)
        continue;
      // An nbd of 0.0031 lies between edges 0.0025 and 0.005 and goes to cell 1; 0.7 goes to cell
      // 199. The last cell takes exactly 1, and values outside 0 to 1 are not counted.
      int k = -1;
      if (nbd == edges[kEdges - 1])
        k = kEdges - 1;
      else if (nbd >= 0 && nbd < edges[kEdges - 1])
        k = std::min(
            static_cast<int>(std::upper_bound(edges.data, edges.data + kEdges, nbd) - edges.data) -
                1,
            kEdges - 2);
      if (k >= 0) {
        ++mNbdHistogram[k];
        ++total;
      }
    }
  }
  // 5. Cumulative distribution, cut.
  prob.resize(kEdges);
  long cum = 0;
  for (int k = 0; k < kEdges; ++k) {
    // Written before the cell's own count is added, so prob[k] is the share of peaks below
    // edges[k] and prob[0] is 0.
    prob[k] = static_cast<float>(static_cast<double>(cum) / static_cast<double>(total));
    cum += mNbdHistogram[k];
  }
  int first = -1;
  for (int k = 0; k < kEdges && first < 0; ++k)
    if (prob[k] != 0)
      first = k;
  if (first < 0)
    throw trn_2_103_6::InternalError("Fft::adaptSinThresholds\n",
                                     "all elements of mvNoiseNBDProb are zero\n", -1);
  int last = kEdges - 1;
  for (int k = 0; k < kEdges; ++k)
    if (prob[k] == 1.0f) {
      last = k;
      break;
    }
  // Keeps one zero point before the rise as lower end of the curve. With the first nonzero value
  // at 12 and 1 reached at 150, entries 11 to 150 remain, 140 in all.
  const int from = std::max(first - 1, 0);
  const int n = last - from + 1;
  for (int k = 0; k < n; ++k) {
    // Copying forward within the same array works because the source index is never behind the
    // target.
    prob[k] = prob[from + k];
    edges[k] = edges[from + k];
  }
  prob.resize(n);
  edges.resize(n);
  // 6. Thresholds for the current error level.
  const float e = mVuNoiseErrLevel(0.0, g->mRtParams);
  g->mVuCurErrLevel = e;
  g->mVuNbdThresh = nbdThreshold(edges, prob, e);
  g->mVuNbdFadeDelta = 0;
  if (mVuNoiseErrLevelFade.mBound) {
    const float f = mVuNoiseErrLevelFade(0.0, g->mRtParams);
    // The distance to the threshold of a stricter level: level 0.1 with fade 0.04 also looks up
    // 0.06. A negative fade counts as 0, and the lowered level stops at 0.
    g->mVuNbdFadeDelta =
        g->mVuNbdThresh - nbdThreshold(edges, prob, std::max(e - std::max(f, 0.0f), 0.0f));
  }
  ComplexMessage("adaptSinThresholds: bthresh %f \n", double(g->mVuNbdThresh));
  // 7. Second pass: the sinusoidal share of noise bands.
  const int advance =
      std::max(1, static_cast<int>(std::rint(std::max(mVuNumEnt / 2, 2.0f) * lobeBins)));
  mSinAmpMask.resize(nb);
  std::vector<float> ratios;
  ratios.reserve(kMinBands + 64);
  int emptyFrames = 0;
  while (ratios.size() < static_cast<std::size_t>(kMinBands)) {
    noiseFrame();
    for (int k = 0; k < nb; ++k)
      mSinAmpMask[k] = 0;
    const int P = std::min(maxPos.length, minPos.length - 1);
    for (int i = 0; i < P; ++i) {
      int F = 0;
      const float nbd = peakBandwidth(amp, maxPos[i], minPos[i], minPos[i + 1], F);
      // These are noise peaks that the threshold would let pass as sinusoids. Neighbouring peaks
      // share a minimum, which simply receives the same amplitude twice.
      if (F > 0 && nbd < g->mVuNbdThresh)
        for (int k = minPos[i]; k <= minPos[i + 1]; ++k)
          mSinAmpMask[k] = amp[k];
    }
    // When the first minimum coincides with the first maximum, the scan starts at the next minimum
    // instead.
    int lo = minPos[0] == maxPos[0] ? minPos[1] : minPos[0];
    int hi = lo + bandBins;
    const std::size_t before = ratios.size();
    while (hi < nb) {
      float s = 0, a = 0;
      for (int k = lo; k <= hi; ++k) {
        s += mSinAmpMask[k];
        a += amp[k];
      }
      // A band with practically no amplitude counts as 0 rather than dividing by zero.
      ratios.push_back(a > FLT_MIN ? s / a : 0.0f);
      lo += advance;
      hi += advance;
    }
    // A band fits every frame whose first peak is not at DC; never loop on.
    emptyFrames = ratios.size() == before ? emptyFrames + 1 : 0;
    if (emptyFrames > 1000)
      throw trn_2_103_6::InternalError("Fft::adaptSinThresholds\n",
                                       "no calibration band fits the spectrum\n", -1);
  }
  // 8. The 90th percentile.
  const int count = static_cast<int>(ratios.size());
  // Sorted from the largest, the k-th value leaves about a tenth of the ratios at or above it: for
  // 2000 ratios, the 200th largest, at index 199.
  const int k = std::max(1, static_cast<int>(std::rint(0.1 * count)));
  std::nth_element(ratios.begin(), ratios.begin() + (k - 1), ratios.end(), std::greater<float>());
  g->mVuNoiseThresh = ratios[static_cast<std::size_t>(k - 1)];
  const float t = g->mVuNoiseThresh;
  ComplexMessage("noisthresh %f (<%f) all noise above %f\n", double((1 - t) * mVuRth + t),
                 double(mVuRthLowFreq), double(mVuRthHighFreq));
}
