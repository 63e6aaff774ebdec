// EditorTabbedButtonBar: the row of tabs through which the editor container
// lets the user pick, show, hide, solo, append and remove its views. Each tab
// shows the view's name in the view's colour on the tab's own colour; arrows
// scroll a row that does not fit. Every change goes to a TabbedContainerOwner.
#ifndef KELOEDITOR_CONTAINER_EDITOR_TABBED_BUTTON_BAR_H
#define KELOEDITOR_CONTAINER_EDITOR_TABBED_BUTTON_BAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "keloeditor/base/drel_interfaces.h"

// Keeps a row of tabs as child buttons, with names, colours and buttons in separate arrays that
// share one index, and a single current index that is -1 while no tab is current. A tab button
// holds a plain pointer back to its bar and its own index, and the bar listens to button clicks.
// Drawing is split into virtual steps for shape, fill and text, so that a subclass can replace one
// without the others. The bar owns its buttons, arrows and look, while the back pointers and the
// owner pointer own nothing, so a tab button must not outlive its bar.
class EditorTabbedButtonBar;
class EditorTabBarButton;
class TabBarArrowButton;

// The cross shown on a tab while Command and Alt are held; a press removes
// the tab's view at once.
class DeleteTabButton : public juce::Component {
public:
  // The tab button owns this cross through a unique_ptr, so the plain pointer kept here stays
  // valid for the cross's whole life.
  explicit DeleteTabButton(EditorTabBarButton *tabButton);
  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseMove(const juce::MouseEvent &e) override;
  bool isHighlighted() const { return highlighted; }

private:
  EditorTabBarButton *tabButton;
  bool highlighted = false;
};

// One tab of the bar. It stores its position instead of a colour, so colour questions go back to
// the bar by index. It creates no meaning for an index by itself: the number is right just as long
// as the bar keeps it up to date.
class EditorTabBarButton : public juce::Button {
public:
  EditorTabBarButton(const juce::String &name, EditorTabbedButtonBar *bar, int index);
  ~EditorTabBarButton() override;

  virtual int getTabButtonBestWidth(int tabIndex, const juce::String &text, int depth,
                                    juce::Button &button);
  virtual int getBestTabLength(int depth);

  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  // JUCE passes coordinates local to the button, and a false result lets the click fall through to
  // whatever lies behind. That matters where neighbouring tabs overlap.
  bool hitTest(int x, int y) override;
  void resized() override;
  // This is the overload with modifiers, which juce::Button calls first; its default version
  // forwards to the plain clicked(). Overriding it here gives the tab the keys held during the
  // click.
  void clicked(const juce::ModifierKeys &mods) override;
  void paintButton(juce::Graphics &g, bool isMouseOver, bool isMouseDown) override;

  // The tab's bounds less 4 pixels on the sides not facing the content.
  juce::Rectangle<int> getActiveArea();
  void showDeleteButton(bool show);
  // Shown means being a child of this tab, not being visible. Calling setVisible on the cross
  // would therefore leave this answer unchanged; use showDeleteButton.
  bool isDeleteButtonShown() const { return deleteTabButton->getParentComponent() == this; }
  DeleteTabButton *getDeleteTabButton() const { return deleteTabButton.get(); }
  EditorTabbedButtonBar *getBar() const { return bar; }
  int getTabIndex() const { return tabIndex; }
  // Changes this button's number and nothing else. After an insertion or removal the later tabs
  // need new numbers too: when tab 1 of four goes, the old tabs 2 and 3 must become 1 and 2.
  void setTabIndex(int i) { tabIndex = i; }
  int overlapPixels = 0;

private:
  void followModifiers(const juce::MouseEvent &e);

  EditorTabbedButtonBar *bar;
  int tabIndex;
  // Owned for the life of the tab, also while it is not a child. JUCE parents do not own their
  // children, so detaching the cross does not delete it.
  std::unique_ptr<DeleteTabButton> deleteTabButton;
};

// The scroll arrows of a tab row that does not fit; a held arrow repeats.
class TabBarArrowButton : public juce::ArrowButton {
public:
  class ScrollButtonTimer : public juce::Timer {
  public:
    explicit ScrollButtonTimer(TabBarArrowButton *b) : button(b) {}
    // JUCE runs timer callbacks on the message thread, so this may touch components directly. The
    // button owns the timer, which keeps the pointer valid here.
    void timerCallback() override { button->scrollButtonTimerCallback(); }

  private:
    TabBarArrowButton *button;
  };

  TabBarArrowButton(const juce::String &name, float direction, juce::Colour colour,
                    DrelEditorListener *listener);
  ~TabBarArrowButton() override;

  // Declaring this overload would hide the one taking ModifierKeys, so the using declaration below
  // brings that one back into scope.
  void clicked() override;
  using juce::ArrowButton::clicked;
  // The host's mouse went down (true) or up (false) on the button.
  void setMousePressed(bool pressed);
  void scrollButtonTimerCallback();

  int getRepeatInterval() const { return repeatInterval; }
  // The null test comes first because the timer does not exist until it is first needed; a timer
  // that exists but is stopped also counts as not repeating.
  bool isRepeating() const { return repeatTimer != nullptr && repeatTimer->isTimerRunning(); }
  // The interval of the running timer, or 0 when it is stopped or absent. It can differ from
  // getRepeatInterval, which returns the stored setting whether or not a timer runs: at rest the
  // two start as 0 and 150.
  int getTimerPeriod() const { return isRepeating() ? repeatTimer->getTimerInterval() : 0; }
  bool isMousePressed() const { return mousePressed; }

private:
  void step();
  void ensureTimer();

  std::unique_ptr<ScrollButtonTimer> repeatTimer;
  // In milliseconds, the unit of juce::Timer; 150 amounts to between six and seven steps a second.
  int repeatInterval = 150;
  DrelEditorListener *listener;
  bool mousePressed = false;
};

class TabAreaBehindFrontButtonComponent : public juce::Component {
public:
  explicit TabAreaBehindFrontButtonComponent(EditorTabbedButtonBar *bar);
  void paint(juce::Graphics &g) override;
  void enablementChanged() override { repaint(); }

private:
  EditorTabbedButtonBar *bar;
};

// Overrides just the font and the text of text buttons; the button background and the rest come
// from LookAndFeel_V4. It is also the base of the index chooser's look.
class AddButtonLookandFeel : public juce::LookAndFeel_V4 {
public:
  juce::Font getTextButtonFont(juce::TextButton &button, int buttonHeight) override;
  void drawButtonText(juce::Graphics &g, juce::TextButton &button, bool isMouseOver,
                      bool isButtonDown) override;
};

// The "+" button of the tab bar and of the index chooser: a visible child of
// the parent, always on top, triggered on mouse down, told to the listener.
std::unique_ptr<juce::TextButton> createAddButton(juce::LookAndFeel &lookAndFeel,
                                                  juce::Button::Listener *listener,
                                                  juce::Component &parent);

class EditorTabbedButtonBar : public juce::Component,
                              public juce::ChangeBroadcaster,
                              public juce::Button::Listener {
public:
  // The numeric order matters: getDepth takes values below 2 as horizontal rows and the others as
  // vertical ones. A new value must respect that split.
  enum Orientation { TabsAtTop = 0, TabsAtBottom = 1, TabsAtLeft = 2, TabsAtRight = 3 };

  EditorTabbedButtonBar(TabbedContainerOwner *owner, Orientation orientation);
  ~EditorTabbedButtonBar() override;

  virtual int getTabButtonOverlap(int depth);
  virtual int getTabButtonSpaceAroundImage();
  virtual void createTabButtonShape(juce::Path &p, int width, int height, int tabIndex,
                                    const juce::String &text, juce::Button &button,
                                    Orientation orientation, bool isMouseOver, bool isMouseDown,
                                    bool isFrontTab);
  virtual void drawTabButton(juce::Graphics &g, int width, int height,
                             const juce::Colour &background, int tabIndex, const juce::String &text,
                             juce::Button &button, Orientation orientation, bool isMouseOver,
                             bool isMouseDown, bool isFrontTab);
  virtual void fillTabButtonShape(juce::Graphics &g, const juce::Path &p,
                                  const juce::Colour &colour, int tabIndex,
                                  const juce::String &text, juce::Button &button,
                                  Orientation orientation, bool isMouseOver, bool isMouseDown,
                                  bool isFrontTab);
  virtual void drawTabButtonText(juce::Graphics &g, int x, int y, int width, int height,
                                 const juce::Colour &colour, int tabIndex, const juce::String &text,
                                 juce::Button &button, Orientation orientation, bool isMouseOver,
                                 bool isMouseDown, bool isFrontTab);
  // A hook for subclasses, as are popupMenuClickOnTab and createTabButton; EditorTabCompButtonBar
  // overrides the three. Calls made from this class's constructor would not reach those overrides.
  virtual void currentTabChanged(int index, const juce::String &name);
  virtual void popupMenuClickOnTab(int index, const juce::String &name);
  void buttonClicked(juce::Button *button) override;
  void buttonStateChanged(juce::Button *button) override;
  virtual EditorTabBarButton *createTabButton(const juce::String &name, int index);
  void resized() override;

  void addTab(const juce::String &name, const juce::Colour &colour, int insertIndex,
              bool sendChange);
  void removeTab(int index, bool sendChange);
  void setTabName(int index, const juce::String &name);
  void setTabBackgroundColour(int index, const juce::Colour &colour);
  juce::Colour getTabBackgroundColour(int index);
  // Counts the names, so the name array must grow and shrink together with the colours and the
  // buttons.
  int getNumTabs() const { return tabNames.size(); }
  int getCurrentTabIndex() const { return currentTabIndex; }
  // With no current tab the index is -1, and juce::StringArray answers an index out of range with
  // an empty string, so this needs no check of its own.
  juce::String getCurrentTabName() const { return tabNames[currentTabIndex]; }
  juce::StringArray getTabNames() const { return tabNames; }
  void setCurrentTabIndex(int index, bool sendChange);
  void refresh();
  void setOrientation(Orientation o);
  Orientation getOrientation() const { return orientation; }
  int getTabsTotalLength();
  TabBarArrowButton *createTabBarExtrasButton(bool increments, bool horizontal);

  // The array keeps ownership of the button; callers must not delete it or hold it past the
  // removal of the tab.
  EditorTabBarButton *getTabButton(int index) const;
  TabbedContainerOwner *getOwner() const { return owner; }
  juce::TextButton *getAddTabButton() const { return addTabButton.get(); }
  TabBarArrowButton *getIncrementButton() const { return incrementButton.get(); }
  TabBarArrowButton *getDecrementButton() const { return decrementButton.get(); }
  int getFirstVisibleTab() const { return firstVisibleTab; }
  int getLastVisibleTab() const { return lastVisibleTab; }
  bool isAnchoredAtStart() const { return anchorAtStart; }
  // The size across the row: a bar of 600 by 30 at the top has depth 30, and so has one of 30 by
  // 400 at the left.
  int getDepth() const { return orientation < 2 ? getHeight() : getWidth(); }

private:
  int bestLength(int index);

  Orientation orientation;
  juce::StringArray tabNames;
  juce::Array<juce::Colour> tabColours;
  int currentTabIndex = -1;
  std::unique_ptr<TabAreaBehindFrontButtonComponent> behindFrontTab;
  // Declared before addTabButton so that it is destroyed after it. JUCE components refer to a
  // look-and-feel without owning it, and it must outlast them.
  AddButtonLookandFeel addButtonLookAndFeel;
  std::unique_ptr<juce::TextButton> addTabButton;
  // Null until an arrow is made, so users of the two getters must test for null.
  std::unique_ptr<TabBarArrowButton> incrementButton, decrementButton;
  // An inclusive range. The starting values 0 and -1 describe an empty one, since -1 - 0 + 1 gives
  // 0 tabs.
  int firstVisibleTab = 0, lastVisibleTab = -1;
  bool anchorAtStart = true;
  TabbedContainerOwner *owner;
  // Deletes its buttons when they are removed or the bar goes. As the last member it is destroyed
  // first, while the other members still exist.
  juce::OwnedArray<EditorTabBarButton> tabButtons;
};

#endif
