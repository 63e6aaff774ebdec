// Memory of Max-visible data.
#ifndef MAXAPI_EXT_SYSMEM_H
#define MAXAPI_EXT_SYSMEM_H

#include "ext_prefix.h"

// Declares two ways to hold a block of memory: by its address, or by a handle, which points to
// that address. Resizing a pointer returns an address, so the caller must go on with the result.
// Resizing a handle returns an error code instead, and the caller's handle keeps its value.
BEGIN_USING_C_LINKAGE

typedef char **t_handle;

MAXAPI_EXPORT t_ptr sysmem_newptr(t_ptr_size size);
MAXAPI_EXPORT t_ptr sysmem_newptrclear(t_ptr_size size);
MAXAPI_EXPORT t_ptr sysmem_resizeptr(void *ptr, t_ptr_size newsize);
MAXAPI_EXPORT t_ptr sysmem_resizeptrclear(void *ptr, t_ptr_size newsize);
MAXAPI_EXPORT t_ptr_size sysmem_ptrsize(void *ptr);
MAXAPI_EXPORT void sysmem_freeptr(void *ptr);
// Source comes first, the reverse of memcpy.
MAXAPI_EXPORT void sysmem_copyptr(const void *src, void *dst, t_ptr_size bytes);
MAXAPI_EXPORT t_handle sysmem_newhandle(t_ptr_size size);
MAXAPI_EXPORT t_handle sysmem_newhandleclear(t_ptr_size size);
MAXAPI_EXPORT t_max_err sysmem_resizehandle(t_handle handle, t_ptr_size newsize);
MAXAPI_EXPORT t_ptr_size sysmem_handlesize(t_handle handle);
MAXAPI_EXPORT void sysmem_freehandle(t_handle handle);
MAXAPI_EXPORT t_max_err sysmem_ptrandhand(void *p, t_handle h, t_ptr_size size);

// Old names.
MAXAPI_EXPORT char *getbytes(t_getbytes_size size);
// The caller passes the size again, unlike with sysmem_freeptr.
MAXAPI_EXPORT void freebytes(void *b, t_getbytes_size size);
MAXAPI_EXPORT char *getbytes16(t_getbytes_size size);
MAXAPI_EXPORT void freebytes16(char *mem, t_getbytes_size size);

END_USING_C_LINKAGE

#endif
