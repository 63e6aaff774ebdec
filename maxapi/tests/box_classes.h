// Box classes of the tests, made and registered from a list of methods.
#ifndef TAVO_MAXAPI_TESTS_BOX_CLASSES_H
#define TAVO_MAXAPI_TESTS_BOX_CLASSES_H

#include "ext.h"

#include <initializer_list>

namespace boxclasses {

// A message and the one argument type it takes (A_NOTHING: none, A_GIMME:
// any).
struct Method {
  method fn;
  const char *name;
  int type;
};

// The box class `name` of `size` bytes, made with `make` and freed with
// `free` (nullptr: nothing to free), with `methods`.
inline t_class *registerBox(const char *name, method make, method free, long size,
                            std::initializer_list<Method> methods)
{
  t_class *c = class_new(name, make, free, size, nullptr, 0);
  for (const Method &m : methods)
    class_addmethod(c, m.fn, m.name, m.type, A_NOTHING);
  class_register(CLASS_BOX, c);
  return c;
}

} // namespace boxclasses

#endif
