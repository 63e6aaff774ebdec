// A temporary folder of its own for each test, under ::testing::TempDir(),
// removed with everything in it when the helper goes; and whole-file helpers.
#ifndef TESTING_TEMPDIR_H
#define TESTING_TEMPDIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tavotest {

class TempFolder {
public:
  TempFolder()
  {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/')
      base += '/';
    std::string tmpl = base + "tavo_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
      path_ = buf.data();
  }
  ~TempFolder()
  {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  // The folder, without a trailing slash; empty when it could not be made.
  const std::string &path() const { return path_; }
  // The full path of `name` inside the folder.
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline bool writeFile(const std::string &path, const std::string &text)
{
  std::ofstream f(path, std::ios::binary);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(f);
}

inline bool writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::vector<unsigned char> readBytes(const std::string &path)
{
  const std::string s = readFile(path);
  return std::vector<unsigned char>(s.begin(), s.end());
}

} // namespace tavotest

#endif
