// Log-normal durations and the segmental Viterbi search.
#include "roradi/viterbi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using dorix::DoriXMatrix;
using dorix::DoriXVector;

DoriXVector<float> lognpdf(DoriXVector<float> x, float mu, float sigma)
{
  DoriXVector<float> y(x.length, 0.0f, x.column);
  const float inf = std::numeric_limits<float>::infinity();
  for (int i = 0; i < x.length; ++i) {
    // Replacing values at or below 0 by infinity makes their density 0 without a separate case:
    // the exponential becomes 0 and the denominator infinite. The logarithm of 0 or of a negative
    // number is never taken.
    const float v = x[i] <= 0.0f ? inf : x[i];
    const float d = (std::log(v) - mu) / sigma;
    const float q = d * d;
    const double num = std::exp(-0.5 * static_cast<double>(q));
    // The constant is the square root of 2 pi from the log-normal density.
    const double den = static_cast<double>(v) * 2.5066282746310002 * static_cast<double>(sigma);
    y[i] = static_cast<float>(num / den);
  }
  return y;
}

namespace {

constexpr float kEps = 1.1920929e-07f; // 2^-23

float logOf(float v)
{
  // A zero counts as 2^-23, whose logarithm is about -15.9, so it is a heavy cost but does not
  // rule a path out as minus infinity would.
  return std::log(v == 0.0f ? kEps : v);
}

} // namespace

// Scores segments between candidate boundary frames only. score[t] is the best log score of a
// segmentation ending at t, with the duration and nucleus of its last segment kept beside it; the
// labels come from walking those durations back from the last candidate.
ReturnFviterbiSegmental FviterbiSegmental(const DoriXVector<float> &initialWeights,
                                          const DoriXMatrix<float> &observations,
                                          const DoriXVector<float> &durations, float segmentWeight)
{
  ReturnFviterbiSegmental out;
  const int T = observations.cols;
  const int D = durations.length;
  if (observations.rows < 2 || T == 0)
    return out;
  const float lnEps = std::log(kEps);
  std::vector<int> cand;
  for (int t = 0; t < T; ++t) {
    const float b = observations(1, t);
    // The comparison is strict, so a zero observation, raised to kEps, is no candidate.
    if ((b == 0.0f ? kEps : b) > kEps)
      cand.push_back(t);
  }
  if (cand.empty())
    return out;
  const int L = cand.back();
  // Frames after the last candidate get no label, so the result can be shorter than the
  // observations.
  out.labels = DoriXVector<int>(L + 1, 0);
  // One candidate cannot enclose a segment; the labels stay 0.
  if (cand.size() < 2 || D == 0 || initialWeights.length < 2)
    return out;

  std::vector<float> lNuc(static_cast<std::size_t>(L + 1)), lBnd(static_cast<std::size_t>(L + 1));
  for (int t = 0; t <= L; ++t) {
    lNuc[static_cast<std::size_t>(t)] = logOf(observations(0, t));
    lBnd[static_cast<std::size_t>(t)] = logOf(observations(1, t));
  }
  std::vector<float> lD(static_cast<std::size_t>(D));
  for (int k = 0; k < D; ++k)
    lD[static_cast<std::size_t>(k)] = logOf(durations[k]);
  const float lw = logOf(segmentWeight);
  const float ninf = -std::numeric_limits<float>::infinity();

  std::vector<float> score(static_cast<std::size_t>(L + 1), 0.0f);
  std::vector<int> duration(static_cast<std::size_t>(L + 1), 0);
  std::vector<int> nucleus(static_cast<std::size_t>(L + 1), 0);
  const int c0 = cand[0];
  score[static_cast<std::size_t>(c0)] =
      lD[0] + logOf(initialWeights[1]) + lBnd[static_cast<std::size_t>(c0)];
  // A duration of 0 means that a frame was not reached, so the starting candidate needs a non-zero
  // one for the walk back to accept it.
  duration[static_cast<std::size_t>(c0)] = 1;

  // One entry per duration index, reset for every candidate.
  std::vector<float> entryScore(static_cast<std::size_t>(D));
  std::vector<int> entryDuration(static_cast<std::size_t>(D)),
      entryNucleus(static_cast<std::size_t>(D));
  // Per earlier candidate, the interior frames after it seen so far: the
  // sum of their nucleus logarithms (in increasing frame order), the first
  // frame of the largest one and the next frame to take.
  std::vector<float> runSum(cand.size(), 0.0f);
  std::vector<int> runNucleus(cand.size()), runNext(cand.size());
  for (std::size_t i = 0; i < cand.size(); ++i)
    runNucleus[i] = runNext[i] = cand[i] + 1;
  for (std::size_t j = 1; j < cand.size(); ++j) {
    const int t = cand[j];
    std::fill(entryScore.begin(), entryScore.end(), ninf);
    std::fill(entryDuration.begin(), entryDuration.end(), 0);
    std::fill(entryNucleus.begin(), entryNucleus.end(), 0);
    // Goes from the nearest earlier candidate to the farthest, so once a duration reaches D all
    // remaining ones are too long as well.
    for (std::size_t i = j; i-- > 0;) {
      const int s = cand[i];
      const int d = t - s;
      if (d >= D)
        break;
      // Only frames new since the previous candidate are added. For s = 10, t = 14 takes frames 11
      // to 13, and a following t = 17 takes just 14 to 16.
      for (; runNext[i] < t; ++runNext[i]) {
        const float v = lNuc[static_cast<std::size_t>(runNext[i])];
        // The strict comparison keeps the earliest of equal peaks.
        if (v > lNuc[static_cast<std::size_t>(runNucleus[i])])
          runNucleus[i] = runNext[i];
        // Frames at the floor add nothing, so a segment is not charged about -15.9 for each frame
        // between landmark peaks.
        if (v > lnEps)
          runSum[i] += v;
      }
      // A segment spans at least 3 frames.
      const float interior = d >= 3 ? runSum[i] : ninf;
      const auto e = static_cast<std::size_t>(d - 1);
      // Adding logarithms multiplies the factors. A segment that is too short carries minus
      // infinity and cannot beat a finite score.
      entryScore[e] = score[static_cast<std::size_t>(s)] + lw + interior +
                      lBnd[static_cast<std::size_t>(t)] + lD[e];
      entryDuration[e] = d;
      entryNucleus[e] = d >= 3 ? runNucleus[i] : s + 1;
    }
    std::size_t win = 0;
    // Ties go to the shortest duration. If all entries are minus infinity, index 0 wins, and its
    // duration is 0 unless the previous frame is a candidate.
    for (std::size_t e = 1; e < entryScore.size(); ++e)
      if (entryScore[e] > entryScore[win])
        win = e;
    score[static_cast<std::size_t>(t)] = entryScore[win];
    duration[static_cast<std::size_t>(t)] = entryDuration[win];
    nucleus[static_cast<std::size_t>(t)] = entryNucleus[win];
  }

  std::vector<char> isBoundary(static_cast<std::size_t>(L + 1), 0);
  std::vector<char> isNucleus(static_cast<std::size_t>(L + 1), 0);
  // If the last candidate was not reached there is no path, and the labels stay 0.
  if (duration[static_cast<std::size_t>(L)] > 0) {
    isBoundary[static_cast<std::size_t>(L)] = 1;
    isNucleus[static_cast<std::size_t>(nucleus[static_cast<std::size_t>(L)])] = 1;
    int s = L;
    // With L = 40 and a duration of 15 the walk marks 25; a duration of 25 there leads to frame 0,
    // where it ends if that is the first candidate.
    while (s > c0) {
      s -= duration[static_cast<std::size_t>(s)];
      if (s < 0 || duration[static_cast<std::size_t>(s)] == 0)
        break;
      isBoundary[static_cast<std::size_t>(s)] = 1;
      // Nucleus 0 stands for none, as at the first candidate.
      if (nucleus[static_cast<std::size_t>(s)] != 0)
        isNucleus[static_cast<std::size_t>(nucleus[static_cast<std::size_t>(s)])] = 1;
    }
  }
  // The nucleus is written second, so it wins on a frame flagged as both.
  for (int t = 0; t <= L; ++t) {
    if (isBoundary[static_cast<std::size_t>(t)])
      out.labels[t] = 2;
    if (isNucleus[static_cast<std::size_t>(t)])
      out.labels[t] = 1;
  }
  return out;
}
