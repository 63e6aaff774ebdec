// Module attribute values as Max atoms, and the Max types of their mirrors.
#include <gtest/gtest.h>

#include "maxtavo/MaxTaVoHost.h"
#include "tavo/TaVoAttr.h"

namespace {

// A minimal concrete TaVo whose overrides do nothing but return 0. It exists so that the
// attributes under test have an owner to register with.
class Holder : public TaVo {
public:
  Holder() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *, unsigned int, unsigned int) override { return 0; }
};

// One expected atom. The type decides which other field is compared: text for A_SYM, number for
// the rest, so the unused one is a filler, as the 0 in {A_SYM, 0, "text"}.
struct Expect {
  long type; // A_LONG, A_FLOAT, A_SYM
  double number;
  const char *text;
};

// A failed ASSERT returns from this helper only, so the test goes on to the next attribute; the
// trace tells which one failed.
void check(TaVo::Attr &a, const char *maxType, const std::vector<Expect> &expected)
{
  SCOPED_TRACE(a.name);
  EXPECT_STREQ(MaxTaVoHost::maxTypeOf(&a)->s_name, maxType);
  // One atom more than expected, all preset to a marker symbol. The last must still hold it
  // afterwards, which also covers an empty list, where nothing may be written.
  std::vector<t_atom> atoms(expected.size() + 1);
  for (t_atom &t : atoms)
    atom_setsym(&t, gensym("unwritten"));
  ASSERT_EQ(MaxTaVoHost::attrToAtoms(&a, atoms.data()), static_cast<long>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(atom_gettype(&atoms[i]), expected[i].type) << i;
    if (expected[i].type == A_SYM)
      EXPECT_STREQ(atom_getsym(&atoms[i])->s_name, expected[i].text) << i;
    else
      EXPECT_DOUBLE_EQ(atom_getfloat(&atoms[i]), expected[i].number) << i;
  }
  EXPECT_STREQ(atom_getsym(&atoms[expected.size()])->s_name, "unwritten") << "wrote past the count";
}

TEST(AttrToAtoms, EveryKindWritesTheAtomsItCounts)
{
  Holder m;
  TaVoScalarAttr<bool> b(&m, "b", "", false, true);
  TaVoScalarAttr<int> i(&m, "i", "", false, -7);
  TaVoScalarAttr<float> f(&m, "f", "", false, 0.5f);
  TaVoScalarAttr<double> d(&m, "d", "", false, 2.25);
  TaVoScalarAttr<const char *> s(&m, "s", "", false, "text");
  // Above 2147483647, the largest signed 32-bit value, so a conversion through int would not give
  // 4000000000 back.
  TaVoScalarAttr<unsigned int> u(&m, "u", "", false, 4000000000u);
  TaVoScalarAttr<TaVo::Enumerate> e(&m, "e", "", false);
  e.addEnumItem("lin", "");
  e.addEnumItem("log", "");
  e.set(0, "log");
  TaVoVarSizeAttr<double> dl(&m, "dl", "", false);
  // Setting index 1 of an empty list makes it two long; index 0 then reads as 0.
  dl.set(1, 3.5);
  TaVoVarSizeAttr<TaVo::Enumerate> el(&m, "el", "", false);
  el.addEnumItem("a", "");
  el.addEnumItem("b", "");
  el.set(0, 1);
  el.set(1, 0);
  TaVoVarSizeAttr<int> empty(&m, "empty", "", false);

  check(b, "long", {{A_LONG, 1, nullptr}});
  check(i, "long", {{A_LONG, -7, nullptr}});
  check(f, "float32", {{A_FLOAT, 0.5, nullptr}});
  check(d, "float64", {{A_FLOAT, 2.25, nullptr}});
  check(s, "symbol", {{A_SYM, 0, "text"}});
  check(u, "long", {{A_LONG, 4000000000.0, nullptr}});
  check(e, "long", {{A_LONG, 1, nullptr}});
  check(dl, "float64", {{A_FLOAT, 0, nullptr}, {A_FLOAT, 3.5, nullptr}});
  // A list of enums is expected as item names, so indices 1, 0 become "b", "a", while the single
  // enum above gives its index as a long.
  check(el, "atom", {{A_SYM, 0, "b"}, {A_SYM, 0, "a"}});
  check(empty, "long", {});
}

} // namespace
