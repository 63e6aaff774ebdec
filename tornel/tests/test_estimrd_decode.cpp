// Viterbi decoding of buffered Rd log-probabilities against an independent
// numpy Viterbi; marking, extreme transition widths, empty buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "glottal_errors.h"
#include "testing/python.h"
#include "tornel/envelope/EstimRdData.h"

using trn_internal::EstimRdData;

namespace {

// The default grid without a table.
EstimRdData &grid()
{
  static EstimRdData *e = nullptr;
  if (!e) {
    e = new EstimRdData(0);
    e->initParams("vit");
  }
  return *e;
}

void push(EstimRdData &e, const std::vector<float> &lp, double stepMs, float h1 = 0,
          bool few = false)
{
  EstimRdData::LogProbsElemType r;
  r.mLogProb = dorix::DoriXVector<float>(static_cast<int>(lp.size()));
  for (size_t i = 0; i < lp.size(); ++i)
    r.mLogProb[static_cast<int>(i)] = lp[i];
  r.mH1Ratio = h1;
  r.mFewHarm = few;
  e.mLogProbs.push_back(r);
  e.mFrameSteps.push_back(stepMs);
}

// Log-probabilities of errors uniform in 0 .. pi^2 (standard deviation 0.3).
std::vector<float> randomFrame(std::mt19937 &rng, int S)
{
  std::uniform_real_distribution<float> u(0.0f, 9.869604f);
  std::vector<float> v(S);
  const float f = -1.0f / ((3.1415927f * 0.3f) * (3.1415927f * 0.3f));
  for (float &x : v)
    x = u(rng) * f;
  return v;
}

} // namespace

TEST(EstimRdDecode, FiftyFramesAgainstNumpyViterbi)
{
  EstimRdData &e = grid();
  const int S = e.mGrid.mSize;
  ASSERT_EQ(S, 521);
  std::mt19937 rng(7);
  std::vector<float> all, steps;
  for (int f = 0; f < 50; ++f) {
    const std::vector<float> v = randomFrame(rng, S);
    const double step = 2.0 + 0.25 * (f % 7);
    push(e, v, step);
    all.insert(all.end(), v.begin(), v.end());
    steps.push_back(static_cast<float>(step));
  }
  std::vector<float> pos(S), rd(S);
  for (int i = 0; i < S; ++i) {
    pos[i] = e.mGrid.mPos[i];
    rd[i] = e.mGrid.mRd[i];
  }
  const std::vector<double> ref = tavotest::numpy(R"(
S = 521
lp = ins[0].reshape(-1, S)
steps = ins[1].astype(np.float64)
pos = ins[2]
rd = ins[3]
F = lp.shape[0]
delta = lp[0].copy()
bp = np.zeros((F, S), dtype=np.int64)
D = pos[:, None] - pos[None, :]          # D[i, j] = pos[i] - pos[j]
for n in range(1, F):
    c = np.float32(1.0 / (0.03 * steps[n - 1]) ** 2)
    cand = delta[:, None] - c * D * D    # cand[i, j]
    p = np.argmax(cand, axis=0)
    bp[n] = p
    d = pos - pos[p]
    delta = (delta[p] - c * d * d) + lp[n]
u = int(np.argmax(delta))
path = [0] * F
conf = [0.0] * F
for k in range(F - 1, -1, -1):
    path[k] = u
    conf[k] = 1 - np.sqrt(max(0.0, -float(lp[k][u]))) * np.float32(0.3)
    if k > 0:
        u = bp[k][u]
out = np.concatenate([np.array(path, dtype=np.float64), np.array(conf)])
)",
                                                  {all, steps, pos, rd});
  ASSERT_EQ(ref.size(), 100u);
  const auto &seq = e.decodeRdSequence();
  ASSERT_EQ(seq.size(), 50u);
  for (int f = 0; f < 50; ++f) {
    EXPECT_EQ(seq[f].first, rd[static_cast<int>(ref[f])]) << f;
    EXPECT_NEAR(seq[f].second, ref[50 + f], 1e-6) << f;
  }
  EXPECT_TRUE(e.mLogProbs.empty());
  EXPECT_TRUE(e.mFrameSteps.empty());
  EXPECT_EQ(e.mBackPointers.size(), 49u);
  // Decoded: the buffers are empty.
  EXPECT_EQ(trntest::errorOf([&] { e.decodeRdSequence(); }),
            "Tornel::InternalError::EstimRdData::decodeRdSequencetime segment is empty");
}

TEST(EstimRdDecode, EdgeCases)
{
  EstimRdData &e = grid();
  const int S = e.mGrid.mSize;
  std::mt19937 rng(11);
  // One frame: its best point, the first on ties.
  std::vector<float> one(S, -5.0f);
  one[40] = -0.5f;
  one[300] = -0.5f;
  push(e, one, 5.0);
  auto seq = e.decodeRdSequence();
  ASSERT_EQ(seq.size(), 1u);
  EXPECT_EQ(seq[0].first, e.mGrid.mRd[40]);
  EXPECT_NEAR(seq[0].second, 1 - std::sqrt(0.5f) * 0.3f, 1e-7);
  EXPECT_EQ(e.mBackPointers.size(), 0u);

  // Very wide transitions: every frame its own best; very narrow: one Rd.
  std::vector<std::vector<float>> frames;
  for (int f = 0; f < 6; ++f)
    frames.push_back(randomFrame(rng, S));
  for (const double std : {1e6, 1e-7}) {
    e.mGrid.mTransStd = std;
    for (const auto &v : frames)
      push(e, v, 5.0);
    seq = e.decodeRdSequence();
    ASSERT_EQ(seq.size(), 6u);
    for (int f = 0; f < 6; ++f) {
      if (std > 1) {
        const int best = static_cast<int>(std::max_element(frames[f].begin(), frames[f].end()) -
                                          frames[f].begin());
        EXPECT_EQ(seq[f].first, e.mGrid.mRd[best]) << f;
      } else {
        EXPECT_EQ(seq[f].first, seq[0].first) << f;
      }
    }
  }
  // A step of 0 ms keeps every state: the path follows each state alone.
  e.mGrid.mTransStd = 0.03;
  std::vector<float> a(S, -10.0f), b(S, -10.0f);
  a[10] = -1;
  b[10] = -9;
  b[20] = 0;
  push(e, a, 0.0);
  push(e, b, 5.0);
  seq = e.decodeRdSequence();
  EXPECT_EQ(seq[0].first, e.mGrid.mRd[10]);
  EXPECT_EQ(seq[1].first, e.mGrid.mRd[10]);
  // Fewer frames than the last segment: back-pointer vectors are recycled.
  EXPECT_EQ(e.mBackPointers.size(), 1u);
}

TEST(EstimRdDecode, MarkingAroundAnExtremeFrame)
{
  // Only frame 2 exceeds the H1 threshold: frames 0 and 1 are marked too
  // (2 < 521 / 2), the later ones are not (2 is not above 260).
  EstimRdData e(4);
  e.initParams("vit,vext6,h1h2_limit_fac0.5");
  const int S = e.mGrid.mSize;
  std::mt19937 rng(5);
  for (int f = 0; f < 6; ++f)
    push(e, randomFrame(rng, S), 5.0, f == 2 ? 3.0f : 1.0f);
  e.decodeRdSequence();
  std::vector<bool> marked;
  for (const auto &r : e.mLogProbs.mRecycled)
    marked.push_back(r.mMarked);
  ASSERT_EQ(marked.size(), 6u);
  const bool want[] = {true, true, true, false, false, false};
  for (int f = 0; f < 6; ++f)
    EXPECT_EQ(marked[f], want[f]) << f;
  // A marked frame's log-probabilities get the penalty where the model's
  // H1/H2 is below 0.5 x 3.
  const auto &r2 = *std::next(e.mLogProbs.mRecycled.begin(), 2);
  std::mt19937 again(5);
  std::vector<float> f2;
  for (int f = 0; f <= 2; ++f)
    f2 = randomFrame(again, S);
  int penalised = 0;
  for (int j = 0; j < S; ++j) {
    const auto t1 = e.mModelTable(j, 1), t2 = e.mModelTable(j, 2);
    const bool low = 1.5f > std::hypot(t1.re, t1.im) / std::hypot(t2.re, t2.im);
    EXPECT_FLOAT_EQ(r2.mLogProb[j], f2[j] + (low ? e.mLogH1Penalty : 0.0f)) << j;
    penalised += low;
  }
  EXPECT_GT(penalised, 0);
}
