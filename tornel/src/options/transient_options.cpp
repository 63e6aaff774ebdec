// The transient-detection options ("-td_") and the voiced/unvoiced remix,
// residual, peak statistics and output of input 1.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/erf.h"
#include "value_parsers.h"

namespace trn_options {

namespace {

// The position of "::" in a text of at least two characters, or null.
const char *inputSeparator(const char *v)
{
  return std::strlen(v) >= 2 ? std::strstr(v, "::") : nullptr;
}

// p::q numbers: each value stored, then tested against [lo, hi].
template <class T>
void numberPair(Walk &w, const char *option, T ParametresAnalyseur::*field, double lo = -HUGE_VAL,
                double hi = HUGE_VAL)
{
  const char *v = w.takeValue(option);
  const char *sep = inputSeparator(v);
  auto store = [&](ParametresAnalyseur &a, const char *text) {
    const double r = rangedValue(option, text);
    // Stored before the tests, so the field already holds the value when a range error is raised.
    a.*field = T(r);
    if (!(r >= lo && r <= hi))
      failRangeF(option, lo, hi, r);
    // A 32-bit setting holds no more than the float range.
    const double top = sizeof(T) < sizeof(double) ? double(FLT_MAX) : DBL_MAX;
    if (!(std::fabs(r) <= top))
      failRangeF(option, std::max(lo, -top), std::min(hi, top), r);
  };
  // Without a separator sep is null and differs from v, so the first input is set and the second
  // keeps its value; "::q" sets only the second. The first call gets the text with its "::q" still
  // attached and relies on the number being read from the front.
  if (sep != v)
    store(w.g->mAnalysisParams[0], v);
  if (sep)
    store(w.g->mAnalysisParams[1], sep + 2);
}

void intPair(Walk &w, const char *option, int ParametresAnalyseur::*field)
{
  const char *v = w.takeValue(option);
  const char *sep = inputSeparator(v);
  // sep serves as the end of the first number; it is null when the text holds one number only.
  if (sep != v)
    w.g->mAnalysisParams[0].*field = intValueUntil(option, v, sep);
  if (sep)
    w.g->mAnalysisParams[1].*field = intValue(option, sep + 2);
}

// Unlike the number pairs, an empty first half is stored: "::x" clears the text of the first input
// and sets "x" for the second.
void textPair(Walk &w, const char *option, std::string ParametresAnalyseur::*field)
{
  const char *v = w.takeValue(option);
  const char *sep = inputSeparator(v);
  if (sep) {
    w.g->mAnalysisParams[0].*field = std::string(v, std::size_t(sep - v));
    w.g->mAnalysisParams[1].*field = sep + 2;
  } else {
    w.g->mAnalysisParams[0].*field = v;
  }
}

void parsedPair(Walk &w, const char *option, void (*parse)(const char *, ParametresAnalyseur &))
{
  const char *v = w.takeValue(option);
  const char *sep = inputSeparator(v);
  if (!sep) {
    parse(v, w.g->mAnalysisParams[0]);
    return;
  }
  // The first half is a temporary string that lives only until the call ends, so a parser must
  // copy what it wants to keep.
  if (sep != v)
    parse(std::string(v, std::size_t(sep - v)).c_str(), w.g->mAnalysisParams[0]);
  parse(sep + 2, w.g->mAnalysisParams[1]);
}

using PA = ParametresAnalyseur;

void optTdAmpfac(Walk &w)
{
  // Kept as text for the first input only; a "::" is not split here but stays in the string.
  w.g->mAnalysisParams[0].mTdAmpFac = w.takeValue("-td_ampfac");
}
void optTdEvexp(Walk &w)
{
  numberPair(w, "-td_evexp", &PA::mTdEvExp);
}
void optTdMaxkeep(Walk &w)
{
  numberPair(w, "-td_maxkeep", &PA::mTdMaxKeep);
}
void optTdEvstre(Walk &w)
{
  parsedPair(w, "-td_evstre", parseTdEvalStrengthMode);
}
void optTdHoff(Walk &w)
{
  numberPair(w, "-td_hoff", &PA::mTdHoff, -20, 20);
}
void optTdForcerelax(Walk &w)
{
  w.g->mAnalysisParams[0].mTdForceRelax = true;
}
void optTdMinren(Walk &w)
{
  textPair(w, "-td_minren", &PA::mTdMinRen);
}

// Reads a text and up to three values separated by commas: "x,0.1,0.2,3" stores "x", 0.1, 0.2 and
// 3. The third is read as an integer although it is held as a float. Values left out keep what
// they had.
void beatpos(ParametresAnalyseur &a, const std::string &half)
{
  const char *p = half.c_str();
  const char *c1 = std::strchr(p, ',');
  if (!c1) {
    a.mTdBeatPos = half;
    return;
  }
  a.mTdBeatPos.assign(p, std::size_t(c1 - p));
  a.mTdBeatPosValues[0] = floatValue("-td_beatpos", c1 + 1);
  const char *c2 = std::strchr(c1 + 1, ',');
  if (!c2)
    return;
  a.mTdBeatPosValues[1] = floatValue("-td_beatpos", c2 + 1);
  if (const char *c3 = std::strchr(c2 + 1, ','))
    a.mTdBeatPosValues[2] = float(intValue("-td_beatpos", c3 + 1));
}

void optTdBeatpos(Walk &w)
{
  const char *v = w.takeValue("-td_beatpos");
  const char *sep = inputSeparator(v);
  if (!sep) {
    beatpos(w.g->mAnalysisParams[0], v);
    return;
  }
  // Both halves are always handed on, so an empty first half sets the first input's text to empty,
  // where the number pairs would skip it.
  beatpos(w.g->mAnalysisParams[0], std::string(v, std::size_t(sep - v)));
  beatpos(w.g->mAnalysisParams[1], sep + 2);
}

void optTdKsc(Walk &w)
{
  const char *v = w.takeValue("-td_ksc");
  const char *sep = inputSeparator(v);
  // Any non-zero number counts as true, and an empty first half leaves the first input unchanged.
  if (sep != v)
    w.g->mAnalysisParams[0].mTdKsc = intValueUntil("-td_ksc", v, sep) != 0;
  if (sep)
    w.g->mAnalysisParams[1].mTdKsc = intValue("-td_ksc", sep + 2) != 0;
}

void optTdDurfac(Walk &w)
{
  numberPair(w, "-td_durfac", &PA::mTdDurFac, 0, 2);
}
void optTdMinoff(Walk &w)
{
  numberPair(w, "-td_minoff", &PA::mTdMinOff, 0, 100);
}
void optTdAct(Walk &w)
{
  numberPair(w, "-td_act", &PA::mTdAct, 0, 20);
}
void optTdHis(Walk &w)
{
  numberPair(w, "-td_his", &PA::mTdHis, -1, 20);
}
void optTdRelaxto(Walk &w)
{
  w.g->mAnalysisParams[0].mTdRelaxTo = w.takeValue("-td_relaxto");
}
void optTdRelax(Walk &w)
{
  w.g->mAnalysisParams[0].mTdRelax = w.takeValue("-td_relax");
}
void optTdMina(Walk &w)
{
  textPair(w, "-td_mina", &PA::mTdMinA);
}

// The value is optional, so it is peeked at and consumed only if it fits entirely: "0", "1",
// "1::0" or "::1". Anything else makes this a plain flag for the first input and leaves the
// element to the walk.
void optTdNosync(Walk &w)
{
  ParametresAnalyseur *a = w.g->mAnalysisParams;
  const char *v = w.peek();
  if (!v) {
    a[0].mTdNoSync = true;
    return;
  }
  auto bit = [](char c) { return c == '0' || c == '1'; };
  const char *p = v;
  int first = -1, second = -1;
  if (bit(*p))
    first = *p++ - '0';
  // strncmp must succeed first: it proves that two colons are there, so p[2] is at worst the
  // terminating null.
  if (std::strncmp(p, "::", 2) == 0 && bit(p[2])) {
    second = p[2] - '0';
    p += 3;
  }
  // Leftover characters mean the element was not meant for this option: "12" yields first = 1 but
  // stops at '2', so the 1 is dropped and the flag is set instead.
  if (*p != '\0') {
    a[0].mTdNoSync = true;
    return;
  }
  if (first >= 0)
    a[0].mTdNoSync = first == 1;
  if (second >= 0)
    a[1].mTdNoSync = second == 1;
  ++w.i;
}

void optTdBand(Walk &w)
{
  parsedPair(w, "-td_band", parseTdBand);
}

void thresholdG(ParametresAnalyseur &a, const char *text)
{
  a.mTdG = float(rangedValue("-td_G", text));
  // Both limits are excluded, and the negated form refuses NaN too.
  if (!(a.mTdG > 0 && a.mTdG < 10))
    failRangeF("-td_G", 0, 10, a.mTdG);
}

void optTdG(Walk &w)
{
  const char *v = w.takeValue("-td_G");
  const char *sep = inputSeparator(v);
  if (sep != v)
    thresholdG(w.g->mAnalysisParams[0], v);
  if (sep)
    thresholdG(w.g->mAnalysisParams[1], sep + 2);
}

// Turns a confidence into the threshold that "-td_G" sets directly, as the square root of 2 times
// the inverse error function: 0.95 gives about 1.96. Both options write mTdG, so the later one
// wins.
void confidence(ParametresAnalyseur &a, const char *text)
{
  const float c = float(rangedValue("-td_conf", text));
  a.mTdG = 1.4142135f * f_erfinv(c);
  // The test is made on the threshold, but the message turns the limits and the value back into
  // confidences, the unit the user typed.
  if (!(a.mTdG > 0 && a.mTdG < 10))
    failRangeF("-td_conf", f_erf(0.0f), f_erf(10.0f / 1.4142135f), f_erf(a.mTdG / 1.4142135f));
}

void optTdConf(Walk &w)
{
  const char *v = w.takeValue("-td_conf");
  const char *sep = inputSeparator(v);
  if (sep != v)
    confidence(w.g->mAnalysisParams[0], v);
  if (sep)
    confidence(w.g->mAnalysisParams[1], sep + 2);
}

void optTdInt(Walk &w)
{
  intPair(w, "-td_int", &PA::mTdInt);
}
void optTdHarmbd(Walk &w)
{
  parsedPair(w, "-td_harmbd", parseTdHarmbd);
}
void optTdNument(Walk &w)
{
  numberPair(w, "-td_nument", &PA::mTdNumEnt, 2, 44000);
}
void optTdThresh(Walk &w)
{
  numberPair(w, "-td_thresh", &PA::mTdThresh, 1, 10);
}
void optTdDeclick(Walk &w)
{
  w.g->mAnalysisParams[0].mTdDeclick = floatValue("-td_declick", w.takeValue("-td_declick"));
}
void optVuRes(Walk &w)
{
  w.g->mAnalysisParams[0].mVuRes = intValue("-vu_res", w.takeValue("-vu_res")) != 0;
}

// Reads "count/factor/exponent", each part optional: "20/1.5/10" gives count 20, factor 1.5 and
// length 1024, while "//10" sets the length alone.
void optVuPeakst(Walk &w)
{
  const char *v = w.takeValue("-vu_peakst");
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  const char *s1 = std::strchr(v, '/');
  // With no slash s1 is null and the whole text is the count.
  if (v[0] != '/')
    a.mVuPeakCount = intValueUntil("-vu_peakst", v, s1);
  if (!s1)
    return;
  if (s1[1] != '/')
    a.mVuPeakFactor = realValue("-vu_peakst", s1 + 1);
  if (const char *s2 = std::strchr(s1 + 1, '/')) {
    // Clamping to 0..30 keeps the shift within a 32-bit int: 40 gives 1 << 30 and -5 gives 1.
    const int k = std::max(0, std::min(intValue("-vu_peakst", s2 + 1), 30));
    a.mVuPeakLength = 1 << k;
  }
}

void optOutputVuf(Walk &w)
{
  w.g->mAnalysisParams[0].mOutputVuf = true;
}

} // namespace

// The handlers above are local to this file and are reached through this table, so a new option
// needs a row here, ahead of the null row. The extern declaration in rows.h is what makes this
// const array visible to other files.
const WholeOption kTransientOptions[] = {
    {"-td_ampfac", optTdAmpfac},
    {"-td_evexp", optTdEvexp},
    {"-td_maxkeep", optTdMaxkeep},
    {"-td_evstre", optTdEvstre},
    {"-td_hoff", optTdHoff},
    {"-td_forcerelax", optTdForcerelax},
    {"-td_minren", optTdMinren},
    {"-td_beatpos", optTdBeatpos},
    {"-td_ksc", optTdKsc},
    {"-td_durfac", optTdDurfac},
    {"-td_minoff", optTdMinoff},
    {"-td_act", optTdAct},
    {"-td_his", optTdHis},
    {"-td_relaxto", optTdRelaxto},
    {"-td_relax", optTdRelax},
    {"-td_mina", optTdMina},
    {"-td_nosync", optTdNosync},
    {"-td_band", optTdBand},
    {"-td_G", optTdG},
    {"-td_int", optTdInt},
    {"-td_harmbd", optTdHarmbd},
    {"-td_conf", optTdConf},
    {"-td_nument", optTdNument},
    {"-td_thresh", optTdThresh},
    {"-td_declick", optTdDeclick},
    {"-vu_res", optVuRes},
    {"-vu_peakst", optVuPeakst},
    {"-output_vuf", optOutputVuf},
    {nullptr, nullptr},
};

} // namespace trn_options
