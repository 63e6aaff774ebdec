// EditorContainer: settings forwarded to one view or to every view, the
// chrome setters, the foremost view and the two refresh operations.
#include <cmath>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_range_ruler.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/container/editor_toolbar.h"
#include "keloeditor/container/index_chooser.h"

// Turns the index convention shared by the view setters into a list of views. A negative index
// means every non-null view; an index past the end is clamped to the last one, so with 3 views
// index 7 gives view 2. The result is empty when there are no views or when the chosen slot is
// null, and then a setter's loop simply does nothing.
juce::Array<DrelEditor *> EditorContainer::addressed(int index) const
{
  juce::Array<DrelEditor *> views;
  // Needed before the clamp below: with no views, size() - 1 would be -1.
  if (editors.isEmpty())
    return views;
  if (index < 0) {
    for (DrelEditor *v : editors)
      if (v != nullptr)
        views.add(v);
  } else if (DrelEditor *v = editors[juce::jmin(index, editors.size() - 1)]) {
    views.add(v);
  }
  return views;
}

// Bounds are two finite numbers, however far apart: the rule of the
// configuration reader, so that every bounds a view is given reads back from
// the string it writes. Others keep the old bounds, and the owner is told.
bool EditorContainer::viewBoundsHold(double a, double b)
{
  if (std::isfinite(a) && std::isfinite(b))
    return true;
  // The message is lost when no listener is set, but the bounds are still refused.
  if (listener != nullptr)
    listener->postError("bounds: " + juce::String(a) + " " + juce::String(b) +
                        " are not two finite numbers, bounds ignored");
  return false;
}

// Gives containerRefresh the index that matches what addressed() selected, with the same clamping,
// because containerRefresh itself does not clamp. With 3 views, 7 becomes 2. A negative index, or
// an empty container, becomes -1, which refreshes all views.
int EditorContainer::refreshIndex(int index) const
{
  return index < 0 || editors.isEmpty() ? -1 : juce::jmin(index, editors.size() - 1);
}

// Compares pointers, so it finds this very component and not an equal one. Callers must handle -1
// for a component that is not among the views.
int EditorContainer::getIndexOfView(juce::Component *view)
{
  for (int i = 0; i < editors.size(); ++i)
    if (editors[i] == view)
      return i;
  return -1;
}

void EditorContainer::setViewDefaultConfig(int index)
{
  for (DrelEditor *v : addressed(index))
    v->setDefaultConfig();
  containerRefresh(refreshIndex(index), true, true);
}

// Returns true when at least one addressed view reports a change; if none does, nothing is
// refreshed or repainted.
bool EditorContainer::setViewForegroundColor(int index, juce::Colour colour)
{
  bool changed = false;
  // The setter stands to the left of ||, so it runs for each view. The other way round, the first
  // change would short-circuit the rest and leave them with the old colour.
  for (DrelEditor *v : addressed(index))
    changed = v->setForegroundColor(colour) || changed;
  if (changed) {
    containerRefresh(refreshIndex(index), true, true);
    repaintUnlessSuppressed();
  }
  return changed;
}

void EditorContainer::setViewColorMode(int index, juce::String mode)
{
  for (DrelEditor *v : addressed(index))
    v->setColorMode(mode);
  containerRefresh(refreshIndex(index), true, true);
}

void EditorContainer::setViewColorPattern(int index, juce::Array<juce::Colour> colours,
                                          juce::StringArray names)
{
  // Each view is handed a fresh copy of both arrays, so the views do not share one array object.
  for (DrelEditor *v : addressed(index))
    v->setColorPattern(juce::Array<juce::Colour>(colours), juce::StringArray(names));
  containerRefresh(refreshIndex(index), true, false);
}

void EditorContainer::setViewLayout(int index, juce::String viewLayout)
{
  for (DrelEditor *v : addressed(index))
    v->setViewLayout(viewLayout);
  containerRefresh(refreshIndex(index), true, false);
}

// A change of shape also realigns the editors. updateContainer is called with keep set, so the
// domain scrollbar's listeners are not told, and it runs before the refresh so that the views are
// redrawn after the realignment.
void EditorContainer::setViewShape(int index, juce::String shape)
{
  bool changed = false;
  for (DrelEditor *v : addressed(index))
    changed = v->setShape(shape) || changed;
  if (changed) {
    updateContainer(false, true);
    containerRefresh(refreshIndex(index), true, false);
  }
}

void EditorContainer::setViewSelection(int index, juce::Array<int> selection, bool asRange)
{
  for (DrelEditor *v : addressed(index))
    v->setSelection(juce::Array<int>(selection), asRange);
  containerRefresh(refreshIndex(index), true, false);
}

// The step is set unconditionally when all views are addressed, but for a single index only when
// it differs. The refresh that follows always covers all views, because updateContainer realigns
// the whole container.
void EditorContainer::setViewStep(int index, double step)
{
  const juce::Array<DrelEditor *> views = addressed(index);
  // A null slot, or a single index in an empty container, ends the call here, before the container
  // is realigned for nothing.
  if (index >= 0 && views.isEmpty())
    return;
  for (DrelEditor *v : views)
    if (index < 0 || v->getStep() != step)
      v->setStep(step);
  // keep is true as soon as one end of the displayed domain differs from hMin or rangeMax. With
  // hMin 0 and rangeMax 1000, a display of 200 to 1000 is kept, while 0 to 1000 lets
  // updateContainer run its full path, scrollbar included.
  updateContainer(false, domainMin != hMin || domainMax != rangeMax);
  containerRefresh(-1, true, false);
}

// Returns true only if at least one view took new bounds. False covers both refused bounds and
// bounds the views already had, so a caller cannot tell the two apart from the result alone.
bool EditorContainer::setViewBoundsChecked(int index, double a, double b)
{
  if (!viewBoundsHold(a, b))
    return false;
  // The pair is put in rising order and never left empty: 5 and 2 become 2 and 5, while 3 and 3
  // become 3 and 4. setViewBoundsNoAlign repeats this rule, so a change here belongs there too.
  double lower = a, upper = b;
  if (a > b) {
    lower = b;
    upper = a;
  } else if (a == b) {
    upper = a + 1.0;
  }
  bool changed = false;
  for (DrelEditor *v : addressed(index))
    changed = v->setViewBounds(lower, upper) || changed;
  if (!changed)
    return false;
  int refreshAt = refreshIndex(index);
  // Alignment concerns several views, so it is skipped for a single one. Once it has run, other
  // views may have new bounds as well, and the refresh is widened from the addressed view to all
  // of them.
  if (alignViewBoundsMode == 1 && editors.size() >= 2) {
    alignViewBounds(false);
    refreshAt = -1;
  }
  // The highlight and cursor images are set up again after the bounds are final and before the
  // refresh. The cursor's image is left alone while the cursor is hidden, even if only
  // temporarily.
  initHighlightOffscreen();
  if (cursorVisible && !cursorTemporaryInvisible)
    initCursorOffscreen();
  containerRefresh(refreshAt, true, true);
  return true;
}

// For callers that do not need to know whether the bounds changed.
void EditorContainer::setViewBounds(int index, double a, double b)
{
  setViewBoundsChecked(index, a, b);
}

// Sets bounds without calling alignViewBounds, even when alignViewBoundsMode is 1. With
// refreshAfter false it only stores the bounds in the views, so a caller can set several views in
// a row and refresh once at the end.
void EditorContainer::setViewBoundsNoAlign(int index, double a, double b, bool refreshAfter)
{
  if (!viewBoundsHold(a, b))
    return;
  double lower = a, upper = b;
  if (a > b) {
    lower = b;
    upper = a;
  } else if (a == b) {
    upper = a + 1.0;
  }
  // The views' answers are dropped here, so with refreshAfter set the refresh happens even if no
  // bounds changed.
  for (DrelEditor *v : addressed(index))
    v->setViewBounds(lower, upper);
  if (refreshAfter) {
    initHighlightOffscreen();
    initCursorOffscreen();
    containerRefresh(refreshIndex(index), true, true);
  }
}

void EditorContainer::incrementViewBounds(int index, int steps)
{
  for (DrelEditor *v : addressed(index))
    v->incrementViewBounds(steps);
  initHighlightOffscreen();
  containerRefresh(refreshIndex(index), true, true);
}

// Each addressed view fits its bounds to its own content first; in align mode 1 the fitted bounds
// are then aligned across the container, and all views are refreshed.
void EditorContainer::setViewBoundsToContent(int index)
{
  for (DrelEditor *v : addressed(index))
    v->setViewBoundsToContent();
  initHighlightOffscreen();
  int refreshAt = refreshIndex(index);
  if (alignViewBoundsMode == 1) {
    alignViewBounds(true);
    refreshAt = -1;
  }
  // Set up a second time because alignViewBounds may have moved the bounds since the first call.
  initHighlightOffscreen();
  containerRefresh(refreshAt, true, true);
}

void EditorContainer::setViewAutoBounds(int index, DrelTypes::autobounds_mode mode)
{
  bool changed = false;
  for (DrelEditor *v : addressed(index))
    changed = v->setViewAutoBounds(mode) || changed;
  // All views are refreshed, even when a single one was addressed.
  if (changed)
    containerRefresh(-1, true, true);
}

void EditorContainer::setViewVTransposition(int index, double t)
{
  for (DrelEditor *v : addressed(index))
    v->setViewVTransposition(t);
  containerRefresh(refreshIndex(index), true, true);
}

void EditorContainer::setViewInversed(int index, bool inversed)
{
  for (DrelEditor *v : addressed(index))
    v->setInversed(inversed);
  containerRefresh(refreshIndex(index), true, false);
}

void EditorContainer::setViewHeaderVisible(int index, DrelTypes::header_visibility visibility)
{
  for (DrelEditor *v : addressed(index))
    v->setHeaderVisible(visibility);
  containerRefresh(refreshIndex(index), true, true);
}

void EditorContainer::setViewHeaderBackgroundColor(int index, juce::Colour c)
{
  for (DrelEditor *v : addressed(index))
    v->setHeaderBackgroundColor(c);
  containerRefresh(refreshIndex(index), true, true);
}

void EditorContainer::setViewHeaderForegroundColor(int index, juce::Colour c)
{
  for (DrelEditor *v : addressed(index))
    v->setHeaderForegroundColor(c);
  containerRefresh(refreshIndex(index), true, true);
}

// Only passes the flag on; unlike the neighbouring setters it does not trigger a refresh.
void EditorContainer::setViewNoGuiOptimization(int index, bool b)
{
  for (DrelEditor *v : addressed(index))
    v->setNoGuiOptimization(b);
}

void EditorContainer::setViewAllBuffersVisible(int index, bool visible)
{
  bool changed = false;
  for (DrelEditor *v : addressed(index))
    changed = v->setAllBuffersVisible(visible) || changed;
  if (changed) {
    // keep follows the zoom: at 1.0 the container is realigned from scratch, at any other zoom the
    // keeping path is taken. The container is also resized.
    updateContainer(true, zoom != 1.0);
    containerRefresh(-1, true, true);
  }
}

// Works in two passes: first the addressed views are shown or hidden, then the layout is rebuilt
// in the way the current layout type needs. Every layout but the superposed one divides space
// between views, so there one view's visibility affects the others and the whole container is
// updated.
void EditorContainer::setViewVisible(int index, bool visible)
{
  const juce::Array<DrelEditor *> views = addressed(index);
  for (DrelEditor *v : views) {
    // The placeholder and the view's own layout are touched only when the state really flips;
    // setVisible below runs every time.
    if (v->getViewVisible() != visible) {
      v->setViewVisible(visible);
      v->setPlaceholder(visible);
      v->resized();
    }
    v->setVisible(visible);
    // True when the view sits side by side with others: any view of the juxtaposed layout, but in
    // the three mixed layouts only members of the juxtaposed group.
    const bool juxtaposedKind = layout == DrelTypes::layout_juxtaposed ||
                                ((layout == DrelTypes::layout_mixed_juxtaposed ||
                                  layout == DrelTypes::layout_mixed_superposed ||
                                  layout == DrelTypes::layout_mixed_juxtaposed_last) &&
                                 isJuxtaposedGroup(v));
    // With placeholders on, a hidden view in a juxtaposed place keeps its component visible, so
    // that its place stays occupied. This must come after setVisible(visible), which it overrides.
    if (!visible && usePlaceholders && juxtaposedKind)
      v->setVisible(true);
  }
  int refreshAt = refreshIndex(index);
  switch (layout) {
  case DrelTypes::layout_superposed:
    juxtaposedSizes.clear();
    refreshTabbedContainer();
    initHighlightOffscreen();
    initCursorOffscreen();
    break;
  case DrelTypes::layout_juxtaposed:
    // The sizes held so far were for the previous set of visible views. They are cleared before
    // the bars and sizes are set up, so the call below receives an empty array.
    juxtaposedSizes.clear();
    initSplitBars();
    initJuxtaposedEditorsSizes(juce::Array<float>(juxtaposedSizes));
    break;
  case DrelTypes::layout_mixed_juxtaposed:
  case DrelTypes::layout_mixed_juxtaposed_last:
    // The sizes are dropped only when exactly one view was addressed and it belongs to the
    // juxtaposed group. Hiding a superposed view, or addressing several views at once, keeps them.
    if (views.size() == 1 && isJuxtaposedGroup(views[0]))
      juxtaposedSizes.clear();
    if (tabbedContainer != nullptr)
      refreshTabbedContainer();
    initSplitBars();
    // A copy is passed, so the argument stays intact even if the member is rewritten during the
    // call.
    initJuxtaposedEditorsSizes(juce::Array<float>(juxtaposedSizes));
    break;
  default:
    juxtaposedSizes.clear();
    if (tabbedContainer != nullptr)
      refreshTabbedContainer();
    initSplitBars();
    initJuxtaposedEditorsSizes(juce::Array<float>(juxtaposedSizes));
    break;
  }
  // After the layout change, highlight, alignment and component sizes are brought up to date for
  // the whole container, and the refresh covers all views. In the superposed layout only the
  // addressed view is refreshed.
  if (layout != DrelTypes::layout_superposed) {
    initHighlightOffscreen();
    updateContainer(true, zoom != 1.0);
    refreshAt = -1;
  }
  containerRefresh(refreshAt, true, true);
}

// ---------------------------------------------------------- chrome setters

void EditorContainer::setDomainScrollbarSize(int size)
{
  // Most of the setters below return early on an unchanged value, which spares a full layout pass
  // when a setting is sent again.
  if (size == domainScrollbarSize)
    return;
  domainScrollbarSize = size;
  markViewsDirty();
  resized();
}

// The container stores no copy of this colour, so without a scrollbar the call has no effect. The
// ruler, index chooser and toolbar colour setters behave the same way.
void EditorContainer::setDomainScrollbarColor(bool which, juce::Colour c)
{
  if (domainScrollbar != nullptr)
    domainScrollbar->setScrollbarColor(which, c);
}

void EditorContainer::setRangeRulerSize(int size)
{
  if (size == rangeRulerSize)
    return;
  rangeRulerSize = size;
  // The fitted size follows from the requested one, so it is recomputed before resized() lays the
  // container out; otherwise the layout would run with a fit that belongs to the old size.
  rangeRulerFit = fittedRangeRulerSize();
  resized();
  containerRefresh(-1, true, true);
}

void EditorContainer::setRangeRulerGridVisible(bool v)
{
  if (v == rangeRulerGridVisible)
    return;
  rangeRulerGridVisible = v;
  containerRefresh(-1, true, true);
  repaintUnlessSuppressed();
}

void EditorContainer::setDomainRulerPosition(bool onTop)
{
  if (onTop == domainRulerOnTop)
    return;
  domainRulerOnTop = onTop;
  reLayout();
  resized();
  containerRefresh(-1, true, true);
}

void EditorContainer::setDomainRulerTimeUnit(DrelTypes::time_unit_type unit)
{
  if (unit == domainRulerTimeUnit)
    return;
  domainRulerTimeUnit = unit;
  // The unit is stored above even if there is no ruler yet; only the forwarding depends on one.
  if (domainRuler != nullptr)
    domainRuler->setDomainRulerTimeUnit(unit);
  containerRefresh(-1, true, true);
  repaintUnlessSuppressed();
}

void EditorContainer::setDomainRulerGridVisible(bool v)
{
  if (v == domainRulerGridVisible)
    return;
  domainRulerGridVisible = v;
  containerRefresh(-1, true, true);
  repaintUnlessSuppressed();
}

void EditorContainer::setDomainRulerSize(int size)
{
  if (size == domainRulerSize)
    return;
  domainRulerSize = size;
  reLayout();
  resized();
}

void EditorContainer::setDomainRulerForegroundColor(juce::Colour c)
{
  if (domainRuler != nullptr)
    domainRuler->setDomainRulerForegroundColor(c);
}

void EditorContainer::setDomainRulerBackgroundColor(juce::Colour c)
{
  if (domainRuler != nullptr)
    domainRuler->setDomainRulerBackgroundColor(c);
}

void EditorContainer::setIndexChooserPosition(DrelTypes::position_type position)
{
  if (position == indexChooserPosition)
    return;
  // The member is set before the chooser is told and before reLayout(), so the layout pass already
  // sees the new position. The size and shape setters keep the same order.
  indexChooserPosition = position;
  if (indexChooser != nullptr)
    indexChooser->setPosition(position);
  reLayout();
  markViewsDirty();
  resized();
}

void EditorContainer::setIndexChooserSize(int size)
{
  if (size == indexChooserSize)
    return;
  indexChooserSize = size;
  if (indexChooser != nullptr)
    indexChooser->setSize(size);
  reLayout();
  markViewsDirty();
  resized();
}

void EditorContainer::setIndexChooserShape(DrelTypes::indexchooser_shape shape)
{
  if (shape == indexChooserShape)
    return;
  indexChooserShape = shape;
  if (indexChooser != nullptr)
    indexChooser->setShape(shape);
  resized();
}

void EditorContainer::setIndexChooserForegroundColor(juce::Colour c)
{
  if (indexChooser != nullptr)
    indexChooser->setIndexChooserForegroundColor(c);
}

void EditorContainer::setIndexChooserBackgroundColor(juce::Colour c)
{
  if (indexChooser != nullptr)
    indexChooser->setIndexChooserBackgroundColor(c);
}

// Common body of the two setters below. slot and shown are references to the caller's own members,
// so the summary and the info view each keep separate state. Views are only added to or removed
// from the component tree, never deleted here.
void EditorContainer::showBuffersView(juce::Component *&slot, bool &shown, juce::Component *view,
                                      bool visible)
{
  // An unchanged flag is not enough to stop: while a view is shown, asking for a different one
  // must still swap them. With A in the slot, showing B takes A out and adds B; showing A again
  // returns here.
  if (visible == shown && (!visible || view == slot))
    return;
  shown = visible;
  if (slot != nullptr && slot != view)
    removeChildComponent(slot);
  slot = visible ? view : nullptr;
  if (slot != nullptr)
    addAndMakeVisible(slot);
  resized();
}

void EditorContainer::setBuffersSummaryVisible(juce::Component *view, bool visible)
{
  showBuffersView(buffersSummaryEditor, buffersSummaryVisible, view, visible);
}

void EditorContainer::setBuffersInfoVisible(juce::Component *view, bool visible)
{
  showBuffersView(buffersInfoEditor, buffersInfoVisible, view, visible);
}

void EditorContainer::setToolbarPosition(DrelTypes::position_type position)
{
  if (position == toolbarPosition)
    return;
  toolbarPosition = position;
  reLayout();
  markViewsDirty();
  resized();
}

void EditorContainer::setToolbarSize(int size)
{
  if (size == toolbarSize)
    return;
  toolbarSize = size;
  reLayout();
  markViewsDirty();
  resized();
}

void EditorContainer::setToolbarBackgroundColor(juce::Colour c)
{
  if (toolbar != nullptr)
    toolbar->setToolbarBackgroundColor(c);
}

void EditorContainer::setTabsBarBackgroundColor(juce::Colour c)
{
  backgroundColor = c;
  repaintUnlessSuppressed();
}

void EditorContainer::setTabsSize(int size)
{
  if (size == tabsSize)
    return;
  tabsSize = size;
  // The depth is passed on only while the tabs are visible. tabsSize holds the value in either
  // case.
  if (tabbedContainer != nullptr && tabsVisible)
    tabbedContainer->setTabBarDepth(size);
  resized();
}

void EditorContainer::setTabsPosition(bool position)
{
  if (position == tabsPosition)
    return;
  tabsPosition = position;
  // The numbers are cast straight to the Orientation enum, so they depend on the order of its
  // values. The same flag maps differently by direction: true gives 3 in a vertical container and
  // 0 otherwise, false gives 0 or 2.
  if (tabbedContainer != nullptr)
    tabbedContainer->setOrientation((EditorTabbedButtonBar::Orientation)(
        isVertical() ? (position ? 3 : 0) : (position ? 0 : 2)));
  resized();
}

void EditorContainer::setSplitVisible(bool v)
{
  // Outside the juxtaposed layout the request is ignored entirely, and splitVisible keeps its
  // value.
  if (layout != DrelTypes::layout_juxtaposed || v == splitVisible)
    return;
  splitVisible = v;
  if (v)
    addSplitBars();
  else
    removeSplitBars();
  // Done after the bars are added or removed, so the sizes are worked out with the final set of
  // bars.
  initJuxtaposedEditorsSizes(juce::Array<float>(juxtaposedSizes));
  resized();
}

void EditorContainer::setSplitSize(int size)
{
  if (size == splitSize)
    return;
  splitSize = size;
  if (layout == DrelTypes::layout_juxtaposed)
    initJuxtaposedEditorsSizes(juce::Array<float>(juxtaposedSizes));
  resized();
}

// Entering mode 1 first fits every view to its content and then aligns the results, which replaces
// the bounds the views had. Other modes leave the bounds as they are, so switching back does not
// restore earlier ones.
void EditorContainer::setAlignViewBounds(int mode)
{
  if (mode == alignViewBoundsMode)
    return;
  alignViewBoundsMode = mode;
  if (mode == 1) {
    for (DrelEditor *v : editors)
      if (v != nullptr)
        v->setViewBoundsToContent();
    initHighlightOffscreen();
    alignViewBounds(true);
  }
  containerRefresh(-1, true, true);
}

void EditorContainer::setUsePlaceholders(bool use)
{
  if (use == usePlaceholders)
    return;
  usePlaceholders = use;
  // Turning placeholders on makes every view's component visible, because a hidden view must hold
  // its place from now on; setViewVisible applies the same rule to later changes.
  if (use && layout == DrelTypes::layout_juxtaposed)
    for (DrelEditor *v : editors)
      if (v != nullptr)
        v->setVisible(true);
  initSplitBars();
  initJuxtaposedEditorsSizes(juce::Array<float>(juxtaposedSizes));
  resized();
}

void EditorContainer::setMainTrack(int index, juce::String name)
{
  mainTrackIndex = index;
  mainTrackName = name;
  // The main track is an input to the whole container, so everything is realigned, with keep off
  // and without a resize.
  updateContainer(false, false);
  containerRefresh(-1, true, false);
}

// ------------------------------------------------------------- foremost

void EditorContainer::setForemost(int index)
{
  if (index < 0 || index >= editors.size())
    return;
  const int previous = foremost;
  foremost = index;
  // In the superposed layout the tab decides what is seen: the index is stored, the tab is
  // selected, and the flag, listener and refresh steps below are not run from here.
  if (layout == DrelTypes::layout_superposed) {
    if (tabbedContainer != nullptr)
      tabbedContainer->setCurrentTabIndex(index);
    return;
  }
  DrelEditor *view = editors[index];
  const bool mixedOrBuffers = layout != DrelTypes::layout_juxtaposed;
  // A superposed view in another layout has its own tab. If that tab is not current, selecting it
  // ends the call; if it is already in front, the call goes on to the flag change below.
  if (mixedOrBuffers && view != nullptr && view->getMixedLayoutGroup() == "superposed") {
    if (tabbedContainer == nullptr)
      return;
    const int t = tabbedContainer->getIndexOfTabContentComponent(view);
    if (t != tabbedContainer->getCurrentTabIndex()) {
      tabbedContainer->setCurrentTabIndex(t);
      return;
    }
  }
  // Checked only now and not at the top, so that asking again for the foremost view still brings
  // its tab to the front.
  if (index == previous)
    return;
  // In these two layouts mixedSuperposedComponent holds a tab of its own, and that tab must be in
  // front for a view of the juxtaposed group to be seen.
  if ((layout == DrelTypes::layout_mixed_superposed ||
       layout == DrelTypes::layout_editor_for_buffers) &&
      isJuxtaposedGroup(view) && tabbedContainer != nullptr &&
      mixedSuperposedComponent != nullptr) {
    const int t = tabbedContainer->getIndexOfTabContentComponent(mixedSuperposedComponent.get());
    if (t >= 0)
      tabbedContainer->setCurrentTabIndex(t);
  }
  // previous may be out of range or point at a null slot, hence the checks. The view that loses
  // the front also loses its selection and paste cursor.
  if (previous >= 0 && previous < editors.size() && editors[previous] != nullptr) {
    editors[previous]->setForemost(false);
    editors[previous]->editorDeselectAll();
    editors[previous]->hidePasteCursor();
  }
  if (view != nullptr)
    view->setForemost(true);
  // Muting silences both messages but not the change itself.
  if (!listenerMuted && listener != nullptr) {
    listener->outputProperty(-1, "foremost");
    listener->viewIndexChanged(index);
  }
  // Nothing is marked stale, since no data changed; the range rulers are redrawn.
  containerRefresh(-1, false, true);
}

// Variant for a view that is already in sight: it selects no tab and only moves the flag, tells
// the listener and refreshes. A component that is not one of the views, or is already foremost,
// changes nothing.
void EditorContainer::setForemost(DrelEditor *view)
{
  const int index = getIndexOfView(view);
  if (index < 0 || index == foremost)
    return;
  const int previous = foremost;
  foremost = index;
  if (previous >= 0 && previous < editors.size() && editors[previous] != nullptr) {
    editors[previous]->setForemost(false);
    editors[previous]->editorDeselectAll();
    editors[previous]->hidePasteCursor();
  }
  view->setForemost(true);
  if (!listenerMuted && listener != nullptr) {
    listener->outputProperty(-1, "foremost");
    listener->viewIndexChanged(index);
  }
  containerRefresh(-1, false, true);
}

// ---------------------------------------------------------------- refresh

void EditorContainer::containerRefresh(int index, bool invalidate, bool rangeRulerToo)
{
  // Before the rulers are drawn: bounds whose texts want another size.
  if (rangeRulerToo)
    refitRangeRuler();
  juce::Array<DrelEditor *> views;
  if (index < 0)
    views = addressed(-1);
  else if (index < editors.size() && editors[index] != nullptr)
    views.add(editors[index]);
  for (DrelEditor *v : views) {
    if (!takesNotifications(v))
      continue;
    // A view can wrap further editors. If v wraps a and a wraps b, then v, a and b are all marked
    // stale, but only b draws the range ruler and only b's container is refreshed.
    DrelEditor *last = v->getInnermostEditor();
    if (invalidate) {
      for (DrelEditor *e = v; e != nullptr; e = e->getInnerEditor()) {
        e->markStale();
        if (e == last)
          break;
      }
    }
    // Without an area there is nothing to draw the ruler into, for example before the first
    // layout.
    if (rangeRulerToo && getWidth() > 0 && getHeight() > 0) {
      last->setRangeRulerEnabled(true);
      last->createAndDrawRangeRulerBackground();
    }
    if (last->getContainer() != nullptr)
      last->getContainer()->refresh();
  }
  if (tabbedContainer != nullptr) {
    tabbedContainer->refresh();
    tabbedContainer->repaint();
  }
  repaintUnlessSuppressed();
  notifyEditorContainerListeners(false);
}

// Brings the container in line after its views changed. The editors are aligned first, then the
// view bounds, and only then are components resized, so the layout works on final values. keep
// goes to alignEditors and, when false, the scrollbar is brought up to date too.
void EditorContainer::updateContainer(bool resize, bool keep)
{
  alignEditors(keep, false);
  if (alignViewBoundsMode == 1)
    alignViewBounds(!keep);
  if (resize)
    resized();
  if (!keep) {
    // The last view has gone, so there is no domain left to scroll. With keep set this is not
    // looked at, and the scrollbar stays.
    if (editors.isEmpty()) {
      dropDomainScrollbar();
    } else if (domainScrollbar != nullptr && domainScrollbarVisible) {
      domainScrollbar->updateToListeners(false, false);
    }
  }
  notifyBuffersView();
  if (indexChooserVisible && indexChooser != nullptr)
    indexChooser->refresh();
  repaintUnlessSuppressed();
  notifyEditorContainerListeners(false);
}
