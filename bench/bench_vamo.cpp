// Mapping modules: standardising and normalising one frame against a plain
// loop doing the same arithmetic, and PCA training (N = 20) against
// numpy.linalg.svd(full_matrices=False) on data of the same size, timed by
// numpy itself in a child interpreter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "vamo/VaMoNormalize.h"
#include "vamo/VaMoPca.h"
#include "vamo/VamoStats.h"

namespace {

const unsigned int kWidth = 20;

// End of the chain: it accepts what a module sends on and discards it. Passing values[0] to
// DoNotOptimize counts as a use of the output, so the module's work cannot be dropped as dead
// code. It needs at least one value per call.
class Sink : public TaVo {
public:
  Sink() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *values, unsigned int, unsigned int) override
  {
    benchmark::DoNotOptimize(values[0]);
    return 0;
  }
};

std::vector<float> randomFrames(size_t frames, unsigned int width)
{
  std::mt19937 gen(1);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  std::vector<float> v(frames * width);
  // i % width is the column, so column c gets a standard deviation near c + 1, from 1 to 20 for
  // kWidth. The columns thus need different scaling, and the fixed seed gives every benchmark the
  // same data.
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = dist(gen) * static_cast<float>(1 + i % width);
  return v;
}

// A statistics module trained on 1000 frames of kWidth values.
void trainStats(VamoStats &s, std::vector<float> &data)
{
  TaVoStreamAttributes a;
  a.dims[0] = kWidth;
  TaVoStreamAttributes *attrs[] = {&a};
  const int counts[] = {1000};
  // The block points into data, which must hold at least 1000 * kWidth values and stay alive
  // through train().
  vamo_buffer block{1000, data.data(), nullptr, false, nullptr};
  s.setup(1, 1, counts, attrs);
  s.train(0, 0, 1, &block); // prints its training trace
}

void BM_StatsFrame(benchmark::State &state)
{
  std::vector<float> data = randomFrames(1000, kWidth);
  Sink sink;
  VamoStats s;
  s.setReceiver(&sink);
  // Training comes before the stream is announced and frames are sent, and lies outside the timed
  // loop.
  trainStats(s, data);
  s.streamAttributes(false, 100, 0, kWidth, 1, nullptr, false, 0, 1);
  std::vector<float> frame(data.begin(), data.begin() + kWidth);
  for (auto _ : state)
    s.frames(0, 1, frame.data(), kWidth, 1);
}
BENCHMARK(BM_StatsFrame);

void BM_StatsPlainLoop(benchmark::State &state)
{
  std::vector<float> data = randomFrames(1000, kWidth);
  VamoStats s;
  trainStats(s, data);
  // Copies of the trained figures, kept in double, so the loop reads plain vectors and not the
  // module.
  const std::vector<double> mean = s.model.mean, sd = s.model.std;
  std::vector<float> frame(data.begin(), data.begin() + kWidth), out(kWidth);
  for (auto _ : state) {
    for (unsigned int c = 0; c < kWidth; ++c) {
      double y = frame[c] - mean[c];
      // A column with zero deviation is only centred, which avoids a division by zero. Otherwise 3
      // with mean 1 and deviation 4 gives 0.5.
      if (sd[c] != 0.0)
        y /= sd[c];
      out[c] = static_cast<float>(y);
    }
    benchmark::DoNotOptimize(out.data());
    // Forces the stores to out to happen in every iteration.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StatsPlainLoop);

void BM_NormalizeFrame(benchmark::State &state)
{
  std::vector<float> data = randomFrames(1000, kWidth);
  VamoStats s;
  trainStats(s, data);
  // The statistics module serves only to produce the model; its JSON text is what the normaliser
  // is configured with, before the stream is announced.
  const std::string text = s.model.text();
  Sink sink;
  VaMoNormalize n;
  n.setReceiver(&sink);
  n.modelAttr.setJson(text.c_str());
  n.streamAttributes(false, 100, 0, kWidth, 1, nullptr, false, 0, 1);
  std::vector<float> frame(data.begin(), data.begin() + kWidth);
  for (auto _ : state)
    n.frames(0, 1, frame.data(), kWidth, 1);
}
BENCHMARK(BM_NormalizeFrame);

void BM_NormalizePlainLoop(benchmark::State &state)
{
  std::vector<float> data = randomFrames(1000, kWidth);
  VamoStats s;
  trainStats(s, data);
  std::vector<float> offset(kWidth), scale(kWidth);
  for (unsigned int c = 0; c < kWidth; ++c) {
    offset[c] = static_cast<float>(s.model.min[c]);
    // The reciprocal is taken once, leaving a subtraction and a product per value. With minimum -2
    // and maximum 6 the scale is 0.125, and 0 maps to 0.25. It needs max > min in each column,
    // which the random data provides.
    scale[c] = 1.0f / static_cast<float>(s.model.max[c] - s.model.min[c]);
  }
  std::vector<float> frame(data.begin(), data.begin() + kWidth), out(kWidth);
  for (auto _ : state) {
    for (unsigned int c = 0; c < kWidth; ++c)
      out[c] = (frame[c] - offset[c]) * scale[c];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NormalizePlainLoop);

void BM_PcaTrain(benchmark::State &state)
{
  const int m = static_cast<int>(state.range(0));
  std::vector<float> data = randomFrames(static_cast<size_t>(m), kWidth);
  TaVoStreamAttributes a;
  a.dims[0] = kWidth;
  TaVoStreamAttributes *attrs[] = {&a};
  const int counts[] = {m};
  vamo_buffer block{m, data.data(), nullptr, false, nullptr};
  VaMoPca pca;
  for (auto _ : state) {
    // setup() is called again before each training, so its cost is included in the time.
    pca.setup(1, 1, counts, attrs);
    pca.train(0, 0, 1, &block);
  }
  // Read after the loop, so it describes the model of the last training.
  state.counters["components"] = pca.model.dimensions[2];
}
BENCHMARK(BM_PcaTrain)->DenseRange(2000, 10000, 2000)->Unit(benchmark::kMillisecond);

// numpy's SVD of an M x 20 float32 matrix, centred, as the module trains.
void BM_NumpySvd(benchmark::State &state)
{
  const long m = state.range(0);
  // The script stands between double quotes in a shell command, so it must not contain a double
  // quote itself. Centring is inside the timed lambda. autorange() returns the number of runs and
  // their total time, hence t / n for the seconds of one SVD.
  const std::string cmd = "/usr/bin/python3 -c \"import numpy as np, timeit\n"
                          "a = np.random.default_rng(1).standard_normal((" +
                          std::to_string(m) +
                          ", 20)).astype(np.float32)\n"
                          "f = lambda: np.linalg.svd(a - a.mean(0), full_matrices=False)\n"
                          "n, t = timeit.Timer(f).autorange()\n"
                          "print(t / n)\"";
  // -1 stands for no result: it remains if popen fails and is restored if the child prints no
  // number, and the benchmark is then skipped.
  double seconds = -1;
  if (std::FILE *p = popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &seconds) != 1)
      seconds = -1;
    pclose(p);
  }
  if (seconds < 0) {
    state.SkipWithError("numpy unavailable");
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(seconds);
}
// The sizes match those of BM_PcaTrain, so the rows can be compared pair by pair. One iteration is
// enough, as the time is already an average taken in python.
BENCHMARK(BM_NumpySvd)
    ->DenseRange(2000, 10000, 2000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
