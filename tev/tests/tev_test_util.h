// Small helpers of the model library tests: a temporary folder and a Python
// oracle that prints whitespace-separated numbers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tevtest {

inline std::string tempDir()
{
  std::string tmpl = ::testing::TempDir() + "tev_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const char *d = mkdtemp(buf.data());
  return d ? std::string(d) : std::string();
}

inline std::string runCommand(std::string const &cmd)
{
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

// Runs a Python script (with numpy as np) in a fresh folder and returns the
// numbers it prints.
inline std::vector<double> python(std::string const &script)
{
  std::string dir = tempDir();
  std::string path = dir + "/oracle.py";
  {
    std::ofstream f(path);
    f << "import numpy as np\n" << script << "\n";
  }
  std::istringstream in(runCommand(std::string(TAVO_PYTHON) + " " + path));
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
