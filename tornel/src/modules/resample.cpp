// The resampler's construction, settings, connection, report and restart.
#include "tornel/modules/resample.h"

#include <cmath>
#include <functional>
#include <new>

#include "tornel/channels/canal.h"
#include "tornel/data/brkpoint.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/codes.h"
#include "tornel/util/langmessages.h"

// Sets up a windowed filter that changes the sample rate, either to a fixed new rate or by a
// transposition in cents that varies over time. The factory constructs the module and hands the
// options to init; connect then derives the rates, the filter length and the buffer sizes from the
// input before the kernels are built. Those sizes hold until the next connect, while reset only
// clears the running state. The object defined here serves as a type tag, compared by address in
// matchesType.
ModuleID Module_Resampler::mResamplerID;

namespace {

constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void dieKey(const char *key)
{
  MessageDie("\n*** ERROR: %s\n", LookupMessage(key));
}

// Kaiser's rule for the window shape from the stop-band attenuation in dB: 60 gives 0.1102 * 51.3,
// about 5.65. Below 21 the result is 0, a rectangular window.
double kaiserBeta(double a)
{
  if (a >= 50)
    return 0.1102 * (a - 8.7);
  if (a >= 21)
    return 0.5842 * std::pow(a - 21, 0.4) + 0.07886 * (a - 21);
  return 0;
}

} // namespace

Module_Resampler::Module_Resampler(Globals *g, int channel) : Module("", g, 1280, channel)
{
  mSegments.mDeleteElements = true;
  // A null Globals is accepted and leaves the module without break points, which connect and print
  // take into account.
  mBPDesc = g ? &g->mBreakPoints : nullptr;
  // The address is kept and not the value, so the channel must outlive its use by the resampler.
  if (g && !g->mInputChannels[0].empty())
    mChanStart = &g->mInputChannels[0].front()->mStartSample;
}

Module_Resampler::~Module_Resampler() = default;

Module *Module_Resampler::matchesType(const ModuleID &id)
{
  return &id == &mResamplerID ? this : nullptr;
}

void Module_Resampler::init(double newRate, bool transposition, float stopAtt, float centsBound,
                            float transFactor, float cutOffset, std::int64_t start)
{
  mNewRate = newRate;
  mTranspMode = transposition;
  mStopAtt = stopAtt;
  mCentsBound = centsBound;
  mTransFactor = transFactor;
  mCutOffset = cutOffset;
  // All positions begin at the same sample, which may be the unset marker passed by new_resampler.
  mStartPos = mSegEnd = start;
  mInPos = static_cast<double>(start);
  mOutCount = start;
  mEndFilled = false;
  mFirstFrame = true;
  mFracPos = 0;
  mSegIndex = 0;
  mLawPending = false;
  mBlockSize = 256;
}

// The order matters: rates give the transition width, the width gives the kernel length, and the
// length gives the buffer sizes. The frame handed back is the input, not mOut.
DataFrame *Module_Resampler::connect(DataFrame *in)
{
  if (!in || (in->mCode & eMULTI_REP) != eSIGNAL_REP)
    dieKey("resampler:connectformaterror");
  mOldRate = in->fhead.mSampleRate;
  if (!(mOldRate > 0))
    throw trn_2_103_6::ParameterError("Module_Resampler::connect", "the input has no sample rate\n",
                                      -1);
  if (mTranspMode) {
    const double R = mNewRate > 0 ? mNewRate : mOldRate;
    double t0 = 0, lo = 0, hi = 0, D = 0;
    if (mBPDesc) {
      const BreakPointDesc &bp = *mBPDesc;
      // The transposition at time 0 and its extremes are each taken over the sum of the two
      // break-point functions.
      t0 = bp[BP_TRANS](0, false) + bp[BP_TRANS_NC](0, false);
      hi = bp.readBPmaxval(BP_TRANS, BP_TRANS_NC, std::plus<float>());
      lo = bp.readBPminval(BP_TRANS, BP_TRANS_NC, std::plus<float>());
    }
    if (mGlobals) {
      const Globals::ModulationParams &m = mGlobals->mPitchModulation;
      // Modulation counts only if one of its frequencies is positive; its larger absolute
      // amplitude then widens the range on both sides.
      if (m.mFreqMin > 0 || m.mFreqMax > 0)
        D = std::fmax(std::fabs(m.mAmpMin), std::fabs(m.mAmpMax));
    }
    mCurRate = R;
    mRateAtZero = R / std::pow(2.0, t0 / 1200);
    // Raising the pitch by c cents means a lower rate, R / 2^(c/1200). With R = 44100, a range
    // from -1200 to 1200, no modulation and a bound of 0, the rates run from 22050 to 88200.
    mLowRate = R / std::pow(2.0, std::fmax(hi + D, mCentsBound) / 1200);
    mHighRate = R / std::pow(2.0, std::fmin(lo - D, mCentsBound) / 1200);
    mOutRate = R;
  } else {
    if (!(mNewRate > 0))
      throw trn_2_103_6::ParameterError("Module_Resampler::connect",
                                        "a new sample rate is needed\n", -1);
    mCurRate = mRateAtZero = mLowRate = mHighRate = mOutRate = mNewRate;
  }
  // When the rate goes down the filter must be narrower in proportion: a factor of 0.1 and a low
  // rate of half the old one give 0.05 pi.
  mTransWidth = static_cast<float>(mTransFactor * std::fmin(1.0, mLowRate / mOldRate) * kPi);
  const double dw = mTransWidth;
  if (!(dw > 0) || !std::isfinite(dw))
    throw trn_2_103_6::ParameterError("Module_Resampler::connect",
                                      "the transition width must be positive\n", -1);

  // Kaiser design; the half length is capped at 4000 by lowering A.
  double A = mStopAtt, beta = kaiserBeta(A), usedA = A;
  // Kaiser's length estimate, halved: A = 80 and a width of 0.05 pi give 100.3, so 101 values on
  // each side of the centre.
  double N = std::ceil((A - 8) / 2.285 / dw * 0.5);
  while (N > 4000) {
    // Each step gives up 6 dB for a shorter kernel, and mStopAtt follows so that print reports the
    // value in use. At 10 or below the loop gives up with an error.
    A -= 6;
    mStopAtt = A;
    if (!(A > 10))
      throw trn_2_103_6::ParameterError("Module_Resampler::connect",
                                        "the transition width is too small for the kernel\n", -1);
    beta = kaiserBeta(A);
    N = std::ceil((A - 8) / 2.285 / dw * 0.5);
    usedA = A;
  }
  if (N < 1)
    N = 1;
  mKaiserBeta = beta;
  mHalfLen = static_cast<int>(N);
  // The division by 2 is an integer one, and the result is made odd: A = 80 gives 101 / 2 = 50,
  // then 51.
  int O = static_cast<int>(std::pow(10.0, usedA / 40) + 1) / 2;
  if (O % 2 == 0)
    ++O;
  mOverSamp = O;

  const std::int64_t inputSize = in->mConnLimit > 0 ? in->mConnLimit : 0;
  const double outD = 2 * (std::ceil(2.0 * inputSize * mHighRate / mOldRate) + N);
  const std::int64_t hist = 4 * std::int64_t(mHalfLen) + 2 * inputSize + 2;
  // The comparison is negated so that NaN fails too, and the test comes before both sizes are
  // narrowed to int.
  if (!(outD <= double(kMaxBuffer)) || hist > kMaxBuffer)
    dieKey("resampler:bufsize");
  mOutSize = static_cast<int>(outD);

  delete mOut;
  // Cleared before the allocation, so that a throw there leaves no pointer to the freed frame.
  mOut = nullptr;
  mOut = new_connexion(mOutSize, eSIGNAL_REP, false);
  mOut->mWriter = this;
  mOut->mWriterType = mType;
  mWork.resize(0);
  mWork.resize(mOutSize);
  mPending = 0;
  mHistory.resize(0);
  mHistory.resize(static_cast<int>(hist));
  mFill = mHalfLen;

  Module::connect(in);
  // The kernels are set up only now that half length, window shape and oversampling are final.
  setup_convolution_kernels(mUseKernelCache);
  setup_phase_kernels();
  mOut->fhead.mSampleRate = mCurRate;
  return in;
}

void Module_Resampler::print()
{
  ComplexMessage("\n%s\n", LookupMessage("resampler:moduletype"));
  if (mTranspMode)
    Print_Transposition_Params(TRANSP_RESAMPLING, mBPDesc);
  if (mNewRate > 0) {
    // Rates are shown in kHz, and only if a new rate was asked for.
    ComplexParamMess(LookupMessage("resampler:oldrate"),
                     static_cast<double>(static_cast<float>(mOldRate) / 1000));
    ComplexParamMess(LookupMessage("resampler:newrate"),
                     static_cast<double>(static_cast<float>(mNewRate) / 1000));
  }
  ComplexParamMess(LookupMessage("window:windowtype"), mWindow.mName);
  // The full kernel has the centre and mHalfLen values on each side, so 101 prints as 203.
  ComplexParamMess(LookupMessage("resampler:windowsize"), 2 * mHalfLen + 1);
  ComplexParamMess(LookupMessage("resampler:stopatt"), mStopAtt);
  ComplexParamMess(LookupMessage("resampler:filterover"), mOverSamp);
}

void Module_Resampler::reset()
{
  // The history is silenced but keeps its size, so connect need not run again.
  std::fill(mHistory.begin(), mHistory.end(), 0.0f);
  while (!mSegments.empty())
    mSegments.recycle_front();
  mEndFilled = false;
  mFirstFrame = true;
  mFracPos = 0;
  mSegIndex = 0;
  mPending = 0;
  mLawPending = false;
  // Counting restarts at the current input frame, or at 0 without Globals.
  const std::int64_t start = mGlobals ? mGlobals->mFramesIn : 0;
  mStartPos = mSegEnd = mOutCount = start;
  mInPos = static_cast<double>(start);
  mTransFactor = 0.1f;
  mCutOffset = 0.0f;
  mBlockSize = 256;
}

Module *new_resampler(Globals *g, int channel)
{
  Module_Resampler *r = nullptr;
  try {
    r = new Module_Resampler(g, channel);
  } catch (const std::bad_alloc &e) {
    MessageDie(LookupMessage("general:bad_alloc"), "new_resampler", e.what());
  }
  r->mName = "temporal resampling module";
  const Parametres &p = g->mParams;
  // "-H" alone changes the rate; transposition options resample by segment.
  const bool rateOnly = g->mTransposition2 && !p.mTransFunction && p.mResampleRate > 0;
  // The position stays unset unless the first channel exists and its start is known.
  std::int64_t start = Module_Resampler::kUnsetPos;
  if (r->mChanStart && *r->mChanStart != kTrnUnknownSamples)
    start = *r->mChanStart;
  r->init(p.mResampleRate, !rateOnly, static_cast<float>(p.mResS), static_cast<float>(p.mResM),
          static_cast<float>(p.mResF), static_cast<float>(p.mResO), start);
  return r;
}

const char *version_resampler()
{
  return "resample 1.0";
}
