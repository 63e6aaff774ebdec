// System time.
#ifndef MAXAPI_EXT_SYSTIME_H
#define MAXAPI_EXT_SYSTIME_H

#include "ext_prefix.h"

BEGIN_USING_C_LINKAGE

// Milliseconds of the layer's clock (the virtual clock that tests drive).
MAXAPI_EXPORT double systimer_gettime(void);

END_USING_C_LINKAGE

#endif
