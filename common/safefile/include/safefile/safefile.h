// Files written beside their destination ("<path>.partXXXXXX") and renamed
// over it only after a complete, checked write (flushed, synced, closed), so
// that a failed write leaves the old file as it was. A destination that is
// not a regular file (a FIFO, a device, a folder, a socket) is refused before
// anything is opened; the destination itself is never opened, and the part
// file is made with mkstemp, so nothing here waits on another process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace safefile {

// Why the destination cannot be replaced, or "" when it can (missing, or a
// regular file, through links).
std::string checkDestination(const std::string &path);

class File {
public:
  File() = default;
  ~File(); // an uncommitted part file is removed
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // Checks the destination and makes the part file beside it (the old file's
  // permissions, or 0666 less the umask): false with reason() set.
  bool open(const std::string &path);
  bool isOpen() const { return fd_ >= 0; }
  // The part file's descriptor, for writers of their own (libsndfile's
  // sf_open_fd without closing it): their failures go to fail().
  int fd() const { return fd_; }
  // The part file as a buffered stream (made once); null with reason() set.
  std::FILE *stream();
  // Appends bytes (through the stream when there is one): false on failure.
  bool write(const void *data, std::size_t size);
  bool write(const std::string &text) { return write(text.data(), text.size()); }
  // Marks the write failed with a system error number, or with a text.
  void fail(int errnum);
  void fail(const std::string &reason);
  bool failed() const { return !reason_.empty(); }

  // Flushes, syncs and closes the part file and renames it over the
  // destination: true; on any failure (or an earlier one) removes it: false
  // with reason() set and the destination untouched.
  bool commit();
  // Removes the part file; the destination is untouched.
  void abandon();

  const std::string &path() const { return path_; }
  const std::string &partPath() const { return part_; }
  // The system's reason of the failure ("No space left on device"), or "".
  const std::string &reason() const { return reason_; }
  // "cannot write '<path>': <reason>".
  std::string message() const;

private:
  static ssize_t cookieWrite(void *cookie, const char *data, std::size_t size);
  static int cookieSeek(void *cookie, off64_t *offset, int whence);
  static int cookieClose(void *cookie);
  void closeQuietly();
  std::string path_, target_, part_, reason_;
  int fd_ = -1;
  std::FILE *stream_ = nullptr;
};

// The whole file at once: true, or false with *reason (when given) set.
bool writeFile(const std::string &path, const void *data, std::size_t size,
               std::string *reason = nullptr);
inline bool writeFile(const std::string &path, const std::string &text,
                      std::string *reason = nullptr)
{
  return writeFile(path, text.data(), text.size(), reason);
}

// The reason of the last failure of a File on this thread, for writers that
// report by code only; "" after clearLastReason() or when nothing failed since.
const std::string &lastReason();
// Its system error number, or 0 (a destination of the wrong kind, or none).
int lastErrno();
void clearLastReason();

} // namespace safefile
