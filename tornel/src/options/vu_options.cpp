// The voiced/unvoiced classification options of input 1 ("-vu_", "-keepUV")
// and the VUF file names of both inputs.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rows.h"
#include "tornel/util/langmessages.h"

namespace trn_options {

namespace {

// The longest "-vu_repset" list: a range must not allocate without bound.
constexpr std::size_t kMaxRepartials = 65536;

} // namespace

// The case of the first letter selects the input: this spelling fills channel 0, the lower-case
// one in optVufLower channel 1.
void optVufUpper(Walk &w)
{
  w.g->mChannelParams[0].mVufFileName = w.takeValue("-Vuf");
}

void optVufLower(Walk &w)
{
  w.g->mChannelParams[1].mVufFileName = w.takeValue("-vuf");
}

void optKeepUV(Walk &w)
{
  const char *v = w.takeValue("-keepUV");
  // A leading dash is taken as the next option, meaning the value was left out.
  if (v[0] == '-')
    failMissing("-keepUV");
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  // Letters may come in either case and any order, so "td" sets both flags. Flags are only
  // switched on here; a later "-keepUV T" does not clear the other one.
  for (const char *p = v; *p; ++p) {
    if (*p == 'T' || *p == 't')
      a.mKeepUVT = true;
    else if (*p == 'D' || *p == 'd')
      a.mKeepUVD = true;
    else
      failMissing("-keepUV");
  }
}

void optVuNument(Walk &w)
{
  float &v = w.g->mAnalysisParams[0].mVuNumEnt;
  v = float(takeCheckedReal(w, "-vu_nument"));
  if (!(v >= 2 && v <= 44000))
    failRangeF("-vu_nument", 2, 44000, v);
}

// Keeps both limits as text. "60,400" fills both entries, while a single value replaces the first
// and leaves the second as it was.
void optVuF0lim(Walk &w)
{
  const char *v = takeChecked(w, "-vu_f0lim");
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  if (const char *comma = std::strchr(v, ',')) {
    a.mVuF0Lim[0].assign(v, std::size_t(comma - v));
    a.mVuF0Lim[1] = comma + 1;
  } else {
    a.mVuF0Lim[0] = v;
  }
}

void optVuFac(Walk &w)
{
  float &v = w.g->mAnalysisParams[0].mVuFac;
  v = float(takeCheckedReal(w, "-vu_fac"));
  if (!(v >= 0 && v <= 40000))
    failRangeF("-vu_fac", 0, 40000, v);
}

void optVuDem(Walk &w)
{
  const char *v = takeChecked(w, "-vu_dem");
  // The conversion to unsigned turns a negative number into a huge one, so the single test against
  // 11 catches both ends; the cast back to int in the error shows the number as typed.
  const unsigned n = unsigned(intValue("-vu_dem", v, 0, 11));
  if (n > 11)
    failRangeD(0, 11, "-vu_dem", int(n));
  // Bit 4 is not allowed, which rules out 4 to 7 and leaves 0 to 3 and 8 to 11.
  if (n & 4) {
    std::string m;
    failText(
        CreateMessageString(m, "invalid parameter bit %d set in %s %d\n", 4, "-vu_dem", int(n)));
  }
  w.g->mAnalysisParams[0].mVuDem = int(n);
}

void optVuRth(Walk &w)
{
  float &v = w.g->mAnalysisParams[0].mVuRth;
  v = float(takeCheckedReal(w, "-vu_rth"));
  if (!(v >= 0 && v <= 1))
    failRangeF("-vu_rth", 0, 1, v);
}

void optVuFr(Walk &w)
{
  const char *v = takeChecked(w, "-vu_fr");
  float *f = w.g->mAnalysisParams[0].mVuFr;
  f[0] = floatValue("-vu_fr", v);
  if (const char *comma = std::strchr(v, ','))
    f[1] = floatValue("-vu_fr", comma + 1);
  // Keeps the second value about one percent above the first by raising it instead of failing.
  // With 5000 and 4000, 5000 exceeds 3960, so the second becomes max(4040, 5050) = 5050.
  if (double(f[0]) > double(f[1]) * 0.99)
    f[1] = float(std::max(double(f[1]) * 1.01, double(f[0]) * 1.01));
}

// Builds a new list from numbers and ranges, treating other characters as separators: "1:3,5"
// gives 1, 2, 3, 5. A repeated option replaces the earlier list.
void optVuRepset(Walk &w)
{
  const char *v = w.takeValue("-vu_repset");
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  std::vector<float> &list = a.mVuRepSet;
  list.clear();
  const char *kPartials = "-vu_repset:: partial numbers need to be >=1";
  const char *kRange = "-vu_repset::range specification error";
  const char *p = v;
  while (*p) {
    if (!isDigit(*p)) {
      ++p;
      continue;
    }
    char *end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (n < 1)
      failText(kPartials);
    // A partial number is an int: one beyond names none.
    if (n > INT_MAX)
      failText(kRange);
    p = end;
    if (*p == ':') {
      if (!isDigit(p[1]))
        failText(kRange);
      const long m = std::strtol(p + 1, &end, 10);
      if (m < 1)
        failText(kPartials);
      if (m > INT_MAX)
        failText(kRange);
      // Tested before the loop so that a huge range fails without allocating. The list never
      // exceeds the maximum, so the unsigned subtraction cannot wrap. A range whose end is below
      // its start adds nothing.
      if (m >= n && std::size_t(m - n) >= kMaxRepartials - list.size())
        failText(kRange);
      for (long k = n; k <= m; ++k)
        list.push_back(float(k));
      p = end;
    } else {
      if (list.size() >= kMaxRepartials)
        failText(kRange);
      list.push_back(float(n));
    }
  }
  // A value that names no partial at all cannot be meant.
  if (list.empty() && std::strpbrk(v, "0123456789") == nullptr && v[0] != '\0')
    failMissing("-vu_repset");
  // An empty list leaves the switch alone, as optVuRep may have set it.
  if (!list.empty())
    a.mVuRep = true;
}

void optVuRep(Walk &w)
{
  ParametresAnalyseur &a = w.g->mAnalysisParams[0];
  const double db = takeCheckedReal(w, "-vu_rep");
  // A gain the float range holds: 20 log10(FLT_MAX) dB at most.
  if (!(std::fabs(db) <= 770))
    failRangeF("-vu_rep", -770, 770, db);
  // Decibels to an amplitude factor: 20 dB gives 10, 0 dB gives 1. Only a factor above 1 sets the
  // switch below, and a smaller one does not clear it.
  a.mVuRepGain = float(std::pow(10.0, db / 20.0));
  if (a.mVuRepGain > 1)
    a.mVuRep = true;
}

} // namespace trn_options
