// The randomisation on a connected synthesis module: forced randomisation
// needs the frame's voiced/unvoiced frequency; a synthesis window without
// compensation coefficients (Kaiser) stops the library's run with the
// failure reported; connect refuses shape orders out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "synthesis_fixture.h"
#include "testing/thrown.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/langmessages.h"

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

TEST(ShapeModule, KaiserWindowFailsTheLibraryRun)
{
  using namespace trn_2_103_6;
  roadInit();
  set_quiet();
  // Quiet for this run only: later tests read what the library prints.
  struct Loud {
    ~Loud() { unset_quiet(); }
  } loud;
  initLibrary(true);
  std::vector<const char *> args = {"rig",    "-S-", "-Imem",   "-A",       "-N2048",
                                    "-numC",  "1",   "-R44100", "-Wkaiser", "-Z",
                                    "-shape", "4",   "-D1.5",   "--"};
  P_handle *h = nullptr;
  ASSERT_FALSE(trninit(int(args.size()), args.data(), &h, 1024, 0)) << lastError();
  std::vector<float> x(44100), out(1024);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = float(0.3 * std::sin(2 * M_PI * 125 * double(i) / 44100) +
                 0.1 * std::sin(2 * M_PI * 250 * double(i) / 44100));
  int r = 0;
  for (std::size_t pos = 0; r >= 0 && pos + 1024 <= x.size(); pos += 1024) {
    r = process<const float, const float>(h, x.data() + pos, 1024, nullptr, 0);
    while (r >= 0 && getOutput<float>(h, out.data(), 1024) > 0) {
    }
  }
  EXPECT_LT(r, 0);
  EXPECT_NE(lastError().find(
                "Module_Synthese::initVUFCompensationNum unavailabe in distributed targets.\n"),
            std::string::npos)
      << lastError();
  shutdown(h);
}

// connect refuses a negative shape order and a correlation buffer of 2 N S
// floats above 2^26 before it sizes the module or makes its output frame.
TEST(ShapeModule, ConnectRefusesShapeOrdersOutOfRange)
{
  roadInit();
  struct Case {
    int N, S;
    bool ok;
  };
  const Case cases[] = {
      {2048, 4, true}, {2048, -4, false}, {2048, 16385, false}, {1 << 20, 64, false}};
  for (const Case &c : cases) {
    Globals g;
    g.mNumChannels = 1;
    g.mBreakPoints.initBP(BP_WINSIZE_0, 1024 / 44100.0);
    g.mParams.mShape = c.S;
    DataFrameAna in(c.N + 2, eCOMPLEX_REP);
    in.fhead.mSampleRate = 44100;
    in.fhead.mWinSize = in.fhead.mWindowSize = 1024;
    std::unique_ptr<Module_Synthese> m(new_synthetiseur(&g, 0));
    const std::string expected = c.ok
                                     ? ""
                                     : "Tornel::Parameter Error::<<Module_Synthese::connect()>>\n" +
                                           text("leccmd:parametershape", c.S);
    EXPECT_EQ(tavotest::thrownText([&] { m->connect(&in); }), expected) << c.N << " " << c.S;
    EXPECT_EQ(m->mShapeOrder, c.S);
    EXPECT_EQ(m->mFftSize, c.ok ? c.N : 0) << c.N << " " << c.S;
    EXPECT_EQ(m->mOut != nullptr, c.ok) << c.N << " " << c.S;
  }
}

} // namespace
