// The envelope processor at N 4096: the transformation of a frame (warp by
// the envelope transposition, static scaling) and the application of its
// difference envelope, against numpy.interp, exp and a multiply of the same
// size (timed by Debian's python in the same run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "envproc_sizing.h"
#include "tornel/kernel/trn.h"

using trn_internal::EnvelopeProcessor;

namespace {

constexpr int kN = 4096, kBins = kN / 2 + 1;

struct Rig {
  std::unique_ptr<Globals> g = std::make_unique<Globals>();
  std::unique_ptr<EnvelopeProcessor> ep;
  std::unique_ptr<DataFrameAna> f = trntest::anaFrame(kBins);
  std::vector<float> env = std::vector<float>(kBins);

  explicit Rig(bool scaling)
  {
    ParametresAnalyseur p;
    if (scaling) {
      p.mEnvScal[0] = "1.5";
      p.mEnvScalMethod = 2;
    }
    ep = std::make_unique<EnvelopeProcessor>(g.get(), p, false, 0, 0);
    trntest::sizeProcessor(*ep, kN, 44100);
    g->mEqualLoudness.mPowWeights.resize(kBins);
    for (int k = 0; k < kBins; ++k) {
      env[std::size_t(k)] = -0.001f * k + 0.3f * std::sin(0.01f * k);
      g->mEqualLoudness.mPowWeights[k] = 1;
    }
    f->fhead.mEnvTransFactor = 1.3;
    f->fhead.mF0 = 200;
    f->mWinEnerNorm = 0.5f;
    f->mvEnv.mIsLog = true;
    f->mvEnv.mCont = 15;
    reset();
  }
  void reset()
  {
    trntest::setValues(f->mvEnv, env);
    for (int k = 0; k < kBins; ++k)
      f->mAmp[k] = 1.0f;
  }
};

// Includes restoring the frame's envelope (a copy of 2049 floats).
void BM_TransformEnvelope(benchmark::State &st)
{
  Rig r(st.range(0) != 0);
  for (auto _ : st) {
    r.reset();
    r.ep->transformEnvelope(*r.f, nullptr, false, false);
    benchmark::DoNotOptimize(r.f->mvEnv.data);
  }
}

// Includes restoring the frame's amplitudes.
void BM_ApplyEnv(benchmark::State &st)
{
  Rig r(false);
  r.ep->transformEnvelope(*r.f, nullptr, false, false);
  for (auto _ : st) {
    for (int k = 0; k < kBins; ++k)
      r.f->mAmp[k] = 1.0f;
    r.ep->applyEnv(*r.f, nullptr, 1.0f, 1.0f);
    benchmark::DoNotOptimize(r.f->mAmp.data);
  }
}

// Seconds per frame of numpy: the warp (interp), exp, and the multiply.
double numpySeconds()
{
  static const double s = [] {
    const char *script = "import numpy as np, timeit\n"
                         "n = 2049\n"
                         "x = np.arange(n, dtype=np.float32)\n"
                         "e = (-0.001 * x + 0.3 * np.sin(0.01 * x)).astype(np.float32)\n"
                         "a = np.ones(n, dtype=np.float32)\n"
                         "q = (x * np.float32(1.3)).astype(np.float32)\n"
                         "f = lambda: a * np.exp(np.interp(q, x, e).astype(np.float32) - e)\n"
                         "k = 200\n"
                         "print(min(timeit.repeat(f, number=k, repeat=5)) / k)\n";
    const std::string cmd = "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 -c \"" +
                            std::string(script) + "\"";
    double sec = -1;
    if (FILE *p = popen(cmd.c_str(), "r")) {
      if (std::fscanf(p, "%lf", &sec) != 1)
        sec = -1;
      pclose(p);
    }
    return sec;
  }();
  return s;
}

void BM_Numpy_InterpExpMultiply(benchmark::State &st)
{
  const double s = numpySeconds();
  if (s <= 0) {
    st.SkipWithError("python reference not available");
    return;
  }
  for (auto _ : st)
    st.SetIterationTime(s);
}

} // namespace

BENCHMARK(BM_TransformEnvelope)->Arg(0)->Arg(1);
BENCHMARK(BM_ApplyEnv);
BENCHMARK(BM_Numpy_InterpExpMultiply)->UseManualTime();

BENCHMARK_MAIN();
