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

void BpfEditor::paint(juce::Graphics &g)
{
  if (!backgroundImage.isValid() || (backgroundDirty && !selecting && !movingSelection))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty) {
    updateOpacityOffscreen();
    opacityDirty = false;
  }
  const bool stacked = isStacked();
  const bool fore = isForemostView();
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
    const double lo = std::min(a, b), len = std::fabs(b - a);
    if (vert)
      g.fillRect(juce::Rectangle<double>(0.0, lo, W, len).toFloat());
    else
      g.fillRect(juce::Rectangle<double>(lo, 0.0, len, H).toFloat());
  }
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
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    g.fillRect(0, zoomRect[1], W, zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], H);
  }
}

void BpfEditor::paintEditorBackground(juce::Graphics &g)
{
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

void BpfEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  drawZeroLine(g);
  // Every bpf table answers the vector form; the point-list walk is not built.
  jassert(bpfTable == nullptr || bpfTable->is_vector == nullptr ||
          bpfTable->is_vector(track, data) != 0);
  switch (shape) {
  case shape_lines:
    drawBpfViewAsVector(g, track, false);
    break;
  case shape_peaks:
    drawPeeksViewAsVector(g, track);
    break;
  case shape_steps:
  case shape_fixedsteps:
    drawStepsViewAsVector(g, track);
    break;
  case shape_envelope:
    drawEnvelopeViewAsVector(g, track, false);
    break;
  case shape_envelopebpf:
    drawEnvelopeViewAsVector(g, track, true);
    break;
  case shape_linesteps:
    drawLineStepsViewAsVector(g, track);
    break;
  default:
    drawBpfViewAsVector(g, track, true);
    break;
  }
}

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

void BpfEditor::drawRangeRulerGrid(juce::Graphics &g)
{
  if (container == nullptr || !container->isRangeRulerGridVisible())
    return;
  if (isStacked() && !isForemostView())
    return;
  double s, sub;
  int every, subdivisions;
  getRangeValueSteps(&s, &every, &sub, &subdivisions);
  g.setColour(innermostEditor()->getBackgroundColor().contrasting(0.2f));
  const bool vert = vertical();
  double v = viewMin + s;
  for (int k = 0; v < viewMax && k < maxRulerSteps; ++k) {
    const int p = itrunc(valuePix(v));
    if (vert)
      g.drawVerticalLine(p, 0.0f, (float)getHeight());
    else
      g.drawHorizontalLine(p, 0.0f, (float)getWidth());
    const double next = v + every * s;
    if (!(next > v))
      break;
    v = next;
  }
}

void BpfEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  if (bg.getFloatAlpha() > opacity)
    bg = bg.withAlpha(opacity);
  g.fillAll(bg);
  if (container == nullptr)
    return;
  g.setFont(infoFont);
  juce::String minText(viewMin), maxText(viewMax);
  const int fh = (int)infoFont.getHeight();
  double s, sub;
  int every, subdivisions;
  getRangeValueSteps(&s, &every, &sub, &subdivisions);
  const int a = container->getRangeRulerSize();
  const int margin = a < 15 ? 3 : a / 5;
  double lo = std::min(defaultMin, viewMin);
  const bool vert = vertical();
  const int W = getWidth(), H = getHeight();
  const juce::Rectangle<int> clip = g.getClipBounds();

  // Decimals: as many as keep the widest label inside the ruler.
  int decimals = 0;
  {
    const juce::String probe =
        juce::String(2.0 * every * s + lo).upToFirstOccurrenceOf(".", false, false);
    int width = infoFont.getStringWidth(probe);
    if (a > width + margin + 4) {
      for (int d = 1; d < 12; ++d) {
        const juce::String t =
            DrelUtilities::formatDecimalString(juce::String(2.0 * every * s + lo), d, false);
        const int w = infoFont.getStringWidth(t);
        if (w > width && a > w + margin + 4 && (!vert || W > w + margin + 4)) {
          decimals = d;
          width = w;
        } else {
          break;
        }
      }
      minText = DrelUtilities::formatDecimalString(minText, decimals, false);
      maxText = DrelUtilities::formatDecimalString(maxText, decimals, false);
    }
  }
  auto rotated = [&](const juce::String &text, int w, float tx, float ty) {
    juce::Graphics::ScopedSaveState state(g);
    juce::TextLayout layout = getTextLayout(text, infoFont, foregroundColor, (float)w);
    g.addTransform(
        juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi).translated(tx, ty));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)w, (float)fh));
  };
  g.setColour(foregroundColor);
  if (vert) {
    const int mw = infoFont.getStringWidth(minText);
    rotated(minText, mw, (float)(fh + 1), (float)std::max(0, a - margin - mw));
    g.drawVerticalLine(W - 1, (float)(a - margin), (float)a);
    const int xw = infoFont.getStringWidth(maxText);
    rotated(maxText, xw, (float)(W - fh / 2 + 2), (float)std::max(0, a - margin - xw));
    g.drawVerticalLine(0, (float)(a - margin), (float)a);
    g.setColour(rulerDark);
    g.drawHorizontalLine(clip.getHeight() - 1, 0.0f, (float)W);
    g.setColour(rulerLight);
    g.drawHorizontalLine(clip.getHeight(), 0.0f, (float)W);
  } else {
    const int mw = infoFont.getStringWidth(minText);
    g.drawSingleLineText(minText, std::max(0, a - margin - mw - 2), H);
    g.drawHorizontalLine(H - 1, (float)(a - margin), (float)a);
    const int xw = infoFont.getStringWidth(maxText);
    g.drawSingleLineText(maxText, std::max(0, a - margin - xw - 2), fh - 2);
    g.drawHorizontalLine(0, (float)(a - margin), (float)a);
    g.setColour(rulerDark);
    g.drawLine((float)(clip.getWidth() - 1), 0.0f, (float)(a - 1), (float)H);
    g.setColour(rulerLight);
    g.drawLine((float)clip.getWidth(), 0.0f, (float)a, (float)H);
  }
  g.setColour(foregroundColor);
  // Labels and ticks, stepped in double precision; the walk ends when the
  // value no longer advances.
  if (!(s > 0.0) || !std::isfinite(lo))
    return;
  // Whole label groups below the view are skipped, keeping their phase, so
  // a view far above the content still gets its ticks within the walk.
  const double group = every * s;
  if (group > 0.0 && lo < viewMin - group) {
    const double skip = std::floor((viewMin - lo) / group) * group;
    if (std::isfinite(skip))
      lo += skip;
  }
  double v = std::trunc(lo / s) * s;
  for (int k = 0; v < viewMax && k < maxRulerSteps; ++k) {
    if (viewMin <= v && v <= viewMax) {
      const int p = itrunc(valuePix(v));
      const int half = fh / 2;
      const bool fits = vert ? (fh < p - half && p + half < W - fh) : (p + half < H - fh);
      if (fits) {
        juce::String text = DrelUtilities::formatDecimalString(juce::String(v), decimals, false);
        int w = infoFont.getStringWidth(text) + (vert ? 2 : 0);
        if (a < margin + w) {
          text = "...";
          w = infoFont.getStringWidth(text);
        }
        if (vert)
          rotated(text, w, (float)(p + half), (float)std::max(0, a - margin - w));
        else
          g.drawSingleLineText(text, std::max(0, a - margin - w - 2), p + half - 2);
      }
      if (vert)
        g.drawVerticalLine(p, (float)(a - margin), (float)a);
      else
        g.drawHorizontalLine(p, (float)(a - margin), (float)a);
    }
    if (viewMin < v + every * s + subdivisions * sub && every > 0) {
      for (int i = 0; i < every; ++i)
        for (int j = 0; j <= subdivisions; ++j) {
          const int p = itrunc(valuePix(v + i * s + j * sub));
          if (vert)
            g.drawVerticalLine(p, (float)(a - 2), (float)a);
          else
            g.drawHorizontalLine(p, (float)(a - 2), (float)a);
        }
    }
    const double nextLo = lo + every * s;
    const double next = std::trunc(nextLo / s) * s;
    if (!(next > v))
      break;
    lo = nextLo;
    v = next;
  }
}

void BpfEditor::drawNanOrInfText(juce::Graphics &g, double value, int x, int y, bool vert)
{
  static const juce::String nanText("NaN"), infText("inf"), minusInfText("-inf");
  const juce::String &text = std::isnan(value) ? nanText : (value > 0 ? infText : minusInfText);
  const bool negInf = !std::isnan(value) && value < 0;
  juce::Graphics::ScopedSaveState keep(g);
  g.setFont(infoFont);
  g.setColour(foregroundColor);
  if (vert) {
    const int fh = (int)infoFont.getHeight();
    const int w = infoFont.getStringWidth(text) + 2;
    juce::Graphics::ScopedSaveState state(g);
    juce::TextLayout layout = getTextLayout(text, infoFont, foregroundColor, (float)w);
    g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                       .translated((float)(x + fh), (float)(y - (negInf ? 7 : 5))));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)w, (float)fh));
  } else {
    g.drawSingleLineText(text, x - (negInf ? 7 : 5), y);
  }
}
