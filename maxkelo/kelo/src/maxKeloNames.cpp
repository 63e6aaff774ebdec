// Named containers: registration in the "kelo" name space, the global symbol
// "<name>-kelo", owner, reference and connection bindings of client slots, the
// saved data of containers whose last owner left, and the clipboard.
#include "kelo/KeLo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ext_globalsymbol.h"
#include "kelocore/keloContainerCore.h"

namespace {

pthread_mutex_t globalMutex;
KeLoHashSt *savedContainers = nullptr;
int unnamedCounter = 1;

// Clients call in here holding their own mutex, and their "notify" takes it:
// so no client is called with the names lock held. The global-symbol
// notifications and the frees of containers (which notify attached clients)
// made under the lock wait in one list, in the order of the changes, until
// the thread leaves its outermost lock. One thread at a time delivers them:
// a thread that finds another delivering leaves its own to it rather than
// wait, so that no client hears of a change after one made later (an old
// container's unbinding after a new one's binding to the name). A waiting
// notification pins its container: a container whose last reference goes
// while pinned is freed when the pin goes. A free and an unbinding queue
// notes made beforehand (the object's own, and one made at its binding):
// neither allocates.
thread_local int lockDepth = 0;
KeLoNamesNote *pendingFirst = nullptr; // under globalMutex
KeLoNamesNote *pendingLast = nullptr;  // under globalMutex
bool delivering = false;               // under globalMutex
t_symbol *sBinding = nullptr, *sUnbinding = nullptr;
void deliverPending() noexcept;

struct GlobalLock {
  GlobalLock()
  {
    pthread_mutex_lock(&globalMutex);
    ++lockDepth;
  }
  ~GlobalLock()
  {
    bool outermost = --lockDepth == 0;
    pthread_mutex_unlock(&globalMutex);
    if (outermost)
      deliverPending();
  }
};

// Queued under the lock; outside every lock (the "Unlocked" entries called
// directly) delivered at once, as the calls used to be.
void queue(KeLoNamesNote *note) noexcept
{
  note->next = nullptr;
  pthread_mutex_lock(&globalMutex);
  if (pendingLast)
    pendingLast->next = note;
  else
    pendingFirst = note;
  pendingLast = note;
  pthread_mutex_unlock(&globalMutex);
  if (lockDepth == 0)
    deliverPending();
}

void queueNotification(KeLoNamesNote *note) noexcept
{
  pthread_mutex_lock(&globalMutex);
  ++note->x->namesPins;
  pthread_mutex_unlock(&globalMutex);
  queue(note);
}

void queueFree(MaxKelo *x) noexcept
{
  pthread_mutex_lock(&globalMutex);
  bool pinned = x->namesPins != 0;
  if (pinned)
    x->namesUnreferred = 1;
  pthread_mutex_unlock(&globalMutex);
  if (!pinned)
    queue(&x->freeNote);
}

void unpin(MaxKelo *x) noexcept
{
  pthread_mutex_lock(&globalMutex);
  bool freeNow = --x->namesPins == 0 && x->namesUnreferred;
  if (freeNow)
    x->namesUnreferred = 0; // its free is queued once
  pthread_mutex_unlock(&globalMutex);
  if (freeNow)
    queue(&x->freeNote);
}

void deliverPending() noexcept
{
  pthread_mutex_lock(&globalMutex);
  if (delivering) {
    pthread_mutex_unlock(&globalMutex);
    return;
  }
  delivering = true;
  while (KeLoNamesNote *note = pendingFirst) {
    pendingFirst = note->next;
    if (!pendingFirst)
      pendingLast = nullptr;
    pthread_mutex_unlock(&globalMutex);
    MaxKelo *x = note->x;
    if (note != &x->freeNote) {
      // A notification that memory does not suffice for is not told.
      try {
        if (note->msg)
          globalsymbol_notify(&x->ob, note->global->s_name, note->msg, &x->ob);
      } catch (const std::bad_alloc &) {
      }
      delete note;
      unpin(x);
    } else {
      audioBufferReference_release(&x->audioBuffers);
      object_free(x);
    }
    pthread_mutex_lock(&globalMutex);
  }
  delivering = false;
  pthread_mutex_unlock(&globalMutex);
}

bool standsForNoName(t_symbol *s)
{
  return !s || s == gensym("") || s == gensym("<unnamed>");
}

t_atom symAtom(t_symbol *s)
{
  t_atom a;
  atom_setsym(&a, s);
  return a;
}

MaxKelo *takeSaved(t_symbol *name)
{
  if (!savedContainers)
    return nullptr;
  t_atom k = symAtom(name), v;
  if (!keloHash_get(savedContainers, &k, &v) || v.a_type != A_OBJ)
    return nullptr;
  keloHash_remove(savedContainers, &k);
  return reinterpret_cast<MaxKelo *>(v.a_w.w_obj);
}

void putSaved(t_symbol *name, MaxKelo *x)
{
  t_atom k = symAtom(name), v;
  atom_setobj(&v, x);
  keloHash_insert(savedContainers, &k, &v);
}

void freeContainer(MaxKelo *x)
{
  maxKelo_unbindName(x);
  queueFree(x);
}

int dropReference(MaxKelo *x)
{
  int n = __atomic_sub_fetch(&x->refCount, 1, __ATOMIC_ACQ_REL);
  if (n == 0)
    freeContainer(x);
  return n;
}

void nameAndBind(MaxKelo *x, t_symbol *name)
{
  t_symbol *g = maxKelo_globalSymbol(name);
  // Both notes first: memory that does not suffice binds nothing.
  std::unique_ptr<KeLoNamesNote> binding(new KeLoNamesNote{x, g, sBinding, nullptr});
  if (!x->unbindNote)
    x->unbindNote = new KeLoNamesNote{x, g, sUnbinding, nullptr};
  x->name = name;
  x->registration = object_register(gensym("kelo"), name, x);
  g->s_thing = &x->ob;
  queueNotification(binding.release());
}

} // namespace

void maxKelo_initNames(void)
{
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&globalMutex, &attr);
  savedContainers = keloHash_new(2);
  sBinding = gensym("globalsymbol_binding");
  sUnbinding = gensym("globalsymbol_unbinding");
}

t_symbol *maxKelo_globalSymbol(t_symbol *name)
{
  char text[256];
  snprintf(text, sizeof(text), "%s-kelo", name ? name->s_name : "");
  return gensym(text);
}

MaxKelo *maxKelo_findNamed(t_symbol *name)
{
  if (!name)
    return nullptr;
  t_object *o = maxKelo_globalSymbol(name)->s_thing;
  // A live object of the class only: freed or foreign objects count as none.
  if (!o || !object_isvalid(o) || object_classname(o) != gensym("KeLo"))
    return nullptr;
  return reinterpret_cast<MaxKelo *>(o);
}

MaxKelo *maxKelo_createNamed(t_symbol *name)
{
  MaxKelo *x =
      static_cast<MaxKelo *>(object_new_typed(gensym("nobox"), gensym("KeLo"), 0, nullptr));
  if (!x)
    return nullptr;
  maxKelo_unbindName(x);
  if (name)
    nameAndBind(x, name);
  maxKelo_followAudioBuffers(x, true, name);
  return x;
}

void maxKelo_setNameUnlocked(MaxKelo *x, t_symbol *name)
{
  maxKelo_unbindName(x);
  if (name)
    nameAndBind(x, name);
}

void maxKelo_unbindName(MaxKelo *x)
{
  if (!x || !x->name)
    return;
  maxKelo_removeAllPredefTracks(x);
  if (x->registration)
    object_unregister(x);
  // The global symbol exists since the binding: finding it allocates nothing.
  t_symbol *g = maxKelo_globalSymbol(x->name);
  x->name = nullptr;
  x->registration = nullptr;
  KeLoNamesNote *note = x->unbindNote;
  x->unbindNote = nullptr;
  if (g->s_thing == &x->ob) {
    g->s_thing = nullptr;
    if (note) {
      note->global = g;
      queueNotification(note);
      note = nullptr;
    }
  }
  delete note;
}

int maxKelo_releaseUnlocked(MaxKelo *x)
{
  return dropReference(x);
}

int maxKelo_bindOwner(MaxKelo **slot, MaxKelo **previous, t_symbol **namePtr, t_object *client,
                      int owner, int create)
{
  MaxKelo *r = *slot;
  if (previous)
    *previous = r;
  MaxKelo *s = nullptr;
  MaxKelo *saved = nullptr;
  if (namePtr) {
    t_symbol *p = standsForNoName(*namePtr) ? nullptr : *namePtr;
    if (create && p == gensym("unnamed")) {
      t_symbol *candidate = p;
      while (maxKelo_findNamed(candidate)) {
        char text[256];
        snprintf(text, sizeof(text), "unnamed-%d", unnamedCounter++);
        candidate = gensym(text);
      }
      s = maxKelo_createNamed(candidate);
      if (!s) {
        object_error(client, "cannot create KeLo container '%s'", candidate->s_name);
        return 0;
      }
      *namePtr = candidate;
    } else if (!p) {
      if (!create)
        return 0;
      s = maxKelo_createNamed(nullptr);
      if (!s) {
        object_error(client, "cannot create KeLo container");
        return 0;
      }
    } else {
      if (r && r->name == p) {
        s = r;
      } else {
        s = maxKelo_findNamed(p);
        saved = takeSaved(p);
        if (!s) {
          if (!create) {
            if (saved)
              putSaved(p, saved);
            return 0;
          }
          s = maxKelo_createNamed(p);
          if (!s) {
            // Nothing could be made: the object reports and the slot stays.
            if (saved)
              putSaved(p, saved);
            object_error(client, "cannot create KeLo container '%s'", p->s_name);
            return 0;
          }
        }
      }
    }
  }
  if (!s && !create)
    return 0;
  if (r == s) {
    if (saved && saved != s)
      putSaved(saved->name, saved);
    else if (saved)
      dropReference(saved);
    return 1;
  }
  if (r) {
    if (owner && r->refCount == 1 && r->container.numTracks > 0 && namePtr) {
      if (r->name) {
        if (client)
          object_warn(client, "saved data of unreferred KeLo container '%s'", r->name->s_name);
      } else {
        char text[256];
        snprintf(text, sizeof(text), "unnamed-garbage-%d", (int)systimer_gettime());
        maxKelo_setNameUnlocked(r, gensym(text));
        audioBufferReference_release(&r->audioBuffers);
        if (client)
          object_warn(client, "saved data of unreferred KeLo container under '%s'", text);
      }
      putSaved(r->name, r);
    } else if (dropReference(r) == 0 && previous) {
      *previous = nullptr;
    }
  }
  if (s) {
    __atomic_add_fetch(&s->refCount, 1, __ATOMIC_ACQ_REL);
    if (saved == s) {
      char found[256];
      snprintf(found, sizeof(found), "%s", s->name ? s->name->s_name : "");
      if (strncmp(found, "unnamed-garbage-", 16) == 0) {
        maxKelo_unbindName(s);
        audioBufferReference_release(&s->audioBuffers);
        if (client)
          object_post(client, "recovered data of unreferred KeLo container '%s'", found);
      } else if (client) {
        object_post(client, "recovered unreferred KeLo container data from '%s'", found);
      }
      dropReference(s);
    } else if (saved) {
      // A saved entry of another object under the name: keep it saved.
      putSaved(saved->name, saved);
    }
  }
  *slot = s;
  return 1;
}

int maxKelo_xRefOwn(MaxKelo **slot, t_object *client, t_symbol **name)
{
  if (!slot)
    return -1;
  GlobalLock lock;
  if (*slot && client)
    object_detach_byptr(client, *slot);
  maxKelo_bindOwner(slot, nullptr, name, client, 1, 1);
  if (*slot && client)
    object_attach_byptr(client, *slot);
  return 0;
}

int maxKelo_bindReference(MaxKelo **slot, t_object *client, t_symbol *name)
{
  if (!slot)
    return -1;
  GlobalLock lock;
  if (MaxKelo *old = *slot) {
    if (client && object_isvalid(old)) {
      object_detach_byptr(client, old);
      if (old->name)
        globalsymbol_dereference(client, maxKelo_globalSymbol(old->name)->s_name, "KeLo");
    }
    *slot = nullptr;
  }
  MaxKelo *s = nullptr;
  if (name && client) {
    s = static_cast<MaxKelo *>(
        globalsymbol_reference(client, maxKelo_globalSymbol(name)->s_name, "KeLo"));
    if (s)
      object_attach_byptr(client, s);
  } else if (name) {
    s = maxKelo_findNamed(name);
  }
  *slot = s;
  return 0;
}

int maxKelo_xRefSet(MaxKelo **slot, t_object *client, t_symbol *name)
{
  return maxKelo_bindReference(slot, client, name);
}

void maxKelo_connect(MaxKelo **slot, t_object *client, t_symbol *name)
{
  if (*slot && client)
    object_detach_byptr(client, *slot);
  *slot = nullptr;
  if (name) {
    MaxKelo *s = maxKelo_findNamed(name);
    if (s && client)
      object_attach_byptr(client, s);
    *slot = s;
  }
}

int maxKelo_xRefConnect(MaxKelo **slot, t_object *client, t_symbol *name)
{
  if (!slot)
    return -1;
  GlobalLock lock;
  maxKelo_connect(slot, client, name);
  return 0;
}

// ---- library entries

MaxKelo *maxKelo_newNamed(t_symbol *name)
{
  GlobalLock lock;
  return maxKelo_createNamed(name);
}

void maxKelo_retain(MaxKelo *x)
{
  if (x)
    __atomic_add_fetch(&x->refCount, 1, __ATOMIC_ACQ_REL);
}

void maxKelo_release(MaxKelo *x)
{
  if (!x)
    return;
  GlobalLock lock;
  dropReference(x);
}

void maxKelo_setName(MaxKelo *x, t_symbol *name)
{
  if (!x)
    return;
  GlobalLock lock;
  maxKelo_setNameUnlocked(x, name);
  maxKelo_followAudioBuffers(x, true, name);
}

MaxKelo *maxKelo_findNamedLocked(t_symbol *name)
{
  if (!name)
    return nullptr;
  GlobalLock lock;
  return maxKelo_findNamed(name);
}

int maxKelo_refer(MaxKelo **slot, MaxKelo **previous, t_symbol **name, t_object *client, int owner)
{
  if (!slot)
    return 0;
  GlobalLock lock;
  return maxKelo_bindOwner(slot, previous, name, client, owner, 0);
}

int maxKelo_referGlobal(MaxKelo **slot, t_object *client, t_symbol *name)
{
  return maxKelo_bindReference(slot, client, name);
}

// ---- clipboard

namespace {

KeLoContainerSt clipboard;
pthread_mutex_t clipboardMutex;
double clipboardDuration = 0.0;
int clipboardReplaced = 1;
int clipboardState = 1;
int clipboardFilled = 0;

} // namespace

void maxKelo_initClipboard(void)
{
  keloContainer_init(&clipboard);
  clipboardDuration = 0.0;
  clipboardReplaced = 1;
  clipboardState = 1;
  clipboardFilled = 0;
  pthread_mutex_init(&clipboardMutex, nullptr);
}

KeLoContainerSt *maxKelo_lockClipboard(void)
{
  pthread_mutex_lock(&clipboardMutex);
  return &clipboard;
}

void maxKelo_unlockClipboard(void)
{
  pthread_mutex_unlock(&clipboardMutex);
}

void maxKelo_setClipboardDuration(double ms)
{
  clipboardDuration = ms;
}

double maxKelo_getClipboardDuration(void)
{
  return clipboardDuration;
}

void maxKelo_setClipboardReplaced(int flag)
{
  clipboardReplaced = flag;
}

int maxKelo_getClipboardReplaced(void)
{
  return clipboardReplaced;
}

void maxKelo_setClipboardState(int state)
{
  clipboardState = state;
}

int maxKelo_getClipboardState(void)
{
  return clipboardState;
}

void maxKelo_setClipboardFilled(int flag)
{
  clipboardFilled = flag;
}

int maxKelo_getClipboardFilled(void)
{
  return clipboardFilled;
}

void maxKelo_freeClipboard(void)
{
  keloContainer_clear(&clipboard);
  pthread_mutex_destroy(&clipboardMutex);
}
