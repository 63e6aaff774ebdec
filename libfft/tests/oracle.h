// numpy/scipy oracle over the shared test library: the body sees `ins` (float64
// arrays) and fills the list `out`; every array of it comes back.
#pragma once

#include "testing/python.h"
#include "testing/tempdir.h"

#include <cstring>
#include <string>
#include <vector>

namespace libfft_test {

using Arrays = std::vector<std::vector<double>>;

// Runs a Python snippet in a temporary folder and hands back the arrays it leaves in the list out,
// in order. Inputs travel as raw float64 files, results as counted records in one binary file. The
// body is pasted at the top level of the script, so its statements start unindented. A missing
// folder or a non-zero exit status gives an empty result, so callers check the number of arrays
// before indexing.
inline Arrays numpy(const std::string &body, const Arrays &ins)
{
  tavotest::TempFolder dir;
  if (dir.path().empty())
    return {};
  for (size_t i = 0; i < ins.size(); ++i) {
    const auto *p = reinterpret_cast<const unsigned char *>(ins[i].data());
    tavotest::writeFile(dir.file("in" + std::to_string(i) + ".bin"),
                        std::vector<unsigned char>(p, p + ins[i].size() * sizeof(double)));
  }
  tavotest::writeFile(
      dir.file("script.py"),
      "import sys, numpy as np, scipy, scipy.fft, scipy.signal\n"
      "_dir = sys.argv[1]\n"
      "ins = [np.fromfile(_dir + '/in%d.bin' % i, dtype=np.float64) for i in range(" +
          std::to_string(ins.size()) + ")]\nout = []\n" + body +
          "\nwith open(_dir + '/out.bin', 'wb') as _f:\n"
          "    for _a in out:\n"
          "        _a = np.asarray(_a, np.float64).ravel()\n"
          "        _f.write(np.int64(_a.size).tobytes()); _f.write(_a.tobytes())\n");
  Arrays result;
  if (tavotest::runPython(dir.file("script.py"), {dir.path()}).status != 0)
    return result;
  const std::string bytes = tavotest::readFile(dir.file("out.bin"));
  size_t pos = 0;
  // Each record is an int64 count and then that many doubles: three values take 8 + 24 = 32 bytes.
  while (pos + 8 <= bytes.size()) {
    long long n = 0;
    std::memcpy(&n, bytes.data() + pos, 8);
    pos += 8;
    std::vector<double> a(static_cast<size_t>(n));
    std::memcpy(a.data(), bytes.data() + pos, a.size() * 8);
    pos += a.size() * 8;
    result.push_back(std::move(a));
  }
  return result;
}

} // namespace libfft_test
