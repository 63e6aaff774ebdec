// Shape invariance ("-sh_", "-shape", "-stab_ar") and phase randomisation
// ("-rnd_", "-force_orig_phases").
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
  w.g->mParams.mShIntTh = float(std::atof(w.takeValue("-sh_intth")));
}

void optShAmpsumth(Walk &w)
{
  float &t = w.g->mParams.mShAmpSumTh;
  t = float(std::atof(w.takeValue("-sh_ampsumth")));
  if (!(t >= 0 && t <= 1))
    failRangeF("-sh_ampsumth", 0, 1, t);
}

void optShOvmod(Walk &w)
{
  const long long m = readLong(w.takeValue("-sh_ovmod"));
  if (m < 0 || m > 3)
    failRangeD(0, 3, "-sh_ovmod", m);
  w.g->mParams.mShOvMod = int(m);
}

void optShape(Walk &w)
{
  const long long n = readLong(w.takeValue("-shape"));
  w.g->mParams.mShape = int(n);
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
  if (w.hasNext() && w.peek()[0] != '-')
    v = w.argv[++w.i];
  if (v[0] == '\0')
    return;
  const char *sep = std::strstr(v, "::");
  if (!sep) {
    parse_stab_ar(v, w.g->mAnalysisParams[0]);
    return;
  }
  if (sep > v)
    parse_stab_ar(std::string(v, std::size_t(sep - v)).c_str(), w.g->mAnalysisParams[0]);
  if (sep[2] != '\0')
    parse_stab_ar(sep + 2, w.g->mAnalysisParams[1]);
}

void optRndStval(Walk &w)
{
  w.g->mParams.mRndStVal = float(takeCheckedReal(w, "-rnd_stval"));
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
  w.g->mParams.mRndVufKe = std::atoi(takeChecked(w, "-rnd_vufke")) != 0;
  w.g->mParams.mRndVufKeGiven = true;
}

void optRndNfbp(Walk &w)
{
  const double v = takeCheckedReal(w, "-rnd_nfbp");
  ComplexWarning(
      "interpretation of -rnd_nfbp flag has been changed. Normalized frequency reference "
      "is now 22kHz.  -rnd_nfbp will soon be removed, use -rnd_ff and specify maximum "
      "randomization frequency in kHz");
  w.g->mParams.mRndMaxFreq = float(v * 22050);
}

void optRndFf(Walk &w)
{
  w.g->mParams.mRndMaxFreq = float(takeCheckedReal(w, "-rnd_ff") * 1000);
}

void optRndSin(Walk &w)
{
  w.g->mParams.mRndSin = float(std::atof(w.takeValue("-rnd_sin")));
}

void optRndVoi(Walk &w)
{
  w.g->mParams.mRndVoi = float(std::atof(w.takeValue("-rnd_voi")));
}

void optRndCalcpoly(Walk &w)
{
  w.g->mParams.mRndCalcPoly = true;
}

} // namespace trn_options
