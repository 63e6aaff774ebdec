// Atom arrays: a Max object holding a growable list of atoms.
#ifndef MAXAPI_EXT_ATOMARRAY_H
#define MAXAPI_EXT_ATOMARRAY_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

typedef struct _atomarray t_atomarray;

// A new array holding copies of the ac atoms; freed with object_free.
MAXAPI_EXPORT t_atomarray *atomarray_new(long ac, t_atom *av);
MAXAPI_EXPORT t_max_err atomarray_setatoms(t_atomarray *x, long ac, t_atom *av);
// The array's own atoms, not a copy: valid until the array changes.
MAXAPI_EXPORT t_max_err atomarray_getatoms(t_atomarray *x, long *ac, t_atom **av);
// A copy allocated with sysmem_newptr (null when empty); the caller frees it.
MAXAPI_EXPORT t_max_err atomarray_copyatoms(t_atomarray *x, long *ac, t_atom **av);
MAXAPI_EXPORT t_atom_long atomarray_getsize(t_atomarray *x);
MAXAPI_EXPORT t_max_err atomarray_getindex(t_atomarray *x, long index, t_atom *av);
MAXAPI_EXPORT t_max_err atomarray_setindex(t_atomarray *x, long index, t_atom *av);
MAXAPI_EXPORT void atomarray_appendatom(t_atomarray *x, t_atom *a);
MAXAPI_EXPORT void atomarray_appendatoms(t_atomarray *x, long ac, t_atom *av);
MAXAPI_EXPORT void atomarray_clear(t_atomarray *x);
MAXAPI_EXPORT void *atomarray_duplicate(t_atomarray *x);

// Non-zero when the atom is an object atom holding an atom array.
MAXAPI_EXPORT long atomisatomarray(t_atom *a);

END_USING_C_LINKAGE

#endif
