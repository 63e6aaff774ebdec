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

} // namespace tavojson

#endif
