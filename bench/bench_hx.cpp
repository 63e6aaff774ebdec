// One followed observation of the gesture-following engine (10 phrases of
// 10 000 frames, window 1000) against a vectorised numpy step of the same
// work (window, observation values, 4-tap prediction, normalisation,
// position), timed in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kelogesture/Sorvex.h"

namespace {

// Receives the engine's callbacks and does nothing with them, so no reporting cost enters the
// timed step.
struct Quiet : HXClient {
  void warning(const std::string &) override {}
  void memoryError(const std::string &) override {}
  void phraseMissing(const std::string &, int) override {}
  void error(const std::string &) override {}
  void sceneEnded() override {}
  void likelihoodGuard(int) override {}
};

void BM_HxAddObservation(benchmark::State &state)
{
  const int P = 10, N = 10000, c = static_cast<int>(state.range(0));
  Quiet client;
  Sorvex e(&client, P, c, N);
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // One flat array per phrase, frame after frame: channel k of frame f lies at f * c + k, so with
  // 6 channels, channel 3 of frame 2 is element 15. The engine gets raw pointers into these
  // vectors, so they must not be resized once connected.
  std::vector<std::vector<float>> data(P, std::vector<float>(static_cast<size_t>(N) * c));
  std::vector<std::vector<float>> alpha(P, std::vector<float>(N, 0.0f));
  for (int i = 0; i < P; ++i) {
    // Phrase i runs through its sine i + 1 times as fast as phrase 0, which keeps the phrases
    // distinct. The live input below moves at phrase 0's rate: observation t matches its frame t
    // while t is below N.
    for (int f = 0; f < N; ++f)
      for (int k = 0; k < c; ++k)
        data[i][static_cast<size_t>(f) * c + k] = 0.5f + 0.4f * std::sin(0.01f * f * (i + 1) + k);
    e.connectPhrase(data[i].data(), alpha[i].data(), N, N, i);
    e.setPhraseLength(i, N);
  }
  e.setWindowSize(1000);
  e.setTolerance(1.0f);
  e.setFollowing(1);
  std::vector<float> x(static_cast<size_t>(c));
  int t = 0;
  for (auto _ : state) {
    for (int k = 0; k < c; ++k)
      x[k] = 0.5f + 0.4f * std::sin(0.01f * t + k);
    ++t;
    e.addObservation(x.data(), c, false);
    benchmark::DoNotOptimize(e.likeliest);
  }
}
BENCHMARK(BM_HxAddObservation)->Arg(6)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_HxNumpyReference(benchmark::State &state)
{
  // The window is 333 + 666 + 1 = 1000 frames long, starts 333 before the last position and wraps
  // modulo N. Indexing with arrays copies, so `a` keeps the old values when alpha is cleared. The
  // text may hold only single quotes, since the shell command wraps it in double ones.
  const char *script =
      "import time, numpy as np\n"
      "rng=np.random.default_rng(1)\n"
      "def run(c,P=10,N=10000,W=1000,reps=200):\n"
      "  f=np.arange(N)[None,:,None];i=np.arange(P)[:,None,None];k=np.arange(c)[None,None,:]\n"
      "  data=(0.5+0.4*np.sin(0.01*f*(i+1)+k)).astype(np.float32)\n"
      "  alpha=np.zeros((P,N),np.float32);alpha[:,0]=1;pos=np.zeros(P,int)\n"
      "  "
      "es=np.array([0.33,0.34,0.33,0.0],np.float32);w=np.ones(c,np.float32);rows=np.arange(P)[:,"
      "None]\n"
      "  L=W//3+(2*W)//3+1;t0=time.perf_counter()\n"
      "  for t in range(reps):\n"
      "    x=(0.5+0.4*np.sin(0.01*t+np.arange(c))).astype(np.float32)\n"
      "    idx=(pos[:,None]-W//3+np.arange(L)[None,:])%N\n"
      "    d=data[rows,idx]-x;D=(d*d*w).sum(-1)\n"
      "    obs=(np.exp(-D.astype(np.float64))+1e-30).astype(np.float32)\n"
      "    a=alpha[rows,idx];alpha[:]=0\n"
      "    for j in range(4): alpha[rows,(idx+j)%N]+=es[j]*a\n"
      "    v=alpha[rows,idx]*obs;s=v.sum(1,keepdims=True);v/=s;alpha[rows,idx]=v\n"
      "    pos=idx[np.arange(P),v.argmax(1)]\n"
      "  return (time.perf_counter()-t0)/reps\n"
      "for c in (6,64): print('numpy_step',c,'channels',run(c)*1e6,'us')\n";
  std::string out;
  for (auto _ : state) {
    out.clear();
    std::string cmd =
        std::string("OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 -c \"") + script +
        "\"";
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p))
        out += buf;
      pclose(p);
    }
  }
  // The figures to compare are the microseconds per step printed by the script, averaged over 200
  // steps; the benchmark's own time also holds Python's start and the building of the data.
  state.SetLabel(out);
  std::printf("%s", out.c_str());
}
BENCHMARK(BM_HxNumpyReference)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
