// A tab of the tab bar, its delete cross and the scroll arrows.
#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/container/editor_tabbed_button_bar.h"

using DrelUtilities::Modifiers;

namespace {
// Both modifiers must be held together to reveal the delete cross. Held singly they mean something
// else in EditorTabBarButton::clicked, where command toggles a view and alt solos it.
bool commandAndAlt(const juce::ModifierKeys &m)
{
  return Modifiers::isCommandDown(m) && Modifiers::isAltDown(m);
}
} // namespace

DeleteTabButton::DeleteTabButton(EditorTabBarButton *t) : tabButton(t)
{
  setAlwaysOnTop(true);
}

// Draws two diagonals inset by 2 pixels over a backing that is filled only while highlighted. The
// backing colour is derived from the tab's own colour, dimmed the same 0.9 as a back tab, so it
// contrasts with what lies beneath.
void DeleteTabButton::paint(juce::Graphics &g)
{
  EditorTabbedButtonBar *bar = tabButton->getBar();
  juce::Colour base = bar->getTabBackgroundColour(tabButton->getTabIndex());
  if (bar->getCurrentTabIndex() != tabButton->getTabIndex())
    base = base.withMultipliedAlpha(0.9f);
  g.fillAll(highlighted ? base.contrasting(0.3f).withAlpha(0.6f)
                        : juce::Colours::white.withAlpha(0.0f));
  const float W = (float)getWidth(), H = (float)getHeight();
  g.setColour(juce::Colours::black);
  g.drawLine(2.0f, 2.0f, W - 2.0f, H - 2.0f, 1.5f);
  g.drawLine(2.0f, H - 2.0f, W - 2.0f, 2.0f, 1.5f);
}

// The index is read at click time because the bar renumbers its buttons whenever tabs are added or
// removed. Once the bar removes this tab it deletes tabButton, which owns this cross, so no member
// may be used after removeTab.
void DeleteTabButton::mouseDown(const juce::MouseEvent &)
{
  if (TabbedContainerOwner *owner = tabButton->getBar()->getOwner())
    owner->removeTab(tabButton->getTabIndex());
}

void DeleteTabButton::mouseEnter(const juce::MouseEvent &)
{
  highlighted = true;
  repaint();
}

void DeleteTabButton::mouseExit(const juce::MouseEvent &)
{
  highlighted = false;
  repaint();
}

// While the pointer is over the cross, moves arrive here and not at the tab, so the cross must
// check the keys itself and ask the tab to hide it once they are released.
void DeleteTabButton::mouseMove(const juce::MouseEvent &e)
{
  highlighted = true;
  if (!commandAndAlt(e.mods))
    tabButton->showDeleteButton(false);
}

EditorTabBarButton::EditorTabBarButton(const juce::String &name, EditorTabbedButtonBar *b,
                                       int index)
    : juce::Button(name),
      bar(b),
      tabIndex(index),
      deleteTabButton(std::make_unique<DeleteTabButton>(this))
{
  setWantsKeyboardFocus(false);
}

EditorTabBarButton::~EditorTabBarButton()
{
  if (deleteTabButton->getParentComponent() == this)
    removeChildComponent(deleteTabButton.get());
}

// Measures the trimmed text at 60% of the depth and adds one slanted end on each side. At depth 24
// the overlap is 24 / 3 + 1 = 9, so a text 50 pixels wide gives 68.
int EditorTabBarButton::getTabButtonBestWidth(int, const juce::String &text, int depth,
                                              juce::Button &)
{
  const juce::Font font = DrelUtilities::editorFont(depth * 0.6f, juce::Font::plain);
  return font.getStringWidth(text.trim()) + 2 * bar->getTabButtonOverlap(depth);
}

// Clamps the measured width to between 2 and 7 times the depth, so at depth 24 a tab is 48 to 168
// pixels long however short or long its name is.
int EditorTabBarButton::getBestTabLength(int depth)
{
  return juce::jlimit(2 * depth, 7 * depth,
                      getTabButtonBestWidth(tabIndex, getButtonText(), depth, *this));
}

void EditorTabBarButton::showDeleteButton(bool show)
{
  // This is called on every mouse move over the tab, so the early return avoids adding the child
  // and laying it out again when nothing changed.
  if (show == isDeleteButtonShown())
    return;
  if (show)
    addAndMakeVisible(deleteTabButton.get());
  else
    removeChildComponent(deleteTabButton.get());
  resized();
}

void EditorTabBarButton::followModifiers(const juce::MouseEvent &e)
{
  showDeleteButton(commandAndAlt(e.mods));
}

void EditorTabBarButton::mouseMove(const juce::MouseEvent &e)
{
  followModifiers(e);
  juce::Button::mouseMove(e);
}

// Entering can only show the cross. Hiding it is left to followModifiers on the next move and to
// mouseExit.
void EditorTabBarButton::mouseEnter(const juce::MouseEvent &e)
{
  if (commandAndAlt(e.mods))
    showDeleteButton(true);
  juce::Button::mouseEnter(e);
}

void EditorTabBarButton::mouseExit(const juce::MouseEvent &e)
{
  showDeleteButton(false);
  juce::Button::mouseExit(e);
}

// The part of the button that holds the tab shape: a 4 pixel margin on each side except the one
// facing the content, where the tab must touch the edge. With tabs at the top, a 100 x 24 button
// gives x 4, y 4, width 92, height 20.
juce::Rectangle<int> EditorTabBarButton::getActiveArea()
{
  juce::Rectangle<int> r = getLocalBounds();
  const int o = bar->getOrientation();
  const int left = o == EditorTabbedButtonBar::TabsAtRight ? 0 : 4;
  const int right = o == EditorTabbedButtonBar::TabsAtLeft ? 0 : 4;
  const int top = o == EditorTabbedButtonBar::TabsAtBottom ? 0 : 4;
  const int bottom = o == EditorTabbedButtonBar::TabsAtTop ? 0 : 4;
  r.removeFromLeft(left);
  r.removeFromRight(right);
  r.removeFromTop(top);
  r.removeFromBottom(bottom);
  return r;
}

// Neighbouring buttons overlap, so the bounding box alone would steal clicks from the next tab.
// The straight middle is accepted by a cheap range check, and points near the slanted ends are
// tested against the real outline.
bool EditorTabBarButton::hitTest(int x, int y)
{
  const juce::Rectangle<int> area = getActiveArea();
  const int W = getWidth(), H = getHeight();
  const int left = area.getX(), right = W - area.getRight();
  const int top = area.getY(), bottom = H - area.getBottom();
  if (bar->getOrientation() < 2) {
    // overlapPixels is set by the bar in getTabsTotalLength to half the gap. For a 100 pixel wide
    // top tab with 4 pixel margins and an overlap of 8, x from 12 to 87 is accepted here.
    if (x >= left + overlapPixels && x < W - right - overlapPixels && y < H)
      return true;
  } else if (x < W && y >= top + overlapPixels && y < H - bottom - overlapPixels) {
    return true;
  }
  juce::Path p;
  bar->createTabButtonShape(p, area.getWidth(), area.getHeight(), tabIndex, getButtonText(), *this,
                            bar->getOrientation(), false, false, getToggleState());
  // The outline is built from (0, 0) of the active area, so the point has to be shifted by the
  // area's origin first.
  return p.contains((float)(x - area.getX()), (float)(y - area.getY()));
}

void EditorTabBarButton::resized()
{
  const int w = getWidth(), h = getHeight();
  const int o = bar->getOrientation();
  TabbedContainerOwner *owner = bar->getOwner();
  const bool vertical = owner != nullptr && owner->isVertical();
  if (o == EditorTabbedButtonBar::TabsAtRight && vertical)
    deleteTabButton->setBounds(w / 8 - 1, h / 2 - w / 4 - 1, w / 2 + 2, w / 2 + 2);
  else if (o != EditorTabbedButtonBar::TabsAtTop && !vertical)
    deleteTabButton->setBounds(w / 4 + w / 8 - 1, h / 2 - w / 4 - 1, w / 2 + 2, w / 2 + 2);
  else
    deleteTabButton->setBounds(w / 2 - h / 4 - 1, h / 4 + h / 8 - 1, h / 2 + 2, h / 2 + 2);
}

// The popup test comes first, so it wins over the other modifiers. Without an owner there are no
// views to toggle, and any other click just selects the tab. Command is tested before alt, so
// holding both toggles visibility and does not solo.
void EditorTabBarButton::clicked(const juce::ModifierKeys &mods)
{
  TabbedContainerOwner *owner = bar->getOwner();
  if (Modifiers::isPopupMenu(mods)) {
    bar->popupMenuClickOnTab(tabIndex, getButtonText());
    return;
  }
  if (owner == nullptr) {
    bar->setCurrentTabIndex(tabIndex, true);
    return;
  }
  const bool command = Modifiers::isCommandDown(mods), alt = Modifiers::isAltDown(mods);
  if (command) {
    // The mixed superposed tab stands for a component and not for a single view, so it has its own
    // visibility flag and sends no view atoms.
    if (owner->isLayoutMixedSuperposed() && owner->isMixedSuperposedTabIndex(tabIndex)) {
      owner->setMixedSuperposedComponentVisible(!owner->getMixedSuperposedComponentVisible());
      repaint();
      return;
    }
    const int view = owner->getViewIndexForTabIndex(tabIndex);
    // The new state is worked out once, before the change, so that the view and the atoms sent
    // below report the same value.
    const bool visible = !owner->isViewVisible(view);
    owner->setViewVisible(view, visible);
    EditorAtom atoms[2];
    atoms[0].kind = 2;
    atoms[0].text = "visible";
    atoms[1].kind = 1;
    atoms[1].intValue = visible ? 1 : 0;
    // Both number fields are filled, so a reader of either one gets the same 1 or 0.
    atoms[1].value = atoms[1].intValue;
    owner->outputViewAtoms(view, 2, atoms);
    repaint();
  } else if (alt) {
    const int view = owner->getViewIndexForTabIndex(tabIndex);
    owner->setSoloView(view);
    EditorAtom atoms[2];
    atoms[0].kind = 2;
    atoms[0].text = "visible";
    atoms[1].kind = 2;
    atoms[1].text = "solo";
    owner->outputViewAtoms(view, 2, atoms);
    // Soloing can change how other tabs draw their text, since drawTabButtonText asks for each
    // view's visibility, so the whole bar is repainted and not just this tab.
    bar->repaint();
  } else {
    bar->setCurrentTabIndex(tabIndex, true);
  }
}

// Moves the origin to the active area so that the bar can draw from (0, 0). hitTest uses the same
// area and shape, which keeps the drawn tab and the clickable tab alike.
void EditorTabBarButton::paintButton(juce::Graphics &g, bool isMouseOver, bool isMouseDown)
{
  const juce::Rectangle<int> area = getActiveArea();
  g.setOrigin(area.getPosition());
  bar->drawTabButton(g, area.getWidth(), area.getHeight(), bar->getTabBackgroundColour(tabIndex),
                     tabIndex, getButtonText(), *this, bar->getOrientation(), isMouseOver,
                     isMouseDown, getToggleState());
}

TabBarArrowButton::TabBarArrowButton(const juce::String &name, float direction, juce::Colour colour,
                                     DrelEditorListener *l)
    : juce::ArrowButton(name, direction, colour),
      listener(l)
{}

TabBarArrowButton::~TabBarArrowButton()
{
  if (repeatTimer != nullptr)
    repeatTimer->stopTimer();
}

// The timer is created on first use. Callers that touch repeatTimer call this first, so they need
// no null check of their own.
void TabBarArrowButton::ensureTimer()
{
  if (repeatTimer == nullptr)
    repeatTimer = std::make_unique<ScrollButtonTimer>(this);
}

void TabBarArrowButton::clicked()
{
  if (listener != nullptr)
    listener->doAction("refresh");
  repeatInterval = 150;
  ensureTimer();
  // The first repeat waits 500 ms, so a short click scrolls only once. A timer that is already
  // running keeps its schedule.
  if (!repeatTimer->isTimerRunning())
    repeatTimer->startTimer(500);
}

// Calls the bar's handler directly and avoids clicked(), which would set repeatInterval back to
// 150 and undo the speeding up.
void TabBarArrowButton::step()
{
  if (listener != nullptr)
    listener->doAction("refresh");
  if (auto *bar = findParentComponentOfClass<EditorTabbedButtonBar>())
    bar->buttonClicked(this);
}

// Each repeat shortens the next wait by 10 ms down to 20. After the initial 500 ms the waits are
// 140, 130, 120 and so on, reaching 20 on the thirteenth repeat and staying there.
void TabBarArrowButton::scrollButtonTimerCallback()
{
  ensureTimer();
  repeatTimer->stopTimer();
  // The repeat steps the row again without restarting the repeat cycle.
  const juce::Component::SafePointer<TabBarArrowButton> self(this);
  // The step ends in the bar's resized(), which deletes both arrows when the tabs fit again. The
  // SafePointer turns null in that case, and no member may be touched afterwards.
  step();
  if (self == nullptr)
    return;
  if (repeatInterval > 20)
    repeatInterval -= 10;
  repeatTimer->startTimer(repeatInterval);
}

// A press acts at once and starts the repeat cycle through clicked(); a release stops it. The same
// deletion risk as in the timer callback applies between the two calls of a press.
void TabBarArrowButton::setMousePressed(bool pressed)
{
  mousePressed = pressed;
  if (pressed) {
    const juce::Component::SafePointer<TabBarArrowButton> self(this);
    clicked(juce::ModifierKeys::currentModifiers);
    if (self != nullptr)
      if (auto *bar = findParentComponentOfClass<EditorTabbedButtonBar>())
        bar->buttonClicked(this);
    return;
  }
  ensureTimer();
  repeatTimer->stopTimer();
}

TabAreaBehindFrontButtonComponent::TabAreaBehindFrontButtonComponent(EditorTabbedButtonBar *b)
    : bar(b)
{
  // The bar stretches this component over its full area, above the back tabs. If it took mouse
  // clicks, those tabs could not be selected.
  setInterceptsMouseClicks(false, false);
}

// Shades the fifth of the bar next to the content, fading away from it, so the front tab, which
// lies above this component, seems to stand out. With tabs at the top and H = 20, the shade runs
// from y = 20 up to nothing at y = 16. The band extends 2 pixels past the edge so that no unshaded
// seam is left there.
void TabAreaBehindFrontButtonComponent::paint(juce::Graphics &g)
{
  const float W = (float)getWidth(), H = (float)getHeight();
  const juce::Colour shade = juce::Colours::black.withAlpha(isEnabled() ? 0.3f : 0.15f);
  const juce::Colour clear = juce::Colours::transparentBlack;
  juce::Rectangle<float> band;
  juce::ColourGradient gradient;
  switch (bar->getOrientation()) {
  case EditorTabbedButtonBar::TabsAtTop:
    gradient = juce::ColourGradient(shade, 0.0f, H, clear, 0.0f, H * 0.8f, false);
    band = {0.0f, H * 0.8f, W, H * 0.2f + 2.0f};
    break;
  case EditorTabbedButtonBar::TabsAtBottom:
    gradient = juce::ColourGradient(shade, 0.0f, 0.0f, clear, 0.0f, H * 0.2f, false);
    band = {0.0f, -2.0f, W, H * 0.2f + 2.0f};
    break;
  case EditorTabbedButtonBar::TabsAtLeft:
    gradient = juce::ColourGradient(shade, W, 0.0f, clear, W * 0.8f, 0.0f, false);
    band = {W * 0.8f, 0.0f, W * 0.2f + 2.0f, H};
    break;
  default:
    gradient = juce::ColourGradient(shade, 0.0f, 0.0f, clear, W * 0.2f, 0.0f, false);
    band = {-2.0f, 0.0f, W * 0.2f + 2.0f, H};
    break;
  }
  g.setGradientFill(gradient);
  g.fillRect(band);
  // A half transparent line, one pixel thick, marks the border to the content on the same side as
  // the shade.
  g.setColour(juce::Colour((juce::uint8)0, (juce::uint8)0, (juce::uint8)0, (juce::uint8)128));
  const int w = getWidth(), h = getHeight();
  switch (bar->getOrientation()) {
  case EditorTabbedButtonBar::TabsAtTop:
    g.fillRect(0, h - 1, w, 1);
    break;
  case EditorTabbedButtonBar::TabsAtBottom:
    g.fillRect(0, 0, w, 1);
    break;
  case EditorTabbedButtonBar::TabsAtLeft:
    g.fillRect(w - 1, 0, 1, h);
    break;
  default:
    g.fillRect(0, 0, 1, h);
    break;
  }
}

juce::Font AddButtonLookandFeel::getTextButtonFont(juce::TextButton &, int buttonHeight)
{
  return DrelUtilities::editorFont((float)juce::jmin(16, buttonHeight), juce::Font::plain);
}

void AddButtonLookandFeel::drawButtonText(juce::Graphics &g, juce::TextButton &button,
                                          bool isMouseOver, bool)
{
  if (button.getWidth() <= 0)
    return;
  // The glyph is sized to the full button height, at least 1 so that the font height stays
  // positive.
  g.setFont(DrelUtilities::editorFont((float)juce::jmax(1, button.getHeight()), juce::Font::plain));
  const bool on = button.getToggleState() || isMouseOver;
  g.setColour(
      button.findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
  g.drawFittedText(button.getButtonText(), 0, -1, button.getWidth(), button.getHeight(),
                   juce::Justification::centred, 1, 0.5f);
}

// The caller owns the returned button; the parent only shows it. The look and feel is held by
// reference, so it must outlive the button or be cleared first, as the bar's destructor does.
std::unique_ptr<juce::TextButton> createAddButton(juce::LookAndFeel &lookAndFeel,
                                                  juce::Button::Listener *listener,
                                                  juce::Component &parent)
{
  auto button = std::make_unique<juce::TextButton>("+", "new track");
  button->setLookAndFeel(&lookAndFeel);
  button->setColour(juce::TextButton::buttonColourId, juce::Colours::lightgrey.withAlpha(0.4f));
  button->setColour(juce::TextButton::buttonOnColourId, juce::Colours::grey);
  button->setColour(juce::TextButton::textColourOffId, juce::Colours::darkgrey);
  button->setColour(juce::TextButton::textColourOnId, juce::Colours::black);
  button->setTooltip("new track");
  parent.addAndMakeVisible(button.get());
  button->addListener(listener);
  button->setAlwaysOnTop(true);
  button->setTriggeredOnMouseDown(true);
  return button;
}
