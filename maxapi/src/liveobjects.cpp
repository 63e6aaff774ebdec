// The set of live objects behind data_of and object_isvalid.
#include "core.h"

#include <shared_mutex>
#include <unordered_set>

namespace maxapi {

namespace {

struct Live_set {
  std::shared_mutex mutex;
  std::unordered_set<const void *> objects;
};

Live_set &live()
{
  static Live_set *s = new Live_set;
  return *s;
}

} // namespace

void live_add(t_object *x)
{
  Live_set &s = live();
  std::unique_lock<std::shared_mutex> lock(s.mutex);
  s.objects.insert(x);
}

void live_remove(t_object *x)
{
  Live_set &s = live();
  std::unique_lock<std::shared_mutex> lock(s.mutex);
  s.objects.erase(x);
}

bool live_contains(const void *x)
{
  if (!x)
    return false;
  Live_set &s = live();
  std::shared_lock<std::shared_mutex> lock(s.mutex);
  return s.objects.count(x) != 0;
}

} // namespace maxapi
