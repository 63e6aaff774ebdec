// Deferred calls of the container's message layer: a record holding a
// function, the object it is called for and its arguments, run once on the
// main thread by its qelem and kept meanwhile in the owner's list of pending
// calls. Scheduling, running and cancelling happen on the main thread.
#pragma once

#include <stdint.h>

#include "ext.h"

typedef void (*KeLoDeferredFn)(void *object, int index1, int index2, int64_t value1, int64_t value2,
                               int extra1, int extra2, int value32, void *payload, int extra3);

struct _keloDeferredNode;

typedef struct _keloDeferredCall {
  KeLoDeferredFn fn;
  void *object;
  struct _keloDeferredNode **pending; // head of the owner's list
  int64_t value1;
  int value32;
  void *payload; // Max memory, freed with the record; none by default
  t_qelem *qelem;
  int index1; // -1 at creation
  int index2;
  int64_t value2;
  int extra[3];
} KeLoDeferredCall;

typedef struct _keloDeferredNode {
  KeLoDeferredCall *call;
  struct _keloDeferredNode *next;
} KeLoDeferredNode;

// A new record (not yet set) in the pending list; none without memory.
KeLoDeferredCall *maxKelo_newDeferredCall(void *object, KeLoDeferredNode **pending,
                                          KeLoDeferredFn fn, int64_t value);
// The qelem function: calls the function, then frees the record.
void maxKelo_runDeferredCall(KeLoDeferredCall *call);
// Frees every pending record without calling it; the list is left empty.
void maxKelo_cancelDeferredCalls(KeLoDeferredNode **pending);
// Frees one record (and its node) without calling it.
void maxKelo_freeDeferredCall(KeLoDeferredCall *call);

// Fills the record with the outcome of a read or write (index1 buffer,
// index2 track, value1 message symbol, value2 file symbol, extra audio flag,
// resample and result, value32 the atom count, the atoms copied as payload)
// and sets its qelem. A record without function is left alone; one filled
// again before it ran keeps only the last outcome.
void maxKelo_reportCompletion(KeLoDeferredCall *call, int buffer, int track, t_symbol *msg,
                              t_symbol *file, int flag, int resample, long count,
                              const t_atom *atoms, int result);
// Takes a first atom that is an object off the atoms: the record (object
// atoms come only from C code: the caller vouches for it), or none.
KeLoDeferredCall *maxKelo_takeDeferredCall(long *argc, t_atom **argv);
