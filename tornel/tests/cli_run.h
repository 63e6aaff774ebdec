// Runs the tornel-cli test tool of the build with its output and error
// joined, and keeps its exit status.
#ifndef TORNEL_TESTS_CLI_RUN_H
#define TORNEL_TESTS_CLI_RUN_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include "testing/wait.h"

namespace trntest {

struct CliResult {
  std::string out;
  int status = -1;
};

// `seconds` above 0: the run is stopped once it has used that many seconds of
// processor time, or has waited for a hang bound of wall time (status 124
// either way), so that a run that would never end fails instead of blocking.
inline CliResult runCli(const std::string &args, int seconds = 0)
{
  const long hang = std::max<long>(seconds, tavotest::hangSeconds());
  const std::string limit = seconds > 0 ? "timeout -k 5 " + std::to_string(hang) +
                                              " prlimit --core=0 --cpu=" + std::to_string(seconds) +
                                              ":" + std::to_string(seconds + 5) + " -- "
                                        : std::string();
  const std::string cmd = limit + std::string(TORNEL_BINARY_DIR) + "/tornel-cli " + args + " 2>&1";
  CliResult r;
  std::FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // Ended at the processor time bound (timeout gives 128 + the signal).
  if (seconds > 0 && (r.status == 128 + SIGXCPU || r.status == 128 + SIGKILL))
    r.status = 124;
  return r;
}

// A 16-bit WAV file of one sine per channel (amplitude 0.5).
inline bool writeToneWav(const std::string &path, const std::vector<double> &freqs, int frames,
                         int rate = 44100)
{
  const int ch = int(freqs.size());
  std::vector<unsigned char> b;
  auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto u16 = [&b](std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
  };
  const std::uint32_t data = std::uint32_t(frames) * std::uint32_t(ch) * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(std::uint32_t(ch));
  u32(std::uint32_t(rate));
  u32(std::uint32_t(rate) * std::uint32_t(ch) * 2);
  u16(std::uint32_t(ch) * 2);
  u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(data);
  const double twoPi = 6.283185307179586;
  for (int i = 0; i < frames; ++i)
    for (double f : freqs) {
      const long v = std::lround(16384.0 * std::sin(twoPi * f * i / rate));
      u16(static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
    }
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (!out)
    return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), out) == b.size();
  return std::fclose(out) == 0 && ok;
}

// The lines of a text file.
inline std::vector<std::string> fileLines(const std::string &path)
{
  std::vector<std::string> lines;
  std::FILE *f = std::fopen(path.c_str(), "r");
  if (!f)
    return lines;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += char(c);
    }
  }
  if (!line.empty())
    lines.push_back(line);
  std::fclose(f);
  return lines;
}

inline bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

} // namespace trntest

#endif
