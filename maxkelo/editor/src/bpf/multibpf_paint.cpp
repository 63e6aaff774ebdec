// MultibpfEditor: the layers of paint, the children's layout, the dispatch
// of the shapes over the shown columns, each column's frame, zero line and
// name, the labels of non-finite values and the value ruler.
#include "bpf_common.h"
#include "keloeditor/base/editor_images.h"
#include "keloeditor/bpf/multibpf_editor.h"

using namespace bpfdetail;

void MultibpfEditor::resized()
{
  if (getWidth() < 1 && getHeight() < 1)
    return;
  if (innerBar != nullptr)
    innerBar->setBounds(0, 0, getWidth(), 15);
  // The bar keeps the top 15 pixels and the editor gets the rest; at a height of 10 the limit
  // gives it 0 instead of -5.
  if (innerEditor != nullptr)
    innerEditor->setBounds(0, 15, getWidth(), std::max(0, getHeight() - 15));
  if (backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    // Both images were made for the old size. Setting the flags here lets the next paint rebuild
    // them; an invalid background needs no flag, because paint tests for that itself.
    opacityDirty = true;
    backgroundDirty = true;
    createAndDrawRangeRulerBackground();
  }
  setPlaceholder(viewVisible);
}

// Builds the picture from back to front: the cached opacity image, the cached background image,
// then what changes with the mouse (range or cursor, dragged frames, lasso, zoom) drawn directly.
// Only the two images are kept between calls.
void MultibpfEditor::paint(juce::Graphics &g)
{
  // A dirty background is left as it is while a range is being selected or frames are being moved,
  // so the columns aren't redrawn at every mouse move. The flag stays set and takes effect at the
  // first paint after the gesture. An invalid image is rebuilt in any case.
  if (!backgroundImage.isValid() || (backgroundDirty && !selecting && !movingSelection))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty) {
    updateOpacityOffscreen();
    opacityDirty = false;
  }
  const bool S = isStacked();
  if (innerEditor == nullptr &&
      (!S || (container != nullptr && container->getOpacityProgressive()) || foremost))
    g.drawImageAt(opacityImage, 0, 0);
  g.drawImageAt(backgroundImage, 0, 0);
  const int W = getWidth(), H = getHeight();
  const bool vert = vertical();
  if (foremost && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(0, 0, W, H, 2);
  }
  g.setColour(selectionColor);
  // While selecting, this branch is taken even for an empty range, which keeps the paste cursor
  // from showing during the gesture.
  if (selecting || selStart != selEnd) {
    g.setOpacity(0.3f);
    if (vert) {
      const int y0 = itrunc(editorGetY(selStart));
      g.fillRect(0, y0, W, itrunc(editorGetY(selEnd) - y0));
    } else {
      const int x0 = itrunc(editorGetX(selStart));
      // The width is measured from the already truncated x0, so the right edge falls on the
      // truncated end: 10.7 to 20.9 starts at 10, is 10 wide and ends at 20.
      g.fillRect(x0, 0, itrunc(editorGetX(selEnd) - x0), H);
    }
  } else if (pasteCursor > hiddenCursor) {
    // hiddenCursor is the marker for no cursor: a position equal to it or below draws nothing. A
    // range drag stores it in pasteCursor.
    if (vert)
      g.drawHorizontalLine(itrunc(editorGetY(pasteCursor)), 0.0f, (float)W);
    else
      g.drawVerticalLine(itrunc(editorGetX(pasteCursor)), 0.0f, (float)H);
  }
  if (movingSelection) {
    _drel_guiInterface *t = getInterface();
    // The retain is paired with the release after the switch. Each case must therefore leave by
    // break; a return from inside would skip the release.
    retain(t, object, data);
    g.setFont(coordinatesFont);
    if (!vert)
      g.drawText(getDraggingCoordinatesString(), 2, 2, W - 4, 10, juce::Justification::centredLeft,
                 true);
    g.setOpacity(0.5f);
    // Envelope shapes have no preview of their own: 4 and 5 fall to the default and are shown as
    // lines with points, without a fill.
    switch (shape) {
    case 1:
      drawBpfViewSelection(g, object, false);
      break;
    case 2:
      drawPeeksViewSelection(g, object);
      break;
    case 3:
    case 6:
      drawStepsViewSelection(g, object);
      break;
    case 7:
      drawLineStepsViewSelection(g, object);
      break;
    default:
      drawBpfViewSelection(g, object, true);
      break;
    }
    release(t, object, data);
  } else if (changing) {
    g.setFont(coordinatesFont);
    if (!vert)
      g.drawText(getMovingCoordinatesString(), 2, 2, W - 4, 10, juce::Justification::centredLeft,
                 true);
  } else if (lassoActive) {
    g.setOpacity(0.3f);
    g.fillPath(lassoPath);
    g.setOpacity(1.0f);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  // zoomRect holds x, y, width and height. It is shown as a full-width band and a full-height
  // band; both are translucent, so the rectangle itself appears darker where they cross.
  if (zoomRectActive) {
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    g.fillRect(0, zoomRect[1], W, zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], H);
  }
}

void MultibpfEditor::paintEditorBackground(juce::Graphics &g)
{
  // A stacked editor starts from a fully transparent fill, so the image doesn't hide what is drawn
  // beneath it.
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
  drawViewDomainBounds(g);
  if (innerEditor == nullptr)
    drawDomainRulerGrid(g);
}

void MultibpfEditor::paintEditorForeground(juce::Graphics &g, void *o)
{
  if (innerEditor != nullptr)
    return;
  // shown is a reference to the member paintColumns, not a copy. Nothing called from the loops
  // below may refill that member, or the list would change while it is being walked.
  collectShownColumns(paintColumns);
  const juce::Array<int> &shown = paintColumns;
  const int n = shown.size();
  if (n == 0)
    return;
  const int D = extent();
  const bool vert = vertical();
  // With a layoutIndex other than 0 every column gets the whole extent and later columns are drawn
  // over earlier ones. With 0 the extent is divided into one band for each shown column.
  if (layoutIndex != 0) {
    for (int i = 0; i < n; ++i)
      drawColumn(g, o, shown[i], i, 0, D);
    return;
  }
  // The band stays fractional and only the start of each is truncated, so rounding doesn't add up:
  // an extent of 100 for 3 columns starts them at 0, 33 and 66. When vertical the first column
  // takes the rightmost band, and the starts are 66, 33 and 0.
  const double band = (double)D / n;
  const bool throughImage = shape == 0 || shape == 1 || shape == 4 || shape == 5 || shape > 7;
  if (!throughImage) {
    for (int i = 0; i < n; ++i) {
      const int start = vert ? itrunc(D - (i + 1) * band) : itrunc(i * band);
      drawColumn(g, o, shown[i], i, start, itrunc(band));
    }
    return;
  }
  // Lines and envelopes are drawn into an image of one band, so that a band
  // clips its own drawing and the envelope's floor is the band's edge.
  const int side = std::max(1, itrunc(band + 0.5));
  // One image serves all the bands in turn, so it must be cleared to transparent before each
  // column; otherwise the previous columns would be drawn again in the next band.
  juce::Image image =
      DrelUtilities::boundedImage(vert ? side : getWidth(), vert ? getHeight() : side);
  for (int i = 0; i < n; ++i) {
    image.clear(image.getBounds(), juce::Colours::white.withAlpha(0.0f));
    {
      // The inner scope ends this context before the image is copied, so that all drawing into it
      // has been completed by then.
      juce::Graphics ig(image);
      // The start is 0 because the image has its own coordinates; the band's offset is applied
      // when the image is drawn into g.
      drawColumn(ig, o, shown[i], i, 0, itrunc(band));
    }
    if (vert)
      g.drawImageAt(image, itrunc(getWidth() - (i + 1) * band), 0);
    else
      g.drawImageAt(image, 0, itrunc(i * band));
  }
}

void MultibpfEditor::drawBpfNames(juce::Graphics &g, void *o, int column, juce::Colour colour,
                                  int start, int size)
{
  const char *raw = mTable != nullptr && mTable->get_bpf_name != nullptr
                        ? mTable->get_bpf_name(o, data, column)
                        : nullptr;
  // A table without a name callback, or a callback that returns null, gives a made-up name such as
  // "bpf 2" for column 2.
  const juce::String name =
      raw != nullptr ? juce::String::fromUTF8(raw) : "bpf " + juce::String(column);
  const juce::Font font = namesFontForBand(size);
  g.setFont(font);
  g.setColour(colour);
  const int w = font.getStringWidth(name);
  if (!vertical()) {
    const int h = itrunc(font.getHeight());
    // The name stands on the lower edge of the band, 2 pixels from the left.
    g.drawText(name, 2, start + size - h, w, h, juce::Justification::centredLeft, false);
    return;
  }
  const float h = font.getHeight();
  juce::TextLayout layout = getTextLayout(name, font, colour, (float)(w + 2));
  juce::Graphics::ScopedSaveState state(g);
  // A quarter turn makes the text's height extend leftwards from the origin. Moving the origin
  // right by that height plus 2 puts the name just inside the band's left edge, reading downwards
  // from y 2.
  g.addTransform(
      juce::AffineTransform::rotation(1.5707964f).translated((float)(start + itrunc(h) + 2), 2.0f));
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(w + 2), (float)itrunc(h)));
}

juce::Font MultibpfEditor::namesFontForBand(int size) const
{
  juce::Font font = namesFont;
  // The font is only ever reduced. A band of 8 pixels gets a height of 8, and a band of size 0
  // still gets 1, so the height never reaches zero.
  if (font.getHeight() > size)
    font.setHeight((float)std::max(1, size));
  return font;
}

void MultibpfEditor::drawNanOrInfText(juce::Graphics &g, double value, int x, int y, bool rotated)
{
  static const juce::String nanText("NaN"), infText("inf"), minusInfText("-inf");
  // NaN has to be tested first, since it compares false with everything and would come out as
  // "-inf". Callers pass only non-finite values: a finite negative number would be labelled "-inf"
  // as well.
  const juce::String &text = std::isnan(value) ? nanText : (value > 0 ? infText : minusInfText);
  // Shifts the text back so that it sits roughly centred on the frame's time position; "-inf" is
  // longer and gets 7 pixels instead of 5.
  const int dx = !std::isnan(value) && value < 0 ? 7 : 5;
  juce::Graphics::ScopedSaveState state(g);
  g.setFont(coordinatesFont);
  if (!rotated) {
    g.drawSingleLineText(text, x - dx, y);
    return;
  }
  const int h = itrunc(namesFont.getHeight());
  const int w = coordinatesFont.getStringWidth(text);
  juce::TextLayout layout = getTextLayout(text, namesFont, foregroundColor, (float)(w + 2));
  g.addTransform(
      juce::AffineTransform::rotation(1.5707964f).translated((float)(x + h), (float)(y - dx)));
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(w + 2), (float)h));
}

// The bounds of every shown column, as the panels write them.
int MultibpfEditor::getWantedRangeRulerSize()
{
  // The view's own bounds are measured too, because the ruler shows them when the columns are
  // superposed and the foremost one isn't among those shown.
  juce::StringArray texts{DrelUtilities::labelNumber(viewMin, 3, true),
                          DrelUtilities::labelNumber(viewMax, 3, true)};
  for (int column : shownColumns()) {
    double lo = 0, hi = 0;
    getColumnBounds(column, &lo, &hi);
    texts.add(DrelUtilities::labelNumber(lo, 3, true));
    texts.add(DrelUtilities::labelNumber(hi, 3, true));
  }
  return rangeRulerSizeFor(namesFont, texts, false);
}

void MultibpfEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  // Only lowers the alpha to the editor's opacity; a background that is already more transparent
  // keeps its own.
  if (bg.getFloatAlpha() > opacity)
    bg = bg.withAlpha(opacity);
  g.fillAll(bg);
  const juce::Array<int> shown = shownColumns();
  const int D = extent();
  // The test for an empty list also avoids a division by zero; the whole extent then counts as one
  // band.
  const double band = layoutIndex != 0 || shown.isEmpty() ? D : (double)D / shown.size();
  juce::Font font = namesFont;
  // Two labels share each band, the minimum and the maximum, so the font may take at most half of
  // it: a band of 16 pixels limits the height to 8.
  if (font.getHeight() > 0.5 * band)
    font.setHeight((float)std::max(1, itrunc(0.5 * band)));
  g.setFont(font);
  const int fontHeight = itrunc(font.getHeight());
  // The texts run across the ruler with a pad of 2 pixels.
  const float room = (float)((container != nullptr ? container->getRangeRulerSize() : 30) - 2);
  auto texts = [&](double lo, double hi, juce::String *minText, int *minWidth,
                   juce::String *maxText, int *maxWidth) {
    *minText = DrelUtilities::rulerText(font, DrelUtilities::labelNumber(lo, 3, true), room);
    *maxText = DrelUtilities::rulerText(font, DrelUtilities::labelNumber(hi, 3, true), room);
    *minWidth = font.getStringWidth(*minText) + 2;
    *maxWidth = font.getStringWidth(*maxText) + 2;
  };
  juce::String minText, maxText;
  int minWidth, maxWidth;
  if (layoutIndex != 0) {
    double lo = viewMin, hi = viewMax;
    // Superposed columns share one ruler, which can show the bounds of only one of them. The
    // foremost column is used if it is shown, otherwise the view's bounds set above remain.
    if (allColumns || shown.contains(viewForemostIndex))
      getColumnBounds(viewForemostIndex, &lo, &hi);
    texts(lo, hi, &minText, &minWidth, &maxText, &maxWidth);
    drawSingleViewInfoBackground(g, font, 0, 0, D, minText, minWidth, maxText, maxWidth,
                                 fontHeight);
    return;
  }
  for (int i = 0; i < shown.size(); ++i) {
    double lo, hi;
    getColumnBounds(shown[i], &lo, &hi);
    texts(lo, hi, &minText, &minWidth, &maxText, &maxWidth);
    // The same formula as in paintEditorForeground. The two must stay alike, or the ruler's labels
    // would drift away from the bands they describe.
    const int start = vertical() ? itrunc(D - (i + 1) * band) : itrunc(i * band);
    drawSingleViewInfoBackground(g, font, i, start, itrunc(band), minText, minWidth, maxText,
                                 maxWidth, fontHeight);
  }
}

void MultibpfEditor::drawSingleViewInfoBackground(juce::Graphics &g, juce::Font font, int position,
                                                  int start, int size, const juce::String &minText,
                                                  int minWidth, const juce::String &maxText,
                                                  int maxWidth, int fontHeight)
{
  const juce::Rectangle<int> clip = g.getClipBounds();
  const int W = clip.getWidth(), H = clip.getHeight();
  const int R = container != nullptr ? container->getRangeRulerSize() : 30;
  // The tick takes a fifth of the ruler with a minimum of 3: a ruler of 30 gets 6, one of 10 gets
  // 3.
  const float tick = (float)(R < 15 ? 3 : R / 5);
  const bool vert = vertical();
  if (layoutIndex == 0 && position % 2 == 1) {
    const juce::Colour shade = backgroundColor.getBrightness() > 0.6f
                                   ? backgroundColor.darker(0.1f)
                                   : backgroundColor.brighter(0.1f);
    g.setColour(shade.withAlpha(0.3f));
    if (vert)
      g.fillRect(start, 0, size, getHeight());
    else
      g.fillRect(0, start, getWidth(), size);
  }
  g.setColour(foregroundColor);
  if (!vert) {
    const int bottom = start + size;
    // The text is right-aligned with a gap of 2 pixels to the ruler's edge: a ruler of 30 and a
    // width of 20 start it at 8. With less than 3 pixels to spare it starts at 0. The minimum goes
    // at the bottom, since values grow upwards here.
    g.drawSingleLineText(minText, R - minWidth >= 3 ? R - minWidth - 2 : 0, bottom - 2);
    g.drawHorizontalLine(bottom - 1, (float)R - tick, (float)R);
    g.drawSingleLineText(maxText, R - maxWidth >= 3 ? R - maxWidth - 2 : 0, start + fontHeight);
    g.drawHorizontalLine(start, (float)R - tick, (float)R);
    g.setColour(darkBand);
    g.drawLine((float)(W - 1), (float)start, (float)(R - 1), (float)bottom);
    g.setColour(lightBand);
    g.drawLine((float)W, (float)start, (float)R, (float)bottom);
    if (position >= 0) {
      g.setColour(backgroundColor.brighter(0.4f));
      g.drawHorizontalLine(bottom - 1, 0.0f, (float)W);
      g.setColour(backgroundColor.darker(0.4f));
      g.drawHorizontalLine(bottom, 0.0f, (float)W);
    }
    g.setColour(foregroundColor);
    return;
  }
  const int right = start + size;
  // The state is saved inside the lambda, so the rotation ends with each label and the ticks and
  // separators drawn in between use plain coordinates.
  auto rotated = [&](const juce::String &text, int width, float tx, float ty, int height) {
    juce::Graphics::ScopedSaveState state(g);
    juce::TextLayout layout = getTextLayout(text, font, foregroundColor, (float)(width + 2));
    g.addTransform(juce::AffineTransform::rotation(1.5707964f).translated(tx, ty));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(width + 2), (float)height));
  };
  rotated(minText, minWidth, (float)(start + itrunc(font.getHeight() + 2) - 1),
          (float)std::max(0, R - minWidth), itrunc(font.getHeight() + 2));
  g.drawVerticalLine(right - 1, (float)R - tick, (float)R);
  rotated(maxText, maxWidth, (float)(right - fontHeight / 2 + 3), (float)std::max(0, R - maxWidth),
          itrunc(font.getHeight()));
  g.drawVerticalLine(start, (float)R - tick, (float)R);
  g.setColour(darkBand);
  g.drawHorizontalLine(H - 1, (float)start, (float)right);
  g.setColour(lightBand);
  g.drawHorizontalLine(H, (float)start, (float)right);
  if (position >= 0) {
    g.setColour(backgroundColor.darker(0.4f));
    g.drawVerticalLine(right - 1, 0.0f, (float)H);
    g.setColour(backgroundColor.brighter(0.4f));
    g.drawVerticalLine(right, 0.0f, (float)H);
  }
  g.setColour(foregroundColor);
}
