// Spectral multiplication: products of amplitudes and sums of phases, or
// either alone ("amul" keeps the phases of input 1, "pmul" its amplitudes).
#include <new>

#include "tornel/data/connexion.h"
#include "tornel/modules/mixer.h"
#include "tornel/util/langmessages.h"

// Multiplies the amplitudes of two polar spectra and adds their phases, with one of the two steps
// replaced by a copy from input 1 in the single modes. Module_Mixer::run converts complex input to
// polar before it calls fct_ad, which writes through the output's amplitude and phase slices. The
// model has no coefficients of its own, and the factory ignores its file argument.
int SPMul::fct_ad(Module_Mixer &m, DataFrame *in1, DataFrame *in2, DataFrame *out)
{
  const bool mulAmp = m.mType != MIXER_PMUL, addPha = m.mType != MIXER_AMUL;
  const int w = in2->mWriterType;
  const float half = w == 256 || w == 262 || w == 264 ? 0.5f : 1.0f;
  const dorix::VectorSlice<float> &A1 = in1->mAmp, &A2 = in2->mAmp, &P1 = in1->mPha,
                                  &P2 = in2->mPha;
  dorix::VectorSlice<float> &A = out->mAmp, &P = out->mPha;
  // The slices can differ in length and step, so the shortest one sets the count and each is
  // indexed by its own step.
  const int na = std::min({A.length, A1.length, A2.length});
  for (int i = 0; i < na; ++i)
    A.data[i * A.step] =
        mulAmp ? A1.data[i * A1.step] * A2.data[i * A2.step] : A1.data[i * A1.step];
  // With both phases in use, 1.0 and 0.5 give 1.5, or 0.75 where half applies; a phase copied from
  // input 1 is never halved.
  const int np = std::min({P.length, P1.length, P2.length});
  for (int i = 0; i < np; ++i)
    P.data[i * P.step] =
        addPha ? (P1.data[i * P1.step] + P2.data[i * P2.step]) * half : P1.data[i * P1.step];
  // Only "amul" lets amplitude and frequency input through run, so this is the one mode in which
  // frequencies are carried over.
  if (out->mUseFreq)
    out->mFre = in1->mFre;
  return 0;
}

void SPMul::fct_print(Module_Mixer &m)
{
  ComplexMessage("\n%s\n", LookupMessage("mixer-mul:moduletype"));
  const char *key = m.mType == MIXER_AMUL   ? "mixer-mul:amplitudemode"
                    : m.mType == MIXER_PMUL ? "mixer-mul:phasemode"
                                            : "mixer-mul:complete";
  ComplexMessage("%s\n", LookupMessage(key));
}

Module *new_spmul(Globals *g, const char *, Parametres *p, int channel)
{
  Module_Mixer *m = new_mixer(g, p, channel);
  m->mName = "spectral multiplication module";
  try {
    m->mModel = new SPMul;
  } catch (const std::bad_alloc &e) {
    delete m;
    MessageDie(LookupMessage("analyse:modallocerror"), "new_spmul", e.what());
  }
  return m;
}

const char *version_mixer_mul()
{
  return "mixer-mul 1.0";
}
