// The part file beside the destination: a complete write replaces the old
// file, any failure keeps it byte for byte, and a destination that is not a
// regular file (or not writable) is refused without being opened.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "safefile/safefile.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

// The syncs this process asks for, counted on their way to the system.
std::atomic<int> syncs{0};

extern "C" int fsync(int fd)
{
  ++syncs;
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int fdatasync(int fd)
{
  ++syncs;
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return real(fd);
}

namespace {

using tavotest::readFile;
using tavotest::TempFolder;

// Files in the folder other than the given ones (part files left behind).
int strayFiles(const TempFolder &dir, std::initializer_list<std::string> keep)
{
  int n = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
    bool kept = false;
    for (const std::string &k : keep)
      kept = kept || e.path().filename() == k;
    n += kept ? 0 : 1;
  }
  return n;
}

// Runs `body` in a child process (exit status its result, 0 is success); a
// child still running after the hang bound (tavotest::hangBound, stretched to
// the build and the load) is killed and counts as hung.
int inChild(const std::function<int()> &body)
{
  const pid_t pid = fork();
  if (pid == 0)
    _exit(body());
  int status = 0;
  if (tavotest::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Runs `body` as inChild does, in a child that makes named part files only
// when `named`, without the capabilities that override file modes in its
// effective set (it meets the modes as an ordinary user does; 10 when they
// cannot be dropped).
int inChildWithoutModeOverrides(bool named, const std::function<int()> &body)
{
  return inChild([&] {
    safefile::setNamedPartsOnly(named);
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &head, data);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      data[cap / 32].effective &= ~(1u << (cap % 32));
    if (syscall(SYS_capset, &head, data) != 0)
      return 10;
    return body();
  });
}

TEST(SafeFile, WritesANewFileAndReplacesAnOldOne)
{
  TempFolder dir;
  const std::string p = dir.file("a.txt");
  ASSERT_TRUE(safefile::writeFile(p, "first\n"));
  EXPECT_EQ(readFile(p), "first\n");
  chmod(p.c_str(), 0600);
  safefile::File f;
  ASSERT_TRUE(f.open(p));
  ASSERT_NE(f.stream(), nullptr);
  std::fputs("second ", f.stream());
  ASSERT_TRUE(f.write(std::string("line\n")));
  EXPECT_EQ(readFile(p), "first\n") << "the old file stays until the commit";
  ASSERT_TRUE(f.commit()) << f.reason();
  EXPECT_EQ(readFile(p), "second line\n");
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the old file's permissions are kept";
  EXPECT_EQ(strayFiles(dir, {"a.txt"}), 0);
  if (geteuid() == 0) {
    // Root gives the new file the old one's owner.
    ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(safefile::writeFile(p, "third\n"));
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST(SafeFile, AnAbandonedOrFailedWriteKeepsTheOldFile)
{
  TempFolder dir;
  const std::string p = dir.file("a.txt");
  ASSERT_TRUE(tavotest::writeFile(p, "old"));
  {
    safefile::File f;
    ASSERT_TRUE(f.open(p));
    f.write(std::string("new"));
  } // not committed
  EXPECT_EQ(readFile(p), "old");
  safefile::File g;
  ASSERT_TRUE(g.open(p));
  g.write(std::string("new"));
  g.fail(ENOSPC);
  EXPECT_FALSE(g.commit());
  EXPECT_EQ(g.reason(), std::strerror(ENOSPC));
  EXPECT_NE(g.message().find(p), std::string::npos);
  EXPECT_EQ(readFile(p), "old");
  EXPECT_EQ(strayFiles(dir, {"a.txt"}), 0);
}

// RLIMIT_FSIZE with SIGXFSZ ignored: a write past the bound fails (EFBIG).
TEST(SafeFile, AFileTooLargeForTheSystemKeepsTheOldFileAndSaysWhy)
{
  TempFolder dir;
  const std::string p = dir.file("a.bin");
  ASSERT_TRUE(tavotest::writeFile(p, "old contents"));
  const std::string big(1 << 20, 'x');
  for (bool stream : {false, true}) {
    const int r = inChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        return 10;
      safefile::clearLastReason();
      safefile::File f;
      if (!f.open(p))
        return 11;
      if (stream) {
        std::fwrite(big.data(), 1, big.size(), f.stream());
      } else if (f.write(big)) {
        return 12;
      }
      if (f.commit())
        return 13;
      if (f.reason() != std::strerror(EFBIG) || safefile::lastReason() != f.reason())
        return 14;
      return 0;
    });
    EXPECT_EQ(r, 0) << (stream ? "through the stream" : "through the descriptor");
    EXPECT_EQ(readFile(p), "old contents");
    EXPECT_EQ(strayFiles(dir, {"a.bin"}), 0);
  }
}

TEST(SafeFile, RefusesAFifoADeviceAndAFolderAtOnce)
{
  TempFolder dir;
  const std::string fifo = dir.file("pipe"), folder = dir.file("sub");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct Case {
    std::string path, reason;
  } cases[] = {{fifo, "a FIFO, not a regular file"},
               {"/dev/null", "a device, not a regular file"},
               {folder, std::strerror(EISDIR)},
               {dir.file("none/a.txt"), std::strerror(ENOENT)}};
  for (const Case &c : cases) {
    // Opening the FIFO would wait for a reader: the child would hang.
    const int r = inChild([&] {
      safefile::File f;
      if (f.open(c.path) || f.reason() != c.reason)
        return 1;
      return safefile::writeFile(c.path, "x") ? 2 : 0;
    });
    EXPECT_EQ(r, 0) << c.path;
  }
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(strayFiles(dir, {"pipe", "sub"}), 0);
}

TEST(SafeFile, ALinkStaysALinkToTheNewFile)
{
  TempFolder dir;
  const std::string target = dir.file("target.txt"), link = dir.file("link.txt");
  ASSERT_TRUE(tavotest::writeFile(target, "old"));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(safefile::writeFile(link, "new"));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(target), "new");

  // A relative link in a folder that may not be written: the part file is
  // made in the target's folder, where the target is replaced.
  const std::string shut = dir.file("shut"), there = dir.file("there");
  ASSERT_EQ(mkdir(shut.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(there.c_str(), 0755), 0);
  ASSERT_TRUE(tavotest::writeFile(there + "/t.txt", "old"));
  ASSERT_EQ(symlink("../there/t.txt", (shut + "/l.txt").c_str()), 0);
  ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
  for (bool named : {false, true}) {
    const int r = inChildWithoutModeOverrides(named, [&] {
      std::string why;
      return safefile::writeFile(shut + "/l.txt", named ? "named" : "unnamed", &why) ? 0 : 1;
    });
    EXPECT_EQ(r, 0) << (named ? "named" : "unnamed");
  }
  chmod(shut.c_str(), 0755);
  EXPECT_EQ(readFile(there + "/t.txt"), "named");
  ASSERT_EQ(lstat((shut + "/l.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  for (const std::string &folder : {shut, there})
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << folder;
}

// A link to what may not be replaced is refused like its target, a looping
// link with the system's reason; a dangling link is replaced by the file
// (nothing is written where it points). Nothing is opened, so nothing waits.
TEST(SafeFile, LinksToAFifoOrAFolderOrInALoopAreRefusedADanglingOneReplaced)
{
  TempFolder dir;
  const std::string fifo = dir.file("pipe"), folder = dir.file("sub");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string toFifo = dir.file("to-fifo"), toFolder = dir.file("to-folder"),
                    loopA = dir.file("loop-a"), loopB = dir.file("loop-b"),
                    dangling = dir.file("dangling"), nowhere = dir.file("nowhere");
  ASSERT_EQ(symlink(fifo.c_str(), toFifo.c_str()), 0);
  ASSERT_EQ(symlink(folder.c_str(), toFolder.c_str()), 0);
  ASSERT_EQ(symlink(loopB.c_str(), loopA.c_str()), 0);
  ASSERT_EQ(symlink(loopA.c_str(), loopB.c_str()), 0);
  ASSERT_EQ(symlink(nowhere.c_str(), dangling.c_str()), 0);
  struct Case {
    std::string path, reason;
  } cases[] = {{toFifo, "a FIFO, not a regular file"},
               {toFolder, std::strerror(EISDIR)},
               {loopA, std::strerror(ELOOP)},
               {dangling, ""}};
  for (const Case &c : cases) {
    const int r = inChild([&] {
      std::string why;
      const bool written = safefile::writeFile(c.path, "new", &why);
      return written == c.reason.empty() && why == c.reason ? 0 : 1;
    });
    EXPECT_EQ(r, 0) << c.path;
  }
  struct stat st;
  ASSERT_EQ(lstat(toFifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readFile(dangling), "new");
  EXPECT_NE(lstat(nowhere.c_str(), &st), 0);
  EXPECT_EQ(
      strayFiles(dir, {"pipe", "sub", "to-fifo", "to-folder", "loop-a", "loop-b", "dangling"}), 0);
}

// Both kinds of part file: unnamed where the filesystem makes them, named
// (the fallback) otherwise. While the write runs the folder shows no more
// than the old file (the named part aside, which folder readers skip); a new
// file does not wait for the disk, a replaced one does, once.
TEST(SafeFile, ANewFileIsNotSyncedAReplacedOneIsAndThePartStaysOutOfSight)
{
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named part file" : "unnamed part file");
    safefile::setNamedPartsOnly(named);
    TempFolder dir;
    const std::string p = dir.file("a.txt");
    const mode_t mask = umask(027);
    for (bool replace : {false, true}) {
      SCOPED_TRACE(replace ? "replacing" : "new");
      const int before = syncs;
      safefile::File f;
      ASSERT_TRUE(f.open(p)) << f.reason();
      ASSERT_TRUE(f.write(std::string(replace ? "second\n" : "first\n")));
      int parts = 0;
      for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename();
        if (n == "a.txt")
          continue;
        EXPECT_TRUE(safefile::isPartName(n.c_str())) << n;
        EXPECT_LE(n.size(), 16u) << n;
        ++parts;
      }
      EXPECT_EQ(parts, named ? 1 : 0);
      EXPECT_EQ(readFile(p), replace ? "first\n" : "") << "the destination waits for the commit";
      ASSERT_TRUE(f.commit()) << f.reason();
      EXPECT_EQ(syncs - before, replace ? 1 : 0);
      EXPECT_EQ(readFile(p), replace ? "second\n" : "first\n");
      EXPECT_EQ(strayFiles(dir, {"a.txt"}), 0);
      struct stat st;
      ASSERT_EQ(stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, replace ? 0604u : 0640u) << "umask, then the old mode";
      chmod(p.c_str(), 0604);
    }
    umask(mask);
  }
  safefile::setNamedPartsOnly(false);
}

// The part name is short whatever the destination's: names as long as the
// folder takes are written, new and over an old file; one longer is refused
// with the system's reason.
TEST(SafeFile, NamesAsLongAsTheFolderTakesAreWritten)
{
  TempFolder dir;
  const long max = pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GE(max, 250);
  for (bool named : {false, true}) {
    safefile::setNamedPartsOnly(named);
    for (long length : {250L, max}) {
      const std::string p = dir.file(std::string(static_cast<size_t>(length) - 4, 'n') + ".txt");
      for (const char *text : {"new\n", "replaced\n"}) {
        std::string why;
        EXPECT_TRUE(safefile::writeFile(p, text, &why)) << length << " " << why;
        EXPECT_EQ(readFile(p), text) << length;
      }
      unlink(p.c_str());
    }
    std::string why;
    EXPECT_FALSE(
        safefile::writeFile(dir.file(std::string(static_cast<size_t>(max) + 1, 'n')), "x", &why));
    EXPECT_EQ(why, std::strerror(ENAMETOOLONG));
  }
  safefile::setNamedPartsOnly(false);
  EXPECT_EQ(strayFiles(dir, {}), 0);
}

TEST(SafeFile, PartNamesAreToldFromOtherNames)
{
  struct Case {
    const char *name;
    bool part;
  } cases[] = {{".a1B2c3D4.part", true},    {".00000000.part", true},
               {"a1B2c3D4.part", false},    {".a1B2c3D.part", false},
               {".a1B2c3D45.part", false},  {".a1B2-3D4.part", false},
               {".a1B2c3D4.parts", false},  {"take.part", false},
               {"x.wav.partAb12Cd", false}, {"", false}};
  for (const Case &c : cases)
    EXPECT_EQ(safefile::isPartName(c.name), c.part) << c.name;
}

// Without the capabilities that override file modes (this child's effective
// set): one's own read-only file and another user's private one are refused
// with the system's reason and stay as they were, owner and all, while the
// folder itself may be written. Root with its capabilities writes them.
TEST(SafeFile, AFileThisProcessMayNotWriteIsRefusedUnchanged)
{
  TempFolder dir;
  chmod(dir.path().c_str(), 0777);
  const std::string own = dir.file("own.txt"), other = dir.file("other.txt");
  ASSERT_TRUE(tavotest::writeFile(own, "own\n"));
  ASSERT_EQ(chmod(own.c_str(), 0444), 0);
  ASSERT_TRUE(tavotest::writeFile(other, "other\n"));
  ASSERT_EQ(chmod(other.c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  const bool otherOwned = root && chown(other.c_str(), 65534, 65534) == 0;
  // Another user's file that everyone may write is replaced, its owner and
  // mode kept (giving the owner needs no right over file modes).
  const std::string shared = dir.file("shared.txt");
  ASSERT_TRUE(tavotest::writeFile(shared, "shared\n"));
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  const bool sharedOwned = root && chown(shared.c_str(), 65534, 65534) == 0;
  // A folder that may not be written: neither a new file nor a replacement
  // of a file that may be written is made there.
  const std::string shut = dir.file("shut"), shutOld = shut + "/old.txt";
  ASSERT_EQ(mkdir(shut.c_str(), 0755), 0);
  ASSERT_TRUE(tavotest::writeFile(shutOld, "old\n"));
  ASSERT_EQ(chmod(shutOld.c_str(), 0666), 0);
  ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
  for (bool named : {false, true}) {
    const int r = inChildWithoutModeOverrides(named, [&] {
      std::string why;
      if (safefile::writeFile(own, "new\n", &why) || why != std::strerror(EACCES) ||
          safefile::lastErrno() != EACCES)
        return 1;
      for (const std::string &p : {shut + "/new.txt", shutOld})
        if (safefile::writeFile(p, "new\n", &why) || why != std::strerror(EACCES) ||
            safefile::lastErrno() != EACCES)
          return 3;
      safefile::File f;
      if (otherOwned && (f.open(other) || f.reason() != std::strerror(EACCES)))
        return 2;
      if (sharedOwned && !safefile::writeFile(shared, named ? "named\n" : "unnamed\n"))
        return 4;
      return 0;
    });
    EXPECT_EQ(r, 0) << (named ? "named" : "unnamed");
  }
  EXPECT_EQ(readFile(own), "own\n");
  EXPECT_EQ(readFile(other), "other\n");
  struct stat st;
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  if (otherOwned) {
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(readFile(shutOld), "old\n");
  if (sharedOwned) {
    EXPECT_EQ(readFile(shared), "named\n");
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
  }
  EXPECT_EQ(strayFiles(dir, {"own.txt", "other.txt", "shared.txt", "shut"}), 0);
  chmod(shut.c_str(), 0755);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shut),
                          std::filesystem::directory_iterator()),
            1);
  if (root) {
    ASSERT_TRUE(safefile::writeFile(own, "root\n"));
    EXPECT_EQ(readFile(own), "root\n");
  }
}

} // namespace
