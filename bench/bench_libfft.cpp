// FFT library against FFTW plans of the same size: float real and complex FFTs
// in place through a setup list and a cache (the figure of merit), the null
// handle, double, the mixed-radix sizes, large primes and the DCT against REDFT10.
#include "libfft/libfft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

template <class T> std::vector<T> input(size_t n)
{
  std::vector<T> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = T(std::sin(0.01 * double(i)) + 0.3 * std::cos(0.7 * double(i)));
  return x;
}

enum Source { List, Cache, Null };

template <class T, Source S, int Kind> void BM_libfft(benchmark::State &state)
{
  const int n = int(state.range(0));
  const bool isf = sizeof(T) == sizeof(float);
  fft_list_s *h = nullptr;
  if (S == List) {
    h = lf_create_fft_list(0, 0);
    isf ? lf_extend_fft_list_f(h, n) : lf_extend_fft_list_d(h, n);
  } else if (S == Cache) {
    h = lf_create_cache();
  }
  // Kind 0 real FFT, 1 complex FFT, 2 DCT.
  auto x = input<T>(Kind == 1 ? 2 * size_t(n) : size_t(n));
  auto run = [&] {
    return Kind == 0   ? libfft::realfft(x.data(), x.data(), n, 1, h)
           : Kind == 1 ? libfft::complexfft(x.data(), x.data(), n, 1, h)
                       : libfft::realdct(x.data(), x.data(), n, 1, h);
  };
  if (!run()) {
    state.SkipWithError("transform failed");
    return;
  }
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  lf_free_fft_list(h);
}

// FFTW's own plans (FFTW_MEASURE): r2c out of place, c2c in place, REDFT10 in place.
template <int Kind> void BM_fftwf(benchmark::State &state)
{
  const int n = int(state.range(0));
  float *r = fftwf_alloc_real(2 * size_t(n) + 2);
  fftwf_complex *c = fftwf_alloc_complex(size_t(n) + 1);
  fftwf_plan p = Kind == 0   ? fftwf_plan_dft_r2c_1d(n, r, c, FFTW_MEASURE)
                 : Kind == 1 ? fftwf_plan_dft_1d(n, c, c, FFTW_FORWARD, FFTW_MEASURE)
                             : fftwf_plan_r2r_1d(n, r, r, FFTW_REDFT10, FFTW_MEASURE);
  auto x = input<float>(2 * size_t(n));
  for (size_t i = 0; i < x.size(); ++i)
    (Kind == 1 ? reinterpret_cast<float *>(c) : r)[i] = x[i];
  for (auto _ : state) {
    fftwf_execute(p);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(p);
  fftwf_free(r);
  fftwf_free(c);
}

void Pow2(benchmark::internal::Benchmark *b)
{
  for (int n = 512; n <= 8192; n *= 2)
    b->Arg(n);
}
void Mixed(benchmark::internal::Benchmark *b)
{
  for (int n : {1000, 1536, 1764})
    b->Arg(n);
}

// Large primes and sizes with a large prime factor (the chirp-z path).
void LargePrimes(benchmark::internal::Benchmark *b)
{
  for (int n : {65537, 2 * 65537, 100003, 1000003})
    b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_fftwf<0>)->Name("fftwf_r2c")->Apply(Pow2)->Apply(Mixed);
BENCHMARK(BM_libfft<float, List, 0>)->Name("realfft_f_list")->Apply(Pow2)->Apply(Mixed);
BENCHMARK(BM_libfft<float, Cache, 0>)->Name("realfft_f_cache")->Apply(Pow2)->Apply(Mixed);
BENCHMARK(BM_libfft<float, Null, 0>)->Name("realfft_f_null")->Apply(Pow2);
BENCHMARK(BM_libfft<double, List, 0>)->Name("realfft_d_list")->Apply(Pow2)->Apply(Mixed);
BENCHMARK(BM_fftwf<1>)->Name("fftwf_c2c")->Apply(Pow2)->Apply(Mixed);
BENCHMARK(BM_libfft<float, List, 1>)->Name("complexfft_f_list")->Apply(Pow2)->Apply(Mixed);
BENCHMARK(BM_libfft<float, Cache, 1>)->Name("complexfft_f_cache")->Apply(Pow2);
BENCHMARK(BM_libfft<float, Null, 1>)->Name("complexfft_f_null")->Apply(Pow2);
BENCHMARK(BM_libfft<double, List, 1>)->Name("complexfft_d_list")->Apply(Pow2);
BENCHMARK(BM_fftwf<0>)->Name("fftwf_r2c")->Apply(LargePrimes);
BENCHMARK(BM_libfft<float, List, 0>)->Name("realfft_f_list")->Apply(LargePrimes);
BENCHMARK(BM_fftwf<1>)->Name("fftwf_c2c")->Apply(LargePrimes);
BENCHMARK(BM_libfft<float, List, 1>)->Name("complexfft_f_list")->Apply(LargePrimes);
BENCHMARK(BM_fftwf<2>)->Name("fftwf_redft10")->Apply(Pow2);
BENCHMARK(BM_libfft<float, List, 2>)->Name("realdct_f_list")->Apply(Pow2);
BENCHMARK(BM_libfft<double, List, 2>)->Name("realdct_d_list")->Apply(Pow2);

} // namespace

BENCHMARK_MAIN();
