// The players' object record: class set-up, creation arguments, life cycle
// and the small argument helpers shared by the externals.
#include "keloLirraInternal.h"

#include "quenormax/bounded.h"
#include "quenormax/guard.h"

#include <cmath>
#include <cstring>

namespace {

// Carries a player from class set-up to destruction. Class set-up checks the container binding
// before adding DSP support, messages and attributes. Init clears the record, sets defaults, then
// builds the queues, the engine and the signal outlets; typed attributes are handled by a separate
// call, which leaves an external room for its own defaults in between. Deinit stops audio first
// and then releases what init made. The remaining helpers parse number arguments and carry the
// automatic playing state from the setters to the audio thread.
bool bindingFailureReported = false;

} // namespace

using namespace kelolirra;

// Returns 0 for anything but a long or a float and then leaves *v untouched.
int maxKeLoLirra_number(const t_atom *a, double *v)
{
  if (atom_gettype(a) == A_LONG) {
    *v = static_cast<double>(atom_getlong(a));
    return 1;
  }
  if (atom_gettype(a) == A_FLOAT) {
    *v = atom_getfloat(a);
    return 1;
  }
  return 0;
}

// Reads an absolute and a relative value. Two numbers are taken as they are, negatives included. A
// lone number is absolute and not below 0: 100 gives (100, 0) and -5 gives (0, 0). A lone
// non-number gives (0, 0). With no arguments, or a non-number before others, it fails and the pair
// stays unchanged.
int maxKeLoLirra_pairRule(long ac, t_atom *av, double *pair)
{
  double a, b;
  if (ac < 1)
    return -1;
  const bool first = maxKeLoLirra_number(av, &a);
  if (ac >= 2 && first && maxKeLoLirra_number(av + 1, &b)) {
    pair[0] = a;
    pair[1] = b;
    return 0;
  }
  if (!first) {
    if (ac >= 2)
      return -1;
    pair[0] = pair[1] = 0.0;
    return 0;
  }
  pair[0] = a >= 0 ? a : 0.0;
  pair[1] = 0.0;
  return 0;
}

// Stores -1 once "play" was set, which tells the audio thread to leave playing alone; otherwise 1
// if either part of the period is non-zero, else 0. Call it after changing either.
void maxKeLoLirra_updateAutoPlay(KeLoLirraSt *x)
{
  maxKeLoLirra_store(&x->autoPlay,
                     x->play != -1 ? -1 : (x->period[0] != 0.0 || x->period[1] != 0.0 ? 1 : 0));
}

void maxKeLoLirra_autoPlay(KeLoLirraSt *x, bool always)
{
  const int32_t a = maxKeLoLirra_load(&x->autoPlay);
  if (a >= 0)
    lirra_playNow(E(x), 0, always || a > 0);
}

long maxKeLoLirra_countArgs(long argc, t_atom *argv)
{
  return attr_args_offset(static_cast<short>(argc), argv);
}

int maxKeLoLirra_initClass(t_class *c)
{
  const int r = keloExt_init();
  if (r != 0) {
    if (!bindingFailureReported) {
      bindingFailureReported = true;
      if (r == -1024)
        error("%s: cannot find KeLo container", c->c_sym ? c->c_sym->s_name : "");
      else
        error("%s: client interface version mismatches loaded KeLo container",
              c->c_sym ? c->c_sym->s_name : "");
    }
    return r;
  }
  class_dspinit(c);
  class_initQuenorMax(c);
  kelolirra::addMessages(c);
  kelolirra::addAttributes(c);
  return 0;
}

void maxKeLoLirra_init(KeLoLirraSt *x, int multichannel, long argc, t_atom *argv)
{
  // Fields after the signal header: zero, then defaults.
  std::memset(reinterpret_cast<char *>(x) + sizeof(t_pxobject), 0,
              sizeof(KeLoLirraSt) - sizeof(t_pxobject));
  x->sampleRate = sys_getsr() > 0 ? sys_getsr() : 44100.0;
  x->numOutputs = 1;
  x->bufferIndexAttr = 1;
  atom_setsym(&x->audioTrackId, gensym("audio"));
  x->markerTrackId.a_type = A_NOTHING;
  x->durationOrVoicedCol.a_type = A_NOTHING;
  x->offsetCol.a_type = A_NOTHING;
  x->audioTrackIndex = x->markerTrackIndex = -1;
  x->play = -1;
  x->autoPlay = 0;
  x->periodUnset = 1;
  x->attackCurve = x->releaseCurve = 1.0f;
  x->window = gensym("trapezoid");
  x->varMetro = 1;
  x->minMaxPeriod[0] = 0.2;
  x->maxDurationLimit = x->maxDuration = 5000;
  x->maxDelayLimit = x->maxDelay = 1000;
  x->maxResamplingLimit = x->maxResampling = 2400;
  x->filterFreq = 5000;
  for (int o = 0; o < KELOLIRRA_MAX_OUTPUTS; ++o)
    x->outputGains[o] = 1.0;
  x->trackNotFoundWarning = 1;
  // The mutex and the queue elements must exist before the arguments below are read: setKeloName
  // locks the one and sets another.
  systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_RECURSIVE);
  x->updateQelem = qelem_new(x, quenormax::GuardedMethod<updateSourceBuffers>("update"));
  x->referQelem = qelem_new(x, quenormax::GuardedMethod<referKeloContainer>("keloname"));
  x->complainQelem = qelem_new(x, quenormax::GuardedMethod<complainMissingTrack>("track"));
  x->droppedQelem = qelem_new(x, quenormax::GuardedMethod<reportDroppedGrains>("dropped grains"));
  x->droppedClock = clock_new(x, quenormax::GuardedMethod<endDroppedGrainsHold>("dropped grains"));

  long i = 0;
  if (argc > 0 && (atom_gettype(argv) == A_LONG || atom_gettype(argv) == A_FLOAT)) {
    const long n = atom_gettype(argv) == A_LONG ? static_cast<long>(atom_getlong(argv))
                                                : quenormax::SaturateToLong(atom_getfloat(argv));
    // Clamped to 1 to 256: 0 gives 1, 255 stays and 1000 gives 256. The engine and the outlets
    // below use this count.
    x->numOutputs = n < 1 ? 1 : (n > 255 ? 256 : static_cast<int32_t>(n));
    i = 1;
  }
  if (i < argc) {
    if (atom_gettype(argv + i) == A_SYM)
      setKeloName(x, nullptr, 1, argv + i);
    if (argc - i >= 2) {
      systhread_mutex_lock(x->mutex);
      x->markerTrackId = argv[i + 1];
      x->markerTrackIdChanged = 1;
      systhread_mutex_unlock(x->mutex);
      qelem_set(x->updateQelem);
    }
  }
  lirra_init(E(x), nullptr, nullptr, x->numOutputs, 1, 64);
  lirra_setLaneAudio(E(x), laneAudio, x);
  lirra_setSegmentPlayStopAtEnd(E(x), 0, 1);
  dsp_setup(&x->ob, 1);
  if (multichannel) {
    outlet_new(x, "multichannelsignal");
  } else {
    for (int o = 0; o < x->numOutputs; ++o)
      outlet_new(x, "signal");
  }
  x->stateOutlet = nullptr;
  qelem_set(x->updateQelem);
}

void maxKeLoLirra_processArgs(KeLoLirraSt *x, long argc, t_atom *argv)
{
  // While this flag is set, the limit attributes accept a second number and may change their
  // limits.
  x->processingArgs = 1;
  attr_args_process(x, static_cast<short>(argc), argv);
  x->processingArgs = 0;
}

void maxKeLoLirra_deinit(KeLoLirraSt *x)
{
  // Must come first, so that the perform routine no longer runs while the engine and sources are
  // freed.
  dsp_free(&x->ob);
  lirra_deinit(E(x));
  qelem_unset(x->updateQelem);
  qelem_unset(x->referQelem);
  qelem_unset(x->complainQelem);
  qelem_unset(x->droppedQelem);
  clock_unset(x->droppedClock);
  qelem_free(x->updateQelem);
  qelem_free(x->referQelem);
  qelem_free(x->complainQelem);
  qelem_free(x->droppedQelem);
  freeobject(static_cast<t_object *>(x->droppedClock));
  freeRetired(x);
  freeHeld(x);
  freeSources(x->currentSources);
  // The exchange takes the pending set out of the record, so it is freed once.
  freeSources(__atomic_exchange_n(&x->pendingSources, nullptr, __ATOMIC_ACQ_REL));
  x->currentSources = nullptr;
  keloRef_set(&x->containerRef, &x->ob.z_ob, nullptr);
  if (x->resampledRef) {
    kelo_clearAllContainer(x->resampledRef);
    keloRef_own(&x->resampledRef, &x->ob.z_ob, nullptr);
  }
  systhread_mutex_free(x->mutex);
}
