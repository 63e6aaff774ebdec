// "mc.kelo.concat~" and "kelo.concat~": the shared binding playing marker
// segments, with the segment messages, durations, offsets and marker output.
#include "kelosynth/keloConcat.h"
#include "quenormax/bounded.h"
#include "quenormax/guard.h"

#include <cmath>

namespace {

// Binds voice 0 of a lirra engine, playing marker segments, to a Max object. Messages and
// attribute setters keep the user's values in the object and pass them to the engine, times
// converted from milliseconds to frames; dspMethod passes the durations and offset again at the
// rate it is given. performDSP then runs the engine block by block. Markers travel the other way:
// performDSP stores the last marker and buffer as one word and starts a clock, whose callback
// outputMarker sends the pair out. The two class slots are indexed by multichannel (0 or 1).
t_class *concatClass[2] = {nullptr, nullptr};
// Shared by the objects of both classes, so each of these deprecation warnings is posted once, not
// once per object.
bool factorWarned = false;
bool markerTimeWarned = false;

inline double w(const KeLoConcatSt *x)
{
  return maxKeLoLirra_framesPerMs(&x->base);
}
inline LirraEngine *E(KeLoConcatSt *x)
{
  return &x->base.engine;
}
inline bool first(long ac, t_atom *av, double *v)
{
  return maxKeLoLirra_first(ac, av, v);
}

// Both numbers share one 64-bit word so that one atomic store publishes them together: a reader
// never sees the marker of one segment with the buffer of another. Marker 3 in buffer 2 gives
// 0x0000000200000003. The step through uint32_t matters for negative values: a marker of -1
// widened directly would be sign-extended and overwrite the buffer half with ones.
inline uint64_t packMarker(int32_t marker, int32_t buffer)
{
  return static_cast<uint64_t>(static_cast<uint32_t>(marker)) |
         static_cast<uint64_t>(static_cast<uint32_t>(buffer)) << 32;
}

// Runs as the callback of markerClock, not in the perform routine. It reads whatever pair is
// newest: when several blocks store a pair before the clock fires, the earlier ones are dropped
// and one list goes out.
void outputMarker(KeLoConcatSt *x)
{
  const uint64_t pair = __atomic_load_n(&x->markerPair, __ATOMIC_ACQUIRE);
  t_atom atoms[2];
  atom_setlong(atoms, static_cast<int32_t>(static_cast<uint32_t>(pair)));
  atom_setlong(atoms + 1, static_cast<int32_t>(static_cast<uint32_t>(pair >> 32)));
  outlet_list(x->markerOutlet, nullptr, 2, atoms);
}

void performDSP(KeLoConcatSt *x, t_object *, double **ins, long, double **outs, long numouts,
                long n, long, void *)
{
  KeLoLirraSt *b = &x->base;
  LirraEngine *e = E(x);
  // With no output buffers to write, the block ends here before the engine is touched.
  double **o = maxKeLoLirra_performOutputs(b, outs, numouts, n);
  if (!o)
    return;
  maxKeLoLirra_updateDsp(b);
  // The attribute fields read here (aligned, outputMarkers, and what "play"
  // and the period make of the playing) are scalars the main thread stores
  // atomically: a change is seen at the next block.
  const bool input = b->signalInputConnected && n <= KELOCONCAT_MAX_VECTOR;
  // The positions are copied first because Max may hand over the same memory for input and output
  // signals, and the engine would then overwrite positions it has yet to read. A vector longer
  // than KELOCONCAT_MAX_VECTOR is not copied, and the block plays as if no signal were connected.
  if (input)
    for (long i = 0; i < n; ++i)
      x->positionCopy[i] = ins[0][i];
  // Read once per block, so that auto play and the processing call below agree on the mode even if
  // the attribute changes meanwhile.
  if (maxKeLoLirra_load(&x->aligned)) {
    maxKeLoLirra_autoPlay(b, true);
    if (input)
      lirra_processAlignedWithPositionInput(e, o, x->positionCopy, static_cast<int>(n));
    else
      lirra_processAligned(e, o, static_cast<int>(n));
  } else {
    maxKeLoLirra_autoPlay(b, false);
    if (input)
      lirra_processWithPositionInput(e, o, x->positionCopy, static_cast<int>(n));
    else
      lirra_process(e, o, static_cast<int>(n));
  }
  maxKeLoLirra_noteDroppedGrains(b);
  // A pair is sent only when voice 0 synthesized something and both its indices are valid; a
  // negative marker or source index is passed over.
  const LirraVoice &v = e->voices[0];
  if (v.numSynthed > 0 && maxKeLoLirra_load(&x->outputMarkers) && v.lastMarkerIndex >= 0 &&
      v.lastSourceIndex >= 0) {
    // The release store pairs with the acquire load in outputMarker and comes before the clock is
    // started, so the callback finds this pair or a newer one. Sources count from 0 in the engine
    // and buffers from 1 for the user, hence the 1 added.
    __atomic_store_n(&x->markerPair, packMarker(v.lastMarkerIndex, v.lastSourceIndex + 1),
                     __ATOMIC_RELEASE);
    // A delay of 0 moves the output from the audio thread to the scheduler, since outlets must not
    // be called from a perform routine.
    clock_fdelay(x->markerClock, 0);
  }
}

void dspMethod(KeLoConcatSt *x, t_object *dsp64, short *count, double sr, long maxvs, long flags)
{
  if (maxKeLoLirra_initDsp(&x->base, (t_perfroutine64)quenormax::GuardedPerform<performDSP>(),
                           dsp64, count, sr, maxvs, flags) == 1) {
    // The engine holds these in frames, so the milliseconds kept in the object are converted again
    // for the current rate: 100 ms is 4410 frames at 44100 Hz but 4800 at 48000. The second value
    // of each pair is relative and passed as it is.
    lirra_setDuration(E(x), 0, x->duration[0] * sr / 1000.0, x->duration[1]);
    lirra_setDurationVar(E(x), 0, x->durationVar[0] * sr / 1000.0, x->durationVar[1]);
    lirra_setOffset(E(x), 0, x->offset * sr / 1000.0);
  }
}

void assistMethod(KeLoConcatSt *x, void *, long io, long index, char *s)
{
  // The marker outlet follows the signal outlets. With 4 outputs it has index 4 in the plain
  // object but index 1 in the multichannel one, where a single outlet carries all the channels.
  const long signals = x->multichannel ? 1 : x->base.numOutputs;
  if (io == ASSIST_INLET)
    snprintf(s, 256, "messages");
  else if (index < signals)
    snprintf(s, 256, "synthesis output");
  else
    snprintf(s, 256, "current marker and buffer index");
}

// Tells Max the channel count of the signal outlet; the marker outlet carries none.
long multichannelOutputs(KeLoConcatSt *x, long index)
{
  return index == 0 ? x->base.numOutputs : 0;
}

// Frames of the marker track of a buffer, before the sources hold them.
int containerMarkerCount(KeLoLirraSt *b, int buffer)
{
  if (!b->containerRef || b->markerTrackIndex < 0)
    return 0;
  KeLoTrkSt *m = kelo_getTrack(b->containerRef, buffer, b->markerTrackIndex);
  if (!m)
    return 0;
  // Markers need time tags, so a track without them counts as having no markers. The size is read
  // before the reference to the track is given back.
  const int n = m->timeTags && m->size > 0 ? m->size : 0;
  keloTrk_release(m);
  return n;
}

// Both arguments are optional, and one that is missing or not a number leaves its setting alone;
// the trigger happens in every case. "segment 3 2" plays marker 3 (counted from 0) of buffer 2
// (counted from 1), and "segment" alone plays the current choice again.
void segmentMethod(KeLoConcatSt *x, t_symbol *, long ac, t_atom *av)
{
  double v;
  int marker = -1;
  if (ac >= 1 && maxKeLoLirra_number(av, &v)) {
    marker = quenormax::SaturateToInt(v);
    lirra_setMarkerIndex(E(x), 0, marker);
  }
  if (ac >= 2 && maxKeLoLirra_number(av + 1, &v))
    maxKeLoLirra_setBufferIndex(&x->base, quenormax::SaturateToInt(v) - 1);
  // The engine clips an index past the last marker (without cyclic): say so.
  const int buffer = x->base.bufferIndex;
  // The buffer is read back from the base after any change above, so a message without a buffer
  // number is checked against the current one.
  int markers = lirra_getSourceNumMarkers(E(x), buffer);
  // The container is asked only when the engine knows no markers and the answer could matter:
  // marker 0 can't be past the end of a track that has any.
  if (markers == 0 && marker > 0)
    markers = containerMarkerCount(&x->base, buffer);
  // With 8 markers, "segment 9" warns and names 7 as the one that plays. Without a marker number,
  // marker is still -1 and nothing is posted, nor when the count is 0, as there is no range to
  // name.
  if (marker >= markers && markers > 0 && !x->base.cyclic)
    object_warn(&x->base.ob.z_ob,
                "segment: no marker %d in buffer %d (%d markers, 0 to %d): marker %d plays", marker,
                buffer + 1, markers, markers - 1, markers - 1);
  lirra_trigger(E(x), 0);
}

void markerTimeMethod(KeLoConcatSt *x, t_symbol *, long ac, t_atom *av)
{
  if (!markerTimeWarned) {
    markerTimeWarned = true;
    object_warn(&x->base.ob.z_ob, "message 'markertime' is deprecated (please use 'position' "
                                  "instead)");
  }
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for markertime");
    return;
  }
  maxKeLoLirra_startPosition(&x->base, v, 0.0);
}

// Unlike "segment", this only selects the marker unless autotrigger is on and play is 0. With play
// on, no extra trigger is added.
void markerIndexMethod(KeLoConcatSt *x, t_symbol *, long ac, t_atom *av)
{
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid argument for marker index");
    return;
  }
  lirra_setMarkerIndex(E(x), 0, quenormax::SaturateToInt(v));
  if (x->autoTrigger && x->base.play == 0)
    lirra_trigger(E(x), 0);
}

// The signature Max expects of an attribute setter; the unnamed second parameter is the attribute,
// which these setters don't use.
#define SETTER(name) t_max_err name(KeLoConcatSt *x, void *, long ac, t_atom *av)

SETTER(setAutoTrigger)
{
  double v;
  if (first(ac, av, &v))
    x->autoTrigger = quenormax::SaturateToLong(v) != 0;
  return 0;
}

// The two attributes are opposite views of one state. Both setters go through here so that both
// fields stay in step and either attribute reads back correctly.
void setRepeat(KeLoConcatSt *x, t_atom_long c)
{
  x->allowRepeatMarkers = c;
  x->markerChange = c == 0;
  lirra_setRepeatMarkers(E(x), 0, static_cast<int>(c));
}

SETTER(setMarkerChange)
{
  object_warn(&x->base.ob.z_ob, "message 'markerchange' is deprecated (please use "
                                "'allowrepeatmarkers' instead)");
  double v;
  // Inverted: "markerchange 1" becomes "allowrepeatmarkers 0".
  if (first(ac, av, &v))
    setRepeat(x, quenormax::SaturateToLong(v) == 0);
  return 0;
}

SETTER(setAllowRepeatMarkers)
{
  double v;
  if (first(ac, av, &v))
    setRepeat(x, quenormax::SaturateToLong(v));
  return 0;
}

SETTER(setOutputState)
{
  double v;
  if (first(ac, av, &v)) {
    x->outputState = quenormax::SaturateToLong(v);
    // State messages share the outlet of the marker lists; a null stateOutlet turns them off.
    x->base.stateOutlet = x->outputState ? x->markerOutlet : nullptr;
  }
  return 0;
}

SETTER(setAligned)
{
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for align");
    return MAX_ERR_GENERIC;
  }
  maxKeLoLirra_store<t_atom_long>(&x->aligned, quenormax::SaturateToLong(v) != 0);
  return 0;
}

SETTER(setOutputMarkers)
{
  double v;
  if (first(ac, av, &v))
    maxKeLoLirra_store<t_atom_long>(&x->outputMarkers, quenormax::SaturateToLong(v));
  return 0;
}

// Returns -1 with the pair untouched when the first value is missing or not a number. A missing
// second value becomes 0 instead of keeping its old one: after the default pair 0, 1, "duration
// 200" leaves 200, 0, which drops the relative part.
int pairPlain(long ac, t_atom *av, double *pair)
{
  double a, b;
  if (!first(ac, av, &a))
    return -1;
  pair[0] = a;
  pair[1] = ac >= 2 && maxKeLoLirra_number(av + 1, &b) ? b : 0.0;
  return 0;
}

SETTER(setDuration)
{
  if (pairPlain(ac, av, x->duration)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for duration");
    return MAX_ERR_GENERIC;
  }
  // The field stays in milliseconds, so that dspMethod can convert it again; only the engine gets
  // frames. At 48 frames per ms, 200 becomes 9600.
  lirra_setDuration(E(x), 0, x->duration[0] * w(x), x->duration[1]);
  return 0;
}

SETTER(setDurationVar)
{
  if (pairPlain(ac, av, x->durationVar)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for duration variation");
    return MAX_ERR_GENERIC;
  }
  lirra_setDurationVar(E(x), 0, x->durationVar[0] * w(x), x->durationVar[1]);
  return 0;
}

SETTER(setOffset)
{
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for offset");
    return MAX_ERR_GENERIC;
  }
  x->offset = v;
  lirra_setOffset(E(x), 0, v * w(x));
  return 0;
}

// An adapter: the attribute is called with the whole object, while the shared setter takes its
// base part.
SETTER(setDurationCol)
{
  return maxKeLoLirra_setDurationOrVoicedColAttribute(&x->base, nullptr, ac, av);
}

SETTER(setOffsetCol)
{
  return maxKeLoLirra_setOffsetColAttribute(&x->base, nullptr, ac, av);
}

void factorWarning(KeLoConcatSt *x)
{
  if (!factorWarned) {
    factorWarned = true;
    object_warn(&x->base.ob.z_ob, "messages 'periodfactor' and 'durationfactor' are deprecated "
                                  "(please use second argument of 'period' and 'duration')");
  }
}

SETTER(setPeriodFactor)
{
  factorWarning(x);
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for period factor");
    return MAX_ERR_GENERIC;
  }
  // The absolute part is cleared, so the period becomes purely relative and an earlier value in
  // milliseconds is lost.
  x->base.period[0] = 0.0;
  // Negative factors become 0, and so does NaN, since its comparison is false.
  x->base.period[1] = v > 0.0 ? v : 0.0;
  x->base.periodUnset = 0;
  // Called once the new period is in the fields.
  maxKeLoLirra_updateAutoPlay(&x->base);
  lirra_setPeriod(E(x), 0, 0.0, x->base.period[1]);
  return 0;
}

SETTER(setDurationFactor)
{
  factorWarning(x);
  double v;
  if (!first(ac, av, &v)) {
    object_error(&x->base.ob.z_ob, "invalid or missing argument for duration factor");
    return MAX_ERR_GENERIC;
  }
  // As for the period factor, the absolute part is replaced by 0, not kept beside the factor.
  x->duration[0] = 0.0;
  x->duration[1] = v > 0.0 ? v : 0.0;
  lirra_setDuration(E(x), 0, 0.0, x->duration[1]);
  return 0;
}

void *newMethod(t_symbol *s, long argc, t_atom *argv)
{
  // The name typed in the object box picks the variant; should its class not be registered, the
  // object is built from the other one.
  const int mc = s == gensym("mc.kelo.concat~") ? 1 : 0;
  t_class *c = concatClass[mc] ? concatClass[mc] : concatClass[1 - mc];
  KeLoConcatSt *x = static_cast<KeLoConcatSt *>(object_alloc(c));
  if (!x)
    return nullptr;
  x->multichannel = mc;
  const long n = maxKeLoLirra_countArgs(argc, argv);
  // Outlets are created from the right: the list outlet first.
  x->markerOutlet = outlet_new(x, nullptr);
  maxKeLoLirra_init(&x->base, mc, n, argv);
  x->duration[0] = 0.0;
  x->duration[1] = 1.0;
  x->durationVar[0] = x->durationVar[1] = 0.0;
  x->offset = -5.0;
  x->autoTrigger = 0;
  x->markerChange = 0;
  x->allowRepeatMarkers = 1;
  x->aligned = 0;
  x->outputMarkers = 1;
  x->outputState = 0;
  KeLoLirraSt *b = &x->base;
  b->attack[0] = 5.0;
  b->attack[1] = 0.0;
  b->release[0] = 5.0;
  b->release[1] = 0.0;
  b->advance = 5.0;
  maxKeLoLirra_setWindow(b, 0);
  b->defaultPeriod[0] = 0.0;
  b->defaultPeriod[1] = 1.0;
  lirra_setSynthMode(E(x), 0, lirra_modeSegments);
  lirra_setCenteredGrains(E(x), 0, 0);
  x->markerPair = packMarker(0, 0);
  x->markerClock = clock_new(x, quenormax::GuardedMethod<outputMarker>("markers"));
  // Comes last so that arguments and attributes typed in the object box override the defaults
  // above. Setters run from here use the engine and markerOutlet, so both must exist by now.
  maxKeLoLirra_processArgs(b, argc, argv);
  return x;
}

void freeMethod(KeLoConcatSt *x)
{
  // The base is taken down before the clock because performDSP starts that clock: freed first, it
  // could still be used by a running block.
  maxKeLoLirra_deinit(&x->base);
  freeobject(static_cast<t_object *>(x->markerClock));
}

} // namespace

void maxKeloConcat_main(int multichannel)
{
  const char *name = multichannel ? "mc.kelo.concat~" : "kelo.concat~";
  // Only the multichannel name stops here when the container can't be initialized, leaving its
  // class slot null. The plain one goes on and is registered even if maxKeLoLirra_initClass fails
  // below.
  if (multichannel && keloExt_init() != 0) {
    error("%s, KeLo client external version mismatches loaded KeLo container %d.%d", name, 1, 10);
    return;
  }
  t_class *c = class_new(name, quenormax::GuardedMethod<newMethod>(name),
                         quenormax::GuardedMethod<freeMethod>(name), sizeof(KeLoConcatSt), nullptr,
                         A_GIMME, 0);
  if (maxKeLoLirra_initClass(c) != 0) {
    // Without the container: silent, valid signal objects.
    class_dspinit(c);
  }
  class_addmethod(c, quenormax::GuardedMethod<dspMethod>("dsp64"), "dsp64", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<assistMethod>("assist"), "assist", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<maxKeLoLirra_notify>("notify"), "notify", A_CANT, 0);
  if (multichannel)
    class_addmethod(c, quenormax::GuardedMethod<multichannelOutputs>("multichanneloutputs"),
                    "multichanneloutputs", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<segmentMethod>("segment"), "segment", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<markerTimeMethod>("markertime"), "markertime",
                  A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<markerIndexMethod>("markerindex"), "markerindex",
                  A_GIMME, 0);

// Declares an attribute on a field of the object with label, order and setter. The order is given
// as a bare number and made a string (21 becomes "21"). The null getter lets Max read the field
// directly, so setters must keep the fields current.
#define ATTR(kind, name, field, label, order, setter)                                              \
  CLASS_ATTR_##kind(c, name, 0, KeLoConcatSt, field);                                              \
  CLASS_ATTR_LABEL(c, name, 0, label);                                                             \
  CLASS_ATTR_ORDER(c, name, 0, #order);                                                            \
  CLASS_ATTR_ACCESSORS(c, name, nullptr, quenormax::GuardedMethod<setter>(name))
  ATTR(LONG, "autotrigger", autoTrigger, "Trigger Grain on New Marker Index", 21, setAutoTrigger);
  CLASS_ATTR_STYLE(c, "autotrigger", 0, "onoff");
  CLASS_ATTR_LONG(c, "markerchange", 0, KeLoConcatSt, markerChange);
  CLASS_ATTR_LABEL(c, "markerchange", 0, "Don't Repeat Marker Index");
  CLASS_ATTR_INVISIBLE(c, "markerchange", 0);
  CLASS_ATTR_ACCESSORS(c, "markerchange", nullptr,
                       quenormax::GuardedMethod<setMarkerChange>("markerchange"));
  ATTR(LONG, "allowrepeatmarkers", allowRepeatMarkers, "Allow Repeated Trigger of Marker Index", 21,
       setAllowRepeatMarkers);
  CLASS_ATTR_STYLE(c, "allowrepeatmarkers", 0, "onoff");
  CLASS_ATTR_LONG(c, "outputmarkers", 0, KeLoConcatSt, outputMarkers);
  CLASS_ATTR_LABEL(c, "outputmarkers", 0, "Output Markers");
  CLASS_ATTR_ORDER(c, "outputmarkers", 0, "22");
  CLASS_ATTR_STYLE(c, "outputmarkers", 0, "onoff");
  CLASS_ATTR_ACCESSORS(c, "outputmarkers", nullptr,
                       quenormax::GuardedMethod<setOutputMarkers>("outputmarkers"));
  ATTR(LONG, "outputstate", outputState, "Send State Change Messages", 23, setOutputState);
  CLASS_ATTR_STYLE(c, "outputstate", 0, "onoff");
  // Has Max store this setting with the patcher.
  CLASS_ATTR_SAVE(c, "outputstate", 0);
  ATTR(LONG, "aligned", aligned, "Aligned Playing", 24, setAligned);
  CLASS_ATTR_STYLE(c, "aligned", 0, "onoff");
  CLASS_ATTR_DOUBLE_ARRAY(c, "duration", 0, KeLoConcatSt, duration, 2);
  CLASS_ATTR_LABEL(c, "duration", 0, "Duration (Abs/Rel)");
  CLASS_ATTR_ORDER(c, "duration", 0, "1030");
  CLASS_ATTR_ACCESSORS(c, "duration", nullptr, quenormax::GuardedMethod<setDuration>("duration"));
  CLASS_ATTR_ATOM(c, "durationcol", 0, KeLoConcatSt, base.durationOrVoicedCol);
  CLASS_ATTR_LABEL(c, "durationcol", 0, "Duration Marker Column");
  CLASS_ATTR_ORDER(c, "durationcol", 0, "1031");
  CLASS_ATTR_ACCESSORS(c, "durationcol", nullptr,
                       quenormax::GuardedMethod<setDurationCol>("durationcol"));
  CLASS_ATTR_DOUBLE_ARRAY(c, "durationvar", 0, KeLoConcatSt, durationVar, 2);
  CLASS_ATTR_LABEL(c, "durationvar", 0, "Duration Random Variation (Abs/Rel)");
  CLASS_ATTR_ORDER(c, "durationvar", 0, "1032");
  CLASS_ATTR_ACCESSORS(c, "durationvar", nullptr,
                       quenormax::GuardedMethod<setDurationVar>("durationvar"));
  ATTR(DOUBLE, "offset", offset, "Offset", 1040, setOffset);
  CLASS_ATTR_ATOM(c, "offsetcol", 0, KeLoConcatSt, base.offsetCol);
  CLASS_ATTR_LABEL(c, "offsetcol", 0, "Offset Marker Column");
  CLASS_ATTR_ORDER(c, "offsetcol", 0, "1041");
  CLASS_ATTR_ACCESSORS(c, "offsetcol", nullptr,
                       quenormax::GuardedMethod<setOffsetCol>("offsetcol"));
  // A view of the second value of "period", not a field of its own: after "period 100 0.5" it
  // reads 0.5. Setting it goes through setPeriodFactor, which also clears the first value.
  CLASS_ATTR_DOUBLE(c, "periodfactor", 0, KeLoConcatSt, base.period[1]);
  CLASS_ATTR_LABEL(c, "periodfactor", 0, "Period Factor");
  CLASS_ATTR_INVISIBLE(c, "periodfactor", 0);
  CLASS_ATTR_ACCESSORS(c, "periodfactor", nullptr,
                       quenormax::GuardedMethod<setPeriodFactor>("periodfactor"));
  // Shares storage with "duration" in the same way.
  CLASS_ATTR_DOUBLE(c, "durationfactor", 0, KeLoConcatSt, duration[1]);
  CLASS_ATTR_LABEL(c, "durationfactor", 0, "Duration Factor");
  CLASS_ATTR_INVISIBLE(c, "durationfactor", 0);
  CLASS_ATTR_ACCESSORS(c, "durationfactor", nullptr,
                       quenormax::GuardedMethod<setDurationFactor>("durationfactor"));
#undef ATTR
  class_register(CLASS_BOX, c);
  // Recorded for newMethod, once the class is complete and registered.
  concatClass[multichannel ? 1 : 0] = c;
}
