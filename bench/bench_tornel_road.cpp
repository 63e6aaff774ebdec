// The engine's library road with test modules in the factory table: 10 s of
// 44.1 kHz mono pushed with trn_process_f in 1024-frame blocks, the frames
// read back with getSpectralOutput after each block; against a plain loop that copies the same
// samples into a ring and takes one value per hop.
//
// The same road module by module (BM_TornelChain): the memory sample input
// channel and the data output channel under full data-frame output, each
// frame copied out as the frame reader does, timed alternately with a loop
// that fills the same ring and copies the same windows twice (into the
// frame, then out of it); the real-time factor and the ratio of the two.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "alternate.h"
#include "tornel/channels/ica-num-mem.h"
#include "tornel/channels/ocanal-data-mem.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/IODataFrameTag.h"
#include "tornel/kernel/trn.h"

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

namespace chain {

constexpr int kRate = 44100, kSeconds = 10;

std::vector<float> noise()
{
  std::mt19937 rng(64);
  std::normal_distribution<float> n(0.0f, 0.3f);
  std::vector<float> x(static_cast<std::size_t>(kSeconds * kRate));
  for (float &v : x)
    v = n(rng);
  return x;
}

class Road {
public:
  explicit Road(const std::vector<float> &x) : x_(x)
  {
    g_.mNumChannels = 1;
    g_.mOSControl.mAnaStandard = 9.977376;
    g_.mFullDataFrameOutput = true;
    ParametresCanal &p = g_.mChannelParams[0];
    p.mChannelType = "num-mem";
    p.mSampleRate = kRate;
    p.mWindowSamples = kWindow;
    in_.reset(new_canal_num_mem(&g_, &p, 0, 0));
    out_.reset(new_ocanal_data_mem(&g_, 0));
    out_->connect(in_->mOut);
  }
  void run()
  {
    g_.mEndOfInput = false;
    in_->reset();
    out_->reset();
    std::vector<float> &ring = g_.mInputRing[0];
    for (std::size_t pos = 0; pos < x_.size(); pos += kHop)
      for (std::size_t i = pos; i < std::min(x_.size(), pos + kHop); ++i) {
        ring[static_cast<std::size_t>(g_.mWritePos[0]++)] = x_[i];
        if (g_.mWritePos[0] >= static_cast<int>(ring.size()))
          g_.mWritePos[0] = 0;
        if (--g_.mRequiredFrames[0] <= 0) {
          in_->run(true);
          out_->run(true);
          read();
        }
      }
    g_.mEndOfInput = true;
    while (in_->run(true) >= 0) {
      out_->run(true);
      read();
    }
    benchmark::DoNotOptimize(frame_.mBD.data);
  }

private:
  void read()
  {
    trn_2_103_6::TRNQueue<trn_2_103_6::IODataTag *> &q = g_.mOutQueue;
    while (q.size() > 0) {
      frame_.assignTo(static_cast<trn_2_103_6::DataFrameTagged *>(q.front())->frame, true);
      q.recycle_front();
    }
  }
  const std::vector<float> &x_;
  Globals g_;
  std::unique_ptr<Canal_Num_Mem> in_;
  std::unique_ptr<Module> out_;
  DataFrameAna frame_;
};

// The same ring and the same windows, copied into a frame and out again.
class WindowCopy {
public:
  explicit WindowCopy(const std::vector<float> &x)
      : x_(x),
        ring_(kWindow),
        frame_(kWindow),
        copy_(kWindow)
  {}
  void run()
  {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::size_t w = 0;
    int need = kWindow / 2 + 1;
    auto window = [&] {
      std::size_t k = w;
      for (int i = 0; i < kWindow; ++i) {
        frame_[std::size_t(i)] = ring_[k];
        if (++k == ring_.size())
          k = 0;
      }
      std::copy(frame_.begin(), frame_.end(), copy_.begin());
      need = kHop;
    };
    for (float v : x_) {
      ring_[w] = v;
      if (++w == ring_.size())
        w = 0;
      if (--need <= 0)
        window();
    }
    for (int i = 0; i < 2; ++i)
      window();
    benchmark::DoNotOptimize(copy_.data());
  }

private:
  const std::vector<float> &x_;
  std::vector<float> ring_, frame_, copy_;
};

void BM_TornelChain(benchmark::State &state)
{
  const std::vector<float> x = noise();
  Road road(x);
  WindowCopy peer(x);
  road.run(); // sizes every record and frame
  bench::alternate(state, road, peer, 1, "road", "copy");
  state.counters["realtime_factor"] = kSeconds * 1e9 / state.counters["road_ns"];
}
BENCHMARK(BM_TornelChain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace chain

} // namespace

BENCHMARK_MAIN();
