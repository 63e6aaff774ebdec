// Deferred container notification: one waiting entry per container (a later
// edit replaces it), delivered by one qelem on the main thread. A run takes
// the waiting entries and delivers them one by one, each taken out under the
// mutex and its listeners called after unlocking: a listener may edit (and
// notify) again, or free a container whose entry is still due in the run.
#include <initializer_list>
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
  std::vector<Pending> pending; // waiting for the next run
  std::vector<Pending> due;     // taken by the running delivery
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
  systhread_mutex_lock(n.mutex);
  n.due.insert(n.due.end(), n.pending.begin(), n.pending.end());
  n.pending.clear();
  while (!n.due.empty()) {
    Pending p = n.due.front();
    n.due.erase(n.due.begin());
    systhread_mutex_unlock(n.mutex);
    keloContainer_callListeners(p.container, p.kind, p.bufferIndex, p.trackIndex, 0, nullptr);
    systhread_mutex_lock(n.mutex);
  }
  systhread_mutex_unlock(n.mutex);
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
  for (std::vector<Pending> *v : {&n.pending, &n.due})
    for (size_t i = 0; i < v->size();)
      if ((*v)[i].container == container)
        v->erase(v->begin() + (long)i);
      else
        ++i;
  systhread_mutex_unlock(n.mutex);
}
