// The README's demo script, run by maxhost, prints its expected text: words
// exactly, numbers within a relative tolerance (the analyses' last printed
// digits follow the FFT path the CPU takes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

bool asNumber(const std::string &word, double &value)
{
  char *end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && end == word.c_str() + word.size() && std::isfinite(value);
}

std::vector<std::string> words(const std::string &line)
{
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

// Empty when the two texts agree: the same lines of the same words, and
// numbers within 1e-4 relative (1e-9 absolute near zero).
std::string textDifference(const std::string &actual, const std::string &expected)
{
  const std::vector<std::string> a = tavotest::lines(actual), e = tavotest::lines(expected);
  if (a.size() != e.size())
    return "line count " + std::to_string(a.size()) + " against " + std::to_string(e.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const std::vector<std::string> wa = words(a[i]), we = words(e[i]);
    bool same = wa.size() == we.size();
    for (size_t j = 0; same && j < wa.size(); ++j) {
      double x = 0, y = 0;
      if (asNumber(wa[j], x) && asNumber(we[j], y))
        same = std::fabs(x - y) <= 1e-4 * std::fabs(y) + 1e-9;
      else
        same = wa[j] == we[j];
    }
    if (!same)
      return "line " + std::to_string(i + 1) + ": \"" + a[i] + "\" against \"" + e[i] + "\"";
  }
  return "";
}

TEST(Demo, TextComparisonTakesNumbersWithinTolerance)
{
  struct Case {
    const char *actual, *expected;
    bool same;
  } const cases[] = {
      {"d[0]: list 1317.75 -0.0305672\n", "d[0]: list 1317.75 -0.0305672\n", true},
      {"d[0]: list 1317.75 -0.0305671\n", "d[0]: list 1317.75 -0.0305672\n", true},
      {"d[0]: list 1317.75 -0.0306\n", "d[0]: list 1317.75 -0.0305672\n", false},
      {"d[0]: list 1317.75\n", "d[0]: list 1317.75 -0.0305672\n", false},
      {"d[1]: list 1317.75\n", "d[0]: list 1317.75\n", false},
      {"r[0]: float 0\n", "r[0]: float 0\n", true},
      {"r[0]: float nan\n", "r[0]: float 0\n", false},
      {"a\nb\n", "a\n", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(textDifference(c.actual, c.expected).empty(), c.same) << c.actual;
}

// Each script of the demo beside its expected output.
const char *const kScripts[] = {"demo", "onsets"};

TEST(Demo, ScriptsPrintTheirExpectedOutput)
{
  const std::string examples = tavotest::sourceDir() + "/examples";
  for (const char *name : kScripts) {
    const std::string expected = tavotest::readFile(examples + "/" + name + ".expected");
    ASSERT_FALSE(expected.empty()) << name;
    tavotest::RunOptions opts;
    opts.cwd = examples;
    opts.mergeStderr = true;
    const tavotest::RunResult r = tavotest::runMaxhost(std::string(name) + ".maxhost", opts);
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    EXPECT_EQ(textDifference(r.out, expected), "") << name << "\n" << r.out;
  }
}

// The container part: the sound read into a "kelo" container, its track
// written as text with the samples that sox decodes, and the container as
// its own SDIF file.
TEST(Demo, SoundIntoAContainerWrittenAsTextAndSdif)
{
  const std::string examples = tavotest::sourceDir() + "/examples";
  tavotest::TempFolder dir;
  ASSERT_TRUE(
      tavotest::writeFile(dir.file("tone.wav"), tavotest::readFile(examples + "/tone.wav")));
  tavotest::RunOptions opts;
  opts.cwd = dir.path();
  opts.mergeStderr = true;
  const tavotest::RunResult r = tavotest::runMaxhost(examples + "/kelo.maxhost", opts);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "") << r.out;

  const tavotest::RunResult sox =
      tavotest::run({"/usr/bin/sox", dir.file("tone.wav"), "-t", "f32", "-"});
  ASSERT_EQ(sox.status, 0) << sox.err;
  std::vector<float> samples(sox.out.size() / sizeof(float));
  std::memcpy(samples.data(), sox.out.data(), samples.size() * sizeof(float));
  const std::vector<std::string> lines =
      tavotest::lines(tavotest::readFile(dir.file("take-tone.txt")));
  ASSERT_EQ(lines.size(), samples.size());
  ASSERT_FALSE(samples.empty());
  for (size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ((float)std::strtod(lines[i].c_str(), nullptr), samples[i]) << i;

  const tavotest::RunResult sdif = tavotest::runPython(
      tavotest::sourceDir() + "/sdif/tests/data/sdif_reader.py", {dir.file("take.kelo")});
  ASSERT_EQ(sdif.status, 0) << sdif.err;
  EXPECT_NE(sdif.out.find("KeLo.Track.Name\\ttone"), std::string::npos) << sdif.out;
  size_t frames = 0;
  for (const std::string &l : tavotest::lines(sdif.out))
    frames += l.rfind("F M000 0 ", 0) == 0;
  EXPECT_EQ(frames, samples.size()); // one frame per sample of the track's stream
}

} // namespace
