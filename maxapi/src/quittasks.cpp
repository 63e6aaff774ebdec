// Quit tasks, run once when the host quits, and the built-in "pcontrol",
// whose "help" is recorded (there is no help patcher to open).
#include "calls.h"
#include "core.h"

#include "ext_obex.h"
#include "maxapi_host.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Tasks {
  std::mutex mutex;
  std::vector<std::pair<method, void *>> quit;
  std::vector<std::string> help;
};

Tasks &tasks()
{
  static Tasks *t = new Tasks;
  return *t;
}

// Made as the library loads: the end of a run never makes it.
[[maybe_unused]] const auto &tasks_at_load = tasks();

struct Pcontrol {
  t_object ob;
};

t_class *pcontrol_class = nullptr;

void *pcontrol_new(t_symbol *, long, t_atom *)
{
  return object_alloc(pcontrol_class);
}

void pcontrol_help(Pcontrol *, t_symbol *s)
{
  Tasks &t = tasks();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.help.push_back(s ? s->s_name : "");
}

void pcontrol_init()
{
  pcontrol_class = class_new("pcontrol", maxapi::as_method(&pcontrol_new), nullptr,
                             (long)sizeof(Pcontrol), nullptr, A_GIMME, 0);
  class_addmethod(pcontrol_class, maxapi::as_method(&maxapi::Entry<pcontrol_help>::message), "help",
                  A_DEFSYM, 0);
  class_register(gensym("box"), pcontrol_class);
}

maxapi::Builtin_class builtin_pcontrol("box", "pcontrol", &pcontrol_init);

} // namespace

extern "C" {

void quittask_install(method m, void *a)
{
  if (!m)
    return;
  Tasks &t = tasks();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.quit.emplace_back(m, a);
}

void quittask_remove(method m)
{
  Tasks &t = tasks();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.quit.erase(std::remove_if(t.quit.begin(), t.quit.end(),
                              [m](const std::pair<method, void *> &e) { return e.first == m; }),
               t.quit.end());
}

} // extern "C"

namespace maxapi_host {

std::vector<std::string> help_requests()
{
  Tasks &t = tasks();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.help;
}

void run_quit_tasks()
{
  std::vector<std::pair<method, void *>> run;
  {
    Tasks &t = tasks();
    std::lock_guard<std::mutex> lock(t.mutex);
    run.swap(t.quit);
  }
  for (const auto &e : run)
    maxapi::call_registered<void *, void *>(e.first, e.second);
}

} // namespace maxapi_host
