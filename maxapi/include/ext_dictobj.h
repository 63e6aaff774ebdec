// The registry of named dictionaries shared between objects.
#ifndef MAXAPI_EXT_DICTOBJ_H
#define MAXAPI_EXT_DICTOBJ_H

#include "ext_dictionary.h"

BEGIN_USING_C_LINKAGE

// Registers d under *name (a fresh unique name when *name is null or empty)
// and stores the name used in *name. The registry holds one reference, the
// caller's; a dictionary already registered keeps its name. Freeing a
// registered dictionary with object_free removes it from the registry.
MAXAPI_EXPORT t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name);
MAXAPI_EXPORT t_max_err dictobj_unregister(t_dictionary *d);
// The dictionary registered under name with one more reference, or null.
MAXAPI_EXPORT t_dictionary *dictobj_findregistered_retain(t_symbol *name);
// A deep copy of the dictionary registered under name, or null.
MAXAPI_EXPORT t_dictionary *dictobj_findregistered_clone(t_symbol *name);
// Gives a reference back; the last one frees the dictionary.
MAXAPI_EXPORT t_max_err dictobj_release(t_dictionary *d);
MAXAPI_EXPORT t_symbol *dictobj_namefromptr(t_dictionary *d);

// JSON text. str holds a JSON object; on failure *d is null, the result is
// MAX_ERR_GENERIC and errorstring (256 characters, may be null) says why.
MAXAPI_EXPORT t_max_err dictobj_dictionaryfromstring(t_dictionary **d, const char *str,
                                                     int str_is_already_json, char *errorstring);

END_USING_C_LINKAGE

#endif
