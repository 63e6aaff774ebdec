/*
 * Defines a box class whose objects all work on the same two globals, so a "set" to one object
 * shows in the "bang" of another. shared_counter_register has to run before an object is made,
 * because counter_new allocates from the class it stores.
 */
#include "shared_counter.h"

#include "ext.h"

// Deliberately visible names: each external must still keep its own copy.
__attribute__((visibility("default"))) int shared_counter_ext_main_calls = 0;
__attribute__((visibility("default"))) int shared_counter_value = 0;

namespace {

struct Counter {
  t_object ob;
  void *out;
};

t_class *counter_class = nullptr;

void *counter_new(t_symbol *, long, t_atom *)
{
  Counter *x = static_cast<Counter *>(object_alloc(counter_class));
  if (x)
    x->out = outlet_new(x, nullptr);
  return x;
}

void counter_bang(Counter *x)
{
  t_atom a[2];
  atom_setlong(a, shared_counter_ext_main_calls);
  atom_setlong(a + 1, shared_counter_value);
  outlet_list(x->out, nullptr, 2, a);
}

void counter_set(Counter *, long v)
{
  shared_counter_value = (int)v;
}

} // namespace

void shared_counter_register(const char *classname)
{
  t_class *c =
      class_new(classname, (method)counter_new, nullptr, sizeof(Counter), nullptr, A_GIMME, 0);
  class_addmethod(c, (method)counter_bang, "bang", 0);
  class_addmethod(c, (method)counter_set, "set", A_LONG, 0);
  class_register(CLASS_BOX, c);
  // A second registration would replace this, and counter_new would allocate from the newer class.
  counter_class = c;
}
