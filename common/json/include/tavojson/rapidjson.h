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

// Rewrites in place, outside strings, every number whose digits are all
// zero and that has a fraction or an exponent ("0e300", "-0.000e-70") as
// "0.0" or "-0.0" followed by spaces: the same value, which RapidJSON's
// full-precision parser reaches by its fast path (a zero significand with a
// large exponent reaches its normalisation of zero). Everything else is left
// as it stands, so a text that does not parse still does not.
inline void plainZeros(char *s, size_t n)
{
  auto digit = [&](size_t i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
  bool inString = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\')
        ++i; // the escaped character
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    const char before = i > 0 ? s[i - 1] : ' ';
    const bool starts = before != '\0' && std::strchr(" \t\r\n[,:", before) != nullptr;
    if (!starts || (c != '-' && c != '0'))
      continue;
    size_t j = i + (c == '-');
    if (j >= n || s[j] != '0' || digit(j + 1))
      continue; // not a zero integer part
    ++j;
    bool zero = true, more = false;
    if (j < n && s[j] == '.') {
      size_t k = j + 1;
      if (!digit(k))
        continue;
      for (; digit(k); ++k)
        zero = zero && s[k] == '0';
      j = k;
      more = true;
    }
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
      size_t k = j + 1;
      if (k < n && (s[k] == '+' || s[k] == '-'))
        ++k;
      if (!digit(k))
        continue;
      while (digit(k))
        ++k;
      j = k;
      more = true;
    }
    if (!zero || !more)
      continue;
    // "0.0" (with its sign) fits: the shortest such number has three characters.
    size_t at = i + (c == '-');
    s[at++] = '0';
    s[at++] = '.';
    s[at++] = '0';
    for (; at < j; ++at)
      s[at] = ' ';
    i = j - 1;
  }
}

} // namespace tavojson

#endif
