// Linked lists and hash tables of pointers.
#include "calls.h"
#include "core.h"

#include <algorithm>

// Implements a list over a vector and a hash table that keeps insertion order, both as objects of
// internal classes. Flags decide what becomes of an item: the delete and clear calls hand it to
// release_item, while the chuck calls drop it untouched. The list applies its current flags to all
// its items, whereas the table keeps flags per entry. Items leave the container before they are
// released, and neither container takes a lock.
struct _linklist {
  t_object ob;
  std::vector<void *> items;
  long flags = OBJ_FLAG_OBJ;
};

// entries and entry_flags run in parallel and index maps a key to its position in both, so the
// three must change together. Storing a, b, c in turn gives index values 0, 1, 2.
struct _hashtab {
  t_object ob;
  std::vector<std::pair<t_symbol *, t_object *>> entries; // insertion order
  std::unordered_map<t_symbol *, size_t> index;
  std::vector<long> entry_flags;
  long flags = OBJ_FLAG_OBJ;
};

namespace {

// REF and DATA are tested first and win over MEMORY. Without any of the three, the item goes to
// object_free, so a number or symbol kept as a pointer must carry DATA.
void release_item(void *item, long flags)
{
  if (!item)
    return;
  if (flags & (OBJ_FLAG_REF | OBJ_FLAG_DATA))
    return;
  if (flags & OBJ_FLAG_MEMORY) {
    sysmem_freeptr(item);
    return;
  }
  object_free(item);
}

// The list is emptied before the first release, so an item's free method that looks back at it
// sees no half-released contents.
void linklist_free_items(t_linklist *x)
{
  std::vector<void *> items;
  items.swap(x->items);
  for (void *p : items)
    release_item(p, x->flags);
}

// Pairs with the new in linklist_new: delete runs the vector's destructor, which a plain std::free
// would skip.
void linklist_dealloc(t_object *o)
{
  delete reinterpret_cast<t_linklist *>(o);
}

t_class *linklist_class()
{
  static t_class *c = maxapi::internal_class(
      "linklist", sizeof(t_linklist), maxapi::as_method(&maxapi::Entry<linklist_free_items>::same),
      linklist_dealloc);
  return c;
}

void hashtab_free_items(t_hashtab *x)
{
  hashtab_clear(x);
}

void hashtab_dealloc(t_object *o)
{
  delete reinterpret_cast<t_hashtab *>(o);
}

t_class *hashtab_class()
{
  static t_class *c = maxapi::internal_class(
      "hashtab", sizeof(t_hashtab), maxapi::as_method(&maxapi::Entry<hashtab_free_items>::same),
      hashtab_dealloc);
  return c;
}

// Needed after an erase, since later entries move down: removing b from a, b, c puts c at 1 where
// the index still says 2. This makes each removal linear in the table's size.
void reindex(t_hashtab *x)
{
  x->index.clear();
  for (size_t i = 0; i < x->entries.size(); ++i)
    x->index[x->entries[i].first] = i;
}

// Value and flags are read before the erase, and the release comes last, when the table is
// consistent again. An unknown key gives MAX_ERR_GENERIC.
t_max_err remove_key(t_hashtab *x, t_symbol *key, bool release)
{
  if (!x)
    return MAX_ERR_INVALID_PTR;
  auto it = x->index.find(key);
  if (it == x->index.end())
    return MAX_ERR_GENERIC;
  size_t i = it->second;
  t_object *val = x->entries[i].second;
  long flags = x->entry_flags[i];
  x->entries.erase(x->entries.begin() + (long)i);
  x->entry_flags.erase(x->entry_flags.begin() + (long)i);
  reindex(x);
  if (release)
    release_item(val, flags);
  return MAX_ERR_NONE;
}

} // namespace

extern "C" {

t_linklist *linklist_new(void)
{
  t_linklist *x = new t_linklist;
  maxapi::init_header(&x->ob, linklist_class());
  return x;
}

// Flags are read at release time, so a change also governs items already in the list.
void linklist_flags(t_linklist *x, long flags)
{
  if (x)
    x->flags = flags;
}

long linklist_getflags(t_linklist *x)
{
  return x ? x->flags : 0;
}

t_atom_long linklist_append(t_linklist *x, void *o)
{
  if (!x)
    return -1;
  x->items.push_back(o);
  return (t_atom_long)x->items.size() - 1;
}

// The index is clamped: with 3 items, -5 inserts at 0 and 9 appends at 3. The position used is
// returned.
t_atom_long linklist_insertindex(t_linklist *x, void *o, long index)
{
  if (!x)
    return -1;
  if (index < 0)
    index = 0;
  if (index > (long)x->items.size())
    index = (long)x->items.size();
  x->items.insert(x->items.begin() + index, o);
  return index;
}

void *linklist_getindex(t_linklist *x, long index)
{
  if (!x || index < 0 || index >= (long)x->items.size())
    return nullptr;
  return x->items[(size_t)index];
}

t_atom_long linklist_getsize(t_linklist *x)
{
  return x ? (t_atom_long)x->items.size() : 0;
}

t_atom_long linklist_objptr2index(t_linklist *x, void *p)
{
  if (!x)
    return -1;
  auto it = std::find(x->items.begin(), x->items.end(), p);
  return it == x->items.end() ? -1 : (t_atom_long)(it - x->items.begin());
}

t_atom_long linklist_deleteindex(t_linklist *x, long index)
{
  if (!x || index < 0 || index >= (long)x->items.size())
    return -1;
  void *p = x->items[(size_t)index];
  x->items.erase(x->items.begin() + index);
  release_item(p, x->flags);
  return index;
}

// Returns an error code, unlike linklist_deleteindex, which returns the index or -1.
long linklist_chuckindex(t_linklist *x, long index)
{
  if (!x || index < 0 || index >= (long)x->items.size())
    return MAX_ERR_GENERIC;
  x->items.erase(x->items.begin() + index);
  return MAX_ERR_NONE;
}

// Only the first occurrence goes; a pointer appended twice stays in the list once.
long linklist_chuckobject(t_linklist *x, void *o)
{
  t_atom_long i = linklist_objptr2index(x, o);
  return i < 0 ? (long)MAX_ERR_GENERIC : linklist_chuckindex(x, (long)i);
}

long linklist_deleteobject(t_linklist *x, void *o)
{
  t_atom_long i = linklist_objptr2index(x, o);
  return i < 0 ? -1 : (long)linklist_deleteindex(x, (long)i);
}

void linklist_clear(t_linklist *x)
{
  if (x)
    linklist_free_items(x);
}

void linklist_chuck(t_linklist *x)
{
  if (!x)
    return;
  // Emptied first, so that the free method run by object_free finds no items to release.
  x->items.clear();
  object_free(x);
}

void linklist_reverse(t_linklist *x)
{
  if (x)
    std::reverse(x->items.begin(), x->items.end());
}

void linklist_funall(t_linklist *x, method fun, void *arg)
{
  if (!x || !fun)
    return;
  // Walks a copy, so fun may change the list: an item added meanwhile is not visited, one removed
  // still is.
  std::vector<void *> items = x->items;
  for (void *p : items)
    maxapi::call_registered<void, void *, void *>(fun, p, arg);
}

// Stops at the first item for which cmpfn returns nonzero. A stored null also leaves *o null, so
// the returned index tells a match from none.
t_atom_long linklist_findfirst(t_linklist *x, void **o, long (*cmpfn)(void *, void *),
                               void *cmpdata)
{
  if (o)
    *o = nullptr;
  if (!x || !cmpfn)
    return -1;
  for (size_t i = 0; i < x->items.size(); ++i)
    if (maxapi::call_registered<long, void *, void *>(cmpfn, x->items[i], cmpdata)) {
      if (o)
        *o = x->items[i];
      return (t_atom_long)i;
    }
  return -1;
}

// cmpfn answers whether a goes before b: any nonzero value, even -1, means yes, and equal items
// must give 0. Equal items keep their order.
void linklist_sort(t_linklist *x, long (*cmpfn)(void *, void *))
{
  if (!x || !cmpfn)
    return;
  std::stable_sort(x->items.begin(), x->items.end(), [cmpfn](void *a, void *b) {
    return maxapi::call_registered<long, void *, void *>(cmpfn, a, b) != 0;
  });
}

// The size argument is ignored; the table grows as needed.
t_hashtab *hashtab_new(long)
{
  t_hashtab *x = new t_hashtab;
  maxapi::init_header(&x->ob, hashtab_class());
  return x;
}

// Sets the default for later hashtab_store calls; entries already stored keep their own flags.
void hashtab_flags(t_hashtab *x, long flags)
{
  if (x)
    x->flags = flags;
}

t_atom_long hashtab_getflags(t_hashtab *x)
{
  return x ? x->flags : 0;
}

// An existing key keeps its place in the order, and its old value is released under its old flags.
// Storing the same pointer again only changes the flags, since releasing it would leave the table
// holding a freed value.
t_max_err hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, long flags)
{
  if (!x || !key)
    return MAX_ERR_INVALID_PTR;
  auto it = x->index.find(key);
  if (it != x->index.end()) {
    size_t i = it->second;
    t_object *old = x->entries[i].second;
    long oldflags = x->entry_flags[i];
    x->entries[i].second = val;
    x->entry_flags[i] = flags;
    if (old != val)
      release_item(old, oldflags);
    return MAX_ERR_NONE;
  }
  x->index[key] = x->entries.size();
  x->entries.emplace_back(key, val);
  x->entry_flags.push_back(flags);
  return MAX_ERR_NONE;
}

t_max_err hashtab_store(t_hashtab *x, t_symbol *key, t_object *val)
{
  return hashtab_storeflags(x, key, val, x ? x->flags : 0);
}

// The number itself is kept in the pointer field; DATA stops a release from treating it as an
// address.
t_max_err hashtab_storelong(t_hashtab *x, t_symbol *key, t_atom_long val)
{
  return hashtab_storeflags(x, key, reinterpret_cast<t_object *>(val), OBJ_FLAG_DATA);
}

t_max_err hashtab_storesym(t_hashtab *x, t_symbol *key, t_symbol *val)
{
  return hashtab_storeflags(x, key, reinterpret_cast<t_object *>(val), OBJ_FLAG_DATA);
}

t_max_err hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val)
{
  if (val)
    *val = nullptr;
  if (!x || !val)
    return MAX_ERR_INVALID_PTR;
  auto it = x->index.find(key);
  if (it == x->index.end())
    return MAX_ERR_GENERIC;
  *val = x->entries[it->second].second;
  return MAX_ERR_NONE;
}

// A missing key yields 0 with an error, so only the return code tells it from a stored 0.
t_max_err hashtab_lookuplong(t_hashtab *x, t_symbol *key, t_atom_long *val)
{
  t_object *o = nullptr;
  t_max_err err = hashtab_lookup(x, key, &o);
  if (val)
    *val = err ? 0 : reinterpret_cast<t_atom_long>(o);
  return err;
}

t_max_err hashtab_lookupsym(t_hashtab *x, t_symbol *key, t_symbol **val)
{
  t_object *o = nullptr;
  t_max_err err = hashtab_lookup(x, key, &o);
  if (val)
    *val = err ? nullptr : reinterpret_cast<t_symbol *>(o);
  return err;
}

t_max_err hashtab_delete(t_hashtab *x, t_symbol *key)
{
  return remove_key(x, key, true);
}

t_max_err hashtab_chuckkey(t_hashtab *x, t_symbol *key)
{
  return remove_key(x, key, false);
}

// Moved out before the releases, so a free method that reaches this table finds it empty.
t_max_err hashtab_clear(t_hashtab *x)
{
  if (!x)
    return MAX_ERR_INVALID_PTR;
  auto entries = std::move(x->entries);
  auto flags = std::move(x->entry_flags);
  x->entries.clear();
  x->entry_flags.clear();
  x->index.clear();
  for (size_t i = 0; i < entries.size(); ++i)
    release_item(entries[i].second, flags[i]);
  return MAX_ERR_NONE;
}

t_max_err hashtab_chuck(t_hashtab *x)
{
  if (!x)
    return MAX_ERR_INVALID_PTR;
  // Cleared by hand, because hashtab_clear would release the values.
  x->entries.clear();
  x->entry_flags.clear();
  x->index.clear();
  return object_free(x);
}

// The keys come in insertion order, in an array the caller must free with sysmem_freeptr. An empty
// table succeeds with a null array; the count is set before the allocation, so rely on the return
// code.
t_max_err hashtab_getkeys(t_hashtab *x, long *kc, t_symbol ***kv)
{
  if (!x || !kc || !kv)
    return MAX_ERR_INVALID_PTR;
  *kc = (long)x->entries.size();
  *kv = nullptr;
  if (!*kc)
    return MAX_ERR_NONE;
  t_symbol **p =
      reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * x->entries.size()));
  if (!p)
    return MAX_ERR_OUT_OF_MEM;
  for (size_t i = 0; i < x->entries.size(); ++i)
    p[i] = x->entries[i].first;
  *kv = p;
  return MAX_ERR_NONE;
}

t_atom_long hashtab_getsize(t_hashtab *x)
{
  return x ? (t_atom_long)x->entries.size() : 0;
}

// fun receives the stored value and arg, not the key, over a copy of the entries.
t_max_err hashtab_funall(t_hashtab *x, method fun, void *arg)
{
  if (!x || !fun)
    return MAX_ERR_INVALID_PTR;
  auto entries = x->entries;
  for (auto &e : entries)
    maxapi::call_registered<void, void *, void *>(fun, e.second, arg);
  return MAX_ERR_NONE;
}

} // extern "C"
