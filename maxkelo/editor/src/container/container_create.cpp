// EditorContainer: putting a set of views into the container by layout,
// replacing one view, solo views, view names, aligned value bounds.
#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/interface/ikelo_tables.h"

// Fills the container with a set of views and later swaps, isolates, renames or aligns them.
// createMultiEditor picks a builder by layout, and the builder attaches each view to the tabs, to
// the container itself or to a shared holder component that sits in one tab. The builders also
// fill the editors array, whose indexes the per-view calls take as their view number.
// replaceEditor repeats the same placement for one view, so a change to how a layout attaches its
// views has to be made in both places. Tab positions and editors indexes are separate numbers in
// the mixed layouts.
void EditorContainer::addTabFor(const juce::String &name, juce::Component *content, int index)
{
  tabbedContainer->addTab(name, backgroundColor, content, false, index, true);
}

void EditorContainer::rebuildSizes()
{
  // The old sizes belong to the previous set of views, so they are dropped before new ones are
  // worked out.
  juxtaposedSizes.clear();
  initJuxtaposedEditorsSizes({});
}

void EditorContainer::createMultiEditor(juce::Array<DrelEditor *> views, bool clearSnapshotsAfter)
{
  // JUCE components may be changed only while the message manager is held, so a call from another
  // thread waits here.
  const juce::MessageManagerLock lock;
  // Reset before the builders run, because an index from the previous set may not exist in the new
  // one.
  foremost = 0;
  switch (layout) {
  case DrelTypes::layout_juxtaposed:
    createJuxtaposedMultiEditor(views);
    break;
  case DrelTypes::layout_mixed_juxtaposed:
  case DrelTypes::layout_mixed_juxtaposed_last:
    createMixedJuxtaposedMultiEditor(views);
    break;
  case DrelTypes::layout_mixed_superposed:
    createMixedSuperposedMultiEditor(views);
    break;
  case DrelTypes::layout_editor_for_buffers:
    createEditorForBuffersMultiEditor(views);
    break;
  // The plain superposed layout has no case of its own and lands here, as does any value not
  // listed above.
  default:
    createSuperposedMultiEditor(views);
    break;
  }
  if (clearSnapshotsAfter)
    clearSnapshots();
  // Comes last, since it works on the views and tabs that the builder has just attached.
  updateContainer(true, false);
}

void EditorContainer::createSuperposedMultiEditor(juce::Array<DrelEditor *> views)
{
  initTabbedContainer();
  editors.clear();
  for (DrelEditor *v : views) {
    editors.add(v);
    // A null view keeps its slot in editors but gets no tab, so the tabs after it sit one position
    // lower than their view index.
    if (v != nullptr)
      addTabFor(v->getDefaultTitle(), v, -1);
  }
  if (!views.isEmpty())
    tabbedContainer->setCurrentTabIndex(0);
  addAndMakeVisible(tabbedContainer.get());
  refreshTabbedContainer();
}

void EditorContainer::createJuxtaposedMultiEditor(juce::Array<DrelEditor *> views)
{
  for (DrelEditor *v : views) {
    // A hidden view is not attached to the container, yet it is still recorded, so view numbers
    // match the order of the argument.
    if (v != nullptr && v->getViewVisible())
      addAndMakeVisible(v);
    editors.add(v);
  }
  initSplitBars();
  rebuildSizes();
}

void EditorContainer::addSuperposedGroupTabs(const juce::Array<DrelEditor *> &views)
{
  // Run before the juxtaposed views are added, which puts the superposed group first in editors.
  // For views J1, S1, J2, S2 the array becomes S1, S2, J1, J2, so view numbers can differ from the
  // order of the argument.
  for (DrelEditor *v : views)
    if (v != nullptr && v->getMixedLayoutGroup() == "superposed") {
      editors.add(v);
      addTabFor(v->getDefaultTitle(), v, -1);
      v->setOpacity(opacity);
    }
  if (tabbedContainer->getNumTabs() > 0)
    tabbedContainer->setCurrentTabIndex(0);
  addAndMakeVisible(tabbedContainer.get());
  refreshTabbedContainer();
}

void EditorContainer::createMixedJuxtaposedMultiEditor(juce::Array<DrelEditor *> views)
{
  int S = 0;
  // Counted first so that a set without superposed views gets no tab component from this method.
  for (DrelEditor *v : views)
    if (v != nullptr && v->getMixedLayoutGroup() == "superposed")
      ++S;
  if (S > 0) {
    initTabbedContainer();
    addSuperposedGroupTabs(views);
  }
  for (DrelEditor *v : views)
    if (isJuxtaposedGroup(v)) {
      addAndMakeVisible(v);
      editors.add(v);
      v->setOpacity(opacity);
    }
  initSplitBars();
  rebuildSizes();
}

void EditorContainer::createMixedSuperposedMultiEditor(juce::Array<DrelEditor *> views)
{
  int S = 0;
  for (DrelEditor *v : views)
    if (v != nullptr && v->getMixedLayoutGroup() == "superposed")
      ++S;
  if (mixedSuperposedComponent == nullptr) {
    mixedSuperposedComponent = std::make_unique<juce::Component>();
    mixedSuperposedComponent->setOpaque(false);
  }
  // Detaches the views of an earlier set from the holder, which is reused. JUCE does not delete
  // the children here.
  mixedSuperposedComponent->removeAllChildren();
  initTabbedContainer();
  if (S > 0)
    addSuperposedGroupTabs(views);
  // With nothing left for the holder, no "[juxtaposed]" tab is made. Three superposed views out of
  // three stop here, while two out of three go on and end with three tabs: the two views and the
  // holder.
  if (S >= views.size())
    return;
  for (DrelEditor *v : views)
    if (isJuxtaposedGroup(v)) {
      mixedSuperposedComponent->addAndMakeVisible(v);
      editors.add(v);
      v->setOpacity(opacity);
    }
  initSplitBars();
  rebuildSizes();
  addTabFor("[juxtaposed]", mixedSuperposedComponent.get(), -1);
  if (tabbedContainer->getNumTabs() > 0)
    tabbedContainer->setCurrentTabIndex(0);
  // Needed even though addSuperposedGroupTabs does the same, because that call is skipped when no
  // view is superposed.
  addAndMakeVisible(tabbedContainer.get());
  refreshTabbedContainer();
}

void EditorContainer::createEditorForBuffersMultiEditor(juce::Array<DrelEditor *> views)
{
  createSuperposedMultiEditor(views);
  // At least one buffer slot must exist before the layout is set; a larger count from earlier is
  // kept.
  editorForBuffersCount = juce::jmax(editorForBuffersCount, 1);
  setEditorForBuffersLayout({});
}

bool EditorContainer::editorsAreCompatible(int count, const char **interfaceNames)
{
  // The sizes must agree before the loop, which reads count entries of interfaceNames. Zero names
  // match an empty container.
  if (count != editors.size())
    return false;
  for (int i = 0; i < count; ++i) {
    _drel_guiInterface *t = editors[i] != nullptr ? editors[i]->getInterface() : nullptr;
    const char *name = t != nullptr ? t->interface_name : nullptr;
    // A missing view, interface or name on either side counts as a mismatch. The text is compared,
    // not the pointers, and the order matters.
    if (name == nullptr || interfaceNames[i] == nullptr ||
        juce::String::fromUTF8(name) != juce::String::fromUTF8(interfaceNames[i]))
      return false;
  }
  return true;
}

void EditorContainer::rebuildSplitBars()
{
  // The bars are taken down and built again because they depend on which views stand side by side.
  removeSplitBars();
  initSplitBars();
}

void EditorContainer::placeReplacementInTabs(DrelEditor *replacement, int k)
{
  const int t = tabsVisible ? tabsSize : 0;
  const int h = tabbedContainer->getHeight() - t;
  // Leaves room for the tab strip: with a height of 300 and tabs of 20, the view starts at y 20
  // and is 280 high. With hidden tabs it fills the whole height.
  replacement->setBounds(0, t, tabbedContainer->getWidth(), h);
  addTabFor(replacement->getDefaultTitle(), replacement, k);
}

void EditorContainer::placeInJuxtaposedHolder(DrelEditor *replacement)
{
  if (mixedSuperposedComponent == nullptr)
    mixedSuperposedComponent = std::make_unique<juce::Component>();
  mixedSuperposedComponent->addAndMakeVisible(replacement);
  replacement->setOpacity(opacity);
  if (tabbedContainer == nullptr)
    initTabbedContainer();
  // The holder loses its tab when replaceEditor empties it, so the tab is put back here if it is
  // missing.
  if (tabbedContainer->getIndexOfTabContentComponent(mixedSuperposedComponent.get()) < 0) {
    addTabFor("[juxtaposed]", mixedSuperposedComponent.get(), -1);
    if (tabbedContainer->getNumTabs() > 0)
      tabbedContainer->setCurrentTabIndex(0);
    refreshTabbedContainer();
  }
  rebuildSplitBars();
}

void EditorContainer::replaceEditor(int index, DrelEditor *previous, DrelEditor *replacement)
{
  if (replacement == nullptr)
    return;
  // An index past the end appends the view. A negative one leaves editors unchanged, although the
  // replacement is still placed on screen below.
  if (index >= 0) {
    if (index < editors.size())
      editors.set(index, replacement);
    else
      editors.add(replacement);
  }
  const bool prevSup = previous != nullptr && previous->getMixedLayoutGroup() == "superposed";
  const bool replSup = replacement->getMixedLayoutGroup() == "superposed";
  auto countSuperposedBefore = [this](int end) {
    int k = 0;
    // Gives the tab position for a view that joins the superposed group, counting the group
    // members before its index. With editors S, J, S, S and the new view at index 2, the count is
    // 1, so it takes tab 1 and the last view moves to tab 2.
    for (int i = 0; i < end && i < editors.size(); ++i)
      if (editors[i] != nullptr && editors[i]->getMixedLayoutGroup() == "superposed")
        ++k;
    return k;
  };
  auto takeOutOfTabs = [this](DrelEditor *p) {
    int k = -1;
    if (tabbedContainer != nullptr && p != nullptr) {
      // The position is read before the removal and returned, so that the replacement can take the
      // same tab. It is -1 when the view had no tab.
      k = tabbedContainer->getIndexOfTabContentComponent(p);
      if (k >= 0)
        tabbedContainer->removeTab(k, true);
      tabbedContainer->removeChildComponent(p);
    }
    return k;
  };
  switch (layout) {
  case DrelTypes::layout_juxtaposed:
    if (previous != nullptr)
      removeChildComponent(previous);
    addAndMakeVisible(replacement);
    rebuildSplitBars();
    break;
  case DrelTypes::layout_superposed: {
    // Kept aside because removing and adding tabs can change the current tab; it is restored once
    // the new tab is in place.
    const int f = foremost;
    tabsUpdating = true;
    if (tabbedContainer == nullptr)
      initTabbedContainer();
    // Must be read before the removal below, after which the current tab is another one.
    const bool wasCurrent = index >= 0 && index == tabbedContainer->getCurrentTabIndex();
    if (index >= 0 && index < tabbedContainer->getNumTabs())
      tabbedContainer->removeTab(index, true);
    if (previous != nullptr)
      tabbedContainer->removeChildComponent(previous);
    placeReplacementInTabs(replacement, index);
    // The replacement of the shown tab is shown in its place.
    if (wasCurrent)
      tabbedContainer->setCurrentTabIndex(
          tabbedContainer->getIndexOfTabContentComponent(replacement));
    refreshTabbedContainer();
    setForemost(f);
    tabsUpdating = false;
    break;
  }
  case DrelTypes::layout_mixed_juxtaposed:
  case DrelTypes::layout_mixed_juxtaposed_last:
    if (prevSup) {
      int k = tabbedContainer != nullptr ? tabbedContainer->getIndexOfTabContentComponent(previous)
                                         : -1;
      // The tab position is turned into a view index while the old tab still exists.
      const int f = getViewIndexForTabIndex(k);
      takeOutOfTabs(previous);
      if (replSup && tabbedContainer != nullptr) {
        placeReplacementInTabs(replacement, k);
        refreshTabbedContainer();
        setForemost(f);
      } else {
        // The replacement leaves the tabs and joins the row, so the split bars need rebuilding for
        // one more view.
        addAndMakeVisible(replacement);
        rebuildSplitBars();
      }
    } else {
      if (previous != nullptr)
        removeChildComponent(previous);
      if (!replSup) {
        addAndMakeVisible(replacement);
        rebuildSplitBars();
      } else {
        if (tabbedContainer == nullptr)
          initTabbedContainer();
        // The old view had no tab whose place could be reused, so the position is counted from
        // editors.
        placeReplacementInTabs(replacement, countSuperposedBefore(index));
        refreshTabbedContainer();
        setForemost(index);
      }
    }
    break;
  // Covers the mixed superposed layout and any other value, where juxtaposed views live inside the
  // holder component.
  default:
    if (prevSup) {
      const int k = takeOutOfTabs(previous);
      if (replSup && tabbedContainer != nullptr) {
        placeReplacementInTabs(replacement, k);
        refreshTabbedContainer();
        setForemost(index);
      } else {
        placeInJuxtaposedHolder(replacement);
      }
    } else {
      if (mixedSuperposedComponent != nullptr && previous != nullptr) {
        mixedSuperposedComponent->removeChildComponent(previous);
        // Removes the holder's tab once its last view has gone, so no blank tab remains. If the
        // replacement is juxtaposed too, placeInJuxtaposedHolder adds the tab again.
        if (mixedSuperposedComponent->getNumChildComponents() == 0 && tabbedContainer != nullptr) {
          const int t =
              tabbedContainer->getIndexOfTabContentComponent(mixedSuperposedComponent.get());
          if (t >= 0) {
            tabbedContainer->removeTab(t, true);
            refreshTabbedContainer();
          }
        }
      }
      if (replSup) {
        if (tabbedContainer == nullptr)
          initTabbedContainer();
        placeReplacementInTabs(replacement, countSuperposedBefore(index));
        refreshTabbedContainer();
        setForemost(index);
      } else {
        placeInJuxtaposedHolder(replacement);
      }
    }
    break;
  }
  alignEditors(true, false);
  if (alignViewBoundsMode == 1)
    alignViewBounds(false);
  // Called directly to lay everything out again, now that the new view is attached.
  resized();
  double length = 0.0, start = 0.0;
  replacement->getInnermostEditor()->getOriginalLength(&length, &start);
  // A replacement without any length leaves the domain scroll bar as it is.
  if (length > 0.0) {
    if (!editors.isEmpty()) {
      if (domainScrollbar != nullptr && domainScrollbarVisible)
        domainScrollbar->updateToListeners(true, false);
    } else {
      dropDomainScrollbar();
    }
  }
  notifyBuffersView();
  clearSnapshots();
  notifyEditorContainerListeners(false);
}

void EditorContainer::setSoloView(int view)
{
  if (view < 0 || view >= editors.size() || editors[view] == nullptr)
    return;
  auto show = [](DrelEditor *v) {
    if (v->getViewVisible())
      return;
    v->setViewVisible(true);
    v->setPlaceholder(true);
    v->resized();
  };
  // Calling this twice for the same view toggles. With views 0, 1 and 2 shown, solo 1 hides 0 and
  // 2; a second call finds 1 shown alone and brings all of them back.
  bool alreadySolo = editors[view]->getViewVisible();
  for (int i = 0; i < editors.size() && alreadySolo; ++i)
    if (i != view && editors[i] != nullptr && editors[i]->getViewVisible())
      alreadySolo = false;
  if (alreadySolo) {
    for (DrelEditor *v : editors)
      if (v != nullptr)
        show(v);
  } else {
    // Shown before the others are hidden, since the chosen view may itself be hidden at this
    // point.
    show(editors[view]);
    for (int i = 0; i < editors.size(); ++i) {
      DrelEditor *v = editors[i];
      if (i == view || v == nullptr || !v->getViewVisible())
        continue;
      v->setViewVisible(false);
      v->setPlaceholder(false);
      v->resized();
    }
  }
  // The stored sizes were shared out among the views shown before, so they no longer fit.
  juxtaposedSizes.clear();
  setForemost(view);
  if (layout == DrelTypes::layout_juxtaposed) {
    initJuxtaposedEditorsSizes({});
    updateContainer(true, getZoom() != 1.0);
  } else {
    refreshTabbedContainer();
  }
  containerRefresh(-1, true, true);
}

void EditorContainer::setViewName(int view, juce::String name)
{
  if (view < 0 || view >= editors.size() || editors[view] == nullptr)
    return;
  DrelEditor *v = editors[view];
  if (tabbedContainer != nullptr) {
    if (layout == DrelTypes::layout_mixed_juxtaposed ||
        layout == DrelTypes::layout_mixed_superposed ||
        layout == DrelTypes::layout_mixed_juxtaposed_last) {
      // In mixed layouts the tab is looked up by its content, as view and tab numbers differ. A
      // juxtaposed view has no tab of its own, so no tab is renamed for it.
      if (v->getMixedLayoutGroup() == "superposed") {
        const int t = tabbedContainer->getIndexOfTabContentComponent(v);
        if (t >= 0)
          tabbedContainer->setTabName(t, name);
      }
    } else if (view < tabbedContainer->getNumTabs()) {
      tabbedContainer->setTabName(view, name);
    }
  }
  v->setViewName(name);
  containerRefresh(view, true, true);
}

void EditorContainer::alignViewBounds(bool setOriginalDomain)
{
  if (editors.isEmpty())
    return;
  double lo = 2147483647.0, hi = -2147483647.0;
  bool any = false;
  for (DrelEditor *v : editors) {
    // Hidden and empty views do not widen the common bounds, yet the second loop sets those bounds
    // on them if theirs are valid. Views at 0 to 1 and -2 to 0.5 both end at -2 to 1.
    if (v == nullptr || !v->getViewVisible() || v->isEmpty() || !v->hasValidViewBounds())
      continue;
    double a = 0.0, b = 0.0;
    v->getViewBounds(&a, &b);
    lo = juce::jmin(lo, a);
    hi = juce::jmax(hi, b);
    any = true;
  }
  // Without a contributing view, lo and hi still hold their inverted start values and must not
  // reach the views.
  if (!any)
    return;
  for (DrelEditor *v : editors)
    if (v != nullptr && v->hasValidViewBounds())
      v->setViewBounds(lo, hi);
  if (setOriginalDomain)
    setOriginalDomainBounds(lo, hi);
}

void EditorContainer::setOpacity(int view, float o)
{
  // View 0 is left out on purpose of the range test, so its opacity cannot be changed through this
  // call.
  if (view >= 1 && view < editors.size() && editors[view] != nullptr)
    editors[view]->setOpacity(o);
}
