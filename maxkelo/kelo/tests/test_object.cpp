// The container object through its function table: shape, notifications,
// locking and track creation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <future>
#include <thread>

#include "client.h"
#include "kelocore/keloTrackOps.h"
#include "testing/wait.h"

using namespace kelotest;

namespace {

// Each test starts with a client that owns the container "objtest", so the client hears what the
// container sends.
class ObjectTest : public OwnedContainerTest {
protected:
  void SetUp() override
  {
    KeloTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null slot.
    ASSERT_EQ(own("objtest"), 0);
    ASSERT_NE(slot, nullptr);
  }
  // A reference to the inherited member, bound before SetUp runs, so it shows the container that
  // own stores there later.
  MaxKelo *&slot = x;
};

TEST_F(ObjectTest, NewObjectHasOneEmptyBufferAndNotifies)
{
  // Made without a name or owner, so the count is 0 and the test frees the object itself.
  MaxKelo *x = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->name, nullptr);
  EXPECT_EQ(x->refCount, 0);
  EXPECT_EQ(maxKelo_xGetNumBuffers(x), 1);
  EXPECT_EQ(maxKelo_xGetNumTracks(x), 0);
  EXPECT_EQ(x->notify, 1);
  EXPECT_EQ(object_classname(x), gensym("KeLo"));
  object_free(x);
}

// The kind selects the message name, while buffer and track are passed on as given. Kinds just
// outside the range, 21 and -1, must send nothing.
TEST_F(ObjectTest, ChangeKindsBecomeNotificationsWithBufferAndTrack)
{
  struct Case {
    int kind;
    const char *name; // null: nothing is sent
  } cases[] = {{0, "KeLoContentChanged"},
               {1, "KeLoTrackAdded"},
               {6, "KeLoTrackKindChanged"},
               {15, "KeLoTrackCutted"},
               {17, "KeLoPredefTracksAdded"},
               {20, "KeLoBufferAppended"},
               {21, nullptr},
               {-1, nullptr}};
  for (const Case &c : cases) {
    client->heard->clear();
    maxKelo_xNotify(slot, 2, 5, c.kind);
    if (!c.name) {
      EXPECT_TRUE(client->heard->empty()) << c.kind;
      continue;
    }
    ASSERT_EQ(client->heard->size(), 1u) << c.kind;
    EXPECT_EQ((*client->heard)[0].name, c.name);
    EXPECT_EQ((*client->heard)[0].buffer, 2);
    EXPECT_EQ((*client->heard)[0].track, 5);
    EXPECT_EQ((*client->heard)[0].sender, slot);
  }
}

// The audio buffer references follow the buffer count along with the notifications. While these
// are off, the container goes to 3 buffers but the audio side stays at 1.
TEST_F(ObjectTest, NotificationsOffSendNothingAndKeepAudioMembers)
{
  EXPECT_EQ(audioBufferReference_getNumBuffers(&slot->audioBuffers), 1);
  maxKelo_xEnableNotify(slot, 0);
  EXPECT_EQ(maxKelo_xSetNumBuffers(slot, 3), 3);
  EXPECT_TRUE(client->heard->empty());
  EXPECT_EQ(audioBufferReference_getNumBuffers(&slot->audioBuffers), 1);
  // Any value but 0 switches the notifications on. The change made meanwhile is not announced
  // afterwards: the client hears only the explicit notice that follows.
  maxKelo_xEnableNotify(slot, 7);
  maxKelo_xNotify(slot, -1, -1, KELO_NUM_BUFFERS_CHANGED);
  EXPECT_EQ(names(client), std::vector<std::string>{"KeLoNumBuffersChanged"});
  EXPECT_EQ(audioBufferReference_getNumBuffers(&slot->audioBuffers), 3);
}

// A request for 100 frames gets room for 128. The track belongs to no container, so its owner is
// null, and the release gives up its only reference.
TEST_F(ObjectTest, CreateTrackEmptyRaisesTheCapacity)
{
  KeLoTrackSt *t = maxKelo_xCreateTrackEmpty(nullptr, 100, 3, 1, 0, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->mxRows, 1);
  EXPECT_EQ(t->mxCols, 3);
  EXPECT_EQ(t->maxSize, 128);
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(t->owner, nullptr);
  maxKelo_xTrkRelease(t);
}

TEST_F(ObjectTest, TracksAddReplaceRemoveInEveryBuffer)
{
  maxKelo_xSetNumBuffers(slot, 2);
  client->heard->clear();
  // Buffer index -1 adds the track to every buffer, and the result is the index of the track.
  EXPECT_EQ(maxKelo_xAddTrackEmpty(slot, -1, gensym("a"), 10, 2, 1, 0, 0, 0), 0);
  EXPECT_EQ(maxKelo_xAddTrackEmpty(slot, -1, gensym("b"), 10, 1, 1, 0, 1, 0), 1);
  // The same name replaces the track in place: index 0 is returned again and the count stays at 2,
  // but both buffers now have 4 columns and room for 300 frames.
  EXPECT_EQ(maxKelo_xAddTrackEmpty(slot, -1, gensym("a"), 300, 4, 1, 0, 0, 0), 0); // replaced
  EXPECT_EQ(maxKelo_xGetNumTracks(slot), 2);
  for (int b = 0; b < 2; ++b) {
    KeLoTrackSt *t = maxKelo_xGetTrack(slot, b, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mxCols, 4);
    EXPECT_EQ(t->maxSize, 300);
    // Each track from maxKelo_xGetTrack comes with a reference that the caller has to give back.
    maxKelo_xTrkRelease(t);
  }
  EXPECT_EQ(maxKelo_xGetTrackIndex(slot, gensym("b")), 1);
  EXPECT_EQ(maxKelo_xGetTrackName(slot, 1), gensym("b"));
  // Only buffers 0 and 1 exist, so index 5 is refused and no track is added.
  EXPECT_EQ(maxKelo_xAddTrackEmpty(slot, 5, gensym("c"), 10, 1, 1, 0, 0, 0), -1);

  client->heard->clear();
  // Replacing in all buffers is announced once, with buffer 0, not once per buffer. The track of
  // buffer 1 is looked at below to show that it changed too.
  EXPECT_EQ(maxKelo_xReplaceTrack(slot, -1, 1, 50, 3, 2, 0, 1, 0, 0), 1);
  ASSERT_EQ(client->heard->size(), 1u);
  EXPECT_EQ((*client->heard)[0].name, "KeLoTrackReplaced");
  EXPECT_EQ((*client->heard)[0].buffer, 0);
  EXPECT_EQ((*client->heard)[0].track, 1);
  KeLoTrackSt *t = maxKelo_xGetTrack(slot, 1, 1);
  EXPECT_EQ(t->mxCols, 3);
  EXPECT_EQ(t->mxRows, 2);
  maxKelo_xTrkRelease(t);
  EXPECT_EQ(maxKelo_xReplaceTrack(slot, 0, 9, 50, 3, 2, 0, 1, 0, 0), -4);

  client->heard->clear();
  EXPECT_EQ(maxKelo_xRemoveTrack(slot, 0), 0);
  // The tracks after the removed one move down, so "b" goes from index 1 to 0. Indexes kept from
  // before a removal are no longer right.
  EXPECT_EQ(maxKelo_xGetTrackName(slot, 0), gensym("b"));
  ASSERT_EQ(client->heard->size(), 1u);
  EXPECT_EQ((*client->heard)[0].name, "KeLoTrackRemoved");
  EXPECT_EQ((*client->heard)[0].buffer, -1);
  EXPECT_EQ(maxKelo_xRemoveTrack(slot, 4), -1);
}

// Clearing goes back to one buffer and empties the tracks but keeps them; clearing all removes the
// tracks too.
TEST_F(ObjectTest, ClearingKeepsTheTracksClearingAllRemovesThem)
{
  maxKelo_xSetNumBuffers(slot, 3);
  maxKelo_xAddTrackEmpty(slot, -1, gensym("a"), 10, 1, 1, 0, 0, 0);
  KeLoTrackSt *t = maxKelo_xGetTrack(slot, 0, 0);
  maxKelo_xTrkInsert(t, -1, 4, 0);
  maxKelo_xTrkChanged(t);
  EXPECT_EQ(t->size, 4);
  maxKelo_xTrkRelease(t);
  maxKelo_xClearContainer(slot);
  EXPECT_EQ(maxKelo_xGetNumBuffers(slot), 1);
  EXPECT_EQ(maxKelo_xGetNumTracks(slot), 1);
  // Fetched again, since the reference from before the clearing was given back.
  t = maxKelo_xGetTrack(slot, 0, 0);
  EXPECT_EQ(t->size, 0);
  maxKelo_xTrkRelease(t);
  maxKelo_xClearAllContainer(slot);
  EXPECT_EQ(maxKelo_xGetNumBuffers(slot), 1);
  EXPECT_EQ(maxKelo_xGetNumTracks(slot), 0);
}

// A null from the try can mean that the lock is taken or that there is no such track; the test
// meets both. The getter waits for the lock instead.
TEST_F(ObjectTest, TryTrackNeverWaitsGetTrackWaits)
{
  maxKelo_xAddTrackEmpty(slot, -1, gensym("a"), 10, 1, 1, 0, 0, 0);
  std::promise<void> locked, release;
  std::thread holder([&] {
    // Taken on a thread of its own, so that the lookups below meet a lock held by another thread.
    keloContainer_lockExclusive(&slot->container);
    locked.set_value();
    release.get_future().wait();
    keloContainer_unlock(&slot->container);
  });
  locked.get_future().wait();
  // The holder keeps the lock until released below: a try that waited for it
  // would never answer.
  auto tried = std::async(std::launch::async, [&] { return maxKelo_xTryTrack(slot, 0, 0); });
  if (tried.wait_for(tavotest::hangBound()) != std::future_status::ready) {
    ADD_FAILURE() << "the try waits for the lock";
    // The holder has to be released and joined before returning: destroying a thread that can
    // still be joined ends the program, and the future would wait for the blocked try.
    release.set_value();
    holder.join();
    return;
  }
  EXPECT_EQ(tried.get(), nullptr);
  auto waiting = std::async(std::launch::async, [&] { return maxKelo_xGetTrack(slot, 0, 0); });
  // A timeout is the expected result: the getter is still waiting for the lock and gets its track
  // only after the release.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  KeLoTrackSt *t = waiting.get();
  EXPECT_NE(t, nullptr);
  maxKelo_xTrkRelease(t);
  holder.join();
  t = maxKelo_xTryTrack(slot, 0, 0);
  EXPECT_NE(t, nullptr);
  maxKelo_xTrkRelease(t);
  EXPECT_EQ(maxKelo_xTryTrack(slot, 0, 3), nullptr);
}

// A thread that looks tracks up without waiting (as the audio thread may)
// while another gives the slots that share an empty track tracks of their own
// and the buffers come and go: every track it gets stays alive while it holds
// it (ThreadSanitizer and AddressSanitizer check it).
TEST_F(ObjectTest, TryTrackMeetsSlotsTakingTracksOfTheirOwn)
{
  maxKelo_xAddTrackEmpty(slot, -1, gensym("a"), 10, 1, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(slot, -1, gensym("b"), 10, 1, 1, 0, 0, 0);
  const int buffers = 6;
  std::atomic<bool> done{false};
  std::atomic<long> filled{0};
  std::thread reader([&] {
    while (!done.load()) {
      // Buffer 0 exists throughout; only the buffers from 1 up come and go in the rounds below, so
      // these are the ones to look at.
      for (int b = 1; b < buffers; ++b)
        for (int t = 0; t < 2; ++t)
          if (KeLoTrackSt *k = maxKelo_xTryTrack(slot, b, t)) {
            // Counts tracks that do not look empty with one column, as a half-built or already
            // reused one might. The sum must be 0 at the end.
            filled.fetch_add(k->size != 0 || k->mxCols != 1); // all are empty
            maxKelo_xTrkRelease(k);
          }
    }
  });
  // The waiting getter gives a slot that shares the empty track one of its own, which is the
  // change the reader has to survive.
  std::thread owner([&] {
    while (!done.load())
      for (int b = buffers - 1; b > 0; --b)
        for (int t = 0; t < 2; ++t)
          if (KeLoTrackSt *k = maxKelo_xGetTrack(slot, b, t))
            maxKelo_xTrkRelease(k);
  });
  // Each round creates buffers 1 to 5 and drops them again while both threads look tracks up.
  for (int round = 0; round < 300; ++round) {
    EXPECT_EQ(maxKelo_xSetNumBuffers(slot, buffers), buffers);
    std::this_thread::yield();
    EXPECT_EQ(maxKelo_xSetNumBuffers(slot, 1), 1);
  }
  done.store(true);
  reader.join();
  owner.join();
  EXPECT_EQ(filled.load(), 0);
  // every slot holds a track of its own or shares one empty track
  EXPECT_EQ(maxKelo_xSetNumBuffers(slot, buffers), buffers);
  // A track still shared between slots could carry only one pair of indexes, so matching all of
  // them shows that each slot got its own from the getter.
  for (int b = 0; b < buffers; ++b)
    for (int t = 0; t < 2; ++t) {
      KeLoTrackSt *k = maxKelo_xGetTrack(slot, b, t);
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(k->owner, &slot->container);
      EXPECT_EQ(k->bufferIndex, b);
      EXPECT_EQ(k->trackIndex, t);
      maxKelo_xTrkRelease(k);
    }
}

TEST_F(ObjectTest, RenamesAndColumnNamesWaitForReaders)
{
  maxKelo_xAddTrackEmpty(slot, -1, gensym("a"), 10, 2, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(slot, -1, gensym("b"), 10, 2, 1, 0, 0, 0);
  // A shared lock is enough to hold up both changes, as they need the lock for themselves alone.
  keloContainer_lockShared(&slot->container);
  t_symbol *cols[2] = {gensym("x"), gensym("y")};
  auto colNames =
      std::async(std::launch::async, [&] { return maxKelo_xSetTrackMxColNames(slot, 0, cols, 2); });
  auto rename =
      std::async(std::launch::async, [&] { return maxKelo_xSetTrackName(slot, 0, gensym("c")); });
  EXPECT_EQ(colNames.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // A shorter wait will do, since the rename has already been blocked during the wait above.
  EXPECT_EQ(rename.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout);
  // The two changes may now run in either order; one sets the columns and the other the name, so
  // the result is the same.
  keloContainer_unlock(&slot->container);
  EXPECT_EQ(colNames.get(), 0);
  EXPECT_EQ(rename.get(), 0);
  EXPECT_EQ(maxKelo_xGetTrackMxColIndex(slot, 0, gensym("y")), 1);
  // An unknown column name gives -4, as does a track index that does not exist.
  EXPECT_EQ(maxKelo_xGetTrackMxColIndex(slot, 0, gensym("z")), -4);
  EXPECT_EQ(maxKelo_xGetTrackMxColName(slot, 0, 0), gensym("x"));
  EXPECT_EQ(maxKelo_xSetTrackMxColNames(slot, 7, cols, 2), -4);

  // A taken name leaves both names, yet the rename is announced.
  client->heard->clear();
  EXPECT_EQ(maxKelo_xSetTrackName(slot, 0, gensym("b")), 0);
  EXPECT_EQ(maxKelo_xGetTrackName(slot, 0), gensym("c"));
  EXPECT_EQ(names(client), (std::vector<std::string>{"KeLoTrackNameChanged"}));
}

TEST_F(ObjectTest, ResampledTracksFollowACubicThroughALinearRamp)
{
  maxKelo_xAddTrackEmpty(slot, -1, gensym("a"), 1000, 1, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(slot, -1, gensym("tags"), 10, 1, 1, 0, 1, 0);
  maxKelo_xAddTrackEmpty(slot, -1, gensym("empty"), 10, 1, 1, 0, 0, 0);
  KeLoTrackSt *t = maxKelo_xGetTrack(slot, 0, 0);
  keloTrack_append(t, 1000);
  for (int i = 0; i < 1000; ++i)
    t->mxData[i] = (float)i;
  // Called after the frames are written directly into the data, so that the track knows of the
  // change.
  keloTrack_changed(t);
  maxKelo_xTrkSetSampleRate(t, 44100);
  maxKelo_xTrkRelease(t);
  // Three requests that give no track: the rate is already the track's own, the second track was
  // added with a different flag, and the third has no frames.
  EXPECT_EQ(maxKelo_xGetResampledTrack(slot, 0, 0, 44100), nullptr);
  EXPECT_EQ(maxKelo_xGetResampledTrack(slot, 0, 1, 22050), nullptr);
  EXPECT_EQ(maxKelo_xGetResampledTrack(slot, 0, 2, 22050), nullptr);

  struct Case {
    double rate;
    // At 22050 the factor is 44100 / 22050 = 2, so floor(999 / 2) + 1 = 500 frames. At 88200 it is
    // 0.5, which gives 1998 + 1 = 1999.
    int frames; // floor(999 / factor) + 1, within a block of max(size, size / factor)
    double step;
  } cases[] = {{22050, 500, 2.0}, {88200, 1999, 0.5}};
  for (const Case &c : cases) {
    KeLoTrackSt *r = maxKelo_xGetResampledTrack(slot, 0, 0, c.rate);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, c.frames);
    EXPECT_GE(r->maxSize, r->size);
    EXPECT_DOUBLE_EQ(r->sampleRate, c.rate);
    EXPECT_EQ(r->refCount, 1);
    // A cubic needs neighbours on both sides, so the edges are left out. Through a straight ramp
    // it gives the line itself: with step 0.5 the check starts at frame 2, where the value is 1.
    for (int j = (int)std::ceil(1 / c.step); j < c.frames - 3; ++j) // inside the edges
      ASSERT_NEAR(r->mxData[j], j * c.step, 1e-3) << j;
    // The result is a separate track with its own reference, which the caller releases. The one in
    // the container is not marked as resampled.
    EXPECT_EQ(maxKelo_isTrackResampled(slot, 0, 0), 0);
    t_atom v;
    EXPECT_EQ(maxKelo_xTrkGetInfo(r, gensym("resampled"), &v), 1);
    EXPECT_EQ(atom_getlong(&v), 1);
    maxKelo_xTrkRelease(r);
  }
}

TEST_F(ObjectTest, BufferInfosAndUnknownTypes)
{
  maxKelo_xSetNumBuffers(slot, 2);
  t_atom v;
  atom_setfloat(&v, 2.5);
  maxKelo_xSetBufferInfo(slot, gensym("gain"), &v, 1);
  t_atom out;
  EXPECT_EQ(maxKelo_xGetBufferInfo(slot, gensym("gain"), &out, 1), 1);
  EXPECT_DOUBLE_EQ(atom_getfloat(&out), 2.5);
  // With room for no values the call returns 0, although the info exists.
  EXPECT_EQ(maxKelo_xGetBufferInfo(slot, gensym("gain"), &out, 0), 0);
  // A null key with no values clears all infos of the buffer, so "gain" is no longer found.
  maxKelo_xSetBufferInfoAtIndex(slot, 0, nullptr, nullptr, 1);
  EXPECT_EQ(maxKelo_xGetBufferInfo(slot, gensym("gain"), &out, 1), 0);
  // The built-in graph types are registered with the class.
  EXPECT_NE(keloNonNumUserType_getId(gensym("node")), -1);
  // An id of -1 stands for a type that is not registered.
  EXPECT_NE(keloNonNumUserType_getId(gensym("connection")), -1);
}

} // namespace
