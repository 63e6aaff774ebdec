// Shape-invariant resynthesis through the library allocates nothing per
// block once the engine has run a while: on the connected synthesis module
// the shape-delay estimation (every variant), the preparation of the
// sinusoidal phases and the randomisation of the unvoiced band, stretched
// and transposed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/noalloc.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/langmessages.h"

using namespace trn_2_103_6;

namespace {

constexpr int kRate = 44100, kBlock = 1024;

// A 125 Hz harmonic source, k^-1.5 amplitudes.
std::vector<float> source(int n)
{
  std::vector<float> x(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    for (int k = 1; k < 60; ++k)
      v += std::pow(k, -1.5) * std::sin(2 * M_PI * 125 * k * double(i) / kRate - 0.5 * k);
    x[i] = float(0.25 * v);
  }
  return x;
}

TEST(ShapeModuleRig, SteadyShapeResynthesisAllocatesNothing)
{
  set_quiet();
  initLibrary(true);
  const std::vector<float> x = source(3 * kRate);
  const std::vector<std::vector<const char *>> cases = {
      {"-D1.5"},                   // spectral correlation
      {"-D1.5", "-sh_ovmod", "1"}, // peak-based, direct
      {"-D1.5", "-sh_ovmod", "3"}, // peak-based, circular
      {"-trans", "700"},           // spectral, with the resampler after it
  };
  for (const auto &opts : cases) {
    std::string name;
    std::vector<const char *> args = {"rig", "-S-",     "-Imem", "-A",     "-N2048", "-numC",
                                      "1",   "-R44100", "-Z",    "-shape", "4"};
    for (const char *o : opts) {
      args.push_back(o);
      name += std::string(o) + " ";
    }
    args.push_back("--");
    P_handle *h = nullptr;
    ASSERT_FALSE(trninit(int(args.size()), args.data(), &h, kBlock, 0)) << name;
    Globals &g = *static_cast<Globals *>(h);
    ASSERT_EQ(g.mSynthModules.size(), 1u) << name;
    Module_Synthese &m = *g.mSynthModules[0];
    std::vector<float> out(kBlock);
    long long got = 0;
    auto push = [&](std::size_t from, std::size_t to) {
      for (std::size_t pos = from; pos + kBlock <= to; pos += kBlock) {
        EXPECT_GE((process<const float, const float>(h, x.data() + pos, kBlock, nullptr, 0)), 0)
            << name;
        for (int n; (n = getOutput<float>(h, out.data(), kBlock)) > 0;)
          got += n;
      }
    };
    push(0, kRate);
    // The record's flag is set by each frame's preparation of the phases.
    m.mShape.info.inserted = false;
    {
      tavotest::noalloc::Counter counter;
      push(kRate, x.size());
      EXPECT_EQ(counter.count(), 0) << name;
    }
    EXPECT_TRUE(m.mShape.info.inserted) << name;
    EXPECT_GT(m.mShape.lastSinSpec.length, 0) << name;
    EXPECT_GT(g.mVufCompTable.rows, 0) << name; // the unvoiced band was randomised
    EXPECT_GT(got, kRate) << name;
    shutdown(h);
  }
}

} // namespace
