// The granular engine's block process against a naive renderer of the same
// grains: closed-form Lagrange weights and trapezoid window per output
// sample, a filter pass per grain, one grain copied to every output.
//
// Arguments: outputs, grain duration (ms), grain period (ms), ratio x 100,
// filter (0 off, 1 low-pass). One iteration is one 64-frame block at 44.1 kHz
// (1.451 ms of audio).
#include "lirra/lirra.h"
#include "lirra/lirra_biquad.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Every time in the code below is in samples at kRate except the arguments in ms, so kPosition
// puts all grains around 0.5 s into the 10 s source, far from both ends.
constexpr int kBlock = 64;
constexpr double kRate = 44100.0;
constexpr double kPosition = 22050.0;

std::vector<float> sourceAudio()
{
  std::vector<float> v(10 * 44100);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<float>(0.5 * std::sin(0.013 * i) + 0.25 * std::sin(0.31 * i));
  return v;
}

// The vector is static because the engine is handed a raw pointer to its data; it is built on
// first use and both benchmarks read the same samples.
const std::vector<float> &audio()
{
  static const std::vector<float> a = sourceAudio();
  return a;
}

// Converts the integer arguments: 10 ms becomes 441 samples, a ratio argument of 137 becomes 1.37.
struct Setup {
  int outputs;
  double duration, period, ratio;
  bool filter;
  explicit Setup(const benchmark::State &s)
      : outputs(static_cast<int>(s.range(0))),
        duration(s.range(1) * 0.001 * kRate),
        period(s.range(2) * 0.001 * kRate),
        ratio(s.range(3) / 100.0),
        filter(s.range(4) != 0)
  {}
};

void BM_lirra(benchmark::State &state)
{
  const Setup k(state);
  LirraEngine e;
  lirra_init(&e, nullptr, nullptr, k.outputs, 1, 4);
  // Sized for the longest grain in the grid, 100 ms or 4410 samples, plus a margin of 8. A longer
  // duration in grid() needs this changed, and the ring and filtered sizes in Naive too.
  lirra_reallocBuffers(&e, static_cast<int>(0.1 * kRate) + 8, 0, kBlock, 2.0, kRate);
  // The storage is uint64_t so that the source block cast onto it is 8-byte aligned; adding 7
  // before dividing rounds the byte size up to whole words.
  std::vector<uint64_t> block((LIRRA_SOURCE_BLOCK_SIZE(1) + 7) / 8, 0);
  reinterpret_cast<LirraSourceBlock *>(block.data())->numSources = 1;
  lirra_setSources(&e, block.data());
  lirra_setSourceAudioFrames(
      &e, 0, const_cast<float *>(audio().data()), nullptr, static_cast<int>(audio().size()), 1, 0,
      0, static_cast<int>(audio().size()), 0, nullptr, 0, nullptr, kRate, nullptr);
  lirra_setSourceMarkerTable(&e, 0, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, 0.001, 0, 0, 0,
                             nullptr, 0, nullptr, nullptr);
  lirra_setDuplicateChannels(&e, 0, 1);
  lirra_setPeriod(&e, 0, k.period, 0);
  lirra_setDuration(&e, 0, k.duration, 0);
  // The ratio goes in as cents: 1.37 gives 1200 * log2(1.37), about 545, and 1.0 gives 0.
  lirra_setResampling(&e, 0, 1200.0 * std::log2(k.ratio));
  if (k.filter) {
    lirra_setFilterMode(&e, 0, 1);
    lirra_setFilterFreq(&e, 0, 0.3);
  }
  lirra_setPosition(&e, 0, kPosition);
  lirra_play(&e, 0, 1);
  std::vector<std::vector<double>> out(k.outputs, std::vector<double>(kBlock));
  std::vector<double *> ptrs;
  for (auto &o : out)
    ptrs.push_back(o.data());
  // 200 blocks are 12800 samples, nearly three times the longest grain, so the overlap has settled
  // before timing starts.
  for (int i = 0; i < 200; ++i)
    lirra_process(&e, ptrs.data(), kBlock);
  for (auto _ : state) {
    lirra_process(&e, ptrs.data(), kBlock);
    benchmark::DoNotOptimize(out[0][7]);
  }
  lirra_deinit(&e);
}

// The same grains, computed sample by sample.
struct Naive {
  int nc, ringLength;
  double time = 0, onset = 0;
  std::vector<double> ring, filtered;
  Setup k;
  double b[3] = {1, 0, 0}, a[2] = {0, 0};

  explicit Naive(const Setup &s) : nc(s.outputs), k(s)
  {
    // Comes to 8900 samples. A grain starts at most 64 samples past read and adds about 4414
    // outputs at ratio 1, so it can't wrap onto samples still to be read.
    ringLength = static_cast<int>(kBlock + 0.1 * kRate * 2.0) + 16;
    ring.assign(static_cast<size_t>(ringLength) * nc, 0.0);
    filtered.resize(static_cast<size_t>(0.1 * kRate) + 16);
    if (k.filter)
      biquad_setCoefs(b, a, 1, 0.3, 1.0, 1.0);
  }
  // Cubic weights for the nodes -1, 0, 1 and 2 at fraction f. At f = 0 only node 0 counts; at f =
  // 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625, with sum 1.
  static double lagrange(int k, double f)
  {
    switch (k) {
    case -1:
      return -f * (1 - f) * (2 - f) / 6;
    case 0:
      return (1 + f) * (1 - f) * (2 - f) / 2;
    case 1:
      return (1 + f) * f * (2 - f) / 2;
    default:
      return -f * (1 + f) * (1 - f) / 6;
    }
  }
  void grain(double t)
  {
    const float *src = audio().data();
    const double pos = kPosition - k.duration / 2;
    // s is the first whole source sample inside the grain and phi its distance from the exact
    // start. For 441 samples, pos is 21829.5, s 21830, phi 0.5 and n 441.
    const double s = std::ceil(pos), phi = s - pos;
    const int n = static_cast<int>(std::ceil(pos + k.duration) - s);
    // Attack and release each take half the grain, so the trapezoid is a triangle. In the
    // 441-sample case both slopes reach 1 at m = 220.
    const double A = k.duration / 2, R = k.duration / 2, R0 = k.duration - R - phi;
    if (k.filter) {
      // The filter state starts at zero for each grain, so overlapping grains don't affect each
      // other.
      double st[2] = {0, 0};
      for (int m = 0; m < n; ++m) {
        const double x = src[static_cast<int>(s) + m];
        const double y = b[0] * x + st[0];
        st[0] = b[1] * x + st[1] - a[0] * y;
        st[1] = b[2] * x - a[1] * y;
        filtered[m] = y;
      }
    }
    auto value = [&](int m) -> double {
      if (m < 0 || m >= n)
        return 0.0;
      const double x = k.filter ? filtered[m] : src[static_cast<int>(s) + m];
      double g = std::fmin((phi + m) / A, 1.0 - (m - R0) / R);
      g = g < 0 ? 0 : (g > 1 ? 1 : g);
      return x * g;
    };
    // The onset may be fractional: t = 88.2 writes from ring sample 89 with u = 0.8.
    const double w = std::ceil(t), u = w - t;
    const double nOut = n / k.ratio;
    const int M = static_cast<int>(std::ceil(nOut - u)) + 3;
    for (int j = 0; j < M; ++j) {
      // Starting one source sample early and running three outputs longer lets the four-point
      // kernel fade in and out over the zeros that value() returns outside the grain.
      const double p = u + j * k.ratio - 1.0;
      const int m = static_cast<int>(std::floor(p));
      const double f = p - m;
      double v = 0;
      for (int q = -1; q <= 2; ++q)
        v += lagrange(q, f) * value(m + q);
      const int idx = static_cast<int>((static_cast<int64_t>(w) + j) % ringLength);
      for (int c = 0; c < nc; ++c)
        ring[static_cast<size_t>(c) * ringLength + idx] += v;
    }
  }
  int read = 0;
  void block(double **out)
  {
    // Onsets within this block are rendered before the read below. The loop leaves onset at or
    // past the next block's start, so t in grain() is never negative.
    while (onset < time + kBlock) {
      grain(onset - time + read);
      onset += k.period;
    }
    for (int c = 0; c < nc; ++c)
      for (int i = 0; i < kBlock; ++i) {
        double &r = ring[static_cast<size_t>(c) * ringLength + (read + i) % ringLength];
        out[c][i] = r;
        // Clearing each sample once read leaves the slot empty for grains that reach it after the
        // ring wraps.
        r = 0;
      }
    read = (read + kBlock) % ringLength;
    time += kBlock;
  }
};

void BM_naive(benchmark::State &state)
{
  Naive nv{Setup(state)};
  std::vector<std::vector<double>> out(nv.nc, std::vector<double>(kBlock));
  std::vector<double *> ptrs;
  for (auto &o : out)
    ptrs.push_back(o.data());
  for (int i = 0; i < 200; ++i)
    nv.block(ptrs.data());
  for (auto _ : state) {
    nv.block(ptrs.data());
    benchmark::DoNotOptimize(out[0][7]);
  }
}

// 32 combinations for each benchmark, from 1 grain sounding at a time (10 ms every 10 ms) to 50
// (100 ms every 2 ms).
void grid(benchmark::internal::Benchmark *b)
{
  b->ArgNames({"out", "dur_ms", "per_ms", "ratio100", "filter"});
  for (int outputs : {1, 8})
    for (int dur : {10, 100})
      for (int per : {2, 10})
        for (int ratio : {100, 137})
          for (int filter : {0, 1})
            b->Args({outputs, dur, per, ratio, filter});
}

BENCHMARK(BM_lirra)->Apply(grid);
BENCHMARK(BM_naive)->Apply(grid);

} // namespace

BENCHMARK_MAIN();
