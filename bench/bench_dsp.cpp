// The offline driver's cost: 16 pass-through signal objects per 64-frame
// block through the driver, against their perform routines called directly.
#include "ext.h"
#include "maxapi_dsp.h"
#include "maxapi_host.h"
#include "z_dsp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures what the driver adds around the perform routines of a chain of trivial signal objects.
// One benchmark registers a small external, creates and cascades its instances and has the driver
// process a block per iteration. The other calls the same perform routine over a matching cascade
// of plain vectors, so the difference between the two is the driver's share.
constexpr int kObjects = 16;
constexpr long kFrames = 64;

// The t_pxobject has to come first, because Max treats a pointer to the struct as a pointer to its
// object header.
struct Pass {
  t_pxobject ob;
};

t_class *pass_class;

void pass_perform(Pass *, t_object *, double **ins, long, double **outs, long, long n, long,
                  void *)
{
  const double *in = ins[0];
  double *out = outs[0];
  for (long i = 0; i < n; ++i)
    out[i] = in[i];
}

// Puts the perform routine on the chain. The sample rate and block size are not stored, since
// pass_perform gets its frame count with each call.
void pass_dsp64(Pass *x, t_object *chain, short *, double, long, long)
{
  dsp_add64(chain, &x->ob.z_ob, (t_perfroutine64)pass_perform, 0, nullptr);
}

void *pass_new(t_symbol *, long, t_atom *)
{
  Pass *x = static_cast<Pass *>(object_alloc(pass_class));
  z_dsp_setup(&x->ob, 1);
  outlet_new(x, "signal");
  return x;
}

// z_dsp_setup in pass_new needs this counterpart when the box is freed.
void pass_free(Pass *x)
{
  z_dsp_free(&x->ob);
}

void register_pass()
{
  // The benchmark library can call a benchmark function several times while it settles on an
  // iteration count; the class is registered only the first time.
  if (pass_class)
    return;
  pass_class = class_new("bench.pass~", (method)pass_new, (method)pass_free,
                         (long)sizeof(Pass), (method)0L, A_GIMME, 0);
  class_dspinit(pass_class);
  class_addmethod(pass_class, (method)pass_dsp64, "dsp64", A_CANT, 0);
  class_register(CLASS_BOX, pass_class);
}

// One block of 16 cascaded objects through the driver.
void BM_DriverBlock(benchmark::State &state)
{
  register_pass();
  maxapi_host::set_setting("dsp.samplerate", "44100");
  // Must equal kFrames, or the two benchmarks would process blocks of different lengths.
  maxapi_host::set_setting("dsp.vectorsize", "64");
  std::vector<t_object *> objs;
  for (int i = 0; i < kObjects; ++i) {
    objs.push_back(maxapi_host::create("bench.pass~"));
    // Each object after the first is fed by the one before it, which makes 15 connections for 16
    // objects.
    if (i > 0)
      maxapi_host::connect(objs[(size_t)i - 1], 0, objs[(size_t)i], 0);
  }
  maxapi_host::dsp_start();
  for (auto _ : state)
    benchmark::DoNotOptimize(maxapi_host::dsp_process_blocks(1));
  maxapi_host::dsp_stop();
  for (auto it = objs.rbegin(); it != objs.rend(); ++it)
    maxapi_host::destroy(*it);
  // Counts one item per object and block, so the rate reads as perform calls per second in both
  // benchmarks.
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DriverBlock);

// The same 16 perform routines on their own vectors, called directly.
void BM_DirectPerforms(benchmark::State &state)
{
  // One vector more than there are objects: object i reads vector i and writes vector i + 1, which
  // is the next one's input.
  std::vector<std::vector<double>> vectors(kObjects + 1, std::vector<double>(kFrames, 0.5));
  std::vector<double *> ins(kObjects), outs(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    ins[(size_t)i] = vectors[(size_t)i].data();
    outs[(size_t)i] = vectors[(size_t)i + 1].data();
  }
  // pass_perform ignores its object argument, so an instance that was never set up will do.
  Pass dummy{};
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i)
      pass_perform(&dummy, nullptr, &ins[(size_t)i], 1, &outs[(size_t)i], 1, kFrames, 0,
                   nullptr);
    // Makes the compiler assume the vectors are read here, so it cannot drop the copies.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DirectPerforms);

} // namespace

BENCHMARK_MAIN();
