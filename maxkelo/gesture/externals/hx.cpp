// "hx": records phrases into a container of the container external "kelo" (one
// buffer per phrase, six tracks each) and follows live lists through them with
// the engine Sorvex, which works on the data and probability tracks in place.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "commonsyms.h"
#include "ext_critical.h"
#include "ext_dictionary.h"
#include "ext_path.h"
#include "ext_systhread.h"
#include "jpatcher_api.h"

#include "kelobinding/keloExt.h"
#include "kelodata/keloTrack.h"
#include "kelodata/kzFile.h"
#include "kelodata/quenormaxSamples.h"
#include "kelogesture/Sorvex.h"

namespace {

const char *kDataError = "cannot operate with current data: reload data or reset";
// Length of outputAtoms. hx_outputResults limits both the number of phrases and the number of
// channels it sends to this.
constexpr int kOutputAtoms = 1024;
// phraseTracks grows in steps of this many phrases, so adding phrases one by one seldom
// reallocates it.
constexpr int kSlotStep = 30;
constexpr int kInfoChanged = 0x10;

// Positions in HXPhraseTracks. 5 to 7 have no track: hx_bindTracks gives them index -1 and its
// loops list 0 to 4 and 8 explicitly, so those slots stay null.
enum Slot {
  SLOT_DATA = 0,
  SLOT_MARKERS = 1,
  SLOT_WARPING = 2,
  SLOT_REGIONS = 3,
  SLOT_PROBABILITY = 4,
  SLOT_SETTINGS = 8,
  SLOT_COUNT = 9
};

// The tracks of one container buffer. A non-null pointer is a reference the object holds, to be
// given back through releaseSlot.
struct HXPhraseTracks {
  KeLoTrkSt *slot[SLOT_COUNT];
};

// The data of every container notification.
struct NotifyData {
  int bufferIndex;
  int trackIndex;
};

struct HXMaxObject;

// Carries the engine's messages to the Max console and the dump outlet. The engine keeps a pointer
// to it, so it has to outlive the engine; hx_freeEngine deletes them in that order.
class HXClientMax : public HXClient {
public:
  explicit HXClientMax(HXMaxObject *x) : owner(x) {}
  void warning(const std::string &text) override;
  void memoryError(const std::string &text) override;
  void phraseMissing(const std::string &name, int index) override;
  void error(const std::string &text) override;
  void sceneEnded() override {}
  void likelihoodGuard(int phraseIndex) override;

private:
  HXMaxObject *owner;
};

// Allocated by object_alloc, so no C++ constructor runs: owning C++ objects such as the engine sit
// behind pointers, and hx_new sets the start values. The t_object has to stay first, because Max
// uses a pointer to this struct as a pointer to its header.
struct HXMaxObject {
  t_object ob;
  Sorvex *engine;
  HXClientMax *client;
  float *inputFrame;
  // Length of inputFrame in floats: the engine's maximum channel count plus one for a time stamp.
  // hx_list refuses longer lists.
  long inputCapacity;
  // Set once the outlets exist and an engine was built, so that a later engine, for instance after
  // a reset, keeps the outlets and the patch cords on them.
  bool initialised;
  bool legacyReading;
  long keepMarkers;
  t_atom *outputAtoms;
  void *followingOutlet, *recognitionOutlet, *dumpOutlet;
  bool alignedDataOutput;
  // Held while containerName and containerRef change together and while a new container gets its
  // tracks.
  t_systhread_mutex nameLock;
  // Runs hx_reloadContainer later on the main thread; several requests before it runs lead to one
  // reload.
  t_qelem *reloadQelem;
  // Non-zero while hx_new processes the typed attributes. hx_setName then does nothing, as hx_new
  // has already bound the name.
  int inCreation;
  t_symbol *containerName;
  void *containerRef;
  HXPhraseTracks *phraseTracks;
  // Number of entries in phraseTracks. It can differ from both the buffer count and the engine's
  // phrase count, so loops over phrases test it as well.
  int slotCapacity;
  long maxFrames;
  bool warpingViewOn;
  // True while the object itself writes to the container. hx_trackChanged and hx_notify return
  // early then; otherwise each own write would come back as an outside edit.
  bool selfChange;
  bool batchTracksExist;
  t_object *editorBox, *editorPatcher, *editorView;
  // editorPhrase is the zero-based phrase shown in the editor, -1 when none is; setting it to -1
  // makes hx_referEditor set up the view again.
  int windowLeft, windowTop, windowWidth, windowHeight, editorPhrase;
  // Guards the engine and the track slots. Message handlers hold it for their whole work, while
  // listeners and deferred calls may only try it.
  t_critical criticalRegion;
  std::atomic<bool> dataValid; // also read before entering criticalRegion
  // Tells hx_free that the region exists, since an object can be freed halfway through its
  // creation.
  bool criticalMade;
};

t_class *hx_class = nullptr;
bool alreadyComplained = false;

// The object's critical region for the lifetime of a scope.
struct Region {
  // Works on its own copy of the handle, so leaving the scope does not read the object again.
  explicit Region(HXMaxObject *x) : c(x->criticalRegion) { critical_enter(c); }
  ~Region() { critical_exit(c); }
  t_critical c;
};

// selfChange for the lifetime of a scope (restores the previous value).
struct SelfChange {
  // Putting back the old value, not false, lets scopes nest: in hx_batchprocess the helper
  // setSegmentEnd opens one of its own, and its end must not switch the listeners on for the rest
  // of the loop.
  explicit SelfChange(HXMaxObject *x) : x(x), was(x->selfChange) { x->selfChange = true; }
  ~SelfChange() { x->selfChange = was; }
  HXMaxObject *x;
  bool was;
};

void HXClientMax::warning(const std::string &text)
{
  post("warning: %s", text.c_str());
}
void HXClientMax::memoryError(const std::string &text)
{
  object_error(&owner->ob, "HXlib memory error: %s", text.c_str());
}
void HXClientMax::phraseMissing(const std::string &name, int index)
{
  object_error(&owner->ob, "HXlib error in '%s' phrase %d does not exist", name.c_str(), index);
}
void HXClientMax::error(const std::string &text)
{
  object_error(&owner->ob, "HXlib error: %s", text.c_str());
}
void HXClientMax::likelihoodGuard(int phraseIndex)
{
  t_atom a;
  // Phrases count from 0 in the engine and from 1 in every message, so indexes are shifted on the
  // way in and out.
  atom_setlong(&a, phraseIndex + 1);
  outlet_anything(owner->dumpOutlet, gensym("likelihoodguard"), 1, &a);
}

std::string fmtG(double v)
{
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

bool isNumber(const t_atom *a)
{
  return atom_gettype(a) == A_LONG || atom_gettype(a) == A_FLOAT;
}

// ---- track layout ----

struct TrackSpec {
  const char *name;
  const char *gui;
};
// The first five rows stand in Slot order, but "settings" is row 5 while its slot is 8;
// hx_bindTracks maps one to the other. A new row has to respect this.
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

int trackIndex(void *k, const char *name)
{
  return kelo_getTrackIndex(k, gensym(name));
}

// Applies fn to the track of every buffer (released afterwards).
template <typename F> void forEachBuffer(void *k, int track, F fn)
{
  // Makes it fine to pass the result of trackIndex unchecked: a track the container lacks is
  // skipped. fn gets the track only for the length of the call, since it is released right after.
  if (track < 0)
    return;
  const int n = kelo_getNumBuffers(k);
  for (int b = 0; b < n; ++b) {
    KeLoTrkSt *t = kelo_getTrack(k, b, track);
    if (!t)
      continue;
    fn(t, b);
    keloTrk_release(t);
  }
}

void setGui(void *k, const char *name)
{
  for (const TrackSpec &s : kTracks)
    if (!std::strcmp(s.name, name)) {
      t_atom a;
      atom_setsym(&a, gensym(s.gui));
      forEachBuffer(k, trackIndex(k, name), [&](KeLoTrkSt *t, int) {
        keloTrk_setInfo(t, gensym("gui"), &a);
        keloTrk_changed(t);
      });
    }
}

// Uses the engine's channel names as far as there are any and fills the rest with CH-1, CH-2 and
// so on. When hx_refer builds the first container there is no engine yet, so all names come from
// the second form.
void setColumnNames(HXMaxObject *x, void *k, int track, int c)
{
  if (track < 0 || c <= 0)
    return;
  std::vector<t_symbol *> names(static_cast<size_t>(c));
  for (int j = 0; j < c; ++j) {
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

// Gives a container without tracks the six tracks of the object. The flags after each capacity and
// size match what detectLayout tests: markers get labels and time tags, warpingview and
// multiregions time tags only, data and probability neither. It succeeds only when the buffer
// count was reached and all six tracks were made; names, periods and gui strings are set after
// that.
bool hx_createContainer(HXMaxObject *x, t_symbol *name, int phrases, int channels, int frames)
{
  SelfChange self(x);
  systhread_mutex_lock(x->nameLock);
  void *k = x->containerRef;
  bool ok = k && kelo_setNumBuffers(k, phrases) == phrases;
  const double period = x->engine ? x->engine->framePeriod : 20.0;
  if (ok) {
    const int data = kelo_addTrackEmpty(k, -1, gensym("data"), frames, channels, 1, 0, 0, 0);
    const int markers = kelo_addTrackEmpty(k, -1, gensym("markers"), 300, 0, 0, 1, 1, 0);
    // hx_recordWarpingView adds one frame per input list, so four times the data capacity holds a
    // performance that takes four times as long as the phrase.
    const int warping =
        kelo_addTrackEmpty(k, -1, gensym("warpingview"), 4 * frames, channels, 1, 0, 1, 0);
    const int regions = kelo_addTrackEmpty(k, -1, gensym("multiregions"), 100, 1, 1, 0, 1, 0);
    const int probability = kelo_addTrackEmpty(k, -1, gensym("probability"), frames, 1, 1, 0, 0, 0);
    const int settings = kelo_addTrackEmpty(k, -1, gensym("settings"), 0, 0, 0, 0, 0, 0);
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
  systhread_mutex_unlock(x->nameLock);
  if (!ok)
    object_error(&x->ob, "error creating hx %s", name ? name->s_name : "");
  return ok;
}

// What hx_checkLayout has to do: NONE is refused, DATA has usable data but the rest is rebuilt,
// PREVIOUS lacks only the probability track, and FULL can be bound as it is.
enum Layout { LAYOUT_NONE, LAYOUT_DATA, LAYOUT_PREVIOUS, LAYOUT_FULL };

// Finds tracks by name, then tests the kind of each in every buffer, because a replaced track in a
// single buffer is enough to break the layout.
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
  // multiregions stores a begin as time tag and a length as value, so without its "duration"
  // column it does not count as a region track.
  bool dataOk = true, restOk = markers >= 0 && regions >= 0 && warping >= 0 && settings >= 0 &&
                               kelo_getTrackMxColIndex(k, regions, gensym("duration")) >= 0;
  bool probabilityOk = probability >= 0;
  for (int b = 0; b < nb; ++b) {
    KeLoTrkSt *d = kelo_getTrack(k, b, data);
    dataOk = dataOk && d && d->nonNumType == 0;
    if (d)
      keloTrk_release(d);
    if (restOk) {
      // kelo_getTrack hands out references, so whatever came back is released below even when the
      // test fails.
      KeLoTrkSt *m = kelo_getTrack(k, b, markers), *r = kelo_getTrack(k, b, regions),
                *w = kelo_getTrack(k, b, warping);
      restOk = m && m->timeTags && m->nonNumType == 1 && r && r->timeTags && w && w->timeTags &&
               w->nonNumType == 0;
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
  // Needs probability to be absent by name. A track of that name with the wrong kind falls through
  // to LAYOUT_DATA, so that hx_rebuildLayout removes it and adds a proper one.
  if (restOk && probability < 0 && nt >= 4)
    return LAYOUT_PREVIOUS;
  return LAYOUT_DATA;
}

// Does no checking: phraseTracks must exist and buffer must lie below slotCapacity. Returning a
// reference lets releaseSlot and refreshSlot change the slot itself.
KeLoTrkSt *&slotOf(HXMaxObject *x, int buffer, int slot)
{
  return x->phraseTracks[buffer].slot[slot];
}

void hx_trackListener(void *client, KeLoTrkSt *track, int buffer, int trackIdx, int flags);
void hx_syncRegions(HXMaxObject *x, int phrase);
void hx_syncAllRegions(HXMaxObject *x);
void hx_outputPassedMarkers(HXMaxObject *x);
void hx_recordWarpingView(HXMaxObject *x);
void editorDefer(HXMaxObject *x, const char *msg, std::vector<t_atom> args);
void hx_updateEditor(HXMaxObject *x);
void hx_closeEditorWindow(HXMaxObject *x);
t_atom longA(long v);

// Empties a slot: stops listening and releases the track.
void releaseSlot(HXMaxObject *x, int buffer, int slot)
{
  KeLoTrkSt *&t = slotOf(x, buffer, slot);
  if (!t)
    return;
  // The warping view has no listener: hx_trackChanged has no case for it, since nothing is read
  // back from its edits.
  if (slot != SLOT_WARPING)
    keloTrk_listen(t, x, nullptr);
  keloTrk_release(t);
  t = nullptr;
}

// Fills a slot with the current track of the buffer (retained, listened to).
KeLoTrkSt *refreshSlot(HXMaxObject *x, int buffer, int slot, int track)
{
  // The old track goes first, so calling this again for the same slot neither leaks a reference
  // nor leaves a listener on a replaced track. A negative track index just leaves the slot empty.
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
  // Runs over the whole array and not over the present buffer count, so references for buffers
  // that have since gone are released too.
  for (int b = 0; b < x->slotCapacity; ++b)
    for (int s = 0; s < SLOT_COUNT; ++s)
      releaseSlot(x, b, s);
}

// Adds the missing probability track with the capacity and period of the first data track, so that
// it has one value for each data frame. hx_checkLayout binds the tracks afterwards.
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

// Turns a container that only has usable data into the full layout. Data stays, and so do markers
// with labels and time tags; any other track is removed and made new. Sizes, period and column
// names are read before the removal because the new tracks are built from them.
void hx_rebuildLayout(HXMaxObject *x)
{
  void *k = x->containerRef;
  KeLoTrkSt *d0 = kelo_getTrack(k, 0, trackIndex(k, "data"));
  const int capacity = d0 ? d0->maxSize : 256;
  // A frame that is a small matrix counts as one flat vector: 3 columns by 2 rows give 6 channels.
  // A row count of 0 counts as 1.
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
  // From the last track to the first, so that a removal does not shift the indexes still to be
  // visited.
  for (int t = kelo_getNumTracks(k) - 1; t >= 0; --t) {
    t_symbol *n = kelo_getTrackName(k, t);
    KeLoTrkSt *tr = kelo_getTrack(k, 0, t);
    const bool keep = tr && ((n == gensym("data") && tr->nonNumType == 0) ||
                             (n == gensym("markers") && tr->timeTags && tr->nonNumType == 1));
    if (tr)
      keloTrk_release(tr);
    if (!keep)
      kelo_removeTrack(k, t);
  }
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

// Fills the slots for every buffer and hands the engine pointers straight into the track memory.
// It therefore has to run again after tracks are replaced or buffers are added; callers release
// the old slots first. False means that a track or memory is lacking, which hx_checkLayout
// reports.
bool hx_bindTracks(HXMaxObject *x)
{
  void *k = x->containerRef;
  const int nb = kelo_getNumBuffers(k);
  if (nb > x->slotCapacity) {
    // The slots are emptied before the array is exchanged, otherwise the references in the old
    // array would be lost. The loop below fills the new one.
    hx_unbindTracks(x);
    // Rounds up to whole steps: 31 buffers give (31 + 29) / 30 * 30 = 60 entries.
    const int cap = (nb + kSlotStep - 1) / kSlotStep * kSlotStep;
    auto *fresh = reinterpret_cast<HXPhraseTracks *>(sysmem_newptrclear(
        static_cast<t_ptr_size>(sizeof(HXPhraseTracks)) * static_cast<t_ptr_size>(cap)));
    if (!fresh)
      return false;
    sysmem_freeptr(x->phraseTracks);
    x->phraseTracks = fresh;
    x->slotCapacity = cap;
  }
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
    for (int s : {0, 1, 2, 3, 4, 8})
      refreshSlot(x, b, s, idx[s]);
    KeLoTrkSt *d = slotOf(x, b, SLOT_DATA), *p = slotOf(x, b, SLOT_PROBABILITY);
    if (!d || !p)
      return false;
    // The engine writes one probability per data frame in place, so this track needs at least the
    // capacity of the data. Replacing it makes the old pointer stale, hence the refreshed slot.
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
        // Only a missing gui string is filled in, so display settings already stored in the
        // container survive a rebind.
        if (t && !keloTrk_getInfo(t, gensym("gui"), &a)) {
          atom_setsym(&a, gensym(kTracks[s == 8 ? 5 : s].gui));
          keloTrk_setInfo(t, gensym("gui"), &a);
          keloTrk_changed(t);
        }
      }
  }
  if (!x->engine)
    return true;
  Sorvex &e = *x->engine;
  KeLoTrkSt *d0 = nb > 0 ? slotOf(x, 0, SLOT_DATA) : nullptr;
  // The container decides the channel count; the engine's own maximum cuts it below.
  e.setNumChannels(d0 ? d0->mxCols * (d0->mxRows > 0 ? d0->mxRows : 1) : 2);
  if (e.channels > e.maxChannels)
    e.setNumChannels(e.maxChannels);
  e.setFramePeriod(d0 ? static_cast<float>(d0->samplePeriod) : 20.0f);
  // Without buffers there is no track memory to attach, so the engine gets a single phrase with
  // null pointers.
  if (nb < 1)
    return e.allocatePhrases(1, nullptr, nullptr, nullptr, nullptr);
  std::vector<float *> data(static_cast<size_t>(nb)), alpha(static_cast<size_t>(nb));
  std::vector<int> counts(static_cast<size_t>(nb)), caps(static_cast<size_t>(nb));
  for (int b = 0; b < nb; ++b) {
    KeLoTrkSt *d = slotOf(x, b, SLOT_DATA), *p = slotOf(x, b, SLOT_PROBABILITY);
    data[static_cast<size_t>(b)] = d->mxData;
    alpha[static_cast<size_t>(b)] = p->mxData;
    counts[static_cast<size_t>(b)] = d->size;
    // Capacity 0 tells the engine that a track without memory has no room for frames.
    caps[static_cast<size_t>(b)] = d->mxData ? d->maxSize : 0;
  }
  // The engine keeps its learning state across a rebind.
  const bool learning = e.learning;
  const int learnIndex = e.learnIndex;
  std::vector<bool> learned(static_cast<size_t>(e.phraseCount));
  std::vector<std::string> names(static_cast<size_t>(e.phraseCount));
  std::vector<float> thresholds(static_cast<size_t>(e.phraseCount));
  // Saved because allocatePhrases sets the phrases up anew. Entries are put back by index below,
  // so phrases beyond the old count keep what the engine gave them.
  for (int i = 0; i < e.phraseCount; ++i) {
    learned[static_cast<size_t>(i)] = e.phrase(i).learned;
    names[static_cast<size_t>(i)] = e.phrase(i).name;
    thresholds[static_cast<size_t>(i)] = e.phrase(i).likelihoodThreshold;
  }
  const bool ok = e.allocatePhrases(nb, data.data(), alpha.data(), counts.data(), caps.data());
  for (int i = 0; i < e.phraseCount && i < static_cast<int>(learned.size()); ++i) {
    // A phrase whose track has been emptied meanwhile must not count as learned.
    e.phrase(i).learned = learned[static_cast<size_t>(i)] && e.phrase(i).frameCount > 0;
    e.phrase(i).name = names[static_cast<size_t>(i)];
    e.phrase(i).likelihoodThreshold = thresholds[static_cast<size_t>(i)];
  }
  // Learning goes on only when the phrase being learned still exists after the rebind.
  if (learning && learnIndex < e.phraseCount) {
    e.learning = true;
    e.learnIndex = learnIndex;
  }
  e.updateLastLearned();
  return ok;
}

// Brings the container into the full layout where that is possible and binds it. The previous and
// the data-only layouts are converted in place, so this can add and remove tracks. Callers release
// the slots beforehand and store the result in dataValid.
bool hx_checkLayout(HXMaxObject *x)
{
  switch (detectLayout(x->containerRef)) {
  case LAYOUT_FULL:
    break;
  case LAYOUT_PREVIOUS:
    hx_upgradeLayout(x);
    break;
  case LAYOUT_DATA:
    hx_rebuildLayout(x);
    break;
  default:
    object_error(&x->ob, "%s", kDataError);
    return false;
  }
  if (!hx_bindTracks(x)) {
    object_error(&x->ob, "%s", kDataError);
    return false;
  }
  return true;
}

// ---- settings info ----

const char *kInfoKeys[] = {
    "autorestart",        "autorestartlimit", "beginning",    "channels",
    "expectedspeed",      "forwardonly",      "frameperiod",  "freezelikelihoodamount",
    "likelihoodcontrast", "likelihoodwindow", "likelihoodth", "loop",
    "maxchannels",        "maxframes",        "metric",       "minmax",
    "normalization",      "markeroffset",     "scene",        "smoothingspeed",
    "tolerance",          "viterbi",          "weights",      "window"};

// These words are the ones hx_applyInfoKey turns back into infinities when it reads the settings.
std::string infText(float v)
{
  if (std::isinf(v))
    return v > 0 ? "inf" : "-inf";
  return fmtG(v);
}

// The info value of a key for phrase i; false for an unknown key.
bool infoValue(HXMaxObject *x, const std::string &key, int i, t_atom *a)
{
  // Needs a living engine. Values are written in the form users see, so scene counts from 1 while
  // the engine counts from 0. hx_applyInfoKey reads the same keys back.
  const Sorvex &e = *x->engine;
  auto L = [&](long v) { atom_setlong(a, v); };
  auto F = [&](double v) { atom_setfloat(a, v); };
  if (key == "autorestart")
    L(e.autoRestart);
  else if (key == "autorestartlimit")
    L(e.autoRestartLimit);
  else if (key == "beginning")
    L(e.beginning);
  else if (key == "channels")
    L(e.channels);
  else if (key == "forwardonly")
    L(e.forwardOnly);
  else if (key == "frameperiod")
    F(e.framePeriod);
  else if (key == "freezelikelihoodamount")
    L(e.freezeAmount);
  else if (key == "likelihoodcontrast")
    F(e.likelihoodContrast);
  else if (key == "likelihoodwindow")
    L(e.likelihoodWindow);
  else if (key == "likelihoodth")
    F(i >= 0 && i < e.phraseCount ? e.phrase(i).likelihoodThreshold : -10.0);
  else if (key == "loop")
    L(e.loop);
  else if (key == "maxchannels")
    L(e.maxChannels);
  else if (key == "maxframes")
    L(x->maxFrames);
  else if (key == "metric")
    L(e.metric);
  else if (key == "normalization")
    L(e.normalization);
  else if (key == "markeroffset")
    L(e.markerOffset);
  else if (key == "scene")
    L(e.scene + 1);
  else if (key == "smoothingspeed")
    L(e.smoothingSpeed);
  else if (key == "tolerance")
    F(e.tolerance);
  else if (key == "viterbi")
    L(e.viterbi);
  else if (key == "window")
    L(e.window);
  else if (key == "expectedspeed") {
    // An info entry holds one atom, so lists are packed into a symbol with blanks between the
    // numbers and parsed again on reading.
    std::string s;
    for (int k = 0; k < 4; ++k)
      s += (k ? " " : "") + fmtG(e.expectedSpeed[k]);
    atom_setsym(a, gensym(s.c_str()));
  } else if (key == "minmax" || key == "weights") {
    // Built without a fixed buffer: any number of channels fits.
    std::string s;
    // minmax writes channel, minimum and maximum for each channel: with two channels, 0 to 1 and
    // no limits give "1 0 1 2 -inf inf".
    for (int k = 0; k < e.channels && k < e.maxChannels; ++k) {
      const size_t sk = static_cast<size_t>(k);
      if (key == "weights")
        s += (k ? " " : "") + fmtG(e.weights[sk]);
      else
        s += (k ? " " : "") + std::to_string(k + 1) + " " + infText(e.minimum[sk]) + " " +
             infText(e.maximum[sk]);
    }
    atom_setsym(a, gensym(s.c_str()));
  } else
    return false;
  return true;
}

// Writes the engine's present value of one key into the settings track of each buffer, so it is
// saved with the container. SelfChange keeps the listener from applying the value to the engine
// once more.
void hx_updateInfoTrack(HXMaxObject *x, const char *key)
{
  if (!x->engine || !x->phraseTracks)
    return;
  SelfChange self(x);
  const int nb = std::min(kelo_getNumBuffers(x->containerRef), x->slotCapacity);
  for (int i = 0; i < nb; ++i) {
    KeLoTrkSt *t = slotOf(x, i, SLOT_SETTINGS);
    t_atom a;
    if (!t || !infoValue(x, key, i, &a))
      continue;
    keloTrk_setInfo(t, gensym(key), &a);
    keloTrk_changed(t);
  }
}

void hx_updateAllInfo(HXMaxObject *x)
{
  for (const char *k : kInfoKeys)
    hx_updateInfoTrack(x, k);
}

void hx_deferredInfo(HXMaxObject *x, t_symbol *key, long, t_atom *)
{
  // The value is read when this runs and not when it was queued, so after several quick changes
  // the newest one is stored.
  if (!x->dataValid)
    return;
  if (critical_tryenter(x->criticalRegion) != 0) {
    // Busy: try again later rather than lose the setting.
    defer_low(x, reinterpret_cast<method>(hx_deferredInfo), key, 0, nullptr);
    return;
  }
  hx_updateInfoTrack(x, key->s_name);
  critical_exit(x->criticalRegion);
}

// For setters, which should not edit tracks on the calling thread. Making the key a symbol
// matters: applyAttr passes the text of a local string, which is gone by the time the deferred
// call runs.
void hx_deferInfoUpdate(HXMaxObject *x, const char *key)
{
  defer_low(x, reinterpret_cast<method>(hx_deferredInfo), gensym(key), 0, nullptr);
}

// ---- engine life ----

void hx_freeEngine(HXMaxObject *x)
{
  if (x->outputAtoms)
    sysmem_freeptr(x->outputAtoms);
  if (x->inputFrame)
    sysmem_freeptr(x->inputFrame);
  // Cleared pointers let hx_free run this again after hx_buildEngine has stopped halfway.
  x->outputAtoms = nullptr;
  x->inputFrame = nullptr;
  // The engine goes first because it holds a pointer to the client.
  delete x->engine;
  delete x->client;
  x->engine = nullptr;
  x->client = nullptr;
}

// The new buffer is made before the old one is freed, so when memory is short the old buffer and
// its capacity stay in use.
bool hx_resizeFrameBuffer(HXMaxObject *x)
{
  const long cap = (x->engine ? x->engine->maxChannels : 64) + 1; // room for a time stamp
  float *f = reinterpret_cast<float *>(sysmem_newptrclear(static_cast<t_ptr_size>(cap * 4)));
  if (!f)
    return false;
  if (x->inputFrame)
    sysmem_freeptr(x->inputFrame);
  x->inputFrame = f;
  x->inputCapacity = cap;
  return true;
}

// Makes a new engine in place of the old one; any reference to the former engine is dead
// afterwards. It knows no track memory until hx_bindTracks attaches it, so callers go on with
// hx_checkLayout.
bool hx_buildEngine(HXMaxObject *x, int P, int c, int maxFrames)
{
  if (!x->initialised) {
    // Max places outlets from right to left in the order of creation, so the following outlet,
    // made last, is the leftmost. hx_assist counts on this order.
    x->dumpOutlet = outlet_new(x, nullptr);
    x->recognitionOutlet = outlet_new(x, nullptr);
    x->followingOutlet = outlet_new(x, nullptr);
  }
  // The maximum channel count is a user setting, so it is carried over from the old engine; 64 is
  // the start value.
  const int maxChannels = x->engine ? x->engine->maxChannels : 64;
  hx_freeEngine(x);
  x->outputAtoms = reinterpret_cast<t_atom *>(
      sysmem_newptrclear(static_cast<t_ptr_size>(sizeof(t_atom) * kOutputAtoms)));
  x->client = new HXClientMax(x);
  x->engine = new Sorvex(x->client, P, c, maxFrames);
  if (maxChannels != x->engine->maxChannels)
    x->engine->setMaxChannels(maxChannels);
  x->engine->maxFrames = static_cast<int>(x->maxFrames);
  if (!x->outputAtoms || !hx_resizeFrameBuffer(x))
    return false;
  x->initialised = true;
  return true;
}

// Tells the engine how many frames the bound data tracks hold. Empty tracks are skipped, and a
// learning in progress ends here, which matters to callers such as hx_setFramePeriod.
void hx_declarePhraseLengths(HXMaxObject *x)
{
  Sorvex &e = *x->engine;
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *d = slotOf(x, i, SLOT_DATA);
    if (d && d->size > 0)
      e.setPhraseLength(i, d->size);
  }
  e.learning = false;
  e.updateLastLearned();
}

// Takes the stored channel count from the first buffer alone, cut to the engine's maximum.
void hx_readChannelsInfo(HXMaxObject *x)
{
  if (!x->engine || x->engine->phraseCount < 1 || !x->phraseTracks)
    return;
  KeLoTrkSt *s = slotOf(x, 0, SLOT_SETTINGS);
  t_atom a;
  if (s && keloTrk_getInfo(s, gensym("channels"), &a) && isNumber(&a)) {
    const long v = atom_getlong(&a);
    if (v > 0)
      x->engine->setNumChannels(static_cast<int>(std::min<long>(x->engine->maxChannels, v)));
  }
}

void hx_applyInfoKey(HXMaxObject *x, KeLoTrkSt *track, int phrase, t_symbol *key);

void hx_pushAttributes(HXMaxObject *x)
{
  if (!x->engine || !x->phraseTracks)
    return;
  // Most settings belong to the whole engine but are stored in each buffer, so when buffers
  // disagree the last one wins. likelihoodth is the exception and goes to the phrase of its own
  // buffer.
  const int n = std::min(x->engine->phraseCount, x->slotCapacity);
  for (int i = 0; i < n; ++i) {
    KeLoTrkSt *s = slotOf(x, i, SLOT_SETTINGS);
    if (!s)
      continue;
    for (const char *k : kInfoKeys)
      hx_applyInfoKey(x, s, i, gensym(k));
    // Other names for frameperiod and markeroffset that a stored container may hold; applying them
    // goes through the same setters.
    hx_applyInfoKey(x, s, i, gensym("framerate"));
    hx_applyInfoKey(x, s, i, gensym("preroll"));
  }
}

void hx_bindContainerName(HXMaxObject *x, t_symbol *name)
{
  systhread_mutex_lock(x->nameLock);
  // Names are symbols, so comparing pointers is enough, and binding the same name again does
  // nothing. keloRef_own gets the addresses of both fields, so it can update the reference as well
  // as the name.
  if (name != x->containerName) {
    x->containerName = name;
    keloRef_own(&x->containerRef, &x->ob, &x->containerName);
  }
  systhread_mutex_unlock(x->nameLock);
}

// Binds the object to a container by name: slots are released, the name is bound, missing tracks
// are made, the engine is built and the tracks are attached, in that order. When only the last
// step fails it still returns true with dataValid false, so the object lives on and answers
// messages with the data error until a reload or reset.
bool hx_refer(HXMaxObject *x, t_symbol *name, int phrases, int channels, int frames)
{
  Region region(x);
  hx_unbindTracks(x);
  hx_bindContainerName(x, name);
  void *k = x->containerRef;
  if (!k) {
    object_error(&x->ob, "%s", kDataError);
    return false;
  }
  // A container without tracks gets the object's layout. One that has tracks must match already:
  // unlike hx_reloadContainer, this path converts nothing.
  const bool fresh = kelo_getNumTracks(k) == 0;
  if (fresh) {
    if (!hx_createContainer(x, name, phrases, channels, frames))
      return false;
  } else if (detectLayout(k) != LAYOUT_FULL) {
    object_error(&x->ob, "%s", kDataError);
    x->dataValid = false;
    return false;
  } else {
    object_post(&x->ob, "HX is referred to external KeLo %s", name->s_name);
  }
  // First sizes for the engine, read from track 0 of buffer 0. hx_bindTracks sets channels and
  // capacities again from the data tracks.
  int P = kelo_getNumBuffers(k), c = 2, mf = 256;
  KeLoTrkSt *t = kelo_getTrack(k, 0, 0);
  if (t) {
    c = t->mxCols * (t->mxRows > 0 ? t->mxRows : 1);
    mf = t->maxSize;
    keloTrk_release(t);
  } else {
    P = 1;
  }
  if (!hx_buildEngine(x, P < 1 ? 1 : P, c, mf)) {
    object_error(&x->ob, "hx initialization error");
    return false;
  }
  if (!hx_checkLayout(x)) {
    x->dataValid = false;
    return true;
  }
  x->dataValid = true;
  // The direction depends on who was there first: a new container receives the engine's settings,
  // an existing one hands its stored settings to the engine.
  if (fresh) {
    hx_updateAllInfo(x);
  } else {
    x->engine->stopLearning();
    hx_declarePhraseLengths(x);
    hx_syncAllRegions(x);
    hx_readChannelsInfo(x);
    hx_pushAttributes(x);
  }
  return true;
}

// Run by reloadQelem after the container changed its content or the object changed its container.
// The engine object stays, but tracks, lengths, regions and settings are read afresh;
// hx_checkLayout may convert an older layout here.
void hx_reloadContainer(HXMaxObject *x)
{
  if (!x->engine)
    return;
  Region region(x);
  hx_unbindTracks(x);
  if (hx_checkLayout(x)) {
    x->dataValid = true;
    hx_declarePhraseLengths(x);
    hx_syncAllRegions(x);
    hx_readChannelsInfo(x);
    hx_pushAttributes(x);
    x->engine->stopLearning();
  } else {
    x->dataValid = false;
  }
}

// ---- capacities ----

int hx_setChannels(HXMaxObject *x, int c)
{
  if (!x->engine) {
    object_error(&x->ob, "error creating hx");
    return -1;
  }
  Sorvex &e = *x->engine;
  // 0 means that nothing is wrong, also when there was nothing to change. Callers use it to decide
  // whether to go on.
  if (c == e.channels || c < 1)
    return 0;
  if (c > e.maxChannels) {
    object_warn(&x->ob, "no more than %d channels can be allocated", e.maxChannels);
    c = e.maxChannels;
    if (c == e.channels)
      return 0;
  }
  e.setNumChannels(c);
  void *k = x->containerRef;
  // Decides how the tracks are changed. With nothing learned, data and warpingview are set up for
  // the whole container with maxFrames as capacity; with learned phrases they are replaced buffer
  // by buffer, each keeping its capacity.
  const bool anyLearned = e.lastLearned >= 0;
  {
    SelfChange self(x);
    // The slots refer to the tracks about to be replaced, so they are released first.
    // hx_checkLayout below fills them again and gives the engine the new memory.
    hx_unbindTracks(x);
    if (!anyLearned) {
      const int d =
          kelo_addTrackEmpty(k, -1, gensym("data"), static_cast<int>(x->maxFrames), c, 1, 0, 0, 0);
      const int w = kelo_addTrackEmpty(k, -1, gensym("warpingview"),
                                       static_cast<int>(4 * x->maxFrames), c, 1, 0, 1, 0);
      setColumnNames(x, k, d, c);
      setColumnNames(x, k, w, c);
      setPeriod(k, d, e.framePeriod);
      setGui(k, "data");
      setGui(k, "warpingview");
    } else {
      const int d = trackIndex(k, "data"), w = trackIndex(k, "warpingview");
      const int nb = kelo_getNumBuffers(k);
      for (int b = 0; b < nb; ++b) {
        KeLoTrkSt *t = kelo_getTrack(k, b, d);
        const int cap = t ? t->maxSize : static_cast<int>(x->maxFrames);
        if (t)
          keloTrk_release(t);
        kelo_replaceTrack(k, b, d, cap, c, 1, 0, 0, 0, 0);
        t = kelo_getTrack(k, b, w);
        const int wcap = t ? t->maxSize : 4 * cap;
        if (t)
          keloTrk_release(t);
        kelo_replaceTrack(k, b, w, wcap, c, 1, 0, 1, 0, 0);
      }
    }
  }
  if (hx_checkLayout(x)) {
    x->dataValid = true;
    if (anyLearned) {
      hx_declarePhraseLengths(x);
      hx_syncAllRegions(x);
      e.stopLearning();
    }
    hx_updateInfoTrack(x, "channels");
    hx_updateInfoTrack(x, "weights");
  } else {
    x->dataValid = false;
  }
  return 0;
}

int hx_setMaxChannels(HXMaxObject *x, int m)
{
  if (!x->engine) {
    object_error(&x->ob, "error creating hx");
    return -1;
  }
  if (m < 1 || m == x->engine->maxChannels)
    return 0;
  // The channel count is lowered first, so that it does not exceed the new maximum. The input
  // frame follows because its length depends on that maximum.
  if (m < x->engine->channels)
    hx_setChannels(x, m);
  x->engine->setMaxChannels(m);
  hx_resizeFrameBuffer(x);
  return 0;
}

int hx_setMaxFrames(HXMaxObject *x, long f)
{
  if (!x->engine) {
    object_error(&x->ob, "error creating hx");
    return -1;
  }
  // Changes no existing track: the value counts when hx_startLearning or hx_setChannels makes the
  // next one.
  x->maxFrames = f;
  x->engine->maxFrames = static_cast<int>(f);
  return 0;
}

// Changes the number of buffers and rebinds everything. Returns the count really reached, which
// hx_learn compares with the phrase it wants. If the new buffers cannot be bound, the old count is
// set again and bound, so the object is not left half grown.
int hx_setMaxPhrases(HXMaxObject *x, int P)
{
  void *k = x->containerRef;
  const int previous = kelo_getNumBuffers(k);
  int now;
  {
    SelfChange self(x);
    now = kelo_setNumBuffers(k, P);
  }
  if (now == P) {
    hx_unbindTracks(x);
    if (hx_checkLayout(x)) {
      x->dataValid = true;
      hx_updateAllInfo(x);
      return P;
    }
    {
      SelfChange self(x);
      now = kelo_setNumBuffers(k, previous);
    }
    hx_unbindTracks(x);
    if (hx_checkLayout(x)) {
      hx_updateAllInfo(x);
      x->dataValid = true;
    } else {
      x->dataValid = false;
    }
  }
  now = kelo_getNumBuffers(k);
  object_error(&x->ob,
               "not enough memory to instantiate %d phrases (number of phrases is still %d)", P,
               now);
  return now;
}

// Keeps engine and tracks on the same period. Data and probability carry it as sample period;
// warping view, markers and regions use time tags instead. The phrase lengths are declared again
// at the end, which also ends a learning in progress.
void hx_setFramePeriod(HXMaxObject *x, float ms)
{
  Sorvex &e = *x->engine;
  if (ms == e.framePeriod)
    return;
  e.setFramePeriod(ms);
  object_notify(x, _sym_attr_modified, nullptr);
  SelfChange self(x);
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i)
    for (int s : {SLOT_DATA, SLOT_PROBABILITY}) {
      KeLoTrkSt *t = slotOf(x, i, s);
      if (t) {
        keloTrk_setSamplePeriod(t, e.framePeriod);
        keloTrk_changed(t);
      }
    }
  hx_declarePhraseLengths(x);
}

void hx_setWeights(HXMaxObject *x, long n, const t_atom *av)
{
  if (!x->engine || n <= 0)
    return;
  std::vector<float> v;
  for (long i = 0; i < n; ++i) {
    // The whole list is checked before the engine is touched, so one wrong atom leaves the weights
    // as they were.
    if (!isNumber(av + i)) {
      object_error(&x->ob, "weights must be float \n");
      return;
    }
    v.push_back(static_cast<float>(atom_getfloat(av + i)));
  }
  x->engine->setWeights(v.data(), static_cast<int>(v.size()));
}

// Reads three atoms without a count, so the caller must make sure they exist. The channel counts
// from 1.
void hx_minmaxTriple(HXMaxObject *x, const t_atom *av)
{
  if (!isNumber(av) || !isNumber(av + 1) || !isNumber(av + 2)) {
    object_error(&x->ob, "minmax usage: 'minmax' <int:channel_index> <float:min> <float:max> \n");
    return;
  }
  x->engine->setMinMax(static_cast<int>(atom_getlong(av)) - 1,
                       static_cast<float>(atom_getfloat(av + 1)),
                       static_cast<float>(atom_getfloat(av + 2)));
}

void hx_scene(HXMaxObject *x, long n)
{
  if (n <= 0) {
    object_error(&x->ob, "scene number starts from 1");
    return;
  }
  x->engine->setScene(static_cast<int>(n - 1));
}

// ---- attributes ----

t_symbol *attrName(void *attr)
{
  return static_cast<t_symbol *>(object_method(attr, gensym("getname")));
}

// The engine side of every setter; info: write the value into the settings.
t_max_err applyAttr(HXMaxObject *x, const std::string &n, long ac, t_atom *av, bool info)
{
  // Callers hold the critical region and have checked the engine. List attributes come first in
  // the chain; the test for a number then guards the scalar branches after it. A branch sets
  // changed only when there is something to store, so setting the same value again mostly writes
  // nothing.
  Sorvex &e = *x->engine;
  const bool num = ac >= 1 && isNumber(av);
  const long l = num ? atom_getlong(av) : 0;
  const double f = num ? atom_getfloat(av) : 0.0;
  const char *infoKey = n.c_str();
  bool changed = false, handled = true;
  if (n == "expectedspeed") {
    if (ac != 4) {
      object_error(&x->ob, "wrong number of inputs");
      return MAX_ERR_GENERIC;
    }
    float s[4];
    for (int k = 0; k < 4; ++k)
      s[k] = isNumber(av + k) ? static_cast<float>(atom_getfloat(av + k)) : 0.0f;
    e.setExpectedSpeed(s[0], s[1], s[2], s[3]);
    changed = true;
  } else if (n == "likelihoodth") {
    // Count and types are checked first, so a refused list changes no threshold. Thresholds lie at
    // or below 0: -3 is kept, while 0.5 is replaced by -10.
    if (ac > e.phraseCount)
      return MAX_ERR_GENERIC;
    for (long i = 0; i < ac; ++i)
      if (!isNumber(av + i))
        return MAX_ERR_GENERIC;
    for (long i = 0; i < ac; ++i) {
      const float v = static_cast<float>(atom_getfloat(av + i));
      e.phrase(static_cast<int>(i)).likelihoodThreshold = v <= 0.0f ? v : -10.0f;
    }
    changed = true;
  } else if (n == "weights") {
    for (long i = 0; i < ac; ++i)
      if (!isNumber(av + i))
        return MAX_ERR_GENERIC;
    hx_setWeights(x, ac, av);
    changed = ac > 0;
  } else if (n == "minmax" || n == "setminmax") {
    if (ac < 3)
      return MAX_ERR_GENERIC;
    // Works in triples of channel, minimum and maximum. An incomplete rest is ignored: seven atoms
    // set two channels.
    for (long i = 0; i + 2 < ac; i += 3)
      hx_minmaxTriple(x, av + i);
    // Alternative names store their value under the main key, so the settings track has one entry
    // for it.
    infoKey = "minmax";
    changed = true;
  } else if (!num) {
    return MAX_ERR_GENERIC; // a scalar needs a number
  } else if (n == "autorestart") {
    if ((changed = l != e.autoRestart))
      e.setAutoRestart(static_cast<int>(l));
  } else if (n == "autorestartlimit") {
    const int v = l < 0 ? 0 : static_cast<int>(l);
    if ((changed = v != e.autoRestartLimit))
      e.autoRestartLimit = v;
  } else if (n == "beginning") {
    if ((changed = l != e.beginning))
      e.setBeginning(static_cast<int>(l));
  } else if (n == "channels") {
    hx_setChannels(x, static_cast<int>(l));
    // hx_setChannels writes the channel count into the settings itself.
    info = false;
  } else if (n == "forwardonly" || n == "forward") {
    if ((changed = (l != 0) != e.forwardOnly))
      e.setForwardOnly(l != 0);
    infoKey = "forwardonly";
  } else if (n == "loop") {
    if ((changed = (l != 0) != e.loop))
      e.setLoop(l != 0);
  } else if (n == "frameperiod" || n == "framerate") {
    if (n == "framerate")
      object_warn(&x->ob, "attribute framerate is obsolete, use frameperiod instead.");
    // Below 1 ms the period would make the time roundings divide by zero.
    const float v = static_cast<float>(f < 1.0 ? 1.0 : f);
    if ((changed = v != e.framePeriod))
      hx_setFramePeriod(x, v);
    infoKey = "frameperiod";
  } else if (n == "freezelikelihoodamount") {
    if (l < 0) {
      object_error(&x->ob, "freezelikelihoodamount can't be negative");
      return MAX_ERR_GENERIC;
    }
    if ((changed = l != e.freezeAmount))
      e.freezeAmount = static_cast<int>(l);
  } else if (n == "likelihoodcontrast") {
    if ((changed = static_cast<float>(f) != e.likelihoodContrast))
      e.setLikelihoodContrast(static_cast<float>(f));
  } else if (n == "likelihoodwindow") {
    if ((changed = l != e.likelihoodWindow || e.likelihoodWindowIsPercent))
      e.setLikelihoodWindow(static_cast<int>(l));
  } else if (n == "maxframes") {
    if (l != x->maxFrames)
      hx_setMaxFrames(x, l < 1 ? 1 : l);
    changed = true;
  } else if (n == "maxchannels") {
    if ((changed = l != e.maxChannels))
      hx_setMaxChannels(x, static_cast<int>(l));
  } else if (n == "maxphrases") {
    const int v = l <= 0 ? 1 : static_cast<int>(l);
    if (v != e.phraseCount)
      hx_setMaxPhrases(x, v);
    // hx_setMaxPhrases already writes all settings, which the newly added buffers need anyway.
    info = false;
  } else if (n == "metric") {
    if ((changed = l != e.metric))
      e.setMetric(static_cast<int>(l));
  } else if (n == "normalization") {
    if ((changed = (l != 0) != e.normalization))
      e.setNormalization(l != 0);
  } else if (n == "markeroffset" || n == "preroll") {
    if ((changed = l != e.markerOffset))
      e.setMarkerOffset(static_cast<int>(l));
    infoKey = "markeroffset";
  } else if (n == "scene") {
    // Selecting a scene applies its start row even when it is the current one.
    hx_scene(x, l);
    changed = true;
  } else if (n == "smoothingspeed") {
    if ((changed = l != e.smoothingSpeed))
      e.setSmoothingSpeed(static_cast<int>(l));
  } else if (n == "tolerance") {
    if ((changed = static_cast<float>(f) != e.tolerance))
      e.setTolerance(static_cast<float>(f));
  } else if (n == "viterbi") {
    if ((changed = (l != 0) != e.viterbi))
      e.setViterbi(l != 0);
  } else if (n == "window") {
    if ((changed = l != e.window))
      e.setWindowSize(static_cast<int>(l));
  } else {
    handled = false;
  }
  // hx_applyInfoKey passes info as false: its value came from the settings, so storing it again
  // would be pointless.
  if (changed && info)
    hx_deferInfoUpdate(x, infoKey);
  return handled ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

t_max_err hx_setAttr(HXMaxObject *x, void *attr, long ac, t_atom *av)
{
  // Validity is tested before the region is entered, so a setter is refused at once while the
  // container is unusable. The flag is atomic for such reads.
  if (!x->dataValid) {
    object_error(&x->ob, "%s", kDataError);
    return MAX_ERR_GENERIC;
  }
  if (!x->engine)
    return MAX_ERR_GENERIC;
  t_symbol *name = attrName(attr);
  Region region(x);
  return applyAttr(x, name ? name->s_name : "", ac, av, true);
}

t_max_err hx_setEngineAttr(HXMaxObject *x, void *attr, long ac, t_atom *av)
{
  return hx_setAttr(x, attr, ac, av);
}

// Room for n atoms in the caller's array, or a new one.
bool atomRoom(long n, long *ac, t_atom **av)
{
  // A caller's array that is too large gets its count cut to n; one that is too small keeps its
  // count, so getters must write *ac atoms and not n. Wanting 4, a caller with 10 gets 4 and a
  // caller with 2 gets 2. A new array has at least one atom, even for n = 0.
  if (*ac > 0 && *av) {
    if (*ac > n)
      *ac = n;
    return true;
  }
  *av = reinterpret_cast<t_atom *>(
      sysmem_newptrclear(static_cast<t_ptr_size>(sizeof(t_atom) * static_cast<size_t>(n ? n : 1))));
  if (!*av) {
    *ac = 0;
    return false;
  }
  *ac = n;
  return true;
}

// Reads a value by the attribute's name. The name is looked up in the list of known ones before
// memory is taken, so an unknown name returns -1 and leaves the caller's array alone; -2 means no
// engine and -4 no memory.
t_max_err hx_getAttr(HXMaxObject *x, void *attr, long *ac, t_atom **av)
{
  if (!x->engine)
    return -2;
  t_symbol *s = attrName(attr);
  const std::string n = s ? s->s_name : "";
  Region region(x);
  const Sorvex &e = *x->engine;
  const long c = e.channels;
  // The number of atoms follows the present engine: one per phrase, one per channel, or three per
  // channel for minmax.
  long need = 1;
  if (n == "expectedspeed")
    need = 4;
  else if (n == "likelihoodth")
    need = e.phraseCount;
  else if (n == "minmax")
    need = 3 * c;
  else if (n == "weights")
    need = c;
  const std::vector<std::string> known = {"autorestart",
                                          "autorestartlimit",
                                          "beginning",
                                          "forwardonly",
                                          "loop",
                                          "freezelikelihoodamount",
                                          "likelihoodwindow",
                                          "metric",
                                          "smoothingspeed",
                                          "viterbi",
                                          "window",
                                          "likelihoodcontrast",
                                          "tolerance",
                                          "normalization",
                                          "markeroffset",
                                          "preroll",
                                          "scene",
                                          "expectedspeed",
                                          "likelihoodth",
                                          "weights",
                                          "minmax"};
  bool found = false;
  for (const std::string &k : known)
    found = found || k == n;
  if (!found)
    return -1;
  if (!atomRoom(need, ac, av))
    return -4;
  t_atom *a = *av;
  // May be less than need when the caller brought a small array, so the loops below stop at room.
  const long room = *ac;
  if (n == "expectedspeed") {
    for (long k = 0; k < room; ++k)
      atom_setfloat(a + k, e.expectedSpeed[k]);
  } else if (n == "likelihoodth") {
    for (long k = 0; k < room; ++k)
      atom_setfloat(a + k, e.phrase(static_cast<int>(k)).likelihoodThreshold);
  } else if (n == "weights") {
    for (long k = 0; k < room; ++k)
      atom_setfloat(a + k, e.weights[static_cast<size_t>(k)]);
  } else if (n == "minmax") {
    // The second condition is the one that counts: a triple is written only when it fits whole, so
    // room for seven atoms gives two triples.
    for (long k = 0; k + 2 < room + 2 && 3 * k + 2 < room; ++k) {
      atom_setlong(a + 3 * k, k + 1);
      atom_setfloat(a + 3 * k + 1, e.minimum[static_cast<size_t>(k)]);
      atom_setfloat(a + 3 * k + 2, e.maximum[static_cast<size_t>(k)]);
    }
  } else if (n == "likelihoodcontrast") {
    atom_setfloat(a, e.likelihoodContrast);
  } else if (n == "tolerance") {
    atom_setfloat(a, e.tolerance);
  } else {
    long v = 0;
    if (n == "autorestart")
      v = e.autoRestart;
    else if (n == "autorestartlimit")
      v = e.autoRestartLimit;
    else if (n == "beginning")
      v = e.beginning;
    else if (n == "forwardonly")
      v = e.forwardOnly;
    else if (n == "loop")
      v = e.loop;
    else if (n == "freezelikelihoodamount")
      v = e.freezeAmount;
    else if (n == "likelihoodwindow")
      v = e.likelihoodWindow;
    else if (n == "metric")
      v = e.metric;
    else if (n == "smoothingspeed")
      v = e.smoothingSpeed;
    else if (n == "viterbi")
      v = e.viterbi;
    else if (n == "window")
      v = e.window;
    else if (n == "normalization")
      v = e.normalization ? 1 : 0;
    else if (n == "markeroffset" || n == "preroll")
      v = e.markerOffset;
    else if (n == "scene")
      v = e.scene + 1;
    atom_setlong(a, v);
  }
  return MAX_ERR_NONE;
}

t_max_err hx_getSizeAttr(HXMaxObject *x, void *attr, long *ac, t_atom **av)
{
  if (!x->engine)
    return -2;
  t_symbol *s = attrName(attr);
  const std::string n = s ? s->s_name : "";
  const Sorvex &e = *x->engine;
  // The sizes are answered here because hx_getAttr does not know them; framerate returns the same
  // period as frameperiod.
  if (n != "channels" && n != "framerate" && n != "frameperiod" && n != "maxchannels" &&
      n != "maxframes" && n != "maxphrases")
    return -1;
  if (!atomRoom(1, ac, av))
    return -4;
  if (n == "channels")
    atom_setlong(*av, e.channels);
  else if (n == "framerate" || n == "frameperiod")
    atom_setfloat(*av, e.framePeriod);
  else if (n == "maxchannels")
    atom_setlong(*av, e.maxChannels);
  else if (n == "maxframes")
    atom_setlong(*av, x->maxFrames);
  else
    atom_setlong(*av, e.phraseCount);
  return MAX_ERR_NONE;
}

void hx_phrasenameArgs(HXMaxObject *x, long ac, t_atom *av);

t_max_err hx_setName(HXMaxObject *x, void *, long ac, t_atom *av)
{
  if (x->legacyReading) {
    hx_phrasenameArgs(x, ac, av);
    return MAX_ERR_NONE;
  }
  if (!x->dataValid) {
    object_error(&x->ob, "%s", kDataError);
    return MAX_ERR_GENERIC;
  }
  // During creation the name is already bound, and a value that is not a symbol is ignored without
  // a message.
  if (x->inCreation || ac < 1 || atom_gettype(av) != A_SYM)
    return MAX_ERR_NONE;
  t_symbol *s = atom_getsym(av);
  if (s != x->containerName) {
    {
      Region region(x);
      // Tracks in the slots belong to the old container, so they are released before the name
      // points to another one. The slots stay empty until the queued reload binds the new
      // container.
      hx_unbindTracks(x);
      hx_bindContainerName(x, s);
    }
    qelem_front(x->reloadQelem);
  }
  return MAX_ERR_NONE;
}

// Applies one settings entry when it differs from the engine's value.
void hx_applyInfoKey(HXMaxObject *x, KeLoTrkSt *track, int phrase, t_symbol *key)
{
  t_atom a;
  if (!x->engine || !track || !keloTrk_getInfo(track, key, &a))
    return;
  const std::string n = key->s_name;
  Sorvex &e = *x->engine;
  // Stored per phrase, so it goes straight to that phrase and not through applyAttr, which takes a
  // list for all phrases.
  if (n == "likelihoodth") {
    if (phrase >= 0 && phrase < e.phraseCount && isNumber(&a))
      e.phrase(phrase).likelihoodThreshold = static_cast<float>(atom_getfloat(&a));
    return;
  }
  if (n == "expectedspeed" || n == "weights" || n == "minmax") {
    if (atom_gettype(&a) != A_SYM)
      return;
    long ac = 0;
    t_atom *av = nullptr;
    // The packed symbol is split into atoms again. The array is allocated by the call and freed
    // below, also when it turned out empty.
    atom_setparse(&ac, &av, atom_getsym(&a)->s_name);
    if (ac > 0 && av) {
      // Parsing leaves "inf" and "-inf" as symbols, which hx_minmaxTriple would refuse. They
      // become infinities, any other word becomes 0, and integers become floats.
      if (n == "minmax")
        for (long i = 0; i < ac; ++i) {
          if (atom_gettype(av + i) == A_SYM) {
            const std::string w = atom_getsym(av + i)->s_name;
            atom_setfloat(av + i, w == "inf"    ? std::numeric_limits<double>::infinity()
                                  : w == "-inf" ? -std::numeric_limits<double>::infinity()
                                                : 0.0);
          } else {
            atom_setfloat(av + i, atom_getfloat(av + i));
          }
        }
      if (n == "weights")
        hx_setWeights(x, ac, av);
      else
        applyAttr(x, n, ac, av, false);
    }
    if (av)
      sysmem_freeptr(av);
    return;
  }
  if (!isNumber(&a))
    return;
  if (n == "channels") {
    const int v = static_cast<int>(atom_getlong(&a));
    // Written back because the engine may have cut the number: 100 with a maximum of 64 becomes
    // 64.
    if (v != e.channels && hx_setChannels(x, v) == 0)
      hx_updateInfoTrack(x, "channels");
    return;
  }
  if (n == "maxchannels" || n == "maxframes") {
    applyAttr(x, n, 1, &a, false);
    hx_updateInfoTrack(x, n.c_str());
    return;
  }
  if (n == "framerate" || n == "frameperiod") {
    const float v = static_cast<float>(atom_getfloat(&a));
    if (v != e.framePeriod)
      hx_setFramePeriod(x, v < 1.0f ? 1.0f : v);
    // A stored period below 1 ms is raised to 1 here just as in applyAttr, since this path does
    // not pass through that check.
    return;
  }
  applyAttr(x, n, 1, &a, false);
}

// ---- outputs ----

void hx_outputResults(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  if (e.lastLearned < 0 || !x->outputAtoms)
    return;
  // Lists run up to the last learned phrase, so a phrase in between that is not learned still
  // takes its place and positions match phrase numbers. With phrases 1 and 3 learned there are
  // three values.
  const int K = std::min(e.lastLearned + 1, kOutputAtoms);
  t_atom *a = x->outputAtoms;
  // All results share outputAtoms, refilled for each message. With frames of 20 ms a phrase at
  // position 12 gives 240 in "time" and 12 in "frame".
  auto send = [&](void *outlet, const char *sel, auto value) {
    for (int i = 0; i < K; ++i)
      atom_setfloat(a + i, value(static_cast<size_t>(i)));
    outlet_anything(outlet, gensym(sel), static_cast<short>(K), a);
  };
  send(x->followingOutlet, "time",
       [&](size_t i) { return static_cast<double>(e.position[i]) * e.framePeriod; });
  send(x->followingOutlet, "timenorm", [&](size_t i) { return e.positionNorm[i]; });
  send(x->followingOutlet, "frame", [&](size_t i) { return static_cast<double>(e.position[i]); });
  send(x->followingOutlet, "speed", [&](size_t i) { return e.speed[i]; });
  send(x->recognitionOutlet, "likelihood", [&](size_t i) { return e.likelihood[i]; });
  send(x->recognitionOutlet, "likelihoodnorm", [&](size_t i) { return e.likelihoodNorm[i]; });
  atom_setfloat(a, e.likeliest + 1);
  outlet_anything(x->recognitionOutlet, gensym("likeliest"), 1, a);
  // Sends the learned frame each phrase has reached: the phrase number, then one value per
  // channel. One atom is set aside for the number, hence the limit of kOutputAtoms - 1 channels.
  if (x->alignedDataOutput)
    for (int i = 0; i <= e.lastLearned; ++i) {
      const HXPhrase &p = e.phrase(i);
      if (!p.learned || p.frameCount <= 0)
        continue;
      const int pos = std::min(std::max(e.position[static_cast<size_t>(i)], 0), p.frameCount - 1);
      const int c = std::min(e.channels, kOutputAtoms - 1);
      atom_setlong(a, i + 1);
      for (int k = 0; k < c; ++k)
        atom_setfloat(a + 1 + k, p.data[static_cast<size_t>(pos) * e.channels + k]);
      outlet_anything(x->dumpOutlet, gensym("aligneddata"), static_cast<short>(c + 1), a);
    }
}

void outDump(HXMaxObject *x, std::vector<t_atom> items)
{
  outlet_anything(x->dumpOutlet, gensym("dump"), static_cast<short>(items.size()), items.data());
}

t_atom symA(const char *s)
{
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}
t_atom longA(long v)
{
  t_atom a;
  atom_setlong(&a, v);
  return a;
}
t_atom floatA(double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

// ---- messages ----

bool valid(HXMaxObject *x)
{
  // The guard at the start of most messages. The flag comes first, as it can be read without the
  // region; a container that cannot be bound keeps the engine from being used.
  if (!x->dataValid || !x->engine) {
    object_error(&x->ob, "%s", kDataError);
    return false;
  }
  return true;
}

void hx_dumpminmax(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  const Sorvex &e = *x->engine;
  for (int k = 0; k < e.channels; ++k)
    outDump(x,
            {symA("minmax"), longA(k + 1), symA(e.channelNames[static_cast<size_t>(k)].c_str()),
             floatA(e.minimum[static_cast<size_t>(k)]), floatA(e.maximum[static_cast<size_t>(k)])});
}

void hx_dump(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  const Sorvex &e = *x->engine;
  outDump(x, {symA("maxphrases"), longA(e.phraseCount)});
  outDump(x, {symA("channels"), longA(e.channels)});
  outDump(x, {symA("maxframes"), longA(e.maxFrames)});
  outDump(x, {symA("tolerance"), floatA(e.tolerance)});
  outDump(x, {symA("autorestart"), longA(e.autoRestart)});
  outDump(x, {symA("scene"), longA(e.scene + 1)});
  outDump(x, {symA("markeroffset"), longA(e.markerOffset)});
  outDump(x, {symA("autorestartlimit"), longA(e.autoRestartLimit)});
  // The window is set either in frames or as a share of the phrase; the dump names the form in
  // use, so sending it back sets the same form.
  if (e.likelihoodWindowIsPercent)
    outDump(x, {symA("likelihoodwindownorm"), floatA(e.likelihoodWindowPercent)});
  else
    outDump(x, {symA("likelihoodwindow"), longA(e.likelihoodWindow)});
  outDump(x, {symA("smoothingspeed"), longA(e.smoothingSpeed)});
  outDump(x, {symA("beginning"), longA(e.beginning)});
  outDump(x, {symA("metric"), longA(e.metric)});
  outDump(x, {symA("forwardonly"), longA(e.forwardOnly)});
  outDump(x, {symA("viterbi"), longA(e.viterbi)});
  outDump(x, {symA("likelihoodcontrast"), floatA(e.likelihoodContrast)});
  std::vector<t_atom> w{symA("weights")};
  for (int k = 0; k < e.channels; ++k)
    w.push_back(floatA(e.weights[static_cast<size_t>(k)]));
  outDump(x, w);
  std::vector<t_atom> th{symA("likelihoodth")};
  // Stops at the last learned phrase, unlike the attribute getter, which lists all phrases.
  for (int i = 0; i <= e.lastLearned; ++i)
    th.push_back(floatA(e.phrase(i).likelihoodThreshold));
  outDump(x, th);
  outDump(x, {symA("freezelikelihoodamount"), longA(e.freezeAmount)});
  std::vector<t_atom> es{symA("expectedspeed")};
  for (float v : e.expectedSpeed)
    es.push_back(floatA(v));
  outDump(x, es);
  outDump(x, {symA("window"), longA(e.window)});
  outDump(x, {symA("frameperiod"), floatA(e.framePeriod)});
  for (int i = 0; i < e.phraseCount; ++i) {
    const HXPhrase &p = e.phrase(i);
    if (p.learned)
      outDump(x, {symA("phrase"), longA(i + 1), symA("frames"), longA(p.frameCount), symA("enable"),
                  longA(p.enabled ? 1 : 0), symA("phrasename"), symA(p.name.c_str())});
  }
  for (int k = 0; k < e.channels; ++k)
    outDump(x,
            {symA("minmax"), longA(k + 1), symA(e.channelNames[static_cast<size_t>(k)].c_str()),
             floatA(e.minimum[static_cast<size_t>(k)]), floatA(e.maximum[static_cast<size_t>(k)])});
}

void hx_bang(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  hx_outputResults(x);
}

void hx_phrasenameArgs(HXMaxObject *x, long ac, t_atom *av)
{
  const char *usage = "usage: phrasename <int:phrase index> <symbol: the label>";
  // The leading digit in each message tells which of the three checks failed. An index outside the
  // phrases is ignored silently. The caller holds the region, except that validity was checked
  // before.
  if (ac != 2) {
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
  const long i = atom_getlong(av);
  if (i >= 1 && i <= x->engine->phraseCount)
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
  if (ac != 3) {
    object_error(&x->ob, "minmax usage: 'minmax' <int:channel_index> <float:min> <float:max> \n");
    return;
  }
  hx_minmaxTriple(x, av);
  hx_deferInfoUpdate(x, "minmax");
}

void hx_getaligndata(HXMaxObject *x, long n)
{
  if (!valid(x))
    return;
  x->alignedDataOutput = n != 0;
}

void hx_autotimetag(HXMaxObject *x, long n)
{
  if (!valid(x))
    return;
  Region region(x);
  // When on, the first number of each list is a time stamp, so hx_list expects one number more
  // than there are channels.
  x->engine->timeTagged = n != 0;
}

void hx_play(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  // Without a numeric argument the engine gets -1 in place of a speed.
  x->engine->play(ac >= 1 && isNumber(av) ? static_cast<float>(atom_getfloat(av)) : -1.0f);
}

// Shared by stop, clear, batchprocess and the automatic end in hx_list. It also puts each phrase
// back to its start, and clears endReached so that the next list does not stop the following
// again.
void stopFollowing(HXMaxObject *x)
{
  Sorvex &e = *x->engine;
  e.setFollowing(0);
  e.playing = false;
  for (int i = 0; i < e.phraseCount; ++i)
    e.restartPhrase(i);
  e.endReached = false;
}

void hx_stop(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  stopFollowing(x);
}

void hx_pause(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  // Following and learning keep their state; hx_feedObservation just drops incoming frames until
  // resume.
  x->engine->paused = true;
}

void hx_resume(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  x->engine->paused = false;
}

void hx_nextscene(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  x->engine->applySceneTransition();
}

void hx_sceneenable(HXMaxObject *x, long n)
{
  if (!valid(x))
    return;
  Region region(x);
  x->engine->scenesEnabled = n > 0;
}

void hx_enable(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  // All arguments are checked before anything is changed, so a wrong one leaves the enabled
  // phrases as they were.
  for (long i = 0; i < ac; ++i)
    if (!isNumber(av + i)) {
      object_error(&x->ob, "enable: invalid arguments");
      return;
    }
  Region region(x);
  std::vector<int> v;
  // Phrase numbers become zero-based, so "enable 3" passes 2 and "enable -1" passes -2.
  for (long i = 0; i < ac && i < 1024; ++i)
    v.push_back(static_cast<int>(atom_getlong(av + i)) - 1);
  // No argument at all is treated like "enable -1".
  if (v.empty()) {
    const int none = -2;
    x->engine->setEnabledPhrases(&none, 1);
    return;
  }
  if (v.size() == 1 && v[0] == -2)
    v[0] = -2; // "enable -1": every phrase off
  x->engine->setEnabledPhrases(v.data(), static_cast<int>(v.size()));
}

void hx_enableone(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  if (ac != 2 || !isNumber(av) || !isNumber(av + 1)) {
    object_error(&x->ob, "usage: enableone <int:phraseindex> <int:on/off>");
    return;
  }
  Region region(x);
  x->engine->enablePhrase(static_cast<int>(atom_getlong(av)) - 1, atom_getlong(av + 1) != 0);
}

void hx_transition(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  if (ac != 4) {
    object_error(&x->ob, "'transition' wants four arguments");
    return;
  }
  for (long i = 0; i < 4; ++i)
    if (!isNumber(av + i)) {
      object_error(&x->ob, "'transition': all args must be numbers");
      return;
    }
  Region region(x);
  x->engine->setTransition(
      static_cast<int>(atom_getlong(av)) - 1, static_cast<int>(atom_getlong(av + 1)),
      static_cast<int>(atom_getlong(av + 2)), static_cast<float>(atom_getlong(av + 3)));
}

// -- learning and following --

void hx_clearWarpingView(HXMaxObject *x, int i)
{
  // Does nothing while the recording is off, so a view recorded earlier stays visible.
  // hx_warpingview clears before it switches off for this reason.
  if (!x->warpingViewOn || i < 0 || i >= x->slotCapacity)
    return;
  KeLoTrkSt *t = slotOf(x, i, SLOT_WARPING);
  if (!t)
    return;
  SelfChange self(x);
  keloTrk_clear(t);
  keloTrk_changed(t);
}

void hx_clearAllWarpingViews(HXMaxObject *x)
{
  for (int i = 0; i < x->engine->phraseCount; ++i)
    hx_clearWarpingView(x, i);
}

// The engine writes probabilities straight into the track memory, but the container goes by the
// track's own size. This brings that size in line with the learned frames: with 120 frames an
// empty track grows by 120, and one of 200 loses its last 80. Phrases after the last learned one
// get size 0.
void hx_updateProbabilitySizes(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  SelfChange self(x);
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *p = slotOf(x, i, SLOT_PROBABILITY);
    if (!p)
      continue;
    const int want = i <= e.lastLearned ? std::min(e.phrase(i).frameCount, p->maxSize) : 0;
    if (p->size == want)
      continue;
    if (p->size < want)
      keloTrk_insert(p, -1, want - p->size, 0.0);
    else
      keloTrk_remove(p, want, p->size - want, 0.0);
    keloTrk_changed(p);
  }
}

// Empties what was recorded for one phrase; the engine's side has to be cleared by the caller.
// Markers stay when keepMarkers is set, which lets a phrase be learned again under existing
// markers.
void clearPhraseTracks(HXMaxObject *x, int i)
{
  if (i < 0 || i >= x->slotCapacity)
    return;
  SelfChange self(x);
  for (int s : {SLOT_DATA, SLOT_REGIONS, SLOT_MARKERS}) {
    if (s == SLOT_MARKERS && x->keepMarkers)
      continue;
    KeLoTrkSt *t = slotOf(x, i, s);
    if (t) {
      keloTrk_clear(t);
      keloTrk_changed(t);
    }
  }
  if (x->batchTracksExist)
    for (const char *n : {"recognition", "indexes", "likelihoods"})
      forEachBuffer(x->containerRef, trackIndex(x->containerRef, n), [&](KeLoTrkSt *t, int b) {
        // forEachBuffer visits all buffers, so the ones that belong to other phrases are passed
        // over here.
        if (b == i) {
          keloTrk_clear(t);
          keloTrk_changed(t);
        }
      });
}

// What the engine has dropped, so that hx_clear can empty the matching tracks.
enum Cleared { CLEARED_NONE, CLEARED_ALL, CLEARED_ONE, CLEARED_NAMED };

// The clearing step of "clear"; phrase receives the one phrase cleared.
Cleared hx_clearPhrases(HXMaxObject *x, long ac, t_atom *av, int *phrase, int *example,
                        std::string *name)
{
  Sorvex &e = *x->engine;
  *phrase = 0;
  *example = 0;
  // 0 stands for all phrases, and 1 up to the phrase count for a single one. Other numbers are
  // reported and nothing is cleared.
  auto clearNumber = [&](const t_atom *a) {
    const long k = atom_getlong(a);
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
    *example = static_cast<int>(atom_getlong(av + 1));
  if (isNumber(av))
    return clearNumber(av);
  // A name alone is accepted, or a name with a non-zero number behind it. The number itself
  // selects nothing further here.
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
  // Refused because the phrase being learned would lose its track content while lists are still
  // being appended to it.
  if (e.learning) {
    object_warn(&x->ob, "stop the learning before clear");
    return;
  }
  int phrase = 0, example = 0;
  std::string name;
  // The engine forgets first, then the tracks are emptied to match. The tracks are written under
  // SelfChange, so no listener would carry the change to the engine.
  const Cleared c = hx_clearPhrases(x, ac, av, &phrase, &example, &name);
  if (c == CLEARED_ALL) {
    stopFollowing(x);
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
    // Clearing everything also returns the container to one buffer. This comes last because it
    // rebinds all slots.
    if (e.phraseCount != 1)
      hx_setMaxPhrases(x, 1);
  } else if (c == CLEARED_ONE) {
    clearPhraseTracks(x, phrase);
  } else if (c == CLEARED_NAMED) {
    // The engine has already emptied the named phrases, so they are recognised by their name
    // together with a frame count of 0.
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
  // When the container refuses the replacement the slot is left as it was and null is returned;
  // otherwise the slot holds the new track and listens to it.
  void *k = x->containerRef;
  const int idx = trackIndex(k, track);
  SelfChange self(x);
  if (kelo_replaceTrack(k, b, idx, capacity, cols, rows, 0, timeTagged, 0, 0) < 0)
    return nullptr;
  return refreshSlot(x, b, slot, idx);
}

void connect(HXMaxObject *x, int b)
{
  KeLoTrkSt *d = slotOf(x, b, SLOT_DATA), *p = slotOf(x, b, SLOT_PROBABILITY);
  if (!d || !p)
    return;
  // Gives the engine the present addresses and must follow any replacement of these two tracks.
  // The smaller capacity counts, because the engine writes to both at the same index.
  x->engine->connectPhrase(d->mxData, p->mxData, d->size,
                           d->mxData ? std::min(d->maxSize, p->maxSize) : 0, b);
}

// Takes the phrase number counted from 1. Old content is cleared, data and probability are
// exchanged for tracks of maxFrames capacity, then the engine is connected to them and starts.
// With 100000 frames of 20 ms there is room for about 33 minutes.
void hx_startLearning(HXMaxObject *x, int phrase)
{
  const int b = phrase - 1;
  Sorvex &e = *x->engine;
  e.clearPhrase(b);
  clearPhraseTracks(x, b);
  KeLoTrkSt *d = slotOf(x, b, SLOT_DATA);
  if (d) {
    // Copied before the replacement, after which d must not be used any more.
    const int cols = d->mxCols, rows = d->mxRows;
    if (KeLoTrkSt *nd =
            replaceSlot(x, b, SLOT_DATA, "data", static_cast<int>(x->maxFrames), cols, rows, 0)) {
      if (KeLoTrkSt *p = replaceSlot(x, b, SLOT_PROBABILITY, "probability", nd->maxSize, 1, 1, 0)) {
        SelfChange self(x);
        keloTrk_setSamplePeriod(p, nd->samplePeriod);
        keloTrk_changed(p);
      }
    }
  }
  connect(x, b);
  e.startLearning(b);
}

// Closes a learning: the data track is cropped from its generous recording size, and warping view
// and probability are remade to fit it. Only then is the engine connected and stopped, so it
// finishes on the final tracks and not on memory that was replaced.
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
  KeLoTrkSt *d = refreshSlot(x, b, SLOT_DATA, trackIndex(k, "data"));
  if (d) {
    replaceSlot(x, b, SLOT_WARPING, "warpingview", 4 * d->maxSize, d->mxCols, d->mxRows, 1);
    if (KeLoTrkSt *p = replaceSlot(x, b, SLOT_PROBABILITY, "probability", d->maxSize, 1, 1, 0)) {
      SelfChange self(x);
      keloTrk_setSamplePeriod(p, d->samplePeriod);
      keloTrk_changed(p);
    }
  }
  connect(x, b);
  e.stopLearning();
}

void hx_learn(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  Sorvex &e = *x->engine;
  // A running learning is closed before the argument is looked at, so a wrong message ends it as
  // well.
  if (e.learning)
    hx_stopLearning(x);
  if (ac != 1 || !isNumber(av)) {
    object_error(&x->ob, "learn message error. syntax: learn int:phrase_index");
    return;
  }
  // The full value: a large number is not wrapped into a small one.
  const double v = atom_getfloat(av);
  if (v < 0) {
    object_error(&x->ob, "phrase index must be greater or equal to 1");
    return;
  }
  if (v > 32767) {
    object_error(&x->ob, "learn message error. syntax: learn int:phrase_index");
    return;
  }
  const int phrase = static_cast<int>(v);
  // "learn 0" is the way to stop learning without starting another phrase.
  if (phrase == 0)
    return;
  // Learning a phrase beyond the last one enlarges the container first. When that does not reach
  // the wanted number, hx_setMaxPhrases has already reported it.
  if (phrase > e.phraseCount && hx_setMaxPhrases(x, phrase) < phrase)
    return;
  hx_startLearning(x, phrase);
  if (x->editorBox)
    editorDefer(x, "bufferindex", {longA(phrase)});
}

void hx_setFollowing(HXMaxObject *x)
{
  Sorvex &e = *x->engine;
  hx_clearAllWarpingViews(x);
  e.playing = false;
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *d = slotOf(x, i, SLOT_DATA);
    const int n = d ? std::min(d->size, e.phrase(i).capacity) : 0;
    // Lengths are taken from the tracks and not from the engine, so data that reached the
    // container by another way can be followed. The phrase being learned is left out because its
    // length is still changing.
    if (n >= 1 && !(e.learning && e.learnIndex == i)) {
      e.phrase(i).frameCount = n;
      e.phrase(i).learned = true;
      e.phrase(i).regions.setLastIndex(n);
    } else if (!(e.learning && e.learnIndex == i)) {
      e.phrase(i).learned = false;
    }
  }
  e.updateLastLearned();
  e.setFollowing(1);
}

void hx_follow(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  hx_setFollowing(x);
}

void hx_restartall(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  x->engine->restartAll();
  hx_clearAllWarpingViews(x);
}

void hx_restart(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  // Handled before the region is entered, since hx_restartall does its own check and locking.
  if (ac == 0 || (ac == 1 && isNumber(av) && atom_getlong(av) == 0)) {
    hx_restartall(x);
    return;
  }
  if (ac != 1 || !isNumber(av))
    return;
  Region region(x);
  const long p = atom_getlong(av);
  x->engine->restartPhrase(static_cast<int>(p - 1));
  if (p >= 1 && p <= x->engine->phraseCount)
    hx_clearWarpingView(x, static_cast<int>(p - 1));
}

// Does not ask for valid data, because it is the way out of a container that cannot be used.
// Tracks and content are removed, a fresh engine with one phrase and two channels is built, and
// the standard tracks are made anew.
void hx_reset(HXMaxObject *x, t_symbol *, long, t_atom *)
{
  Region region(x);
  void *k = x->containerRef;
  if (!k)
    return;
  {
    SelfChange self(x);
    hx_unbindTracks(x);
    kelo_clearContainer(k);
    // From the end, so the remaining indexes stay right while tracks disappear.
    for (int t = kelo_getNumTracks(k) - 1; t >= 0; --t)
      kelo_removeTrack(k, t);
  }
  hx_buildEngine(x, 1, 2, 256);
  // Set after the engine was built, so both the object and the engine need the value.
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
  for (int k = 0; k < e.channels; ++k)
    if (k < ac && atom_gettype(av + k) == A_SYM)
      names[static_cast<size_t>(k)] = atom_getsym(av + k)->s_name;
  e.setChannelNames(names.data(), static_cast<int>(ac));
  SelfChange self(x);
  // The engine already has the names, and setColumnNames copies them from there to the data track.
  setColumnNames(x, x->containerRef, trackIndex(x->containerRef, "data"),
                 std::min(e.channels, 1024));
}

void hx_likelihoodwindownorm(HXMaxObject *x, double v)
{
  if (!valid(x))
    return;
  Region region(x);
  x->engine->setLikelihoodWindowNorm(static_cast<float>(v));
  hx_updateInfoTrack(x, "likelihoodwindow");
}

void hx_feedObservation(HXMaxObject *x, int n)
{
  Sorvex &e = *x->engine;
  if (e.paused)
    return;
  // While following, a frame is passed on only if at least one phrase qualifies. While learning,
  // each frame is recorded.
  if (e.following && !e.learning) {
    bool any = false;
    for (int i = 0; i < e.phraseCount && !any; ++i)
      any = e.qualifies(i);
    if (!any)
      return;
  }
  e.addObservation(x->inputFrame, n, e.normalization);
}

void hx_list(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  // Checked in the region: another thread may rebuild the engine.
  Region region(x);
  if (!valid(x))
    return;
  // One input frame, start to end: fit the channel count, reserve a frame in the data track when
  // learning, hand the numbers to the engine, commit the frame, then send results. The reference
  // stays good through hx_setChannels, which rebinds tracks but keeps the engine.
  Sorvex &e = *x->engine;
  if (!e.learning && !e.following)
    return;
  const int tt = e.timeTagged ? 1 : 0;
  const int L = static_cast<int>(ac);
  // As long as nothing is learned the first list decides the channel count: six numbers with a
  // time stamp give five channels. Once a phrase has frames the count is fixed, even while that
  // first phrase is still being learned.
  if (L != e.channels + tt && e.lastLearned < 0 && L - tt >= 1) {
    bool anyFrames = false;
    for (int i = 0; i < e.phraseCount; ++i)
      anyFrames = anyFrames || e.phrase(i).frameCount > 0;
    if (!anyFrames && hx_setChannels(x, L - tt) == 0)
      hx_updateInfoTrack(x, "channels");
    if (!x->dataValid)
      return;
  }
  KeLoTrkSt *appended = nullptr;
  if (e.learning && e.learnIndex < x->slotCapacity) {
    // The frame is reserved before the engine runs, as the engine writes into the track memory,
    // and announced with keloTrk_changed only after the values are in. When the track is full
    // nothing is reserved and nothing is announced.
    KeLoTrkSt *d = slotOf(x, e.learnIndex, SLOT_DATA);
    SelfChange self(x);
    if (d && keloTrk_insert(d, -1, 1, 0.0) == 1)
      appended = d;
  }
  if (L > x->inputCapacity) {
    // Longer than the input frame can hold: refused whole.
    x->client->error("Incoming list has length=" + std::to_string(L - tt) + " but hx has " +
                     std::to_string(e.channels) +
                     " channels. Do a 'clear' and restart the learning");
  } else {
    // An atom that is not a number counts as 0, so the other channels keep their places.
    for (int i = 0; i < L; ++i)
      x->inputFrame[i] = isNumber(av + i) ? static_cast<float>(atom_getfloat(av + i)) : 0.0f;
    hx_feedObservation(x, L);
  }
  // The engine only raises a flag at the end of a phrase; the stop is done here, and no results
  // are sent for this frame.
  if (e.endReached)
    stopFollowing(x);
  if (appended) {
    SelfChange self(x);
    keloTrk_changed(appended);
  }
  if (e.following) {
    hx_outputResults(x);
    hx_outputPassedMarkers(x);
    hx_recordWarpingView(x);
    if (x->editorBox)
      hx_updateEditor(x);
  }
  hx_updateProbabilitySizes(x);
}

void hx_int(HXMaxObject *x, long v)
{
  // A single number is a list of one, which suits an object with one channel.
  t_atom a;
  atom_setlong(&a, v);
  hx_list(x, nullptr, 1, &a);
}

void hx_float(HXMaxObject *x, double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  hx_list(x, nullptr, 1, &a);
}

void hx_refer_msg(HXMaxObject *x, t_symbol *s)
{
  if (s)
    hx_refer(x, s, 1, 2, 256);
}

void hx_write(HXMaxObject *x, t_symbol *, long, t_atom *)
{
  object_warn(&x->ob, "write method is obsolete, use writeall instead");
}

// Messages that a replayed file may not send: reading and writing files and
// opening windows stay with the user.
bool refusedInReplay(const std::string &m)
{
  static const char *names[] = {
      "read",     "write",      "writeall",     "readall",     "appendall",    "writedata",
      "readdata", "appenddata", "writemarkers", "readmarkers", "writeregions", "readregions",
      "open",     "popout",     "dblclick",     "refer",       "name"};
  for (const char *n : names)
    if (m == n)
      return true;
  return false;
}

// Replays a text file in which each line is a message to this object, after a warning about the
// old format. The file is chosen in a dialog or given by name; the optional append flag is the
// first argument with the dialog and the second with a name.
void hx_read(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (x->legacyReading) {
    object_error(&x->ob, "read: a file cannot read another file");
    return;
  }
  object_warn(&x->ob,
              "Read method is obsolete (replaced by readall method) and the old text format "
              "is no more supported.");
  object_warn(&x->ob, "Please re-save the content in the new .kelo format with writeall message.");
  long append = 0;
  char name[MAX_PATH_CHARS] = "";
  short path = 0;
  t_fourcc type = 0;
  // The four letters of the file type TEXT packed into one number, first letter highest, to filter
  // the dialog.
  t_fourcc types = (t_fourcc('T') << 24) | (t_fourcc('E') << 16) | (t_fourcc('X') << 8) | 'T';
  if (ac == 0 || (ac == 1 && isNumber(av))) {
    if (ac == 1)
      append = atom_getlong(av);
    if (open_dialog(name, &path, &type, &types, 1) != 0)
      return;
  } else {
    if (atom_gettype(av) != A_SYM) {
      object_error(&x->ob, "Invalid file name");
      return;
    }
    if (ac >= 2 && isNumber(av + 1))
      append = atom_getlong(av + 1);
    strncpy_zero(name, atom_getsym(av)->s_name, MAX_PATH_CHARS);
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
      object_error(&x->ob, "%s - File not found. Make sure path or file preference is correct.",
                   atom_getsym(av)->s_name);
      return;
    }
  }
  char maxName[MAX_PATH_CHARS] = "", full[MAX_PATH_CHARS] = "";
  // Turned into an absolute native path, since the stream below knows nothing of Max path numbers.
  if (path_topathname(path, name, maxName) != 0 ||
      path_nameconform(maxName, full, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0) {
    object_error(&x->ob, "error: %s is not a valid file", name);
    return;
  }
  std::ifstream in(full);
  if (!in) {
    object_error(&x->ob, "error: %s is not a valid file", name);
    return;
  }
  if (append != 1)
    object_method_typed(x, gensym("clear"), 0, nullptr, nullptr);
  // Appended phrases go after the ones learned before the file.
  const int shift = x->engine->lastLearned + 1;
  x->legacyReading = true;
  std::string line;
  while (std::getline(in, line)) {
    // Skips empty lines, including those that hold only a carriage return.
    if (line.size() <= 1)
      continue;
    long lac = 0;
    t_atom *lav = nullptr;
    // The atoms are allocated anew for each line and freed at the end of the loop body.
    atom_setparse(&lac, &lav, line.c_str());
    if (lac > 0 && lav && atom_gettype(lav) == A_SYM) {
      const std::string m = atom_getsym(lav)->s_name;
      if (refusedInReplay(m)) {
        object_error(&x->ob, "read: '%s' in a file is ignored", m.c_str());
      } else {
        if (append == 1 && m == "learn" && lac >= 2 && isNumber(lav + 1) &&
            atom_getlong(lav + 1) != 0)
          atom_setlong(lav + 1, atom_getlong(lav + 1) + shift);
        object_method_typed(x, gensym(m.c_str()), lac - 1, lav + 1, nullptr);
      }
    }
    if (lav)
      sysmem_freeptr(lav);
  }
  x->legacyReading = false;
  outlet_anything(x->dumpOutlet, gensym("readdone"), 0, nullptr);
}

// -- markers and regions --

// The last frame at or before t: -1 when empty or t is before the first frame.
int hx_frameAtTime(const KeLoTrkSt *t, double time)
{
  // Expects time tags in rising order. With tags it makes a guess by proportion and corrects it
  // step by step; without tags the frame follows from the sample rate. hx_setmarker uses the
  // result to find the place for a marker.
  if (!t || t->size <= 0)
    return -1;
  const int N = t->size;
  if (t->timeTags) {
    const double *tt = t->timeTags;
    if (time < tt[0])
      return -1;
    if (time >= tt[N - 1])
      return N - 1;
    // With tags 0, 10, 20, 100 and time 25 the guess is 0, and the second loop moves on to frame
    // 2. A zero span is replaced by 1 to avoid a division by zero.
    int i = static_cast<int>((time - tt[0]) / (tt[N - 1] - tt[0] > 0 ? tt[N - 1] - tt[0] : 1.0) *
                             (N - 1));
    i = std::max(0, std::min(i, N - 1));
    while (i > 0 && tt[i] > time)
      --i;
    // Goes on over equal tags, so of several frames with the same time the last one is returned.
    while (i + 1 < N && tt[i + 1] <= time)
      ++i;
    return i;
  }
  // At 50 frames per second and no offset, 50 ms give 2.5 and so frame 2. Times after the end give
  // the last frame.
  const double f = std::floor((time - t->sampleOffset) * 0.001 * t->sampleRate);
  if (f < 0)
    return -1;
  return static_cast<int>(std::min<double>(f, N - 1));
}

int markerFrame(HXMaxObject *x, const KeLoTrkSt *m, int j)
{
  // Cuts towards zero: a marker at 250 ms with frames of 20 ms belongs to frame 12.
  return static_cast<int>(m->timeTags[j] / static_cast<double>(x->engine->framePeriod));
}

t_symbol *markerLabel(KeLoTrkSt *m, int j)
{
  // A marker without a label gives an empty symbol, so callers can use the result without a null
  // test.
  t_symbol *s = keloTrack_getNonNumericSymbol(m, j);
  return s ? s : gensym("");
}

void hx_outputMarker(HXMaxObject *x, int i, int j)
{
  KeLoTrkSt *m = slotOf(x, i, SLOT_MARKERS);
  t_atom a[4];
  // The message holds phrase number, phrase name, marker label and marker index; the phrase counts
  // from 1, the marker from 0.
  atom_setlong(a, i + 1);
  atom_setsym(a + 1, gensym(x->engine->phrase(i).name.c_str()));
  atom_setsym(a + 2, m ? markerLabel(m, j) : gensym(""));
  atom_setlong(a + 3, j);
  outlet_anything(x->dumpOutlet, gensym("marker"), 4, a);
}

// Moves one phrase to frame a. With report on, the markers passed on the way are sent first, in
// the order of travel. The position left does not count and the one reached does: from 10 to 20 a
// marker at 10 is silent and one at 20 is sent, and the other way round going back.
void hx_jumpTo(HXMaxObject *x, int i, int a, bool report)
{
  Sorvex &e = *x->engine;
  if (i < 0 || i >= e.phraseCount)
    return;
  KeLoTrkSt *m = i < x->slotCapacity ? slotOf(x, i, SLOT_MARKERS) : nullptr;
  if (report && m && m->timeTags) {
    // Read before setPhrasePosition below overwrites it.
    const int c = e.position[static_cast<size_t>(i)];
    if (c < a) {
      for (int j = 0; j < m->size; ++j) {
        const int f = markerFrame(x, m, j);
        if (c < f && f <= a)
          hx_outputMarker(x, i, j);
      }
    } else if (a < c) {
      for (int j = m->size - 1; j >= 0; --j) {
        const int f = markerFrame(x, m, j);
        if (a <= f && f < c)
          hx_outputMarker(x, i, j);
      }
    }
  }
  e.setPhrasePosition(i, a);
}

// The phrase argument: -1 for every phrase.
int phraseArg(HXMaxObject *x, long ac, t_atom *av, int at)
{
  // Phrase numbers become indexes, and 0 becomes -1, the same as a missing argument: both mean all
  // phrases. eachTarget turns that value into a loop.
  if (ac <= at)
    return -1;
  const t_atom *p = av + at;
  if (!isNumber(p)) {
    object_error(&x->ob, "phrase index must be a number");
    return 0;
  }
  const long k = atom_getlong(p);
  if (k < 0 || k > x->engine->phraseCount) {
    object_error(&x->ob, "phrase index must be 0 (all) or in [1, %d]", x->engine->phraseCount);
    return 0;
  }
  return static_cast<int>(k - 1);
}

template <typename F> void eachTarget(HXMaxObject *x, int phrase, F fn)
{
  if (phrase >= 0) {
    fn(phrase);
    return;
  }
  for (int i = 0; i < x->engine->phraseCount; ++i)
    fn(i);
}

enum JumpKind { J_TIME, J_POS, J_FRAME };

void jumpNumber(HXMaxObject *x, long ac, t_atom *av, JumpKind kind, bool report)
{
  if (!valid(x))
    return;
  // Indexed by kind, so the texts must stay in the order of JumpKind.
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
    // Each kind becomes a frame number. With frames of 20 ms, 500 ms give frame 25; in a phrase of
    // 120 frames, position 0.5 gives frame 60.
    if (kind == J_TIME)
      a = static_cast<int>(atom_getfloat(av) / x->engine->framePeriod);
    else if (kind == J_POS)
      a = static_cast<int>(static_cast<float>(x->engine->phrase(i).frameCount) *
                           static_cast<float>(atom_getfloat(av)));
    else
      a = static_cast<int>(atom_getlong(av));
    hx_jumpTo(x, i, a, report);
  });
  // Sent once after all phrases have moved, so the lists show the final positions.
  hx_outputResults(x);
}

void hx_gototime(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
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
  t_symbol *name = atom_getsym(av);
  const int phrase = phraseArg(x, ac, av, 1);
  // A third argument replaces the general marker offset for this jump alone. Both are in frames.
  const int offset = ac >= 3 && isNumber(av + 2) ? static_cast<int>(atom_getlong(av + 2))
                                                 : x->engine->markerOffset;
  eachTarget(x, phrase, [&](int i) {
    const HXPhrase &p = x->engine->phrase(i);
    if (!p.learned && phrase >= 0)
      return;
    KeLoTrkSt *m = i < x->slotCapacity ? slotOf(x, i, SLOT_MARKERS) : nullptr;
    int found = -1;
    if (p.learned && m && m->timeTags)
      for (int j = 0; j < m->size && found < 0; ++j)
        if (markerLabel(m, j) == name && markerFrame(x, m, j) != -1)
          found = j;
    if (found < 0) {
      object_warn(&x->ob, "marker %s does not exist in phrase %d", name->s_name, i + 1);
      return;
    }
    hx_jumpTo(x, i, markerFrame(x, m, found) + offset, report);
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

void markerRelative(HXMaxObject *x, long ac, t_atom *av, MarkerKind kind, bool report)
{
  if (!valid(x))
    return;
  Region region(x);
  const int phrase = phraseArg(x, ac, av, 0);
  const int offset = ac >= 2 && isNumber(av + 1) ? static_cast<int>(atom_getlong(av + 1))
                                                 : x->engine->markerOffset;
  eachTarget(x, phrase, [&](int i) {
    KeLoTrkSt *m = i < x->slotCapacity ? slotOf(x, i, SLOT_MARKERS) : nullptr;
    if (!m || !m->timeTags || m->size <= 0)
      return;
    const int n = m->size;
    int target = 0;
    if (kind == M_FIRST) {
      target = 0;
    } else if (kind == M_LAST) {
      target = n - 1;
    } else {
      // Finds the last marker at or before the present position, offset included; -1 means that
      // the position lies before all of them. The loop runs through to the end and so counts on
      // markers in time order.
      const int h = x->engine->position[static_cast<size_t>(i)];
      int g = -1;
      for (int j = 0; j < n; ++j)
        if (markerFrame(x, m, j) + offset <= h)
          g = j;
      // Previous means the marker before the current one, not the current one itself. With markers
      // at frames 10, 50 and 90 and position 60, the current one is 50, previous leads to 10 and
      // next to 90. Both stop at the ends of the list.
      if (kind == M_PREVIOUS)
        target = g < 1 ? 0 : g - 1;
      else
        target = g + 1 >= n ? n - 1 : g + 1;
    }
    hx_jumpTo(x, i, markerFrame(x, m, target) + offset, report);
  });
  hx_outputResults(x);
}

// Makes the eight handlers below from one body. The "goto" forms report the markers they pass, the
// "jumpto" forms stay silent.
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
    if (!e.phrase(i).learned || !m || !m->timeTags)
      continue;
    for (int j = 0; j < m->size; ++j) {
      t_atom a[4];
      atom_setlong(a, i + 1);
      atom_setsym(a + 1, gensym(e.phrase(i).name.c_str()));
      atom_setsym(a + 2, markerLabel(m, j));
      // Here the fourth value is the marker's time in milliseconds, while the "marker" message
      // sends its index.
      atom_setfloat(a + 3, m->timeTags[j]);
      outlet_anything(x->dumpOutlet, gensym("dumpmarkers"), 4, a);
    }
  }
}

// Inserts a marker frame at index (committed); false when the track is full.
bool insertMarker(HXMaxObject *x, KeLoTrkSt *m, int index, double time, t_symbol *label)
{
  SelfChange self(x);
  // An inserted frame stays pending until keloTrk_changed: the track's size does not count it yet,
  // so an appended one is written at position size. Time and label must be in place before the
  // commit.
  if (!m || keloTrk_insert(m, index, 1, 0.0) != 1)
    return false;
  const int at = index < 0 || index >= m->size ? m->size : index; // the pending frame
  m->timeTags[at] = time;
  keloTrack_setLabel(m, at, label);
  keloTrk_changed(m);
  return true;
}

void hx_setmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  Sorvex &e = *x->engine;
  // Two forms share the message. During learning the marker goes to the newest frame of the phrase
  // being learned, and its name is optional. Otherwise phrase and frame have to be given.
  if (e.learning) {
    const HXPhrase &p = e.phrase(e.learnIndex);
    KeLoTrkSt *m = slotOf(x, e.learnIndex, SLOT_MARKERS);
    // Before the first frame the marker goes to time 0.
    const double t = p.frameCount > 0 ? p.timeStamps[static_cast<size_t>(p.frameCount - 1)] : 0.0;
    t_symbol *label = ac == 1 && atom_gettype(av) == A_SYM ? atom_getsym(av) : gensym("");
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
  const long k = atom_getlong(av);
  if (k < 1 || k > e.phraseCount) {
    object_error(&x->ob,
                 "setmarker offline usage: setmarker int:phrase_index int:frame [symbol:name]");
    return;
  }
  const int i = static_cast<int>(k - 1);
  const HXPhrase &p = e.phrase(i);
  const long f = atom_getlong(av + 1);
  // Frames count from 0, so a phrase without frames accepts none.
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
  // The marker goes behind the last one at or before its time, which keeps the track in time order
  // for hx_frameAtTime. If there is none before it, d is -1 and it goes to the front.
  const int d = hx_frameAtTime(m, t);
  if (!insertMarker(x, m, d + 1, t, ac == 3 ? atom_getsym(av + 2) : gensym("")))
    object_error(&x->ob, "setmarker: too many markers for this phrase");
}

// A frame period of at least 1 ms, in whole milliseconds.
int wholePeriod(const Sorvex &e)
{
  return std::max(1, static_cast<int>(e.framePeriod));
}

// Rounds begin and duration of each region to whole frames, writes them back so that the container
// shows what the engine uses, and passes frame pairs to the engine. Needs i below both the phrase
// count and slotCapacity.
void hx_syncRegions(HXMaxObject *x, int i)
{
  KeLoTrkSt *r = slotOf(x, i, SLOT_REGIONS);
  if (!r || !r->timeTags || !r->mxData)
    return;
  const int p = wholePeriod(*x->engine);
  std::vector<int> pairs; // sized from the track, any number of regions
  pairs.reserve(static_cast<size_t>(2 * r->size));
  for (int j = 0; j < r->size; ++j) {
    // With a period of 20 a begin of 47 becomes 40 and a duration of 95 becomes 100, which gives
    // the engine the pair 2 and 7.
    const double b = static_cast<int>(r->timeTags[j] / p + 0.5) * static_cast<double>(p);
    const double d = static_cast<int>(r->mxData[j] / p + 0.5) * static_cast<double>(p);
    r->timeTags[j] = b;
    r->mxData[j] = static_cast<float>(d);
    pairs.push_back(static_cast<int>(b / p));
    pairs.push_back(static_cast<int>((b + d) / p));
  }
  {
    // Without this the commit would reach hx_trackChanged, which would call this function again.
    SelfChange self(x);
    keloTrk_changed(r);
  }
  x->engine->phrase(i).setRegions(pairs.data(), static_cast<int>(pairs.size()));
}

void hx_syncAllRegions(HXMaxObject *x)
{
  for (int i = 0; i < x->engine->phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *r = slotOf(x, i, SLOT_REGIONS);
    if (r && r->size > 0)
      hx_syncRegions(x, i);
  }
}

void hx_regions(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  const char *usage = "usage: 'regions' <int:phrase index> [begin1 end1] [begin2 end2] ... \n";
  // The phrase number plus whole pairs makes an odd count.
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
  const long k = atom_getlong(av);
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
    for (long j = 1; j + 1 < ac; j += 2) {
      const long b = atom_getlong(av + j), e = atom_getlong(av + j + 1);
      // The track is full: the regions stored so far stay and the rest is dropped.
      if (keloTrk_insert(r, -1, 1, 0.0) != 1)
        break;
      const int at = r->size; // the pending frame
      r->timeTags[at] = static_cast<double>(b);
      // The message gives begin and end, the track stores begin and length: 100 500 is kept as 100
      // and 400.
      r->mxData[at] = static_cast<float>(e - b);
      keloTrk_changed(r);
    }
  }
  hx_syncRegions(x, i);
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
  const long k = atom_getlong(av);
  if (k < 1 || k > x->engine->phraseCount) {
    object_error(&x->ob, "phrase %ld does not exist", k);
    return;
  }
  const int i = static_cast<int>(k - 1);
  const HXPhrase &p = x->engine->phrase(i);
  KeLoTrkSt *r = slotOf(x, i, SLOT_REGIONS);
  std::vector<t_atom> out(1);
  atom_setlong(&out[0], k);
  auto pair = [&](long b, long e) {
    t_atom a[2];
    atom_setlong(a, b);
    atom_setlong(a + 1, e);
    out.push_back(a[0]);
    out.push_back(a[1]);
  };
  // A phrase that is not learned answers 0 0. A learned one without regions answers with its whole
  // span: 120 frames of 20 ms give 0 and 2380.
  if (!p.learned)
    pair(0, 0);
  else if (!r || r->size == 0 || !r->timeTags)
    pair(0, static_cast<long>((p.frameCount - 1) * x->engine->framePeriod));
  else
    for (int j = 0; j < r->size; ++j)
      pair(static_cast<long>(r->timeTags[j]), static_cast<long>(r->timeTags[j] + r->mxData[j]));
  outlet_anything(x->dumpOutlet, gensym("regions"), static_cast<short>(out.size()), out.data());
}

// Reports the markers crossed by the last input. The previous position is left out and the present
// one included, so a marker is not sent twice as a phrase moves forward.
void hx_outputPassedMarkers(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    const HXPhrase &p = e.phrase(i);
    KeLoTrkSt *m = slotOf(x, i, SLOT_MARKERS);
    if (!p.learned || !p.enabled || !m || !m->timeTags || m->size <= 0 || p.frameCount <= 0)
      continue;
    const int N = p.frameCount, a = p.previousPosition, b = e.position[static_cast<size_t>(i)];
    auto examine = [&](int f) {
      if (f >= N || f < 0)
        f = 0;
      const double t = p.timeStamps[static_cast<size_t>(f)];
      const int d = hx_frameAtTime(m, t);
      // A marker belongs to the first frame at or after its time, less than one period later: one
      // at 250 ms is sent at frame 260 and not at 240. Since hx_frameAtTime returns a single
      // marker, only the last of several that fall between two frames is sent.
      if (d >= 0 && t - m->timeTags[d] < e.framePeriod)
        hx_outputMarker(x, i, d);
    };
    // At the very start there is no movement, so frame 0 is examined directly; a marker at time 0
    // would otherwise be missed.
    if (a == 0 && b == 0)
      examine(0);
    else if (b > a)
      for (int f = a + 1; f <= b; ++f)
        examine(f);
    else if (b < a) {
      // A loop went round the end: the rest of the phrase is examined, then its beginning up to
      // the present position.
      if (p.wrapped) {
        for (int f = a + 1; f < N; ++f)
          examine(f);
        for (int f = 0; f <= b; ++f)
          examine(f);
      } else {
        // A plain step back is a correction and not a passage, so only the frame reached is
        // examined.
        examine(b);
      }
    }
  }
}

// -- batch recognition, warping view, weights --

const struct {
  const char *name, *gui;
} kBatchTracks[] = {
    {"recognition", "interface markers, fgcolor 0 1 0 1, hidenotforemost 1"},
    {"indexes", "interface multiwave, fgcolor 0 1 0.5 0.5, colormode rainbow, bounds 0 1, "
                "hidenotforemost 1"},
    {"likelihoods", "interface multiwave, fgcolor 0 1 0.7 0.3, colormode rainbow, bounds 0 1, "
                    "hidenotforemost 1"},
};

void hx_recordWarpingView(HXMaxObject *x)
{
  if (!x->warpingViewOn)
    return;
  const Sorvex &e = *x->engine;
  // With time tagging the first number of the input is the stamp, which is not a channel.
  const float *live = x->inputFrame + (e.timeTagged ? 1 : 0);
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    const HXPhrase &p = e.phrase(i);
    KeLoTrkSt *w = slotOf(x, i, SLOT_WARPING);
    if (!p.learned || !p.enabled || !w || p.frameCount <= 0)
      continue;
    SelfChange self(x);
    // A phrase that starts over gets an empty view, otherwise the new pass would be drawn over the
    // old one and its time tags would go backwards.
    if (p.wrapped) {
      keloTrk_clear(w);
      keloTrk_changed(w);
    }
    if (keloTrk_insert(w, -1, 1, 0.0) != 1 || !w->mxData || !w->timeTags)
      continue;
    // The pending frame; the values and the time tag are filled in before the commit below.
    const int at = w->size;
    const int cols = std::min(w->mxCols, e.channels);
    for (int k = 0; k < cols; ++k)
      w->mxData[static_cast<size_t>(at) * w->mxCols + k] = live[k];
    const int pos = std::min(std::max(e.position[static_cast<size_t>(i)], 0), p.frameCount - 1);
    // The time is the one of the learned frame being followed, not the time of playing, so the
    // live curve lies on the learned data.
    w->timeTags[at] = p.timeStamps[static_cast<size_t>(pos)];
    keloTrk_changed(w);
  }
}

void hx_warpingview(HXMaxObject *x, long flag)
{
  if (!valid(x))
    return;
  Region region(x);
  // Clears while the flag is still on, as hx_clearWarpingView does nothing once it is off.
  if (flag == 0)
    hx_clearAllWarpingViews(x);
  x->warpingViewOn = flag != 0;
}

void setSegmentEnd(HXMaxObject *x, KeLoTrkSt *rec, double end)
{
  if (!rec || rec->size <= 0 || !rec->mxData || !rec->timeTags)
    return;
  // Works on the last entry, which is the segment opened most recently. The value is a length, as
  // in multiregions.
  const int j = rec->size - 1;
  rec->mxData[j] = static_cast<float>(end - rec->timeTags[j]);
  SelfChange self(x);
  keloTrk_changed(rec);
}

// Plays the recorded data of one phrase through the following of the others and writes three
// result tracks into its buffer: named segments, normalised positions and normalised likelihoods.
// It runs as fast as it can, in one go and with the region held, and sends a "phrase" message at
// the end.
void hx_batchprocess(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  if (ac < 1 || atom_gettype(av) != A_LONG) {
    object_error(&x->ob, "usage: batchprocess <int:phrase index> <float:likelihood threashold>");
    return;
  }
  Region region(x);
  Sorvex &e = *x->engine;
  const long q = atom_getlong(av);
  if (q < 1 || q > e.phraseCount) {
    object_error(&x->ob, "phrase %ld does not exist", q);
    return;
  }
  const float theta =
      ac >= 2 && isNumber(av + 1) ? static_cast<float>(atom_getfloat(av + 1)) : -50.0f;
  const int i = static_cast<int>(q - 1);
  e.updateLastLearned();
  // One column per phrase up to the last learned one, and at least one column.
  const int L = std::max(e.lastLearned + 1, 1);
  void *k = x->containerRef;
  const int period = wholePeriod(e);
  {
    SelfChange self(x);
    const int rec = kelo_addTrackEmpty(k, -1, gensym("recognition"), 500, 1, 1, 1, 1, 0);
    t_symbol *duration = gensym("duration");
    if (rec >= 0)
      kelo_setTrackMxColNames(k, rec, &duration, 1);
    for (const char *n : {"indexes", "likelihoods"}) {
      const int t =
          kelo_addTrackEmpty(k, -1, gensym(n), static_cast<int>(x->maxFrames), L, 1, 0, 0, 0);
      setPeriod(k, t, period);
    }
    // These tracks are not in kTracks, which setGui searches, so their display strings are applied
    // here.
    for (const auto &b : kBatchTracks) {
      t_atom a;
      atom_setsym(&a, gensym(b.gui));
      forEachBuffer(k, trackIndex(k, b.name), [&](KeLoTrkSt *t, int) {
        keloTrk_setInfo(t, gensym("gui"), &a);
        keloTrk_changed(t);
      });
    }
  }
  x->batchTracksExist = true;
  KeLoTrkSt *rec = kelo_getTrack(k, i, trackIndex(k, "recognition"));
  KeLoTrkSt *idx = kelo_getTrack(k, i, trackIndex(k, "indexes"));
  KeLoTrkSt *lik = kelo_getTrack(k, i, trackIndex(k, "likelihoods"));
  if (rec && idx && lik && i < x->slotCapacity && slotOf(x, i, SLOT_DATA)) {
    // The phrase is switched off during the run, or it would recognise itself; the state it had is
    // put back afterwards.
    const bool wasEnabled = e.phrase(i).enabled;
    if (wasEnabled)
      e.enablePhrase(i, false);
    // The stop puts the phrases back to their start, and hx_setFollowing then reads the lengths
    // from the tracks and starts anew.
    stopFollowing(x);
    hx_setFollowing(x);
    const KeLoTrkSt *d = slotOf(x, i, SLOT_DATA);
    const int N = std::min(d->size, e.phrase(i).capacity);
    int open = -1;
    SelfChange self(x);
    for (int f = 0; f < N; ++f) {
      e.addObservation(d->mxData + static_cast<size_t>(f) * e.channels, e.channels, false);
      const int l = e.likeliest;
      const double now = static_cast<double>(static_cast<float>(f) * e.framePeriod);
      const float ll = e.likelihood[static_cast<size_t>(l)];
      // A segment starts when the likeliest phrase is above the threshold and differs from the
      // open one, which then ends at the same time. If frames 0 and 1 give phrase 2 and frame 2
      // gives phrase 3, with frames of 20 ms, phrase 2 is marked from 0 for 40 ms and phrase 3
      // begins at 40.
      if (ll > theta && l != open) {
        if (open >= 0)
          setSegmentEnd(x, rec, now);
        open = l;
        if (keloTrk_insert(rec, -1, 1, 0.0) == 1) {
          const int at = rec->size;
          rec->timeTags[at] = now;
          rec->mxData[at] = 0.0f;
          keloTrack_setLabel(rec, at, gensym(e.phrase(l).name.c_str()));
          keloTrk_changed(rec);
        } else {
          object_warn(&x->ob, "more than 500 markers detected");
        }
      } else if (!(ll > theta) && open >= 0) {
        setSegmentEnd(x, rec, now);
        open = -1;
      }
      for (KeLoTrkSt *t : {idx, lik})
        if (keloTrk_insert(t, -1, 1, 0.0) == 1 && t->mxData) {
          const int at = t->size;
          for (int j = 0; j < L && j < t->mxCols; ++j)
            t->mxData[static_cast<size_t>(at) * t->mxCols + j] =
                t == idx ? e.positionNorm[static_cast<size_t>(j)]
                         : e.likelihoodNorm[static_cast<size_t>(j)];
          keloTrk_changed(t);
        }
    }
    stopFollowing(x);
    // The last segment has nothing after it to end it, so it ends with the data.
    if (open >= 0)
      setSegmentEnd(x, rec, static_cast<double>(N) * e.framePeriod);
    if (wasEnabled)
      e.enablePhrase(i, true);
    t_atom a[2];
    atom_setlong(a, q);
    atom_setsym(a + 1, gensym(e.phrase(i).name.c_str()));
    outlet_anything(x->dumpOutlet, gensym("phrase"), 2, a);
  }
  for (KeLoTrkSt *t : {rec, idx, lik})
    if (t)
      keloTrk_release(t);
}

// Compares the recorded warping view of the likeliest phrase with its learned frames, channel by
// channel, and sends 1 minus the mean absolute difference: a channel that differs by 0.1 on
// average gets 0.9. The weights are sent out and not applied. The warping view must have been on
// while following.
void hx_getautoweights(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  const Sorvex &e = *x->engine;
  const int l = e.likeliest;
  if (l < 0 || l >= e.phraseCount || l >= x->slotCapacity)
    return;
  KeLoTrkSt *w = slotOf(x, l, SLOT_WARPING);
  const HXPhrase &p = e.phrase(l);
  if (!w || w->size <= 0 || !w->timeTags) {
    object_error(&x->ob, "can't compute getautoweights because warpingtrack of phrase %d is empty",
                 l + 1);
    return;
  }
  std::vector<t_atom> out(static_cast<size_t>(e.channels));
  for (int c = 0; c < e.channels; ++c) {
    double s = 0;
    for (int j = 0; j < p.frameCount; ++j) {
      // Takes the first recorded frame whose time lies within one period of the learned frame.
      int r = -1;
      for (int q = 0; q < w->size && r < 0; ++q)
        if (std::fabs(p.timeStamps[static_cast<size_t>(j)] - w->timeTags[q]) < e.framePeriod)
          r = q;
      if (r < 0)
        break;
      if (c < w->mxCols)
        s += std::fabs(p.data[static_cast<size_t>(j) * e.channels + c] -
                       w->mxData[static_cast<size_t>(r) * w->mxCols + c]);
    }
    const double mean = p.frameCount > 0 ? s / p.frameCount : 0.0;
    atom_setfloat(&out[static_cast<size_t>(c)], 1.0 - mean);
  }
  outlet_anything(x->dumpOutlet, gensym("autoweights"), static_cast<short>(out.size()), out.data());
}

void hx_normalize(HXMaxObject *x)
{
  if (!valid(x))
    return;
  {
    // The region ends before hx_dumpminmax, which checks validity and takes the region on its own.
    Region region(x);
    x->engine->normalizeData();
  }
  hx_dumpminmax(x);
  Region region(x);
  hx_updateInfoTrack(x, "minmax");
  for (int i = 0; i < x->engine->phraseCount && i < x->slotCapacity; ++i)
    if (KeLoTrkSt *d = slotOf(x, i, SLOT_DATA)) {
      SelfChange self(x);
      // The engine has changed the numbers in the track memory directly, so the container is told
      // here that they are new.
      keloTrk_changed(d);
    }
}

// -- files, sizes, state, assist --

void fileResultOut(HXMaxObject *x, t_symbol *direction, long, t_atom *)
{
  t_atom a;
  atom_setsym(&a, gensym("done"));
  outlet_anything(x->dumpOutlet, direction, 1, &a);
}

// Turns the result code of a file call into a message. Some negative codes end silently, the known
// read failures get their own text, and any other negative one a general text. 0 or more sends the
// direction with "done", deferred so that it comes after the present call.
void hx_fileResult(HXMaxObject *x, t_symbol *file, const char *direction, int code)
{
  const char *name = file ? file->s_name : "";
  switch (code) {
  case -9:
  case -7:
    object_error(&x->ob, "cannot read data from file '%s'", name);
    return;
  case -8:
    object_error(&x->ob, "out of memory reading data from file '%s'", name);
    return;
  case -3:
    object_error(&x->ob, "cannot open file '%s' to read", name);
    return;
  case -6:
  case -5:
  case -4:
  case -2:
    return;
  default:
    break;
  }
  if (code < 0) {
    // Only success says "done".
    object_error(&x->ob, "cannot %s file '%s'", direction, name);
    return;
  }
  defer_low(x, reinterpret_cast<method>(fileResultOut), gensym(direction), 0, nullptr);
}

// Phrase (buffer) and file name of a track message; ".txt" when the name has no extension.
void trackFileArgs(HXMaxObject *x, long ac, t_atom *av, int *buffer, t_symbol **file)
{
  *buffer = 0;
  *file = nullptr;
  // Both arguments are optional. "readdata 2 foo" gives buffer 1 and "foo.txt"; without a usable
  // phrase number the first buffer is taken, and without a name file stays null.
  long at = 0;
  if (ac > at && isNumber(av + at)) {
    const long p = atom_getlong(av + at);
    const int P = x->engine ? x->engine->phraseCount : 1;
    *buffer = p >= 1 && p <= P ? static_cast<int>(p - 1) : 0;
    ++at;
  }
  if (ac > at && atom_gettype(av + at) == A_SYM) {
    t_symbol *s = atom_getsym(av + at);
    *file = kzFile_getExtension(s->s_name) ? s : gensym((std::string(s->s_name) + ".txt").c_str());
  }
}

// track is an index in the container. The handlers below pass 0, 1 and 3, the places of data,
// markers and multiregions in the order hx_createContainer adds them. Clearing holds the region,
// but the file itself is read or written outside it, so a slow disk does not block the lists.
void trackFile(HXMaxObject *x, long ac, t_atom *av, int track, bool read, bool clear, int append)
{
  int b;
  t_symbol *file;
  trackFileArgs(x, ac, av, &b, &file);
  int r;
  if (read) {
    if (clear && x->phraseTracks && b < x->slotCapacity) {
      Region region(x);
      const int slot = track == 0 ? SLOT_DATA : track == 1 ? SLOT_MARKERS : SLOT_REGIONS;
      if (KeLoTrkSt *t = slotOf(x, b, slot)) {
        keloTrk_clear(t);
        keloTrk_changed(t);
      }
    }
    r = kelo_readTrack(x->containerRef, b, track, file ? &file : nullptr, append);
  } else {
    r = kelo_writeTrack(x->containerRef, b, track, file ? &file : nullptr);
  }
  hx_fileResult(x, file, read ? "read" : "write", r);
}

// Makes the handlers for single track files. A "read" empties the track first, "appenddata" keeps
// what is there.
#define HX_TRACK_FILE(fn, track, read, clear, append)                                              \
  void fn(HXMaxObject *x, t_symbol *, long ac, t_atom *av)                                         \
  {                                                                                                \
    trackFile(x, ac, av, track, read, clear, append);                                              \
  }
HX_TRACK_FILE(hx_readdata, 0, true, true, 0)
HX_TRACK_FILE(hx_appenddata, 0, true, false, 1)
HX_TRACK_FILE(hx_writedata, 0, false, false, 0)
HX_TRACK_FILE(hx_readmarkers, 1, true, true, 0)
HX_TRACK_FILE(hx_writemarkers, 1, false, false, 0)
HX_TRACK_FILE(hx_readregions, 3, true, true, 0)
HX_TRACK_FILE(hx_writeregions, 3, false, false, 0)
#undef HX_TRACK_FILE

t_symbol *fileArg(long ac, t_atom *av)
{
  // Takes the first symbol wherever it stands, so a phrase number may come before the file name.
  for (long i = 0; i < ac; ++i)
    if (atom_gettype(av + i) == A_SYM)
      return atom_getsym(av + i);
  return nullptr;
}

void hx_readall(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  t_symbol *file = fileArg(ac, av);
  // Binding the new content is not done here: when the container reports a content change,
  // hx_notify queues the reload.
  hx_fileResult(x, file, "read", kelo_readContainer(x->containerRef, file ? &file : nullptr, 0));
}

void hx_appendall(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  t_symbol *file = fileArg(ac, av);
  hx_fileResult(x, file, "read", kelo_readBuffer(x->containerRef, -1, file ? &file : nullptr));
}

void hx_writeall(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  t_symbol *file = fileArg(ac, av);
  // "writeall 2 name" writes only the buffer of phrase 2; without a number, or with 0, the whole
  // container is written.
  const long p = ac >= 1 && isNumber(av) ? atom_getlong(av) : 0;
  const int r =
      p >= 1 ? kelo_writeBuffer(x->containerRef, static_cast<int>(p - 1), file ? &file : nullptr)
             : kelo_writeContainer(x->containerRef, file ? &file : nullptr);
  hx_fileResult(x, file, "write", r);
}

void hx_getsize(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  const Sorvex &e = *x->engine;
  // A phrase that is not learned counts as empty, even if the engine holds frames for it.
  auto count = [&](int i) { return e.phrase(i).learned ? e.phrase(i).frameCount : 0; };
  if (ac == 0) {
    std::vector<t_atom> out(static_cast<size_t>(e.phraseCount));
    for (int i = 0; i < e.phraseCount; ++i)
      atom_setlong(&out[static_cast<size_t>(i)], count(i));
    outlet_anything(x->dumpOutlet, gensym("size"), static_cast<short>(out.size()), out.data());
    return;
  }
  if (ac == 1 && atom_gettype(av) == A_LONG) {
    const long p = atom_getlong(av);
    if (p < 1 || p > e.phraseCount) {
      object_error(&x->ob, "phrase %ld does not exist", p);
      return;
    }
    t_atom a;
    atom_setlong(&a, count(static_cast<int>(p - 1)));
    outlet_anything(x->dumpOutlet, gensym("size"), 1, &a);
    return;
  }
  object_error(&x->ob, "syntax: getsize <int:phrase index>   (no args to get all sizes)");
}

t_max_err hx_getvalueof(HXMaxObject *x, long *ac, t_atom **av)
{
  if (!x->dataValid || !x->engine) {
    object_error(&x->ob, "%s", kDataError);
    return MAX_ERR_GENERIC;
  }
  if (!ac || !av)
    return MAX_ERR_NONE;
  Region region(x);
  const Sorvex &e = *x->engine;
  // The state is one flat list: seven scalars at 0 to 6, two unused places, then weights from 9 up
  // to the maximum channel count, and a last unused place. With 64 channels that makes 74 atoms.
  // hx_setvalueof relies on the same places.
  const long n = e.maxChannels + 10;
  if (!*av || *ac < n) {
    *av = reinterpret_cast<t_atom *>(
        sysmem_newptrclear(static_cast<t_ptr_size>(sizeof(t_atom) * static_cast<size_t>(n))));
    if (!*av) {
      *ac = 0;
      return MAX_ERR_OUT_OF_MEM;
    }
  }
  *ac = n;
  t_atom *a = *av;
  // Gives the unused places a defined value.
  for (long i = 0; i < n; ++i)
    atom_setlong(a + i, 0);
  atom_setfloat(a + 0, e.tolerance);
  atom_setlong(a + 1, e.autoRestart);
  atom_setfloat(a + 2, e.likelihoodContrast);
  atom_setlong(a + 3, e.likelihoodWindow);
  atom_setlong(a + 4, e.smoothingSpeed);
  atom_setlong(a + 5, e.beginning);
  atom_setlong(a + 6, e.window);
  // Channels not in use are stored with weight 1, so the length depends on the maximum and not on
  // the present channel count.
  for (int k = 0; k < e.maxChannels; ++k)
    atom_setfloat(a + 9 + k, k < e.channels ? e.weights[static_cast<size_t>(k)] : 1.0);
  return MAX_ERR_NONE;
}

// The scalar state: each value applied when its atom has the stated type.
bool hx_restoreState(HXMaxObject *x, long ac, const t_atom *av)
{
  // An atom of another type is skipped on its own, without refusing the rest. The types match what
  // hx_getvalueof writes.
  if (ac < 7)
    return false;
  Sorvex &e = *x->engine;
  if (atom_gettype(av + 0) == A_FLOAT)
    e.setTolerance(static_cast<float>(atom_getfloat(av + 0)));
  if (atom_gettype(av + 1) == A_LONG)
    e.setAutoRestart(static_cast<int>(atom_getlong(av + 1)));
  if (atom_gettype(av + 2) == A_FLOAT)
    e.setLikelihoodContrast(static_cast<float>(atom_getfloat(av + 2)));
  if (atom_gettype(av + 3) == A_LONG)
    e.setLikelihoodWindow(static_cast<int>(atom_getlong(av + 3)));
  if (atom_gettype(av + 4) == A_LONG)
    e.setSmoothingSpeed(static_cast<int>(atom_getlong(av + 4)));
  if (atom_gettype(av + 5) == A_LONG)
    e.setBeginning(static_cast<int>(atom_getlong(av + 5)));
  if (atom_gettype(av + 6) == A_LONG)
    e.setWindowSize(static_cast<int>(atom_getlong(av + 6)));
  return true;
}

t_max_err hx_setvalueof(HXMaxObject *x, long ac, t_atom *av)
{
  if (!x->dataValid || !x->engine) {
    object_error(&x->ob, "%s", kDataError);
    return MAX_ERR_GENERIC;
  }
  if (ac <= 0 || !av)
    return MAX_ERR_NONE;
  Region region(x);
  Sorvex &e = *x->engine;
  // A list shorter than the one hx_getvalueof makes is refused whole.
  const long n = e.maxChannels + 10;
  if (ac < n || !hx_restoreState(x, ac, av))
    return MAX_ERR_GENERIC;
  // A float after the regular places is taken as the frame period; hx_getvalueof does not write
  // one.
  if (ac > n && atom_gettype(av + n) == A_FLOAT) {
    const double ms = atom_getfloat(av + n);
    hx_setFramePeriod(x, static_cast<float>(ms < 1.0 ? 1.0 : ms));
  }
  hx_setWeights(x, e.channels, av + 9);
  return MAX_ERR_NONE;
}

void hx_assist(HXMaxObject *, void *, long io, long index, char *s)
{
  const char *text = "";
  // Inlets have io 1. The outlet numbers follow the order set up in hx_buildEngine: following,
  // recognition, dump.
  if (io == 1)
    text = "data list and messages";
  else if (index == 0)
    text = "following results (time, frame and speed)";
  else if (index == 1)
    text = "recognition results (likelihood and likeliest)";
  else
    text = "dump and info messages";
  strncpy_zero(s, text, 512);
}

// -- editor window --

// Runs later on the main thread: a message to the editor box, when it still exists.
void editorSend(HXMaxObject *x, t_symbol *s, long ac, t_atom *av)
{
  if (x->editorBox)
    object_method_typed(x->editorBox, s, ac, av, nullptr);
}

void editorDefer(HXMaxObject *x, const char *msg, std::vector<t_atom> args)
{
  // hx_list may run outside the main thread, where the editor box must not be touched. defer_low
  // copies the atoms, so the vector may go at the end of this call.
  defer_low(x, reinterpret_cast<method>(editorSend), gensym(msg), static_cast<short>(args.size()),
            args.empty() ? nullptr : args.data());
}

// Sends at once, so it is meant for calls already on the main thread, such as opening the window;
// hx_list goes through editorDefer.
void boxSend(HXMaxObject *x, const char *msg, std::vector<t_atom> args)
{
  if (x->editorBox)
    object_method_typed(x->editorBox, gensym(msg), static_cast<long>(args.size()),
                        args.empty() ? nullptr : args.data(), nullptr);
}

void hx_referEditor(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  // Shows the phrase being learned, otherwise the likeliest one. The view is set up only when that
  // phrase differs from the one shown last.
  const int a = e.learning ? e.learnIndex : e.likeliest;
  if (a != x->editorPhrase) {
    x->editorPhrase = a;
    boxSend(x, "refer", {symA(x->containerName ? x->containerName->s_name : "")});
    boxSend(x, "view", {longA(1), symA("bounds"), longA(0), longA(1)});
    boxSend(x, "view", {longA(1), symA("layout"), symA("juxtaposed")});
    boxSend(x, "view", {longA(1), symA("colormode"), symA("all_colors")});
    boxSend(x, "view", {longA(0), symA("autobounds"), longA(1)});
  }
  if (!e.learning && e.following)
    boxSend(
        x, "cursor",
        {longA(static_cast<long>(e.position[static_cast<size_t>(e.likeliest)] * e.framePeriod))});
}

void hx_updateEditor(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  if (e.learning || !e.following || !x->editorBox)
    return;
  // The box counts buffers from 1, and the cursor takes milliseconds.
  editorDefer(x, "bufferindex", {longA(e.likeliest + 1)});
  editorDefer(
      x, "cursor",
      {floatA(e.position[static_cast<size_t>(e.likeliest)] * static_cast<double>(e.framePeriod))});
}

void hx_closeEditorWindow(HXMaxObject *x)
{
  if (!x->editorPatcher)
    return;
  object_method(x->editorPatcher, gensym("invis"));
  // Detached before being freed, so that hx_notify gets no "free" message for a window the object
  // closes itself. The box goes before the patcher that contains it.
  object_detach_byptr(x, x->editorPatcher);
  if (x->editorView)
    object_detach_byptr(x, x->editorView);
  if (x->editorBox) {
    object_detach_byptr(x, x->editorBox);
    object_method(x->editorBox, gensym("clear"));
    object_free(x->editorBox);
  }
  object_free(x->editorPatcher);
  x->editorBox = x->editorPatcher = x->editorView = nullptr;
  x->editorPhrase = -1;
}

void hx_openEditorWindow(HXMaxObject *x, t_symbol *, long, t_atom *)
{
  if (!x->engine)
    return;
  // A second call just brings the existing window to the front.
  if (x->editorPatcher) {
    object_method(x->editorPatcher, gensym("vis"));
    return;
  }
  Region region(x);
  if (x->windowLeft == 0 && x->windowTop == 0)
    x->windowLeft = x->windowTop = 100;
  if (x->windowWidth == 0)
    x->windowWidth = 400;
  if (x->windowHeight == 0)
    x->windowHeight = 300;
  std::vector<t_atom> args = {symA("@defrect"),
                              longA(x->windowLeft),
                              longA(x->windowTop),
                              longA(x->windowWidth),
                              longA(x->windowHeight),
                              symA("@title"),
                              symA("hx editor"),
                              symA("@locked"),
                              longA(1),
                              symA("@noedit"),
                              longA(1),
                              symA("@enablehscroll"),
                              longA(0),
                              symA("@enablevscroll"),
                              longA(0),
                              symA("@toolbarheight"),
                              longA(0),
                              symA("@toolbarvisible"),
                              longA(0)};
  // The dictionary only carries the arguments to the new patcher and is freed right after.
  t_dictionary *d = dictionary_new();
  attr_args_dictionary(d, static_cast<short>(args.size()), args.data());
  t_atom a;
  atom_setobj(&a, d);
  t_object *p = static_cast<t_object *>(object_new_typed(CLASS_NOBOX, gensym("jpatcher"), 1, &a));
  object_free(d);
  if (!p) {
    object_error(&x->ob, "cannot open the editor window");
    return;
  }
  t_object *box = newobject_sprintf(p, "@maxclass ikelo @patching_rect 0 0 %d %d", x->windowWidth,
                                    x->windowHeight);
  if (!box) {
    object_error(&x->ob, "cannot open the editor window: no \"ikelo\" editor box");
    object_free(p);
    return;
  }
  // Stored before hx_referEditor, whose messages go to editorBox and would be dropped without it.
  x->editorPatcher = p;
  x->editorBox = box;
  object_method(p, gensym("vis"));
  x->editorPhrase = -1;
  hx_referEditor(x);
  object_method(p, gensym("vis"));
  x->editorView = jpatcher_get_firstview(p);
  // Attaching makes hx_notify hear when the user closes the window, so that the three pointers are
  // dropped in time.
  object_attach_byptr_register(x, p, CLASS_NOBOX);
  if (x->editorView)
    object_attach_byptr_register(x, x->editorView, CLASS_NOBOX);
  object_attach_byptr_register(x, box, CLASS_BOX);
  boxSend(x, "windresize", {longA(1)});
  const Sorvex &e = *x->engine;
  const int shown = x->editorPhrase;
  // The box takes regions as begin and end in milliseconds, while the engine keeps them in frames.
  if (shown >= 0 && shown < e.phraseCount && e.phrase(shown).regions.count() > 0) {
    std::vector<t_atom> r;
    const HXRegionList &g = e.phrase(shown).regions;
    for (int j = 0; j < g.count(); ++j) {
      r.push_back(longA(static_cast<long>(g.start(j) * e.framePeriod)));
      r.push_back(longA(static_cast<long>(g.end(j) * e.framePeriod)));
    }
    boxSend(x, "region", r);
  }
  boxSend(x, "region", {symA("color"), longA(255), longA(0), longA(0)});
  boxSend(x, "bufferchooser", {symA("position"), symA("bottom")});
  boxSend(x, "bufferchooser", {symA("visible"), longA(1)});
  boxSend(x, "domainruler", {symA("visible"), longA(1)});
  boxSend(x, "domainruler", {symA("unit"), symA("seconds")});
  boxSend(x, "rangeruler", {symA("visible"), longA(1)});
  boxSend(x, "foremost", {symA("markers")});
}

void hx_open(HXMaxObject *x)
{
  // Windows have to be opened on the main thread, and "open" can arrive on another one.
  defer_low(x, reinterpret_cast<method>(hx_openEditorWindow), nullptr, 0, nullptr);
}

void hx_dblclick(HXMaxObject *x)
{
  hx_open(x);
}

// -- notifications and listeners --

void hx_recheckContainer(HXMaxObject *x)
{
  // Queued by hx_notify when buffers were added or removed from outside; the slots are filled
  // again for the new count.
  if (!x->dataValid) {
    object_error(&x->ob, "%s", kDataError);
    return;
  }
  Region region(x);
  hx_unbindTracks(x);
  x->dataValid = hx_checkLayout(x);
}

void hx_deferredSettings(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!x->dataValid) {
    object_error(&x->ob, "%s", kDataError);
    return;
  }
  Region region(x);
  if (ac == 3 && atom_gettype(av) == A_OBJ && atom_gettype(av + 1) == A_LONG &&
      atom_gettype(av + 2) == A_SYM) {
    // Used only for a comparison until a slot is found to hold it, as the track may be gone since
    // this call was queued.
    KeLoTrkSt *t = static_cast<KeLoTrkSt *>(atom_getobj(av));
    const int phrase = static_cast<int>(atom_getlong(av + 1));
    // The track must still be this object's.
    if (phrase >= 0 && phrase < x->slotCapacity && slotOf(x, phrase, SLOT_SETTINGS) == t)
      hx_applyInfoKey(x, t, phrase, atom_getsym(av + 2));
  }
}

// A change of one of the object's tracks, in criticalRegion. The track is
// dereferenced only when a slot still holds it; key: its changed info entry.
void hx_trackChanged(HXMaxObject *x, KeLoTrkSt *track, int flags, t_symbol *key)
{
  // Own writes stop here, so the rest handles only edits from elsewhere, such as the editor or
  // other objects.
  if (!x->engine || x->selfChange)
    return;
  Sorvex &e = *x->engine;
  for (int i = 0; i < x->slotCapacity && i < e.phraseCount; ++i) {
    if (slotOf(x, i, SLOT_DATA) == track) {
      // The engine reads the data with its own channel count as stride, so a track of another
      // width cannot be used.
      if (track->mxCols != e.channels) {
        object_error(&x->ob, "track has %d columns but HX has %d channels", track->mxCols,
                     e.channels);
        return;
      }
      // The length follows the edit, cut to the capacity known to the engine. A phrase emptied
      // from outside is no longer learned, one filled from outside becomes learned.
      e.phrase(i).frameCount = std::min(track->size, e.phrase(i).capacity);
      e.phrase(i).learned = e.phrase(i).frameCount > 0;
      e.phrase(i).regions.setLastIndex(e.phrase(i).frameCount);
      e.updateLastLearned();
      return;
    }
    if (slotOf(x, i, SLOT_REGIONS) == track) {
      hx_syncRegions(x, i);
      return;
    }
    if (slotOf(x, i, SLOT_SETTINGS) == track) {
      // Only a changed info entry concerns the settings; the track has no frames to follow.
      if (flags != kInfoChanged)
        return;
      t_atom a[3];
      atom_setobj(a, track);
      atom_setlong(a + 1, i);
      atom_setsym(a + 2, key ? key : gensym(""));
      // Put off because applying a setting may rebind tracks, which must not happen inside the
      // listener of one of them.
      defer_low(x, reinterpret_cast<method>(hx_deferredSettings), nullptr, 3, a);
      return;
    }
  }
}

// A track change that found criticalRegion busy, run later on the main thread.
void hx_deferredTrackChange(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (ac != 3 || atom_gettype(av) != A_OBJ)
    return;
  Region region(x);
  hx_trackChanged(x, static_cast<KeLoTrkSt *>(atom_getobj(av)),
                  static_cast<int>(atom_getlong(av + 1)), atom_getsym(av + 2));
}

// Called with the track's listener lock held: it only tries criticalRegion,
// since a handler holding the region takes that lock (to listen, to notify).
void hx_trackListener(void *client, KeLoTrkSt *track, int, int, int flags)
{
  HXMaxObject *x = static_cast<HXMaxObject *>(client);
  // Asked for now, while the track is certainly alive and the change is the current one; the
  // deferred call gets the name along.
  t_symbol *key = flags == kInfoChanged ? keloTrk_getChangedInfo(track) : nullptr;
  if (critical_tryenter(x->criticalRegion) != 0) {
    t_atom a[3];
    atom_setobj(a, track);
    atom_setlong(a + 1, flags);
    atom_setsym(a + 2, key ? key : gensym(""));
    defer_low(x, reinterpret_cast<method>(hx_deferredTrackChange), nullptr, 3, a);
    return;
  }
  hx_trackChanged(x, track, flags, key);
  critical_exit(x->criticalRegion);
}

// Gets messages from the editor window and from the container. Window messages only drop pointers,
// content changes are queued, and replaced tracks are handled at once in the region. Whatever is
// not finished here goes on to jbox_notify.
t_max_err hx_notify(HXMaxObject *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  if (!x->engine)
    return -1;
  if (x->selfChange)
    return 0;
  if (msg == gensym("free") && sender &&
      (sender == x->editorPatcher || sender == x->editorView || sender == x->editorBox)) {
    // The window is being closed: forget it.
    for (t_object *o : {x->editorPatcher, x->editorView, x->editorBox})
      if (o)
        object_detach_byptr(x, o);
    x->editorPatcher = x->editorView = x->editorBox = nullptr;
    x->editorPhrase = -1;
    return 0;
  }
  if (sender && sender == x->containerRef) {
    const NotifyData *d = static_cast<const NotifyData *>(data);
    if (msg == gensym("KeLoContentChanged")) {
      // Queued so that many changes in a row lead to one reload on the main thread.
      qelem_set(x->reloadQelem);
    } else if (msg == gensym("KeLoTrackReplaced") || msg == gensym("KeLoTrackKindChanged")) {
      Region region(x);
      void *k = x->containerRef;
      t_symbol *name = d ? kelo_getTrackName(k, d->trackIndex) : nullptr;
      KeLoTrkSt *t = d ? kelo_getTrack(k, d->bufferIndex, d->trackIndex) : nullptr;
      Sorvex &e = *x->engine;
      if (t && name == gensym("data") && t->mxCols != e.channels) {
        // Width and content are read first, as the track is released before any of the ways out
        // below.
        const int cols = t->mxCols;
        const bool frames = t->size > 0;
        keloTrk_release(t);
        // Learned phrases depend on the old width, so the new track is refused and reported for
        // each of them.
        if (e.lastLearned >= 0) {
          for (int i = 0; i < e.phraseCount; ++i)
            if (e.phrase(i).learned)
              object_error(&x->ob,
                           "hx has %d channels but the track you replaced has %d cols. clear hx "
                           "and try again",
                           e.channels, cols);
          return -1;
        }
        // A track with frames is kept and only the engine's width follows, since the rebind below
        // attaches it. An empty one goes through hx_setChannels, which gives the warping view the
        // same width.
        if (frames)
          e.setNumChannels(cols);
        else
          hx_setChannels(x, cols);
      } else if (t) {
        keloTrk_release(t);
      }
      // The result tracks of batchprocess are not part of the layout, so replacing one does not
      // call for this check.
      const bool batch = name == gensym("recognition") || name == gensym("indexes") ||
                         name == gensym("likelihoods");
      if (!batch && detectLayout(k) != LAYOUT_FULL) {
        object_error(&x->ob, "non-data track replaced, kelo '%s' is no more HX compatible",
                     x->containerName ? x->containerName->s_name : "");
        return -1;
      }
      hx_unbindTracks(x);
      x->dataValid = hx_checkLayout(x);
    } else if (msg == gensym("KeLoNumBuffersChanged")) {
      // Compared with the engine's count, so changes the object has made and bound itself cause no
      // recheck.
      if (kelo_getNumBuffers(x->containerRef) != x->engine->phraseCount)
        defer_low(x, reinterpret_cast<method>(hx_recheckContainer), nullptr, 0, nullptr);
    }
  }
  return jbox_notify(reinterpret_cast<t_jbox *>(x), s, msg, sender, data);
}

// ---- creation ----

void hx_free(HXMaxObject *x)
{
  // Copes with an object that was made only in part, so each piece is tested. The region is held
  // while the listeners are removed, the container reference is given up after the last track, and
  // the region is freed once nothing can enter it from here.
  if (x->criticalMade)
    critical_enter(x->criticalRegion);
  if (x->engine)
    hx_closeEditorWindow(x);
  if (x->phraseTracks) {
    hx_unbindTracks(x);
    sysmem_freeptr(x->phraseTracks);
    x->phraseTracks = nullptr;
  }
  // A null name ends the binding to the container.
  if (x->containerRef || x->containerName)
    keloRef_own(&x->containerRef, &x->ob, nullptr);
  if (x->reloadQelem) {
    qelem_unset(x->reloadQelem);
    qelem_free(x->reloadQelem);
    x->reloadQelem = nullptr;
  }
  if (x->nameLock)
    systhread_mutex_free(x->nameLock);
  x->nameLock = nullptr;
  if (x->criticalMade) {
    critical_exit(x->criticalRegion);
    critical_free(x->criticalRegion);
    x->criticalMade = false;
  }
  hx_freeEngine(x);
}

void *hx_new(t_symbol *, long ac, t_atom *av)
{
  if (!gensym("#D")->s_thing)
    return nullptr;
  HXMaxObject *x = static_cast<HXMaxObject *>(object_alloc(hx_class));
  if (!x) {
    error("hx initialization error");
    return nullptr;
  }
  // Recursive, so that the thread holding it may take it again.
  systhread_mutex_new(&x->nameLock, SYSTHREAD_MUTEX_RECURSIVE);
  x->dataValid = true;
  x->reloadQelem = qelem_new(x, reinterpret_cast<method>(hx_reloadContainer));
  x->maxFrames = 100000;
  x->phraseTracks = reinterpret_cast<HXPhraseTracks *>(
      sysmem_newptrclear(static_cast<t_ptr_size>(sizeof(HXPhraseTracks) * kSlotStep)));
  // Capacity 0 keeps the slot loops from running if the memory was not granted.
  x->slotCapacity = x->phraseTracks ? kSlotStep : 0;
  critical_new(&x->criticalRegion);
  x->criticalMade = true;
  x->editorPhrase = -1;
  // The container name is the first argument if that is a symbol without "@", otherwise the value
  // after "@name". "hx foo" and "hx @name foo" both give foo, and without either it is "unnamed".
  t_symbol *name = gensym("unnamed");
  if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av)->s_name[0] != '@')
    name = atom_getsym(av);
  else
    for (long i = 0; i + 1 < ac; ++i)
      if (atom_gettype(av + i) == A_SYM && atom_getsym(av + i) == gensym("@name") &&
          atom_gettype(av + i + 1) == A_SYM)
        name = atom_getsym(av + i + 1);
  // The attributes come after this because their setters need the engine and a bound container.
  if (!x->nameLock || !x->reloadQelem || !x->phraseTracks || !hx_refer(x, name, 1, 2, 256) ||
      !x->engine) {
    object_free(x); // hx_free releases whatever was made
    return nullptr;
  }
  x->inCreation = 1;
  attr_args_process(x, static_cast<short>(ac), av);
  x->inCreation = 0;
  return x;
}

// Registers an attribute without a field of its own: the offset is 0 and the accessors fetch and
// store the value in the engine. A size above 0 makes a list attribute of at most that many
// values.
void addEngineAttr(t_class *c, const char *name, const char *type, long size = 0)
{
  if (size > 0)
    class_addattr(c, attr_offset_array_new(name, gensym(type), size, 0,
                                           reinterpret_cast<method>(hx_getAttr),
                                           reinterpret_cast<method>(hx_setEngineAttr), 0, 0));
  else
    class_addattr(c, attr_offset_new(name, gensym(type), 0, reinterpret_cast<method>(hx_getAttr),
                                     reinterpret_cast<method>(hx_setEngineAttr), 0));
}

struct EngineAttr {
  const char *name, *type;
  long size;
  const char *label, *order;
};

// The names must match those in applyAttr, or the setter refuses them. Rows without label and
// order are alternative names of another row.
const EngineAttr kEngineAttrs[] = {
    {"autorestart", "long", 0, "Auto Restart", "1"},
    {"autorestartlimit", "long", 0, "Auto Restart Limit", "2"},
    {"beginning", "long", 0, "Follow Beginning Mode", "3"},
    {"expectedspeed", "float32", 4, "Expected Speed (Transition Prob)", "6"},
    {"forwardonly", "long", 0, "Forward Only", "7"},
    {"forward", "long", 0, nullptr, nullptr},
    {"loop", "long", 0, "Loop during Following", "8"},
    {"freezelikelihoodamount", "long", 0, "Freeze Likelihood At Beginning", "9"},
    {"likelihoodcontrast", "float32", 0, "Likelihood Contrast", "10"},
    {"likelihoodth", "float32", 1024, "Likelihood Threshold", "11"},
    {"likelihoodwindow", "long", 0, "Likelihood Window", "12"},
    {"metric", "long", 0, "Metric", "13"},
    {"minmax", "atom", 1024, "Normalisation Min Max", "14"},
    {"setminmax", "atom", 1024, nullptr, nullptr},
    {"normalization", "long", 0, "Normalization Enable", "15"},
    {"preroll", "long", 0, nullptr, nullptr},
    {"markeroffset", "long", 0, "Marker Offset", "16"},
    {"scene", "long", 0, "Scene", "18"},
    {"smoothingspeed", "long", 0, "Smoothing Speed", "19"},
    {"tolerance", "float32", 0, "Tolerance", "20"},
    {"viterbi", "long", 0, "Viterbi Decoding Enable", "21"},
    {"weights", "float32", 1024, "Channel Weights", "22"},
    {"window", "long", 0, "Decoding Window", "23"},
};

void hx_initAttributes(t_class *c)
{
  for (const EngineAttr &a : kEngineAttrs) {
    addEngineAttr(c, a.name, a.type, a.size);
    if (a.label)
      class_attr_addattr_parse(c, a.name, "label", gensym("symbol"), 0, a.label);
    if (a.order)
      CLASS_ATTR_ORDER(c, a.name, 0, a.order);
  }
  for (const char *n : {"autorestart", "forwardonly", "loop", "normalization", "viterbi"})
    CLASS_ATTR_STYLE(c, n, 0, "onoff");
  // Max applies these limits to values set as attributes. Values from a settings track go straight
  // to applyAttr and do not pass through them.
  CLASS_ATTR_FILTER_CLIP(c, "autorestart", 0, 2);
  CLASS_ATTR_FILTER_CLIP(c, "beginning", 0, 1);
  CLASS_ATTR_FILTER_CLIP(c, "likelihoodcontrast", 0, 2);
  CLASS_ATTR_FILTER_MIN(c, "likelihoodwindow", 1);
  CLASS_ATTR_FILTER_MIN(c, "smoothingspeed", 1);
  CLASS_ATTR_FILTER_MIN(c, "tolerance", 0.0001);
  CLASS_ATTR_FILTER_MIN(c, "window", 1);
  for (const char *n : {"forward", "setminmax"}) {
    // Other names for forwardonly and minmax, hidden from users but still accepted by the setter.
    CLASS_ATTR_ADD_FLAGS(c, n, ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER);
    CLASS_ATTR_INVISIBLE(c, n, 0);
  }
  CLASS_ATTR_INVISIBLE(c, "preroll", 0);
  // The one attribute here with a field in the object; it needs no engine and so no accessors.
  CLASS_ATTR_LONG(c, "keepmarkers", 0, HXMaxObject, keepMarkers);
  CLASS_ATTR_LABEL(c, "keepmarkers", 0, "No markers clear at learn");
  CLASS_ATTR_STYLE(c, "keepmarkers", 0, "onoff");
  CLASS_ATTR_ORDER(c, "keepmarkers", 0, "17");

  struct {
    const char *name;
    void (*fn)(HXMaxObject *, t_symbol *, long, t_atom *);
  } gimme[] = {{"phrasename", hx_phrasename}, {"play", hx_play},
               {"enable", hx_enable},         {"enableone", hx_enableone},
               {"transition", hx_transition}, {"read", hx_read},
               {"write", hx_write},           {"minmax", hx_minmax}};
  for (const auto &m : gimme)
    class_addmethod(c, reinterpret_cast<method>(m.fn), m.name, A_GIMME, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_getaligndata), "getaligndata", A_LONG, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_autotimetag), "autotimetag", A_LONG, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_sceneenable), "sceneenable", A_LONG, 0);
  struct {
    const char *name;
    void (*fn)(HXMaxObject *);
  } plain[] = {{"stop", hx_stop},
               {"pause", hx_pause},
               {"resume", hx_resume},
               {"nextscene", hx_nextscene},
               {"dumpminmax", hx_dumpminmax},
               {"bang", hx_bang},
               {"dump", hx_dump}};
  for (const auto &m : plain)
    class_addmethod(c, reinterpret_cast<method>(m.fn), m.name, 0);
}

} // namespace

extern "C" C74_EXPORT void ext_main(void *)
{
  quenormax::InitCommonSymbols();
  t_class *c = class_new("hx", reinterpret_cast<method>(hx_new), reinterpret_cast<method>(hx_free),
                         sizeof(HXMaxObject), nullptr, A_GIMME, 0);
  // Without a matching container external the class is not registered, so no hx object can be
  // made.
  if (keloExt_init() != 0) {
    // One message per session is enough, even if loading is tried again.
    if (!alreadyComplained) {
      alreadyComplained = true;
      error("HX, KeLo client external version mismatches loaded KeLo container %d.%d", 1, 10);
    }
    return;
  }
  post("hx 1.10.8");
  hx_initAttributes(c);

  struct {
    const char *name;
    void (*fn)(HXMaxObject *, t_symbol *, long, t_atom *);
  } gimme[] = {{"learn", hx_learn}, {"clear", hx_clear}, {"restart", hx_restart},
               {"list", hx_list},   {"reset", hx_reset}, {"channelnames", hx_channelnames}};
  for (const auto &m : gimme)
    class_addmethod(c, reinterpret_cast<method>(m.fn), m.name, A_GIMME, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_follow), "follow", 0);
  class_addmethod(c, reinterpret_cast<method>(hx_restartall), "restartall", 0);
  class_addmethod(c, reinterpret_cast<method>(hx_int), "int", A_LONG, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_float), "float", A_FLOAT, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_likelihoodwindownorm), "likelihoodwindownorm",
                  A_FLOAT, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_notify), "notify", A_CANT, 0);
  struct {
    const char *name;
    void (*fn)(HXMaxObject *, t_symbol *, long, t_atom *);
  } more[] = {{"gotomarker", hx_gotomarker},
              {"jumptomarker", hx_jumptomarker},
              {"jumptofirstmarker", hx_jumptofirstmarker},
              {"gotofirstmarker", hx_gotofirstmarker},
              {"jumptolastmarker", hx_jumptolastmarker},
              {"gotolastmarker", hx_gotolastmarker},
              {"jumptonextmarker", hx_jumptonextmarker},
              {"gotonextmarker", hx_gotonextmarker},
              {"jumptopreviousmarker", hx_jumptopreviousmarker},
              {"gotopreviousmarker", hx_gotopreviousmarker},
              {"jumptoframe", hx_jumptoframe},
              {"gotoframe", hx_gotoframe},
              {"jumptopos", hx_jumptopos},
              {"gotopos", hx_gotopos},
              {"jumptotime", hx_jumptotime},
              {"gototime", hx_gototime},
              {"batchprocess", hx_batchprocess},
              {"setmarker", hx_setmarker},
              {"getregions", hx_getregions},
              {"regions", hx_regions},
              {"getsize", hx_getsize},
              {"writeall", hx_writeall},
              {"readall", hx_readall},
              {"appendall", hx_appendall},
              {"writedata", hx_writedata},
              {"readdata", hx_readdata},
              {"appenddata", hx_appenddata},
              {"writemarkers", hx_writemarkers},
              {"readmarkers", hx_readmarkers},
              {"writeregions", hx_writeregions},
              {"readregions", hx_readregions}};
  for (const auto &m : more)
    class_addmethod(c, reinterpret_cast<method>(m.fn), m.name, A_GIMME, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_warpingview), "warpingview", A_DEFLONG, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_dumpmarkers), "dumpmarkers", 0);
  class_addmethod(c, reinterpret_cast<method>(hx_normalize), "normalize", 0);
  class_addmethod(c, reinterpret_cast<method>(hx_getautoweights), "getautoweights", 0);
  class_addmethod(c, reinterpret_cast<method>(hx_getvalueof), "getvalueof", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_setvalueof), "setvalueof", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_assist), "assist", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(hx_open), "open", 0);
  class_addmethod(c, reinterpret_cast<method>(hx_open), "popout", 0);
  class_addmethod(c, reinterpret_cast<method>(hx_dblclick), "dblclick", A_CANT, 0);

  CLASS_ATTR_SYM(c, "name", 0, HXMaxObject, containerName);
  // Reading uses the containerName field directly; writing must go through hx_setName to release
  // the tracks and bind the new container.
  CLASS_ATTR_ACCESSORS(c, "name", nullptr, hx_setName);
  CLASS_ATTR_LABEL(c, "name", 0, "hx/KeLo Container Name");
  CLASS_ATTR_ORDER(c, "name", 0, "1");
  class_addattr(c, attr_offset_new("frameperiod", gensym("float32"), 0,
                                   reinterpret_cast<method>(hx_getSizeAttr),
                                   reinterpret_cast<method>(hx_setAttr), 0));
  CLASS_ATTR_LABEL(c, "frameperiod", 0, "Frame Period (Learning Only)");
  CLASS_ATTR_FILTER_MIN(c, "frameperiod", 1);
  class_addattr(c, attr_offset_new("framerate", gensym("float32"), 0,
                                   reinterpret_cast<method>(hx_getSizeAttr),
                                   reinterpret_cast<method>(hx_setAttr), 0));
  CLASS_ATTR_INVISIBLE(c, "framerate", 0);
  CLASS_ATTR_FILTER_MIN(c, "framerate", 1);
  // Every engine attribute goes through the one setter.
  for (const EngineAttr &a : kEngineAttrs)
    CLASS_ATTR_ACCESSORS(c, a.name, std::strcmp(a.name, "forward") ? hx_getAttr : nullptr,
                         hx_setAttr);
  const struct {
    const char *name, *label;
  } sizes[] = {{"channels", "Channels"},
               {"maxchannels", "Max Number Of Channels"},
               {"maxframes", "Default Max Frames"},
               {"maxphrases", "Max Phrases"}};
  for (const auto &s : sizes) {
    // These four use hx_getSizeAttr but share the setter, because the branches for them are in
    // applyAttr too.
    class_addattr(c, attr_offset_new(s.name, gensym("long"), 0,
                                     reinterpret_cast<method>(hx_getSizeAttr),
                                     reinterpret_cast<method>(hx_setAttr), 0));
    CLASS_ATTR_LABEL(c, s.name, 0, s.label);
  }
  CLASS_ATTR_FILTER_MIN(c, "maxframes", 1);
  CLASS_ATTR_FILTER_MIN(c, "maxphrases", 1);
  class_addmethod(c, reinterpret_cast<method>(hx_refer_msg), "refer", A_SYM, 0);
  class_register(CLASS_BOX, c);
  // Stored last, after registration, for object_alloc in hx_new.
  hx_class = c;
}
