// Patcher windows made by objects: the "jpatcher" class of the "nobox" name
// space (made from one dictionary atom: "defrect", "title" and flags), its
// first view, boxes made in it by newobject_sprintf, and attr_args_dictionary.
// There is no screen: "vis" and "invis" are recorded for tests, and closing
// a window (maxapi_host::close_patcher) tells the objects attached to the
// view and the patcher with "free" before freeing both.
#include "calls.h"
#include "core.h"
#include "jpatcher_window.h"
#include "layer.h"
#include "ui.h"

#include "ext_dictionary.h"
#include "jpatcher_api.h"
#include "maxapi_host.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps windows and their views as two object classes that point at each other: window_new builds
// the window, makes its view and adds it to a shared open list, and window_free undoes this. The
// list has its own mutex, which is let go before other objects are notified or freed. Functions
// that take a t_object go through as_window or a like class check first, so a foreign object gives
// null, false or an empty result.
struct Window_patcher;

struct Window_view {
  // Stays the first member: a t_object pointer to a view is cast to the whole struct.
  t_object ob;
  // Back pointer, not owned; view_new leaves it alone and window_new sets it.
  Window_patcher *patcher;
};

struct Window_patcher {
  t_object ob;
  Window_view *view;
  // Held by pointer because object_alloc runs no C++ constructors: window_new makes both vectors
  // and window_free deletes them.
  std::vector<t_object *> *boxes;
  std::vector<std::string> *shown; // "vis" and "invis", in order
  t_symbol *title;
  double rect[4];
};

t_class *view_class = nullptr;
t_class *window_class = nullptr;

// The mutex guards this list only, not the boxes or the shown words of a window.
struct Windows {
  std::mutex mutex;
  std::vector<t_object *> open;
};

Windows &windows()
{
  // Never deleted, so a window freed while the program exits still finds the list and its mutex.
  static Windows *w = new Windows;
  return *w;
}

void *view_new(t_symbol *, long, t_atom *)
{
  return object_alloc(view_class);
}

void view_init()
{
  view_class = class_new("patcherview", maxapi::as_method(&view_new), nullptr,
                         (long)sizeof(Window_view), nullptr, A_GIMME, 0);
  class_register(gensym("nobox"), view_class);
}

maxapi::Builtin_class builtin_view("nobox", "patcherview", &view_init);

void *window_new(t_symbol *, long ac, t_atom *av)
{
  // Looking the name up runs view_init the first time, which sets view_class; without it the
  // object_alloc for the view below would get a null class.
  if (!view_class)
    class_findbyname(gensym("nobox"), gensym("patcherview"));
  Window_patcher *x = static_cast<Window_patcher *>(object_alloc(window_class));
  if (!x)
    return nullptr;
  x->boxes = new std::vector<t_object *>;
  x->shown = new std::vector<std::string>;
  x->title = gensym("Untitled");
  x->rect[0] = x->rect[1] = 0;
  x->rect[2] = 400;
  x->rect[3] = 300;
  // Only the first atom is looked at. Without an object there, the window stays "Untitled" at 0 0
  // 400 300.
  if (ac >= 1 && atom_gettype(av) == A_OBJ) {
    t_dictionary *d = static_cast<t_dictionary *>(atom_getobj(av));
    long n = 0;
    t_atom *r = nullptr;
    // A "defrect" of fewer than four atoms is ignored as a whole, so the default rectangle is
    // never half replaced.
    if (dictionary_getatoms(d, gensym("defrect"), &n, &r) == MAX_ERR_NONE && n >= 4)
      for (int i = 0; i < 4; ++i)
        x->rect[i] = atom_getfloat(r + i);
    t_symbol *title = nullptr;
    if (dictionary_getsym(d, gensym("title"), &title) == MAX_ERR_NONE && title)
      x->title = title;
  }
  // A failed view does not fail the window, which is why later code tests x->view before using it.
  x->view = static_cast<Window_view *>(object_alloc(view_class));
  if (x->view)
    x->view->patcher = x;
  // Listed last, so open_windows cannot hand out a window that is still being built.
  Windows &w = windows();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.open.push_back(&x->ob);
  return x;
}

void window_free(Window_patcher *x)
{
  {
    // Off the list before anything is freed. The inner block ends the lock here, since freeing a
    // box runs code of other classes that may ask for the open windows, and std::mutex cannot be
    // locked twice by one thread.
    Windows &w = windows();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.open.erase(std::remove(w.open.begin(), w.open.end(), &x->ob), w.open.end());
  }
  for (t_object *b : *x->boxes)
    if (maxapi::data_of(b)) // a box may have been freed by its maker
      object_free(b);
  if (x->view)
    object_free(x->view);
  delete x->boxes;
  delete x->shown;
}

void window_vis(Window_patcher *x)
{
  x->shown->push_back("vis");
}
void window_invis(Window_patcher *x)
{
  x->shown->push_back("invis");
}

void window_init()
{
  window_class = class_new("jpatcher", maxapi::as_method(&window_new),
                           maxapi::as_method(&maxapi::Entry<window_free>::same),
                           (long)sizeof(Window_patcher), nullptr, A_GIMME, 0);
  class_addmethod(window_class, maxapi::as_method(&maxapi::Entry<window_vis>::message), "vis", 0);
  class_addmethod(window_class, maxapi::as_method(&maxapi::Entry<window_invis>::message), "invis",
                  0);
  class_register(gensym("nobox"), window_class);
}

maxapi::Builtin_class builtin_window("nobox", "jpatcher", &window_init);

Window_patcher *as_window(t_object *p)
{
  // Until window_init has run there is no window class, so nothing can be a window.
  if (!p || !window_class || object_class(p) != window_class)
    return nullptr;
  return reinterpret_cast<Window_patcher *>(p);
}

} // namespace

namespace maxapi {

// True means that the object is a window, even if this call had nothing left to close.
bool close_window_patcher(t_object *patcher)
{
  Window_patcher *x = as_window(patcher);
  if (!x)
    return false;
  {
    // The lock covers the search only: object_free below leads to window_free, which takes the
    // same mutex and would deadlock.
    Windows &w = windows();
    std::lock_guard<std::mutex> lock(w.mutex);
    // window_free unlists a window first of all, so one not found here is not notified or freed a
    // second time.
    if (std::find(w.open.begin(), w.open.end(), patcher) == w.open.end())
      return true;
  }
  if (x->view)
    object_notify(x->view, gensym("free"), nullptr);
  object_notify(x, gensym("free"), nullptr);
  object_free(x);
  return true;
}

} // namespace maxapi

namespace maxapi {

t_object *window_first_view(t_object *p)
{
  Window_patcher *x = as_window(p);
  return x && x->view ? &x->view->ob : nullptr;
}

// The outputs are written only when the result is true. The last recorded word decides visibility:
// "vis", "invis" gives false, a further "vis" gives true, and no word at all gives false.
bool window_view_info(t_object *view, t_object **window, bool *visible, double rect[4])
{
  if (!view || !view_class || object_class(view) != view_class)
    return false;
  Window_patcher *x = reinterpret_cast<Window_view *>(view)->patcher;
  if (!x)
    return false;
  *window = &x->ob;
  *visible = !x->shown->empty() && x->shown->back() == "vis";
  for (int i = 0; i < 4; ++i)
    rect[i] = x->rect[i];
  return true;
}

} // namespace maxapi

extern "C" {

// With the text "@maxclass comment @text hi" the class is comment and the arguments are "@text"
// and "hi". If "@maxclass" comes twice the last name wins; without a name after it, it stays an
// ordinary argument. No class means no box and a null result.
t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...)
{
  Window_patcher *x = as_window(patcher);
  if (!x || !fmt)
    return nullptr;
  va_list ap;
  va_start(ap, fmt);
  const std::string text = maxapi::vformat(fmt, ap);
  va_end(ap);
  long ac = 0;
  t_atom *av = nullptr;
  atom_setparse(&ac, &av, text.c_str());
  // "@maxclass name" names the box class; the other words are its arguments.
  t_symbol *cls = nullptr;
  std::vector<t_atom> rest;
  for (long i = 0; i < ac; ++i) {
    if (atom_gettype(av + i) == A_SYM && atom_getsym(av + i) == gensym("@maxclass") && i + 1 < ac &&
        atom_gettype(av + i + 1) == A_SYM) {
      cls = atom_getsym(av + i + 1);
      ++i;
      continue;
    }
    rest.push_back(av[i]);
  }
  // The atoms wanted were copied into rest, so the parsed array can go before the early return
  // below.
  if (av)
    sysmem_freeptr(av);
  if (!cls)
    return nullptr;
  t_object *box = maxapi::new_object(gensym("box"), cls, (long)rest.size(),
                                     rest.empty() ? nullptr : rest.data());
  if (box) {
    // From here window_free frees the box along with the window, unless its maker did so before.
    x->boxes->push_back(box);
    object_obex_store(box, gensym("#P"), &x->ob); // the box's patcher
  }
  return box;
}

// Each "@key" takes the atoms up to the next symbol starting with '@'. For 5 @size 10 20 @name
// foo, the 5 is skipped, size gets 10 20 and name gets foo.
void attr_args_dictionary(t_dictionary *x, short ac, t_atom *av)
{
  if (!x)
    return;
  for (long i = 0; i < ac; ++i) {
    if (atom_gettype(av + i) != A_SYM || atom_getsym(av + i)->s_name[0] != '@')
      continue;
    t_symbol *key = gensym(atom_getsym(av + i)->s_name + 1);
    long j = i + 1;
    while (j < ac && !(atom_gettype(av + j) == A_SYM && atom_getsym(av + j)->s_name[0] == '@'))
      ++j;
    // A key directly followed by another key, or at the end, is passed on with a count of 0.
    dictionary_appendatoms(x, key, j - i - 1, av + i + 1);
    // The loop's own ++i then lands on j, the next key.
    i = j - 1;
  }
}

} // extern "C"

namespace maxapi_host {

std::vector<std::string> patcher_shown(t_object *patcher)
{
  Window_patcher *x = as_window(patcher);
  return x ? *x->shown : std::vector<std::string>();
}

// Returns a copy of the list. A box freed by its maker is not taken out of it, so an entry may no
// longer be live.
std::vector<t_object *> patcher_boxes(t_object *patcher)
{
  Window_patcher *x = as_window(patcher);
  return x ? *x->boxes : std::vector<t_object *>();
}

std::vector<t_object *> open_windows()
{
  Windows &w = windows();
  // The copy is made under the lock, so a caller can close windows while walking the result.
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.open;
}

} // namespace maxapi_host
