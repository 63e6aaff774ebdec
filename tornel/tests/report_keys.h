// Reports read as key-and-argument lines: a catalogue made from the shipped
// one in which every text is its own key followed by the conversions of the
// shipped text ("analyse-fft/fftsize|%d"), loaded through TRNADMIN before
// the first load of the process. A printed report then reads line by line
// as "analyse-fft:fftsize 4096".
#ifndef TORNEL_TESTS_REPORT_KEYS_H
#define TORNEL_TESTS_REPORT_KEYS_H

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/tempdir.h"

namespace trntest {

inline std::set<std::string> &reportKeys()
{
  static std::set<std::string> keys;
  return keys;
}

// The key as it stands in a printed line (':' would move to the column of
// the parameter lines).
inline std::string printedKey(const std::string &key)
{
  std::string k = key;
  for (char &c : k)
    if (c == ':')
      c = '/';
  return k;
}

// One catalogue file with key texts.
inline std::string keyCatalogue(const std::string &shipped)
{
  static const std::regex conv("%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|L|z)?([a-zA-Z%])");
  std::string out;
  std::size_t i = 0;
  const std::size_t n = shipped.size();
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < n) {
    while (i < n && white(shipped[i]))
      ++i;
    std::size_t k = i;
    while (k < n && !white(shipped[k]) && shipped[k] != '=')
      ++k;
    if (k >= n)
      break;
    const std::string key = shipped.substr(i, k - i);
    std::size_t t = shipped.find('=', k) + 1;
    std::string text;
    for (; t < n && shipped[t] != '~'; ++t) {
      if (shipped[t] == '\\' && t + 1 < n)
        text += shipped[t++];
      text += shipped[t];
    }
    i = t + 1;
    std::string fmt = printedKey(key);
    for (std::sregex_iterator m(text.begin(), text.end(), conv), e; m != e; ++m) {
      const char c = (*m)[3].str()[0];
      if (c == '%')
        continue;
      fmt += std::string("|%") + (c == 's'                  ? 's'
                                  : c == 'c'                ? 'c'
                                  : std::strchr("diuxX", c) ? 'd'
                                                            : 'g');
    }
    reportKeys().insert(printedKey(key));
    out += key + " = " + fmt + "~\n";
  }
  return out;
}

// Writes the key catalogue of every shipped file and points TRNADMIN at it.
inline void useKeyCatalogue(const tavotest::TempFolder &dir)
{
  namespace fs = std::filesystem;
  const std::string rel = "/english.messages/trn2.103/";
  const fs::path from = std::string(TORNEL_SOURCE_DIR) + "/share/trn" + rel;
  fs::create_directories(dir.path() + rel);
  for (const auto &f : fs::directory_iterator(from)) {
    std::ifstream in(f.path());
    std::stringstream s;
    s << in.rdbuf();
    tavotest::writeFile(dir.path() + rel + f.path().filename().string(), keyCatalogue(s.str()));
  }
  setenv("TRNADMIN", dir.path().c_str(), 1);
}

// The printed text as lines "key arg arg" (literal lines with the padding
// before their ':' folded to one blank); empty lines dropped.
inline std::vector<std::string> reportLines(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l[0] == ' ')
      l.erase(0, 1);
    while (!l.empty() && l.back() == ' ')
      l.pop_back();
    if (l.empty())
      continue;
    if (l.find('|') != std::string::npos) {
      std::string joined;
      std::istringstream fields(l);
      for (std::string f; std::getline(fields, f, '|');) {
        if (reportKeys().count(f))
          for (char &c : f)
            if (c == '/')
              c = ':';
        joined += (joined.empty() ? "" : " ") + f;
      }
      while (!joined.empty() && joined.back() == ' ')
        joined.pop_back();
      l = joined;
    } else if (reportKeys().count(l)) {
      for (char &c : l)
        if (c == '/')
          c = ':';
    } else {
      l = std::regex_replace(l, std::regex(" +:"), " :");
    }
    lines.push_back(l);
  }
  return lines;
}

} // namespace trntest

#endif
