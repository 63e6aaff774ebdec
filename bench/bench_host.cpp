// The host "tavo" running "fft:<moments(m1),moments(m2)>" on 512-value lists
// (conversion, mutexes, outlets) against the same module chain called
// directly with the same frames. BM_HostOverDirect times the two alternately
// in short rounds within one loop and reports the median of the per-round
// ratios (counter "ratio"): on a shared machine that is steadier than dividing
// the two separate benchmarks, whose runs can meet different loads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "alternate.h"
#include "tavo/modules/TaVoFft.h"
#include "tavo/modules/TaVoMoments.h"
#include "tavo/TaVoAligned.h"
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

// The chain called directly, as the host would call it after converting.
struct DirectChain {
  TaVoFft fft;
  TaVoMoments m1, m2;
  TaVoParallel par{nullptr};
  Sink sink;
  const std::vector<float> frame = testFrame();
  TaVoFrameBuffer in = TaVoFrameBuffer(kSize); // aligned like the host's frame
  double t = 0;

  DirectChain()
  {
    par.add(&m1);
    par.add(&m2);
    fft.setReceiver(&par);
    par.setReceiver(&sink);
    fft.streamAttributes(false, 1000, 0, kSize, 1, nullptr, false, 0, 1);
  }
  void run()
  {
    // The host converts each list into its frame buffer; so does this.
    std::copy(frame.begin(), frame.end(), in.begin());
    benchmark::DoNotOptimize(fft.frames(t, 1, in.data(), kSize, 1));
    t += 1;
  }
};

// The same chain inside a host "tavo" object, fed lists of atoms.
struct HostChain {
  t_object *x = maxapi_host::create("tavo", "fft:<moments(m1),moments(m2)>");
  std::vector<t_atom> atoms = std::vector<t_atom>(kSize);
  t_symbol *list = gensym("list");
  long n = 0;

  HostChain()
  {
    const std::vector<float> frame = testFrame();
    for (int i = 0; i < kSize; ++i)
      atom_setfloat(&atoms[i], frame[i]);
  }
  ~HostChain()
  {
    maxapi_host::clear_outlet_messages();
    if (x)
      maxapi_host::destroy(x);
  }
  void run()
  {
    maxapi_host::send(x, 0, list, kSize, atoms.data());
    if (++n % 1024 == 0)
      maxapi_host::clear_outlet_messages();
  }
};

void BM_ChainDirect(benchmark::State &state)
{
  DirectChain direct;
  for (auto _ : state)
    direct.run();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainDirect);

void BM_ChainThroughHost(benchmark::State &state)
{
  HostChain host;
  if (!host.x) {
    state.SkipWithError("cannot create the host tavo");
    return;
  }
  for (auto _ : state)
    host.run();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainThroughHost);

// Rounds of 64 frames through the host and directly, alternately: counters
// "ratio" (host / direct), "host_ns", "direct_ns".
void BM_HostOverDirect(benchmark::State &state)
{
  DirectChain direct;
  HostChain host;
  if (!host.x) {
    state.SkipWithError("cannot create the host tavo");
    return;
  }
  bench::alternate(state, host, direct, 64, "host", "direct");
}
BENCHMARK(BM_HostOverDirect);

} // namespace

BENCHMARK_MAIN();
