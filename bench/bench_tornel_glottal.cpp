// Rd estimation: the grid search of one frame (default 521-point grid), and
// the Viterbi decoding of 100 frames against a numpy Viterbi of the same
// size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_python.h"
#include "tornel/envelope/EstimRdData.h"

namespace {

using trn_internal::EstimRdData;

// Keeps one estimator per parameter text, built on first use, so its construction is not repeated
// when the library enters a benchmark again. The map owns the objects through pointers, which
// keeps a returned reference valid as entries are added. State left in an estimator carries over
// to the next caller with the same text.
EstimRdData &estimator(const char *params)
{
  static std::map<std::string, std::unique_ptr<EstimRdData>> all;
  std::unique_ptr<EstimRdData> &e = all[params];
  if (!e) {
    e = std::make_unique<EstimRdData>(1024);
    e->initParams(params);
  }
  return *e;
}

void BM_RdFromSpectrum(benchmark::State &st)
{
  // Argument 1 selects "resmet1"; any other value, here 2, takes the default parameters.
  EstimRdData &e = estimator(st.range(0) == 1 ? "resmet1" : "");
  const int n = 2048, bins = n / 2 + 1;
  std::vector<float> amp(bins, 0.01f), pha(bins, 0.0f);
  // Partials of 200 Hz, i from 1 to 109 (21800 Hz), each a peak three bins wide. Partial 1 falls
  // at 9.29 and so on bin 9; partial 109 lands on bin 1012, so b - 1 and b + 1 stay within the
  // 1025 bins. With about 9.3 bins between partials the peaks do not overlap.
  for (int i = 1; i * 200.0 < 22000; ++i) {
    const int b = static_cast<int>(std::lround(i * 200.0 * n / 44100));
    amp[b] = 1.0f / i;
    amp[b - 1] = amp[b + 1] = 0.5f / i;
    pha[b - 1] = pha[b] = pha[b + 1] = 0.3f * i;
  }
  dorix::VectorSlice<float> a(amp.data(), bins, 1), p(pha.data(), bins, 1);
  dorix::DoriXVectorDC<unsigned char> marks(bins, 1);
  double t = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(e.getRdFromSpectrum(a, p, marks, t, 0.005, 44100, 200, 8000));
    t += 1.0;
  }
}

void BM_DecodeRdSequence100(benchmark::State &st)
{
  EstimRdData &e = estimator("vit");
  const int S = e.mGrid.mSize;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-100.0f, 0.0f);
  std::vector<std::vector<float>> frames(100, std::vector<float>(S));
  for (auto &f : frames)
    for (float &v : f)
      v = u(rng);
  auto fill = [&] {
    for (const auto &f : frames) {
      // Reuses a recycled record when there is one and allocates only otherwise, so later fills
      // can avoid new allocations.
      EstimRdData::LogProbsElemType *r = e.mLogProbs.take_recycled();
      if (r) {
        r->mLogProb.resize(S);
        e.mLogProbs.push_back(*r);
      } else {
        EstimRdData::LogProbsElemType n;
        n.mLogProb = dorix::DoriXVector<float>(S);
        e.mLogProbs.push_back(n);
      }
      // The scores are written through back(), after the push, so they go into the queued record
      // itself.
      auto &b = e.mLogProbs.back();
      for (int i = 0; i < S; ++i)
        b.mLogProb[i] = f[static_cast<std::size_t>(i)];
      // One step per frame, with the same 5.8 as in the numpy script.
      e.mFrameSteps.push_back(5.8);
    }
  };
  for (auto _ : st) {
    // The clock is stopped while the 100 frames are queued, so only the decoding is measured.
    st.PauseTiming();
    fill();
    st.ResumeTiming();
    benchmark::DoNotOptimize(e.decodeRdSequence().data());
  }
}

const std::map<std::string, double> &pythonTimes()
{
  static std::map<std::string, double> times = [] {
    // Moving between grid positions costs c * d * d with c = 1 / (0.03 * 5.8)^2, about 33, so a
    // jump of 0.174 costs 1. Each frame stores the best predecessor of every state in bp, and the
    // path is read back from the best final state. The result is the fastest of three repeats,
    // divided by the three runs in each.
    const char *script =
        "import numpy as np, timeit\n"
        "S=521; F=100\n"
        "r=np.random.default_rng(1)\n"
        "lp=r.uniform(-100,0,(F,S)).astype(np.float32)\n"
        "pos=(np.arange(S)*0.01).astype(np.float32)\n"
        "D=pos[:,None]-pos[None,:]\n"
        "def vit():\n"
        "  c=np.float32(1/(0.03*5.8)**2); delta=lp[0].copy(); bp=np.zeros((F,S),dtype=np.int64)\n"
        "  for n in range(1,F):\n"
        "    p=np.argmax(delta[:,None]-c*D*D,axis=0); bp[n]=p; d=pos-pos[p]\n"
        "    delta=(delta[p]-c*d*d)+lp[n]\n"
        "  u=int(np.argmax(delta)); path=[0]*F\n"
        "  for k in range(F-1,-1,-1):\n"
        "    path[k]=u\n"
        "    if k>0: u=bp[k][u]\n"
        "  return path\n"
        "print('viterbi100', min(timeit.repeat(vit,number=3,repeat=3))/3)\n";
    return runPythonTimes(script);
  }();
  return times;
}

void BM_NumpyViterbi100(benchmark::State &st)
{
  reportPythonTime(st, pythonTimes(), "viterbi100");
}

} // namespace

BENCHMARK(BM_RdFromSpectrum)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeRdSequence100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumpyViterbi100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
