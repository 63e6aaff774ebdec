// The granular and concatenative externals through the layer: creation
// arguments, attribute rules, sources built from a container's tracks, and
// the audio they play.
#include "kelosynth/keloConcat.h"
#include "kelosynth/keloGranular.h"
#include "ext_buffer.h"
#include "osk/osk_resample.h"
#include "maxapi_dsp.h"
#include "testing/layer.h"
#include "testing/python.h"
#include "testing/externals.h"
#include "testing/run.h"
#include "testing/tempdir.h"

#include "synth_fixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using maxapi_host::Console_kind;

TEST_F(SynthTest, CreationArguments)
{
  struct Case {
    const char *args;
    int outputs;
    const char *container, *markers;
  } cases[] = {{"4 foo markers", 4, "foo", "markers"},
               {"0", 1, nullptr, nullptr},
               {"300", 256, nullptr, nullptr},
               {"bar", 1, "bar", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    t_object *x = make("mc.kelo.granular~", c.args);
    ASSERT_NE(x, nullptr);
    KeLoLirraSt *r = rec(x);
    EXPECT_EQ(r->numOutputs, c.outputs);
    EXPECT_EQ(r->engine.numChannels, c.outputs);
    EXPECT_EQ(r->containerName, c.container ? gensym(c.container) : nullptr);
    if (c.markers) {
      EXPECT_EQ(atom_getsym(&r->markerTrackId), gensym(c.markers));
    }
    EXPECT_EQ(atom_getsym(&r->audioTrackId), gensym("audio"));
  }
  t_object *concat = make("kelo.concat~", "2");
  ASSERT_NE(concat, nullptr);
  EXPECT_EQ(maxapi_host::num_outlets(concat), 3); // signal, signal, list
  char help[256] = "";
  object_method(concat, gensym("assist"), nullptr, (void *)(t_ptr_int)2, (void *)(t_ptr_int)2,
                help);
  EXPECT_EQ(std::string(help), "current marker and buffer index");
}

TEST_F(SynthTest, AttributeRules)
{
  t_object *x = make("mc.kelo.granular~", "4 @maxduration 20000 8000");
  ASSERT_NE(x, nullptr);
  KeLoLirraSt *r = rec(x);
  KeLoGranularSt *g = reinterpret_cast<KeLoGranularSt *>(x);
  EXPECT_EQ(r->maxDurationLimit, 20000);
  EXPECT_EQ(r->maxDuration, 8000);
  maxapi_host::clear_console();
  send(x, "maxduration 8000");
  EXPECT_EQ(tavotest::countConsole("extra argument", Console_kind::warning), 0);
  send(x, "maxduration 8000 9000");
  EXPECT_EQ(tavotest::countConsole("extra argument for maximum duration", Console_kind::warning),
            1);
  EXPECT_EQ(r->maxDuration, 8000);
  EXPECT_EQ(r->maxDurationLimit, 20000);
  send(x, "maxduration 5");
  EXPECT_EQ(r->maxDuration, 10);

  send(x, "minmaxperiod 10 5");
  EXPECT_EQ(r->minMaxPeriod[0], 10);
  EXPECT_EQ(r->minMaxPeriod[1], 10);
  send(x, "minmaxperiod 10");
  EXPECT_EQ(r->minMaxPeriod[1], 0);
  maxapi_host::clear_console();
  send(x, "attack -20");
  send(x, "attack -30");
  EXPECT_EQ(r->attack[0], 0);
  EXPECT_EQ(r->attack[1], 0);
  EXPECT_LE(tavotest::countConsole("deprecated", Console_kind::warning), 1);
  send(x, "attackcurve 3");
  EXPECT_EQ(r->attackCurve, 1.0f);
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->params.attackCurve, 10.0);
  maxapi_host::clear_console();
  send(x, "window 7");
  EXPECT_EQ(maxapi_host::console().size(), 0u);
  send(x, "window -1");
  EXPECT_EQ(tavotest::countConsole("invalid window function: -1", Console_kind::error), 1);
  send(x, "window sine");
  EXPECT_EQ(r->window, gensym("sine"));
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->windowType, 2);
  send(x, "outputgains 0.5");
  EXPECT_EQ(r->outputGains[0], 0.5);
  for (int o = 1; o < 4; ++o)
    EXPECT_EQ(r->outputGains[o], 0.0) << o;
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->params.gains[1], 0.0);
  send(x, "frequency 0");
  EXPECT_EQ(r->period[0], 10000);
  send(x, "frequency 20");
  EXPECT_EQ(r->period[0], 50);
  send(x, "transposition 1200");
  EXPECT_EQ(r->period[1], 0.5);
  send(x, "voicedminmax 0.6");
  EXPECT_EQ(g->voicedMinMax[0], 0);
  EXPECT_DOUBLE_EQ(g->voicedMinMax[1], 0.6);
  maxapi_host::clear_console();
  send(x, "centered maybe");
  EXPECT_EQ(tavotest::countConsole("invalid argument for centered", Console_kind::error), 1);
  send(x, "filtermode lowpass");
  EXPECT_EQ(r->filterMode, 1);
  send(x, "filtermode nonsense");
  EXPECT_EQ(tavotest::countConsole("invalid filter mode 'nonsense'", Console_kind::error), 1);
  EXPECT_EQ(r->filterMode, 1);
  send(x, "period 50");
  EXPECT_EQ(r->period[0], 50);
  EXPECT_EQ(r->period[1], 0);
  send(x, "period -5");
  EXPECT_EQ(r->period[0], 0);
}

TEST_F(SynthTest, MissingTrackWarnsOnceAndBufferIndexIsOneBased)
{
  std::vector<float> audio(4410, 0.25f);
  container("warned", audio);
  t_object *x = make("mc.kelo.granular~", "1 warned");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  maxapi_host::dsp_run_blocks(2);
  maxapi_host::clear_console();
  send(x, "audio nosuch");
  maxapi_host::run_pending();
  maxapi_host::dsp_run_blocks(4);
  send(x, "resetoutputs");
  maxapi_host::dsp_run_blocks(4);
  EXPECT_EQ(tavotest::countConsole("cannot connect to audio track 'nosuch' of KeLo container "
                                   "'warned'",
                                   Console_kind::warning),
            1);
  KeLoLirraSt *r = rec(x);
  EXPECT_EQ(r->bufferIndexAttr, 1);
  send(x, "bufferindex 0");
  EXPECT_EQ(r->bufferIndex, 0);
  send(x, "bufferindex 9");
  EXPECT_EQ(r->bufferIndex, 0) << "one buffer: the last is the first";
}

TEST_F(SynthTest, GranularPlaysTheContainerAudio)
{
  std::vector<float> sine(44100);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 220.0 * i / 44100.0));
  container("tone", sine);
  t_object *x = make("mc.kelo.granular~",
                     "2 tone @duplicatechannels 1 @positionvar 0 @period 25 0 @duration 50 0");
  ASSERT_NE(x, nullptr);
  send(x, "position 300");
  maxapi_host::run_pending();
  const auto ch = run(0.5);
  ASSERT_EQ(ch.size(), 2u);
  double energy = 0, diff = 0;
  for (size_t i = 4410; i < ch[0].size(); ++i) {
    energy += ch[0][i] * ch[0][i];
    diff += std::fabs(ch[0][i] - ch[1][i]);
  }
  EXPECT_GT(energy / (ch[0].size() - 4410), 0.05) << "grains sound";
  EXPECT_EQ(diff, 0.0) << "the mono grain is duplicated on both outputs";
  // Zero crossings of a 220 Hz tone: about 440 per second.
  int crossings = 0;
  for (size_t i = 4411; i < ch[0].size(); ++i)
    crossings += (ch[0][i - 1] < 0) != (ch[0][i] < 0);
  const double seconds = (ch[0].size() - 4410) / 44100.0;
  EXPECT_NEAR(crossings / seconds, 440.0, 40.0);
}

TEST_F(SynthTest, ConcatSegmentIsTheSourceSegmentExactly)
{
  std::vector<float> noise(44100);
  uint32_t s = 12345;
  for (float &v : noise) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<float>((s >> 8) / 16777216.0 - 0.5);
  }
  container("segs", noise, {0, 100, 300});
  struct Case {
    const char *cls, *args;
    size_t channels;
    long listOutlet;
  } cases[] = {
      {"kelo.concat~", "1 segs markers", 1, 1},
      {"mc.kelo.concat~", "2 segs markers @duplicatechannels 1", 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    t_object *x =
        make(c.cls, std::string(c.args) + " @offset 0 @attack 0 0 @release 0 0 @microtiming 0");
    ASSERT_NE(x, nullptr);
    maxapi_host::run_pending();
    maxapi_host::dsp_run_blocks(4); // sources installed
    maxapi_host::take_outlet_messages();
    send(x, "segment 1");
    const auto ch = run(0.5);
    ASSERT_EQ(ch.size(), c.channels);
    for (size_t k = 0; k < c.channels; ++k) {
      const std::vector<float> &out = ch[k];
      // The segment lands one frame after the start of the block that took
      // the message: find its first sample.
      size_t start = 0;
      while (start < out.size() && out[start] == 0.0f)
        ++start;
      ASSERT_LT(start + 8820, out.size());
      for (size_t i = 0; i < 8820; ++i)
        ASSERT_EQ(out[start + i], noise[4410 + i]) << i;
      EXPECT_EQ(out[start + 8820], 0.0f);
    }
    bool sent = false;
    for (auto &m : tavotest::outletsOf(x, c.listOutlet))
      if (tavotest::numbers(m) == std::vector<double>{1, 1})
        sent = true;
    EXPECT_TRUE(sent) << "the list outlet sends marker 1 of buffer 1";
    drop(x);
  }
}

TEST_F(SynthTest, SourceRebuildsWhileAudioRuns)
{
  std::vector<float> audio(22050, 0.1f);
  container("busy", audio);
  t_object *x = make("mc.kelo.granular~", "1 busy @period 3 0 @duration 20 0");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  for (int i = 0; i < 2000; ++i) {
    send(x, i % 2 ? "audio audio" : "audio 1");
    maxapi_host::run_pending();
  }
  maxapi_host::dsp_stop();
  // Every block reaches the main thread once: none retired is left behind
  // after the next build, and ASan sees no double free or leak.
  send(x, "audio audio");
  maxapi_host::run_pending();
  EXPECT_EQ(rec(x)->retiredSources, nullptr);
}

TEST_F(SynthTest, MarkerEditsReachThePlayerWithItsNextSources)
{
  // A concatenative player reads a snapshot of the marker times: an edit of
  // the track (a time gap, points appended) changes nothing it reads until
  // its sources are built again, then it reads the edited markers.
  container("snap", sineSamples(44100, 0.4, 0.03), {0, 100, 200, 300});
  t_object *x = make("kelo.concat~", "1 snap markers @period 0 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(2);
  LirraEngine *e = &rec(x)->engine;
  auto times = [e] {
    std::vector<double> t;
    for (int k = 0; k < lirra_getSourceNumMarkers(e, 0); ++k)
      t.push_back(lirra_getSourceMarkerTime(e, 0, k));
    return t;
  };
  ASSERT_EQ(times(), (std::vector<double>{0, 100, 200, 300}));
  send(box, "inserttimegap 1 2 50 100");
  send(box, "appendpoints 1 markers 100 0");
  EXPECT_EQ(times(), (std::vector<double>{0, 100, 200, 300})) << "the snapshot stays";
  maxapi_host::run_pending();
  maxapi_host::dsp_run_blocks(2);
  EXPECT_EQ(times(), (std::vector<double>{0, 200, 300, 400, 500}));
}

TEST_F(SynthTest, MarkerIndexAutoTriggerAndMarkerChange)
{
  std::vector<float> audio(44100, 0.2f);
  container("marks", audio, {0, 100, 200, 300, 400});
  t_object *x = make("kelo.concat~", "1 marks markers @autotrigger 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  maxapi_host::dsp_run_blocks(4);
  KeLoLirraSt *r = rec(x);
  send(x, "markerindex 4");
  EXPECT_EQ(r->engine.voices[0].queueWrite, 0) << "play never set: no trigger";
  send(x, "play 0");
  send(x, "markerindex 4");
  EXPECT_EQ(r->engine.voices[0].queueWrite, 1);
  maxapi_host::clear_console();
  send(x, "markerchange 1");
  send(x, "markerchange 1");
  EXPECT_EQ(tavotest::countConsole("'markerchange' is deprecated", Console_kind::warning), 2);
  EXPECT_EQ(reinterpret_cast<KeLoConcatSt *>(x)->allowRepeatMarkers, 0);
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->repeatMarkers, 0);
  send(x, "segment 3");
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->params.markerIndex, 3);
}

TEST_F(SynthTest, GranularFollowsThePositionInput)
{
  std::vector<float> sine(44100);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(std::sin(2 * M_PI * 220.0 * i / 44100.0));
  container("follow", sine);
  t_object *ramp = make("maxapi.ramp~", "0 1");
  t_object *x = make("mc.kelo.granular~", "2 follow @duplicatechannels 1 @period 50 0 "
                                          "@duration 100 0 @window 0 @positionvar 0 "
                                          "@microtiming 0 @attack 0 0.5 @release 0 0.5 "
                                          "@outputposition 1");
  ASSERT_TRUE(ramp && x);
  ASSERT_TRUE(maxapi_host::connect(ramp, 0, x, 0));
  maxapi_host::run_pending();
  maxapi_host::take_outlet_messages();
  const auto ch = run(1.0);
  ASSERT_EQ(ch.size(), 2u);
  // Centred 100 ms trapezoid grains every 50 ms, read where the ramp is:
  // overlapping halves sum to the source, 50 ms late plus one frame.
  double worst = 0;
  for (size_t i = 4410 + 2205; i < 40000; ++i) {
    const double expected = sine[i - 2205 - 1];
    worst = std::fmax(worst, std::fabs(ch[0][i] - expected));
  }
  EXPECT_LT(worst, 1e-3);
  int lists = 0;
  for (auto &m : tavotest::outletsOf(x, 1))
    lists += m.atoms.size() == 2;
  EXPECT_NEAR(lists, 20, 1) << "one list per grain";
}

// ---- kelo.additive~

TEST_F(SynthTest, AdditiveBufferIndexAndBounds)
{
  t_object *x = make("kelo.additive~", "2");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(maxapi_host::num_outlets(x), 3);
  send(x, "bufferindex 0");
  EXPECT_EQ(tavotest::attrNumbers(x, "bufferindex"), std::vector<double>{0});
  send(x, "bufferindex 2");
  EXPECT_EQ(tavotest::attrNumbers(x, "bufferindex"), std::vector<double>{2});
  send(x, "bufferindex all");
  EXPECT_EQ(tavotest::attrNumbers(x, "bufferindex"), std::vector<double>{0});
  send(x, "bounds 3000");
  EXPECT_EQ(tavotest::attrNumbers(x, "bounds"), (std::vector<double>{3000, HUGE_VAL}));
  send(x, "bounds 3000 1000");
  EXPECT_EQ(tavotest::attrNumbers(x, "bounds"), (std::vector<double>{1000, 3000}));
  maxapi_host::clear_console();
  send(x, "jump");
  EXPECT_EQ(tavotest::countConsole("invalid or missing argument for jump", Console_kind::error), 1);
  send(x, "speed foo");
  EXPECT_EQ(tavotest::countConsole("invalid or missing argument for speed", Console_kind::error),
            1);
}

TEST_F(SynthTest, AdditiveListPlaysToTheTargetThenEnds)
{
  container("addlist", std::vector<float>(100, 0.0f));
  t_object *x = make("kelo.additive~", "1 addlist");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  send(x, "jump 1000");
  maxapi_host::dsp_run_blocks(4);
  send(x, "list 5000 2000");
  EXPECT_NEAR(tavotest::attrNumbers(x, "speed")[0], 2.0, 0.01);
  EXPECT_NEAR(tavotest::attrNumbers(x, "bounds")[0], 1000, 5);
  EXPECT_EQ(tavotest::attrNumbers(x, "bounds")[1], 5000);
  EXPECT_EQ(tavotest::attrNumbers(x, "playmode"), std::vector<double>{0});
  maxapi_host::take_outlet_messages();
  maxapi_host::dsp_run_blocks(static_cast<long>(2.3 * 44100 / 64));
  int ends = 0;
  for (auto &m : tavotest::outletsOf(x, 1))
    ends += m.selector == gensym("end");
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(tavotest::attrNumbers(x, "speed"), std::vector<double>{0});
  send(x, "getposition");
  bool at = false;
  for (auto &m : tavotest::outletsOf(x, 1))
    if (m.selector == gensym("position"))
      at = std::fabs(tavotest::numbers(m)[0] - 5000) < 1;
  EXPECT_TRUE(at) << "stopped at 5000 ms";
}

TEST_F(SynthTest, AdditivePlaysOnePartialAsASine)
{
  container("addsine", std::vector<float>(100, 0.0f));
  addPartials(slot, 300, {{1.0f, 440.0f, 0.5f, 0.0f}});
  t_object *x = make("kelo.additive~", "1 addsine partials @windowsize 2048 @speed 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  const auto ch = run(1.0);
  ASSERT_EQ(ch.size(), 1u);
  std::vector<float> tail(ch[0].begin() + 8192, ch[0].end());
  const auto r = tavotest::numpy(
      "x = ins[0].astype(np.float64)\nX = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
      "k = np.argmax(X)\nout = [k * 44100.0 / len(x), np.max(np.abs(x))]",
      {tail});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 440.0, 2.0);
  EXPECT_NEAR(r[1], 0.5, 0.005);
}

// The strongest frequency (Hz) and the peak value of a player's one channel
// after its first 8192 samples.
std::vector<double> additiveTone(const std::vector<std::vector<float>> &ch)
{
  EXPECT_EQ(ch.size(), 1u);
  if (ch.size() != 1 || ch[0].size() <= 8192)
    return {};
  std::vector<float> tail(ch[0].begin() + 8192, ch[0].end());
  return tavotest::numpy(
      "x = ins[0].astype(np.float64)\nX = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
      "k = np.argmax(X)\nout = [k * 44100.0 / len(x), np.max(np.abs(x))]",
      {tail});
}

// The player reads copies of its tracks: an edit of the track reaches it with
// the next copy, whatever the edit (frames rewritten in place, all cleared).
TEST_F(SynthTest, AdditiveHearsTheEditsOfItsTrack)
{
  container("addedit", std::vector<float>(100, 0.0f));
  addPartials(slot, 300, {{1.0f, 440.0f, 0.5f, 0.0f}});
  t_object *x = make("kelo.additive~", "1 addedit partials @windowsize 2048 @speed 1 @playmode 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  const auto peak = [&] { return additiveTone(run(0.5)); };
  struct Case {
    const char *edit;
    double hz, amplitude;
  } cases[] = {
      {"fillmatrix 1 partials 1 660 0.25 0", 660.0, 0.25},
      {"set 1 partials 0 1 550 0.4 0", 660.0, 0.25}, // one frame of 300: the others hold
      {"fill 1 partials 1 880 0.5 0", 880.0, 0.5},
      {"clear 1 partials", -1.0, 0.0},
  };
  for (const Case &c : cases) {
    send(box, c.edit);
    maxapi_host::run_pending();
    const auto r = peak();
    ASSERT_EQ(r.size(), 2u) << c.edit;
    if (c.hz > 0) {
      EXPECT_NEAR(r[0], c.hz, 2.0) << c.edit;
    }
    EXPECT_NEAR(r[1], c.amplitude, 0.01) << c.edit;
  }
}

// A time gap opened in a time-tagged track moves the times of the frames
// after it: the player hears them at their new times, whether or not the
// container tells its clients of the change (a client can turn that off).
// Frames 0-999 are 440 Hz, 1000-1999 660 Hz, 2000-2999 880 Hz, 10 ms
// apart; a gap of 10 s at 10 s moves frame 1500 to 25 s, where frame 2500
// was.
TEST_F(SynthTest, AdditiveHearsATimeGapOpenedInItsTrack)
{
  container("addgap", std::vector<float>(100, 0.0f));
  const int frames = 3000;
  ASSERT_GE(kelo_addTrackEmpty(slot, -1, gensym("partials"), frames, 4, 1, 0, 1, 0), 0);
  const int t = kelo_getTrackIndex(slot, gensym("partials"));
  t_symbol *cols[4] = {gensym("Index"), gensym("Frequency"), gensym("Amplitude"), gensym("Phase")};
  kelo_setTrackMxColNames(slot, t, cols, 4);
  KeLoTrkSt *k = kelo_getTrack(slot, 0, t);
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(keloTrk_insert(k, -1, frames, 0.0), frames);
  for (int f = 0; f < frames; ++f) {
    const float row[4] = {1.0f, 440.0f + 220.0f * static_cast<float>(f / 1000), 0.5f, 0.0f};
    std::copy(row, row + 4, k->mxData + 4 * f);
    k->timeTags[f] = 10.0 * f;
  }
  keloTrk_changed(k);
  keloTrk_release(k);
  for (const bool told : {true, false}) {
    SCOPED_TRACE(told ? "the container tells its clients" : "the container tells none");
    t_object *x = make("kelo.additive~", "1 addgap partials @windowsize 2048 @speed 1 @playmode 1");
    ASSERT_NE(x, nullptr);
    maxapi_host::run_pending();
    // The second gap moves frame 1500 from 25 s to 35 s, where frame 2500
    // was.
    const int ms = told ? 25000 : 35000;
    const auto at = [&] {
      send(x, "jump " + std::to_string(ms));
      return additiveTone(run(0.4));
    };
    auto r = at();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0], 880.0, 10.0) << "before the gap";
    kelo_enableNotify(slot, told ? 1 : 0);
    send(box, "inserttimegap 1 partials 10000 10000");
    kelo_enableNotify(slot, 1);
    maxapi_host::run_pending();
    r = at();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0], 660.0, 10.0) << "after the gap";
    EXPECT_NEAR(r[1], 0.5, 0.01);
    drop(x);
    maxapi_host::run_pending();
  }
}

std::atomic<long long> additiveCopied{0};

} // namespace

// The frames kelo.additive~ copies into its tables are counted here (the
// external calls this when the program defines it).
extern "C" __attribute__((visibility("default"))) void keloAdditive_framesCopied(long long frames)
{
  additiveCopied += frames;
}

namespace {

long long additiveFramesCopied()
{
  return additiveCopied.load();
}

// Recording into a long track while it plays: each append reaches the player
// by extending its copy of the track, not by copying the track again, so that
// 1000 appends of one frame to a 20 000-frame track copy about 21 000 frames
// (20 000 once more when the copy outgrows its room), not 20 million. The
// appended frames are heard; an edit of another track leaves this one's copy.
TEST_F(SynthTest, AdditiveAppendsExtendTheCopyOfTheirTrack)
{
  container("addrec", std::vector<float>(100, 0.0f));
  const int frames = 20000, appends = 1000;
  addPartials(slot, frames, {{1.0f, 440.0f, 0.5f, 0.0f}, {2.0f, 880.0f, 0.25f, 0.0f}},
              frames + appends);
  t_object *x = make("kelo.additive~",
                     "1 addrec partials @envelope audio @windowsize 2048 @speed 1 @playmode 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_GE(additiveFramesCopied(), frames) << "the external's frame counter";
  // An edit of the 100-frame envelope track copies that track only.
  long long before = additiveFramesCopied();
  send(box, "set 1 audio 10 0.5");
  maxapi_host::run_pending();
  EXPECT_EQ(additiveFramesCopied() - before, 100);
  before = additiveFramesCopied();
  for (int i = 0; i < appends; ++i) {
    send(box, "append 1 partials 1 660 0.25 0 2 1320 0.125 0");
    maxapi_host::run_pending();
  }
  KeLoTrkSt *k = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("partials")));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->size, frames + appends);
  keloTrk_release(k);
  const long long copied = additiveFramesCopied() - before;
  EXPECT_GE(copied, appends);
  EXPECT_LE(copied, 2LL * (frames + appends)) << "frames copied for " << appends << " appends";
  // The last appended frames play at the track's end.
  send(x, "jump " + std::to_string((frames + appends - 100) * 10));
  const auto r = additiveTone(run(0.5));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 660.0, 2.0);
}

// The frames of a `set` of `frames` frames from `first` on, each of one row
// (index 1, hz, amplitude, phase 0) and, with a time-tagged track, the time
// tag it has (10 ms a frame); a second row when `hz2` is given.
std::string setFrames(int first, int frames, double hz, double amplitude, bool tagged = false,
                      double hz2 = 0, double amplitude2 = 0)
{
  std::string m = "set 1 partials " + std::to_string(first);
  for (int f = first; f < first + frames; ++f) {
    if (tagged)
      m += " " + std::to_string(10 * f);
    m += " 1 " + std::to_string(hz) + " " + std::to_string(amplitude) + " 0";
    if (hz2 > 0)
      m += " 2 " + std::to_string(hz2) + " " + std::to_string(amplitude2) + " 0";
  }
  return m;
}

// An edit copies the blocks of frames it changes, not the track: of a
// 400 000-frame track, a set of one frame copies one block (64 KiB of frames
// at most: 4096 of these), a set across the end of a block two, each of 200
// sets of a frame at places far apart one, and 1000 appends the frames they
// add (and the last block once more as it grows), the first one included.
TEST_F(SynthTest, AdditiveSetsCopyTheBlocksTheyChange)
{
  container("addblocks", std::vector<float>(100, 0.0f));
  const int frames = 400000;
  addPartials(slot, frames, {{1.0f, 440.0f, 0.5f, 0.0f}}, frames + 1000);
  t_object *x = make("kelo.additive~", "1 addblocks partials @windowsize 2048 @speed 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_GE(additiveFramesCopied(), frames) << "the first copy takes every frame";
  const long long block = 65536 / (4 * sizeof(float));
  struct Case {
    const char *what;
    std::vector<std::string> edits;
    long long most;
  } cases[] = {
      {"one frame", {setFrames(frames / 2 + 7, 1, 660, 0.25)}, block},
      {"three frames across a block's end", {setFrames(8 * 4096 - 1, 3, 660, 0.25)}, 2 * block},
      {"a frame of the last block", {setFrames(frames - 1, 1, 660, 0.25)}, block},
      {"200 frames far apart", {}, 200 * block},
      {"1000 appends", {}, 1000 + block},
  };
  for (int i = 0; i < 200; ++i)
    cases[3].edits.push_back(setFrames((i * 7919) % frames, 1, 500 + i, 0.25));
  for (int i = 0; i < 1000; ++i)
    cases[4].edits.push_back("append 1 partials 1 " + std::to_string(600 + i % 50) + " 0.25 0");
  for (const Case &c : cases) {
    const long long before = additiveFramesCopied();
    for (const std::string &e : c.edits) {
      send(box, e);
      maxapi_host::run_pending();
    }
    const long long copied = additiveFramesCopied() - before;
    EXPECT_GE(copied, static_cast<long long>(c.edits.size())) << c.what;
    EXPECT_LE(copied, c.most) << c.what;
  }
  KeLoTrkSt *k = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("partials")));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->size, frames + 1000) << "every append was made";
  keloTrk_release(k);
}

// For each output, a player's one channel after its first 8192 samples: the
// amplitude of each sine of its `hz` in the best fit of them (least squares),
// then the RMS of what the fit leaves; all in one run of the interpreter.
std::vector<double> sineFits(const std::vector<std::vector<std::vector<float>>> &outputs,
                             const std::vector<std::vector<float>> &hz)
{
  std::vector<std::vector<float>> ins;
  for (size_t i = 0; i < outputs.size() && i < hz.size(); ++i) {
    const auto &ch = outputs[i];
    EXPECT_EQ(ch.size(), 1u);
    if (ch.size() != 1 || ch[0].size() <= 8192)
      return {};
    ins.emplace_back(ch[0].begin() + 8192, ch[0].end());
    ins.push_back(hz[i]);
  }
  if (ins.empty())
    return {};
  return tavotest::numpy(
      "out = []\n"
      "for j in range(0, len(ins), 2):\n"
      "    x = ins[j].astype(np.float64)\n"
      "    t = np.arange(len(x)) / 44100.0\n"
      "    A = np.concatenate([np.stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t)], 1)"
      " for f in ins[j + 1].astype(np.float64)], 1)\n"
      "    c = np.linalg.lstsq(A, x, rcond=None)[0]\n"
      "    out += list(np.hypot(c[0::2], c[1::2])) + [np.sqrt(np.mean((x - A @ c) ** 2))]",
      ins);
}

// What plays after each edit is what the container holds: the sines of the
// frames played (from their rows, time tags and row counts) fit the output,
// however the copies of the track share their blocks. Edits rewrite frames
// across the end of a block, elsewhere, the same frames again, (the track
// silent) two places before the track tells of them at once, and twenty
// places before the next update.
TEST_F(SynthTest, AdditivePlaysWhatTheContainerHoldsAfterEachEdit)
{
  container("addheld", std::vector<float>(100, 0.0f));
  struct Heard {
    int frame; // the play position: its time (10 ms a frame)
    std::vector<float> hz;
    std::vector<double> amplitude;
  };
  struct Step {
    std::vector<std::string> edits;
    std::vector<Heard> heard;
  };
  for (const bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "time tags and row counts of their own" : "sampled");
    // Frames of one partial, 440 Hz; the time-tagged track has room for a
    // second row in each frame.
    const int frames = tagged ? 12000 : 40000;
    if (!tagged) {
      addPartials(slot, frames, {{1.0f, 440.0f, 0.5f, 0.0f}});
    } else {
      ASSERT_GE(kelo_addTrackEmpty(slot, -1, gensym("partials"), frames, 4, 2, 0, 1, 1), 0);
      const int t = kelo_getTrackIndex(slot, gensym("partials"));
      t_symbol *cols[4] = {gensym("Index"), gensym("Frequency"), gensym("Amplitude"),
                           gensym("Phase")};
      kelo_setTrackMxColNames(slot, t, cols, 4);
      KeLoTrkSt *k = kelo_getTrack(slot, 0, t);
      ASSERT_NE(k, nullptr);
      ASSERT_EQ(keloTrk_insert(k, -1, frames, 0.0), frames);
      for (int f = 0; f < frames; ++f) {
        const float row[8] = {1.0f, 440.0f, 0.5f, 0.0f, 2.0f, 880.0f, 0.2f, 0.0f};
        std::copy(row, row + 8, k->mxData + 8 * f);
        k->timeTags[f] = 10.0 * f;
        k->mxVarRows[f] = 1;
      }
      keloTrk_changed(k);
      keloTrk_release(k);
    }
    t_object *x =
        make("kelo.additive~", "1 addheld partials @windowsize 2048 @speed 1 @playmode 1");
    ASSERT_NE(x, nullptr);
    maxapi_host::run_pending();
    // 100 frames across the end of a block (of 4096 frames or a power of two
    // below), and elsewhere.
    const int at = tagged ? 4096 - 50 : 6 * 4096 - 50, far = tagged ? 9000 : 30000;
    const double hz2 = tagged ? 990 : 0;
    auto tone = [&](double hz) {
      return tagged ? std::vector<float>{440, static_cast<float>(hz), 990}
                    : std::vector<float>{440, static_cast<float>(hz)};
    };
    auto amps = [&](double a, double a2) {
      return tagged ? std::vector<double>{0, a, a2} : std::vector<double>{0, a};
    };
    // Twenty places rewritten before the next update: more ranges than the
    // record of the changes holds.
    std::vector<std::string> spread;
    auto place = [&](int i) { return tagged ? 100 + 590 * i : 1000 + 1900 * i; };
    for (int i = 0; i < 20; ++i)
      spread.push_back(setFrames(place(i), 100, 600, 0.35, tagged, hz2, 0.05));
    const Step steps[] = {
        {{}, {{at + 20, {440}, {0.5}}}},
        {{setFrames(at, 100, 660, 0.25, tagged, hz2, 0.1)},
         {{at + 20, tone(660), amps(0.25, 0.1)}}},
        {{setFrames(10, 1, 770, 0.3, tagged)}, {{at + 20, tone(660), amps(0.25, 0.1)}}},
        {{setFrames(at, 100, 880, 0.4, tagged, hz2, 0.05)},
         {{at + 20, tone(880), amps(0.4, 0.05)}}},
        {{"setattribute 1 partials @silent 1", setFrames(far, 100, 550, 0.3, tagged, hz2, 0.1),
          setFrames(at, 100, 330, 0.2, tagged, hz2, 0.15), "setattribute 1 partials @silent 0"},
         {{far + 20, tone(550), amps(0.3, 0.1)}, {at + 20, tone(330), amps(0.2, 0.15)}}},
        {spread,
         {{place(0) + 20, tone(600), amps(0.35, 0.05)},
          {place(19) + 20, tone(600), amps(0.35, 0.05)}}},
    };
    for (size_t s = 0; s < sizeof steps / sizeof steps[0]; ++s) {
      SCOPED_TRACE("step " + std::to_string(s));
      for (const std::string &e : steps[s].edits)
        send(box, e);
      maxapi_host::run_pending();
      for (const Heard &h : steps[s].heard) {
        send(x, "jump " + std::to_string(10 * h.frame));
        const auto r = sineFits({run(0.4)}, {h.hz});
        ASSERT_EQ(r.size(), h.hz.size() + 1);
        for (size_t i = 0; i < h.hz.size(); ++i)
          EXPECT_NEAR(r[i], h.amplitude[i], 0.01) << h.hz[i] << " Hz at frame " << h.frame;
        EXPECT_LT(r.back(), 0.01) << "what the sines leave, at frame " << h.frame;
      }
    }
    drop(x);
    maxapi_host::run_pending();
    send(box, "removetrack 1 partials");
    maxapi_host::run_pending();
  }
}

// A ring track that has wrapped plays in its order, oldest frame first, not
// in the order of its storage: of 450 frames in a ring of 200 (storage for
// 400), the first heard are frames 250 on (440 Hz), not frames 400 to 449
// (660 Hz) stored where the first ones were.
TEST_F(SynthTest, AdditivePlaysAWrappedRingOldestFrameFirst)
{
  container("addring", std::vector<float>(100, 0.0f));
  addPartials(slot, 1, {{1.0f, 440.0f, 0.5f, 0.0f}});
  const int t = kelo_getTrackIndex(slot, gensym("partials"));
  ASSERT_GE(kelo_replaceTrack(slot, 0, t, 200, 4, 1, 0, 0, 0, 200), 0);
  KeLoTrkSt *k = kelo_getTrack(slot, 0, t);
  ASSERT_NE(k, nullptr);
  keloTrk_setSampleRate(k, 100.0);
  keloTrk_changed(k);
  t_object *x = make("kelo.additive~", "1 addring partials @windowsize 2048 @speed 1 @playmode 1");
  ASSERT_NE(x, nullptr);
  for (int i = 1; i < 450; ++i)
    send(box, i < 400 ? "append 1 partials 1 440 0.5 0" : "append 1 partials 1 660 0.25 0");
  maxapi_host::run_pending();
  EXPECT_EQ(k->size, 200);
  ASSERT_GT(keloTrack_getIndexInRing(k, 0), 0) << "the ring has wrapped";
  ASSERT_EQ(k->mxData[1], 660.0f) << "the newest frames are stored first";
  keloTrk_release(k);
  send(x, "jump 0");
  const auto r = additiveTone(run(0.5));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 440.0, 2.0);
  EXPECT_NEAR(r[1], 0.5, 0.01);
}

// Recording into a full ring while kelo.additive~ plays it: each append
// overwrites the ring's oldest frame and moves its play order on by one, and
// reaches the player by copying the block of frames it overwrote (4096
// frames at most), not the ring: 1000 appends to a wrapped ring of 100 000
// frames copy at most 1000 blocks, not 100 million frames. Over those appends
// the player plays what a player of a plain track holding the frames the
// ring should hold, oldest first, plays: after every 100 appends both jump
// to the oldest frames, the middle, where the ring's storage wraps and the
// newest frames.
TEST_F(SynthTest, AdditiveAppendsToAFullRingCopyTheBlockTheyOverwrite)
{
  container("addfull", std::vector<float>(100, 0.0f));
  const int frames = 100000, spare = 1000, storage = frames + spare, rounds = 10, perRound = 100;
  const long long block = 65536 / (4 * sizeof(float));
  // Frame j appended has a tone of its own.
  const auto hz = [](long long j) { return 300 + 5 * static_cast<int>(j % 101); };
  const auto amplitude = [](long long j) { return static_cast<double>(j % 40 + 10) / 200.0; };
  addPartials(slot, 1, {{1.0f, 440.0f, 0.5f, 0.0f}});
  const int t = kelo_getTrackIndex(slot, gensym("partials"));
  ASSERT_GE(kelo_replaceTrack(slot, 0, t, frames, 4, 1, 0, 0, 0, spare), 0);
  send(box, "clear 1 partials");
  KeLoTrkSt *ring = kelo_getTrack(slot, 0, t);
  ASSERT_NE(ring, nullptr);
  keloTrk_setSampleRate(ring, 100.0);
  long long appended = frames + 500; // wrapped
  std::vector<float> values(static_cast<size_t>(appended) * 4);
  for (long long j = 0; j < appended; ++j) {
    const float row[4] = {1.0f, static_cast<float>(hz(j)), static_cast<float>(amplitude(j)), 0.0f};
    std::copy(row, row + 4, values.begin() + 4 * j);
  }
  keloTrack_ringAppend(ring, nullptr, values.data(), 4, static_cast<int>(appended), 0);
  keloTrk_changed(ring);
  ASSERT_EQ(ring->size, frames);
  ASSERT_GT(keloTrack_getIndexInRing(ring, 0), 0) << "the ring has wrapped";
  // The plain track: the frames the ring holds, oldest first.
  KeLoTrkSt *plain = newPartialsTrack(slot, "plain", frames, 1);
  ASSERT_NE(plain, nullptr);
  const auto holdLatest = [&] {
    for (int i = 0; i < frames; ++i) {
      const long long j = appended - frames + i;
      const float row[4] = {1.0f, static_cast<float>(hz(j)), static_cast<float>(amplitude(j)),
                            0.0f};
      std::copy(row, row + 4, plain->mxData + 4 * i);
    }
    plain->changeFlags |= KELO_CHANGED_VALUES;
    plain->changedFirst = 0;
    plain->changedCount = frames;
    keloTrk_changed(plain);
  };
  holdLatest();
  const std::string args = " @windowsize 2048 @speed 1 @playmode 1";
  t_object *x = make("kelo.additive~", "1 addfull partials" + args);
  t_object *reference = make("kelo.additive~", "1 addfull plain" + args);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(reference, nullptr);
  maxapi_host::run_pending();
  long long copied = 0;
  for (int r = 0; r < rounds; ++r) {
    SCOPED_TRACE("after " + std::to_string((r + 1) * perRound) + " appends");
    const long long before = additiveFramesCopied();
    for (int a = 0; a < perRound; ++a, ++appended) {
      send(box, "append 1 partials 1 " + std::to_string(hz(appended)) + " " +
                    std::to_string(amplitude(appended)) + " 0");
      maxapi_host::run_pending();
    }
    copied += additiveFramesCopied() - before;
    holdLatest();
    maxapi_host::run_pending();
    // The play frame stored last before the storage wraps.
    const int wraps = storage - static_cast<int>((appended - frames) % storage);
    for (const int at : {5, frames / 2, wraps - 20, frames - 45}) {
      if (at < 0 || at > frames - 45)
        continue;
      send(x, "jump " + std::to_string(10 * at));
      send(reference, "jump " + std::to_string(10 * at));
      const auto ch = run(0.1);
      ASSERT_EQ(ch.size(), 2u);
      ASSERT_EQ(ch[0].size(), ch[1].size());
      double most = 0, energy = 0;
      for (size_t i = 0; i < ch[0].size(); ++i) {
        most = std::max(most, std::fabs(static_cast<double>(ch[0][i]) - ch[1][i]));
        energy += static_cast<double>(ch[1][i]) * ch[1][i];
      }
      EXPECT_LT(most, 1e-4) << "at frame " << at;
      EXPECT_GT(std::sqrt(energy / static_cast<double>(ch[1].size())), 0.01) << "at frame " << at;
    }
  }
  keloTrk_release(plain);
  keloTrk_release(ring);
  const int appends = rounds * perRound;
  EXPECT_GE(copied, appends);
  EXPECT_LE(copied, appends * block) << "frames copied for " << appends << " appends";
}

// Edits of a full ring copy the blocks they touch, and the ring plays what it
// holds oldest first (each play frame's tones as the track reads them): with
// time tags, with rows of their own count, with a storage that is no whole
// number of blocks, and wrapping while the table set in force still holds
// the copy from before. 300 appends copy a block each at most and a set of
// 100 frames across the end of the storage two blocks; one append of more
// frames than the storage holds, or appends of as many told in one notice,
// rewrite every frame; the ring resized, or
// cleared and filled again, is copied whole and plays what it then holds
// (an append that fills it and wraps past the end of its storage too, and
// appends to it copy a block each again).
TEST_F(SynthTest, AdditiveFullRingEditsCopyTheBlocksTheyTouch)
{
  const long long block = 65536 / (8 * sizeof(float)); // frames of two rows
  struct Tone {
    float hz, amplitude, hz2, amplitude2;
  };
  const Tone filled{440, 0.3f, 990, 0.1f}, appended{660, 0.2f, 1210, 0.05f},
      set{550, 0.25f, 1100, 0.08f};
  struct Case {
    const char *what;
    int capacity, spare;
    bool tagged, varRows;
    int fill; // frames appended before the player starts
  } cases[] = {
      {"a storage of no whole number of blocks", 20000, 123, false, false, 20300},
      {"time tags", 12000, 500, true, false, 12300},
      {"rows of their own count", 12000, 500, false, true, 12300},
      {"wrapping while the set in force holds the copy before", 12000, 300, false, false, 11900},
  };
  int made = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "addrings" + std::to_string(made++);
    container(name, std::vector<float>(100, 0.0f));
    addPartials(slot, 1, {{1.0f, 440.0f, 0.5f, 0.0f}, {2.0f, 880.0f, 0.2f, 0.0f}});
    const int t = kelo_getTrackIndex(slot, gensym("partials"));
    double tag = 0; // of the next frame appended
    KeLoTrkSt *k = nullptr;
    // The track made a ring of `capacity` frames, filled with `frames` frames.
    const auto makeRing = [&](int capacity, int frames) {
      ASSERT_GE(kelo_replaceTrack(slot, 0, t, capacity, 4, 2, 0, c.tagged, c.varRows, c.spare), 0);
      send(box, "clear 1 partials");
      if (k)
        keloTrk_release(k);
      k = kelo_getTrack(slot, 0, t);
      ASSERT_NE(k, nullptr);
      keloTrk_setSampleRate(k, 100.0);
      std::vector<float> values;
      std::vector<double> tags;
      for (int j = 0; j < frames; ++j, tag += 10) {
        const float rows[8] = {1, filled.hz,  filled.amplitude,  0,
                               2, filled.hz2, filled.amplitude2, 0};
        values.insert(values.end(), rows, rows + 8);
        tags.push_back(tag);
      }
      keloTrack_ringAppend(k, c.tagged ? tags.data() : nullptr, values.data(), 8, frames, 0);
      const int storage = keloTrack_getStorageSize(k);
      for (int s = 0; c.varRows && s < storage; ++s)
        k->mxVarRows[s] = (s / 700) % 2 + 1; // appends leave them
      keloTrk_changed(k);
    };
    const auto frame = [](double tagged, const Tone &tone) {
      std::string m = tagged >= 0 ? std::to_string(tagged) + " " : "";
      return m + "1 " + std::to_string(tone.hz) + " " + std::to_string(tone.amplitude) + " 0 2 " +
             std::to_string(tone.hz2) + " " + std::to_string(tone.amplitude2) + " 0";
    };
    const auto appendSome = [&](int n) {
      for (int a = 0; a < n; ++a, tag += 10) {
        send(box, "append 1 partials " + frame(c.tagged ? tag : -1, appended));
        maxapi_host::run_pending();
      }
    };
    // The play frame stored first after the storage wraps (the size when none).
    const auto wraps = [&] {
      const int start = keloTrack_getIndexInRing(k, 0);
      return start > 0 ? keloTrack_getStorageSize(k) - start : k->size;
    };
    makeRing(c.capacity, c.fill);
    t_object *x =
        make("kelo.additive~", "1 " + name + " partials @windowsize 2048 @speed 1 @playmode 1");
    ASSERT_NE(x, nullptr);
    maxapi_host::run_pending();
    // Each place's tones, as the track reads them.
    const auto tonesNow = [&](int i) {
      const int rows = c.varRows ? k->mxVarRows[keloTrack_getIndexInRing(k, i)] : 2;
      return std::vector<float>{keloTrack_getMatrixElement(k, i, 0, 1),
                                rows >= 1 ? keloTrack_getMatrixElement(k, i, 0, 2) : 0.0f,
                                keloTrack_getMatrixElement(k, i, 1, 1),
                                rows >= 2 ? keloTrack_getMatrixElement(k, i, 1, 2) : 0.0f};
    };
    struct Kept {
      std::vector<std::vector<float>> tones;
      std::vector<double> tags;
      int wraps = 0;
    } told;
    const auto keepTold = [&] {
      told.tones.clear();
      told.tags.clear();
      for (int i = 0; i < k->size; ++i) {
        told.tones.push_back(tonesNow(i));
        told.tags.push_back(c.tagged ? keloTrack_getTimeTag(k, i) : 10.0 * i);
      }
      told.wraps = wraps();
    };
    struct Step {
      const char *what;
      std::function<void()> edit;
      long long most;      // frames copied (-1: any)
      bool all = false;    // every frame in play changed: all are copied again
      bool asTold = false; // heard as the track was when kept (keepTold)
    } steps[] = {
        {"as made", [] {}, -1},
        {"300 appends", [&] { appendSome(300); }, 300 * block},
        {"a set across the end of the storage",
         [&] {
           const int first = std::max(0, std::min(wraps(), k->size - 50) - 50);
           std::string m = "set 1 partials " + std::to_string(first);
           for (int f = first; f < first + 100; ++f)
             m += " " + frame(c.tagged ? keloTrack_getTimeTag(k, f) : -1, set);
           send(box, m);
           maxapi_host::run_pending();
         },
         2 * block},
        // Its oldest frame moves on by a few frames: all of them are new
        // (played by time, the stale ones would lead to the newest).
        {"one append of more frames than the storage holds",
         [&] {
           std::string m = "append 1 partials";
           for (int f = keloTrack_getStorageSize(k) + 77; f > 0; --f, tag += 10)
             m += " " + frame(c.tagged ? tag : -1, f > 100 ? set : filled);
           send(box, m);
         },
         -1, true},
        {"appends of more frames than the storage holds, told at once",
         [&] {
           k->notifyHold = 1;
           const Tone *tones[] = {&set, &appended, &filled};
           for (const Tone *tone : tones) {
             std::string m = "append 1 partials";
             for (int f = (keloTrack_getStorageSize(k) + 30) / 3; f > 0; --f, tag += 10)
               m += " " + frame(c.tagged ? tag : -1, *tone);
             send(box, m);
           }
           k->notifyHold = 0;
           keloTrk_changed(k);
         },
         -1, true},
        {"put in order, then appended to, told at once",
         [&] {
           k->notifyHold = 1;
           keloTrack_resetRingOnly(k);
           appendSome(50);
           k->notifyHold = 0;
           keloTrk_changed(k);
         },
         -1},
        // Told of an append, then more come untold before the copy is made:
        // it plays the ring as told.
        {"appends untold before the copy",
         [&] {
           send(box, "append 1 partials " + frame(c.tagged ? tag : -1, appended));
           tag += 10;
           keepTold();
           k->notifyHold = 1;
           std::string m = "append 1 partials";
           for (int f = c.spare - 10; f > 0; --f, tag += 10)
             m += " " + frame(c.tagged ? tag : -1, filled);
           send(box, m);
         },
         -1, false, true},
        {"told at last",
         [&] {
           k->notifyHold = 0;
           keloTrk_changed(k);
         },
         -1},
        {"resized", [&] { makeRing(c.capacity / 2, c.capacity / 2 + 700); }, -1},
        {"appends to the ring resized", [&] { appendSome(100); }, 100 * block},
        {"cleared and filled again", [&] { makeRing(c.capacity, c.capacity / 2); }, -1},
        {"one append that fills it and overwrites more than its spare frames",
         [&] {
           std::string m = "append 1 partials";
           for (int f = c.capacity / 2 + c.spare + 50; f > 0; --f, tag += 10)
             m += " " + frame(c.tagged ? tag : -1, appended);
           send(box, m);
           maxapi_host::run_pending();
         },
         -1},
        {"appends to it wrapped again", [&] { appendSome(100); }, 100 * block},
    };
    for (const Step &s : steps) {
      SCOPED_TRACE(s.what);
      const long long before = additiveFramesCopied();
      s.edit();
      maxapi_host::run_pending();
      if (s.most >= 0) {
        EXPECT_LE(additiveFramesCopied() - before, s.most);
      }
      if (s.all) {
        EXPECT_GE(additiveFramesCopied() - before, k->size);
      }
      // Each place's tones held over what is heard.
      const auto tones = [&](int i) {
        return s.asTold ? told.tones[static_cast<size_t>(i)] : tonesNow(i);
      };
      struct Heard {
        int at;
        std::vector<float> held;
      };
      std::vector<Heard> heard;
      std::vector<std::vector<std::vector<float>>> outputs;
      for (const int at :
           {10, k->size / 2, s.asTold ? told.wraps - 30 : wraps() - 30, k->size - 60}) {
        if (at < 0 || at + 45 >= k->size)
          continue;
        const std::vector<float> held = tones(at + 10);
        bool steady = true;
        for (int i = at + 10; i <= at + 45; ++i)
          steady = steady && tones(i) == held;
        if (!steady)
          continue;
        const double ms = s.asTold   ? told.tags[static_cast<size_t>(at)]
                          : c.tagged ? keloTrack_getTimeTag(k, at)
                                     : 10.0 * at;
        send(x, "jump " + std::to_string(ms));
        heard.push_back({at, held});
        outputs.push_back(run(0.4));
      }
      EXPECT_GE(heard.size(), 2u) << "places heard";
      std::vector<std::vector<float>> hz;
      for (const Heard &h : heard)
        hz.push_back({h.held[0], h.held[2]});
      const std::vector<double> r = sineFits(outputs, hz);
      ASSERT_EQ(r.size(), 3 * heard.size());
      for (size_t p = 0; p < heard.size(); ++p) {
        const Heard &h = heard[p];
        EXPECT_NEAR(r[3 * p], h.held[1], 0.01) << h.held[0] << " Hz at frame " << h.at;
        EXPECT_NEAR(r[3 * p + 1], h.held[3], 0.01) << h.held[2] << " Hz at frame " << h.at;
        EXPECT_LT(r[3 * p + 2], 0.01) << "what the sines leave, at frame " << h.at;
      }
    }
    keloTrk_release(k);
    drop(x);
    maxapi_host::run_pending();
    drop(box);
    keloRef_connect(&slot, nullptr, nullptr);
    slot = nullptr;
  }
}

// The player listens to the tracks it copies only while it plays them: a
// track removed from the container is let go (the one added in its place is
// heard), and a player freed leaves no listener behind on its tracks (edits
// after it is gone reach only the player still there).
TEST_F(SynthTest, AdditiveLetsGoOfTheTracksItCopied)
{
  container("addgone", std::vector<float>(100, 0.0f));
  addPartials(slot, 300, {{1.0f, 440.0f, 0.5f, 0.0f}});
  const std::string args = "1 addgone partials @windowsize 2048 @speed 1 @playmode 1";
  t_object *gone = make("kelo.additive~", args);
  ASSERT_NE(gone, nullptr);
  maxapi_host::run_pending();
  send(box, "removetrack 1 partials");
  maxapi_host::run_pending();
  std::vector<double> r = additiveTone(run(0.5));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[1], 0.0, 1e-6) << "the removed track is not played";
  addPartials(slot, 300, {{1.0f, 660.0f, 0.25f, 0.0f}});
  maxapi_host::run_pending();
  r = additiveTone(run(0.5));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 660.0, 2.0);
  EXPECT_NEAR(r[1], 0.25, 0.01);
  // A second player of the same track; the first one freed, then the track
  // edited: only the second one hears of it.
  t_object *stays = make("kelo.additive~", args);
  ASSERT_NE(stays, nullptr);
  drop(gone);
  maxapi_host::run_pending();
  for (const char *edit : {"set 1 partials 0 1 770 0.3 0", "fill 1 partials 1 880 0.5 0"}) {
    send(box, edit);
    maxapi_host::run_pending();
  }
  r = additiveTone(run(0.5));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 880.0, 2.0);
  EXPECT_NEAR(r[1], 0.5, 0.01);
}

TEST_F(SynthTest, AdditiveMissingTrackAndColumn)
{
  container("addmiss", std::vector<float>(100, 0.0f));
  addPartials(slot, 10, {{1.0f, 440.0f, 0.5f, 0.0f}});
  maxapi_host::clear_console();
  t_object *x = make("kelo.additive~", "1 addmiss nosuch");
  t_object *y = make("kelo.additive~", "1 addmiss partials @parfreqcol Freq");
  ASSERT_TRUE(x && y);
  maxapi_host::run_pending();
  maxapi_host::dsp_run_blocks(8);
  maxapi_host::dsp_stop();
  maxapi_host::dsp_run_blocks(8);
  EXPECT_EQ(tavotest::countConsole(
                "cannot connect to partials track 'nosuch' of KeLo container 'addmiss'",
                Console_kind::error),
            1);
  EXPECT_GE(
      tavotest::countConsole("cannot find column 'Freq' in marker Track", Console_kind::error), 1);
}

TEST_F(SynthTest, BufferAudioIsResampledIntoTheOwnedContainer)
{
  t_object *buf = make("buffer~", "rs 100 1");
  ASSERT_NE(buf, nullptr);
  send(buf, "sizeinsamps 2205");
  send(buf, "sr 22050");
  std::vector<float> samples(2205);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(std::sin(0.02 * i) + 0.1 * std::cos(0.7 * i));
  t_buffer_ref *ref = buffer_ref_new(nullptr, gensym("rs"));
  t_buffer_obj *b = buffer_ref_getobject(ref);
  ASSERT_NE(b, nullptr);
  float *data = buffer_locksamples(b);
  ASSERT_NE(data, nullptr);
  std::copy(samples.begin(), samples.end(), data);
  buffer_unlocksamples(b);
  object_free(ref);
  box = make("kelo", "rs");
  ASSERT_NE(box, nullptr);
  maxapi_host::clear_console();
  t_object *x = make("mc.kelo.granular~", "1 rs @audio [audio] @resampleaudioinput 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(8);
  maxapi_host::run_pending();
  EXPECT_GE(tavotest::countConsole("Audio input is resampled on the fly.", Console_kind::warning),
            1);
  EXPECT_EQ(tavotest::countConsole("cannot connect to audio track", Console_kind::warning), 0)
      << "[audio] names the buffer~ audio";
  void *own = nullptr;
  ASSERT_EQ(keloRef_connect(&own, nullptr, gensym("lirra_rs_resampled")), 0);
  ASSERT_NE(own, nullptr);
  const int idx = kelo_getTrackIndex(own, gensym("buffertrack"));
  ASSERT_GE(idx, 0);
  KeLoTrkSt *t = kelo_getTrack(own, 0, idx);
  ASSERT_NE(t, nullptr);
  std::vector<float> expected(4410);
  const int k = osk_resample_cubic(expected.data(), samples.data(), 2205, 4410, 1, 0.5);
  ASSERT_EQ(t->size, k);
  EXPECT_EQ(t->sampleRate, 44100.0);
  for (int i = 0; i < k; ++i)
    ASSERT_EQ(t->mxData[i], expected[static_cast<size_t>(i)]) << i;
  keloTrk_release(t);
  keloRef_connect(&own, nullptr, nullptr);
}

TEST_F(SynthTest, SlowerAudioTracksPlayTheirResampledCopy)
{
  std::vector<float> audio(22050, 0.5f);
  container("slow", audio);
  KeLoTrkSt *t = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("audio")));
  ASSERT_NE(t, nullptr);
  keloTrk_setSampleRate(t, 22050.0);
  keloTrk_release(t);
  t_object *x = make("mc.kelo.granular~", "1 slow @resampleaudioinput 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(8);
  maxapi_host::run_pending();
  maxapi_host::dsp_run_blocks(8);
  void *own = nullptr;
  ASSERT_EQ(keloRef_connect(&own, nullptr, gensym("lirra_slow_resampled")), 0);
  const int idx = own ? kelo_getTrackIndex(own, gensym("audiotrack-0")) : -1;
  ASSERT_GE(idx, 0);
  KeLoTrkSt *copy = kelo_getTrack(own, 0, idx);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->sampleRate, 44100.0);
  EXPECT_NEAR(copy->size, 44100, 4);
  // The engine plays the copy.
  EXPECT_EQ(lirra_getSourceAudioUserData(&rec(x)->engine, 0), copy);
  keloTrk_release(copy);
  keloRef_connect(&own, nullptr, nullptr);
}

TEST_F(SynthTest, DeprecatedSpatialMessagesAndGetGrain)
{
  std::vector<float> audio(44100, 0.25f);
  container("spatial", audio);
  t_object *x = make("mc.kelo.granular~", "4 spatial @channeloffset 2");
  ASSERT_NE(x, nullptr);
  KeLoLirraSt *r = rec(x);
  maxapi_host::clear_console();
  send(x, "spatialmode gains");
  EXPECT_EQ(r->channelOffset, 0);
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->duplicateChannels, 1);
  for (int o = 0; o < 4; ++o)
    EXPECT_EQ(r->outputGains[o], 0.0) << o;
  send(x, "spatialparams 0.5 0.25");
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->params.gains[1], 0.25);
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->params.gains[2], 0.0);
  EXPECT_EQ(r->outputGains[1], 0.0) << "the stored gains stay";
  send(x, "spatialmode direct");
  for (int o = 0; o < 4; ++o)
    EXPECT_EQ(r->outputGains[o], 1.0) << o;
  EXPECT_EQ(lirra_voiceSettings(&r->engine, 0)->duplicateChannels, 0);
  send(x, "spatialparams 3");
  EXPECT_EQ(r->channelOffset, 3);
  EXPECT_EQ(tavotest::countConsole("'spatialmode' and 'spatialparams' are deprecated",
                                   Console_kind::warning),
            1);

  // getgrain: the next grain written into channel 0 of a buffer~.
  t_object *buf = make("buffer~", "grab 200 1");
  ASSERT_NE(buf, nullptr);
  send(x, "getgrain");
  EXPECT_EQ(tavotest::countConsole("need buffer~ name as argument to getgrain message",
                                   Console_kind::error),
            1);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(4);
  send(x, "duration 50 0");
  send(x, "window 0");
  send(x, "attack 0 0");
  send(x, "release 0 0");
  send(x, "position 100");
  send(x, "getgrain grab");
  maxapi_host::run_pending();
  maxapi_host::run_pending();
  t_buffer_ref *ref = buffer_ref_new(nullptr, gensym("grab"));
  t_buffer_obj *b = buffer_ref_getobject(ref);
  ASSERT_NE(b, nullptr);
  float *data = buffer_locksamples(b);
  ASSERT_NE(data, nullptr);
  int sounding = 0;
  for (int i = 0; i < 2205; ++i)
    sounding += data[i] == 0.25f;
  buffer_unlocksamples(b);
  object_free(ref);
  EXPECT_GT(sounding, 2000) << "a 50 ms grain of the 0.25 source";
}

TEST_F(SynthTest, MaxhostPlaysGrainsOfAContainerSound)
{
  // The example script, run by the host in a scratch folder.
  tavotest::TempFolder dir;
  const std::string src = tavotest::sourceDir() + "/examples/";
  ASSERT_TRUE(tavotest::writeFile(dir.file("tone.wav"), tavotest::readBytes(src + "tone.wav")));
  ASSERT_TRUE(
      tavotest::writeFile(dir.file("grains.maxhost"), tavotest::readFile(src + "grains.maxhost")));
  tavotest::RunOptions opt;
  opt.cwd = dir.path();
  const auto r = tavotest::runMaxhost(dir.file("grains.maxhost"), opt);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  SF_INFO info{};
  SNDFILE *f = sf_open(dir.file("grains.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, 88200);
  std::vector<float> all(static_cast<size_t>(info.frames * 2));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  std::vector<float> left, right;
  for (long i = 4410; i < info.frames; ++i) {
    left.push_back(all[static_cast<size_t>(2 * i)]);
    right.push_back(all[static_cast<size_t>(2 * i + 1)]);
  }
  const auto p = tavotest::numpy(
      "x = ins[0].astype(np.float64)\nX = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2\n"
      "f = np.fft.rfftfreq(len(x), 1 / 44100.0)\n"
      "out = [(X * f).sum() / X.sum(), X[(f > 380) & (f < 500)].sum() / X.sum(),\n"
      "       np.sqrt(np.mean(x ** 2)), np.sqrt(np.mean(ins[1].astype(np.float64) ** 2))]",
      {left, right});
  ASSERT_EQ(p.size(), 4u);
  // The grains' random positions move the highest bin around; the power's
  // centre and the share of the power near the tone stay put.
  EXPECT_NEAR(p[0], 440.0, 15.0) << "the 440 Hz tone, resampled from 8000 Hz";
  EXPECT_GT(p[1], 0.9);
  EXPECT_GT(p[2], 0.1);
  EXPECT_NEAR(p[3] / p[2], 0.5, 1e-3) << "output gains 1 and 0.5";
}

TEST_F(SynthTest, GranularAdvanceCoversTheLongestSourcePeriodOnMarkers)
{
  // With markers the engine's advance is at least one period of the lowest
  // source frequency; without them it is the "advance" attribute.
  struct Case {
    const char *args;
    bool markers;
    double advanceMs;
  } cases[] = {{"@advance 5 @minsourcefreq 50", true, 20.0},
               {"@advance 5 @minsourcefreq 100", true, 10.0},
               {"@advance 30 @minsourcefreq 50", true, 30.0},
               {"@advance 5 @minsourcefreq 50", false, 5.0}};
  container("adv", std::vector<float>(44100, 0.1f), {0, 100, 300});
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.args) + (c.markers ? " markers" : ""));
    t_object *x =
        make("mc.kelo.granular~", std::string("1 adv ") + (c.markers ? "markers " : "") + c.args);
    ASSERT_NE(x, nullptr);
    maxapi_host::run_pending();
    ASSERT_TRUE(maxapi_host::dsp_start());
    maxapi_host::dsp_run_blocks(2);
    EXPECT_DOUBLE_EQ(rec(x)->engine.voices[0].advance, c.advanceMs * 44.1);
    maxapi_host::dsp_stop();
    drop(x);
  }
}

TEST_F(SynthTest, AdditiveOutletsCarryTheSameSamples)
{
  // Every signal outlet carries the whole synthesis, the engine stepping once
  // per vector: three outlets give three equal channels of the 440 Hz partial.
  container("addsame", std::vector<float>(100, 0.0f));
  addPartials(slot, 300, {{1.0f, 440.0f, 0.5f, 0.0f}});
  t_object *x = make("kelo.additive~", "3 addsame partials @windowsize 2048 @speed 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  const auto ch = run(0.5);
  ASSERT_EQ(ch.size(), 3u);
  EXPECT_EQ(ch[1], ch[0]);
  EXPECT_EQ(ch[2], ch[0]);
  std::vector<float> tail(ch[0].begin() + 8192, ch[0].end());
  const auto r = tavotest::numpy(
      "x = ins[0].astype(np.float64)\nX = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
      "out = [np.argmax(X) * 44100.0 / len(x), np.max(np.abs(x))]",
      {tail});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 440.0, 2.0) << "one synthesis, not three pieces of it";
  EXPECT_NEAR(r[1], 0.5, 0.005);
}

} // namespace

namespace {
// The numeric values of an attribute, or nothing when it holds a symbol.
std::vector<double> numericAttr(t_object *x, t_symbol *name)
{
  long ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x, name, &ac, &av);
  std::vector<double> v;
  bool numbers = ac > 0;
  for (long i = 0; i < ac; ++i) {
    numbers = numbers && (atom_gettype(av + i) == A_LONG || atom_gettype(av + i) == A_FLOAT);
    v.push_back(atom_getfloat(av + i));
  }
  sysmem_freeptr(av);
  return numbers ? v : std::vector<double>{};
}
void setAttr(t_object *x, t_symbol *name, const std::vector<double> &v)
{
  std::vector<t_atom> atoms(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    atom_setfloat(&atoms[i], v[i]);
  object_attr_setvalueof(x, name, static_cast<long>(atoms.size()), atoms.data());
}
} // namespace

// Every numeric attribute of each synthesis external at its extremes, on a
// fresh object that sounds before: no signal outlet ever carries a NaN or an
// infinity, nor a value beyond float (read back from the WAV file).
TEST_F(SynthTest, OutputStaysFiniteWithAttributesAtTheirExtremes)
{
  std::vector<float> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 220.0 * i / 44100.0));
  container("extremes", tone, {0, 50, 120, 300, 500});
  addPartials(slot, 300, {{1.0f, 440.0f, 0.5f, 0.0f}});
  struct Case {
    const char *cls, *args, *start;
  } cases[] = {
      {"mc.kelo.granular~", "2 extremes @period 5 0 @duration 30 0", "position 300"},
      {"mc.kelo.concat~", "2 extremes markers @period 0 1", ""},
      {"kelo.concat~", "1 extremes markers", "segment 1"},
      {"kelo.additive~", "1 extremes partials @speed 1", ""},
  };
  // Huge values, zero, small negatives and the bounds the engine states (gains
  // and quality +-1000, filter gain +-120 dB, window curves +-100).
  const double extremes[] = {1000, -1000, 1e6, 1e30, -1e30, 0, -1, 120, -120, 100, -100};
  // Track and buffer choices are not sample multipliers.
  const std::vector<std::string> skipped = {"bufferindex", "audio", "markers", "partials"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    auto fresh = [&] {
      t_object *x = make(c.cls, c.args);
      maxapi_host::run_pending();
      maxapi_host::dsp_run_blocks(4); // sources installed
      if (x && *c.start)
        send(x, c.start);
      return x;
    };
    t_object *probe = fresh();
    ASSERT_NE(probe, nullptr);
    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(probe, &count, &names), MAX_ERR_NONE);
    drop(probe);
    int tried = 0;
    for (long a = 0; a < count; ++a) {
      if (std::find(skipped.begin(), skipped.end(), names[a]->s_name) != skipped.end())
        continue;
      t_object *x = fresh();
      ASSERT_NE(x, nullptr);
      const std::vector<double> before = numericAttr(x, names[a]);
      if (before.empty()) {
        drop(x);
        continue;
      }
      ++tried;
      float peak = 0;
      for (const auto &samples : run(0.05))
        for (float s : samples)
          peak = std::max(peak, std::fabs(s));
      EXPECT_GT(peak, 0.01f) << "sounds before @" << names[a]->s_name;
      for (double v : extremes) {
        setAttr(x, names[a], std::vector<double>(before.size(), v));
        if (*c.start)
          send(x, c.start);
        maxapi_host::run_pending();
        size_t bad = 0;
        for (const auto &samples : run(0.05))
          for (float s : samples)
            bad += !std::isfinite(s);
        EXPECT_EQ(bad, 0u) << "@" << names[a]->s_name << " " << v;
      }
      drop(x);
    }
    sysmem_freeptr(names);
    EXPECT_GT(tried, 5);
  }
}

TEST_F(SynthTest, BufferAudioFollowsItsBufferWhileAudioRuns)
{
  // The buffer~ of a container buffer is found on the main thread; freeing it
  // while audio runs silences the player (no stale buffer~ is read), and a new
  // buffer~ of that name is played again.
  container("bt", std::vector<float>(100, 0.0f));
  auto fill = [](t_object *b, float v) {
    float *s = buffer_locksamples(b);
    ASSERT_NE(s, nullptr);
    for (t_atom_long i = 0; i < buffer_getframecount(b); ++i)
      s[i] = v;
    buffer_unlocksamples(b);
  };
  t_object *buf = make("buffer~", "bt.1 500 1");
  ASSERT_NE(buf, nullptr);
  fill(buf, 0.25f);
  t_object *x = make("mc.kelo.granular~", "1 bt @audio [audio] @positionvar 0 @period 5 0 "
                                          "@duration 20 0 @window 0 @attack 0 0 @release 0 0");
  ASSERT_NE(x, nullptr);
  tavotest::TempFolder dir;
  const std::string out = dir.file("out.wav");
  t_object *w = recordMono(x, out);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(maxapi_host::dsp_start());
  send(x, "position 250");
  const long phase = 100 * 64; // frames of each phase
  maxapi_host::dsp_run_blocks(100);
  drop(buf);
  // Blocks before the main thread has rebuilt the sources.
  maxapi_host::dsp_process_blocks(100);
  maxapi_host::run_pending();
  t_object *again = make("buffer~", "bt.1 500 1");
  ASSERT_NE(again, nullptr);
  fill(again, 0.5f);
  maxapi_host::run_pending();
  maxapi_host::dsp_run_blocks(100);
  maxapi_host::dsp_stop();
  std::vector<float> y;
  ASSERT_NO_FATAL_FAILURE(readMono(out, &y));
  ASSERT_EQ(static_cast<long>(y.size()), 3 * phase);
  // The largest magnitude over the second half of each phase (the grains of
  // the phase before have rung out by then).
  auto peak = [&y](int p) {
    float m = 0;
    for (long i = p * phase + phase / 2; i < (p + 1) * phase; ++i)
      m = std::max(m, std::fabs(y[static_cast<size_t>(i)]));
    return m;
  };
  // 20 ms grains every 5 ms: four overlap.
  EXPECT_NEAR(peak(0), 4 * 0.25, 0.05) << "the buffer~ plays";
  EXPECT_EQ(peak(1), 0.0f) << "silence once it is gone";
  EXPECT_NEAR(peak(2), 4 * 0.5, 0.1) << "the new buffer~ plays";
}

namespace {

// What a clock does to the container of the growing test every 300 ms.
struct Grower {
  void *slot;
  t_object *container;
  std::string wav; // appended as tracks when set, else one buffer more
  void *clock;
  int times;
};

void growTask(Grower *g)
{
  if (!g->wav.empty()) {
    t_atom at;
    atom_setsym(&at, gensym(g->wav.c_str()));
    object_method_typed(g->container, gensym("readappend"), 1, &at, nullptr);
  } else {
    kelo_setNumBuffers(g->slot, kelo_getNumBuffers(g->slot) + 1);
  }
  ++g->times;
  clock_fdelay(g->clock, 300.0);
}

// RMS of each 100 ms of a channel.
std::vector<double> rmsPerTenth(const std::vector<float> &x)
{
  std::vector<double> r;
  for (size_t s = 0; s + 4410 <= x.size(); s += 4410) {
    double e = 0;
    for (size_t i = s; i < s + 4410; ++i)
      e += x[i] * x[i];
    r.push_back(std::sqrt(e / 4410));
  }
  return r;
}

} // namespace

TEST_F(SynthTest, GranularKeepsPlayingWhileItsContainerGrows)
{
  // 500 overlapping grains over buffer 1's 48 kHz audio track, while the
  // container gains tracks (readappend) or buffers every 300 ms, with the
  // audio resampled to the audio rate or not: every 100 ms sounds.
  tavotest::TempFolder dir;
  const std::string wav = dir.file("src48k.wav");
  ASSERT_NO_FATAL_FAILURE(writeSine(wav, 48000, 96000, 300.0));
  struct Case {
    bool tracks;
    const char *resample;
  } cases[] = {{true, "0"}, {true, "1"}, {false, "0"}, {false, "1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tracks ? "tracks" : "buffers") + " resample " + c.resample);
    t_object *k = make("kelo", "growing");
    ASSERT_NE(k, nullptr);
    void *slot = nullptr;
    ASSERT_EQ(keloRef_connect(&slot, nullptr, gensym("growing")), 0);
    t_atom at[3];
    atom_setsym(at, gensym(wav.c_str()));
    atom_setsym(at + 1, gensym("@name"));
    atom_setsym(at + 2, gensym("audio"));
    object_method_typed(k, gensym("read"), 3, at, nullptr);
    t_object *x = make("mc.kelo.granular~", std::string("1 growing @period 0.1 0 @duration 50 0 "
                                                        "@positionvar 400 @resampleaudioinput ") +
                                                c.resample);
    ASSERT_NE(x, nullptr);
    send(x, "position 1000");
    maxapi_host::run_pending();
    Grower g{slot, k, c.tracks ? wav : std::string(), nullptr, 0};
    g.clock = clock_new(&g, reinterpret_cast<method>(growTask));
    clock_fdelay(g.clock, 300.0);
    const auto ch = run(1.0);
    clock_unset(g.clock);
    object_free(g.clock);
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_GE(g.times, 3);
    const std::vector<double> rms = rmsPerTenth(ch[0]);
    for (size_t t = 1; t < rms.size(); ++t)
      EXPECT_GT(rms[t], 0.5) << "silent from " << 100 * t << " ms";
    if (c.tracks)
      EXPECT_GE(kelo_getNumTracks(slot), 4);
    else
      EXPECT_GE(kelo_getNumBuffers(slot), 4);
    keloRef_connect(&slot, nullptr, nullptr);
    drop(x);
    drop(k);
  }
}

// A change that rebuilds a player's sources while its long grains sound,
// made by a clock at 1.5 s; a track added at 1.6 s rebuilds them again, so
// that the first replaced block would be freed by then if nothing kept it.
// The track replaced three times (at 0.25, 0.6 and 1.25 s, between onsets)
// leaves several replaced blocks held at once, each read by its own grains
// until the track added at 1.35 s frees whatever was handed back.
struct SourcesChange {
  const char *name;
  int kind; // 0: nothing; 1: the audio track id set again; 2: the audio track
            // replaced by a copy of its samples; 3: a buffer added; 4: the
            // audio track replaced three times
};

struct SourcesChanger {
  void *slot;
  t_object *player;
  const std::vector<float> *audio;
  int kind;
  void *clock;
  int step;
};

// Changes of a kind, and the clock's delays (ms): to the first change, then
// after each change.
int changesOf(int kind)
{
  return kind == 4 ? 3 : 1;
}

const double kChangeDelays[2][4] = {{1500.0, 100.0}, {250.0, 350.0, 650.0, 100.0}};

const double *changeDelays(int kind)
{
  return kChangeDelays[kind == 4 ? 1 : 0];
}

void replaceAudioTrack(SourcesChanger *c)
{
  kelo_removeTrack(c->slot, kelo_getTrackIndex(c->slot, gensym("audio")));
  const int n = static_cast<int>(c->audio->size());
  kelo_addTrackEmpty(c->slot, -1, gensym("audio"), n, 1, 1, 0, 0, 0);
  KeLoTrkSt *t = kelo_getTrack(c->slot, 0, kelo_getTrackIndex(c->slot, gensym("audio")));
  if (t) {
    keloTrk_insert(t, -1, n, 0.0);
    std::copy(c->audio->begin(), c->audio->end(), t->mxData);
    keloTrk_setSampleRate(t, 44100.0);
    keloTrk_changed(t);
    keloTrk_release(t);
  }
}

void changeSources(SourcesChanger *c)
{
  const int step = c->step++, changes = changesOf(c->kind);
  if (step < changes) {
    if (c->kind == 1)
      maxapi_host::send(c->player, 0, "audio audio");
    else if (c->kind == 2 || c->kind == 4)
      replaceAudioTrack(c);
    else if (c->kind == 3)
      kelo_setNumBuffers(c->slot, 2);
    if (c->clock)
      clock_fdelay(c->clock, changeDelays(c->kind)[step + 1]);
  } else if (c->kind != 0) {
    kelo_addTrackEmpty(c->slot, -1, gensym("extra"), 16, 1, 1, 0, 0, 0);
  }
}

// The frames the engine of one player renders in each perform call.
struct WorkPerCall {
  t_object *player;
  int64_t before = 0;
  std::vector<int64_t> calls;
  bool held = false; // a replaced block was kept for its grains
  int mostHeld = 0;  // the most replaced blocks kept at once
};

void countWork(t_object *x, bool begin, void *user)
{
  auto *w = static_cast<WorkPerCall *>(user);
  if (x != w->player)
    return;
  const int64_t now = rec(x)->engine.renderedFrames;
  if (begin)
    w->before = now;
  else
    w->calls.push_back(now - w->before);
  w->held = w->held || rec(x)->heldSources;
  int held = 0;
  for (const KeLoLirraSources *s = rec(x)->heldSources; s; s = s->next)
    ++held;
  w->mostHeld = std::max(w->mostHeld, held);
}

TEST_F(SynthTest, LongGrainsSoundOutBlockByBlockThroughSourceRebuilds)
{
  // Grains or segments of 3 s every 500 ms (six sound at once): a rebuild of
  // the sources leaves the grains already sounding to go on block by block
  // from the samples they started with, so that no perform call renders more
  // than a block's worth of each grain, and the output is the one without the
  // change.
  std::vector<float> audio(441000);
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220.0 * i / 44100.0) +
                                  0.2 * std::sin(2 * M_PI * 1234.5 * i / 44100.0 + 0.3));
  container("sounding", audio, {0, 2000, 4000, 6000, 8000});
  const char *players[][2] = {
      {"mc.kelo.granular~", "1 sounding @period 500 0 @duration 3000 0 @positionvar 0 @play 0"},
      // Segments of 2 s between markers, played 1.5 times as long.
      {"mc.kelo.concat~", "1 sounding markers @period 0 0.25 @duration 0 1.5 @play 0"},
  };
  const SourcesChange cases[] = {{"no change", 0},
                                 {"the audio track id set again", 1},
                                 {"the audio track replaced by a copy", 2},
                                 {"a buffer added", 3},
                                 {"the audio track replaced three times", 4}};
  for (const auto &player : players) {
    std::vector<float> reference;
    for (const SourcesChange &c : cases) {
      SCOPED_TRACE(std::string(player[0]) + ", " + c.name);
      t_object *x = make(player[0], player[1]);
      ASSERT_NE(x, nullptr);
      send(x, "position 4000");
      maxapi_host::run_pending();
      // The build of the DSP set-up is taken over before the grains start.
      ASSERT_TRUE(maxapi_host::dsp_start());
      maxapi_host::dsp_run_blocks(8);
      send(x, "play 1");
      SourcesChanger changer{slot, x, &audio, c.kind, nullptr, 0};
      changer.clock = clock_new(&changer, reinterpret_cast<method>(changeSources));
      clock_fdelay(changer.clock, changeDelays(c.kind)[0]);
      WorkPerCall work{x, 0, {}};
      maxapi_host::dsp_set_perform_hook(countWork, &work);
      const auto ch = run(5.0);
      maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
      object_free(changer.clock);
      ASSERT_EQ(ch.size(), 1u);
      EXPECT_EQ(changer.step, changesOf(c.kind) + 1);
      // At most seven grains sound in a call (six, and one starting), each
      // rendering at most the call's 64 frames; the one starting also renders
      // the 128 frames a grain keeps ahead.
      ASSERT_FALSE(work.calls.empty());
      EXPECT_LE(*std::max_element(work.calls.begin(), work.calls.end()), 7 * 64 + 128);
      int64_t total = 0;
      for (int64_t f : work.calls)
        total += f;
      EXPECT_GT(total, 20LL * 44100) << "the grains were rendered";
      EXPECT_EQ(work.held, c.kind != 0);
      if (c.kind == 4) {
        EXPECT_GE(work.mostHeld, 2) << "replaced blocks held at once";
      }
      if (c.kind == 0) {
        reference = ch[0];
        double energy = 0;
        for (float v : reference)
          energy += static_cast<double>(v) * v;
        EXPECT_GT(energy / reference.size(), 0.05) << "the grains sound";
      } else {
        ASSERT_EQ(ch[0].size(), reference.size());
        double most = 0;
        for (size_t i = 0; i < reference.size(); ++i)
          most = std::max(most, static_cast<double>(std::fabs(ch[0][i] - reference[i])));
        EXPECT_LE(most, 1e-6) << "the output is the one without the change";
        // The replaced blocks are handed back once their grains end (by 4.5 s).
        EXPECT_EQ(rec(x)->heldSources, nullptr);
      }
      drop(x);
      if (c.kind == 3)
        kelo_setNumBuffers(slot, 1);
      kelo_removeTrack(slot, kelo_getTrackIndex(slot, gensym("extra")));
    }
  }
}

TEST_F(SynthTest, LongGrainsSoundOutWhileTheMainThreadRebuildsMeanwhile)
{
  // The audio thread runs on its own while the main thread replaces the audio
  // track by copies of its samples, each rebuild retiring the block that the
  // grains of up to 2 s may still read: whatever the interleaving, no call
  // renders more than a block of each grain and no freed track is read.
  std::vector<float> audio(88200);
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 330.0 * i / 44100.0));
  container("rebuilt", audio);
  t_object *x = make("mc.kelo.granular~", "1 rebuilt @period 100 0 @duration 2000 0 "
                                          "@positionvar 0");
  ASSERT_NE(x, nullptr);
  send(x, "position 1000");
  maxapi_host::run_pending();
  MostWorkPerCall work{x};
  maxapi_host::dsp_set_perform_hook(countMostWork, &work);
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  SourcesChanger changer{slot, x, &audio, 2, nullptr, 0};
  const long start = maxapi_host::dsp_blocks_done();
  for (int i = 0; i < 200 || maxapi_host::dsp_blocks_done() - start < 3000; ++i) {
    changer.step = 0;
    changeSources(&changer);
    maxapi_host::run_pending();
  }
  maxapi_host::dsp_stop();
  maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
  EXPECT_GE(work.calls, 3000);
  // At most 21 grains sound at once (20, and one starting, which also renders
  // the 128 frames a grain keeps ahead).
  EXPECT_LE(work.most, 21 * 64 + 128);
  EXPECT_GT(work.most, 0) << "grains were rendered";
}

TEST_F(SynthTest, GranularPlaysTheNewSamplesOfItsOwnBuffer)
{
  // A change of the played buffer itself: grains already made sound out, the
  // next ones read the new samples (here silence).
  std::vector<float> sine(88200);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 300.0 * i / 44100.0));
  container("changing", sine);
  t_object *x = make("mc.kelo.granular~", "1 changing @period 10 0 @duration 50 0 @positionvar 0");
  ASSERT_NE(x, nullptr);
  send(x, "position 500");
  maxapi_host::run_pending();
  struct Silencer {
    void *slot;
    void *clock;
  } s{slot, nullptr};
  s.clock = clock_new(&s, reinterpret_cast<method>(+[](Silencer *z) {
    KeLoTrkSt *t = kelo_getTrack(z->slot, 0, kelo_getTrackIndex(z->slot, gensym("audio")));
    for (int i = 0; i < t->size; ++i)
      t->mxData[i] = 0.0f;
    keloTrk_changed(t);
    keloTrk_release(t);
  }));
  clock_fdelay(s.clock, 500.0);
  const auto ch = run(1.0);
  object_free(s.clock);
  ASSERT_EQ(ch.size(), 1u);
  const std::vector<double> rms = rmsPerTenth(ch[0]);
  ASSERT_EQ(rms.size(), 10u);
  for (size_t t = 1; t < 5; ++t)
    EXPECT_GT(rms[t], 0.3) << 100 * t << " ms";
  // The last grains made before the change end within 100 ms.
  for (size_t t = 6; t < 10; ++t)
    EXPECT_EQ(rms[t], 0.0) << 100 * t << " ms";
}

TEST_F(SynthTest, ResampledCopyMadeWhenTheContainerComesAfterAudioStarts)
{
  // A 48 kHz track resampled to the audio rate ("resampleaudioinput 1"): the
  // copy is made whenever the player may lack it, not only after a change of
  // the container, so that it plays once the container is found or the
  // attribute is turned on while audio runs.
  box = make("kelo", "late");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(keloRef_connect(&slot, nullptr, gensym("late")), 0);
  const int frames = 96000;
  ASSERT_EQ(kelo_addTrackEmpty(slot, -1, gensym("audio"), frames, 1, 1, 0, 0, 0), 0);
  KeLoTrkSt *t = kelo_getTrack(slot, 0, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(keloTrk_insert(t, -1, frames, 0.0), frames);
  for (int i = 0; i < frames; ++i)
    t->mxData[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 300.0 * i / 48000.0));
  keloTrk_setSampleRate(t, 48000.0);
  keloTrk_changed(t);
  keloTrk_release(t);
  const std::string grains = " @period 10 0 @duration 20 0 @positionvar 0";
  struct Case {
    const char *what, *args, *whileRunning;
  } cases[] = {
      {"audio on before the container is found", "1 late @resampleaudioinput 1", nullptr},
      {"turned on while audio runs", "1 late @resampleaudioinput 0", "resampleaudioinput 1"},
      {"container named while audio runs", "1 @resampleaudioinput 1", "keloname late"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    t_object *x = make("mc.kelo.granular~", c.args + grains);
    ASSERT_NE(x, nullptr);
    if (c.whileRunning)
      maxapi_host::run_pending();
    send(x, "position 500");
    ASSERT_TRUE(maxapi_host::dsp_start());
    if (c.whileRunning) {
      maxapi_host::dsp_run_blocks(10);
      send(x, c.whileRunning);
    }
    const auto ch = run(0.5);
    ASSERT_EQ(ch.size(), 1u);
    double e = 0;
    const size_t from = ch[0].size() / 2;
    for (size_t i = from; i < ch[0].size(); ++i)
      e += ch[0][i] * ch[0][i];
    EXPECT_GT(std::sqrt(e / static_cast<double>(ch[0].size() - from)), 0.1);
    drop(x);
  }
}
