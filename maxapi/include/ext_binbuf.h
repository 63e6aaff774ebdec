// Binbufs: Max objects holding messages as atoms, each ended by a semicolon.
#ifndef MAXAPI_EXT_BINBUF_H
#define MAXAPI_EXT_BINBUF_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

// A new empty binbuf; freed with freeobject or object_free.
MAXAPI_EXPORT void *binbuf_new(void);
// Appends the argc atoms as one message (a semicolon atom follows them).
MAXAPI_EXPORT void binbuf_insert(void *x, t_symbol *s, short argc, t_atom *argv);
// The binbuf's own atoms (semicolons included), not a copy.
MAXAPI_EXPORT t_max_err binbuf_getatoms(void *x, long *ac, t_atom **av);
MAXAPI_EXPORT void binbuf_clear(void *x);
MAXAPI_EXPORT long object_isbinbuf(void *x);

END_USING_C_LINKAGE

#endif
