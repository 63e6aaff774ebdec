// The numbers of maxhost's output lines that start with a prefix
// ("p[1]: alignment "), one list per line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "testing/run.h"

namespace gesturetest {

inline std::vector<std::vector<double>> numbersAfter(const std::string &out,
                                                     const std::string &prefix)
{
  std::vector<std::vector<double>> r;
  for (const auto &l : tavotest::lines(out)) {
    if (l.rfind(prefix, 0) != 0)
      continue;
    std::istringstream in(l.substr(prefix.size()));
    std::vector<double> v;
    double d;
    while (in >> d)
      v.push_back(d);
    r.push_back(v);
  }
  return r;
}

} // namespace gesturetest
