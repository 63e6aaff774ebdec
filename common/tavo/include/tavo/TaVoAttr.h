// Module attributes: single values (TaVoScalarAttr), lists whose length the
// user sets (TaVoVarSizeAttr) and JSON dictionaries (TaVoDictionaryAttr).
//
// Supported value types:
//   TaVoScalarAttr<T>:  bool, int, unsigned int, float, double, const char *,
//                       TaVo::Enumerate
//   TaVoVarSizeAttr<T>: double, float, int, const char *, TaVo::Atom,
//                       TaVo::Enumerate
// The module reads the value directly (`attr.value`, or the list as a
// std::vector) and sets its defaults through the set operations after
// construction. String values are copied into storage of the attribute, so a
// text read from it stays valid for the attribute's lifetime.
#ifndef TAVO_TAVOATTR_H
#define TAVO_TAVOATTR_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "tavo/TaVo.h"

namespace tavo_detail {

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
inline long long truncToInt64(double x)
{
  if (std::isnan(x))
    return 0;
  // The literal rounds to 2^63 as a double, so this also catches 2^63 itself, whose cast would be
  // undefined. The next smaller double, 2^63 - 1024, fits and reaches the cast below.
  if (x >= 9223372036854775807.0)
    return LLONG_MAX;
  if (x <= -9223372036854775808.0)
    return LLONG_MIN;
  return static_cast<long long>(x);
}

inline int truncToInt(double x)
{
  if (std::isnan(x))
    return 0;
  if (x >= 2147483647.0)
    return INT_MAX;
  // Here -2147483647.5 passes on to the cast and gives -2147483647, while -2147483648.0 and
  // anything lower saturates.
  if (x <= -2147483648.0)
    return INT_MIN;
  return static_cast<int>(x);
}

// Double to float, out-of-range values becoming infinities.
inline float toFloat(double x)
{
  // NaN fails both comparisons and stays NaN through the cast. The cut lies exactly at FLT_MAX: a
  // double just above it becomes infinity instead of rounding back to FLT_MAX.
  if (x > FLT_MAX)
    return HUGE_VALF;
  if (x < -FLT_MAX)
    return -HUGE_VALF;
  return static_cast<float>(x);
}

// Stable copies of the strings an attribute was given.
class StringPool {
public:
  const char *intern(const char *s)
  {
    // Null stays null, so callers that must hold a text pass "" in its place.
    if (!s)
      return nullptr;
    // A std::set node keeps its address while others are inserted, so pointers returned earlier
    // stay valid. The same text gives the same pointer again. Nothing is erased, so the pool grows
    // with each distinct text.
    return strings.insert(s).first->c_str();
  }

private:
  std::set<std::string> strings;
};

// Picks the base class by value type. Only enumerations derive from EnumAttr, so clampItem,
// lookupItem and itemName can be used only in branches compiled for TaVo::Enumerate.
template <class T> struct AttrBase {
  using type = TaVo::Attr;
};
template <> struct AttrBase<TaVo::Enumerate> {
  using type = TaVo::EnumAttr;
};

// Largest list an attribute grows to; sets past it are ignored.
constexpr unsigned int kMaxListSize = 1u << 20;

} // namespace tavo_detail

template <class T> class TaVoScalarAttr : public tavo_detail::AttrBase<T>::type {
  using Base = typename tavo_detail::AttrBase<T>::type;
  static_assert(std::is_same<T, bool>::value || std::is_same<T, int>::value ||
                    std::is_same<T, unsigned int>::value || std::is_same<T, float>::value ||
                    std::is_same<T, double>::value || std::is_same<T, const char *>::value ||
                    std::is_same<T, TaVo::Enumerate>::value,
                "unsupported attribute value type");

public:
  TaVoScalarAttr(TaVo *owner, const char *name, const char *descr, bool changesStream,
                 T initial = T())
      : Base(owner, name, descr, &typeid(T), changesStream, false, false),
        value(initial)
  {
    // value is declared before pool, so the initializer list could not intern the text: pool does
    // not exist yet at that point. In the body both exist, and the caller's pointer is replaced by
    // a pooled copy.
    if constexpr (std::is_same<T, const char *>::value)
      value = pool.intern(initial ? initial : "");
  }

  void clone(const TaVo::Attr *other) override
  {
    // A different type code or shape leaves value untouched. A successful copy does not call
    // didSet either, so cloning neither marks the attribute changed nor notifies the parent.
    if (!other || other == this || other->type != this->type || other->isVarSize || other->isArray)
      return;
    const TaVoScalarAttr<T> *o = static_cast<const TaVoScalarAttr<T> *>(other);
    // The text is interned again in this attribute's pool, because a pointer into the other pool
    // would dangle once the other attribute is destroyed.
    if constexpr (std::is_same<T, const char *>::value)
      value = pool.intern(o->value ? o->value : "");
    else
      value = o->value;
  }

  unsigned int setSize(unsigned int) override { return 1; }
  unsigned int getSize() override { return 1; }

  void set(unsigned int index, int v, bool silent = false) override
  {
    if constexpr (std::is_same<T, const char *>::value) {
      return; // a number is no text
    } else {
      if (index == 0) {
        // Conversions from int: any nonzero number is true, -1 becomes 4294967295 for unsigned
        // int, and an enumeration index is clamped to the items.
        if constexpr (std::is_same<T, bool>::value)
          value = v != 0;
        else if constexpr (std::is_same<T, unsigned int>::value)
          value = static_cast<unsigned int>(v);
        else if constexpr (std::is_same<T, float>::value)
          value = static_cast<float>(v);
        else if constexpr (std::is_same<T, TaVo::Enumerate>::value)
          value = this->clampItem(v);
        else
          value = v;
      }
      // Reached for every index: a set at an index other than 0 keeps value but still marks the
      // attribute changed.
      this->didSet(silent);
    }
  }

  void set(unsigned int index, double x, bool silent = false) override
  {
    if constexpr (std::is_same<T, const char *>::value) {
      return;
    } else {
      if (index == 0) {
        // The unsigned case goes through a saturated 64-bit integer and keeps its low 32 bits,
        // since casting a negative double straight to unsigned is undefined: -1.0 gives 4294967295
        // and 4294967297.0 gives 1. For bool, 0.3 is true because nothing is truncated first.
        if constexpr (std::is_same<T, bool>::value)
          value = x != 0;
        else if constexpr (std::is_same<T, int>::value)
          value = tavo_detail::truncToInt(x);
        else if constexpr (std::is_same<T, unsigned int>::value)
          value = static_cast<unsigned int>(
              static_cast<unsigned long long>(tavo_detail::truncToInt64(x)) & 0xFFFFFFFFull);
        else if constexpr (std::is_same<T, float>::value)
          value = tavo_detail::toFloat(x);
        else if constexpr (std::is_same<T, TaVo::Enumerate>::value)
          value = this->clampItem(tavo_detail::truncToInt64(x));
        else
          value = x;
      }
      this->didSet(silent);
    }
  }

  void set(unsigned int index, const char *s, bool silent = false) override
  {
    if constexpr (std::is_same<T, const char *>::value) {
      if (index == 0)
        value = pool.intern(s ? s : "");
      this->didSet(silent);
    } else if constexpr (std::is_same<T, TaVo::Enumerate>::value) {
      // Unlike a number, which is clamped to an item, an unknown or null name is stored as NoItem,
      // so the module can tell that the word was not recognised.
      if (index == 0)
        value = this->lookupItem(s);
      this->didSet(silent);
    } else {
      (void)index, (void)s, (void)silent; // a text is no number
    }
  }

  // Enumerations: select an item by name (NoItem when it is none).
  template <class U = T, class = std::enable_if_t<std::is_same<U, TaVo::Enumerate>::value>>
  void set(const char *itemName, bool silent = false)
  {
    set(0u, itemName, silent);
  }

  // The index is ignored. An enumeration holding NoItem reads as -1 here but as 4294967295 through
  // getDbl, which converts by way of uint32_t.
  int getInt(unsigned int) override
  {
    if constexpr (std::is_same<T, const char *>::value)
      return 0;
    else if constexpr (std::is_same<T, float>::value || std::is_same<T, double>::value)
      return tavo_detail::truncToInt(value);
    else
      return static_cast<int>(value);
  }

  double getDbl(unsigned int) override
  {
    if constexpr (std::is_same<T, const char *>::value)
      return 0.0;
    else if constexpr (std::is_same<T, bool>::value)
      return value ? 1.0 : 0.0;
    else if constexpr (std::is_same<T, TaVo::Enumerate>::value)
      return static_cast<double>(static_cast<uint32_t>(value));
    else
      return static_cast<double>(value);
  }

  // Numbers have no text and give null, as does an enumeration whose value is no item. A text
  // value set through this class is not null, since null is stored as "".
  const char *getStr(unsigned int) override
  {
    if constexpr (std::is_same<T, const char *>::value)
      return value;
    else if constexpr (std::is_same<T, TaVo::Enumerate>::value)
      return this->itemName(value);
    else
      return nullptr;
  }

  // Public for direct reading; writing to it directly bypasses both the pool and didSet.
  T value;

protected:
  tavo_detail::StringPool pool;
};

// The attribute is itself the vector the module iterates over. Changes made through the vector
// interface skip the size limit, the string pool and didSet, so a host's values should go through
// set and setSize.
template <class T>
class TaVoVarSizeAttr : public tavo_detail::AttrBase<T>::type, public std::vector<T> {
  using Base = typename tavo_detail::AttrBase<T>::type;
  static_assert(std::is_same<T, int>::value || std::is_same<T, float>::value ||
                    std::is_same<T, double>::value || std::is_same<T, const char *>::value ||
                    std::is_same<T, TaVo::Atom>::value || std::is_same<T, TaVo::Enumerate>::value,
                "unsupported list attribute value type");
  // Atom lists report the code of text values.
  using Identity = std::conditional_t<std::is_same<T, TaVo::Atom>::value, const char *, T>;

public:
  using std::vector<T>::size;

  TaVoVarSizeAttr(TaVo *owner, const char *name, const char *descr, bool changesStream)
      : Base(owner, name, descr, &typeid(Identity), changesStream, false, true)
  {}

  const std::vector<T> &values() const { return *this; }

  void clone(const TaVo::Attr *other) override
  {
    if (!other || other == this || other->type != this->type || !other->isVarSize)
      return;
    const TaVoVarSizeAttr<T> *o = static_cast<const TaVoVarSizeAttr<T> *>(other);
    // For text and atom lists this copies pointers into the other attribute's pool; the loops
    // below must replace each of them with a copy held here. A null text entry stays null, while a
    // null String atom becomes "".
    std::vector<T>::operator=(o->values());
    if constexpr (std::is_same<T, const char *>::value) {
      for (const char *&s : *this)
        s = pool.intern(s);
    } else if constexpr (std::is_same<T, TaVo::Atom>::value) {
      for (TaVo::Atom &a : *this)
        if (a.type == TaVo::String)
          a.s = pool.intern(a.s ? a.s : "");
    }
  }

  // Returns the size actually applied: a request for 2000000 gives 1048576. Added elements are
  // T(), meaning zero, a null text, an Int atom of 0 or item 0. didSet is not called.
  unsigned int setSize(unsigned int count) override
  {
    if (count > tavo_detail::kMaxListSize)
      count = tavo_detail::kMaxListSize;
    std::vector<T>::resize(count, T());
    return count;
  }

  unsigned int getSize() override { return static_cast<unsigned int>(size()); }

  void set(unsigned int index, int v, bool silent = false) override
  {
    // Writing past the end extends the list: index 5 in a list of 2 makes it 6 long, with 2 to 4
    // filled by T(). An index beyond the limit returns before didSet.
    if (!grow(index))
      return;
    // Taken only after grow, whose resize may move the elements.
    T &e = (*this)[index];
    // A number set in a text list stores null, whereas the scalar text attribute ignores it.
    // Enumeration entries are not clamped here: -1 is stored as NoItem.
    if constexpr (std::is_same<T, const char *>::value)
      e = nullptr;
    else if constexpr (std::is_same<T, TaVo::Atom>::value)
      e = TaVo::Atom(v);
    else if constexpr (std::is_same<T, float>::value)
      e = static_cast<float>(v);
    else if constexpr (std::is_same<T, TaVo::Enumerate>::value)
      e = static_cast<TaVo::Enumerate>(static_cast<uint32_t>(v));
    else
      e = v;
    this->didSet(silent);
  }

  void set(unsigned int index, double x, bool silent = false) override
  {
    if (!grow(index))
      return;
    T &e = (*this)[index];
    if constexpr (std::is_same<T, const char *>::value)
      e = nullptr;
    else if constexpr (std::is_same<T, TaVo::Atom>::value)
      e = TaVo::Atom(x);
    else if constexpr (std::is_same<T, float>::value)
      e = tavo_detail::toFloat(x);
    else if constexpr (std::is_same<T, int>::value)
      e = tavo_detail::truncToInt(x);
    else if constexpr (std::is_same<T, TaVo::Enumerate>::value)
      e = static_cast<TaVo::Enumerate>(
          static_cast<uint32_t>(static_cast<unsigned long long>(tavo_detail::truncToInt64(x))));
    else
      e = x;
    this->didSet(silent);
  }

  void set(unsigned int index, const char *s, bool silent = false) override
  {
    if constexpr (std::is_same<T, const char *>::value || std::is_same<T, TaVo::Atom>::value ||
                  std::is_same<T, TaVo::Enumerate>::value) {
      // Numeric lists do not get here, so a text neither lengthens nor changes them.
      if (!grow(index))
        return;
      T &e = (*this)[index];
      if constexpr (std::is_same<T, const char *>::value)
        e = pool.intern(s);
      else if constexpr (std::is_same<T, TaVo::Atom>::value)
        e = TaVo::Atom(pool.intern(s ? s : ""));
      else
        e = this->lookupItem(s);
      this->didSet(silent);
    } else {
      (void)index, (void)s, (void)silent; // a text is no number
    }
  }

  int getInt(unsigned int index) override
  {
    if constexpr (std::is_same<T, const char *>::value) {
      (void)index;
      return 0;
    } else {
      // Empty lists must be caught first, because elementAt needs an element. An index past the
      // end reads the last one: index 7 in a list of 3 reads element 2.
      if (size() == 0)
        return 0;
      const T &e = elementAt(index);
      // The type tag decides which union member is read; a text atom counts as 0.
      if constexpr (std::is_same<T, TaVo::Atom>::value)
        return e.type == TaVo::Int      ? e.i
               : e.type == TaVo::Double ? tavo_detail::truncToInt(e.d)
                                        : 0;
      else if constexpr (std::is_same<T, float>::value || std::is_same<T, double>::value)
        return tavo_detail::truncToInt(e);
      else
        return static_cast<int>(e);
    }
  }

  double getDbl(unsigned int index) override
  {
    if constexpr (std::is_same<T, const char *>::value) {
      (void)index;
      return 0.0;
    } else {
      if (size() == 0)
        return 0.0;
      const T &e = elementAt(index);
      if constexpr (std::is_same<T, TaVo::Atom>::value)
        return e.type == TaVo::Int ? static_cast<double>(e.i) : e.type == TaVo::Double ? e.d : 0.0;
      else if constexpr (std::is_same<T, TaVo::Enumerate>::value)
        return static_cast<double>(static_cast<uint32_t>(e));
      else
        return static_cast<double>(e);
    }
  }

  const char *getStr(unsigned int index) override
  {
    if constexpr (std::is_same<T, const char *>::value) {
      // Text and enumeration lists give null past the end, while atom lists repeat their last
      // element and answer "" for anything without text.
      return index < size() ? (*this)[index] : nullptr;
    } else if constexpr (std::is_same<T, TaVo::Atom>::value) {
      if (size() == 0)
        return "";
      const TaVo::Atom &e = elementAt(index);
      return (e.type == TaVo::String || e.type == TaVo::Dictionary) && e.s ? e.s : "";
    } else if constexpr (std::is_same<T, TaVo::Enumerate>::value) {
      return index < size() ? this->itemName((*this)[index]) : nullptr;
    } else {
      (void)index;
      return nullptr;
    }
  }

protected:
  // Element at min(index, size - 1); the list is not empty.
  const T &elementAt(unsigned int index) const
  {
    // On an empty list size() - 1 would wrap around, hence the size checks in the callers.
    return (*this)[index < size() ? index : size() - 1];
  }

  bool grow(unsigned int index)
  {
    // Checked before the resize, so index + 1 cannot overflow and a stray index cannot request a
    // huge allocation.
    if (index >= tavo_detail::kMaxListSize)
      return false;
    if (index >= size())
      std::vector<T>::resize(index + 1, T());
    return true;
  }

  // Overwritten or removed entries leave their text here, so pointers read earlier remain valid
  // until the attribute is destroyed.
  tavo_detail::StringPool pool;
};

// A JSON text attribute: the string value starts empty; json holds an owned
// copy of the text a host stored with setJson (null until then).
class TaVoDictionaryAttr : public TaVoScalarAttr<const char *> {
public:
  TaVoDictionaryAttr(TaVo *owner, const char *name, const char *descr, bool changesStream);
  TaVoDictionaryAttr(const TaVoDictionaryAttr &) = delete;
  TaVoDictionaryAttr &operator=(const TaVoDictionaryAttr &) = delete;
  // Not virtual, as in the base classes, so the attribute must be destroyed as its concrete type,
  // the way a member of a module is.
  ~TaVoDictionaryAttr();

  void setJson(const char *text);
  // The stored text, or "" when none was stored.
  const char *getJson() const { return json ? json : ""; }

  // Separate from value: the inherited set, clone and getStr work on value alone.
  char *json;
};

#endif
