// Symbols: interned once, never freed.
#include "core.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Gives one t_symbol per distinct text, so equal names can be compared by pointer. The keys are
// views into the symbols' own names, which stay valid because neither is freed.
struct Symbol_table {
  std::mutex mutex;
  std::unordered_map<std::string_view, t_symbol *> map;
  long unique = 0;
};

Symbol_table &table()
{
  static Symbol_table *t = new Symbol_table; // lives as long as the process
  return *t;
}

} // namespace

extern "C" {

t_symbol *gensym(const char *s)
{
  if (!s)
    s = "";
  Symbol_table &t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.map.find(std::string_view(s));
  if (it != t.map.end())
    return it->second;
  size_t n = std::strlen(s);
  std::unique_ptr<char[]> name(new char[n + 1]);
  std::memcpy(name.get(), s, n + 1);
  // Both pointers keep ownership until the map has its entry, so an emplace that throws leaks
  // nothing.
  std::unique_ptr<t_symbol> sym(new t_symbol{name.get(), nullptr});
  // The key views the copy, not s, whose buffer the caller may reuse.
  t.map.emplace(std::string_view(name.get(), n), sym.get());
  name.release();
  return sym.release();
}

t_symbol *gensym_tr(const char *s)
{
  return gensym(s);
}

t_symbol *symbol_unique(void)
{
  Symbol_table &t = table();
  long n;
  {
    // Released before gensym(), which takes the same mutex.
    std::lock_guard<std::mutex> lock(t.mutex);
    n = ++t.unique;
  }
  char buf[32];
  // Count 7 gives "u000000007".
  std::snprintf(buf, sizeof buf, "u%09ld", n);
  t_symbol *s = gensym(buf);
  // A name somebody already made by hand is skipped.
  return s->s_thing ? symbol_unique() : s;
}

} // extern "C"

namespace maxapi {

t_symbol *empty_symbol()
{
  static t_symbol *s = gensym("");
  return s;
}

} // namespace maxapi
