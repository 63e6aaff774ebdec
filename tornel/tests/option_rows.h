// Shared set-up of the option-row tests: a vector through leccmd on a fresh
// engine state, and a table of vectors with their error text or a check of
// the settings.
#ifndef TORNEL_TESTS_OPTION_ROWS_H
#define TORNEL_TESTS_OPTION_ROWS_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "road.h"
#include "tornel/options/leccmd.h"

namespace rowtest {

using trntest::text;

const std::string kLeccmd = "Tornel::Parameter Error::leccmd::\n";

struct Outcome {
  std::unique_ptr<Globals> g = std::make_unique<Globals>();
  std::string error;   // what() of the exception, empty when none
  std::string printed; // what the engine reported meanwhile
};

// The texts follow the program name "trn".
inline Outcome parse(std::vector<std::string> texts)
{
  trntest::roadInit();
  trntest::clearCaptured();
  texts.insert(texts.begin(), "trn");
  std::vector<const char *> argv;
  for (const std::string &t : texts)
    argv.push_back(t.c_str());
  Outcome o;
  try {
    leccmd(int(argv.size()), argv.data(), o.g.get(), false);
  } catch (const std::exception &e) {
    o.error = e.what();
  }
  o.printed = trntest::capturedText();
  return o;
}

inline std::string unknown(const char *e)
{
  return kLeccmd + LookupMessage("leccmd:unknownflag") + " : " + e + "\n\n";
}

inline std::string missing(const char *option)
{
  return kLeccmd + text("leccmd:parametermissing", option);
}

using G = const Globals &;
using A = const ParametresAnalyseur &;

// A vector, its error text (empty: it passes) and a check of the settings.
template <class Check> struct CaseOf {
  std::vector<std::string> args;
  std::string error;
  Check check;
};

// `call` hands the check the parts of the state it reads.
template <class Check, class Call>
void runCases(const std::vector<CaseOf<Check>> &cases, const Call &call)
{
  for (const CaseOf<Check> &c : cases) {
    std::string where;
    for (const std::string &t : c.args)
      where += t + " ";
    SCOPED_TRACE(where);
    Outcome o = parse(c.args);
    EXPECT_EQ(o.error, c.error);
    if (c.check)
      call(c.check, *o.g);
  }
}

} // namespace rowtest

#endif
