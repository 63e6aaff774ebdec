// "hx" through maxhost on hostile input: region files with times out of every
// range or not finite, attributes whose values are each in range but not
// together.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "testing/memory.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

// A sanitizer's report in the output of a run.
bool sanitizerReport(const std::string &out)
{
  return out.find("runtime error") != std::string::npos ||
         out.find("Sanitizer") != std::string::npos;
}

// A phrase of 20 frames learned into "hx" x over container c, its regions set
// to 100 .. 200 ms.
std::string learnedPhrase()
{
  std::string s = "obj c kelo hxlimits\nobj x hx hxlimits\nsend x learn 1\n";
  for (int i = 0; i < 20; ++i)
    s += "send x list " + std::to_string(i * 0.05) + " " + std::to_string(1 - i * 0.05) + "\n";
  return s + "send x learn 0\nsend x regions 1 100 200\n";
}

TEST(HxLimits, RegionFilesOutOfRange)
{
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += "9\n";
  struct Case {
    const char *name;
    std::string file;
    bool refused;
  } cases[] = {
      {"junk", "1 2 3\n4 nan\n" + many + "-1e999 x y\n", true},
      {"no number for a begin", "nan 100\n", true},
      {"no number for a duration", "100 nan\n", true},
      {"beyond double", "-1e999 100\n1e999 1e999\n", false},
      {"huge", "4.6e17 1\n1e300 -1e300\n", false},
      {"plain", "40 60\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::TempFolder dir;
    ASSERT_TRUE(tavotest::writeFile(dir.file("regions.txt"), c.file));
    const tavotest::RunResult r =
        tavotest::runMaxhostScript(learnedPhrase() + "send x readregions " +
                                       dir.file("regions.txt") + "\nsend x getregions 1\nwait 10\n",
                                   {{}, {}, {}, true});
    EXPECT_FALSE(sanitizerReport(r.out)) << r.out;
    const bool refusal =
        r.out.find("holds region times that are not finite: nothing read") != std::string::npos;
    EXPECT_EQ(refusal, c.refused) << r.out;
    if (c.refused) {
      EXPECT_NE(r.out.find("x[2]: regions 1 100 200"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("read done"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("x[2]: read done"), std::string::npos) << r.out;
    }
  }
}

// The engine's allocation from its attributes as a whole stays within its
// budget whether they come at creation or by message, and reading a file
// that is not data into many phrases stays quick: each run within a minute
// (a few tenths of a second here), all of them under a gigabyte.
TEST(HxLimits, AttributesWithinOneBudget)
{
  std::string junk;
  for (int i = 0; i < 2000; ++i)
    junk += "9 x\n";
  struct Case {
    const char *name;
    std::string lines;
    std::vector<std::string> says;
  } cases[] = {
      {"phrases at creation",
       "obj x hx mk @maxphrases 4096\nsend x getmaxphrases\n",
       {"maxphrases 4096: more than the 256 MB hx may allocate, clipped to "}},
      {"phrases by message",
       "obj x hx mk\nsend x maxphrases 4096\n",
       {"maxphrases 4096: more than the 256 MB hx may allocate, clipped to "}},
      {"window after phrases",
       "obj x hx mk @maxframes 10 @maxphrases 4096 @likelihoodwindow 65536\n",
       {"maxphrases 4096: more than", "likelihoodwindow 65536: more than"}},
      {"frames by message",
       "obj x hx mk @maxphrases 100\nsend x maxframes 1e9\nsend x smoothingspeed 65536\n",
       {"maxframes 1000000000: more than", "smoothingspeed 65536: more than"}},
      {"reads into many phrases",
       "obj x hx mk @maxframes 10 @maxphrases 4096\nsend x readdata junk.txt\n"
       "send x appenddata junk.txt\nsend x readdata nothing.txt\n",
       {"maxphrases 4096: more than"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::TempFolder dir;
    ASSERT_TRUE(tavotest::writeFile(dir.file("junk.txt"), junk));
    ASSERT_TRUE(tavotest::writeFile(dir.file("s.maxhost"), "obj c kelo mk\n" + c.lines));
    tavotest::RunOptions opts;
    opts.cwd = dir.path();
    opts.mergeStderr = true;
    opts.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
    const tavotest::RunResult r = tavotest::run(
        {"/usr/bin/timeout", "-s", "KILL", "60", tavotest::maxhostPath(), "s.maxhost"}, opts);
    EXPECT_NE(r.status, 128 + 9) << "killed after a minute";
    EXPECT_FALSE(sanitizerReport(r.out)) << r.out;
    for (const std::string &say : c.says)
      EXPECT_NE(r.out.find(say), std::string::npos) << say << "\n" << r.out;
  }
  // The largest of the runs, in KiB.
  rusage use{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &use), 0);
  EXPECT_LT(use.ru_maxrss, tavotest::peakBoundKiB(1024L * 1024L));
}

} // namespace
