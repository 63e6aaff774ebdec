// The message catalogue (keys such as "trn:prematureterm" with their texts,
// loaded once per process) and the print functions through which all console
// output of the engine passes. Formats are checked (tornel/util/trn_format.h).
#ifndef TORNEL_UTIL_LANGMESSAGES_H
#define TORNEL_UTIL_LANGMESSAGES_H

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tornel/util/TRNError.h"
#include "tornel/util/trn_format.h"

namespace trn_internal {

extern std::atomic<int> l_quiet;
extern std::mutex mutex_langmessages;
extern std::mutex mutex_debug_messages;

inline bool quiet()
{
  return l_quiet.load(std::memory_order_relaxed) != 0;
}

// Hands a finished text to the report-message callback, as "%s" and the text.
void reportText(const std::string &text);

// Longest key and text an entry keeps; longer ones are cut.
constexpr std::size_t kMaxKeyLength = 1023;
constexpr std::size_t kMaxTextLength = 32767;

using CatalogueEntries = std::vector<std::pair<std::string, std::string>>;
// Appends the entries of one catalogue file's bytes; a malformed file throws
// trn_2_103_6::KernelExit (-42) with the file's relative path in its text.
void parseCatalogue(const unsigned char *data, std::size_t size, const char *relPath,
                    CatalogueEntries &entries);

// The line of a parameter report built from a format (a blank, the name part,
// the ':' at index 32, the rest, a line feed).
std::string paramLineFormat(const char *format);

} // namespace trn_internal

// Loads the catalogue of a language once per process; dir (the folder of the
// running program) gets a trailing '/'.
void LoadMessages(std::string &dir, const char *language);
// The relative path of one catalogue file into out (1024 bytes).
void MakeFilePathName(const char *language, const char *word, char *out);
// The text of a key; the key itself (after a warning) when it is not defined.
const char *LookupMessage(const char *key);

template <class... A> void ComplexMessage(const char *format, const A &...args)
{
  if (trn_internal::quiet())
    return;
  trn_internal::reportText(trn_internal::formatText(trn_internal::kFormatLimit, format, args...));
}

template <class... A> void ComplexWarning(const char *format, const A &...args)
{
  ComplexMessage(format, args...);
}

// ComplexMessage serialised with the other callers, for worker threads.
template <class... A> void ComplexMessageBlocked(const char *format, const A &...args)
{
  std::lock_guard<std::mutex> lock(trn_internal::mutex_debug_messages);
  ComplexMessage(format, args...);
}

// One aligned parameter line.
template <class... A> void ComplexParamMess(const char *format, const A &...args)
{
  if (trn_internal::quiet())
    return;
  const std::string line = trn_internal::paramLineFormat(format);
  trn_internal::reportText(
      trn_internal::formatText(trn_internal::kFormatLimit, line.c_str(), args...));
}

// "\n", the key's text formatted with the arguments, "\n".
template <class... A> void MESSAGE_with_args(const char *key, const A &...args)
{
  ComplexMessage("\n");
  ComplexMessage(LookupMessage(key), args...);
  ComplexMessage("\n");
}

// Formats into out, at most 2047 characters.
template <class... A>
std::string &CreateMessageString(std::string &out, const char *format, const A &...args)
{
  out = trn_internal::formatText(2047, format, args...);
  return out;
}

// Throws trn_2_103_6::KernelExit with code -42 and the formatted text (at most
// 1023 characters).
template <class... A> [[noreturn]] void MessageDie(const char *format, const A &...args)
{
  throw trn_2_103_6::KernelExit(-42, trn_internal::formatText(1023, format, args...));
}

// Ends the current engine run: a non-zero code throws "KernelExit\n"; code 0
// prints and throws the text of "trn:prematureterm".
[[noreturn]] void KernelExit(int code);

void set_quiet();
void unset_quiet();
const char *version_langmessages();
int get_number_of_logical_cpus();
// The first character at or after the cursor that is not white; the cursor
// ends just past it (at the end of the text it stays on the terminator).
char SkipWhiteSpaceBIS(const char **cursor);
char SkipWhiteSpaceBIS(char **cursor);

#endif
