// The Max side of the granular engine shared by the granular and concatenative
// externals: the object record, its creation arguments, attributes and
// messages, the binding to a named container, the sources built from its
// tracks and their lock-free hand-over to the audio thread, and the DSP set-up.
#pragma once

#include "ext.h"
#include "ext_obex.h"
#include "ext_systhread.h"
#include "z_dsp.h"

#include "kelobinding/keloExt.h"
#include "lirra/lirra.h"

#include <cstddef>

#define KELOLIRRA_MAX_OUTPUTS 256
#define KELOLIRRA_MAX_VECTOR 8192
// What one object may allocate for its grain buffers (the engine's work buffer
// and output ring on every output channel, sized by "maxduration",
// "maxdelay" and "maxresampling" together): 256 MiB. Limits that would need
// more are lowered, with a warning naming the attribute.
#define KELOLIRRA_GRAIN_BUDGET (256.0 * 1024.0 * 1024.0)

// The buffer~ audio of one container buffer, resolved on the main thread when
// the sources are built, for the synthesis callback.
typedef struct KeLoLirraBufferAudio {
  t_object *buffer;     // the buffer's buffer~, or null
  KeLoTrkSt *resampled; // its resampled copy ("buffertrack", retained), or null
  uint32_t generation;  // the build number of its block
  uint32_t reserved;
} KeLoLirraBufferAudio;

// A sources block as allocated here: a link for the retired-block stack, the
// buffer~ audio of every source, the marker snapshots and the block's build
// number in front of the engine's block (count, then the records); the
// buffer~ entries and the snapshot pointers follow the records in the same
// allocation. A source's marker table is its snapshot: the marker times and
// the two marker columns of its buffer, copied when the block was built, so
// that an edit of the marker track never changes what a grain reads. It is
// freed with the block, once the audio thread has let go of it.
typedef struct KeLoLirraSources {
  struct KeLoLirraSources *next;
  KeLoLirraBufferAudio *buffers; // numSources entries
  void **markerSnapshots;        // numSources entries, each one allocation or null
  uint32_t generation;
  uint32_t reserved;
  LirraSourceBlock block; // the engine's view starts here
} KeLoLirraSources;
// The records after the engine's block header stay aligned.
static_assert(offsetof(KeLoLirraSources, block) % alignof(LirraSource) == 0,
              "sources records aligned");

typedef struct KeLoLirraSt {
  t_pxobject ob;
  LirraEngine engine;
  double sampleRate;
  int32_t blockSize;
  int32_t numOutputs;
  char signalInputConnected;
  t_symbol *containerName;
  void *containerRef;
  int32_t bufferIndex;
  t_atom_long bufferIndexAttr; // bufferIndex + 1, the attribute's value
  t_atom audioTrackId;
  int32_t audioTrackIdChanged;
  int32_t audioTrackIndex;
  t_atom markerTrackId;
  int32_t markerTrackIdChanged;
  int32_t markerTrackIndex;
  void *resampledRef;
  t_symbol *resampledName;
  int32_t resampleNeeded;
  t_atom_long resampleAudioInput;
  t_atom durationOrVoicedCol;
  t_atom offsetCol;
  KeLoLirraSources *currentSources;
  KeLoLirraSources *pendingSources;
  KeLoLirraSources *retiredSources; // lock-free stack: pushed by the audio thread
  KeLoLirraSources *heldSources;    // replaced blocks that long grains still read (audio thread)
  uint32_t builtGeneration;         // build number of the newest block (main thread)
  uint32_t validGeneration;         // oldest build whose buffer~ pointers may be used (atomic)
  int32_t inBufferCallback;         // 1 while the callback uses a buffer~ (atomic, audio thread)
  t_atom_long play;
  // What the perform routine plays while "play" was never set: 1 when a part
  // of the period is not 0, else 0; -1 once "play" was set (main thread
  // writes, perform routine reads, atomically).
  int32_t autoPlay;
  int32_t periodUnset;
  double defaultPeriod[2];
  double period[2];
  double periodVar[2];
  double position;
  double positionVar;
  double resampling;
  double resamplingVar;
  t_atom_long mute;
  double level;
  double levelVar;
  double attack[2];
  double release[2];
  float attackCurve;
  float releaseCurve;
  t_atom_long reverse;
  t_symbol *window;
  double advance;
  double delay;
  t_atom_long microTiming;
  t_atom_long varMetro;
  t_atom_long cyclic;
  double minMaxPeriod[2];
  double maxDurationLimit, maxDuration;
  double maxDelayLimit, maxDelay;
  double maxResamplingLimit, maxResampling;
  t_atom_long filterMode;
  double filterFreq;
  double filterFreqVar[2];
  double filterQ;
  double filterQVar[2];
  double filterGain;
  t_atom_long duplicateChannels;
  t_atom_long channelOffset;
  double outputGains[KELOLIRRA_MAX_OUTPUTS];
  double outputDelays[KELOLIRRA_MAX_OUTPUTS];
  t_atom_long trackNotFoundWarning;
  t_systhread_mutex mutex;
  void *updateQelem;
  void *referQelem;
  void *complainQelem;
  // Long grains the engine dropped (no free lane): the count the perform
  // routine publishes (atomic), the count last reported (main thread), 1
  // while a second since that report has not passed (atomic), the qelem that
  // reports and the clock that ends that second.
  int64_t droppedGrains;
  int64_t droppedReported;
  int32_t droppedHeld;
  void *droppedQelem;
  void *droppedClock;
  void *stateOutlet;
  int32_t processingArgs;
  int32_t spatialMode;
  double *outputPtrs[KELOLIRRA_MAX_OUTPUTS]; // the engine's outputs for one vector
  double scratch[KELOLIRRA_MAX_VECTOR];      // takes channels the chain did not give
} KeLoLirraSt;

// Class set-up shared by the externals: binds the container function table
// (posting the binding texts once and adding nothing when it fails), then
// class_dspinit and the shared messages and attributes. 0 on success.
int maxKeLoLirra_initClass(t_class *c);
void maxKeLoLirra_init(KeLoLirraSt *x, int multichannel, long argc, t_atom *argv);
void maxKeLoLirra_processArgs(KeLoLirraSt *x, long argc, t_atom *argv);
void maxKeLoLirra_deinit(KeLoLirraSt *x);
int maxKeLoLirra_initDsp(KeLoLirraSt *x, t_perfroutine64 perform, t_object *dsp64, short *count,
                         double samplerate, long maxvectorsize, long flags);
void maxKeLoLirra_updateDsp(KeLoLirraSt *x);
// After the engine's block (perform routine): publishes the count of long
// grains dropped and, when it grew, sets the qelem that reports them on the
// console, at most one line a second with the count since the last.
void maxKeLoLirra_noteDroppedGrains(KeLoLirraSt *x);
t_max_err maxKeLoLirra_notify(KeLoLirraSt *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
void maxKeLoLirra_setWindow(KeLoLirraSt *x, int index);
void maxKeLoLirra_setBufferIndex(KeLoLirraSt *x, int index);
void maxKeLoLirra_startPosition(KeLoLirraSt *x, double positionMs, double timeMs);
t_max_err maxKeLoLirra_setDurationOrVoicedColAttribute(KeLoLirraSt *x, void *attr, long ac,
                                                       t_atom *av);
t_max_err maxKeLoLirra_setOffsetColAttribute(KeLoLirraSt *x, void *attr, long ac, t_atom *av);
// Number of arguments before the first "@" attribute argument.
long maxKeLoLirra_countArgs(long argc, t_atom *argv);
// Resamples the audio (tracks when an audio track is set and found, else the
// buffer~ data) into the owned container and posts the on-the-fly warning.
void maxKeLoLirra_resampleAudioData(KeLoLirraSt *x);
// Frames per millisecond of the current source (the audio rate when it reports none).
double maxKeLoLirra_sourceFramesPerMs(KeLoLirraSt *x);
// The shared pair rule: two numbers stored unchanged; one v gives (v, 0) when
// v >= 0, else (0, 0). 0 on success, -1 for no or bad input.
int maxKeLoLirra_pairRule(long ac, t_atom *av, double *pair);
// The engine's output vectors: the chain's channels, the scratch vector for
// any it did not give. Null when n is above KELOLIRRA_MAX_VECTOR.
double **maxKeLoLirra_outputs(KeLoLirraSt *x, double **outs, long numouts, long n);
// A number from an int or float atom.
int maxKeLoLirra_number(const t_atom *a, double *v);
// The first of ac atoms as a number.
inline bool maxKeLoLirra_first(long ac, const t_atom *av, double *v)
{
  return ac >= 1 && maxKeLoLirra_number(av, v);
}
// A field the main thread writes and the perform routine reads on its own
// (a scalar): stored and loaded atomically.
template <class T> inline void maxKeLoLirra_store(T *field, T v)
{
  __atomic_store(field, &v, __ATOMIC_RELAXED);
}
template <class T> inline T maxKeLoLirra_load(const T *field)
{
  T v;
  __atomic_load(field, &v, __ATOMIC_RELAXED);
  return v;
}
// After "play" or the period changed (main thread): what the perform routine
// plays while "play" was never set.
void maxKeLoLirra_updateAutoPlay(KeLoLirraSt *x);
// The perform routine's playing while "play" was never set: always on
// (aligned play), else on when a part of the period is not 0.
void maxKeLoLirra_autoPlay(KeLoLirraSt *x, bool always);
// Engine frames per millisecond.
inline double maxKeLoLirra_framesPerMs(const KeLoLirraSt *x)
{
  return 0.001 * x->sampleRate;
}
// The outputs a perform call writes, or null after silencing them (object
// disabled, or no outputs to play to).
double **maxKeLoLirra_performOutputs(KeLoLirraSt *x, double **outs, long numouts, long n);
