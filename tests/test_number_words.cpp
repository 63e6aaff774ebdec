// Numeric module attributes set through Max (attribute messages and creation
// arguments). A single value given a word refuses it with an error naming
// the attribute, the word and the value kept, and the value stays. A list
// takes as many values as it is given, each number set, each word leaving
// its place as it was (0 where the list grew), with a warning naming the
// words and the list. The attributes are those the host mirrors for the
// module of every module external.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "maxtavo/MaxTaVoModule.h"
#include "quenormax/enumitems.h"
#include "tavo/TaVo.h"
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

// The rest of the one console line of the kind that begins with head, or ""
// (with a failure) when there is not exactly one.
std::string said(const std::string &head, Console_kind kind)
{
  std::string line;
  int n = 0;
  for (auto &l : maxapi_host::console())
    if (l.kind == kind && l.text.rfind(head, 0) == 0) {
      line = l.text.substr(head.size());
      ++n;
    }
  EXPECT_EQ(n, 1) << head << "\n" << tavotest::consoleText();
  return n == 1 ? line : "";
}

// The numbers of a text that holds numbers only.
void expectNumbers(const std::string &text, const std::vector<double> &want)
{
  std::vector<double> named;
  const char *p = text.c_str();
  for (char *end = nullptr;; p = end) {
    const double v = std::strtod(p, &end);
    if (end == p)
      break;
    named.push_back(v);
  }
  EXPECT_EQ(*p, '\0') << text;
  ASSERT_EQ(named.size(), want.size()) << text;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(named[i], want[i], 1e-6 * (1 + std::abs(want[i]))) << text;
}

void expectValues(const std::vector<double> &got, const std::vector<double> &want)
{
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-6 * (1 + std::abs(want[i]))) << i;
}

// A single value refuses the word: "the value stays 64".
void expectRefused(const std::string &attr, const std::vector<double> &kept)
{
  const std::string lead = "the value stays ";
  const std::string rest = said(attr + ": \"" + kWord + "\" is no number; ", Console_kind::error);
  ASSERT_EQ(rest.rfind(lead, 0), 0u) << rest;
  expectNumbers(rest.substr(lead.size()), kept);
}

// A list leaves the word's place: "... its place left unset; the list is 1 0 2".
void expectLeft(const std::string &attr, const std::vector<double> &list)
{
  const std::string rest = said(attr + ": \"" + kWord + "\" is no number, its place left unset; ",
                                Console_kind::warning);
  const std::string lead = "the list is ";
  ASSERT_EQ(rest.rfind(lead, 0), 0u) << rest;
  expectNumbers(rest.substr(lead.size()), list);
}

// The values a list holds after one given as `given` (numbers, or NAN for
// the word) was set on `before`: its length, each number in its place, a
// word's place as it was or 0 where the list grew.
std::vector<double> listAfter(const std::vector<double> &before, const std::vector<double> &given)
{
  std::vector<double> v(given.size(), 0.0);
  for (size_t i = 0; i < given.size(); ++i)
    v[i] = std::isnan(given[i]) ? (i < before.size() ? before[i] : 0.0) : given[i];
  return v;
}

struct Target {
  std::string module, attr;
  bool list;
};

class NumberWords : public tavotest::LayerTest {
protected:
  // Every numeric attribute the host mirrors for the module of each module
  // external (long, float32 or float64, and no enumeration), a list where
  // the module's attribute is one.
  std::vector<Target> numericAttributes()
  {
    std::vector<Target> out;
    for (const std::string &module : tavotest::moduleExternals()) {
      t_object *x = make("tavo", module);
      if (!x)
        continue;
      t_object dummy{};
      t_atom arg;
      atom_setobj(&arg, &dummy);
      t_object *carrier = maxapi_host::create("tavo." + module, 1, &arg);
      TaVo *m = maxtavo_module_of(carrier);
      for (t_symbol *attr : tavotest::attrNames(x)) {
        const std::string name = attr->s_name;
        if (name.find('.') == std::string::npos)
          continue; // the host's own attributes
        const t_attr *a = static_cast<t_attr *>(object_attr_get(x, attr));
        const t_symbol *type = a ? a->type : nullptr;
        if ((type == gensym("long") || type == gensym("float32") || type == gensym("float64")) &&
            quenormax::EnumItems(x, attr).empty()) {
          const TaVo::Attr *ma = m ? m->getAttr(name.substr(name.rfind('.') + 1).c_str()) : nullptr;
          EXPECT_NE(ma, nullptr) << name;
          out.push_back({module, name, ma && (ma->isArray || ma->isVarSize)});
        }
      }
      if (carrier)
        maxapi_host::destroy(carrier);
      drop(x);
    }
    return out;
  }
};

TEST_F(NumberWords, AWordIsSaidAndChangesNothingInItsPlace)
{
  const std::vector<Target> targets = numericAttributes();
  // slice.size, fft.size, scale.inmin, segment.segtimes and many more.
  EXPECT_GE(targets.size(), 100u);
  int lists = 0;
  for (const Target &t : targets) {
    SCOPED_TRACE(t.module + " " + t.attr);
    lists += t.list;
    t_object *x = make("tavo", t.module);
    ASSERT_NE(x, nullptr);
    const std::vector<double> defaults = values(x, t.attr);

    // An attribute message: the word alone, and the word among numbers. A
    // list is checked by the warning, which says it as set: a module may
    // still reshape it when it sets up its stream (bayesfilter's mvc takes
    // the input's width); the cases of the test below read lists back.
    struct Given {
      std::string text;
      std::vector<double> values;
    };
    const Given givens[] = {{kWord, {NAN}}, {"1 " + std::string(kWord) + " 2", {1, NAN, 2}}};
    for (const Given &g : givens) {
      SCOPED_TRACE(g.text);
      const std::vector<double> before = values(x, t.attr);
      maxapi_host::clear_console();
      maxapi_host::send(x, 0, t.attr + " " + g.text);
      const std::vector<double> want = t.list ? listAfter(before, g.values) : before;
      if (t.list) {
        expectLeft(t.attr, want);
      } else {
        expectRefused(t.attr, before);
        expectValues(values(x, t.attr), want);
      }
    }

    // A creation argument, on the default. A refusal names the value of
    // that moment, which a module may still set when it sets up its stream
    // (biquad's frequency and Q).
    maxapi_host::clear_console();
    t_object *y = make("tavo", t.module + " @" + t.attr + " " + kWord);
    ASSERT_NE(y, nullptr);
    if (t.list) {
      expectLeft(t.attr, listAfter(defaults, {NAN}));
    } else {
      EXPECT_NE(said(t.attr + ": \"" + kWord + "\" is no number; ", Console_kind::error), "");
      expectValues(values(y, t.attr), defaults);
    }
    drop(x);
    drop(y);
  }
  // scale.inmin, scale.inmax, segment.segtimes and more.
  EXPECT_GE(lists, 4);
}

// A number is taken and a later word keeps it: a single value whole, a list
// in the word's place, the numbers given set.
TEST_F(NumberWords, TheValueKeptIsTheLastTaken)
{
  struct Case {
    std::string module, attr, given, sent;
    Console_kind kind;
    std::string said;
    std::vector<double> after;
  };
  const std::string word = std::string("\"") + kWord + "\"";
  const Case cases[] = {
      {"slice",
       "slice.size",
       "64",
       "3 " + std::string(kWord),
       Console_kind::error,
       word + " is no number; the value stays 64",
       {64}},
      {"slice",
       "slice.hop",
       "0.1",
       "3 " + std::string(kWord),
       Console_kind::error,
       word + " is no number; the value stays 0.1",
       {0.1}},
      {"scale",
       "scale.inmin",
       "0 -1.5 2",
       "3 " + std::string(kWord),
       Console_kind::warning,
       word + " is no number, its place left unset; the list is 3 -1.5",
       {3, -1.5}},
      {"segment",
       "segment.segtimes",
       "",
       "3 " + std::string(kWord),
       Console_kind::warning,
       word + " is no number, its place left unset; the list is 3 0",
       {3, 0}},
      {"scale",
       "scale.inmin",
       "0 0.25 0",
       "0.5 x 0.5",
       Console_kind::warning,
       "\"x\" is no number, its place left unset; the list is 0.5 0.25 0.5",
       {0.5, 0.25, 0.5}},
      {"scale",
       "scale.inmax",
       "1",
       "a 2 b",
       Console_kind::warning,
       "\"a\" \"b\" are no numbers, their places left unset; the list is 1 2 0",
       {1, 2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attr + " " + c.given + " then " + c.sent);
    t_object *x = make("tavo", c.module);
    ASSERT_NE(x, nullptr);
    maxapi_host::send(x, 0, c.attr + " " + c.given);
    const std::vector<double> taken = values(x, c.attr);
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, c.attr + " " + c.sent);
    EXPECT_EQ(said(c.attr + ": ", c.kind), c.said);
    expectValues(values(x, c.attr), c.after);
    maxapi_host::clear_console();
    maxapi_host::send(x, 0, c.attr + " 3 4");
    EXPECT_EQ(tavotest::countConsole("is no number", Console_kind::error), 0);
    EXPECT_EQ(tavotest::countConsole("is no number", Console_kind::warning), 0);
    EXPECT_NE(values(x, c.attr), taken);
    drop(x);
  }
}

} // namespace
