// Real and complex forward FFTs of the osk routines against FFTW's
// single-precision r2c and c2c plans (the c2c ones planned with FFTW_MEASURE
// and FFTW_PATIENT).
//
// Before and after timing, each pair's outputs are compared (the same spectrum
// within single-precision rounding, counter "max_rel_diff"); a pair that
// differs reports an error instead of a ratio.
//
// Like for like: osk and FFTW run on buffers of the same alignment, all of
// them 64 bytes aligned (one cache line, one AVX-512 vector), allocated by
// AlignedFloats below. FFTW's plans are made (FFTW_MEASURE) on those same
// buffers. Buffers off 64 bytes split osk's 64-byte loads across cache lines
// (an input off a line costs its AVX-512 kernels about a tenth more time; an
// output off a line, whose passes they run in their aligned work buffer, up
// to as much), which std::vector storage would give at some sizes and not
// others. osk's own tables (twiddles, work buffer) start on a 64-byte line
// whatever the heap gives: off a line, as malloc left them in some processes
// and not others, its transforms took a sixth more time.
//
// BENCH_OSK_FFT_PATH=avx2 (or sse2, scalar) times osk on that narrower path
// instead of the widest the processor has; a path the processor lacks fails
// the setup.
#include "alternate.h"
#include "osk/osk_fft.h"
#include "osk_fft_vector.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kAlignment = 64;

// n floats, 64 bytes aligned, zeroed; freed at the end of the scope.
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

// The path BENCH_OSK_FFT_PATH names, when it names one; false when the
// processor lacks it or the name is none of them.
bool choosePath(osk_fft_setup *setup)
{
  const char *name = std::getenv("BENCH_OSK_FFT_PATH");
  if (!name || !*name)
    return true;
  const struct {
    const char *name;
    int path;
  } paths[] = {{"scalar", osk_fft_path_scalar},
               {"sse2", osk_fft_path_sse2},
               {"avx2", osk_fft_path_avx2},
               {"avx512", osk_fft_path_avx512}};
  for (const auto &p : paths)
    if (std::strcmp(name, p.name) == 0)
      return osk_fft_setup_set_path(setup, p.path) != 0;
  return false;
}

// One prepared transform each, on its own aligned buffers filled with a
// random frame; run() executes it once. Ours: real (N floats in, N out) or
// complex (N complex values each way) forward.
template <bool Real> struct OskForward {
  explicit OskForward(unsigned int n) : N(n), in(Real ? n : 2 * n), out(Real ? n : 2 * n)
  {
    const unsigned int floats = Real ? N : 2 * N;
    const auto frame = randomFrame(floats);
    std::memcpy(in.data(), frame.data(), floats * sizeof(float));
    const int made = Real ? osk_fft_real_setup_new(&setup, osk_fft_real_forward, &scale, in.data(),
                                                   N, out.data(), N, &nyquist)
                          : osk_fft_setup_new(&setup, osk_fft_complex_forward, &scale, in.data(), N,
                                              out.data(), N);
    if (!made || !choosePath(setup)) {
      osk_fft_setup_delete(made ? setup : nullptr);
      setup = nullptr;
    }
  }
  ~OskForward() { osk_fft_setup_delete(setup); }
  bool ok() const { return setup != nullptr; }
  // Bins 0 to N/2 (real) or 0 to N - 1 (complex), real and imaginary parts.
  std::vector<float> spectrum() const
  {
    std::vector<float> s(out.data(), out.data() + (Real ? N : 2 * N));
    if (Real) {
      s.push_back(nyquist);
      s.push_back(0.0f);
    }
    return s;
  }
  void run()
  {
    osk_fft_execute(out.data(), in.data(), N, setup);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  unsigned int N;
  AlignedFloats in, out;
  float scale = 1.0f, nyquist = 0.0f;
  osk_fft_setup *setup = nullptr;
};
using OskRealForward = OskForward<true>;
using OskComplexForward = OskForward<false>;

// FFTW's r2c plan (N floats in, N/2 + 1 complex values out) or c2c forward
// plan, made with the planner flag (FFTW_MEASURE or FFTW_PATIENT) on its own
// aligned buffers before they are filled.
template <bool Real, unsigned int Flag = FFTW_MEASURE> struct FftwForward {
  explicit FftwForward(unsigned int n)
      : N(n),
        in(Real ? n : 2 * n),
        out(Real ? 2 * (n / 2 + 1) : 2 * n)
  {
    auto *o = reinterpret_cast<fftwf_complex *>(out.data());
    plan =
        Real ? fftwf_plan_dft_r2c_1d(static_cast<int>(N), in.data(), o, Flag)
             : fftwf_plan_dft_1d(static_cast<int>(N), reinterpret_cast<fftwf_complex *>(in.data()),
                                 o, FFTW_FORWARD, Flag);
    const unsigned int floats = Real ? N : 2 * N;
    const auto frame = randomFrame(floats);
    std::memcpy(in.data(), frame.data(), floats * sizeof(float));
  }
  ~FftwForward()
  {
    if (plan)
      fftwf_destroy_plan(plan);
  }
  bool ok() const { return plan != nullptr; }
  std::vector<float> spectrum() const
  {
    return std::vector<float>(out.data(), out.data() + (Real ? 2 * (N / 2 + 1) : 2 * N));
  }
  void run()
  {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  unsigned int N;
  AlignedFloats in, out;
  fftwf_plan plan = nullptr;
};
using FftwRealForward = FftwForward<true>;
using FftwComplexForward = FftwForward<false>;
using FftwComplexForwardPatient = FftwForward<false, FFTW_PATIENT>;

template <class T> void BM_Single(benchmark::State &state)
{
  T t(static_cast<unsigned int>(state.range(0)));
  if (!t.ok()) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state)
    t.run();
  state.SetItemsProcessed(state.iterations());
}

// Largest difference of two spectra over the largest magnitude of the second;
// infinite when their sizes differ or either holds a value that is not finite.
double maxRelativeDifference(const std::vector<float> &a, const std::vector<float> &b)
{
  if (a.size() != b.size() || b.empty())
    return HUGE_VAL;
  double diff = 0.0, peak = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!std::isfinite(a[i]) || !std::isfinite(b[i]))
      return HUGE_VAL;
    diff = std::max(diff, std::fabs(double(a[i]) - double(b[i])));
    peak = std::max(peak, std::fabs(double(b[i])));
  }
  return peak > 0.0 ? diff / peak : diff;
}

// Bins of size about sqrt(N) for inputs in [-1, 1], each side rounding over
// log2 N stages: a few 1e-7 of the largest bin; 1e-5 is well above that and
// well below any transform that went wrong.
constexpr double kSameSpectrum = 1e-5;

// osk and FFTW alternately (rounds of about 30 us of osk each), after one run
// of each gave the same spectrum, and checked again after the timed runs:
// counters "ratio" (osk / FFTW), "osk_ns", "fftw_ns", "max_rel_diff".
template <class Osk, class Fftw> void BM_OskOverFftw(benchmark::State &state)
{
  const auto N = static_cast<unsigned int>(state.range(0));
  Osk osk(N);
  Fftw fftw(N);
  if (!osk.ok() || !fftw.ok()) {
    state.SkipWithError("setup failed");
    return;
  }
  osk.run();
  fftw.run();
  const double before = maxRelativeDifference(osk.spectrum(), fftw.spectrum());
  if (!(before < kSameSpectrum)) {
    state.SkipWithError("the two transforms give different spectra");
    return;
  }
  bench::alternate(state, osk, fftw, std::max(8u, 32768u / N), "osk", "fftw");
  const double after = maxRelativeDifference(osk.spectrum(), fftw.spectrum());
  if (!(after < kSameSpectrum)) {
    state.SkipWithError("the two transforms gave different spectra in the timed runs");
    return;
  }
  state.counters["max_rel_diff"] = std::max(before, after);
}

} // namespace

// Registered size by size, ours then FFTW's, so that each pair runs close in time.
int main(int argc, char **argv)
{
  for (int N = 512; N <= 8192; N *= 2) {
    benchmark::RegisterBenchmark("osk_real_forward", BM_Single<OskRealForward>)->Arg(N);
    benchmark::RegisterBenchmark("fftw_r2c_measure", BM_Single<FftwRealForward>)->Arg(N);
    benchmark::RegisterBenchmark("osk_complex_forward", BM_Single<OskComplexForward>)->Arg(N);
    benchmark::RegisterBenchmark("fftw_c2c_measure", BM_Single<FftwComplexForward>)->Arg(N);
  }
  // osk / FFTW in one loop, per N.
  for (int N = 512; N <= 8192; N *= 2) {
    benchmark::RegisterBenchmark("osk_over_fftw_r2c",
                                 BM_OskOverFftw<OskRealForward, FftwRealForward>)
        ->Arg(N);
    benchmark::RegisterBenchmark("osk_over_fftw_c2c",
                                 BM_OskOverFftw<OskComplexForward, FftwComplexForward>)
        ->Arg(N);
    benchmark::RegisterBenchmark("osk_over_fftw_c2c_patient",
                                 BM_OskOverFftw<OskComplexForward, FftwComplexForwardPatient>)
        ->Arg(N);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
