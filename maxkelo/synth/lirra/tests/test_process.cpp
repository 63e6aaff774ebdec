// Block processing: scheduling, segment play, position input, aligned play,
// resets, idle blocks and one-off grains (also while blocks run on another
// thread).
#include "lirra/lirra.h"
#include "lirra_fixture.h"
#include "lirra_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>
#include <vector>

using lirratest::Engine;

namespace {

// A synthesis callback that records each request and returns a fixed period
// (or makes the grain through the engine when useEngine is set).
struct Recorder {
  LirraEngine *e = nullptr;
  double period = 0;
  bool useEngine = false;
  struct Call {
    double time, position;
    int marker;
  };
  std::vector<Call> calls;
  static double cb(void *ud, int, int source, int marker, double position)
  {
    Recorder &r = *static_cast<Recorder *>(ud);
    r.calls.push_back({r.e->grainTime, position, marker});
    return r.useEngine ? lirra_synthGrain(r.e, source, marker, position) : r.period;
  }
};

struct ProcessTest : ::testing::Test {
  Engine g{2, 2, 4, 2000, 64, 64, 2.0, 1000.0};
  Recorder rec;
  ProcessTest()
  {
    g.setSources(1);
    g.setAudio(0, lirratest::ones(5000), 1, 1000.0);
    rec.e = &g.e;
    lirra_setNumVoices(&g.e, 1);
  }
  // The voice the blocks run, with the settings the setters published (as a
  // block takes them over at its start).
  LirraVoice &voice()
  {
    lirra::takeSettings(&g.e, 0);
    return g.e.voices[0];
  }
  // Grains of voice 0 at a position (frames), neither centred nor shaped
  // nor moved by micro-timing.
  void squareGrainsAt(double position)
  {
    lirra_setCenteredGrains(&g.e, 0, 0);
    lirra_setAttack(&g.e, 0, 0, 0);
    lirra_setRelease(&g.e, 0, 0, 0);
    lirra_setMicroTiming(&g.e, 0, 0);
    lirra_setPosition(&g.e, 0, position);
  }
};

TEST_F(ProcessTest, PeriodicGrainsEvery441Frames)
{
  lirra_setPeriod(&g.e, 0, 441, 0);
  lirra_setDuration(&g.e, 0, 100, 0);
  lirra_play(&g.e, 0, 1);
  std::vector<int> withGrain;
  for (int b = 0; b < 100; ++b) {
    g.process(64);
    EXPECT_LE(lirra_getNumSynthed(&g.e, 0), 1);
    if (lirra_getNumSynthed(&g.e, 0))
      withGrain.push_back(b);
  }
  ASSERT_EQ(withGrain.size(), 15u); // onsets 0, 441, ..., 6174 before 6400
  for (size_t i = 1; i < withGrain.size(); ++i) {
    const int gap = withGrain[i] - withGrain[i - 1];
    EXPECT_TRUE(gap == 6 || gap == 7) << gap;
  }
  EXPECT_EQ(voice().nextOnset, 15 * 441.0);
}

TEST_F(ProcessTest, PeriodsFromDurationsAndMinimum)
{
  lirra_setCallback(&g.e, 0, Recorder::cb, &rec);
  rec.useEngine = true;
  // Period = duration: grains without gap.
  lirra_setPeriod(&g.e, 0, 0, 1);
  lirra_setDuration(&g.e, 0, 40, 0);
  lirra_play(&g.e, 0, 1);
  for (int b = 0; b < 4; ++b)
    g.process(64);
  ASSERT_GE(rec.calls.size(), 6u);
  for (size_t i = 0; i < rec.calls.size(); ++i)
    EXPECT_EQ(rec.calls[i].time, 40.0 * i);
  // periodMin 2 with a period of 0: a grain every 2 frames.
  rec.calls.clear();
  rec.useEngine = false;
  rec.period = 1e-300;
  lirra_trigger(&g.e, 0); // restart the onsets at the block start
  g.process(64);
  ASSERT_EQ(rec.calls.size(), 32u);
  EXPECT_EQ(rec.calls[1].time - rec.calls[0].time, 2.0);
  // A minimum of 0 and a period of 0 still advance: no block spins.
  lirra_setPeriodMinMax(&g.e, 0, 0, 0);
  rec.calls.clear();
  rec.period = -5;
  g.process(64);
  EXPECT_EQ(rec.calls.size(), 64u);
  // The largest double ends the onsets.
  rec.period = DBL_MAX;
  rec.calls.clear();
  g.process(64);
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(voice().nextOnset, DBL_MAX);
}

TEST_F(ProcessTest, TriggersAndResync)
{
  lirra_setCallback(&g.e, 0, Recorder::cb, &rec);
  rec.period = 1000;
  lirra_setPosition(&g.e, 0, 77);
  lirra_trigger(&g.e, 0);
  g.process(64);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].time, 0);
  EXPECT_EQ(rec.calls[0].position, 77);
  lirra_play(&g.e, 0, 1);
  g.process(64); // onset at 64, next at 1064
  g.process(64);
  lirra_trigger(&g.e, 0); // resync: restart at the next block start
  g.process(64);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[1].time, 64);
  EXPECT_EQ(rec.calls[2].time, 192);
  lirra_trigger_ext(&g.e, 0, 0); // no resync: one queued grain
  g.process(64);
  EXPECT_EQ(rec.calls.size(), 4u);
  EXPECT_EQ(rec.calls[3].time, 256);
}

TEST_F(ProcessTest, VoiceCountTakeOver)
{
  lirra_play(&g.e, 1, 1); // inactive voice: keeps its state, makes no grains
  lirra_setSegmentPlaySpeed(&g.e, 1, 3);
  lirra_setDuration(&g.e, 1, 30, 0);
  lirra_setPeriod(&g.e, 1, 100, 0);
  g.process(64);
  EXPECT_EQ(g.e.voices[1].numSynthed, 0);
  lirra_setNumVoices(&g.e, 2);
  g.process(64);
  EXPECT_EQ(g.e.voices[1].playing, 0);
  EXPECT_EQ(g.e.voices[1].segmentSpeedRequest, 0);
  EXPECT_EQ(g.e.voices[1].speedChanged, 0);
  EXPECT_EQ(g.e.numVoicesActive, 2);
}

TEST_F(ProcessTest, SegmentPlayBoundaries)
{
  struct Case {
    const char *name;
    int mode, stop;
    double begin, end, speed;
    std::vector<double> positions; // after each grain
    int playing;
  } cases[] = {
      {"loop", 1, 0, 0, 1000, 1, {100, 200, 300, 400, 500, 600, 700, 800, 900, 0, 100}, 1},
      {"alternate", 2, 0, 0, 1000, 1, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 900}, 1},
      {"clamp_stop", 0, 1, 0, 1000, 1, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}, 0},
      {"clamp", 0, 0, 0, 1000, 1, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1000}, 1},
      {"loop_empty_range", 1, 0, 500, 500, 1, {500, 500, 500}, 1},
      {"alternate_empty_range", 2, 0, 500, 500, 1, {500, 500, 500}, 1},
      {"loop_backwards", 1, 0, 0, 1000, -1, {-100 + 1000, 800, 700}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Engine h(1, 1, 4, 2000, 64, 100, 2.0, 1000.0);
    h.setSources(1);
    h.setAudio(0, lirratest::ones(5000), 1, 1000.0);
    Recorder r;
    r.e = &h.e;
    r.period = 100;
    lirra_setCallback(&h.e, 0, Recorder::cb, &r);
    lirra_setSegmentPlayMode(&h.e, 0, c.mode);
    lirra_setSegmentPlayStopAtEnd(&h.e, 0, c.stop);
    lirra_setSegmentPlayBoundaries(&h.e, 0, c.begin, c.end);
    lirra_setSegmentPlaySpeed(&h.e, 0, c.speed);
    lirra_setPosition(&h.e, 0, c.speed > 0 ? c.begin : 0);
    lirra_play(&h.e, 0, 1);
    for (int b = 0; b < 12; ++b)
      h.process(100);
    ASSERT_GE(r.calls.size(), c.positions.size());
    for (size_t i = 0; i + 1 < c.positions.size(); ++i)
      EXPECT_EQ(r.calls[i + 1].position, c.positions[i]) << i;
    EXPECT_EQ(h.e.voices[0].playing, c.playing);
  }
}

TEST_F(ProcessTest, ResetFadeIsLinearAcrossTheRingEnd)
{
  const int L = g.e.ringLength;
  // Bring the read index to 30 frames before the ring's end.
  while (g.e.ringRead != L - 30) {
    const int step = (L - 30 - g.e.ringRead + L) % L;
    g.process(step < 64 ? step : 64);
  }
  for (int i = 0; i < L * 2; ++i)
    g.e.ring[i] = 1.0;
  lirra_resetOutputs(&g.e, 100);
  std::vector<std::vector<double>> acc;
  g.process(64, &acc);
  g.process(64, &acc);
  for (int i = 0; i < 128; ++i) {
    const double expected = i < 100 ? 1.0 - i / 100.0 : 0.0;
    EXPECT_NEAR(acc[0][i], expected, 1e-15) << i;
    EXPECT_NEAR(acc[1][i], expected, 1e-15) << i;
  }
  // Fade time 0: one silent block and a cleared ring.
  for (int i = 0; i < L * 2; ++i)
    g.e.ring[i] = 1.0;
  lirra_resetOutputs(&g.e, 0);
  acc.clear();
  g.process(64, &acc);
  g.process(64, &acc);
  for (double x : acc[0])
    ASSERT_EQ(x, 0.0);
  EXPECT_EQ(g.e.ringRead, 64);
}

TEST_F(ProcessTest, IdleStopsOnsetsAndQueuesButTheRingSoundsOut)
{
  lirra_setPeriod(&g.e, 0, 50, 0);
  lirra_setDuration(&g.e, 0, 200, 0);
  lirra_setCenteredGrains(&g.e, 0, 0);
  lirra_setPosition(&g.e, 0, 100);
  lirra_play(&g.e, 0, 1);
  g.process(64);
  lirra_trigger_ext(&g.e, 0, 0);
  std::vector<std::vector<double>> acc;
  g.e.ring[g.e.ringRead + 100] += 0.0;
  const double t0 = g.e.time;
  g.block_(
      64, [&](double **o, int n) { lirra_processIdle(&g.e, o, n); }, &acc);
  EXPECT_EQ(voice().nextOnset, DBL_MAX);
  EXPECT_EQ(voice().queueRead, voice().queueWrite);
  EXPECT_EQ(g.e.time, t0 + 64);
  double energy = 0;
  for (double x : acc[0])
    energy += x * x;
  EXPECT_GT(energy, 1.0) << "grains made before keep sounding";
  g.process(64);
  EXPECT_EQ(lirra_getNumSynthed(&g.e, 0), 0) << "the queued request was dropped";
}

TEST_F(ProcessTest, PositionInputIsReadAtTheOnsetFrame)
{
  lirra_setCallback(&g.e, 0, Recorder::cb, &rec);
  rec.period = 10;
  lirra_setAdvance(&g.e, 0, 5);
  lirra_play(&g.e, 0, 1);
  std::vector<double> ms(64);
  for (int i = 0; i < 64; ++i)
    ms[i] = 1000 + i; // source at 1000 Hz: ms are frames
  g.block_(
      64, [&](double **o, int n) { lirra_processWithPositionInput(&g.e, o, ms.data(), n); },
      nullptr);
  // Onsets 0, 10, ..., 60 before the deadline 69; frame max(onset - 5, 0).
  ASSERT_EQ(rec.calls.size(), 7u);
  for (size_t i = 0; i < rec.calls.size(); ++i) {
    const int k = std::max(static_cast<int>(10 * i) - 5, 0);
    EXPECT_EQ(rec.calls[i].position, 1000 + k) << i;
    EXPECT_EQ(rec.calls[i].marker, -1);
  }
  EXPECT_EQ(voice().position, 1055);
}

TEST_F(ProcessTest, AlignedPlayStartsASegmentOnEachArrival)
{
  g.setMarkers(0, {0, 100, 300});
  lirra_setSynthMode(&g.e, 0, lirra_modeSegments);
  lirra_setCallback(&g.e, 0, Recorder::cb, &rec);
  rec.period = 1;
  lirra_setSegmentPlayBoundaries(&g.e, 0, 0, 1000);
  lirra_setSegmentPlaySpeed(&g.e, 0, 1);
  lirra_setPosition(&g.e, 0, 0);
  for (int b = 0; b < 20; ++b)
    g.block_(
        64, [&](double **o, int n) { lirra_processAligned(&g.e, o, n); }, nullptr);
  ASSERT_EQ(rec.calls.size(), 3u);
  const double times[] = {0, 100, 300};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rec.calls[i].time, times[i]);
    EXPECT_EQ(rec.calls[i].marker, i);
    EXPECT_EQ(rec.calls[i].position, times[i]);
  }
  EXPECT_EQ(voice().position, 1000) << "clamped at the end";
  EXPECT_EQ(voice().segmentSpeed, 0);
  // Loop on an empty range ends every block.
  lirra_setSegmentPlayMode(&g.e, 0, lirra_segmentLoop);
  lirra_setSegmentPlayBoundaries(&g.e, 0, 100, 100);
  lirra_setSegmentPlaySpeed(&g.e, 0, 1);
  lirra_setPosition(&g.e, 0, 100);
  g.block_(
      64, [&](double **o, int n) { lirra_processAligned(&g.e, o, n); }, nullptr);
  EXPECT_EQ(voice().position, 100);
}

TEST_F(ProcessTest, AlignedPositionInputPlaysPassedMarkers)
{
  g.setMarkers(0, {10, 12, 30});
  lirra_setSynthMode(&g.e, 0, lirra_modeSegments);
  lirra_setCallback(&g.e, 0, Recorder::cb, &rec);
  rec.period = 1;
  std::vector<double> ms(64);
  for (int i = 0; i < 64; ++i)
    ms[i] = i < 40 ? 5 + i * 0.5 : 200; // forward through 10 and 12, then a jump
  voice().position = 5;
  g.block_(
      64, [&](double **o, int n) { lirra_processAlignedWithPositionInput(&g.e, o, ms.data(), n); },
      nullptr);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].marker, 0);
  EXPECT_EQ(rec.calls[1].marker, 1);
  EXPECT_EQ(rec.calls[0].time, 10.0); // 5 + 0.5 k reaches 10 at frame 10
  EXPECT_EQ(voice().position, 200);
}

TEST_F(ProcessTest, GetGrainRendersOnPrivateCopies)
{
  lirra_setDuration(&g.e, 0, 100, 0);
  squareGrainsAt(10);
  lirra_setFilterMode(&g.e, 0, 1);
  const LirraVoice before = voice();
  std::vector<float> out(600, -1.0f);
  EXPECT_EQ(lirra_getGrain(&g.e, out.data(), 50, 2, 0), 50);
  EXPECT_EQ(out[0], 0.0f); // the zero frame in front
  EXPECT_EQ(out[50], -1.0f);
  lirra_setFilterMode(&g.e, 0, 0);
  EXPECT_EQ(lirra_getGrain(&g.e, out.data(), 500, 1, 0), 100);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[99], 1.0f);
  // The shared voice is untouched and its pending position still pending.
  EXPECT_EQ(voice().positionChanged, 1);
  EXPECT_EQ(voice().grainPosition, before.grainPosition);
  EXPECT_EQ(voice().lastDuration, before.lastDuration);
  EXPECT_EQ(voice().numSynthed, before.numSynthed);
  EXPECT_EQ(voice().params.filterChanged, 1);
  EXPECT_EQ(voice().filterB[0], 1.0);
  // Without sources nothing.
  lirra_setSources(&g.e, nullptr);
  EXPECT_EQ(lirra_getGrain(&g.e, out.data(), 50, 1, 0), 0);
}

// The grain of lirra_getGrain starts where the last block left the voice's
// play position (segment play moves it).
TEST_F(ProcessTest, GetGrainStartsWhereTheLastBlockLeftTheVoice)
{
  std::vector<float> ramp(5000);
  for (size_t i = 0; i < ramp.size(); ++i)
    ramp[i] = static_cast<float>(i);
  g.setAudio(0, ramp, 1, 1000.0);
  lirra_setPeriod(&g.e, 0, 100, 0);
  lirra_setDuration(&g.e, 0, 50, 0);
  squareGrainsAt(10);
  lirra_setSegmentPlayBoundaries(&g.e, 0, 0, 4000);
  lirra_setSegmentPlaySpeed(&g.e, 0, 3);
  lirra_play(&g.e, 0, 1);
  for (int b = 0; b < 10; ++b)
    g.process(64);
  // Grains at 0, 100, ..., 600 before 640: 7 periods of 100 frames at speed 3.
  const double position = 10 + 7 * 100 * 3;
  ASSERT_EQ(voice().position, position);
  std::vector<float> out(100, -1.0f);
  ASSERT_EQ(lirra_getGrain(&g.e, out.data(), 100, 1, 0), 50);
  EXPECT_EQ(out[0], 0.0f); // the zero frame in front
  for (int j = 1; j < 50; ++j)
    ASSERT_EQ(out[j], static_cast<float>(position + j - 1)) << j;
}

// lirra_getGrain on the main thread while blocks run on another: it reads no
// field that the blocks write (ThreadSanitizer runs this program), and every
// grain is the whole one of the constant source wherever the voice is.
TEST(LirraGetGrain, RendersWhileBlocksRunOnAnotherThread)
{
  Engine g(1, 1, 4, 2000, 64, 64, 2.0, 1000.0);
  g.setSources(1);
  g.setAudio(0, lirratest::ones(30000), 1, 1000.0);
  LirraEngine *e = &g.e;
  lirra_setPeriod(e, 0, 40, 0);
  lirra_setDuration(e, 0, 100, 0);
  lirra_setCenteredGrains(e, 0, 0);
  lirra_setAttack(e, 0, 0, 0);
  lirra_setRelease(e, 0, 0, 0);
  lirra_setMicroTiming(e, 0, 0);
  lirra_setSynthMode(e, 0, lirra_modeGranular);
  lirra_setSegmentPlayBoundaries(e, 0, 0, 20000);
  lirra_setSegmentPlayMode(e, 0, lirra_segmentLoop);
  lirra_setSegmentPlaySpeed(e, 0, 7);
  lirra_setForceTrigger(e, 0, 1);
  lirra_play(e, 0, 1);
  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<double> out(64);
    double *o = out.data();
    while (!done.load() || blocks.load() < 200) {
      lirra_process(e, &o, 64);
      ++blocks;
    }
  });
  while (blocks.load() == 0)
    std::this_thread::yield();
  std::vector<float> grain(500);
  long wrong = 0;
  for (int i = 0; i < 300; ++i) {
    std::fill(grain.begin(), grain.end(), -1.0f);
    const int n = lirra_getGrain(e, grain.data(), 500, 1, 0);
    wrong += n != 100 || grain[0] != 0.0f || grain[100] != -1.0f;
    for (int j = 1; j < 100; ++j)
      wrong += grain[static_cast<size_t>(j)] != 1.0f;
  }
  done = true;
  audio.join();
  EXPECT_EQ(wrong, 0);
  // The voice played every block the thread ran, however many: its head
  // stands at the next onset (a grain every 40 ms) times the speed, looped
  // into [0, 20000). At 312, 625, ... blocks that is the loop's start, 0.
  const double n = static_cast<double>(blocks.load());
  const double onset = 40.0 * std::ceil(n * 64.0 / 40.0);
  EXPECT_NEAR(lirra_getSegmentPlayPosition(e, 0), std::fmod(7.0 * onset, 20000.0), 1e-6)
      << "after " << n << " blocks";
}

TEST_F(ProcessTest, WithoutSourcesOnsetsArePostponed)
{
  lirra_setPeriod(&g.e, 0, 100, 0);
  lirra_play(&g.e, 0, 1);
  g.process(64);
  const double onset = voice().nextOnset;
  lirra_setSources(&g.e, nullptr);
  g.process(64);
  EXPECT_EQ(voice().nextOnset, onset + 64);
  std::vector<std::vector<double>> acc;
  g.process(64, &acc);
  ASSERT_EQ(acc.size(), 2u);
}

} // namespace

namespace {

// Source segments chosen by the marker and pitch-synchronous modes.
struct ModeTest : ::testing::Test {
  Engine g{1, 1, 4, 2000, 64, 64, 2.0, 1000.0};
  std::vector<float> colA, colB;
  ModeTest()
  {
    g.setSources(1);
    std::vector<float> frames(1000);
    for (int f = 0; f < 1000; ++f)
      frames[f] = static_cast<float>(f + 1);
    g.setAudio(0, frames, 1, 1000.0);
    g.e.grainTime = 0;
  }
  // The voice the blocks run, with the settings the setters published (as a
  // block takes them over at its start).
  LirraVoice &voice()
  {
    lirra::takeSettings(&g.e, 0);
    return g.e.voices[0];
  }
  void markers(std::vector<double> ms, std::vector<float> a = {}, std::vector<float> b = {})
  {
    g.markers[0] = std::move(ms);
    colA = std::move(a);
    colB = std::move(b);
    lirra_setSourceMarkerTable(
        &g.e, 0, g.markers[0].data(), 1, colA.empty() ? nullptr : colA.data(), 1,
        colB.empty() ? nullptr : colB.data(), 1, nullptr, static_cast<int>(g.markers[0].size()),
        0.001, 0, static_cast<int>(g.markers[0].size()), 0, nullptr, 0.0, nullptr, nullptr);
  }
  double synth(double position, int marker = -1)
  {
    return lirra::synthGrain(&g.e, &voice(), &voice().params, 0, marker, position);
  }
};

TEST_F(ModeTest, MarkerSegments)
{
  markers({0, 100, 300});
  lirra_setSynthMode(&g.e, 0, lirra_modeSegments);
  lirra_setAttack(&g.e, 0, 0, 0);
  lirra_setRelease(&g.e, 0, 0, 0);
  struct Case {
    const char *name;
    double position;
    int marker, cyclic;
    double period;
    int frames;
    double first;
  } cases[] = {
      {"marker_at_position", 150, -1, 0, 200, 200, 101},
      {"marker_by_index", 0, 0, 0, 100, 100, 1},
      {"last_to_the_end", 700, -1, 0, 700, 700, 301},
      {"before_first_clips", -50, -1, 0, 100, 100, 1},
      {"index_wraps_when_cyclic", 0, 4, 1, 200, 200, 101},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    lirra_setCyclic(&g.e, 0, c.cyclic);
    voice().lastMarkerIndex = -1;
    EXPECT_EQ(synth(c.position, c.marker), c.period);
    EXPECT_EQ(g.e.grainFrameCount, c.frames);
    EXPECT_EQ(g.e.grainData[0], c.first);
    EXPECT_EQ(voice().lastDuration, c.period);
    EXPECT_EQ(voice().markerHint, voice().lastMarkerIndex);
  }
  // Without repeats the same segment is not made again unless forced.
  lirra_setCyclic(&g.e, 0, 0);
  lirra_setRepeatMarkers(&g.e, 0, 0);
  synth(150);
  const int made = voice().numSynthed;
  EXPECT_EQ(synth(150), 200);
  EXPECT_EQ(voice().numSynthed, made);
  voice().params.forceTrigger = 1;
  synth(150);
  EXPECT_EQ(voice().numSynthed, made + 1);
  // A forced time position makes a plain grain there.
  lirra_setForceTimePosition(&g.e, 0, 1);
  lirra_setDuration(&g.e, 0, 30, 0);
  lirra_setCenteredGrains(&g.e, 0, 0);
  synth(150.0);
  EXPECT_EQ(g.e.grainFrameCount, 30);
  EXPECT_EQ(g.e.grainData[0], 151);
}

TEST_F(ModeTest, MarkerColumnsGiveDurationAndOffset)
{
  // Column A: durations in ms; column B: offsets in ms.
  markers({0, 100, 300}, {50, 40, 30}, {0, 10, -20});
  lirra_setSynthMode(&g.e, 0, lirra_modeSegments);
  lirra_setAttack(&g.e, 0, 0, 0);
  lirra_setRelease(&g.e, 0, 0, 0);
  // Marker 1: begins at 110, runs to the next begin 300 (its offset -20 counts
  // as 0): E = 190; duration from column A, 40 frames from 100 (anchor 10 in).
  EXPECT_EQ(synth(150), 190);
  EXPECT_EQ(g.e.grainFrameCount, 40);
  EXPECT_EQ(g.e.grainData[0], 101);
  // Marker 2: a negative offset starts 20 frames earlier and adds 20 frames.
  EXPECT_EQ(synth(400), 700);
  EXPECT_EQ(g.e.grainFrameCount, 50);
  EXPECT_EQ(g.e.grainData[0], 281);
}

TEST_F(ModeTest, PitchSynchronousGrains)
{
  std::vector<double> marks;
  for (int i = 0; i <= 10; ++i)
    marks.push_back(10.0 * i);
  markers(marks, std::vector<float>(11, 1.0f));
  lirra_setSynthMode(&g.e, 0, lirra_modeSynchronous);
  // Between marks 3 and 4: two grains weighted 0.5 each; the period is the
  // marks' spacing.
  EXPECT_EQ(synth(35), 10);
  EXPECT_EQ(voice().numSynthed, 2);
  EXPECT_EQ(voice().markerHint, 3);
  // First grain of the second: mark 4 at 40, previous period 10, one voiced
  // period of release: 20 frames from 30.
  EXPECT_EQ(g.e.grainFrameCount, 20);
  EXPECT_EQ(g.e.grainData[0], 0.0) << "attack from 0";
  lirra_setSynchronousTDI(&g.e, 0, 0);
  voice().numSynthed = 0;
  EXPECT_EQ(synth(35), 10);
  EXPECT_EQ(voice().numSynthed, 1);
  // Before the first mark and with only two marks: mark 0 still has a period.
  markers({0, 10});
  voice().numSynthed = 0;
  EXPECT_EQ(synth(-5), 10);
  EXPECT_EQ(voice().numSynthed, 1);
  lirra_setPeriod(&g.e, 0, 7, 0);
  EXPECT_EQ(synth(5), 7) << "periodAbs alone";
}

} // namespace
