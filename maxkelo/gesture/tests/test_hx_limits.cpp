// "hx" through maxhost on hostile input: region files with times out of every
// range or not finite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

} // namespace
