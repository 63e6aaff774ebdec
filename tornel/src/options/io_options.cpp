// Interchannel synchronisation, synthesis and cross settings, the averaging
// values of the filter entries, memory input kinds, file patterns, window
// counts; the letters "-B"/"-b" and "-C", and "--rt_param_bpf".
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/langmessages.h"

namespace trn_options {

namespace {

// The largest index "--rt_param_bpf" accepts: one argument must not
// allocate without bound.
constexpr long long kMaxRtParamIndex = 65535;

// The value is optional and is taken only if it starts with a digit; otherwise the frequency
// becomes 1200 and the channel list is left alone. The full form is a frequency followed by
// channels: "800,1,3" gives 800 and the stored channels 0 and 2.
void optIcps(Walk &w)
{
  Parametres &p = w.g->mParams;
  const char *v = w.peek();
  if (!v || !isDigit(v[0])) {
    p.mIcpsFreq = 1200.0;
    return;
  }
  ++w.i;
  p.mIcpsFreq = rangedValue("-icps", v);
  if (!(p.mIcpsFreq <= 10000))
    failRangeF("-icps", 0, 10000, p.mIcpsFreq);
  std::vector<int> channels;
  // c rests on the comma before each number, and the next comma, or null after the last number,
  // bounds the conversion. Channels are counted from 1 on the command line and from 0 in the list,
  // so 0 has to be refused before the subtraction.
  for (const char *c = std::strchr(v, ','); c; c = std::strchr(c + 1, ',')) {
    const int ch = intValueUntil("-icps", c + 1, std::strchr(c + 1, ','));
    if (ch < 1) {
      std::string m;
      failText(CreateMessageString(m, LookupMessage("leccmd:parameterrangei"), 1, 10000,
                                   "-icps channel list", ch));
    }
    channels.push_back(ch - 1);
  }
  // Replaces the whole list, so a later "-icps 800" without channels empties one given earlier.
  p.mIcpsChannels = std::move(channels);
}

void optSyntr(Walk &w)
{
  w.g->mAnalysisParams[0].mSyntr = true;
}

void optSynsub(Walk &w)
{
  const long long n = intValue("-synsub", w.takeValue("-synsub"), 0, 100);
  if (n < 0 || n > 100)
    failRangeD(0, 100, "-synsub", n);
  w.g->mParams.mSynSub = int(n);
}

void psFactor(ParametresAnalyseur &a, const char *text)
{
  a.mPsFac = float(rangedValue("-ps_fac", text));
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused
  // too.
  if (!(a.mPsFac >= 0 && a.mPsFac <= 0.9f))
    failRangeF("-ps_fac", 0, 0.9, a.mPsFac);
}

void optPsFac(Walk &w)
{
  const char *v = w.takeValue("-ps_fac");
  const char *sep = std::strlen(v) >= 2 ? std::strstr(v, "::") : nullptr;
  // Without a separator sep is null, which differs from v as well, so "0.4" goes to the first
  // input. "::0.4" starts with the separator and sets only the second, leaving the first as it
  // was.
  if (sep != v)
    psFactor(w.g->mAnalysisParams[0], v);
  if (sep)
    psFactor(w.g->mAnalysisParams[1], sep + 2);
}

void optCrossPs(Walk &w)
{
  // Both -cross_ps and -ps_cross lead here. The element is fetched before the value is taken, so
  // the range message can name the spelling that was typed.
  const char *e = w.elem();
  float &f = w.g->mParams.mCrossFactor;
  f = float(rangedValue(e, w.takeValue("-ps_cross")));
  if (!(f >= 0 && f <= 0.5f))
    failRangeF(e, 0, 0.5, f);
}

void optCrossExp(Walk &w)
{
  w.g->mParams.mCrossExp = w.takeValue("-cross_exp");
}

void optAvsfac(Walk &w)
{
  w.g->mParams.mAvSettings.mSfac = w.takeValue("-avsfac");
}
void optAvalpha(Walk &w)
{
  w.g->mParams.mAvSettings.mAlpha = w.takeValue("-avalpha");
}
void optAvbeta(Walk &w)
{
  w.g->mParams.mAvSettings.mBeta = w.takeValue("-avbeta");
}
void optAvrelax(Walk &w)
{
  w.g->mParams.mAvSettings.mRelax = w.takeValue("-avrelax");
}
void optAvdet(Walk &w)
{
  w.g->mParams.mAvSettings.mDet = w.takeValue("-avdet");
}

void optAvgamma(Walk &w)
{
  const long long n = intValue("-avgamma", w.takeValue("-avgamma"), 1, 2);
  if (n < 1 || n > 2)
    failRangeD(1, 2, "-avgamma", n);
  w.g->mParams.mAvSettings.mGamma = int(n);
  // The value is kept on the walk as well as in the settings, so code that has the walk can read
  // it while options are still being processed.
  w.avGamma = int(n);
}

void optMemfft(Walk &w)
{
  // The three memory options write the same field, so the last one given decides. Only -memana
  // also marks input 1 as data, as "-isdata S" does.
  w.g->mInputKind = 2;
}
void optMemfullfft(Walk &w)
{
  w.g->mInputKind = 1;
}
void optMemana(Walk &w)
{
  w.g->mInputKind = 3;
  w.g->mInput1IsData = true;
}

// "pattern=a,b,...": the values after '=' appended; the pattern cut there.
void patternValues(std::string &pattern, std::vector<std::string> &values)
{
  const std::size_t eq = pattern.find('=');
  if (eq == std::string::npos)
    return;
  const std::string list = pattern.substr(eq + 1);
  pattern.erase(eq);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // An empty last value is dropped, an empty one in the middle is kept: "f=1,,2," yields "1", ""
    // and "2", and the pattern becomes "f".
    if (comma == std::string::npos) {
      if (start < list.size())
        values.push_back(list.substr(start));
      return;
    }
    values.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
}

void optFilepat(Walk &w)
{
  const char *v = w.takeValue("-filepat");
  ParametresCanal *c = w.g->mChannelParams;
  c[1].mFilePattern.clear();
  c[0].mFilePattern = v;
  if (const char *sep = std::strstr(v, "::")) {
    c[1].mFilePattern = sep + 2;
    if (sep != v)
      c[0].mFilePattern.assign(v, std::size_t(sep - v));
  }
  // The halves are separated at "::" before either is searched for '=', so each input gets its own
  // values: "a=1,2::b=3" gives the first input 1 and 2, the second 3.
  for (int in = 0; in < 2; ++in)
    patternValues(c[in].mFilePattern, c[in].mFilePatternValues);
}

void optOfilepat(Walk &w)
{
  ParametresOcanalSon &o = w.g->mOutputRequest;
  o.mFilePattern = w.takeValue("-ofilepat");
  patternValues(o.mFilePattern, o.mFilePatternValues);
}

void optWinn(Walk &w)
{
  const char *v = takeChecked(w, "-winn");
  const long long n = intValue("-winn", v, 1, 1000);
  if (n < 1 || n > 1000)
    failRangeD(1, 1000, "-winn", n);
  w.g->mWindowTable[0].mNumSteps = int(n);
  w.g->mWindowTable[1].mNumSteps = int(n);
}

} // namespace

// The pair of null pointers marks the end of the table and has to stay last.
const WholeOption kIoOptions[] = {
    {"-icps", optIcps},          {"-syntr", optSyntr},      {"-synsub", optSynsub},
    {"-ps_fac", optPsFac},       {"-cross_ps", optCrossPs}, {"-ps_cross", optCrossPs},
    {"-cross_exp", optCrossExp}, {"-avsfac", optAvsfac},    {"-avalpha", optAvalpha},
    {"-avbeta", optAvbeta},      {"-avrelax", optAvrelax},  {"-avdet", optAvdet},
    {"-avgamma", optAvgamma},    {"-memfft", optMemfft},    {"-memfullfft", optMemfullfft},
    {"-memana", optMemana},      {"-filepat", optFilepat},  {"-ofilepat", optOfilepat},
    {"-winn", optWinn},          {nullptr, nullptr},
};

// Expects a following word to exist, since it steps to it without asking; the caller has to check
// that. The word is a list of indices such as "0,3", and each one gets a fresh BPF.
void rtParamBpfOption(Walk &w)
{
  const char *v = w.argv[++w.i];
  std::vector<BPF *> &list = w.g->mRtParamBPFs;
  const char *p = v;
  while (true) {
    const long long i = std::strtoll(p, nullptr, 10);
    // Indices only: digits between commas.
    const std::size_t digits = std::strspn(p, "0123456789");
    // An empty entry, as after a trailing comma, has no digits and is refused, as are signs and
    // spaces. A number too large for long long is returned by strtoll as the largest value, so the
    // limit catches it.
    if (digits == 0 || (p[digits] != ',' && p[digits] != '\0') || i < 0 || i > kMaxRtParamIndex) {
      std::string m;
      failText(CreateMessageString(m, "Invalid value for %s: \"%s\"\n\n", "--rt_param_bpf", v));
    }
    const std::size_t k = std::size_t(i);
    // Indices may leave gaps: "3" on an empty list makes four entries, of which 0 to 2 are null.
    // Users of the list have to expect null entries.
    if (k >= list.size())
      list.resize(k + 1, nullptr);
    BPF *b = new BPF();
    while (b->mPoints.mQueued.size() < 20)
      b->mPoints.mQueued.push_back(BPF::Point_t{-4.611686018427388e18, 0.0});
    // The list owns its BPFs. An index given twice frees the earlier object before it is replaced,
    // and deleting a null entry does nothing.
    delete list[k];
    list[k] = b;
    p = std::strchr(p, ',');
    if (!p)
      return;
    ++p;
  }
}

void beginOption(Walk &w, int in)
{
  const char *e = w.elem();
  const char *v = e + 2;
  if (*v == '\0') {
    std::string m;
    failText(CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:parametermissing"), e));
  }
  // A dot, or an s at the very end after some digit, makes the value a time; otherwise it counts
  // samples. So 2.5 and 3s set mBeginTime, and 4410 sets mBeginSamples. Only one of the two fields
  // is written.
  bool digit = false, seconds = false;
  for (const char *p = v; *p; ++p) {
    if (isDigit(*p))
      digit = true;
    else if (*p == 's' && p[1] == '\0' && digit)
      seconds = true;
    else if (!std::strchr(" \t\n\v\f\r+,-.Ee", *p))
      failUnknown(e);
    if (*p == '.')
      seconds = true;
  }
  ParametresCanal &c = w.g->mChannelParams[in];
  if (seconds)
    c.mBeginTime = std::atof(v);
  else
    c.mBeginSamples = std::strtoll(v, nullptr, 10);
}

void channelOption(Walk &w)
{
  const char *e = w.elem();
  const bool keep = e[2] == 'k';
  const char *d = keep ? e + 3 : e + 2;
  long long k = 0;
  // The first digit must be 1 to 9, which rules out an empty number, a sign and a leading zero, so
  // n below cannot become negative. "-C2" selects index 1, and "-Ck2" the same index with
  // mKeepMultiChannel set.
  if (*d < '1' || *d > '9' || wholeInteger(d, d + std::strlen(d), k) != WordValue::integer)
    MessageDie("\n*** ERROR: %s\n", LookupMessage("leccmd:Cflagwithoutnumber"));
  const int n = int(k) - 1;
  ParametresCanal &c = w.g->mChannelParams[0];
  c.mProcessedChannel = n;
  c.mKeepMultiChannel = keep;
  c.mSingleChannel = true;
  if (keep) {
    w.g->mOutputRequest.mInt = n;
  } else {
    w.g->mDataOutChannel = n;
    w.g->mDataOutChannelGiven = true;
  }
}

} // namespace trn_options
