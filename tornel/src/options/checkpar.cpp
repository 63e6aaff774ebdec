// The consistency of the options with each other, checked in a fixed order
// once the walk is done: contradictions are refused, a few settings are
// repaired with a warning, and the settings that follow are derived.
#include <string>

#include "tornel/options/leccmd.h"
#include "tornel/util/langmessages.h"
#include "walk.h"

#include "tornel/kernel/trn.h"

namespace {

constexpr const char *kWhere = "checkpar::\n";

[[noreturn]] void fail(const char *key)
{
  throw trn_2_103_6::ParameterError(kWhere, LookupMessage(key), -1);
}

// The extra arguments are merged into the looked-up text, so their number and order at each call
// must suit the message behind the key.
template <class... A> [[noreturn]] void failWith(const char *key, const A &...args)
{
  std::string m;
  throw trn_2_103_6::ParameterError(kWhere, CreateMessageString(m, LookupMessage(key), args...),
                                    -1);
}

// Unlike fail, this returns: the caller goes on, and where a setting has to change it changes it
// itself.
void framedWarning(const char *key)
{
  ComplexWarning("\n*** WARNING: %s\n", LookupMessage(key));
}

bool isOneOf(const std::string &s, std::initializer_list<const char *> words)
{
  for (const char *w : words)
    if (s == w)
      return true;
  return false;
}

// Steps 4 and 5: the channel kind of one input.
void composeChannelKind(ParametresCanal &c, const char *badShift, const char *badWindow)
{
  // "mem" is accepted only beside a "num" window; a "pos" window with a "mem" shift is refused.
  // The two words are then joined, so window "num" and shift "dep" give "num-dep".
  if (c.mWindowKind == "num") {
    if (!isOneOf(c.mShiftKind, {"num", "dep", "sync", "pos", "mem"}))
      fail(badShift);
  } else if (c.mWindowKind == "pos") {
    if (!isOneOf(c.mShiftKind, {"num", "dep", "sync", "pos"}))
      fail(badShift);
  } else {
    fail(badWindow);
  }
  c.mChannelType = c.mWindowKind + "-" + c.mShiftKind;
}

void selectFirstChannel(ParametresCanal &c)
{
  // All three fields change together: a selected channel that was also marked as kept would pass
  // for a multichannel request in the later steps.
  c.mSingleChannel = true;
  c.mKeepMultiChannel = false;
  c.mProcessedChannel = 0;
}

void noOverlap(ParametresCanal &c)
{
  // The hop becomes the whole window, in samples and in seconds, and replaces a hop from step 6: a
  // window of 1024 then advances by 1024, not by a fraction of it. The derived mark is cleared
  // because it no longer describes the hop.
  c.mStepSamples = c.mWindowSamples;
  c.mStepSeconds = c.mWindowSeconds;
  c.mDerivedHop = false;
  c.mFirstWindowCentred = false;
}

// Runs for every second input, even when mMixing is off, so mMixerCode must hold an accepted code
// in that case too. In each accepted case input 1 ends as "fft".
void mixerChecks(Globals *g)
{
  ParametresAnalyseur &a1 = g->mAnalysisParams[0];
  ParametresAnalyseur &a2 = g->mAnalysisParams[1];
  const int code = g->mParams.mMixerCode;
  // The mask drops the middle hex digit, so 0x302, 0x312 and 0x322 (770, 786 and 802) share this
  // branch.
  if ((code & 0xF0F) == 0x302) {
    // The warning is for kinds the user gave; a kind that was merely preset is replaced in
    // silence.
    if ((g->mAGiven && a1.mAnalysisType != "fft") ||
        (a2.mKindGiven && !isOneOf(a2.mAnalysisType, {"lpc", "lpc_inv", "fft", "ced_inv", "ced",
                                                      "tenv_inv", "tenv"})))
      framedWarning("leccmd:mixmullpc");
    a1.mAnalysisType = "fft";
    // Holds the same seven kinds as the list above, so a kind that becomes "lpc" here has already
    // been warned about. A kind that was not given stays as it is.
    if (a2.mKindGiven &&
        !isOneOf(a2.mAnalysisType, {"lpc", "ced", "tenv", "tenv_inv", "lpc_inv", "fft", "ced_inv"}))
      a2.mAnalysisType = "lpc";
  } else if (code == 769) {
    if ((g->mAGiven && a1.mAnalysisType != "fft") || (a2.mKindGiven && a2.mAnalysisType != "fft"))
      framedWarning("leccmd:mixaddlpc");
    a1.mAnalysisType = "fft";
    a2.mAnalysisType = "fft";
  } else if (code == 768) {
    if (g->mAGiven && a1.mAnalysisType != "fft")
      framedWarning("leccmd:mixcrosslpc");
    a1.mAnalysisType = "fft";
    if (a2.mKindGiven) {
      if (a2.mAnalysisType == "lpc") {
        framedWarning("leccmd:mixcrosslpc2");
        // Indices follow the order "-X", "-x", "-Y", "-y", "-q" used by mixerValue, so 1 and 3 are
        // the two lower-case values. The "lpc" kind itself is kept.
        g->mParams.mMixerValues[1] = 0; // "-x"
        g->mParams.mMixerValues[3] = 0; // "-y"
      } else if (a2.mAnalysisType != "fft") {
        framedWarning("leccmd:mixcrosslpc3");
      }
    } else {
      a2.mAnalysisType = "fft";
    }
  } else {
    // mixerOption lets through every code of the 0x300 group; those outside the three cases above
    // stop here.
    fail("leccmd:badmixtype");
  }
}

} // namespace

// Later steps read what earlier ones changed, so the order matters: the "mem" marks of step 2 feed
// steps 3 to 5, and the channel flags cleared in step 15 feed step 16. A failure throws at once
// and leaves the changes made so far in g.
void checkpar(Globals *g)
{
  ParametresCanal *c = g->mChannelParams;
  ParametresAnalyseur *a = g->mAnalysisParams;
  Parametres &p = g->mParams;
  // Negative hops, and negative FFT sizes of sound inputs, never reach the
  // modules.
  for (int in = 0; in < 2; ++in)
    if (c[in].mStepSamples < 0 || c[in].mStepSeconds < 0)
      fail(in == 0 ? "leccmd:zshift1" : "leccmd:zshift2");
  // Data inputs are exempt because derive stores -1 as their FFT size when none is given. The
  // message shows option and value as typed: -512 on input 1 reads "-N-512".
  for (int in = 0; in < 2; ++in)
    if (a[in].mFftSize < 0 && !(in == 0 ? g->mInput1IsData : g->mInput2IsData)) {
      const std::string option = (in == 0 ? "-N" : "-n") + std::to_string(a[in].mFftSize);
      failWith("leccmd:wrongfftsize", option);
    }
  // 1. In-place output.
  if (g->mInPlace && p.mOutName != "stdout")
    failWith("leccmd:inplaceandoutputfile", p.mOutName);
  // 2, 3. Memory inputs.
  for (int in = 0; in < 2; ++in)
    if (c[in].mInName == "-")
      c[in].mShiftKind = "mem";
  for (int in = 0; in < 2; ++in)
    if (c[in].mShiftKind == "mem" && c[in].mInName != "-")
      fail("leccmd:callbackiowfile");
  // File patterns name files: an input read from memory has none.
  for (int in = 0; in < 2; ++in)
    if (!c[in].mFilePattern.empty() && c[in].mInName == "-")
      ComplexWarning("\n*** WARNING: %s\n",
                     in == 0
                         ? "-filepat: input 1 is read from memory, its file pattern is not used"
                         : "-filepat: input 2 is read from memory, its file pattern is not used");
  if (!p.mTirel.empty())
    ComplexWarning("\n*** WARNING: %s\n", "-tirel: no module of this engine reads its text");
  if (!g->mOutputRequest.mFilePattern.empty() && p.mOutName == "-")
    ComplexWarning("\n*** WARNING: %s\n",
                   "-ofilepat: the output goes to memory, its file pattern is not used");
  // "-f" filters input 2: without one its filters would be dropped unsaid.
  if (!g->mSecondInput && !g->mFilters2.empty())
    ComplexWarning("\n*** WARNING: %s\n", "-f: there is no second input, its filters are not used");
  // 4, 5. Channel kinds.
  if (!g->mInput1IsData)
    composeChannelKind(c[0], "leccmd:badshifttype1", "leccmd:badwindowtype1");
  // Tested even without a second input, so the preset kinds of input 2 must form a valid pair as
  // well.
  if (!g->mInput2IsData)
    composeChannelKind(c[1], "leccmd:badshifttype2", "leccmd:badwindowtype2");
  // 6. Derived hops.
  for (int in = 0; in < 2; ++in)
    if (c[in].mDerivedHop) {
      // A window of 1024 samples with mAnaStandard at 8 gives a hop of 128.
      c[in].mStepSamples = c[in].mWindowSamples / g->mOSControl.mAnaStandard;
      c[in].mStepSeconds = c[in].mWindowSeconds / g->mOSControl.mAnaStandard;
    }
  const bool A = a[0].mActive;
  const bool Z = g->mSynthesis != 0;
  const bool D = g->mInput1IsData;
  const bool twoInputs = g->mSecondInput != 0;
  // 7. Synthesis.
  if (Z) {
    // The largest combined dilation and transposition factor is the worst case for the overlap:
    // the hop stretched by it must stay below the window. A hop of 256 with m = 2 reaches 512 and
    // is refused for a window of 512. The last message argument is a hop that would do: 512 / (8 *
    // 2) = 32 with mAnaStandard at 8.
    const double m = g->mBreakPoints.readBPmaxval(BP_DILATE, BP_TRANS, multWithCent<double>());
    if (!c[0].mDerivedHop) {
      const double hop = c[0].mStepSamples, win = c[0].mWindowSamples;
      if (hop > 0 && win > 0 && hop * m >= win)
        failWith("leccmd:shift>windowsize", c[0].mWindowSamples, hop, m,
                 win / (g->mOSControl.mAnaStandard * m));
      // The same test in seconds, with the message values multiplied by 1000 to give milliseconds.
      // A unit whose hop or window is 0 is passed over.
      const double hs = c[0].mStepSeconds, ws = c[0].mWindowSeconds;
      if (hs > 0 && ws > 0 && ws <= m * hs)
        failWith("leccmd:shifts>windowsizes", 1000 * hs, m, 1000 * ws,
                 1000 * ws / (g->mOSControl.mAnaStandard * m));
    }
    // Synthesis needs frames, which come either from an analysis of the input or from a data
    // input.
    if (!A && !D)
      fail("leccmd:synthfromsnd1");
    if (twoInputs && !a[1].mActive && !g->mInput2IsData)
      fail("leccmd:synthfromsnd2");
  }
  // 8, 9. Analysis of data.
  if (A && D)
    fail("leccmd:analysiswithdataU");
  if (a[1].mActive && g->mInput2IsData)
    fail("leccmd:analysiswithdataD");
  // 10. Glottal envelopes without an f0 file.
  for (int in = 0; in < 2; ++in)
    if ((!a[in].mEnvGl[0].empty() || !a[in].mEnvGl[1].empty() || !a[in].mEnvGl[2].empty()) &&
        c[in].mF0File.empty())
      ComplexWarning(LookupMessage(in == 0 ? "leccmd:envgl_not_used" : "leccmd:envgl_not_used2"));
  // 11. Kinds that cannot be resynthesised.
  if (!twoInputs && A && Z) {
    // A single analysed input falls back to "fft" here. With two inputs the choice is left to
    // mixerChecks.
    if (a[0].mAnalysisType == "lpc") {
      framedWarning("leccmd:nolpc");
      a[0].mAnalysisType = "fft";
    } else if (a[0].mAnalysisType == "mask") {
      framedWarning("leccmd:nomask");
      a[0].mAnalysisType = "fft";
    }
  }
  // 12. The "-U" mark travels with the transformation.
  p.mUMark = c[0].mUMark;
  // 13. Outputs.
  const bool soundOut = g->mOutputRequest.mSoundOutput;
  if (A && !Z && soundOut)
    fail("leccmd:dataoutputsndrequest");
  if (A && Z && g->mDataOutputRequest)
    fail("leccmd:sndoutputdatarequest");
  if (D && !A) {
    if (!Z && soundOut)
      fail("leccmd:dataoutputsndrequest");
    if (c[0].mSingleChannel)
      fail("leccmd:Cflagana");
  }
  // 14.
  if (g->mInput2IsData && c[1].mSingleChannel)
    fail("leccmd:cflagana");
  // 15. "-Ck" only where it can keep the channels.
  if (c[0].mKeepMultiChannel && !((A && Z) || (!A && !D))) {
    // Reached by an analysis without synthesis or by a data input. The channel is not lost: its
    // number moves to the data output request.
    framedWarning("leccmd:keepchannelana");
    c[0].mKeepMultiChannel = false;
    g->mDataOutChannel = c[0].mProcessedChannel;
    g->mDataOutChannelGiven = true;
    g->mOutputRequest.mInt = -1;
  }
  // 16. One channel for a plain analysis.
  if (A && !Z && !g->mAnalysisOutputRequest && !g->mFullDataFrameOutput && !c[0].mSingleChannel)
    selectFirstChannel(c[0]);
  // 17. Analysis of input 2.
  if (a[1].mActive) {
    // Step 15 clears mKeepMultiChannel for input 1 alone, so both flags are tested here. A channel
    // already selected without keeping the others is left as chosen.
    if (!Z && !g->mAnalysisOutputRequest && !(c[1].mSingleChannel && !c[1].mKeepMultiChannel))
      selectFirstChannel(c[1]);
    if (twoInputs) {
      if (a[1].mAnalysisType == "mask")
        fail("leccmd:nomaskch2");
      if (!A && !D)
        fail("leccmd:mixsndandanalysis");
    }
  } else if (twoInputs) {
    // Input 2 is not analysed here. If input 1 is analysed, input 2 must bring frames as data;
    // otherwise both must be data or both sound.
    if (A ? !g->mInput2IsData : D != g->mInput2IsData)
      fail("leccmd:mixsndandanalysis");
  }
  // 18. Data output. Frames carry the transformation in their headers.
  if (!Z && (A || D) && !a[0].mDataOutput) {
    // Without synthesis the result can only be data, so data output is switched on in any case;
    // the warning is for users who did not ask for it.
    if (!g->mDataOutputRequest)
      framedWarning("leccmd:nosynthesis");
    a[0].mDataOutput = true;
  }
  if (a[0].mDataOutput && !g->mFullDataFrameOutput && (Z || p.mAudioTransformation))
    fail("leccmd:analysedatafromaudio");
  // 19, 20. Transformations.
  if (p.mTransformation && !A && !D)
    fail("leccmd:nodilationwithanalysisdata");
  if (g->mBreakPoints.readBPminval(BP_DILATE) <= 0)
    fail("leccmd:baddilate");
  // 21 to 24. Mixing.
  if (g->mMixing && !twoInputs)
    fail("leccmd:cannotmix");
  if (twoInputs)
    mixerChecks(g);
  // 25. Sound processed without overlap.
  if (!A && !D)
    noOverlap(c[0]);
  // Comes after step 7, so the overlap test there has seen the hop as given or derived.
  if (!a[1].mActive && !g->mInput2IsData)
    noOverlap(c[1]);
  // 26.
  if (Z) {
    // By now two inputs have "fft" here from mixerChecks, and step 11 has replaced "mask" on a
    // single analysed input. What is left to refuse is "pic" and "f0", and "mask" when input 1 is
    // data.
    if (isOneOf(a[0].mAnalysisType, {"pic", "mask", "f0"}))
      fail("leccmd:synthesimp");
  } else if (p.mTransformation && !g->mFullDataFrameOutput) {
    // Without synthesis a transformation has an effect only if full frames are written, since
    // these carry it.
    fail("leccmd:dilimpossible");
  }
  // 27, 28. Normalisation.
  if (a[0].mAnalysisType == "mask" && !a[0].mNormalise) {
    framedWarning("leccmd:normalistionexpected");
    a[0].mNormalise = a[1].mNormalise = true;
  }
  // Placed after the "mask" rule on purpose: table mode has the last word and switches
  // normalisation off for both inputs.
  if (g->mTableMode)
    a[0].mNormalise = a[1].mNormalise = false;
  // 29.
  if (g->mFullDataFrameOutput && g->mAveraging > 0)
    throw trn_2_103_6::ParameterError("leccmd::\n", LookupMessage("leccmd:framenoaverage"), -1);
  trn_options::checkNamedFiles(g);
}
