// The LPC, DAP and f0 analysers through tornel-cli: the data-frame records
// of the analyses of float WAV files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "f0_rig.h"
#include "lpc_rig.h"
#include "testing/python.h"

namespace {

// A data-frame record: "8 channel time kind n c... bins a... p...".
struct Record {
  double time = 0;
  int kind = 0;
  std::vector<double> coefs, amps, phases;
};

std::vector<Record> records(const std::string &out)
{
  std::vector<Record> r;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int tag = -1, channel = 0;
    Record x;
    double kind = 0, n = 0, bins = 0;
    if (!(l >> tag >> channel >> x.time) || tag != 8 || !(l >> kind >> n))
      continue;
    x.kind = int(kind);
    x.coefs.resize(std::size_t(n));
    for (double &v : x.coefs)
      l >> v;
    l >> bins;
    x.amps.resize(std::size_t(bins));
    x.phases.resize(std::size_t(bins));
    for (double &v : x.amps)
      l >> v;
    for (double &v : x.phases)
      l >> v;
    if (l)
      r.push_back(x);
  }
  return r;
}

// x as a mono 32-bit float WAV file.
std::string writeWav(const std::string &name, const std::vector<float> &x, int sr)
{
  const std::string path = std::string(TORNEL_BINARY_DIR) + "/" + name;
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return path;
  auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const std::uint32_t bytes = std::uint32_t(x.size() * 4);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(3); // IEEE float
  u16(1);
  u32(std::uint32_t(sr));
  u32(std::uint32_t(sr) * 4);
  u16(4);
  u16(32);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::fwrite(x.data(), 4, x.size(), f);
  std::fclose(f);
  return path;
}

std::vector<Record> analyse(const std::string &wav, const std::string &options, int sr)
{
  const trntest::CliResult r = trntest::runCli("--in " + wav + " -numC 1 -R" + std::to_string(sr) +
                                               " " + options + " --data_frame");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(trntest::has(r.out, "cannot be written")) << r.out;
  return records(r.out);
}

// The records whose frame lies inside the signal: the first and last
// `edge` dropped.
std::vector<Record> inner(std::vector<Record> r, std::size_t edge)
{
  if (r.size() <= 2 * edge)
    return {};
  return std::vector<Record>(r.begin() + long(edge), r.end() - long(edge));
}

TEST(AnalysisCli, F0OfHarmonicTones)
{
  struct Row {
    double f0;
    int sr;
  };
  const Row rows[] = {{110, 16000}, {220, 16000}, {440, 16000},
                      {110, 44100}, {220, 44100}, {440, 44100}};
  for (const Row &row : rows) {
    SCOPED_TRACE(std::to_string(row.f0) + " Hz at " + std::to_string(row.sr));
    const std::vector<float> x = trntest::harmonicTone(row.f0, row.sr, row.sr / 2);
    const int W = row.sr > 20000 ? 2048 : 1024;
    const std::string wav = writeWav("cli_f0.wav", x, row.sr);
    const auto all = analyse(wav,
                             "-Af0 -M" + std::to_string(W) + " -N" + std::to_string(2 * W) + " -I" +
                                 std::to_string(W / 4),
                             row.sr);
    const auto r = inner(all, 6);
    ASSERT_GT(r.size(), 10u);
    std::vector<double> f;
    for (const Record &x : r) {
      ASSERT_EQ(x.kind, 6);
      ASSERT_EQ(x.coefs.size(), 4u);
      EXPECT_NEAR(x.coefs[0], row.f0, 0.01 * row.f0) << x.time;
      f.push_back(x.coefs[0]);
    }
    std::sort(f.begin(), f.end());
    const std::vector<double> yin = tavotest::numpy(
        R"(
import aubio
sr, W, hop = int(ins[1][0]), int(ins[1][1]), int(ins[1][2])
x = ins[0].astype(np.float32)
o = aubio.pitch('yin', W, hop, sr)
o.set_unit('Hz')
f = np.array([o(x[s:s + hop])[0] for s in range(0, len(x) - hop + 1, hop)])
out = [np.median(f[W // hop:])]
)",
        {x, {float(row.sr), float(W), float(W / 4)}});
    ASSERT_EQ(yin.size(), 1u);
    EXPECT_NEAR(f[f.size() / 2], yin[0], 0.01 * row.f0);
  }
}

// ln|1/A| - c and its inverse from a record's coefficients [g, a1 ... ap]
// with scipy's freqz at the record's bins: out = the envelope's log
// amplitude, then its phase.
const char *kEnvelopeRef = R"(
c, nb, inv = ins[0].astype(np.float64), int(ins[1][0]), int(ins[1][1])
import scipy.signal
a = np.concatenate([[1.0], c[1:]])
w = np.pi * np.arange(nb) / (nb - 1)
_, H = scipy.signal.freqz([1.0], a, worN=w)
if inv:
    H = 1.0 / H
out = list(np.log(np.abs(H) * (1.0 / c[0] if inv else c[0]))) + list(np.angle(H))
)";

TEST(AnalysisCli, LpcOfAnArProcess)
{
  const int sr = 16000;
  const std::vector<double> gen = trntest::order10();
  const std::vector<float> x = trntest::arProcess(gen, 2 * sr, 7);
  const std::string wav = writeWav("cli_lpc.wav", x, sr);
  // Windows of 4096 for estimates within 0.1 of the generator.
  const std::string common = " -OE -lpcorder 10 -M4096 -N8192 -I1024";
  const auto lpc = inner(analyse(wav, "-Alpc" + common, sr), 4);
  const auto inv = inner(analyse(wav, "-Alpc_inv" + common, sr), 4);
  ASSERT_GT(lpc.size(), 20u);
  ASSERT_EQ(lpc.size(), inv.size());
  for (std::size_t i = 0; i < lpc.size(); i += 5) {
    SCOPED_TRACE(lpc[i].time);
    for (const Record *r : {&lpc[i], &inv[i]}) {
      ASSERT_EQ(r->kind, 2);
      ASSERT_EQ(r->coefs.size(), 11u);
      for (int k = 1; k <= 10; ++k)
        EXPECT_NEAR(r->coefs[std::size_t(k)], gen[std::size_t(k)], 0.1) << k;
      const bool isInv = r == &inv[i];
      const int bins = int(r->amps.size());
      const std::vector<double> ref =
          tavotest::numpy(kEnvelopeRef, {std::vector<float>(r->coefs.begin(), r->coefs.end()),
                                         {float(bins), isInv ? 1.0f : 0.0f}});
      ASSERT_EQ(ref.size(), std::size_t(2 * bins));
      for (int k = 0; k < bins; ++k) {
        EXPECT_NEAR(std::log(r->amps[std::size_t(k)]), ref[std::size_t(k)], 1e-4) << k;
        EXPECT_NEAR(r->phases[std::size_t(k)], ref[std::size_t(bins + k)], 1e-4) << k;
      }
    }
    // The inverse of the same frame: the product of the amplitudes is 1.
    for (std::size_t k = 0; k < lpc[i].amps.size(); ++k)
      EXPECT_NEAR(lpc[i].amps[k] * inv[i].amps[k], 1.0, 1e-4) << k;
  }
}

// The model's log amplitude (dB) at the harmonics h f0, h = 1 ... K, then
// for every record its envelope ln|g/A| in dB there, with scipy's freqz:
// ins[0] the model's polynomial, ins[1] the records' [g, a1 ... ap] one
// after another, ins[2] (K, f0, sr, p + 1).
const char *kHarmonicsRef = R"(
import scipy.signal
K, f0, sr, n = int(ins[2][0]), float(ins[2][1]), float(ins[2][2]), int(ins[2][3])
w = 2 * np.pi * f0 * np.arange(1, K + 1) / sr
_, H = scipy.signal.freqz([1.0], ins[0].astype(np.float64), worN=w)
out = list(20 * np.log10(np.abs(H)))
c = ins[1].astype(np.float64).reshape(-1, n)
for r in c:
    _, E = scipy.signal.freqz([r[0]], np.concatenate([[1.0], r[1:]]), worN=w)
    out += list(20 * np.log10(np.abs(E)))
)";

// The largest distance of d from its mean: d within that of a constant.
double spreadAroundMean(const std::vector<double> &d)
{
  double mean = 0, worst = 0;
  for (double v : d)
    mean += v / double(d.size());
  for (double v : d)
    worst = std::max(worst, std::fabs(v - mean));
  return worst;
}

TEST(AnalysisCli, DapOfHarmonicPartials)
{
  // 200 Hz partials shaped by an order-10 all-pole model, every harmonic
  // below sr/2 - sr/N (those the fit looks for).
  const std::vector<double> gen = trntest::order10();
  const int sr = 16000, N = 4096;
  const double f0 = 200;
  auto response = [&](double f) {
    double re = 0, im = 0;
    for (std::size_t k = 0; k < gen.size(); ++k) {
      re += gen[k] * std::cos(2 * M_PI * f / sr * double(k));
      im -= gen[k] * std::sin(2 * M_PI * f / sr * double(k));
    }
    return 1.0 / std::hypot(re, im);
  };
  const int K = int((sr / 2.0 - double(sr) / N) / f0);
  std::vector<float> x(std::size_t(sr), 0.0f);
  for (int h = 1; h <= K; ++h)
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] += float(1e-3 * response(h * f0) * std::cos(2 * M_PI * h * f0 * double(i) / sr + h));
  const std::string wav = writeWav("cli_dap.wav", x, sr);
  const std::string f0File = std::string(TORNEL_BINARY_DIR) + "/cli_dap_f0.txt";
  {
    std::FILE *f = std::fopen(f0File.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("0 200\n", f);
    std::fclose(f);
  }
  char dc[32];
  std::snprintf(dc, sizeof dc, "%.6f", response(0) / response(f0));
  struct Row {
    std::string options;
    bool fitsTheModel;
  };
  const Row rows[] = {
      {"-Adap 10 -F0 200", true},
      // The DC point of the fit as the model has it.
      {"-Adap 10," + std::string(dc) + " -F0 200", true},
      {"-Adap 10 -F0 " + f0File, true},
      // The fit takes the f0 given: at 100 Hz every other point lies
      // between the partials.
      {"-Adap 10 -F0 100", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.options);
    const auto r = inner(analyse(wav, row.options + " -M1601 -N4096 -I400", sr), 6);
    ASSERT_GT(r.size(), 20u);
    std::vector<float> coefs;
    for (const Record &rec : r) {
      ASSERT_EQ(rec.kind, 2);
      ASSERT_EQ(rec.coefs.size(), 11u);
      ASSERT_EQ(rec.amps.size(), std::size_t(N / 2 + 1));
      coefs.insert(coefs.end(), rec.coefs.begin(), rec.coefs.end());
    }
    const std::vector<double> ref =
        tavotest::numpy(kHarmonicsRef, {std::vector<float>(gen.begin(), gen.end()),
                                        coefs,
                                        {float(K), float(f0), float(sr), 11.0f}});
    ASSERT_EQ(ref.size(), std::size_t(K) * (r.size() + 1));
    double worst = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      // The envelope at the bins nearest the harmonics, and the record's
      // own all-pole model at the harmonics, against the model's.
      std::vector<double> atBins, atHarmonics;
      for (int h = 1; h <= K; ++h) {
        const auto k = std::size_t(std::lround(h * f0 * N / sr));
        const double model = ref[std::size_t(h - 1)];
        atBins.push_back(20 * std::log10(r[i].amps[k]) - model);
        atHarmonics.push_back(ref[std::size_t(K) * (i + 1) + std::size_t(h - 1)] - model);
      }
      // Both views of the same envelope agree.
      EXPECT_NEAR(spreadAroundMean(atBins), spreadAroundMean(atHarmonics), 0.05) << r[i].time;
      worst = std::max(worst, spreadAroundMean(atHarmonics));
      if (row.fitsTheModel) {
        EXPECT_LT(spreadAroundMean(atBins), 0.5) << r[i].time;
      }
    }
    if (row.fitsTheModel)
      EXPECT_LT(worst, 0.5);
    else
      EXPECT_GT(worst, 0.5);
  }
}

} // namespace
