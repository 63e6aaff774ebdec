// The spectral-envelope options: transposition and warping of the envelope,
// glottal-model texts, envelope mode and scaling, preservation, the orders
// of the envelope estimators and envelope output; and the two derivations
// that complete them after the walk.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "rows.h"
#include "value_parsers.h"

namespace trn_options {

namespace {

// The two halves of "A::B"; `second` is null without the separator.
struct Pair {
  std::string first;
  // Points into the option's own text and is not owned, whereas `first` is a copy.
  const char *second = nullptr;
};

Pair splitInputs(const char *v)
{
  Pair p;
  // "a::b" gives "a" and "b"; "::b" gives an empty first half; "a::" gives a second half that is
  // empty but not null, so it still counts as given.
  const char *sep = std::strlen(v) >= 2 ? std::strstr(v, "::") : nullptr;
  if (sep) {
    p.first.assign(v, std::size_t(sep - v));
    p.second = sep + 2;
  } else {
    p.first = v;
  }
  return p;
}

// Splits at the first comma into n fields; a half without a further comma
// leaves the following fields as they were. Returns the text after the n-th
// field's comma, or null.
const char *commaPieces(const std::string &half, std::string *fields, int n)
{
  // The result points into `half`, which must outlive its use. With n = 3, "a,b,c,1" fills three
  // fields and returns "1", while "a,b" fills two, leaves the third alone and returns null.
  const char *p = half.c_str();
  for (int k = 0; k < n; ++k) {
    const char *comma = std::strchr(p, ',');
    if (!comma) {
      fields[k] = p;
      return nullptr;
    }
    fields[k].assign(p, std::size_t(comma - p));
    p = comma + 1;
  }
  return p;
}

// Stores each half of a text pair: the whole text goes to input 1 first.
template <class F> void textPair(Walk &w, const char *option, F store)
{
  const Pair p = splitInputs(w.takeValue(option));
  store(w.g->mAnalysisParams[0], p.first);
  if (p.second)
    store(w.g->mAnalysisParams[1], std::string(p.second));
}

void optEnvtr(Walk &w)
{
  const char *v = w.takeValue("-envtr");
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  // "Hz" alone is an amount of 0.
  a.mEnvTr = strcasecmp(v, "hz") == 0 ? 0.0f : floatValue("-envtr", v);
  const std::size_t n = std::strlen(v);
  // "50Hz" has length 4 and ends in the unit, so the flag is set. "Hz" alone has length 2 and
  // leaves it false. The flag is written on every use, so a later "-envtr" without the unit clears
  // it.
  a.mEnvTrHz =
      n > 2 && (v[n - 2] == 'H' || v[n - 2] == 'h') && (v[n - 1] == 'z' || v[n - 1] == 'Z');
}

void optEnvpl(Walk &w)
{
  const char *v = w.takeValue("-envpl");
  // The first character must be a digit or a colon, which also refuses a sign. "1::0" sets both
  // inputs, "::1" only input 2, and "1" only input 1.
  if (!isDigit(v[0]) && v[0] != ':')
    failMissing("-envpl");
  if (v[0] != ':')
    w.g->mAnalysisParams[0].mEnvPl = intValueUntil("-envpl", v, std::strstr(v, "::")) != 0;
  if (const char *sep = std::strstr(v, "::"))
    w.g->mAnalysisParams[1].mEnvPl = intValue("-envpl", sep + 2) != 0;
}

void optEnvwarp(Walk &w)
{
  textPair(w, "-envwarp", [](ParametresAnalyseur &a, const std::string &t) { a.mEnvWarp = t; });
}

void optEnvglmrk(Walk &w)
{
  // One number serves both inputs; there is no "::" form here.
  const bool on = intValue("-envglmrk", w.takeValue("-envglmrk")) != 0;
  w.g->mAnalysisParams[0].mEnvGlMrk = on;
  w.g->mAnalysisParams[1].mEnvGlMrk = on;
}

void optEnvglnew(Walk &w)
{
  textPair(w, "-envglnew", [](ParametresAnalyseur &a, const std::string &t) {
    // Starting from the present values lets a short text keep the rest: "x" changes the first
    // entry only. After two commas the remainder is taken whole, so "a,b,c,d" puts "c,d" in the
    // third.
    std::string f[3] = {a.mEnvGlNew[0], a.mEnvGlNew[1], a.mEnvGlNew[2]};
    const char *rest = commaPieces(t, f, 2);
    if (rest)
      f[2] = rest;
    for (int k = 0; k < 3; ++k)
      a.mEnvGlNew[k] = f[k];
  });
}

void optEnvrdPar(Walk &w)
{
  w.g->mAnalysisParams[0].mEnvRdPar = w.takeValue("-envrd_par");
}

void optEnvrdnew(Walk &w)
{
  textPair(w, "-envrdnew", [](ParametresAnalyseur &a, const std::string &t) { a.mEnvRdNew = t; });
}

void optEnvrd(Walk &w)
{
  textPair(w, "-envrd", [](ParametresAnalyseur &a, const std::string &t) {
    // The number after the first comma goes to mEnvGlOption, the same field "-envgl" writes, so
    // the later of the two options decides.
    if (const char *flag = commaPieces(t, &a.mEnvRd, 1))
      a.mEnvGlOption = intValue("-envrd", flag) != 0;
  });
}

void optEnvgl(Walk &w)
{
  textPair(w, "-envgl", [](ParametresAnalyseur &a, const std::string &t) {
    // Three texts, then an optional number: without a third comma mEnvGlOption is left as it was.
    if (const char *flag = commaPieces(t, a.mEnvGl, 3))
      a.mEnvGlOption = intValue("-envgl", flag) != 0;
  });
}

void optEnvmo(Walk &w)
{
  const char *v = w.takeValue("-envmo");
  ParametresAnalyseur *a = w.g->mAnalysisParams;
  const char *sep = std::strlen(v) >= 2 ? std::strstr(v, "::") : nullptr;
  // A single number applies to both inputs, unlike in "-envpl"; "::3" changes input 2 and leaves
  // input 1 alone.
  if (!sep) {
    a[0].mEnvMode = a[1].mEnvMode = intValue("-envmo", v);
    return;
  }
  a[1].mEnvMode = intValue("-envmo", sep + 2);
  if (sep > v)
    a[0].mEnvMode = intValueUntil("-envmo", v, sep);
}

void optEnvf0sc(Walk &w)
{
  float &f = w.g->mAnalysisParams[0].mEnvF0Sc;
  f = float(rangedValue("-envf0sc", w.takeValue("-envf0sc")));
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(f >= 0 && f <= 2))
    failRangeF("-envf0sc", 0, 2, f);
}

void scalingTexts(Walk &w, const char *option)
{
  textPair(w, option, [option](ParametresAnalyseur &a, const std::string &t) {
    // Only the first comma separates; later ones stay in the second text. Without a comma the
    // second text keeps its earlier value, and if that is empty deriveEnvelopeScaling fills it.
    std::string f[2] = {a.mEnvScal[0], a.mEnvScal[1]};
    const char *rest = commaPieces(t, f, 1);
    if (rest)
      f[1] = rest;
    // A number among the texts is a factor of 32 bits.
    for (const std::string &piece : f)
      if (isNumberForm(piece.c_str()))
        floatValue(option, piece.c_str());
    a.mEnvScal[0] = f[0];
    a.mEnvScal[1] = f[1];
  });
}

void optEnvscalNo(Walk &w)
{
  scalingTexts(w, "-envscal-no");
  // The two marks exclude each other: the last of "-envscal" and "-envscal-no" decides which
  // defaults are filled in after the walk.
  w.envscalNo = true;
  w.envscal = false;
}

void optEnvp(Walk &w)
{
  ParametresAnalyseur *a = w.g->mAnalysisParams;
  // The value is optional, so the next element is only peeked at and is consumed only if it is
  // exactly "0", "1", "0::1" or the like, or "::1". Anything else stays for the walk and both
  // inputs are switched on.
  const char *v = w.peek();
  auto bit = [](char c) { return c == '0' || c == '1'; };
  if (v && bit(v[0]) && v[1] == '\0') {
    a[0].mEnvp = v[0] == '1';
    // Tells deriveEnvpInput2 that input 2 is still undecided; the other forms settle it and clear
    // the mark.
    w.envpInput1Only = true;
    ++w.i;
  } else if (v && bit(v[0]) && std::strncmp(v + 1, "::", 2) == 0 && bit(v[3]) && v[4] == '\0') {
    a[0].mEnvp = v[0] == '1';
    a[1].mEnvp = v[3] == '1';
    w.envpInput1Only = false;
    ++w.i;
  } else if (v && std::strncmp(v, "::", 2) == 0 && bit(v[2]) && v[3] == '\0') {
    a[1].mEnvp = v[2] == '1';
    w.envpInput1Only = false;
    ++w.i;
  } else {
    a[0].mEnvp = a[1].mEnvp = true;
    w.envpInput1Only = false;
  }
}

void optEnvorder(Walk &w)
{
  parseTrueEnvOrder(w.g->mAnalysisParams[0], w.g->mAnalysisParams[1], false,
                    w.takeValue("-envorder"));
}

void optEnvf0max(Walk &w)
{
  parseTrueEnvOrder(w.g->mAnalysisParams[0], w.g->mAnalysisParams[1], true,
                    w.takeValue("-envf0max"));
}

void optLpcorder(Walk &w)
{
  const char *v = w.takeValue("-lpcorder");
  const Pair p = splitInputs(v);
  // "::12" sets input 2 only and keeps the order of input 1, where textPair would store an empty
  // text.
  if (!p.second || !p.first.empty())
    w.g->mAnalysisParams[0].mOrderText = p.first;
  if (p.second)
    w.g->mAnalysisParams[1].mOrderText = p.second;
}

void optOutputEnv(Walk &w)
{
  w.g->mAnalysisParams[0].mOutputEnv = true;
}

} // namespace

// "-envscal" with its suffix, then the texts of the next element.
bool envscalOption(Walk &w)
{
  const char *e = w.elem();
  // "-envscal-no" shares the prefix but has its own table entry, so it is turned away here; false
  // leaves the element unconsumed.
  if (std::strncmp(e, "-envscal", 8) != 0 || std::strncmp(e, "-envscal-no", 11) == 0)
    return false;
  const char *s = e + 8;
  int method;
  double ref = 700.0;
  if (*s == '\0' || std::strcmp(s, "-pw") == 0)
    method = 0;
  else if (std::strcmp(s, "-en") == 0)
    method = 1;
  else if (std::strcmp(s, "-ml") == 0)
    method = 2;
  else if (std::strncmp(s, "-dl", 3) == 0) {
    method = 3;
    // For "-envscal-dl,500" the suffix is "-dl,500" and the number starts at its fifth character.
    // Without a comma the reference stays 700.
    if (s[3] == ',')
      ref = realValue("-envscal-dl", s + 4);
  } else
    failUnknown(e);
  // Method and reference go to both inputs, while the texts that follow may differ between them.
  for (ParametresAnalyseur &a : w.g->mAnalysisParams) {
    a.mEnvScalMethod = method;
    a.mEnvScalRefFreq = ref;
  }
  scalingTexts(w, "-envscal");
  w.envscal = true;
  w.envscalNo = false;
  return true;
}

// The null pair ends the table. "-envscal" is absent because its suffix is part of the same
// element, which envscalOption takes apart.
const WholeOption kEnvelopeOptions[] = {
    {"-envtr", optEnvtr},       {"-envpl", optEnvpl},          {"-envwarp", optEnvwarp},
    {"-envglmrk", optEnvglmrk}, {"-envglnew", optEnvglnew},    {"-envrd_par", optEnvrdPar},
    {"-envrdnew", optEnvrdnew}, {"-envrd", optEnvrd},          {"-envgl", optEnvgl},
    {"-envmo", optEnvmo},       {"-envf0sc", optEnvf0sc},      {"-envscal-no", optEnvscalNo},
    {"-envp", optEnvp},         {"-envorder", optEnvorder},    {"-envf0max", optEnvf0max},
    {"-lpcorder", optLpcorder}, {"-output_env", optOutputEnv}, {nullptr, nullptr},
};

namespace {

bool isEnvelopeKind(const ParametresAnalyseur &a)
{
  static const char *const kKinds[] = {"lpc",  "lpc_inv",  "dap", "dap_inv",
                                       "tenv", "tenv_inv", "ced", "ced_inv"};
  for (const char *k : kKinds)
    if (a.mAnalysisType == k)
      return true;
  // This kind counts as an envelope kind only once an order text has been given for it.
  return a.mAnalysisType == "formant_tenv" && !a.mOrderText.empty();
}

} // namespace

void deriveEnvelopeScaling(Walk &w)
{
  for (int in = 0; in < 2; ++in) {
    ParametresAnalyseur &a = w.g->mAnalysisParams[in];
    // A preset kind does not count: the user must have named it, and each input has its own mark
    // for that.
    const bool given = in == 0 ? w.g->mAGiven : a.mKindGiven; // "-A", "-a"
    const bool kind = given && isEnvelopeKind(a);
    // Only an empty second text is filled, so one given by the user stays. A given "lpc" gets "0"
    // after "-envscal" and "1" after "-envscal-no"; other kinds get the opposite.
    if (w.envscal && a.mEnvScal[1].empty())
      a.mEnvScal[1] = kind ? "0" : "1";
    if (w.envscalNo && a.mEnvScal[1].empty())
      a.mEnvScal[1] = kind ? "1" : "0";
  }
}

void deriveEnvpInput2(Walk &w)
{
  Globals *g = w.g;
  // Input 2 is filled in only if "-envp" named input 1 alone and a second input exists.
  if (!w.envpInput1Only || !g->mSecondInput)
    return;
  ParametresAnalyseur *a = g->mAnalysisParams;
  const int code = g->mParams.mMixerCode;
  // These are 0x302 and 0x322, which switch input 2 on; 786 is 0x312 and switches it off. Any
  // other mixer code copies the setting of input 1.
  if (code == 770 || code == 802)
    a[1].mEnvp = true;
  else if (code == 786)
    a[1].mEnvp = false;
  else
    a[1].mEnvp = a[0].mEnvp;
}

} // namespace trn_options
