// Audio-buffer references: one shared array of buffer references per name
// (class "AudioBufferArrayClass"), whose buffer-reference objects (class
// "BufferRefClass") receive the buffer~ notifications and hand them to the
// listeners of the name.
#include "kelo/audioBufferReference.h"

#include <pthread.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <new>

#include "ext_buffer.h"

// Binds a name to buffer~ objects and tells listeners when they change. Setting a name on a
// reference finds or makes the one array of that name in the registry, raises its use count and
// links a listener node into it. The array holds a main buffer reference for the bare name and
// numbered members for name.1, name.2 and so on; a lookup tries the main one first. The registry
// lock covers the name map and use counts, the array lock the listeners and members. Releasing the
// last reference to a name frees its array.
struct _bufferRef;

namespace {

struct ListenerNode {
  void *owner;
  AudioBufferListenerFn callback;
  // Points into the listening AudioBufferReference, so a new index takes effect without relinking
  // the node. That reference must stay at its address while it is bound.
  int *currentIndex;
  ListenerNode *next;
};

} // namespace

typedef struct _audioBufferArray {
  t_object ob;
  t_symbol *name;
  struct _bufferRef *main;
  struct _bufferRef **members;
  int numMembers;
  int capacity;
  ListenerNode *listeners;
  pthread_rwlock_t lock; // listener list and member list
  // One per bound AudioBufferReference. Raised and lowered under the registry's write lock, so an
  // array found in the map cannot reach zero before its new user is counted.
  int useCount;          // atomic
} AudioBufferArray;

typedef struct _bufferRef {
  t_object ob;
  AudioBufferArray *array;
  t_buffer_ref *ref;
  int memberIndex; // -1 for the reference to the name itself
} BufferRef;

namespace {

template <typename F> method asMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

struct Registry {
  pthread_rwlock_t lock;
  std::map<t_symbol *, AudioBufferArray *> arrays;
  t_object *emptyBuffer;
};

t_class *arrayClass();
t_class *refClass();

void *arrayNew()
{
  AudioBufferArray *a = static_cast<AudioBufferArray *>(object_alloc(arrayClass()));
  if (!a)
    return nullptr;
  a->name = nullptr;
  a->main = nullptr;
  a->members = nullptr;
  a->numMembers = a->capacity = 0;
  a->listeners = nullptr;
  a->useCount = 0;
  pthread_rwlock_init(&a->lock, nullptr);
  return a;
}

void arrayFree(AudioBufferArray *a)
{
  pthread_rwlock_destroy(&a->lock);
}

void *refNew()
{
  BufferRef *r = static_cast<BufferRef *>(object_alloc(refClass()));
  if (!r)
    return nullptr;
  r->array = nullptr;
  r->ref = nullptr;
  r->memberIndex = 0;
  return r;
}

void refFree(BufferRef *) {}

// With onlyIndex, a listener is called only if its current index equals index: a change to member
// 2 reaches a listener that last asked for buffer 2 and passes over one at 0. Callbacks run under
// the read lock, so they must not release a reference to this array or resize it: both wait for
// the write lock.
void callListeners(AudioBufferArray *a, int kind, bool onlyIndex, int index)
{
  // Released also when a listener throws: a removal waits for it.
  struct ReadHold {
    pthread_rwlock_t *lock;
    explicit ReadHold(pthread_rwlock_t *l) : lock(l) { pthread_rwlock_rdlock(lock); }
    ReadHold(const ReadHold &) = delete;
    ReadHold &operator=(const ReadHold &) = delete;
    ~ReadHold() { pthread_rwlock_unlock(lock); }
  } hold(&a->lock);
  for (ListenerNode *n = a->listeners; n; n = n->next)
    if (!onlyIndex || *n->currentIndex == index)
      n->callback(n->owner, kind);
}

t_max_err refNotify(BufferRef *o, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  static t_symbol *sModified = gensym("buffer_modified");
  static t_symbol *sBinding = gensym("globalsymbol_binding");
  // Comes first, so that the buffer reference is up to date when a listener looks the buffer up.
  t_max_err result = buffer_ref_notify(o->ref, s, msg, sender, data);
  AudioBufferArray *a = o->array;
  if (!a)
    return result;
  // A modified member concerns just the listeners at its index. A modified main buffer (index -1)
  // concerns all of them, because it serves every index. Other messages count as a change only
  // when buffer_ref_notify reports no error.
  if (msg == sModified)
    callListeners(a, AUDIOBUFFER_MODIFIED, o->memberIndex >= 0, o->memberIndex);
  else if (msg == sBinding)
    callListeners(a, AUDIOBUFFER_BOUND, false, 0);
  else if (result == MAX_ERR_NONE)
    callListeners(a, AUDIOBUFFER_CHANGED, false, 0);
  return result;
}

t_class *findOrMakeClass(const char *name, method mnew, method mfree, long size, bool notify)
{
  // A class already registered under this name is reused, not registered a second time.
  t_class *c = class_findbyname(gensym("nobox"), gensym(name));
  if (c)
    return c;
  c = class_new(name, mnew, mfree, size, nullptr, 0);
  if (notify)
    class_addmethod(c, asMethod(&refNotify), "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  return c;
}

t_class *arrayClass()
{
  static t_class *c = findOrMakeClass("AudioBufferArrayClass", asMethod(&arrayNew),
                                      asMethod(&arrayFree), sizeof(AudioBufferArray), false);
  return c;
}

t_class *refClass()
{
  static t_class *c = findOrMakeClass("BufferRefClass", asMethod(&refNew), asMethod(&refFree),
                                      sizeof(BufferRef), true);
  return c;
}

// Returns null when the object or its buffer_ref cannot be made, and rethrows after freeing the
// object; either way the caller has nothing to free.
BufferRef *bufferRefCreate(AudioBufferArray *a, t_symbol *name, int memberIndex)
{
  BufferRef *r = static_cast<BufferRef *>(refNew());
  if (!r)
    return nullptr;
  r->array = a;
  r->memberIndex = memberIndex;
  try {
    r->ref = buffer_ref_new(&r->ob, name);
  } catch (...) {
    object_free(r);
    throw;
  }
  if (!r->ref) {
    object_free(r);
    return nullptr;
  }
  return r;
}

void bufferRefFree(BufferRef *r)
{
  if (!r)
    return;
  if (r->ref)
    object_free(r->ref);
  object_free(r);
}

// The members from n up freed; none left (n 0) frees their list.
void dropMembersFrom(AudioBufferArray *a, int n)
{
  for (int i = n; i < a->numMembers; ++i) {
    bufferRefFree(a->members[i]);
    a->members[i] = nullptr;
  }
  if (n < a->numMembers)
    a->numMembers = n;
  // Capacity must fall to 0 with the list, or the next grow would skip the allocation and write
  // through null.
  if (n == 0) {
    sysmem_freeptr(a->members);
    a->members = nullptr;
    a->capacity = 0;
  }
}

// Member changes run under the array's write lock, so that a notification
// walking the listeners or a lookup never sees a member being freed. False
// when memory did not suffice for the members: the count stays as it was.
bool setNumMembersLocked(AudioBufferArray *a, int n)
{
  if (n < 0)
    n = 0;
  if (n == a->numMembers)
    return true;
  if (n > a->capacity) {
    // doubling: growing one member at a time costs amortised constant time
    long long capacity = a->capacity > 0 ? a->capacity : 16;
    // Asking for 40 members from an empty list gives 16, 32, 64. Past the int range the exact
    // count is used.
    while (capacity < n)
      capacity *= 2;
    if (capacity > 0x7fffffff)
      capacity = n;
    BufferRef **m = reinterpret_cast<BufferRef **>(
        sysmem_resizeptrclear(a->members, (t_ptr_size)capacity * sizeof(BufferRef *)));
    if (!m)
      return false; // the members stay as they were
    if (!a->members)
      for (int i = 0; i < capacity; ++i)
        m[i] = nullptr;
    for (int i = a->capacity; i < capacity; ++i)
      m[i] = nullptr;
    a->members = m;
    a->capacity = (int)capacity;
  }
  const int before = a->numMembers;
  if (n < before) {
    dropMembersFrom(a, n);
    return true;
  }
  // Each member counted once made: a grow that runs out of memory frees
  // those it made.
  try {
    for (int i = before; i < n; ++i) {
      char name[1024];
      // Buffer names count from 1, indices from 0: index 0 of "drums" refers to "drums.1".
      snprintf(name, sizeof(name), "%s.%d", a->name->s_name, i + 1);
      BufferRef *r = bufferRefCreate(a, gensym(name), i);
      if (!r)
        throw std::bad_alloc();
      a->members[i] = r;
      a->numMembers = i + 1;
    }
  } catch (const std::bad_alloc &) {
    dropMembersFrom(a, before);
    return false;
  }
  return true;
}

// An array lock held for writing in a scope.
struct WriteHold {
  pthread_rwlock_t *lock;
  explicit WriteHold(pthread_rwlock_t *l) : lock(l) { pthread_rwlock_wrlock(lock); }
  WriteHold(const WriteHold &) = delete;
  WriteHold &operator=(const WriteHold &) = delete;
  ~WriteHold() { pthread_rwlock_unlock(lock); }
};

bool audioBufferArray_setNumMembers(AudioBufferArray *a, int n)
{
  WriteHold hold(&a->lock);
  return setNumMembersLocked(a, n);
}

t_object *bufferOf(BufferRef *r)
{
  return r && r->ref ? buffer_ref_getobject(r->ref) : nullptr;
}

} // namespace

static Registry &audioBufferArray_getRegistry()
{
  // Made on first use and never deleted, so references released late in shutdown still find it.
  static Registry *r = [] {
    Registry *n = new Registry;
    pthread_rwlock_init(&n->lock, nullptr);
    n->emptyBuffer =
        static_cast<t_object *>(object_new_typed(gensym("box"), gensym("buffer~"), 0, nullptr));
    return n;
  }();
  return *r;
}

void audioBufferReference_init(AudioBufferReference *r, void *owner, AudioBufferListenerFn callback)
{
  r->name = nullptr;
  r->owner = owner;
  r->callback = callback;
  r->array = nullptr;
  // -1 matches no member, so modified members are not reported until getBuffer has chosen an
  // index.
  r->currentIndex = -1;
}

namespace {

// The array of a name, made and registered when there is none, under the
// registry's write lock; none when memory does not suffice.
AudioBufferArray *arrayOfName(Registry &reg, t_symbol *name) noexcept
{
  auto it = reg.arrays.find(name);
  if (it != reg.arrays.end())
    return it->second;
  AudioBufferArray *a = nullptr;
  try {
    a = static_cast<AudioBufferArray *>(arrayNew());
    if (!a)
      return nullptr;
    a->name = name;
    a->main = bufferRefCreate(a, name, -1);
    if (a->main) {
      reg.arrays[name] = a;
      return a;
    }
  } catch (const std::bad_alloc &) {
  }
  if (a) {
    bufferRefFree(a->main);
    object_free(a);
  }
  return nullptr;
}

} // namespace

// Returns 1 when bound, or when a null name unbinds, and 0 when memory runs out. The old name is
// given up first, so a failure leaves the reference unbound, not on its old name.
int audioBufferReference_setName(AudioBufferReference *r, t_symbol *name)
{
  if (!name) {
    audioBufferReference_release(r);
    return 1;
  }
  if (name == r->name && r->array)
    return 1;
  if (r->array)
    audioBufferReference_release(r);
  Registry &reg = audioBufferArray_getRegistry();
  // Allocated before the array is taken, so that failing here leaves no use count to give back.
  ListenerNode *node = reinterpret_cast<ListenerNode *>(sysmem_newptr(sizeof(ListenerNode)));
  if (!node)
    return 0;
  AudioBufferArray *a;
  {
    WriteHold hold(&reg.lock);
    a = arrayOfName(reg, name);
    if (a)
      __atomic_add_fetch(&a->useCount, 1, __ATOMIC_ACQ_REL);
  }
  if (!a) {
    sysmem_freeptr(node); // stays unbound
    return 0;
  }
  r->array = a;
  r->name = name;
  node->owner = r->owner;
  node->callback = r->callback;
  node->currentIndex = &r->currentIndex;
  WriteHold hold(&a->lock);
  node->next = a->listeners;
  a->listeners = node;
  return 1;
}

void audioBufferReference_release(AudioBufferReference *r)
{
  r->name = nullptr;
  AudioBufferArray *a = r->array;
  if (!a)
    return;
  // Waits for callbacks in progress: once this lock is held, none can still be running for the
  // owner.
  pthread_rwlock_wrlock(&a->lock);
  for (ListenerNode **p = &a->listeners; *p;) {
    if ((*p)->owner == r->owner) {
      ListenerNode *dead = *p;
      *p = dead->next;
      sysmem_freeptr(dead);
    } else {
      p = &(*p)->next;
    }
  }
  pthread_rwlock_unlock(&a->lock);
  Registry &reg = audioBufferArray_getRegistry();
  pthread_rwlock_wrlock(&reg.lock);
  // The last user takes the name out of the map while the registry is locked. From then on setName
  // makes a new array and this one cannot be found, so the freeing runs without the registry lock.
  if (__atomic_sub_fetch(&a->useCount, 1, __ATOMIC_ACQ_REL) == 0) {
    reg.arrays.erase(a->name);
    pthread_rwlock_unlock(&reg.lock);
    bufferRefFree(a->main);
    a->main = nullptr;
    // Takes and drops the array lock, so it must come before object_free, which destroys that
    // lock.
    audioBufferArray_setNumMembers(a, 0);
    object_free(a);
  } else {
    pthread_rwlock_unlock(&reg.lock);
  }
  r->array = nullptr;
  r->currentIndex = -1;
}

void audioBufferReference_free(AudioBufferReference *r)
{
  audioBufferReference_release(r);
}

// An unbound reference has nothing to resize and reports success. The count belongs to the array,
// so it changes for all references to the same name.
int audioBufferReference_setNumBuffers(AudioBufferReference *r, int count)
{
  return !r->array || audioBufferArray_setNumMembers(r->array, count) ? 1 : 0;
}

int audioBufferReference_getNumBuffers(AudioBufferReference *r)
{
  return r->array ? r->array->numMembers : 1;
}

static t_object *lookup(AudioBufferReference *r, int index)
{
  AudioBufferArray *a = r->array;
  if (!a)
    return nullptr;
  // A buffer~ that bears the bare name answers for every index, even -1 or one beyond the members.
  if (t_object *b = bufferOf(a->main))
    return b;
  t_object *result = nullptr;
  pthread_rwlock_rdlock(&a->lock);
  if (index >= 0 && index < a->numMembers) {
    result = bufferOf(a->members[index]);
    // A missing member with an existing sibling gives the empty buffer, while a name with no
    // buffer behind it gives null.
    if (!result) {
      for (int i = 0; i < a->numMembers; ++i)
        if (a->members[i] && buffer_ref_exists(a->members[i]->ref)) {
          result = audioBufferArray_getRegistry().emptyBuffer;
          break;
        }
    }
  }
  pthread_rwlock_unlock(&a->lock);
  return result;
}

t_object *audioBufferReference_getBuffer(AudioBufferReference *r, int index)
{
  // Also steers notifications: from now on modified members are reported for this index.
  r->currentIndex = index;
  return lookup(r, index);
}

t_object *audioBufferReference_getCurrentBuffer(AudioBufferReference *r)
{
  return lookup(r, r->currentIndex);
}

int audioBufferReference_isEmptyBuffer(void *, t_object *object)
{
  return !object || object == audioBufferArray_getRegistry().emptyBuffer;
}

int audioBufferReference_isPolybuffer(void *holder)
{
  if (!holder)
    return 0;
  // The holder is read as an array of pointers whose second entry is the object; its validity is
  // checked before its class name is read.
  t_object *o = static_cast<t_object **>(holder)[1];
  if (!o || !object_isvalid(o))
    return 0;
  t_symbol *c = object_classname(o);
  return c == gensym("polybuffer~") || c == gensym("polybuffer");
}
