// The particle filter's update and dynamic time warping against numpy
// implementations of the same steps, timed in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kelogesture/PWS.h"
#include "kelogesture/dtw.h"

namespace {

// Builds a filter on three templates of 100 frames. Template t holds sin(0.05 * i * (t + 1) + k),
// so the three trace the same sine at one, two and three times the speed, with each dimension k
// shifted by one radian. At frame 10 and k = 0, the sine's arguments are 0.5, 1.0 and 1.5. The
// particle count and the Following state are set once all three templates are in.
PWS trained(int particles, int dims)
{
  PWS pws;
  pws.seedSources(1);
  for (int t = 0; t < 3; ++t) {
    PWSGesture g;
    g.clear();
    for (int i = 0; i < 100; ++i) {
      std::vector<float> o(dims);
      for (int k = 0; k < dims; ++k)
        o[k] = std::sin(0.05f * i * (t + 1) + k);
      g.addObservation(o, 0);
    }
    pws.addGestureTemplate(g);
  }
  pws.setNumberOfParticles(particles);
  pws.setState(PWS::Following);
  return pws;
}

// The first argument is the number of particles, the second the number of dimensions. The filter
// is built once, outside the timed loop, and its state carries on from one update to the next.
void BM_PwsUpdate(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0)), dims = static_cast<int>(state.range(1));
  PWS pws = trained(n, dims);
  std::vector<float> o(dims, 0.1f);
  int i = 0;
  for (auto _ : state) {
    // The observation is rebuilt inside the timed loop, so two or three sine calls count towards
    // each update. It follows the formula of the first template, but i runs on past 99, beyond the
    // frames that template holds.
    for (int k = 0; k < dims; ++k)
      o[k] = std::sin(0.05f * i + k);
    ++i;
    benchmark::DoNotOptimize(pws.update(o));
  }
}
BENCHMARK(BM_PwsUpdate)->Args({1000, 2})->Args({1000, 3})->Args({10000, 2})->Args({10000, 3});

void BM_ComputeDTW(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> q(n), r(n);
  // Both sequences come from one generator with a fixed seed, q first and then r: they differ from
  // each other but are the same on every run.
  for (float &v : q)
    v = u(gen);
  for (float &v : r)
    v = u(gen);
  kelodtw::Results res;
  for (auto _ : state) {
    // The results are initialised again before each compute, and that cost is part of the figure.
    kelodtw::initResults(res, 1, 5);
    benchmark::DoNotOptimize(kelodtw::compute(res, q.data(), n, r.data(), n, 1, 0.0, -1, nullptr));
  }
}
BENCHMARK(BM_ComputeDTW)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// numpy: one vectorised filter step (prediction, likelihood, normalisation,
// systematic resampling, estimates) and a naive DTW of 500 x 500.
void BM_NumpyReference(benchmark::State &state)
{
  // This text goes to the shell between double quotes, so the Python must keep to single quotes
  // and hold no dollar sign or backtick. A position past the end is reflected: 1.2 becomes 0.8,
  // which reads template frame 80 of 100. The index from searchsorted is capped at N - 1 because
  // rounding can leave the last cumulative weight just below 1.
  const char *script =
      "import time, numpy as np\n"
      "rng=np.random.default_rng(1)\n"
      "def step(N,D,T=3,L=100):\n"
      "  tpl=np.sin(0.05*np.arange(L)[None,:,None]*(np.arange(T)[:,None,None]+1)+np.arange(D))\n"
      "  cls=rng.integers(0,T,N);al=rng.random(N)*0.2;dyn=np.ones((N,2));sc=np.ones((N,D))\n"
      "  w=np.full(N,1.0/N);o=np.zeros(D)\n"
      "  t0=time.perf_counter();reps=50\n"
      "  for _ in range(reps):\n"
      "    al+=dyn[:,0]/L+rng.standard_normal(N)*0.001;dyn+=rng.standard_normal((N,2))*0.03\n"
      "    sc+=rng.standard_normal((N,D))*0.003;a=np.abs(al);a=np.where(a>1,np.abs(2-a),a)\n"
      "    j=np.minimum((a*L).astype(int),L-1);r=tpl[cls,j]*sc;d=((r-o)**2).mean(axis=1)\n"
      "    w=w*np.exp(-d/0.04);w/=w.sum();c=np.cumsum(w);u=(np.arange(N)+rng.random())/N\n"
      "    idx=np.minimum(np.searchsorted(c,u),N-1);cls=cls[idx];al=al[idx];w=np.full(N,1.0/N)\n"
      "    p=np.bincount(cls,weights=w,minlength=T)\n"
      "  return (time.perf_counter()-t0)/reps\n"
      "for N,D in ((1000,2),(1000,3),(10000,2),(10000,3)): "
      "print('numpy_update',N,D,step(N,D)*1e6,'us')\n"
      "q=rng.random(500);r=rng.random(500);t0=time.perf_counter()\n"
      "D=np.full((501,501),np.inf);D[0,0]=0\n"
      "for i in range(1,501):\n"
      "  for m in range(1,501):\n"
      "    l=D[i,m-1];dg=D[i-1,m-1];up=D[i-1,m];w=1.0 if (dg<=l and dg<=up) else 1.5\n"
      "    D[i,m]=min(l,dg,up)+w*(q[i-1]-r[m-1])**2\n"
      "print('numpy_dtw 500',(time.perf_counter()-t0)*1e3,'ms')\n";
  std::string out;
  // The time measured here includes starting Python and importing numpy. The figures to compare
  // are the ones the script prints, which end up in the label.
  for (auto _ : state) {
    out.clear();
    std::string cmd =
        std::string("OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 -c \"") + script +
        "\"";
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char buf[256];
      // A line longer than 255 characters arrives in pieces, which the appending joins again.
      while (fgets(buf, sizeof buf, p))
        out += buf;
      pclose(p);
    }
  }
  state.SetLabel(out);
  std::printf("%s", out.c_str());
}
BENCHMARK(BM_NumpyReference)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
