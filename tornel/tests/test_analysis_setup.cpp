// The analysis module's result mapping, the analysis frame, the peak
// processor's set-up and the FFT analyser's configuration from the record.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "road.h"
#include "tornel/analysis/AnaFrame.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"

namespace {

using trntest::text;

// An analyser that answers a fixed result and counts its calls.
class FixedAnalyser : public AnalysisMethod {
public:
  FixedAnalyser(Module_Analyseur *m, int r) : AnalysisMethod(m), result(r) {}
  void init(ParametresAnalyseur *) override {}
  // Never touches either frame, so whatever a test finds changed in mOut after run was done by the
  // module itself.
  int run_analysis(DataFrame *, DataFrame *) override
  {
    ++calls;
    return result;
  }
  // Has to run before the module does, because run writes header fields into mOut even when the
  // analyser leaves the frame alone.
  void fct_connect(Module_Analyseur *m, DataFrame *) override
  {
    m->mOut = new DataFrame(8, 2048, true);
  }
  void fct_print(Module_Analyseur *) override {}
  void reset() override { ++resets; }
  int result;
  int calls = 0;
  int resets = 0;
};

// Wires a module by hand instead of through new_fft, so no real analyser is configured. The
// globals and the input frame are declared before m, so they are still alive when the module is
// destroyed.
struct ModuleRig {
  Globals g;
  DataFrame in{8, 0x1f00, true};
  std::unique_ptr<Module_Analyseur> m;
  FixedAnalyser *a = nullptr;
  ModuleRig(int type, int result)
  {
    m.reset(new Module_Analyseur(&g.mAnalysisParams[0], &g, 0, 0, type));
    a = new FixedAnalyser(m.get(), result);
    m->mAnalysisMethod = a;
    a->fct_connect(m.get(), &in);
    m->mIn = &in;
  }
};

TEST(AnalysisModule, MapsAnalyserResults)
{
  // Each pair is the analyser's result and what run must return for it. 2 and 3 come back one
  // lower, 4 passes through, and 1 and the unlisted 7 both become 0. Only -1 also marks the output
  // frame as end of stream.
  const int cases[][2] = {{-1, -1}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 4}, {7, 0}};
  for (const auto &c : cases) {
    ModuleRig r(MT_FFT, c[0]);
    EXPECT_EQ(r.m->run(true), c[1]) << c[0];
    EXPECT_FALSE(r.m->mIsFresh);
    EXPECT_EQ(r.m->mOut->fhead.mEndOfStream, c[0] == -1);
  }
}

TEST(AnalysisModule, EndOfStreamAndOutputClearing)
{
  // An lpc module stops at an end-of-stream input; an fft module drains.
  for (int type : {MT_LPC, MT_FFT}) {
    // The stub answers 1, which maps to 0, so a -1 can only come from the module's own check of
    // the input. The call count confirms that the lpc analyser was not reached.
    ModuleRig r(type, 1);
    r.in.fhead.mEndOfStream = true;
    const int res = r.m->run(true);
    EXPECT_EQ(res, type == MT_LPC ? -1 : 0);
    EXPECT_EQ(r.a->calls, type == MT_LPC ? 0 : 1);
  }
  // An f0 module's output is zeroed before each analysis, an fft module's kept.
  for (int type : {MT_F0, MT_FFT}) {
    ModuleRig r(type, 1);
    // A marker value: the stub writes nothing, so it survives unless the module zeroes the frame.
    r.m->mOut->mBD[3] = 5.0f;
    // Differs from the expected 1 so that a factor carried over from the input would show up.
    r.in.fhead.mWinNormFact = 3.0f;
    r.m->run(true);
    EXPECT_EQ(r.m->mOut->mBD[3], type == MT_F0 ? 0.0f : 5.0f);
    EXPECT_EQ(r.m->mOut->fhead.mWinNormFact, 1.0f);
    EXPECT_EQ(r.m->mOut->mWriterType, type);
  }
}

TEST(AnalysisModule, PrintAndReset)
{
  trntest::roadInit();
  ModuleRig r(MT_FFT, 0);
  r.m->mSpecNormFlagA = true;
  r.m->mSpecNormFlagB = false;
  // Drops what set-up may have printed, so a match below can only come from print.
  trntest::captured().clear();
  r.m->print();
  EXPECT_NE(trntest::capturedText().find(LookupMessage("general:off")), std::string::npos);
  r.m->mIsFresh = false;
  r.m->reset();
  EXPECT_TRUE(r.m->mIsFresh);
  EXPECT_EQ(r.a->resets, 1);
  // No analyser was attached to this module, so reset must restore the fresh flag without one to
  // forward to.
  Module_Analyseur bare(&r.g.mAnalysisParams[0], &r.g, 0, 0, MT_FFT);
  bare.mIsFresh = false;
  bare.reset();
  EXPECT_TRUE(bare.mIsFresh);
}

// --- The analysis frame ---

void fillTransients(AnaFrame &f, float base)
{
  // Every time is offset differently from base, so swapped members are noticed: base 5 gives start
  // 5, end 6 and hold 7. The vectors are marked at a single index each, which tells a copied
  // vector from one that was merely resized.
  f.mTransStartTime = base;
  f.mTransEndTime = base + 1;
  f.mTransHoldTime = base + 2;
  f.mTransAmp.resize(3);
  f.mTransAmp[1] = base;
  f.mTransFre.resize(2);
  f.mTransSinFlags.resize(2);
  f.mTransPeakMaskB.resize(4);
  f.mTransPeakMaskB[1] = true;
  f.mPendingTransMask.resize(4);
  f.mPendingTransMask[2] = true;
  f.mNormalised = f.mTransAttack = f.mTransOver = true;
  f.mVuf = base;
  f.mVufForced = base;
  f.mTransStrength = base;
}

TEST(AnaFrame, DefaultsCopiesAndClearing)
{
  AnaFrame d;
  EXPECT_EQ(d.mTag, 3);
  EXPECT_EQ(d.mTransStartTime, 0.0);
  // This is 2^62, which a double holds exactly, so an exact comparison works.
  EXPECT_EQ(d.mTransEndTime, 4.611686018427388e18);
  EXPECT_EQ(d.mTransHoldTime, -4.611686018427388e18);
  EXPECT_FALSE(d.mHasReassT || d.mNormalised || d.mTransAttack || d.mTransAfterSilence);
  EXPECT_EQ(d.mTransAmp.size() + d.mReassT.size() + d.mTransPeakMaskB.size(), 0);

  // From itself: unchanged.
  AnaFrame a(16, 2048, false);
  fillTransients(a, 2.0f);
  // Source and target are the same object here; clearing the target before copying would lose the
  // values.
  a.assignTo(a, true);
  EXPECT_EQ(a.mTransStartTime, 2.0);

  // From a plain frame: reassignment and vuf kept, the rest cleared.
  a.initReassT(true);
  // The frame's 16 values make 8 bins, and initReassT(true) has sized both reassignment vectors to
  // that.
  a.mReassT[0] = 7;
  DataFrame plain(16, 2048, true);
  a.assignTo(plain, true);
  EXPECT_TRUE(a.mHasReassT);
  EXPECT_EQ(a.mReassT[0], 7.0f);
  EXPECT_EQ(a.mReassTDD.size(), 8);
  EXPECT_EQ(a.mVuf, 2.0f);
  EXPECT_EQ(a.mVufForced, 2.0f);
  EXPECT_EQ(a.mTransStartTime, 0.0);
  EXPECT_EQ(a.mTransEndTime, 4.611686018427388e18);
  EXPECT_FALSE(a.mNormalised || a.mTransAttack || a.mTransOver);
  EXPECT_EQ(a.mTransAmp.size(), 0);
  // Unlike mTransAmp, which is emptied, the mask keeps its 4 entries. The assertion stops the test
  // before the indexed read if that changes.
  ASSERT_EQ(a.mTransPeakMaskB.size(), 4); // zero-filled, length kept
  EXPECT_FALSE(a.mTransPeakMaskB[1].v);

  // From an AnaFrame without DD: the target's own DD stays.
  AnaFrame b(16, 2048, false);
  b.initReassT(false);
  b.mReassT[1] = 4;
  // The marker must outlive the next copy: mReassT then holds b's data while mReassTDD still holds
  // the target's earlier data.
  a.mReassTDD[0] = 9;
  a.assignTo(b, true);
  EXPECT_EQ(a.mReassT[1], 4.0f);
  EXPECT_EQ(a.mReassTDD.size(), 8);
  EXPECT_EQ(a.mReassTDD[0], 9.0f);

  // From one without reassignment into one with it: both emptied.
  AnaFrame none(16, 2048, false);
  a.assignTo(none, true);
  EXPECT_FALSE(a.mHasReassT);
  EXPECT_EQ(a.mReassT.size() + a.mReassTDD.size(), 0);

  // Copies of the transient members; vuf and strengths stay the target's.
  AnaFrame src(16, 2048, false);
  fillTransients(src, 5.0f);
  AnaFrame dst(16, 2048, false);
  dst.assignTo(src, true);
  EXPECT_EQ(dst.mTransHoldTime, 7.0);
  EXPECT_EQ(dst.mTransAmp.size(), 3);
  EXPECT_TRUE(dst.mTransPeakMaskB[1].v);
  EXPECT_TRUE(dst.mTransOver);
  // src holds 5 in both members, so 0 shows that assignTo left the target's own values in place.
  EXPECT_EQ(dst.mVuf, 0.0f);
  EXPECT_EQ(dst.mTransStrength, 0.0f);
  std::unique_ptr<DataFrame> c(src.clone());
  // The tag is checked first because the unchecked cast on the next line relies on the clone being
  // an AnaFrame.
  EXPECT_EQ(c->mTag, 3);
  EXPECT_EQ(static_cast<AnaFrame &>(*c).mTransAmp[1], 5.0f);

  // clearData keeps the mask lengths, zeroes them, empties the copies.
  src.clearData();
  EXPECT_EQ(src.mTransPeakMaskB.size(), 4);
  EXPECT_FALSE(src.mTransPeakMaskB[1].v);
  EXPECT_EQ(src.mPendingTransMask.size(), 4);
  EXPECT_FALSE(src.mPendingTransMask[2].v);
  EXPECT_EQ(src.mTransAmp.size() + src.mTransFre.size() + src.mTransSinFlags.size(), 0);

  // initReassT with DD on a valid mReassT still sizes an empty DD.
  AnaFrame r(16, 2048, false);
  r.initReassT(false);
  EXPECT_EQ(r.mReassTDD.size(), 0);
  // mReassT already has its 8 entries at this point, so returning early on that alone would leave
  // mReassTDD empty.
  r.initReassT(true);
  EXPECT_EQ(r.mReassT.size(), 8);
  EXPECT_EQ(r.mReassTDD.size(), 8);
}

TEST(AnaFrame, ConsistencyChecks)
{
  AnaFrame f(16, 2048, false);
  // Bounds 0, 3, 6 give two regions, bins 0 to 2 and bins 3 to 5. With bins 0 to 2 set, the first
  // is wholly transient and the second not at all, which is allowed. Setting bin 4 between the
  // clear bins 3 and 5 makes the second region mixed.
  f.mvTransientBins.resize(8);
  f.mvMaxPos.resize(2);
  f.mvRegionBounds.resize(3);
  f.mvRegionBounds[0] = 0;
  f.mvRegionBounds[1] = 3;
  f.mvRegionBounds[2] = 6;
  for (int b = 0; b < 3; ++b)
    f.mvTransientBins[b] = true;
  EXPECT_NO_THROW(f.checkTransEncoding("all or none"));
  f.mvTransientBins[4] = true;
  EXPECT_THROW(f.checkTransEncoding("mixed"), trn_2_103_6::InternalError);
  // The last index lies below the first, so no region is examined and the still mixed bin 4 goes
  // unreported.
  EXPECT_NO_THROW(f.checkTransEncoding("empty range", dorix::Range<int>(5, 4)));

  dorix::DoriXVectorDC<dorix::BoolEl> none;
  dorix::DoriXVectorDC<signed char> good(4), bad(2);
  // The good sequence reaches -1 by way of 0, while the bad one goes from 3 straight to -1.
  good[0] = 3, good[1] = 0, good[2] = -1, good[3] = -2;
  bad[0] = 3, bad[1] = -1;
  EXPECT_NO_THROW(check_phase_coding("good", good, none));
  EXPECT_THROW(check_phase_coding("bad", bad, none), trn_2_103_6::KernelExit);
}

// --- The peak processor ---

TEST(PeakProcessor, RelaxationAndSizes)
{
  trntest::roadInit();
  struct Case {
    const char *relax;
    bool preserve;
    bool relaxActive;
    bool toActive;
    int relaxLen;
    int factorLen;
  };
  // 513 is 1024 / 2 + 1, the bins of a 1024-point spectrum. mTdRelaxTo is set in every row, yet it
  // becomes active only together with mTdRelax. Without mPSwitch both lengths stay 0 even though
  // relaxation is active.
  const Case cases[] = {
      {"-1", true, false, false, 0, 513},
      {"0", true, true, true, 513, 513},
      {"0", false, true, true, 0, 0},
      {"", true, false, false, 0, 513},
  };
  for (const Case &c : cases) {
    Globals g;
    ParametresAnalyseur p;
    p.mTdRelax = c.relax;
    p.mTdRelaxTo = "0.5";
    p.mPSwitch = c.preserve;
    p.mPdMinMax = 3.0;
    p.mVuRepSet = {2.0f, 3.0f};
    PeakProcessor pp(&g, p, 0, 0);
    EXPECT_EQ(pp.mTrRelax.mBound, c.relaxActive) << c.relax;
    EXPECT_EQ(pp.mTrRelaxTo.mBound, c.toActive) << c.relax;
    EXPECT_TRUE(pp.mTrAmpFac.mBound);
    EXPECT_EQ(pp.mPeakReplaceLim, 3.0f);
    ASSERT_EQ(pp.mForcedHarmonics.size(), 2);
    EXPECT_EQ(pp.mForcedHarmonics[1], 3.0f);
    pp.setSize(1024, 44100);
    EXPECT_EQ(pp.mTransientAmp.size(), c.relaxLen);
    EXPECT_EQ(pp.mRemixDecay.size(), c.relaxLen);
    EXPECT_EQ(pp.mRemixFactors.size(), c.factorLen);
    EXPECT_EQ(pp.mBinFlags.size(), 1024);
    EXPECT_FLOAT_EQ(pp.mBinHz, 44100.0f / 1024);
    // A second setSize keeps the lengths and zeroes the bytes again.
    pp.mBinFlags[7] = 1;
    pp.mPeakCplx.resize(3);
    pp.setSize(1024, 44100);
    EXPECT_EQ(pp.mBinFlags.size(), 1024);
    EXPECT_EQ(pp.mBinFlags[7], 0);
    EXPECT_EQ(pp.mRemixFactors.size(), c.factorLen);
    // Looks at the reserved room rather than the length: setSize must leave space for all 513 bins
    // although the vector was just cut to 3.
    EXPECT_GE(pp.mPeakCplx.storage->capacity(), 513u);
    // reset zeroes the state and empties the complex work vector.
    if (c.factorLen)
      pp.mRemixFactors[4] = 2;
    pp.mRemixJustReset = false;
    pp.reset();
    // The third row has no factors, so index 4 exists only in the other rows.
    if (c.factorLen) {
      EXPECT_EQ(pp.mRemixFactors[4], 0.0f);
    }
    EXPECT_EQ(pp.mRemixFactors.size(), c.factorLen);
    EXPECT_EQ(pp.mPeakCplx.size(), 0);
    EXPECT_TRUE(pp.mRemixJustReset);
  }
}

// --- The FFT analyser's configuration ---

struct FftRig {
  Globals g;
  // Refers into g, so g must stay declared before it.
  ParametresAnalyseur &p = g.mAnalysisParams[0];
  FftRig() { g.mNumChannels = 1; }
  // The analyser is configured from the record during this call, so tests must fill in the record
  // first.
  std::unique_ptr<Module_Analyseur> make()
  {
    return std::unique_ptr<Module_Analyseur>(
        static_cast<Module_Analyseur *>(new_fft(&p, &g, 0, 0)));
  }
  Fft &fft(Module_Analyseur &m) { return static_cast<Fft &>(*m.mAnalysisMethod); }
};

TEST(FftInit, FftSizes)
{
  trntest::roadInit();
  // Columns are the requested size, the size used and whether a warning is printed. 1000 rounds up
  // to 1024, and 0 and 1 are raised to the minimum of 2.
  const int cases[][3] = {{1000, 1024, 1}, {1024, 1024, 0}, {1, 2, 1}, {2, 2, 0}, {0, 2, 1}};
  for (const auto &c : cases) {
    FftRig r;
    r.p.mFftSize = c[0];
    trntest::captured().clear();
    auto m = r.make();
    EXPECT_EQ(r.fft(*m).mFftSize, c[1]) << c[0];
    const std::string warn = text("analyse-fft:notpower", c[0], c[1]);
    EXPECT_EQ(trntest::capturedText().find(warn) != std::string::npos, c[2] == 1) << c[0];
  }
  // Sizes whose doubling would overflow are refused with the range text.
  FftRig big;
  // One above the largest size the range text allows, 16777216.
  big.p.mFftSize = (1 << 24) + 1;
  try {
    big.make();
    ADD_FAILURE() << "no error";
  } catch (const trn_2_103_6::ParameterError &e) {
    EXPECT_NE(
        std::string(e.what()).find(text("leccmd:parameterrangei", 2, 1 << 24, "-N", (1 << 24) + 1)),
        std::string::npos);
  }
}

TEST(FftInit, InterChannelLists)
{
  trntest::roadInit();
  struct Case {
    int channels;
    double freq;
    std::vector<int> list;
    std::vector<int> expect; // empty with `refused`
    int refusedValue;        // the value the range text names, 0 when accepted
    int code;
  };
  // List entries count from 0 but the range text counts from 1, so entry 2 is reported as 3 and -2
  // as -1. An empty list means all channels, unless the frequency is 0. Code 2048 needs a non-zero
  // frequency and more than one channel. Since 0 marks an accepted row, a refused entry of -1,
  // which would be reported as 0, cannot be written in this table.
  const Case cases[] = {
      {2, 1200, {}, {0, 1}, 0, 2048}, {1, 1200, {}, {0}, 0, 256}, {2, 0, {}, {}, 0, 256},
      {2, 1200, {1}, {1}, 0, 2048},   {2, 1200, {2}, {}, 3, 0},   {3, 1200, {0, -2}, {}, -1, 0},
  };
  for (const Case &c : cases) {
    FftRig r;
    r.g.mNumChannels = c.channels;
    r.g.mParams.mIcpsFreq = c.freq;
    r.g.mParams.mIcpsChannels = c.list;
    if (c.refusedValue != 0) {
      try {
        r.make();
        ADD_FAILURE() << "accepted";
      } catch (const trn_2_103_6::ParameterError &e) {
        EXPECT_NE(std::string(e.what()).find(text("leccmd:parameterrangei", 1, c.channels,
                                                  "-icps channel list", c.refusedValue)),
                  std::string::npos)
            << e.what();
      }
      continue;
    }
    auto m = r.make();
    Fft &f = r.fft(*m);
    // Asserted before the loop, which indexes the expected list by the analyser's length.
    ASSERT_EQ(f.mIcpsChannels.size(), static_cast<int>(c.expect.size()));
    for (int i = 0; i < f.mIcpsChannels.size(); ++i)
      EXPECT_EQ(f.mIcpsChannels[i], c.expect[static_cast<std::size_t>(i)]);
    EXPECT_EQ(f.mOutputCode, c.code);
  }
}

TEST(FftInit, DiscreteCepstrumEndsTheRun)
{
  trntest::roadInit();
  FftRig r;
  r.p.mEnvEstimator = MT_CED;
  try {
    r.make();
    ADD_FAILURE() << "accepted";
  } catch (const trn_2_103_6::KernelExit &e) {
    // Compared with the literal wording, not a looked-up message, so rewording the error means
    // changing this test too.
    EXPECT_NE(std::string(e.what()).find(
                  "ERROR preserve envelope using discrete cepstre not yet implemented"),
              std::string::npos);
  }
}

} // namespace
