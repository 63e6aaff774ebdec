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
#include <cstdio>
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
  std::string why; // why the case was not set up, or why its full disk is no tmpfs
};

// Writes text into a file of /proc/self: whether it took it.
bool writeProc(const char *file, const std::string &text)
{
  const int fd = open(file, O_WRONLY);
  const bool done = fd >= 0 && write(fd, text.data(), text.size()) == (ssize_t)text.size();
  if (fd >= 0)
    close(fd);
  return done;
}

// Makes the case's full disk in this (child) process: "tmpfs", "fsize" with
// why no tmpfs was mounted, or "" with why neither could be made.
std::string fillDisk(const std::string &folder, const std::string &dest, std::string *why)
{
  // The old file, in the folder itself where no tmpfs comes over it.
  if (!tavotest::writeFile(dest, kOld)) {
    *why = std::string("the old file not written: ") + std::strerror(errno);
    return "";
  }
  // TAVO_FULL_DISK_BY_FSIZE=1 takes the file size limit where a tmpfs could be made.
  if (std::getenv("TAVO_FULL_DISK_BY_FSIZE")) {
    *why = "TAVO_FULL_DISK_BY_FSIZE is set";
    return "fsize";
  }
  // The ids as they are outside a user namespace, which shows them unmapped.
  const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      *why = std::string("no mount namespace: ") + std::strerror(errno);
      return "fsize";
    }
    // Files are made only by ids mapped into the namespace.
    if (!writeProc("/proc/self/setgroups", "deny") ||
        !writeProc("/proc/self/uid_map", "0 " + uid + " 1") ||
        !writeProc("/proc/self/gid_map", "0 " + gid + " 1")) {
      *why = std::string("the user namespace's ids not mapped: ") + std::strerror(errno);
      return "";
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
    *why = std::string("no tmpfs mounted: ") + std::strerror(errno);
    return "fsize";
  }
  if (!tavotest::writeFile(dest, kOld)) {
    *why = std::string("the old file not written on the tmpfs: ") + std::strerror(errno);
    return "";
  }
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
    std::string how = "fifo", why;
    if (trouble == Trouble::full)
      how = fillDisk(folder, dest, &why);
    else if (mkfifo(dest.c_str(), 0644) != 0) {
      how = "";
      why = std::string("no FIFO made: ") + std::strerror(errno);
    }
    std::ofstream(folder + ".why") << why;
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
    // The bound is asked again as it runs out: the load may have grown.
    const auto start = time(nullptr);
    auto until = start + tavotest::hangSeconds();
    for (;;) {
      pollfd p{pipeFd[0], POLLIN, 0};
      if (time(nullptr) > until)
        until = start + tavotest::hangSeconds();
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
  o.why = readFile(folder + ".why");
  return o;
}

// Says once per test why its full disk is the file size limit, not a tmpfs.
void noteHow(const Outcome &o, bool *noted)
{
  if (o.how == "fsize" && !*noted)
    std::printf("note: the full disk is the file size limit (%s)\n", o.why.c_str());
  *noted = *noted || o.how == "fsize";
}

TEST(Writers, AFullDiskOrAFifoKeepsTheOldFileSaysWhyAndNothingWaits)
{
  TempFolder top;
  ASSERT_TRUE(writeTone(top.file("tone.wav")));
  int index = 0;
  bool noted = false;
  for (const Writer &w : writers())
    for (Trouble trouble : {Trouble::full, Trouble::fifo}) {
      const bool full = trouble == Trouble::full;
      SCOPED_TRACE(std::string(w.name) + (full ? " on a full disk" : " on a FIFO"));
      const Outcome o = runCase(w, trouble, top, index++);
      if (!o.ran && full)
        GTEST_SKIP() << "no full disk can be made here: " << o.why;
      ASSERT_TRUE(o.ran) << "the case could not be set up: " << o.why;
      noteHow(o, &noted);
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

// Writes larger than their writer's stream buffer, whose failed writes the C
// library drops: on a full disk the error still gives the system's reason.
TEST(Writers, AWritePastItsBufferOnAFullDiskSaysTheSystemsReason)
{
  TempFolder top;
  ASSERT_TRUE(writeTone(top.file("tone.wav")));
  // 20 s of sound (640000 bytes of values) after the tone's first 50 ms.
  const std::string big = "obj c kelo w\nsend c read TONE\nsend c setattribute 1 1 @info "
                          "SDIF.FrameSignature 1TRC\nsend c inserttimegap 1 1 50 20000\n";
  const Writer cases[] = {
      {"kelo write .kelo", "kelo", big + "send c write OUT\n", ""},
      {"kelo write .sdif", "sdif", big + "send c write OUT\n", ""},
      {"kelo write .json", "json", big + "send c write OUT\n", ""},
      {"kelo write .txt", "txt", big + "send c write OUT\n", ""},
      {"kelo write .wav", "wav", big + "send c write OUT\n", ""},
  };
  int index = 0;
  bool noted = false;
  for (const Writer &w : cases) {
    SCOPED_TRACE(w.name);
    const Outcome o = runCase(w, Trouble::full, top, index++);
    if (!o.ran)
      GTEST_SKIP() << "no full disk can be made here: " << o.why;
    noteHow(o, &noted);
    EXPECT_FALSE(o.hung) << o.out;
    EXPECT_TRUE(o.intact) << o.out;
    const std::string reason = o.how == "tmpfs" ? std::strerror(ENOSPC) : std::strerror(EFBIG);
    EXPECT_NE(o.out.find("cannot write data into file '" +
                         top.file("case" + std::to_string(index - 1)) + "/out." + w.ext +
                         "': " + reason),
              std::string::npos)
        << o.out;
  }
}

} // namespace
