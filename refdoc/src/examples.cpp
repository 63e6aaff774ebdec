/*
 * Finds the runnable blocks of a Markdown text with the output they promise, and compares such an
 * output with what a program really printed. findExamples walks the lines once, tracking whether
 * it is inside a fenced block and whether the last block closed was a script still waiting for its
 * output. matchOutput splits both texts into lines and fills a table of which line suffixes match,
 * so that a "..." can stand for a run of any length.
 */
#include "refdoc/examples.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace refdoc {

namespace {

std::string rtrim(const std::string &s)
{
  // Dropping "\r" too makes files with CRLF line ends read like the others.
  const size_t e = s.find_last_not_of(" \t\r");
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

std::vector<std::string> splitLines(const std::string &text)
{
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    out.push_back(rtrim(line));
  // Blank lines at the end do not count in a comparison; those in between do, as lines of no
  // words.
  while (!out.empty() && out.back().empty())
    out.pop_back();
  return out;
}

std::vector<std::string> words(const std::string &line)
{
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w)
    out.push_back(w);
  return out;
}

bool number(const std::string &w, double &v)
{
  const char *s = w.c_str();
  char *end = nullptr;
  v = std::strtod(s, &end);
  // The whole word must be a number, so "3ms" is compared as text. Infinities and NaN are refused
  // as well and match only by equal spelling.
  return end != s && *end == '\0' && std::isfinite(v);
}

bool sameWord(const std::string &a, const std::string &b)
{
  if (a == b)
    return true;
  double x = 0, y = 0;
  if (!number(a, x) || !number(b, y))
    return false;
  // 1000 and 1000.9 match, as 0.9 is within 0.001 * 1000.9; 1000 and 1001.1 do not. For 0 and 5e-7
  // the relative test fails and the absolute one accepts.
  return std::fabs(x - y) <= kRelativeTolerance * std::fmax(std::fabs(x), std::fabs(y)) ||
         std::fabs(x - y) <= kAbsoluteTolerance;
}

bool sameLine(const std::string &expected, const std::string &actual)
{
  const std::vector<std::string> e = words(expected), a = words(actual);
  if (e.size() != a.size())
    return false;
  for (size_t i = 0; i < e.size(); ++i)
    if (!sameWord(e[i], a[i]))
      return false;
  return true;
}

bool anyLines(const std::string &line)
{
  return line == "..." || line == "\xe2\x80\xa6";
}

// Fence of a line: its run of backticks (indent allowed) and the info word
// after it; false for none.
bool fence(const std::string &line, size_t &ticks, std::string &info)
{
  const size_t b = line.find_first_not_of(' ');
  if (b == std::string::npos || line.compare(b, 3, "```") != 0)
    return false;
  const size_t e = line.find_first_not_of('`', b);
  ticks = (e == std::string::npos ? line.size() : e) - b;
  info = e == std::string::npos ? "" : rtrim(line.substr(e));
  const size_t sp = info.find(' ');
  if (sp != std::string::npos)
    info = info.substr(0, sp);
  return true;
}

} // namespace

std::vector<Example> findExamples(const std::string &markdown)
{
  std::vector<Example> out;
  std::istringstream in(markdown);
  std::string line, info, body, blockInfo;
  bool inBlock = false, wantOutput = false;
  size_t ticks = 0, blockTicks = 0;
  int number = 0, start = 0;
  while (std::getline(in, line)) {
    ++number;
    const bool isFence = fence(line, ticks, info);
    // A block ends at a fence of at least its backticks without an info word.
    if (inBlock && !(isFence && ticks >= blockTicks && info.empty())) {
      // find_first_not_of gives npos for a blank line; min turns that into the line's size, as
      // substr would throw beyond it.
      body += line.substr(std::min(line.find_first_not_of(' '), line.size())) + "\n";
      continue;
    }
    if (!isFence)
      continue;
    if (!inBlock) {
      inBlock = true;
      blockInfo = info;
      blockTicks = ticks;
      start = number;
      body.clear();
      continue;
    }
    inBlock = false;
    // Only the block straight after a script can be its output. Any other block ends the wait and
    // goes on to the test below, since it may be a script itself.
    if (wantOutput) {
      wantOutput = false;
      if (blockInfo == "output") {
        out.back().expected = body;
        out.back().hasOutput = true;
        continue;
      }
    }
    if (blockInfo == "maxhost" || blockInfo == "sh") {
      Example e;
      e.line = start;
      e.kind = blockInfo;
      e.script = body;
      out.push_back(e);
      wantOutput = true;
    }
  }
  return out;
}

bool matchOutput(const std::string &expected, const std::string &actual, std::string &why)
{
  const std::vector<std::string> e = splitLines(expected), a = splitLines(actual);
  // ok[i][j]: e[i..] matches a[j..].
  std::vector<std::vector<char>> ok(e.size() + 1, std::vector<char>(a.size() + 1, 0));
  ok[e.size()][a.size()] = 1;
  // Filled from the ends backwards, because an entry needs those at i + 1 and j + 1. A "..."
  // either stands for no line, ok[i + 1][j], or takes a[j] and stays, ok[i][j + 1].
  for (size_t i = e.size(); i-- > 0;)
    for (size_t j = a.size() + 1; j-- > 0;) {
      if (anyLines(e[i]))
        ok[i][j] = ok[i + 1][j] || (j < a.size() && ok[i][j + 1]);
      else
        ok[i][j] = j < a.size() && sameLine(e[i], a[j]) && ok[i + 1][j + 1];
    }
  if (ok[0][0])
    return true;
  // The first expected line that the output does not follow.
  size_t i = 0, j = 0;
  // Stops at the first "..." as well, since beyond it no single line can be blamed. If the
  // expected lines run out first, a[j] exists: with both at their end the match would have
  // succeeded.
  while (i < e.size() && j < a.size() && !anyLines(e[i]) && sameLine(e[i], a[j]))
    ++i, ++j;
  if (i < e.size() && anyLines(e[i]))
    why =
        "no output matches the lines after line " + std::to_string(i + 1) + " of the output block";
  else if (i < e.size())
    why = "line " + std::to_string(i + 1) + " of the output block: expected \"" + e[i] +
          "\", got " + (j < a.size() ? "\"" + a[j] + "\"" : "the end of the output");
  else
    why = "the output goes on after the output block: \"" + a[j] + "\"";
  return false;
}

} // namespace refdoc
