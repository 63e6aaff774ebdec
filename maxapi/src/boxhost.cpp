// Host side of boxes: painting a box into a PNG file and the mouse messages a
// box receives, called with the exact types boxes declare them with.
#include "calls.h"
#include "core.h"
#include "safewrite.h"
#include "ui.h"

#include "ext_obex.h"
#include "maxapi_host.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Lets the host drive a single box directly. paint_box, box_mouse and box_wheel follow one path:
// reject an object that is not a box, take host_view(true) when no view is given, find the handler
// by name in the box's class and run it through call_registered. Painting lends the view a
// temporary canvas for the length of the call, while the mouse calls update the box's pointer
// position and run the handler inside an Event_scope. parse_modifiers turns text into the mask
// that the mouse calls take.
method box_method(t_object *box, const char *name)
{
  t_messlist *m = class_mess(object_class(box), gensym(name));
  return m ? m->m_fun : nullptr;
}

// The result is false in every case, so a caller can store the reason and fail in one statement; a
// null why drops the text.
bool failed(std::string *why, const std::string &text)
{
  if (why)
    *why = text;
  return false;
}

const char *mouse_message(maxapi_host::Mouse_event e)
{
  switch (e) {
  case maxapi_host::Mouse_event::down:
    return "mousedown";
  case maxapi_host::Mouse_event::drag:
    return "mousedrag";
  case maxapi_host::Mouse_event::up:
    return "mouseup";
  case maxapi_host::Mouse_event::move:
    return "mousemove";
  case maxapi_host::Mouse_event::enter:
    return "mouseenter";
  case maxapi_host::Mouse_event::leave:
    return "mouseleave";
  case maxapi_host::Mouse_event::doubleclick:
    return "mousedoubleclick";
  }
  return "mousemove";
}

} // namespace

namespace maxapi_host {

bool is_box(t_object *x)
{
  return maxapi::is_box(x);
}

long box_redraw_count(t_object *box)
{
  return maxapi::box_redraws(box);
}

// width and height get the zoomed pixel size, only on success, and either may be null.
bool paint_box(t_object *box, t_object *view, const std::string &png_file, int *width, int *height,
               std::string *why)
{
  if (!maxapi::is_box(box))
    return failed(why, "not a box");
  method paint = box_method(box, "paint");
  if (!paint)
    return failed(why, "the box has no paint method");
  if (!view)
    view = host_view(true);
  t_rect r{};
  jbox_get_rect_for_view(box, view, &r);
  const double zoom = maxapi::view_zoom(view);
  // A box 100 by 20.4 at zoom 2 gives a canvas of 200 by 41.
  const double w = std::round(r.width * zoom), h = std::round(r.height * zoom);
  // Tested as doubles, before the casts, because converting a value that int cannot hold is
  // undefined.
  if (!maxapi::image_size_fits(w, h))
    return failed(why, "the box has no drawable size");
  cairo_surface_t *canvas =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  if (cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
    // Cairo returns an error surface rather than null, so it is destroyed here too.
    cairo_surface_destroy(canvas);
    return failed(why, "out of memory");
  }
  t_jgraphics *g = maxapi::graphics_over(canvas, zoom);
  maxapi::set_view_canvas(view, g);
  maxapi::call_registered<void, t_object *, t_object *>(paint, box, view);
  // The paint may have freed the view.
  maxapi::set_view_canvas(view, nullptr);
  jgraphics_destroy(g);
  cairo_surface_flush(canvas);
  std::string reason;
  const bool written = maxapi::write_png(canvas, png_file, &reason);
  cairo_surface_destroy(canvas);
  if (!written)
    return failed(why, reason);
  if (width)
    *width = static_cast<int>(w);
  if (height)
    *height = static_cast<int>(h);
  return true;
}

// False means only that the object is no box; a box without a handler for the event still yields
// true.
bool box_mouse(t_object *box, t_object *view, Mouse_event event, double x, double y, long modifiers)
{
  if (!maxapi::is_box(box))
    return false;
  if (!view)
    view = host_view(true);
  const t_pt pt{x, y};
  t_pt previous{};
  // Runs for every event, not just drags, since the delta below needs the previous position.
  maxapi::box_mouse_at(box, pt, &previous);
  if ((event == Mouse_event::down || event == Mouse_event::drag ||
       event == Mouse_event::doubleclick) &&
      !(modifiers & (eRightButton | eMiddleButton)))
    modifiers |= eLeftButton;
  const char *name = mouse_message(event);
  t_pt arg = pt;
  // With previous at (10, 10), a drag to (13, 8) passes (3, -2) instead of the position.
  if (event == Mouse_event::drag && maxapi::box_drag_delta(box)) {
    name = "mousedragdelta";
    arg = t_pt{x - previous.x, y - previous.y};
  }
  maxapi::Event_scope scope;
  if (method fn = box_method(box, name))
    maxapi::call_registered<void, t_object *, t_object *, t_pt, long>(fn, box, view, arg,
                                                                      modifiers);
  return true;
}

bool box_wheel(t_object *box, t_object *view, double x, double y, double dx, double dy,
               long modifiers)
{
  if (!maxapi::is_box(box))
    return false;
  if (!view)
    view = host_view(true);
  const t_pt pt{x, y};
  t_pt previous{};
  maxapi::box_mouse_at(box, pt, &previous);
  maxapi::Event_scope scope;
  if (method fn = box_method(box, "mousewheel"))
    maxapi::call_registered<void, t_object *, t_object *, t_pt, long, double, double>(
        fn, box, view, pt, modifiers, dx, dy);
  return true;
}

// Takes a decimal number or names joined by '+'; on failure *modifiers stays untouched.
bool parse_modifiers(const std::string &text, long *modifiers)
{
  if (text.empty())
    return false;
  char *end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (!*end) {
    if (n < 0 || errno == ERANGE)
      return false;
    *modifiers = n;
    return true;
  }
  static const struct {
    const char *name;
    long bit;
  } names[] = {{"command", eCommandKey},   {"shift", eShiftKey},  {"control", eControlKey},
               {"option", eAltKey},        {"left", eLeftButton}, {"right", eRightButton},
               {"middle", eMiddleButton},  {"popup", ePopupMenu}, {"capslock", eCapsLock},
               {"autorepeat", eAutoRepeat}};
  long bits = 0;
  std::istringstream in(text);
  std::string word;
  while (std::getline(in, word, '+')) {
    bool known = false;
    for (const auto &e : names)
      if (word == e.name) {
        bits |= e.bit;
        known = true;
      }
    if (!known)
      return false;
  }
  // getline yields no empty last word, so "shift+" would otherwise pass as "shift"; "shift++left"
  // already fails on its empty middle word.
  if (!text.empty() && text.back() == '+')
    return false;
  *modifiers = bits;
  return true;
}

} // namespace maxapi_host
