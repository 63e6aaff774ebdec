// The container: notifications from it, its track listeners and "refer".
#include "jpatcher_api.h"
#include "hx.h"
#include "quenormax/guard.h"

namespace hx {

void hx_refer_msg(HXMaxObject *x, t_symbol *s)
{
  if (s)
    hx_refer(x, s, 1, 2, 256);
}

// -- notifications and listeners --

void hx_recheckContainer(HXMaxObject *x)
{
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
    KeLoTrkSt *t = static_cast<KeLoTrkSt *>(atom_getobj(av));
    const int phrase = intOf(av + 1);
    // The track must still be this object's.
    if (phrase >= 0 && phrase < x->slotCapacity && slotOf(x, phrase, SLOT_SETTINGS) == t)
      hx_applyInfoKey(x, t, phrase, atom_getsym(av + 2));
  }
}

// A change of one of the object's tracks, in criticalRegion. The track is
// dereferenced only when a slot still holds it; key: its changed info entry.
void hx_trackChanged(HXMaxObject *x, KeLoTrkSt *track, int flags, t_symbol *key)
{
  if (!x->engine || SelfChange::of(x))
    return;
  Sorvex &e = *x->engine;
  for (int i = 0; i < x->slotCapacity && i < e.phraseCount; ++i) {
    if (slotOf(x, i, SLOT_DATA) == track) {
      if (track->mxCols != e.channels) {
        object_error(&x->ob, "track has %d columns but HX has %d channels", track->mxCols,
                     e.channels);
        return;
      }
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
      if (flags != kInfoChanged)
        return;
      t_atom a[3];
      atom_setobj(a, track);
      atom_setlong(a + 1, i);
      atom_setsym(a + 2, key ? key : gensym(""));
      defer_low(x, quenormax::GuardedMethod<hx_deferredSettings>("settings"), nullptr, 3, a);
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
  hx_trackChanged(x, static_cast<KeLoTrkSt *>(atom_getobj(av)), intOf(av + 1), atom_getsym(av + 2));
}

// Called with the track's listener lock held: it only tries criticalRegion,
// since a handler holding the region takes that lock (to listen, to notify).
// Entered bare, not as a Region: leaving it takes no held notice, whose
// rebinding would take that lock too.
void hx_trackListener(void *client, KeLoTrkSt *track, int, int, int flags)
{
  HXMaxObject *x = static_cast<HXMaxObject *>(client);
  t_symbol *key = flags == kInfoChanged ? keloTrk_getChangedInfo(track) : nullptr;
  if (critical_tryenter(x->criticalRegion) != 0) {
    t_atom a[3];
    atom_setobj(a, track);
    atom_setlong(a + 1, flags);
    atom_setsym(a + 2, key ? key : gensym(""));
    defer_low(x, quenormax::GuardedMethod<hx_deferredTrackChange>("track change"), nullptr, 3, a);
    return;
  }
  hx_trackChanged(x, track, flags, key);
  critical_exit(x->criticalRegion);
}

// A track of the container replaced or rebuilt with another kind, in
// criticalRegion: the layout is checked and bound again; -1 when refused.
t_max_err hx_trackReplaced(HXMaxObject *x, const NotifyData &d)
{
  if (!x->engine)
    return -1;
  void *k = x->containerRef;
  const bool known = d.trackIndex >= 0 && d.bufferIndex >= 0;
  t_symbol *name = known ? kelo_getTrackName(k, d.trackIndex) : nullptr;
  KeLoTrkSt *t = known ? kelo_getTrack(k, d.bufferIndex, d.trackIndex) : nullptr;
  Sorvex &e = *x->engine;
  if (t && name == gensym("data") && t->mxCols != e.channels) {
    const int cols = t->mxCols;
    const bool frames = t->size > 0;
    keloTrk_release(t);
    if (e.lastLearned >= 0) {
      for (int i = 0; i < e.phraseCount; ++i)
        if (e.phrase(i).learned)
          object_error(&x->ob,
                       "hx has %d channels but the track you replaced has %d cols. clear hx "
                       "and try again",
                       e.channels, cols);
      return -1;
    }
    if (frames)
      e.setNumChannels(cols);
    else
      hx_setChannels(x, cols);
  } else if (t) {
    keloTrk_release(t);
  }
  const bool batch =
      name == gensym("recognition") || name == gensym("indexes") || name == gensym("likelihoods");
  if (!batch && detectLayout(k) != LAYOUT_FULL) {
    object_error(&x->ob, "non-data track replaced, kelo '%s' is no more HX compatible",
                 x->containerName ? x->containerName->s_name : "");
    return -1;
  }
  hx_unbindTracks(x);
  x->dataValid = hx_checkLayout(x);
  return 0;
}

// Keeps a replacement told while another thread holds the region, for the
// thread that leaves it (or noticeQelem). One told twice is kept once.
void hx_holdNotice(HXMaxObject *x, const NotifyData &d)
{
  systhread_mutex_lock(x->noticeLock);
  bool kept = false;
  for (int i = 0; i < x->noticeCount && !kept; ++i)
    kept = x->notices[i].bufferIndex == d.bufferIndex && x->notices[i].trackIndex == d.trackIndex;
  if (!kept && x->noticeCount < kHeldNotices)
    x->notices[x->noticeCount++] = d;
  else if (!kept)
    x->noticesLost = true;
  x->heldNotices.store(x->noticeCount + (x->noticesLost ? 1 : 0), std::memory_order_release);
  systhread_mutex_unlock(x->noticeLock);
  qelem_set(x->noticeQelem);
}

void hx_takeNotices(HXMaxObject *x) noexcept
{
  quenormax::Guarded(&x->ob, "notify", [x] {
    while (x->heldNotices.load(std::memory_order_acquire) > 0) {
      NotifyData taken[kHeldNotices];
      systhread_mutex_lock(x->noticeLock);
      const int n = x->noticeCount;
      const bool lost = x->noticesLost;
      std::copy(x->notices, x->notices + n, taken);
      x->noticeCount = 0;
      x->noticesLost = false;
      x->heldNotices.store(0, std::memory_order_release);
      systhread_mutex_unlock(x->noticeLock);
      for (int i = 0; i < n; ++i)
        hx_trackReplaced(x, taken[i]);
      // Too many to keep: the data track's columns and the whole layout.
      if (lost) {
        hx_trackReplaced(x, NotifyData{0, trackIndex(x->containerRef, "data")});
        hx_trackReplaced(x, NotifyData{-1, -1});
      }
    }
  });
}

void hx_takeNoticesTask(HXMaxObject *x)
{
  // Leaving the region takes them.
  Region region(x);
}

t_max_err hx_notify(HXMaxObject *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  if (!x->engine)
    return -1;
  if (SelfChange::of(x))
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
      qelem_set(x->reloadQelem);
    } else if (msg == gensym("KeLoTrackReplaced") || msg == gensym("KeLoTrackKindChanged")) {
      const NotifyData n = d ? *d : NotifyData{-1, -1};
      // The thread that holds the region may be waiting, inside a change of
      // its own, for this call to end or for a lock this thread holds while
      // it tells: never wait for it here.
      Region region(x, std::try_to_lock);
      if (region.entered) {
        hx_takeNotices(x); // those told before this one first
        if (hx_trackReplaced(x, n) < 0)
          return -1;
      } else {
        hx_holdNotice(x, n);
        // Left since: taken now, as the region is left.
        Region again(x, std::try_to_lock);
      }
    } else if (msg == gensym("KeLoNumBuffersChanged")) {
      if (kelo_getNumBuffers(x->containerRef) != x->engine->phraseCount)
        defer_low(x, quenormax::GuardedMethod<hx_recheckContainer>("container"), nullptr, 0,
                  nullptr);
    }
  }
  return jbox_notify(reinterpret_cast<t_jbox *>(x), s, msg, sender, data);
}

} // namespace hx
