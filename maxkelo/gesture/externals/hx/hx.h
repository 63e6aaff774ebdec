// "hx": records phrases into a container of the container external "kelo" (one
// buffer per phrase, six tracks each) and follows live lists through them with
// the engine Sorvex, which works on the data and probability tracks in place.
// What the files of the external share: the object, its slots and helpers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "commonsyms.h"
#include "ext_critical.h"
#include "ext_systhread.h"

#include "kelobinding/keloExt.h"
#include "kelodata/keloTrack.h"
#include "kelogesture/Sorvex.h"
#include "quenormax/outbox.h"

namespace hx {

constexpr const char *kDataError = "cannot operate with current data: reload data or reset";
constexpr int kOutputAtoms = 1024;
constexpr int kSlotStep = 30;
constexpr int kInfoChanged = 0x10;

enum Slot {
  SLOT_DATA = 0,
  SLOT_MARKERS = 1,
  SLOT_WARPING = 2,
  SLOT_REGIONS = 3,
  SLOT_PROBABILITY = 4,
  SLOT_SETTINGS = 8,
  SLOT_COUNT = 9
};

// Whether a phrase's warping view has stopped recording because it is full,
// and whether that was said.
enum WarpingFull : unsigned char { WARPING_ROOM, WARPING_FULL_UNSAID, WARPING_FULL_SAID };

struct HXPhraseTracks {
  KeLoTrkSt *slot[SLOT_COUNT];
  WarpingFull warpingFull;
};

// The data of every container notification.
struct NotifyData {
  int bufferIndex;
  int trackIndex;
};

// Track replacements told while another thread held the object's region.
constexpr int kHeldNotices = 64;

struct HXMaxObject;

// The frames a replayed file learned into a full phrase: counted, not said
// once a frame, and said once per phrase and capacity (`hx_sayFullPhrase`).
// Read and written in the object's region.
struct FullPhraseCount {
  const char *file; // the file replayed; null when not counting
  int phrase, capacity;
  long long dropped;
};

class HXClientMax : public HXClient {
public:
  explicit HXClientMax(HXMaxObject *x) : owner(x) {}
  void warning(const std::string &text) override;
  void memoryError(const std::string &text) override;
  void phraseMissing(const std::string &name, int index) override;
  void error(const std::string &text) override;
  void sceneEnded() override {}
  void likelihoodGuard(int phraseIndex) override;
  void phraseFull(int phraseIndex, int capacity) override;

private:
  HXMaxObject *owner;
};

struct HXMaxObject {
  t_object ob;
  Sorvex *engine;
  HXClientMax *client;
  float *inputFrame;
  long inputCapacity;
  bool initialised;
  bool legacyReading;
  FullPhraseCount readFull;
  long keepMarkers;
  t_atom *outputAtoms;
  void *followingOutlet, *recognitionOutlet, *dumpOutlet;
  bool alignedDataOutput;
  t_systhread_mutex nameLock;
  t_qelem *reloadQelem;
  t_qelem *warpingFullQelem; // says, on the main thread, which warping views are full
  int inCreation;
  t_symbol *containerName;
  void *containerRef;
  HXPhraseTracks *phraseTracks;
  int slotCapacity;
  long maxFrames;
  bool warpingViewOn;
  bool batchTracksExist;
  t_object *editorBox, *editorPatcher, *editorView;
  int windowLeft, windowTop, windowWidth, windowHeight, editorPhrase;
  // hx_sharedRegion(): the objects on one container read and write its tracks
  // in place (the engine works on the data and probability tracks), so every
  // hx is serialised with the others, not only with itself.
  t_critical criticalRegion;
  std::atomic<bool> dataValid; // also read before entering criticalRegion
  bool criticalMade;
  // Track replacements the container told while another thread held
  // criticalRegion, in the order told (noticeLock guards them). Waiting for
  // the region there could close a cycle: that thread may be waiting inside
  // the region for the teller's call to end (removing a listener waits for
  // its calls), or for a lock the teller holds. The thread that leaves the region
  // takes them (hx_takeNotices), and noticeQelem does on the main thread,
  // whichever comes first.
  t_systhread_mutex noticeLock;
  t_qelem *noticeQelem;
  std::atomic<int> heldNotices; // entries, plus one when some did not fit
  int noticeCount;
  bool noticesLost; // more than kHeldNotices: the whole layout is checked
  NotifyData notices[kHeldNotices];
};

// The one critical region of every hx object (recursive, made on first use,
// never freed).
t_critical hx_sharedRegion();

// The object's critical region for the lifetime of a scope. What the object
// sends meanwhile (hx_send) waits in its outermost region on this thread and
// goes out once that region is left: a receiver may send hx a message, from
// this thread or from another.
struct Region {
  explicit Region(HXMaxObject *x);
  // Enters only when the region is free or this thread's (entered tells).
  Region(HXMaxObject *x, std::try_to_lock_t);
  // What a receiver throws reaches the handler's guard, as from an outlet
  // call; while an exception unwinds the scope, nothing is sent.
  ~Region() noexcept(false);
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;
  HXMaxObject *x;
  bool entered;
  Region *outer;                        // the region entered before this one on this thread
  std::optional<quenormax::Outbox> out; // the outermost region of x only (in place: no allocation)
  int unwinding;                        // exceptions in flight when it was entered

private:
  // Once entered: the outermost region of x on this thread holds its outbox.
  void take();
};

// outlet_anything, held back while x's region is held on this thread.
void hx_send(HXMaxObject *x, void *outlet, t_symbol *s, long ac, const t_atom *av);

// The object changes its own tracks on this thread for the lifetime of a
// scope: the notifications of those changes, which arrive on the thread that
// makes them, are its own (SelfChange::of). Per thread, so that a change made
// meanwhile on another thread is still taken in.
struct SelfChange {
  explicit SelfChange(HXMaxObject *x) : x(x), outer(innermost) { innermost = this; }
  ~SelfChange() { innermost = outer; }
  SelfChange(const SelfChange &) = delete;
  SelfChange &operator=(const SelfChange &) = delete;
  static bool of(const HXMaxObject *x)
  {
    for (const SelfChange *s = innermost; s; s = s->outer)
      if (s->x == x)
        return true;
    return false;
  }
  HXMaxObject *x;
  SelfChange *outer;
  static inline thread_local SelfChange *innermost = nullptr;
};

inline int trackIndex(void *k, const char *name)
{
  return kelo_getTrackIndex(k, gensym(name));
}

// Applies fn to the track of every buffer (released afterwards).
template <typename F> void forEachBuffer(void *k, int track, F fn)
{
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

enum Layout { LAYOUT_NONE, LAYOUT_DATA, LAYOUT_PREVIOUS, LAYOUT_FULL };

inline KeLoTrkSt *&slotOf(HXMaxObject *x, int buffer, int slot)
{
  return x->phraseTracks[buffer].slot[slot];
}

inline constexpr const char *kInfoKeys[] = {
    "autorestart",        "autorestartlimit", "beginning",    "channels",
    "expectedspeed",      "forwardonly",      "frameperiod",  "freezelikelihoodamount",
    "likelihoodcontrast", "likelihoodwindow", "likelihoodth", "loop",
    "maxchannels",        "maxframes",        "metric",       "minmax",
    "normalization",      "markeroffset",     "scene",        "smoothingspeed",
    "tolerance",          "viterbi",          "weights",      "window"};

// object.cpp
// The shortest text that reads back to the same float.
std::string floatText(float v);
bool isNumber(const t_atom *a);
// The one reading of a number an attribute or a message gives as a count,
// index or flag: truncated toward zero and saturated to the int range; NaN
// and an atom that is no number give 0.
int intOf(const t_atom *a);
int intOf(t_atom_long v);
// A 1-based number as a 0-based index, read as above.
int indexOf(const t_atom *a);
// A frame period in ms as the object holds it: at least 1 (below, the time
// roundings would divide by zero), at most one whose time of every frame is
// a finite float; NaN is refused, saying so.
bool framePeriodOf(HXMaxObject *x, double ms, float *period);
bool valid(HXMaxObject *x);

// layout.cpp
void setGui(void *k, const char *name);
void setColumnNames(HXMaxObject *x, void *k, int track, int c);
void setPeriod(void *k, int track, double ms);
bool hx_createContainer(HXMaxObject *x, t_symbol *name, int phrases, int channels, int frames);
Layout detectLayout(void *k);
KeLoTrkSt *refreshSlot(HXMaxObject *x, int buffer, int slot, int track);
void hx_unbindTracks(HXMaxObject *x);
// The slots of every buffer bound to the container's tracks, the engine left as it is.
bool hx_bindSlots(HXMaxObject *x);
// Checks (and mends) the layout and binds slots and engine to the tracks;
// false (said unless say is false) when they cannot be bound. Memory failing
// while the engine is bound leaves the engine as it was.
bool hx_checkLayout(HXMaxObject *x, bool say = true);

// settings_info.cpp
void hx_updateInfoTrack(HXMaxObject *x, const char *key);
void hx_updateAllInfo(HXMaxObject *x);
void hx_deferInfoUpdate(HXMaxObject *x, const char *key);

// engine.cpp
void hx_freeEngine(HXMaxObject *x);
bool hx_resizeFrameBuffer(HXMaxObject *x);
bool hx_buildEngine(HXMaxObject *x, int P, int c, int maxFrames);
void hx_declarePhraseLengths(HXMaxObject *x);
void hx_bindContainerName(HXMaxObject *x, t_symbol *name);
bool hx_refer(HXMaxObject *x, t_symbol *name, int phrases, int channels, int frames);
void hx_reloadContainer(HXMaxObject *x);

// capacities.cpp
int hx_setChannels(HXMaxObject *x, int c);
// The megabytes the engine may allocate from its attributes as a whole; each
// value below clipped to the largest that keeps within them, with a warning
// naming its attribute.
constexpr long kHxBudgetMB = 256;
// Whether batch results of L values per frame keep within them.
bool hx_batchFits(HXMaxObject *x, int L);
// Whether a likelihood window of pc percent of the longest phrase does.
bool hx_percentWindowFits(HXMaxObject *x, double pc);
long hx_budgetPhrases(HXMaxObject *x, long P);
long hx_budgetFrames(HXMaxObject *x, long f);
long hx_budgetWindow(HXMaxObject *x, long w);
long hx_budgetSpeed(HXMaxObject *x, long s);
long hx_budgetChannels(HXMaxObject *x, long c);
int hx_setMaxChannels(HXMaxObject *x, int m);
int hx_setMaxFrames(HXMaxObject *x, long f);
int hx_setMaxPhrases(HXMaxObject *x, int P);
// After a change of the phrase count that failed: the buffers back to
// previous, the engine kept as it was when its phrases still lie on their
// tracks, else bound anew.
void hx_restorePhrases(HXMaxObject *x, int previous);
void hx_setFramePeriod(HXMaxObject *x, float ms);
void hx_setWeights(HXMaxObject *x, long n, const t_atom *av);
void hx_minmaxTriple(HXMaxObject *x, const t_atom *av);
void hx_scene(HXMaxObject *x, long n);

// attributes.cpp
t_max_err hx_setAttr(HXMaxObject *x, void *attr, long ac, t_atom *av);
// A ring's length ("likelihoodwindow", "smoothingspeed") clipped into 1 to
// 65536 with a warning, then held within the budget.
int hx_ringSize(HXMaxObject *x, const char *attr, const t_atom *a);
t_max_err hx_setEngineAttr(HXMaxObject *x, void *attr, long ac, t_atom *av);
t_max_err hx_getAttr(HXMaxObject *x, void *attr, long *ac, t_atom **av);
t_max_err hx_getSizeAttr(HXMaxObject *x, void *attr, long *ac, t_atom **av);
t_max_err hx_setName(HXMaxObject *x, void *, long ac, t_atom *av);
void hx_applyInfoKey(HXMaxObject *x, KeLoTrkSt *track, int phrase, t_symbol *key);

// outputs.cpp
void hx_outputResults(HXMaxObject *x);
void outDump(HXMaxObject *x, std::vector<t_atom> items);
t_atom symA(const char *s);
t_atom longA(long v);
t_atom floatA(double v);

// state.cpp
void hx_dumpminmax(HXMaxObject *x);
void hx_dump(HXMaxObject *x);
void hx_getsize(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
t_max_err hx_getvalueof(HXMaxObject *x, long *ac, t_atom **av);
t_max_err hx_setvalueof(HXMaxObject *x, long ac, t_atom *av);
void hx_assist(HXMaxObject *, void *, long io, long index, char *s);

// following.cpp
void hx_bang(HXMaxObject *x);
void hx_getaligndata(HXMaxObject *x, long n);
void hx_autotimetag(HXMaxObject *x, long n);
void hx_play(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void stopFollowing(HXMaxObject *x);
void hx_stop(HXMaxObject *x);
void hx_pause(HXMaxObject *x);
void hx_resume(HXMaxObject *x);
void hx_nextscene(HXMaxObject *x);
void hx_sceneenable(HXMaxObject *x, long n);
void hx_enable(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_enableone(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_transition(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_updateProbabilitySizes(HXMaxObject *x);
void hx_setFollowing(HXMaxObject *x);
void hx_follow(HXMaxObject *x);
void hx_restartall(HXMaxObject *x);
void hx_restart(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_likelihoodwindownorm(HXMaxObject *x, double v);
void hx_recordWarpingView(HXMaxObject *x);
void hx_warnFullWarpingViews(HXMaxObject *x);
void hx_warpingview(HXMaxObject *x, long flag);

// learning.cpp
void hx_phrasenameArgs(HXMaxObject *x, long ac, t_atom *av);
void hx_phrasename(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_minmax(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_clear(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_learn(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_reset(HXMaxObject *x, t_symbol *, long, t_atom *);
void hx_channelnames(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_normalize(HXMaxObject *x);

// input.cpp
void hx_list(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_int(HXMaxObject *x, long v);
void hx_float(HXMaxObject *x, double v);

// container.cpp
void hx_refer_msg(HXMaxObject *x, t_symbol *s);
// The track replacements held for the region (in it); reports what they throw.
void hx_takeNotices(HXMaxObject *x) noexcept;
void hx_takeNoticesTask(HXMaxObject *x);
void hx_trackListener(void *client, KeLoTrkSt *track, int, int, int flags);
t_max_err hx_notify(HXMaxObject *x, t_symbol *s, t_symbol *msg, void *sender, void *data);

// files.cpp
// An atom as a message's word: a symbol's text, a number's digits.
std::string atomWord(const t_atom *a);
void hx_write(HXMaxObject *x, t_symbol *, long, t_atom *);
void hx_read(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
// Says the frames counted in x->readFull, if any, and forgets them (in the region).
void hx_sayFullPhrase(HXMaxObject *x);
void hx_readdata(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_appenddata(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_writedata(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_readmarkers(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_writemarkers(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_readregions(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_writeregions(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_readall(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_appendall(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_writeall(HXMaxObject *x, t_symbol *, long ac, t_atom *av);

// markers.cpp
void hx_gototime(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptotime(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_gotopos(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptopos(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_gotoframe(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptoframe(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_gotomarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptomarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_gotopreviousmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptopreviousmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_gotonextmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptonextmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_gotofirstmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptofirstmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_gotolastmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_jumptolastmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_dumpmarkers(HXMaxObject *x);
void hx_setmarker(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
int wholePeriod(const Sorvex &e);
void hx_syncRegions(HXMaxObject *x, int i);
void hx_syncAllRegions(HXMaxObject *x);
void hx_regions(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
// The regions of a multiregions track as (begin, duration), whether they are
// all finite, and the track set to such a list.
std::vector<std::pair<double, float>> hx_regionList(const KeLoTrkSt *r);
bool hx_regionsFinite(const KeLoTrkSt *r);
void hx_setRegionList(HXMaxObject *x, KeLoTrkSt *r,
                      const std::vector<std::pair<double, float>> &list);
void hx_getregions(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_outputPassedMarkers(HXMaxObject *x);

// batch.cpp
void hx_batchprocess(HXMaxObject *x, t_symbol *, long ac, t_atom *av);
void hx_getautoweights(HXMaxObject *x);

// editor.cpp
void editorDefer(HXMaxObject *x, const char *msg, std::vector<t_atom> args);
void hx_updateEditor(HXMaxObject *x);
void hx_closeEditorWindow(HXMaxObject *x);
void hx_open(HXMaxObject *x);
void hx_dblclick(HXMaxObject *x);

} // namespace hx
