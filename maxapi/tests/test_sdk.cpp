// The layer's public records and values as the Max SDK fixes them, and the
// behaviours that follow the SDK's declarations.
#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"
#include "z_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

// ---- layouts and values (checked at compile time)

static_assert(sizeof(t_atom) == 16, "t_atom is 16 bytes");
static_assert(offsetof(t_atom, a_type) == 0, "the type tag comes first");
// The null pointer is never followed, because sizeof does not evaluate its operand.
static_assert(sizeof(((t_atom *)0)->a_type) == 2, "a 16-bit tag");
// The tag takes 2 bytes and the payload starts at 8, so 6 bytes of padding lie between them.
static_assert(offsetof(t_atom, a_w) == 8, "the payload after the tag");
static_assert(sizeof(union word) == 8, "a 64-bit payload");
static_assert(sizeof(t_symbol) == 16 && offsetof(t_symbol, s_name) == 0 &&
                  offsetof(t_symbol, s_thing) == 8,
              "t_symbol: name, then its binding");
static_assert(offsetof(t_object, o_messlist) == 0 && offsetof(t_object, o_magic) == 8 &&
                  offsetof(t_object, o_inlet) == 16 && offsetof(t_object, o_outlet) == 24,
              "t_object begins as in the SDK");

static_assert(offsetof(t_attr, ob) == 0, "t_attr: object header");
// From here each offset is worked out from the field before it, so an inserted or resized field
// fails at the first assertion after it.
static_assert(offsetof(t_attr, name) == sizeof(t_object), "t_attr: name");
static_assert(offsetof(t_attr, type) == offsetof(t_attr, name) + 8, "t_attr: type");
static_assert(offsetof(t_attr, flags) == offsetof(t_attr, type) + 8, "t_attr: flags");
static_assert(offsetof(t_attr, get) == offsetof(t_attr, flags) + sizeof(long), "t_attr: get");
static_assert(offsetof(t_attr, set) == offsetof(t_attr, get) + 8, "t_attr: set");
static_assert(offsetof(t_attr, filterget) == offsetof(t_attr, set) + 8, "t_attr: filterget");
static_assert(offsetof(t_attr, filterset) == offsetof(t_attr, filterget) + 8, "t_attr: filterset");
static_assert(offsetof(t_attr, reserved) == offsetof(t_attr, filterset) + 8, "t_attr: reserved");

static_assert(MAX_ERR_NONE == 0 && MAX_ERR_GENERIC == -1 && MAX_ERR_INVALID_PTR == -2 &&
                  MAX_ERR_DUPLICATE == -3 && MAX_ERR_OUT_OF_MEM == -4,
              "MAX_ERR_* values");
// Constants like these are compiled into their callers as plain numbers, so a renumbering would go
// unnoticed by code already built.
static_assert(A_NOTHING == 0 && A_LONG == 1 && A_FLOAT == 2 && A_SYM == 3 && A_OBJ == 4 &&
                  A_DEFLONG == 5 && A_DEFFLOAT == 6 && A_DEFSYM == 7 && A_GIMME == 8 &&
                  A_CANT == 9 && A_SEMI == 10 && A_COMMA == 11 && A_DOLLAR == 12 &&
                  A_DOLLSYM == 13 && A_GIMMEBACK == 14 && A_DEFER == 0x41 && A_USURP == 0x42 &&
                  A_DEFER_LOW == 0x43 && A_USURP_LOW == 0x44,
              "A_* values");
static_assert(ATTR_FLAGS_NONE == 0 && ATTR_GET_OPAQUE == 0x1 && ATTR_SET_OPAQUE == 0x2 &&
                  ATTR_GET_OPAQUE_USER == 0x100 && ATTR_SET_OPAQUE_USER == 0x200 &&
                  ATTR_GET_DEFER == 0x10000 && ATTR_GET_USURP == 0x20000 &&
                  ATTR_GET_DEFER_LOW == 0x40000 && ATTR_GET_USURP_LOW == 0x80000 &&
                  ATTR_SET_DEFER == 0x1000000 && ATTR_SET_USURP == 0x2000000 &&
                  ATTR_SET_DEFER_LOW == 0x4000000 && ATTR_SET_USURP_LOW == 0x8000000,
              "attribute flags");
static_assert(MAGIC == 1758379419L, "MAGIC");
static_assert(CLASS_FLAG_BOX == 0x1 && CLASS_FLAG_NEWDICTIONARY == 0x4 &&
                  CLASS_FLAG_UIOBJECT == 0x10 && CLASS_FLAG_MULTITOUCH == 0x40 &&
                  CLASS_FLAG_DO_NOT_ZERO == 0x100,
              "class flags");

// The type takes exactly one pointer, which is why functions with other parameters are cast to
// method when they are registered.
static_assert(std::is_same<method, void *(*)(void *)>::value, "method as on macOS");
static_assert(std::is_same<t_handle, char **>::value, "t_handle");
static_assert(std::is_same<t_uint, unsigned int>::value, "t_uint");
static_assert(std::is_same<t_qelem, void>::value, "t_qelem");
// Taking decltype of the address compares the whole signature without calling the function; a
// double in place of the float would fail here.
static_assert(std::is_same<decltype(&sys_getsr), float (*)(void)>::value, "sys_getsr");
static_assert(std::is_same<decltype(&sys_getblksize), int (*)(void)>::value, "sys_getblksize");
static_assert(std::is_same<decltype(&systimer_gettime), double (*)(void)>::value,
              "systimer_gettime");
static_assert(std::is_same<decltype(&systhread_ismainthread), short (*)(void)>::value,
              "systhread_ismainthread");
static_assert(std::is_same<decltype(&object_attr_get), void *(*)(void *, t_symbol *)>::value,
              "object_attr_get");
static_assert(std::is_same<decltype(&object_method_long),
                           t_max_err (*)(t_object *, t_symbol *, long, t_atom *)>::value,
              "object_method_long");
static_assert(std::is_same<decltype(&freeobject), void (*)(void *)>::value, "freeobject");
static_assert(
    std::is_same<decltype(&attr_args_dictionary), void (*)(t_dictionary *, short, t_atom *)>::value,
    "attr_args_dictionary");

namespace {

// ---- CLAMP

TEST(Sdk, ClampAsTheSdkDefinesIt)
{
  // Together the cases fix the order of the tests: a is compared with lo first, in a way that NaN
  // fails, and only then with hi. So 0.5 in 1..0 stops at lo and gives 1, while 2 passes lo and is
  // cut to hi, giving 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, lo, hi, expected;
  } cases[] = {
      {0.5, 0.0, 1.0, 0.5},                        // inside
      {-1.0, 0.0, 1.0, 0.0}, {2.0, 0.0, 1.0, 1.0}, // below, above
      {0.0, 0.0, 1.0, 0.0},  {1.0, 0.0, 1.0, 1.0}, // on the bounds
      {nan, 0.0, 1.0, 0.0},                        // NaN gives lo
      {0.5, 1.0, 0.0, 1.0},                        // reversed bounds: lo wins
      {2.0, 1.0, 0.0, 0.0},  {-2.0, 1.0, 0.0, 1.0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CLAMP(c.a, c.lo, c.hi), c.expected) << c.a << " in " << c.lo << ".." << c.hi;
}

// ---- attributes: filters, properties of the attribute's own type, method attributes

struct Filtered {
  // The header has to stay the first member, because the tests cast between Filtered * and
  // t_object *.
  t_object ob;
  long n;
  double d;
  double f;
  t_symbol *s;
};

// Set once by SetUpTestSuite and read by filtered_new, so no instance can be made before the suite
// is set up.
t_class *filtered_class;

// A plain typed method: its result travels back as the return value, not through an atom.
long twice(Filtered *, long n)
{
  return 2 * n;
}

// An A_GIMMEBACK method: the result goes into rv and the return value is only the error code. It
// gives ten times the first argument as a whole number, or -1 without arguments.
t_max_err answer(Filtered *, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
  atom_setlong(rv, ac ? 10 * atom_getlong(av) : -1);
  return MAX_ERR_NONE;
}

void *filtered_new(t_symbol *, long, t_atom *)
{
  return object_alloc(filtered_class);
}

class SdkAttrs : public ::testing::Test {
protected:
  // Runs once for the suite, so the class is registered a single time, while SetUp makes a fresh
  // instance for each test and no stored value carries over.
  static void SetUpTestSuite()
  {
    filtered_class = class_new("sdktest.filtered", (method)filtered_new, (method)0L,
                               (long)sizeof(Filtered), (method)0L, A_GIMME, 0);
    CLASS_ATTR_LONG(filtered_class, "n", 0, Filtered, n);
    // Filters and properties find their attribute by name, so each must follow the line that
    // creates it.
    CLASS_ATTR_FILTER_CLIP(filtered_class, "n", 0, 10);
    CLASS_ATTR_DOUBLE(filtered_class, "d", 0, Filtered, d);
    CLASS_ATTR_FILTER_MIN(filtered_class, "d", -1.0);
    // The value is given as text; PropertiesHoldTheAttributesOwnType checks that it is kept as a
    // float.
    CLASS_ATTR_DEFAULT(filtered_class, "d", 0, "2");
    CLASS_ATTR_MAX(filtered_class, "d", 0, "3");
    CLASS_ATTR_DOUBLE(filtered_class, "f", 0, Filtered, f);
    CLASS_ATTR_FILTER_CLIP(filtered_class, "f", 0.25, 0.75);
    CLASS_ATTR_SYM(filtered_class, "s", 0, Filtered, s);
    CLASS_ATTR_DEFAULT(filtered_class, "s", 0, "word");
    class_addmethod(filtered_class, (method)twice, "twice", A_LONG, 0);
    class_addmethod(filtered_class, (method)answer, "answer", A_GIMMEBACK, 0);
    // Attaches to the method object of "twice", so it has to come after class_addmethod.
    CLASS_METHOD_ATTR_PARSE(filtered_class, "twice", "undocumented", gensym("long"), 0, "1");
    class_register(CLASS_BOX, filtered_class);
  }
  void SetUp() override
  {
    x = reinterpret_cast<Filtered *>(maxapi_host::create("sdktest.filtered"));
  }
  void TearDown() override { maxapi_host::destroy(&x->ob); }
  Filtered *x = nullptr;
};

TEST_F(SdkAttrs, FilterClipsOnSetAndOnGet)
{
  // The fields are written directly, so the setter's filter never sees these values and only the
  // getter can clip them: n holds 42 and reads as 10.
  struct Case {
    const char *attr;
    double stored; // written past the setter
    double got;
  } cases[] = {
      {"n", 5, 5}, {"n", -3, 0}, {"n", 42, 10}, {"d", -7.5, -1.0}, {"d", 7.5, 7.5},
  };
  for (const Case &c : cases) {
    if (c.attr[0] == 'n')
      x->n = (long)c.stored;
    else
      x->d = c.stored;
    EXPECT_EQ(object_attr_getfloat(x, gensym(c.attr)), c.got) << c.attr << " " << c.stored;
  }
  // Now the other direction: the field itself is read, so the clipping must have happened on the
  // way in.
  object_attr_setlong(x, gensym("n"), 99);
  EXPECT_EQ(x->n, 10);
  // NaN is stored as the minimum, just as CLAMP gives lo for it.
  object_attr_setfloat(x, gensym("d"), std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(x->d, -1.0);
}

// A whole number past a fractional bound of a float attribute is stored as
// the bound, not as the whole number cut from it on the wrong side.
TEST_F(SdkAttrs, AWholeNumberIsClippedToAFractionalBound)
{
  // Cutting the bounds of f to whole numbers would turn both 0.25 and 0.75 into 0, outside the
  // range. The filter has to work in floating point even when the value arrives as an integer.
  struct Case {
    const char *attr;
    t_atom_long given;
    double stored;
  } cases[] = {
      {"f", 0, 0.25}, {"f", -3, 0.25}, {"f", 5, 0.75},
      {"f", 1, 0.75}, {"d", -5, -1.0}, {"n", 42, 10},
  };
  for (const Case &c : cases) {
    object_attr_setlong(x, gensym(c.attr), c.given);
    // The first letter picks the field, and n is widened to double so that one comparison serves
    // all three.
    const double stored = c.attr[0] == 'f' ? x->f : c.attr[0] == 'd' ? x->d : (double)x->n;
    EXPECT_EQ(stored, c.stored) << c.attr << " " << c.given;
  }
}

TEST_F(SdkAttrs, PropertiesHoldTheAttributesOwnType)
{
  struct Case {
    const char *attr, *property;
    long type;
  } cases[] = {{"d", "default", A_FLOAT}, {"d", "max", A_FLOAT}, {"s", "default", A_SYM}};
  for (const Case &c : cases) {
    // The attribute is itself an object, and its properties are read from it like attributes.
    t_object *a = static_cast<t_object *>(object_attr_get(x, gensym(c.attr)));
    ASSERT_NE(a, nullptr);
    // A zero count and a null pointer ask the call to allocate the atoms, which the caller then
    // frees with sysmem_freeptr.
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(a, gensym(c.property), &ac, &av), MAX_ERR_NONE);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_gettype(av), c.type) << c.attr << " " << c.property;
    sysmem_freeptr(av);
  }
}

TEST_F(SdkAttrs, MethodAttributesLiveOnTheMethodObjects)
{
  t_hashtab *methods =
      static_cast<t_hashtab *>(class_extra_lookup(filtered_class, gensym("methods")));
  ASSERT_NE(methods, nullptr);
  t_object *m = nullptr;
  ASSERT_EQ(hashtab_lookup(methods, gensym("twice"), &m), MAX_ERR_NONE);
  EXPECT_EQ(object_attr_getlong(m, gensym("undocumented")), 1);
  long n = 0;
  t_symbol **keys = nullptr;
  ASSERT_EQ(hashtab_getkeys(methods, &n, &keys), MAX_ERR_NONE);
  // Fatal, because the lines below index both keys.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(keys[0], gensym("twice")); // in registration order
  EXPECT_EQ(keys[1], gensym("answer"));
  // Only the array belongs to the caller; the symbols in it are shared and must not be freed.
  sysmem_freeptr(keys);
}

TEST_F(SdkAttrs, TypedMethodCallsAnswerThroughTheAtom)
{
  t_atom rv;
  atom_setlong(&rv, 0);
  t_object *o = reinterpret_cast<t_object *>(x);
  EXPECT_EQ(object_method_long(o, gensym("answer"), 4, &rv), MAX_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 40);
  // atom_getlong cuts 2.5 to 2 before the multiplication, hence 20 and not 25.
  EXPECT_EQ(object_method_float(o, gensym("answer"), 2.5f, &rv), MAX_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 20);
  // A plain typed method's result comes back as the pointer-sized value it returned.
  EXPECT_EQ(object_method_long(o, gensym("twice"), 21, &rv), MAX_ERR_NONE);
  EXPECT_EQ(atom_gettype(&rv), A_OBJ);
  // The pointer is really the number 2 * 21 and must not be followed.
  EXPECT_EQ(reinterpret_cast<t_ptr_int>(atom_getobj(&rv)), 42);
  // An unknown method name is reported as an error code.
  EXPECT_EQ(object_method_sym(o, gensym("nosuch"), gensym("a"), &rv), MAX_ERR_GENERIC);
}

TEST(Sdk, SystimerCountsFractionalMilliseconds)
{
  // The starting time depends on the tests run before, so only differences from it are checked.
  double start = systimer_gettime();
  struct Case {
    // All steps are exact binary fractions, so adding them up brings in no rounding of their own.
    double step;
  } cases[] = {{0.25}, {1.5}, {0.125}};
  double expected = start;
  for (const Case &c : cases) {
    maxapi_host::advance(c.step);
    expected += c.step;
    EXPECT_DOUBLE_EQ(systimer_gettime(), expected);
  }
}

TEST_F(SdkAttrs, ObNameIsTheClassNameAsText)
{
  // ob_name gives a C string, so the text is compared, not the pointer.
  EXPECT_STREQ(ob_name(x), "sdktest.filtered");
  EXPECT_EQ(object_classname_compare(x, gensym("sdktest.filtered")), 1);
  EXPECT_EQ(object_classname_compare(x, gensym("other")), 0);
}

} // namespace
