// IndexChooserMarkersContainer and IndexChooserMarkersEditor: the marker
// view for choosing an index, its layout beside the domain ruler, its own
// domain and zoom, and the chosen marker's highlight.
#include "keloeditor/events/index_chooser_markers.h"

#include "events_common.h"
#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/container/editor_tools.h"

using namespace bpfdetail;

namespace {
// The smallest zoom, in single precision.
const double minimumZoom = (double)0.01f;
} // namespace

IndexChooserMarkersEditor *createIndexChooserMarkersEditor(void *object, void *data,
                                                           _drelGuiInterfaceMarkers *table,
                                                           DrelContainer *container,
                                                           DrelEditorListener *listener)
{
  return new IndexChooserMarkersEditor(object, data, table, container, listener);
}

// The chosen colour is a red with alpha 51 of 255, or 20 percent, so what lies under the highlight
// still shows through.
IndexChooserMarkersEditor::IndexChooserMarkersEditor(void *object_, void *data_,
                                                     _drelGuiInterfaceMarkers *table_,
                                                     DrelContainer *container_,
                                                     DrelEditorListener *listener_)
    : MarkersEditor(object_, data_, table_, container_, listener_),
      chosenColour(juce::Colour((juce::uint8)200, (juce::uint8)0, (juce::uint8)0, (juce::uint8)51))
{}

IndexChooserMarkersEditor::~IndexChooserMarkersEditor() = default;

// Selects the marker under the pressed pixel and arms the drag. A press that hits no marker leaves
// the selection and the drag flags as they were and causes no redraw.
void IndexChooserMarkersEditor::startDragging(int x, int y, int, int, bool, bool)
{
  _drel_guiInterface *t = getInterface();
  // The object is held while the table's functions are called on it. There is no early return
  // before the matching release, and any added later would have to release first.
  retain(t, object, data);
  const int p = vertical() ? y : x;
  bool hit = false;
  if (!isVector(object)) {
    // Event mode: the event at the pixel, by its time.
    void *e = markersGetEventAt(object, p);
    if (e != nullptr) {
      draggedEvent = e;
      // Pressing a marker outside the selection replaces the selection; pressing one that is
      // already in it keeps the others selected.
      if (!selectedEvents.contains(e))
        selectedEvents.clearQuick();
      markersSelect(e);
      hit = true;
    }
  } else {
    const int i = markersGetIndexAt(object, p);
    if (i >= 0) {
      draggedIndex = i;
      if (!selectedIndexes.contains(i))
        selectedIndexes.clearQuick();
      markerIndexSelect(i);
      hit = true;
    }
  }
  if (hit) {
    movingSelection = true;
    indexDrag = true;
  }
  release(t, object, data);
  if (hit)
    fullRedraw();
}

// While a single marker is dragged, draws it as a band at its moved place and highlights the
// marker it has reached. A drag distance of 0, or a selection of none or several, draws nothing.
void IndexChooserMarkersEditor::markersDrawSolidSelection(juce::Graphics &g)
{
  const bool vert = vertical();
  const int delta = vert ? dragDeltaY : dragDeltaX;
  const bool events = !isVector(object);
  if (delta == 0 || (events ? selectedEvents.size() : selectedIndexes.size()) != 1)
    return;
  const int n = getSize(object);
  Marker m;
  if (events) {
    if (!getEventMarker(object, selectedEvents[0], &m))
      return;
    g.setColour(selectionColor);
  } else {
    const int s = selectedIndexes[0];
    // The index is checked because selectIndex can ask for -1, when there is no owner, and the
    // number of markers can change under a selection.
    if (s < 0 || s >= n)
      return;
    m = getMarker(object, s);
    g.setColour(foregroundColor.withAlpha(0.3f));
  }
  // The three pixels are the time, the end of the duration and the offset, all shifted by the
  // drag. With the time at 100, the end at 140, the offset at 90 and a drag of 20 they are 120,
  // 160 and 110, so the band runs from 110 to 160. A marker with neither duration nor offset gets
  // a width of 1.
  const double p0 = pixelOf(m.time) + delta;
  const double p1 = m.duration > 0.0 ? pixelOf(m.time + m.duration) + delta : p0;
  const double p2 = m.offset != 0.0 ? pixelOf(m.time + m.offset) + delta : p0;
  const double lo = std::min(p2, p0), hi = std::max(p1, p2);
  double width = hi - lo;
  if (width == 0.0)
    width = 1.0;
  // Leaves a margin of 4 pixels on both sides, matching the 4.0f at which the bands start.
  const float across = (float)((vert ? getWidth() : getHeight()) - 8);
  auto band = [&](double from, double length) {
    if (vert)
      g.fillRoundedRectangle(4.0f, (float)from, across, (float)length, 2.0f);
    else
      g.fillRoundedRectangle((float)from, 4.0f, (float)length, across, 2.0f);
  };
  band(lo, width);
  // The marker under the band's middle.
  const int middle = itrunc(delta < 0 ? lo + width / 2 : hi - width / 2);
  // Both directions test the centre of the band, and differ just where the width was raised from 0
  // to 1: with lo = hi = 120 a move back tests 120.5 and a move forward 119.5, before truncation.
  double c;
  if (events) {
    void *e = markersGetEventAt(object, middle);
    if (e == nullptr && markersInterface != nullptr) {
      const double t = timeAt(middle);
      auto lookup =
          delta < 0 ? markersInterface->get_event_at_time : markersInterface->get_event_before_time;
      // The table may leave this function out, so it is checked before the call.
      if (lookup != nullptr)
        e = lookup(object, data, t);
    }
    Marker under;
    if (!getEventMarker(object, e, &under))
      return;
    c = pixelOf(under.time);
  } else {
    // Where no marker lies under the band, the first one is taken when moving back and the last
    // when moving forward. There is at least one, since the selected index was found to be below
    // n.
    int at = markersGetIndexAt(object, middle);
    if (at < 0)
      at = delta < 0 ? 0 : n - 1;
    c = pixelOf(markersInterface->get_time_by_index(object, data, at));
  }
  // Painted twice, first in the colour of the dragged band and then in the translucent chosen
  // colour over it. The band is 12 pixels wide and centred: c = 200 covers 194 to 206.
  band(c - 6, 12);
  g.setColour(chosenColour);
  band(c - 6, 12);
}

// ------------------------------------------------------------ the view

IndexChooserMarkersContainer *createIndexChooserMarkersContainer(void *object, void *data,
                                                                 _drelGuiInterfaceMarkers *table,
                                                                 DrelContainer *parent,
                                                                 DrelEditorListener *listener,
                                                                 IndexChooserMarkersOwner *owner)
{
  return new IndexChooserMarkersContainer(object, data, table, parent, listener, owner);
}

IndexChooserMarkersContainer::IndexChooserMarkersContainer(void *object_, void *data_,
                                                           _drelGuiInterfaceMarkers *table,
                                                           DrelContainer *parent_,
                                                           DrelEditorListener *listener_,
                                                           IndexChooserMarkersOwner *owner_)
    : parent(parent_),
      listener(listener_),
      object(object_),
      data(data_),
      markersInterface(table),
      owner(owner_)
{
  // The view starts on the whole extent of the markers. The count is stored beside it so that
  // paint can tell when markers have been added or removed.
  range = markersExtent();
  domainMax = domainRange = range;
  markerCount = markersInterface != nullptr && markersInterface->get_size != nullptr
                    ? markersInterface->get_size(object, data)
                    : 0;
  tool.reset(createEditTool(this, this));
  editor.reset(createIndexChooserMarkersEditor(object, data, table, this, listener));
  editor->setShape("solid");
  editor->addSelectionListener(this);
  domainRuler.reset(createEditorDomainRuler(this));
  domainRuler->setDomainRulerTimeUnit((DrelTypes::time_unit_type)1);
  // Must come after the editor is created, because selectIndex passes the selection straight to
  // it. Without an owner the index is -1.
  selectIndex(owner != nullptr ? owner->getCurrentIndex() : -1);
  position = owner != nullptr ? owner->getChooserPosition() : 0;
  addAndMakeVisible(editor.get());
  addAndMakeVisible(domainRuler.get());
}

// The listener and the child components are detached while the editor and ruler still exist; then
// the ruler, the editor and the tool are destroyed in the reverse of the order in which they were
// made.
IndexChooserMarkersContainer::~IndexChooserMarkersContainer()
{
  editor->removeSelectionListener(this);
  removeChildComponent(editor.get());
  removeChildComponent(domainRuler.get());
  domainRuler.reset();
  editor.reset();
  tool.reset();
}

double IndexChooserMarkersContainer::markersExtent()
{
  if (markersInterface == nullptr || markersInterface->get_duration == nullptr)
    return 0.0;
  return markersInterface->get_duration(object, data, -1, -1);
}

// currentIndex is stored along with the selection, so the comparison in paint finds them equal and
// doesn't select again on the next pass.
void IndexChooserMarkersContainer::selectIndex(int index)
{
  currentIndex = index;
  juce::Array<int> one;
  one.add(index);
  editor->setSelection(one, false);
}

// Paints nothing itself. It is the point where the view catches up with its data: the marker count
// and the owner's index are compared with the stored ones, and a difference updates the editor and
// the ruler.
void IndexChooserMarkersContainer::paint(juce::Graphics &)
{
  const int n = markersInterface != nullptr && markersInterface->get_size != nullptr
                    ? markersInterface->get_size(object, data)
                    : 0;
  const int current = owner != nullptr ? owner->getCurrentIndex() : -1;
  if (n != markerCount) {
    // The extent is read again because setDomainBounds and setDefaultZoom work from it. The index
    // is then selected even if its number is the same, since it may now name another marker.
    range = markersExtent();
    markerCount = n;
    selectIndex(current);
    domainRuler->containerChanged(false);
    editor->objectChanged(DrelTypes::change_size, true);
  }
  if (current != currentIndex)
    selectIndex(current);
}

void IndexChooserMarkersContainer::resized()
{
  // The owner's position is read again here, and isVertical depends on the stored copy.
  position = owner != nullptr ? owner->getChooserPosition() : position;
  const int w = getWidth(), h = getHeight();
  if (parent != nullptr && parent->isVertical()) {
    editor->setBounds(10, 0, w - 10, h);
    domainRuler->setBounds(0, 0, 10, h);
    return;
  }
  // The ruler takes a strip of 10 pixels on the side the position names, and the editor the rest.
  // At 200 by 50, position 1 gives the editor 200 by 40 and puts the ruler at y = 40. Other
  // positions leave the bounds alone.
  switch (position) {
  case 0:
    domainRuler->setBounds(0, 0, w, 10);
    editor->setBounds(0, 10, w, h - 10);
    break;
  case 1:
    editor->setBounds(0, 0, w, h - 10);
    domainRuler->setBounds(0, h - 10, w, 10);
    break;
  case 2:
    domainRuler->setBounds(0, 0, 10, h);
    editor->setBounds(10, 0, w - 10, h);
    break;
  case 3:
    editor->setBounds(0, 0, w - 10, h);
    domainRuler->setBounds(w - 10, 0, 10, h);
    break;
  default:
    break;
  }
}

// Positions 2 and 3 make the view vertical in a horizontal parent, while 0 and 1 do so in a
// vertical one. With no parent the horizontal rule applies.
bool IndexChooserMarkersContainer::isVertical()
{
  const bool parentVertical = parent != nullptr && parent->isVertical();
  return parentVertical ? (position == 0 || position == 1) : (position == 2 || position == 3);
}

juce::Colour IndexChooserMarkersContainer::getBackgroundColor()
{
  return parent != nullptr ? parent->getBackgroundColor() : juce::Colours::white;
}

DrelEditorListener *IndexChooserMarkersContainer::getDrelListener()
{
  return parent != nullptr ? parent->getDrelListener() : listener;
}

bool IndexChooserMarkersContainer::isDrelListenerMuted()
{
  return parent != nullptr && parent->isDrelListenerMuted();
}

bool IndexChooserMarkersContainer::isRangeRulerVisible()
{
  return parent != nullptr && parent->isRangeRulerVisible();
}

int IndexChooserMarkersContainer::getRangeRulerSize()
{
  return parent != nullptr ? parent->getRangeRulerSize() : 0;
}

juce::MouseListener *IndexChooserMarkersContainer::getCurrentToolListener()
{
  return tool.get();
}

void IndexChooserMarkersContainer::updateContainer(bool layout, bool keepZoom)
{
  if (parent != nullptr)
    parent->updateContainer(layout, keepZoom);
  refreshAll();
}

void IndexChooserMarkersContainer::containerRefresh(int view, bool views, bool chrome)
{
  if (parent != nullptr)
    parent->containerRefresh(view, views, chrome);
  refreshAll();
}

// When the editor wraps an inner one, the inner one is marked stale and repainted in its place.
// The final repaint also brings on paint, which compares the count and the index.
void IndexChooserMarkersContainer::refreshAll()
{
  if (editor != nullptr) {
    DrelEditor *inner = editor->getInnerEditor();
    if (inner != nullptr) {
      inner->markStale();
      inner->repaint();
    } else {
      editor->markStale();
      editor->repaint();
    }
  }
  if (domainRuler != nullptr)
    domainRuler->containerChanged(false);
  repaint();
}

double IndexChooserMarkersContainer::editorValueAt(double pixel)
{
  return isVertical() ? editor->editorGetInvY(pixel) : editor->editorGetInvX(pixel);
}

double IndexChooserMarkersContainer::farEdgeValue()
{
  return editorValueAt(isVertical() ? editor->getHeight() : editor->getWidth());
}

void IndexChooserMarkersContainer::setZoom(double z)
{
  if (z == zoom)
    return;
  zoom = std::max(z, minimumZoom);
  refreshAll();
}

// Each step is a 500th of the current zoom, so steps feel alike at every scale: zoom 2 with 50
// steps becomes 2.2. Large negative counts stop at the minimum and can't reach 0.
void IndexChooserMarkersContainer::incrementXZoom(int steps)
{
  zoom = std::max(zoom + zoom / 500.0 * steps, minimumZoom);
  refreshAll();
}

void IndexChooserMarkersContainer::incrementXZoomFixedPoint(int steps, int pixel)
{
  // The order matters: this value belongs to the old zoom, and the same pixel is read again after
  // the zoom has changed. If it reads 30 before and 25 after, domainMin rises by 5 to bring 30
  // back under the pixel.
  const double before = editorValueAt(pixel);
  zoom = std::max(zoom + zoom / 500.0 * steps, minimumZoom);
  const double far = farEdgeValue();
  const double after = editorValueAt(pixel);
  domainMax = far;
  domainMin = domainMin - (after - before);
  transposition = -domainMin;
  domainRange = std::fabs(far - domainMin);
  refreshAll();
}

void IndexChooserMarkersContainer::scrollBarMoved(double position_, bool)
{
  if (transposition == -position_)
    return;
  // The transposition is minus the domain minimum, here and wherever else the view is moved. It is
  // set before the far edge is read, so that the edge reflects the new position.
  transposition = -position_;
  domainMin = position_;
  if (editor->getWidth() > 0 && editor->getHeight() != 0)
    domainMax = farEdgeValue();
  domainRange = std::fabs(domainMax - domainMin);
  refreshAll();
}

void IndexChooserMarkersContainer::setDomainBounds(double min, double max)
{
  domainMax = max;
  domainMin = min;
  transposition = -min;
  domainRange = std::fabs(max - min);
  // An extent of 1000 shown from 200 to 450 gives a zoom of 4. An empty span would divide by zero,
  // so the zoom then keeps its value.
  if (domainRange > 0.0)
    zoom = range / domainRange;
  refreshAll();
}

bool IndexChooserMarkersContainer::setDefaultZoom(bool)
{
  // At zoom 1 nothing changes, not even the scroll position, and the result is false.
  if (zoom == 1.0)
    return false;
  domainMax = range;
  zoom = 1.0;
  transposition = 0.0;
  domainMin = 0.0;
  domainRange = std::fabs(range);
  refreshAll();
  return true;
}

void IndexChooserMarkersContainer::setZooming(bool z, bool)
{
  zooming = z;
  refreshAll();
}

// Before the view has an area, pixels can't be mapped to values, so the stored bound is returned.
// getVisibleMax does the same with domainMax.
double IndexChooserMarkersContainer::getVisibleMin()
{
  if (getWidth() <= 0 || getHeight() <= 0 || editor->getWidth() <= 0 || editor->getHeight() <= 0)
    return domainMin;
  return editorValueAt(0);
}

double IndexChooserMarkersContainer::getVisibleMax()
{
  if (getWidth() <= 0 || getHeight() <= 0 || editor->getWidth() <= 0 || editor->getHeight() <= 0)
    return domainMax;
  return farEdgeValue();
}

// The owner is told the first chosen index. An emptied selection is not reported, so the owner
// keeps its last one.
void IndexChooserMarkersContainer::selectionByIndexChanged(int count, juce::Array<int> indexes)
{
  if (count > 0 && owner != nullptr)
    owner->indexChosen(indexes.isEmpty() ? 0 : indexes[0]);
}

// An event chosen on a table in the list form reaches the owner as its
// position in the list.
void IndexChooserMarkersContainer::selectionByEventChanged(int count, juce::Array<void *> events)
{
  if (count < 1 || events.isEmpty() || owner == nullptr || editor == nullptr)
    return;
  // This local hides the member of the same name, which holds the side of the ruler. A negative
  // position is not passed on to the owner.
  const int position = editor->positionOfEvent(object, events[0]);
  if (position >= 0)
    owner->indexChosen(position);
}
