// Typed model settings with limits and change callbacks, the serialisable base,
// the JSON structure error and the JSON array helpers.
#pragma once

#include "tev/tev_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tev {

// Keeps model settings as values with limits and moves numbers and strings between C++ arrays and
// JSON. An attribute's set() checks the new value, stores it, raises the changed flag and then
// calls the owner's callback, in that order, so a rejected value leaves the attribute as it was.
// The callback receives an AttributeBase pointer, which lets one handler serve attributes of
// different types. The JSON readers compare type and length before they write to their target and
// report a mismatch as a JsonException; the writers build arrays of doubles.
class Writable {
public:
  virtual ~Writable() = default;
  virtual json::Value toJson() const = 0;
  virtual void fromJson(json::Value const &root) = 0;
};

// Last enumerator of each enumeration held by an attribute (its default upper limit).
template <typename E> struct EnumTraits;

namespace detail {
// Integers in full; floating-point values as the shortest %g text (up to 17
// digits) that reads back to the value in its own type.
template <typename T> std::string limitText(T const &v)
{
  if constexpr (std::is_enum_v<T>)
    return std::to_string(static_cast<long long>(v));
  else if constexpr (std::is_floating_point_v<T>) {
    char buf[40];
    // Precision grows until the text reads back equal: 0.1f stops at the first try as 0.1, while
    // the largest float needs 8 digits, 3.4028235e+38. NaN equals nothing, so it runs through to
    // 17.
    for (int digits = 6; digits <= 17; ++digits) {
      std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
      // The comparison is made in T because 0.1f widened to double is about 0.10000000149, and
      // matching that would put needless digits into the message.
      const T back = std::is_same_v<T, float> ? static_cast<T>(std::strtof(buf, nullptr))
                                              : static_cast<T>(std::strtod(buf, nullptr));
      if (back == v)
        break;
    }
    return buf;
  } else if constexpr (sizeof(T) == 1)
    return std::to_string(static_cast<int>(v));
  else
    return std::to_string(v);
}
} // namespace detail

template <typename T> void checkLimits(T const &value, T const &limit_min, T const &limit_max)
{
  // Strings have to skip the range test: their default limits are both empty, and any non-empty
  // text compares greater than an empty upper limit.
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    (void)value;
    (void)limit_min;
    (void)limit_max;
  } else {
    bool out;
    if constexpr (std::is_enum_v<T>)
      out = static_cast<long long>(value) < static_cast<long long>(limit_min) ||
            static_cast<long long>(value) > static_cast<long long>(limit_max);
    else
      out = value < limit_min || value > limit_max;
    // Both limits are inclusive: with limits 0 and 1, the values 0 and 1 pass and 2 throws.
    if (out)
      throw std::domain_error("Attribute value out of range. Range: [" +
                              detail::limitText(limit_min) + " ; " + detail::limitText(limit_max) +
                              "]");
  }
}

class AttributeBase {
public:
  virtual ~AttributeBase() = default;
  // Raised by set() even when the new value equals the old one or the call is silent; set() never
  // lowers it.
  bool changed = false;
};

using AttributeCallback = std::function<void(AttributeBase *)>;

template <typename T> class Attribute : public AttributeBase {
public:
  // Uses lowest() since min() of a floating-point type is its smallest positive normal value,
  // which would shut out zero and negative numbers. Enumerations start at T(), the value 0.
  static T defaultLimitMin()
  {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_enum_v<T>)
      return T();
    else
      return std::numeric_limits<T>::lowest();
  }
  // An enumeration needs its EnumTraits specialisation, with the member last, declared before this
  // is used.
  static T defaultLimitMax()
  {
    if constexpr (std::is_same_v<T, bool>)
      return true;
    else if constexpr (std::is_same_v<T, std::string>)
      return T();
    else if constexpr (std::is_enum_v<T>)
      return EnumTraits<T>::last;
    else
      return std::numeric_limits<T>::max();
  }

  // Throws std::domain_error if the value lies outside the limits. Unlike set(), it leaves changed
  // false.
  Attribute(T const &value = T(), T const &limit_min = defaultLimitMin(),
            T const &limit_max = defaultLimitMax())
      : value_(value),
        limit_min_(limit_min),
        limit_max_(limit_max)
  {
    checkLimits(value, limit_min, limit_max);
  }
  // Takes value and limits only: the copy starts with changed false and no callback, so its owner
  // must bind one itself.
  Attribute(Attribute const &src)
      : AttributeBase(),
        value_(src.value_),
        limit_min_(src.limit_min_),
        limit_max_(src.limit_max_)
  {}
  Attribute &operator=(Attribute const &src)
  {
    if (this != &src) {
      changed = src.changed;
      value_ = src.value_;
      limit_min_ = src.limit_min_;
      limit_max_ = src.limit_max_;
      // Unlike copy construction, assignment brings the callback along, and that still holds the
      // pointer to src's owner. An owner that assigns its attributes must call setCallback again
      // to receive its own notices.
      change_callback_ = src.change_callback_;
    }
    return *this;
  }

  T get() const { return value_; }
  // The callback runs last, so get() inside it already returns the new value. A silent call skips
  // only the callback, not the limit check or the flag.
  void set(T const &value, bool silently = false)
  {
    checkLimits(value, limit_min_, limit_max_);
    value_ = value;
    changed = true;
    if (!silently && change_callback_)
      change_callback_(this);
  }
  // Changing a limit does not test the value already held; the next set() is the first to apply
  // it.
  void setLimitMin(T const &limit) { limit_min_ = limit; }
  void setLimitMax(T const &limit) { limit_max_ = limit; }
  T getLimitMin() const { return limit_min_; }
  T getLimitMax() const { return limit_max_; }
  template <typename U> void setCallback(U *owner, void (U::*fn)(AttributeBase *))
  {
    // The owner is held as a raw pointer, so it must outlive the attribute or be replaced by
    // another setCallback before the next set() that is not silent.
    change_callback_ = [owner, fn](AttributeBase *a) { (owner->*fn)(a); };
  }

private:
  T value_;
  T limit_min_;
  T limit_max_;
  AttributeCallback change_callback_;
};

template <> class Attribute<std::vector<std::string>> : public AttributeBase {
public:
  using Value = std::vector<std::string>;
  // A fixed_size of 0 accepts any length; otherwise value must have exactly that many strings, so
  // a non-zero size with the default empty value throws. As the value goes through set(), changed
  // is true after construction.
  Attribute(Value const &value = Value(), std::string const &limit_min = std::string(),
            std::string const &limit_max = std::string(), unsigned int fixed_size = 0)
      : limit_min_(limit_min),
        limit_max_(limit_max),
        fixed_size_(fixed_size)
  {
    set(value, true);
  }
  Attribute(Attribute const &src)
      : AttributeBase(),
        value_(src.value_),
        limit_min_(src.limit_min_),
        limit_max_(src.limit_max_),
        fixed_size_(src.fixed_size_)
  {}
  Attribute &operator=(Attribute const &src)
  {
    if (this != &src) {
      changed = src.changed;
      value_ = src.value_;
      limit_min_ = src.limit_min_;
      limit_max_ = src.limit_max_;
      fixed_size_ = src.fixed_size_;
      change_callback_ = src.change_callback_;
    }
    return *this;
  }

  Value get() const { return value_; }
  // Avoids the copy get() makes, but the reference follows later changes and is valid only while
  // the attribute lives.
  Value const &ref() const { return value_; }
  void set(Value const &value, bool silently = false)
  {
    if (fixed_size_ != 0 && value.size() != fixed_size_)
      throw std::domain_error("Attribute value has the wrong size");
    for (auto const &s : value)
      checkLimits(s, limit_min_, limit_max_);
    value_ = value;
    changed = true;
    if (!silently && change_callback_)
      change_callback_(this);
  }
  void setLimitMin(std::string const &limit) { limit_min_ = limit; }
  void setLimitMax(std::string const &limit) { limit_max_ = limit; }
  std::string getLimitMin() const { return limit_min_; }
  std::string getLimitMax() const { return limit_max_; }
  unsigned int getFixedSize() const { return fixed_size_; }
  template <typename U> void setCallback(U *owner, void (U::*fn)(AttributeBase *))
  {
    change_callback_ = [owner, fn](AttributeBase *a) { (owner->*fn)(a); };
  }
  // Cuts the list or pads it with empty strings, and later set() calls must match n. Neither the
  // flag nor the callback is touched, and n = 0 lifts the length rule.
  void resize(unsigned int n)
  {
    value_.resize(n);
    fixed_size_ = n;
  }
  std::size_t size() const { return value_.size(); }
  std::string at(unsigned int index) const
  {
    // With fixed_size_ at 0 every index throws, whatever the list holds; elements of a free-length
    // list are reached through get() or ref().
    if (index >= fixed_size_ || index >= value_.size())
      throw std::out_of_range("Index out of range");
    return value_[index];
  }

private:
  Value value_;
  std::string limit_min_;
  std::string limit_max_;
  unsigned int fixed_size_ = 0;
  AttributeCallback change_callback_;
};

class JsonException : public std::exception {
public:
  enum JsonErrorType : int { MissingNode = 0, TypeError = 1, ValueError = 2 };

  JsonException(JsonErrorType type, std::string const &node) : error_type(type), nodes{node} {}
  JsonException(JsonException const &src) = default;
  ~JsonException() override = default;
  const char *what() const noexcept override;

  JsonErrorType error_type;
  std::vector<std::string> nodes;

private:
  // Mutable so that a const method such as what() can fill it and return a pointer to text the
  // exception owns.
  mutable std::string message_;
};

// Sizes read from JSON are checked against the array they describe before
// anything is allocated: not an array -> TypeError, another length -> ValueError.
void checkJsonArray(json::Value const &root, std::uint64_t expected);

// n0 x n1 without wrapping; a product beyond 32 bits cannot match any array.
std::uint64_t checkedProduct(std::uint64_t n0, std::uint64_t n1);

// Unsigned values: the unsigned and signed integer forms both read (asUInt).
inline unsigned int readUnsigned(json::Value const &v)
{
  return v.asUInt();
}

namespace detail {
// Any type other than float, double and bool takes the string branch, so T must be something the
// result of asString() converts to.
template <typename T> T jsonAs(json::Value const &v)
{
  if constexpr (std::is_same_v<T, float>)
    return v.asFloat();
  else if constexpr (std::is_same_v<T, double>)
    return v.asDouble();
  else if constexpr (std::is_same_v<T, bool>)
    return v.asBool();
  else
    return v.asString();
}
} // namespace detail

// dst must have room for n elements, which cannot be checked here. The exceptions carry an empty
// node name because the helper does not know which field it reads.
template <typename T> void json2array(json::Value const &root, T *dst, unsigned int n)
{
  if (!root.isArray())
    throw JsonException(JsonException::TypeError, "");
  if (root.size() != n)
    throw JsonException(JsonException::ValueError, "");
  unsigned int i = 0;
  for (auto const &e : root)
    dst[i++] = detail::jsonAs<T>(e);
}

template <typename T> void json2vector(json::Value const &root, std::vector<T> &dst, unsigned int n)
{
  // Nothing expected means root is not looked at, so even a non-array passes, whereas json2array
  // with n = 0 still demands an empty array.
  if (n == 0)
    return;
  if (!root.isArray())
    throw JsonException(JsonException::TypeError, "");
  // dst is never grown, so it must be sized beforehand. With n = 3 and five elements in dst, the
  // last two keep their values.
  if (root.size() != n || dst.size() < n)
    throw JsonException(JsonException::ValueError, "");
  unsigned int i = 0;
  for (auto const &e : root)
    dst[i++] = detail::jsonAs<T>(e);
}

// Empty input gives an empty array rather than a null value. Floats widen to double exactly, but
// integers beyond 2^53 may be rounded.
template <typename T> json::Value vector2json(std::vector<T> const &src)
{
  json::Value root(json::arrayValue);
  root.resize(static_cast<json::ArrayIndex>(src.size()));
  for (json::ArrayIndex i = 0; i < src.size(); ++i)
    root[i] = static_cast<double>(src[i]);
  return root;
}

template <typename T> json::Value array2json(T const *src, unsigned int n)
{
  json::Value root(json::arrayValue);
  root.resize(n);
  for (unsigned int i = 0; i < n; ++i)
    root[i] = static_cast<double>(src[i]);
  return root;
}

} // namespace tev
