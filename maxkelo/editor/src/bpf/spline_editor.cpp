// SplineEditor: construction, shapes and modes, configuration strings, the
// data's extent and value range, change handling, the value-grid steps and
// the samples read off the drawn curve.
#include "keloeditor/bpf/spline_editor.h"

#include "bpf_common.h"

using namespace bpfdetail;

namespace {
// The position in this table is the number stored in shape, so reordering the names changes what a
// stored number means.
const char *const shapeNames[4] = {"spline", "envelope", "splinerect", "enveloperect"};
const char *const modeNames[4] = {"quadratic", "cubic", "quadraticlocked", "cubiclocked"};

// Gives the position of an exact, case-sensitive match, or -1, which the setters treat as an
// unknown name.
int nameIndex(const char *const *names, const juce::String &s)
{
  for (int i = 0; i < 4; ++i)
    if (s == names[i])
      return i;
  return -1;
}
} // namespace

namespace {
// A pixel coordinate JUCE can draw with: far positions (and infinite times
// or values) lie well outside the view; NaN lies off its low edge.
float drawable(double p)
{
  constexpr double far = 100000.0;
  // NaN needs its own test because its comparisons are all false, so jlimit would hand it back
  // unchanged.
  if (std::isnan(p))
    return (float)-far;
  return (float)juce::jlimit(-far, far, p);
}
} // namespace

DrelEditor *createSplineEditor(void *object, void *data, _drel_guiInterface *table,
                               DrelContainer *container, DrelEditorListener *listener)
{
  return new SplineEditor(object, data, reinterpret_cast<_drel_guiInterfaceSpline *>(table),
                          container, listener);
}

SplineEditor::SplineEditor(void *object_, void *data_, _drel_guiInterfaceSpline *table_,
                           DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      splineTable(table_),
      infoFont(DrelUtilities::editorFont(10.0f, juce::Font::italic))
{
  const juce::Colour bg =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  lightLine = bg.brighter(0.2f);
  darkLine = bg.darker(0.2f);
  halfForeground = foregroundColor.withMultipliedAlpha(0.5f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  initOriginalLength(false);
  init_v_range(false, DrelTypes::autobounds_minmax);
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (splineTable != nullptr && splineTable->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(splineTable->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  // Without the is_time_tagged callback the data counts as sampled; the two flags are set as
  // opposites.
  const bool tagged = splineTable != nullptr && splineTable->is_time_tagged != nullptr &&
                      splineTable->is_time_tagged(object, data) != 0;
  timeTaggedData = tagged;
  sampledData = !tagged;
}

SplineEditor::~SplineEditor()
{
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    removeMouseListener(container->getCurrentToolListener());
}

void SplineEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  // Derived colours are worked out after the base reset, so they follow whatever colours it
  // leaves.
  const juce::Colour bg =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  lightLine = bg.brighter(0.2f);
  darkLine = bg.darker(0.2f);
  halfForeground = foregroundColor.withMultipliedAlpha(0.5f);
  infoFont = DrelUtilities::editorFont(10.0f, juce::Font::italic);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  shape = shape_spline;
  mode = mode_quadratic;
  controlSquareSize = 7.0;
  controlDiameter = 5.0;
}

_drel_guiInterface *SplineEditor::getInterface()
{
  return reinterpret_cast<_drel_guiInterface *>(splineTable);
}

// Returns true only when the shape really changes; an unknown name or the current one leaves it as
// it was and gives false.
bool SplineEditor::setShape(juce::String s)
{
  const int i = nameIndex(shapeNames, s);
  if (i < 0 || i == shape)
    return false;
  shape = i;
  return true;
}

// A number outside 1 to 3 reads as the first name, so the table is never indexed out of bounds.
juce::String SplineEditor::getShape()
{
  return shapeNames[shape >= 1 && shape <= 3 ? shape : 0];
}

bool SplineEditor::setMode(juce::String s)
{
  const int i = nameIndex(modeNames, s);
  if (i < 0 || i == mode)
    return false;
  mode = i;
  return true;
}

juce::String SplineEditor::getMode()
{
  return modeNames[mode >= 1 && mode <= 3 ? mode : 0];
}

// A null track, table or callback counts as zero points, which lets the callers here treat a
// missing object like an empty one.
int SplineEditor::getSize(void *track)
{
  if (track == nullptr || splineTable == nullptr || splineTable->get_size == nullptr)
    return 0;
  return splineTable->get_size(track, data);
}

bool SplineEditor::isEmpty()
{
  return getSize(object) == 0;
}

// The outputs are set before the callback is tried, so a caller reads 0, 0 and not uninitialised
// values when there is no get_point.
void SplineEditor::point(void *track, int i, double *t, double *v)
{
  *t = 0.0;
  *v = 0.0;
  if (track != nullptr && splineTable != nullptr && splineTable->get_point != nullptr)
    splineTable->get_point(track, data, dataOnset, i, t, v);
}

// Falls back to -1, -1 where the table has no such callback, unlike point(), which falls back to
// 0, 0.
void SplineEditor::firstControl(void *track, int i, double *t, double *v)
{
  *t = -1.0;
  *v = -1.0;
  if (track != nullptr && splineTable != nullptr && splineTable->get_first_control_point)
    splineTable->get_first_control_point(track, data, dataOnset, i, t, v);
}

void SplineEditor::secondControl(void *track, int i, double *t, double *v)
{
  *t = -1.0;
  *v = -1.0;
  if (track != nullptr && splineTable != nullptr && splineTable->get_second_control_point)
    splineTable->get_second_control_point(track, data, dataOnset, i, t, v);
}

// Writes to the editor's own object, while the getters take a track. Nothing is redrawn here; that
// is left to the caller.
void SplineEditor::setFirstControl(int i, double t, double v)
{
  if (splineTable != nullptr && splineTable->set_first_control_point != nullptr)
    splineTable->set_first_control_point(object, data, dataOnset, i, t, v);
}

void SplineEditor::setSecondControl(int i, double t, double v)
{
  if (splineTable != nullptr && splineTable->set_second_control_point != nullptr)
    splineTable->set_second_control_point(object, data, dataOnset, i, t, v);
}

// The object and table are swapped first because getSize reads through both, and the selection has
// to be cut to the new object's size. The length is set up here explicitly, since objectChanged
// does that for change_size but not for change_all.
void SplineEditor::replaceObject(void *o, _drel_guiInterface *t, bool keep)
{
  object = o;
  splineTable = reinterpret_cast<_drel_guiInterfaceSpline *>(t);
  limitSelection(selection, getSize(object));
  clearControlPoint();
  initOriginalLength(keep);
  objectChanged(DrelTypes::change_all, keep);
}

void SplineEditor::objectChanged(DrelTypes::change_type change, bool keep)
{
  backgroundDirty = true;
  // Info and structure changes keep the value range as it is; every other kind recomputes it, and
  // a size change recomputes the length first.
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure) {
    if (change == DrelTypes::change_size)
      initOriginalLength(keep);
    init_v_range(keep, autoBounds);
  }
  if (autoBounds != DrelTypes::autobounds_off)
    createAndDrawRangeRulerBackground();
  // With noRepaint set, the background still stays marked dirty, so the change is not lost for a
  // later paint.
  if (!noRepaint)
    repaint();
}

void SplineEditor::objectChanged(DrelTypes::change_type change, int, int)
{
  objectChanged(change, true);
}

bool SplineEditor::setViewAutoBounds(DrelTypes::autobounds_mode m)
{
  if (m == autoBounds)
    return false;
  autoBounds = m;
  init_v_range(true, m);
  // Stored user bounds are applied after init_v_range so that they have the last word when
  // automatic bounds are switched off.
  if (m == DrelTypes::autobounds_off && userBoundsStored)
    setViewBounds(userMin, userMax);
  return true;
}

bool SplineEditor::setViewBoundsToContent()
{
  // Asks for the minmax range whatever mode autoBounds holds.
  init_v_range(true, DrelTypes::autobounds_minmax);
  return true;
}

void SplineEditor::backgroundColorChanged(juce::Colour, juce::Colour c)
{
  lightLine = c.brighter(0.2f);
  darkLine = c.darker(0.2f);
  // Uses the colour passed in and not the backgroundColor member, so the result does not depend on
  // when that member is updated.
  selectionColor = juce::Colour::contrasting(c, foregroundColor);
}

void SplineEditor::foregroundColorChanged(juce::Colour, juce::Colour c)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, c);
  halfForeground = c.withMultipliedAlpha(0.5f);
}

juce::StringArray SplineEditor::getOwnClauseKeys(bool)
{
  return {"shape", "thickness"};
}

// Leaves out values at their defaults: with shape envelope and thickness 1 it adds the shape
// clause alone. getWholeConfigAsString writes both regardless.
juce::String SplineEditor::getConfigAsString()
{
  juce::String s = "interface spline, " + getBasicConfigAsString();
  if (shape != shape_spline)
    s << ", shape " << getShape();
  if (lineThickness != 1)
    s << ", thickness " << lineThickness;
  return s;
}

juce::String SplineEditor::getWholeConfigAsString()
{
  juce::String s = "interface spline, " + getWholeBasicConfigAsString();
  s << ", shape " << getShape() << ", thickness " << lineThickness;
  return s;
}

void SplineEditor::initOriginalLength(bool retainIt, void *track, double *length, double *start)
{
  const int n = getSize(track);
  _drel_guiInterface *t = getInterface();
  // The size is read once, before retaining, and the same test guards the release below, so the
  // two calls stay paired.
  if (retainIt && n > 0)
    retain(t, track, data);
  pointsExtent(
      n, [&](int i, double *time, double *v) { point(track, i, time, v); }, length, start);
  if (retainIt && n > 0)
    release(t, track, data);
}

// Here retain and release depend on retainIt alone, and the size is read between them.
void SplineEditor::init_v_range(bool retainIt, void *track, double *min, double *max)
{
  _drel_guiInterface *t = getInterface();
  if (retainIt)
    retain(t, track, data);
  pointsValueRange(
      getSize(track), [&](int i, double *time, double *v) { point(track, i, time, v); }, min, max);
  if (retainIt)
    release(t, track, data);
}

void SplineEditor::getRangeValueSteps(double *stepOut, int *labelEvery, double *subStep,
                                      int *subdivisions)
{
  const ValueSteps s = valueSteps(*this, vertical(), viewMin, viewMax, (int)infoFont.getHeight());
  *stepOut = s.step;
  *labelEvery = s.labelEvery;
  *subStep = s.subStep;
  *subdivisions = s.subdivisions;
}

void SplineEditor::resized()
{
  // Marks the background and opacity dirty only when an existing image no longer fits a view of at
  // least one pixel each way; the placeholder is set on every resize.
  if (getWidth() >= 1 && getHeight() >= 1 && backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    opacityDirty = true;
    backgroundDirty = true;
  }
  setPlaceholder(viewVisible);
}

// Makes the last point's time the domain length and adjusts the zoom so that this point stays at
// the pixel where it was.
void SplineEditor::updateLengthAndZoomToKeepDomain()
{
  const int n = getSize(object);
  if (n < 1 || container == nullptr)
    return;
  const double oldLength = fullDomainLength;
  double t, v;
  point(object, n - 1, &t, &v);
  if (!finiteF(t))
    return;
  // Taken before the range or zoom is touched, because it is the position to be kept.
  const double p = timePix(t);
  fullDomainLength = t;
  // The range grows when the point lies beyond it, and also follows downwards if it matched the
  // old length: old length 1000, range 1000 and t = 800 give 800, but a range of 1500 stays.
  if (t > container->getRangeMax() || container->getRangeMax() == oldLength)
    container->setRangeMax(t);
  const double tr = container->getTransposition();
  const int size = timeLength();
  if (t + tr != 0.0 && size > 0) {
    // With range 2000, t = 2000, no transposition, p = 400 and size 800, the zoom is 2000 * 400 /
    // (2000 * 800) = 0.5. The test above keeps the divisor from being zero.
    const double zoom = container->getRangeMax() * itrunc(p) / ((t + tr) * size);
    if (std::isfinite(zoom))
      container->setZoom(zoom);
  }
  container->updateContainer(false, true);
}

// Samples from the first point's time to the last one's, and gives an empty array when there are
// no points.
juce::Array<double> SplineEditor::getSamples(int n, bool withDomain)
{
  const int k = getSize(object);
  if (k < 1)
    return {};
  double t0, tl, v;
  point(object, 0, &t0, &v);
  point(object, k - 1, &tl, &v);
  return getSamples(n, withDomain, t0, tl);
}

// Rebuilds the curve as a path in pixels, cuts it with n vertical columns and turns each crossing
// back into a value. The results therefore have pixel precision and depend on the view's size and
// zoom. With withDomain the array alternates time and value, giving 2n entries.
juce::Array<double> SplineEditor::getSamples(int n, bool withDomain, double from, double to)
{
  juce::Array<double> out;
  const int k = getSize(object);
  if (k < 1 || n < 1)
    return out;
  juce::Path path;
  double t, v, ct, cv, dt, dv;
  // Times along x and values along y, whatever the orientation.
  auto at = [this](double time, double value) {
    return juce::Point<float>(drawable(editorGetX(time)), drawable(editorGetY(value)));
  };
  point(object, 0, &t, &v);
  path.startNewSubPath(at(t, v));
  for (int i = 1; i < k; ++i) {
    // The segment ending at point i takes its first control from point i - 1, and in cubic modes
    // its second control from point i itself.
    firstControl(object, i - 1, &ct, &cv);
    point(object, i, &t, &v);
    if (isCubic()) {
      secondControl(object, i, &dt, &dv);
      path.cubicTo(at(ct, cv), at(dt, dv), at(t, v));
    } else {
      path.quadraticTo(at(ct, cv), at(t, v));
    }
  }
  const int x0 = itrunc(editorGetX(from)), x1 = itrunc(editorGetX(to));
  // Dividing by n - 1 puts samples on both ends: x0 = 0, x1 = 100 and n = 5 give columns 0, 25,
  // 50, 75 and 100. For n = 1 the other branch avoids a division by zero, and the one sample sits
  // at x0.
  const double step = n >= 2 ? (double)(x1 - x0) / (n - 1) : (double)(x1 - x0);
  const float bottom = (float)(getHeight() - 10);
  for (int r = 0; r < n; ++r) {
    const int x = itrunc(x0 + r * step);
    const juce::Line<float> column((float)x, 0.0f, (float)x, bottom);
    bool found = false;
    juce::Point<float> hit;
    // An iterator runs through the path once, so each column needs a new one.
    juce::PathFlatteningIterator it(path, juce::AffineTransform(),
                                    juce::Path::defaultToleranceForMeasurement);
    while (it.next()) {
      const juce::Line<float> segment(it.x1, it.y1, it.x2, it.y2);
      // The first crossing in path order wins, which matters where the curve bends back over the
      // same column.
      if (segment.intersects(column, hit)) {
        found = true;
        break;
      }
    }
    if (found) {
      if (withDomain)
        out.add((double)(float)editorGetInvX(hit.x));
      out.add((double)(float)editorGetInvY(hit.y));
    } else {
      // A column that misses the curve still adds an entry, with value 0.0, so the array keeps its
      // full length.
      if (withDomain)
        out.add((double)(float)editorGetInvX(x));
      out.add(0.0);
    }
  }
  return out;
}

// ---------------------------------------------------------------- geometry

bool SplineEditor::vertical()
{
  // Without a container the view counts as horizontal.
  return container != nullptr && container->isVertical();
}

// Time runs along y in a vertical view and along x otherwise; valuePix takes the other axis, and
// timeAt and valueAt are the way back from pixels.
double SplineEditor::timePix(double t)
{
  return vertical() ? editorGetY(t) : editorGetX(t);
}

double SplineEditor::valuePix(double v)
{
  return vertical() ? editorGetX(v) : editorGetY(v);
}

double SplineEditor::timeAt(double p)
{
  return vertical() ? editorGetInvY(p) : editorGetInvX(p);
}

double SplineEditor::valueAt(double p)
{
  return vertical() ? editorGetInvX(p) : editorGetInvY(p);
}

// Swaps the axes by orientation as timePix and valuePix do, but limits both coordinates through
// drawable so the point can go into a path.
juce::Point<float> SplineEditor::screen(double t, double v)
{
  return vertical() ? juce::Point<float>(drawable(editorGetX(v)), drawable(editorGetY(t)))
                    : juce::Point<float>(drawable(editorGetX(t)), drawable(editorGetY(v)));
}

// The view's extent along the time axis, which the zoom calculation divides by.
int SplineEditor::timeLength()
{
  return vertical() ? getHeight() : getWidth();
}

int SplineEditor::valueLength()
{
  return vertical() ? getWidth() : getHeight();
}

void SplineEditor::markAndRefresh()
{
  markChainStale(false);
}

void SplineEditor::refreshContainer()
{
  if (container != nullptr)
    container->refresh();
}
