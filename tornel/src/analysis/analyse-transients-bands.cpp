// Transient detection bands and peak classes: the band layout over the
// detection range, the harmonic band sets, the classification of the peaks
// of every frame by the lateness of their energy in the window, and the
// history of band counts (one column per frame, reused once it is old).
#include "tornel/analysis/analyse-fft.h"

#include "analysis/frame_window.h"
#include "analysis/vector_fill.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

using trn_2_103_6::InternalError;
using trn_internal::windowLengthOf;
using trn_internal::zeroFill;

namespace {

// Power floor of the variance mode of the peak classifier. Bins at or below it are left out of the
// sums there, which also keeps the division by the bin power finite.
constexpr float kPowEps = 1.1920929e-7f;

// True when only some of the window's samples are valid. A frame with no valid sample at all is
// not partial.
bool isPartial(const DataFrame &f)
{
  const int v = f.fhead.mValidSamples;
  return v > 0 && v < windowLengthOf(f);
}

// The step of the band layout: a band is K steps wide.
int bandStep(int n, float bandEnt, float lobe, int K)
{
  // The width is capped at the n bins of the range and split into K steps. With bandEnt 4, lobe 4,
  // K 4 and n 20 the width is 16 and the step 4. The floor of 1 matters because callers divide by
  // the step.
  const float w = std::min(bandEnt * lobe, static_cast<float>(n));
  const int step = static_cast<int>(std::nearbyint(w / static_cast<float>(K)));
  return std::max(step, 1);
}

void falseMask(dorix::DoriXVectorDC<dorix::BoolEl> &m, int n)
{
  m.resize(n);
  zeroFill(m);
}

} // namespace

// Lays out overlapping bands of K steps, first at the base step, then at 2, 3, ... times that step
// until fewer than K steps fit. evaluateTDBands walks the same widths in the same order, so a
// band's index here is its row in the history matrices; change both together.
void Fft::getTDBands()
{
  const int first = mTransDetBand.start, last = mTransDetBand.end;
  if (last < first)
    throw InternalError("getTDBands", "mTransDetBand not allowed to be empty\n", -1);
  const int n = last - first + 1, K = mTDBandSteps;
  const int step = bandStep(n, mTrBandEnt, mMainLobeWidth, K);
  // K adjacent steps make one band and bands start one step apart. For n 20, step 2 and K 4 this
  // gives 10 - 4 + 1 = 7 bands of 8 bins. It is zero or negative when the range holds fewer than K
  // steps.
  const int count0 = n / step - K + 1;
  mHistNumBands = std::max(count0, 0);
  mTDBands.resize(0);
  mTDEvalBands.resize(0);
  for (int i = 0; i < count0; ++i) {
    const dorix::Range<int> b(first + i * step, first + (i + K) * step - 1);
    if (b.end > last)
      throw InternalError("getTDBands::", "mTransDetBand overrun\n", -1);
    mTDBands.push_back(b);
  }
  // The low two bits choose the evaluation bands: the base bands, the whole detection range, or
  // the whole spectrum for 2 and 3. Case 0 copies mTDBands, so it has to run before the wider
  // bands are appended below.
  switch (mTDEvalStrengthMode & 3) {
  case 0:
    for (int i = 0; i < mTDBands.size(); ++i)
      mTDEvalBands.push_back(mTDBands[i]);
    break;
  case 1:
    mTDEvalBands.push_back(dorix::Range<int>(first, last));
    break;
  default:
    mTDEvalBands.push_back(dorix::Range<int>(0, mFftSize / 2));
    break;
  }
  if (count0 >= 1) {
    // Continuing the example, u = 1 gives g = 4 and 5 - 4 + 1 = 2 bands of 16 bins, and u = 2
    // gives g = 6 and 3 - 4 + 1 = 0, which ends the loop. The count cannot rise again as g grows.
    for (int u = 1;; ++u) {
      const int g = (u + 1) * step;
      const int c = n / g - K + 1;
      mHistNumBands += std::max(c, 0);
      if (c < 1)
        break;
      for (int j = 0; j < c; ++j)
        mTDBands.push_back(dorix::Range<int>(first + j * g, first + (j + K) * g - 1));
    }
  }
  // Round the row count up to a multiple of four, here from 9 to 12, and fill mTDBands with
  // default ranges so that it has one entry per row.
  mHistNumBands = (mHistNumBands + 3) / 4 * 4;
  while (mTDBands.size() < mHistNumBands)
    mTDBands.push_back(dorix::Range<int>());
}

// Derives the geometry of the harmonic search. With a lobe of 4 and bwfac 1 the half width is 2
// and the minimum spacing 6; an FFT of 4096 over a window of 1024 gives z = 4, so firstSpacing is
// 8 and the result, firstSpacing in units of z, is 2.
int Fft::tdInitHarmLoop(float &bwfac, int &halfWidth, int &minSpacing, int &firstSpacing,
                        int &span) const
{
  bwfac = std::max(mTDHarmBWFac, 0.9f);
  halfWidth = static_cast<int>(std::nearbyint(bwfac * mMainLobeWidth * 0.5f));
  // A band covers 2 * halfWidth + 1 bins, so this spacing leaves at least one free bin between
  // neighbouring harmonics.
  minSpacing = 2 * halfWidth + 2;
  const int L = std::max(1, mTDWindowLength);
  const int z = std::max(1, mFftSize / L);
  firstSpacing = (z + minSpacing - 1) / z * z;
  span = firstSpacing * mTDHarmNumParts;
  return (z + minSpacing - 1) / z;
}

// Builds one set of bands per candidate spacing d, centred on d, 2d, 3d and so on. A spacing
// qualifies only if its first band starts inside the detection range and its first P bands end
// inside it.
void Fft::getTDHarmBands()
{
  float bwfac = 0;
  int h = 0, minSpacing = 0, firstSpacing = 0, span = 0;
  tdInitHarmLoop(bwfac, h, minSpacing, firstSpacing, span);
  const int z = std::max(1, mFftSize / std::max(1, mTDWindowLength));
  const int P = mTDHarmNumParts, first = mTransDetBand.start, last = mTransDetBand.end;
  mTDHarmBands.clear();
  mTDHarmValues.clear();
  std::vector<int> spacings;
  for (int d = firstSpacing; d > 0 && P * d + h <= last; d += z) {
    if (d - h < first)
      continue;
    // The harmonics of a multiple of an accepted spacing are already among that spacing's bands:
    // with 8 accepted, 16 would only repeat every second band. Such a spacing adds no set.
    bool multiple = false;
    for (int e : spacings)
      multiple = multiple || d % e == 0;
    if (multiple)
      continue;
    spacings.push_back(d);
    const int count = (last - h) / d;
    dorix::DoriXVectorDC<dorix::Range<int>> bands;
    for (int j = 1; j <= count; ++j)
      bands.push_back(dorix::Range<int>(j * d - h, j * d + h));
    mTDHarmBands.push_back(bands);
    dorix::DoriXVectorDC<float> values(count, 0.0f);
    mTDHarmValues.push_back(values);
  }
  // The set count is padded to a multiple of four with empty entries, so mNumTDHarmBandSets can
  // exceed the number of real spacings. Bands and values stay parallel.
  mNumTDHarmBandSets = (static_cast<int>(mTDHarmBands.size()) + 3) / 4 * 4;
  mTDHarmBands.resize(static_cast<std::size_t>(mNumTDHarmBandSets));
  mTDHarmValues.resize(static_cast<std::size_t>(mNumTDHarmBandSets));
}

// Writes one matrix column with the number of marked bins per band, divided by the main lobe
// width. With init each bin counts as marked, which yields the largest possible values; without
// init a null f yields zeros.
void Fft::evaluateTDBands(const AnaFrame *f, dorix::DoriXMatrix<float> &m, int col, bool init)
{
  const int first = mTransDetBand.start, last = mTransDetBand.end;
  const int n = last - first + 1, K = mTDBandSteps;
  const int step = bandStep(n, mTrBandEnt, mMainLobeWidth, K);
  const float e = 1.0f / mMainLobeWidth;
  const int nsteps = n / step;
  tmpind.resize(std::max(nsteps, step));
  zeroFill(tmpind);
  if (init) {
    for (int j = 0; j < tmpind.size(); ++j)
      tmpind[j] = step;
  } else if (f) {
    const auto &B = f->mTransPeakMaskB;
    for (int j = 0; j < nsteps; ++j) {
      int c = 0;
      // The upper edge is clamped to the mask, so bins beyond its end count as unmarked.
      const int lo = first + j * step, hi = std::min(first + (j + 1) * step - 1, B.size() - 1);
      for (int b = lo; b <= hi; ++b)
        c += B[b].v ? 1 : 0;
      tmpind[j] = c;
    }
  }
  tmpind2.resize(tmpind.size());
  for (int j = 0; j < tmpind.size(); ++j)
    tmpind2[j] = tmpind[j];
  float *column = m.data + static_cast<std::size_t>(col) * static_cast<std::size_t>(m.rows);
  int row = 0;
  // Appends one row per band by sliding a window of K entries over tmpind2. With K 4 and counts 1,
  // 0, 2, 1, 3 the first sum is 4 and the next is 4 + 3 - 1 = 6. The row check guards the column
  // against a layout that disagrees with getTDBands.
  auto runningSums = [&](int entries) {
    const int bands = entries - K + 1;
    if (row + bands > mHistNumBands) {
      std::string t;
      throw InternalError(
          "Fft::evaluateTDBands::HistTrMaxN/HistTrN array size too small",
          CreateMessageString(t, "offset knumbands %d off %d tot %d\n", bands, row, mHistNumBands),
          -1);
    }
    int s = 0;
    for (int i = 0; i < K; ++i)
      s += tmpind2[i];
    for (int i = 0; i < bands; ++i) {
      if (i > 0)
        s += tmpind2[i + K - 1] - tmpind2[i - 1];
      column[row++] = static_cast<float>(s) * e;
    }
  };
  // The first sum reads K entries even if no band fits, so tmpind2 must hold at least that many.
  if (tmpind2.size() < K)
    throw InternalError("evaluateTDBands", "tmpind2 overflow", -1);
  runningSums(nsteps);
  // Wider steps are merged from the untouched base counts in tmpind, since tmpind2 is overwritten
  // on each pass. The loop condition ensures at least K merged entries, so leftovers behind them
  // are not read.
  for (int u = 1; n / ((u + 1) * step) - K + 1 > 0; ++u) {
    const int entries = n / ((u + 1) * step);
    for (int j = 0; j < entries; ++j) {
      int s = 0;
      for (int i = (u + 1) * j; i <= (u + 1) * j + u; ++i)
        s += tmpind[i];
      tmpind2[j] = s;
    }
    runningSums(entries);
  }
  if (init) {
    // The full column must give back each band's width: 8 bins over a lobe of 4 are stored as 2
    // and scale back to 8. A mismatch means the two layouts have drifted apart.
    for (int b = 0; b < mTDBands.size() && b < m.rows; ++b) {
      const dorix::Range<int> &r = mTDBands[b];
      if (r.size() == 0)
        continue;
      if (static_cast<int>(std::nearbyint(column[b] * mMainLobeWidth)) != r.size())
        throw InternalError("evaluateTDBands", "band count mistmatch", -1);
    }
  }
}

// Reuses column col if it has a time already, otherwise appends a column and its time together. An
// appending caller must therefore pass col equal to the current number of times. Rows without a
// band keep the fill value, 1 for init and 0 otherwise.
void Fft::updateHistCol(const AnaFrame *f, dorix::DoriXMatrix<float> &m, int col, double time,
                        bool init)
{
  const float fill = init ? 1.0f : 0.0f;
  if (col < mHistColTimes.size()) {
    mHistColTimes[col] = time;
    float *c = m.data + static_cast<std::size_t>(col) * static_cast<std::size_t>(m.rows);
    for (int r = 0; r < m.rows; ++r)
      c[r] = fill;
  } else {
    mHistColTimes.push_back(time);
    m.resize(mHistNumBands, init ? 1 : mHistColTimes.size(), fill);
  }
  if (mHistNumBands > 0)
    evaluateTDBands(f, m, col, init);
}

// Adds the frame's band counts to the history. mdHistOrderedColIndices lists the columns from
// oldest to newest, whatever their place in the matrix, and a negative entry ~col marks a partial
// frame.
void Fft::updateActAndPast(AnaFrame *f)
{
  if (mHistNumBands == 0)
    return;
  const double t = f->fhead.mInTime;
  const int M = windowLengthOf(*f);
  const double S = mTDWindowLength;
  const double limit = mLastTDTime - (mActTime + mHistTime + mTDHistOffset * mAvTransTime) * S;
  if (HistTrMaxN.size() == 0) {
    updateHistCol(nullptr, HistTrMaxN, 0, 0.0, true);
    // The init call above pushed a time for the column of maxima. It is dropped so that times and
    // columns of HistTrN both start at 0.
    mHistColTimes.resize(0);
    const double dt = M * mInvSampleRate / 4;
    const double span = (mTDHistOffset * mAvTransTime + mHistTime) * S;
    // The first past column at t - dt is always written, so that a short
    // history still has a column to start from.
    int index = 0;
    for (double s = t - dt; index == 0 || s > t - span; s -= dt)
      updateHistCol(nullptr, HistTrN, index++, s, false);
    for (int i = index - 1; i >= 0; --i)
      mdHistOrderedColIndices.push_back(i);
  }
  if (mdHistOrderedColIndices.empty())
    throw InternalError(
        "Fft::updateActAndPast::", "mdHistOrderedColIndices empty - this should never happen", -1);
  // After a partial frame no further column is added until resetTransientHistory empties the
  // queue. This test also protects the lookup of the newest time below from a negative index.
  if (mdHistOrderedColIndices.back() < 0)
    return;
  const double oversampling = std::max(1.0, globals()->mOSControl.analysis());
  // Skip frames that follow the newest column too closely: with a window of 1024 and oversampling
  // 2, it takes more than 256 samples to earn a new column.
  if (mTDSpacingCheck &&
      t <= mHistColTimes[mdHistOrderedColIndices.back()] + M * mInvSampleRate / 2 / oversampling)
    return;
  int col = mHistColTimes.size();
  // Only the oldest column may be reused, and only once it lies before the limit; otherwise the
  // matrix grows by one. Taking it from the front and pushing it at the back keeps the queue in
  // time order.
  const int o = mdHistOrderedColIndices.front();
  if (o >= 0 && mHistColTimes[o] < limit) {
    col = o;
    mdHistOrderedColIndices.recycle_front();
  }
  const bool partial = isPartial(*f);
  updateHistCol(partial ? nullptr : f, HistTrN, col, t, false);
  // The complement is negative even for column 0, which a plain minus sign could not mark.
  mdHistOrderedColIndices.push_back(partial ? ~col : col);
}

// Reserves the buffers from mHistNumBands and the detection range, so getTDBands has to run first.
// The column estimate is capped at a million plus 16.
void Fft::reserveTransientHistory(int L)
{
  const double os = std::max(1.0, globals()->mOSControl.analysis());
  const double span = mActTime + mHistTime + std::fabs(mTDHistOffset) * mAvTransTime;
  const int cols = 16 + static_cast<int>(std::min(std::rint(span * mSampleRate * os * 4), 1e6));
  const int nb = mHistNumBands;
  HistTrN.storage->reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(nb));
  HistTrMaxN.storage->reserve(static_cast<std::size_t>(nb));
  mHistColTimes.reserve(cols);
  for (dorix::DoriXVector<float> *v :
       {&mTDPastHits, &mTDPastTrials, &mTDActHits, &mTDActTrials, &mTDPastUpper, &mTDActLower}) {
    v->resize(nb);
    zeroFill(*v);
  }
  const int n = std::max(mTransDetBand.size(), 1);
  tmpind.reserve(std::max(n, nb) + 4);
  tmpind2.reserve(std::max(n, nb) + 4);
  const int N = mFftSize;
  mTDPower.reserve(N / 2 + 1);
  mTDSpectrum.reserve(N / 2 + 1);
  mTDTimeAxis.reserve(std::max(N, L));
  mTDSegment.reserve(std::max(N, L));
}

void Fft::resetTransientHistory()
{
  HistTrN.resize(mHistNumBands, 0);
  // An empty HistTrMaxN is what makes the next updateActAndPast seed the history again.
  HistTrMaxN.resize(0, 0);
  mHistColTimes.resize(0);
  while (!mdHistOrderedColIndices.empty())
    mdHistOrderedColIndices.recycle_front();
  mTDSilenceSeen = false;
  mFirstTDFrame = true;
  mTDBeatIndex = 1;
}

// Classifies the frames from mTransClassIt up to, but not including, mSinClassIt. A region counts
// as late when its mean energy time exceeds a fraction of the window length; the marked bins then
// feed the band history.
void Fft::afpClassifyTransPeaks()
{
  const FrameIt end = mFrameStore.end();
  if (!mTransProcessing) {
    mTransClassIt = mSinClassIt;
    return;
  }
  const int bins = mFftSize / 2 + 1;
  if (mOwner->mIsFresh && !mFrameStore.empty()) {
    // The history frame before the first frame and the first frame itself
    // start without a transient.
    auto clear = [bins](AnaFrame *f, int n) {
      f->mTransAttack = f->mTransOver = f->mTransDecay = f->mTransRestart = f->mTransAfterSilence =
          false;
      f->mTransStartTime = 0;
      f->mTransEndTime = 4.611686018427388e18;
      f->mTransHoldTime = -4.611686018427388e18;
      f->mTransStrength = f->mTransPeakAmp = 0;
      falseMask(f->mvTransientBins, n);
      f->mPendingTransMask.resize(bins);
    };
    clear(mFrameStore.front(), mFrameStore.front()->mPendingTransMask.size());
    if (mTransClassIt != end)
      clear(*mTransClassIt, bins);
  }
  while (mTransClassIt != mSinClassIt && mTransClassIt != end) {
    AnaFrame *F = *mTransClassIt;
    ++mTransClassIt;
    FrameHeader &h = F->fhead;
    if (h.mEndOfStream) {
      mTDSilenceSeen = true; // the end of the input is known
      continue;
    }
    if (h.mSkip)
      continue;
    const auto &A = F->mAmp;
    F->mTransAmp.resize(A.size());
    for (int i = 0; i < A.size(); ++i)
      F->mTransAmp[i] = A[i];
    const float M = static_cast<float>(windowLengthOf(*F));
    const float s = h.mReversedTime ? -1.0f : 1.0f;
    // The thresholds are fractions of the window, scaled to samples. Tbase gates the other two, so
    // bins in masks A and B are also in the pending mask.
    const float Tmain = mTrThresh * M, Tharm = mHarmTrThresh * M, Tbase = mWindowTimeNorm * M;
    mTDPower.resize(F->mTransAmp.size());
    for (int i = 0; i < mTDPower.size(); ++i)
      mTDPower[i] = F->mTransAmp[i] * F->mTransAmp[i];
    falseMask(F->mPendingTransMask, bins);
    falseMask(F->mTransPeakMaskB, bins);
    if (mTDHarmNumParts != 0)
      falseMask(F->mTransPeakMaskA, bins);
    if (F->mZero) {
      mTDSilenceSeen = true;
      falseMask(F->mvTransientBins, bins);
      continue;
    }
    // Silence inside the input: the look-ahead waits again once sound
    // follows it.
    mTDSilenceSeen = false;
    const auto &maxPos = F->mvMaxPos;
    const auto &adj = F->mvRegionBounds;
    const auto &RT = F->mReassT;
    const auto &DD = F->mReassTDD;
    // Region k lies between bounds k and k + 1, so there must be one more bound than peaks. Empty
    // bounds give -1 and the loop does not run.
    const int peaks = std::min(maxPos.size(), adj.size() - 1);
    if (peaks > 0 && mTDMode != 0 && mTDMode != 5)
      MessageDie("Unsupported transient detection mode selected %d \n", mTDMode);
    auto mark = [&](dorix::DoriXVectorDC<dorix::BoolEl> &m, int lo, int hi) {
      for (int b = std::max(lo, 0); b <= hi && b < m.size(); ++b)
        m[b] = true;
    };
    // The spread limit is squared because it is compared with a variance.
    const float L = mTDMode == 5
                        ? (M * mWindowTimeSpread * mTDDurFac) * (M * mWindowTimeSpread * mTDDurFac)
                        : 0.0f;
    for (int k = 0; k < peaks; ++k) {
      const int start = adj[k], stop = std::max(adj[k + 1] - 1, maxPos[k]);
      const int hiSum = std::min(stop - 1, std::min(mTDPower.size(), RT.size()) - 1);
      if (mTDMode == 0) {
        float P = 0, Q = 0;
        for (int b = std::max(start, 0); b <= hiSum; ++b) {
          P += mTDPower[b];
          Q += RT[b];
        }
        // Q is summed without weights, so RT must already carry the bin power. Powers 1 and 3 with
        // RT 10 and 90 give 100 / 4 = 25, which passes a Tmain of 20. The sign turns the time
        // round for reversed frames.
        const float v = (P != 0 ? Q / P : 0.0f) * s;
        if (v > Tbase && start <= stop) {
          mark(F->mPendingTransMask, start, stop);
          if (v > Tharm && mTDHarmNumParts > 0)
            mark(F->mTransPeakMaskA, start, stop);
          if (v > Tmain)
            mark(F->mTransPeakMaskB, start, stop);
        }
      } else {
        float W = 0, Q = 0, R = 0;
        const int hiDD = std::min(hiSum, DD.size() - 1);
        for (int b = std::max(start, 0); b <= hiSum; ++b) {
          const float p = mTDPower[b];
          if (!(p > kPowEps))
            continue;
          W += p;
          Q += RT[b];
          if (b <= hiDD)
            R += DD[b] / p;
        }
        const float mean = W != 0 ? Q / W : 0.0f;
        // Second moment minus squared mean. A region without usable power gets zero for both and
        // cannot pass as late when Tbase is not negative.
        const float var = W != 0 ? R / W - mean * mean : 0.0f;
        const float v = mean * s;
        if (var < L && v > Tbase && start <= stop) {
          mark(F->mPendingTransMask, start, stop);
          if (v > Tmain)
            mark(F->mTransPeakMaskB, start, stop);
          if (v > Tharm && mTDHarmNumParts > 0)
            mark(F->mTransPeakMaskA, start, stop);
        }
      }
    }
    // Must follow the marking, since the new column counts the bins of mTransPeakMaskB.
    updateActAndPast(F);
  }
}

// The preservation's shared weights of the source, 24 pairs (i, w_i) from the
// largest window (L samples, largest sample p): w_0 = 1 and, for i = 1 .. 23,
// w_i = (2 S + p^2) / (p^2 + S) with S the sum of the squares of every
// (L / i)-th sample after p (none when the step is below one). Built once:
// the ready flag is tested again under the source's window mutex.
void Fft::buildTransientWeights()
{
  Globals &g = *globals();
  const int src = mSource == 1 ? 1 : 0;
  // The acquire load pairs with the release store at the end, so a reader that sees the flag also
  // sees the finished table without taking the lock.
  if (g.mTransBandWeightsReady[src].load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(g.mWindowMutex[src]);
  if (g.mTransBandWeightsReady[src].load(std::memory_order_relaxed))
    return;
  const std::vector<SWindow> &windows = g.mWindows[src];
  // The flag stays unset here, so a later call tries again once windows exist.
  if (windows.empty())
    return;
  const SWindow &w = windows.back();
  const int L = w.size();
  int top = 0;
  for (int k = 1; k < L; ++k)
    if (w.mWin[k] > w.mWin[top])
      top = k;
  const double p = L > 0 ? w.mWin[top] : 0.0, p2 = p * p;
  std::vector<std::pair<int, float>> &table = g.mTransBandWeights[src];
  table.clear();
  table.reserve(24);
  table.emplace_back(0, 1.0f);
  for (int i = 1; i < 24; ++i) {
    // With more divisions than samples the step is 0, which would never advance the loop; S then
    // stays 0 and the weight is 1.
    const int step = L / i;
    double S = 0;
    if (step >= 1)
      for (int k = top + step; k < L; k += step)
        S += double(w.mWin[k]) * w.mWin[k];
    // For p = 1 and S = 0.25 the weight is 1.5 / 1.25 = 1.2. Weights run from 1 towards 2 as S
    // grows, and an all-zero window falls back to 1.
    const double d = p2 + S;
    table.emplace_back(i, d > 0 ? static_cast<float>((2 * S + p2) / d) : 1.0f);
  }
  g.mTransBandWeightsReady[src].store(true, std::memory_order_release);
}
