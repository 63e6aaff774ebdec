// "kelo.scroll": the instance record and what its sources share.
#ifndef KELOEDITOR_SCROLL_KELO_SCROLL_H
#define KELOEDITOR_SCROLL_KELO_SCROLL_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ext.h"
#include "ext_critical.h"
#include "ext_obex.h"
#include "jgraphics.h"
#include "jpatcher_api.h"
#include "kelodata/keloContainer.h"

class KeLoScrollEditorContainer;

struct keloscroll_st {
  t_jbox box;
  KeLoContainerSt container;
  KeLoScrollEditorContainer *view;
  int vectorsize;
  long length;
  long autobounds;
  float bounds[2];
  double fgcolor[4];
  double bgcolor[4];
  t_symbol *colormode;
  t_symbol *colorpattern[256];
  long colorpattern_count;
  t_symbol *shape;
  t_symbol *layout;
  long matrix;
  long rangeruler;
  long domainruler;
  long inversed;
  long noguioptimization;
  char self_attached;
  t_linklist *views;
  int visible;
  float zoomfactor;
  char zoom_changed;
  float display_scale;
  t_qelem *qelem_repaint;
  t_qelem *qelem_refresh;
  t_qelem *qelem_needs_refresh;
  t_qelem *qelem_repaint_after_mouse;
  t_qelem *qelem_init_editor;
  t_jsurface *surface;
  // The pixels the surface wraps.
  unsigned char *surface_pixels;
  juce::Image *offscreen;
  // The image the surface wrapped until a new surface replaces it.
  juce::Image *retired;
  t_critical paint_lock;
  t_critical data_lock;
  void *polling_clock;
  float autoupdate;
  void *rebounds_clock;
  int needs_refresh;
  int data_changed;
  double sampleperiod;
  double last_mouse_x, last_mouse_y;
  // One frame's values, converted before the append (sized with the ring).
  float *frame;
  long frame_size;
  // The last box size refused as too large for the view's images (0 when
  // the last one fitted), so that a refusal is posted once.
  double refused_w, refused_h;
  // Services JUCE's pending messages on the main thread.
  void *pump_clock;
  t_qelem *qelem_pump;
};

// Says that the ring's container lock was refused to what asked for it.
void keloscroll_lock_refused(keloscroll_st *x, const char *what);
t_symbol *keloscroll_layer();
void keloscroll_invalidate(keloscroll_st *x);
void keloscroll_init_editor(keloscroll_st *x);
void keloscroll_update_offscreen(keloscroll_st *x);
void keloscroll_rebounds_container(keloscroll_st *x, t_object *patcherview);
// The view's size for a box of w x h patcher pixels drawn at scale: a side
// that is not a positive number gives 0; false (posted once) when the
// view's image would not fit the bounds of every image the editors make.
bool keloscroll_fit_view(keloscroll_st *x, double w, double h, double scale, int *iw, int *ih);
// A view's zoom factor as the box draws at it: what is not a positive
// number counts as 1, and the factor is held at most at 64.
float keloscroll_usable_zoom(double z);
void keloscroll_refresh(keloscroll_st *x);
void keloscroll_repaint(keloscroll_st *x);
void keloscroll_repaint_after_mouse(keloscroll_st *x);
void keloscroll_set_needs_refresh(keloscroll_st *x);
void keloscroll_polling(keloscroll_st *x);
void keloscroll_rebounds_clock(keloscroll_st *x);
void keloscroll_pump(keloscroll_st *x);
void keloscroll_pump_tick(keloscroll_st *x);
void keloscroll_paint(keloscroll_st *x, t_object *patcherview);

// Data.
void keloscroll_list(keloscroll_st *x, t_symbol *s, long argc, t_atom *argv);
void keloscroll_float(keloscroll_st *x, double f);
void keloscroll_int(keloscroll_st *x, long n);
void keloscroll_clear(keloscroll_st *x, t_symbol *s, long argc, t_atom *argv);
// Whether a ring of that length, of the current column count, can be made.
bool keloscroll_length_fits(const keloscroll_st *x, long length);
void keloscroll_set_length(keloscroll_st *x, long length);
KeLoTrackSt *keloscroll_make_ring(keloscroll_st *x);

// Settings.
void keloscroll_set_sampleperiod(keloscroll_st *x, double period);
void keloscroll_set_autobounds(keloscroll_st *x, long mode);
void keloscroll_apply_bounds(keloscroll_st *x);
// Parses one symbol or three or four numbers into rgba; false: unchanged.
bool keloscroll_parse_color(long argc, t_atom *argv, double *rgba);
void keloscroll_apply_fgcolor(keloscroll_st *x);
void keloscroll_apply_bgcolor(keloscroll_st *x);
void keloscroll_store_colormode(keloscroll_st *x, t_symbol *s);
void keloscroll_store_shape(keloscroll_st *x, t_symbol *s);
void keloscroll_store_layout(keloscroll_st *x, t_symbol *s);
void keloscroll_store_colorpattern(keloscroll_st *x, long argc, t_atom *argv);
void keloscroll_store_matrix(keloscroll_st *x, long on);
void keloscroll_store_domainruler(keloscroll_st *x, long on);
void keloscroll_store_rangeruler(keloscroll_st *x, long on);
void keloscroll_store_autoupdate(keloscroll_st *x, double ms);
void keloscroll_change_interface(keloscroll_st *x, t_symbol *newInterface, t_symbol *oldInterface);
void keloscroll_change_interface_delayed(keloscroll_st *x, t_symbol *s, short argc, t_atom *argv);

// Messages and mouse.
void keloscroll_preset(keloscroll_st *x);
void keloscroll_set(keloscroll_st *x, t_symbol *s, long argc, t_atom *argv);
void keloscroll_toolbar(keloscroll_st *x, t_symbol *s, long argc, t_atom *argv);
void keloscroll_add_mouse_methods(t_class *c);

#endif
