// The engine's maximum delay, worked out by hand from its terms: the
// analysis (peak term, displacement, half window), the synthesis with and
// without a resampler, the resampler's own term, the transposition-limiting
// settings, and the library's maximum-delay call on an engine it built.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "road.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/TRNConfigInfo.h"
#include "tornel/lib/trn_flat.h"
#include "tornel/lib/trnlib.h"
#include "tornel/modules/resample.h"

namespace {

class PlainModule : public Module {
public:
  PlainModule(Globals *g, int type) : Module("plain module", g, type, 0) {}
  int run(bool) override { return 0; }
};

// W = 1764 (10 to 40 ms at 44.1 kHz) and e = 4: H1 = H2 = 441.
struct DelayRig {
  Globals g;
  Module_Patch patch;
  Fft *fft = nullptr;
  Module_Resampler *resampler = nullptr;

  DelayRig(bool analyser, bool synthesiser, int halfLength)
  {
    trntest::roadInit();
    BPF &f = g.mBreakPoints[BP_WINSIZE_0];
    f.clear();
    f.push_back(0.0, 0.010);
    f.push_back(1.0, 0.040);
    g.initWindows(0, 44100);
    g.mOSControl.mAnaStandard = 4;
    g.mNumChannels = 1;
    patch.mChained = false;
    patch.push_back(new PlainModule(&g, 300));
    if (analyser) {
      auto *m = static_cast<Module_Analyseur *>(new_fft(&g.mAnalysisParams[0], &g, 0, 0));
      fft = static_cast<Fft *>(m->mAnalysisMethod);
      fft->mSampleRate = 44100;
      patch.push_back(m);
    }
    if (synthesiser)
      patch.push_back(new PlainModule(&g, 1024));
    if (halfLength >= 0) {
      resampler = new Module_Resampler(&g, 0);
      resampler->mHalfLen = halfLength;
      patch.push_back(resampler);
    }
    g.mPatches.push_back(&patch);
  }
  ~DelayRig() { g.mPatches.clear(); }
};

TEST(MaxDelay, TermsWorkedOutByHand)
{
  struct Case {
    const char *name;
    bool analyser, synthesiser;
    int halfLength; // -1: no resampler
    int connectorSetting, transLimit, transpositionMode;
    const char *text;
    double lookAhead, cents, stretch;
    bool useMax;
    int want;
    double resamplerPart;
  };
  const Case cases[] = {
      // W / 2 + 1 = 883.
      {"analyser", true, false, -1, 0, 0, 0, "", 0, 0, 1, false, 883, 0},
      // d = 0: (0 + 1) / 441 -> (0 + 1) x 441.
      {"analyser, setting on", true, false, -1, 1, 0, 0, "-2.5", 0, 0, 1, false, 883 + 441, 0},
      // Classifying: d = 2.5 x 1764 / 8 = 551.25; (int)(552.25 / 441) + 1 = 2 hops.
      {"displacement", true, false, -1, 1, 0, 1, "-2.5", 0, 0, 1, false, 883 + 882, 0},
      // The displacement counts only with the setting on.
      {"displacement, setting off", true, false, -1, 0, 0, 1, "-2.5", 0, 0, 1, false, 883, 0},
      // Look-ahead 0.048 s = 2116.8 samples: 5 hops of 441.
      {"peak term", true, false, -1, 0, 0, 0, "", 0.048, 0, 1, false, 883 + 2205, 0},
      // With e = 8 (start-up value) H1 = 220.5: 883 + 220.5.
      {"start-up step", true, false, -1, 1, 0, 0, "", 0, 0, 1, true, 1103, 0},
      // (882 + 1 + 441) / 2 = 662; no resampler, so the transposition counts not.
      {"synthesis", true, true, -1, 0, 0, 0, "", 0, 1200, 2, false, 883 + 662, 0},
      // r = 2: 1324 / 2 = 662; n = 16: ((int)(17 / 441) + 1) x 441 / 2 = 220.5.
      {"resampler", true, true, 15, 0, 0, 0, "", 0, 1200, 1, false, 1765, 220.5},
      // n = 501: (int)(502 / 441) + 1 = 2 hops, 882 / 2.
      {"long kernel", true, true, 500, 0, 0, 0, "", 0, 1200, 1, false, 883 + 662 + 441, 441},
      // r = 0.5: 1324 / 0.5 + 882 / 0.5.
      {"downwards", true, true, 500, 0, 0, 0, "", 0, -1200, 1, false, 883 + 2648 + 1764, 1764},
      // Limited to 1 cent: r = 2^(1/1200); 883 + 1323.2354 + 881.4907.
      {"limit 1", true, true, 500, 0, 1, 0, "", 0, 1200, 1, false, 3087, 881.4906839326978},
      // Setting 2: neither term divides by r.
      {"limit 2", true, true, 500, 0, 2, 0, "", 0, 1200, 1, false, 883 + 1324 + 882, 882},
      // The resampler alone: its term only.
      {"resampler alone", false, false, 500, 0, 0, 0, "", 0, 1200, 1, false, 441, 441},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DelayRig r(c.analyser, c.synthesiser, c.halfLength);
    r.g.mParams.mConnectorSetting = c.connectorSetting;
    r.g.mAnalysisParams[0].mTransLimit = c.transLimit;
    r.g.mAnalysisParams[0].mConnectorText = c.text;
    r.g.mMaxLookAhead[0] = c.lookAhead;
    r.g.mOSControl.mAnaStart = 8;
    r.g.mOSControl.mAnaUseStandard = false;
    if (r.fft)
      r.fft->mTranspositionMode = c.transpositionMode;
    double part = -1;
    EXPECT_EQ(r.g.getMaxDelay(c.cents, c.stretch, c.useMax, part), c.want);
    EXPECT_NEAR(part, c.resamplerPart, 1e-9);
  }
}

// The library's call on an engine of one channel with analysis and
// resynthesis: W = 1024 samples, e = 8, no resampler: 513 + (513 + 128).
TEST(MaxDelay, LibraryCallOnABuiltEngine)
{
  trntest::roadInit();
  const trntest::Args args = {"trn",     "-nmt",   "-S-", "-Imem", "-numC", "1",
                              "-R44100", "-M1024", "-A",  "-Z",    "--"};
  P_handle *h = nullptr;
  ASSERT_FALSE(trn_2_103_6::trninit(args.argc(), args.argv(), &h, 0, 0)) << trntest::lastError();
  Globals &g = *static_cast<Globals *>(h);
  ASSERT_EQ(std::max(g.mWindowTable[0].mMaxLength, g.mWindowTable[1].mMaxLength), 1024);
  ASSERT_EQ(g.mOSControl.mAnaStandard, 8);
  auto info = std::make_unique<trn_2_103_6::TRNConfigInfo>(h, 1);
  EXPECT_EQ(trn_getMaxDelay(info.get(), 0), 513 + 641);
  EXPECT_EQ(trn_getMaxDelay(info.get(), 1200), 513 + 641);
  // A look-ahead of 0.05 s: 2205 samples, 18 hops of 128.
  g.mMaxLookAhead[0] = 0.05;
  EXPECT_EQ(trn_getMaxDelay(info.get(), 0), 513 + 641 + 18 * 128);
}

} // namespace
