// tornel-cli: an autonomous engine run and its exit status.
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
#include "road.h"

namespace {

using Result = trntest::CliResult;
using trntest::has;

Result run(const std::string &args)
{
  return trntest::runCli(args);
}

TEST(TornelCli, OptionErrorPrintsTheErrorAndTerminates)
{
  trntest::roadInit();
  const Result r = run("-numCx");
  std::string m;
  CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), "-numCx");
  EXPECT_TRUE(has(r.out, "Tornel::Parameter Error::leccmd::\n" + m)) << r.out;
  EXPECT_TRUE(has(r.out, LookupMessage("trn:terminate"))) << r.out;
  EXPECT_EQ(r.status, 255);
}

TEST(TornelCli, FileInputChannelIsRefused)
{
  const Result r = run("-S x.wav -A out");
  EXPECT_TRUE(has(r.out, " ica-num-num  module not available! \n")) << r.out;
  EXPECT_EQ(r.status, 214);
}

TEST(TornelCli, VersionAlone)
{
  trntest::roadInit();
  const Result r = run("-v");
  EXPECT_TRUE(has(r.out, "2.103")) << r.out;
  EXPECT_TRUE(has(r.out, LookupMessage("trn:terminate"))) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(TornelCli, MemoryRunReportsTheMissingModule)
{
  const std::string wav = std::string(TORNEL_BINARY_DIR) + "/cli_in.wav";
  const std::string py = "/usr/bin/python3 -c \"import wave,struct; w=wave.open('" + wav +
                         "','wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100); "
                         "w.writeframes(struct.pack('<4410h', *([1000]*4410))); w.close()\"";
  ASSERT_EQ(std::system(py.c_str()), 0);
  const Result r = run("--in " + wav + " -A -numC 1 --data_frame");
  EXPECT_TRUE(has(r.out, "new_raw_fft not built yet")) << r.out;
  EXPECT_EQ(r.status, 255);
  const Result missing = run("--in /nonexistent.wav -A --data_frame");
  EXPECT_TRUE(has(missing.out, "cannot read")) << missing.out;
  EXPECT_EQ(missing.status, 1);
}

} // namespace
