#include "vamo_json.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vamo_json {

void appendNumber(std::string &out, double x)
{
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", x);
  out += buf;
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
  if (!out || size == 0 || static_cast<size_t>(size) < text.size() + 1)
    return nullptr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

bool parse(const char *model, const char *text, Json::Value &root)
{
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const size_t n = std::strlen(text);
  root = Json::Value();
  bool ok = false;
  try {
    ok = reader->parse(text, text + n, &root, &errors);
  } catch (const std::exception &e) {
    errors = e.what();
    ok = false;
  }
  if (!ok) {
    std::printf("%s model json parsing error:\n%s\nin\n%s\n", model, errors.c_str(), text);
    std::fflush(stdout);
  }
  return ok;
}

namespace {

// Double to float, out-of-range values becoming infinities.
float toFloat(double x)
{
  if (x > FLT_MAX)
    return HUGE_VALF;
  if (x < -FLT_MAX)
    return -HUGE_VALF;
  return static_cast<float>(x);
}

// The entries of member key, or null when the member or an entry is unfit.
template <class T, class Convert>
bool readEntries(const Json::Value &root, const char *key, std::vector<T> &out, Convert convert)
{
  out.clear();
  if (!root.isObject())
    return false;
  const Json::Value &m = root[key];
  if (m.isObject())
    return false;
  if (!m.isArray())
    return true;
  out.reserve(m.size());
  for (Json::ArrayIndex i = 0; i < m.size(); ++i) {
    const Json::Value &e = m[i];
    if (e.isNull()) {
      out.push_back(convert(std::nan("")));
      continue;
    }
    if (!e.isNumeric() && !e.isBool())
      return false;
    out.push_back(convert(e.asDouble()));
  }
  return true;
}

} // namespace

bool readFloats(const Json::Value &root, const char *key, std::vector<float> &out)
{
  return readEntries(root, key, out, toFloat);
}

bool readDoubles(const Json::Value &root, const char *key, std::vector<double> &out)
{
  // Entries are read in single precision.
  return readEntries(root, key, out, [](double x) { return static_cast<double>(toFloat(x)); });
}

bool readInts(const Json::Value &root, const char *key, std::vector<int32_t> &out)
{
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
