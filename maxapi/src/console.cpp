// The console: every line recorded with its kind and source object.
#include "core.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

// Formats printf-style posts and records each as a line with its kind, source and sequence number
// under one mutex, echoing it to stderr when asked. The variadic entry points expand MAXAPI_VPOST,
// which passes through vformat to console_add; a host then copies, takes or clears the list. A
// post that runs out of memory only raises a counter, which the next add or read with memory to
// spare turns into one error line.
struct Console {
  std::mutex mutex;
  std::vector<maxapi_host::Console_line> lines;
  bool echo = false;
  long lost = 0; // lines memory did not suffice to record, not said yet
};

Console &console_state()
{
  // Allocated once and never deleted, so that a post from a destructor at program exit still finds
  // the mutex and the list.
  static Console *c = new Console;
  return *c;
}

std::atomic<std::uint64_t> seq_counter{0};

// Locks the mutex itself, so the caller must not hold it. In console_add the lock_guard lives
// inside the try block and is released before the handler calls this.
void count_lost() noexcept
{
  Console &c = console_state();
  std::lock_guard<std::mutex> lock(c.mutex);
  ++c.lost;
}

void echo_line(const maxapi_host::Console_line &l)
{
  const bool plain = l.kind == maxapi_host::Console_kind::post;
  size_t n = l.text.size();
  // One trailing newline is dropped because the format below adds its own.
  if (n > 0 && l.text[n - 1] == '\n')
    --n;
  // An error "bad" from a source named foo prints as "error: foo: bad"; a plain post without a
  // source prints its text alone.
  std::fprintf(stderr, "%s%s%s%s%.*s\n", plain ? "" : maxapi_host::kind_name(l.kind),
               plain ? "" : ": ", l.source_name.c_str(), l.source_name.empty() ? "" : ": ",
               static_cast<int>(n), l.text.c_str());
}

// The lines lost are said first, once memory allows (c.mutex held); counted
// until said.
[[gnu::noinline, gnu::cold]] void say_lost_now(Console &c) noexcept
{
  try {
    char text[96];
    std::snprintf(text, sizeof text, "out of memory: %ld console message%s dropped", c.lost,
                  c.lost == 1 ? "" : "s");
    maxapi_host::Console_line line;
    line.kind = maxapi_host::Console_kind::error;
    line.source = nullptr;
    line.text = text;
    line.seq = maxapi::next_seq();
    c.lines.push_back(std::move(line));
    // Reset only after push_back has succeeded; if it throws, the count stands for the next
    // attempt.
    c.lost = 0;
    if (c.echo)
      echo_line(c.lines.back());
  } catch (const std::bad_alloc &) {
  }
}

inline void say_lost(Console &c) noexcept
{
  if (c.lost != 0)
    say_lost_now(c);
}

} // namespace

namespace maxapi {

std::uint64_t next_seq()
{
  return ++seq_counter;
}

// The first pass prints into the stack buffer through a copy, because vsnprintf uses up the list
// it is given and a second pass may need ap. 511 characters still fit; 512 need a 513-byte string
// for the terminator, cut back to 512 afterwards. A null format or a formatting error gives an
// empty string.
std::string vformat(const char *fmt, va_list ap)
{
  if (!fmt)
    return std::string();
  va_list copy;
  va_copy(copy, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0)
    return std::string();
  if ((size_t)n < sizeof small)
    return std::string(small, (size_t)n);
  std::string out((size_t)n + 1, '\0');
  std::vsnprintf(&out[0], out.size(), fmt, ap);
  out.resize((size_t)n);
  return out;
}

void console_add(maxapi_host::Console_kind kind, t_object *source, const std::string &text) noexcept
{
  Console &c = console_state();
  try {
    maxapi_host::Console_line line;
    line.kind = kind;
    line.source = source;
    // o_messlist is read as the class only once the magic matches. The name is copied into the
    // line, so it stays readable after the source is freed.
    if (source && source->o_magic == MAGIC && source->o_messlist) {
      t_symbol *name = reinterpret_cast<t_class *>(source->o_messlist)->c_sym;
      if (name)
        line.source_name = name->s_name;
    }
    line.text = text;
    std::lock_guard<std::mutex> lock(c.mutex);
    // The report of lost lines takes its number first, and both numbers are drawn under the lock,
    // so seq rises along the list.
    say_lost(c);
    line.seq = next_seq();
    c.lines.push_back(std::move(line));
    if (c.echo)
      echo_line(c.lines.back());
  } catch (const std::bad_alloc &) {
    // A post throws nothing into its caller (a free, a destructor, C code).
    count_lost();
  }
}

} // namespace maxapi

using maxapi_host::Console_kind;

// A macro, since va_start must run in the variadic function itself. The catch covers vformat;
// console_add handles its own failure, so a lost line is counted once.
#define MAXAPI_VPOST(kind, source, fmt)                                                            \
  do {                                                                                             \
    va_list ap;                                                                                    \
    va_start(ap, fmt);                                                                             \
    try {                                                                                          \
      const std::string text = maxapi::vformat(fmt, ap);                                           \
      maxapi::console_add(kind, source, text);                                                     \
    } catch (const std::bad_alloc &) {                                                             \
      count_lost();                                                                                \
    }                                                                                              \
    va_end(ap);                                                                                    \
  } while (0)

extern "C" {

void post(const char *fmt, ...)
{
  MAXAPI_VPOST(Console_kind::post, nullptr, fmt);
}

void cpost(const char *fmt, ...)
{
  MAXAPI_VPOST(Console_kind::post, nullptr, fmt);
}

void error(const char *fmt, ...)
{
  MAXAPI_VPOST(Console_kind::error, nullptr, fmt);
}

void ouchstring(const char *fmt, ...)
{
  MAXAPI_VPOST(Console_kind::error_obtrusive, nullptr, fmt);
}

void postatom(t_atom *ap)
{
  if (!ap)
    return;
  try {
    maxapi::console_add(Console_kind::post, nullptr, maxapi_host::atoms_text(1, ap));
  } catch (const std::bad_alloc &) {
    count_lost();
  }
}

void object_post(t_object *x, const char *s, ...)
{
  MAXAPI_VPOST(Console_kind::post, x, s);
}

void object_warn(t_object *x, const char *s, ...)
{
  MAXAPI_VPOST(Console_kind::warning, x, s);
}

void object_error(t_object *x, const char *s, ...)
{
  MAXAPI_VPOST(Console_kind::error, x, s);
}

void object_error_obtrusive(t_object *x, const char *s, ...)
{
  MAXAPI_VPOST(Console_kind::error_obtrusive, x, s);
}

void object_bug(t_object *x, const char *s, ...)
{
  MAXAPI_VPOST(Console_kind::bug, x, s);
}

} // extern "C"

namespace maxapi_host {

std::vector<Console_line> console()
{
  Console &c = console_state();
  std::lock_guard<std::mutex> lock(c.mutex);
  say_lost(c);
  return c.lines;
}

std::vector<Console_line> take_console()
{
  Console &c = console_state();
  std::lock_guard<std::mutex> lock(c.mutex);
  say_lost(c);
  std::vector<Console_line> out;
  // The swap hands over the whole buffer without copying a line and leaves an empty list for later
  // posts.
  out.swap(c.lines);
  return out;
}

void clear_console()
{
  Console &c = console_state();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.lines.clear();
  c.lost = 0; // the lines dropped went with the ones cleared
}

// Both error kinds share one name, so only the kind field tells them apart.
const char *kind_name(Console_kind k)
{
  switch (k) {
  case Console_kind::post:
    return "post";
  case Console_kind::warning:
    return "warning";
  case Console_kind::error:
    return "error";
  case Console_kind::error_obtrusive:
    return "error";
  case Console_kind::bug:
    return "bug";
  }
  return "post";
}

void set_console_echo(bool on)
{
  Console &c = console_state();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.echo = on;
}

} // namespace maxapi_host
