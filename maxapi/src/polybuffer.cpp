// The built-in class "polybuffer~": a named set of buffer~ objects named
// "<name>.1", "<name>.2", ...
//   "appendempty" ms [channels]   adds the next member, cleared
//   "clear"                        frees every member
#include "calls.h"
#include "layer.h"

#include "ext_globalsymbol.h"

#include <cstdio>
#include <vector>

namespace {

// Implements a named object that creates buffer~ objects on request and owns them in a list.
// polybuffer_init() registers the class and its messages; "appendempty" adds a member numbered by
// the list's length, and both "clear" and freeing the object go through polybuffer_clear().
struct Polybuffer {
  t_object ob;
  t_symbol *name;
  std::vector<t_object *> *members;
};

using maxapi::as_method;
using maxapi::Entry;

t_class *polybuffer_class = nullptr;

void *polybuffer_new(t_symbol *, long argc, t_atom *argv)
{
  Polybuffer *x = static_cast<Polybuffer *>(object_alloc(polybuffer_class));
  if (!x)
    return nullptr;
  x->members = new std::vector<t_object *>;
  // Only a symbol as first argument gives a name; other arguments are ignored. An object without
  // one is not bound and cannot append.
  x->name = (argc > 0 && argv[0].a_type == A_SYM) ? argv[0].a_w.w_sym : gensym("");
  if (x->name->s_name[0])
    globalsymbol_bind(&x->ob, x->name->s_name, 0);
  return x;
}

void polybuffer_clear(Polybuffer *x)
{
  std::vector<t_object *> members;
  // Emptied by the swap before anything is freed, so x->members never holds a pointer to a freed
  // member.
  members.swap(*x->members);
  for (t_object *m : members)
    object_free(m);
}

void polybuffer_free(Polybuffer *x)
{
  // Must come first, since it still uses the list deleted below.
  polybuffer_clear(x);
  if (x->name->s_name[0])
    globalsymbol_unbind(&x->ob, x->name->s_name, 0);
  delete x->members;
}

void polybuffer_appendempty(Polybuffer *x, t_symbol *, long argc, t_atom *argv)
{
  if (!x->name->s_name[0]) {
    object_error(&x->ob, "appendempty: polybuffer~ has no name");
    return;
  }
  double ms = argc > 0 ? atom_getfloat(argv) : 0.0;
  // Without arguments the size is 0 ms and the channel count 1.
  t_atom_long chans = argc > 1 ? atom_getlong(argv + 1) : 1;
  if (ms < 0 || chans < 1) {
    object_error(&x->ob, "appendempty: invalid size or channel count");
    return;
  }
  char member[1024];
  // Numbers start at 1: with two members in "drums" the next is "drums.3". After "clear" they
  // start at 1 again.
  snprintf(member, sizeof(member), "%s.%d", x->name->s_name, (int)x->members->size() + 1);
  t_atom args[3];
  atom_setsym(args, gensym(member));
  atom_setfloat(args + 1, ms);
  atom_setlong(args + 2, chans);
  t_object *b =
      static_cast<t_object *>(object_new_typed(gensym("box"), gensym("buffer~"), 3, args));
  if (!b) {
    object_error(&x->ob, "appendempty: cannot create buffer~ %s", member);
    return;
  }
  // Added only once created, so a failed attempt leaves its number for the next one.
  x->members->push_back(b);
}

void polybuffer_init()
{
  polybuffer_class =
      class_new("polybuffer~", as_method(&polybuffer_new), as_method(&Entry<polybuffer_free>::same),
                (long)sizeof(Polybuffer), nullptr, A_GIMME, 0);
  class_addmethod(polybuffer_class, as_method(&Entry<polybuffer_appendempty>::message),
                  "appendempty", A_GIMME, 0);
  class_addmethod(polybuffer_class, as_method(&Entry<polybuffer_clear>::message), "clear", 0);
  class_register(gensym("box"), polybuffer_class);
}

maxapi::Builtin_class builtin_polybuffer("box", "polybuffer~", &polybuffer_init);

} // namespace
