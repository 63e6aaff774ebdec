// The cost of the container box's `append`: 100 000 messages "append 1 1 v",
// a frame each, into a track of 100 000 frames of a fresh "kelo" box; and of
// its `remove`: the same appends, then 100 000 messages "remove 1 1 k", the
// last frame each. Counters "seconds" (the fastest of the iterations, for the
// 100 000) and "ns_per_append" / "ns_per_remove". Run with MAXAPI_EXTERNALS naming another build's externals
// folder to time that build's container with the same program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ext.h"
#include "maxapi_host.h"

namespace {

constexpr int kFrames = 100000;

// A fresh box whose track 1 has room for kFrames frames; null, the run
// skipped, when there is no box.
t_object *newBox(benchmark::State &state, const char *name)
{
  t_object *box = maxapi_host::create("kelo", name);
  if (!box) {
    state.SkipWithError("no kelo box");
    return nullptr;
  }
  maxapi_host::send(box, 0, "addtrack 1 t " + std::to_string(kFrames) + " 1 1");
  return box;
}

// kFrames messages "append 1 1 k", k from 0.
void appendAll(t_object *box, t_symbol *append)
{
  t_atom a[3];
  atom_setlong(&a[0], 1);
  atom_setlong(&a[1], 1);
  for (int k = 0; k < kFrames; ++k) {
    atom_setfloat(&a[2], (double)k);
    maxapi_host::send(box, 0, append, 3, a);
  }
}

void BM_Append100000Frames(benchmark::State &state)
{
  double best = INFINITY;
  t_symbol *append = gensym("append");
  for (auto _ : state) {
    state.PauseTiming();
    t_object *box = newBox(state, "appends");
    if (!box)
      return;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    appendAll(box, append);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    maxapi_host::destroy(box);
    maxapi_host::clear_console();
    state.ResumeTiming();
  }
  state.counters["seconds"] = best;
  state.counters["ns_per_append"] = best * 1e9 / kFrames;
}
BENCHMARK(BM_Append100000Frames)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Remove100000Frames(benchmark::State &state)
{
  double best = INFINITY;
  t_symbol *append = gensym("append"), *remove = gensym("remove");
  for (auto _ : state) {
    state.PauseTiming();
    t_object *box = newBox(state, "removes");
    if (!box)
      return;
    appendAll(box, append);
    t_atom a[3];
    atom_setlong(&a[0], 1);
    atom_setlong(&a[1], 1);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int k = kFrames - 1; k >= 0; --k) {
      atom_setlong(&a[2], k);
      maxapi_host::send(box, 0, remove, 3, a);
    }
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    maxapi_host::destroy(box);
    maxapi_host::clear_console();
    state.ResumeTiming();
  }
  state.counters["seconds"] = best;
  state.counters["ns_per_remove"] = best * 1e9 / kFrames;
}
BENCHMARK(BM_Remove100000Frames)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
