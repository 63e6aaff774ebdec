// One synthesis frame of the additive engine (partials by FFT-1 injection and
// the inverse FFT) against FFTW's complex-to-real transform of the same size
// and an oscillator bank computing the frame's N/2 new samples with one sin
// per partial and sample. Arguments: window size N, partials.
#include "addlib/addlib_engine.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

// Times a frame of the additive engine, one FFTW inverse transform and a direct sum of sines over
// the same range of window sizes. Partials builds a synthetic track and the table through which
// the engine reads it, so it has to stay alive while the engine performs. The engine and the
// oscillator bank both place partial r near 80 + 61 r Hz and take N and the partial count from
// sizes(), while the transform's cost depends on N alone.
struct NoTrack {};
using Engine = addlib::engine<int, float, float, NoTrack>;

struct Partials {
  std::vector<float> values;
  int32_t size = 0;
  addlib::composite_tables<NoTrack> tables;
  // Stores 100 frames of count rows, each row an index, a frequency and an amplitude. With count
  // 32, frame 2, row 1 holds 2, 80 + 61 + 1 = 142 and 0.5 / 32 = 0.015625. The table keeps
  // pointers to size and values of this very object, so a copy would still refer to the source's
  // data.
  explicit Partials(int count)
  {
    for (int f = 0; f < 100; ++f)
      for (int r = 0; r < count; ++r) {
        values.push_back(static_cast<float>(r + 1));
        values.push_back(80.0f + 61.0f * r + 0.5f * f);
        values.push_back(0.5f / count);
      }
    size = 100;
    auto &p = tables.partials;
    p.size = &size;
    p.values_per_frame = count * 3;
    p.period = 0.01;
    p.rate = 100;
    // The pointers are taken after the fill because push_back can move the buffer. The columns are
    // interleaved, so each starts one float after the last and steps by 3.
    p.index_column = values.data();
    p.frequency_column = values.data() + 1;
    p.amplitude_column = values.data() + 2;
    p.column_stride = 3;
    p.rows = count;
  }
};

void BM_addlib_frame(benchmark::State &state)
{
  const int N = static_cast<int>(state.range(0)), P = static_cast<int>(state.range(1));
  Partials src(P);
  Engine e;
  e.attributes.window_size.set_value(N);
  e.attributes.residual_gain.set_value(-1000.0f);
  e.attributes.speed.set_value(1.0);
  e.init();
  e.set_tables(&src.tables, 1);
  // Work the engine does only in its first calls stays out of the timing.
  for (int i = 0; i < 4; ++i)
    e.perform();
  for (auto _ : state) {
    e.attributes.position.set_value(0.3); // stay inside the track
    e.perform();
    benchmark::DoNotOptimize(e.frame()[3]);
  }
}

void BM_fftw_c2r(benchmark::State &state)
{
  const int N = static_cast<int>(state.range(0));
  // A real output of N samples needs N / 2 + 1 complex bins, 257 for N = 512.
  fftwf_complex *in = fftwf_alloc_complex(static_cast<size_t>(N / 2 + 1));
  float *out = fftwf_alloc_real(static_cast<size_t>(N));
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(N, in, out, FFTW_MEASURE);
  // Filled after planning, since FFTW_MEASURE overwrites both arrays while it tries out
  // algorithms.
  for (int k = 0; k <= N / 2; ++k) {
    in[k][0] = std::cos(0.1f * k);
    in[k][1] = std::sin(0.3f * k);
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out[5]);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

void BM_oscillator_bank(benchmark::State &state)
{
  const int N = static_cast<int>(state.range(0)), P = static_cast<int>(state.range(1));
  std::vector<float> out(static_cast<size_t>(N / 2));
  std::vector<double> phase(static_cast<size_t>(P), 0.0), inc(static_cast<size_t>(P));
  // Phase step per sample in radians at 44100 Hz: about 0.0114 for the 80 Hz partial.
  for (int r = 0; r < P; ++r)
    inc[static_cast<size_t>(r)] = 2 * M_PI * (80.0 + 61.0 * r) / 44100.0;
  const float amp = 0.5f / P;
  for (auto _ : state) {
    for (int i = 0; i < N / 2; ++i) {
      double s = 0;
      for (int r = 0; r < P; ++r)
        s += std::sin(phase[static_cast<size_t>(r)] + i * inc[static_cast<size_t>(r)]);
      out[static_cast<size_t>(i)] = amp * static_cast<float>(s);
    }
    // Moves each partial on by the N / 2 samples just computed, so the next frame continues the
    // waveform without a jump.
    for (int r = 0; r < P; ++r)
      phase[static_cast<size_t>(r)] += (N / 2) * inc[static_cast<size_t>(r)];
    benchmark::DoNotOptimize(out[7]);
  }
}

void sizes(benchmark::internal::Benchmark *b)
{
  b->ArgNames({"N", "partials"});
  // Gives ten pairs: 512, 1024, 2048, 4096 and 8192, each with 32 and 256 partials.
  for (int N = 512; N <= 8192; N *= 2)
    for (int P : {32, 256})
      b->Args({N, P});
}

BENCHMARK(BM_addlib_frame)->Apply(sizes);
BENCHMARK(BM_fftw_c2r)->ArgName("N")->RangeMultiplier(2)->Range(512, 8192);
BENCHMARK(BM_oscillator_bank)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
