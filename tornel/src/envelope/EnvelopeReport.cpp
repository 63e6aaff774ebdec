// The envelope and glottal-model lines of the analysis parameter report.
#include <string>

#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

template <bool Z> bool isConstant(const ParameterHandler<Z> &h)
{
  // Constant means no real-time slot and at most one breakpoint, so a curve of a single point
  // counts too.
  return h.mSlot < 0 && (h.mBreakPoint == nullptr || h.mTimes.size() <= 1);
}

// The handler's text; an empty one becomes its value, "%.3f", and is kept.
template <bool Z> const char *textOf(ParameterHandler<Z> &h)
{
  if (!h.mBound)
    return "off";
  // The text is built inside the handler, which is why h is not const: the returned pointer stays
  // valid after the call. A constant of 0.65 reads "0.650" and is reused by later reports.
  if (h.mSpec.empty())
    CreateMessageString(h.mSpec, "%.3f", static_cast<double>(h.mConstant));
  return h.mSpec.c_str();
}

template <bool Z> float valueAtZero(const ParameterHandler<Z> &h, Globals *g)
{
  // Time 0 stands for the whole sound only if the value does not change, so callers test
  // isConstant first.
  return h(0.0, g->mRtParams);
}

void line(const char *key)
{
  ComplexParamMess(LookupMessage(key));
}

template <class... A> void line(const char *key, const A &...args)
{
  // The looked-up message is the format string, so the arguments must match its conversions;
  // callers cast floats to double for that reason.
  ComplexParamMess(LookupMessage(key), args...);
}

// Prints the two model values, or the messages without values when the parameters vary and no
// single number holds.
void modelLines(bool known, float x, float an)
{
  if (known) {
    line("analyse-fft:glotte", static_cast<double>(x));
    line("analyse-fft:glottan", static_cast<double>(an));
  } else {
    line("analyse-fft:glotted");
    line("analyse-fft:glottand");
  }
}

} // namespace

void EnvelopeProcessor::print()
{
  const bool dynamic = mDynEnvScaling.active();
  if (dynamic) {
    line("analyse-fft:envscaling", mDynEnvScaling.mParamText.c_str());
    // The order is computed by init_cep_smoothing, which setSize calls, so it describes the
    // current FFT size only after sizing.
    line("analyse-fft:dynenvscaling_order", mDynEnvScaling.mCur.mCepOrder);
  } else if (mEnvScaling.mBound) {
    line("analyse-fft:envscaling", textOf(mEnvScaling));
    // Indexed by mScalingType, so the order of the keys has to follow its values 0 to 2. Another
    // type prints no line.
    static const char *const kLevelKeys[] = {"analyse-fft:env_level_scaling_percmean",
                                             "analyse-fft:env_level_scaling_ener",
                                             "analyse-fft:env_level_scaling_meanlog"};
    const int type = mEnvScalingBase->mScalingType;
    if (type >= 0 && type <= 2)
      line(kLevelKeys[type]);
    line("analyse-fft:env_level_scaling",
         mEnvLevelScaling.mBound ? textOf(mEnvLevelScaling) : "1.");
  }
  if (mEnvWarp.active())
    line("analyse-fft:envwarping", mEnvWarp.mParamText.c_str());
  if (mGCIEstimation) {
    static const char *const kMethods[] = {"automatic selection", "phase based",
                                           "minimum of VTF residual"};
    // A method outside 0 to 2 is shown as "Unknown" instead of indexing past the table.
    const int m = mGCIData.mGCIMethod;
    line("analyse-fft:gci_method", m >= 0 && m <= 2 ? kMethods[m] : "Unknown");
  }

  // With no glottal source bound the report ends here, so the final scaling line is left out as
  // well.
  if (!mRd.mBound && !mOq.mBound)
    return;
  // A bound mOq with a target in mRdTrans is also reported in terms of Rd; textOf(mRd) then gives
  // "off".
  if (mRd.mBound || (mOq.mBound && mRdTrans.mBound)) {
    if (mRdTrans.mBound)
      line("analyse-fft:glottrdtrans", textOf(mRd), textOf(mRdTrans));
    else
      line("analyse-fft:glottrd", textOf(mRd));
    if (mRd.mBound && isConstant(mRd)) {
      const float r = valueAtZero(mRd, mGlobals);
      // A constant that is not positive has no shape to compute, so the estimator's settings are
      // printed in its place.
      if (r > 0) {
        float asym = 0, te = 0, ta = 0, x = 0;
        // asym, te, ta and x are filled by reference; of these only x is printed, next to the
        // returned value.
        const float an = mGlottModel.getGlottParsFromRd(r, asym, te, ta, x);
        modelLines(true, x, an);
      } else {
        mRdData.print();
      }
    } else {
      modelLines(false, 0, 0);
    }
  } else {
    if (mOqTrans.mBound)
      line("analyse-fft:glottopencoeftrans", textOf(mOq), textOf(mOqTrans));
    else
      line("analyse-fft:glottopencoef", textOf(mOq));
    if (mAmTrans.mBound)
      line("analyse-fft:glottamtransf", textOf(mAm), textOf(mAmTrans));
    else
      line("analyse-fft:glottam", textOf(mAm));
    if (mTaTrans.mBound)
      line("analyse-fft:glotttatransf", textOf(mTa), textOf(mTaTrans));
    else
      line("analyse-fft:glottta", textOf(mTa));
    // The model values depend on all three parameters together, so one that is unbound or varies
    // is enough to print the lines without values.
    if (mOq.mBound && mAm.mBound && mTa.mBound && isConstant(mOq) && isConstant(mAm) &&
        isConstant(mTa)) {
      float x = 0;
      const float an = mGlottModel.getGlottPars(
          valueAtZero(mAm, mGlobals), valueAtZero(mOq, mGlobals), valueAtZero(mTa, mGlobals), x);
      modelLines(true, x, an);
    } else {
      modelLines(false, 0, 0);
    }
  }
  // The switch only has a meaning next to an envelope scaling, plain or dynamic.
  if (mEnvScaling.mBound || dynamic)
    line("analyse-fft:glottscale", LookupMessage(mGlottScale ? "general:on" : "general:off"));
}

} // namespace trn_internal
