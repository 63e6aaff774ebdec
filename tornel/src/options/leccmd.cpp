#include "tornel/options/leccmd.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "tornel/data/SWindow.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/util/langmessages.h"
#include "walk.h"

namespace trn_options {

namespace {
constexpr const char *kWhere = "leccmd::\n";
}

void failText(const std::string &message)
{
  throw trn_2_103_6::ParameterError(kWhere, message, -1);
}

void failUnknown(const char *element)
{
  std::string m;
  failText(CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), element));
}

void failMissing(const char *option)
{
  std::string m;
  failText(CreateMessageString(m, LookupMessage("leccmd:parametermissing"), option));
}

void failRangeF(const char *option, double lo, double hi, double value)
{
  std::string m;
  failText(CreateMessageString(m, LookupMessage("leccmd:parameterrangef"), option, lo, hi, value));
}

void failRangeD(int lo, int hi, const char *option, long long value)
{
  std::string m;
  const int v = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
  failText(CreateMessageString(m, LookupMessage("leccmd:parameterranged"), lo, hi, option, v));
}

void failKey(const char *key, const char *arg)
{
  std::string m;
  failText(CreateMessageString(m, LookupMessage(key), arg));
}

void failKey(const char *key)
{
  failText(LookupMessage(key));
}

void checkCents(const BPF &f, const char *option, double value, bool fromFile)
{
  for (const BPF::Point_t &p : f)
    if (!(std::fabs(p.y) <= kMaxCents))
      failRangeF(option, -kMaxCents, kMaxCents, fromFile ? p.y : value);
}

const char *Walk::takeValue(const char *option)
{
  if (!hasNext())
    failMissing(option);
  return argv[++i];
}

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool isNumberForm(const char *s)
{
  return isDigit(s[0]) || ((s[0] == '-' || s[0] == '.') && isDigit(s[1]));
}

bool isCheckedNumber(const char *s)
{
  for (; *s; ++s)
    if (!isDigit(*s) && !std::isspace(static_cast<unsigned char>(*s)) && !std::strchr("+,-.eE", *s))
      return false;
  return true;
}

bool readTime(const char *s, double &value)
{
  const std::size_t n = std::strlen(s);
  value = std::atof(s);
  if (n > 0 && s[n - 1] == 's') {
    if (n > 1 && s[n - 2] == 'm')
      value /= 1000.0;
    return true;
  }
  return false;
}

long long readLong(const char *s)
{
  const long long v = std::strtoll(s, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v;
}

} // namespace trn_options

using namespace trn_options;

bool leccmd(int argc, const char *const *argv, Globals *g, bool onlyMetaOptions)
{
  if (argc <= 1) {
    usage(argc == 1 ? argv[0] : nullptr, nullptr);
    return true;
  }
  Walk w(argc, argv, g);
  w.result = onlyMetaOptions;
  g->mParams.mNumThreadLimit = get_number_of_logical_cpus();
  for (; w.i < argc; ++w.i) {
    if (longOption(w) || wholeOption(w)) {
      if (w.stopNow)
        return true;
      continue;
    }
    const char *e = w.elem();
    if (e[0] != '-') {
      // The plain element: the output name, last.
      if (!w.isLast())
        failKey("leccmd:outputfilepos", e);
      g->mParams.mOutName = e;
      break;
    }
    letterOption(w);
    if (w.stopNow)
      return true; // help
  }
  derive(w);
  return w.result;
}

void leccmd_initverb(int argc, const char *const *argv)
{
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (std::strncmp(a, "-quiet", 6) == 0) {
      if (a[6] != '\0') {
        std::string m;
        throw trn_2_103_6::ParameterError(
            "leccmd_initverb::\n",
            CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), a), -1);
      }
      set_quiet();
    } else if (std::strncmp(a, "-logfile", 8) == 0) {
      if (a[8] != '\0')
        failUnknown(a);
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        set_errorfile(argv[++i]);
      } else {
        throw trn_2_103_6::ParameterError("leccmd_initverb::\n", LookupMessage("leccmd:logfile"),
                                          -1);
      }
    }
  }
}

void fileornumber(const char *text, char letter, Globals *g)
{
  BreakPointDesc &bp = g->mBreakPoints;
  const bool number = isNumberForm(text);
  if (letter == 'D') {
    if (number) {
      const double f = std::atof(text);
      if (!std::isfinite(f))
        failMissing("-D");
      for (BPF::Point_t &p : bp[BP_DILATE].mPoints.mQueued)
        p.y *= f;
    } else if (text[0] != '\0' && text[0] != ' ') {
      bp.mTmpBPF.init(text);
      bp[BP_DILATE] *= bp.mTmpBPF;
    }
    // Several factors can multiply beyond the float range.
    for (const BPF::Point_t &p : bp[BP_DILATE])
      if (!std::isfinite(p.y))
        failRangeF("-D", -DBL_MAX, DBL_MAX, p.y);
  } else if (letter == 'e') {
    g->mTransposition = true;
    if (number) {
      const double f = std::atof(text);
      if (!std::isfinite(f))
        failMissing("-transenv");
      for (BPF::Point_t &p : bp[BP_TRANS].mPoints.mQueued)
        p.y += f;
      for (BPF::Point_t &p : bp[BP_TRANS_KE].mPoints.mQueued)
        p.y -= f;
    } else {
      bp.mTmpBPF.init(text);
      bp[BP_TRANS] += bp.mTmpBPF;
      bp.mTmpBPF.init(text);
      bp[BP_TRANS_KE] -= bp.mTmpBPF;
    }
    const double given = number ? std::atof(text) : 0;
    checkCents(bp[BP_TRANS], "-transenv", given, !number);
    checkCents(bp[BP_TRANS_KE], "-transenv", given, !number);
  } else if (number) {
    std::string m;
    throw trn_2_103_6::ParameterError(
        "fileornumber::\n", CreateMessageString(m, LookupMessage("leccmd:unexpectednumber"), text),
        -1);
  } else {
    ComplexWarning("\n*** WARNING: %s\n", LookupMessage("leccmd:notstring"));
  }
}

const char *checkWindowName(const char *name)
{
  const char *canonical = SWindow::getWindowName(SWindow::getWindowType(name));
  if (!canonical)
    failKey("window:unknown", name);
  return canonical;
}

const char *version_leccmd()
{
  return "leccmd 2.103.6";
}
