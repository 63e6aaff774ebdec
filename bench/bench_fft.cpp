// Real and complex forward FFTs of the osk routines against FFTW's
// single-precision r2c and c2c plans.
#include "osk/osk_fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

namespace {

std::vector<float> randomFrame(unsigned int n)
{
  std::mt19937 gen(n);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto &x : v)
    x = dist(gen);
  return v;
}

void BM_OskRealForward(benchmark::State &state)
{
  const auto N = static_cast<unsigned int>(state.range(0));
  std::vector<float> in = randomFrame(N), out(N);
  float scale = 1.0f, nyquist = 0.0f;
  osk_fft_setup *setup = nullptr;
  if (!osk_fft_real_setup_new(&setup, osk_fft_real_forward, &scale, in.data(), N, out.data(), N,
                              &nyquist)) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    osk_fft_execute(out.data(), in.data(), N, setup);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  osk_fft_setup_delete(setup);
}

void BM_FftwRealForward(benchmark::State &state)
{
  const auto N = static_cast<int>(state.range(0));
  float *in = fftwf_alloc_real(N);
  fftwf_complex *out = fftwf_alloc_complex(N / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(N, in, out, FFTW_MEASURE);
  const auto frame = randomFrame(static_cast<unsigned int>(N));
  for (int i = 0; i < N; ++i)
    in[i] = frame[i];
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}

void BM_OskComplexForward(benchmark::State &state)
{
  const auto N = static_cast<unsigned int>(state.range(0));
  std::vector<float> in = randomFrame(2 * N), out(2 * N);
  float scale = 1.0f;
  osk_fft_setup *setup = nullptr;
  if (!osk_fft_setup_new(&setup, osk_fft_complex_forward, &scale, in.data(), N, out.data(), N)) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    osk_fft_execute(out.data(), in.data(), N, setup);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  osk_fft_setup_delete(setup);
}

void BM_FftwComplexForward(benchmark::State &state)
{
  const auto N = static_cast<int>(state.range(0));
  fftwf_complex *in = fftwf_alloc_complex(N);
  fftwf_complex *out = fftwf_alloc_complex(N);
  fftwf_plan plan = fftwf_plan_dft_1d(N, in, out, FFTW_FORWARD, FFTW_MEASURE);
  const auto frame = randomFrame(static_cast<unsigned int>(2 * N));
  for (int i = 0; i < N; ++i) {
    in[i][0] = frame[2 * i];
    in[i][1] = frame[2 * i + 1];
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}

} // namespace

// Registered size by size, ours then FFTW's, so that each pair runs close in time.
int main(int argc, char **argv)
{
  for (int N = 512; N <= 8192; N *= 2) {
    benchmark::RegisterBenchmark("osk_real_forward", BM_OskRealForward)->Arg(N);
    benchmark::RegisterBenchmark("fftw_r2c_measure", BM_FftwRealForward)->Arg(N);
    benchmark::RegisterBenchmark("osk_complex_forward", BM_OskComplexForward)->Arg(N);
    benchmark::RegisterBenchmark("fftw_c2c_measure", BM_FftwComplexForward)->Arg(N);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
