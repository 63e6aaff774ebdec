// State of objects for pattr and the preset object.
#ifndef MAXAPI_EXT_PRESET_H
#define MAXAPI_EXT_PRESET_H

#include "ext_mess.h"
#include "ext_binbuf.h"

BEGIN_USING_C_LINKAGE

// What pattr does: calls the object's "getvalueof" method
// (t_max_err f(x, long *ac, t_atom **av)) and "setvalueof" method
// (t_max_err f(x, long ac, t_atom *av)). MAX_ERR_GENERIC when the object has
// no such method, else the method's result.
MAXAPI_EXPORT t_max_err object_getvalueof(void *x, long *ac, t_atom **av);
MAXAPI_EXPORT t_max_err object_setvalueof(void *x, long ac, t_atom *av);

END_USING_C_LINKAGE

#endif
