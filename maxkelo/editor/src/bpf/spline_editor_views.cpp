// SplineEditor: the four view routines (quadratic and cubic, curve and
// envelope), one point with its control points and handles, the envelope
// area of a segment, and the overlays of a dragged control point and of the
// dragged selection.
#include "bpf_common.h"
#include "keloeditor/bpf/spline_editor.h"

using namespace bpfdetail;

bool SplineEditor::selectedIn(void *track, int i)
{
  // Selection indices refer to the editor's own object. Another track drawn by the same routines
  // may have a point with that index, and it must not appear selected.
  return track == object && containsSorted(selection, i);
}

// Finds the points to draw, with one extra on the left and the right so that segments crossing an
// edge of the view are complete. It also sets pointsCrowded, which the drawing of dots and
// splineGetPointAt read afterwards. With times 0 to 5 and a view from 1.5 to 3.5, first is 1 and
// last is 5.
void SplineEditor::visibleRange(void *track, int *first, int *last)
{
  const int n = getSize(track);
  const double left = timeAt(0.0), right = timeAt(timeLength());
  double t, v;
  *first = 0;
  for (int i = 0; i < n - 1; ++i) {
    point(track, i, &t, &v);
    if (finiteF(t) && t >= left) {
      *first = i > 0 ? i - 1 : 0;
      break;
    }
  }
  // Stops at the first point beyond the right edge, 4 in that example; the step to l + 1
  // afterwards adds one more unless l is already the last point.
  int l = n - 1;
  for (int i = 0; i < n - 1; ++i) {
    point(track, i, &t, &v);
    if (finiteF(t) && t > right) {
      l = i;
      break;
    }
  }
  *last = l < n - 1 ? l + 1 : l;
  const int shown = *last - *first + 1;
  // Compares the average spacing with the size of a dot: 60 points over 300 pixels leave 5 pixels
  // each, which is crowded for a diameter of 7, since 5 < 6.
  pointsCrowded = shown > 0 ? (timeLength() / shown) < pointDiameter - 1.0 : true;
}

void SplineEditor::drawDot(juce::Graphics &g, juce::Point<float> p, bool selected)
{
  const float d = (float)pointDiameter;
  // The cast comes before the division, so this is a whole number: diameters 7 and 8 both give 3.
  // The selection ring lies 2 pixels outside the dot, hence the 4 added to its diameter.
  const int r = (int)(pointDiameter - 1.0) / 2;
  g.fillEllipse(p.x - (float)r, p.y - (float)r, d, d);
  if (selected)
    g.drawEllipse(p.x - (float)r - 2.0f, p.y - (float)r - 2.0f, d + 4.0f, d + 4.0f, 1.0f);
}

void SplineEditor::drawMarker(juce::Graphics &g, juce::Point<float> c, bool circular, bool ring)
{
  // The shape of the view decides between round and square markers; the ring marks the control
  // point being dragged.
  if (circular) {
    const float d = (float)controlDiameter;
    const int r = (int)(controlDiameter - 1.0) / 2;
    g.fillEllipse(c.x - (float)r, c.y - (float)r, d, d);
    if (ring)
      g.drawEllipse(c.x - (float)r - 2.0f, c.y - (float)r - 2.0f, d + 4.0f, d + 4.0f, 1.0f);
  } else {
    const int side = itrunc(controlSquareSize);
    const int r = (int)(controlSquareSize - 1.0) / 2;
    g.fillRect(itrunc(c.x - (float)r), itrunc(c.y - (float)r), side, side);
    if (ring)
      g.drawRect(itrunc(c.x - (float)r - 2.0f), itrunc(c.y - (float)r - 2.0f),
                 itrunc(controlSquareSize + 4.0), itrunc(controlSquareSize + 4.0), 1);
  }
}

namespace {
juce::Point<float> whole(juce::Point<float> p)
{
  // Drops the fractions, so that a marker and the end of its handle line meet on the same pixel.
  return {(float)itrunc(p.x), (float)itrunc(p.y)};
}
} // namespace

void SplineEditor::drawQuadraticSplineView(juce::Graphics &g, void *track, bool circular)
{
  const int n = getSize(track);
  drawZeroLine(g);
  if (n < 1)
    return;
  int first, last;
  // Must run before the points are drawn, because it decides through pointsCrowded whether their
  // dots appear.
  visibleRange(track, &first, &last);
  g.setColour(foregroundColor);
  curve.clear();
  double t, v, ct, cv;
  point(track, first, &t, &v);
  curve.startNewSubPath(screen(t, v));
  for (int i = first + 1; i <= last; ++i) {
    // A quadratic segment has one control point, the first one of the point where it starts.
    firstControl(track, i - 1, &ct, &cv);
    point(track, i, &t, &v);
    curve.quadraticTo(screen(ct, cv), screen(t, v));
  }
  for (int i = first; i <= last; ++i) {
    point(track, i, &t, &v);
    firstControl(track, i, &ct, &cv);
    drawQuadraticSplinePoint(g, selectedIn(track, i), movingFirst && i == movingControl, t, v, ct,
                             cv, i == first && i == 0, i == n - 1, circular);
  }
  // Relies on drawQuadraticSplinePoint setting the colour back to foregroundColor at its end;
  // otherwise the curve would take on the paler colour of the handles.
  g.strokePath(curve, juce::PathStrokeType(1.0f));
}

void SplineEditor::drawCubicSplineView(juce::Graphics &g, void *track, bool circular)
{
  const int n = getSize(track);
  drawZeroLine(g);
  if (n < 1)
    return;
  int first, last;
  visibleRange(track, &first, &last);
  g.setColour(foregroundColor);
  curve.clear();
  double t, v, c1t, c1v, c2t, c2v;
  point(track, first, &t, &v);
  curve.startNewSubPath(screen(t, v));
  for (int i = first + 1; i <= last; ++i) {
    // A cubic segment is bent by the first control point of its start and the second control point
    // of its end.
    firstControl(track, i - 1, &c1t, &c1v);
    secondControl(track, i, &c2t, &c2v);
    point(track, i, &t, &v);
    curve.cubicTo(screen(c1t, c1v), screen(c2t, c2v), screen(t, v));
  }
  for (int i = first; i <= last; ++i) {
    point(track, i, &t, &v);
    firstControl(track, i, &c1t, &c1v);
    secondControl(track, i, &c2t, &c2v);
    const bool moving = i == movingControl;
    drawCubicSplinePoint(g, selectedIn(track, i), movingFirst && moving, movingSecond && moving, t,
                         v, c1t, c1v, c2t, c2v, i == 0, i == n - 1, circular);
  }
  g.strokePath(curve, juce::PathStrokeType(1.0f));
}

void SplineEditor::drawQuadraticSplinePoint(juce::Graphics &g, bool selected, bool dragging,
                                            double t, double v, double ct, double cv, bool,
                                            bool last, bool circular)
{
  const juce::Point<float> p = screen(t, v);
  // Crowding hides the dots only; the control points and their handle lines are still drawn.
  if (!pointsCrowded) {
    g.setColour(foregroundColor);
    drawDot(g, p, selected);
  }
  if (!last) {
    const juce::Point<float> c = whole(screen(ct, cv));
    g.setColour(halfForeground);
    drawMarker(g, c, circular, dragging);
    g.drawLine(juce::Line<float>(p, c));
  }
  g.setColour(foregroundColor);
}

void SplineEditor::drawCubicSplinePoint(juce::Graphics &g, bool selected, bool draggingFirst,
                                        bool draggingSecond, double t, double v, double c1t,
                                        double c1v, double c2t, double c2v, bool first, bool last,
                                        bool circular)
{
  const juce::Point<float> p = screen(t, v);
  if (!pointsCrowded) {
    g.setColour(foregroundColor);
    drawDot(g, p, selected);
  }
  g.setColour(halfForeground);
  // The last point has no outgoing segment and the first has no incoming one, so the unused handle
  // is left out at either end. The hit tests skip the same control points.
  if (!last) {
    const juce::Point<float> c = whole(screen(c1t, c1v));
    drawMarker(g, c, circular, draggingFirst);
    g.drawLine(juce::Line<float>(p, c));
  }
  if (!first) {
    const juce::Point<float> c = whole(screen(c2t, c2v));
    drawMarker(g, c, circular, draggingSecond);
    g.drawLine(juce::Line<float>(p, c));
  }
  g.setColour(foregroundColor);
}

void SplineEditor::drawQuadraticEnvelopeView(juce::Graphics &g, void *track, bool circular)
{
  const juce::Colour c80 = foregroundColor.withAlpha(0.8f);
  const int n = getSize(track);
  drawZeroLine(g);
  if (n < 1)
    return;
  int first, last;
  visibleRange(track, &first, &last);
  double t, v, ct, cv, nt, nv;
  for (int i = first; i < last; ++i) {
    point(track, i, &t, &v);
    firstControl(track, i, &ct, &cv);
    point(track, i + 1, &nt, &nv);
    g.setColour(envelopeColor);
    drawQuadraticEnvelopeForPoint(g, false, t, v, ct, cv, nt, nv, envelopeColor);
    g.setColour(c80);
    drawQuadraticSplinePoint(g, selectedIn(track, i), movingFirst && i == movingControl, t, v, ct,
                             cv, i == 0, i == n - 1, circular);
  }
  // The loop draws the point at the start of a segment, so the final point is left over. If last
  // is not the end of the track, it lies beyond the right edge and needs no dot.
  if (last == n - 1) {
    point(track, last, &t, &v);
    const bool skip = vertical() ? pointsCrowded : !finiteF(v);
    if (!skip) {
      g.setColour(c80);
      drawDot(g, screen(t, v), selectedIn(track, last));
    }
  }
}

void SplineEditor::drawCubicEnvelopeView(juce::Graphics &g, void *track, bool circular)
{
  const int n = getSize(track);
  drawZeroLine(g);
  if (n < 1)
    return;
  int first, last;
  visibleRange(track, &first, &last);
  double t, v, c1t, c1v, c2t, c2v, nt, nv, n2t, n2v;
  for (int i = first; i < last; ++i) {
    point(track, i, &t, &v);
    firstControl(track, i, &c1t, &c1v);
    secondControl(track, i, &c2t, &c2v);
    point(track, i + 1, &nt, &nv);
    // Two different second control points are needed here: the one of the next point bends this
    // segment, while the one of point i is drawn as its handle.
    secondControl(track, i + 1, &n2t, &n2v);
    drawCubicEnvelopeForPoint(g, false, t, v, c1t, c1v, n2t, n2v, nt, nv, envelopeColor);
    const bool moving = i == movingControl;
    drawCubicSplinePoint(g, selectedIn(track, i), movingFirst && moving, movingSecond && moving, t,
                         v, c1t, c1v, c2t, c2v, i == 0, i == n - 1, circular);
  }
  if (last == n - 1) {
    point(track, last, &t, &v);
    firstControl(track, last, &c1t, &c1v);
    secondControl(track, last, &c2t, &c2v);
    const bool moving = last == movingControl;
    // The final point starts no segment but still shows the handle of the incoming one.
    drawCubicSplinePoint(g, selectedIn(track, last), movingFirst && moving, movingSecond && moving,
                         t, v, c1t, c1v, c2t, c2v, last == 0, true, circular);
  }
}

void SplineEditor::drawQuadraticEnvelopeForPoint(juce::Graphics &g, bool, double t, double v,
                                                 double ct, double cv, double nt, double nv,
                                                 juce::Colour colour)
{
  // A segment without finite times at both ends has no place on the time axis and is skipped.
  if (!finiteF(t) || !finiteF(nt))
    return;
  const bool vert = vertical();
  auto mapped = [&](double time, double value) {
    juce::Point<float> p = screen(time, finiteF(value) ? value : 0.0);
    if (!finiteF(value)) {
      if (vert)
        p.x = (float)(getWidth() / 2);
      else
        p.y = (float)(getHeight() / 2);
    }
    return p;
  };
  const juce::Point<float> a = mapped(t, v), b = mapped(nt, nv), c = screen(ct, cv);
  curve.clear();
  curve.startNewSubPath(a);
  curve.quadraticTo(c, b);
  g.setColour(foregroundColor);
  // The curve is stroked while the path is still open, so the sides and the base of the area get
  // no outline.
  g.strokePath(curve, juce::PathStrokeType(1.0f));
  // The area reaches to the bottom edge, or to the left edge in the vertical orientation. The path
  // goes from the end of the curve to that edge, back along it to the start, and is then closed.
  const float edge = vert ? 0.0f : (float)getHeight();
  if (vert) {
    curve.lineTo(edge, b.y);
    curve.lineTo(edge, a.y);
  } else {
    curve.lineTo(b.x, edge);
    curve.lineTo(a.x, edge);
  }
  curve.closeSubPath();
  g.setColour(colour);
  g.fillPath(curve);
}

void SplineEditor::drawCubicEnvelopeForPoint(juce::Graphics &g, bool, double t, double v,
                                             double c1t, double c1v, double c2t, double c2v,
                                             double nt, double nv, juce::Colour colour)
{
  if (!finiteF(t) || !finiteF(nt))
    return;
  const bool vert = vertical();
  const juce::Point<float> a = screen(t, v), b = screen(nt, nv);
  // Same order as for the quadratic area: stroke the open curve, extend it to the edge, then fill.
  curve.clear();
  curve.startNewSubPath(a);
  curve.cubicTo(screen(c1t, c1v), screen(c2t, c2v), b);
  g.setColour(foregroundColor);
  g.strokePath(curve, juce::PathStrokeType(1.0f));
  if (vert) {
    curve.lineTo(0.0f, b.y);
    curve.lineTo(0.0f, a.y);
  } else {
    curve.lineTo(b.x, (float)getHeight());
    curve.lineTo(a.x, (float)getHeight());
  }
  curve.closeSubPath();
  g.setColour(colour);
  g.fillPath(curve);
}

// Previews the segments that the dragged control point bends, with the pending offset added in
// pixels. The track keeps its old control point until endMovingSelection.
void SplineEditor::drawSplineMovingControlPoint(juce::Graphics &g, void *track)
{
  const int n = getSize(track), k = movingControl;
  if (k < 0 || k >= n)
    return;
  const bool circular = shape == shape_spline || shape == shape_envelope;
  const juce::Point<float> delta((float)moveDx, (float)moveDy);
  double t, v, a, b;
  point(track, k, &t, &v);
  const juce::Point<float> P = screen(t, v);
  auto pointAt = [&](int i) {
    point(track, i, &a, &b);
    return screen(a, b);
  };
  auto first = [&](int i) {
    firstControl(track, i, &a, &b);
    return screen(a, b);
  };
  auto second = [&](int i) {
    secondControl(track, i, &a, &b);
    return screen(a, b);
  };
  auto handle = [&](juce::Point<float> c) {
    drawMarker(g, c, circular, true);
    g.drawLine(juce::Line<float>(P, c));
  };
  const juce::PathStrokeType stroke(1.0f);
  curve.clear();
  if (!isCubic()) {
    const juce::Point<float> K = first(k) + delta;
    // The last point has no next one, so the curve ends where it starts.
    const juce::Point<float> Q = k < n - 1 ? pointAt(k + 1) : P;
    curve.startNewSubPath(P);
    curve.quadraticTo(K, Q);
    g.strokePath(curve, stroke);
    handle(K);
    return;
  }
  const bool locked = mode == mode_cubiclocked;
  if (movingFirst) {
    // The first control point of the last point bends no segment, so there is nothing to preview.
    if (k >= n - 1)
      return;
    const juce::Point<float> C1 = first(k) + delta;
    if (locked && k >= 1) {
      // The mirrored handle, computed in the same way as in splineMoveSelectedControlPoint, so the
      // preview matches the result. It bends the incoming segment, which is why that one is drawn
      // too.
      const juce::Point<float> M = P * 2.0f - C1;
      curve.startNewSubPath(pointAt(k - 1));
      curve.cubicTo(first(k - 1), M, P);
      g.strokePath(curve, stroke);
      handle(M);
    }
    curve.startNewSubPath(P);
    curve.cubicTo(C1, second(k + 1), pointAt(k + 1));
    g.strokePath(curve, stroke);
    handle(C1);
  } else if (movingSecond) {
    if (k < 1)
      return;
    const juce::Point<float> C2 = second(k) + delta;
    curve.startNewSubPath(pointAt(k - 1));
    curve.cubicTo(first(k - 1), C2, P);
    g.strokePath(curve, stroke);
    // The counterpart of the case above: dragging the second control point also bends the outgoing
    // segment, if there is one.
    if (locked && k < n - 1) {
      const juce::Point<float> M = P * 2.0f - C2;
      curve.startNewSubPath(P);
      curve.cubicTo(M, second(k + 1), pointAt(k + 1));
      g.strokePath(curve, stroke);
      handle(M);
    }
    handle(C2);
  }
}

void SplineEditor::drawSplineCubicViewSelection(juce::Graphics &g, void *track, bool drawPoints,
                                                bool circular)
{
  const int n = getSize(track);
  if (n < 1 || selection.isEmpty())
    return;
  const juce::Point<float> delta((float)moveDx, (float)moveDy);
  const bool locked = mode == mode_cubiclocked;
  double t, v, a, b;
  for (int s : selection) {
    if (s < 0 || s >= n)
      continue;
    point(track, s, &t, &v);
    firstControl(track, s, &a, &b);
    juce::Point<float> C1 = screen(a, b);
    secondControl(track, s, &a, &b);
    juce::Point<float> C2 = screen(a, b);
    // In this mode splineMoveSelection shifts the control points with their point, so they are
    // drawn at their new places. In the others they stay put and the handle lines stretch from the
    // moved point.
    if (locked) {
      C1 += delta;
      C2 += delta;
      if (s < n - 1)
        drawMarker(g, C1, circular, false);
      if (s > 0)
        drawMarker(g, C2, circular, false);
    }
    const juce::Point<float> P = screen(t, v) + delta;
    if (drawPoints)
      drawDot(g, P, true);
    if (s < n - 1)
      g.drawLine(juce::Line<float>(P, C1));
    curve.clear();
    if (s == 0) {
      curve.startNewSubPath(P);
    } else {
      g.drawLine(juce::Line<float>(P, C2));
      point(track, s - 1, &a, &b);
      juce::Point<float> prev = screen(a, b);
      // A selected neighbour makes the same move, so the segment has to end at its shifted place;
      // an unselected one stays where it is.
      if (containsSorted(selection, s - 1))
        prev += delta;
      firstControl(track, s - 1, &a, &b);
      curve.startNewSubPath(whole(prev));
      curve.cubicTo(whole(screen(a, b)), C2, P);
    }
    // Continues the same path: whichever branch ran above, the path now stands at P.
    if (s < n - 1) {
      point(track, s + 1, &a, &b);
      juce::Point<float> next = screen(a, b);
      if (containsSorted(selection, s + 1))
        next += delta;
      secondControl(track, s + 1, &a, &b);
      curve.cubicTo(C1, screen(a, b), whole(next));
    }
    g.strokePath(curve, juce::PathStrokeType(1.0f));
  }
}

void SplineEditor::drawSplineQuadraticViewSelection(juce::Graphics &g, void *track, bool drawPoints,
                                                    bool)
{
  const int n = getSize(track);
  if (n < 1 || selection.isEmpty())
    return;
  const juce::Point<float> delta((float)moveDx, (float)moveDy);
  double t, v, a, b;
  for (int s : selection) {
    if (s < 0 || s >= n)
      continue;
    point(track, s, &t, &v);
    firstControl(track, s, &a, &b);
    // The control point gets no offset: the move of a selection leaves it in place outside the
    // locked cubic mode, so the curve bends towards its old position.
    const juce::Point<float> K = screen(a, b);
    const juce::Point<float> P = screen(t, v) + delta;
    if (drawPoints)
      drawDot(g, P, true);
    if (s < n - 1)
      g.drawLine(juce::Line<float>(P, K));
    curve.clear();
    if (s == 0) {
      curve.startNewSubPath(P);
    } else {
      point(track, s - 1, &a, &b);
      juce::Point<float> prev = screen(a, b);
      if (containsSorted(selection, s - 1))
        prev += delta;
      firstControl(track, s - 1, &a, &b);
      curve.startNewSubPath(whole(prev));
      // The incoming segment is bent by the first control point of the previous point, the
      // outgoing one below by K.
      curve.quadraticTo(whole(screen(a, b)), P);
    }
    if (s < n - 1) {
      point(track, s + 1, &a, &b);
      juce::Point<float> next = screen(a, b);
      if (containsSorted(selection, s + 1))
        next += delta;
      curve.quadraticTo(K, whole(next));
    }
    g.strokePath(curve, juce::PathStrokeType(1.0f));
  }
}
