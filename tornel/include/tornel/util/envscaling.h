// Scaling of a spectral envelope (natural-log amplitudes, one per bin from 0 Hz
// to Nyquist): its mean level is moved and its deviations from the mean are
// stretched, with the mean measured by envMeanLevel.
#ifndef TORNEL_UTIL_ENVSCALING_H
#define TORNEL_UTIL_ENVSCALING_H

#include "dorix/dorix_containers.h"
#include "tornel/util/EqualLoudness.h"
#include "tornel/util/FBpf_DynScale.h"

class P_handle;
namespace trn_2_103_6 {
class TRNConfigInfo;
}
typedef trn_2_103_6::TRNConfigInfo TRN_handleS;

// 0 power weighted by equal loudness, 1 energy, 2 mean log amplitude, 3 the
// dynamic mean envelope.
enum MeanEnv_Mode_E : int {
  MEANENV_PERCMEAN = 0,
  MEANENV_ENERGY = 1,
  MEANENV_MEANLOG = 2,
  MEANENV_DYNAMIC = 3,
};

namespace trn_internal {

// The engine's shared level-scaling object.
using EnvScalingBase = EqualLoudness<float>;

// The floor applied before any logarithm.
constexpr float cEnvMin = 1.1754944e-36f;

// The mean level of n values read with a stride; lanes: exponentials four at
// a time with the vector library's approximation.
float envMeanLevel(const float *env, long stride, int n, const EqualLoudness<float> &w,
                   MeanEnv_Mode_E mode, bool isLog, bool lanes);

void scaleAmpEnvelope(EnvScalingBase *base, float *env, long stride, int n, float a, float b,
                      float c, float d, bool e, bool f, FBpf_DynScale *dyn, bool lanes);

// The library's scaling of n values with a base: to log amplitudes unless
// isLog, then (v - L) a + L b with L the base's mean level.
void scaleAmpEnvWithBase(EnvScalingBase *base, float *env, int n, bool isLog, double a, double b);

// The same through a configured handle's engine, whose FFT size must be
// 2n - 2; the base is the engine's when ready, else that of the first ready
// post-processor engine. Returns env.
float *scaleAmpEnvOf(P_handle *engine, P_handle *const *post, int nPost, float *env, int n,
                     bool isLog, double a, double b);
// The engine's scaling base has its weights and its scaling type.
bool envScalingReady(const P_handle *engine);

} // namespace trn_internal

template <bool DC>
float envMeanLevel(const dorix::DoriXVectorT<float, DC> &env, const EqualLoudness<float> &w,
                   MeanEnv_Mode_E mode, bool isLog)
{
  return trn_internal::envMeanLevel(env.data, 1, env.size(), w, mode, isLog, true);
}

inline float envMeanLevel(const dorix::VectorRange<float> &env, const EqualLoudness<float> &w,
                          MeanEnv_Mode_E mode, bool isLog)
{
  return trn_internal::envMeanLevel(env.data, 1, env.size(), w, mode, isLog, false);
}

inline float envMeanLevel(const dorix::VectorSlice<float> &env, const EqualLoudness<float> &w,
                          MeanEnv_Mode_E mode, bool isLog)
{
  return trn_internal::envMeanLevel(env.data, env.step, env.size(), w, mode, isLog, false);
}

// Scales env in place with the base's weighting and mode: deviations from the
// mean by a, the mean (offset by c and d) by b; e keeps the offset, f takes d
// in. The dynamic mode needs the model dyn.
template <bool DC>
void scaleAmpEnvelope(trn_internal::EnvScalingBase *base, dorix::DoriXVectorT<float, DC> &env,
                      float a, float b, float c, float d, bool e, bool f,
                      trn_internal::FBpf_DynScale *dyn)
{
  trn_internal::scaleAmpEnvelope(base, env.data, 1, env.size(), a, b, c, d, e, f, dyn, true);
}

inline void scaleAmpEnvelope(trn_internal::EnvScalingBase *base, dorix::VectorRange<float> &env,
                             float a, float b, float c, float d, bool e, bool f,
                             trn_internal::FBpf_DynScale *dyn)
{
  trn_internal::scaleAmpEnvelope(base, env.data, 1, env.size(), a, b, c, d, e, f, dyn, false);
}

namespace trn_2_103_6 {
// The scaling a configured handle was set up for (scaleAmpEnvOf over its
// engine and its post-processor engines); returns env.
template <class T> T *scaleAmpEnv(TRN_handleS *h, T *env, int n, bool isLog, double a, double b);
template <>
float *scaleAmpEnv<float>(TRN_handleS *h, float *env, int n, bool isLog, double a, double b);
} // namespace trn_2_103_6

// Multiplies each value by the factor; returns env.
template <class T> T *scalePhaEnv(T *env, int n, double factor)
{
  for (int i = 0; i < n; ++i)
    env[i] *= static_cast<T>(factor);
  return env;
}

#endif
