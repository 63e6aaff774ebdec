// The filter passes of the patch builder: time-domain filters first, then
// the spectral filters (only the last one told so, a single one at the head
// switching the combination), frequency shifts last; refusals by name.
#include <gtest/gtest.h>

#include "road.h"
#include "road_frames.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/factory_table.h"
#include "tornel/kernel/patch.h"
#include "tornel/lib/trnlib.h"
#include "tornel/options/leccmd.h"
#include "tornel/util/factories.h"

namespace {

using namespace trn_2_103_6;
using trntest::lastError;
using Strings = std::vector<std::string>;

// What a filter factory was called with.
struct FilterCall {
  std::string name;
  std::string file;
  bool isLast;
  int combine;
  int track;
};

std::vector<FilterCall> &calls()
{
  static std::vector<FilterCall> c;
  return c;
}

template <const char *Name>
Module *transferFilter(ParametresFiltre *p, std::vector<APTransfer> &, bool &, bool isLast,
                       Combine_Mode mode, bool, Globals *g, int ch, int track)
{
  calls().push_back({Name, p->mFile, isLast, int(mode), track});
  return new trntest::TestPass(Name, g, ch, track, 0);
}

template <const char *Name>
Module *simpleFilter(ParametresFiltre *p, bool, Globals *g, int ch, int track)
{
  calls().push_back({Name, p->mFile, false, -1, track});
  return new trntest::TestPass(Name, g, ch, track, 0);
}

constexpr char kBande[] = "bande", kAr[] = "ar", kSurface[] = "surface", kClip[] = "clip",
               kSub[] = "sub", kFshift[] = "fshift";

// The segmentation vector with `extra` before its last element.
std::vector<std::string> vectorWith(const Strings &extra)
{
  Strings v = {"trn",  "-nmt",  "-numC", "1",   "-M2205",     "-Np1", "-R44100", "-oversamp",
               "9.97", "-Imem", "-A",    "-D1", "-vu_errlev", "@0@",  "-P0"};
  v.insert(v.end(), extra.begin(), extra.end());
  v.push_back("--data_frame");
  return v;
}

struct Engine {
  P_handle *h = nullptr;
  bool failed = true;
  explicit Engine(const Strings &args)
  {
    std::vector<const char *> argv;
    for (const std::string &a : args)
      argv.push_back(a.c_str());
    calls().clear();
    failed = trninit(int(argv.size()), argv.data(), &h, 0, 0);
  }
  ~Engine() { shutdown(h); }
  Globals &g() { return *static_cast<Globals *>(h); }
  Strings modules()
  {
    Strings names;
    for (const auto &m : g().mPatches.at(0)->mModules)
      names.push_back(m->mName);
    return names;
  }
};

class Filters : public ::testing::Test {
protected:
  void SetUp() override
  {
    trntest::roadInit();
    calls().clear(); // what the tests before this one built
    saved = trn_internal::gTRNFactories;
    trntest::installTestModules();
    trn_internal::TRNFactoryTable &t = trn_internal::gTRNFactories;
    t.bande = transferFilter<kBande>;
    t.ar = transferFilter<kAr>;
    t.surface = transferFilter<kSurface>;
    t.clipping = simpleFilter<kClip>;
    t.subtract = simpleFilter<kSub>;
    t.fshift = simpleFilter<kFshift>;
  }
  void TearDown() override { trn_internal::gTRNFactories = saved; }
  trn_internal::TRNFactoryTable saved;
};

TEST_F(Filters, PassesOrderAndCombination)
{
  struct Case {
    Strings options;
    Strings order;    // the filters in the patch
    Strings lastOnes; // the filters told they are the last spectral one
    int combine;      // combine mode of input 1 afterwards
  } cases[] = {
      // A single spectral filter at the head replaces the combination.
      {{"-Fbande", "a"}, {"bande"}, {"bande"}, 2},
      // Two: only the second is the last; the mode stays.
      {{"-Fbande", "a", "-Far", "b"}, {"bande", "ar"}, {"ar"}, 0},
      // ar, surface and comgab keep the mode even alone.
      {{"-Far", "a"}, {"ar"}, {"ar"}, 0},
      {{"-Fsurface", "a"}, {"surface"}, {"surface"}, 0},
      // Time-domain filters first, frequency shifts last; the spectral
      // filter at position 1 is not single.
      {{"-Ffshift", "-5", "-Fbande", "a", "-Fclip", "c"},
       {"clip", "bande", "fshift"},
       {"bande"},
       0},
      {{"-Fsub", "s"}, {"sub"}, {}, 0},
      // Two of one kind: the second is the last.
      {{"-Fbande", "a", "-Fbande", "b"}, {"bande", "bande"}, {"bande"}, 0},
  };
  for (const Case &k : cases) {
    Engine e(vectorWith(k.options));
    ASSERT_FALSE(e.failed) << k.options[0] << ": " << lastError();
    Strings filters, last;
    for (const FilterCall &c : calls()) {
      filters.push_back(c.name);
      EXPECT_EQ(c.track, 0);
      if (c.isLast)
        last.push_back(c.name);
    }
    EXPECT_EQ(filters, k.order) << k.options[0];
    EXPECT_EQ(last, k.lastOnes) << k.options[0];
    EXPECT_EQ(e.g().mCombineMode[0], k.combine) << k.options[0];
    // In the patch after the analyser, before the output.
    Strings want = {"ica-num-mem", "raw-fft", "fft"};
    want.insert(want.end(), k.order.begin(), k.order.end());
    want.push_back("oca-data-mem");
    EXPECT_EQ(e.modules(), want) << k.options[0];
  }
  // The combine mode each spectral filter received is the one of its time.
  Engine e(vectorWith({"-Fbande", "a"}));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].combine, 2);
  EXPECT_EQ(calls()[0].file, "a");
}

TEST_F(Filters, KindsWithoutAModuleRefuseByName)
{
  struct Case {
    Strings options;
    std::string error;
  } cases[] = {
      // The refusing factories this engine offers in place of the filters.
      {{"-Fgabarit", "g"},
       "Tornel::InternalError::gabarit filter is not available in this version of Tornel!\n"},
      {{"-Fvconv", "v"},
       "Tornel::InternalError::Voice conversion filter is not available in this version of "
       "Tornel!\n"},
      {{"-Fdenoise", "d"},
       "Tornel::InternalError::denoise filter is not available in this version of Tornel!\n"},
  };
  for (const Case &k : cases) {
    Engine e(vectorWith(k.options));
    EXPECT_TRUE(e.failed) << k.options[0];
    EXPECT_EQ(e.h, nullptr);
    EXPECT_EQ(lastError(), k.error);
  }
  // An empty entry: the refusal of a kind not built yet.
  trn_internal::gTRNFactories.bande = nullptr;
  Engine e(vectorWith({"-Fbande", "a"}));
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(lastError(), "Tornel::InternalError::new_bande not built yet\n");
}

TEST_F(Filters, DefaultEntriesRefuseWithTheirTexts)
{
  trn_internal::gTRNFactories = saved;
  trntest::installTestModules();
  Engine e(vectorWith({"-Fclip", "c", "-Fbande", "a"}));
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(lastError(),
            "Tornel::InternalError::clipping filter is not available in this version of Tornel!\n");
}

// A multiplying mixer that passes input 1 on.
class TestMixer : public Module_Mixer {
public:
  TestMixer(Globals *g, int ch) : Module_Mixer("mul", g, 0x302, ch) {}
  int run(bool) override { return 0; }
};

Module *makeMixer(Globals *g, const char *, Parametres *, int ch)
{
  return new TestMixer(g, ch);
}

// The builder on one channel with a second memory input (its options are
// not parsed yet): input 1 from the vector, input 2 made like it.
struct TwoInputs {
  Globals g;
  trn_internal::Patch2State p2;
  explicit TwoInputs(std::vector<ParametresFiltre> filters2, double rate2 = 44100)
  {
    const trntest::Args a = {"trn",   "-nmt", "-numC", "1",   "-M256",       "-R44100",
                             "-Imem", "-A",   "-D1",   "-P0", "--data_frame"};
    EXPECT_FALSE(leccmd(a.argc(), a.argv(), &g, false));
    checkpar(&g);
    g.mSecondInput = 1;
    ParametresCanal &c2 = g.mChannelParams[1];
    c2.mChannelType = "num-mem";
    c2.mInName = "-";
    c2.mSampleRate = rate2;
    c2.mWindowSamples = 256;
    c2.mStepSamples = 32;
    g.mAnalysisParams[1].mAnalysisType = "fft";
    g.mAnalysisParams[1].mNumChannels = g.mAnalysisParams[0].mNumChannels;
    g.mParams.mMixerCode = 0x302;
    g.mFilters2 = std::move(filters2);
  }
  ~TwoInputs()
  {
    delete p2.patch;
    delete g.mCurrentPatch;
  }
  void build() { trn_internal::build_channel_patch(&g, 0, p2); }
  Strings modules()
  {
    Strings names;
    for (const auto &m : g.mCurrentPatch->mModules)
      names.push_back(m->mName);
    return names;
  }
};

ParametresFiltre filter(const char *name)
{
  ParametresFiltre f;
  f.mName = name;
  f.mFile = "x";
  return f;
}

TEST_F(Filters, SecondInputTakesItsOwnPasses)
{
  trn_internal::gTRNFactories.spmul = makeMixer;
  {
    TwoInputs t({filter("fshift"), filter("bande"), filter("clip")});
    t.build();
    EXPECT_EQ(t.modules(), (Strings{"ica-num-mem", "raw-fft", "fft", "ica-num-mem", "raw-fft",
                                    "fft", "clip", "bande", "fshift", "mul", "oca-data-mem"}));
    ASSERT_EQ(calls().size(), 3u);
    for (const FilterCall &c : calls())
      EXPECT_EQ(c.track, 1) << c.name;
    EXPECT_TRUE(calls()[1].isLast);
    // bande is not at the head: the combination of input 2 stays.
    EXPECT_EQ(t.g.mCombineMode[1], 0);
  }
  {
    calls().clear();
    TwoInputs t({filter("bande")});
    t.build();
    EXPECT_EQ(t.g.mCombineMode[1], 2);
    EXPECT_EQ(t.g.mCombineMode[0], 0);
  }
}

TEST_F(Filters, SecondInputRefusals)
{
  trn_internal::gTRNFactories.spmul = makeMixer;
  struct Case {
    std::vector<ParametresFiltre> filters;
    double rate2;
    std::string error;
  } cases[] = {
      // sub is a filter of input 1 only.
      {{filter("bande"), filter("sub")},
       44100,
       "Tornel::Parameter Error::TRNmain::" + trntest::text("trn:badfiltertype2")},
      {{},
       22050,
       "Tornel::Parameter Error::TRNmain::" +
           trntest::text("trn:srate_different", 44100.0, 22050.0)},
  };
  for (Case &k : cases) {
    calls().clear();
    TwoInputs t(k.filters, k.rate2);
    try {
      t.build();
      ADD_FAILURE() << "no error";
    } catch (const TRNError &e) {
      EXPECT_EQ(e.what(), k.error);
    }
    EXPECT_TRUE(calls().empty());
  }
}

Module *makeSynth(Globals *g, int ch)
{
  return new trntest::TestPass("synth", g, ch, 0, 0);
}

TEST_F(Filters, SecondInputFiltersFromTheCommandLine)
{
  trn_internal::TRNFactoryTable &t = trn_internal::gTRNFactories;
  t.spmul = makeMixer;
  t.synthetiseur = makeSynth;
  t.ocanal_mem = trntest::makeSoundOut;
  const Strings base = {"trn",   "-nmt", "-numC", "1",  "-M256", "-R44100", "-Imem",
                        "-imem", "-s-",  "-A",    "-a", "-Gmul", "-Z"};
  auto with = [&](const Strings &filters) {
    Strings v = base;
    v.insert(v.end(), filters.begin(), filters.end());
    v.push_back("--");
    return v;
  };
  {
    Engine e(with({"-Fclip", "c", "-fbande", "b"}));
    ASSERT_FALSE(e.failed) << lastError();
    EXPECT_EQ(e.modules(), (Strings{"ica-num-mem", "raw-fft", "fft", "clip", "ica-num-mem",
                                    "raw-fft", "fft", "bande", "mul", "synth", "ocanal-mem"}));
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].track, 0);
    EXPECT_EQ(calls()[1].track, 1);
    EXPECT_EQ(e.g().mCombineMode[1], 2);
  }
  Engine e(with({"-fsub", "s"}));
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(lastError(),
            "Tornel::Parameter Error::TRNmain::" + trntest::text("trn:badfiltertype2"));
}

// A sample input that is not fed from memory, so that connectors may be
// placed.
Module *makeFileLikeInput(Globals *g, ParametresCanal *p, int ch, int track)
{
  Module *m = trntest::makeInput(g, p, ch, track);
  g->mMemoryInput[track] = false;
  return m;
}

TEST_F(Filters, ConnectorBeforeTheFiltersByThreadLimit)
{
  trn_internal::gTRNFactories.canal_num_mem = makeFileLikeInput;
  trn_internal::gTRNFactories.resampler = trntest::makeResampler;
  const std::string c = "thread connector module";
  struct Case {
    int limit;
    bool transposition;
    std::vector<ParametresFiltre> filters;
    Strings modules;
  } cases[] = {
      // After the raw FFT the limit must exceed 1 (2 with resampling), before
      // the filters the limit minus the parts so far 2 (3 with resampling).
      {8, false, {filter("bande")}, {"raw-fft", c, "fft", c, "bande"}},
      {5, false, {filter("bande")}, {"raw-fft", c, "fft", c, "bande"}},
      {4, false, {filter("bande")}, {"raw-fft", c, "fft", "bande"}},
      {5, true, {filter("bande")}, {"raw-fft", c, "fft", "bande", "resampler"}},
      {6, true, {filter("bande")}, {"raw-fft", c, "fft", c, "bande", "resampler"}},
      {8, false, {}, {"raw-fft", c, "fft"}},
  };
  for (Case &k : cases) {
    Globals g;
    const trntest::Args a = {"trn",   "-nmt", "-numC", "1",   "-M256",       "-R44100",
                             "-Imem", "-A",   "-D1",   "-P0", "--data_frame"};
    ASSERT_FALSE(leccmd(a.argc(), a.argv(), &g, false));
    checkpar(&g);
    g.mParams.mNumThreadLimit = k.limit;
    g.mTransposition = k.transposition;
    g.mFilters = k.filters;
    trn_internal::Patch2State p2;
    trn_internal::build_channel_patch(&g, 0, p2);
    Strings names;
    for (const auto &m : g.mCurrentPatch->mModules)
      names.push_back(m->mName);
    Strings want = {"ica-num-mem"};
    want.insert(want.end(), k.modules.begin(), k.modules.end());
    want.push_back("oca-data-mem");
    EXPECT_EQ(names, want) << k.limit << " " << k.transposition;
    delete g.mCurrentPatch;
    g.mCurrentPatch = nullptr;
  }
}

} // namespace
