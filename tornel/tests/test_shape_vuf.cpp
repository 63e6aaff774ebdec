// Voiced/unvoiced amplitude compensation and phase randomisation: the
// compensation table against numpy.polyval and numpy's window gains, the
// generator against the table in the source, the one-time overflow warning,
// and the region-wise randomisation on hand-made spectra with the random
// offsets from glibc's lrand48 sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "road.h"
#include "testing/python.h"
#include "tornel/data/SWindow.h"
#include "tornel/synthesis/shape_state.h"
#include "tornel/synthesis/vuf_compensation.h"
#include "tornel/synthesis/vuf_randomize.h"
#include "tornel/util/TRNError.h"

namespace {

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using CplxF = dorix::cplx<float>;
using trn_internal::RandomisationSettings;

const std::vector<float> kRect0 = {-0.0004462351119283f, -0.0007173619163034f, 0.002213934090371f,
                                   0.003189371618744f,   -0.004714355971364f,  -0.007850598443988f,
                                   -0.0004894018439099f, 0.04941447135403f,    0.1643307769632f,
                                   1.144001673621f};

// The three results of initVUFCompensation. A table row is a strength alpha in steps of 0.01, row
// 100 being alpha 1; a column belongs to a window size. sizes and gains run in parallel, entry i
// being for size 2 << i, and can be longer than the table has columns.
struct Built {
  DoriXMatrix<float> table;
  DoriXVector<float> sizes, gains;
};

// Runs the initialisation on a new state and window, so no result depends on an earlier call. The
// window goes in twice, as the initialised SWindow and by name. Exceptions pass through to the
// caller, which the tests of the engine stop rely on.
Built build(const char *window, int N, bool numeric = false)
{
  trn_internal::VufCompensation vc;
  SWindow w;
  w.init(window);
  Built b;
  trn_internal::initVUFCompensation(vc, w, window, N, numeric, b.table, b.sizes, b.gains);
  return b;
}

TEST(VufCompensation, ColumnsAndListsBySize)
{
  trntest::roadInit();
  struct Case {
    int N;
    int columns;
    int entries;
  };
  // One entry for each power of two from 2 up to N: 16 gives 2, 4, 8, 16, hence 4 entries, and
  // 2048 gives 11. The table takes the first five at most, and N of 0 or 1 gives none.
  const Case cases[] = {{1, 0, 0}, {0, 0, 0}, {16, 4, 4}, {64, 5, 6}, {2048, 5, 11}};
  for (const Case &c : cases) {
    // Cleared for each size, so the check at the end of the loop shows that this size printed
    // nothing.
    trntest::captured().clear();
    const Built b = build("hanning", c.N);
    // The table has its full shape even when there is no size to fill it for.
    EXPECT_EQ(b.table.rows, 101);
    EXPECT_EQ(b.table.cols, 5);
    ASSERT_EQ(b.sizes.length, c.entries) << c.N;
    ASSERT_EQ(b.gains.length, c.entries) << c.N;
    for (int i = 0; i < c.entries; ++i)
      EXPECT_EQ(b.sizes[i], float(2 << i));
    // A column in use starts near 1, so one without any nonzero value was not filled.
    for (int col = 0; col < 5; ++col) {
      bool any = false;
      for (int k = 0; k <= 100; ++k)
        any = any || b.table(k, col) != 0.0f;
      EXPECT_EQ(any, col < c.columns) << c.N << " column " << col;
    }
    EXPECT_EQ(trntest::capturedText(), "") << c.N;
  }
}

// Rectangular columns 0 and 1 are the given fits: numpy.polyval at
// x = (k 0.01 - mu1) / mu2, as floats.
TEST(VufCompensation, RectangularColumnsAreTheGivenPolynomials)
{
  // Size 64 has six entries, so both columns compared here are filled.
  const Built b = build("rectangular", 64);
  const std::vector<double> ref = tavotest::numpy(
      "mu = (0.5826446180624, 0.3260694395169)\n"
      "c0 = [-0.0004462351119283, -0.0007173619163034, 0.002213934090371, 0.003189371618744,\n"
      "      -0.004714355971364, -0.007850598443988, -0.0004894018439099, 0.04941447135403,\n"
      "      0.1643307769632, 1.144001673621]\n"
      "c1 = [1.361083587939e-05, 0.0004317196974704, 0.001620536094248, 0.0006085163801491,\n"
      "      -0.007902536619457, -0.01950402601888, -0.01074953725039, 0.1305748796985,\n"
      "      0.4122505133589, 1.345386341831]\n"
      "a = (np.arange(101) * np.float32(0.01)).astype(np.float64)\n"
      "x = (a - mu[0]) / mu[1]\n"
      "out = np.concatenate([np.polyval(c0, x), np.polyval(c1, x)]).astype(np.float32)\n",
      {});
  // Two runs of 101 values, column 0 first, so row k of column c is at 101 c + k.
  ASSERT_EQ(ref.size(), 202u);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k <= 100; ++k)
      EXPECT_NEAR(b.table(k, c), ref[std::size_t(101 * c + k)],
                  1e-6 * ref[std::size_t(101 * c + k)])
          << c << " " << k;
  // The end rows must hit known values: 1 at alpha 0 and, at alpha 1, the rectangular window's
  // gain Q / sqrt(Q) = sqrt(Q). Column 0 is for Q = 2, so 1.4142; column 1 is for Q = 4, so 2.
  EXPECT_NEAR(b.table(0, 0), 1.0001, 1e-4);
  EXPECT_NEAR(b.table(100, 0), 1.4142, 1e-4);
  EXPECT_NEAR(b.table(0, 1), 1.0000, 1e-4);
  EXPECT_NEAR(b.table(100, 1), 2.0000, 1e-4);
}

// Every window with a table: the gains against numpy (Q + 2 points without
// their ends), 1 at alpha 0, the gain at alpha 1, rising in between.
TEST(VufCompensation, EveryWindowEndsAtOneAndItsGain)
{
  // For each power of two q up to n the script yields sum(w) / sqrt(sum(w^2)). With q = 2 the two
  // inner points of a symmetric window are equal, so the gain is sqrt(2) whatever the window; the
  // windows differ from q = 4 on. The cosine coefficients are narrowed to float32 before use.
  const char *ref = "n = int(ins[0][0]); kind = int(ins[0][1])\n"
                    "def win(m):\n"
                    "  j = np.arange(m); x = 2 * np.pi * j / (m - 1)\n"
                    "  a = {2: (0.5, -0.5, 0), 3: (0.54, -0.46, 0), 6: (0.42, -0.5, 0.08),\n"
                    "       7: (0.42659, -0.49656, 0.07685)}\n"
                    "  if kind == 0: return np.ones(m)\n"
                    "  if kind == 1: return np.bartlett(m)\n"
                    "  c = [float(np.float32(v)) for v in a[kind]]\n"
                    "  return c[0] + c[1] * np.cos(x) + c[2] * np.cos(2 * x)\n"
                    "out = []\n"
                    "q = 2\n"
                    "while q <= n:\n"
                    "  w = win(q + 2)[1:q + 1]\n"
                    "  out.append(w.sum() / np.sqrt((w * w).sum())); q *= 2\n";
  // type is the script's kind: 0 and 1 have branches of their own, the others are keys of its
  // coefficient table.
  struct Case {
    const char *name;
    int type;
  };
  const Case cases[] = {{"rectangular", 0}, {"triangular", 1}, {"hanning", 2},
                        {"hamming", 3},     {"blackman", 6},   {"exactblackman", 7}};
  // 4096 gives twelve gains, of which the first five also have a table column to compare.
  const int N = 4096;
  for (const Case &c : cases) {
    const Built b = build(c.name, N);
    const std::vector<double> g = tavotest::numpy(ref, {{float(N), float(c.type)}});
    // Must hold before the loops below, which index g by entry and by column.
    ASSERT_EQ(g.size(), std::size_t(b.gains.length)) << c.name;
    for (int i = 0; i < b.gains.length; ++i)
      EXPECT_NEAR(b.gains[i], g[std::size_t(i)], 1e-5 * g[std::size_t(i)]) << c.name << " " << i;
    // The columns are fits, so their end rows are held to 1% while the gains above are held to
    // 1e-5.
    for (int col = 0; col < 5; ++col) {
      EXPECT_NEAR(b.table(0, col), 1.0, 0.01) << c.name << " " << col;
      EXPECT_NEAR(b.table(100, col) / g[std::size_t(col)], 1.0, 0.01) << c.name << " " << col;
      // A fitted curve may dip a little, so a row may lie below the one before it by up to 3e-4 of
      // the column's last value.
      for (int k = 1; k <= 100; ++k)
        EXPECT_GE(b.table(k, col), b.table(k - 1, col) - 3e-4f * b.table(100, col))
            << c.name << " " << col << " " << k;
      // Rules out a curve that stays flat and jumps at the end: half way, more than a tenth of the
      // rise must be done. For a gain of 1.4142 that means row 50 above about 1.041.
      EXPECT_GT(b.table(50, col), b.table(0, col) + 0.1f * (b.table(100, col) - 1.0f));
      EXPECT_LT(b.table(50, col), b.table(100, col));
    }
  }
}

TEST(VufCompensation, GeneratorWritesTheTableInTheSource)
{
  // With --check the script compares its own result with the given file and reports through its
  // exit status, 0 for a match.
  const tavotest::RunResult r = tavotest::runPython(
      std::string(TORNEL_SOURCE_DIR) + "/tools/vuf_compensation_tables.py",
      {"--check", std::string(TORNEL_SOURCE_DIR) + "/src/synthesis/vuf_compensation_tables.cpp"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// The check allows the last-digit noise of numpy's vectorised functions in a
// derived coefficient, but not a coefficient moved by a wrong formula, nor any
// change to the given columns.
TEST(VufCompensation, GeneratorCheckToleratesRoundingOnlyInDerivedColumns)
{
  const std::string source =
      std::string(TORNEL_SOURCE_DIR) + "/src/synthesis/vuf_compensation_tables.cpp";
  const std::string text = tavotest::readFile(source);
  // One literal of the table's source, its replacement, and the exit status the check must then
  // return.
  struct Case {
    const char *from, *to;
    int status;
  };
  // The distances are relative: 2.4887419244e-05 is only 2.7e-16 away in absolute terms, but
  // 1.1e-11 of the value. The closing brace in some entries ties the match to the last coefficient
  // of a row.
  const Case cases[] = {
      {"2.4887419244269113e-05", "2.4887419244269116e-05", 0}, // derived, 1e-16 off
      {"2.6084623079937064}", "2.6084623079937060}", 0},       // derived, 1e-16 off
      {"2.4887419244269113e-05", "2.4887419244e-05", 1},       // derived, 1e-11 off
      {"2.6084623079937064}", "2.60846230799}", 1},            // derived, 1e-12 off
      {"1.144001673621}", "1.1440016736210002}", 1},           // given, one ulp off
      {"1.361083587939e-05", "1.3610835879390002e-05", 1},     // given, one ulp off
  };
  for (const Case &c : cases) {
    const std::size_t at = text.find(c.from);
    // Stops here if the table no longer holds this literal, since replace at npos would throw
    // instead of naming the case.
    ASSERT_NE(at, std::string::npos) << c.from;
    std::string changed = text;
    changed.replace(at, std::strlen(c.from), c.to);
    // The changed table goes into a temporary folder, so the source tree stays as it is for the
    // other tests.
    tavotest::TempFolder dir;
    ASSERT_TRUE(tavotest::writeFile(dir.file("table.cpp"), changed));
    const tavotest::RunResult r =
        tavotest::runPython(std::string(TORNEL_SOURCE_DIR) + "/tools/vuf_compensation_tables.py",
                            {"--check", dir.file("table.cpp")});
    EXPECT_EQ(r.status, c.status) << c.from << " -> " << c.to << "\n" << r.err;
  }
}

TEST(VufCompensation, WindowsWithoutTableAndNumericCompensationStopTheEngine)
{
  trntest::roadInit();
  const std::string die = "Module_Synthese::initVUFCompensationNum unavailabe in distributed "
                          "targets.\n";
  trntest::captured().clear();
  // If build returns, ADD_FAILURE records it; without that line a missing exception would pass
  // unnoticed.
  try {
    build("kaiser", 1024);
    ADD_FAILURE() << "no stop";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.getCode(), -42);
    EXPECT_EQ(std::string(e.what()), die);
  }
  // The window's name is announced before the stop, so the line is there although the call threw.
  EXPECT_EQ(trntest::capturedText(), "running initVUFCompensation for kaiser window\n");
  try {
    // hanning has a table, so here it is the numeric flag alone that leads to the stop.
    build("hanning", 1024, true);
    ADD_FAILURE() << "no stop";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(std::string(e.what()), die);
  }
  EXPECT_THROW(trn_internal::initVUFCompensationNum(), trn_2_103_6::KernelExit);
  // Numeric compensation asked for with nothing to compute: the copies
  // hold the centring only.
  trn_internal::VufCompensation vc;
  SWindow w;
  w.init("kaiser");
  Built b;
  // Size 1 yields no entry, as in the size test above, and the exception expected is dorix::error
  // where size 1024 gave KernelExit.
  EXPECT_THROW(
      trn_internal::initVUFCompensation(vc, w, "kaiser", 1, true, b.table, b.sizes, b.gains),
      dorix::error);
}

// connect's check of "-shape": a negative order, or a correlation buffer of
// 2 N S floats above 2^26, is a parameter error with the option's text.
TEST(VufCompensation, ShapeOrderCheck)
{
  trntest::roadInit();
  struct Case {
    int N, S;
    bool ok;
  };
  // The limit itself is allowed: 2 * 2048 * 16384 is exactly 2^26, and one order more is refused.
  // 2 * 2^20 * 32 is 2^26 as well, 64 doubles it. The last case comes to 2^61, which a product in
  // 32-bit int could not hold, and must still be refused.
  const Case cases[] = {{2048, 0, true},      {2048, 4, true},          {2048, 16384, true},
                        {2048, 16385, false}, {2048, -4, false},        {1 << 20, 32, true},
                        {1 << 20, 64, false}, {1 << 30, 1 << 30, false}};
  for (const Case &c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(trn_internal::checkShapeOrder(c.N, c.S)) << c.N << " " << c.S;
      continue;
    }
    try {
      trn_internal::checkShapeOrder(c.N, c.S);
      ADD_FAILURE() << c.N << " " << c.S;
    } catch (const trn_2_103_6::ParameterError &e) {
      // The message carries the refused order, so the expected text is built from c.S for each
      // case.
      EXPECT_EQ(std::string(e.what()), "Tornel::Parameter Error::<<Module_Synthese::connect()>>\n" +
                                           trntest::text("leccmd:parametershape", c.S))
          << c.N << " " << c.S;
    }
  }
}

// The overflow warning is given once per process: this is the only test of
// the program that passes the last row in the program's own process.
TEST(VufRandomize, CompensationIndexAndOverflowWarning)
{
  const RandomisationSettings s;
  // The flag belongs to the process, so this holds only while no earlier test in it has overflowed
  // the index.
  EXPECT_FALSE(trn_internal::compensationOverflowWarned());
  testing::internal::CaptureStderr();
  // The index is alpha / 0.01 rounded to the nearest row: 1.004 gives 100.4 and so row 100,
  // without a warning.
  EXPECT_EQ(trn_internal::compensationIndex(1.004f, s), 100);
  EXPECT_EQ(trn_internal::compensationIndex(0.504f, s), 50);
  EXPECT_EQ(trn_internal::compensationIndex(0.0f, s), 0);
  EXPECT_FALSE(trn_internal::compensationOverflowWarned());
  // 1.006 gives 100.6, which rounds to 101: the result is held at row 100 and the warning names
  // the index before the limit.
  EXPECT_EQ(trn_internal::compensationIndex(1.006f, s), 100);
  // A second overflow is held at 100 too but stays silent, so the captured text is one line.
  EXPECT_EQ(trn_internal::compensationIndex(3.0f, s), 100);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ampcompensation overflow alpha = 1.006000 alind 101 \n");
  EXPECT_TRUE(trn_internal::compensationOverflowWarned());
}

// Engine threads that overflow the compensation index together give the
// warning once: eight threads of a fresh process overflow at the same time.
TEST(VufRandomize, OverflowWarningOnceAcrossThreads)
{
  // The threadsafe style runs the program anew for the death test, so the child starts with the
  // warning not yet given, whatever tests ran before in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the flag is set after the join. The pattern is anchored at both
  // ends, so a second warning line would fail it; index 200 is 2 / 0.01.
  EXPECT_EXIT(
      {
        const RandomisationSettings s;
        std::atomic<int> ready{0};
        std::vector<std::thread> t;
        for (int i = 0; i < 8; ++i)
          t.emplace_back([&] {
            // Each thread counts itself in and spins until all eight have arrived, so that the
            // calls fall as close together as possible.
            ready.fetch_add(1);
            while (ready.load() < 8) {
            }
            (void)trn_internal::compensationIndex(2.0f, s);
          });
        for (std::thread &x : t)
          x.join();
        std::exit(trn_internal::compensationOverflowWarned() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^ampcompensation overflow alpha = 2\\.000000 alind 200 \n$");
}

// glibc's lrand48 after srand48(1): the module's offsets.
std::vector<double> glibcDraws(int n)
{
  // Seeding here restarts the sequence, so each call returns the same numbers from the first on.
  // lrand48 gives 0 to 2^31 - 1, so the quotients lie in [0, 1).
  srand48(1);
  std::vector<double> x;
  for (int i = 0; i < n; ++i)
    x.push_back(double(lrand48()) / 2147483648.0);
  return x;
}

// The randomisation splits a spectrum by its power, so the tests state powers: bin j gets
// magnitude sqrt(power[j]) and phase 0.3 j. A NaN power gives a NaN bin. Equal input gives equal
// output, and so the tests call it twice, once for the spectrum to change and once for the
// reference.
DoriXVector<CplxF> spectrumOfPowers(const std::vector<float> &power)
{
  DoriXVector<CplxF> s(int(power.size()));
  for (std::size_t j = 0; j < power.size(); ++j) {
    const float a = std::sqrt(power[j]);
    const float ph = 0.3f * float(j);
    s[int(j)] = CplxF(a * std::cos(ph), a * std::sin(ph));
  }
  return s;
}

// The regions (one offset each, in order) seen through noise-region
// randomisation with alpha 1: every bin of a region turns by the same
// angle, g e^(i phi_r) with g the compensation at row 100.
TEST(VufRandomize, RegionWalkAndNoiseRegions)
{
  struct Case {
    std::vector<float> power;
    std::vector<int> starts; // region starts, then the length
  };
  const float nan = std::nanf("");
  // A region climbs to a peak, falls, and ends where the power next rises. In the first case bin 5
  // equals bin 4 and stays in region 0, and the step from 1 to 4 opens the next at bin 6. In the
  // second, comparisons with NaN are false, so 3 after the NaN is no rise and the next region
  // starts only at the 4.
  const Case cases[] = {
      {{1, 2, 3, 2, 1, 1, 4, 2, 5}, {0, 6, 8, 9}}, // plateau in the fall
      {{1, 2, nan, 3, 4, 1}, {0, 4, 6}},           // a NaN ends the rise
      {{1, 2, 2.5f, 3, 4, 1}, {0, 6}},             // the same without it
      {{5, 4, 3, 3, 2}, {0, 5}},                   // one falling flank
      {{1, 1, 1, 0.5f, 2, 2, 3}, {0, 4, 7}},       // flat rise
  };
  const RandomisationSettings s;
  // Each row holds a different gain, 1.00 to 2.00, so a wrong row shows up as a wrong magnitude.
  DoriXVector<float> comp(101);
  for (int k = 0; k <= 100; ++k)
    comp[k] = 1.0f + 0.01f * float(k);
  for (const Case &c : cases) {
    const int n = int(c.power.size());
    DoriXVector<CplxF> spec = spectrumOfPowers(c.power);
    const DoriXVector<CplxF> in = spectrumOfPowers(c.power);
    // A new generator for each case, to stay in step with glibcDraws, which also starts over.
    dorix::random::rand48 rng;
    DoriXVector<float> outPhase, src(n, 0.0f), cur(n, 0.0f), freq(n, 0.0f);
    DoriXVector<unsigned char> mask;
    // The mask is empty, so no bin counts as sinusoidal and each region takes the noise strength,
    // 1.0f; the other two strengths are 0 and would leave the bins unchanged if used.
    trn_internal::randomizePhase(trn_internal::drawOf(rng), s, 44100, spec.data, n, outPhase, 0,
                                 0.0f, 1.0f, 0.0f, n, src, cur.data, n, freq.data, n, comp, mask,
                                 0.0f);
    // One number more than there are regions, since starts also holds the end; the last one is not
    // used.
    const std::vector<double> x = glibcDraws(int(c.starts.size()));
    for (std::size_t r = 0; r + 1 < c.starts.size(); ++r) {
      // Maps a draw from [0, 1) to an angle between -pi and pi, scaled by the strength 1.
      const float phi = float((x[r] - 0.5) * 2.0 * 3.1415927 * 1.0);
      for (int j = c.starts[r]; j < c.starts[r + 1]; ++j) {
        // A NaN bin can't be compared: EXPECT_NEAR fails on NaN even when both sides are NaN.
        if (std::isnan(c.power[std::size_t(j)]))
          continue;
        // Strength 1 selects row 100, whose gain is 1 + 0.01 * 100 = 2.
        const float g = 2.0f;
        const CplxF e(g * std::cos(phi), g * std::sin(phi));
        const CplxF want(in[j].re * e.re - in[j].im * e.im, in[j].re * e.im + in[j].im * e.re);
        EXPECT_NEAR(spec[j].re, want.re, 1e-5) << "region " << r << " bin " << j;
        EXPECT_NEAR(spec[j].im, want.im, 1e-5) << "region " << r << " bin " << j;
      }
    }
  }
}

TEST(VufRandomize, SinusoidalRegionsRampAndShiftTheirPhases)
{
  // Three regions of five bins, all sinusoidal (every bin in the mask):
  // centres 2, 7, 12.
  const std::vector<float> power = {1, 2, 4, 2, 0.5f, 1, 2, 4, 2, 0.5f, 1, 2, 4, 2, 0.5f};
  const int n = int(power.size());
  const RandomisationSettings s;
  DoriXVector<float> comp(101);
  for (int k = 0; k <= 100; ++k)
    comp[k] = 1.0f + 0.01f * float(k);
  // lo and hi are bins that a region's centre is compared with, and u holds the strength expected
  // for each region. Between lo and hi it is alphaLo + (1 - alphaLo) (centre - lo) / (hi - lo):
  // with lo 0, hi 20 and alphaLo 0.2, centre 7 gives 0.2 + 0.8 * 7 / 20 = 0.48.
  struct Case {
    int lo, hi;
    float alphaLo, alphaSin;
    float u[3];
  };
  // Centre at lo keeps alphaSin, at hi gets 1, between the ramp; a zero
  // strength leaves a region alone and draws nothing.
  const Case cases[] = {{7, 12, 0.2f, 0.4f, {0.4f, 0.4f, 1.0f}},
                        {2, 12, 0.5f, 0.0f, {0.0f, 0.75f, 1.0f}},
                        {0, 20, 0.2f, 0.3f, {0.28f, 0.48f, 0.68f}},
                        {12, 20, 0.2f, 1.1920929e-7f, {0, 0, 0}}};
  for (const Case &c : cases) {
    DoriXVector<CplxF> spec = spectrumOfPowers(power);
    const DoriXVector<CplxF> in = spectrumOfPowers(power);
    DoriXVector<float> src(n), cur(n), freq(n), outPhase;
    // The slopes differ, so the gap between predicted and current phase varies from bin to bin and
    // the weighted mean below is really put to the test.
    for (int j = 0; j < n; ++j) {
      src[j] = 0.1f * float(j);
      cur[j] = -0.05f * float(j) + 0.2f;
      freq[j] = 100.0f * float(j);
    }
    // The call overwrites cur, and the expected values need the phases from before it.
    const DoriXVector<float> cur0 = [&] {
      DoriXVector<float> v(n);
      for (int j = 0; j < n; ++j)
        v[j] = cur[j];
      return v;
    }();
    // With each bin marked the regions are sinusoidal, so the noise strength 0.9f passed below
    // must not show in any result.
    DoriXVector<unsigned char> mask(n, 1);
    dorix::random::rand48 rng;
    const float shift = 64.0f;
    // outPhase receives src advanced by shift samples at each bin's frequency, without wrapping:
    // bin 14, at 1400 Hz, advances by 2 pi * 1400 * 64 / 44100, about 12.77.
    trn_internal::randomizePhase(trn_internal::drawOf(rng), s, 44100, spec.data, n, outPhase, c.lo,
                                 c.alphaLo, 0.9f, c.alphaSin, c.hi, src, cur.data, n, freq.data, n,
                                 comp, mask, shift);
    ASSERT_EQ(outPhase.length, n);
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(outPhase[j], src[j] + freq[j] * float(2 * M_PI * 64.0 / 44100), 1e-5);
    const std::vector<double> x = glibcDraws(3);
    // Counts the draws used, not the regions. In the second case region 0 has strength 0 and takes
    // none, so region 1 gets the first number.
    int draw = 0;
    for (int r = 0; r < 3; ++r) {
      const float u = c.u[r];
      // A strength equal to the threshold still counts as zero, which the last case checks.
      if (u <= 1.1920929e-7f) {
        for (int j = 5 * r; j < 5 * r + 5; ++j) {
          // Compared exactly: a skipped region must keep its bits, not merely come close.
          EXPECT_EQ(spec[j], in[j]);
          EXPECT_EQ(cur[j], cur0[j]);
        }
        continue;
      }
      double a = 0, m = 0;
      for (int j = 5 * r; j < 5 * r + 5; ++j) {
        a += power[std::size_t(j)];
        // The gap to the predicted phase is brought into [-pi, pi] before it is averaged; a whole
        // turn left in one bin would pull the mean away.
        double d = outPhase[j] - cur0[j];
        d -= 2 * M_PI * std::rint(d / (2 * M_PI));
        m += power[std::size_t(j)] * d;
      }
      // The mean gap of the region weighted by power, so the peak counts most: its weight is 4 of
      // a total of 9.5.
      const double mbar = m / a;
      const double phi = (x[std::size_t(draw++)] - 0.5) * 2.0 * 3.1415927 * u;
      // The gain row is the strength in hundredths: 0.75 selects row 75, a gain of 1.75.
      const double g = comp[int(std::rint(u / 0.01f))];
      for (int j = 5 * r; j < 5 * r + 5; ++j) {
        // The spectrum turns by the random offset plus the share u of the mean gap.
        const double ang = phi + mbar * u;
        const double wr = g * (in[j].re * std::cos(ang) - in[j].im * std::sin(ang));
        const double wi = g * (in[j].re * std::sin(ang) + in[j].im * std::cos(ang));
        EXPECT_NEAR(spec[j].re, wr, 2e-5) << "lo " << c.lo << " region " << r << " bin " << j;
        EXPECT_NEAR(spec[j].im, wi, 2e-5) << "lo " << c.lo << " region " << r << " bin " << j;
        // The stored phase takes only the share of the mean gap. The random offset stays out of
        // it, unlike in the spectrum.
        double cp = cur0[j] + mbar * u;
        cp -= 2 * M_PI * std::rint(cp / (2 * M_PI));
        EXPECT_NEAR(cur[j], cp, 1e-5);
      }
    }
  }
}

// The frame form: free (unvoiced) regions ramp from r0 above b to 1 at c,
// take r2 at or below b; voiced regions take r1.
TEST(VufRandomize, FrameRegionsByFreeBins)
{
  // Regions of five bins, centres 2, 7, 12, 17, 22.
  std::vector<float> amp;
  // Each group of five peaks at its third bin and rises again after 0.5, so region r covers bins 5
  // r to 5 r + 4 with its centre at 5 r + 2.
  for (int r = 0; r < 5; ++r)
    for (float v : {1.0f, 2.0f, 4.0f, 2.0f, 0.5f})
      amp.push_back(v);
  const int n = int(amp.size());
  // The amplitudes sit in the even slots. The odd ones hold 0, and a check below finds any write
  // that ignores the stride.
  std::vector<float> inter(std::size_t(2 * n), 0.0f); // amplitude at stride 2
  for (int k = 0; k < n; ++k)
    inter[std::size_t(2 * k)] = amp[std::size_t(k)];
  DoriXVector<unsigned char> freeMask(n, 1);
  // The centre, bin 7, is left free while its four neighbours are not. The region is still
  // expected to be voiced, so the centre's own mark doesn't decide.
  for (int k = 5; k < 10; ++k) // region 1 voiced
    freeMask[k] = k == 7 ? 1 : 0;
  DoriXVector<float> phases(n), tmp(n, 0.5f), out, prev(n), freq(n), adv;
  for (int k = 0; k < n; ++k) {
    phases[k] = 0.2f * float(k) - 1.0f;
    prev[k] = 0.1f * float(k);
    freq[k] = 50.0f * float(k);
  }
  // Phases before the call, which changes them in place.
  const DoriXVector<float> phases0 = [&] {
    DoriXVector<float> v(n);
    for (int k = 0; k < n; ++k)
      v[k] = phases[k];
    return v;
  }();
  DoriXVector<float> comp(101);
  for (int k = 0; k <= 100; ++k)
    comp[k] = 1.0f + 0.01f * float(k);
  const RandomisationSettings s;
  dorix::random::rand48 rng;
  const float r0 = 0.2f, r1 = 0.3f, r2 = 0.05f;
  const int b = 7, c = 17;
  const double advance = 32;
  trn_internal::randomizeAmpPhaFrame(trn_internal::drawOf(rng), s, 44100, inter.data(), 2, n,
                                     phases.data, 1, phases.length, tmp, out, r0, r1, r2, advance,
                                     b, c, prev, freq.data, n, comp, freeMask.data, freeMask.length,
                                     true, adv);
  // Region 0: free, centre 2 <= b: r2. Region 1: voiced: r1. Region 2:
  // free, centre 12: r0 + 5 (1 - r0) / 10. Regions 3, 4: at or past c: 1.
  const float u[5] = {r2, r1, r0 + 5.0f * (1.0f - r0) / 10.0f, 1.0f, 1.0f};
  // Five numbers for five regions: the voiced one takes a draw as well.
  const std::vector<double> x = glibcDraws(5);
  for (int r = 0; r < 5; ++r) {
    const bool isFree = r != 1;
    double J = 0;
    // Only free regions move towards the predicted phase prev + 2 pi f advance / 44100. J is the
    // strength times the mean gap, weighted here by amplitude, not by power as in the spectrum
    // form.
    if (isFree) {
      double sum = 0, dev = 0;
      for (int k = 5 * r; k < 5 * r + 5; ++k) {
        double d = prev[k] + freq[k] * 2 * M_PI * advance / 44100 - phases0[k];
        d -= 2 * M_PI * std::rint(d / (2 * M_PI));
        sum += amp[std::size_t(k)];
        dev += amp[std::size_t(k)] * d;
      }
      J = u[r] * dev / sum;
    }
    const double F = (x[std::size_t(r)] - 0.5) * 2.0 * 3.1415927 * u[r];
    // Region 2 has strength 0.2 + 5 * 0.8 / 10 = 0.6, hence row 60 and a gain of 1.6.
    const float g = comp[int(std::rint(u[r] / 0.01f))];
    for (int k = 5 * r; k < 5 * r + 5; ++k) {
      // phases keeps the shift J alone, wrapped; out adds the random offset F on top and isn't
      // wrapped again, so it can lie beyond pi.
      double ph = phases0[k] + J;
      ph -= 2 * M_PI * std::rint(ph / (2 * M_PI));
      EXPECT_NEAR(phases[k], ph, 1e-5) << r << " " << k;
      EXPECT_NEAR(out[k], ph + F, 1e-5) << r << " " << k;
      EXPECT_NEAR(inter[std::size_t(2 * k)], amp[std::size_t(k)] * g, 1e-6) << r << " " << k;
      EXPECT_EQ(inter[std::size_t(2 * k) + 1], 0.0f);
      // tmp is shifted by the same J in free regions, keeping it in step with phases, and left
      // untouched in the voiced one.
      if (isFree) {
        double t = 0.5 + J;
        t -= 2 * M_PI * std::rint(t / (2 * M_PI));
        EXPECT_NEAR(tmp[k], t, 1e-5);
      } else {
        EXPECT_EQ(tmp[k], 0.5f);
      }
    }
  }
}

TEST(VufRandomize, UpdateLastSinPhaseKeepsMagnitudesAndWritesPhases)
{
  DoriXVector<CplxF> last(8);
  // Bin 0 starts at -2.5, not at zero, so that the check below can tell clearing it from leaving
  // it alone.
  for (int j = 0; j < 8; ++j)
    last[j] = CplxF(float(j) - 2.5f, 0.5f * float(j));
  last[5] = CplxF(0, 0); // zero bins are skipped
  DoriXVector<float> ph(8);
  for (int j = 0; j < 8; ++j)
    ph[j] = 0.4f * float(j) - 1.0f;
  // The call rewrites last in place, so the magnitudes to compare with are copied first.
  const DoriXVector<CplxF> before = [&] {
    DoriXVector<CplxF> v(8);
    for (int j = 0; j < 8; ++j)
      v[j] = last[j];
    return v;
  }();
  // Without a map: bin j takes phase j.
  dorix::DoriXVectorDC<int> none;
  trn_internal::updateLastSinPhase(last, ph, none);
  // Bin 0 is cleared whatever it held, while bin 5 was zero already and has no magnitude to give a
  // phase to.
  EXPECT_EQ(last[0], CplxF(0, 0));
  EXPECT_EQ(last[5], CplxF(0, 0));
  for (int j = 1; j < 8; ++j) {
    if (j == 5)
      continue;
    const double mag = std::hypot(before[j].re, before[j].im);
    EXPECT_NEAR(std::hypot(last[j].re, last[j].im), mag, 1e-6 * mag) << j;
    // The phases used run from -0.6 to 1.8, inside the range of atan2, so they compare without
    // wrapping.
    EXPECT_NEAR(std::atan2(last[j].im, last[j].re), ph[j], 1e-5) << j;
  }
  // With a map: bin j's phase goes to bin j + map[j]; targets outside skip.
  DoriXVector<CplxF> last2(4);
  for (int j = 0; j < 4; ++j)
    last2[j] = CplxF(1.0f, 1.0f);
  // Each entry is an offset from its own bin. Bins 1 and 2 trade places, which shows that the
  // phase is read at the source and written at the target; 3 + 5 = 8 lies past the four bins.
  dorix::DoriXVectorDC<int> map(4, 0);
  map[1] = 1;  // bin 1 -> 2
  map[2] = -1; // bin 2 -> 1
  map[3] = 5;  // outside
  DoriXVector<float> ph2(4);
  ph2[1] = 0.5f;
  ph2[2] = -0.7f;
  ph2[3] = 2.0f;
  trn_internal::updateLastSinPhase(last2, ph2, map);
  EXPECT_NEAR(std::atan2(last2[2].im, last2[2].re), 0.5, 1e-6);
  EXPECT_NEAR(std::atan2(last2[1].im, last2[1].re), -0.7, 1e-6);
  // No bin maps to bin 3 and its own target is skipped, so it keeps its value exactly; bin 0 is
  // cleared with a map too.
  EXPECT_EQ(last2[3], CplxF(1.0f, 1.0f));
  EXPECT_EQ(last2[0], CplxF(0, 0));
}

} // namespace
