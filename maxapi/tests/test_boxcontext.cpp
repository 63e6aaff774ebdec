// "#D" while the host makes a box, jbox_notify on a plain object, and
// attribute accessors replaced after the class was registered.
#include "ext.h"
#include "ext_obex.h"
#include "jpatcher_api.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

namespace {

// A plain object without a t_jbox, which the jbox_notify check below relies on.
struct Probe {
  t_object ob;
  long value;
};

bool boundAtCreation = false;
int replacedCalls = 0;

// Records whether "#D" is bound at the moment of construction, the only time the test can see it
// from inside.
void *probe_new(t_symbol *, long, t_atom *)
{
  boundAtCreation = gensym("#D")->s_thing != nullptr;
  return object_alloc(class_findbyname(gensym("box"), gensym("boxcontext.probe")));
}

t_max_err first_set(Probe *x, void *, long ac, t_atom *av)
{
  if (ac > 0)
    x->value = atom_getlong(av);
  return MAX_ERR_NONE;
}

// Stores double the value, so the result tells which setter ran: 21 gives 42 here and would give
// 21 through first_set.
t_max_err replaced_set(Probe *x, void *, long ac, t_atom *av)
{
  ++replacedCalls;
  if (ac > 0)
    x->value = 2 * atom_getlong(av);
  return MAX_ERR_NONE;
}

t_class *probe_class()
{
  // The static initializer runs once, so the class is registered a single time however often this
  // is called.
  static t_class *c = [] {
    t_class *k = class_new("boxcontext.probe", (method)probe_new, nullptr, sizeof(Probe), nullptr,
                           A_GIMME, 0);
    CLASS_ATTR_LONG(k, "value", 0, Probe, value);
    CLASS_ATTR_ACCESSORS(k, "value", nullptr, first_set);
    class_register(gensym("box"), k);
    // Replaced once the class exists, as externals do before or after registering.
    CLASS_ATTR_ACCESSORS(k, "value", nullptr, replaced_set);
    return k;
  }();
  return c;
}

TEST(BoxContext, BoundWhileTheHostCreatesOnly)
{
  probe_class();
  replacedCalls = 0;
  ASSERT_EQ(gensym("#D")->s_thing, nullptr);
  t_object *x = maxapi_host::create("boxcontext.probe");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(boundAtCreation);
  EXPECT_EQ(gensym("#D")->s_thing, nullptr);
  maxapi_host::destroy(x);

  // Set to true first, so the false expected below can only come from probe_new having run.
  boundAtCreation = true;
  t_object *y = static_cast<t_object *>(
      object_new_typed(gensym("box"), gensym("boxcontext.probe"), 0, nullptr));
  ASSERT_NE(y, nullptr);
  EXPECT_FALSE(boundAtCreation);
  // The cast is only for the signature: the call must accept an object that has no box fields and
  // still return no error.
  EXPECT_EQ(
      jbox_notify(reinterpret_cast<t_jbox *>(y), gensym("x"), gensym("free"), nullptr, nullptr),
      MAX_ERR_NONE);
  t_atom a;
  atom_setlong(&a, 21);
  object_attr_setvalueof(y, gensym("value"), 1, &a);
  // Exactly one call shows that the setter given after class_register is the one in use.
  EXPECT_EQ(replacedCalls, 1);
  EXPECT_EQ(reinterpret_cast<Probe *>(y)->value, 42);
  object_free(y);
}

} // namespace
