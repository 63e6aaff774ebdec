// Head operations of the track tables and the deferred container notification.
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "keloeditor/interface/ikelo_common.h"
#include "maxapi_host.h"

using namespace ikelotest;

namespace {

// The "wave" table stands for the track tables in the tests of the head operations.
struct Head : ContainerTest {
  _drel_guiInterface *wave() { return ikelo_get_gui_interface(gensym("wave")); }
};

// Takes a ready atom and not a number, so that a test can also store a value of the wrong type
// under the key.
void setProgress(KeLoTrackSt *t, t_atom a)
{
  keloTrack_setInfo(t, gensym("progress"), &a);
}

// Keeps the container as well, because some tests register one recorder with two containers.
struct Call {
  KeLoContainerSt *container;
  int buffer, track, kind;
};

struct Recorder {
  std::vector<Call> calls;
  int editsLeft = 0; // edits made again from inside the callback
};

// Stores the call first and then, while editsLeft allows, queues another edit of the same
// container. The count drops before queueing, which bounds the chain; the indexes go up by one, so
// the repeated edit can be told from the first.
void record(void *client, KeLoContainerSt *c, int buffer, int track, int kind, long, void *)
{
  Recorder *r = static_cast<Recorder *>(client);
  r->calls.push_back({c, buffer, track, kind});
  if (r->editsLeft > 0) {
    --r->editsLeft;
    callContainerListenersDeferred(c, buffer + 1, track + 1, kind);
  }
}

} // namespace

// With a null container a track stands alone: one buffer, no position in it, and null or -1 where
// a container would be needed.
TEST_F(Head, WithoutContainer)
{
  KeLoTrackSt *t = makeTrack({200, 1, 1}, 4);
  _drel_guiInterface *w = wave();
  EXPECT_EQ(w->get_num_buffers(t, nullptr), 1);
  EXPECT_EQ(w->get_buffer_index(t, nullptr), -1);
  EXPECT_EQ(w->get_buffer_object(t, nullptr, 0), nullptr);
  EXPECT_EQ(w->get_object_for_buffer(t, nullptr, 0, 0), nullptr);
  EXPECT_EQ(w->get_progress_for_buffer(t, nullptr, 0, 0), -1.0);
  EXPECT_EQ(w->get_original_display_order(t, nullptr, 1), 0) << "-1 + 1";
  EXPECT_EQ(w->is_time_tagged(t, nullptr), 0);
  EXPECT_STREQ(w->get_default_config(t, nullptr), "");
  w->lock_data(t, nullptr, 1);
  w->unlock_data(t, nullptr);
  // The count is compared with its own starting value, so the test does not depend on how many
  // references makeTrack leaves.
  int refs = t->refCount;
  w->retain_data(t, nullptr);
  EXPECT_EQ(t->refCount, refs + 1);
  w->release_data(t, nullptr);
  EXPECT_EQ(t->refCount, refs);
  keloTrack_release(t);
}

TEST_F(Head, BuffersTracksAndDisplayOrder)
{
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 3), 3);
  for (const char *name : {"a", "b", "c"})
    add(makeTrack({200, 1, 1}, 2), name);
  // Adding a name makes its track in all three buffers, so index 2 is "c" in each, and this is the
  // one in buffer 1.
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&c, 1, 2);
  ASSERT_NE(t, nullptr);
  _drel_guiInterface *w = wave();
  EXPECT_EQ(w->get_num_buffers(t, &c), 3);
  EXPECT_EQ(w->get_buffer_index(t, &c), 1);
  // The offset is added to the track's index, 2 + 0 and 2 + 1, but a negative offset counts as 0
  // and gives 2 and not 1.
  EXPECT_EQ(w->get_original_display_order(t, &c, 0), 2);
  EXPECT_EQ(w->get_original_display_order(t, &c, 1), 3);
  EXPECT_EQ(w->get_original_display_order(t, &c, -1), 2);
  EXPECT_EQ(w->get_buffer_object(t, &c, 0), keloContainer_getTrackByIndex(&c, 0, 2));
  EXPECT_EQ(w->get_buffer_object(t, &c, 9), keloContainer_getTrackByIndex(&c, 2, 2))
      << "a buffer index beyond the last gives the last buffer";
  // The table takes the track index first and the buffer second, the reverse of
  // keloContainer_getTrackByIndex. An unknown track gives null, while get_buffer_object above
  // limits a large buffer index to the last.
  EXPECT_EQ(w->get_object_for_buffer(t, &c, 0, 2), keloContainer_getTrackByIndex(&c, 2, 0));
  EXPECT_EQ(w->get_object_for_buffer(t, &c, 5, 0), nullptr);

  // This track is not in the container, so no buffer, object or display position can be found for
  // it, though a container is passed.
  KeLoTrackSt *foreign = makeTrack({200, 1, 1}, 1);
  EXPECT_EQ(w->get_buffer_index(foreign, &c), -1);
  EXPECT_EQ(w->get_buffer_object(foreign, &c, 0), nullptr);
  EXPECT_EQ(w->get_original_display_order(foreign, &c, 1), 0);
  keloTrack_release(foreign);
}

TEST_F(Head, ProgressIsAFloatInfo)
{
  add(makeTrack({200, 1, 1}, 1), "a");
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&c, 0, 0);
  _drel_guiInterface *w = wave();
  EXPECT_EQ(w->get_progress_for_buffer(t, &c, 0, 0), -1.0) << "no key";
  t_atom a;
  // An integer under the key counts as no progress, even though 1 would be a readable value.
  atom_setlong(&a, 1);
  setProgress(t, a);
  EXPECT_EQ(w->get_progress_for_buffer(t, &c, 0, 0), -1.0) << "an int";
  atom_setfloat(&a, 0.25);
  setProgress(t, a);
  EXPECT_EQ(w->get_progress_for_buffer(t, &c, 0, 0), 0.25);
  EXPECT_EQ(w->get_progress_for_buffer(t, &c, 1, 0), -1.0) << "no such track";
}

TEST_F(Head, RingStateAndOffset)
{
  KeLoTrackSt *t = makeTrack({200, 1, 1, 0, false, false, 10}, 0);
  std::vector<float> v(230);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = (float)i;
  keloTrack_ringAppend(t, nullptr, v.data(), 1, (int)v.size(), 0);
  keloTrack_changedSilently(t);
  _drel_guiInterface *w = wave();
  int head = -1, storage = -1, ring = -1;
  double offset = -1;
  w->get_ring(t, nullptr, &head, &storage, &ring, &offset);
  // The storage is the 200 frames of capacity plus the 10 of the ring margin.
  EXPECT_EQ(storage, 210);
  EXPECT_EQ(ring, 10);
  // Of 230 frames the last 200 are kept, so the oldest kept one is frame 30, and it sits at
  // storage position 30.
  EXPECT_EQ(head, 30 % 210) << "230 frames through 210 storage frames, 200 kept";
  w->set_ring_offset(t, nullptr, 12.5);
  w->get_ring(t, nullptr, &head, &storage, &ring, &offset);
  EXPECT_EQ(offset, 12.5);
  EXPECT_EQ(w->get_index_in_ring(t, nullptr, 0), head);
  // Indexes count from the head and wrap at the storage size: (200 + 30) % 210 = 20.
  EXPECT_EQ(w->get_index_in_ring(t, nullptr, 200), (200 + head) % 210);
  keloTrack_release(t);
}

// These tables get a container as their object and a pointer to a buffer number as their data. The
// head operations must answer with neutral values here and not treat the object as a track.
TEST_F(Head, TablesOfContainerObjectsNeverReadTheContainerAsATrack)
{
  int buffer = 0;
  for (const char *name : {"buffers_summary", "buffers_info", "bufferchooser_markers"}) {
    _drel_guiInterface *h = ikelo_get_gui_interface(gensym(name));
    ASSERT_NE(h, nullptr);
    const char *names[256], *kinds[256];
    int count = 0;
    EXPECT_EQ(h->get_possible_interfaces(&c, &buffer, &count, names, kinds), 0) << name;
    h->lock_data(&c, &buffer, 1);
    h->unlock_data(&c, &buffer);
    // All start at 1, so the zero sum below shows that the call wrote them.
    int head = 1, storage = 1, ring = 1;
    double offset = 1;
    h->get_ring(&c, &buffer, &head, &storage, &ring, &offset);
    EXPECT_EQ(head + storage + ring, 0);
    h->set_ring_offset(&c, &buffer, 5.0);
    EXPECT_EQ(h->get_num_buffers(&c, &buffer), 1);
    EXPECT_EQ(h->get_progress_for_buffer(&c, &buffer, 0, 0), -1.0);
    // The count is expected back as it was, which shows that the call leaves it alone.
    count = 3;
    h->get_initial_interfaces(&c, &buffer, &count, names);
    EXPECT_EQ(count, 3);
  }
  EXPECT_STREQ(ikelo_get_gui_interface(gensym("buffers_info"))->get_default_config(&c, &buffer),
               ikelo_get_gui_interface(gensym("info"))->get_default_config(nullptr, nullptr));
  EXPECT_STREQ(
      ikelo_get_gui_interface(gensym("bufferchooser_markers"))->get_default_config(&c, nullptr),
      "shape track");
  EXPECT_STREQ(ikelo_get_gui_interface(gensym("summary"))->get_default_config(nullptr, nullptr),
               "bgcolor 227 227 227");
}

TEST_F(Head, DeferredNotificationKeepsTheLastEditOfEachContainer)
{
  KeLoContainerSt other;
  ASSERT_EQ(keloContainer_init(&other), 0);
  Recorder r;
  keloContainer_addListener(&c, &r, record);
  keloContainer_addListener(&other, &r, record);

  callContainerListenersDeferred(&c, 0, 1, 3);
  callContainerListenersDeferred(&other, 2, 3, 4);
  // Replaces the first edit of this container but keeps its place in the queue, so c is still
  // called before the other container.
  callContainerListenersDeferred(&c, -1, 5, 10);
  EXPECT_TRUE(r.calls.empty()) << "nothing before the queue runs";
  maxapi_host::run_pending();
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0].container, &c);
  EXPECT_EQ(r.calls[0].buffer, -1);
  EXPECT_EQ(r.calls[0].track, 5);
  EXPECT_EQ(r.calls[0].kind, 10);
  EXPECT_EQ(r.calls[1].container, &other);
  EXPECT_EQ(r.calls[1].kind, 4);

  r.calls.clear();
  callContainerListenersDeferred(&other, 0, 0, 9);
  // Drops the waiting edit while the container still exists; the run below then has nothing left
  // that refers to it.
  ikelo_forget_container(&other);
  keloContainer_deinit(&other);
  maxapi_host::run_pending();
  EXPECT_TRUE(r.calls.empty()) << "a container that went is not called";
}

TEST_F(Head, AListenerMayEditAgainFromItsCallback)
{
  Recorder r;
  r.editsLeft = 1;
  keloContainer_addListener(&c, &r, record);
  callContainerListenersDeferred(&c, 0, 0, 3);
  maxapi_host::run_pending();
  // A single run of the queue delivers both calls, though the second was queued while the first
  // was being delivered.
  ASSERT_EQ(r.calls.size(), 2u) << "the edit made in the callback is delivered too";
  EXPECT_EQ(r.calls[1].buffer, 1);
  EXPECT_EQ(r.calls[1].track, 1);
}

// A listener that frees another container whose edit waits in the same run.
TEST_F(Head, AContainerFreedByAnEarlierListenerIsNotCalled)
{
  // Holds the second container by pointer, so that the listener of the first can delete it in the
  // middle of a run.
  struct Owner {
    KeLoContainerSt *other;
    bool freed = false;
    Recorder r;
  };
  Owner o;
  o.other = new KeLoContainerSt;
  ASSERT_EQ(keloContainer_init(o.other), 0);
  keloContainer_addListener(&c, &o,
                            [](void *client, KeLoContainerSt *, int, int, int, long, void *) {
                              Owner *w = static_cast<Owner *>(client);
                              // The container can be freed only once, so a further call has to
                              // return before touching it.
                              if (w->freed)
                                return;
                              // Forgetting comes first, as it needs the address of a container
                              // that is still alive; then deinit, then delete.
                              ikelo_forget_container(w->other);
                              keloContainer_deinit(w->other);
                              delete w->other;
                              w->freed = true;
                            });
  keloContainer_addListener(o.other, &o.r, record);
  // The order matters: c is queued first, so its listener has freed the other container by the
  // time that one's turn comes.
  callContainerListenersDeferred(&c, 0, 0, 3);
  callContainerListenersDeferred(o.other, 0, 0, 3);
  maxapi_host::run_pending();
  EXPECT_TRUE(o.freed);
  EXPECT_TRUE(o.r.calls.empty()) << "the freed container's edit is dropped";
}

TEST_F(Head, EditsFromSeveralThreadsWaitOncePerContainer)
{
  KeLoContainerSt other;
  ASSERT_EQ(keloContainer_init(&other), 0);
  Recorder r;
  keloContainer_addListener(&c, &r, record);
  keloContainer_addListener(&other, &r, record);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      // Odd steps edit c and even ones the other container, so four threads queue 400 edits for
      // each, all while nothing is being delivered.
      for (int i = 0; i < 200; ++i)
        callContainerListenersDeferred(i % 2 ? &c : &other, k, i, 3);
    });
  // The threads must be done before the queue runs; otherwise an edit arriving during or after the
  // run could add a further call.
  for (std::thread &t : threads)
    t.join();
  maxapi_host::run_pending();
  // 800 edits come down to one call per container. Which edit was last depends on the threads'
  // timing, so only the number is checked.
  EXPECT_EQ(r.calls.size(), 2u);
  ikelo_forget_container(&other);
  keloContainer_deinit(&other);
}
