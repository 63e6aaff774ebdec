// Edits of a long track while "kelo.additive~" plays it, the audio on a thread
// of its own: a partials track of 1e6 frames (2 rows x 4 columns at 100 Hz,
// room for 1000 more) and 1000 `set`s of one frame (every other one among the
// first frames, the others anywhere in the track) or 1000 `append`s of a
// frame (also to the track made a ring that has wrapped, 1000 spare frames),
// each sent to the container box on the main thread, which then runs its
// queues (the player's copy of the track is brought up to date there).
// Counters: the time of the 1000 edits ("edits_ms"), the largest and the
// median edit, the frames the player copied per edit, and every perform call
// of the player while the edits run, timed on its own on the wall clock and
// on the thread's CPU clock: the largest, the 99.9th percentile, the median
// and the calls over half the 64-frame deadline (1.45 ms).
#include "kelobinding/keloExt.h"
#include "maxapi_dsp.h"
#include "maxapi_host.h"
#include "perform_timing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

std::atomic<long long> copiedFrames{0};

// The frames kelo.additive~ copies from its tracks are counted here (the
// external calls this when the program defines it).
extern "C" __attribute__((visibility("default"))) void keloAdditive_framesCopied(long long frames)
{
  copiedFrames += frames;
}

namespace {

constexpr double kRate = 44100.0;
constexpr long kBlock = 64;
constexpr double kDeadlineUs = 1e6 * kBlock / kRate;
constexpr int kFrames = 1000000, kEdits = 1000;

// Perform calls of the player, timed on the audio thread into room reserved
// before (calls past it are not timed).
struct Timing {
  t_object *player = nullptr;
  std::chrono::steady_clock::time_point begin;
  double cpuBegin = 0;
  std::vector<double> us, cpuUs;
  std::atomic<bool> on{false};
  bool begun = false; // the call under way is timed
};

void timePerform(t_object *x, bool begin, void *user)
{
  Timing *t = static_cast<Timing *>(user);
  if (x != t->player)
    return;
  if (begin) {
    t->begun = t->on.load(std::memory_order_acquire) && t->us.size() < t->us.capacity();
    t->cpuBegin = bench::threadCpuUs();
    t->begin = std::chrono::steady_clock::now();
  } else if (t->begun) {
    const auto end = std::chrono::steady_clock::now();
    t->cpuUs.push_back(bench::threadCpuUs() - t->cpuBegin);
    t->us.push_back(std::chrono::duration<double, std::micro>(end - t->begin).count());
  }
}

// One run of 1000 edits, the message of edit k given by `edit`; with `ring`,
// the track is first made a ring of 1e6 frames (1000 spare) that has wrapped.
void runEdits(benchmark::State &state, std::string (*edit)(int k), bool ring = false)
{
  maxapi_host::set_setting("dsp.samplerate", "44100");
  maxapi_host::set_setting("dsp.vectorsize", "64");
  for (auto _ : state) {
    t_object *box = maxapi_host::create("kelo", "bench");
    void *slot = nullptr;
    if (!box || keloExt_init() != 0 || keloRef_connect(&slot, nullptr, gensym("bench")) != 0 ||
        !slot) {
      state.SkipWithError("cannot make the container");
      return;
    }
    for (const char *m : {"addtrack 1 partials 1001000 4 2 @samplerate 100",
                          "setattribute 1 partials @size 1000000",
                          "setcolumnnames 1 partials Index Frequency Amplitude Phase",
                          "fillmatrix 1 partials 1 440 0.1 0 2 880 0.05 0"})
      maxapi_host::send(box, 0, m);
    if (ring) {
      const int t = kelo_getTrackIndex(slot, gensym("partials"));
      if (kelo_replaceTrack(slot, 0, t, kFrames, 4, 2, 0, 0, 0, 1000) < 0) {
        state.SkipWithError("cannot make the ring");
        return;
      }
      maxapi_host::send(box, 0, "append 1 partials 1 440 0.1 0 2 880 0.05 0");
    }
    Timing timing;
    timing.player = maxapi_host::create("kelo.additive~",
                                        "1 bench partials @windowsize 2048 @speed 1 @playmode 1");
    if (!timing.player) {
      state.SkipWithError("cannot make the player");
      return;
    }
    maxapi_host::run_pending();
    timing.us.reserve(1 << 22);
    timing.cpuUs.reserve(1 << 22);
    maxapi_host::dsp_set_perform_hook(timePerform, &timing);
    maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running);
    // The audio runs before the edits begin.
    const long started = maxapi_host::dsp_blocks_done();
    while (maxapi_host::dsp_blocks_done() - started < 200)
      std::this_thread::yield();
    std::vector<std::string> messages;
    for (int k = 0; k < kEdits; ++k)
      messages.push_back(edit(k));
    std::vector<double> each;
    const long long copiedBefore = copiedFrames.load();
    timing.on.store(true, std::memory_order_release);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &m : messages) {
      const auto t0 = std::chrono::steady_clock::now();
      maxapi_host::send(box, 0, m);
      maxapi_host::run_pending();
      each.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    timing.on.store(false, std::memory_order_release);
    maxapi_host::dsp_stop();
    maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
    state.SetIterationTime(ms * 1e-3);
    state.counters["edits_ms"] = ms;
    state.counters["copied_per_edit"] =
        static_cast<double>(copiedFrames.load() - copiedBefore) / kEdits;
    std::sort(each.begin(), each.end());
    state.counters["edit_largest_us"] = each.back();
    state.counters["edit_median_us"] = each[each.size() / 2];
    state.counters["performs"] = static_cast<double>(timing.us.size());
    bench::reportCallTimes(state, timing.us, "perform_", kDeadlineUs);
    bench::reportCallTimes(state, timing.cpuUs, "perform_cpu_", kDeadlineUs);
    maxapi_host::destroy(timing.player);
    keloRef_connect(&slot, nullptr, nullptr);
    maxapi_host::destroy(box);
    maxapi_host::run_pending();
  }
}

std::string setMessage(int k)
{
  const int frame = k % 2 == 0 ? k / 2 : (k * 7919) % kFrames;
  const int hz = 440 + 4 * (k % 50);
  return "set 1 partials " + std::to_string(frame) + " 1 " + std::to_string(hz) + " 0.1 0 2 " +
         std::to_string(2 * hz) + " 0.05 0";
}

std::string appendMessage(int k)
{
  const int hz = 440 + 4 * (k % 50);
  return "append 1 partials 1 " + std::to_string(hz) + " 0.1 0 2 " + std::to_string(2 * hz) +
         " 0.05 0";
}

void BM_AdditiveSets(benchmark::State &state)
{
  runEdits(state, setMessage);
}
BENCHMARK(BM_AdditiveSets)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdditiveAppends(benchmark::State &state)
{
  runEdits(state, appendMessage);
}
BENCHMARK(BM_AdditiveAppends)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Appends to a full ring: each overwrites its oldest frame.
void BM_AdditiveRingAppends(benchmark::State &state)
{
  runEdits(state, appendMessage, true);
}
BENCHMARK(BM_AdditiveRingAppends)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
