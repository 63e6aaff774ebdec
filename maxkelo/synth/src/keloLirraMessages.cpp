// The shared messages of the players: playing, triggering and positions,
// output resets, the grain capture, the version and the deprecated spatial
// messages, and their registration.
#include "keloLirraInternal.h"

#include "quenormax/bounded.h"
#include "quenormax/guard.h"

#include <cmath>
#include <cstring>

namespace kelolirra {
namespace {

// Moves the play position to p ms, at once or over t ms. The target counts source frames, the time
// output samples: with 44.1 source frames per ms at 48 kHz, p = 100 and t = 50 from position 0
// give target 4410, tf 2400 and speed 1.8375. Storing x->position is left to the callers.
void setSegmentStart(KeLoLirraSt *x, int forced, double p, double t)
{
  LirraEngine *e = E(x);
  const double target = p * maxKeLoLirra_sourceFramesPerMs(x);
  const double tf = t * w(x);
  double speed = 0.0;
  // NaN differs from zero and so needs its own check. tf is also zero while the sample rate is,
  // and would be the divisor below.
  if (t != 0.0 && !std::isnan(t) && tf != 0.0) {
    lirra_setForceTimePosition(e, 0, forced);
    const double current = lirra_getSegmentPlayPosition(e, 0);
    speed = (target - current) / tf;
    // The target becomes the boundary on the side the move heads for; the other side stays open.
    if (target >= current)
      lirra_setSegmentPlayBoundaries(e, 0, -kLargest, target);
    else
      lirra_setSegmentPlayBoundaries(e, 0, target, kLargest);
  } else {
    lirra_setPosition(e, 0, target);
    // A jump opens both boundaries, or the one set by an earlier timed move would stay in force.
    lirra_setSegmentPlayBoundaries(e, 0, -kLargest, kLargest);
  }
  lirra_setSegmentPlaySpeed(e, 0, speed);
  lirra_setSegmentPlayMode(e, 0, 0);
}

// Reads a position, an optional time and an optional marker switch: "100 50 @nomarkers 1" gives p
// = 100, t = 50 and forced = 1.
void setSegment(KeLoLirraSt *x, long ac, t_atom *av)
{
  if (ac < 1)
    return;
  // Among leading symbols only "stop" acts: it halts the movement but leaves x->position and
  // x->play as they are.
  if (atom_gettype(av) == A_SYM) {
    if (atom_getsym(av) == gensym("stop")) {
      lirra_setSegmentPlayBoundaries(E(x), 0, -kLargest, kLargest);
      lirra_setSegmentPlaySpeed(E(x), 0, 0.0);
    }
    return;
  }
  double p;
  if (!maxKeLoLirra_number(av, &p))
    return;
  long i = 1;
  double t = 0.0;
  if (i < ac && maxKeLoLirra_number(av + i, &t))
    ++i;
  int forced = 0;
  // The switch counts only with a value after it, hence two remaining atoms. Without a time it has
  // no effect, since a jump does not pass it on.
  if (ac - i >= 2 && atom_gettype(av + i) == A_SYM && atom_getsym(av + i) == gensym("@nomarkers")) {
    double f = 0;
    maxKeLoLirra_number(av + i + 1, &f);
    forced = f != 0.0;
  }
  // Kept in ms, so that maxKeLoLirra_initDsp can convert it again at a new rate.
  x->position = p;
  setSegmentStart(x, forced, p, t);
}

// ---- messages

void resetOutputsMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  double ms = 0.0;
  // The negated comparison also turns NaN into 0; a missing or negative time ends up the same. 20
  // ms at 48 kHz is passed on as 960 samples.
  if (!(ac >= 1 && maxKeLoLirra_number(av, &ms)) || !(ms > 0.0))
    ms = 0.0;
  lirra_resetOutputs(E(x), ms * w(x));
}

void bangMethod(KeLoLirraSt *x)
{
  lirra_trigger(E(x), 0);
}

// Unlike bang, sets the force flag before it triggers, and goes through the extended trigger call.
void bongMethod(KeLoLirraSt *x)
{
  lirra_setForceTrigger(E(x), 0, 1);
  lirra_trigger_ext(E(x), 0, 0);
}

// Moves without touching the play state, and clears the stop-at-end setting that list and float
// switch on.
void positionMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  lirra_setSegmentPlayStopAtEnd(E(x), 0, 0);
  setSegment(x, ac, av);
}

// Playing is switched on whatever setSegment made of the arguments, so an empty list starts
// playing without a new position.
void listMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  lirra_setSegmentPlayStopAtEnd(E(x), 0, 1);
  setSegment(x, ac, av);
  x->play = 1;
  maxKeLoLirra_updateAutoPlay(x);
  lirra_play(E(x), 0, 1);
}

// Does the same jump as setSegmentStart without a time, then starts playing. x->play is set before
// the auto-play update, as in list and stop.
void floatMethod(KeLoLirraSt *x, double v)
{
  LirraEngine *e = E(x);
  lirra_setSegmentPlayStopAtEnd(e, 0, 1);
  x->position = v;
  lirra_setPosition(e, 0, v * maxKeLoLirra_sourceFramesPerMs(x));
  lirra_setSegmentPlayBoundaries(e, 0, -kLargest, kLargest);
  lirra_setSegmentPlaySpeed(e, 0, 0.0);
  lirra_setSegmentPlayMode(e, 0, 0);
  x->play = 1;
  maxKeLoLirra_updateAutoPlay(x);
  lirra_play(e, 0, 1);
}

void intMethod(KeLoLirraSt *x, t_atom_long v)
{
  floatMethod(x, static_cast<double>(v));
}

// Also ends a timed move, by opening the boundaries and zeroing the speed; x->position is kept.
void stopMethod(KeLoLirraSt *x)
{
  lirra_setSegmentPlayBoundaries(E(x), 0, -kLargest, kLargest);
  lirra_setSegmentPlaySpeed(E(x), 0, 0.0);
  x->play = 0;
  maxKeLoLirra_updateAutoPlay(x);
  lirra_play(E(x), 0, 0);
}

// One captured grain on its way to a buffer~. It owns samples, and it is handed from
// getGrainMethod to writeCapture to freeCapture, each step deferred. It holds no pointer to the
// player, so the later steps do not depend on the player still existing.
struct GrainCapture {
  t_symbol *name;
  float *samples;
  long count;
};

void freeCapture(GrainCapture *g, t_symbol *, short, t_atom *)
{
  sysmem_freeptr(g->samples);
  sysmem_freeptr(g);
}

void writeCapture(GrainCapture *g, t_symbol *, short, t_atom *)
{
  quenormax::Guarded(nullptr, "getgrain",
                     [g] { capi_buffer_set_samples(g->name, g->samples, g->count, 0); });
  defer_low(g, (method)freeCapture, nullptr, 0, nullptr);
}

// Takes the grain at once but writes it to the named buffer~ in a deferred call. The room is the
// maximum duration in samples, rounded down: 200 ms at 48 kHz gives 9600.
void getGrainMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  if (ac < 1 || atom_gettype(av) != A_SYM) {
    object_error(&x->ob.z_ob, "need buffer~ name as argument to getgrain message");
    return;
  }
  const long n = static_cast<long>(x->sampleRate * 0.001 * x->maxDuration);
  if (n <= 0)
    return;
  GrainCapture *g = reinterpret_cast<GrainCapture *>(sysmem_newptrclear(sizeof(GrainCapture)));
  float *samples =
      reinterpret_cast<float *>(sysmem_newptrclear(n * static_cast<long>(sizeof(float))));
  // Either allocation may have failed alone, so both pointers are released.
  if (!g || !samples) {
    sysmem_freeptr(g);
    sysmem_freeptr(samples);
    object_error(&x->ob.z_ob, "out of memory for getgrain");
    return;
  }
  g->name = atom_getsym(av);
  g->samples = samples;
  // The count returned, not n, decides how many samples are written later.
  g->count = grainOfBufferAudio(x, samples, static_cast<int>(n));
  defer_low(g, (method)writeCapture, nullptr, 0, nullptr);
}

void getVersionMethod(KeLoLirraSt *, long *major, long *minor, long *build, const char **text,
                      const char **date)
{
  if (major)
    *major = 1;
  if (minor)
    *minor = 10;
  if (build)
    *build = 8;
  if (text)
    *text = "";
  if (date)
    *date = "12/10/2023";
}

// Shared by all players and both spatial messages, so the warning appears once in total.
bool spatialWarned = false;

void spatialWarning(KeLoLirraSt *x)
{
  if (!spatialWarned) {
    spatialWarned = true;
    object_warn(&x->ob.z_ob, "attributes 'spatialmode' and 'spatialparams' are deprecated (please "
                             "use 'duplicatechannels', 'outputoffset' and 'outputgains' instead)");
  }
}

// Mode 1 starts with every output gain at 0, to be raised by spatialparams. The other mode sets
// all gains to 1 and keeps the channel offset.
void applySpatialMode(KeLoLirraSt *x)
{
  LirraEngine *e = E(x);
  if (x->spatialMode == 1) {
    x->channelOffset = 0;
    lirra_setOutputChannelOffset(e, 0, 0);
    lirra_setDuplicateChannels(e, 0, 1);
    for (int o = 0; o < x->numOutputs; ++o) {
      x->outputGains[o] = 0.0;
      lirra_setOutputGain(e, 0, o, 0.0);
    }
  } else {
    for (int o = 0; o < x->numOutputs; ++o) {
      x->outputGains[o] = 1.0;
      lirra_setOutputGain(e, 0, o, 1.0);
    }
    x->duplicateChannels = 0;
    lirra_setDuplicateChannels(e, 0, 0);
  }
}

void spatialModeMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  spatialWarning(x);
  double v;
  if (ac >= 1 && maxKeLoLirra_number(av, &v))
    x->spatialMode = v != 0.0 ? 1 : 0;
  else if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("direct"))
    x->spatialMode = 0;
  else if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("gains"))
    x->spatialMode = 1;
  // Runs even when the argument was not understood and the mode stayed, so repeating mode 1 zeroes
  // the gains again.
  applySpatialMode(x);
}

// The arguments depend on the mode: in mode 1 a gain per output, otherwise a single channel
// offset. With four outputs, "0.5 0.2" gives gains 0.5, 0.2, 0 and 0; surplus values are ignored.
void spatialParamsMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  spatialWarning(x);
  LirraEngine *e = E(x);
  if (x->spatialMode == 1) {
    for (int o = 0; o < x->numOutputs; ++o) {
      double v = 0.0;
      if (o < ac && !maxKeLoLirra_number(av + o, &v))
        v = 0.0;
      lirra_setOutputGain(e, 0, o, v);
    }
  } else {
    double v;
    if (ac >= 1 && maxKeLoLirra_number(av, &v)) {
      x->channelOffset = quenormax::SaturateToLong(v);
      lirra_setOutputChannelOffset(e, 0, static_cast<int>(x->channelOffset));
    }
  }
}

// Wraps the name in an atom to go through the attribute's setter, so message and attribute share
// one path.
void referMethod(KeLoLirraSt *x, t_symbol *name)
{
  t_atom a;
  atom_setsym(&a, name);
  setKeloName(x, nullptr, 1, &a);
}

} // namespace

// A_GIMME handlers get the raw atoms and must check count and types themselves. A_CANT keeps
// getVersion from being called by a patcher message.
void addMessages(t_class *c)
{
  class_addmethod(c, quenormax::GuardedMethod<getVersionMethod>("getVersion"), "getVersion", A_CANT,
                  0);
  class_addmethod(c, quenormax::GuardedMethod<referMethod>("refer"), "refer", A_SYM, 0);
  class_addmethod(c, quenormax::GuardedMethod<resetOutputsMethod>("resetoutputs"), "resetoutputs",
                  A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<bangMethod>("bang"), "bang", 0);
  class_addmethod(c, quenormax::GuardedMethod<bongMethod>("bong"), "bong", 0);
  class_addmethod(c, quenormax::GuardedMethod<positionMethod>("position"), "position", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<listMethod>("list"), "list", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<intMethod>("int"), "int", A_LONG, 0);
  class_addmethod(c, quenormax::GuardedMethod<floatMethod>("float"), "float", A_FLOAT, 0);
  class_addmethod(c, quenormax::GuardedMethod<stopMethod>("stop"), "stop", 0);
  class_addmethod(c, quenormax::GuardedMethod<getGrainMethod>("getgrain"), "getgrain", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<spatialModeMethod>("spatialmode"), "spatialmode",
                  A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<spatialParamsMethod>("spatialparams"),
                  "spatialparams", A_GIMME, 0);
}

} // namespace kelolirra

using namespace kelolirra;

// Entry for callers outside this namespace. It does not store x->position, so a later DSP set-up
// at a new rate returns to the stored position.
void maxKeLoLirra_startPosition(KeLoLirraSt *x, double positionMs, double timeMs)
{
  setSegmentStart(x, 0, positionMs, timeMs);
}
