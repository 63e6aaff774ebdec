// Stand-in patchers given by stringload. Their memory outlives object_free so
// that a stale handle's header can still be read (o_magic no longer MAGIC).
#include "core.h"
#include "jpatcher_window.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct Patcher {
  t_object ob;
  t_symbol *name;
};

struct Patchers {
  std::mutex mutex;
  std::vector<t_object *> open;
  std::vector<t_object *> closed; // kept for the life of the process
};

Patchers &patchers()
{
  static Patchers *p = new Patchers;
  return *p;
}

// Made as the library loads: a free, the first one too, never makes it.
[[maybe_unused]] const auto &patchers_at_load = patchers();

t_class *patcher_class()
{
  static t_class *c = maxapi::internal_class("patcher", sizeof(Patcher), nullptr);
  return c;
}

} // namespace

namespace maxapi {

void patcher_freed(t_object *x)
{
  Patchers &p = patchers();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.open.erase(std::remove(p.open.begin(), p.open.end(), x), p.open.end());
  // Without the memory to list it, its header is never freed.
  try {
    p.closed.push_back(x);
  } catch (const std::bad_alloc &) {
  }
}

} // namespace maxapi

extern "C" {

void *stringload(const char *name)
{
  if (!name || !*name)
    return nullptr;
  Patcher *x = static_cast<Patcher *>(object_alloc(patcher_class()));
  if (!x)
    return nullptr;
  x->name = gensym(name);
  static_cast<maxapi::Object_data *>(x->ob.o_obex)->retain_memory = true;
  Patchers &p = patchers();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.open.push_back(&x->ob);
  return x;
}

} // extern "C"

namespace maxapi_host {

void close_patcher(t_object *patcher)
{
  if (maxapi::close_window_patcher(patcher))
    return;
  Patchers &p = patchers();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (std::find(p.open.begin(), p.open.end(), patcher) == p.open.end())
      return;
  }
  object_free(patcher);
}

std::vector<t_object *> open_patchers()
{
  Patchers &p = patchers();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.open;
}

} // namespace maxapi_host
