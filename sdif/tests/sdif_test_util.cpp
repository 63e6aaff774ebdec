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
  gReports.clear();
  char tmpl[] = "/tmp/sdif_test_XXXXXX";
  const char *d = mkdtemp(tmpl);
  ASSERT_NE(d, nullptr);
  dir_ = d;
}

void SdifTest::TearDown()
{
  std::string cmd = "rm -rf '" + dir_ + "'";
  if (system(cmd.c_str()) != 0)
    ADD_FAILURE() << "cannot remove " << dir_;
  gReports.clear();
}

std::string SdifTest::TempPath(const std::string &name)
{
  return dir_ + "/" + name;
}

std::vector<unsigned char> SdifTest::ReadBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

void SdifTest::WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty())
    fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

int FuzzRounds()
{
  const char *env = getenv("SDIF_FUZZ_ROUNDS");
  return env ? atoi(env) : 300;
}
