// Capacities: channels, phrases, frames and the frame period, applied to engine and tracks.
#include <climits>
#include <new>

#include "hx.h"
#include "quenormax/bounded.h"

namespace hx {

namespace {

// Most phrases (buffers of the container) the engine follows.
constexpr long kMaxPhrases = 4096;

constexpr double kBudgetBytes = double(kHxBudgetMB) * 1024 * 1024;

// The sizes the budget is counted over, as the object holds them.
struct Sizes {
  double phrases, channels;
  double frames; // the learning capacity (maxframes)
  double held;   // the largest frame capacity a phrase holds
  double window, speed;
  double percent; // a likelihood window in percent of the longest phrase, 0 without
  double batch;   // the values per frame of the batch results, 0 without them
};

// Track storage holds at least this many frames.
constexpr double kMinFrames = 128;
// A track's record and tables beside its frames, and hx's slots.
constexpr double kTrackRecord = 8192;

// What the engine and the container hold for these sizes, in bytes: the
// engine's ten scene tables of (P + 1)^2 values, and per phrase the engine's
// four frame arrays and two rings and the six tracks: data (frames of
// channels), probability, warping view (4 x frames time-tagged frames of
// channels), markers (300 labels at times), regions (100 values at times)
// and settings, and the two batch result tracks of frames of `batch` values.
// Every phrase counts at the larger of the learning capacity and the
// largest it holds.
double bytesOf(const Sizes &s)
{
  const double f = std::max({s.frames, s.held, kMinFrames}), c = std::max(s.channels, 1.0);
  // A window in percent may grow with the phrases to that part of f.
  const double window = std::max(s.window, std::min(f * s.percent / 100.0, 65536.0));
  const double engine = 4.0 * (4.0 * f + window + s.speed);
  const double tracks = 4.0 * f * c + 4.0 * f + 4.0 * f * (4.0 * c + 8.0) + 300.0 * 16.0 +
                        100.0 * 12.0 + 6.0 * kTrackRecord + 2.0 * 4.0 * f * s.batch;
  // A track replaced is freed after its replacement is made: one phrase's
  // tracks twice for a moment; the engine's phrases and scene tables are
  // built anew beside the old ones: its arrays twice for a moment.
  return 2.0 * 40.0 * (s.phrases + 1) * (s.phrases + 1) + s.phrases * (2.0 * engine + tracks) +
         tracks;
}

Sizes heldSizes(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  double held = 0, batch = 0;
  for (int i = 0; i < e.phraseCount; ++i)
    held = std::max(held, static_cast<double>(e.phrase(i).capacity));
  if (x->batchTracksExist)
    forEachBuffer(x->containerRef, trackIndex(x->containerRef, "indexes"), [&](KeLoTrkSt *t, int) {
      batch = std::max(batch, static_cast<double>(t->mxCols));
    });
  return {static_cast<double>(e.phraseCount),
          static_cast<double>(e.channels),
          static_cast<double>(x->maxFrames),
          held,
          static_cast<double>(std::max(e.likelihoodWindow, 1)),
          static_cast<double>(std::max(e.smoothingSpeed, 1)),
          e.likelihoodWindowIsPercent ? static_cast<double>(e.likelihoodWindowPercent) : 0.0,
          batch};
}

// v for one size, the others as held, clipped to the largest value that
// keeps the sum within the budget, with a warning naming the attribute. A
// value up to the one held now is never clipped: it allocates no more.
long withinBudget(HXMaxObject *x, const char *attr, long v, double Sizes::*size)
{
  Sizes s = heldSizes(x);
  if (size == &Sizes::window)
    s.percent = 0; // a window in frames replaces one in percent
  const long now = static_cast<long>(s.*size);
  auto fits = [&](long n) {
    s.*size = static_cast<double>(n);
    return bytesOf(s) <= kBudgetBytes;
  };
  if (v <= 1 || v <= now || fits(v))
    return v;
  long lo = std::max(now, 1L), hi = v; // lo fits or is the floor; hi does not fit
  if (!fits(lo)) {
    hi = lo;
  } else {
    while (hi - lo > 1) {
      const long mid = lo + (hi - lo) / 2;
      (fits(mid) ? lo : hi) = mid;
    }
  }
  object_warn(&x->ob, "%s %ld: more than the %ld MB hx may allocate, clipped to %ld", attr, v,
              static_cast<long>(kHxBudgetMB), lo);
  return lo;
}

} // namespace

bool hx_batchFits(HXMaxObject *x, int L)
{
  Sizes s = heldSizes(x);
  s.batch = std::max(s.batch, static_cast<double>(L));
  return bytesOf(s) <= kBudgetBytes;
}

bool hx_percentWindowFits(HXMaxObject *x, double pc)
{
  Sizes s = heldSizes(x);
  s.window = 1;
  s.percent = pc;
  return bytesOf(s) <= kBudgetBytes;
}

long hx_budgetPhrases(HXMaxObject *x, long P)
{
  return withinBudget(x, "maxphrases", P, &Sizes::phrases);
}

long hx_budgetFrames(HXMaxObject *x, long f)
{
  return withinBudget(x, "maxframes", f, &Sizes::frames);
}

long hx_budgetWindow(HXMaxObject *x, long w)
{
  return withinBudget(x, "likelihoodwindow", w, &Sizes::window);
}

long hx_budgetSpeed(HXMaxObject *x, long s)
{
  return withinBudget(x, "smoothingspeed", s, &Sizes::speed);
}

long hx_budgetChannels(HXMaxObject *x, long c)
{
  return withinBudget(x, "channels", c, &Sizes::channels);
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
  }
  // Every phrase gets tracks of c columns.
  c = static_cast<int>(hx_budgetChannels(x, c));
  if (c == e.channels)
    return 0;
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

namespace {

// Whether the engine's phrases lie on the tracks its slots hold, one a buffer:
// an engine left as it was while its buffers went back to what they were.
bool engineOnSlots(HXMaxObject *x, int buffers)
{
  const Sorvex &e = *x->engine;
  if (e.phraseCount != buffers)
    return false;
  for (int b = 0; b < buffers; ++b) {
    const KeLoTrkSt *d = slotOf(x, b, SLOT_DATA), *p = slotOf(x, b, SLOT_PROBABILITY);
    if (!d || !p || d->mxData != e.phrase(b).data || p->mxData != e.phrase(b).alpha)
      return false;
  }
  return true;
}

} // namespace

void hx_restorePhrases(HXMaxObject *x, int previous)
{
  void *k = x->containerRef;
  try {
    SelfChange self(x);
    if (kelo_getNumBuffers(k) != previous)
      kelo_setNumBuffers(k, previous);
  } catch (const std::bad_alloc &) {
    // Bound below to the buffers there are.
  }
  hx_unbindTracks(x);
  bool kept = false;
  try {
    kept = x->engine && hx_bindSlots(x) && engineOnSlots(x, kelo_getNumBuffers(k));
  } catch (const std::bad_alloc &) {
    kept = false;
  }
  if (kept) {
    x->dataValid = true;
    return;
  }
  hx_unbindTracks(x);
  if (hx_checkLayout(x)) {
    hx_updateAllInfo(x);
    x->dataValid = true;
  } else {
    x->dataValid = false;
  }
}

int hx_setMaxPhrases(HXMaxObject *x, int P)
{
  // The engine keeps a transition matrix of P x P values.
  P = static_cast<int>(quenormax::LongToBounded(&x->ob, P, 1, kMaxPhrases, "maxphrases"));
  if (x->engine)
    P = static_cast<int>(hx_budgetPhrases(x, P));
  void *k = x->containerRef;
  const int previous = kelo_getNumBuffers(k);
  int now = previous;
  bool grown = false, thrown = false;
  try {
    {
      SelfChange self(x);
      now = kelo_setNumBuffers(k, P);
    }
    if (now == P) {
      hx_unbindTracks(x);
      grown = hx_checkLayout(x, false);
    }
  } catch (const std::bad_alloc &) {
    thrown = true;
  }
  if (grown) {
    x->dataValid = true;
    hx_updateAllInfo(x);
    return P;
  }
  // The buffers were made but hx's tracks are not there: the data is at
  // fault, not memory.
  const bool layoutFailed = !thrown && now == P && detectLayout(k) == LAYOUT_NONE;
  if (thrown || now == P)
    hx_restorePhrases(x, previous);
  now = kelo_getNumBuffers(k);
  if (!layoutFailed)
    object_error(&x->ob,
                 "not enough memory to instantiate %d phrases (number of phrases is still %d)", P,
                 now);
  else if (x->dataValid)
    object_error(&x->ob, "%s", kDataError); // the restore's check said nothing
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
  x->engine->setMinMax(indexOf(av), static_cast<float>(atom_getfloat(av + 1)),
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
