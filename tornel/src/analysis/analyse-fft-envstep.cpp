// The envelope step of the FFT analyser's pipeline: an estimation pass up
// to the position the earlier steps have finished (envelopes and glottal
// shape values, with Viterbi-decoded Rd segments), then a transformation
// pass over the frames whose shape value is final.
#include <cmath>

#include "tornel/analysis/analyse-fft.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr float kEps = 1.1920929e-7f;

double endTime(const AnaFrame &f)
{
  // The last entry of origTimes, or the frame's own time if there are none.
  const auto &b = f.fhead.origTimes;
  return b.length ? b[b.length - 1] : f.fhead.mInTime;
}

} // namespace

bool Fft::voicedForRd(const AnaFrame &f) const
{
  const double f0 = f.fhead.mF0;
  if (!(f0 > 0))
    return false;
  // With mVoicedFromVUF set, a positive f0 is not enough: at f0 = 120 Hz a limit of 100 Hz makes
  // the frame unvoiced.
  return !mEnvProcessor->mRdData.mVoicedFromVUF || f.fhead.mVUF > f0;
}

// Copies phases and frequencies, so later changes to the frame's own arrays leave the kept ones
// alone. A repeated call replaces the earlier copy.
void Fft::keepSpectrum(AnaFrame *f)
{
  f->mKeptPha.resize(f->mPha.size());
  for (int i = 0; i < f->mPha.size(); ++i)
    f->mKeptPha[i] = f->mPha[i];
  f->mKeptFre.resize(f->mFre.length);
  for (int i = 0; i < f->mFre.length; ++i)
    f->mKeptFre[i] = f->mFre[i];
  f->mKeptFre.column = f->mFre.column;
}

// Decodes the open segment and hands its values out by position: the first pair goes to the frame
// at mRdSegmentIt, and so on up to, but excluding, mEnvEstimIt. mRdSegmentIt at the end of the
// store means that no segment is open, and the call does nothing.
void Fft::closeRdSegment()
{
  if (mRdSegmentIt == mFrameStore.end())
    return;
  trn_internal::EstimRdData &rd = mEnvProcessor->mRdData;
  rd.mLastRd = -1.0;
  const auto &seq = rd.decodeRdSequence();
  std::size_t i = 0;
  for (FrameIt it = mRdSegmentIt; it != mEnvEstimIt && it != mFrameStore.end(); ++it, ++i) {
    if (i < seq.size()) {
      (*it)->fhead.mRd = seq[i].first;
      (*it)->fhead.mExtValue1 = seq[i].second;
    }
  }
  mRdSegmentIt = mFrameStore.end();
}

void Fft::viterbiSmoothRd()
{
  // closeRdSegment returns early without an open segment, so mLastRd has to be reset here.
  if (mEnvProcessor && mRdSegmentIt == mFrameStore.end())
    mEnvProcessor->mRdData.mLastRd = -1.0;
  if (mEnvProcessor)
    closeRdSegment();
}

// Returns true if the frame may be transformed now, with its parameters rewritten where needed,
// and false if later frames must arrive first. R is moved back to the oldest frame the backward
// scan reached; on a false return it is unchanged.
bool Fft::modifyDilationAndTranspositionParameters(AnaFrame *f, bool endSeen, double newestEnd,
                                                   FrameIt &R)
{
  if (!mVufEnabled || !(mRemoveTransposition || mDilationFromTransposition)) {
    R = mEnvTransformIt;
    if (!mTransformHeld)
      return true;
  } else {
    // Half the window in seconds: 2048 samples at 48000 Hz give about 21 ms.
    const double w = f->fhead.mWinSize * 0.5 * mInvSampleRate;
    const double tEnd = endTime(*f);
    // The forward scan looks half a window ahead, so the frame waits until that stretch is
    // present, unless the stream has ended.
    if (newestEnd < tEnd + w && !endSeen)
      return false;
    const auto voiced = [&](const AnaFrame &g) { return !g.mZero && g.fhead.mVUF > 2 * mBinWidth; };
    bool prevVoiced = false, nextVoiced = false, transient = false;
    double nextD = 0;
    FrameIt it = mEnvTransformIt;
    while (true) {
      const AnaFrame &g = **it;
      // The backward scan starts at the frame itself and covers a quarter of the window. It stops
      // on the first frame beyond that, which becomes R.
      if (tEnd - endTime(g) > w / 2)
        break;
      if (!prevVoiced && voiced(g))
        prevVoiced = true;
      if (it == mFrameStore.begin())
        break;
      --it;
    }
    R = it;
    // Also starts at the frame itself, so a voiced frame finds itself with nextD = 0. The first
    // voiced frame or strong transient ends the scan.
    for (FrameIt jt = mEnvTransformIt; jt != mFrameStore.end(); ++jt) {
      const AnaFrame &g = **jt;
      if (g.fhead.mEndOfStream)
        break;
      const double d = endTime(g) - tEnd;
      if (d > w)
        break;
      if (voiced(g)) {
        nextVoiced = true;
        nextD = d;
        break;
      }
      if (g.mTransAttack) {
        double masked = 0, all = 0;
        for (int k = 0; k < g.mAmp.size(); ++k) {
          all += g.mAmp[k];
          if (k < g.mTransPeakMaskA.length && g.mTransPeakMaskA[k])
            masked += g.mAmp[k];
        }
        // An attack counts only if its masked peak bins carry more than half of the amplitude sum,
        // such as 6 of 10.
        if (masked > 0.5 * all) {
          transient = true;
          break;
        }
      }
    }
    // Voicing nearby leaves the parameters alone. Otherwise the held state begins, and the code
    // below rewrites them. Once held, voicing ahead is not enough: the state ends only at a frame
    // that is voiced at this very time.
    if (!mTransformHeld) {
      if (prevVoiced || nextVoiced)
        return true;
      mTransformHeld = true;
    } else if (!transient && nextVoiced && nextD < kEps) {
      mTransformHeld = false;
      return true;
    }
  }
  FrameHeader &h = f->fhead;
  const auto checkSizes = [&]() {
    // The segments lie between the time points, so there is one dilation fewer than times and
    // transpositions.
    if (h.mvDilation.length + 1 != h.origTimes.length ||
        h.mvDilation.length + 1 != h.mvTransposition.length)
      MessageDie("inconsistent segment sizes in Fft::modifyDilationAndTranspositionParameters\n");
  };
  if (mRemoveTransposition) {
    // The dilations absorb the mean transposition of their segment before it is reset to 1:
    // transpositions 2 and 2 halve the dilation.
    checkSizes();
    for (int i = 0; i < h.mvDilation.length; ++i)
      h.mvDilation[i] *= 2.0 / (h.mvTransposition[i] + h.mvTransposition[i + 1]);
    for (int i = 0; i < h.mvTransposition.length; ++i)
      h.mvTransposition[i] = 1.0;
    h.mEnvTransFactor = 1.0;
  }
  if (mDilationFromTransposition) {
    // If the transpositions were removed just above, they are 1 here and the dilations become 1.
    checkSizes();
    for (int i = 0; i < h.mvDilation.length; ++i)
      h.mvDilation[i] = (h.mvTransposition[i] + h.mvTransposition[i + 1]) / 2;
  }
  return true;
}

Fft::FrameIt Fft::afpModifyEnv()
{
  // 1. The limit the earlier steps have reached.
  FrameIt L = mVufFinalizeIt;
  // Walks forward to find which limit comes first, mPhaseSyncDoneIt or mVufFinalizeIt.
  for (FrameIt it = mEnvEstimIt;; ++it) {
    if (it == mPhaseSyncDoneIt) {
      L = it;
      break;
    }
    if (it == mVufFinalizeIt || it == mFrameStore.end())
      break;
  }
  FrameIt R = L;
  // With nothing to estimate, both cursors move to the limit, so the steps stay aligned.
  if (!mEnvEstimationOn || !mEnvProcessor) {
    mEnvTransformIt = mEnvEstimIt = L;
    return R;
  }
  trn_internal::EnvelopeProcessor &ep = *mEnvProcessor;
  const bool withPhase = ep.mEnvPhase;
  const bool sourceModel = sourceModelWanted();
  // 3. End look-ahead.
  double newestEnd = -4.611686018427388e18;
  bool endSeen = false;
  // Without new frames newestEnd stays hugely negative, and the look-ahead test then releases no
  // frame.
  for (FrameIt it = mEnvEstimIt; it != L; ++it) {
    newestEnd = endTime(**it);
    if ((*it)->fhead.mEndOfStream) {
      endSeen = true;
      break;
    }
  }
  // 4. Estimation.
  const auto keep = [&](AnaFrame *F) {
    const bool moves = (F->fhead.mVUF > 0 && F->fhead.mF0 > 0) ||
                       std::fabs(F->fhead.mEnvTransFactor - 1.0) > kEps || ep.mEnvScaling.mBound ||
                       ep.mDynEnvScaling.active();
    // mSpectrumKept stays set once a frame needs its spectrum, so the frames that follow are kept
    // too.
    if (mSpectrumKept || mTransformAtSynthesis || (withPhase && mVufEnabled && moves)) {
      mSpectrumKept = true;
      keepSpectrum(F);
    }
  };
  for (; mEnvEstimIt != L; ++mEnvEstimIt) {
    AnaFrame *F = *mEnvEstimIt;
    if (F->fhead.mEndOfStream) {
      closeRdSegment();
      continue;
    }
    if (F->mvEnv.size() == 0) {
      keep(F);
      continue;
    }
    // mvEnv is both input and output; the flags after the call record that it now holds logs,
    // which rebuildMinimumPhase insists on.
    calcEnvelope(F, F->mvEnv, F->mEnvPha);
    F->mvEnv.mCont = 15;
    F->mvEnv.mIsLog = true;
    F->mEnvPha.mCont = withPhase ? 15 : 0;
    if (F->mZero) {
      closeRdSegment();
      // An Rd of 0 is valid and stands for no pulse in buildGlottalSource, whereas a negative one
      // would throw there.
      F->fhead.mRd = 0;
      continue;
    }
    if (sourceModel && ep.mRd.mBound) {
      const float r = ep.mRd(F->fhead.mInTime, F->fhead.mvRtParams);
      // A NaN estimates, like a negative value.
      if (r >= 0) {
        F->fhead.mRd = r;
      } else if (!voicedForRd(*F)) {
        ep.mRdData.mLastRd = -1.0;
        if (ep.mRdData.mViterbi)
          closeRdSegment();
      } else {
        const double f0 = F->fhead.mF0;
        // Midway between the voicing limit and the larger of f0 and mExtValue2: 100 Hz and 4000 Hz
        // give 2050 Hz.
        const float lim =
            static_cast<float>(0.5 * std::max(f0, F->fhead.mExtValue2) + 0.5 * F->fhead.mVUF);
        const float rd = ep.mRdData.getRdFromSpectrum(
            F->mAmp, F->mPha, F->mvBinClass, F->fhead.mInTime, F->fhead.mInFrameStep / mSampleRate,
            static_cast<float>(F->fhead.mSampleRate), static_cast<float>(f0), lim);
        // Under Viterbi decoding only the segment start is noted here. closeRdSegment writes the
        // values later, and until then the transformation loop stops at mRdSegmentIt.
        if (ep.mRdData.mViterbi) {
          if (mRdSegmentIt == mFrameStore.end())
            mRdSegmentIt = mEnvEstimIt;
        } else {
          F->fhead.mRd = rd;
          // 1 at zero error and lower as the error grows: a mMinErr of 0.25 gives about 0.84.
          F->fhead.mExtValue1 = 1.0f - std::sqrt(ep.mRdData.mMinErr) / static_cast<float>(M_PI);
        }
      }
    }
    keep(F);
  }
  // 5. Transformation of the frames whose Rd is final.
  for (; mEnvTransformIt != mEnvEstimIt && mEnvTransformIt != mRdSegmentIt; ++mEnvTransformIt) {
    AnaFrame *F = *mEnvTransformIt;
    if (F->fhead.mEndOfStream)
      continue;
    for (float &v : F->mEnvRefLevels)
      v = -1.0f;
    if (F->mvEnv.size() == 0) {
      if (mSpectrumKept)
        keepSpectrum(F);
      R = std::next(mEnvTransformIt);
      continue;
    }
    if (F->mZero) {
      F->mExSourceFilAmp.resize(0);
      F->mExSourceFilAmp.mCont = 0;
      F->mExSourcePha.resize(0);
      F->mExSourcePha.mCont = 0;
      ep.createSourceSpecForZeroFrames(*F);
      if (!mTransformAtSynthesis)
        ep.transformEnvelope(*F, mPeakProcessor, mOutputCepstrum, false);
      continue;
    }
    // The cursor is not advanced, so the next call tries this frame again.
    if (!modifyDilationAndTranspositionParameters(F, endSeen, newestEnd, R))
      break;
    if (sourceModel) {
      if (voicedForRd(*F))
        buildGlottalSource(F);
      removeGlottalSource(F);
    }
    // Comes after the source removal, because the estimate works on the remaining envelope and its
    // rebuilt phase.
    if (ep.mGCIEstimation && F->mGlottSourceLevel > 0)
      estimateGlottalClosure(F);
    if (!mTransformAtSynthesis) {
      ep.prepEnvWeights(*F);
      ep.transformEnvelope(*F, mPeakProcessor, mOutputCepstrum, false);
    }
  }
  // 6. Result.
  if (!withPhase)
    return R;
  // With phases the result lies one frame further back, unless it is already at the start, was
  // moved away from the transform cursor, or the end was seen.
  if (R == mFrameStore.begin() || R != mEnvTransformIt || endSeen)
    return R;
  return std::prev(R);
}
