// SplineEditor: the layers of paint, the background with its value grid and
// zero line, and the value scale of the range ruler.
#include "bpf_common.h"
#include "keloeditor/bpf/spline_editor.h"

using namespace bpfdetail;

namespace {
// Upper bound on the lines of one grid, so that a very small step cannot stall the painting.
constexpr int maxGridLines = 4096;
} // namespace

void SplineEditor::paint(juce::Graphics &g)
{
  // A stale background is kept while a range or a selection is being dragged, so a drag step only
  // redraws the overlays. A missing image is rebuilt regardless.
  if (!backgroundImage.isValid() || (backgroundDirty && !selecting && !movingSelection))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty) {
    updateOpacityOffscreen();
    opacityDirty = false;
  }
  const bool stacked = isStacked();
  const bool fore = isForemostView();
  // In a stack without progressive opacity only the foremost view lays down its opacity layer;
  // otherwise the layers would add up over the views below.
  if (!(stacked && container != nullptr && !container->getOpacityProgressive() && !fore))
    g.drawImageAt(opacityImage, 0, 0);
  g.drawImageAt(backgroundImage, 0, 0);
  const int W = getWidth(), H = getHeight();
  const bool vert = vertical();
  if (fore && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(0, 0, W, H, 2);
  }
  g.setColour(selectionColor);
  // While a range is being dragged the cursor line stays away, even if the range still has zero
  // length.
  if (selecting || selStart != selEnd) {
    g.setOpacity(0.3f);
    const int a = itrunc(timePix(selStart));
    // The length is measured from the truncated start: a range from 10.6 to 20.3 starts at 10 and
    // is 10 pixels long.
    const int len = itrunc(timePix(selEnd) - a);
    if (vert)
      g.fillRect(juce::Rectangle<int>(0, a, W, len));
    else
      g.fillRect(juce::Rectangle<int>(a, 0, len, H));
  } else if (pasteCursor > hiddenCursor) {
    const int p = itrunc(timePix(pasteCursor));
    if (vert)
      g.drawHorizontalLine(p, 0.0f, (float)W);
    else
      g.drawVerticalLine(p, 0.0f, (float)H);
  }
  _drel_guiInterface *tb = getInterface();
  // Three cases exclude each other: a grabbed control point, no drag at all, and a dragged
  // selection. The control point comes first because movingSelection is set during its drag too.
  if (movingControl >= 0 && (movingFirst || movingSecond)) {
    retain(tb, object, data);
    if (movingControl < getSize(object))
      drawSplineMovingControlPoint(g, object);
    release(tb, object, data);
  } else if (!movingSelection) {
    if (changing && !vert) {
      g.setFont(infoFont);
      g.drawText(getMovingCoordinatesString(), 2, 2, W - 4, 10, juce::Justification::centredLeft,
                 true);
    } else if (lassoActive) {
      g.setOpacity(0.3f);
      g.fillPath(lassoPath);
      g.setOpacity(1.0f);
      g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
    }
  } else {
    retain(tb, object, data);
    g.setFont(infoFont);
    if (!vert)
      g.drawText(getDraggingCoordinatesString(), 2, 2, W - 4, 10, juce::Justification::centredLeft,
                 true);
    // Half opacity over the cached background, which still shows the points at their old places.
    g.setOpacity(0.5f);
    const bool circular = shape == shape_spline || shape == shape_envelope;
    if (isCubic())
      drawSplineCubicViewSelection(g, object, true, circular);
    else
      drawSplineQuadraticViewSelection(g, object, true, circular);
    release(tb, object, data);
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  if (zoomRectActive) {
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    // Two bands, one across the full width and one over the full height. They cross in the zoom
    // rectangle, which looks darker because it is tinted twice.
    g.fillRect(0, zoomRect[1], W, zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], H);
  }
}

void SplineEditor::paintEditorBackground(juce::Graphics &g)
{
  // A stacked view gets a transparent ground so that the views beneath it stay visible. The zero
  // line is drawn after the grids and therefore lies on top of them.
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
  drawViewDomainBounds(g);
  drawDomainRulerGrid(g);
  drawRangeRulerGrid(g);
  g.setColour(lightLine);
  g.setOpacity(1.0f);
  const int z = itrunc(valuePix(0.0));
  if (vertical())
    g.drawVerticalLine(z, 0.0f, (float)getHeight());
  else
    g.drawHorizontalLine(z, 0.0f, (float)getWidth());
}

void SplineEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  if (shape == shape_envelope || shape == shape_enveloperect) {
    if (isCubic())
      drawCubicEnvelopeView(g, track, shape == shape_envelope);
    else
      drawQuadraticEnvelopeView(g, track, shape == shape_envelope);
  } else if (isCubic()) {
    drawCubicSplineView(g, track, shape == shape_spline);
  } else {
    drawQuadraticSplineView(g, track, shape == shape_spline);
  }
}

void SplineEditor::drawZeroLine(juce::Graphics &g)
{
  // Moves away from the background in brightness: darker on a bright ground, brighter on a dark
  // one, so the line shows on both.
  const juce::Colour c = backgroundColor.getBrightness() > 0.6f ? backgroundColor.darker(0.4f)
                                                                : backgroundColor.brighter(0.4f);
  g.setColour(c.withAlpha(0.3f));
  const int z = itrunc(valuePix(0.0));
  if (vertical())
    g.drawVerticalLine(z, 0.0f, (float)getHeight());
  else
    g.drawHorizontalLine(z, 0.0f, (float)getWidth());
}

void SplineEditor::drawRangeRulerGrid(juce::Graphics &g)
{
  if (container == nullptr || !container->isRangeRulerGridVisible())
    return;
  // Within a stack the foremost view alone draws the grid, so the grids of several value ranges do
  // not mix.
  if (isStacked() && container->getIndexOfView(this) != container->getForemost())
    return;
  double s, sub;
  int every, subdivisions;
  getRangeValueSteps(&s, &every, &sub, &subdivisions);
  g.setColour(innermostEditor()->getBackgroundColor().contrasting(0.2f));
  const bool vert = vertical();
  // The first line lies one step above the lower bound and the next ones follow at every * s: with
  // viewMin 0, s 0.5 and every 4 they fall on 0.5, 2.5 and 4.5.
  double v = viewMin + s;
  for (int k = 0; v < viewMax && k < maxGridLines; ++k) {
    const int p = itrunc(valuePix(v));
    if (vert)
      g.drawVerticalLine(p, 0.0f, (float)getHeight());
    else
      g.drawHorizontalLine(p, 0.0f, (float)getWidth());
    const double next = v + every * s;
    // Ends the loop if the step is zero, not a number or too small to change v; the negated test
    // covers all three.
    if (!(next > v))
      break;
    v = next;
  }
}

// The bounds at their fewest decimals.
int SplineEditor::getWantedRangeRulerSize()
{
  return rangeRulerSizeFor(
      infoFont,
      {DrelUtilities::labelNumber(viewMin, 0, true), DrelUtilities::labelNumber(viewMax, 0, true)},
      true);
}

void SplineEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  // opacity is a ceiling: at 0.5 an alpha of 0.9 drops to 0.5, while 0.3 stays.
  if (bg.getFloatAlpha() > opacity)
    bg = bg.withAlpha(opacity);
  g.fillAll(bg);
  if (container == nullptr || getSize(object) < 1)
    return;
  ValueScale sc;
  sc.vertical = vertical();
  sc.rulerSize = container->getRangeRulerSize();
  sc.font = infoFont;
  sc.foreground = foregroundColor;
  sc.light = lightLine;
  sc.dark = darkLine;
  sc.viewMin = viewMin;
  sc.viewMax = viewMax;
  sc.lowest = std::min(defaultMin, viewMin);
  sc.steps = valueSteps(*this, sc.vertical, viewMin, viewMax, (int)infoFont.getHeight());
  sc.dropZeros = true;
  drawValueScale(g, *this, sc);
}
