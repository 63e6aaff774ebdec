// Bounded string helpers: the result is always zero-terminated.
#ifndef MAXAPI_EXT_STRINGS_H
#define MAXAPI_EXT_STRINGS_H

#include "ext_prefix.h"

// Declares copy, append and print calls that take a size along with the destination.
BEGIN_USING_C_LINKAGE

MAXAPI_EXPORT char *strncpy_zero(char *dst, const char *src, long size);
MAXAPI_EXPORT char *strncat_zero(char *dst, const char *src, long size);
// The attribute has the compiler check the arguments against format.
MAXAPI_EXPORT int snprintf_zero(char *buffer, size_t count, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

END_USING_C_LINKAGE

#endif
