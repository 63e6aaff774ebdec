// Spring relaxation space: loading (rank placement and triangulation) and one
// relaxation iteration for 1000 ... 20000 points, and the Delaunay
// triangulation alone against scipy.spatial.Delaunay on the same points,
// timed by the child interpreter itself; the counter "ratio" is ours over
// scipy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "tensa/TenSa.h"

namespace {

// Returns n points as x, y pairs in [0, 1). The generator is seeded anew on each call, so every
// benchmark here gets the same points for the same n.
std::vector<float> randomPoints(int n)
{
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> v(2 * static_cast<size_t>(n));
  for (float &x : v)
    x = u(gen);
  return v;
}

void BM_SetPoints(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> p = randomPoints(n);
  TenSaSpace::Square region(1, 20, 20);
  TenSaSpace::TenSa space;
  // The same space is reloaded on each pass, so its set-up is not part of the time.
  for (auto _ : state)
    space.set_points(n, 2, p.data(), &region, true);
  state.counters["bars"] = static_cast<double>(space.get_edges().size());
}
BENCHMARK(BM_SetPoints)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

void BM_Update(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> p = randomPoints(n);
  TenSaSpace::Square region(1, 20, 20);
  TenSaSpace::TenSa space;
  for (auto _ : state) {
    // Reloading puts the points back at their start, so each timed update is the first iteration
    // after loading and not a later one on an already relaxed layout. The pause keeps the loading
    // out of the result.
    state.PauseTiming();
    space.set_points(n, 2, p.data(), &region, true);
    state.ResumeTiming();
    space.update();
  }
}
BENCHMARK(BM_Update)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TriangulationVsScipy(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> p = randomPoints(n);
  std::vector<hed::Node> nodes;
  for (int k = 0; k < n; ++k)
    nodes.emplace_back(p[2 * k], p[2 * k + 1], 0.0, k);
  // Pointers are taken only after the last emplace_back, since growth of the vector would move the
  // nodes.
  std::vector<hed::Node *> ptrs;
  for (auto &node : nodes)
    ptrs.push_back(&node);
  hed::Triangulation t;
  double total = 0;
  long runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    t.createDelaunay(ptrs.begin(), ptrs.end());
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only createDelaunay is between the clock readings. The same seconds are summed in total for
    // the ratio.
    state.SetIterationTime(s);
    total += s;
    ++runs;
  }
  // scipy on the same float32 points, through a file the child reads.
  char path[] = "/tmp/bench_tensa_XXXXXX";
  // If no file can be made, scipy stays at -1 and both scipy counters are left out.
  const int fd = mkstemp(path);
  double scipy = -1;
  if (fd >= 0) {
    std::FILE *f = fdopen(fd, "wb");
    std::fwrite(p.data(), sizeof(float), p.size(), f);
    // Closing flushes the data and must come before the child starts, or it could read a short
    // file.
    std::fclose(f);
    // The child widens the floats to double, which is exact. autorange returns the loop count k
    // and the total time t, so t / k is seconds per triangulation.
    const std::string cmd =
        std::string("/usr/bin/python3 -c \"import numpy as np, timeit, sys\n"
                    "from scipy.spatial import Delaunay\n"
                    "p = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)"
                    ".reshape(-1, 2)\n"
                    "k, t = timeit.Timer(lambda: Delaunay(p)).autorange()\n"
                    "print(t / k)\" ") +
        path;
    if (std::FILE *pipe = popen(cmd.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf", &scipy) != 1)
        scipy = -1;
      // pclose waits for the child to end, so the file can be removed after it.
      pclose(pipe);
    }
    std::remove(path);
  }
  state.counters["triangles"] = static_cast<double>(t.getLeadingEdges().size());
  if (scipy > 0 && runs > 0) {
    state.counters["scipy_ms"] = scipy * 1e3;
    // Mean seconds per run over scipy's seconds: 0.2 s in 10 runs against 0.01 s gives 2, that is,
    // twice as slow.
    state.counters["ratio"] = total / runs / scipy;
  }
}
BENCHMARK(BM_TriangulationVsScipy)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
