/*
 * Turns a command line into settings in a Globals object. leccmd moves one shared index through
 * the elements: each is offered to the long options, then the whole options, then the single
 * letters, and a handler that uses a following element moves the index onto it. When the walk ends
 * without a request to stop, derive runs on the collected state. The value readers convert text
 * and report bad input through the fail functions, which end in an exception. leccmd_initverb is a
 * separate pass that acts only on the quiet and log file options.
 */
#include "tornel/options/leccmd.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tornel/data/SWindow.h"
#include "tornel/envelope/EstimRdData.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/paramfiles.h"
#include "walk.h"

namespace trn_options {

namespace {
constexpr const char *kWhere = "leccmd::\n";
}

// Throws in every case, so the fail functions built on it never return. Callers depend on that:
// they go on after a failed test without a return or an else.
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
  // Clamped instead of cast, so that 3000000000 is shown as INT_MAX and not as a wrapped number.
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

// Goes over the whole curve, because several options can add to the same points. The negated <=
// makes NaN fail as well. With a file the failing point is reported; with a typed number, that
// number, although the limit applies to the sum.
void checkCents(const BPF &f, const char *option, double value, bool fromFile)
{
  for (const BPF::Point_t &p : f)
    if (!(std::fabs(p.y) <= kMaxCents))
      failRangeF(option, -kMaxCents, kMaxCents, fromFile ? p.y : value);
}

// Leaves the index on the value, so the loop in leccmd continues behind it. The value is not
// examined: one that begins with '-' is accepted too.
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

// Returns whether the text ends in a time unit: "20ms" gives 0.02 and true, "0.5s" gives 0.5 and
// true, "512" gives 512 and false, which callers take as samples.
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

// Reads the leading number and ignores what follows it. Infinity and NaN, and so an overflow such
// as "1e999", are reported like a text without a number.
double realValue(const char *option, const char *text)
{
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v))
    failMissing(option);
  return v;
}

// Lets infinity and NaN through, unlike realValue, so that the caller can answer them with a range
// message, as rateOption does.
double rangedValue(const char *option, const char *text)
{
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text)
    failMissing(option);
  return v;
}

float floatValue(const char *option, const char *text)
{
  const double v = realValue(option, text);
  // Tested as a double, because converting a value beyond the float range is undefined.
  if (!(std::fabs(v) <= FLT_MAX))
    failRangeF(option, -FLT_MAX, FLT_MAX, v);
  return float(v);
}

// Has three outcomes: "1e3" is an integer, 1000; "3000000000" is beyond, with value clamped to
// INT_MAX for the message; "1.5" or a word is none and leaves value untouched.
WordValue wholeInteger(const char *begin, const char *end, long long &value)
{
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
    --end;
  // The copy puts a terminator at end, which may lie in the middle of the caller's text.
  const std::string word(begin, end);
  // Decimal only: strtod would also read hexadecimal, "inf" and "nan".
  if (word.empty() || word.find_first_not_of("0123456789+-.eE") != std::string::npos)
    return WordValue::none;
  errno = 0;
  char *stop = nullptr;
  const double v = std::strtod(word.c_str(), &stop);
  // An underflow such as "1e-400" would otherwise pass as the integer 0. An overflow also sets
  // ERANGE, but its infinity goes on to the beyond case.
  if (stop != word.c_str() + word.size() || (errno == ERANGE && std::fabs(v) < 1))
    return WordValue::none;
  if (std::isfinite(v) && v != std::trunc(v))
    return WordValue::none;
  if (!(v >= INT_MIN && v <= INT_MAX)) {
    value = v > 0 ? INT_MAX : INT_MIN;
    return WordValue::beyond;
  }
  value = static_cast<long long>(v);
  return WordValue::integer;
}

// Reads up to end, or to the terminator if end is null. lo and hi only fill the message: a number
// outside them is still returned if it fits an int, so a caller with narrower limits tests the
// result itself, as optNumC does.
int intValueUntil(const char *option, const char *text, const char *end, int lo, int hi)
{
  long long v = 0;
  switch (wholeInteger(text, end ? end : text + std::strlen(text), v)) {
  case WordValue::none:
    failMissing(option);
  case WordValue::beyond:
    failRangeD(lo, hi, option, v);
  case WordValue::integer:
    break;
  }
  return int(v);
}

int intValue(const char *option, const char *text, int lo, int hi)
{
  return intValueUntil(option, text, nullptr, lo, hi);
}

void checkParameterFile(const char *name)
{
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(openParamFile(name, false), std::fclose);
  const char *line = f ? next_line(f.get()) : nullptr;
  // MessageDie must not come back from here, since strtod below reads line. A file that did not
  // open ends here too.
  if (!line)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("brkpf:fileempty"));
  char *end = nullptr;
  const double v = std::strtod(line, &end);
  if (end == line || !std::isfinite(v)) {
    const std::string copy = line;
    MessageDie(LookupMessage("general:nomatchparams"), copy.c_str());
  }
}

void checkParameterText(const char *option, const char *text)
{
  int slot = 0, used = 0;
  // sscanf does not count %n, hence the 1, and used stays 0 if the closing '@' is missing. "@3@"
  // gives used 3 with the terminator at text[3] and matches; "@3@x" does not.
  if (std::sscanf(text, "@%d@%n", &slot, &used) == 1 && used > 0 && text[used] == '\0')
    return;
  if (isNumberForm(text) || text[0] == '+' || (text[0] == '.' && isDigit(text[1]))) {
    realValue(option, text);
    return;
  }
  if (text[0] == '\0')
    failMissing(option);
  checkParameterFile(text);
}

// Only a text that is a number to its end is a constant: "440" is one, while "440.txt" stops at
// the 't' and is opened as a file. "inf" is also read to its end, and realValue then refuses it.
void checkConstantOrFile(const char *option, const char *text)
{
  char *end = nullptr;
  std::strtod(text, &end);
  if (*text && *end == '\0')
    realValue(option, text); // a constant: finite
  else
    checkParameterFile(text);
}

void checkNamedFiles(Globals *g)
{
  for (int in = 0; in < 2; ++in) {
    const ParametresCanal &c = g->mChannelParams[in];
    if (!c.mF0File.empty())
      checkConstantOrFile(in == 0 ? "-F0" : "-f0", c.mF0File.c_str());
    if (!c.mVufFileName.empty())
      checkConstantOrFile(in == 0 ? "-Vuf" : "-vuf", c.mVufFileName.c_str());
    const ParametresAnalyseur &a = g->mAnalysisParams[in];
    // "-mixlist": one file a name.
    for (std::size_t at = 0; !a.mMixList.empty() && at != std::string::npos;) {
      // With "a,b" the first pass takes one character from 0 and moves to 2; the second finds no
      // comma, takes the rest and sets at to npos, which ends the loop.
      const std::size_t comma = a.mMixList.find(',', at);
      checkParameterFile(
          a.mMixList.substr(at, comma == std::string::npos ? comma : comma - at).c_str());
      at = comma == std::string::npos ? comma : comma + 1;
    }
    // "-td_beatpos": the file before the values.
    if (!a.mTdBeatPos.empty())
      checkParameterFile(a.mTdBeatPos.c_str());
    if (!a.mTdMinA.empty())
      checkParameterText("-td_mina", a.mTdMinA.c_str());
    if (!a.mTdRelaxTo.empty())
      checkParameterText("-td_relaxto", a.mTdRelaxTo.c_str());
    // "-envrd_par": the glottal estimation's parameter tokens.
    if (!a.mEnvRdPar.empty()) {
      trn_internal::EstimRdData probe(1024);
      probe.initParams(a.mEnvRdPar);
    }
  }
  const Parametres &p = g->mParams;
  if (!p.mAddMixFile.empty())
    checkParameterFile(p.mAddMixFile.c_str());
  // Same order as the indices that letterOption passes to mixerValue; the two must change
  // together.
  static const char *const kMixerOptions[] = {"-X", "-x", "-Y", "-y", "-q"};
  for (int k = 1; k < 5; ++k)
    if (!p.mMixerTexts[k].empty())
      checkParameterText(kMixerOptions[k], p.mMixerTexts[k].c_str());
  if (!p.mCrossExp.empty())
    checkParameterText("-cross_exp", p.mCrossExp.c_str());
  const Parametres::AveragingTexts &av = p.mAvSettings;
  const std::pair<const char *, const std::string *> texts[] = {{"-avsfac", &av.mSfac},
                                                                {"-avalpha", &av.mAlpha},
                                                                {"-avbeta", &av.mBeta},
                                                                {"-avrelax", &av.mRelax},
                                                                {"-avdet", &av.mDet}};
  for (const auto &t : texts)
    if (!t.second->empty())
      checkParameterText(t.first, t.second->c_str());
}

} // namespace trn_options

using namespace trn_options;

// The result starts as onlyMetaOptions and handlers may change it. An empty command line and a
// stop request return true without running derive.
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
    // The long options must be asked first, or letterOption would read "-info" as "-i" with a
    // value. The || keeps wholeOption away from an element that longOption has already consumed.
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

// Ignores all other elements, even unknown ones, which are left for leccmd to judge. In the main
// walk, optNothing and optLogfile merely pass over what was handled here.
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

// Changes the curves in place, so repeated options accumulate: "-D2" and "-D1.5" together multiply
// by 3. For 'e' the two curves move in opposite directions: 200 adds 200 to BP_TRANS and takes 200
// from BP_TRANS_KE. With another letter a number throws, while a text only gives a warning.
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

// Goes from the name to the type and back, so the result is the spelling held by SWindow and not
// the caller's text. A null on the way back means the name is unknown.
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
