// Predefined tracks: slots, names, gaps, conflicts and re-application.
#include <gtest/gtest.h>

#include "client.h"
#include "z_dsp.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

// Fixture for tests that register track definitions on one container and then read back the tracks
// these give. Registering doesn't finish the work: the tests let the deferred step run with
// run_pending, or call maxKelo_applyPredefTracks themselves, before they look at the tracks.
class PredefTest : public OwnedContainerTest {
protected:
  void SetUp() override
  {
    // Names KeloTest explicitly, so an override in OwnedContainerTest would not run; the container
    // comes from own() below.
    KeloTest::SetUp();
    own("predef");
    ASSERT_NE(slot, nullptr);
  }
  std::vector<std::string> trackNames()
  {
    std::vector<std::string> v;
    for (int i = 0; i < maxKelo_xGetNumTracks(slot); ++i) {
      t_symbol *s = maxKelo_xGetTrackName(slot, i);
      // A null symbol becomes an empty string, since a std::string can't be built from a null
      // pointer.
      v.push_back(s ? s->s_name : "");
    }
    return v;
  }
  int predef(int index, const char *name, int cols = 1)
  {
    // A null name goes on as a null symbol, which asks for an index without a name; index -1 asks
    // for a name without an index.
    return maxKelo_xPreDefTrack(slot, index, name ? gensym(name) : nullptr, cols, 1, 0, 0, 0);
  }
  // A reference, not a copy: it is bound when the fixture is constructed, before own() has run,
  // and still shows the container that x receives later.
  MaxKelo *&slot = x;
};

TEST_F(PredefTest, GapsStopTheSlotsUntilFilled)
{
  EXPECT_EQ(predef(0, "zero"), 0);
  EXPECT_EQ(predef(2, "two"), 0);
  maxapi_host::run_pending(); // the deferred re-application
  EXPECT_EQ(trackNames(), std::vector<std::string>{"zero"});
  // The message counts from one, so index 2 is reported as track 3. The gap is no error for
  // predef() itself, which returned 0.
  EXPECT_EQ(
      tavotest::countConsole("cannot predefine track 3 (predefined indices are discontinuous)",
                             Console_kind::error),
      1)
      << tavotest::consoleText();
  EXPECT_EQ(slot->predefApplied, 1);
  EXPECT_EQ(predef(1, "one"), 0);
  maxapi_host::run_pending();
  // Index 2 was not defined again: its first definition was kept and takes effect once index 1
  // fills the gap.
  EXPECT_EQ(trackNames(), (std::vector<std::string>{"zero", "one", "two"}));
  EXPECT_EQ(slot->predefApplied, 3);

  // Undefining slot 1 removes tracks 1 and 2 and reopens the gap.
  maxapi_host::clear_console();
  EXPECT_EQ(maxKelo_xUnDefTrack(slot, 1, gensym("one")), 0);
  EXPECT_EQ(trackNames(), std::vector<std::string>{"zero"});
  maxapi_host::run_pending();
  EXPECT_EQ(trackNames(), std::vector<std::string>{"zero"});
  // The console was cleared above, so this is a new report: the definition of index 2 outlives the
  // removal of its track.
  EXPECT_EQ(tavotest::countConsole("cannot predefine track 3", Console_kind::error), 1);
  EXPECT_EQ(maxKelo_xUnDefTrack(slot, 1, gensym("one")), -6);
}

TEST_F(PredefTest, TakenIndexOrNameIsRefused)
{
  EXPECT_EQ(predef(0, "a"), 0);
  EXPECT_EQ(predef(-1, "b"), 0);
  struct Case {
    int index;
    const char *name;
  } taken[] = {{0, "other"}, {0, nullptr}, {1, "a"}, {-1, "b"}, {5, "b"}};
  // These run before the deferred step, so the definitions alone must cause the refusals. {1, "a"}
  // has a free index but a taken name; {5, "b"} collides with a definition that has no index.
  for (const Case &c : taken)
    EXPECT_EQ(predef(c.index, c.name), -6) << c.index << " " << (c.name ? c.name : "none");
  maxapi_host::run_pending();
  EXPECT_EQ(trackNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(maxKelo_getPredefTrackStatus(slot, 0, gensym("a"), 0), 5 | 6);
  EXPECT_EQ(maxKelo_getPredefTrackStatus(slot, 0, nullptr, 0), 1);
  EXPECT_EQ(maxKelo_getPredefTrackStatus(slot, -1, gensym("b"), 0), 6);
  EXPECT_EQ(maxKelo_getPredefTrackStatus(slot, 3, gensym("b"), 0), 2);
  EXPECT_EQ(maxKelo_getPredefTrackStatus(slot, 64, gensym("a"), 1), 0);
}

TEST_F(PredefTest, NameOnlyTracksAreConformedOrAppended)
{
  maxKelo_xAddTrackEmpty(slot, -1, gensym("x"), 10, 1, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(slot, -1, gensym("markers"), 10, 1, 1, 0, 0, 0);
  // The existing "markers" track is changed in place, from 1 column to 3 and with time tags added,
  // instead of a second one being made.
  EXPECT_EQ(maxKelo_xPreDefTrack(slot, -1, gensym("markers"), 3, 1, 0, 1, 0), 0);
  maxapi_host::run_pending();
  EXPECT_EQ(trackNames(), (std::vector<std::string>{"x", "markers"}));
  KeLoTrackSt *t = maxKelo_xGetTrack(slot, 0, 1);
  EXPECT_EQ(t->mxCols, 3);
  EXPECT_NE(t->timeTags, nullptr);
  maxKelo_xTrkRelease(t);
  // With the name gone no track matches the definition any more, so applying it again appends a
  // new "markers" at the end.
  maxKelo_xSetTrackName(slot, 1, gensym("renamed"));
  maxKelo_applyPredefTracks(slot, 1);
  EXPECT_EQ(trackNames(), (std::vector<std::string>{"x", "renamed", "markers"}));
}

TEST_F(PredefTest, RedefiningRebuildsEveryBufferAndAnnounces)
{
  maxKelo_xSetNumBuffers(slot, 2);
  predef(0, "audio", 2);
  maxapi_host::run_pending();
  // Drops what predefining announced, so that the checks below see only the effects of redefining.
  client->heard->clear();
  // -1 keeps the shape: nothing is rebuilt, nothing announced.
  EXPECT_EQ(maxKelo_xReDefTrack(slot, 0, gensym("audio"), -1, -1, -1, -1, -1), 0);
  EXPECT_TRUE(client->heard->empty());
  EXPECT_EQ(maxKelo_xReDefTrack(slot, 0, gensym("audio"), 4, -1, -1, -1, -1), 0);
  for (int b = 0; b < 2; ++b) {
    KeLoTrackSt *t = maxKelo_xGetTrack(slot, b, 0);
    EXPECT_EQ(t->mxCols, 4) << b;
    maxKelo_xTrkRelease(t);
  }
  // One announcement covers the change, although two buffers were rebuilt.
  EXPECT_EQ(names(client), std::vector<std::string>{"KeLoPredefTracksAdded"});
  EXPECT_EQ(maxKelo_xReDefTrack(slot, 3, gensym("none"), 4, 1, 0, 0, 0), -6);
}

// A client that calls back into the container from its notification handler
// (here: reading the predefined-track state) must not deadlock.
struct Reentrant {
  // Must stay the first member: Max treats a pointer to the struct as a pointer to its t_object.
  t_object ob;
  MaxKelo *container;
  int calls;
};

void reentrantNotify(Reentrant *x, t_symbol *, t_symbol *, void *, void *)
{
  ++x->calls;
  maxKelo_getPredefTrackStatus(x->container, 0, nullptr, 1);
  maxKelo_findPredefTrack(x->container, 0, nullptr);
}

TEST_F(PredefTest, NotificationHandlersMayCallBack)
{
  // Static, so the class is registered once per process even if the test is repeated.
  static t_class *c = [] {
    t_class *k = class_new("kelotest.reentrant", nullptr, nullptr, sizeof(Reentrant), nullptr, 0);
    class_addmethod(k, (method)reentrantNotify, "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  Reentrant *r = static_cast<Reentrant *>(object_alloc(c));
  // Both fields are set before attaching, because the handler uses them as soon as a notification
  // arrives.
  r->container = slot;
  r->calls = 0;
  object_attach_byptr(r, slot);
  predef(0, "zero");
  maxKelo_applyPredefTracks(slot, 1);
  EXPECT_EQ(maxKelo_xUnDefTrack(slot, 0, gensym("zero")), 0);
  EXPECT_GE(r->calls, 2);
  // Detached before it is freed, so the container can't notify a dead object.
  object_detach_byptr(r, slot);
  object_free(r);
}

TEST_F(PredefTest, AudioRingTailIsOneSignalVector)
{
  // On the heap because it is handed to the container below and not freed here, unlike the stack
  // definition in the next test.
  KeLoTrackDef *d = reinterpret_cast<KeLoTrackDef *>(sysmem_newptr(sizeof(KeLoTrackDef)));
  ASSERT_EQ(keloTrackDef_init(d, slot), 0);
  d->index = 0;
  d->name = gensym("ring");
  d->ring = 1;
  d->ringtail = 1;
  d->samplerate = 44100;
  maxKelo_addPredefTrack(slot, d);
  maxapi_host::run_pending();
  KeLoTrackSt *t = maxKelo_xGetTrack(slot, 0, 0);
  ASSERT_NE(t, nullptr);
  // ringtail acts as a switch, not a length: the value 1 gives a whole signal vector, for example
  // 64 frames at a vector size of 64.
  EXPECT_EQ(t->ringSize, sys_getblksize());
  EXPECT_EQ(t->isRing, 1);
  EXPECT_DOUBLE_EQ(t->sampleRate, 44100);
  maxKelo_xTrkRelease(t);
}

TEST_F(PredefTest, ComparingFindsTheFirstDifferingAttribute)
{
  predef(0, "cmp", 2);
  KeLoTrackDef d;
  keloTrackDef_init(&d, slot);
  d.name = gensym("cmp");
  d.index = 0;
  EXPECT_EQ(maxKelo_comparePredefTrack(slot, &d), 0);
  EXPECT_EQ(maxKelo_conformPredefTrack(slot, &d), -6);
  d.matrixcols = 5;
  // 5 columns against the 2 predefined; the result is the code of the differing attribute, where 0
  // meant no difference.
  EXPECT_EQ(maxKelo_comparePredefTrack(slot, &d), KELO_ATTR_MATRIXCOLS);
  d.index = 3;
  // The columns still differ too, so this also checks which of two differences is reported.
  EXPECT_EQ(maxKelo_comparePredefTrack(slot, &d), 17);
  keloTrackDef_free(&d);
}

} // namespace
