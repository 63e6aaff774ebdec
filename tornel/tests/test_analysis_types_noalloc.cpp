// The LPC analyser (autocorrelation and discrete all-pole variants) with
// the envelope scaling of its output, the f0 analyser and the LSF output of
// the true-envelope analyser allocate nothing per frame once connected.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "f0_rig.h"
#include "lpc_rig.h"
#include "tenv_rig.h"
#include "testing/noalloc.h"

namespace {

TEST(AnalysisTypesNoAlloc, LpcFramesAllocateNothing)
{
  struct Row {
    const char *type;
    const char *scaling;
    bool rawFft;
    double f0;
  };
  // f0 0: no "-F0", the all-pole fit takes every bin.
  const Row rows[] = {
      {"lpc", "", false, 0},      {"lpc_inv", "", false, 0},   {"lpc", "0.5", false, 0},
      {"lpc", "1", true, 0},      {"lpc_inv", "0.7", true, 0}, {"dap", "", false, 200},
      {"dap_inv", "", true, 200}, {"dap", "0.5", false, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.type) + " " + row.scaling + " " + std::to_string(row.f0));
    trntest::LpcRig r(
        row.type, 1024, 2048,
        [&](trntest::LpcRig &x) {
          x.p.mOrderText = "24";
          x.p.mDataOutput = true;
          x.p.mEnvScal[0] = row.scaling;
        },
        row.rawFft);
    r.in.fhead.mF0 = row.f0 > 0 ? row.f0 : -1;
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

TEST(AnalysisTypesNoAlloc, DemodulatedRatingAllocatesNothing)
{
  // A vibrato of 5 Hz (four periods per stretch of 50 hops): most windows
  // are warped before rating.
  const double sr = 16000;
  const int n = 25600 + 1024;
  std::vector<float> x(static_cast<std::size_t>(n));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    for (int k = 1; k <= 8; ++k)
      x[std::size_t(i)] += float(0.3 / k * std::sin(k * phase + k));
    phase += 2 * M_PI * 220 * (1 + 0.06 * std::sin(2 * M_PI * 5 * i / sr)) / sr;
  }
  for (int i = 0; i < 12800; ++i)
    x[std::size_t(i + 12800)] = x[std::size_t(i)];
  for (const char *options : {"Cdem", "Cnp5,Csm3"}) {
    SCOPED_TRACE(options);
    trntest::F0Rig r(options, sr, 1024, 2048, 256);
    r.timeOffset = 1023 / sr / 2;
    for (int i = 0; i < 50; ++i)
      r.analyse(x);
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 50; ++i)
      r.analyse(x);
    EXPECT_EQ(counter.count(), 0);
  }
}

TEST(AnalysisTypesNoAlloc, TEnvLsfFramesAllocateNothing)
{
  const int N = 512;
  const std::vector<float> env = trntest::allPoleLogEnvelope(N);
  std::vector<float> flat(env.size(), -1.0f), pha(env.size(), 0.0f);
  // Newton ("n") and roots orders; one method per rig.
  for (int newton : {0, 1}) {
    SCOPED_TRACE(newton);
    trntest::TEnvRig rig("tenv", N, N, [&](trntest::TEnvRig &x) {
      x.p.mDataOutput = true;
      x.p.mLsf = true;
      x.p.mLsfOrder = 20;
      x.p.mLsfMethod = newton ? 2 : 1;
    });
    auto frame = [&](int i) {
      rig.load(i % 3 == 2 ? flat : env, pha, i % 3 == 1);
      rig.tenv().finishFrame(&rig.out());
    };
    for (int i = 0; i < 3; ++i)
      frame(i);
    tavotest::noalloc::Counter counter;
    for (int i = 0; i < 9; ++i)
      frame(i);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(rig.out().fhead.mvAnaData.size(), 21);
  }
}

} // namespace
