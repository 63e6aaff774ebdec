// Viterbi decoding of the Rd grid over the buffered frames of a voiced
// segment.
#include <cmath>
#include <limits>

#include "tornel/envelope/EstimRdData.h"

namespace trn_internal {

// Returns one pair per buffered frame, the chosen Rd and a confidence. The reference is to a
// member that the next call overwrites, and the buffered frames are used up. At least one frame
// must have been added by getRdFromHarmonics.
std::vector<std::pair<float, float>> &EstimRdData::decodeRdSequence()
{
  if (mLogProbs.empty())
    throw trn_2_103_6::InternalError("EstimRdData::decodeRdSequence", "time segment is empty", -1);
  const int F = static_cast<int>(mLogProbs.size());
  const int S = mLogProbs.front().mLogProb.size();
  if (S == 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  if (S > mGrid.mPos.size() || S > mGrid.mRd.size())
    throw trn_2_103_6::InternalError("EstimRdData::decodeRdSequence",
                                     "log-probabilities do not match the Rd grid", -1);
  mRdSequence.resize(static_cast<std::size_t>(F));

  // Frames with a dominant first harmonic or few harmonics.
  int first = -1, last = -1, k = 0;
  for (LogProbsElemType &r : mLogProbs) {
    r.mMarked = r.mFewHarm || r.mH1Ratio > mExtremeH1Thresh;
    if (r.mMarked) {
      if (first < 0)
        first = k;
      last = k;
    }
    ++k;
  }
  if (first >= 0) {
    k = 0;
    for (LogProbsElemType &r : mLogProbs) {
      if ((first > 0 && first < S / 2 && k < first) || (last > S / 2 && k >= last))
        r.mMarked = true;
      ++k;
    }
    // The penalty compares harmonics 1 and 2 of the model, so it needs three columns and a row for
    // each state.
    const bool table = mModelTable.cols >= 3 && mModelTable.rows >= S;
    for (LogProbsElemType &r : mLogProbs) {
      if (!r.mMarked || !table)
        continue;
      for (int j = 0; j < S; ++j) {
        const dorix::cplx<float> t1 = mModelTable(j, 1), t2 = mModelTable(j, 2);
        // States whose model has too weak a first harmonic lose probability: an observed ratio of
        // 4 with a factor of 0.5 asks for 2, so a model ratio of 1.5 is penalised.
        if (r.mH1Ratio * mMinRequired_H1H2_att_fac >
            std::hypot(t1.re, t1.im) / std::hypot(t2.re, t2.im))
          r.mLogProb[j] += mLogH1Penalty;
      }
    }
  }

  // F - 1 back-pointer vectors of S states.
  while (static_cast<int>(mBackPointers.size()) > F - 1)
    mBackPointers.recycle_front();
  // Vectors released by earlier segments are taken first; a new one is made when none is left.
  while (static_cast<int>(mBackPointers.size()) < F - 1) {
    if (dorix::DoriXVector<int> *v = mBackPointers.take_recycled()) {
      v->resize(S);
      mBackPointers.push_back(*v);
    } else {
      mBackPointers.push_back(dorix::DoriXVector<int>(S, 0));
    }
  }

  // Forward pass.
  const float *pos = mGrid.mPos.data;
  auto rec = mLogProbs.begin();
  mDelta.resize(S);
  mDeltaPrev.resize(S);
  for (int j = 0; j < S; ++j)
    mDelta[j] = rec->mLogProb[j];
  auto steps = mFrameSteps.begin();
  auto bpIt = mBackPointers.begin();
  for (int n = 1; n < F; ++n, ++bpIt) {
    ++rec;
    const double t = steps != mFrameSteps.end() ? *steps : 0.0;
    if (steps != mFrameSteps.end())
      ++steps;
    // The allowed drift grows with the time between frames: 0.03 * 5 = 0.15 gives c = 44.4, so a
    // move of 0.1 costs 0.444.
    const double sd = mGrid.mTransStd * t;
    const float c = static_cast<float>(1.0 / (sd * sd));
    dorix::DoriXVector<int> &bp = *bpIt;
    bp.resize(S);
    for (int j = 0; j < S; ++j)
      mDeltaPrev[j] = mDelta[j];
    const float *prev = mDeltaPrev.data;
    const float *lp = rec->mLogProb.data;
    // An infinite c times a distance of zero would be NaN, so this case is kept out of the search
    // below.
    if (!std::isfinite(c)) {
      // No time between the frames: every state stays.
      for (int j = 0; j < S; ++j) {
        bp[j] = j;
        mDelta[j] = prev[j] + lp[j];
      }
      continue;
    }
    for (int j = 0; j < S; ++j) {
      const float pj = pos[j];
      int p = 0;
      // The strict comparison keeps the lowest state on a tie. All pairs of states are tried,
      // 271441 per frame for 521 states.
      float best = -std::numeric_limits<float>::infinity();
      for (int i = 0; i < S; ++i) {
        const float d = pos[i] - pj;
        const float v = prev[i] - c * d * d;
        if (v > best) {
          best = v;
          p = i;
        }
      }
      bp[j] = p;
      const float d = pj - pos[p];
      mDelta[j] = prev[p] - c * d * d + lp[j];
    }
  }

  // End state and back-tracking.
  int u = 0;
  for (int j = 1; j < S; ++j)
    if (mDelta[j] > mDelta[u])
      u = j;
  auto back = mBackPointers.end();
  auto r = mLogProbs.end();
  for (int f = F - 1; f >= 0; --f) {
    --r;
    // getRdFromHarmonics scaled the error e to -e / (pi * mRdErrStd)^2, so the expression below is
    // 1 - sqrt(e) / pi: 1 for no error and 0 for an error of pi squared. Any penalty added above
    // lowers it further.
    const float v = r->mLogProb[u];
    mRdSequence[static_cast<std::size_t>(f)] = {mGrid.mRd[u],
                                                1.0f - std::sqrt(std::max(0.0f, -v)) * mRdErrStd};
    if (f > 0) {
      --back;
      // The pointer vector of the step into frame f names the state of frame f - 1, so it is
      // followed after frame f has been written.
      u = (*back)[u];
    }
  }

  // Emptied through recycling, so that the next segment can take the records up again.
  while (!mFrameSteps.empty())
    mFrameSteps.recycle_front();
  while (!mLogProbs.empty())
    mLogProbs.recycle_front();
  return mRdSequence;
}

} // namespace trn_internal
