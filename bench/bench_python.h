// Reference timings from Python: a script printing "name seconds" lines, run
// once by Debian's interpreter with one BLAS thread, and the benchmarks that
// report them as manual times.
#ifndef BENCH_BENCH_PYTHON_H
#define BENCH_BENCH_PYTHON_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

inline std::map<std::string, double> runPythonTimes(const char *script)
{
  std::map<std::string, double> t;
  const std::string cmd =
      "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 "
      "/usr/bin/python3 -c \"" +
      std::string(script) + "\"";
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char name[32];
    double sec;
    while (std::fscanf(p, "%31s %lf", name, &sec) == 2)
      t[name] = sec;
    pclose(p);
  }
  return t;
}

// Every iteration takes the measured time of that name.
inline void reportPythonTime(benchmark::State &st, const std::map<std::string, double> &t,
                             const char *name)
{
  const auto it = t.find(name);
  if (it == t.end()) {
    st.SkipWithError("python reference not available");
    return;
  }
  for (auto _ : st)
    st.SetIterationTime(it->second);
}

#endif
