// Global symbols: binding an object to a symbol's s_thing and telling the
// objects that reference the symbol.
#include "calls.h"
#include "core.h"

#include "ext_globalsymbol.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Keeps, for each symbol, a list of clients to call when an object is bound to the symbol's
// s_thing, is unbound from it, or sends a message by that name. Referencing and dereferencing edit
// the lists under one mutex; binding and unbinding change s_thing outside it, then go through the
// same tell as an explicit notify. An entry does not own its client: liveness is checked before
// the client is called, and globalsymbol_forget drops an object's entries under every name.
struct Reference {
  t_object *client;
  t_symbol *classname; // null: any class
};

struct References {
  std::mutex mutex;
  // A name whose last entry is removed keeps its key with an empty vector.
  std::map<t_symbol *, std::vector<Reference>> by_name;
};

References &references()
{
  // Never deleted, so a call made during static destruction still finds the mutex and the map.
  static References *r = new References;
  return *r;
}

// Made as the library loads: a free, the first one too, never makes it.
[[maybe_unused]] const auto &references_at_load = references();

bool class_matches(t_object *bound, t_symbol *classname)
{
  return !classname || object_classname(bound) == classname;
}

// Calls "notify" of every live referencing object whose class filter accepts
// the bound object, outside the lock (a client may reference or dereference
// from its handler).
void tell(t_symbol *name, t_symbol *msg, t_object *bound, void *data)
{
  std::vector<Reference> clients;
  {
    References &r = references();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.by_name.find(name);
    if (it == r.by_name.end())
      return;
    clients = it->second;
  }
  static t_symbol *s_notify = gensym("notify");
  for (const Reference &ref : clients) {
    // An earlier handler in this loop may have freed a client that the copy still names.
    if (!maxapi::live_contains(ref.client))
      continue;
    // With no bound object, which globalsymbol_notify allows, the class filter is skipped.
    if (bound && !class_matches(bound, ref.classname))
      continue;
    if (method m = object_getmethod(ref.client, s_notify))
      maxapi::call_registered<void *, t_object *, t_symbol *, t_symbol *, void *, void *>(
          m, ref.client, name, msg, bound, data);
  }
}

} // namespace

namespace maxapi {

void globalsymbol_forget(t_object *x)
{
  References &r = references();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto &kv : r.by_name) {
    auto &v = kv.second;
    v.erase(
        std::remove_if(v.begin(), v.end(), [x](const Reference &ref) { return ref.client == x; }),
        v.end());
  }
}

} // namespace maxapi

extern "C" {

void *globalsymbol_reference(t_object *x, const char *name, const char *classname)
{
  if (!x || !name)
    return nullptr;
  t_symbol *s = gensym(name);
  t_symbol *cls = classname && *classname ? gensym(classname) : nullptr;
  {
    References &r = references();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto &v = r.by_name[s];
    // Duplicates are judged by client and filter together: x referencing with no class and again
    // with the bound object's class has two entries, and is told twice.
    bool known = std::any_of(v.begin(), v.end(), [x, cls](const Reference &ref) {
      return ref.client == x && ref.classname == cls;
    });
    if (!known)
      v.push_back({x, cls});
  }
  // The entry stays even when null is returned, so x still hears of a later binding.
  t_object *bound = s->s_thing;
  if (!bound || !maxapi::live_contains(bound) || !class_matches(bound, cls))
    return nullptr;
  return bound;
}

void globalsymbol_dereference(t_object *x, const char *name, const char *classname)
{
  if (!x || !name)
    return;
  t_symbol *s = gensym(name);
  // The filter must match the one referenced with: no class name removes only the unfiltered
  // entry.
  t_symbol *cls = classname && *classname ? gensym(classname) : nullptr;
  References &r = references();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.by_name.find(s);
  if (it == r.by_name.end())
    return;
  auto &v = it->second;
  v.erase(std::remove_if(
              v.begin(), v.end(),
              [x, cls](const Reference &ref) { return ref.client == x && ref.classname == cls; }),
          v.end());
}

t_max_err globalsymbol_bind(t_object *x, const char *name, long flags)
{
  (void)flags;
  if (!x || !name)
    return MAX_ERR_INVALID_PTR;
  t_symbol *s = gensym(name);
  t_object *held = s->s_thing;
  // A holder no longer live does not block the name, and x may bind again, which tells the clients
  // again.
  if (held && held != x && maxapi::live_contains(held))
    return MAX_ERR_GENERIC;
  s->s_thing = x;
  static t_symbol *s_binding = gensym("globalsymbol_binding");
  tell(s, s_binding, x, x);
  return MAX_ERR_NONE;
}

void globalsymbol_unbind(t_object *x, const char *name, long flags)
{
  (void)flags;
  if (!x || !name)
    return;
  t_symbol *s = gensym(name);
  if (s->s_thing != x)
    return;
  // Cleared before the clients are told, so a handler can already bind another object here.
  s->s_thing = nullptr;
  static t_symbol *s_unbinding = gensym("globalsymbol_unbinding");
  tell(s, s_unbinding, x, x);
}

void globalsymbol_notify(t_object *x, const char *name, t_symbol *msg, void *data)
{
  if (!name || !msg)
    return;
  tell(gensym(name), msg, x, data);
}

} // extern "C"
