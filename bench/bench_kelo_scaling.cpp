// How the container box's costs grow: each operation runs from a fresh "kelo"
// box at three sizes ten times apart, and the counter "slope" is the
// least-squares slope of log(time) against log(size): 1 for work that grows
// linearly, 2 for work that grows with the square. The counters "small",
// "middle" and "large" are the three times in seconds, each the fastest of up
// to three runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "ext.h"
#include "maxapi_host.h"

#include "scratch.h"

namespace {

const std::string &scratch()
{
  return bench::scratchFolder("bench_kelo_scaling");
}

// A folder of n small text files (two frames of three values each), made once.
std::string textFolder(int n)
{
  const std::string dir = scratch() + "/texts" + std::to_string(n);
  if (std::filesystem::exists(dir))
    return dir;
  std::filesystem::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%06d.txt", i);
    if (FILE *f = std::fopen((dir + name).c_str(), "w")) {
      std::fprintf(f, "%d 1.5 2.5\n%d 1.6 2.6\n", i, i + 1);
      std::fclose(f);
    }
  }
  return dir;
}

// Seconds that `run` takes on a fresh box; preparing and freeing the box are
// not counted.
double timeOnFreshBox(const std::function<void(t_object *)> &run)
{
  t_object *box = maxapi_host::create("kelo", "scaling");
  if (!box)
    return NAN;
  const auto start = std::chrono::steady_clock::now();
  run(box);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  maxapi_host::destroy(box);
  maxapi_host::clear_console();
  maxapi_host::clear_outlet_messages();
  return s;
}

double logLogSlope(const std::vector<int> &sizes, const std::vector<double> &seconds)
{
  double mx = 0, my = 0;
  const double n = (double)sizes.size();
  for (size_t i = 0; i < sizes.size(); ++i) {
    mx += std::log((double)sizes[i]) / n;
    my += std::log(seconds[i]) / n;
  }
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const double dx = std::log((double)sizes[i]) - mx;
    sxy += dx * (std::log(seconds[i]) - my);
    sxx += dx * dx;
  }
  return sxy / sxx;
}

void sweep(benchmark::State &state, const std::vector<int> &sizes,
           const std::function<void(t_object *, int)> &run)
{
  std::vector<double> seconds;
  for (auto _ : state) {
    seconds.clear();
    timeOnFreshBox([&](t_object *box) { run(box, sizes[0]); }); // warms up
    for (int n : sizes) {
      // the fastest of up to three runs, while they take less than a second together
      double best = INFINITY, spent = 0;
      for (int k = 0; k < 3 && spent < 1.0; ++k) {
        const double s = timeOnFreshBox([&](t_object *box) { run(box, n); });
        best = std::min(best, s);
        spent += s;
      }
      seconds.push_back(best);
    }
  }
  state.counters["small"] = seconds[0];
  state.counters["middle"] = seconds[1];
  state.counters["large"] = seconds[2];
  state.counters["slope"] = logLogSlope(sizes, seconds);
}

void BM_SetNumBuffersAndBack(benchmark::State &state)
{
  sweep(state, {1000, 10000, 100000}, [](t_object *box, int n) {
    maxapi_host::send(box, 0, "setnumbuffers " + std::to_string(n));
    maxapi_host::send(box, 0, "setnumbuffers 1");
  });
}

// A million buffers and back to one, in seconds (counter "seconds").
void BM_SetNumBuffersMillionAndBack(benchmark::State &state)
{
  double seconds = 0;
  for (auto _ : state)
    seconds = timeOnFreshBox([](t_object *box) {
      maxapi_host::send(box, 0, "setnumbuffers 1000000");
      maxapi_host::send(box, 0, "setnumbuffers 1");
    });
  state.counters["seconds"] = seconds;
}

void BM_AddBuffer(benchmark::State &state)
{
  sweep(state, {1000, 10000, 100000}, [](t_object *box, int n) {
    for (int i = 0; i < n; ++i)
      maxapi_host::send(box, 0, "addbuffer");
  });
}

void BM_AddTrack(benchmark::State &state)
{
  sweep(state, {1000, 10000, 100000}, [](t_object *box, int n) {
    for (int i = 1; i <= n; ++i)
      maxapi_host::send(box, 0, "addtrack 1 t" + std::to_string(i) + " 10 1 1");
  });
}

void readFolder(benchmark::State &state, const std::vector<int> &sizes, const std::string &options)
{
  for (int n : sizes)
    textFolder(n);
  sweep(state, sizes, [&](t_object *box, int n) {
    maxapi_host::send(box, 0, "readfolder " + textFolder(n) + " @type text" + options);
  });
}

// Every file a buffer with one track of the given name.
void BM_ReadFolderNamed(benchmark::State &state)
{
  readFolder(state, {100, 1000, 10000}, " @name x");
}

// Every file a buffer and a track of its own.
void BM_ReadFolderUnnamed(benchmark::State &state)
{
  readFolder(state, {100, 1000, 10000}, "");
}

BENCHMARK(BM_SetNumBuffersAndBack)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SetNumBuffersMillionAndBack)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AddBuffer)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AddTrack)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadFolderNamed)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadFolderUnnamed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
