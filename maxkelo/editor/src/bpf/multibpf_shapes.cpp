// MultibpfEditor: one column drawn inside its band: its frame, zero line and
// name, and the shapes (lines and points, envelopes, steps, line steps and
// peaks) over the band's value mapping.
#include "bpf_common.h"
#include "keloeditor/bpf/multibpf_editor.h"

using namespace bpfdetail;

// A column's value mapping inside its band.
struct MultibpfEditor::Band {
  // start and size run along the value axis. lo lies at start when vertical, where values grow to
  // the right, and at start + size when horizontal, where they grow upwards. r is the length of
  // the value range.
  int column;
  double lo, r;
  int start, size;
  juce::Colour colour;
  bool vertical;

  // The result isn't limited to the band. With lo 0, r 10, start 100 and size 50, a value of 2
  // gives 140 horizontally and 110 vertically. A range of 0 is taken as 1 to avoid dividing by
  // zero.
  int pix(double v) const
  {
    const double range = r == 0.0 ? 1.0 : r;
    return vertical ? itrunc(start + size / range * (v - lo) + 0.5)
                    : start + itrunc(size - size / range * (v - lo) + 0.5);
  }
  // Both edges are allowed, so a value at or beyond the range lands exactly on start or start +
  // size.
  int clamped(double v) const { return juce::jlimit(start, start + size, pix(v)); }
  int middle() const { return start + size / 2; }
  // Screen point of (time position, value position).
  juce::Point<float> at(double tp, double vp) const
  {
    return vertical ? juce::Point<float>((float)vp, (float)tp)
                    : juce::Point<float>((float)tp, (float)vp);
  }
};

double MultibpfEditor::timePix(double t)
{
  return vertical() ? editorGetY(t) : editorGetX(t);
}

double MultibpfEditor::timeAt(double p)
{
  return vertical() ? editorGetInvY(p) : editorGetInvX(p);
}

// Lets the drag previews and the hit test share the drawing's own rounding. The column and colour
// of this temporary band are placeholders that pix doesn't read. The result may lie outside the
// band, so callers limit it where they need to.
int MultibpfEditor::valuePixIn(double v, double lo, double r, int start, int size)
{
  const Band b{0, lo, r, start, size, {}, vertical()};
  return b.pix(v);
}

bool MultibpfEditor::selectedIn(void *o, int i)
{
  // The selection holds plain indices that belong to the edited object; the first test keeps the
  // same indices from being marked in another object drawn through this editor.
  return o == object && containsSorted(selection, i);
}

// As the single view's window, comparing raw times.
void MultibpfEditor::visibleRange(void *o, int column, int *first, int *end)
{
  // Widens the window by one frame on each side so that segments crossing its edges are drawn.
  // With times 0, 10, 20, 30, 40 and a view of 15 to 25, first is 1 and end is 4. Each scan stops
  // at its first match, which relies on ascending times.
  const int n = count(o);
  const double tStart = timeAt(0.0), tEnd = timeAt((double)timeLength());
  *first = 0;
  *end = n - 1;
  double t, v;
  for (int i = 0; i < n - 1; ++i) {
    point(o, column, i, &t, &v);
    if (t >= tStart) {
      *first = i > 0 ? i - 1 : 0;
      break;
    }
  }
  for (int j = 0; j < n - 1; ++j) {
    point(o, column, j, &t, &v);
    if (t > tEnd) {
      *end = j + 1;
      break;
    }
  }
}

void MultibpfEditor::setCrowding(int first, int end)
{
  const int visible = end - first + 1;
  if (visible <= 0) {
    pointsCrowded = true;
    return;
  }
  // Points are crowded when a disc less one pixel is wider than the mean spacing: 100 frames over
  // 500 pixels leave 5 each, so a diameter of 7 is too large. Discs are then left out, and the hit
  // test narrows its reach.
  pointsCrowded = columnPointDiameter - 1.0f > (float)(timeLength() / visible);
}

// Draws from back to front: frame, zero line, shape, name. c is the column in the object, while
// position is its place among the shown columns and decides only the alternate shading.
void MultibpfEditor::drawColumn(juce::Graphics &g, void *o, int c, int position, int start,
                                int size)
{
  const juce::Colour colour = getBpfColor(o, c);
  double lo, hi;
  getColumnBounds(c, &lo, &hi);
  double r = std::fabs(hi - lo);
  // A column with equal bounds has no length to scale by, so it gets a range of 1.
  if (hi == lo)
    r = 1.0;
  const bool vert = vertical();
  const Band b{c, lo, r, start, size, colour, vert};
  juce::Colour base = backgroundColor;
  if (layoutIndex == 0 && position % 2 == 1) {
    const juce::Colour frame =
        (backgroundColor.getBrightness() > 0.6f ? backgroundColor.darker(0.1f)
                                                : backgroundColor.brighter(0.1f))
            .withAlpha(0.3f);
    g.setColour(frame);
    if (vert)
      g.drawRect(start, 0, size, getHeight(), 1);
    else
      g.drawRect(0, start, getWidth(), size, 1);
    // From here on the zero line and the name take their contrast from the frame's shade instead
    // of the plain background.
    base = frame;
  }
  g.setColour(
      (base.getBrightness() > 0.6f ? base.darker(0.4f) : base.brighter(0.4f)).withAlpha(0.3f));
  // With zero outside the column's range the line lies on an edge: for bounds of 5 to 10 it is the
  // bottom when horizontal and the left when vertical.
  const int z = b.clamped(0.0);
  if (vert)
    g.drawVerticalLine(z, 0.0f, (float)getHeight());
  else
    g.drawHorizontalLine(z, 0.0f, (float)getWidth());
  // The zero line has changed the colour. The line, step and peak shapes draw with the current
  // one, so it must be set again before the switch.
  g.setColour(colour);
  juce::Colour nameColour = colour;
  const bool list = isPointList(o);
  switch (shape) {
  case 1:
    list ? drawBpfViewAsPointList(g, o, b, false) : drawLinesColumn(g, o, b, false, false);
    break;
  case 2:
    list ? drawPeeksViewAsPointList(g, o, b) : drawPeaksColumn(g, o, b, false);
    // Peaks and steps can cover the place of the name with the column's colour, so the name gets a
    // contrasting one; lines and envelopes leave it in the column's own colour.
    nameColour = juce::Colour::contrasting(colour, base);
    break;
  case 3:
  case 6:
    list ? drawStepsViewAsPointList(g, o, b) : drawStepsColumn(g, o, b, false, false);
    nameColour = juce::Colour::contrasting(colour, base);
    break;
  case 4:
  case 5:
    list ? drawEnvelopeViewAsPointList(g, o, b, shape == 5)
         : drawEnvelopeColumn(g, o, b, shape == 5, false);
    break;
  case 7:
    list ? drawLineStepsViewAsPointList(g, o, b) : drawStepsColumn(g, o, b, true, false);
    nameColour = juce::Colour::contrasting(colour, base);
    break;
  default:
    list ? drawBpfViewAsPointList(g, o, b, true) : drawLinesColumn(g, o, b, true, false);
    break;
  }
  if (drawNames && layoutIndex == 0)
    drawBpfNames(g, o, c, nameColour, start, size);
}

namespace {
void disc(juce::Graphics &g, juce::Point<float> p, float d, bool ring)
{
  // Centres the disc on the pixel of the point: a diameter of 7 gives r 3, so three pixels lie on
  // each side of the middle one. The ring, 2 pixels further out, marks a selected frame.
  const int r = itrunc(d - 1.0f) / 2;
  g.fillEllipse(p.x - (float)r, p.y - (float)r, d, d);
  if (ring)
    g.drawEllipse(p.x - (float)r - 2.0f, p.y - (float)r - 2.0f, d + 4.0f, d + 4.0f, 1.0f);
}

void cap(juce::Graphics &g, juce::Point<float> p, int thickness)
{
  g.fillEllipse(p.x - (float)(thickness / 2), p.y - (float)(thickness / 2), (float)thickness,
                (float)thickness);
}

// Draws along the value axis at one time position. The ends may come in any order, since a value
// can lie on either side of zero.
void across(juce::Graphics &g, bool vertical, int at, double a, double b)
{
  const float lo = (float)std::min(a, b), hi = (float)std::max(a, b);
  if (vertical)
    g.drawHorizontalLine(at, lo, hi);
  else
    g.drawVerticalLine(at, lo, hi);
}
} // namespace

// One routine serves both storage forms. Vector data is walked by index and frames that share a
// pixel are merged; a point list is walked through its window, pair by pair. Both use the same
// lambdas for the actual drawing.
void MultibpfEditor::drawLinesColumn(juce::Graphics &g, void *o, const Band &b, bool drawPoints,
                                     bool list)
{
  const int n = count(o);
  if (n < 1)
    return;
  int first = 0, end = 0;
  PointList l;
  ListWindow w;
  if (list) {
    if (!listWindowOf(o, b.column, &l, &w))
      return;
    setCrowding(0, w.visible - 1);
  } else {
    visibleRange(o, b.column, &first, &end);
    // end is 0 only for a single frame, which is handled separately further down; the value of 1
    // matters just for the crowding.
    if (end == 0)
      end = 1;
    setCrowding(first, end);
  }
  const int fh = itrunc(coordinatesFont.getHeight());
  const int th = lineThickness;
  const bool pts = drawPoints && !pointsCrowded;
  // One pair: the first point's disc (or label) and the line to the second.
  auto pair = [&](bool sel, double t1, double v1, double t2, double v2, bool hasNext) {
    if (!finiteF(t1) || !finiteF(t2))
      return;
    const float p1 = (float)timePix(t1), p2 = (float)timePix(t2);
    float q1;
    if (!finiteF(v1)) {
      if (b.vertical)
        drawNanOrInfText(g, v1, b.start + 2 - fh - th / 2, itrunc(p1), true);
      else
        drawNanOrInfText(g, v1, itrunc(p1), b.start + fh + 4 + th / 2, false);
      q1 = (float)(b.start + 3);
      if (th >= 4)
        cap(g, b.at(p1, q1), th);
    } else {
      q1 = (float)b.clamped(v1);
      if (th == 1) {
        if (pts)
          disc(g, b.at(p1, q1), columnPointDiameter, sel);
      } else if (pts) {
        const float d = (float)itrunc(columnPointDiameter + th - 1);
        const int r = itrunc(d - 1.0f) / 2;
        if (b.vertical || !(q1 + r < 0.0f))
          disc(g, b.at(p1, q1), d, sel);
      } else if (!drawPoints && th >= 4) {
        // Thick segments are drawn separately and would leave notches at the corners; a round cap
        // of the same thickness fills them.
        cap(g, b.at(p1, q1), th);
      }
    }
    if (!hasNext)
      return;
    const float q2 = finiteF(v2) ? (float)b.clamped(v2) : (float)(b.start + 3);
    const juce::Point<float> a = b.at(p1, q1), c = b.at(p2, q2);
    if (th == 1)
      g.drawLine(a.x, a.y, c.x, c.y);
    else
      g.drawLine(a.x, a.y, c.x, c.y, (float)th);
  };
  // The final point: its disc, cap or label.
  auto finalPoint = [&](bool sel, double t, double v) {
    if (!finiteF(t))
      return;
    const float tp = (float)timePix(t);
    if (!finiteF(v)) {
      if (th == 1 || pts || !drawPoints) {
        const int shift = th == 1 ? 0 : th / 2;
        if (b.vertical)
          drawNanOrInfText(g, v, b.start + 2 - fh - shift, itrunc(tp), true);
        else
          drawNanOrInfText(g, v, itrunc(tp), b.start + fh + 4 + shift, false);
      }
      return;
    }
    const float vp = (float)b.clamped(v);
    if (th == 1) {
      if (pts)
        disc(g, b.at(tp, vp), columnPointDiameter, sel);
    } else if (pts) {
      disc(g, b.at(tp, vp), (float)itrunc(columnPointDiameter + th - 1), sel);
    } else if (!drawPoints) {
      cap(g, b.at(tp, vp), th);
    }
  };
  if (list) {
    // A list of one point is drawn as the vector walk draws a column of one.
    if (w.index == 0 && w.points == 1 && w.toEnd) {
      pair(selectedIn(o, 0), w.t, w.v, w.t, w.v, false);
      return;
    }
    forEachListPair(l, w, [&](int i, double a1, double b1, double a2, double b2) {
      pair(selectedIn(o, i), a1, b1, a2, b2, true);
    });
    // A pair draws the mark of its first point only, so the last point of the list needs its own
    // call, made only if the window reaches the end.
    if (w.toEnd)
      lastListPoint(l, w, [&](int i, double t, double v) { finalPoint(selectedIn(o, i), t, v); });
    return;
  }
  double t1, v1, t2, v2;
  if (n == 1) {
    point(o, b.column, 0, &t1, &v1);
    pair(selectedIn(o, 0), t1, v1, t1, v1, false);
    return;
  }
  // Replaces a run of frames at one pixel by a bar from its minimum to its maximum, so spikes stay
  // visible without drawing each frame. Without the callback both remain 0 and the bar shrinks to
  // a mark at zero.
  auto runBar = [&](int s, int k, int pixel) {
    double lo = 0.0, hi = 0.0, mean = 0.0;
    if (mTable->get_min_max_mean != nullptr)
      mTable->get_min_max_mean(o, data, b.column, s, k, &lo, &hi, &mean);
    const int a = finiteF(hi) ? b.pix(hi) : b.start, c = finiteF(lo) ? b.pix(lo) : b.size;
    // Equal ends would give a line of no length, so a mark one pixel long is drawn along the time
    // axis instead.
    if (a == c) {
      if (b.vertical)
        g.drawVerticalLine(a, (float)pixel, (float)pixel + 1.0f);
      else
        g.drawHorizontalLine(a, (float)pixel, (float)pixel + 1.0f);
    } else {
      across(g, b.vertical, pixel, a, c);
    }
  };
  // s is the first frame of the current run, or -1 outside one, and k counts the pairs whose two
  // frames share a position.
  int s = -1, k = 0;
  for (int i = first; i < end && i + 1 < n; ++i) {
    point(o, b.column, i, &t1, &v1);
    point(o, b.column, i + 1, &t2, &v2);
    if (s < 0)
      s = i;
    const float a = (float)timePix(t1), c = (float)timePix(t2);
    const bool same = b.vertical ? a == c : itrunc(a) == itrunc(c);
    if (same) {
      ++k;
      continue;
    }
    if (k == 0) {
      // With four frames at pixel 10 and the next at 30, k reaches 3: a bar replaces the run and
      // the fourth frame then draws its own segment to 30. With three frames at pixel 10, k is 2
      // and the pairs are drawn one by one.
      pair(selectedIn(o, i), t1, v1, t2, v2, i + 1 < n);
    } else if (k <= 2) {
      for (int j = s; j <= i; ++j) {
        double a1, b1, a2, b2;
        point(o, b.column, j, &a1, &b1);
        point(o, b.column, j + 1, &a2, &b2);
        pair(selectedIn(o, j), a1, b1, a2, b2, true);
      }
    } else {
      runBar(s, k, itrunc(a));
      pair(selectedIn(o, i), t1, v1, t2, v2, true);
    }
    k = 0;
    s = -1;
  }
  // A run is normally closed by the first pair that differs. One that lasts to the end of the
  // window never meets such a pair and is drawn here.
  if (k > 0 && s >= 0) {
    point(o, b.column, s, &t1, &v1);
    runBar(s, k, itrunc((float)timePix(t1)));
  }
  // The last frame begins no pair, so its disc or label is still to be drawn, provided that it
  // lies in the window.
  if (end != n - 1)
    return;
  double t, v;
  point(o, b.column, n - 1, &t, &v);
  finalPoint(selectedIn(o, n - 1), t, v);
}

// For each segment the fill comes first and the outline over it. Each lambda sets its own colour,
// because the two alternate and would otherwise inherit the other's.
void MultibpfEditor::drawEnvelopeColumn(juce::Graphics &g, void *o, const Band &b, bool drawPoints,
                                        bool list)
{
  const int n = count(o);
  if (n <= 0)
    return;
  const juce::Colour env = envelopeColor;
  const juce::Colour pt = b.colour.withAlpha(b.colour.getFloatAlpha() * 0.8f);
  int first = 0, end = 0;
  PointList l;
  ListWindow w;
  if (list) {
    if (!listWindowOf(o, b.column, &l, &w))
      return;
    setCrowding(0, w.visible - 1);
  } else {
    visibleRange(o, b.column, &first, &end);
    setCrowding(first, end);
  }
  const int h = itrunc(namesFont.getHeight());
  const int th = lineThickness;
  const bool pts = drawPoints && !pointsCrowded;
  auto fill = [&](double t1, double v1, double t2, double v2) {
    if (!finiteF(t1) || !finiteF(t2))
      return;
    const float a = (float)timePix(t1), c = (float)timePix(t2);
    // The fill uses unlimited positions, so its slope stays true beyond the range and the edge of
    // the image cuts it off; the outline limits its points to the band.
    const float qa = finiteF(v1) ? (float)b.pix(v1) : (float)(b.start + 3);
    const float qc = finiteF(v2) ? (float)b.pix(v2) : (float)(b.start + 3);
    juce::Path &p = envelopePath;
    // The path is a member used again for each segment, so the previous outline has to be removed
    // first.
    p.clear();
    if (b.vertical) {
      p.startNewSubPath(qa, a);
      p.lineTo(qc, c);
      // The vertical floor is x 0, not b.start. This fits because envelopes are given a start of 0
      // in both layouts: in the band image and when superposed.
      p.lineTo(0.0f, c);
      p.lineTo(0.0f, a);
    } else {
      const float floor = (float)(b.start + b.size);
      p.startNewSubPath(a, qa);
      p.lineTo(c, qc);
      p.lineTo(c, floor);
      p.lineTo(a, floor);
    }
    p.closeSubPath();
    g.setColour(env);
    g.fillPath(p);
  };
  auto outline = [&](bool sel, double t1, double v1, double t2, double v2) {
    if (!finiteF(t1) || !finiteF(t2))
      return;
    g.setColour(pt);
    const float p1 = (float)timePix(t1), p2 = (float)timePix(t2);
    const float q1 = finiteF(v1) ? (float)b.clamped(v1) : (float)(b.start + 3);
    const float q2 = finiteF(v2) ? (float)b.clamped(v2) : (float)(b.start + 3);
    if (!finiteF(v1)) {
      if (b.vertical)
        drawNanOrInfText(g, v1, b.start + 2 - h, itrunc(p1), true);
      else
        drawNanOrInfText(g, v1, itrunc(p1), b.start + h + 4, false);
    } else if (pts) {
      disc(g, b.at(p1, q1), columnPointDiameter, sel);
    }
    const juce::Point<float> a = b.at(p1, q1), c = b.at(p2, q2);
    if (th == 1)
      g.drawLine(a.x, a.y, c.x, c.y);
    else
      g.drawLine(a.x, a.y, c.x, c.y, (float)th);
  };
  auto finalPoint = [&](bool sel, double t, double v) {
    const float tp = (float)timePix(t);
    g.setColour(pt);
    if (!finiteF(v)) {
      if (b.vertical)
        drawNanOrInfText(g, v, b.start + 2 - h, itrunc(tp), true);
      else
        drawNanOrInfText(g, v, itrunc(tp), b.start + h + 4, false);
      return;
    }
    if (pts)
      disc(g, b.at(tp, b.pix(v)), columnPointDiameter, sel);
  };
  if (list) {
    // Segments and discs only: the list form fills no envelope.
    forEachListPair(l, w, [&](int i, double a1, double b1, double a2, double b2) {
      outline(selectedIn(o, i), a1, b1, a2, b2);
    });
    if (w.toEnd)
      lastListPoint(l, w, [&](int i, double t, double v) {
        if (finiteF(t))
          finalPoint(selectedIn(o, i), t, v);
      });
    return;
  }
  // Frames at the same position are gathered into one segment, from the first frame's value to the
  // run's highest value at the next time. The run's last frame then draws its own segment as well.
  int runFirst = -1, runCount = 0;
  double runT = 0.0, runV = 0.0, runMax = 0.0;
  double t1, v1, t2, v2;
  for (int i = first; i < end; ++i) {
    point(o, b.column, i, &t1, &v1);
    point(o, b.column, i + 1, &t2, &v2);
    if ((float)timePix(t1) == (float)timePix(t2)) {
      if (runFirst < 0) {
        runFirst = i;
        runT = t1;
        runV = v1;
        runMax = b.vertical ? -INFINITY : v1;
      } else if (!b.vertical) {
        runMax = std::max(runMax, v1);
      }
      if (b.vertical && runCount > 0)
        runMax = std::max(runMax, v1);
      ++runCount;
      continue;
    }
    if (runCount > 0) {
      // A vertical run leaves its first value out of the maximum, so a run of one pair still holds
      // -INFINITY here and falls back to that first value. The negated test also catches NaN.
      if (!(runMax > -INFINITY))
        runMax = runV;
      fill(runT, runV, t2, runMax);
      outline(selectedIn(o, runFirst), runT, runV, t2, runMax);
      runFirst = -1;
      runCount = 0;
    }
    fill(t1, v1, t2, v2);
    outline(selectedIn(o, i), t1, v1, t2, v2);
  }
  if (end != n - 1)
    return;
  double t, v;
  point(o, b.column, n - 1, &t, &v);
  finalPoint(selectedIn(o, n - 1), t, v);
}

// Each frame is a bar between zero and its value that lasts until the next frame. With line set,
// only the bar's leading edge is drawn at full strength, over an almost transparent fill.
void MultibpfEditor::drawStepsColumn(juce::Graphics &g, void *o, const Band &b, bool line,
                                     bool list)
{
  const int n = count(o);
  if (n <= 0)
    return;
  int first = 0, end = 0;
  PointList l;
  ListWindow w;
  if (list) {
    if (!listWindowOf(o, b.column, &l, &w))
      return;
  } else {
    visibleRange(o, b.column, &first, &end);
  }
  const int Z = b.clamped(0.0);
  const int M = b.middle();
  const double far = timeLength();
  // One bar from t1 to t2 (to the far edge for the last point).
  auto bar = [&](int i, double t1, double v, double t2, bool last) {
    const double c1 = timePix(t1), c2 = last ? far : timePix(t2);
    double e = c2 - c1;
    double A;
    if (finiteF(v)) {
      A = b.clamped(v);
    } else {
      if (b.vertical)
        drawNanOrInfText(g, v, M + 2, itrunc(c1 + 6), true);
      else
        drawNanOrInfText(g, v, itrunc(c1 + 6), M - 2, false);
      // A non-finite value has no height of its own, so its bar reaches to the middle of the band
      // and carries a label.
      A = M;
    }
    const bool up = v > 0 || !finiteF(v);
    // A rectangle needs its smaller coordinate first. Horizontally a positive value lies above
    // zero and so has the smaller y: A 110 and Z 150 give lo 110 and a length of 40. Vertically it
    // is the other way round.
    double lo = b.vertical ? (up ? Z : A) : (up ? A : Z);
    double ext = std::fabs(A - Z);
    if (last) {
      // The last bar runs to the far edge of the view and is kept at least one pixel wide, even if
      // its frame lies on or past that edge. A filled bar of value 0 also gets one pixel of
      // height.
      if (e <= 0.0)
        e = 1.0;
      if (ext <= 0.0 && !line)
        ext = 1.0;
    }
    const bool sel = selectedIn(o, i);
    const juce::Rectangle<float> r = b.vertical ? juce::Rectangle<double>(lo, c1, ext, e).toFloat()
                                                : juce::Rectangle<double>(c1, lo, e, ext).toFloat();
    if (!line) {
      // A bar of one pixel or less is drawn as a single line, which remains visible where a narrow
      // rectangle would fade. It returns before the selection mark.
      if (e <= 1.0 && !last) {
        across(g, b.vertical, itrunc(c1), A, Z);
        return;
      }
      g.fillRect(r);
      if (sel) {
        g.setColour(selectionColor);
        g.fillRoundedRectangle(r.expanded(1.0f), 2.0f);
        // drawColumn sets the colour once for the whole column, so it must be put back or the
        // following bars would take the selection's colour.
        g.setColour(b.colour);
      }
      return;
    }
    auto stem = [&]() { across(g, b.vertical, itrunc(c1), lo, lo + ext); };
    if (e <= 1.0 && !last) {
      stem();
      return;
    }
    g.setColour(b.colour.withAlpha(0.02f));
    g.fillRect(r);
    g.setColour(b.colour);
    stem();
    if (sel) {
      g.setColour(selectionColor.withAlpha(0.2f));
      g.fillRoundedRectangle(r.expanded(1.0f), 2.0f);
      g.setColour(b.colour);
    }
  };
  if (list) {
    forEachListPair(
        l, w, [&](int i, double t1, double v1, double t2, double) { bar(i, t1, v1, t2, false); });
    if (w.toEnd)
      lastListPoint(l, w, [&](int i, double t, double v) { bar(i, t, v, t, true); });
    return;
  }
  auto collapsed = [&](int s, int k, int pixel) {
    double lo = 0.0, hi = 0.0, mean = 0.0;
    if (mTable->get_min_max_mean != nullptr)
      mTable->get_min_max_mean(o, data, b.column, s, k, &lo, &hi, &mean);
    const int amax = b.pix(hi), amin = b.pix(lo);
    // If the whole run lies on one side of zero the bar starts at the zero line: values of 3 to 5
    // reach from zero to 5. If it spans zero, as with -2 to 5, it reaches from the minimum to the
    // maximum.
    if (hi > 0 && lo > 0)
      across(g, b.vertical, pixel, amax, Z);
    else if (hi < 0 && lo < 0)
      across(g, b.vertical, pixel, amin, Z);
    else
      across(g, b.vertical, pixel, amin, amax);
  };
  int runFirst = -1, k = 0;
  double t1, v1, t2, v2;
  for (int m = first; m < end; ++m) {
    point(o, b.column, m, &t1, &v1);
    point(o, b.column, m + 1, &t2, &v2);
    const float c1 = (float)timePix(t1), c2 = (float)timePix(t2);
    if (c1 == c2) {
      if (runFirst < 0) {
        runFirst = m;
        k = 1;
      } else {
        ++k;
      }
      continue;
    }
    // k counts the run's frames without the current one, which draws its own bar below. Vertical
    // runs are always merged; horizontal ones only from three frames on, and shorter runs are
    // drawn frame by frame.
    if (runFirst >= 0 && (b.vertical || k > 2)) {
      collapsed(runFirst, k, itrunc(c1));
    } else if (runFirst >= 0) {
      for (int j = runFirst; j < m; ++j) {
        double a1, b1, a2, b2;
        point(o, b.column, j, &a1, &b1);
        point(o, b.column, j + 1, &a2, &b2);
        bar(j, a1, b1, a2, false);
      }
    }
    bar(m, t1, v1, t2, false);
    runFirst = -1;
    k = 0;
  }
  if (end == n - 1) {
    double t, v;
    point(o, b.column, n - 1, &t, &v);
    bar(n - 1, t, v, t, true);
  }
}

// A peak has no duration, so no next frame is needed and frames that share a pixel are not merged;
// each is drawn as a line from zero to its value.
void MultibpfEditor::drawPeaksColumn(juce::Graphics &g, void *o, const Band &b, bool list)
{
  const int n = count(o);
  if (n <= 0)
    return;
  const int Z = b.clamped(0.0);
  const int M = b.middle();
  auto peak = [&](int i, double t, double v) {
    const double c = timePix(t);
    double A;
    if (finiteF(v)) {
      A = b.clamped(v);
    } else {
      if (b.vertical)
        drawNanOrInfText(g, v, M + 2, itrunc(c), true);
      else
        drawNanOrInfText(g, v, itrunc(c), M - 2, false);
      A = M;
    }
    across(g, b.vertical, itrunc(c), A, Z);
    if (selectedIn(o, i)) {
      g.setColour(selectionColor);
      const double lo = std::min(A, (double)Z), ext = std::fabs(A - Z);
      // The mark covers the line with one pixel to spare on every side, so even a selected peak of
      // value 0 can be seen.
      g.fillRoundedRectangle(b.vertical
                                 ? juce::Rectangle<double>(lo - 1, c - 1, ext + 2, 3).toFloat()
                                 : juce::Rectangle<double>(c - 1, lo - 1, 3, ext + 2).toFloat(),
                             2.0f);
      g.setColour(b.colour);
    }
  };
  if (list) {
    PointList l;
    ListWindow w;
    if (listWindowOf(o, b.column, &l, &w))
      forEachListPoint(l, w, peak);
    return;
  }
  int first, end;
  visibleRange(o, b.column, &first, &end);
  // end is included here, unlike in the loops over pairs, because each frame is drawn for itself.
  for (int i = first; i <= end && i < n; ++i) {
    double t, v;
    point(o, b.column, i, &t, &v);
    peak(i, t, v);
  }
}

// ------------------------------------------------------------ point lists

bool MultibpfEditor::isPointList(void *o)
{
  // A table without the is_vector callback counts as vector data, so the object is then read by
  // index.
  return mTable != nullptr && mTable->is_vector != nullptr && o != nullptr &&
         mTable->is_vector(o, data) == 0;
}

bool MultibpfEditor::listWindowOf(void *o, int column, PointList *l, ListWindow *w)
{
  *l = PointList();
  // Without a table or an object the two callbacks keep the defaults of a fresh PointList. A
  // result of false from this method makes the callers draw nothing for the column.
  if (mTable != nullptr && o != nullptr) {
    l->first = mTable->get_first_point;
    l->next = mTable->get_next_point;
  }
  l->object = o;
  l->data = data;
  l->column = column;
  l->limit = std::max(0, count(o));
  // The window is given in times, found by mapping both edges of the view back, so it covers the
  // same stretch as visibleRange does for vector data.
  return listWindow(*l, timeAt(0.0), timeAt((double)timeLength()), false, w);
}

// The point list variants only pass the list flag to the routine that also draws vector data, so a
// change to a shape there affects both forms.
void MultibpfEditor::drawBpfViewAsPointList(juce::Graphics &g, void *o, const Band &b,
                                            bool drawPoints)
{
  drawLinesColumn(g, o, b, drawPoints, true);
}

void MultibpfEditor::drawStepsViewAsPointList(juce::Graphics &g, void *o, const Band &b)
{
  drawStepsColumn(g, o, b, false, true);
}

void MultibpfEditor::drawPeeksViewAsPointList(juce::Graphics &g, void *o, const Band &b)
{
  drawPeaksColumn(g, o, b, true);
}

void MultibpfEditor::drawLineStepsViewAsPointList(juce::Graphics &g, void *o, const Band &b)
{
  drawStepsColumn(g, o, b, true, true);
}

void MultibpfEditor::drawEnvelopeViewAsPointList(juce::Graphics &g, void *o, const Band &b,
                                                 bool drawPoints)
{
  drawEnvelopeColumn(g, o, b, drawPoints, true);
}
