// Construction of the envelope processor: the settings of its analysis
// record, the parameter bindings, the shared scaling mode and the checks of
// settings that cannot work together.
#include "tornel/envelope/EnvelopeProcessor.h"

#include <mutex>

#include "tornel/kernel/Parametres.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

constexpr const char *kInitParams = "trn::EnvelopeProcessor::initParams\n";

template <bool Z>
void bindNoSmoothing(ParameterHandler<Z> &h, const std::string &text, Globals *g, int channel,
                     float def)
{
  // Text and default are stored before the handler is initialised. The report later prints mSpec,
  // or mConstant where the text is empty.
  h.mSpec = text;
  h.mConstant = def;
  h.init_nosc_from_local(g->mRtParams, channel, def);
}

} // namespace

// g is dereferenced in the initialiser list and must not be null. It also has to outlive the
// processor, because mEnvScalingBase points into it.
EnvelopeProcessor::EnvelopeProcessor(Globals *g, const ParametresAnalyseur &p, bool useSinModels,
                                     int realTimeIndex, int inputIndex)
    : mGlobals(g),
      mInputIndex(inputIndex),
      mUseSinModels(useSinModels),
      mEnvWarp(g, inputIndex),
      mDynEnvScaling(g, inputIndex),
      mDynScaleCepFreq(p.mEnvScalRefFreq),
      mEnvScalingBase(&g->mEqualLoudness),
      mRdData(1024)
{
  mTrVure = p.mTrVure[0];
  mTrVure2 = p.mTrVure[1];
  mEnvTransInHz = p.mEnvTrHz;
  mEnvTrans = p.mEnvTr;
  mTransMode = p.mTransLimit;
  mTrFilt = p.mTrFilt;
  mTrueEnv = p.mTrueEnvelope;
  mEnvPhase = p.mEnvp;
  mEnvLoudness = p.mEnvPl;
  mGlottScale = p.mEnvGlOption;

  // Envelope scaling: the dynamic model needs its source bound.
  const int mode = p.mEnvScalMethod;
  // Either the dynamic model or the plain scaling handler is bound, both from mEnvScal[0]; the
  // level scaling below is bound in both modes.
  if (mode == MEANENV_DYNAMIC) {
    mDynEnvScaling.fct_init(p.mEnvScal[0].c_str(), true);
    if (!mDynEnvScaling.active())
      throw trn_2_103_6::ParameterFileError(p.mEnvScal[0], -1);
  } else {
    bindNoSmoothing(mEnvScaling, p.mEnvScal[0], g, realTimeIndex, 1.0f);
  }
  bindNoSmoothing(mEnvLevelScaling, p.mEnvScal[1], g, realTimeIndex, 1.0f);

  // The first processor of the engine stores the scaling mode.
  if (!g->mEnvScalingModeSet.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g->mMutex);
    // Tested again under the lock, since another thread may have stored its mode between the first
    // test and the lock. The release store comes last, so a thread that sees the flag also sees
    // the mode. Later processors leave the stored mode as it is, even if their own differs.
    if (!g->mEnvScalingModeSet.load(std::memory_order_relaxed)) {
      mEnvScalingBase->mScalingType = mode;
      mEnvScalingBase->mFlags |= 2u;
      g->mEnvScalingModeSet.store(true, std::memory_order_release);
    }
  }

  mGCIEstimation = p.mEnvGlMrk;
  if (mGCIEstimation && (!mEnvPhase || !mTrueEnv))
    throw trn_2_103_6::ParameterError(kInitParams,
                                      "true envelope with phase needed for gci estimation", -1);

  mGCIData.mGCIMethod = p.mGciAlgorithm;
  mVuRep = p.mVuRep;
  // Either an mVuRep request or a text for mOq requires the true envelope.
  if ((mVuRep || !p.mEnvGl[0].empty()) && !mTrueEnv)
    throw trn_2_103_6::ParameterError(
        kInitParams, CreateMessageString(mText, LookupMessage("analyse-fft:trueenvneeded")), -1);

  bindNoSmoothing(mRd, p.mEnvRd, g, realTimeIndex, 1.0f);
  bindNoSmoothing(mOq, p.mEnvGl[0], g, realTimeIndex, 0.65f);
  // mVuRep needs a glottal shape; with neither mOq nor mRd bound, mRd becomes a constant 1. Both
  // must have been bound above for this test to mean anything.
  if (mVuRep && !mOq.mBound && !mRd.mBound) {
    mRd.mConstant = 1.0f;
    mRd.init_from_local(g->mRtParams, realTimeIndex, 1.0f);
  }
  bindNoSmoothing(mRdTrans, p.mEnvRdNew, g, realTimeIndex, -1.0f);
  bindNoSmoothing(mOqTrans, p.mEnvGlNew[0], g, realTimeIndex, 0.65f);
  bindNoSmoothing(mAm, p.mEnvGl[1], g, realTimeIndex, 0.7452f);
  bindNoSmoothing(mAmTrans, p.mEnvGlNew[1], g, realTimeIndex, 0.7452f);
  bindNoSmoothing(mTa, p.mEnvGl[2], g, realTimeIndex, 0.038f);
  bindNoSmoothing(mTaTrans, p.mEnvGlNew[2], g, realTimeIndex, 0.038f);

  // The engine-wide "-rnd_vufke" default follows the glottal estimation.
  const bool estimate = (mOq.mBound || mRd.mBound) && mTrueEnv;
  {
    // mRndVufKe belongs to the engine, so it is read and written under the lock. Unless it was
    // given explicitly, each constructor sets it to the opposite of its own estimate, and the
    // latest one decides. mHarmEnergyOn keeps the value seen at this moment.
    std::lock_guard<std::mutex> lock(g->mMutex);
    if (!g->mParams.mRndVufKeGiven)
      g->mParams.mRndVufKe = !estimate;
    if (estimate)
      mRndVufKe = g->mParams.mRndVufKe;
    mHarmEnergyOn = g->mParams.mRndVufKe;
  }
  mGlottEstimation = estimate;
  if (estimate)
    mRdData.initParams(p.mEnvRdPar);

  // Copied after initParams has had its turn, so a change made there reaches the model.
  mGlottModel.mConnectLow = mRdData.mConnectLow;
  // One bound target is enough to switch the transformation on.
  mGlottTransformation = mOqTrans.mBound || mRdTrans.mBound || mAmTrans.mBound || mTaTrans.mBound;

  // Warping is optional: with an empty text mEnvWarp stays unbound.
  if (!p.mEnvWarp.empty())
    mEnvWarp.fct_init(p.mEnvWarp.c_str(), true);
}

EnvelopeProcessor::~EnvelopeProcessor() = default;

} // namespace trn_internal
