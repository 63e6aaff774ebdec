/*
 * Stores a directed graph on two tracks, one whose elements are nodes and one whose elements are
 * connections, joined by partner pointers that refer to each other. Track handlers keep the
 * structs in step as frames are inserted, removed, copied or read from text; messages and the
 * keloGraph_* functions edit the same structs. A node heads two linked lists, outgoing and
 * incoming, threaded through the connections. Adding or removing a link goes through the
 * connection track, whose resize handler runs again under locks the thread already holds. Node
 * data is locked before connection data, and frame indices are rebuilt lazily after changes.
 */
#include "kelocore/keloGraph.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ext_obex.h"
#include "kelodata/keloContainer.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloUserTypes.h"

// Both ids are -1 until registration succeeds. graphData refuses a negative type, so no track
// counts as a graph before then.
int keloNonNumericGraphNodeType = -1;
int keloNonNumericGraphConnectionType = -1;

namespace {

// Interned once in keloGraph_registerTypes, so that a message selector can be compared by pointer.
t_symbol *sLabel = nullptr;
t_symbol *sConnect = nullptr;
t_symbol *sDisconnect = nullptr;
t_symbol *sBind = nullptr;

// ---- locks held by this thread ----
//
// A thread records every graph lock it takes; a lock it holds already is used
// as it is instead of being taken again.

struct HeldLock {
  KeLoGraphData *data;
  KeLoGraphData *group; // the node data of a keloGraph_lock* call, or null for a scoped guard
};

const int kMaxHeld = 16;
// Entries 0 to tlsHeldCount - 1 are live, in the order the locks were taken. Being per thread, the
// list needs no lock of its own.
thread_local HeldLock tlsHeld[kMaxHeld];
thread_local int tlsHeldCount = 0;

bool isHeld(const KeLoGraphData *d)
{
  for (int i = 0; i < tlsHeldCount; ++i)
    if (tlsHeld[i].data == d)
      return true;
  return false;
}

// Takes the lock unless this thread holds it; true when it was taken.
bool take(KeLoGraphData *d, bool exclusive, KeLoGraphData *group)
{
  if (!d || isHeld(d) || tlsHeldCount >= kMaxHeld)
    return false;
  if (exclusive)
    pthread_rwlock_wrlock(&d->lock);
  else
    pthread_rwlock_rdlock(&d->lock);
  // Recorded only once the lock is really owned, so an entry always stands for a lock that drop
  // may release.
  tlsHeld[tlsHeldCount++] = {d, group};
  return true;
}

void drop(KeLoGraphData *d)
{
  for (int i = tlsHeldCount - 1; i >= 0; --i) {
    if (tlsHeld[i].data != d)
      continue;
    // Closes the gap so that the remaining entries keep their order of acquisition.
    for (int k = i; k + 1 < tlsHeldCount; ++k)
      tlsHeld[k] = tlsHeld[k + 1];
    --tlsHeldCount;
    pthread_rwlock_unlock(&d->lock);
    return;
  }
}

inline KeLoGraphData *partnerOf(const KeLoGraphData *d)
{
  // Pairs with the release store in setPartner, because lockPair has to read the partner before it
  // holds either lock.
  return d ? __atomic_load_n(&d->partner, __ATOMIC_ACQUIRE) : nullptr;
}

inline void setPartner(KeLoGraphData *d, KeLoGraphData *p)
{
  __atomic_store_n(&d->partner, p, __ATOMIC_RELEASE);
}

// Scoped locks of a handler or message: the node data first, then the
// connection data; releases only what it took.
class Guard {
public:
  ~Guard()
  {
    for (int i = count_ - 1; i >= 0; --i)
      drop(taken_[i]);
  }
  void lock(KeLoGraphData *d, bool exclusive)
  {
    // The null group keeps keloGraph_unlock from releasing a guard's lock. A lock that an outer
    // caller holds is not recorded in taken_, so this guard leaves it alone.
    if (count_ < 2 && take(d, exclusive, nullptr))
      taken_[count_++] = d;
  }
  void releaseAll()
  {
    for (int i = count_ - 1; i >= 0; --i)
      drop(taken_[i]);
    count_ = 0;
  }
  // Locks the data and its partner in the order node, connection.
  void lockPair(KeLoGraphData *d, bool exclusive)
  {
    // The partner decides which lock comes first, so it must be read before anything is locked and
    // can change in between. Reading it again under the locks shows whether the right pair was
    // taken; if not, all is released and the loop starts over.
    for (;;) {
      KeLoGraphData *p = partnerOf(d);
      KeLoGraphData *node = d->isNode ? d : p;
      KeLoGraphData *conn = d->isNode ? p : d;
      if (node)
        lock(node, exclusive);
      if (conn)
        lock(conn, exclusive);
      if (partnerOf(d) == p)
        return;
      releaseAll(); // bound or unbound meanwhile: once more
    }
  }

private:
  KeLoGraphData *taken_[2] = {nullptr, nullptr};
  int count_ = 0;
};

// ---- elements and indices ----

inline int elementCount(const KeLoGraphData *d)
{
  return d->isNode ? d->nodeCount : d->connectionCount;
}

// Returns null for null data, an index outside the element count or a track without elements.
// Callers can therefore pass indices from messages or text unchecked, including the -1 of an unset
// endpoint.
inline void *elementAt(const KeLoGraphData *d, int i)
{
  if (!d || i < 0 || i >= elementCount(d) || !d->track->nonNumerics)
    return nullptr;
  return d->track->nonNumerics[i];
}

// The cast does not look at isNode, so the caller must pass node data here and connection data to
// connAt.
inline KeLoGraphNode *nodeAt(const KeLoGraphData *n, int i)
{
  return static_cast<KeLoGraphNode *>(elementAt(n, i));
}

inline KeLoGraphConnection *connAt(const KeLoGraphData *k, int i)
{
  return static_cast<KeLoGraphConnection *>(elementAt(k, i));
}

inline void markStale(KeLoGraphData *d)
{
  // Only clears a flag; the next lookup rebuilds the index. A run of edits without lookups in
  // between thus costs a single rebuild.
  __atomic_store_n(&d->elementIndexValid, 0, __ATOMIC_RELEASE);
}
inline void markEndpointsStale(KeLoGraphData *k)
{
  // Null is accepted because an unbound node track has no partner to mark.
  if (k)
    __atomic_store_n(&k->endpointIndicesValid, 0, __ATOMIC_RELEASE);
}

// Serialises the rebuilds of the element index, which readers under a shared lock also run.
pthread_mutex_t indexMutex = PTHREAD_MUTEX_INITIALIZER;

// Maps an element pointer to its frame index and needs indexMutex held. A stale table is refilled
// in one pass over the elements, after which lookups are plain hash reads.
int indexOfLocked(KeLoGraphData *d, const void *e)
{
  if (!__atomic_load_n(&d->elementIndexValid, __ATOMIC_ACQUIRE)) {
    keloHash_clear(&d->elementIndex);
    int n = elementCount(d);
    for (int i = 0; i < n; ++i) {
      void *el = d->track->nonNumerics[i];
      // A slot is null when its allocation failed. It gets no key but still counts as a frame: A,
      // null, B gives A index 0 and B index 2.
      if (!el)
        continue;
      t_atom key, value;
      atom_setobj(&key, el);
      atom_setlong(&value, i);
      keloHash_insert(&d->elementIndex, &key, &value);
    }
    __atomic_store_n(&d->elementIndexValid, 1, __ATOMIC_RELEASE);
  }
  t_atom key, value;
  atom_setobj(&key, const_cast<void *>(e));
  // A pointer that is no element of this track yields -1.
  if (!keloHash_get(&d->elementIndex, &key, &value) || value.a_type != A_LONG)
    return -1;
  return static_cast<int>(value.a_w.w_long);
}

int indexOf(KeLoGraphData *d, const void *e)
{
  if (!d || !e)
    return -1;
  // Needed even for a plain lookup, since that may refill the table. Code that already holds the
  // mutex, such as refreshEndpoints, must call indexOfLocked instead.
  pthread_mutex_lock(&indexMutex);
  int i = indexOfLocked(d, e);
  pthread_mutex_unlock(&indexMutex);
  return i;
}

// Brings the stored endpoint indices of a bound connection track up to date.
void refreshEndpoints(KeLoGraphData *k)
{
  KeLoGraphData *n = partnerOf(k);
  // Without a partner the stored indices are the only record of the endpoints, so they are left as
  // they are.
  if (!n)
    return;
  pthread_mutex_lock(&indexMutex);
  if (!__atomic_load_n(&k->endpointIndicesValid, __ATOMIC_ACQUIRE)) {
    for (int i = 0; i < k->connectionCount; ++i) {
      KeLoGraphConnection *c = connAt(k, i);
      if (!c)
        continue;
      // A missing endpoint keeps its stored index, for example a frame number read from text that
      // matched no node.
      if (c->source)
        c->sourceIndex = indexOfLocked(n, c->source);
      if (c->target)
        c->targetIndex = indexOfLocked(n, c->target);
    }
    __atomic_store_n(&k->endpointIndicesValid, 1, __ATOMIC_RELEASE);
  }
  pthread_mutex_unlock(&indexMutex);
}

// Pushes the connection onto the head of both lists, so they run newest first: linking a and then
// b from one node gives b, a. The connection must not be in any list yet, or its next pointers
// would be overwritten and the old list broken.
void linkConnection(KeLoGraphConnection *c, KeLoGraphNode *s, KeLoGraphNode *t)
{
  c->source = s;
  c->target = t;
  c->nextOut = s->firstOut;
  s->firstOut = c;
  c->nextIn = t->firstIn;
  t->firstIn = c;
}

void unlinkConnection(KeLoGraphConnection *c)
{
  if (c->source) {
    // Walking the address of each link lets the head and the middle of the list be handled alike.
    for (KeLoGraphConnection **p = &c->source->firstOut; *p; p = &(*p)->nextOut)
      if (*p == c) {
        *p = c->nextOut;
        break;
      }
  }
  if (c->target) {
    for (KeLoGraphConnection **p = &c->target->firstIn; *p; p = &(*p)->nextIn)
      if (*p == c) {
        *p = c->nextIn;
        break;
      }
  }
  // Clearing the pointers makes a second unlink do nothing. The stored endpoint indices stay
  // untouched.
  c->source = c->target = nullptr;
  c->nextOut = c->nextIn = nullptr;
}

// Direction matters: a link from t to s does not count, so two nodes can be joined once each way.
bool connected(const KeLoGraphNode *s, const KeLoGraphNode *t)
{
  for (const KeLoGraphConnection *c = s->firstOut; c; c = c->nextOut)
    if (c->target == t)
      return true;
  for (const KeLoGraphConnection *c = t->firstIn; c; c = c->nextIn)
    if (c->source == s)
      return true;
  return false;
}

KeLoGraphConnection *newConnection()
{
  KeLoGraphConnection *c =
      static_cast<KeLoGraphConnection *>(calloc(1, sizeof(KeLoGraphConnection)));
  // The zeros of calloc would name frame 0 as both endpoints; -1 means none.
  if (c)
    c->sourceIndex = c->targetIndex = -1;
  return c;
}

// ---- edits (both locks held) ----

// Removes the frame of one connection; the connection resize handler unlinks
// and frees it. The caller commits.
void removeConnectionFrame(KeLoGraphData *k, KeLoGraphConnection *c)
{
  // After a successful removal the struct is freed, so callers must not touch c again, not even to
  // read its next pointer.
  int i = indexOf(k, c);
  if (i >= 0 && keloTrack_remove(k->track, i, 1, 0.0) == 1)
    return;
  // This also lets the loops in removeNodeConnections end, since they wait for the list heads to
  // move on.
  unlinkConnection(c); // not a frame of the track: at least leave the node lists
}

void connectNodes(KeLoGraphData *k, KeLoGraphNode *s, KeLoGraphNode *t)
{
  // Null nodes and existing links are ignored, so callers can hand over nodeAt results and
  // repeated targets without testing them.
  if (!k || !s || !t || connected(s, t))
    return;
  if (keloTrack_append(k->track, 1) != 1)
    return;
  // The appended frame is the last pending one: with four frames pending, it is index 3. Its
  // struct comes from connectionResize and is null if that allocation failed.
  KeLoGraphConnection *c = connAt(k, k->track->pendingSize - 1);
  if (!c)
    return;
  linkConnection(c, s, t);
  c->sourceIndex = c->targetIndex = -1;
  // The true indices are not looked up here; refreshEndpoints fills them in when they are next
  // needed.
  markEndpointsStale(k);
  keloTrack_changed(k->track);
}

// Takes the head each time because removal frees the struct. A node linked to itself is in both
// lists, but the first loop unlinks it from both, so it is removed once. The result tells the
// caller whether the connection track needs a commit.
bool removeNodeConnections(KeLoGraphData *k, KeLoGraphNode *node)
{
  bool any = false;
  while (node->firstOut) {
    removeConnectionFrame(k, node->firstOut);
    any = true;
  }
  while (node->firstIn) {
    removeConnectionFrame(k, node->firstIn);
    any = true;
  }
  return any;
}

void disconnectAllLocked(KeLoGraphData *n)
{
  KeLoGraphData *k = partnerOf(n);
  if (!k)
    return;
  // Dropping all pointers in bulk before the clear means that no list has to be walked for each
  // connection that goes away.
  for (int i = 0; i < n->nodeCount; ++i)
    if (KeLoGraphNode *node = nodeAt(n, i))
      node->firstOut = node->firstIn = nullptr;
  for (int i = 0; i < k->connectionCount; ++i)
    if (KeLoGraphConnection *c = connAt(k, i)) {
      c->source = c->target = nullptr;
      c->nextOut = c->nextIn = nullptr;
    }
  keloTrack_clear(k->track);
  keloTrack_changed(k->track);
}

// Turns stored endpoint indices into pointers. Needs both locks exclusively and both sides
// unbound. A connection whose index is -1 or past the last node keeps its frame but stays
// unlinked, and so does the second of two frames that name the same pair.
void bindPair(KeLoGraphData *n, KeLoGraphData *k)
{
  markStale(n);
  for (int i = 0; i < k->connectionCount; ++i) {
    KeLoGraphConnection *c = connAt(k, i);
    if (!c)
      continue;
    KeLoGraphNode *s = nodeAt(n, c->sourceIndex);
    KeLoGraphNode *t = nodeAt(n, c->targetIndex);
    if (s && t && !connected(s, t))
      linkConnection(c, s, t);
  }
  markEndpointsStale(k);
  // Set last, after the lists are complete. Both directions must agree, as lockGraph tests both.
  setPartner(n, k);
  setPartner(k, n);
}

void unbindPair(KeLoGraphData *n)
{
  KeLoGraphData *k = partnerOf(n);
  if (!k)
    return;
  // Must come first: it turns the node pointers into frame indices and needs the partner for that.
  // Afterwards those indices are all that remains for a later bindPair.
  refreshEndpoints(k);
  for (int i = 0; i < k->connectionCount; ++i)
    if (KeLoGraphConnection *c = connAt(k, i)) {
      c->source = c->target = nullptr;
      c->nextOut = c->nextIn = nullptr;
    }
  for (int i = 0; i < n->nodeCount; ++i)
    if (KeLoGraphNode *node = nodeAt(n, i))
      node->firstOut = node->firstIn = nullptr;
  setPartner(n, nullptr);
  setPartner(k, nullptr);
}

// ---- text ----

struct ParsedText {
  // In "a b 3 c" this is a, while lastWordBeforeNumber is b, as c follows a number. Connections
  // take the former as label, nodes the latter.
  t_symbol *firstWord = nullptr; // first non-numeric token
  t_symbol *lastWordBeforeNumber = nullptr;
  std::vector<int> numbers;
};

ParsedText parseText(const char *text, size_t maxNumbers)
{
  ParsedText r;
  char buf[1024];
  // A copy is needed because tokens are terminated in place. Text beyond 1023 characters is cut
  // off.
  snprintf(buf, sizeof buf, "%s", text ? text : "");
  char *p = buf;
  while (*p) {
    while (*p == ' ' || *p == '\t')
      ++p;
    if (!*p)
      break;
    char *start = p;
    while (*p && *p != ' ' && *p != '\t')
      ++p;
    if (*p)
      *p++ = 0;
    char *end = nullptr;
    // Base 0 also accepts hexadecimal and octal, so 0x10 is 16 and 010 is 8. A token counts as a
    // number as soon as its start converts: 3rd gives 3.
    long v = strtol(start, &end, 0);
    if (end != start) {
      // Numbers beyond the limit are dropped but do not become words. Values outside the int range
      // are clamped.
      if (r.numbers.size() < maxNumbers)
        r.numbers.push_back(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v));
    } else {
      t_symbol *s = gensym(start);
      if (!r.firstWord)
        r.firstWord = s;
      if (r.numbers.empty())
        r.lastWordBeforeNumber = s;
    }
  }
  return r;
}

void appendText(char *buf, long size, size_t &used, const char *chunk)
{
  if (size <= 0)
    return;
  int n = snprintf(buf + used, static_cast<size_t>(size) - used, "%s", chunk);
  if (n < 0)
    return;
  // snprintf returns the length it wanted, not what it wrote. With size 8, used 5 and a chunk of 4
  // characters, 2 fit and used becomes 7 rather than 9, so it stays on the terminator and later
  // appends write nothing more.
  used = std::min(static_cast<size_t>(size) - 1, used + static_cast<size_t>(n));
}

// ---- handlers ----

void nodeListener(void *client, KeLoTrackSt *, int, int, int flags)
{
  // Compares the whole value, not single bits: a change that combines one of these flags with
  // another still marks the indices stale.
  if (flags == KELO_CHANGED_INFO || flags == KELO_CHANGED_SAMPLING)
    return;
  KeLoGraphData *n = static_cast<KeLoGraphData *>(client);
  markStale(n);
  // Connections store node frame numbers, so moved nodes make those stale too. The connection
  // listener needs no counterpart, as moving a connection leaves its endpoints where they were.
  markEndpointsStale(partnerOf(n));
}

void connectionListener(void *client, KeLoTrackSt *, int, int, int flags)
{
  if (flags == KELO_CHANGED_INFO || flags == KELO_CHANGED_SAMPLING)
    return;
  markStale(static_cast<KeLoGraphData *>(client));
}

KeLoGraphData *newData(KeLoTrackSt *track, int isNode)
{
  KeLoGraphData *d = static_cast<KeLoGraphData *>(calloc(1, sizeof(KeLoGraphData)));
  if (!d)
    return nullptr;
  if (!keloHash_init(&d->elementIndex, 2)) {
    free(d);
    return nullptr;
  }
  d->track = track;
  d->isNode = isNode;
  // A new connection track has no endpoints to refresh. The element index starts invalid through
  // calloc and is built at the first lookup.
  d->endpointIndicesValid = 1;
  pthread_rwlock_init(&d->lock, nullptr);
  // Comes last, so that a listener call finds the data complete. The data pointer is also the key
  // by which freeData removes the listener.
  keloTrack_addListener(track, d, isNode ? nodeListener : connectionListener);
  return d;
}

void nodeCreateData(void **userData, KeLoTrackSt *track)
{
  *userData = newData(track, 1);
}
void connectionCreateData(void **userData, KeLoTrackSt *track)
{
  *userData = newData(track, 0);
}

void unbindData(KeLoGraphData *d)
{
  Guard g;
  g.lockPair(d, true);
  // For an unbound connection track this passes null, which unbindPair accepts.
  unbindPair(d->isNode ? d : partnerOf(d));
}

void freeData(void *userData)
{
  KeLoGraphData *d = static_cast<KeLoGraphData *>(userData);
  if (!d)
    return;
  // The partner must let go before the memory does, or it would keep a dangling pointer. The guard
  // inside has released the lock by the time it is destroyed below, and the listener is removed
  // before the data is freed.
  unbindData(d);
  keloTrack_removeListener(d->track, d);
  keloHash_deinit(&d->elementIndex);
  pthread_rwlock_destroy(&d->lock);
  free(d);
}

void freeElements(void *userData, void **elements, long count)
{
  KeLoGraphData *d = static_cast<KeLoGraphData *>(userData);
  if (!d || !elements)
    return;
  // Unbinding reads and clears the elements of both tracks, so it must run before they are freed.
  // If the nodes go, the connection frames survive with their endpoints as indices.
  unbindData(d);
  for (long i = 0; i < count; ++i) {
    free(elements[i]);
    elements[i] = nullptr;
  }
  d->nodeCount = d->connectionCount = 0;
  markStale(d);
}

// A positive delta inserts frames before pos, a negative one removes the frames just before pos.
// With 5 nodes, pos 4 and delta -2, frames 2 and 3 go, frame 4 moves to 2, and 3 nodes remain. For
// an insertion the array must already have room for the larger count.
void nodeResize(void *userData, void **elements, long pos, long delta)
{
  KeLoGraphData *n = static_cast<KeLoGraphData *>(userData);
  if (!n || !elements || delta == 0)
    return;
  Guard g;
  g.lockPair(n, true);
  KeLoGraphData *k = partnerOf(n);
  long count = n->nodeCount;
  pos = std::max(0L, std::min(pos, count));
  if (delta > 0) {
    memmove(&elements[pos + delta], &elements[pos],
            sizeof(void *) * static_cast<size_t>(count - pos));
    for (long i = 0; i < delta; ++i)
      elements[pos + i] = calloc(1, sizeof(KeLoGraphNode));
    n->nodeCount = static_cast<int>(count + delta);
  } else {
    long first = std::max(0L, pos + delta);
    long removed = pos - first;
    bool changed = false;
    for (long i = first; i < pos; ++i) {
      KeLoGraphNode *node = static_cast<KeLoGraphNode *>(elements[i]);
      if (!node)
        continue;
      // Links must go before the node they point to is freed. Each removal re-enters
      // connectionResize on this thread, whose guard finds both locks held and takes nothing.
      if (k)
        changed |= removeNodeConnections(k, node);
      free(node);
      elements[i] = nullptr;
    }
    memmove(&elements[first], &elements[pos], sizeof(void *) * static_cast<size_t>(count - pos));
    for (long i = count - removed; i < count; ++i)
      elements[i] = nullptr;
    n->nodeCount = static_cast<int>(count - removed);
    // One commit covers the links of all removed nodes.
    if (changed)
      keloTrack_changed(k->track);
  }
  markStale(n);
  markEndpointsStale(k);
}

void connectionResize(void *userData, void **elements, long pos, long delta)
{
  KeLoGraphData *k = static_cast<KeLoGraphData *>(userData);
  if (!k || !elements || delta == 0)
    return;
  Guard g;
  g.lockPair(k, true);
  long count = k->connectionCount;
  pos = std::max(0L, std::min(pos, count));
  if (delta > 0) {
    memmove(&elements[pos + delta], &elements[pos],
            sizeof(void *) * static_cast<size_t>(count - pos));
    for (long i = 0; i < delta; ++i)
      elements[pos + i] = newConnection();
    k->connectionCount = static_cast<int>(count + delta);
  } else {
    long first = std::max(0L, pos + delta);
    long removed = pos - first;
    for (long i = first; i < pos; ++i) {
      KeLoGraphConnection *c = static_cast<KeLoGraphConnection *>(elements[i]);
      if (!c)
        continue;
      // Takes the connection out of its nodes' lists before it is freed; otherwise they would
      // point to freed memory.
      unlinkConnection(c);
      free(c);
      elements[i] = nullptr;
    }
    memmove(&elements[first], &elements[pos], sizeof(void *) * static_cast<size_t>(count - pos));
    for (long i = count - removed; i < count; ++i)
      elements[i] = nullptr;
    k->connectionCount = static_cast<int>(count - removed);
  }
  // Cannot wait for the listener: removeNodeConnections looks up the next connection before it
  // commits. The endpoint indices remain valid, since no node has moved.
  markStale(k);
}

void nodeCopy(void *dstUserData, void **dst, long, void *srcUserData, void **src, long, long count)
{
  KeLoGraphData *n = static_cast<KeLoGraphData *>(dstUserData);
  if (!n || !dst || count <= 0)
    return;
  (void)srcUserData;
  Guard g;
  g.lockPair(n, true);
  KeLoGraphData *k = partnerOf(n);
  bool changed = false;
  // All destination nodes lose their old links and label before any link is copied. Clearing and
  // linking in one pass would remove new links again when their target's turn came.
  for (long i = 0; i < count; ++i) {
    KeLoGraphNode *node = static_cast<KeLoGraphNode *>(dst[i]);
    if (!node) {
      dst[i] = calloc(1, sizeof(KeLoGraphNode));
      continue;
    }
    if (k)
      changed |= removeNodeConnections(k, node);
    node->label = nullptr;
  }
  if (src) {
    for (long i = 0; i < count; ++i) {
      const KeLoGraphNode *s = static_cast<const KeLoGraphNode *>(src[i]);
      KeLoGraphNode *d = static_cast<KeLoGraphNode *>(dst[i]);
      if (!s || !d)
        continue;
      d->label = s->label;
      // Without a bound connection track, only the labels can be copied.
      if (!k)
        continue;
      // Oldest first, so that the new lists keep the source's order.
      std::vector<const KeLoGraphConnection *> out;
      for (const KeLoGraphConnection *c = s->firstOut; c; c = c->nextOut)
        out.push_back(c);
      // A link is copied only if its target lies within the copied range: one from src[0] to
      // src[2] becomes dst[0] to dst[2], while one leading outside the range is left out.
      for (auto it = out.rbegin(); it != out.rend(); ++it)
        for (long j = 0; j < count; ++j)
          if (src[j] && src[j] == (*it)->target) {
            connectNodes(k, d, static_cast<KeLoGraphNode *>(dst[j]));
            break;
          }
    }
  }
  // Covers the removals only; connectNodes commits each link it adds.
  if (changed)
    keloTrack_changed(k->track);
}

void connectionCopy(void *dstUserData, void **dst, long, void *srcUserData, void **src, long,
                    long count)
{
  KeLoGraphData *k = static_cast<KeLoGraphData *>(dstUserData);
  if (!k || !dst || count <= 0)
    return;
  Guard g;
  g.lockPair(k, true);
  // In a bound destination the copied frames stay without label and endpoints; only an unbound one
  // takes them over.
  bool bound = partnerOf(k) != nullptr;
  KeLoGraphData *s = static_cast<KeLoGraphData *>(srcUserData);
  KeLoGraphData *sNodes = partnerOf(s);
  for (long i = 0; i < count; ++i) {
    KeLoGraphConnection *c = static_cast<KeLoGraphConnection *>(dst[i]);
    if (!c) {
      dst[i] = c = newConnection();
      if (!c)
        continue;
    } else {
      unlinkConnection(c);
      c->label = nullptr;
      c->sourceIndex = c->targetIndex = -1;
    }
    // An unbound copy keeps the endpoints as frame indices, for a later binding.
    const KeLoGraphConnection *sc =
        src ? static_cast<const KeLoGraphConnection *>(src[i]) : nullptr;
    if (sc && !bound) {
      c->label = sc->label;
      // A live node pointer is preferred because the stored index may be stale. The lookup runs in
      // the source's node track, so the result is a frame number there.
      c->sourceIndex = sc->source && sNodes ? indexOf(sNodes, sc->source) : sc->sourceIndex;
      c->targetIndex = sc->target && sNodes ? indexOf(sNodes, sc->target) : sc->targetIndex;
    }
  }
  markStale(k);
}

void nodeToText(void *userData, void *element, char *buf, long size)
{
  KeLoGraphData *n = static_cast<KeLoGraphData *>(userData);
  KeLoGraphNode *node = static_cast<KeLoGraphNode *>(element);
  if (!buf || size <= 0)
    return;
  // Leaves a terminated string behind even when there is nothing to describe.
  buf[0] = 0;
  if (!n || !node)
    return;
  Guard g;
  g.lockPair(n, false);
  size_t used = 0;
  char chunk[32];
  if (node->label && node->label->s_name) {
    appendText(buf, size, used, node->label->s_name);
    appendText(buf, size, used, " ");
  }
  // Targets appear in list order, newest first: label a with links made to 1 and then 3 reads "a 3
  // 1 ".
  for (const KeLoGraphConnection *c = node->firstOut; c; c = c->nextOut) {
    snprintf(chunk, sizeof chunk, "%d ", indexOf(n, c->target));
    appendText(buf, size, used, chunk);
  }
}

void connectionToText(void *userData, void *element, char *buf, long size)
{
  KeLoGraphData *k = static_cast<KeLoGraphData *>(userData);
  KeLoGraphConnection *c = static_cast<KeLoGraphConnection *>(element);
  if (!buf || size <= 0)
    return;
  buf[0] = 0;
  if (!k || !c)
    return;
  Guard g;
  g.lockPair(k, false);
  // Updates stored indices under a mere shared lock, which works because indexMutex serialises the
  // writers.
  refreshEndpoints(k);
  size_t used = 0;
  if (c->label && c->label->s_name) {
    appendText(buf, size, used, c->label->s_name);
    appendText(buf, size, used, " ");
  }
  // Writes both indices or neither, since a lone number would be read back as the source.
  if (c->sourceIndex >= 0 && c->targetIndex >= 0) {
    char chunk[32];
    snprintf(chunk, sizeof chunk, "%d %d", c->sourceIndex, c->targetIndex);
    appendText(buf, size, used, chunk);
  }
}

// The numbers are the complete set of outgoing targets. A node linked to 1 and 2 that reads "a 2
// 5" loses the link to 1, keeps 2, gains 5 and is labelled a. Incoming links are not touched, and
// text without a leading word clears the label.
void nodeFromText(void *userData, void *element, const char *text)
{
  KeLoGraphData *n = static_cast<KeLoGraphData *>(userData);
  KeLoGraphNode *node = static_cast<KeLoGraphNode *>(element);
  if (!n || !node)
    return;
  ParsedText p = parseText(text, 256);
  Guard g;
  g.lockPair(n, true);
  node->label = p.lastWordBeforeNumber;
  KeLoGraphData *k = partnerOf(n);
  if (!k)
    return;
  bool changed = false;
  // Collected first, because removing a connection frees it and would break the walk through the
  // list.
  std::vector<KeLoGraphConnection *> drop;
  for (KeLoGraphConnection *c = node->firstOut; c; c = c->nextOut) {
    int target = indexOf(n, c->target);
    if (std::find(p.numbers.begin(), p.numbers.end(), target) == p.numbers.end())
      drop.push_back(c);
  }
  for (KeLoGraphConnection *c : drop) {
    removeConnectionFrame(k, c);
    changed = true;
  }
  if (changed)
    keloTrack_changed(k->track);
  for (int target : p.numbers)
    connectNodes(k, node, nodeAt(n, target));
}

void connectionFromText(void *userData, void *element, const char *text)
{
  KeLoGraphData *k = static_cast<KeLoGraphData *>(userData);
  KeLoGraphConnection *c = static_cast<KeLoGraphConnection *>(element);
  if (!k || !c)
    return;
  ParsedText p = parseText(text, 2);
  int si = p.numbers.size() > 0 ? p.numbers[0] : -1;
  int ti = p.numbers.size() > 1 ? p.numbers[1] : -1;
  Guard g;
  g.lockPair(k, true); // the node data first
  c->label = p.firstWord;
  KeLoGraphData *n = partnerOf(k);
  if (n) {
    // The comparison below needs current frame numbers, as nodes may have moved since the indices
    // were stored.
    refreshEndpoints(k);
    if (si != c->sourceIndex || ti != c->targetIndex) {
      unlinkConnection(c);
      KeLoGraphNode *s = nodeAt(n, si);
      KeLoGraphNode *t = nodeAt(n, ti);
      if (s && t)
        linkConnection(c, s, t);
      // Kept even if no node has that index. The connection then stays unlinked, but a later
      // binding can still resolve the pair.
      c->sourceIndex = si;
      c->targetIndex = ti;
    }
  } else {
    // While unbound, an incomplete or negative pair is stored as no endpoints at all.
    bool both = si >= 0 && ti >= 0 && p.numbers.size() > 1;
    c->sourceIndex = both ? si : -1;
    c->targetIndex = both ? ti : -1;
  }
  keloTrack_changed(k->track);
}

// ---- messages ----

bool isNumber(const t_atom *a)
{
  return a->a_type == A_LONG || a->a_type == A_FLOAT;
}

int atomInt(const t_atom *a)
{
  // Clamping keeps a huge value from wrapping round to a valid frame index.
  if (a->a_type == A_LONG)
    return a->a_w.w_long > INT_MAX   ? INT_MAX
           : a->a_w.w_long < INT_MIN ? INT_MIN
                                     : static_cast<int>(a->a_w.w_long);
  double f = a->a_w.w_float;
  // Only NaN differs from itself; it becomes -1, which elementAt refuses. Fractions are cut
  // towards zero, so 2.9 is frame 2.
  return !(f == f) ? -1 : f >= INT_MAX ? INT_MAX : f <= INT_MIN ? INT_MIN : static_cast<int>(f);
}

int labelMessage(KeLoGraphData *d, long argc, t_atom *argv)
{
  if (argc < 1 || !isNumber(&argv[0]))
    return -2;
  Guard g;
  g.lockPair(d, true);
  int i = atomInt(&argv[0]);
  void *e = elementAt(d, i);
  if (!e || argc < 2 || argv[1].a_type != A_SYM)
    return -2;
  if (d->isNode)
    static_cast<KeLoGraphNode *>(e)->label = argv[1].a_w.w_sym;
  else
    static_cast<KeLoGraphConnection *>(e)->label = argv[1].a_w.w_sym;
  return 0;
}

int bindMessage(KeLoGraphData *n, long argc, t_atom *argv)
{
  KeLoTrackSt *track = n->track;
  KeLoContainerSt *owner = track->owner;
  if (!owner)
    return -1;
  // Without arguments the message unbinds the node track.
  if (argc < 1) {
    unbindData(n);
    return 0;
  }
  KeLoTrackSt *other = nullptr;
  // The connection track is looked up in the same buffer that the node track is in.
  const int buffer = keloTrack_loadPlace(track).buffer;
  if (isNumber(&argv[0])) {
    other = keloContainer_getTrackByIndex(owner, buffer, atomInt(&argv[0]));
  } else if (argv[0].a_type == A_SYM) {
    int i = keloContainer_getTrackIndexByName(owner, argv[0].a_w.w_sym);
    if (i >= 0)
      other = keloContainer_getTrackByIndex(owner, buffer, i);
  }
  // The type test is what makes the cast below valid.
  if (!other || other->nonNumType != keloNonNumericGraphConnectionType || !other->nonNumUserData)
    return -2;
  KeLoGraphData *k = static_cast<KeLoGraphData *>(other->nonNumUserData);
  if (partnerOf(n) != k) {
    // Each side first leaves its former partner, and the locks are released in between. Another
    // thread may bind either track meanwhile, hence the second test under both locks. These are
    // taken one by one, node first, because lockPair only finds tracks that are already partners.
    unbindData(n);
    unbindData(k);
    Guard g;
    g.lock(n, true);
    g.lock(k, true);
    if (!partnerOf(n) && !partnerOf(k))
      bindPair(n, k);
  }
  keloTrack_changedWithFlags(track, KELO_CHANGED_SAMPLING);
  return 0;
}

// Returns 0 when handled, -1 when the needed partner or owner is absent, and -2 for an unknown
// message or unusable arguments.
int nodeMessage(KeLoGraphData *n, t_symbol *msg, long argc, t_atom *argv)
{
  if (msg == sLabel)
    return labelMessage(n, argc, argv);
  if (msg == sBind)
    return bindMessage(n, argc, argv);
  if (msg == sConnect) {
    Guard g;
    g.lockPair(n, true);
    KeLoGraphData *k = partnerOf(n);
    if (!k)
      return -1;
    if (argc < 1 || !isNumber(&argv[0]))
      return -2;
    KeLoGraphNode *from = nodeAt(n, atomInt(&argv[0]));
    if (!from)
      return -2;
    // The first number is the source and the others are targets: 0 2 5 links 0 to 2 and 0 to 5.
    // Arguments that are not numbers are skipped.
    for (long i = 1; i < argc; ++i)
      if (isNumber(&argv[i]))
        connectNodes(k, from, nodeAt(n, atomInt(&argv[i])));
    return 0;
  }
  if (msg == sDisconnect) {
    Guard g;
    g.lockPair(n, true);
    KeLoGraphData *k = partnerOf(n);
    if (!k)
      return 0;
    // Without a leading number all links go. One number clears a node in both directions, and
    // further numbers remove only its links to those targets. The guard stays held throughout,
    // since the keloGraph_* calls below take no locks.
    if (argc < 1 || !isNumber(&argv[0])) {
      disconnectAllLocked(n);
      return 0;
    }
    int from = atomInt(&argv[0]);
    if (!nodeAt(n, from))
      return -2;
    if (argc == 1) {
      keloGraph_disconnectNode(n, from);
      return 0;
    }
    for (long i = 1; i < argc; ++i)
      if (isNumber(&argv[i]))
        keloGraph_disconnect(n, from, atomInt(&argv[i]));
    return 0;
  }
  return -2;
}

void nodeMessageHandler(void *userData, t_symbol *msg, long argc, t_atom *argv)
{
  if (userData)
    nodeMessage(static_cast<KeLoGraphData *>(userData), msg, argc, argv);
}

void connectionMessageHandler(void *userData, t_symbol *msg, long argc, t_atom *argv)
{
  if (userData && msg == sLabel)
    labelMessage(static_cast<KeLoGraphData *>(userData), argc, argv);
}

KeLoGraphData *graphData(KeLoTrackSt *t, int type)
{
  return (t && type >= 0 && t->nonNumType == type) ? static_cast<KeLoGraphData *>(t->nonNumUserData)
                                                   : nullptr;
}

KeLoGraphData *lockGraph(KeLoTrackSt *nodeTrack, KeLoTrackSt *connectionTrack, bool exclusive)
{
  KeLoGraphData *n = graphData(nodeTrack, keloNonNumericGraphNodeType);
  if (!n)
    return nullptr;
  KeLoGraphData *k = nullptr;
  if (connectionTrack) {
    k = graphData(connectionTrack, keloNonNumericGraphConnectionType);
    if (!k)
      return nullptr;
  }
  // Both locks carry n as their group, by which keloGraph_unlock finds them again.
  take(n, exclusive, n);
  if (!k) {
    take(partnerOf(n), exclusive, n);
    return n;
  }
  take(k, exclusive, n);
  if (partnerOf(n) == k && partnerOf(k) == n)
    return n;
  // A track bound elsewhere is not taken from its partner; the call fails and releases what it
  // took.
  if (partnerOf(n) || partnerOf(k)) {
    keloGraph_unlock(n);
    return nullptr;
  }
  if (!exclusive) {
    // Binding changes both tracks: it runs under the exclusive locks.
    keloGraph_unlock(n);
    // The state can change while nothing is locked, so everything is tested again. The caller may
    // thus hold exclusive locks after asking for shared ones. It recurses once at most, as the
    // second call is exclusive.
    return lockGraph(nodeTrack, connectionTrack, true);
  }
  bindPair(n, k);
  return n;
}

int valueColumnOk(const KeLoTrackSt *t, int frame, int column)
{
  return t && t->mxData && frame >= 0 && frame < t->size && column >= 0 && column < t->mxCols;
}

} // namespace

void keloGraph_registerTypes(void)
{
  static bool done = false;
  if (done)
    return;
  done = true;
  sLabel = gensym("label");
  sConnect = gensym("connect");
  sDisconnect = gensym("disconnect");
  sBind = gensym("bind");
  KeLoNonNumUserTypeHandlersSt node = {};
  node.createData = nodeCreateData;
  node.freeData = freeData;
  node.message = nodeMessageHandler;
  node.freeElements = freeElements;
  node.resize = nodeResize;
  node.copyElements = nodeCopy;
  node.toText = nodeToText;
  node.fromText = nodeFromText;
  KeLoNonNumUserTypeHandlersSt connection = {};
  connection.createData = connectionCreateData;
  // Both types share freeData and freeElements: unbinding looks at isNode, and the elements of
  // either kind are single calloc blocks.
  connection.freeData = freeData;
  connection.message = connectionMessageHandler;
  connection.freeElements = freeElements;
  connection.resize = connectionResize;
  connection.copyElements = connectionCopy;
  connection.toText = connectionToText;
  connection.fromText = connectionFromText;
  int id = keloNonNumUserType_register(gensym("node"), &node, sizeof node);
  // Any result below the first user id counts as failure and becomes -1, which graphData never
  // matches.
  keloNonNumericGraphNodeType = id >= KELO_NONNUM_USER_FIRST ? id : -1;
  id = keloNonNumUserType_register(gensym("connection"), &connection, sizeof connection);
  keloNonNumericGraphConnectionType = id >= KELO_NONNUM_USER_FIRST ? id : -1;
}

int keloGraph_message(KeLoTrackSt *track, t_symbol *msg, long argc, t_atom *argv)
{
  if (KeLoGraphData *n = graphData(track, keloNonNumericGraphNodeType))
    return nodeMessage(n, msg, argc, argv);
  // Connection tracks understand only the label message; binding and linking are addressed to the
  // node track.
  if (KeLoGraphData *k = graphData(track, keloNonNumericGraphConnectionType))
    return msg == sLabel ? labelMessage(k, argc, argv) : -2;
  return -2;
}

// Binds the two tracks if neither has a partner yet. On null there is nothing to unlock; otherwise
// pass the result to keloGraph_unlock on the same thread, because the held locks are recorded per
// thread.
KeLoGraphData *keloGraph_lockExclusive(KeLoTrackSt *nodeTrack, KeLoTrackSt *connectionTrack)
{
  return lockGraph(nodeTrack, connectionTrack, true);
}

KeLoGraphData *keloGraph_lockShared(KeLoTrackSt *nodeTrack, KeLoTrackSt *connectionTrack)
{
  return lockGraph(nodeTrack, connectionTrack, false);
}

void keloGraph_unlock(KeLoGraphData *n)
{
  if (!n)
    return;
  // Runs from the end because drop shifts later entries down. That also releases the connection
  // lock before the node lock.
  for (int i = tlsHeldCount - 1; i >= 0; --i)
    if (tlsHeld[i].group == n)
      drop(tlsHeld[i].data);
}

// Takes no lock itself; the pointer is good only while the caller's lock keeps the node from being
// removed.
KeLoGraphNode *keloGraph_getNode(KeLoGraphData *n, int index)
{
  return nodeAt(n, index);
}

int keloGraph_getNodeIndex(KeLoGraphData *n, const KeLoGraphNode *node)
{
  return indexOf(n, node);
}

KeLoGraphConnection *keloGraph_getConnection(KeLoGraphData *n, int index)
{
  // Takes the node data like its siblings, but the index counts frames of the connection track.
  // Unbound data gives null.
  return connAt(partnerOf(n), index);
}

int keloGraph_getConnectionIndex(KeLoGraphData *n, const KeLoGraphConnection *c)
{
  return indexOf(partnerOf(n), c);
}

float keloGraph_getValue(KeLoGraphData *d, int frame, int column)
{
  if (!d || !valueColumnOk(d->track, frame, column))
    return 0.0f;
  return keloTrack_getMatrixElement(d->track, frame, 0, column);
}

void keloGraph_setValue(KeLoGraphData *d, int frame, int column, float value)
{
  if (d && valueColumnOk(d->track, frame, column))
    keloTrack_setMatrixElement(d->track, frame, 0, column, value);
}

float keloGraph_getPartnerValue(KeLoGraphData *d, int frame, int column)
{
  // Works from either side: node data reaches connection values and the other way round. An
  // unbound track reads as 0.
  return keloGraph_getValue(partnerOf(d), frame, column);
}

void keloGraph_setPartnerValue(KeLoGraphData *d, int frame, int column, float value)
{
  keloGraph_setValue(partnerOf(d), frame, column, value);
}

void keloGraph_connect(KeLoGraphData *n, int from, int to)
{
  // Adding a frame changes both structures, so the caller must hold the exclusive lock.
  if (n)
    connectNodes(partnerOf(n), nodeAt(n, from), nodeAt(n, to));
}

void keloGraph_disconnect(KeLoGraphData *n, int from, int to)
{
  KeLoGraphData *k = partnerOf(n);
  KeLoGraphNode *s = nodeAt(n, from);
  KeLoGraphNode *t = nodeAt(n, to);
  if (!k || !s || !t)
    return;
  for (KeLoGraphConnection *c = s->firstOut; c; c = c->nextOut)
    if (c->target == t) {
      removeConnectionFrame(k, c);
      keloTrack_changed(k->track);
      // Must leave at once: c has been freed, and the loop would read its next pointer.
      return;
    }
}

void keloGraph_disconnectNode(KeLoGraphData *n, int index)
{
  KeLoGraphData *k = partnerOf(n);
  KeLoGraphNode *node = nodeAt(n, index);
  if (k && node && removeNodeConnections(k, node))
    keloTrack_changed(k->track);
}

void keloGraph_disconnectAll(KeLoGraphData *n)
{
  if (n)
    disconnectAllLocked(n);
}
