// A track's place (buffer and track index) as a change of the track tells it
// while the container moves the track on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelodata/keloSize.h"
#include "testing/memory.h"
#include "testing/wait.h"

namespace {

KeLoTrackSt *smallTrack()
{
  return keloTrack_createEmpty(KELO_MIN_CAPACITY, 1, 1, 0, 0, 0);
}

// Buffer and track index in one number, as the listener records them.
constexpr int placeCode(int b, int t)
{
  return b * 16 + t;
}

struct Told {
  std::atomic<int> count{0};
  std::atomic<int> torn{0};       // places the track never had
  std::atomic<int> firstTorn{-1}; // the first of them, as placeCode
};

// A follower on another thread tells each change of a track it retains
// while the main thread, under the container's write lock, moves the track
// round: buffers moved and the track moved, (0,0), (1,0), (1,1), (1,0), eight
// times; then once more to (1,1), where an insertion before it fails for want
// of memory (the track shifts to index 2 and back), the track before it is
// removed, (1,0), and the buffers moved back, (0,0). Every step changes one
// index, so that a place told from the indices of two different steps can be
// (0,1) or (0,2), which the track never had: the follower is only ever told
// (0,0), (1,0), (1,1) or (1,2). Under ThreadSanitizer no store of the place
// races with the follower's load.
TEST(TrackPlace, ToldWholeWhileTheContainerMovesTheTrack)
{
  KeLoContainerSt *c = keloContainer_new();
  ASSERT_NE(c, nullptr);
  KeLoTrackSt *w = smallTrack();
  ASSERT_NE(w, nullptr);
  keloTrack_retain(w); // the follower's
  // An insertion of this track into two buffers needs more than the limit
  // set around it: the container gives the insertion up and shifts back.
  KeLoTrackSt *big = keloTrack_createEmpty(1 << 18, 1, 1, 0, 0, 0);
  ASSERT_NE(big, nullptr);
  keloTrack_retain(big);
  const size_t limit = 1 << 20;
  keloContainer_lockExclusive(c);
  ASSERT_EQ(keloContainer_addTrack(c, 0, w, gensym("w")), 0);
  ASSERT_EQ(keloContainer_addTrack(c, 0, smallTrack(), gensym("f")), 1);
  ASSERT_EQ(keloContainer_appendBuffer(c, nullptr), 1);
  keloContainer_unlock(c);

  Told told;
  keloTrack_addListener(w, &told, [](void *client, KeLoTrackSt *, int b, int k, int) {
    Told *t = static_cast<Told *>(client);
    t->count.fetch_add(1, std::memory_order_relaxed);
    const int code = placeCode(b, k);
    if (code != placeCode(0, 0) && code != placeCode(1, 0) && code != placeCode(1, 1) &&
        code != placeCode(1, 2)) {
      if (t->torn.fetch_add(1, std::memory_order_relaxed) == 0)
        t->firstTorn.store(code, std::memory_order_relaxed);
    }
  });
  std::atomic<bool> stop{false};
  std::thread follower([&] {
    while (!stop.load(std::memory_order_relaxed))
      keloTrack_changed(w);
  });
  // The follower is told before the rounds, however slow its thread.
  EXPECT_TRUE(tavotest::waitUntil([&] { return told.count.load() > 0; }));
  // One round, under the write lock; false at the first step that did not
  // put the track where it should be.
  auto round = [&] {
    for (int i = 0; i < 8; ++i)
      if (keloContainer_moveBuffer(c, 0, 1) != 0 || keloContainer_moveTrack(c, 0, 1) != 1 ||
          keloContainer_moveTrack(c, 1, 0) != 0 || keloContainer_moveBuffer(c, 1, 0) != 1)
        return false;
    if (keloContainer_moveBuffer(c, 0, 1) != 0 || w->bufferIndex != 1 ||
        keloContainer_moveTrack(c, 0, 1) != 1 || w->trackIndex != 1)
      return false;
    keloSize_setMaxBytes(limit);
    const int inserted = keloContainer_insertTrack(c, 0, 0, big, nullptr);
    keloSize_setMaxBytes(0);
    return inserted == -1 && w->trackIndex == 1 && keloContainer_removeTracks(c, 0, 1) == 0 &&
           w->trackIndex == 0 && keloContainer_moveBuffer(c, 1, 0) == 1 &&
           keloContainer_addTrack(c, 0, smallTrack(), gensym("f")) == 1 && w->bufferIndex == 0 &&
           w->trackIndex == 0;
  };
  const int rounds = tavotest::kSanitizedHeap ? 20000 : 200000;
  int done = 0;
  for (bool ok = true; ok && done < rounds; ++done) {
    keloContainer_lockExclusive(c);
    ok = round();
    keloContainer_unlock(c);
  }
  EXPECT_EQ(done, rounds) << "a round put the track elsewhere";
  stop = true;
  follower.join();
  EXPECT_EQ(told.torn.load(), 0) << "places told that the track never had, of " << told.count.load()
                                 << " changes told; the first: buffer "
                                 << told.firstTorn.load() / 16 << ", track "
                                 << told.firstTorn.load() % 16;
  keloTrack_removeListener(w, &told);
  keloContainer_delete(c);
  EXPECT_EQ(keloTrack_release(w), 0);
  EXPECT_EQ(keloTrack_release(big), 0);
}

} // namespace
