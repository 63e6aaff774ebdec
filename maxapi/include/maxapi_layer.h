// Calls of the Max API layer that the Max SDK does not have (not part of the
// Max API). The layer itself, its tests and maxhost use them; externals and
// the package's components never include this header.
#ifndef MAXAPI_LAYER_API_H
#define MAXAPI_LAYER_API_H

#include "ext.h"
#include "ext_buffer.h"
#include "ext_dictionary.h"

BEGIN_USING_C_LINKAGE

// The JSON text of d, allocated with sysmem_newptr; the caller frees it.
MAXAPI_EXPORT t_max_err dictionary_tojsontext(const t_dictionary *d, char **text);
// JSON files by full path.
MAXAPI_EXPORT t_max_err dictionary_read_path(const char *fullpath, t_dictionary **d);
MAXAPI_EXPORT t_max_err dictionary_write_path(const t_dictionary *d, const char *fullpath);

// Kinds of the layer's own objects (non-zero when x is one).
MAXAPI_EXPORT long object_isatomarray(void *x);
MAXAPI_EXPORT long object_isdictionary(void *x);
MAXAPI_EXPORT long object_isbinbuf(void *x);
MAXAPI_EXPORT long object_isjpatcher(void *x);

// Empties a binbuf.
MAXAPI_EXPORT void binbuf_clear(void *x);
// The binbuf's own atoms (semicolons included), not a copy.
MAXAPI_EXPORT t_max_err binbuf_getatoms(void *x, long *ac, t_atom **av);

// Times the contents of a buffer~ were marked changed.
MAXAPI_EXPORT t_atom_long buffer_getdirtycount(t_buffer_obj *b);

END_USING_C_LINKAGE

// Attribute declarations by type symbol.
#define CLASS_ATTR_TYPED(c, name, flags, typesym, structname, field)                               \
  class_addattr((c), attr_offset_new(name, typesym, (flags), (method)0L, (method)0L,               \
                                     calcoffset(structname, field)))
#define CLASS_ATTR_ARRAY_TYPED(c, name, flags, typesym, s, f, size)                                \
  class_addattr((c), attr_offset_array_new(name, typesym, (size), (flags), (method)0L, (method)0L, \
                                           0L, calcoffset(s, f)))
#define CLASS_ATTR_VARSIZE_TYPED(c, name, flags, typesym, s, f, sizefield, maxsize)                \
  class_addattr((c),                                                                               \
                attr_offset_array_new(name, typesym, (maxsize), (flags), (method)0L, (method)0L,   \
                                      calcoffset(s, sizefield), calcoffset(s, f)))

// Further atomic operations; each returns the new value.
#define ATOMIC_INCREMENT_32(pv) ATOMIC_INCREMENT(pv)
#define ATOMIC_DECREMENT_32(pv) ATOMIC_DECREMENT(pv)
#define ATOMIC_ADD(pv, n) (__atomic_add_fetch((pv), (n), __ATOMIC_SEQ_CST))
#define ATOMIC_COMPARE_SWAP_PTR(oldvalue, newvalue, pv)                                            \
  (__sync_bool_compare_and_swap((pv), (oldvalue), (newvalue)))

#endif
