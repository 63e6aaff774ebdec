// Every vector the analysis builder makes, through the option parser, the
// checks and the patch builder: the settings each one leaves and the
// modules of its patch.
#include <gtest/gtest.h>

#include <functional>

#include "road.h"
#include "road_frames.h"
#include "road_records.h"
#include "tornel/lib/multianalyses.h"
#include "tornel/lib/trnlib.h"
#include "tornel/options/leccmd.h"

namespace {

using namespace trn_2_103_6;
using trn_internal::MultiAnalysesPlan;
using trn_internal::planMultiAnalyses;
using Strings = std::vector<std::string>;
using trntest::lastError;

// Plans analyses from parameter records and follows the resulting argument vectors down two
// separate paths. One parses and checks a vector into a fresh engine state, whose settings are
// then compared; the other starts a whole engine from the same vector and lists the modules of its
// patch. Single analyses are covered by a table of cases, the combined plan and the resampler by a
// test of their own. The fixture swaps test modules into the global factory table, so patches can
// be built only while it is set up.
const double kOverlap = trntest::kSegmentationOverlap;

// Records with the engine's default values where it has them.
TransDetectParams transients()
{
  TransDetectParams t;
  t.thresh = 1.4;
  t.G = 3;
  t.minren = 0.3;
  t.minoff = 0;
  t.bandLow = 1000;
  t.bandHigh = 8000;
  t.nument = 10;
  t.mina = 0.01;
  t.hoff = 0.5;
  t.his = -1;
  t.evexp = 2;
  t.durfac = 1;
  t.intValue = 5;
  t.harmbdCount = 0;
  return t;
}

// The short form changes the arguments but not the outcome checked here: both forms leave the
// analysis type f0 and build the same patch.
F0Params f0(int shortForm)
{
  F0Params p;
  p.fm = 50;
  p.fM = 800;
  p.F = 4000;
  p.sn = 1;
  p.M = 3;
  p.E = 1.5;
  p.cgn = 0.5;
  p.smooth = 3;
  p.shortForm = shortForm;
  return p;
}

// The type selects the analysis, as the cases below show: 0 gives tenv, 1 tenv_inv, 2 lpc and 3
// lpc_inv.
MA_EnvelopeParams envelope(int type)
{
  MA_EnvelopeParams e;
  e.param = 30;
  e.envmo = 1;
  e.type = type;
  return e;
}

// The engine state a vector leaves after the walk and the checks; the
// error text when they refuse it.
struct Parsed {
  std::unique_ptr<Globals> g = std::make_unique<Globals>();
  std::string error;
  explicit Parsed(const Strings &v)
  {
    // The pointers refer to the strings of v, which must stay unchanged while the parser runs.
    std::vector<const char *> argv;
    for (const std::string &a : v)
      argv.push_back(a.c_str());
    try {
      // The checks work on what the parser has filled in, so the order matters. An exception from
      // either ends up in error, and g then holds whatever had been set up to that point.
      leccmd(int(argv.size()), argv.data(), g.get(), false);
      checkpar(g.get());
    } catch (const std::exception &e) {
      error = e.what();
    }
  }
};

// The module names of the patch the vector builds with the test modules.
Strings patchOf(const Strings &v)
{
  std::vector<const char *> argv;
  for (const std::string &a : v)
    argv.push_back(a.c_str());
  P_handle *h = nullptr;
  // A true result means failure. The text comes back as the single entry of the list, so a
  // comparison with the expected modules fails and prints the reason.
  if (trninit(int(argv.size()), argv.data(), &h, 0, 0))
    return {"error: " + lastError()};
  // The names are copied out before the shutdown, as the patch belongs to the engine.
  Strings names;
  for (const auto &m : static_cast<Globals *>(h)->mPatches.at(0)->mModules)
    names.push_back(m->mName);
  shutdown(h);
  return names;
}

class Vectors : public ::testing::Test {
protected:
  void SetUp() override
  {
    trntest::roadInit();
    // The table is global to the process, so it is saved before the test modules go in. TearDown
    // puts it back even after a failed assertion; without that, later tests would build patches
    // from these modules.
    saved = trn_internal::gTRNFactories;
    trntest::installTestModules();
    trntest::installFrameModules();
  }
  void TearDown() override { trn_internal::gTRNFactories = saved; }
  trn_internal::TRNFactoryTable saved;
};

// Transient and voiced/unvoiced analyses build this patch too: they differ from a spectrum in
// settings such as the output format, not in modules.
const Strings kSpectrumPatch = {"ica-num-mem", "raw-fft", "fft", "oca-data-mem"};

TEST_F(Vectors, SingleAnalysesParseAndBuild)
{
  TransDetectParams td = transients(), tdx = transients();
  tdx.extendedOutput = true;
  tdx.nosync = true;
  VufParams u = trntest::vufRecord();
  F0Params f0long = f0(0), f0short = f0(1);
  f0long.withC = true;
  MA_EnvelopeParams tenv = envelope(0), tenvInv = envelope(1), lpc = envelope(2),
                    lpcInv = envelope(3);
  // These flags reach two cases, the spectrum with a true envelope and the true envelope alone;
  // the first of them checks the settings they leave.
  tenv.envp = tenv.scaling = tenv.rd = tenv.glottalMarkers = true;
  lpc.scaling = true;
  struct Case {
    const char *what;
    // Planning is deferred to the loop, so a failure there carries the name of its case. The
    // lambdas capture the records above by reference, which holds because the table does not
    // outlive them.
    std::function<MultiAnalysesPlan()> plan;
    int kind;
    Strings patch;
    std::function<void(Globals &)> check;
  } cases[] = {
      {"spectrum with true envelope",
       [&] {
         SpectrumParams s;
         s.envelope = &tenv;
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, &s, nullptr, nullptr,
                                  nullptr, nullptr, 0, false);
       },
       KIND_SPECTRUM, kSpectrumPatch,
       [](Globals &g) {
         const ParametresAnalyseur &a = g.mAnalysisParams[0];
         EXPECT_EQ(a.mAnalysisType, "fft");
         EXPECT_TRUE(a.mOutputEnv);
         // The order arrives as a text with the F0 flag set, not as the number 30 that envelope()
         // puts in param.
         EXPECT_EQ(a.mTrueEnvOrderText, "@0@");
         EXPECT_TRUE(a.mTrueEnvOrderIsF0);
         EXPECT_TRUE(a.mEnvp);
         EXPECT_TRUE(a.mEnvGlMrk);
         EXPECT_EQ(a.mEnvRd, "@4@");
         EXPECT_EQ(a.mEnvWarp, "@3@");
         EXPECT_TRUE(g.mFullDataFrameOutput);
       }},
      {"spectrum with lpc envelope, transients, vuf, synthesis",
       [&] {
         SpectrumParams s;
         // Envelope, transients and voiced/unvoiced data hang on the spectrum record here, so the
         // plan stays a single vector of the spectrum kind. Passed as separate arguments they
         // would be analyses of their own.
         s.envelope = &lpc;
         s.transients = &td;
         s.vuf = &u;
         AnaSyntCommonParams c = trntest::segmentationCommon();
         c.synthesis = true;
         c.preserveTransients = true;
         c.vuRemix = 2;
         c.transposeMode = 1;
         c.shape = true;
         return planMultiAnalyses(c, kOverlap, &s, nullptr, nullptr, nullptr, nullptr, 0, false);
       },
       KIND_SPECTRUM, kSpectrumPatch,
       [](Globals &g) {
         const ParametresAnalyseur &a = g.mAnalysisParams[0];
         EXPECT_TRUE(a.mSyntr);
         EXPECT_TRUE(a.mOutputVuf);
         // The remix number 2 of the common record becomes the text 1,1 in the engine.
         EXPECT_EQ(a.mVuRemix, "1,1");
         // The 1.4 from transients() has travelled as an argument string and is compared as a
         // float.
         EXPECT_FLOAT_EQ(a.mTdThresh, 1.4f);
       }},
      {"spectrum with a voiced/unvoiced frequency",
       [&] {
         SpectrumParams s;
         s.vuFreq = 3000;
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, &s, nullptr, nullptr,
                                  nullptr, nullptr, 0, false);
       },
       KIND_SPECTRUM, kSpectrumPatch,
       [](Globals &g) { EXPECT_EQ(g.mChannelParams[0].mVufFileName, "3000.000000"); }},
      {"transients",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, &td, nullptr,
                                  nullptr, nullptr, 0, false);
       },
       KIND_TRANSIENTS, kSpectrumPatch,
       [](Globals &g) {
         EXPECT_EQ(g.mOutFormat, 7);
         EXPECT_EQ(g.mTableMode, 1);
       }},
      {"transients extended",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, &tdx, nullptr,
                                  nullptr, nullptr, 0, false);
       },
       KIND_TRANSIENTS, kSpectrumPatch, [](Globals &g) { EXPECT_EQ(g.mTableMode, 5); }},
      {"f0",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, nullptr,
                                  &f0long, nullptr, nullptr, 0, false);
       },
       KIND_F0,
       {"ica-num-mem", "raw-fft", "f0", "oca-data-mem"},
       [](Globals &g) { EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "f0"); }},
      {"f0 short form",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, nullptr,
                                  &f0short, nullptr, nullptr, 0, false);
       },
       KIND_F0,
       {"ica-num-mem", "raw-fft", "f0", "oca-data-mem"},
       [](Globals &g) { EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "f0"); }},
      {"voiced/unvoiced",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, nullptr,
                                  nullptr, &u, nullptr, 0, false);
       },
       KIND_VUF, kSpectrumPatch,
       [](Globals &g) {
         EXPECT_EQ(g.mOutFormat, 8);
         EXPECT_EQ(g.mAnalysisParams[0].mVuErrLev, "@0@");
       }},
      {"true envelope",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, nullptr,
                                  nullptr, nullptr, &tenv, 0, false);
       },
       KIND_ENVELOPE,
       {"ica-num-mem", "raw-fft", "tenv", "oca-data-mem"},
       [](Globals &g) { EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "tenv"); }},
      {"inverse true envelope",
       [&] {
         // Both directions of the true envelope use the tenv module, so the analysis type is what
         // tells them apart.
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, nullptr,
                                  nullptr, nullptr, &tenvInv, 0, false);
       },
       KIND_ENVELOPE,
       {"ica-num-mem", "raw-fft", "tenv", "oca-data-mem"},
       [](Globals &g) { EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "tenv_inv"); }},
      // The LPC family works without the raw FFT.
      {"lpc envelope",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, nullptr,
                                  nullptr, nullptr, &lpc, 0, false);
       },
       KIND_ENVELOPE,
       {"ica-num-mem", "lpc", "oca-data-mem"},
       [](Globals &g) {
         EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "lpc");
         EXPECT_EQ(g.mAnalysisParams[0].mTrueEnvOrderText, "");
       }},
      {"inverse lpc envelope",
       [&] {
         return planMultiAnalyses(trntest::segmentationCommon(), kOverlap, nullptr, nullptr,
                                  nullptr, nullptr, &lpcInv, 0, false);
       },
       KIND_ENVELOPE,
       {"ica-num-mem", "lpc", "oca-data-mem"},
       [](Globals &g) { EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "lpc_inv"); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const MultiAnalysesPlan p = k.plan();
    // The loop reads vectors[0] from here on, so a different number of vectors has to end the
    // test.
    ASSERT_EQ(p.vectors.size(), 1u);
    EXPECT_FALSE(p.combined);
    EXPECT_EQ(p.vectors[0].kind, k.kind);
    const Strings &v = p.vectors[0].args;
    Parsed parsed(v);
    ASSERT_EQ(parsed.error, "");
    Globals &g = *parsed.g;
    EXPECT_EQ(g.mChannelParams[0].mChannelType, "num-mem");
    EXPECT_TRUE(g.mAnalysisParams[0].mActive);
    EXPECT_EQ(g.mChannelParams[0].mWindowSamples, 2205);
    // The hop stays a fraction: 2205 / 9.977376 is about 220.99999, and a value rounded to 221
    // would fail this comparison.
    EXPECT_DOUBLE_EQ(g.mChannelParams[0].mStepSamples, 2205 / 9.977376);
    k.check(g);
    EXPECT_EQ(patchOf(v), k.patch);
  }
}

TEST_F(Vectors, CombinedAnalysesAndTheResampler)
{
  SpectrumParams s;
  TransDetectParams td = transients();
  VufParams u = trntest::vufRecord();
  F0Params f = f0(0);
  MA_EnvelopeParams e = envelope(0);
  const MultiAnalysesPlan p =
      planMultiAnalyses(trntest::segmentationCommon(), kOverlap, &s, &td, &f, &u, &e, 0, true);
  ASSERT_TRUE(p.combined);
  ASSERT_EQ(p.vectors.size(), 5u);
  // The expected order is that of the arguments, and the analysers below run parallel to it; the
  // last is tenv because the envelope record has type 0.
  const int kinds[5] = {KIND_SPECTRUM, KIND_TRANSIENTS, KIND_F0, KIND_VUF, KIND_ENVELOPE};
  const char *analysers[5] = {"fft", "fft", "f0", "fft", "tenv"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(kinds[i]);
    EXPECT_EQ(p.vectors[std::size_t(i)].kind, kinds[i]);
    Parsed parsed(p.vectors[std::size_t(i)].args);
    ASSERT_EQ(parsed.error, "");
    // Every post-processor reads whole FFT frames.
    EXPECT_EQ(parsed.g->mInputKind, 1);
    // The frame input takes the place of the memory input and the raw FFT, which the front end
    // runs once for all five.
    EXPECT_EQ(patchOf(p.vectors[std::size_t(i)].args),
              (Strings{"ica-specdata", analysers[i], "oca-data-mem"}));
  }
  // The front end: samples from memory, the raw FFT and its frames out,
  // with the hop it was given.
  Parsed front(p.frontEnd);
  ASSERT_EQ(front.error, "");
  EXPECT_EQ(front.g->mAnalysisParams[0].mAnalysisType, "raw");
  EXPECT_EQ(front.g->mRawSpectrumRequest[0], 28);
  EXPECT_EQ(front.g->mInputKind, 0);
  // The front end steps by a whole 224 samples, whereas the single vectors above keep their
  // fractional hop.
  EXPECT_DOUBLE_EQ(front.g->mChannelParams[0].mStepSamples, 224);
  EXPECT_EQ(patchOf(p.frontEnd), (Strings{"ica-num-mem", "raw-fft", "oca-data-mem"}));

  // The resampler: a sound road with the transposition flag.
  const Strings r = trn_internal::resampleArgs(1, 128, 44100, 22050, 50);
  Parsed res(r);
  ASSERT_EQ(res.error, "");
  EXPECT_TRUE(res.g->mTransposition);
  // With no analysis active, the patch has no FFT and ends in the sample output instead of the
  // frame output.
  EXPECT_FALSE(res.g->mAnalysisParams[0].mActive);
  // The last argument of resampleArgs, 50, arrives here.
  EXPECT_DOUBLE_EQ(res.g->mParams.mResS, 50);
  EXPECT_EQ(patchOf(r), (Strings{"ica-num-mem", "resampler", "ocanal-mem"}));
}

} // namespace
