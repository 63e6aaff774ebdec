// Engine life: building the engine, binding it to a container and reloading it.
#include "hx.h"

namespace hx {

// Ties a Max object's Sorvex engine to a named KeLo container. hx_refer binds the name, creates or
// checks the container, builds an engine sized from its first track, and brings an already filled
// container's lengths, regions and settings into that engine. hx_reloadContainer repeats this last
// part on the existing engine, without rebuilding it. Both hold a Region and unbind the tracks
// before touching anything, and both set dataValid from the layout check.
void hx_freeEngine(HXMaxObject *x)
{
  if (x->outputAtoms)
    sysmem_freeptr(x->outputAtoms);
  if (x->inputFrame)
    sysmem_freeptr(x->inputFrame);
  x->outputAtoms = nullptr;
  x->inputFrame = nullptr;
  delete x->engine;
  delete x->client;
  x->engine = nullptr;
  x->client = nullptr;
}

bool hx_resizeFrameBuffer(HXMaxObject *x)
{
  const long cap = (x->engine ? x->engine->maxChannels : 64) + 1; // room for a time stamp
  // The new buffer is obtained before the old one is freed, so a failed allocation leaves
  // inputFrame and inputCapacity still matching. With 64 channels, cap is 65 floats, or 260 bytes.
  float *f = reinterpret_cast<float *>(sysmem_newptrclear(static_cast<t_ptr_size>(cap * 4)));
  if (!f)
    return false;
  if (x->inputFrame)
    sysmem_freeptr(x->inputFrame);
  x->inputFrame = f;
  x->inputCapacity = cap;
  return true;
}

bool hx_buildEngine(HXMaxObject *x, int P, int c, int maxFrames)
{
  // Max places outlets from right to left, so followingOutlet, made last, is the leftmost of these
  // three.
  if (!x->initialised) {
    x->dumpOutlet = outlet_new(x, nullptr);
    x->recognitionOutlet = outlet_new(x, nullptr);
    x->followingOutlet = outlet_new(x, nullptr);
  }
  // Must be read before hx_freeEngine clears the engine: this carries the channel limit over a
  // rebuild. The first build starts from 64.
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

void hx_declarePhraseLengths(HXMaxObject *x)
{
  Sorvex &e = *x->engine;
  for (int i = 0; i < e.phraseCount && i < x->slotCapacity; ++i) {
    KeLoTrkSt *d = slotOf(x, i, SLOT_DATA);
    // An empty phrase is passed over, so the engine keeps the length it already has for it.
    if (d && d->size > 0)
      e.setPhraseLength(i, d->size);
  }
  e.learning = false;
  e.updateLastLearned();
}

void hx_readChannelsInfo(HXMaxObject *x)
{
  if (!x->engine || x->engine->phraseCount < 1 || !x->phraseTracks)
    return;
  KeLoTrkSt *s = slotOf(x, 0, SLOT_SETTINGS);
  t_atom a;
  if (s && keloTrk_getInfo(s, gensym("channels"), &a) && isNumber(&a)) {
    const long v = intOf(&a);
    // Clamped to the engine's limit: with maxChannels 64, a stored 100 becomes 64. Zero or less
    // changes nothing.
    if (v > 0)
      x->engine->setNumChannels(static_cast<int>(std::min<long>(x->engine->maxChannels, v)));
  }
}

void hx_pushAttributes(HXMaxObject *x)
{
  if (!x->engine || !x->phraseTracks)
    return;
  const int n = std::min(x->engine->phraseCount, x->slotCapacity);
  for (int i = 0; i < n; ++i) {
    KeLoTrkSt *s = slotOf(x, i, SLOT_SETTINGS);
    if (!s)
      continue;
    for (const char *k : kInfoKeys)
      hx_applyInfoKey(x, s, i, gensym(k));
    hx_applyInfoKey(x, s, i, gensym("framerate"));
    hx_applyInfoKey(x, s, i, gensym("preroll"));
  }
}

void hx_bindContainerName(HXMaxObject *x, t_symbol *name)
{
  systhread_mutex_lock(x->nameLock);
  // Max keeps one symbol per text, so comparing pointers compares names; the same name keeps the
  // current reference.
  if (name != x->containerName) {
    x->containerName = name;
    keloRef_own(&x->containerRef, &x->ob, &x->containerName);
  }
  systhread_mutex_unlock(x->nameLock);
}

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
  // Taken before hx_createContainer adds tracks, because the choice after the build depends on it
  // too.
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
  int P = kelo_getNumBuffers(k), c = 2, mf = 256;
  KeLoTrkSt *t = kelo_getTrack(k, 0, 0);
  if (t) {
    // A frame is flattened to one row of channels: 3 columns by 2 rows give 6, and a row count of
    // 0 counts as 1.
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
    // Still true: the engine exists, and dataValid alone tells that the layout failed.
    return true;
  }
  x->dataValid = true;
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

} // namespace hx
