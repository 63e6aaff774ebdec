// The host "tavo" running "fft:<moments(m1),moments(m2)>" on 512-value lists
// (conversion, mutexes, outlets) against the same module chain called
// directly with the same frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tavo/modules/TaVoFft.h"
#include "tavo/modules/TaVoMoments.h"
#include "tavo/TaVoParallel.h"
#include "maxapi_host.h"

namespace {

const int kSize = 512;

std::vector<float> testFrame()
{
  std::vector<float> v(kSize);
  for (int i = 0; i < kSize; ++i)
    v[i] = static_cast<float>(0.5 * std::sin(0.3 * i) + 0.25 * std::sin(1.7 * i));
  return v;
}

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

void BM_ChainDirect(benchmark::State &state)
{
  TaVoFft fft;
  TaVoMoments m1, m2;
  TaVoParallel par(nullptr);
  Sink sink;
  par.add(&m1);
  par.add(&m2);
  fft.setReceiver(&par);
  par.setReceiver(&sink);
  fft.streamAttributes(false, 1000, 0, kSize, 1, nullptr, false, 0, 1);
  const std::vector<float> frame = testFrame();
  std::vector<float> in(kSize);
  double t = 0;
  for (auto _ : state) {
    // The host converts each list into its frame buffer; so does this.
    std::copy(frame.begin(), frame.end(), in.begin());
    benchmark::DoNotOptimize(fft.frames(t, 1, in.data(), kSize, 1));
    t += 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainDirect);

void BM_ChainThroughHost(benchmark::State &state)
{
  t_object *x = maxapi_host::create("tavo", "fft:<moments(m1),moments(m2)>");
  if (!x) {
    state.SkipWithError("cannot create the host tavo");
    return;
  }
  const std::vector<float> frame = testFrame();
  std::vector<t_atom> atoms(kSize);
  for (int i = 0; i < kSize; ++i)
    atom_setfloat(&atoms[i], frame[i]);
  t_symbol *list = gensym("list");
  long n = 0;
  for (auto _ : state) {
    maxapi_host::send(x, 0, list, kSize, atoms.data());
    if (++n % 1024 == 0)
      maxapi_host::clear_outlet_messages();
  }
  state.SetItemsProcessed(state.iterations());
  maxapi_host::clear_outlet_messages();
  maxapi_host::destroy(x);
}
BENCHMARK(BM_ChainThroughHost);

} // namespace

BENCHMARK_MAIN();
