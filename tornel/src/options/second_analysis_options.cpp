// "-a": the analysis kind of input 2 and the elements some kinds read after
// it (orders, the all-pole weight, a true-envelope order, freeze values).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/langmessages.h"

namespace trn_options {

namespace {

// Does not return, so the code after a failed check in secondAnalysisOption can rely on that
// check, for instance on n not being null.
[[noreturn]] void badKind(const std::string &kind)
{
  std::string m;
  failText(CreateMessageString(m, "Invalid analysis method <%s> selected for analysis in track 2\n",
                               kind));
}

bool beginsWith(const char *n, const char *chars)
{
  // The n[0] test is needed because strchr also finds the terminating null, so an empty element
  // would otherwise match any set.
  return n && n[0] && std::strchr(chars, n[0]);
}

bool endsWithHz(const char *n)
{
  const std::size_t len = std::strlen(n);
  return len >= 2 && std::strcmp(n + len - 2, "Hz") == 0;
}

} // namespace

void secondAnalysisOption(Walk &w)
{
  ParametresAnalyseur &a = w.g->mAnalysisParams[1];
  const char *v = w.elem() + 2;
  // A bare "-a" only activates input 2 and leaves its analysis kind as it was.
  if (*v == '\0') {
    a.mActive = true;
    return;
  }
  const std::string kind = v;
  a.mAnalysisType = kind;
  a.mKindGiven = true;
  const char *n = w.peek();
  // "fft" reads no further element; the empty branch keeps it from reaching badKind.
  if (kind == "fft") {
  } else if (kind == "lpc" || kind == "lpc_inv") {
    w.envelopeKind[1] = true;
    // The order is optional: an element that does not start with a digit is left for the walk.
    if (beginsWith(n, "0123456789")) {
      a.mOrderText = n;
      ++w.i;
    }
  } else if (kind == "dap" || kind == "dap_inv") {
    if (beginsWith(n, "0123456789")) {
      ++w.i;
      // "40,0.5" is split into the order text "40" and the factor 0.5; without a comma the factor
      // is unchanged.
      const char *comma = std::strchr(n, ',');
      a.mOrderText = comma ? std::string(n, std::size_t(comma - n)) : std::string(n);
      if (comma) {
        a.mAllPoleFactor = floatValue("-a", comma + 1);
        // Written as a negation so that NaN is refused as well.
        if (!(a.mAllPoleFactor >= 0))
          failRangeF("-adap ...,?", 0, HUGE_VAL, a.mAllPoleFactor);
      }
    }
    w.g->mChannelParams[1].mF0Required = true;
    w.envelopeKind[1] = true;
  } else if (kind == "ced" || kind == "ced_inv") {
    // Here the order is mandatory: "800Hz" goes to mEnvOrderHz, "40" to mEnvOrderCoefs.
    if (!beginsWith(n, "0123456789"))
      badKind(kind);
    ++w.i;
    if (endsWithHz(n))
      a.mEnvOrderHz = realValue("-a", n);
    else
      a.mEnvOrderCoefs = intValue("-a", n);
    w.envelopeKind[1] = true;
  } else if (kind == "tenv" || kind == "tenv_inv") {
    a.mTrueEnvelope = true;
    w.envelopeKind[1] = true;
    if (beginsWith(n, "+0123456789")) {
      ++w.i;
      trueEnvelopeOrder(a, n, false);
    }
  } else if (kind == "freeze" || kind == "newfreeze") {
    // The value is mandatory, and a leading '-' is refused, so negative numbers cannot be given.
    if (!n || n[0] == '-')
      badKind(kind);
    ++w.i;
    if (kind == "freeze")
      a.mFreezeValue = intValue("-a", n);
    else
      a.mNewFreeze = n;
  } else {
    badKind(kind);
  }
  a.mActive = true;
}

} // namespace trn_options
