// The engine state: defaults of the records, the shared window tables,
// reset and the delay of a graph without analyser, synthesiser or resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tornel/kernel/trn.h"

namespace {

TEST(Globals, Defaults)
{
  // The name passed here is not looked at by any check below.
  Globals g(5, "ignored");
  const Parametres &p = g.mParams;
  const ParametresCanal &c0 = g.mChannelParams[0], &c1 = g.mChannelParams[1];
  const ParametresAnalyseur &a = g.mAnalysisParams[1];
  const ParametresOcanalSon &o = g.mOutputRequest;
  // Integers and floats are converted to double so that one loop can compare them all; the text
  // names the row that fails.
  struct Case {
    const char *what;
    double got, want;
  } cases[] = {
      {"thread limit", double(p.mNumThreadLimit), 1},
      {"mixer code", double(p.mMixerCode), 768},
      {"delay divisor", double(p.mDelayDivisor), 0},
      {"int 3", double(g.mInt3), 3},
      {"out format", double(g.mOutFormat), 0},
      {"int 9", double(g.mTemplateMode), 9},
      {"int -1", double(g.mOKValue), -1},
      {"float 1", double(g.mFloat1), 1},
      {"input 1 size", double(c0.mWindowSamples), 1024},
      {"input 2 size", double(c1.mWindowSamples), 0},
      {"input 2 index", double(c1.mTrack), 1},
      {"end time", c0.mEndTime, std::ldexp(1.0, 62)},
      {"value 32", c0.mStepSamples, 32},
      {"start", c0.mSampleRate, -1},
      {"float 4", double(c0.mFloat1), 4},
      {"float 0.5", double(c0.mFloat2), 0.5},
      {"analysis 256", double(a.mEncoding), 256},
      {"analysis 12000", double(a.mFloats[12]), 12000},
      {"analysis 260", double(a.mInts[4]), 260},
      {"analysis 700", a.mDoubles[2], 700},
      {"trans limit", double(a.mTransLimit), 0},
      {"sample size", double(o.mSampleSize), 2},
      {"sample code", double(o.mSampleCode), 1},
      {"output int", double(o.mInt), -1},
      {"window steps", double(g.mWindowTable[0].mNumSteps), 10},
      {"combine mode", double(g.mCombineMode[1]), 0},
  };
  for (const Case &k : cases)
    EXPECT_EQ(k.got, k.want) << k.what;
  EXPECT_EQ(p.mOutName, "stdout");
  EXPECT_EQ(p.mMixerType, "cross");
  EXPECT_EQ(p.mAmpliType, "gainfollow");
  EXPECT_TRUE(p.mCrossMixFile.empty());
  EXPECT_EQ(c0.mInName, "stdin");
  EXPECT_TRUE(c1.mInName.empty());
  EXPECT_EQ(c0.mWindowKind, "num");
  EXPECT_EQ(a.mAnalysisType, "fft");
  EXPECT_EQ(a.mWindowName, "hanning");
  EXPECT_FALSE(a.mActive);
  EXPECT_EQ(o.mOutName, "stdout");
  EXPECT_EQ(g.mOutSampleType, 'f');
  EXPECT_TRUE(g.mVufBpf[0].mZeroGaps && g.mVufBpf[1].mZeroGaps);
  EXPECT_FALSE(g.mShuttingDown.load() || g.mWindowsReady[0].load() || g.mWindowsReady[1].load());
  EXPECT_TRUE(g.mFeatures[0] && g.mFeatures[3]);
  EXPECT_TRUE(g.mPatches.empty());
  EXPECT_EQ(g.mCurrentPatch, nullptr);
  // What the input and output channels read and write.
  EXPECT_FALSE(g.mVufBpf[0].mZeroGaps == false || g.mF0Bpf[0].mZeroGaps ||
               g.mF0InterpBpf[1].mZeroGaps);
  // Each channel record points at the input channel list of the same index in the same Globals,
  // and that list starts empty.
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(g.mChannelParams[t].mChannelList, &g.mInputChannels[t]);
    EXPECT_TRUE(g.mInputChannels[t].empty());
    EXPECT_EQ(g.mWindowLengths[t].size(), 0);
  }
  const Globals::OSControl &os = g.mOSControl;
  // While the standard flags are set, analysis() and synthesis() give the standard values, 8 and
  // -1 here. The start values of -1 count as not set.
  EXPECT_TRUE(os.mAnaUseStandard && os.mSynUseStandard);
  EXPECT_EQ(os.analysis(), 8.0);
  EXPECT_EQ(os.synthesis(), -1.0);
  EXPECT_EQ(os.mAnaStart, -1.0);
  EXPECT_EQ(os.mSynStart, -1.0);
  EXPECT_EQ(g.mSynthSkipOS, -1.0);
  EXPECT_EQ(g.mInputEndTime, std::ldexp(1.0, 62));
  EXPECT_EQ(g.mStartTimeRef, nullptr);
  EXPECT_EQ(g.mUserData.size(), 0);
  EXPECT_FALSE(g.mDataOutputReady || g.mNegativeVuf || g.mFullDataFrameOutput);
  EXPECT_EQ(g.mSpectrumOutputMode + g.mTransientOutput + g.mNumMemInputChannels, 0);
  EXPECT_EQ(g.mPitchModulation.mFreqMin + g.mEnvModulation.mPeriod, 0.0);
  EXPECT_TRUE(c0.mReadWindows && c0.mDerivedHop && c0.mFirstWindowCentred);
  EXPECT_FALSE(c0.mSyncParamChange || c0.mKeepMultiChannel || c0.mFirstWindowAtStart ||
               c0.mSingleChannel);
  EXPECT_EQ(c0.mNumSubSegs, 1);
  EXPECT_EQ(c0.mStepSeconds + c0.mFftLengthSamples + c0.mFftLengthSeconds + c0.mProgressPeriod,
            0.0);
  EXPECT_EQ(a.mFftSize + a.mFftOversampling, 0);
}

// The start-up values are taken only when set and different from the
// standard ones; a flag once cleared stays clear.
TEST(Globals, StartUpOversampling)
{
  // With standards of 8 and 2, a start value of 4 clears the analysis flag and 3 clears the
  // synthesis flag. The values 8 and 2 equal their standards, and -1 and 0 count as not set, so
  // those leave the flags as they were.
  struct Case {
    double anaStart, synStart;
    bool anaStandard, synStandard;
  } cases[] = {{4, -1, false, true}, {8, 3, true, false}, {-1, 2, true, true}, {0, 0, true, true}};
  for (const Case &k : cases) {
    Globals g;
    g.mOSControl.mSynStandard = 2;
    g.mOSControl.mAnaStart = k.anaStart;
    g.mOSControl.mSynStart = k.synStart;
    g.mOSControl.useStartOS();
    EXPECT_EQ(g.mOSControl.mAnaUseStandard, k.anaStandard) << k.anaStart;
    EXPECT_EQ(g.mOSControl.mSynUseStandard, k.synStandard) << k.synStart;
    EXPECT_EQ(g.mOSControl.analysis(), k.anaStandard ? 8.0 : k.anaStart);
  }
  Globals g;
  // No start value is given here, so useStartOS has no reason to touch the flag, and it must not
  // set it again either.
  g.mOSControl.mAnaUseStandard = false;
  g.mOSControl.useStartOS();
  EXPECT_FALSE(g.mOSControl.mAnaUseStandard);
  // Two patches (one per channel): armed the same way.
  Module_Patch a, b;
  g.mPatches = {&a, &b};
  g.mOSControl.mSynStart = 4;
  g.mOSControl.useStartOS();
  EXPECT_FALSE(g.mOSControl.mSynUseStandard);
  EXPECT_EQ(g.mOSControl.synthesis(), 4.0);
  // The list holds pointers to the local patches, which are destroyed before g, so it is emptied
  // first.
  g.mPatches.clear();
}

// Replaces the window size curve of one slot by two points, so the size runs between two values
// given in seconds. The old points must be cleared first, or they would widen the range that
// initWindows sees.
void setWindowSizes(Globals &g, int slot, double from, double to)
{
  BPF &f = g.mBreakPoints[slot == 0 ? BP_WINSIZE_0 : BP_WINSIZE_1];
  f.clear();
  f.push_back(0.0, from);
  f.push_back(1.0, to);
}

TEST(Globals, WindowTableFrom10To40Ms)
{
  Globals g;
  setWindowSizes(g, 0, 0.010, 0.040);
  // The shortest window is 0.010 * 44100 = 441 samples, made even as 442; the longest is 0.040 *
  // 44100 = 1764, even already. Ten steps between them give eleven windows.
  g.initWindows(0, 44100);
  ASSERT_TRUE(g.mWindowsReady[0].load());
  EXPECT_EQ(g.mWindowTable[0].mMaxLength, 1764);
  EXPECT_EQ(g.mWindowTable[0].mMinLength, 442);
  const std::vector<SWindow> &w = g.mWindows[0];
  ASSERT_EQ(w.size(), 11u);
  EXPECT_EQ(g.mWindowIndex[0].size(), 11u);
  ASSERT_EQ(g.mWindowLengths[0].size(), 11);
  for (int k = 0; k < 11; ++k)
    EXPECT_EQ(g.mWindowLengths[0][k], w[static_cast<std::size_t>(k)].size()) << k;
  EXPECT_EQ(w.front().size(), 442);
  EXPECT_EQ(w.back().size(), 1764);
  // Lengths grow geometrically from 442 to 1764, each made even.
  const double ratio = std::pow(1764.0 / 442.0, 0.1);
  // The ratio is about 1.148, so the second window should be near 507.6 samples, and 508 is the
  // one even length within the tolerance. The margin of 1.5 leaves room for rounding to a whole
  // and then an even number.
  for (std::size_t k = 0; k < w.size(); ++k) {
    EXPECT_EQ(w[k].size() % 2, 0) << k;
    EXPECT_EQ(w[k].mWin.size(), w[k].size());
    EXPECT_NEAR(w[k].size(), 442 * std::pow(ratio, double(k)), 1.5) << k;
    if (k > 0) {
      EXPECT_GT(w[k].size(), w[k - 1].size());
    }
  }
  // The hanning shape: 0 at both ends, 1 at the centre of an odd length.
  EXPECT_EQ(w[0].mWin[0], 0.0f);
  EXPECT_NEAR(w[0].mWin[441], 0.0f, 1e-7);
  // Built once: a second call changes nothing.
  const SWindow *before = w.data();
  // Sizes of 1 and 2 ms would need a quite different table, so an unchanged pointer shows that the
  // ready flag ended the call before any rebuilding. A new curve therefore has no effect once the
  // slot is ready.
  setWindowSizes(g, 0, 0.001, 0.002);
  g.initWindows(0, 44100);
  EXPECT_EQ(g.mWindows[0].data(), before);
  // Each slot has its own flag; building slot 0 leaves slot 1 unbuilt.
  EXPECT_FALSE(g.mWindowsReady[1].load());
}

TEST(Globals, ConstantWindowSizeGivesOneWindow)
{
  Globals g;
  g.mBreakPoints[BP_WINSIZE_1].clear();
  // A single point means that the shortest and longest sizes are equal, so there is nothing to
  // step through and one window is enough: 0.02 * 48000 = 960 samples. The shape comes from the
  // analysis parameters of the same slot.
  g.mBreakPoints[BP_WINSIZE_1].push_back(0.0, 0.02);
  g.mAnalysisParams[1].mWindowName = "blackman";
  g.initWindows(1, 48000);
  ASSERT_EQ(g.mWindows[1].size(), 1u);
  EXPECT_EQ(g.mWindows[1][0].size(), 960);
  EXPECT_EQ(g.mWindows[1][0].mType, 6);
}

TEST(Globals, WindowSizesRefused)
{
  // A size of 0.00001 s at 44100 Hz is 0.441 samples, below one. A size that is not a number gets
  // the same message, which a plain test for "less than one" would miss, since comparisons with
  // NaN are false. At the other end, 400 s gives 17640000 samples, an infinite rate gives no
  // finite length, and the last row exceeds the bound by a single sample.
  struct Case {
    double from, to, rate;
    const char *text;
  } cases[] = {
      {0.00001, 0.04, 44100, "window size of less then a sample requested"},
      {0.00001, 0.00002, 44100, "window size of less then a sample requested"},
      {std::nan(""), 0.04, 44100, "window size of less then a sample requested"},
      {0.01, 400.0, 44100, "window size too large"},
      {0.01, 0.04, std::numeric_limits<double>::infinity(), "window size too large"},
      {1.0, 1.0, Globals::kMaxWindowLength + 1.0, "window size too large"},
  };
  for (const Case &c : cases) {
    Globals g;
    setWindowSizes(g, 0, c.from, c.to);
    try {
      g.initWindows(0, c.rate);
      // Reached only when initWindows returns instead of throwing.
      ADD_FAILURE() << c.from << " " << c.to;
    } catch (const trn_2_103_6::ParameterError &e) {
      // The prefix and the message are joined without a space or colon.
      EXPECT_EQ(std::string(e.what()),
                std::string("Tornel::Parameter Error::Globals::initWindows") + c.text);
    }
    // A refused size must leave the slot as if never started: with the flag set, later calls would
    // take an empty table for a finished one.
    EXPECT_FALSE(g.mWindowsReady[0].load());
    EXPECT_TRUE(g.mWindows[0].empty());
    // The mutex was released: a sound table builds afterwards.
    setWindowSizes(g, 0, 0.01, 0.01);
    g.initWindows(0, 44100);
    EXPECT_EQ(g.mWindows[0].size(), 1u);
  }
  {
    // The bound itself is a sound length.
    Globals g;
    // One second at a rate of kMaxWindowLength gives exactly that many samples, so the limit is
    // inclusive.
    setWindowSizes(g, 0, 1.0, 1.0);
    g.initWindows(0, Globals::kMaxWindowLength);
    ASSERT_EQ(g.mWindows[0].size(), 1u);
    EXPECT_EQ(g.mWindows[0][0].size(), Globals::kMaxWindowLength);
  }
  Globals g; // the defaults are -1 s
  EXPECT_THROW(g.initWindows(0, 44100), trn_2_103_6::ParameterError);
  // Only slots 0 and 1 exist. A wrong slot is an internal error, unlike a wrong size, which is a
  // parameter error.
  EXPECT_THROW(g.initWindows(2, 44100), trn_2_103_6::InternalError);
}

TEST(Globals, EightThreadsBuildOneTable)
{
  // A fresh Globals in each round gives the threads a new unbuilt table to compete for; a single
  // round could easily pass by luck of timing.
  for (int round = 0; round < 20; ++round) {
    Globals g;
    setWindowSizes(g, 0, 0.010, 0.040);
    const SWindow *seen[8] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&g, &seen, i] {
        // Each thread notes the table address right after its own call returns, so a call that
        // came back before the table was in place would leave a different pointer. Each thread
        // writes its own element of seen, so that array needs no lock.
        g.initWindows(0, 44100);
        seen[i] = g.mWindows[0].data();
      });
    // The results may be read only after all threads have ended.
    for (std::thread &t : threads)
      t.join();
    for (const SWindow *s : seen)
      EXPECT_EQ(s, g.mWindows[0].data());
    EXPECT_EQ(g.mWindows[0].size(), 11u);
  }
}

TEST(SWindow, CopyIsDeep)
{
  SWindow w;
  w.init("hamming", 8, 0.0f);
  SWindow c(w);
  // The original is changed after the copy is made, so the copy would change too if the two shared
  // their arrays. A hamming window starts at 0.54 - 0.46 = 0.08, which the copy must still hold.
  w.mWin[0] = 7.0f;
  w.mDWin[1] = 0.0f;
  w.mTWin[1] = 0.0f;
  EXPECT_EQ(c.mType, 3);
  EXPECT_STREQ(c.mName, "hamming");
  EXPECT_EQ(c.size(), 8);
  EXPECT_EQ(c.mInvSum, w.mInvSum);
  EXPECT_EQ(c.mInvEnergy, w.mInvEnergy);
  EXPECT_NEAR(c.mWin[0], 0.08f, 1e-7);
  EXPECT_NE(c.mDWin[1], 0.0f);
  EXPECT_NE(c.mTWin[1], 0.0f);
}

TEST(SWindow, NamesAndKinds)
{
  // Index 3 is checked apart as "hamming", so its null here is just a gap; the null at index 4
  // means that this kind has no name.
  const char *names[] = {"rectangular", "triangular", "hanning",  nullptr,
                         nullptr,       "kaiser",     "blackman", "exactblackman"};
  for (int k = 0; k < 8; ++k) {
    const char *n = SWindow::getWindowName(k);
    if (k == 3)
      EXPECT_STREQ(n, "hamming");
    else if (!names[k])
      EXPECT_EQ(n, nullptr);
    else
      EXPECT_STREQ(n, names[k]);
  }
  EXPECT_EQ(SWindow::getWindowName(-1), nullptr);
  EXPECT_EQ(SWindow::getWindowName(8), nullptr);
  // Several names may lead to one kind, as "rectangle" and "rect" do, while getWindowName(0) gives
  // "rectangular". Case matters, so "Hanning" is unknown, and unknown, empty and null names all
  // give -1.
  const std::pair<const char *, int> kinds[] = {
      {"rectangle", 0}, {"rect", 0},     {"triangle", 1}, {"exactblackman", 7},
      {"kaiser", 5},    {"Hanning", -1}, {"", -1}};
  for (const auto &k : kinds)
    EXPECT_EQ(SWindow::getWindowType(k.first), k.second) << k.first;
  EXPECT_EQ(SWindow::getWindowType(nullptr), -1);
}

// The smallest module that can stand in a patch: it processes nothing and counts its resets, so a
// test can tell that reset reached each module exactly once.
class CountingModule : public Module {
public:
  CountingModule(Globals *g, int type) : Module("counting module", g, type, 0) {}
  int run(bool) override { return 0; }
  void reset() override { ++mResets; }
  int mResets = 0;
};

TEST(Globals, ResetKeepsTheGraph)
{
  Globals g;
  auto *m1 = new CountingModule(&g, 300);
  auto *m2 = new CountingModule(&g, 301);
  Module_Patch *p = new_patch(m1);
  push_module(p, m2);
  g.mPatches.push_back(p);
  g.mNumChannels = 1;
  g.mParts.resize(2);
  // From here to the call of reset the run state is moved away from its starting values, so that a
  // member reset overlooks would show.
  g.mParts[0].mStates.resize(1);
  g.mParts[0].mStates[0].mLastResult = 4;
  g.mParts[0].mStates[0].mStack1.push_back(p->mModules.begin());
  // Three entries go in and one must remain: this stack restarts with a single entry, while
  // mStack1 restarts empty.
  g.mParts[0].mStates[0].mStack2.assign(3, p->mModules.begin());
  g.mParts[0].mState = 2;
  g.mParts[1].mHead = true;
  g.mParts[1].mState = -1;
  g.mInputRing[0].assign(16, 1.5f);
  g.mInputRing[1].assign(4, -1.0f);
  g.mPrefilling[1] = true;
  g.mWrapCount[0] = 3;
  g.mFramesIn = 99;
  g.mEndOfInput = true;
  g.mShuttingDown = true;
  g.mRunOutputCount = 5;

  g.reset();
  EXPECT_EQ(g.mPatches.size(), 1u);
  EXPECT_EQ(p->mModules.size(), 2u);
  EXPECT_EQ(m1->mResets, 1);
  EXPECT_EQ(m2->mResets, 1);
  // The rings keep their lengths, 16 and 4, and only their contents go to zero, so they need not
  // be set up again before the next run.
  EXPECT_EQ(g.mInputRing[0], std::vector<float>(16, 0.0f));
  EXPECT_EQ(g.mInputRing[1], std::vector<float>(4, 0.0f));
  EXPECT_FALSE(g.mPrefilling[1] || g.mEndOfInput.load() || g.mShuttingDown.load());
  EXPECT_EQ(g.mWrapCount[0], 0);
  EXPECT_EQ(g.mFramesIn, 0);
  const PatchState &st = g.mParts[0].mStates[0];
  EXPECT_EQ(st.mLastResult, 0);
  EXPECT_TRUE(st.mStack1.empty());
  EXPECT_EQ(st.mStack2.size(), 1u);
  // Part 0 becomes the head and part 1 loses that mark, the reverse of what was set above.
  EXPECT_TRUE(g.mParts[0].mHead);
  EXPECT_FALSE(g.mParts[1].mHead);
  EXPECT_EQ(g.mParts[0].mState, 0);
  EXPECT_EQ(g.mParts[1].mState, 0);
  EXPECT_EQ(g.mRunOutputCount, 0);
  // The stacks hold iterators into the module list of p, so they have to go before p does.
  g.mParts.clear();
  delete p;
}

TEST(Globals, NoDelayWithoutAnalyserSynthesiserOrResampler)
{
  Globals g;
  setWindowSizes(g, 0, 0.010, 0.040);
  // A window table and a changed oversampling are in place, so the zero delay below comes from the
  // module types in the patch and not from missing settings.
  g.initWindows(0, 44100);
  g.mOSControl.mAnaStandard = 4;
  Module_Patch *p = new_patch(new CountingModule(&g, 300));
  g.mPatches.push_back(p);
  // Starts at -1 so that the zero read later proves that getMaxDelay wrote to it.
  double resamplerPart = -1;
  EXPECT_EQ(g.getMaxDelay(1200, 1.0, false, resamplerPart), 0);
  EXPECT_EQ(resamplerPart, 0);
  // A negative first argument and the other flag value must not produce a delay either.
  EXPECT_EQ(g.getMaxDelay(-700, 2.0, true, resamplerPart), 0);
  // The pointer is taken out of the list before its patch is deleted.
  g.mPatches.clear();
  delete p;
}

} // namespace
