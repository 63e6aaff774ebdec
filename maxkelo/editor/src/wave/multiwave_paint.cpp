// MultiwaveEditor: the layers of paint, the waves of every shown column in
// their bands, the progress layers, the value panels and the wave names.
#include <cmath>
#include <optional>

#include "keloeditor/base/editor_images.h"
#include "keloeditor/wave/multiwave_editor.h"
#include "keloeditor/wave/wave_editing.h"

namespace {
// Moves away from the colour's own brightness, so a shaded outline shows on light and dark
// backgrounds alike.
juce::Colour shade(juce::Colour c, float amount)
{
  return c.getBrightness() > 0.6f ? c.darker(amount) : c.brighter(amount);
}
} // namespace

// The waves are kept in an offscreen image that is renewed only when it is missing or stale. The
// selection, the cursor, the status text and the progress are drawn over it on every paint, so
// moving them doesn't draw the waves again. While a selection is being dragged a valid image is
// kept even if it is stale.
void MultiwaveEditor::paint(juce::Graphics &g)
{
  // A view made stale by its container (a new domain, a new layout) draws
  // again as well.
  if (!backgroundImage.isValid() || ((foregroundDirty || configurationChanged) && !selecting)) {
    // A frame count different from the one the cache was built for means that its summaries no
    // longer match the track.
    if (!backgroundImage.isValid() || getSize(object) != zoomCache.getCache().frames)
      zoomCache.initZoomCache(true, true);
    updateBackgroundOffscreens();
    // A resize may only have scaled the old image: draw again on the next paint.
    foregroundDirty = backgroundDirty && viewVisible;
    // The repeat ends by itself. On the first paint backgroundDirty is still set, so
    // foregroundDirty stays true and another paint is requested; backgroundDirty is cleared
    // further down, so on the second paint foregroundDirty becomes false, unless a new change has
    // set the flag meanwhile.
    if (foregroundDirty)
      repaint();
  }
  if (!opacityImage.isValid() || backgroundDirty) {
    updateOpacityOffscreen();
    backgroundDirty = false;
  }
  // In a stack each view would lay its own opacity colour over the views below it. That is why a
  // stacked view that isn't foremost skips the image, unless its container asks for progressive
  // opacity.
  const bool stacked = isStacked();
  // The opacity image is one colour: a transparent one changes nothing.
  if (innerEditor == nullptr &&
      !(stacked && !isForemostView() && container != nullptr &&
        !container->getOpacityProgressive()) &&
      opacityImage.isValid() && opacityImage.getPixelAt(0, 0).getAlpha() != 0)
    g.drawImageAt(opacityImage, 0, 0);
  drawBackgroundImage(g);

  const bool v = vertical();
  // A selection takes precedence over the paste cursor, and a negative cursor index means that
  // there is none. In a vertical view the frames run down the height, so the cursor is a
  // horizontal line there.
  if (selectionStart != selectionEnd) {
    paintMultiwaveSelection(g);
  } else if (pasteCursorIndex >= 0) {
    g.setColour(selectionColor);
    const int p = framePixel(pasteCursorIndex);
    if (v)
      g.drawHorizontalLine(p, 0.0f, (float)getWidth());
    else
      g.drawVerticalLine(p, 0.0f, (float)getHeight());
  }
  if (isForemostView() && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(getLocalBounds(), 2);
  }
  // The status text is written in horizontal views only. Selecting comes before drawing, and
  // drawing before moving. The call is made even with empty text because it also draws the lasso.
  if (!v) {
    juce::String text;
    if (selecting || arrowKeyDown)
      text = juce::String::formatted("%d - %d", selectionStart, selectionEnd);
    else if (drawing)
      text = getDrawingValueString();
    else if (changingPosition)
      text = getMovingCoordinatesString();
    WaveEditing::drawStatus(g, paintFont, foregroundColor, getWidth(), text, lassoActive,
                            lassoPath);
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  if (zoomRectActive) {
    // Two translucent bars, one across the full width and one down the full height, cross at the
    // zoom rectangle. Their overlap is painted twice, so it reaches an alpha of about 0.36 against
    // 0.2 elsewhere and stands out without an outline.
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    g.fillRect(0, zoomRect[1], getWidth(), zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], getHeight());
  }
  // A container with optimized progress display doesn't get the progress drawn here.
  if (container == nullptr || !container->isProgressDisplayOptimized())
    drawProgress(g);
}

void MultiwaveEditor::paintMultiwaveSelection(juce::Graphics &g)
{
  g.setColour(selectionColor.withAlpha(0.3f));
  // The added 1 makes the end frame's pixel part of the selection: pixels 100 and 300 give a bar
  // 201 wide. Edges that arrive in descending order are swapped, as a rectangle of negative width
  // would draw nothing.
  int x0 = framePixel(selectionStart), x1 = framePixel(selectionEnd) + 1;
  if (x1 < x0)
    std::swap(x0, x1);
  if (vertical())
    g.fillRect(0, x0, getWidth(), x1 - x0);
  else
    g.fillRect(x0, 0, x1 - x0, getHeight());
}

void MultiwaveEditor::paintEditorBackground(juce::Graphics &g)
{
  // A stacked view fills with a fully transparent colour, so the views beneath stay visible. With
  // an inner editor the grid is left out here.
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
  drawViewDomainBounds(g);
  if (innerEditor == nullptr)
    drawDomainRulerGrid(g);
}

void MultiwaveEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  // With an inner editor this view draws no waves of its own. The arguments -1 and nullptr below
  // ask for the whole wave in its usual colour; the progress layer passes a first frame and a
  // colour instead.
  if (innerEditor != nullptr)
    return;
  if (shapeIndex == shape_lines)
    drawMultiLinesView(g, track, -1, nullptr);
  else
    drawMultiView(g, track, shapeIndex);
}

// Sizes come from the clip and not from the component, so the same code can fill an offscreen
// image of another size. The column count comes from the given track.
void MultiwaveEditor::drawMultiLinesView(juce::Graphics &g, void *track, int firstFrame,
                                         juce::Colour *colours)
{
  if (track == nullptr || multiwaveInterface == nullptr ||
      multiwaveInterface->get_waves_num == nullptr)
    return;
  const int n = multiwaveInterface->get_waves_num(track, data);
  if (n < 1)
    return;
  const juce::Rectangle<int> clip = g.getClipBounds();
  const bool v = vertical();
  const int W = clip.getWidth(), H = clip.getHeight();
  const int k = allColumnsVisible ? n : visibleColumnIndexes.size();
  if (k <= 0)
    return;
  auto columnAt = [&](int p) { return allColumnsVisible ? p : visibleColumnIndexes[p]; };
  // Superposed waves all get the full extent as their band and are drawn straight into the target
  // in list order, so a later one covers an earlier one.
  if (viewLayoutIndex == 1) {
    for (int p = 0; p < k; ++p)
      drawColumn(g, track, shape_lines, columnAt(p), p, v ? 0 : clip.getY(), v ? W : H, firstFrame,
                 colours, v ? H : W);
    return;
  }
  drawInBandImages(g, track, shape_lines, k, W, H, clip.getPosition(), firstFrame, colours);
}

// Picks one of three ways: one shared band for the superposed layout, direct drawing at band
// offsets, or, for envelopes, drawing clipped to each band. Envelopes are measured against the
// component and the other shapes against the clip.
void MultiwaveEditor::drawMultiView(juce::Graphics &g, void *track, int shape)
{
  if (shape == shape_lines) {
    drawMultiLinesView(g, track, -1, nullptr);
    return;
  }
  if (track == nullptr || multiwaveInterface == nullptr ||
      multiwaveInterface->get_waves_num == nullptr)
    return;
  const int n = multiwaveInterface->get_waves_num(track, data);
  if (n < 1)
    return;
  const bool v = vertical();
  const juce::Rectangle<int> clip = g.getClipBounds();
  const bool envelope = shape == shape_envelope;
  const int W = envelope ? getWidth() : clip.getWidth();
  const int H = envelope ? getHeight() : clip.getHeight();
  const int E = v ? W : H;
  const int k = allColumnsVisible ? n : visibleColumnIndexes.size();
  if (k <= 0)
    return;
  auto columnAt = [&](int p) { return allColumnsVisible ? p : visibleColumnIndexes[p]; };
  const int domain = v ? H : W;
  if (viewLayoutIndex == 1) {
    for (int p = 0; p < k; ++p)
      drawColumn(g, track, shape, columnAt(p), p, 0, E, -1, nullptr, domain);
    return;
  }
  const float band = (float)E / (float)k;
  if (!envelope) {
    for (int p = 0; p < k; ++p) {
      // In a vertical view the first wave takes the rightmost band. Three waves over 100 pixels
      // have bands of 33.3: the offsets are 66, 33 and 0 there, and 0, 33 and 66 in a horizontal
      // view. Multiplying the fractional band by the position keeps rounding errors from adding
      // up.
      const int offset_ = v ? (int)(E - (p + 1) * band) : (int)(p * band);
      drawColumn(g, track, shape, columnAt(p), p, offset_, (int)band, -1, nullptr, domain);
    }
    return;
  }
  drawInBandImages(g, track, shape, k, W, H, {0, 0}, -1, nullptr);
}

// Draws the waves one by one, each confined to its own band, by one of two routes: directly into
// the target when the band lies wholly inside the clip, or through the shared bandImage when it
// doesn't.
void MultiwaveEditor::drawInBandImages(juce::Graphics &g, void *track, int shape, int k, int W,
                                       int H, juce::Point<int> origin, int firstFrame,
                                       juce::Colour *colours)
{
  // Each column draws inside its band as if into an image of the band's
  // size: its origin at the band's corner and everything clipped to the band.
  const bool v = vertical();
  const float band = (float)(v ? W : H) / (float)k;
  // The area is rounded to the nearest pixel while drawColumn gets the band cut down: a band of
  // 2.6 has an area of 3 pixels and a wave 2 pixels high. At least one pixel is kept, so that many
  // waves in little space still have an area.
  const int thickness = juce::jmax(1, (int)(band + 0.5f));
  const juce::Point<int> size =
      DrelUtilities::boundedImageSize(v ? thickness : W, v ? H : thickness);
  const juce::Rectangle<int> clip = g.getClipBounds();
  // Drawing into an image of the view's own, whole and untransformed, the
  // bands' fills are written into its pixels directly. Only across a
  // horizontal view: there the path fill's edges are steep and it takes each
  // pixel's exact area too, where along a vertical one it samples the
  // shallow edges a few times per row and differs by several levels.
  std::optional<juce::Image::BitmapData> bits;
  // Direct writing bypasses the graphics context, so nothing the context would do may matter. A
  // mirrored view is ruled out because its waves are turned over by a transform, and a scale other
  // than 1 because coordinates would no longer be pixels.
  if (!v && offscreenTarget != nullptr && offscreenTarget->isValid() && !viewInversed &&
      offscreenTarget->getFormat() == juce::Image::ARGB && clip == offscreenTarget->getBounds() &&
      g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    bits.emplace(*offscreenTarget, juce::Image::BitmapData::readWrite);
  for (int p = 0; p < k; ++p) {
    const juce::Point<int> at = v ? juce::Point<int>(origin.x + (int)(W - (p + 1) * band), origin.y)
                                  : juce::Point<int>(origin.x, origin.y + (int)(p * band));
    const juce::Rectangle<int> area(at.x, at.y, size.x, size.y);
    // A band the clip cuts would see a smaller clip than its image has: it
    // is drawn into the band image, cleared, and composited.
    if (clip.contains(area)) {
      // setOrigin and the clip add to the current state, so each pass must restore them; otherwise
      // the second band would start from the first one's corner and be clipped to it.
      juce::Graphics::ScopedSaveState save(g);
      g.setOrigin(at);
      g.reduceClipRegion(0, 0, size.x, size.y);
      WaveRaster raster;
      if (bits) {
        raster = {&*bits, at, area};
        // bandRaster points at a variable that lives for this pass only. drawColumn picks it up
        // from the member, so it is set just before the call and cleared just after, and later
        // drawing can't meet a dead pointer.
        bandRaster = &raster;
      }
      drawColumn(g, track, shape, columnAtPosition(p), p, 0, (int)band, firstFrame, colours,
                 v ? H : W);
      bandRaster = nullptr;
      continue;
    }
    // The image is kept between calls and made again only when the size differs. It therefore
    // still holds the previous wave and has to be cleared for every band.
    if (!DrelUtilities::hasBoundedSize(bandImage, size.x, size.y))
      bandImage = DrelUtilities::boundedImage(size.x, size.y);
    bandImage.clear(bandImage.getBounds(), juce::Colours::white.withAlpha(0.0f));
    {
      juce::Graphics bg(bandImage);
      drawColumn(bg, track, shape, columnAtPosition(p), p, 0, (int)band, firstFrame, colours,
                 v ? H : W);
    }
    g.drawImageAt(bandImage, at.x, at.y);
  }
}

// Draws one wave into its band: outline and zero line first, then the wave, then its name.
// bandOffset and bandSize lie along the value axis, and E is the extent along the domain axis. The
// sample pointer from get_ptr is given back by release_ptr at the end, so a return added in
// between would have to release it too.
void MultiwaveEditor::drawColumn(juce::Graphics &g, void *track, int shape, int column,
                                 int position, int bandOffset, int bandSize, int firstFrame,
                                 juce::Colour *colours, int E)
{
  _drelGuiInterfaceMultiwave *t = multiwaveInterface;
  if (t == nullptr || t->get_ptr == nullptr)
    return;
  const bool v = vertical();
  const juce::Colour colour = colours != nullptr ? colours[0] : getWaveColor(track, column);
  double lo = 0, hi = 0;
  columnBounds(column, &lo, &hi);
  // A flat column would give a range of 0, and the positions below divide by it.
  double r = std::fabs(hi - lo);
  if (r == 0.0)
    r = 1.0;
  WaveShapeFrame f;
  f.scratchPath = &shapePath;
  f.scratchChains = &shapeChains;
  f.raster = bandRaster;
  float *values = nullptr;
  double displayOffset = 0.0;
  t->get_ptr(track, data, column, &values, &f.size, &f.stride, &f.ringHead, &f.ringStorage,
             &f.ringSize, &displayOffset);
  const juce::Rectangle<int> clip = g.getClipBounds();

  juce::Colour base = backgroundColor;
  // Every second band gets an outline in a shifted colour to tell neighbours apart. The shifted
  // colour stays in base, from which the zero line and the name take their contrast.
  if (viewLayoutIndex != 1 && position % 2 == 1) {
    base = shade(backgroundColor, 0.1f).withAlpha(0.3f);
    g.setColour(base);
    if (v)
      g.drawRect(bandOffset, 0, bandSize, clip.getHeight(), 1);
    else
      g.drawRect(0, bandOffset, clip.getWidth(), bandSize, 1);
  }
  // Drawn only when zero lies strictly inside the bounds. For -1..3 in a band of 100 pixels zero
  // sits a quarter of the way up: about 25 pixels from the left in a vertical view, and about 75
  // from the top in a horizontal one, where pixels count downwards.
  if (f.size >= 1 && lo < 0.0 && lo + r > 0.0) {
    g.setColour(shade(base, 0.4f).withAlpha(0.3f));
    if (v)
      g.drawVerticalLine(WaveShapes::toPixel(bandOffset + bandSize * (0.0 - lo) / r + 0.5), 0.0f,
                         (float)clip.getHeight());
    else
      g.drawHorizontalLine(bandOffset +
                               WaveShapes::toPixel(bandSize - bandSize * (0.0 - lo) / r + 0.5),
                           0.0f, (float)clip.getWidth());
  }

  f.values = values;
  f.vertical = v;
  f.multi = true;
  f.domainExtent = E;
  f.valueExtent = bandSize;
  double range = container != nullptr ? container->getRange() : 1.0;
  if (range == 0.0)
    range = 1.0;
  // Pixels per unit of the domain. At zoom 2, an extent of 500 and a range of 1000, one unit is
  // one pixel. The range was replaced by 1 if it was 0, to keep the division defined.
  f.scale = (container != nullptr ? container->getZoom() : 1.0) * E / range;
  f.step = step;
  // Only a negative domain start shifts the wave: a start of -200 adds 200 to the origin, while a
  // positive start adds nothing.
  f.origin = offset + (container != nullptr
                           ? container->getTransposition() - juce::jmin(container->getHMin(), 0.0)
                           : 0.0);
  f.bandOffset = bandOffset;
  f.bandSize = bandSize;
  f.lo = lo;
  f.range = r;
  f.rounding = 0.5;
  f.lineThickness = lineThickness;
  f.noGuiOptimization = noGuiOptimization;
  f.firstFrame = firstFrame;
  const DrelUtilities::ZoomCache &cache = zoomCache.getCache();
  const bool sameSign =
      column >= 0 && column < columnViewBounds->size && columnViewBounds->sameSign[column];
  const int straddling = column >= 0 && column < cache.zeroStraddlingCells.size()
                             ? cache.zeroStraddlingCells[column]
                             : 0;
  // The mean is drawn only for a column whose bounds cross zero and for which the cache counts at
  // least 5 straddling cells. A column the cache has no count for is taken as 0 and gets no mean.
  f.meanAllowed = drawMean && !sameSign && straddling >= 5;
  f.colour = colour;
  f.envelopeColour = envelopeColor;

  // Passes the shape code's requests for summaries on to the zoom cache, filling in the track, the
  // column and the ring values. The frame and the source point at each other and both live on the
  // stack, so neither may be kept after this call.
  struct Source : WaveSummarySource {
    MultiwaveEditor *editor;
    void *track;
    int column;
    const WaveShapeFrame *frame;
    float *values;
    void summary(double fpp, int start, int count, double *min, double *max, double *pos,
                 double *neg) override
    {
      editor->getMinMaxMeanInRange(track, column, fpp, values, frame->size, frame->stride, start,
                                   count, 0, frame->ringHead, frame->ringStorage, frame->ringSize,
                                   min, max, pos, neg);
    }
  } source;
  source.editor = this;
  source.track = track;
  source.column = column;
  source.frame = &f;
  source.values = values;
  f.source = &source;

  if (f.size >= 1 && values != nullptr) {
    // The saved state limits the mirroring to the wave; the name below is drawn after it is
    // restored and stays readable.
    juce::Graphics::ScopedSaveState save(g);
    // A mirrored view walks its frames in the plain order and is turned
    // over along the domain axis, so it draws at every zoom.
    if (viewInversed) {
      // Both transforms map a domain position p to E - p and leave the value axis alone: with E =
      // 500, pixel 0 goes to 500 and pixel 500 to 0.
      if (v)
        g.addTransform(juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, -1.0f, (float)E));
      else
        g.addTransform(juce::AffineTransform(-1.0f, 0.0f, (float)E, 0.0f, 1.0f, 0.0f));
    }
    drawWaveShape(g, f, shape);
  }
  // In the superposed layout all names would land on the same spot, so they are left out.
  if (drawNames && viewLayoutIndex != 1)
    drawWaveNames(g, track, column, colour, base, bandOffset, bandSize);
  if (t->release_ptr != nullptr)
    t->release_ptr(track, data);
}

// --------------------------------------------------------------- progress

void MultiwaveEditor::drawProgressForeground(juce::Graphics &g, float)
{
  // Draws the waves from the progress frame on, in one colour: 1000 frames at 0.25 start at frame
  // 250. drawColumn reads just the first colour of the array, so the address of one local is
  // enough. Outside 0 up to but not including 1 there is no progress to show.
  if (progress >= 0.0 && progress < 1.0) {
    juce::Colour c = progressColor;
    drawMultiLinesView(g, object, (int)(getSize(object) * progress), &c);
  } else {
    g.fillAll(juce::Colours::white.withAlpha(0.0f));
  }
}

void MultiwaveEditor::drawProgressRect(juce::Graphics &g, float scale)
{
  if (!(progress >= 0.0 && progress < 1.0))
    return;
  const juce::Rectangle<int> clip = g.getClipBounds();
  const int p = framePixel((int)(getSize(object) * progress));
  g.setColour(progressColor.withAlpha(0.7f));
  // Covers the part from the progress position to the end. The scale converts the view's pixels to
  // those of the target: at 400 pixels wide, position 100 and scale 2, the bar starts at 200 and
  // is 600 wide.
  g.fillRect(clip.getX() + (int)(p * scale), clip.getY(), (int)((getWidth() - p) * scale),
             (int)(getHeight() * scale));
}

// ------------------------------------------------------------ value panels

// The bounds of every shown column, as the panels write them.
int MultiwaveEditor::getWantedRangeRulerSize()
{
  // The view's own bounds are measured too, since drawInfoBackground falls back on them when the
  // foremost wave isn't shown. The numbers must be formatted just as they are there, or the ruler
  // would be sized for other texts.
  juce::StringArray texts{DrelUtilities::labelNumber(viewMin, 3, true),
                          DrelUtilities::labelNumber(viewMax, 3, true)};
  for (int p = 0; p < getShownCount(); ++p) {
    double lo = 0, hi = 0;
    columnBounds(columnAtPosition(p), &lo, &hi);
    texts.add(DrelUtilities::labelNumber(lo, 3, true));
    texts.add(DrelUtilities::labelNumber(hi, 3, true));
  }
  return rangeRulerSizeFor(infoFont, texts, false);
}

void MultiwaveEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour fill = backgroundColor;
  // The fill never becomes more opaque than the container.
  if (containerOpacity < fill.getFloatAlpha())
    fill = fill.withAlpha(containerOpacity);
  g.fillAll(fill);
  const bool v = vertical();
  const int extent = v ? getWidth() : getHeight();
  // At least 1, so that a view without waves doesn't divide by zero.
  const int count = juce::jmax(1, getShownCount());
  const float b = viewLayoutIndex == 1 ? (float)extent : (float)extent / (float)count;
  juce::Font font = infoFont;
  // The band has to hold the lower and the upper bound one above the other, so the text may take
  // half of it at most: a band of 16 pixels limits the font to 8. This is done on a copy, and
  // infoFont keeps its size.
  if (font.getHeight() > 0.5f * b)
    font.setHeight((float)juce::jmax(1, (int)(0.5f * b)));
  // The texts run across the ruler with a pad of 2 pixels.
  const juce::Rectangle<int> clip = g.getClipBounds();
  const int R = container != nullptr ? container->getRangeRulerSize()
                                     : (v ? clip.getHeight() : clip.getWidth());
  const float room = (float)(R - 2);
  // Shortens both texts to the room across the ruler and measures the shortened ones with the same
  // font, so the widths handed on fit what is really drawn.
  auto panel = [&](int column, int position, int start, int size, double lo, double hi) {
    const juce::String minText =
        DrelUtilities::rulerText(font, DrelUtilities::labelNumber(lo, 3, true), room);
    const juce::String maxText =
        DrelUtilities::rulerText(font, DrelUtilities::labelNumber(hi, 3, true), room);
    drawSingleViewInfoBackground(g, font, column, position, start, size, minText,
                                 (int)font.getStringWidthFloat(minText) + 2, maxText,
                                 (int)font.getStringWidthFloat(maxText) + 2, (int)font.getHeight());
  };
  if (viewLayoutIndex == 1) {
    // Superposed waves share one panel, which shows the foremost wave's bounds. If that wave is
    // hidden, the view's common bounds are written instead.
    double lo = viewMin, hi = viewMax;
    if (getPositionOfColumn(viewForemostIndex) >= 0)
      columnBounds(viewForemostIndex, &lo, &hi);
    panel(viewForemostIndex, 0, 0, extent, lo, hi);
    return;
  }
  for (int p = 0; p < getShownCount(); ++p) {
    const int column = columnAtPosition(p);
    double lo = 0, hi = 0;
    columnBounds(column, &lo, &hi);
    // The same rule as for the bands of the waves, right to left in a vertical view, so that each
    // panel lines up with its wave.
    const int start = v ? (int)(getWidth() - (p + 1) * b) : (int)(p * b);
    panel(column, p, start, (int)b, lo, hi);
  }
}

// Draws one panel from texts that were already fitted and measured. The column's bounds are
// fetched again here, because the zero line needs the numbers and not the texts.
void MultiwaveEditor::drawSingleViewInfoBackground(juce::Graphics &g, const juce::Font &font,
                                                   int column, int position, int start, int size,
                                                   const juce::String &minText, int minWidth,
                                                   const juce::String &maxText, int maxWidth,
                                                   int textHeight)
{
  const juce::Rectangle<int> clip = g.getClipBounds();
  const int W = clip.getWidth(), H = clip.getHeight();
  const bool v = vertical();
  double lo = 0, hi = 0;
  columnBounds(column, &lo, &hi);
  double span = std::fabs(hi - lo);
  if (span == 0.0)
    span = 1.0;
  if (viewLayoutIndex != 1 && position % 2 == 0) {
    g.setColour(shade(backgroundColor, 0.1f).withAlpha(0.3f));
    if (v)
      g.drawRect(start, 0, size, getHeight(), 1);
    else
      g.drawRect(0, start, getWidth(), size, 1);
  }
  g.setColour(foregroundColor);
  g.setFont(font);
  if (!v) {
    // The upper bound goes to the top of the band and the lower one to the bottom. The left edge
    // is worked out from the text's width, which aligns the texts to the right; it is held at 0
    // when the text is wider than the panel.
    g.drawText(maxText,
               juce::Rectangle<int>(juce::jmax(0, W - maxWidth), start + 1, maxWidth, textHeight),
               juce::Justification::centredLeft, true);
    g.drawText(minText,
               juce::Rectangle<int>(juce::jmax(0, W - minWidth), start + size - textHeight,
                                    minWidth, textHeight),
               juce::Justification::centredLeft, true);
  } else {
    const struct {
      const juce::String &text;
      int width;
      int at;
    } texts[] = {{minText, minWidth, start + textHeight}, {maxText, maxWidth, start + size}};
    for (const auto &t : texts) {
      juce::TextLayout layout = getTextLayout(t.text, font, foregroundColor, (float)t.width);
      juce::Graphics::ScopedSaveState save(g);
      // The quarter turn sends a text point (x, y) to (at - y, x), so the text runs downwards and
      // lies to the left of at. That is why the lower bound uses start + textHeight and the upper
      // one start + size: they end up at the left and right edges of the band.
      g.addTransform(juce::AffineTransform::rotation(1.5707964f).translated((float)t.at, 0.0f));
      layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)t.width, (float)textHeight));
    }
  }
  if (!v) {
    // A bright and a dark line side by side make a raised edge between panels. In a horizontal
    // view the first panel goes without it.
    if (position > 0) {
      g.setColour(backgroundColor.brighter(0.4f));
      g.drawHorizontalLine(start + size - 1, 0.0f, (float)W);
      g.setColour(backgroundColor.darker(0.4f));
      g.drawHorizontalLine(start + size, 0.0f, (float)W);
    }
  } else {
    g.setColour(backgroundColor.darker(0.4f));
    g.drawVerticalLine(start + size - 1, 0.0f, (float)H);
    g.setColour(backgroundColor.brighter(0.4f));
    g.drawVerticalLine(start + size, 0.0f, (float)H);
  }
  // The position follows the formula in drawColumn, so the line in the panel meets the zero line
  // of the wave. The two must be changed together.
  if (lo < 0.0 && lo + span > 0.0) {
    g.setColour(zeroLineColour);
    if (v)
      g.drawVerticalLine(start + WaveShapes::toPixel(size / span * (0.0 - lo) + 0.5), 0.0f,
                         (float)H);
    else
      g.drawHorizontalLine(start + WaveShapes::toPixel(size - size / span * (0.0 - lo) + 0.5), 0.0f,
                           (float)W);
  }
}

void MultiwaveEditor::drawWaveNames(juce::Graphics &g, void *track, int column, juce::Colour colour,
                                    juce::Colour otherColour, int start, int size)
{
  juce::String name;
  if (multiwaveInterface != nullptr && multiwaveInterface->get_wave_name != nullptr) {
    const char *n = multiwaveInterface->get_wave_name(track, data, column);
    // A table without names, a null name and an empty one all lead to the fallback, which counts
    // from zero: column 3 becomes "wave 3".
    if (n != nullptr)
      name = juce::String::fromUTF8(n);
  }
  if (name.isEmpty())
    name = juce::String::formatted("wave %d", column);
  juce::Font font = infoFont;
  // In a band thinner than the text the font shrinks to the band's height, but not below 1. The
  // local copy leaves infoFont as it is for the other waves.
  if (font.getHeight() > size)
    font.setHeight((float)juce::jmax(1, size));
  const int textHeight = (int)infoFont.getHeight();
  const int width = (int)font.getStringWidthFloat(name) + 2;
  g.setFont(font);
  if (!vertical()) {
    // The name lies over the wave, so its colour is chosen to contrast with both the wave and the
    // band's background.
    g.setColour(juce::Colour::contrasting(colour, otherColour));
    g.drawText(name, juce::Rectangle<int>(2, start + size - textHeight, width, textHeight),
               juce::Justification::centredLeft, true);
    return;
  }
  juce::TextLayout layout = getTextLayout(name, font, colour, (float)width);
  juce::Graphics::ScopedSaveState save(g);
  // The text is turned to run downwards and then moved by its own height plus 2 pixels, as the
  // turn leaves it to the left of the origin. It ends up 2 pixels inside the band and 2 pixels
  // from the top.
  g.addTransform(juce::AffineTransform::rotation(1.5707964f)
                     .translated((float)(start + textHeight + 2), 2.0f));
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)width, (float)textHeight));
}
