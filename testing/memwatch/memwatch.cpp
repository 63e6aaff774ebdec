// tavo-memwatch PROGRAM [ARGS...]: runs a test program and bounds the memory
// it and the processes it starts hold. Every 100 ms it adds up their resident
// sizes (from /proc); past the bound (TAVO_TEST_MEMORY_MB: 3840 MiB unless
// set, so that growth of a gigabyte a second is stopped short of 4 GiB; 0: no
// bound) it kills them all and says so, so that a test that runs away
// fails with its reason instead of drawing the kernel's out-of-memory killer
// onto the machine. With TAVO_TEST_PEAK_LOG set it appends one line per run to
// that file: the peak resident size of the largest process of the run, in KiB,
// and the command. Its exit status is the program's (a signal that ended the
// program ends it too); 1 after a kill at the bound.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t childPid = 0;

// A termination asked of the watcher goes to the program (a ^C reaches both).
void forward(int sig)
{
  if (childPid > 0)
    kill(childPid, sig);
}

struct Proc {
  long ppid = 0;
  long rssPages = 0;
};

// pid, parent and resident pages of every process, from /proc/N/stat.
std::unordered_map<long, Proc> processes()
{
  std::unordered_map<long, Proc> all;
  DIR *d = opendir("/proc");
  if (!d)
    return all;
  while (dirent *e = readdir(d)) {
    char *end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0')
      continue;
    char path[64], buf[1024];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      continue;
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
      continue;
    buf[n] = '\0';
    // The fields after the command, whose name may hold spaces and parentheses.
    const char *p = std::strrchr(buf, ')');
    if (!p)
      continue;
    // After it: state (field 3), ppid (4), ..., rss (24), space-separated.
    Proc proc;
    int field = 3;
    for (const char *f = p + 1; *f && field <= 24;) {
      while (*f == ' ')
        ++f;
      if (field == 4)
        proc.ppid = std::strtol(f, nullptr, 10);
      else if (field == 24)
        proc.rssPages = std::strtol(f, nullptr, 10);
      while (*f && *f != ' ')
        ++f;
      ++field;
    }
    if (field <= 24)
      continue;
    all[pid] = proc;
  }
  closedir(d);
  return all;
}

// The process `root` and every process below it.
std::vector<long> tree(const std::unordered_map<long, Proc> &all, long root)
{
  std::unordered_map<long, std::vector<long>> children;
  for (const auto &[pid, p] : all)
    children[p.ppid].push_back(pid);
  std::vector<long> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    const auto it = children.find(out[i]);
    if (it != children.end())
      out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

// The resident size of the tree, in MiB; `members` gets its processes.
long treeMiB(long root, std::vector<long> *members)
{
  const auto all = processes();
  *members = tree(all, root);
  long pages = 0;
  for (long pid : *members) {
    const auto it = all.find(pid);
    if (it != all.end())
      pages += it->second.rssPages;
  }
  return static_cast<long>(static_cast<long long>(pages) * sysconf(_SC_PAGESIZE) >> 20);
}

long boundMiB()
{
  const char *v = std::getenv("TAVO_TEST_MEMORY_MB");
  if (!v || !*v)
    return 3840;
  char *end = nullptr;
  const long b = std::strtol(v, &end, 10);
  return *end == '\0' && b >= 0 ? b : 3840;
}

void logPeak(long peakKiB, int argc, char **argv)
{
  const char *log = std::getenv("TAVO_TEST_PEAK_LOG");
  if (!log || !*log)
    return;
  std::string line = std::to_string(peakKiB);
  for (int i = 1; i < argc; ++i)
    line += std::string(" ") + argv[i];
  line += "\n";
  // One write of a whole line: runs in parallel append theirs whole.
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  ssize_t w = write(fd, line.data(), line.size());
  (void)w;
  close(fd);
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavo-memwatch PROGRAM [ARGS...]\n");
    return 2;
  }
  const long bound = boundMiB();
  const pid_t self = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "tavo-memwatch: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  if (pid == 0) {
    // The program does not outlive a watcher that is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != self)
      _exit(127);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "tavo-memwatch: cannot start %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  childPid = pid;
  for (int sig : {SIGTERM, SIGHUP})
    std::signal(sig, forward);
#ifdef SYS_pidfd_open
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  const int pidfd = -1; // an older system: naps of 100 ms instead
#endif
  bool killed = false;
  long killedAt = 0;
  int status = 0;
  rusage use{};
  for (;;) {
    const pid_t w = wait4(pid, &status, WNOHANG, &use);
    if (w == pid)
      break;
    if (w < 0 && errno != EINTR) {
      std::fprintf(stderr, "tavo-memwatch: lost %s: %s\n", argv[1], std::strerror(errno));
      return 2;
    }
    // Until the program ends, or 100 ms.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, 100);
    } else {
      usleep(100000);
    }
    if (bound == 0 || killed)
      continue;
    std::vector<long> members;
    const long mib = treeMiB(pid, &members);
    if (mib > bound) {
      for (long m : members)
        kill(static_cast<pid_t>(m), SIGKILL);
      killed = true;
      killedAt = mib;
    }
  }
  logPeak(use.ru_maxrss, argc, argv);
  if (killed) {
    std::fprintf(stderr,
                 "tavo-memwatch: killed %s and the processes it started: together %ld MiB "
                 "resident, past the bound of %ld MiB a test may hold (TAVO_TEST_MEMORY_MB)\n",
                 argv[1], killedAt, bound);
    return 1;
  }
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    return 128 + WTERMSIG(status);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
