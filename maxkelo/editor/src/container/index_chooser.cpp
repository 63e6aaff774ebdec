// The index chooser: indices, layout of its buttons, scrolling, keys and
// mouse.
#include "keloeditor/container/index_chooser.h"

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/drel_utilities.h"

using DrelUtilities::Modifiers;

// Both factories start as null, and until one is set getBuffersSummary or getBuffersInfo creates
// no view of its kind and returns whatever it already holds, which may be null.
IndexChooser::ViewFactory IndexChooser::summaryViewFactory = nullptr;
IndexChooser::ViewFactory IndexChooser::infoViewFactory = nullptr;

namespace {
// Holding both modifiers brings up the delete cross. mouseUp ignores a click on a tab with both
// held, so the gesture doesn't also select the tab.
bool commandAndAlt(const juce::ModifierKeys &m)
{
  return Modifiers::isCommandDown(m) && Modifiers::isAltDown(m);
}
} // namespace

IndexChooser *createIndexChooser(EditorChromeOwner *container, IndexChooserListener *listener)
{
  return new IndexChooser(container, listener);
}

DeleteIndexButton::DeleteIndexButton(IndexChooser *c) : chooser(c) {}

void DeleteIndexButton::paint(juce::Graphics &g)
{
  g.fillAll(chooser->getBackgroundColour().contrasting(0.3f).withAlpha(highlighted ? 0.9f : 0.5f));
  const float W = (float)getWidth(), H = (float)getHeight();
  g.setColour(juce::Colours::black);
  g.drawLine(2.0f, 2.0f, W - 2.0f, H - 2.0f, 1.5f);
  g.drawLine(2.0f, H - 2.0f, W - 2.0f, 2.0f, 1.5f);
}

void DeleteIndexButton::mouseEnter(const juce::MouseEvent &)
{
  highlighted = true;
  repaint();
}

// JUCE sends the release to the component that took the press, so after a press on the cross the
// chooser's own mouseUp doesn't run. deletePressed has to be cleared here, or the next ordinary
// click on a tab would be ignored.
void DeleteIndexButton::mouseUp(const juce::MouseEvent &)
{
  highlighted = false;
  chooser->deletePressed = false;
  repaint();
}

void DeleteIndexButton::mouseMove(const juce::MouseEvent &e)
{
  highlighted = true;
  // Letting go of either modifier withdraws the cross at the next move, which matches what the
  // chooser's mouseMove does beside it.
  if (!commandAndAlt(e.mods))
    chooser->hideDeleteButton();
}

void DeleteIndexButton::mouseExit(const juce::MouseEvent &)
{
  highlighted = false;
  chooser->hideDeleteButton();
  repaint();
}

void DeleteIndexButton::mouseDown(const juce::MouseEvent &e)
{
  // The chooser finds the tab from a point in its own coordinates, so the position is converted
  // first; a point relative to the small cross would hit the wrong tab.
  chooser->deleteButtonPressed(chooser->getLocalPoint(this, e.getPosition()));
}

juce::Font AddIndexButtonLookandFeel::getTextButtonFont(juce::TextButton &, int buttonHeight)
{
  return DrelUtilities::editorFont((float)juce::jmax(1, buttonHeight), juce::Font::plain);
}

IndexChooser::IndexChooser(EditorChromeOwner *c, IndexChooserListener *l)
    : container(c),
      listener(l),
      font(DrelUtilities::editorFont(12.0f, juce::Font::plain))
{
  // The cross has to exist before initChooser, because that can call resized, which uses the
  // pointer without testing it.
  deleteIndexButton = std::make_unique<DeleteIndexButton>(this);
  deleteIndexButton->setAlwaysOnTop(true);
  setWantsKeyboardFocus(true);
  if (container != nullptr)
    container->addEditorContainerListener(this);
  initChooser();
  DrelEditorListener *owner = container != nullptr ? container->getDrelListener() : nullptr;
  // When the owner can't append, the pointer stays null; resized and mouseDrag test for that and
  // leave the button out of the layout.
  if (owner != nullptr && owner->canAppendNewIndex()) {
    addIndexButton = createAddButton(addButtonLookAndFeel, this, *this);
  }
}

IndexChooser::~IndexChooser()
{
  // Detaching the look-and-feel first means the button can't refer to it while the members are
  // being destroyed.
  if (addIndexButton != nullptr)
    addIndexButton->setLookAndFeel(nullptr);
  if (deleteIndexButton->getParentComponent() == this)
    removeChildComponent(deleteIndexButton.get());
  // The views may still be shown by the container.
  for (auto *view : {summaryEditor.get(), infoEditor.get(), shapeComponent.get()})
    if (view != nullptr)
      if (juce::Component *parent = view->getParentComponent())
        parent->removeChildComponent(view);
}

// An empty name, or a missing listener, falls back to a number counted from one, so index 0 is
// labelled "1".
juce::String IndexChooser::getLabel(int index)
{
  juce::String name = listener != nullptr ? listener->getIndexName(index) : juce::String();
  return name.isEmpty() ? juce::String(index + 1) : name;
}

int IndexChooser::labelWidth(int index)
{
  return font.getStringWidth(getLabel(index));
}

// Positions 0 and 1 give a strip that runs across, 2 and 3 one that runs down. Vertical mode swaps
// them, as if the chooser had been turned a quarter clockwise: position 0 is then drawn like a
// right chooser and position 2 like a top one.
bool IndexChooser::horizontalStrip() const
{
  return vertical ? position >= 2 : position < 2;
}

// In these two layouts the first tab sits at the right end. Scrolling is mirrored too:
// scrollOffset is zero or positive here, but zero or negative on the other strips.
bool IndexChooser::rightToLeft() const
{
  return vertical && position >= 2;
}

int IndexChooser::stripLength() const
{
  return horizontalStrip() ? getWidth() : getHeight();
}

int IndexChooser::stripThickness() const
{
  return horizontalStrip() ? getHeight() : getWidth();
}

// A tab takes its label width plus 6 pixels, and the strip adds 2 at its start. Labels 10 and 20
// wide give 2 + 16 + 26 = 44. Hit testing and scrolling step by the same 6, so these numbers have
// to change together.
int IndexChooser::getButtonsLength()
{
  int total = 2;
  for (int i = 0; i < numIndexes; ++i)
    total += labelWidth(i) + 6;
  return total;
}

// The two buttons sit at the end where the tabs finish, the summary outermost. On a forward
// horizontal strip 200 wide with k() at 12, the summary covers 183 to 198 and the info button 166
// to 181, which leaves one free pixel between them. The lock is there because JUCE demands it for
// component access from other threads.
void IndexChooser::layoutButtons()
{
  const juce::MessageManagerLock lock;
  const int W = getWidth(), H = getHeight(), kk = k();
  if (horizontalStrip() && !rightToLeft()) {
    summaryButtonBounds = {W - kk - 5, 1, kk + 4, H - 2};
    infoButtonBounds = {summaryButtonBounds.getX() - kk - 5, 1, kk + 4, H - 2};
  } else if (horizontalStrip()) {
    summaryButtonBounds = {1, 1, kk + 4, H - 2};
    infoButtonBounds = {summaryButtonBounds.getRight() + 1, 1, kk + 4, H - 2};
  } else {
    summaryButtonBounds = {1, H - kk - 5, W - 2, kk + 4};
    infoButtonBounds = {1, summaryButtonBounds.getY() - kk - 5, W - 2, kk + 4};
  }
  // The add button's place follows from the label widths and the scroll offset, so it is worked
  // out again with each layout.
  initAddIndexButton();
}

// Compares two lengths with the room left beside the two buttons: a minimum per index and the real
// total. With a font height of 12 the minimum is 8 + 4 = 12 pixels, so 20 indexes need at least
// 240. The result decides whether a drag scrolls the strip and whether key moves bring the
// selected tab into view.
void IndexChooser::computeOverflow()
{
  const int avail = stripLength() - 2 * (k() + 4) - 2;
  overflow = (int)(font.getHeight() * 2.0f / 3.0f + 4.0f) * numIndexes > avail ||
             getButtonsLength() > avail;
}

void IndexChooser::initAddIndexButton()
{
  const int t = stripThickness();
  // A strip 6 pixels thick gives a side of 6, one of 20 gives 8 and one of 30 gives 10.
  const int side = t < 8 ? t : t < 24 ? 8 : t / 3;
  const int across = t / 2 - side / 2 + 1;
  const int along = getButtonsLength() + scrollOffset + 2;
  addButtonBounds = horizontalStrip() ? juce::Rectangle<int>(along, across, side, side)
                                      : juce::Rectangle<int>(across, along, side, side);
}

// Walks the labels the way getClickedIndex does to find where tab j starts, then centres a square
// in that tab. It only stores the bounds and the index; resized applies them to the component.
void IndexChooser::initDeleteIndexButton(int j)
{
  deleteIndex = j;
  const int s = scrollOffset;
  int b;
  if (rightToLeft()) {
    // Tabs are counted back from the right edge. With a width of 200, no scrolling and a first
    // label 30 wide, e is 199 and the tab starts at 163.
    int e = getWidth() + s - 1;
    for (int i = 0; i < j; ++i)
      e -= labelWidth(i) + 6;
    b = e - labelWidth(j) - 6;
  } else {
    const bool verticalStripStart = !horizontalStrip() && !vertical; // left or right chooser
    b = s + (verticalStripStart ? 1 : 2);
    for (int i = 0; i < j; ++i)
      b += labelWidth(i) + 6;
  }
  const int c = labelWidth(j) + 4;
  const int t = stripThickness();
  int m = (t / 3) * 2;
  if (m < 9)
    m = 8;
  // The side is about two thirds of the thickness, at least 8, but no longer than the tab. A strip
  // of 20 and a label of 30 give m = 12 and c = 34, so the cross is 12 wide and starts 11 pixels
  // into the tab.
  const int d = juce::jmin(c, m);
  const int W = getWidth(), H = getHeight();
  if (!horizontalStrip()) {
    int x = (W - d) / 2;
    if (x < 3)
      x = 2;
    deleteButtonBounds = {x, b + (c - d) / 2, d, d};
  } else {
    const int half = (H - d) / 2;
    deleteButtonBounds = {b + (c - d) / 2, half < 1 ? 2 : half + 1, d, d};
  }
}

// Looks at the coordinate along the strip and ignores the other one. It also knows nothing of the
// summary and info buttons, which may cover scrolled tabs, so callers that act on a click must
// test those first. Returns -1 when no tab is hit.
int IndexChooser::getClickedIndex(int x, int y)
{
  if (numIndexes <= 0)
    return -1;
  const int s = scrollOffset;
  const int p = horizontalStrip() ? x : y;
  if (rightToLeft()) {
    int e = getWidth() + s - 1;
    for (int i = 0; i < numIndexes; ++i) {
      const int L = labelWidth(i);
      if (p >= e - L - 6 && p <= e - 2)
        return i;
      e -= L + 6;
    }
    return -1;
  }
  int b = s + 2;
  if (!horizontalStrip() && !vertical)
    b = s + 1;
  for (int i = 0; i < numIndexes; ++i) {
    const int L = labelWidth(i);
    // Both ends are inclusive, and one pixel between neighbours belongs to neither. On an
    // unscrolled horizontal strip a first label 10 wide answers to 2 through 16, 17 gives -1, and
    // the next tab starts at 18.
    if (p >= b && p <= b + L + 4)
      return i;
    b += L + 6;
  }
  return -1;
}

// Reads the state from the listener again and scrolls back to the start. paint also calls this
// when the listener's count no longer matches numIndexes.
void IndexChooser::initChooser()
{
  scrollOffset = dragStartOffset = 0;
  if (listener == nullptr) {
    vertical = false;
    numIndexes = 0;
    currentIndex = -1;
    overflow = false;
    layoutButtons();
    return;
  }
  const int before = numIndexes;
  numIndexes = juce::jmax(0, listener->getNumIndexes());
  currentIndex = listener->getCurrentIndex();
  vertical = listener->isVertical();
  layoutButtons();
  computeOverflow();
  // A new count changes the total length, so the add button has to be moved or hidden.
  if (numIndexes != before)
    resized();
}

// The image is rebuilt even while repainting is held back, so the next paint finds the new colours
// and sizes in it.
void IndexChooser::redrawAndRepaint()
{
  initBackgroundOffscreen();
  if (!noRepaint)
    repaint();
}

void IndexChooser::setPosition(DrelTypes::position_type p)
{
  position = p;
  resized();
  layoutButtons();
  computeOverflow();
  redrawAndRepaint();
}

void IndexChooser::setSize(int size)
{
  // The font is 4 pixels smaller than the strip, with 4 as the floor: 16 gives 12, 9 gives 5, and
  // 8 or less gives 4.
  font.setHeight(size >= 9 ? (float)(size - 4) : 4.0f);
  layoutButtons();
  computeOverflow();
  // The "+" button follows the new label widths.
  resized();
  redrawAndRepaint();
}

// The replacement component is made by the listener the first time it is needed and kept when the
// tabs return, so changing back and forth reuses it.
void IndexChooser::setShape(DrelTypes::indexchooser_shape s)
{
  if (s == shape)
    return;
  shape = s;
  if (shape != DrelTypes::indexchooser_tabs) {
    if (shapeComponent == nullptr && listener != nullptr)
      shapeComponent.reset(listener->createChooserComponent());
    // It must be visible before resized runs, since that skips a hidden shape component and would
    // leave it without bounds.
    if (shapeComponent != nullptr)
      addAndMakeVisible(shapeComponent.get());
    resized();
    return;
  }
  if (shapeComponent != nullptr) {
    shapeComponent->setVisible(false);
    removeChildComponent(shapeComponent.get());
  }
  layoutButtons();
  computeOverflow();
  redrawAndRepaint();
}

void IndexChooser::setIndexChooserForegroundColor(juce::Colour c)
{
  textColour = c;
  redrawAndRepaint();
}

// Derives the highlight and frame colours so that they stand out from the background. A very
// bright background gets a darker highlight, unless its hue lies outside 0.1 to 0.5 and it is
// strongly saturated. White and pure yellow are therefore darkened, while pure red is brightened.
void IndexChooser::setIndexChooserBackgroundColor(juce::Colour c)
{
  backgroundColour = c;
  const float hue = c.getHue(), brightness = c.getBrightness(), saturation = c.getSaturation();
  bool darken;
  if (hue > 0.1f && hue <= 0.5f)
    darken = brightness >= 0.9f;
  else
    darken = brightness >= 0.9f && saturation <= 0.6f;
  highlightColour = darken ? c.darker(0.6f) : c.brighter(0.6f);
  frameColour = brightness <= 0.6f ? c.brighter(0.6f) : c.darker(0.3f);
  redrawAndRepaint();
}

void IndexChooser::touchSummary()
{
  if (summaryVisible && summaryEditor != nullptr)
    if (auto *e = dynamic_cast<DrelEditor *>(summaryEditor.get()))
      e->objectChanged(DrelTypes::change_all, true);
}

// Creates the view on first use and keeps it. Later calls return the same component, after telling
// it that everything has changed, so a view that is shown again has fresh contents. The cast gives
// null for a missing view, which skips the notice.
juce::Component *IndexChooser::getBuffersSummary()
{
  if (summaryEditor == nullptr && listener != nullptr && summaryViewFactory != nullptr) {
    void *object = nullptr, *data = nullptr;
    _drelGuiInterfaceBuffersSummary *table = nullptr;
    listener->getBuffersSummaryData(&object, &data, &table);
    summaryEditor.reset(summaryViewFactory(object, data, table,
                                           dynamic_cast<DrelContainer *>(container),
                                           container->getDrelListener()));
  }
  if (auto *e = dynamic_cast<DrelEditor *>(summaryEditor.get()))
    e->objectChanged(DrelTypes::change_all, true);
  return summaryEditor.get();
}

// Works like getBuffersSummary, with its own factory and table.
juce::Component *IndexChooser::getBuffersInfo()
{
  if (infoEditor == nullptr && listener != nullptr && infoViewFactory != nullptr) {
    void *object = nullptr, *data = nullptr;
    _drelGuiInterfaceBuffersInfo *table = nullptr;
    listener->getBuffersInfoData(&object, &data, &table);
    infoEditor.reset(infoViewFactory(object, data, table, dynamic_cast<DrelContainer *>(container),
                                     container->getDrelListener()));
  }
  if (auto *e = dynamic_cast<DrelEditor *>(infoEditor.get()))
    e->objectChanged(DrelTypes::change_all, true);
  return infoEditor.get();
}

void IndexChooser::setBuffersSummaryVisible(bool visible)
{
  // The flag is set even if no view can be made, and paintButtons draws the button as pressed from
  // this flag rather than from the view.
  summaryVisible = visible;
  if (juce::Component *view = getBuffersSummary())
    if (container != nullptr)
      container->setBuffersSummaryVisible(view, visible);
  redrawAndRepaint();
}

void IndexChooser::setBuffersInfoVisible(bool visible)
{
  infoVisible = visible;
  if (juce::Component *view = getBuffersInfo())
    if (container != nullptr)
      container->setBuffersInfoVisible(view, visible);
  redrawAndRepaint();
}

// With act false this is a pure hit test. With act true it also toggles the view, closing the info
// view first so that clicking doesn't leave both open.
bool IndexChooser::clickOnSummaryButton(int x, int y, bool act)
{
  if (!summaryButtonBounds.contains(x, y))
    return false;
  if (act) {
    if (infoVisible)
      setBuffersInfoVisible(false);
    setBuffersSummaryVisible(!summaryVisible);
  }
  return true;
}

bool IndexChooser::clickOnInfoButton(int x, int y, bool act)
{
  if (!infoButtonBounds.contains(x, y))
    return false;
  if (act) {
    if (summaryVisible)
      setBuffersSummaryVisible(false);
    setBuffersInfoVisible(!infoVisible);
  }
  return true;
}

void IndexChooser::refresh()
{
  if (shape != DrelTypes::indexchooser_tabs) {
    if (auto *c = dynamic_cast<DrelContainer *>(shapeComponent.get()))
      c->containerRefresh(0, false, false);
  } else {
    // Marking the strip as changed makes the next paint rebuild the image instead of reusing it.
    changed = true;
  }
  if (!noRepaint)
    repaint();
}

void IndexChooser::containerChanged(bool)
{
  // The flag is set even while repainting is held back, so the change isn't lost when painting
  // resumes.
  changed = true;
  if (!noRepaint)
    repaint();
}

void IndexChooser::containerNoRepaint(bool b)
{
  noRepaint = b;
}

void IndexChooser::buttonClicked(juce::Button *b)
{
  if (b != nullptr && b == addIndexButton.get() && container != nullptr)
    container->appendNewIndex();
  // Appending may leave the add button out of place. The new count itself is noticed by paint,
  // which compares the listener's count with numIndexes.
  resized();
}

// Finds the selected tab's extent as if unscrolled, then shifts the offset just enough to show it.
// With start 300, end 340 and room 200, a forward strip gets the offset -140, which puts the tab
// at 160 to 200; a right-to-left strip gets +140.
void IndexChooser::makeSelectedIndexVisible()
{
  int start = 0;
  for (int i = 0; i < currentIndex && i < numIndexes; ++i)
    start += labelWidth(i) + 6;
  const int end = start + (currentIndex >= 0 ? labelWidth(currentIndex) : 0) + 6;
  const int thick =
      horizontalStrip() ? summaryButtonBounds.getWidth() : summaryButtonBounds.getHeight();
  const int room = stripLength() - 2 * thick - 4;
  int &s = scrollOffset;
  if (!rightToLeft()) {
    if (s + end > room)
      s = room - end;
    else if (s + start < 0)
      s = -start;
  } else {
    if (end - s > room)
      s = end - room;
    else if (start < s)
      s = start;
  }
  changed = true;
  if (!noRepaint)
    repaint();
}

// Shared by the moves the arrow keys trigger. It also runs when clamping left the index where it
// was, so the listener is told again when a key is pressed at the end of the strip.
void IndexChooser::indexMoved()
{
  touchSummary();
  if (overflow)
    makeSelectedIndexVisible();
  if (listener != nullptr)
    listener->currentIndexChanged(currentIndex);
  changed = true;
  if (!noRepaint)
    repaint();
}

void IndexChooser::incrementCurrentIndex()
{
  // Stops at the last tab without wrapping round. The inner jmax keeps the upper limit from
  // falling below zero when there are no indexes.
  currentIndex = juce::jlimit(0, juce::jmax(0, numIndexes - 1), currentIndex + 1);
  indexMoved();
}

void IndexChooser::decrementCurrentIndex()
{
  currentIndex = juce::jlimit(0, juce::jmax(0, numIndexes - 1), currentIndex - 1);
  indexMoved();
}

void IndexChooser::selectFirstIndex()
{
  currentIndex = numIndexes > 0 ? 0 : -1;
  indexMoved();
}

void IndexChooser::selectLastIndex()
{
  currentIndex = numIndexes > 0 ? numIndexes - 1 : 0;
  indexMoved();
}

// Returning false for other keys lets JUCE offer them to the parent component.
bool IndexChooser::keyPressed(const juce::KeyPress &key)
{
  const int code = key.getKeyCode();
  int which; // 0 left, 1 right, 2 up, 3 down
  if (code == juce::KeyPress::leftKey)
    which = 0;
  else if (code == juce::KeyPress::rightKey)
    which = 1;
  else if (code == juce::KeyPress::upKey)
    which = 2;
  else if (code == juce::KeyPress::downKey)
    which = 3;
  else
    return false;
  // Actions: 0 decrement, 1 increment, 2 first, 3 last.
  static const int table[4][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {2, 3, 0, 1}, {1, 0, 2, 3}};
  // The row follows the direction of the strip: keys along it step by one, keys across it jump to
  // the first or last tab. In row 3 the tabs run from right to left, so the right key reads
  // table[3][1] = 0 and decrements.
  const int row = position < 2 ? (vertical ? 2 : 0) : (vertical ? 3 : 1);
  switch (table[row][which]) {
  case 0:
    decrementCurrentIndex();
    break;
  case 1:
    incrementCurrentIndex();
    break;
  case 2:
    selectFirstIndex();
    break;
  default:
    selectLastIndex();
    break;
  }
  return true;
}

void IndexChooser::showDeleteButton(int index)
{
  // The bounds have to be computed before resized, which copies them to the cross.
  initDeleteIndexButton(index);
  if (!deleteButtonShown) {
    deleteButtonShown = true;
    addAndMakeVisible(deleteIndexButton.get());
  }
  resized();
}

void IndexChooser::hideDeleteButton()
{
  // mouseMove calls this whenever the modifiers aren't held, so the early return spares a layout
  // on those moves.
  if (!deleteButtonShown)
    return;
  deleteButtonShown = false;
  deleteIndexButton->setVisible(false);
  removeChildComponent(deleteIndexButton.get());
  // mouseEnter compares against this value, so without the reset it wouldn't offer the cross again
  // on the same tab.
  deleteIndex = -1;
  resized();
}

void IndexChooser::deleteButtonPressed(juce::Point<int> at)
{
  const int index = getClickedIndex(at.x, at.y);
  // Set before the listener is called, so that the release following this press isn't taken for a
  // click on a tab.
  deletePressed = true;
  if (listener != nullptr)
    listener->deleteIndex(index);
  hideDeleteButton();
}

// A press selects nothing. The choice waits for mouseUp, because until then the press may still
// turn into a drag. Presses on the two buttons return before dragging can start.
void IndexChooser::mouseDown(const juce::MouseEvent &e)
{
  if (shape != DrelTypes::indexchooser_tabs)
    return;
  if (commandAndAlt(e.mods) && deleteButtonShown && deleteButtonBounds.contains(e.getPosition())) {
    deleteButtonPressed(e.getPosition());
    return;
  }
  if (summaryButtonBounds.contains(e.getPosition()) || infoButtonBounds.contains(e.getPosition()))
    return;
  if (summaryVisible && summaryEditor != nullptr)
    summaryEditor->repaint();
  else if (infoVisible && infoEditor != nullptr)
    infoEditor->repaint();
  if (overflow)
    dragging = true;
  if (!noRepaint)
    repaint();
}

void IndexChooser::mouseDrag(const juce::MouseEvent &e)
{
  if (shape != DrelTypes::indexchooser_tabs || !dragging)
    return;
  // The && binds before the ?:, so a missing container counts as not vertical.
  const bool verticalStrip =
      container != nullptr && container->isVertical() ? position < 2 : position >= 2;
  const int len = verticalStrip ? getHeight() : getWidth();
  const int thick =
      verticalStrip ? summaryButtonBounds.getHeight() : summaryButtonBounds.getWidth();
  const int A = addIndexButton != nullptr ? addIndexButton->getWidth() : 0;
  // How far the content exceeds the strip. Tabs of 400, buttons of 16, an add button of 8 and a
  // strip of 300 give 400 + 32 + 8 + 9 - 300 = 149, so the offset may run from -149 to 0, or from
  // 0 to 149 when right to left.
  const int excess = getButtonsLength() + 2 * thick + A + 9 - len;
  const int distance =
      verticalStrip ? e.getDistanceFromDragStartY() : e.getDistanceFromDragStartX();
  // Measured from the offset at the start of the drag, so clamped steps don't add up to an error.
  const int wanted = dragStartOffset + distance;
  // jmax and jmin keep the limits in order when everything fits; the offset is then held at 0.
  if (position >= 2 && container != nullptr && container->isVertical())
    scrollOffset = juce::jlimit(0, juce::jmax(0, excess), wanted);
  else
    scrollOffset = juce::jlimit(juce::jmin(0, -excess), 0, wanted);
  dragged = true;
  changed = true;
  resized();
  if (!noRepaint)
    repaint();
}

void IndexChooser::mouseUp(const juce::MouseEvent &e)
{
  if (shape != DrelTypes::indexchooser_tabs)
    return;
  dragging = false;
  // The next drag continues from here; without this the strip would jump back to its older offset.
  dragStartOffset = scrollOffset;
  if (!deletePressed && !dragged) {
    const int x = e.x, y = e.y;
    // The buttons are tried first, because a tab scrolled beneath them would match as well.
    // Command or alt alone goes to its own callback and leaves the selection as it is.
    if (!clickOnSummaryButton(x, y, true) && !clickOnInfoButton(x, y, true) &&
        listener != nullptr) {
      const int i = getClickedIndex(x, y);
      if (i >= 0) {
        const bool command = Modifiers::isCommandDown(e.mods), alt = Modifiers::isAltDown(e.mods);
        if (command && !alt) {
          listener->indexCommandClicked(i);
        } else if (alt && !command) {
          listener->indexAltClicked(i);
        } else if (!alt && !command) {
          currentIndex = i;
          listener->currentIndexChanged(i);
        }
      }
    }
    changed = true;
    if (!noRepaint)
      repaint();
  }
  dragged = false;
  deletePressed = false;
}

void IndexChooser::mouseEnter(const juce::MouseEvent &e)
{
  if (!commandAndAlt(e.mods))
    return;
  const int i = getClickedIndex(e.x, e.y);
  if (i >= 0 && i != deleteIndex)
    showDeleteButton(i);
}

void IndexChooser::mouseMove(const juce::MouseEvent &e)
{
  if (commandAndAlt(e.mods)) {
    const int i = getClickedIndex(e.x, e.y);
    // Staying on the same tab with the cross shown does nothing, which avoids a new layout for
    // each mouse move.
    if (i >= 0 && (i != deleteIndex || !deleteButtonShown))
      showDeleteButton(i);
  } else {
    hideDeleteButton();
  }
}

void IndexChooser::mouseExit(const juce::MouseEvent &e)
{
  // Moving onto the cross is not leaving.
  if (deleteButtonShown && deleteIndexButton->getBounds().contains(e.getPosition()))
    return;
  hideDeleteButton();
}

void IndexChooser::resized()
{
  const int W = getWidth(), H = getHeight();
  if (shapeComponent != nullptr && shapeComponent->isVisible()) {
    shapeComponent->setBounds(0, 0, W, H);
    // setBounds calls resized just when the size changes, so this call makes the component lay
    // itself out again even at the same size.
    shapeComponent->resized();
  }
  layoutButtons();
  if (addIndexButton != nullptr) {
    // Long or scrolled tabs can push the add button onto the summary or info button, and it is
    // then hidden rather than drawn over them.
    if (addButtonBounds.intersects(summaryButtonBounds) ||
        addButtonBounds.intersects(infoButtonBounds)) {
      addIndexButton->setVisible(false);
    } else {
      addIndexButton->setBounds(addButtonBounds);
      addIndexButton->setVisible(true);
    }
  }
  bool layoutChanged = false;
  if (deleteButtonShown) {
    deleteIndexButton->setBounds(deleteButtonBounds);
    layoutChanged = true;
  } else if (deleteIndexButton->isVisible()) {
    deleteIndexButton->setVisible(false);
    layoutChanged = true;
  }
  // Placing the cross, or hiding one still visible, leads here; a change of size alone doesn't
  // notify the listener.
  if (layoutChanged) {
    if (!noRepaint)
      repaint();
    if (listener != nullptr)
      listener->chooserLayoutChanged();
  }
}
