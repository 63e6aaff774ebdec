// The randomisation switches on a connected synthesis module: forced
// randomisation needs the frame's voiced/unvoiced frequency.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synthesis_fixture.h"
#include "testing/thrown.h"

using namespace trntest;

namespace {

TEST(ShapeModule, ForcedRandomisationNeedsTheVoicedUnvoicedFrequency)
{
  struct Case {
    bool force;
    double vuf;
    const char *error; // empty: runs
  };
  const Case cases[] = {
      {true, -4,
       "Tornel::InternalError::synthese::connectcannot force randomization without vuf\n"},
      {true, -1,
       "Tornel::InternalError::synthese::connectcannot force randomization without vuf\n"},
      {true, 3000, ""},
      {false, -4, ""},
  };
  for (const Case &k : cases) {
    SynthRig r(1024, 1024, 44100, 1, [&](Globals &g) { g.mParams.mRndForce = k.force; });
    for (int i = 0; i < r.in[0]->mBD.length; ++i)
      r.in[0]->mBD[i] = 0.01f * float(i % 7);
    r.in[0]->fhead.mVUF = k.vuf;
    r.time(0, 0, 256);
    std::vector<float> y;
    EXPECT_EQ(tavotest::thrownText([&] {
                r.step(0, y);
                r.time(0, 256 / r.sr, 256);
                r.step(0, y);
              }),
              k.error)
        << k.force << " " << k.vuf;
  }
}

} // namespace
