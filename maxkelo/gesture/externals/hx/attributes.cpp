// Attributes: the setters and getters of the engine's attributes and of the container name.
#include <algorithm>
#include <climits>
#include <limits>

#include "hx.h"
#include "quenormax/bounded.h"
#include "quenormax/guard.h"

namespace hx {

namespace {

// Sizes the engine keeps per phrase or per channel: bounded, clipped with a
// warning.
constexpr long kMaxChannels = 4096;
constexpr long kMaxWindow = 65536;

} // namespace

int hx_ringSize(HXMaxObject *x, const char *attr, const t_atom *a)
{
  const long v = static_cast<long>(quenormax::AtomToBounded(&x->ob, a, 1, kMaxWindow, 1, attr));
  return static_cast<int>(std::string(attr) == "smoothingspeed" ? hx_budgetSpeed(x, v)
                                                                : hx_budgetWindow(x, v));
}

t_symbol *attrName(void *attr)
{
  return static_cast<t_symbol *>(object_method(attr, gensym("getname")));
}

namespace {

// Says that an atom given an attribute is no number, with the value the
// attribute keeps.
void refuseWord(HXMaxObject *x, const std::string &n, const t_atom *given)
{
  char *word = nullptr;
  long size = 0;
  atom_gettext(1, const_cast<t_atom *>(given), &size, &word, 0);
  long count = 0;
  t_atom *kept = nullptr;
  char *value = nullptr;
  if (object_attr_getvalueof(&x->ob, gensym(n.c_str()), &count, &kept) == MAX_ERR_NONE &&
      count > 0 && kept)
    atom_gettext(count, kept, &size, &value, 0);
  if (value)
    object_error(&x->ob, "%s: \"%s\" is no number; the value stays %s", n.c_str(), word ? word : "",
                 value);
  else
    object_error(&x->ob, "%s: \"%s\" is no number; nothing changed", n.c_str(), word ? word : "");
  sysmem_freeptr(word);
  sysmem_freeptr(value);
  sysmem_freeptr(kept);
}

// The first atom of a list that is no number, said as refusing the whole
// list; false when every atom is a number.
bool refusesWord(HXMaxObject *x, const std::string &n, long ac, const t_atom *av)
{
  for (long i = 0; i < ac; ++i)
    if (!isNumber(av + i)) {
      refuseWord(x, n, av + i);
      return true;
    }
  return false;
}

} // namespace

// The engine side of every setter; info: write the value into the settings.
t_max_err applyAttr(HXMaxObject *x, const std::string &n, long ac, t_atom *av, bool info)
{
  Sorvex &e = *x->engine;
  const bool num = ac >= 1 && isNumber(av);
  const long l = num ? intOf(av) : 0;
  const double f = num ? atom_getfloat(av) : 0.0;
  const char *infoKey = n.c_str();
  bool changed = false, handled = true;
  if (n == "expectedspeed") {
    if (ac != 4) {
      object_error(&x->ob, "wrong number of inputs");
      return MAX_ERR_GENERIC;
    }
    // A word counts as 0, said.
    float s[4];
    for (int k = 0; k < 4; ++k) {
      s[k] = isNumber(av + k) ? static_cast<float>(atom_getfloat(av + k)) : 0.0f;
      if (!isNumber(av + k))
        object_warn(&x->ob, "expectedspeed: \"%s\" is no number; read as 0",
                    atomWord(av + k).c_str());
    }
    e.setExpectedSpeed(s[0], s[1], s[2], s[3]);
    changed = true;
  } else if (n == "likelihoodth") {
    if (refusesWord(x, n, ac, av))
      return MAX_ERR_GENERIC;
    if (ac > e.phraseCount) {
      object_error(&x->ob, "likelihoodth: %ld values for %d phrase%s; nothing changed", ac,
                   e.phraseCount, e.phraseCount == 1 ? "" : "s");
      return MAX_ERR_GENERIC;
    }
    for (long i = 0; i < ac; ++i) {
      const float v = static_cast<float>(atom_getfloat(av + i));
      e.phrase(static_cast<int>(i)).likelihoodThreshold = v <= 0.0f ? v : -10.0f;
    }
    changed = true;
  } else if (n == "weights") {
    if (refusesWord(x, n, ac, av))
      return MAX_ERR_GENERIC;
    hx_setWeights(x, ac, av);
    changed = ac > 0;
  } else if (n == "minmax" || n == "setminmax") {
    if (ac < 3)
      return MAX_ERR_GENERIC;
    // Each triple as the minmax message takes it: one with a word is said.
    for (long i = 0; i + 2 < ac; i += 3)
      hx_minmaxTriple(x, av + i);
    infoKey = "minmax";
    changed = true;
  } else if (!num) {
    if (ac >= 1)
      refuseWord(x, n, av);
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
    float v = 0;
    if (!framePeriodOf(x, f, &v))
      return MAX_ERR_GENERIC;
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
    const int w = hx_ringSize(x, "likelihoodwindow", av);
    if ((changed = w != e.likelihoodWindow || e.likelihoodWindowIsPercent))
      e.setLikelihoodWindow(w);
  } else if (n == "maxframes") {
    if (l != x->maxFrames)
      hx_setMaxFrames(x, l < 1 ? 1 : l);
    changed = true;
  } else if (n == "maxchannels") {
    const long m =
        static_cast<long>(quenormax::AtomToBounded(&x->ob, av, 1, kMaxChannels, 1, "maxchannels"));
    if ((changed = m != e.maxChannels))
      hx_setMaxChannels(x, static_cast<int>(m));
  } else if (n == "maxphrases") {
    // hx_setMaxPhrases bounds the count.
    const int v = static_cast<int>(std::min(std::max(l, 1L), static_cast<long>(INT_MAX)));
    if (v != e.phraseCount)
      hx_setMaxPhrases(x, v);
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
    const int s = hx_ringSize(x, "smoothingspeed", av);
    if ((changed = s != e.smoothingSpeed))
      e.setSmoothingSpeed(s);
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
  if (changed && info)
    hx_deferInfoUpdate(x, infoKey);
  return handled ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

t_max_err hx_setAttr(HXMaxObject *x, void *attr, long ac, t_atom *av)
{
  if (!x->dataValid) {
    object_error(&x->ob, "%s", kDataError);
    return MAX_ERR_GENERIC;
  }
  if (!x->engine)
    return MAX_ERR_GENERIC;
  t_symbol *name = attrName(attr);
  Region region(x);
  // The engine's exceptions stay here, reported under the attribute's name.
  t_max_err r = MAX_ERR_GENERIC;
  quenormax::Guarded(&x->ob, name ? name->s_name : "attribute",
                     [&] { r = applyAttr(x, name ? name->s_name : "", ac, av, true); });
  return r;
}

t_max_err hx_setEngineAttr(HXMaxObject *x, void *attr, long ac, t_atom *av)
{
  return hx_setAttr(x, attr, ac, av);
}

// Room for n atoms in the caller's array, or a new one.
bool atomRoom(long n, long *ac, t_atom **av)
{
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

t_max_err hx_getAttr(HXMaxObject *x, void *attr, long *ac, t_atom **av)
{
  if (!x->engine)
    return -2;
  t_symbol *s = attrName(attr);
  const std::string n = s ? s->s_name : "";
  Region region(x);
  const Sorvex &e = *x->engine;
  const long c = e.channels;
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
  if (x->inCreation || ac < 1 || atom_gettype(av) != A_SYM)
    return MAX_ERR_NONE;
  t_symbol *s = atom_getsym(av);
  if (s != x->containerName) {
    {
      Region region(x);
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
    atom_setparse(&ac, &av, atom_getsym(&a)->s_name);
    if (ac > 0 && av) {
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
    const int v = intOf(&a);
    if (v != e.channels && hx_setChannels(x, v) == 0)
      hx_updateInfoTrack(x, "channels");
    return;
  }
  if (n == "maxchannels" || n == "maxframes") {
    // Only a value that differs: applied once, not once per phrase that holds it.
    const long v = intOf(&a);
    if (v == (n == "maxframes" ? x->maxFrames : e.maxChannels))
      return;
    applyAttr(x, n, 1, &a, false);
    hx_updateInfoTrack(x, n.c_str());
    return;
  }
  if (n == "framerate" || n == "frameperiod") {
    float v = 0;
    if (framePeriodOf(x, atom_getfloat(&a), &v) && v != e.framePeriod)
      hx_setFramePeriod(x, v);
    return;
  }
  applyAttr(x, n, 1, &a, false);
}

} // namespace hx
