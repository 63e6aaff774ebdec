// Class documentation, message registration and the XML reference page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "qtest_class.h"
#include "testing/tempdir.h"
#include "quenormax/classdoc.h"
#include "quenormax/utilsymbols.h"
#include "quenormax/handlers.h"
#include "quenormax/methods.h"
#include "quenormax/xmldoc.h"

using namespace quenormax;

namespace {

// The step through void (*)(void) keeps compilers from warning about a cast between unlike
// function types. The cast changes the type and not the function, so whoever calls the result must
// pass the arguments that F really takes. F is taken by value, so a plain function name decays to
// a pointer here.
template <typename F> method as_method(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// A handler to register where a test needs a message to exist and never sends it. One function can
// stand for several messages, because class_mess is asked only whether an entry is there.
void nothing(t_object *) {}

// The t_object must stay the first member: the host handles instances through a t_object pointer,
// and the tests cast between the two. The symbol field gives the "classdescription" attribute a
// place in the struct.
struct t_bare {
  t_object ob;
  t_symbol *label;
};

// A class with or without the "classdescription" attribute, registered so
// that it lives (with its documentation) as long as the process.
t_class *NewDocClass(const char *name, bool described)
{
  // There is no constructor and no destructor, so the class serves for its documentation and
  // message table. Each test passes its own class name, since a registered class stays for the
  // whole process.
  t_class *c = class_new(name, nullptr, nullptr, sizeof(t_bare), nullptr, 0);
  if (described) {
    // The documentation lists hang on this attribute object, which the tests fetch back with
    // class_attr_get. Leaving it out is what makes the documentation calls take their "no
    // classdescription" path.
    CLASS_ATTR_SYM(c, "classdescription", 0, t_bare, label);
    CLASS_ATTR_INVISIBLE(c, "classdescription", 0);
  }
  class_register(CLASS_NOBOX, c);
  return c;
}

// Copies the symbols of an atom array into strings, so that a whole list can be compared at once.
// A null array and a failed read both give an empty vector, so a list that is absent looks the
// same as one without entries.
std::vector<std::string> Symbols(t_atomarray *arr)
{
  std::vector<std::string> out;
  long ac = 0;
  t_atom *av = nullptr;
  // The atoms still belong to the array; av only points at them, so nothing is freed here.
  if (arr && atomarray_getatoms(arr, &ac, &av) == MAX_ERR_NONE)
    for (long i = 0; i < ac; i++)
      out.push_back(atom_getsym(&av[i])->s_name);
  return out;
}

// Names of the documented messages, in the order they were documented. This differs from the
// class's message table: a message can be registered and still have no key here, in which case
// class_mess finds it and this list doesn't.
std::vector<std::string> MethodKeys(t_class *c)
{
  std::vector<std::string> out;
  t_dictionary *m = GetClassDocMethods(
      static_cast<t_object *>(class_attr_get(c, gensym("classdescription"))), false);
  long n = 0;
  t_symbol **keys = nullptr;
  if (m && dictionary_getkeys_ordered(m, &n, &keys) == MAX_ERR_NONE) {
    for (long i = 0; i < n; i++)
      out.push_back(keys[i]->s_name);
    // The key array was allocated by the call above and is given back here. The names were copied
    // into strings before that, so the result doesn't depend on it.
    dictionary_freekeys(m, n, keys);
  }
  return out;
}

// A file that can't be opened gives an empty string, not an error. A page that was never written
// therefore shows up as failed searches in the test that reads it.
std::string ReadFile(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

} // namespace

TEST(ClassDoc, ListsOnTheClassDescription)
{
  t_class *c = NewDocClass("qdoc.lists", true);
  t_object *cd = static_cast<t_object *>(class_attr_get(c, gensym("classdescription")));
  // Inlet 2 comes first on purpose. The list has to grow to three entries, so 0 and 1 are filled
  // with "not documented". The later call for inlet 0 finds an entry already there and leaves it,
  // which is why "first" is absent from the expected list.
  class_doc_inlet(c, 2, "third");
  class_doc_inlet(c, 0, "first");
  // The first description of an outlet wins: the second call for index 0 neither replaces "out
  // one" nor appends an entry.
  class_doc_outlet(c, 0, "out one");
  class_doc_outlet(c, 0, "out again");
  // Arguments are kept as one flat list with three symbols per call, so three calls give nine
  // symbols. A reader of the list has to step through it by three.
  class_doc_arg(c, "a", "b", "c");
  class_doc_arg(c, "d", "e", "f");
  class_doc_arg(c, "g", "h", "i");
  // No message called "never" has been documented, so this argument is dropped without creating a
  // key. The order matters: class_doc_method must come before class_doc_method_arg for the same
  // name, as with "go" below.
  class_doc_method_arg(c, "never", "x", "int");
  class_doc_method(c, "go", "starts");
  class_doc_method_arg(c, "go", "speed", "float");
  EXPECT_EQ(Symbols(GetClassDocArray(cd, gensym("inlets"), false)),
            (std::vector<std::string>{"not documented", "not documented", "third"}));
  EXPECT_EQ(Symbols(GetClassDocArray(cd, gensym("outlets"), false)),
            (std::vector<std::string>{"out one"}));
  EXPECT_EQ(Symbols(GetClassDocArray(cd, gensym("arguments"), false)),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
  EXPECT_EQ(MethodKeys(c), (std::vector<std::string>{"go"}));
  t_object *entry = nullptr;
  // This has to be an ASSERT, because entry stays null on failure and is read right after.
  ASSERT_EQ(dictionary_getobject(GetClassDocMethods(cd, false), gensym("go"), &entry),
            MAX_ERR_NONE);
  long ac = 0;
  t_atom *av = nullptr;
  // The value stored under a message name is an atom array kept as an object, hence the cast. One
  // message with one argument makes four atoms; the checks look at the long 0 at index 1 and the
  // argument type at index 3. The size is asserted first so that those indexes exist.
  atomarray_getatoms(reinterpret_cast<t_atomarray *>(entry), &ac, &av);
  ASSERT_EQ(ac, 4);
  EXPECT_EQ(atom_getlong(&av[1]), 0);
  EXPECT_EQ(atom_getsym(&av[3]), gensym("float"));
}

TEST(ClassDoc, WithoutClassDescriptionOnlyTwoPosts)
{
  // The console is compared as a whole further down, so lines left by earlier tests have to go
  // first. Creating and registering the class happens after this and must be silent too.
  maxapi_host::clear_console();
  t_class *c = NewDocClass("qdoc.bare", false);
  class_doc_arg(c, "a", "b", "c");
  class_doc_method(c, "go", "starts");
  class_doc_method_arg(c, "go", "x", "int");
  class_doc_inlet(c, 0, "in");
  class_doc_outlet(c, 0, "out");
  quenormax::class_add_common_methods(c);
  std::vector<QLine> lines = qtest_take_console();
  std::vector<std::string> texts;
  for (const QLine &l : lines)
    texts.push_back(l.text);
  // Five documentation calls lead to three lines. class_doc_arg reports under its own name, the
  // inlet and the outlet each report through the array helper they share, and the two method calls
  // say nothing. class_add_common_methods, which registers many messages, is silent as well.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "quenormax::class_doc_arg no classdescription class attribute",
                       "quenormax::class_doc_array_add_description no classdescription "
                       "class attribute",
                       "quenormax::class_doc_array_add_description no classdescription "
                       "class attribute"}));
  // The messages themselves are registered even though there is nowhere to keep their
  // descriptions.
  EXPECT_NE(class_mess(c, gensym("dumpdict")), nullptr);
}

TEST(ClassDoc, RegistrationStoresDescriptionsInOrder)
{
  qtest_setup();
  // The common messages come first and the test class's own "dump" and "reset" last, in order of
  // registration. Adding a documented common message, or moving one, changes this list.
  EXPECT_EQ(MethodKeys(qtest_class(false)),
            (std::vector<std::string>{"generatexml", "version", "postattributes", "recallpreset",
                                      "exportdict", "dumpdict", "readdict", "dump", "reset"}));
  t_class *c = NewDocClass("qdoc.open", true);
  // One call registers and documents three messages: "open", "dblclick" and "wclose". The bang
  // added next is registered without a description, so it is missing from the keys but found by
  // class_mess in the loop below.
  class_add_open_method(c, as_method(nothing), as_method(nothing));
  class_add_bang_method(c, as_method(nothing));
  EXPECT_EQ(MethodKeys(c), (std::vector<std::string>{"open", "dblclick", "wclose"}));
  for (const char *m : {"open", "dblclick", "wclose", "bang"})
    EXPECT_NE(class_mess(c, gensym(m)), nullptr) << m;

  maxapi_host::clear_console();
  class_add_named_long_method(nullptr, as_method(nothing), "foo"); // refused: no class
  // The refusal is reported with the name of the message, so a bad registration can be traced from
  // the console.
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "error when adding method foo"));
  class_set_dictionary_constructor(c);
  EXPECT_TRUE(c->c_flags & CLASS_FLAG_NEWDICTIONARY);
  // Pins the version string of the library, so a version change has to be made here too.
  EXPECT_EQ(GetVersionString(), "8.2.0");
}

TEST(XmlDoc, MessageListFilterAndSeeAlso)
{
  std::vector<std::string> names = {"x",    "assist", "bang", "signal_probevalue",
                                    "dump", "",       "a(b)", "readdict"};
  // Filters the vector in place and keeps the order of what stays: of eight names only "bang" and
  // "dump" are left. The input also holds an empty name and one with parentheses, and both are
  // dropped. "readdict" goes too, although it is a documented message.
  MaxXmlDocumentation::RemoveInternalMethods(names);
  EXPECT_EQ(names, (std::vector<std::string>{"bang", "dump"}));

  qtest_setup();
  t_object *x = maxapi_host::create("qtest.simple");
  MaxXmlDocumentation doc(x);
  std::vector<std::string> seealso;
  doc.GetSeeAlso(seealso);
  // The related names come back as separate entries, not as one string, so that the page can write
  // one seealso element for each.
  EXPECT_EQ(seealso, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(doc.GetVersion(), "1.2.3");
  EXPECT_EQ(doc.GetClassName(), "qtest.simple");
  std::vector<std::string> methods;
  // The list is checked by two samples and not as a whole, so new messages don't break the test:
  // "dumpdict" has to be listed and "getvalueof" must not be.
  doc.GetObjectListOfMethods(methods, true);
  EXPECT_NE(std::find(methods.begin(), methods.end(), "dumpdict"), methods.end());
  EXPECT_EQ(std::find(methods.begin(), methods.end(), "getvalueof"), methods.end());
  maxapi_host::destroy(x);
}

TEST(XmlDoc, GeneratexmlWritesAWellFormedPage)
{
  qtest_setup();
  t_object *x = maxapi_host::create("qtest.full");
  tavotest::TempFolder dir;
  const std::string folder = dir.path();
  maxapi_host::clear_console();
  t_atom a;
  // The folder travels as one symbol atom and not as message text, so a path with spaces would
  // still arrive as a single argument.
  atom_setsym(&a, gensym(folder.c_str()));
  maxapi_host::send(x, 0, gensym("generatexml"), 1, &a);
  std::string path = folder + "/qtest.full.maxref.xml";
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "documentation generated in " + path));
  std::string out;
  // With --noout xmllint prints nothing but errors, and 2>&1 brings them into out, which is shown
  // when the check fails. The exit code is 0 only for well-formed XML. The path is quoted for the
  // shell.
  EXPECT_EQ(qtest_run("xmllint --noout '" + path + "' 2>&1", out), 0) << out;
  std::string page = ReadFile(path);

  // Sections in order.
  const char *order[] = {
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n"
      "<?xml-stylesheet href=\"./_c74_ref.xsl\" type=\"text/xsl\"?>\n\n"
      "<c74object name=\"qtest.full\">\n",
      "\t<digest>\n\t\tdigest with &lt; and &amp; inside\n\t</digest>\n",
      "\t<description>\n\t\t<o>qtest.full</o>",
      "<!--METADATA-->",
      "\t\t1.2.3\n",
      "<!--INLETS-->",
      "\t\t<inlet id=\"0\" name=\"messages &amp; lists\">\n",
      "<!--OUTLETS-->",
      "\t\t<outlet id=\"1\" name=\"dump outlet\">\n",
      "<!--ARGUMENTS-->",
      "\t\t<objarg name=\"name\" type=\"symbol\" optional=\"1\"> \n",
      "\t\t\ta &lt;name&gt;\n",
      "<!--ATTRIBUTES-->",
      "\t\t<attribute name=\"count\" get=\"1\" set=\"1\" type=\"int\" size=\"1\">\n",
      "\t\t<attribute name=\"gain\" get=\"1\" set=\"1\" type=\"float\" size=\"1\">\n"
      "\t\t\t<digest>\n\t\t\t\tGain &quot;linear&quot;\n\t\t\t</digest>\n",
      "\t\t\t\t<attribute name=\"maxvalue\" get=\"1\" set=\"1\" type=\"float\" value=\"3.00\" />\n",
      "\t\t<attribute name=\"mode\"",
      "value=\"fast slow\" />",
      "\t\t<attribute name=\"say&quot;what\"",
      "<!--MESSAGES-->",
      "\t\t<method name=\"generatexml\">\n\t\t\t<arglist>\n\t\t\t</arglist>\n",
      "\t\t<method name=\"postattributes\">\n\t\t\t<arglist>\n"
      "\t\t\t\t<arg name=\"name of the attribute\" type=\"symbol\" optional=\"0\" id=\"0\" />\n"
      "\t\t\t</arglist>\n",
      "all attributes.\n",
      "the Max/MSP <m>preset</m> object",
      "<!--SEEALSO-->",
      "\t\t<seealso name=\"a\" />\n\t\t<seealso name=\"b\" />\n\t\t<seealso name=\"c\" />\n",
      "\t<!--MENU ITEMS-->\n\t<menuitemlist>\n\t</menuitemlist>\n\n"
      "\t<!--EXAMPLE-->\n\t<examplelist>\n\t</examplelist>\n\n\n</c74object>\n\n"};
  // Each search starts where the previous match ended, so the loop checks the order of the pieces
  // as well as their presence. When one is missing the offset stays put, and the remaining pieces
  // are still checked from there instead of all failing.
  size_t at = 0;
  for (const char *piece : order) {
    size_t found = page.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "missing after offset " << at << ": " << piece;
    if (found != std::string::npos)
      at = found + std::strlen(piece);
  }
  // The last piece must end exactly at the end of the page, so nothing may follow the closing tag
  // and its two line breaks. Text before the first piece would pass the loop, but xmllint rejects
  // an XML declaration that isn't at the very start.
  EXPECT_EQ(at, page.size());
  // Neither of these attributes may appear on the page. The search covers the whole text, so it
  // would also catch them outside the attribute section.
  EXPECT_EQ(page.find("name=\"hidden\""), std::string::npos);
  EXPECT_EQ(page.find("name=\"varname\""), std::string::npos);
  // Descriptions may carry inline tags, which stay as they are, while a bare ampersand in text
  // becomes an entity.
  EXPECT_NE(page.find("<b>bold</b>"), std::string::npos);
  EXPECT_NE(page.find("tests &amp; checks"), std::string::npos);

  // A folder that does not exist: reported, nothing written.
  atom_setsym(&a, gensym("/nonexistent-folder-for-maxutil"));
  maxapi_host::send(x, 0, gensym("generatexml"), 1, &a);
  // The system's own wording for ENOENT is looked up at run time, so the test doesn't depend on
  // the C library's text.
  EXPECT_TRUE(
      qtest_has_line(qtest_take_console(),
                     "could not create /nonexistent-folder-for-maxutil/qtest.full.maxref.xml: " +
                         std::string(std::strerror(ENOENT))));
  maxapi_host::destroy(x);
}

TEST(XmlDoc, PageOfAnUndocumentedClass)
{
  // This class has no attributes of its own and no documentation, so each section has to fall back
  // on something.
  t_class *c = class_new("qdoc.empty", nullptr, nullptr, sizeof(t_bare), nullptr, 0);
  class_register(CLASS_NOBOX, c);
  // The class has no constructor, so the instance is allocated directly and released with
  // object_free at the end.
  t_object *x = reinterpret_cast<t_object *>(object_alloc(c));
  tavotest::TempFolder dir;
  // The folder ends in a slash here, while the other tests pass it without one; both forms must
  // lead to the same file name.
  const std::string folder = dir.path() + "/";
  maxapi_host::clear_console();
  t_int32 mode = 1;
  WriteClassReference(x, kDefaultStylesheet, &mode, "(c) <me> & co", folder);
  std::string path = folder + "qdoc.empty.maxref.xml";
  std::string out;
  EXPECT_EQ(qtest_run("xmllint --noout '" + path + "' 2>&1", out), 0) << out;
  std::string page = ReadFile(path);
  // The fallbacks: a fixed text stands in for the version, empty lists still get their opening and
  // closing tags, and the see-also list gets one element with an empty name.
  EXPECT_NE(page.find("\t\tunknown version\n"), std::string::npos);
  EXPECT_NE(page.find("\t\t(c) &lt;me&gt; &amp; co\n"), std::string::npos);
  EXPECT_NE(page.find("\t<inletlist>\n\t</inletlist>\n"), std::string::npos);
  EXPECT_NE(page.find("\t<methodlist>\n\t</methodlist>\n"), std::string::npos);
  EXPECT_NE(page.find("\t\t<seealso name=\"\" />\n"), std::string::npos);
  std::vector<QLine> lines = qtest_take_console();
  // The missing documentation is reported on the console, but it doesn't stop the page from being
  // written.
  EXPECT_TRUE(qtest_has_line(
      lines, "MaxXmlDocumentation::getObjectMethodsDescription no classdescription class "
             "attribute"));
  object_free(x);
}

// Inline tags are kept in element text, escaped inside XML attribute values
// (where a raw "<" is not well-formed); the class name is wrapped at every
// occurrence, never inside the entity of an escaped character.
TEST(XmlDoc, MarkupInNamesAndDescriptions)
{
  // One field backs both "classdescription" and "classseealso". That works because the page takes
  // their text from the attribute labels and not from the value in the instance.
  struct t_marked {
    t_object ob;
    t_symbol *doc;
    t_symbol *level;
  };
  // Being static, the class is built and registered once per process, even if the test runs again
  // in the same process.
  static t_class *c = [] {
    // The class name is also the name of the XML entity for an ampersand. Wrapping names after
    // escaping, without care, would turn the entity in "amp & amp~" into broken markup. The
    // expected digest wraps the two real occurrences and leaves the entity between them whole.
    t_class *k = class_new("amp", nullptr, nullptr, sizeof(t_marked), nullptr, 0);
    CLASS_ATTR_SYM(k, "classdescription", 0, t_marked, doc);
    CLASS_ATTR_INVISIBLE(k, "classdescription", 0);
    CLASS_ATTR_LABEL(k, "classdescription", 0, "amp & amp~ <b>loud</b>");
    CLASS_ATTR_SYM(k, "classseealso", 0, t_marked, doc);
    CLASS_ATTR_INVISIBLE(k, "classseealso", 0);
    CLASS_ATTR_LABEL(k, "classseealso", 0, "<i>x</i>");
    CLASS_ATTR_SYM(k, "level", 0, t_marked, level);
    CLASS_ATTR_LABEL(k, "level", 0, "<b>Level</b>");
    // Has to come after "classdescription" is added, because the descriptions are stored on that
    // attribute.
    class_doc_inlet(k, 0, "<b>left</b> & <br/>");
    class_doc_method(k, "go<b>", "starts");
    class_register(CLASS_NOBOX, k);
    return k;
  }();
  t_marked *x = static_cast<t_marked *>(object_alloc(c));
  // No constructor runs for this class, so the symbol fields are filled by hand before the page
  // writer reads the attribute values.
  x->doc = gensym("");
  x->level = gensym("");
  tavotest::TempFolder dir;
  const std::string folder = dir.path();
  t_int32 mode = 1;
  WriteClassReference(&x->ob, kDefaultStylesheet, &mode, kDefaultCopyright, folder);
  std::string path = folder + "/amp.maxref.xml";
  std::string out;
  EXPECT_EQ(qtest_run("xmllint --noout '" + path + "' 2>&1", out), 0) << out;
  std::string page = ReadFile(path);
  // The inlet text and the label of "level" are each expected twice: escaped in an attribute value
  // and with their tags in element text. That shows the choice depends on the place in the page
  // and not on the string.
  for (const char *piece :
       {"\t\t<o>amp</o> &amp; <o>amp</o>~ <b>loud</b>\n",
        "\t\t<inlet id=\"0\" name=\"&lt;b&gt;left&lt;/b&gt; &amp; &lt;br/&gt;\">\n",
        "\t\t\t\t<b>left</b> &amp; <br/>\n", "\t\t<method name=\"go&lt;b&gt;\">\n",
        "\t\t<seealso name=\"&lt;i&gt;x&lt;/i&gt;\" />\n", "\t\t\t\t<b>Level</b>\n",
        "<attribute name=\"label\" get=\"1\" set=\"1\" type=\"symbol\" "
        "value=\"&lt;b&gt;Level&lt;/b&gt;\" />"})
    EXPECT_NE(page.find(piece), std::string::npos) << piece << "\n" << page;
  object_free(x);
}

TEST(XmlDoc, AttributeElementOfAnOpaqueAttribute)
{
  qtest_setup();
  t_object *x = maxapi_host::create("qtest.full");
  std::ostringstream out;
  // WriteAttribute needs no documentation object and writes to any output stream, so one element
  // can be compared in full without a file. The attribute can be set but not read (get is 0). Its
  // empty digest and description keep their tags and their indented blank line.
  MaxXmlDocumentation::WriteAttribute(MaxAttribute(x, "secret"), out);
  EXPECT_EQ(out.str(),
            "\t\t<attribute name=\"secret\" get=\"0\" set=\"1\" type=\"int\" size=\"1\">\n"
            "\t\t\t<digest>\n\t\t\t\t\n\t\t\t</digest>\n"
            "\t\t\t<description>\n\t\t\t\t\n\t\t\t</description>\n"
            "\t\t\t<attributelist>\n\t\t\t</attributelist>\n"
            "\t\t</attribute>\n");
  maxapi_host::destroy(x);
}

TEST(XmlDoc, WithoutFolderThePageGoesToTheDefaultFolder)
{
  qtest_setup();
  t_object *x = maxapi_host::create("qtest.simple");
  tavotest::TempFolder dir;
  const std::string folder = dir.path();
  // The setting is shared by the whole process. It has to be in place before the message is sent
  // and is cleared right after, so that later tests don't write into a folder that is gone.
  maxapi_host::set_setting("defaultpath", folder);
  maxapi_host::clear_console();
  maxapi_host::send(x, 0, "generatexml");
  maxapi_host::clear_setting("defaultpath");
  std::string path = folder + "/qtest.simple.maxref.xml";
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "documentation generated in " + path));
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  // A number is no folder name, so the message is refused and repeated back. The expected text
  // ends in a space because each atom is followed by one.
  maxapi_host::send(x, 0, "generatexml 3");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "invalid message : generatexml 3 "));
  maxapi_host::destroy(x);
}
