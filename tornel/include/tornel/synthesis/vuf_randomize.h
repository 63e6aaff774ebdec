// Phase randomisation above the voiced/unvoiced frequency: the spectrum is
// walked in peak regions (a rising then a falling flank), each region gets
// a randomisation strength u, one random phase offset drawn from the
// module's generator, and the amplitude compensation of row rint(u / step).
#ifndef TORNEL_SYNTHESIS_VUF_RANDOMIZE_H
#define TORNEL_SYNTHESIS_VUF_RANDOMIZE_H

#include "dorix/dorix_containers.h"
#include "dorix/dorix_random.h"

namespace trn_internal {

struct RandomisationSettings {
  float alphaStep = 0.01f;
  int alphaCount = 100;
  float randRange = 3.1415927f;
};

// x - 2 pi rint(x / 2 pi), in single precision.
inline float princargf(float x)
{
  return x + -6.2831855f * __builtin_rintf(x * 0.15915494f);
}

// A uniform value in [0, 1): the 31 high bits of the next state times 2^-31.
inline double uniform01(dorix::random::rand48 &rng)
{
  return double(rng.step() >> 17) * (1.0 / 2147483648.0);
}

// A source of uniform values in [0, 1) (the module's generator).
struct UniformDraw {
  void *ctx;
  double (*fn)(void *);
  double operator()() const { return fn(ctx); }
};

inline UniformDraw drawOf(dorix::random::rand48 &rng)
{
  return {&rng, [](void *p) { return uniform01(*static_cast<dorix::random::rand48 *>(p)); }};
}

// rint(u / step), limited to the last row; the first overflow in the
// process writes "ampcompensation overflow alpha = %f alind %d \n" to the
// standard error stream.
int compensationIndex(float u, const RandomisationSettings &s);
// Whether the overflow warning has been given (for tests).
bool compensationOverflowWarned();

// Regions of |spec|^2; a region is sinusoidal when the power of its bins
// set in mask exceeds a quarter of its power. outPhase := srcPhase advanced
// by shift samples at the bins' frequencies (Hz); curPhase is moved by the
// region's mean phase deviation for sinusoidal regions.
void randomizePhase(UniformDraw rng, const RandomisationSettings &s, double sampleRate,
                    dorix::cplx<float> *spec, int nSpec, dorix::DoriXVector<float> &outPhase,
                    int lo, float alphaLo, float alphaNoise, float alphaSin, int hi,
                    const dorix::DoriXVector<float> &srcPhase, float *curPhase, int nCur,
                    const float *freq, int nFreq, const dorix::DoriXVector<float> &comp,
                    const dorix::DoriXVector<unsigned char> &mask, float shift);

// The frame form: regions of the amplitudes (stride ampStride); a region
// is free (unvoiced) when its free bins carry more than half its amplitude.
// Free regions above bin b ramp from r0 to 1 at bin c, free ones at or
// below b take r2, the others r1. out := phases (+ the region's offset);
// randomised amplitudes are multiplied by comp[index]. With shapeOn, free
// regions also move phases and tmp by the amplitude-weighted deviation of
// previous (advanced by advance samples at freq) from phases; adv is work
// space.
void randomizeAmpPhaFrame(UniformDraw rng, const RandomisationSettings &s, double sampleRate,
                          float *amp, int ampStride, int nAmp, float *phases, int phaseStride,
                          int nPhases, dorix::DoriXVector<float> &tmp,
                          dorix::DoriXVector<float> &out, float r0, float r1, float r2,
                          double advance, int b, int c, const dorix::DoriXVector<float> &previous,
                          const float *freq, int nFreq, const dorix::DoriXVector<float> &comp,
                          const unsigned char *freeMask, int nFree, bool shapeOn,
                          dorix::DoriXVector<float> &adv);

// lastSinSpec[j + binMap[j]] := |.| e^(i phases[j]) for j = 1 .. size - 1
// where that bin exists and is not zero; bin 0 := 0.
void updateLastSinPhase(dorix::DoriXVector<dorix::cplx<float>> &lastSinSpec,
                        const dorix::DoriXVector<float> &phases,
                        const dorix::DoriXVectorDC<int> &binMap);

} // namespace trn_internal

#endif
