// Drawing for user-interface boxes: geometry and colour types, image
// surfaces, drawing contexts and mouse cursors. The layer renders in software
// (no screen): a context draws into an image surface.
#ifndef MAXAPI_JGRAPHICS_H
#define MAXAPI_JGRAPHICS_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

typedef struct _jgraphics t_jgraphics;
typedef struct _jsurface t_jsurface;

typedef struct _pt {
  double x;
  double y;
} t_pt;

typedef struct _size {
  double width;
  double height;
} t_size;

typedef struct _rect {
  double x;
  double y;
  double width;
  double height;
} t_rect;

typedef struct _jrgba {
  double red;
  double green;
  double blue;
  double alpha;
} t_jrgba;

// Pixel formats. ARGB32: one native-endian 32-bit word per pixel, alpha in
// the high byte, colour premultiplied by alpha; RGB24: the same without
// alpha; A8: one alpha byte per pixel.
typedef enum _jgraphics_format {
  JGRAPHICS_FORMAT_ARGB32 = 0,
  JGRAPHICS_FORMAT_RGB24,
  JGRAPHICS_FORMAT_A8
} t_jgraphics_format;

typedef enum _jmouse_cursortype {
  JMOUSE_CURSOR_NONE = 0,
  JMOUSE_CURSOR_ARROW,
  JMOUSE_CURSOR_WAIT,
  JMOUSE_CURSOR_IBEAM,
  JMOUSE_CURSOR_CROSSHAIR,
  JMOUSE_CURSOR_COPYING,
  JMOUSE_CURSOR_POINTINGHAND,
  JMOUSE_CURSOR_DRAGGINGHAND,
  JMOUSE_CURSOR_RESIZE_LEFTRIGHT,
  JMOUSE_CURSOR_RESIZE_UPDOWN,
  JMOUSE_CURSOR_RESIZE_FOURWAY,
  JMOUSE_CURSOR_RESIZE_TOPEDGE,
  JMOUSE_CURSOR_RESIZE_BOTTOMEDGE,
  JMOUSE_CURSOR_RESIZE_LEFTEDGE,
  JMOUSE_CURSOR_RESIZE_RIGHTEDGE,
  JMOUSE_CURSOR_RESIZE_TOPLEFTCORNER,
  JMOUSE_CURSOR_RESIZE_TOPRIGHTCORNER,
  JMOUSE_CURSOR_RESIZE_BOTTOMLEFTCORNER,
  JMOUSE_CURSOR_RESIZE_BOTTOMRIGHTCORNER
} t_jmouse_cursortype;

// Image surfaces. A new surface is cleared to transparent; null for a size
// of 0 or less, or too large to allocate.
MAXAPI_EXPORT t_jsurface *jgraphics_image_surface_create(t_jgraphics_format format, int width,
                                                         int height);
// A surface over the caller's pixels (stride bytes per row, a multiple of 4
// and at least a row): drawing writes them in place; they are never copied.
// Destroying the surface calls freefun(freearg) when freefun is given; the
// layer itself never frees data.
MAXAPI_EXPORT t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data,
                                                                  t_jgraphics_format format,
                                                                  int width, int height, int stride,
                                                                  method freefun, void *freearg);
MAXAPI_EXPORT void jgraphics_surface_destroy(t_jsurface *s);
MAXAPI_EXPORT int jgraphics_image_surface_get_width(t_jsurface *s);
MAXAPI_EXPORT int jgraphics_image_surface_get_height(t_jsurface *s);
// PNG file (8-bit RGBA, not premultiplied): filename in the folder of path,
// or a full path when path is 0.
MAXAPI_EXPORT t_max_err jgraphics_image_surface_writepng(t_jsurface *surface, const char *filename,
                                                         short path, long dpi);

// A context over a surface; destroyed with jgraphics_destroy.
MAXAPI_EXPORT t_jgraphics *jgraphics_create(t_jsurface *target);
MAXAPI_EXPORT void jgraphics_destroy(t_jgraphics *g);

// Draws the surface's pixels 1:1 at the context's device origin (the
// context's scale and zoom are ignored).
MAXAPI_EXPORT void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s);

// A new context draws in opaque black with lines of width 1.
MAXAPI_EXPORT void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue,
                                             double alpha);
MAXAPI_EXPORT void jgraphics_set_source_jrgba(t_jgraphics *g, t_jrgba *rgba);
MAXAPI_EXPORT void jgraphics_scale(t_jgraphics *g, double sx, double sy);
MAXAPI_EXPORT void jgraphics_set_line_width(t_jgraphics *g, double width);
MAXAPI_EXPORT void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width,
                                       double height);
MAXAPI_EXPORT void jgraphics_stroke(t_jgraphics *g);
MAXAPI_EXPORT void jgraphics_fill(t_jgraphics *g);

// The cursor shown over a box in a patcher view.
MAXAPI_EXPORT void jmouse_setcursor(t_object *patcherview, t_object *box, t_jmouse_cursortype type);

END_USING_C_LINKAGE

#endif
