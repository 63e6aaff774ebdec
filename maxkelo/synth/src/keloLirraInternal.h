// What the parts of the players' Max side share: the sources, the attributes,
// the messages, the DSP side and the life cycle (keloLirra*.cpp).
#pragma once

#include "kelosynth/keloLirra.h"

#include "kelodata/quenormaxCommon.h"
#include "kelodata/quenormaxSamples.h"

#include <cfloat>

namespace kelolirra {

constexpr double kLargest = DBL_MAX;

inline double w(const KeLoLirraSt *x)
{
  return 0.001 * x->sampleRate;
}
inline LirraEngine *E(KeLoLirraSt *x)
{
  return &x->engine;
}

// ---- sources (keloLirraSources.cpp)

KeLoLirraSources *newSources(int n);
void freeSources(KeLoLirraSources *s);
// The buffer~ pointers of every block built so far may be stale: returns once
// the audio thread has let go of them.
void retireBufferPointers(KeLoLirraSt *x);
// Frees every block the audio thread retired.
void freeRetired(KeLoLirraSt *x);
// Hands a replaced block to the main thread, which frees it (audio thread).
void retireSources(KeLoLirraSt *x, KeLoLirraSources *old);
// Retires the held blocks that no grain reads any more (audio thread).
void releaseHeld(KeLoLirraSt *x);
// Frees the held blocks (no block runs).
void freeHeld(KeLoLirraSt *x);
int resolveTrack(KeLoLirraSt *x, const t_atom *id);
bool hasId(const t_atom *id);
// The resampled copies are made again at the next build.
void requestResample(KeLoLirraSt *x);
// The tasks of the qelems: build and publish the sources, refer to the
// container, post what is missing.
void updateSourceBuffers(KeLoLirraSt *x);
void referKeloContainer(KeLoLirraSt *x);
void complainMissingTrack(KeLoLirraSt *x);
// The synthesis callback of sources without audio (their buffer~), and the
// lender of buffer~ audio to long grains (audio thread).
double synthCallback(void *ud, int voice, int sourceIndex, int markerIndex, double position);
const float *laneAudio(void *ud, void *key, int acquire, int32_t *frames, int32_t *channels);
// The grain of "getgrain" (main thread): from the buffer~ audio of a source
// without audio of its own, locked for the call.
int grainOfBufferAudio(KeLoLirraSt *x, float *output, int maxFrames);

// ---- DSP side (keloLirraPerform.cpp)

// The task of the dropped-grains qelem (main thread): unless a line was
// posted less than a second ago, posts the long grains dropped since the
// last line and holds further lines back for a second.
void reportDroppedGrains(KeLoLirraSt *x);
// The task of the clock that ends that second: lets the next line go, and
// sets the qelem for the grains dropped meanwhile.
void endDroppedGrainsHold(KeLoLirraSt *x);

// ---- attributes (keloLirraAttributes.cpp)

extern double windowTables[2][2049];
void buildWindowTables();
void pushLevel(KeLoLirraSt *x);
void pushFilterFreqVar(KeLoLirraSt *x);
void pushFilterQVar(KeLoLirraSt *x);
t_max_err setKeloName(KeLoLirraSt *x, void *attr, long ac, t_atom *av);
// The three limits of the grain buffers: ms (cents for resampling) as the
// attributes hold them, at a rate and largest block.
struct GrainLimits {
  double ms[3];
  double rate, block;
};
GrainLimits grainLimits(const KeLoLirraSt *x, double rate, double block);
// Lowers the limits until the grain buffers fit KELOLIRRA_GRAIN_BUDGET (first
// the limit `first`, -1: none in particular); true when a limit was lowered.
bool fitGrainBudget(KeLoLirraSt *x, GrainLimits *g, int first);
void addAttributes(t_class *c);

// ---- messages (keloLirraMessages.cpp)

void addMessages(t_class *c);

} // namespace kelolirra
