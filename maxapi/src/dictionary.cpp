// Dictionaries, the registry of named dictionaries, dictionary arguments and
// attribute dictionaries.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "calls.h"
#include "dictionary_internal.h"
#include "ext.h"
#include "ext_dictobj.h"
#include "maxapi_layer.h"
#include "ext_obex.h"

namespace {

t_class *g_dictionary_class = nullptr;
std::once_flag g_dictionary_once;

// Declared ahead because the class's free method needs it, while the registry it works on is
// defined further down.
void dictionary_unregister_freed(t_dictionary *d);

// Dictionaries do not come from this constructor: dictionary_new allocates the object itself and
// then attaches impl.
void *dictionary_class_new()
{
  return nullptr;
}

void dictionary_class_free(t_dictionary *d)
{
  // The name goes first, so that a lookup by name cannot hand out a dictionary whose entries are
  // being freed.
  dictionary_unregister_freed(d);
  if (d->impl) {
    // clear_entries locks the mutex inside impl and unlocks it on return, so impl can be deleted
    // only afterwards.
    maxapi_dict::clear_entries(d);
    delete d->impl;
    d->impl = nullptr;
  }
}

t_class *dictionary_class()
{
  // The class is made on the first call, from whichever thread, and its pointer doubles as the
  // type tag that object_isdictionary compares.
  std::call_once(g_dictionary_once, [] {
    t_class *c = class_new("dictionary", maxapi::as_method(&dictionary_class_new),
                           maxapi::as_method(&maxapi::Entry<dictionary_class_free>::same),
                           sizeof(t_dictionary), (method)0L, 0);
    class_register(CLASS_NOBOX, c);
    g_dictionary_class = c;
  });
  return g_dictionary_class;
}

bool valid(const t_dictionary *d)
{
  return d && d->impl && object_isdictionary((void *)d);
}

using maxapi_dict::Entry;

// Keys compare by pointer, which works because gensym gives one symbol per name. The caller holds
// the dictionary's mutex, and the result is good only until an entry is added or removed, since
// the vector may move its elements.
Entry *find(const t_dictionary *d, t_symbol *key)
{
  for (Entry &e : d->impl->entries)
    if (e.key == key)
      return &e;
  return nullptr;
}

// Stores value under key, replacing an existing value in place.
t_max_err put(t_dictionary *d, t_symbol *key, const t_atom &value, bool owned)
{
  if (!valid(d) || !key)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  Entry *e = find(d, key);
  if (e) {
    // Frees the old value, if owned, before it is overwritten. The entry keeps its place: storing
    // a, b and then a again still lists a, b.
    maxapi_dict::free_entry(*e);
    e->value = value;
    e->owned = owned;
    return MAX_ERR_NONE;
  }
  Entry n;
  n.key = key;
  n.value = value;
  n.owned = owned;
  d->impl->entries.push_back(n);
  return MAX_ERR_NONE;
}

// Copies the atom out under the lock. An object in it is not copied, and an owned one still
// belongs to the dictionary. MAX_ERR_GENERIC means there is no such key.
t_max_err get(const t_dictionary *d, t_symbol *key, t_atom *out)
{
  if (!valid(d) || !key || !out)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  const Entry *e = find(d, key);
  if (!e)
    return MAX_ERR_GENERIC;
  *out = e->value;
  return MAX_ERR_NONE;
}

// Reads the entry of key through convert(atom, *value), which writes *value
// and returns true, or returns false for an entry of another type.
template <class T, class Convert>
t_max_err get_as(const t_dictionary *d, t_symbol *key, T *value, Convert convert)
{
  t_atom a;
  t_max_err err = get(d, key, &a);
  if (err)
    return err;
  if (!value)
    return MAX_ERR_INVALID_PTR;
  return convert(a, *value) ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

// The object of an entry that passes is_kind.
t_max_err get_object_as(const t_dictionary *d, t_symbol *key, t_object **value,
                        bool (*is_kind)(t_atom &))
{
  // The object handed out is borrowed: the entry keeps whatever ownership it had, so the caller
  // must not free it.
  return get_as(d, key, value, [is_kind](t_atom &a, t_object *&v) {
    if (!is_kind(a))
      return false;
    v = a.a_w.w_obj;
    return true;
  });
}

// Registry of named dictionaries.
struct Registered {
  t_dictionary *dict;
  // Starts at 1 on registration, grows with dictobj_findregistered_retain and falls with
  // dictobj_release, which frees the dictionary at 0.
  long refcount;
};

// Guards g_registry and the iterators find_registered returns, so callers keep it locked until
// they are done with them.
std::recursive_mutex g_registry_mutex;
std::map<t_symbol *, Registered> g_registry;

// The map is keyed by name, so a search by dictionary has to walk it.
std::map<t_symbol *, Registered>::iterator find_registered(t_dictionary *d)
{
  for (auto it = g_registry.begin(); it != g_registry.end(); ++it)
    if (it->second.dict == d)
      return it;
  return g_registry.end();
}

void dictionary_unregister_freed(t_dictionary *d)
{
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  // After dictobj_release nothing is found here, since it erases the entry before freeing the
  // dictionary.
  auto it = find_registered(d);
  if (it != g_registry.end())
    g_registry.erase(it);
}

} // namespace

namespace maxapi_dict {

void free_entry(Entry &e)
{
  // An object stored through dictionary_appendatom has owned false and is left alone. An owned
  // array goes before the nested objects its atoms point to.
  if (e.owned && e.value.a_type == A_OBJ && e.value.a_w.w_obj)
    object_free(e.value.a_w.w_obj);
  for (t_object *o : e.nested)
    object_free(o);
  e.nested.clear();
  // The atom itself is not reset and may now point to a freed object, so callers overwrite, erase
  // or clear the entry at once.
  e.owned = false;
}

void clear_entries(t_dictionary *d)
{
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  for (Entry &e : d->impl->entries)
    free_entry(e);
  d->impl->entries.clear();
}

t_max_err put_owned_with_nested(t_dictionary *d, t_symbol *key, t_object *value,
                                std::vector<t_object *> nested)
{
  t_atom a;
  atom_setobj(&a, value);
  t_max_err err = put(d, key, a, true);
  // On failure the dictionary took nothing over, so the objects are freed here. The caller gives
  // them up whatever the result.
  if (err) {
    object_free(value);
    for (t_object *o : nested)
      object_free(o);
    return err;
  }
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  // put has already freed any earlier value along with its nested objects, so this assignment
  // drops nothing still owned.
  find(d, key)->nested = std::move(nested);
  return MAX_ERR_NONE;
}

const std::vector<Entry> *entries(const t_dictionary *d)
{
  // Hands out the live vector, not a copy, and takes no lock: it must not be walked while entries
  // are being added or removed.
  return valid(d) ? &d->impl->entries : nullptr;
}

} // namespace maxapi_dict

t_dictionary *dictionary_new(void)
{
  t_dictionary *d = (t_dictionary *)object_alloc(dictionary_class());
  if (!d)
    return nullptr;
  // The class registers only a size for the struct, so the mutex and the vector, which need
  // constructors, live in an Impl made here.
  d->impl = new maxapi_dict::Impl();
  return d;
}

long object_isdictionary(void *x)
{
  return x && object_isvalid(x) && ((t_object *)x)->o_messlist == (t_messlist *)dictionary_class();
}

long atomisdictionary(t_atom *a)
{
  return a && a->a_type == A_OBJ && object_isdictionary(a->a_w.w_obj);
}

t_max_err dictionary_clear(t_dictionary *d)
{
  if (!valid(d))
    return MAX_ERR_INVALID_PTR;
  maxapi_dict::clear_entries(d);
  return MAX_ERR_NONE;
}

t_atom_long dictionary_getentrycount(const t_dictionary *d)
{
  if (!valid(d))
    return 0;
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  return (t_atom_long)d->impl->entries.size();
}

t_max_err dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value)
{
  t_atom a;
  atom_setlong(&a, value);
  return put(d, key, a, false);
}

t_max_err dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value)
{
  t_atom a;
  atom_setfloat(&a, value);
  return put(d, key, a, false);
}

t_max_err dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value)
{
  t_atom a;
  // A null symbol is stored as the empty one, so the entry is still made.
  atom_setsym(&a, value ? value : gensym(""));
  return put(d, key, a, false);
}

t_max_err dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value)
{
  return dictionary_appendsym(d, key, gensym(value ? value : ""));
}

t_max_err dictionary_appendatom(t_dictionary *d, t_symbol *key, t_atom *value)
{
  if (!value)
    return MAX_ERR_INVALID_PTR;
  // Stored with owned false even for an object atom: the caller keeps that object and must keep it
  // alive as long as the entry.
  return put(d, key, *value, false);
}

t_max_err dictionary_appendatoms(t_dictionary *d, t_symbol *key, long argc, t_atom *argv)
{
  // put would refuse these too, but only after the array was made, and then nobody would own it.
  if (!valid(d) || !key)
    return MAX_ERR_INVALID_PTR;
  t_atomarray *aa = atomarray_new(argc, argv);
  if (!aa)
    return MAX_ERR_OUT_OF_MEM;
  return dictionary_appendatomarray(d, key, (t_object *)aa);
}

t_max_err dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_object *value)
{
  if (!object_isatomarray(value))
    return MAX_ERR_INVALID_PTR;
  return dictionary_appendobject(d, key, value);
}

t_max_err dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_object *value)
{
  // A dictionary cannot hold itself, since freeing its entries would then free the dictionary a
  // second time.
  if (!object_isdictionary(value) || (t_object *)d == value)
    return MAX_ERR_INVALID_PTR;
  return dictionary_appendobject(d, key, value);
}

t_max_err dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value)
{
  if (!value)
    return MAX_ERR_INVALID_PTR;
  t_atom a;
  atom_setobj(&a, value);
  // Once stored, value belongs to the dictionary and is freed with the entry. If put fails, the
  // caller still owns it.
  return put(d, key, a, true);
}

long dictionary_hasentry(const t_dictionary *d, t_symbol *key)
{
  if (!valid(d) || !key)
    return 0;
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  return find(d, key) != nullptr;
}

t_max_err dictionary_getlong(const t_dictionary *d, t_symbol *key, t_atom_long *value)
{
  return get_as(d, key, value, [](const t_atom &a, t_atom_long &v) {
    // Floats are cut toward zero: 2.9 reads as 2 and -2.9 as -2. Symbols and objects give
    // MAX_ERR_GENERIC.
    if (a.a_type == A_LONG)
      v = a.a_w.w_long;
    else if (a.a_type == A_FLOAT)
      v = (t_atom_long)a.a_w.w_float;
    else
      return false;
    return true;
  });
}

t_max_err dictionary_getfloat(const t_dictionary *d, t_symbol *key, double *value)
{
  return get_as(d, key, value, [](const t_atom &a, double &v) {
    if (a.a_type == A_FLOAT)
      v = a.a_w.w_float;
    else if (a.a_type == A_LONG)
      v = (double)a.a_w.w_long;
    else
      return false;
    return true;
  });
}

t_max_err dictionary_getsym(const t_dictionary *d, t_symbol *key, t_symbol **value)
{
  return get_as(d, key, value, [](const t_atom &a, t_symbol *&v) {
    if (a.a_type != A_SYM)
      return false;
    v = a.a_w.w_sym;
    return true;
  });
}

// Reads symbol entries only; a number is not turned into text. The string belongs to the symbol,
// so the caller does not free it.
t_max_err dictionary_getstring(const t_dictionary *d, t_symbol *key, const char **value)
{
  t_symbol *s = nullptr;
  t_max_err err = dictionary_getsym(d, key, &s);
  if (err)
    return err;
  if (!value)
    return MAX_ERR_INVALID_PTR;
  *value = s->s_name;
  return MAX_ERR_NONE;
}

t_max_err dictionary_getatom(const t_dictionary *d, t_symbol *key, t_atom *value)
{
  return get(d, key, value);
}

t_max_err dictionary_getatoms(const t_dictionary *d, t_symbol *key, long *argc, t_atom **argv)
{
  if (!valid(d) || !key || !argc || !argv)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  Entry *e = find(d, key);
  if (!e)
    return MAX_ERR_GENERIC;
  // An array yields its own atoms, while any other entry counts as one atom. In that case argv
  // points into the entry itself and is good only until the dictionary changes.
  if (atomisatomarray(&e->value))
    return atomarray_getatoms((t_atomarray *)e->value.a_w.w_obj, argc, argv);
  *argc = 1;
  *argv = &e->value;
  return MAX_ERR_NONE;
}

t_max_err dictionary_getatomarray(const t_dictionary *d, t_symbol *key, t_object **value)
{
  return get_object_as(d, key, value, [](t_atom &a) { return atomisatomarray(&a) != 0; });
}

t_max_err dictionary_getdictionary(const t_dictionary *d, t_symbol *key, t_object **value)
{
  return get_object_as(d, key, value, [](t_atom &a) { return atomisdictionary(&a) != 0; });
}

t_max_err dictionary_getobject(const t_dictionary *d, t_symbol *key, t_object **value)
{
  return get_object_as(d, key, value, [](t_atom &a) { return a.a_type == A_OBJ; });
}

long dictionary_entryisatomarray(const t_dictionary *d, t_symbol *key)
{
  t_atom a;
  return get(d, key, &a) == MAX_ERR_NONE && atomisatomarray(&a);
}

long dictionary_entryisdictionary(const t_dictionary *d, t_symbol *key)
{
  t_atom a;
  return get(d, key, &a) == MAX_ERR_NONE && atomisdictionary(&a);
}

t_max_err dictionary_getkeys(const t_dictionary *d, long *numkeys, t_symbol ***keys)
{
  return dictionary_getkeys_ordered(d, numkeys, keys);
}

t_max_err dictionary_getkeys_ordered(const t_dictionary *d, long *numkeys, t_symbol ***keys)
{
  if (!valid(d) || !numkeys || !keys)
    return MAX_ERR_INVALID_PTR;
  // The keys are copied into a fresh array in entry order, so the caller may change the dictionary
  // while walking them, and then passes them to dictionary_freekeys.
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  long n = (long)d->impl->entries.size();
  *numkeys = n;
  *keys = nullptr;
  // An empty dictionary succeeds with a count of 0 and a null array, which dictionary_freekeys
  // accepts.
  if (n == 0)
    return MAX_ERR_NONE;
  *keys = (t_symbol **)sysmem_newptr(n * (long)sizeof(t_symbol *));
  if (!*keys) {
    *numkeys = 0;
    return MAX_ERR_OUT_OF_MEM;
  }
  for (long i = 0; i < n; i++)
    (*keys)[i] = d->impl->entries[i].key;
  return MAX_ERR_NONE;
}

void dictionary_freekeys(t_dictionary *, long, t_symbol **keys)
{
  if (keys)
    sysmem_freeptr(keys);
}

static t_max_err remove_entry(t_dictionary *d, t_symbol *key, bool free_value)
{
  if (!valid(d) || !key)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::recursive_mutex> lock(d->impl->mutex);
  auto &v = d->impl->entries;
  auto it = std::find_if(v.begin(), v.end(), [key](const Entry &e) { return e.key == key; });
  if (it == v.end())
    return MAX_ERR_GENERIC;
  // When free_value is false, the stored object outlives its entry and the dictionary no longer
  // frees it.
  if (free_value)
    maxapi_dict::free_entry(*it);
  v.erase(it);
  return MAX_ERR_NONE;
}

t_max_err dictionary_deleteentry(t_dictionary *d, t_symbol *key)
{
  return remove_entry(d, key, true);
}

t_max_err dictionary_chuckentry(t_dictionary *d, t_symbol *key)
{
  return remove_entry(d, key, false);
}

// A deep copy of an array: the dictionaries and arrays it holds are copied
// too and owned by the new entry, as the source's are by the source's.
static t_atomarray *clone_array(t_atomarray *src, std::vector<t_object *> &nested)
{
  long ac = 0;
  t_atom *av = nullptr;
  atomarray_getatoms(src, &ac, &av);
  // Works on a copy of the atoms, so swapping in the cloned objects leaves the source array as it
  // was.
  std::vector<t_atom> out(av, av + ac);
  for (t_atom &a : out) {
    if (atomisdictionary(&a)) {
      t_dictionary *sub = dictionary_new();
      dictionary_clone_to_existing((t_dictionary *)a.a_w.w_obj, sub);
      nested.push_back((t_object *)sub);
      atom_setobj(&a, sub);
    } else if (atomisatomarray(&a)) {
      // Copies of any depth go onto one flat list. For an array holding an array holding a
      // dictionary, the list gets the dictionary's copy and then the inner array's; the outermost
      // array is not in it, since it becomes the entry's value.
      t_atomarray *inner = clone_array((t_atomarray *)a.a_w.w_obj, nested);
      nested.push_back((t_object *)inner);
      atom_setobj(&a, inner);
    }
  }
  return atomarray_new(long(out.size()), out.data());
}

static t_max_err copy_entry(const Entry &e, t_dictionary *dst)
{
  t_atom v = e.value;
  // The kind is tested before owned, so even an array or dictionary the source merely refers to is
  // cloned, and dst owns the clone.
  if (atomisatomarray(&v)) {
    std::vector<t_object *> nested;
    t_atomarray *arr = clone_array((t_atomarray *)v.a_w.w_obj, nested);
    if (!arr)
      return MAX_ERR_OUT_OF_MEM;
    return maxapi_dict::put_owned_with_nested(dst, e.key, (t_object *)arr, nested);
  }
  if (atomisdictionary(&v)) {
    t_dictionary *sub = dictionary_new();
    dictionary_clone_to_existing((t_dictionary *)v.a_w.w_obj, sub);
    return dictionary_appenddictionary(dst, e.key, (t_object *)sub);
  }
  if (e.owned)
    return MAX_ERR_GENERIC; // another owned object cannot be copied
  return dictionary_appendatom(dst, e.key, &v);
}

t_max_err dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys)
{
  if (!valid(src) || !valid(dst) || src == dst)
    return MAX_ERR_INVALID_PTR;
  // Held for the whole walk, so no other thread can change the entries under the loop.
  std::lock_guard<std::recursive_mutex> lock(src->impl->mutex);
  for (const Entry &e : src->impl->entries) {
    if (keys) {
      bool wanted = false;
      // The list has no count and ends with a null pointer: a, c, null picks a and c out of a, b,
      // c. A null keys copies without choosing.
      for (t_symbol **k = keys; *k; k++)
        wanted = wanted || *k == e.key;
      if (!wanted)
        continue;
    }
    // Storing goes through put, so an entry of dst under the same key is replaced while its other
    // entries stay.
    copy_entry(e, dst);
  }
  return MAX_ERR_NONE;
}

t_max_err dictionary_clone_to_existing(const t_dictionary *d, t_dictionary *dc)
{
  if (!valid(d) || !valid(dc) || d == dc)
    return MAX_ERR_INVALID_PTR;
  // Emptying dc first leaves no old entries behind. It is also why d == dc is refused above: the
  // source would be wiped before the copy.
  dictionary_clear(dc);
  return dictionary_copyentries((t_dictionary *)d, dc, nullptr);
}

t_dictionary *object_dictionaryarg(long ac, t_atom *av)
{
  if (ac <= 0 || !av)
    return nullptr;
  // The first dictionary among the arguments wins. It is returned as it is, without a copy or a
  // retain.
  for (long i = 0; i < ac; i++)
    if (atomisdictionary(&av[i]))
      return (t_dictionary *)av[i].a_w.w_obj;
  return nullptr;
}

void attr_dictionary_check(void *x, t_dictionary *d)
{
  if (!x || !valid(d))
    return;
  long n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys(d, &n, &keys))
    return;
  for (long i = 0; i < n; i++) {
    // Only reports keys that x has no attribute for; the dictionary is not changed.
    if (!object_attr_get(x, keys[i])) {
      object_error((t_object *)x, "%s is not a valid attribute", keys[i]->s_name);
    }
  }
  dictionary_freekeys(d, n, keys);
}

void attr_dictionary_process(void *x, t_dictionary *d)
{
  if (!x || !valid(d))
    return;
  long n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys(d, &n, &keys))
    return;
  for (long i = 0; i < n; i++) {
    if (!object_attr_get(x, keys[i]))
      continue;
    // Copy the atoms out: a setter may change the dictionary.
    long ac = 0;
    t_atom *av = nullptr;
    // An earlier setter may have removed this key, so a failed lookup is passed over, as is an
    // empty array.
    if (dictionary_getatoms(d, keys[i], &ac, &av) || ac <= 0)
      continue;
    std::vector<t_atom> copy(av, av + ac);
    object_attr_setvalueof(x, keys[i], ac, copy.data());
  }
  dictionary_freekeys(d, n, keys);
}

// Registry.

t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name)
{
  if (!valid(d) || !name)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  // Registering again changes nothing: the existing name comes back through *name and the count is
  // not raised.
  auto mine = find_registered(d);
  if (mine != g_registry.end()) {
    *name = mine->first;
    return d;
  }
  t_symbol *n = *name;
  // A null, empty or taken name gives way to a generated one, so *name can differ from what was
  // asked for and callers must read it back.
  if (!n || !n->s_name[0] || g_registry.count(n)) {
    do
      n = symbol_unique();
    while (g_registry.count(n));
  }
  g_registry[n] = Registered{d, 1};
  *name = n;
  return d;
}

t_max_err dictobj_unregister(t_dictionary *d)
{
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  auto it = find_registered(d);
  if (it == g_registry.end())
    return MAX_ERR_GENERIC;
  // Drops the name whatever the count is, and frees nothing. Without an entry, a later
  // dictobj_release returns MAX_ERR_GENERIC.
  g_registry.erase(it);
  return MAX_ERR_NONE;
}

t_dictionary *dictobj_findregistered_retain(t_symbol *name)
{
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  auto it = name ? g_registry.find(name) : g_registry.end();
  if (it == g_registry.end())
    return nullptr;
  // Raised under the same lock as the lookup, so no release can free the dictionary in between.
  // Each retain needs its own dictobj_release.
  it->second.refcount++;
  return it->second.dict;
}

t_dictionary *dictobj_findregistered_clone(t_symbol *name)
{
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  auto it = name ? g_registry.find(name) : g_registry.end();
  if (it == g_registry.end())
    return nullptr;
  t_dictionary *c = dictionary_new();
  // Keeping the registry locked during the copy stops dictobj_release from freeing the source. The
  // clone has no name and belongs to the caller.
  dictionary_clone_to_existing(it->second.dict, c);
  return c;
}

t_max_err dictobj_release(t_dictionary *d)
{
  if (!valid(d))
    return MAX_ERR_INVALID_PTR;
  bool free_it = false;
  {
    std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
    auto it = find_registered(d);
    // An unregistered dictionary has no count to lower, so it is reported and not freed.
    if (it == g_registry.end()) {
      return MAX_ERR_GENERIC;
    } else if (--it->second.refcount <= 0) {
      // Registered and retained once, the count is 2: the first release leaves 1, the second
      // reaches 0 and gets here.
      g_registry.erase(it);
      free_it = true;
    }
  }
  // Done after the registry lock is let go, so freeing the entries does not hold up other lookups.
  // The name is already gone, so nobody can find the dictionary meanwhile.
  if (free_it)
    object_free(d);
  return MAX_ERR_NONE;
}

t_symbol *dictobj_namefromptr(t_dictionary *d)
{
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  auto it = find_registered(d);
  // Null means the dictionary is not registered.
  return it == g_registry.end() ? nullptr : it->first;
}
