// Atomic 32-bit and pointer-sized operations with full barriers.
#ifndef MAXAPI_EXT_ATOMIC_H
#define MAXAPI_EXT_ATOMIC_H

#include "ext_prefix.h"

typedef volatile t_int32 t_int32_atomic;
typedef volatile t_int64 t_int64_atomic;
typedef volatile t_uint32 t_uint32_atomic;
typedef volatile t_uint64 t_uint64_atomic;

// Each returns the new value.
#define ATOMIC_INCREMENT(pv) (__atomic_add_fetch((pv), 1, __ATOMIC_SEQ_CST))
#define ATOMIC_DECREMENT(pv) (__atomic_sub_fetch((pv), 1, __ATOMIC_SEQ_CST))
#define ATOMIC_INCREMENT_BARRIER(pv) ATOMIC_INCREMENT(pv)
#define ATOMIC_DECREMENT_BARRIER(pv) ATOMIC_DECREMENT(pv)
#define ATOMIC_INCREMENT_64(pv) ATOMIC_INCREMENT(pv)
#define ATOMIC_DECREMENT_64(pv) ATOMIC_DECREMENT(pv)

// Stores newvalue into *pv when *pv equals oldvalue; true when it did.
#define ATOMIC_COMPARE_SWAP32(oldvalue, newvalue, pv)                                              \
  (__sync_bool_compare_and_swap((pv), (oldvalue), (newvalue)))
#define ATOMIC_COMPARE_SWAP64(oldvalue, newvalue, pv)                                              \
  (__sync_bool_compare_and_swap((pv), (oldvalue), (newvalue)))

#endif
