// Point-redistribution module: training runs, tracks, warm starts, rank
// invariance, pass-through.
#include <cmath>
#include <random>

#include "vamo/VaMoDistribute.h"
#include "vamo_test_util.h"

using vamo_test::Frames;
using vamo_test::Sink;
using vamo_test::Trainer;

namespace {

// n frames of width values in [-1, 3). The range has nothing to do with the output region, so any
// output within 20 to 21 comes from the module.
Frames randomFrames(int n, unsigned seed, int width = 2)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 3.0f);
  Frames f;
  for (int k = 0; k < n; ++k) {
    std::vector<float> v;
    for (int c = 0; c < width; ++c)
      v.push_back(u(gen));
    f.push_back(v);
  }
  return f;
}

// A copy of the x, y pairs in the first output buffer, so a result can be kept across a later
// training. Empty while there is no output yet.
std::vector<float> output(const VaMoDistribute &m)
{
  const auto &b = m.getOutputBuffers();
  if (b.empty())
    return {};
  return std::vector<float>(b[0].data, b[0].data + 2 * static_cast<size_t>(b[0].numframes));
}

class Distribute : public vamo_test::LayerTest {
protected:
  void SetUp() override
  {
    // The base fixture has to be ready before a module is taken from it.
    LayerTest::SetUp();
    tensa = module<VaMoDistribute>("vamo.tensa");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the pointer
    // unchecked.
    ASSERT_NE(tensa, nullptr);
  }
  VaMoDistribute *tensa = nullptr;
  Sink sink;
};

TEST_F(Distribute, OneBufferOneTrack)
{
  // A frame needs at least two values, an x and a y; setup refuses one of width 1.
  Trainer one({{{1}, {2}}}, 1);
  EXPECT_EQ(one.setup(tensa), -1) << "frames of 1 x 1";
  Trainer t({randomFrames(50, 1)}, 2);
  ASSERT_EQ(t.setup(tensa), 0);
  // Training succeeds with nobody listening, and the result stays readable through the output
  // buffers.
  EXPECT_EQ(t.train(tensa, 0), 0) << "no receivers";
  const auto &b = tensa->getOutputBuffers();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].numframes, 50);
  EXPECT_EQ(b[0].varsize, nullptr);
  EXPECT_FALSE(b[0].has_timetags);
  for (float v : output(*tensa)) {
    EXPECT_GE(v, 20.0f);
    EXPECT_LE(v, 21.0f);
  }
  vamo_model_data *m = tensa->getmodel();
  // The module has no model state to store: it writes no JSON, and loading accepts any text and
  // succeeds.
  EXPECT_EQ(m->json_size(), 0u);
  char buf[8];
  EXPECT_EQ(m->to_json(buf, sizeof buf), nullptr);
  EXPECT_EQ(m->from_json("anything"), 0);
}

TEST_F(Distribute, ReceiversSetUpWithPointsAndTrainedOnThem)
{
  // Set before setup, so that the receiver is set up along with the module.
  tensa->setReceiver(&sink);
  Trainer t({randomFrames(20, 2, 3), randomFrames(10, 3, 3)}, 3);
  ASSERT_EQ(t.setup(tensa), 0);
  EXPECT_EQ(sink.setupBuffers, 2);
  EXPECT_EQ(sink.setupTracks, 1);
  // Both outputs announce the total of 20 + 10 frames, and the attributes shrink from 3 values per
  // frame to 2.
  EXPECT_EQ(sink.setupFrames, (std::vector<int>{30, 30}));
  EXPECT_EQ(sink.setupAttrs[0].width(), 2u);
  EXPECT_EQ(sink.setupAttrs[0].height(), 1u);
  ASSERT_EQ(t.train(tensa, 0), 0);
  ASSERT_EQ(sink.trained.size(), 1u);
  ASSERT_EQ(sink.trained[0].size(), 2u);
  EXPECT_EQ(sink.trained[0][1].numframes, 30);
  // The same 30 points go out in both buffers.
  EXPECT_EQ(sink.trained[0][0].data, output(*tensa));
  EXPECT_EQ(sink.trained[0][1].data, output(*tensa));

  // Only the first two values of each frame count. Each buffer is read for a
  // share of 15 frames: the second holds 10, zeros after them.
  VaMoDistribute flat;
  Frames two;
  for (size_t b = 0; b < 2; ++b)
    for (size_t k = 0; k < 15; ++k) {
      // Buffer 0 holds 20 frames and gives its first 15; buffer 1 gives its 10 and then 5 zero
      // frames. The 30 frames together stand for what the module read.
      const Frames &buf = t.buffers[b];
      two.push_back(k < buf.size() ? std::vector<float>{buf[k][0], buf[k][1]}
                                   : std::vector<float>{0, 0});
    }
  Trainer u({two}, 2);
  u.setup(&flat);
  u.train(&flat, 0);
  EXPECT_EQ(output(flat), output(*tensa)) << "a share of 15 frames per buffer";
}

TEST_F(Distribute, TwoTracksRunOnTheInterleavedInput)
{
  const Frames a0 = randomFrames(6, 4), b0 = randomFrames(6, 5), a1 = randomFrames(6, 6),
               b1 = randomFrames(6, 7);
  Trainer track0({a0, a1}, 2), track1({b0, b1}, 2);
  TaVoStreamAttributes *attrs[] = {&track0.attrs, &track1.attrs};
  ASSERT_EQ(tensa->setup(2, 2, track0.counts.data(), attrs), 0);
  // With two tracks set up, the first one is only collected: the call returns -1 and no output
  // exists until the last track has arrived.
  EXPECT_EQ(tensa->train(0, 0, 2, track0.blocks.data()), -1);
  EXPECT_TRUE(tensa->getOutputBuffers().empty());
  ASSERT_EQ(tensa->train(0, 1, 2, track1.blocks.data()), 0);
  // Buffer 0 of track 0, then buffer 0 of track 1: the first 12 frames.
  Frames first = a0;
  // Each buffer has 6 frames, so 12 points are kept, and in the interleaved order a0, b0, a1, b1
  // these are a0 and b0. The second buffers do not reach the result.
  first.insert(first.end(), b0.begin(), b0.end());
  VaMoDistribute single;
  Trainer s({first}, 2);
  s.setup(&single);
  s.train(&single, 0);
  EXPECT_EQ(output(*tensa), output(single));
}

TEST_F(Distribute, SecondTrainRedistributesThePreviousResult)
{
  Trainer t({randomFrames(40, 8)}, 2);
  t.setup(tensa);
  t.train(tensa, 0);
  const std::vector<float> first = output(*tensa);
  Trainer other({randomFrames(40, 9)}, 2);
  // In iteration 1 the frames passed in are ignored and the previous output is the input, so the
  // other random set must leave no trace.
  ASSERT_EQ(other.train(tensa, 1), 0);
  // A new module trained on the first result gives the same points.
  Frames prev;
  for (size_t k = 0; k < 40; ++k)
    prev.push_back({first[2 * k], first[2 * k + 1]});
  VaMoDistribute fresh;
  Trainer f({prev}, 2);
  f.setup(&fresh);
  f.train(&fresh, 0);
  EXPECT_EQ(output(*tensa), output(fresh));
  // Guards against a second run that merely hands back the first result.
  EXPECT_NE(output(*tensa), first);
}

TEST_F(Distribute, OnlyTheOrderOfTheValuesCounts)
{
  const Frames a = randomFrames(60, 10);
  Frames b;
  // 2x + 5 and the cube both rise throughout, also for negative values, so the ranks stay as they
  // were. Placement by rank then gives identical starting nodes and, step for step, identical
  // output.
  for (auto &f : a)
    b.push_back({2 * f[0] + 5, f[1] * f[1] * f[1]});
  VaMoDistribute other;
  Trainer ta({a}, 2), tb({b}, 2);
  ta.setup(tensa);
  ta.train(tensa, 0);
  tb.setup(&other);
  tb.train(&other, 0);
  EXPECT_EQ(output(*tensa), output(other));
}

TEST_F(Distribute, CountsAndWarmStartsAreChecked)
{
  Trainer t({randomFrames(8, 11)}, 2);
  EXPECT_EQ(t.train(tensa, 0), -1) << "no setup";
  Trainer none({}, 2);
  // A setup of 0 buffers is accepted, yet there is nothing to train on, so the next call still
  // fails.
  EXPECT_EQ(none.setup(tensa), 0);
  EXPECT_EQ(t.train(tensa, 0), -1) << "setup of 0 buffers";
  EXPECT_EQ(tensa->train(0, 0, 0, t.blocks.data()), -1);

  // Frames of 5 values: a warm start reads what the previous 2 x 8 values
  // hold and zeros after them.
  Trainer wide({randomFrames(8, 12, 5)}, 5);
  // 8 frames of 5 values are 40, while the previous result holds 16.
  ASSERT_EQ(wide.setup(tensa), 0);
  ASSERT_EQ(wide.train(tensa, 0), 0);
  ASSERT_EQ(wide.train(tensa, 1), 0);
  for (float v : output(*tensa))
    EXPECT_TRUE(v >= 20.0f && v <= 21.0f);

  // A buffer shorter than its share is read as far as it goes.
  Trainer shortBuffer({randomFrames(8, 13), randomFrames(2, 14)}, 2);
  VaMoDistribute m;
  // Setup is told 8 frames for both buffers, but the second block brings just 2. Reading has to
  // follow the block and not the announced count.
  const int counts[] = {8, 8};
  TaVoStreamAttributes *attrs[] = {&shortBuffer.attrs};
  ASSERT_EQ(m.setup(2, 1, counts, attrs), 0);
  ASSERT_EQ(shortBuffer.train(&m, 0), 0);
  EXPECT_EQ(m.getOutputBuffers().size(), 2u);
  EXPECT_EQ(m.train(0, 0, 1, shortBuffer.blocks.data()), -1) << "fewer buffers than set up";
  // One track was set up, so index 3 is out of range.
  EXPECT_EQ(m.train(0, 3, 2, shortBuffer.blocks.data()), -1) << "no such track";
}

TEST_F(Distribute, LiveStreamPassesThrough)
{
  float x[] = {3, 4};
  // Frames are refused until the stream attributes are known.
  EXPECT_EQ(tensa->frames(0, 1, x, 2, 1), -1);
  // Attributes are accepted without a receiver; set afterwards, it gets them with the second call.
  EXPECT_EQ(tensa->streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1), 0);
  tensa->setReceiver(&sink);
  const char *labels[] = {"x", "y"};
  EXPECT_EQ(tensa->streamAttributes(false, 100, 0, 2, 1, labels, false, 0, 1), 0);
  EXPECT_EQ(sink.labels, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(tensa->frames(0, 1, x, 2, 1), 0);
  // The live frame arrives unchanged, not moved into the region that training uses.
  EXPECT_EQ(sink.received, (Frames{{3, 4}}));
  EXPECT_EQ(tensa->maxiter(), 0);
  // The module reports convergence but writes no measure, so the caller's value stays 5.
  double d = 5;
  EXPECT_TRUE(tensa->converged(&d));
  EXPECT_EQ(d, 5);
}

} // namespace
