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

namespace {

using tavotest::readFile;
using tavotest::TempFolder;

const std::string kOld = "old contents, kept byte for byte\n";

struct Writer {
  const char *name;
  const char *ext;
  // The maxhost script writing OUT (empty: tornel-cli with `args`).
  std::string script;
  std::string args;
};

std::string replaced(std::string text, const std::string &key, const std::string &value)
{
  for (size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), value);
  return text;
}

bool writeTone(const std::string &path)
{
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f)
    return false;
  std::vector<float> s(800);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * static_cast<float>(
                      std::sin(2 * 3.141592653589793 * 440.0 * static_cast<double>(i) / 8000));
  sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
  return sf_close(f) == 0;
}

std::vector<Writer> writers()
{
  const std::string sdif = tavotest::sourceDir() + "/maxkelo/core/tests/data/stored_tracks.sdif";
  auto container = [](const std::string &source) {
    return "obj c kelo w\nsend c read " + source + "\nsend c write OUT\n";
  };
  const std::string model = "obj c kelo gestures\nsend c addtrack 1 motion 100 2\n"
                            "send c append 1 1 0 0 0.1 0 0.2 0 0.3 0 0.4 0 0.5 0 0.6 0\n";
  return {
      {"kelo write .txt", "txt", container("TONE"), ""},
      {"kelo write .json", "json", container("TONE"), ""},
      {"kelo write .kelo", "kelo", container("TONE"), ""},
      {"kelo write .sdif", "sdif", container(sdif), ""},
      {"kelo write .wav", "wav", container("TONE"), ""},
      {"kelo write .aiff", "aiff", container("TONE"), ""},
      {"kelo writetrack", "txt", "obj c kelo w\nsend c read TONE\nsend c writetrack 1 1 OUT\n", ""},
      {"kelo writeBufferData", "txt",
       "obj c kelo w\nsend c read TONE\nsend c writebufferdata 1 OUT\n", ""},
      {"kelo.gmm write", "json", model + "obj g kelo.gmm gestures motion\nsend g write OUT\n", ""},
      {"kelo.gmr write", "json", model + "obj g kelo.gmr gestures motion\nsend g write OUT\n", ""},
      {"kelo.hhmm write", "json", model + "obj g kelo.hhmm gestures motion\nsend g write OUT\n",
       ""},
      {"kelo.tev write", "json", model + "obj g kelo.tev gestures motion\nsend g write OUT\n", ""},
      {"hx writeall", "kelo", "obj h hx hxwrite\nsend h writeall OUT\n", ""},
      {"maxapi.sfwrite~", "wav",
       "obj a maxapi.sig~ 0.25\nobj b maxapi.sig~ 1\nobj w maxapi.sfwrite~ OUT 1\n"
       "connect b 0 w 0\ndsp 0.1 SCRATCH\n",
       ""},
      {"maxhost dsp", "wav", "obj a maxapi.sig~ 0.25\ndsp 0.1 OUT\n", ""},
      {"maxhost paint", "png", "obj v kelo.scroll @patching_rect 0 0 60 20\npaint v OUT\n", ""},
      {"tavo exportdict", "json", "obj t tavo @dims 3 2\nsend t exportdict OUT\n", ""},
      {"tornel-cli --out", "wav", "", "-D1 -A -Z --"},
      {"tornel-cli --out data", "txt", "", "-v -A --data_frame"},
  };
}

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
  const std::string cli = tavotest::externalsDir() + "/../tornel/tornel-cli";
  const std::string scriptPath = folder + ".maxhost";
  tavotest::writeFile(scriptPath, replaced(replaced(replaced(w.script, "OUT", dest), "TONE", tone),
                                           "SCRATCH", folder + ".scratch.wav"));
  std::vector<std::string> argv;
  if (w.script.empty()) {
    argv = {cli, "--in", tone, "--out", dest};
    for (size_t a = 0, b; a < w.args.size(); a = b + 1) {
      b = w.args.find(' ', a);
      if (b == std::string::npos)
        b = w.args.size();
      argv.push_back(w.args.substr(a, b - a));
    }
  } else {
    argv = {tavotest::maxhostPath(), scriptPath};
  }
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
    const auto until = time(nullptr) + tavotest::kHangBound.count();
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
