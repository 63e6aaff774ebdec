// The envelope transformation of one frame: peak replacement by a new
// source, removal of the glottal source, warping of the remaining filter,
// a new source from the pulse model, static or dynamic scaling, and the
// re-addition of the source; every step keeps the content masks complete.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/envelope/EnvelopeProcessor.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/envscaling.h"

namespace trn_internal {

namespace {

constexpr float kEps = 1.1920929e-7f;
using trn_2_103_6::ENV_COMPLETE;
using trn_2_103_6::ENV_GLOTTAL;
using trn_2_103_6::ENV_RADIATION;
using trn_2_103_6::ENV_SOURCE;

template <bool Z> float valueAt(const ParameterHandler<Z> &p, const FrameHeader &h)
{
  return p(h.mInTime, h.mvRtParams);
}

[[noreturn]] void noEnvelope(const char *what)
{
  throw trn_2_103_6::LogicError(std::string(" Fft::transformEnvelope:: ") + what +
                                    " requested but no envelope available!!",
                                trn_2_103_6::ExcLogic, -1);
}

[[noreturn]] void internal(const char *what)
{
  throw trn_2_103_6::InternalError(what, -1);
}

void checkEnergyFactor(float f)
{
  // A factor of 1 counts as not set, just like one near zero.
  if (f < kEps || std::fabs(f - 1.0f) < kEps)
    throw trn_2_103_6::TRNError("EnvComponent<IS_PHASE==false>::assignComponent::",
                                "enerNormFact not initialized", trn_2_103_6::ExcGeneral, -1);
}

// b becomes a - b (log amplitudes, minus infinity counted as -FLT_MAX); b
// keeps its mask and domain and takes the energy factor.
void difference(const EnvelopeProcessor::AmpEnv &a, EnvelopeProcessor::AmpEnv &b, float factor)
{
  (void)(a - b); // the mask and domain checks
  // The checks come before the loop, so b is unchanged when one of them throws.
  checkEnergyFactor(factor);
  if (a.size() < b.size())
    internal("trn::EnvelopeProcessor::transformEnvelope:: transformed envelope too short\n");
  // Minus infinity on both sides yields 0, a gain of 1, where a plain subtraction would give NaN.
  for (int i = 0; i < b.size(); ++i)
    b[i] = std::max(a[i], -FLT_MAX) - std::max(b[i], -FLT_MAX);
  b.enerNormFact = factor;
}

template <class V> void toView(const V &v, dorix::VectorSlice<float> &view)
{
  // Copies the length both have; a longer view keeps its tail.
  const int n = std::min(view.size(), v.size());
  for (int i = 0; i < n; ++i)
    view[i] = v[i];
  view.column = v.column;
  view.text = v.text;
}

// A scale that drives the envelope beyond the float range would carry
// infinities into every later frame and the output.
void checkScaledEnvelope(const EnvelopeProcessor::AmpEnv &env, const FrameHeader &h)
{
  const float top = env.mIsLog ? 88.72f : FLT_MAX; // ln(FLT_MAX) for log amplitudes
  // The negated test catches NaN too, and minus infinity fails the lower bound even for log
  // amplitudes.
  for (int i = 0; i < env.size(); ++i)
    if (!(env[i] >= -FLT_MAX && env[i] <= top))
      h.throwError("trn::EnvelopeProcessor::transformEnvelope::\n",
                   "the envelope scaling (\"-envscal\") drives the envelope beyond the float "
                   "range: choose a smaller factor\n");
}

// in read at position p of the grid 0 .. n - 1, clamped to the ends.
inline float readAt(const float *in, int n, double p)
{
  // NaN also ends here, at the first value. Past both tests i + 1 is inside the grid: p = 2.25
  // gives 0.75 * in[2] + 0.25 * in[3].
  if (!(p > 0))
    return in[0];
  if (!(p < n - 1))
    return in[n - 1];
  const int i = static_cast<int>(p);
  const double f = p - i;
  return static_cast<float>((1 - f) * in[i] + f * in[i + 1]);
}

} // namespace

// Combines envelope, source and, where neither contains it, the radiation into linear amplitudes
// in mSourceSpec and phases in mSourcePhaSpec. replacePeaks hands over these two members, so it
// has to follow before other steps reuse them as work space.
void EnvelopeProcessor::buildReplacementSource(const DataFrameAna &ana)
{
  const AmpEnv &env = ana.mvEnv, &src = ana.mExSourceFilAmp;
  const PhaEnv &envPha = ana.mEnvPha, &srcPha = ana.mExSourcePha;
  const unsigned X = env.mCont, Y = src.mCont, R = mRadiationAmp.mCont;
  const int n = env.size();
  const bool radiation = ((X | Y) & ENV_RADIATION) == 0;
  // The masks are added, not or-ed, so that a component held twice shows up: bits 3 and 1 would
  // still or to 3 but add to 4.
  if (!radiation && X + Y != ENV_COMPLETE)
    internal("mExSourceFilAmp + ana->mEnv do not create complete envelope");
  if (radiation && X + Y + R != ENV_COMPLETE)
    internal("mExSourceFilAmp + ana->mEnv + mRadiationAmp do not create complete envelope");
  if (src.size() < n || (radiation && mRadiationAmp.size() < n))
    internal("trn::EnvelopeProcessor::transformEnvelope:: source shorter than the envelope\n");
  mSourceSpec.resize(n);
  mSourceSpec.column = env.column;
  for (int i = 0; i < n; ++i) {
    // env is taken as log amplitude, while the source may be log or linear; the result is linear
    // either way, which is why the radiation is multiplied on.
    float v = src.mIsLog ? std::exp(env[i] + src[i]) : std::exp(env[i]) * src[i];
    if (radiation)
      v *= mRadiationAmp[i];
    mSourceSpec[i] = v;
  }
  // Writes first plus the optional second plus a constant, over the length of first; a longer
  // second is cut and a shorter one is an error.
  auto phaseOf = [&](const PhaEnv &first, const PhaEnv *second, float constant) {
    const int m = first.size();
    if (second && second->size() < m)
      internal("trn::EnvelopeProcessor::transformEnvelope:: source phase shorter than the "
               "envelope\n");
    mSourcePhaSpec.resize(m);
    mSourcePhaSpec.column = first.column;
    for (int i = 0; i < m; ++i)
      mSourcePhaSpec[i] = first[i] + (second ? (*second)[i] : 0.0f) + constant;
  };
  if (mEnvPhase) {
    const unsigned S = envPha.mCont, U = srcPha.mCont;
    if ((S | U) & ENV_RADIATION) {
      if (S + U != ENV_COMPLETE)
        internal("ana->mExSourcePha + ana->mEnvPha do not create complete envelope");
      phaseOf(envPha, &srcPha, 0.0f);
    } else {
      if (S + U != 11)
        internal("ana->mExSourcePha + ana->mEnvPha + Radiation do not create complete envelope");
      phaseOf(envPha, &srcPha, mRadiationPha);
    }
  } else {
    // Without envelope phases, the source phase and the radiation constant make up the whole
    // phase.
    phaseOf(srcPha, nullptr, mRadiationPha);
  }
}

void EnvelopeProcessor::replacePeaks(DataFrameAna &ana, PeakProcessor *peaks)
{
  if (!peaks)
    internal("trn::EnvelopeProcessor::transformEnvelope:: peak replacement without a peak "
             "processor\n");
  peaks->replacePeaks(&ana, mRndVufKe, mSourceSpec, mSourcePhaSpec, 0, true, true, true);
}

void EnvelopeProcessor::smoothSourceAlongHarmonics(dorix::DoriXVectorDC<float> &src, float f0)
{
  const int L = src.size();
  // Harmonic spacing in bins: f0 = 200 with a bin width of 50 gives h = 4, so bin 6 is later read
  // at 1.5, halfway between harmonics 1 and 2.
  const double h = double(f0) / mBinWidth;
  if (!(f0 > 0) || !(h > 0) || L < 2)
    return;
  const double K = std::trunc((mFftSize / 2) / h);
  // With no harmonic inside the spectrum the source stays as it is. Passing this test also ensures
  // that mSourceSpec[1] exists.
  if (!(K >= 1))
    return;
  const int k = static_cast<int>(std::min(K, double(L)));
  // Interpolating logarithms joins the harmonics by straight lines in level. This needs positive
  // amplitudes, which createGlottalFormantEnvelope provides through its added level.
  for (int i = 0; i < L; ++i)
    src[i] = std::log(src[i]);
  mSourceSpec.resize(k + 1);
  for (int j = 0; j <= k; ++j)
    mSourceSpec[j] = readAt(src.data, L, j * h);
  // DC lies on no harmonic, so the first harmonic's level is extended down to it.
  mSourceSpec[0] = mSourceSpec[1];
  for (int i = 0; i < L; ++i)
    src[i] = std::exp(readAt(mSourceSpec.data, k + 1, i / h));
}

// With envelopeOutput the transformed envelope itself goes to mAmp and mPha. Otherwise mvEnv and
// mEnvPha are replaced by transformed minus original, the gain and phase offset that applyEnv
// imposes. Until that last subtraction env has to describe the original frame, so new sources and
// scaling go to the transformed copies.
void EnvelopeProcessor::transformEnvelope(DataFrameAna &ana, PeakProcessor *peaks,
                                          bool envelopeOutput, bool scaleFlag)
{
  FrameHeader &h = ana.fhead;
  AmpEnv &env = ana.mvEnv, &src = ana.mExSourceFilAmp;
  PhaEnv &envPha = ana.mEnvPha, &srcPha = ana.mExSourcePha;
  const bool dynamic = mDynEnvScaling.active();

  // A. No envelope: nothing to transform, and nothing may be asked for.
  if (env.size() == 0) {
    if (h.mEndOfStream)
      return;
    // A control that is bound but evaluates to 1 asks for no change and is let through.
    if ((mEnvScaling.mBound && std::fabs(valueAt(mEnvScaling, h) - 1) > kEps) || dynamic)
      noEnvelope("envelope scaling");
    if (mEnvLevelScaling.mBound && std::fabs(valueAt(mEnvLevelScaling, h) - 1) > kEps)
      noEnvelope("envelope mean scaling");
    if (std::fabs(h.mEnvTransFactor - 1) > 1.1920928955078125e-7)
      noEnvelope("envelope transposition");
    return;
  }

  // B.
  if (!h.mHasExt)
    h.throwError("trn::EnvelopeProcessor::transformEnvelope",
                 "cannot retrieve extended header info\n");
  if (mEnvPhase && envPha.size() == 0)
    internal("error::transformEnvelope::No phase component present in signal envelope.");
  const float level = valueAt(mEnvLevelScaling, h);

  // Such a frame is neither warped nor given a new source. Its transformed envelope is a copy that
  // just the static scaling alters.
  if (ana.mZero) {
    mvEnvAmpTransformed = env;
    if (mEnvPhase)
      mvEnvPhaTransformed = envPha;
    if (mEnvScaling.mBound) {
      const float s = valueAt(mEnvScaling, h);
      scaleAmpEnvelope(mEnvScalingBase, mvEnvAmpTransformed.values(), s, level, 1.0f,
                       h.mWinNormFact, envelopeOutput, scaleFlag, nullptr);
      checkScaledEnvelope(mvEnvAmpTransformed, h);
      if (mEnvPhase)
        scalePhaEnv(mvEnvPhaTransformed.data, mvEnvPhaTransformed.size(), s);
    }
    if (envelopeOutput) {
      toView(mvEnvAmpTransformed, ana.mAmp);
      if (mEnvPhase)
        toView(mvEnvPhaTransformed, ana.mPha);
      return;
    }
    difference(mvEnvAmpTransformed, env, ana.mWinEnerNorm);
    // The gain from scaling is kept, but the phase offset is cleared, so the frame's phases are
    // left alone.
    std::fill(envPha.data, envPha.data + envPha.size(), 0.0f);
    return;
  }

  // Runs before the new pulse overwrites src, so the peaks are replaced with the source the frame
  // came with.
  if (mVuRep && mUseSinModels) {
    buildReplacementSource(ana);
    replacePeaks(ana, peaks);
  }

  const bool haveSource = src.size() != 0;
  // The source is taken out so that the warp moves just the filter; addSourceTo puts it back
  // later.
  if ((env.mCont & ENV_GLOTTAL) && haveSource) {
    env.remComponent(src, "source");
    if (mEnvPhase)
      envPha.remComponent(srcPha.values(), srcPha.mCont, "source");
  }

  const float f0 = static_cast<float>(h.mF0);
  warpEnvelope(h, f0, env, envPha, mvEnvAmpTransformed, mvEnvPhaTransformed);

  // src and srcPha are captured by reference, so a call adds what they hold at that moment: the
  // frame's own source before createGlottalFormantEnvelope runs, the new pulse after it.
  auto addSourceTo = [&](AmpEnv &amp, PhaEnv &pha) {
    amp.addComponent(src);
    if (mEnvPhase)
      pha.addComponent(srcPha.values(), srcPha.mCont);
  };
  if (haveSource) {
    if (mGlottTransformation) {
      if (ana.mGlottSourceLevel > 0) {
        // The original envelope gets its own source back before src is overwritten. The final
        // difference then contains the step from the old pulse to the new one.
        if (!envelopeOutput)
          addSourceTo(env, envPha);
        // te = -1 stands for no new pulse and has to survive when no control supplies one; the
        // other values are defaults for unbound controls.
        float asym = 0.7452f, te = -1.0f, ta = 0.038f, x = 1.0f, alpha = 0.0f;
        // mRdTrans sets the whole shape and takes precedence over the three single controls. A
        // value of zero or less leaves te at -1, so the frame's own source stays in src.
        if (mRdTrans.mBound) {
          const float r = valueAt(mRdTrans, h);
          if (r > 0)
            alpha = mGlottModel.getGlottParsFromRd(r, asym, te, ta, x);
        } else {
          if (mOqTrans.mBound)
            te = valueAt(mOqTrans, h);
          if (mAmTrans.mBound)
            asym = valueAt(mAmTrans, h);
          if (mTaTrans.mBound)
            ta = valueAt(mTaTrans, h);
          // Without an open quotient there is no new pulse to solve for.
          if (te > 0)
            alpha = mGlottModel.getGlottPars(asym, te, ta, x);
        }
        if (te > 0) {
          // The level is positive in this branch, so it is taken as the floor for the new pulse
          // and not measured again.
          createGlottalFormantEnvelope(f0, alpha, asym, te, ta, x, static_cast<float>(h.mVUF),
                                       ana.mGlottSourceLevel, src.values(),
                                       mEnvPhase ? &srcPha.values() : nullptr);
          // The pulse is written as linear amplitudes, whatever src held before, so its flag and
          // masks have to follow before it is added to an envelope.
          src.mIsLog = false;
          src.mCont = ENV_SOURCE;
          srcPha.mCont = ENV_SOURCE;
          smoothSourceAlongHarmonics(src.values(), f0);
        }
        // Joining here, ahead of the scaling, lets the source be scaled along with the filter.
        if (mGlottScale)
          addSourceTo(mvEnvAmpTransformed, mvEnvPhaTransformed);
      }
    } else if (mGlottScale) {
      // The same source joins both envelopes, so the difference shows the effect of scaling on it.
      // Without mGlottScale neither gets it in difference mode, and it has no part in the gain.
      addSourceTo(mvEnvAmpTransformed, mvEnvPhaTransformed);
      if (!envelopeOutput)
        addSourceTo(env, envPha);
    }
  }

  // Scaling of the transformed envelope; -1 marks the dynamic model.
  if (dynamic || mEnvScaling.mBound) {
    FBpf_DynScale *model = nullptr;
    float s;
    if (dynamic) {
      // Has to run first, because it prepares mCur for this frame. The dynamic model is used even
      // when a static scale is bound.
      mDynEnvScaling.fct_interpol(h);
      model = &mDynEnvScaling.mCur;
      s = -1.0f;
    } else {
      s = valueAt(mEnvScaling, h);
    }
    scaleAmpEnvelope(mEnvScalingBase, mvEnvAmpTransformed.values(), s, level, ana.mWinEnerNorm,
                     h.mWinNormFact, envelopeOutput, scaleFlag, model);
    // The dynamic model has no single factor to apply to phases; s is just the marker -1 there.
    if (mEnvPhase && !dynamic)
      scalePhaEnv(mvEnvPhaTransformed.data, mvEnvPhaTransformed.size(), s);
    // Checked before the subtraction, while the values are still absolute levels.
    checkScaledEnvelope(mvEnvAmpTransformed, h);
  }

  const bool sourceLevel = haveSource && ana.mGlottSourceLevel > 0;
  if (envelopeOutput) {
    if (sourceLevel && !(mGlottTransformation && mGlottScale))
      addSourceTo(mvEnvAmpTransformed, mvEnvPhaTransformed);
    toView(mvEnvAmpTransformed, ana.mAmp);
    if (mEnvPhase)
      toView(mvEnvPhaTransformed, ana.mPha);
    testEnvelopeContent(mvEnvAmpTransformed, mvEnvAmpTransformed, true);
    return;
  }
  // A source that is not to be scaled joins after the scaling. env received its old source
  // earlier, so both sides have one.
  if (sourceLevel && mGlottTransformation && !mGlottScale)
    addSourceTo(mvEnvAmpTransformed, mvEnvPhaTransformed);
  // The subtraction makes sense just for envelopes with the same components; a source on one side
  // alone would end up in the gain.
  testEnvelopeContent(env, mvEnvAmpTransformed, false);
  difference(mvEnvAmpTransformed, env, ana.mWinEnerNorm);
  if (mEnvPhase) {
    if (mvEnvPhaTransformed.mCont != envPha.mCont)
      throw trn_2_103_6::TRNError("EnvComponent::remComponent::",
                                  " cannot subtract envelope components that do not match\n",
                                  trn_2_103_6::ExcGeneral, -1);
    if (mvEnvPhaTransformed.size() < envPha.size())
      internal("trn::EnvelopeProcessor::transformEnvelope:: transformed phase too short\n");
    // Transformed minus original, matching the log amplitudes, so that adding the result to the
    // frame's phases turns the old envelope phase into the new one.
    for (int i = 0; i < envPha.size(); ++i)
      envPha[i] = mvEnvPhaTransformed[i] - envPha[i];
  }
}

} // namespace trn_internal
