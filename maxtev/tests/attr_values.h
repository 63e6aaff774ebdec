// An attribute's values as numbers, as an inspector reads them.
#ifndef MAXTEV_TESTS_ATTR_VALUES_H
#define MAXTEV_TESTS_ATTR_VALUES_H

#include "ext.h"
#include "ext_obex.h"

#include <vector>

namespace {

inline std::vector<double> listOf(t_object *x, const char *attr)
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

} // namespace

#endif
