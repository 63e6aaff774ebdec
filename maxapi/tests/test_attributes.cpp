// Attributes by offset and by accessor, instance attributes, properties and
// "@" creation arguments.
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The object under test; its fields are the storage behind the attributes, so tests can compare a
// field with what the attribute calls return. "l", "alias" and "hidden" all use `l`, and "d" and
// "instoff" both use `d`.
struct Holder {
  t_object ob;
  long l;
  double d;
  float f;
  t_symbol *s;
  char c;
  t_atom_long arr[4];
  // Number of entries of `arr` in use, 0 to 4, kept by the "arr" attribute.
  long arrcount;
  double fixed[3];
  t_atom a;
  double clipped;
  long custom_store;
  // True only while holder_new processes the "@" arguments; custom_set counts its calls during
  // that time in set_in_new.
  bool in_new;
  long set_in_new;
  void *dumpout;
};

t_class *holder_class;
std::vector<std::string> accessor_log;

// Returns two atoms, the stored value and its double (6 gives "6 12"). atom_alloc_array uses the
// caller's array if it is large enough and otherwise allocates one, and the log records which of
// the two happened.
t_max_err custom_get(Holder *x, t_object *, long *ac, t_atom **av)
{
  char alloc;
  if (atom_alloc_array(2, ac, av, &alloc))
    return MAX_ERR_OUT_OF_MEM;
  accessor_log.push_back(alloc ? "get allocated" : "get reused");
  atom_setlong(*av, x->custom_store);
  atom_setlong(*av + 1, x->custom_store * 2);
  *ac = 2;
  return MAX_ERR_NONE;
}

// Logs each call, even one without values, which leaves the store as it was.
t_max_err custom_set(Holder *x, t_object *, long ac, t_atom *av)
{
  accessor_log.push_back("set " + maxapi_host::atoms_text(ac, av));
  if (ac)
    x->custom_store = (long)atom_getlong(av);
  if (x->in_new)
    ++x->set_in_new;
  return MAX_ERR_NONE;
}

void *holder_new(t_symbol *, long ac, t_atom *av)
{
  Holder *x = static_cast<Holder *>(object_alloc(holder_class));
  x->dumpout = outlet_new(x, nullptr);
  // Under this name the outlet is found by the "get" messages, which send their answer through it.
  object_obex_store(x, gensym("dumpout"), static_cast<t_object *>(x->dumpout));
  // Both instance attributes are added before attr_args_process, so that "@inst" in the creation
  // arguments finds its target.
  object_addattr(x, attribute_new("inst", gensym("long"), 0, nullptr, nullptr));
  object_addattr(
      x, attr_offset_new("instoff", gensym("float64"), 0, nullptr, nullptr, calcoffset(Holder, d)));
  x->in_new = true;
  attr_args_process(x, (short)ac, av);
  x->in_new = false;
  return x;
}

class Attributes : public ::testing::Test {
protected:
  // Registers the class once for all tests here. The order of the declarations matters: a test
  // expects the attribute names back in it.
  static void SetUpTestSuite()
  {
    t_class *c =
        class_new("attrtest", (method)holder_new, nullptr, sizeof(Holder), nullptr, A_GIMME, 0);
    CLASS_ATTR_LONG(c, "l", 0, Holder, l);
    CLASS_ATTR_LONG(c, "alias", 0, Holder, l);
    CLASS_ATTR_DOUBLE(c, "d", 0, Holder, d);
    CLASS_ATTR_FLOAT(c, "f", 0, Holder, f);
    CLASS_ATTR_SYM(c, "s", 0, Holder, s);
    CLASS_ATTR_CHAR(c, "c", 0, Holder, c);
    // Unlike "fixed", this one has a variable length: arrcount holds the length and 4 is the
    // limit.
    CLASS_ATTR_ATOM_LONG_VARSIZE(c, "arr", 0, Holder, arr, arrcount, 4);
    CLASS_ATTR_DOUBLE_ARRAY(c, "fixed", 0, Holder, fixed, 3);
    CLASS_ATTR_ATOM(c, "a", 0, Holder, a);
    CLASS_ATTR_DOUBLE(c, "clipped", 0, Holder, clipped);
    CLASS_ATTR_FILTER_CLIP(c, "clipped", 0, 10);
    CLASS_ATTR_LONG(c, "custom", 0, Holder, custom_store);
    CLASS_ATTR_ACCESSORS(c, "custom", custom_get, custom_set);
    // Flagged against setting by the user only; it writes to `l`, so a set that gets through shows
    // there.
    CLASS_ATTR_LONG(c, "hidden", ATTR_SET_OPAQUE_USER, Holder, l);

    CLASS_ATTR_STYLE_LABEL(c, "l", 0, "onoff", "Level Label");
    CLASS_ATTR_SAVE(c, "l", 0);
    CLASS_ATTR_ORDER(c, "l", 0, "3");
    CLASS_ATTR_CATEGORY(c, "l", 0, "Behaviour");
    CLASS_ATTR_DEFAULT(c, "l", 0, "1");
    CLASS_ATTR_MIN(c, "l", 0, "0");
    CLASS_ATTR_MAX(c, "l", 0, "100");
    CLASS_ATTR_INVISIBLE(c, "d", 0);
    CLASS_ATTR_DONTRESET(c, "d", 0);
    CLASS_ATTR_ENUMINDEX(c, "c", 0, "zero one \"two words\"");
    // The property of "f" is built from a format and a C value instead of parsed text, so its
    // label is the number 0.5.
    CLASS_ATTR_ATTR_FORMAT(c, "f", "label", gensym("float64"), 0, "d", 0.5);
    class_register(CLASS_BOX, c);
    holder_class = c;
  }
  // Clears what an earlier test left in the log, the console and the outlet record before it makes
  // a fresh object.
  void SetUp() override
  {
    accessor_log.clear();
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
    x = maxapi_host::create("attrtest");
    ASSERT_NE(x, nullptr);
    h = reinterpret_cast<Holder *>(x);
  }
  void TearDown() override { maxapi_host::destroy(x); }

  // Reads an attribute as text. The null array makes the getter allocate, so it is freed here once
  // the text has been made.
  std::string get(t_object *o, const char *name, t_max_err *err_out = nullptr)
  {
    long ac = 0;
    t_atom *av = nullptr;
    t_max_err err = object_attr_getvalueof(o, gensym(name), &ac, &av);
    if (err_out)
      *err_out = err;
    std::string text = maxapi_host::atoms_text(ac, av);
    sysmem_freeptr(av);
    return text;
  }
  t_max_err set(t_object *o, const char *name, const char *values)
  {
    return object_attr_setparse(o, gensym(name), values);
  }

  t_object *x = nullptr;
  Holder *h = nullptr;
};

struct Value_case {
  const char *attr;
  const char *set;
  const char *get;
};

// The rows run in order on one object, so some expect what an earlier row left: "l" set to nothing
// still reads 2.
TEST_F(Attributes, OffsetAttributesStoreByType)
{
  // Out of range values are clipped, not wrapped: 300 in "c" gives 255, not 44. Surplus values are
  // dropped, and "7 8" leaves the third entry of "fixed" at its initial 0. No values empty "arr"
  // and "inst" but leave "l" alone.
  const Value_case cases[] = {
      {"l", "5", "5"},
      {"l", "2.9", "2"},
      {"l", "", "2"}, // no value: unchanged
      {"d", "1.5", "1.5"},
      {"d", "3", "3"},
      {"f", "0.1", "0.1"},
      {"s", "foo", "foo"},
      {"c", "300", "255"},
      {"c", "7", "7"},
      {"arr", "1 2 3", "1 2 3"},
      {"arr", "1 2 3 4 5 6", "1 2 3 4"},
      {"arr", "9", "9"},
      {"arr", "", ""},
      {"fixed", "7 8", "7 8 0"},
      {"fixed", "1 2 3 4", "1 2 3"},
      {"a", "word", "word"},
      {"a", "2.5", "2.5"},
      {"clipped", "15", "10"},
      {"clipped", "-3", "0"},
      {"clipped", "4.5", "4.5"},
      {"inst", "4 5", "4 5"},
      {"inst", "", ""},
      {"instoff", "0.75", "0.75"},
  };
  for (const Value_case &c : cases) {
    SCOPED_TRACE(std::string(c.attr) + " <- '" + c.set + "'");
    // Setting reports success even when values were clipped or dropped.
    EXPECT_EQ(set(x, c.attr, c.set), MAX_ERR_NONE);
    t_max_err err;
    EXPECT_EQ(get(x, c.attr, &err), c.get);
    EXPECT_EQ(err, MAX_ERR_NONE);
  }
  // The last "arr" row set no values, so the count is back to 0.
  EXPECT_EQ(h->arrcount, 0);
  EXPECT_DOUBLE_EQ(h->d, 0.75); // "instoff" shares the storage of "d"
}

TEST_F(Attributes, SeveralAttributesOnOneStorage)
{
  object_attr_setlong(x, gensym("alias"), 9);
  EXPECT_EQ(h->l, 9);
  EXPECT_EQ(object_attr_getlong(x, gensym("l")), 9);
}

TEST_F(Attributes, TypedConveniences)
{
  double dv[3] = {1.25, 2.5, 3.75};
  EXPECT_EQ(object_attr_setdouble_array(x, gensym("fixed"), 3, dv), MAX_ERR_NONE);
  float fv[3] = {0};
  // Doubles are read back as floats; the call returns the number of values it got.
  EXPECT_EQ(object_attr_getfloat_array(x, gensym("fixed"), 3, fv), 3);
  EXPECT_FLOAT_EQ(fv[2], 3.75f);
  float in[2] = {4.5f, 5.5f};
  // Floats stored in integers lose their fraction, so 4.5 becomes 4. The read below asks for four
  // values and gets the two present.
  object_attr_setfloat_array(x, gensym("arr"), 2, in);
  t_atom_long lv[4];
  EXPECT_EQ(object_attr_getlong_array(x, gensym("arr"), 4, lv), 2);
  EXPECT_EQ(lv[0], 4);
  object_attr_setsym(x, gensym("s"), gensym("bar"));
  EXPECT_EQ(object_attr_getsym(x, gensym("s")), gensym("bar"));
  object_attr_setfloat(x, gensym("d"), 0.125);
  EXPECT_DOUBLE_EQ(object_attr_getfloat(x, gensym("d")), 0.125);
}

TEST_F(Attributes, CustomAccessors)
{
  EXPECT_EQ(set(x, "custom", "6"), MAX_ERR_NONE);
  EXPECT_EQ(h->custom_store, 6);
  EXPECT_EQ(get(x, "custom"), "6 12");
  // An array from the caller with room for four atoms: the getter must fill it in place, leaving
  // av unchanged, and lower ac to the two it wrote. It is on the stack, so it is not freed.
  t_atom room[4];
  t_atom *av = room;
  long ac = 4;
  EXPECT_EQ(object_attr_getvalueof(x, gensym("custom"), &ac, &av), MAX_ERR_NONE);
  EXPECT_EQ(av, room);
  EXPECT_EQ(ac, 2);
  // The first read passed a null array and the second this test's own, hence one allocation and
  // one reuse.
  EXPECT_EQ(accessor_log, (std::vector<std::string>{"set 6", "get allocated", "get reused"}));
}

TEST_F(Attributes, LookupsAreExactAndErrorsReported)
{
  // Names are case-sensitive, so "L" does not find "l".
  t_max_err err;
  get(x, "L", &err);
  EXPECT_EQ(err, MAX_ERR_GENERIC);
  EXPECT_EQ(object_attr_get(x, gensym("L")), nullptr);
  EXPECT_EQ(set(x, "nosuch", "1"), MAX_ERR_GENERIC);
  EXPECT_EQ(object_attr_get(x, gensym("inst")), object_attr_get(x, gensym("inst")));
  EXPECT_NE(object_attr_get(x, gensym("inst")), nullptr);
  // An instance attribute belongs to the one object and is not found through its class.
  EXPECT_EQ(class_attr_get(holder_class, gensym("inst")), nullptr);

  long n = 0;
  t_symbol **names = nullptr;
  ASSERT_EQ(object_attr_getnames(x, &n, &names), MAX_ERR_NONE);
  std::string all;
  for (long i = 0; i < n; ++i)
    all += std::string(names[i]->s_name) + " ";
  // Only the array is freed; the names in it are symbols, which Max keeps.
  sysmem_freeptr(names);
  // Class attributes come first in the order declared, then instance attributes in the order
  // added.
  EXPECT_EQ(all, "l alias d f s c arr fixed a clipped custom hidden inst instoff ");
}

TEST_F(Attributes, AttributeObjectsAndProperties)
{
  t_object *attr = static_cast<t_object *>(object_attr_get(x, gensym("l")));
  ASSERT_NE(attr, nullptr);
  // The attribute object can be read as a t_attr, which gives its name, type and flags directly.
  t_attr *e = reinterpret_cast<t_attr *>(attr);
  EXPECT_EQ(e->name, gensym("l"));
  EXPECT_EQ(e->type, gensym("long"));
  EXPECT_EQ(e->flags, 0);
  EXPECT_EQ(object_method(attr, gensym("getname")), gensym("l"));
  EXPECT_EQ(reinterpret_cast<t_attr *>(object_attr_get(x, gensym("hidden")))->flags,
            ATTR_SET_OPAQUE_USER);
  EXPECT_EQ(reinterpret_cast<t_attr *>(object_attr_get(x, gensym("arr")))->type,
            gensym("atom_long"));

  struct Property_case {
    const char *attr, *property, *text;
    short type;
  } cases[] = {
      {"l", "label", "Level Label", A_SYM},
      {"l", "style", "onoff", A_SYM},
      {"l", "save", "1", A_LONG},
      {"l", "order", "3", A_LONG},
      {"l", "category", "Behaviour", A_SYM},
      {"l", "default", "1", A_LONG},
      {"l", "min", "0", A_LONG},
      {"l", "max", "100", A_LONG},
      {"d", "invisible", "1", A_LONG},
      {"d", "dontreset", "1", A_LONG},
      {"c", "style", "enumindex", A_SYM},
      {"c", "enumvals", "zero one two words", A_SYM},
      {"f", "label", "0.5", A_FLOAT},
  };
  // Properties are themselves attributes of the attribute object, so the same getter reads them.
  // The type check tells a parsed number from a symbol with the same text.
  for (const Property_case &c : cases) {
    SCOPED_TRACE(std::string(c.attr) + "." + c.property);
    t_object *a = static_cast<t_object *>(object_attr_get(x, gensym(c.attr)));
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(a, gensym(c.property), &ac, &av), MAX_ERR_NONE);
    ASSERT_GT(ac, 0);
    EXPECT_EQ(maxapi_host::atoms_text(ac, av), c.text);
    EXPECT_EQ(av[0].a_type, c.type);
    sysmem_freeptr(av);
  }
  // A count of 3 with a null array must still lead to an allocation. Three atoms also show that
  // the quoted "two words" stayed one symbol, which the joined text above cannot.
  long ac = 3;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(object_attr_get(x, gensym("c")), gensym("enumvals"), &ac, &av),
            MAX_ERR_NONE);
  EXPECT_EQ(ac, 3);
  EXPECT_STREQ(atom_getsym(av + 2)->s_name, "two words");
  sysmem_freeptr(av);
  ac = 0;
  av = nullptr;
  EXPECT_EQ(object_attr_getvalueof(object_attr_get(x, gensym("s")), gensym("label"), &ac, &av),
            MAX_ERR_GENERIC);
  EXPECT_EQ(ac, 0);
}

TEST_F(Attributes, PropertiesOfInstanceAttributesAndAttributesOfAttributes)
{
  t_object *inst = static_cast<t_object *>(object_attr_get(x, gensym("inst")));
  EXPECT_EQ(object_attr_addattr_parse(x, "inst", "label", gensym("symbol"), 0, "Instance"),
            MAX_ERR_NONE);
  t_object *container = static_cast<t_object *>(object_attr_get(x, gensym("l"))); // any object will do as a value
  // Adds the property through the attribute object itself, where the call before named it by owner
  // and attribute. The "o" format stores an object pointer, which must come back unchanged.
  EXPECT_EQ(object_addattr_format(inst, "arguments", gensym("object"), 0, "o", container),
            MAX_ERR_NONE);
  EXPECT_EQ(object_attr_getobj(inst, gensym("arguments")), container);
  EXPECT_EQ(object_attr_getsym(inst, gensym("label")), gensym("Instance"));
}

TEST_F(Attributes, CreationArgumentsRunTheSettersInsideNew)
{
  // "7 x" stands before the first "@" and belongs to no attribute; each name then takes the values
  // up to the next "@".
  t_object *y =
      maxapi_host::create("attrtest", "7 x @l 3 @d 0.5 @arr 1 2 @custom 8 @inst 4 five @s");
  ASSERT_NE(y, nullptr);
  Holder *hy = reinterpret_cast<Holder *>(y);
  EXPECT_EQ(hy->l, 3);
  EXPECT_DOUBLE_EQ(hy->d, 0.5);
  EXPECT_EQ(hy->arrcount, 2);
  EXPECT_EQ(hy->custom_store, 8);
  // Only custom_set counts here, so 1 means that it ran once and before holder_new returned.
  EXPECT_EQ(hy->set_in_new, 1);
  EXPECT_EQ(get(y, "inst"), "4 five");
  EXPECT_EQ(hy->s, nullptr); // "@s" without values leaves it
  t_atom args[4];
  atom_setlong(args, 7);
  atom_setsym(args + 1, gensym("x"));
  atom_setsym(args + 2, gensym("@l"));
  atom_setlong(args + 3, 3);
  // The offset is the number of atoms before the first "@" name, here 2. With only the first two
  // atoms passed there is no such name, and the result is the whole count.
  EXPECT_EQ(attr_args_offset(4, args), 2);
  EXPECT_EQ(attr_args_offset(2, args), 2);
  maxapi_host::destroy(y);
  EXPECT_TRUE(maxapi_host::take_console().empty());
}

TEST_F(Attributes, AttributesAsMessages)
{
  maxapi_host::send(x, 0, "l 12");
  EXPECT_EQ(h->l, 12);
  maxapi_host::send(x, 0, "getl");
  // The answer to "getl" arrives through the dumpout outlet, with the attribute's name in front of
  // the value.
  auto out = maxapi_host::take_outlet_messages();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(maxapi_host::message_text(out[0]), "l 12");
  // A user cannot set an attribute flagged opaque for the user.
  maxapi_host::send(x, 0, "hidden 5");
  // "hidden" writes to `l`, so an unchanged 12 shows the message set nothing.
  EXPECT_EQ(h->l, 12);
  auto lines = maxapi_host::take_console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "doesn't understand \"hidden\"");
  // Code can.
  EXPECT_EQ(object_attr_setlong(x, gensym("hidden"), 5), MAX_ERR_NONE);
  EXPECT_EQ(h->l, 5);
}

} // namespace
