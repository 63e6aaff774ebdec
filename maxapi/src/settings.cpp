// The layer's key/value settings and the search path.
#include "core.h"
#include "z_dsp.h"

#include <cstdlib>
#include <map>

namespace {

// Every reader and writer below goes through this one map under its mutex. Lists such as
// "searchpath" are stored as a single colon-separated string and split only when read.
struct Settings {
  std::mutex mutex;
  std::map<std::string, std::string> values;
};

Settings &settings()
{
  // Never deleted, so settings can still be read while static objects are destroyed at exit.
  static Settings *s = new Settings;
  return *s;
}

// Empty pieces are dropped: "a::b" gives "a" and "b", and an empty text gives an empty list.
std::vector<std::string> split_path(const std::string &text)
{
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
      out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

} // namespace

namespace maxapi {

// Returns a copy made under the lock, so a later change of the setting cannot touch it.
std::string setting(const std::string &key, const std::string &fallback)
{
  Settings &s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.values.find(key);
  return it == s.values.end() ? fallback : it->second;
}

bool has_setting(const std::string &key)
{
  Settings &s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.values.count(key) != 0;
}

std::vector<std::string> setting_list(const std::string &key)
{
  return split_path(setting(key));
}

std::vector<std::string> search_folders()
{
  std::vector<std::string> out;
  // The variable replaces the default folder even when it is set but empty; the "searchpath"
  // folders follow in either case.
  if (const char *env = std::getenv("MAXAPI_EXTERNALS"))
    out = split_path(env);
  else
    out.push_back(MAXAPI_DEFAULT_EXTERNALS_DIR);
  for (auto &d : setting_list("searchpath"))
    out.push_back(d);
  return out;
}

} // namespace maxapi

namespace maxapi_host {

void set_setting(const std::string &key, const std::string &value)
{
  Settings &s = settings();
  {
    // The lock ends before the graph is told: the mutex is not recursive, so reading a setting
    // from that call would otherwise deadlock.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values[key] = value;
  }
  if (key.compare(0, 4, "dsp.") == 0)
    maxapi::dsp_graph_changed(true);
}

void clear_setting(const std::string &key)
{
  Settings &s = settings();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values.erase(key);
  }
  if (key.compare(0, 4, "dsp.") == 0)
    maxapi::dsp_graph_changed(true);
}

bool has_setting(const std::string &key)
{
  return maxapi::has_setting(key);
}

std::string setting(const std::string &key, const std::string &fallback)
{
  return maxapi::setting(key, fallback);
}

void add_search_path(const std::string &dir)
{
  Settings &s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string &v = s.values["searchpath"];
  // Splits the value directly, since setting_list() would lock the mutex already held here.
  for (auto &d : split_path(v))
    if (d == dir)
      return;
  if (!v.empty())
    v += ":";
  v += dir;
}

std::vector<std::string> externals_path()
{
  return maxapi::search_folders();
}

} // namespace maxapi_host

