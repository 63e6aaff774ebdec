// Long grains from a container's buffer~ and from a ring track: rendered a
// block at a time as grains of a plain track are, with the same output; a
// buffer~ resized, replaced or freed and a ring that drops a playing grain's
// frames fade the grain out (no stale read, output finite and bounded, no
// step larger than the sound's own); long grains dropped for want of a lane
// are reported on the console.
#include "ext_buffer.h"
#include "kelodata/keloTrack.h"
#include "kelodata/keloTrackInternal.h"
#include "maxapi_dsp.h"

#include "synth_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 12;

float tone(long i)
{
  return static_cast<float>(0.4 * std::sin(2 * M_PI * 220.0 * i / kRate) +
                            0.2 * std::sin(2 * M_PI * 1234.5 * i / kRate + 0.3));
}

enum class From { track, buffer, ring };

class LongSourcesTest : public SynthTest {
protected:
  // The container "ls" playing from `from`: its audio track, the buffer~ "ls"
  // (no audio track), or its audio track made a ring.
  void source(From from)
  {
    std::vector<float> audio(static_cast<size_t>(kSeconds) * kRate);
    for (size_t i = 0; i < audio.size(); ++i)
      audio[i] = tone(static_cast<long>(i));
    if (from == From::buffer) {
      box = make("kelo", "ls");
      ASSERT_NE(box, nullptr);
      ASSERT_EQ(keloRef_connect(&slot, nullptr, gensym("ls")), 0);
      buffer = make("buffer~", "ls " + std::to_string(kSeconds * 1000) + " 1");
      ASSERT_NE(buffer, nullptr);
      fill(buffer, audio);
    } else {
      container("ls", audio);
      if (from == From::ring) {
        send(box, "setattribute 1 audio @ring 1");
        KeLoTrkSt *t = track();
        ASSERT_NE(t, nullptr);
        ASSERT_GE(t->ringSize, 1) << "a ring";
        keloTrk_release(t);
      }
    }
  }
  void fill(t_object *b, const std::vector<float> &audio)
  {
    float *s = buffer_locksamples(b);
    ASSERT_NE(s, nullptr);
    const size_t n = std::min(audio.size(), static_cast<size_t>(buffer_getframecount(b)));
    std::copy(audio.begin(), audio.begin() + static_cast<long>(n), s);
    buffer_unlocksamples(b);
  }
  KeLoTrkSt *track() { return kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("audio"))); }
  // The output of the player x over 4 s (started by "play 1"), with the
  // frames each perform call rendered counted.
  std::vector<float> playLong(t_object *x, MostWorkPerCall *work)
  {
    maxapi_host::run_pending();
    EXPECT_TRUE(maxapi_host::dsp_start());
    maxapi_host::dsp_run_blocks(8);
    send(x, "play 1");
    work->player = x;
    maxapi_host::dsp_set_perform_hook(countMostWork, work);
    const auto ch = run(4.0);
    maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
    return ch.empty() ? std::vector<float>() : ch[0];
  }
  t_object *buffer = nullptr;
};

const char *kLongGrains = "1 ls @period 500 0 @duration 3000 0 @positionvar 0 @play 0";

TEST_F(LongSourcesTest, GrainsOfABufferOrARingSoundBlockByBlockAsGrainsOfATrack)
{
  std::vector<float> reference;
  const struct {
    const char *name;
    From from;
  } cases[] = {{"track", From::track}, {"buffer~", From::buffer}, {"ring", From::ring}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    source(c.from);
    t_object *x = make("mc.kelo.granular~", kLongGrains);
    ASSERT_NE(x, nullptr);
    send(x, "position 2000");
    MostWorkPerCall work{x};
    const auto y = playLong(x, &work);
    maxapi_host::dsp_stop();
    ASSERT_FALSE(y.empty());
    // Six grains sound in a call, and one starting renders the 128 frames a
    // grain keeps ahead too.
    EXPECT_LE(work.most, 7 * 64 + 128);
    EXPECT_GT(work.total, 15LL * kRate) << "the grains were rendered";
    if (c.from == From::track) {
      reference = y;
      double energy = 0;
      for (float v : y)
        energy += static_cast<double>(v) * v;
      EXPECT_GT(energy / y.size(), 0.01) << "the grains sound";
    } else {
      ASSERT_EQ(y.size(), reference.size());
      for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], reference[i], 1e-6) << "frame " << i;
    }
    drop(x);
    if (buffer)
      drop(buffer);
    buffer = nullptr;
    if (slot)
      keloRef_connect(&slot, nullptr, nullptr);
    drop(box);
    box = nullptr;
    maxapi_host::run_pending();
  }
}

// The largest step between neighbouring samples of y over [from, to).
float largestStep(const std::vector<float> &y, size_t from, size_t to)
{
  float m = 0;
  for (size_t i = from + 1; i < to && i < y.size(); ++i)
    m = std::max(m, std::fabs(y[i] - y[i - 1]));
  return m;
}

enum class Edit { freed, resized, replaced, dropped, cleared };

struct EditCase {
  const char *name;
  From from;
  Edit edit;
  bool silentAfter; // no grain sounds once the edit is seen
};

const EditCase kEdits[] = {
    {"buffer~ freed", From::buffer, Edit::freed, true},
    {"buffer~ resized", From::buffer, Edit::resized, true},
    {"buffer~ replaced", From::buffer, Edit::replaced, false},
    {"ring drops the grains' frames", From::ring, Edit::dropped, false},
    {"ring cleared", From::ring, Edit::cleared, true},
};

TEST_F(LongSourcesTest, EditsUnderPlayingGrainsFadeThemOut)
{
  for (const EditCase &c : kEdits) {
    SCOPED_TRACE(c.name);
    source(c.from);
    // Grains of 5 s every 2 s: two or three sound at any time.
    t_object *x = make("mc.kelo.granular~", "1 ls @period 2000 0 @duration 5000 0 @positionvar 0");
    ASSERT_NE(x, nullptr);
    send(x, "position 1000");
    tavotest::TempFolder dir;
    const std::string out = dir.file("out.wav");
    t_object *w = recordMono(x, out);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(maxapi_host::dsp_start());
    const long before = 1500; // blocks: about 2.2 s, two grains sound
    maxapi_host::dsp_run_blocks(before);
    switch (c.edit) {
    case Edit::freed:
      drop(buffer);
      buffer = nullptr;
      break;
    case Edit::resized: {
      t_atom a;
      atom_setlong(&a, kRate);
      object_method_typed(buffer, gensym("sizeinsamps"), 1, &a, nullptr);
      break;
    }
    case Edit::replaced:
      drop(buffer);
      buffer = make("buffer~", "ls 12000 1");
      ASSERT_NE(buffer, nullptr);
      fill(buffer, std::vector<float>(static_cast<size_t>(kSeconds) * kRate, 0.1f));
      break;
    case Edit::dropped: {
      // The recorder appends 4 s: the frames of the playing grains go.
      KeLoTrkSt *t = track();
      ASSERT_NE(t, nullptr);
      std::vector<float> more(4 * kRate, 0.05f);
      keloTrack_ringAppend(t, nullptr, more.data(), 1, 4 * kRate, 0);
      keloTrk_release(t);
      break;
    }
    case Edit::cleared:
      send(box, "clear");
      break;
    }
    // Blocks before the main thread has seen the edit, then after.
    maxapi_host::dsp_process_blocks(20);
    maxapi_host::dsp_run_blocks(1000);
    maxapi_host::dsp_stop();
    std::vector<float> y;
    ASSERT_NO_FATAL_FAILURE(readMono(out, &y));
    const size_t at = static_cast<size_t>(before) * 64;
    ASSERT_GT(y.size(), at + 20000);
    float peak = 0;
    for (size_t i = at / 2; i < at; ++i)
      peak = std::max(peak, std::fabs(y[i]));
    ASSERT_GT(peak, 0.1f) << "the grains sound before the edit";
    for (size_t i = 0; i < y.size(); ++i) {
      ASSERT_TRUE(std::isfinite(y[i])) << "frame " << i;
      ASSERT_LE(std::fabs(y[i]), 1.5f * peak) << "frame " << i;
    }
    // No step at the edit larger than the sound's own before it.
    EXPECT_LE(largestStep(y, at - 64, at + 20 * 64 + 512), 1.5f * largestStep(y, at / 2, at));
    if (c.silentAfter) {
      float after = 0;
      for (size_t i = at + 20 * 64 + 256; i < at + 20000; ++i)
        after = std::max(after, std::fabs(y[i]));
      EXPECT_EQ(after, 0.0f) << "the grains ended";
    }
    drop(w);
    drop(x);
    if (buffer)
      drop(buffer);
    buffer = nullptr;
    keloRef_connect(&slot, nullptr, nullptr);
    drop(box);
    box = nullptr;
    maxapi_host::run_pending();
  }
}

// Grains playing while the audio track's storage is reallocated in place and
// then holds more frames than the storage the grains read: until the next
// build they read the storage they started with, never the freed one nor
// past its end; then the new frames sound.
TEST_F(LongSourcesTest, GrainsReadTheStorageTheyStartedWithUntilTheNextBuild)
{
  source(From::track);
  t_object *x = make("mc.kelo.granular~", "1 ls @period 1000 0 @duration 5000 0 @positionvar 0");
  ASSERT_NE(x, nullptr);
  send(x, "position 11800");
  tavotest::TempFolder dir;
  const std::string out = dir.file("out.wav");
  t_object *w = recordMono(x, out);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(1500);
  KeLoTrkSt *t = track();
  ASSERT_NE(t, nullptr);
  const int frames = t->size;
  const float *before = t->mxData;
  ASSERT_EQ(keloTrack_setCapacity(t, frames + 4 * kRate), frames + 4 * kRate);
  EXPECT_NE(t->mxData, before) << "the storage moved";
  maxapi_host::dsp_process_blocks(20);
  // 4 s more at a level of their own, committed without a notification.
  ASSERT_EQ(keloTrack_appendUncleared(t, 4 * kRate), 4 * kRate);
  std::fill(t->mxData + frames, t->mxData + frames + 4 * kRate, 0.3f);
  keloTrack_changedSilently(t);
  ASSERT_EQ(t->size, frames + 4 * kRate);
  // Long enough for grains to start (one a second) before the next build.
  maxapi_host::dsp_process_blocks(1500);
  keloTrk_changed(t);
  keloTrk_release(t);
  maxapi_host::dsp_run_blocks(3000);
  maxapi_host::dsp_stop();
  std::vector<float> y;
  ASSERT_NO_FATAL_FAILURE(readMono(out, &y));
  ASSERT_GT(y.size(), 4000u * 64);
  double late = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    ASSERT_TRUE(std::isfinite(y[i])) << "frame " << i;
    ASSERT_LE(std::fabs(y[i]), 4.0f) << "frame " << i;
  }
  // The last second: grains from 11.8 s on now reach the frames of level 0.3.
  for (size_t i = y.size() - kRate; i < y.size(); ++i)
    late = std::max(late, static_cast<double>(std::fabs(y[i])));
  EXPECT_GT(late, 0.2) << "the appended frames sound after the rebuild";
  drop(w);
  drop(x);
}

TEST_F(LongSourcesTest, GetgrainCapturesAGrainOfTheBufferAudio)
{
  // The player's source has no audio track: "getgrain" lends the buffer~
  // samples for the call, as the synthesis callback does for each grain.
  box = make("kelo", "gb");
  ASSERT_NE(box, nullptr);
  buffer = make("buffer~", "gb 1000 1");
  ASSERT_NE(buffer, nullptr);
  fill(buffer, std::vector<float>(44100, 0.25f));
  t_object *x = make("mc.kelo.granular~", "1 gb @play 0");
  ASSERT_NE(x, nullptr);
  t_object *grab = make("buffer~", "gbgrab 200 1");
  ASSERT_NE(grab, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(4);
  for (const char *m : {"duration 50 0", "window 0", "attack 0 0", "release 0 0", "position 100",
                        "getgrain gbgrab"})
    send(x, m);
  maxapi_host::run_pending();
  maxapi_host::run_pending();
  maxapi_host::dsp_stop();
  float *data = buffer_locksamples(grab);
  ASSERT_NE(data, nullptr);
  int sounding = 0;
  for (int i = 0; i < 2205; ++i)
    sounding += data[i] == 0.25f;
  buffer_unlocksamples(grab);
  EXPECT_GT(sounding, 2000) << "a 50 ms grain of the 0.25 buffer~";
}

// The counts of the dropped-grains lines that x posted so far.
std::vector<long long> droppedLines(t_object *x)
{
  std::vector<long long> counts;
  const std::string text = " long grains dropped: too many sounding at once";
  for (const auto &l : maxapi_host::console()) {
    const size_t at = l.text.find(text);
    if (l.source != x || at == std::string::npos)
      continue;
    EXPECT_EQ(l.kind, maxapi_host::Console_kind::warning);
    counts.push_back(std::atoll(l.text.substr(0, at).c_str()));
  }
  return counts;
}

TEST_F(LongSourcesTest, DroppedLongGrainsAreReportedAtMostOnceASecond)
{
  source(From::track);
  // 150 ms grains every 0.2 ms: some 750 at once, more than the lanes hold
  // and than a block may render whole; the other player's grains all find a
  // lane.
  t_object *crowded =
      make("mc.kelo.granular~", "1 ls @period 0.2 0 @duration 150 0 @positionvar 0 @play 0");
  ASSERT_NE(crowded, nullptr);
  t_object *sparse = make("mc.kelo.granular~", kLongGrains);
  ASSERT_NE(sparse, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  send(crowded, "play 1");
  send(sparse, "play 1");
  const long perSecond = kRate / 64;
  // The lanes are full after some 0.1 s: the first line, then none for a
  // second, then the next with the grains dropped meanwhile.
  maxapi_host::dsp_run_blocks(perSecond * 9 / 10);
  ASSERT_EQ(droppedLines(crowded).size(), 1u);
  maxapi_host::dsp_run_blocks(perSecond * 6 / 10);
  ASSERT_EQ(droppedLines(crowded).size(), 2u);
  maxapi_host::dsp_stop();
  // The rest once the second is over: every dropped grain counted once.
  maxapi_host::advance(1000);
  maxapi_host::run_pending();
  const auto counts = droppedLines(crowded);
  ASSERT_EQ(counts.size(), 3u);
  long long total = 0;
  for (long long n : counts) {
    EXPECT_GT(n, 0);
    total += n;
  }
  EXPECT_EQ(total, rec(crowded)->engine.droppedGrains);
  EXPECT_GT(total, 500);
  EXPECT_TRUE(droppedLines(sparse).empty()) << tavotest::consoleText();
  EXPECT_EQ(rec(sparse)->engine.droppedGrains, 0);
  EXPECT_GT(rec(sparse)->engine.numLanes, 0) << "its long grains sound block by block";
}

} // namespace
