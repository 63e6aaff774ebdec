// Oracles of the model library tests over the shared test library: a Python
// script that prints whitespace-separated numbers, and numbers as Python lists.
#pragma once

#include "testing/python.h"
#include "testing/tempdir.h"

#include <sstream>
#include <string>
#include <vector>

namespace tevtest {

// Runs a script (numpy imported as np) and returns the numbers it prints.
inline std::vector<double> python(std::string const &script)
{
  std::istringstream in(tavotest::runPythonCode("import numpy as np\n" + script).out);
  std::vector<double> values;
  double v;
  while (in >> v)
    values.push_back(v);
  return values;
}

inline std::string numbers(std::vector<double> const &v)
{
  std::ostringstream s;
  s.precision(17);
  s << "[";
  for (std::size_t i = 0; i < v.size(); ++i)
    s << (i ? "," : "") << v[i];
  s << "]";
  return s.str();
}

} // namespace tevtest
