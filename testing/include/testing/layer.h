// The layer fixture: objects created by class name through the layer (which
// loads their externals), freed after each test; their outlets and the console.
#ifndef TESTING_LAYER_H
#define TESTING_LAYER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"

namespace tavotest {

// A plain "nobox" object, the client that a container binding is made for.
inline t_object *newClient()
{
  static t_class *c = [] {
    t_class *k = class_new("tavotest.client", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return static_cast<t_object *>(object_alloc(c));
}

// Every test starts with empty records and the build's externals on the path.
class LayerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    maxapi_host::run_pending();
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
  }
  void TearDown() override
  {
    for (t_object *o : objects)
      maxapi_host::destroy(o);
    objects.clear();
    maxapi_host::run_pending();
  }

  t_object *make(const std::string &cls, const std::string &args = "")
  {
    t_object *o = maxapi_host::create(cls, args);
    if (o)
      objects.push_back(o);
    return o;
  }

  void drop(t_object *o)
  {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == o)
        objects.erase(objects.begin() + static_cast<long>(i));
    maxapi_host::destroy(o);
  }

  std::vector<t_object *> objects;
};

inline std::vector<maxapi_host::Outlet_message> outletsOf(t_object *x, long outlet = -1)
{
  std::vector<maxapi_host::Outlet_message> r;
  for (auto &m : maxapi_host::take_outlet_messages())
    if (m.object == x && (outlet < 0 || m.outlet == outlet))
      r.push_back(m);
  return r;
}

inline std::vector<double> numbers(const maxapi_host::Outlet_message &m)
{
  std::vector<double> v;
  for (const t_atom &a : m.atoms)
    v.push_back(atom_getfloat(&a));
  return v;
}

// The names of an object's attributes, as an inspector lists them.
inline std::vector<t_symbol *> attrNames(t_object *x)
{
  long n = 0;
  t_symbol **names = nullptr;
  object_attr_getnames(x, &n, &names);
  std::vector<t_symbol *> v(names, names + (names ? n : 0));
  sysmem_freeptr(names);
  return v;
}

// An attribute's values as numbers, as an inspector reads them.
inline std::vector<double> attrNumbers(t_object *x, const char *attr)
{
  long ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x, gensym(attr), &ac, &av);
  std::vector<double> v;
  for (long i = 0; i < ac; ++i)
    v.push_back(atom_getfloat(av + i));
  if (av)
    sysmem_freeptr(av);
  return v;
}

// Console lines whose text contains needle.
inline int countConsole(const std::string &needle, maxapi_host::Console_kind kind)
{
  int n = 0;
  for (auto &l : maxapi_host::console())
    if (l.kind == kind && l.text.find(needle) != std::string::npos)
      ++n;
  return n;
}

inline std::string consoleText()
{
  std::string s;
  for (auto &l : maxapi_host::console())
    s += std::string(maxapi_host::kind_name(l.kind)) + ": " + l.text + "\n";
  return s;
}

} // namespace tavotest

#endif
