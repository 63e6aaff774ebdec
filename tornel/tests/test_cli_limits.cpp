// tornel-cli on hostile counts: hops and transpositions the engine cannot
// count, a channel count that differs from the file's, and the channel of
// each data-frame line. Every run has a time limit: a run that never ends
// fails. An envelope scale beyond the float range is refused too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "road.h"
#include "testing/python.h"
#include "testing/tempdir.h"

namespace {

using trntest::has;

constexpr int kLimit = 120; // processor seconds

struct Frame {
  int channel = -1;
  std::vector<double> amp;
};

// The data-frame lines: "8 channel time kind n data[n] bins amp[bins] pha...".
std::vector<Frame> dataFrames(const std::string &path)
{
  std::vector<Frame> frames;
  for (const std::string &l : trntest::fileLines(path)) {
    std::istringstream in(l);
    int tag = -1;
    Frame f;
    double time = 0, kind = 0, n = 0, bins = 0;
    in >> tag >> f.channel >> time >> kind >> n;
    if (tag != 8)
      continue;
    for (int i = 0; i < int(n); ++i) {
      double skip;
      in >> skip;
    }
    in >> bins;
    f.amp.resize(std::size_t(bins));
    for (double &a : f.amp)
      in >> a;
    if (!in)
      f.channel = -2; // a line cut short or a value that is not a number
    frames.push_back(f);
  }
  return frames;
}

bool allFinite(const std::vector<Frame> &frames)
{
  for (const Frame &f : frames)
    for (double a : f.amp)
      if (!std::isfinite(a))
        return false;
  return !frames.empty();
}

class CliLimits : public ::testing::Test {
protected:
  void SetUp() override
  {
    trntest::roadInit();
    ASSERT_TRUE(trntest::writeToneWav(mono, {440.0}, 44100));
    ASSERT_TRUE(trntest::writeToneWav(stereo, {440.0, 1000.0}, 44100));
  }
  trntest::CliResult run(const std::string &in, const std::string &args)
  {
    return trntest::runCli("--in " + in + " --out " + out + " " + args, kLimit);
  }
  // A run refused with its message (status 255, the message given), or one
  // that ends with finite frames (no message); never a UBSan report.
  void expectRefusedOrFinite(const trntest::CliResult &r, const std::string &message)
  {
    EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
    if (message.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(allFinite(dataFrames(out))) << r.out;
    } else {
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_TRUE(has(r.out, message)) << r.out;
    }
  }
  tavotest::TempFolder dir;
  std::string mono = dir.file("mono.wav"), stereo = dir.file("stereo.wav");
  std::string out = dir.file("out.txt");
};

std::string rangeF(const char *option, double lo, double hi, double v)
{
  return trntest::text("leccmd:parameterrangef", option, lo, hi, v);
}

// A hop beyond the int count of samples is refused with the range of "-I";
// the largest one runs to its short end.
TEST_F(CliLimits, HopsBeyondTheCountAreRefused)
{
  const double max = 2147483647.0;
  struct Case {
    const char *hop;
    std::string message; // empty: the run ends with frames
  } cases[] = {
      {"2147483647", ""},
      {"2147483648", rangeF("-I", 1, max, 2147483648.0)},
      {"4294967296", rangeF("-I", 1, max, 4294967296.0)},
      {"1e11", rangeF("-I", 1, max, 1e11)},
      // In seconds the count is known with the rate only.
      {"100000s", rangeF("-I", 1, max, 100000.0 * 44100)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hop);
    std::remove(out.c_str());
    const auto r = run(mono, std::string("-M2048 -N4096 -I") + c.hop + " -A --data_frame");
    expectRefusedOrFinite(r, c.message);
  }
}

// The blocks pushed hold the file's channels: another "-numC" is refused
// before a sample is read.
TEST_F(CliLimits, ChannelCountMustMatchTheFile)
{
  struct Case {
    std::string in;
    const char *numC;
    bool refused;
  } cases[] = {{mono, "2", true}, {stereo, "1", true}, {stereo, "2", false}, {mono, "1", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in + " -numC " + c.numC);
    std::remove(out.c_str());
    const auto r =
        run(c.in, std::string("-numC ") + c.numC + " -M2048 -N4096 -I512 -A --data_frame");
    if (c.refused) {
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_TRUE(has(r.out, "they must agree")) << r.out;
      EXPECT_TRUE(dataFrames(out).empty());
    } else {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(allFinite(dataFrames(out))) << r.out;
    }
  }
}

// "-C" selects one of the input's channels: a channel beyond them is refused
// with the range of the channels.
TEST_F(CliLimits, SelectedChannelMustBeTheInputs)
{
  struct Case {
    std::string in;
    const char *option;
    std::string message; // empty: the run ends with frames
  } cases[] = {
      {mono, "-C2", trntest::text("leccmd:parameterranged", 1, 1, "-C", 2)},
      {stereo, "-C3", trntest::text("leccmd:parameterranged", 1, 2, "-C", 3)},
      {stereo, "-C2", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in + " " + c.option);
    std::remove(out.c_str());
    const auto r = run(c.in, std::string(c.option) + " -M2048 -N4096 -I512 -A --data_frame");
    expectRefusedOrFinite(r, c.message);
  }
}

// Each line names the channel of its frame: the spectrum peak of the lines of
// channel 0 lies at 440 Hz, that of channel 1 at 1000 Hz.
TEST_F(CliLimits, EachFrameLineCarriesItsChannel)
{
  const auto r = run(stereo, "-M2048 -N4096 -I512 -A --data_frame");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<Frame> frames = dataFrames(out);
  ASSERT_TRUE(allFinite(frames));
  int count[2] = {0, 0};
  const double tone[2] = {440.0, 1000.0};
  for (const Frame &f : frames) {
    ASSERT_TRUE(f.channel == 0 || f.channel == 1) << f.channel;
    ASSERT_GT(f.amp.size(), 2u);
    std::size_t peak = 0;
    for (std::size_t k = 1; k < f.amp.size(); ++k)
      if (f.amp[k] > f.amp[peak])
        peak = k;
    const double bin = 44100.0 / (2.0 * double(f.amp.size() - 1));
    if (f.amp[peak] > 0) {
      EXPECT_NEAR(double(peak) * bin, tone[f.channel], 1.5 * bin) << "channel " << f.channel;
    }
    ++count[f.channel];
  }
  EXPECT_GT(count[0], 10);
  EXPECT_EQ(count[0], count[1]);
}

// A transposition whose ratio leaves the numbers the engine counts with is
// refused with the range of its option, in analysis and in synthesis.
TEST_F(CliLimits, HugeTranspositionsAreRefused)
{
  const std::string checkpar = "Tornel::Parameter Error::checkpar::\n";
  const std::string leccmd = "Tornel::Parameter Error::leccmd::\n";
  struct Case {
    const char *option;
    const char *value;
    std::string message;
  } cases[] = {
      {"-age", "1e308", checkpar + rangeF("-age", -1e5, 1e5, 1e308)},
      {"-age", "-1e308", checkpar + rangeF("-age", -1e5, 1e5, -1e308)},
      {"-male", "1e308", checkpar + rangeF("-male", 0, 1e5, 1e308)},
      {"-female", "1e308", checkpar + rangeF("-female", 0, 1e5, 1e308)},
      {"-trans", "1e308", leccmd + rangeF("-trans", -1.2e6, 1.2e6, 1e308)},
      {"-transke", "-1e308", leccmd + rangeF("-transke", -1.2e6, 1.2e6, -1e308)},
      {"-transenv", "1e308", leccmd + rangeF("-transenv", -1.2e6, 1.2e6, 1e308)},
  };
  for (const Case &c : cases)
    for (const char *kind : {"-A --data_frame", "-A -Z --"}) {
      SCOPED_TRACE(std::string(c.option) + " " + c.value + " " + kind);
      const auto r = run(mono, std::string(c.option) + " " + c.value + " " + kind);
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_TRUE(has(r.out, c.message)) << r.out;
      EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
    }
  // Within the range the run ends.
  const auto r = run(mono, "-age 1e5 -A --data_frame");
  EXPECT_EQ(r.status, 0) << r.out;
}

// A stretch whose synthesis step, the analysis hop times the stretch, leaves
// the int count of samples is refused with the range of "-D", with the
// derived hop and with one given in seconds.
TEST_F(CliLimits, StretchesBeyondTheCountAreRefused)
{
  const double max = 2147483647.0;
  const double derived = 128; // the default window over the default oversampling
  struct Case {
    const char *args;
    std::string message;
  } cases[] = {
      {"-D1e308", rangeF("-D", 0, max / derived, 1e308)},
      {"-D1e9", rangeF("-D", 0, max / derived, 1e9)},
      {"-D2e7", rangeF("-D", 0, max / derived, 2e7)},
      {"-I0.01s -D1e308", rangeF("-D", 0, max / 441, 1e308)},
      {"-I0.01s -D1e9", rangeF("-D", 0, max / 441, 1e9)},
      {"-D1e6 -D1e6", rangeF("-D", 0, max / derived, 1e12)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = run(mono, std::string(c.args) + " -A -Z --");
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(has(r.out, c.message)) << r.out;
    EXPECT_FALSE(has(r.out, "not finite")) << r.out;
    EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
  }
}

// The frames of a WAV file and whether all its samples are finite, read by
// scipy: "frames finite", or empty when the file cannot be read.
std::string wavFrames(const std::string &path)
{
  const tavotest::RunResult r =
      tavotest::runPythonCode("import sys, warnings, numpy as np\n"
                              "import scipy.io.wavfile as w\n"
                              "warnings.simplefilter('ignore')\n"
                              "y = w.read(sys.argv[1])[1]\n"
                              "print(len(y), int(np.all(np.isfinite(y))))\n",
                              {path});
  return r.status == 0 ? r.out : std::string();
}

// A stretch whose analysis hop falls below one sample reads the same samples
// again: the input asks for none before its next frame, and the run goes on
// to an output of the input's length times the stretch (within a synthesis
// hop at either end: the default window over the default oversampling). A
// stretch that places the grains of one-sample read steps a synthesis window
// or more apart ends with the synthesis' overlap error. Such runs used to end
// with the refusal of an input that takes no more samples, once a push held
// more than the first window's samples.
TEST_F(CliLimits, StretchesWithinTheCountRunToTheirLength)
{
  const int frames = 1000, window = 1024, hop = 128;
  const std::string shortTone = dir.file("short.wav"), wav = dir.file("out.wav");
  ASSERT_TRUE(trntest::writeToneWav(shortTone, {440.0}, frames));
  struct Case {
    const char *stretch;
    double factor;
    bool overlaps; // false: the grains one read sample apart do not overlap
  } cases[] = {
      {"0.01", 0.01, true}, {"0.25", 0.25, true}, {".5", 0.5, true},   {"1", 1, true},
      {"2.5", 2.5, true},   {"10", 10, true},     {"100", 100, true},  {"333.3", 333.3, true},
      {"1e3", 1e3, true},   {"1e4", 1e4, false},  {"1e5", 1e5, false}, {"1e6", 1e6, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stretch);
    std::remove(wav.c_str());
    const auto r = trntest::runCli(
        "--in " + shortTone + " --out " + wav + " -D" + c.stretch + " -A -Z --", kLimit);
    EXPECT_FALSE(has(r.out, "takes no more samples")) << r.out;
    EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
    if (!c.overlaps) {
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_TRUE(has(r.out, trntest::text("synthese-util:nosynwinoverlap", window, c.factor)))
          << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.out;
    if (r.status != 0)
      continue;
    std::istringstream read(wavFrames(wav));
    double length = -1;
    int finite = 0;
    read >> length >> finite;
    EXPECT_NEAR(length, std::round(frames * c.factor), 2 * hop) << r.out;
    EXPECT_EQ(finite, 1);
  }
}

// An envelope scale that drives the envelope beyond the float range ends the
// run with its message, never with infinite frames; usual scales run.
TEST_F(CliLimits, EnvelopeScalingBeyondTheFloatRangeIsRefused)
{
  struct Case {
    const char *factor;
    bool refused;
  } cases[] = {{"1e30", true}, {"-1e30", true}, {"2", false}, {"0.5", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.factor);
    std::remove(out.c_str());
    const auto r = run(mono, std::string("-envscal ") + c.factor + " -A --data_frame");
    EXPECT_FALSE(has(r.out, "runtime error")) << r.out;
    const std::vector<Frame> frames = dataFrames(out);
    for (const Frame &f : frames)
      for (double a : f.amp)
        ASSERT_TRUE(std::isfinite(a)) << r.out;
    if (c.refused) {
      EXPECT_NE(r.status, 0) << r.out;
      EXPECT_TRUE(has(r.out, "\"-envscal\") drives the envelope beyond the float range")) << r.out;
    } else {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(allFinite(frames)) << r.out;
    }
  }
}

} // namespace
