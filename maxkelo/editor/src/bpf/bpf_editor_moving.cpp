// BpfEditor: the selection drawn where a drag will put it.
#include "bpf_common.h"
#include "keloeditor/bpf/bpf_editor.h"

using namespace bpfdetail;

// Paints a translucent preview of the selected points, shifted by the drag offset moveDx and
// moveDy, without changing the table. The shape decides which preview is drawn, and the table is
// retained for as long as its points are read. The previews use the colour that paint has set,
// with the opacity lowered here. Points outside the selection stay where they are and serve only
// as anchors for lines and step ends.
void BpfEditor::paintEditorMovingSelection(juce::Graphics &g)
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  if (!vertical()) {
    g.setFont(infoFont);
    g.drawText(getDraggingCoordinatesString(), 2, 2, getWidth() - 4, 10,
               juce::Justification::centredLeft, true);
  }
  // Changes the alpha of the current colour, so it has to follow the text and precede the shapes.
  g.setOpacity(0.5f);
  switch (shape) {
  case shape_lines:
  case shape_envelope:
    drawBpfViewSelection(g, object, false);
    break;
  case shape_peaks:
    drawPeeksViewSelection(g, object);
    break;
  case shape_steps:
  case shape_fixedsteps:
    drawStepsViewSelection(g, object);
    break;
  case shape_linesteps:
    drawLineStepsViewSelection(g, object);
    break;
  default:
    drawBpfViewSelection(g, object, true);
    break;
  }
  release(t, object, data);
}

namespace {
// Screen point of (time pixel, value pixel).
juce::Point<float> screen(bool vertical, double tp, double vp)
{
  return vertical ? juce::Point<float>((float)vp, (float)tp)
                  : juce::Point<float>((float)tp, (float)vp);
}
} // namespace

// Draws each selected point at its moved place, with lines to its neighbours. drawPoints adds the
// disc and ring, which is the case for shapes that show points.
void BpfEditor::drawBpfViewSelection(juce::Graphics &g, void *track, bool drawPoints)
{
  const int n = count(track);
  if (n < 1)
    return;
  const bool vert = vertical();
  const juce::Point<float> delta((float)moveDx, (float)moveDy);
  // Finds the screen place of a neighbour: a selected one with a finite value moves along with the
  // drag, others keep their present whole-pixel place. A non-finite value sits in the middle of
  // the value axis or 3 pixels from its edge, as the flag says.
  auto neighbour = [&](int i, bool notFiniteAtMiddle) {
    double t, v;
    point(track, i, &t, &v);
    const double vp = finiteF(v) ? valuePix(v) : (notFiniteAtMiddle ? valueLength() / 2 : 3);
    juce::Point<float> p = screen(vert, itrunc(timePix(t)), itrunc(vp));
    if (bpfIsSelected(i) && finiteF(v))
      p = screen(vert, timePix(t), valuePix(v)) + delta;
    return p;
  };
  for (int d : selection) {
    // The selection may hold indices that the table no longer has; these are passed over.
    if (d < 0 || d >= n)
      continue;
    double t, v;
    point(track, d, &t, &v);
    if (!finiteF(t))
      continue;
    const juce::Point<float> p = screen(vert, timePix(t), finiteF(v) ? valuePix(v) : 3.0) + delta;
    double nt, nv;
    if (finiteF(v)) {
      if (drawPoints) {
        g.fillEllipse(p.x - 2.0f, p.y - 2.0f, 5.0f, 5.0f);
        g.drawEllipse(p.x - 4.0f, p.y - 4.0f, 9.0f, 9.0f, 1.0f);
      }
      if (d > 0 && !bpfIsSelected(d - 1)) {
        point(track, d - 1, &nt, &nv);
        if (finiteF(nt)) {
          const juce::Point<float> q = neighbour(d - 1, true);
          g.drawLine(q.x, q.y, p.x, p.y);
        }
      }
    }
    if (d < n - 1) {
      point(track, d + 1, &nt, &nv);
      if (finiteF(nt)) {
        const juce::Point<float> q = neighbour(d + 1, false);
        g.drawLine(p.x, p.y, q.x, q.y);
      }
    }
  }
}

// The bar runs from the moved value to the zero line, which does not move, so its length changes
// during the drag. One pixel is added at each end, and the bar is 3 pixels wide around the point.
void BpfEditor::drawPeeksViewSelection(juce::Graphics &g, void *track)
{
  const int n = count(track);
  const bool vert = vertical();
  const double z = valuePix(0.0);
  for (int i : selection) {
    if (i < 0 || i >= n)
      continue;
    double t, v;
    point(track, i, &t, &v);
    if (!finiteF(t) || !finiteF(v))
      continue;
    const float x = (float)(vert ? valuePix(v) : timePix(t)) + (float)moveDx;
    const float y = (float)(vert ? timePix(t) : valuePix(v)) + (float)moveDy;
    if (vert)
      g.fillRoundedRectangle(std::min(x, (float)z) - 1.0f, y - 1.0f, std::abs(x - (float)z) + 2.0f,
                             3.0f, 2.0f);
    else
      g.fillRoundedRectangle(x - 1.0f, std::min(y, (float)z) - 1.0f, 3.0f,
                             std::abs(y - (float)z) + 2.0f, 2.0f);
  }
}

// Draws each selected step as a rectangle between its moved value and the fixed zero line.
void BpfEditor::drawStepsViewSelection(juce::Graphics &g, void *track)
{
  const int n = count(track);
  if (n < 1)
    return;
  const bool vert = vertical();
  const double z = valuePix(0.0);
  // Splits the mouse offset into its time and value parts, which trade places in a vertical view.
  const int dt = vert ? moveDy : moveDx, dv = vert ? moveDx : moveDy;
  for (int i : selection) {
    if (i < 0 || i >= n)
      continue;
    double t, v;
    point(track, i, &t, &v);
    if (!finiteF(t))
      continue;
    const double a = timePix(t) + dt;
    const double q = (finiteF(v) ? valuePix(v) : valueLength() / 2) + dv;
    // The last step has no successor and runs to the end of the view.
    double b = timeLength();
    if (i < n - 1) {
      double nt, nv;
      point(track, i + 1, &nt, &nv);
      // The step ends at the next point, which moves only if it is selected too. With points at
      // pixels 100 and 160 and an offset of 20, the step covers 120 to 160 when alone, and 120 to
      // 180 when both are selected.
      b = timePix(nt) + (bpfIsSelected(i + 1) ? dt : 0);
    }
    const double lo = std::min(q, z), ext = std::abs(q - z);
    const juce::Rectangle<double> r = vert ? juce::Rectangle<double>(lo, a, ext, b - a)
                                           : juce::Rectangle<double>(a, lo, b - a, ext);
    g.fillRect(r.toFloat());
  }
}

void BpfEditor::drawLineStepsViewSelection(juce::Graphics &g, void *track)
{
  // Replaces the stronger opacity set by the caller; drawStepsViewSelection sets none itself, so
  // this value holds for the rectangles.
  g.setOpacity(0.2f);
  drawStepsViewSelection(g, track);
}
