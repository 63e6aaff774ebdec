// A model trains twice with its outlet 4 fed back into its own "dump": every
// report of the training sets off a dump whose lines come back as dumps
// again, until the depth limit stops each such loop with one "stack
// overflow" line. The end of each training ("training alldone", then the
// labels) is printed among that flood; more dumps follow before the line
// that awaits the end runs, ten loops of some 500 lines each (then the end
// was no longer among the newest printed the host kept, and the await
// failed). Each script runs many times in a pool of maxhost processes, each
// under a bound only a hang reaches: every run takes both ends.
#include "host_scripts.h"
#include "testing/run.h"
#include "testing/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

#ifdef __SANITIZE_THREAD__
constexpr int kRuns = 4;
#else
constexpr int kRuns = 16;
#endif

using hostscripts::Model;

// The arguments follow "obj g CLASS endflood".
const Model kModels[] = {
    {"kelo.gmm", "motion @EM_minsteps 30 @EM_maxsteps 30 @gaussians 2"},
    {"kelo.hhmm", "motion @EM_minsteps 30 @EM_maxsteps 30 @states 3"},
};

// Two gestures (x, y) of 200 frames, one a buffer, labelled 1 and 2.
std::string container()
{
  std::string s = "obj c kelo endflood\nsend c setnumbuffers 2\nsend c addtrack 1 motion 400 2\n";
  char v[64];
  for (int b = 1; b <= 2; ++b) {
    std::string motion = "send c append " + std::to_string(b) + " 1";
    for (int t = 0; t < 200; ++t) {
      std::snprintf(v, sizeof v, " %.4f %.4f", std::sin(t / (b == 1 ? 10. : 7.)), t / 100.);
      motion += v;
    }
    s += motion + "\nsend c setbufferinfo " + std::to_string(b) + " label " + std::to_string(b) +
         "\n";
  }
  return s;
}

std::size_t count(const std::string &out, const std::string &line)
{
  std::size_t n = 0;
  for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
    n += at == 0 || out[at - 1] == '\n';
  return n;
}

class EndUnderFlood : public ::testing::TestWithParam<Model> {};

TEST_P(EndUnderFlood, EachEndOfTrainingReachesItsAwaitLine)
{
  Model const &m = GetParam();
  tavotest::TempFolder dir;
  // "tap" prints what outlet 4 sends; "back" puts "dump" in front of it.
  const std::string awaitMs = tavotest::hangText(std::chrono::seconds(60), 1000);
  std::string training = "send g train\nawait tap[0] labels " + awaitMs + "\n";
  for (int i = 0; i < 10; ++i)
    training += "send g dump\n";
  training += "await tap[0] alldone " + awaitMs + "\n";
  const std::string script = "obj tap maxapi.prepend\nobj back maxapi.prepend dump\n" +
                             container() + "obj g " + m.name + " endflood " + m.args +
                             "\nconnect g 4 tap 0\nconnect g 4 back 0\nconnect back 0 g 0\n" +
                             training + training;
  const std::string path = dir.file("flood.maxhost");
  ASSERT_TRUE(tavotest::writeFile(path, script));
  std::vector<std::string> failures(kRuns);
  hostscripts::inPool(kRuns, hostscripts::poolWorkers(), [&](std::size_t i) {
    // Only a hang reaches the bound.
    const auto r = hostscripts::runBounded(path, tavotest::hangText());
    const std::size_t ends = count(r.out, "tap[0]: training alldone\n");
    if (hostscripts::hung(r))
      failures[i] = "hung";
    else if (r.status != 0 || ends != 2 || count(r.out, "error: stack overflow\n") < 20)
      failures[i] = "status " + std::to_string(r.status) + ", " + std::to_string(ends) +
                    " ends printed\n" + hostscripts::tail(r.out, 1500);
  });
  int failed = 0;
  for (const std::string &f : failures)
    if (!f.empty() && ++failed <= 2)
      ADD_FAILURE() << f;
  EXPECT_EQ(failed, 0) << "runs failed of " << kRuns;
}

INSTANTIATE_TEST_SUITE_P(Models, EndUnderFlood, ::testing::ValuesIn(kModels),
                         hostscripts::NameOf());

// "abort" ends the training on the main thread, within the host's message:
// "training allfailed" goes into a loop that overflows, so the labels that
// follow it, an outlet call of the same message, are dropped with it; a
// line says so (they were dropped without a word). Should the training end
// on its own thread first, the labels arrive.
TEST(EndUnderFlood, LabelsDroppedAfterAnAbortedEndAreNamed)
{
  tavotest::TempFolder dir;
  const std::string script = "obj tap maxapi.prepend\nobj loop maxapi.prepend x\n"
                             "connect loop 0 loop 0\n" +
                             container() +
                             "obj g kelo.gmm endflood motion @EM_minsteps 5000 @EM_maxsteps 5000 "
                             "@gaussians 2\nconnect g 4 tap 0\nconnect g 4 loop 0\n"
                             "send g train\nsend g abort\nwait 10\n";
  const std::string path = dir.file("abort.maxhost");
  ASSERT_TRUE(tavotest::writeFile(path, script));
  const auto r = hostscripts::runBounded(path, tavotest::hangText());
  ASSERT_FALSE(hostscripts::hung(r));
  EXPECT_EQ(r.status, 0) << hostscripts::tail(r.out, 1500);
  const std::size_t end = r.out.find("tap[0]: training all");
  ASSERT_NE(end, std::string::npos) << hostscripts::tail(r.out, 1500);
  const std::string after = r.out.substr(end);
  const bool labels = count(after, "tap[0]: labels") == 1;
  const bool named =
      count(after, "error: stack overflow: 1 later outlet call of the same message dropped\n") == 1;
  EXPECT_TRUE(labels != named) << hostscripts::tail(r.out, 1500);
}

} // namespace
