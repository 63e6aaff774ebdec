// PixelsEditor: construction, depth range, colours, coordinates, cell
// drawing, cell editing and the configuration text.
#include "keloeditor/image/pixels_editor.h"

#include <cmath>

namespace {
constexpr double floatMax = 3.4028234663852886e38;
} // namespace

PixelsEditor::PixelsEditor(void *object, void *data, _drel_guiInterfacePixels *table,
                           DrelContainer *container, DrelEditorListener *listener)
    : DepthEditor(object, data, listener, container),
      pixelsInterface(table),
      valueFont(DrelUtilities::editorFont(12.0f, juce::Font::plain))
{
  setDefaultConfig();
  editedColumn = editedRow = lastDragX = lastDragY = -1;
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (table != nullptr && table->interface_name != nullptr) {
    snapshotInterfaceName = juce::String::fromUTF8(table->interface_name);
    defaultTitle = viewName = snapshotInterfaceName;
  }
  timeTaggedData = table != nullptr && table->is_time_tagged != nullptr &&
                   table->is_time_tagged(object, data) != 0;
  sampledData = !timeTaggedData;
}

PixelsEditor *createPixelsEditor(void *object, void *data, _drel_guiInterfacePixels *table,
                                 DrelContainer *container, DrelEditorListener *listener)
{
  return new PixelsEditor(object, data, table, container, listener);
}

void PixelsEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  backgroundColorChanged(backgroundColor, backgroundColor);
  selectionColor = foregroundColor.withAlpha(0.6f);
  containerOpacity = container != nullptr ? container->getOpacity() : 0.0f;
  DrelEditor::initOriginalLength(false);
  DrelEditor::init_v_range(false, DrelTypes::autobounds_mode(1));
  setColorMode("rainbow");
  columnCount = 1;
  paramAutoRangeMode = 0;
  init_depth_range(true, 1);
  defaultDepth = true;
  colorModeIndex = 0;
}

void PixelsEditor::retain()
{
  if (pixelsInterface != nullptr && pixelsInterface->retain_data != nullptr)
    pixelsInterface->retain_data(object, data);
}

void PixelsEditor::release()
{
  if (pixelsInterface != nullptr && pixelsInterface->release_data != nullptr)
    pixelsInterface->release_data(object, data);
}

bool PixelsEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

void PixelsEditor::valueRange(double *low, double *high)
{
  if (!depthMin.isEmpty() && !depthMax.isEmpty()) {
    *low = depthMin[0];
    *high = depthMax[0];
    return;
  }
  *low = floatMax;
  *high = -floatMax;
  if (pixelsInterface != nullptr && pixelsInterface->get_min_max != nullptr)
    pixelsInterface->get_min_max(object, data, low, high);
  if (!(*low <= *high))
    *low = *high = 0.0;
}

void PixelsEditor::replaceObject(void *newObject, _drel_guiInterface *table, bool retainFlag)
{
  object = newObject;
  pixelsInterface = reinterpret_cast<_drel_guiInterfacePixels *>(table);
  DrelEditor::initOriginalLength(retainFlag);
  objectChanged(DrelTypes::change_type(16), retainFlag);
}

bool PixelsEditor::isEmpty()
{
  return pixelsInterface == nullptr || pixelsInterface->get_size == nullptr ||
         pixelsInterface->get_size(object, data) == 0;
}

void PixelsEditor::init_depth_range(bool retainFlag, int mode)
{
  _drel_guiInterfacePixels *t = pixelsInterface;
  if (t == nullptr)
    return;
  const int a = (int)autoBounds;
  if (retainFlag)
    retain();
  if (a == 1 || mode == 1) {
    double low = floatMax, high = -floatMax;
    if (t->get_min_max != nullptr)
      t->get_min_max(object, data, &low, &high);
    DrelEditor::setDepth({low, high});
  } else if (a == 2 || mode == 2) {
    double l2 = floatMax, h2 = -floatMax, l1 = floatMax, h1 = -floatMax;
    if (t->get_two_min_max != nullptr)
      t->get_two_min_max(object, data, &l2, &h2, &l1, &h1);
    double low = 0.0, high = 0.0;
    robustPair(l1, l2, h1, h2, 1.0, &low, &high);
    DrelEditor::setDepth({low, high});
  } else if (a == 3 || mode == 3) {
    double m = 0.0, s = 0.5;
    if (t->get_mean_stddev != nullptr)
      t->get_mean_stddev(object, data, &m, &s);
    DrelEditor::setDepth({m - 2.0 * s, m + 2.0 * s});
  } else {
    DrelEditor::setDepth({});
  }
  if (retainFlag)
    release();
}

bool PixelsEditor::setViewBoundsToContent()
{
  init_depth_range(true, paramAutoRangeMode);
  return true;
}

void PixelsEditor::objectChanged(DrelTypes::change_type change, bool retainFlag)
{
  backgroundDirty = true;
  const int a = (int)autoBounds;
  if (a == 0) {
    if (paramAutoRangeMode > 0)
      init_depth_range(retainFlag, paramAutoRangeMode);
  } else {
    const double l = depthLow(), h = depthHigh(), vmin = viewMin, vmax = viewMax;
    if (change != 10 && change != 15)
      DrelEditor::init_v_range(retainFlag, autoBounds);
    init_depth_range(retainFlag, paramAutoRangeMode);
    if (l != depthLow() || h != depthHigh() || vmin != viewMin || vmax != viewMax)
      createAndDrawRangeRulerBackground();
  }
  if (!noRepaint)
    repaint();
}

// Colours.

void PixelsEditor::backgroundColorChanged(juce::Colour, juce::Colour c)
{
  backgroundBrightColour = c.brighter(0.2f).withAlpha(0.5f);
  backgroundDarkColour = c.darker(0.2f);
}

void PixelsEditor::setColorMode(juce::String name)
{
  colorMode = name;
  if (innerEditor != nullptr)
    innerEditor->setColorMode(name);
  if (name == "all_colors" || name == "rainbow")
    colorModeIndex = 0;
  else if (name == "fore_color" || name == "fgcolor")
    colorModeIndex = 1;
  else if (name == "binary_colors" || name == "binary")
    colorModeIndex = 2;
}

juce::String PixelsEditor::getColorMode()
{
  return colorModeIndex == 2 ? "binary" : colorModeIndex == 1 ? "fgcolor" : "rainbow";
}

juce::Colour PixelsEditor::pixels_valuecolor(float v)
{
  const float low = (float)depthLow(), high = (float)depthHigh();
  const float range = high - low;
  if (colorModeIndex == 2)
    return v <= low + range * 0.5f ? backgroundColor : foregroundColor;
  const float rel = range == 0.0f || std::isnan(v) ? 0.0f : (v - low) / range;
  if (colorModeIndex == 0) {
    const float hue = (1.0f - rel) * 0.78f;
    return juce::Colour::fromHSV(hue - std::floor(hue), 1.0f, 1.0f, 0.9f);
  }
  auto channel = [&](int b, int f) {
    const double c = b + (f - b) * (double)rel;
    return (juce::uint8)(c > 255.0 ? 255 : c < 0.0 ? 0 : (int)c);
  };
  return juce::Colour(channel(backgroundColor.getRed(), foregroundColor.getRed()),
                      channel(backgroundColor.getGreen(), foregroundColor.getGreen()),
                      channel(backgroundColor.getBlue(), foregroundColor.getBlue()),
                      foregroundColor.getFloatAlpha());
}

// Coordinates: the domain axis runs over the values of a frame, the value
// axis over the frames (frame 0 at the top, or at the right when vertical).

double PixelsEditor::editorGetX(double v)
{
  const double W = getWidth();
  if (vertical()) {
    const double e = viewRange == 0.0 ? 1.0 : viewRange;
    return W - W / e * (v - viewMin);
  }
  const double D = container != nullptr ? container->getDomainRange() : 1.0;
  const double d0 = container != nullptr ? container->getDomainMin() : 0.0;
  return D == 0.0 ? 0.0 : (v - d0) * W / D;
}

double PixelsEditor::editorGetY(double v)
{
  const double H = getHeight();
  if (vertical()) {
    const double D = container != nullptr ? container->getDomainRange() : 1.0;
    const double d0 = container != nullptr ? container->getDomainMin() : 0.0;
    return D == 0.0 ? 0.0 : (v - d0) * H / D;
  }
  const double e = viewRange == 0.0 ? 1.0 : viewRange;
  return H / e * (v - viewMin);
}

double PixelsEditor::editorGetInvX(double x)
{
  const double W = getWidth();
  if (vertical()) {
    const double e = viewRange == 0.0 ? 1.0 : viewRange;
    const double s = W / e;
    return s == 0.0 ? viewMin : (W - x) / s + viewMin;
  }
  const double D = container != nullptr ? container->getDomainRange() : 1.0;
  const double d0 = container != nullptr ? container->getDomainMin() : 0.0;
  const double s = D == 0.0 ? 0.0 : W / D;
  return s == 0.0 ? d0 : d0 + x / s;
}

double PixelsEditor::editorGetInvY(double y)
{
  const double H = getHeight();
  if (vertical()) {
    const double D = container != nullptr ? container->getDomainRange() : 1.0;
    const double d0 = container != nullptr ? container->getDomainMin() : 0.0;
    const double s = D == 0.0 ? 0.0 : H / D;
    return s == 0.0 ? d0 : y / s + d0;
  }
  const double e = viewRange == 0.0 ? 1.0 : viewRange;
  const double s = H / e;
  return s == 0.0 ? viewMin : y / s + viewMin;
}

int PixelsEditor::getSize(void *o)
{
  return o != nullptr && pixelsInterface != nullptr && pixelsInterface->get_size != nullptr
             ? pixelsInterface->get_size(o, data)
             : 0;
}

void PixelsEditor::initOriginalLength(bool, void *o, double *length, double *start)
{
  *length = o != nullptr && pixelsInterface != nullptr && pixelsInterface->get_length != nullptr
                ? pixelsInterface->get_length(o, data)
                : 0.0;
  *start = 0.0;
}

void PixelsEditor::init_v_range(bool, void *o, double *min, double *max)
{
  *min = 0.0;
  *max = getSize(o);
}

// Drawing.

void PixelsEditor::resized()
{
  sizeChanged();
}

void PixelsEditor::paintEditorForeground(juce::Graphics &g, void *o)
{
  _drel_guiInterfacePixels *t = pixelsInterface;
  if (t == nullptr || o == nullptr || t->get_values == nullptr)
    return;
  const int n = t->get_length != nullptr ? t->get_length(o, data) : 0;
  float *values = nullptr;
  t->get_values(o, data, &values);
  if (values != nullptr && n > 0) {
    const bool vert = vertical();
    const int c0 = (int)(vert ? editorGetInvY(0) : editorGetInvX(0));
    const int c1 = (int)(vert ? editorGetInvY(getHeight()) : editorGetInvX(getWidth()));
    for (int c = juce::jmax(c0, 0); c <= juce::jmin(c1, n - 1); ++c) {
      const int from = (int)(vert ? editorGetY(c) : editorGetX(c));
      const int to = (int)(vert ? editorGetY(c + 1) : editorGetX(c + 1));
      pixels_draw_column(g, from, to, c, n, values);
    }
  }
  if (t->release_values != nullptr)
    t->release_values(o, data);
  drawDomainRulerGrid(g);
}

void PixelsEditor::pixels_draw_column(juce::Graphics &g, int from, int to, int c, int n,
                                      const float *values)
{
  const int F = getSize(object);
  int r0 = viewMin <= 0.0 || viewMin >= F ? 0 : (int)viewMin - 1;
  r0 = juce::jmax(r0, 0);
  int r1 = viewMax > 0.0 && viewMax < F ? (int)viewMax + 1 : F;
  r1 = juce::jmin(r1, F);
  for (int r = r0; r < r1; ++r) {
    g.setColour(pixels_valuecolor(values[(long)r * n + c]));
    if (vertical()) {
      const int a = (int)DrelUtilities::onScreen(editorGetX(r));
      const int b = (int)DrelUtilities::onScreen(editorGetX(r + 1));
      g.fillRect(b, from, std::abs(a - b), to - from);
    } else {
      const int a = (int)DrelUtilities::onScreen(editorGetY(r));
      const int b = (int)DrelUtilities::onScreen(editorGetY(r + 1));
      g.fillRect(from, a, to - from, std::abs(a - b));
    }
  }
}

void PixelsEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  if (bg.getFloatAlpha() > containerOpacity)
    bg = bg.withAlpha(containerOpacity);
  g.fillAll(bg);
  const auto clip = g.getClipBounds();
  const int w = clip.getWidth(), h = clip.getHeight();
  if (vertical()) {
    g.setColour(backgroundDarkColour);
    g.drawHorizontalLine(h - 2, 0.0f, (float)w);
    g.setColour(backgroundBrightColour);
    g.drawHorizontalLine(h - 1, 0.0f, (float)w);
  } else {
    g.setColour(backgroundDarkColour);
    g.drawVerticalLine(w - 2, 0.0f, (float)h);
    g.setColour(backgroundBrightColour);
    g.drawVerticalLine(w - 1, 0.0f, (float)h);
  }
}

juce::String PixelsEditor::valueText(double v, int extent)
{
  auto fits = [&](const juce::String &s) { return valueFont.getStringWidth(s) <= extent; };
  juce::String s = DrelUtilities::labelNumber(v, 2, true);
  if (fits(s))
    return s;
  s = DrelUtilities::labelNumber(v, 1, true);
  if (fits(s))
    return s;
  s = DrelUtilities::formatDecimalString(DrelUtilities::labelNumber(v), 0, false);
  if (fits(s))
    return s;
  return "...";
}

void PixelsEditor::paint(juce::Graphics &g)
{
  if (!backgroundImage.isValid() || backgroundDirty) {
    markStale();
    updateBackgroundOffscreens();
  }
  if (!opacityImage.isValid() || opacityDirty)
    updateOpacityOffscreen();
  paintLayers(g);
  paintFrameOrLasso(g);
  if (!movingSelection || !inside(editedRow, editedColumn) || pixelsInterface == nullptr ||
      pixelsInterface->get_value == nullptr)
    return;
  retain();
  const double v = pixelsInterface->get_value(object, data, editedRow, editedColumn);
  release();
  const bool vert = vertical();
  using DrelUtilities::onScreen;
  int x, y, w, h;
  if (!vert) {
    x = (int)onScreen(editorGetX(editedColumn));
    w = (int)(onScreen(editorGetX(editedColumn + 1)) - x);
    y = (int)onScreen(editorGetY(editedRow));
    h = (int)(onScreen(editorGetY(editedRow + 1)) - y);
  } else {
    const int right = (int)onScreen(editorGetX(editedRow));
    w = (int)std::fabs(right - onScreen(editorGetX(editedRow + 1)));
    x = right - w;
    y = (int)onScreen(editorGetY(editedColumn));
    h = (int)std::fabs(onScreen(editorGetY(editedColumn + 1)) - y);
  }
  const juce::Colour veil =
      (colorModeIndex == 0 ? juce::Colours::white
                           : juce::Colour::contrasting(backgroundColor, foregroundColor))
          .contrasting(1.0f)
          .withAlpha(vert ? 0.5f : 0.6f);
  g.setColour(veil);
  g.fillRect(x, 0, w, y);
  g.fillRect(x, y + h, w, getHeight() - y - h);
  g.fillRect(0, y, x, h);
  g.fillRect(x + w, y, getWidth() - x - w, h);
  const juce::String text = valueText(v, vert ? h : w);
  const int tw = valueFont.getStringWidth(text);
  g.setColour(pixels_valuecolor((float)v).contrasting(1.0f));
  g.setFont(valueFont);
  if (!vert) {
    g.drawSingleLineText(text, x + (w - tw) / 2, (int)(y + h / 2 + valueFont.getHeight() / 2));
  } else {
    g.saveState();
    g.addTransform(
        juce::AffineTransform::rotation(1.5707964f)
            .translated((float)(x + (w + valueFont.getHeight()) / 2), (float)(y + (h - tw) / 2)));
    getTextLayout(text, valueFont, pixels_valuecolor((float)v).contrasting(1.0f), (float)(tw + 2))
        .draw(g, {0.0f, 0.0f, (float)(tw + 2), valueFont.getHeight() + 2.0f});
    g.restoreState();
  }
}

// Editing.

bool PixelsEditor::inside(int row, int column)
{
  _drel_guiInterfacePixels *t = pixelsInterface;
  if (t == nullptr || row < 0 || column < 0)
    return false;
  const int n = t->get_length != nullptr ? t->get_length(object, data) : 0;
  return row < getSize(object) && column < n;
}

double PixelsEditor::dragStep(bool shift)
{
  double low = 0.0, high = 0.0;
  valueRange(&low, &high);
  const float span = (float)(high - low);
  const double s = span < 10.0f ? 0.01 : span < 100.0f ? 0.1 : span < 1000.0f ? 1.0 : 10.0;
  return shift ? s * 10.0 : s;
}

void PixelsEditor::startDragging(int x, int y, int, int, bool, bool)
{
  movingSelection = true;
  lastDragX = x;
  lastDragY = y;
  if (vertical()) {
    editedColumn = (int)editorGetInvY(y);
    editedRow = (int)editorGetInvX(x);
  } else {
    editedColumn = (int)editorGetInvX(x);
    editedRow = (int)editorGetInvY(y);
  }
  if (colorModeIndex == 2 && inside(editedRow, editedColumn) && pixelsInterface->get_value &&
      pixelsInterface->set_value) {
    retain();
    double low = 0.0, high = 0.0;
    valueRange(&low, &high);
    const double v = pixelsInterface->get_value(object, data, editedRow, editedColumn);
    pixelsInterface->set_value(object, data, editedRow, editedColumn,
                               v <= low + (high - low) * 0.5 ? high : low);
    release();
  }
  juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement(true, false);
  if (listener != nullptr)
    listener->doAction("unboundMouseDrag");
}

void PixelsEditor::dragSelection(int x, int y, int dx, int dy, bool shift, bool)
{
  if (!inside(editedRow, editedColumn) || pixelsInterface->get_value == nullptr ||
      pixelsInterface->set_value == nullptr)
    return;
  const double stepSize = dragStep(shift);
  retain();
  double low = 0.0, high = 0.0;
  valueRange(&low, &high);
  const double v = pixelsInterface->get_value(object, data, editedRow, editedColumn);
  double nv =
      vertical() ? v - stepSize * (lastDragX - (x + dx)) : v - stepSize * (y + dy - lastDragY);
  nv = juce::jlimit(low, high, nv);
  pixelsInterface->set_value(object, data, editedRow, editedColumn, nv);
  release();
  lastDragX = x + dx;
  lastDragY = y + dy;
}

void PixelsEditor::endMovingSelection()
{
  movingSelection = false;
  editedColumn = editedRow = -1;
  juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement(false, false);
  if (listener != nullptr)
    listener->doAction("infiniteMouseDrag");
}

// Configuration text.

juce::String PixelsEditor::getConfigAsString()
{
  juce::String s = "interface pixels, " + getBasicConfigAsString();
  if (colorModeIndex != 0)
    s << ", colormode " << getColorMode();
  if (!defaultDepth)
    s << ", depth " << DrelUtilities::doubleToString(depthLow()) << " "
      << DrelUtilities::doubleToString(depthHigh());
  return s;
}

juce::String PixelsEditor::getWholeConfigAsString()
{
  return "interface pixels, " + getWholeBasicConfigAsString() + ", colormode " + getColorMode() +
         ", depth " + DrelUtilities::doubleToString(depthLow()) + " " +
         DrelUtilities::doubleToString(depthHigh());
}
