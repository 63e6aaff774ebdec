#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kelodata/keloContainer.h"
#include "testing/wait.h"

namespace {

struct Container : ::testing::Test {
  KeLoContainerSt c;
  void SetUp() override { ASSERT_EQ(keloContainer_init(&c), 0); }
  void TearDown() override { keloContainer_deinit(&c); }

  KeLoTrackSt *at(int b, int t) { return keloContainer_getTrackByIndex(&c, b, t); }

  // every slot holds a track that knows its place
  void expectConsistent()
  {
    for (int b = 0; b < c.numBuffers; ++b)
      for (int t = 0; t < c.numTracks; ++t) {
        KeLoTrackSt *tr = at(b, t);
        ASSERT_NE(tr, nullptr) << b << "," << t;
        EXPECT_EQ(tr->owner, &c);
        EXPECT_EQ(tr->bufferIndex, b);
        EXPECT_EQ(tr->trackIndex, t);
        EXPECT_GE(tr->refCount, 1);
      }
    EXPECT_EQ(c.bufferInfos.count, c.numBuffers);
  }

  t_atom longAtom(long v)
  {
    t_atom a{};
    a.a_type = A_LONG;
    a.a_w.w_long = v;
    return a;
  }
};

} // namespace

TEST_F(Container, NewContainer)
{
  EXPECT_EQ(c.numBuffers, 1);
  EXPECT_EQ(c.numTracks, 0);
  ASSERT_NE(keloContainer_getBufferInfoTable(&c, 0), nullptr);
  EXPECT_EQ(keloContainer_getBufferInfoTable(&c, 0)->numEntries, 0);
  EXPECT_EQ(keloContainer_getBufferName(&c, 0), nullptr);
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 0, 0), nullptr);
}

TEST_F(Container, AddToBufferBeyondTheLastGoesToTheLast)
{
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 2), 2);
  KeLoTrackSt *t = keloTrack_createEmpty(300, 2, 3, 0, 1, 0);
  keloTrack_setSize(t, 10);
  EXPECT_EQ(keloContainer_addTrack(&c, 5, t, gensym("desc")), 0);
  EXPECT_EQ(at(1, 0), t);
  KeLoTrackSt *clone = at(0, 0);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, t);
  EXPECT_EQ(clone->size, 0);
  EXPECT_EQ(clone->maxSize, 300);
  EXPECT_TRUE(keloTrack_checkKind(clone, t));
  EXPECT_EQ(t->refCount, 1);
  expectConsistent();
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, gensym("desc")), 0);
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, nullptr), -1);

  // a second track, then replacing by name with another kind converts the other buffer
  KeLoTrackSt *m = keloTrack_createEmpty(0, 1, 1, 0, 0, 0);
  EXPECT_EQ(keloContainer_addTrack(&c, 0, m, gensym("marks")), 1);
  KeLoTrackSt *l = keloTrack_createEmpty(0, 1, 1, KELO_NONNUM_LABEL, 1, 0);
  keloTrack_retain(m);
  EXPECT_EQ(keloContainer_addTrack(&c, 0, l, gensym("marks")), 1);
  EXPECT_EQ(m->owner, nullptr);
  EXPECT_EQ(m->bufferIndex, -1);
  EXPECT_EQ(m->refCount, 1);
  keloTrack_release(m);
  EXPECT_EQ(at(1, 1)->nonNumType, KELO_NONNUM_LABEL);
  EXPECT_NE(at(1, 1)->timeTags, nullptr);
  EXPECT_EQ(c.numTracks, 2);
  expectConsistent();

  // an index out of range gives nothing; a negative buffer means buffer 0
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, 0, 2), nullptr);
  EXPECT_EQ(keloContainer_getTrackByIndex(&c, -3, 1), at(0, 1));
}

TEST_F(Container, BufferCountsMovesAndRemovals)
{
  KeLoTrackSt *a = keloTrack_createEmpty(0, 1, 1, 0, 0, 0);
  KeLoTrackSt *b = keloTrack_createEmpty(0, 0, 0, KELO_NONNUM_LABEL, 1, 0);
  keloContainer_addTrack(&c, 0, a, gensym("a"));
  keloContainer_addTrack(&c, 0, b, gensym("b"));
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 3), 3);
  expectConsistent();
  EXPECT_TRUE(keloTrack_checkKind(at(2, 1), b));

  // tag every buffer: name, info entry, a track to follow
  KeLoTrackSt *orig[3];
  for (int i = 0; i < 3; ++i) {
    char name[8];
    snprintf(name, sizeof(name), "b%d", i);
    EXPECT_EQ(keloContainer_setBufferName(&c, i, gensym(name)), i);
    t_atom v = longAtom(i);
    keloContainer_setBufferInfo(&c, i, gensym("id"), &v);
    orig[i] = at(i, 0);
  }
  EXPECT_EQ(keloContainer_setBufferName(&c, 1, gensym("b0")), -1);
  EXPECT_EQ(keloContainer_setBufferName(&c, 1, gensym("b1")), 1);
  EXPECT_EQ(keloContainer_setBufferName(&c, 7, gensym("x")), -1);

  EXPECT_EQ(keloContainer_moveBuffer(&c, 0, 2), 0);
  int order[] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(at(i, 0), orig[order[i]]);
    char name[8];
    snprintf(name, sizeof(name), "b%d", order[i]);
    EXPECT_EQ(keloContainer_getBufferName(&c, i), gensym(name));
    t_symbol *key = nullptr;
    t_atom v;
    ASSERT_EQ(keloContainer_getBufferInfoAtIndex(&c, 0, &key, &v, i), 1);
    EXPECT_EQ(key, gensym("id"));
    EXPECT_EQ(v.a_w.w_long, order[i]);
  }
  expectConsistent();
  EXPECT_EQ(keloContainer_moveBuffer(&c, 9, -4), 2); // both clipped
  EXPECT_EQ(at(0, 0), orig[0]);
  expectConsistent();

  // unchecked buffer indices are refused
  t_atom v = longAtom(5), got;
  keloContainer_setBufferInfoAtIndex(&c, 3, 0, gensym("id"), &v);
  keloContainer_setBufferInfoAtIndex(&c, -1, 0, nullptr, nullptr);
  keloContainer_setBufferInfo(&c, 3, gensym("id"), &v);
  EXPECT_EQ(keloContainer_getBufferInfoAtIndex(&c, 0, nullptr, &got, 3), 0);
  EXPECT_EQ(keloContainer_getBufferInfoAtIndex(&c, 0, nullptr, &got, -1), 0);

  keloTrack_retain(orig[1]);
  EXPECT_EQ(keloContainer_removeBuffer(&c, 1), 1);
  EXPECT_EQ(orig[1]->owner, nullptr);
  EXPECT_EQ(orig[1]->refCount, 1);
  keloTrack_release(orig[1]);
  EXPECT_EQ(c.numBuffers, 2);
  expectConsistent();
  EXPECT_EQ(keloContainer_removeBuffer(&c, 9), 1);
  EXPECT_EQ(keloContainer_removeBuffer(&c, 0), 0);
  EXPECT_EQ(c.numBuffers, 1);
  EXPECT_EQ(c.numTracks, 0);
  EXPECT_EQ(keloContainer_getBufferName(&c, 0), nullptr);
  EXPECT_EQ(keloContainer_getBufferInfoTable(&c, 0)->numEntries, 0);
}

TEST_F(Container, SetTrackReleasesWhatItReplaces)
{
  KeLoTrackSt *a = keloTrack_createEmpty(0, 1, 1, 0, 0, 0);
  keloContainer_addTrack(&c, 0, a, gensym("a"));
  keloTrack_retain(a);
  KeLoTrackSt *b = keloTrack_createEmpty(0, 1, 1, 0, 0, 0);
  EXPECT_EQ(keloContainer_setTrack(&c, 0, 0, b), 0);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_EQ(a->trackIndex, -1);
  keloTrack_release(a);
  expectConsistent();
  EXPECT_EQ(keloContainer_setTrack(&c, 1, 0, b), -2);
  EXPECT_EQ(keloContainer_setTrack(&c, 0, 1, b), -2);

  // replacing hands the place table over to the new track
  t_atom key{}, v = longAtom(1), got;
  key.a_type = A_SYM;
  key.a_w.w_sym = gensym("slot");
  keloHash_insert(&b->placeTable, &key, &v);
  KeLoTrackSt *l = keloTrack_createEmpty(0, 1, 1, KELO_NONNUM_LABEL, 0, 0);
  EXPECT_EQ(keloContainer_replaceTrack(&c, 0, 0, l, 1), -4);
  keloTrack_retain(b);
  EXPECT_EQ(keloContainer_replaceTrack(&c, 0, 0, l, 0), 0);
  EXPECT_EQ(keloHash_get(&l->placeTable, &key, &got), 1);
  EXPECT_EQ(b->placeTable.numEntries, 0);
  keloTrack_release(b);
  EXPECT_EQ(keloContainer_replaceTrack(&c, 0, 4, l, 0), -1);
}

TEST_F(Container, ReshapingRebuildsTracks)
{
  keloContainer_setNumBuffers(&c, 2);
  KeLoTrackSt *t = keloTrack_createEmpty(0, 1, 2, 0, 0, 0);
  keloTrack_setSize(t, 3);
  keloTrack_setMatrixElement(t, 2, 0, 1, 5.0f);
  keloContainer_addTrack(&c, 0, t, gensym("t"));
  EXPECT_EQ(keloContainer_setTrackMaxSize(&c, 0, 0, 100), t); // 128 already
  KeLoTrackSt *big = keloContainer_setTrackMaxSize(&c, 0, 0, 500);
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big, t);
  EXPECT_EQ(big->maxSize, 500);
  EXPECT_EQ(keloTrack_getMatrixElement(big, 2, 0, 1), 5.0f);
  EXPECT_EQ(at(1, 0)->maxSize, 128); // that buffer only
  KeLoTrackSt *dims = keloContainer_setTrackMxDimensions(&c, 0, 0, -1, 3);
  ASSERT_NE(dims, nullptr);
  EXPECT_EQ(dims->mxCols, 3);
  EXPECT_EQ(keloTrack_getMatrixElement(dims, 2, 0, 1), 5.0f);
  KeLoTrackSt *vr = keloContainer_setTrackMxVarRows(&c, 0, 0, 1);
  ASSERT_NE(vr, nullptr);
  EXPECT_NE(vr->mxVarRows, nullptr);
  EXPECT_NE(at(1, 0)->mxVarRows, nullptr); // conversion mode reaches the other buffers
  KeLoTrackSt *tt = keloContainer_setTrackTimeTagged(&c, 1, 0, 1);
  ASSERT_NE(tt, nullptr);
  EXPECT_NE(at(0, 0)->timeTags, nullptr);
  KeLoTrackSt *lab = keloContainer_setTrackNonNumType(&c, 5, 0, KELO_NONNUM_LABEL);
  EXPECT_EQ(lab, at(1, 0));
  EXPECT_EQ(at(0, 0)->nonNumType, KELO_NONNUM_LABEL);
  EXPECT_EQ(keloTrack_getMatrixElement(at(0, 0), 2, 0, 1), 5.0f);
  EXPECT_EQ(keloContainer_setTrackNonNumType(&c, 0, 3, 0), nullptr);
  expectConsistent();
}

TEST_F(Container, NamesAndColumns)
{
  for (const char *n : {"x", "y"})
    keloContainer_addTrack(&c, 0, keloTrack_createEmpty(0, 1, 1, 0, 0, 0), gensym(n));
  EXPECT_EQ(keloContainer_setTrackName(&c, 1, gensym("x")), -1);
  EXPECT_EQ(keloContainer_setTrackName(&c, 1, gensym("y")), 1);
  EXPECT_EQ(keloContainer_setTrackName(&c, 1, gensym("z")), 1);
  EXPECT_EQ(keloContainer_getTrackName(&c, 1), gensym("z"));
  EXPECT_EQ(keloContainer_getTrackName(&c, 2), nullptr);
  EXPECT_EQ(keloContainer_setTrackName(&c, -1, gensym("w")), -1);
  ASSERT_EQ(keloSymbolArray_setSize(&c.mxColNames.items[0], 2), 1);
  c.mxColNames.items[0].items[1] = gensym("freq");
  EXPECT_EQ(keloContainer_getTrackMxColIndexByName(&c, 0, gensym("freq")), 1);
  EXPECT_EQ(keloContainer_getTrackMxColIndexByName(&c, 1, gensym("freq")), -1);
  EXPECT_EQ(keloContainer_getTrackMxColName(&c, 0, 1), gensym("freq"));
  EXPECT_EQ(keloContainer_getTrackMxColName(&c, 0, 2), nullptr);
  EXPECT_EQ(keloContainer_getTrackMxColName(&c, 5, 0), nullptr);
  // 20 buffers: the name arrays grow in steps of 16
  keloContainer_setNumBuffers(&c, 20);
  EXPECT_EQ(c.bufferNames.capacity, 32);
  expectConsistent();
}

// Tracks added one at a time to several buffers keep their places, their
// clones and their names while the matrix grows around them.
TEST_F(Container, ManyTracksKeepTheirPlacesAndNames)
{
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 3), 3);
  const int count = 100;
  auto name = [](int i) { return gensym(("n" + std::to_string(i)).c_str()); };
  for (int i = 0; i < count; ++i) {
    KeLoTrackSt *t = keloTrack_createEmpty(200, 1, 1, 0, 0, 0);
    keloTrack_setSize(t, i + 1);
    ASSERT_EQ(keloContainer_addTrack(&c, i % 3, t, name(i)), i);
  }
  expectConsistent();
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(at(b, i)->size, b == i % 3 ? i + 1 : 0);
    EXPECT_EQ(keloContainer_getTrackIndexByName(&c, name(i)), i);
  }
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, gensym("absent")), -1);
  // renamed through the setter, then written directly and announced
  EXPECT_EQ(keloContainer_setTrackName(&c, 50, gensym("renamed")), 50);
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, name(50)), -1);
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, gensym("renamed")), 50);
  c.trackNames.items[7] = name(50);
  keloContainer_trackNamesChanged(&c);
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, name(50)), 7);
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, name(7)), -1);
  // more buffers get empty clones; fewer keep the first ones
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 40), 40);
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 2), 2);
  expectConsistent();
  EXPECT_EQ(at(1, 1)->size, 2);
  keloContainer_setNumBuffers(&c, 0);
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, name(3)), -1);
  EXPECT_EQ(keloContainer_addTrack(&c, 0, keloTrack_createEmpty(0, 1, 1, 0, 0, 0), name(3)), 0);
  EXPECT_EQ(keloContainer_getTrackIndexByName(&c, name(3)), 0);
}

// New buffers and the other buffers of a new track read as one empty copy,
// held once by the container (their slots hold nothing), which a lookup
// replaces by a copy of the slot's own.
TEST_F(Container, EmptyCopiesAreSharedUntilAskedFor)
{
  KeLoTrackSt *x = keloTrack_createEmpty(300, 1, 2, 0, 0, 0);
  keloTrack_setSize(x, 5);
  ASSERT_EQ(keloContainer_addTrack(&c, 0, x, gensym("x")), 0);
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 4), 4);
  KeLoTrackSt *shared = keloContainer_peekTrack(&c, 1, 0);
  ASSERT_NE(shared, nullptr);
  for (int b = 1; b < 4; ++b) {
    EXPECT_EQ(keloContainer_isSharedSlot(&c, b, 0), 1);
    EXPECT_EQ(keloContainer_slot(&c, b, 0), nullptr);
    EXPECT_EQ(keloContainer_at(&c, b, 0), shared);
  }
  EXPECT_EQ(keloContainer_isSharedSlot(&c, 0, 0), 0);
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(shared->size, 0);
  // a read-only look gives the shared track as it stands, the buffer clipped
  EXPECT_EQ(keloContainer_peekTrack(&c, 2, 0), shared);
  EXPECT_EQ(keloContainer_peekTrack(&c, 99, 0), shared);
  EXPECT_EQ(keloContainer_peekTrack(&c, -5, 0), x);
  EXPECT_EQ(keloContainer_peekTrack(&c, 1, 1), nullptr);
  EXPECT_EQ(keloContainer_isSharedSlot(&c, 2, 0), 1);
  EXPECT_EQ(shared->refCount, 1);
  keloTrack_retain(shared);

  KeLoTrackSt *own = at(1, 0);
  ASSERT_NE(own, shared);
  EXPECT_EQ(keloContainer_isSharedSlot(&c, 1, 0), 0);
  EXPECT_EQ(at(1, 0), own);
  EXPECT_EQ(own->size, 0);
  EXPECT_EQ(own->maxSize, 300);
  EXPECT_EQ(own->owner, &c);
  EXPECT_EQ(own->bufferIndex, 1);
  EXPECT_TRUE(keloTrack_checkKind(own, x));
  EXPECT_EQ(shared->refCount, 2); // the container and this test
  keloTrack_setSize(own, 2);
  EXPECT_EQ(keloContainer_peekTrack(&c, 2, 0)->size, 0);

  // a new track: the other buffers share its empty copy
  ASSERT_EQ(keloContainer_addTrack(&c, 2, keloTrack_createEmpty(0, 1, 1, 0, 0, 0), gensym("y")), 1);
  for (int b = 0; b < 4; ++b)
    EXPECT_EQ(keloContainer_isSharedSlot(&c, b, 1), b == 2 ? 0 : 1);
  // dropped buffers hold nothing to give back; the track index keeps its copy
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 2), 2);
  EXPECT_EQ(shared->refCount, 2);
  keloTrack_release(shared);
  expectConsistent();
}

// A shared empty track is never freed by a lookup (which may run beside
// lookups that never wait): the index's one stays the container's, and the
// last slot that shares one that a buffer grew from takes that very track.
TEST_F(Container, LookupsNeverFreeASharedEmptyTrack)
{
  ASSERT_EQ(keloContainer_addTrack(&c, 0, keloTrack_createEmpty(10, 1, 1, 0, 1, 0), gensym("x")),
            0);
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 3), 3);
  KeLoTrackSt *shared = keloContainer_peekTrack(&c, 2, 0);
  ASSERT_EQ(keloContainer_isSharedSlot(&c, 1, 0), 1);
  EXPECT_NE(at(1, 0), shared);
  EXPECT_NE(at(2, 0), shared);
  EXPECT_EQ(keloContainer_isSharedSlot(&c, 2, 0), 0);
  EXPECT_EQ(shared->refCount, 1);

  // The last buffer's track no longer matches the index's empty copy: new
  // buffers share a copy of their own, and the last of them takes it.
  keloTrack_setSampleRate(at(2, 0), 500.0);
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 5), 5);
  KeLoTrackSt *grown = keloContainer_peekTrack(&c, 4, 0);
  ASSERT_NE(grown, shared);
  EXPECT_EQ(grown->sampleRate, 500.0);
  EXPECT_EQ(keloContainer_peekTrack(&c, 3, 0), grown);
  EXPECT_EQ(grown->refCount, 2);
  EXPECT_NE(at(3, 0), grown);
  EXPECT_EQ(at(4, 0), grown);
  EXPECT_EQ(grown->refCount, 1);
  EXPECT_EQ(shared->refCount, 1);
  expectConsistent();
}

TEST_F(Container, TryLockSharedNeverWaits)
{
  keloContainer_lockExclusive(&c);
  std::atomic<int> result{-1};
  std::thread th([&] {
    KeLoContainerSt *r = keloContainer_tryLockShared(&c);
    result = r ? 1 : 0;
    if (r)
      keloContainer_unlock(r);
  });
  // The exclusive lock is held until the try has answered: a try that waited
  // for it would never answer.
  EXPECT_TRUE(tavotest::waitUntil([&] { return result >= 0; })) << "the try waits";
  keloContainer_unlock(&c);
  th.join();
  EXPECT_EQ(result, 0);

  keloContainer_lockShared(&c);
  std::thread th2([&] {
    KeLoContainerSt *r = keloContainer_tryLockShared(&c);
    result = r ? 1 : 0;
    if (r)
      keloContainer_unlock(r);
  });
  th2.join();
  EXPECT_EQ(result, 1);
  keloContainer_unlock(&c);
  EXPECT_EQ(keloContainer_tryLockShared(nullptr), nullptr);
  EXPECT_EQ(keloContainer_lockShared(nullptr), nullptr);
}

TEST_F(Container, Listeners)
{
  struct Seen {
    int calls = 0, kind = -1, buffer = 0, track = 0;
  } seen;
  auto cb = [](void *client, KeLoContainerSt *, int b, int t, int kind, long, void *) {
    auto *s = static_cast<Seen *>(client);
    ++s->calls;
    s->kind = kind;
    s->buffer = b;
    s->track = t;
  };
  keloContainer_addListener(&c, &seen, cb);
  keloContainer_callListeners(&c, 3, 1, 2);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.kind, 3);
  EXPECT_EQ(seen.track, 2);
  // every registration of the client goes, also one added twice
  keloContainer_addListener(&c, &seen, cb);
  keloContainer_removeListener(&c, &seen);
  keloContainer_callListeners(&c, 3, 1, 2);
  EXPECT_EQ(seen.calls, 1);
  keloContainer_addListener(&c, &seen, cb); // freed with the container
}

// A listener that throws (out of memory in a client) leaves nothing behind:
// no call record for a removal or the container's free to wait on, no
// listener lock held, whether the listeners were copied into the call's own
// room (up to 8) or into memory of their own.
TEST_F(Container, AListenerThatThrowsLeavesNothingBehind)
{
  auto throws = [](void *, KeLoContainerSt *, int, int, int, long, void *) {
    throw std::bad_alloc();
  };
  auto counts = [](void *client, KeLoContainerSt *, int, int, int, long, void *) {
    ++*static_cast<int *>(client);
  };
  int calls[9] = {};
  for (int listeners : {1, 9}) {
    for (int i = 0; i < listeners; ++i)
      keloContainer_addListener(&c, &calls[i], i == 0 ? throws : counts);
    EXPECT_THROW(keloContainer_callListeners(&c, 3, 0, 0), std::bad_alloc) << listeners;
    EXPECT_EQ(c.listenerCalls, nullptr) << listeners << " listeners: a call record stays";
    c.listenerCalls = nullptr; // else the free would wait on it
    ASSERT_EQ(pthread_rwlock_trywrlock(&c.listenerLock), 0) << listeners;
    pthread_rwlock_unlock(&c.listenerLock);
    for (int i = 0; i < listeners; ++i)
      keloContainer_removeListener(&c, &calls[i]);
  }
  KeLoTrackSt *t = keloTrack_createEmpty(4, 1, 1, 0, 0, 0);
  ASSERT_EQ(keloContainer_addTrack(&c, 0, t, gensym("t")), 0);
  keloTrack_addListener(t, nullptr,
                        [](void *, KeLoTrackSt *, int, int, int) { throw std::bad_alloc(); });
  keloTrack_append(t, 1);
  EXPECT_THROW(keloTrack_changed(t), std::bad_alloc);
  ASSERT_EQ(pthread_rwlock_trywrlock(&t->listenerLock), 0) << "the track's listener lock stays";
  pthread_rwlock_unlock(&t->listenerLock);
  keloTrack_removeListener(t, nullptr);
}

// A listener runs outside the listener lock: it may take locks that are held
// around an addition to the list (a client's mutex around its binding).
TEST_F(Container, ListenersRunOutsideTheListenerLock)
{
  struct Probe {
    KeLoContainerSt *c;
    int free = -1;
  } probe{&c};
  keloContainer_addListener(&c, &probe,
                            [](void *client, KeLoContainerSt *, int, int, int, long, void *) {
                              auto *p = static_cast<Probe *>(client);
                              p->free = pthread_rwlock_trywrlock(&p->c->listenerLock) == 0;
                              if (p->free)
                                pthread_rwlock_unlock(&p->c->listenerLock);
                            });
  keloContainer_callListeners(&c, 3, 0, 0);
  EXPECT_EQ(probe.free, 1);
}

// A listener removed while a call runs: on another thread, the removal returns
// only once that call has ended (so its client may go then); on the calling
// thread itself (from a callback), it returns at once and the rest of that
// call skips it.
TEST_F(Container, ListenerRemovedDuringACall)
{
  struct Client {
    std::atomic<bool> alive{true};
    std::atomic<int> calls{0};
    std::atomic<int> callsWhileFreed{0};
    std::atomic<bool> removing{false}; // the other thread is removing it
  } target;
  // Runs until its removal has begun on the other thread, and a while after.
  keloContainer_addListener(&c, &target,
                            [](void *client, KeLoContainerSt *, int, int, int, long, void *) {
                              auto *x = static_cast<Client *>(client);
                              x->calls += 1;
                              while (!x->removing)
                                std::this_thread::yield();
                              // A removal that did not wait would have returned by now.
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                              if (!x->alive)
                                x->callsWhileFreed += 1;
                            });
  std::thread caller([&] { keloContainer_callListeners(&c, 3, 0, 0); });
  while (target.calls == 0)
    std::this_thread::yield();
  target.removing = true;
  keloContainer_removeListener(&c, &target);
  target.alive = false; // what its owner may now free
  caller.join();
  EXPECT_EQ(target.callsWhileFreed, 0);
  keloContainer_callListeners(&c, 3, 0, 0);
  EXPECT_EQ(target.calls, 1);

  // From a callback on the calling thread: no wait for itself, no later call.
  struct Self {
    KeLoContainerSt *c;
    int calls = 0;
  };
  Self pair[2] = {{&c}, {&c}}; // the remover, then the one it removes
  Self &remover = pair[0], &removed = pair[1];
  keloContainer_addListener(&c, &removed,
                            [](void *client, KeLoContainerSt *, int, int, int, long, void *) {
                              ++static_cast<Self *>(client)->calls;
                            });
  keloContainer_addListener(&c, &remover,
                            [](void *client, KeLoContainerSt *, int, int, int, long, void *) {
                              auto *x = static_cast<Self *>(client);
                              ++x->calls;
                              keloContainer_removeListener(x->c, x + 1);
                            });
  keloContainer_callListeners(&c, 3, 0, 0);
  EXPECT_EQ(remover.calls, 1);
  EXPECT_EQ(removed.calls, 0);
  keloContainer_removeListener(&c, &remover);
}

// However many threads are inside a listener, its removal waits for every one
// of their calls. Each thread enters in turn and leaves when let go: all but
// the last are let go, then the last once the removal had time to return.
TEST_F(Container, ListenerRemovalWaitsForTheCallsOfEveryThread)
{
  constexpr int kThreads = 40;
  struct Gate {
    std::atomic<int> inside{0};
    std::atomic<bool> open[kThreads] = {};
  } gate;
  keloContainer_addListener(&c, &gate,
                            [](void *client, KeLoContainerSt *, int, int, int, long i, void *) {
                              auto *g = static_cast<Gate *>(client);
                              g->inside += 1;
                              while (!g->open[i])
                                std::this_thread::yield();
                              g->inside -= 1;
                            });
  std::vector<std::thread> callers;
  for (int i = 0; i < kThreads; ++i) {
    callers.emplace_back([this, i] { keloContainer_callListeners(&c, 3, 0, 0, i); });
    while (gate.inside < i + 1)
      std::this_thread::yield();
  }
  std::atomic<int> insideAtReturn{-1};
  std::thread remover([&] {
    keloContainer_removeListener(&c, &gate);
    insideAtReturn = gate.inside.load();
  });
  for (int i = 0; i + 1 < kThreads; ++i) {
    gate.open[i] = true;
    callers[size_t(i)].join();
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (insideAtReturn < 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gate.open[kThreads - 1] = true;
  callers.back().join();
  remover.join();
  EXPECT_EQ(insideAtReturn, 0);
}

// A follower on another thread edits a track it retains and tells each change
// while the main thread, under the container's write lock, takes the track out
// (as a read into the container does) and puts it back. The follower never
// waits for that lock; its listener is told only a place the track has had.
// Under ThreadSanitizer nothing is shared unguarded. The thread's loop only
// uses relaxed atomics, so that nothing else orders it with the main thread.
TEST_F(Container, ChangesToldWhileTheContainerTakesTheTrackOut)
{
  KeLoTrackSt *t = keloTrack_createEmpty(KELO_MIN_CAPACITY, 1, 1, 0, 0, 0);
  ASSERT_NE(t, nullptr);
  keloTrack_retain(t); // the follower's
  keloContainer_lockExclusive(&c);
  ASSERT_EQ(keloContainer_addTrack(&c, 0, t, gensym("data")), 0);
  keloContainer_unlock(&c);
  std::atomic<int> elsewhere{0}, told{0};
  keloTrack_addListener(t, &elsewhere, [](void *client, KeLoTrackSt *, int b, int k, int) {
    if (b != 0 || k != 0)
      static_cast<std::atomic<int> *>(client)->store(1, std::memory_order_relaxed);
  });
  std::atomic<bool> stop{false};
  std::thread follower([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      keloTrack_changed(t);
      told.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // The follower runs before the rounds, however slow its thread (the bound
  // only a hang exceeds).
  EXPECT_TRUE(tavotest::waitUntil([&] { return told.load(std::memory_order_relaxed) > 0; }));
  for (int round = 0; round < 200; ++round) {
    keloContainer_lockExclusive(&c);
    keloContainer_setNumBuffers(&c, 0);
    keloContainer_unlock(&c);
    keloContainer_lockExclusive(&c);
    ASSERT_EQ(keloContainer_addTrack(&c, 0, t, gensym("data")), 0);
    keloContainer_unlock(&c);
  }
  stop = true;
  follower.join();
  EXPECT_EQ(elsewhere, 0);
  expectConsistent();
  keloTrack_removeListener(t, &elsewhere);
  EXPECT_EQ(keloTrack_release(t), 1);
}
