// IndexChooser: a thin strip along one side of the container's views with
// one tab per index (buffer) of the shown data. It marks the current index,
// picks another with the mouse or the arrow keys, scrolls tabs that do not
// fit, appends an index with "+", deletes one with the cross shown while
// Command and Alt are held, and toggles the buffers summary and info views.
// It reads the indices from an IndexChooserListener; without one it has no
// indices.
#ifndef KELOEDITOR_CONTAINER_INDEX_CHOOSER_H
#define KELOEDITOR_CONTAINER_INDEX_CHOOSER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/base/drel_types.h"
#include "keloeditor/container/drel_component.h"
#include "keloeditor/container/editor_chrome_owner.h"
#include "keloeditor/container/editor_tabbed_button_bar.h"
#include "keloeditor/interface/ikelo_tables.h"

class IndexChooser;

class IndexChooserListener {
public:
  virtual ~IndexChooserListener() = default;
  virtual void currentIndexChanged(int index) = 0;
  virtual void indexCommandClicked(int index) = 0;
  virtual void indexAltClicked(int index) = 0;
  virtual int getNumIndexes() = 0;
  virtual void deleteIndex(int index) = 0;
  // A component that is a DrelContainer, shown for a non-zero shape.
  virtual juce::Component *createChooserComponent() = 0;
  virtual juce::String getIndexName(int index) = 0;
  virtual int getCurrentIndex() = 0;
  virtual bool isVertical() = 0;
  virtual void chooserLayoutChanged() = 0;
  virtual void getBuffersSummaryData(void **object, void **data,
                                     _drelGuiInterfaceBuffersSummary **table) = 0;
  virtual void getBuffersInfoData(void **object, void **data,
                                  _drelGuiInterfaceBuffersInfo **table) = 0;
  virtual bool isIndexEnabled(int index) = 0;
};

class DeleteIndexButton : public juce::Component {
public:
  explicit DeleteIndexButton(IndexChooser *chooser);
  void paint(juce::Graphics &g) override;
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  bool isHighlighted() const { return highlighted; }

private:
  IndexChooser *chooser;
  bool highlighted = false;
};

// The tab bar's "+" look, with a font of the button's whole height.
class AddIndexButtonLookandFeel : public AddButtonLookandFeel {
public:
  juce::Font getTextButtonFont(juce::TextButton &button, int buttonHeight) override;
};

class IndexChooser : public DrelComponent,
                     public EditorContainerListener,
                     public juce::Button::Listener {
public:
  // Makers of the buffers summary and info views, set by the code that
  // provides them; without one the view is not shown.
  using ViewFactory = juce::Component *(*)(void *object, void *data, void *table,
                                           DrelContainer *container, DrelEditorListener *listener);
  static ViewFactory summaryViewFactory;
  static ViewFactory infoViewFactory;

  IndexChooser(EditorChromeOwner *container, IndexChooserListener *listener);
  ~IndexChooser() override;

  void setPosition(DrelTypes::position_type position);
  // The strip's thickness, which sets the label font.
  void setSize(int size);
  using juce::Component::setSize;
  void setShape(DrelTypes::indexchooser_shape shape);
  void setIndexChooserForegroundColor(juce::Colour c);
  void setIndexChooserBackgroundColor(juce::Colour c);
  void setBuffersSummaryVisible(bool visible);
  void setBuffersInfoVisible(bool visible);
  // The views, made on first use; the chooser owns them.
  juce::Component *getBuffersSummary();
  juce::Component *getBuffersInfo();
  void refresh();

  void containerChanged(bool force) override;
  void containerNoRepaint(bool noRepaint) override;
  void buttonClicked(juce::Button *b) override;
  void buttonStateChanged(juce::Button *) override {}

  void incrementCurrentIndex();
  void decrementCurrentIndex();
  void selectFirstIndex();
  void selectLastIndex();
  void makeSelectedIndexVisible();
  int getClickedIndex(int x, int y);
  int getButtonsLength();
  bool clickOnSummaryButton(int x, int y, bool act);
  bool clickOnInfoButton(int x, int y, bool act);
  void initChooser();

  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g) override;
  bool keyPressed(const juce::KeyPress &key) override;
  void resized() override;

  // The delete cross over index j (shown by the mouse with Command and Alt).
  void showDeleteButton(int index);
  void hideDeleteButton();
  void deleteButtonPressed(juce::Point<int> at);

  int getNumIndexes() const { return numIndexes; }
  int getCurrentIndex() const { return currentIndex; }
  bool isOverflowing() const { return overflow; }
  int getScrollOffset() const { return scrollOffset; }
  DrelTypes::position_type getChooserPosition() const { return position; }
  juce::Colour getBackgroundColour() const { return backgroundColour; }
  juce::Colour getTextColour() const { return textColour; }
  juce::Colour getHighlightColour() const { return highlightColour; }
  juce::Colour getFrameColour() const { return frameColour; }
  juce::Rectangle<int> getSummaryButtonBounds() const { return summaryButtonBounds; }
  juce::Rectangle<int> getInfoButtonBounds() const { return infoButtonBounds; }
  juce::Rectangle<int> getAddButtonBounds() const { return addButtonBounds; }
  juce::Rectangle<int> getDeleteButtonBounds() const { return deleteButtonBounds; }
  juce::TextButton *getAddIndexButton() const { return addIndexButton.get(); }
  DeleteIndexButton *getDeleteIndexButton() const { return deleteIndexButton.get(); }
  bool isDeleteButtonShown() const { return deleteButtonShown; }
  int getDeleteIndex() const { return deleteIndex; }
  bool isSummaryVisible() const { return summaryVisible; }
  bool isInfoVisible() const { return infoVisible; }
  const juce::Image &getOffscreen() const { return backgroundOffscreen; }
  juce::Font getChooserFont() const { return font; }
  IndexChooserListener *getChooserListener() const { return listener; }
  // The text of index i's tab: its name, or its 1-based number.
  juce::String getLabel(int index);

  bool deletePressed = false;

private:
  bool horizontalStrip() const;
  bool rightToLeft() const;
  int stripLength() const;
  int stripThickness() const;
  int k() const { return (int)(font.getHeight() * 2.0f / 3.0f); }
  int labelWidth(int index);
  void layoutButtons();
  void computeOverflow();
  void initAddIndexButton();
  void initDeleteIndexButton(int index);
  void initBackgroundOffscreen();
  void paintChooser(juce::Graphics &g);
  void paintTabs(juce::Graphics &g);
  void paintButtons(juce::Graphics &g);
  void indexMoved();
  void touchSummary();
  void redrawAndRepaint();

  EditorChromeOwner *container;
  std::unique_ptr<juce::Component> summaryEditor, infoEditor;
  juce::Colour backgroundColour{juce::Colours::white};
  juce::Colour textColour{juce::Colours::black};
  juce::Colour highlightColour{juce::Colours::lightgrey};
  juce::Colour frameColour{juce::Colours::white.darker(0.3f)};
  IndexChooserListener *listener;
  juce::Font font;
  int numIndexes = 0;
  int currentIndex = -1;
  juce::Image backgroundOffscreen;
  DrelTypes::position_type position = DrelTypes::position_top;
  bool vertical = false;
  bool overflow = false;
  juce::Rectangle<int> summaryButtonBounds, infoButtonBounds, addButtonBounds, deleteButtonBounds;
  int deleteIndex = -1;
  bool summaryVisible = false, infoVisible = false;
  DrelTypes::indexchooser_shape shape = DrelTypes::indexchooser_tabs;
  bool dragging = false, dragged = false;
  int scrollOffset = 0, dragStartOffset = 0;
  bool changed = false;
  bool noRepaint = false;
  std::unique_ptr<juce::Component> shapeComponent;
  AddIndexButtonLookandFeel addButtonLookAndFeel;
  std::unique_ptr<juce::TextButton> addIndexButton;
  std::unique_ptr<DeleteIndexButton> deleteIndexButton;
  bool deleteButtonShown = false;
};

IndexChooser *createIndexChooser(EditorChromeOwner *container, IndexChooserListener *listener);

#endif
