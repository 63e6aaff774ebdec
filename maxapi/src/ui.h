// Records behind jgraphics.h and the box calls of jpatcher_api.h.
#pragma once

#include "jpatcher_api.h"

#include <cairo.h>

#include <cstdint>

struct _jsurface {
  cairo_surface_t *surface;
  method freefun;
  void *freearg;
};

struct _jgraphics {
  cairo_t *cr;
};

namespace maxapi {

// A context over a cairo surface with user units scaled by zoom: opaque
// black, line width 1. Null when cairo cannot make one.
t_jgraphics *graphics_over(cairo_surface_t *surface, double zoom);
// Whether an image of width x height pixels may be allocated: each side
// 1 to 32767, at most 64 Mi pixels in all.
bool image_size_fits(double width, double height);
// Paints surface into g at device pixel (x, y), ignoring g's transform and
// dropping its current path; its source and other state are kept.
void paint_surface(t_jgraphics *g, cairo_surface_t *surface, double x, double y);

// The host's views: zoom factor of a view (1 for another object) and the
// context its current paint draws into.
double view_zoom(t_object *view);
// A number no other view had (0 for an object that is no host view), so that
// state kept per view is never taken over by a later view at the same address.
std::uint64_t view_serial(t_object *view);
t_jgraphics *view_canvas(t_object *view);
void set_view_canvas(t_object *view, t_jgraphics *g);

} // namespace maxapi

namespace maxapi {

// Boxes (jbox.cpp): whether x went through jbox_new, and the state the host
// reads and the mouse calls keep.
bool is_box(t_object *x);
long box_redraws(t_object *box);
bool box_drag_delta(t_object *box);
// Records pt as the box's last mouse point; previous receives the point
// before (pt itself for the first event).
void box_mouse_at(t_object *box, t_pt pt, t_pt *previous);
// An object by class name; for a CLASS_FLAG_NEWDICTIONARY class with the
// box dictionary a patcher makes (the "@" arguments and "patching_rect", the
// class default unless given) after the plain arguments.
t_object *new_object(t_symbol *name_space, t_symbol *name, long ac, const t_atom *av);
// The class default of "patching_rect" (0 0 100 100 without one).
t_rect default_patching_rect(t_class *c);

} // namespace maxapi
