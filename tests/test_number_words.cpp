// Numeric module attributes set through Max (attribute messages and creation
// arguments): a word among the values is refused with an error naming the
// attribute, the word and the value kept, and the value stays; numbers are
// taken. The attributes are those the host mirrors for the module of every
// module external.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "quenormax/enumitems.h"
#include "testing/externals.h"
#include "testing/layer.h"

using maxapi_host::Console_kind;

namespace {

const char *const kWord = "nosuchnumber";

std::vector<double> values(t_object *x, const std::string &attr)
{
  long ac = 0;
  t_atom *av = nullptr;
  std::vector<double> v;
  if (object_attr_getvalueof(x, gensym(attr.c_str()), &ac, &av) == MAX_ERR_NONE)
    for (long i = 0; i < ac; ++i)
      v.push_back(atom_getfloat(av + i));
  sysmem_freeptr(av);
  return v;
}

// The one error line that refuses the word, or "" (with a failure) when
// there is not exactly one.
std::string refusal(const std::string &attr)
{
  const std::string head = attr + ": \"" + kWord + "\" is no number; ";
  std::string line;
  int n = 0;
  for (auto &l : maxapi_host::console())
    if (l.kind == Console_kind::error && l.text.rfind(head, 0) == 0) {
      line = l.text.substr(head.size());
      ++n;
    }
  EXPECT_EQ(n, 1) << tavotest::consoleText();
  return n == 1 ? line : "";
}

// The refusal names the value kept: "the value stays 1 2.5" or, for an
// empty list, "the list stays empty".
void expectKept(const std::string &attr, const std::vector<double> &kept)
{
  const std::string said = refusal(attr);
  if (kept.empty()) {
    EXPECT_EQ(said, "the list stays empty");
    return;
  }
  const std::string lead = "the value stays ";
  ASSERT_EQ(said.rfind(lead, 0), 0u) << said;
  std::vector<double> named;
  const char *p = said.c_str() + lead.size();
  for (char *end = nullptr;; p = end) {
    const double v = std::strtod(p, &end);
    if (end == p)
      break;
    named.push_back(v);
  }
  EXPECT_EQ(*p, '\0') << said;
  ASSERT_EQ(named.size(), kept.size()) << said;
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_NEAR(named[i], kept[i], 1e-6 * (1 + std::abs(kept[i]))) << said;
}

struct Target {
  std::string module, attr;
};

class NumberWords : public tavotest::LayerTest {
protected:
  // Every numeric attribute the host mirrors for the module of each module
  // external (long, float32 or float64, and no enumeration).
  std::vector<Target> numericAttributes()
  {
    std::vector<Target> out;
    for (const std::string &module : tavotest::moduleExternals()) {
      t_object *x = make("tavo", module);
      if (!x)
        continue;
      for (t_symbol *attr : tavotest::attrNames(x)) {
        const std::string name = attr->s_name;
        if (name.find('.') == std::string::npos)
          continue; // the host's own attributes
        const t_attr *a = static_cast<t_attr *>(object_attr_get(x, attr));
        const t_symbol *type = a ? a->type : nullptr;
        if ((type == gensym("long") || type == gensym("float32") || type == gensym("float64")) &&
            quenormax::EnumItems(x, attr).empty())
          out.push_back({module, name});
      }
      drop(x);
    }
    return out;
  }
};

TEST_F(NumberWords, AWordIsRefusedAndTheValueStays)
{
  const std::vector<Target> targets = numericAttributes();
  // slice.size, fft.size, scale.inmin, segment.segtimes and many more.
  EXPECT_GE(targets.size(), 100u);
  for (const Target &t : targets) {
    SCOPED_TRACE(t.module + " " + t.attr);
    t_object *x = make("tavo", t.module);
    ASSERT_NE(x, nullptr);
    const std::vector<double> before = values(x, t.attr);

    // An attribute message: the word alone, and the word among numbers.
    for (const std::string &given : {std::string(kWord), "1 " + std::string(kWord) + " 2"}) {
      SCOPED_TRACE(given);
      maxapi_host::clear_console();
      maxapi_host::send(x, 0, t.attr + " " + given);
      expectKept(t.attr, before);
      EXPECT_EQ(values(x, t.attr), before);
    }

    // A creation argument: the object keeps its default. The refusal names
    // the value of that moment, which a module may still set when it sets up
    // its stream (biquad's frequency and Q).
    maxapi_host::clear_console();
    t_object *y = make("tavo", t.module + " @" + t.attr + " " + kWord);
    ASSERT_NE(y, nullptr);
    EXPECT_NE(refusal(t.attr), "");
    EXPECT_EQ(values(y, t.attr), before);
    drop(x);
    drop(y);
  }
}

// A number is taken and a later word keeps it; a list keeps all its values.
TEST_F(NumberWords, TheValueKeptIsTheLastTaken)
{
  struct Case {
    std::string module, attr, given, kept;
  };
  const Case cases[] = {
      {"slice", "slice.size", "64", "the value stays 64"},
      {"slice", "slice.hop", "0.1", "the value stays 0.1"},
      {"scale", "scale.inmin", "0 -1.5 2", "the value stays 0 -1.5 2"},
      {"segment", "segment.segtimes", "", "the list stays empty"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attr);
    t_object *x = make("tavo", c.module);
    ASSERT_NE(x, nullptr);
    maxapi_host::send(x, 0, c.attr + " " + c.given);
    const std::vector<double> taken = values(x, c.attr);
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, c.attr + " 3 " + kWord);
    EXPECT_EQ(refusal(c.attr), c.kept);
    EXPECT_EQ(values(x, c.attr), taken);
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, c.attr + " 3 4");
    EXPECT_EQ(tavotest::countConsole("is no number", Console_kind::error), 0);
    EXPECT_NE(values(x, c.attr), taken);
    drop(x);
  }
}

} // namespace
