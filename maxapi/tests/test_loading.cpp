// Loading externals by class name: once per file, ext_main once, private statics.
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Creates externals by class name through the host and checks what each load leaves behind: which
// files are loaded, which classes are registered, and what the objects answer. One helper sends a
// bang and returns the single outlet message as text, or an empty string when there is not exactly
// one; the other counts loaded files by path ending. The first test runs its steps in order, since
// later checks rely on the objects made and the values set before.
std::string bang(t_object *x)
{
  maxapi_host::clear_outlet_messages();
  maxapi_host::send(x, 0, "bang");
  auto out = maxapi_host::take_outlet_messages();
  return out.size() == 1 ? maxapi_host::message_text(out[0]) : "";
}

// Matches the end of each path, so callers pass a leading slash: "/maxapitest.alpha.so" can't
// match a file whose name merely ends the same way.
size_t loaded_count(const std::string &name)
{
  size_t n = 0;
  for (auto &f : maxapi_host::loaded_externals())
    if (f.size() >= name.size() && f.compare(f.size() - name.size(), name.size(), name) == 0)
      ++n;
  return n;
}

TEST(Loading, ClassesComeFromTheirFilesOnce)
{
  maxapi_host::clear_console(); // what earlier tests printed
  maxapi_host::add_search_path(MAXAPI_TEST_EXTERNALS_DIR);
  // Adding the search path registers nothing; the class appears only after the first create below.
  EXPECT_EQ(class_findbyname(CLASS_BOX, gensym("maxapitest.alpha")), nullptr);

  struct Step {
    const char *classname;
    bool created;
    const char *bang;
  } steps[] = {
      {"maxapitest.alpha", true, "list 1 0"}, {"maxapitest.alpha", true, "list 1 0"},
      {"maxapitest.beta", true, "list 1 0"},  {"maxapitest.none", false, ""},
      {"maxapitest.none", false, ""},         {"../test-externals/maxapitest.alpha", false, ""},
  };
  // Failed steps add nothing, so made[0] and made[1] are alpha and made[2] is beta.
  std::vector<t_object *> made;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.classname);
    t_object *x = maxapi_host::create(s.classname);
    EXPECT_EQ(x != nullptr, s.created);
    if (x) {
      EXPECT_EQ(bang(x), s.bang);
      made.push_back(x);
    }
  }
  EXPECT_EQ(loaded_count("/maxapitest.alpha.so"), 1u);
  EXPECT_EQ(loaded_count("/maxapitest.beta.so"), 1u);
  EXPECT_EQ(loaded_count("/maxapitest.none.so"), 0u);
  EXPECT_NE(class_findbyname(CLASS_BOX, gensym("maxapitest.alpha")), nullptr);

  // The two externals carry the same static code; each sees only its own copy.
  maxapi_host::send(made[0], 0, "set 42");
  EXPECT_EQ(bang(made[0]), "list 1 42");
  EXPECT_EQ(bang(made[1]), "list 1 42"); // same external
  EXPECT_EQ(bang(made[2]), "list 1 0");  // the other one
  maxapi_host::send(made[2], 0, "set 7");
  EXPECT_EQ(bang(made[0]), "list 1 42");
  EXPECT_EQ(bang(made[2]), "list 1 7");
  for (t_object *x : made)
    maxapi_host::destroy(x);
  // Covers the failed creations too: they return null without printing.
  EXPECT_TRUE(maxapi_host::take_console().empty());
}

TEST(Loading, UnknownNamesGiveNull)
{
  maxapi_host::clear_console(); // what earlier tests printed
  EXPECT_EQ(newinstance(gensym("no.such.class"), 0, nullptr), nullptr);
  EXPECT_EQ(object_new_typed(CLASS_BOX, gensym("no.such.class"), 0, nullptr), nullptr);
  EXPECT_EQ(object_new(CLASS_NOBOX, gensym("no.such.class")), nullptr);
  EXPECT_EQ(object_new_typed(CLASS_BOX, gensym(""), 0, nullptr), nullptr);
  EXPECT_TRUE(maxapi_host::take_console().empty());
}

} // namespace
