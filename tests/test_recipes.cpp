// The README's recipe of examples/models.maxhost: three models trained on two
// gestures, "kelo.gmm" and "kelo.hhmm" on threads of their own, recognise a
// replay of the second, every frame; the README shows the script as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

namespace {

std::vector<std::string> startingWith(const std::vector<std::string> &lines,
                                      const std::string &prefix)
{
  std::vector<std::string> v;
  for (const std::string &l : lines)
    if (l.rfind(prefix, 0) == 0)
      v.push_back(l.substr(prefix.size()));
  return v;
}

TEST(Recipes, ModelsTrainThenRecogniseTheReplayedGesture)
{
  const std::string examples = tavotest::sourceDir() + "/examples";
  const std::string script = tavotest::readFile(examples + "/models.maxhost");
  ASSERT_FALSE(script.empty());
  std::string shown = "```maxhost\n";
  for (const std::string &l : tavotest::lines(script))
    shown += l + "\n";
  shown += "```\n";
  EXPECT_NE(tavotest::readFile(tavotest::sourceDir() + "/README.md").find(shown), std::string::npos)
      << "README.md shows examples/models.maxhost as it is";

  // Run with its await lines' timeouts stretched to the build and the load:
  // only a hang reaches them.
  std::string stretched;
  for (const std::string &l : tavotest::lines(script)) {
    const size_t blank = l.rfind(' ');
    char *end = nullptr;
    const long ms = blank == std::string::npos ? 0 : std::strtol(l.c_str() + blank + 1, &end, 10);
    if (l.rfind("await ", 0) == 0 && ms > 0 && *end == '\0')
      stretched +=
          l.substr(0, blank + 1) + tavotest::hangText(std::chrono::milliseconds(ms), 1000) + "\n";
    else
      stretched += l + "\n";
  }
  tavotest::TempFolder dir;
  ASSERT_TRUE(tavotest::writeFile(dir.file("models.maxhost"), stretched));
  tavotest::RunOptions opts;
  opts.cwd = dir.path();
  const tavotest::RunResult r = tavotest::runMaxhost("models.maxhost", opts);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = tavotest::lines(r.out);
  // Both threaded trainings ended before the first frame was recognised.
  size_t firstFrame = lines.size(), gDone = lines.size(), mDone = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "g[4]: training alldone")
      gDone = std::min(gDone, i);
    if (lines[i] == "m[4]: training alldone")
      mDone = std::min(mDone, i);
    if (lines[i].rfind("g[3]: ", 0) == 0)
      firstFrame = std::min(firstFrame, i);
  }
  EXPECT_LT(gDone, firstFrame) << r.out;
  EXPECT_LT(mDone, firstFrame) << r.out;
  // The likeliest gesture of every frame, and the particle filter's
  // likelihoods (flat, rise) at the end of the replay.
  EXPECT_EQ(startingWith(lines, "g[3]: "), std::vector<std::string>(6, "rise")) << r.out;
  EXPECT_EQ(startingWith(lines, "m[3]: "), std::vector<std::string>(6, "rise")) << r.out;
  const std::vector<std::string> pws = startingWith(lines, "p[0]: likelihoods ");
  ASSERT_EQ(pws.size(), 6u) << r.out;
  std::istringstream last(pws.back());
  double flat = 1, rise = 0;
  ASSERT_TRUE(last >> flat >> rise) << pws.back();
  EXPECT_GT(rise, 0.9) << pws.back();
  EXPECT_LT(flat, 0.1) << pws.back();
}

} // namespace
