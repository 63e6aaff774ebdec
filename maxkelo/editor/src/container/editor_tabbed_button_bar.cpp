// The tab bar: tabs, layout with scroll arrows, tab drawing and the "+"
// button.
#include "keloeditor/container/editor_tabbed_button_bar.h"

#include "keloeditor/base/drel_utilities.h"

// Keeps a row of tabs in step with their names and colours, lays them out along one edge and draws
// them. Clicks on a tab or a direct call end in setCurrentTabIndex, which updates the toggle
// states, lays out again and, if asked, notifies through currentTabChanged. resized() is the
// centre of the layout: it squeezes the tabs slightly, and if they still don't fit it shows scroll
// arrows and a window of tabs between firstVisibleTab and lastVisibleTab. The arrows move one end
// of that window in buttonClicked and let resized() work out the other end. Tab buttons are found
// by their stored index, so adding and removing must renumber them.
EditorTabbedButtonBar::EditorTabbedButtonBar(TabbedContainerOwner *o, Orientation orient)
    : orientation(orient),
      owner(o)
{
  setBufferedToImage(true);
  // The bar itself lets clicks pass through where it is empty, while its child buttons still
  // receive theirs.
  setInterceptsMouseClicks(false, true);
  setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
  behindFrontTab = std::make_unique<TabAreaBehindFrontButtonComponent>(this);
  addAndMakeVisible(behindFrontTab.get());
  firstVisibleTab = 0;
  // First 0 with last -1 is an empty window, which matches a bar without tabs.
  lastVisibleTab = -1;
  anchorAtStart = true;
  DrelEditorListener *listener = owner != nullptr ? owner->getDrelListener() : nullptr;
  if (listener != nullptr && listener->canAppendNewView()) {
    addTabButton = createAddButton(addButtonLookAndFeel, this, *this);
  }
}

EditorTabbedButtonBar::~EditorTabbedButtonBar()
{
  // The button refers to addButtonLookAndFeel, a member of this bar, so the link is cut before
  // either of them is destroyed.
  if (addTabButton != nullptr)
    addTabButton->setLookAndFeel(nullptr);
  // Tab buttons hold a plain pointer to this bar, so they are destroyed while its members still
  // exist.
  tabButtons.clear();
}

// Length of a tab's slanted end, which grows with the depth: 9 at depth 24. Drawing, measuring and
// layout all rely on this one value.
int EditorTabbedButtonBar::getTabButtonOverlap(int depth)
{
  return depth / 3 + 1;
}

int EditorTabbedButtonBar::getTabButtonSpaceAroundImage()
{
  return 4;
}

EditorTabBarButton *EditorTabbedButtonBar::createTabButton(const juce::String &name, int index)
{
  return new EditorTabBarButton(name, this, index);
}

// Searches by the stored index and not by array position. It returns null when no button has that
// index, so callers check the result.
EditorTabBarButton *EditorTabbedButtonBar::getTabButton(int index) const
{
  for (auto *b : tabButtons)
    if (b->getTabIndex() == index)
      return b;
  return nullptr;
}

void EditorTabbedButtonBar::addTab(const juce::String &name, const juce::Colour &colour,
                                   int insertIndex, bool sendChange)
{
  if (name.isEmpty())
    return;
  const int n = tabNames.size();
  // A negative or too large index means append. With 3 tabs, -1 and 7 both become 3.
  const int at = insertIndex < 0 || insertIndex > n ? n : insertIndex;
  // Later tabs move up before the new button exists, so two buttons never share an index.
  for (auto *b : tabButtons)
    if (b->getTabIndex() >= at)
      b->setTabIndex(b->getTabIndex() + 1);
  tabNames.insert(at, name);
  tabColours.insert(at, colour);
  // createTabButton is virtual, so a subclass can supply its own button. tabButtons then owns it.
  EditorTabBarButton *b = createTabButton(name, at);
  tabButtons.insert(at, b);
  addAndMakeVisible(b, at);
  resized();
  // The first tab added to a bar without a selection becomes current, which also triggers the
  // change notification if sendChange is set.
  if (currentTabIndex < 0)
    setCurrentTabIndex(0, sendChange);
}

void EditorTabbedButtonBar::removeTab(int index, bool sendChange)
{
  if (index < 0 || index >= tabNames.size())
    return;
  const int old = currentTabIndex;
  // Clearing the current index makes the later setCurrentTabIndex see a change even when the
  // number stays the same. With 3 tabs and tab 1 current, removing tab 1 selects the new tab 1,
  // and listeners must still hear of it.
  if (index == currentTabIndex)
    currentTabIndex = -1;
  tabNames.remove(index);
  tabColours.remove(index);
  // The button goes before the others are renumbered; otherwise the next tab would take the same
  // index and the lookup could find the wrong one.
  if (EditorTabBarButton *b = getTabButton(index))
    tabButtons.removeObject(b);
  for (auto *b : tabButtons)
    if (b->getTabIndex() > index)
      b->setTabIndex(b->getTabIndex() - 1);
  resized();
  const int n = tabNames.size();
  setCurrentTabIndex(old < 0 || n < 2 ? 0 : juce::jmin(old, n - 1), sendChange);
}

void EditorTabbedButtonBar::setTabName(int index, const juce::String &name)
{
  if (index < 0 || index >= tabNames.size() || tabNames[index] == name)
    return;
  tabNames.set(index, name);
  if (EditorTabBarButton *b = getTabButton(index))
    b->setButtonText(name);
  resized();
}

void EditorTabbedButtonBar::setTabBackgroundColour(int index, const juce::Colour &colour)
{
  if (index < 0 || index >= tabColours.size() || tabColours[index] == colour)
    return;
  tabColours.set(index, colour);
  repaint();
}

juce::Colour EditorTabbedButtonBar::getTabBackgroundColour(int index)
{
  if (index < 0 || index >= tabColours.size())
    return juce::Colours::transparentBlack;
  return tabColours[index];
}

void EditorTabbedButtonBar::setCurrentTabIndex(int index, bool sendChange)
{
  // Anything out of range means no selection, stored as -1.
  if (index < 0 || index >= tabNames.size())
    index = -1;
  if (index == currentTabIndex)
    return;
  currentTabIndex = index;
  // Toggle states are set without notification, because the change is reported once below and not
  // per button.
  for (auto *b : tabButtons)
    b->setToggleState(b->getTabIndex() == currentTabIndex, juce::dontSendNotification);
  if (owner != nullptr && owner->areTabsVisible())
    resized();
  if (sendChange) {
    // The change message is delivered later by the message loop, whereas currentTabChanged runs
    // right away, before this method returns.
    sendChangeMessage();
    currentTabChanged(currentTabIndex, currentTabIndex >= 0 ? tabNames[currentTabIndex] : "");
  }
}

void EditorTabbedButtonBar::currentTabChanged(int, const juce::String &) {}

void EditorTabbedButtonBar::popupMenuClickOnTab(int, const juce::String &) {}

void EditorTabbedButtonBar::buttonStateChanged(juce::Button *) {}

void EditorTabbedButtonBar::refresh()
{
  // Before the bar has a size there is nothing to lay out.
  if (getWidth() == 0 || getHeight() == 0)
    return;
  for (auto *b : tabButtons)
    b->setToggleState(b->getTabIndex() == currentTabIndex, juce::dontSendNotification);
  resized();
}

void EditorTabbedButtonBar::setOrientation(Orientation o)
{
  if (o == orientation)
    return;
  orientation = o;
  for (auto *c : getChildren())
    c->resized();
  // An arrow's direction is fixed when it is built, so the old ones are dropped here and resized()
  // creates new ones that point the right way.
  incrementButton.reset();
  decrementButton.reset();
  resized();
}

int EditorTabbedButtonBar::bestLength(int index)
{
  EditorTabBarButton *b = getTabButton(index);
  return b != nullptr ? b->getBestTabLength(getDepth()) : 0;
}

// Neighbours share one gap, so the total is the gap plus each length less the gap. At depth 24 the
// gap is 9 + 8 = 17, and two tabs of 100 give 17 + 83 + 83 = 183. It also sets overlapPixels on
// each button, which hitTest needs, so calling it is more than a query.
int EditorTabbedButtonBar::getTabsTotalLength()
{
  const int depth = getDepth();
  const int gap = getTabButtonOverlap(depth) + 2 * getTabButtonSpaceAroundImage();
  if (getWidth() == 0 || getHeight() == 0 || tabButtons.isEmpty())
    return gap;
  int total = gap;
  for (auto *b : tabButtons) {
    total += b->getBestTabLength(depth) - gap;
    b->overlapPixels = gap / 2;
  }
  return total;
}

TabBarArrowButton *EditorTabbedButtonBar::createTabBarExtrasButton(bool increments, bool horizontal)
{
  // ArrowButton measures direction as a fraction of a turn: 0 points right, 0.25 down, 0.5 left
  // and 0.75 up.
  const float direction = horizontal ? (increments ? 0.0f : 0.5f) : (increments ? 0.25f : 0.75f);
  return new TabBarArrowButton(increments ? "incrTabs" : "decrTabs", direction, juce::Colours::grey,
                               owner != nullptr ? owner->getDrelListener() : nullptr);
}

void EditorTabbedButtonBar::resized()
{
  const int W = getWidth(), H = getHeight();
  const int depth = getDepth();
  const int length = orientation < 2 ? W : H;
  const int gap = getTabButtonOverlap(depth) + 2 * getTabButtonSpaceAroundImage();
  const int numTabs = tabNames.size();
  const int total = getTabsTotalLength();
  // Tabs may shrink to 90% at most. A total of 200 in a length of 190 scales by 0.95 and needs no
  // arrows; in a length of 150 it stays at 0.9, giving 180, so arrows appear.
  double scale = total <= length ? 1.0 : juce::jmax(0.9, (double)length / total);
  const bool arrows = total * scale > length && numTabs > 0;
  if (arrows) {
    for (const bool increments : {true, false}) {
      auto &button = increments ? incrementButton : decrementButton;
      // Existing arrows are kept, because this layout often runs from inside a click on one of
      // them. Replacing it would destroy the button in use and end its repeat.
      if (button == nullptr) {
        button.reset(createTabBarExtrasButton(increments, orientation < 2));
        addAndMakeVisible(button.get());
        button->addListener(this);
        button->setAlwaysOnTop(true);
        button->setTriggeredOnMouseDown(true);
      }
    }
    juce::Point<int> inc, dec;
    switch (orientation) {
    case TabsAtLeft:
      dec = {5, 5};
      inc = {5, H - 4};
      break;
    case TabsAtRight:
      inc = {W - 3, H - 4};
      dec = {W - 3, 5};
      break;
    default:
      inc = {W - 3, 5};
      dec = {5, 5};
      break;
    }
    incrementButton->setSize(10, 10);
    incrementButton->setCentrePosition(inc);
    decrementButton->setSize(10, 10);
    decrementButton->setCentrePosition(dec);
    const int U = orientation < 2 ? W - 3 : H - 4;
    // The window may be left over from a longer row, so both ends are pulled back into range. The
    // arrows condition guarantees at least one tab, which keeps the upper limit from being
    // negative.
    firstVisibleTab = juce::jlimit(0, numTabs - 1, firstVisibleTab);
    lastVisibleTab = juce::jlimit(0, numTabs - 1, lastVisibleTab);
    int accumulated = 0;
    // One end of the window stays fixed and the other is recomputed, so the tab just scrolled to
    // stays in view.
    if (anchorAtStart) {
      int last = firstVisibleTab;
      for (int i = firstVisibleTab; i < numTabs; ++i) {
        const int add = bestLength(i) - gap;
        // Fit is judged at the smallest scale, 0.9. With U = 297, an accumulated 320 counts as 288
        // and fits, while 340 counts as 306 and ends the loop. The first tab is exempt, so at
        // least one is shown even if it is too long.
        if (i != firstVisibleTab && 0.9 * (accumulated + add) > U)
          break;
        accumulated += add;
        last = i;
      }
      lastVisibleTab = last;
    } else {
      int first = lastVisibleTab;
      for (int i = lastVisibleTab; i >= 0; --i) {
        const int best = bestLength(i);
        // The same exemption applies to the tab at the fixed far end.
        if (i != lastVisibleTab && 0.9 * (accumulated + best) > U)
          break;
        accumulated += best - gap;
        first = i;
      }
      firstVisibleTab = first;
    }
    scale = accumulated > 0 ? juce::jmax(0.9, (double)U / accumulated) : 1.0;
  } else {
    incrementButton.reset();
    decrementButton.reset();
    firstVisibleTab = 0;
    lastVisibleTab = numTabs - 1;
  }

  int pos = 0;
  for (int i = 0; i < numTabs; ++i) {
    EditorTabBarButton *b = getTabButton(i);
    if (b == nullptr)
      continue;
    if (i < firstVisibleTab || i > lastVisibleTab) {
      b->setVisible(false);
      continue;
    }
    const int len = (int)(b->getBestTabLength(depth) * scale);
    if (orientation < 2)
      b->setBounds(pos, 0, len, depth);
    else
      b->setBounds(0, pos, depth, len);
    // Sending each tab to the back in turn leaves earlier tabs lying over later ones where they
    // overlap.
    b->toBack();
    b->setVisible(true);
    // The next tab starts one gap before this one's end. The gap itself isn't scaled.
    pos += len - gap;
  }
  behindFrontTab->setBounds(getLocalBounds());
  if (EditorTabBarButton *front = getTabButton(currentTabIndex)) {
    // The current tab is raised above its neighbours without taking focus, and the shading is put
    // just below it, so it darkens the back tabs only.
    front->toFront(false);
    behindFrontTab->toBehind(front);
  }
  if (addTabButton != nullptr) {
    // The add button follows the last tab, so it is hidden while later tabs are scrolled out of
    // view.
    if (arrows && lastVisibleTab < numTabs - 1) {
      addTabButton->setVisible(false);
    } else {
      const int t = depth;
      // Square side: the whole depth below 8, then 8 up to a depth of 23, then a third of the
      // depth. At depth 36 it is 12, placed at 18 - 6 = 12 to sit in the middle.
      const int side = t < 8 ? t : t < 24 ? 8 : t / 3;
      const int along = numTabs > 0 ? pos + gap / 2 + 4 : pos;
      const int across = t / 2 - side / 2;
      if (orientation < 2)
        addTabButton->setBounds(along, across, side, side);
      else
        addTabButton->setBounds(across, along, side, side);
      addTabButton->setVisible(true);
    }
  }
}

void EditorTabbedButtonBar::buttonClicked(juce::Button *button)
{
  if (button == nullptr)
    return;
  if (button == addTabButton.get()) {
    if (owner != nullptr)
      owner->appendNewTab();
    resized();
  } else if (button == incrementButton.get()) {
    // Only the end being scrolled is moved here; anchoring there makes resized() find the other.
    // If tabs 0 to 3 show, a click makes 4 the last, and the layout walks back from 4 as far as
    // there is room.
    if (lastVisibleTab < tabNames.size() - 1)
      ++lastVisibleTab;
    anchorAtStart = false;
    resized();
  } else if (button == decrementButton.get()) {
    if (firstVisibleTab > 0)
      --firstVisibleTab;
    anchorAtStart = true;
    resized();
  }
}

// Builds a trapezoid whose slanted ends are one overlap long. The wide side faces the content and
// runs 4 pixels beyond it, where the button's bounds clip it, so no outline shows between the
// front tab and its page.
void EditorTabbedButtonBar::createTabButtonShape(juce::Path &p, int width, int height, int tabIndex,
                                                 const juce::String &, juce::Button &,
                                                 Orientation o, bool, bool, bool)
{
  juce::ignoreUnused(tabIndex);
  const float w = (float)width, h = (float)height;
  const float g = (float)getTabButtonOverlap(o < 2 ? height : width);
  p.clear();
  switch (o) {
  case TabsAtBottom:
    p.startNewSubPath(0.0f, 0.0f);
    p.lineTo(g, h);
    p.lineTo(w - g, h);
    p.lineTo(w, 0.0f);
    p.lineTo(w + 4.0f, -4.0f);
    p.lineTo(-4.0f, -4.0f);
    break;
  case TabsAtLeft:
    p.startNewSubPath(w, 0.0f);
    p.lineTo(0.0f, g);
    p.lineTo(0.0f, h - g);
    p.lineTo(w, h);
    p.lineTo(w + 4.0f, h + 4.0f);
    p.lineTo(w + 4.0f, -4.0f);
    break;
  case TabsAtRight:
    p.startNewSubPath(0.0f, 0.0f);
    p.lineTo(w, g);
    p.lineTo(w, h - g);
    p.lineTo(0.0f, h);
    p.lineTo(-4.0f, h + 4.0f);
    p.lineTo(-4.0f, -4.0f);
    break;
  default:
    p.startNewSubPath(0.0f, h);
    p.lineTo(g, 0.0f);
    p.lineTo(w - g, 0.0f);
    p.lineTo(w, h);
    p.lineTo(w + 4.0f, h + 4.0f);
    p.lineTo(-4.0f, h + 4.0f);
    break;
  }
  p.closeSubPath();
  p = p.createPathWithRoundedCorners(3.0f);
}

void EditorTabbedButtonBar::drawTabButton(juce::Graphics &g, int width, int height,
                                          const juce::Colour &background, int tabIndex,
                                          const juce::String &text, juce::Button &button,
                                          Orientation o, bool isMouseOver, bool isMouseDown,
                                          bool isFrontTab)
{
  juce::Path p;
  createTabButtonShape(p, width, height, tabIndex, text, button, o, isMouseOver, isMouseDown,
                       isFrontTab);
  fillTabButtonShape(g, p, background, tabIndex, text, button, o, isMouseOver, isMouseDown,
                     isFrontTab);
  // The text box leaves out both slanted ends, along the width for horizontal bars and along the
  // height for vertical ones.
  const int overlap = getTabButtonOverlap(o < 2 ? height : width);
  if (o < 2)
    drawTabButtonText(g, overlap, 0, width - 2 * overlap, height, background, tabIndex, text,
                      button, o, isMouseOver, isMouseDown, isFrontTab);
  else
    drawTabButtonText(g, 0, overlap, width, height - 2 * overlap, background, tabIndex, text,
                      button, o, isMouseOver, isMouseDown, isFrontTab);
}

void EditorTabbedButtonBar::fillTabButtonShape(juce::Graphics &g, const juce::Path &p,
                                               const juce::Colour &colour, int,
                                               const juce::String &, juce::Button &button,
                                               Orientation, bool, bool, bool isFrontTab)
{
  g.setColour(isFrontTab ? colour : colour.withMultipliedAlpha(0.9f));
  g.fillPath(p);
  g.setColour(juce::Colours::black.withAlpha(button.isEnabled() ? 0.5f : 0.25f));
  g.strokePath(p, juce::PathStrokeType(isFrontTab ? 1.0f : 0.5f));
}

void EditorTabbedButtonBar::drawTabButtonText(juce::Graphics &g, int x, int y, int width,
                                              int height, const juce::Colour &, int tabIndex,
                                              const juce::String &text, juce::Button &button,
                                              Orientation o, bool isMouseOver, bool isMouseDown,
                                              bool)
{
  const juce::Rectangle<int> box(x, y, width, height);
  const int d = o < 2 ? height : width;
  juce::Font font = DrelUtilities::editorFont(juce::jmax(1.0f, d * 0.6f), juce::Font::plain);
  font.setUnderline(button.hasKeyboardFocus(false));
  juce::Colour colour = juce::Colours::black;
  bool hidden = false;
  if (owner != nullptr) {
    if (owner->isLayoutMixedSuperposed() && owner->isMixedSuperposedTabIndex(tabIndex)) {
      hidden = !owner->getMixedSuperposedComponentVisible();
    } else {
      const int view = owner->getViewIndexForTabIndex(tabIndex);
      colour = owner->getViewForegroundColor(view);
      hidden = !owner->isViewVisible(view);
    }
  }
  // The text of a hidden view is moved away from its normal brightness: light colours get darker,
  // others brighter.
  if (hidden)
    colour = colour.getBrightness() >= 0.8f ? colour.darker(0.6f) : colour.brighter(0.6f);
  if (!button.isEnabled())
    colour = colour.withMultipliedAlpha(0.3f);
  else if (!isMouseOver && !isMouseDown)
    colour = colour.withMultipliedAlpha(0.8f);
  g.setColour(colour);
  g.setFont(font);
  {
    // The rotation must be undone before the strike line below, which uses unrotated coordinates.
    juce::Graphics::ScopedSaveState save(g);
    juce::Rectangle<int> area(0, 0, width, height);
    // On the left the text is turned a quarter anticlockwise and starts at the bottom of the box;
    // on the right it is turned clockwise and starts at the top. In both cases width and height
    // swap for the text area.
    if (o == TabsAtLeft) {
      g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                         .translated((float)box.getX(), (float)box.getBottom()));
      area = {0, 0, height, width};
    } else if (o == TabsAtRight) {
      g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                         .translated((float)box.getRight(), (float)box.getY()));
      area = {0, 0, height, width};
    } else {
      g.addTransform(juce::AffineTransform::translation((float)box.getX(), (float)box.getY()));
    }
    // Below a depth of 24 the text gets a single line, after that one line per 12 pixels, so 36
    // allows three.
    g.drawFittedText(text.trim(), area, juce::Justification::centred, d < 24 ? 1 : d / 12);
  }
  if (!hidden)
    return;
  // Strikes out the name of a hidden view. jmax keeps the length from going negative in a very
  // small box.
  if (owner != nullptr && owner->isVertical())
    g.fillRect(box.getCentreX(), box.getY() + 1, 1, juce::jmax(0, box.getHeight() - 2));
  else
    g.fillRect(box.getX() + 1, box.getY() + box.getHeight() / 2, juce::jmax(0, box.getWidth() - 2),
               1);
}
