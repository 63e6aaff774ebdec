// Hierarchical HMM recognition per frame (10 classes of 10 states, D 6, both
// algorithms) and one Baum-Welch iteration (20 phrases of 500 frames, 10
// states) against numpy vectorised versions on the same models, measured by
// one Python run at start-up and reported as manual times.
#include "tev/tev_hhmm.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The Python script takes the model sizes from the JSON files but has 20 phrases and 500 frames
// written into it, so kPhrases and kFrames must change in both places.
constexpr unsigned int kClasses = 10, kStates = 10, kDim = 6, kPhrases = 20, kFrames = 500;

// Gives each state one Gaussian with variances between 0.5 and 1.5. The means rise by 0.3 per
// state and 0.1 per dimension: with shift 1.0, state 3 and dimension 4 get 1.0 + 0.9 + 0.4 = 2.3.
// The model must be allocated beforehand and use diagonal covariances, since just kDim covariance
// values are written per state.
void randomStates(tev::SingleClassHMM &m, std::mt19937 &rng, float shift)
{
  std::uniform_real_distribution<double> u(0.5, 1.5);
  for (unsigned int i = 0; i < m.numStates(); ++i) {
    tev::SingleClassGMM &s = m.states[i];
    for (unsigned int d = 0; d < kDim; ++d) {
      s.components[0].mean[d] = shift + 0.3 * i + 0.1 * d;
      s.components[0].covariance[d] = u(rng);
    }
    s.mixture_coeffs[0] = 1.f;
    // The inverses derive from the covariances, so this has to follow the loop that fills them in.
    s.updateInverseCovariances();
  }
  m.setLeftRight();
}

// Holds two separate set-ups: hhmm with frames for recognition, and single with phrases and set
// for training. The set points into the phrases, which are declared before it and so outlive it.
struct Models {
  tev::HierarchicalHMM hhmm;
  std::vector<float> frames;
  tev::SingleClassHMM *trainee = nullptr;
  std::shared_ptr<tev::SharedParameters> sp = std::make_shared<tev::SharedParameters>();
  std::unique_ptr<tev::SingleClassHMM> single;
  std::vector<std::vector<float>> phrases;
  tev::TrainingSet set{tev::SharedMemory, tev::Unimodal};
  Models()
  {
    std::mt19937 rng(1);
    hhmm.shared_parameters->dimension.set(kDim);
    hhmm.configuration.states.set(kStates);
    hhmm.configuration.covariance_mode.set(tev::GaussianDistribution::Diagonal);
    // The labels run from c10 to c19. With two digits throughout, sorting them by name agrees with
    // their numeric order.
    for (unsigned int c = 0; c < kClasses; ++c)
      hhmm.addModelForClass("c" + std::to_string(10 + c));
    unsigned int c = 0;
    for (auto &m : hhmm.models) {
      m.second.allocate();
      // The classes differ in their means by steps of 0.5, from 0 for the first model visited to
      // 4.5 for the tenth.
      randomStates(m.second, rng, 0.5f * float(c++));
    }
    std::normal_distribution<float> n(0.f, 1.f);
    frames.resize(std::size_t(kFrames) * kDim);
    // Unit noise on a ramp that climbs from 0 to 2.99 over 300 frames, drops back to 0 at frame
    // 300 and ends at 1.99.
    for (unsigned int t = 0; t < kFrames; ++t)
      for (unsigned int d = 0; d < kDim; ++d)
        frames[t * kDim + d] = n(rng) + 0.01f * float(t % 300);

    sp->dimension.set(kDim);
    single = std::make_unique<tev::SingleClassHMM>(sp);
    single->parameters.states.set(kStates);
    single->parameters.covariance_mode.set(tev::GaussianDistribution::Diagonal);
    set.dimension.set(kDim);
    for (unsigned int p = 0; p < kPhrases; ++p) {
      // Growing the outer vector moves the inner ones, which keep their heap buffers, so the
      // pointers already passed to connect stay valid.
      phrases.emplace_back(std::size_t(kFrames) * kDim);
      // The ramp climbs from 0 to just under 3 over the phrase. The script builds its phrases with
      // the same ramp but noise of its own.
      for (unsigned int t = 0; t < kFrames; ++t)
        for (unsigned int d = 0; d < kDim; ++d)
          phrases[p][t * kDim + d] = n(rng) + 3.f * float(t) / kFrames;
      set.addPhrase(int(p), "a");
      set.getPhrase(int(p))->connect(phrases[p].data(), kFrames);
    }
    // Allocation comes after the number of states and the covariance mode are set, and the EM
    // initialisation after all twenty phrases are connected.
    single->allocate();
    single->emAlgorithmInit(&set);
  }
};

// One instance serves everything here and is changed by the benchmarks. main calls numpyTimes
// first, so the JSON it writes holds the models as constructed, before any timed training.
Models &models()
{
  static Models m;
  return m;
}

void BM_tev_hhmm_filter(benchmark::State &state)
{
  Models &m = models();
  m.hhmm.configuration.hierarchical.set(state.range(0) != 0);
  // Both variants use the same object; the reset after switching the mode keeps the previous run's
  // state from carrying over.
  m.hhmm.reset();
  std::vector<float> x(kDim);
  std::size_t t = 0;
  for (auto _ : state) {
    std::copy_n(&m.frames[t * kDim], kDim, x.begin());
    m.hhmm.filter(x);
    benchmark::DoNotOptimize(m.hhmm.results.smoothed_log_likelihoods[0]);
    t = (t + 1) % kFrames;
  }
  state.SetLabel(state.range(0) ? "hierarchical" : "parallel");
}
BENCHMARK(BM_tev_hhmm_filter)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One iteration goes over 20 * 500 = 10000 frames. The model is never initialised again, so
// training continues from call to call.
void BM_tev_baum_welch_iteration(benchmark::State &state)
{
  Models &m = models();
  for (auto _ : state)
    benchmark::DoNotOptimize(m.single->emAlgorithmUpdate(&m.set));
}
BENCHMARK(BM_tev_baum_welch_iteration)->Unit(benchmark::kMillisecond);

std::map<std::string, double> numpyTimes()
{
  // mkdtemp fills in the X's in place, so the array must be writable. On failure the map is empty
  // and no numpy entries are registered.
  char dir[] = "/tmp/bench_hhmm_XXXXXX";
  if (!mkdtemp(dir))
    return {};
  std::string base(dir);
  Models &m = models();
  {
    // Both streams close at the end of this scope, so the JSON is complete on disk before Python
    // loads it.
    std::ofstream f(base + "/hhmm.json");
    f << m.hhmm.toJson();
    std::ofstream g(base + "/hmm.json");
    g << m.single->toJson();
  }
  {
    std::ofstream f(base + "/time.py");
    // The transitions are read as one pair per state, stay and move to the next, so 20 numbers
    // become 10 rows. The forward step therefore needs no full matrix: each state adds its own
    // stay term and its left neighbour's move term. It is timed in batches of 100 steps, and the
    // fastest of 20 batches is divided by 100. The Baum-Welch part scales each frame by c[t] to
    // keep the products from underflowing. It returns its new means and rates without storing
    // them, so its three repeats do the same work.
    f << R"PY(
import json, sys, time
import numpy as np
d = sys.argv[1]
H = json.load(open(d + '/hhmm.json')); S = json.load(open(d + '/hmm.json'))
def params(c):
    mu = np.array([s['components'][0]['mean'] for s in c['states']])
    var = np.array([s['components'][0]['covariance'] for s in c['states']])
    tr = np.array(c['transition']).reshape(-1, 2)
    return mu, var, tr
def dens(mu, var, X):
    # X: (T, D) -> (T, N)
    q = (((X[:, None, :] - mu[None]) ** 2) / var[None]).sum(-1)
    return np.exp(-0.5 * q) / np.sqrt(np.prod(var, axis=1) * (2 * np.pi) ** mu.shape[1])[None]
C = [params(c) for c in H['models']]
mus = np.stack([c[0] for c in C]); vs = np.stack([c[1] for c in C]); trs = np.stack([c[2] for c in C])
x = np.random.default_rng(0).normal(size=(1, mus.shape[2]))
a = np.full((len(C), mus.shape[1]), 1.0 / mus.shape[1])
def step():
    global a
    b = np.exp(-0.5 * (((x[0][None, None] - mus) ** 2) / vs).sum(-1)) / np.sqrt(np.prod(vs, -1) * (2 * np.pi) ** mus.shape[2])
    p = a * trs[:, :, 0]
    p[:, 1:] += a[:, :-1] * trs[:, :-1, 1]
    a = p * b; a /= a.sum()
def best(f, n):
    r = []
    for _ in range(n):
        t = time.perf_counter(); f(); r.append(time.perf_counter() - t)
    return min(r)
print('forward_step_per_frame', best(lambda: [step() for _ in range(100)], 20) / 100)
mu, var, tr = params(S)
rng = np.random.default_rng(1)
P = [rng.normal(size=(500, mu.shape[1])) + 3.0 * np.arange(500)[:, None] / 500 for _ in range(20)]
def iteration():
    N = mu.shape[0]; num = np.zeros_like(mu); den = np.zeros(N); stay = np.zeros(N); move = np.zeros(N)
    for X in P:
        B = dens(mu, var, X); T = len(X)
        A = np.zeros((T, N)); c = np.zeros(T)
        a = np.zeros(N); a[0] = B[0, 0]; c[0] = 1 / a.sum(); A[0] = a * c[0]
        for t in range(1, T):
            p = A[t-1] * tr[:, 0]; p[1:] += A[t-1][:-1] * tr[:-1, 1]
            a = p * B[t]; c[t] = 1 / a.sum(); A[t] = a * c[t]
        Bt = np.zeros((T, N)); Bt[-1] = c[-1]
        for t in range(T - 2, -1, -1):
            nb = Bt[t+1] * B[t+1]
            b = tr[:, 0] * nb; b[:-1] += tr[:-1, 1] * nb[1:]
            Bt[t] = b * c[t]
        g = A * Bt / c[:, None]
        num += g.T @ X; den += g.sum(0)
        stay += (A[:-1] * Bt[1:] * B[1:] * tr[:, 0]).sum(0)
        move[:-1] += (A[:-1, :-1] * Bt[1:, 1:] * B[1:, 1:] * tr[:-1, 1]).sum(0)
    return num / den[:, None], stay / den, move / den
print('baum_welch_iteration', best(iteration, 3))
)PY";
  }
  // The directory is passed as the script's one argument, from which it builds both JSON paths.
  // The two variables hold numpy's BLAS to one thread.
  std::string cmd =
      "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + base + "/time.py " + base;
  std::map<std::string, double> times;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char name[128];
    double v;
    // Ends at the first line that is not a name and a number, so a failed Python run leaves out
    // its figures instead of stopping the benchmark.
    while (std::fscanf(p, "%127s %lf", name, &v) == 2)
      times[name] = v;
    pclose(p);
  }
  // All three files have to go before rmdir, which refuses a directory that is not empty.
  for (const char *f : {"/hhmm.json", "/hmm.json", "/time.py"})
    std::remove((base + f).c_str());
  rmdir(dir);
  return times;
}

} // namespace

int main(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  std::map<std::string, double> times = numpyTimes();
  // These keys are the names printed by the script, and the two must stay the same: a key with no
  // figure is passed over silently.
  struct Entry {
    const char *key;
    benchmark::TimeUnit unit;
  } entries[] = {{"forward_step_per_frame", benchmark::kMicrosecond},
                 {"baum_welch_iteration", benchmark::kMillisecond}};
  for (auto const &e : entries) {
    auto it = times.find(e.key);
    if (it == times.end())
      continue;
    double seconds = it->second;
    benchmark::RegisterBenchmark((std::string("numpy_") + e.key).c_str(),
                                 [seconds](benchmark::State &s) {
                                   // Replays the figure from Python as a manual time. With one
                                   // iteration the report shows it unchanged: 0.00002 seconds
                                   // reads as 20 us.
                                   for (auto _ : s)
                                     s.SetIterationTime(seconds);
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(e.unit);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
