// The README's demo script, run by maxhost, prints exactly its expected text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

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
    EXPECT_EQ(r.out, expected) << name;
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
