// The synthesis module's connection: rate and FFT size of the input, the
// output frame, the work vectors, and the tables shared by the engine.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "tornel/analysis/PeakProcessor.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/peak_tables.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

// Table B of the overlap pair: the amplitude factor of i overlapping
// frames of the window w.
void buildOverlapTables(Globals &g, const dorix::DoriXVectorDC<float> &w)
{
  // Row i holds the factor for i frames laid length / i samples apart around the window's peak.
  // With a peak of 1 and the samples one and two hops to its right at 0.5 and 0, S is 0.25 and
  // b[4] = (0.5 + 1) / (1 + 0.25) = 1.2.
  dorix::DoriXVector<float> a, b;
  a.resize(24);
  b.resize(24);
  for (int i = 0; i < 24; ++i)
    a[i] = static_cast<float>(i);
  b[0] = 1.0f;
  int top = 0;
  for (int i = 1; i < w.length; ++i)
    if (w[i] > w[top])
      top = i;
  const double L = w.length > 0 ? w[top] : 0.0;
  for (int i = 1; i < 24; ++i) {
    // The hop shrinks to 0 when the window has fewer than i samples. The loop over k would then
    // stand still, so S stays 0 and the factor is 1 for any window with a positive peak.
    const int M = w.length / i;
    double S = 0;
    if (M >= 1)
      for (int k = top + M; k < w.length; k += M)
        S += double(w[k]) * w[k];
    // A window of zeros gives den = 0, and the factor falls back to 1 instead of dividing.
    const double den = L * L + S;
    b[i] = den > 0 ? static_cast<float>((2 * S + L * L) / den) : 1.0f;
  }
  // The caller holds mWindowMutex[0] and sets mOverlapTablesReady after this returns, so both
  // tables must be complete here.
  g.mOverlapTableA = a;
  g.mOverlapTableB = b;
}

} // namespace

// The caller checks mEnvProcessor for null first. A processor that already has this size and rate
// is kept, so connecting again with the same input leaves it as it is.
void Module_Synthese::sizeEnvelopeProcessor(int N)
{
  trn_internal::EnvelopeProcessor *&ep = mEnvProcessor;
  if (ep->mFftSize == N && ep->mSampleRate == mSampleRate)
    return;
  // A processor is sized once: for another input a fresh one takes its place.
  if (ep->mFftSize != 0) {
    Globals *g = mGlobals;
    auto *fresh = new trn_internal::EnvelopeProcessor(g, g->mAnalysisParams[0],
                                                      g->mParams.mShape != 0, mChannel, 0);
    // The old processor goes after the new one exists, so a constructor that throws leaves the
    // member pointing at a live object.
    delete ep;
    ep = fresh;
  }
  ep->setSize(N, mSampleRate);
}

// Takes rate and FFT size from the input frame and sizes the output frame and work vectors from
// them. The order matters: the windows depend on the rate, and the buffers, norm vectors and slope
// tables depend on N. The return value is the input frame, while the output frame is left in mOut.
DataFrame *Module_Synthese::connect(DataFrame *in)
{
  Globals &g = *mGlobals;
  // 1.
  mSampleRate = in->fhead.mSampleRate;
  g.initWindows(0, mSampleRate);
  // 2.
  const std::vector<SWindow> &wins = g.mWindows[0];
  // The window sum takes what each grain was weighted with: the analysis
  // window times the synthesis window.
  mWindowSamples.resize(wins.size());
  // Index i stays the same as in mWindows[0], because a grain's windowIndex is used to look up
  // both lists.
  for (std::size_t i = 0; i < wins.size(); ++i) {
    mWindowSamples[i] = wins[i].mWin;
    for (float &x : mWindowSamples[i])
      x *= x;
  }
  // 3.
  if (in->mCode == 4096)
    throw trn_2_103_6::ParameterError("<<Module_Synthese::connect()>>\n",
                                      LookupMessage("synthese:connectformaterror"), -1);
  // 4.
  const int N = in->mBD.length - 2;
  // Runs before anything is sized from N, so an excessive shape order is refused before its
  // vectors are requested.
  trn_internal::checkShapeOrder(N, mShapeOrder);
  if (N < 2)
    throw trn_2_103_6::ParameterError("<<Module_Synthese::connect()>>\n",
                                      "the input frame holds no spectrum\n", -1);
  mFftSize = N;
  mBinWidth = mSampleRate / N;
  mWorkN[0].resize(N);
  mWorkN[1].resize(N);
  // 5. The output frame: its samples never exceed the FFT size.
  if (!mOut)
    mOut = new_connexion(N + 2, 4096, false);
  else
    mOut->resize(N + 2, true);
  mOut->mCode = 4096;
  mOut->mWriter = this;
  mOut->mWriterType = 1024;
  const int overlap = static_cast<int>(std::ceil(std::max(1.0, g.mOSControl.mAnaStandard)));
  // The limit does not shrink on a later connect. An overlap of 4 gives 2 * 4 + 5 = 13 segments
  // per block; origTimes needs one entry more, as a block lists its start time and then one time
  // per segment.
  mMaxTimeTags = std::max(mMaxTimeTags, 2 * overlap + 5);
  FrameHeaderBase &oh = mOut->fhead;
  oh.origTimes.reserve(mMaxTimeTags + 1);
  oh.mvDilation.reserve(mMaxTimeTags + 1);
  oh.mvTransposition.reserve(mMaxTimeTags + 1);
  // 6.
  Module::connect(in);
  mOut->fhead.mSampleRate = mSampleRate;
  // 7.
  for (dorix::DoriXVector<float> *v :
       {&mPhases, &mPhases2, &mPrevPhases, &mConvPhases, &mTmpPhases, &mWork, &mPrevPhase,
        &mPrevPhaseDiff, &mPhaseWork[0], &mPhaseWork[1], &mPhaseWork[2], &mPhaseWork[3],
        &mInterpWork})
    v->reserve(N + 2);
  mPolar.reserve(N + 2);
  mBinMapWork.reserve(N);
  mCplxWork.reserve(N + 2);
  mMappedSin.reserve(N / 2 + 1);
  mSinCplx.reserve(N / 2 + 1);
  mSinAmp.reserve(N / 2 + 1);
  int W = 0;
  for (const SWindow &w : wins)
    W = std::max(W, w.size());
  // outputBlock refuses a block of W samples or more, W being the first window's length, so its
  // indices stay inside these two sums.
  mSampleSum.resize(std::max(W, N));
  mWindowSum.resize(std::max(W, N));
  // 8.
  if (mShapeOrder > 0) {
    mShapeFrame.fhead.mSampleRate = mSampleRate;
    create_norm_vector();
  }
  // 9.
  if (mSyntr) {
    // The acquire load pairs with the release store below: a thread that reads true also sees the
    // filled tables. The flag is read again under the lock because another thread may have built
    // them while this one waited.
    if (!wins.empty() && !g.mOverlapTablesReady.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(g.mWindowMutex[0]);
      if (!g.mOverlapTablesReady.load(std::memory_order_relaxed)) {
        buildOverlapTables(g, wins.front().mWin);
        g.mOverlapTablesReady.store(true, std::memory_order_release);
      }
    }
    if (mEnvProcessor)
      sizeEnvelopeProcessor(N);
    if (mPeakProcessor)
      mPeakProcessor->setSize(N, mSampleRate);
    // Peak shifting needs a slope request of 1 or 2 and looks up its entry here through
    // nearestSlopeInfo.
    if ((mVuMixUseResidual && mVuSinMix.mBound) || mSlopeRequest != 0)
      trn_internal::buildSlopeTables(g, 0, N, mSlopeLength, mNumSlopes, mMaxSlope);
  }
  // 10.
  const int nc = std::max(1, g.mNumChannels);
  // Zero turns phase synchronisation across channels off. Otherwise the count covers bin 0 up to
  // the bin of mIcpsFreq: 1000 Hz at 48000 Hz with N = 1024 rounds to bin 21 and gives 22 bins,
  // with N / 2 + 1 as the upper bound.
  if (!(mIcpsFreq > 0) || nc < 2 || mIcpsChannels.length < 2)
    mNumSyncBins = 0;
  else
    mNumSyncBins = std::min(static_cast<int>(std::lround(N * mIcpsFreq / mSampleRate)), N / 2) + 1;
  // 11.
  std::fill(mOut->mBD.begin(), mOut->mBD.end(), 0.0f);
  mOut->fhead.mWindowSize = 0;
  return in;
}
