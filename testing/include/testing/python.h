// Python oracles: scripts run by Debian's interpreter (the one that sees numpy
// and scipy), and a numpy reference on float32 arrays.
#ifndef TESTING_PYTHON_H
#define TESTING_PYTHON_H

#include <cstring>
#include <string>
#include <vector>

#include "testing/externals.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace tavotest {

// The interpreter on a script file with its arguments.
inline RunResult runPython(const std::string &scriptPath, const std::vector<std::string> &args = {})
{
  std::vector<std::string> argv{pythonPath(), scriptPath};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

// The interpreter on code given as text (`python3 -c`).
inline RunResult runPythonCode(const std::string &code, const std::vector<std::string> &args = {})
{
  std::vector<std::string> argv{pythonPath(), "-c", code};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

// The script sees `np`, the inputs as float32 arrays `ins[0]`, `ins[1]`, ...
// and must assign `out` (anything np.asarray turns into numbers). Empty on
// failure.
inline std::vector<double> numpy(const std::string &body,
                                 const std::vector<std::vector<float>> &ins)
{
  TempFolder dir;
  if (dir.path().empty())
    return {};
  for (size_t i = 0; i < ins.size(); ++i) {
    const auto *p = reinterpret_cast<const unsigned char *>(ins[i].data());
    writeFile(dir.file("in" + std::to_string(i) + ".bin"),
              std::vector<unsigned char>(p, p + ins[i].size() * sizeof(float)));
  }
  writeFile(dir.file("script.py"),
            "import numpy as np, sys\n"
            "_dir = sys.argv[1]\n"
            "ins = [np.fromfile(_dir + '/in%d.bin' % i, dtype=np.float32) for i in range(" +
                std::to_string(ins.size()) + ")]\n" + body +
                "\n"
                "np.asarray(out, dtype=np.float64).ravel().tofile(_dir + '/out.bin')\n");
  std::vector<double> out;
  if (runPython(dir.file("script.py"), {dir.path()}).status == 0) {
    const std::string bytes = readFile(dir.file("out.bin"));
    out.resize(bytes.size() / sizeof(double));
    for (size_t i = 0; i < out.size(); ++i)
      std::memcpy(&out[i], bytes.data() + i * sizeof(double), sizeof(double));
  }
  return out;
}

} // namespace tavotest

#endif
