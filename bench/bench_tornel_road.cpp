// The engine's library road with test modules in the factory table: 10 s of
// 44.1 kHz mono pushed with trn_process_f in 1024-frame blocks, the frames
// read back with getSpectralOutput after each block; against a plain loop that copies the same
// samples into a ring and takes one value per hop.
#include <benchmark/benchmark.h>

#include <vector>

#include "road_modules.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trn_dataframe.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr int kSamples = 441000;
constexpr int kBlock = 1024;
constexpr int kWindow = 2205;
constexpr int kHop = 221;

std::vector<float> signal()
{
  std::vector<float> s(kSamples);
  for (int i = 0; i < kSamples; ++i)
    s[std::size_t(i)] = float(i % 441) / 441.0f - 0.5f;
  return s;
}

TRN_handleS *segmentationHandle()
{
  set_quiet();
  trntest::installTestModules(true);
  trn_2_103_6::AnaSyntCommonParams c;
  c.windowType = 6;
  c.windowSize = kWindow;
  c.sampleRate = 44100;
  c.transposeMode = 3;
  c.vuRemix = 1;
  trn_2_103_6::SpectrumParams s;
  return trn_2_103_6::initMultiAnalyses(c, double(kWindow) / kHop, &s, nullptr, nullptr, nullptr,
                                        nullptr, 0, false);
}

void BM_TornelRoad(benchmark::State &state)
{
  const std::vector<float> in = signal();
  DataFrame *frame = trn_2_103_6::createDataFrame();
  for (auto _ : state) {
    state.PauseTiming();
    TRN_handleS *h = segmentationHandle();
    if (!h) {
      state.SkipWithError("the engine did not start");
      return;
    }
    state.ResumeTiming();
    long long got = 0;
    for (int pos = 0; pos < kSamples; pos += kBlock) {
      const int n = std::min(kBlock, kSamples - pos);
      trn_process_f(h, in.data() + pos, n);
      while (trn_2_103_6::getSpectralOutput(h, &frame, 1) > 0)
        ++got;
    }
    benchmark::DoNotOptimize(got);
    state.PauseTiming();
    trn_deinit(h);
    state.ResumeTiming();
  }
  trn_2_103_6::destroyDataFrame(frame);
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_TornelRoad)->Unit(benchmark::kMillisecond);

// The peer: the same samples into a ring of one window, one value per hop.
void BM_RingCopy(benchmark::State &state)
{
  const std::vector<float> in = signal();
  std::vector<float> ring(kWindow), out;
  out.reserve(kSamples / kHop + 1);
  for (auto _ : state) {
    out.clear();
    int wp = 0, need = kWindow;
    for (int pos = 0; pos < kSamples; pos += kBlock) {
      const int n = std::min(kBlock, kSamples - pos);
      for (int i = 0; i < n; ++i) {
        ring[std::size_t(wp)] = in[std::size_t(pos + i)];
        if (++wp == kWindow)
          wp = 0;
        if (--need == 0) {
          out.push_back(ring[std::size_t(wp)]);
          need = kHop;
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_RingCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
