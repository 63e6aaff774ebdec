// Matrix library algorithms against Debian's reference BLAS and numpy/scipy
// (timed by Debian's python in the same run): mtimes, sortind, interp1m, filter.
#include <benchmark/benchmark.h>

#include "bench_python.h"

#include <cblas.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "dorix/base_algo/interp1.h"
#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/filter.h"

using namespace dorix;

namespace {

// Times four matrix library routines beside reference implementations working on inputs of the
// same sizes. The C++ inputs are filled before the timed loops, from fixed seeds, so runs are
// repeatable. The numpy and scipy figures take another path: the first benchmark that needs one
// runs a single python script for all of them, and pythonBench then looks up its own entry by
// name.
void fillRandom(float *p, int n, unsigned seed, float lo = -1.0f, float hi = 1.0f)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  for (int i = 0; i < n; ++i)
    p[i] = d(gen);
}

void BM_Dorix_Mtimes(benchmark::State &st)
{
  const int n = static_cast<int>(st.range(0));
  // Seeds 1 and 2 are used for the BLAS benchmark too, so both multiply the same pair of matrices.
  DoriXMatrix<float> A(n, n, 0.0f), B(n, n, 0.0f);
  fillRandom(A.data, n * n, 1);
  fillRandom(B.data, n * n, 2);
  for (auto _ : st) {
    auto C = mtimes(A, B);
    benchmark::DoNotOptimize(C.data);
  }
}
void BM_Blas_Sgemm(benchmark::State &st)
{
  const int n = static_cast<int>(st.range(0));
  DoriXMatrix<float> A(n, n, 0.0f), B(n, n, 0.0f), C(n, n, 0.0f);
  fillRandom(A.data, n * n, 1);
  fillRandom(B.data, n * n, 2);
  for (auto _ : st) {
    // Column-major storage with leading dimension n means the columns lie back to back. The factor
    // 0 for C makes each call overwrite the result instead of adding to the previous one. C is
    // allocated once outside the loop, while the mtimes benchmark receives a new result object per
    // iteration.
    cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0f, A.data, n, B.data, n,
                0.0f, C.data, n);
    benchmark::DoNotOptimize(C.data);
  }
}

constexpr int kN = 4096;

void BM_Dorix_Sortind(benchmark::State &st)
{
  DoriXVector<float> v(kN);
  fillRandom(v.data, kN, 3);
  DoriXVector<int> p(kN);
  for (auto _ : st) {
    base_algo::sortind(v, p, 2, "ascend");
    benchmark::DoNotOptimize(p.data);
  }
}

void BM_Dorix_Interp1m(benchmark::State &st)
{
  DoriXVector<float> x(kN / 4), y(kN / 4), q(kN), out(kN);
  for (int i = 0; i < x.length; ++i)
    x[i] = static_cast<float>(i);
  fillRandom(y.data, y.length, 4);
  // The queries run from -3 to 4095 * 0.25 - 3 = 1020.75 in steps of a quarter. The first 12 lie
  // below x[0] = 0, so the out-of-range case is exercised at the low end, while the upper end,
  // 1023, is never reached. The script builds the same queries for np.interp.
  for (int i = 0; i < kN; ++i)
    q[i] = static_cast<float>(i) * 0.25f - 3.0f;
  for (auto _ : st) {
    base_algo::interp1m(x, y, q, out);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_Dorix_Filter(benchmark::State &st)
{
  DoriXVector<double> b(3), a(3), x(kN);
  // The same coefficients as in the script's lfilter call, where they mean y[n] = 0.2 x[n] + 0.3
  // x[n-1] + 0.2 x[n-2] + 0.5 y[n-1] - 0.25 y[n-2]. The poles have magnitude 0.5, so the output
  // stays bounded over the 4096 samples.
  b[0] = 0.2;
  b[1] = 0.3;
  b[2] = 0.2;
  a[0] = 1.0;
  a[1] = -0.5;
  a[2] = 0.25;
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int i = 0; i < kN; ++i)
    x[i] = d(gen);
  for (auto _ : st) {
    auto y = sig_proc::filter(b, a, x);
    benchmark::DoNotOptimize(y.data);
  }
}

// Seconds per call of each reference, measured once (numpy's BLAS on one thread).
const std::map<std::string, double> &pythonTimes()
{
  // A local static is initialised on the first call, so python does not start at all when only C++
  // benchmarks are selected.
  static std::map<std::string, double> times = [] {
    // Each test prints its name and the best of 5 repeats of 200 calls, divided by 200; the
    // minimum is the repeat least disturbed by other load. The random values differ from the C++
    // ones, but sizes and element types match.
    const char *script =
        "import numpy as np, timeit\n"
        "from scipy.signal import lfilter\n"
        "r=np.random.default_rng(1)\n"
        "A64=r.uniform(-1,1,(64,64)).astype(np.float32); "
        "B64=r.uniform(-1,1,(64,64)).astype(np.float32)\n"
        "A256=r.uniform(-1,1,(256,256)).astype(np.float32); "
        "B256=r.uniform(-1,1,(256,256)).astype(np.float32)\n"
        "v=r.uniform(-1,1,4096).astype(np.float32)\n"
        "x=np.arange(1024,dtype=np.float32); y=r.uniform(-1,1,1024).astype(np.float32)\n"
        "q=(np.arange(4096)*0.25-3).astype(np.float32)\n"
        "b=np.array([0.2,0.3,0.2]); a=np.array([1.0,-0.5,0.25]); s=r.uniform(-1,1,4096)\n"
        "tests={'matmul64':lambda: np.matmul(A64,B64),'matmul256':lambda: np.matmul(A256,B256),"
        "'argsort':lambda: np.argsort(v,kind='stable'),'interp':lambda: np.interp(q,x,y),"
        "'lfilter':lambda: lfilter(b,a,s)}\n"
        "for n,f in tests.items():\n"
        "  k=200; print(n, min(timeit.repeat(f,number=k,repeat=5))/k)\n";
    return runPythonTimes(script);
  }();
  return times;
}

// The name has to be one of the keys of the script's tests dictionary, spelled the same way.
void pythonBench(benchmark::State &st, const char *name)
{
  reportPythonTime(st, pythonTimes(), name);
}
void BM_Numpy_Matmul64(benchmark::State &st)
{
  pythonBench(st, "matmul64");
}
void BM_Numpy_Matmul256(benchmark::State &st)
{
  pythonBench(st, "matmul256");
}
void BM_Numpy_Argsort(benchmark::State &st)
{
  pythonBench(st, "argsort");
}
void BM_Numpy_Interp(benchmark::State &st)
{
  pythonBench(st, "interp");
}
void BM_Scipy_Lfilter(benchmark::State &st)
{
  pythonBench(st, "lfilter");
}

} // namespace

BENCHMARK(BM_Dorix_Mtimes)->Arg(64)->Arg(256);
BENCHMARK(BM_Blas_Sgemm)->Arg(64)->Arg(256);
// The time was measured inside python beforehand, so further iterations would add no precision.
// The fixed count also keeps the benchmark library from searching for one.
BENCHMARK(BM_Numpy_Matmul64)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Numpy_Matmul256)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Dorix_Sortind);
BENCHMARK(BM_Numpy_Argsort)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Dorix_Interp1m);
BENCHMARK(BM_Numpy_Interp)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Dorix_Filter);
BENCHMARK(BM_Scipy_Lfilter)->UseManualTime()->Iterations(10);
BENCHMARK_MAIN();
