// The host core on its own: mirrored attribute access by name, with modules
// created by class name through the layer and a plain receiver at the end.
#include <string>
#include <vector>

#include "maxtavo/MaxTaVoHost.h"
#include "testing/layer.h"

namespace {

class Sink : public TaVo {
public:
  Sink() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    ++descriptions;
    return 0;
  }
  int frames(double, double, float *, unsigned int, unsigned int) override { return 0; }
  int descriptions = 0;
};

class HostCore : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    tavotest::LayerTest::SetUp();
    owner = make("tavo.scale", "1"); // any object as the source of posts
    host = new MaxTaVoHost(owner);
    ASSERT_NE(host->setChain("slice(s):scale", &sink), nullptr);
    host->propagateInputStreamAttributes();
    sink.descriptions = 0;
  }
  void TearDown() override
  {
    delete host;
    tavotest::LayerTest::TearDown();
  }

  std::vector<t_atom> get(const char *name)
  {
    long ac = 0;
    t_atom *av = nullptr;
    host->getAttr(name, &ac, &av);
    std::vector<t_atom> r(av, av + ac);
    if (av)
      sysmem_freeptr(av);
    return r;
  }

  void set(const char *name, std::vector<t_atom> atoms, bool silent = false)
  {
    host->setAttr(name, static_cast<long>(atoms.size()), atoms.data(), silent);
  }

  static t_atom L(t_atom_long v)
  {
    t_atom a;
    atom_setlong(&a, v);
    return a;
  }
  static t_atom F(double v)
  {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
  }
  static t_atom S(const char *v)
  {
    t_atom a;
    atom_setsym(&a, gensym(v));
    return a;
  }

  t_object *owner = nullptr;
  MaxTaVoHost *host = nullptr;
  Sink sink;
};

TEST_F(HostCore, AttributeNamesIgnoreCaseInstanceNamesDoNot)
{
  set("s.SIZE", {L(300)});
  ASSERT_EQ(get("s.size").size(), 1u);
  EXPECT_EQ(atom_getfloat(&get("s.size")[0]), 300);
  EXPECT_EQ(sink.descriptions, 1);
  set("S.size", {L(400)});
  set("nodot", {L(400)});
  EXPECT_EQ(atom_getfloat(&get("s.size")[0]), 300);
  EXPECT_TRUE(get("S.size").empty());
  EXPECT_EQ(sink.descriptions, 1);
}

TEST_F(HostCore, ListValuesAreSetByTheirAtomTypes)
{
  // A mixed list takes each atom by its type.
  set("scale.columns", {L(1), F(2.5), S("x")});
  auto c = get("scale.columns");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(atom_getsym(&c[2]), gensym("x"));
  sink.descriptions = 0;

  // A symbol on a number list sets nothing in its place, which keeps its
  // value, with a warning naming it; the numbers are set. An object atom
  // ends a list.
  set("scale.inmin", {L(1), F(2.5)});
  maxapi_host::clear_console();
  set("scale.inmin", {L(3), S("x")});
  EXPECT_EQ(tavotest::countConsole(
                "scale.inmin: \"x\" is no number, its place left unset; the list is 3 2.5",
                maxapi_host::Console_kind::warning),
            1)
      << tavotest::consoleText();
  EXPECT_EQ(tavotest::countConsole("is no number", maxapi_host::Console_kind::error), 0);
  auto v = get("scale.inmin");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(atom_getfloat(&v[0]), 3);
  EXPECT_EQ(atom_getfloat(&v[1]), 2.5);
  EXPECT_EQ(sink.descriptions, 2);
  t_atom obj;
  atom_setobj(&obj, this);
  set("scale.inmax", {F(4), obj, F(5)});
  EXPECT_EQ(get("scale.inmax").size(), 1u);
  EXPECT_EQ(sink.descriptions, 3);

  // An empty variable-size list empties it and notifies once.
  set("scale.inmin", {});
  EXPECT_TRUE(get("scale.inmin").empty());
  EXPECT_EQ(sink.descriptions, 4);

  // Silent sets do not re-send the description.
  set("scale.outmax", {F(9)}, true);
  EXPECT_EQ(sink.descriptions, 4);
}

TEST_F(HostCore, EnumerationsReadAsIndexOrNames)
{
  set("s.wind", {S("blackman")});
  auto v = get("s.wind");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(atom_gettype(&v[0]), A_LONG);
  EXPECT_EQ(atom_getlong(&v[0]), 3);
  set("scale.func", {S("log")});
  EXPECT_EQ(atom_getlong(&get("scale.func")[0]), 1);
}

TEST_F(HostCore, MissingArgumentIsReported)
{
  maxapi_host::clear_console();
  set("s.hop", {});
  EXPECT_EQ(tavotest::countConsole("missing argument for attribute s.hop",
                                   maxapi_host::Console_kind::error),
            1);
  EXPECT_EQ(atom_getfloat(&get("s.hop")[0]), 512);
  EXPECT_EQ(sink.descriptions, 0);
}

} // namespace
