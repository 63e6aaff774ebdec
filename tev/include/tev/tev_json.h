// The JSON value of model files: a small document tree (null, numbers, bool,
// string, array, object with its members sorted by name), its text in the
// model files' layout, and the reader of such texts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tev::json {

using Int = int;
using UInt = unsigned int;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using ArrayIndex = unsigned int;

enum ValueType {
  nullValue = 0,
  intValue,
  uintValue,
  realValue,
  stringValue,
  booleanValue,
  arrayValue,
  objectValue
};

// A value used as what it is not (a member of a number, a string as a number,
// a number out of the range asked for).
class TypeError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

class Value {
public:
  using Members = std::vector<std::string>;
  class const_iterator;

  Value(ValueType type = nullValue);
  Value(Int v);
  Value(UInt v);
  Value(Int64 v);
  Value(UInt64 v);
  Value(double v);
  Value(bool v);
  Value(const char *s);
  Value(std::string s);
  Value(Value const &other);
  Value(Value &&other) noexcept;
  Value &operator=(Value other) noexcept;
  ~Value();

  ValueType type() const { return type_; }
  bool isNull() const { return type_ == nullValue; }
  bool isBool() const { return type_ == booleanValue; }
  bool isNumeric() const;
  bool isString() const { return type_ == stringValue; }
  bool isArray() const { return type_ == arrayValue; }
  bool isObject() const { return type_ == objectValue; }

  // Conversions: null reads as 0, false or "", bool as 0 or 1; a number out
  // of the range of the type asked for, or a value of another kind, throws
  // TypeError.
  Int asInt() const;
  UInt asUInt() const;
  Int64 asInt64() const;
  UInt64 asUInt64() const;
  float asFloat() const;
  double asDouble() const;
  bool asBool() const;
  std::string asString() const;

  // Elements of an array, members of an object, 0 for the others.
  ArrayIndex size() const;
  bool empty() const { return size() == 0; }
  void clear();
  void resize(ArrayIndex n);
  Value &append(Value v);

  // Elements: null when beyond the end (const); a null value becomes an
  // array and grows to hold the index (non-const).
  Value const &operator[](ArrayIndex i) const;
  Value const &operator[](int i) const;
  Value &operator[](ArrayIndex i);
  Value &operator[](int i);
  Value get(ArrayIndex i, Value const &fallback) const;

  // Members: null when missing (const); a null value becomes an object and
  // gains the member (non-const).
  Value const &operator[](const char *key) const;
  Value const &operator[](std::string const &key) const;
  Value &operator[](const char *key);
  Value &operator[](std::string const &key);
  Value get(const char *key, Value const &fallback) const;
  Value get(std::string const &key, Value const &fallback) const;
  bool isMember(std::string const &key) const;
  void removeMember(std::string const &key);
  Members getMemberNames() const;

  // The elements of an array or the values of an object's members, by name.
  const_iterator begin() const;
  const_iterator end() const;

  bool operator==(Value const &other) const;
  bool operator!=(Value const &other) const { return !(*this == other); }

private:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value>;
  friend class const_iterator;

  template <typename T> T asIntegral() const;
  Value const *findMember(std::string const &key) const;
  Object &object();
  Array &array();
  void release() noexcept;

  ValueType type_;
  union {
    Int64 i;
    UInt64 u;
    double d;
    bool b;
    std::string *s;
    Array *a;
    Object *o;
  } v_;
};

class Value::const_iterator {
public:
  const_iterator() = default;
  Value const &operator*() const { return array_ ? *element_ : member_->second; }
  Value const *operator->() const { return &**this; }
  const_iterator &operator++()
  {
    if (array_)
      ++element_;
    else
      ++member_;
    return *this;
  }
  bool operator==(const_iterator const &o) const
  {
    return array_ ? element_ == o.element_ : member_ == o.member_;
  }
  bool operator!=(const_iterator const &o) const { return !(*this == o); }

private:
  friend class Value;
  bool array_ = true;
  Value const *element_ = nullptr;
  Object::const_iterator member_{};
};

// The model files' text: members by name, one value per line indented with
// tabs, " : " after a name, empty arrays and objects as [] and {}, integers
// as they are, other numbers in 17 significant digits with ".0" added where
// the text holds neither a point nor an exponent, NaN as null. No final
// newline. An infinite number, which the reader could not take back, throws
// std::domain_error: nothing is written.
std::string styled(Value const &root);
// Whether every number of the tree is finite: neither NaN nor infinite.
bool finite(Value const &root);
// A number's text as styled writes it; NaN as null and infinities as 1e+9999
// and -1e+9999.
std::string numberText(double d);
std::ostream &operator<<(std::ostream &out, Value const &root);

// Reads a JSON text (comments, a trailing comma and text after the value
// allowed) into *root; on failure returns false, says why in *errors and
// leaves *root as it was.
bool parse(std::string const &text, Value &root, std::string *errors = nullptr);
// The rest of the stream read as one text; throws std::runtime_error if it is
// not JSON.
std::istream &operator>>(std::istream &in, Value &root);

} // namespace tev::json
