// Global symbols: an object bound to a symbol's s_thing, and the objects that
// hold a reference to the symbol by class name. Referencing objects receive
// "globalsymbol_binding" and "globalsymbol_unbinding" through their "notify"
// method (x, symbol, message, bound object, bound object).
#ifndef MAXAPI_EXT_GLOBALSYMBOL_H
#define MAXAPI_EXT_GLOBALSYMBOL_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

// The object bound to the name when it is of that class, else null; x is told
// of later bindings and unbindings until it dereferences the name.
MAXAPI_EXPORT void *globalsymbol_reference(t_object *x, const char *name, const char *classname);
MAXAPI_EXPORT void globalsymbol_dereference(t_object *x, const char *name, const char *classname);
// Binds x to the name (s_thing); an error when another live object holds it.
MAXAPI_EXPORT t_max_err globalsymbol_bind(t_object *x, const char *name, long flags);
MAXAPI_EXPORT void globalsymbol_unbind(t_object *x, const char *name, long flags);
// Sends msg with data to every object referencing the name.
MAXAPI_EXPORT void globalsymbol_notify(t_object *x, const char *name, t_symbol *msg, void *data);

END_USING_C_LINKAGE

#endif
