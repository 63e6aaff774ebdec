// Files written whole or not at all. The new contents go to a part file in
// the destination's folder that no one can see while it is written (on Linux
// an unnamed O_TMPFILE file; a short hidden name, isPartName(), where the
// filesystem refuses those), and take the destination's name only after a
// complete, checked write. A new file is linked straight to its name; an old
// one is first synced, then replaced by one rename, so that a failed write or
// a crash leaves the old file as it was. A destination that is not a regular
// file (a FIFO, a device, a folder, a socket) or that this process may not
// write is refused before anything is made; the destination itself is never
// opened, so nothing here waits on another process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace safefile {

// Why the destination cannot be replaced, or "" when it can (missing, or a
// regular file, through links, that this process may write).
std::string checkDestination(const std::string &path);

// Whether a folder entry is a part file of ours (a write not yet complete, or
// one a crash stopped): folder readers skip it.
bool isPartName(const char *name);

class File {
public:
  File() = default;
  ~File(); // an uncommitted part file is removed
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // Checks the destination and makes the part file in its folder (the old
  // file's permissions and owner, or 0666 less the umask): false with
  // reason() set. A link to a regular file stays a link (its target is
  // replaced); a dangling link is itself replaced, nothing being made where
  // it points.
  bool open(const std::string &path);
  bool isOpen() const { return fd_ >= 0; }
  // The part file's descriptor (open for reading too), for writers of their
  // own (libsndfile's sf_open_fd without closing it): their failures go to
  // fail().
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

  // Flushes the part file (syncs it when it replaces a file), closes it and
  // gives it the destination's name: true; on any failure (or an earlier one)
  // removes it: false with reason() set and the destination untouched.
  bool commit();
  // Removes the part file; the destination is untouched.
  void abandon();

  const std::string &path() const { return path_; }
  // A name by which the part file can be opened again for writing (for
  // libraries that open files by name).
  const std::string &partPath() const { return part_; }
  // The system's reason of the failure ("No space left on device"), or "".
  const std::string &reason() const { return reason_; }
  // "cannot write '<path>': <reason>".
  std::string message() const;

private:
  static ssize_t cookieWrite(void *cookie, const char *data, std::size_t size);
  static int cookieSeek(void *cookie, off64_t *offset, int whence);
  static int cookieClose(void *cookie);
  bool makePart(mode_t mode);
  bool closePart();
  void closeQuietly();
  std::string path_, target_, name_, part_, partName_, reason_;
  int fd_ = -1, dir_ = -1;
  bool unnamed_ = false, replacing_ = false;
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
// Cut to 255 bytes (at a character's start).
const char *lastReason();
// Its system error number, or 0 (a destination of the wrong kind, or none).
int lastErrno();
void clearLastReason();

// For tests: every part file named, as on a filesystem without unnamed files.
void setNamedPartsOnly(bool on);

} // namespace safefile
