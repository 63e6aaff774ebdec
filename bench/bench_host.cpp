// The host "tavo" running "fft:<moments(m1),moments(m2)>" on 512-value lists
// (conversion, mutexes, outlets) against the same module chain called
// directly with the same frames. BM_HostOverDirect times the two alternately
// in short rounds within one loop and reports the median of the per-round
// ratios (counter "ratio"): on a shared machine that is steadier than dividing
// the two separate benchmarks, whose runs can meet different loads.
//
// BM_OutletAppend and BM_ChainHop time the layer's outlet path alone, with
// classes of their own: a number sent through an unconnected outlet (appended
// to the record of outlet messages), and one hop of a chain of objects that
// each pass a number on (an outlet call, the delivery and the method).
// BM_HostSendOverOutlet weighs the frame of an event (the host's message)
// against a plain outlet call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "alternate.h"
#include "hop_classes.h"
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

void BM_OutletAppend(benchmark::State &state)
{
  bench::registerHopClasses();
  t_object *x = maxapi_host::create("bench.hop");
  void *out = reinterpret_cast<bench::Hop *>(x)->out;
  long n = 0;
  for (auto _ : state) {
    outlet_int(out, n);
    if (++n % 1024 == 0)
      maxapi_host::clear_outlet_messages();
  }
  maxapi_host::clear_outlet_messages();
  maxapi_host::destroy(x);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutletAppend);

// Items are hops: 32 objects passing a number on to a sink.
void BM_ChainHop(benchmark::State &state)
{
  bench::registerHopClasses();
  const int hops = 32;
  std::vector<t_object *> chain;
  for (int i = 0; i < hops; ++i)
    chain.push_back(maxapi_host::create("bench.hop"));
  chain.push_back(maxapi_host::create("bench.sink"));
  for (int i = 0; i < hops; ++i)
    maxapi_host::connect(chain[i], 0, chain[i + 1], 0);
  void *first = reinterpret_cast<bench::Hop *>(chain[0])->out;
  long n = 0;
  for (auto _ : state)
    outlet_int(first, ++n);
  for (t_object *x : chain)
    maxapi_host::destroy(x);
  state.SetItemsProcessed(state.iterations() * hops);
}
BENCHMARK(BM_ChainHop);

// The host's message (one event of the layer) against an outlet call into
// the same hop, which passes the number on to a sink either way: counters
// "ratio" (event / outlet call), "event_ns", "outlet_ns".
void BM_HostSendOverOutlet(benchmark::State &state)
{
  bench::registerHopClasses();
  t_object *from = maxapi_host::create("bench.hop"), *hop = maxapi_host::create("bench.hop"),
           *sink = maxapi_host::create("bench.sink");
  maxapi_host::connect(from, 0, hop, 0);
  maxapi_host::connect(hop, 0, sink, 0);
  struct Event {
    t_object *x;
    t_symbol *s = gensym("int");
    t_atom a{};
    void run()
    {
      atom_setlong(&a, atom_getlong(&a) + 1);
      maxapi_host::send(x, 0, s, 1, &a);
    }
  } event{hop};
  struct Outlet {
    void *out;
    long n = 0;
    void run() { outlet_int(out, ++n); }
  } outlet{reinterpret_cast<bench::Hop *>(from)->out};
  bench::alternate(state, event, outlet, 256, "event", "outlet");
  for (t_object *x : {from, hop, sink})
    maxapi_host::destroy(x);
}
BENCHMARK(BM_HostSendOverOutlet);

// A float and a list of 8 through an outlet connected to a sink (the send's
// count in flight, the delivery, the method) against a plain call of the
// sink's method: counters "ratio" (outlet / call), "outlet_ns", "call_ns".
template <bool list> void BM_OutletIntoObject(benchmark::State &state)
{
  bench::registerHopClasses();
  t_object *from = maxapi_host::create("bench.hop"), *sink = maxapi_host::create("bench.sink");
  maxapi_host::connect(from, 0, sink, 0);
  struct Outlet {
    void *out;
    t_atom av[8];
    double f = 0;
    void run()
    {
      f += 1;
      if (list) {
        atom_setfloat(av, f);
        outlet_list(out, nullptr, 8, av);
      } else {
        outlet_float(out, f);
      }
    }
  } outlet{reinterpret_cast<bench::Hop *>(from)->out, {}};
  struct Call {
    t_object *x;
    t_atom av[8];
    double f = 0;
    void (*volatile float_fn)(t_object *, double) = bench::sink_float;
    void (*volatile list_fn)(t_object *, t_symbol *, long, t_atom *) = bench::sink_list;
    void run()
    {
      f += 1;
      if (list) {
        atom_setfloat(av, f);
        list_fn(x, nullptr, 8, av);
      } else {
        float_fn(x, f);
      }
    }
  } call{sink, {}};
  for (int i = 0; i < 8; ++i) {
    atom_setfloat(outlet.av + i, i);
    atom_setfloat(call.av + i, i);
  }
  bench::alternate(state, outlet, call, 256, "outlet", "call");
  for (t_object *x : {from, sink})
    maxapi_host::destroy(x);
}
BENCHMARK_TEMPLATE(BM_OutletIntoObject, false)->Name("BM_OutletFloatIntoObject");
BENCHMARK_TEMPLATE(BM_OutletIntoObject, true)->Name("BM_OutletListIntoObject");

} // namespace

BENCHMARK_MAIN();
