// Deferred calls of the message layer.
#include "kelo/keloDeferred.h"

#include <cstring>

#include "quenormax/guard.h"

namespace {

void qelemRun(KeLoDeferredCall *call)
{
  maxKelo_runDeferredCall(call);
}

// Walks the links themselves, so the first node needs no special case. A call made without a list
// has nothing to leave.
void unlink(KeLoDeferredCall *call)
{
  if (!call->pending)
    return;
  for (KeLoDeferredNode **p = call->pending; *p; p = &(*p)->next)
    if ((*p)->call == call) {
      KeLoDeferredNode *node = *p;
      *p = node->next;
      sysmem_freeptr(node);
      return;
    }
}

// Does not touch the list, so callers take the call out of it first. The qelem is unset before it
// is freed, so a run still queued cannot reach freed memory.
void release(KeLoDeferredCall *call)
{
  sysmem_freeptr(call->payload);
  if (call->qelem) {
    qelem_unset(call->qelem);
    qelem_free(call->qelem);
  }
  sysmem_freeptr(call);
}

} // namespace

// Only prepares the call: the qelem is made but not set, and the arguments other than value1 and
// index1 start at zero.
KeLoDeferredCall *maxKelo_newDeferredCall(void *object, KeLoDeferredNode **pending,
                                          KeLoDeferredFn fn, int64_t value)
{
  KeLoDeferredCall *call =
      reinterpret_cast<KeLoDeferredCall *>(sysmem_newptrclear(sizeof(KeLoDeferredCall)));
  KeLoDeferredNode *node =
      reinterpret_cast<KeLoDeferredNode *>(sysmem_newptrclear(sizeof(KeLoDeferredNode)));
  if (!call || !node) {
    sysmem_freeptr(call);
    sysmem_freeptr(node);
    return nullptr;
  }
  call->fn = fn;
  call->object = object;
  call->pending = pending;
  call->value1 = value;
  call->index1 = -1;
  call->qelem =
      qelem_new(call, reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(&qelemRun)));
  if (!call->qelem) {
    sysmem_freeptr(call);
    sysmem_freeptr(node);
    return nullptr;
  }
  node->call = call;
  if (pending) {
    node->next = *pending;
    *pending = node;
  } else {
    sysmem_freeptr(node);
  }
  return call;
}

// The call is gone afterwards, so a caller must not use the pointer again.
void maxKelo_runDeferredCall(KeLoDeferredCall *call)
{
  if (!call)
    return;
  // An exception in the call is posted; the call is released all the same.
  if (call->fn)
    quenormax::Guarded(nullptr, "kelo", [call] {
      call->fn(call->object, call->index1, call->index2, call->value1, call->value2, call->extra[0],
               call->extra[1], call->value32, call->payload, call->extra[2]);
    });
  unlink(call);
  release(call);
}

// Drops the waiting calls without running them. Each node leaves the list before its call is
// freed, so *pending stays valid throughout.
void maxKelo_cancelDeferredCalls(KeLoDeferredNode **pending)
{
  if (!pending)
    return;
  while (KeLoDeferredNode *node = *pending) {
    *pending = node->next;
    release(node->call);
    sysmem_freeptr(node);
  }
}

void maxKelo_freeDeferredCall(KeLoDeferredCall *call)
{
  if (!call)
    return;
  unlink(call);
  release(call);
}
