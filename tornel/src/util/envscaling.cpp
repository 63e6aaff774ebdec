/*
 * Rescales a spectral envelope of log amplitudes around its mean level, so that its shape and its
 * level can be changed independently. The mean is either one number from envMeanLevel or, in
 * dynamic mode, a smooth curve over the bins obtained by liftering the cepstrum. The public entry
 * points find an engine whose scaling base is ready, check the sizes, turn linear values into logs
 * and hand over to scaleAmpEnvelope. All of them work in place on the caller's envelope.
 */
#include "tornel/util/envscaling.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dorix/base_algo/interp1.h"
#include "dorix/dorix_simd.h"
#include "dorix/sig_proc/fft_bridge.h"
#include "tornel/envelope/EnvComponent.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/TRNConfigInfo.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

// Sum of the powers of n values: squares, or exp(2v) of log values.
float powerSum(const float *env, long stride, int n, bool isLog, bool lanes, const float *w, int nw)
{
  float total = 0.0f;
  int i = 0;
  if (isLog && lanes && stride == 1) {
    alignas(16) float four[4];
    // Groups of four use the vector exp; the loop below takes over at i for the rest, or does all
    // the work when this path isn't taken. With weights, the sum ends at the shorter of envelope
    // and weights.
    for (; i + 4 <= n && (!w || i + 4 <= nw); i += 4) {
      for (int k = 0; k < 4; ++k)
        four[k] = 2.0f * env[i + k];
      dorix::simd::store(four, dorix::simd::exp(dorix::simd::load(four)));
      for (int k = 0; k < 4; ++k)
        total += w ? w[i + k] * four[k] : four[k];
    }
  }
  for (; i < n && (!w || i < nw); ++i) {
    const float v = env[i * stride];
    // For a log value v, exp(2v) is the square of the amplitude exp(v).
    const float p = isLog ? std::exp(2.0f * v) : v * v;
    total += w ? w[i] * p : p;
  }
  return total;
}

} // namespace

// The result is a log amplitude in each mode. cEnvMin bounds the argument of the logarithms, so a
// silent envelope gives a finite level.
float envMeanLevel(const float *env, long stride, int n, const EqualLoudness<float> &w,
                   MeanEnv_Mode_E mode, bool isLog, bool lanes)
{
  switch (mode) {
  case MEANENV_PERCMEAN: {
    const float t =
        powerSum(env, stride, n, isLog, lanes, w.mPowWeights.data, w.mPowWeights.size());
    // The factor 0.5 turns a log power into a log amplitude. The weighted sum is not divided by n.
    return 0.5f * std::log(std::max(cEnvMin, t));
  }
  case MEANENV_ENERGY: {
    if (n <= 0)
      return 0.5f * std::log(cEnvMin);
    // Linear values 1 and 7 have the mean power (1 + 49) / 2 = 25, which gives a level of 0.5 *
    // log(25) = log(5).
    const float t = powerSum(env, stride, n, isLog, lanes, nullptr, 0) / static_cast<float>(n);
    return 0.5f * std::log(std::max(cEnvMin, t));
  }
  case MEANENV_MEANLOG: {
    auto l = [&](int i) {
      const float v = env[i * stride];
      return isLog ? v : std::log(std::max(cEnvMin, v));
    };
    if (n <= 0)
      return 0.0f;
    // A single bin would make the divisor 2n - 2 below zero in value, so it is returned directly.
    if (n == 1)
      return l(0);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
      sum += l(i);
    // Trapezoidal mean, in which the two end bins count half: logs 1, 2, 5 give (16 - 1 - 5) / 4 =
    // 2.5.
    return (2.0f * sum - l(0) - l(n - 1)) / static_cast<float>(2 * n - 2);
  }
  default:
    return 0.0f;
  }
}

namespace {

[[noreturn]] void dynamicError(const char *message)
{
  throw trn_2_103_6::InternalError("scaleAmpEnvelope::error::", message, -1);
}

// The dynamic mean of a log envelope into mean: its cepstrum (inverse real
// FFT of the envelope read as the half spectrum of N = 2n - 2 samples),
// liftered and transformed back; the real parts of the n bins.
void dynamicMean(const float *env, long stride, int n, FBpf_DynScale &m, float *mean)
{
  const int N = 2 * n - 2;
  // The lifter is multiplied sample by sample below, so its length must be exactly N.
  if (m.mLifter.size() != N)
    dynamicError("envelope scaling with dynamic mean envelope selected but dynamic scale model "
                 "window function does not fit the envelope size");
  m.mWork5.resize(N / 2);
  // The packed half spectrum has N / 2 complex entries, and the last bin, which is real, travels
  // in the imaginary part of the first. With n = 5, N is 8 and env[4] sits beside env[0].
  m.mWork5[0] = dorix::cplx<float>(env[0], env[(n - 1) * stride]);
  for (int k = 1; k < N / 2; ++k)
    m.mWork5[k] = dorix::cplx<float>(env[k * stride], 0.0f);
  m.mWork1.resize(N);
  dorix::sig_proc::realifft_vec(m.mWork5, m.mWork1, N, nullptr);
  for (int k = 0; k < N; ++k)
    m.mWork1[k] *= m.mLifter[k];
  m.mWork2.resize(N);
  dorix::sig_proc::realfft_vec(m.mWork1, m.mWork2, N, nullptr);
  // The forward transform packs its output the same way: first bin at 0, last bin at 1, and the
  // real part of bin k at 2k.
  mean[0] = m.mWork2[0];
  mean[n - 1] = m.mWork2[1];
  for (int k = 1; k < n - 1; ++k)
    mean[k] = m.mWork2[2 * k];
}

// Refuses a missing or empty base, or one made for another number of bins, before any envelope
// value is touched.
void checkBase(const EnvScalingBase *base, int n)
{
  if (!base || base->size() == 0) {
    ComplexMessageBlocked("base %p, sz %d \n", static_cast<const void *>(base),
                          base ? base->size() : 0);
    throw trn_2_103_6::TRNError(
        "scaleAmpEnvelope::", "envelope scaling base is not properly initialized",
        trn_2_103_6::ExcGeneral, -1);
  }
  if (base->size() != n)
    throw trn_2_103_6::TRNError(
        "scaleAmpEnvelope::", "size of envscaling base does not fit size of envelope",
        trn_2_103_6::ExcGeneral, -1);
}

[[noreturn]] void notConfigured()
{
  throw trn_2_103_6::TRNError("scaleAmpEnv",
                              "trn_handle supplied is not configured for envelope scaling, you "
                              "need to add envelope parameters when calling  initMultiAnalyses",
                              trn_2_103_6::ExcGeneral, -1);
}

} // namespace

// In the log domain, a scales the distance of a bin from the mean and b scales the mean itself,
// with c and d adding offsets. With c = d = 1, a = 0.5, b = 1 and a mean of 2, a bin at 4 becomes
// (4 - 2) * 0.5 + 2 = 3. In dynamic mode a has no effect, as two frequency-dependent curves take
// its place.
void scaleAmpEnvelope(EnvScalingBase *base, float *env, long stride, int n, float a, float b,
                      float c, float d, bool e, bool f, FBpf_DynScale *dyn, bool lanes)
{
  checkBase(base, n);
  // c enters with half its logarithm, like a power, and d with its full logarithm, like an
  // amplitude.
  const float hc = 0.5f * std::log(c), hd = std::log(d);
  const float o = f ? hc - hd : hc;
  const float eSub = hc;
  const MeanEnv_Mode_E mode = static_cast<MeanEnv_Mode_E>(base->mScalingType);
  if (mode != MEANENV_DYNAMIC) {
    // With a equal to b the mean cancels out of the formula, so the pass over the envelope is
    // saved.
    const float L = std::fabs(a - b) > 1.1920929e-7f
                        ? envMeanLevel(env, stride, n, *base, mode, true, lanes)
                        : 0.0f;
    const float M = (o + L) * b;
    if (!e && a == 1.0f && b == 1.0f)
      return;
    for (int i = 0; i < n; ++i) {
      float &v = env[i * stride];
      v = e ? (v - L) * a + M : (v - L) * a + M - eSub;
    }
    return;
  }
  if (!dyn)
    dynamicError("envelope scaling with dynamic mean envelope selected but dynamic scale model not "
                 "provided");
  if (dyn->mLifter.size() == 0)
    dynamicError("envelope scaling with dynamic mean envelope selected but dynamic scale model "
                 "window function not initialized");
  if (!dyn->mGlobals)
    dynamicError("envelope scaling with dynamic mean envelope selected but dynamic scale model "
                 "global pointer not initialized");
  if (dyn->mSampleRate == 0)
    dynamicError("envelope scaling with dynamic mean envelope selected input sample rate not "
                 "initialized");
  // One bin would make N zero, and the bin frequencies below divide by N.
  if (n < 2)
    dynamicError("envelope scaling with dynamic mean envelope needs at least two bins");
  const int N = 2 * n - 2;
  // Work vectors: mWork3 the bin frequencies then the mean, mWork4 the two
  // curves at the bins.
  dorix::DoriXVectorDC<float> &freqs = dyn->mWork3;
  dorix::DoriXVectorDC<float> &curves = dyn->mWork4;
  // Both vectors get their final size before pointers into their second halves are taken, because
  // a resize may move the storage.
  freqs.resize(2 * n);
  curves.resize(2 * n);
  float *mean = freqs.data + n;
  // The whole mean has to be known before the last loop overwrites env.
  dynamicMean(env, stride, n, *dyn, mean);
  // Bin k lies at k * rate / N: with n = 5 and a rate of 8000, bin 1 is at 1000 and the last bin
  // at 4000, half the rate.
  for (int k = 0; k < n; ++k)
    freqs[k] = static_cast<float>(k * dyn->mSampleRate / N);
  dorix::VectorRange<float> at(freqs.data, n), above(curves.data, n), below(curves.data + n, n);
  dorix::base_algo::interp1m(dyn->mFreqs, dyn->mParamA, at, above);
  dorix::base_algo::interp1m(dyn->mFreqs, dyn->mParamB, at, below);
  for (int k = 0; k < n; ++k) {
    float &v = env[k * stride];
    // Bins above the mean are scaled by the mParamA curve and bins below it by the mParamB curve;
    // a bin exactly on the mean gets only the level term. With a mean of 2, a value of 5, a curve
    // value of 0.5, b = 1 and no offsets, the result is 1.5 + 2 = 3.5.
    const float D = v - mean[k];
    v = (D < 0 ? below[k] * D : 0.0f) + (D > 0 ? above[k] * D : 0.0f) + (mean[k] + o) * b -
        (e ? 0.0f : eSub);
  }
}

bool envScalingReady(const P_handle *engine)
{
  // Both low flag bits are required; a null engine counts as not ready.
  return engine && (static_cast<const Globals *>(engine)->mEqualLoudness.mFlags & 3u) == 3u;
}

void scaleAmpEnvWithBase(EnvScalingBase *base, float *env, int n, bool isLog, double a, double b)
{
  // Everything that can refuse is checked before the values change.
  checkBase(base, n);
  if (base->mScalingType == MEANENV_DYNAMIC)
    dynamicError("envelope scaling with dynamic mean envelope selected but dynamic scale model not "
                 "provided");
  // Linear input is converted in place and not converted back, so env holds logs on return in
  // either case.
  if (!isLog)
    for (int i = 0; i < n; ++i)
      env[i] = std::log(std::max(cEnvMin, env[i]));
  scaleAmpEnvelope(base, env, 1, n, static_cast<float>(a), static_cast<float>(b), 1.0f, 1.0f, false,
                   false, nullptr, false);
}

float *scaleAmpEnvOf(P_handle *engine, P_handle *const *post, int nPost, float *env, int n,
                     bool isLog, double a, double b)
{
  if (!engine)
    notConfigured();
  // An envelope of n bins belongs to a transform of 2n - 2 samples: 513 bins need a size of 1024.
  if (engine->mFftSize[0] != 2 * n - 2) {
    std::string text;
    CreateMessageString(text,
                        "trn_handle internal size of spectral data %d does not fit size of "
                        "envelope to be scaled %d\n",
                        engine->mFftSize[0] / 2 + 1, n);
    throw trn_2_103_6::TRNError("scaleAmpEnv::", text.c_str(), trn_2_103_6::ExcGeneral, -1);
  }
  // The main engine takes precedence, and the post engines are tried in order only when it isn't
  // ready.
  P_handle *owner = envScalingReady(engine) ? engine : nullptr;
  for (int i = 0; !owner && i < nPost; ++i)
    if (envScalingReady(post[i]))
      owner = post[i];
  if (!owner)
    notConfigured();
  scaleAmpEnvWithBase(&static_cast<Globals *>(owner)->mEqualLoudness, env, n, isLog, a, b);
  return env;
}

} // namespace trn_internal

void trn_2_103_6::EnvComponent<float, false>::scaleAmpEnv(EqualLoudness<float> *base, float *env,
                                                          int n, bool isLog, double a, double b)
{
  trn_internal::scaleAmpEnvWithBase(base, env, n, isLog, a, b);
}

template <>
float *trn_2_103_6::scaleAmpEnv<float>(TRN_handleS *h, float *env, int n, bool isLog, double a,
                                       double b)
{
  P_handle *post = nullptr;
  // Only the first ready post-processor is passed on, and it is used only if the main engine isn't
  // ready. A null handle ends in the "not configured" exception, because the engine is then null.
  if (h)
    for (const PostProcessor &p : h->postProcessors)
      if (trn_internal::envScalingReady(p.engine)) {
        post = p.engine;
        break;
      }
  return trn_internal::scaleAmpEnvOf(h ? h->engine : nullptr, &post, post ? 1 : 0, env, n, isLog, a,
                                     b);
}
