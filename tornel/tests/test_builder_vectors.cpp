// The vectors the analysis builder writes for its parameter records pass the
// option walk and the checks unchanged.
#include <gtest/gtest.h>

#include <memory>

#include "road.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/options/leccmd.h"

namespace {

using namespace trn_2_103_6;
using trn_internal::MultiAnalysesPlan;
using trn_internal::planMultiAnalyses;

AnaSyntCommonParams common()
{
  AnaSyntCommonParams c;
  c.windowType = 6;
  c.windowSize = 2205;
  c.sampleRate = 44100;
  return c;
}

// Gives the empty string when both steps pass, else the text of the exception, so a failing
// expectation shows the reason by itself.
std::string walkAndCheck(const std::vector<std::string> &args)
{
  // The pointers borrow from args, which the caller keeps alive for the whole call.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  // Each vector gets fresh Globals, so an option set by one record cannot hide a missing option in
  // the next.
  auto g = std::make_unique<Globals>();
  try {
    leccmd(int(argv.size()), argv.data(), g.get(), false);
    checkpar(g.get());
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

std::string joined(const std::vector<std::string> &args)
{
  std::string s;
  for (const std::string &a : args)
    s += a + " ";
  return s;
}

} // namespace

TEST(BuilderVectors, EveryRecordPassesTheWalkAndTheChecks)
{
  trntest::roadInit();
  TransDetectParams td;
  td.thresh = 1.4;
  td.G = 1;
  td.nument = 10;
  td.hoff = 0.5;
  td.evexp = 2;
  td.durfac = 1;
  td.intValue = 5;
  td.evstre = 48;
  F0Params f0;
  f0.fm = 50;
  f0.fM = 800;
  f0.F = 3000;
  f0.sn = 0.1;
  f0.M = 0.5;
  f0.E = 3.4;
  f0.smooth = 3;
  VufParams vuf;
  vuf.vuFreq = 4000;
  vuf.nument = 6;
  vuf.rth = 0.3;
  vuf.frLow = 4000;
  vuf.frHigh = 12000;
  vuf.fac = 1;
  MA_EnvelopeParams env;
  env.param = 60;
  const double overlap = 8;
  struct Case {
    const char *what;
    const TransDetectParams *td;
    const F0Params *f0;
    const VufParams *vuf;
    const MA_EnvelopeParams *env;
  } cases[] = {
      {"transients", &td, nullptr, nullptr, nullptr},
      {"f0", nullptr, &f0, nullptr, nullptr},
      {"voiced/unvoiced", nullptr, nullptr, &vuf, nullptr},
      {"envelope", nullptr, nullptr, nullptr, &env},
      {"combined", &td, &f0, &vuf, &env},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const MultiAnalysesPlan p =
        planMultiAnalyses(common(), overlap, nullptr, k.td, k.f0, k.vuf, k.env, 0, false);
    // Without this an empty plan would pass, because the loop over its vectors would check
    // nothing.
    ASSERT_FALSE(p.vectors.empty());
    // Only the last case has both transients and f0, so the other four expect an uncombined plan.
    EXPECT_EQ(p.combined, k.td && k.f0);
    for (const auto &v : p.vectors)
      EXPECT_EQ(walkAndCheck(v.args), "") << joined(v.args);
    // A combined plan carries one more argument list beside its vectors, and that one has to pass
    // the same walk.
    if (p.combined) {
      ASSERT_FALSE(p.frontEnd.empty());
      EXPECT_EQ(walkAndCheck(p.frontEnd), "") << joined(p.frontEnd);
    }
  }
  // The cases above ran with the type the envelope record starts with; here the envelope goes
  // alone through types 1, 2 and 3, with the type shown in the trace.
  for (int type = 1; type <= 3; ++type) {
    SCOPED_TRACE(type);
    env.type = type;
    const MultiAnalysesPlan p =
        planMultiAnalyses(common(), overlap, nullptr, nullptr, nullptr, nullptr, &env, 0, false);
    for (const auto &v : p.vectors)
      EXPECT_EQ(walkAndCheck(v.args), "") << joined(v.args);
  }
}
