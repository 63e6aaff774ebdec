// The common messages on the host external "tavo", loaded by class name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ext_dictionary.h"
#include "maxapi_host.h"
#include "qtest_class.h"
#include "testing/tempdir.h"

namespace {

std::string ReadFile(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Output of an xmllint query, without its line break.
std::string Query(const std::string &xpath, const std::string &path)
{
  // The query stands in single quotes for the shell, so string literals inside it have to use
  // double quotes. A failed query returns its error text in place of a result, which then appears
  // in the message of the failed comparison.
  std::string out;
  if (qtest_run("xmllint --xpath '" + xpath + "' '" + path + "' 2>&1", out) != 0)
    return "<failed: " + out + ">";
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// Reads the descriptions through the attribute calls of the API and not through the library's own
// accessor. A null class, a class without "classdescription" or one without a "methods" attribute
// gives an empty list.
std::vector<std::string> MethodKeys(t_class *c)
{
  std::vector<std::string> out;
  t_object *cd = c ? static_cast<t_object *>(class_attr_get(c, gensym("classdescription"))) : nullptr;
  t_object *m = cd && object_attr_get(cd, gensym("methods"))
                    ? object_attr_getobj(cd, gensym("methods"))
                    : nullptr;
  long n = 0;
  t_symbol **keys = nullptr;
  if (m &&
      dictionary_getkeys_ordered(reinterpret_cast<t_dictionary *>(m), &n, &keys) == MAX_ERR_NONE) {
    for (long i = 0; i < n; i++)
      out.push_back(keys[i]->s_name);
    dictionary_freekeys(reinterpret_cast<t_dictionary *>(m), n, keys);
  }
  return out;
}

} // namespace

TEST(HostTavo, GeneratexmlWritesTheReferencePage)
{
  // The external is loaded by name at run time. If it isn't there the test is skipped, not failed.
  t_object *x = maxapi_host::create("tavo");
  if (!x)
    GTEST_SKIP() << "the external tavo is not built";
  t_class *c = object_class(x);
  // Registered messages are more than the documented ones: "getvalueof", "setvalueof" and "preset"
  // are looked up here but absent from the list of keys below.
  for (const char *m : {"generatexml", "version", "postattributes", "getvalueof", "setvalueof",
                        "preset", "recallpreset", "exportdict", "dumpdict", "dictionary"})
    EXPECT_NE(class_mess(c, gensym(m)), nullptr) << m;
  // Documented only when the class carries "classdescription".
  if (class_attr_get(c, gensym("classdescription"))) {
    EXPECT_EQ(MethodKeys(c),
              (std::vector<std::string>{"generatexml", "version", "postattributes", "recallpreset",
                                        "exportdict", "dumpdict", "readdict"}));
  }

  tavotest::TempFolder dir;
  const std::string folder = dir.path();
  maxapi_host::clear_console();
  t_atom a;
  atom_setsym(&a, gensym(folder.c_str()));
  maxapi_host::send(x, 0, gensym("generatexml"), 1, &a);
  std::string path = folder + "/tavo.maxref.xml";
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "documentation generated in " + path));
  std::string out;
  EXPECT_EQ(qtest_run("xmllint --noout '" + path + "' 2>&1", out), 0) << out;
  // The elements of the page, in order, checked by xmllint's own reading.
  EXPECT_EQ(Query("name(/*)", path), "c74object");
  EXPECT_EQ(Query("string(/c74object/@name)", path), "tavo");
  std::string children;
  // Lists the direct children of the root by name. In the output each child begins its own line,
  // while nested elements are indented and don't match the pattern. The line breaks become spaces,
  // which is why the expected text ends in one. The exit code isn't checked, as a failure gives a
  // different list anyway.
  qtest_run("xmllint --xpath '/c74object/*' '" + path +
                "' | grep -o '^<[a-z]*' | tr -d '<' | tr '\\n' ' '",
            children);
  EXPECT_EQ(
      children,
      "digest description metadatalist inletlist outletlist objarglist attributelist methodlist "
      "seealsolist menuitemlist examplelist ");
  // A failed query returns text that atoi reads as 0, so it fails this check as well.
  EXPECT_GT(std::atoi(Query("count(/c74object/attributelist/attribute)", path).c_str()), 0)
      << ReadFile(path);
  EXPECT_EQ(Query("string(/c74object/attributelist/attribute[@name=\"framerate\"]/@type)", path),
            "float");
  EXPECT_EQ(Query("count(/c74object/methodlist/method)", path),
            "0"); // the class carries no descriptions
  // The element's text includes the tabs and line breaks of the page layout, so it is searched and
  // not compared whole.
  EXPECT_EQ(Query("string(/c74object/metadatalist/metadata[@name=\"version\"])", path)
                    .find("unknown version") != std::string::npos,
            true);

  // Without "externalversion" the version message says so.
  maxapi_host::send(x, 0, "version");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "Couldnt get external version"));
  maxapi_host::destroy(x);
}

// The host's state through the common messages: a JSON file of its
// attributes, and the pattr state list back into another host.
TEST(HostTavo, ExportdictAndPattrState)
{
  t_object *x = maxapi_host::create("tavo", "@dims 3 2 @framerate 50");
  if (!x)
    GTEST_SKIP() << "the external tavo is not built";
  tavotest::TempFolder dir;
  const std::string path = dir.file("tavo.json");
  t_atom a;
  atom_setsym(&a, gensym(path.c_str()));
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, gensym("exportdict"), 1, &a);
  std::string out;
  // jq compares the frame rate as a number, so 50 and 50.0 in the file both pass, while dims is
  // printed and compared as written. The output keeps its line break here, unlike that of Query.
  EXPECT_EQ(qtest_run("jq -c '[.dims, .framerate == 50]' '" + path + "' 2>&1", out), 0)
      << ReadFile(path);
  EXPECT_EQ(out, "[[3,2],true]\n") << ReadFile(path);
  std::remove(path.c_str());

  long ac = 0;
  t_atom *av = nullptr;
  // Starting from 0 and null, the call allocates the atoms, and the caller has to free them. The
  // same goes for yv below.
  ASSERT_EQ(object_getvalueof(x, &ac, &av), MAX_ERR_NONE);
  // The second object starts from its defaults, so equal lists afterwards mean that the state
  // really came from x.
  t_object *y = maxapi_host::create("tavo");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(object_setvalueof(y, ac, av), MAX_ERR_NONE);
  long yc = 0;
  t_atom *yv = nullptr;
  ASSERT_EQ(object_getvalueof(y, &yc, &yv), MAX_ERR_NONE);
  EXPECT_EQ(maxapi_host::atoms_text(yc, yv), maxapi_host::atoms_text(ac, av));
  // The labels are empty by default: they add no atom and no report.
  EXPECT_EQ(maxapi_host::atoms_text(ac, av), "3 2 0 0 50 0");
  // The console was last emptied before the export, so exporting, creating the second object and
  // copying the state must all have been silent.
  EXPECT_TRUE(qtest_take_console().empty());
  // Freed only now, because the comparisons above still read both lists.
  sysmem_freeptr(av);
  sysmem_freeptr(yv);
  maxapi_host::destroy(y);
  maxapi_host::destroy(x);
}
