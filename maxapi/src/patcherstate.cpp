// Binbufs, pattr calls, patchers and preset storage.
#include <mutex>
#include <string>
#include <vector>

#include "calls.h"
#include "core.h"
#include "ext.h"
#include "maxapi_layer.h"
#include "ext_obex.h"
#include "jpatcher_api.h"
#include "maxapi_host_state.h"

namespace {

// Keeps lists of messages in binbuf objects and the name, paths and title of patcher objects, and
// stores and recalls presets. Calls that take a binbuf or a patcher check its validity and class
// first, so a null, stale or foreign pointer gives an error, a fallback or no action. A preset
// makes a round trip: preset_store() publishes a new binbuf through a symbol's s_thing while it
// calls the objects' "preset" methods, and preset_recall() later splits the stored atoms at the
// A_SEMI marks and sends the messages back.
struct t_binbuf_impl {
  t_object ob;
  std::vector<t_atom> *atoms;
  std::mutex *mutex;
};

struct t_jpatcher_impl {
  t_object ob;
  t_symbol *name;
  t_symbol *filepath;
  t_symbol *filename;
  t_symbol *title;
};

void *unused_new()
{
  return nullptr;
}

// Releases what binbuf_new() made with new; the object's own memory is not freed here.
void binbuf_class_free(t_binbuf_impl *x)
{
  delete x->atoms;
  delete x->mutex;
  x->atoms = nullptr;
  x->mutex = nullptr;
}

t_class *binbuf_class()
{
  // Filled once, by the first caller. object_isbinbuf() compares with this same pointer, so a
  // second class made for binbufs would leave the existing ones unrecognised.
  static t_class *c = [] {
    t_class *k = class_new("binbuf", maxapi::as_method(&unused_new),
                           maxapi::as_method(&maxapi::Entry<binbuf_class_free>::same),
                           sizeof(t_binbuf_impl), (method)0L, 0);
    class_register(CLASS_NOBOX, k);
    return k;
  }();
  return c;
}

// Of no name space: "jpatcher" in "nobox" is the class of patcher windows.
t_class *jpatcher_class()
{
  static t_class *c = maxapi::internal_class("jpatcher", (long)sizeof(t_jpatcher_impl), nullptr);
  return c;
}

t_binbuf_impl *as_binbuf(void *x)
{
  return object_isbinbuf(x) ? (t_binbuf_impl *)x : nullptr;
}

t_jpatcher_impl *as_patcher(t_object *p)
{
  return object_isjpatcher(p) ? (t_jpatcher_impl *)p : nullptr;
}

t_symbol *empty()
{
  return gensym("");
}

// A symbol field of a patcher; the empty symbol for no patcher.
t_symbol *symbol_field(t_object *p, t_symbol *t_jpatcher_impl::*field)
{
  t_jpatcher_impl *x = as_patcher(p);
  return x ? x->*field : empty();
}

} // namespace

void *binbuf_new(void)
{
  t_binbuf_impl *x = (t_binbuf_impl *)object_alloc(binbuf_class());
  if (!x)
    return nullptr;
  x->atoms = new std::vector<t_atom>();
  x->mutex = new std::mutex();
  return x;
}

long object_isbinbuf(void *x)
{
  // The order matters: o_messlist is read only after object_isvalid() has accepted the pointer.
  return x && object_isvalid(x) && ((t_object *)x)->o_messlist == (t_messlist *)binbuf_class();
}

void binbuf_insert(void *x, t_symbol *, short argc, t_atom *argv)
{
  t_binbuf_impl *b = as_binbuf(x);
  if (!b || argc <= 0 || !argv)
    return;
  std::lock_guard<std::mutex> lock(*b->mutex);
  b->atoms->insert(b->atoms->end(), argv, argv + argc);
  // Each insert closes with its own A_SEMI, so three atoms take four places; preset_recall() finds
  // the ends of messages by these marks. With an argc of zero or less no mark is added either.
  t_atom semi{};
  semi.a_type = A_SEMI;
  b->atoms->push_back(semi);
}

// Lends the binbuf's own array, not a copy: the caller must not free it, and an insert, a clear or
// freeing the binbuf can invalidate it. The count includes the A_SEMI atoms. An empty binbuf
// succeeds with a count of 0 and a null array.
t_max_err binbuf_getatoms(void *x, long *ac, t_atom **av)
{
  t_binbuf_impl *b = as_binbuf(x);
  if (!b || !ac || !av)
    return MAX_ERR_INVALID_PTR;
  *ac = (long)b->atoms->size();
  *av = b->atoms->empty() ? nullptr : b->atoms->data();
  return MAX_ERR_NONE;
}

void binbuf_clear(void *x)
{
  t_binbuf_impl *b = as_binbuf(x);
  if (!b)
    return;
  std::lock_guard<std::mutex> lock(*b->mutex);
  b->atoms->clear();
}

t_max_err object_getvalueof(void *x, long *ac, t_atom **av)
{
  if (!x || !object_isvalid(x))
    return MAX_ERR_INVALID_PTR;
  // A valid object whose class has no "getvalueof" gives MAX_ERR_GENERIC and leaves ac and av
  // untouched; otherwise the method's own result is returned.
  t_messlist *m = class_mess(object_class(x), gensym("getvalueof"));
  if (!m || !m->m_fun)
    return MAX_ERR_GENERIC;
  return maxapi::call_registered<t_max_err, t_object *, long *, t_atom **>(
      m->m_fun, static_cast<t_object *>(x), ac, av);
}

t_max_err object_setvalueof(void *x, long ac, t_atom *av)
{
  if (!x || !object_isvalid(x))
    return MAX_ERR_INVALID_PTR;
  t_messlist *m = class_mess(object_class(x), gensym("setvalueof"));
  if (!m || !m->m_fun)
    return MAX_ERR_GENERIC;
  return maxapi::call_registered<t_max_err, t_object *, long, t_atom *>(
      m->m_fun, static_cast<t_object *>(x), ac, av);
}

long object_isjpatcher(void *x)
{
  return x && object_isvalid(x) && ((t_object *)x)->o_messlist == (t_messlist *)jpatcher_class();
}

t_symbol *jpatcher_get_name(t_object *p)
{
  return symbol_field(p, &t_jpatcher_impl::name);
}

t_symbol *jpatcher_get_filepath(t_object *p)
{
  return symbol_field(p, &t_jpatcher_impl::filepath);
}

t_symbol *jpatcher_get_filename(t_object *p)
{
  return symbol_field(p, &t_jpatcher_impl::filename);
}

t_symbol *jpatcher_get_title(t_object *p)
{
  return symbol_field(p, &t_jpatcher_impl::title);
}

t_max_err jpatcher_set_title(t_object *p, t_symbol *ps)
{
  t_jpatcher_impl *x = as_patcher(p);
  if (!x)
    return MAX_ERR_INVALID_PTR;
  // A null symbol clears the title instead of being stored, so the getter has a symbol to return.
  x->title = ps ? ps : empty();
  return MAX_ERR_NONE;
}

namespace maxapi_host {

t_object *patcher_new(const std::string &name, const std::string &filepath)
{
  t_jpatcher_impl *x = (t_jpatcher_impl *)object_alloc(jpatcher_class());
  if (!x)
    return nullptr;
  x->name = gensym(name.c_str());
  x->title = x->name;
  x->filepath = gensym(filepath.c_str());
  // The file name is what follows the last slash: "/a/b.maxpat" gives "b.maxpat", and a path
  // without a slash is used whole.
  size_t slash = filepath.find_last_of('/');
  x->filename =
      gensym(slash == std::string::npos ? filepath.c_str() : filepath.c_str() + slash + 1);
  return (t_object *)x;
}

bool attach_patcher(t_object *x, t_object *patcher)
{
  if (!x || !object_isjpatcher(patcher))
    return false;
  return object_obex_store(x, gensym("#P"), patcher) == MAX_ERR_NONE;
}

t_object *preset_store(const std::vector<t_object *> &objects)
{
  t_object *b = (t_object *)binbuf_new();
  if (!b)
    return nullptr;
  t_symbol *bound = gensym("_preset");
  // The old binding is put back after the loop, so a preset stored from within another one does
  // not cut the outer one off from its binbuf.
  t_object *previous = bound->s_thing;
  bound->s_thing = b;
  for (t_object *x : objects)
    if (x && object_isvalid(x) && class_mess(object_class(x), gensym("preset")))
      object_method(x, gensym("preset"));
  bound->s_thing = previous;
  return b;
}

long preset_recall(t_object *binbuf)
{
  long ac = 0;
  t_atom *av = nullptr;
  if (binbuf_getatoms(binbuf, &ac, &av) || !av)
    return 0;
  // Copy: a recalled object may store into the same binbuf.
  std::vector<t_atom> atoms(av, av + ac);
  long sent = 0;
  size_t start = 0;
  // Runs one step past the end so that a last message without an A_SEMI is still handled.
  for (size_t i = 0; i <= atoms.size(); i++) {
    if (i < atoms.size() && atoms[i].a_type != A_SEMI)
      continue;
    size_t n = i - start;
    // A message is an A_OBJ target, one atom that is not checked, an A_SYM selector, then the
    // arguments. For a target, a name, "int", 5 and A_SEMI, n is 4 and "int" goes out with one
    // argument. Shorter or different runs, and targets that are no longer valid, are skipped and
    // not counted.
    if (n >= 3 && atoms[start].a_type == A_OBJ && atoms[start + 2].a_type == A_SYM &&
        object_isvalid(atoms[start].a_w.w_obj)) {
      typedmess(atoms[start].a_w.w_obj, atoms[start + 2].a_w.w_sym, (short)(n - 3),
                &atoms[start + 3]);
      sent++;
    }
    start = i + 1;
  }
  return sent;
}

} // namespace maxapi_host
