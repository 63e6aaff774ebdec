// The layer's own "maxapi.prepend WORD ...", for scripts, as Max's prepend:
// every message that arrives leaves with the stored atoms in front ("list 1 2"
// and "1" lose their selector, any other message keeps it: "bang" gives
// "WORD bang"); "set ..." replaces the stored atoms. A stored number first
// makes the output a list. So a list of a "tavo" chain reaches a container
// as "append 1 1 values ..." through "maxapi.prepend append 1 1".
#include "calls.h"
#include "core.h"
#include "layer.h"

#include <mutex>
#include <new>
#include <vector>

namespace {

using maxapi::as_method;
using maxapi::Entry;

struct Prepend {
  t_object ob;
  void *out;
  std::vector<t_atom> *head;
  // Messages may arrive from several threads (a model's training threads,
  // the main thread's "set"): the atoms are copied under it, sent after.
  std::mutex *mutex;
};

t_class *prepend_class;

void *prepend_new(t_symbol *, long ac, t_atom *av)
{
  Prepend *x = static_cast<Prepend *>(object_alloc(prepend_class));
  if (!x)
    return nullptr;
  x->head = new (std::nothrow) std::vector<t_atom>(av, av + (ac > 0 ? ac : 0));
  x->mutex = new (std::nothrow) std::mutex;
  if (!x->head || !x->mutex) {
    object_free(x);
    return nullptr;
  }
  x->out = outlet_new(x, nullptr);
  return x;
}

void prepend_free(Prepend *x)
{
  delete x->head;
  x->head = nullptr;
  delete x->mutex;
  x->mutex = nullptr;
}

// The stored atoms, the selector s unless it is null, then the atoms.
void prepend_out(Prepend *x, t_symbol *s, long ac, const t_atom *av)
{
  std::vector<t_atom> all;
  {
    std::lock_guard<std::mutex> lock(*x->mutex);
    all = *x->head;
  }
  if (s) {
    t_atom a;
    atom_setsym(&a, s);
    all.push_back(a);
  }
  all.insert(all.end(), av, av + (ac > 0 ? ac : 0));
  // Outlets take a short count.
  if (all.size() > 32767) {
    object_error(&x->ob, "%zu atoms: more than a message holds", all.size());
    return;
  }
  const short n = static_cast<short>(all.size());
  if (n == 0)
    outlet_bang(x->out);
  else if (all[0].a_type == A_SYM)
    outlet_anything(x->out, all[0].a_w.w_sym, static_cast<short>(n - 1), all.data() + 1);
  else if (n == 1 && all[0].a_type == A_LONG)
    outlet_int(x->out, all[0].a_w.w_long);
  else if (n == 1 && all[0].a_type == A_FLOAT)
    outlet_float(x->out, all[0].a_w.w_float);
  else
    outlet_list(x->out, nullptr, n, all.data());
}

void prepend_int(Prepend *x, long v)
{
  t_atom a;
  atom_setlong(&a, v);
  prepend_out(x, nullptr, 1, &a);
}

void prepend_float(Prepend *x, double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  prepend_out(x, nullptr, 1, &a);
}

void prepend_list(Prepend *x, t_symbol *, long ac, t_atom *av)
{
  prepend_out(x, nullptr, ac, av);
}

void prepend_anything(Prepend *x, t_symbol *s, long ac, t_atom *av)
{
  prepend_out(x, s, ac, av);
}

void prepend_bang(Prepend *x)
{
  prepend_out(x, gensym("bang"), 0, nullptr);
}

void prepend_set(Prepend *x, t_symbol *, long ac, t_atom *av)
{
  std::lock_guard<std::mutex> lock(*x->mutex);
  x->head->assign(av, av + (ac > 0 ? ac : 0));
}

void prepend_init()
{
  prepend_class =
      class_new("maxapi.prepend", as_method(prepend_new), as_method(&Entry<prepend_free>::same),
                (long)sizeof(Prepend), (method)0L, A_GIMME, 0);
  class_addmethod(prepend_class, as_method(&Entry<prepend_int>::message), "int", A_LONG, 0);
  class_addmethod(prepend_class, as_method(&Entry<prepend_float>::message), "float", A_FLOAT, 0);
  class_addmethod(prepend_class, as_method(&Entry<prepend_list>::message), "list", A_GIMME, 0);
  class_addmethod(prepend_class, as_method(&Entry<prepend_anything>::message), "anything", A_GIMME,
                  0);
  class_addmethod(prepend_class, as_method(&Entry<prepend_bang>::message), "bang", 0);
  class_addmethod(prepend_class, as_method(&Entry<prepend_set>::message), "set", A_GIMME, 0);
  class_register(CLASS_BOX, prepend_class);
}

maxapi::Builtin_class builtin_prepend("box", "maxapi.prepend", &prepend_init);

} // namespace
