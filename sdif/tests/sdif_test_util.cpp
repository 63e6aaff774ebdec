/*
 * Collects the library's errors and warnings in one process-wide vector, so that tests can check
 * what was reported. SetUp reinstalls the recorder, silences the printed output and initialises
 * the library before each test, then makes a temporary folder. TearDown drops the folder and the
 * reports.
 */
#include "sdif_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

std::vector<SdifReport> gReports;

void record(int tag, int level, const char *message, SdifFileT *, SdifErrorT *, const char *, int)
{
  gReports.push_back({tag, level, message ? message : ""});
}

} // namespace

std::vector<SdifReport> &SdifReports()
{
  return gReports;
}

bool SdifReported(int tag)
{
  for (const SdifReport &r : gReports)
    if (r.tag == tag)
      return true;
  return false;
}

void SdifRecordReports()
{
  SdifSetErrorFunc(record);
  SdifSetWarningFunc(record);
}

void SdifTest::SetUp()
{
  SdifRecordReports();
  SdifDisableErrorOutput();
  SdifGenInitCond("");
  // Cleared after the initialisation, so that reports raised by it are not charged to the test.
  gReports.clear();
  dir_ = std::make_unique<tavotest::TempFolder>();
  ASSERT_FALSE(dir_->path().empty());
}

void SdifTest::TearDown()
{
  dir_.reset();
  gReports.clear();
}

std::string SdifTest::TempPath(const std::string &name)
{
  return dir_->file(name);
}

std::vector<unsigned char> SdifTest::ReadBytes(const std::string &path)
{
  return tavotest::readBytes(path);
}

void SdifTest::WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
  ASSERT_TRUE(tavotest::writeFile(path, bytes));
}

int FuzzRounds()
{
  const char *env = getenv("SDIF_FUZZ_ROUNDS");
  return env ? atoi(env) : 300;
}
