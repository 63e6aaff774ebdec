// Learning messages: learn, clear, reset, phrase and channel names, normalisation.
#include <new>

#include "hx.h"
#include "quenormax/bounded.h"

namespace hx {

// Carries out the messages that change what the engine has learned: recording, clearing,
// resetting, naming and normalising. Engine phrases point into track memory, so each operation
// keeps both sides in step, and connect has to follow the replacement of a data or probability
// track. For a recording, hx_learn ends the running one, raises the phrase count if needed and
// calls hx_startLearning, which swaps in empty tracks; hx_stopLearning later cuts them to the
// recorded length. Phrase numbers in messages start at 1, engine and slot indexes at 0.
void hx_phrasenameArgs(HXMaxObject *x, long ac, t_atom *av)
{
  const char *usage = "usage: phrasename <int:phrase index> <symbol: the label>";
  if (ac != 2) {
    // The digit before the usage text tells which check failed: 1 the count, 2 the index, 3 the
    // label.
    object_error(&x->ob, "1 %s", usage);
    return;
  }
  if (!isNumber(av)) {
    object_error(&x->ob, "2 %s", usage);
    return;
  }
  if (atom_gettype(av + 1) != A_SYM) {
    object_error(&x->ob, "3 %s", usage);
    return;
  }
  const long i = intOf(av);
  if (i < 1 || i > x->engine->phraseCount) {
    object_error(&x->ob, "phrase %ld does not exist", i);
    return;
  }
  x->engine->setPhraseName(static_cast<int>(i - 1), atom_getsym(av + 1)->s_name);
}

void hx_phrasename(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  hx_phrasenameArgs(x, ac, av);
}

void hx_minmax(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  // The count must be exact, because hx_minmaxTriple receives the atoms without their number.
  if (ac != 3) {
    object_error(&x->ob, "minmax usage: 'minmax' <int:channel_index> <float:min> <float:max> \n");
    return;
  }
  hx_minmaxTriple(x, av);
  hx_deferInfoUpdate(x, "minmax");
}

// Empties the recorded tracks of one phrase, i counting from 0. Warping and probability are left
// alone; hx_clear handles warping itself when everything is cleared.
void clearPhraseTracks(HXMaxObject *x, int i)
{
  if (i < 0 || i >= x->slotCapacity)
    return;
  SelfChange self(x);
  for (int s : {SLOT_DATA, SLOT_REGIONS, SLOT_MARKERS}) {
    // With keepMarkers set, markers survive both clear and a new recording, since hx_startLearning
    // comes through here as well.
    if (s == SLOT_MARKERS && x->keepMarkers)
      continue;
    KeLoTrkSt *t = slotOf(x, i, s);
    if (t) {
      keloTrk_clear(t);
      keloTrk_changed(t);
    }
  }
  // The batch tracks have no slots, so they are looked up by name and the callback picks out the
  // one buffer.
  if (x->batchTracksExist)
    for (const char *n : {"recognition", "indexes", "likelihoods"})
      forEachBuffer(x->containerRef, trackIndex(x->containerRef, n), [&](KeLoTrkSt *t, int b) {
        if (b == i) {
          keloTrk_clear(t);
          keloTrk_changed(t);
        }
      });
}

// Tells hx_clear which tracks must follow what the engine has cleared. CLEARED_NONE covers refused
// arguments and leaves the phrase tracks as they are.
enum Cleared { CLEARED_NONE, CLEARED_ALL, CLEARED_ONE, CLEARED_NAMED };

// The clearing step of "clear"; phrase receives the one phrase cleared.
Cleared hx_clearPhrases(HXMaxObject *x, long ac, t_atom *av, int *phrase, int *example,
                        std::string *name)
{
  Sorvex &e = *x->engine;
  *phrase = 0;
  *example = 0;
  // 0 clears all phrases and 1 to phraseCount clears one, which is returned counting from 0:
  // "clear 3" sets *phrase to 2.
  auto clearNumber = [&](const t_atom *a) {
    const long k = intOf(a);
    if (k == 0) {
      e.clearAllPhrases();
      return CLEARED_ALL;
    }
    if (k < 1 || k > e.phraseCount) {
      object_error(&x->ob, "phrase index must be 0 (all) or in [1, %d]", e.phraseCount);
      return CLEARED_NONE;
    }
    *phrase = static_cast<int>(k - 1);
    e.clearPhrase(*phrase);
    return CLEARED_ONE;
  };
  if (ac == 0) {
    e.clearAllPhrases();
    return CLEARED_ALL;
  }
  if (ac > 2) {
    object_error(&x->ob, "learn: wrong number of arguments. syntax: clear int:phrase_index "
                         "[int:example_index] [symbol:name]");
    return CLEARED_NONE;
  }
  if (ac == 2 && isNumber(av + 1))
    *example = intOf(av + 1);
  if (isNumber(av))
    return clearNumber(av);
  // After a symbol, a second argument has to be a nonzero number; otherwise nothing is cleared.
  if (atom_gettype(av) == A_SYM && (ac == 1 || *example != 0)) {
    *name = atom_getsym(av)->s_name;
    e.clearPhrasesNamed(*name);
    return CLEARED_NAMED;
  }
  return CLEARED_NONE;
}

void hx_clear(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  Sorvex &e = *x->engine;
  if (e.learning) {
    object_warn(&x->ob, "stop the learning before clear");
    return;
  }
  int phrase = 0, example = 0;
  std::string name;
  const Cleared c = hx_clearPhrases(x, ac, av, &phrase, &example, &name);
  if (c == CLEARED_ALL) {
    stopFollowing(x);
    // The tracks are emptied while phraseCount still has its old value; shrinking first would
    // leave the later phrases out of this loop.
    for (int i = 0; i < e.phraseCount; ++i)
      clearPhraseTracks(x, i);
    {
      SelfChange self(x);
      for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i)
        if (KeLoTrkSt *t = slotOf(x, i, SLOT_WARPING)) {
          keloTrk_clear(t);
          keloTrk_changed(t);
        }
    }
    if (e.phraseCount != 1)
      hx_setMaxPhrases(x, 1);
  } else if (c == CLEARED_ONE) {
    clearPhraseTracks(x, phrase);
  } else if (c == CLEARED_NAMED) {
    // The engine has already emptied the named phrases, so they are found by their name together
    // with a frame count of zero.
    for (int i = 0; i < e.phraseCount; ++i)
      if (e.phrase(i).frameCount == 0 && e.phrase(i).name == name)
        clearPhraseTracks(x, i);
  }
  hx_updateProbabilitySizes(x);
}

// Replaces a phrase track and refreshes its slot; the new track or null.
KeLoTrkSt *replaceSlot(HXMaxObject *x, int b, int slot, const char *track, int capacity, int cols,
                       int rows, int timeTagged)
{
  void *k = x->containerRef;
  const int idx = trackIndex(k, track);
  SelfChange self(x);
  // On failure the slot is not touched and keeps its earlier track.
  if (kelo_replaceTrack(k, b, idx, capacity, cols, rows, 0, timeTagged, 0, 0) < 0)
    return nullptr;
  return refreshSlot(x, b, slot, idx);
}

// Gives the engine the present track memory of phrase b. Needed after each replacement, because
// the engine would otherwise go on with the arrays of the replaced track.
void connect(HXMaxObject *x, int b)
{
  KeLoTrkSt *d = slotOf(x, b, SLOT_DATA), *p = slotOf(x, b, SLOT_PROBABILITY);
  if (!d || !p)
    return;
  // One frame index serves both arrays, so the smaller track sets the capacity: 1000 and 256 give
  // 256. Without data memory it is 0.
  x->engine->connectPhrase(d->mxData, p->mxData, d->size,
                           d->mxData ? std::min(d->maxSize, p->maxSize) : 0, b);
}

// Starts recording phrase (from 1) into new tracks; false, with the phrase
// as it was, when they cannot be made. Memory failing in the engine throws
// std::bad_alloc before anything has changed.
bool hx_startLearning(HXMaxObject *x, int phrase)
{
  const int b = phrase - 1;
  Sorvex &e = *x->engine;
  // The new tracks hold frames frames: the engine's room for them first.
  const int frames = static_cast<int>(x->maxFrames);
  // This is the step that may throw, so it stands before any track is replaced.
  e.phrase(b).reserveFrames(frames, !slotOf(x, b, SLOT_PROBABILITY));
  if (KeLoTrkSt *d = slotOf(x, b, SLOT_DATA)) {
    const int cols = d->mxCols, rows = d->mxRows;
    // The probabilities first: without new frames, nothing recorded is lost.
    KeLoTrkSt *p = replaceSlot(x, b, SLOT_PROBABILITY, "probability", frames, 1, 1, 0);
    KeLoTrkSt *nd = p ? replaceSlot(x, b, SLOT_DATA, "data", frames, cols, rows, 0) : nullptr;
    // The probability track may already be new when the data track fails, so the engine is
    // connected again before the error is reported.
    if (!nd) {
      connect(x, b);
      object_error(&x->ob, "learn: out of memory: the phrases stay as they were");
      return false;
    }
    SelfChange self(x);
    keloTrk_setSamplePeriod(p, nd->samplePeriod);
    keloTrk_changed(p);
  }
  // Order matters: connect reads the size of the data track, so the tracks are emptied first and
  // the recording starts at frame 0.
  e.clearPhrase(b);
  clearPhraseTracks(x, b);
  connect(x, b);
  e.startLearning(b);
  return true;
}

// Ends a running recording and cuts the generously sized tracks down to what was recorded; does
// nothing when no recording runs.
void hx_stopLearning(HXMaxObject *x)
{
  Sorvex &e = *x->engine;
  if (!e.learning)
    return;
  const int b = e.learnIndex;
  void *k = x->containerRef;
  {
    SelfChange self(x);
    kelo_cropTrack(k, b, trackIndex(k, "data"), 1.0);
  }
  // Cropping may change the track, so the slot is fetched again before its sizes are used below.
  KeLoTrkSt *d = refreshSlot(x, b, SLOT_DATA, trackIndex(k, "data"));
  if (d) {
    // Warping follows the cropped size: 500 data frames give 2000 here.
    replaceSlot(x, b, SLOT_WARPING, "warpingview", 4 * d->maxSize, d->mxCols, d->mxRows, 1);
    if (KeLoTrkSt *p = replaceSlot(x, b, SLOT_PROBABILITY, "probability", d->maxSize, 1, 1, 0)) {
      SelfChange self(x);
      keloTrk_setSamplePeriod(p, d->samplePeriod);
      keloTrk_changed(p);
    }
  }
  // The engine needs the new arrays before stopLearning, since the ones it recorded into have been
  // replaced.
  connect(x, b);
  e.stopLearning();
}

void hx_learn(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  Sorvex &e = *x->engine;
  // Happens before the arguments are checked, so even a malformed learn message ends a running
  // recording.
  if (e.learning)
    hx_stopLearning(x);
  if (ac != 1 || !isNumber(av)) {
    object_error(&x->ob, "learn message error. syntax: learn int:phrase_index");
    return;
  }
  // The full value: a large number is not wrapped into a small one.
  const double v = atom_getfloat(av);
  // Written as a negation so that NaN is refused as well; v < 0 would let it through.
  if (!(v >= 0)) {
    object_error(&x->ob, "phrase index must be greater or equal to 1");
    return;
  }
  if (v > 32767) {
    object_error(&x->ob, "learn message error. syntax: learn int:phrase_index");
    return;
  }
  const int phrase = quenormax::SaturateToInt(v);
  // learn 0 just stops the recording, which has already happened above.
  if (phrase == 0)
    return;
  // Memory failing, the phrases go back to what they were.
  const int before = e.phraseCount;
  bool started = false;
  try {
    // The phrase count grows on demand; if it cannot reach the number asked for, no recording
    // starts.
    if (phrase > e.phraseCount && hx_setMaxPhrases(x, phrase) < phrase)
      return;
    started = hx_startLearning(x, phrase);
  } catch (const std::bad_alloc &) {
    object_error(&x->ob, "learn: out of memory: the phrases stay as they were");
  }
  // Reached both by a false result and by bad_alloc. The phrase count may already have grown, so
  // it is taken back to its earlier value.
  if (!started) {
    // The engine kept on the tracks, or bound anew to them.
    hx_restorePhrases(x, before);
    return;
  }
  if (x->editorBox)
    editorDefer(x, "bufferindex", {longA(phrase)});
}

// Asks only for a container, not for a valid object, so it can also bring back an object that
// other messages turn away.
void hx_reset(HXMaxObject *x, t_symbol *, long, t_atom *)
{
  Region region(x);
  void *k = x->containerRef;
  if (!k)
    return;
  {
    SelfChange self(x);
    // The slots let go of their tracks before those are removed from the container.
    hx_unbindTracks(x);
    kelo_clearContainer(k);
    for (int t = kelo_getNumTracks(k) - 1; t >= 0; --t)
      kelo_removeTrack(k, t);
  }
  // The engine comes first, because hx_createContainer takes frame period and channel names from
  // it. The same 1 phrase, 2 channels and 256 frames go to both.
  hx_buildEngine(x, 1, 2, 256);
  x->maxFrames = 100000;
  x->engine->maxFrames = 100000;
  hx_createContainer(x, x->containerName, 1, 2, 256);
  hx_checkLayout(x);
  hx_updateAllInfo(x);
  x->dataValid = true;
}

void hx_channelnames(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  Sorvex &e = *x->engine;
  std::vector<std::string> names(static_cast<size_t>(e.channels));
  // A channel without a symbol argument gets an empty string.
  for (int k = 0; k < e.channels; ++k)
    if (k < ac && atom_gettype(av + k) == A_SYM)
      names[static_cast<size_t>(k)] = atom_getsym(av + k)->s_name;
  e.setChannelNames(names.data(), static_cast<int>(ac));
  SelfChange self(x);
  setColumnNames(x, x->containerRef, trackIndex(x->containerRef, "data"),
                 std::min(e.channels, 1024));
}

void hx_normalize(HXMaxObject *x)
{
  if (!valid(x))
    return;
  {
    Region region(x);
    x->engine->normalizeData();
  }
  // The first Region ends before this call, so the output is sent outside it, and a second one is
  // opened afterwards.
  hx_dumpminmax(x);
  Region region(x);
  hx_updateInfoTrack(x, "minmax");
  // The engine's arrays are the tracks' own memory, so changes made through the engine have to be
  // announced to the tracks here.
  for (int i = 0; i < x->engine->phraseCount && i < x->slotCapacity; ++i)
    if (KeLoTrkSt *d = slotOf(x, i, SLOT_DATA)) {
      SelfChange self(x);
      keloTrk_changed(d);
    }
}

} // namespace hx
