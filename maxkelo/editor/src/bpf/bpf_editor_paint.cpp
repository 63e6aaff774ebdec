// BpfEditor: the layers of paint, the background, the value grid and zero
// line, the value ruler and the labels of non-finite values.
#include "bpf_common.h"
#include "keloeditor/bpf/bpf_editor.h"

using namespace bpfdetail;

namespace {
// Bounds the label walk of the value ruler: a view far from zero whose step
// no longer advances the value ends the walk.
constexpr int maxRulerSteps = 4096;
} // namespace

// Composes the view from two cached images and then draws the changing parts straight on top: the
// frame, the cursor or selection band, the drag feedback, the region and the zoom bands. The order
// is the stacking order, so moving a block changes what covers what.
void BpfEditor::paint(juce::Graphics &g)
{
  // While a selection or a drag is under way a dirty background is not rebuilt, and the old image
  // is shown until it ends. A missing image is always rebuilt, since there is nothing else to
  // show.
  if (!backgroundImage.isValid() || (backgroundDirty && !selecting && !movingSelection))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty) {
    updateOpacityOffscreen();
    opacityDirty = false;
  }
  const bool stacked = isStacked();
  const bool fore = isForemostView();
  // The opacity layer is left out only for a view that is stacked, not foremost, and in a
  // container whose progressive opacity is off.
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
  // An empty range outside a selection gesture shows the paste cursor as a line, unless it is
  // hidden; otherwise the range is drawn as a band across the whole value axis.
  if (!selecting && selStart == selEnd) {
    if (pasteCursor > hiddenCursor) {
      const int p = itrunc(timePix(pasteCursor));
      if (vert)
        g.drawHorizontalLine(p, 0.0f, (float)W);
      else
        g.drawVerticalLine(p, 0.0f, (float)H);
    }
  } else {
    g.setOpacity(0.3f);
    const double a = timePix(selStart), b = timePix(selEnd);
    // Takes the ends in either order, so a range whose end lies before its start still gives a
    // positive length.
    const double lo = std::min(a, b), len = std::fabs(b - a);
    if (vert)
      g.fillRect(juce::Rectangle<double>(0.0, lo, W, len).toFloat());
    else
      g.fillRect(juce::Rectangle<double>(lo, 0.0, len, H).toFloat());
  }
  // Only one kind of feedback is shown, and a moving selection comes before a changing point,
  // which comes before the lasso.
  if (movingSelection) {
    paintEditorMovingSelection(g);
  } else if (changing) {
    if (!vert) {
      g.setFont(infoFont);
      g.setColour(foregroundColor);
      g.drawText(getMovingCoordinatesString(), 2, 2, W - 4, 10, juce::Justification::centredLeft,
                 true);
    }
  } else if (lassoActive) {
    g.setColour(selectionColor);
    g.setOpacity(0.3f);
    g.fillPath(lassoPath);
    g.setOpacity(1.0f);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  if (zoomRectActive) {
    // Two grey bands cross at the zoom rectangle, one over the full width and one over the full
    // height. Both cover the rectangle itself, which therefore looks darker than the rest.
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    g.fillRect(0, zoomRect[1], W, zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], H);
  }
}

// Paints the parts that don't depend on the points. The fill has to come first because it covers
// everything; the zero line comes last and lies over the grids.
void BpfEditor::paintEditorBackground(juce::Graphics &g)
{
  // A stacked view is filled with a fully transparent colour, so that the views beneath it remain
  // visible.
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
  drawViewDomainBounds(g);
  drawDomainRulerGrid(g);
  drawRangeRulerGrid(g);
  g.setColour(rulerLight);
  g.setOpacity(1.0f);
  const int z = itrunc(valuePix(0.0));
  if (vertical())
    g.drawVerticalLine(z, 0.0f, (float)getHeight());
  else
    g.drawHorizontalLine(z, 0.0f, (float)getWidth());
}

// Draws one track in the current shape, with the zero line underneath the data. The kind of table
// only selects the walk, while the shape settles whether points are shown: lines and envelope pass
// false, envelopebpf and the default shape pass true.
void BpfEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  drawZeroLine(g);
  const bool list = isPointList(track);
  switch (shape) {
  case shape_lines:
    list ? drawBpfViewAsPointList(g, track, false) : drawBpfViewAsVector(g, track, false);
    break;
  case shape_peaks:
    list ? drawPeeksViewAsPointList(g, track) : drawPeeksViewAsVector(g, track);
    break;
  case shape_steps:
  case shape_fixedsteps:
    list ? drawStepsViewAsPointList(g, track) : drawStepsViewAsVector(g, track);
    break;
  case shape_envelope:
    list ? drawEnvelopeViewAsPointList(g, track, false) : drawEnvelopeViewAsVector(g, track, false);
    break;
  case shape_envelopebpf:
    list ? drawEnvelopeViewAsPointList(g, track, true) : drawEnvelopeViewAsVector(g, track, true);
    break;
  case shape_linesteps:
    list ? drawLineStepsViewAsPointList(g, track) : drawLineStepsViewAsVector(g, track);
    break;
  default:
    list ? drawBpfViewAsPointList(g, track, true) : drawBpfViewAsVector(g, track, true);
    break;
  }
}

// Derives the line from the background: a brightness above 0.6 is darkened, anything else
// brightened, so the line contrasts either way.
void BpfEditor::drawZeroLine(juce::Graphics &g)
{
  const juce::Colour c = backgroundColor.getBrightness() > 0.6f ? backgroundColor.darker(0.4f)
                                                                : backgroundColor.brighter(0.4f);
  g.setColour(c.withAlpha(0.3f));
  const int z = itrunc(valuePix(0.0));
  if (vertical())
    g.drawVerticalLine(z, 0.0f, (float)getHeight());
  else
    g.drawHorizontalLine(z, 0.0f, (float)getWidth());
}

// Draws value lines across the view from the same step numbers that getRangeValueSteps supplies.
void BpfEditor::drawRangeRulerGrid(juce::Graphics &g)
{
  if (container == nullptr || !container->isRangeRulerGridVisible())
    return;
  // In a stack only the foremost view draws its grid, otherwise the grids of several value ranges
  // would lie over each other.
  if (isStacked() && !isForemostView())
    return;
  double s, sub;
  int every, subdivisions;
  getRangeValueSteps(&s, &every, &sub, &subdivisions);
  g.setColour(innermostEditor()->getBackgroundColor().contrasting(0.2f));
  const bool vert = vertical();
  // The first line is one step above viewMin and the following ones are every steps apart: with a
  // view of 0 to 10, s = 1 and every = 4, the lines fall at 1, 5 and 9.
  double v = viewMin + s;
  for (int k = 0; v < viewMax && k < maxRulerSteps; ++k) {
    const int p = itrunc(valuePix(v));
    if (vert)
      g.drawVerticalLine(p, 0.0f, (float)getHeight());
    else
      g.drawHorizontalLine(p, 0.0f, (float)getWidth());
    const double next = v + every * s;
    // Ends the walk when adding no longer raises the value, as with a zero step, a NaN or a step
    // too small for the double: 1e17 + 1 is still 1e17.
    if (!(next > v))
      break;
    v = next;
  }
}

// The bounds at their fewest decimals.
int BpfEditor::getWantedRangeRulerSize()
{
  // Measures the labels of both bounds, so the ruler's width follows the current view and the
  // font.
  return rangeRulerSizeFor(
      infoFont,
      {DrelUtilities::labelNumber(viewMin, 0, true), DrelUtilities::labelNumber(viewMax, 0, true)},
      true);
}

// Fills the info area and draws the value scale on it. The scale needs the ruler size from the
// container, so without one only the fill remains.
void BpfEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  // Opacity acts as an upper limit: a background alpha of 0.9 under an opacity of 0.5 becomes 0.5,
  // while an alpha of 0.3 stays as it is.
  if (bg.getFloatAlpha() > opacity)
    bg = bg.withAlpha(opacity);
  g.fillAll(bg);
  if (container == nullptr)
    return;
  ValueScale sc;
  sc.vertical = vertical();
  sc.rulerSize = container->getRangeRulerSize();
  sc.font = infoFont;
  sc.foreground = foregroundColor;
  sc.light = rulerLight;
  sc.dark = rulerDark;
  sc.viewMin = viewMin;
  sc.viewMax = viewMax;
  sc.lowest = std::min(defaultMin, viewMin);
  sc.steps = valueSteps(*this, sc.vertical, viewMin, viewMax, (int)infoFont.getHeight());
  drawValueScale(g, *this, sc);
}

// Writes NaN, inf or -inf near a point. The text is picked by testing for NaN first, because NaN
// also fails value > 0 and would otherwise read as -inf.
void BpfEditor::drawNanOrInfText(juce::Graphics &g, double value, int x, int y, bool vert)
{
  static const juce::String nanText("NaN"), infText("inf"), minusInfText("-inf");
  const juce::String &text = std::isnan(value) ? nanText : (value > 0 ? infText : minusInfText);
  const bool negInf = !std::isnan(value) && value < 0;
  // Restores the font and colour on return. Callers such as drawBpfPoint go on to draw caps and
  // lines in the colour they had set before.
  juce::Graphics::ScopedSaveState keep(g);
  g.setFont(infoFont);
  g.setColour(foregroundColor);
  if (vert) {
    const int fh = (int)infoFont.getHeight();
    const int w = infoFont.getStringWidth(text) + 2;
    juce::Graphics::ScopedSaveState state(g);
    juce::TextLayout layout = getTextLayout(text, infoFont, foregroundColor, (float)w);
    // A quarter turn sends the height of the layout towards negative x, so the font height is
    // added back to x.
    g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                       .translated((float)(x + fh), (float)(y - (negInf ? 7 : 5))));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)w, (float)fh));
  } else {
    g.drawSingleLineText(text, x - (negInf ? 7 : 5), y);
  }
}
