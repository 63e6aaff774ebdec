// The classes "bench.hop" (a number in, the same number out) and
// "bench.sink" (takes numbers and lists, sends nothing), for benchmarks of
// the layer's outlets.
#pragma once

#include <benchmark/benchmark.h>

#include "ext.h"

namespace bench {

struct Hop {
  // The object header stands first, so that a Hop pointer can pass as a plain object pointer, as
  // outlet_new takes it.
  t_object ob;
  void *out;
};
inline t_class *hop_class = nullptr, *sink_class = nullptr;

// Allocates from hop_class, so registerHopClasses must have run before the first object is made.
inline void *hop_new()
{
  Hop *x = static_cast<Hop *>(object_alloc(hop_class));
  x->out = outlet_new(x, nullptr);
  return x;
}
inline void hop_int(Hop *x, long n)
{
  outlet_int(x->out, n);
}
inline void *sink_new()
{
  return object_alloc(sink_class);
}
inline void sink_int(t_object *, long n)
{
  // Keeps the compiler from dropping the received value as unused.
  benchmark::DoNotOptimize(n);
}
inline void sink_float(t_object *, double f)
{
  benchmark::DoNotOptimize(f);
}
inline void sink_list(t_object *, t_symbol *, long ac, t_atom *av)
{
  benchmark::DoNotOptimize(ac);
  benchmark::DoNotOptimize(av);
}

inline void registerHopClasses()
{
  // A second call returns here; hop_class stands for both classes, since they are set up in the
  // same call.
  if (hop_class)
    return;
  hop_class = class_new("bench.hop", (method)hop_new, nullptr, sizeof(Hop), nullptr, 0);
  class_addmethod(hop_class, (method)hop_int, "int", A_LONG, 0);
  class_register(CLASS_BOX, hop_class);
  sink_class = class_new("bench.sink", (method)sink_new, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(sink_class, (method)sink_int, "int", A_LONG, 0);
  class_addmethod(sink_class, (method)sink_float, "float", A_FLOAT, 0);
  // A_GIMME delivers the message as symbol, count and atom array, the parameters of sink_list.
  class_addmethod(sink_class, (method)sink_list, "list", A_GIMME, 0);
  class_register(CLASS_BOX, sink_class);
}

} // namespace bench
