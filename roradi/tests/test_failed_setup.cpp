// A library whose set-up failed refuses samples with an error instead of
// running analyses that have no engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roradi/Roradi.h"

TEST(FailedSetUp, PushAfterARefusedVoicingWindowThrows)
{
  RoradiImpl *h = roradiConstruct();
  Preferences p;
  p.vuv.windowTime = 1e5f; // refused by the voiced/unvoiced analyser
  ASSERT_EQ(roradiSetPreferences(h, &p), 1);
  const std::vector<float> x(4000, 0.1f);
  std::string thrown;
  try {
    roradiPushSamples(h, x.data(), x.size());
  } catch (const std::string &e) {
    thrown = e;
  }
  EXPECT_EQ(thrown, "trn processing error");
  roradiDestruct(h);
}
