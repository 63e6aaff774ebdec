// Hash tables keyed by symbols; an object freed with object_free.
#ifndef MAXAPI_EXT_HASHTAB_H
#define MAXAPI_EXT_HASHTAB_H

#include "ext_mess.h"
#include "ext_linklist.h"

BEGIN_USING_C_LINKAGE

typedef struct _hashtab t_hashtab;

#define HASH_DEFSLOTS 59

MAXAPI_EXPORT t_hashtab *hashtab_new(long slotcount);
MAXAPI_EXPORT void hashtab_flags(t_hashtab *x, long flags);
MAXAPI_EXPORT t_atom_long hashtab_getflags(t_hashtab *x);
MAXAPI_EXPORT t_max_err hashtab_store(t_hashtab *x, t_symbol *key,
                                      t_object *val); // replaces, frees old per flags
MAXAPI_EXPORT t_max_err hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, long flags);
MAXAPI_EXPORT t_max_err hashtab_storelong(t_hashtab *x, t_symbol *key, t_atom_long val);
MAXAPI_EXPORT t_max_err hashtab_storesym(t_hashtab *x, t_symbol *key, t_symbol *val);
MAXAPI_EXPORT t_max_err hashtab_lookup(t_hashtab *x, t_symbol *key,
                                       t_object **val); // MAX_ERR_GENERIC when missing
MAXAPI_EXPORT t_max_err hashtab_lookuplong(t_hashtab *x, t_symbol *key, t_atom_long *val);
MAXAPI_EXPORT t_max_err hashtab_lookupsym(t_hashtab *x, t_symbol *key, t_symbol **val);
MAXAPI_EXPORT t_max_err hashtab_delete(t_hashtab *x, t_symbol *key);   // frees per flags
MAXAPI_EXPORT t_max_err hashtab_chuckkey(t_hashtab *x, t_symbol *key); // removes only
MAXAPI_EXPORT t_max_err hashtab_clear(t_hashtab *x);
MAXAPI_EXPORT t_max_err hashtab_chuck(t_hashtab *x); // frees the table, not the values
// Keys in insertion order; free *kv with sysmem_freeptr.
MAXAPI_EXPORT t_max_err hashtab_getkeys(t_hashtab *x, long *kc, t_symbol ***kv);
MAXAPI_EXPORT t_atom_long hashtab_getsize(t_hashtab *x);
MAXAPI_EXPORT t_max_err hashtab_funall(t_hashtab *x, method fun, void *arg); // fun(entry value, arg)

END_USING_C_LINKAGE

#endif
