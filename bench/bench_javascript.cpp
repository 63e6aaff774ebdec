// Cost per frame of the expression module on 20-column frames.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tavojs/TaVoJs.h"

namespace {

// The receiving end of the chain: it accepts the stream it is told of and drops the frames, so
// that little but the module's own work is timed.
struct Sink : TaVo {
  Sink() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *v, unsigned int, unsigned int) override
  {
    benchmark::DoNotOptimize(v[0]);
    return 0;
  }
};

void run(benchmark::State &state, const char *expr)
{
  Sink sink;
  TaVoJs js(nullptr, &sink);
  js.exprAttr.set(0u, expr);
  js.pAttr.set(0u, 0.5);
  // The stream is announced once, before the first frame and outside the timed loop; a nonzero
  // result ends the run with an error instead of a time.
  if (js.streamAttributes(false, 100.0, 0.0, 20, 1, nullptr, false, 0.0, 1) != 0) {
    state.SkipWithError("expression failed");
    return;
  }
  std::vector<float> frame(20);
  for (int i = 0; i < 20; ++i)
    frame[i] = 0.1f * i;
  for (auto _ : state)
    js.frames(0.0, 1.0, frame.data(), 20, 1);
}

void BM_Identity(benchmark::State &s)
{
  run(s, "");
}
void BM_Sum(benchmark::State &s)
{
  run(s, "var s = 0; for (var i = 0; i < 20; i++) s += a[i]; s");
}
void BM_Map20(benchmark::State &s)
{
  // Unlike the sum, this builds a new array of 20 floats at each evaluation and also reads p.
  run(s, "var o = new Float32Array(20); for (var i = 0; i < 20; i++) o[i] = a[i] * p[0] + 1; o");
}
BENCHMARK(BM_Identity);
BENCHMARK(BM_Sum);
BENCHMARK(BM_Map20);

} // namespace

BENCHMARK_MAIN();
