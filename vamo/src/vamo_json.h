// Model texts: numbers in the stream's default notation, parsing through
// RapidJSON with the fixed error report, and typed reads of members.
#ifndef VAMO_SRC_VAMO_JSON_H
#define VAMO_SRC_VAMO_JSON_H

#include "tavojson/rapidjson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vamo_json {

// The shortest text that reads back to the same double (or float); a
// non-finite number, which JSON cannot hold, as null.
void appendNumber(std::string &out, double x);
void appendNumber(std::string &out, float x);
// "[a,b,c]"
template <class T> void appendArray(std::string &out, const std::vector<T> &v)
{
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i)
      out += ',';
    appendNumber(out, v[i]);
  }
  out += ']';
}
void appendUnsignedArray(std::string &out, const std::vector<uint64_t> &v);

// Copies text with its terminating zero into out when it fits.
char *copyOut(const std::string &text, char *out, unsigned int size);

// Parses text (comments and trailing commas allowed, text after the value
// ignored) into root. On a syntax error prints "<model> model json parsing
// error:\n", the reader's message, "\nin\n", the text and a newline on the
// standard output and returns false.
bool parse(const char *model, const char *text, rapidjson::Document &root);

// Reads member key of an object root: an array gives its entries, a missing
// member, null or a scalar none. False for a root that is no object, a
// member that is an object, or an entry that is no number. A null entry
// (a non-finite number written out) reads as NaN.
bool readFloats(const rapidjson::Value &root, const char *key, std::vector<float> &out);
bool readDoubles(const rapidjson::Value &root, const char *key, std::vector<double> &out);
// Entries as 32-bit signed integers (saturated).
bool readInts(const rapidjson::Value &root, const char *key, std::vector<int32_t> &out);

} // namespace vamo_json

#endif
