// Long grains rendered a block at a time: the output is the one the grain
// renderer gives when it renders the grain whole, and the block in which a
// long grain starts adds only its own frames to the ring.
#include "lirra/lirra.h"
#include "lirra_fixture.h"
#include "lirra_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using lirratest::Engine;

namespace {

struct Case {
  const char *name;
  int sourceChannels, outputs;
  double cents;
  int microTiming, reverse, filterMode, window, cyclic, duplicate;
  double position, duration, attack, release, curve;
  double delays[2];
};

// A cosine window table of 2^11 + 1 values.
std::vector<double> &cosineTable()
{
  static std::vector<double> t = [] {
    std::vector<double> v(2049);
    for (int i = 0; i < 2048; ++i)
      v[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(i * M_PI / 2048.0);
    v[2048] = 1.0;
    return v;
  }();
  return t;
}

void setUp(Engine &g, const Case &c)
{
  std::vector<float> audio(static_cast<size_t>(30000 * c.sourceChannels));
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<float>(0.5 * std::sin(0.013 * i) + 0.25 * std::sin(0.71 * i));
  g.setSources(1);
  g.setAudio(0, audio, c.sourceChannels, 44100.0);
  LirraEngine *e = &g.e;
  lirra_setCenteredGrains(e, 0, 0);
  lirra_setPeriod(e, 0, 0, 0);
  lirra_setDuration(e, 0, c.duration, 0);
  lirra_setAttack(e, 0, c.attack, 0);
  lirra_setRelease(e, 0, c.release, 0);
  lirra_setResampling(e, 0, c.cents);
  lirra_setMicroTiming(e, 0, c.microTiming);
  lirra_setReverse(e, 0, c.reverse);
  lirra_setCyclic(e, 0, c.cyclic);
  lirra_setDuplicateChannels(e, 0, c.duplicate);
  if (c.filterMode) {
    lirra_setFilterMode(e, 0, c.filterMode);
    lirra_setFilterFreq(e, 0, 0.1);
    lirra_setFilterQ(e, 0, 2.0);
  }
  double *t = c.window == 1 ? cosineTable().data() : nullptr;
  lirra_setWindowTables(e, 0, c.window, t, t, t ? 11 : 0);
  lirra_setAttackCurve(e, 0, static_cast<float>(c.curve));
  lirra_setReleaseCurve(e, 0, static_cast<float>(-c.curve));
  for (int o = 0; o < c.outputs && o < 2; ++o)
    lirra_setOutputDelay(e, 0, o, c.delays[o]);
  lirra_setPosition(e, 0, c.position);
}

// The outputs of one triggered grain over `blocks` blocks of 64 frames.
std::vector<std::vector<double>> play(const Case &c, bool lanes, int blocks)
{
  Engine g(c.outputs, 1, 4, 20000, 512, 64, 4.0, 44100.0);
  if (!lanes)
    g.e.maxLanes = 0; // every grain rendered whole
  setUp(g, c);
  g.process(64); // the position is taken over
  lirra_trigger(&g.e, 0);
  std::vector<std::vector<double>> out;
  for (int b = 0; b < blocks; ++b) {
    g.process(64, &out);
    if (b == 0) {
      EXPECT_EQ(g.e.numLanes > 0, lanes) << "rendered a block at a time";
    }
  }
  return out;
}

const Case kCases[] = {
    {"plain", 1, 1, 0, 0, 0, 0, 0, 0, 0, 1000.25, 9000, 300, 300, 0, {0, 0}},
    {"micro timing, one table row",
     1,
     1,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     1000.25,
     9000,
     300,
     300,
     0,
     {0, 0.4}},
    {"resampled up", 1, 1, 300, 1, 0, 0, 0, 0, 0, 1000.25, 9000, 300, 300, 0, {0, 0}},
    {"resampled down, filtered", 1, 1, -700, 0, 0, 1, 0, 0, 0, 500.5, 6000, 300, 300, 0, {0, 0}},
    {"reverse, cosine table", 1, 1, 100, 1, 1, 0, 1, 0, 0, 2000.75, 8000, 2500, 1500, 0, {0, 0}},
    {"exponential window", 1, 1, 0, 1, 0, 2, 3, 0, 0, 3000.5, 7000, 2000, 3000, 5, {0, 0}},
    {"exponential curves of 0", 1, 1, 50, 1, 0, 0, 3, 0, 0, 3000.5, 7000, 2000, 3000, 0, {0, 0}},
    {"stereo", 2, 2, 200, 1, 0, 4, 0, 0, 0, 100.3, 9000, 100, 900, 0, {3.5, 17.25}},
    {"mono duplicated, delays", 1, 2, -300, 1, 0, 1, 0, 0, 1, 800, 5000, 700, 700, 0, {0, 40.5}},
    {"cyclic past the end", 1, 1, 0, 1, 0, 0, 0, 1, 0, 25000.4, 9000, 400, 400, 0, {0, 0}},
    {"before the start", 1, 1, 0, 0, 0, 0, 0, 0, 0, -3000, 8000, 400, 400, 0, {0, 0}},
};

TEST(LirraLane, LongGrainsSoundAsWhenRenderedWhole)
{
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const int blocks = 350; // every grain has rung out
    const auto whole = play(c, false, blocks);
    const auto streamed = play(c, true, blocks);
    ASSERT_EQ(whole.size(), streamed.size());
    double energy = 0;
    for (size_t ch = 0; ch < whole.size(); ++ch) {
      ASSERT_EQ(whole[ch].size(), streamed[ch].size());
      for (size_t i = 0; i < whole[ch].size(); ++i) {
        energy += whole[ch][i] * whole[ch][i];
        // The same arithmetic in the same order: the same samples.
        ASSERT_EQ(streamed[ch][i], whole[ch][i]) << "channel " << ch << " frame " << i;
      }
    }
    EXPECT_GT(energy, 1.0) << "the grain sounds";
  }
}

TEST(LirraLane, TheBlockOfALongGrainsStartAddsOnlyItsOwnFrames)
{
  // A 9000-frame grain triggered at a block start: after that block the ring
  // holds nothing beyond the frames a lane renders ahead (before, it held the
  // whole grain).
  const Case &c = kCases[3];
  Engine g(1, 1, 4, 20000, 512, 64, 4.0, 44100.0);
  setUp(g, c);
  g.process(64);
  lirra_trigger(&g.e, 0);
  g.process(64);
  ASSERT_EQ(lirra_getNumSynthed(&g.e, 0), 1);
  int written = 0;
  for (int i = lirra::kLaneAhead; i < g.e.ringLength; ++i)
    written += g.e.ring[(g.e.ringRead + i) % g.e.ringLength] != 0.0;
  EXPECT_EQ(written, 0);
  // The grain goes on sounding block after block.
  std::vector<std::vector<double>> out;
  for (int b = 0; b < 100; ++b)
    g.process(64, &out);
  double energy = 0;
  for (size_t i = out[0].size() - 64; i < out[0].size(); ++i)
    energy += out[0][i] * out[0][i];
  EXPECT_GT(energy, 0.0);
}

// New sources while a long grain sounds: the grain sounds out block by block
// from the frames it started with, as it does without the change, and its old
// block is read until it ends.
struct SourcesCase {
  const char *name;
  int swapBlock;  // block before which the sources change
  int newSources; // -1: none (null); else a block of that many sources of other audio
  double delay;   // output delay of the grain (frames)
};

const SourcesCase kSourcesCases[] = {
    {"other audio, midway", 20, 1, 0},
    {"other audio, near the end", 135, 1, 0},
    {"other audio, before the grain is due", 2, 1, 400.5},
    {"no sources", 20, -1, 0},
    {"an empty block", 20, 0, 0},
};

TEST(LirraLane, NewSourcesLeaveLongGrainsSoundingBlockByBlock)
{
  const Case &c = kCases[3]; // 6000 frames resampled down (about 9000 output frames), filtered
  const int blocks = 200;    // the grain has rung out
  for (const SourcesCase &sc : kSourcesCases) {
    SCOPED_TRACE(sc.name);
    std::vector<std::vector<double>> outs[2];
    for (int swap = 0; swap < 2; ++swap) {
      Engine g(1, 1, 4, 20000, 512, 64, 4.0, 44100.0);
      setUp(g, c);
      lirra_setOutputDelay(&g.e, 0, 0, sc.delay);
      // Other audio for the grains to come.
      const int n = sc.newSources > 0 ? sc.newSources : 0;
      std::vector<uint64_t> other((LIRRA_SOURCE_BLOCK_SIZE(n) + 7) / 8, 0);
      reinterpret_cast<LirraSourceBlock *>(other.data())->numSources = n;
      std::vector<float> audio(30000, -0.75f);
      for (int i = 0; i < n; ++i)
        lirraSource_setAudioFrames(LIRRA_SOURCE_BLOCK_SOURCES(other.data()) + i, audio.data(),
                                   nullptr, 30000, 1, 0, 0, 30000, 0, nullptr, 0.0, nullptr,
                                   44100.0, nullptr);
      g.process(64);
      lirra_trigger(&g.e, 0);
      void *old = g.block.data();
      int64_t most = 0, total = 0;
      for (int b = 0; b < blocks; ++b) {
        const int64_t before = g.e.renderedFrames;
        if (swap && b == sc.swapBlock) {
          ASSERT_EQ(lirra_sourcesInUse(&g.e, old), 1);
          lirra_setSources(&g.e, sc.newSources < 0 ? nullptr : other.data());
          EXPECT_EQ(lirra_sourcesInUse(&g.e, old), 1) << "the grain still reads its block";
          EXPECT_EQ(lirra_sourcesInUse(&g.e, other.data()), 0);
          EXPECT_EQ(lirra_sourcesInUse(&g.e, nullptr), 0);
        }
        g.process(64, &outs[swap]);
        const int64_t work = g.e.renderedFrames - before;
        most = work > most ? work : most;
        total += work;
      }
      // One mono grain: at most a block's worth of frames in any block (and
      // the frames rendered ahead in its first).
      EXPECT_LE(most, 64 + lirra::kLaneAhead) << (swap ? "with" : "without") << " the change";
      EXPECT_GT(total, 8000);
      EXPECT_EQ(g.e.numLanes, 0);
      EXPECT_EQ(lirra_sourcesInUse(&g.e, old), 0) << "the grain has ended";
    }
    ASSERT_EQ(outs[0].size(), outs[1].size());
    ASSERT_EQ(outs[0][0].size(), outs[1][0].size());
    double energy = 0;
    for (size_t i = 0; i < outs[0][0].size(); ++i) {
      energy += outs[0][0][i] * outs[0][0][i];
      ASSERT_NEAR(outs[1][0][i], outs[0][0][i], 1e-12) << "frame " << i;
    }
    EXPECT_GT(energy, 1.0);
  }
}

// Resets of the outputs while a long grain sounds: the frames a fade covers
// sound as when the grain is rendered whole and the ring faded, block by
// block; the grain ends with the fade (at once without one). A grain not yet
// due is faded from where it will land in the ring, or cleared with it when
// the fade ends before.
struct ResetCase {
  const char *name;
  double fades[5];  // one every 20 blocks, up to the first negative
  int lanesAfter;   // lanes in flight 10 blocks after the last reset
  int64_t most;     // the most frames rendered in a block from the first reset on
  double delay = 0; // output delay of the grain (frames)
  int before = 10;  // blocks from the grain's onset to the first reset
  bool sounds = true;
};

const ResetCase kResetCases[] = {
    {"no fade", {0, -1}, 0, 64},
    {"a short fade", {100, -1}, 0, 64},
    {"a fade of 5000 frames", {5000, -1}, 1, 64},
    {"a fade longer than the grain", {50000, -1}, 1, 64},
    {"a fade, then a shorter one", {5000, 3000, -1}, 1, 64},
    {"a fade, then none", {5000, 0, -1}, 0, 64},
    {"a fade, then a longer one", {1500, 9000, -1}, 0, 64},
    {"four fades", {8000, 7000, 6000, 5000, -1}, 1, 64},
    // The lane holds four fades: at the fifth it adds what is left of it at
    // once, no more than its shortest fade.
    {"five fades", {8000, 7000, 6000, 5000, 4000}, 0, 4000},
    {"a fade before the grain is due", {5000, -1}, 1, 64, 400, 2},
    {"a fade, then another, before the grain is due", {5000, 4000, -1}, 1, 64, 1200, 2},
    {"a fade that ends before the grain is due", {200, -1}, 0, 64, 400, 2, false},
};

TEST(LirraLane, ResetsFadeTheLanesBlockByBlock)
{
  const Case &c = kCases[0]; // 9000 frames
  for (const ResetCase &rc : kResetCases) {
    SCOPED_TRACE(rc.name);
    std::vector<std::vector<double>> outs[2];
    for (int lanes = 0; lanes < 2; ++lanes) {
      Engine g(1, 1, 4, 20000, 2048, 64, 4.0, 44100.0);
      if (!lanes)
        g.e.maxLanes = 0;
      setUp(g, c);
      lirra_setOutputDelay(&g.e, 0, 0, rc.delay);
      g.process(64);
      lirra_trigger(&g.e, 0);
      for (int b = 0; b < rc.before; ++b)
        g.process(64, &outs[lanes]);
      int64_t most = 0;
      for (int r = 0; r < 5 && rc.fades[r] >= 0; ++r) {
        if (lanes && r == 0) {
          EXPECT_EQ(g.e.numLanes, 1) << "the grain sounds block by block";
        }
        lirra_resetOutputs(&g.e, rc.fades[r]);
        const bool last = r == 4 || rc.fades[r + 1] < 0;
        const int blocks = last ? 10 : rc.before < 10 ? rc.before : 20;
        for (int b = 0; b < blocks; ++b) {
          const int64_t before = g.e.renderedFrames;
          g.process(64, &outs[lanes]);
          most = std::max(most, g.e.renderedFrames - before);
        }
        if (last && lanes) {
          EXPECT_EQ(g.e.numLanes, rc.lanesAfter);
        }
      }
      for (int b = 0; b < 150; ++b)
        g.process(64, &outs[lanes]);
      EXPECT_EQ(g.e.numLanes, 0);
      if (lanes) {
        EXPECT_LE(most, rc.most) << "a block's worth of the grain in each block";
      }
    }
    ASSERT_EQ(outs[0][0].size(), outs[1][0].size());
    double energy = 0;
    for (size_t i = 0; i < outs[0][0].size(); ++i) {
      energy += outs[0][0][i] * outs[0][0][i];
      ASSERT_NEAR(outs[1][0][i], outs[0][0][i], 1e-12) << "frame " << i;
    }
    if (rc.sounds)
      EXPECT_GT(energy, 1.0);
    else
      EXPECT_EQ(energy, 0.0);
  }
}

// Long grains that find no free lane are rendered whole, within a share of
// frames per block: the grains past it are not made (and counted), so that no
// block renders more than that share besides its lanes.
TEST(LirraLane, WithoutAFreeLaneABlockRendersWholeGrainsWithinItsShare)
{
  Engine g(1, 1, 4, 20000, 512, 64, 4.0, 44100.0);
  setUp(g, kCases[0]); // 9000-frame grains
  g.e.maxLanes = 2;
  lirra_setPeriod(&g.e, 0, 1, 0); // a grain every frame
  lirra_play(&g.e, 0, 1);
  int64_t most = 0;
  std::vector<std::vector<double>> out;
  for (int b = 0; b < 40; ++b) {
    const int64_t before = g.e.renderedFrames;
    g.process(64, &out);
    most = std::max(most, g.e.renderedFrames - before);
  }
  EXPECT_EQ(g.e.numLanes, 2);
  EXPECT_GT(g.e.droppedGrains, 1000);
  EXPECT_GT(most, 9000) << "grains were rendered whole";
  EXPECT_LE(most, lirra::kWholeFramesPerBlock + 2 * (64 + lirra::kLaneAhead));
  for (double v : out[0])
    ASSERT_TRUE(std::isfinite(v));
}

// A grain counts once among the dropped, however many of its channels find
// neither a lane nor room in the block's share.
TEST(LirraLane, ADroppedGrainCountsOnceWhateverItsChannels)
{
  for (int outputs : {1, 2}) {
    SCOPED_TRACE(outputs);
    Case c = kCases[0]; // 9000-frame grains
    c.outputs = outputs;
    c.duplicate = 1;
    Engine g(outputs, 1, 4, 20000, 512, 64, 4.0, 44100.0);
    setUp(g, c);
    g.e.maxLanes = 2;
    lirra_setPeriod(&g.e, 0, 1, 0); // a grain every two frames (the least period)
    lirra_play(&g.e, 0, 1);
    long grains = 0;
    for (int b = 0; b < 40; ++b) {
      g.process(64);
      grains += lirra_getNumSynthed(&g.e, 0);
    }
    EXPECT_GT(g.e.droppedGrains, grains / 2) << "most grains were dropped";
    EXPECT_LE(g.e.droppedGrains, grains);
  }
}

} // namespace
