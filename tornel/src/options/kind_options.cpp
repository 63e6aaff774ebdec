// The rules of the analysis kinds of "-A": the optional elements each kind
// reads (orders, levels, counts) and the data-output presets.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/codes.h"
#include "tornel/util/langmessages.h"

namespace trn_options {

namespace {

// Preset L: a fixed-layout data output with layout v.
void presetL(Walk &w, int v)
{
  Globals *g = w.g;
  g->mDataOutputRequest = true;
  // Once mOMark is set, the preset only asks for the data output and leaves the selections and the
  // layout as they were chosen.
  if (g->mAnalysisParams[0].mOMark)
    return;
  g->mAnalysisOutputRequest = true;
  g->mASelection = false;
  g->mTemplateSelection = false;
  g->mTemplateMode = v;
}

// Preset F: a data output of single-precision numbers.
void presetF(Walk &w)
{
  Globals *g = w.g;
  g->mDataOutputRequest = true;
  if (g->mAnalysisParams[0].mOMark)
    return;
  g->mASelection = false;
  g->mTemplateSelection = false;
  g->mAnalysisOutputRequest = true;
  g->mOutSampleType = 'f';
}

// Guards the optional elements: null means there is no next word. The test of n[0] is needed
// because strchr also finds the terminator, so an empty word would otherwise match any set.
bool startsWith(const char *n, const char *chars)
{
  return n && n[0] && std::strchr(chars, n[0]);
}

void allPoleFactor(ParametresAnalyseur &a, const char *comma, const char *option)
{
  if (!comma)
    return;
  a.mAllPoleFactor = floatValue("-A", comma + 1);
  if (!(a.mAllPoleFactor >= 0))
    failRangeF(option, 0, HUGE_VAL, a.mAllPoleFactor);
}

// The character before the first comma, or the last one without a comma, picks the estimator. "20"
// and "20l" both store the order 20 for estimator 260. "20d,2" stores 20 with the factor 2 for 269
// and requires an f0. Other endings, such as "500Hz", are read as a true-envelope order.
void fftKind(Walk &w, ParametresAnalyseur &a)
{
  const char *n = w.peek();
  if (!startsWith(n, "0123456789.+"))
    return;
  ++w.i;
  const char *comma = std::strchr(n, ',');
  const std::size_t p = comma ? std::size_t(comma - n) : std::strlen(n);
  const char c = p > 0 ? n[p - 1] : '\0';
  if (isDigit(c) || c == 'l' || c == 'L') {
    a.mOrderText = n;
    if (!isDigit(c))
      a.mOrderText.pop_back();
    a.mEnvEstimator = 260;
  } else if (c == 'd' || c == 'D') {
    a.mEnvEstimator = 269;
    a.mOrderText.assign(n, p - 1);
    allPoleFactor(a, comma, "-Afft ...,?");
    w.g->mChannelParams[0].mF0Required = true;
  } else {
    a.mEnvEstimator = 267;
    a.mTrueEnvelope = true;
    trueEnvelopeOrder(a, n, true);
  }
}

void maskLevel(Walk &w, ParametresAnalyseur &a)
{
  const char *n = w.peek();
  if (!startsWith(n, ".0123456789"))
    return;
  ++w.i;
  const double l = realValue("-A", n);
  // Turns a level in decibels below full scale into a linear factor: 20 gives 0.1, and 0 gives 1.
  a.mMaskLevel = l <= 0 ? 1.0f : float(std::pow(10.0, -l / 20.0));
}

// An element "<letter><integer>": the integer, consumed; false otherwise.
bool letterCount(Walk &w, char letter, int &k)
{
  const char *n = w.peek();
  // A bare letter or a word such as "noise" is not a count and stays for the walk. n[2] is read
  // only after a '-' in n[1], so a short word is not overrun. On false, k keeps its value.
  if (!n || n[0] != letter || !(isDigit(n[1]) || (n[1] == '-' && isDigit(n[2]))))
    return false;
  ++w.i;
  k = intValue("-A", n + 1);
  return true;
}

// The elements are optional but must come in this order: mask type, level, n count, then w for
// "pic"; for the formant kinds the n count comes before the order. One out of order is not
// recognised here and stays on the command line.
void maskAndFormants(Walk &w, ParametresAnalyseur &a, const std::string &kind)
{
  Globals *g = w.g;
  a.mMaskLevel = 1.0f;
  const bool mask = kind == "mask", pic = kind == "pic";
  if (mask) {
    const char *n = w.peek();
    // A word starting with n is left alone, because it is the output count, as in "n5", and not a
    // mask type.
    if (n && std::isalpha(static_cast<unsigned char>(n[0])) && n[0] != 'n') {
      ++w.i;
      const AnaMaskE m = chartomask(n);
      if (m == ANAMASK_UNKNOWN)
        MessageDie("\n*** ERROR: %s\n", LookupMessage("leccmd:badmasktype"));
      a.mMaskKind = int(m);
    }
  }
  if (mask || pic)
    maskLevel(w, a);
  // Comes before the "formant_tenv" branch, which puts the layout of presetL on top of the
  // single-precision output set here.
  presetF(w);
  int k = 0;
  if ((mask || pic) && letterCount(w, 'n', k))
    g->mDataOutputCount = k < 0 ? 0 : k;
  if (pic && letterCount(w, 'w', k))
    a.mPeakW = k;
  const bool formant = kind.compare(0, 8, "formant_") == 0;
  if (formant && letterCount(w, 'n', k)) {
    a.mFormantCount = float(k < 0 ? 0 : k);
    g->mDataOutputCount = int(std::lround(a.mFormantCount));
  }
  const char *n = w.peek();
  if (kind == "formant_lpc" && startsWith(n, ".0123456789")) {
    g->mDataOutputCount = int(a.mFormantCount);
    a.mOrderText = n;
    ++w.i;
  } else if (kind == "formant_ced" && startsWith(n, ".0123456789")) {
    g->mDataOutputCount = int(a.mFormantCount);
    const int o = intValue("-A", n);
    a.mEnvOrderCoefs = o < 0 ? 45 : o;
    ++w.i;
  } else if (kind == "formant_tenv" && startsWith(n, ".0123456789+")) {
    g->mDataOutputCount = int(a.mFormantCount);
    a.mTrueEnvelope = true;
    presetL(w, 1);
    if (n[0] != '.') {
      trueEnvelopeOrder(a, n, false);
      ++w.i;
    }
  }
}

} // namespace

// A true-envelope order: [+]order[Hz][letter][,factor]; `end` is the
// position of the first comma or the end.
void trueEnvelopeOrder(ParametresAnalyseur &a, const char *v, bool letterAfterHz)
{
  const char *comma = std::strchr(v, ',');
  const std::size_t p = comma ? std::size_t(comma - v) : std::strlen(v);
  if (v[0] == '+')
    a.mTrueEnvPlus = true;
  auto hzAt = [&](std::size_t end) { return end >= 2 && v[end - 2] == 'H' && v[end - 1] == 'z'; };
  // Hz may be the end of the order or, with letterAfterHz, be followed by one kind letter: "500Hz"
  // and "500Hzt" both give 500 in mEnvOrderHz. "40t" has no Hz, so the letter is cut off and
  // mEnvOrderCoefs becomes 40. Only the field that applies is written.
  if (hzAt(p) || (letterAfterHz && p >= 1 && hzAt(p - 1)))
    a.mEnvOrderHz = realValue("-A", v);
  else
    // An order in coefficients may be followed by one letter of the kind.
    a.mEnvOrderCoefs = intValueUntil(
        "-A", v,
        v + (letterAfterHz && p >= 1 && std::isalpha(static_cast<unsigned char>(v[p - 1])) ? p - 1
                                                                                           : p));
  if (comma)
    a.mTrueEnvFactor = floatValue("-A", comma + 1);
}

// Reads the optional word after an analysis kind. The word is only peeked at, and the index moves
// on only when the kind accepts it, so a word that does not fit is left for the walk. A kind
// without a branch here changes nothing.
void analysisKind(Walk &w, const std::string &kind)
{
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  const char *n = w.peek();
  if (kind == "fft") {
    fftKind(w, a);
  } else if (kind == "lpc" || kind == "lpc_inv") {
    presetL(w, 3);
    if (startsWith(n, "0123456789")) {
      a.mOrderText = n;
      ++w.i;
    }
  } else if (kind == "dap" || kind == "dap_inv") {
    presetL(w, 3);
    if (startsWith(n, "0123456789")) {
      ++w.i;
      const char *comma = std::strchr(n, ',');
      // The order ends at the comma and the rest is the factor: "24,1.5" stores "24" and 1.5. The
      // f0 is required below even when no order is given.
      a.mOrderText = comma ? std::string(n, std::size_t(comma - n)) : std::string(n);
      allPoleFactor(a, comma, "-Adap ...,?");
    }
    w.g->mChannelParams[0].mF0Required = true;
  } else if (kind == "ced" || kind == "ced_inv") {
    presetL(w, 1);
    if (startsWith(n, "0123456789")) {
      ++w.i;
      const std::size_t len = std::strlen(n);
      // The suffix picks the field: "500Hz" is stored as a frequency, "40" as a number of
      // coefficients.
      if (len >= 2 && std::strcmp(n + len - 2, "Hz") == 0)
        a.mEnvOrderHz = realValue("-A", n);
      else
        a.mEnvOrderCoefs = intValue("-A", n);
    }
  } else if (kind == "tenv" || kind == "tenv_inv") {
    a.mTrueEnvelope = true;
    presetL(w, 1);
    if (startsWith(n, "0123456789+")) {
      ++w.i;
      trueEnvelopeOrder(a, n, false);
    }
  } else if (kind == "f0" || kind == "f0p") {
    presetF(w);
    // The next word is taken whatever it holds unless it starts with '-', so these parameters have
    // to follow the kind directly. The two freeze kinds apply the same rule.
    if (n && n[0] != '-') {
      a.mF0Params = n;
      ++w.i;
    }
  } else if (kind == "freeze") {
    if (n && n[0] != '-') {
      a.mFreezeValue = intValue("-A", n);
      ++w.i;
    }
  } else if (kind == "newfreeze") {
    if (n && n[0] != '-') {
      a.mNewFreeze = n;
      ++w.i;
    }
  } else if (kind == "raw") {
    if (n && isDigit(n[0])) {
      w.g->mRawSpectrumRequest[0] = intValue("-A", n);
      ++w.i;
    } else {
      w.g->mRawSpectrumRequest[0] = 2;
    }
  } else if (kind == "mask" || kind == "pic" || kind.compare(0, 8, "formant_") == 0) {
    maskAndFormants(w, a, kind);
  }
}

} // namespace trn_options
