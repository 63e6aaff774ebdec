// Steady runs of the resampler (rate change and transposition) and of the
// memory sample output allocate nothing: segments, headers and samples
// reuse their storage once warm.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "resampler_feed.h"
#include "testing/noalloc.h"
#include "tornel/channels/ocanal-mem.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"

namespace {

// Drives one module at a time with a continuous sine and checks that 200 runs allocate nothing
// after a warm-up of 20. The feed owns the input frame that the module is connected to and refills
// it before each run, so new samples arrive through the same pointer. It has to outlive the
// module, which the order of the local variables ensures.
struct Feed {
  std::unique_ptr<DataFrame> in;
  std::vector<float> x;
  long pos = 0;
  explicit Feed(int n) : in(new_connexion(n, eSIGNAL_REP, true)), x(std::size_t(n))
  {
    in->fhead.mSampleRate = 44100;
  }
  void next(double r0, double r1)
  {
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = float(std::sin(0.05 * double(pos + long(i))));
    trntest::fillFrame(*in, x.data(), int(x.size()), pos, 44100, r0, r1);
    pos += long(x.size());
  }
};

TEST(ModuleRig, ResamplerRunsAllocateNothing)
{
  struct Case {
    const char *what;
    double newRate;
    bool transp;
  };
  for (Case c : {Case{"44.1 to 48 kHz", 48000, false}, Case{"transposition", 0, true}}) {
    Globals g;
    Feed f(512);
    Module_Resampler r(&g, 0);
    r.init(c.newRate, c.transp, 70, 1200, 0.1f, 0, 0);
    r.connect(f.in.get());
    long out = 0;
    for (int i = 0; i < 20; ++i) {
      // Within a loop, the ratio that ends one block starts the next: 1.00 to 1.01, 1.01 to 1.02,
      // then 1.02 back to 1.00.
      f.next(1 + 0.01 * (i % 3), 1 + 0.01 * ((i + 1) % 3));
      r.run(true);
    }
    {
      tavotest::noalloc::Counter counter;
      for (int i = 0; i < 200; ++i) {
        f.next(1 + 0.01 * (i % 3), 1 + 0.01 * ((i + 1) % 3));
        r.run(true);
        out += r.mOut->fhead.mWindowSize;
      }
      EXPECT_EQ(counter.count(), 0) << c.what;
    }
    // A resampler that put out nothing would also pass the count, so the runs must give more than
    // 80000 samples, over 400 on average for 512 fed in.
    EXPECT_GT(out, 200 * 400) << c.what;
  }
}

TEST(ModuleRig, MemoryOutputRunsAllocateNothing)
{
  Globals g;
  g.mNumChannels = 1;
  g.mCurrentSampleRate = 44100;
  g.mOutputParams.mSampleSize = 4;
  g.mOutputParams.mSampleCode = 0;
  Feed f(256);
  std::unique_ptr<Module> m(new_ocanal_mem(&g, 0));
  m->connect(f.in.get());
  // Sized before the counter exists, so that taking samples back adds no allocation.
  std::vector<float> back(256);
  for (int i = 0; i < 20; ++i) {
    f.next(1, 1);
    m->run(true);
    g.mOutBuffer.getData(back.data(), 256);
  }
  tavotest::noalloc::Counter counter;
  for (int i = 0; i < 200; ++i) {
    f.next(1, 1);
    m->run(true);
    g.mOutBuffer.getData(back.data(), 256);
  }
  EXPECT_EQ(counter.count(), 0);
}

} // namespace
