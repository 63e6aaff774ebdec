/*
 * Registers the Max classes used by the tests and collects what their objects send or print.
 * qtest_setup has to run before an object is made, because the constructors allocate from class
 * pointers that it fills in. The two attribute classes share one struct and one constructor, and
 * make decides which fields are exposed as attributes. Dictionaries sent to the sink are turned
 * into text on arrival and wait in a global list until a test takes them.
 */
#include "qtest_class.h"

#include "maxapi_layer.h"
#include "testing/run.h"

#include <cstdio>
#include <mutex>
#include <sys/wait.h>

#include "ext_dictobj.h"
#include "quenormax/classdoc.h"
#include "quenormax/methods.h"

namespace {

t_class *g_simple = nullptr;
t_class *g_full = nullptr;

template <typename F> method as_method(F f)
{
  // Goes through the generic function pointer type, since a direct cast between unlike signatures
  // draws compiler warnings. The argument types given at registration must still match the real
  // function.
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

void *qtest_new(t_symbol *s, long argc, t_atom *argv)
{
  // Symbols are unique per text, so comparing pointers compares names. A_GIMME in make is what
  // passes the class name in as s.
  t_class *c = (s == gensym("qtest.full")) ? g_full : g_simple;
  t_qtest *x = static_cast<t_qtest *>(object_alloc(c));
  if (!x)
    return nullptr;
  // Max creates outlets from right to left: making the dump outlet first leaves the data outlet as
  // number 0.
  quenormax::create_dump_outlet(&x->ob);
  x->out = outlet_new(x, nullptr);
  x->gain = 0.5;
  x->mode = gensym("slow");
  x->count = 3;
  x->varname = gensym("");
  x->weird = gensym("a \"quoted\" \\ value");
  x->docdummy = gensym("");
  // Runs after the starting values are set, so that attributes typed as arguments win: "@gain
  // 0.75" replaces 0.5.
  attr_args_process(x, static_cast<short>(argc), argv);
  return x;
}

void qtest_free(t_qtest *) {}

struct t_qsink {
  t_object ob;
};

t_class *g_sink = nullptr;
std::vector<std::string> g_sink_texts;

void *qsink_new()
{
  return object_alloc(g_sink);
}

// Keeps the JSON text of each dictionary received, while it is alive.
void qsink_dictionary(t_qsink *, t_symbol *name)
{
  // The retain keeps the dictionary alive while it is converted, and needs the release at the end.
  t_dictionary *d = dictobj_findregistered_retain(name);
  if (!d) {
    // A failed lookup still adds an entry, so the list has one per message received.
    g_sink_texts.push_back("<missing>");
    return;
  }
  char *text = nullptr;
  dictionary_tojsontext(d, &text);
  // Copies the text into the list before its buffer is freed.
  g_sink_texts.push_back(text ? text : "<no text>");
  if (text)
    sysmem_freeptr(text);
  dictobj_release(d);
}

t_class *make(const char *name, bool full)
{
  t_class *c = class_new(name, as_method(qtest_new), as_method(qtest_free), sizeof(t_qtest),
                         nullptr, A_GIMME, 0);

  // Documentation attributes: invisible, so not storable.
  const char *docs[] = {"classdescription", "classdigest", "classseealso", "externalversion"};
  // The four attributes share one dummy field, because their content is in the labels set below.
  for (const char *d : docs) {
    CLASS_ATTR_SYM(c, d, 0, t_qtest, docdummy);
    CLASS_ATTR_INVISIBLE(c, d, 0);
  }
  CLASS_ATTR_LABEL(c, "classdescription", 0, "qtest.full makes tests & checks <b>bold</b> things");
  CLASS_ATTR_LABEL(c, "classdigest", 0, "digest with < and & inside");
  CLASS_ATTR_LABEL(c, "classseealso", 0, "a, b ,c");
  CLASS_ATTR_LABEL(c, "externalversion", 0, "1.2.3");

  CLASS_ATTR_DOUBLE(c, "gain", 0, t_qtest, gain);
  CLASS_ATTR_LABEL(c, "gain", 0, "Gain \"linear\"");
  // Differs from the 0.5 set by the constructor, so a reset can be told from a fresh object. The
  // same goes for count, 3 against 7.
  CLASS_ATTR_DEFAULT(c, "gain", 0, "0.25");
  CLASS_ATTR_SYM(c, "mode", 0, t_qtest, mode);
  CLASS_ATTR_ENUM(c, "mode", 0, "fast slow");
  CLASS_ATTR_DEFAULT(c, "mode", 0, "slow");
  if (full) {
    CLASS_ATTR_LONG(c, "count", 0, t_qtest, count);
    CLASS_ATTR_DONTRESET(c, "count", 0);
    CLASS_ATTR_DEFAULT(c, "count", 0, "7");
    CLASS_ATTR_DOUBLE_ARRAY(c, "pair", 0, t_qtest, pair, 2);
    CLASS_ATTR_LONG(c, "hidden", 0, t_qtest, hidden);
    CLASS_ATTR_INVISIBLE(c, "hidden", 0);
    CLASS_ATTR_LONG(c, "secret", ATTR_GET_OPAQUE_USER, t_qtest, secret);
    CLASS_ATTR_SYM(c, "varname", 0, t_qtest, varname);
    // The quote in the name tests escaping of names, as the field's starting text does for values.
    CLASS_ATTR_SYM(c, "say\"what", 0, t_qtest, weird);
    CLASS_ATTR_ATTR_FORMAT(c, "gain", "maxvalue", gensym("float64"), 0, "f", 3.0);
    CLASS_ATTR_ATTR_FORMAT(c, "pair", "label", gensym("float64"), 0, "f", 0.5);
    CLASS_ATTR_ORDER(c, "mode", 0, "1");
    CLASS_ATTR_ORDER(c, "gain", 0, "2");
  }

  quenormax::class_add_common_methods(c);
  quenormax::class_add_dump_method(c);
  quenormax::class_add_reset_method(c);
  quenormax::class_doc_inlet(c, 0, "messages & lists");
  quenormax::class_doc_outlet(c, 0, "data");
  quenormax::class_doc_outlet(c, 1, "dump outlet");
  quenormax::class_doc_arg(c, "name", "a <name>", "symbol");
  class_register(CLASS_BOX, c);
  return c;
}

} // namespace

void qtest_setup()
{
  static std::once_flag once;
  std::call_once(once, [] {
    g_simple = make("qtest.simple", false);
    g_full = make("qtest.full", true);
    g_sink = class_new("qtest.sink", as_method(qsink_new), nullptr, sizeof(t_qsink), nullptr, 0);
    class_addmethod(g_sink, as_method(qsink_dictionary), "dictionary", A_SYM, 0);
    class_register(CLASS_BOX, g_sink);
  });
}

t_class *qtest_class(bool full)
{
  qtest_setup();
  return full ? g_full : g_simple;
}

std::vector<std::string> qtest_take_sink_texts()
{
  std::vector<std::string> texts;
  // The swap empties the global list, so a second call returns nothing new.
  texts.swap(g_sink_texts);
  return texts;
}

std::vector<maxapi_host::Outlet_message> qtest_take_outlet(t_object *x, long outlet)
{
  std::vector<maxapi_host::Outlet_message> kept;
  // Takes the messages of all objects and outlets at once; those that do not match are dropped.
  for (auto &m : maxapi_host::take_outlet_messages())
    if (m.object == x && m.outlet == outlet)
      kept.push_back(m);
  return kept;
}

std::vector<QLine> qtest_take_console()
{
  std::vector<QLine> lines;
  for (auto &l : maxapi_host::take_console()) {
    std::string text = l.text;
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    lines.push_back({maxapi_host::kind_name(l.kind), text});
  }
  return lines;
}

bool qtest_has_line(const std::vector<QLine> &lines, const std::string &text)
{
  // Compares whole texts and ignores the kind.
  for (const QLine &l : lines)
    if (l.text == text)
      return true;
  return false;
}

std::string qtest_console_text(const std::vector<QLine> &lines)
{
  std::string all;
  for (const QLine &l : lines)
    all += l.kind + ": " + l.text + "\n";
  return all;
}

int qtest_run(const std::string &command, std::string &output)
{
  const tavotest::RunResult r = tavotest::run({"/bin/sh", "-c", command});
  output = r.out;
  if (!r.err.empty())
    std::fputs(r.err.c_str(), stderr);
  // A shell reports a command killed by a signal as 128 plus the signal number, so 139 gives -1
  // while 3 stays 3.
  return r.status < 128 ? r.status : -1;
}
