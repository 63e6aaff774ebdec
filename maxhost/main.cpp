// maxhost: runs a script of objects, connections, messages and waits over the
// Max API layer, and prints the console and every unconnected outlet.
//
//     obj NAME CLASS [args...]     create an object by class name
//     connect A OUTLET B INLET     connect outlet OUTLET of A to inlet INLET of B
//     send NAME[:INLET] MESSAGE    send a message ("bang", "list 1 2", "5", "set x 1")
//     wait MS                      advance the scheduler by MS milliseconds
//     set KEY VALUE...             set a layer setting
//     path DIR                     add DIR to the search path
//     dsp SECONDS OUT.wav          run the signal chain for SECONDS in whole blocks
//                                  (clocks between blocks) and write every unconnected
//                                  signal outlet's channels to OUT.wav (32-bit float)
//     # ...                        comment
//
// Output, one line each: "NAME[OUTLET]: MESSAGE" for an unconnected outlet,
// console lines as "TEXT", "CLASS: TEXT", "warning: CLASS: TEXT",
// "error: CLASS: TEXT". A failing line is reported as "line N: REASON" and
// the run goes on; the exit status is 1 when any line failed.
#include "maxapi_dsp.h"
#include "maxapi_host.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Host {
  std::map<std::string, t_object *> objects;
  std::vector<std::string> order;
  std::map<t_object *, std::string> names;
  int failures = 0;

  std::string name_of(t_object *x) const
  {
    auto it = names.find(x);
    if (it != names.end())
      return it->second;
    t_symbol *c = x ? object_classname(x) : nullptr;
    return c ? c->s_name : "?";
  }

  void print_console(const maxapi_host::Console_line &l) const
  {
    std::string text = l.text;
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    std::string prefix;
    if (l.kind != maxapi_host::Console_kind::post)
      prefix = std::string(maxapi_host::kind_name(l.kind)) + ": ";
    if (!l.source_name.empty())
      prefix += l.source_name + ": ";
    std::cout << prefix << text << "\n";
  }

  // Prints what happened since the last call, in the order it happened.
  void flush()
  {
    auto lines = maxapi_host::take_console();
    auto messages = maxapi_host::take_outlet_messages();
    size_t i = 0, k = 0;
    while (i < lines.size() || k < messages.size()) {
      if (k == messages.size() || (i < lines.size() && lines[i].seq < messages[k].seq)) {
        print_console(lines[i++]);
      } else {
        const auto &m = messages[k++];
        std::cout << name_of(m.object) << "[" << m.outlet << "]: " << maxapi_host::message_text(m)
                  << "\n";
      }
    }
    std::cout.flush();
  }

  void fail(int line, const std::string &reason)
  {
    flush();
    std::cout << "line " << line << ": " << reason << "\n";
    ++failures;
  }

  t_object *find(const std::string &name) const
  {
    auto it = objects.find(name);
    return it == objects.end() ? nullptr : it->second;
  }

  static bool parse_long(const std::string &s, long *out)
  {
    if (s.empty())
      return false;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end)
      return false;
    *out = v;
    return true;
  }

  void run_line(int n, const std::string &raw)
  {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#')
      return;
    std::string rest;
    std::getline(in, rest);
    size_t start = rest.find_first_not_of(" \t");
    rest = start == std::string::npos ? "" : rest.substr(start);
    std::istringstream words(rest);

    if (cmd == "obj") {
      std::string name, cls;
      if (!(words >> name >> cls))
        return fail(n, "usage: obj NAME CLASS [args...]");
      if (objects.count(name))
        return fail(n, "object " + name + " already exists");
      std::string args;
      std::getline(words, args);
      t_object *x = maxapi_host::create(cls, args);
      if (!x)
        return fail(n, "cannot create object " + name + " of class " + cls);
      objects[name] = x;
      names[x] = name;
      order.push_back(name);
    } else if (cmd == "connect") {
      std::string a, b, out_text, in_text, extra;
      long out = 0, inl = 0;
      if (!(words >> a >> out_text >> b >> in_text) || (words >> extra) ||
          !parse_long(out_text, &out) || !parse_long(in_text, &inl))
        return fail(n, "usage: connect A OUTLET B INLET");
      t_object *x = find(a), *y = find(b);
      if (!x)
        return fail(n, "no object " + a);
      if (!y)
        return fail(n, "no object " + b);
      if (!maxapi_host::connect(x, out, y, inl))
        return fail(n, "cannot connect " + a + " outlet " + out_text + " to " + b + " inlet " +
                           in_text);
    } else if (cmd == "send") {
      std::string target;
      if (!(words >> target))
        return fail(n, "usage: send NAME[:INLET] MESSAGE");
      long inlet = 0;
      size_t colon = target.find(':');
      if (colon != std::string::npos) {
        if (!parse_long(target.substr(colon + 1), &inlet))
          return fail(n, "bad inlet in " + target);
        target = target.substr(0, colon);
      }
      t_object *x = find(target);
      if (!x)
        return fail(n, "no object " + target);
      std::string message;
      std::getline(words, message);
      if (message.find_first_not_of(" \t") == std::string::npos)
        return fail(n, "send: no message");
      if (!maxapi_host::send(x, inlet, message))
        return fail(n, target + " has no inlet " + std::to_string(inlet));
    } else if (cmd == "wait") {
      std::string t, extra;
      char *end = nullptr;
      if (!(words >> t) || (words >> extra))
        return fail(n, "usage: wait MS");
      double ms = std::strtod(t.c_str(), &end);
      if (*end || !(ms >= 0))
        return fail(n, "usage: wait MS");
      maxapi_host::advance(ms);
    } else if (cmd == "set") {
      std::string key, value;
      if (!(words >> key))
        return fail(n, "usage: set KEY VALUE");
      std::getline(words, value);
      size_t s = value.find_first_not_of(" \t");
      value = s == std::string::npos ? "" : value.substr(s);
      maxapi_host::set_setting(key, value);
    } else if (cmd == "path") {
      if (rest.empty())
        return fail(n, "usage: path DIR");
      maxapi_host::add_search_path(rest);
    } else if (cmd == "dsp") {
      std::string t, file, extra;
      char *end = nullptr;
      if (!(words >> t >> file) || (words >> extra))
        return fail(n, "usage: dsp SECONDS OUT.wav");
      double seconds = std::strtod(t.c_str(), &end);
      if (*end || !(seconds >= 0))
        return fail(n, "usage: dsp SECONDS OUT.wav");
      std::string why;
      if (!maxapi_host::dsp_run_to_wav(seconds, file, &why))
        return fail(n, "dsp: " + why);
    } else if (cmd == "paint") {
      return fail(n, cmd + ": not supported yet");
    } else {
      return fail(n, "unknown command " + cmd);
    }
  }

  void finish()
  {
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      maxapi_host::destroy(objects[*it]);
    objects.clear();
    names.clear();
    maxapi_host::run_pending();
    flush();
  }
};

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::cerr << "usage: maxhost SCRIPT\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "maxhost: cannot open " << argv[1] << "\n";
    return 2;
  }
  maxapi_host::set_main_thread();
  Host host;
  std::string line;
  int n = 0;
  while (std::getline(file, line)) {
    ++n;
    host.run_line(n, line);
    maxapi_host::run_pending();
    host.flush();
  }
  host.finish();
  return host.failures ? 1 : 0;
}
