// Atom arrays.
#include <cstring>
#include <mutex>
#include <vector>

#include "calls.h"
#include "ext.h"
#include "ext_atomarray.h"
#include "ext_obex.h"
#include "maxapi_layer.h"

// Keeps a growable list of atoms behind a Max object: the record points to a std::vector that
// atomarray_new creates and the class's free method deletes. The class registers itself when an
// array is first made or tested, and its pointer in the object header then tells an atom array
// from other objects. Calls that read or change an array go through valid() and answer with an
// error, zero or null, or do nothing, when it fails. Atoms are copied by value, so an object
// inside an atom stays shared and is not freed with the array.
struct _atomarray {
  t_object ob;
  std::vector<t_atom> *atoms;
};

namespace {

t_class *g_atomarray_class = nullptr;
std::once_flag g_atomarray_once;

void *atomarray_class_new()
{
  return nullptr;
}

void atomarray_class_free(t_atomarray *x)
{
  delete x->atoms;
  x->atoms = nullptr;
}

t_class *atomarray_class()
{
  // call_once makes threads that arrive together share one registration.
  std::call_once(g_atomarray_once, [] {
    t_class *c = class_new("atomarray", maxapi::as_method(&atomarray_class_new),
                           maxapi::as_method(&maxapi::Entry<atomarray_class_free>::same),
                           sizeof(t_atomarray), (method)0L, 0);
    class_register(CLASS_NOBOX, c);
    g_atomarray_class = c;
  });
  return g_atomarray_class;
}

bool valid(t_atomarray *x)
{
  return x && x->atoms && object_isatomarray(x);
}

} // namespace

t_atomarray *atomarray_new(long ac, t_atom *av)
{
  t_atomarray *x = (t_atomarray *)object_alloc(atomarray_class());
  if (!x)
    return nullptr;
  x->atoms = new std::vector<t_atom>();
  if (ac > 0 && av)
    x->atoms->assign(av, av + ac);
  return x;
}

long object_isatomarray(void *x)
{
  return x && object_isvalid(x) && ((t_object *)x)->o_messlist == (t_messlist *)atomarray_class();
}

long atomisatomarray(t_atom *a)
{
  return a && a->a_type == A_OBJ && object_isatomarray(a->a_w.w_obj);
}

// Without atoms the array is emptied. av must not point into this array's own storage, which
// assign may move.
t_max_err atomarray_setatoms(t_atomarray *x, long ac, t_atom *av)
{
  if (!valid(x))
    return MAX_ERR_INVALID_PTR;
  if (ac > 0 && av)
    x->atoms->assign(av, av + ac);
  else
    x->atoms->clear();
  return MAX_ERR_NONE;
}

// Hands out the vector's own storage: appending, setting or clearing can invalidate the pointer,
// and the caller must not free it.
t_max_err atomarray_getatoms(t_atomarray *x, long *ac, t_atom **av)
{
  if (!valid(x) || !ac || !av)
    return MAX_ERR_INVALID_PTR;
  *ac = (long)x->atoms->size();
  *av = x->atoms->empty() ? nullptr : x->atoms->data();
  return MAX_ERR_NONE;
}

// The copy comes from sysmem_newptr and is the caller's to free; an empty array gives null and 0
// without an error.
t_max_err atomarray_copyatoms(t_atomarray *x, long *ac, t_atom **av)
{
  if (!valid(x) || !ac || !av)
    return MAX_ERR_INVALID_PTR;
  long n = (long)x->atoms->size();
  *ac = n;
  *av = nullptr;
  if (n == 0)
    return MAX_ERR_NONE;
  *av = (t_atom *)sysmem_newptr(n * (long)sizeof(t_atom));
  if (!*av) {
    *ac = 0;
    return MAX_ERR_OUT_OF_MEM;
  }
  std::memcpy(*av, x->atoms->data(), n * sizeof(t_atom));
  return MAX_ERR_NONE;
}

t_atom_long atomarray_getsize(t_atomarray *x)
{
  return valid(x) ? (t_atom_long)x->atoms->size() : 0;
}

t_max_err atomarray_getindex(t_atomarray *x, long index, t_atom *av)
{
  if (!valid(x) || !av)
    return MAX_ERR_INVALID_PTR;
  if (index < 0 || index >= (long)x->atoms->size())
    return MAX_ERR_GENERIC;
  *av = (*x->atoms)[index];
  return MAX_ERR_NONE;
}

t_max_err atomarray_setindex(t_atomarray *x, long index, t_atom *av)
{
  if (!valid(x) || !av)
    return MAX_ERR_INVALID_PTR;
  if (index < 0 || index >= (long)x->atoms->size())
    return MAX_ERR_GENERIC;
  (*x->atoms)[index] = *av;
  return MAX_ERR_NONE;
}

void atomarray_appendatom(t_atomarray *x, t_atom *a)
{
  if (valid(x) && a)
    x->atoms->push_back(*a);
}

void atomarray_appendatoms(t_atomarray *x, long ac, t_atom *av)
{
  if (valid(x) && ac > 0 && av)
    x->atoms->insert(x->atoms->end(), av, av + ac);
}

void atomarray_clear(t_atomarray *x)
{
  if (valid(x))
    x->atoms->clear();
}

void *atomarray_duplicate(t_atomarray *x)
{
  if (!valid(x))
    return nullptr;
  return atomarray_new((long)x->atoms->size(), x->atoms->data());
}
