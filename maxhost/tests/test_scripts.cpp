// maxhost scripts: output compared with the expected text, exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/memory.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

namespace {

// The script with the layer's test externals on the search path, console and
// outlets in one stream.
tavotest::RunResult run_maxhost(const std::string &script)
{
  tavotest::RunOptions opts;
  opts.env = {"MAXAPI_EXTERNALS=" MAXHOST_TEST_EXTERNALS_DIR};
  opts.mergeStderr = true;
  return tavotest::runMaxhost(script, opts);
}

// The lines of a run's output that report a failing line ("line N: ...").
std::string failedLines(const std::string &out)
{
  std::string lines;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    if (out.compare(at, 5, "line ") == 0)
      lines += out.substr(at, end + 1 - at);
  return lines;
}

// The processor time a running (or not yet reaped) process has used, in
// seconds; -1 when it cannot be read.
double cpuSecondsOfChild(pid_t pid)
{
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t name = stat.rfind(')');
  if (name == std::string::npos)
    return -1;
  // After the name: the state (field 3), ..., utime and stime (fields 14, 15).
  std::istringstream in(stat.substr(name + 1));
  std::string skip;
  for (int field = 3; field < 14; ++field)
    in >> skip;
  unsigned long long user = 0, system = 0;
  if (!(in >> user >> system))
    return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// maxhost on a script with the package's externals, its output read through a
// pipe while it runs: each line with the processor seconds maxhost had used
// when it arrived (which a busy machine does not stretch, as it does the wall
// time of a start), the exit status and the peak resident size.
struct Arrivals {
  std::vector<std::pair<double, std::string>> lines;
  int status = -1;
  long peakKiB = 0;
};

// maxhost started on a script, its standard output the write end of a pipe
// (of pipeBytes when not 0) whose read end *fd gets, SIGINT and SIGTERM at
// their defaults; -1 when it could not start.
pid_t spawn_writing_to_pipe(const std::string &script, int *fd, int pipeBytes = 0)
{
  int out[2];
  if (pipe(out) != 0)
    return -1;
  if (pipeBytes > 0)
    fcntl(out[0], F_SETPIPE_SZ, pipeBytes);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, out[1]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const std::string maxhost = tavotest::maxhostPath();
  std::vector<char *> argv{const_cast<char *>(maxhost.c_str()), const_cast<char *>(script.c_str()),
                           nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, maxhost.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  *fd = out[0];
  return pid;
}

// Reads fd to its end, or until each_line returns false: each line with the
// processor seconds the process pid had used when it arrived.
void read_lines(int fd, pid_t pid,
                const std::function<bool(double, const std::string &)> &each_line)
{
  std::string pending;
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return;
    const double t = cpuSecondsOfChild(pid);
    pending.append(buf, static_cast<size_t>(got));
    size_t from = 0;
    for (size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1)
      if (!each_line(t, pending.substr(from, end - from)))
        return;
    pending.erase(0, from);
  }
}

// The child's status (128 + the signal that ended it), peak resident size and
// processor seconds (user and system).
int wait_for(pid_t pid, long *peakKiB = nullptr, double *cpuSeconds = nullptr)
{
  int status = 0;
  rusage use{};
  while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
  }
  if (peakKiB)
    *peakKiB = use.ru_maxrss;
  if (cpuSeconds)
    *cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                  static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// As run_reading_as_it_goes, each line given to each_line rather than kept.
int run_reading_each_line(const std::string &script,
                          const std::function<void(double, const std::string &)> &each_line,
                          long *peakKiB)
{
  int fd = -1;
  const pid_t pid = spawn_writing_to_pipe(script, &fd);
  if (pid < 0)
    return -1;
  read_lines(fd, pid, [&](double t, const std::string &l) {
    each_line(t, l);
    return true;
  });
  close(fd);
  return wait_for(pid, peakKiB);
}

Arrivals run_reading_as_it_goes(const std::string &script)
{
  Arrivals a;
  a.status = run_reading_each_line(
      script, [&](double t, const std::string &l) { a.lines.emplace_back(t, l); }, &a.peakKiB);
  return a;
}

TEST(MaxhostScripts, OutputMatchesExpectedText)
{
  struct Case {
    const char *script;
    const char *expected;
    int status;
  } cases[] = {
      {"basic.maxhost", "basic.expected", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    const tavotest::RunResult r = run_maxhost(std::string(TAVO_TEST_DATA_DIR) + "/" + c.script);
    EXPECT_EQ(r.out, tavotest::readFile(std::string(TAVO_TEST_DATA_DIR) + "/" + c.expected));
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(MaxhostScripts, BoxLinesPaintClickAndChangeTheView)
{
  tavotest::TempFolder dir;
  tavotest::RunOptions opts;
  opts.env = {"MAXAPI_EXTERNALS=" MAXHOST_TEST_EXTERNALS_DIR};
  opts.mergeStderr = true;
  opts.cwd = dir.path();
  const tavotest::RunResult r =
      tavotest::runMaxhost(std::string(TAVO_TEST_DATA_DIR) + "/box.maxhost", opts);
  EXPECT_EQ(r.out, tavotest::readFile(std::string(TAVO_TEST_DATA_DIR) + "/box.expected"));
  EXPECT_EQ(r.status, 1);
  // Every painted file is all opaque red at its size, as the zlib and numpy
  // reader sees it.
  const tavotest::RunResult check = tavotest::runPythonCode(
      "import sys; sys.path.insert(0, sys.argv[1]); import tavopng\n"
      "for f in sys.argv[2:]:\n"
      "    img = tavopng.read(f)\n"
      "    print(f.rsplit('/', 1)[-1], img.shape[1], img.shape[0],\n"
      "          int((img == [255, 0, 0, 255]).all()))\n",
      {tavotest::sourceDir() + "/testing/python", dir.file("one.png"), dir.file("again.png"),
       dir.file("zoomed.png"), dir.file("resized.png"), dir.file("reopened.png")});
  EXPECT_EQ(check.out, "one.png 40 20 1\nagain.png 40 20 1\nzoomed.png 80 40 1\n"
                       "resized.png 60 10 1\nreopened.png 60 10 1\n")
      << check.err;
}

TEST(MaxhostScripts, CleanScriptExitsZeroAndMissingScriptFails)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("clean.maxhost");
  tavotest::writeFile(path,
                      "obj x maxapitest.alpha\n\n# nothing else\nwait 5\nsend x 3\nsend x bang\n");
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(r.out, "error: maxapitest.alpha: doesn't understand \"int\"\nx[0]: list 1 0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run_maxhost("/nonexistent/script.maxhost").status, 2);
}

TEST(MaxhostScripts, DspLineWritesTheUnconnectedSignalOutlets)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("dsp.maxhost"), wav = dir.file("out.wav");
  tavotest::writeFile(path, "obj a maxapi.sig~ 0.25\n"
                            "obj b maxapi.sig~ 1\n"
                            "obj w maxapi.sfwrite~ " +
                                dir.file("unused.wav") +
                                " 1\n"
                                "connect b 0 w 0\n"
                                "dsp 0.1 " +
                                wav +
                                "\n"
                                "dsp -1 x.wav\n"
                                "dsp 0.1\n");
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(r.out, "line 6: usage: dsp SECONDS OUT.wav\nline 7: usage: dsp SECONDS OUT.wav\n");
  // Only a's outlet is unconnected: one channel of 4410 frames of 0.25.
  const tavotest::RunResult check =
      tavotest::runPythonCode("import sys, numpy as np, scipy.io.wavfile as w\n"
                              "rate, x = w.read(sys.argv[1])\n"
                              "print(rate, x.dtype, x.shape, int(np.all(x == np.float32(0.25))))\n",
                              {wav});
  EXPECT_EQ(check.out, "44100 float32 (4410,) 1\n") << check.err;
}

// One float message per sample of channel 0, then the count and the rate;
// bad lines are reported and the run goes on.
TEST(MaxhostScripts, StreamLineSendsEverySampleOfChannelZero)
{
  tavotest::TempFolder dir;
  const std::string wav = dir.file("in.wav");
  const tavotest::RunResult made = tavotest::runPythonCode(
      "import sys, wave, numpy as np\n"
      "x = np.array([[1000, -7], [-2000, -7], [16384, -7]], dtype='<i2')\n"
      "w = wave.open(sys.argv[1], 'wb'); w.setnchannels(2); w.setsampwidth(2)\n"
      "w.setframerate(8000); w.writeframes(x.tobytes()); w.close()\n",
      {wav});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string path = dir.file("stream.maxhost");
  tavotest::writeFile(path, "obj s tavo scale\n"
                            "stream s " +
                                wav +
                                "\n"
                                "stream s\n"
                                "stream t " +
                                wav +
                                "\n"
                                "stream s:x " +
                                wav +
                                "\n"
                                "stream s " +
                                dir.file("none.wav") + "\n");
  // The package's externals: the module host.
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  const tavotest::RunResult r = tavotest::runMaxhost(path, opts);
  const std::vector<std::string> l = tavotest::lines(r.out);
  ASSERT_GE(l.size(), 8u) << r.out;
  EXPECT_EQ(l[1], "s[0]: float 0.0305176");
  EXPECT_EQ(l[2], "s[0]: float -0.0610352");
  EXPECT_EQ(l[3], "s[0]: float 0.5");
  EXPECT_EQ(l[4], "s: streamed 3 samples at 8000 Hz");
  EXPECT_EQ(l[5], "line 3: usage: stream NAME[:INLET] FILE.wav");
  EXPECT_EQ(l[6], "line 4: no object t");
  EXPECT_EQ(l[7], "line 5: bad inlet in s:x");
  ASSERT_GE(l.size(), 9u);
  EXPECT_EQ(l[8].rfind("line 6: stream: cannot open " + dir.file("none.wav"), 0), 0u) << l[8];
  EXPECT_EQ(r.status, 1);
}

// An await line takes a message printed before it began or while it waits,
// each message once; without one it fails at its timeout, in real time.
TEST(MaxhostScripts, AwaitTakesEachMessageOnceAndFailsAtItsTimeout)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("await.maxhost");
  tavotest::writeFile(path, "obj x maxapitest.alpha\n"
                            "send x bang\n"
                            "await x[0] \"list 1\" 10000\n"
                            "await x[0] \"list 1\" 40\n"
                            "await x[0] never 30\n"
                            "await\n"
                            "await x\n"
                            "await x[0]\n"
                            "await x[a] t\n"
                            "await x0] t\n"
                            "await x[0] t -5\n"
                            "await x[0] t 5 more\n"
                            "await nobody[0] t\n");
  const auto start = std::chrono::steady_clock::now();
  const tavotest::RunResult r = run_maxhost(path);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const std::string usage = "usage: await NAME[OUTLET] TEXT [TIMEOUT_MS]";
  EXPECT_EQ(r.out, "x[0]: list 1 0\n"
                   "line 4: await: x[0] sent nothing holding \"list 1\" within 40 ms\n"
                   "line 5: await: x[0] sent nothing holding \"never\" within 30 ms\n"
                   "line 6: " +
                       usage + "\nline 7: " + usage + "\nline 8: " + usage + "\nline 9: " + usage +
                       "\nline 10: " + usage + "\nline 11: " + usage + "\nline 12: " + usage +
                       "\nline 13: no object nobody\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_GE(ms, 70.0); // both timeouts waited
}

// An await line's text is held by a message only as whole words, in
// sequence: a part of a word, words apart or out of order, or a word joined
// to punctuation do not hold it. Every message is printed before its await
// line, which takes it at once or fails at its timeout.
TEST(MaxhostScripts, AwaitMatchesWholeWordsInSequence)
{
  struct Case {
    const char *message, *text;
    bool held;
  } cases[] = {
      {"maxsize 480", "axsi", false},
      {"maxsize 480", "maxsize", true}, // the first word
      {"maxsize 480", "480", true},     // the last
      {"maxsize 480", "max", false},
      {"maxsize 480", "size", false},
      {"maxsize 480", "48", false},
      {"go x 1", "x", true}, // a middle word
      {"write done", "done", true},
      {"write done", "\"read done\"", false},
      {"training alldone", "done", false},
      {"training alldone", "all", false},
      {"write done.", "done", false},
      {"read abc.kelo", "abc", false},
      {"read abc.kelo", "kelo", false},
      {"read abc.kelo", "abc.kelo", true},
      {"training alldone", "\"training alldone\"", true},
      {"training alldone", "\"training   alldone\"", true}, // blanks between words count as one
      {"training alldone", "\"  training alldone \"", true},
      {"training alldone", "\"alldone training\"", false},
      {"training alldone", "\"training all\"", false},
      {"training alldone", "\"raining alldone\"", false},
      {"list 1 2 3", "\"1 2\"", true},
      {"list 1 2 3", "\"2 3\"", true},
      {"list 1 2 3", "\"1 3\"", false},
      {"ab ab ab abc", "\"ab abc\"", true}, // a partial match that falls back
      {"ab ab abd abc", "\"ab abc\"", false},
      {"a aa aaa", "\"aa aaa\"", true},
  };
  std::string script, failed;
  int line = 0;
  for (const Case &c : cases) {
    const std::string q = "q" + std::to_string(line);
    script += "obj " + q + " maxapi.prepend\nsend " + q + " " + c.message + "\nawait " + q +
              "[0] " + c.text + " 30\n";
    line += 3;
    if (!c.held)
      failed += "line " + std::to_string(line) + ": await: " + q + "[0] sent nothing holding \"" +
                (c.text[0] == '"' ? std::string(c.text + 1, std::strlen(c.text) - 2) : c.text) +
                "\" within 30 ms\n";
  }
  tavotest::TempFolder dir;
  const std::string path = dir.file("words.maxhost");
  tavotest::writeFile(path, script);
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(failedLines(r.out), failed) << r.out;
  EXPECT_EQ(r.status, 1);
  // A part of a word alone: the run fails with the line and status 1.
  tavotest::writeFile(path, "obj c maxapi.prepend\nsend c maxsize 480\nawait c[0] axsi 30\n");
  const tavotest::RunResult part = run_maxhost(path);
  EXPECT_EQ(part.out, "c[0]: maxsize 480\nline 3: await: c[0] sent nothing holding \"axsi\" "
                      "within 30 ms\n");
  EXPECT_EQ(part.status, 1);
}

// An await line takes a message printed before it began however much was
// printed since (thousands of lines, megabytes of text, from other outlets
// and from its own), the oldest first, each message once.
TEST(MaxhostScripts, AwaitTakesAMessagePrintedBeforeItHoweverMuchFollowed)
{
  std::string atoms;
  for (int i = 0; i < 100; ++i)
    atoms += " " + std::to_string(1000000 + i);
  std::string text = "obj q maxapi.prepend\nobj p maxapi.prepend" + atoms +
                     "\nsend q training alldone\nsend q training 1 done\n";
  // 6000 lines of 800 bytes from p, then 6000 from q that hold "training".
  for (int i = 0; i < 6000; ++i)
    text += "send p " + std::to_string(i) + "\n";
  for (int i = 0; i < 6000; ++i)
    text += "send q training flood " + std::to_string(i) + "\n";
  text += "await q[0] training 1000\n"
          "await q[0] done 1000\n"
          "await q[0] alldone 30\n"
          "await q[0] \"flood 0\" 1000\n"
          "await q[0] \"flood 5999\" 1000\n"
          "await p[0] 5999 1000\n"
          "await p[0] 5999 30\n";
  tavotest::TempFolder dir;
  const std::string path = dir.file("before.maxhost");
  tavotest::writeFile(path, text);
  const tavotest::RunResult r = run_maxhost(path);
  const std::string failed = failedLines(r.out);
  const int first = 6000 + 6000 + 5;
  EXPECT_EQ(failed, "line " + std::to_string(first + 2) +
                        ": await: q[0] sent nothing holding \"alldone\" within 30 ms\n"
                        "line " +
                        std::to_string(first + 6) +
                        ": await: p[0] sent nothing holding \"5999\" within 30 ms\n");
  EXPECT_EQ(r.status, 1);
}

// While it lives, AddressSanitizer in the maxhost started keeps no more than
// 8 MB of freed blocks, so that its peak resident size follows the live heap.
struct SmallQuarantine {
  bool had = std::getenv("ASAN_OPTIONS") != nullptr;
  std::string before = had ? std::getenv("ASAN_OPTIONS") : "";
  SmallQuarantine()
  {
    if (tavotest::kSanitizedHeap)
      setenv("ASAN_OPTIONS", (before + (had ? ":" : "") + "quarantine_size_mb=8").c_str(), 1);
  }
  ~SmallQuarantine()
  {
    if (!tavotest::kSanitizedHeap)
      return;
    if (had)
      setenv("ASAN_OPTIONS", before.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
  }
};

// An await line during which a flood is printed prints it as it comes, in
// flat memory, and takes its message from among it: clocks due at once each
// send a message of 64 KB (200 MB in all), the awaited one three quarters
// of the way. Held until the line ended, the flood would take gigabytes.
TEST(MaxhostScripts, AwaitPrintsAFloodAsItComesAndTakesItsMessageFromIt)
{
  // The sanitizers run maxhost some four times slower: half the flood there.
  const int messages = tavotest::kSanitizedHeap ? 1600 : 3200, mark = messages * 3 / 4;
  const SmallQuarantine quarantine;
  std::string atoms;
  for (int i = 0; i < 8000; ++i)
    atoms += " " + std::to_string(1000000 + i);
  // With the awaited message, a container writes a file: the first line of
  // the flood must come before that file exists.
  tavotest::TempFolder dir;
  const std::string marked = dir.file("marked.kelo");
  std::string text = "obj p maxapi.prepend flood" + atoms +
                     "\nobj q maxapi.prepend\nobj c kelo floodmark\nsend c addtrack 1 m 2 1\n"
                     "send c append 1 1 0.5 0\n";
  for (int i = 0; i < messages; ++i)
    text += i == mark ? "at 1 send c write " + marked + "\nat 1 send q alldone\nat 1 send p bang\n"
                      : "at 1 send p bang\n";
  text += "await q[0] alldone " + tavotest::hangText(std::chrono::seconds(60), 1000) + "\n";
  const std::string script = dir.file("flood.maxhost");
  tavotest::writeFile(script, text);
  const std::string flood = "p[0]: flood" + atoms + " bang";
  size_t count = 0, floods = 0, markAt = 0;
  bool writtenBeforeFirst = false, awaitedPrinted = false;
  long peakKiB = 0;
  const int status = run_reading_each_line(
      script,
      [&](double, const std::string &l) {
        if (count == 0)
          writtenBeforeFirst = std::filesystem::exists(marked);
        if (l == "q[0]: alldone") {
          markAt = count;
          awaitedPrinted = true;
        }
        floods += l == flood;
        ++count;
      },
      &peakKiB);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, static_cast<size_t>(messages) + 1);
  EXPECT_EQ(floods, static_cast<size_t>(messages));
  ASSERT_TRUE(awaitedPrinted) << "the awaited message was not printed";
  EXPECT_EQ(markAt, static_cast<size_t>(mark));
  // The flood came out before the awaited message was sent: what the pipe
  // and maxhost's buffer hold is far less than the flood before it.
  EXPECT_FALSE(writtenBeforeFirst) << "the first line came after the awaited message was sent";
  EXPECT_TRUE(std::filesystem::exists(marked));
  EXPECT_LT(peakKiB, tavotest::peakBoundKiB(100 * 1024)) << "KiB";
}

// The messages kept for later await lines cost little however large: 2000
// await lines each take one of 2400 messages of 64 KB printed before them,
// the whole in no more memory than 100 MB (their text, kept, took 128 MB).
TEST(MaxhostScripts, MessagesKeptForLaterAwaitLinesHoldNoText)
{
  const SmallQuarantine quarantine;
  std::string atoms;
  for (int i = 0; i < 8000; ++i)
    atoms += " " + std::to_string(1000000 + i);
  const int messages = 2400, awaits = 2000;
  std::string text = "obj p maxapi.prepend flood" + atoms + "\n";
  for (int i = 0; i < messages; ++i)
    text += "send p bang\n";
  for (int i = 0; i < awaits; ++i)
    text += "await p[0] flood 1000\n";
  tavotest::TempFolder dir;
  const std::string script = dir.file("kept.maxhost");
  tavotest::writeFile(script, text);
  size_t floods = 0, others = 0;
  long peakKiB = 0;
  const int status = run_reading_each_line(
      script,
      [&](double, const std::string &l) {
        if (l.rfind("p[0]: flood", 0) == 0)
          ++floods;
        else
          ++others;
      },
      &peakKiB);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(floods, static_cast<size_t>(messages));
  EXPECT_EQ(others, 0u);
  EXPECT_LT(peakKiB, tavotest::peakBoundKiB(100 * 1024)) << "KiB";
}

// A model's training whose progress is fed back into "getlabels": every
// progress message brings labels back, and those bring more (up to the depth
// limit). The line that awaits the end of the training takes it from among
// the flood, which is printed as it comes. The receivers come before the
// model, so that the model, freed first at the end, waits for the thread that
// sends the end of its training before they are freed.
TEST(MaxhostScripts, AwaitTakesTheEndOfATrainingFromTheFloodItsProgressMakes)
{
  std::string track = "send c append 1 1";
  for (int t = 0; t < 200; ++t)
    track += " " + std::to_string(std::sin(t / 10.)) + " " + std::to_string(t / 100.);
  const std::string steps = tavotest::kSanitizedHeap ? "200" : "2000";
  tavotest::TempFolder dir;
  const std::string script = dir.file("labels.maxhost");
  tavotest::writeFile(script, "obj c kelo floodlabels\nsend c addtrack 1 motion 400 2\n" + track +
                                  "\nobj t maxapi.prepend\nobj back maxapi.prepend getlabels\n"
                                  "obj g kelo.gmm floodlabels motion @gaussians 2 @EM_minsteps " +
                                  steps + " @EM_maxsteps " + steps +
                                  "\nconnect g 4 t 0\nconnect g 4 back 0\nconnect back 0 g 0\n"
                                  "send g train\nawait t[0] alldone " +
                                  tavotest::hangText(std::chrono::seconds(60), 1000) + "\n");
  size_t lines = 0, ends = 0;
  long peakKiB = 0;
  const int status = run_reading_each_line(
      script,
      [&](double, const std::string &l) {
        ++lines;
        ends += l == "t[0]: training alldone";
      },
      &peakKiB);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ends, 1u);
  EXPECT_GT(lines, 10000u);
  // The sanitizers' runtime with the model's libraries takes most of 100 MB
  // on its own (the flood above bounds the memory there).
  if (!tavotest::kSanitizedHeap) {
    EXPECT_LT(peakKiB, 100 * 1024) << "KiB";
  }
}

// SIGINT or SIGTERM while a stream prints: every line printed before the
// signal comes out, whole and in order, and the signal ends the run as it
// would. The pipe is one page small and is not read while it fills, so that
// maxhost is held writing a piece larger than the pipe when the signal comes.
TEST(MaxhostScripts, ASignalWritesWhatWasPrintedBeforeItEndsTheRun)
{
  tavotest::TempFolder dir;
  const tavotest::RunResult made =
      tavotest::runPythonCode("import sys, numpy as np, scipy.io.wavfile as w\n"
                              "w.write(sys.argv[1], 8000, np.arange(200000, dtype=np.float32))\n",
                              {dir.file("ramp.wav")});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string script = dir.file("s.maxhost");
  tavotest::writeFile(script, "obj p maxapi.prepend s\nstream p " + dir.file("ramp.wav") + "\n");
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    int fd = -1;
    const pid_t pid = spawn_writing_to_pipe(script, &fd, 4096);
    ASSERT_GE(pid, 0);
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    // What arrives before the signal, until 1000 lines have come, and after.
    std::string before, after;
    char buf[1 << 16];
    auto read_some = [&](std::string &into) {
      const ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0)
        into.append(buf, static_cast<size_t>(got));
      return got != 0 && (got > 0 || errno == EINTR);
    };
    while (std::count(before.begin(), before.end(), '\n') < 1000 && read_some(before)) {
    }
    const size_t seen = tavotest::lines(before).size();
    ASSERT_GE(seen, 1000u);
    // Full: maxhost waits in a write (the bound is one only a hang reaches).
    int queued = 0;
    for (int i = 0; i < 60000 && ioctl(fd, FIONREAD, &queued) == 0 && queued < capacity; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(queued, capacity);
    kill(pid, sig);
    while (read_some(after)) {
    }
    close(fd);
    EXPECT_EQ(wait_for(pid), 128 + sig);
    // The rest of the piece being written and the lines after it, not only
    // what the pipe held.
    EXPECT_GT(after.size(), static_cast<size_t>(capacity)) << "bytes after the signal";
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), '\n') << "a line cut: " << after.size() << " bytes after the signal";
    const std::vector<std::string> lines = tavotest::lines(before + after);
    EXPECT_GT(lines.size(), seen);
    size_t unbroken = 0;
    while (unbroken < lines.size() && lines[unbroken] == "p[0]: s " + std::to_string(unbroken))
      ++unbroken;
    EXPECT_EQ(unbroken, lines.size()) << lines[unbroken];
  }
}

// Loops in which every message fans out again: the whole message stops at the
// depth limit with one line, at once, and the objects stay usable.
TEST(MaxhostScripts, FanOutLoopsStopWithOneStackOverflowLine)
{
  struct Case {
    const char *name;
    const char *loop;
  } cases[] = {
      {"two", "obj a maxapi.prepend\nobj b maxapi.prepend\n"
              "connect a 0 b 0\nconnect a 0 a 0\nconnect b 0 a 0\n"},
      {"three", "obj a maxapi.prepend\nobj b maxapi.prepend\nobj c maxapi.prepend\n"
                "connect a 0 a 0\nconnect a 0 b 0\nconnect a 0 c 0\n"
                "connect b 0 a 0\nconnect b 0 b 0\nconnect b 0 c 0\n"
                "connect c 0 a 0\nconnect c 0 b 0\nconnect c 0 c 0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::TempFolder dir;
    const std::string path = dir.file("loop.maxhost");
    tavotest::writeFile(path, std::string(c.loop) + "send a list 1\n"
                                                    "send a list 2\n"
                                                    "obj p maxapi.prepend x\nobj q maxapi.prepend\n"
                                                    "connect p 0 q 0\nsend p list 5\n");
    tavotest::RunOptions opts;
    opts.mergeStderr = true;
    // Killed after a hang bound should it run on.
    const tavotest::RunResult r = tavotest::run(
        {"/usr/bin/timeout", tavotest::hangText(), tavotest::maxhostPath(), path}, opts);
    EXPECT_EQ(r.out, "error: stack overflow\nerror: stack overflow\nq[0]: x 5\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(r.cpuSeconds, 5.0) << "processor seconds";
  }
}

// What a long stream prints is printed as it comes, not kept until its line
// ends: 300 s of noise take no more memory than 30 s, and the first frames
// arrive long before the stream has ended; a dsp line likewise prints what
// its clocks send between blocks.
TEST(MaxhostScripts, StreamAndDspPrintAsTheyGo)
{
  // The sanitizers run maxhost some ten times slower: shorter files there.
  const int seconds[2] = {tavotest::kSanitizedHeap ? 3 : 30, tavotest::kSanitizedHeap ? 30 : 300};
  tavotest::TempFolder dir;
  const tavotest::RunResult made = tavotest::runPythonCode(
      "import sys, wave, numpy as np\n"
      "for secs, name in ((int(sys.argv[1]), sys.argv[2]), (int(sys.argv[3]), sys.argv[4])):\n"
      "    x = np.random.default_rng(1).uniform(-16000, 16000, secs * 8000).astype('<i2')\n"
      "    w = wave.open(name, 'wb'); w.setnchannels(1); w.setsampwidth(2)\n"
      "    w.setframerate(8000); w.writeframes(x.tobytes()); w.close()\n",
      {std::to_string(seconds[0]), dir.file("n0.wav"), std::to_string(seconds[1]),
       dir.file("n1.wav")});
  ASSERT_EQ(made.status, 0) << made.err;
  long peak[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(seconds[i]);
    const std::string script = dir.file("s.maxhost");
    // A frame of four moments every 32 samples.
    tavotest::writeFile(script, "obj t tavo slice:fft:moments @framerate 8000 @slice.size 128 "
                                "@slice.hop 32\nstream t " +
                                    dir.file("n" + std::to_string(i) + ".wav") + "\n");
    const Arrivals a = run_reading_as_it_goes(script);
    ASSERT_EQ(a.status, 0);
    ASSERT_GT(a.lines.size(), static_cast<size_t>(seconds[i]) * 200); // 250 a second
    EXPECT_EQ(a.lines.back().second,
              "t: streamed " + std::to_string(seconds[i] * 8000) + " samples at 8000 Hz");
    EXPECT_EQ(a.lines[a.lines.size() / 2].second.rfind("t[0]: list ", 0), 0u);
    // The first frame (after the object's console lines).
    size_t first = 0;
    while (first < a.lines.size() && a.lines[first].second.rfind("t[0]: ", 0) != 0)
      ++first;
    ASSERT_LT(first, a.lines.size());
    if (i == 1) {
      EXPECT_LT(a.lines[first].first, 0.5 * a.lines.back().first)
          << "first frame after " << a.lines[first].first << " processor s, the last line after "
          << a.lines.back().first << " s";
    }
    peak[i] = a.peakKiB;
  }
  // The sanitizers' allocators keep freed blocks for a while.
  if (!tavotest::kSanitizedHeap) {
    EXPECT_LE(peak[1], peak[0] + 3 * 1024)
        << "KiB after 30 s " << peak[0] << ", after 300 s " << peak[1];
  }
  // The longer time of a constant at 8000 Hz in blocks of one frame, a message
  // at 1 ms; the failing line after the dsp line marks its end.
  const std::string script = dir.file("d.maxhost");
  tavotest::writeFile(script, "set dsp.samplerate 8000\nset dsp.vectorsize 1\n"
                              "obj s maxapi.sig~ 0\n"
                              "obj p maxapi.prepend tick\nat 1 send p bang\ndsp " +
                                  std::to_string(seconds[1]) + " " + dir.file("d.wav") +
                                  "\nwait soon\n");
  const Arrivals a = run_reading_as_it_goes(script);
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[0].second, "p[0]: tick bang");
  EXPECT_EQ(a.lines[1].second, "line 7: usage: wait MS");
  EXPECT_LT(a.lines[0].first, 0.5 * a.lines[1].first)
      << "first line after " << a.lines[0].first << " processor s, the last after "
      << a.lines[1].first << " s";
}

// A dsp line writes its file as the blocks come: 300 s take no more memory
// than 30 s, and the file holds every frame, as numpy reads it back.
TEST(MaxhostScripts, DspLineWritesAsItGoes)
{
  tavotest::TempFolder dir;
  long peak[2] = {0, 0};
  const int seconds[2] = {30, 300};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(seconds[i]);
    const std::string script = dir.file("d.maxhost"), wav = dir.file("d.wav");
    tavotest::writeFile(script, "set dsp.samplerate 8000\nobj a maxapi.sig~ 0.25\n"
                                "obj b maxapi.ramp~ 0 1\ndsp " +
                                    std::to_string(seconds[i]) + " " + wav + "\n");
    const Arrivals a = run_reading_as_it_goes(script);
    ASSERT_EQ(a.status, 0);
    EXPECT_TRUE(a.lines.empty());
    peak[i] = a.peakKiB;
    // b's ramp counts the ms from the start: frame f holds f / 8.
    const tavotest::RunResult check =
        tavotest::runPythonCode("import sys, numpy as np, scipy.io.wavfile as w\n"
                                "rate, x = w.read(sys.argv[1])\n"
                                "f = np.arange(len(x))\n"
                                "print(rate, x.shape, int(np.all(x[:, 0] == np.float32(0.25))),\n"
                                "      int(np.allclose(x[:, 1], f / 8.0, rtol=1e-6, atol=1e-3)))\n",
                                {wav});
    EXPECT_EQ(check.out, "8000 (" + std::to_string(seconds[i] * 8000) + ", 2) 1 1\n") << check.err;
  }
  if (!tavotest::kSanitizedHeap) {
    EXPECT_LE(peak[1], peak[0] + 3 * 1024)
        << "KiB after 30 s " << peak[0] << ", after 300 s " << peak[1];
  }
  // A file that cannot be written fails the line before any block runs: the
  // timed message is sent only by the wait after it.
  const std::string script = dir.file("bad.maxhost"), bad = dir.file("none/d.wav");
  tavotest::writeFile(script, "obj a maxapi.sig~ 0\nobj p maxapi.prepend tick\n"
                              "at 1 send p bang\ndsp 0.1 " +
                                  bad + "\nwait 2\n");
  const tavotest::RunResult r = run_maxhost(script);
  const std::vector<std::string> l = tavotest::lines(r.out);
  ASSERT_EQ(l.size(), 2u) << r.out;
  EXPECT_EQ(l[0].rfind("line 4: dsp: cannot write '" + bad + "': ", 0), 0u) << l[0];
  EXPECT_EQ(l[1], "p[0]: tick bang");
}

// Bad await lines fail at once with their reason, without waiting: each gives
// a timeout longer than the run's hang bound.
TEST(MaxhostScripts, BadAwaitLinesFailAtOnce)
{
  const std::string usage = "usage: await NAME[OUTLET] TEXT [TIMEOUT_MS]";
  struct Case {
    const char *line;
    std::string reason;
  } cases[] = {
      {"await x[0] \"nothing", usage},
      {"await x[0] \"nothing 1000000", usage}, // the timeout is no part of the text
      {"await x[0] \"\" 1000000", usage},
      {"await x[0] \"  \" 1000000", usage}, // blanks, no word
      {"await x[99999999999999999999] t 1000000", usage},
      {"await x[-99999999999999999999] t 1000000", usage},
      {"await x[0] t 1e999", usage},
      {"await x[1] t 1000000", "x has no outlet 1"},
      {"await x[-1] t 1000000", "x has no outlet -1"},
  };
  tavotest::TempFolder dir;
  std::string script = "obj x maxapitest.alpha\n", expected;
  int n = 1;
  for (const Case &c : cases) {
    script += std::string(c.line) + "\n";
    expected += "line " + std::to_string(++n) + ": " + c.reason + "\n";
  }
  const std::string path = dir.file("await.maxhost");
  tavotest::writeFile(path, script);
  tavotest::RunOptions opts;
  opts.env = {"MAXAPI_EXTERNALS=" MAXHOST_TEST_EXTERNALS_DIR};
  opts.mergeStderr = true;
  const tavotest::RunResult r = tavotest::run(
      {"/usr/bin/timeout", tavotest::hangText(), tavotest::maxhostPath(), path}, opts);
  EXPECT_NE(r.status, 124) << "a line waited for its timeout";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 1);
}

// A number out of its range or not finite fails its line rather than being
// saturated or taken: an infinite wait would leave the virtual clock at
// infinity (every later timed message due at once, a periodic clock never
// done).
TEST(MaxhostScripts, NumbersOutOfRangeFailTheirLine)
{
  const std::string mouse =
      "usage: mouse NAME down|drag|up|move|enter|leave|doubleclick X Y [MODS]";
  struct Case {
    const char *line;
    std::string reason;
  } cases[] = {
      {"wait inf", "usage: wait MS"},
      {"wait 1e999", "usage: wait MS"},
      {"wait nan", "usage: wait MS"},
      {"at inf send x bang", "usage: at MS send NAME[:INLET] MESSAGE"},
      {"connect x 99999999999999999999 x 0", "usage: connect A OUTLET B INLET"},
      {"send x:99999999999999999999 bang", "bad inlet in x:99999999999999999999"},
      {"mouse b down 1 2 99999999999999999999", mouse},
      {"mouse b down 1 2 -1", mouse},
  };
  tavotest::TempFolder dir;
  std::string script = "obj x maxapitest.alpha\nobj b maxapitest.box\n", expected;
  int n = 2;
  for (const Case &c : cases) {
    script += std::string(c.line) + "\n";
    expected += "line " + std::to_string(++n) + ": " + c.reason + "\n";
  }
  // The clock still at a finite time: a message 5 ms on is sent by a wait
  // of 10 ms, not before.
  script += "at 5 send x bang\nsend x set 2\nwait 10\n";
  expected += "x[0]: list 1 2\n";
  const std::string path = dir.file("numbers.maxhost");
  tavotest::writeFile(path, script);
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 1);
}

// A stream line given a path that is no regular file fails before opening
// it: a FIFO without a writer would block the open for ever.
TEST(MaxhostScripts, StreamRefusesWhatIsNoRegularFile)
{
  tavotest::TempFolder dir;
  const std::string fifo = dir.file("fifo.wav"), folder = dir.file("folder.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = dir.file("stream.maxhost");
  tavotest::writeFile(path, "obj s tavo scale\nstream s " + fifo + "\nstream s " + folder +
                                "\nsend s 0.5\n");
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  // Killed after a hang bound should it block.
  const tavotest::RunResult r = tavotest::run(
      {"/usr/bin/timeout", tavotest::hangText(), tavotest::maxhostPath(), path}, opts);
  const std::vector<std::string> l = tavotest::lines(r.out);
  ASSERT_EQ(l.size(), 4u) << r.out;
  EXPECT_EQ(l[1], "line 2: stream: cannot open " + fifo + ": not a regular file");
  EXPECT_EQ(l[2], "line 3: stream: cannot open " + folder + ": not a regular file");
  EXPECT_EQ(l[3], "s[0]: float 0.5");
  EXPECT_EQ(r.status, 1);
}

// A stream line whose file ends before the frames its header gives (a FLAC
// cut to half: its header still counts them all) fails with the counts.
TEST(MaxhostScripts, StreamFailsOnAFileReadShortOfItsHeader)
{
  tavotest::TempFolder dir;
  const std::string flac = dir.file("cut.flac");
  ASSERT_TRUE(tavotest::writeSineFlac(flac, 8000, 2));
  ASSERT_TRUE(tavotest::cutInHalf(flac));
  const std::string path = dir.file("stream.maxhost");
  tavotest::writeFile(path, "obj s tavo scale\nstream s " + flac + "\nsend s 0.5\n");
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  const tavotest::RunResult r = tavotest::runMaxhost(path, opts);
  const std::vector<std::string> l = tavotest::lines(r.out);
  ASSERT_GE(l.size(), 3u) << r.out;
  const std::string &failed = l[l.size() - 2];
  EXPECT_EQ(failed.rfind("line 2: stream: cannot read " + flac + ": read ", 0), 0u) << failed;
  EXPECT_NE(failed.find(" of its 16000 frames"), std::string::npos) << failed;
  EXPECT_EQ(l.back(), "s[0]: float 0.5");
  EXPECT_EQ(r.status, 1);
}

// "at MS send ..." sends on a clock MS ms of virtual time after its line:
// during a dsp line before the first block that starts at or after that
// time, during a later wait line at its time, in order of their lines at the
// same time.
TEST(MaxhostScripts, AtSendsAtItsVirtualTime)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("at.maxhost"), wav = dir.file("at.wav");
  const std::string usage = "usage: at MS send NAME[:INLET] MESSAGE";
  // Blocks of 64 frames at 64 kHz: one per ms.
  tavotest::writeFile(path, "set dsp.samplerate 64000\n"
                            "obj s maxapi.sig~ 0\n"
                            "obj x maxapitest.alpha\n"
                            "at 50.5 send s 1\n"
                            "at 20.5 send s:0 0.5\n"
                            "at 30 send x bang\n"
                            "dsp 0.1 " +
                                wav +
                                "\n"
                                "at 10 send x set 5\n"
                                "at 10 send x bang\n"
                                "wait 9.5\n"
                                "wait soon\n"
                                "wait 1\n"
                                "at -1 send x bang\n"
                                "at soon send x bang\n"
                                "at 5 sent x bang\n"
                                "at 5 send x\n"
                                "at 5\n"
                                "at 5 send nobody bang\n"
                                "at 5 send x:3 bang\n"
                                "wait 10\n");
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(r.out, "x[0]: list 1 0\n"
                   "line 11: usage: wait MS\n"
                   "x[0]: list 1 5\n"
                   "line 13: " +
                       usage + "\nline 14: " + usage + "\nline 15: " + usage +
                       "\nline 16: " + usage + "\nline 17: " + usage +
                       "\nline 18: no object nobody\n"
                       "line 19: x has no inlet 3\n");
  EXPECT_EQ(r.status, 1);
  // The frames where the constant changes, as numpy reads the file.
  const tavotest::RunResult check =
      tavotest::runPythonCode("import sys, numpy as np, scipy.io.wavfile as w\n"
                              "rate, x = w.read(sys.argv[1])\n"
                              "c = np.nonzero(np.diff(x))[0] + 1\n"
                              "print(rate, len(x), [(int(i), float(x[i])) for i in c])\n",
                              {wav});
  EXPECT_EQ(check.out, "64000 6400 [(1344, 0.5), (3264, 1.0)]\n") << check.err;
}

// "at" lines cost in proportion to their number, whether they come due or
// not: 40 000 take no more than ten times the processor time of 4 000 (the
// least of three runs, and of up to five of 40 000 while a busy machine holds
// them above it; some 4 times as much, quadratic 30 times). Both
// scripts end with the same 20 000 lines, so that a larger heap's slower
// caches do not bring a linear cost near the bound. Those that come due go
// by their time and, at one time, in the order of their lines.
TEST(MaxhostScripts, AtLinesCostInProportionToTheirNumber)
{
  tavotest::TempFolder dir;
  // Even lines come due during the wait at the end, odd ones never.
  auto script = [&](int n) {
    std::string text = "obj p maxapi.prepend\nobj q maxapi.prepend\n";
    for (int i = 0; i < n; ++i)
      text += i % 2 == 0
                  ? "at " + std::to_string(i % 7 + 1) + " send p " + std::to_string(i % 7 + 1) +
                        " " + std::to_string(i) + "\n"
                  : "at " + std::to_string(1000000 + i % 5) + " send q " + std::to_string(i) + "\n";
    for (int i = 0; i < 20000; ++i)
      text += "send q set " + std::to_string(i) + "\n";
    text += "wait 10\n";
    const std::string path = dir.file("at" + std::to_string(n) + ".maxhost");
    tavotest::writeFile(path, text);
    return path;
  };
  // The processor seconds of a run; its output lines in *lines when given.
  auto cpu = [](const std::string &path, std::vector<std::string> *lines = nullptr) {
    int fd = -1;
    const pid_t pid = spawn_writing_to_pipe(path, &fd);
    if (pid < 0)
      return -1.0;
    read_lines(fd, pid, [&](double, const std::string &l) {
      if (lines)
        lines->push_back(l);
      return true;
    });
    close(fd);
    double seconds = -1;
    return wait_for(pid, nullptr, &seconds) == 0 ? seconds : -1.0;
  };
  const std::string few = script(4000), many = script(40000);
  std::vector<std::string> lines;
  double least_few = cpu(few, &lines);
  for (int run = 1; run < 3; ++run)
    least_few = std::min(least_few, cpu(few));
  ASSERT_GT(least_few, 0.0) << "a run failed";
  // The due ones, by time and then line; the others named at the end.
  auto check = [](const std::vector<std::string> &out, int n) {
    std::vector<std::pair<int, int>> due;
    int never = 0;
    for (const std::string &l : out) {
      int t = 0, i = 0;
      if (std::sscanf(l.c_str(), "p[0]: list %d %d", &t, &i) == 2)
        due.emplace_back(t, i);
      else
        never += l.find("never sent") != std::string::npos;
    }
    EXPECT_EQ(due.size(), static_cast<size_t>(n / 2));
    EXPECT_TRUE(std::is_sorted(due.begin(), due.end()));
    EXPECT_EQ(never, n / 2);
  };
  check(lines, 4000);
  lines.clear();
  double least_many = cpu(many, &lines);
  check(lines, 40000);
  for (int run = 1; run < 5 && least_many > 10 * least_few; ++run)
    least_many = std::min(least_many, cpu(many));
  EXPECT_GT(least_many, 0.0) << "a run failed";
  EXPECT_LE(least_many, 10 * least_few) << "4 000 lines: " << least_few << " s";
}

} // namespace
