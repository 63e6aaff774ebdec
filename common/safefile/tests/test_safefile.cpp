// The part file beside the destination: a complete write replaces the old
// file, any failure keeps it byte for byte, and a destination that is not a
// regular file is refused without being opened.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "safefile/safefile.h"
#include "testing/tempdir.h"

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
// child still running after a generous bound is killed and counts as hung.
int inChild(const std::function<int()> &body, int seconds = 300)
{
  const pid_t pid = fork();
  if (pid == 0)
    _exit(body());
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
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

} // namespace
