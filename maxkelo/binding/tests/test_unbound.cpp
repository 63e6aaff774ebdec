// The binding without a container external: unbound forwarders, a missing
// container class and a container of another interface version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "kelobinding/keloExt.h"
#include "testing/layer.h"
#include "testing/tempdir.h"

namespace {

using maxapi_host::Console_kind;

// The second test walks this list to build a fake container class, leaving out one name so that
// the binding sees an interface that does not match. A name missing here would be missing from the
// class too, and the child process at the end of that test could then not bind.
const char *const kMethods[] = {"xRefOwn",
                                "xRefSet",
                                "xRefConnect",
                                "xGetNumTracks",
                                "xGetNumBuffers",
                                "xSetNumBuffers",
                                "xClearContainer",
                                "xClearAllContainer",
                                "xPreDefTrack",
                                "xReDefTrack",
                                "xUnDefTrack",
                                "xAddTrackEmpty",
                                "xCreateTrackEmpty",
                                "xReplaceTrack",
                                "xRemoveTrack",
                                "xCropTrack",
                                "xGetResampledTrack",
                                "xEnableNotify",
                                "xNotify",
                                "xInsertTrack",
                                "xAddTrack",
                                "xReadContainer",
                                "xWriteContainer",
                                "xReadBuffer",
                                "xWriteBuffer",
                                "xReadTrack",
                                "xWriteTrack",
                                "xSetTrackName",
                                "xGetTrackName",
                                "xGetTrackIndex",
                                "xSetTrackMxColNames",
                                "xGetTrackMxColName",
                                "xGetTrackMxColIndex",
                                "xTryTrack",
                                "xGetTrack",
                                "xTrkListen",
                                "xTrkRetain",
                                "xTrkRelease",
                                "xTrkClear",
                                "xTrkInsert",
                                "xTrkRemove",
                                "xTrkGetInfo",
                                "xTrkSetInfo",
                                "xTrkClearInfo",
                                "xTrkSetSampleRate",
                                "xTrkSetSamplePeriod",
                                "xTrkSetSampleOffset",
                                "xTrkChanged",
                                "xTrkGetChangedInfo",
                                "xExtraTypeRegister",
                                "xTrkGetUserData",
                                "xGetBufferTilda",
                                "xGetBufferInfo",
                                "xSetBufferInfo",
                                "xSetBufferInfoAtIndex"};
// The array takes its size from its initializers, so a dropped or doubled entry stops the build
// here; a misspelt name does not.
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 55, "55 names");

// Gives 42 so that a call reaching the class can be told from the unbound forwarder, which gives
// 0.
int fakeNumTracks(void *)
{
  return 42;
}

// Fills the other method slots. The tests need its address there and make no forwarder call that
// would reach it, as its signature matches none of theirs.
void fakeAny() {}

// Runs each test with MAXAPI_EXTERNALS pointing at a temporary folder, and puts the variable back
// afterwards so that later tests in the process see the old value.
class UnboundTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    const char *was = std::getenv("MAXAPI_EXTERNALS");
    hadExternals = was != nullptr;
    // Copied into a string, because the setenv below may invalidate the pointer from getenv.
    externals = was ? was : "";
    setenv("MAXAPI_EXTERNALS", folder.path().c_str(), 1); // no container external here
    // Runs after the variable is changed, so that whatever the base sets up already sees the
    // temporary folder.
    tavotest::LayerTest::SetUp();
  }
  void TearDown() override
  {
    tavotest::LayerTest::TearDown();
    // An unset variable and an empty one both leave the saved string empty; the flag tells them
    // apart, so an unset one is removed again, not set to "".
    if (hadExternals)
      setenv("MAXAPI_EXTERNALS", externals.c_str(), 1);
    else
      unsetenv("MAXAPI_EXTERNALS");
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the path outlives the
  // time the variable names it.
  tavotest::TempFolder folder;
  bool hadExternals = false;
  std::string externals;
};

TEST_F(UnboundTest, ForwardersGiveTheirUnboundValues)
{
  void *slot = nullptr;
  t_symbol *name = gensym("x");
  t_atom a;
  double fraction = 0;
  (void)fraction;
  // Precondition of the table below: a binding left in this process would send these calls to a
  // real class.
  EXPECT_EQ(keloExt_isBound(), 0);
  // Pointer results are stored as a comparison with null, so an expected 0 there means that null
  // came back. The calls run while the array is initialized, in row order, before the first check.
  struct Case {
    const char *what;
    long got, expected;
  } cases[] = {
      {"keloRef_own", keloRef_own(&slot, nullptr, &name), -1},
      {"keloRef_set", keloRef_set(&slot, nullptr, name), -1},
      {"keloRef_connect", keloRef_connect(&slot, nullptr, name), -1},
      {"kelo_getNumTracks", kelo_getNumTracks(slot), 0},
      {"kelo_getNumBuffers", kelo_getNumBuffers(slot), 0},
      {"kelo_setNumBuffers", kelo_setNumBuffers(slot, 2), -1},
      {"kelo_predefTrack", kelo_predefTrack(slot, 0, name, 1, 1, 0, 0, 0), -1},
      {"kelo_addTrackEmpty", kelo_addTrackEmpty(slot, -1, name, 1, 1, 1, 0, 0, 0), -1},
      {"kelo_createTrackEmpty", kelo_createTrackEmpty(nullptr, 1, 1, 1, 0, 0, 0) != nullptr, 0},
      {"kelo_replaceTrack", kelo_replaceTrack(slot, -1, 0, 1, 1, 1, 0, 0, 0, 0), -1},
      {"kelo_getTrack", kelo_getTrack(slot, 0, 0) != nullptr, 0},
      {"kelo_tryTrack", kelo_tryTrack(slot, 0, 0) != nullptr, 0},
      {"kelo_readContainer", kelo_readContainer(slot, &name, 0), -1},
      {"kelo_getTrackIndex", kelo_getTrackIndex(slot, name), 0},
      {"kelo_getTrackMxColIndex", kelo_getTrackMxColIndex(slot, 0, name), 0},
      {"keloTrk_release", keloTrk_release(nullptr), 0},
      {"keloTrk_insert", keloTrk_insert(nullptr, 0, 3, 0), 0},
      {"keloType_register", keloType_register(name, nullptr, 0), -1},
      {"kelo_getBufferTilda", kelo_getBufferTilda(slot, 0) != nullptr, 0},
      {"kelo_getBufferInfo", kelo_getBufferInfo(slot, name, &a, 0), 0},
  };
  // A failed expectation does not end the loop, so one run names every forwarder that differs.
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;
  // These three return nothing; the check is that they come back when given a null slot.
  kelo_setBufferInfo(slot, name, &a, 0); // no binding: nothing is called
  kelo_setBufferInfoAtIndex(slot, 0, name, &a, 0);
  kelo_notify(slot, -1, -1, 0);
}

TEST_F(UnboundTest, MissingOrIncompleteContainerClass)
{
  // With no class to be found the result is -1024, distinct from the -1 for a class that is found
  // but incomplete.
  EXPECT_EQ(keloExt_initReport("kelo.client"), -1024);
  EXPECT_EQ(tavotest::countConsole("kelo.client: cannot find KeLo container", Console_kind::error),
            1)
      << tavotest::consoleText();

  // A container class of another version: every method but one.
  t_class *c = class_new("KeLo", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  for (const char *m : kMethods) {
    // One name left out makes 54 of 55, enough for the binding to be refused.
    if (std::string(m) == "xTrkGetUserData")
      continue;
    class_addmethod(c, std::string(m) == "xGetNumTracks" ? (method)fakeNumTracks : (method)fakeAny,
                    m, A_CANT, 0);
  }
  // Once registered, the class can be found, which turns the result from -1024 into -1.
  class_register(gensym("nobox"), c);
  // Drops the first error, so that the count and any failure text below cover the second attempt
  // alone.
  maxapi_host::clear_console();
  EXPECT_EQ(keloExt_initReport("kelo.client"), -1);
  EXPECT_EQ(tavotest::countConsole(
                "kelo.client: client interface version mismatches loaded KeLo container",
                Console_kind::error),
            1)
      << tavotest::consoleText();
  EXPECT_EQ(keloExt_isBound(), 0);
  // The class does hold xGetNumTracks, so a 42 here would mean that methods found before the
  // missing one had stayed in use.
  EXPECT_EQ(kelo_getNumTracks(nullptr), 0); // nothing stays half bound

  // A binding lasts as long as the process: the complete class is bound in a
  // child, and the class goes with the test.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style the child starts the test program afresh and runs this test again up to the
  // statement below, so it builds its own class first. The flag is global, hence the saved value.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The missing method is added in the child alone; the parent's class stays incomplete. The
  // second keloExt_init checks that a repeated call on a bound interface also gives 0. The result
  // travels as the exit code, 0 when every step held, and _exit leaves without running TearDown or
  // exit handlers.
  EXPECT_EXIT(
      {
        class_addmethod(c, (method)fakeAny, "xTrkGetUserData", A_CANT, 0);
        const bool bound = keloExt_init() == 0 && kelo_getNumTracks(nullptr) == 42 &&
                           keloExt_init() == 0 && keloExt_isBound() == 1;
        _exit(bound ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  class_free(c);
  // Back to -1024 after the class is freed: the lookup is made anew and the earlier -1 is not
  // remembered.
  EXPECT_EQ(keloExt_initReport("kelo.client"), -1024);
}

} // namespace
