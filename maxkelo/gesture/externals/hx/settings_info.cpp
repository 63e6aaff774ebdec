// The settings track: the engine's values written as info entries of every phrase.
#include <cmath>

#include "hx.h"
#include "quenormax/guard.h"

namespace hx {

std::string infText(float v)
{
  // Infinities are spelled out here; everything else, NaN included, goes to floatText.
  if (std::isinf(v))
    return v > 0 ? "inf" : "-inf";
  return floatText(v);
}

// The info value of a key for phrase i; false for an unknown key.
bool infoValue(HXMaxObject *x, const std::string &key, int i, t_atom *a)
{
  // The engine must exist. The index i matters only for "likelihoodth", where a phrase outside the
  // engine's range yields -10; the other keys give every phrase the same value. "maxframes" comes
  // from the object, while hx_dump reports the engine's own.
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
    // An info entry holds one atom, so the four speeds are joined with spaces into one symbol.
    std::string s;
    for (int k = 0; k < 4; ++k)
      s += (k ? " " : "") + floatText(e.expectedSpeed[k]);
    atom_setsym(a, gensym(s.c_str()));
  } else if (key == "minmax" || key == "weights") {
    // Built without a fixed buffer: any number of channels fits.
    std::string s;
    // For "minmax" each channel adds its number from 1, its minimum and its maximum, so two
    // channels make six words in one symbol.
    for (int k = 0; k < e.channels && k < e.maxChannels; ++k) {
      const size_t sk = static_cast<size_t>(k);
      if (key == "weights")
        s += (k ? " " : "") + floatText(e.weights[sk]);
      else
        s += (k ? " " : "") + std::to_string(k + 1) + " " + infText(e.minimum[sk]) + " " +
             infText(e.maximum[sk]);
    }
    atom_setsym(a, gensym(s.c_str()));
  } else
    return false;
  return true;
}

void hx_updateInfoTrack(HXMaxObject *x, const char *key)
{
  // Without an engine or phrase tracks there is nothing to write, so callers need not check
  // either.
  if (!x->engine || !x->phraseTracks)
    return;
  SelfChange self(x);
  // Lives until the end of the function, so it covers every write of the loop.
  const int nb = std::min(kelo_getNumBuffers(x->containerRef), x->slotCapacity);
  for (int i = 0; i < nb; ++i) {
    // The container may have more buffers than there are slots: with 8 buffers and a capacity of 5
    // only the first 5 are visited. A missing track or an unknown key leaves that buffer as it
    // was, without a change notice.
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
  // Runs from Max's low-priority queue, possibly long after the request, so the state is checked
  // again.
  if (!x->dataValid)
    return;
  // Only tried, so the main thread does not wait for whoever holds the region.
  Region region(x, std::try_to_lock);
  if (!region.entered) {
    // Busy: try again later rather than lose the setting.
    defer_low(x, quenormax::GuardedMethod<hx_deferredInfo>("info"), key, 0, nullptr);
    return;
  }
  // The region is left whatever the update throws.
  quenormax::Guarded(&x->ob, "info", [&] { hx_updateInfoTrack(x, key->s_name); });
}

void hx_deferInfoUpdate(HXMaxObject *x, const char *key)
{
  // gensym interns the key, so it outlives the caller's string. Only the key travels: the value is
  // read when the call runs, so several quick changes end with the latest value written.
  defer_low(x, quenormax::GuardedMethod<hx_deferredInfo>("info"), gensym(key), 0, nullptr);
}

} // namespace hx
