// Tiny numpy/scipy oracle for the tests: runs Debian's python with `ins` (a list
// of float64 arrays) and returns the arrays of the list `out` that the body sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace libfft_test {

using Arrays = std::vector<std::vector<double>>;

inline Arrays numpy(const std::string &body, const Arrays &ins)
{
  std::string tmpl = ::testing::TempDir() + "libfft_oracle_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  const char *dir = mkdtemp(buf.data());
  if (!dir)
    return {};
  const std::string d = dir, in = d + "/in.bin", out = d + "/out.bin", py = d + "/run.py";
  {
    std::ofstream f(in, std::ios::binary);
    long long count = static_cast<long long>(ins.size());
    f.write(reinterpret_cast<const char *>(&count), sizeof count);
    for (const auto &a : ins) {
      long long n = static_cast<long long>(a.size());
      f.write(reinterpret_cast<const char *>(&n), sizeof n);
      f.write(reinterpret_cast<const char *>(a.data()), static_cast<std::streamsize>(n * 8));
    }
  }
  {
    std::ofstream f(py);
    f << "import sys, numpy as np, scipy, scipy.fft, scipy.signal\n"
         "raw = open(sys.argv[1], 'rb').read()\n"
         "pos = 8\nins = []\n"
         "for _ in range(int(np.frombuffer(raw[:8], np.int64)[0])):\n"
         "    n = int(np.frombuffer(raw[pos:pos+8], np.int64)[0]); pos += 8\n"
         "    ins.append(np.frombuffer(raw[pos:pos+8*n], np.float64).copy()); pos += 8*n\n"
         "out = []\n"
      << body
      << "\nwith open(sys.argv[2], 'wb') as f:\n"
         "    f.write(np.int64(len(out)).tobytes())\n"
         "    for a in out:\n"
         "        a = np.asarray(a, np.float64).ravel()\n"
         "        f.write(np.int64(a.size).tobytes()); f.write(a.tobytes())\n";
  }
  const std::string cmd = std::string(TAVO_PYTHON) + " " + py + " " + in + " " + out;
  Arrays result;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    long long count = 0;
    f.read(reinterpret_cast<char *>(&count), sizeof count);
    for (long long i = 0; i < count && f; ++i) {
      long long n = 0;
      f.read(reinterpret_cast<char *>(&n), sizeof n);
      std::vector<double> a(static_cast<size_t>(n));
      f.read(reinterpret_cast<char *>(a.data()), static_cast<std::streamsize>(n * 8));
      result.push_back(std::move(a));
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(py.c_str());
  rmdir(dir);
  return result;
}

} // namespace libfft_test
