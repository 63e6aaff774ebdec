// Every writer of the package given a full disk and a FIFO at its
// destination: the old file stays byte for byte (the FIFO a FIFO), an error
// with the system's reason is said, tornel-cli exits nonzero, nothing waits.
// The full disk is a small tmpfs in a mount namespace of the case's own
// (mounted directly as root, else in a user namespace); where neither can be
// made, the file size limit (SIGXFSZ ignored) makes the writes fail instead.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <vector>

#include "testing/externals.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"
#include "writer_cases.h"

namespace {

using tavotest::readFile;
using tavotest::TempFolder;
using writercases::Writer;
using writercases::writers;
using writercases::writeTone;

const std::string kOld = "old contents, kept byte for byte\n";

enum class Trouble { full, fifo };

struct Outcome {
  bool hung = true, intact = false, ran = false;
  int status = -1;
  std::string out, how;
};

// Makes the case's full disk in this (child) process: "tmpfs" or "fsize".
std::string fillDisk(const std::string &folder, const std::string &dest)
{
  // TAVO_FULL_DISK_BY_FSIZE=1 takes the file size limit where a tmpfs could be made.
  const bool bySize = std::getenv("TAVO_FULL_DISK_BY_FSIZE") != nullptr;
  bool ns = !bySize && unshare(CLONE_NEWNS) == 0;
  if (!ns && !bySize && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    const std::string map = "0 " + std::to_string(getuid()) + " 1";
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << map;
    ns = true;
  }
  if (ns && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {
    if (!tavotest::writeFile(dest, kOld))
      return "";
    // Fill what is left.
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<char> page(4096, 'f');
    while (fd >= 0 && write(fd, page.data(), page.size()) > 0) {
    }
    for (size_t n = page.size() / 2; fd >= 0 && n > 0; n /= 2)
      while (write(fd, page.data(), n) > 0) {
      }
    if (fd >= 0)
      close(fd);
    return "tmpfs";
  }
  return tavotest::writeFile(dest, kOld) ? "fsize" : "";
}

// One writer against one trouble, in a child process (its own mount
// namespace for the full disk) that runs the program under a time bound.
Outcome runCase(const Writer &w, Trouble trouble, const TempFolder &top, int index)
{
  const std::string folder = top.file("case" + std::to_string(index));
  const std::string dest = folder + "/out." + w.ext, result = folder + ".result",
                    output = folder + ".out", tone = top.file("tone.wav");
  mkdir(folder.c_str(), 0755);
  const std::vector<std::string> argv =
      writercases::command(w, dest, tone, folder + ".maxhost", folder + ".scratch.wav");
  const pid_t child = fork();
  if (child == 0) {
    std::string how = "fifo";
    if (trouble == Trouble::full)
      how = fillDisk(folder, dest);
    else if (mkfifo(dest.c_str(), 0644) != 0)
      how = "";
    if (how.empty())
      _exit(3);
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
      _exit(4);
    const pid_t prog = fork();
    if (prog == 0) {
      setpgid(0, 0);
      dup2(pipeFd[1], 1);
      dup2(pipeFd[1], 2);
      close(pipeFd[0]);
      close(pipeFd[1]);
      if (how == "fsize") {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1, 1};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      std::vector<char *> args;
      for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(pipeFd[1]);
    std::string out;
    bool hung = false;
    // A loaded machine takes seconds, a FIFO open takes for ever.
    const auto until = time(nullptr) + tavotest::hangSeconds();
    for (;;) {
      pollfd p{pipeFd[0], POLLIN, 0};
      if (time(nullptr) > until) {
        hung = true;
        break;
      }
      if (poll(&p, 1, 200) > 0) {
        char buf[4096];
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n <= 0)
          break;
        out.append(buf, static_cast<size_t>(n));
      }
    }
    if (hung)
      kill(-prog, SIGKILL);
    int status = 0;
    waitpid(prog, &status, 0);
    struct stat st;
    const bool intact = trouble == Trouble::fifo
                            ? stat(dest.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)
                            : readFile(dest) == kOld;
    std::ofstream(output) << out;
    std::ofstream(result) << (hung ? 1 : 0) << " " << (intact ? 1 : 0) << " "
                          << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
                          << " " << how << "\n";
    _exit(0);
  }
  Outcome o;
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(result);
  int hung = 1, intact = 0;
  if (in >> hung >> intact >> o.status >> o.how) {
    o.ran = true;
    o.hung = hung != 0;
    o.intact = intact != 0;
  }
  o.out = readFile(output);
  return o;
}

TEST(Writers, AFullDiskOrAFifoKeepsTheOldFileSaysWhyAndNothingWaits)
{
  TempFolder top;
  ASSERT_TRUE(writeTone(top.file("tone.wav")));
  int index = 0;
  for (const Writer &w : writers())
    for (Trouble trouble : {Trouble::full, Trouble::fifo}) {
      const bool full = trouble == Trouble::full;
      SCOPED_TRACE(std::string(w.name) + (full ? " on a full disk" : " on a FIFO"));
      const Outcome o = runCase(w, trouble, top, index++);
      ASSERT_TRUE(o.ran) << "the case could not be set up";
      EXPECT_FALSE(o.hung) << o.out;
      EXPECT_TRUE(o.intact) << o.out;
      const std::string reason = !full              ? "a FIFO"
                                 : o.how == "tmpfs" ? std::strerror(ENOSPC)
                                                    : std::strerror(EFBIG);
      EXPECT_NE(o.out.find(reason), std::string::npos) << "the reason said\n" << o.out;
      // The error names the file.
      EXPECT_NE(o.out.find("out." + std::string(w.ext)), std::string::npos) << o.out;
      if (w.script.empty()) {
        EXPECT_NE(o.status, 0) << o.out;
      }
      // The models' success line is not sent for a failed write.
      EXPECT_EQ(o.out.find("]: write "), std::string::npos) << o.out;
      EXPECT_EQ(o.out.find("runtime error"), std::string::npos) << o.out;
    }
}

} // namespace
