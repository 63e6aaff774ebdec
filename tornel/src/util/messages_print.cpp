// The termination function, the quiet switch and small helpers of the
// message module.
#include "tornel/util/langmessages.h"

#include <unistd.h>

// Neither path returns. Code 0 also throws, after printing the termination text, so callers need a
// handler for a normal end as well.
void KernelExit(int code)
{
  if (code != 0)
    throw trn_2_103_6::KernelExit(code, "KernelExit\n");
  const char *text = LookupMessage("trn:prematureterm");
  ComplexMessage("\n%s\n", text);
  throw trn_2_103_6::KernelExit(0, text);
}

void set_quiet()
{
  trn_internal::l_quiet.store(1);
}

void unset_quiet()
{
  trn_internal::l_quiet.store(0);
}

const char *version_langmessages()
{
  return "langmessages 2.103.6";
}

int get_number_of_logical_cpus()
{
  // sysconf returns -1 on failure; that and implausible counts become 1, so the result is always
  // usable as a thread count.
  const long n = sysconf(_SC_NPROCESSORS_CONF);
  return n >= 1 && n <= 1 << 20 ? static_cast<int>(n) : 1;
}

namespace {

bool isWhite(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Returns the first non-white character and leaves the cursor just after it. At the end of the
// text the cursor stays on the terminator, so repeated calls keep returning 0.
char SkipWhiteSpaceBIS(const char **cursor)
{
  const char *p = *cursor;
  while (isWhite(*p))
    ++p;
  const char c = *p;
  *cursor = c ? p + 1 : p;
  return c;
}

char SkipWhiteSpaceBIS(char **cursor)
{
  const char *p = *cursor;
  const char c = SkipWhiteSpaceBIS(&p);
  *cursor += p - *cursor;
  return c;
}
