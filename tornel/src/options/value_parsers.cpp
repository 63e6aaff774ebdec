/*
 * Turns the text of compound option values into fields of the analyser, modulation and global
 * parameter structures. The parsers scan with strchr or strstr for separators and hand the pieces
 * to the checked number readers of walk.h, so a bad number ends in an error and not in a default.
 * Separate range tests follow where a setting has limits, often after the field is already
 * written, so a target structure is not to be used once a parser has thrown. The sample format
 * converter differs: it answers unknown text with a warning and a usable format.
 */
#include "value_parsers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "tornel/util/TRNError.h"
#include "tornel/util/langmessages.h"
#include "walk.h"

namespace trn_options {

// Collects the rows in a local list and moves it into the table at the end, so a number that fails
// to parse leaves the earlier table as it was. "0,80/50,50" gives the rows {0, 80} and {50, 50}; a
// lone "60" gives the single row {0, 60}.
void parse_stab_ar(const char *text, ParametresAnalyseur &a)
{
  std::vector<std::array<float, 2>> rows;
  if (std::strchr(text, ',')) {
    const char *p = text;
    while (true) {
      const char *comma = std::strchr(p, ',');
      if (!comma)
        break; // a segment without a pair ends the list
      // A slash before the next comma means the current segment has no second number: in
      // "0,80/50/20,30" the list ends after {0, 80}, and the later pair is not read either.
      const char *slash = std::strchr(p, '/');
      if (slash && slash < comma)
        break;
      rows.push_back({floatValue("-stab_ar", p), floatValue("-stab_ar", comma + 1)});
      const char *next = std::strchr(comma + 1, '/');
      if (!next)
        break;
      p = next + 1;
    }
  } else if (strcasecmp(text, "def") == 0) {
    rows = {{0.0f, 80.0f}, {50.0f, 50.0f}, {2000.0f, 50.0f}, {4000.0f, 200.0f}};
  } else {
    rows.push_back({0.0f, floatValue("-stab_ar", text)});
  }
  a.mStabTable = std::move(rows);
}

namespace {

// A number of a modulation: one that is not finite is invalid.
double modulationNumber(const char *option, const char *text)
{
  const double v = std::atof(text);
  if (!std::isfinite(v))
    failKey("leccmd:mdl-invalid", option);
  return v;
}

} // namespace

// Reads from left to right, each separator deciding what follows: "5-7,10-20,0.5" gives frequency
// 5 to 7, amplitude 10 to 20 and period 0.5. A part without a dash gets a maximum equal to its
// minimum, which later tells a fixed value from a range.
void parseModulationArg(const char *option, Globals::ModulationParams &m, const char *text)
{
  m.mFreqMin = modulationNumber(option, text);
  if (!(m.mFreqMin > 0))
    failKey("leccmd:mdl-invalid", option);
  const char *comma = std::strchr(text, ',');
  if (!comma)
    failKey("leccmd:mdl-noamp", option);
  // The search starts one character in, so that a leading sign is not taken for the range dash.
  // This cannot pass the terminator, as an empty text reads as 0 and was refused above.
  const char *dash = std::strchr(text + 1, '-');
  if (dash && dash < comma) {
    m.mFreqMax = modulationNumber(option, dash + 1);
    if (m.mFreqMax < m.mFreqMin)
      failKey("leccmd:mdl-invalid", option);
  } else {
    m.mFreqMax = m.mFreqMin;
  }
  const char *amp = comma + 1;
  m.mAmpMin = modulationNumber(option, amp);
  if (!(m.mAmpMin > 0))
    failKey("leccmd:mdl-invalid", option);
  const char *comma2 = std::strchr(amp, ',');
  const char *dash2 = std::strchr(amp + 1, '-');
  // A dash counts only inside the amplitude part; one after the second comma belongs to the
  // period.
  if (dash2 && (!comma2 || dash2 < comma2)) {
    m.mAmpMax = modulationNumber(option, dash2 + 1);
    if (m.mAmpMax < m.mAmpMin)
      failKey("leccmd:mdl-invalid", option);
  } else {
    m.mAmpMax = m.mAmpMin;
  }
  // The period matters only when frequency or amplitude spans a range. For two fixed values a
  // third number is neither read nor checked, and the period keeps its earlier value.
  if ((m.mFreqMax > m.mFreqMin || m.mAmpMax > m.mAmpMin) && comma2) {
    m.mPeriod = modulationNumber(option, comma2 + 1);
    if (!(m.mPeriod > 0))
      failKey("leccmd:mdl-invalid", option);
  }
}

namespace {

[[noreturn]] void failAtCheckpar(const char *key, const char *option)
{
  std::string m;
  throw trn_2_103_6::ParameterError("checkpar::\n",
                                    CreateMessageString(m, LookupMessage(key), option), -1);
}

[[noreturn]] void failAtCheckparRange(const char *option, double lo, double hi, double value)
{
  std::string m;
  throw trn_2_103_6::ParameterError(
      "checkpar::\n",
      CreateMessageString(m, LookupMessage("leccmd:parameterrangef"), option, lo, hi, value), -1);
}

} // namespace

// Adds the shift to the points queued for BP_TRANS and takes it from those for BP_TRANS_KE, so the
// two curves move by opposite amounts. Repeated aliases add up, because the points are changed in
// place.
void parseTransenvAlias(Globals *g, const char *option, bool nonNegative, const char *text,
                        double factor)
{
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  // "nan" and "inf" hold no usable number: they would reach every frame's
  // transposition.
  if (end == text || !std::isfinite(v))
    failAtCheckpar("leccmd:parametermissing", option);
  if (nonNegative && v < 0)
    failAtCheckpar("leccmd:badtransenv", option);
  // The shift in cents stays within the transposition range.
  const double limit = kMaxCents / std::fabs(factor);
  // The limit is in the option's own unit, so that the error shows numbers the user can compare: a
  // factor of 100 gives 1.2e6 / 100 = 12000.
  const double lo = nonNegative ? 0.0 : -limit;
  if (!(std::fabs(v) <= limit))
    failAtCheckparRange(option, lo, limit, v);
  // Zero returns before the flags are set, so it does not switch the transformation on.
  if (v == 0)
    return;
  g->mParams.mTransformation = true;
  g->mParams.mAudioTransformation = true;
  g->mTransposition = true;
  g->mParams.mTransFunction = true;
  const double shift = v * factor;
  for (BPF::Point_t &p : g->mBreakPoints[BP_TRANS].mPoints.mQueued)
    p.y += shift;
  for (BPF::Point_t &p : g->mBreakPoints[BP_TRANS_KE].mPoints.mQueued)
    p.y -= shift;
  // A shift within the limit can still push a point out of range when the curve already held a
  // value: 1000000 plus 300000 cents is beyond 1200000. Hence this second test, which reports the
  // number given and not the point.
  for (const BPTypeE type : {BP_TRANS, BP_TRANS_KE})
    for (const BPF::Point_t &p : g->mBreakPoints[type])
      if (!(std::fabs(p.y) <= kMaxCents))
        failAtCheckparRange(option, lo, limit, v);
}

// The value is a bit mask as well as a range: bits 1 and 2 exclude each other, and so do 8 and 16.
// 18 (16 + 2) passes, while 19 (16 + 2 + 1) and 24 (16 + 8) fail with the same range error.
void parseTdEvalStrengthMode(const char *text, ParametresAnalyseur &a)
{
  const long long v = intValue("-td_evstre", text, 0, 50);
  a.mTdEvalStrength = int(v);
  if (v < 0 || v > 50 || (v & 3) == 3 || (v & 24) == 24)
    failRangeD(0, 50, "-td_evstre", v);
}

void parseTdBand(const char *text, ParametresAnalyseur &a)
{
  const double lo = realValue("-td_band", text);
  a.mTdBandLow = lo;
  if (const char *comma = std::strchr(text, ','))
    a.mTdBandHigh = realValue("-td_band", comma + 1);
  // Read back from the field, so a low edge given alone is tested against the high edge set
  // before. A high edge of 0 or less switches the comparison off: "200,100" fails, "200,0" passes.
  const double hi = a.mTdBandHigh;
  if (lo < 0 || lo > 100000 || (hi > 0 && lo > hi)) {
    std::string m;
    failText(CreateMessageString(m, LookupMessage("leccmd:parameter_tdband"), lo, hi));
  }
}

// Takes up to six comma-separated fields. Those left off the end keep their present values, but
// the tests below still cover all six settings.
void parseTdHarmbd(const char *text, ParametresAnalyseur &a)
{
  const char *v[6] = {text, nullptr, nullptr, nullptr, nullptr, nullptr};
  for (int k = 1; k < 6; ++k) {
    const char *c = std::strchr(v[k - 1], ',');
    if (!c)
      break;
    v[k] = c + 1;
  }
  ParametresAnalyseur::TdHarmBands &h = a.mTdHarm;
  h.mNumParts = intValueUntil(" -td_harmbd::1 ", v[0], std::strchr(v[0], ','), 0, 100);
  if (v[1])
    h.mBwFactor = float(rangedValue("-td_harmbd", v[1]));
  if (v[2])
    h.mThreshold = float(rangedValue("-td_harmbd", v[2]));
  if (v[3])
    h.mCriterion = intValueUntil(" -td_harmbd:4 criterion ", v[3], std::strchr(v[3], ','), 0, 1);
  if (v[4])
    h.mCoverage = float(rangedValue("-td_harmbd", v[4]));
  if (v[5])
    h.mIntegration = floatValue("-td_harmbd", v[5]);
  if (h.mNumParts < 0 || h.mNumParts > 100)
    failRangeD(0, 100, " -td_harmbd::1 ", h.mNumParts);
  // Written as a negated condition because rangedValue lets "nan" through and every comparison
  // with it is false; a plain "< 0 or > 10" would accept it.
  if (!(h.mBwFactor >= 0 && h.mBwFactor <= 10))
    failRangeF(" td_harmbd:2 bwfac", 0, 10, h.mBwFactor);
  // Zero and negative thresholds pass, but the gap between 0 and 1 does not: 0.5 is refused, 1 and
  // -1 are accepted.
  if (!(h.mThreshold <= 20) || (h.mThreshold > 0 && h.mThreshold < 1))
    failRangeF(" -td_harmbd:3 thresh ", -1, 20, h.mThreshold);
  if (h.mCriterion < 0 || h.mCriterion > 1)
    failRangeD(0, 1, " -td_harmbd:4 criterion ", h.mCriterion);
  if (!(h.mCoverage >= 0 && h.mCoverage < 1))
    failRangeF(" -td_harmbd:5 coverage ", 0, 1, h.mCoverage);
  if (!(h.mIntegration >= 0))
    failRangeF(" -td_harmbd:6 integration ", 0, HUGE_VAL, h.mIntegration);
}

// Stores the order as unparsed text along with its kind. "x" sets the first analyser only, "::y"
// the second only, and "x::y" both; an analyser not named keeps its text and its flag.
void parseTrueEnvOrder(ParametresAnalyseur &a1, ParametresAnalyseur &a2, bool isF0,
                       const char *text)
{
  const char *sep = std::strstr(text, "::");
  if (!sep) {
    a1.mTrueEnvOrderText = text;
    a1.mTrueEnvOrderIsF0 = isF0;
    return;
  }
  a2.mTrueEnvOrderText = sep + 2;
  a2.mTrueEnvOrderIsF0 = isF0;
  if (sep > text) {
    a1.mTrueEnvOrderText.assign(text, std::size_t(sep - text));
    a1.mTrueEnvOrderIsF0 = isF0;
  }
}

// Starts from 16-bit integers, so each early return without an assignment means that format. "w24"
// gives 3 bytes with code 1, "wf" gives 4 bytes with code 0.
void convertFileFormatString(const char *text, int *, int *sampleSize, int *sampleCode)
{
  *sampleSize = 2;
  *sampleCode = 1;
  // An empty text must not be stepped over its terminator; it falls to the default case and its
  // warning.
  const char *rest = *text ? text + 1 : text;
  switch (*text) {
  case 'A':
  case 'a':
  case 'W':
  case 'w':
  case 'n': {
    if (*rest == '\0')
      return;
    if (std::strcmp(rest, "d") == 0 || std::strcmp(rest, "f") == 0) {
      *sampleSize = *rest == 'd' ? 8 : 4;
      *sampleCode = 0;
      return;
    }
    // The whole rest is the number of bits ("24abc" is none).
    long long bits = 0;
    if (wholeInteger(rest, rest + std::strlen(rest), bits) != WordValue::integer)
      bits = 0;
    switch (bits) {
    case 8:
    case 16:
    case 24:
    case 32:
      *sampleSize = int(bits / 8);
      return;
    default:
      // Reached for an unsupported size and for text that is no integer, since both leave bits
      // outside the listed cases; the format stays at 16 bits.
      ComplexWarning(LookupMessage("leccmd:SampleSizeUnknown"), rest, 16);
      return;
    }
  }
  case 'i':
    if (std::strcmp(rest, "f") == 0) {
      *sampleSize = 4;
      *sampleCode = 0;
    } else if (std::strcmp(rest, "s") != 0) {
      ComplexWarning(LookupMessage("leccmd:FilePackUnknown"), rest, "QUENOR", "SHORT");
    }
    return;
  // Unlike the other letters, this one falls back to 4-byte floats: only "rs" keeps the 16-bit
  // integers, and other text after the letter gives floats with a warning.
  case 'r':
    if (std::strcmp(rest, "s") == 0)
      return;
    *sampleSize = 4;
    *sampleCode = 0;
    if (std::strcmp(rest, "f") != 0)
      ComplexWarning(LookupMessage("leccmd:FilePackUnknown"), rest, "RAW", "FLOAT");
    return;
  case 's':
    return;
  default:
    ComplexWarning(LookupMessage("leccmd:FileFormatUnknown"), text);
    return;
  }
}

} // namespace trn_options
