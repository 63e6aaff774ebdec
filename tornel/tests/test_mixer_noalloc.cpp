// Steady runs of the three mixing models allocate nothing: the frames'
// vectors keep their storage from one frame pair to the next.
#include <gtest/gtest.h>

#include <memory>

#include "testing/noalloc.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/mixer.h"

namespace {

TEST(MixerRig, MixingAllocatesNothing)
{
  struct Case {
    int type, code;
  };
  for (Case c : {Case{MIXER_ADD, eAMPPHAS_REP}, Case{MIXER_MUL, eCOMPLEX_REP},
                 Case{MIXER_PMUL, eAMPPHAS_REP}, Case{MIXER_CROSS, eAMPFREQ_REP}}) {
    Globals g;
    g.mParams.mMixerCode = c.type;
    std::unique_ptr<DataFrame> a(new_connexion(1026, c.code, true)),
        b(new_connexion(1026, c.code, true));
    std::unique_ptr<Module> m(c.type == MIXER_ADD     ? new_spadd(&g, nullptr, &g.mParams, 0)
                              : c.type == MIXER_CROSS ? new_cross(&g, nullptr, &g.mParams, 0)
                                                      : new_spmul(&g, nullptr, &g.mParams, 0));
    auto &mix = *static_cast<Module_Mixer *>(m.get());
    mix.mIn = b.get();
    mix.mIn2 = a.get();
    mix.mOut = new_connexion(1026, 0, true);
    auto frame = [&](int i) {
      for (int k = 0; k < 1026; ++k) {
        a->mBD[k] = float((k + i) % 7) * 0.25f;
        b->mBD[k] = float((k * 3 + i) % 5) * 0.5f;
      }
      a->fhead.mInTime = i * 0.01;
      return m->run(true);
    };
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(frame(i), 0) << c.type;
    tavotest::noalloc::Counter counter;
    for (int i = 5; i < 100; ++i)
      frame(i);
    EXPECT_EQ(counter.count(), 0) << c.type;
  }
}

} // namespace
