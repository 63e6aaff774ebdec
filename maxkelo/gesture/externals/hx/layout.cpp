// Track layout: the six tracks of every phrase buffer, their slots and the engine's view of them.
#include <cstring>
#include <new>

#include "hx.h"

namespace hx {

// Builds, recognises and repairs the set of tracks each phrase buffer carries, then ties them to
// the object's slots and to the engine. For an existing container, control starts in
// hx_checkLayout: detectLayout classifies it, an upgrade or rebuild adds what is lacking, and
// hx_bindTracks fills the slots and gives the engine pointers straight into track memory. Slots
// hold retained tracks, so a track that is replaced or removed needs its slot refreshed before the
// slot is used again. Edits to the container are made while a SelfChange object is alive.
struct TrackSpec {
  const char *name;
  const char *gui;
};
// The order is fixed: hx_bindSlots indexes this table with slot numbers 0 to 4 and takes entry 5
// for slot 8, so a reordered table would give tracks each other's gui strings.
const TrackSpec kTracks[] = {
    {"data",
     "interface multiwave, showcolnames 1, layout juxtaposed, bounds 0 1, colormode rainbow"},
    {"markers", "interface markers, fgcolor 0. 0.7 0. 1."},
    {"warpingview", "interface multibpf, shape lines, bounds 0 1, colormode fgcolor"},
    {"multiregions", "interface markers, paramcols duration"},
    {"probability", "interface wave, showcolnames 0, layout juxtaposed, bounds 0 0.3, shape peaks, "
                    "fgcolor 255 171 41 0.62"},
    {"settings", "interface info, hidenotforemost 1"},
};

void setGui(void *k, const char *name)
{
  // A name that is not in the table matches nothing, and no track is touched.
  for (const TrackSpec &s : kTracks)
    if (!std::strcmp(s.name, name)) {
      t_atom a;
      atom_setsym(&a, gensym(s.gui));
      // The gui string is info of a single buffer's track, so it is written once for each buffer.
      forEachBuffer(k, trackIndex(k, name), [&](KeLoTrkSt *t, int) {
        keloTrk_setInfo(t, gensym("gui"), &a);
        keloTrk_changed(t);
      });
    }
}

void setColumnNames(HXMaxObject *x, void *k, int track, int c)
{
  // A negative track is what a failed add or lookup gives; callers can pass it on unchecked.
  if (track < 0 || c <= 0)
    return;
  std::vector<t_symbol *> names(static_cast<size_t>(c));
  for (int j = 0; j < c; ++j) {
    // Channels beyond the engine's names, or all of them without an engine, get a default counted
    // from 1: with two names and c = 4 the last two columns become CH-3 and CH-4.
    const bool named = x->engine && j < static_cast<int>(x->engine->channelNames.size());
    names[static_cast<size_t>(j)] =
        gensym(named ? x->engine->channelNames[static_cast<size_t>(j)].c_str()
                     : ("CH-" + std::to_string(j + 1)).c_str());
  }
  kelo_setTrackMxColNames(k, track, names.data(), c);
}

void setPeriod(void *k, int track, double ms)
{
  forEachBuffer(k, track, [&](KeLoTrkSt *t, int) {
    keloTrk_setSamplePeriod(t, ms);
    keloTrk_changed(t);
  });
}

// Adds the six tracks to the container already held in containerRef. It does not fill the slots,
// so hx_checkLayout has to run afterwards, as hx_reset does.
bool hx_createContainer(HXMaxObject *x, t_symbol *name, int phrases, int channels, int frames)
{
  SelfChange self(x);
  systhread_mutex_lock(x->nameLock);
  void *k = x->containerRef;
  // A null container, or a buffer count other than the one asked for, counts as failure and no
  // track is added.
  bool ok = k && kelo_setNumBuffers(k, phrases) == phrases;
  const double period = x->engine ? x->engine->framePeriod : 20.0;
  if (ok) {
    const int data = kelo_addTrackEmpty(k, -1, gensym("data"), frames, channels, 1, 0, 0, 0);
    const int markers = kelo_addTrackEmpty(k, -1, gensym("markers"), 300, 0, 0, 1, 1, 0);
    // The warping track holds four times the frames of data, 1024 for 256; hx_rebuildLayout and
    // hx_stopLearning use the same ratio.
    const int warping =
        kelo_addTrackEmpty(k, -1, gensym("warpingview"), 4 * frames, channels, 1, 0, 1, 0);
    const int regions = kelo_addTrackEmpty(k, -1, gensym("multiregions"), 100, 1, 1, 0, 1, 0);
    const int probability = kelo_addTrackEmpty(k, -1, gensym("probability"), frames, 1, 1, 0, 0, 0);
    const int settings = kelo_addTrackEmpty(k, -1, gensym("settings"), 0, 0, 0, 0, 0, 0);
    // One negative index fails the whole creation, and names, periods and gui strings are set only
    // once all six tracks exist.
    ok = data >= 0 && markers >= 0 && warping >= 0 && regions >= 0 && probability >= 0 &&
         settings >= 0;
    if (ok) {
      setColumnNames(x, k, data, channels);
      setColumnNames(x, k, warping, channels);
      t_symbol *duration = gensym("duration");
      kelo_setTrackMxColNames(k, regions, &duration, 1);
      setPeriod(k, data, period);
      setPeriod(k, probability, period);
      for (const TrackSpec &s : kTracks)
        setGui(k, s.name);
    }
  }
  // The steps above set ok instead of returning, so that failure also comes through this unlock.
  systhread_mutex_unlock(x->nameLock);
  if (!ok)
    object_error(&x->ob, "error creating hx %s", name ? name->s_name : "");
  return ok;
}

// Classifies the container over all its buffers: one unsuitable buffer lowers the result for the
// whole. Tracks fetched here are retained and have to be released before the next buffer.
Layout detectLayout(void *k)
{
  if (!k)
    return LAYOUT_NONE;
  const int nt = kelo_getNumTracks(k), nb = kelo_getNumBuffers(k);
  const int data = trackIndex(k, "data"), markers = trackIndex(k, "markers"),
            regions = trackIndex(k, "multiregions"), warping = trackIndex(k, "warpingview"),
            probability = trackIndex(k, "probability"), settings = trackIndex(k, "settings");
  if (nb < 1 || nt < 1 || data < 0)
    return LAYOUT_NONE;
  // restOk stands for the tracks other than data and probability. The regions track also needs its
  // duration column, since region lengths are stored there.
  bool dataOk = true, restOk = markers >= 0 && regions >= 0 && warping >= 0 && settings >= 0 &&
                               kelo_getTrackMxColIndex(k, regions, gensym("duration")) >= 0;
  bool probabilityOk = probability >= 0;
  for (int b = 0; b < nb; ++b) {
    KeLoTrkSt *d = kelo_getTrack(k, b, data);
    dataOk = dataOk && d && d->nonNumType == 0;
    if (d)
      keloTrk_release(d);
    // While restOk holds, the three indexes below are known to be valid; once it is false the
    // fetch is skipped for the remaining buffers.
    if (restOk) {
      KeLoTrkSt *m = kelo_getTrack(k, b, markers), *r = kelo_getTrack(k, b, regions),
                *w = kelo_getTrack(k, b, warping);
      restOk = m && m->timeTags && m->nonNumType == 1 && r && r->timeTags && w && w->timeTags &&
               w->nonNumType == 0;
      // The test above may stop at the first bad track, yet all three were fetched, so each
      // non-null one is released here.
      for (KeLoTrkSt *t : {m, r, w})
        if (t)
          keloTrk_release(t);
    }
    if (probabilityOk) {
      KeLoTrkSt *p = kelo_getTrack(k, b, probability);
      probabilityOk = p && p->nonNumType == 0;
      if (p)
        keloTrk_release(p);
    }
  }
  if (!dataOk)
    return LAYOUT_NONE;
  if (restOk && probabilityOk && nt >= 3)
    return LAYOUT_FULL;
  // This case needs the probability track to be absent, not merely of the wrong type. One of the
  // wrong type falls through to LAYOUT_DATA, whose rebuild removes it before adding a new one.
  if (restOk && probability < 0 && nt >= 4)
    return LAYOUT_PREVIOUS;
  return LAYOUT_DATA;
}

// Empties a slot: stops listening and releases the track.
void releaseSlot(HXMaxObject *x, int buffer, int slot)
{
  // The reference is to the slot itself, so the assignment of null at the end empties the slot and
  // a second call does nothing.
  KeLoTrkSt *&t = slotOf(x, buffer, slot);
  if (!t)
    return;
  // The warping slot never gets a listener. For the others the listener goes first, because the
  // track may no longer exist after the release.
  if (slot != SLOT_WARPING)
    keloTrk_listen(t, x, nullptr);
  keloTrk_release(t);
  t = nullptr;
}

// Fills a slot with the current track of the buffer (retained, listened to).
KeLoTrkSt *refreshSlot(HXMaxObject *x, int buffer, int slot, int track)
{
  // The old track is let go before the new one is fetched. The returned pointer belongs to the
  // slot, so callers must not release it; it is null for a negative track or a failed fetch.
  releaseSlot(x, buffer, slot);
  KeLoTrkSt *t = track >= 0 ? kelo_getTrack(x->containerRef, buffer, track) : nullptr;
  slotOf(x, buffer, slot) = t;
  if (t && slot != SLOT_WARPING)
    keloTrk_listen(t, x, reinterpret_cast<KeLoTrackListenerFn>(hx_trackListener));
  return t;
}

void hx_unbindTracks(HXMaxObject *x)
{
  if (!x->phraseTracks)
    return;
  // Runs to slotCapacity and not to the number of buffers, because slots may still hold tracks of
  // buffers the container no longer has.
  for (int b = 0; b < x->slotCapacity; ++b)
    for (int s = 0; s < SLOT_COUNT; ++s)
      releaseSlot(x, b, s);
}

// Serves LAYOUT_PREVIOUS, where probability is the one track lacking. Its capacity and period come
// from the data track of the first buffer.
void hx_upgradeLayout(HXMaxObject *x)
{
  SelfChange self(x);
  void *k = x->containerRef;
  KeLoTrkSt *d = kelo_getTrack(k, 0, trackIndex(k, "data"));
  const int capacity = d ? d->maxSize : 256;
  const double period = d ? d->samplePeriod : 20.0;
  if (d)
    keloTrk_release(d);
  const int p = kelo_addTrackEmpty(k, -1, gensym("probability"), capacity, 1, 1, 0, 0, 0);
  setPeriod(k, p, period);
  setGui(k, "probability");
}

// Keeps a usable data track and usable markers, removes every other track and adds the rest anew.
// Sizes, period and column names are read from the data track before anything is removed.
void hx_rebuildLayout(HXMaxObject *x)
{
  void *k = x->containerRef;
  KeLoTrkSt *d0 = kelo_getTrack(k, 0, trackIndex(k, "data"));
  const int capacity = d0 ? d0->maxSize : 256;
  // The matrix is flattened to channels: 3 columns by 2 rows make 6, and zero rows count as one.
  const int cols = d0 ? d0->mxCols * (d0->mxRows > 0 ? d0->mxRows : 1) : 2;
  const double period = d0 ? d0->samplePeriod : 20.0;
  std::vector<t_symbol *> names;
  const int dataTrack = trackIndex(k, "data");
  for (int j = 0; j < cols; ++j) {
    t_symbol *s = kelo_getTrackMxColName(k, dataTrack, j);
    names.push_back(s ? s : gensym(("CH-" + std::to_string(j + 1)).c_str()));
  }
  if (d0)
    keloTrk_release(d0);
  SelfChange self(x);
  // Goes from the last track down, so that a removal cannot renumber a track still to be visited.
  for (int t = kelo_getNumTracks(k) - 1; t >= 0; --t) {
    t_symbol *n = kelo_getTrackName(k, t);
    KeLoTrkSt *tr = kelo_getTrack(k, 0, t);
    // The first buffer's tracks decide for all buffers. A data or markers track of the wrong kind
    // is removed like a foreign one.
    const bool keep = tr && ((n == gensym("data") && tr->nonNumType == 0) ||
                             (n == gensym("markers") && tr->timeTags && tr->nonNumType == 1));
    if (tr)
      keloTrk_release(tr);
    if (!keep)
      kelo_removeTrack(k, t);
  }
  // Markers that passed the test above keep their contents, so the track is added only when
  // absent.
  if (trackIndex(k, "markers") < 0)
    kelo_addTrackEmpty(k, -1, gensym("markers"), 300, 0, 0, 1, 1, 0);
  const int w = kelo_addTrackEmpty(k, -1, gensym("warpingview"), 4 * capacity, cols, 1, 0, 1, 0);
  if (w >= 0)
    kelo_setTrackMxColNames(k, w, names.data(), cols);
  const int r = kelo_addTrackEmpty(k, -1, gensym("multiregions"), 100, 1, 1, 0, 1, 0);
  t_symbol *duration = gensym("duration");
  if (r >= 0)
    kelo_setTrackMxColNames(k, r, &duration, 1);
  const int p = kelo_addTrackEmpty(k, -1, gensym("probability"), capacity, 1, 1, 0, 0, 0);
  setPeriod(k, p, period);
  kelo_addTrackEmpty(k, -1, gensym("settings"), 0, 0, 0, 0, 0, 0);
  for (const TrackSpec &s : kTracks)
    setGui(k, s.name);
}

// Fills the slots of every buffer from the container's current tracks. After false some slots may
// be empty or out of date, so hx_bindTracks stops there and leaves the engine alone.
bool hx_bindSlots(HXMaxObject *x)
{
  void *k = x->containerRef;
  const int nb = kelo_getNumBuffers(k);
  if (nb > x->slotCapacity) {
    // Freeing the array with filled slots would lose the retained tracks and leave their listeners
    // registered.
    hx_unbindTracks(x);
    // Rounds up to a multiple of kSlotStep: with a step of 8, 9 buffers would give 16 slots. The
    // array is never made smaller.
    const int cap = (nb + kSlotStep - 1) / kSlotStep * kSlotStep;
    // Zeroed memory makes the new slots null, which releaseSlot takes as empty.
    auto *fresh = reinterpret_cast<HXPhraseTracks *>(sysmem_newptrclear(
        static_cast<t_ptr_size>(sizeof(HXPhraseTracks)) * static_cast<t_ptr_size>(cap)));
    if (!fresh)
      return false;
    // The old array is freed only once the new one exists, so a failed allocation leaves a valid
    // array with empty slots.
    sysmem_freeptr(x->phraseTracks);
    x->phraseTracks = fresh;
    x->slotCapacity = cap;
  }
  // Position in this array is the slot number. The three -1 entries are slots that no container
  // track fills here.
  const int idx[SLOT_COUNT] = {trackIndex(k, "data"),
                               trackIndex(k, "markers"),
                               trackIndex(k, "warpingview"),
                               trackIndex(k, "multiregions"),
                               trackIndex(k, "probability"),
                               -1,
                               -1,
                               -1,
                               trackIndex(k, "settings")};
  for (int s : {0, 1, 2, 3, 4, 8})
    if (idx[s] < 0)
      return false;
  // Every buffer keeps its gui strings (new buffers start without info).
  for (int b = 0; b < nb; ++b) {
    // Slots already filled are fetched again too, since the container may have replaced a track
    // since the last binding.
    for (int s : {0, 1, 2, 3, 4, 8})
      refreshSlot(x, b, s, idx[s]);
    KeLoTrkSt *d = slotOf(x, b, SLOT_DATA), *p = slotOf(x, b, SLOT_PROBABILITY);
    if (!d || !p)
      return false;
    // hx_bindTracks gives the engine one capacity for both arrays, that of data, so probability
    // must not be shorter. With 1000 data frames and 256 probabilities, the track is replaced by
    // one of 1000.
    if (p->maxSize < d->maxSize) {
      SelfChange self(x);
      kelo_replaceTrack(k, b, idx[SLOT_PROBABILITY], d->maxSize, 1, 1, 0, 0, 0, 0);
      p = refreshSlot(x, b, SLOT_PROBABILITY, idx[SLOT_PROBABILITY]);
      if (!p || p->maxSize < d->maxSize)
        return false;
      keloTrk_setSamplePeriod(p, d->samplePeriod);
      keloTrk_changed(p);
    }
  }
  {
    SelfChange self(x);
    t_atom a;
    for (int s : {0, 1, 2, 3, 4, 8})
      for (int b = 0; b < nb; ++b) {
        KeLoTrkSt *t = slotOf(x, b, s);
        // Only tracks without gui info get the default; a string already there is kept.
        if (t && !keloTrk_getInfo(t, gensym("gui"), &a)) {
          atom_setsym(&a, gensym(kTracks[s == 8 ? 5 : s].gui));
          keloTrk_setInfo(t, gensym("gui"), &a);
          keloTrk_changed(t);
        }
      }
  }
  return true;
}

// Points the engine at the memory of the slots' tracks. Without an engine, filled slots alone
// count as success.
bool hx_bindTracks(HXMaxObject *x)
{
  if (!hx_bindSlots(x))
    return false;
  if (!x->engine)
    return true;
  void *k = x->containerRef;
  const int nb = kelo_getNumBuffers(k);
  Sorvex &e = *x->engine;
  KeLoTrkSt *d0 = nb > 0 ? slotOf(x, 0, SLOT_DATA) : nullptr;
  e.setNumChannels(d0 ? d0->mxCols * (d0->mxRows > 0 ? d0->mxRows : 1) : 2);
  if (e.channels > e.maxChannels)
    e.setNumChannels(e.maxChannels);
  e.setFramePeriod(d0 ? static_cast<float>(d0->samplePeriod) : 20.0f);
  // A container without buffers still gives the engine one phrase, with null arrays.
  if (nb < 1)
    return e.allocatePhrases(1, nullptr, nullptr, nullptr, nullptr);
  std::vector<float *> data(static_cast<size_t>(nb)), alpha(static_cast<size_t>(nb));
  std::vector<int> counts(static_cast<size_t>(nb)), caps(static_cast<size_t>(nb));
  for (int b = 0; b < nb; ++b) {
    KeLoTrkSt *d = slotOf(x, b, SLOT_DATA), *p = slotOf(x, b, SLOT_PROBABILITY);
    // These arrays stay the property of the tracks. They are good only until the track is
    // replaced, after which the engine has to be connected again.
    data[static_cast<size_t>(b)] = d->mxData;
    alpha[static_cast<size_t>(b)] = p->mxData;
    counts[static_cast<size_t>(b)] = d->size;
    // Without matrix memory the capacity is zero, whatever size the track declares.
    caps[static_cast<size_t>(b)] = d->mxData ? d->maxSize : 0;
  }
  // The engine keeps its learning state across a rebind.
  const bool learning = e.learning;
  const int learnIndex = e.learnIndex;
  std::vector<bool> learned(static_cast<size_t>(e.phraseCount));
  std::vector<std::string> names(static_cast<size_t>(e.phraseCount));
  std::vector<float> thresholds(static_cast<size_t>(e.phraseCount));
  for (int i = 0; i < e.phraseCount; ++i) {
    learned[static_cast<size_t>(i)] = e.phrase(i).learned;
    names[static_cast<size_t>(i)] = e.phrase(i).name;
    thresholds[static_cast<size_t>(i)] = e.phrase(i).likelihoodThreshold;
  }
  // Failing for memory, the engine stays as it was.
  if (!e.allocatePhrases(nb, data.data(), alpha.data(), counts.data(), caps.data()))
    return false;
  // Copies back only phrases that exist both before and after: going from 5 to 3 restores the
  // first three.
  for (int i = 0; i < e.phraseCount && i < static_cast<int>(learned.size()); ++i) {
    // A phrase whose track has become empty loses its learned flag.
    e.phrase(i).learned = learned[static_cast<size_t>(i)] && e.phrase(i).frameCount > 0;
    e.phrase(i).name.swap(names[static_cast<size_t>(i)]);
    e.phrase(i).likelihoodThreshold = thresholds[static_cast<size_t>(i)];
  }
  // Recording goes on only if its phrase still exists after the rebind.
  if (learning && learnIndex < e.phraseCount) {
    e.learning = true;
    e.learnIndex = learnIndex;
  }
  // Comes after the learned flags are back in place.
  e.updateLastLearned();
  return true;
}

// say only controls the messages; the work and the result are the same without it.
bool hx_checkLayout(HXMaxObject *x, bool say)
{
  bool bound = false;
  try {
    switch (detectLayout(x->containerRef)) {
    case LAYOUT_FULL:
      break;
    case LAYOUT_PREVIOUS:
      // Neither the upgrade nor the rebuild reports failure. The binding below looks the tracks up
      // by name again and returns false if one is absent.
      hx_upgradeLayout(x);
      break;
    case LAYOUT_DATA:
      hx_rebuildLayout(x);
      break;
    default:
      if (say)
        object_error(&x->ob, "%s", kDataError);
      return false;
    }
    bound = hx_bindTracks(x);
  } catch (const std::bad_alloc &) {
    // The engine is bound to the tracks whole or not at all.
    if (say)
      object_error(&x->ob, "out of memory binding the phrases to the container's tracks");
  }
  if (!bound && say)
    object_error(&x->ob, "%s", kDataError);
  return bound;
}

} // namespace hx
