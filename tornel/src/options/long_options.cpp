// The long options: matched by their first characters in a fixed order, so
// an option that is a prefix of another comes after it; a matched option
// refuses a longer element.
#include <cmath>
#include <cstdlib>

#include "tornel/options/leccmd.h"
#include "tornel/util/langmessages.h"
#include "rows.h"

namespace trn_options {

namespace {

using Handler = void (*)(Walk &);

// One row of the table that longOption searches from top to bottom; the first row that matches
// decides what happens to the element.
struct LongOption {
  const char *name;
  Handler handler;
  bool exact; // compared with the end of the text: a longer element goes on
};

void optNumC(Walk &w)
{
  const long long n = intValue("-numC", w.takeValue("-numC"), 0, 1024);
  // intValue only prints the limits it is given, so 2000 would come through without this test.
  if (n < 0 || n > 1024)
    failRangeD(0, 1024, "-numC", n);
  w.g->mNumChannels = int(n);
}

void optLogfile(Walk &w)
{
  if (w.hasNext())
    ++w.i; // taken by the pre-pass
}

// Serves "-quiet", which leccmd_initverb has already handled, and "-xp_pipe", which longOption
// accepts before it would call a handler.
void optNothing(Walk &) {}

[[noreturn]] void failLiteral(const char *text)
{
  failText(text);
}

// Reads up to five numbers in the form a/b,c/d,e: analysis standard and start, synthesis standard
// and start, and the skip value. With "8/4,4" the analysis gets 8 and 4, the synthesis gets 4 and
// a start of 4 * (4 / 8) = 2, and the skip is 8 * 1.33 = 10.64. Fields are stored as they are
// read; a failed test then throws.
void optOversamp(Walk &w)
{
  const char *v = w.takeValue("-oversamp");
  Globals::OSControl &p = w.g->mOSControl;
  double &skip = w.g->mSynthSkipOS;
  const double a = rangedValue("-oversamp", v);
  p.mAnaStandard = a;
  // NaN fails too: it would reach every derived hop.
  if (!(a >= 2 && a <= 64.0001))
    failRangeF("-oversamp", 2, 64, a);
  const char *rest = v;
  double b = a;
  if (const char *slash = std::strchr(v, '/')) {
    b = rangedValue("-oversamp", slash + 1);
    p.mAnaStart = b;
    if (b > a)
      failLiteral("refuse to set analyzer oversampling for startup larger than standard analyzer "
                  "oversampling");
    rest = slash + 1;
  }
  p.mAnaStart = b;
  const char *comma = std::strchr(rest, ',');
  if (!comma) {
    p.mSynStandard = a;
    // A start value that is not given keeps the ratio of the analysis pair, so "8/4" also starts
    // the synthesis at 4. A negative b is not used as a ratio; the standard value stands in.
    p.mSynStart = b < 0 ? a : (b / a) * a;
    // The skip never falls below 6: for "4" the product is 5.32, and 6 is used.
    skip = std::max(a * 1.33, 6.0);
    return;
  }
  const char *q = comma + 1;
  double c = a;
  // An empty field keeps the analysis value. In "8,,5" q points at the second comma, so c stays 8,
  // and the search further down starts at that same comma and reads 5 as the skip.
  if (*q != ',' && *q != '/') {
    c = rangedValue("-oversamp x,minsynt,x", q);
    p.mSynStandard = c;
    if (!(c >= 1.5 && c <= 64.0001))
      failRangeF("-oversamp x,minsynt,x", 1.5, 64, c);
    if (c > a)
      failLiteral("refused to set synthesizer oversampling larger than analyzer oversampling");
  }
  p.mSynStandard = c;
  const char *after = q;
  if (const char *slash = std::strchr(q, '/')) {
    const double d = rangedValue("-oversamp", slash + 1);
    p.mSynStart = d;
    if (d > c)
      failLiteral("refuse to set synthesizer oversampling for startup larger than standard  "
                  "synthesizer oversampling");
    after = slash + 1;
  } else {
    p.mSynStart = b < 0 ? c : c * (b / a);
  }
  if (const char *c2 = std::strchr(after, ',')) {
    const double e = rangedValue("-oversamp x,syntskip", c2 + 1);
    skip = e;
    if (!(e >= 3 && e <= 64.00001))
      failRangeF("-oversamp x,syntskip", 3.9, 64, e);
  } else {
    skip = std::max(a * 1.33, 6.0);
  }
}

void optVuErrlev(Walk &w)
{
  w.g->mAnalysisParams[0].mVuErrLev = w.takeValue("-vu_errlev");
}

void optVuRemix(Walk &w)
{
  // The list is stored as text; this pass only checks it and drops the converted numbers. In
  // "0.5,name,2" the first and last pieces are tested and the word is passed over.
  const char *v = w.takeValue("-vu_remix");
  // Its numbers are read as 32-bit values.
  for (const char *p = v; p; p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : nullptr)
    if (isNumberForm(p))
      floatValue("-vu_remix", p);
  w.g->mAnalysisParams[0].mVuRemix = v;
}

void optMt(Walk &w)
{
  const char *n = w.peek();
  // The count is optional: "-mt 4" uses the 4, while in "-mt out.wav" the name is left for the
  // main walk and the limit becomes the number of logical CPUs.
  if (n && std::strspn(n, "0123456789") == std::strlen(n)) {
    w.g->mParams.mNumThreadLimit = intValue("-mt", n);
    ++w.i;
  } else {
    w.g->mParams.mNumThreadLimit = get_number_of_logical_cpus();
  }
}

// "-sync_pc": hops cut at the break points of the time-varying parameters,
// for both inputs; the value must not begin with '-'.
void optSyncPc(Walk &w)
{
  const char *v = w.peek();
  if (!v || v[0] == '-')
    failMissing("-sync_pc");
  ++w.i;
  for (ParametresCanal &c : w.g->mChannelParams)
    c.mSyncParamChange = intValue("-sync_pc", v) != 0;
}

void optNmt(Walk &w)
{
  // Writes the same field as "-mt", so the later of the two options wins.
  w.g->mParams.mNumThreadLimit = 1;
}

// Help: the usage text of "-psn", and the walk stops.
void optPsn(Walk &w)
{
  w.result = true;
  // Makes leccmd return true right after this element, without running derive.
  w.stopNow = true;
  usage(w.argv[0], "-psn");
}

// In the order of comparison.
const LongOption kLongOptions[] = {
    {"-ns", optNs, false},
    {"-dup", optDup, false},
    {"-logfile", optLogfile, false},
    {"-numC", optNumC, false},
    {"-info", optInfo, false},
    {"-meta", optMeta, false},
    {"-isdata", optIsdata, false},
    {"-ramp", optRamp, false},
    {"-resW", optResW, false},
    {"-resM", optResM, false},
    {"-resS", optResS, false},
    {"-resO", optResO, false},
    {"-resF", optResF, false},
    {"-nvec", optNvec, false},
    {"-oversamp", optOversamp, false},
    {"-sync_pc", optSyncPc, false},
    {"-parover", optParover, false},
    {"-filterFreqLimFac", optFilterFreqLimFac, false},
    {"-keepUV", optKeepUV, false},
    {"-tirel", optTirel, false},
    {"-avseg", optAvseg, false},
    {"-sh_rand", optShRand, true},
    {"-sh_intth", optShIntth, false},
    {"-sh_ampsumth", optShAmpsumth, false},
    {"-sh_ovmod", optShOvmod, true},
    {"-shape", optShape, false},
    {"-stab_ar", optStabAr, false},
    {"-F0", optF0Upper, false},
    {"-f0", optF0Lower, false},
    {"-rnd_stval", optRndStval, false},
    {"-rnd_force", optRndForce, false},
    {"-force_orig_phases", optForceOrigPhases, false},
    {"-rnd_vufke", optRndVufke, false},
    {"-rnd_nfbp", optRndNfbp, false},
    {"-rnd_ff", optRndFf, false},
    {"-rnd_sin", optRndSin, false},
    {"-rnd_voi", optRndVoi, false},
    {"-rnd_calcpoly", optRndCalcpoly, false},
    {"-Vuf", optVufUpper, false},
    {"-vuf", optVufLower, false},
    {"-vu_nument", optVuNument, false},
    {"-vu_f0lim", optVuF0lim, false},
    {"-vu_fac", optVuFac, false},
    {"-vu_dem", optVuDem, false},
    {"-vu_errlev", optVuErrlev, false},
    {"-vu_rth", optVuRth, false},
    {"-vu_fr", optVuFr, false},
    {"-vu_repset", optVuRepset, false},
    {"-vu_rep", optVuRep, false},
    {"-pd_minmax", optPdMinmax, false},
    {"-td_psa", optTdPsa, false},
    {"-fCombineMax", optCombineMax2, false},
    {"-FCombineMax", optCombineMax1, false},
    {"-fCombineMul", optCombineMul2, false},
    {"-FCombineMul", optCombineMul1, false},
    {"-truelpc", optTruelpc, false},
    {"-nn", optNn, false},
    {"-norm", optNorm, false},
    {"-psn", optPsn, false},
    {"-xp_pipe", optNothing, false},
    {"-inplace", optInplace, false},
    {"-quiet", optNothing, false},
    {"-transnc", optTransnc, false},
    {"-transke", optTranske, false},
    {"-transmo", optTransmo, false},
    {"-transenv", optTransenv, false},
    {"-trans", optTrans, false},
    {"-tr_vure", optTrVure, false},
    {"-tr_filt", optTrFilt, false},
    {"-trmdlp", optTrmdlp, false},
    {"-trmdle", optTrmdle, false},
    {"-age", optAge, false},
    {"-male", optMale, false},
    {"-female", optFemale, false},
    {"-mixlist", optMixlist, false},
    {"-mt", optMt, false},
    {"-nmt", optNmt, false},
    {"-vu_remix", optVuRemix, false},
};

} // namespace

// Returns false only if no row matches, and the element then goes on to the other option groups.
// Since these rows are asked first, a new one also takes elements away from the single letters:
// because of "-mt", a value of "-m" cannot begin with 't'.
bool longOption(Walk &w)
{
  const char *e = w.elem();
  for (const LongOption &o : kLongOptions) {
    const std::size_t n = std::strlen(o.name);
    // n + 1 includes the terminator in the comparison, so an exact row matches nothing but its own
    // name.
    if (std::strncmp(e, o.name, o.exact ? n + 1 : n) != 0)
      continue;
    // Must come before the length test, which would refuse a longer element. The name is compared
    // too, because "-quiet" shares the handler.
    if (o.handler == optNothing && std::strcmp(o.name, "-xp_pipe") == 0)
      return true; // any element beginning with it
    // A prefix match is final: "-transposed" stops at the "-trans" row and is refused here instead
    // of being tried as "-t".
    if (e[n] != '\0' || !o.handler)
      failUnknown(e);
    o.handler(w);
    return true;
  }
  return false;
}

} // namespace trn_options
