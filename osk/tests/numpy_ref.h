// Runs a short numpy script on float32 arrays and reads its result back.
#ifndef OSK_TESTS_NUMPY_REF_H
#define OSK_TESTS_NUMPY_REF_H

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace numpyref {

// The script sees `np`, the inputs as float32 arrays `ins[0]`, `ins[1]`, ...
// and must assign `out` (anything np.asarray turns into numbers).
inline std::vector<double> run(const std::string &body, const std::vector<std::vector<float>> &ins)
{
  char dir[] = "/tmp/osk_numpy_XXXXXX";
  if (!mkdtemp(dir))
    return {};
  const std::string d = dir;
  for (size_t i = 0; i < ins.size(); ++i) {
    std::ofstream f(d + "/in" + std::to_string(i) + ".bin", std::ios::binary);
    f.write(reinterpret_cast<const char *>(ins[i].data()),
            static_cast<std::streamsize>(ins[i].size() * sizeof(float)));
  }
  {
    std::ofstream f(d + "/script.py");
    f << "import numpy as np, sys\n"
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
    for (size_t i = 0; i < out.size(); ++i)
      std::memcpy(&out[i], bytes.data() + i * sizeof(double), sizeof(double));
  }
  std::error_code ec;
  std::filesystem::remove_all(d, ec);
  return out;
}

} // namespace numpyref

#endif
