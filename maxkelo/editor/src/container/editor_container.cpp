// EditorContainer: construction and destruction of its children, the tools
// and their images, the container listeners, clearEditors and objectChanged.
#include "keloeditor/container/editor_container.h"

#include "editor_toolbar_images.h"
#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_range_ruler.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/container/editor_toolbar.h"
#include "keloeditor/container/editor_tools.h"
#include "keloeditor/container/index_chooser.h"

// The rulers, toolbar and index chooser are built even when their visibility flags are off; a flag
// only decides whether the child is added to the container. Each factory receives this while
// construction is still running, so it may rely only on members that are already initialised.
EditorContainer::EditorContainer(DrelEditorListener *listener_) : listener(listener_)
{
  const juce::MessageManagerLock lock;
  setOpaque(false);
  setBufferedToImage(true);

  rangeRuler.reset(createRangeRuler(this));
  if (rangeRulerVisible)
    addAndMakeVisible(rangeRuler.get());

  // The domain ruler computes its tick step in its own constructor and asks its owner for the
  // domain at once, so those fields need valid values before this call.
  domainRuler.reset(createEditorDomainRuler(this));
  if (domainRulerVisible) {
    addAndMakeVisible(domainRuler.get());
    // Only a ruler that is visible at construction is registered here. The list keeps a plain
    // pointer to it.
    addEditorContainerListener(domainRuler.get());
  }

  InitTools();

  toolbar.reset(createEditorToolbar(this, true));
  // Relative bounds need a parent: without one JUCE would measure the screen.
  if (toolbarVisible != DrelTypes::toolbar_hidden) {
    addAndMakeVisible(toolbar.get());
    // JUCE resolves these fractions once, against the container's present size: at a height of 500
    // the toolbar would start at 400 and be 100 high. A later resize does not repeat the sum.
    toolbar->setBoundsRelative(0.0f, 0.8f, 1.0f, 0.2f);
  }

  domainScrollbar.reset(createEditorDomainScrollbar(this, isVertical()));
  domainScrollbar->updateToListeners(false, true);
  addAndMakeVisible(domainScrollbar.get());

  indexChooser.reset(createIndexChooser(this, nullptr));
  if (indexChooserVisible)
    addAndMakeVisible(indexChooser.get());

  initTabbedContainer();
  buffersSummaryVisible = false;
  buffersInfoVisible = false;
}

// The order matters: editors go before the tools that are registered on them as mouse listeners,
// and the listener list is emptied before the domain ruler it may point to.
EditorContainer::~EditorContainer()
{
  const juce::MessageManagerLock lock;
  snapshotContainer.reset();
  dropDomainScrollbar();
  // The list holds plain pointers, so its editors are deleted by hand and the list is cleared
  // straight after, leaving no dead editor for a later step to find.
  for (DrelEditor *e : editors)
    delete e;
  editors.clear();
  cursorOffscreen = {};
  highlightOffscreen = {};
  mixedSuperposedComponent.reset();
  editorForBuffersComponent.reset();
  // The index chooser owns the buffers views it hands over.
  if (buffersSummaryEditor != nullptr)
    removeChildComponent(buffersSummaryEditor);
  if (buffersInfoEditor != nullptr)
    removeChildComponent(buffersInfoEditor);
  editorContainerListeners.clear();
  if (rangeRuler != nullptr)
    removeChildComponent(rangeRuler.get());
  rangeRuler.reset();
  if (domainRuler != nullptr)
    removeChildComponent(domainRuler.get());
  domainRuler.reset();
  deleteTools();
  if (toolbar != nullptr)
    removeChildComponent(toolbar.get());
  toolbar.reset();
  if (indexChooser != nullptr)
    removeChildComponent(indexChooser.get());
  indexChooser.reset();
  if (tabbedContainer != nullptr)
    removeChildComponent(tabbedContainer.get());
  tabbedContainer.reset();
  splitBars.clear();
}

// ------------------------------------------------------------------ tools

void EditorContainer::InitTools()
{
  using namespace DrelTypes;
  // The slot is the enum value itself and getTool accepts 0 to 8, so a further tool needs a slot
  // here, an entry in deleteTools and a wider range there.
  tools[tool_edit].reset(createEditTool(this, this));
  tools[tool_draw].reset(createDrawTool(this, this));
  tools[tool_select].reset(createSelectTool(this, this));
  tools[tool_lasso].reset(createLassoTool(this, this));
  tools[tool_scrollzoom].reset(createScrollZoomTool(this, this));
  tools[tool_region].reset(createRegionTool(this, this));
  tools[tool_cursor].reset(createCursorTool(this, this));
  tools[tool_lock].reset(createLockTool(this, this));
  tools[tool_continuous_draw].reset(createContinuousDrawTool(this, this));
  // This is a borrowed pointer into tools; it has to be changed or nulled whenever its slot is
  // reset.
  currentToolListener = tools[tool_edit].get();
  currentTool = tool_edit;
  toolInterval = 200.0;
}

// Editors are not unregistered from the tools here, so they must be gone or detached first. The
// destructor sees to that by deleting them earlier.
void EditorContainer::deleteTools()
{
  using namespace DrelTypes;
  for (int t : {tool_edit, tool_draw, tool_select, tool_lasso, tool_scrollzoom, tool_region,
                tool_cursor, tool_lock, tool_continuous_draw})
    tools[t].reset();
  currentToolListener = nullptr;
}

EditorTool *EditorContainer::getTool(DrelTypes::tool_name tool) const
{
  // Values outside 0 to 8 fall back to slot 0, so 9 yields the same tool as 0. After deleteTools
  // the result is null.
  return tool >= 0 && tool <= 8 ? tools[tool].get() : tools[0].get();
}

juce::MouseListener *EditorContainer::getCurrentToolListener()
{
  return currentToolListener;
}

void EditorContainer::setTool(DrelTypes::tool_name tool)
{
  // A repeated choice ends here, and neither the host nor the container listeners hear of it.
  if (tool == currentTool)
    return;
  // The old listener must come off before currentToolListener is overwritten, because that pointer
  // identifies what to remove. Otherwise the editors would go on sending events to the previous
  // tool as well.
  for (DrelEditor *e : editors)
    if (e != nullptr)
      e->removeMouseListener(currentToolListener);
  currentTool = tool;
  currentToolListener = getTool(tool);
  // The true argument asks JUCE for events from nested children too, so the tool also receives
  // clicks on components inside an editor.
  for (DrelEditor *e : editors)
    if (e != nullptr)
      e->addMouseListener(currentToolListener, true);
  if (!listenerMuted && listener != nullptr)
    listener->toolChanged(tool);
  // With false the domain ruler recomputes its ticks only if one of the owner's values it compares
  // has changed.
  notifyEditorContainerListeners(false);
}

namespace {
juce::Image image(const char *data, int size)
{
  // The cache hands out an already decoded image again instead of decoding the data on each call.
  // The returned Image shares its pixels with the cached one, so drawing into it would change what
  // later callers get.
  return juce::ImageCache::getFromMemory(data, size);
}
// Token pasting forms the size symbol: lock_tool_png is passed together with lock_tool_pngSize, so
// each image needs both names.
#define TOOL_IMAGE(name) image(EditorToolbarImages::name, EditorToolbarImages::name##Size)
} // namespace

juce::Image EditorContainer::getToolImage(DrelTypes::tool_name tool)
{
  const bool v = isVertical();
  switch (tool) {
  case DrelTypes::tool_draw:
    return v ? TOOL_IMAGE(draw_tool_v_png) : TOOL_IMAGE(draw_tool_png);
  case DrelTypes::tool_select:
    return v ? TOOL_IMAGE(select_tool_v_png) : TOOL_IMAGE(select_tool_png);
  case DrelTypes::tool_lasso:
    return v ? TOOL_IMAGE(lasso_tool_v_png) : TOOL_IMAGE(lasso_tool_png);
  case DrelTypes::tool_scrollzoom:
    return TOOL_IMAGE(scroll_zoom_tool_png);
  case DrelTypes::tool_cursor:
    return v ? TOOL_IMAGE(cursor_tool_v_png) : TOOL_IMAGE(cursor_tool_png);
  case DrelTypes::tool_region:
    return TOOL_IMAGE(region_tool_png);
  case DrelTypes::tool_lock:
    return v ? TOOL_IMAGE(lock_tool_v_png) : TOOL_IMAGE(lock_tool_png);
  case DrelTypes::tool_continuous_draw:
    return v ? TOOL_IMAGE(edit_tool_v_png) : TOOL_IMAGE(draw_tool_png);
  // tool_edit has no case of its own and lands here along with unknown values.
  default:
    return v ? TOOL_IMAGE(edit_tool_v_png) : TOOL_IMAGE(edit_tool_png);
  }
}

juce::Image EditorContainer::getInterfaceImage(DrelTypes::interface_name name)
{
  const bool v = isVertical();
  switch (name) {
  case DrelTypes::interface_bpf:
    return v ? TOOL_IMAGE(bpf_v_png) : TOOL_IMAGE(bpf_png);
  case DrelTypes::interface_info:
    return v ? TOOL_IMAGE(info_v_png) : TOOL_IMAGE(info_png);
  case DrelTypes::interface_markers:
    return v ? TOOL_IMAGE(markers_v_png) : TOOL_IMAGE(markers_png);
  case DrelTypes::interface_multibpf:
    return v ? TOOL_IMAGE(multibpf_v_png) : TOOL_IMAGE(multibpf_png);
  case DrelTypes::interface_multiwave:
    return v ? TOOL_IMAGE(multiwave_v_png) : TOOL_IMAGE(multiwave_png);
  case DrelTypes::interface_pixels:
    return v ? TOOL_IMAGE(pixels_v_png) : TOOL_IMAGE(pixels_png);
  case DrelTypes::interface_scatterplot:
    return v ? TOOL_IMAGE(scatterplot_v_png) : TOOL_IMAGE(scatterplot_png);
  case DrelTypes::interface_score:
    return v ? TOOL_IMAGE(score_v_png) : TOOL_IMAGE(score_png);
  case DrelTypes::interface_sonogram:
    return v ? TOOL_IMAGE(sonogram_v_png) : TOOL_IMAGE(sonogram_png);
  case DrelTypes::interface_spline:
    return v ? TOOL_IMAGE(spline_v_png) : TOOL_IMAGE(spline_png);
  case DrelTypes::interface_summary:
    return v ? TOOL_IMAGE(summary_v_png) : TOOL_IMAGE(summary_png);
  case DrelTypes::interface_traces:
    return v ? TOOL_IMAGE(traces_v_png) : TOOL_IMAGE(traces_png);
  case DrelTypes::interface_wave:
    return v ? TOOL_IMAGE(wave_v_png) : TOOL_IMAGE(wave_png);
  default:
    return TOOL_IMAGE(matrix_png);
  }
}

// -------------------------------------------------------------- accessors

DrelEditor *EditorContainer::getCurrentEditor()
{
  const int f = getForemost();
  // A foremost index outside the list, or an empty slot, gives null, so callers have to test the
  // result.
  if (f < 0 || f >= editors.size() || editors[f] == nullptr)
    return nullptr;
  // An inner editor is preferred to the list entry that holds it, so the result need not itself be
  // in editors.
  DrelEditor *inner = editors[f]->getInnerEditor();
  return inner != nullptr ? inner : editors[f];
}

juce::Component *EditorContainer::getEditorComponent(int i)
{
  return i >= 0 && i < editors.size() ? editors[i] : nullptr;
}

bool EditorContainer::isViewVisible(int i)
{
  return i >= 0 && i < editors.size() && editors[i] != nullptr && editors[i]->getViewVisible();
}

juce::Colour EditorContainer::getViewForegroundColor(int i)
{
  if (i < 0 || i >= editors.size() || editors[i] == nullptr)
    return juce::Colours::black;
  return editors[i]->getInnermostEditor()->getForegroundColor();
}

void EditorContainer::outputViewAtoms(int view, int n, EditorAtom *atoms)
{
  if (!listenerMuted && listener != nullptr)
    listener->outputViewAtoms(view, n, atoms);
}

void EditorContainer::addEditorContainerListener(EditorContainerListener *l)
{
  // The listener is not owned; it must stay alive until the destructor empties the list.
  editorContainerListeners.add(l);
}

void EditorContainer::notifyEditorContainerListeners(bool flag)
{
  // The size is read anew on each turn, so a listener appended during a callback is reached in the
  // same pass.
  for (int i = 0; i < editorContainerListeners.size(); ++i)
    editorContainerListeners[i]->containerChanged(flag);
}

void EditorContainer::refresh()
{
  // The lock lets other threads call this; repaint must run on the message thread or under this
  // lock.
  const juce::MessageManagerLock lock;
  if (!repaintSuppressed)
    repaint();
}

void EditorContainer::repaintUnlessSuppressed()
{
  // No lock is taken here, so the caller must be on the message thread or already hold it.
  if (!repaintSuppressed)
    repaint();
}

void EditorContainer::dropDomainScrollbar()
{
  // Calling this twice is harmless, and domainScrollbar stays null afterwards, which is why
  // objectChanged tests it before use.
  if (domainScrollbar == nullptr)
    return;
  removeChildComponent(domainScrollbar.get());
  domainScrollbar.reset();
}

void EditorContainer::notifyBuffersView()
{
  // The summary wins when both flags are set. With neither set the pointer is null, the cast below
  // yields null too, and nothing is called.
  juce::Component *shown = buffersSummaryVisible ? buffersSummaryEditor
                           : buffersInfoVisible  ? buffersInfoEditor
                                                 : nullptr;
  if (auto *view = dynamic_cast<DrelEditor *>(shown))
    view->objectChanged(DrelTypes::change_all, true);
}

// ------------------------------------------------------ clear and changes

void EditorContainer::clearEditors(bool refreshAfter, bool deleteEditors)
{
  const juce::MessageManagerLock lock;
  // A single editor takes this branch whatever the layout. Its actual parent is asked for, since
  // that need not be the container itself.
  if (layout == DrelTypes::layout_juxtaposed || editors.size() == 1) {
    for (int i = editors.size(); --i >= 0;)
      if (editors[i] != nullptr && editors[i]->getParentComponent() != nullptr)
        editors[i]->getParentComponent()->removeChildComponent(editors[i]);
  } else if (layout == DrelTypes::layout_mixed_juxtaposed ||
             layout == DrelTypes::layout_mixed_juxtaposed_last) {
    for (int i = editors.size(); --i >= 0;)
      if (editors[i] != nullptr && isJuxtaposedGroup(editors[i]))
        removeChildComponent(editors[i]);
  } else if (layout == DrelTypes::layout_mixed_superposed && mixedSuperposedComponent != nullptr) {
    for (int i = editors.size(); --i >= 0;)
      if (editors[i] != nullptr && isJuxtaposedGroup(editors[i]))
        mixedSuperposedComponent->removeChildComponent(editors[i]);
    if (tabbedContainer != nullptr) {
      const int t = tabbedContainer->getIndexOfTabContentComponent(mixedSuperposedComponent.get());
      // A negative index means the component has no tab, and then there is nothing to detach.
      if (t >= 0) {
        tabbedContainer->removeTab(t, true);
        tabbedContainer->removeChildComponent(mixedSuperposedComponent.get());
      }
    }
  }
  // The tabs go before the editors are deleted, so no tab is left showing a destroyed component.
  deleteTabbedContainer();
  if (deleteEditors) {
    while (!editors.isEmpty()) {
      // The pointer leaves the list before the delete, so code run by the editor's destructor
      // cannot find the dying editor there.
      DrelEditor *e = editors.removeAndReturn(0);
      delete e;
    }
  } else {
    // Here the editors live on and only the pointers are dropped; the caller must already hold
    // them to be able to delete them later.
    editors.clear();
  }
  removeSplitBars();
  deleteSplitBars();
  cursorTime = -1.0;
  cursorValue = 0.0;
  range = 1.0;
  hMin = 0.0;
  rangeMax = 1.0;
  zoom = 1.0;
  transposition = 0.0;
  originalDomainMin = originalDomainMax = originalDomainRange = 0.0;
  // A domain length of 0 stands for no data. The domain ruler replaces a range of 0 by 1 before it
  // divides.
  domainMin = domainMax = domainRange = 0.0;
  // The refresh comes last so that it sees the empty list and the reset values.
  if (refreshAfter)
    containerRefresh(-1, false, false);
}

void EditorContainer::deleteTabbedContainer()
{
  if (tabbedContainer == nullptr)
    return;
  tabbedContainer->setVisible(false);
  removeChildComponent(tabbedContainer.get());
  initTabbedContainer();
  tabbedContainer.reset();
}

bool EditorContainer::takesNotifications(DrelEditor *v)
{
  // An editor that hides when not foremost counts only while it is foremost: with three such views
  // and foremost at 2, only view 2 passes.
  return v != nullptr && v->getViewVisible() &&
         (!v->getHideWhenNotForemost() || getIndexOfView(v) == foremost);
}

void EditorContainer::objectChanged(int viewIndex, DrelTypes::change_type change)
{
  // While a buffers view is shown it gets change_all in place of the given change, and the editors
  // are neither notified nor aligned.
  if (buffersSummaryVisible || buffersInfoVisible) {
    notifyBuffersView();
    return;
  }
  // The recipients are collected once, so the second round after alignment reaches the same
  // editors as the first.
  juce::Array<DrelEditor *> notified;
  if (viewIndex < 0) {
    for (DrelEditor *v : editors)
      if (takesNotifications(v))
        notified.add(v);
  } else if (!editors.isEmpty()) {
    // An index past the end means the last editor: 5 with three editors becomes 2.
    DrelEditor *v = editors[juce::jmin(viewIndex, editors.size() - 1)];
    // If the one addressed editor takes no notifications, the alignment and the repaint are
    // skipped as well.
    if (!takesNotifications(v))
      return;
    notified.add(v);
  }
  for (DrelEditor *v : notified)
    v->objectChanged(change, true);
  if (change == 4) {
    updateContainer(true, false);
  } else if (change != 2 && change != 3 && change != 5) {
    // Changes 2, 3 and 5 never get here. When alignEditors returns true, the scrollbar is brought
    // up to date first and the editors are then told again, so they can respond to the aligned
    // state.
    if (alignEditors(getZoom() != 1.0, false)) {
      if (editors.isEmpty()) {
        dropDomainScrollbar();
      } else if (domainScrollbarVisible && domainScrollbar != nullptr) {
        domainScrollbar->updateToListeners(true, false);
      }
      for (DrelEditor *v : notified)
        v->objectChanged(change, true);
    }
  }
  repaintUnlessSuppressed();
  if (alignViewBoundsMode == 1)
    alignViewBounds(true);
  // Bounds that followed the data may want another ruler size.
  refitRangeRuler();
}
