// The LPC analyser and the envelope scaling of its output allocate nothing
// per frame once connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "f0_rig.h"
#include "lpc_rig.h"
#include "testing/noalloc.h"

namespace {

TEST(AnalysisTypesNoAlloc, LpcFramesAllocateNothing)
{
  struct Row {
    const char *type;
    const char *scaling;
    bool rawFft;
  };
  const Row rows[] = {
      {"lpc", "", false}, {"lpc_inv", "", false},   {"lpc", "0.5", false},
      {"lpc", "1", true}, {"lpc_inv", "0.7", true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.type) + " " + row.scaling);
    trntest::LpcRig r(
        row.type, 1024, 2048,
        [&](trntest::LpcRig &x) {
          x.p.mOrderText = "24";
          x.p.mDataOutput = true;
          x.p.mEnvScal[0] = row.scaling;
        },
        row.rawFft);
    std::vector<std::vector<float>> frames;
    for (unsigned s = 0; s < 4; ++s)
      frames.push_back(trntest::arProcess(trntest::order10(), 1024, 20 + s));
    frames.push_back(std::vector<float>(1024, 0.0f)); // a silent frame
    for (const auto &f : frames)
      r.push(f);
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 20; ++i)
      r.push(frames[std::size_t(i) % frames.size()]);
    EXPECT_EQ(counter.count(), 0);
  }
}

TEST(AnalysisTypesNoAlloc, F0FramesAllocateNothing)
{
  for (const char *options : {"", "sm5", "wsm3", "n3", "dip", "C", "C,Csm3"}) {
    SCOPED_TRACE(options);
    trntest::F0Rig r(options, 16000, 1024, 2048, 256);
    // Two identical stretches of 50 hops (tone, then silence except for the
    // weighted medians, which warn on each window of zero weights).
    std::vector<float> x = trntest::harmonicTone(180, 16000, 25600 + 1024);
    for (int i = 0; i < 12800; ++i)
      x[std::size_t(i + 12800)] = x[std::size_t(i)];
    const std::string o = options;
    if (o != "wsm3" && o != "C,Csm3")
      for (int start : {9800, 22600})
        for (int i = start; i < start + 3000; ++i)
          x[std::size_t(i)] = 0.0f;
    // The first stretch creates the records and the rating windows of the
    // f0 bands met; the second reuses them.
    for (int i = 0; i < 50; ++i)
      r.analyse(x);
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 50; ++i)
      r.analyse(x);
    EXPECT_EQ(counter.count(), 0);
  }
}

} // namespace
