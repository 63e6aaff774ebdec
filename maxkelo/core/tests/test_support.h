// Small helpers shared by the container core tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelotest {

// A fresh directory under /tmp, removed with its files when the object goes.
class TempDir {
public:
  TempDir()
  {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelocore-XXXXXX";
    const char *p = mkdtemp(tmpl);
    path_ = p ? p : "/tmp";
  }
  ~TempDir()
  {
    // When mkdtemp failed, path_ is /tmp itself, which must not be removed.
    if (path_ != "/tmp") {
      std::string cmd = "rm -rf '" + path_ + "'";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
  }
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Runs a command and returns its standard output; rc receives the exit status.
inline std::string runCommand(const std::string &cmd, int *rc = nullptr)
{
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) {
    if (rc)
      *rc = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  int status = pclose(p);
  // This is the wait status from pclose: 0 means success, but a nonzero exit code has to be
  // extracted with WEXITSTATUS.
  if (rc)
    *rc = status;
  return out;
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
inline std::vector<std::string> splitLines(const std::string &text)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline bool writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short write, and its result counts because buffered bytes may fail
  // only then.
  return fclose(f) == 0 && ok;
}

// A file that cannot be opened gives the same empty result as an empty file.
inline std::vector<unsigned char> readFile(const std::string &path)
{
  std::vector<unsigned char> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return bytes;
  // An int, so that byte 255 stays distinct from EOF.
  int c;
  while ((c = fgetc(f)) != EOF)
    bytes.push_back(static_cast<unsigned char>(c));
  fclose(f);
  return bytes;
}

} // namespace kelotest
