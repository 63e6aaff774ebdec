// BpfEditor: construction, shapes, configuration strings, the data's extent
// and value range, change handling and the value-grid steps.
#include "keloeditor/bpf/bpf_editor.h"

#include "bpf_common.h"

using namespace bpfdetail;

// Measures a track of time and value points through a table of callbacks and derives what the view
// draws with: time domain, value range, colours and pixel mapping. Reads go mainly through count()
// and point(), which fall back to 0 and (0, 0) when the table lacks the entry. New data arrives
// through replaceObject() and objectChanged(), which measure again, mark the background stale and
// repaint. Time and value stay apart from x and y through timePix(), valuePix() and their
// inverses, so other code need not ask for the orientation.
DrelEditor *createBpfEditor(void *object, void *data, _drel_guiInterface *table,
                            DrelContainer *container, DrelEditorListener *listener)
{
  return new BpfEditor(object, data, reinterpret_cast<_drel_guiInterfaceBpf *>(table), container,
                       listener);
}

// The table is stored in the initialiser list because both measuring calls in the body already
// read points through it.
BpfEditor::BpfEditor(void *object_, void *data_, _drel_guiInterfaceBpf *table_,
                     DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      bpfTable(table_),
      infoFont(DrelUtilities::editorFont(10.0f, juce::Font::italic))
{
  const juce::Colour bg =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  rulerLight = bg.brighter(0.2f);
  rulerDark = bg.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor).withAlpha(0.7f);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  initOriginalLength(false);
  init_v_range(false, DrelTypes::autobounds_minmax);
  // The same listener is taken off again in the destructor. The false leaves out events of nested
  // child components.
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (bpfTable != nullptr && bpfTable->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(bpfTable->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  // Data counts as sampled unless the table has the entry and it answers non-zero, so the two
  // flags are always opposites here.
  const bool tagged = bpfTable != nullptr && bpfTable->is_time_tagged != nullptr &&
                      bpfTable->is_time_tagged(object, data) != 0;
  timeTaggedData = tagged;
  sampledData = !tagged;
}

// The tool listener is asked from the container once more, so the container must still be alive
// when the editor goes.
BpfEditor::~BpfEditor()
{
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    removeMouseListener(container->getCurrentToolListener());
}

void BpfEditor::setDefaultConfig()
{
  // The base defaults go first: the selection colour below is computed from the background and
  // foreground colours as they stand after this call.
  DrelEditor::setDefaultConfig();
  const juce::Colour bg =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  rulerLight = bg.brighter(0.2f);
  rulerDark = bg.darker(0.2f);
  infoFont = DrelUtilities::editorFont(10.0f, juce::Font::italic);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  shape = shape_bpf;
  pointDiameter = 5.0;
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor).withAlpha(0.7f);
}

_drel_guiInterface *BpfEditor::getInterface()
{
  return reinterpret_cast<_drel_guiInterface *>(bpfTable);
}

// False means either an unknown name or the shape already in use; the shape is untouched in the
// first case. True tells the caller that something has to be redrawn.
bool BpfEditor::setShape(juce::String s)
{
  const int i = shapeIndex(s);
  if (i < 0)
    return false;
  const bool changed = shape != i;
  shape = i;
  return changed;
}

juce::String BpfEditor::getShape()
{
  return shapeName(shape);
}

bool BpfEditor::isStepShape() const
{
  return shape == shape_steps || shape == shape_fixedsteps || shape == shape_linesteps;
}

int BpfEditor::getSize(void *track)
{
  if (track == nullptr || bpfTable == nullptr || bpfTable->get_size == nullptr)
    return 0;
  return bpfTable->get_size(track, data);
}

int BpfEditor::count(void *track)
{
  return getSize(track);
}

// Both results are zeroed first, so a missing track or entry still gives defined values. The index
// is not tested here; callers keep it inside 0 .. count - 1.
void BpfEditor::point(void *track, int i, double *t, double *v)
{
  *t = 0.0;
  *v = 0.0;
  if (track != nullptr && bpfTable != nullptr && bpfTable->get_point != nullptr)
    bpfTable->get_point(track, data, dataOnset, i, t, v);
}

bool BpfEditor::isEmpty()
{
  return getSize(object) == 0;
}

// The new object and table must be in place before the selection is trimmed, since count() reads
// through them. The length is measured here explicitly because objectChanged() does that for
// change_size only, not for change_all.
void BpfEditor::replaceObject(void *o, _drel_guiInterface *t, bool retainIt)
{
  object = o;
  bpfTable = reinterpret_cast<_drel_guiInterfaceBpf *>(t);
  limitSelection(selection, count(object));
  initOriginalLength(retainIt);
  objectChanged(DrelTypes::change_all, true);
}

// Info and structure changes leave the measured ranges alone. A size change measures length and
// value range, every other change the value range only. The ruler is drawn again only while
// automatic bounds are on, and noRepaint holds back just the repaint, not the measuring.
void BpfEditor::objectChanged(DrelTypes::change_type change, bool retainIt)
{
  backgroundDirty = true;
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure) {
    if (change == DrelTypes::change_size)
      initOriginalLength(retainIt);
    init_v_range(retainIt, autoBounds);
  }
  if (autoBounds != DrelTypes::autobounds_off)
    createAndDrawRangeRulerBackground();
  if (!noRepaint)
    repaint();
}

// The two position arguments are ignored: a partial change is measured and redrawn like a whole
// one.
void BpfEditor::objectChanged(DrelTypes::change_type change, int, int)
{
  objectChanged(change, true);
}

bool BpfEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  autoBounds = mode;
  init_v_range(true, mode);
  return true;
}

// Fits the bounds once by minimum and maximum, whatever automatic mode is set; autoBounds is not
// assigned here.
bool BpfEditor::setViewBoundsToContent()
{
  init_v_range(true, DrelTypes::autobounds_minmax);
  return true;
}

// Works from the colour passed in, not from the backgroundColor member, so the result does not
// depend on whether that member has been updated yet.
void BpfEditor::backgroundColorChanged(juce::Colour, juce::Colour c)
{
  rulerLight = c.brighter(0.2f);
  rulerDark = c.darker(0.2f);
  selectionColor = juce::Colour::contrasting(c, foregroundColor).withAlpha(0.7f);
}

void BpfEditor::foregroundColorChanged(juce::Colour, juce::Colour c)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, c).withAlpha(0.7f);
}

juce::StringArray BpfEditor::getOwnClauseKeys(bool)
{
  return {"shape", "thickness"};
}

// Writes only what differs from the values tested here. With thickness 3 and the other two
// unchanged, just ", thickness 3" follows the basic part. The shape and diameter tests must match
// setDefaultConfig(), or a changed setting would be lost on reload.
juce::String BpfEditor::getConfigAsString()
{
  juce::String s = "interface bpf, " + getBasicConfigAsString();
  if (shape != shape_bpf)
    s << ", shape " << getShape();
  if (lineThickness != 1)
    s << ", thickness " << lineThickness;
  if (pointDiameter != 5.0)
    s << ", pointdiam " << DrelUtilities::doubleToString(pointDiameter);
  return s;
}

juce::String BpfEditor::getWholeConfigAsString()
{
  juce::String s = "interface bpf, " + getWholeBasicConfigAsString();
  s << ", shape " << getShape() << ", thickness " << lineThickness << ", pointdiam "
    << DrelUtilities::doubleToString(pointDiameter);
  return s;
}

// A positive count implies a table with get_size, so bpfTable is read below without a null test.
// The early return comes before retain, so it needs no release.
void BpfEditor::initOriginalLength(bool retainIt, void *track, double *length, double *start)
{
  const int n = count(track);
  if (n <= 0) {
    *length = 1.0;
    *start = 0.0;
    return;
  }
  _drel_guiInterface *t = getInterface();
  if (retainIt)
    retain(t, track, data);
  double display = 0.0;
  // Only the last result of get_ring is used; if positive, it replaces the start at the very end.
  if (bpfTable->get_ring != nullptr) {
    int head = 0, storage = 0, ring = 0;
    bpfTable->get_ring(track, data, &head, &storage, &ring, &display);
  }
  pointsExtent(
      n, [&](int i, double *time, double *v) { point(track, i, time, v); }, length, start);
  // For a point list the start comes from its first finite time: -3 gives -3, while 2 gives 0, so
  // the domain never begins after zero.
  if (isPointList(track)) {
    double first = 0.0;
    *start = listFirstFiniteTime(track, &first) && first <= 0.0 ? first : 0.0;
  }
  if (retainIt)
    release(t, track, data);
  if (display > 0.0)
    *start = display;
}

// The point count is taken after retain, so counting and reading see the object while it is held.
// An empty track takes the second branch and gets 0 .. 1.
void BpfEditor::init_v_range(bool retainIt, void *track, double *min, double *max)
{
  _drel_guiInterface *t = getInterface();
  if (retainIt)
    retain(t, track, data);
  const int n = count(track);
  if (n > 0 && isPointList(track))
    listValueRange(track, min, max);
  else
    pointsValueRange(
        n, [&](int i, double *time, double *v) { point(track, i, time, v); }, min, max);
  if (retainIt)
    release(t, track, data);
}

void BpfEditor::getRangeValueSteps(double *stepOut, int *labelEvery, double *subStep,
                                   int *subdivisions)
{
  const ValueSteps s = valueSteps(*this, vertical(), viewMin, viewMax, (int)infoFont.getHeight());
  *stepOut = s.step;
  *labelEvery = s.labelEvery;
  *subStep = s.subStep;
  *subdivisions = s.subdivisions;
}

// Only marks the cached image stale when its size no longer fits; nothing is drawn here. A zero
// width or height is skipped.
void BpfEditor::resized()
{
  if (getWidth() > 0 && getHeight() > 0 && backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    opacityDirty = true;
    backgroundDirty = true;
  }
  setPlaceholder(viewVisible);
}

// Makes the last point the end of the domain and picks a zoom that keeps it at its present pixel.
// An empty track or a last time that is not finite changes nothing.
void BpfEditor::updateLengthAndZoomToKeepDomain()
{
  const int n = count(object);
  if (n < 1 || container == nullptr)
    return;
  const double oldLength = fullDomainLength;
  double t, v;
  point(object, n - 1, &t, &v);
  if (!finiteF(t))
    return;
  // Must be read before the length, range and zoom change, because it records where the point is
  // shown now.
  const double p = timePix(t);
  fullDomainLength = t;
  // The shared range grows for a later end but shrinks only if this track had set it. With old
  // length 1000 and t 800, a range of 1000 becomes 800, while one of 1500 stays.
  if (t > container->getRangeMax() || container->getRangeMax() == oldLength)
    container->setRangeMax(t);
  const double tr = container->getTransposition();
  const int size = vertical() ? getHeight() : getWidth();
  if (t + tr != 0.0 && size > 0) {
    // With range 2000, pixel 800, t 2000, no transposition and a 400 pixel view, the zoom is 2000
    // * 800 / (2000 * 400) = 2.
    const double zoom = container->getRangeMax() * itrunc(p) / ((t + tr) * size);
    if (std::isfinite(zoom))
      container->setZoom(zoom);
  }
  container->updateContainer(false, true);
}

// ---------------------------------------------------------------- geometry

bool BpfEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

// In a vertical view time runs along y and values along x. The four mappings here must swap axes
// together, or a position converted to pixels and back would land on the other axis.
double BpfEditor::timePix(double t)
{
  return vertical() ? editorGetY(t) : editorGetX(t);
}

double BpfEditor::valuePix(double v)
{
  return vertical() ? editorGetX(v) : editorGetY(v);
}

double BpfEditor::timeAt(double p)
{
  return vertical() ? editorGetInvY(p) : editorGetInvX(p);
}

double BpfEditor::valueAt(double p)
{
  return vertical() ? editorGetInvX(p) : editorGetInvY(p);
}

int BpfEditor::timeLength()
{
  return vertical() ? getHeight() : getWidth();
}

int BpfEditor::valueLength()
{
  return vertical() ? getWidth() : getHeight();
}

void BpfEditor::markAndRefresh()
{
  markChainStale(false);
}

void BpfEditor::refreshContainer()
{
  if (container != nullptr)
    container->refresh();
}
