// Software jgraphics over cairo: image surfaces (own pixels or the caller's),
// contexts, the few drawing calls boxes use, and PNG files.
#include "calls.h"
#include "safewrite.h"
#include "ui.h"

#include "ext_path.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

// A C caller can pass a number outside the enum; ok is then false and the returned format must not
// be used.
cairo_format_t cairo_format(t_jgraphics_format f, bool *ok)
{
  *ok = true;
  switch (f) {
  case JGRAPHICS_FORMAT_ARGB32:
    return CAIRO_FORMAT_ARGB32;
  case JGRAPHICS_FORMAT_RGB24:
    return CAIRO_FORMAT_RGB24;
  case JGRAPHICS_FORMAT_A8:
    return CAIRO_FORMAT_A8;
  }
  *ok = false;
  return CAIRO_FORMAT_ARGB32;
}

// Takes over s even on failure. Cairo reports errors through the status rather than a null
// pointer. On failure freefun is not called, so the pixels stay with the caller.
t_jsurface *wrap(cairo_surface_t *s, method freefun, void *freearg)
{
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return new t_jsurface{s, freefun, freearg};
}

} // namespace

namespace maxapi {

// Limits each side and the total of 67,108,864 pixels: 8192 by 8192 just fits, while 10000 by 7000
// does not. NaN fails the comparisons and is refused.
bool image_size_fits(double width, double height)
{
  return width >= 1 && height >= 1 && width <= 32767 && height <= 32767 &&
         width * height <= 64.0 * 1024 * 1024;
}

t_jgraphics *graphics_over(cairo_surface_t *surface, double zoom)
{
  cairo_t *cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  // Callers draw in unzoomed units: at zoom 2 the line width of 1 covers two pixels.
  cairo_scale(cr, zoom, zoom);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_line_width(cr, 1);
  return new t_jgraphics{cr};
}

void paint_surface(t_jgraphics *g, cairo_surface_t *surface, double x, double y)
{
  cairo_surface_flush(surface);
  cairo_save(g->cr);
  // Drops the scale of g, so a layer already drawn at the view's zoom is not enlarged twice.
  cairo_identity_matrix(g->cr);
  // Cairo's save and restore do not cover the path, so a path the caller had begun on g is lost.
  cairo_new_path(g->cr);
  cairo_set_source_surface(g->cr, surface, x, y);
  cairo_paint(g->cr);
  cairo_restore(g->cr);
}

} // namespace maxapi

extern "C" {

t_jsurface *jgraphics_image_surface_create(t_jgraphics_format format, int width, int height)
{
  bool ok = false;
  const cairo_format_t f = cairo_format(format, &ok);
  if (!ok || !maxapi::image_size_fits(width, height))
    return nullptr;
  // Cairo clears a new image surface to transparent.
  return wrap(cairo_image_surface_create(f, width, height), nullptr, nullptr);
}

t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_jgraphics_format format,
                                                    int width, int height, int stride,
                                                    method freefun, void *freearg)
{
  bool ok = false;
  const cairo_format_t f = cairo_format(format, &ok);
  if (!ok || !data || width <= 0 || height <= 0 || stride % 4 != 0)
    return nullptr;
  // Rows need cairo's minimum length: ARGB32 at width 10 takes 40 bytes, so a stride of 36 is
  // refused. Cairo returns -1 for a width it cannot handle.
  const int least = cairo_format_stride_for_width(f, width);
  if (least < 0 || stride < least)
    return nullptr;
  // The pixels are used in place, so they must outlive the surface; freefun is called when it is
  // destroyed.
  return wrap(cairo_image_surface_create_for_data(data, f, width, height, stride), freefun,
              freearg);
}

void jgraphics_surface_destroy(t_jsurface *s)
{
  if (!s)
    return;
  // Finishing detaches cairo from the pixels even if a context still refers to the surface, so
  // this must come before freefun.
  cairo_surface_finish(s->surface);
  cairo_surface_destroy(s->surface);
  if (s->freefun)
    maxapi::call_registered<void *, void *>(s->freefun, s->freearg);
  delete s;
}

int jgraphics_image_surface_get_width(t_jsurface *s)
{
  return s ? cairo_image_surface_get_width(s->surface) : 0;
}

int jgraphics_image_surface_get_height(t_jsurface *s)
{
  return s ? cairo_image_surface_get_height(s->surface) : 0;
}

t_max_err jgraphics_image_surface_writepng(t_jsurface *surface, const char *filename, short path,
                                           long)
{
  if (!surface || !filename || !*filename)
    return MAX_ERR_GENERIC;
  std::string full = filename;
  // With path 0 the filename is used as it stands; otherwise it is resolved against that folder,
  // and a non-zero result means failure.
  if (path) {
    char name[MAX_PATH_CHARS];
    if (path_topotentialname(path, filename, name, 0))
      return MAX_ERR_GENERIC;
    full = name;
  }
  cairo_surface_flush(surface->surface);
  std::string why;
  if (maxapi::write_png(surface->surface, full, &why))
    return MAX_ERR_NONE;
  error("%s", why.c_str());
  return MAX_ERR_GENERIC;
}

t_jgraphics *jgraphics_create(t_jsurface *target)
{
  return target ? maxapi::graphics_over(target->surface, 1) : nullptr;
}

// Ends only the context; the surface it drew on remains. Null is accepted, which the layer code
// relies on.
void jgraphics_destroy(t_jgraphics *g)
{
  if (!g)
    return;
  cairo_destroy(g->cr);
  delete g;
}

void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s)
{
  if (g && s)
    maxapi::paint_surface(g, s->surface, 0, 0);
}

void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha)
{
  if (g)
    cairo_set_source_rgba(g->cr, red, green, blue, alpha);
}

void jgraphics_set_source_jrgba(t_jgraphics *g, t_jrgba *rgba)
{
  if (g && rgba)
    cairo_set_source_rgba(g->cr, rgba->red, rgba->green, rgba->blue, rgba->alpha);
}

void jgraphics_scale(t_jgraphics *g, double sx, double sy)
{
  // A zero factor would make the matrix impossible to invert and put the cairo context into a
  // lasting error state.
  if (g && std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0)
    cairo_scale(g->cr, sx, sy);
}

void jgraphics_set_line_width(t_jgraphics *g, double width)
{
  // The comparison also refuses NaN, leaving the earlier width in place.
  if (g && width >= 0)
    cairo_set_line_width(g->cr, width);
}

void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height)
{
  if (g)
    cairo_rectangle(g->cr, x, y, width, height);
}

// Uses up the current path, so a fill of the same shape needs its rectangle added again.
void jgraphics_stroke(t_jgraphics *g)
{
  if (g)
    cairo_stroke(g->cr);
}

// Clears the path as well, so the next rectangle starts a new shape.
void jgraphics_fill(t_jgraphics *g)
{
  if (g)
    cairo_fill(g->cr);
}

} // extern "C"
