// Following messages: follow, restart, transport, scenes, enabled phrases and the warping view.
#include "hx.h"

#include <climits>
#include <cmath>

#include "quenormax/bounded.h"

namespace hx {

// Carries out the messages that start, stop, pause, restart and steer the following of phrases,
// and keeps the warping and probability tracks in step with it. Message handlers first check
// valid, and the engine is touched only inside a Region; helpers without one, such as
// stopFollowing and hx_setFollowing, rely on their caller's. For each live list, hx_list feeds the
// engine, calls stopFollowing if the end was reached, records the warping views while following
// and lastly resizes the probability tracks. Edits to those tracks sit in a SelfChange, so that
// their notifications count as the object's own.
void hx_bang(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  hx_outputResults(x);
}

void hx_getaligndata(HXMaxObject *x, long n)
{
  if (!valid(x))
    return;
  x->alignedDataOutput = n != 0;
}

// With the flag on, hx_list expects one value more than the channels, the time tag in front: 4
// values for 3 channels.
void hx_autotimetag(HXMaxObject *x, long n)
{
  if (!valid(x))
    return;
  Region region(x);
  x->engine->timeTagged = n != 0;
}

void hx_play(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  // Without a leading number the engine is given -1 instead.
  x->engine->play(ac >= 1 && isNumber(av) ? static_cast<float>(atom_getfloat(av)) : -1.0f);
}

void stopFollowing(HXMaxObject *x)
{
  Sorvex &e = *x->engine;
  e.setFollowing(0);
  e.playing = false;
  for (int i = 0; i < e.phraseCount; ++i)
    e.restartPhrase(i);
  // Left set, this flag would make hx_list stop the following again at the next list it handles.
  e.endReached = false;
}

void hx_stop(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  stopFollowing(x);
}

// While paused, hx_list neither appends a data frame nor feeds the engine. The following state
// stays as it is, so results still go out for lists that arrive.
void hx_pause(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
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
  // All atoms are checked before the engine is touched, so one bad argument leaves the enabled
  // phrases as they were.
  for (long i = 0; i < ac; ++i)
    if (!isNumber(av + i)) {
      object_error(&x->ob, "enable: invalid arguments");
      return;
    }
  Region region(x);
  std::vector<int> v;
  // Phrase numbers count from 1, the engine's from 0: "enable 1 3" gives 0 and 2. The lower bound
  // INT_MIN + 1 keeps the subtraction from overflowing; atoms past the first 1024 are ignored.
  for (long i = 0; i < ac && i < 1024; ++i)
    v.push_back(static_cast<int>(quenormax::BoundAtom(av + i, INT_MIN + 1, INT_MAX, 0).value) - 1);
  // A bare "enable" passes the same -2 that "enable -1" yields.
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
  x->engine->enablePhrase(indexOf(av), intOf(av + 1) != 0);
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
  // Only the first argument is a 1-based number turned into an index. The fourth is truncated
  // before it becomes a float, so 2.7 arrives as 2.
  x->engine->setTransition(indexOf(av), intOf(av + 1), intOf(av + 2),
                           static_cast<float>(intOf(av + 3)));
}

void hx_clearWarpingView(HXMaxObject *x, int i)
{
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

// Appends frames up to want, keeping the values already stored past the
// committed size: the engine's forward variables live in that storage.
void growKeepingValues(KeLoTrkSt *p, int want)
{
  constexpr int kChunk = 256;
  float kept[kChunk];
  while (p->pendingSize < want && p->mxData) {
    const int at = p->pendingSize, n = std::min(kChunk, want - at);
    std::copy(p->mxData + at, p->mxData + at + n, kept);
    const int added = keloTrk_insert(p, -1, n, 0.0);
    if (added <= 0)
      return;
    std::copy(kept, kept + added, p->mxData + at);
  }
}

void hx_updateProbabilitySizes(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  SelfChange self(x);
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *p = slotOf(x, i, SLOT_PROBABILITY);
    if (!p)
      continue;
    // Phrases after the last learned one get an empty track. For the others a shrinking count cuts
    // the tail: size 50 with want 30 removes 20 frames from index 30.
    const int want = i <= e.lastLearned ? std::min(e.phrase(i).frameCount, p->maxSize) : 0;
    if (p->size == want)
      continue;
    if (p->size < want)
      growKeepingValues(p, want);
    else
      keloTrk_remove(p, want, p->size - want, 0.0);
    keloTrk_changed(p);
  }
}

// Takes each phrase's length from its data track, so frames that reached the container by other
// means are followed too. The learned flags must be set before updateLastLearned, and following
// starts last.
void hx_setFollowing(HXMaxObject *x)
{
  Sorvex &e = *x->engine;
  hx_clearAllWarpingViews(x);
  e.playing = false;
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *d = slotOf(x, i, SLOT_DATA);
    // A track longer than the engine's phrase is cut to its capacity: 1200 frames with a capacity
    // of 1000 count as 1000.
    const int n = d ? std::min(d->size, e.phrase(i).capacity) : 0;
    // The phrase being learned is left alone in both branches, as its count and flag are still in
    // the engine's hands.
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
  // No argument or a lone 0 means all phrases; hx_restartall enters its own region.
  if (ac == 0 || (ac == 1 && isNumber(av) && intOf(av) == 0)) {
    hx_restartall(x);
    return;
  }
  if (!isNumber(av)) {
    object_error(&x->ob, "restart: \"%s\" is no number; nothing restarted", atomWord(av).c_str());
    return;
  }
  if (ac > 1) {
    object_error(&x->ob,
                 "restart: \"%s\" after the phrase number is one argument too many; nothing "
                 "restarted",
                 atomWord(av + 1).c_str());
    return;
  }
  Region region(x);
  const long p = static_cast<long>(quenormax::BoundAtom(av, INT_MIN + 1, INT_MAX, 0).value);
  // The range is checked on the 1-based number, so "restart 3" needs at least three phrases and
  // restarts index 2.
  if (p < 1 || p > x->engine->phraseCount) {
    object_error(&x->ob, "phrase %ld does not exist", p);
    return;
  }
  x->engine->restartPhrase(static_cast<int>(p - 1));
  hx_clearWarpingView(x, static_cast<int>(p - 1));
}

void hx_likelihoodwindownorm(HXMaxObject *x, double v)
{
  if (!valid(x))
    return;
  // A percentage of the longest phrase: 0 to 100, a value that is no number refused.
  if (std::isnan(v)) {
    object_error(&x->ob, "likelihoodwindownorm: the percentage is no number");
    return;
  }
  Region region(x);
  const double pc = v < 0 ? 0 : v > 100 ? 100 : v;
  // Asked before the engine is changed, so a refused percentage leaves the former window in force.
  if (!hx_percentWindowFits(x, pc)) {
    object_error(&x->ob,
                 "likelihoodwindownorm %g: more than the %ld MB hx may allocate, nothing done", pc,
                 static_cast<long>(kHxBudgetMB));
    return;
  }
  x->engine->setLikelihoodWindowNorm(static_cast<float>(pc));
  hx_updateInfoTrack(x, "likelihoodwindow");
}

void hx_recordWarpingView(HXMaxObject *x)
{
  if (!x->warpingViewOn)
    return;
  const Sorvex &e = *x->engine;
  // Skips the time tag in front of the channel values.
  const float *live = x->inputFrame + (e.timeTagged ? 1 : 0);
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    const HXPhrase &p = e.phrase(i);
    KeLoTrkSt *w = slotOf(x, i, SLOT_WARPING);
    if (!p.learned || !p.enabled || !w || p.frameCount <= 0)
      continue;
    SelfChange self(x);
    // The phrase started over, so its view does too; clearing also makes room before the insertion
    // below.
    if (p.wrapped) {
      keloTrk_clear(w);
      keloTrk_changed(w);
    }
    HXPhraseTracks &slots = x->phraseTracks[i];
    if (keloTrk_insert(w, -1, 1, 0.0) != 1) {
      // Full: recording stops there (the view's memory is bounded); said
      // once, from the main thread.
      if (w->pendingSize >= w->maxSize && slots.warpingFull == WARPING_ROOM) {
        slots.warpingFull = WARPING_FULL_UNSAID;
        qelem_set(x->warpingFullQelem);
      }
      continue;
    }
    slots.warpingFull = WARPING_ROOM;
    if (!w->mxData || !w->timeTags)
      continue;
    const int at = w->size;
    const int cols = std::min(w->mxCols, e.channels);
    // Frames lie row by row: with 3 columns, channel 1 of frame 5 is at 16. Columns beyond the
    // engine's channels keep the inserted 0.
    for (int k = 0; k < cols; ++k)
      w->mxData[static_cast<size_t>(at) * w->mxCols + k] = live[k];
    // The live frame is stamped with the time of the phrase frame it was matched to, which is what
    // warps the view. The position is clamped to the phrase's frames before it indexes the stamps.
    const int pos = std::min(std::max(e.position[static_cast<size_t>(i)], 0), p.frameCount - 1);
    w->timeTags[at] = p.timeStamps[static_cast<size_t>(pos)];
    keloTrk_changed(w);
  }
}

// Runs from warpingFullQelem, possibly after the engine or the tracks are gone, hence the null
// checks. Marking a view as said stops repeats until a frame fits again and hx_recordWarpingView
// resets the mark.
void hx_warnFullWarpingViews(HXMaxObject *x)
{
  Region region(x);
  if (!x->engine || !x->phraseTracks)
    return;
  for (int i = 0; i < x->slotCapacity; ++i) {
    HXPhraseTracks &slots = x->phraseTracks[i];
    if (slots.warpingFull != WARPING_FULL_UNSAID)
      continue;
    slots.warpingFull = WARPING_FULL_SAID;
    const KeLoTrkSt *w = slots.slot[SLOT_WARPING];
    object_warn(&x->ob,
                "warping view of phrase %d is full (%d frames): no more frames are recorded "
                "into it until it is cleared",
                i + 1, w ? w->maxSize : 0);
  }
}

void hx_warpingview(HXMaxObject *x, long flag)
{
  if (!valid(x))
    return;
  Region region(x);
  // Clearing must come before the flag is turned off, because hx_clearWarpingView does nothing
  // once it is off.
  if (flag == 0)
    hx_clearAllWarpingViews(x);
  x->warpingViewOn = flag != 0;
}

} // namespace hx
