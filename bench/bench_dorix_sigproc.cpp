// Linear prediction and polynomial roots of the matrix library against
// numpy/scipy (timed by Debian's python in the same run).
#include <benchmark/benchmark.h>

#include "bench_python.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "dorix/base_algo/roots.h"
#include "dorix/sig_proc/lpc.h"

using namespace dorix;

namespace {

// Times order-20 linear prediction on 1024 noise samples and the roots of a polynomial with 21
// coefficients. The C++ benchmarks draw their input once from a seeded generator and keep the
// output vectors outside the loop. The python counterparts use problems of the same size and share
// one script run, made when the first of them asks for its time.
void BM_Dorix_Lpc(benchmark::State &st)
{
  std::mt19937 gen(1);
  std::normal_distribution<double> nd;
  DoriXVector<double> x(1024), a, work;
  for (int i = 0; i < x.length; ++i)
    x[i] = nd(gen);
  for (auto _ : st) {
    benchmark::DoNotOptimize(sig_proc::lpc(x, 20, a, work, nullptr));
    benchmark::DoNotOptimize(a.data);
  }
}

void BM_Dorix_Roots(benchmark::State &st)
{
  std::mt19937 gen(2);
  std::normal_distribution<double> nd;
  // 21 coefficients describe a polynomial of degree 20, so there are 20 roots to find.
  DoriXVector<double> p(21);
  for (int i = 0; i < p.length; ++i)
    p[i] = nd(gen);
  DoriXVector<cplx<double>> r;
  for (auto _ : st) {
    base_algo::roots(p, r);
    benchmark::DoNotOptimize(r.data);
  }
}

const std::map<std::string, double> &pythonTimes()
{
  static std::map<std::string, double> times = [] {
    // The full correlation of 1024 samples has 2047 values with lag 0 at index 1023, so the slice
    // 1023:1044 holds lags 0 to 20. Lags 0 to 19 define the Toeplitz matrix and the negated lags 1
    // to 20 the right-hand side, which yields 20 prediction coefficients, the order given to lpc
    // above.
    const char *script =
        "import numpy as np, timeit\n"
        "from scipy.linalg import solve_toeplitz\n"
        "r=np.random.default_rng(1); x=r.standard_normal(1024); p=r.standard_normal(21)\n"
        "def lpc():\n"
        "  c=np.correlate(x,x,'full')[1023:1044]/1024\n"
        "  return solve_toeplitz(c[:20],-c[1:21])\n"
        "tests={'lpc':lpc,'roots':lambda: np.roots(p)}\n"
        "for n,f in tests.items():\n"
        "  k=200; print(n, min(timeit.repeat(f,number=k,repeat=5))/k)\n";
    return runPythonTimes(script);
  }();
  return times;
}

void pythonBench(benchmark::State &st, const char *name)
{
  reportPythonTime(st, pythonTimes(), name);
}
void BM_Numpy_CorrelateSolveToeplitz(benchmark::State &st)
{
  pythonBench(st, "lpc");
}
void BM_Numpy_Roots(benchmark::State &st)
{
  pythonBench(st, "roots");
}

} // namespace

BENCHMARK(BM_Dorix_Lpc);
BENCHMARK(BM_Numpy_CorrelateSolveToeplitz)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Dorix_Roots);
BENCHMARK(BM_Numpy_Roots)->UseManualTime()->Iterations(10);
BENCHMARK_MAIN();
