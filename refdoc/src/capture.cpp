#include "refdoc/capture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "maxapi_host.h"

// Set by a sanitizer runtime, when the program has one: called before a
// report ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace refdoc {

namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kFatalCount = sizeof kFatal / sizeof kFatal[0];

// Read by the signal, exit and death handlers: plain values only.
struct State {
  volatile sig_atomic_t active = 0;
  int file = -1; // the temporary file, kept from one capture to the next
  int savedOut = -1, savedErr = -1;
  char title[1024] = {0};
  size_t titleLength = 0;
  struct sigaction previous[kFatalCount];
  bool hooked = false; // the exit handler and the death callback are set
};

State state;

void writeAll(int fd, const char *p, size_t n)
{
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void restoreSignals()
{
  for (size_t i = 0; i < kFatalCount; ++i)
    sigaction(kFatal[i], &state.previous[i], nullptr);
}

// Hands the text held to fn, chunk by chunk. Only async-signal-safe calls.
template <typename F> void readHeld(F fn)
{
  char buf[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(state.file, buf, sizeof buf, at);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return;
    fn(buf, static_cast<size_t>(got));
    at += got;
  }
}

// The outputs back, then the title and the text held on the standard error.
// Only async-signal-safe calls.
void passOn()
{
  if (!state.active)
    return;
  state.active = 0;
  dup2(state.savedOut, 1);
  dup2(state.savedErr, 2);
  writeAll(2, state.title, state.titleLength);
  bool endsLine = true;
  readHeld([&endsLine](const char *p, size_t n) {
    writeAll(2, p, n);
    endsLine = p[n - 1] == '\n';
  });
  if (!endsLine)
    writeAll(2, "\n", 1);
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
  const int savedErrno = errno;
  passOn();
  restoreSignals();
  // A fault the kernel raised comes again as the instruction runs again, now
  // to the handler before this one; any other signal is raised again for it.
  if (!info || info->si_code <= 0 || sig == SIGABRT)
    raise(sig);
  errno = savedErrno;
}

void onExit()
{
  if (!state.active)
    return;
  std::fflush(stdout);
  std::fflush(stderr);
  restoreSignals();
  passOn();
}

void onDeath()
{
  passOn();
}

} // namespace

bool beginCapture(const std::string &title)
{
  if (state.active)
    return false;
  if (state.file < 0) {
    FILE *f = std::tmpfile(); // kept open for the process's life
    if (!f)
      return false;
    state.file = fileno(f);
  }
  if (ftruncate(state.file, 0) != 0 || lseek(state.file, 0, SEEK_SET) != 0)
    return false;
  std::fflush(stdout);
  std::fflush(stderr);
  state.savedOut = dup(1);
  state.savedErr = dup(2);
  if (state.savedOut < 0 || state.savedErr < 0) {
    for (int fd : {state.savedOut, state.savedErr})
      if (fd >= 0)
        close(fd);
    return false;
  }
  size_t n = 0;
  for (; n < title.size() && n + 2 < sizeof state.title; ++n)
    state.title[n] = title[n];
  state.title[n++] = '\n';
  state.titleLength = n;
  if (!state.hooked) {
    std::atexit(onExit);
    if (__sanitizer_set_death_callback)
      __sanitizer_set_death_callback(onDeath);
    state.hooked = true;
  }
  struct sigaction a {};
  a.sa_sigaction = onFatalSignal;
  a.sa_flags = SA_SIGINFO;
  sigemptyset(&a.sa_mask);
  for (size_t i = 0; i < kFatalCount; ++i)
    sigaction(kFatal[i], &a, &state.previous[i]);
  state.active = 1;
  dup2(state.file, 1);
  dup2(state.file, 2);
  maxapi_host::set_console_echo(true);
  return true;
}

std::string endCapture()
{
  if (!state.active)
    return "";
  maxapi_host::set_console_echo(false);
  std::fflush(stdout);
  std::fflush(stderr);
  restoreSignals();
  state.active = 0;
  dup2(state.savedOut, 1);
  dup2(state.savedErr, 2);
  close(state.savedOut);
  close(state.savedErr);
  state.savedOut = state.savedErr = -1;
  std::string text;
  readHeld([&text](const char *p, size_t n) { text.append(p, n); });
  return text;
}

} // namespace refdoc
