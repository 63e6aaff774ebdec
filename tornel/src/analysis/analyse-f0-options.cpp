// The option text of the f0 analysis: tokens at " ,/;", each matched by its
// first characters against the keys in a fixed order.
#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "tornel/analysis/analyse-f0.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr const char *kInit = "analyseurf0::init\n";
constexpr int kMaxSmoothing = 1001;

// A token shorter than the key does not match.
bool startsWith(const std::string &t, const char *key)
{
  return t.compare(0, std::strlen(key), key) == 0;
}

// The token after every leading character of skip.
const char *after(const std::string &t, const char *skip)
{
  // skip is a set of characters, not a prefix: their order and number do not matter, so "smoth= "
  // gets past "smooth=" as well as "sm". Without a value the result is the empty end of the token,
  // which the converters below read as 0.
  const char *p = t.c_str();
  while (*p && std::strchr(skip, *p))
    ++p;
  return p;
}

double real(const std::string &t, const char *skip)
{
  return std::atof(after(t, skip));
}

int integer(const std::string &t, const char *skip)
{
  return std::atoi(after(t, skip));
}

// Tells whether a one-letter key carries a number. The search starts after the key letter, and dot
// lets a decimal point count as well.
bool anyAfterFirst(const std::string &t, bool dot)
{
  for (std::size_t i = 1; i < t.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(t[i])) || (dot && t[i] == '.'))
      return true;
  return false;
}

[[noreturn]] void badParam(const std::string &text)
{
  std::string m;
  throw trn_2_103_6::ParameterError(
      kInit, CreateMessageString(m, LookupMessage("analyse-f0:badparam"), text.c_str()), -1);
}

// An odd window length of at least 1; lengths above the limit are refused.
int windowLength(int v, const std::string &text)
{
  if (v > kMaxSmoothing)
    badParam(text);
  // Setting the lowest bit turns 4 into 5 and leaves 5 alone; 0 and negative lengths become 1,
  // which means no smoothing. The limit is odd, so the result cannot exceed it.
  return v < 1 ? 1 : (v | 1);
}

} // namespace

// Starts from the defaults, so nothing from an earlier call remains, and an empty text simply
// means the defaults. Keys and values must stand in one token: "F= 4000" is split into "F=", which
// sets 0, and "4000", which is reported as unknown.
void parseF0Options(const std::string &text, F0Options &o)
{
  o = F0Options();
  if (text.empty())
    return;
  std::vector<std::string> tokens;
  std::string cur;
  for (char c : text) {
    if (std::strchr(" ,/;", c)) {
      if (!cur.empty())
        tokens.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty())
    tokens.push_back(cur);
  // Text made up of separators alone is an error, unlike empty text.
  if (tokens.empty())
    badParam(text);

  // The first match wins, so longer keys must stay ahead of the one-letter tests: "Fl" before 'F',
  // "erb" and "ext_f0" before 'e', "max" before 'm'. A new key has to be placed with this in mind.
  for (const std::string &t : tokens) {
    if (startsWith(t, "Fl")) {
      o.mLowLimit = real(t, "Fl= ");
    } else if (t[0] == 'F') {
      o.mFmax = real(t, "F= ");
    } else if (startsWith(t, "erb")) {
      o.mErbFreq = real(t, "erbfreq= ");
    } else if (startsWith(t, "anti")) {
      o.mAntiHarmonic = real(t, "anti_harmonic_peak_weight= ");
    } else if (startsWith(t, "dip")) {
      o.mDip = true;
      // Choosing another scoring method switches the histogram off; the options for Viterbi, the
      // score weights and the weight exponent do the same.
      o.mUseHisto = false;
    } else if (startsWith(t, "vi")) {
      o.mViterbi = true;
      o.mUseHisto = false;
    } else if (startsWith(t, "pre")) {
      o.mPreExp = real(t, "pre_process_exp= ");
      // Recorded because init() uses a different default exponent for each scoring method.
      o.mPreExpSet = true;
    } else if (startsWith(t, "ip")) {
      o.mIPrimes = real(t, "iprimes_weight= ");
    } else if (startsWith(t, "dif")) {
      o.mDiffStat = real(t, "diff_stat_weight= ");
    } else if (startsWith(t, "max")) {
      o.mMaxAbsFreqDif = real(t, "max_abs_freq_dif= ");
    } else if (startsWith(t, "df")) {
      o.mDfStd = real(t, "df_std= ");
    } else if (startsWith(t, "ext_f0")) {
      const char *v = after(t, "ext_f0= ");
      if (*v != '0' && *v != '1')
        throw trn_2_103_6::ParameterError(
            "analyseurf0::init:: value foe ext_f0 parameer is missing, provide either 0 or 1.", -1);
      o.mExtendF0 = std::atoi(v) > 0;
    } else if (t[0] == 'E' || t[0] == 'e') {
      // A bare "E" selects this scoring but keeps the default weight; "E0.5" also sets it.
      if (anyAfterFirst(t, false))
        o.mEnvDifWeight = real(t, "Ee= ");
      o.mUseHisto = false;
    } else if (t[0] == 'M' || t[0] == 'm') {
      if (anyAfterFirst(t, true))
        o.mSpecMatchWeight = real(t, "mM= ");
      o.mUseHisto = false;
    } else if (startsWith(t, "fm")) {
      o.mF0Min = real(t, "fm= ");
    } else if (startsWith(t, "sm") || startsWith(t, "wsm")) {
      // Both kinds share one length and one flag, so a second option would silently replace the
      // first.
      if (o.mSmoothSet)
        throw trn_2_103_6::ParameterError(
            "analyseurf0::init:: cannot set presmoothing twice, please use a single "
            "presmoothing option (smooth or wsmooth)",
            -1);
      const bool weighted = t[0] == 'w';
      o.mSmoothLen = windowLength(integer(t, weighted ? "wsmoth= " : "smoth= "), text);
      o.mSmoothWeighted = weighted;
      o.mSmoothSet = true;
    } else if (startsWith(t, "Csm")) {
      // This smoothing runs on rated results, so the option turns rating on, as the other C
      // options do.
      o.mConfSmoothLen = windowLength(integer(t, "Csmoth= "), text);
      o.mRating = true;
    } else if (startsWith(t, "cgn")) {
      o.mCentroidNorm = real(t, "cgn= ");
      o.mUseHisto = false;
    } else if (startsWith(t, "fM")) {
      o.mF0Max = real(t, "fM= ");
    } else if (startsWith(t, "sn")) {
      const double v = real(t, "sn= ");
      // A negative value leaves the default in place, and 0 is raised to the smallest step so that
      // the threshold stays positive.
      if (v >= 0)
        o.mAmpThresh = v < FLT_EPSILON ? FLT_EPSILON : v;
    } else if (t[0] == 'n') {
      o.mNumEstimates = integer(t, "n= ");
    } else if (startsWith(t, "sub")) {
      o.mSubDiv = integer(t, "sub= ");
    } else if (t == "C") {
      o.mRating = true;
    } else if (startsWith(t, "wf")) {
      o.mWfExp = real(t, "wfexp= ");
      o.mUseHisto = false;
    } else if (startsWith(t, "ps")) {
      // Stored as a number rather than a flag, since init() takes a negative value to mean that no
      // choice was made.
      o.mPeakSalience = integer(t, "psalience= ") != 0;
    } else if (t == "Cdem") {
      o.mRating = o.mDemodulate = true;
    } else if (startsWith(t, "Cnp")) {
      // The number of partials matters just for demodulation, so giving it asks for that too.
      o.mRating = o.mDemodulate = true;
      o.mPartials = integer(t, "Cnp= ");
    } else if (startsWith(t, "Cwf")) {
      o.mRating = true;
      o.mWindowFactor = integer(t, "Cwf= ");
    } else if (startsWith(t, "Cws")) {
      o.mRating = true;
      o.mQuantStep = real(t, "Cws= ");
    } else if (startsWith(t, "Cfil")) {
      o.mRating = true;
      o.mConfFilter = real(t, "Cfil= ");
    } else {
      // An unknown token is reported and skipped; the remaining ones still take effect.
      ComplexWarning("\n*** WARNING: %s\n",
                     [&] {
                       std::string m;
                       return CreateMessageString(m, LookupMessage("analyse-f0:unknownpar"),
                                                  t.c_str());
                     }()
                         .c_str());
    }
  }
}
