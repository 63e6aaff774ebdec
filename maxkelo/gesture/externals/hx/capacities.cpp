// Capacities: channels, phrases, frames and the frame period, applied to engine and tracks.
#include <climits>

#include "hx.h"
#include "quenormax/bounded.h"

namespace hx {

namespace {

// Most phrases (buffers of the container) the engine follows.
constexpr long kMaxPhrases = 4096;

// What the engine may allocate from its attributes as a whole: its ten scene
// tables of (P + 1)^2 values and, per phrase, four frame arrays of the
// learning capacity (maxframes) and the likelihood and smoothing rings, all
// of 4-byte values.
constexpr double kBudgetBytes = double(kHxBudgetMB) * 1024 * 1024;

double engineBytes(double P, double frames, double window, double speed)
{
  return 4.0 * (10.0 * (P + 1) * (P + 1) + P * (4.0 * frames + window + speed));
}

// The largest value up to v (at least 1) that keeps the sum within the
// budget, the others as they are; a warning naming the attribute when it
// is less than v.
long withinBudget(HXMaxObject *x, const char *attr, long v, double (*bytes)(HXMaxObject *, long))
{
  if (v <= 1 || bytes(x, v) <= kBudgetBytes)
    return v;
  long lo = 1, hi = v; // bytes(lo) fits or lo is 1; bytes(hi) does not
  while (hi - lo > 1) {
    const long mid = lo + (hi - lo) / 2;
    (bytes(x, mid) <= kBudgetBytes ? lo : hi) = mid;
  }
  object_warn(&x->ob, "%s %ld: more than the %ld MB hx may allocate, clipped to %ld", attr, v,
              static_cast<long>(kHxBudgetMB), lo);
  return lo;
}

} // namespace

long hx_budgetPhrases(HXMaxObject *x, long P)
{
  return withinBudget(x, "maxphrases", P, [](HXMaxObject *o, long v) {
    const Sorvex &e = *o->engine;
    return engineBytes(v, o->maxFrames, e.likelihoodWindow, e.smoothingSpeed);
  });
}

long hx_budgetFrames(HXMaxObject *x, long f)
{
  return withinBudget(x, "maxframes", f, [](HXMaxObject *o, long v) {
    const Sorvex &e = *o->engine;
    return engineBytes(e.phraseCount, v, e.likelihoodWindow, e.smoothingSpeed);
  });
}

long hx_budgetWindow(HXMaxObject *x, long w)
{
  return withinBudget(x, "likelihoodwindow", w, [](HXMaxObject *o, long v) {
    const Sorvex &e = *o->engine;
    return engineBytes(e.phraseCount, o->maxFrames, v, e.smoothingSpeed);
  });
}

long hx_budgetSpeed(HXMaxObject *x, long s)
{
  return withinBudget(x, "smoothingspeed", s, [](HXMaxObject *o, long v) {
    const Sorvex &e = *o->engine;
    return engineBytes(e.phraseCount, o->maxFrames, e.likelihoodWindow, v);
  });
}

int hx_setChannels(HXMaxObject *x, int c)
{
  if (!x->engine) {
    object_error(&x->ob, "error creating hx");
    return -1;
  }
  Sorvex &e = *x->engine;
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
  const bool anyLearned = e.lastLearned >= 0;
  {
    SelfChange self(x);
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
  f = hx_budgetFrames(x, std::min(f, static_cast<long>(INT_MAX)));
  x->maxFrames = f;
  x->engine->maxFrames = static_cast<int>(f);
  return 0;
}

int hx_setMaxPhrases(HXMaxObject *x, int P)
{
  // The engine keeps a transition matrix of P x P values.
  P = static_cast<int>(quenormax::LongToBounded(&x->ob, P, 1, kMaxPhrases, "maxphrases"));
  if (x->engine)
    P = static_cast<int>(hx_budgetPhrases(x, P));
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
    if (!isNumber(av + i)) {
      object_error(&x->ob, "weights must be float \n");
      return;
    }
    v.push_back(static_cast<float>(atom_getfloat(av + i)));
  }
  x->engine->setWeights(v.data(), static_cast<int>(v.size()));
}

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

} // namespace hx
