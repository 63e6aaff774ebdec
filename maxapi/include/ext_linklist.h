// Linked lists of pointers; an object freed with object_free.
#ifndef MAXAPI_EXT_LINKLIST_H
#define MAXAPI_EXT_LINKLIST_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

// What a list or table does with its items when it deletes them.
typedef enum {
  OBJ_FLAG_OBJ = 0x00000000,    // object_free (the default)
  OBJ_FLAG_REF = 0x00000001,    // nothing
  OBJ_FLAG_DATA = 0x00000002,   // nothing, and items are not objects
  OBJ_FLAG_MEMORY = 0x00000004, // sysmem_freeptr
  OBJ_FLAG_SILENT = 0x00000100,
  OBJ_FLAG_INHERITABLE = 0x00000200
} e_max_datastore_flags;

typedef struct _linklist t_linklist;

MAXAPI_EXPORT t_linklist *linklist_new(void);
MAXAPI_EXPORT void linklist_flags(t_linklist *x, long flags);
MAXAPI_EXPORT long linklist_getflags(t_linklist *x);
MAXAPI_EXPORT t_atom_long linklist_append(t_linklist *x, void *o); // index, -1 on failure
MAXAPI_EXPORT t_atom_long linklist_insertindex(t_linklist *x, void *o, long index);
MAXAPI_EXPORT void *linklist_getindex(t_linklist *x, long index);
MAXAPI_EXPORT t_atom_long linklist_getsize(t_linklist *x);
MAXAPI_EXPORT t_atom_long linklist_objptr2index(t_linklist *x, void *p);
MAXAPI_EXPORT t_atom_long linklist_deleteindex(t_linklist *x, long index); // frees per flags
MAXAPI_EXPORT long linklist_chuckindex(t_linklist *x, long index);         // removes only
MAXAPI_EXPORT long linklist_chuckobject(t_linklist *x, void *o);
MAXAPI_EXPORT long linklist_deleteobject(t_linklist *x, void *o);
MAXAPI_EXPORT void linklist_clear(t_linklist *x);
MAXAPI_EXPORT void linklist_chuck(t_linklist *x); // frees the list, not the items
MAXAPI_EXPORT void linklist_reverse(t_linklist *x);
MAXAPI_EXPORT void linklist_funall(t_linklist *x, method fun, void *arg); // fun(item, arg)
// First item for which cmpfn(item, cmpdata) is non-zero; its index or -1.
MAXAPI_EXPORT t_atom_long linklist_findfirst(t_linklist *x, void **o, long (*cmpfn)(void *, void *),
                                             void *cmpdata);
// cmpfn(a, b) non-zero when a sorts before b; stable.
MAXAPI_EXPORT void linklist_sort(t_linklist *x, long (*cmpfn)(void *, void *));

END_USING_C_LINKAGE

#endif
