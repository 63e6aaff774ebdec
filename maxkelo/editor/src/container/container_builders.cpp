// EditorContainer: the layout builders (which views are children of the
// container, tabs of the tab bar or children of a holder) and the
// orientation change.
#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"

juce::String EditorContainer::tabTitle(DrelEditor *v)
{
  const juce::String name = v->getViewName();
  return name.isNotEmpty() ? name : v->getDefaultTitle();
}

juce::Colour EditorContainer::tabColour(DrelEditor *v)
{
  return v->getInnermostEditor()->getBackgroundColor();
}

// Superposed views become tabs, and juxtaposed ones become direct children of the container with
// split bars between them. Without superposed views the tab bar is removed altogether.
void EditorContainer::setMixedJuxtaposedLayout(juce::Array<float> sizes)
{
  const int S = countGroup("superposed", false);
  // Views are detached first, since a component has one parent at a time and may change group.
  // Removing one that is not a direct child does nothing. The null test is needed because editors
  // can hold empty entries.
  for (DrelEditor *v : editors)
    if (v != nullptr)
      removeChildComponent(v);
  if (S > 0) {
    initTabbedContainer();
    removeSplitBars();
    deleteSplitBars();
    for (DrelEditor *v : editors)
      if (v != nullptr && v->getMixedLayoutGroup() == "superposed")
        tabbedContainer->addTab(tabTitle(v), tabColour(v), v, false, -1, true);
    addAndMakeVisible(tabbedContainer.get());
    refreshTabbedContainer();
    DrelEditor *front = foremost >= 0 && foremost < editors.size() ? editors[foremost] : nullptr;
    if (front != nullptr && front->getMixedLayoutGroup() == "superposed") {
      // The tab is looked up by component because only superposed views have tabs. If the first of
      // three views is juxtaposed, editor 2 sits in tab 1.
      const int t = tabbedContainer->getIndexOfTabContentComponent(front);
      if (t >= 0)
        tabbedContainer->setCurrentTabIndex(t);
    }
  } else {
    deleteTabbedContainer();
  }
  for (DrelEditor *v : editors)
    if (isJuxtaposedGroup(v))
      addAndMakeVisible(v);
  initSplitBars();
  initJuxtaposedEditorsSizes(sizes);
}

// Here the juxtaposed views share one holder component, which is itself a tab beside the
// superposed views.
void EditorContainer::setMixedSuperposedLayout(juce::Array<float> sizes)
{
  const int S = countGroup("superposed", false);
  if (mixedSuperposedComponent == nullptr)
    mixedSuperposedComponent = std::make_unique<juce::Component>();
  // The holder is reused from one call to the next, so earlier children must go. This only
  // detaches them; the views are not deleted.
  mixedSuperposedComponent->removeAllChildren();
  for (DrelEditor *v : editors)
    if (v != nullptr)
      removeChildComponent(v);
  initTabbedContainer();
  removeSplitBars();
  deleteSplitBars();
  if (S > 0) {
    for (int i = 0; i < editors.size(); ++i) {
      DrelEditor *v = editors[i];
      if (v != nullptr && v->getMixedLayoutGroup() == "superposed") {
        tabbedContainer->addTab(tabTitle(v), tabColour(v), v, false, -1, true);
        foremost = i;
      }
    }
    tabbedContainer->setCurrentTabIndex(0);
  }
  addAndMakeVisible(tabbedContainer.get());
  refreshTabbedContainer();
  for (DrelEditor *v : editors)
    if (isJuxtaposedGroup(v)) {
      mixedSuperposedComponent->addAndMakeVisible(v);
      v->setOpacity(opacity);
    }
  initSplitBars();
  initJuxtaposedEditorsSizes(sizes);
  // The tab receives a raw pointer while the unique_ptr member keeps ownership. The holder is
  // added after the superposed views, so starting from an empty tab bar it is tab 0 only when
  // there are none.
  tabbedContainer->addTab("[juxtaposed]", backgroundColor, mixedSuperposedComponent.get(), false,
                          -1, true);
  for (DrelEditor *v : editors)
    if (v != nullptr) {
      // Superposed views receive the opacity only here; the juxtaposed ones already got it when
      // they entered the holder.
      v->setVisible(true);
      v->setOpacity(opacity);
    }
  tabbedContainer->setCurrentTabIndex(0);
  refreshTabbedContainer();
}

// Shows the foremost view's per-buffer instances side by side in a holder that takes over that
// view's tab. The holder is emptied before the guard, so an early return leaves it without
// children.
void EditorContainer::setEditorForBuffersLayout(juce::Array<float> sizes)
{
  if (editorForBuffersComponent == nullptr)
    editorForBuffersComponent = std::make_unique<juce::Component>();
  editorForBuffersComponent->removeAllChildren();
  // The per-buffer arrangement runs with a positive enabling count (raised
  // when the layout is chosen).
  if (editorForBuffersCount <= 0 || editors.isEmpty() || foremost < 0 ||
      foremost >= editors.size() || editors[foremost] == nullptr)
    return;
  DrelEditor *front = editors[foremost];
  const int strip = tabbedContainer != nullptr ? tabbedContainer->getHeight() : getHeight();
  // The holder sits below the tab strip: a height of 300 with tabs of 20 gives y = 20 and h = 280.
  const int y = tabsVisible ? tabsSize : 0;
  const int h = tabsVisible ? strip - tabsSize : strip;
  for (DrelEditor *e : front->getEditorInstancesForBuffers())
    if (e != nullptr)
      editorForBuffersComponent->addAndMakeVisible(e);
  initSplitBars();
  initJuxtaposedEditorsSizes(sizes);
  if (tabbedContainer == nullptr)
    return;
  // The foremost view's tab shows the holder instead, swapped while tab
  // changes are ignored.
  tabsUpdating = true;
  // A copy, so removing the tab, adding its replacement and setForemost all use one index even if
  // foremost changes in between.
  const int index = foremost;
  // On a repeated call the holder already has its tab, and swapping again would remove it.
  if (tabbedContainer->getIndexOfTabContentComponent(editorForBuffersComponent.get()) < 0) {
    tabbedContainer->removeTab(index, true);
    tabbedContainer->removeChildComponent(front);
    editorForBuffersComponent->setBounds(0, y, tabbedContainer->getWidth(), h);
    addTabFor(front->getDefaultTitle(), editorForBuffersComponent.get(), index);
  }
  refreshTabbedContainer();
  setForemost(index);
  tabsUpdating = false;
}

// Returns the instances to lay out, or an empty array when the per-buffer layout is not active. It
// rebuilds the bars only if the holder no longer matches, so calling it again with unchanged
// instances keeps the current sizes.
juce::Array<DrelEditor *> EditorContainer::arrangeEditorInstancesForBuffers()
{
  juce::Array<DrelEditor *> shown;
  if (layout != DrelTypes::layout_editor_for_buffers || editorForBuffersCount <= 0 ||
      editorForBuffersComponent == nullptr || foremost < 0 || foremost >= editors.size() ||
      editors[foremost] == nullptr)
    return shown;
  for (DrelEditor *e : editors[foremost]->getEditorInstancesForBuffers())
    if (e != nullptr)
      shown.add(e);
  // Instances come and go with the buffers: the holder and its bars follow.
  bool same = splitBars.size() == juce::jmax(0, shown.size() - 1);
  for (int i = 0; same && i < shown.size(); ++i)
    same = shown[i]->getParentComponent() == editorForBuffersComponent.get();
  // Bar i must join instances i and i + 1, so three instances need two bars. The count comparison
  // above comes first, as it keeps shown[i + 1] within range.
  for (int i = 0; same && i < splitBars.size(); ++i)
    same = splitBars[i]->getFirstComponent() == shown[i] &&
           splitBars[i]->getSecondComponent() == shown[i + 1];
  if (!same) {
    for (DrelEditor *e : shown)
      editorForBuffersComponent->addAndMakeVisible(e);
    initSplitBars();
    // The old sizes belonged to the previous set of instances, so they are dropped before new ones
    // are set up.
    juxtaposedSizes.clear();
    initJuxtaposedEditorsSizes({});
  }
  return shown;
}

void EditorContainer::setSuperposedLayout()
{
  initTabbedContainer();
  removeSplitBars();
  deleteSplitBars();
  for (DrelEditor *v : editors)
    if (v != nullptr) {
      removeChildComponent(v);
      tabbedContainer->addTab(tabTitle(v), tabColour(v), v, false, -1, true);
    }
  addAndMakeVisible(tabbedContainer.get());
  refreshTabbedContainer();
  // Tabs are added in the order of editors, so foremost serves as the tab index as long as no
  // entry before it is null.
  if (foremost >= 0 && foremost < tabbedContainer->getNumTabs())
    tabbedContainer->setCurrentTabIndex(foremost);
}

void EditorContainer::setOrientation(DrelTypes::orientation_type o)
{
  if (o == orientation)
    return;
  // Stored before anything else so that the layout calls below already see the new orientation.
  // Setting the current value again returns early and cannot be used to force a new layout.
  orientation = o;
  const bool vertical = isVertical();
  if (domainScrollbar != nullptr)
    domainScrollbar->setOrientation(vertical);
  if (tabbedContainer != nullptr)
    tabbedContainer->setOrientation((EditorTabbedButtonBar::Orientation)(
        vertical ? (tabsPosition ? 3 : 0) : (tabsPosition ? 0 : 2)));
  for (EditorResizerBar *b : splitBars)
    b->setOrientation(vertical);
  if (!editors.isEmpty()) {
    reLayout();
    for (DrelEditor *v : editors)
      if (v != nullptr) {
        // The ruler and view backgrounds were drawn for the old orientation, so each view has to
        // renew them after the new layout.
        v->createAndDrawRangeRulerBackground();
        v->markBackgroundStale();
      }
  }
  // Called directly because JUCE calls resized only when the size changes, and a turn alone leaves
  // the bounds as they are.
  resized();
  containerRefresh(-1, true, true);
}
