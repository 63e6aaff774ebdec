// The tabbed container: contents per tab, layout and the content area.
#include "keloeditor/container/editor_tabbed_container.h"

// Pairs each tab of a bar with a content component and shows the one that belongs to the current
// tab. A change in the bar reaches the container through EditorTabCompButtonBar, which first calls
// refresh() to swap the shown panel and then passes the new index to the owner. The content list
// and the bar use the same indices, so both must be changed together, the content first, because
// the bar can call back into refresh() before its own call returns. The property named here
// records on each component whether the container deletes it when its tab is removed.
const juce::Identifier EditorTabbedContainer::deleteComponentId("deleteByTabComp_");

EditorTabCompButtonBar::EditorTabCompButtonBar(TabbedContainerOwner *owner, Orientation o,
                                               EditorTabbedContainer *c)
    : EditorTabbedButtonBar(owner, o),
      container(c)
{}

void EditorTabCompButtonBar::currentTabChanged(int index, const juce::String &name)
{
  // The panel is swapped before the owner is told, so the owner's handler already finds the new
  // content in place.
  container->refresh();
  container->currentTabChanged(index, name);
}

void EditorTabCompButtonBar::popupMenuClickOnTab(int index, const juce::String &name)
{
  container->popupMenuClickOnTab(index, name);
}

EditorTabBarButton *EditorTabCompButtonBar::createTabButton(const juce::String &name, int index)
{
  // Lets the container decide which button class is used, while the bar still owns and numbers the
  // result.
  return container->createTabButton(name, index);
}

EditorTabbedContainer::EditorTabbedContainer(TabbedContainerOwner *o,
                                             EditorTabbedButtonBar::Orientation orientation)
    : owner(o)
{
  tabs = std::make_unique<EditorTabCompButtonBar>(owner, orientation, this);
  addAndMakeVisible(tabs.get());
}

EditorTabbedContainer::~EditorTabbedContainer()
{
  if (panelComponent != nullptr)
    removeChildComponent(panelComponent);
  contentComponents.clear();
  tabs.reset();
}

void EditorTabbedContainer::currentTabChanged(int index, const juce::String &)
{
  if (owner != nullptr)
    owner->currentTabChanged(index);
}

void EditorTabbedContainer::popupMenuClickOnTab(int, const juce::String &) {}

// Needs tabs to be set, which holds because buttons are made only when tabs are added, after the
// constructor has stored the bar.
EditorTabBarButton *EditorTabbedContainer::createTabButton(const juce::String &name, int index)
{
  return new EditorTabBarButton(name, tabs.get(), index);
}

void EditorTabbedContainer::addTab(const juce::String &name, const juce::Colour &colour,
                                   juce::Component *content, bool deleteWhenNotNeeded,
                                   int insertIndex, bool sendChange)
{
  const int n = contentComponents.size();
  // The content goes in before the bar's tab. Adding the first tab selects it and can run
  // refresh() at once, which looks up this list. The index is clamped by the same rule as in the
  // bar, so both insert at the same place.
  contentComponents.insert(insertIndex < 0 || insertIndex > n ? n : insertIndex, content);
  if (content != nullptr)
    content->getProperties().set(deleteComponentId, deleteWhenNotNeeded);
  tabs->addTab(name, colour, insertIndex, sendChange);
  tabs->repaint();
  repaint();
}

void EditorTabbedContainer::removeTab(int index, bool sendChange)
{
  if (index >= 0 && index < contentComponents.size()) {
    juce::Component *c = contentComponents[index];
    // Components without the flag belong to someone else and are only dropped from the list.
    if (c != nullptr && (bool)c->getProperties()[deleteComponentId]) {
      // The panel pointer is cleared before the delete, since refresh() would otherwise call into
      // a destroyed component.
      if (c == panelComponent)
        panelComponent = nullptr;
      delete c;
    }
    // The list shrinks before the bar does, because the bar then selects another tab and refresh()
    // reads the list with the new numbering.
    contentComponents.remove(index);
  }
  tabs->removeTab(index, sendChange);
  tabs->repaint();
  repaint();
}

void EditorTabbedContainer::setTabName(int index, const juce::String &name)
{
  tabs->setTabName(index, name);
}

int EditorTabbedContainer::getNumTabs() const
{
  return tabs->getNumTabs();
}

int EditorTabbedContainer::getCurrentTabIndex() const
{
  return tabs->getCurrentTabIndex();
}

void EditorTabbedContainer::setCurrentTabIndex(int index)
{
  tabs->setCurrentTabIndex(index, true);
}

juce::Component *EditorTabbedContainer::getTabContentComponent(int index) const
{
  return index >= 0 && index < contentComponents.size() ? contentComponents[index] : nullptr;
}

// Compares plain pointers, so passing null finds the first tab that has no content. The result is
// -1 if nothing matches.
int EditorTabbedContainer::getIndexOfTabContentComponent(juce::Component *c) const
{
  for (int i = 0; i < tabs->getNumTabs(); ++i)
    if (getTabContentComponent(i) == c)
      return i;
  return -1;
}

void EditorTabbedContainer::setOrientation(EditorTabbedButtonBar::Orientation o)
{
  tabs->setOrientation(o);
  resized();
}

void EditorTabbedContainer::setTabBarDepth(int depth)
{
  if (depth == tabDepth)
    return;
  tabDepth = depth;
  resized();
}

void EditorTabbedContainer::setOutline(const juce::Colour &colour, int thickness)
{
  outlineColour = colour;
  outlineThickness = thickness;
  repaint();
}

// A negative index recolours all tabs, any other just that one.
void EditorTabbedContainer::backgroundChanged(int index, juce::Colour colour)
{
  const int current = tabs->getCurrentTabIndex();
  if (owner != nullptr)
    owner->setOpacity(owner->getViewIndexForTabIndex(current), owner->getOpacity());
  if (index < 0) {
    for (int i = 0; i < tabs->getNumTabs(); ++i)
      tabs->setTabBackgroundColour(i, colour);
    repaint();
  } else {
    tabs->setTabBackgroundColour(index, colour);
    if (index == current)
      repaint();
  }
  // A thickness of 0 turns the outline off in paint(), and resized() then reserves no room for it
  // at its next run.
  setOutline(colour, 0);
}

void EditorTabbedContainer::refresh()
{
  // The old panel is detached but not deleted; it stays in contentComponents for the next time its
  // tab is chosen.
  if (panelComponent != nullptr) {
    panelComponent->setVisible(false);
    removeChildComponent(panelComponent);
    panelComponent = nullptr;
  }
  const int current = tabs->getCurrentTabIndex();
  if (current >= 0 && current < contentComponents.size()) {
    panelComponent = contentComponents[current];
    if (panelComponent != nullptr) {
      // Added without being shown, because whether it appears depends on the owner's view state.
      // Without an owner it is visible.
      addChildComponent(panelComponent);
      bool visible = true;
      if (owner != nullptr) {
        if (owner->isLayoutMixedSuperposed() && owner->isMixedSuperposedTabIndex(current))
          visible = owner->getMixedSuperposedComponentVisible();
        else
          visible = owner->isViewVisible(owner->getViewIndexForTabIndex(current));
      }
      panelComponent->setVisible(visible);
      panelComponent->toFront(false);
    }
  }
  repaint();
  tabs->refresh();
  // Runs after the new panel is attached, so bar and contents get bounds that match the present
  // size.
  resized();
}

// The bounds less the bar's strip. The outline and edge indent aren't taken off here, unlike the
// content bounds in resized().
juce::Rectangle<int> EditorTabbedContainer::getContentArea() const
{
  juce::Rectangle<int> area = getLocalBounds();
  switch (tabs->getOrientation()) {
  case EditorTabbedButtonBar::TabsAtTop:
    area.removeFromTop(tabDepth);
    break;
  case EditorTabbedButtonBar::TabsAtBottom:
    area.removeFromBottom(tabDepth);
    break;
  case EditorTabbedButtonBar::TabsAtLeft:
    area.removeFromLeft(tabDepth);
    break;
  case EditorTabbedButtonBar::TabsAtRight:
    area.removeFromRight(tabDepth);
    break;
  }
  return area;
}

void EditorTabbedContainer::resized()
{
  const int W = getWidth(), H = getHeight();
  const int o = tabs->getOrientation();
  switch (o) {
  case EditorTabbedButtonBar::TabsAtBottom:
    tabs->setBounds(0, H - tabDepth, W, tabDepth);
    break;
  case EditorTabbedButtonBar::TabsAtLeft:
    tabs->setBounds(0, 0, tabDepth, H);
    break;
  case EditorTabbedButtonBar::TabsAtRight:
    tabs->setBounds(W - tabDepth, 0, tabDepth, H);
    break;
  default:
    tabs->setBounds(0, 0, W, tabDepth);
    break;
  }
  // The outline and indent count on the three free sides; on the bar's side the indent and bar
  // depth count. In 400 x 300 with depth 24, indent 2, outline 1 and tabs at the top, side is 3
  // and bar is 26, so the content is at (3, 26) and measures 394 x 271.
  const int side = outlineThickness + edgeIndent;
  const int bar = edgeIndent + tabDepth;
  int left = side, right = side, top = side, bottom = side;
  if (o == EditorTabbedButtonBar::TabsAtTop)
    top = bar;
  else if (o == EditorTabbedButtonBar::TabsAtBottom)
    bottom = bar;
  else if (o == EditorTabbedButtonBar::TabsAtLeft)
    left = bar;
  else if (o == EditorTabbedButtonBar::TabsAtRight)
    right = bar;
  const juce::Rectangle<int> content(left, top, W - left - right, H - top - bottom);
  // All contents are sized, not just the shown one, so switching tabs finds them ready. Tabs
  // without content are null in the list.
  for (auto *c : contentComponents)
    if (c != nullptr) {
      c->setBounds(content);
      c->repaint();
    }
}

// Empty when the current tab's colour is translucent. With no current tab the colour is
// transparent black, so the result is empty too.
juce::Rectangle<int> EditorTabbedContainer::getOpaqueArea() const
{
  if (!tabs->getTabBackgroundColour(tabs->getCurrentTabIndex()).isOpaque())
    return {};
  return getContentArea();
}

void EditorTabbedContainer::paint(juce::Graphics &g)
{
  juce::Rectangle<int> area = getContentArea();
  {
    // The clip applies to the background only; the outline below reaches one pixel outside the
    // content area.
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(area);
    g.fillAll(tabs->getTabBackgroundColour(tabs->getCurrentTabIndex()));
  }
  if (outlineThickness <= 0)
    return;
  // Pushes the edge next to the bar out by one pixel. The bar is a child and paints later, so it
  // can cover that side of the frame, and the front tab joins its page.
  switch (tabs->getOrientation()) {
  case EditorTabbedButtonBar::TabsAtTop:
    area.setTop(area.getY() - 1);
    break;
  case EditorTabbedButtonBar::TabsAtBottom:
    area.setBottom(area.getBottom() + 1);
    break;
  case EditorTabbedButtonBar::TabsAtLeft:
    area.setLeft(area.getX() - 1);
    break;
  case EditorTabbedButtonBar::TabsAtRight:
    area.setRight(area.getRight() + 1);
    break;
  }
  g.setColour(outlineColour);
  g.drawRect(area, outlineThickness);
}
