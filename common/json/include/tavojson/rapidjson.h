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

#include <cstddef>
#include <cstring>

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

// Whether position p (outside strings) needs a look: a double quote, or the
// zero integer part at p of a number that may be all zeros ("0.0", "0e",
// "0E"), its sign or not. Positions before the text read as blanks.
inline bool marked(const char *s, size_t n, size_t p)
{
  if (s[p] == '"')
    return true;
  if (s[p] != '0' || p + 1 >= n)
    return false;
  const char a = s[p + 1];
  if (!(a == 'e' || a == 'E' || (a == '.' && p + 2 < n && s[p + 2] == '0')))
    return false;
  const char b1 = p >= 1 ? s[p - 1] : ' ', b2 = p >= 2 ? s[p - 2] : ' ';
  return opens(b1) || (b1 == '-' && opens(b2));
}

// The first marked position from p on, or n.
inline size_t nextMark(const char *s, size_t n, size_t p)
{
#if defined(__SSE2__)
  for (; p < 2 && p < n; ++p)
    if (marked(s, n, p))
      return p;
  const __m128i quote = _mm_set1_epi8('"'), zero = _mm_set1_epi8('0'), dot = _mm_set1_epi8('.'),
                e = _mm_set1_epi8('e'), E = _mm_set1_epi8('E'), minus = _mm_set1_epi8('-');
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
    __m128i z = _mm_or_si128(_mm_cmpeq_epi8(v1, e), _mm_cmpeq_epi8(v1, E));
    z = _mm_or_si128(z, _mm_and_si128(_mm_cmpeq_epi8(v1, dot), _mm_cmpeq_epi8(v2, zero)));
    z = _mm_and_si128(z, _mm_cmpeq_epi8(v, zero));
    const __m128i q = _mm_cmpeq_epi8(v, quote);
    if (!_mm_movemask_epi8(_mm_or_si128(z, q)))
      continue;
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 1));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p - 2));
    const __m128i starts =
        _mm_or_si128(opening(b1), _mm_and_si128(_mm_cmpeq_epi8(b1, minus), opening(b2)));
    if (const int m = _mm_movemask_epi8(_mm_or_si128(q, _mm_and_si128(z, starts))))
      return p + (size_t)__builtin_ctz((unsigned)m);
  }
#endif
  for (; p < n; ++p)
    if (marked(s, n, p))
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
// has a fraction or an exponent. Returns where the scan goes on.
inline size_t zeroAt(char *s, size_t n, size_t i)
{
  const char c = s[i];
  size_t j = i + (c == '-');
  if (j >= n || s[j] != '0' || digit(s, n, j + 1))
    return i + 1; // not a zero integer part
  ++j;
  bool more = false;
  if (j < n && s[j] == '.') {
    size_t k = j + 1;
    if (!digit(s, n, k))
      return i + 1;
    for (; digit(s, n, k); ++k)
      if (s[k] != '0')
        return i + 1;
    j = k;
    more = true;
  }
  if (j < n && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < n && (s[k] == '+' || s[k] == '-'))
      ++k;
    if (!digit(s, n, k))
      return i + 1;
    while (digit(s, n, k))
      ++k;
    j = k;
    more = true;
  }
  if (!more)
    return i + 1;
  // "0.0" (with its sign) fits: the shortest such number has three characters.
  size_t at = i + (c == '-');
  s[at++] = '0';
  s[at++] = '.';
  s[at++] = '0';
  for (; at < j; ++at)
    s[at] = ' ';
  return j;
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
  for (size_t p = plainzeros::nextMark(s, n, 0); p < n; p = plainzeros::nextMark(s, n, p)) {
    if (s[p] == '"') {
      p = plainzeros::pastString(s, n, p);
      continue;
    }
    // The number starts at its sign when the zero has one; a number left as
    // it was goes on after its zero.
    const size_t next = plainzeros::zeroAt(s, n, p >= 1 && s[p - 1] == '-' ? p - 1 : p);
    p = next > p ? next : p + 1;
  }
}

} // namespace tavojson

#endif
