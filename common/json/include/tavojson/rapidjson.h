// RapidJSON, the tree's JSON library: documents, the reader and the writers.
// Its internal stack adds offsets to a null pointer before its first
// allocation (RapidJSON 1.1.0), which clang's sanitizer reports; that one
// check is left out for RapidJSON's own functions.
#ifndef TAVOJSON_RAPIDJSON_H
#define TAVOJSON_RAPIDJSON_H

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wignored-attributes"
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang diagnostic pop
#endif

#include <charconv>
#include <cstddef>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavojson {

// Whether decoded text holds a UTF-16 surrogate (ED A0..BF ...), which names
// no character: RapidJSON decodes a lone low-surrogate escape ("\udc00") to
// one.
inline bool holdsSurrogate(const char *s, size_t n)
{
  for (const char *end = s + n; (s = (const char *)std::memchr(s, 0xED, (size_t)(end - s)));) {
    if (++s < end && (unsigned char)*s >= 0xA0 && (unsigned char)*s <= 0xBF)
      return true;
  }
  return false;
}

namespace plainzeros {

inline bool digit(const char *s, size_t n, size_t i)
{
  return i < n && s[i] >= '0' && s[i] <= '9';
}

// Whether a number may start after c (the start of the text counts as a blank).
inline bool opens(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '[' || c == ',' || c == ':';
}

// The characters of a number: digits, point, exponent marks and signs.
struct NumberChars {
  bool at[256];
  constexpr NumberChars() : at()
  {
    for (int c = '0'; c <= '9'; ++c)
      at[c] = true;
    at[(unsigned char)'.'] = at[(unsigned char)'e'] = at[(unsigned char)'E'] = true;
    at[(unsigned char)'+'] = at[(unsigned char)'-'] = true;
  }
};
inline constexpr NumberChars kNumberChars{};

inline bool numberChar(char c)
{
  return kNumberChars.at[(unsigned char)c];
}

// Whether the zero at p is the integer part of a number that may be all
// zeros ("0.0", "0e", "0E"), its sign or not. Positions before the text read
// as blanks.
inline bool zeroStart(const char *s, size_t n, size_t p)
{
  if (s[p] != '0' || p + 1 >= n)
    return false;
  const char a = s[p + 1];
  if (!(a == 'e' || a == 'E' || (a == '.' && p + 2 < n && s[p + 2] == '0')))
    return false;
  const char b1 = p >= 1 ? s[p - 1] : ' ', b2 = p >= 2 ? s[p - 2] : ' ';
  return opens(b1) || (b1 == '-' && opens(b2));
}

// Sixteen zeros from p: a number that long may lie beyond what a double holds.
inline bool zeroRun(const char *s, size_t n, size_t p)
{
  if (p + 16 > n)
    return false;
  for (size_t i = p; i < p + 16; ++i)
    if (s[i] != '0')
      return false;
  return true;
}

// Whether position p (outside strings) needs a look: a double quote, a zero
// starting a number that may be all zeros, and with ranges an exponent or
// sixteen zeros.
template <bool ranges> bool marked(const char *s, size_t n, size_t p)
{
  if (s[p] == '"')
    return true;
  if (ranges && (s[p] == 'e' || s[p] == 'E'))
    return p >= 1 && s[p - 1] >= '0' && s[p - 1] <= '9';
  return zeroStart(s, n, p) || (ranges && zeroRun(s, n, p));
}

// The first marked position from p on, or n.
template <bool ranges> size_t nextMark(const char *s, size_t n, size_t p)
{
#if defined(__SSE2__)
  for (; p < 2 && p < n; ++p)
    if (marked<ranges>(s, n, p))
      return p;
  const __m128i quote = _mm_set1_epi8('"'), zero = _mm_set1_epi8('0'), dot = _mm_set1_epi8('.'),
                e = _mm_set1_epi8('e'), E = _mm_set1_epi8('E'), minus = _mm_set1_epi8('-'),
                belowZero = _mm_set1_epi8('0' - 1), aboveNine = _mm_set1_epi8('9' + 1);
  auto opening = [](__m128i v) {
    __m128i o =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    o = _mm_or_si128(o, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    o = _mm_or_si128(o, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    o = _mm_or_si128(o, _mm_cmpeq_epi8(v, _mm_set1_epi8('[')));
    o = _mm_or_si128(o, _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    return _mm_or_si128(o, _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
  };
  // Sixteen positions at a time while the two bytes on each side are there.
  for (; p + 18 <= n; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p + 2));
    const __m128i zeros = _mm_cmpeq_epi8(v, zero);
    __m128i z = _mm_or_si128(_mm_cmpeq_epi8(v1, e), _mm_cmpeq_epi8(v1, E));
    z = _mm_or_si128(z, _mm_and_si128(_mm_cmpeq_epi8(v1, dot), _mm_cmpeq_epi8(v2, zero)));
    z = _mm_and_si128(z, zeros);
    const __m128i q = _mm_cmpeq_epi8(v, quote);
    const __m128i x =
        ranges ? _mm_or_si128(_mm_cmpeq_epi8(v, e), _mm_cmpeq_epi8(v, E)) : _mm_setzero_si128();
    const int run = ranges && _mm_movemask_epi8(zeros) == 0xFFFF; // sixteen zeros from p
    if (!run && !_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(z, q), x)))
      continue;
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 1));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 2));
    const __m128i starts =
        _mm_or_si128(opening(b1), _mm_and_si128(_mm_cmpeq_epi8(b1, minus), opening(b2)));
    const __m128i afterDigit =
        _mm_and_si128(_mm_cmpgt_epi8(b1, belowZero), _mm_cmplt_epi8(b1, aboveNine));
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(q, _mm_and_si128(z, starts)), _mm_and_si128(x, afterDigit));
    if (const int m = _mm_movemask_epi8(marks) | run)
      return p + (size_t)__builtin_ctz((unsigned)m);
  }
#endif
  for (; p < n; ++p)
    if (marked<ranges>(s, n, p))
      return p;
  return n;
}

// Past the string whose opening quote is at p: the index after its closing
// quote, or n.
inline size_t pastString(const char *s, size_t n, size_t p)
{
  for (++p; p < n;) {
    const char *q = static_cast<const char *>(std::memchr(s + p, '"', n - p));
    if (!q)
      return n;
    const char *esc = static_cast<const char *>(std::memchr(s + p, '\\', (size_t)(q - s) - p));
    if (!esc)
      return (size_t)(q - s) + 1;
    p = (size_t)(esc - s) + 2; // the escaped character
  }
  return n;
}

// The number that starts at i: rewritten when all its digits are zero and it
// has a fraction or an exponent. Returns the index after it when it was
// rewritten, else 0.
inline size_t zeroAt(char *s, size_t n, size_t i)
{
  const char c = s[i];
  size_t j = i + (c == '-');
  if (j >= n || s[j] != '0' || digit(s, n, j + 1))
    return 0; // not a zero integer part
  ++j;
  bool more = false;
  if (j < n && s[j] == '.') {
    size_t k = j + 1;
    if (!digit(s, n, k))
      return 0;
    for (; digit(s, n, k); ++k)
      if (s[k] != '0')
        return 0;
    j = k;
    more = true;
  }
  if (j < n && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < n && (s[k] == '+' || s[k] == '-'))
      ++k;
    if (!digit(s, n, k))
      return 0;
    while (digit(s, n, k))
      ++k;
    j = k;
    more = true;
  }
  size_t at = i + (c == '-');
  // A number of three characters ("0e5") is one the parser takes as it stands;
  // "0.0" in its place would run into an exponent right after it ("0e5e300").
  if (!more || (j - at == 3 && j < n && (s[j] == 'e' || s[j] == 'E')))
    return 0;
  // "0.0" (with its sign) fits: the shortest such number has three characters.
  s[at++] = '0';
  s[at++] = '.';
  s[at++] = '0';
  for (; at < j; ++at)
    s[at] = ' ';
  return j;
}

// The number that starts at i, when it has digits that are not zero and its
// first such digit stands at 10^309 or above (with an exponent) or at
// 10^-330 or below, or nearer the edges when it rounds to infinity or zero:
// rewritten as "1e999" followed by nines (a number too
// large, refused) or as "0.0e0" followed by zeros (the zero it rounds to).
// RapidJSON's full-precision parser would look such a number up beyond its
// table of powers of ten.
inline void outOfRangeAt(char *s, size_t n, size_t i)
{
  size_t k = i + (i < n && s[i] == '-');
  if (!digit(s, n, k))
    return;
  const size_t intStart = k;
  if (s[k] == '0')
    ++k;
  else
    while (digit(s, n, k))
      ++k;
  const size_t intEnd = k;
  size_t fracStart = k, fracEnd = k;
  if (k < n && s[k] == '.') {
    if (!digit(s, n, k + 1))
      return;
    fracStart = ++k;
    while (digit(s, n, k))
      ++k;
    fracEnd = k;
  }
  long long exponent = 0;
  bool hasExponent = false;
  if (k < n && (s[k] == 'e' || s[k] == 'E')) {
    size_t m = k + 1;
    const bool negative = m < n && s[m] == '-';
    if (m < n && (s[m] == '+' || s[m] == '-'))
      ++m;
    if (!digit(s, n, m))
      return;
    for (; digit(s, n, m); ++m)
      exponent = exponent < 1000000000 ? exponent * 10 + (s[m] - '0') : exponent;
    exponent = negative ? -exponent : exponent;
    hasExponent = true;
    k = m;
  }
  // The power of ten of the first digit that is not zero.
  long long first = 0;
  bool found = false;
  for (size_t d = intStart; d < intEnd && !found; ++d)
    if (s[d] != '0') {
      first = (long long)(intEnd - d) - 1;
      found = true;
    }
  for (size_t d = fracStart; d < fracEnd && !found; ++d)
    if (s[d] != '0') {
      first = -(long long)(d - fracStart) - 1;
      found = true;
    }
  if (!found)
    return; // all zeros
  const long long power = first + exponent;
  bool huge = hasExponent && power >= 309, tiny = power <= -330;
  size_t at = i + (s[i] == '-');
  // At the edges of a double's range (a first digit at 10^308, or from
  // 10^-324 to 10^-329) the parser misreads the numbers that round to
  // infinity or to zero: those are told by the C++ library's reading.
  const bool edgeHuge = hasExponent && power == 308, edgeTiny = power >= -329 && power <= -324;
  if (edgeHuge || edgeTiny) {
    double v = 0;
    if (std::from_chars(s + at, s + k, v).ec == std::errc::result_out_of_range) {
      huge = edgeHuge;
      tiny = edgeTiny;
    }
  }
  if (!huge && !tiny)
    return;
  const char *head = huge ? "1e999" : "0.0e0";
  for (int c = 0; c < 5; ++c)
    s[at++] = head[c];
  for (; at < k; ++at)
    s[at] = huge ? '9' : '0';
}

// An exponent or sixteen zeros at q: the number it belongs to checked for a
// power of ten beyond a double's (outOfRangeAt). Returns where the scan goes on.
inline size_t magnitudeAt(char *s, size_t n, size_t q)
{
  if (s[q] == 'e' || s[q] == 'E') {
    // The common case at once: at most two exponent digits after fewer than
    // 200 characters of digits (the power lies within 300 of zero).
    size_t k = q + 1;
    if (k < n && (s[k] == '+' || s[k] == '-'))
      ++k;
    size_t digits = 0;
    while (digits < 3 && digit(s, n, k + digits))
      ++digits;
    size_t back = 0;
    while (back < 200 && back < q && numberChar(s[q - 1 - back]))
      ++back;
    if (digits >= 1 && digits <= 2 && back < 200)
      return k + digits;
  }
  // The run of number characters holding q, taken once.
  size_t a = q, b = q;
  while (a > 0 && numberChar(s[a - 1]))
    --a;
  while (b < n && numberChar(s[b]))
    ++b;
  if (a == 0 || opens(s[a - 1]))
    outOfRangeAt(s, n, a);
  return b > q ? b : q + 1;
}

// The rewriting of plainZeros, and with ranges that of plainNumbers.
template <bool ranges> void rewrite(char *s, size_t n)
{
  for (size_t p = nextMark<ranges>(s, n, 0); p < n; p = nextMark<ranges>(s, n, p)) {
    if (s[p] == '"') {
      p = pastString(s, n, p);
    } else if (s[p] == 'e' || s[p] == 'E') {
      p = magnitudeAt(s, n, p);
    } else {
      // A zero: the number it starts (at its sign when it has one), then the
      // long run it begins.
      size_t next = 0;
      if (zeroStart(s, n, p))
        next = zeroAt(s, n, p >= 1 && s[p - 1] == '-' ? p - 1 : p);
      if (next == 0)
        next = ranges && zeroRun(s, n, p) ? magnitudeAt(s, n, p) : p + 1;
      p = next;
    }
  }
}

} // namespace plainzeros

// Rewrites in place, outside strings, every number whose digits are all
// zero and that has a fraction or an exponent ("0e300", "-0.000e-70") as
// "0.0" or "-0.0" followed by spaces: the same value, which RapidJSON's
// full-precision parser reaches by its fast path (a zero significand with a
// large exponent reaches its normalisation of zero). Everything else is left
// as it stands, so a text that does not parse still does not. Positions that
// cannot start such a number are passed over sixteen at a time.
inline void plainZeros(char *s, size_t n)
{
  plainzeros::rewrite<false>(s, n);
}

// What plainZeros rewrites and, in the same pass, every number whose power
// of ten lies beyond the full-precision parser's table
// (plainzeros::outOfRangeAt): the text that parser can take.
inline void plainNumbers(char *s, size_t n)
{
  plainzeros::rewrite<true>(s, n);
}

} // namespace tavojson

#endif
