// The "-O" selectors: what the engine writes as analysis data, in which
// number format and columns, or a sound file after all ("-Os").
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/langmessages.h"
#include "value_parsers.h"

namespace trn_options {

namespace {

// Indexed by the template digit, so the order of the entries is part of the option syntax: digit 0
// gives "t,amp8db" and digit 4 gives "t,freq,amp". Digits 7 and 8 have no entry, which is why
// templateMode reads the table only up to 6.
const char *const kTemplateColumns[7] = {"t,amp8db",   "t,amp",   "t,phase", "t,amp,phase",
                                         "t,freq,amp", "t,pr,pi", "t,amp"};

// Being noreturn, it lets the default branch of outputSelector end without a break: control does
// not go on to commonTail.
[[noreturn]] void unknownFormat(const char *e)
{
  failKey("leccmd:unknowndataformat", e);
}

// (a, t, m, d, r): "a" selection, template selection, template mode, data
// request, analysis-output request.
void selections(Globals *g, bool a, bool t, int m, bool d, bool r)
{
  g->mASelection = a;
  g->mTemplateSelection = t;
  g->mTemplateMode = m;
  // The two requests are only ever raised here, while the three settings above are overwritten on
  // each call. With several "-O" elements the last one decides the selection, but a request made
  // by an earlier one stays.
  if (d)
    g->mDataOutputRequest = true;
  if (r)
    g->mAnalysisOutputRequest = true;
}

// The kind letter at e[k] when present, else 'f'.
void kindLetter(Globals *g, const char *e, std::size_t k)
{
  // The length test keeps the read inside the element: "-OE" with k = 3 gives 'f', "-OEd" gives
  // 'd'. The letter itself is not checked here.
  g->mOutSampleType = std::strlen(e) > k ? e[k] : 'f';
}

// Serves "-OS" (selection false) and "-Og" (selection true), with the mode digit at e[3]. Both
// request data, but only "-OS" also requests analysis output and reads a kind letter after the
// digit.
void templateMode(Walk &w, const char *e, int maxMode, int shown, bool selection)
{
  Globals *g = w.g;
  ParametresAnalyseur &a = g->mAnalysisParams[0];
  const char c = e[3];
  // A missing digit is caught here too, since the terminating null compares below '0'.
  if (c < '0' || c > char('0' + maxMode)) {
    std::string m;
    failText(CreateMessageString(m, LookupMessage("leccmd:gabmodeerror"), e, shown));
  }
  const int mode = c - '0';
  selections(g, false, selection, mode, true, !selection);
  if ((mode >= 2 && mode <= 5) || (selection && mode == 7))
    a.mEnvp = true;
  if (mode <= 6) {
    g->mColumnFormat = kTemplateColumns[mode];
    g->mColumnFormatGiven = true;
  }
  if (!selection) {
    // Modes 7 and 8 of "-OS" choose no columns; they switch the full-frame output on or off. The
    // other modes leave that switch as it was.
    if (mode == 7)
      g->mFullDataFrameOutput = true;
    if (mode == 8)
      g->mFullDataFrameOutput = false;
    kindLetter(g, e, 4);
  }
}

// Reads an optional kind letter, an order and a method letter: "-OLd30n" gives type 'd', order 30
// and method 2. Whatever is left out keeps the value the caller has just set, so plain "-OL" means
// order 44 with method 1.
void lsfModifiers(Globals *g, const char *e)
{
  ParametresAnalyseur &a = g->mAnalysisParams[0];
  const char *p = e + 3;
  if (*p && !isDigit(*p)) {
    g->mOutSampleType = *p;
    ++p;
  }
  if (!isDigit(*p))
    return;
  const char *end = p + std::strspn(p, "0123456789");
  a.mLsfOrder = intValueUntil("-OL", p, end);
  if (*end == 'n') {
    a.mLsfMethod = 2;
    if (a.mLsfOrder % 2 != 0)
      failText("LSF computation: Odd order with Newton's method is not yet implemented\n\n");
  } else if (*end == 'c' || *end == '\0') {
    a.mLsfMethod = 1;
  } else {
    std::string m;
    failText(CreateMessageString(m, "LSF computation: Unknown method '%c'\n\n", *end));
  }
}

void glottisModifiers(Globals *g, const char *e)
{
  ParametresAnalyseur *a = g->mAnalysisParams;
  for (const char *p = e + 3; *p; ++p) {
    // Modifiers may come in any order and a later one of the same sort replaces the earlier:
    // "-OGc1d" sets the 'c' mark, algorithm 1 and type 'd'.
    if (*p == 'c') {
      g->mGciC = true;
      a[0].mEnvGlMrk = a[1].mEnvGlMrk = true;
    } else if (isDigit(*p)) {
      char *end = nullptr;
      // The whole run of digits is one number, so "12" is refused as 12 and not read as 1 followed
      // by 2.
      const long k = std::strtol(p, &end, 10);
      if (k < 0 || k > 2) {
        std::string m;
        failText(CreateMessageString(m, "Selected GCI Algorithm is unknown '%c'\n\n", *p));
      }
      a[0].mGciAlgorithm = int(k);
      // Steps back to the last digit because the loop's own ++p moves on to the next character.
      p = end - 1;
    } else if (*p == 'd' || *p == 'f') {
      g->mOutSampleType = *p;
    } else {
      std::string m;
      failText(CreateMessageString(m, "Unknown Glottal Pulse estimation modifier '%c'\n\n", *p));
    }
  }
}

// The column format at e[pos] (a ':'), or the data file name that follows.
void commonTail(Walk &w, const char *e, int pos)
{
  Globals *g = w.g;
  if (pos >= 0 && std::strlen(e) > std::size_t(pos) && e[pos] == ':') {
    // Columns are accepted only when no template is selected and no analysis output was requested.
    // That leaves "-Oa", "-Ob" and "-ONa", and only if no earlier "-O" element raised the analysis
    // request, which is not lowered again.
    if (g->mTemplateSelection || g->mAnalysisOutputRequest) {
      ComplexWarning("\n*** WARNING: %s\n", LookupMessage("leccmd:gabaritformaterror"));
    } else {
      g->mColumnFormat = e + pos + 1;
      g->mColumnFormatGiven = true;
    }
    return;
  }
  const char *n = w.peek();
  // The next element counts as a data file name only if yet another element follows it, so the
  // last element of the command line is never taken here.
  if (n && w.i + 2 < w.argc && n[0] != '-') {
    ++w.i;
    // "null" is consumed like a name but leaves mDataFileName unchanged.
    if (std::strcmp(n, "null") != 0)
      g->mDataFileName = n;
  }
}

} // namespace

void outputSelector(Walk &w)
{
  const char *e = w.elem();
  Globals *g = w.g;
  ParametresAnalyseur &a = g->mAnalysisParams[0];
  const char s = e[2];
  if (s == 's') {
    a.mDataOutput = false;
    a.mOMark = true;
    ParametresOcanalSon &o = g->mOutputRequest;
    o.mSoundOutput = true;
    convertFileFormatString(e + 3, nullptr, &o.mSampleSize, &o.mSampleCode);
    // The following element is only warned about; w.i does not move, so it stays in the walk.
    const char *n = w.peek();
    if (n && w.i + 2 < w.argc && n[0] != '-')
      ComplexWarning("\n*** WARNING: %s\n", LookupMessage("leccmd:outputflagskipped"));
    return;
  }
  a.mDataOutput = true;
  a.mOMark = true;
  // Stays -1 for selectors whose own loop reads the element to its end ("-OF", "-OG"); commonTail
  // then looks only for a file name.
  int pos = -1;
  switch (s) {
  case 'E':
    selections(g, false, false, 9, true, true);
    // "-OE" and "-OL" both raise this selector; mLsf tells them apart, false here and true for
    // "-OL".
    g->mLsfSelector = true;
    a.mLsf = false;
    kindLetter(g, e, 3);
    pos = 4;
    break;
  case 'F':
    selections(g, false, false, 9, true, true);
    g->mOutSampleType = 'f';
    g->mOutFormat = 7;
    // Output format 7 is shared with "-OT"; the table mode separates them: 2 here, 1 for "-OT" and
    // 5 for "-OTE".
    g->mTableMode = 2;
    g->mTableSign = 1;
    a.mEncoding = 512;
    a.mOTMark = false;
    for (const char *p = e + 3; *p; ++p) {
      if (*p == '+')
        g->mTableSign = 1;
      else if (*p == '-')
        g->mTableSign = -1;
      else if (*p == 'd' || *p == 'f')
        g->mOutSampleType = *p;
      else
        unknownFormat(e);
    }
    break;
  case 'G':
    selections(g, false, false, 9, true, true);
    g->mOutSampleType = 'f';
    g->mOutFormat = 10;
    // The defaults must be set before glottisModifiers runs, otherwise they would wipe out its
    // results. They also clear what an earlier "-OG" left behind.
    g->mGciC = false;
    g->mAnalysisParams[0].mEnvGlMrk = g->mAnalysisParams[1].mEnvGlMrk = false;
    a.mEncoding = 1024;
    a.mEnvRd = "-1";
    a.mEnvRdNew = "+0";
    a.mGciAlgorithm = 0;
    glottisModifiers(g, e);
    break;
  // "-OK" and "-Ok" store a number and return before commonTail, so they take no file name. The
  // data-output marks set above the switch still apply to them.
  case 'K':
    g->mOKValue = intValue("-OK", e + 3);
    return;
  case 'k':
    g->mOkValue = intValue("-Ok", e + 3);
    return;
  case 'L':
    selections(g, false, false, 9, true, true);
    g->mOutSampleType = 'f';
    g->mLsfSelector = true;
    a.mLsf = true;
    a.mLsfOrder = 44;
    a.mLsfMethod = 1;
    lsfModifiers(g, e);
    pos = 4;
    break;
  case 'M': {
    selections(g, false, false, 9, true, true);
    const char c = e[3];
    if (c != '1' && c != '2')
      failRangeD(1, 2, "-OM", c - '0');
    g->mAveraging = c - '0';
    kindLetter(g, e, 4);
    pos = 4;
    break;
  }
  case 'N':
    if (e[3] == 'a') {
      selections(g, true, false, 9, true, false);
    } else {
      selections(g, false, false, 9, true, true);
      kindLetter(g, e, 3);
    }
    g->mOutFormat = 9;
    a.mONMarks[0] = a.mONMarks[1] = true;
    a.mOTMark = false;
    a.mEncoding = 512;
    pos = e[3] == 'a' ? 4 : 3;
    break;
  case 'S':
    templateMode(w, e, 8, 9, false);
    pos = 4;
    break;
  case 'T':
    selections(g, false, false, 9, true, true);
    g->mOutFormat = 7;
    g->mTableMode = 1;
    a.mOTMark = true;
    a.mEncoding = 2048;
    if (e[3] == 'E') {
      g->mTableMode = 5;
      kindLetter(g, e, 4);
    } else {
      kindLetter(g, e, 3);
    }
    pos = 3;
    break;
  case 'V':
    selections(g, false, false, 9, true, true);
    g->mOutFormat = 8;
    a.mEncoding = 1024;
    a.mOVMark = true;
    kindLetter(g, e, 3);
    pos = 3;
    break;
  case 'a':
    selections(g, true, false, 9, true, false);
    a.mEnvp = true;
    pos = 3;
    break;
  case 'b':
    selections(g, false, false, 9, true, false);
    a.mEnvp = true;
    pos = 3;
    break;
  case 'f': {
    selections(g, false, false, 9, true, true);
    g->mOutSampleType = 'f';
    g->mOutFormat = 5;
    g->mF0Variant = 1;
    const char *p = e + 3;
    if (*p >= '1' && *p <= '4')
      g->mF0Variant = *p++ - '0';
    if (*p)
      g->mOutSampleType = *p++;
    // The column position depends on how many optional characters were read: "-Of3d" gives variant
    // 3, type 'd' and pos 5.
    pos = int(p - e);
    break;
  }
  case 'g':
    templateMode(w, e, 7, 7, true);
    // Mode 7 has no template, so a column format noted by an earlier option must not count as
    // given.
    if (g->mTemplateMode == 7)
      g->mColumnFormatGiven = false;
    pos = 4;
    break;
  default:
    unknownFormat(e);
  }
  commonTail(w, e, pos);
}

} // namespace trn_options
