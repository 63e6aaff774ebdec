// Gaussian mixture training and recognition against scikit-learn on the same
// data: one EM step (5000 frames, 6 dimensions, 8 full components), filtering
// per frame and one k-means step. scikit-learn's figures are measured by a
// Python run at start-up and reported as manual times beside ours.
#include "tev/tev_gmm.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned int kFrames = 5000, kDim = 6, kComponents = 8;

// The set is given a raw pointer into frames, so frames gets its full size before connect and must
// not be resized afterwards. Being declared first, it is also destroyed after the set.
struct Data {
  std::vector<float> frames;
  tev::TrainingSet set{tev::SharedMemory, tev::Unimodal};
  Data()
  {
    std::mt19937 rng(1);
    std::normal_distribution<float> n(0.f, 1.f);
    frames.resize(std::size_t(kFrames) * kDim);
    // Each value is unit noise around one of eight levels, 3 apart. Frame 0 has levels 0, 3, 6, 9,
    // 12, 15 across its dimensions; frame 1 starts at 7 * 3 = 21 and wraps to 0 in the second
    // dimension. As 7 and 8 share no factor, eight consecutive frames go through all eight
    // patterns.
    for (unsigned int t = 0; t < kFrames; ++t)
      for (unsigned int d = 0; d < kDim; ++d)
        frames[std::size_t(t) * kDim + d] = n(rng) + 3.f * float((t * 7 + d) % kComponents);
    set.dimension.set(kDim);
    set.addPhrase(0, "a");
    set.getPhrase(0)->connect(frames.data(), kFrames);
  }
};

// Built on the first call and shared by the benchmarks and the Python run, so both sides work on
// the same frames.
Data &data()
{
  static Data d;
  return d;
}

// The order matters: the number of components is set before allocate, and the model is allocated
// before the EM initialisation. The caller must already have set the dimension in sp.
tev::SingleClassGMM initialised(std::shared_ptr<tev::SharedParameters> sp)
{
  tev::SingleClassGMM g(sp);
  g.parameters.gaussians.set(kComponents);
  g.allocate();
  g.emAlgorithmInit(&data().set);
  return g;
}

// Initialisation stays outside the timing. The iterations all update one model without resetting
// it, so each step starts from where the last one ended.
void BM_tev_em_step(benchmark::State &state)
{
  auto sp = std::make_shared<tev::SharedParameters>();
  sp->dimension.set(kDim);
  tev::SingleClassGMM g = initialised(sp);
  for (auto _ : state)
    benchmark::DoNotOptimize(g.emAlgorithmUpdate(&data().set));
}
BENCHMARK(BM_tev_em_step)->Unit(benchmark::kMillisecond);

void BM_tev_filter_per_frame(benchmark::State &state)
{
  tev::GMM m;
  m.configuration.multithreading = tev::Sequential;
  m.configuration.gaussians.set(kComponents);
  // Training is not timed; these limits of 1 and 3 iterations only bound the set-up.
  m.shared_parameters->em_algorithm_min_iterations.set(1);
  m.shared_parameters->em_algorithm_max_iterations.set(3);
  m.train(&data().set);
  m.reset();
  std::vector<float> x(kDim);
  std::size_t t = 0;
  for (auto _ : state) {
    // The copy of six floats into x is timed along with the filter call.
    std::copy_n(&data().frames[t * kDim], kDim, x.begin());
    m.filter(x);
    benchmark::DoNotOptimize(m.results.smoothed_log_likelihoods[0]);
    // Wraps from 4999 to 0, so the last value read is 4999 * 6 + 5 = 29999, the end of the 30000
    // floats.
    t = (t + 1) % kFrames;
  }
}
BENCHMARK(BM_tev_filter_per_frame)->Unit(benchmark::kMicrosecond);

void BM_tev_kmeans_step(benchmark::State &state)
{
  tev::KMeans km(kComponents);
  km.initialization_mode = tev::KMeans::FirstPhrase;
  km.configuration.max_iterations.set(1);
  km.train(&data().set);
  // A separate copy of the centres that training left, not a reference to km.centers. It is passed
  // to every timed call.
  std::vector<float> previous = km.centers;
  for (auto _ : state)
    km.updateCenters(previous, &data().set);
}
BENCHMARK(BM_tev_kmeans_step)->Unit(benchmark::kMillisecond);

// scikit-learn timings (seconds per operation) from one Python run.
std::map<std::string, double> sklearnTimes()
{
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal. If it fails, the empty map makes main register no scikit-learn entries.
  char dir[] = "/tmp/bench_gmm_XXXXXX";
  if (!mkdtemp(dir))
    return {};
  std::string base(dir);
  {
    // The inner scopes close, and so flush, both files before Python opens them. Nine significant
    // digits are enough to restore a float exactly.
    std::ofstream f(base + "/frames.txt");
    f.precision(9);
    for (unsigned int t = 0; t < kFrames; ++t) {
      for (unsigned int d = 0; d < kDim; ++d)
        f << data().frames[std::size_t(t) * kDim + d] << (d + 1 < kDim ? ' ' : '\n');
    }
  }
  {
    std::ofstream f(base + "/time.py");
    // The script repeats kComponents as the literal 8, and 625 is 5000 / 8; change them together
    // with the constants. The rows 0, 625, ..., 4375 used as starting means include one frame of
    // each of the eight level patterns, as do the first eight rows used for k-means. Each figure
    // is the fastest of its repeats, in seconds. The batch score is divided by the number of
    // frames, while the single-frame score bears the overhead of a whole call for one row.
    f << "import sys, time, warnings\nimport numpy as np\nwarnings.simplefilter('ignore')\n"
         "from sklearn.mixture import GaussianMixture\nfrom sklearn.cluster import KMeans\n"
         "X = np.loadtxt(sys.argv[1]).astype(np.float64)\n"
         "def best(f, n):\n"
         "    r = []\n"
         "    for _ in range(n):\n"
         "        t = time.perf_counter(); f(); r.append(time.perf_counter() - t)\n"
         "    return min(r)\n"
         "m0 = X[::625][:8].copy()\n"
         "p0 = np.repeat(np.eye(X.shape[1])[None], 8, axis=0)\n"
         "gm = GaussianMixture(8, covariance_type='full', max_iter=1, tol=0, "
         "weights_init=np.full(8, 1 / 8),\n"
         "                     means_init=m0, precisions_init=p0)\n"
         "print('em_step', best(lambda: gm.fit(X), 10))\n"
         "gm.fit(X)\n"
         "print('score_samples_per_frame_batch', best(lambda: gm.score_samples(X), 10) / len(X))\n"
         "x1 = X[:1]\n"
         "print('score_samples_single_frame', best(lambda: gm.score_samples(x1), 200))\n"
         "c = X[:8].copy()\n"
         "km = KMeans(8, init=c, n_init=1, algorithm='lloyd', max_iter=1, tol=0)\n"
         "print('kmeans_step', best(lambda: km.fit(X), 10))\n";
  }
  // One thread on both sides: the BLAS behind numpy would otherwise spread over all cores.
  std::string cmd = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + base +
                    "/time.py " + base + "/frames.txt";
  std::map<std::string, double> times;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char name[128];
    double v;
    // Reading stops at the first line that is not a name and a number. If Python or scikit-learn
    // is missing, the map simply stays empty. The width 127 leaves room for the terminator in
    // name.
    while (std::fscanf(p, "%127s %lf", name, &v) == 2)
      times[name] = v;
    pclose(p);
  }
  std::remove((base + "/frames.txt").c_str());
  std::remove((base + "/time.py").c_str());
  // rmdir removes only an empty directory, hence the two files go first.
  rmdir(dir);
  return times;
}

} // namespace

int main(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  // scikit-learn's fit starts from given weights, means and precisions; it still
  // adds its parameter checks and a final E-step to the one EM step.
  std::map<std::string, double> times = sklearnTimes();
  // The keys must match the names the script prints; an entry without a match is skipped without a
  // message.
  struct Entry {
    const char *key;
    benchmark::TimeUnit unit;
  } entries[] = {{"em_step", benchmark::kMillisecond},
                 {"score_samples_per_frame_batch", benchmark::kMicrosecond},
                 {"score_samples_single_frame", benchmark::kMicrosecond},
                 {"kmeans_step", benchmark::kMillisecond}};
  for (auto const &e : entries) {
    auto it = times.find(e.key);
    if (it == times.end())
      continue;
    double seconds = it->second;
    benchmark::RegisterBenchmark((std::string("sklearn_") + e.key).c_str(),
                                 [seconds](benchmark::State &s) {
                                   // Does no work: it reports the stored figure as the time of its
                                   // single iteration, so 0.012 seconds appears as 12 ms. The
                                   // value is captured by copy because the function runs later, in
                                   // RunSpecifiedBenchmarks.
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
