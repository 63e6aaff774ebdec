// Test external "maxapitest.box": a box that fills its layer
// "background_layer" red (after "image 1": draws an off-screen image of the
// layer's device size 1:1 and strokes a grey frame over it), and reports on its outlet each layer draw
// ("drawn N"), each mouse message with its arguments, "attr_modified" of
// the box or a view it painted in (with the attribute's value) and a view's
// "free".
#include "ext.h"
#include "ext_obex.h"
#include "jgraphics.h"
#include "jpatcher_api.h"

namespace {

// Filled in as the last step of ext_main; testbox_new allocates its objects from it.
t_class *box_class = nullptr;

// The t_jbox has to stay the first member, because the box functions and Max treat a pointer to
// this struct as a pointer to the box. `view` is null until the first paint and again after that
// view's "free" arrives.
struct t_testbox {
  t_jbox box;
  void *out;
  t_object *view; // last view painted in
  long draws;
  long image;
};

t_symbol *layer_name()
{
  return gensym("background_layer");
}

void report(t_testbox *x, const char *what, long ac, t_atom *av)
{
  outlet_anything(x->out, gensym(what), (short)ac, av);
}

// Sends x and y as floats and the modifiers as an integer, in that order, under the message name.
void report_point(t_testbox *x, const char *what, t_pt pt, long modifiers)
{
  t_atom a[3];
  atom_setfloat(a, pt.x);
  atom_setfloat(a + 1, pt.y);
  atom_setlong(a + 2, modifiers);
  report(x, what, 3, a);
}

// Sets up the box before anything can use it: jbox_new first, then the outlet, then the saved
// attributes, and jbox_ready last, once the object is complete. Returns null if the allocation
// fails.
void *testbox_new(t_symbol *, long argc, t_atom *argv)
{
  t_dictionary *d = object_dictionaryarg(argc, argv);
  t_testbox *x = static_cast<t_testbox *>(object_alloc(box_class));
  if (!x)
    return nullptr;
  jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv);
  // Messages to the first inlet go to the object stored here, so it must be the box itself.
  x->box.b_firstin = x;
  x->out = outlet_new(x, nullptr);
  if (d)
    attr_dictionary_process(x, d);
  // Attached to itself, the box receives its own "attr_modified" in testbox_notify. This follows
  // attr_dictionary_process, so values restored from the dictionary are set before the attachment
  // exists.
  object_attach_byptr(x, x);
  jbox_ready(&x->box);
  return x;
}

void testbox_free(t_testbox *x)
{
  jbox_free(&x->box);
}

// Opaque pixel (x, y) of the off-screen image: red 3x, green 5y, blue x + y
// (each modulo 256), in a buffer with 16 bytes of padding a row.
void draw_image(t_jgraphics *g, int w, int h)
{
  // At w = 40 a row holds 160 bytes of pixels in a stride of 176, so a drawing that took 4 * w as
  // the row length would come out skewed.
  const int stride = 4 * w + 16;
  unsigned char *pixels = reinterpret_cast<unsigned char *>(sysmem_newptrclear(stride * h));
  if (!pixels)
    return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The shifts bind tighter than the ors. Pixel (100, 60) gives red 300 & 0xFF = 44, green 300
      // & 0xFF = 44 and blue 160, so p is 0xFF2C2CA0.
      const t_uint32 p = 0xFF000000u | (t_uint32)((3 * x) & 0xFF) << 16 |
                         (t_uint32)((5 * y) & 0xFF) << 8 | (t_uint32)((x + y) & 0xFF);
      sysmem_copyptr(&p, pixels + y * stride + 4 * x, 4);
    }
  // The surface is given no function to free the buffer, so the buffer stays owned here and is
  // freed only after the surface has been drawn and destroyed.
  if (t_jsurface *s = jgraphics_image_surface_create_for_data(pixels, JGRAPHICS_FORMAT_ARGB32, w, h,
                                                              stride, nullptr, nullptr)) {
    jgraphics_image_surface_draw_fast(g, s);
    jgraphics_surface_destroy(s);
  }
  sysmem_freeptr(pixels);
}

// Marks the layer stale, since a cached one would keep the old look. The change shows at the next
// paint, as no redraw is asked for here.
void testbox_image(t_testbox *x, long on)
{
  x->image = on;
  jbox_invalidate_layer(&x->box.b_ob, nullptr, layer_name());
}

void testbox_paint(t_testbox *x, t_object *view)
{
  // Attaching to a view brings its "attr_modified" and "free" to testbox_notify. The comparison
  // keeps repeated paints in one view from attaching again.
  if (x->view != view) {
    object_attach_byptr(x, view);
    x->view = view;
  }
  t_rect r;
  jbox_get_rect_for_view(&x->box.b_ob, view, &r);
  // Gives a context only when the layer has to be drawn anew, so "drawn N" counts real layer draws
  // and not paints.
  if (t_jgraphics *g = jbox_start_layer(&x->box.b_ob, view, layer_name(), r.width, r.height)) {
    if (x->image) {
      // The layer is measured in box units but the image in device pixels, so the size is scaled
      // by the zoom and rounded to the nearest: a width of 25 at zoom 1.25 is 31.25 and gives 31.
      const double zoom = patcherview_get_zoomfactor(view);
      draw_image(g, static_cast<int>(r.width * zoom + 0.5),
                 static_cast<int>(r.height * zoom + 0.5));
      jgraphics_set_source_rgba(g, 0.5, 0.5, 0.5, 1);
      jgraphics_rectangle(g, 0, 0, r.width, r.height);
      jgraphics_stroke(g);
    } else {
      jgraphics_set_source_rgba(g, 1, 0, 0, 1);
      jgraphics_rectangle(g, 0, 0, r.width, r.height);
      jgraphics_fill(g);
    }
    jbox_end_layer(&x->box.b_ob, view, layer_name());
    t_atom a;
    atom_setlong(&a, ++x->draws);
    report(x, "drawn", 1, &a);
  }
  // Outside the condition, because a paint that finds the layer still valid must put it on screen
  // too.
  jbox_paint_layer(&x->box.b_ob, view, layer_name(), 0, 0);
}

// Reports attribute changes and frees of the attached objects, then hands every message on to
// jbox_notify so that the box's standard handling still happens.
t_max_err testbox_notify(t_testbox *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  if (msg == gensym("attr_modified")) {
    t_symbol *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
    // A zero count and a null array ask the getter to allocate; the array is then freed below,
    // after the report.
    long ac = 0;
    t_atom *av = nullptr;
    if (name && object_attr_getvalueof(sender, name, &ac, &av) == MAX_ERR_NONE) {
      // Room for the name and seven values; further values are cut off. A rectangle attribute of
      // four values gives five atoms.
      t_atom out[8];
      long n = 1;
      atom_setsym(out, name);
      for (long i = 0; i < ac && n < 8; ++i)
        out[n++] = av[i];
      report(x, "attr_modified", n, out);
    }
    sysmem_freeptr(av);
  } else if (msg == gensym("free") && sender != x) {
    // Views painted in earlier stay attached, so a "free" may come from one that is no longer
    // current. Only the current view's clears the pointer, which testbox_cursor would otherwise
    // use after the view is gone.
    if (sender == x->view)
      x->view = nullptr;
    report(x, "free", 0, nullptr);
  }
  return jbox_notify(&x->box, s, msg, sender, data);
}

// This and the handlers after it differ only in the name they report; the view argument is
// dropped.
void testbox_mousedown(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mousedown", pt, modifiers);
}
void testbox_mousedrag(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mousedrag", pt, modifiers);
}
void testbox_mousedragdelta(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mousedragdelta", pt, modifiers);
}
void testbox_mouseup(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mouseup", pt, modifiers);
}
void testbox_mousemove(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mousemove", pt, modifiers);
}
void testbox_mouseenter(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mouseenter", pt, modifiers);
}
void testbox_mouseleave(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mouseleave", pt, modifiers);
}
void testbox_mousedoubleclick(t_testbox *x, t_object *, t_pt pt, long modifiers)
{
  report_point(x, "mousedoubleclick", pt, modifiers);
}
void testbox_mousewheel(t_testbox *x, t_object *, t_pt pt, long modifiers, double dx, double dy)
{
  t_atom a[5];
  atom_setfloat(a, pt.x);
  atom_setfloat(a + 1, pt.y);
  atom_setlong(a + 2, modifiers);
  atom_setfloat(a + 3, dx);
  atom_setfloat(a + 4, dy);
  report(x, "mousewheel", 5, a);
}

void testbox_dragdelta(t_testbox *x, long on)
{
  jbox_set_mousedragdelta(&x->box.b_ob, on);
}

void testbox_invalidate(t_testbox *x)
{
  // Both calls are needed: invalidating alone asks for no paint, and a redraw alone would reuse
  // the cached layer.
  jbox_invalidate_layer(&x->box.b_ob, nullptr, layer_name());
  jbox_redraw(&x->box);
}

void testbox_cursor(t_testbox *x, long type)
{
  // Before the first paint, or after the painted view was freed, the patcher's first view stands
  // in. With no view at all the message does nothing.
  t_object *view = x->view ? x->view : jpatcher_get_firstview(jbox_get_patcher(&x->box.b_ob));
  if (view)
    jmouse_setcursor(view, &x->box.b_ob, static_cast<t_jmouse_cursortype>(type));
}

void testbox_help(t_testbox *)
{
  // One pcontrol serves all boxes and is kept between calls; if making it fails, the next "help"
  // tries again.
  static t_object *pcontrol = nullptr;
  if (!pcontrol)
    pcontrol = static_cast<t_object *>(object_new(CLASS_BOX, gensym("pcontrol")));
  if (pcontrol)
    object_method(pcontrol, gensym("help"), gensym("maxapitest.box"));
}

} // namespace

extern "C" C74_EXPORT void ext_main(void *)
{
  t_class *c =
      class_new("maxapitest.box", reinterpret_cast<method>(testbox_new),
                reinterpret_cast<method>(testbox_free), sizeof(t_testbox), nullptr, A_GIMME, 0);
  // Makes Max pass the box's dictionary in the creation arguments, where testbox_new looks for it
  // with object_dictionaryarg.
  c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
  // Adds the standard box attributes, so it must come before the default for "patching_rect" is
  // set below.
  jbox_initclass(c, 0);
  // A_CANT marks methods that are called from C with untyped arguments and cannot be sent as
  // messages in a patch; those with A_LONG or no arguments can.
  class_addmethod(c, reinterpret_cast<method>(testbox_paint), "paint", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_notify), "notify", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mousedown), "mousedown", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mousedrag), "mousedrag", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mousedragdelta), "mousedragdelta", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mouseup), "mouseup", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mousemove), "mousemove", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mouseenter), "mouseenter", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mouseleave), "mouseleave", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mousedoubleclick), "mousedoubleclick", A_CANT,
                  0);
  class_addmethod(c, reinterpret_cast<method>(testbox_mousewheel), "mousewheel", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_dragdelta), "dragdelta", A_LONG, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_invalidate), "invalidate", 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_image), "image", A_LONG, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_cursor), "cursor", A_LONG, 0);
  class_addmethod(c, reinterpret_cast<method>(testbox_help), "help", 0);
  CLASS_ATTR_DEFAULT(c, "patching_rect", 0, "0. 0. 40. 20.");
  class_register(CLASS_BOX, c);
  box_class = c;
}
