// pattr state (getvalueof, setvalueof) and the preset object.
#include <gtest/gtest.h>

#include <vector>

#include "maxapi_layer.h"
#include "maxapi_host_state.h"
#include "qtest_class.h"
#include "testing/layer.h"
#include "quenormax/preset.h"

using namespace quenormax;

namespace {

// Gives each test a fresh qtest.full with known state, which reads as "5 0.1 fast 1.5 -2 w" in the
// state list.
class PresetTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    qtest_setup();
    full = make("qtest.full");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null x.
    ASSERT_NE(full, nullptr);
    x = reinterpret_cast<t_qtest *>(full);
    x->count = 5;
    // 0.1 has no exact binary form, so a pass through single precision leaves a trace the tests
    // can check.
    x->gain = 0.1;
    x->mode = gensym("fast");
    x->pair[0] = 1.5;
    x->pair[1] = -2;
    x->weird = gensym("w");
    // Drops whatever set-up printed, so the tests see only their own console lines.
    maxapi_host::clear_console();
  }

  t_object *full = nullptr;
  // The same object as full under its struct type: writing a field here changes the object
  // directly.
  t_qtest *x = nullptr;
};

} // namespace

TEST_F(PresetTest, GetvalueofGivesTheStateList)
{
  // A zero count and null pointer ask the callee to allocate. The caller then frees the array with
  // sysmem_freeptr.
  long ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_getvalueof(full, &ac, &av), MAX_ERR_NONE);
  // One atom each for count, gain, mode and weird, plus two for pair.
  ASSERT_EQ(ac, 6);
  EXPECT_EQ(maxapi_host::atoms_text(ac, av), "5 0.1 fast 1.5 -2 w");
  // The state atom carries 0.1 rounded to single precision, about 0.1000000015, although the text
  // form above still prints 0.1.
  EXPECT_EQ(av[1].a_w.w_float, static_cast<double>(0.1f));
  EXPECT_EQ(GetStateAtomCount(full), 6);

  // Back into another object, and the count check.
  t_object *other = maxapi_host::create("qtest.full");
  EXPECT_EQ(object_setvalueof(other, ac, av), MAX_ERR_NONE);
  t_qtest *o = reinterpret_cast<t_qtest *>(other);
  EXPECT_EQ(o->count, 5);
  // The rounding survives the trip back: a double attribute is restored only to single precision.
  EXPECT_EQ(o->gain, static_cast<double>(0.1f));
  EXPECT_EQ(o->mode, gensym("fast"));
  EXPECT_EQ(o->pair[1], -2);
  EXPECT_EQ(o->weird, gensym("w"));
  // A marker that differs from the 5 in av[0]. Had the refused call written even its first atom,
  // count would read 5.
  o->count = 1;
  EXPECT_EQ(object_setvalueof(other, 2, av), MAX_ERR_GENERIC);
  EXPECT_EQ(o->count, 1);
  EXPECT_TRUE(qtest_has_line(qtest_take_console(),
                             "setvalueof error (received 2 atoms. 6 atoms were expected)"));
  sysmem_freeptr(av);
  maxapi_host::destroy(other);
}

TEST_F(PresetTest, SetvalueofWithTheWrongCount)
{
  t_object *simple = maxapi_host::create("qtest.simple");
  t_atom two[2];
  atom_setfloat(&two[0], 1);
  atom_setsym(&two[1], gensym("slow"));
  EXPECT_EQ(quenormax_setvalueof(simple, 1, two), MAX_ERR_GENERIC);
  EXPECT_TRUE(qtest_has_line(qtest_take_console(),
                             "setvalueof error (received 1 atoms. 2 atoms were expected)"));
  // An empty list returns success before the count check, so it prints no error.
  EXPECT_EQ(quenormax_setvalueof(simple, 0, two), MAX_ERR_NONE); // nothing to do
  t_atom three[3];
  for (t_atom &a : three)
    atom_setlong(&a, 1);
  EXPECT_EQ(quenormax_setvalueof(full, 3, three), MAX_ERR_GENERIC);
  EXPECT_TRUE(qtest_has_line(qtest_take_console(),
                             "setvalueof error (received 3 atoms. 6 atoms were expected)"));
  // A count beyond 16 bits is taken whole: 65538 atoms are not 2.
  std::vector<t_atom> many(65538, two[0]);
  // 65538 is 65536 + 2, so a count cut to 16 bits would equal the 2 atoms this object expects and
  // pass the check. The outcome is read from the console.
  quenormax_recallpreset(simple, gensym("recallpreset"), static_cast<long>(many.size()),
                         many.data());
  EXPECT_TRUE(qtest_has_line(qtest_take_console(),
                             "setvalueof error (received 65538 atoms. 2 atoms were expected)"));
  maxapi_host::destroy(simple);
}

TEST_F(PresetTest, CallerArrayIsCheckedForSize)
{
  std::vector<t_atom> small(3);
  long ac = static_cast<long>(small.size());
  // A non-null pointer offers the caller's own memory, with ac as its capacity in atoms.
  t_atom *av = small.data();
  EXPECT_EQ(quenormax_getvalueof(full, &ac, &av), MAX_ERR_GENERIC);
  // On failure the caller's pointer is left as it was, not swapped for a new block.
  EXPECT_EQ(av, small.data());
  EXPECT_TRUE(
      qtest_has_line(qtest_take_console(), "quenormax_getvalueof : 3 atoms passed in, 6 needed"));

  std::vector<t_atom> room(8);
  ac = static_cast<long>(room.size());
  av = room.data();
  EXPECT_EQ(quenormax_getvalueof(full, &ac, &av), MAX_ERR_NONE);
  // ac keeps the capacity of 8, not the 6 atoms written, so only the first 6 entries are read
  // below.
  EXPECT_EQ(ac, 8);
  EXPECT_EQ(maxapi_host::atoms_text(6, room.data()), "5 0.1 fast 1.5 -2 w");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "quenormax_getvalueof : memory passed in"));

  // A null count pointer is refused with an error code of its own.
  EXPECT_EQ(quenormax_getvalueof(full, nullptr, &av), MAX_ERR_INVALID_PTR);
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "quenormax_getvalueof : there is a problem"));
}

TEST_F(PresetTest, PresetStoresAndRecalls)
{
  // Without a preset object nothing is stored and nothing reported.
  maxapi_host::send(full, 0, "preset");
  EXPECT_TRUE(qtest_take_console().empty());

  t_object *simple = maxapi_host::create("qtest.simple", "@gain 2 @mode fast");
  t_object *presets = maxapi_host::preset_store({full, simple});
  ASSERT_NE(presets, nullptr);
  long ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(binbuf_getatoms(presets, &ac, &av), MAX_ERR_NONE);
  // Each record is the object, its class name, "recallpreset", the state and a semicolon. For full
  // that is 3 + 6 atoms, for simple 3 + 2, each followed by one semicolon.
  ASSERT_EQ(ac, 9 + 1 + 5 + 1);
  EXPECT_EQ(atom_getobj(&av[0]), full);
  EXPECT_EQ(atom_getsym(&av[1]), gensym("qtest.full"));
  EXPECT_EQ(atom_getsym(&av[2]), gensym("recallpreset"));
  EXPECT_EQ(maxapi_host::atoms_text(6, av + 3), "5 0.1 fast 1.5 -2 w");
  EXPECT_EQ(av[9].a_type, A_SEMI);

  // Spoils some of the stored values, so the checks after the recall can pass only if it wrote
  // them back.
  x->count = 0;
  x->mode = gensym("slow");
  x->pair[0] = 0;
  reinterpret_cast<t_qtest *>(simple)->gain = 0;
  // The result counts the objects recalled, here full and simple.
  EXPECT_EQ(maxapi_host::preset_recall(presets), 2);
  EXPECT_EQ(x->count, 5);
  EXPECT_EQ(x->mode, gensym("fast"));
  EXPECT_EQ(x->pair[0], 1.5);
  EXPECT_EQ(reinterpret_cast<t_qtest *>(simple)->gain, 2);
  EXPECT_TRUE(qtest_take_console().empty());
  object_free(presets);
  maxapi_host::destroy(simple);
}

TEST(PresetEmpty, ObjectWithoutStorableAttributes)
{
  // A class with no attribute at all.
  static t_class *c = [] {
    t_class *k = class_new("qtest.noattr", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    // The cast goes through void (*)(void), the generic function type, which keeps compilers from
    // warning about mismatched signatures.
    class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(quenormax_preset)),
                    "preset", 0);
    class_register(CLASS_NOBOX, k);
    return k;
  }();
  t_object *o = reinterpret_cast<t_object *>(object_alloc(c));
  maxapi_host::clear_console();
  t_object *presets = maxapi_host::preset_store({o});
  long ac = 0;
  t_atom *av = nullptr;
  binbuf_getatoms(presets, &ac, &av);
  // Nothing at all is stored for such an object, not even a header or a closing semicolon.
  EXPECT_EQ(ac, 0);
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "error in quenormax_preset"));
  object_free(presets);
  object_free(o);
}

namespace {

struct t_ab {
  // Must stay the first member: the object is handled through a t_object pointer to its start.
  t_object ob;
  double a[2];
  t_symbol *b;
};

} // namespace

TEST(PresetAb, StateListOfTwoFloatsAndASymbol)
{
  // The static initialiser runs once per process, so repeating the test does not register the
  // class again.
  static t_class *c = [] {
    t_class *k = class_new("qtest.ab", nullptr, nullptr, sizeof(t_ab), nullptr, 0);
    // The attributes are declared in the order the state list is checked in below: two atoms for
    // a, then one for b.
    CLASS_ATTR_DOUBLE_ARRAY(k, "a", 0, t_ab, a, 2);
    CLASS_ATTR_SYM(k, "b", 0, t_ab, b);
    class_register(CLASS_NOBOX, k);
    return k;
  }();
  t_ab *x = static_cast<t_ab *>(object_alloc(c));
  x->a[0] = 0.1;
  x->a[1] = 2;
  x->b = gensym("bee");
  long ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(quenormax_getvalueof(&x->ob, &ac, &av), MAX_ERR_NONE);
  ASSERT_EQ(ac, 3);
  EXPECT_EQ(av[0].a_w.w_float, static_cast<double>(0.1f));
  EXPECT_EQ(av[1].a_w.w_float, 2);
  EXPECT_EQ(av[2].a_w.w_sym, gensym("bee"));
  maxapi_host::clear_console();
  // Two atoms would fill a exactly, but the count must match the whole state of three, so a
  // partial list is refused.
  EXPECT_EQ(quenormax_setvalueof(&x->ob, 2, av), MAX_ERR_GENERIC);
  EXPECT_TRUE(qtest_has_line(qtest_take_console(),
                             "setvalueof error (received 2 atoms. 3 atoms were expected)"));
  sysmem_freeptr(av);
  object_free(x);
}
