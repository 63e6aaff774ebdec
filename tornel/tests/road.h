// Shared set-up of the engine-road tests: the catalogue of the build and a
// report callback that keeps what the engine prints.
#ifndef TORNEL_TESTS_ROAD_H
#define TORNEL_TESTS_ROAD_H

#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "tornel/util/langmessages.h"

namespace trntest {

inline void roadInit()
{
  static const bool done = [] {
    trn_2_103_6::TRNCallbackRec rec{};
    rec.count = 1;
    rec.reportmessage = captureReport;
    trn_2_103_6::set_trn_callbacks(&rec);
    std::string bin = TORNEL_BINARY_DIR;
    LoadMessages(bin, "english");
    return true;
  }();
  (void)done;
}

// A catalogue text formatted as the engine formats it.
template <class... A> std::string text(const char *key, const A &...args)
{
  std::string m;
  return CreateMessageString(m, LookupMessage(key), args...);
}

// The engine's last error message.
inline std::string lastError()
{
  char buf[4096];
  return trn_2_103_6::getErrorMessage(buf, sizeof buf) ? buf : "<false>";
}

// An argument vector that owns its texts.
struct Args {
  std::vector<std::string> texts;
  std::vector<const char *> ptrs;
  Args(std::initializer_list<const char *> a) : texts(a.begin(), a.end())
  {
    for (const auto &t : texts)
      ptrs.push_back(t.c_str());
  }
  int argc() const { return int(ptrs.size()); }
  const char *const *argv() const { return ptrs.data(); }
};

} // namespace trntest

#endif
