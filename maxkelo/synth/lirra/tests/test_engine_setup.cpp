// Engine records, allocation, sources, setters, getters and marker searches.
#include "lirra/lirra.h"
#include "lirra_fixture.h"
#include "lirra_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

using lirratest::Engine;

namespace {

TEST(LirraSetup, QueueOfAtLeastTwoEntriesHoldsOneRequest)
{
  // Lengths 0 and 1 are raised to 2. One slot of the ring stays free to tell a full queue from an
  // empty one, so two entries hold a single request.
  for (int q : {0, 1}) {
    SCOPED_TRACE(q);
    Engine g(1, 2, q);
    ASSERT_EQ(g.e.voices[0].queueLength, 2);
    g.setSources(1);
    g.setAudio(0, lirratest::ones(1000), 1, 44100);
    lirra_setDuration(&g.e, 0, 100, 0);
    lirra_trigger(&g.e, 0);
    lirra_trigger(&g.e, 0); // dropped: the queue is full
    EXPECT_EQ(g.e.voices[0].queueWrite, 1);
    g.process(64);
    // The count belongs to the latest block: 1 for the block that takes the request, 0 again for
    // the next.
    EXPECT_EQ(lirra_getNumSynthed(&g.e, 0), 1);
    EXPECT_EQ(g.e.voices[0].queueRead, 1);
    g.process(64);
    EXPECT_EQ(lirra_getNumSynthed(&g.e, 0), 0);
  }
}

TEST(LirraSetup, TriggerCopiesTheRequestAndClearsForceTrigger)
{
  Engine g(3, 1, 4);
  lirra_setPosition(&g.e, 0, 123.5);
  lirra_setLevel(&g.e, 0, -6);
  lirra_setForceTrigger(&g.e, 0, 1);
  lirra_setOutputGain(&g.e, 0, 2, 0.25);
  lirra_setOutputDelay(&g.e, 0, 1, 7);
  lirra_trigger(&g.e, 0);
  // The settings that the setters change are a separate record from the voice in e.voices, whose
  // queue receives the copy.
  const LirraVoice &v = *lirra_voiceSettings(&g.e, 0);
  // The first request lands in slot 1, since the write index starts at 0 and moves on by one for
  // each trigger.
  const LirraGrainParams &entry = g.e.voices[0].queue[1];
  EXPECT_EQ(entry.position, 123.5);
  EXPECT_EQ(entry.gain, v.params.gain);
  // The flag travels with the request and is cleared in the settings, so it counts for one trigger
  // only.
  EXPECT_EQ(entry.forceTrigger, 1);
  EXPECT_EQ(v.params.forceTrigger, 0);
  // Every queue entry needs gain storage of its own. If only the pointer were copied, the later
  // change to 0.5 would show in the queued request.
  EXPECT_NE(entry.gains, v.params.gains);
  EXPECT_EQ(entry.gains[2], 0.25);
  EXPECT_EQ(entry.delays[1], 7);
  // Later changes of the voice leave the queued copy alone.
  lirra_setOutputGain(&g.e, 0, 2, 0.5);
  EXPECT_EQ(entry.gains[2], 0.25);
}

TEST(LirraSetup, VoiceIndicesAndGetters)
{
  Engine g(2, 3);
  lirra_setNumVoices(&g.e, 2);
  g.process(64); // two active voices
  // The value -1 is left out, because it addresses the active voices. Setters ignore all these
  // other indices.
  for (int bad : {-2, 3, 99}) {
    lirra_setGain(&g.e, bad, 0.125);
    lirra_play(&g.e, bad, 1);
  }
  auto settings = [&](int i) { return lirra_voiceSettings(&g.e, i); };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(settings(i)->params.gain, 1.0) << i;
    EXPECT_EQ(lirra_isPlaying(&g.e, i), 0) << i;
  }
  lirra_setGain(&g.e, -1, 0.5); // the active voices only
  EXPECT_EQ(settings(0)->params.gain, 0.5);
  EXPECT_EQ(settings(1)->params.gain, 0.5);
  EXPECT_EQ(settings(2)->params.gain, 1.0);
  lirra_setGain(&g.e, 2, 0.25); // an allocated, inactive voice by index
  EXPECT_EQ(settings(2)->params.gain, 0.25);
  // Until a block runs, a new gain exists only in the settings; the voice that the blocks use
  // takes it over at the start of the block.
  g.process(64);
  EXPECT_EQ(g.e.voices[2].params.gain, 0.25) << "the block took the settings over";
  EXPECT_EQ(g.e.voices[1].params.gain, 0.5);
  lirra_setSegmentPlaySpeed(&g.e, 0, 3);
  lirra_play(&g.e, 0, 1);
  // Unlike the setters, these getters fall back to voice 0 for an index out of range.
  for (int bad : {-2, 3})
    EXPECT_EQ(lirra_isPlaying(&g.e, bad), 1) << "reads voice 0";
  EXPECT_EQ(lirra_getSegmentPlaySpeed(&g.e, 7), 3);
  // The source index is the exception: a bad voice gives -1 here, not the value of voice 0.
  EXPECT_EQ(lirra_getSourceIndex(&g.e, 7), -1);
  EXPECT_EQ(lirra_getSourceIndex(&g.e, 1), 0);
  // The number of voices is clipped to 0 .. 3, the number allocated.
  lirra_setNumVoices(&g.e, 9);
  EXPECT_EQ(g.e.numVoices, 3);
  lirra_setNumVoices(&g.e, -1);
  EXPECT_EQ(g.e.numVoices, 0);
}

TEST(LirraSetup, SetterClipsAndConversions)
{
  // Limits with simple numbers: a resampling factor of 2 is 1200 cents, and at 1000 Hz one frame
  // lasts one millisecond.
  Engine g(4, 1, 4, 1000, 300, 64, 2.0, 1000.0);
  // The main thread's copy of the voice, which the setters change.
  const LirraVoice &v = *lirra_voiceSettings(&g.e, 0);
  const LirraVoice &live = g.e.voices[0];
  EXPECT_EQ(v.durationMax, 1000);
  EXPECT_EQ(v.delayMax, 300);
  EXPECT_DOUBLE_EQ(v.resamplingMaxCents, 1200.0);

  // A maximum of 0 lifts the upper limit by means of a huge value. A maximum below the minimum is
  // raised to it, and a negative minimum becomes 0.
  lirra_setPeriodMinMax(&g.e, 0, 10, 0);
  EXPECT_EQ(v.periodMin, 10);
  EXPECT_EQ(v.periodMax, 4.4942328371557893e307);
  lirra_setPeriodMinMax(&g.e, 0, 10, 4);
  EXPECT_EQ(v.periodMax, 10);
  lirra_setPeriodMinMax(&g.e, 0, -3, 50);
  EXPECT_EQ(v.periodMin, 0);
  EXPECT_EQ(v.periodMax, 50);

  // 2400 cents would be a factor of 4 and -2400 a factor of 0.25; both are clipped to the limit of
  // 2 and its inverse.
  lirra_setResampling(&g.e, 0, 2400);
  EXPECT_EQ(v.params.resampling, 2.0);
  lirra_setResampling(&g.e, 0, -2400);
  EXPECT_EQ(v.params.resampling, 0.5);
  lirra_setResamplingVar(&g.e, 0, 5000);
  EXPECT_EQ(v.params.resamplingVar, 1200);
  // The voice's own limit now applies: 1200 cents are clipped to 600, and 2^(600 / 1200) is the
  // square root of 2.
  lirra_setResamplingMax(&g.e, 0, 600);
  lirra_setResampling(&g.e, 0, 1200);
  EXPECT_DOUBLE_EQ(v.params.resampling, std::sqrt(2.0));

  lirra_setLevel(&g.e, 0, -6);
  EXPECT_NEAR(v.params.gain, 0.501187, 1e-6);
  EXPECT_EQ(v.params.gain, std::pow(10.0, -6.0 / 20.0));
  // An octave up halves the period. Transposition sets the relative part and clears the absolute
  // one.
  lirra_setTransposition(&g.e, 0, 1200);
  EXPECT_EQ(v.periodAbs, 0);
  EXPECT_EQ(v.periodRel, 0.5);
  // The period is in frames, 1000 / 250 = 4. A negative frequency gives 0, not a negative period.
  lirra_setFrequency(&g.e, 0, 250);
  EXPECT_EQ(v.periodAbs, 4);
  lirra_setFrequency(&g.e, 0, -1);
  EXPECT_EQ(v.periodAbs, 0);

  // The absolute setter keeps the direction of the speed requested before: after -1, a speed of 2
  // becomes -2. Zero and negative values stop the voice.
  lirra_setSegmentPlaySpeed(&g.e, 0, -1);
  lirra_setSegmentPlaySpeedAbsolute(&g.e, 0, 2);
  EXPECT_EQ(v.segmentSpeedRequest, -2);
  for (double s : {-3.0, 0.0}) {
    lirra_setSegmentPlaySpeedAbsolute(&g.e, 0, s);
    EXPECT_EQ(v.segmentSpeedRequest, 0);
  }
  // The requests are counted, one for the plain setter and three for the absolute one. The blocks'
  // count lags by 4 until a block runs.
  EXPECT_EQ(v.requests.speed, live.requests.speed + 4) << "requests for the next block";
  // An end before the beginning is moved up to it, which leaves an empty segment.
  lirra_setSegmentPlayBoundaries(&g.e, 0, 500, 200);
  EXPECT_EQ(v.segmentBegin, 500);
  EXPECT_EQ(v.segmentEnd, 500);

  lirra_setDelay(&g.e, 0, 1000);
  EXPECT_EQ(v.params.delay, 300);
  // Fractions are cut off, so 99.9 gives 99. The lowered limit then holds for the output delays
  // below as well.
  lirra_setDelayMax(&g.e, 0, 99.9);
  EXPECT_EQ(v.delayMax, 99);
  // The channel is clipped to 0 .. 3 and the one used is returned: 17 acts on channel 3, -5 on
  // channel 0.
  EXPECT_EQ(lirra_setOutputDelay(&g.e, 0, 17, 500), 3);
  EXPECT_EQ(v.params.delays[3], 99);
  EXPECT_EQ(lirra_setOutputGain(&g.e, 0, -5, 0.5), 0);
  EXPECT_EQ(v.params.gains[0], 0.5);
  lirra_setDurationMax(&g.e, 0, 5000);
  EXPECT_EQ(v.durationMax, 1000);
  lirra_setDurationMax(&g.e, 0, 12.7);
  EXPECT_EQ(v.durationMax, 12);
  lirra_setAdvance(&g.e, 0, 2000);
  EXPECT_EQ(live.advance, 1000) << "the look-ahead goes to the blocks' voice at once";
  // Only the size of a variation matters, so the sign is dropped.
  lirra_setPositionVar(&g.e, 0, -4);
  EXPECT_EQ(v.params.positionVar, 4);

  // Requests for the blocks, which take them with the settings.
  const uint32_t filters = v.requests.filter;
  lirra_setFilterMode(&g.e, 0, 2);
  EXPECT_EQ(v.requests.filter, filters + 1);
  lirra_setFilterMode(&g.e, 0, 2);
  EXPECT_EQ(v.requests.filter, filters + 1) << "the same mode: no change";
  lirra_setFilterGain(&g.e, 0, 6);
  EXPECT_EQ(v.requests.filter, filters + 2);
  // The gain is given in decibels and stored as a factor, 10^(6 / 20) = 10^0.3.
  EXPECT_DOUBLE_EQ(v.params.filterGain, std::pow(10.0, 0.3));
  lirra_setFilterMode(&g.e, 0, 0);
  EXPECT_EQ(v.params.filterMode, 0);
  g.process(64); // no sources: the block takes the settings and makes nothing
  // The block finds the filter count ahead of its own and sets the flag, which tells that the
  // filter settings have changed.
  EXPECT_EQ(live.params.filterChanged, 1);
  EXPECT_EQ(live.params.filterGain, v.params.filterGain);
  lirra_setPeriod(&g.e, 0, 100, 0.5);
  lirra_setPeriod(&g.e, 0, 200, 0.25); // the period before the first change stays
  g.process(64);
  EXPECT_EQ(live.lastPeriodAbs, 0);
  EXPECT_EQ(live.lastPeriodRel, 0.5); // from the transposition above
  EXPECT_EQ(live.periodAbs, 200);
  EXPECT_EQ(live.periodChanged, 1);
  // Any nonzero value is stored as 1. No period was set since the last block, so this block also
  // clears periodChanged.
  lirra_setVarMetro(&g.e, 0, 5);
  g.process(64);
  EXPECT_EQ(live.varMetro, 1);
  EXPECT_EQ(live.periodChanged, 0);
  lirra_setForceTimePosition(&g.e, 0, 3);
  EXPECT_EQ(v.params.forceTimePosition, 3);
  g.process(64);
  EXPECT_EQ(live.positionChanged, 1);
  // Scale and offset map the range onto 0 .. 1: the scale is 1 / (0.7 - 0.2) = 2 and the offset
  // -0.2 * 2 = -0.4.
  lirra_setSynchronousVoicedMinMax(&g.e, 0, 0.2, 0.7);
  EXPECT_DOUBLE_EQ(v.voicedScale, 2.0);
  EXPECT_DOUBLE_EQ(v.voicedOffset, -0.4);
  lirra_setSynchronousVoicedMinMax(&g.e, 0, 0.5, 0.5); // no range: unchanged
  EXPECT_DOUBLE_EQ(v.voicedScale, 2.0);
}

TEST(LirraSetup, SettingsReachTheBlocksAtTheirStartWithTheirRequests)
{
  Engine g(1, 1);
  g.setSources(1);
  g.setAudio(0, lirratest::ones(1000), 1, 44100);
  const LirraVoice &live = g.e.voices[0];
  // However often the main thread publishes between two blocks, the next one
  // takes the newest settings, and none before it.
  for (int k = 1; k <= 100; ++k)
    lirra_setGain(&g.e, 0, 0.01 * k);
  // No block has run since the hundred calls, so the blocks' voice still has its default gain.
  EXPECT_EQ(live.params.gain, 1.0);
  g.process(64);
  EXPECT_EQ(live.params.gain, 1.0 * 0.01 * 100);
  // A request shows in the getters before a block takes it.
  lirra_setSegmentPlayBoundaries(&g.e, 0, 0, 1e9);
  lirra_play(&g.e, 0, 1);
  lirra_setSegmentPlaySpeed(&g.e, 0, 0.5);
  EXPECT_EQ(live.playing, 0);
  EXPECT_EQ(lirra_isPlaying(&g.e, 0), 1);
  EXPECT_EQ(lirra_getSegmentPlaySpeed(&g.e, 0), 0.5);
  g.process(64);
  EXPECT_EQ(live.playing, 1);
  EXPECT_EQ(lirra_isPlaying(&g.e, 0), 1);
  EXPECT_EQ(lirra_getSegmentPlaySpeed(&g.e, 0), 0.5);
  lirra_play(&g.e, 0, 0);
  EXPECT_EQ(lirra_isPlaying(&g.e, 0), 0);
  g.process(64);
  EXPECT_EQ(live.playing, 0);
  // A position comes with its marker index: the marker at the position, even
  // when a marker index was chosen before it.
  lirra_setMarkerIndex(&g.e, 0, 3);
  lirra_setPosition(&g.e, 0, 40);
  g.process(64);
  EXPECT_EQ(live.params.markerIndex, -1);
  EXPECT_EQ(live.position, 40);
  // The order of the two calls decides: a marker index set after the position is kept, while one
  // set before it was reset to -1 above.
  lirra_setPosition(&g.e, 0, 80);
  lirra_setMarkerIndex(&g.e, 0, 2);
  g.process(64);
  EXPECT_EQ(live.params.markerIndex, 2);
  EXPECT_EQ(live.position, 80);
  // On the blocks' thread, playing changes at once; a request of the main
  // thread not taken yet comes after it.
  lirra_playNow(&g.e, 0, 1);
  EXPECT_EQ(live.playing, 1);
  // This request waits in the settings and is applied when the next block starts, so it overrides
  // the direct change.
  lirra_play(&g.e, 0, 0);
  g.process(64);
  EXPECT_EQ(live.playing, 0);
}

TEST(LirraSetup, PositionGetterSeesThePendingPosition)
{
  Engine g(1, 1);
  g.setSources(1);
  g.setAudio(0, lirratest::ones(100), 1, 44100);
  lirra_setPosition(&g.e, 0, 42);
  EXPECT_EQ(lirra_getSegmentPlayPosition(&g.e, 0), 42);
  EXPECT_EQ(lirra_voiceSettings(&g.e, 0)->params.markerIndex, -1);
  g.process(64);
  EXPECT_EQ(g.e.voices[0].params.markerIndex, -1);
  // A plain position leaves this flag at 0, whereas lirra_setForceTimePosition sets it to 1 for
  // the next block.
  EXPECT_EQ(g.e.voices[0].positionChanged, 0);
  EXPECT_EQ(lirra_getSegmentPlayPosition(&g.e, 0), 42);
}

// A memory function that keeps the tag of each live block, so that leaks and frees under another
// tag show up. Size 0 frees and any other size allocates or resizes; failTag makes the requests of
// one tag fail.
struct Recorder {
  std::map<void *, int> live;
  int allocations = 0, frees = 0;
  int failTag = -1;
  static void *fun(void *p, size_t size, int tag, void *ud)
  {
    Recorder &r = *static_cast<Recorder *>(ud);
    if (size == 0) {
      if (p) {
        EXPECT_EQ(r.live.count(p), 1u);
        EXPECT_EQ(r.live[p], tag) << "freed under another tag";
        r.live.erase(p);
        ++r.frees;
        std::free(p);
      }
      return nullptr;
    }
    // A failed request leaves p alone and still listed, as a failed realloc does.
    if (tag == r.failTag)
      return nullptr;
    void *q = std::realloc(p, size);
    // The old entry must go before the new one is stored: realloc may return the same address, and
    // erasing afterwards would lose the live block.
    if (p)
      r.live.erase(p);
    r.live[q] = tag;
    ++r.allocations;
    return q;
  }
};

TEST(LirraSetup, MemoryFunctionSeesEveryBlockWithItsTag)
{
  Recorder rec;
  LirraEngine e;
  lirra_init(&e, Recorder::fun, &rec, 2, 3, 4);
  EXPECT_EQ(e.memUserData, &rec);
  std::map<int, int> tags;
  for (auto &kv : rec.live)
    ++tags[kv.second];
  // After init there is one block for each of the tags 2, 3 and 4. The failures below show that 2
  // holds the voices and 3 their queues.
  EXPECT_EQ(tags, (std::map<int, int>{{2, 1}, {3, 1}, {4, 1}}));
  lirra_reallocBuffers(&e, 100, 10, 64, 1.0, 44100);
  // Work buffer, ring and the lanes of long grains (tag 5) join them.
  EXPECT_EQ(rec.live.size(), 6u);
  EXPECT_EQ(rec.live.count(e.lanes), 1u);
  EXPECT_EQ(e.ringLength, static_cast<int>(lirra::ringLengthFor(100, 10, 64, 1.0)));
  // The count stays at 6, because a second call replaces the buffers and does not add to them.
  lirra_reallocBuffers(&e, 200, 10, 64, 2.0, 48000);
  EXPECT_EQ(rec.live.size(), 6u);
  EXPECT_EQ(e.sampleRate, 48000);
  EXPECT_DOUBLE_EQ(e.maxResamplingCents, 1200);
  lirra_deinit(&e);
  EXPECT_TRUE(rec.live.empty());

  // A failed queue block leaves voices without queues; triggers are ignored.
  Recorder failing;
  failing.failTag = 3;
  lirra_init(&e, Recorder::fun, &failing, 1, 2, 4);
  EXPECT_EQ(e.numVoicesAllocated, 2);
  EXPECT_EQ(e.voices[0].queueLength, 0);
  lirra_trigger(&e, 0);
  EXPECT_EQ(e.voices[0].queueWrite, 0);
  lirra_deinit(&e);
  EXPECT_TRUE(failing.live.empty());

  // Failed voices: no voices at all, and setters do nothing.
  Recorder noVoices;
  noVoices.failTag = 2;
  lirra_init(&e, Recorder::fun, &noVoices, 1, 2, 4);
  EXPECT_EQ(e.numVoicesAllocated, 0);
  EXPECT_EQ(e.numVoices, 0);
  lirra_setGain(&e, -1, 2);
  lirra_play(&e, 0, 1);
  // With no voices there is no voice 0 to fall back to, so the getter returns 0.
  EXPECT_EQ(lirra_isPlaying(&e, 0), 0);
  lirra_deinit(&e);

  // The default memory function.
  lirra_init(&e, nullptr, &rec, 1, 1, 1);
  // The user data belongs to the caller's memory function, so it is dropped when the default one
  // takes its place.
  EXPECT_EQ(e.memUserData, nullptr);
  void *p = e.memFun(nullptr, 16, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(e.memFun(p, 0, 0, nullptr), nullptr);
  EXPECT_EQ(e.memFun(nullptr, 0, 0, nullptr), nullptr);
  lirra_deinit(&e);
}

TEST(LirraSetup, ReallocBuffersBringsVoiceLimitsWithin)
{
  LirraEngine e;
  lirra_init(&e, nullptr, nullptr, 1, 2, 2);
  // Before the buffers exist, a negative duration limit stands for one not set yet; the first
  // lirra_reallocBuffers fills in the engine's limits.
  EXPECT_LT(e.voices[0].durationMax, 0);
  EXPECT_EQ(e.voices[0].resamplingMaxCents, 0);
  lirra_reallocBuffers(&e, 500, 20, 64, 4.0, 44100);
  EXPECT_EQ(e.voices[1].durationMax, 500);
  EXPECT_EQ(e.voices[1].delayMax, 20);
  EXPECT_EQ(e.voices[1].resamplingMax, 4.0);
  EXPECT_DOUBLE_EQ(e.voices[1].resamplingMaxCents, 2400);
  lirra_setDurationMax(&e, 1, 300);
  // Both voices come down to 200, from 500 and from 300. The later growth to 800 does not bring
  // the old limits back.
  lirra_reallocBuffers(&e, 200, 20, 64, 4.0, 44100);
  EXPECT_EQ(e.voices[1].durationMax, 200);
  lirra_reallocBuffers(&e, 800, 20, 64, 4.0, 44100);
  EXPECT_EQ(e.voices[1].durationMax, 200) << "a voice limit within the engine's stays";
  EXPECT_EQ(e.voices[0].durationMax, 200);
  // The work buffer's guard frames are zero.
  for (int i = -3; i < 0; ++i)
    EXPECT_EQ(e.grainData[i], 0.0);
  lirra_deinit(&e);
}

TEST(LirraSources, AudioAndMarkerFields)
{
  Engine g(1, 1);
  g.setSources(2);
  int32_t outsideCount = 50;
  std::vector<float> frames(100, 0.5f);
  // The pointer to a frame count takes precedence over the plain count of 99. Zero channels become
  // 1, and the negative start becomes 0.
  lirra_setSourceAudioFrames(&g.e, 1, frames.data(), &outsideCount, 99, 0, -4, 0, 100, 0, nullptr,
                             0, nullptr, 1000.0, &frames);
  const LirraSource *s = g.source(1);
  EXPECT_EQ(s->channels, 1);
  EXPECT_EQ(s->cycleStart, 0);
  EXPECT_EQ(s->ringHead, &s->ringHeadOwn);
  EXPECT_EQ(lirra_getSourceNumFrames(&g.e, 1), 50);
  outsideCount = 70;
  EXPECT_EQ(lirra_getSourceNumFrames(&g.e, 1), 70) << "read through the pointer";
  EXPECT_EQ(lirra_getSourceAudioUserData(&g.e, 1), &frames);
  EXPECT_EQ(lirra_getSourceSampleRate(&g.e, 1), 1000.0);
  // Index 2 is one past the last source. Getters answer a bad index with 0 or a null pointer.
  EXPECT_EQ(lirra_getSourceSampleRate(&g.e, 2), 0.0);
  EXPECT_EQ(lirra_getSourceNumFrames(&g.e, -1), 0);
  EXPECT_EQ(lirra_getSourceMarkerUserData(&g.e, 5), nullptr);
  g.setMarkers(1, {0, 10, 20});
  // A marker unit of 0.001 s at 1000 Hz is exactly one frame.
  EXPECT_EQ(s->framesPerMarkerUnit, 1.0);
  EXPECT_EQ(lirra_getSourceNumMarkers(&g.e, 1), 3);
  // Marker indices wrap around the three markers: 4 reads marker 1 and -1 reads marker 2.
  EXPECT_EQ(lirra_getSourceMarkerTime(&g.e, 1, 4), 10);
  EXPECT_EQ(lirra_getSourceMarkerTime(&g.e, 1, -1), 20);
  EXPECT_EQ(lirra_getSourceMarkerTime(&g.e, 0, 1), 0) << "no markers";
  int idx = 0;
  // The value 25 lies behind the last marker, so the last full interval counts, 20 - 10 = 10, and
  // idx moves to its first marker.
  EXPECT_EQ(lirra_getSourceMarkerInterTime(&g.e, 1, &idx, 25), 10);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(lirra_getSourceMarkerIndex(&g.e, 0, 7, 15), 7) << "start index kept without markers";
  // Voices forget their hints when sources change.
  g.e.voices[0].markerHint = 2;
  g.e.voices[0].lastSourceIndex = 1;
  lirra_setSources(&g.e, g.block.data());
  EXPECT_EQ(g.e.voices[0].markerHint, -1);
  EXPECT_EQ(g.e.voices[0].lastSourceIndex, -1);
  lirra_setSources(&g.e, nullptr);
  EXPECT_EQ(g.e.numSources, 0);
}

// The getters of the main thread read the records of one block while the
// audio thread installs others of other sizes: never a record past the end of
// the block they read (a count of one block with the records of another).
TEST(LirraSources, GettersReadOneBlockWhileTheAudioThreadInstallsAnother)
{
  Engine g(1, 1);
  auto block = [](int n, double rate) {
    std::vector<uint64_t> b((LIRRA_SOURCE_BLOCK_SIZE(n) + 7) / 8, 0);
    reinterpret_cast<LirraSourceBlock *>(b.data())->numSources = n;
    for (int i = 0; i < n; ++i)
      lirraSource_setAudioFrames(LIRRA_SOURCE_BLOCK_SOURCES(b.data()) + i, nullptr, nullptr, 0, 1,
                                 0, 0, 0, 0, nullptr, 0.0, nullptr, rate, nullptr);
    return b;
  };
  // The rates tell the blocks apart: source 2 has 1000 or, where the block has no such source, 0,
  // and source 0 has 1000 or 2000. Any other value comes from mixed blocks.
  std::vector<uint64_t> three = block(3, 1000.0), one = block(1, 2000.0);
  lirra_setSources(&g.e, three.data());
  std::atomic<bool> done{false};
  std::thread audio([&] {
    // Relaxed order is enough, as the flag only ends the loop and passes no other data; join does
    // the synchronising.
    for (long i = 0; !done.load(std::memory_order_relaxed); ++i)
      lirra_setSources(&g.e, i & 1 ? three.data() : one.data());
  });
  long wrong = 0;
  for (int i = 0; i < 200000; ++i) {
    const double last = lirra_getSourceSampleRate(&g.e, 2),
                 first = lirra_getSourceSampleRate(&g.e, 0);
    wrong += !(last == 0.0 || last == 1000.0) + !(first == 1000.0 || first == 2000.0);
  }
  done = true;
  audio.join();
  EXPECT_EQ(wrong, 0);
}

// Markers at 0, 10 and 20 ms at 1000 Hz, plainly and through a ring-mapped
// table (storage of 5, head 3, 7 markers dropped from the front).
TEST(LirraSources, MarkerSearches)
{
  // One search and its expected result. Without a marker before the position the index is -1 and
  // the time -DBL_MAX; without one after it, the index is the marker count, 3, and the time
  // DBL_MAX. A marker exactly at the position is found in both directions.
  struct Search {
    double position;
    bool after;
    int index;
    double time;
  } searches[] = {
      {15, false, 1, 10}, {-5, false, -1, -DBL_MAX}, {25, false, 2, 20},     {10, false, 1, 10},
      {9.4, false, 0, 0}, {15, true, 2, 20},         {25, true, 3, DBL_MAX}, {-3, true, 0, 0},
      {10, true, 1, 10},  {10.6, true, 2, 20},
  };
  std::vector<double> plain = {0, 10, 20};
  // The oldest marker is in slot 4 and the next two wrap to slots 0 and 1. The -1 entries are
  // unused slots that would break the rising order if a search read them.
  std::vector<double> storage = {10, 20, -1, -1, 0};
  for (bool ring : {false, true}) {
    SCOPED_TRACE(ring ? "ring" : "plain");
    LirraSource s{};
    lirraSource_setAudioFrames(&s, nullptr, nullptr, 0, 1, 0, 0, 0, 0, nullptr, 0, nullptr, 1000.0,
                               nullptr);
    if (ring)
      lirraSource_setMarkerTable(&s, storage.data(), 1, nullptr, 0, nullptr, 0, nullptr, 3, 0.001,
                                 5, 5, 4, nullptr, 7.0, nullptr, nullptr);
    else
      lirraSource_setMarkerTable(&s, plain.data(), 1, nullptr, 0, nullptr, 0, nullptr, 3, 0.001, 0,
                                 3, 0, nullptr, 0.0, nullptr, nullptr);
    // Indices go on counting the dropped markers, so marker 1 becomes 8 in the ring, and the
    // misses -1 and 3 become 6 and 10.
    const int off = ring ? 7 : 0;
    for (const Search &c : searches) {
      // A hint is only a place to start the search, so every hint, even one outside the table, has
      // to lead to the same marker.
      for (int hint : {-1, 0, 1, 2, 3, 50}) {
        SCOPED_TRACE(testing::Message()
                     << c.position << (c.after ? " after" : " before") << " hint " << hint);
        double t = 0;
        const int i = c.after ? lirraSource_markerAtOrAfter(&s, c.position, hint + off, &t)
                              : lirraSource_markerAtOrBefore(&s, c.position, hint + off, &t);
        EXPECT_EQ(i, c.index + off);
        EXPECT_EQ(t, c.time);
      }
    }
  }
}

} // namespace
