// The shared attributes of the players: their setters (validation, the
// engine calls, the grain buffer budget) and their registration.
#include "keloLirraInternal.h"

#include "quenormax/bounded.h"
#include "quenormax/guard.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace kelolirra {

// Turns attribute messages into record fields and settings of engine voice 0. Most setters read
// numbers from the atoms, reject or clamp them, keep the value in the user's unit and push it
// converted to frames or to a fraction of the sample rate. Track ids, columns and the container
// name instead change under the mutex, and a queue element does the follow-up work. The limits for
// duration, delay and resampling are also weighed against a memory budget that covers every output
// channel. Registration at the end ties names, fields and setters together.
double windowTables[2][2049];
bool windowTablesBuilt = false;

// Fills two rising ramps of 2049 points, one a raised cosine and one a quarter sine. At the
// middle, index 1024, they hold 0.5 and about 0.707. Later calls return at once, since the tables
// are the same for all players.
void buildWindowTables()
{
  if (windowTablesBuilt)
    return;
  for (int i = 0; i < 2048; ++i) {
    windowTables[0][i] = 0.5 - 0.5 * std::cos(i * M_PI / 2048.0);
    windowTables[1][i] = std::sin(i * M_PI / 4096.0);
  }
  // The loop stops one short; the end point is set to exactly 1 so that both ramps finish at full
  // level.
  windowTables[0][2048] = windowTables[1][2048] = 1.0;
  windowTablesBuilt = true;
}

// ---- engine pushes

void pushLevel(KeLoLirraSt *x)
{
  // Muting lowers the pushed level by 999 and leaves the stored one alone, so unmuting restores
  // it. Values of 0 and below do not mute.
  lirra_setLevel(E(x), 0, x->mute > 0 ? x->level - 999.0 : x->level);
}

// Adds the relative part, scaled by the current filter frequency, to the absolute part in Hz, then
// divides by half the sample rate. With 5000 Hz, an absolute 100 and a relative 0.1 the sum is 600
// Hz, which is 0.025 at 48 kHz.
void pushFilterFreqVar(KeLoLirraSt *x)
{
  lirra_setFilterFreqVar(
      E(x), 0, (x->filterFreqVar[1] * x->filterFreq + x->filterFreqVar[0]) * 2.0 / x->sampleRate);
}

// Same sum for the Q-factor, with no rate involved. It has to be pushed again when filterQ changes
// and the relative part is not 0.
void pushFilterQVar(KeLoLirraSt *x)
{
  lirra_setFilterQVar(E(x), 0, x->filterQVar[1] * x->filterQ + x->filterQVar[0]);
}

namespace {

// Shared by all players and by both attack and release, so the deprecation message is posted once.
bool attackWarned = false;

} // namespace

// ---- attribute setters

// Highest buffer index taken (1-based).
constexpr t_atom_long kMaxBufferIndex = 1 << 20;

// Setter signature for the shared record. The attribute pointer is unnamed, which lets setKeloName
// be called directly with a null one during init.
#define ATTR_SETTER(name) t_max_err name(KeLoLirraSt *x, void *, long ac, t_atom *av)

bool firstNumber(long ac, t_atom *av, double *v)
{
  return ac >= 1 && maxKeLoLirra_number(av, v);
}

ATTR_SETTER(setKeloName)
{
  // A missing argument, a non-symbol or the current name is ignored without an error, so repeating
  // a name does not trigger another lookup.
  if (ac < 1 || atom_gettype(av) != A_SYM || atom_getsym(av) == x->containerName)
    return 0;
  systhread_mutex_lock(x->mutex);
  x->containerName = atom_getsym(av);
  char buf[512];
  // Container "foo" gets the companion name "lirra_foo_resampled". snprintf cuts names that do not
  // fit the buffer. Both names change under one lock so that they stay a pair.
  std::snprintf(buf, sizeof buf, "lirra_%s_resampled", x->containerName->s_name);
  x->resampledName = gensym(buf);
  systhread_mutex_unlock(x->mutex);
  // The container is looked up later by the queue element, not inside the attribute call.
  qelem_set(x->referQelem);
  return 0;
}

// Shared by the audio and marker track attributes. The id and its changed flag are written under
// the mutex, so code holding the lock sees both or neither.
void setTrackId(KeLoLirraSt *x, t_atom *id, int32_t *changed, long ac, t_atom *av, bool audio)
{
  systhread_mutex_lock(x->mutex);
  if (ac < 1)
    atom_setsym(id, gensym(""));
  else
    *id = av[0];
  // No argument clears the id, leaving an atom of type A_NOTHING.
  if (ac < 1)
    id->a_type = A_NOTHING;
  if (audio) {
    // Raises the request from 0 to 1 and leaves any other value as it is, so a state already set
    // elsewhere is not overwritten.
    int32_t zero = 0;
    __atomic_compare_exchange_n(&x->resampleNeeded, &zero, 1, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
  }
  *changed = 1;
  systhread_mutex_unlock(x->mutex);
  qelem_set(x->updateQelem);
}

ATTR_SETTER(setAudio)
{
  setTrackId(x, &x->audioTrackId, &x->audioTrackIdChanged, ac, av, true);
  return 0;
}

ATTR_SETTER(setMarkers)
{
  setTrackId(x, &x->markerTrackId, &x->markerTrackIdChanged, ac, av, false);
  return 0;
}

// An index of 3 is passed on as 2, and 0 as -1. Without a number the call does nothing.
ATTR_SETTER(setBufferIndexAttr)
{
  double v;
  // 1-based from outside; 0 (and below) selects every buffer.
  if (firstNumber(ac, av, &v))
    maxKeLoLirra_setBufferIndex(x, static_cast<int>(quenormax::DoubleToBounded(
                                       &x->ob.z_ob, v, 0, kMaxBufferIndex, 0, "bufferindex")) -
                                       1);
  return 0;
}

ATTR_SETTER(setResampleAudioInput)
{
  double v;
  // An unchanged value stops here, which avoids a needless resampling request and update.
  if (firstNumber(ac, av, &v) && quenormax::SaturateToLong(v) != x->resampleAudioInput) {
    // Read by the synthesis callback on the audio thread.
    maxKeLoLirra_store<t_atom_long>(&x->resampleAudioInput, quenormax::SaturateToLong(v));
    // Switching on asks for resampled audio; the update below is queued in both directions so that
    // the sources follow the new setting.
    if (x->resampleAudioInput)
      requestResample(x);
    qelem_set(x->updateQelem);
  }
  return 0;
}

// Generates a setter that reduces its number to 0 or 1, so the field and the engine hold the same
// flag. A missing number is an error and changes neither.
#define ONOFF_SETTER(name, field, engineCall, text)                                                \
  ATTR_SETTER(name)                                                                                \
  {                                                                                                \
    double v;                                                                                      \
    if (!firstNumber(ac, av, &v)) {                                                                \
      object_error(&x->ob.z_ob, text);                                                             \
      return MAX_ERR_GENERIC;                                                                      \
    }                                                                                              \
    x->field = quenormax::SaturateToLong(v) != 0;                                                  \
    engineCall(E(x), 0, static_cast<int>(x->field));                                               \
    return 0;                                                                                      \
  }
ONOFF_SETTER(setCyclic, cyclic, lirra_setCyclic, "invalid or missing argument for cyclic")
ONOFF_SETTER(setMicroTiming, microTiming, lirra_setMicroTiming,
             "invalid or missing argument for microtiming")
ONOFF_SETTER(setVarMetro, varMetro, lirra_setVarMetro, "invalid or missing argument for varmetro")
ONOFF_SETTER(setReverse, reverse, lirra_setReverse, "invalid or missing argument for reverse")
ONOFF_SETTER(setDuplicateChannels, duplicateChannels, lirra_setDuplicateChannels,
             "invalid or missing argument for duplicate channels")

ATTR_SETTER(setMinMaxPeriod)
{
  // The maximum starts at 0, which is also what a missing or non-numeric second argument leaves.
  double mn, mx = 0.0;
  if (!firstNumber(ac, av, &mn)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for minimum and maximum period");
    return MAX_ERR_GENERIC;
  }
  if (ac >= 2 && maxKeLoLirra_number(av + 1, &mx)) {
    // A maximum that is not above 0, NaN included, is stored as 0, and one below the minimum is
    // raised to it: "10 5" gives 10 and 10, "10" alone gives 10 and 0.
    if (!(mx > 0.0))
      mx = 0.0;
    else if (mx < mn)
      mx = mn;
  }
  x->minMaxPeriod[0] = mn;
  x->minMaxPeriod[1] = mx;
  lirra_setPeriodMinMax(E(x), 0, mn * w(x), mx * w(x));
  return 0;
}

// ---- the grain buffer budget

const char *kLimitNames[3] = {"maximum duration", "maximum delay", "maximum resampling"};
// Indexed by limit kind, like the names above and GrainLimits::ms: 0 duration, 1 delay, 2
// resampling. Keep the three in the same order.
const char *kLimitUnits[3] = {"ms", "ms", "cents"};

// The three limits of the grain buffers: ms (cents for resampling) as the
// attributes hold them, at a rate and largest block.

GrainLimits grainLimits(const KeLoLirraSt *x, double rate, double block)
{
  return {{x->maxDurationLimit, x->maxDelayLimit, x->maxResamplingLimit}, rate, block};
}

// Bytes of the work buffer and the output ring that lirra_reallocBuffers
// allocates for these limits on every output channel.
double grainBytes(const GrainLimits &g, int channels)
{
  // Frames per millisecond at the given rate, which may differ from the rate the player runs at
  // now.
  const double w = 0.001 * g.rate;
  const double D = std::trunc(g.ms[0] * w), L = std::trunc(g.ms[1] * w);
  // Converts cents to a ratio: 1200 gives 2 and 2400 gives 4.
  const double R = std::exp(g.ms[2] * 0.000577622650467);
  // One duration plus 7 for the work buffer, then the ring with a block, a duration, two delays
  // and the duration stretched by the ratio. For 5000 ms, 1000 ms and 2400 cents at 48 kHz with a
  // block of 64 that is about 1.54 million frames, or 12.3 million bytes per channel.
  const double frames =
      (D + 7.0) + std::ceil(g.block + D + 2.0 * L + D * (R > 1.0 ? R : 1.0)) + 4.0;
  return 8.0 * channels * frames;
}

// Lowers the limits until the grain buffers fit KELOLIRRA_GRAIN_BUDGET: first
// the limit `first` (-1: none in particular), then duration, resampling and
// delay, down to their smallest values (10 ms, 0 cents), each change posted with
// its attribute. True when a limit was lowered.
bool fitGrainBudget(KeLoLirraSt *x, GrainLimits *g, int first)
{
  const double budget = KELOLIRRA_GRAIN_BUDGET;
  // Limits that already fit are left alone, with no message.
  if (grainBytes(*g, x->numOutputs) <= budget)
    return false;
  // The preferred limit is tried first and turns up again later in the list. The second visit
  // finds the same value and changes nothing.
  const int order[4] = {first, 0, 2, 1};
  // Budget in frames for one channel: 8 bytes per sample, shared by the outputs, so doubling the
  // outputs halves it.
  const double frames = budget / (8.0 * x->numOutputs);
  const double w = 0.001 * g->rate;
  bool lowered = false;
  for (int k : order) {
    // Skips the -1 placeholder, and skips the remaining limits as soon as an earlier cut was
    // enough.
    if (k < 0 || grainBytes(*g, x->numOutputs) <= budget)
      continue;
    const double before = g->ms[k];
    // Read again on each pass because an earlier pass may have lowered a limit. The ratio is held
    // at 1 or more, as in grainBytes.
    const double D = std::trunc(g->ms[0] * w), L = std::trunc(g->ms[1] * w);
    const double R = std::fmax(std::exp(g->ms[2] * 0.000577622650467), 1.0);
    // What is left for the limit once the others and the fixed parts are counted.
    const double rest = frames - 12.0 - g->block;
    // Solves D * (2 + R) + 2 * L <= rest for the limit being cut, with a small margin, and
    // converts back to its unit. With a rest of 1000000, L 48000 and R 4 at 48 frames per ms, the
    // duration gets 150665 frames, which becomes 3138 ms.
    double v;
    if (k == 0)
      v = std::floor((rest - 2.0 * L) / (2.0 + R) - 1.0) / w;
    else if (k == 1)
      v = std::floor((rest - D * (2.0 + R)) / 2.0 - 1.0) / w;
    else
      v = D > 0 ? 1200.0 * std::log2(std::fmax((rest - 2.0 * L - 2.0 * D) / D - 0.01, 1.0)) : 0.0;
    const double low = k == 2 ? 0.0 : 10.0;
    // NaN and results under the floor become the floor: 10 ms, or 0 cents. If that is still too
    // much, the next limit in the order gives way.
    v = !(v >= low) ? low : std::floor(v);
    // A limit is only ever lowered here, even when the budget would leave room for more.
    if (v < before) {
      g->ms[k] = v;
      lowered = true;
      object_warn(
          &x->ob.z_ob,
          "%s %g %s takes more than the %d MB of grain buffers (%d output channels at %g Hz): "
          "limited to %g %s",
          kLimitNames[k], before, kLimitUnits[k], static_cast<int>(budget / (1024.0 * 1024.0)),
          static_cast<int>(x->numOutputs), g->rate, v, kLimitUnits[k]);
    }
  }
  return lowered;
}

// Limits: kind 0 duration, 1 delay, 2 resampling. Sizes stay within what an
// int frame count at 192 kHz can hold (10 000 s); together they stay within
// the grain buffer budget.
constexpr double kTimeLimitMax = 1.0e7;

double *limitField(KeLoLirraSt *x, int kind)
{
  return kind == 0 ? &x->maxDurationLimit : kind == 1 ? &x->maxDelayLimit : &x->maxResamplingLimit;
}

// Handles the three limit attributes. Among the creation arguments, "8000 3000" sets a limit of
// 8000 and a value of 3000, budget permitting, while a single number sets both. Afterwards only
// the value changes, held within the limit: 9000 then gives 8000. Returns -1 without a number,
// leaving both as they were.
int limitPattern(KeLoLirraSt *x, int kind, long ac, t_atom *av)
{
  static const char *extra[3] = {"extra argument for maximum duration",
                                 "extra argument for maximum delay",
                                 "extra argument for maximum resampling"};
  static const char *invalid[3] = {"invalid or missing argument for maximum duration",
                                   "invalid or missing argument for maximum delay",
                                   "invalid or missing argument for maximum resampling"};
  double *limit = limitField(x, kind);
  double *value = kind == 0 ? &x->maxDuration : kind == 1 ? &x->maxDelay : &x->maxResampling;
  // Stands for "no limit given" while a single number is processed; it is replaced by the clamped
  // value further down.
  const double open = kind == 2 ? 12000.0 : kLargest;
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "%s", invalid[kind]);
    return -1;
  }
  // True just while creation arguments are handled. At any other time the limit stays fixed and a
  // second number merely draws a warning.
  if (x->processingArgs) {
    double second;
    if (ac >= 2 && maxKeLoLirra_number(av + 1, &second)) {
      // Not a number gives the smallest limit.
      *limit = kind == 2 ? (!(v >= 0) ? 0 : (v > 12000 ? 12000 : v))
                         : (!(v >= 10) ? 10 : (v > kTimeLimitMax ? kTimeLimitMax : v));
      v = second;
    } else {
      *limit = open;
    }
  } else if (ac >= 2) {
    object_warn(&x->ob.z_ob, "%s", extra[kind]);
  }
  // An open time limit would let any value through, so the overall maximum is used in its place.
  const double hi = *limit == kLargest ? kTimeLimitMax : *limit;
  if (kind == 2)
    v = !(v >= 0.0) ? 0.0 : (v > hi ? hi : v);
  else
    v = !(v >= 10.0) ? 10.0 : (v > hi ? hi : v);
  // With a single creation argument, the clamped value itself becomes the limit.
  if (x->processingArgs && *limit == open)
    *limit = v;
  if (x->processingArgs) {
    // The new limit with the others within the budget, at the rate known now.
    // The largest vector any DSP set-up may bring, so that it needs no cut.
    GrainLimits g = grainLimits(x, x->sampleRate, KELOLIRRA_MAX_VECTOR);
    // This attribute's own limit is the first to be cut, so the number just typed gives way before
    // the others.
    if (fitGrainBudget(x, &g, kind))
      *limit = g.ms[kind];
    // The budget may have pushed the limit below the value chosen above.
    if (v > *limit)
      v = *limit;
  }
  *value = v;
  if (kind == 0)
    lirra_setDurationMax(E(x), 0, v * w(x));
  else if (kind == 1)
    lirra_setDelayMax(E(x), 0, v * w(x));
  else
    lirra_setResamplingMax(E(x), 0, v);
  // The times went to the engine in frames; resampling went in cents, unconverted.
  return 0;
}

ATTR_SETTER(setMaxDuration)
{
  return limitPattern(x, 0, ac, av) ? MAX_ERR_GENERIC : 0;
}
ATTR_SETTER(setMaxDelay)
{
  return limitPattern(x, 1, ac, av) ? MAX_ERR_GENERIC : 0;
}
ATTR_SETTER(setMaxResampling)
{
  return limitPattern(x, 2, ac, av) ? MAX_ERR_GENERIC : 0;
}

ATTR_SETTER(setAdvance)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for advance");
    return MAX_ERR_GENERIC;
  }
  // Negative values and NaN become 0. The store is atomic because a perform routine may read the
  // advance while this runs.
  maxKeLoLirra_store(&x->advance, v > 0 ? v : 0.0);
  lirra_setAdvance(E(x), 0, x->advance * w(x));
  return 0;
}

ATTR_SETTER(setDelay)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for delay");
    return MAX_ERR_GENERIC;
  }
  // The field keeps milliseconds and the engine gets frames; negative values and NaN count as 0.
  x->delay = v > 0 ? v : 0;
  lirra_setDelay(E(x), 0, x->delay * w(x));
  return 0;
}

// Switches periodic playing by hand and from then on overrides the automatic playing that follows
// the period.
ATTR_SETTER(setPlay)
{
  double v = 1.0;
  // A missing or non-numeric argument means on.
  const bool on = !(ac >= 1 && maxKeLoLirra_number(av, &v)) || quenormax::SaturateToLong(v) != 0;
  // The first "play" of a player whose period was never set takes the external's default period,
  // so that there is something to repeat.
  if (x->play == -1 && x->periodUnset) {
    x->period[0] = x->defaultPeriod[0];
    x->period[1] = x->defaultPeriod[1];
    lirra_setPeriod(E(x), 0, x->period[0] * w(x), x->period[1]);
    x->periodUnset = 0;
  }
  x->play = on ? 1 : 0;
  // With play no longer -1 this stores -1, so the audio thread stops deriving the playing state
  // from the period.
  maxKeLoLirra_updateAutoPlay(x);
  lirra_play(E(x), 0, on);
  // The outlet is null after init, so the state is reported only where an external has created
  // one.
  if (x->stateOutlet) {
    t_atom a;
    atom_setlong(&a, x->play);
    outlet_anything(x->stateOutlet, gensym("play"), 1, &a);
  }
  return 0;
}

// As long as "play" was never set, a non-zero period starts the playing by itself and a period of
// 0 0 ends it, through the state refreshed below.
ATTR_SETTER(setPeriod)
{
  if (maxKeLoLirra_pairRule(ac, av, x->period)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for period");
    return MAX_ERR_GENERIC;
  }
  x->periodUnset = 0;
  // Must follow the change to the period pair, which it reads.
  maxKeLoLirra_updateAutoPlay(x);
  lirra_setPeriod(E(x), 0, x->period[0] * w(x), x->period[1]);
  return 0;
}

ATTR_SETTER(setPeriodVar)
{
  if (maxKeLoLirra_pairRule(ac, av, x->periodVar)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for period variation");
    return MAX_ERR_GENERIC;
  }
  // Setting a variation also counts as choosing the period, so a first "play" afterwards keeps the
  // pair as it stands.
  x->periodUnset = 0;
  lirra_setPeriodVar(E(x), 0, x->periodVar[0] * w(x), x->periodVar[1]);
  return 0;
}

ATTR_SETTER(setPositionVar)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for position variation");
    return MAX_ERR_GENERIC;
  }
  x->positionVar = v;
  // Milliseconds in the record, frames in the engine.
  lirra_setPositionVar(E(x), 0, v * w(x));
  return 0;
}

// Differs from maxKeLoLirra_pairRule in two ways: a lone non-number is an error, and a lone
// negative number gives (0, 0) with a one-time warning. Two numbers are stored unchanged. On
// failure the pair is not touched.
int attackRelease(KeLoLirraSt *x, double *pair, long ac, t_atom *av)
{
  double a, b;
  if (!firstNumber(ac, av, &a))
    return -1;
  if (ac >= 2 && maxKeLoLirra_number(av + 1, &b)) {
    pair[0] = a;
    pair[1] = b;
  } else if (a >= 0) {
    pair[0] = a;
    pair[1] = 0;
  } else {
    pair[0] = pair[1] = 0;
    if (!attackWarned) {
      attackWarned = true;
      object_warn(&x->ob.z_ob, "negative values for 'attack' and 'release' are deprecated "
                               "(please use second argument)");
    }
  }
  return 0;
}

ATTR_SETTER(setAttack)
{
  if (attackRelease(x, x->attack, ac, av)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for attack");
    return MAX_ERR_GENERIC;
  }
  // Absolute part in frames, relative part as given, so "10 0.5" at 48 frames per ms sends 480 and
  // 0.5.
  lirra_setAttack(E(x), 0, x->attack[0] * w(x), x->attack[1]);
  return 0;
}

ATTR_SETTER(setRelease)
{
  if (attackRelease(x, x->release, ac, av)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for release");
    return MAX_ERR_GENERIC;
  }
  lirra_setRelease(E(x), 0, x->release[0] * w(x), x->release[1]);
  return 0;
}

ATTR_SETTER(setAttackCurve)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for attackcurve");
    return MAX_ERR_GENERIC;
  }
  // Held within -1 to 1 in the record; the engine receives ten times that, so 0.5 arrives as 5.
  x->attackCurve = static_cast<float>(v < -1 ? -1 : (v > 1 ? 1 : v));
  lirra_setAttackCurve(E(x), 0, x->attackCurve * 10.0f);
  return 0;
}

ATTR_SETTER(setReleaseCurve)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for releasecurve");
    return MAX_ERR_GENERIC;
  }
  // Same range and factor as the attack curve.
  x->releaseCurve = static_cast<float>(v < -1 ? -1 : (v > 1 ? 1 : v));
  lirra_setReleaseCurve(E(x), 0, x->releaseCurve * 10.0f);
  return 0;
}

// The position in this list is the window index that maxKeLoLirra_setWindow acts on, and the
// registered enum string repeats the same order.
const char *kWindowNames[4] = {"trapezoid", "cosine", "sine", "exponential"};

ATTR_SETTER(setWindowAttr)
{
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing argument for window");
    return MAX_ERR_GENERIC;
  }
  double v;
  // A window can be given by index or by name. Negative indices are reported here; those above 3
  // leave the window as it was, since maxKeLoLirra_setWindow returns early for them.
  if (maxKeLoLirra_number(av, &v)) {
    if (v < 0) {
      object_error(&x->ob.z_ob, "invalid window function: %d", quenormax::SaturateToInt(v));
      return MAX_ERR_GENERIC;
    }
    maxKeLoLirra_setWindow(x, quenormax::SaturateToInt(v));
    return 0;
  }
  if (atom_gettype(av) == A_SYM) {
    for (int i = 0; i < 4; ++i)
      if (atom_getsym(av) == gensym(kWindowNames[i])) {
        maxKeLoLirra_setWindow(x, i);
        return 0;
      }
    object_error(&x->ob.z_ob, "invalid window function: '%s'", atom_getsym(av)->s_name);
    return MAX_ERR_GENERIC;
  }
  object_error(&x->ob.z_ob, "missing argument for window");
  return MAX_ERR_GENERIC;
}

ATTR_SETTER(setMute)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for mute");
    return MAX_ERR_GENERIC;
  }
  x->mute = quenormax::SaturateToLong(v);
  // Goes through the level, so the grains keep running while muted.
  pushLevel(x);
  return 0;
}

// Generates a setter that stores one number without clamping. The field is written before the body
// runs, because bodies such as pushLevel read it back from the record.
#define VALUE_SETTER(name, field, text, body)                                                      \
  ATTR_SETTER(name)                                                                                \
  {                                                                                                \
    double v;                                                                                      \
    if (!firstNumber(ac, av, &v)) {                                                                \
      object_error(&x->ob.z_ob, text);                                                             \
      return MAX_ERR_GENERIC;                                                                      \
    }                                                                                              \
    x->field = v;                                                                                  \
    body;                                                                                          \
    return 0;                                                                                      \
  }
// The level goes through pushLevel so that an active mute stays in force. The filter frequency and
// Q setters below also push their variation again when its relative part is not 0, because that
// part scales with the new value.
VALUE_SETTER(setLevel, level, "invalid or missing argument for level", pushLevel(x))
VALUE_SETTER(setLevelVar, levelVar, "invalid or missing argument for level variation",
             lirra_setLevelVar(E(x), 0, v))
VALUE_SETTER(setResampling, resampling, "invalid or missing argument for reampling",
             lirra_setResampling(E(x), 0, v))
VALUE_SETTER(setResamplingVar, resamplingVar, "invalid or missing argument for reampling variation",
             lirra_setResamplingVar(E(x), 0, v))
VALUE_SETTER(setFilterFreq, filterFreq, "invalid or missing argument for filter frequency", {
  lirra_setFilterFreq(E(x), 0, 2.0 * v / x->sampleRate);
  if (x->filterFreqVar[1] != 0.0)
    pushFilterFreqVar(x);
})
VALUE_SETTER(setFilterQ, filterQ, "invalid or missing argument for filter Q-factor", {
  lirra_setFilterQ(E(x), 0, v);
  if (x->filterQVar[1] != 0.0)
    pushFilterQVar(x);
})
VALUE_SETTER(setFilterGain, filterGain, "invalid or missing argument for filter gain",
             lirra_setFilterGain(E(x), 0, v))

ATTR_SETTER(setFilterFreqVar)
{
  if (maxKeLoLirra_pairRule(ac, av, x->filterFreqVar)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for filter frequency variation");
    return MAX_ERR_GENERIC;
  }
  pushFilterFreqVar(x);
  return 0;
}

// Does not use the pair rule: a lone negative number is kept here instead of becoming 0.
ATTR_SETTER(setFilterQVar)
{
  double a, r = 0;
  if (!firstNumber(ac, av, &a)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for filter Q-factor variation");
    return MAX_ERR_GENERIC;
  }
  if (!(ac >= 2 && maxKeLoLirra_number(av + 1, &r)))
    r = 0;
  x->filterQVar[0] = a;
  x->filterQVar[1] = r;
  pushFilterQVar(x);
  return 0;
}

ATTR_SETTER(setFilterModeAttr)
{
  // Several names lead to one mode, for instance "lp" and "lowpass" to 1. The enum string in
  // addAttributes lists one name per mode in numeric order, so the two must agree.
  static const struct {
    const char *name;
    int mode;
  } names[] = {{"off", 0},       {"lp", 1},       {"lowpass", 1}, {"hp", 2},        {"highpass", 2},
               {"bpcskirt", 3},  {"resonant", 3}, {"bpcpeak", 4}, {"bandpass", 4},  {"notch", 5},
               {"bs", 5},        {"bandstop", 5}, {"allpass", 6}, {"ap", 6},        {"peaking", 7},
               {"peaknotch", 7}, {"lowshelf", 8}, {"ls", 8},      {"highshelf", 9}, {"hs", 9}};
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing argument for filter mode");
    return MAX_ERR_GENERIC;
  }
  double v;
  int mode;
  if (maxKeLoLirra_number(av, &v)) {
    mode = quenormax::SaturateToInt(v);
  } else if (atom_gettype(av) == A_SYM) {
    mode = -1;
    for (const auto &n : names)
      if (atom_getsym(av) == gensym(n.name))
        mode = n.mode;
    // An unknown name is refused before the stored mode is touched.
    if (mode < 0) {
      object_error(&x->ob.z_ob, "invalid filter mode '%s'", atom_getsym(av)->s_name);
      return MAX_ERR_GENERIC;
    }
  } else {
    object_error(&x->ob.z_ob, "invalid argument for filter mode");
    return MAX_ERR_GENERIC;
  }
  // The engine is called only when the mode differs from the stored one.
  if (mode != x->filterMode) {
    x->filterMode = mode;
    lirra_setFilterMode(E(x), 0, mode);
  }
  return 0;
}

ATTR_SETTER(setChannelOffset)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for channel offset");
    return MAX_ERR_GENERIC;
  }
  x->channelOffset = quenormax::SaturateToLong(v);
  lirra_setOutputChannelOffset(E(x), 0, static_cast<int>(x->channelOffset));
  return 0;
}

// Sets the gain of every output on each call. Outputs without a number get 0, so "1 1" on four
// outputs gives 1, 1, 0, 0 although they start at 1.
ATTR_SETTER(setOutputGains)
{
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing arguments for output gains");
    return MAX_ERR_GENERIC;
  }
  for (int o = 0; o < x->numOutputs; ++o) {
    double v = 0.0;
    if (o < ac && !maxKeLoLirra_number(av + o, &v))
      v = 0.0;
    x->outputGains[o] = v;
    lirra_setOutputGain(E(x), 0, o, v);
  }
  return 0;
}

// Same filling rule as for the gains. The record keeps milliseconds; the engine gets frames.
ATTR_SETTER(setOutputDelays)
{
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing arguments for output delays");
    return MAX_ERR_GENERIC;
  }
  for (int o = 0; o < x->numOutputs; ++o) {
    double v = 0.0;
    if (o < ac && !maxKeLoLirra_number(av + o, &v))
      v = 0.0;
    x->outputDelays[o] = v;
    lirra_setOutputDelay(E(x), 0, o, v * w(x));
  }
  return 0;
}

// Follows Max's getter convention: a caller's array that is large enough is reused, otherwise a
// new one is allocated and handed over. It reports numOutputs values, not the full
// KELOLIRRA_MAX_OUTPUTS of the field.
t_max_err getOutputArray(KeLoLirraSt *x, const double *values, long *ac, t_atom **av)
{
  if (!*av || *ac < x->numOutputs) {
    // The new array is obtained before the old one is freed, so a failed allocation leaves the
    // caller's pointer valid and just sets the count to 0.
    t_atom *a = reinterpret_cast<t_atom *>(
        sysmem_newptr(x->numOutputs * static_cast<long>(sizeof(t_atom))));
    if (!a) {
      *ac = 0;
      return MAX_ERR_OUT_OF_MEM;
    }
    if (*av)
      sysmem_freeptr(*av);
    *av = a;
  }
  *ac = x->numOutputs;
  for (int o = 0; o < x->numOutputs; ++o)
    atom_setfloat(*av + o, values[o]);
  return 0;
}

t_max_err getOutputGains(KeLoLirraSt *x, void *, long *ac, t_atom **av)
{
  return getOutputArray(x, x->outputGains, ac, av);
}

t_max_err getOutputDelays(KeLoLirraSt *x, void *, long *ac, t_atom **av)
{
  return getOutputArray(x, x->outputDelays, ac, av);
}

// Takes a column by number or by name; anything else, or no argument, clears it. The atom is
// replaced under the mutex, as type and value have to change together, and the update is queued
// after unlocking.
void setColumn(KeLoLirraSt *x, t_atom *col, long ac, t_atom *av)
{
  systhread_mutex_lock(x->mutex);
  if (ac >= 1 &&
      (atom_gettype(av) == A_LONG || atom_gettype(av) == A_FLOAT || atom_gettype(av) == A_SYM))
    *col = av[0];
  else
    col->a_type = A_NOTHING;
  systhread_mutex_unlock(x->mutex);
  qelem_set(x->updateQelem);
}

// Registers the shared attributes on an external's class. Offsets are taken in KeLoLirraSt, so
// that record has to stand at the start of the external's own.
void addAttributes(t_class *c)
{
// Max reads the field directly through the null getter, while writes go to the guarded setter. The
// order number is turned into the string Max expects.
#define ATTR(kind, name, field, label, order, setter)                                              \
  CLASS_ATTR_##kind(c, name, 0, KeLoLirraSt, field);                                               \
  CLASS_ATTR_LABEL(c, name, 0, label);                                                             \
  CLASS_ATTR_ORDER(c, name, 0, #order);                                                            \
  CLASS_ATTR_ACCESSORS(c, name, nullptr, quenormax::GuardedMethod<setter>(name))
#define ATTR_ARRAY(name, field, size, label, order, setter)                                        \
  CLASS_ATTR_DOUBLE_ARRAY(c, name, 0, KeLoLirraSt, field, size);                                   \
  CLASS_ATTR_LABEL(c, name, 0, label);                                                             \
  CLASS_ATTR_ORDER(c, name, 0, #order);                                                            \
  CLASS_ATTR_ACCESSORS(c, name, nullptr, quenormax::GuardedMethod<setter>(name))
#define ONOFF(name) CLASS_ATTR_STYLE(c, name, 0, "onoff")

  ATTR(SYM, "keloname", containerName, "KeLo Container Name", 1, setKeloName);
  ATTR(ATOM, "audio", audioTrackId, "Audio Track Id", 2, setAudio);
  ATTR(ATOM, "markers", markerTrackId, "Marker Track Id", 3, setMarkers);
  ATTR(LONG, "bufferindex", bufferIndexAttr, "Buffer Index", 4, setBufferIndexAttr);
  ATTR(LONG, "resampleaudioinput", resampleAudioInput, "Resample Audio Input", 5,
       setResampleAudioInput);
  ONOFF("resampleaudioinput");
  CLASS_ATTR_SAVE(c, "resampleaudioinput", 0);
  ATTR(LONG, "cyclic", cyclic, "Cyclic Audio", 100, setCyclic);
  ONOFF("cyclic");
  ATTR(LONG, "microtiming", microTiming, "Micro timing", 101, setMicroTiming);
  ONOFF("microtiming");
  ATTR(LONG, "varmetro", varMetro, "Variable Time Period", 102, setVarMetro);
  ONOFF("varmetro");
  ATTR_ARRAY("minmaxperiod", minMaxPeriod, 2, "Minimum Maximum Period", 110, setMinMaxPeriod);
  ATTR(DOUBLE, "maxduration", maxDuration, "Maximum Duration", 111, setMaxDuration);
  ATTR(DOUBLE, "maxdelay", maxDelay, "Maximum Delay", 112, setMaxDelay);
  ATTR(DOUBLE, "maxresampling", maxResampling, "Maximum Resampling", 113, setMaxResampling);
  ATTR(DOUBLE, "advance", advance, "Scheduling Advance", 120, setAdvance);
  ATTR(DOUBLE, "delay", delay, "Scheduling Delay", 121, setDelay);
  ATTR(LONG, "play", play, "Enable Periodic Playing", 1010, setPlay);
  ONOFF("play");
  ATTR_ARRAY("period", period, 2, "Period (Abs/Rel)", 1020, setPeriod);
  ATTR_ARRAY("periodvar", periodVar, 2, "Period Random Variation (Abs/Rel)", 1021, setPeriodVar);
  ATTR(DOUBLE, "positionvar", positionVar, "Position Random Variation", 1022, setPositionVar);
  ATTR_ARRAY("attack", attack, 2, "Attack Time (Abs/Rel)", 1130, setAttack);
  ATTR_ARRAY("release", release, 2, "Release Time (Abs/Rel)", 1131, setRelease);
  ATTR(FLOAT, "attackcurve", attackCurve, "Attack Curve for Exponential Window", 1132,
       setAttackCurve);
  ATTR(FLOAT, "releasecurve", releaseCurve, "Release Curve for Exponential Window", 1133,
       setReleaseCurve);
  ATTR(LONG, "reverse", reverse, "Reverse", 1134, setReverse);
  ONOFF("reverse");
  ATTR(SYM, "window", window, "Window Function", 1135, setWindowAttr);
  // Must list the names in the order of kWindowNames.
  CLASS_ATTR_ENUM(c, "window", 0, "trapezoid cosine sine exponential");
  ATTR(LONG, "mute", mute, "Mute grain output (period will continue to run)", 1139, setMute);
  ONOFF("mute");
  ATTR(DOUBLE, "level", level, "Level", 1140, setLevel);
  ATTR(DOUBLE, "levelvar", levelVar, "Level Random Variation", 1141, setLevelVar);
  ATTR(DOUBLE, "resampling", resampling, "Resampling", 1142, setResampling);
  ATTR(DOUBLE, "resamplingvar", resamplingVar, "Resampling Random Variation", 1143,
       setResamplingVar);
  ATTR(LONG, "filtermode", filterMode, "Filter Mode", 1150, setFilterModeAttr);
  // Max stores the position in this list, so it has to follow the mode numbers 0 to 9 used by
  // setFilterModeAttr.
  CLASS_ATTR_ENUMINDEX(c, "filtermode", 0,
                       "off lowpass highpass resonant bandpass bandstop allpass peaknotch "
                       "lowshelf highshelf");
  ATTR(DOUBLE, "filterfreq", filterFreq, "Filter Cutoff/Center Frequency", 1151, setFilterFreq);
  ATTR_ARRAY("filterfreqvar", filterFreqVar, 2, "Filter Frequency Random Variation (Abs/Rel)", 1152,
             setFilterFreqVar);
  ATTR(DOUBLE, "filterq", filterQ, "Filter Q-Factor", 1153, setFilterQ);
  ATTR_ARRAY("filterqvar", filterQVar, 2, "Filter Q-Factor Random Variation (Abs/Rel)", 1154,
             setFilterQVar);
  ATTR(DOUBLE, "filtergain", filterGain, "Filter Gain", 1155, setFilterGain);
  ATTR(LONG, "duplicatechannels", duplicateChannels, "Duplicate Grain Channels", 2100,
       setDuplicateChannels);
  ONOFF("duplicatechannels");
  ATTR(LONG, "channeloffset", channelOffset, "Output Channel Offset", 2101, setChannelOffset);
  // Declared at the largest size, hence the custom getter, which cuts the answer down to the
  // outputs in use.
  CLASS_ATTR_DOUBLE_ARRAY(c, "outputgains", 0, KeLoLirraSt, outputGains, KELOLIRRA_MAX_OUTPUTS);
  CLASS_ATTR_LABEL(c, "outputgains", 0, "Output Gains");
  CLASS_ATTR_ORDER(c, "outputgains", 0, "2102");
  CLASS_ATTR_ACCESSORS(c, "outputgains", quenormax::GuardedMethod<getOutputGains>("outputgains"),
                       quenormax::GuardedMethod<setOutputGains>("outputgains"));
  CLASS_ATTR_DOUBLE_ARRAY(c, "outputdelays", 0, KeLoLirraSt, outputDelays, KELOLIRRA_MAX_OUTPUTS);
  CLASS_ATTR_LABEL(c, "outputdelays", 0, "Output Delays");
  CLASS_ATTR_ORDER(c, "outputdelays", 0, "2103");
  CLASS_ATTR_ACCESSORS(c, "outputdelays", quenormax::GuardedMethod<getOutputDelays>("outputdelays"),
                       quenormax::GuardedMethod<setOutputDelays>("outputdelays"));
  // Has no accessors: Max reads and writes the field itself, and nothing is pushed to the engine.
  CLASS_ATTR_LONG(c, "tracknotfoundwarning", 0, KeLoLirraSt, trackNotFoundWarning);
  CLASS_ATTR_LABEL(c, "tracknotfoundwarning", 0,
                   "Allow 'cannot connect to audio/marker track' warning messages [on]");
  CLASS_ATTR_ORDER(c, "tracknotfoundwarning", 0, "9000");
  ONOFF("tracknotfoundwarning");
#undef ATTR
#undef ATTR_ARRAY
#undef ONOFF
}

} // namespace kelolirra

using namespace kelolirra;

// One record slot serves two purposes depending on the external; the granular player registers it
// as "voicedcol".
t_max_err maxKeLoLirra_setDurationOrVoicedColAttribute(KeLoLirraSt *x, void *, long ac, t_atom *av)
{
  setColumn(x, &x->durationOrVoicedCol, ac, av);
  return 0;
}

// Stored and queued in the same way as the other column.
t_max_err maxKeLoLirra_setOffsetColAttribute(KeLoLirraSt *x, void *, long ac, t_atom *av)
{
  setColumn(x, &x->offsetCol, ac, av);
  return 0;
}

// An index outside 0 to 3 is ignored and leaves both the record and the engine unchanged.
void maxKeLoLirra_setWindow(KeLoLirraSt *x, int index)
{
  if (index < 0 || index > 3)
    return;
  // Built on first use, before a table pointer is handed to the engine.
  buildWindowTables();
  // Cosine and sine use one table for both attack and release. Trapezoid and exponential pass null
  // tables with a size argument of 0, and the engine tells them apart by the index.
  double *table = index == 1 ? windowTables[0] : index == 2 ? windowTables[1] : nullptr;
  x->window = gensym(kWindowNames[index]);
  lirra_setWindowTables(E(x), 0, index, table, table, table ? 11 : 0);
}
