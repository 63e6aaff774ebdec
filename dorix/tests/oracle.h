// Runs a short numpy script on float32 arrays and reads float64 results back
// (a small local helper until the shared test library provides one).
#ifndef DORIX_TESTS_ORACLE_H
#define DORIX_TESTS_ORACLE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

namespace dorixtest {

// The script sees np, sys (data folder on sys.path), the inputs ins[0], ...
// (float32) and assigns out.
inline std::vector<double> numpy(const std::string &body,
                                 const std::vector<std::vector<float>> &ins)
{
  std::string tmpl = ::testing::TempDir() + "dorix_oracle_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    return {};
  const std::string d = buf.data();
  for (size_t i = 0; i < ins.size(); ++i) {
    std::ofstream f(d + "/in" + std::to_string(i) + ".bin", std::ios::binary);
    f.write(reinterpret_cast<const char *>(ins[i].data()),
            static_cast<std::streamsize>(ins[i].size() * sizeof(float)));
  }
  {
    std::ofstream f(d + "/script.py");
    f << "import numpy as np, sys\n"
      << "sys.path.insert(0, '" << TAVO_TEST_DATA_DIR << "')\n"
      << "_dir = sys.argv[1]\n"
      << "ins = [np.fromfile(_dir + '/in%d.bin' % i, dtype=np.float32) for i in range("
      << ins.size() << ")]\n"
      << body << "\n"
      << "np.asarray(out, dtype=np.float64).ravel().tofile(_dir + '/out.bin')\n";
  }
  const std::string cmd = std::string(TAVO_PYTHON) + " " + d + "/script.py " + d;
  std::vector<double> out;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(d + "/out.bin", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    out.resize(bytes.size() / sizeof(double));
    if (!out.empty())
      std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
  }
  std::error_code ec;
  std::filesystem::remove_all(d, ec);
  return out;
}

} // namespace dorixtest

#endif
