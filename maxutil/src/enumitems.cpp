/*
 * Matches a word against the enum items of an attribute and, when it is not among them, posts an
 * error that lists the choices.
 */
#include "quenormax/enumitems.h"

#include "ext_obex.h"
#include "quenormax/attributes.h"

namespace quenormax {

void PostNoSuchItem(t_object *x, const char *attr, const char *word,
                    const std::vector<std::string> &items)
{
  std::string list;
  for (const std::string &it : items) {
    if (!list.empty())
      list += ", ";
    list += it;
  }
  object_error(x, "%s: no item \"%s\"; the items are: %s", attr ? attr : "", word ? word : "",
               list.empty() ? "(none)" : list.c_str());
}

// Returns an empty list for a null object, a null name or an unknown attribute.
std::vector<std::string> EnumItems(t_object *x, t_symbol *attr)
{
  std::vector<std::string> items;
  if (!x || !attr)
    return items;
  const MaxAttribute a(static_cast<t_object *>(object_attr_get(x, attr)));
  if (a.IsNull())
    return items;
  a.GetEnumChoices(items, "");
  // GetEnumChoices puts the default, here empty text, in a single slot when there are no items;
  // that slot is removed.
  if (items.size() == 1 && items[0].empty())
    items.clear();
  return items;
}

// Returns the zero-based position of the first exact match, or -1 after posting the error.
long EnumItemOrRefuse(t_object *x, t_symbol *attr, t_symbol *word)
{
  const std::vector<std::string> items = EnumItems(x, attr);
  const char *w = word ? word->s_name : "";
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == w)
      return static_cast<long>(i);
  PostNoSuchItem(x, attr ? attr->s_name : "", w, items);
  return -1;
}

} // namespace quenormax
