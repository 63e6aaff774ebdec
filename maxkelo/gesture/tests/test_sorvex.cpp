// The gesture-following engine without Max: learning, following steps
// against a numpy reference, auto-restart, scenes, regions and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kelogesture/Sorvex.h"
#include "testing/python.h"

namespace {

// Drives one engine per case through its public calls and checks the state it leaves behind:
// positions, likelihoods, distributions, regions and scene switches. Recorder stands in for the
// host and files each callback by kind, so a test can read the newest message with back() or count
// them. Most cases record phrases first, then turn following on and feed observations; others
// connect a phrase to memory they own. Phrase indices in the calls count from 0, while many of the
// messages count from 1.
struct Recorder : HXClient {
  std::vector<std::string> warnings, errors, memory;
  std::vector<int> guards;
  int scenesEnded = 0;
  void warning(const std::string &t) override { warnings.push_back(t); }
  void memoryError(const std::string &t) override { memory.push_back(t); }
  void phraseMissing(const std::string &n, int i) override
  {
    errors.push_back(n + " " + std::to_string(i));
  }
  void error(const std::string &t) override { errors.push_back(t); }
  void sceneEnded() override { ++scenesEnded; }
  void likelihoodGuard(int i) override { guards.push_back(i); }
};

using Frames = std::vector<std::vector<float>>;

// Records each phrase by feeding its frames while learning.
void learn(Sorvex &e, int index, const Frames &frames)
{
  // The final false feeds the frames unnormalised, so the phrase holds the values as given.
  // stopLearning has to close the recording before a test switches to following.
  e.startLearning(index);
  for (const auto &f : frames)
    e.addObservation(f.data(), static_cast<int>(f.size()), false);
  e.stopLearning();
}

// Frame i is (sin 0.1i, cos 0.1i), so a shorter pair is an exact prefix of a longer one: 40 frames
// equal the first 40 of 60.
Frames sinePair(int n)
{
  Frames f;
  for (int i = 0; i < n; ++i)
    f.push_back({std::sin(0.1f * i), std::cos(0.1f * i)});
  return f;
}

// The channels mirror each other and stay within 0 and 1. The last frame stops short of the top:
// with n = 40 it is (0.975, 0.025).
Frames rampPair(int n)
{
  Frames f;
  for (int i = 0; i < n; ++i)
    f.push_back({i / float(n), 1.0f - i / float(n)});
  return f;
}

TEST(Sorvex, RefusesFramesOfTheWrongLengthAndStampsFrames)
{
  Recorder r;
  Sorvex e(&r, 1, 2, 100);
  e.startLearning(0);
  const float three[] = {1, 2, 3};
  // Three values for two channels: the frame is reported and dropped whole, so the frame count
  // below is still 0.
  e.addObservation(three, 3, false);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "Incoming list has length=3 but hx has 2 channels. Do a 'clear' and "
                         "restart the learning");
  EXPECT_EQ(e.phrase(0).frameCount, 0);
  for (int i = 0; i < 4; ++i) {
    const float two[] = {float(i), float(-i)};
    e.addObservation(two, 2, false);
  }
  // Untagged frames are stamped 20 apart starting from 0, so the fourth gets 60. The refused frame
  // took no stamp.
  EXPECT_FLOAT_EQ(e.phrase(0).timeStamps[3], 60.0f);
  // Data is stored frame after frame, channels side by side: frame 3, channel 1 is at 3 * 2 + 1 =
  // 7.
  EXPECT_FLOAT_EQ(e.phrase(0).data[3 * 2 + 1], -3.0f);
  // Time-tagged lists keep their own stamps.
  e.timeTagged = true;
  // With time tags on, the first value is the stamp and the other two are the channels, so a list
  // of three is now the right length.
  const float tagged[] = {123.5f, 9, 9};
  e.addObservation(tagged, 3, false);
  EXPECT_FLOAT_EQ(e.phrase(0).timeStamps[4], 123.5f);
  e.stopLearning();
  EXPECT_TRUE(e.phrase(0).learned);
  EXPECT_EQ(e.lastLearned, 0);
}

TEST(Sorvex, FullPhraseWarnsAndKeepsItsFrames)
{
  Recorder r;
  Sorvex e(&r, 1, 1, 3);
  e.startLearning(0);
  // Five frames go into room for three: the fourth and the fifth are dropped, with one warning
  // each.
  for (int i = 0; i < 5; ++i) {
    const float v = float(i);
    e.addObservation(&v, 1, false);
  }
  EXPECT_EQ(e.phrase(0).frameCount, 3);
  ASSERT_EQ(r.warnings.size(), 2u);
  // Phrases are named in the texts from 1, as their users number them.
  EXPECT_NE(r.warnings[0].find("Phrase number 1 is full"), std::string::npos);
  // The requested length exceeds the capacity of 3 and adds a third warning.
  e.setPhraseLength(0, 10);
  ASSERT_EQ(r.warnings.size(), 3u);
  EXPECT_NE(r.warnings[2].find("Phrase number 1 is too small"), std::string::npos);
  e.enablePhrase(4, true);
  EXPECT_EQ(r.errors.back(), "enable: phrase 5 does not exist");
}

TEST(Sorvex, WindowIsCircularAroundThePosition)
{
  Recorder r;
  Sorvex e(&r, 1, 1, 100);
  std::vector<float> data(100, 0.0f);
  // The phrase reads the test's own vector, which must outlive its use by the engine.
  e.connectPhrase(data.data(), nullptr, 100, 100, 0);
  e.setPhraseLength(0, 100);
  // A third of the window lies before the position and two thirds after, and an index that leaves
  // the phrase wraps by 99, not 100. Window 30 at 0 starts at 0 - 10 + 99 = 89 and ends at 20; at
  // 95 it ends at 95 + 20 - 99 = 16. A window of 0, or one as long as the phrase, covers
  // everything.
  struct Case {
    int window, position, start, end;
  } cases[] = {
      {30, 0, 89, 20}, {30, 50, 40, 70}, {30, 95, 85, 16}, {0, 50, 0, 99}, {100, 3, 0, 99}};
  for (const Case &c : cases) {
    e.setWindowSize(c.window);
    // The position is written directly, so computeWindow must be called by hand to bring the
    // bounds up to date.
    e.position[0] = c.position;
    e.phrase(0).computeWindow();
    EXPECT_EQ(e.phrase(0).windowStart, c.start) << c.window << " " << c.position;
    EXPECT_EQ(e.phrase(0).windowEnd, c.end) << c.window << " " << c.position;
  }
}

TEST(Sorvex, JumpsClampAndLoopOffSticksAtTheEnd)
{
  Recorder r;
  Sorvex e(&r, 1, 1, 50);
  Frames f;
  for (int i = 0; i < 30; ++i)
    f.push_back({float(i) / 29.0f});
  learn(e, 0, f);
  e.setFollowing(1);
  // With 30 frames the valid positions are 0 to 29: 100 lands on 29 and -4 on 0. An unknown phrase
  // is an error instead, and this message gives the index counted from 0.
  e.setPhrasePosition(0, 100);
  EXPECT_EQ(e.position[0], 29);
  e.setPhrasePosition(0, -4);
  EXPECT_EQ(e.position[0], 0);
  e.setPhrasePosition(3, 0);
  EXPECT_EQ(r.errors.back(), "the phrase 3 does not exist");

  e.setLoop(false);
  e.autoRestartLimit = 2;
  // Loop off and the position on the last frame: the next observation fits frame 0 best, yet the
  // position must stay at 29 and the end be flagged.
  e.setPhrasePosition(0, 29);
  const float start = 0.0f; // most probable at the first frame
  e.addObservation(&start, 1, false);
  EXPECT_EQ(e.position[0], 29);
  EXPECT_TRUE(e.endReached);
}

TEST(Sorvex, ContrastOneGivesTheSoftmaxOfTheLikelihoods)
{
  Recorder r;
  Sorvex e(&r, 3, 2, 200);
  learn(e, 0, sinePair(60));
  learn(e, 1, rampPair(60));
  learn(e, 2, sinePair(40));
  e.setFollowing(1);
  // The first 20 frames of the ramp are played back, so phrase 1 should win over both sine
  // phrases.
  for (int i = 0; i < 20; ++i)
    e.addObservation(rampPair(60)[static_cast<size_t>(i)].data(), 2, false);
  // The likelihoods are logarithms. The normalised value of phrase i is exp(L[i]) divided by the
  // sum of exp(L) over the three phrases; the sum is taken in double to keep rounding out of the
  // comparison.
  double sum = 0;
  for (int i = 0; i < 3; ++i)
    sum += std::exp(static_cast<double>(e.likelihood[static_cast<size_t>(i)]));
  float total = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(e.likelihoodNorm[static_cast<size_t>(i)],
                std::exp(static_cast<double>(e.likelihood[static_cast<size_t>(i)])) / sum, 1e-6);
    total += e.likelihoodNorm[static_cast<size_t>(i)];
  }
  EXPECT_NEAR(total, 1.0f, 1e-6);
  EXPECT_EQ(e.likeliest, 1);
  // A disabled phrase drops out.
  e.enablePhrase(1, false);
  // The next ramp frame would still suit phrase 1, but a disabled phrase gets a likelihood of
  // minus infinity. Its exponential is 0, so its share is exactly 0 and another phrase becomes the
  // likeliest.
  e.addObservation(rampPair(60)[20].data(), 2, false);
  EXPECT_TRUE(std::isinf(e.likelihood[1]) && e.likelihood[1] < 0);
  EXPECT_EQ(e.position[1], 0);
  EXPECT_EQ(e.likelihoodNorm[1], 0.0f);
  EXPECT_NE(e.likeliest, 1);
}

TEST(Sorvex, AutoRestartModes)
{
  // Mode 1: near the end of the likeliest phrase every phrase restarts.
  {
    Recorder r;
    Sorvex e(&r, 1, 2, 200);
    learn(e, 0, rampPair(40));
    e.setAutoRestart(1);
    e.setFollowing(1);
    int restarts = 0, last = 0;
    for (int i = 0; i < 40; ++i) {
      e.addObservation(rampPair(40)[static_cast<size_t>(i)].data(), 2, false);
      // A restart shows as a drop to 0 from beyond frame 20; the position resting at 0 at the
      // beginning is not counted.
      if (e.position[0] == 0 && last > 20)
        ++restarts;
      last = e.position[0];
    }
    EXPECT_GE(restarts, 1);
    EXPECT_GE(e.phrase(0).previousPosition, 0);
  }
  // Mode 2: a phrase whose likelihood falls to its threshold restarts and
  // holds the threshold for freezeAmount observations.
  {
    Recorder r;
    Sorvex e(&r, 1, 2, 200);
    learn(e, 0, rampPair(40));
    e.setAutoRestart(2);
    // A likelihood window of 1 leaves just the current observation in the likelihood, so a single
    // bad frame can reach the threshold.
    e.setLikelihoodWindow(1);
    e.setTolerance(1.0f);
    e.setFollowing(1);
    // The first frame is (0, 1), so with tolerance 1 the squared distance is 9 + 4 = 13, and a
    // logarithm near -13 lies below the threshold of -10.
    const float off[] = {3.0f, 3.0f}; // about e^-13 from the first frame
    e.addObservation(off, 2, false);
    EXPECT_TRUE(r.guards.empty());
    EXPECT_FLOAT_EQ(e.likelihood[0], -10.0f);
    // The restart arms a hold of five observations. It is a normal event of this mode, not a
    // numerical failure, so the guard stays silent.
    EXPECT_EQ(e.phrase(0).freezeCount, 5);
    EXPECT_EQ(e.position[0], 0);
    const float good[] = {0.0f, 1.0f};
    // These frames match the first frame exactly, but the likelihood stays at -10 while the hold
    // runs; the sixth is the first to raise it.
    for (int i = 0; i < 5; ++i) {
      e.addObservation(good, 2, false);
      EXPECT_FLOAT_EQ(e.likelihood[0], -10.0f) << i;
    }
    e.addObservation(good, 2, false);
    EXPECT_GT(e.likelihood[0], -10.0f);
  }
  Recorder r;
  Sorvex e(&r, 1, 1, 10);
  e.setAutoRestart(3);
  EXPECT_EQ(r.errors.back(), "autorestart must be 0, 1 or 2");
}

// One following step against numpy: window, observation values with the
// float32 constants, the 4-tap prediction and the normalisation.
TEST(Sorvex, FollowStepMatchesNumpy)
{
  // The fixed seed gives the same draws on each run with the same library.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // The cases cover a window wrapping before the start (89 to 20), window 0 for the whole phrase,
  // one wrapping past the end (174 to 24), and one longer than the phrase.
  struct Case {
    int N, c, window, position;
  } cases[] = {{100, 3, 30, 0}, {80, 2, 0, 40}, {200, 6, 50, 190}, {64, 1, 1000, 10}};
  for (const Case &cs : cases) {
    Recorder r;
    Sorvex e(&r, 1, cs.c, cs.N);
    std::vector<float> data(static_cast<size_t>(cs.N * cs.c)), alpha(static_cast<size_t>(cs.N));
    for (float &v : data)
      v = u(gen);
    // Scales the random prior to sum to about 1, as a distribution over the frames.
    float s = 0;
    for (float &v : alpha)
      s += (v = u(gen));
    for (float &v : alpha)
      v /= s;
    e.connectPhrase(data.data(), nullptr, cs.N, cs.N, 0);
    e.setPhraseLength(0, cs.N);
    e.setWindowSize(cs.window);
    e.setTolerance(0.9f);
    e.setLikelihoodWindow(1);
    e.setExpectedSpeed(0.2f, 0.4f, 0.3f, 0.1f);
    std::vector<float> w(static_cast<size_t>(cs.c));
    for (float &v : w)
      v = 0.5f + u(gen);
    e.setWeights(w.data(), cs.c);
    // The prior and the position are planted after the set-up calls, and followPhrase is called
    // directly, so that exactly one step separates them from the result.
    std::copy(alpha.begin(), alpha.end(), e.phrase(0).alpha);
    e.position[0] = cs.position;
    std::vector<float> x(static_cast<size_t>(cs.c));
    for (float &v : x)
      v = u(gen);
    e.following = true;
    e.followPhrase(0, x.data());
    ASSERT_TRUE(r.guards.empty());
    std::vector<float> params = {
        float(cs.N), float(cs.c), float(cs.window), float(cs.position), 0.9f, 0.2f, 0.4f,
        0.3f,        0.1f};
    // Each frame in the window passes its old weight to itself and the next three, scaled by the
    // four speeds. Only frames inside the window are then multiplied by their observation value
    // and divided by the sum. Up to three frames just past the window therefore keep the raw
    // prediction: for the window 89 to 20 these are 21, 22 and 23. The casts to float32 matter,
    // since the comparison is finer than a purely double computation would allow.
    const std::vector<double> ref = tavotest::numpy(R"(
data, alpha, x, w, prm = ins
N, c, win, p = (int(v) for v in prm[:4])
tol = np.float32(prm[4]); es = prm[5:9]
T = data.reshape(N, c)
if win == 0 or win >= N:
    ws, we = 0, N - 1
else:
    ws = p - win // 3; we = p + (2 * win) // 3
    if ws < 0: ws += N - 1
    if we >= N: we -= N - 1
    if ws == we: ws, we = 0, N - 1
idx = (ws + np.arange(((we - ws) % N) + 1)) % N
D = np.zeros(len(idx), np.float32)
for k in range(c):
    d = ((T[idx, k] - x[k]) / tol).astype(np.float32)
    D = (D + w[k] * (d * d)).astype(np.float32)
obs = (np.power(np.float64(2.7182819843292236), -D.astype(np.float64)) + 1.0000000031710769e-30).astype(np.float32)
new = np.zeros(N, np.float32)
for k in range(4):
    np.add.at(new, (idx + k) % N, np.float32(es[k]) * alpha[idx])
new[idx] *= obs
s = np.float32(new[idx].sum(dtype=np.float64))
new[idx] /= s
out = np.concatenate([new.astype(np.float64), [np.log(np.float64(s))]])
)",
                                                    {data, alpha, x, w, params});
    // The reference returns N weights followed by the logarithm of the sum, which is the
    // likelihood when the likelihood window is 1.
    ASSERT_EQ(ref.size(), static_cast<size_t>(cs.N + 1));
    // All frames are compared, including those outside the window. The tolerance is relative, with
    // a floor of 1e-30 so that a reference of 0 can still match.
    for (int f = 0; f < cs.N; ++f)
      EXPECT_NEAR(e.phrase(0).alpha[f], ref[static_cast<size_t>(f)],
                  1e-6 * std::fabs(ref[static_cast<size_t>(f)]) + 1e-30)
          << "N=" << cs.N << " f=" << f;
    EXPECT_NEAR(e.likelihood[0], ref.back(), 1e-6 * std::fabs(ref.back()) + 1e-6);
  }
}

TEST(Sorvex, ScenesEnableAndStopPhrases)
{
  Recorder r;
  Sorvex e(&r, 2, 2, 200);
  learn(e, 0, sinePair(50));
  learn(e, 1, rampPair(50));
  e.scenesEnabled = true;
  e.enablePhrase(0, false);
  // Entering the scene enables phrases from its row 0. No transition has been changed yet, so both
  // come on, even the one just disabled.
  e.setScene(0);
  EXPECT_TRUE(e.phrase(0).enabled && e.phrase(1).enabled);
  // Arguments are scene, row, column, value. Row 0 applies on entering the scene, and column 2 is
  // the second phrase, index 1. The change takes effect when the scene is set again.
  e.setTransition(0, 0, 2, 0);
  e.setScene(0);
  EXPECT_TRUE(e.phrase(0).enabled);
  EXPECT_FALSE(e.phrase(1).enabled);
  e.setScene(10);
  EXPECT_EQ(r.errors.back(), "the number of the scene has to be in [0,10]");
  e.setTransition(0, 0, 2, 2);
  EXPECT_EQ(r.errors.back(), "Warning: value 2 received. It will be considered as 1Syntax: "
                             "transition scene row col value");
  EXPECT_FLOAT_EQ(e.transition(0, 0, 2), 2.0f);
  e.setTransition(0, 0, 3, 1);
  EXPECT_EQ(r.errors.back(),
            "The number of the col should be in [0,3]Syntax: transition scene row col value");
  // Row 2 (after phrase 2) column 0: everything stops when phrase 2 ends.
  e.setTransition(0, 2, 0, 1);
  e.setScene(0);
  // The row is chosen by the likeliest phrase: index 1 selects row 2, whose column 0 ends the
  // scene. Setting it by hand spares following a phrase to its end.
  e.likeliest = 1;
  e.applySceneTransition();
  EXPECT_FALSE(e.phrase(0).enabled || e.phrase(1).enabled);
  EXPECT_EQ(r.scenesEnded, 1);
  // Indices here count from 0, unlike the transition columns, so 1 is the second phrase; a lone -1
  // enables all of them.
  const int two[] = {1};
  e.setEnabledPhrases(two, 1);
  EXPECT_FALSE(e.phrase(0).enabled);
  EXPECT_TRUE(e.phrase(1).enabled);
  const int all[] = {-1};
  e.setEnabledPhrases(all, 1);
  EXPECT_TRUE(e.phrase(0).enabled && e.phrase(1).enabled);
}

TEST(Sorvex, RegionsArePushedBehindAndCapped)
{
  Recorder r;
  Sorvex e(&r, 1, 1, 300);
  std::vector<float> data(300, 0.0f);
  e.connectPhrase(data.data(), nullptr, 300, 300, 0);
  e.setPhraseLength(0, 300);
  // Read as start and end pairs. The second region starts at 15, inside the first, and is pushed
  // to 21, just after its end at 20. The end 400 is cut to the last frame, 299.
  const int v[] = {10, 20, 15, 30, 250, 400};
  e.phrase(0).setRegions(v, 6);
  const HXRegionList &g = e.phrase(0).regions;
  ASSERT_EQ(g.count(), 3);
  EXPECT_EQ(g.start(1), 21);
  EXPECT_EQ(g.end(1), 30);
  EXPECT_EQ(g.end(2), 299);
  EXPECT_EQ(g.indexOf(25), 1);
  EXPECT_EQ(g.indexOf(5), -1);
  // Gives the start of the next region and wraps after the last: from 35 it is 250, from 260 it is
  // 10 again.
  EXPECT_EQ(g.nextStart(35), 250);
  EXPECT_EQ(g.nextStart(260), 10);
  std::vector<int> many;
  // One-frame regions at 0, 2, 4 up to 200 neither overlap nor leave the phrase, so only the limit
  // of 100 can drop the last one.
  for (int i = 0; i < 101; ++i) {
    many.push_back(2 * i);
    many.push_back(2 * i);
  }
  e.phrase(0).setRegions(many.data(), static_cast<int>(many.size()));
  EXPECT_EQ(e.phrase(0).regions.count(), 100);
}

TEST(Sorvex, NormalisationLeavesUnboundedChannelsUnscaled)
{
  Recorder r;
  Sorvex e(&r, 1, 2, 100);
  Frames f;
  for (int i = 0; i < 20; ++i)
    f.push_back({2.0f + i, 7.0f});
  learn(e, 0, f);
  e.normalizeData();
  // Channel 0 runs from 2 to 21, a range of 19, so its last frame becomes (21 - 2) / 19 = 1.
  EXPECT_FLOAT_EQ(e.phrase(0).data[2 * 19], 1.0f);
  EXPECT_FLOAT_EQ(e.phrase(0).data[1], 7.0f); // constant channel kept
  EXPECT_FLOAT_EQ(e.range[0], 19.0f);
  // Following with normalisation on and a channel of range 0: no NaN.
  e.setFollowing(1);
  // The true below asks for normalisation of the input: 12 becomes (12 - 2) / 19, about 0.53.
  // Channel 1 has range 0, and dividing by that would give NaN.
  const float x[] = {12.0f, 7.0f};
  e.addObservation(x, 2, true);
  EXPECT_FALSE(std::isnan(e.likelihood[0]));
  EXPECT_TRUE(r.guards.empty());
  // Fresh bounds (infinite range) leave the input as it is too.
  Sorvex fresh(&r, 1, 1, 10);
  // A minimum above the maximum is not taken, so the range stays infinite; the valid pair after it
  // gives 2.5 - 0.5 = 2.
  fresh.setMinMax(0, 3.0f, 1.0f);
  EXPECT_TRUE(std::isinf(fresh.range[0]));
  fresh.setMinMax(0, 0.5f, 2.5f);
  EXPECT_FLOAT_EQ(fresh.range[0], 2.0f);
}

TEST(Sorvex, ParameterRefusals)
{
  Recorder r;
  Sorvex e(&r, 1, 1, 10);
  // Each call passes a value just outside what is accepted. Comparing the whole list afterwards
  // pins the order as well as one message per refusal.
  e.setWindowSize(-1);
  e.setTolerance(0);
  e.setLikelihoodContrast(3);
  e.setMetric(2);
  e.setBeginning(2);
  e.setSmoothingSpeed(0);
  e.setLikelihoodWindow(0);
  e.setFollowing(2);
  // The only phrase has index 0, so 1 is already out of range, although the message counts from 1.
  e.startLearning(1);
  const std::vector<std::string> expected = {
      "Window size must be greater than zero",
      "Tolerance must be greater than 0",
      "Likelihood contrast must be in [0,2]",
      "Metric must be 0 (for Mahalanobis) or 1 (for Kullback-Leibler)",
      "Beginning must be 0 (for FIRST) or 1 (for ANY)",
      "Smoothing speed (the size of the speed window) must be greater than zero",
      "likelihoodwindow must be greater than zero but it is 0",
      "Decoding value must be 0 or 1",
      "learn message error:gesture_index must be in [1,1]. Syntax: learn int:gesture_index "
      "[int:example_index] [symbol:name]"};
  EXPECT_EQ(r.errors, expected);
  // Refused values leave the settings as they were.
  EXPECT_EQ(e.window, 1000);
  EXPECT_FLOAT_EQ(e.tolerance, 0.2f);
  e.setLikelihoodWindowNorm(10);
  EXPECT_EQ(e.likelihoodWindow, 1);
  EXPECT_FALSE(e.allocatePhrases(0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(r.errors.back(), "maxPhrases 0");
}

// A frame holding a non-finite value is refused (one warning per run of them)
// and changes neither a learning nor the distributions; a step whose
// observation values are not numbers (the Kullback-Leibler value of a negative
// input) resets the distribution through the guard instead of poisoning it.
TEST(Sorvex, NonFiniteFramesAreRefusedAndNaNStepsAreGuarded)
{
  const float nan = std::nanf(""), inf = INFINITY;
  // One non-finite value in either channel is enough to refuse the whole frame.
  const std::vector<std::vector<float>> bad = {{nan, 0}, {0, nan}, {inf, 0}, {0, -inf}};
  Recorder r;
  Sorvex e(&r, 1, 2, 100);
  e.startLearning(0);
  for (const auto &f : bad) {
    EXPECT_FALSE(e.acceptsObservation(f.data(), 2));
    e.addObservation(f.data(), 2, false);
  }
  EXPECT_EQ(e.phrase(0).frameCount, 0);
  EXPECT_EQ(r.warnings.size(), 1u) << "one warning for the run";
  const Frames ramp = rampPair(30);
  // These finite frames also end the run of refused ones, so the next refusal warns again.
  for (const auto &f : ramp)
    e.addObservation(f.data(), 2, false);
  e.stopLearning();
  ASSERT_EQ(e.phrase(0).frameCount, 30);

  e.setFollowing(1);
  for (int i = 0; i < 10; ++i)
    e.addObservation(ramp[static_cast<size_t>(i)].data(), 2, false);
  // Copies of the state, to be compared exactly: a refused frame must not even cause a rounding
  // change.
  const std::vector<float> alpha(e.phrase(0).alpha, e.phrase(0).alpha + 30);
  const float likelihood = e.likelihood[0];
  const int position = e.position[0];
  for (const auto &f : bad)
    e.addObservation(f.data(), 2, false);
  EXPECT_EQ(std::vector<float>(e.phrase(0).alpha, e.phrase(0).alpha + 30), alpha);
  EXPECT_EQ(e.likelihood[0], likelihood);
  EXPECT_EQ(e.position[0], position);
  EXPECT_EQ(r.warnings.size(), 2u) << "a second run, a second warning";

  e.setMetric(1);
  // Finite, so it passes the input check; the trouble appears only in the observation value, where
  // the guard reports phrase 0.
  const float negative[] = {-0.5f, 0.5f};
  r.guards.clear();
  e.addObservation(negative, 2, false);
  EXPECT_EQ(r.guards, std::vector<int>{0});
  for (int k = 0; k < 30; ++k)
    EXPECT_TRUE(std::isfinite(e.phrase(0).alpha[k])) << k;
  // The ramp resumes at frame 10, still with metric 1. Its values are not negative, so the reset
  // distribution can find the position again.
  for (int i = 10; i < 20; ++i)
    e.addObservation(ramp[static_cast<size_t>(i)].data(), 2, false);
  EXPECT_GT(e.position[0], position) << "following goes on";
}

} // namespace
