// Lazy expressions of the matrix library on 4096 floats against a plain libm
// loop and numpy (timed by Debian's python in the same run).
#include <benchmark/benchmark.h>

#include "bench_python.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "dorix/dorix_dense_vector"

using namespace dorix;

namespace {

// Compares three element-wise computations, each written as a library expression, as a scalar loop
// and as a numpy function. The C++ versions share one Data object: they read a and b and overwrite
// out, so the order in which they run does not change their inputs. The numpy versions work on
// arrays of their own and are timed together in one script run, whose results are looked up by
// name.
constexpr int kN = 4096;
// The script's s and t repeat these values, so a change here has to be made there as well.
const float kS = 0.75f, kT = 1.25f;

// Values between 0.01 and 4 keep the logarithm's arguments positive and the exponentials below
// about 55, far from float overflow.
struct Data {
  DoriXVector<float> a, b, out;
  Data() : a(kN), b(kN), out(kN)
  {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(0.01f, 4.0f);
    for (int i = 0; i < kN; ++i) {
      a[i] = d(gen);
      b[i] = d(gen);
    }
  }
};
// Built on first use and then kept for the rest of the program, so the fill is outside the timed
// loops.
Data &data()
{
  static Data d;
  return d;
}

void BM_Dorix_Axpby(benchmark::State &st)
{
  Data &d = data();
  for (auto _ : st) {
    d.out = kS * d.a + kT * d.b;
    benchmark::DoNotOptimize(d.out.data);
  }
}
void BM_Loop_Axpby(benchmark::State &st)
{
  Data &d = data();
  for (auto _ : st) {
    for (int i = 0; i < kN; ++i)
      d.out[i] = kS * d.a[i] + kT * d.b[i];
    benchmark::DoNotOptimize(d.out.data);
  }
}
void BM_Dorix_Exp(benchmark::State &st)
{
  Data &d = data();
  for (auto _ : st) {
    d.out = exp(d.a);
    benchmark::DoNotOptimize(d.out.data);
  }
}
void BM_Loop_Exp(benchmark::State &st)
{
  Data &d = data();
  for (auto _ : st) {
    for (int i = 0; i < kN; ++i)
      d.out[i] = std::exp(d.a[i]);
    benchmark::DoNotOptimize(d.out.data);
  }
}
void BM_Dorix_LogMax(benchmark::State &st)
{
  Data &d = data();
  for (auto _ : st) {
    // The maximum raises small elements to kS before the logarithm: 0.5 becomes 0.75 and gives
    // about -0.288, while 2 stays and gives about 0.693. The loop below computes the same with a
    // conditional.
    d.out = log_b(max(d.a, kS));
    benchmark::DoNotOptimize(d.out.data);
  }
}
void BM_Loop_LogMax(benchmark::State &st)
{
  Data &d = data();
  for (auto _ : st) {
    for (int i = 0; i < kN; ++i)
      d.out[i] = std::log(d.a[i] < kS ? kS : d.a[i]);
    benchmark::DoNotOptimize(d.out.data);
  }
}

// Seconds per call of each numpy expression, measured once.
const std::map<std::string, double> &numpyTimes()
{
  static std::map<std::string, double> times = [] {
    // The scalars are np.float32, matching the arrays' element type. Results go into the
    // preallocated o, though t*b in axpby still creates a temporary array. Each printed figure is
    // the best of 5 repeats of 2000 calls, divided by 2000.
    const char *script = "import numpy as np, timeit\n"
                         "r=np.random.default_rng(7); a=r.uniform(0.01,4,4096).astype(np.float32); "
                         "b=r.uniform(0.01,4,4096).astype(np.float32)\n"
                         "s=np.float32(0.75); t=np.float32(1.25); o=np.empty_like(a)\n"
                         "def axpby():\n  np.multiply(a,s,out=o); np.add(o,t*b,out=o)\n"
                         "def ex():\n  np.exp(a,out=o)\n"
                         "def lm():\n  np.maximum(a,s,out=o); np.log(o,out=o)\n"
                         "for n,f in (('axpby',axpby),('exp',ex),('logmax',lm)):\n"
                         "  k=2000; print(n, min(timeit.repeat(f,number=k,repeat=5))/k)\n";
    return runPythonTimes(script);
  }();
  return times;
}

// Valid names are the ones the script prints: axpby, exp and logmax.
void numpyBench(benchmark::State &st, const char *name)
{
  reportPythonTime(st, numpyTimes(), name);
}
void BM_Numpy_Axpby(benchmark::State &st)
{
  numpyBench(st, "axpby");
}
void BM_Numpy_Exp(benchmark::State &st)
{
  numpyBench(st, "exp");
}
void BM_Numpy_LogMax(benchmark::State &st)
{
  numpyBench(st, "logmax");
}

} // namespace

BENCHMARK(BM_Dorix_Axpby);
BENCHMARK(BM_Loop_Axpby);
// Ten fixed iterations are enough, because they only report a time already measured in python.
BENCHMARK(BM_Numpy_Axpby)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Dorix_Exp);
BENCHMARK(BM_Loop_Exp);
BENCHMARK(BM_Numpy_Exp)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Dorix_LogMax);
BENCHMARK(BM_Loop_LogMax);
BENCHMARK(BM_Numpy_LogMax)->UseManualTime()->Iterations(10);
BENCHMARK_MAIN();
