// Deferred container notification: one waiting entry per container (a later
// edit replaces it), delivered by one qelem on the main thread. The entries
// are copied out under the mutex and the listeners called after unlocking, so
// that a listener may edit (and notify) again.
#include <vector>

#include "ext.h"
#include "ext_systhread.h"
#include "keloeditor/interface/ikelo_common.h"
#include "kelodata/keloContainer.h"

namespace {

struct Pending {
  KeLoContainerSt *container;
  int bufferIndex;
  int trackIndex;
  int kind;
};

struct Notifier {
  t_systhread_mutex mutex = nullptr;
  t_qelem *qelem = nullptr;
  std::vector<Pending> pending;
};

void callContainerListeners(void *);

Notifier &notifier()
{
  static Notifier *n = [] {
    Notifier *made = new Notifier;
    systhread_mutex_new(&made->mutex, 0);
    made->qelem = qelem_new(nullptr, (method)callContainerListeners);
    return made;
  }();
  return *n;
}

void callContainerListeners(void *)
{
  Notifier &n = notifier();
  std::vector<Pending> due;
  systhread_mutex_lock(n.mutex);
  due.swap(n.pending);
  systhread_mutex_unlock(n.mutex);
  for (const Pending &p : due)
    keloContainer_callListeners(p.container, p.kind, p.bufferIndex, p.trackIndex, 0, nullptr);
}

} // namespace

void callContainerListenersDeferred(KeLoContainerSt *container, int bufferIndex, int trackIndex,
                                    int kind)
{
  if (!container)
    return;
  Notifier &n = notifier();
  systhread_mutex_lock(n.mutex);
  bool replaced = false;
  for (Pending &p : n.pending)
    if (p.container == container) {
      p = {container, bufferIndex, trackIndex, kind};
      replaced = true;
    }
  if (!replaced)
    n.pending.push_back({container, bufferIndex, trackIndex, kind});
  qelem_set(n.qelem);
  systhread_mutex_unlock(n.mutex);
}

void ikelo_forget_container(KeLoContainerSt *container)
{
  Notifier &n = notifier();
  systhread_mutex_lock(n.mutex);
  for (size_t i = 0; i < n.pending.size();)
    if (n.pending[i].container == container)
      n.pending.erase(n.pending.begin() + (long)i);
    else
      ++i;
  systhread_mutex_unlock(n.mutex);
}
