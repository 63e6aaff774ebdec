// BpfEditor: the visible window, the crowding flag, and the shapes drawn as
// lines through the points ("bpf", "lines") and as filled envelopes
// ("envelope", "envelopebpf").
#include "bpf_common.h"
#include "keloeditor/bpf/bpf_editor.h"

using namespace bpfdetail;

// Turns a table's points into screen lines, discs, bars and filled quads. Both view walks first
// ask visibleRange for the window and setCrowding for the marker flag, then go through
// neighbouring pairs of points. A pair draws its first point's marker and the line to the second,
// so the table's last point needs a final-point call of its own. Pairs that share one time pixel
// are gathered into runs and drawn in condensed form. pointsCrowded is shared state: the drawing
// here reads it for markers, and the hit test reads it for its reach.
bool BpfEditor::selectedIn(void *track, int i)
{
  return track == object && containsSorted(selection, i);
}

// first: one before the first point at or after the window's start (0 when
// none); end: one after the first point beyond the window's end, or the
// last point. Non-finite times never qualify.
void BpfEditor::visibleRange(void *track, int *first, int *end)
{
  const int n = count(track);
  const double tStart = timeAt(0.0), tEnd = timeAt((double)timeLength());
  *first = 0;
  *end = n - 1;
  double t, v;
  for (int i = 0; i < n - 1; ++i) {
    point(track, i, &t, &v);
    if (finiteF(t) && t >= tStart) {
      *first = i > 0 ? i - 1 : 0;
      break;
    }
  }
  for (int j = 0; j < n - 1; ++j) {
    point(track, j, &t, &v);
    if (finiteF(t) && t > tEnd) {
      *end = j + 1;
      break;
    }
  }
}

// Crowded when a point has less than its diameter minus one pixel; a window
// without a visible point counts as crowded.
void BpfEditor::setCrowding(int first, int end)
{
  const int visible = end - first + 1;
  if (visible <= 0) {
    pointsCrowded = true;
    return;
  }
  // The pixels available per point, as a whole number: 300 pixels for 50 points give 6, so a
  // diameter of 8 is crowded (7 > 6), while 30 points give 10 and are not.
  const int q = timeLength() / visible;
  pointsCrowded = (pointDiameter - 1.0) > (double)q;
}

namespace {
// Short-lived helper that maps time and value positions to the screen and paints round shapes
// there. It holds a reference to the Graphics, so it must not outlive the paint call.
struct Disc {
  juce::Graphics &g;
  bool vertical;
  // (time position, value position) to screen, within reach of the int
  // coordinates the drawing takes.
  juce::Point<float> at(double tp, double vp) const
  {
    const float t = (float)DrelUtilities::onScreen(tp), v = (float)DrelUtilities::onScreen(vp);
    return vertical ? juce::Point<float>(v, t) : juce::Point<float>(t, v);
  }
  void disc(juce::Point<float> p, double d, bool ring) const
  {
    // Centres the disc on a whole-pixel radius: a diameter of 5 gives r = 2 and covers p - 2 to p
    // + 3. The ring of a selected point lies 2 pixels further out on each side, so it is 9 wide.
    const int r = itrunc(d - 1.0) / 2;
    g.fillEllipse(p.x - (float)r, p.y - (float)r, (float)d, (float)d);
    if (ring)
      g.drawEllipse(p.x - (float)r - 2.0f, p.y - (float)r - 2.0f, (float)d + 4.0f, (float)d + 4.0f,
                    1.0f);
  }
  // A round blob as wide as the line, which fills the notch where two thick segments meet at an
  // angle.
  void cap(juce::Point<float> p, int thickness) const
  {
    g.fillEllipse(p.x - (float)(thickness / 2), p.y - (float)(thickness / 2), (float)thickness,
                  (float)thickness);
  }
};
} // namespace

// Walks the window's pairs, where s is the index at which the current run began and k the number
// of its pairs whose two points fall on the same time position. While a run is open, s + k is the
// next pair to look at. Drawing costs one bar for a long run instead of one line per pair.
void BpfEditor::drawBpfViewAsVector(juce::Graphics &g, void *track, bool drawPoints)
{
  const int n = count(track);
  if (n < 1)
    return;
  int first, end;
  visibleRange(track, &first, &end);
  setCrowding(first, end);
  g.setColour(getColorForBuffer(foregroundColor, track));
  int s = -1, k = 0;
  double t1, v1, t2, v2;
  auto pair = [&](int i) {
    double a, b, c, d;
    point(track, i, &a, &b);
    point(track, i + 1, &c, &d);
    drawBpfPoint(g, drawPoints, selectedIn(track, i), a, b, c, d);
  };
  // A run of pairs at one time position: one or two are drawn pair by pair,
  // more as one bar over their values.
  auto flush = [&](int from, int pairs, int pixel) {
    if (pairs <= 2) {
      for (int j = from; j < from + pairs; ++j)
        pair(j);
    } else {
      drawBpfViewForIntervalAsVector(g, track, from, pairs, pixel);
    }
  };
  for (int i = first; i < end; ++i) {
    point(track, i, &t1, &v1);
    point(track, i + 1, &t2, &v2);
    if (s < 0)
      s = i;
    if (!finiteF(t1) || !finiteF(t2)) {
      // An open run means that the previous pair had finite times, and its second point is this
      // t1, so the pixel is valid here even when t2 is not finite.
      if (k > 0)
        flush(s, k, itrunc(timePix(t1)));
      drawBpfPoint(g, drawPoints, selectedIn(track, i), t1, v1, t2, v2);
      k = 0;
      s = -1;
      continue;
    }
    const double a = timePix(t1), b = timePix(t2);
    // Equal positions extend the run and draw nothing yet; the run is drawn by the first pair that
    // leaves the position, by a non-finite time or by the end of the window.
    if (a == b) {
      ++k;
      continue;
    }
    if (k == 0) {
      drawBpfPoint(g, drawPoints, selectedIn(track, i), t1, v1, t2, v2);
    } else if (k <= 2) {
      // The loop includes i itself, so the pair that leaves the position is drawn here as well.
      // That is why only the other two branches call drawBpfPoint for it.
      for (int j = s; j <= i; ++j)
        pair(j);
    } else {
      // Positions 10, 10, 10, 10, 20 give s = 0 and k = 3 at i = 3: one bar covers points 0 to 3,
      // then the pair (3, 4) is drawn as a normal line.
      drawBpfViewForIntervalAsVector(g, track, s, k, itrunc(a));
      drawBpfPoint(g, drawPoints, selectedIn(track, i), t1, v1, t2, v2);
    }
    k = 0;
    s = -1;
  }
  // A run still open at the end of the window is drawn too.
  if (k > 0 && s >= 0) {
    point(track, s, &t1, &v1);
    flush(s, k, itrunc(timePix(t1)));
  }
  // The last point belongs to no pair as a first point, so its marker is still missing, but only
  // when the window reaches the end of the table. A table of one point skips the loop and is drawn
  // by this call alone.
  if (end != n - 1)
    return;
  double t, v;
  point(track, n - 1, &t, &v);
  drawBpfFinalPoint(g, drawPoints, selectedIn(track, n - 1), t, v);
}

// Draws the marker, line cap or label of the table's last point, using the colour the caller has
// set. A point without a finite time has no place on the axis and is left out.
void BpfEditor::drawBpfFinalPoint(juce::Graphics &g, bool drawPoints, bool sel, double t, double v)
{
  if (!finiteF(t))
    return;
  const Disc d{g, vertical()};
  const int fh = (int)infoFont.getHeight();
  const int th = lineThickness;
  const double tp = timePix(t);
  const bool pts = drawPoints && !pointsCrowded;
  if (!finiteF(v)) {
    if (th == 1 || pts) {
      // Moves the label away by half the line's thickness; a line of thickness 1 needs no shift.
      const int shift = th == 1 ? 0 : th / 2;
      if (vertical())
        drawNanOrInfText(g, v, 2 - fh - shift, itrunc(tp), true);
      else
        drawNanOrInfText(g, v, itrunc(tp), fh + 4 + shift, false);
    }
    return;
  }
  const double vp = valuePix(v);
  if (th == 1) {
    if (pts)
      d.disc(d.at(tp, vp), pointDiameter, sel);
    return;
  }
  if (pts) {
    // The disc grows with the line so that it still stands out: diameter 5 and thickness 3 give 7,
    // with r = 3.
    const double dd = itrunc(pointDiameter + th - 1);
    const int r = itrunc(dd - 1.0) / 2;
    const juce::Point<float> p = d.at(tp, vp);
    // In a horizontal view the disc is left out when its lower edge lies less than 10 pixels below
    // the top. With dd = 7 and r = 3, a point at y = 5 is skipped (5 - 3 + 7 - 10 = -1) and one at
    // y = 6 is drawn.
    if (vertical() || !(p.y - r + dd - 10.0 < 0.0))
      d.disc(p, dd, sel);
  } else if (!drawPoints) {
    d.cap(d.at(tp, vp), th);
  }
}

// Draws one bar at the given time pixel from the smallest to the largest value of a run. k counts
// pairs, so k + 1 points are read: values 3, 7, 1, 5 with k = 3 give a bar from 1 to 7.
void BpfEditor::drawBpfViewForIntervalAsVector(juce::Graphics &g, void *track, int first, int k,
                                               int pixel)
{
  const int n = count(track);
  double lo = 0.0, hi = 0.0;
  if (k >= 1 && first < n && first >= 0) {
    double t, v;
    point(track, first, &t, &v);
    lo = hi = v;
    for (int i = first + 1; i <= first + k && i < n; ++i) {
      point(track, i, &t, &v);
      if (v > hi)
        hi = v;
      if (v < lo)
        lo = v;
    }
  }
  // Value pixels grow to the right in a vertical view and upward values get smaller y in a
  // horizontal one, so the order of lo and hi is swapped to keep the smaller coordinate first.
  if (vertical())
    g.drawHorizontalLine(pixel, (float)itrunc(valuePix(lo)), (float)itrunc(valuePix(hi)));
  else
    g.drawVerticalLine(pixel, (float)itrunc(valuePix(hi)), (float)itrunc(valuePix(lo)));
}

// Draws the first point's marker and the line to the second point; the second marker is left to
// the next pair or to the final-point call. Without two finite times there is no line, and only a
// first point with a finite time can still show its marker or label.
void BpfEditor::drawBpfPoint(juce::Graphics &g, bool drawPoints, bool selected, double t1,
                             double v1, double t2, double v2)
{
  const Disc d{g, vertical()};
  const bool vert = vertical();
  const int fh = (int)infoFont.getHeight();
  const int th = lineThickness;
  const bool pts = drawPoints && !pointsCrowded;
  if (!finiteF(t1) || !finiteF(t2)) {
    if (!pts || !finiteF(t1))
      return;
    const double tp = timePix(t1);
    if (!finiteF(v1)) {
      if (vert)
        drawNanOrInfText(g, v1, 2 - fh, itrunc(tp), true);
      else
        drawNanOrInfText(g, v1, itrunc(tp), fh + 4, false);
    } else {
      d.disc(d.at(tp, valuePix(v1)), pointDiameter, selected);
    }
    return;
  }
  const double p1 = timePix(t1), p2 = timePix(t2);
  double q1;
  if (!finiteF(v1)) {
    if (vert)
      drawNanOrInfText(g, v1, 2 - fh - th / 2, itrunc(p1), true);
    else
      drawNanOrInfText(g, v1, itrunc(p1), fh + 4 + th / 2, false);
    q1 = 3.0;
    if (th != 1)
      d.cap(d.at(p1, q1), th);
  } else {
    q1 = valuePix(v1);
    if (th == 1) {
      if (pts)
        d.disc(d.at(p1, q1), pointDiameter, selected);
    } else if (pts) {
      const double dd = itrunc(pointDiameter + th - 1);
      const int r = itrunc(dd - 1.0) / 2;
      const juce::Point<float> p = d.at(p1, q1);
      // Skips a disc that lies wholly left of or above the view: with dd = 7 and r = 3, x = -5
      // puts its right edge at -1.
      if (vert || !(p.x - r + dd < 0.0 || p.y - r + dd < 0.0))
        d.disc(p, dd, selected);
    } else {
      d.cap(d.at(p1, q1), th);
    }
  }
  const double q2 = finiteF(v2) ? valuePix(v2) : 3.0;
  const juce::Point<float> a = d.at(p1, q1), b = d.at(p2, q2);
  if (th == 1)
    g.drawLine(a.x, a.y, b.x, b.y);
  else
    g.drawLine(a.x, a.y, b.x, b.y, (float)th);
}

// Fills the four-cornered area between the line of one pair and the base edge, which is the left
// side in a vertical view and the bottom in a horizontal one. The colour must be set beforehand.
void BpfEditor::drawEnvelopeForPoint(juce::Graphics &g, bool, double t1, double v1, double t2,
                                     double v2)
{
  if (!finiteF(t1) || !finiteF(t2))
    return;
  const float a = (float)timePix(t1), b = (float)timePix(t2);
  const float qa = finiteF(v1) ? (float)valuePix(v1) : 3.0f;
  const float qb = finiteF(v2) ? (float)valuePix(v2) : 3.0f;
  juce::Path &p = envelopePath;
  // The path is a member that is used again for each pair; without clearing it, the earlier areas
  // would be filled once more.
  p.clear();
  if (vertical()) {
    p.startNewSubPath(qa, a);
    p.lineTo(qb, b);
    p.lineTo(0.0f, b);
    p.lineTo(0.0f, a);
  } else {
    const float h = (float)getHeight();
    p.startNewSubPath(a, qa);
    p.lineTo(b, qb);
    p.lineTo(b, h);
    p.lineTo(a, h);
  }
  p.closeSubPath();
  g.fillPath(p);
}

// Walks the pairs like the line view, but replaces a run at one time position by a single segment
// from its first value to its largest, which keeps the peak visible.
void BpfEditor::drawEnvelopeViewAsVector(juce::Graphics &g, void *track, bool drawPoints)
{
  const int n = count(track);
  const juce::Colour env = getColorForBuffer(envelopeColor, track);
  const juce::Colour pt = getColorForBuffer(foregroundColor.withAlpha(0.8f), track);
  if (n <= 0)
    return;
  int first, end;
  visibleRange(track, &first, &end);
  setCrowding(first, end);
  int runFirst = -1, runCount = 0;
  double runT = 0.0, runV = 0.0, runMax = 0.0;
  double t1, v1, t2, v2;
  auto segment = [&](bool sel, double a, double b, double c, double d) {
    // The fill comes first, since it would otherwise cover the line and the marker of the same
    // pair.
    g.setColour(env);
    drawEnvelopeForPoint(g, false, a, b, c, d);
    g.setColour(pt);
    drawBpfPoint(g, drawPoints, sel, a, b, c, d);
  };
  for (int i = first; i < end; ++i) {
    point(track, i, &t1, &v1);
    point(track, i + 1, &t2, &v2);
    if (!finiteF(t1) || !finiteF(t2)) {
      segment(selectedIn(track, i), t1, v1, t2, v2);
      runFirst = -1;
      runCount = 0;
      continue;
    }
    const double p = timePix(t1), q = timePix(t2);
    if (p == q) {
      if (runFirst < 0) {
        runFirst = i;
        runT = t1;
        runV = v1;
        runMax = v1;
      } else {
        runMax = std::max(runMax, v1);
      }
      ++runCount;
      continue;
    }
    if (runCount > 0) {
      // With positions 10, 10, 10, 20 and values 2, 9, 4, 6 the run is drawn from 2 to 9, then the
      // current pair from 4 to 6. The run's last value needs no place in runMax because the
      // current pair starts at it.
      segment(selectedIn(track, runFirst), runT, runV, t1, runMax);
      runFirst = -1;
      runCount = 0;
    }
    segment(selectedIn(track, i), t1, v1, t2, v2);
  }
  if (end != n - 1)
    return;
  double t, v;
  point(track, n - 1, &t, &v);
  drawEnvelopeFinalPoint(g, drawPoints, selectedIn(track, n - 1), t, v, pt);
}

// Serves both the vector and the list walk. A non-finite value is labelled even when points are
// hidden or crowded, while the disc needs them shown and uncrowded.
void BpfEditor::drawEnvelopeFinalPoint(juce::Graphics &g, bool drawPoints, bool sel, double t,
                                       double v, juce::Colour pt)
{
  if (!finiteF(t))
    return;
  const int h = (int)infoFont.getHeight();
  const double tp = timePix(t);
  if (!finiteF(v)) {
    g.setColour(pt);
    if (vertical())
      drawNanOrInfText(g, v, 2 - h, itrunc(tp), true);
    else
      drawNanOrInfText(g, v, itrunc(tp), h + 4, false);
    return;
  }
  if (!drawPoints || pointsCrowded)
    return;
  g.setColour(pt);
  const Disc d{g, vertical()};
  d.disc(d.at(tp, valuePix(v)), pointDiameter, sel);
}
