// Dictionaries: Max objects mapping symbols to atoms, atom arrays, other
// dictionaries or objects, kept in insertion order, with JSON text read and
// write.
#ifndef MAXAPI_EXT_DICTIONARY_H
#define MAXAPI_EXT_DICTIONARY_H

#include "ext_mess.h"
#include "ext_atomarray.h"

BEGIN_USING_C_LINKAGE

typedef struct _dictionary t_dictionary;

// A new empty dictionary; freed with object_free, which also frees the atom
// arrays, dictionaries and objects it holds.
MAXAPI_EXPORT t_dictionary *dictionary_new(void);
MAXAPI_EXPORT t_max_err dictionary_clear(t_dictionary *d);
MAXAPI_EXPORT t_atom_long dictionary_getentrycount(const t_dictionary *d);

// Appending under a key that exists replaces its value in place.
MAXAPI_EXPORT t_max_err dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value);
MAXAPI_EXPORT t_max_err dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value);
MAXAPI_EXPORT t_max_err dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value);
MAXAPI_EXPORT t_max_err dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value);
MAXAPI_EXPORT t_max_err dictionary_appendatom(t_dictionary *d, t_symbol *key, t_atom *value);
// Stored as an atom array, also for a single atom.
MAXAPI_EXPORT t_max_err dictionary_appendatoms(t_dictionary *d, t_symbol *key, long argc,
                                               t_atom *argv);
// The dictionary takes ownership of the array, dictionary or object.
MAXAPI_EXPORT t_max_err dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_object *value);
MAXAPI_EXPORT t_max_err dictionary_appenddictionary(t_dictionary *d, t_symbol *key,
                                                    t_object *value);
MAXAPI_EXPORT t_max_err dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value);

MAXAPI_EXPORT long dictionary_hasentry(const t_dictionary *d, t_symbol *key);
// A missing key or a value of another kind gives MAX_ERR_GENERIC.
MAXAPI_EXPORT t_max_err dictionary_getlong(const t_dictionary *d, t_symbol *key,
                                           t_atom_long *value);
MAXAPI_EXPORT t_max_err dictionary_getfloat(const t_dictionary *d, t_symbol *key, double *value);
MAXAPI_EXPORT t_max_err dictionary_getsym(const t_dictionary *d, t_symbol *key, t_symbol **value);
MAXAPI_EXPORT t_max_err dictionary_getstring(const t_dictionary *d, t_symbol *key,
                                             const char **value);
// The entry as one atom; atom arrays, dictionaries and objects as object atoms.
MAXAPI_EXPORT t_max_err dictionary_getatom(const t_dictionary *d, t_symbol *key, t_atom *value);
// The atoms of the entry (the array's own for an atom array), not a copy.
MAXAPI_EXPORT t_max_err dictionary_getatoms(const t_dictionary *d, t_symbol *key, long *argc,
                                            t_atom **argv);
MAXAPI_EXPORT t_max_err dictionary_getatomarray(const t_dictionary *d, t_symbol *key,
                                                t_object **value);
MAXAPI_EXPORT t_max_err dictionary_getdictionary(const t_dictionary *d, t_symbol *key,
                                                 t_object **value);
MAXAPI_EXPORT t_max_err dictionary_getobject(const t_dictionary *d, t_symbol *key,
                                             t_object **value);
MAXAPI_EXPORT long dictionary_entryisatomarray(const t_dictionary *d, t_symbol *key);
MAXAPI_EXPORT long dictionary_entryisdictionary(const t_dictionary *d, t_symbol *key);

// Keys in insertion order (both forms), allocated; free with dictionary_freekeys.
MAXAPI_EXPORT t_max_err dictionary_getkeys(const t_dictionary *d, long *numkeys, t_symbol ***keys);
MAXAPI_EXPORT t_max_err dictionary_getkeys_ordered(const t_dictionary *d, long *numkeys,
                                                   t_symbol ***keys);
MAXAPI_EXPORT void dictionary_freekeys(t_dictionary *d, long numkeys, t_symbol **keys);

// Removes the entry and frees what it owns / removes it without freeing.
MAXAPI_EXPORT t_max_err dictionary_deleteentry(t_dictionary *d, t_symbol *key);
MAXAPI_EXPORT t_max_err dictionary_chuckentry(t_dictionary *d, t_symbol *key);
// Copies every entry of src into d (deep copies of arrays and dictionaries).
MAXAPI_EXPORT t_max_err dictionary_copyentries(t_dictionary *src, t_dictionary *dst,
                                               t_symbol **keys);
MAXAPI_EXPORT t_max_err dictionary_clone_to_existing(const t_dictionary *d, t_dictionary *dc);

MAXAPI_EXPORT long atomisdictionary(t_atom *a);

// The dictionary of an "@dictionary"-style argument: the first object atom
// of the arguments that holds a dictionary, else null.
MAXAPI_EXPORT t_dictionary *object_dictionaryarg(long ac, t_atom *av);

// Posts an error for every key that names no attribute of x.
MAXAPI_EXPORT void attr_dictionary_check(void *x, t_dictionary *d);
// Sets the attributes of x named by the keys of d (keys without attribute
// are left alone).
MAXAPI_EXPORT void attr_dictionary_process(void *x, t_dictionary *d);

END_USING_C_LINKAGE

#endif
