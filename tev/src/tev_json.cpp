/*
 * Implements a JSON value as a type tag beside a union: scalars sit in the union itself, while
 * strings, arrays and objects are heap objects that the value owns and that release() frees
 * according to the tag. Tag and union must change together, since each switch relies on the tag to
 * know which member is live. Null is lenient: const lookups on it yield a shared null, and writing
 * lookups turn it into an array or object through array() and object(). A request that does not
 * fit the held type ends in refuse(), which throws TypeError.
 */
#include "tev/tev_json.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <cmath>
#include <utility>

namespace tev::json {

namespace {

// One immutable null for the const lookups: they return references, so a miss needs an object that
// outlives the call.
Value const &nullSentinel()
{
  static const Value none;
  return none;
}

[[noreturn]] void refuse(const char *what)
{
  throw TypeError(what);
}

} // namespace

// The three heap types get an empty object at once, so the other methods can dereference the
// pointer without a null check.
Value::Value(ValueType type) : type_(type), v_{}
{
  switch (type) {
  case stringValue:
    v_.s = new std::string();
    break;
  case arrayValue:
    v_.a = new Array();
    break;
  case objectValue:
    v_.o = new Object();
    break;
  default:
    break;
  }
}

Value::Value(Int v) : type_(intValue), v_{}
{
  v_.i = v;
}

Value::Value(UInt v) : type_(uintValue), v_{}
{
  v_.u = v;
}

Value::Value(Int64 v) : type_(intValue), v_{}
{
  v_.i = v;
}

Value::Value(UInt64 v) : type_(uintValue), v_{}
{
  v_.u = v;
}

Value::Value(double v) : type_(realValue), v_{}
{
  v_.d = v;
}

Value::Value(bool v) : type_(booleanValue), v_{}
{
  v_.b = v;
}

Value::Value(const char *s) : type_(stringValue), v_{}
{
  // A null pointer becomes an empty string, because building std::string from null is undefined.
  v_.s = new std::string(s ? s : "");
}

Value::Value(std::string s) : type_(stringValue), v_{}
{
  v_.s = new std::string(std::move(s));
}

// Copying the union is enough for scalars but would leave two owners of one pointer, so heap types
// are cloned. Containers clone their elements through this same constructor, which makes the copy
// deep.
Value::Value(Value const &other) : type_(other.type_), v_(other.v_)
{
  switch (type_) {
  case stringValue:
    v_.s = new std::string(*other.v_.s);
    break;
  case arrayValue:
    v_.a = new Array(*other.v_.a);
    break;
  case objectValue:
    v_.o = new Object(*other.v_.o);
    break;
  default:
    break;
  }
}

// Takes over the pointer and leaves the source null; otherwise both destructors would delete the
// same object. Being noexcept lets std::vector move elements instead of copying them when it
// grows.
Value::Value(Value &&other) noexcept : type_(other.type_), v_(other.v_)
{
  other.type_ = nullValue;
  other.v_.u = 0;
}

// The by-value argument means a copy that throws does so before this object is touched. After the
// swap the old content dies with the parameter, so assigning a value from itself or from one of
// its own children also works.
Value &Value::operator=(Value other) noexcept
{
  std::swap(type_, other.type_);
  std::swap(v_, other.v_);
  return *this;
}

Value::~Value()
{
  release();
}

void Value::release() noexcept
{
  switch (type_) {
  case stringValue:
    delete v_.s;
    break;
  case arrayValue:
    delete v_.a;
    break;
  case objectValue:
    delete v_.o;
    break;
  default:
    break;
  }
  type_ = nullValue;
  v_.u = 0;
}

bool Value::isNumeric() const
{
  return type_ == intValue || type_ == uintValue || type_ == realValue;
}

// An integer of type T: 64-bit bounds as doubles round up to the power of two
// beyond, which is out of range.
template <typename T> T Value::asIntegral() const
{
  constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  switch (type_) {
  case nullValue:
    return 0;
  case booleanValue:
    return v_.b ? 1 : 0;
  case intValue:
    // The sign is tested first so that signed and unsigned bounds are never mixed: a negative
    // number fails at once for an unsigned T, and the rest are compared as UInt64. With a 32-bit
    // signed T, 3000000000 exceeds 2147483647 and throws.
    if (v_.i < 0 ? !std::is_signed_v<T> || v_.i < static_cast<Int64>(lo)
                 : static_cast<UInt64>(v_.i) > static_cast<UInt64>(hi))
      refuse("integer out of the range asked for");
    return static_cast<T>(v_.i);
  case uintValue:
    if (v_.u > static_cast<UInt64>(hi))
      refuse("integer out of the range asked for");
    return static_cast<T>(v_.u);
  case realValue:
    // Phrased as a negated acceptance so that NaN, which fails every comparison here, is refused
    // before a cast that would be undefined. A fraction within range is cut toward zero, 2.9 to 2,
    // while -0.5 is below the lower bound of an unsigned T and throws.
    if (!(v_.d >= static_cast<double>(lo) &&
          (sizeof(T) == 8 ? v_.d < static_cast<double>(hi) : v_.d <= static_cast<double>(hi))))
      refuse("number out of the range asked for");
    return static_cast<T>(v_.d);
  default:
    refuse("value is not convertible to an integer");
  }
}

Int Value::asInt() const
{
  return asIntegral<Int>();
}

UInt Value::asUInt() const
{
  return asIntegral<UInt>();
}

Int64 Value::asInt64() const
{
  return asIntegral<Int64>();
}

UInt64 Value::asUInt64() const
{
  return asIntegral<UInt64>();
}

double Value::asDouble() const
{
  switch (type_) {
  case nullValue:
    return 0.;
  case booleanValue:
    return v_.b ? 1. : 0.;
  case intValue:
    return static_cast<double>(v_.i);
  case uintValue:
    return static_cast<double>(v_.u);
  case realValue:
    return v_.d;
  default:
    refuse("value is not convertible to a number");
  }
}

float Value::asFloat() const
{
  return static_cast<float>(asDouble());
}

bool Value::asBool() const
{
  switch (type_) {
  case nullValue:
    return false;
  case booleanValue:
    return v_.b;
  case intValue:
    return v_.i != 0;
  case uintValue:
    return v_.u != 0;
  case realValue:
    return std::fabs(v_.d) > 0.; // NaN reads as false
  default:
    refuse("value is not convertible to bool");
  }
}

std::string Value::asString() const
{
  switch (type_) {
  case nullValue:
    return std::string();
  case stringValue:
    return *v_.s;
  case booleanValue:
    return v_.b ? "true" : "false";
  case intValue:
    return std::to_string(v_.i);
  case uintValue:
    return std::to_string(v_.u);
  case realValue:
    return numberText(v_.d);
  default:
    refuse("value is not convertible to a string");
  }
}

// Counts elements or members only; a string reports 0 whatever its length.
ArrayIndex Value::size() const
{
  if (type_ == arrayValue)
    return static_cast<ArrayIndex>(v_.a->size());
  if (type_ == objectValue)
    return static_cast<ArrayIndex>(v_.o->size());
  return 0;
}

void Value::clear()
{
  if (type_ == arrayValue)
    v_.a->clear();
  else if (type_ == objectValue)
    v_.o->clear();
  else if (type_ != nullValue)
    refuse("only arrays and objects can be cleared");
}

// Access for writing: null becomes an empty array in place, and a type other than array throws.
Value::Array &Value::array()
{
  if (type_ == nullValue)
    *this = Value(arrayValue);
  else if (type_ != arrayValue)
    refuse("value is not an array");
  return *v_.a;
}

Value::Object &Value::object()
{
  if (type_ == nullValue)
    *this = Value(objectValue);
  else if (type_ != objectValue)
    refuse("value is not an object");
  return *v_.o;
}

void Value::resize(ArrayIndex n)
{
  array().resize(n);
}

// Because v is a separate object, an element of this very array can be appended even if push_back
// reallocates. The returned reference holds only until the array next grows.
Value &Value::append(Value v)
{
  Array &a = array();
  a.push_back(std::move(v));
  return a.back();
}

Value const &Value::operator[](ArrayIndex i) const
{
  if (type_ == nullValue)
    return nullSentinel();
  if (type_ != arrayValue)
    refuse("value is not an array");
  return i < v_.a->size() ? (*v_.a)[i] : nullSentinel();
}

Value const &Value::operator[](int i) const
{
  if (i < 0)
    refuse("negative index");
  return (*this)[static_cast<ArrayIndex>(i)];
}

// Writing past the end grows the array and fills the gap with nulls: index 4 on an empty array
// leaves five elements. Growth can invalidate references to elements taken earlier.
Value &Value::operator[](ArrayIndex i)
{
  Array &a = array();
  if (i >= a.size())
    a.resize(static_cast<std::size_t>(i) + 1);
  return a[i];
}

Value &Value::operator[](int i)
{
  if (i < 0)
    refuse("negative index");
  return (*this)[static_cast<ArrayIndex>(i)];
}

Value Value::get(ArrayIndex i, Value const &fallback) const
{
  // The lookup comes first for its type check, since size() would also count the members of an
  // object. An element that exists but is null is returned as null, not replaced by the fallback.
  Value const &v = (*this)[i];
  return i < size() ? v : fallback;
}

// Shared by the const key lookups. A null pointer means the member is absent, which lets callers
// tell that apart from a member holding null.
Value const *Value::findMember(std::string const &key) const
{
  if (type_ == nullValue)
    return nullptr;
  if (type_ != objectValue)
    refuse("value is not an object");
  auto it = v_.o->find(key);
  return it == v_.o->end() ? nullptr : &it->second;
}

Value const &Value::operator[](const char *key) const
{
  return (*this)[std::string(key)];
}

Value const &Value::operator[](std::string const &key) const
{
  Value const *v = findMember(key);
  return v ? *v : nullSentinel();
}

Value &Value::operator[](const char *key)
{
  return (*this)[std::string(key)];
}

// A missing key is inserted, so even reading through a non-const value can add a member.
Value &Value::operator[](std::string const &key)
{
  return object()[key];
}

Value Value::get(const char *key, Value const &fallback) const
{
  return get(std::string(key), fallback);
}

Value Value::get(std::string const &key, Value const &fallback) const
{
  Value const *v = findMember(key);
  return v ? *v : fallback;
}

bool Value::isMember(std::string const &key) const
{
  return findMember(key) != nullptr;
}

void Value::removeMember(std::string const &key)
{
  // Leaves before object(), which would turn the null into an empty object.
  if (type_ == nullValue)
    return;
  object().erase(key);
}

Value::Members Value::getMemberNames() const
{
  Members names;
  if (type_ == nullValue)
    return names;
  if (type_ != objectValue)
    refuse("value is not an object");
  names.reserve(v_.o->size());
  for (auto const &m : *v_.o)
    names.push_back(m.first);
  return names;
}

// For null and scalars both begin() and end() return an iterator as default-constructed, with no
// position set.
Value::const_iterator Value::begin() const
{
  const_iterator it;
  if (type_ == objectValue) {
    it.array_ = false;
    it.member_ = v_.o->begin();
  } else if (type_ == arrayValue) {
    it.element_ = v_.a->data();
  }
  return it;
}

Value::const_iterator Value::end() const
{
  const_iterator it;
  if (type_ == objectValue) {
    it.array_ = false;
    it.member_ = v_.o->end();
  } else if (type_ == arrayValue) {
    it.element_ = v_.a->data() + v_.a->size();
  }
  return it;
}

// The tags must match before contents count, so an intValue 1 and a uintValue 1 are unequal. A
// tree holding NaN is unequal even to its own copy.
bool Value::operator==(Value const &other) const
{
  if (type_ != other.type_)
    return false;
  switch (type_) {
  case nullValue:
    return true;
  case intValue:
    return v_.i == other.v_.i;
  case uintValue:
    return v_.u == other.v_.u;
  case realValue:
    return v_.d == other.v_.d;
  case booleanValue:
    return v_.b == other.v_.b;
  case stringValue:
    return *v_.s == *other.v_.s;
  case arrayValue:
    return *v_.a == *other.v_.a;
  case objectValue:
    return *v_.o == *other.v_.o;
  }
  return false;
}

} // namespace tev::json
