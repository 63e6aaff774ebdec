// The externals, loaded by class name: every deliverable the build records;
// for module externals what a box typed by hand does, the help patcher, and
// the module each object carries.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <cstring>

#include "maxtavo/MaxTaVoModule.h"
#include "testing/externals.h"
#include "testing/layer.h"
#include "testing/run.h"
#include "testing/tempdir.h"

using maxapi_host::Console_kind;
using tavotest::countConsole;

namespace {

// Each check on the host-only notice compares against this one text. The notice deferred at
// creation ends in a line feed and the refusal of input does not, so tests that tell them apart
// append "\n" themselves.
const char *const kHostOnly =
    "tavo works only inside a tavo host!!! Double click or bang the object for more infos";

// The parameter is the module's name without its prefix: "fft" gives the class "tavo.fft".
class ModuleExternal : public tavotest::LayerTest,
                       public ::testing::WithParamInterface<std::string> {
protected:
  std::string className() const { return "tavo." + GetParam(); }
};

TEST_P(ModuleExternal, TypedBoxWarnsOnceAfterCreation)
{
  t_object *x = make(className());
  ASSERT_NE(x, nullptr) << className();
  // Deferred: nothing until the main loop runs.
  EXPECT_EQ(countConsole(kHostOnly, Console_kind::warning), 0);
  // The second run shows that the deferred notice does not schedule itself again: the counts below
  // must still be 1.
  maxapi_host::run_pending();
  maxapi_host::run_pending();
  EXPECT_EQ(countConsole(std::string(kHostOnly) + "\n", Console_kind::error_obtrusive), 1);
  EXPECT_EQ(countConsole(std::string(kHostOnly) + "\n", Console_kind::warning), 1);
  EXPECT_NE(maxtavo_module_of(x), nullptr);

  // Zeroed so that a method that writes nothing leaves an empty string, which fails the comparison
  // instead of reading garbage.
  char help[512] = {0};
  object_method(x, gensym("helpname"), help);
  EXPECT_STREQ(help, className().c_str());
}

TEST_P(ModuleExternal, HostCreatedObjectPostsNothing)
{
  t_atom arg;
  // The object atom is what sets this creation apart from the typed box above. The fixture's own
  // address serves as the object.
  atom_setobj(&arg, this);
  t_object *x = maxapi_host::create(className(), 1, &arg);
  ASSERT_NE(x, nullptr);
  // The object comes from create, not from the fixture's make, so it is added to the fixture's
  // list by hand.
  objects.push_back(x);
  // The typed box's notice is deferred too, so counting zero before this call would prove nothing.
  maxapi_host::run_pending();
  EXPECT_EQ(countConsole(kHostOnly, Console_kind::warning), 0);
  EXPECT_EQ(countConsole(kHostOnly, Console_kind::error_obtrusive), 0);
  EXPECT_NE(maxtavo_module_of(x), nullptr);
}

// Every module external the build records.
INSTANTIATE_TEST_SUITE_P(AllModules, ModuleExternal,
                         ::testing::ValuesIn(tavotest::moduleExternals()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                           std::string name = i.param;
                           // GoogleTest accepts only letters, digits and underscores here, so a
                           // name such as "a.b" becomes "a_b". Two modules that differ only in
                           // replaced characters would clash, as test names must be unique.
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

using ExternalsList = tavotest::LayerTest;

// Every external in the externals folder is recorded by tavo_add_external and
// is one of the package's deliverables (cmake/deliverables.txt); every
// recorded one was built. Test externals stay out (OUTPUT_DIR).
TEST(ExternalsFolder, MatchesTheListAndTheDeliverables)
{
  std::set<std::string> deliverables;
  for (const std::string &l :
       tavotest::lines(tavotest::readFile(tavotest::sourceDir() + "/cmake/deliverables.txt")))
    if (!l.empty() && l[0] != '#')
      deliverables.insert(l);
  // Stops here when the list cannot be read or is empty, instead of failing once for each built
  // external below.
  ASSERT_FALSE(deliverables.empty());
  const std::vector<std::string> &recorded = tavotest::deliverables();
  std::set<std::string> built;
  // stem() drops only the last extension, so "tavo.fft.so" is entered as "tavo.fft", the form used
  // in both lists.
  for (const auto &e : std::filesystem::directory_iterator(tavotest::externalsDir()))
    if (e.path().extension() == ".so")
      built.insert(e.path().stem().string());
  for (const std::string &name : built) {
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), name), recorded.end())
        << name << ".so is in the externals folder but not recorded by tavo_add_external";
    EXPECT_EQ(deliverables.count(name), 1u)
        << name << " is not a deliverable: test externals take OUTPUT_DIR";
  }
  for (const std::string &name : recorded)
    EXPECT_EQ(built.count(name), 1u) << name << " is recorded but " << name << ".so was not built";
}

// The loader externals register no class: loading them is all they do.
bool isLoader(const std::string &name)
{
  return name == "ikelo" || name == "kelo.javascript";
}

bool isLoaded(const std::string &name)
{
  // The leading slash makes the whole file name match: without it "kelo.so" would also be found at
  // the end of ".../ikelo.so". The size test below keeps the subtraction from wrapping around on a
  // shorter path.
  const std::string file = "/" + name + ".so";
  for (const std::string &p : maxapi_host::loaded_externals())
    if (p.size() >= file.size() && p.compare(p.size() - file.size(), file.size(), file) == 0)
      return true;
  return false;
}

TEST_F(ExternalsList, EveryDeliverableLoadsByClassName)
{
  for (const std::string &name : tavotest::deliverables()) {
    SCOPED_TRACE(name);
    if (isLoader(name)) {
      // A null result alone would look the same as a failed load, so the list of loaded externals
      // is checked as well.
      EXPECT_EQ(make(name), nullptr);
      EXPECT_TRUE(isLoaded(name));
    } else {
      EXPECT_NE(make(name), nullptr);
    }
  }
}

using ModuleBox = tavotest::LayerTest;

TEST_F(ModuleBox, InputIsRefusedWhileVerbose)
{
  t_object *x = make("tavo.fft", "1");
  ASSERT_NE(x, nullptr);
  const char *const messages[] = {"list 1 2 3", "3", "0.5"};
  for (const char *m : messages) {
    // Cleared for each message, so the count of 1 holds for a list, an int and a float separately.
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, m);
    EXPECT_EQ(countConsole(kHostOnly, Console_kind::error), 1) << m;
    for (auto &l : maxapi_host::console())
      EXPECT_EQ(l.text, kHostOnly) << "no line feed";
  }
  object_attr_setlong(x, gensym("verbose"), 0);
  maxapi_host::clear_console();
  for (const char *m : messages)
    maxapi_host::send(x, 0, m);
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
}

TEST_F(ModuleBox, VerboseOffBeforeTheDeferredWarningSilencesIt)
{
  t_object *x = make("tavo.slice");
  ASSERT_NE(x, nullptr);
  // Set between creation and the main loop's run: the notice has to heed verbose when it is due,
  // not when it was scheduled.
  object_attr_setlong(x, gensym("verbose"), 0);
  maxapi_host::run_pending();
  EXPECT_EQ(countConsole(kHostOnly, Console_kind::warning), 0);
  EXPECT_EQ(countConsole(kHostOnly, Console_kind::error_obtrusive), 0);
}

TEST_F(ModuleBox, BangAndDoubleClickKeepOneHelpPatcher)
{
  t_object *x = make("tavo.scale", "1");
  ASSERT_NE(x, nullptr);
  // Counts are relative to this, so patchers already open do not matter.
  const size_t before = maxapi_host::open_patchers().size();
  maxapi_host::send(x, 0, "bang");
  maxapi_host::send(x, 0, "bang");
  EXPECT_EQ(maxapi_host::open_patchers().size(), before + 1);
  object_method(x, gensym("dblclick"));
  // An assertion, because back() below needs a patcher to exist and takes it to be the one opened
  // here.
  ASSERT_EQ(maxapi_host::open_patchers().size(), before + 1);

  // Closed by the user: the stale handle is only forgotten.
  maxapi_host::close_patcher(maxapi_host::open_patchers().back());
  EXPECT_EQ(maxapi_host::open_patchers().size(), before);
  // After the close, a bang has to open a new patcher, not bring up the one that is gone.
  maxapi_host::send(x, 0, "bang");
  EXPECT_EQ(maxapi_host::open_patchers().size(), before + 1);
  maxapi_host::close_patcher(maxapi_host::open_patchers().back());
}

TEST_F(ModuleBox, VerboseAttributeProperties)
{
  t_object *x = make("tavo.moments", "1");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_attr_getlong(x, gensym("verbose")), 1);
  // This fetches the attribute object itself, not its value; style, label and save are in turn
  // attributes of that object.
  t_object *attr = static_cast<t_object *>(object_attr_get(x, gensym("verbose")));
  ASSERT_NE(attr, nullptr);
  EXPECT_STREQ(object_attr_getsym(attr, gensym("style"))->s_name, "onoff");
  EXPECT_STREQ(object_attr_getsym(attr, gensym("label"))->s_name, "Print Errors and Warning");
  EXPECT_EQ(object_attr_getlong(attr, gensym("save")), 1);

  // The new method applies no attribute arguments.
  t_object *y = make("tavo.moments", "@verbose 0");
  // The box is still created and verbose keeps its default of 1, so the argument is neither
  // applied nor fatal.
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(object_attr_getlong(y, gensym("verbose")), 1);
}

} // namespace
