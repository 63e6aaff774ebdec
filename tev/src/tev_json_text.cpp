// Model file text: the writer of the styled layout and the reader, both
// through RapidJSON (strings written by its writer, texts read by its reader).
#include "tev/tev_json.h"

#include "tavojson/rapidjson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tev::json {

namespace {

using Out = rapidjson::StringBuffer;

// Push reserves n bytes at the end of the buffer and returns their start. The bytes go in as they
// are, so text that needs JSON escaping must go through Styled::text instead.
void put(Out &out, const char *s, std::size_t n)
{
  std::memcpy(out.Push(n), s, n);
}

void put(Out &out, const char *s)
{
  put(out, s, std::strlen(s));
}

// Seventeen significant digits are enough for a double to read back as the same value. NaN and
// infinities are handled first because to_chars would spell them as words that JSON lacks.
void putNumber(Out &out, double d)
{
  if (std::isnan(d)) {
    put(out, "null");
    return;
  }
  if (std::isinf(d)) {
    put(out, d > 0 ? "1e+9999" : "-1e+9999");
    return;
  }
  char buf[40];
  char *end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17).ptr;
  put(out, buf, static_cast<std::size_t>(end - buf));
  std::size_t n = static_cast<std::size_t>(end - buf);
  // Keeps a whole real recognisable as a real: 3.0 comes out of to_chars as "3" and would read
  // back as an integer, so it becomes "3.0". 1e+20 already has its exponent and stays as it is.
  if (!std::memchr(buf, '.', n) && !std::memchr(buf, 'e', n))
    put(out, ".0");
}

template <typename I> void putInteger(Out &out, I v)
{
  // The longest 64-bit integers, sign included, take 20 characters, so to_chars cannot run out of
  // room.
  char buf[24];
  put(out, buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// Lays out the tree by hand and uses the RapidJSON writer only for quoting and escaping strings;
// both append to the same buffer.
struct Styled {
  Out &out;
  rapidjson::Writer<Out> strings;

  explicit Styled(Out &o) : out(o), strings(o) {}

  void text(std::string const &s)
  {
    // The writer accepts one root value per document, and each string here counts as a root, so it
    // is reset before each one.
    strings.Reset(out);
    strings.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  }

  void newline(int depth)
  {
    out.Put('\n');
    rapidjson::PutN(out, '\t', static_cast<std::size_t>(depth));
  }

  // A value at depth: a non-empty array or object opens on a line of its own
  // unless it already stands at the start of one.
  void value(Value const &v, int depth, bool atLineStart)
  {
    switch (v.type()) {
    case nullValue:
      put(out, "null");
      break;
    case intValue:
    case uintValue:
    case realValue:
      scalar(v);
      break;
    case booleanValue:
      put(out, v.asBool() ? "true" : "false");
      break;
    case stringValue:
      text(v.asString());
      break;
    case arrayValue:
      if (v.empty()) {
        put(out, "[]");
        break;
      }
      if (!atLineStart)
        newline(depth);
      out.Put('[');
      // The increment sits in the comma test, so a comma follows each element but the last.
      for (auto it = v.begin(), end = v.end(); it != end;) {
        newline(depth + 1);
        value(*it, depth + 1, true);
        if (++it != end)
          out.Put(',');
      }
      newline(depth);
      out.Put(']');
      break;
    case objectValue: {
      if (v.empty()) {
        put(out, "{}");
        break;
      }
      if (!atLineStart)
        newline(depth);
      out.Put('{');
      Value::Members names = v.getMemberNames();
      for (std::size_t i = 0; i < names.size(); ++i) {
        newline(depth + 1);
        text(names[i]);
        put(out, " : ");
        // The member value does not stand at a line start, so a non-empty container moves to the
        // next line at the key's own indentation, while a scalar or an empty container stays
        // beside the key.
        value(v[names[i]], depth + 1, false);
        if (i + 1 < names.size())
          out.Put(',');
      }
      newline(depth);
      out.Put('}');
      break;
    }
    }
  }

  void scalar(Value const &v)
  {
    // The reader takes no token for an infinite number (NaN is written null).
    if (v.type() == realValue && std::isinf(v.asDouble()))
      throw std::domain_error("cannot write a number that is not finite");
    if (v.type() == realValue)
      putNumber(out, v.asDouble());
    else if (v.type() == intValue)
      putInteger(out, v.asInt64());
    else
      putInteger(out, v.asUInt64());
  }
};

// Builds the tree from the reader's events; numbers arrive as their text.
struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
  static constexpr std::size_t kMaxDepth = 1000;

  Value root;
  // Containers still open, outermost first, as pointers into the tree under root. They stay valid
  // because only the innermost container grows; its parent gets no new element until the child is
  // closed and popped.
  std::vector<Value *> stack;
  // One key is enough for all levels: add() uses it to place a nested object before that object's
  // own keys overwrite it.
  std::string key;
  bool started = false;
  std::string error;

  // Keeps the first reason only. The false travels back through the handler and makes the reader
  // stop.
  bool fail(const char *why)
  {
    if (error.empty())
      error = why;
    return false;
  }

  // Places a value in the innermost open container, or as the root if none is open, and returns
  // its final address for open() to push. A repeated key overwrites: {"a":1,"a":2} ends with a as
  // 2.
  Value *add(Value v)
  {
    if (stack.empty()) {
      if (started)
        return nullptr;
      started = true;
      root = std::move(v);
      return &root;
    }
    Value &top = *stack.back();
    if (top.isArray())
      return &top.append(std::move(v));
    Value &slot = top[key];
    slot = std::move(v);
    return &slot;
  }

  bool scalar(Value v) { return add(std::move(v)) != nullptr; }

  bool open(ValueType type)
  {
    // The reader itself does not recurse, but destroying, copying and writing a tree do, so the
    // depth is bounded here. The 1001st nested container is refused.
    if (stack.size() >= kMaxDepth)
      return fail("nesting too deep");
    Value *v = add(Value(type));
    if (!v)
      return false;
    stack.push_back(v);
    return true;
  }

  bool Null() { return scalar(Value()); }
  bool Bool(bool b) { return scalar(Value(b)); }
  // Picks the narrowest fitting kind: Int64, then UInt64, then double. 9223372036854775808
  // overflows Int64 and becomes unsigned; one digit more goes to double, as does text with a point
  // or exponent.
  bool RawNumber(const char *s, rapidjson::SizeType n, bool)
  {
    const char *end = s + n;
    if (!std::memchr(s, '.', n) && !std::memchr(s, 'e', n) && !std::memchr(s, 'E', n)) {
      json::Int64 i = 0;
      if (std::from_chars(s, end, i).ec == std::errc())
        return scalar(Value(i));
      json::UInt64 u = 0;
      if (*s != '-' && std::from_chars(s, end, u).ec == std::errc())
        return scalar(Value(u));
    }
    double d = 0.;
    // On this result from_chars leaves d unchanged and does not tell overflow from underflow.
    // strtod does: 1e999 gives infinity and fails, 1e-999 gives zero and is kept.
    if (std::from_chars(s, end, d).ec == std::errc::result_out_of_range) {
      d = std::strtod(std::string(s, n).c_str(), nullptr); // below the range: zero or tiny
      if (std::isinf(d))
        return fail(rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig));
    }
    return scalar(Value(d));
  }
  bool String(const char *s, rapidjson::SizeType n, bool)
  {
    if (tavojson::holdsSurrogate(s, n))
      return fail("lone surrogate in string");
    return scalar(Value(std::string(s, n)));
  }
  bool Key(const char *s, rapidjson::SizeType n, bool)
  {
    if (tavojson::holdsSurrogate(s, n))
      return fail("lone surrogate in string");
    key.assign(s, n);
    return true;
  }
  bool StartObject() { return open(objectValue); }
  bool StartArray() { return open(arrayValue); }
  bool EndObject(rapidjson::SizeType)
  {
    stack.pop_back();
    return true;
  }
  bool EndArray(rapidjson::SizeType)
  {
    stack.pop_back();
    return true;
  }
};

} // namespace

std::string numberText(double d)
{
  Out out;
  putNumber(out, d);
  return std::string(out.GetString(), out.GetSize());
}

std::string styled(Value const &root)
{
  Out out;
  Styled writer(out);
  writer.value(root, 0, true);
  return std::string(out.GetString(), out.GetSize());
}

// Checks the whole tree for NaN and infinities, so a caller can find out beforehand: styled()
// throws on an infinity but silently writes NaN as null.
bool finite(Value const &root)
{
  switch (root.type()) {
  case realValue:
    return std::isfinite(root.asDouble());
  case arrayValue:
  case objectValue:
    for (auto const &v : root)
      if (!finite(v))
        return false;
    return true;
  default:
    return true;
  }
}

std::ostream &operator<<(std::ostream &out, Value const &root)
{
  return out << styled(root);
}

// Fills root only on success; after a failure it keeps its old content. Comments and trailing
// commas are accepted, and reading stops after the first complete value, so text behind it is not
// examined.
bool parse(std::string const &text, Value &root, std::string *errors)
{
  const char *s = text.c_str();
  if (std::strncmp(s, "\xEF\xBB\xBF", 3) == 0)
    s += 3;
  rapidjson::StringStream in(s);
  rapidjson::Reader reader;
  Builder builder;
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                              rapidjson::kParseTrailingCommasFlag |
                              rapidjson::kParseStopWhenDoneFlag;
  rapidjson::ParseResult ok = reader.Parse<kFlags>(in, builder);
  if (!ok) {
    if (errors) {
      *errors = !builder.error.empty() ? builder.error : rapidjson::GetParseError_En(ok.Code());
      *errors += " at offset " + std::to_string(ok.Offset());
    }
    return false;
  }
  root = std::move(builder.root);
  return true;
}

// Drains the stream to its end before parsing, so two values in one stream cannot be read by two
// calls.
std::istream &operator>>(std::istream &in, Value &root)
{
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string errors;
  if (!parse(text, root, &errors))
    throw std::runtime_error("JSON text not read: " + errors);
  return in;
}

} // namespace tev::json
