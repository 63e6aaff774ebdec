// Batch recognition of a learned phrase and the automatic weights.
#include <cmath>

#include "hx.h"

namespace hx {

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

void setSegmentEnd(HXMaxObject *x, KeLoTrkSt *rec, double end)
{
  if (!rec || rec->size <= 0 || !rec->mxData || !rec->timeTags)
    return;
  const int j = rec->size - 1;
  rec->mxData[j] = static_cast<float>(end - rec->timeTags[j]);
  SelfChange self(x);
  keloTrk_changed(rec);
}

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
  const long q = intOf(av);
  if (q < 1 || q > e.phraseCount) {
    object_error(&x->ob, "phrase %ld does not exist", q);
    return;
  }
  const float theta =
      ac >= 2 && isNumber(av + 1) ? static_cast<float>(atom_getfloat(av + 1)) : -50.0f;
  const int i = static_cast<int>(q - 1);
  e.updateLastLearned();
  const int L = std::max(e.lastLearned + 1, 1);
  void *k = x->containerRef;
  // Two tracks of maxframes frames of L values in every buffer.
  if (!hx_batchFits(x, L)) {
    object_error(&x->ob,
                 "batchprocess: results of %d phrases in %d buffers of %ld frames: more than "
                 "the %ld MB hx may allocate, nothing done",
                 L, e.phraseCount, x->maxFrames, static_cast<long>(kHxBudgetMB));
    return;
  }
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
    const bool wasEnabled = e.phrase(i).enabled;
    if (wasEnabled)
      e.enablePhrase(i, false);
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
    if (open >= 0)
      setSegmentEnd(x, rec, static_cast<double>(N) * e.framePeriod);
    if (wasEnabled)
      e.enablePhrase(i, true);
    t_atom a[2];
    atom_setlong(a, q);
    atom_setsym(a + 1, gensym(e.phrase(i).name.c_str()));
    hx_send(x, x->dumpOutlet, gensym("phrase"), 2, a);
  }
  for (KeLoTrkSt *t : {rec, idx, lik})
    if (t)
      keloTrk_release(t);
}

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
  hx_send(x, x->dumpOutlet, gensym("autoweights"), static_cast<short>(out.size()), out.data());
}

} // namespace hx
