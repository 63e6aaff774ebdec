#include "safefile/safefile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {
namespace {

// Plain storage: a thread_local with a destructor registers it at the
// thread's first use, allocating (and glibc stops the process when that
// fails). The reasons are the system's short texts.
constexpr std::size_t kReasonSize = 256;
thread_local char tlsReason[kReasonSize] = "";
thread_local int tlsErrno = 0;

// Copies reason whole, or cut at a character's start to fit.
void keepReason(const std::string &reason)
{
  std::size_t n = std::min(reason.size(), kReasonSize - 1);
  if (n < reason.size())
    while (n > 0 && (static_cast<unsigned char>(reason[n]) & 0xC0) == 0x80)
      --n;
  std::memcpy(tlsReason, reason.data(), n);
  tlsReason[n] = 0;
}
std::atomic<bool> namedOnly{false};

// ".XXXXXXXX.part": short and fixed, so that a destination whose name is as
// long as the folder takes can still be written.
constexpr std::size_t kRandomChars = 8;
constexpr char kSuffix[] = ".part";
constexpr std::size_t kPartNameLength = 1 + kRandomChars + sizeof kSuffix - 1;

bool isNameChar(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A fresh part name; a name taken already is tried again by the caller.
std::string partName()
{
  static const char chars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::uint64_t state = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(t.tv_nsec) ^
           (static_cast<std::uint64_t>(t.tv_sec) << 20);
  }();
  // splitmix64: each call a new, well-mixed value.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull + counter.fetch_add(1));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  std::string name(kPartNameLength, '.');
  for (std::size_t i = 1; i <= kRandomChars; ++i, z /= 62)
    name[i] = chars[z % 62];
  std::memcpy(&name[1 + kRandomChars], kSuffix, sizeof kSuffix - 1);
  return name;
}

// An unnamed file is given a name through its /proc link.
bool procLinks()
{
  static const bool ok = access("/proc/self/fd", X_OK) == 0;
  return ok;
}

const char *kindOf(mode_t mode)
{
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a regular file";
}

// The file a destination names: itself, or the regular file a link leads to
// (so that the link stays).
std::string resolve(const std::string &path)
{
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real))
      return real;
  }
  return path;
}

} // namespace

bool isPartName(const char *name)
{
  if (!name || std::strlen(name) != kPartNameLength || name[0] != '.')
    return false;
  for (std::size_t i = 1; i <= kRandomChars; ++i)
    if (!isNameChar(name[i]))
      return false;
  return std::strcmp(name + 1 + kRandomChars, kSuffix) == 0;
}

void setNamedPartsOnly(bool on)
{
  namedOnly = on;
}

namespace {

// Why the destination cannot be replaced (with its system error number, or 0
// for a destination of the wrong kind), or "".
std::string refusal(const std::string &path, int &err)
{
  auto failure = [&err](int e) {
    err = e;
    return std::string(std::strerror(e));
  };
  err = 0;
  if (path.empty())
    return failure(ENOENT);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      // A dangling link or a missing file: the folder must be there.
      const size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      if (stat(folder.c_str(), &st) != 0)
        return failure(errno);
      if (!S_ISDIR(st.st_mode))
        return failure(ENOTDIR);
      return "";
    }
    return failure(errno);
  }
  if (S_ISDIR(st.st_mode))
    return failure(EISDIR);
  if (!S_ISREG(st.st_mode))
    return std::string(kindOf(st.st_mode)) + ", not a regular file";
  // A file this process could not open for writing is not replaced either
  // (the kernel's own check: root passes as it would there).
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return failure(errno);
  return "";
}

} // namespace

std::string checkDestination(const std::string &path)
{
  int err = 0;
  return refusal(path, err);
}

File::~File()
{
  abandon();
}

bool File::open(const std::string &path)
{
  abandon();
  reason_.clear();
  path_ = path;
  int err = 0;
  const std::string why = refusal(path, err);
  if (!why.empty()) {
    if (err != 0)
      fail(err); // the same text, its number kept for writers that report by code
    else
      fail(why);
    return false;
  }
  target_ = resolve(path);
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target_.substr(0, slash);
  name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0) {
    fail(errno);
    return false;
  }
  struct stat st;
  replacing_ = fstatat(dir_, name_.c_str(), &st, 0) == 0;
  // A new file takes 0666 less the umask from the kernel; a replacement is
  // made private and given the old file's mode once its owner is set.
  if (!makePart(replacing_ ? 0600 : 0666)) {
    abandon();
    return false;
  }
  if (replacing_) {
    // The old file's mode while the part is this process's own, then its
    // owner and group where this process may give them, else its group alone.
    // A change of owner clears set-id bits: they are given again where the
    // new owner's file still lets this process do so.
    const mode_t mode = st.st_mode & 07777;
    if (fchmod(fd_, mode) != 0) {
      fail(errno);
      abandon();
      return false;
    }
    if (fchown(fd_, st.st_uid, st.st_gid) == 0 || fchown(fd_, (uid_t)-1, st.st_gid) == 0) {
      if (mode & (S_ISUID | S_ISGID))
        (void)fchmod(fd_, mode);
    }
    errno = 0; // an owner not ours to give: the new file is this process's own
  }
  return true;
}

bool File::makePart(mode_t mode)
{
  if (!namedOnly && procLinks()) {
    fd_ = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      unnamed_ = true;
      part_ = "/proc/self/fd/" + std::to_string(fd_);
      return true;
    }
    // Filesystems without unnamed files (EOPNOTSUPP, EISDIR on old kernels,
    // EINVAL...) take a named one; a real trouble fails that one too.
  }
  unnamed_ = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    partName_ = partName();
    fd_ = openat(dir_, partName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0 || errno != EEXIST)
      break;
  }
  if (fd_ < 0) {
    fail(errno);
    partName_.clear();
    return false;
  }
  const size_t slash = target_.rfind('/');
  part_ = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + partName_;
  return true;
}

// The stream's writes go to the descriptor through these, so that the
// system's reason of a failed write is kept (a stream keeps only a flag).
ssize_t File::cookieWrite(void *cookie, const char *data, std::size_t size)
{
  File *f = static_cast<File *>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(f->fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      f->fail(errno);
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int File::cookieSeek(void *cookie, off64_t *offset, int whence)
{
  const off64_t at = lseek64(static_cast<File *>(cookie)->fd_, *offset, whence);
  if (at < 0)
    return -1;
  *offset = at;
  return 0;
}

int File::cookieClose(void *cookie)
{
  File *f = static_cast<File *>(cookie);
  const int r = ::close(f->fd_);
  f->fd_ = -1;
  return r;
}

std::FILE *File::stream()
{
  if (stream_ || fd_ < 0)
    return stream_;
  cookie_io_functions_t io{nullptr, &File::cookieWrite, &File::cookieSeek, &File::cookieClose};
  stream_ = fopencookie(this, "w", io);
  if (!stream_) {
    fail(errno);
    return nullptr;
  }
  setvbuf(stream_, nullptr, _IOFBF, 1 << 16); // few system calls for many short lines
  return stream_;
}

bool File::write(const void *data, std::size_t size)
{
  if (fd_ < 0 || failed())
    return false;
  if (stream_) {
    if (size > 0 && std::fwrite(data, 1, size, stream_) != size) {
      fail(errno ? errno : EIO);
      return false;
    }
    return true;
  }
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail(errno);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void File::fail(int errnum)
{
  const bool first = reason_.empty();
  fail(std::string(std::strerror(errnum ? errnum : EIO)));
  if (first)
    tlsErrno = errnum ? errnum : EIO;
}

void File::fail(const std::string &reason)
{
  if (!reason_.empty())
    return;
  reason_ = reason.empty() ? std::string(std::strerror(EIO)) : reason;
  keepReason(reason_);
  tlsErrno = 0;
}

// Closes the part file (the stream with it): false with the reason set.
bool File::closePart()
{
  errno = 0;
  const int closed = stream_ ? std::fclose(stream_) : ::close(fd_);
  const int closeErr = errno ? errno : EIO;
  stream_ = nullptr;
  fd_ = -1;
  if (closed != 0 && !failed())
    fail(closeErr);
  return !failed();
}

bool File::commit()
{
  if (fd_ < 0) {
    if (!failed())
      fail(EBADF);
    return false;
  }
  if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_)))
    fail(EIO); // the write that failed said why already

  // Only a file that replaces another waits for the disk: the old contents
  // are gone once the rename is, so the new ones must be there first. A new
  // file has nothing to lose. Filesystems that cannot sync (EINVAL) keep
  // what was written.
  auto sync = [this] {
    if (!failed() && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
      fail(errno);
    return !failed();
  };
  if (replacing_)
    sync();
  bool atName = false; // the part file holds the destination's name already
  if (!failed() && unnamed_) {
    if (!replacing_) {
      if (linkat(AT_FDCWD, part_.c_str(), dir_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        atName = true;
      else if (errno != EEXIST)
        fail(errno);
      else
        sync(); // a file came at the name meanwhile: it is replaced after all
    }
    for (int attempt = 0; !atName && !failed() && partName_.empty() && attempt < 100; ++attempt) {
      std::string name = partName();
      if (linkat(AT_FDCWD, part_.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        partName_ = name;
      else if (errno != EEXIST)
        fail(errno);
    }
    if (!atName && partName_.empty())
      fail(EEXIST);
  }
  if (!closePart() && atName)
    unlinkat(dir_, name_.c_str(), 0); // new, and not known to be whole
  if (!failed() && !atName) {
    if (renameat(dir_, partName_.c_str(), dir_, name_.c_str()) != 0)
      fail(errno);
    else
      partName_.clear();
  }
  const bool ok = !failed();
  abandon();
  return ok;
}

void File::closeQuietly()
{
  if (stream_)
    std::fclose(stream_);
  else if (fd_ >= 0)
    ::close(fd_);
  stream_ = nullptr;
  fd_ = -1;
}

void File::abandon()
{
  closeQuietly();
  if (!partName_.empty() && dir_ >= 0)
    unlinkat(dir_, partName_.c_str(), 0);
  if (dir_ >= 0)
    ::close(dir_);
  dir_ = -1;
  part_.clear();
  partName_.clear();
  unnamed_ = false;
}

std::string File::message() const
{
  return "cannot write '" + path_ + "': " + (reason_.empty() ? "unknown reason" : reason_);
}

bool writeFile(const std::string &path, const void *data, std::size_t size, std::string *reason)
{
  File f;
  const bool ok = f.open(path) && f.write(data, size) && f.commit();
  if (!ok && reason)
    *reason = f.reason();
  return ok;
}

const char *lastReason()
{
  return tlsReason;
}

int lastErrno()
{
  return tlsErrno;
}

void clearLastReason()
{
  tlsReason[0] = 0;
  tlsErrno = 0;
}

} // namespace safefile
