// Basic types and export macros of the Max API layer.
#ifndef MAXAPI_EXT_PREFIX_H
#define MAXAPI_EXT_PREFIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define BEGIN_USING_C_LINKAGE extern "C" {
#define END_USING_C_LINKAGE }
#else
#define BEGIN_USING_C_LINKAGE
#define END_USING_C_LINKAGE
#endif

// Symbols of libmaxapi.so itself.
#define MAXAPI_EXPORT __attribute__((visibility("default")))
// The entry point of an external.
#define C74_EXPORT __attribute__((visibility("default")))
#define C74_HIDDEN __attribute__((visibility("hidden")))
#define C74_MUST_CHECK __attribute__((warn_unused_result))

#define C74_ALIGN_PACKED
#define MAX_PATH_CHARS 2048
#define MAX_FILENAME_CHARS 512

typedef int8_t t_int8;
typedef uint8_t t_uint8;
typedef int16_t t_int16;
typedef uint16_t t_uint16;
typedef int32_t t_int32;
typedef uint32_t t_uint32;
typedef int64_t t_int64;
typedef uint64_t t_uint64;
typedef intptr_t t_ptr_int;
typedef uintptr_t t_ptr_uint;
typedef t_ptr_uint t_ptr_size;
typedef t_ptr_int t_atom_long;
typedef t_ptr_uint t_atom_ulong;
typedef double t_atom_float;
typedef t_ptr_uint t_getbytes_size;
typedef t_uint32 t_fourcc;
typedef t_atom_long t_max_err;
typedef char *t_ptr;
typedef t_ptr_int t_int;
typedef unsigned int t_uint;
typedef double t_double;
typedef float t_float;
typedef double t_sample;

#endif
