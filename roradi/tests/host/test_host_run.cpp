// "tavo.roradi" in the host "tavo", end to end through maxhost: a numpy-made
// 16 kHz file of two phrases streamed sample by sample, its markers on the
// stream's clock.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testing/memory.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

struct Marker {
  double time, duration;
  int code;
};

// "r[1]: float T" then "r[0]: list D C", one pair per marker.
std::vector<Marker> markersOf(const std::string &out)
{
  std::vector<Marker> m;
  double time = -1;
  for (const std::string &l : tavotest::lines(out)) {
    if (l.rfind("r[1]: float ", 0) == 0) {
      time = std::strtod(l.c_str() + 12, nullptr);
    } else if (l.rfind("r[0]: list ", 0) == 0) {
      char *end = nullptr;
      const double d = std::strtod(l.c_str() + 11, &end);
      m.push_back({time, d, int(std::strtol(end, nullptr, 10))});
    }
  }
  return m;
}

// A 16-bit mono WAV file of `seconds` of faint noise (whole steps up to 30
// either way, about -61 dBFS: a quiet room through a microphone).
std::vector<unsigned char> faintNoiseWav(int rate, int seconds)
{
  const std::uint32_t frames = std::uint32_t(rate) * std::uint32_t(seconds), data = 2 * frames;
  std::vector<unsigned char> b;
  auto text = [&](const char *t) { b.insert(b.end(), t, t + 4); };
  auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  text("RIFF");
  le(36 + data, 4);
  text("WAVE");
  text("fmt ");
  le(16, 4);
  le(1, 2); // PCM
  le(1, 2); // mono
  le(std::uint32_t(rate), 4);
  le(std::uint32_t(rate) * 2, 4);
  le(2, 2);
  le(16, 2);
  text("data");
  le(data, 4);
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> step(-30, 30);
  for (std::uint32_t i = 0; i < frames; ++i)
    le(static_cast<std::uint16_t>(static_cast<std::int16_t>(step(rng))), 2);
  return b;
}

// A quiet room streamed sample by sample at 44.1 kHz: a minute of it takes
// the resident size that ten seconds take (one spectrum kept per hop would
// add 5 MB per second).
TEST(RoradiHostMemory, AMinuteOfFaintNoiseTakesWhatTenSecondsTake)
{
  // The sanitizers' allocator keeps freed blocks for a while and runs the
  // host ten times slower: the library's own test counts the heap there.
  if (tavotest::kSanitizedHeap)
    GTEST_SKIP() << "resident sizes are the allocator's under the sanitizers";
  tavotest::TempFolder dir;
  long peak[2] = {0, 0};
  const int seconds[2] = {10, 60};
  for (int i = 0; i < 2; ++i) {
    const std::string wav = dir.file("noise" + std::to_string(seconds[i]) + ".wav");
    ASSERT_TRUE(tavotest::writeFile(wav, faintNoiseWav(44100, seconds[i])));
    const tavotest::RunResult r =
        tavotest::runMaxhostScript("obj r tavo roradi @framerate 44100\nstream r " + wav + "\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("r: streamed " + std::to_string(44100 * seconds[i]) + " samples"),
              std::string::npos)
        << r.out;
    peak[i] = r.peakKiB;
  }
  EXPECT_GT(peak[0], 0);
  EXPECT_LE(peak[1], peak[0] + 8 * 1024)
      << "KiB after 10 s " << peak[0] << ", after 60 s " << peak[1];
}

// A folder holding the speech file that make_syllables.py writes, and the
// options that run maxhost there with its console merged into its output.
class RoradiHost : public testing::Test {
protected:
  void SetUp() override
  {
    const tavotest::RunResult gen = tavotest::runPython(
        tavotest::sourceDir() + "/examples/make_syllables.py", {dir.file("syllables.wav")});
    ASSERT_EQ(gen.status, 0) << gen.out << gen.err;
    opts.cwd = dir.path();
    opts.mergeStderr = true;
  }
  tavotest::TempFolder dir;
  tavotest::RunOptions opts;
};

TEST_F(RoradiHost, TwoPhrasesOfBurstsFromAFile)
{
  const tavotest::RunResult r = tavotest::runMaxhostScript(
      "obj r tavo roradi @framerate 16000 @roradi.enablesubsyllable 1 @roradi.enableduration 1\n"
      "stream r syllables.wav\n",
      opts);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("cannot open language file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("r: streamed 59200 samples at 16000 Hz"), std::string::npos) << r.out;

  // The layout of the file (make_syllables.py), in ms.
  const double p1 = 300, p1End = 300 + 4 * 200 + 3 * 60, p2 = p1End + 900,
               p2End = p2 + 3 * 200 + 2 * 60;
  const std::vector<double> dips1 = {530, 790, 1050}, dips2 = {p2 + 230, p2 + 490};

  // Phrases, pauses and syllables in order, sub-syllables after their syllable.
  const std::vector<Marker> all = markersOf(r.out);
  std::vector<Marker> top;
  for (const Marker &k : all)
    if (k.code == 0 || k.code == 1 || k.code == 10 || k.code == 11)
      top.push_back(k);
  std::vector<int> codes;
  for (const Marker &k : top)
    codes.push_back(k.code);
  const std::vector<int> expected = {0, 10, 1, 11, 11, 11, 11, 0, 10, 1, 11, 11, 11};
  ASSERT_EQ(codes, expected) << r.out;
  const Marker &phrase1 = top[2], &pause = top[7], &phrase2 = top[9];
  EXPECT_NEAR(phrase1.time, p1, 30);
  EXPECT_NEAR(phrase1.time + phrase1.duration, p1End, 30);
  EXPECT_NEAR(phrase2.time, p2, 30);
  EXPECT_NEAR(phrase2.time + phrase2.duration, p2End, 30);
  EXPECT_NEAR(pause.time, phrase1.time + phrase1.duration, 30);
  EXPECT_NEAR(pause.time + pause.duration, phrase2.time, 30);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(top[std::size_t(4 + i)].time, dips1[std::size_t(i)], 40) << i;
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(top[std::size_t(11 + i)].time, dips2[std::size_t(i)], 40) << i;
  // After each syllable its sub-syllables: the nucleus always, an onset
  // before it and a coda after it when there are.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].code != 11)
      continue;
    std::vector<int> subs;
    for (std::size_t k = i + 1; k < all.size() && all[k].code >= 20; ++k)
      subs.push_back(all[k].code);
    ASSERT_GE(subs.size(), 1u) << i;
    ASSERT_LE(subs.size(), 3u) << i;
    int nucleus = -1;
    for (std::size_t k = 0; k < subs.size(); ++k)
      if (subs[k] == 22)
        nucleus = int(k);
    ASSERT_GE(nucleus, 0) << i;
    for (int k = 0; k < int(subs.size()); ++k)
      EXPECT_EQ(subs[std::size_t(k)], k < nucleus ? 21 : k == nucleus ? 22 : 23) << i;
  }
  // Every marker time lies on the stream (3.7 s).
  for (const Marker &k : all) {
    EXPECT_GE(k.time, 0);
    EXPECT_LE(k.time + k.duration, 3700 + 1);
  }
}

// Integration times far beyond a phrase, at creation and by message: clipped
// with a warning naming the attribute, the speech and a stretch of NaN
// samples streamed in seconds and well under a gigabyte.
TEST_F(RoradiHost, IntegrationTimesBoundedAtCreationAndByMessage)
{
  const std::vector<double> made =
      tavotest::numpy("import scipy.io.wavfile as w\n"
                      "w.write('" +
                          dir.file("nan.wav") +
                          "', 16000, np.full(16000, np.nan, dtype=np.float32))\n"
                          "out = [1]",
                      {});
  ASSERT_EQ(made.size(), 1u);
  const std::string head = "obj m tavo roradi @framerate 16000 @roradi.enablesubsyllable 1";
  struct Case {
    std::string script, warning;
  } cases[] = {
      {head + " @roradi.integrationtimes 1e9 1e9\n", "integrationtimes: 1e+09 ms out of range"},
      {head + "\nsend m roradi.integrationtimes 1e9 1e9\n",
       "integrationtimes: 1e+09 ms out of range"},
      {head + "\nsend m roradi.integrationtimes 1e308\n", "integrationtimes: inf ms out of range"},
      {head + " @roradi.integrationtimes 50 1e30\n", "integrationtimes: 1e+30 ms out of range"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    const tavotest::RunResult r =
        tavotest::runMaxhostScript(c.script + "stream m syllables.wav\nstream m nan.wav\n", opts);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("m: streamed 16000 samples at 16000 Hz"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
  }
  // The largest of the runs so far (maxhost and the generators), in KiB.
  rusage use{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &use), 0);
  EXPECT_LT(use.ru_maxrss, tavotest::peakBoundKiB(1024L * 1024L));
}

// Input rates past what the analysis can be sized for, given through the
// host's rate attributes at creation and by message: refused with a message
// naming the attribute and the range, each run quick and well under a
// gigabyte; a rate in range again, or at the bound, is segmented.
TEST_F(RoradiHost, InputRateBoundedAtCreationAndByMessage)
{
  const std::string head = "obj r tavo roradi @roradi.enableduration 1";
  const std::string range = " Hz out of range, the segmentation takes rates above 1000 Hz up to "
                            "1e+06 Hz";
  struct Case {
    std::string script, refused; // the rate refused, as the message gives it, or ""
    bool markers;                // a rate in range follows and the speech is segmented
  } cases[] = {
      {head + " @framerate 1e9\n", "1e+09", false},
      {head + " @samplerate 1e9\n", "1e+09", false},
      {head + " @framerate 1e8\n", "100000000", false},
      {head + " @samplerate 1e308\n", "9.6e+10", false},
      {head + " @framerate 16000\nsend r framerate 1e9\n", "1e+09", false},
      {head + " @framerate 16000\nsend r samplerate 1e9\n", "1e+09", false},
      {head + " @framerate 16000\nsend r framerate 1e8\n", "100000000", false},
      {head + " @framerate 16000\nsend r framerate 1000001\n", "1000001", false},
      {head + " @framerate 16000\nsend r samplerate 1e30\n", "9.6e+10", false},
      {head + " @framerate 1e9\nsend r framerate 16000\n", "1e+09", true},
      {head + " @framerate 16000\nsend r samplerate 1e9\nsend r samplerate 16000\n", "1e+09", true},
      {head + " @framerate 1e6\n", "", false},
      {head + " @framerate 16000\nsend r framerate 1e6\n", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    const tavotest::RunResult r =
        tavotest::runMaxhostScript(c.script + "stream r syllables.wav\n", opts);
    ASSERT_EQ(r.status, 0) << r.out;
    if (c.refused.empty()) {
      EXPECT_EQ(r.out.find("out of range"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("tavo.roradi setup error: framerate " + c.refused + range),
                std::string::npos)
          << r.out;
    }
    EXPECT_EQ(r.out.find("size too large"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("r: streamed 59200 samples"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    // A refused stream sends nothing; one set up sends at least the closing
    // pause, and the speech's phrases (code 1) at 16 kHz.
    const std::vector<Marker> m = markersOf(r.out);
    const bool refused = !c.refused.empty() && !c.markers;
    EXPECT_EQ(m.empty(), refused) << r.out;
    const bool phrases =
        std::any_of(m.begin(), m.end(), [](const Marker &k) { return k.code == 1; });
    EXPECT_TRUE(phrases || !c.markers) << r.out;
  }
  rusage use{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &use), 0);
  EXPECT_LT(use.ru_maxrss, tavotest::peakBoundKiB(1024L * 1024L));
}

} // namespace
