// Host-side calls that build on the rest of the layer.
#include "box_context.h"
#include "core.h"

namespace maxapi_host {

t_object *create_in(t_symbol *name_space, const std::string &classname, long ac, const t_atom *av)
{
  maxapi::Box_creation box;
  return static_cast<t_object *>(
      object_new_typed(name_space, gensym(classname.c_str()), ac, const_cast<t_atom *>(av)));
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
  maxapi::forget_outlet_messages(x);
}

bool send(t_object *x, long inlet, const std::string &message)
{
  std::vector<t_atom> atoms = maxapi::parse_atoms(message.c_str());
  if (atoms.empty())
    return false;
  if (atoms[0].a_type == A_SYM)
    return send(x, inlet, atoms[0].a_w.w_sym, (long)atoms.size() - 1, atoms.data() + 1);
  if (atoms.size() == 1)
    return send(x, inlet, gensym(atoms[0].a_type == A_LONG ? "int" : "float"), 1, atoms.data());
  return send(x, inlet, gensym("list"), (long)atoms.size(), atoms.data());
}

} // namespace maxapi_host
