// A scratch folder of a benchmark's own under /tmp, made on first use and
// removed with everything in it at exit.
#ifndef BENCH_SCRATCH_H
#define BENCH_SCRATCH_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

inline const std::string &scratchFolder(const std::string &prefix)
{
  struct Scratch {
    std::string path;
    explicit Scratch(const std::string &p)
    {
      std::string tmpl = "/tmp/" + p + "_XXXXXX";
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back('\0');
      if (mkdtemp(buf.data()))
        path = buf.data();
    }
    ~Scratch()
    {
      if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    }
  };
  static Scratch dir(prefix);
  return dir.path;
}

} // namespace bench

#endif
