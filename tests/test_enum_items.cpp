// Enumerated attributes set through Max (attribute messages and creation
// arguments): a word that is not one of the items is refused with an error
// naming the attribute, the word and the items, and the value stays; an item
// is taken. The module enumerations are those the host mirrors for every
// module external; the externals' own are listed.
#include <string>
#include <vector>

#include "quenormax/enumitems.h"
#include "testing/externals.h"
#include "testing/layer.h"

using maxapi_host::Console_kind;

namespace {

const char *const kWord = "nosuchitem";

struct Target {
  std::string cls, args, attr;
  // The error a refused word gives; empty for the common text.
  std::string error;
};

// Module enumerations whose module answers a word that is no item with a
// text of its own when the stream is set up: the word is passed on (the
// value does not stay) and that text, not the common one, is posted.
struct OwnText {
  std::string attr, text;
  Console_kind kind;
  std::string args = ""; // more creation arguments
};
const OwnText kOwnTexts[] = {
    {"slice.unit", "Invalid unit", Console_kind::error},
    {"descr.unit", "Invalid unit", Console_kind::error},
    {"loudness.unit", "Invalid unit", Console_kind::error},
    {"finitedif.method", "unknown method, set to Backward", Console_kind::warning},
    {"quenordescriptor.descriptors",
     "tavo.quenordescriptor error: QuenorDescriptor library: unknown descriptor name at index 0",
     Console_kind::error},
    {"quenordescriptor.window",
     "tavo.quenordescriptor error: QuenorDescriptor library: invalid window type",
     Console_kind::error, " @quenordescriptor.descriptors SpectralCentroid"},
};

const OwnText *ownText(const std::string &attr)
{
  for (const OwnText &o : kOwnTexts)
    if (o.attr == attr)
      return &o;
  return nullptr;
}

std::string valueText(t_object *x, const std::string &attr)
{
  long ac = 0;
  t_atom *av = nullptr;
  std::string s;
  if (object_attr_getvalueof(x, gensym(attr.c_str()), &ac, &av) == MAX_ERR_NONE)
    for (long i = 0; i < ac; ++i) {
      if (atom_gettype(av + i) == A_SYM)
        s += atom_getsym(av + i)->s_name;
      else if (atom_gettype(av + i) == A_FLOAT)
        s += std::to_string(atom_getfloat(av + i));
      else
        s += std::to_string(atom_getlong(av + i));
      s += ' ';
    }
  sysmem_freeptr(av);
  return s;
}

std::string commonError(const std::string &attr, const std::vector<std::string> &items)
{
  std::string s = attr + ": no item \"" + kWord + "\"; the items are: ";
  for (size_t i = 0; i < items.size(); ++i)
    s += (i ? ", " : "") + items[i];
  return s;
}

class EnumItems : public tavotest::LayerTest {
protected:
  // Every enumeration the host mirrors for the module of each module external.
  std::vector<Target> moduleEnumerations()
  {
    std::vector<Target> out;
    for (const std::string &d : tavotest::deliverables()) {
      const size_t dot = d.find('.');
      if (dot == std::string::npos || (d.compare(0, dot, "tavo") && d.compare(0, dot, "vamo")))
        continue;
      const std::string module = d.substr(dot + 1);
      t_object *x = make("tavo", module);
      if (!x)
        continue;
      for (t_symbol *attr : tavotest::attrNames(x))
        if (!quenormax::EnumItems(x, attr).empty() && !ownText(attr->s_name))
          out.push_back({"tavo", module, attr->s_name, ""});
      drop(x);
    }
    return out;
  }
};

TEST_F(EnumItems, AWordThatIsNoItemIsRefusedAndTheValueStays)
{
  std::vector<Target> targets = moduleEnumerations();
  // fft.mode, slice.unit, biquad.filtermode, normalize.type and more.
  EXPECT_GE(targets.size(), 20u);
  const std::vector<Target> own = {
      {"kelo.scroll", "", "autobounds", ""},
      {"kelo.scroll", "", "colormode", ""},
      {"kelo.scroll", "", "shape", ""},
      {"kelo.scroll", "", "layout", ""},
      {"kelo.hhmm", "", "transitionmode", ""},
      {"kelo.hhmm", "", "algorithm", ""},
      {"kelo.tev", "", "transitionmode", ""},
      {"kelo.tev", "", "algorithm", ""},

      {"kelo.additive~", "", "playmode", ""},
      // The granular players keep their own texts.
      {"kelo.concat~", "", "window", "invalid window function: 'nosuchitem'"},
      {"kelo.concat~", "", "filtermode", "invalid filter mode 'nosuchitem'"},
      {"mc.kelo.concat~", "", "window", "invalid window function: 'nosuchitem'"},
      {"mc.kelo.concat~", "", "filtermode", "invalid filter mode 'nosuchitem'"},
      {"mc.kelo.granular~", "", "window", "invalid window function: 'nosuchitem'"},
      {"mc.kelo.granular~", "", "filtermode", "invalid filter mode 'nosuchitem'"},
  };
  targets.insert(targets.end(), own.begin(), own.end());
  for (const Target &t : targets) {
    SCOPED_TRACE(t.cls + " " + t.args + " " + t.attr);
    t_object *x = make(t.cls, t.args);
    ASSERT_NE(x, nullptr);
    const std::vector<std::string> items = quenormax::EnumItems(x, gensym(t.attr.c_str()));
    ASSERT_FALSE(items.empty());
    const std::string error = t.error.empty() ? commonError(t.attr, items) : t.error;
    const std::string before = valueText(x, t.attr);

    // An attribute message.
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, t.attr + " " + kWord);
    EXPECT_EQ(tavotest::countConsole(error, Console_kind::error), 1) << tavotest::consoleText();
    EXPECT_EQ(valueText(x, t.attr), before);

    // A creation argument: the object keeps its default.
    maxapi_host::clear_console();
    t_object *y = make(t.cls, t.args + " @" + t.attr + " " + kWord);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(tavotest::countConsole(error, Console_kind::error), 1) << tavotest::consoleText();
    EXPECT_EQ(valueText(y, t.attr), before);

    // An item is taken.
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, t.attr + " " + items.back());
    EXPECT_EQ(tavotest::countConsole(t.attr + ": no item", Console_kind::error), 0);
    const std::string after = valueText(x, t.attr);
    EXPECT_TRUE(after == items.back() + " " || after == std::to_string(items.size() - 1) + " ")
        << after;
    drop(x);
    drop(y);
  }
}

// The module enumerations of kOwnTexts: a word that is no item reaches the
// module, whose own text is posted once the stream is set up (each at least
// once: a creation argument and the first frame may both set it up).
TEST_F(EnumItems, AModuleThatNamesItsOwnRefusalPostsItsText)
{
  for (const OwnText &o : kOwnTexts) {
    SCOPED_TRACE(o.attr);
    const std::string module = o.attr.substr(0, o.attr.find('.'));
    for (const std::string &way : {std::string("message"), std::string("argument")}) {
      maxapi_host::clear_console();
      t_object *x = way == "argument" ? make("tavo", module + o.args + " @" + o.attr + " " + kWord)
                                      : make("tavo", module + o.args);
      ASSERT_NE(x, nullptr);
      if (way == "message")
        maxapi_host::send(x, 0, o.attr + " " + kWord);
      maxapi_host::send(x, 0, "list 0.5 0.25 0.125");
      EXPECT_GE(tavotest::countConsole(o.text, o.kind), 1) << way << "\n"
                                                           << tavotest::consoleText();
      EXPECT_EQ(tavotest::countConsole(": no item", Console_kind::error), 0)
          << way << "\n"
          << tavotest::consoleText();
      drop(x);
    }
  }
}

// kelo.tev's regression estimator: a word that is no item posts the text of
// its own and changes nothing.
TEST_F(EnumItems, TheRegressionEstimatorPostsItsOwnText)
{
  t_object *x = make("kelo.tev", "");
  ASSERT_NE(x, nullptr);
  for (const std::string &way : {std::string("message"), std::string("argument")}) {
    maxapi_host::clear_console();
    t_object *y = x;
    if (way == "message")
      maxapi_host::send(x, 0, std::string("regression_estimator ") + kWord);
    else
      y = make("kelo.tev", std::string("@regression_estimator ") + kWord);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(
        tavotest::countConsole("regression_estimator must be 'full', 'windowed' or 'likeliest'",
                               Console_kind::post),
        1)
        << way << "\n"
        << tavotest::consoleText();
    EXPECT_EQ(valueText(y, "regression_estimator"), "full ");
    if (y != x)
      drop(y);
  }
  drop(x);
}

} // namespace
