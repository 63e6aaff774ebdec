// The attributes of a Max object: names, the storable set, and the
// properties of one attribute.
#ifndef QUENORMAX_ATTRIBUTES_H
#define QUENORMAX_ATTRIBUTES_H

#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"

namespace quenormax {

// "MAX_ERR_NONE", "MAX_ERR_GENERIC", ... or "unknown MAX_ERR".
const char *MaxErrorName(t_max_err err);

// Atoms read from Max, freed with sysmem_freeptr when the reader goes.
class AttrValue {
public:
  AttrValue() = default;
  AttrValue(const AttrValue &) = delete;
  AttrValue &operator=(const AttrValue &) = delete;
  ~AttrValue();
  // object_attr_getvalueof of x and name; the previous atoms are freed.
  t_max_err Read(void *x, t_symbol *name);
  long count = 0;
  t_atom *atoms = nullptr;
};

// mode 1: alphabetical, 2: by "order" property, other: as Max lists them.
void GetAttributeNames(t_object *x, std::vector<std::string> &names, unsigned mode);
void SortAttributeNamesByOrder(t_object *x, std::vector<std::string> &names);
int CompareAttributeOrder(t_object *a, t_object *b);
// Drops invisible, opaque, box and parameter attributes.
void KeepStorableAttributes(t_object *x, std::vector<std::string> &names);
// The storable attributes of x in alphabetical order.
std::vector<std::string> GetStorableAttributeNames(t_object *x);
long GetNumberOfAtomsNeededToStoreAttribute(t_object *x, const char *name);
long GetAttributeCount(t_object *x);
long CountVisibleAttributes(t_object *x);
bool IsBoxAttribute(const char *name);
bool IsParameterAttribute(const char *name);

class MaxAttribute {
public:
  explicit MaxAttribute(t_object *attr = nullptr) : m_attr(attr) {}
  MaxAttribute(t_object *x, const char *name);

  bool IsNull() const { return m_attr == nullptr; }
  std::string GetName() const;
  t_symbol *GetNameSymbol() const;
  t_object *GetAttributeObject() const { return m_attr; }
  std::string GetTypeName() const;
  long GetFlags() const;

  bool IsGetOpaque() const;
  bool IsSetOpaque() const;
  bool IsUserGetOpaque() const;
  bool IsUserSetOpaque() const;

  bool HasProperty(t_symbol *property) const;
  bool HasDefault() const;
  bool HasMaxValue() const;
  bool HasMinValue() const;
  bool HasUnits() const;
  bool HasDescription() const;
  bool HasCategory() const;
  bool HasLabel() const;
  bool HasDigest() const;
  bool HasOrder() const;

  std::string GetValueOf(t_symbol *property, const std::string &def) const;
  std::string GetDefault(const std::string &def) const;
  std::string GetMaxValue(const std::string &def) const;
  std::string GetMinValue(const std::string &def) const;
  std::string GetLabel(const std::string &def) const;
  std::string GetLabel() const { return GetLabel(std::string()); }
  std::string GetUnits(const std::string &def) const;
  std::string GetCategory(const std::string &def) const;
  std::string GetDescription(const std::string &def) const;
  void GetEnumChoices(std::vector<std::string> &out, const std::string &def) const;
  t_int32 GetOrder() const;
  bool IsInvisible() const;
  bool CanBeReset() const;

private:
  // object_attr_getvalueof on the attribute object; 0 and MAX_ERR_GENERIC
  // both count as success.
  t_max_err ReadProperty(t_symbol *property, AttrValue &value) const;

  t_object *m_attr;
};

} // namespace quenormax

#endif
