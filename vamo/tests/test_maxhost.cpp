// The host "tavo" runs the mapping modules through its "vamo." fallback.
#include <gtest/gtest.h>

#include "testing/run.h"

namespace {

TEST(MaxhostVamo, ScriptPrintsItsExpectedOutput)
{
  // The values tell the paths apart. normalize maps 1 to (1-0)/2 = 0.5 and 20 to (20-10)/20 = 0.5,
  // where the mean and std would give 0. pca subtracts the means and projects: 0.707107 + 0.707107
  // = 1.41421. The two objects made by their vamo names have no host, so they complain; the first
  // wait lets the deferred pair out before the bang adds its short error.
  const std::string script =
      "obj n tavo normalize(z)\n"
      "send n z.model \"{\\\"num\\\":[2,2],\\\"min\\\":[0,10],\\\"max\\\":[2,30],"
      "\\\"mean\\\":[1,20],\\\"std\\\":[1,10]}\"\n"
      "send n list 1 20\n"
      "obj p tavo pca(q)\n"
      "send p q.model \"{\\\"V\\\":[0.707107,0.707107],\\\"VT\\\":[0.707107,0.707107],"
      "\\\"S\\\":[1],\\\"dimensions\\\":[1,2,1],\\\"means\\\":[1,1]}\"\n"
      "send p list 2 2\n"
      "obj o tavo order\n"
      "send o list 4 5\n"
      "obj u tavo stats\n"
      "send u 7\n"
      "obj t tavo tensa\n"
      "send t list 3 4\n"
      "obj s vamo.stats\n"
      "wait 1\n"
      "send s bang\n"
      "obj r vamo.tensa\n"
      "wait 1\n";
  const auto r = tavotest::runMaxhostScript(script, {{}, {}, {}, true});
  // pca warns as it is created, because its model text arrives only with the later send.
  const std::string expected =
      "tavo.normalize not found, trying to load vamo.normalize\n"
      "tavo::getVersion -> 0.400000\n"
      "n[0]: list 0.5 0.5\n"
      "tavo.pca not found, trying to load vamo.pca\n"
      "tavo::getVersion -> 0.400000\n"
      "warning: tavo: warning in TaVo chain: PCA not configured yet.\n"
      "p[0]: float 1.41421\n"
      "tavo.order not found, trying to load vamo.order\n"
      "tavo::getVersion -> 0.400000\n"
      "o[0]: float 0\n"
      "tavo.stats not found, trying to load vamo.stats\n"
      "tavo::getVersion -> 0.400000\n"
      "u[0]: float 7\n"
      "tavo.tensa not found, trying to load vamo.tensa\n"
      "tavo::getVersion -> 0.400000\n"
      "t[0]: list 3 4\n"
      "error: vamo.stats: vamo works only inside a vamo host!!! see kelo.model and tavo\n"
      "warning: vamo.stats: vamo works only inside a vamo host!!! see kelo.model and tavo\n"
      "error: vamo.stats: vamo works only inside a vamo host!!!\n"
      "error: vamo.tensa: vamo works only inside a vamo host!!! see kelo.model and tavo\n"
      "warning: vamo.tensa: vamo works only inside a vamo host!!! see kelo.model and tavo\n";
  // The whole output is compared as one string, so the order of lines counts as much as their
  // text.
  EXPECT_EQ(r.out, expected);
}

} // namespace
