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

// Times `timed` on a fresh box each iteration, after `before` (untimed):
// counters "seconds" (the fastest) and `perMessage`, in ns a message.
template <class Before, class Timed>
void timeOnFreshBoxes(benchmark::State &state, const char *name, Before before, Timed timed,
                      const char *perMessage)
{
  double best = INFINITY;
  for (auto _ : state) {
    state.PauseTiming();
    t_object *box = newBox(state, name);
    if (!box)
      return;
    before(box);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    timed(box);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    maxapi_host::destroy(box);
    maxapi_host::clear_console();
    state.ResumeTiming();
  }
  state.counters["seconds"] = best;
  state.counters[perMessage] = best * 1e9 / kFrames;
}

void BM_Append100000Frames(benchmark::State &state)
{
  t_symbol *append = gensym("append");
  timeOnFreshBoxes(
      state, "appends", [](t_object *) {}, [append](t_object *box) { appendAll(box, append); },
      "ns_per_append");
}
BENCHMARK(BM_Append100000Frames)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Remove100000Frames(benchmark::State &state)
{
  t_symbol *append = gensym("append"), *remove = gensym("remove");
  timeOnFreshBoxes(
      state, "removes", [append](t_object *box) { appendAll(box, append); },
      [remove](t_object *box) {
        t_atom a[3];
        atom_setlong(&a[0], 1);
        atom_setlong(&a[1], 1);
        for (int k = kFrames - 1; k >= 0; --k) {
          atom_setlong(&a[2], k);
          maxapi_host::send(box, 0, remove, 3, a);
        }
      },
      "ns_per_remove");
}
BENCHMARK(BM_Remove100000Frames)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
