// Runs a Python script under Debian's interpreter and returns its standard output.
#ifndef KELOGESTURE_TESTS_ORACLE_H
#define KELOGESTURE_TESTS_ORACLE_H

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string runPythonScript(const std::string &script)
{
  // mkstemp rewrites the X characters in place, so the path has to be a writable array.
  char path[] = "/tmp/kelogesture_oracle_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    return "";
  FILE *f = fdopen(fd, "w");
  fputs(script.c_str(), f);
  fclose(f);
  std::string cmd = std::string("/usr/bin/python3 ") + path;
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  if (p) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    pclose(p);
  }
  // pclose has already waited for the interpreter, so the script is no longer needed.
  unlink(path);
  return out;
}

// strtod also reads the words inf and nan; a word that is no number becomes 0.
inline std::vector<double> parseNumbers(const std::string &text)
{
  std::vector<double> v;
  std::istringstream in(text);
  std::string w;
  while (in >> w)
    v.push_back(std::strtod(w.c_str(), nullptr));
  return v;
}

#endif
