// The host's patcher and its view, the patcher-view calls over both these
// and the views of patcher windows, and the cursors set in views.
//
// The view's "visible", "locked", "zoomfactor" and "visiblecanvasrect" are
// attributes, so that setting them notifies attached objects with
// "attr_modified"; freeing the view notifies them with "free".
#include "calls.h"
#include "core.h"
#include "jpatcher_window.h"
#include "ui.h"

#include "ext_obex.h"
#include "ext_obex_util.h"
#include "maxapi_host.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

// Holds one host patcher and its current view, and answers patcher-view calls for that view and
// for the views of patcher windows. Calls try the host view first through as_host_view(), and
// several then fall back on window_view_info(). The Views record carries the shared state:
// patcher, view, cursors and serial counter, guarded by its mutex. Because view_free() takes that
// mutex itself, a view must be freed with the lock released.
struct Host_view {
  t_object ob;
  t_object *patcher;
  long visible;
  long locked;
  double zoomfactor;
  double visiblecanvasrect[4];
  t_jgraphics *canvas; // during a paint
  std::uint64_t serial;
};

struct Views {
  std::mutex mutex;
  t_object *patcher = nullptr;
  Host_view *view = nullptr;
  std::map<t_object *, long> cursors;
  std::uint64_t serials = 0;
};

Views &views()
{
  // Allocated once and never deleted, so a view freed while the process is exiting can still take
  // the mutex.
  static Views *v = new Views;
  return *v;
}

void view_free(Host_view *x)
{
  Views &v = views();
  std::lock_guard<std::mutex> lock(v.mutex);
  // Tested because the object being freed need not be the current view; a newer view must stay
  // registered.
  if (v.view == x)
    v.view = nullptr;
  // Drops the cursor entry, so that a later object at the same address does not inherit it.
  v.cursors.erase(&x->ob);
}

t_class *view_class()
{
  static t_class *c = [] {
    t_class *k = maxapi::internal_class("patcherview", (long)sizeof(Host_view),
                                        maxapi::as_method(&maxapi::Entry<view_free>::same));
    CLASS_ATTR_LONG(k, "visible", 0, Host_view, visible);
    CLASS_ATTR_LONG(k, "locked", 0, Host_view, locked);
    CLASS_ATTR_DOUBLE(k, "zoomfactor", 0, Host_view, zoomfactor);
    CLASS_ATTR_DOUBLE_ARRAY(k, "visiblecanvasrect", 0, Host_view, visiblecanvasrect, 4);
    return k;
  }();
  return c;
}

// Gives the view only if data_of() knows the object and its class is view_class(). Views of
// patcher windows therefore give null, which sends callers to their window branch or default.
Host_view *as_host_view(t_object *v)
{
  if (!v || !maxapi::data_of(v) || object_class(v) != view_class())
    return nullptr;
  return reinterpret_cast<Host_view *>(v);
}

// Declared ahead because open_view() and patcher() call each other.
t_object *patcher(Views &v);

// Caller holds the lock.
Host_view *open_view(Views &v)
{
  if (!v.view) {
    Host_view *x = static_cast<Host_view *>(object_alloc(view_class()));
    if (!x)
      return nullptr;
    x->patcher = patcher(v);
    // The starting values are written straight to the fields, not through the attributes, so no
    // "attr_modified" goes out for them.
    x->visible = 1;
    x->locked = 0;
    x->zoomfactor = 1;
    // Incremented before use, so serials start at 1 and 0 stays free for "not a host view" in
    // view_serial(). A view opened after a close gets a new number even if it lands at the same
    // address.
    x->serial = ++v.serials;
    x->visiblecanvasrect[0] = x->visiblecanvasrect[1] = 0;
    x->visiblecanvasrect[2] = 640;
    x->visiblecanvasrect[3] = 480;
    v.view = x;
  }
  return v.view;
}

// The patcher, made with its first view. Caller holds the lock.
t_object *patcher(Views &v)
{
  if (!v.patcher) {
    // Of no name space, so that it never stands in the way of the classes
    // registered as "jpatcher".
    static t_class *c = maxapi::internal_class("jpatcher", (long)sizeof(t_object), nullptr);
    // Stored before open_view() runs, since that calls patcher() again and has to find the patcher
    // already there.
    v.patcher = static_cast<t_object *>(object_alloc(c));
    open_view(v);
  }
  return v.patcher;
}

} // namespace

namespace maxapi {

double view_zoom(t_object *view)
{
  Host_view *x = as_host_view(view);
  // Falls back to 1 for a zoom that is zero or negative as well, so the result can be used as a
  // divisor; patcherview_get_zoomfactor() returns the field as it is.
  return x && x->zoomfactor > 0 ? x->zoomfactor : 1;
}

std::uint64_t view_serial(t_object *view)
{
  Host_view *x = as_host_view(view);
  return x ? x->serial : 0;
}

t_jgraphics *view_canvas(t_object *view)
{
  Host_view *x = as_host_view(view);
  return x ? x->canvas : nullptr;
}

void set_view_canvas(t_object *view, t_jgraphics *g)
{
  if (Host_view *x = as_host_view(view))
    x->canvas = g;
}

} // namespace maxapi

extern "C" {

t_object *jpatcher_get_firstview(t_object *p)
{
  // Windows are asked first, before the lock is taken. For the host patcher the answer is its
  // current view or null; no view is opened here.
  if (t_object *w = maxapi::window_first_view(p))
    return w;
  Views &v = views();
  std::lock_guard<std::mutex> lock(v.mutex);
  return p && p == v.patcher && v.view ? &v.view->ob : nullptr;
}

t_object *jpatcher_get_toppatcher(t_object *p)
{
  return maxapi::data_of(p) ? p : nullptr;
}

t_object *patcherview_get_patcher(t_object *pv)
{
  if (Host_view *x = as_host_view(pv))
    return x->patcher;
  t_object *w = nullptr;
  bool visible = false;
  double r[4];
  return maxapi::window_view_info(pv, &w, &visible, r) ? w : nullptr;
}

char patcherview_get_visible(t_object *pv)
{
  if (Host_view *x = as_host_view(pv))
    return x->visible != 0;
  t_object *w = nullptr;
  bool visible = false;
  double r[4];
  return maxapi::window_view_info(pv, &w, &visible, r) && visible;
}

// Only the host view can be locked; the view of a patcher window reports 0.
char patcherview_get_locked(t_object *p)
{
  Host_view *x = as_host_view(p);
  return x && x->locked != 0;
}

double patcherview_get_zoomfactor(t_object *pv)
{
  Host_view *x = as_host_view(pv);
  return x ? x->zoomfactor : 1;
}

t_max_err patcherview_get_rect(t_object *pv, t_rect *pr)
{
  if (!pr)
    return MAX_ERR_INVALID_PTR;
  if (Host_view *x = as_host_view(pv)) {
    *pr = t_rect{x->visiblecanvasrect[0], x->visiblecanvasrect[1], x->visiblecanvasrect[2],
                 x->visiblecanvasrect[3]};
    return MAX_ERR_NONE;
  }
  t_object *w = nullptr;
  bool visible = false;
  double r[4];
  // For a window view only the size, r[2] by r[3], is passed on, with the origin set to 0, 0; the
  // host view reports its whole "visiblecanvasrect".
  if (!maxapi::window_view_info(pv, &w, &visible, r))
    return MAX_ERR_INVALID_PTR;
  *pr = t_rect{0, 0, r[2], r[3]};
  return MAX_ERR_NONE;
}

t_object *patcherview_get_jgraphics(t_object *pv)
{
  return reinterpret_cast<t_object *>(maxapi::view_canvas(pv));
}

void jmouse_setcursor(t_object *patcherview, t_object *, t_jmouse_cursortype type)
{
  if (!maxapi::data_of(patcherview))
    return;
  Views &v = views();
  std::lock_guard<std::mutex> lock(v.mutex);
  // The last cursor set for a view replaces the one before; view_cursor() reads it back.
  v.cursors[patcherview] = static_cast<long>(type);
}

} // extern "C"

namespace maxapi_host {

t_object *host_patcher()
{
  Views &v = views();
  std::lock_guard<std::mutex> lock(v.mutex);
  return patcher(v);
}

// With open false this only reports the current view, which is null after a close; with open true
// it makes a new one if there is none.
t_object *host_view(bool open)
{
  Views &v = views();
  std::lock_guard<std::mutex> lock(v.mutex);
  if (open)
    open_view(v);
  return v.view ? &v.view->ob : nullptr;
}

bool view_set(t_object *view, const std::string &attribute, double value, std::string *why)
{
  auto failed = [why](const std::string &text) {
    if (why)
      *why = text;
    return false;
  };
  if (!as_host_view(view))
    return failed("no view");
  if (attribute == "zoomfactor") {
    // isfinite() is needed because NaN passes both comparisons. 64 itself is accepted, 0 is not.
    if (!std::isfinite(value) || value <= 0 || value > 64)
      return failed("zoom must be a number above 0 and at most 64");
    object_attr_setfloat(view, gensym("zoomfactor"), value);
    return true;
  }
  if (attribute == "visible" || attribute == "locked") {
    // Only exactly 0 and 1 pass, so the cast below never truncates: 0.5 is refused instead of
    // becoming 0.
    if (value != 0 && value != 1)
      return failed(attribute + " must be 0 or 1");
    object_attr_setlong(view, gensym(attribute.c_str()), static_cast<t_atom_long>(value));
    return true;
  }
  return failed("unknown view attribute " + attribute);
}

void close_view(t_object *view)
{
  // Called without the lock, because freeing the view leads to view_free(), which takes it.
  if (as_host_view(view))
    object_free(view);
}

long view_cursor(t_object *view)
{
  Views &v = views();
  std::lock_guard<std::mutex> lock(v.mutex);
  auto it = v.cursors.find(view);
  // -1 means that no cursor was set for this view.
  return it == v.cursors.end() ? -1 : it->second;
}

} // namespace maxapi_host
