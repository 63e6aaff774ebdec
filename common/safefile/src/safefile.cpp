#include "safefile/safefile.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {
namespace {

thread_local std::string tlsReason;
thread_local int tlsErrno = 0;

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

// New files get 0666 less the process's umask, read without changing it.
mode_t newFileMode()
{
  mode_t mask = 022;
  if (std::FILE *f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
        break;
      }
    std::fclose(f);
  }
  return 0666 & ~mask;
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

std::string checkDestination(const std::string &path)
{
  if (path.empty())
    return std::strerror(ENOENT);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      // A dangling link or a missing file: the folder must be there.
      const size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      if (stat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
      if (!S_ISDIR(st.st_mode))
        return std::strerror(ENOTDIR);
      return "";
    }
    return std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode))
    return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode))
    return std::string(kindOf(st.st_mode)) + ", not a regular file";
  return "";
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
  const std::string why = checkDestination(path);
  if (!why.empty()) {
    fail(why);
    return false;
  }
  target_ = resolve(path);
  struct stat st;
  const mode_t mode = stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
  part_ = target_ + ".partXXXXXX";
  fd_ = mkstemp(&part_[0]);
  if (fd_ < 0) {
    const int e = errno;
    part_.clear();
    fail(e);
    return false;
  }
  if (fchmod(fd_, mode) != 0) {
    fail(errno);
    abandon();
    return false;
  }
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
  tlsReason = reason_;
  tlsErrno = 0;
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

  // Filesystems that cannot sync (EINVAL) keep what was written.
  if (!failed() && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
    fail(errno);
  errno = 0;
  const int closed = stream_ ? std::fclose(stream_) : ::close(fd_);
  const int closeErr = errno ? errno : EIO;
  stream_ = nullptr;
  fd_ = -1;
  if (closed != 0 && !failed())
    fail(closeErr);
  if (!failed() && std::rename(part_.c_str(), target_.c_str()) != 0)
    fail(errno);
  if (failed()) {
    unlink(part_.c_str());
    part_.clear();
    return false;
  }
  part_.clear();
  return true;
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
  if (!part_.empty())
    unlink(part_.c_str());
  part_.clear();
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

const std::string &lastReason()
{
  return tlsReason;
}

int lastErrno()
{
  return tlsErrno;
}

void clearLastReason()
{
  tlsReason.clear();
  tlsErrno = 0;
}

} // namespace safefile
