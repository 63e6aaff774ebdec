// "kelo.scroll": attribute effects on the editor container: sample period,
// bounds, colours, modes, matrix view, rulers, polling period, interface
// changes.
#include <cmath>

#include "kelo_scroll.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "scroll_view.h"

namespace {

// The view is dereferenced unchecked, so the functions built on this must run only while x->view
// exists.
EditorContainer *editors(keloscroll_st *x)
{
  return x->view->getEditorContainer();
}

// Asks for a redraw and leaves data_changed alone. refreshAfterChange also marks the data as
// changed and queues the repaint that follows mouse actions.
void needsRefresh(keloscroll_st *x)
{
  x->needs_refresh = 1;
  keloscroll_invalidate(x);
}

void refreshAfterChange(keloscroll_st *x)
{
  x->needs_refresh = x->data_changed = 1;
  keloscroll_invalidate(x);
  qelem_set(x->qelem_repaint_after_mouse);
}

// Colour parts are clamped and then cut, not rounded: 0.5 gives 127.5 and so 127. Alpha goes
// through as a float, unclamped here. The values must be finite, which keloscroll_parse_color
// checks before it stores a colour.
juce::Colour toColour(const double *rgba)
{
  auto byte = [](double v) {
    v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    return (juce::uint8)(v * 255.0);
  };
  return juce::Colour(byte(rgba[0]), byte(rgba[1]), byte(rgba[2]), (float)rgba[3]);
}

bool isNumber(const t_atom *a)
{
  return atom_gettype(a) == A_LONG || atom_gettype(a) == A_FLOAT;
}

// A name JUCE does not know gives black, so callers get no sign of a misspelt colour.
juce::Colour namedColour(t_symbol *s)
{
  return juce::Colours::findColourForName(juce::String::fromUTF8(s->s_name), juce::Colours::black);
}

} // namespace

void keloscroll_set_sampleperiod(keloscroll_st *x, double period)
{
  // The raw period is compared with the stored, clamped one. With 1.0 stored, a request for 0.5
  // passes this test and stores 1.0 again.
  if (!std::isfinite(period) || period == x->sampleperiod)
    return;
  x->sampleperiod = period < 1.0 ? 1.0 : period;
  // A change of the ring: exclusive lock.
  KeLoTrackSt *t = nullptr;
  // t stays null when the lock is refused or the container has no track at 0, 0, and the view step
  // below is then left alone. The attribute holds the new period in either case.
  if (keloContainer_lockExclusive(&x->container)) {
    t = keloContainer_getTrackByIndex(&x->container, 0, 0);
    if (t != nullptr)
      keloTrack_setSamplePeriod(t, x->sampleperiod);
    keloContainer_unlock(&x->container);
  } else {
    keloscroll_lock_refused(x, "sampleperiod");
  }
  // The container lock has been released by now, so this function never holds it together with
  // JUCE's message lock.
  if (t != nullptr) {
    const juce::MessageManagerLock lock;
    editors(x)->setViewStep(-1, x->sampleperiod);
  }
  refreshAfterChange(x);
}

void keloscroll_set_autobounds(keloscroll_st *x, long mode)
{
  // Modes run from 0 to 3. Another number, or the mode already set, changes nothing and asks for
  // no redraw.
  if (mode == x->autobounds || mode < 0 || mode > 3)
    return;
  x->autobounds = mode;
  {
    const juce::MessageManagerLock lock;
    editors(x)->setViewAutoBounds(-1, DrelTypes::autobounds_mode(mode));
    // With the automatic mode off, the view goes back to the stored bounds when they differ from
    // -1 and 1.
    if (mode == 0 && (x->bounds[0] != -1.0f || x->bounds[1] != 1.0f))
      editors(x)->setViewBounds(-1, x->bounds[0], x->bounds[1]);
  }
  refreshAfterChange(x);
}

// Sends the bounds as they are stored. The caller puts them in ascending order first, as
// keloscroll_set does, and queues any qelem it needs.
void keloscroll_apply_bounds(keloscroll_st *x)
{
  {
    const juce::MessageManagerLock lock;
    editors(x)->setViewBounds(-1, x->bounds[0], x->bounds[1]);
  }
  x->needs_refresh = x->data_changed = 1;
  keloscroll_invalidate(x);
}

// Reads either three or four numbers or one colour name. On false, rgba is untouched, so a caller
// may pass a live attribute array and keep its old colour after bad input.
bool keloscroll_parse_color(long argc, t_atom *argv, double *rgba)
{
  if (argc >= 3 && isNumber(argv) && isNumber(argv + 1) && isNumber(argv + 2)) {
    double c[4];
    // The type of the first atom alone picks the scale for red, green and blue. Integers 255 128 0
    // give 1.0, 0.502 and 0.0; floats are taken as 0 to 1. In a mixed list such as 1 0.5 0, the
    // leading integer makes the parts 1/255, 0 and 0.
    if (atom_gettype(argv) == A_LONG) {
      for (int i = 0; i < 3; ++i)
        c[i] = (double)atom_getlong(argv + i) / 255.0;
    } else {
      for (int i = 0; i < 3; ++i)
        c[i] = atom_getfloat(argv + i);
    }
    // Alpha is on the 0 to 1 scale in both forms, and is 1.0 when it is absent or not a number.
    c[3] = argc >= 4 && isNumber(argv + 3) ? atom_getfloat(argv + 3) : 1.0;
    for (double &v : c)
      if (!std::isfinite(v))
        return false;
    for (double &v : c)
      v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    for (int i = 0; i < 4; ++i)
      rgba[i] = c[i];
    return true;
  }
  if (argc == 1 && atom_gettype(argv) == A_SYM) {
    const juce::Colour k = namedColour(atom_getsym(argv));
    rgba[0] = k.getRed() / 255.0;
    rgba[1] = k.getGreen() / 255.0;
    rgba[2] = k.getBlue() / 255.0;
    rgba[3] = 1.0;
    return true;
  }
  return false;
}

void keloscroll_apply_fgcolor(keloscroll_st *x)
{
  const juce::Colour c = toColour(x->fgcolor);
  {
    const juce::MessageManagerLock lock;
    editors(x)->setViewForegroundColor(-1, c);
    editors(x)->setViewHeaderForegroundColor(-1, c);
    editors(x)->setDomainRulerForegroundColor(c);
  }
  needsRefresh(x);
}

void keloscroll_apply_bgcolor(keloscroll_st *x)
{
  const juce::Colour c = toColour(x->bgcolor);
  {
    const juce::MessageManagerLock lock;
    editors(x)->setColorShades(c);
    editors(x)->setViewBackgroundColor(-1, c);
    editors(x)->setViewHeaderBackgroundColor(-1, c);
    editors(x)->setDomainRulerBackgroundColor(c);
  }
  needsRefresh(x);
}

// Max keeps one t_symbol per name, so comparing pointers compares names. The view is told only of
// a real change, but the redraw is requested either way. The name is not checked here;
// keloscroll_set does that beforehand.
void keloscroll_store_colormode(keloscroll_st *x, t_symbol *s)
{
  if (s != x->colormode) {
    x->colormode = s;
    const juce::MessageManagerLock lock;
    editors(x)->setViewColorMode(-1, juce::String::fromUTF8(s->s_name));
  }
  needsRefresh(x);
}

void keloscroll_store_shape(keloscroll_st *x, t_symbol *s)
{
  if (s != x->shape) {
    x->shape = s;
    const juce::MessageManagerLock lock;
    editors(x)->setViewShape(-1, juce::String::fromUTF8(s->s_name));
  }
  needsRefresh(x);
}

void keloscroll_store_layout(keloscroll_st *x, t_symbol *s)
{
  if (s != x->layout) {
    x->layout = s;
    const juce::MessageManagerLock lock;
    editors(x)->setViewLayout(-1, juce::String::fromUTF8(s->s_name));
  }
  needsRefresh(x);
}

// Replaces the whole pattern and requests no redraw itself. An empty list sets the count to 0 and
// sends empty arrays to the view.
void keloscroll_store_colorpattern(keloscroll_st *x, long argc, t_atom *argv)
{
  juce::Array<juce::Colour> colours;
  juce::StringArray names;
  long n = 0;
  // i walks the atoms while n counts accepted names, so skipped atoms leave no holes: red 3 blue
  // stores two names. The limit of 256 is also what the atom array in keloscroll_preset has room
  // for.
  for (long i = 0; i < argc && n < 256; ++i) {
    if (atom_gettype(argv + i) != A_SYM)
      continue;
    t_symbol *s = atom_getsym(argv + i);
    x->colorpattern[n++] = s;
    colours.add(namedColour(s));
    names.add(juce::String::fromUTF8(s->s_name));
  }
  x->colorpattern_count = n;
  const juce::MessageManagerLock lock;
  editors(x)->setViewColorPattern(-1, colours, names);
}

// Nonzero values count as 1, so going from 1 to 5 is no change.
void keloscroll_store_matrix(keloscroll_st *x, long on)
{
  const long v = on != 0 ? 1 : 0;
  if (v == x->matrix)
    return;
  x->matrix = v;
  if (v != 0) {
    keloscroll_change_interface(x, gensym("matrix"), gensym("multiwave"));
    // The replacement view is already in place when keloscroll_change_interface returns. Header
    // rows set before that call would have gone to the view being replaced.
    const juce::MessageManagerLock lock;
    editors(x)->setViewHeaderVisible(-1, DrelTypes::header_rows);
  } else {
    keloscroll_change_interface(x, gensym("multiwave"), gensym("matrix"));
  }
}

void keloscroll_store_domainruler(keloscroll_st *x, long on)
{
  if (on == x->domainruler)
    return;
  x->domainruler = on;
  {
    const juce::MessageManagerLock lock;
    editors(x)->setDomainRulerVisible(on != 0);
  }
  needsRefresh(x);
  qelem_set(x->qelem_repaint_after_mouse);
}

void keloscroll_store_rangeruler(keloscroll_st *x, long on)
{
  if (on == x->rangeruler)
    return;
  x->rangeruler = on;
  {
    const juce::MessageManagerLock lock;
    editors(x)->setRangeRulerVisible(on != 0);
  }
  needsRefresh(x);
  qelem_set(x->qelem_repaint_after_mouse);
}

void keloscroll_store_autoupdate(keloscroll_st *x, double ms)
{
  // The comparison is made in float because the field is one; a double such as 33.3 would never
  // equal its stored copy.
  if (!std::isfinite(ms) || (float)ms == x->autoupdate)
    return;
  if (ms == 0.0) {
    x->autoupdate = 0.0f;
    clock_unset(x->polling_clock);
    return;
  }
  // Nonzero periods below 40 are raised to 40, negative ones included. The clock is then set anew
  // with the stored value.
  x->autoupdate = ms < 40.0 ? 40.0f : (float)ms;
  clock_fdelay(x->polling_clock, x->autoupdate);
}

// Acts on view 0 only, and does nothing when there is no view, no track or no such interface for
// the track. The refresh is queued whatever changeEditorInterfaceDelayed returns.
void keloscroll_change_interface(keloscroll_st *x, t_symbol *newInterface, t_symbol *oldInterface)
{
  EditorContainer *c = editors(x);
  DrelEditor *view = c->getNumEditors() > 0 ? c->getEditor(0) : nullptr;
  if (view == nullptr)
    return;
  auto *track = static_cast<KeLoTrackSt *>(view->getObject());
  if (track == nullptr || !ikelo_is_interface_possible_for_track(track, newInterface))
    return;
  {
    const juce::MessageManagerLock lock;
    x->view->changeEditorInterfaceDelayed(view, track, view->getData(),
                                          juce::String::fromUTF8(newInterface->s_name),
                                          juce::String::fromUTF8(oldInterface->s_name));
  }
  needsRefresh(x);
  qelem_set(x->qelem_needs_refresh);
}

// Expects the view index, the new interface and the old one, as
// KeLoScrollEditorContainer::changeEditorInterface packs them.
void keloscroll_change_interface_delayed(keloscroll_st *x, t_symbol *, short argc, t_atom *argv)
{
  if (argc < 3 || atom_gettype(argv + 1) != A_SYM || atom_gettype(argv + 2) != A_SYM)
    return;
  EditorContainer *c = editors(x);
  const long index = (long)atom_getlong(argv);
  // Views may have come or gone while the message sat in the queue, so the index is tested now.
  // This also drops the -1 sent for an editor that was not found.
  if (index < 0 || index >= c->getNumEditors())
    return;
  DrelEditor *view = c->getEditor((int)index);
  auto *track = static_cast<KeLoTrackSt *>(view->getObject());
  t_symbol *newInterface = atom_getsym(argv + 1);
  if (track == nullptr || !ikelo_is_interface_possible_for_track(track, newInterface))
    return;
  {
    const juce::MessageManagerLock lock;
    x->view->changeEditorInterfaceDelayed(view, track, view->getData(),
                                          juce::String::fromUTF8(newInterface->s_name),
                                          juce::String::fromUTF8(atom_getsym(argv + 2)->s_name));
  }
  needsRefresh(x);
  qelem_set(x->qelem_needs_refresh);
}
