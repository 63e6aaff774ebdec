// Analysis and resynthesis end to end through tornel-cli: WAV files made and
// measured by numpy/scipy (synthesis_cli_check.py), pushed through the
// memory input and read back from the library's sample output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "testing/python.h"

namespace {

using trntest::has;

std::string dir()
{
  return TORNEL_BINARY_DIR;
}

std::string script()
{
  return std::string(TORNEL_SOURCE_DIR) + "/tests/synthesis_cli_check.py";
}

std::map<std::string, double> check(const std::vector<std::string> &args)
{
  std::vector<std::string> a{script()};
  a.insert(a.end(), args.begin(), args.end());
  std::vector<std::string> rest(a.begin() + 1, a.end());
  const tavotest::RunResult r = tavotest::runPython(script(), rest);
  std::map<std::string, double> m;
  std::istringstream in(r.out);
  std::string k;
  double v;
  while (in >> k >> v)
    m[k] = v;
  if (r.status != 0)
    ADD_FAILURE() << r.out << r.err;
  return m;
}

// The input of one test: tests that run at the same time write files of
// their own (tag).
std::string make(const std::string &kind, const std::string &tag = "")
{
  const std::string path = dir() + "/syn_in_" + kind + tag + ".wav";
  check({"make", kind, path});
  return path;
}

// Runs the engine from in to out with the options; the output is "--", the
// memory output.
void synth(const std::string &in, const std::string &out, const std::string &opts)
{
  const trntest::CliResult r =
      trntest::runCli("--in " + in + " --out " + out + " -A -Z -R44100 " + opts + " --");
  ASSERT_EQ(r.status, 0) << opts << "\n" << r.out;
}

TEST(SynthesisCli, AnalysisResynthesisReconstructs)
{
  struct Case {
    const char *kind;
    int hop;
  };
  for (Case c : {Case{"speech", 256}, Case{"speech", 512}, Case{"noise", 256}, Case{"noise", 512},
                 Case{"sine1000", 512}}) {
    const std::string in = make(c.kind), out = dir() + "/syn_out.wav";
    synth(in, out, "-numC 1 -N2048 -M2048 -I" + std::to_string(c.hop));
    const auto m = check({"snr", in, out});
    EXPECT_GE(m.at("snr"), 60.0) << c.kind << " hop " << c.hop;
    EXPECT_EQ(m.at("outlen"), m.at("inlen")) << c.kind;
    RecordProperty(std::string("snr_") + c.kind + "_" + std::to_string(c.hop),
                   std::to_string(m.at("snr")));
  }
}

TEST(SynthesisCli, StretchDoublesTheDuration)
{
  const std::string in = make("sine440"), out = dir() + "/syn_out_d2.wav";
  synth(in, out, "-numC 1 -N2048 -M2048 -I256 -D2");
  const auto m = check({"tone", out, "440"});
  EXPECT_NEAR(m.at("outlen"), 2 * 88200, 256);
  EXPECT_NEAR(m.at("freq"), 440, 440 * 0.005);
}

TEST(SynthesisCli, TranspositionOctaveUpKeepsTheDuration)
{
  const std::string in = make("sine220"), out = dir() + "/syn_out_tr.wav";
  synth(in, out, "-numC 1 -N2048 -M2048 -I256 -trans 1200");
  const auto m = check({"tone", out, "440"});
  EXPECT_NEAR(m.at("outlen"), 88200, 256);
  EXPECT_NEAR(m.at("freq"), 440, 440 * 0.005);
}

// Transposition by resampling keeps the duration: 2 s in, 2 s out, at
// 440 Hz x 2^(cents / 1200), without the history outgrowing its capacity
// (downward transpositions used to give half the duration).
TEST(SynthesisCli, TranspositionsKeepTheDuration)
{
  const std::string in = make("sine440", "_trd"), out = dir() + "/syn_out_trd.wav";
  for (int cents : {-1200, -700, 700, 1200}) {
    SCOPED_TRACE(cents);
    const trntest::CliResult r = trntest::runCli("--in " + in + " --out " + out +
                                                 " -A -Z -R44100 -numC 1 -N2048 -M2048 -I512 "
                                                 "-trans " +
                                                 std::to_string(cents) + " --");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(has(r.out, "cacheoverflow")) << r.out;
    const double f = 440 * std::pow(2.0, cents / 1200.0);
    const auto m = check({"tone", out, std::to_string(f)});
    EXPECT_NEAR(m.at("outlen"), 88200, 2);
    EXPECT_NEAR(m.at("freq"), f, f * 0.005);
  }
}

// The synthesis doing the remix itself: the sinusoid kept, the noise
// removed.
TEST(SynthesisCli, RemixAtSynthesisKeepsTheSineAndDropsTheNoise)
{
  const std::string in = make("sinenoise1000"), out = dir() + "/syn_out_rx.wav";
  synth(in, out, "-numC 1 -N2048 -M2048 -I256");
  const auto plain = check({"noise", out, "1000"});
  const auto plainTone = check({"tone", out, "1000"});
  synth(in, out, "-numC 1 -N2048 -M2048 -I256 -syntr -vu_remix 1,0");
  const auto remix = check({"noise", out, "1000"});
  const auto remixTone = check({"tone", out, "1000"});
  EXPECT_NEAR(remixTone.at("level"), plainTone.at("level"), 1.0);
  EXPECT_NEAR(remixTone.at("freq"), 1000, 1);
  EXPECT_LE(remix.at("rest"), plain.at("rest") - 10) << plain.at("rest");
  std::printf("remix at synthesis: rest %.1f dB -> %.1f dB, tone %.2f dB -> %.2f dB\n",
              plain.at("rest"), remix.at("rest"), plainTone.at("level"), remixTone.at("level"));
}

// Two channels of one 440 Hz sine under independent noise, stretched: the
// phase difference of the sine between the output channels stays put.
TEST(SynthesisCli, StereoPhaseDifferenceStays)
{
  const std::string in = make("stereo"), out = dir() + "/syn_out_st.wav";
  synth(in, out, "-numC 2 -N2048 -M2048 -I256 -D2");
  const auto m = check({"phase", out, "440"});
  EXPECT_LT(m.at("maxdiff"), 0.1);
  RecordProperty("drift_plain", std::to_string(m.at("maxdiff")));
  std::printf("440 Hz phase difference drift without -icps: %.4f rad\n", m.at("maxdiff"));
}

// With "-icps" each channel's analysis still moves on (the run used to loop
// for ever in the analyser) and the phase difference stays put.
TEST(SynthesisCli, StereoWithIcpsFinishes)
{
  const std::string in = make("stereo", "_icps"), out = dir() + "/syn_out_icps.wav";
  synth(in, out, "-numC 2 -N2048 -M2048 -I256 -D2 -icps 4000");
  const auto m = check({"phase", out, "440"});
  EXPECT_LT(m.at("maxdiff"), 0.1);
  std::printf("440 Hz phase difference drift with -icps 4000: %.4f rad\n", m.at("maxdiff"));
}

} // namespace
