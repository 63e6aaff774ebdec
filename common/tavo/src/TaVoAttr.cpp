/*
 * Holds the parts of attributes that don't depend on their value type. An attribute enters its
 * owner's list on construction, and each set marks it changed and may tell the owner's parent that
 * the stream must be described again. Enum attributes turn names and numbers into item indices.
 * The column functions turn a list of numbers or labels into column indices and fall back to all
 * columns when nothing in the list fits.
 */
#include "tavo/TaVoAttr.h"

#include <cstring>

namespace {

// Compares the type_info objects, not their addresses. Both string kinds share one code, and a
// null or unlisted type gives Undefined.
int32_t typeCode(const std::type_info *t)
{
  if (!t)
    return TaVo::Undefined;
  if (*t == typeid(bool))
    return TaVo::Bool;
  if (*t == typeid(TaVo::Enumerate))
    return TaVo::Enum;
  if (*t == typeid(int))
    return TaVo::Int;
  if (*t == typeid(float))
    return TaVo::Float;
  if (*t == typeid(double))
    return TaVo::Double;
  if (*t == typeid(std::string) || *t == typeid(const char *))
    return TaVo::String;
  return TaVo::Undefined;
}

// A width of zero or less gives an empty list.
std::vector<unsigned int> allColumns(int width)
{
  std::vector<unsigned int> all;
  for (int i = 0; i < width; i++)
    all.push_back(static_cast<unsigned int>(i));
  return all;
}

} // namespace

TaVo::Attr::Attr(TaVo *owner, const char *name, const char *descr, const std::type_info *valueType,
                 bool changesStream, bool isArray, bool isVarSize)
    : owner(owner),
      index(0),
      name(name),
      descr(descr),
      changesStream(changesStream),
      isArray(isArray),
      isVarSize(isVarSize),
      changed(false),
      type(typeCode(valueType))
{
  // The index is the position in the owner's list, so it follows construction order. The owner's
  // TaVo part must already exist, as it does when attributes are members of a class derived from
  // it. Without an owner the attribute stays unlisted with index 0.
  if (owner) {
    index = static_cast<uint32_t>(owner->attrs.size());
    owner->attrs.push_back(this);
  }
}

const std::vector<const char *> *TaVo::Attr::getEnumList()
{
  return nullptr;
}

// A silent set still marks the attribute changed; it only leaves out the notice to the parent.
// Attributes that don't affect the stream description never send that notice.
void TaVo::Attr::didSet(bool silent)
{
  changed = true;
  if (!silent && changesStream && owner && owner->parent)
    owner->parent->streamAttributesChanged(owner, this);
}

// Orders by text, since comparing the pointers would miss an equal name stored at another address.
bool TaVo::EnumAttr::NameLess::operator()(const char *a, const char *b) const
{
  return strcmp(a, b) < 0;
}

void TaVo::EnumAttr::addEnumItem(const char *itemName, const char *itemDescr)
{
  unsigned int item = static_cast<unsigned int>(items.size());
  items.push_back(itemName);
  itemDescrs.push_back(itemDescr);
  // An item without a name still uses up a number but can't be looked up. If a name is added
  // twice, the later number wins. The map keeps the pointer, so the name must stay alive and
  // unchanged.
  if (itemName)
    itemMap[itemName] = item;
}

TaVo::Enumerate TaVo::EnumAttr::lookupItem(const char *itemName) const
{
  if (!itemName)
    return NoItem;
  auto it = itemMap.find(itemName);
  return it == itemMap.end() ? NoItem : static_cast<Enumerate>(it->second);
}

// With three items, -2 becomes 0 and 7 becomes 2. An empty list has no valid index, so the result
// is NoItem.
TaVo::Enumerate TaVo::EnumAttr::clampItem(long long v) const
{
  long long count = static_cast<long long>(items.size());
  if (count == 0)
    return NoItem;
  if (v < 0)
    v = 0;
  else if (v >= count)
    v = count - 1;
  return static_cast<Enumerate>(static_cast<uint32_t>(v));
}

std::vector<unsigned int> TaVo::lookup_column_indices(const TaVoVarSizeAttr<Atom> &list, int width,
                                                      const char *const *labels)
{
  // The result follows the order of the list and keeps repeats. A label adds each column that
  // bears it: for labels x, y, x the list "x", 1 gives 0, 2, 1. Numbers outside the width are
  // dropped.
  std::vector<unsigned int> result;
  for (const Atom &a : list.values()) {
    if (a.type == String) {
      if (!labels || width <= 0 || !a.s)
        continue;
      for (int j = 0; j < width; j++)
        if (labels[j] && strcmp(labels[j], a.s) == 0)
          result.push_back(static_cast<unsigned int>(j));
    } else if (a.type == Int || a.type == Double) {
      long long c = a.type == Int ? a.i : tavo_detail::truncToInt64(a.d);
      if (c >= 0 && c < width)
        result.push_back(static_cast<unsigned int>(c));
    }
  }
  // An empty result means all columns: with width 3, a list holding only 5 gives 0, 1, 2.
  return result.empty() ? allColumns(width) : result;
}

std::vector<unsigned int> TaVo::selectColumns(const TaVoVarSizeAttr<Atom> &list, int width,
                                              const char *const *labels)
{
  // The result alone can't show which names failed or whether it is the fallback, so the list is
  // walked a second time for the warnings.
  std::vector<unsigned int> result = lookup_column_indices(list, width, labels);
  if (width <= 0)
    return result;
  bool anyMatch = false;
  // Names are collected first because a later entry may still match, which changes the wording of
  // the warning. Numbers out of range set no match and cause no warning of their own.
  std::vector<const char *> unmatched;
  for (const Atom &a : list.values()) {
    if (a.type == Int || a.type == Double) {
      const long long c = a.type == Int ? a.i : tavo_detail::truncToInt64(a.d);
      anyMatch = anyMatch || (c >= 0 && c < width);
    } else if (a.type == String && a.s) {
      bool found = false;
      for (int j = 0; labels && j < width && !found; j++)
        found = labels[j] && strcmp(labels[j], a.s) == 0;
      anyMatch = anyMatch || found;
      if (!found)
        unmatched.push_back(a.s);
    }
  }
  for (const char *name : unmatched)
    signalWarning(std::string(list.name ? list.name : "columns") + ": no column is named \"" +
                  name + "\"" + (anyMatch ? "" : "; every column is used"));
  return result;
}

std::vector<unsigned int> TaVo::lookup_column_indices(const TaVoVarSizeAttr<int> &list, int width,
                                                      const char *const *)
{
  std::vector<unsigned int> result;
  for (int c : list.values())
    if (c >= 0 && c < width)
      result.push_back(static_cast<unsigned int>(c));
  return result.empty() ? allColumns(width) : result;
}

TaVoDictionaryAttr::TaVoDictionaryAttr(TaVo *owner, const char *name, const char *descr,
                                       bool changesStream)
    : TaVoScalarAttr<const char *>(owner, name, descr, changesStream, ""),
      json(nullptr)
{
  // Has to follow the base constructor, which sets type from the C++ value type.
  type = TaVo::Dictionary;
}

TaVoDictionaryAttr::~TaVoDictionaryAttr()
{
  delete[] json;
}

// Keeps its own copy, terminator included, which the destructor frees; null just drops the old
// text. The old buffer is freed first, so text must not point into it.
void TaVoDictionaryAttr::setJson(const char *text)
{
  delete[] json;
  json = nullptr;
  if (!text)
    return;
  size_t n = strlen(text);
  json = new char[n + 1];
  memcpy(json, text, n + 1);
}
