// The FFT analyser's parameter report and the names of the output codes.
#include <cmath>
#include <limits>
#include <string>

#include "dorix/sig_proc/trueenv.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/codes.h"
#include "tornel/util/erf.h"
#include "tornel/util/langmessages.h"

namespace {

// Prints the analyser's settings as message lines, looked up by key so that their text follows the
// language tables. fct_print walks through the sections in a fixed order and leaves out those
// whose feature is off; the helpers print handlers, which may be fixed, given by break points or
// driven at run time. Frequencies and times are converted here from bins, radians and
// window-relative units, so the report relies on the values that connecting the analyser has set.
// It is not purely a reader: some handler texts are filled in, and printTEnvInfo initialises the
// true-envelope estimator to learn its size.
template <class... A> void line(const char *key, const A &...args)
{
  ComplexParamMess(LookupMessage(key), args...);
}

const char *onOff(bool on)
{
  return LookupMessage(on ? "general:on" : "general:off");
}

// What an inactive handler prints.
enum class Inactive {
  Zero,  // K with 0.0
  Range, // K2 with 0 and the fixed value twice
  Off,   // K + "_str" with "off"
};

// K2 with the number of break points and their smallest and largest value.
void rangeLine(const ParameterHandler<false> &h, const char *key2)
{
  // Break points 0.2, 0.8, 0.5 print as 3, 0.2, 0.8. Without points a fixed value is printed as
  // both limits, while a handler tied to a run-time slot has no known limits and gets minus and
  // plus infinity.
  const int n = h.mValues.size();
  double lo, hi;
  if (n == 0 && h.mSlot < 0) {
    lo = hi = h.mConstant;
  } else if (n == 0) {
    lo = -std::numeric_limits<double>::infinity();
    hi = std::numeric_limits<double>::infinity();
  } else {
    lo = hi = h.mValues[0];
    for (int i = 1; i < n; ++i) {
      // fmin and fmax pass over a NaN operand when the other one is a number, so a single NaN
      // point does not spoil the limits.
      lo = std::fmin(lo, double(h.mValues[i]));
      hi = std::fmax(hi, double(h.mValues[i]));
    }
  }
  line(key2, n, lo, hi);
}

// An unbound handler prints in the form the caller chose. A bound one prints a single value if it
// cannot vary, that is, with at most one point and no run-time slot, and otherwise its range under
// key2.
void handlerLine(const ParameterHandler<false> &h, const char *key, const char *key2, Inactive form,
                 const dorix::DoriXVectorDC<double> &rt)
{
  if (!h.mBound) {
    if (form == Inactive::Zero)
      line(key, 0.0);
    else if (form == Inactive::Range)
      rangeLine(h, key2);
    else
      line((std::string(key) + "_str").c_str(), onOff(false));
    return;
  }
  // With no more than one point the value is the same at each time, so time 0 stands for all.
  if (h.mValues.size() <= 1 && h.mSlot < 0)
    line(key, double(h(0.0, rt)));
  else
    rangeLine(h, key2);
}

// The text of a handler, its fixed value when it has none.
const char *handlerText(ParameterHandler<false> &h)
{
  // Writes the rounded constant into the handler itself, 30 for 30.0, so that the returned pointer
  // stays valid after the call; it lasts as long as mSpec is not changed.
  if (h.mSpec.empty())
    CreateMessageString(h.mSpec, "%.0f", double(h.mConstant));
  return h.mSpec.c_str();
}

// The all-pole envelope lines.
void allPoleLines(Fft &f, double sr)
{
  line("analyse-lpc:do_dap", f.mEnvMethod == MT_DAP ? 1 : 0);
  line("analyse-fft:lpcorder", f.mEnvOrder.mBound ? handlerText(f.mEnvOrder) : "off");
  // A table without columns counts as empty, whatever its row count says.
  const int rows = f.mPolyStabMatrix.cols != 0 ? f.mPolyStabMatrix.rows : 0;
  line("analyse-lpc:stab_bpf", onOff(rows != 0));
  // fct_connect has turned the table into radians per sample, and this factor undoes it: at 44100
  // Hz an entry of 0.1425 prints as about 1000 Hz.
  const double toHz = sr / (2 * M_PI);
  for (int r = 0; r < rows; ++r)
    line("analyse-lpc:stab_bpf_entry", f.mPolyStabMatrix(r, 0) * toHz,
         f.mPolyStabMatrix(r, 1) * toHz);
  if (f.mEnvMethod == MT_DAP)
    line("analyse-lpc:mdcfromf0", double(f.mDapDcFactor));
}

} // namespace

// For the analyser's own report this names the code that init settled on, which can be richer than
// the one the user asked for.
const char *getCodeName(CodeE code)
{
  return LookupMessage(outputCodeKey(code));
}

// m may be null: the analyser's own sample rate and an empty window name then take its place.
void Fft::fct_print(Module_Analyseur *m)
{
  Globals *g = globals();
  const dorix::DoriXVectorDC<double> &rt = g->mRtParams;
  const ParametresAnalyseur &rec = g->mAnalysisParams[mSource];
  const double sr = m ? m->mSampleRate : mSampleRate;
  const double spacing = mSampleRate / mFftSize;
  // The main lobe in Hz. With N = 1024 at 44100 Hz the spacing is 43.07 Hz, and a width of 4 bins
  // gives about 172 Hz.
  const double lobe = double(mMainLobeWidth) * spacing;
  const double W = g->mChannelParams[mSource].mWindowSamples;
  // Preservation needs detection, so either flag opens the transient section.
  const bool detect = mTransProcessing || mTransPreserve;
  // 1 to 4. The spectrum.
  ComplexMessage("\n%s\n", LookupMessage(mOutputCepstrum ? "analyse-fft:moduletype_tenv"
                                                         : "analyse-fft:moduletype"));
  line("window:windowtype", m ? m->mWindowName : "");
  line("analyse-fft:fftsize", mFftSize);
  line("analyse-fft:nchans", mFftSize / 2 + 1);
  line("analyse-fft:specdef", spacing);
  line("analyse-fft:specres", lobe);
  // 5. Transposition.
  if (g->mTransposition && mTranspositionMode != 0) {
    Print_Transposition_Params(static_cast<TranspositionMode>(mTranspositionMode),
                               &g->mBreakPoints);
    line("analyse-fft:vu_peaksl_num_slopes", mVuPeakSlNumSlopes);
    line("analyse-fft:vu_peaksl_max_slope", mVuPeakSlMaxSlope);
  }
  // 6 and 7. Transients.
  line("analyse-fft:transientmode", LookupMessage(mTransPreserve ? "analyse-fft:preservetrans"
                                                  : detect       ? "analyse-fft:detecttrans"
                                                                 : "general:off"));
  if (detect) {
    line("analyse-fft:trpars");
    line("analyse-fft:trbandent", double(mTrBandEnt), mTrBandEnt * lobe);
    line("analyse-fft:bandwsing", lobe);
    line("analyse-fft:histnumbands", mHistNumBands);
    // init stores the confidence squared, so the root brings back the factor as it was given. A z
    // of 2 reaches f_erf as 1.4142, the usual scaling by the square root of 2 for a normal
    // deviate.
    const double z = std::sqrt(double(mTrConfidence2));
    line("analyse-fft:trconfidence", 1.0 - double(f_erf(float(z) / 1.4142135f)), z);
    line("analyse-fft:trthreshfac", double(mTrThreshFac));
    line("analyse-fft:trevalstrength", mTDEvalStrengthMode);
    // If the upper bin does not lie above the lower one, half the sample rate is printed as the
    // upper limit.
    line("analyse-fft:tdbandlimits", mTDBandLow * spacing,
         mTDBandHigh > mTDBandLow ? mTDBandHigh * spacing : sr / 2);
    line("analyse-fft:minmaxfactor", double(mMinMaxFactor));
    line("analyse-fft:start_with_trans", onOff(mStartWithTrans));
    handlerLine(mTDMinAmpLevel, "analyse-fft:tdminamplevel", "analyse-fft:tdminamplevel2",
                Inactive::Zero, rt);
    handlerLine(mTDMinRelLevel, "analyse-fft:tdminrellev", "analyse-fft:tdminrellev2",
                Inactive::Zero, rt);
    line("analyse-fft:tdminoffset", double(mTDMinOffset));
    // The longest keep time matters only where a minimum offset or level can delay the validation,
    // and a negative value means no limit.
    if (mTDMaxKeepTime >= 0 && (mTDMinOffset > 0 || mTDMinRelLevel.mBound || mTDMinAmpLevel.mBound))
      line("analyse-fft:tdmaxkeeptime", mTDMaxKeepTime);
    line("analyse-fft:tdevalexp", double(mTDEvalExp));
    // These times are kept per sample of window length, so multiplying by the window's samples
    // gives seconds. A stored 0.0000027 with 1000 samples prints as 0.0027.
    line("analyse-fft:avtranstime", mAvTransTime * W);
    line("analyse-fft:acttime", mActTime * W);
    line("analyse-fft:histtime", mHistTime * W);
    line("analyse-fft:harmtrbands", onOff(mTDHarmNumParts != 0));
    if (mTDHarmNumParts != 0) {
      line("analyse-fft:harmcovercrit",
           rec.mTdHarm.mCriterion == 1 ? "energy coverage" : "bin coverage");
      line("analyse-fft:harmtrbands_numparts", mTDHarmNumParts);
      line("analyse-fft:harmtrbands_bw", lobe);
      line("analyse-fft:harmtrthreshfac", double(mHarmTrThreshFac));
      line("analyse-fft:harmtrcoverlimit", double(rec.mTdHarm.mCoverage));
    }
    if (mTransPreserve && mPeakProcessor) {
      PeakProcessor &pp = *mPeakProcessor;
      handlerLine(pp.mTrAmpFac, "analyse-fft:trampfac", "analyse-fft:trampfac2", Inactive::Range,
                  rt);
      // The target of the relaxation has no meaning without the relaxation itself, so both lines
      // depend on the first handler.
      if (pp.mTrRelax.mBound) {
        handlerLine(pp.mTrRelax, "analyse-fft:trrelax", "analyse-fft:trrelax2", Inactive::Range,
                    rt);
        handlerLine(pp.mTrRelaxTo, "analyse-fft:trrelaxto", "analyse-fft:trrelaxto2",
                    Inactive::Range, rt);
      }
      if (mTDDeclick > 0)
        line("analyse-fft:trclicklen", double(mTDDeclick));
    }
    ComplexParamMess("detection algorithm : %d \n", mTDMode);
  }
  // 8. Inter-channel phase synchronisation.
  if (g->mNumChannels > 1) {
    line("analyse-fft:icps_state", onOff(mIcpsFreq > 0));
    if (mIcpsFreq > 0) {
      line("analyse-fft:icps_freq", mIcpsFreq);
      std::string chans;
      // Channels 0 and 2 become " 0, 2"; the numbers are the internal ones, counted from zero.
      for (int i = 0; i < mIcpsChannels.size(); ++i) {
        std::string one;
        chans += CreateMessageString(one, i == 0 ? " %d" : ", %d", mIcpsChannels[i]);
      }
      line("analyse-fft:icps_chan", chans.c_str());
    }
  }
  // 9. Sinusoid and noise mixing.
  if (mVuSinMix.mBound) {
    handlerLine(mVuSinMix, "analyse-fft:vu_sinmix", "analyse-fft:vu_sinmix2", Inactive::Range, rt);
    handlerLine(mVuNoiseMix, "analyse-fft:vu_noimix", "analyse-fft:vu_noimix2", Inactive::Range,
                rt);
    line("analyse-fft:vu_mix_below_vuf", onOff(mVuMixBelowVuf));
    // Zero is the off state of this limit; a limit of 3 is printed as on, followed by (n=3.00).
    if (mVuMixBelowNf0 == 0) {
      line("analyse-fft:vu_mix_below_nf0", onOff(false), "");
    } else {
      std::string n;
      n = trn_internal::formatText(100, "(n=%.2f)", double(mVuMixBelowNf0));
      line("analyse-fft:vu_mix_below_nf0", onOff(true), n.c_str());
    }
    line("analyse-fft:vu_mix_use_residual", onOff(mVuMixUseResidual));
    if (mVuMixUseResidual) {
      line("analyse-fft:vu_peaksl_num_slopes", mVuPeakSlNumSlopes);
      line("analyse-fft:vu_peaksl_max_slope", mVuPeakSlMaxSlope);
    }
  }
  // 10 and 11. Voiced/unvoiced classification.
  line("analyse-fft:vufon_off", onOff(mVufEnabled));
  if (mVufEnabled || mVuSinMix.mBound || mRndForce || mVufOutputOnly || rec.mOutputVuf) {
    handlerLine(mVuNoiseErrLevel, "analyse-fft:vu_noiserrlev", "analyse-fft:vu_noiserrlev2",
                Inactive::Range, rt);
    handlerLine(mVuNoiseErrLevelFade, "analyse-fft:vu_noiserrlev_fade",
                "analyse-fft:vu_noiserrlev_fade2", Inactive::Range, rt);
    handlerLine(mVuLowSinPartLimit, "analyse-fft:vu_lowsinparlim", "analyse-fft:vu_lowsinparlim2",
                Inactive::Off, rt);
    handlerLine(mVuSinPartForce, "analyse-fft:vu_sinpartforce", "analyse-fft:vu_sinpartforce2",
                Inactive::Off, rt);
    line("analyse-fft:vu_nband", double(mVuNumEnt));
    // No smoothing text is kept: the smoothing factor's default.
    line("analyse-fft:vu_smoothf", -4.0);
    line("analyse-fft:vu_rth", double(mVuRth));
    line("analyse-fft:vu_rthpars", double(mVuRthLowFreq), double(mVuRthHighFreq));
    static const char *const kDemod[] = {"general:off", "analyse-fft:freq_demod",
                                         "analyse-fft:amp_demod", "analyse-fft:all_demod"};
    // The two low bits pick one of the four names. Higher bits are options of their own and must
    // be masked out, or the index would leave the table: 9 gives entry 1.
    line("analyse-fft:vu_demod", LookupMessage(kDemod[mVuDemod & 3]));
    if (mVufEnabled && mEnvProcessor) {
      line("analyse-fft:voi_rescalefac", double(mEnvProcessor->mTrVure));
      line("analyse-fft:voi_rescalefacthresh", double(mEnvProcessor->mTrVure2));
    }
  }
  // 12 and 13. Envelopes.
  line("analyse-fft:keepenv", onOff(g->mTransKe));
  trn_internal::EnvelopeProcessor *e = mEnvProcessor;
  const bool allPole = g->mTransKe || mOutputEnv;
  // A processor kept only for transposition, with no change of its own active, prints nothing
  // here. The branch after it serves the case without a processor, where an envelope that is kept
  // or put out still needs its all-pole lines.
  if (e && (allPole || e->mEnvScaling.mBound || e->mDynEnvScaling.active() ||
            e->mEnvWarp.active() || e->mGlottTransformation)) {
    if (e->mVuRep && mPeakProcessor)
      line("analyse-fft:peakreplacelim", double(mPeakProcessor->mPeakReplaceLim));
    if (e->mTrueEnv)
      printTEnvInfo();
    else
      allPoleLines(*this, sr);
    e->print();
  } else if (!e && allPole) {
    allPoleLines(*this, sr);
  }
  // 14 and 15.
  line("analyse-fft:analdatatype", getCodeName(static_cast<CodeE>(mOutputCode)));
  if (mDolsonPhaseSync)
    ComplexParamMess("psync : Dolson");
}

void Fft::printTEnvInfo()
{
  using TE = dorix::sig_proc::TrueEnvData<float>;
  Globals *g = globals();
  // Without an estimator the flags and the window type read as 0, so the options print as off and
  // the window as rectangular.
  const int F = mTEnvData ? mTEnvData->optFlags : 0;
  const int win = mTEnvData ? mTEnvData->windowType : 0;
  line("analyse-fft:tenv_cepwin", LookupMessage(win == 3    ? "window:hamming"
                                                : win == 16 ? "window:nuttall4_30"
                                                            : "window:rectangular"));
  line("analyse-fft:tenv_mellog", onOff(F & TE::OptWarp));
  line("analyse-fft:tenv_noctrl", onOff(F & TE::OptNoAccel));
  line("analyse-fft:tenv_presmooth", onOff(F & TE::OptPresmooth));
  // A set bit implies that mTEnvData exists, so the pointer is not tested again.
  if (F & TE::OptPresmooth)
    line("analyse-fft:tenv_presmooth_fac", mTEnvData->presmoothFactor);
  line("analyse-fft:tenv_nofast", onOff(F & TE::OptDirect));
  line("analyse-fft:tenv_meanampunvoiced", onOff(F & TE::OptMeanUnvoiced));
  line("analyse-fft:tenv_ctrlsqrt", onOff(F & TE::OptSqrtAccel));
  line("analyse-fft:tenv_keepphas",
       onOff((F & TE::OptPhase) && mEnvProcessor && mEnvProcessor->mEnvPhase));
  line("analyse-trueenv:diff", double(mTEnvAccuracy));
  // Tells whether the variable order text is to be read as a highest f0 or as an order; the fixed
  // forms print both values instead.
  const char *kind = mTEnvOrderIsFreq ? "f0max" : "order";
  if (mTEnvAutoOrder) {
    if (mTEnvOrderParam.mBound)
      line("analyse-fft:tenvorderautovar", handlerText(mTEnvOrderParam), kind, "order");
    else
      line("analyse-fft:tenvorderauto", mTEnvOrder, mTEnvOrderFreq);
    line("analyse-fft:tenvorderautoscal", double(mTEnvAutoOrderFactor));
  } else if (mTEnvOrderParam.mBound) {
    line("analyse-fft:tenvordervar", handlerText(mTEnvOrderParam), kind, "order");
  } else {
    line("analyse-fft:tenvorder", mTEnvOrder, mTEnvOrderFreq);
  }
  int size = 0;
  if (mTEnvData) {
    // The cepstrum size is known only after init, which needs the window length first. This
    // changes the estimator: it is left set up for this order and FFT size.
    mTEnvData->winLength = g->mChannelParams[mSource].mWindowSamples;
    mTEnvData->init(mTEnvOrder, mFftSize);
    size = mTEnvData->cepSize;
  }
  line("analyse-fft:trueenvfft", size);
}

const char *version_fft_utils()
{
  return "analyse-fft-utils 1.0";
}
