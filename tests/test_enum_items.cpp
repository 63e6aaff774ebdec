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
      long n = 0;
      t_symbol **names = nullptr;
      object_attr_getnames(x, &n, &names);
      for (long i = 0; i < n; ++i)
        if (!quenormax::EnumItems(x, names[i]).empty())
          out.push_back({"tavo", module, names[i]->s_name, ""});
      sysmem_freeptr(names);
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
      {"kelo.tev", "", "regression_estimator", ""},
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

// A list of items (the descriptors of "tavo.quenordescriptor"): one word
// that is no item refuses the whole list.
TEST_F(EnumItems, AListWithAWordThatIsNoItemIsRefusedWhole)
{
  const std::string attr = "quenordescriptor.descriptors";
  t_object *x = make("tavo", "quenordescriptor @" + attr + " SpectralCentroid");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(valueText(x, attr), "SpectralCentroid ");
  for (const char *args : {" SpectralFlatness nosuchitem", " nosuchitem SpectralFlatness"}) {
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, attr + args);
    EXPECT_EQ(
        tavotest::countConsole(attr + ": no item \"nosuchitem\"; the items are: TotalEnergy, ",
                               Console_kind::error),
        1)
        << tavotest::consoleText();
    EXPECT_EQ(valueText(x, attr), "SpectralCentroid ");
  }
  maxapi_host::send(x, 0, attr + " SpectralFlatness Chroma");
  EXPECT_EQ(valueText(x, attr), "SpectralFlatness Chroma ");
}

} // namespace
