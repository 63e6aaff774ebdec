// "kelo.scroll": a box showing a scrolling history of the vectors it
// receives, drawn by an editor container into an off-screen image. Class
// registration, creation, freeing, notifications and attributes.
#include "kelo_scroll.h"

#include <cmath>

#include "ext_linklist.h"
#include "kelodata/quenormaxSamples.h"
#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "quenormax/enumitems.h"
#include "scroll_view.h"

namespace {

// Registers the box class with Max, builds and tears down its instances, and turns attribute
// writes and notifications into changes of the instance record. ext_main() fills the class and
// stores it in scroll_class, from which keloscroll_new() allocates. Apart from set_colorpattern(),
// the setters check the type and count of their arguments, then hand the value on or write the
// record themselves; input of the wrong form is dropped and still returns MAX_ERR_NONE. Rendering
// is asked for through flags, qelems and clocks held in the record. JUCE is shared by the
// instances, which are counted for that reason.
t_class *scroll_class = nullptr;

// JUCE (its message manager and its timer thread) runs while an instance
// lives: started at load and by the first instance after a stop, stopped
// when the last instance is freed, at quit and when the module is unloaded,
// so that no timer thread outlives the locks it uses.
int live_instances = 0;
// Makes start_juce() and stop_juce() harmless to repeat: each acts only when the flag says that
// the other ran last.
bool juce_running = false;

void start_juce()
{
  if (juce_running)
    return;
  // JUCE must be up before the default fonts are set, and the flag is raised last.
  juce::initialiseJuce_GUI();
  DrelUtilities::setDefaultFonts();
  juce_running = true;
}

// Reached from the last keloscroll_free(), from the quit task and from JuceStopper; whichever
// comes first does the work and the others find the flag down.
void stop_juce()
{
  if (!juce_running)
    return;
  juce::shutdownJuce_GUI();
  juce_running = false;
}

void quit_juce(void *)
{
  stop_juce();
}

// Made at load, after JUCE's own statics: destroyed before them when the
// module is unloaded.
struct JuceStopper {
  ~JuceStopper() { stop_juce(); }
};

bool one_number(long argc, t_atom *argv)
{
  return argc == 1 && (atom_gettype(argv) == A_LONG || atom_gettype(argv) == A_FLOAT);
}

bool one_symbol(long argc, t_atom *argv)
{
  return argc == 1 && atom_gettype(argv) == A_SYM;
}

// One word that is an item of the enumerated attribute; any other word is
// refused with an error.
bool one_item(keloscroll_st *x, const char *attr, long argc, t_atom *argv)
{
  // The type test comes first, so a number or a list is dropped without an error post. The item
  // list searched is the one that ext_main() gives the attribute of that name, so attr must be
  // spelled as registered there.
  return one_symbol(argc, argv) &&
         quenormax::EnumItemOrRefuse(reinterpret_cast<t_object *>(x), gensym(attr),
                                     atom_getsym(argv)) >= 0;
}

// Settings that re-render at once.
void settings_changed(keloscroll_st *x)
{
  x->needs_refresh = 1;
  keloscroll_invalidate(x);
  // This qelem runs keloscroll_repaint_after_mouse(), which refreshes directly. The new setting
  // therefore shows even when autoupdate is 0 and no polling clock is running.
  qelem_set(x->qelem_repaint_after_mouse);
}

t_max_err set_length(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  // x->length is written by keloscroll_set_length() and not here, so a refused length leaves the
  // attribute at its old value.
  if (one_number(argc, argv))
    keloscroll_set_length(x, (long)atom_getlong(argv));
  return MAX_ERR_NONE;
}

// Takes a mode as its number or as its word. A word becomes its position in the enum list of
// ext_main(): "off" is 0 and "reminmax" is 2. An unknown word gives a negative index and changes
// nothing.
t_max_err set_autobounds(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_number(argc, argv))
    keloscroll_set_autobounds(x, (long)atom_getlong(argv));
  else if (one_symbol(argc, argv)) {
    const long i = quenormax::EnumItemOrRefuse(reinterpret_cast<t_object *>(x),
                                               gensym("autobounds"), atom_getsym(argv));
    if (i >= 0)
      keloscroll_set_autobounds(x, i);
  }
  return MAX_ERR_NONE;
}

t_max_err set_bounds(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (argc != 2 || (atom_gettype(argv) != A_LONG && atom_gettype(argv) != A_FLOAT) ||
      (atom_gettype(argv + 1) != A_LONG && atom_gettype(argv + 1) != A_FLOAT))
    return MAX_ERR_NONE;
  const float a = (float)atom_getfloat(argv), b = (float)atom_getfloat(argv + 1);
  // Tested after the cast to float, so that a double beyond float range, such as 1e300, is refused
  // as infinite along with NaN.
  if (!std::isfinite(a) || !std::isfinite(b))
    return MAX_ERR_NONE;
  // The pair may come in either order: "5 -1" is stored as -1 and 5, which keeps bounds[0] <=
  // bounds[1].
  x->bounds[0] = std::fmin(a, b);
  x->bounds[1] = std::fmax(a, b);
  keloscroll_apply_bounds(x);
  qelem_set(x->qelem_needs_refresh);
  return MAX_ERR_NONE;
}

t_max_err set_autoupdate(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_number(argc, argv))
    keloscroll_store_autoupdate(x, atom_getfloat(argv));
  return MAX_ERR_NONE;
}

t_max_err set_sampleperiod(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_number(argc, argv))
    keloscroll_set_sampleperiod(x, atom_getfloat(argv));
  return MAX_ERR_NONE;
}

t_max_err set_fgcolor(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  // A colour is one symbol, three numbers or four; other counts are ignored. When parsing fails
  // the stored colour is unchanged and nothing is applied.
  if ((argc == 1 && atom_gettype(argv) == A_SYM) || argc == 4 || argc == 3)
    if (keloscroll_parse_color(argc, argv, x->fgcolor))
      keloscroll_apply_fgcolor(x);
  return MAX_ERR_NONE;
}

t_max_err set_bgcolor(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if ((argc == 1 && atom_gettype(argv) == A_SYM) || argc == 4 || argc == 3)
    if (keloscroll_parse_color(argc, argv, x->bgcolor))
      keloscroll_apply_bgcolor(x);
  return MAX_ERR_NONE;
}

t_max_err set_colormode(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_item(x, "colormode", argc, argv))
    keloscroll_store_colormode(x, atom_getsym(argv));
  return MAX_ERR_NONE;
}

t_max_err set_colorpattern(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  keloscroll_store_colorpattern(x, argc, argv);
  return MAX_ERR_NONE;
}

t_max_err set_shape(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_item(x, "shape", argc, argv))
    keloscroll_store_shape(x, atom_getsym(argv));
  return MAX_ERR_NONE;
}

t_max_err set_layout(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_item(x, "layout", argc, argv))
    keloscroll_store_layout(x, atom_getsym(argv));
  return MAX_ERR_NONE;
}

t_max_err set_matrix(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_number(argc, argv))
    keloscroll_store_matrix(x, (long)atom_getlong(argv));
  return MAX_ERR_NONE;
}

t_max_err set_domainruler(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_number(argc, argv))
    keloscroll_store_domainruler(x, (long)atom_getlong(argv));
  return MAX_ERR_NONE;
}

t_max_err set_rangeruler(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (one_number(argc, argv))
    keloscroll_store_rangeruler(x, (long)atom_getlong(argv));
  return MAX_ERR_NONE;
}

// The editor is told only when the stored number changes, while the re-render is asked for either
// way. The number is kept as given and the editor gets v != 0: going from 1 to 2 counts as a
// change but sends true again.
t_max_err set_inversed(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (!one_number(argc, argv))
    return MAX_ERR_NONE;
  const long v = (long)atom_getlong(argv);
  if (v != x->inversed) {
    x->inversed = v;
    // The message manager lock is needed because the view is a JUCE component. It ends with this
    // block, before settings_changed().
    const juce::MessageManagerLock lock;
    x->view->getEditorContainer()->setViewInversed(-1, v != 0);
  }
  settings_changed(x);
  return MAX_ERR_NONE;
}

t_max_err set_noguioptimization(keloscroll_st *x, void *, long argc, t_atom *argv)
{
  if (!one_number(argc, argv))
    return MAX_ERR_NONE;
  const long v = (long)atom_getlong(argv);
  if (v != x->noguioptimization) {
    x->noguioptimization = v;
    const juce::MessageManagerLock lock;
    x->view->getEditorContainer()->setViewNoGuiOptimization(-1, v != 0);
  }
  settings_changed(x);
  return MAX_ERR_NONE;
}

// A patcher without a view yet counts as zoom 1; keloscroll_paint() takes the real factor from the
// first view attached.
float first_view_zoom(t_object *view)
{
  return keloscroll_usable_zoom(view != nullptr ? patcherview_get_zoomfactor(view) : 1.0);
}

// Builds an instance in a fixed order: box, container, JUCE, view, default values, qelems, locks
// and clocks, ring, editor, and last the saved attributes. The setters run by
// attr_dictionary_process() use all of the earlier parts, so nothing they touch may be moved after
// that call.
void *keloscroll_new(t_symbol *, long argc, t_atom *argv)
{
  t_dictionary *d = object_dictionaryarg(argc, argv);
  auto *x = static_cast<keloscroll_st *>(object_alloc(scroll_class));
  if (x == nullptr)
    return nullptr;
  jbox_new(&x->box, 0x1014D, argc, argv);
  x->box.b_firstin = x;
  // At this point only the box needs undoing: the instance is not counted yet and JUCE has not
  // been asked for.
  if (keloContainer_init(&x->container) != 0) {
    jbox_free(&x->box);
    return nullptr;
  }
  // Counted after the last early return, so that each increment is matched by the decrement in
  // keloscroll_free().
  ++live_instances;
  start_juce();
  object_attach_byptr(x, x);
  x->views = linklist_new();
  // The list only refers to the patcher views, which belong to Max; without this flag, freeing the
  // list would free them too.
  linklist_flags(x->views, OBJ_FLAG_REF);
  x->self_attached = 0;
  x->noguioptimization = 0;

  // Held until the function returns, so it also covers the view's bounds and the binding of the
  // editor below.
  const juce::MessageManagerLock lock;
  x->view = new KeLoScrollEditorContainer(x);
  x->view->setPaintingIsUnclipped(true);

  x->vectorsize = 1;
  x->length = 256;
  x->autobounds = 0;
  x->bounds[0] = -1.0f;
  x->bounds[1] = 1.0f;
  for (int i = 0; i < 4; ++i) {
    x->fgcolor[i] = i == 3 ? 1.0 : 0.0;
    x->bgcolor[i] = 1.0;
  }
  x->colormode = gensym("fgcolor");
  x->colorpattern_count = 0;
  x->shape = gensym("lines");
  x->layout = gensym("juxtaposed");
  x->matrix = x->rangeruler = x->domainruler = x->inversed = 0;
  x->qelem_repaint = qelem_new(x, reinterpret_cast<method>(keloscroll_repaint));
  x->qelem_refresh = qelem_new(x, reinterpret_cast<method>(keloscroll_refresh));
  x->qelem_needs_refresh = qelem_new(x, reinterpret_cast<method>(keloscroll_set_needs_refresh));
  x->qelem_repaint_after_mouse =
      qelem_new(x, reinterpret_cast<method>(keloscroll_repaint_after_mouse));
  x->qelem_init_editor = qelem_new(x, reinterpret_cast<method>(keloscroll_init_editor));
  x->qelem_pump = qelem_new(x, reinterpret_cast<method>(keloscroll_pump));
  x->surface = nullptr;
  x->surface_pixels = nullptr;
  x->offscreen = new juce::Image();
  x->retired = nullptr;
  critical_new(&x->paint_lock);
  critical_new(&x->data_lock);
  x->polling_clock = clock_new(x, reinterpret_cast<method>(keloscroll_polling));
  x->rebounds_clock = clock_new(x, reinterpret_cast<method>(keloscroll_rebounds_clock));
  x->pump_clock = clock_new(x, reinterpret_cast<method>(keloscroll_pump_tick));
  x->autoupdate = 120.0f;
  x->sampleperiod = 10.0;
  x->last_mouse_x = x->last_mouse_y = -1.0;
  // Room for one value, to match vectorsize 1. If the allocation fails, frame_size 0 makes the
  // first keloscroll_list() try again.
  x->frame = reinterpret_cast<float *>(sysmem_newptrclear((long)sizeof(float)));
  x->frame_size = x->frame != nullptr ? 1 : 0;

  t_object *patcher = jbox_get_patcher(reinterpret_cast<t_object *>(x));
  t_object *first = patcher != nullptr ? jpatcher_get_firstview(patcher) : nullptr;
  // A box in a top-level patcher starts as visible even before a view exists; in a subpatcher it
  // depends on the first view being shown.
  x->visible = (patcher != nullptr && jpatcher_get_toppatcher(patcher) == patcher) ||
                       (first != nullptr && patcherview_get_visible(first))
                   ? 1
                   : 0;
  // Headless, the display scale is 1.
  x->display_scale = 1.0f;
  x->zoomfactor = first_view_zoom(first);
  x->zoom_changed = x->zoomfactor != 1.0f ? 1 : 0;
  // These are fallback values, the same as the patching_rect default set in ext_main().
  double rect[4] = {0.0, 0.0, 256.0, 128.0};
  object_attr_getdouble_array(x, gensym("patching_rect"), 4, rect);
  x->refused_w = x->refused_h = 0.0;
  const float s = x->display_scale * x->zoomfactor;
  // A box too large at this zoom keeps the default size.
  x->view->setBounds(0, 0, 256, 128);
  int w = 256, h = 128;
  if (keloscroll_fit_view(x, rect[2], rect[3], (double)s, &w, &h))
    x->view->setBounds(0, 0, (int)(juce::jmax(0.0, rect[2]) * s),
                       (int)(juce::jmax(0.0, rect[3]) * s));

  // Without memory for the ring the box still opens: the container has no track, and the code that
  // asks for the ring tests for null.
  if (KeLoTrackSt *t = keloscroll_make_ring(x)) {
    keloContainer_addTrack(&x->container, 0, t, gensym("vec"));
  }
  keloscroll_init_editor(x);
  x->needs_refresh = 1;
  keloscroll_invalidate(x);
  x->data_changed = 1;
  // Saved values go through the setters here and replace the defaults above.
  if (d != nullptr)
    attr_dictionary_process(x, d);
  // Both clocks fire once per call; keloscroll_polling() and keloscroll_pump_tick() set them
  // again.
  clock_fdelay(x->polling_clock, 120.0);
  clock_fdelay(x->pump_clock, 10.0);
  jbox_ready(&x->box);
  return x;
}

// linklist_funall() passes the list item first and its extra argument second, hence the view
// before the box.
void detach_view(void *view, void *x)
{
  object_detach_byptr(x, view);
}

// Takes down first what can call back into the instance (view notifications, qelems, clocks),
// since those use the view, locks and frame buffer freed further down.
void keloscroll_free(keloscroll_st *x)
{
  linklist_funall(x->views, reinterpret_cast<method>(detach_view), x);
  for (t_qelem *q : {x->qelem_repaint, x->qelem_refresh, x->qelem_needs_refresh,
                     x->qelem_repaint_after_mouse, x->qelem_init_editor, x->qelem_pump}) {
    qelem_unset(q);
    qelem_free(q);
  }
  for (void *c : {x->polling_clock, x->rebounds_clock, x->pump_clock}) {
    clock_unset(c);
    object_free(c);
  }
  // The surface wraps pixels owned by the images, so it goes before they are deleted.
  if (x->surface != nullptr)
    jgraphics_surface_destroy(x->surface);
  x->surface = nullptr;
  {
    const juce::MessageManagerLock lock;
    delete x->offscreen;
    delete x->retired;
    x->offscreen = x->retired = nullptr;
    critical_free(x->paint_lock);
    critical_free(x->data_lock);
    void *tracks[64];
    int count = 0;
    // The tracks are collected before clearEditors() empties the editors. Each then loses the
    // reference held for its editor, taken in keloscroll_make_ring() or in
    // keloscroll_init_editor(); the container is dealt with by keloContainer_deinit().
    x->view->getAllTracks(&count, tracks, 64);
    x->view->getEditorContainer()->clearEditors(false, true);
    for (int i = 0; i < count; ++i) {
      keloTrack_removeListener(static_cast<KeLoTrackSt *>(tracks[i]), x);
      keloTrack_release(static_cast<KeLoTrackSt *>(tracks[i]));
    }
    delete x->view;
    x->view = nullptr;
  }
  // JUCE may stop only now: the view is deleted and the message manager lock of the block above
  // has been given up.
  if (--live_instances == 0)
    stop_juce();
  ikelo_forget_container(&x->container);
  keloContainer_deinit(&x->container);
  object_free(x->views);
  sysmem_freeptr(x->frame);
  jbox_free(&x->box);
}

// Hears the patcher views attached in keloscroll_paint() and the box itself. Changes are noted as
// flags and deferred work, and each message then goes on to jbox_notify().
t_max_err keloscroll_notify(keloscroll_st *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  if (msg == gensym("attr_modified")) {
    auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
    if (name == gensym("patching_rect") || name == gensym("visiblecanvasrect") ||
        name == gensym("presentation_rect")) {
      const long n = (long)linklist_getsize(x->views);
      // One set of bounds serves all views, so the first unlocked view decides and the loop ends
      // there. With every view locked, the bounds are next looked at in keloscroll_paint().
      for (long i = 0; i < n; ++i) {
        auto *v = static_cast<t_object *>(linklist_getindex(x->views, i));
        if (v != nullptr && !patcherview_get_locked(v)) {
          keloscroll_rebounds_container(x, v);
          break;
        }
      }
    } else if (name == gensym("visible")) {
      x->visible = (int)object_attr_getlong(sender, name);
      if (x->visible == 1) {
        x->needs_refresh = 1;
        keloscroll_invalidate(x);
        qelem_set(x->qelem_needs_refresh);
      }
    } else if (name == gensym("zoomfactor")) {
      x->zoomfactor = keloscroll_usable_zoom(object_attr_getfloat(sender, name));
      // At a new zoom the view may keep its width and height, which
      // keloscroll_rebounds_container() would take as nothing to do; this flag makes it render
      // again.
      x->zoom_changed = 1;
      x->needs_refresh = 1;
      keloscroll_invalidate(x);
      qelem_set(x->qelem_needs_refresh);
    }
  } else if (msg == gensym("free")) {
    if (sender == x) {
      x->needs_refresh = x->data_changed = 0;
      clock_unset(x->polling_clock);
    } else if (linklist_objptr2index(x->views, sender) >= 0) {
      object_detach_byptr(x, sender);
      linklist_chuckobject(x->views, sender);
    }
  }
  return jbox_notify(&x->box, s, msg, sender, data);
}

void keloscroll_assist(keloscroll_st *, void *, long, long, char *s)
{
  snprintf_zero(s, 512, "%s", "input and messages to the kelo.scroll object");
}

// Turns typed arguments into attributes: "10 20 300 100 1" gives a patching_rect at 10, 20 of 300
// x 100 and a persistence of 1. With fewer than four arguments, or a non-number among the first
// four, the dictionary is left as it is.
void keloscroll_stdargs(keloscroll_st *, t_dictionary *d, long argc, t_atom *argv)
{
  if (argc < 4)
    return;
  for (int i = 0; i < 4; ++i)
    if (atom_gettype(argv + i) != A_LONG && atom_gettype(argv + i) != A_FLOAT)
      return;
  dictionary_appendatoms(d, gensym("patching_rect"), 4, argv);
  if (argc > 4 && (atom_gettype(argv + 4) == A_LONG || atom_gettype(argv + 4) == A_FLOAT))
    dictionary_appendlong(d, gensym("persistence"), atom_getlong(argv + 4));
}

} // namespace

extern "C" C74_EXPORT void ext_main(void *)
{
  t_class *c = class_new("kelo.scroll", reinterpret_cast<method>(keloscroll_new),
                         reinterpret_cast<method>(keloscroll_free), sizeof(keloscroll_st), nullptr,
                         A_GIMME, 0);
  // Makes Max pass the box's dictionary as an argument, which keloscroll_new() reads with
  // object_dictionaryarg().
  c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
  jbox_initclass(c, 0x80000);
  ikelo_install_interfaces();
  class_initQuenorMax(c);
  start_juce();
  static JuceStopper stopper;
  quittask_install(reinterpret_cast<method>(quit_juce), nullptr);

  class_addmethod(c, reinterpret_cast<method>(keloscroll_clear), "clear", A_GIMME, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_notify), "notify", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_assist), "assist", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_list), "list", A_GIMME, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_float), "float", A_FLOAT, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_int), "int", A_LONG, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_stdargs), "stdargs", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_paint), "paint", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_preset), "preset", 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_set), "set", A_GIMME, 0);
  class_addmethod(c, reinterpret_cast<method>(keloscroll_toolbar), "toolbar", A_GIMME, 0);
  keloscroll_add_mouse_methods(c);

  CLASS_ATTR_DEFAULT(c, "patching_rect", 0, "0. 0. 256. 128.");

  CLASS_ATTR_LONG(c, "length", 0, keloscroll_st, length);
  // A null getter means that Max reads the field directly, here and for the attributes below. The
  // field must therefore hold the value in force, not merely the last one asked for.
  CLASS_ATTR_ACCESSORS(c, "length", nullptr, set_length);
  CLASS_ATTR_LABEL(c, "length", 0, "Ring Buffer Size");
  CLASS_ATTR_PAINT(c, "length", 0);
  CLASS_ATTR_SAVE(c, "length", 0);

  CLASS_ATTR_LONG(c, "autobounds", 0, keloscroll_st, autobounds);
  CLASS_ATTR_ACCESSORS(c, "autobounds", nullptr, set_autobounds);
  CLASS_ATTR_LABEL(c, "autobounds", 0, "Fit Bounds To Content For All Views");
  // The attribute stores the position in this list, so reordering the words changes what saved
  // patches mean.
  CLASS_ATTR_ENUMINDEX(c, "autobounds", 0, "off minmax reminmax meanstddev");
  CLASS_ATTR_PAINT(c, "autobounds", 0);
  CLASS_ATTR_SAVE(c, "autobounds", 0);

  CLASS_ATTR_FLOAT_ARRAY(c, "bounds", 0, keloscroll_st, bounds, 2);
  CLASS_ATTR_ACCESSORS(c, "bounds", nullptr, set_bounds);
  CLASS_ATTR_LABEL(c, "bounds", 0, "Value bounds [min max]");
  CLASS_ATTR_PAINT(c, "bounds", 0);
  CLASS_ATTR_SAVE(c, "bounds", 0);

  CLASS_ATTR_FLOAT(c, "autoupdate", 0, keloscroll_st, autoupdate);
  CLASS_ATTR_ACCESSORS(c, "autoupdate", nullptr, set_autoupdate);
  CLASS_ATTR_LABEL(c, "autoupdate", 0, "Editor Refresh Delay");
  CLASS_ATTR_SAVE(c, "autoupdate", 0);
  CLASS_ATTR_PAINT(c, "autoupdate", 0);

  CLASS_ATTR_DOUBLE(c, "sampleperiod", 0, keloscroll_st, sampleperiod);
  CLASS_ATTR_ACCESSORS(c, "sampleperiod", nullptr, set_sampleperiod);
  CLASS_ATTR_LABEL(c, "sampleperiod", 0, "Sample Period");
  CLASS_ATTR_SAVE(c, "sampleperiod", 0);

  CLASS_ATTR_DOUBLE_ARRAY(c, "fgcolor", 0, keloscroll_st, fgcolor, 4);
  CLASS_ATTR_STYLE_LABEL(c, "fgcolor", 0, "rgba", "Foreground Color");
  CLASS_ATTR_ACCESSORS(c, "fgcolor", nullptr, set_fgcolor);
  CLASS_ATTR_PAINT(c, "fgcolor", 0);
  CLASS_ATTR_SAVE(c, "fgcolor", 0);

  CLASS_ATTR_DOUBLE_ARRAY(c, "bgcolor", 0, keloscroll_st, bgcolor, 4);
  CLASS_ATTR_STYLE_LABEL(c, "bgcolor", 0, "rgba", "Background Color");
  CLASS_ATTR_ACCESSORS(c, "bgcolor", nullptr, set_bgcolor);
  CLASS_ATTR_PAINT(c, "bgcolor", 0);
  CLASS_ATTR_SAVE(c, "bgcolor", 0);

  CLASS_ATTR_SYM(c, "colormode", 0, keloscroll_st, colormode);
  CLASS_ATTR_ACCESSORS(c, "colormode", nullptr, set_colormode);
  CLASS_ATTR_LABEL(c, "colormode", 0, "Color Mode");
  // Words missing here are refused by one_item(), so the default set in keloscroll_new() has to be
  // among them; the same goes for shape and layout.
  CLASS_ATTR_ENUM(c, "colormode", 0, "fgcolor gradient pattern rainbow");
  CLASS_ATTR_PAINT(c, "colormode", 0);
  CLASS_ATTR_SAVE(c, "colormode", 0);

  // The 256 here must equal the size of the colorpattern array in keloscroll_st, and
  // colorpattern_count says how many entries are in use.
  CLASS_ATTR_SYM_VARSIZE(c, "colorpattern", 0, keloscroll_st, colorpattern, colorpattern_count,
                         256);
  CLASS_ATTR_ACCESSORS(c, "colorpattern", nullptr, set_colorpattern);
  CLASS_ATTR_LABEL(c, "colorpattern", 0, "Color Pattern Names");
  CLASS_ATTR_PAINT(c, "colorpattern", 0);
  CLASS_ATTR_SAVE(c, "colorpattern", 0);

  CLASS_ATTR_SYM(c, "shape", 0, keloscroll_st, shape);
  CLASS_ATTR_ACCESSORS(c, "shape", nullptr, set_shape);
  CLASS_ATTR_LABEL(c, "shape", 0, "Shape");
  CLASS_ATTR_ENUM(c, "shape", 0, "lines peaks points zeropeaks");
  CLASS_ATTR_PAINT(c, "shape", 0);
  CLASS_ATTR_SAVE(c, "shape", 0);

  CLASS_ATTR_SYM(c, "layout", 0, keloscroll_st, layout);
  CLASS_ATTR_ACCESSORS(c, "layout", nullptr, set_layout);
  CLASS_ATTR_LABEL(c, "layout", 0, "Layout");
  CLASS_ATTR_ENUM(c, "layout", 0, "juxtaposed superposed");
  CLASS_ATTR_PAINT(c, "layout", 0);
  CLASS_ATTR_SAVE(c, "layout", 0);

  struct OnOff {
    const char *name, *label;
    t_max_err (*setter)(keloscroll_st *, void *, long, t_atom *);
  };
  // These macros need the member itself to work out its offset, so they cannot go into the loop.
  // They must come before it, because the loop looks the attributes up by name.
  CLASS_ATTR_LONG(c, "matrix", 0, keloscroll_st, matrix);
  CLASS_ATTR_LONG(c, "domainruler", 0, keloscroll_st, domainruler);
  CLASS_ATTR_LONG(c, "rangeruler", 0, keloscroll_st, rangeruler);
  CLASS_ATTR_LONG(c, "inversed", 0, keloscroll_st, inversed);
  for (const OnOff &a : {OnOff{"matrix", "Show Matrix Display", set_matrix},
                         OnOff{"domainruler", "Show Domain Ruler", set_domainruler},
                         OnOff{"rangeruler", "Show Range Ruler", set_rangeruler},
                         OnOff{"inversed", "Set Inversed Scroll", set_inversed}}) {
    CLASS_ATTR_ACCESSORS(c, a.name, nullptr, a.setter);
    CLASS_ATTR_STYLE_LABEL(c, a.name, 0, "onoff", a.label);
    CLASS_ATTR_PAINT(c, a.name, 0);
    CLASS_ATTR_SAVE(c, a.name, 0);
  }
  // Hidden from the inspector and not saved, so a reopened patch starts again from the 0 set in
  // keloscroll_new().
  CLASS_ATTR_LONG(c, "noguioptimization", 0, keloscroll_st, noguioptimization);
  CLASS_ATTR_ACCESSORS(c, "noguioptimization", nullptr, set_noguioptimization);
  CLASS_ATTR_INVISIBLE(c, "noguioptimization", 0);
  CLASS_ATTR_PAINT(c, "noguioptimization", 0);

  class_register(CLASS_BOX, c);
  scroll_class = c;
}
