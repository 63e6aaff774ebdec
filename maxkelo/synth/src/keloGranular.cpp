// "mc.kelo.granular~": the shared binding with grain durations, the voiced and
// unvoiced parameters, a perform routine and the grain position outlet.
#include "kelosynth/keloGranular.h"
#include "quenormax/bounded.h"
#include "quenormax/guard.h"

#include <cmath>

namespace {

// Registers a Max box that plays grains through voice 0 of an engine held in its base record.
// Setters store attribute values in the record and push them to the engine, times converted from
// milliseconds to frames. The perform routine reads a few scalars atomically, runs one engine
// block, then hands the latest grain's position to a clock callback through a counted pair.
// Creation follows a fixed order: list outlet, shared init, own defaults, typed attributes. A
// change of DSP settings pushes the durations again, because their frame counts depend on the
// sample rate.
t_class *granularClass = nullptr;
// Frequencies must lie above this for setFrequency to invert them; at or below it, and for NaN,
// the period becomes 10000 ms.
constexpr double kWindowMin = 0.0001;

// Factor from the milliseconds kept in the record to the frames the engine takes. The relative
// halves of pairs are passed without it.
inline double w(const KeLoGranularSt *x)
{
  return maxKeLoLirra_framesPerMs(&x->base);
}
inline LirraEngine *E(KeLoGranularSt *x)
{
  return &x->base.engine;
}
inline bool first(long ac, t_atom *av, double *v)
{
  return maxKeLoLirra_first(ac, av, v);
}

// Audio thread: publishes one grain's position and duration. Every access
// of the count and the pair is sequentially consistent, so that a reader that
// sees the same even count before and after read one grain's pair.
void publishPosition(KeLoGranularSt *x, double position, double duration)
{
  // A plain load followed by stores is enough only with a single writer. Two writers could read
  // the same count and leave a mixed pair under an even number.
  const uint32_t s = __atomic_load_n(&x->positionSeq, __ATOMIC_SEQ_CST);
  // An odd count marks the pair as being written. It has to be stored before the first value
  // changes.
  __atomic_store_n(&x->positionSeq, s + 1, __ATOMIC_SEQ_CST);
  __atomic_store(&x->positionPair[0], &position, __ATOMIC_SEQ_CST);
  __atomic_store(&x->positionPair[1], &duration, __ATOMIC_SEQ_CST);
  // Even again and two higher, for example 4, 5, 6, so a reader that started on the old count
  // notices the change.
  __atomic_store_n(&x->positionSeq, s + 2, __ATOMIC_SEQ_CST);
}

// Clock callback armed by performDSP. Blocks that publish again before it runs only overwrite the
// pair, so one list with the newest values goes out.
void outputPosition(KeLoGranularSt *x)
{
  double pair[2] = {0.0, 0.0};
  // The writer holds the count odd for two stores: a handful of tries reads
  // a whole pair.
  for (int tries = 0; tries < 1000; ++tries) {
    const uint32_t s = __atomic_load_n(&x->positionSeq, __ATOMIC_SEQ_CST);
    __atomic_load(&x->positionPair[0], &pair[0], __ATOMIC_SEQ_CST);
    __atomic_load(&x->positionPair[1], &pair[1], __ATOMIC_SEQ_CST);
    // An odd count means the writer was between its stores; a different count on the second load
    // means the pair was rewritten while it was read. Either way the pair is read again.
    if (!(s & 1) && __atomic_load_n(&x->positionSeq, __ATOMIC_SEQ_CST) == s)
      break;
  }
  t_atom atoms[2];
  atom_setfloat(atoms, pair[0]);
  atom_setfloat(atoms + 1, pair[1]);
  outlet_list(x->positionOutlet, nullptr, 2, atoms);
}

// Runs one block in this order: outputs, marker count, pending settings, playing state, scheduling
// advance, engine, then the position report. The report comes last because it reads what the
// engine left in the voice.
void performDSP(KeLoGranularSt *x, t_object *, double **ins, long, double **outs, long numouts,
                long n, long, void *)
{
  KeLoLirraSt *b = &x->base;
  LirraEngine *e = E(x);
  // A null result ends the block before the engine is run or any playing state is changed.
  double **o = maxKeLoLirra_performOutputs(b, outs, numouts, n);
  if (!o)
    return;
  const int markers =
      lirra_getSourceNumMarkers(e, __atomic_load_n(&b->bufferIndex, __ATOMIC_ACQUIRE));
  maxKeLoLirra_updateDsp(b);
  // The attribute fields read here (advance, maxSourcePeriod,
  // positionOutputOn, and what "play" and the period make of the playing)
  // are scalars the main thread stores atomically: a change is seen at the
  // next block. What must arrive whole goes through the engine's setters,
  // whose settings the engine takes over at the block's start.
  maxKeLoLirra_autoPlay(b, false);
  // With markers, an advance shorter than the longest source period is raised to that period. At
  // the defaults, advance 0 and a minimum source frequency of 50 Hz, this gives 20 ms, or 960
  // frames at 48 frames per ms. Without markers the attribute's own advance is pushed.
  const double advance = maxKeLoLirra_load(&b->advance);
  const double longest = maxKeLoLirra_load(&x->maxSourcePeriod);
  if (markers > 0 && advance < longest)
    lirra_setAdvance(e, 0, longest * w(x));
  else if (markers <= 0)
    lirra_setAdvance(e, 0, advance * w(x));
  // The position input may share memory with the first output: copy it first.
  if (b->signalInputConnected && n <= KELOGRANULAR_MAX_VECTOR) {
    for (long i = 0; i < n; ++i)
      x->positionCopy[i] = ins[0][i];
    lirra_processWithPositionInput(e, o, x->positionCopy, static_cast<int>(n));
  } else {
    // Taken when no signal is connected, and also when the block is longer than
    // KELOGRANULAR_MAX_VECTOR; the position input is then not read.
    lirra_process(e, o, static_cast<int>(n));
  }
  maxKeLoLirra_noteDroppedGrains(b);
  const LirraVoice &v = e->voices[0];
  // Without a synthesised grain in this voice nothing is published, so the outlet stays silent
  // instead of repeating an old position.
  if (maxKeLoLirra_load(&x->positionOutputOn) && v.numSynthed > 0) {
    // A negative index falls back to source 0 for the rate lookup.
    const int src = v.lastSourceIndex > 0 ? v.lastSourceIndex : 0;
    // The negated comparison below catches NaN as well as zero and negative rates, and uses the
    // output rate instead, which keeps the division defined.
    double r = lirra_getSourceSampleRate(e, src);
    if (!(r > 0.0))
      r = b->sampleRate;
    // The two values count different frames: the position those of the source, the duration those
    // of the output. Position 22050 in a 44100 Hz source gives 500 ms; duration 4800 at a 48000 Hz
    // output gives 100 ms.
    publishPosition(x, v.grainPosition * 1000.0 / r, v.lastDuration * 1000.0 / b->sampleRate);
    // A delay of 0 moves the outlet call out of the perform routine and into the scheduler.
    clock_fdelay(x->positionClock, 0);
  }
}

void dspMethod(KeLoGranularSt *x, t_object *dsp64, short *count, double sr, long maxvs, long flags)
{
  // The durations are pushed only when the shared set-up returns 1. They are stored in ms, so the
  // frame counts have to be computed from the new rate: 100 ms is 4410 frames at 44.1 kHz and 4800
  // at 48 kHz.
  if (maxKeLoLirra_initDsp(&x->base, (t_perfroutine64)quenormax::GuardedPerform<performDSP>(),
                           dsp64, count, sr, maxvs, flags) == 1) {
    lirra_setDuration(E(x), 0, x->duration[0] * sr / 1000.0, x->duration[1]);
    lirra_setDurationVar(E(x), 0, x->durationVar[0] * sr / 1000.0, x->durationVar[1]);
    // Keeps the derived period in step with minSourceFreq. The setter refuses values that are not
    // above 0, so the division is defined.
    maxKeLoLirra_store(&x->maxSourcePeriod, 1000.0 / x->minSourceFreq);
  }
}

void assistMethod(KeLoGranularSt *, void *, long io, long index, char *s)
{
  if (io == ASSIST_INLET)
    snprintf(s, 256, "messages");
  else if (index == 0)
    snprintf(s, 256, "synthesis output");
  else
    snprintf(s, 256, "played grain position and duration");
}

// Max asks this for the channel count of an outlet. Outlet 0 is the multichannel signal; the list
// outlet answers 0.
long multichannelOutputs(KeLoGranularSt *x, long index)
{
  return index == 0 ? x->base.numOutputs : 0;
}

// Signature Max expects of an attribute setter. The attribute pointer stays unnamed because the
// bodies tell attributes apart by being separate functions.
#define SETTER(name) t_max_err name(KeLoGranularSt *x, void *, long ac, t_atom *av)

// Writes the shared period pair as an absolute time with no relative part, so it replaces an
// earlier "period" or "transposition".
SETTER(setFrequency)
{
  double f;
  if (!first(ac, av, &f)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for frequency");
    return MAX_ERR_GENERIC;
  }
  // Hertz to milliseconds: 50 Hz gives 20 ms.
  x->base.period[0] = f > kWindowMin ? 1000.0 / f : 10000.0;
  x->base.period[1] = 0.0;
  // Marks the period as chosen, which stops a first "play" from replacing it with the default
  // period.
  x->base.periodUnset = 0;
  // Has to follow the new period, since the automatic playing state is derived from the pair.
  maxKeLoLirra_updateAutoPlay(&x->base);
  lirra_setPeriod(E(x), 0, x->base.period[0] * w(x), 0.0);
  return 0;
}

// Takes cents and stores a relative period: 1200 gives 0.5, 0 gives 1 and -1200 gives 2. The
// absolute part is cleared so that only the factor remains.
SETTER(setTransposition)
{
  double c;
  if (!first(ac, av, &c)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for transposition");
    return MAX_ERR_GENERIC;
  }
  x->base.period[0] = 0.0;
  x->base.period[1] = std::pow(2.0, -c / 1200.0);
  x->base.periodUnset = 0;
  maxKeLoLirra_updateAutoPlay(&x->base);
  lirra_setPeriod(E(x), 0, 0.0, x->base.period[1]);
  return 0;
}

// Accepts a number or the symbols "yes" and "no"; anything else is an error and leaves the setting
// as it was.
SETTER(setCentered)
{
  double v;
  t_atom_long on;
  if (first(ac, av, &v))
    on = quenormax::SaturateToLong(v) != 0;
  else if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("yes"))
    on = 1;
  else if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("no"))
    on = 0;
  else {
    object_error(&x->base.ob.z_ob, "invalid argument for centered");
    return MAX_ERR_GENERIC;
  }
  // The engine is called only on a change. This relies on newMethod giving the field and the
  // engine the same starting value, 1.
  if (on != x->centered) {
    x->centered = on;
    lirra_setCenteredGrains(E(x), 0, static_cast<int>(on));
  }
  return 0;
}

// The pair rule writes directly into the record but leaves it alone when it fails, so a rejected
// message keeps the old duration. "100" gives 100 ms absolute; "0 0.5" gives a relative 0.5.
SETTER(setDuration)
{
  if (maxKeLoLirra_pairRule(ac, av, x->duration)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for duration");
    return MAX_ERR_GENERIC;
  }
  lirra_setDuration(E(x), 0, x->duration[0] * w(x), x->duration[1]);
  return 0;
}

SETTER(setDurationVar)
{
  if (maxKeLoLirra_pairRule(ac, av, x->durationVar)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for duration variation");
    return MAX_ERR_GENERIC;
  }
  // Only the absolute part is a time and needs converting to frames.
  lirra_setDurationVar(E(x), 0, x->durationVar[0] * w(x), x->durationVar[1]);
  return 0;
}

// There is no engine call here: the shared setter stores the column and queues an update.
SETTER(setVoicedCol)
{
  return maxKeLoLirra_setDurationOrVoicedColAttribute(&x->base, nullptr, ac, av);
}

SETTER(setVoicedMinMax)
{
  double a, b;
  if (!first(ac, av, &a)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for voiced minimum maximum");
    return MAX_ERR_GENERIC;
  }
  // Two numbers are stored as given, neither clamped nor ordered. A single number is the maximum,
  // with the minimum at 0.
  if (ac >= 2 && maxKeLoLirra_number(av + 1, &b)) {
    x->voicedMinMax[0] = a;
    x->voicedMinMax[1] = b;
  } else {
    x->voicedMinMax[0] = 0.0;
    x->voicedMinMax[1] = a;
  }
  lirra_setSynchronousVoicedMinMax(E(x), 0, x->voicedMinMax[0], x->voicedMinMax[1]);
  return 0;
}

// Takes a factor c and an offset d instead of a range. A factor of 0 is refused because the range
// below is found by dividing by it.
SETTER(setVoicedScaling)
{
  double c, d = 0.0;
  if (!first(ac, av, &c) || c == 0.0) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for voiced scaling");
    return MAX_ERR_GENERIC;
  }
  if (!(ac >= 2 && maxKeLoLirra_number(av + 1, &d)))
    d = 0.0;
  // Solves c * m + d for the results 0 and 1, so the record keeps the same range that
  // "voicedminmax" uses. Factor 2 and offset -0.5 give 0.25 and 0.75, the defaults.
  x->voicedMinMax[0] = -d / c;
  x->voicedMinMax[1] = (1.0 - d) / c;
  lirra_setSynchronousVoicedScaling(E(x), 0, c, d);
  return 0;
}

// The engine gets the unvoiced level lowered by 3 for each unit of unvoiced overlap, while the
// record keeps the level as set. With level 0 and overlap 4 it gets -12. It must run after a
// change to either value.
void pushUnvoicedLevel(KeLoGranularSt *x)
{
  lirra_setSynchronousUnvoicedLevel(E(x), 0, x->unvoicedLevel - 3.0 * x->vuOverlap[1]);
}

SETTER(setVuOverlap)
{
  double v, u;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for overlap");
    return MAX_ERR_GENERIC;
  }
  // Negative values and NaN become 0.
  x->vuOverlap[0] = v > 0.0 ? v : 0.0;
  // Without a second number the unvoiced overlap keeps its previous value.
  if (ac >= 2 && maxKeLoLirra_number(av + 1, &u))
    x->vuOverlap[1] = u > 0.0 ? u : 0.0;
  lirra_setSynchronousOverlap(E(x), 0, x->vuOverlap[0], x->vuOverlap[1]);
  // The compensation depends on the unvoiced overlap: going from 4 to 2 at level 0 moves the
  // engine's level from -12 to -6.
  pushUnvoicedLevel(x);
  return 0;
}

SETTER(setVoicedLevel)
{
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for voiced level");
    return MAX_ERR_GENERIC;
  }
  x->voicedLevel = v;
  // Unlike the unvoiced level, this one is passed on without any correction for overlap.
  lirra_setSynchronousVoicedLevel(E(x), 0, v);
  return 0;
}

SETTER(setUnvoicedLevel)
{
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for unvoiced level");
    return MAX_ERR_GENERIC;
  }
  x->unvoicedLevel = v;
  pushUnvoicedLevel(x);
  return 0;
}

SETTER(setMinSourceFreq)
{
  double v;
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!first(ac, av, &v) || !(v > 0.0)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for minimum source frequency");
    return MAX_ERR_GENERIC;
  }
  x->minSourceFreq = v;
  // The perform routine reads this period, not the frequency, so it is stored atomically: 100 Hz
  // gives 10 ms.
  maxKeLoLirra_store(&x->maxSourcePeriod, 1000.0 / v);
  return 0;
}

// An argument that is not a number is ignored without a message. The flag is stored atomically
// because the perform routine reads it in each block it completes.
SETTER(setOutputPosition)
{
  double v;
  if (first(ac, av, &v))
    maxKeLoLirra_store<t_atom_long>(&x->positionOutputOn, quenormax::SaturateToLong(v));
  return 0;
}

SETTER(setTdi)
{
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for time domain interpolation");
    return MAX_ERR_GENERIC;
  }
  x->tdi = quenormax::SaturateToLong(v) != 0;
  lirra_setSynchronousTDI(E(x), 0, static_cast<int>(x->tdi));
  return 0;
}

void *newMethod(t_symbol *, long argc, t_atom *argv)
{
  KeLoGranularSt *x = static_cast<KeLoGranularSt *>(object_alloc(granularClass));
  if (!x)
    return nullptr;
  // Counts the arguments before the first attribute argument; just these go to init as outputs,
  // container name and marker track.
  const long n = maxKeLoLirra_countArgs(argc, argv);
  // Outlets are created from the right: the list outlet first.
  x->positionOutlet = outlet_new(x, nullptr);
  // Clears the base record and sets up the engine, so it has to precede the defaults and engine
  // calls below. It also creates the signal outlet, to the left of the list outlet made above.
  maxKeLoLirra_init(&x->base, 1, n, argv);
  x->positionSeq = 0;
  x->positionPair[0] = x->positionPair[1] = 0.0;
  x->positionClock = clock_new(x, quenormax::GuardedMethod<outputPosition>("outputposition"));
  x->positionOutputOn = 0;
  x->duration[0] = 100.0;
  x->duration[1] = 0.0;
  x->durationVar[0] = x->durationVar[1] = 0.0;
  x->centered = 1;
  x->voicedMinMax[0] = 0.25;
  x->voicedMinMax[1] = 0.75;
  x->voicedLevel = x->unvoicedLevel = 0.0;
  x->vuOverlap[0] = 1.0;
  x->vuOverlap[1] = 4.0;
  x->minSourceFreq = 50.0;
  // Equals 1000 / 50, matching the minimum source frequency set above.
  x->maxSourcePeriod = 20.0;
  x->tdi = 1;
  KeLoLirraSt *b = &x->base;
  LirraEngine *e = E(x);
  // Attack and release are purely relative, half each.
  b->attack[0] = 0.0;
  b->attack[1] = 0.5;
  b->release[0] = 0.0;
  b->release[1] = 0.5;
  maxKeLoLirra_setWindow(b, 1);
  b->advance = b->delay = 0.0;
  lirra_setAdvance(e, 0, 0.0);
  lirra_setDelay(e, 0, 0.0);
  b->positionVar = 3.0;
  // Used by a first "play" when no period was set: 6.25 ms is 160 grains per second.
  b->defaultPeriod[0] = 6.25;
  b->defaultPeriod[1] = 0.0;
  lirra_setSynthMode(e, 0, lirra_modeSynchronous);
  lirra_setCenteredGrains(e, 0, 1);
  // These literals repeat the record defaults above, since the setters are not run. Change both
  // places together.
  lirra_setSynchronousVoicedMinMax(e, 0, 0.25, 0.75);
  lirra_setSynchronousOverlap(e, 0, 1.0, 4.0);
  lirra_setSynchronousVoicedLevel(e, 0, 0.0);
  // Same formula as pushUnvoicedLevel, worked out for level 0 and overlap 4.
  lirra_setSynchronousUnvoicedLevel(e, 0, 0.0 - 3.0 * 4.0);
  lirra_setSynchronousTDI(e, 0, 1);
  // Comes last so that attributes typed into the box override the defaults.
  maxKeLoLirra_processArgs(b, argc, argv);
  return x;
}

void freeMethod(KeLoGranularSt *x)
{
  // Starts by taking the object out of the DSP chain, so the perform routine can no longer arm the
  // clock when it is freed.
  maxKeLoLirra_deinit(&x->base);
  freeobject(static_cast<t_object *>(x->positionClock));
}

} // namespace

void maxKeloGranular_main(void)
{
  // On a failed binding the class is not registered, so no object of it can be created.
  if (keloExt_init() != 0) {
    error("%s, KeLo client external version mismatches loaded KeLo container %d.%d",
          "mc.kelo.granular~", 1, 10);
    return;
  }
  t_class *c =
      class_new("mc.kelo.granular~", quenormax::GuardedMethod<newMethod>("mc.kelo.granular~"),
                quenormax::GuardedMethod<freeMethod>("mc.kelo.granular~"), sizeof(KeLoGranularSt),
                nullptr, A_GIMME, 0);
  // Adds the shared messages and attributes, and has to succeed before this class adds its own.
  if (maxKeLoLirra_initClass(c) != 0)
    return;
  class_addmethod(c, quenormax::GuardedMethod<dspMethod>("dsp64"), "dsp64", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<assistMethod>("assist"), "assist", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<maxKeLoLirra_notify>("notify"), "notify", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<multichannelOutputs>("multichanneloutputs"),
                  "multichanneloutputs", A_CANT, 0);

// The null getter lets Max read the field directly; writes go through the guarded setter. The
// offset is taken in KeLoGranularSt, so shared fields need the "base." prefix.
#define ATTR(kind, name, field, label, order, setter)                                              \
  CLASS_ATTR_##kind(c, name, 0, KeLoGranularSt, field);                                            \
  CLASS_ATTR_LABEL(c, name, 0, label);                                                             \
  CLASS_ATTR_ORDER(c, name, 0, #order);                                                            \
  CLASS_ATTR_ACCESSORS(c, name, nullptr, quenormax::GuardedMethod<setter>(name))
#define ATTR_ARRAY(name, field, label, order, setter)                                              \
  CLASS_ATTR_DOUBLE_ARRAY(c, name, 0, KeLoGranularSt, field, 2);                                   \
  CLASS_ATTR_LABEL(c, name, 0, label);                                                             \
  CLASS_ATTR_ORDER(c, name, 0, #order);                                                            \
  CLASS_ATTR_ACCESSORS(c, name, nullptr, quenormax::GuardedMethod<setter>(name))

  // "frequency" and "transposition" are further ways to write the shared period pair, so the last
  // one set wins.
  CLASS_ATTR_DOUBLE(c, "frequency", 0, KeLoGranularSt, base.period[0]);
  CLASS_ATTR_LABEL(c, "frequency", 0, "Frequency");
  CLASS_ATTR_INVISIBLE(c, "frequency", 0);
  CLASS_ATTR_ACCESSORS(c, "frequency", nullptr,
                       quenormax::GuardedMethod<setFrequency>("frequency"));
  CLASS_ATTR_DOUBLE(c, "transposition", 0, KeLoGranularSt, base.period[1]);
  CLASS_ATTR_LABEL(c, "transposition", 0, "Transposition");
  CLASS_ATTR_INVISIBLE(c, "transposition", 0);
  CLASS_ATTR_ACCESSORS(c, "transposition", nullptr,
                       quenormax::GuardedMethod<setTransposition>("transposition"));
  ATTR(LONG, "centered", centered, "Position Refers to Grain Center", 1050, setCentered);
  CLASS_ATTR_STYLE(c, "centered", 0, "onoff");
  ATTR_ARRAY("duration", duration, "Duration (Abs/Rel)", 1060, setDuration);
  ATTR_ARRAY("durationvar", durationVar, "Duration Random Variation (Abs/Rel)", 1061,
             setDurationVar);
  CLASS_ATTR_ATOM(c, "voicedcol", 0, KeLoGranularSt, base.durationOrVoicedCol);
  CLASS_ATTR_LABEL(c, "voicedcol", 0, "Voiced Coeff Marker Column");
  CLASS_ATTR_ORDER(c, "voicedcol", 0, "10000");
  CLASS_ATTR_ACCESSORS(c, "voicedcol", nullptr,
                       quenormax::GuardedMethod<setVoicedCol>("voicedcol"));
  ATTR_ARRAY("voicedminmax", voicedMinMax, "Voiced Coeff Min/Max", 10001, setVoicedMinMax);
  // Backed by the same field as "voicedminmax", because setVoicedScaling stores its result as a
  // range.
  CLASS_ATTR_DOUBLE_ARRAY(c, "voicedscaling", 0, KeLoGranularSt, voicedMinMax, 2);
  CLASS_ATTR_LABEL(c, "voicedscaling", 0, "Voiced Coeff Min/Max");
  CLASS_ATTR_INVISIBLE(c, "voicedscaling", 0);
  CLASS_ATTR_ACCESSORS(c, "voicedscaling", nullptr,
                       quenormax::GuardedMethod<setVoicedScaling>("voicedscaling"));
  ATTR_ARRAY("vuoverlap", vuOverlap, "Voiced/Unvoiced Waveform Overlap", 10002, setVuOverlap);
  ATTR(DOUBLE, "voicedlevel", voicedLevel, "Voiced Level", 10003, setVoicedLevel);
  ATTR(DOUBLE, "unvoicedlevel", unvoicedLevel, "Unvoiced Level", 10004, setUnvoicedLevel);
  ATTR(DOUBLE, "minsourcefreq", minSourceFreq, "Minimum Source Frequency", 10005, setMinSourceFreq);
  ATTR(LONG, "tdi", tdi, "Time Domain Waveform Interpolation", 10006, setTdi);
  CLASS_ATTR_STYLE(c, "tdi", 0, "onoff");
  CLASS_ATTR_LONG(c, "outputposition", 0, KeLoGranularSt, positionOutputOn);
  CLASS_ATTR_LABEL(c, "outputposition", 0, "Output Grain Position and Duration");
  CLASS_ATTR_ORDER(c, "outputposition", 0, "20000");
  CLASS_ATTR_STYLE(c, "outputposition", 0, "onoff");
  CLASS_ATTR_ACCESSORS(c, "outputposition", nullptr,
                       quenormax::GuardedMethod<setOutputPosition>("outputposition"));
#undef ATTR
#undef ATTR_ARRAY
  // Registered once the methods and attributes are in place; newMethod allocates from the pointer
  // kept here.
  class_register(CLASS_BOX, c);
  granularClass = c;
}
