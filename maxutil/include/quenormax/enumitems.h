// Words given to enumerated attributes: a word that is not one of the items
// is refused with an error naming the attribute, the word and the items.
#ifndef QUENORMAX_ENUMITEMS_H
#define QUENORMAX_ENUMITEMS_H

#include <string>
#include <vector>

#include "ext.h"

namespace quenormax {

// Posts on x: <attr>: no item "<word>"; the items are: <a>, <b>, ...
void PostNoSuchItem(t_object *x, const char *attr, const char *word,
                    const std::vector<std::string> &items);

// The items ("enumvals") of x's attribute attr; empty when it has none.
std::vector<std::string> EnumItems(t_object *x, t_symbol *attr);

// The position of word among the items of x's attribute attr; -1, after
// PostNoSuchItem, when it is not one of them.
long EnumItemOrRefuse(t_object *x, t_symbol *attr, t_symbol *word);

} // namespace quenormax

#endif
