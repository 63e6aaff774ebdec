/*
 * Formats printf-style text from an array of typed arguments, so a conversion that does not fit
 * its argument is copied out literally instead of misreading memory. formatArgs walks the format,
 * takes arguments from two independent sequences, one for reals and one for everything else, and
 * rebuilds each specification with a length modifier that suits the stored value. Writer has
 * snprintf render it and appends the result to the output, never growing it past the limit.
 */
#include "tornel/util/trn_format.h"

#include <cstdio>
#include <cstring>

namespace trn_internal {

namespace {

// Widths and precisions above this are not understood.
constexpr int kMaxField = 9999;

class Writer {
public:
  Writer(std::string &out, std::size_t limit) : out_(out), limit_(limit) {}
  bool full() const { return out_.size() >= limit_; }
  void put(const char *p, std::size_t n)
  {
    // out may already be longer than the limit on entry; the test keeps the unsigned subtraction
    // from wrapping.
    const std::size_t room = limit_ > out_.size() ? limit_ - out_.size() : 0;
    out_.append(p, n < room ? n : room);
  }
  template <class V> void print(const std::string &spec, V value)
  {
    char small[256];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0)
      return;
    // snprintf returns the full length without the terminator, so 255 characters still fit in
    // small and 256 need the second pass with an exact size.
    if (static_cast<std::size_t>(n) < sizeof small) {
      put(small, static_cast<std::size_t>(n));
      return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), spec.c_str(), value);
    put(big.data(), static_cast<std::size_t>(n));
  }

private:
  std::string &out_;
  std::size_t limit_;
};

bool isFlag(char c)
{
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

// Length letters are skipped and not used, since each FormatArg knows its own type.
bool isLength(char c)
{
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Reads a run of digits; false when it is longer than a field may be.
bool readField(const char *&p)
{
  int v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Testing after each digit keeps v from overflowing. 9999 passes; 10000 fails on its last
    // digit.
    if (v > kMaxField)
      return false;
    ++p;
  }
  return true;
}

unsigned long long asUnsigned(const FormatArg &a)
{
  // Cuts a sign-extended value back to its original width: a 4-byte -1 prints as ffffffff under
  // %x, not as sixteen f's. Full-width values are excluded because shifting by 64 bits is
  // undefined.
  if (a.kind == FormatArg::Signed && a.bytes > 0 && a.bytes < sizeof(unsigned long long))
    return a.u & ((1ull << (8 * a.bytes)) - 1);
  return a.u;
}

} // namespace

std::string &formatArgs(std::string &out, std::size_t limit, const char *format,
                        const FormatArg *args, std::size_t count)
{
  Writer w(out, limit);
  if (!format)
    return out;
  std::size_t nextWord = 0, nextReal = 0;
  // The next argument of one sequence, or null when it is exhausted.
  auto take = [&](bool real) -> const FormatArg * {
    // Each sequence skips arguments of the other sort without using them up. "%f %d" with the
    // arguments 3 and 1.5 therefore prints 1.5 and then 3.
    std::size_t &next = real ? nextReal : nextWord;
    while (next < count) {
      const FormatArg &a = args[next++];
      if ((a.kind == FormatArg::Real) == real)
        return &a;
    }
    return nullptr;
  };

  const char *p = format;
  while (*p && !w.full()) {
    if (*p != '%') {
      const char *q = std::strchr(p, '%');
      const std::size_t n = q ? static_cast<std::size_t>(q - p) : std::strlen(p);
      w.put(p, n);
      p += n;
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      w.put("%", 1);
      ++p;
      continue;
    }
    bool understood = true;
    while (isFlag(*p))
      ++p;
    understood = readField(p) && understood;
    const char *widthEnd = p;
    bool hasPrecision = false;
    const char *precStart = p;
    if (*p == '.') {
      hasPrecision = true;
      ++p;
      precStart = p;
      understood = readField(p) && understood;
    }
    const char *precEnd = p;
    while (isLength(*p))
      ++p;
    // '*' is not supported as a width or precision: it lands here as the conversion letter and the
    // text "%*" is copied out.
    const char conv = *p;
    if (conv)
      ++p;
    const std::string written(start, static_cast<std::size_t>(p - start));
    if (!understood || !conv) {
      // A malformed specification is copied as written and takes no argument.
      w.put(written.data(), written.size());
      continue;
    }
    std::string spec(start, static_cast<std::size_t>(widthEnd - start));
    // A point without digits is kept, since printf reads it as precision zero.
    if (hasPrecision)
      spec += "." + std::string(precStart, static_cast<std::size_t>(precEnd - precStart));

    const FormatArg *a = nullptr;
    switch (conv) {
    case 'd':
    case 'i':
      a = take(false);
      if (a && (a->kind == FormatArg::Signed || a->kind == FormatArg::Unsigned)) {
        w.print(spec + "lld", a->i);
        continue;
      }
      break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      a = take(false);
      if (a && (a->kind == FormatArg::Signed || a->kind == FormatArg::Unsigned)) {
        w.print(spec + "ll" + conv, asUnsigned(*a));
        continue;
      }
      break;
    case 'c':
      a = take(false);
      if (a && (a->kind == FormatArg::Signed || a->kind == FormatArg::Unsigned)) {
        // A zero byte is output as well, because the writer goes by length and not by terminator.
        w.print(spec + "c", static_cast<int>(static_cast<unsigned char>(a->u & 0xff)));
        continue;
      }
      break;
    case 's':
      a = take(false);
      if (a && a->kind == FormatArg::Text) {
        w.print(spec + "s", a->s ? a->s : "(null)");
        continue;
      }
      break;
    case 'p':
      a = take(false);
      if (a && (a->kind == FormatArg::Pointer || a->kind == FormatArg::Text)) {
        // A text argument under %p prints its address.
        w.print(spec + "p", a->kind == FormatArg::Text ? static_cast<const void *>(a->s) : a->p);
        continue;
      }
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      a = take(true);
      if (a) {
        w.print(spec + conv, a->d);
        continue;
      }
      break;
    // %n takes no argument, so nothing is ever stored through a pointer.
    default: // %n and anything else
      break;
    }
    // Reached when the argument is missing or of the wrong kind. A mismatched one has already been
    // taken, so later conversions stay in step with their arguments.
    w.put(written.data(), written.size());
  }
  return out;
}

} // namespace trn_internal
