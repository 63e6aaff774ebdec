// WaveEditor: the layers of paint, the background with its value grid and
// zero line, the foreground shapes, the selection overlay and the value
// scale drawn beside the view.
#include <cmath>

#include "keloeditor/wave/wave_editor.h"
#include "keloeditor/wave/wave_editing.h"

// Finds a step for grid and scale from the visible range. Above 1 it takes the power of ten below
// the range, and a fifth of that when fewer than 5 steps would fit: 70 gives 10, 30 gives 2. Up to
// 1 it goes down by tenths with no fifths, so 0.05 gives about 0.01. A range of zero, below zero
// or not a number gives 1, and the limits on s end both loops.
double WaveEditor::gridStep(double r)
{
  if (!(r > 0.0))
    return 1.0;
  double s = 1.0;
  if (r > 1.0) {
    while (r / s > 1.0 && s < 1e300)
      s *= 10.0;
    s /= 10.0;
    if (r / s < 5.0)
      s /= 5.0;
  } else {
    const double tenth = (double)0.1f;
    s = tenth;
    while (r / s < 1.0 && s > 1e-300)
      s *= tenth;
  }
  return s == 0.0 ? 1.0 : s;
}

void WaveEditor::paint(juce::Graphics &g)
{
  // A view made stale by its container (a new domain, a new layout) draws
  // again as well.
  if (!backgroundImage.isValid() || ((foregroundDirty || configurationChanged) && !selecting)) {
    // The zoom cache must match the frame count before the images are drawn from it.
    if (frameCount() != zoomCache.zoomCacheFrames)
      zoomCache.initZoomCache(true);
    updateBackgroundOffscreens();
    // A resize may only have scaled the old image: draw again on the next paint.
    foregroundDirty = backgroundDirty && viewVisible;
    if (foregroundDirty)
      repaint();
  }
  if (!opacityImage.isValid() || backgroundDirty) {
    updateOpacityOffscreen();
    backgroundDirty = false;
  }
  const bool vertical = container != nullptr && container->isVertical();
  const bool stacked = isStacked();
  // In a stack whose opacity is not progressive, the foremost view alone draws its opacity image.
  if (!(stacked && container != nullptr && !container->getOpacityProgressive() && !foremost))
    g.drawImageAt(opacityImage, 0, 0);
  drawBackgroundImage(g);

  // The paste cursor and the selection exclude each other: a line for an empty selection, a filled
  // band otherwise.
  if (selectionStart == selectionEnd && pasteCursorIndex >= 0) {
    g.setColour(selectionColor);
    const int p = framePixel(pasteCursorIndex);
    if (vertical)
      g.drawHorizontalLine(p, 0.0f, (float)getWidth());
    else
      g.drawVerticalLine(p, 0.0f, (float)getHeight());
  } else if (selectionStart != selectionEnd) {
    paintWaveSelection(g);
  }

  if (foremost && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(getLocalBounds(), 2);
  }

  if (!vertical) {
    juce::String text;
    // One text is shown at a time, in this order: the selected frames, the pencil's value, the
    // pointer's position.
    if (selecting || arrowKeyDown)
      text = juce::String::formatted("%d - %d", selectionStart, selectionEnd);
    else if (isDrawing())
      text = getDrawingValueString();
    else if (changingPosition)
      text = getMovingCoordinatesString();
    WaveEditing::drawStatus(g, infoFont, foregroundColor, getWidth(), text, lassoActive, lassoPath);
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
}

void WaveEditor::paintWaveSelection(juce::Graphics &g)
{
  // The band lies over the image already drawn, so it is translucent.
  g.setColour(selectionColor.withAlpha(0.3f));
  const int a = framePixel(selectionStart);
  const int extent = std::abs(framePixel(selectionEnd) - a);
  if (container != nullptr && container->isVertical())
    g.fillRect(0, a, getWidth(), extent);
  else
    g.fillRect(a, 0, extent, getHeight());
}

void WaveEditor::paintEditorBackground(juce::Graphics &g)
{
  // In a stack the fill is fully transparent, or this view would hide the ones behind it.
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
  drawViewDomainBounds(g);
  drawDomainRulerGrid(g);
  drawRangeRulerGrid(g);
  // The zero line comes after the grid, so that it stays visible where the two meet.
  g.setColour(zeroLineColour);
  if (container != nullptr && container->isVertical())
    g.drawVerticalLine(WaveShapes::toPixel(editorGetX(0.0)), 0.0f, (float)getHeight());
  else
    g.drawHorizontalLine(WaveShapes::toPixel(editorGetY(0.0)), 0.0f, (float)getWidth());
}

void WaveEditor::drawRangeRulerGrid(juce::Graphics &g)
{
  if (container == nullptr || !container->isRangeRulerGridVisible())
    return;
  // Within a stack the foremost view alone draws the grid; otherwise each view would add its own
  // lines.
  if (isStacked() && container->getIndexOfView(this) != container->getForemost())
    return;
  const double s = gridStep(viewRange);
  g.setColour(innermostEditor()->getBackgroundColor().contrasting(0.2f));
  const bool vertical = container->isVertical();
  // Lines are counted from the lower bound, not from zero: -1 to 1 has a step of 0.2 and its first
  // line at -0.8. Multiplying by k avoids the drift of repeated adding, and the test also stops on
  // bounds that are not numbers.
  for (int k = 1; k < 100000; ++k) {
    const double v = viewMin + k * s;
    if (!(v < viewMax))
      break;
    if (vertical)
      g.drawVerticalLine(WaveShapes::toPixel(editorGetX(v)), 0.0f, (float)getHeight());
    else
      g.drawHorizontalLine(WaveShapes::toPixel(editorGetY(v)), 0.0f, (float)getWidth());
  }
}

void WaveEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  g.setColour(getColorForBuffer(foregroundColor, track));
  drawShape(g, track, shapeIndex);
}

// Fetches the frames of one track, describes them and the view's mapping in a WaveShapeFrame, and
// hands that to drawWaveShape. The values are borrowed between get_ptr and release_ptr and must
// not be kept beyond this call.
void WaveEditor::drawShape(juce::Graphics &g, void *track, int shape)
{
  _drelGuiInterfaceWave *t = waveInterface;
  if (t == nullptr || t->get_ptr == nullptr || track == nullptr)
    return;
  WaveShapeFrame f;
  // The path and chains are members, lent to the frame as working storage.
  f.scratchPath = &shapePath;
  f.scratchChains = &shapeChains;
  float *values = nullptr;
  double displayOffset = 0.0;
  t->get_ptr(track, data, dataOnset, &values, &f.size, &f.stride, &f.ringHead, &f.ringStorage,
             &f.ringSize, &displayOffset);
  f.values = values;
  f.vertical = container != nullptr && container->isVertical();
  f.domainExtent = domainExtent();
  f.valueExtent = f.vertical ? getWidth() : getHeight();
  double range = container != nullptr ? container->getRange() : 1.0;
  // The range divides below, so 0 is replaced by 1.
  if (range == 0.0)
    range = 1.0;
  const double zoom = container != nullptr ? container->getZoom() : 1.0;
  // Pixels per domain unit: a zoom of 2, 800 pixels and a range of 4 give 400.
  f.scale = zoom * f.domainExtent / range;
  f.step = step;
  // A minimum below zero shifts the shape by its size, so -2 adds 2; a positive minimum adds
  // nothing.
  f.origin = offset + (container != nullptr
                           ? container->getTransposition() - juce::jmin(container->getHMin(), 0.0)
                           : 0.0);
  f.bandOffset = 0;
  f.bandSize = f.valueExtent;
  f.lo = viewMin;
  f.range = viewRange;
  f.rounding = 0.0;
  f.lineThickness = lineThickness;
  // The mean is allowed when zero lies strictly inside the visible range and the cache counts at
  // least 5 cells that straddle it. A view from 0 to 1 or from -1 to 0 rules it out.
  f.meanAllowed = drawMean && !(viewMin >= 0.0 && viewMax >= 0.0) &&
                  !(viewMin <= 0.0 && viewMax <= 0.0) && zoomCache.zeroStraddlingCells >= 5;
  f.colour = getColorForBuffer(foregroundColor, track);
  f.envelopeColour = envelopeColor;

  // Lets the shape code ask for the extremes and means of a span while the editor and track stay
  // out of its interface. It points at the local frame and the borrowed values, so it is valid
  // during this call alone.
  struct Source : WaveSummarySource {
    WaveEditor *editor;
    void *track;
    const WaveShapeFrame *frame;
    float *values;
    void summary(double fpp, int start, int count, double *min, double *max, double *pos,
                 double *neg) override
    {
      editor->getMinMaxMeanInRange(track, fpp, values, frame->size, frame->stride, start, count, 0,
                                   frame->ringHead, frame->ringStorage, frame->ringSize, min, max,
                                   pos, neg);
    }
  } source;
  source.editor = this;
  source.track = track;
  source.frame = &f;
  source.values = values;
  f.source = &source;
  if (f.size > 0 && values != nullptr)
    drawWaveShape(g, f, shape);
  // The release also runs when nothing was drawn, since get_ptr has been called by then.
  if (t->release_ptr != nullptr)
    t->release_ptr(track, data);
}

juce::String WaveEditor::getDrawingValueString()
{
  return juce::String::formatted("%.7g - %.7g", editorGetInvX(drawX), editorGetInvY(drawY));
}

juce::String WaveEditor::getMovingCoordinatesString()
{
  return juce::String::formatted("%.7g - %.7g", editorGetInvX(movingX), editorGetInvY(movingY));
}

// ------------------------------------------------------------- value scale

// The bounds at their fewest decimals.
int WaveEditor::getWantedRangeRulerSize()
{
  return rangeRulerSizeFor(
      infoFont,
      {DrelUtilities::labelNumber(viewMin, 0, true), DrelUtilities::labelNumber(viewMax, 0, true)},
      true);
}

void WaveEditor::drawInfoBackground(juce::Graphics &g)
{
  if (container == nullptr)
    return;
  const bool vertical = container->isVertical();
  const int R = container->getRangeRulerSize();
  juce::Colour fill = backgroundColor;
  // The fill may be more transparent than the container's opacity but not more solid.
  if (fill.getFloatAlpha() > containerOpacity)
    fill = fill.withAlpha(containerOpacity);
  g.fillAll(fill);
  g.setFont(infoFont);
  g.setColour(foregroundColor);
  const float fh = infoFont.getHeight();
  const int extent = vertical ? getWidth() : getHeight();
  auto pixel = [&](double v) {
    return WaveShapes::toPixel(vertical ? editorGetX(v) : editorGetY(v));
  };
  auto distance = [&](double v) { return std::abs(pixel(v) - pixel(0.0)); };

  double s = gridStep(viewRange);
  if (!(s > 0.0))
    s = 1.0;
  // Labels are spread over several steps when one step is lower than a line of text. The tests go
  // from mild to strong, so the last that holds wins: a text height of 14 and 5 pixels a step give
  // 4, or 20 pixels between labels.
  int every = 1;
  const int d = distance(s);
  if (d < fh)
    every = 2;
  if (2 * d < fh)
    every = 4;
  if (4 * d < fh)
    every = 6;
  // The finest division whose ticks stay 3 pixels apart is taken: at 20 pixels a step, tenths are
  // 2 pixels and fifths 4, so 5 is chosen. When none fits, the step is halved.
  const int minor = distance(s / 10) >= 3  ? 10
                    : distance(s / 5) >= 3 ? 5
                    : distance(s / 3) >= 3 ? 3
                                           : 2;

  const int margin = R < 15 ? 3 : R / 5;
  const double low = juce::jmin(viewMin, defaultMin);
  // A sample value stands in for the labels when their width is measured.
  const double q = 2 * every * s + low;
  int decimals = 0;
  float width = infoFont.getStringWidthFloat(
      DrelUtilities::formatDecimalString(DrelUtilities::labelNumber(q), 0, false));
  if (width + margin + 4 < R) {
    for (int k = 1; k <= 12; ++k) {
      const float w = infoFont.getStringWidthFloat(
          DrelUtilities::formatDecimalString(DrelUtilities::labelNumber(q), k, false));
      // Decimals are added while they widen the sample and it still fits. No gain in width means
      // the extra decimal shows nothing new.
      if (w <= width || !(w + margin + 4 < R))
        break;
      decimals = k;
      width = w;
    }
  }
  auto label = [&](double v) {
    return DrelUtilities::rulerText(infoFont, DrelUtilities::labelNumber(v, decimals, true),
                                    (float)(R - margin));
  };
  auto tick = [&](int p, int length) {
    if (vertical)
      g.drawVerticalLine(p, (float)(R - length), (float)R);
    else
      g.drawHorizontalLine(p, (float)(R - length), (float)R);
  };
  auto text = [&](const juce::String &t, int p, bool atEnd) {
    const float tw = infoFont.getStringWidthFloat(t);
    if (!vertical) {
      // A label at the end has its baseline just below the top edge, where centring on p would cut
      // it off.
      const int y = atEnd ? (int)(fh - 2.0f) : (int)(p + fh / 2.0f - 2.0f);
      g.drawSingleLineText(t, juce::jmax(0, (int)(R - margin - tw - 2)), y);
      return;
    }
    juce::TextLayout layout = getTextLayout(t, infoFont, foregroundColor, tw + 2.0f);
    juce::Graphics::ScopedSaveState save(g);
    // The quarter turn leaves the text to the left of its origin, so moving it by p + fh / 2
    // centres it on the tick.
    g.addTransform(
        juce::AffineTransform::rotation(1.5707964f)
            .translated((float)(p + fh / 2.0f), (float)juce::jmax(0, R - margin - 2 - (int)tw)));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, tw + 2.0f, fh));
  };
  auto labelled = [&](double v) {
    const int p = pixel(v);
    // A full text height is kept free at both ends for the labels of the bounds: with an extent of
    // 200 and a height of 14, p must be from 21 to 179. The ticks are drawn even without a label.
    if (v >= viewMin && v <= viewMax && p - fh / 2.0f >= fh && p + fh / 2.0f <= extent - fh)
      text(label(v), p, false);
    tick(p, margin);
    // Short ticks fill the gap up to the next label: 5 divisions and a label at each second step
    // make 9.
    for (int j = 1; j < minor * every; ++j)
      tick(pixel(v + j * s / minor), margin / 2);
  };
  const double stride = every * s;
  int guard = 0;
  // With zero at or beyond an edge, labels start from a multiple of the step, so a low of 0.37 and
  // a step of 0.1 start at 0.3. Otherwise they run outwards from zero in both directions, which
  // puts a label on zero itself.
  if (viewMin >= 0.0 || viewMax <= 0.0) {
    for (double v = std::trunc(low / s) * s; v < viewMax && guard < 10000; v += stride, ++guard)
      labelled(v);
  } else {
    for (double v = 0.0; v < viewMax && guard < 10000; v += stride, ++guard)
      labelled(v);
    // The guard goes on counting from the first loop, hence the higher limit. It ends loops whose
    // stride is too small for the range.
    for (double v = -stride; v > viewMin && guard < 20000; v -= stride, ++guard)
      labelled(v);
  }
  // The bounds at the two ends of the scale.
  const int last = extent - 1;
  // In a horizontal view the minimum is at the bottom and the maximum at the top; in a vertical
  // view they are at the left and the right.
  if (!vertical) {
    g.drawSingleLineText(
        label(viewMin),
        juce::jmax(0, (int)(R - margin - infoFont.getStringWidthFloat(label(viewMin)) - 2)),
        last - 1);
    tick(last, margin);
    text(label(viewMax), 0, true);
    tick(0, margin);
    // A dark and a bright line side by side, on the last two pixels of the scale, form the edge
    // towards the view.
    g.setColour(backgroundDarkColour);
    g.drawVerticalLine(R - 2, 0.0f, (float)getHeight());
    g.setColour(backgroundBrightColour);
    g.drawVerticalLine(R - 1, 0.0f, (float)getHeight());
  } else {
    text(label(viewMin), 0, false);
    tick(0, margin);
    text(label(viewMax), last - (int)fh, false);
    tick(last, margin);
    g.setColour(backgroundDarkColour);
    g.drawHorizontalLine(R - 2, 0.0f, (float)getWidth());
    g.setColour(backgroundBrightColour);
    g.drawHorizontalLine(R - 1, 0.0f, (float)getWidth());
  }
}
