// The set of live objects behind data_of and object_isvalid.
#include "core.h"

#include <cstdint>
#include <shared_mutex>
#include <unordered_set>

namespace maxapi {

namespace {

struct Live_set {
  std::shared_mutex mutex;
  std::unordered_set<const void *> objects;
  // Counts removals; written under the exclusive lock, read without it.
  std::atomic<std::uint64_t> removals{0};
};

Live_set &live()
{
  static Live_set *s = new Live_set;
  return *s;
}

// Made as the library loads: a free, the first one too, never makes it.
[[maybe_unused]] const auto &live_at_load = live();

// Objects each thread found live, and the removal count at the time. An entry
// holds while no object has been removed since: a message to the same object
// again (the common case: every list to a box, every outlet of it) then needs
// no lock and no search.
struct Live_cache {
  static constexpr unsigned kEntries = 8;
  const void *object[kEntries] = {};
  std::uint64_t removals[kEntries] = {};
};

// libmaxapi.so is always linked in, never opened later: static TLS.
__attribute__((tls_model("initial-exec"))) thread_local Live_cache live_cache;

unsigned cache_slot(const void *x)
{
  return static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(x) >> 4) % Live_cache::kEntries);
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
  if (s.objects.erase(x))
    s.removals.fetch_add(1, std::memory_order_release);
}

bool live_contains(const void *x)
{
  if (!x)
    return false;
  Live_set &s = live();
  Live_cache &c = live_cache;
  const unsigned k = cache_slot(x);
  if (c.object[k] == x && c.removals[k] == s.removals.load(std::memory_order_acquire))
    return true;
  std::shared_lock<std::shared_mutex> lock(s.mutex);
  if (s.objects.count(x) == 0)
    return false;
  // Removals change only under the exclusive lock: this count goes with the
  // search just made.
  c.object[k] = x;
  c.removals[k] = s.removals.load(std::memory_order_relaxed);
  return true;
}

} // namespace maxapi
