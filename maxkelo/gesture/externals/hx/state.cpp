// Queries and state: dump, sizes, the pattr state and the inlet/outlet assistance.
#include "hx.h"

namespace hx {

void hx_dumpminmax(HXMaxObject *x)
{
  if (!valid(x))
    return;
  // The lines collect in the region's outbox and leave after it is released, so receivers do not
  // run while the engine is being read.
  Region region(x);
  const Sorvex &e = *x->engine;
  for (int k = 0; k < e.channels; ++k)
    outDump(x,
            {symA("minmax"), longA(k + 1), symA(e.channelNames[static_cast<size_t>(k)].c_str()),
             floatA(e.minimum[static_cast<size_t>(k)]), floatA(e.maximum[static_cast<size_t>(k)])});
}

void hx_dump(HXMaxObject *x)
{
  if (!valid(x))
    return;
  Region region(x);
  const Sorvex &e = *x->engine;
  outDump(x, {symA("maxphrases"), longA(e.phraseCount)});
  outDump(x, {symA("channels"), longA(e.channels)});
  outDump(x, {symA("maxframes"), longA(e.maxFrames)});
  outDump(x, {symA("tolerance"), floatA(e.tolerance)});
  outDump(x, {symA("autorestart"), longA(e.autoRestart)});
  outDump(x, {symA("scene"), longA(e.scene + 1)});
  outDump(x, {symA("markeroffset"), longA(e.markerOffset)});
  outDump(x, {symA("autorestartlimit"), longA(e.autoRestartLimit)});
  // The window was set either as a percentage or as a frame count; only the form in force is
  // reported, under its own name.
  if (e.likelihoodWindowIsPercent)
    outDump(x, {symA("likelihoodwindownorm"), floatA(e.likelihoodWindowPercent)});
  else
    outDump(x, {symA("likelihoodwindow"), longA(e.likelihoodWindow)});
  outDump(x, {symA("smoothingspeed"), longA(e.smoothingSpeed)});
  outDump(x, {symA("beginning"), longA(e.beginning)});
  outDump(x, {symA("metric"), longA(e.metric)});
  outDump(x, {symA("forwardonly"), longA(e.forwardOnly)});
  outDump(x, {symA("viterbi"), longA(e.viterbi)});
  outDump(x, {symA("likelihoodcontrast"), floatA(e.likelihoodContrast)});
  std::vector<t_atom> w{symA("weights")};
  for (int k = 0; k < e.channels; ++k)
    w.push_back(floatA(e.weights[static_cast<size_t>(k)]));
  outDump(x, w);
  // One threshold for each phrase up to the last learned one, including unlearned phrases between,
  // so a value's place in the list gives its phrase number.
  std::vector<t_atom> th{symA("likelihoodth")};
  for (int i = 0; i <= e.lastLearned; ++i)
    th.push_back(floatA(e.phrase(i).likelihoodThreshold));
  outDump(x, th);
  outDump(x, {symA("freezelikelihoodamount"), longA(e.freezeAmount)});
  std::vector<t_atom> es{symA("expectedspeed")};
  for (float v : e.expectedSpeed)
    es.push_back(floatA(v));
  outDump(x, es);
  outDump(x, {symA("window"), longA(e.window)});
  outDump(x, {symA("frameperiod"), floatA(e.framePeriod)});
  // Runs over all phrases but reports only learned ones; the number in the message keeps the gaps
  // visible.
  for (int i = 0; i < e.phraseCount; ++i) {
    const HXPhrase &p = e.phrase(i);
    if (p.learned)
      outDump(x, {symA("phrase"), longA(i + 1), symA("frames"), longA(p.frameCount), symA("enable"),
                  longA(p.enabled ? 1 : 0), symA("phrasename"), symA(p.name.c_str())});
  }
  for (int k = 0; k < e.channels; ++k)
    outDump(x,
            {symA("minmax"), longA(k + 1), symA(e.channelNames[static_cast<size_t>(k)].c_str()),
             floatA(e.minimum[static_cast<size_t>(k)]), floatA(e.maximum[static_cast<size_t>(k)])});
}

void hx_getsize(HXMaxObject *x, t_symbol *, long ac, t_atom *av)
{
  if (!valid(x))
    return;
  Region region(x);
  const Sorvex &e = *x->engine;
  // An unlearned phrase counts as 0 frames, whatever its frameCount says.
  auto count = [&](int i) { return e.phrase(i).learned ? e.phrase(i).frameCount : 0; };
  if (ac == 0) {
    // One entry for every phrase of the engine, so the list has the same length however many are
    // learned.
    std::vector<t_atom> out(static_cast<size_t>(e.phraseCount));
    for (int i = 0; i < e.phraseCount; ++i)
      atom_setlong(&out[static_cast<size_t>(i)], count(i));
    hx_send(x, x->dumpOutlet, gensym("size"), static_cast<short>(out.size()), out.data());
    return;
  }
  if (ac == 1 && atom_gettype(av) == A_LONG) {
    // The user's number counts from 1. intOf clamps huge values to the int range, so they fail the
    // range check instead of wrapping into it.
    const long p = intOf(av);
    if (p < 1 || p > e.phraseCount) {
      object_error(&x->ob, "phrase %ld does not exist", p);
      return;
    }
    t_atom a;
    atom_setlong(&a, count(static_cast<int>(p - 1)));
    hx_send(x, x->dumpOutlet, gensym("size"), 1, &a);
    return;
  }
  object_error(&x->ob, "syntax: getsize <int:phrase index>   (no args to get all sizes)");
}

t_max_err hx_getvalueof(HXMaxObject *x, long *ac, t_atom **av)
{
  if (!x->dataValid || !x->engine) {
    object_error(&x->ob, "%s", kDataError);
    return MAX_ERR_GENERIC;
  }
  if (!ac || !av)
    return MAX_ERR_NONE;
  Region region(x);
  const Sorvex &e = *x->engine;
  // Layout of the state: atoms 0 to 6 are the scalars, 7 and 8 stay 0, the weights start at 9 and
  // the last atom stays 0. With maxChannels 4 that makes 14 atoms, with weights in 9 to 12.
  // hx_setvalueof reads the same layout, so both must change together.
  const long n = e.maxChannels + 10;
  // A caller's buffer is used if it holds at least n atoms; otherwise a new one is allocated and
  // handed over to the caller.
  if (!*av || *ac < n) {
    *av = reinterpret_cast<t_atom *>(
        sysmem_newptrclear(static_cast<t_ptr_size>(sizeof(t_atom) * static_cast<size_t>(n))));
    if (!*av) {
      *ac = 0;
      return MAX_ERR_OUT_OF_MEM;
    }
  }
  *ac = n;
  t_atom *a = *av;
  // Clearing first gives the unused places a defined value, also in a buffer the caller brought.
  for (long i = 0; i < n; ++i)
    atom_setlong(a + i, 0);
  atom_setfloat(a + 0, e.tolerance);
  atom_setlong(a + 1, e.autoRestart);
  atom_setfloat(a + 2, e.likelihoodContrast);
  atom_setlong(a + 3, e.likelihoodWindow);
  atom_setlong(a + 4, e.smoothingSpeed);
  atom_setlong(a + 5, e.beginning);
  atom_setlong(a + 6, e.window);
  // Channels beyond those in use are stored with weight 1, so the length depends on maxChannels
  // alone.
  for (int k = 0; k < e.maxChannels; ++k)
    atom_setfloat(a + 9 + k, k < e.channels ? e.weights[static_cast<size_t>(k)] : 1.0);
  return MAX_ERR_NONE;
}

// The scalar state: each value applied when its atom has the stated type.
bool hx_restoreState(HXMaxObject *x, long ac, const t_atom *av)
{
  // Covers the seven scalars read below. The caller must have checked the engine. An atom of
  // another type skips just its own value, and the result is still true.
  if (ac < 7)
    return false;
  Sorvex &e = *x->engine;
  if (atom_gettype(av + 0) == A_FLOAT)
    e.setTolerance(static_cast<float>(atom_getfloat(av + 0)));
  if (atom_gettype(av + 1) == A_LONG)
    e.setAutoRestart(intOf(av + 1));
  if (atom_gettype(av + 2) == A_FLOAT)
    e.setLikelihoodContrast(static_cast<float>(atom_getfloat(av + 2)));
  if (atom_gettype(av + 3) == A_LONG)
    e.setLikelihoodWindow(hx_ringSize(x, "likelihoodwindow", av + 3));
  if (atom_gettype(av + 4) == A_LONG)
    e.setSmoothingSpeed(hx_ringSize(x, "smoothingspeed", av + 4));
  if (atom_gettype(av + 5) == A_LONG)
    e.setBeginning(intOf(av + 5));
  if (atom_gettype(av + 6) == A_LONG)
    e.setWindowSize(intOf(av + 6));
  return true;
}

t_max_err hx_setvalueof(HXMaxObject *x, long ac, t_atom *av)
{
  if (!x->dataValid || !x->engine) {
    object_error(&x->ob, "%s", kDataError);
    return MAX_ERR_GENERIC;
  }
  if (ac <= 0 || !av)
    return MAX_ERR_NONE;
  Region region(x);
  Sorvex &e = *x->engine;
  // Must equal the length hx_getvalueof writes. A shorter list is refused before any value is
  // applied.
  const long n = e.maxChannels + 10;
  if (ac < n || !hx_restoreState(x, ac, av))
    return MAX_ERR_GENERIC;
  // A float after the n regular atoms is a frame period in milliseconds. Lists of exactly n atoms
  // leave the period alone, and NaN is reported without stopping the weights below.
  if (ac > n && atom_gettype(av + n) == A_FLOAT) {
    float ms = 0;
    if (framePeriodOf(x, atom_getfloat(av + n), &ms))
      hx_setFramePeriod(x, ms);
  }
  // Only the weights of the channels in use are taken, although the list has room for maxChannels.
  hx_setWeights(x, e.channels, av + 9);
  return MAX_ERR_NONE;
}

void hx_assist(HXMaxObject *, void *, long io, long index, char *s)
{
  const char *text = "";
  // Max passes 1 for an inlet; otherwise index is the outlet, counted from 0.
  if (io == 1)
    text = "data list and messages";
  else if (index == 0)
    text = "following results (time, frame and speed)";
  else if (index == 1)
    text = "recognition results (likelihood and likeliest)";
  else
    text = "dump and info messages";
  strncpy_zero(s, text, 512);
}

} // namespace hx
