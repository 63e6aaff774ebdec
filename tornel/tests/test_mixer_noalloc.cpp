// Steady runs of the three mixing models allocate nothing: the frames'
// vectors keep their storage from one frame pair to the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "testing/noalloc.h"
#include "testing/tempdir.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/mixer.h"

namespace {

// Five warm-up runs let the mixers size their storage, after which an allocation counter must stay
// at zero while the inputs and the time change from run to run. One test covers the models without
// a coefficient file, with both multiplying types built by new_spmul; the other feeds addition
// from a long file. Return values are asserted only during the warm-up, which keeps the counted
// loops down to filling frames and running.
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

TEST(MixerRig, CoefficientFileIsReadFromMemory)
{
  // a1 = t at points every ms, some 40 kB: the run crosses them after the
  // file has been emptied.
  tavotest::TempFolder dir;
  const std::string path = dir.file("add.txt");
  std::string text = "# a1 a2\n\n";
  for (int i = 0; i < 2000; ++i)
    text += std::to_string(0.001 * i) + " " + std::to_string(0.001 * i) + " 0.5\n";
  ASSERT_TRUE(tavotest::writeFile(path, text));
  Globals g;
  g.mParams.mMixerCode = MIXER_ADD;
  std::unique_ptr<DataFrame> a(new_connexion(66, eCOMPLEX_REP, true)),
      b(new_connexion(66, eCOMPLEX_REP, true));
  std::unique_ptr<Module> m(new_spadd(&g, path.c_str(), &g.mParams, 0));
  // Opening for writing cuts the file to nothing once the mixer is built, so a later read from
  // disk would find no points.
  std::FILE *emptied = std::fopen(path.c_str(), "w");
  ASSERT_NE(emptied, nullptr);
  std::fclose(emptied);
  auto &mix = *static_cast<Module_Mixer *>(m.get());
  mix.mIn = b.get();
  mix.mIn2 = a.get();
  mix.mOut = new_connexion(66, 0, true);
  auto frame = [&](int i) {
    for (int k = 0; k < 66; ++k) {
      // With input 1 all ones and input 2 all zeros, the output value equals a1 itself, whatever
      // a2 is.
      a->mBD[k] = 1;
      b->mBD[k] = 0;
    }
    a->fhead.mInTime = i * 0.01;
    return m->run(true);
  };
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(frame(i), 0);
  tavotest::noalloc::Counter counter;
  // Each run moves 0.01 s and so crosses ten points of the file.
  for (int i = 5; i < 150; ++i)
    frame(i);
  EXPECT_EQ(counter.count(), 0);
  // The last run has i = 149, so t = 1.49 and a1 = 1.49.
  EXPECT_NEAR(mix.mOut->mBD[0], 1.49f, 1e-5);
  // The reset must go back to the first point without the file, which is still empty: at time 0 a1
  // is 0 again.
  m->reset();
  ASSERT_EQ(frame(0), 0);
  EXPECT_NEAR(mix.mOut->mBD[0], 0.0f, 1e-6);
}

} // namespace
