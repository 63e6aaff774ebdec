/*
 * Peak interpolation, processor time and version reporting. The interpolation fits a cubic through
 * four equally spaced samples and yields its peak as a value and a position in sample steps from
 * the first. The version banner takes its year from the compile stamp, which is split into words
 * for that purpose.
 */
#include "tornel/util/util.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/resource.h>

#include "tornel/util/langmessages.h"

namespace trn_internal {

// Returns {value, position}, the position within 0 to 3 on the cubic path. Samples 0, 3, 4, 3 stay
// linear because of the zero; a1 = 4, a2 = -1, a3 = 0 give {4, 2}.
std::pair<float, float> lagrange(float s0, float s1, float s2, float s3)
{
  // One zero or negative sample keeps all four linear, since its logarithm would not be finite.
  const bool logDomain = s0 > DBL_MIN && s1 > DBL_MIN && s2 > DBL_MIN && s3 > DBL_MIN;
  double y0 = s0, y1 = s1, y2 = s2, y3 = s3;
  if (logDomain) {
    y0 = std::log(y0);
    y1 = std::log(y1);
    y2 = std::log(y2);
    y3 = std::log(y3);
  }
  const double a0 = y0;
  const double a1 = (-5.5 * y0 + 9 * y1 - 4.5 * y2 + y3) / 3;
  const double a2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3;
  const double a3 = ((y1 - y2) * 3 + (y3 - y0)) / 6;
  auto p = [&](double x) { return a0 + ((a3 * x + a2) * x + a1) * x; };
  auto middle = [&](double &value, double &pos) {
    if (y1 > y2) {
      value = y1;
      pos = 1;
    } else {
      value = y2;
      pos = 2;
    }
  };
  double value, pos;
  if (std::fabs(a3) < 1e-12) {
    const float x = static_cast<float>(-a1 / (2 * a2));
    pos = x;
    value = a0 + (a2 * pos + a1) * pos;
  } else {
    // Quarter discriminant of the cubic's derivative: below zero there is no turning point, so the
    // larger inner sample stands in, the second one on a tie.
    const double d = a2 * a2 - 3 * a1 * a3;
    if (d < 0) {
      middle(value, pos);
    } else {
      const double x1 = (std::sqrt(d) - a2) / (3 * a3);
      const double x2 = (std::sqrt(d) + a2) / (-3 * a3);
      const double p1 = p(x1), p2 = p(x2);
      // Of the two turning points the higher is the local maximum.
      if (p1 > p2) {
        pos = x1;
        value = p1;
      } else {
        pos = x2;
        value = p2;
      }
      if (pos < 0 || pos > 3) {
        ComplexWarning("warn: lagrange replaced peak out of range \n");
        middle(value, pos);
      }
    }
  }
  if (logDomain)
    value = std::exp(value);
  return {static_cast<float>(value), static_cast<float>(pos)};
}

} // namespace trn_internal

// User time only, without system time; 0.0 if the query fails.
double dtime()
{
  struct rusage r;
  if (getrusage(RUSAGE_SELF, &r) != 0)
    return 0.0;
  return static_cast<double>(r.ru_utime.tv_sec) + static_cast<double>(r.ru_utime.tv_usec) * 1e-6;
}

const char *get_compile_date_time()
{
  return __DATE__ " " __TIME__;
}

namespace {

// The first word of the build date above 2000.
std::string buildYear()
{
  std::string words[4] = {"2007", "2007", "2007", "2007"};
  const std::string date = get_compile_date_time();
  int n = 0;
  for (std::size_t i = 0; i < date.size() && n < 4;) {
    // __DATE__ pads a one-digit day with a second space, so runs of spaces must not yield empty
    // words.
    if (date[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = date.find(' ', i);
    words[n++] = date.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? date.size() : end;
  }
  for (const std::string &w : words)
    if (std::atoi(w.c_str()) > 2000)
      return w;
  return "2007";
}

} // namespace

void show_version()
{
  ComplexMessage("\n");
  ComplexMessage("%s\n", std::string(70, '='));
  ComplexMessage("Tornel phase vocoder engine %s\nversion : ", buildYear());
  ComplexMessage("%s (compiled by %s  on %s )", "2.103.6", "tornel", get_compile_date_time());
  ComplexMessage(" Prec=%s%s\n", "float", "");
}

const char *version_util()
{
  return "util 2.103.6";
}

const char *version_show_version()
{
  return "show_version 2.103.6";
}
