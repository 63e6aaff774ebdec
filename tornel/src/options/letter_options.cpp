// The single-letter options, selected by the second character of the
// element: the value is attached to the letter unless a row takes the next
// element. Upper-case letters act on input 1, lower-case on input 2.
#include <cctype>
#include <cstdlib>

#include "tornel/options/leccmd.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/util.h"
#include "rows.h"

namespace trn_options {

namespace {

// "-S"/"-s": the input's file name, attached or the next element.
void inputName(Walk &w, int in)
{
  const char *e = w.elem();
  const char *name = e + 2;
  if (*name == '\0') {
    if (!w.hasNext())
      failMissing(in == 0 ? "-S" : "-s");
    name = w.argv[++w.i];
  }
  w.g->mChannelParams[in].mInName = name;
  if (in == 1)
    w.g->mSecondInput = 1;
}

// Fills one of the two step fields and zeroes the other, so the last hop given wins. With seconds
// true, "20ms" sets mStepSeconds to 0.02 and "256" sets mStepSamples to 256. With seconds false a
// unit is ignored and the number counts as samples.
void setHop(Walk &w, ParametresCanal &c, const char *value, int in, bool seconds)
{
  double v = 0;
  const bool isSeconds = seconds ? readTime(value, v) : (v = std::atof(value), false);
  if (isSeconds) {
    c.mStepSeconds = v;
    c.mStepSamples = 0;
  } else {
    c.mStepSamples = v;
    c.mStepSeconds = 0;
  }
  // A zero hop would leave both fields 0, the state that hopOption uses for a shift file without a
  // hop.
  if (v == 0)
    failKey(in == 0 ? "leccmd:zshift1" : "leccmd:zshift2");
  // A hop in samples is counted in an int ("-I2147483648" would stall the input).
  if (!isSeconds && !(v <= kMaxCount))
    failRangeF(in == 0 ? "-I" : "-i", 1, kMaxCount, v);
  c.mDerivedHop = false;
  (void)w;
}

// "-I"/"-i": a hop, or a shift kind with its optional elements.
void hopOption(Walk &w, int in)
{
  ParametresCanal &c = w.g->mChannelParams[in];
  const char *v = w.elem() + 2;
  const char *zshift = in == 0 ? "leccmd:zshift1" : "leccmd:zshift2";
  const char *shift = in == 0 ? "leccmd:shift1" : "leccmd:shift2";
  if (isNumberForm(v)) {
    setHop(w, c, v, in, true);
    return;
  }
  if (*v == '\0')
    failKey(shift);
  c.mShiftKind = v;
  const char *n = w.peek();
  if (c.mShiftKind == "num" || c.mShiftKind == "mem") {
    // Input 1 takes the next element only if it consists wholly of number characters, so "20ms" or
    // "out.wav" is left alone. Input 2 takes an element that does not begin with '-' and lets
    // setHop read a time unit.
    const bool take = in == 0 ? (n && *n && std::strspn(n, "0123456789.eE-+") == std::strlen(n))
                              : (n && n[0] != '-');
    if (take) {
      ++w.i;
      setHop(w, c, n, in, in == 1);
    }
    if (c.mShiftKind == "mem") {
      c.mInName = "-";
      if (in == 1)
        w.g->mSecondInput = 1;
    }
    (void)zshift;
    return;
  }
  // Kinds other than "num" and "mem" need a file name, and a leading sign rules the next element
  // out as one.
  if (!n || n[0] == '+' || n[0] == '-')
    failKey(shift);
  c.mShiftFile = n;
  ++w.i;
  const char *h = w.peek();
  // For input 1 "12.wav" is no hop, because '.' is not a digit, and it stays in the command line
  // as a plain element. For input 2 a leading digit is enough.
  const bool take =
      in == 0 ? (h && *h && std::strspn(h, "0123456789") == std::strlen(h)) : (h && isDigit(h[0]));
  if (take) {
    ++w.i;
    setHop(w, c, h, in, in == 1);
  } else {
    // Clears a hop from an earlier option, which would otherwise stay in force beside the shift
    // file.
    c.mStepSamples = 0;
    c.mStepSeconds = 0;
  }
}

void rateOption(Walk &w, int in)
{
  const char *v = w.elem() + 2;
  const char *name = in == 0 ? "-R" : "-r";
  // Keeps out signs and words such as "inf". An overflow like "1e999" still arrives as infinity
  // and gets the range message below.
  if (!isDigit(v[0]))
    failMissing(name);
  const double r = rangedValue(name, v);
  w.g->mChannelParams[in].mSampleRate = r;
  w.g->mRateGiven[in] = true;
  if (!(r >= 1) || !std::isfinite(r))
    failRangeF(name, 1, HUGE_VAL, r);
  // Bin frequencies (the rate times up to 2^24 / 2^24) stay 32-bit numbers.
  if (r > kMaxRate)
    failRangeF(name, 1, kMaxRate, r);
}

// A number with a unit sets seconds, so "-M50ms" gives 0.05. Without a unit it must be a whole
// number of samples, and intValue refuses "-M0.05". Whichever field is not used is zeroed.
// windowFunction becomes true for the automatic window and for a curve, false for a fixed size.
void windowOption(Walk &w, int in)
{
  ParametresCanal &c = w.g->mChannelParams[in];
  const char *v = w.elem() + 2;
  if (isNumberForm(v)) {
    double t = 0;
    if (readTime(v, t)) {
      c.mWindowSeconds = t;
      c.mWindowSamples = 0;
    } else {
      c.mWindowSamples = intValue(in == 0 ? "-M" : "-m", v);
      c.mWindowSeconds = 0;
    }
    w.windowFunction[in] = false;
  } else if (std::strncmp(v, "auto", 4) == 0) {
    c.mAutoWindow = true;
    c.mF0Required = true;
    w.windowFunction[in] = true;
    // The file is optional: a following element is taken as its name unless it begins with '-'.
    const char *n = w.peek();
    if (n && n[0] != '-') {
      c.mAutoWindowFile = n;
      ++w.i;
    }
  } else {
    w.g->mBreakPoints[in == 0 ? BP_WINSIZE_0 : BP_WINSIZE_1].init(v);
    w.windowFunction[in] = true;
  }
}

// "-N" and "-Np" cancel each other, so the later one wins. "-Np" sets its value for both inputs
// and zeroes both FFT sizes. "-N" sets the size of input 1 only and resets mNpValue to -1 for
// both, a value "-Np" cannot leave behind because it refuses negative numbers.
void fftOption(Walk &w)
{
  const char *e = w.elem();
  ParametresAnalyseur *a = w.g->mAnalysisParams;
  if (e[2] == 'p') {
    const char *holder = e;
    const char *v = e + 3;
    if (*v == '\0') {
      if (!w.hasNext() || !isDigit(w.peek()[0]))
        failMissing("-Np");
      holder = v = w.argv[++w.i];
    }
    const long long n = intValue("-Np", v);
    a[0].mNpValue = a[1].mNpValue = int(n);
    a[0].mFftSize = a[1].mFftSize = 0;
    w.bigNGiven = true;
    if (n < 0)
      failKey("leccmd:wrongfftsize", holder);
    return;
  }
  // holder is the element that contains the number, "-N1024" itself or the "1024" after a bare
  // "-N", so that the error quotes what was typed.
  const char *holder = e;
  const char *v = e + 2;
  if (*v == '\0') {
    if (!w.hasNext() || !isDigit(w.peek()[0]))
      failMissing("-N");
    holder = v = w.argv[++w.i];
  }
  const long long n = intValue("-N", v);
  a[0].mFftSize = int(n);
  a[0].mNpValue = a[1].mNpValue = -1;
  w.bigNGiven = true;
  if (n == 0)
    failKey("leccmd:wrongfftsize", holder);
}

// "-P" and "-P0" switch off, "-P2" and "-P3" select a mode, and another number switches on with
// both mode flags false. All of these set pState to 1; "-Pn" sets it to -1 and leaves the analysis
// parameters as they are.
void pOption(Walk &w, int in)
{
  ParametresAnalyseur &a = w.g->mAnalysisParams[in];
  const char *e = w.elem();
  const char *v = e + 2;
  if (v[0] == 'n' && v[1] == '\0') {
    w.pState[in] = -1;
    return;
  }
  if (*v != '\0' && !isDigit(*v))
    failKey("leccmd:notnumber", e);
  const int k = *v ? intValue(in == 0 ? "-P" : "-p", v) : 0;
  w.pState[in] = 1;
  if (k == 0) {
    a.mPSwitch = false;
    return;
  }
  a.mPSwitch = true;
  a.mPMode3 = k == 3;
  a.mPMode2 = k == 2;
}

// Compares whole words, so "lpcx" is not found. A new kind must be listed here, or analysisOption
// refuses it before analysisKind is called.
bool isKindWord(const std::string &k)
{
  static const char *const kinds[] = {
      "fft",     "reasfft", "lpc",      "lpc_inv",     "dap",          "dap_inv",    "ced",
      "ced_inv", "tenv",    "tenv_inv", "f0",          "f0p",          "freeze",     "newfreeze",
      "raw",     "mask",    "pic",      "formant_lpc", "formant_tenv", "formant_ced"};
  for (const char *w : kinds)
    if (k == w)
      return true;
  return false;
}

// A bare "-A" activates the analysis and keeps its type, "-A-" sets nothing but the override, and
// other text must be a known kind.
void analysisOption(Walk &w)
{
  const char *e = w.elem();
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  if (e[2] == '\0') {
    a.mActive = true;
    return;
  }
  if (e[2] == '-' && e[3] == '\0') {
    w.g->mSoundAnalysisOverride = true;
    return;
  }
  const std::string kind = e + 2;
  if (!isKindWord(kind)) {
    std::string m;
    failText(CreateMessageString(
        m, "Invalid analysis method <%s> selected for analysis in track 1\n", kind));
  }
  a.mAnalysisType = kind;
  w.g->mAGiven = true;
  analysisKind(w, kind);
  a.mActive = true;
}

// "-E"/"-e": an end position in seconds (a '.' or a final 's') or samples.
void endOption(Walk &w, int in)
{
  const char *e = w.elem();
  const char *v = e + 2;
  bool digitSeen = false;
  for (const char *c = v; *c; ++c) {
    // A final 's' counts as a unit only after a digit: "2s" passes, while "s" and "2ms" are
    // refused as unknown.
    if (*c == 's' && c[1] == '\0' && digitSeen)
      break;
    if (!isDigit(*c) && !std::isspace(static_cast<unsigned char>(*c)) && !std::strchr("+,-.Ee", *c))
      failUnknown(e);
    digitSeen = digitSeen || isDigit(*c);
  }
  if (*v == '\0') {
    std::string m;
    failText(CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:parametermissing"), e));
  }
  ParametresCanal &c = w.g->mChannelParams[in];
  // "1.5" and "2s" set mEndTime, where atof stops at the 's'; "44100" sets mEndSamples.
  if (std::strchr(v, '.') || std::strchr(v, 's'))
    c.mEndTime = std::atof(v);
  else
    c.mEndSamples = std::strtoll(v, nullptr, 10);
}

// "-c": the channel of input 2, from 1 to 9.
void channel2Option(Walk &w)
{
  const char *v = w.elem() + 2;
  long long k = 0;
  if (v[0] < '1' || v[0] > '9' || wholeInteger(v, v + std::strlen(v), k) != WordValue::integer)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("leccmd:cflagwithoutnumber"));
  ParametresCanal &c = w.g->mChannelParams[1];
  // Channels are stored from zero, so "-c2" gives 1.
  c.mProcessedChannel = int(k) - 1;
  c.mSingleChannel = true;
  c.mKeepMultiChannel = false;
}

// "-t"/"-T": an optional time of digits and '.'; 0 becomes 0.1.
template <class T> void timeOption(Walk &w, T &value)
{
  const char *e = w.elem();
  const char *v = e + 2;
  if (std::strspn(v, "0123456789.") != std::strlen(v))
    failUnknown(e);
  // Without a value the field keeps what it held, so the test for 0 below applies to an old value
  // as well as to a typed one.
  if (*v)
    value = T(std::atof(v));
  if (value == 0)
    value = T(0.1);
}

// "-H": the resampling rate of the temporal resampling; a transposition.
void resamplingOption(Walk &w)
{
  const char *e = w.elem();
  const char *v = e + 2;
  if (!isCheckedNumber(v))
    failUnknown(e);
  // isCheckedNumber accepts an empty text, so a bare "-H" has to be caught here.
  if (*v == '\0') {
    std::string m;
    failText(CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:parametermissing"), e));
  }
  w.g->mTransposition = true;
  w.g->mTransposition2 = true;
  w.g->mParams.mResampleRate = realValue("-H", v);
}

// "--": the frame output or a last output name.
void dashOption(Walk &w)
{
  const char *e = w.elem();
  if (std::strcmp(e, "--rt_param_bpf") == 0 && !w.isLast()) {
    rtParamBpfOption(w);
    return;
  }
  if (!w.isLast())
    failUnknown(e);
  if (std::strcmp(e, "--data_frame") == 0) {
    w.g->mParams.mOutName = "-";
    w.g->mFullDataFrameOutput = true;
  } else {
    // Drops one dash, so "--mix" names the output "-mix". A plain element could not do this, since
    // leccmd takes a leading '-' as an option.
    w.g->mParams.mOutName = e + 1;
  }
}

} // namespace

// Sees only elements that longOption and wholeOption have declined. A lone "-" has the terminator
// as its second character and so ends in the default case. Handlers that use the next element
// advance w.i themselves.
void letterOption(Walk &w)
{
  const char *e = w.elem();
  Globals *g = w.g;
  switch (e[1]) {
  case '-':
    dashOption(w);
    return;
  case 'A':
    analysisOption(w);
    return;
  case 'B':
    beginOption(w, 0);
    return;
  case 'b':
    beginOption(w, 1);
    return;
  case 'C':
    channelOption(w);
    return;
  case 'D':
    // Set before the value is looked at, so a bare "-D" turns the transformation on and leaves the
    // curve unchanged.
    g->mParams.mTransformation = true;
    g->mParams.mAudioTransformation = true;
    w.dGiven = true;
    fileornumber(e + 2, 'D', g);
    return;
  case 'I':
    hopOption(w, 0);
    return;
  case 'i':
    hopOption(w, 1);
    return;
  case 'M':
    windowOption(w, 0);
    return;
  case 'm':
    windowOption(w, 1);
    return;
  case 'N':
    fftOption(w);
    return;
  case 'n': {
    // The value must be attached here, whereas "-N" also accepts it as the next element.
    if (e[2] == '\0')
      failKey("leccmd:wrongfftsize", e);
    const long long n = intValue("-n", e + 2);
    g->mAnalysisParams[1].mFftSize = int(n);
    w.smallNGiven = true;
    if (n == 0)
      failKey("leccmd:wrongfftsize", e);
    return;
  }
  case 'O':
    outputSelector(w);
    return;
  case 'F':
    filterOption(w, 0);
    return;
  case 'f':
    filterOption(w, 1);
    return;
  case 'G':
    mixerOption(w);
    return;
  case 'X':
    mixerValue(w, 0);
    return;
  case 'x':
    mixerValue(w, 1);
    return;
  case 'Y':
    mixerValue(w, 2);
    return;
  case 'y':
    mixerValue(w, 3);
    return;
  case 'q':
    mixerValue(w, 4);
    return;
  case 'g':
    amplitudeOption(w);
    return;
  case 'P':
    pOption(w, 0);
    return;
  case 'p':
    pOption(w, 1);
    return;
  case 'R':
    rateOption(w, 0);
    return;
  case 'r':
    rateOption(w, 1);
    return;
  case 'S':
    inputName(w, 0);
    return;
  case 's':
    inputName(w, 1);
    return;
  case 'W':
    g->mAnalysisParams[0].mWindowName = checkWindowName(e + 2);
    return;
  case 'w':
    g->mAnalysisParams[1].mWindowName = checkWindowName(e + 2);
    return;
  case 'Z':
    if (e[2] != '\0')
      failUnknown(e);
    g->mSynthesis = 1;
    return;
  case 'E':
    endOption(w, 0);
    return;
  case 'e':
    endOption(w, 1);
    return;
  case 'c':
    channel2Option(w);
    return;
  case 'o':
    // There is no break, so MessageDie must not return; control would run into the next case.
    MessageDie("\n*** ERROR: %s\n", LookupMessage("leccmd:nooutfromchannel2"));
  case 'U':
  case 'u':
    if (e[2] != '\0')
      failUnknown(e);
    g->mChannelParams[e[1] == 'U' ? 0 : 1].mUMark = false;
    return;
  case 't':
    // Not tied to an input by its case: "-t" writes to the parameters of input 1 and "-T" to the
    // output request.
    timeOption(w, g->mChannelParams[0].mProgressPeriod);
    return;
  case 'T':
    timeOption(w, g->mOutputRequest.mTime);
    return;
  case 'a':
    secondAnalysisOption(w);
    return;
  case 'H':
    resamplingOption(w);
    return;
  case 'J':
    ComplexWarning("-J flag has been discontinued, will use analysis window instead\n");
    return;
  case 'h':
    w.result = true;
    // leccmd tests this right after the call and returns true without running derive.
    w.stopNow = true;
    usage(w.argv[0], e);
    return;
  case 'v':
    if (std::strcmp(e, "-v") != 0 && std::strcmp(e, "-vv") != 0)
      failUnknown(e);
    // result starts as onlyMetaOptions, so the same option prints the version in that mode and
    // turns on mInfo in a normal run.
    if (w.result)
      show_version();
    else
      g->mInfo = 1;
    return;
  default:
    failUnknown(e);
  }
}

} // namespace trn_options
