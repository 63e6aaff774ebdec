// Every perform call of the granular and concatenative players timed on its
// own through the layer's signal chain (64-frame blocks at 44.1 kHz), over a
// 48 kHz container sound of 30 s with 10 markers 3 s apart, and long grains
// (5 s and 20 s) from a 62 s buffer~, ring track or track: averages hide the
// blocks in which a long segment starts, so the counters are the largest
// call, the 99.9th percentile and the calls over half the block's deadline
// (1.45 ms), beside the median. Each call is timed on the wall clock and on
// the thread's CPU clock: on a loaded machine the wall time of a call also
// holds the time the thread waited, its CPU time is the call's own work.
#include "ext.h"
#include "ext_buffer.h"
#include "kelobinding/keloExt.h"
#include "kelosynth/keloLirra.h"
#include "maxapi_dsp.h"
#include "maxapi_host.h"
#include "perform_timing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr long kBlock = 64;
constexpr double kDeadlineUs = 1e6 * kBlock / kRate;

// A container "bench" with a 30 s 48 kHz track "audio" and a track "markers"
// of 10 markers 3 s apart (or `markers` markers evenly spread).
void makeContainer(void **slot, int markers)
{
  if (keloExt_init() != 0 || keloRef_connect(slot, nullptr, gensym("bench")) != 0 || !*slot)
    return;
  const int frames = 30 * 48000;
  kelo_addTrackEmpty(*slot, -1, gensym("audio"), frames, 1, 1, 0, 0, 0);
  KeLoTrkSt *t = kelo_getTrack(*slot, 0, kelo_getTrackIndex(*slot, gensym("audio")));
  if (t) {
    keloTrk_insert(t, -1, frames, 0.0);
    for (int i = 0; i < frames; ++i)
      t->mxData[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220.0 * i / 48000.0) +
                                        0.1 * std::sin(2 * M_PI * 3150.0 * i / 48000.0));
    keloTrk_setSampleRate(t, 48000.0);
    keloTrk_changed(t);
    keloTrk_release(t);
  }
  kelo_addTrackEmpty(*slot, -1, gensym("markers"), markers, 1, 1, 0, 1, 0);
  KeLoTrkSt *m = kelo_getTrack(*slot, 0, kelo_getTrackIndex(*slot, gensym("markers")));
  if (m) {
    keloTrk_insert(m, -1, markers, 0.0);
    for (int i = 0; i < markers; ++i) {
      m->timeTags[i] = 30000.0 * i / markers;
      m->mxData[i] = 0.0f;
    }
    keloTrk_changed(m);
    keloTrk_release(m);
  }
}

struct Timing {
  t_object *player = nullptr;
  std::chrono::steady_clock::time_point begin;
  double cpuBegin = 0;
  std::vector<double> us, cpuUs;
  // Squares of the output summed over every channel and frame: the work was
  // really done.
  double squares = 0;
  long frames = 0;
};

void timePerform(t_object *x, bool begin, void *user)
{
  Timing *t = static_cast<Timing *>(user);
  if (x != t->player)
    return;
  if (begin) {
    t->cpuBegin = bench::threadCpuUs();
    t->begin = std::chrono::steady_clock::now();
  } else {
    const auto end = std::chrono::steady_clock::now();
    t->cpuUs.push_back(bench::threadCpuUs() - t->cpuBegin);
    t->us.push_back(std::chrono::duration<double, std::micro>(end - t->begin).count());
    const KeLoLirraSt *r = reinterpret_cast<const KeLoLirraSt *>(x);
    for (int c = 0; c < r->numOutputs; ++c)
      for (long i = 0; i < kBlock && r->outputPtrs[c]; ++i)
        t->squares += r->outputPtrs[c][i] * r->outputPtrs[c][i];
    t->frames += kBlock * r->numOutputs;
  }
}

// The sound of the long-grain settings: 62 s at 44.1 kHz.
constexpr int kLongFrames = 62 * 44100;
float longSound(int i)
{
  return static_cast<float>(0.3 * std::sin(2 * M_PI * 220.0 * i / kRate) +
                            0.1 * std::sin(2 * M_PI * 3150.0 * i / kRate));
}

// Where the long-grain settings play from: a buffer~ "cb" of the container
// "cb" (which has no audio track), the container's audio track made a ring
// (recorded live), or its plain audio track.
enum class Long { buffer, ring, track };

// The container "cb" for a long-grain setting, with a track "markers" of
// markers 20 s apart (ms).
t_object *makeLongSource(Long kind, void **slot, t_object **buffer)
{
  t_object *box = maxapi_host::create("kelo", "cb");
  if (!box || keloExt_init() != 0 || keloRef_connect(slot, nullptr, gensym("cb")) != 0 || !*slot)
    return box;
  if (kind == Long::buffer) {
    *buffer = maxapi_host::create("buffer~", "cb 62000 1");
    if (float *s = *buffer ? buffer_locksamples(*buffer) : nullptr) {
      const long n = static_cast<long>(buffer_getframecount(*buffer));
      for (long i = 0; i < n; ++i)
        s[i] = longSound(static_cast<int>(i));
      buffer_unlocksamples(*buffer);
    }
  } else {
    kelo_addTrackEmpty(*slot, -1, gensym("audio"), kLongFrames, 1, 1, 0, 0, 0);
    KeLoTrkSt *t = kelo_getTrack(*slot, 0, kelo_getTrackIndex(*slot, gensym("audio")));
    if (t) {
      keloTrk_insert(t, -1, kLongFrames, 0.0);
      for (int i = 0; i < kLongFrames; ++i)
        t->mxData[i] = longSound(i);
      keloTrk_setSampleRate(t, kRate);
      keloTrk_changed(t);
      keloTrk_release(t);
    }
    if (kind == Long::ring)
      maxapi_host::send(box, 0, "setattribute 1 audio @ring 1");
  }
  kelo_addTrackEmpty(*slot, -1, gensym("markers"), 4, 1, 1, 0, 1, 0);
  KeLoTrkSt *m = kelo_getTrack(*slot, 0, kelo_getTrackIndex(*slot, gensym("markers")));
  if (m) {
    keloTrk_insert(m, -1, 4, 0.0);
    for (int i = 0; i < 4; ++i) {
      m->timeTags[i] = 20000.0 * i;
      m->mxData[i] = 0.0f;
    }
    keloTrk_changed(m);
    keloTrk_release(m);
  }
  return box;
}

// One setting: the player's class and arguments, a message sent once audio
// runs, the marker count of the container and, when not 0, the blocks between
// rebuilds of the player's sources (its audio track set again, the build run
// on the main thread between blocks). A long-grain setting plays from the
// container "cb" instead (`markers` unused).
void runSetting(benchmark::State &state, const char *cls, const char *args, const char *message,
                int markers, int rebuildEvery = 0, const Long *longSource = nullptr)
{
  maxapi_host::set_setting("dsp.samplerate", "44100");
  maxapi_host::set_setting("dsp.vectorsize", "64");
  void *slot = nullptr;
  t_object *buffer = nullptr;
  t_object *box = nullptr;
  if (longSource) {
    box = makeLongSource(*longSource, &slot, &buffer);
  } else {
    box = maxapi_host::create("kelo", "bench");
    makeContainer(&slot, markers);
  }
  Timing timing;
  timing.player = maxapi_host::create(cls, args);
  if (!box || !slot || !timing.player || (longSource && *longSource == Long::buffer && !buffer)) {
    state.SkipWithError("cannot set up the player");
    return;
  }
  maxapi_host::run_pending();
  maxapi_host::dsp_start();
  if (message)
    maxapi_host::send(timing.player, 0, message);
  maxapi_host::dsp_run_blocks(4);
  timing.us.reserve(1 << 20);
  timing.cpuUs.reserve(1 << 20);
  maxapi_host::dsp_set_perform_hook(timePerform, &timing);
  long block = 0;
  for (auto _ : state) {
    if (rebuildEvery > 0 && ++block % rebuildEvery == 0)
      maxapi_host::send(timing.player, 0, "audio audio");
    maxapi_host::dsp_run_blocks(1);
  }
  maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
  maxapi_host::dsp_stop();
  maxapi_host::destroy(timing.player);
  keloRef_connect(&slot, nullptr, nullptr);
  maxapi_host::destroy(box);
  if (buffer)
    maxapi_host::destroy(buffer);
  if (timing.us.empty())
    return;
  bench::reportCallTimes(state, timing.us, "", kDeadlineUs);
  bench::reportCallTimes(state, timing.cpuUs, "cpu_", kDeadlineUs);
  state.counters["rms"] = timing.frames ? std::sqrt(timing.squares / timing.frames) : 0.0;
}

// 20 s of blocks per run: several segment starts of every setting.
constexpr int kBlocks = static_cast<int>(20 * kRate / kBlock);

void BM_Concat8ResampledFiltered(benchmark::State &state)
{
  runSetting(state, "mc.kelo.concat~",
             "8 bench markers @period 0 0.1 @duration 0 2 @resampling 300 @resamplingvar 600 "
             "@filtermode lp @filterfreq 3000",
             nullptr, 10);
}
BENCHMARK(BM_Concat8ResampledFiltered)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

void BM_Concat2Plain(benchmark::State &state)
{
  runSetting(state, "mc.kelo.concat~", "2 bench markers @period 0 0.1", nullptr, 10);
}
BENCHMARK(BM_Concat2Plain)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

void BM_ConcatAligned(benchmark::State &state)
{
  runSetting(state, "kelo.concat~", "2 bench markers @aligned 1", "position 30000 30000", 10);
}
BENCHMARK(BM_ConcatAligned)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

void BM_ConcatAligned1000Markers(benchmark::State &state)
{
  runSetting(state, "kelo.concat~", "2 bench markers @aligned 1", "position 30000 30000", 1000);
}
BENCHMARK(BM_ConcatAligned1000Markers)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

// Segments of 3 s starting every 300 ms (ten sound at once) while the
// sources are rebuilt every 500 ms: the grains sounding go on from the block
// they started with.
void BM_ConcatLongSegmentsRebuilt(benchmark::State &state)
{
  runSetting(state, "mc.kelo.concat~", "2 bench markers @period 0 0.1 @duration 0 1", nullptr, 10,
             static_cast<int>(0.5 * kRate / kBlock));
}
BENCHMARK(BM_ConcatLongSegmentsRebuilt)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

void BM_Granular500Grains(benchmark::State &state)
{
  runSetting(state, "mc.kelo.granular~",
             "2 bench @period 0.1 0 @duration 50 0 @positionvar 500 @filtermode lp",
             "position 5000", 10);
}
BENCHMARK(BM_Granular500Grains)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

void BM_GranularWithoutAudioTrack(benchmark::State &state)
{
  runSetting(state, "mc.kelo.granular~", "2 bench @audio nosuchtrack @period 2 0 @duration 20 0",
             nullptr, 10);
}
BENCHMARK(BM_GranularWithoutAudioTrack)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

// Long grains from a buffer~, a ring track and (the control) a plain track:
// 30 s each, so that every setting starts several grains or segments.
constexpr int kLongBlocks = static_cast<int>(30 * kRate / kBlock);

void longSetting(benchmark::State &state, Long kind, const char *cls, const char *args)
{
  runSetting(state, cls, args, nullptr, 0, 0, &kind);
}

constexpr const char *kGrains5s = "2 cb @period 2000 0 @duration 5000 0";
constexpr const char *kGrains5sFiltered = "2 cb @period 2000 0 @duration 5000 0 "
                                          "@filtermode lowpass @filterfreq 3000 @resampling 300";
constexpr const char *kGrains20s = "2 cb @maxduration 20000 @period 5000 0 @duration 20000 0";
constexpr const char *kSegments20s = "2 cb markers @period 0 1 @maxduration 20000";

void BM_LongBufferGrains(benchmark::State &state)
{
  longSetting(state, Long::buffer, "mc.kelo.granular~", kGrains5s);
}
BENCHMARK(BM_LongBufferGrains)->Iterations(kLongBlocks)->Unit(benchmark::kMicrosecond);

void BM_LongRingGrains(benchmark::State &state)
{
  longSetting(state, Long::ring, "mc.kelo.granular~", kGrains5s);
}
BENCHMARK(BM_LongRingGrains)->Iterations(kLongBlocks)->Unit(benchmark::kMicrosecond);

void BM_LongBufferGrainsFilteredTransposed(benchmark::State &state)
{
  longSetting(state, Long::buffer, "mc.kelo.granular~", kGrains5sFiltered);
}
BENCHMARK(BM_LongBufferGrainsFilteredTransposed)
    ->Iterations(kLongBlocks)
    ->Unit(benchmark::kMicrosecond);

void BM_LongBufferGrains20s(benchmark::State &state)
{
  longSetting(state, Long::buffer, "mc.kelo.granular~", kGrains20s);
}
BENCHMARK(BM_LongBufferGrains20s)->Iterations(kLongBlocks)->Unit(benchmark::kMicrosecond);

void BM_LongRingGrains20s(benchmark::State &state)
{
  longSetting(state, Long::ring, "mc.kelo.granular~", kGrains20s);
}
BENCHMARK(BM_LongRingGrains20s)->Iterations(kLongBlocks)->Unit(benchmark::kMicrosecond);

void BM_LongBufferSegments20s(benchmark::State &state)
{
  longSetting(state, Long::buffer, "mc.kelo.concat~", kSegments20s);
}
BENCHMARK(BM_LongBufferSegments20s)->Iterations(kLongBlocks)->Unit(benchmark::kMicrosecond);

void BM_LongTrackGrainsControl(benchmark::State &state)
{
  longSetting(state, Long::track, "mc.kelo.granular~", kGrains5s);
}
BENCHMARK(BM_LongTrackGrainsControl)->Iterations(kLongBlocks)->Unit(benchmark::kMicrosecond);

void BM_LongTrackGrains20sControl(benchmark::State &state)
{
  longSetting(state, Long::track, "mc.kelo.granular~", kGrains20s);
}
BENCHMARK(BM_LongTrackGrains20sControl)->Iterations(kLongBlocks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
