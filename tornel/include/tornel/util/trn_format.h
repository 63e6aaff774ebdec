// The engine's checked formatter. Formats are printf-like texts, many of them
// from the message catalogue, so they are never handed to printf with the
// caller's arguments. Arguments fall into two sequences, as in the x86-64
// calling convention the texts were written for: integers and texts in one,
// reals in the other. A conversion takes the next argument of its sequence;
// one without an argument, with an argument of the wrong class, "%n", or one
// not understood is printed as written.
#ifndef TORNEL_UTIL_TRN_FORMAT_H
#define TORNEL_UTIL_TRN_FORMAT_H

#include <cstddef>
#include <string>
#include <type_traits>

namespace trn_internal {

struct FormatArg {
  enum Kind : unsigned char { Signed, Unsigned, Text, Real, Pointer };
  Kind kind = Signed;
  unsigned char bytes = 0; // size of an integer argument's own type
  union {
    long long i;
    unsigned long long u;
    const char *s;
    double d;
    const void *p;
  };
  FormatArg() : i(0) {}
};

template <class T> FormatArg makeFormatArg(const T &v)
{
  using D = std::decay_t<T>;
  FormatArg a;
  if constexpr (std::is_same_v<D, std::string>) {
    a.kind = FormatArg::Text;
    a.s = v.c_str();
  } else if constexpr (std::is_same_v<D, char *> || std::is_same_v<D, const char *>) {
    a.kind = FormatArg::Text;
    a.s = v;
  } else if constexpr (std::is_array_v<T>) {
    using E = std::remove_cv_t<std::remove_extent_t<T>>;
    if constexpr (std::is_same_v<E, char>) {
      a.kind = FormatArg::Text;
      a.s = v;
    } else {
      a.kind = FormatArg::Pointer;
      a.p = static_cast<const void *>(v);
    }
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FormatArg::Real;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_enum_v<D>) {
    a.kind = FormatArg::Signed;
    a.bytes = sizeof(D);
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<D>) {
    a.bytes = sizeof(D);
    if constexpr (std::is_signed_v<D>) {
      a.kind = FormatArg::Signed;
      a.i = v;
    } else {
      a.kind = FormatArg::Unsigned;
      a.u = v;
    }
  } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
    a.kind = FormatArg::Pointer;
    a.p = reinterpret_cast<const void *>(v);
  } else {
    static_assert(std::is_pointer_v<D>, "no format class for this argument type");
  }
  return a;
}

// Appends the formatted text to out, stopping once out holds `limit`
// characters; returns out.
std::string &formatArgs(std::string &out, std::size_t limit, const char *format,
                        const FormatArg *args, std::size_t count);

// Characters a formatted text may hold at most when nothing smaller is asked.
constexpr std::size_t kFormatLimit = 1u << 20;

template <class... A>
std::string &formatAppend(std::string &out, std::size_t limit, const char *format, const A &...a)
{
  const FormatArg args[sizeof...(A) + 1] = {makeFormatArg(a)...};
  return formatArgs(out, limit, format, args, sizeof...(A));
}

template <class... A> std::string formatText(std::size_t limit, const char *format, const A &...a)
{
  std::string out;
  formatAppend(out, limit, format, a...);
  return out;
}

} // namespace trn_internal

#endif
