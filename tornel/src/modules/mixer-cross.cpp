// Cross synthesis: amplitudes and frequencies of two sinusoidal
// representations mixed with weights, a cross term and an exponent; the
// coefficients constant, from a coefficient file or bound to five real-time
// parameters ("@a1,a2,p1,p2,c@").
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/mixer.h"
#include "tornel/util/crossmix.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"

namespace {

// The text is "@...@" made only of at signs, blanks, digits and commas.
bool isIndexForm(const char *t)
{
  const std::size_t n = std::strlen(t);
  if (n < 2 || t[0] != '@' || t[n - 1] != '@')
    return false;
  // The scan stops before the terminator, which strchr would otherwise count as a member of the
  // set.
  for (std::size_t i = 1; i < n; ++i)
    if (!std::strchr("@ 0123456789,", t[i]))
      return false;
  return true;
}

// Reads up to five comma-separated integers after the first '@' as
// "@%d,%d,%d,%d,%d@" would; returns how many were read. Values saturate.
int readIndices(const char *t, long long v[5])
{
  const char *p = t + 1;
  int k = 0;
  for (; k < 5; ++k) {
    while (*p == ' ')
      ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
      break;
    long long x = 0;
    // Growth stops once x has passed 1000000000, so a long run of digits cannot overflow;
    // new_cross then rejects the index as too large.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
      x = x > 1000000000 ? x : x * 10 + (*p - '0');
    v[k] = x;
    // Anything but a comma after one of the first four numbers ends the list, so "@1 2@" gives one
    // index. What follows the fifth number is not looked at.
    if (k < 4 && *p++ != ',') {
      ++k;
      break;
    }
  }
  return k;
}

} // namespace

int SPCross::fct_read(Module_Mixer &)
{
  const char *line = next_line(file);
  // At the end of the file next and nextTime keep their values, and the -1 makes the caller set
  // atEnd.
  if (!line)
    return -1;
  next_number(&line, &nextTime, 2, true);
  for (double &v : next)
    next_number(&line, &v, 2, true);
  // Slots 1 and 3 go to mA2 and mP2 in fct_interpol, so both are zero for points read here.
  if (secondIsLpc)
    next[1] = next[3] = 0;
  return 1;
}

int SPCross::fct_copy()
{
  for (int k = 0; k < 5; ++k)
    prev[k] = next[k];
  prevTime = nextTime;
  return 1;
}

int SPCross::fct_interpol(Module_Mixer &m)
{
  const float w = static_cast<float>((m.mTime - prevTime) / (nextTime - prevTime));
  // This order must match the columns of the coefficient file after the time, and the order in
  // which new_cross binds real-time parameters.
  float *coef[5] = {&m.mA1, &m.mA2, &m.mP1, &m.mP2, &m.mC};
  for (int k = 0; k < 5; ++k)
    *coef[k] = static_cast<float>(prev[k] + (next[k] - prev[k]) * w);
  return 1;
}

int SPCross::fct_ad(Module_Mixer &m, DataFrame *in1, DataFrame *in2, DataFrame *out)
{
  float e = exponent(m.mTime, in1->fhead.mvRtParams);
  // Written as a negated comparison so that NaN is raised to the floor too, along with zero and
  // negative exponents.
  if (!(e >= 1.1920929e-7f))
    e = 1.1920929e-7f;
  crossMix(in1, in2, out, m.mA1, m.mA2, m.mP1, m.mP2, m.mC, e, spsscale);
  return 0;
}

void SPCross::fct_print(Module_Mixer &m)
{
  ComplexMessage("\n%s\n", LookupMessage("mixer-cross:moduletype"));
  if (file) {
    ComplexParamMess(LookupMessage("mixer:fromfile"), fileName);
  } else {
    print_amp_coeffs(m);
    print_phase_coeffs(m);
    print_cross_coeff(m);
  }
  ComplexParamMess(LookupMessage("mixer-cross:spsscale"), double(spsscale));
  const ParameterHandler<false> &x = exponent;
  const int points = x.mTimes.length;
  // One value, or none, and no bound slot means that the exponent is constant, so it can be
  // evaluated at time 0 without real-time parameters.
  if (points <= 1 && x.mSlot < 0) {
    const dorix::DoriXVectorDC<double> none;
    ComplexParamMess(LookupMessage("mixer-cross:amp2exp"), double(x(0, none)));
    return;
  }
  double lo, hi;
  // With several points the report gives the range: values 0.5, 1 and 0.25 print as 0.25 and 1.
  if (points > 0) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (int i = 0; i < points; ++i) {
      lo = std::fmin(lo, x.mValues[i]);
      hi = std::fmax(hi, x.mValues[i]);
    }
  } else {
    // An exponent bound to a slot without points has no range known beforehand, so it is reported
    // as unbounded.
    hi = std::numeric_limits<double>::infinity();
    lo = -hi;
  }
  ComplexParamMess(LookupMessage("mixer-cross:amp2exp2"), lo, hi);
}

Module *new_cross(Globals *g, const char *text, Parametres *p, int channel)
{
  Module_Mixer *m = new_mixer(g, p, channel);
  m->mName = "spectral cross mixing module";
  SPCross *model = nullptr;
  try {
    model = new SPCross;
  } catch (const std::bad_alloc &e) {
    delete m;
    MessageDie(LookupMessage("analyse:modallocerror"), "new_cross", e.what());
  }
  // From here on the mixer owns the model, and deleting m is enough on a failure. The typed
  // pointer is kept to reach the members that the base class lacks.
  m->mModel = model;
  try {
    model->spsscale = p->mCrossFactor;
    model->secondIsLpc = g->mAnalysisParams[1].mAnalysisType == "lpc";
    model->exponent.mSpec = p->mCrossExp;
    model->exponent.init_from_local(g->mRtParams, channel, 0.5f);
    // The text is tested for the index form first, so a file whose name has that form cannot be
    // given as a coefficient file.
    if (text && *text && isIndexForm(text)) {
      long long v[5];
      if (readIndices(text, v) < 5)
        MessageDie("\n*** ERROR: %s\n", LookupMessage("mixer:fileempty"));
      long long top = 0;
      for (long long x : v)
        top = std::max(top, x);
      // Checked before the indices are narrowed to int and before the parameter vector grows to
      // hold the largest one.
      if (top > ParameterHandler<false>::kMaxSlot)
        throw trn_2_103_6::ParameterError("new_cross::", "real-time parameter index above 65535\n",
                                          -1);
      m->mRtIndex.resize(5);
      for (int k = 0; k < 5; ++k)
        m->mRtIndex[k] = static_cast<int>(v[k]);
      dorix::DoriXVectorDC<double> &rt = g->mRtParams;
      const int old = rt.length;
      // New slots start as NaN and only the five bound ones then get a value. With three
      // parameters and "@0,1,2,3,7@" the vector grows to 8, and slots 4, 5 and 6 stay NaN.
      if (top >= old) {
        rt.resize(static_cast<int>(top) + 1);
        for (int i = old; i < rt.length; ++i)
          rt[i] = std::numeric_limits<double>::quiet_NaN();
      }
      // The constants become the starting values of the bound slots, replacing what was there. If
      // an index occurs twice, the later coefficient in this order wins and both then read it.
      const float c[5] = {m->mA1, m->mA2, m->mP1, m->mP2, m->mC};
      for (int k = 0; k < 5; ++k)
        rt[m->mRtIndex[k]] = c[k];
    } else if (text && *text) {
      model->openAndReadFirst(text, "%lf %lf %lf %lf %lf %lf \n", 6);
      float *coef[5] = {&m->mA1, &m->mA2, &m->mP1, &m->mP2, &m->mC};
      for (int k = 0; k < 5; ++k)
        *coef[k] = static_cast<float>(model->next[k]);
    }
  } catch (...) {
    delete m;
    throw;
  }
  return m;
}

const char *version_mixer_cross()
{
  return "mixer-cross 1.0";
}
