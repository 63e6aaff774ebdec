// "kelo.scroll": the ring track and its appends, the editor binding, the
// refresh pipeline, the off-screen image and its Max surface, painting.
#include <cstring>

#include "ext_linklist.h"
#include "kelo_scroll.h"
#include "keloeditor/base/editor_images.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "scroll_view.h"

namespace juce {
// JUCE's own non-blocking dispatch of one pending message.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {
// Lists longer than this, and rings of more values than that, are refused.
constexpr long maxListLength = 32767;
// 1LL << 26 is 67108864 values, counted over all frames and columns of a ring.
constexpr long long maxRingValues = 1LL << 26;

// Gives the instance's only track, or null when it could not be made. Replacing the track's
// dimensions or length may yield another object, so fetch it again after such a change instead of
// keeping the pointer.
KeLoTrackSt *ring(keloscroll_st *x)
{
  return keloContainer_getTrackByIndex(&x->container, 0, 0);
}

bool ringFits(long frames, long columns)
{
  // One frame more than asked for is counted. With 32767 columns, 2047 frames give 2048 * 32767 =
  // 67106816 and fit, while 2048 frames give 67139583 and do not. Testing each factor first keeps
  // the product far below long long overflow.
  return frames > 0 && columns > 0 && frames < maxRingValues && columns < maxRingValues &&
         ((long long)frames + 1) * columns <= maxRingValues;
}

// Marks new content for the next keloscroll_refresh(), which does nothing without needs_refresh
// and tells the editors of changed data only with data_changed.
void dataChanged(keloscroll_st *x)
{
  x->needs_refresh = 1;
  keloscroll_invalidate(x);
  x->data_changed = 1;
}
} // namespace

void keloscroll_lock_refused(keloscroll_st *x, const char *what)
{
  const int why = keloContainer_lockRefusal();
  // A reason other than the two named ones is reported as a busy container.
  object_error(reinterpret_cast<t_object *>(x), "%s (defer the message) in %s",
               why == KELO_LOCK_READ_HERE ? "cannot write while this thread reads the container"
               : why == KELO_LOCK_READERS ? "too many threads read the container"
                                          : "container busy inside another container's lock",
               what);
}

t_symbol *keloscroll_layer()
{
  // Invalidating, starting, ending and painting the layer must all use this one symbol, or a stale
  // layer would stay on screen.
  static t_symbol *s = gensym("background_layer");
  return s;
}

void keloscroll_invalidate(keloscroll_st *x)
{
  jbox_invalidate_layer(reinterpret_cast<t_object *>(x), nullptr, keloscroll_layer());
}

// Reads length and sampleperiod from the instance, so both must be set before the call. The result
// carries two references: the one from its creation and one more for the editor that
// keloscroll_init_editor() creates.
KeLoTrackSt *keloscroll_make_ring(keloscroll_st *x)
{
  KeLoTrackSt *t = keloTrack_createEmptyRing(256, 1, 1, 1, 0, 0, 0);
  if (t == nullptr)
    return nullptr;
  keloTrack_setSize(t, (int)x->length);
  keloTrack_setSamplePeriod(t, x->sampleperiod);
  keloTrack_retain(t); // the editor's reference
  return t;
}

// Appending.

void keloscroll_list(keloscroll_st *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc <= 0)
    return;
  // Checked before any lock is taken or memory asked for, so a refused list leaves the ring as it
  // was.
  if (argc > maxListLength || !ringFits(x->length, argc)) {
    object_error(reinterpret_cast<t_object *>(x), "list of %ld values is too long", argc);
    return;
  }
  // data_lock is taken before the container's lock here, in keloscroll_clear() and in
  // keloscroll_set_length(). Keep that order, since the opposite one could deadlock.
  critical_enter(x->data_lock);
  // The buffer only grows: after a list of 8 values, one of 3 uses the same memory. The new block
  // is obtained before the old one is freed, so a failure keeps the old buffer usable.
  if (argc > x->frame_size) {
    float *frame = reinterpret_cast<float *>(sysmem_newptrclear((long)sizeof(float) * argc));
    if (frame == nullptr) {
      critical_exit(x->data_lock);
      object_error(reinterpret_cast<t_object *>(x), "no memory for %ld columns", argc);
      return;
    }
    sysmem_freeptr(x->frame);
    x->frame = frame;
    x->frame_size = argc;
  }
  // The append, and a new column count's replacement of the track, change
  // the container: exclusive lock.
  if (!keloContainer_lockExclusive(&x->container)) {
    critical_exit(x->data_lock);
    keloscroll_lock_refused(x, "list");
    return;
  }
  // A list of another length changes the column count: after single floats, a list of 3 values
  // gives the track 3 columns. vectorsize follows only once the track really has them, so a
  // failure leaves the two in agreement.
  if (argc != x->vectorsize) {
    KeLoTrackSt *t = ring(x);
    KeLoTrackSt *r =
        t != nullptr ? keloContainer_setTrackMxDimensions(&x->container, 0, 0, t->mxRows, (int)argc)
                     : nullptr;
    if (r == nullptr || r->mxCols != (int)argc) {
      keloContainer_unlock(&x->container);
      critical_exit(x->data_lock);
      object_error(reinterpret_cast<t_object *>(x), "no memory for %ld columns", argc);
      return;
    }
    x->vectorsize = (int)argc;
    // The editor may still show the former track; it is bound to the current one later, outside
    // these locks.
    qelem_set(x->qelem_init_editor);
  }
  if (KeLoTrackSt *t = ring(x)) {
    const int n = (int)argc < x->vectorsize ? (int)argc : x->vectorsize;
    for (int i = 0; i < n && i < x->frame_size; ++i)
      x->frame[i] = (float)atom_getfloat(argv + i);
    keloTrack_ringAppend(t, nullptr, x->frame, n, 1, 0);
    keloTrack_changed(t);
  }
  keloContainer_unlock(&x->container);
  critical_exit(x->data_lock);
  // Called after both locks are released, as it touches only flags and the box's layer.
  dataChanged(x);
}

void keloscroll_float(keloscroll_st *x, double f)
{
  t_atom a;
  atom_setfloat(&a, f);
  keloscroll_list(x, nullptr, 1, &a);
}

void keloscroll_int(keloscroll_st *x, long n)
{
  t_atom a;
  atom_setlong(&a, n);
  keloscroll_list(x, nullptr, 1, &a);
}

void keloscroll_clear(keloscroll_st *x, t_symbol *, long, t_atom *)
{
  critical_enter(x->data_lock);
  if (!keloContainer_lockExclusive(&x->container)) {
    critical_exit(x->data_lock);
    keloscroll_lock_refused(x, "clear");
    return;
  }
  // Zeroes the whole storage and not just the visible length. The ring keeps its size, so a
  // cleared box shows a history of zeros.
  if (KeLoTrackSt *t = ring(x))
    if (t->mxData != nullptr)
      std::memset(t->mxData, 0,
                  sizeof(float) * (size_t)keloTrack_getStorageSize(t) * (size_t)t->mxRows *
                      (size_t)t->mxCols);
  keloContainer_unlock(&x->container);
  critical_exit(x->data_lock);
  dataChanged(x);
  qelem_set(x->qelem_needs_refresh);
}

bool keloscroll_length_fits(const keloscroll_st *x, long length)
{
  return ringFits(length <= 128 ? 128 : length, x->vectorsize);
}

// Lengths up to 128 become 128, so 100 is stored as 128. The length is kept only if the track took
// it; otherwise the old one stays and an error is posted.
void keloscroll_set_length(keloscroll_st *x, long length)
{
  if (length == x->length)
    return;
  const long value = length <= 128 ? 128 : length;
  if (!keloscroll_length_fits(x, length)) {
    object_error(reinterpret_cast<t_object *>(x), "length %ld is too large", length);
    return;
  }
  critical_enter(x->data_lock);
  if (!keloContainer_lockExclusive(&x->container)) {
    critical_exit(x->data_lock);
    keloscroll_lock_refused(x, "length");
    return;
  }
  KeLoTrackSt *t = ring(x);
  const int before = t != nullptr ? t->maxSize : 0;
  KeLoTrackSt *r =
      t != nullptr ? keloContainer_setTrackMaxSize(&x->container, 0, 0, (int)value) : nullptr;
  // A non-null result is not enough: the track may come back with its former size, so maxSize is
  // compared too.
  if (r != nullptr && r->maxSize == (int)value) {
    x->length = value;
    const int grown = r->maxSize - before;
    // Growing from 256 to 1000 inserts 744 frames at index 0 and sets them to zero. Shrinking
    // gives a negative number and skips this.
    if (grown > 0 && keloTrack_insert(r, 0, grown, 0.0) > 0) {
      for (int f = 0; f < grown; ++f)
        for (int row = 0; row < r->mxRows; ++row)
          for (int c = 0; c < r->mxCols; ++c)
            keloTrack_setMatrixElement(r, f, row, c, 0.0f);
    }
    keloTrack_changed(r);
  }
  keloContainer_unlock(&x->container);
  critical_exit(x->data_lock);
  if (r == nullptr || r->maxSize != (int)value) {
    object_error(reinterpret_cast<t_object *>(x), "no memory for a length of %ld", value);
    return;
  }
  qelem_set(x->qelem_init_editor);
}

// Editor binding.

void keloscroll_init_editor(keloscroll_st *x)
{
  if (x->view == nullptr)
    return;
  const juce::MessageManagerLock lock;
  EditorContainer *c = x->view->getEditorContainer();
  if (!keloContainer_lockShared(&x->container)) {
    keloscroll_lock_refused(x, "the editor's binding");
    return;
  }
  KeLoTrackSt *t = ring(x);
  if (t == nullptr) {
    keloContainer_unlock(&x->container);
    return;
  }
  // A sampleRate of 100 gives a step of 10; without a usable rate the instance's sampleperiod is
  // used.
  const double step = t->sampleRate > 0.0 ? 1000.0 / t->sampleRate : x->sampleperiod;
  // No retain here, because keloscroll_make_ring() already took the reference for this editor.
  if (c->getNumEditors() == 0) {
    _drel_guiInterface *table = ikelo_get_gui_interface(gensym("multiwave"));
    DrelEditor *e = c->createEditor(t, &x->container, table);
    if (e != nullptr)
      e->setStep(step);
    keloContainer_unlock(&x->container);
    if (e != nullptr) {
      c->createMultiEditor({e}, true);
      c->setViewNoGuiOptimization(-1, x->noguioptimization != 0);
    }
    return;
  }
  DrelEditor *e = c->getEditor(0);
  void *shown = e->getObject();
  if (shown != t) {
    // The new track is retained before the swap and the old one released after it, so the editor
    // holds a reference to whatever it shows.
    keloTrack_retain(t);
    e->replaceObject(t, e->getInterface(), false);
    e->setStep(step);
    e->setOffset(t->sampleOffset);
    if (shown != nullptr)
      keloTrack_release(static_cast<KeLoTrackSt *>(shown));
  }
  keloContainer_unlock(&x->container);
}

// Refresh pipeline.

void keloscroll_polling(keloscroll_st *x)
{
  qelem_set(x->qelem_refresh);
  if (x->autoupdate > 0.0f)
    clock_fdelay(x->polling_clock, x->autoupdate);
}

void keloscroll_refresh(keloscroll_st *x)
{
  // Most polls can end here: without a change since the last refresh nothing is drawn.
  if (!x->needs_refresh || x->view == nullptr)
    return;
  const juce::MessageManagerLock lock;
  EditorContainer *c = x->view->getEditorContainer();
  if (x->data_changed) {
    c->objectChanged(-1, DrelTypes::change_type(16));
    x->data_changed = 0;
  }
  x->needs_refresh = 0;
  c->notifyEditorContainerListeners(false);
  keloscroll_update_offscreen(x);
  jbox_redraw(&x->box);
}

// Refreshes now and restarts the polling delay, so that the next poll comes a full autoupdate
// later. needs_refresh has to be set first, or keloscroll_refresh() would return at once.
void keloscroll_repaint_after_mouse(keloscroll_st *x)
{
  clock_unset(x->polling_clock);
  x->needs_refresh = 1;
  keloscroll_invalidate(x);
  keloscroll_refresh(x);
  if (x->autoupdate > 0.0f)
    clock_fdelay(x->polling_clock, x->autoupdate);
}

void keloscroll_repaint(keloscroll_st *x)
{
  keloscroll_update_offscreen(x);
  jbox_redraw(&x->box);
}

void keloscroll_set_needs_refresh(keloscroll_st *x)
{
  x->needs_refresh = 1;
  keloscroll_invalidate(x);
}

void keloscroll_rebounds_clock(keloscroll_st *x)
{
  dataChanged(x);
}

void keloscroll_pump_tick(keloscroll_st *x)
{
  qelem_set(x->qelem_pump);
  clock_fdelay(x->pump_clock, 10.0);
}

void keloscroll_pump(keloscroll_st *)
{
  // At most 64 messages are handled per tick, so a flood of them cannot hold up Max's main thread;
  // the rest wait for the next tick. The loop ends early once none is pending.
  for (int i = 0; i < 64 && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
  }
}

// The off-screen image and its surface.

void keloscroll_update_offscreen(keloscroll_st *x)
{
  if (!x->visible || x->view == nullptr)
    return;
  const float s = x->display_scale * x->zoomfactor;
  const double sw = x->view->getWidth() * (double)s, sh = x->view->getHeight() * (double)s;
  if (!DrelUtilities::imageSizeFits(sw, sh))
    return;
  const int w = (int)sw, h = (int)sh;
  {
    const juce::MessageManagerLock lock;
    juce::Image &img = *x->offscreen;
    // The editor container fills the view and is all that the view draws: it
    // is painted straight into the image, not through its own cached image,
    // which would only be one more full-size copy of the same pixels.
    EditorContainer *c = x->view->getEditorContainer();
    // Same size at scale 1: the image is painted in place, and an existing surface already wraps
    // these pixels. Any other scale renders a snapshot into a new image each time, which then
    // needs a new surface.
    if (img.isValid() && img.getWidth() == w && img.getHeight() == h && s == 1.0f) {
      // An opaque container background covers every pixel.
      if (!c->getBackgroundColor().isOpaque())
        img.clear(img.getBounds(), juce::Colours::white.withAlpha(0.0f));
      juce::Graphics g(img);
      c->paintEntireComponent(g, true);
      if (x->surface != nullptr)
        return;
    } else {
      juce::Image snapshot = c->createComponentSnapshot(c->getLocalBounds(), true, s);
      // The surface may still wrap the old pixels: they stay alive until it
      // is replaced.
      if (x->surface != nullptr && img.isValid()) {
        delete x->retired;
        // Copying a juce::Image shares its pixels by reference count, so this keeps the old pixels
        // alive at no cost when img is assigned below.
        x->retired = new juce::Image(img);
      }
      // The software type keeps the pixels in plain memory, whose address can be given to the Max
      // surface.
      img = juce::Image(juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true,
                        juce::SoftwareImageType());
      juce::Graphics g(img);
      g.drawImageAt(snapshot, 0, 0);
    }
  }
  // The lock is tried and not waited for, since keloscroll_paint() holds it while drawing.
  if (critical_tryenter(x->paint_lock) == MAX_ERR_NONE) {
    juce::Image::BitmapData bits(*x->offscreen, juce::Image::BitmapData::readWrite);
    t_jsurface *fresh =
        jgraphics_image_surface_create_for_data(bits.data, JGRAPHICS_FORMAT_ARGB32, bits.width,
                                                bits.height, bits.lineStride, nullptr, nullptr);
    if (fresh != nullptr) {
      if (x->surface != nullptr)
        jgraphics_surface_destroy(x->surface);
      x->surface = fresh;
      x->surface_pixels = bits.data;
      // The old pixels go only after the surface that wrapped them has been destroyed above.
      delete x->retired;
      x->retired = nullptr;
    }
    critical_exit(x->paint_lock);
  }
}

bool keloscroll_fit_view(keloscroll_st *x, double w, double h, double scale, int *iw, int *ih)
{
  const double bw = w > 0.0 ? w : 0.0, bh = h > 0.0 ? h : 0.0;
  // The limit is tested on scaled sides of at least 1, while the size handed back is unscaled:
  // 300.7 x 100 at scale 2 is tested as 601.4 x 200 and returns 300 x 100. On refusal *iw and *ih
  // stay untouched, so callers fill them beforehand.
  if (!DrelUtilities::imageSizeFits(juce::jmax(1.0, bw * scale), juce::jmax(1.0, bh * scale))) {
    if (w != x->refused_w || h != x->refused_h)
      object_error(reinterpret_cast<t_object *>(x),
                   "a box of %g x %g pixels is larger than the view can draw (%d pixels a side, "
                   "%lld in all, at zoom %g): the view stays %d x %d",
                   w, h, DrelUtilities::maxImageSide, DrelUtilities::maxImagePixels, scale,
                   x->view->getWidth(), x->view->getHeight());
    x->refused_w = w;
    x->refused_h = h;
    return false;
  }
  x->refused_w = x->refused_h = 0.0;
  *iw = (int)bw;
  *ih = (int)bh;
  return true;
}

float keloscroll_usable_zoom(double z)
{
  // NaN fails the comparison and gives 1, as 0 and negative numbers do; 100 gives 64.
  return z > 0.0 ? (float)juce::jmin(z, 64.0) : 1.0f;
}

void keloscroll_rebounds_container(keloscroll_st *x, t_object *patcherview)
{
  t_rect r{};
  jbox_get_rect_for_view(reinterpret_cast<t_object *>(x), patcherview, &r);
  // Headless: one display of scale 1.
  const float scale = 1.0f;
  // Starts from the current size, so a refused box leaves the view as it is. A box of 256 x 128
  // otherwise gives a view of 254 x 126.
  int w = x->view->getWidth(), h = x->view->getHeight();
  keloscroll_fit_view(x, r.width - 2.0, r.height - 2.0, (double)(x->zoomfactor * scale), &w, &h);
  const bool scaleChanged = scale != x->display_scale;
  x->display_scale = scale;
  EditorContainer *c = x->view->getEditorContainer();
  c->setDisplayScale(x->zoomfactor * x->display_scale);
  // Called on every paint, so it must be cheap when nothing changed. A missing surface still goes
  // on, as there would be nothing to draw.
  if (x->view->getWidth() == w && x->view->getHeight() == h && !scaleChanged && !x->zoom_changed &&
      x->surface != nullptr)
    return;
  {
    const juce::MessageManagerLock lock;
    x->view->setBounds(0, 0, w, h);
    keloscroll_update_offscreen(x);
  }
  x->zoom_changed = 0;
  // Setting the clock again moves its time, so a drag that resizes the box repeatedly ends in one
  // full refresh, 250 ms after the last change.
  clock_fdelay(x->rebounds_clock, 250.0);
}

void keloscroll_paint(keloscroll_st *x, t_object *view)
{
  if (!x->visible)
    x->visible = 1;
  if (linklist_objptr2index(x->views, view) < 0) {
    // A zoom set while the box was attached to no view was heard by no one:
    // the first view attached gives it.
    if (linklist_getsize(x->views) == 0) {
      const float z = keloscroll_usable_zoom(patcherview_get_zoomfactor(view));
      if (z != x->zoomfactor) {
        x->zoomfactor = z;
        x->zoom_changed = 1;
      }
    }
    // Attaching makes the view's zoom changes and its closing reach keloscroll_notify(); the list
    // test above keeps this to once per view.
    object_attach_byptr(x, view);
    linklist_append(x->views, view);
  }
  if (!x->self_attached) {
    object_attach_byptr(x, x);
    x->self_attached = 1;
  }
  // Must come before the layer is started, as it may create or replace the surface drawn below.
  keloscroll_rebounds_container(x, view);
  t_rect r{};
  jbox_get_rect_for_view(reinterpret_cast<t_object *>(x), view, &r);
  t_object *box = reinterpret_cast<t_object *>(x);
  // jbox_start_layer() gives a context only if the layer is invalid; otherwise the cached layer is
  // painted below. Content changes therefore need keloscroll_invalidate() to show up.
  if (t_jgraphics *g = jbox_start_layer(box, view, keloscroll_layer(), r.width, r.height)) {
    if (x->surface != nullptr && critical_tryenter(x->paint_lock) == MAX_ERR_NONE) {
      jgraphics_image_surface_draw_fast(g, x->surface);
      jgraphics_set_source_rgba(g, 0.5, 0.5, 0.5, 1.0);
      jgraphics_rectangle(g, 0.0, 0.0, r.width, r.height);
      jgraphics_stroke(g);
      critical_exit(x->paint_lock);
    }
    // A started layer has to be ended even when no surface was drawn, so this stands outside the
    // surface test.
    jbox_end_layer(box, view, keloscroll_layer());
  }
  jbox_paint_layer(box, view, keloscroll_layer(), 0.0, 0.0);
}
