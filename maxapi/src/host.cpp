// Host-side calls that build on the rest of the layer.
#include "box_context.h"
#include "core.h"
#include "ui.h"

#include "ext_dictionary.h"
#include "ext_obex.h"

#include <algorithm>
#include <climits>

namespace maxapi {

// Creates objects for the host, sends them messages given as text, and destroys them. The create
// calls end in new_object, which passes the arguments straight on unless the class has
// CLASS_FLAG_NEWDICTIONARY; then the constructor gets the plain arguments followed by one
// dictionary atom. Text is parsed into atoms first, both for creation and for send, which also
// picks the selector.
t_object *new_object(t_symbol *name_space, t_symbol *name, long ac, const t_atom *av)
{
  t_class *c = find_or_load(name_space, name);
  if (!c || !(c->c_flags & CLASS_FLAG_NEWDICTIONARY))
    return static_cast<t_object *>(
        object_new_typed(name_space, name, ac, const_cast<t_atom *>(av)));
  // The box dictionary, as a patcher makes it: the "@" arguments and
  // "patching_rect" (the class default unless given), after the plain
  // arguments.
  t_dictionary *d = dictionary_new();
  if (!d)
    return nullptr;
  // Capped because the attribute calls take a short: 40000 atoms count as 32767 instead of
  // wrapping to a negative number.
  const short n = (short)std::min<long>(ac, SHRT_MAX);
  const long plain = attr_args_offset(n, const_cast<t_atom *>(av));
  attr_args_dictionary(d, n, const_cast<t_atom *>(av));
  if (!dictionary_hasentry(d, gensym("patching_rect"))) {
    const t_rect r = default_patching_rect(c);
    t_atom rect[4];
    atom_setfloat(rect, r.x);
    atom_setfloat(rect + 1, r.y);
    atom_setfloat(rect + 2, r.width);
    atom_setfloat(rect + 3, r.height);
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
  }
  // For "7 8 @size 3", plain is 2, so args ends up as 7, 8 and the dictionary.
  std::vector<t_atom> args(av, av + plain);
  args.emplace_back();
  atom_setobj(&args.back(), d);
  t_object *x =
      static_cast<t_object *>(object_new_typed(name_space, name, (long)args.size(), args.data()));
  object_free(d);
  return x;
}

} // namespace maxapi

namespace maxapi_host {

t_object *create_in(t_symbol *name_space, const std::string &classname, long ac, const t_atom *av)
{
  maxapi::Box_creation box;
  return maxapi::new_object(name_space, gensym(classname.c_str()), ac, av);
}

t_object *create(const std::string &classname, long ac, const t_atom *av)
{
  return create_in(gensym("box"), classname, ac, av);
}

t_object *create(const std::string &classname, const std::string &args)
{
  std::vector<t_atom> atoms = maxapi::parse_atoms(args.c_str());
  return create(classname, (long)atoms.size(), atoms.data());
}

void destroy(t_object *x)
{
  if (!maxapi::data_of(x))
    return;
  object_free(x);
  // Done after the free, to catch messages the object sent while being freed; x is only compared
  // here, not dereferenced.
  maxapi::forget_outlet_messages(x);
}

void release_connections(t_object *x)
{
  maxapi::release_connections(x);
}

bool send(t_object *x, long inlet, const std::string &message)
{
  std::vector<t_atom> atoms = maxapi::parse_atoms(message.c_str());
  if (atoms.empty())
    return false;
  // "foo 1 2" goes out as selector foo with two atoms.
  if (atoms[0].a_type == A_SYM)
    return send(x, inlet, atoms[0].a_w.w_sym, (long)atoms.size() - 1, atoms.data() + 1);
  // A lone 5 becomes "int"; "1 2 3" falls through to "list" with all three atoms.
  if (atoms.size() == 1)
    return send(x, inlet, gensym(atoms[0].a_type == A_LONG ? "int" : "float"), 1, atoms.data());
  return send(x, inlet, gensym("list"), (long)atoms.size(), atoms.data());
}

} // namespace maxapi_host
