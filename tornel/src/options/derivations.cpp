// The settings the walk completes once every element is read: they depend
// on several options and on the marks the options left.
#include <algorithm>

#include "rows.h"

namespace trn_options {

namespace {

bool crossMixing(const Globals *g)
{
  // The mixer code alone is not enough, as it can be 768 without a second input.
  return g->mSecondInput != 0 && g->mParams.mMixerCode == 768;
}

// The sign of pState[0] decides: negative gives 1024, positive 2048. Zero leaves the choice to the
// mixing, where cross mixing without a transformation gives 1024 and the rest 2048.
int encodingRuleY(const Walk &w)
{
  const int s = w.pState[0];
  if (s < 0)
    return 1024;
  if (s > 0)
    return 2048;
  return crossMixing(w.g) && !w.g->mParams.mTransformation ? 1024 : 2048;
}

void frameEncodings(Walk &w)
{
  Globals *g = w.g;
  ParametresAnalyseur &a1 = g->mAnalysisParams[0];
  ParametresAnalyseur &a2 = g->mAnalysisParams[1];
  const bool freeze1 = a1.mAnalysisType == "freeze" || a1.mAnalysisType == "newfreeze";
  // If neither this condition nor the data-output case below applies, the encoding of input 1
  // keeps its earlier value.
  if (g->mParams.mTransformation || g->mChannelParams[0].mPosSynthesis || !a1.mVuRemix.empty() ||
      g->mParams.mRndForce || freeze1 || crossMixing(g)) {
    a1.mEncoding = encodingRuleY(w);
  } else if (a1.mDataOutput) {
    // Mode 4 differs from encodingRuleY at state zero, which gives 1024 here whatever the mixing.
    if (g->mTemplateMode == 4)
      a1.mEncoding = w.pState[0] > 0 ? 2048 : 1024;
    else if (g->mTemplateMode == 7)
      a1.mEncoding = encodingRuleY(w);
  }
  const bool freeze2 = a2.mAnalysisType == "freeze" || a2.mAnalysisType == "newfreeze";
  if (freeze2 || crossMixing(g)) {
    const int s = w.pState[1];
    if (s >= 0)
      a2.mEncoding = 2048;
    else
      a2.mEncoding = crossMixing(g) && (a1.mEncoding & 0x1F00) == 2048 ? 2048 : 1024;
    if (s == 0 && w.pState[0] >= 0 && g->mParams.mMixerCode == 768)
      a2.mPSwitch = a1.mPSwitch;
  }
}

void windowFunctions(Walk &w)
{
  Globals *g = w.g;
  BreakPointDesc &bp = g->mBreakPoints;
  ParametresCanal *c = g->mChannelParams;
  const BPTypeE types[2] = {BP_WINSIZE_0, BP_WINSIZE_1};
  // An input without a window function gets a constant one from its window in seconds, so the
  // maxima read below exist for both inputs.
  for (int in = 1; in >= 0; --in)
    if (!w.windowFunction[in])
      bp.initBP(types[in], c[in].mWindowSeconds);
  const double max0 = bp.readBPmaxval(BP_WINSIZE_0);
  const double max1 = bp.readBPmaxval(BP_WINSIZE_1);
  // A window in seconds overrides one in samples. Zeroing comes before the maxima, or an
  // overridden size would still count.
  if (max0 > 0)
    c[0].mWindowSamples = 0;
  if (max1 > 0)
    c[1].mWindowSamples = 0;
  const int maxSize = std::max(c[0].mWindowSamples, c[1].mWindowSamples);
  const double maxSeconds = std::max(max0, max1);
  // Both inputs get the same maxima, one per unit: 0.05 s on input 1 and 1024 samples on input 2
  // give 0.05 and 1024 to each.
  for (int in = 0; in < 2; ++in) {
    c[in].mMaxWindowSize = maxSize;
    c[in].mMaxWindowSeconds = maxSeconds;
  }
  if (g->mAnalysisParams[1].mActive && c[1].mWindowSamples == 0 && c[1].mWindowSeconds == 0) {
    c[1].mWindowSamples = c[0].mWindowSamples;
    c[1].mWindowSeconds = c[0].mWindowSeconds;
  }
}

} // namespace

// The order matters: frameEncodings needs the position marks of step 2 and reads mTransformation
// before step 5 may clear it, and step 17 clears mSynthesis after step 2 has used it.
void derive(Walk &w)
{
  Globals *g = w.g;
  ParametresCanal *c = g->mChannelParams;
  ParametresAnalyseur *a = g->mAnalysisParams;
  // 1. Envelope-scaling texts.
  deriveEnvelopeScaling(w);
  // 2. Position marks.
  if (c[0].mShiftKind == "pos" && (g->mSynthesis || g->mFullDataFrameOutput))
    c[0].mPosSynthesis = true;
  // Full frame output does not count for input 2, unlike for input 1.
  if (c[1].mShiftKind == "pos" && g->mSynthesis)
    c[1].mPosSynthesis = true;
  // 3, 4. Frame encodings.
  frameEncodings(w);
  // 5. The transposition mode.
  if (w.transmoGiven)
    a[0].mTransLimit = w.transmo;
  if (w.transmo == 2) {
    if (!w.dGiven)
      g->mParams.mTransformation = false;
    if (!w.transncGiven && !g->mTransposition2)
      g->mTransposition = false;
  }
  // 6 to 9. Window functions, largest windows.
  windowFunctions(w);
  // 10. FFT sizes.
  if (!w.bigNGiven && g->mInput1IsData)
    a[0].mFftSize = -1;
  if (!w.smallNGiven && g->mInput2IsData)
    a[1].mFftSize = -1;
  // Overrides the -1 set just above: with a size given for input 1 only, a data input 2 takes that
  // size too.
  if (!w.smallNGiven && w.bigNGiven && g->mSecondInput)
    a[1].mFftSize = a[0].mFftSize;
  // 11. Sample rate of a memory second input.
  if (g->mSecondInput && g->mRateGiven[0] && c[1].mShiftKind == "mem" && !g->mRateGiven[1])
    c[1].mSampleRate = c[0].mSampleRate;
  // 12. Shift files.
  for (int in = 0; in < 2; ++in)
    if (!c[in].mShiftFile.empty()) {
      // A shift file replaces any begin and end given by options.
      c[in].mBeginTime = 0;
      c[in].mBeginSamples = 0;
      c[in].mEndTime = kUnsetTime;
      c[in].mEndSamples = kUnsetPosition;
    }
  // 13. Filter records: the averaging values.
  deriveFilterAveraging(w);
  // 14. Oversampling.
  Parametres &p = g->mParams;
  Globals::OSControl &os = g->mOSControl;
  // A negative value means that none was given.
  if (os.mSynStandard < 0)
    os.mSynStandard = p.mShape != 0 ? 6 : 7;
  if (g->mSynthSkipOS < 0)
    g->mSynthSkipOS = 10;
  // 15. Envelope transposition joins the transposition.
  g->mBreakPoints[BP_TRANS] += g->mBreakPoints[BP_TRANS_KE];
  // 16. "-envp" of input 2.
  deriveEnvpInput2(w);
  // 17. Frame output.
  if (g->mFullDataFrameOutput) {
    // The transposition must be saved before the next lines clear it.
    if (!a[0].mSyntr && g->mParams.mTransFunction)
      g->mFrameTransposition = g->mTransposition;
    g->mTransposition = false;
    g->mSynthesis = 0;
    // Frames leave with 2048 or 1024; any other encoding becomes 1024.
    if (a[0].mEncoding != 2048)
      a[0].mEncoding = 1024;
  }
  // 18. Glottis output.
  if (g->mOutFormat == 10) {
    if (c[0].mF0File.empty())
      failText("f0 file is necessary for any glottis analysis");
    if (a[0].mEnvGlMrk && !a[0].mTrueEnvelope)
      failText("True-env analysis is necessary for GCI detection");
  }
  // 19. F0 files.
  if (c[0].mF0Required && c[0].mF0File.empty())
    failText("f0 file is necessary for dap analysis");
  if (c[1].mF0Required && c[1].mF0File.empty())
    failText("f0 file is necessary for dap analysis");
}

} // namespace trn_options
