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
