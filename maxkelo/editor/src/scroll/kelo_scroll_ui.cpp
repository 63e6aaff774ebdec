// "kelo.scroll": mouse messages forwarded to the editor container, the
// tool-bar message, and the preset state ("preset", "set").
#include <cmath>

#include "kelo_scroll.h"
#include "quenormax/enumitems.h"
#include "scroll_view.h"

namespace {

// Max modifier bits as the editors' modifier flags: command 8, shift 1,
// control 2, alt 4, the mouse buttons as they are; pop-up is the right
// button with control.
juce::ModifierKeys modifiers(long m)
{
  // For example, shift with the left button arrives as 2 + 16 = 18 and leaves as 1 + 16 = 17.
  int f = 0;
  if (m & 1)
    f |= 8;
  if (m & 2)
    f |= 1;
  if (m & 4)
    f |= 2;
  if (m & 8)
    f |= 4;
  f |= (int)(m & (16 | 32 | 64));
  if (m & 128)
    f |= 34;
  return juce::ModifierKeys(f);
}

enum class Mouse { down, drag, enter, leave, move, up, dblclick, dragdelta };

// A box coordinate (or a motion) as container pixels: far-off values are
// held at a bound beyond every box, where any position is outside alike;
// false for one that is not a number.
bool toPixel(double v, int *p)
{
  // NaN fails every comparison, so limiting would not catch it, and converting it to int is
  // undefined. Infinities are held at the bound like other far values.
  if (std::isnan(v))
    return false;
  *p = (int)juce::jlimit(-(double)EditorContainer::farPixel, (double)EditorContainer::farPixel, v);
  return true;
}

// Common path of the mouse handlers except the wheel: convert the point, filter repeated moves,
// call the container under the message lock, then act on its result.
void forward(keloscroll_st *x, Mouse kind, t_pt pt, long m)
{
  if (x->view == nullptr)
    return;
  int px = 0, py = 0;
  // One bad coordinate drops the whole event, before the remembered position is touched.
  if (!toPixel(pt.x, &px) || !toPixel(pt.y, &py))
    return;
  // Entering or leaving forgets the last position, so the first move inside the box is forwarded
  // even if it lands on the pixel seen last time.
  if (kind == Mouse::enter || kind == Mouse::leave) {
    x->last_mouse_x = x->last_mouse_y = -1.0;
  } else if (kind == Mouse::move) {
    // Moves within one pixel are dropped: x at 10.2 and then 10.7 both become 10. This spares the
    // lock and the container call.
    if (px == x->last_mouse_x && py == x->last_mouse_y)
      return;
    x->last_mouse_x = px;
    x->last_mouse_y = py;
  }
  EditorContainer *c = x->view->getEditorContainer();
  const juce::ModifierKeys mods = modifiers(m);
  int result = 0;
  {
    // The lock ends with this block, so it is not held while the results are handled.
    const juce::MessageManagerLock lock;
    switch (kind) {
    case Mouse::down:
      result = c->setMouseDown(px, py, mods);
      break;
    case Mouse::drag:
      result = c->setMouseDrag(px, py, mods);
      break;
    case Mouse::enter:
      result = c->setMouseEnter(px, py, mods);
      break;
    case Mouse::leave:
      result = c->setMouseExit(px, py, mods);
      break;
    case Mouse::move:
      result = c->setMouseMove(px, py, mods);
      break;
    case Mouse::up:
      result = c->setMouseUp(px, py, mods);
      break;
    case Mouse::dblclick:
      result = c->setMouseDblClick(px, py, mods);
      break;
    // Here px and py are a motion and not a position. Max sends these after doAction has switched
    // the box to drag deltas.
    case Mouse::dragdelta:
      result = c->setMouseDragDelta(px, py, mods);
      break;
    }
  }
  // A positive result queues a repaint. Only a press that returns 3 or more also marks the data as
  // changed; a drag or release never does so here.
  if (result > 0)
    qelem_set(x->qelem_repaint_after_mouse);
  if (kind == Mouse::down && result >= 3)
    x->data_changed = 1;
}

// This and the handlers below only pick the event kind. Max calls them through untyped pointers,
// so their parameter lists must match what Max passes for each message.
void mousedown(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::down, pt, m);
}
void mousedrag(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::drag, pt, m);
}
void mouseenter(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::enter, pt, m);
}
void mouseleave(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::leave, pt, m);
}
void mousemove(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::move, pt, m);
}
void mouseup(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::up, pt, m);
}
void mousedoubleclick(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::dblclick, pt, m);
}
void mousedragdelta(keloscroll_st *x, t_object *, t_pt pt, long m)
{
  forward(x, Mouse::dragdelta, pt, m);
}
// Kept apart from forward because it carries two scroll amounts. The position is converted the
// same way, but last_mouse_x and last_mouse_y stay as they are and data_changed is not set.
void mousewheel(keloscroll_st *x, t_object *, t_pt pt, long m, double dx, double dy)
{
  int px = 0, py = 0;
  if (x->view == nullptr || !toPixel(pt.x, &px) || !toPixel(pt.y, &py))
    return;
  int result = 0;
  {
    const juce::MessageManagerLock lock;
    result = x->view->getEditorContainer()->setMouseWheel(px, py, modifiers(m), dx, dy);
  }
  if (result > 0)
    qelem_set(x->qelem_repaint_after_mouse);
}

// Runs from Max's low-priority queue and accepts only the word visible followed by a value.
void toolbar_deferred(keloscroll_st *x, t_symbol *, short argc, t_atom *argv)
{
  if (argc < 2 || atom_gettype(argv) != A_SYM || atom_getsym(argv) != gensym("visible"))
    return;
  int v = 2;
  if (atom_gettype(argv + 1) == A_SYM) {
    t_symbol *s = atom_getsym(argv + 1);
    // A symbol other than the two known words means 2, whereas a number outside 0 to 2 is ignored.
    v = s == gensym("invisible") ? 0 : s == gensym("visible") ? 1 : 2;
  } else {
    v = (int)atom_getlong(argv + 1);
    if (v < 0 || v > 2)
      return;
  }
  {
    const juce::MessageManagerLock lock;
    x->view->getEditorContainer()->setToolbarVisible(DrelTypes::toolbar_visibility(v));
  }
  x->needs_refresh = 1;
  keloscroll_invalidate(x);
  x->data_changed = 1;
}

// keloscroll_set asks this before it converts atoms, so that a symbol is refused and not read as a
// number.
bool isNumber(const t_atom *a)
{
  return atom_gettype(a) == A_LONG || atom_gettype(a) == A_FLOAT;
}

} // namespace

// A_CANT marks methods that are called from C with their own signatures and cannot be triggered by
// a typed message.
void keloscroll_add_mouse_methods(t_class *c)
{
  class_addmethod(c, reinterpret_cast<method>(mousedown), "mousedown", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mousedrag), "mousedrag", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mouseenter), "mouseenter", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mouseleave), "mouseleave", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mousemove), "mousemove", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mouseup), "mouseup", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mousewheel), "mousewheel", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mousedoubleclick), "mousedoubleclick", A_CANT, 0);
  class_addmethod(c, reinterpret_cast<method>(mousedragdelta), "mousedragdelta", A_CANT, 0);
}

void keloscroll_toolbar(keloscroll_st *x, t_symbol *s, long argc, t_atom *argv)
{
  if (argc < 2 || atom_gettype(argv) != A_SYM)
    return;
  // Only the first two atoms are used. Trimming before the cast to short keeps a very long list
  // from wrapping to a wrong count.
  defer_low(x, reinterpret_cast<method>(toolbar_deferred), s, (short)(argc > 2 ? 2 : argc), argv);
}

// Writes the message that keloscroll_set reads back. The first three atoms are the object, its
// class and the word set, so the atom at a + i here is argv + i - 3 there.
void keloscroll_preset(keloscroll_st *x)
{
  // The symbol has an object bound to it only while a preset is collecting state; otherwise there
  // is nothing to write to.
  t_object *buffer = gensym("_preset")->s_thing;
  if (buffer == nullptr)
    return;
  const long n = x->colorpattern_count;
  // There are 22 atoms before the pattern and the layout after it. An empty pattern makes 23 atoms
  // and a full one of 256 makes 279, the exact size of the array.
  t_atom a[256 + 23];
  atom_setobj(a, x);
  atom_setsym(a + 1, object_classname(x));
  atom_setsym(a + 2, gensym("set"));
  atom_setlong(a + 3, x->length);
  atom_setlong(a + 4, x->autobounds);
  atom_setfloat(a + 5, x->bounds[0]);
  atom_setfloat(a + 6, x->bounds[1]);
  atom_setfloat(a + 7, x->autoupdate);
  // The colours are written as floats, so keloscroll_parse_color reads them back on the 0 to 1
  // scale.
  for (int i = 0; i < 4; ++i) {
    atom_setfloat(a + 8 + i, x->fgcolor[i]);
    atom_setfloat(a + 12 + i, x->bgcolor[i]);
  }
  atom_setsym(a + 16, x->colormode);
  atom_setsym(a + 17, x->shape);
  atom_setlong(a + 18, x->matrix);
  atom_setfloat(a + 19, x->sampleperiod);
  atom_setlong(a + 20, x->domainruler);
  atom_setlong(a + 21, x->rangeruler);
  for (long i = 0; i < n; ++i)
    atom_setsym(a + 22 + i, x->colorpattern[i]);
  // The layout comes last because the pattern before it varies in length.
  atom_setsym(a + 22 + n, x->layout);
  binbuf_insert(buffer, nullptr, (short)(n + 23), a);
}

// Checks come first, then changes: count, types, the two names and the length are tested before
// anything is stored, so a refused message leaves the box as it was.
void keloscroll_set(keloscroll_st *x, t_symbol *, long argc, t_atom *argv)
{
  // The state as "preset" writes it: 19 atoms, the pattern, the layout.
  if (argc < 19) {
    object_error(reinterpret_cast<t_object *>(x), "set: %ld atoms, at least 19 expected", argc);
    return;
  }
  // Atoms 13 and 14 are colormode and shape, the two symbols among the first 19.
  for (int i = 0; i < 19; ++i)
    if (i != 13 && i != 14 && !isNumber(argv + i)) {
      object_error(reinterpret_cast<t_object *>(x), "set: atom %d is not a number", i);
      return;
    }
  if (atom_gettype(argv + 13) != A_SYM || atom_gettype(argv + 14) != A_SYM) {
    object_error(reinterpret_cast<t_object *>(x), "set: colormode and shape must be symbols");
    return;
  }
  if (quenormax::EnumItemOrRefuse(reinterpret_cast<t_object *>(x), gensym("colormode"),
                                  atom_getsym(argv + 13)) < 0 ||
      quenormax::EnumItemOrRefuse(reinterpret_cast<t_object *>(x), gensym("shape"),
                                  atom_getsym(argv + 14)) < 0)
    return;
  if (!keloscroll_length_fits(x, (long)atom_getlong(argv))) {
    object_error(reinterpret_cast<t_object *>(x), "set: length %ld is too large",
                 (long)atom_getlong(argv));
    return;
  }
  keloscroll_set_length(x, (long)atom_getlong(argv));
  // This goes before the bounds. Turning the automatic mode off can send the old stored bounds to
  // the view, and the new ones must then replace them.
  keloscroll_set_autobounds(x, (long)atom_getlong(argv + 1));
  const float a = (float)atom_getfloat(argv + 2), b = (float)atom_getfloat(argv + 3);
  // The pair is stored in ascending order, so 1 and -1 become -1 and 1. If either is not finite,
  // the old bounds stay and the rest of the message still applies.
  if (std::isfinite(a) && std::isfinite(b)) {
    x->bounds[0] = a < b ? a : b;
    x->bounds[1] = a < b ? b : a;
    keloscroll_apply_bounds(x);
    qelem_set(x->qelem_needs_refresh);
  }
  keloscroll_store_autoupdate(x, atom_getfloat(argv + 4));
  if (keloscroll_parse_color(4, argv + 5, x->fgcolor))
    keloscroll_apply_fgcolor(x);
  if (keloscroll_parse_color(4, argv + 9, x->bgcolor))
    keloscroll_apply_bgcolor(x);
  keloscroll_store_colormode(x, atom_getsym(argv + 13));
  keloscroll_store_shape(x, atom_getsym(argv + 14));
  keloscroll_store_matrix(x, (long)atom_getlong(argv + 15));
  keloscroll_set_sampleperiod(x, atom_getfloat(argv + 16));
  keloscroll_store_domainruler(x, (long)atom_getlong(argv + 17));
  keloscroll_store_rangeruler(x, (long)atom_getlong(argv + 18));
  long patternEnd = argc;
  // The last atom is the layout only if it is one of these two words; otherwise it belongs to the
  // pattern. With 19 state atoms, then red blue juxtaposed, argc is 22, patternEnd is 21 and the
  // pattern gets two atoms.
  if (argc > 19 && atom_gettype(argv + argc - 1) == A_SYM) {
    t_symbol *last = atom_getsym(argv + argc - 1);
    if (last == gensym("superposed") || last == gensym("juxtaposed")) {
      patternEnd = argc - 1;
      if (last != x->layout)
        keloscroll_store_layout(x, last);
    }
  }
  // A message of exactly 19 atoms passes a count of 0, which clears the pattern.
  keloscroll_store_colorpattern(x, patternEnd - 19, argv + 19);
  // The calls above write the fields directly and not through the attribute setters, so Max is
  // told here that the attributes changed.
  object_attr_touch_parse(reinterpret_cast<t_object *>(x),
                          const_cast<char *>("length autobounds bounds autoupdate fgcolor bgcolor "
                                             "colormode shape matrix sampleperiod colorpattern "
                                             "layout"));
  x->needs_refresh = x->data_changed = 1;
  keloscroll_invalidate(x);
  qelem_set(x->qelem_repaint_after_mouse);
}
