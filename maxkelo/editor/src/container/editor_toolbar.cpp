// The tool bar: cells, rendering, tooltip placement and mouse.
#include "keloeditor/container/editor_toolbar.h"

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/editor_images.h"
#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/interface/ikelo_tables.h"

using DrelUtilities::Modifiers;

namespace {
// Indexed by cell number, which mouseDown also casts to DrelTypes::tool_name, so the order has to
// match that enum. The count of 8 is written out in the layout and hit-test code as well.
const char *const toolNames[8] = {"edit",       "draw",   "select", "lasso",
                                  "scrollzoom", "cursor", "region", "lock"};
} // namespace

EditorTooltip::EditorTooltip() : font(DrelUtilities::editorFont(15.0f, juce::Font::plain)) {}

void EditorTooltip::paint(juce::Graphics &g)
{
  g.fillAll(backgroundColor);
  g.setColour(textColor);
  g.setFont(font);
  if (!vertical) {
    // The number of lines follows from the height left after the margins, and is at least one: a
    // tooltip 32 high with a font height of 15 gives 2.
    const int lines = juce::jmax(1, (int)((getHeight() - 2) / font.getHeight()));
    g.drawFittedText(text, 3, 1, getWidth() - 6, getHeight() - 2, juce::Justification::left, lines);
    return;
  }
  juce::AttributedString s;
  s.append(text, font, textColor);
  juce::TextLayout layout;
  const float w = (float)font.getStringWidth(text) + 2.0f;
  // The layout gets slightly more than the measured width, so that rounding does not wrap the text
  // onto a second line.
  layout.createLayout(s, w + 1.0f);
  juce::Graphics::ScopedSaveState save(g);
  // A quarter turn makes the text run downwards but puts it left of the origin. Moving it right by
  // the font height plus 2 brings it back into the component.
  g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                     .translated(font.getHeight() + 2.0f, 1.0f));
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, w + 1.0f, font.getHeight()));
}

EditorToolbar *createEditorToolbar(EditorChromeOwner *container, bool withTools)
{
  return new EditorToolbar(container, withTools);
}

// The tooltip becomes a child of the container's component and not of the bar, since it is placed
// beside the bar and would be clipped inside it. Without a container, setup stops before any of
// this.
EditorToolbar::EditorToolbar(EditorChromeOwner *c, bool tools)
    : container(c),
      backgroundColor(juce::Colours::lightgrey.withAlpha(0.5f)),
      tooltip(std::make_unique<EditorTooltip>()),
      withTools(tools)
{
  setOpaque(false);
  setInterceptsMouseClicks(true, true);
  tooltip->setVisible(false);
  tooltip->setAlwaysOnTop(true);
  if (container == nullptr)
    return;
  container->addEditorContainerListener(this);
  tooltipParent = container->getContainerComponent();
  if (tooltipParent != nullptr)
    tooltipParent->addChildComponent(tooltip.get());
  updateToEditor(container->getCurrentEditor());
}

// Takes the tooltip out of its parent before the owning pointer destroys it.
EditorToolbar::~EditorToolbar()
{
  if (tooltipParent != nullptr)
    tooltipParent->removeChildComponent(tooltip.get());
}

juce::String EditorToolbar::getInterfaceName(int i) const
{
  if (i < 0 || i >= interfaceCount || interfaceNames[i] == nullptr)
    return {};
  return juce::String::fromUTF8(interfaceNames[i]);
}

// Caches what the bar needs to know about the editor. Names and count are cleared first, so an
// editor without an interface table leaves no interface cells from the previous one.
void EditorToolbar::updateToEditor(DrelEditor *editor)
{
  currentEditor = editor;
  currentObject = editor != nullptr ? editor->getObject() : nullptr;
  currentInterface = {};
  interfaceCount = 0;
  _drel_guiInterface *t = editor != nullptr ? editor->getInterface() : nullptr;
  if (t != nullptr) {
    if (t->interface_name != nullptr)
      currentInterface = juce::String::fromUTF8(t->interface_name);
    if (t->get_possible_interfaces != nullptr) {
      int count = 0;
      t->get_possible_interfaces(editor->getObject(), editor->getData(), &count, interfaceNames,
                                 interfaceLabels);
      // Clamped so that the loops over the names and labels stay within maxInterfaces. The
      // overflow test below depends on this count and therefore comes last.
      interfaceCount = juce::jlimit(0, maxInterfaces, count);
    }
  }
  computeOverflow();
}

// True when cells run along x. A vertical container swaps the meaning: positions 0 and 1 lie along
// x in a horizontal container, 2 and 3 in a vertical one.
bool EditorToolbar::alongX()
{
  const bool vertical = container != nullptr && container->isVertical();
  const int pos = container != nullptr ? container->getToolbarPosition() : 0;
  return vertical ? pos >= 2 : pos < 2;
}

// In this one arrangement the cells run from right to left, so drawing, hit testing and scroll
// limits are all mirrored.
bool EditorToolbar::backward()
{
  return container != nullptr && container->isVertical() && container->getToolbarPosition() >= 2;
}

int EditorToolbar::thickness()
{
  return alongX() ? getHeight() : getWidth();
}

int EditorToolbar::barLength()
{
  return alongX() ? getWidth() : getHeight();
}

// Length needed to show every cell. With thickness 30, tools and 3 interfaces it is 205 + 75 + 6 =
// 286, one pixel past the last cell, which ends at 285.
int EditorToolbar::getRowLength()
{
  const int T = thickness();
  return (withTools ? 8 * T - 35 : 3) + (T - 5) * interfaceCount + 6;
}

void EditorToolbar::computeOverflow()
{
  overflow = barLength() < getRowLength();
}

// Cells repeat every T - 5 pixels, and a gap of 8 before the interfaces leaves room for the
// separator. At T = 30, tool 7 starts at 178 and the first interface at 211 instead of 203.
int EditorToolbar::cellStart(int cell)
{
  const int T = juce::jmax(7, thickness());
  if (withTools && cell < 8)
    return 3 + cell * (T - 5);
  const int i = withTools ? cell - 8 : cell;
  return (withTools ? 8 * T - 29 : 9) + i * (T - 5);
}

juce::Rectangle<int> EditorToolbar::getCellBounds(int cell)
{
  // The minimum of 7 keeps the side at 1 pixel or more on a nearly closed bar.
  const int T = juce::jmax(7, thickness());
  const int side = T - 6;
  int p = cellStart(cell);
  if (backward())
    p = barLength() - p - side + scrollOffset;
  else
    p += scrollOffset;
  return alongX() ? juce::Rectangle<int>(p, 3, side, side) : juce::Rectangle<int>(3, p, side, side);
}

void EditorToolbar::setToolbarBackgroundColor(juce::Colour c)
{
  backgroundColor = c;
  // The background is part of the cached image, so a repaint alone would still show the old
  // colour.
  renderOffscreen();
  if (!noRepaint)
    repaint();
}

void EditorToolbar::containerChanged(bool)
{
  if (container != nullptr) {
    DrelEditor *editor = container->getCurrentEditor();
    // The object is compared too, because the same editor may have been given another one with
    // different interfaces.
    if (editor != currentEditor || (editor != nullptr && editor->getObject() != currentObject)) {
      updateToEditor(editor);
      renderOffscreen();
    }
  }
  if (!noRepaint)
    repaint();
}

void EditorToolbar::containerNoRepaint(bool b)
{
  noRepaint = b;
}

void EditorToolbar::resized()
{
  computeOverflow();
  // Offsets measured against the old length no longer apply. The image is not redrawn here; paint
  // notices the size mismatch.
  scrollOffset = savedScrollOffset = 0;
}

int EditorToolbar::getInterfaceImageIndex(const juce::String &name)
{
  // The first key contained in the name wins, so longer keys must precede those they contain:
  // "multibpf" before "bpf", "multiwave" before "wave". A name matching none gets 3, the same
  // image as "matrix".
  static const struct {
    const char *key;
    int image;
  } order[] = {{"multibpf", 4},  {"bpf", 0},        {"markers", 2},  {"matrix", 3},
               {"multiwave", 5}, {"score", 8},      {"sonogram", 9}, {"pixels", 6},
               {"traces", 12},   {"wave", 13},      {"summary", 11}, {"spline", 10},
               {"info", 1},      {"scatterplot", 7}};
  for (const auto &o : order)
    if (name.contains(o.key))
      return o.image;
  return 3;
}

juce::Image EditorToolbar::getImageForInterface(const char *name)
{
  if (container == nullptr)
    return {};
  const int index = getInterfaceImageIndex(name != nullptr ? juce::String::fromUTF8(name) : "");
  return container->getInterfaceImage((DrelTypes::interface_name)index);
}

void EditorToolbar::renderOffscreen()
{
  const int W = getWidth(), H = getHeight();
  if (W <= 0 || H <= 0 || container == nullptr)
    return;
  // Lets the image be redrawn from a thread other than the message thread, at the cost of waiting
  // for that thread.
  const juce::MessageManagerLock lock;
  if (!DrelUtilities::hasBoundedSize(offscreen, W, H))
    offscreen = DrelUtilities::boundedImage(W, H);
  // The default background is translucent, so without clearing, each redraw would blend over the
  // last and darken it.
  offscreen.clear(offscreen.getBounds(), juce::Colours::white.withAlpha(0.0f));
  juce::Graphics g(offscreen);
  g.fillAll(backgroundColor);
  g.setColour(juce::Colours::grey);
  g.drawRect(0, 0, W, H, 1);
  // A collapsed bar keeps just its background and border.
  if (container->getToolbarVisible() == DrelTypes::toolbar_collapsing &&
      container->isToolbarCollapsed())
    return;
  const auto place = [&g](const juce::Image &image, juce::Rectangle<int> cell) {
    if (image.isValid())
      g.drawImage(image, cell.toFloat(), juce::RectanglePlacement::centred);
  };
  const int T = juce::jmax(7, thickness());
  if (withTools) {
    for (int i = 0; i < 8; ++i)
      place(container->getToolImage((DrelTypes::tool_name)i), getCellBounds(i));
    g.setColour(juce::Colours::grey);
    // The two separator lines fall in the gap between tools and interfaces: at T = 30 they are at
    // 205 and 207, after the last tool ends at 202 and before 211.
    for (const int at : {8 * T - 35, 8 * T - 33}) {
      int p = backward() ? barLength() - at + scrollOffset : at + scrollOffset;
      if (alongX())
        g.fillRect(p, 6, 1, T - 12);
      else
        g.fillRect(6, p, T - 12, 1);
    }
  } else {
    g.setColour(juce::Colours::grey);
    for (const int at : {3, 5}) {
      int p = backward() ? barLength() - at + scrollOffset : at + scrollOffset;
      if (alongX())
        g.fillRect(p, 6, 1, T - 12);
      else
        g.fillRect(6, p, T - 12, 1);
    }
  }
  for (int i = 0; i < interfaceCount; ++i)
    place(getImageForInterface(interfaceNames[i]), getCellBounds((withTools ? 8 : 0) + i));
}

int EditorToolbar::getCurrentInterfaceIndex()
{
  const int base = withTools ? 8 : 0;
  for (int i = 0; i < interfaceCount; ++i)
    if (getInterfaceName(i) == currentInterface)
      return base + i;
  // With no matching name the first interface cell counts as current.
  return base;
}

void EditorToolbar::paint(juce::Graphics &g)
{
  // The cached image holds the icons at their scrolled places, so it is redrawn while a scroll
  // drag is active as well as after a size change.
  if (!offscreen.isValid() || offscreen.getWidth() != getWidth() ||
      offscreen.getHeight() != getHeight() || scrollDragEnabled)
    renderOffscreen();
  if (offscreen.isValid())
    g.drawImageAt(offscreen, 0, 0);
  if (container == nullptr)
    return;
  const auto cell = [this](int i) {
    juce::Rectangle<int> r = getCellBounds(i);
    if (thickness() < 8)
      r.setSize(1, 1);
    return r.toFloat();
  };
  const auto mark = [&g, &cell](int i, bool fill) {
    if (fill) {
      g.setColour(juce::Colours::white.withAlpha(0.4f));
      g.fillRoundedRectangle(cell(i), 5.0f);
    }
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(cell(i), 5.0f, 2.0f);
  };
  if (withTools) {
    const int tool = container->getCurrentTool();
    if (tool >= 0 && tool < 8)
      mark(tool, true);
  }
  // The highlights are drawn over the cached image on each paint, so changing tool, interface or
  // hover needs no new image.
  if (currentEditor != nullptr)
    mark(getCurrentInterfaceIndex(), true);
  if (hoveredIndex >= 0)
    mark(hoveredIndex, false);
}

juce::String EditorToolbar::getTooltip()
{
  return getTooltip(hoveredIndex);
}

// With tools the interface cells start at 8 and show labels. Without them the cell is the
// interface index itself and the name is shown; an index of -1 gives an empty string.
juce::String EditorToolbar::getTooltip(int cell)
{
  if (withTools) {
    if (cell >= 0 && cell < 8)
      return toolNames[cell];
    const int i = cell - 8;
    if (i >= 0 && i < interfaceCount && interfaceLabels[i] != nullptr)
      return juce::String::fromUTF8(interfaceLabels[i]);
    return {};
  }
  return getInterfaceName(cell);
}

// The inverse of cellStart, returning -1 for the separator gap and the space past the row. With T
// = 30 and tools, position 60 gives (60 - 3) / 25 = 2, and 240 gives 8 + 29 / 25 = 9.
int EditorToolbar::getImageSelectedIndex(int x, int y)
{
  const int T = thickness();
  const int step = T - 5;
  // A bar this thin has no usable cells, and a step of 0 would divide by zero below.
  if (step <= 0)
    return -1;
  const int c = alongX() ? x : y;
  const int p = backward() ? barLength() - c + scrollOffset : c - scrollOffset;
  const int end = (withTools ? 8 * T - 37 : 1) + step * interfaceCount + 8;
  if (withTools) {
    if (p < 8 * T - 37)
      return juce::jmax(0, (p - 3) / step);
    if (p > 8 * T - 29 && p <= end)
      return juce::jmin(interfaceCount + 7, 8 + (p - 8 * T + 29) / step);
    return -1;
  }
  if (p > 9 && p <= end)
    return juce::jmin(interfaceCount - 1, (p - 9) / step);
  return -1;
}

void EditorToolbar::showTooltip()
{
  if (hoveredIndex < 0) {
    tooltip->text = {};
    tooltip->setVisible(false);
    return;
  }
  const int i = hoveredIndex;
  const juce::String text = getTooltip(i);
  const int w = tooltip->font.getStringWidth(text);
  const int h = (int)tooltip->font.getHeight();
  juce::Point<int> at = getPosition();
  // Tooltip bounds are in its parent's coordinates, so the bar's own position serves only when
  // both share that parent.
  if (tooltipParent != nullptr && getParentComponent() != tooltipParent)
    at = tooltipParent->getLocalPoint(this, juce::Point<int>());
  const int X = at.x, Y = at.y, W = getWidth(), H = getHeight();
  const bool vertical = container != nullptr && container->isVertical();
  const int pos = container != nullptr ? container->getToolbarPosition() : 0;
  tooltip->vertical = vertical;
  int x = 0, y = 0, bw = w + 4, bh = h + 2;
  if (!vertical) {
    if (pos < 2) {
      // Centres the text on the cell. With X = 0, H = 30, cell 2 and a text 64 wide, x is 50 - 20
      // + 3 = 33.
      x = X + i * (H - 5) + (i > 7 ? 8 : 0) - (w - H + 6) / 2 + 3;
      y = pos == 0 ? Y + H + 2 : Y - h - 2;
    } else {
      x = pos == 2 ? X + W + 1 : X - w - 3;
      y = i * (W - 5) + (i > 7 ? 11 : 3);
    }
  } else {
    // Width and height trade places because the text is drawn rotated.
    bw = h + 2;
    bh = w + 4;
    if (pos < 2) {
      x = pos == 0 ? X - h - 2 : X + W + 2;
      y = i * (W - 5) + (i > 7 ? 8 : 0) - (w - W + 6) / 2 + 3;
    } else {
      x = -(i + 1) * (H - 5) + (i < 8 ? 8 : 0) + W + (H - h - 6) / 2 - 11;
      y = pos == 2 ? Y + H + 1 : Y - w - 3;
    }
  }
  // Keeps the tooltip beside its cell when the row is scrolled.
  if (alongX())
    x += scrollOffset;
  else
    y += scrollOffset;
  tooltip->text = text;
  tooltip->setBounds(x, y, bw, bh);
  tooltip->setVisible(true);
  tooltip->repaint();
  if (!noRepaint)
    repaint();
}

void EditorToolbar::mouseEnter(const juce::MouseEvent &)
{
  if (container != nullptr && container->getToolbarVisible() == DrelTypes::toolbar_collapsing) {
    container->setToolbarCollapsed(false);
    // The container has to lay itself out again for the bar to take its new size.
    if (juce::Component *c = container->getContainerComponent())
      c->resized();
    repaintFlag = true;
  } else {
    repaintFlag = false;
  }
  mouseInside = true;
}

void EditorToolbar::mouseExit(const juce::MouseEvent &e)
{
  // JUCE can send an exit while the pointer is still over the bar, for instance when it passes
  // onto a child; collapsing then would make the bar flicker.
  if (getLocalBounds().contains(e.getEventRelativeTo(this).getPosition()))
    return;
  mouseInside = false;
  if (hoveredIndex != -1)
    repaintFlag = true;
  hoveredIndex = -1;
  showTooltip();
  if (!noRepaint)
    repaint();
  if (container != nullptr && container->getToolbarVisible() == DrelTypes::toolbar_collapsing) {
    container->setToolbarCollapsed(true);
    if (juce::Component *c = container->getContainerComponent())
      c->resized();
    repaintFlag = true;
  }
}

void EditorToolbar::mouseMove(const juce::MouseEvent &e)
{
  repaintFlag = false;
  if (!mouseInside)
    return;
  const int index = getImageSelectedIndex(e.x, e.y);
  if (index != hoveredIndex)
    repaintFlag = true;
  hoveredIndex = index;
  showTooltip();
  if (!noRepaint) {
    repaint();
    // The tooltip is a child of the container's component, so the area it has just left is
    // repainted there too.
    if (container != nullptr)
      if (juce::Component *c = container->getContainerComponent())
        c->repaint();
  }
}

void EditorToolbar::mouseDown(const juce::MouseEvent &e)
{
  // With command held, the press selects nothing but can still start a scroll drag.
  if (container != nullptr && !Modifiers::isCommandDown(e.mods)) {
    const int cell = getImageSelectedIndex(e.x, e.y);
    if (withTools && cell >= 0 && cell < 8) {
      container->setTool((DrelTypes::tool_name)cell);
      if (!container->isDrelListenerMuted())
        if (DrelEditorListener *l = container->getDrelListener())
          l->outputProperty(-1, "tool");
    } else if (cell >= 0) {
      // Turns a cell number back into an interface index by removing the 8 tool cells.
      const int i = withTools ? cell - 8 : cell;
      if (i >= 0 && i < interfaceCount && currentEditor != nullptr)
        currentEditor->changeInterface(getInterfaceName(i));
    }
  }
  // Scrolling is possible only when the row does not fit, so mouseDrag can rely on there being
  // hidden cells to reveal.
  if (overflow)
    scrollDragEnabled = true;
}

void EditorToolbar::mouseDrag(const juce::MouseEvent &e)
{
  if (!scrollDragEnabled)
    return;
  const int excess = getRowLength() - barLength();
  const int distance = alongX() ? e.getDistanceFromDragStartX() : e.getDistanceFromDragStartY();
  // The distance counts from the press, so it is added to the offset saved at the last release;
  // adding it to scrollOffset would count earlier movement again.
  const int wanted = savedScrollOffset + distance;
  // Stops the row 8 pixels past its hidden part. A row of 286 on a bar of 200 allows -94 to 0, or
  // 0 to 94 when mirrored.
  scrollOffset =
      backward() ? juce::jlimit(0, excess + 8, wanted) : juce::jlimit(-excess - 8, 0, wanted);
  showTooltip();
  if (!noRepaint)
    repaint();
}

void EditorToolbar::mouseUp(const juce::MouseEvent &)
{
  scrollDragEnabled = false;
  // The final offset becomes the starting point of the next drag.
  savedScrollOffset = scrollOffset;
}
