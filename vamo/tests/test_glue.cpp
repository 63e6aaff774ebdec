// The Max glue shared by the mapping externals, loaded by class name.
#include "vamo_test_util.h"

using maxapi_host::Console_kind;
using vamo_test::countConsole;

namespace {

const char *const kClasses[] = {"vamo.stats", "vamo.normalize", "vamo.pca", "vamo.order",
                                "vamo.tensa"};
const char *const kLong = "vamo works only inside a vamo host!!! see kelo.model and tavo";
const char *const kShort = "vamo works only inside a vamo host!!!";

// The parameter is a class name from kClasses, so each test body below runs once for every mapping
// external.
class Glue : public vamo_test::LayerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(Glue, HostCreationPostsNothingAndCarriesTheModule)
{
  t_object *x = make(GetParam(), 1);
  ASSERT_NE(x, nullptr);
  // The glue defers its warning, so an empty console proves something only after the pending calls
  // have run.
  maxapi_host::run_pending();
  EXPECT_TRUE(maxapi_host::console().empty());
  max_vamo_st *st = reinterpret_cast<max_vamo_st *>(x);
  ASSERT_NE(st->module, nullptr);
  EXPECT_EQ(st->verbose, 1);
}

TEST_P(Glue, BoxWithoutArgumentsWarnsOnceAfterTheScheduler)
{
  t_object *x = make(GetParam(), 0);
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(maxapi_host::console().empty()) << "deferred";
  maxapi_host::run_pending();
  // The same text is posted twice, as an obtrusive error and as a warning; the size check excludes
  // a third line.
  EXPECT_EQ(countConsole(kLong, Console_kind::error_obtrusive), 1);
  EXPECT_EQ(countConsole(kLong, Console_kind::warning), 1);
  EXPECT_EQ(maxapi_host::console().size(), 2u);
  // A second run shows that the deferred call does not queue itself again.
  maxapi_host::run_pending();
  EXPECT_EQ(maxapi_host::console().size(), 2u);
}

TEST_P(Glue, DeferredWarningSilencedByVerboseOffOrFreeing)
{
  t_object *x = make(GetParam(), 0);
  ASSERT_NE(x, nullptr);
  // The deferred call must look at verbose when it runs, not when it is queued. The second object
  // keeps verbose on but is freed first, so its pending call must not fire.
  object_attr_setlong(x, gensym("verbose"), 0);
  t_object *y = make(GetParam(), 0);
  drop(y);
  maxapi_host::run_pending();
  EXPECT_TRUE(maxapi_host::console().empty());
}

TEST_P(Glue, MessagesReportOnlyWithVerbose)
{
  t_object *x = make(GetParam(), 1);
  const std::vector<std::string> messages = {"bang", "list 1 2", "3", "2.5"};
  for (const auto &m : messages) {
    // Clearing here ties the count of one to this message alone.
    maxapi_host::clear_console();
    ASSERT_TRUE(maxapi_host::send(x, 0, m)) << m;
    EXPECT_EQ(countConsole(kShort, Console_kind::error), 1) << m;
  }
  object_attr_setlong(x, gensym("verbose"), 0);
  maxapi_host::clear_console();
  for (const auto &m : messages)
    maxapi_host::send(x, 0, m);
  EXPECT_TRUE(maxapi_host::console().empty());
}

TEST_P(Glue, HelpNameIsTheClassName)
{
  t_object *x = make(GetParam(), 1);
  // The method writes the name into this caller-owned buffer.
  char name[256] = {0};
  object_method(x, gensym("helpname"), name);
  EXPECT_STREQ(name, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Mapping, Glue, ::testing::ValuesIn(kClasses));

} // namespace
