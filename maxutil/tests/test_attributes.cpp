// Attribute introspection, dump, post and reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtest_class.h"
#include "testing/layer.h"
#include "quenormax/attrdump.h"
#include "quenormax/attributes.h"
#include "quenormax/handlers.h"

using namespace quenormax;

namespace {

// Every test starts with two fresh objects, simple with gain and mode set by its creation
// arguments and full made without arguments. Tests drive them by calling the library directly or
// by sending text messages, then read results from the object's struct, the captured outlet
// messages or the captured console. Taking a capture empties it, so each check sees just what came
// since the last take.
class AttrTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    qtest_setup();
    simple = make("qtest.simple", "@gain 0.5 @mode fast");
    full = make("qtest.full");
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on to use a
    // null object.
    ASSERT_NE(simple, nullptr);
    ASSERT_NE(full, nullptr);
    // Counts are checked exactly later, such as one outlet message or an empty console, so
    // anything left over from setup has to go first.
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
  }
  // Writes through this pointer bypass the attribute setters, which lets a test plant values
  // directly. The cast holds only because full is a qtest.full object laid out as a t_qtest.
  t_qtest *Full() { return reinterpret_cast<t_qtest *>(full); }

  t_object *simple = nullptr;
  t_object *full = nullptr;
};

} // namespace

namespace {

// Succeeds with zero atoms and leaves the atom pointer alone: an attribute that exists but has no
// value.
t_max_err EmptyGet(t_object *, t_object *, long *ac, t_atom **)
{
  *ac = 0;
  return MAX_ERR_NONE;
}

// Accepts a value and drops it, so an attribute built on it can be set but stores nothing.
t_max_err EmptySet(t_object *, t_object *, long, t_atom *)
{
  return MAX_ERR_NONE;
}

// A value of 40000 longs.
t_max_err HugeGet(t_object *, t_object *, long *ac, t_atom **av)
{
  char alloc = 0;
  if (atom_alloc_array(40000, ac, av, &alloc) != MAX_ERR_NONE)
    return MAX_ERR_OUT_OF_MEM;
  *ac = 40000;
  // Each atom holds its own index, so the last atom of a clipped dump tells where it was cut.
  for (long i = 0; i < 40000; i++)
    atom_setlong(&(*av)[i], i);
  return MAX_ERR_NONE;
}

} // namespace

TEST_F(AttrTest, StorableAttributesAndNames)
{
  // Both lists are alphabetical. The hidden and secret attributes of full, seen in the next test,
  // are not among the storable ones, and the name with a quote in it is kept as it is.
  EXPECT_EQ(GetStorableAttributeNames(simple), (std::vector<std::string>{"gain", "mode"}));
  EXPECT_EQ(GetStorableAttributeNames(full),
            (std::vector<std::string>{"count", "gain", "mode", "pair", "say\"what"}));
  std::vector<std::string> names;
  GetAttributeNames(full, names, 2);
  // The size is asserted before the two index reads, which would run out of bounds on a shorter
  // list. This listing is not alphabetical: mode stands before gain.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "mode");
  EXPECT_EQ(names[1], "gain");
  EXPECT_TRUE(IsBoxAttribute("varname"));
  EXPECT_TRUE(IsParameterAttribute("_parameter_longname"));
  EXPECT_FALSE(IsBoxAttribute("gain"));
  EXPECT_EQ(GetNumberOfAtomsNeededToStoreAttribute(full, "pair"), 2);
  // An unknown name gives 0 atoms instead of an error value; the failure shows only on the
  // console, under the function's own name.
  EXPECT_EQ(GetNumberOfAtomsNeededToStoreAttribute(full, "nosuch"), 0);
  EXPECT_TRUE(qtest_has_line(
      qtest_take_console(),
      "GetNumberOfAtomsNeededToStoreAttribute : MAX_ERR_GENERIC in object_attr_getvalueof "
      "(nosuch)"));
  // These totals depend on the attributes registered for the test class, so adding one there
  // changes 12, and 7 too if it is visible.
  EXPECT_EQ(GetAttributeCount(full), 12);
  EXPECT_EQ(CountVisibleAttributes(full), 7);
}

TEST_F(AttrTest, PropertiesOfOneAttribute)
{
  MaxAttribute gain(full, "gain");
  MaxAttribute mode(full, "mode");
  MaxAttribute count(full, "count");
  // Wrapping a name the object lacks is allowed; IsNull is how a caller finds out.
  MaxAttribute none(full, "nosuch");
  ASSERT_FALSE(gain.IsNull());
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(gain.GetName(), "gain");
  EXPECT_EQ(gain.GetTypeName(), "float");
  EXPECT_EQ(mode.GetTypeName(), "symbol");
  EXPECT_EQ(count.GetTypeName(), "int");
  // The attribute is added to this one object, not to its class, so other tests keep their counts.
  // The getter and setter are cast by way of void (*)(void), the generic function type that GCC's
  // cast warning accepts. Of the float types, float32 has no type name here and reads as unknown,
  // while gain, a double in the struct, reads as float.
  object_addattr(
      full, attribute_new("single", gensym("float32"), 0,
                          reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(EmptyGet)),
                          reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(EmptySet))));
  EXPECT_EQ(MaxAttribute(full, "single").GetTypeName(), "unknown");
  EXPECT_EQ(gain.GetLabel(), "Gain \"linear\"");
  // The argument is the text returned when the property is absent. Gain has a default, so "x" is
  // not used, but it has no units, so GetUnits below returns its "none".
  EXPECT_EQ(gain.GetDefault("x"), "0.25");
  EXPECT_EQ(count.GetDefault("x"), "7");
  EXPECT_EQ(mode.GetDefault("x"), "slow");
  EXPECT_EQ(gain.GetUnits("none"), "none");
  EXPECT_TRUE(gain.HasDefault());
  EXPECT_FALSE(gain.HasUnits());
  EXPECT_EQ(gain.GetOrder(), 2);
  EXPECT_EQ(count.GetOrder(), 0);
  // Having a default and being resettable are separate: count has the default 7 and still refuses
  // a reset.
  EXPECT_FALSE(count.CanBeReset());
  EXPECT_TRUE(gain.CanBeReset());
  EXPECT_TRUE(MaxAttribute(full, "hidden").IsInvisible());
  EXPECT_TRUE(MaxAttribute(full, "secret").IsUserGetOpaque());
  std::vector<std::string> choices;
  mode.GetEnumChoices(choices, "d");
  EXPECT_EQ(choices, (std::vector<std::string>{"fast", "slow"}));
  // The vector still holds fast and slow from the call before. It is replaced, not appended to,
  // and an attribute without choices yields just the fallback "d".
  gain.GetEnumChoices(choices, "d");
  EXPECT_EQ(choices, (std::vector<std::string>{"d"}));
  // Ordered attributes first, in order, the others after them.
  EXPECT_EQ(CompareAttributeOrder(mode.GetAttributeObject(), gain.GetAttributeObject()), -1);
  // Gain has order 2 and count has order 0, yet gain comes first: 0 means no order, not the lowest
  // one.
  EXPECT_EQ(CompareAttributeOrder(gain.GetAttributeObject(), count.GetAttributeObject()), -1);
  EXPECT_EQ(CompareAttributeOrder(count.GetAttributeObject(), mode.GetAttributeObject()), 1);
  // An attribute must compare equal to itself, or a sort using this comparison would have no
  // consistent order.
  EXPECT_EQ(CompareAttributeOrder(count.GetAttributeObject(), count.GetAttributeObject()), 0);
  // None of the queries above may post anything, including those for absent names and properties.
  EXPECT_TRUE(qtest_take_console().empty());
}

TEST_F(AttrTest, FloatPropertyTextHasTwoDecimals)
{
  EXPECT_EQ(MaxAttribute(full, "gain").GetMaxValue(""), "3.00");
  EXPECT_EQ(MaxAttribute(full, "pair").GetLabel(), "0.50");
  // Two decimals where they hold the value, every digit it needs elsewhere;
  // on an attribute of this object alone.
  object_addattr(
      full, attribute_new("digits", gensym("float64"), 0,
                          reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(EmptyGet)),
                          reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(EmptySet))));
  // Two decimals would turn 0.001 into 0.00, so its digits are kept, while -1.5 loses nothing as
  // -1.50. The last row shows the value passing through a 32-bit float: near 123456789 those are 8
  // apart, and the nearest is 123456792.
  const struct {
    const char *property, *value, *text;
  } numbers[] = {{"minvalue", "0.001", "0.001"},
                 {"maxvalue", "1e-7", "1e-07"},
                 {"minvalue", "-1.5", "-1.50"},
                 {"maxvalue", "123456789", "123456792.00"}};
  MaxAttribute digits(full, "digits");
  for (const auto &n : numbers) {
    ASSERT_EQ(object_attr_addattr_parse(full, "digits", n.property, gensym("float64"), 0, n.value),
              MAX_ERR_NONE);
    // Rows reuse the same two properties, so each one is read back before a later row overwrites
    // it. An "x" in the result would mean that the property was not stored.
    const bool min = std::string(n.property) == "minvalue";
    EXPECT_EQ(min ? digits.GetMinValue("x") : digits.GetMaxValue("x"), n.text) << n.value;
  }
}

TEST_F(AttrTest, DumpSendsOneList)
{
  // No arguments means all storable attributes.
  quenormax_dump(simple, gensym("dump"), 0, nullptr);
  auto msgs = qtest_take_outlet(simple, 1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].selector, gensym("list"));
  // Every attribute ends with a comma, the last one included. Two attributes of one value each
  // therefore take 2 * (name + value + comma) = 6 atoms, with commas at index 2 and 5.
  EXPECT_EQ(maxapi_host::atoms_text(static_cast<long>(msgs[0].atoms.size()), msgs[0].atoms.data()),
            "gain 0.5 , mode fast ,");
  ASSERT_EQ(msgs[0].atoms.size(), 6u);
  EXPECT_EQ(msgs[0].atoms[1].a_type, A_FLOAT);
  for (size_t i : {size_t(2), size_t(5)}) {
    EXPECT_EQ(msgs[0].atoms[i].a_type, A_SYM) << i; // the comma is a symbol, not a separator
    EXPECT_EQ(msgs[0].atoms[i].a_w.w_sym, gensym(",")) << i;
  }

  // A long beyond 32 bits is dumped as its low 32 bits.
  Full()->count = (t_atom_long(1) << 33) + 1;
  // The planted count has bits 33 and 0 set; cutting it to 32 bits leaves 1. The quotes and the
  // backslash in the last value go out without escapes.
  quenormax_dump(full, gensym("dump"), 0, nullptr);
  msgs = qtest_take_outlet(full, 1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(maxapi_host::atoms_text(static_cast<long>(msgs[0].atoms.size()), msgs[0].atoms.data()),
            "count 1 , gain 0.5 , mode slow , pair 0 0 , say\"what a \"quoted\" \\ value ,");

  t_atom a[2];
  atom_setsym(&a[0], gensym("mode"));
  atom_setsym(&a[1], gensym("gain"));
  // With names given, only the first one counts: mode and gain go in, and a single message for
  // mode comes out, without the closing comma of a full dump.
  quenormax_dump(simple, gensym("dump"), 2, a);
  msgs = qtest_take_outlet(simple, 1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(maxapi_host::message_text(msgs[0]), "mode fast");

  atom_setlong(&a[0], 3);
  // A number where a name belongs is refused. Nothing leaves the outlet, and the console repeats
  // the message with its argument.
  quenormax_dump(simple, gensym("dump"), 1, a);
  EXPECT_TRUE(qtest_take_outlet(simple, 1).empty());
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "invalid message : dump 3 "));
}

TEST_F(AttrTest, DumpWithoutStorableAttributesIsAnEmptyList)
{
  // The static runs the lambda once per process, so repeating the test reuses the class instead of
  // registering it again.
  static t_class *c = [] {
    t_class *k = class_new("qtest.attrless", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(CLASS_NOBOX, k);
    return k;
  }();
  t_object *bare = reinterpret_cast<t_object *>(object_alloc(c));
  // The attributes are read from bare but sent through the outlet of simple, where the test can
  // capture them. With nothing to dump, one list of zero atoms is still sent.
  DumpAllAttributes(bare, FindDumpOutlet(simple));
  auto msgs = qtest_take_outlet(simple, 1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].selector, gensym("list"));
  EXPECT_TRUE(msgs[0].atoms.empty());
  // This object was allocated here and not through make, so the test frees it.
  object_free(bare);
}

TEST_F(AttrTest, AnAttributeWithoutValueSuppressesTheDump)
{
  object_addattr(
      simple, attribute_new("empty", gensym("long"), 0,
                            reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(EmptyGet)),
                            reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(EmptySet))));
  maxapi_host::send(simple, 0, "dump");
  EXPECT_TRUE(qtest_take_outlet(simple, 1).empty());
  // Gain and mode take 3 atoms each, and the empty attribute is counted for its name and comma,
  // which makes 8. Only the 6 of gain and mode get written, and the mismatch drops the whole list
  // instead of sending a partial one.
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "8 atoms allocated but 6 atoms dumped"));
}

TEST_F(AttrTest, DumpsLongerThanOneMessageAreRefused)
{
  object_addattr(
      simple, attribute_new("huge", gensym("long"), 0,
                            reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(HugeGet)),
                            reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(EmptySet))));
  maxapi_host::send(simple, 0, "dump");
  EXPECT_TRUE(qtest_take_outlet(simple, 1).empty());
  // 6 atoms for gain and mode, plus 40000 values, a name and a comma for huge, make 40008. A full
  // dump over the limit is refused as a whole, since a cut could fall inside any attribute.
  EXPECT_TRUE(
      qtest_has_line(qtest_take_console(),
                     "40008 atoms to dump, more than the 32767 of one message; nothing sent"));
  // A single attribute is clipped instead of refused. The 32767 atoms kept start at value 0, so
  // the last one holds 32766.
  maxapi_host::send(simple, 0, "dump huge");
  auto msgs = qtest_take_outlet(simple, 1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].atoms.size(), 32767u);
  EXPECT_EQ(atom_getlong(&msgs[0].atoms.back()), 32766);
  EXPECT_TRUE(qtest_has_line(qtest_take_console(),
                             "DumpAttribute : 40000 atoms clipped to 32767 (largest message)"));
}

TEST_F(AttrTest, DumpOfAnObjectWithoutDumpOutlet)
{
  t_object *bare = reinterpret_cast<t_object *>(object_alloc(qtest_class(false)));
  quenormax_dump(bare, gensym("dump"), 0, nullptr);
  quenormax_dumpoutlet_bang(bare);
  std::vector<QLine> lines = qtest_take_console();
  // Both calls must notice the missing outlet, post one line and return.
  ASSERT_EQ(lines.size(), 2u) << qtest_console_text(lines);
  EXPECT_EQ(lines[0].text, "no dump outlet");
  EXPECT_EQ(lines[1].text, "no dump outlet");
  object_free(bare);
}

TEST_F(AttrTest, PostAttributes)
{
  // Without a name, a line with the count comes first, then one line for each attribute.
  maxapi_host::send(simple, 0, "postattributes");
  std::vector<QLine> lines = qtest_take_console();
  ASSERT_EQ(lines.size(), 3u) << qtest_console_text(lines);
  EXPECT_EQ(lines[0].text, "found 2 attributes");
  EXPECT_EQ(lines[1].text, "gain : 0.5 ");
  EXPECT_EQ(lines[2].text, "mode : fast ");

  maxapi_host::send(simple, 0, "postattributes mode");
  // Naming one attribute drops the count line. The at() call throws on an empty list, which gtest
  // reports as a failure instead of reading out of bounds.
  EXPECT_EQ(qtest_take_console().at(0).text, "mode : fast ");
  // Two names are refused here, whereas dump takes the first and ignores the second.
  maxapi_host::send(simple, 0, "postattributes mode gain");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "invalid message : postattributes mode gain "));
  maxapi_host::send(simple, 0, "postattributes nosuch");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "no attribute nosuch"));
}

TEST_F(AttrTest, ResetRestoresDefaultsAndSkipsDontReset)
{
  // All three values differ from their defaults, so a reset that does or does not happen is
  // visible in each.
  Full()->count = 3;
  Full()->gain = 0.9;
  Full()->mode = gensym("fast");
  maxapi_host::send(full, 0, "reset");
  EXPECT_EQ(Full()->gain, 0.25);
  EXPECT_EQ(Full()->mode, gensym("slow"));
  // The default of count is 7; staying at 3 shows that a full reset passes over it.
  EXPECT_EQ(Full()->count, 3);
  // "pair" has no default: no warning for the whole reset.
  EXPECT_TRUE(qtest_take_console().empty());

  // Asking for pair by name turns the silent skip of a full reset into a warning.
  maxapi_host::send(full, 0, "reset pair");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "attribute pair doesnt have a default value"));
  // Naming count does not lift its protection. Only the direct call below, with both flags true,
  // brings back the default 7.
  maxapi_host::send(full, 0, "reset count");
  EXPECT_EQ(Full()->count, 3);
  ResetAttributeToDefault(full, "count", true, true);
  EXPECT_EQ(Full()->count, 7);
  maxapi_host::send(full, 0, "reset 1");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "invalid message : reset 1 "));
}

TEST_F(AttrTest, SetAttributeHelpers)
{
  SetAttributeLong(full, gensym("count"), 11);
  EXPECT_EQ(Full()->count, 11);
  SetAttributeFloat(full, gensym("gain"), 0.1f);
  EXPECT_EQ(Full()->gain, static_cast<double>(0.1f));
  // The double 0.1 arrives as 0.1f widened, about 0.1000000015, so this setter goes through single
  // precision although the attribute is a double.
  SetAttributeFloatValue(full, gensym("gain"), 0.1);
  EXPECT_EQ(Full()->gain, static_cast<double>(0.1f));
  t_atom a[2];
  atom_setfloat(&a[0], 1.5);
  atom_setfloat(&a[1], 2.5);
  SetAttributeValues(full, gensym("pair"), 2, a);
  // Looking at the second element shows that both atoms were passed on, not just the first.
  EXPECT_EQ(Full()->pair[1], 2.5);
}
