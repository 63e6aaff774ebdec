// The general long options: output file flags, data inputs, resampling
// values, vector paths, the parallel-frame and filter-limit settings, the
// averaged segments, f0 files, transient presets, filter combination,
// normalisation, in-place mode and mix lists.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/langmessages.h"

namespace trn_options {

namespace {

// A mandatory value that must not begin with '-'.
const char *takePlainValue(Walk &w, const char *option)
{
  const char *v = w.takeValue(option);
  if (v[0] == '-')
    failMissing(option);
  return v;
}

} // namespace

// Takes the next word as the value and refuses it unless isCheckedNumber accepts its form, with
// the same report as for a missing value. The text comes back unconverted, so a caller such as
// optWinn can convert it in its own way.
const char *takeChecked(Walk &w, const char *option)
{
  const char *v = w.takeValue(option);
  if (!isCheckedNumber(v))
    failMissing(option);
  return v;
}

double takeCheckedReal(Walk &w, const char *option)
{
  return rangedValue(option, takeChecked(w, option));
}

void optNs(Walk &w)
{
  w.g->mAnalysisParams[0].mNormalise = true;
  w.g->mAnalysisParams[1].mNormalise = true;
}

// The value is taken and checked first, so a -dup with no value, or one that starts with '-', is
// reported as such before the refusal below.
void optDup(Walk &w)
{
  takePlainValue(w, "-dup");
  failText("-dup effect not supported in this version of trn, need to replace >> stringstream");
}

void optInfo(Walk &w)
{
  w.g->mOutputRequest.mInfo = intValue("-info", w.takeValue("-info")) != 0;
}

void optMeta(Walk &w)
{
  w.g->mOutputRequest.mMeta = intValue("-meta", w.takeValue("-meta")) != 0;
}

// Only the first character counts, and its case picks the input: S marks input 1, s marks input 2.
// A missing word and any other start end in the same message.
void optIsdata(Walk &w)
{
  if (!w.hasNext())
    failKey("leccmd:isdataerror");
  const char *v = w.argv[++w.i];
  if (v[0] == 'S')
    w.g->mInput1IsData = true;
  else if (v[0] == 's')
    w.g->mInput2IsData = true;
  else
    failKey("leccmd:isdataerror");
}

void optRamp(Walk &w)
{
  w.g->mParams.mRamp = true;
}

void optResW(Walk &)
{
  MessageDie("\n*** ERROR: %s\n", LookupMessage("leccmd:reswindow"));
}

void optResM(Walk &w)
{
  w.g->mParams.mResM = realValue("-resM", w.takeValue("-resM"));
}

void optResS(Walk &w)
{
  w.g->mParams.mResS = realValue("-resS", w.takeValue("-resS"));
}

void optResO(Walk &w)
{
  w.g->mParams.mResO = realValue("-resO", w.takeValue("-resO"));
}

void optResF(Walk &w)
{
  w.g->mParams.mResF = realValue("-resF", w.takeValue("-resF"));
}

void optNvec(Walk &w)
{
  const int n = intValue("-nvec", w.takeValue("-nvec"));
  bool *f = w.g->mFeatures; // SSE, SSE simple, SSE2, SSE2 simple
  // A set bit switches a pair off, a clear bit switches it on. So -nvec 1 leaves f[0] and f[2]
  // true and clears f[1] and f[3]; 0 turns all four on, 3 turns all four off.
  f[0] = f[2] = (n & 2) == 0;
  f[1] = f[3] = (n & 1) == 0;
}

void optParover(Walk &w)
{
  const long long n = intValue("-parover", w.takeValue("-parover"), 1, 128);
  w.g->mChannelParams[0].mParOver = int(n);
  w.g->mChannelParams[1].mParOver = int(n);
  if (n < 1 || n > 128)
    failRangeD(1, 128, "-parover", n);
}

void optFilterFreqLimFac(Walk &w)
{
  const double v = rangedValue("-filterFreqLimFac", w.takeValue("-filterFreqLimFac"));
  w.g->mFilterFreqLimFac = v;
  if (!(v >= -2) || !std::isfinite(v))
    failRangeF("-filterFreqLimFac", -1, 1e10, v);
  // Printed once, here, where the setting is read.
  std::fprintf(stderr, ",flag.mMaxFreqDevFac_In_filterFreqLim %f\n", v);
}

// The value is optional: at the end of the command line the old setting stays. A word that is
// there is taken as it stands, even one starting with '-'.
void optTirel(Walk &w)
{
  if (w.hasNext())
    w.g->mParams.mTirel = w.argv[++w.i];
}

void optAvseg(Walk &w)
{
  Globals *g = w.g;
  g->mParams.mAvseg = w.takeValue("-avseg");
  g->mDataOutputRequest = true;
  // The output defaults apply only while mOMark is unset, so a selection already marked there is
  // kept. They match presetF in the analysis kinds.
  if (!g->mAnalysisParams[0].mOMark) {
    g->mASelection = false;
    g->mTemplateSelection = false;
    g->mAnalysisOutputRequest = true;
    g->mOutSampleType = 'f';
  }
  // Only 0 is raised to 1; an averaging mode chosen earlier survives.
  if (g->mAveraging == 0)
    g->mAveraging = 1;
}

void optF0Upper(Walk &w)
{
  w.g->mChannelParams[0].mF0File = w.takeValue("-F0");
}

void optF0Lower(Walk &w)
{
  w.g->mChannelParams[1].mF0File = w.takeValue("-f0");
}

void optPdMinmax(Walk &w)
{
  const double v = takeCheckedReal(w, "-pd_minmax");
  w.g->mAnalysisParams[0].mPdMinMax = v;
  if (!(v >= 1) || !std::isfinite(v))
    failRangeF("-pd_minmax", 1, HUGE_VAL, v);
}

namespace {

// x, x::y or ::y with x and y each "0" or "1".
bool isPresetForm(const char *s)
{
  auto bit = [](char c) { return c == '0' || c == '1'; };
  if (bit(s[0]) && s[1] == '\0')
    return true;
  const char *sep = std::strstr(s, "::");
  if (!sep)
    return false;
  // Left of the separator stands nothing or one bit, so "::1" and "0::1" pass while "1::" and
  // "10::1" fail. bit(sep[2]) is false at the terminator, which keeps sep[3] from being read
  // beyond the string.
  const bool left = sep == s || (sep == s + 1 && bit(s[0]));
  return left && bit(sep[2]) && sep[3] == '\0';
}

// Also overwrites mPdMinMax, so for the first input the later of this preset and -pd_minmax wins.
void transientPreset(ParametresAnalyseur &a)
{
  a.mTdInt = 0;
  a.mPdMinMax = 1.5;
  a.mTdHoff = 0.0f;
}

} // namespace

void optTdPsa(Walk &w)
{
  const char *v = w.peek();
  // A next word of another form is not consumed and stays for the walk; the first input then gets
  // the preset. With "0::1" only the second gets it, and a 0 changes nothing rather than undoing
  // an earlier preset.
  if (!v || !isPresetForm(v)) {
    transientPreset(w.g->mAnalysisParams[0]);
    return;
  }
  ++w.i;
  if (v[0] == '1')
    transientPreset(w.g->mAnalysisParams[0]);
  if (const char *sep = std::strstr(v, "::"))
    if (sep[2] == '1')
      transientPreset(w.g->mAnalysisParams[1]);
}

void optCombineMax1(Walk &w)
{
  w.g->mCombineMode[0] = 1;
}

void optCombineMax2(Walk &w)
{
  w.g->mCombineMode[1] = 1;
}

void optCombineMul1(Walk &w)
{
  w.g->mCombineMode[0] = 0;
}

void optCombineMul2(Walk &w)
{
  w.g->mCombineMode[1] = 0;
}

void optTruelpc(Walk &w)
{
  w.g->mAnalysisParams[0].mTrueLpc = 1;
  w.g->mAnalysisParams[1].mTrueLpc = 1;
}

void optNn(Walk &w)
{
  w.g->mOutputRequest.mNormalise = 0;
  ComplexWarning("\n*** WARNING: %s\n", LookupMessage("leccmd:nnFlag"));
}

void optNorm(Walk &w)
{
  ParametresOcanalSon &o = w.g->mOutputRequest;
  o.mNormalise = 1;
  o.mNormLevel = 0.0;
  const char *v = w.peek();
  // A level is digits and dots only, so "0.5" is consumed, while "-3" or "out.wav" is left for the
  // walk and the level stays 0.
  if (v && std::strspn(v, "0123456789.") == std::strlen(v)) {
    o.mNormLevel = std::atof(v);
    ++w.i;
  }
}

void optInplace(Walk &w)
{
  w.g->mInPlace = 1;
}

void optMixlist(Walk &w)
{
  const char *v = w.takeValue("-mixlist");

  // Split at the first comma only; later commas stay in the second list. Without a comma the
  // second input keeps what it had.
  if (const char *comma = std::strchr(v, ',')) {
    w.g->mAnalysisParams[0].mMixList.assign(v, std::size_t(comma - v));
    w.g->mAnalysisParams[1].mMixList = comma + 1;
  } else {
    w.g->mAnalysisParams[0].mMixList = v;
  }
}

} // namespace trn_options
