// Preloaded into a writer under test: kills the process (SIGKILL, no chance
// to clean up) at its Nth write into a folder, or at its first sync of a file
// there, as a crash or a power cut would stop it. A stream's own writes do not
// pass through write() here, so its fwrite, fwrite_unlocked, fputs and fprintf count as writes too.
//   WRITER_CRASH_DIR  the folder (its real path)
//   WRITER_CRASH_AT   "write:N" or "sync"
#include <dlfcn.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> writes{0};

// Whether the descriptor is a file in the folder (an unnamed one included:
// its link reads "<folder>/#<inode> (deleted)").
bool inFolder(int fd)
{
  const char *dir = std::getenv("WRITER_CRASH_DIR");
  if (!dir || !*dir)
    return false;
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0)
    return false;
  target[n] = 0;
  const size_t len = std::strlen(dir);
  return std::strncmp(target, dir, len) == 0 && (target[len] == '/' || target[len] == 0);
}

void maybeKill(int fd, bool sync)
{
  const char *at = std::getenv("WRITER_CRASH_AT");
  if (!at || !inFolder(fd))
    return;
  if (sync ? std::strcmp(at, "sync") == 0
           : std::strncmp(at, "write:", 6) == 0 && ++writes >= std::atol(at + 6))
    kill(getpid(), SIGKILL);
}

template <typename F> F next(const char *name)
{
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Exported whatever the build's default visibility.
#define SHIM_EXPORT __attribute__((visibility("default")))

extern "C" {

SHIM_EXPORT ssize_t write(int fd, const void *data, size_t size)
{
  static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
  maybeKill(fd, false);
  return real(fd, data, size);
}

SHIM_EXPORT ssize_t pwrite(int fd, const void *data, size_t size, off_t at)
{
  static auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
  maybeKill(fd, false);
  return real(fd, data, size, at);
}

SHIM_EXPORT ssize_t pwrite64(int fd, const void *data, size_t size, off_t at)
{
  static auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
  maybeKill(fd, false);
  return real(fd, data, size, at);
}

SHIM_EXPORT ssize_t writev(int fd, const struct iovec *iov, int count)
{
  static auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
  maybeKill(fd, false);
  return real(fd, iov, count);
}

SHIM_EXPORT int fsync(int fd)
{
  static auto real = next<int (*)(int)>("fsync");
  maybeKill(fd, true);
  return real(fd);
}

SHIM_EXPORT int fdatasync(int fd)
{
  static auto real = next<int (*)(int)>("fdatasync");
  maybeKill(fd, true);
  return real(fd);
}

SHIM_EXPORT size_t fwrite(const void *data, size_t size, size_t count, FILE *f)
{
  static auto real = next<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite");
  maybeKill(fileno(f), false);
  return real(data, size, count, f);
}

SHIM_EXPORT size_t fwrite_unlocked(const void *data, size_t size, size_t count, FILE *f)
{
  static auto real = next<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite_unlocked");
  maybeKill(fileno(f), false);
  return real(data, size, count, f);
}

SHIM_EXPORT int fputs(const char *text, FILE *f)
{
  static auto real = next<int (*)(const char *, FILE *)>("fputs");
  maybeKill(fileno(f), false);
  return real(text, f);
}

SHIM_EXPORT int fprintf(FILE *f, const char *format, ...)
{
  maybeKill(fileno(f), false);
  va_list args;
  va_start(args, format);
  const int n = vfprintf(f, format, args);
  va_end(args);
  return n;
}
}
