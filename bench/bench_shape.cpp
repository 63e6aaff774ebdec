// Shape-invariant resynthesis through the library: 10 s of a 44.1 kHz
// 125 Hz harmonic source analysed (N 2048) and resynthesised stretched by
// 1.5, with "-shape 4" and, timed alternately in the same run, without it
// (the plain resynthesis, the peer); the real-time factor of each and the
// ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/langmessages.h"

using namespace trn_2_103_6;

namespace {

constexpr int kRate = 44100, kSeconds = 10, kBlock = 1024;

std::vector<float> source()
{
  std::vector<float> x(std::size_t(kRate) * kSeconds);
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    for (int k = 1; k < 60; ++k)
      v += std::pow(k, -1.5) * std::sin(2 * M_PI * 125 * k * double(i) / kRate - 0.5 * k);
    x[i] = float(0.25 * v);
  }
  return x;
}

// Seconds of one run, or a negative value when the engine refused.
double resynthesise(const std::vector<float> &x, bool shape)
{
  std::vector<const char *> args = {"bench", "-S-", "-Imem",   "-A", "-N2048",
                                    "-numC", "1",   "-R44100", "-Z", "-D1.5"};
  if (shape) {
    args.push_back("-shape");
    args.push_back("4");
  }
  args.push_back("--");
  const auto t0 = std::chrono::steady_clock::now();
  P_handle *h = nullptr;
  if (trninit(int(args.size()), args.data(), &h, kBlock, 0))
    return -1;
  std::vector<float> out(kBlock);
  long long got = 0;
  auto drain = [&] {
    for (int n; (n = getOutput<float>(h, out.data(), kBlock)) > 0;)
      got += n;
  };
  bool ok = true;
  for (std::size_t pos = 0; ok && pos < x.size(); pos += kBlock) {
    const int n = int(std::min<std::size_t>(kBlock, x.size() - pos));
    ok = process<const float, const float>(h, x.data() + pos, n, nullptr, 0) >= 0;
    drain();
  }
  while (ok) {
    const int level = processToEOF(h, 1);
    ok = level >= 0;
    drain();
    if (level <= 0)
      break;
  }
  shutdown(h);
  benchmark::DoNotOptimize(got);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return ok ? s : -1;
}

void BM_ShapeResynthesis(benchmark::State &state)
{
  set_quiet();
  initLibrary(true);
  const std::vector<float> x = source();
  double plain = 0, shape = 0;
  for (auto _ : state) {
    const double p = resynthesise(x, false);
    const double s = resynthesise(x, true);
    if (p < 0 || s < 0) {
      state.SkipWithError("the engine refused the run");
      return;
    }
    plain += p;
    shape += s;
  }
  const double n = double(state.iterations());
  state.counters["rtf_shape4"] = kSeconds / (shape / n);
  state.counters["rtf_plain"] = kSeconds / (plain / n);
  state.counters["shape4_over_plain"] = shape / plain;
}
BENCHMARK(BM_ShapeResynthesis)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
