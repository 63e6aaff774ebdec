// Shape invariance ("-sh_", "-shape", "-stab_ar") and phase randomisation
// ("-rnd_", "-force_orig_phases").
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/langmessages.h"
#include "value_parsers.h"

namespace trn_options {

void optShRand(Walk &w)
{
  w.g->mParams.mShRand = w.takeValue("-sh_rand");
}

void optShIntth(Walk &w)
{
  w.g->mParams.mShIntTh = floatValue("-sh_intth", w.takeValue("-sh_intth"));
}

void optShAmpsumth(Walk &w)
{
  float &t = w.g->mParams.mShAmpSumTh;
  t = float(rangedValue("-sh_ampsumth", w.takeValue("-sh_ampsumth")));
  // The negated test also refuses NaN; the limits 0 and 1 themselves are accepted.
  if (!(t >= 0 && t <= 1))
    failRangeF("-sh_ampsumth", 0, 1, t);
}

void optShOvmod(Walk &w)
{
  const long long m = intValue("-sh_ovmod", w.takeValue("-sh_ovmod"), 0, 3);
  if (m < 0 || m > 3)
    failRangeD(0, 3, "-sh_ovmod", m);
  w.g->mParams.mShOvMod = int(m);
}

void optShape(Walk &w)
{
  const long long n = intValue("-shape", w.takeValue("-shape"));
  w.g->mParams.mShape = int(n);
  // Finds the smallest power of two not below n: for 1000 it stops at 1024, which differs, so the
  // value is refused; 1024 passes. Values up to 2 skip both the loop and the error. The wide type
  // leaves room for the doubling to pass the largest int.
  long long p = 2;
  while (p < n)
    p *= 2;
  if (n > 2 && p != n) {
    std::string m;
    failText(CreateMessageString(m, LookupMessage("leccmd:parametershape"), int(n)));
  }
}

void optStabAr(Walk &w)
{
  const char *v = "def";
  // The value is optional: at the end of the line, or before another option, "def" is used and
  // nothing is consumed.
  if (w.hasNext() && w.peek()[0] != '-')
    v = w.argv[++w.i];
  if (v[0] == '\0')
    return;
  const char *sep = std::strstr(v, "::");
  if (!sep) {
    parse_stab_ar(v, w.g->mAnalysisParams[0]);
    return;
  }
  // An empty half leaves its input alone: "::x" sets only the second input and "x::" only the
  // first.
  if (sep > v)
    parse_stab_ar(std::string(v, std::size_t(sep - v)).c_str(), w.g->mAnalysisParams[0]);
  if (sep[2] != '\0')
    parse_stab_ar(sep + 2, w.g->mAnalysisParams[1]);
}

void optRndStval(Walk &w)
{
  w.g->mParams.mRndStVal = floatValue("-rnd_stval", takeChecked(w, "-rnd_stval"));
}

void optRndForce(Walk &w)
{
  w.g->mParams.mRndForce = true;
}

void optForceOrigPhases(Walk &w)
{
  w.g->mParams.mForceOrigPhases = true;
}

void optRndVufke(Walk &w)
{
  w.g->mParams.mRndVufKe = intValue("-rnd_vufke", takeChecked(w, "-rnd_vufke")) != 0;
  // Tells an explicit 0 from the option not being given.
  w.g->mParams.mRndVufKeGiven = true;
}

void optRndNfbp(Walk &w)
{
  const double v = takeCheckedReal(w, "-rnd_nfbp");
  ComplexWarning(
      "interpretation of -rnd_nfbp flag has been changed. Normalized frequency reference "
      "is now 22kHz.  -rnd_nfbp will soon be removed, use -rnd_ff and specify maximum "
      "randomization frequency in kHz");
  // The bound is the largest factor whose product with 22050 still fits a float, and the negation
  // catches NaN. A value of 0.5 is stored as 11025.
  if (!(std::fabs(v) <= FLT_MAX / 22050))
    failRangeF("-rnd_nfbp", -FLT_MAX / 22050, FLT_MAX / 22050, v);
  w.g->mParams.mRndMaxFreq = float(v * 22050);
}

void optRndFf(Walk &w)
{
  const double v = takeCheckedReal(w, "-rnd_ff");
  if (!(std::fabs(v) <= FLT_MAX / 1000))
    failRangeF("-rnd_ff", -FLT_MAX / 1000, FLT_MAX / 1000, v);
  // Writes the same field as "-rnd_nfbp", here from kHz to Hz (4 becomes 4000), so the later of
  // the two options wins.
  w.g->mParams.mRndMaxFreq = float(v * 1000);
}

void optRndSin(Walk &w)
{
  w.g->mParams.mRndSin = floatValue("-rnd_sin", w.takeValue("-rnd_sin"));
}

void optRndVoi(Walk &w)
{
  w.g->mParams.mRndVoi = floatValue("-rnd_voi", w.takeValue("-rnd_voi"));
}

void optRndCalcpoly(Walk &w)
{
  w.g->mParams.mRndCalcPoly = true;
}

} // namespace trn_options
