/*
 * Writes model numbers and arrays as JSON text and reads them back from a parsed document. The
 * typed readers share one walk over the array and differ only in how they convert an entry, so the
 * rules for missing members, nulls and booleans are the same for them.
 */
#include "vamo_json.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "numtext/keloNumberText.h"
#include "tavojson/rapidjson.h"

namespace vamo_json {

void appendNumber(std::string &out, double x)
{
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  char buf[KELO_NUMBER_TEXT_SIZE];
  out.append(buf, keloNumber_text(x, buf));
}

void appendNumber(std::string &out, float x)
{
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  char buf[KELO_NUMBER_TEXT_SIZE];
  out.append(buf, keloNumber_floatText(x, buf));
}

void appendUnsignedArray(std::string &out, const std::vector<uint64_t> &v)
{
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i)
      out += ',';
    out += std::to_string(v[i]);
  }
  out += ']';
}

char *copyOut(const std::string &text, char *out, unsigned int size)
{
  // The terminating zero counts: a text of 5 characters needs a size of 6. When the text does not
  // fit, nothing is written, not even a shortened part.
  if (!out || size == 0 || static_cast<size_t>(size) < text.size() + 1)
    return nullptr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

bool parse(const char *model, const char *text, rapidjson::Document &root)
{
  // Iterative: a deeply nested text is refused instead of exhausting the stack.
  constexpr unsigned kFlags = rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag |
                              rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag;
  root.SetNull();
  root.Parse<kFlags>(text);
  if (root.HasParseError()) {
    std::printf("%s model json parsing error:\n%s at offset %lu\nin\n%s\n", model,
                rapidjson::GetParseError_En(root.GetParseError()),
                static_cast<unsigned long>(root.GetErrorOffset()), text);
    std::fflush(stdout);
    return false;
  }
  return true;
}

namespace {

// Double to float, out-of-range values becoming infinities.
float toFloat(double x)
{
  // The limits are tested before the cast because converting a double beyond the float range is
  // undefined. NaN fails both tests and stays NaN through the cast.
  if (x > FLT_MAX)
    return HUGE_VALF;
  if (x < -FLT_MAX)
    return -HUGE_VALF;
  return static_cast<float>(x);
}

// The entries of member key, or null when the member or an entry is unfit.
template <class T, class Convert>
bool readEntries(const rapidjson::Value &root, const char *key, std::vector<T> &out,
                 Convert convert)
{
  // Cleared first, so a missing member yields an empty list and not the entries of an earlier
  // read.
  out.clear();
  if (!root.IsObject())
    return false;
  rapidjson::Value::ConstMemberIterator found = root.FindMember(key);
  if (found == root.MemberEnd())
    return true;
  const rapidjson::Value &m = found->value;
  if (m.IsObject())
    return false;
  if (!m.IsArray())
    return true;
  out.reserve(m.Size());
  for (const rapidjson::Value &e : m.GetArray()) {
    if (e.IsNull()) {
      // Every converter therefore has to cope with NaN; the one in readInts turns it into 0.
      out.push_back(convert(std::nan("")));
      continue;
    }
    if (e.IsBool()) {
      out.push_back(convert(e.GetBool() ? 1.0 : 0.0));
      continue;
    }
    // A string, a nested array or an object among the entries fails the whole read.
    if (!e.IsNumber())
      return false;
    out.push_back(convert(e.GetDouble()));
  }
  return true;
}

} // namespace

bool readFloats(const rapidjson::Value &root, const char *key, std::vector<float> &out)
{
  return readEntries(root, key, out, toFloat);
}

bool readDoubles(const rapidjson::Value &root, const char *key, std::vector<double> &out)
{
  // At double precision, so that a model written and read again is the same.
  return readEntries(root, key, out, [](double x) { return x; });
}

bool readInts(const rapidjson::Value &root, const char *key, std::vector<int32_t> &out)
{
  // Saturating before the cast avoids an undefined conversion. Fractions are cut towards zero: 2.9
  // gives 2, -2.9 gives -2, and 1e12 gives 2147483647.
  return readEntries(root, key, out, [](double x) -> int32_t {
    if (std::isnan(x))
      return 0;
    if (x >= 2147483647.0)
      return INT32_MAX;
    if (x <= -2147483648.0)
      return INT32_MIN;
    return static_cast<int32_t>(x);
  });
}

} // namespace vamo_json
