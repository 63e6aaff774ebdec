// Replays a harness's corpus and saved crash inputs (FUZZ_CORPUS_DIRS, folders
// separated by '|') as a test of the ordinary build, with its sanitizers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/tempdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// The ordinary build's undefined-behaviour checks print a report and go on:
// here the first one ends the replay, so an input that reaches undefined
// behaviour fails its test as it stops the fuzzer.
extern "C" __attribute__((visibility("default"))) const char *__ubsan_default_options()
{
  return "halt_on_error=1:print_stacktrace=1";
}

namespace {

TEST(FUZZ_SUITE, EveryCorpusInputRuns)
{
  std::stringstream dirs(FUZZ_CORPUS_DIRS);
  std::string dir;
  int inputs = 0;
  while (std::getline(dirs, dir, '|')) {
    if (!std::filesystem::is_directory(dir))
      continue;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
      if (!e.is_regular_file() || e.path().filename().string()[0] == '.')
        continue;
      SCOPED_TRACE(e.path().string());
      const std::vector<unsigned char> bytes = tavotest::readBytes(e.path().string());
      EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no corpus in " << FUZZ_CORPUS_DIRS;
}

} // namespace
