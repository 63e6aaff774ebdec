// The Max API as externals see it.
#ifndef MAXAPI_EXT_H
#define MAXAPI_EXT_H

#include <stdio.h>
#include <string.h>
#include <stdlib.h>

#include "ext_prefix.h"
#include "ext_mess.h"
#include "ext_common.h"
#include "ext_proto.h"
#include "ext_sysmem.h"
#include "ext_strings.h"
#include "ext_critical.h"
#include "ext_systhread.h"
#include "ext_systime.h"
#include "ext_linklist.h"
#include "ext_hashtab.h"
#include "ext_obex.h"
#include "ext_systime.h"

#include "ext_path.h"
#include "ext_atomarray.h"
#include "ext_dictionary.h"

BEGIN_USING_C_LINKAGE
// Entry point of every external, called once when the layer loads it.
C74_EXPORT void ext_main(void *r);
END_USING_C_LINKAGE

#endif
