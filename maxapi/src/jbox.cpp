// Boxes: the box attributes of a class, the box record's own state (flags,
// redraw count, mouse drag-delta mode, last mouse point) and its layers.
//
// A layer is one cairo image per (view, name). Its generation grows with
// every invalidation; it is valid while the generation it was last drawn at
// (started, then ended) is the current one and its size is unchanged, so an
// invalidation from another thread during a draw is never lost.
#include "calls.h"
#include "core.h"
#include "ui.h"

#include "ext_dictionary.h"
#include "ext_obex.h"
#include "ext_obex_util.h"
#include "maxapi_host.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// The struct has no destructor, so a Layer must go through drop_layer before it is erased. The
// serial is kept beside the view pointer because a later view can get the same address.
struct Layer {
  t_object *view = nullptr;
  std::uint64_t view_serial = 0;
  t_symbol *name = nullptr;
  cairo_surface_t *surface = nullptr;
  int width = 0, height = 0; // device pixels
  // A new layer starts with unequal current and valid generations, 1 and 0, so it counts as out of
  // date until a first start and end have run.
  std::uint64_t generation = 1, valid_generation = 0, started_generation = 0;
  t_jgraphics *drawing = nullptr; // between start and end
};

constexpr std::uint32_t box_magic = 0x6a626f78; // "jbox"

struct Box_state {
  std::uint32_t magic = box_magic;
  long flags = 0;
  // Atomic, so jbox_redraw can count and box_redraws can read without the layer mutex.
  std::atomic<long> redraws{0};
  std::atomic<bool> drag_delta{false};
  bool ready = false;
  bool has_mouse = false;
  t_pt mouse{0, 0};
  std::mutex mutex; // layers
  std::vector<Layer> layers;
};

struct Box_classes {
  std::mutex mutex;
  std::vector<std::pair<t_class *, long>> classes; // with their jbox_initclass flags
};

Box_classes &box_classes()
{
  // Allocated once and not deleted, so the list stays usable while static objects are destroyed at
  // exit.
  static Box_classes *b = new Box_classes;
  return *b;
}

bool is_box_class(t_class *c)
{
  Box_classes &b = box_classes();
  std::lock_guard<std::mutex> lock(b.mutex);
  return std::any_of(b.classes.begin(), b.classes.end(),
                     [c](const std::pair<t_class *, long> &e) { return e.first == c; });
}

// Turns an object pointer into its box state, or null. The class test must come before b_layer is
// read, since that field exists only in objects laid out as t_jbox.
Box_state *state_of(void *x)
{
  t_object *o = static_cast<t_object *>(x);
  if (!maxapi::data_of(o) || !is_box_class(object_class(o)))
    return nullptr;
  Box_state *s = static_cast<Box_state *>(reinterpret_cast<t_jbox *>(o)->b_layer);
  return s && s->magic == box_magic ? s : nullptr;
}

// The caller must hold s->mutex, and the result is valid only until the vector changes. A layer
// left by an earlier view at the same address has an older serial and is not found.
Layer *find_layer(Box_state *s, t_object *view, t_symbol *name)
{
  const std::uint64_t serial = maxapi::view_serial(view);
  for (Layer &l : s->layers)
    if (l.view == view && l.view_serial == serial && l.name == name)
      return &l;
  return nullptr;
}

// Releases what the layer owns but leaves its entry in the vector; the caller erases it or frees
// the whole state.
void drop_layer(Layer &l)
{
  jgraphics_destroy(l.drawing);
  l.drawing = nullptr;
  if (l.surface)
    cairo_surface_destroy(l.surface);
  l.surface = nullptr;
}

// A rectangle from the first 4 of n atoms; r is kept unless they are 4
// finite numbers.
void rect_of_atoms(long n, const t_atom *av, t_rect *r)
{
  if (n < 4)
    return;
  double v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = atom_getfloat(av + i);
  if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]))
    *r = t_rect{v[0], v[1], v[2], v[3]};
}

// A rectangle entry of the box dictionary (4 numbers).
void read_rect(t_dictionary *d, const char *key, t_rect *r)
{
  long n = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, gensym(key), &n, &av) == MAX_ERR_NONE)
    rect_of_atoms(n, av, r);
}

} // namespace

namespace maxapi {

bool is_box(t_object *x)
{
  return state_of(x) != nullptr;
}

long box_redraws(t_object *box)
{
  Box_state *s = state_of(box);
  return s ? s->redraws.load() : 0;
}

bool box_drag_delta(t_object *box)
{
  Box_state *s = state_of(box);
  return s && s->drag_delta.load();
}

// The first call reports pt itself as the previous point, so the movement is zero. Calls with (10,
// 10) and then (15, 12) give (10, 10) as previous the second time, a movement of 5, 2. For an
// object that is no box, *previous is not written.
void box_mouse_at(t_object *box, t_pt pt, t_pt *previous)
{
  Box_state *s = state_of(box);
  if (!s)
    return;
  *previous = s->has_mouse ? s->mouse : pt;
  s->mouse = pt;
  s->has_mouse = true;
}

// The class default of "patching_rect", else 0 0 100 100.
t_rect default_patching_rect(t_class *c)
{
  t_rect r{0, 0, 100, 100};
  t_object *a = static_cast<t_object *>(class_attr_get(c, gensym("patching_rect")));
  long n = 0;
  t_atom *av = nullptr;
  if (a && object_attr_getvalueof(a, gensym("default"), &n, &av) == MAX_ERR_NONE)
    rect_of_atoms(n, av, &r);
  // The getter allocates the atoms when it is given a null pointer, so they are freed here.
  sysmem_freeptr(av);
  return r;
}

} // namespace maxapi

extern "C" {

t_max_err jbox_initclass(t_class *c, long flags)
{
  if (!c)
    return MAX_ERR_INVALID_PTR;
  {
    Box_classes &b = box_classes();
    std::lock_guard<std::mutex> lock(b.mutex);
    // jbox_new and state_of accept only objects whose class is in this list, so this must run
    // before the first box of the class is made.
    b.classes.emplace_back(c, flags);
  }
  // A rectangle is stored as its four doubles.
  static_assert(sizeof(t_rect) == 4 * sizeof(double), "t_rect is four doubles");
  class_addattr(c, attr_offset_array_new("patching_rect", gensym("float64"), 4, 0, nullptr, nullptr,
                                         0, calcoffset(t_jbox, b_patching_rect)));
  // default_patching_rect reads this default back for each new box.
  CLASS_ATTR_DEFAULT(c, "patching_rect", 0, "0. 0. 100. 100.");
  class_addattr(c, attr_offset_array_new("presentation_rect", gensym("float64"), 4, 0, nullptr,
                                         nullptr, 0, calcoffset(t_jbox, b_presentation_rect)));
  CLASS_ATTR_LONG(c, "presentation", 0, t_jbox, b_presentation);
  return MAX_ERR_NONE;
}

t_max_err jbox_new(t_jbox *b, long flags, long argc, t_atom *argv)
{
  if (!b || !maxapi::data_of(b) || !is_box_class(object_class(b)))
    return MAX_ERR_INVALID_PTR;
  // A second call is refused, as replacing the state would leak the first one and its layers.
  // b_layer must be null before the first call, because state_of follows a non-null pointer.
  if (state_of(b))
    return MAX_ERR_GENERIC;
  Box_state *s = new Box_state;
  s->flags = flags;
  s->drag_delta = (flags & JBOX_MOUSEDRAGDELTA) != 0;
  b->b_layer = s;
  b->b_patching_rect = maxapi::default_patching_rect(object_class(b));
  b->b_presentation_rect = b->b_patching_rect;
  b->b_presentation = 0;
  if (t_dictionary *d = object_dictionaryarg(argc, argv)) {
    read_rect(d, "patching_rect", &b->b_patching_rect);
    // The presentation rectangle follows the patching one unless the dictionary has its own. With
    // only a patching_rect of 10 20 60 15, both rectangles become 10 20 60 15.
    b->b_presentation_rect = b->b_patching_rect;
    read_rect(d, "presentation_rect", &b->b_presentation_rect);
    t_atom_long p = 0;
    if (dictionary_getlong(d, gensym("presentation"), &p) == MAX_ERR_NONE)
      b->b_presentation = p != 0;
  }
  return MAX_ERR_NONE;
}

void jbox_ready(t_jbox *b)
{
  if (Box_state *s = state_of(b))
    s->ready = true;
}

// Takes no lock, so no other thread may still be using the box. With b_layer set to null, a second
// call finds no state and returns.
void jbox_free(t_jbox *b)
{
  Box_state *s = state_of(b);
  if (!s)
    return;
  for (Layer &l : s->layers)
    drop_layer(l);
  s->magic = 0;
  b->b_layer = nullptr;
  delete s;
}

// Draws nothing; it raises the count that box_redraws reports, so a caller can compare two
// readings.
void jbox_redraw(t_jbox *b)
{
  if (Box_state *s = state_of(b))
    ++s->redraws;
}

t_object *jbox_get_patcher(t_object *box)
{
  if (!state_of(box))
    return nullptr;
  t_object *p = nullptr;
  // The box's own patcher comes first; the host's stands in when the lookup fails or gives null.
  if (object_obex_lookup(box, gensym("#P"), &p) == MAX_ERR_NONE && p)
    return p;
  return maxapi_host::host_patcher();
}

t_max_err jbox_get_rect_for_view(t_object *box, t_object *, t_rect *rect)
{
  if (!state_of(box) || !rect)
    return MAX_ERR_INVALID_PTR;
  *rect = reinterpret_cast<t_jbox *>(box)->b_patching_rect;
  return MAX_ERR_NONE;
}

void jbox_set_mousedragdelta(t_object *box, long flag)
{
  if (Box_state *s = state_of(box))
    s->drag_delta = flag != 0;
}

t_max_err jbox_invalidate_layer(t_object *b, t_object *view, t_symbol *name)
{
  Box_state *s = state_of(b);
  if (!s || !name)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::mutex> lock(s->mutex);
  // A null view matches the layers of all views. Images are kept, so jbox_paint_layer can still
  // show the old one until the next draw.
  for (Layer &l : s->layers)
    if (l.name == name && (!view || l.view == view))
      ++l.generation;
  return MAX_ERR_NONE;
}

// Null means either that nothing can be drawn or that the layer is up to date. A non-null context
// must be handed back through jbox_end_layer, which destroys it. The mutex is held only inside
// each call, not while the box draws.
t_jgraphics *jbox_start_layer(t_object *b, t_object *view, t_symbol *name, double width,
                              double height)
{
  Box_state *s = state_of(b);
  if (!s || !name)
    return nullptr;
  const double zoom = maxapi::view_zoom(view);
  // Sizes become whole device pixels: a width of 100.4 at zoom 1.5 is 150.6, so 151. The range is
  // checked before the casts, since converting an oversized double to int is undefined.
  const double dw = std::round(width * zoom), dh = std::round(height * zoom);
  if (!maxapi::image_size_fits(dw, dh))
    return nullptr;
  const int w = static_cast<int>(dw), h = static_cast<int>(dh);
  std::lock_guard<std::mutex> lock(s->mutex);
  Layer *l = find_layer(s, view, name);
  if (!l) {
    // A layer of a view that is gone is dropped when its address comes back.
    for (auto it = s->layers.begin(); it != s->layers.end();)
      if (it->view == view && it->name == name) {
        drop_layer(*it);
        it = s->layers.erase(it);
      } else {
        ++it;
      }
    s->layers.emplace_back();
    // Taken after emplace_back, because growing the vector can move its elements.
    l = &s->layers.back();
    l->view = view;
    l->view_serial = maxapi::view_serial(view);
    l->name = name;
  }
  // An unfinished drawing does not count as up to date; it falls through and is started again.
  if (l->surface && !l->drawing && l->width == w && l->height == h &&
      l->valid_generation == l->generation)
    return nullptr;
  jgraphics_destroy(l->drawing);
  l->drawing = nullptr;
  if (l->surface && (l->width != w || l->height != h)) {
    cairo_surface_destroy(l->surface);
    l->surface = nullptr;
  }
  if (!l->surface) {
    l->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(l->surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(l->surface);
      // The entry stays without a surface, so painting reports an error and the next start tries
      // again.
      l->surface = nullptr;
      return nullptr;
    }
    l->width = w;
    l->height = h;
  } else {
    // A surface of the same size is reused, so the old picture must be wiped to transparent first.
    cairo_t *cr = cairo_create(l->surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  // If this records 1 and an invalidation raises the generation to 2 during the draw,
  // jbox_end_layer sets valid to 1, and the next start sees 1 against 2 and draws again.
  l->started_generation = l->generation;
  l->drawing = maxapi::graphics_over(l->surface, zoom);
  return l->drawing;
}

t_max_err jbox_end_layer(t_object *b, t_object *view, t_symbol *name)
{
  Box_state *s = state_of(b);
  if (!s || !name)
    return MAX_ERR_INVALID_PTR;
  std::lock_guard<std::mutex> lock(s->mutex);
  Layer *l = find_layer(s, view, name);
  if (!l || !l->drawing)
    return MAX_ERR_GENERIC;
  jgraphics_destroy(l->drawing);
  l->drawing = nullptr;
  cairo_surface_flush(l->surface);
  l->valid_generation = l->started_generation;
  return MAX_ERR_NONE;
}

t_max_err jbox_paint_layer(t_object *b, t_object *view, t_symbol *name, double x, double y)
{
  Box_state *s = state_of(b);
  if (!s || !name)
    return MAX_ERR_INVALID_PTR;
  t_jgraphics *g = maxapi::view_canvas(view);
  if (!g)
    return MAX_ERR_GENERIC;
  const double zoom = maxapi::view_zoom(view);
  std::lock_guard<std::mutex> lock(s->mutex);
  Layer *l = find_layer(s, view, name);
  if (!l || !l->surface)
    return MAX_ERR_GENERIC;
  // paint_surface takes device pixels, so the offset is zoomed here: x 10 at zoom 2 lands on pixel
  // 20.
  maxapi::paint_surface(g, l->surface, x * zoom, y * zoom);
  return MAX_ERR_NONE;
}

} // extern "C"
