// Dictionaries of the layer, attributes to and from dictionaries, and the
// dumpdict, exportdict and dictionary messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "jpatcher_api.h"
#include "maxapi_layer.h"
#include "ext_dictobj.h"
#include "ext_path.h"
#include "maxapi_host_state.h"
#include "qtest_class.h"
#include "testing/layer.h"
#include "quenormax/attrdict.h"
#include "quenormax/handlers.h"
#include "testing/tempdir.h"

using namespace quenormax;

namespace {

// A file in this binary's temporary folder.
std::string TempPath(const std::string &name)
{
  // One folder serves the whole process. It is made on the first call and kept until exit, so
  // paths handed out earlier stay valid.
  static tavotest::TempFolder dir;
  return dir.file(name);
}

// A file that cannot be opened gives an empty text, which is enough here because the result is
// used only in failure messages.
std::string ReadFile(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces any earlier content. The stream closes on return, so another program can read the
// complete text at once.
void WriteFile(const std::string &path, const std::string &text)
{
  std::ofstream out(path);
  out << text;
}

// Checks a JSON file with jq and python's json; returns python's canonical
// dump of it (sorted keys), or the empty text when either refuses it.
std::string CheckJson(const std::string &path)
{
  std::string out;
  // Two independent parsers must accept the file, as one alone might be lenient. The path stands
  // between single quotes in the shell command, so it must not contain one.
  if (qtest_run("jq -e . '" + path + "' > /dev/null 2>&1", out) != 0)
    return "";
  std::string cmd =
      std::string(TAVO_PYTHON) +
      " -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])), sort_keys=True))' '" +
      path + "' 2>&1";
  if (qtest_run(cmd, out) != 0)
    return "";
  // print ends its output with a newline, which the expected texts do not have.
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// Adds to the two attribute objects a sink that records the dictionaries it receives as text, and
// a list of files to delete after the test.
class DictTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    qtest_setup();
    simple = make("qtest.simple", "@gain 0.5 @mode fast");
    full = make("qtest.full");
    sink = make("qtest.sink");
    ASSERT_NE(simple, nullptr);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(sink, nullptr);
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
    // The recorded texts are not part of the console or the outlet messages, so they need their
    // own clearing.
    qtest_take_sink_texts();
  }
  void TearDown() override
  {
    LayerTest::TearDown();
    // Names that were registered but never written, such as cancelled.json, are harmless here:
    // std::remove just fails on them.
    for (const std::string &p : files)
      std::remove(p.c_str());
  }
  // The path is registered before the file exists, so it gets deleted even if a failed ASSERT ends
  // the test early. A copy is returned, which later growth of the vector cannot invalidate.
  std::string NewFile(const std::string &name)
  {
    files.push_back(TempPath(name));
    return files.back();
  }
  t_qtest *Full() { return reinterpret_cast<t_qtest *>(full); }

  t_object *simple = nullptr;
  t_object *full = nullptr;
  t_object *sink = nullptr;
  std::vector<std::string> files;
};

} // namespace

TEST(LayerDictionary, EntriesKeepInsertionOrderAndArrays)
{
  t_dictionary *d = dictionary_new();
  t_atom one;
  atom_setlong(&one, 4);
  dictionary_appendsym(d, gensym("zeta"), gensym("z"));
  // A single atom stored through this call stays an array of one, as checked below, and does not
  // become a plain long.
  dictionary_appendatoms(d, gensym("alpha"), 1, &one);
  dictionary_appendfloat(d, gensym("mid"), 0.5);
  // The value changes from a symbol to a long, but zeta keeps its first place among the keys.
  dictionary_appendlong(d, gensym("zeta"), 9); // replaces in place
  long n = 0;
  t_symbol **keys = nullptr;
  ASSERT_EQ(dictionary_getkeys_ordered(d, &n, &keys), MAX_ERR_NONE);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(keys[0], gensym("zeta"));
  EXPECT_EQ(keys[1], gensym("alpha"));
  EXPECT_EQ(keys[2], gensym("mid"));
  // The key array belongs to the caller and has to be given back through the matching call.
  dictionary_freekeys(d, n, keys);
  t_atom a;
  ASSERT_EQ(dictionary_getatom(d, gensym("alpha"), &a), MAX_ERR_NONE);
  EXPECT_TRUE(atomisatomarray(&a));
  EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(a.a_w.w_obj)), 1);
  t_atom_long v = 0;
  EXPECT_EQ(dictionary_getlong(d, gensym("zeta"), &v), MAX_ERR_NONE);
  EXPECT_EQ(v, 9);
  // Zeta holds a long by now, so reading it as a symbol must fail instead of converting.
  EXPECT_NE(dictionary_getsym(d, gensym("zeta"), nullptr), MAX_ERR_NONE);
  EXPECT_EQ(dictionary_hasentry(d, gensym("nosuch")), 0);
  EXPECT_EQ(dictionary_deleteentry(d, gensym("alpha")), MAX_ERR_NONE);
  EXPECT_EQ(dictionary_getentrycount(d), 2);
  dictionary_clear(d);
  EXPECT_EQ(dictionary_getentrycount(d), 0);
  object_free(d);
}

TEST(LayerDictionary, JsonTextRoundTrip)
{
  const char *text = "{ \"a\" : 1, \"b\" : [ 1, 2.5, \"x\", [ 3 ], { \"in\" : true } ], \"c\" : { "
                     "\"d\" : \"e\\\"\\u00e9\" },"
                     " \"n\" : null, \"f\" : -0.125e1, \"big\" : 12345678901234 }";
  t_dictionary *d = nullptr;
  char err[256];
  ASSERT_EQ(dictobj_dictionaryfromstring(&d, text, 1, err), MAX_ERR_NONE) << err;
  EXPECT_EQ(dictionary_getentrycount(d), 6); // null stays, an entry of no value
  EXPECT_TRUE(dictionary_entryisatomarray(d, gensym("b")));
  EXPECT_TRUE(dictionary_entryisdictionary(d, gensym("c")));
  double f = 0;
  EXPECT_EQ(dictionary_getfloat(d, gensym("f"), &f), MAX_ERR_NONE);
  EXPECT_EQ(f, -1.25);
  char *json = nullptr;
  ASSERT_EQ(dictionary_tojsontext(d, &json), MAX_ERR_NONE);
  t_dictionary *again = nullptr;
  ASSERT_EQ(dictobj_dictionaryfromstring(&again, json, 1, err), MAX_ERR_NONE) << json;
  // The second text is compared with the first and not with the source, whose spacing and number
  // forms may differ. Writing, reading and writing again must change nothing.
  char *json2 = nullptr;
  dictionary_tojsontext(again, &json2);
  EXPECT_STREQ(json, json2);
  std::string path = TempPath("roundtrip.json");
  WriteFile(path, json);
  // true comes back as 1, since atoms have no boolean type. The value of big needs more than 32
  // bits and must survive whole.
  EXPECT_EQ(CheckJson(path),
            "{\"a\": 1, \"b\": [1, 2.5, \"x\", [3], {\"in\": 1}], \"big\": 12345678901234, \"c\": "
            "{\"d\": \"e\\\"\\u00e9\"}, \"f\": -1.25, \"n\": null}");
  std::remove(path.c_str());
  // The JSON texts are allocated for the caller, who frees them with the sysmem call.
  sysmem_freeptr(json);
  sysmem_freeptr(json2);
  object_free(d);
  object_free(again);

  // Each text breaks one rule: no content, no object at the top, a missing value, a missing brace,
  // trailing text, an unknown escape and an unquoted key.
  const char *bad[] = {
      "",         "[1]", "{ \"a\" : }", "{ \"a\" : 1 ", "{ \"a\" : 1 } x", "{ \"a\" : \"\\q\" }",
      "{ a : 1 }"};
  for (const char *b : bad) {
    // Only a non-null marker, never used as a dictionary. It shows that a failed parse sets the
    // output to null instead of leaving the old pointer.
    t_dictionary *none = reinterpret_cast<t_dictionary *>(&d);
    EXPECT_EQ(dictobj_dictionaryfromstring(&none, b, 1, err), MAX_ERR_GENERIC) << b;
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(err[0], '\0');
  }
}

TEST(LayerDictionary, RegistryAndArguments)
{
  t_dictionary *d = dictionary_new();
  t_symbol *name = nullptr;
  // With a null name the registry makes one up and returns it through the pointer.
  ASSERT_EQ(dictobj_register(d, &name), d);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(dictobj_namefromptr(d), name);
  t_dictionary *r = dictobj_findregistered_retain(name);
  EXPECT_EQ(r, d);
  // The lookup took a reference of its own, and this gives it back; the dictionary itself lives on
  // until object_free.
  dictobj_release(r);
  EXPECT_EQ(dictobj_findregistered_retain(gensym("no such dictionary")), nullptr);
  t_atom args[2];
  atom_setlong(&args[0], 1);
  atom_setobj(&args[1], d);
  EXPECT_EQ(object_dictionaryarg(2, args), d);
  // The dictionary is the second atom, so a count of 1 must hide it even though it is in the
  // array.
  EXPECT_EQ(object_dictionaryarg(1, args), nullptr);
  object_free(d); // leaves the registry
  EXPECT_EQ(dictobj_findregistered_retain(name), nullptr);
}

TEST_F(DictTest, AttributesToDictionaryInAlphabeticalOrder)
{
  Full()->gain = 0.1;
  Full()->pair[0] = 1;
  Full()->pair[1] = 2;
  t_dictionary *d = AttributesToDictionary(full);
  ASSERT_NE(d, nullptr);
  std::string text;
  ASSERT_TRUE(DictionaryToJsonText(full, d, text));
  // The text form has six decimals for floats, turns several atoms into an array and escapes
  // quotes and backslashes in keys as well as in values. The check after it shows that the
  // rounding is in the text alone, not in the entry.
  EXPECT_EQ(text, "{\n"
                  "    \"count\" : 3, \n"
                  "    \"gain\" : 0.100000, \n"
                  "    \"mode\" : \"slow\", \n"
                  "    \"pair\" : [ 1.000000, 2.000000 ], \n"
                  "    \"say\\\"what\" : \"a \\\"quoted\\\" \\\\ value\"\n"
                  "}\n");
  double g = 0;
  dictionary_getfloat(d, gensym("gain"), &g);
  EXPECT_EQ(g, 0.1) << "the double attribute's own value";
  object_free(d);
}

// Entries that are not plain values still give a valid JSON file.
TEST_F(DictTest, JsonFileOfEntriesOfEveryKind)
{
  t_dictionary *d = dictionary_new();
  t_dictionary *inner = dictionary_new();
  dictionary_appendsym(inner, gensym("in"), gensym("q\""));
  // From here on inner belongs to d, which is why only d is freed at the end.
  dictionary_appenddictionary(d, gensym("nested"), reinterpret_cast<t_object *>(inner));
  dictionary_appendatoms(d, gensym("empty"), 0, nullptr);
  dictionary_appendobject(d, gensym("object"), static_cast<t_object *>(binbuf_new()));
  // JSON has no number for infinity, so the file gets null.
  dictionary_appendfloat(d, gensym("infinite"), 1.0 / 0.0);
  t_atom mixed[3];
  atom_setlong(&mixed[0], 1);
  // The array refers to the dictionary that holds it, so following the reference would never end.
  // The expected output leaves this atom out: [1, "s"].
  atom_setobj(&mixed[1], d);
  atom_setsym(&mixed[2], gensym("s"));
  dictionary_appendatoms(d, gensym("mixed"), 3, mixed);
  dictionary_appendlong(d, gensym("back\\slash\nkey"), 2);
  std::string path = NewFile("kinds.json");
  ASSERT_TRUE(quenormax_dictionary_to_json(full, d, path));
  EXPECT_EQ(CheckJson(path),
            "{\"back\\\\slash\\nkey\": 2, \"empty\": [], \"infinite\": null, \"mixed\": [1, "
            "\"s\"], \"nested\": {\"in\": \"q\\\"\"}, \"object\": null}")
      << ReadFile(path);
  // All these replacements happen without a message.
  EXPECT_TRUE(qtest_take_console().empty());
  object_free(d);
}

TEST_F(DictTest, DumpdictSendsARegisteredDictionary)
{
  // Outlet 1 is the dump outlet, the one the attribute tests read as well.
  ASSERT_TRUE(maxapi_host::connect(full, 1, sink, 0));
  maxapi_host::send(full, 0, "dumpdict");
  maxapi_host::send(full, 0, "dumpdict gain mode");
  // One bad argument refuses the whole message; gain is not sent on its own. Three messages
  // therefore give two texts.
  maxapi_host::send(full, 0, "dumpdict gain 3");
  std::vector<std::string> texts = qtest_take_sink_texts();
  // The streamed part runs only when the assertion fails. Otherwise it would empty the console
  // before the next check reads it.
  ASSERT_EQ(texts.size(), 2u) << qtest_console_text(qtest_take_console());
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "invalid message : dumpdict gain 3 "));
  std::string path = NewFile("dumpdict.json");
  WriteFile(path, texts[0]);
  EXPECT_EQ(CheckJson(path), "{\"count\": 3, \"gain\": 0.5, \"mode\": \"slow\", \"pair\": [0.0, "
                             "0.0], \"say\\\"what\": \"a "
                             "\\\"quoted\\\" \\\\ value\"}");
  WriteFile(path, texts[1]);
  EXPECT_EQ(CheckJson(path), "{\"gain\": 0.5, \"mode\": \"slow\"}");
}

TEST_F(DictTest, ExportdictAndReadBack)
{
  std::string path = NewFile("export.json");
  // None of these are the values a new object starts with, and the symbol holds a newline, a tab
  // and quotes to test escaping both ways.
  Full()->gain = 0.75;
  Full()->mode = gensym("fast");
  Full()->count = -12;
  Full()->pair[0] = 0.5;
  Full()->pair[1] = -4;
  Full()->weird = gensym("x\ny\t\"z\"");
  t_atom a[2];
  atom_setsym(&a[0], gensym(path.c_str()));
  // Only the first argument is used as the path; a second one must do no harm.
  atom_setsym(&a[1], gensym("ignored"));
  quenormax_exportdict(full, gensym("exportdict"), 2, a);
  EXPECT_EQ(CheckJson(path),
            "{\"count\": -12, \"gain\": 0.75, \"mode\": \"fast\", \"pair\": [0.5, -4.0], "
            "\"say\\\"what\": \"x\\ny\\t\\\"z\\\"\"}")
      << ReadFile(path);

  // Back into a fresh object through a registered dictionary.
  t_object *other = maxapi_host::create("qtest.full");
  t_dictionary *d = nullptr;
  short folder = 0;
  char filename[MAX_FILENAME_CHARS];
  // dictionary_read wants a folder number and a file name, so the full path has to be split first.
  ASSERT_EQ(path_frompathname(path.c_str(), &folder, filename), 0);
  ASSERT_EQ(dictionary_read(filename, folder, &d), MAX_ERR_NONE);
  t_symbol *name = gensym("maxutil_readback");
  dictobj_register(d, &name);
  // The message carries only a name, so the dictionary has to be registered before it is sent.
  maxapi_host::send(other, 0, "dictionary maxutil_readback");
  t_qtest *o = reinterpret_cast<t_qtest *>(other);
  EXPECT_EQ(o->gain, 0.75);
  EXPECT_EQ(o->mode, gensym("fast"));
  EXPECT_EQ(o->count, -12);
  EXPECT_EQ(o->pair[0], 0.5);
  EXPECT_EQ(o->pair[1], -4);
  EXPECT_EQ(o->weird, gensym("x\ny\t\"z\""));
  object_free(d);
  // Freeing the dictionary removed it from the registry, so the same message now fails with an
  // error line.
  maxapi_host::send(other, 0, "dictionary maxutil_readback");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(),
                             "unable to reference dictionary named maxutil_readback"));
  maxapi_host::destroy(other);
}

// Double attributes exported and read back keep every digit.
TEST_F(DictTest, ExportdictKeepsEveryDigit)
{
  // With six decimals 1e-300 and 1e-7 would become zero, and 0.30000000000000004 needs 17 digits
  // to differ from 0.3. The large values would change if they passed through a 32-bit float.
  const double values[][2] = {
      {-1234567.891, 0.30000000000000004}, {1e-300, 1e300}, {123456789, 1e-7}};
  int n = 0;
  for (const auto &v : values) {
    const std::string path = NewFile("digits" + std::to_string(n) + ".json");
    Full()->gain = v[0];
    Full()->pair[0] = v[1];
    Full()->pair[1] = v[0];
    t_atom a;
    atom_setsym(&a, gensym(path.c_str()));
    quenormax_exportdict(full, gensym("exportdict"), 1, &a);
    t_object *other = maxapi_host::create("qtest.full");
    t_dictionary *d = nullptr;
    short folder = 0;
    char filename[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(path.c_str(), &folder, filename), 0);
    ASSERT_EQ(dictionary_read(filename, folder, &d), MAX_ERR_NONE) << ReadFile(path);
    // Each round needs its own registry name. The counter is raised only here, after the file name
    // was built, so file and dictionary share the same number.
    t_symbol *name = gensym(("maxutil_digits" + std::to_string(n++)).c_str());
    dictobj_register(d, &name);
    maxapi_host::send(other, 0, std::string("dictionary ") + name->s_name);
    t_qtest *o = reinterpret_cast<t_qtest *>(other);
    // An exact comparison of doubles is intended: reading back must give the same bits, not a
    // close value.
    EXPECT_EQ(o->gain, v[0]) << ReadFile(path);
    EXPECT_EQ(o->pair[0], v[1]) << ReadFile(path);
    EXPECT_EQ(o->pair[1], v[0]) << ReadFile(path);
    object_free(d);
    maxapi_host::destroy(other);
  }
}

TEST_F(DictTest, ExportdictFromTheSaveDialog)
{
  std::string path = NewFile("dialog.json");
  // The setting takes the place of the user's choice in the dialog. Clearing it after the first
  // export is what makes the second dialog count as cancelled.
  maxapi_host::set_setting("dialog.save", path);
  maxapi_host::send(simple, 0, "exportdict");
  maxapi_host::clear_setting("dialog.save");
  EXPECT_EQ(CheckJson(path), "{\"gain\": 0.5, \"mode\": \"fast\"}");
  // Cancelled: nothing written; only the layer says why the dialog cancelled.
  std::string cancelled = NewFile("cancelled.json");
  // Empties the console so that the single line expected below can come only from the cancelled
  // export.
  qtest_take_console();
  maxapi_host::send(simple, 0, "exportdict");
  EXPECT_NE(access(cancelled.c_str(), F_OK), 0);
  const std::vector<QLine> lines = qtest_take_console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "save dialog cancelled: set \"dialog.save\" to the file to write");
}

// A file that cannot be written is one failure: one error, with the system's reason.
TEST_F(DictTest, ExportdictToAMissingFolderPostsOneError)
{
  // NewFile only reserves the name, so the folder is never created and opening a file in it fails
  // with ENOENT.
  const std::string path = NewFile("missing-folder") + "/out.json";
  qtest_take_console();
  maxapi_host::send(simple, 0, "exportdict " + path);
  const std::vector<QLine> lines = qtest_take_console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, "error");
  // The reason is built with strerror because its wording depends on the platform.
  EXPECT_EQ(lines[0].text, "could not write " + path + ": " + std::strerror(ENOENT));
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(DictTest, SettersFromDictionaryEntries)
{
  t_dictionary *d = dictionary_new();
  dictionary_appendfloat(d, gensym("gain"), 0.125);
  dictionary_appendsym(d, gensym("mode"), gensym("fast"));
  dictionary_appendlong(d, gensym("nosuch"), 1);
  EXPECT_TRUE(SetFloatAttributeFromDictionary(full, d, gensym("gain")));
  EXPECT_EQ(Full()->gain, 0.125);
  // The entry for gain is a float, so asking for a symbol fails, names the entry on the console
  // and returns false.
  EXPECT_FALSE(SetSymbolAttributeFromDictionary(full, d, gensym("gain")));
  EXPECT_TRUE(
      qtest_has_line(qtest_take_console(), "error getting sym value from dict for entry \"gain\""));
  EXPECT_TRUE(quenormax_readdictionary(full, d)); // unknown keys change nothing
  EXPECT_EQ(Full()->mode, gensym("fast"));

  t_atom args[1];
  atom_setobj(&args[0], d);
  // Set back to slow so that the next call has something visible to change.
  Full()->mode = gensym("slow");
  // The number 2 must match the count of names after it, as variadic arguments carry no length.
  // Count has no entry, so the result is false, but mode is still applied: one missing entry does
  // not stop the rest.
  EXPECT_FALSE(SetAttributesFromDictionaryArgument(full, 1, args, 2, "count", "mode"));
  EXPECT_EQ(Full()->mode, gensym("fast"));
  std::vector<QLine> lines = qtest_take_console();
  EXPECT_TRUE(qtest_has_line(lines, "dictionary doesnt have entry for count"));
  EXPECT_TRUE(qtest_has_line(lines, "error parsing dictionary"));
  // With no names to look up, nothing can be missing and the call succeeds.
  EXPECT_TRUE(SetAttributesFromDictionaryArgument(full, 1, args, 0));
  EXPECT_FALSE(ProcessDictionaryArgument(full, 0, nullptr, false));
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "couldnt process dictionnary"));
  // Gain already holds 0.125 from above, so it is changed first to prove that the next call sets
  // it.
  Full()->gain = 0;
  EXPECT_TRUE(ProcessDictionaryArgument(full, 1, args, true));
  EXPECT_EQ(Full()->gain, 0.125);
  // The console was emptied before the last call, so this warning about the unknown key comes from
  // that call alone.
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "nosuch is not a valid attribute"));
  object_free(d);
}
