// Transposition: the three transposition functions, the envelope
// transposition, the mode, the vibrato settings, the modulations and the
// voice aliases.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/options/leccmd.h"
#include "value_parsers.h"

namespace trn_options {

namespace {

// Adds a number or a break-point file to the function of one type.
void addToFunction(Walk &w, const char *option, BPTypeE type)
{
  const char *v = w.takeValue(option);
  BreakPointDesc &bp = w.g->mBreakPoints;
  if (isNumberForm(v)) {
    // An overflowing number ("1e400") would make the function infinite.
    const double f = std::atof(v);
    if (!std::isfinite(f))
      failMissing(option);
    // The number is added to every queued point rather than replacing it, so repeated options
    // accumulate: "-trans 100 -trans 200" raises each point by 300.
    for (BPF::Point_t &p : bp[type].mPoints.mQueued)
      p.y += f;
    checkCents(bp[type], option, f, false);
  } else {
    // The file is loaded into the shared scratch function and then added to the one of this type,
    // so files and numbers can be combined in any order.
    bp.mTmpBPF.init(v);
    bp[type] += bp.mTmpBPF;
    // Checked after the addition, because it is the sum that has to be acceptable.
    checkCents(bp[type], option, 0, true);
  }
  w.g->mParams.mTransFunction = true;
}

void modulation(Walk &w, const char *option, Globals::ModulationParams &m)
{
  const char *v = w.takeValue(option);
  Globals *g = w.g;
  // A modulation raises the same flags as "-trans", so it turns transposition on even without a
  // transposition value.
  g->mParams.mTransformation = true;
  g->mParams.mAudioTransformation = true;
  g->mTransposition = true;
  g->mParams.mTransFunction = true;
  parseModulationArg(option, m, v);
}

} // namespace

void optTrans(Walk &w)
{
  w.g->mTransposition = true;
  w.g->mParams.mTransformation = true;
  w.g->mParams.mAudioTransformation = true;
  addToFunction(w, "-trans", BP_TRANS);
}

void optTransnc(Walk &w)
{
  w.g->mTransposition = true;
  // Unlike "-trans", this does not raise the two transformation flags; it only notes in the walk
  // that the option was given.
  w.transncGiven = true;
  addToFunction(w, "-transnc", BP_TRANS_NC);
}

void optTranske(Walk &w)
{
  w.g->mTransposition = true;
  w.g->mTransKe = true;
  w.g->mParams.mTransformation = true;
  w.g->mParams.mAudioTransformation = true;
  addToFunction(w, "-transke", BP_TRANS_KE);
}

void optTransenv(Walk &w)
{
  Globals *g = w.g;
  g->mTransposition = true;
  g->mTransKe = true;
  g->mParams.mTransformation = true;
  g->mParams.mAudioTransformation = true;
  const char *v = w.takeValue("-transenv");
  // Sets the same flags as "-transke" but passes its value to fileornumber instead of
  // addToFunction.
  fileornumber(v, 'e', g);
  g->mParams.mTransFunction = true;
}

void optTransmo(Walk &w)
{
  const int n = intValue("-transmo", w.takeValue("-transmo"));
  // Only 0 and 2 are kept as they are; any other number, negative ones included, becomes 1.
  w.transmo = n == 0 ? 0 : n == 2 ? 2 : 1;
  w.transmoGiven = true;
}

void optTrVure(Walk &w)
{
  const char *v = w.takeValue("-tr_vure");
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  a.mTrVure[0] = floatValue("-tr_vure", v);
  // The second value is optional: "0.5,0.3" sets both, "0.5" leaves the second as it was.
  if (const char *comma = std::strchr(v, ','))
    a.mTrVure[1] = floatValue("-tr_vure", comma + 1);
}

void optTrFilt(Walk &w)
{
  w.g->mAnalysisParams[0].mTrFilt = floatValue("-tr_filt", w.takeValue("-tr_filt"));
}

void optTrmdlp(Walk &w)
{
  modulation(w, "-trmdlp", w.g->mPitchModulation);
}

void optTrmdle(Walk &w)
{
  modulation(w, "-trmdle", w.g->mEnvModulation);
}

void optAge(Walk &w)
{
  // The three voice aliases share one parser: "-male" and "-female" pass the same flag with
  // opposite numbers, -12 and 12, while "-age" passes -12 with the flag off.
  parseTransenvAlias(w.g, "-age", false, w.takeValue("-age"), -12);
}

void optMale(Walk &w)
{
  parseTransenvAlias(w.g, "-male", true, w.takeValue("-male"), -12);
}

void optFemale(Walk &w)
{
  parseTransenvAlias(w.g, "-female", true, w.takeValue("-female"), 12);
}

} // namespace trn_options
