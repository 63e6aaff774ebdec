// Helpers shared by the fuzz harnesses: the input as a file of this process,
// and the input cut at its first line end.
#ifndef FUZZ_FUZZ_COMMON_H
#define FUZZ_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace tavofuzz {

// One file per process, rewritten with each input, removed at exit; its name
// ends in suffix (an extension, say).
class InputFile {
public:
  explicit InputFile(const std::string &suffix = std::string())
  {
    const char *dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/tavofuzz_XXXXXX" + suffix;
    path_.assign(tmpl.begin(), tmpl.end());
    path_.push_back('\0');
    const int fd = mkstemps(&path_[0], (int)suffix.size());
    if (fd >= 0)
      close(fd);
    path_.pop_back();
  }
  ~InputFile() { std::remove(path_.c_str()); }

  const std::string &write(const uint8_t *data, size_t size)
  {
    if (FILE *f = std::fopen(path_.c_str(), "wb")) {
      if (size)
        std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    return path_;
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

inline InputFile &inputFile()
{
  static InputFile f;
  return f;
}

// The text before the first '\n' (without it) and the bytes after it; no line
// end: all of it is the head.
struct Split {
  std::string head;
  const uint8_t *rest;
  size_t restSize;
};

inline Split splitFirstLine(const uint8_t *data, size_t size)
{
  size_t i = 0;
  while (i < size && data[i] != '\n')
    ++i;
  Split s{std::string(reinterpret_cast<const char *>(data), i), data + size, 0};
  if (i < size) {
    s.rest = data + i + 1;
    s.restSize = size - i - 1;
  }
  return s;
}

// Aborts with a message: a property the harness checks does not hold.
#define TAVOFUZZ_CHECK(cond)                                                                       \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);       \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

} // namespace tavofuzz

#endif
