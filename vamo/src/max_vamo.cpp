// Max class glue of the mapping externals. Each external links its own copy,
// so the class and its names below are per external.
#include "vamo/max_vamo.h"

#include <cstdio>

#include "quenormax/guard.h"
#include "vamo/Vamo.h"

namespace {

const char *const kHostOnly = "vamo works only inside a vamo host!!!";

t_class *s_class = nullptr;
const char *s_helpName = "";
max_vamo_maker s_make = nullptr;

// A function as a Max method pointer.
template <class F> method asMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void warn_deferred(max_vamo_st *x, t_symbol *, short, t_atom *)
{
  if (x->verbose) {
    object_error_obtrusive(&x->ob, "%s see kelo.model and tavo\n", kHostOnly);
    object_warn(&x->ob, "%s see kelo.model and tavo\n", kHostOnly);
  }
}

void *new_max_object(t_symbol *, long argc, t_atom *)
{
  max_vamo_st *x = static_cast<max_vamo_st *>(object_alloc(s_class));
  if (!x)
    return nullptr;
  x->module = nullptr;
  // A module that cannot be made (out of memory) makes no object.
  if (s_make && !quenormax::Guarded(&x->ob, s_helpName, [x] { x->module = s_make(); })) {
    object_free(x);
    return nullptr;
  }
  x->verbose = 1;
  // A host passes one atom; a box typed into a patcher has none.
  if (argc == 0)
    defer_low(x, asMethod(warn_deferred), nullptr, 0, nullptr);
  return x;
}

void free_max_object(max_vamo_st *x)
{
  delete x->module;
  x->module = nullptr;
}

void helpnameMethod(max_vamo_st *, char *s)
{
  std::sprintf(s, "vamo.%s", s_helpName);
}

void complain(max_vamo_st *x)
{
  if (x->verbose)
    object_error(&x->ob, "%s", kHostOnly);
}
void bangMethod(max_vamo_st *x)
{
  complain(x);
}
void listMethod(max_vamo_st *x, t_symbol *, long, t_atom *)
{
  complain(x);
}
void intMethod(max_vamo_st *x, t_atom_long)
{
  complain(x);
}
void floatMethod(max_vamo_st *x, double)
{
  complain(x);
}

} // namespace

void max_vamo_main(const char *className, const char *helpName, max_vamo_maker make)
{
  s_helpName = helpName;
  s_make = make;
  const char *name = gensym(className)->s_name;
  t_class *c = class_new(className, quenormax::GuardedMethod<new_max_object>(name),
                         quenormax::GuardedMethod<free_max_object>(name), sizeof(max_vamo_st),
                         nullptr, A_GIMME, 0);
  class_addmethod(c, asMethod(helpnameMethod), "helpname", A_CANT, 0);
  class_addmethod(c, asMethod(bangMethod), "bang", 0);
  class_addmethod(c, asMethod(listMethod), "list", A_GIMME, 0);
  class_addmethod(c, asMethod(intMethod), "int", A_LONG, 0);
  class_addmethod(c, asMethod(floatMethod), "float", A_FLOAT, 0);

  t_object *attr = attr_offset_new("verbose", gensym("long"), 0, nullptr, nullptr,
                                   calcoffset(max_vamo_st, verbose));
  class_addattr(c, attr);
  class_attr_addattr_parse(c, "verbose", "style", gensym("symbol"), 0, "onoff");
  class_attr_addattr_format(c, "verbose", "label", gensym("symbol"), 0, "s",
                            gensym_tr("Print Errors and Warning"));
  class_attr_addattr_parse(c, "verbose", "save", gensym("long"), 0, "1");

  class_register(gensym("box"), c);
  s_class = c;
}
