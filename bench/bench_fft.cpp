// Real and complex forward FFTs of the osk routines against FFTW's
// single-precision r2c and c2c plans.
//
// Like for like: osk and FFTW run on buffers of the same alignment, all of
// them 32 bytes aligned (one 32-byte vector), allocated by AlignedFloats
// below. FFTW's plans are made (FFTW_MEASURE) on those same buffers. Buffers
// off 32 bytes split osk's 32-byte loads and stores (about 12% slower), which
// std::vector storage would give at some sizes and not others.
#include "osk/osk_fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kAlignment = 32;

// n floats, 32 bytes aligned, zeroed; freed at the end of the scope.
class AlignedFloats {
public:
  explicit AlignedFloats(std::size_t n)
      : data_(static_cast<float *>(std::aligned_alloc(
            kAlignment, (n * sizeof(float) + kAlignment - 1) / kAlignment * kAlignment)))
  {
    if (data_)
      std::memset(data_, 0, n * sizeof(float));
  }
  ~AlignedFloats() { std::free(data_); }
  AlignedFloats(const AlignedFloats &) = delete;
  AlignedFloats &operator=(const AlignedFloats &) = delete;
  float *data() const { return data_; }

private:
  float *data_;
};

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
  const auto frame = randomFrame(N);
  AlignedFloats in(N), out(N);
  std::memcpy(in.data(), frame.data(), N * sizeof(float));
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
  AlignedFloats inBuffer(N), outBuffer(2 * (N / 2 + 1));
  float *in = inBuffer.data();
  auto *out = reinterpret_cast<fftwf_complex *>(outBuffer.data());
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
}

void BM_OskComplexForward(benchmark::State &state)
{
  const auto N = static_cast<unsigned int>(state.range(0));
  const auto frame = randomFrame(2 * N);
  AlignedFloats in(2 * N), out(2 * N);
  std::memcpy(in.data(), frame.data(), 2 * N * sizeof(float));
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
  AlignedFloats inBuffer(2 * N), outBuffer(2 * N);
  auto *in = reinterpret_cast<fftwf_complex *>(inBuffer.data());
  auto *out = reinterpret_cast<fftwf_complex *>(outBuffer.data());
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
