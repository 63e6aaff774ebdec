// Live lists: one frame learned or followed.
#include "hx.h"

namespace hx {

void hx_feedObservation(HXMaxObject *x, int n)
{
  Sorvex &e = *x->engine;
  if (e.paused)
    return;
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
  Sorvex &e = *x->engine;
  if (!e.learning && !e.following)
    return;
  const int tt = e.timeTagged ? 1 : 0;
  const int L = static_cast<int>(ac);
  if (L != e.channels + tt && e.lastLearned < 0 && L - tt >= 1) {
    bool anyFrames = false;
    for (int i = 0; i < e.phraseCount; ++i)
      anyFrames = anyFrames || e.phrase(i).frameCount > 0;
    if (!anyFrames && hx_setChannels(x, L - tt) == 0)
      hx_updateInfoTrack(x, "channels");
    if (!x->dataValid)
      return;
  }
  // The frame is copied first: a frame the engine refuses (wrong length, a
  // non-finite value) or does not record (paused) adds nothing to the data track.
  const bool fits = L <= x->inputCapacity;
  if (fits)
    for (int i = 0; i < L; ++i)
      x->inputFrame[i] = isNumber(av + i) ? static_cast<float>(atom_getfloat(av + i)) : 0.0f;
  KeLoTrkSt *appended = nullptr;
  if (fits && e.learning && !e.paused && e.learnIndex < x->slotCapacity &&
      e.acceptsObservation(x->inputFrame, L)) {
    KeLoTrkSt *d = slotOf(x, e.learnIndex, SLOT_DATA);
    SelfChange self(x);
    if (d && keloTrk_insert(d, -1, 1, 0.0) == 1)
      appended = d;
  }
  if (!fits) {
    // Longer than the input frame can hold: refused whole.
    x->client->error("Incoming list has length=" + std::to_string(L - tt) + " but hx has " +
                     std::to_string(e.channels) +
                     " channels. Do a 'clear' and restart the learning");
  } else {
    hx_feedObservation(x, L);
  }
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

} // namespace hx
