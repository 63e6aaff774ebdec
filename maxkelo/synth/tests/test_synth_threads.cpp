// The players with the audio on a thread of its own while the main thread
// edits their container, swaps their sources, reads their getters and lets
// "kelo.concat~" send its markers, or renders "getgrain": every hand-over
// between the threads is synchronised (ThreadSanitizer runs this program), the
// players go on making grains and their output stays finite.
#include "ext_buffer.h"
#include "kelodata/keloTrack.h"
#include "maxapi_dsp.h"
#include "testing/tempdir.h"

#include "synth_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Grains made, output checked, per player (on the audio thread).
constexpr int kPlayers = 4;
struct AudioSide {
  t_object *players[kPlayers] = {};
  std::atomic<long> grains[kPlayers] = {};
  std::atomic<long> calls{0};
  std::atomic<bool> finite{true};
};

// Every frame of a buffer~ (before its audio runs) set to v.
void fillBuffer(t_object *buffer, float v)
{
  if (float *s = buffer_locksamples(buffer)) {
    for (t_atom_long i = 0; i < buffer_getframecount(buffer); ++i)
      s[i] = v;
    buffer_unlocksamples(buffer);
  }
}

void watch(t_object *x, bool begin, void *user)
{
  if (begin)
    return;
  auto *a = static_cast<AudioSide *>(user);
  ++a->calls;
  for (int p = 0; p < kPlayers; ++p) {
    if (a->players[p] != x)
      continue;
    const KeLoLirraSt *r = rec(x);
    a->grains[p] += r->engine.voices[0].numSynthed;
    for (int c = 0; c < r->numOutputs; ++c)
      for (int i = 0; i < r->blockSize && r->outputPtrs[c]; ++i)
        if (!std::isfinite(r->outputPtrs[c][i]) || std::fabs(r->outputPtrs[c][i]) > 100.0)
          a->finite = false;
  }
}

class SynthThreadsTest : public SynthTest {
protected:
  // Makes the players of `side`, one class and its arguments each.
  void makePlayers(AudioSide &side, const char *const (&players)[kPlayers][2])
  {
    for (int p = 0; p < kPlayers; ++p) {
      side.players[p] = make(players[p][0], players[p][1]);
      ASSERT_NE(side.players[p], nullptr) << players[p][1];
    }
    maxapi_host::run_pending();
  }
  // 400 blocks in lockstep after the main thread's pending work: every
  // player makes grains and the output stays finite.
  void runLockstep(AudioSide &side, const char *const (&players)[kPlayers][2])
  {
    for (int p = 0; p < kPlayers; ++p)
      side.grains[p] = 0;
    maxapi_host::run_pending();
    maxapi_host::dsp_set_perform_hook(watch, &side);
    ASSERT_TRUE(maxapi_host::dsp_start());
    maxapi_host::dsp_run_blocks(400);
    maxapi_host::dsp_stop();
    maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
    for (int p = 0; p < kPlayers; ++p)
      EXPECT_GT(side.grains[p], 0) << players[p][1];
    EXPECT_TRUE(side.finite);
  }
};

TEST_F(SynthThreadsTest, ContainerEditsSourceSwapsGettersAndMarkersWhileAudioRunsOnItsOwnThread)
{
  tavotest::TempFolder dir;
  const std::string tone = dir.file("tone.wav");
  // 1 s of a 330 Hz tone at 44.1 kHz.
  writeSine(tone, 44100, 44100, 330.0);
  const std::vector<float> audio = sineSamples(3 * 44100, 0.4, 0.03);
  container("tz", audio, {0, 200, 400, 600, 800, 1000});
  t_object *buffer = make("buffer~", "tz.2 2000 1");
  ASSERT_NE(buffer, nullptr);
  fillBuffer(buffer, 0.2f);
  AudioSide side;
  const char *players[kPlayers][2] = {
      {"mc.kelo.granular~", "2 tz markers @period 20 0 @duration 60 0 @positionvar 300"},
      {"mc.kelo.granular~", "1 tz @period 300 0 @duration 1500 0 @positionvar 500"},
      {"mc.kelo.concat~", "2 tz markers @period 0 1 @duration 0 2"},
      {"kelo.concat~", "1 tz markers @period 0 1 @outputmarkers 1"},
  };
  ASSERT_NO_FATAL_FAILURE(makePlayers(side, players));
  const std::string read = "read " + tone + " @name audio";
  const char *edits[] = {
      "clear",
      read.c_str(),
      "addtrack 1 markers @timetagged 1",
      "appendpoints 1 markers 5 15 25 35",
      "cleartrack 1 1",
      read.c_str(),
      "resampletrack 1 1 22050",
      "setnumbuffers 3",
      "insertbuffer 1",
      "inserttimegap 1 1 100 50",
      "setnumbuffers 1",
  };
  const char *swaps[] = {"bufferindex 2", "audio audio", "bufferindex 1", "audio [audio]"};
  maxapi_host::dsp_set_perform_hook(watch, &side);
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  const long start = maxapi_host::dsp_blocks_done();
  double sink = 0;
  for (size_t i = 0; i < 110 || maxapi_host::dsp_blocks_done() - start < 2000; ++i) {
    send(box, edits[i % (sizeof edits / sizeof edits[0])]);
    for (int p = 0; p < kPlayers; ++p) {
      if (i % 3 == 0)
        send(side.players[p], swaps[(i / 3 + p) % (sizeof swaps / sizeof swaps[0])]);
      KeLoLirraSt *r = rec(side.players[p]);
      sink += maxKeLoLirra_sourceFramesPerMs(r);
      sink += lirra_getSourceNumFrames(&r->engine, 0) + lirra_getSourceNumMarkers(&r->engine, 0);
      sink += lirra_getSourceSampleRate(&r->engine, 1);
    }
    // Rebuilds, missing-track checks and marker messages run here.
    maxapi_host::run_pending();
  }
  maxapi_host::dsp_stop();
  maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
  // The marker that the last blocks before the stop left for the main thread
  // goes out now, however many blocks ran after the loop's last turn, and
  // not amid the markers of the lockstep run below.
  maxapi_host::run_pending();
  EXPECT_TRUE(std::isfinite(sink));
  EXPECT_GT(side.calls, 2000);
  EXPECT_TRUE(side.finite) << "the output stays finite and bounded";
  // Whatever it sent meanwhile were pairs of a marker index and a 1-based
  // buffer index.
  for (const auto &m : tavotest::outletsOf(side.players[3], 1))
    ASSERT_EQ(m.atoms.size(), 2u);
  // Then, the container and the players set again, in lockstep: every player
  // makes grains, and "kelo.concat~" sends the markers of its segments.
  for (const char *m : {"clear", read.c_str(), "addtrack 1 markers @timetagged 1",
                        "appendpoints 1 markers 5 15 25 35"})
    send(box, m);
  for (int p = 0; p < kPlayers; ++p) {
    send(side.players[p], "bufferindex 1");
    send(side.players[p], "audio audio");
  }
  ASSERT_NO_FATAL_FAILURE(runLockstep(side, players));
  const auto markers = tavotest::outletsOf(side.players[3], 1);
  ASSERT_FALSE(markers.empty());
  for (const auto &m : markers) {
    ASSERT_EQ(m.atoms.size(), 2u);
    const auto v = tavotest::numbers(m);
    EXPECT_GE(v[0], 0);
    EXPECT_LT(v[0], 4);
    EXPECT_EQ(v[1], 1);
  }
  drop(buffer);
}

TEST_F(SynthThreadsTest, LongGrainsOfABufferAndARingWhileTheMainThreadResizesRefillsAndAppends)
{
  // The container "lb" plays its buffer~ "lb" (no audio track); "lr" its
  // audio track made a ring.
  t_object *lb = make("kelo", "lb");
  ASSERT_NE(lb, nullptr);
  t_object *buffer = make("buffer~", "lb 4000 1");
  ASSERT_NE(buffer, nullptr);
  // The refill stores each sample atomically: a plain write of samples that
  // a grain reads meanwhile is a data race however the player reads them.
  auto refill = [buffer](float v) {
    if (float *s = buffer_locksamples(buffer)) {
      for (t_atom_long i = 0; i < buffer_getframecount(buffer); ++i)
        __atomic_store(s + i, &v, __ATOMIC_RELAXED);
      buffer_unlocksamples(buffer);
    }
  };
  refill(0.25f);
  const std::vector<float> audio = sineSamples(4 * 44100, 0.4, 0.03);
  container("lr", audio, {0, 1000, 2000, 3000});
  send(box, "setattribute 1 audio @ring 1");
  AudioSide side;
  const char *players[kPlayers][2] = {
      {"mc.kelo.granular~", "2 lb @period 200 0 @duration 2000 0 @positionvar 500"},
      {"mc.kelo.granular~", "1 lb @period 300 0 @duration 1500 0 @resampling 300 @filtermode lp"},
      {"mc.kelo.granular~", "2 lr @period 200 0 @duration 2000 0 @positionvar 500"},
      {"mc.kelo.concat~", "2 lr markers @period 0 0.5 @duration 0 1.5"},
  };
  ASSERT_NO_FATAL_FAILURE(makePlayers(side, players));
  maxapi_host::dsp_set_perform_hook(watch, &side);
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  const long start = maxapi_host::dsp_blocks_done();
  std::vector<float> more(256, 0.125f);
  for (size_t i = 0; i < 200 || maxapi_host::dsp_blocks_done() - start < 2000; ++i) {
    if (i % 8 == 0) {
      t_atom a;
      atom_setlong(&a, static_cast<t_atom_long>(44100 * (2 + i % 3)));
      object_method_typed(buffer, gensym("sizeinsamps"), 1, &a, nullptr);
    }
    if (i % 8 == 4)
      refill(0.1f + 0.01f * static_cast<float>(i % 5));
    KeLoTrkSt *t = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("audio")));
    ASSERT_NE(t, nullptr);
    keloTrack_ringAppend(t, nullptr, more.data(), 1, static_cast<int>(more.size()), 0);
    keloTrk_release(t);
    maxapi_host::run_pending();
  }
  maxapi_host::dsp_stop();
  maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
  EXPECT_GT(side.calls, 2000);
  EXPECT_TRUE(side.finite) << "the output stays finite and bounded";
  // Then in lockstep, the buffer~ and the ring as they were left: every
  // player goes on making grains.
  ASSERT_NO_FATAL_FAILURE(runLockstep(side, players));
  drop(buffer);
}

// Frames of the buffer~ `name` equal to v (of its first `n`).
int framesOf(const char *name, int n, float v)
{
  t_buffer_ref *ref = buffer_ref_new(nullptr, gensym(name));
  t_buffer_obj *b = buffer_ref_getobject(ref);
  int equal = 0;
  if (float *data = b ? buffer_locksamples(b) : nullptr) {
    for (int i = 0; i < n && i < buffer_getframecount(b); ++i)
      equal += data[i] == v;
    buffer_unlocksamples(b);
  }
  object_free(ref);
  return equal;
}

TEST_F(SynthThreadsTest, GetgrainAndDroppedGrainsWhileAudioRunsOnItsOwnThread)
{
  // "getgrain" renders on the main thread from a track and from buffer~
  // audio while the players' blocks run; a third player drops long grains,
  // which its perform routine hands to the main thread to report.
  container("tg", std::vector<float>(3 * 44100, 0.25f));
  t_object *gb = make("kelo", "tgb");
  ASSERT_NE(gb, nullptr);
  t_object *buffer = make("buffer~", "tgb 3000 1");
  ASSERT_NE(buffer, nullptr);
  fillBuffer(buffer, 0.25f);
  const char *grabs[2] = {"tggrab", "tgbgrab"};
  t_object *grab[2] = {make("buffer~", "tggrab 200 1"), make("buffer~", "tgbgrab 200 1")};
  const char *args[3] = {
      "1 tg @period 30 0 @duration 50 0 @positionvar 0",
      "1 tgb @period 30 0 @duration 50 0 @positionvar 0",
      "1 tg @period 0.2 0 @duration 150 0 @positionvar 0",
  };
  t_object *x[3];
  for (int p = 0; p < 3; ++p) {
    x[p] = make("mc.kelo.granular~", args[p]);
    ASSERT_NE(x[p], nullptr) << args[p];
    for (const char *m : {"window 0", "attack 0 0", "release 0 0"})
      send(x[p], m);
  }
  ASSERT_NE(grab[0], nullptr);
  ASSERT_NE(grab[1], nullptr);
  // The first player's position moves to 2 s over 2 s as its blocks run;
  // the second's (centred grains) lies past the first half grain.
  send(x[0], "position 2000 2000");
  send(x[1], "position 500");
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  const long start = maxapi_host::dsp_blocks_done();
  for (size_t i = 0; i < 50 || maxapi_host::dsp_blocks_done() - start < 2000; ++i) {
    for (int p = 0; p < 2; ++p)
      send(x[p], std::string("getgrain ") + grabs[p]);
    maxapi_host::run_pending();
  }
  maxapi_host::dsp_stop();
  maxapi_host::run_pending();
  // A 50 ms grain of the 0.25 source, wherever the player was.
  for (int p = 0; p < 2; ++p)
    EXPECT_GT(framesOf(grabs[p], 2205, 0.25f), 2000) << args[p];
  EXPECT_GT(rec(x[2])->engine.droppedGrains, 0);
  EXPECT_GE(tavotest::countConsole("long grains dropped: too many sounding at once",
                                   maxapi_host::Console_kind::warning),
            1);
  drop(buffer);
}

} // namespace
