/*
 * Lists, filters, orders and reads the attributes of a Max object. A name list is fetched as
 * symbols, turned into strings, then narrowed to the storable names or sorted by the order
 * property. MaxAttribute wraps one attribute object, which is itself queried for properties such
 * as label, minimum or enum values; those reads go through ReadProperty into an AttrValue.
 * AttrValue owns the atom buffer of its latest read and frees it, so text or numbers must be
 * copied out while it lives. Missing properties end in a caller's default or a neutral value, not
 * in an error.
 */
#include "quenormax/attributes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numtext/keloNumberText.h"
#include "quenormax/utilsymbols.h"

namespace quenormax {

const char *MaxErrorName(t_max_err err)
{
  switch (err) {
  case MAX_ERR_NONE:
    return "MAX_ERR_NONE";
  case MAX_ERR_GENERIC:
    return "MAX_ERR_GENERIC";
  case MAX_ERR_INVALID_PTR:
    return "MAX_ERR_INVALID_PTR";
  case MAX_ERR_DUPLICATE:
    return "MAX_ERR_DUPLICATE";
  case MAX_ERR_OUT_OF_MEM:
    return "MAX_ERR_OUT_OF_MEM";
  default:
    return "unknown MAX_ERR";
  }
}

AttrValue::~AttrValue()
{
  if (atoms)
    sysmem_freeptr(atoms);
}

// Drops the buffer of an earlier read first, so one AttrValue can be reused, but pointers taken
// from atoms before the call are then dangling. The error code is handed on unchanged.
t_max_err AttrValue::Read(void *x, t_symbol *name)
{
  if (atoms)
    sysmem_freeptr(atoms);
  // A zero count with null atoms asks object_attr_getvalueof to allocate the buffer. Left as they
  // were, they would offer it the memory just freed.
  count = 0;
  atoms = nullptr;
  return object_attr_getvalueof(x, name, &count, &atoms);
}

// Replaces the contents of names. Mode 1 sorts the symbols before conversion, mode 2 sorts the
// finished strings by the order property, and other values keep the sequence in which the object
// reports them. On failure, or with no attributes, names stays empty.
void GetAttributeNames(t_object *x, std::vector<std::string> &names, unsigned mode)
{
  names.clear();
  long count = 0;
  t_symbol **syms = nullptr;
  if (object_attr_getnames(x, &count, &syms) != MAX_ERR_NONE || count <= 0 || !syms) {
    // Once set, the array has to be freed here, so the early exit releases it too.
    if (syms)
      sysmem_freeptr(syms);
    return;
  }
  if (mode == 1)
    symbolarray_sort(count, syms);
  names.resize(static_cast<size_t>(count));
  for (long i = 0; i < count; i++)
    names[i] = syms[i] ? syms[i]->s_name : "";
  sysmem_freeptr(syms);
  if (mode == 2)
    SortAttributeNamesByOrder(x, names);
}

// Three-way comparison in which order 0 means "no order" and goes last: orders 0, 3, 1 sort as 1,
// 3, 0. Two attributes without an order compare equal, which keeps the relation consistent for a
// sort.
int CompareAttributeOrder(t_object *a, t_object *b)
{
  t_int32 oa = MaxAttribute(a).GetOrder();
  t_int32 ob = MaxAttribute(b).GetOrder();
  if (oa == 0 && ob == 0)
    return 0;
  if (oa == 0)
    return 1;
  if (ob == 0)
    return -1;
  return oa < ob ? -1 : (oa == ob ? 0 : 1);
}

// Looks up the attribute objects ahead of the sort, so the comparisons need no name lookup, though
// they still read the order property again. A name that x does not know yields a null attribute,
// whose order is 0, and therefore moves to the end.
void SortAttributeNamesByOrder(t_object *x, std::vector<std::string> &names)
{
  std::vector<std::pair<t_object *, std::string>> items;
  for (const std::string &n : names)
    items.emplace_back(static_cast<t_object *>(object_attr_get(x, gensym(n.c_str()))), n);
  // Stable, so names with the same order, or with none, keep the sequence they came in.
  std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
    return CompareAttributeOrder(a.first, b.first) < 0;
  });
  for (size_t i = 0; i < items.size(); i++)
    names[i] = items[i].second;
}

// Exact, case-sensitive match against a fixed list. The name must not be null, since strcmp reads
// it. KeepStorableAttributes drops the names found here.
bool IsBoxAttribute(const char *name)
{
  static const char *const box[] = {"annotation",
                                    "hidden",
                                    "hint",
                                    "ignoreclick",
                                    "patching_rect",
                                    "patching_position",
                                    "patching_size",
                                    "presentation",
                                    "presentation_position",
                                    "presentation_rect",
                                    "presentation_size",
                                    "varname",
                                    "background",
                                    "parameter_enable"};
  for (const char *b : box)
    if (std::strcmp(name, b) == 0)
      return true;
  return false;
}

// Works like IsBoxAttribute on a second list, with the same need for a non-null name.
bool IsParameterAttribute(const char *name)
{
  static const char *const params[] = {"_parameter_initial",   "_parameter_initial_enable",
                                       "_parameter_invisible", "_parameter_longname",
                                       "_parameter_order",     "_parameter_shortname",
                                       "_parameter_type",      "annotation_name"};
  for (const char *p : params)
    if (std::strcmp(name, p) == 0)
      return true;
  return false;
}

namespace {

// One read of the named attribute's value, reported like the atom count.
long CountAtoms(t_object *x, const char *name)
{
  AttrValue v;
  t_max_err err = v.Read(x, gensym(name));
  if (err != MAX_ERR_NONE) {
    object_bug(x, "GetNumberOfAtomsNeededToStoreAttribute : %s in object_attr_getvalueof (%s)",
               MaxErrorName(err), name);
    return 0;
  }
  // A negative count is reported and turned into 0, so the result is never below zero.
  if (v.count < 0) {
    object_bug(
        x, "GetNumberOfAtomsNeededToStoreAttribute : error in object_attr_getvalueof %s (ac=%ld)",
        name, v.count);
    return 0;
  }
  return v.count;
}

} // namespace

// Filters names in place and keeps the sequence of those that remain. A name goes when x has no
// such attribute, when the attribute is invisible, when at least one of the four opaque flags is
// set, or when it stands on the box or parameter list.
void KeepStorableAttributes(t_object *x, std::vector<std::string> &names)
{
  const long opaque =
      ATTR_SET_OPAQUE_USER | ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE | ATTR_GET_OPAQUE;
  std::vector<std::string> kept;
  for (const std::string &n : names) {
    MaxAttribute attr(x, n.c_str());
    if (attr.IsNull())
      continue; // not an attribute of x
    if (attr.IsInvisible() || (attr.GetFlags() & opaque) || IsBoxAttribute(n.c_str()) ||
        IsParameterAttribute(n.c_str()))
      continue;
    CountAtoms(x, n.c_str());
    kept.push_back(n);
  }
  names.swap(kept);
}

// The names come sorted by mode 1, and the filter does not disturb that order.
std::vector<std::string> GetStorableAttributeNames(t_object *x)
{
  std::vector<std::string> names;
  GetAttributeNames(x, names, 1);
  KeepStorableAttributes(x, names);
  return names;
}

// A result of 0 stands both for an attribute without atoms and for a failed read; the object_bug
// message is what tells them apart.
long GetNumberOfAtomsNeededToStoreAttribute(t_object *x, const char *name)
{
  return CountAtoms(x, name);
}

// Counts the names as reported, invisible ones included, unlike CountVisibleAttributes. The array
// is fetched for its length alone and freed unread.
long GetAttributeCount(t_object *x)
{
  long count = 0;
  t_symbol **syms = nullptr;
  object_attr_getnames(x, &count, &syms);
  if (syms)
    sysmem_freeptr(syms);
  return count > 0 ? count : 0;
}

long CountVisibleAttributes(t_object *x)
{
  std::vector<std::string> names;
  GetAttributeNames(x, names, 1);
  long n = 0;
  for (const std::string &name : names) {
    MaxAttribute attr(x, name.c_str());
    // A null attribute answers false to IsInvisible, so it has to be excluded by its own test.
    if (!attr.IsNull() && !attr.IsInvisible())
      n++;
  }
  return n;
}

// MaxAttribute

MaxAttribute::MaxAttribute(t_object *x, const char *name)
    : m_attr(x && name ? static_cast<t_object *>(object_attr_get(x, gensym(name))) : nullptr)
{}

std::string MaxAttribute::GetName() const
{
  t_symbol *s = GetNameSymbol();
  return s ? s->s_name : "";
}

// Reads the field straight out of the t_attr structure, so m_attr must point to a real Max
// attribute object or be null.
t_symbol *MaxAttribute::GetNameSymbol() const
{
  return m_attr ? reinterpret_cast<t_attr *>(m_attr)->name : nullptr;
}

long MaxAttribute::GetFlags() const
{
  return m_attr ? reinterpret_cast<t_attr *>(m_attr)->flags : 0;
}

// Reduces the type symbol to a short word: long becomes int, while float and float64 both become
// float. Other types and a null attribute give unknown. gensym returns one symbol per text, so
// comparing pointers compares the names.
std::string MaxAttribute::GetTypeName() const
{
  t_symbol *type = m_attr ? reinterpret_cast<t_attr *>(m_attr)->type : nullptr;
  if (!type)
    return "unknown";
  if (type == gensym("long"))
    return "int";
  if (type == gensym("float") || type == gensym("float64"))
    return "float";
  if (type == gensym("symbol"))
    return "symbol";
  return "unknown";
}

// GetFlags returns 0 for a null attribute, so this and the three tests after it then answer false.
bool MaxAttribute::IsGetOpaque() const
{
  return (GetFlags() & ATTR_GET_OPAQUE) != 0;
}
bool MaxAttribute::IsSetOpaque() const
{
  return (GetFlags() & ATTR_SET_OPAQUE) != 0;
}
bool MaxAttribute::IsUserGetOpaque() const
{
  return (GetFlags() & ATTR_GET_OPAQUE_USER) != 0;
}
bool MaxAttribute::IsUserSetOpaque() const
{
  return (GetFlags() & ATTR_SET_OPAQUE_USER) != 0;
}

// Reads a property of the attribute itself, not the attribute's value. MAX_ERR_GENERIC is passed
// on as success, so a caller must still check count and atoms before touching the first atom. The
// callers here test m_attr beforehand.
t_max_err MaxAttribute::ReadProperty(t_symbol *property, AttrValue &value) const
{
  t_max_err err = value.Read(m_attr, property);
  return err == MAX_ERR_GENERIC ? static_cast<t_max_err>(MAX_ERR_NONE) : err;
}

// True when the property holds at least one atom, whatever its type or value: a minimum of 0
// counts as present.
bool MaxAttribute::HasProperty(t_symbol *property) const
{
  if (!m_attr)
    return false;
  AttrValue v;
  if (ReadProperty(property, v) != MAX_ERR_NONE)
    return false;
  return v.count > 0 && v.atoms;
}

// This and the other Has tests below go through HasProperty, so a null attribute, a failed read
// and an empty property look the same to them.
bool MaxAttribute::HasDefault() const
{
  return HasProperty(LibSymbols().s_default);
}
bool MaxAttribute::HasMaxValue() const
{
  return HasProperty(LibSymbols().s_maxvalue);
}
bool MaxAttribute::HasMinValue() const
{
  return HasProperty(LibSymbols().s_minvalue);
}
bool MaxAttribute::HasUnits() const
{
  return HasProperty(LibSymbols().s_units);
}
bool MaxAttribute::HasDescription() const
{
  return HasProperty(LibSymbols().s_description);
}
bool MaxAttribute::HasCategory() const
{
  return HasProperty(LibSymbols().s_category);
}
bool MaxAttribute::HasLabel() const
{
  return HasProperty(LibSymbols().s_label);
}
bool MaxAttribute::HasDigest() const
{
  return HasProperty(LibSymbols().s_digest);
}
bool MaxAttribute::HasOrder() const
{
  return HasProperty(LibSymbols().s_order);
}

// Turns the first atom of a property into text; further atoms are ignored. def comes back for a
// null attribute or property, a failed read, an empty value or an unhandled atom type. The failed
// read and the unhandled type are also posted to the console.
std::string MaxAttribute::GetValueOf(t_symbol *property, const std::string &def) const
{
  if (!m_attr || !property)
    return def;
  AttrValue v;
  t_max_err err = ReadProperty(property, v);
  if (err != MAX_ERR_NONE) {
    post("MaxAttribute::GetValueOf : %s in object_attr_getvalueof (%s %s)", MaxErrorName(err),
         property->s_name, GetName().c_str());
    return def;
  }
  if (v.count <= 0 || !v.atoms)
    return def;
  const t_atom &a = v.atoms[0];
  char buf[512];
  switch (a.a_type) {
  case A_LONG:
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(static_cast<t_int32>(a.a_w.w_long)));
    return buf;
  case A_FLOAT: {
    // Two decimals when they hold the single-precision value, else the
    // shortest text that does: a minimum of 0.001 is no 0.00.
    const float f = static_cast<float>(a.a_w.w_float);
    // 0.5 prints as "0.50", reads back as 0.5 and is kept; 0.001 prints as "0.00", reads back as 0
    // and is written anew. Infinities and NaN keep the printf text, as NaN would fail the
    // comparison with itself.
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(f));
    if (std::isfinite(f) && std::strtof(buf, nullptr) != f)
      keloNumber_floatText(f, buf);
    return buf;
  }
  case A_SYM:
    // A null symbol gives empty text here, not def.
    return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
  default:
    post("MaxAttribute::GetValueOf : %s (%s): unhandled atom type ?", GetName().c_str(),
         property->s_name);
    return def;
  }
}

// The getters from here to GetDescription differ in the property symbol alone; fallback and
// formatting are those of GetValueOf.
std::string MaxAttribute::GetDefault(const std::string &def) const
{
  return GetValueOf(LibSymbols().s_default, def);
}
std::string MaxAttribute::GetMaxValue(const std::string &def) const
{
  return GetValueOf(LibSymbols().s_maxvalue, def);
}
std::string MaxAttribute::GetMinValue(const std::string &def) const
{
  return GetValueOf(LibSymbols().s_minvalue, def);
}
std::string MaxAttribute::GetLabel(const std::string &def) const
{
  return GetValueOf(LibSymbols().s_label, def);
}
std::string MaxAttribute::GetUnits(const std::string &def) const
{
  return GetValueOf(LibSymbols().s_units, def);
}
std::string MaxAttribute::GetCategory(const std::string &def) const
{
  return GetValueOf(LibSymbols().s_category, def);
}
std::string MaxAttribute::GetDescription(const std::string &def) const
{
  return GetValueOf(LibSymbols().s_description, def);
}

// Leaves out with at least one entry. When there are no enum values, that entry is def, so a
// caller who must tell the cases apart should pass a def that cannot be an item.
void MaxAttribute::GetEnumChoices(std::vector<std::string> &out, const std::string &def) const
{
  out.assign(1, def);
  if (!m_attr)
    return;
  AttrValue v;
  t_max_err err = ReadProperty(LibSymbols().s_enumvals, v);
  if (err != MAX_ERR_NONE) {
    post("MaxAttribute::GetEnumChoices : %s in object_attr_getvalueof", MaxErrorName(err));
    return;
  }
  if (v.count <= 0 || !v.atoms)
    return;
  // Sized in advance so that a position in out equals the position in enumvals. An atom that is
  // not a symbol leaves its slot empty instead of shifting the later items.
  out.assign(static_cast<size_t>(v.count), std::string());
  for (long i = 0; i < v.count; i++) {
    if (v.atoms[i].a_type == A_SYM && v.atoms[i].a_w.w_sym)
      out[i] = v.atoms[i].a_w.w_sym->s_name;
    else
      post("enumvals attribute with an atom that is not a symbol ??");
  }
}

// Returns 0 for "no order", the value CompareAttributeOrder sorts last. Asking HasOrder first
// keeps an attribute without the property from reaching the complaint about a wrong type at the
// end.
t_int32 MaxAttribute::GetOrder() const
{
  if (!m_attr || !HasOrder())
    return 0;
  AttrValue v;
  t_max_err err = ReadProperty(LibSymbols().s_order, v);
  if (err != MAX_ERR_NONE) {
    post("Error in MaxAttribute::GetOrder : %s", MaxErrorName(err));
    return 0;
  }
  if (v.count > 0 && v.atoms && v.atoms[0].a_type == A_LONG)
    return static_cast<t_int32>(v.atoms[0].a_w.w_long);
  post("bug ? order attribute is supposed to be of type long for %s", GetName().c_str());
  return 0;
}

// Visible is the answer in doubtful cases: a null attribute, a failed read, an absent property or
// a wrong type all give false.
bool MaxAttribute::IsInvisible() const
{
  if (!m_attr)
    return false;
  AttrValue v;
  t_max_err err = ReadProperty(LibSymbols().s_invisible, v);
  if (err != MAX_ERR_NONE) {
    post("MaxAttribute::IsInvisible : %s in object_attr_getvalueof", MaxErrorName(err));
    return false;
  }
  if (v.count <= 0 || !v.atoms)
    return false;
  if (v.atoms[0].a_type != A_LONG) {
    post("error attribute invisible not typed long ??");
    return false;
  }
  // Exactly 1 hides the attribute; other numbers do not.
  return v.atoms[0].a_w.w_long == 1;
}

// Reads the dontreset property and inverts it. Without a usable value the attribute counts as
// resettable, but a null attribute does not.
bool MaxAttribute::CanBeReset() const
{
  if (!m_attr)
    return false;
  AttrValue v;
  t_max_err err = ReadProperty(LibSymbols().s_dontreset, v);
  if (err != MAX_ERR_NONE) {
    post("MaxAttribute::CanBeReset : %s in object_attr_getvalueof", MaxErrorName(err));
    return true;
  }
  if (v.count <= 0 || !v.atoms)
    return true;
  if (v.atoms[0].a_type != A_LONG) {
    post("bug ? MaxAttribute::CanBeReset()");
    return true;
  }
  return v.atoms[0].a_w.w_long != 1;
}

} // namespace quenormax
