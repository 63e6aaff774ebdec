// EditorContainer: layouts, juxtaposed sizes, split bars, domain alignment,
// the tab bar, chrome switches, view background and off-screen images.
#include <cmath>
#include <limits>

#include "keloeditor/base/editor_images.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_range_ruler.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/container/editor_toolbar.h"
#include "keloeditor/container/index_chooser.h"

namespace {
// True for the layouts that split views by their group name. layout_editor_for_buffers is not one
// of them, although it also shows its views through a holder in the tabs.
bool isMixed(DrelTypes::layout_type l)
{
  return l == DrelTypes::layout_mixed_juxtaposed || l == DrelTypes::layout_mixed_superposed ||
         l == DrelTypes::layout_mixed_juxtaposed_last;
}
} // namespace

// Null gives false, so callers can pass entries of editors without testing them first.
bool EditorContainer::isJuxtaposedGroup(DrelEditor *view) const
{
  return view != nullptr && view->getMixedLayoutGroup() == "juxtaposed";
}

// Null entries are never counted. With visibleOnly false, hidden views count too, which is what
// the slot arithmetic needs.
int EditorContainer::countGroup(const juce::String &group, bool visibleOnly) const
{
  int n = 0;
  for (DrelEditor *v : editors)
    if (v != nullptr && v->getMixedLayoutGroup() == group && (!visibleOnly || v->getViewVisible()))
      ++n;
  return n;
}

// Switches the layout and rebuilds tabs, bars and shares for it. The same layout again is ignored
// unless sizes come with it. Without views only the layout is recorded and the shares are dropped.
void EditorContainer::setLayout(DrelTypes::layout_type newLayout, juce::Array<float> sizes)
{
  if (newLayout == layout && sizes.isEmpty())
    return;
  const DrelTypes::layout_type previous = layout;
  layout = newLayout;
  // Old shares belong to the old layout's slots, and initJuxtaposedEditorsSizes() would keep them
  // if it found any without new sizes.
  juxtaposedSizes.clear();
  if (editors.isEmpty())
    return;
  // The holder of the juxtaposed views is taken out of the tabs before the new layout is built,
  // even when the layout stays the same and only the sizes are new.
  if (previous == DrelTypes::layout_mixed_superposed && tabbedContainer != nullptr &&
      mixedSuperposedComponent != nullptr) {
    const int t = tabbedContainer->getIndexOfTabContentComponent(mixedSuperposedComponent.get());
    if (t >= 0) {
      tabbedContainer->removeTab(t, true);
      tabbedContainer->removeChildComponent(mixedSuperposedComponent.get());
    }
  }
  switch (layout) {
  case DrelTypes::layout_juxtaposed:
    // This layout has no tabs: the tabbed container is detached and destroyed, and the views
    // become direct children of this container.
    if (tabbedContainer != nullptr) {
      tabbedContainer->setVisible(false);
      removeChildComponent(tabbedContainer.get());
      tabbedContainer.reset();
    }
    for (DrelEditor *v : editors)
      if (v != nullptr)
        addAndMakeVisible(v);
    // The bars come first, because their number is taken off the length that the shares divide.
    initSplitBars();
    initJuxtaposedEditorsSizes(sizes);
    break;
  case DrelTypes::layout_mixed_juxtaposed:
  case DrelTypes::layout_mixed_juxtaposed_last:
    setMixedJuxtaposedLayout(sizes);
    break;
  case DrelTypes::layout_mixed_superposed:
    setMixedSuperposedLayout(sizes);
    break;
  case DrelTypes::layout_editor_for_buffers:
    editorForBuffersCount = juce::jmax(editorForBuffersCount, 1);
    // The buffers layout is built on top of the superposed one. Coming from another layout, that
    // one is set up first, with layout naming it for as long as setSuperposedLayout() runs.
    if (previous != DrelTypes::layout_superposed) {
      layout = DrelTypes::layout_superposed;
      setSuperposedLayout();
      layout = DrelTypes::layout_editor_for_buffers;
    }
    setEditorForBuffersLayout(sizes);
    break;
  default:
    setSuperposedLayout();
    break;
  }
  resized();
  containerRefresh(-1, true, true);
  // The views hear of the layout last, when they have their new bounds.
  for (DrelEditor *v : editors)
    if (v != nullptr)
      v->layoutChanged(layout);
}

// Fills juxtaposedSizes with one fraction of the full extent per slot. A pending request goes
// before the sizes given, and both count as weights, not pixels. With neither, existing shares are
// kept; if there are none, the slots get equal shares.
void EditorContainer::initJuxtaposedEditorsSizes(juce::Array<float> sizes)
{
  const int n = editors.size();
  const bool mixed = isMixed(layout);
  const int S = countGroup("superposed", false);
  const int J = countGroup("juxtaposed", false);
  const int Jvisible = countGroup("juxtaposed", true);
  int hidden = 0;
  // For the mixed layouts this covers hidden juxtaposed views and also entries that are null or in
  // neither group.
  if (mixed)
    hidden = n - S - Jvisible;
  else if (layout != DrelTypes::layout_editor_for_buffers)
    for (DrelEditor *v : editors)
      if (v == nullptr || !v->getViewVisible())
        ++hidden;
  if (getWidth() <= 0 || getHeight() <= 0) {
    // An empty list keeps a pending request for when the container has a size.
    if (!sizes.isEmpty())
      requestedSizes = sizes;
    return;
  }
  const double splitPx = splitVisible ? splitSize : 0;
  const double placeholderPx = usePlaceholders ? 10 : 0;
  const double toolbarPx = toolbarCollapsed ? 5 : toolbarSize;
  const double length = isVertical() ? getWidth() : getHeight();
  // Pixels left for visible slots: the fixed parts are subtracted here, and dividing by length
  // later turns the rest into fractions of the whole. The visibility flags and the bar list
  // therefore have to be up to date before a call.
  double avail = length - splitPx * splitBars.size() - hidden * placeholderPx;
  // Positions from 2 on lie along the sides and take nothing from this extent.
  if (toolbarVisible != DrelTypes::toolbar_hidden && toolbarPosition < 2)
    avail -= toolbarPx;
  if (indexChooserVisible && indexChooserPosition < 2)
    avail -= indexChooserSize;
  if (domainRulerVisible)
    avail -= domainRulerSize;
  if (domainScrollbarVisible)
    avail -= domainScrollbarSize;
  const float hiddenShare = (float)(placeholderPx / length);
  // One extra slot for the tabs, needed only where they stand beside the juxtaposed views. In
  // layout_mixed_superposed they fill the frame and the shares divide the space inside them.
  const bool groupSlot = S > 0 && (layout == DrelTypes::layout_mixed_juxtaposed ||
                                   layout == DrelTypes::layout_mixed_juxtaposed_last);
  if (layout == DrelTypes::layout_mixed_superposed && tabsVisible && tabsPosition)
    avail -= tabsSize;

  // Outside the mixed layouts a list shorter than the number of views is ignored, because its
  // entries could not be matched by index. The buffers layout never uses the list given.
  const bool useGiven = !sizes.isEmpty() && layout != DrelTypes::layout_editor_for_buffers &&
                        (mixed || sizes.size() >= n);
  if (!useGiven && requestedSizes.isEmpty()) {
    // Without new weights the shares in place stay, including those left by dragging a bar.
    if (!juxtaposedSizes.isEmpty())
      return;
    juxtaposedSizes.clear();
    if (mixed) {
      const int slots = Jvisible + (groupSlot ? 1 : 0);
      // With a length of 400, 300 pixels available and three visible slots, each gets 300 / 3 /
      // 400 = 0.25. No visible slot gives 0 rather than a division by zero.
      const float share = slots > 0 ? (float)(avail / slots / length) : 0.0f;
      // The group's share goes in first or last, the order in which placeViews() reads it.
      if (groupSlot && layout == DrelTypes::layout_mixed_juxtaposed)
        juxtaposedSizes.add(share);
      for (DrelEditor *v : editors)
        if (isJuxtaposedGroup(v))
          juxtaposedSizes.add(v->getViewVisible() ? share : hiddenShare);
      if (groupSlot && layout == DrelTypes::layout_mixed_juxtaposed_last)
        juxtaposedSizes.add(share);
    } else if (layout == DrelTypes::layout_editor_for_buffers) {
      // One share per buffer instance of the foremost view.
      int N = 0;
      if (foremost >= 0 && foremost < editors.size() && editors[foremost] != nullptr)
        for (DrelEditor *e : editors[foremost]->getEditorInstancesForBuffers())
          N += e != nullptr;
      if (tabsVisible && tabsPosition)
        avail -= tabsSize;
      for (int i = 0; i < N + 1; ++i)
        juxtaposedSizes.add(N > 0 ? (float)(avail / N / length) : 0.0f);
    } else {
      const int visible = n - hidden;
      const float share = visible > 0 ? (float)(avail / visible / length) : 0.0f;
      // Hidden and null views still get an entry, the placeholder's share or 0, so that indices
      // match editors.
      for (DrelEditor *v : editors)
        juxtaposedSizes.add(v != nullptr && v->getViewVisible() ? share : hiddenShare);
    }
    return;
  }

  // Relative sizes: the requested ones when there are, else the given ones.
  const juce::Array<float> list = requestedSizes.isEmpty() ? sizes : requestedSizes;
  // The list is a copy, so the request can be dropped here. It is used once; later layouts work
  // from the shares it gives.
  requestedSizes.clear();
  auto entry = [&list](int k) { return k >= 0 && k < list.size() ? (double)list[k] : 0.0; };
  juxtaposedSizes.clear();
  if (!mixed) {
    // Only visible views count, so they fill the available length between them. With weights 1 and
    // 3, a length of 400 and 200 pixels available, the shares are 0.125 and 0.375, and feeding
    // those back gives the same result.
    double total = 0.0;
    for (int i = 0; i < n; ++i)
      if (editors[i] != nullptr && editors[i]->getViewVisible())
        total += entry(i);
    for (int i = 0; i < n; ++i) {
      const bool visible = editors[i] != nullptr && editors[i]->getViewVisible();
      // When the visible weights add up to 0, the visible views get a zero share.
      juxtaposedSizes.add(visible
                              ? (total > 0.0 ? (float)(entry(i) * avail / length / total) : 0.0f)
                              : hiddenShare);
    }
    return;
  }
  const int slots = J + (groupSlot ? 1 : 0);
  // A list with fewer entries than slots is read as holding weights for the visible views alone,
  // so hidden ones use up no entry.
  const bool fewer = list.size() < slots;
  int next = groupSlot && layout == DrelTypes::layout_mixed_juxtaposed ? 1 : 0;
  juce::Array<int> entryOf;
  for (DrelEditor *v : editors) {
    if (!isJuxtaposedGroup(v))
      continue;
    // Example without a group slot, for views A, B (hidden) and C: the list {1, 3} is short, so A
    // takes entry 0 and C entry 1. The list {1, 9, 3} covers all slots, so B's 9 is passed over
    // and C takes entry 2.
    if (v->getViewVisible())
      entryOf.add(next++);
    else {
      entryOf.add(-1);
      if (!fewer)
        ++next;
    }
  }
  // The group reads the first entry or the one after the last juxtaposed view, again following the
  // slot order of the layout.
  const int groupEntry =
      !groupSlot ? -1 : (layout == DrelTypes::layout_mixed_juxtaposed ? 0 : next);
  double total = groupEntry >= 0 ? entry(groupEntry) : 0.0;
  for (int k : entryOf)
    if (k >= 0)
      total += entry(k);
  auto fraction = [&](int k) {
    return total > 0.0 ? (float)(entry(k) * avail / length / total) : 0.0f;
  };
  if (groupSlot && layout == DrelTypes::layout_mixed_juxtaposed)
    juxtaposedSizes.add(fraction(groupEntry));
  // Entry -1 marks a hidden view, which takes the placeholder's share and was left out of the
  // total.
  for (int k : entryOf)
    juxtaposedSizes.add(k >= 0 ? fraction(k) : hiddenShare);
  if (groupSlot && layout == DrelTypes::layout_mixed_juxtaposed_last)
    juxtaposedSizes.add(fraction(groupEntry));
}

void EditorContainer::deleteSplitBars()
{
  // Goes backwards, so that a removal does not shift the entries still to come.
  for (int i = splitBars.size(); --i >= 0;) {
    EditorResizerBar *b = splitBars[i];
    if (b->getParentComponent() != nullptr)
      b->getParentComponent()->removeChildComponent(b);
    splitBars.remove(i);
  }
}

// A bar is tied to its two neighbours when it is made, so the whole set is rebuilt when views are
// shown, hidden or regrouped. Hidden views get bars only while placeholders are in use.
void EditorContainer::initSplitBars()
{
  deleteSplitBars();
  if (editors.isEmpty())
    return;
  const bool vertical = isVertical();
  juce::Component *parent = this;
  auto bar = [&](juce::Component *first, juce::Component *second) {
    splitBars.add(new EditorResizerBar(this, first, second, vertical));
  };
  // Links each shown juxtaposed view to the one before it. With a null start the first view makes
  // no bar, so three views give two bars; starting from the tabs they give three.
  auto chain = [&](juce::Component *start) {
    juce::Component *previous = start;
    for (DrelEditor *v : editors) {
      if (!isJuxtaposedGroup(v) || (!usePlaceholders && !v->getViewVisible()))
        continue;
      if (previous != nullptr)
        bar(previous, v);
      previous = v;
    }
  };
  const int S = countGroup("superposed", false);
  switch (layout) {
  case DrelTypes::layout_juxtaposed: {
    juce::Component *previous = nullptr;
    for (DrelEditor *v : editors) {
      // A hidden view is skipped without becoming previous, so the bar joins the visible views on
      // either side of it.
      if (v == nullptr || (!usePlaceholders && !v->getViewVisible()))
        continue;
      if (previous != nullptr)
        bar(previous, v);
      previous = v;
    }
    break;
  }
  case DrelTypes::layout_mixed_juxtaposed:
    // With all views in the superposed group there is nothing to split.
    if (S == editors.size())
      break;
    chain(S > 0 ? tabbedContainer.get() : nullptr);
    break;
  case DrelTypes::layout_mixed_superposed:
    // The old bars are already gone at this point, so without a holder there are none until the
    // next call.
    if (mixedSuperposedComponent == nullptr)
      return;
    parent = mixedSuperposedComponent.get();
    chain(nullptr);
    break;
  case DrelTypes::layout_mixed_juxtaposed_last: {
    if (S == editors.size())
      break;
    juce::Array<juce::Component *> listed;
    for (int i = 0; i < editors.size() - 1; ++i)
      if (isJuxtaposedGroup(editors[i]) && (usePlaceholders || editors[i]->getViewVisible()))
        listed.add(editors[i]);
    for (int i = 1; i < listed.size(); ++i)
      bar(listed[i - 1], listed[i]);
    if (!listed.isEmpty())
      bar(listed.getLast(), S > 0 ? (juce::Component *)tabbedContainer.get() : listed.getLast());
    break;
  }
  case DrelTypes::layout_editor_for_buffers: {
    if (editorForBuffersComponent == nullptr || foremost < 0 || foremost >= editors.size() ||
        editors[foremost] == nullptr)
      return;
    parent = editorForBuffersComponent.get();
    juce::Array<DrelEditor *> shown;
    // Bars go between the buffer instances of the foremost view, not between the views themselves,
    // so they depend on which view is foremost.
    for (DrelEditor *e : editors[foremost]->getEditorInstancesForBuffers())
      if (e != nullptr)
        shown.add(e);
    for (int i = 1; i < shown.size(); ++i)
      bar(shown[i - 1], shown[i]);
    break;
  }
  default:
    break;
  }
  // They are added after the views in the shared parent, in whose coordinates placeViews() sets
  // their bounds.
  for (EditorResizerBar *b : splitBars)
    parent->addAndMakeVisible(b);
}

// Works out the full domain extent, hMin to rangeMax, and fits zoom and visible bounds to it.
// Returns true only if the extent changed; without a visible view nothing is touched and the
// result is false.
bool EditorContainer::alignEditors(bool keepZoom, bool)
{
  bool anyVisible = false;
  for (DrelEditor *v : editors)
    anyVisible = anyVisible || (v != nullptr && v->getViewVisible());
  if (!anyVisible)
    return false;
  auto extentOf = [](DrelEditor *v, double *lo, double *hi) {
    v->initOriginalLength(true);
    double length = 0.0, start = 0.0;
    // The first value is used as the upper end of the extent, not as a span to be added to start.
    v->getInnermostEditor()->getOriginalLength(&length, &start);
    *lo = start;
    *hi = length;
  };
  // foremost is clamped, as it may lie outside the list; the list is not empty, because a visible
  // view was found above.
  DrelEditor *front = editors[juce::jlimit(0, editors.size() - 1, foremost)];
  const juce::String key = front != nullptr ? front->getDomainAlign() : juce::String();
  double lo = hMin, hi = rangeMax;
  // The first rule that applies decides: main track by index, main track by name, the align key
  // shared with the foremost view, then the foremost view alone. An index or name that matches no
  // view leaves the present extent as it was.
  if (mainTrackIndex >= 0) {
    if (mainTrackIndex < editors.size() && editors[mainTrackIndex] != nullptr)
      extentOf(editors[mainTrackIndex], &lo, &hi);
  } else if (mainTrackName.isNotEmpty()) {
    for (DrelEditor *v : editors)
      if (v != nullptr && v->getViewName() == mainTrackName) {
        extentOf(v, &lo, &hi);
        break;
      }
  } else if (key.isNotEmpty()) {
    // Starts from an inverted extent, so the first view replaces both ends. Views covering 0 to
    // 500 and 200 to 900 under one key give 0 to 900.
    lo = std::numeric_limits<float>::max();
    hi = -std::numeric_limits<float>::max();
    bool any = false;
    for (DrelEditor *v : editors) {
      if (v == nullptr || !v->takesPartInDomainAlign() || !takesNotifications(v) ||
          v->getDomainAlign() != key)
        continue;
      double a = 0.0, b = 0.0;
      extentOf(v, &a, &b);
      lo = juce::jmin(lo, a);
      hi = juce::jmax(hi, b);
      any = true;
    }
    // No view took part, so the inverted start values are replaced by 0 to 1.
    if (!any) {
      lo = 0.0;
      hi = 1.0;
    } else if (lo == hi) {
      hi = hi + 1.0;
    }
  } else if (front != nullptr) {
    extentOf(front, &lo, &hi);
  }
  const double oldRange = range, oldMin = hMin, oldMax = rangeMax;
  range = std::fabs(hi - lo);
  // Tested as a float, so a span beyond the float range counts as infinite too. An infinite or
  // zero span is replaced by a small positive one, which keeps range usable as the divisor when
  // zoom is worked out.
  const float rangeAsFloat = (float)(hi - lo);
  if (std::isinf(rangeAsFloat))
    range = 1.1;
  else if (rangeAsFloat == 0.0f)
    range = 1.0;
  hMin = std::isinf((float)lo) ? 0.0 : lo;
  // Rebuilt from hMin and range, so the upper end is never below the lower one, even if hi was
  // below lo.
  rangeMax = hMin + range;
  // The visible bounds stay as they are and only zoom is matched to them. With range 2000,
  // domainRange 500 and zoom 1, zoom becomes 4; when both ranges are equal it goes back to 1.
  if (keepZoom) {
    if (range != domainRange && zoom == 1.0 && domainRange != 0.0)
      zoom = range / domainRange;
    else if (range == domainRange && zoom != 1.0)
      zoom = 1.0;
  } else {
    // Without keepZoom the whole extent becomes visible again, unscrolled and at zoom 1.
    domainMin = hMin;
    domainMax = rangeMax;
    domainRange = std::fabs(domainMax - domainMin);
    tellDomainChanged();
    transposition = 0.0;
    zoom = 1.0;
  }
  return !(range == oldRange && hMin == oldMin && rangeMax == oldMax);
}

// ------------------------------------------------------------------- tabs

void EditorContainer::initTabbedContainer()
{
  const int orientation = isVertical() ? 3 : 0;
  if (tabbedContainer == nullptr) {
    tabbedContainer = std::make_unique<EditorTabbedContainer>(
        this, (EditorTabbedButtonBar::Orientation)orientation);
  } else {
    // Goes from the last tab to the first, so the remaining indices hold, and fetches each content
    // before its tab goes, because the index no longer names it afterwards.
    for (int t = tabbedContainer->getNumTabs(); --t >= 0;) {
      juce::Component *content = tabbedContainer->getTabContentComponent(t);
      tabbedContainer->removeTab(t, true);
      if (content != nullptr)
        tabbedContainer->removeChildComponent(content);
    }
  }
  tabbedContainer->setOpaque(false);
  // Hiding the tab bar means giving it no depth; the container itself stays and keeps holding the
  // views.
  tabbedContainer->setTabBarDepth(tabsVisible ? tabsSize : 0);
  tabbedContainer->setIndent(0);
  tabbedContainer->setOutline(backgroundColor, 0);
}

// Brings parents, visibility, stacking order and foremost flags in line with the current tab.
// Contents of other tabs can stay visible behind it, which is what superposes the views.
void EditorContainer::refreshTabbedContainer()
{
  if (tabbedContainer == nullptr || tabbedContainer->getNumTabs() < 1)
    return;
  const int current = tabbedContainer->getCurrentTabIndex();
  juce::Component *currentContent = tabbedContainer->getTabContentComponent(current);
  for (int t = 0; t < tabbedContainer->getNumTabs(); ++t) {
    juce::Component *content = tabbedContainer->getTabContentComponent(t);
    if (content == nullptr)
      continue;
    if (content->getParentComponent() != tabbedContainer.get())
      tabbedContainer->addChildComponent(content);
    // A holder is shown or hidden as a whole, and the views inside it keep their own flags.
    if (content == mixedSuperposedComponent.get() || content == editorForBuffersComponent.get()) {
      content->setVisible(mixedSuperposedComponentVisible);
      continue;
    }
    if (auto *v = dynamic_cast<DrelEditor *>(content)) {
      // A view behind the current one stays visible unless it asks to be hidden when not foremost;
      // a view switched off stays hidden even in the current tab.
      v->setVisible(v->getViewVisible() &&
                    (content == currentContent || !v->getHideWhenNotForemost()));
      if (content != currentContent)
        v->setForemost(false);
    }
  }
  if (currentContent != nullptr) {
    // False leaves the keyboard focus where it is. The flag below is set after the loop has
    // cleared it on the other views.
    currentContent->toFront(false);
    if (auto *v = dynamic_cast<DrelEditor *>(currentContent))
      v->setForemost(true);
  }
  tabbedContainer->refresh();
}

void EditorContainer::currentTabChanged(int t)
{
  // Ignored while tabsUpdating is set, so that changes made to the tabs by code do not alter
  // foremost or reach the listener.
  if (tabsUpdating)
    return;
  if (editors.isEmpty()) {
    foremost = 0;
  } else {
    refreshTabbedContainer();
    juce::Component *content =
        tabbedContainer != nullptr ? tabbedContainer->getTabContentComponent(t) : nullptr;
    switch (layout) {
    case DrelTypes::layout_mixed_juxtaposed:
    case DrelTypes::layout_mixed_juxtaposed_last:
      // In the mixed layouts a tab index is not a view index, because juxtaposed views have no tab
      // of their own; the view is looked up through the tab's content instead.
      if (content != nullptr && getIndexOfView(content) >= 0)
        foremost = getIndexOfView(content);
      break;
    case DrelTypes::layout_mixed_superposed:
    case DrelTypes::layout_editor_for_buffers:
      if (content == nullptr)
        break;
      if (content == mixedSuperposedComponent.get()) {
        // The tab of juxtaposed views stands for several views; its first child represents them,
        // and view 0 is used if there is no child or the child is not a view.
        juce::Component *first = mixedSuperposedComponent->getNumChildComponents() > 0
                                     ? mixedSuperposedComponent->getChildComponent(0)
                                     : nullptr;
        foremost = first != nullptr ? juce::jmax(0, getIndexOfView(first)) : 0;
      } else if (content == editorForBuffersComponent.get()) {
        foremost = t;
      } else if (getIndexOfView(content) >= 0) {
        foremost = getIndexOfView(content);
      }
      break;
    default:
      // Superposed views have one tab each in the same order, so the indices agree.
      foremost = t;
      break;
    }
    if (!listenerMuted && listener != nullptr) {
      listener->outputProperty(-1, "foremost");
      listener->viewIndexChanged(foremost);
    }
  }
  objectChanged(-1, (DrelTypes::change_type)15);
  // What depends on the foremost view follows the new index: container, scrollbar and off-screen
  // images are updated before the refresh shows them.
  updateContainer(false, getZoom() != 1.0);
  refreshDomainScrollbar();
  if (cursorVisible && !cursorTemporaryInvisible)
    initCursorOffscreen();
  initHighlightOffscreen();
  containerRefresh(-1, false, false);
}

// Counts through the superposed views until it reaches tab t. With the groups juxtaposed,
// superposed, superposed, tab 1 is view 2. An index without such a view comes back unchanged.
int EditorContainer::getViewIndexForTabIndex(int t)
{
  if (!isMixed(layout))
    return t;
  int k = 0;
  for (int i = 0; i < editors.size(); ++i)
    if (editors[i] != nullptr && editors[i]->getMixedLayoutGroup() == "superposed" && k++ == t)
      return i;
  return t;
}

bool EditorContainer::isMixedSuperposedTabIndex(int t)
{
  // The test for a null holder matters, since an absent tab content would otherwise compare equal
  // to it.
  return tabbedContainer != nullptr && mixedSuperposedComponent != nullptr &&
         tabbedContainer->getTabContentComponent(t) == mixedSuperposedComponent.get();
}

void EditorContainer::setMixedSuperposedComponentVisible(bool v)
{
  mixedSuperposedComponentVisible = v;
  if (mixedSuperposedComponent != nullptr)
    mixedSuperposedComponent->setVisible(v);
  if (tabbedContainer != nullptr)
    tabbedContainer->refresh();
  initSplitBars();
  // The current shares go in as weights, after the bars have been rebuilt, so proportions survive.
  // The parameter is taken by value, which matters because the method clears the member while
  // reading the list.
  initJuxtaposedEditorsSizes(juxtaposedSizes);
  initHighlightOffscreen();
  updateContainer(true, false);
  containerRefresh(-1, true, true);
}

void EditorContainer::removeTab(int i)
{
  // Only passes the request on: the container changes nothing itself, and neither do the two
  // append methods below.
  if (!listenerMuted && listener != nullptr)
    listener->removeView(i);
}

void EditorContainer::appendNewTab()
{
  if (!listenerMuted && listener != nullptr)
    listener->appendNewView();
}

void EditorContainer::appendNewIndex()
{
  if (!listenerMuted && listener != nullptr)
    listener->appendNewIndex();
}

void EditorContainer::refreshDomainScrollbar()
{
  if (domainScrollbar != nullptr && domainScrollbarVisible)
    domainScrollbar->update();
}

// ---------------------------------------------------------- chrome switches

void EditorContainer::reLayout()
{
  // Feeds the shares back as weights, so the views keep their proportions in the new available
  // length. Call it after changing a visibility flag and before resized(), which places the views
  // with the result.
  if (!editors.isEmpty() && (layout == DrelTypes::layout_juxtaposed || !juxtaposedSizes.isEmpty()))
    initJuxtaposedEditorsSizes(juce::Array<float>(juxtaposedSizes));
}

void EditorContainer::markViewsDirty()
{
  for (DrelEditor *v : editors)
    if (v != nullptr)
      v->markBackgroundStale();
}

void EditorContainer::setRangeRulerVisible(bool v)
{
  // resized() creates the ruler when the flag is on, so until then there is nothing to switch and
  // the call has no effect. The other widget setters below begin with the same test.
  if (v == rangeRulerVisible || rangeRuler == nullptr)
    return;
  rangeRulerVisible = v;
  if (v)
    addAndMakeVisible(rangeRuler.get());
  else
    removeChildComponent(rangeRuler.get());
  // No reLayout() here: this ruler takes space along the domain, and the shares divide the extent
  // across it.
  markViewsDirty();
  resized();
}

void EditorContainer::setTabsVisible(bool v)
{
  if (v == tabsVisible)
    return;
  tabsVisible = v;
  // Has to be set here, because resized() places the tabbed container but does not touch its bar
  // depth.
  if (tabbedContainer != nullptr)
    tabbedContainer->setTabBarDepth(v ? tabsSize : 0);
  resized();
  if (rangeRulerVisible && rangeRuler != nullptr)
    rangeRuler->repaint();
}

void EditorContainer::setDomainScrollbarVisible(bool v)
{
  if (v == domainScrollbarVisible || domainScrollbar == nullptr)
    return;
  domainScrollbarVisible = v;
  if (v)
    addAndMakeVisible(domainScrollbar.get());
  else
    removeChildComponent(domainScrollbar.get());
  reLayout();
  if (rangeRulerVisible && rangeRuler != nullptr)
    rangeRuler->repaint();
  markViewsDirty();
  resized();
}

void EditorContainer::setDomainRulerVisible(bool v)
{
  if (v == domainRulerVisible || domainRuler == nullptr)
    return;
  domainRulerVisible = v;
  if (v) {
    addAndMakeVisible(domainRuler.get());
    addEditorContainerListener(domainRuler.get());
  } else {
    removeChildComponent(domainRuler.get());
    // A hidden ruler gets no container notifications. Removing all instances covers a ruler that
    // was registered more than once.
    editorContainerListeners.removeAllInstancesOf(domainRuler.get());
  }
  reLayout();
  resized();
  containerRefresh(-1, true, true);
}

void EditorContainer::setToolbarVisible(DrelTypes::toolbar_visibility v)
{
  if (v == toolbarVisible || toolbar == nullptr)
    return;
  toolbarVisible = v;
  if (v == DrelTypes::toolbar_hidden)
    removeChildComponent(toolbar.get());
  else
    addAndMakeVisible(toolbar.get());
  // Set before reLayout(), which counts 5 pixels for a collapsed toolbar and toolbarSize for an
  // open one. Hiding leaves the flag alone.
  if (v == DrelTypes::toolbar_visible)
    toolbarCollapsed = false;
  else if (v == DrelTypes::toolbar_collapsing)
    toolbarCollapsed = true;
  reLayout();
  markViewsDirty();
  resized();
}

void EditorContainer::setIndexChooserVisible(bool v)
{
  if (v == indexChooserVisible || indexChooser == nullptr)
    return;
  indexChooserVisible = v;
  if (v) {
    addAndMakeVisible(indexChooser.get());
  } else {
    // resized() places the summary or info panel by its own flag, whether or not the chooser is
    // shown, so the open panel is closed along with the chooser.
    if (buffersSummaryVisible)
      indexChooser->setBuffersSummaryVisible(false);
    else if (buffersInfoVisible)
      indexChooser->setBuffersInfoVisible(false);
    removeChildComponent(indexChooser.get());
  }
  reLayout();
  markViewsDirty();
  resized();
}

void EditorContainer::setRegionSelectionVisible(int v)
{
  const bool b = v != 0;
  if (b == regionSelectionVisible)
    return;
  regionSelectionVisible = b;
  repaintUnlessSuppressed();
}

// A negative index means all views, and one past the end means the last. Returns false, without a
// refresh, when no view reports a change.
bool EditorContainer::setViewBackgroundColor(int viewIndex, juce::Colour colour)
{
  if (editors.isEmpty())
    return false;
  bool changed = false;
  if (viewIndex < 0) {
    // Derived from the container's own background, not from the colour passed in.
    if (autoColorShades)
      regionSelectionColor = backgroundColor.getBrightness() >= 0.8f
                                 ? backgroundColor.darker(0.4f)
                                 : backgroundColor.brighter(0.4f);
    for (DrelEditor *v : editors)
      if (v != nullptr && v->setBackgroundColor(colour))
        changed = true;
  } else {
    viewIndex = juce::jmin(viewIndex, editors.size() - 1);
    changed = editors[viewIndex] != nullptr && editors[viewIndex]->setBackgroundColor(colour);
  }
  if (!changed)
    return false;
  if (tabbedContainer != nullptr) {
    if (layout == DrelTypes::layout_superposed) {
      // Tabs and views share their indices here, and a negative index is passed on as it is.
      tabbedContainer->backgroundChanged(viewIndex, colour);
    } else if (isMixed(layout) && viewIndex >= 0 && editors[viewIndex] != nullptr &&
               editors[viewIndex]->getMixedLayoutGroup() == "superposed") {
      // In the mixed layouts the tab is found through its view, because juxtaposed views shift the
      // numbering.
      tabbedContainer->backgroundChanged(
          tabbedContainer->getIndexOfTabContentComponent(editors[viewIndex]), colour);
    }
  }
  containerRefresh(viewIndex, true, true);
  repaintUnlessSuppressed();
  return true;
}

// -------------------------------------------------------- off-screen images

void EditorContainer::initCursorOffscreen()
{
  if (getWidth() <= 0 || getHeight() <= 0 || !useCursorOffscreen)
    return;
  const juce::MessageManagerLock lock;
  // An image that still fits is used again, so it has to be cleared or the cursor would remain at
  // its former position as well.
  if (!DrelUtilities::hasBoundedSize(cursorOffscreen, getWidth(), getHeight()))
    cursorOffscreen = DrelUtilities::boundedImage(getWidth(), getHeight());
  cursorOffscreen.clear(cursorOffscreen.getBounds(), juce::Colours::transparentWhite);
  juce::Graphics g(cursorOffscreen);
  paintCursor(g);
}

void EditorContainer::initHighlightOffscreen()
{
  // Reset before the early return, so an image from an earlier call does not count as filled when
  // nothing is drawn now.
  highlightOffscreenFilled = false;
  if (getWidth() <= 0 || getHeight() <= 0 || !highlightDisplayOptimized)
    return;
  // The image is in scaled pixels: a container of 300 by 200 at a displayScale of 2 needs 600 by
  // 400.
  const double w = (double)getWidth() * displayScale, h = (double)getHeight() * displayScale;
  if (!DrelUtilities::hasBoundedSize(highlightOffscreen, w, h))
    highlightOffscreen = DrelUtilities::boundedImage(w, h);
  highlightOffscreen.clear(highlightOffscreen.getBounds(), juce::Colours::transparentWhite);
  juce::Graphics g(highlightOffscreen);
  bool opaqueFront = false;
  for (DrelEditor *v : editors) {
    if (v == nullptr || !v->isHighlighted() || !takesNotifications(v))
      continue;
    highlightOffscreenFilled = true;
    juce::Rectangle<int> r = v->getBoundsInParent();
    const bool inTabs =
        tabbedContainer != nullptr && v->getParentComponent() == tabbedContainer.get();
    if (inTabs) {
      // A view inside the tabs has bounds relative to them, so their position is added. A view at
      // (0, 20) in tabs at (40, 10) lies at (40, 30) in the container.
      r += tabbedContainer->getPosition();
      DrelEditor *front = editors[juce::jlimit(0, editors.size() - 1, foremost)];
      opaqueFront = front != nullptr && front->isOpaque();
    }
    g.reduceClipRegion(
        r.toFloat().transformedBy(juce::AffineTransform::scale(displayScale)).toNearestInt());
    if (opaqueFront)
      continue;
    juce::Graphics::ScopedSaveState save(g);
    // The view draws from its own corner, so the origin moves there in scaled pixels: (40, 30) at
    // scale 2 becomes (80, 60). The saved state puts the origin back before the next view.
    g.setOrigin((int)(r.getX() * displayScale), (int)(r.getY() * displayScale));
    v->drawHighlight(g, displayScale);
  }
}
