// Shape-invariant resynthesis end to end (tornel-cli, 44.1 kHz, N 2048): a
// 125 Hz glottal-like harmonic source stretched by 1.5 and transposed by 700
// cents keeps its period, and every output period correlates with an input
// period (resampled to the output period for the transposition); numpy and
// scipy measure both. The plain resynthesis is measured alongside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "testing/python.h"
#include "testing/tempdir.h"

namespace {

const char *kSource = "import numpy as np, wave, sys\n"
                      "sr = 44100; t = np.arange(2 * sr) / sr\n"
                      "x = sum(k ** -1.5 * np.sin(2 * np.pi * 125 * k * t - 0.5 * k) for k in "
                      "range(1, 60))\n"
                      "x = 0.5 * x / np.max(np.abs(x))\n"
                      "w = wave.open(sys.argv[1], 'wb'); w.setnchannels(1); w.setsampwidth(2)\n"
                      "w.setframerate(sr); w.writeframes((x * 32767).astype('<i2').tobytes()); "
                      "w.close()\n";

// Prints the period (autocorrelation peak, samples) of the middle of the
// output and the median and least correlation of its periods with the
// input's period resampled by the transposition factor.
const char *kMeasure = "import numpy as np, sys, warnings\n"
                       "import scipy.io.wavfile as w, scipy.signal as ss\n"
                       "warnings.simplefilter('ignore')\n"
                       "def load(p):\n"
                       "  sr, x = w.read(p); x = x.astype(np.float64)\n"
                       "  return (x / 32768 if np.max(np.abs(x)) > 2 else x), sr\n"
                       "x, sr = load(sys.argv[1]); f = float(sys.argv[2]); y, _ = "
                       "load(sys.argv[3])\n"
                       "seg = y[len(y) // 4: len(y) // 4 + 8192]\n"
                       "r = np.correlate(seg, seg, 'full')[len(seg) - 1:]\n"
                       "lo, hi = int(sr / 600), int(sr / 60)\n"
                       "per = lo + np.argmax(r[lo:hi])\n"
                       "P = int(round(sr / 125)); Q = int(round(sr / 125 / f))\n"
                       "ref = ss.resample(x[10 * P:12 * P], 2 * Q)\n"
                       "cs = []\n"
                       "for s in range(len(y) // 4, 3 * len(y) // 4 - Q, Q):\n"
                       "  o = y[s:s + Q]\n"
                       "  cs.append(max(np.dot(o, ref[k:k + Q]) / (np.linalg.norm(o) * "
                       "np.linalg.norm(ref[k:k + Q]) "
                       "+ 1e-12) for k in range(Q)))\n"
                       "print(per, np.median(cs), np.min(cs))\n";

struct Measure {
  double period = 0, median = 0, least = 0;
};

// Writes the source into dir: its path, empty when python failed.
std::string writeSource(const tavotest::TempFolder &dir)
{
  const std::string in = dir.file("source.wav");
  tavotest::writeFile(dir.file("source.py"), kSource);
  return tavotest::runPython(dir.file("source.py"), {in}).status == 0 ? in : std::string();
}

TEST(ShapeCli, StretchAndTranspositionKeepThePeriodAndTheShape)
{
  tavotest::TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string in = writeSource(dir);
  ASSERT_FALSE(in.empty());
  tavotest::writeFile(dir.file("measure.py"), kMeasure);
  auto run = [&](const std::string &name, const std::string &opts, double factor) {
    const std::string out = dir.file(name);
    const trntest::CliResult r = trntest::runCli("--in " + in + " --out " + out +
                                                 " -A -N2048 -numC 1 -R44100 -Z " + opts + " --");
    EXPECT_EQ(r.status, 0) << opts << "\n" << r.out;
    const tavotest::RunResult m =
        tavotest::runPython(dir.file("measure.py"), {in, std::to_string(factor), out});
    EXPECT_EQ(m.status, 0) << m.err;
    Measure v;
    std::istringstream(m.out) >> v.period >> v.median >> v.least;
    return v;
  };
  struct Case {
    const char *opts;
    double factor;
  };
  const double f700 = std::pow(2.0, 700.0 / 1200.0);
  const Case cases[] = {{"-shape 4 -D1.5", 1.0},
                        {"-shape 4 -trans 700", f700},
                        {"-shape 4 -sh_ovmod 1 -D1.5", 1.0},
                        {"-shape 4 -sh_ovmod 3 -D1.5", 1.0},
                        {"-shape 4 -sh_ovmod 1 -trans 700", f700},
                        {"-shape 4 -sh_ovmod 3 -trans 700", f700}};
  int k = 0;
  for (const Case &c : cases) {
    const Measure m = run("out" + std::to_string(k++) + ".wav", c.opts, c.factor);
    EXPECT_NEAR(m.period, 44100 / 125.0 / c.factor, 1.0) << c.opts;
    EXPECT_GE(m.least, 0.8) << c.opts;
    std::printf("%-34s period %.0f (of %.1f), correlation median %.4f, least %.4f\n", c.opts,
                m.period, 44100 / 125.0 / c.factor, m.median, m.least);
  }
  // Without shape invariance, for the figures.
  for (const Case &c : {Case{"-D1.5", 1.0}, Case{"-trans 700", f700}}) {
    const Measure m = run("plain" + std::to_string(k++) + ".wav", c.opts, c.factor);
    std::printf("%-34s period %.0f (of %.1f), correlation median %.4f, least %.4f\n", c.opts,
                m.period, 44100 / 125.0 / c.factor, m.median, m.least);
  }
}

// A synthesis window without compensation coefficients (Kaiser) stops the
// engine at the first frame whose phases are randomised; the library
// reports the failure and nothing leaks.
TEST(ShapeCli, KaiserWindowStopsTheEngine)
{
  tavotest::TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string in = writeSource(dir);
  ASSERT_FALSE(in.empty());
  const trntest::CliResult r =
      trntest::runCli("--in " + in + " --out " + dir.file("k.wav") +
                      " -A -N2048 -numC 1 -R44100 -Wkaiser -Z -shape 4 -D1.5 --");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_TRUE(trntest::has(r.out, "running initVUFCompensation for kaiser window\n")) << r.out;
  EXPECT_TRUE(trntest::has(r.out, "Module_Synthese::initVUFCompensationNum "
                                  "unavailabe in distributed targets.\n"))
      << r.out;
  EXPECT_FALSE(trntest::has(r.out, "Sanitizer")) << r.out;
}

// A shape order whose correlation buffer (2 N S floats) is above 2^26 is
// refused when the synthesis connects: the run fails with the option's text
// and nothing leaks.
TEST(ShapeCli, ShapeOrderTooLargeIsRefused)
{
  tavotest::TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string in = writeSource(dir);
  ASSERT_FALSE(in.empty());
  const trntest::CliResult r = trntest::runCli("--in " + in + " --out " + dir.file("s.wav") +
                                               " -A -N2048 -numC 1 -R44100 -Z -shape 65536 --");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_TRUE(trntest::has(r.out, "<<Module_Synthese::connect()>>\n")) << r.out;
  EXPECT_TRUE(trntest::has(r.out, "option -shape: 65536")) << r.out;
  EXPECT_FALSE(trntest::has(r.out, "Sanitizer")) << r.out;
}

} // namespace
