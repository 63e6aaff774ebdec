// Syllable segmentation: the phrase segmentation on 40 bands of F frames,
// the Viterbi search over 2000 frames with 100 durations, the loudness model
// and the band power of 2000 spectra of 4097 bins on 40 bands, against
// numpy timed by Debian's python in the same run (the loudness model also
// alternately with numpy in one loop, counter "ratio").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "alternate.h"
#include "bench_python.h"
#include "python_peer.h"
#include "roradi/loudness_analyser.h"
#include "roradi/loudness_model.h"
#include "roradi/syllables.h"
#include "roradi/viterbi.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;

namespace {

// 40 bands of noisy bumps about 50 frames apart.
void BM_NestedFsyllSegmentation(benchmark::State &st)
{
  // One column per frame and one row per band; the state argument sets only the number of frames,
  // the 40 bands stay fixed.
  const int F = static_cast<int>(st.range(0)), R = 40;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(0, 1);
  DoriXVector<float> times(F, 0.0f);
  DoriXMatrix<float> corr(R, F, 0.0f), ones(R, F, 1.0f);
  for (int t = 0; t < F; ++t) {
    // Frames lie 5 ms apart, so 200 frames run from 0 to 0.995 s; the last of these times is
    // passed below as the end of the phrase.
    times[t] = static_cast<float>(t) * 0.005f;
    // The sine has a period of 50 frames, but its square peaks twice in that span: at frames 12.5
    // and 37.5, so a bump comes every 25 frames, or 125 ms.
    const float phase = std::sin(static_cast<float>(t) * 6.2831853f / 50.0f);
    for (int r = 0; r < R; ++r)
      corr(r, t) = phase * phase + 0.1f * u(rng);
  }
  const Preferences p;
  // Only the segmentation is timed; its inputs are built once and reused by every pass.
  for (auto _ : st) {
    auto res =
        nestedFsyllSegmentation(times, corr, ones, ones, 0.0f, times[F - 1], phrase_start, p);
    benchmark::DoNotOptimize(res.syllableStarts.data);
  }
}

// Every frame a candidate (step 1) or one in 25.
void BM_FviterbiSegmental(benchmark::State &st)
{
  const int T = 2000, D = 100, step = static_cast<int>(st.range(0));
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(0, 1);
  DoriXMatrix<float> obs(2, T, 0.0f);
  for (int t = 0; t < T; ++t) {
    // About nine frames in ten get exactly 0 in this row; the others get a second draw.
    obs(0, t) = u(rng) < 0.9f ? 0.0f : u(rng);
    // A nonzero value marks a candidate, and the added 0.01 keeps it above 0 even when the draw is
    // 0. The last frame is a candidate at any step: step 25 gives frames 0, 25 to 1975 and 1999,
    // 81 in all. The draw happens only for candidates, so the random sequence, and with it row 0,
    // differs between the two steps.
    obs(1, t) = t % step == 0 || t == T - 1 ? u(rng) + 0.01f : 0.0f;
  }
  DoriXVector<float> durations(D, 0.0f), initial(2, 1.0f);
  for (int d = 0; d < D; ++d)
    durations[d] = u(rng);
  for (auto _ : st) {
    auto res = FviterbiSegmental(initial, obs, durations, 1.0f);
    benchmark::DoNotOptimize(res.labels.data);
  }
}

// 40 bands x 2000 frames of energies.
ParameterAmpl_v sonieInput()
{
  // The fixed seed gives the same energies on each call, so the benchmarks that use them measure
  // the same work.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0, 1);
  ParameterAmpl_v in;
  in.ampl = DoriXMatrix<float>(40, 2000, 0.0f);
  for (int i = 0; i < 40 * 2000; ++i)
    in.ampl.data[i] = u(rng);
  return in;
}

void BM_Fsonie(benchmark::State &st)
{
  const ParameterAmpl_v in = sonieInput();
  for (auto _ : st) {
    auto res = Fsonie(in, 8192, 44100);
    benchmark::DoNotOptimize(res.specificLoudness.data);
  }
}

// The same formula in numpy on the same energies, in python beside the
// benchmark, timed alternately; both results compared first.
void BM_Fsonie_vs_Numpy(benchmark::State &st)
{
  struct Ours {
    ParameterAmpl_v in = sonieInput();
    // Kept as a member because the first result is written to the file for the comparison.
    ReturnFsonie res;
    void run()
    {
      res = Fsonie(in, 8192, 44100);
      benchmark::DoNotOptimize(res.specificLoudness.data);
    }
  } ours;
  // Fills the result before it is written out below.
  ours.run();
  // A writable array, since mkstemp replaces the X characters in place.
  char path[] = "/tmp/bench_sonie_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    st.SkipWithError("no temporary file");
    return;
  }
  const std::size_t n = 40 * 2000;
  // The order of the writes is the file's layout, which the script slices by index: 80000
  // energies, 80000 specific loudness values, then 2000 sharpness values. Both matrices are stored
  // frame by frame, 40 bands together, hence reshape(2000, 40).T in the script. A short or failed
  // write leaves this false.
  const bool written =
      write(fd, ours.in.ampl.data, n * sizeof(float)) == static_cast<ssize_t>(n * sizeof(float)) &&
      write(fd, ours.res.specificLoudness.data, n * sizeof(float)) ==
          static_cast<ssize_t>(n * sizeof(float)) &&
      write(fd, ours.res.sharpness.data, 2000 * sizeof(float)) ==
          static_cast<ssize_t>(2000 * sizeof(float));
  close(fd);
  bench::PythonPeer peer(
      std::string("import numpy as np\n"
                  "d = np.fromfile('") +
      path +
      "', dtype=np.float32)\n"
      "E = d[:80000].reshape(2000, 40).T.copy()\n"
      "z = np.arange(1, 41, dtype=np.float32)\n"
      "g = np.where(z < 15, 1, 0.066 * np.exp(0.171 * z)).astype(np.float32)\n"
      "def work():\n"
      "    Ns = E ** np.float32(0.23); N = Ns.sum(axis=0)\n"
      "    return Ns, N, 0.11 * ((z * g) @ Ns) / N, ((N - Ns.max(axis=0)) / N) ** 2\n"
      "def check():\n"
      "    Ns, N, S, sp = work()\n"
      "    a = np.abs(d[80000:160000].reshape(2000, 40).T - Ns).max() / np.abs(Ns).max()\n"
      "    b = np.abs(d[160000:] - S).max() / np.abs(S).max()\n"
      "    return max(a, b)\n");
  // The script must have read the file by now; np.fromfile loads it into memory, so later calls of
  // work() do not need it.
  unlink(path);
  // A failed write is acted on only here, after the file has been closed and removed.
  if (!written || !peer.ok()) {
    st.SkipWithError("python with numpy not available");
    return;
  }
  // The larger of two relative errors, specific loudness and sharpness, each the greatest
  // difference over the greatest magnitude.
  const double diff = std::atof(peer.ask("check()").c_str());
  // Written as a negation so that a NaN is refused too.
  if (!(diff < 1e-5)) {
    st.SkipWithError("the two results differ");
    return;
  }
  bench::alternate(st, ours, peer, 10, "fsonie", "numpy");
  st.counters["max_rel_diff"] = diff;
}

// 2000 windows of the default analyser (W 2205, N 8192, 40 mel bands).
const Loudness::Analyser &filledAnalyser()
{
  // Built on first use and kept for the whole program, so both benchmarks that use it share one
  // analysis.
  static Loudness::Analyser *a = [] {
    auto *an = new Loudness::Analyser(Preferences().loudness);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1, 1);
    // One window of 2205 samples plus 1999 steps of 221: 443984 samples.
    DoriXVector<float> x(2205 + 1999 * 221, 0.0f);
    for (int i = 0; i < x.length; ++i)
      x[i] = u(rng);
    an->process(x);
    return an;
  }();
  return *a;
}

// Band power and specific loudness of the collected windows.
void BM_LoudnessGetResult(benchmark::State &st)
{
  // Fetched before the loop, which keeps the analysis itself out of the timing.
  const auto &a = filledAnalyser();
  for (auto _ : st) {
    auto r = a.getResult();
    benchmark::DoNotOptimize(r.specificLoudness.data);
  }
}

// The same band power as the dense product of the matrix library.
void BM_DorixMtimesBandPower(benchmark::State &st)
{
  const auto &a = filledAnalyser();
  DoriXMatrix<float> Q2(a.binCount, static_cast<int>(a.spectra.size()), 0.0f);
  // Squared before the loop, so only the product is timed here, whereas numpy's "bandpower"
  // squares its spectra inside the timed call.
  for (int f = 0; f < Q2.cols; ++f)
    for (int k = 0; k < a.binCount; ++k)
      Q2(k, f) = a.spectra[static_cast<size_t>(f)][k] * a.spectra[static_cast<size_t>(f)][k];
  for (auto _ : st) {
    auto P = dorix::mtimes(a.filterBank, Q2);
    benchmark::DoNotOptimize(P.data);
  }
}

const std::map<std::string, double> &pythonTimes()
{
  // Python runs once, at the first numpy benchmark that asks, and the others read the same map.
  static std::map<std::string, double> times = [] {
    // Each printed line is a name and the seconds per call, the best of three repeats of five
    // calls. The names are the keys looked up below.
    const char *script = "import numpy as np, timeit\n"
                         "r=np.random.default_rng(1)\n"
                         "E=r.uniform(0,1,(40,2000)).astype(np.float32)\n"
                         "fb=r.uniform(0,1,(40,4097)).astype(np.float32)\n"
                         "S=r.uniform(0,1,(4097,2000)).astype(np.float32)\n"
                         "z=np.arange(1,41,dtype=np.float32)\n"
                         "g=np.where(z<15,1,0.066*np.exp(0.171*z)).astype(np.float32)\n"
                         "def sonie():\n"
                         "  Ns=E**np.float32(0.23); N=Ns.sum(axis=0)\n"
                         "  return Ns,N,0.11*((z*g)@Ns)/N,((N-Ns.max(axis=0))/N)**2\n"
                         "tests={'sonie':sonie,'bandpower':lambda: np.matmul(fb,S*S),"
                         "'bandloudness':lambda: np.matmul(fb,S*S)**np.float32(0.23)}\n"
                         "for n,f in tests.items():\n"
                         "  k=5; print(n, min(timeit.repeat(f,number=k,repeat=3))/k)\n";
    return runPythonTimes(script);
  }();
  return times;
}

void BM_Numpy_Fsonie(benchmark::State &st)
{
  reportPythonTime(st, pythonTimes(), "sonie");
}
void BM_Numpy_BandPower(benchmark::State &st)
{
  reportPythonTime(st, pythonTimes(), "bandpower");
}
// Peer of BM_LoudnessGetResult: the band power raised to 0.23, without the sharpness.
void BM_Numpy_BandPowerAndLoudness(benchmark::State &st)
{
  reportPythonTime(st, pythonTimes(), "bandloudness");
}

} // namespace

BENCHMARK(BM_NestedFsyllSegmentation)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FviterbiSegmental)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fsonie)->Unit(benchmark::kMillisecond);
// With manual time the library reports the time handed to it instead of timing the loop.
BENCHMARK(BM_Numpy_Fsonie)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// A fixed count also spares the library's trial runs, each of which would write the file and start
// python again.
BENCHMARK(BM_Fsonie_vs_Numpy)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoudnessGetResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DorixMtimesBandPower)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Numpy_BandPower)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Numpy_BandPowerAndLoudness)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
