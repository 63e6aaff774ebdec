// Critical regions: recursive, named or the global one (null).
#ifndef MAXAPI_EXT_CRITICAL_H
#define MAXAPI_EXT_CRITICAL_H

#include "ext_prefix.h"

BEGIN_USING_C_LINKAGE

typedef void *t_critical;

MAXAPI_EXPORT void critical_new(t_critical *x);
MAXAPI_EXPORT void critical_enter(t_critical x);
MAXAPI_EXPORT void critical_exit(t_critical x);
MAXAPI_EXPORT void critical_free(t_critical x);
// 0 when entered, non-zero when another thread holds it.
MAXAPI_EXPORT short critical_tryenter(t_critical x);

END_USING_C_LINKAGE

#endif
