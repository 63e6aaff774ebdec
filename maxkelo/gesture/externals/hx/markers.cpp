// Markers and regions: jumps, marker output, regions of every phrase.
#include <cmath>

#include "frame_at_time.h"
#include "hx.h"
#include "quenormax/bounded.h"

namespace hx {

// -- markers and regions --

int markerFrame(HXMaxObject *x, const KeLoTrkSt *m, int j)
{
  // Markers are stored as times; the frame depends on the engine's current period and is worked
  // out anew at each call.
  return hx_frameOfTime(m->timeTags[j], x->engine->framePeriod);
}

t_symbol *markerLabel(KeLoTrkSt *m, int j)
{
  // Gives the empty symbol in place of null, so callers can compare the label or put it in an atom
  // without a check.
  t_symbol *s = keloTrack_getNonNumericSymbol(m, j);
  return s ? s : gensym("");
}

void hx_outputMarker(HXMaxObject *x, int i, int j)
{
  // The message carries the phrase from 1, its name, the label, and the marker's index from 0.
  // Without a track the label is empty.
  KeLoTrkSt *m = slotOf(x, i, SLOT_MARKERS);
  t_atom a[4];
  atom_setlong(a, i + 1);
  atom_setsym(a + 1, gensym(x->engine->phrase(i).name.c_str()));
  atom_setsym(a + 2, m ? markerLabel(m, j) : gensym(""));
  atom_setlong(a + 3, j);
  hx_send(x, x->dumpOutlet, gensym("marker"), 4, a);
}

// Moves phrase i to frame a. With report set, it first sends the markers lying between the old and
// new positions, in the order of travel.
void hx_jumpTo(HXMaxObject *x, int i, int a, bool report)
{
  Sorvex &e = *x->engine;
  if (i < 0 || i >= e.phraseCount)
    return;
  KeLoTrkSt *m = i < x->slotCapacity ? slotOf(x, i, SLOT_MARKERS) : nullptr;
  if (report && m && m->timeTags) {
    const int c = e.position[static_cast<size_t>(i)];
    // Forward, the start is excluded and the target included: from 10 to 20 a marker at 20 is sent
    // and one at 10 is not.
    if (c < a) {
      for (int j = 0; j < m->size; ++j) {
        const int f = markerFrame(x, m, j);
        if (c < f && f <= a)
          hx_outputMarker(x, i, j);
      }
    } else if (a < c) {
      // Backward, the markers run from last to first, again without the start but with the target:
      // from 20 to 10 a marker at 10 is sent and one at 20 is not.
      for (int j = m->size - 1; j >= 0; --j) {
        const int f = markerFrame(x, m, j);
        if (a <= f && f < c)
          hx_outputMarker(x, i, j);
      }
    }
  }
  // Set last, because the position just left is the starting point of the search above.
  e.setPhrasePosition(i, a);
}

// The phrase argument: -1 for every phrase.
int phraseArg(HXMaxObject *x, long ac, t_atom *av, int at)
{
  // A missing argument means every phrase.
  if (ac <= at)
    return -1;
  const t_atom *p = av + at;
  if (!isNumber(p)) {
    object_error(&x->ob, "phrase index must be a number");
    return 0;
  }
  const long k = intOf(p);
  if (k < 0 || k > x->engine->phraseCount) {
    object_error(&x->ob, "phrase index must be 0 (all) or in [1, %d]", x->engine->phraseCount);
    return 0;
  }
  // 0 becomes -1, which eachTarget takes as all phrases; 3 becomes index 2.
  return static_cast<int>(k - 1);
}

// Calls fn with an index counting from 0, once for a given phrase or once for each phrase when the
// index is negative.
template <typename F> void eachTarget(HXMaxObject *x, int phrase, F fn)
{
  if (phrase >= 0) {
    fn(phrase);
    return;
  }
  for (int i = 0; i < x->engine->phraseCount; ++i)
    fn(i);
}

// The values index the syntax texts in jumpNumber, so both have to stay in the same order.
enum JumpKind { J_TIME, J_POS, J_FRAME };

// Shared body of the six number jumps. The target frame is worked out inside the loop, since a
// relative position depends on the length of each phrase.
void jumpNumber(HXMaxObject *x, long ac, t_atom *av, JumpKind kind, bool report)
{
  if (!valid(x))
    return;
  const char *syntax[] = {"syntax: jumptotime double:time [int:phrase_index]",
                          "syntax: jumptopos float:position [int:phrase_index]",
                          "syntax: jumptoframe int:frame [int:phrase_index]"};
  if (ac < 1 || !isNumber(av)) {
    object_error(&x->ob, "%s", syntax[kind]);
    return;
  }
  Region region(x);
  const int phrase = phraseArg(x, ac, av, 1);
  eachTarget(x, phrase, [&](int i) {
    int a = 0;
    // A time is divided into frames by the engine's period. A position is a fraction of the
    // phrase, so 0.5 in a phrase of 200 frames gives frame 100. A frame number is taken as it is.
    if (kind == J_TIME)
      a = hx_frameOfTime(atom_getfloat(av), x->engine->framePeriod);
    else if (kind == J_POS)
      a = quenormax::SaturateToInt(static_cast<float>(x->engine->phrase(i).frameCount) *
                                   static_cast<float>(atom_getfloat(av)));
    else
      a = intOf(av);
    hx_jumpTo(x, i, a, report);
  });
  // Results go out once, after all target phrases have moved.
  hx_outputResults(x);
}

void hx_gototime(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  // The goto messages pass true and report the markers they cross; the jumpto messages pass false
  // and move silently.
  jumpNumber(x, ac, av, J_TIME, true);
}
void hx_jumptotime(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  jumpNumber(x, ac, av, J_TIME, false);
}
void hx_gotopos(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  jumpNumber(x, ac, av, J_POS, true);
}
void hx_jumptopos(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  jumpNumber(x, ac, av, J_POS, false);
}
void hx_gotoframe(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  jumpNumber(x, ac, av, J_FRAME, true);
}
void hx_jumptoframe(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  jumpNumber(x, ac, av, J_FRAME, false);
}

// Jumps to the first marker with the given label in each target phrase. A phrase without such a
// marker gets a warning and stays where it is.
void markerByName(HXMaxObject *x, long ac, t_atom *av, bool report)
{
  if (!valid(x))
    return;
  if (ac < 1) {
    object_error(&x->ob,
                 "syntax: jumptomarker symbol:marker_name [int:phrase_index] [int:markeroffset]");
    return;
  }
  if (atom_gettype(av) != A_SYM) {
    object_error(&x->ob, "jumptomarker: first argument must be the marker name (symbol)");
    return;
  }
  Region region(x);
  // Symbols are unique for their text, so comparing pointers is enough to compare labels.
  t_symbol *name = atom_getsym(av);
  const int phrase = phraseArg(x, ac, av, 1);
  // An offset in the message replaces the engine's markerOffset for this one jump.
  const int offset = ac >= 3 && isNumber(av + 2) ? intOf(av + 2) : x->engine->markerOffset;
  eachTarget(x, phrase, [&](int i) {
    const HXPhrase &p = x->engine->phrase(i);
    if (!p.learned && phrase >= 0)
      return;
    KeLoTrkSt *m = i < x->slotCapacity ? slotOf(x, i, SLOT_MARKERS) : nullptr;
    int found = -1;
    // The loop ends at the first match, so of several markers with one label the earliest in the
    // track is used. Markers whose frame comes out as -1 are passed over.
    if (p.learned && m && m->timeTags)
      for (int j = 0; j < m->size && found < 0; ++j)
        if (markerLabel(m, j) == name && markerFrame(x, m, j) != -1)
          found = j;
    if (found < 0) {
      object_warn(&x->ob, "marker %s does not exist in phrase %d", name->s_name, i + 1);
      return;
    }
    // The sum is made in t_atom_long, so that a large offset cannot overflow an int.
    hx_jumpTo(x, i, intOf(t_atom_long{markerFrame(x, m, found)} + offset), report);
  });
  hx_outputResults(x);
}

void hx_gotomarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  markerByName(x, ac, av, true);
}
void hx_jumptomarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  markerByName(x, ac, av, false);
}

enum MarkerKind { M_PREVIOUS, M_NEXT, M_FIRST, M_LAST };

// Shared body of the eight relative jumps. Here the phrase is the first argument and the offset
// the second, because no marker name comes before them.
void markerRelative(HXMaxObject *x, long ac, t_atom *av, MarkerKind kind, bool report)
{
  if (!valid(x))
    return;
  Region region(x);
  const int phrase = phraseArg(x, ac, av, 0);
  const int offset = ac >= 2 && isNumber(av + 1) ? intOf(av + 1) : x->engine->markerOffset;
  eachTarget(x, phrase, [&](int i) {
    KeLoTrkSt *m = i < x->slotCapacity ? slotOf(x, i, SLOT_MARKERS) : nullptr;
    // A phrase without markers is left where it is, with no message.
    if (!m || !m->timeTags || m->size <= 0)
      return;
    const int n = m->size;
    int target = 0;
    if (kind == M_FIRST) {
      target = 0;
    } else if (kind == M_LAST) {
      target = n - 1;
    } else {
      // g becomes the last marker whose frame plus offset is at or before the present position, or
      // -1. With markers at 10, 50 and 90, no offset and position 60, g is 1, so previous goes to
      // 10 and next to 90. The offset has to be in the test because jumps land with it: at offset
      // -5 the marker at 50 lands on 45, and without it next would choose that marker again.
      const int h = x->engine->position[static_cast<size_t>(i)];
      int g = -1;
      for (int j = 0; j < n; ++j)
        if (t_atom_long{markerFrame(x, m, j)} + offset <= h)
          g = j;
      // At the ends the choice stays on the first or last marker and does not wrap round.
      if (kind == M_PREVIOUS)
        target = g < 1 ? 0 : g - 1;
      else
        target = g + 1 >= n ? n - 1 : g + 1;
    }
    hx_jumpTo(x, i, intOf(t_atom_long{markerFrame(x, m, target)} + offset), report);
  });
  hx_outputResults(x);
}

// Produces one message handler for each combination of kind and report; the macro is removed again
// after its last use.
#define HX_MARKER_MESSAGE(fn, kind, report)                                                        \
  void fn(HXMaxObject *x, t_symbol *, long ac, t_atom *av)                                         \
  {                                                                                                \
    markerRelative(x, ac, av, kind, report);                                                       \
  }
HX_MARKER_MESSAGE(hx_gotopreviousmarker, M_PREVIOUS, true)
HX_MARKER_MESSAGE(hx_jumptopreviousmarker, M_PREVIOUS, false)
HX_MARKER_MESSAGE(hx_gotonextmarker, M_NEXT, true)
HX_MARKER_MESSAGE(hx_jumptonextmarker, M_NEXT, false)
HX_MARKER_MESSAGE(hx_gotofirstmarker, M_FIRST, true)
HX_MARKER_MESSAGE(hx_jumptofirstmarker, M_FIRST, false)
HX_MARKER_MESSAGE(hx_gotolastmarker, M_LAST, true)
HX_MARKER_MESSAGE(hx_jumptolastmarker, M_LAST, false)
#undef HX_MARKER_MESSAGE

void hx_dumpmarkers(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  const Sorvex &e = *x->engine;
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *m = slotOf(x, i, SLOT_MARKERS);
    // Phrases that are not learned, or that have no time-tagged markers, are left out of the dump.
    if (!e.phrase(i).learned || !m || !m->timeTags)
      continue;
    for (int j = 0; j < m->size; ++j) {
      t_atom a[4];
      atom_setlong(a, i + 1);
      atom_setsym(a + 1, gensym(e.phrase(i).name.c_str()));
      atom_setsym(a + 2, markerLabel(m, j));
      // Sends the stored time of the marker, where hx_outputMarker sends its index.
      atom_setfloat(a + 3, m->timeTags[j]);
      hx_send(x, x->dumpOutlet, gensym("dumpmarkers"), 4, a);
    }
  }
}

// Inserts a marker frame at index (committed); false when the track is full.
bool insertMarker(HXMaxObject *x, KeLoTrkSt *m, int index, double time, t_symbol *label)
{
  // keloTrk_insert leaves a pending frame that m->size does not yet count; time and label are
  // written into it, and keloTrk_changed then commits it.
  SelfChange self(x);
  if (!m || keloTrk_insert(m, index, 1, 0.0) != 1)
    return false;
  // A negative index, or one at or past the end, means append: with size 3, index -1 writes to
  // frame 3.
  const int at = index < 0 || index >= m->size ? m->size : index; // the pending frame
  m->timeTags[at] = time;
  keloTrack_setLabel(m, at, label);
  keloTrk_changed(m);
  return true;
}

// Has two forms. During recording it marks the latest frame and takes an optional label; otherwise
// it needs a phrase, a frame and an optional label.
void hx_setmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  Sorvex &e = *x->engine;
  if (e.learning) {
    const HXPhrase &p = e.phrase(e.learnIndex);
    KeLoTrkSt *m = slotOf(x, e.learnIndex, SLOT_MARKERS);
    // Before the first frame the marker goes to time 0.
    const double t = p.frameCount > 0 ? p.timeStamps[static_cast<size_t>(p.frameCount - 1)] : 0.0;
    t_symbol *label = ac == 1 && atom_gettype(av) == A_SYM ? atom_getsym(av) : gensym("");
    // Index -1 appends, since the latest frame is the newest time in the recording.
    if (!insertMarker(x, m, -1, t, label))
      object_error(&x->ob, "setmarker: too many markers for this phrase");
    return;
  }
  if (ac < 2 || ac > 3 || !isNumber(av) || !isNumber(av + 1) ||
      (ac == 3 && atom_gettype(av + 2) != A_SYM)) {
    object_error(&x->ob,
                 "setmarker offline usage: setmarker int:phrase_index int:frame [symbol:name]");
    return;
  }
  const long k = intOf(av);
  if (k < 1 || k > e.phraseCount) {
    object_error(&x->ob,
                 "setmarker offline usage: setmarker int:phrase_index int:frame [symbol:name]");
    return;
  }
  const int i = static_cast<int>(k - 1);
  const HXPhrase &p = e.phrase(i);
  const long f = intOf(av + 1);
  // For an empty phrase the upper limit is -1, so every frame is refused and timeStamps is not
  // read.
  if (f < 0 || f > p.frameCount - 1) {
    object_error(&x->ob, "frame has to be in [0,%d]", p.frameCount - 1);
    return;
  }
  KeLoTrkSt *m = slotOf(x, i, SLOT_MARKERS);
  if (!m || m->size >= m->maxSize) {
    object_error(&x->ob, "setmarker: too many markers for this phrase");
    return;
  }
  const double t = p.timeStamps[static_cast<size_t>(f)];
  // The new marker goes behind the one found for this time, which keeps the time tags in order.
  // When none is found, d is -1 and the marker goes to the front.
  const int d = hx_frameAtTime(m, t);
  if (!insertMarker(x, m, d + 1, t, ac == 3 ? atom_getsym(av + 2) : gensym("")))
    object_error(&x->ob, "setmarker: too many markers for this phrase");
}

// A frame period of at least 1 ms, in whole milliseconds.
int wholePeriod(const Sorvex &e)
{
  // The lower limit also keeps the divisions in hx_syncRegions away from zero.
  return std::max(1, quenormax::SaturateToInt(e.framePeriod));
}

// Rounds the regions of phrase i to whole frames in the track itself, then gives them to the
// engine as begin and end frames. Has to run after the region track changes, or the engine keeps
// the old ones.
void hx_syncRegions(HXMaxObject *x, int i)
{
  KeLoTrkSt *r = slotOf(x, i, SLOT_REGIONS);
  if (!r || !r->timeTags || !r->mxData)
    return;
  const int p = wholePeriod(*x->engine);
  std::vector<int> pairs; // sized from the track, any number of regions
  pairs.reserve(static_cast<size_t>(2 * r->size));
  for (int j = 0; j < r->size; ++j) {
    // A region whose times are not finite takes no part (a file of them is
    // refused by its read).
    if (!std::isfinite(r->timeTags[j]) || !std::isfinite(r->mxData[j]))
      continue;
    // Adding 0.5 rounds to the nearest frame. With a period of 20, a begin of 50 becomes frame 3
    // and is stored as 60, and a duration of 90 becomes 5 frames, stored as 100. The engine gets
    // the pair 3, 8.
    const double b = quenormax::SaturateToInt(r->timeTags[j] / p + 0.5) * static_cast<double>(p);
    const double d = quenormax::SaturateToInt(r->mxData[j] / p + 0.5) * static_cast<double>(p);
    r->timeTags[j] = b;
    r->mxData[j] = static_cast<float>(d);
    pairs.push_back(quenormax::SaturateToInt(b / p));
    pairs.push_back(quenormax::SaturateToInt((b + d) / p));
  }
  {
    SelfChange self(x);
    keloTrk_changed(r);
  }
  // The count passed is the number of integers, two for each region.
  x->engine->phrase(i).setRegions(pairs.data(), static_cast<int>(pairs.size()));
}

void hx_syncAllRegions(HXMaxObject *x)
{
  for (int i = 0; i < x->engine->phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *r = slotOf(x, i, SLOT_REGIONS);
    // An empty region track is skipped, so the engine's regions for that phrase are not touched
    // here.
    if (r && r->size > 0)
      hx_syncRegions(x, i);
  }
}

void hx_regions(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  const char *usage = "usage: 'regions' <int:phrase index> [begin1 end1] [begin2 end2] ... \n";
  // An index followed by pairs makes an odd count. The index alone is valid too and leaves the
  // phrase without regions.
  bool ok = ac % 2 == 1;
  for (long j = 0; j < ac; ++j)
    if (!isNumber(av + j)) {
      object_error(&x->ob, "%s", usage);
      ok = false;
    }
  if (ac % 2 != 1) {
    object_error(&x->ob, "%s", usage);
    return;
  }
  if (!ok)
    return;
  Region region(x);
  const long k = intOf(av);
  if (k < 1 || k > x->engine->phraseCount) {
    object_error(&x->ob, "phrase %ld does not exist", k);
    return;
  }
  const int i = static_cast<int>(k - 1);
  KeLoTrkSt *r = slotOf(x, i, SLOT_REGIONS);
  if (!r)
    return;
  {
    SelfChange self(x);
    keloTrk_clear(r);
    keloTrk_changed(r);
    // The message gives begin and end, while the track stores begin and duration: 100 400 is kept
    // as time 100 with value 300.
    for (long j = 1; j + 1 < ac; j += 2) {
      const long b = intOf(av + j), e = intOf(av + j + 1);
      // When the track is full, the regions already written stay and the rest are dropped.
      if (keloTrk_insert(r, -1, 1, 0.0) != 1)
        break;
      const int at = r->size; // the pending frame
      r->timeTags[at] = static_cast<double>(b);
      r->mxData[at] = static_cast<float>(e - b);
      // Each region is committed before the next insert, because r->size is what locates the
      // pending frame.
      keloTrk_changed(r);
    }
  }
  // Rounds the regions just written and passes them to the engine.
  hx_syncRegions(x, i);
}

// Returns a copy of begin and duration pairs, which remains usable after the track is cleared.
// hx_setRegionList writes such a list back. A null track gives an empty list.
std::vector<std::pair<double, float>> hx_regionList(const KeLoTrkSt *r)
{
  std::vector<std::pair<double, float>> list;
  if (r && r->timeTags && r->mxData)
    for (int j = 0; j < r->size; ++j)
      list.emplace_back(r->timeTags[j], r->mxData[j]);
  return list;
}

// A null or empty track counts as finite, since there is nothing in it to refuse.
bool hx_regionsFinite(const KeLoTrkSt *r)
{
  for (const auto &region : hx_regionList(r))
    if (!std::isfinite(region.first) || !std::isfinite(region.second))
      return false;
  return true;
}

// Replaces the contents of the track only; the engine learns of them through a later
// hx_syncRegions. The list is written as it is, without rounding.
void hx_setRegionList(HXMaxObject *x, KeLoTrkSt *r,
                      const std::vector<std::pair<double, float>> &list)
{
  Region region(x);
  SelfChange self(x);
  keloTrk_clear(r);
  keloTrk_changed(r);
  for (const auto &pair : list) {
    if (keloTrk_insert(r, -1, 1, 0.0) != 1)
      break;
    const int at = r->size; // the pending frame
    r->timeTags[at] = pair.first;
    r->mxData[at] = pair.second;
    keloTrk_changed(r);
  }
}

void hx_getregions(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  if (ac != 1 || atom_gettype(av) != A_LONG) {
    object_error(&x->ob, "syntax: getregions <int:phrase index>");
    return;
  }
  Region region(x);
  const long k = intOf(av);
  if (k < 1 || k > x->engine->phraseCount) {
    object_error(&x->ob, "phrase %ld does not exist", k);
    return;
  }
  const int i = static_cast<int>(k - 1);
  const HXPhrase &p = x->engine->phrase(i);
  KeLoTrkSt *r = slotOf(x, i, SLOT_REGIONS);
  // The reply starts with the phrase number, followed by a begin and an end for each region.
  std::vector<t_atom> out(1);
  atom_setlong(&out[0], k);
  auto pair = [&](long b, long e) {
    t_atom a[2];
    atom_setlong(a, b);
    atom_setlong(a + 1, e);
    out.push_back(a[0]);
    out.push_back(a[1]);
  };
  // An unlearned phrase answers 0 0. A learned one without regions answers with its whole length:
  // 101 frames at a period of 20 give 0 2000. Otherwise the stored durations are turned back into
  // end times.
  if (!p.learned)
    pair(0, 0);
  else if (!r || r->size == 0 || !r->timeTags)
    pair(0, quenormax::SaturateToLong((p.frameCount - 1) * x->engine->framePeriod));
  else
    for (int j = 0; j < r->size; ++j)
      pair(quenormax::SaturateToLong(r->timeTags[j]),
           quenormax::SaturateToLong(r->timeTags[j] + r->mxData[j]));
  hx_send(x, x->dumpOutlet, gensym("regions"), static_cast<short>(out.size()), out.data());
}

// Sends the markers that playback has passed since the previous position of each learned and
// enabled phrase.
void hx_outputPassedMarkers(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    const HXPhrase &p = e.phrase(i);
    KeLoTrkSt *m = slotOf(x, i, SLOT_MARKERS);
    if (!p.learned || !p.enabled || !m || !m->timeTags || m->size <= 0 || p.frameCount <= 0)
      continue;
    const int N = p.frameCount, a = p.previousPosition, b = e.position[static_cast<size_t>(i)];
    // Tests one frame: the marker found for its time counts if it lies less than one period before
    // it. With a period of 20, a marker at 50 belongs to the frame at 60 but not to the one at 80,
    // so steady steps report it once.
    auto examine = [&](int f) {
      if (f >= N || f < 0)
        f = 0;
      const double t = p.timeStamps[static_cast<size_t>(f)];
      const int d = hx_frameAtTime(m, t);
      if (d >= 0 && t - m->timeTags[d] < e.framePeriod)
        hx_outputMarker(x, i, d);
    };
    // Resting on frame 0 tests that frame at each call, so a marker at the very start is not
    // missed. Resting on another frame sends nothing.
    if (a == 0 && b == 0)
      examine(0);
    else if (b > a)
      for (int f = a + 1; f <= b; ++f)
        examine(f);
    else if (b < a) {
      // After a wrap the path runs through the end and on from the start: with N = 100, a = 97 and
      // b = 2 the frames are 98, 99, 0, 1 and 2.
      if (p.wrapped) {
        for (int f = a + 1; f < N; ++f)
          examine(f);
        for (int f = 0; f <= b; ++f)
          examine(f);
      } else {
        // A step back without a wrap is treated as a jump, so only the frame it lands on is
        // tested.
        examine(b);
      }
    }
  }
}

} // namespace hx
