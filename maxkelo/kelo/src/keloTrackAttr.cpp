// Track attributes in messages: the attribute table, values with units, and
// applying "@" groups to a track definition.
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kelo/KeLo.h"
#include "kelocore/keloHashExt.h"
#include "z_dsp.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Turns the "@name values" groups of a message into fields of a track definition.
// maxKelo_parseTrackAttribute cuts the atoms into groups, finds each name's id in a hash table
// built once from kRows and shared by the threads, and hands the values to
// keloTrackDef_setAttribute. Sizes, offsets and periods are kept there as a pending value with its
// unit, and update converts them again whenever one of them or the rate changes, so the order of
// the groups in the message does not matter to them. keloTrackDef_warnUnused comes last, after the
// definition has been read, because it compares what was given with the used flags that the
// keloTrackDef getters set.
struct AttrRow {
  int id;
  const char *name;
};

// The ids must equal the KELO_ATTR_ constants that keloTrackDef_setAttribute switches on, and stay
// above 0, since 0 means "not found" and negative ids mark the "get" names. Two rows share id 8;
// the first of them gives the name that maxKelo_getTrackAttributeAtName returns.
const AttrRow kRows[] = {
    {1, "maxsize"},         {2, "size"},          {3, "ring"},
    {4, "ringtail"},        {5, "ringoffset"},    {6, "matrixrows"},
    {7, "matrixcols"},      {8, "matrixvarrows"}, {9, "timetagged"},
    {10, "samplerate"},     {11, "framerate"},    {12, "sampleoffset"},
    {13, "endtime"},        {14, "extradata"},    {15, "info"},
    {16, "silent"},         {17, "index"},        {18, "name"},
    {19, "matrixcolnames"}, {20, "matrixdims"},   {21, "sampleperiod"},
    {22, "duration"},       {23, "selection"},    {24, "timescale"},
    {25, "durationcol"},    {8, "matrixrowsvar"},
};

// Derives rate, offset, maxsize and size from the pending values, which stay as they are, so it
// can run again after each attribute. With "@size 2s @samplerate 100" the size is first 2000
// frames at the default rate, then 200 once the rate is known.
void update(KeLoTrackDef *d)
{
  double rate;
  if (isSet(d->samplerate)) {
    // Only the local rate is limited, which keeps it above zero for the conversions below; the
    // definition keeps the samplerate as given.
    rate = std::min(std::max(d->samplerate, 3.1709791983764586e-11), 9.6e10);
  } else if (isSet(d->pendingPeriod)) {
    // A period of 10 ms gives 1000 / 10 = 100 frames per second. The result is stored as the
    // samplerate, so later calls take the branch above.
    double ms = maxKelo_unitToMs(d->pendingPeriod, d->pendingPeriodUnit);
    rate = std::min(std::max(1000.0 / ms, 3.1709791983764586e-11), 9.6e10);
    d->samplerate = rate;
  } else {
    // Without a rate one frame lasts one millisecond.
    rate = 1000.0;
  }
  if (isSet(d->pendingOffset))
    d->sampleoffset = maxKelo_unitToMs(d->pendingOffset, d->pendingOffsetUnit);
  if (isSet(d->pendingMaxsize))
    d->maxsize = std::max(0, maxKelo_unitToFrames(d->pendingMaxsize, d->pendingMaxsizeUnit, rate));
  if (isSet(d->pendingSize) && d->pendingSize >= 0)
    d->size = std::max(0, maxKelo_unitToFrames(d->pendingSize, d->pendingSizeUnit, rate));
}

} // namespace

namespace {

// The attribute table, whole, or null when memory ran out (freed also when
// a name cannot be made).
KeLoHashSt *buildSymbols()
{
  std::unique_ptr<KeLoHashSt, void (*)(KeLoHashSt *)> table(keloHash_new(2), &keloHash_delete);
  if (!table)
    return nullptr;
  // Each row makes three keys: "size" and "@size" give 2, "getsize" gives -2.
  for (const AttrRow &r : kRows) {
    char text[64];
    t_atom k, v;
    atom_setlong(&v, r.id);
    atom_setsym(&k, gensym(r.name));
    bool ok = inserted(table.get(), k, v);
    snprintf(text, sizeof(text), "@%s", r.name);
    atom_setsym(&k, gensym(text));
    ok = inserted(table.get(), k, v) && ok;
    snprintf(text, sizeof(text), "get%s", r.name);
    atom_setsym(&k, gensym(text));
    atom_setlong(&v, -r.id);
    if (!inserted(table.get(), k, v) || !ok)
      return nullptr;
  }
  return table.release();
}

// Serialises the building only; lookups read the published pointer without it.
std::mutex symbolsMutex;
std::atomic<KeLoHashSt *> builtSymbols{nullptr};

} // namespace

// Builds the table at the first call that succeeds; returns 1 when it is there and 0 when memory
// ran out. Once it is built, callers pass without taking the mutex.
int maxKelo_initTrackSymbols(void)
{
  if (builtSymbols.load(std::memory_order_acquire))
    return 1;
  std::lock_guard<std::mutex> lock(symbolsMutex);
  // Another thread may have built the table while this one waited. The mutex already orders this
  // load, so relaxed is enough.
  if (!builtSymbols.load(std::memory_order_relaxed)) {
    const char *words[] = {"yes",   "no", "none",     "label", "repeatedtimes",
                           "audio", "",   "dumpdone", "index"};
    for (const char *w : words)
      gensym(w);
    // A table that memory did not suffice for is tried again at the next call.
    KeLoHashSt *table = buildSymbols();
    if (!table)
      return 0;
    // Pairs with the acquire loads: a thread that sees the pointer also sees the filled table.
    builtSymbols.store(table, std::memory_order_release);
  }
  return 1;
}

// Gives a positive id for a plain or "@" name, a negative one for a "get" name, and 0 for a null
// or unknown symbol or when the table could not be built.
int maxKelo_getTrackAttributeId(t_symbol *s)
{
  if (!s || !maxKelo_initTrackSymbols())
    return 0;
  t_atom k, v;
  atom_setsym(&k, s);
  return keloHash_get(builtSymbols.load(std::memory_order_acquire), &k, &v) ? (int)atom_getlong(&v)
                                                                            : 0;
}

const char *maxKelo_getTrackAttributeAtName(int id)
{
  static char names[KELO_ATTR_COUNT][32];
  static std::once_flag once;
  std::call_once(once, [] {
    // The first row of an id wins, so id 8 reads "@matrixvarrows". The texts are static and filled
    // once, so the returned pointer stays valid.
    for (const AttrRow &r : kRows)
      if (!names[r.id][0])
        snprintf(names[r.id], sizeof(names[r.id]), "@%s", r.name);
  });
  return id > 0 && id < KELO_ATTR_COUNT ? names[id] : "<unknown attr>";
}

// Splits a text such as "250ms" into 250 and unit 1. Without a leading number it returns the unset
// value. Then, and after a suffix not listed here, *unit is left alone, so the caller must have
// set it, as valueWithUnit does.
double maxKelo_parseTimeUnit(t_symbol *s, int *unit)
{
  if (!s)
    return KELO_DEF_UNSET_DOUBLE;
  const char *text = s->s_name;
  char *end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text)
    return KELO_DEF_UNSET_DOUBLE;
  if (!*end)
    *unit = 0;
  else if (!strcmp(end, "ms"))
    *unit = 1;
  else if (!strcmp(end, "s"))
    *unit = 2;
  else if (!strcmp(end, "min"))
    *unit = 3;
  else if (!strcmp(end, "h"))
    *unit = 4;
  else if (!strcmp(end, "asp"))
    *unit = 5;
  return v;
}

// Times are rounded up so that a started frame counts: 15 ms at 100 frames per second is 1.5,
// hence 2 frames. Unit 0 is a frame count already and only loses its fraction. An unknown unit
// gives -1.
int maxKelo_unitToFrames(double v, int unit, double rate)
{
  switch (unit) {
  case 0:
    return truncated(v);
  case 1:
    return truncated(std::ceil(rate * 0.001 * v));
  case 2:
    return truncated(std::ceil(v * rate));
  case 3:
    return truncated(std::ceil(v * rate * 60.0));
  case 4:
    return truncated(std::ceil(v * rate * 3600.0));
  case 5:
    // Unit 5 counts samples of the audio rate: 512 of them at 48000 Hz and 1000 frames per second
    // are 10.67, hence 11 frames.
    return truncated(std::ceil(v * (rate > 0 ? rate : 1000.0) / sys_getsr()));
  default:
    return -1;
  }
}

// A value without a unit is taken as milliseconds here, whereas maxKelo_unitToFrames takes it as
// frames.
double maxKelo_unitToMs(double v, int unit)
{
  switch (unit) {
  case 0:
  case 1:
    return v;
  case 2:
    return v * 1000.0;
  case 3:
    return v * 60000.0;
  case 4:
    return v * 3600000.0;
  case 5:
    return v * 1000.0 / sys_getsr();
  default:
    return KELO_DEF_UNSET_DOUBLE;
  }
}

// Returns 1, 0, or -1 when the first atom is neither a number nor yes or no. Numbers are truncated
// first, so 0.5 counts as 0 and -1 as 1.
int maxKelo_parseBool(long argc, const t_atom *argv)
{
  if (argc < 1)
    return -1;
  if (isNumber(argv[0]))
    return truncated(numberOf(argv[0])) != 0;
  if (argv[0].a_type == A_SYM) {
    if (argv[0].a_w.w_sym == gensym("yes"))
      return 1;
    if (argv[0].a_w.w_sym == gensym("no"))
      return 0;
  }
  return -1;
}

// Returns 1 when the attribute was taken, 0 when its arguments do not fit, with the definition
// unchanged, and -1 when an info entry found no memory. Atoms beyond those an attribute reads are
// mostly ignored, but matrixrows refuses a second one.
int keloTrackDef_setAttribute(KeLoTrackDef *d, int id, long argc, const t_atom *argv)
{
  double v;
  int unit, b;
  switch (id) {
  case KELO_ATTR_MAXSIZE:
    // Written as !(v > 0) so that NaN is refused too.
    if (argc < 1 || !valueWithUnit(argv[0], &v, &unit) || !(v > 0))
      return 0;
    d->pendingMaxsize = v;
    d->pendingMaxsizeUnit = unit;
    update(d);
    return 1;
  // Both names fill the same pending size, so the later one counts. A plain number means frames
  // for duration as well; only a unit makes it a time.
  case KELO_ATTR_SIZE:
  case KELO_ATTR_DURATION:
    if (argc < 1 || !valueWithUnit(argv[0], &v, &unit) || !(v > 0))
      return 0;
    d->pendingSize = v;
    d->pendingSizeUnit = unit;
    update(d);
    return 1;
  case KELO_ATTR_RING:
    if ((b = maxKelo_parseBool(argc, argv)) < 0)
      return 0;
    d->ring = b;
    // A tail of 1 next to ring 1 is the pair that keloTrack_createFromDef may widen to a signal
    // block.
    d->ringtail = b;
    return 1;
  case KELO_ATTR_RINGTAIL: {
    // A missing or non-numeric argument counts as 0 and so turns the ring off; -1 puts the tail
    // back to "not given".
    int n = argc >= 1 && isNumber(argv[0]) ? truncated(numberOf(argv[0])) : 0;
    if (n < -1)
      return 0;
    d->ringtail = n;
    d->ring = n > 0;
    return 1;
  }
  case KELO_ATTR_MATRIXROWS:
    if (argc < 1 || !isNumber(argv[0]) || argc >= 2)
      return 0; // the frame form needs a track
    d->matrixrows = std::max(0, truncated(numberOf(argv[0])));
    return 1;
  case KELO_ATTR_MATRIXCOLS:
    if (argc < 1 || !isNumber(argv[0]))
      return 0;
    d->matrixcols = std::max(0, truncated(numberOf(argv[0])));
    return 1;
  case KELO_ATTR_MATRIXVARROWS:
    if ((b = maxKelo_parseBool(argc, argv)) < 0)
      return 0;
    d->matrixvarrows = b;
    return 1;
  case KELO_ATTR_TIMETAGGED:
    if ((b = maxKelo_parseBool(argc, argv)) < 0)
      return 0;
    d->timetagged = b;
    return 1;
  case KELO_ATTR_SAMPLERATE:
  case KELO_ATTR_FRAMERATE:
    if (argc < 1)
      return 0;
    // With 0.0 as the first argument std::max turns NaN into 0 as well as negative rates.
    if (isNumber(argv[0]))
      v = std::max(0.0, numberOf(argv[0]));
    else if (argv[0].a_type == A_SYM && argv[0].a_w.w_sym == gensym("audio"))
      v = sys_getsr();
    else
      return 0;
    d->samplerate = v;
    // Rate and period exclude each other: setting one unsets the other, so the last one given
    // decides.
    d->pendingPeriod = KELO_DEF_UNSET_DOUBLE;
    update(d);
    return 1;
  case KELO_ATTR_SAMPLEOFFSET:
    // An offset that is not finite (in ms) leaves no frame a time.
    if (argc < 1 || !valueWithUnit(argv[0], &v, &unit) || !isSet(v) ||
        !std::isfinite(maxKelo_unitToMs(v, unit)))
      return 0;
    d->pendingOffset = v;
    d->pendingOffsetUnit = unit;
    update(d);
    return 1;
  case KELO_ATTR_ENDTIME:
    if (argc < 1 || !valueWithUnit(argv[0], &v, &unit))
      return 0;
    // Converted at once, as an end time does not depend on the frame rate.
    d->endtime = maxKelo_unitToMs(v, unit);
    return 1;
  case KELO_ATTR_EXTRADATA:
    if (argc < 1)
      return 0;
    // A number may only be 0 or 1; other types are given by a symbol that keloNonNumUserType_getId
    // knows.
    if (isNumber(argv[0])) {
      int n = truncated(numberOf(argv[0]));
      if (n != 0 && n != 1)
        return 0;
      d->extradata = n;
      return 1;
    }
    if (argv[0].a_type == A_SYM) {
      int n = keloNonNumUserType_getId(argv[0].a_w.w_sym);
      if (n < 0)
        return 0;
      d->extradata = n;
      return 1;
    }
    return 0;
  case KELO_ATTR_INFO:
    if (argc < 1 || !d->info)
      return 0;
    // Reads key and value pairs. A pair whose key is no symbol is skipped, and a last key without
    // a value is dropped. On -1 the pairs stored before stay in the table.
    for (long i = 0; i + 1 < argc; i += 2)
      if (argv[i].a_type == A_SYM && !inserted(d->info, argv[i], argv[i + 1]))
        return -1;
    return 1;
  case KELO_ATTR_SILENT:
    if ((b = maxKelo_parseBool(argc, argv)) < 0)
      return 0;
    d->silent = b;
    return 1;
  case KELO_ATTR_INDEX:
    if (argc < 1 || !isNumber(argv[0]))
      return 0;
    d->index = truncated(numberOf(argv[0]));
    return 1;
  case KELO_ATTR_NAME:
    if (argc < 1 || argv[0].a_type != A_SYM)
      return 0;
    d->name = argv[0].a_w.w_sym;
    return 1;
  case KELO_ATTR_MATRIXCOLNAMES: {
    if (argc < 1)
      return 0;
    std::vector<t_symbol *> names;
    // Atoms that are not symbols are left out and later names move up: "x 3 y" names two columns,
    // x and y.
    for (long i = 0; i < argc; ++i)
      if (argv[i].a_type == A_SYM)
        names.push_back(argv[i].a_w.w_sym);
    return keloTrackDef_setColNames(d, names.data(), (int)names.size()) == 0;
  }
  case KELO_ATTR_MATRIXDIMS:
    if (argc < 2 || !isNumber(argv[0]) || !isNumber(argv[1]))
      return 0;
    // Columns come first: "3 2" means 3 columns and 2 rows.
    d->matrixcols = std::max(0, truncated(numberOf(argv[0])));
    d->matrixrows = std::max(0, truncated(numberOf(argv[1])));
    return 1;
  case KELO_ATTR_SAMPLEPERIOD:
    if (argc < 1)
      return 0;
    if (isNumber(argv[0])) {
      v = numberOf(argv[0]);
      unit = 0;
      // A plain number that is not positive becomes 1 ms, while a value written with a unit is
      // refused in that case.
      if (v <= 0)
        v = 1.0;
    } else if (!valueWithUnit(argv[0], &v, &unit) || !(v > 0)) {
      return 0;
    }
    d->pendingPeriod = v;
    d->pendingPeriodUnit = unit;
    // Must be unset before update, which would otherwise prefer an earlier samplerate to this
    // period.
    d->samplerate = KELO_DEF_UNSET_DOUBLE;
    update(d);
    return 1;
  case KELO_ATTR_SELECTION:
    if (argc < 1 || argv[0].a_type != A_SYM)
      return 0;
    keloTrackDef_setSelection(d, argv[0].a_w.w_sym->s_name);
    return 1;
  case KELO_ATTR_TIMESCALE:
    if (argc < 1 || !isNumber(argv[0]))
      return 0;
    d->timescale = numberOf(argv[0]);
    return 1;
  case KELO_ATTR_DURATIONCOL:
    if (argc < 1 || !isNumber(argv[0]))
      return 0;
    d->durationcol = truncated(numberOf(argv[0]));
    return 1;
  default:
    return 0;
  }
}

void keloTrackDef_reportOutOfMemory(const KeLoTrackDef *d, t_symbol *msg)
{
  if (d->owner)
    object_error(&d->owner->ob, "out of memory: track attributes not read in %s message",
                 msg ? msg->s_name : "");
}

// Skips the atoms before the first "@" name and returns how many attributes were applied, or -1
// when memory ran out. Groups applied before a failure stay applied.
int maxKelo_parseTrackAttribute(KeLoTrackDef *d, t_symbol *msg, long argc, const t_atom *argv)
{
  const char *m = msg ? msg->s_name : "";
  long i = 0;
  while (i < argc && !isAtName(argv[i]))
    ++i;
  if (i >= argc)
    return 0;
  if (!maxKelo_initTrackSymbols()) {
    keloTrackDef_reportOutOfMemory(d, msg);
    return -1;
  }
  int applied = 0;
  while (i < argc) {
    t_symbol *at = argv[i].a_w.w_sym;
    int id = maxKelo_getTrackAttributeId(at);
    // An unknown name ends the reading, so the groups after it are not applied either.
    if (id <= 0) {
      if (d->owner)
        object_warn(&d->owner->ob, "invalid track attribute '%s' in %s message", at->s_name, m);
      break;
    }
    // The group reaches to the next symbol that starts with "@": in "@size 10 @name a" the first
    // one has the single value 10. A value can therefore not start with "@" itself.
    long j = i + 1;
    while (j < argc && !isAtName(argv[j]))
      ++j;
    const int set = keloTrackDef_setAttribute(d, id, j - i - 1, argv + i + 1);
    if (set < 0) {
      keloTrackDef_reportOutOfMemory(d, msg);
      return -1;
    }
    // Unsuitable values cost only this group; reading goes on with the next.
    if (set == 0) {
      if (d->owner)
        object_warn(&d->owner->ob,
                    "invalid or missing arguments for track attribute %s in %s message", at->s_name,
                    m);
    } else {
      ++applied;
    }
    i = j;
  }
  return applied;
}

void keloTrackDef_warnUnused(KeLoTrackDef *d, t_symbol *msg)
{
  if (!d->owner)
    return;
  const char *m = msg ? msg->s_name : "";
  // given compares each field with the "not given" value from keloTrackDef_init. A ring attribute
  // shows up under ringtail, which it sets too.
  struct Row {
    bool given;
    int id;
    const char *what;
  } rows[] = {
      {d->maxsize >= 0, KELO_ATTR_MAXSIZE, "'maxsize' or 'maxduration'"},
      {d->size >= 0, KELO_ATTR_SIZE, "'size' or 'duration'"},
      {d->ringtail >= 0, KELO_ATTR_RINGTAIL, "'ringtail'"},
      {d->matrixrows >= 0, KELO_ATTR_MATRIXROWS, "'matrixrows' or 'matrixdims'"},
      {d->matrixcols >= 0, KELO_ATTR_MATRIXCOLS, "'matrixcols' or 'matrixdims'"},
      {d->matrixvarrows >= 0, KELO_ATTR_MATRIXVARROWS, "'matrixvarrows' or 'matrixrowsvar'"},
      {d->timetagged >= 0, KELO_ATTR_TIMETAGGED, "'timetagged'"},
      {isSet(d->samplerate), KELO_ATTR_SAMPLERATE, "'samplerate' or 'sampleperiod'"},
      {isSet(d->sampleoffset), KELO_ATTR_SAMPLEOFFSET, "'sampleoffset'"},
      {d->extradata != -1, KELO_ATTR_EXTRADATA, "'extradata'"},
      {d->info && keloHash_getNumEntries(d->info) > 0, KELO_ATTR_INFO, "'info'"},
      {d->silent >= 0, KELO_ATTR_SILENT, "'silent'"},
      {d->name != nullptr, KELO_ATTR_NAME, "'name'"},
      {d->colNamesCount > 0, KELO_ATTR_MATRIXCOLNAMES, "'matrixcolnames'"},
      {d->selection != nullptr, KELO_ATTR_SELECTION, "'selection'"},
      {isSet(d->timescale), KELO_ATTR_TIMESCALE, "'timescale'"},
      {d->durationcol >= 0, KELO_ATTR_DURATIONCOL, "'durationcol'"},
  };
  for (const Row &r : rows) {
    // samplerate and framerate share one field, so reading under either name counts.
    bool used = d->used[r.id] || (r.id == KELO_ATTR_SAMPLERATE && d->used[KELO_ATTR_FRAMERATE]);
    if (r.given && !used)
      object_warn(&d->owner->ob, "invalid track attribute %s in %s message", r.what, m);
  }
}
