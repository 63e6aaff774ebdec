// Layout of dictionaries, shared by the layer's dictionary sources.
#ifndef MAXAPI_DICTIONARY_INTERNAL_H
#define MAXAPI_DICTIONARY_INTERNAL_H

#include <mutex>
#include <vector>

#include "ext_dictionary.h"

namespace maxapi_dict {

struct Entry {
  t_symbol *key = nullptr;
  t_atom value{};
  bool owned = false;             // value is an object atom the dictionary frees
  std::vector<t_object *> nested; // objects held inside an owned atom array
};

struct Impl {
  std::recursive_mutex mutex;
  std::vector<Entry> entries;
};

void free_entry(Entry &e);
void clear_entries(t_dictionary *d);
// Stores value (owned) with the nested objects it refers to.
t_max_err put_owned_with_nested(t_dictionary *d, t_symbol *key, t_object *value,
                                std::vector<t_object *> nested);
const std::vector<Entry> *entries(const t_dictionary *d);

} // namespace maxapi_dict

struct _dictionary {
  t_object ob;
  maxapi_dict::Impl *impl;
};

#endif
