// Long grains from audio a synthesis callback lends (a buffer~) and from ring
// sources are rendered a block at a time like any long grain: they sound as
// when rendered whole, and when their audio goes away (lent audio freed,
// resized or replaced; ring frames dropped, the ring cleared) they read
// nothing more and fade out linearly over the frames they rendered ahead.
#include "lirra/lirra.h"
#include "lirra_fixture.h"
#include "lirra_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using lirratest::Engine;

namespace {

constexpr int kBlock = 64;
constexpr int kFrames = 30000;

float sound(int i)
{
  return static_cast<float>(0.5 * std::sin(0.013 * i) + 0.25 * std::sin(0.71 * i));
}

struct GrainCase {
  const char *name;
  double cents;
  int microTiming, reverse, filterMode;
  double position;
};

const GrainCase kGrains[] = {
    {"plain", 0, 0, 0, 0, 1000},
    {"micro timing, resampled up", 300, 1, 0, 0, 1000.25},
    {"resampled down, filtered", -700, 0, 0, 1, 500.5},
    {"reverse", 100, 1, 1, 0, 2000.75},
};

void setGrain(LirraEngine *e, const GrainCase &c)
{
  lirra_setCenteredGrains(e, 0, 0);
  lirra_setPeriod(e, 0, 0, 0);
  lirra_setDuration(e, 0, 9000, 0);
  lirra_setAttack(e, 0, 300, 0);
  lirra_setRelease(e, 0, 300, 0);
  lirra_setResampling(e, 0, c.cents);
  lirra_setMicroTiming(e, 0, c.microTiming);
  lirra_setReverse(e, 0, c.reverse);
  if (c.filterMode) {
    lirra_setFilterMode(e, 0, c.filterMode);
    lirra_setFilterFreq(e, 0, 0.1);
    lirra_setFilterQ(e, 0, 2.0);
  }
  lirra_setPosition(e, 0, c.position);
}

// ---- lent audio

// What the lender does from block `goneAt` on (the block before which it
// changes): nothing, free its frames, lend other frames, lend a shorter or a
// two-channel view of the same frames.
enum class Lender { keeps, frees, otherFrames, fewerFrames, otherChannels };

struct Lending {
  float *frames = nullptr;
  std::vector<float> other;
  Lender change = Lender::keeps;
  bool gone = false;
  int acquired = 0, released = 0, held = 0, mostHeld = 0;
};

// The engine of the running test, for the synthesis callback.
LirraEngine *theEngine = nullptr;

double callback(void *ud, int, int source, int marker, double position)
{
  Lending *l = static_cast<Lending *>(ud);
  return lirra_synthGrainWithAudio(theEngine, source, marker, position, l->frames, kFrames, 1,
                                   44100.0, l);
}

const float *lend(void *, void *key, int acquire, int32_t *frames, int32_t *channels)
{
  Lending *l = static_cast<Lending *>(key);
  if (!acquire) {
    ++l->released;
    --l->held;
    return nullptr;
  }
  if (l->gone && l->change == Lender::frees)
    return nullptr;
  ++l->acquired;
  ++l->held;
  l->mostHeld = l->held > l->mostHeld ? l->held : l->mostHeld;
  *frames = kFrames;
  *channels = 1;
  if (l->gone) {
    switch (l->change) {
    case Lender::otherFrames:
      return l->other.data();
    case Lender::fewerFrames:
      *frames = kFrames / 2;
      break;
    case Lender::otherChannels:
      *frames = kFrames / 2;
      *channels = 2;
      break;
    default:
      break;
    }
  }
  return l->frames;
}

// The output of one grain of lent audio over `blocks` blocks, with lanes or
// rendered whole; the lender changes before block goneAt (-1: never). The
// most frames rendered in one block go to *most.
std::vector<double> playLent(const GrainCase &c, bool lanes, Lender change, int goneAt, int blocks,
                             int64_t *most, Lending *stats)
{
  Engine g(1, 1, 4, 20000, 512, kBlock, 4.0, 44100.0);
  theEngine = &g.e;
  if (!lanes)
    g.e.maxLanes = 0;
  g.setSources(1);
  g.setAudio(0, std::vector<float>(16, 0.0f), 1, 44100.0); // the record's own audio is not played
  Lending l;
  l.frames = new float[kFrames];
  for (int i = 0; i < kFrames; ++i)
    l.frames[i] = sound(i);
  l.other.assign(kFrames, -0.75f);
  l.change = change;
  lirra_setLaneAudio(&g.e, lend, nullptr);
  lirra_setCallback(&g.e, 0, callback, &l);
  setGrain(&g.e, c);
  g.process(kBlock);
  lirra_trigger(&g.e, 0);
  std::vector<std::vector<double>> out;
  *most = 0;
  for (int b = 0; b < blocks; ++b) {
    if (b == goneAt) {
      l.gone = true;
      if (change == Lender::frees) {
        delete[] l.frames; // read no more (AddressSanitizer tells)
        l.frames = nullptr;
      }
    }
    const int64_t before = g.e.renderedFrames;
    g.process(kBlock, &out);
    const int64_t work = g.e.renderedFrames - before;
    *most = work > *most ? work : *most;
  }
  EXPECT_EQ(g.e.numLanes, 0) << "the grain has ended";
  delete[] l.frames;
  if (stats)
    *stats = l;
  theEngine = nullptr;
  return out[0];
}

TEST(LirraLentAudio, LongGrainsOfLentAudioSoundBlockByBlockAsWhenRenderedWhole)
{
  for (const GrainCase &c : kGrains) {
    SCOPED_TRACE(c.name);
    int64_t mostWhole = 0, mostLanes = 0;
    Lending stats;
    const auto whole = playLent(c, false, Lender::keeps, -1, 300, &mostWhole, nullptr);
    const auto lanes = playLent(c, true, Lender::keeps, -1, 300, &mostLanes, &stats);
    ASSERT_EQ(whole.size(), lanes.size());
    double energy = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      energy += whole[i] * whole[i];
      ASSERT_EQ(lanes[i], whole[i]) << "frame " << i;
    }
    EXPECT_GT(energy, 1.0) << "the grain sounds";
    EXPECT_GT(mostWhole, 5000) << "rendered whole in one block";
    EXPECT_LE(mostLanes, kBlock + lirra::kLaneAhead) << "a block's frames (and those ahead)";
    // The audio was asked for at every block the lane rendered, and given back.
    EXPECT_GT(stats.acquired, 100);
    EXPECT_EQ(stats.released, stats.acquired);
    EXPECT_EQ(stats.mostHeld, 1);
  }
}

struct GoneCase {
  const char *name;
  Lender change;
};

const GoneCase kGone[] = {
    {"freed", Lender::frees},
    {"other frames (a resize)", Lender::otherFrames},
    {"fewer frames", Lender::fewerFrames},
    {"other channels", Lender::otherChannels},
};

// Output frame i of a grain that fades out from frame `from` on over p
// frames, given the whole grain's output.
double fadedOut(const std::vector<double> &whole, size_t i, size_t from, int p)
{
  if (i < from)
    return whole[i];
  const size_t k = i - from;
  return k < static_cast<size_t>(p) ? whole[i] * (1.0 - (k + 1.0) / (p + 1.0)) : 0.0;
}

TEST(LirraLentAudio, AGrainWhoseLentAudioGoesFadesOutOverTheFramesItRenderedAhead)
{
  const GrainCase &c = kGrains[0];
  const int goneAt = 40;
  for (const GoneCase &gc : kGone) {
    SCOPED_TRACE(gc.name);
    int64_t most = 0;
    Lending stats;
    const auto whole = playLent(c, false, Lender::keeps, -1, 300, &most, nullptr);
    const auto out = playLent(c, true, gc.change, goneAt, 300, &most, &stats);
    ASSERT_EQ(whole.size(), out.size());
    // goneAt blocks after the trigger, plus the block before it.
    const size_t from = static_cast<size_t>(goneAt) * kBlock;
    ASSERT_GT(std::fabs(whole[from + 10]), 1e-3) << "the grain sounds there";
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_NEAR(out[i], fadedOut(whole, i, from, lirra::kLaneAhead), 1e-12) << "frame " << i;
    EXPECT_EQ(stats.released, stats.acquired);
  }
}

// A reset fade just after a long grain of lent audio started, then its audio
// gone at the next block: the frames the grain rendered ahead are faded with
// the ring, by where they lie in it, and the fade-out takes back just what
// the lane added there. With a delay the grain's first frame lies `delay`
// frames into the block it starts in, so that its frames rendered ahead
// start part of the way into the next block.
struct ResetGoneCase {
  const char *name;
  double delay, fade;
};

const ResetGoneCase kResetGone[] = {
    {"grain from the block start", 0, 1000},
    {"grain 100 frames into its block", 100, 1000},
    {"grain 150 frames into its block, a short fade", 150, 300},
};

TEST(LirraLentAudio, AResetFadeThenTheAudioGoneTakeBackWhatTheGrainAddedAhead)
{
  for (const ResetGoneCase &c : kResetGone) {
    SCOPED_TRACE(c.name);
    Engine g(1, 1, 4, 20000, 512, kBlock, 4.0, 44100.0);
    theEngine = &g.e;
    g.setSources(1);
    g.setAudio(0, std::vector<float>(16, 0.0f), 1, 44100.0);
    Lending l;
    std::vector<float> frames(kFrames);
    for (int i = 0; i < kFrames; ++i)
      frames[static_cast<size_t>(i)] = sound(i);
    l.frames = frames.data();
    l.change = Lender::frees;
    lirra_setLaneAudio(&g.e, lend, nullptr);
    lirra_setCallback(&g.e, 0, callback, &l);
    // Source frames 1000 on, unwindowed, at the engine's rate, whole frames.
    setGrain(&g.e, kGrains[0]);
    lirra_setAttack(&g.e, 0, 0, 0);
    lirra_setRelease(&g.e, 0, 0, 0);
    lirra_setMicroTiming(&g.e, 0, 0);
    lirra_setDelay(&g.e, 0, c.delay);
    g.process(kBlock);
    lirra_trigger(&g.e, 0);
    std::vector<std::vector<double>> out;
    g.process(kBlock, &out); // the grain starts: a lane
    ASSERT_EQ(g.e.numLanes, 1);
    lirra_resetOutputs(&g.e, c.fade);
    l.gone = true;
    for (int b = 0; b < 4; ++b)
      g.process(kBlock, &out);
    EXPECT_EQ(g.e.numLanes, 0);
    // Output frame j of the grain (1 on) is source frame 1000 + j - 1; it
    // sounds at frame q = delay + j from the start of its block. The lane
    // rendered frames up to q = block + ahead - 1; those of the next block
    // on (its p pending ones) are faded by 1 - (q - block) / fade, the ring's
    // ramp, and by the fade-out 1 - (k + 1) / (p + 1), k counting them.
    const int w = static_cast<int>(c.delay);
    const int end = kBlock + lirra::kLaneAhead; // the first q not rendered
    const int first = std::max(kBlock - w, 0);  // the first pending j
    const int p = end - w - first;
    auto expected = [&](int q) {
      const int j = q - w;
      if (j < 1 || q >= end)
        return 0.0;
      const double x = sound(1000 + j - 1);
      if (q < kBlock)
        return x;
      const int k = j - first;
      return x * (1.0 - (q - kBlock) / c.fade) * (1.0 - (k + 1.0) / (p + 1.0));
    };
    const size_t at = out[0].size() - 5 * kBlock; // the grain's block
    double energy = 0;
    for (int q = 0; q < 5 * kBlock; ++q) {
      const double y = out[0][at + static_cast<size_t>(q)];
      energy += y * y;
      ASSERT_NEAR(y, expected(q), 1e-9) << "frame " << q;
    }
    EXPECT_GT(energy, 0.1) << "the grain sounds";
    theEngine = nullptr;
  }
}

// ---- ring sources

// A ring of kFrames logical frames and one spare storage frame, its head at
// `head`; the writer's fields, which the test changes as a recorder would.
struct Ring {
  std::vector<float> storage;
  int32_t size = kFrames, head = 0;
  double timeMs = 0.0;
  explicit Ring(int h) : storage(kFrames + 1), head(h)
  {
    for (int k = 0; k < kFrames; ++k)
      storage[static_cast<size_t>((h + k) % (kFrames + 1))] = sound(k);
  }
  void attach(LirraSource *s)
  {
    lirraSource_setAudioFrames(s, storage.data(), &size, size, 1, 0, 1, kFrames + 1, head, &head,
                               timeMs, &timeMs, 44100.0, nullptr);
  }
  // The recorder appends n frames: the ring drops its n oldest.
  void drop(int n)
  {
    for (int i = 0; i < n; ++i) {
      storage[static_cast<size_t>((head + kFrames) % (kFrames + 1))] = 9.0f;
      head = (head + 1) % (kFrames + 1);
    }
    timeMs += n * 1000.0 / 44100.0;
  }
};

// What happens to the ring before block `at`.
enum class RingChange { none, dropsBehind, dropsInto, cleared, timeReset };

struct RingCase {
  const char *name;
  RingChange change;
  int amount;
  bool fades;
};

// The grain reads logical frames 1000 .. 10000: drops of fewer than 1000
// frames leave it sounding.
const RingCase kRingCases[] = {
    {"no change", RingChange::none, 0, false},
    {"drops behind the grain", RingChange::dropsBehind, 900, false},
    {"drops into the grain", RingChange::dropsInto, 4000, true},
    {"cleared", RingChange::cleared, 0, true},
    {"ring time reset", RingChange::timeReset, 0, true},
};

std::vector<double> playRing(const RingCase &rc, bool lanes, int at, int blocks, int64_t *most)
{
  Engine g(1, 1, 4, 20000, 512, kBlock, 4.0, 44100.0);
  if (!lanes)
    g.e.maxLanes = 0;
  g.setSources(1);
  Ring ring(12345);
  if (rc.change == RingChange::timeReset)
    ring.timeMs = 500.0;
  ring.attach(g.source(0));
  lirra_setSourceMarkerTable(&g.e, 0, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, 0.001, 0, 0,
                             0, nullptr, 0.0, nullptr, nullptr);
  // Position 1000 of the logical frames, whatever the ring had dropped.
  setGrain(&g.e, kGrains[0]);
  lirra_setPosition(&g.e, 0, 1000 + ring.timeMs * 44.1);
  g.process(kBlock);
  lirra_trigger(&g.e, 0);
  std::vector<std::vector<double>> out;
  *most = 0;
  for (int b = 0; b < blocks; ++b) {
    if (b == at) {
      switch (rc.change) {
      case RingChange::dropsBehind:
      case RingChange::dropsInto:
        ring.drop(rc.amount);
        break;
      case RingChange::cleared:
        ring.size = 0;
        ring.head = 0;
        ring.timeMs = 0.0;
        std::fill(ring.storage.begin(), ring.storage.end(), 9.0f);
        break;
      case RingChange::timeReset:
        ring.timeMs = 0.0;
        break;
      default:
        break;
      }
    }
    const int64_t before = g.e.renderedFrames;
    g.process(kBlock, &out);
    const int64_t work = g.e.renderedFrames - before;
    *most = work > *most ? work : *most;
  }
  EXPECT_EQ(g.e.numLanes, 0);
  return out[0];
}

TEST(LirraRingLanes, LongGrainsOfARingSoundBlockByBlockUntilTheRingDropsTheirFrames)
{
  const int at = 40;
  for (const RingCase &rc : kRingCases) {
    SCOPED_TRACE(rc.name);
    int64_t mostWhole = 0, most = 0;
    const RingCase unchanged{"", RingChange::none, 0, false};
    const auto whole = playRing(unchanged, false, at, 300, &mostWhole);
    const auto out = playRing(rc, true, at, 300, &most);
    ASSERT_EQ(whole.size(), out.size());
    EXPECT_GT(mostWhole, 5000) << "rendered whole in one block";
    EXPECT_LE(most, kBlock + lirra::kLaneAhead);
    const size_t from = static_cast<size_t>(at) * kBlock;
    ASSERT_GT(std::fabs(whole[from + 10]), 1e-3) << "the grain sounds there";
    double energy = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      energy += whole[i] * whole[i];
      const double expected = rc.fades ? fadedOut(whole, i, from, lirra::kLaneAhead) : whole[i];
      ASSERT_NEAR(out[i], expected, 1e-12) << "frame " << i;
    }
    EXPECT_GT(energy, 1.0);
  }
}

} // namespace
