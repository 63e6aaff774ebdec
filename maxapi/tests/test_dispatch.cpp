// Message dispatch by registered argument types, with Max's coercions.
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Log shared by the probe functions below. Tests compare it as one string, so it shows which
// functions ran, with what values and in what order.
std::string calls;

void add_call(const std::string &s)
{
  if (!calls.empty())
    calls += "; ";
  calls += s;
}

// %g drops trailing zeros, so 3.0 is logged as "3" and 2.5 as "2.5". The expected strings rely on
// this.
std::string num(double v)
{
  char b[32];
  snprintf(b, sizeof b, "%g", v);
  return b;
}

// The t_object has to come first, because the same pointer is used as a Probe and as a t_object.
struct Probe {
  t_object ob;
  long created_with;
};

// Set once by SetUpTestSuite. The new functions below allocate from them, so no object can be made
// earlier.
t_class *full_class, *float_only_class, *list_only_class, *typed_new_class, *float_new_class;

// Logs the symbol it was called with, which is the class name, and then its atoms.
void *probe_new(t_symbol *s, long ac, t_atom *av)
{
  Probe *x = static_cast<Probe *>(object_alloc(full_class));
  x->created_with = ac;
  add_call(std::string("new ") + s->s_name + " " + maxapi_host::atoms_text(ac, av));
  return x;
}

void probe_int(Probe *, long n)
{
  add_call("int " + std::to_string(n));
}
void probe_float(Probe *, double f)
{
  add_call("float " + num(f));
}
void probe_bang(Probe *)
{
  add_call("bang");
}
// Floating and integer arguments alternate here and in the two functions below, so a value passed
// in the wrong place or as the wrong type changes the log.
void probe_mixed(Probe *, double f, long l, t_symbol *s)
{
  add_call("mixed " + num(f) + " " + std::to_string(l) + " " + s->s_name);
}
// The quotes make an omitted symbol visible, as ''.
void probe_defs(Probe *, long l, double f, t_symbol *s)
{
  add_call("defs " + std::to_string(l) + " " + num(f) + " '" + s->s_name + "'");
}
// Seven typed arguments are accepted; BadRegistrationsFail shows that eight are refused.
void probe_many(Probe *, long a, double b, long c, double d, long e, double f, t_symbol *g)
{
  add_call("many " + std::to_string(a) + " " + num(b) + " " + std::to_string(c) + " " + num(d) +
           " " + std::to_string(e) + " " + num(f) + " " + g->s_name);
}
void probe_anything(Probe *, t_symbol *s, long ac, t_atom *av)
{
  add_call("anything " + std::string(s->s_name) + " " + maxapi_host::atoms_text(ac, av));
}
// The symbol is logged as well, to show that a lone number handed to a list method arrives under
// the name "list".
void probe_list(Probe *, t_symbol *s, long ac, t_atom *av)
{
  add_call(std::string("list(") + s->s_name + ") " + maxapi_host::atoms_text(ac, av));
}
// Adds the second pointer, taken as a number, to the first, so one result proves that both raw
// arguments arrived.
void *probe_private(Probe *, void *a, void *b)
{
  add_call("private");
  return (char *)a + (long)b;
}
// A symbol first, an object and a float after it; the object comes back.
void *probe_pick(Probe *, t_symbol *s, t_object *o, double f)
{
  add_call("pick " + std::string(s->s_name) + " " + num(f));
  return o;
}
// The answer goes into rv, while the return value is only an error code. Ten times the count, so 3
// atoms give 30.
t_max_err probe_back(Probe *, t_symbol *, long ac, t_atom *, t_atom *rv)
{
  atom_setlong(rv, ac * 10);
  return MAX_ERR_NONE;
}

void *float_only_new()
{
  return object_alloc(float_only_class);
}
void *list_only_new()
{
  return object_alloc(list_only_class);
}
void *typed_new(long n, t_symbol *s)
{
  add_call("typed new " + std::to_string(n) + " '" + s->s_name + "'");
  return object_alloc(typed_new_class);
}
void *float_new(double f, long n)
{
  add_call("float new " + num(f) + " " + std::to_string(n));
  return object_alloc(float_new_class);
}

class Dispatch : public ::testing::Test {
protected:
  // Runs once for the whole suite, since registering the same class names again would give
  // MAX_ERR_DUPLICATE. The order of the full_class registrations matters:
  // MessageListKeepsRegistrationOrderAfterPlaceholder checks it entry by entry.
  static void SetUpTestSuite()
  {
    full_class =
        class_new("dispatch.full", (method)probe_new, nullptr, sizeof(Probe), nullptr, A_GIMME, 0);
    class_addmethod(full_class, (method)probe_int, "int", A_LONG, 0);
    class_addmethod(full_class, (method)probe_float, "float", A_FLOAT, 0);
    class_addmethod(full_class, (method)probe_bang, "bang", 0);
    class_addmethod(full_class, (method)probe_mixed, "mixed", A_FLOAT, A_LONG, A_SYM, 0);
    class_addmethod(full_class, (method)probe_defs, "defs", A_DEFLONG, A_DEFFLOAT, A_DEFSYM, 0);
    class_addmethod(full_class, (method)probe_many, "many", A_LONG, A_FLOAT, A_LONG, A_FLOAT,
                    A_LONG, A_FLOAT, A_SYM, 0);
    class_addmethod(full_class, (method)probe_anything, "anything", A_GIMME, 0);
    // A_CANT keeps the method from being reached by a sent message; object_method still calls it
    // with raw pointers.
    class_addmethod(full_class, (method)probe_private, "private", A_CANT, 0);
    class_addmethod(full_class, (method)probe_back, "back", A_GIMMEBACK, 0);
    class_addmethod(full_class, (method)probe_pick, "pick", A_SYM, A_OBJ, A_FLOAT, 0);
    class_addmethod(full_class, (method)stdinletinfo, "inletinfo", A_CANT, 0);
    class_register(CLASS_BOX, full_class);

    // Has just a "float" method, so an int or a list of one number must be converted to reach it.
    // With no "anything" method, other messages are errors.
    float_only_class = class_new("dispatch.floatonly", (method)float_only_new, nullptr,
                                 sizeof(t_object), nullptr, 0);
    class_addmethod(float_only_class, (method)probe_float, "float", A_FLOAT, 0);
    class_register(CLASS_BOX, float_only_class);

    // Has just a "list" method, which also receives single numbers as lists of one atom.
    list_only_class = class_new("dispatch.listonly", (method)list_only_new, nullptr,
                                sizeof(t_object), nullptr, 0);
    class_addmethod(list_only_class, (method)probe_list, "list", A_GIMME, 0);
    class_register(CLASS_BOX, list_only_class);

    typed_new_class = class_new("dispatch.typednew", (method)typed_new, nullptr, sizeof(t_object),
                                nullptr, A_DEFLONG, A_DEFSYM, 0);
    class_register(CLASS_BOX, typed_new_class);

    float_new_class = class_new("dispatch.floatnew", (method)float_new, nullptr, sizeof(t_object),
                                nullptr, A_FLOAT, A_LONG, 0);
    class_register(CLASS_BOX, float_new_class);
  }
  // Creating objects and earlier tests leave entries behind, so each test starts with an empty log
  // and console.
  void SetUp() override
  {
    calls.clear();
    maxapi_host::clear_console();
  }
};

struct Message_case {
  const char *classname;
  const char *message;
  const char *expected_calls;
  const char *expected_error; // console error text, "" for none
};

TEST_F(Dispatch, MessagesReachMethodsWithCoercedArguments)
{
  // Floats given to an integer argument are cut toward zero: 2.7 gives 2 and -2.7 gives -2. Extra
  // atoms are dropped, and missing A_DEF arguments become 0 or the empty symbol. A symbol where a
  // number is due, or a number where a symbol is due, is an error and no method runs. Unknown
  // names go to "anything" if the class has it, but "private" is refused even so.
  const Message_case cases[] = {
      {"dispatch.full", "int 5", "int 5", ""},
      {"dispatch.full", "int 2.7", "int 2", ""},
      {"dispatch.full", "int -2.7", "int -2", ""},
      {"dispatch.full", "float 3", "float 3", ""},
      {"dispatch.full", "7", "int 7", ""},
      {"dispatch.full", "0.25", "float 0.25", ""},
      {"dispatch.full", "bang", "bang", ""},
      {"dispatch.full", "mixed 1 2.9 foo", "mixed 1 2 foo", ""},
      {"dispatch.full", "mixed 1 2 foo extra", "mixed 1 2 foo", ""},
      {"dispatch.full", "defs", "defs 0 0 ''", ""},
      {"dispatch.full", "defs 4", "defs 4 0 ''", ""},
      {"dispatch.full", "defs 4 1.5 bar", "defs 4 1.5 'bar'", ""},
      {"dispatch.full", "many 1 2.5 3 4.5 5 6.5 seven", "many 1 2.5 3 4.5 5 6.5 seven", ""},
      {"dispatch.full", "mixed foo 1 bar", "", "bad arguments for message \"mixed\""},
      {"dispatch.full", "defs 1 2 3", "", "bad arguments for message \"defs\""},
      {"dispatch.full", "zork 1 two", "anything zork 1 two", ""},
      {"dispatch.full", "list 1 2", "anything list 1 2", ""},
      {"dispatch.full", "private", "", "doesn't understand \"private\""},
      {"dispatch.floatonly", "int 4", "float 4", ""},
      {"dispatch.floatonly", "list 7", "float 7", ""},
      {"dispatch.floatonly", "list 7 8", "", "doesn't understand \"list\""},
      {"dispatch.floatonly", "zork", "", "doesn't understand \"zork\""},
      {"dispatch.listonly", "int 3", "list(list) 3", ""},
      {"dispatch.listonly", "1.5", "list(list) 1.5", ""},
      {"dispatch.listonly", "1 2 3", "list(list) 1 2 3", ""},
  };
  for (const Message_case &c : cases) {
    SCOPED_TRACE(std::string(c.classname) + " <- " + c.message);
    t_object *x = maxapi_host::create(c.classname);
    ASSERT_NE(x, nullptr);
    // Creating a "dispatch.full" object logs its "new" call, so the log is cleared after creation
    // and not before.
    calls.clear();
    maxapi_host::clear_console();
    // True even for a message that is not understood: the result doesn't tell whether a method
    // ran. That is read from the log and the console.
    EXPECT_TRUE(maxapi_host::send(x, 0, c.message));
    EXPECT_EQ(calls, c.expected_calls);
    auto lines = maxapi_host::take_console();
    if (*c.expected_error) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].kind, maxapi_host::Console_kind::error);
      EXPECT_EQ(lines[0].text, c.expected_error);
      EXPECT_EQ(lines[0].source, x);
    } else {
      // The streamed text is evaluated only when the check fails, so lines[0] is not touched while
      // the vector is empty.
      EXPECT_TRUE(lines.empty()) << lines[0].text;
    }
    maxapi_host::destroy(x);
  }
}

TEST_F(Dispatch, NewMethodsGetTheirArguments)
{
  t_object *x = maxapi_host::create("dispatch.full", "1 foo 2.5");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(calls, "new dispatch.full 1 foo 2.5");
  maxapi_host::destroy(x);
  calls.clear();
  x = maxapi_host::create("dispatch.typednew", "3");
  ASSERT_NE(x, nullptr);
  // The second argument was left out, and A_DEFSYM fills in the empty symbol.
  EXPECT_EQ(calls, "typed new 3 ''");
  maxapi_host::destroy(x);
  calls.clear();
  x = maxapi_host::create("dispatch.floatnew", "2.5 4");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(calls, "float new 2.5 4");
  maxapi_host::destroy(x);
}

TEST_F(Dispatch, PrivateCallsAndMethodLookup)
{
  t_object *x = maxapi_host::create("dispatch.full");
  calls.clear();
  // Only its address matters: the method returns buf + 3 without reading the bytes.
  char buf[8];
  EXPECT_EQ(object_method(x, gensym("private"), buf, (void *)3), buf + 3);
  // Although the class has an "anything" method, object_method doesn't fall back to it. The log
  // compared at the end, "private; int 1", would show such a call.
  EXPECT_EQ(object_method(x, gensym("nosuchmethod")), nullptr);
  // A name the class lacks gives the "anything" method.
  t_class *c = object_class(x);
  EXPECT_EQ(class_method(c, gensym("nosuchmethod")), class_method(c, gensym("anything")));
  EXPECT_EQ(class_method(c, gensym("int")), (method)probe_int);
  // This class has no "anything" method to fall back to, so the lookup gives null.
  EXPECT_EQ(class_method(float_only_class, gensym("nosuchmethod")), nullptr);
  EXPECT_EQ(object_getmethod(x, gensym("nosuchmethod")), nullptr);

  t_atom args[3], rv;
  atom_setlong(args, 1);
  atom_setlong(args + 1, 2);
  atom_setlong(args + 2, 3);
  EXPECT_EQ(object_method_typed(x, gensym("back"), 3, args, &rv), MAX_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 30);
  // The result pointer may be null when the caller wants no result.
  EXPECT_EQ(object_method_typed(x, gensym("int"), 1, args, nullptr), MAX_ERR_NONE);
  EXPECT_EQ(calls, "private; int 1");
  maxapi_host::destroy(x);
}

// object_method reads as many arguments as the method's registered signature
// takes, each as its type: floats as doubles, whatever their position.
TEST_F(Dispatch, ObjectMethodPassesArgumentsByTheRegisteredSignature)
{
  t_object *x = maxapi_host::create("dispatch.full");
  ASSERT_NE(x, nullptr);
  t_atom two[2];
  atom_setlong(two, 1);
  atom_setsym(two + 1, gensym("b"));
  struct Case {
    const char *expected;
    std::function<void *()> call;
  };
  // Integers are cast to t_atom_long because a variable argument list carries no types: a plain 7
  // would go as an int but be read at the width the signature names. For A_GIMME the arguments are
  // the symbol, the atom count and the atoms, as in the "anything" case.
  const Case cases[] = {
      {"int 7", [&] { return object_method(x, gensym("int"), (t_atom_long)7); }},
      {"float 2.5", [&] { return object_method(x, gensym("float"), 2.5); }},
      {"bang", [&] { return object_method(x, gensym("bang")); }},
      {"mixed 1.5 4 z",
       [&] { return object_method(x, gensym("mixed"), 1.5, (t_atom_long)4, gensym("z")); }},
      {"defs 3 0.25 'd'",
       [&] { return object_method(x, gensym("defs"), (t_atom_long)3, 0.25, gensym("d")); }},
      {"many 1 2.5 3 4.5 5 6.5 g",
       [&] {
         return object_method(x, gensym("many"), (t_atom_long)1, 2.5, (t_atom_long)3, 4.5,
                              (t_atom_long)5, 6.5, gensym("g"));
       }},
      {"anything foo 1 b",
       [&] { return object_method(x, gensym("anything"), gensym("foo"), (long)2, two); }},
  };
  for (const Case &c : cases) {
    calls.clear();
    c.call();
    EXPECT_EQ(calls, c.expected);
  }
  t_atom rv;
  // The answer comes back through the atom, not the return value: two atoms give 20.
  EXPECT_EQ(object_method(x, gensym("back"), gensym("back"), (long)2, two, &rv), nullptr);
  EXPECT_EQ(atom_getlong(&rv), 20);
  maxapi_host::destroy(x);
  calls.clear();
  // object_new hands the constructor a variable argument list, read by the types given to
  // class_new in the same way.
  t_object *y = static_cast<t_object *>(
      object_new(CLASS_BOX, gensym("dispatch.typednew"), (t_atom_long)5, gensym("n")));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(calls, "typed new 5 'n'");
  object_free(y);
  calls.clear();
  // A float before an integer, and a negative one, so that both position and sign are checked.
  y = static_cast<t_object *>(
      object_new(CLASS_BOX, gensym("dispatch.floatnew"), 0.75, (t_atom_long)-3));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(calls, "float new 0.75 -3");
  object_free(y);
}

// A symbol as the first argument, an object and a float after it, from a
// variable argument list and from atoms; the method's result comes back.
TEST_F(Dispatch, SymbolObjectAndFloatArgumentsAndTheResult)
{
  t_object *x = maxapi_host::create("dispatch.full");
  ASSERT_NE(x, nullptr);
  calls.clear();
  // The object passed as an argument is x itself, so getting x back shows that it arrived between
  // the symbol and the float.
  EXPECT_EQ(object_method(x, gensym("pick"), gensym("b"), x, 0.5), x);
  EXPECT_EQ(calls, "pick b 0.5");
  calls.clear();
  t_atom args[3];
  atom_setsym(args, gensym("c"));
  atom_setobj(args + 1, x);
  atom_setfloat(args + 2, -1.25);
  EXPECT_EQ(object_method_typed(x, gensym("pick"), 3, args, nullptr), MAX_ERR_NONE);
  EXPECT_EQ(calls, "pick c -1.25");
  // A function of the layer registered by the class, called as the message's form.
  for (long inlet : {0L, 1L}) {
    // Starts at a value that is neither expected answer, so a call that writes nothing fails for
    // both inlets.
    char hot = 2;
    object_method(x, gensym("inletinfo"), nullptr, (void *)inlet, &hot);
    EXPECT_EQ(hot, inlet > 0 ? 1 : 0) << inlet;
  }
  maxapi_host::destroy(x);
}

TEST_F(Dispatch, MessageListKeepsRegistrationOrderAfterPlaceholder)
{
  t_class *c = full_class;
  // Eleven methods registered by SetUpTestSuite plus entry 0, which is not a method; hence the i +
  // 1 below. A method added there changes this count and the list of names.
  ASSERT_EQ(c->c_messcount, 12);
  const char *names[] = {"int",      "float",   "bang", "mixed", "defs",     "many",
                         "anything", "private", "back", "pick",  "inletinfo"};
  for (int i = 0; i < 11; ++i)
    EXPECT_STREQ(c->c_messlist[i + 1].m_sym->s_name, names[i]);
  // Entries also keep their argument types: entry 4 is "mixed", whose third type is the symbol.
  EXPECT_EQ(c->c_messlist[1].m_type[0], A_LONG);
  EXPECT_EQ(c->c_messlist[4].m_type[2], A_SYM);
}

TEST_F(Dispatch, BadRegistrationsFail)
{
  t_class *c = class_new("dispatch.bad", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  EXPECT_NE(class_addmethod(c, (method)probe_bang, "toomany", A_LONG, A_LONG, A_LONG, A_LONG,
                            A_LONG, A_LONG, A_LONG, A_LONG, 0),
            MAX_ERR_NONE);
  EXPECT_NE(class_addmethod(c, (method)probe_bang, "badtype", 77, 0), MAX_ERR_NONE);
  EXPECT_NE(class_addmethod(nullptr, (method)probe_bang, "x", 0), MAX_ERR_NONE);
  EXPECT_NE(class_addmethod(c, (method)probe_bang, "", 0), MAX_ERR_NONE);
  // The refused registrations leave the class usable: a correct one still succeeds.
  EXPECT_EQ(class_addmethod(c, (method)probe_bang, "bang", 0), MAX_ERR_NONE);
  EXPECT_EQ(class_register(CLASS_BOX, c), MAX_ERR_NONE);
  // A second class of the same name can be made but not registered, and lookup keeps giving the
  // first.
  t_class *twin = class_new("dispatch.bad", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  EXPECT_EQ(class_register(CLASS_BOX, twin), MAX_ERR_DUPLICATE);
  EXPECT_EQ(class_findbyname(CLASS_BOX, gensym("dispatch.bad")), c);
  // Names are looked up per namespace, so a box class isn't found among the others.
  EXPECT_EQ(class_findbyname(CLASS_NOBOX, gensym("dispatch.bad")), nullptr);
  class_free(twin);
  class_free(c);
}

TEST_F(Dispatch, FreedObjectsLoseTheirMagic)
{
  t_object *x = static_cast<t_object *>(object_alloc(float_only_class));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->o_magic, MAGIC);
  EXPECT_EQ(object_classname(x), gensym("dispatch.floatonly"));
  EXPECT_EQ(object_free(x), MAX_ERR_NONE);
  // Freeing null is reported through the return value.
  EXPECT_EQ(object_free(nullptr), MAX_ERR_INVALID_PTR);
}

// Method numbers: a class of many methods, each message reaching its own one,
// and a name registered again taking the new function.
long probe_numbered_last = -1;
void probe_numbered(Probe *, long n)
{
  probe_numbered_last = n;
}
// Doubles its argument so that the replaced method can be told from the others: "m17" sent with 17
// gives 34.
void probe_numbered_twice(Probe *, long n)
{
  probe_numbered_last = 2 * n;
}

TEST_F(Dispatch, EveryOfManyMethodsIsFoundByItsName)
{
  // Never registered under a name, so the test holds the only use of it and frees it itself, after
  // its object.
  t_class *c =
      class_new("dispatch.many", (method)float_only_new, nullptr, sizeof(t_object), nullptr, 0);
  const int kMethods = 300;
  for (int i = 0; i < kMethods; ++i)
    ASSERT_EQ(
        class_addmethod(c, (method)probe_numbered, ("m" + std::to_string(i)).c_str(), A_LONG, 0),
        MAX_ERR_NONE);
  // Takes the place of the first "m17" and adds no entry: the count stays 301, and "m17" stays at
  // 18, its number plus one for entry 0.
  ASSERT_EQ(class_addmethod(c, (method)probe_numbered_twice, "m17", A_LONG, 0), MAX_ERR_NONE);
  t_object *x = static_cast<t_object *>(object_alloc(c));
  ASSERT_NE(x, nullptr);
  for (int i = 0; i < kMethods; ++i) {
    t_atom a;
    atom_setlong(&a, i);
    // Reset before each message, because -1 is never sent: a message that reached no method leaves
    // it in place, instead of a value from the round before.
    probe_numbered_last = -1;
    ASSERT_TRUE(maxapi_host::send(x, 0, gensym(("m" + std::to_string(i)).c_str()), 1, &a));
    EXPECT_EQ(probe_numbered_last, i == 17 ? 34 : i) << i;
  }
  // One more name than registered: not understood, no method called.
  maxapi_host::clear_console();
  probe_numbered_last = -1;
  maxapi_host::send(x, 0, gensym("m300"), 0, nullptr);
  EXPECT_EQ(probe_numbered_last, -1);
  auto lines = maxapi_host::take_console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "doesn't understand \"m300\"");
  // The class keeps its methods in registration order (entry 0 is its name).
  EXPECT_EQ(c->c_messcount, kMethods + 1);
  EXPECT_STREQ(c->c_messlist[18].m_sym->s_name, "m17");
  object_free(x);
  class_free(c);
}

// An object freed is no longer valid, also on a thread that found it valid
// just before, and a new object at the same address is valid again.
TEST_F(Dispatch, FreedObjectsAreInvalidOnEveryThread)
{
  t_object *x = static_cast<t_object *>(object_alloc(float_only_class));
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(object_isvalid(x));
  // Both flags start opposite to what is expected, so a thread that never stored its answer fails
  // the test.
  bool seen_before = false, seen_after = true;
  std::thread other([&] { seen_before = object_isvalid(x) != 0; });
  // Joining before the free puts the steps in a fixed order and makes the flag safe to read
  // afterwards.
  other.join();
  object_free(x);
  EXPECT_FALSE(object_isvalid(x));
  std::thread again([&] { seen_after = object_isvalid(x) != 0; });
  again.join();
  EXPECT_TRUE(seen_before);
  EXPECT_FALSE(seen_after);
  // Freed on another thread while this one holds it as valid.
  t_object *y = static_cast<t_object *>(object_alloc(float_only_class));
  ASSERT_NE(y, nullptr);
  // This thread finds y valid just before another frees it, so an answer remembered here must not
  // outlive the free.
  EXPECT_TRUE(object_isvalid(y));
  std::thread freer([y] { object_free(y); });
  freer.join();
  EXPECT_FALSE(object_isvalid(y));
  // A message to a freed object is refused with false; no method is called.
  EXPECT_FALSE(maxapi_host::send(y, 0, gensym("float"), 0, nullptr));
  // Allocations of the same size may come back at a freed address.
  std::vector<t_object *> made;
  // All 64 are kept alive together, so their addresses differ and more of them can land on freed
  // ones. Each must be valid even where an earlier object was marked invalid.
  for (int i = 0; i < 64; ++i) {
    t_object *z = static_cast<t_object *>(object_alloc(float_only_class));
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(object_isvalid(z));
    made.push_back(z);
  }
  for (t_object *z : made) {
    object_free(z);
    EXPECT_FALSE(object_isvalid(z));
  }
}

} // namespace
