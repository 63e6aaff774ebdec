// BpfEditor: the bar shapes: steps and fixed steps (filled bars from the zero
// line), line steps (a stem and a faint bar) and peaks (stems).
#include "bpf_common.h"
#include "keloeditor/bpf/bpf_editor.h"

using namespace bpfdetail;

namespace {
// The casts are spelled out because brace initialisation of a float rectangle rejects an implicit
// narrowing from double.
juce::Rectangle<float> rect(double x, double y, double w, double h)
{
  return {(float)x, (float)y, (float)w, (float)h};
}

// Draws along the value axis at the time pixel at. Time runs downwards in the vertical layout, so
// a line over values is horizontal there. The ends may come in either order and are truncated to
// whole pixels: 40.7 and 10.2 draw from 10 to 40.
void lineAcross(juce::Graphics &g, bool vertical, int at, double a, double b)
{
  const float lo = (float)itrunc(std::min(a, b)), hi = (float)itrunc(std::max(a, b));
  if (vertical)
    g.drawHorizontalLine(at, lo, hi);
  else
    g.drawVerticalLine(at, lo, hi);
}
} // namespace

// Fills the bar between the zero line and the value's pixel, from t1 to the next point's time t2.
// The unnamed argument is that next point's value, which a step doesn't need. The graphics colour
// must already be colour on entry, and it is the same again on return.
void BpfEditor::drawBpfStep(juce::Graphics &g, bool selected, double t1, double v, double t2,
                            double, juce::Colour colour)
{
  const bool vert = vertical();
  const double Z = valuePix(0.0);
  const int M = (vert ? getWidth() : getHeight()) / 2;
  const double c1 = timePix(t1), c2 = timePix(t2), e = c2 - c1;
  double A;
  if (finiteF(v)) {
    // A is the pixel of the bar's free end. A non-finite value has no such pixel, so its bar ends
    // at M, the middle of the view, with the text beside it.
    A = valuePix(v);
  } else {
    if (vert)
      drawNanOrInfText(g, v, M + 2, itrunc(c1 + 6), true);
    else
      drawNanOrInfText(g, v, itrunc(c1 + 6), M - 2, false);
    A = M;
  }
  // Picks the corner the rectangle starts from, so that width and height don't turn negative.
  // Horizontally, with Z at 100, a positive value at 60 gives top 60 and height 40, while a
  // negative one at 130 gives top 100 and height 30.
  const bool up = v > 0 || !finiteF(v);
  // At one pixel or less the bar becomes a single line, and the selection overlay is left out.
  if (e <= 1.0) {
    lineAcross(g, vert, itrunc(c1), A, Z);
    return;
  }
  juce::Rectangle<float> r;
  if (vert)
    r = up ? rect(Z, c1, A - Z, e) : rect(A, c1, Z - A, e);
  else
    r = up ? rect(c1, A, e, Z - A) : rect(c1, Z, e, A - Z);
  g.fillRect(r);
  // The overlay covers the bar plus one pixel on each side. The colour is put back because the
  // caller sets it once for the whole walk.
  if (selected) {
    g.setColour(selectionColor);
    g.fillRoundedRectangle(r.expanded(1.0f), 2.0f);
    g.setColour(colour);
  }
}

// Uses the same geometry as drawBpfStep, but marks the value with a stem at t1 and only tints the
// area up to t2.
void BpfEditor::drawBpfLineStep(juce::Graphics &g, bool selected, double t1, double v, double t2,
                                double, juce::Colour colour)
{
  const bool vert = vertical();
  const double b = valuePix(0.0);
  const double p0 = timePix(t1), p1 = timePix(t2), L = p1 - p0;
  double q;
  if (finiteF(v)) {
    q = valuePix(v);
  } else {
    if (vert) {
      drawNanOrInfText(g, v, getWidth() / 2 + 2, itrunc(p0 + 6), true);
      q = getWidth() / 2;
    } else {
      drawNanOrInfText(g, v, itrunc(p0 + 6), getHeight() / 2 - 2, false);
      q = getHeight() / 2;
    }
  }
  const bool up = v > 0 || !finiteF(v);
  // Horizontal: top and bottom; vertical: left and right.
  const double lo = vert ? (up ? b : q) : (up ? q : b);
  const double hi = vert ? (up ? q : b) : (up ? b : q);
  auto stem = [&]() {
    if (vert)
      g.drawHorizontalLine(itrunc(p0), (float)lo, (float)hi);
    else
      g.drawVerticalLine(itrunc(p0), (float)lo, (float)hi);
  };
  // There is no room for a tinted area here, so the stem stands for the whole step.
  if (L <= 1.0) {
    stem();
    return;
  }
  const juce::Rectangle<float> r = vert ? rect(lo, p0, hi - lo, L) : rect(p0, lo, L, hi - lo);
  // The tint is nearly transparent, so the full colour has to be restored before the stem, which
  // is drawn on top of it.
  g.setColour(colour.withAlpha(0.02f));
  g.fillRect(r);
  g.setColour(colour);
  stem();
  if (selected) {
    // drawStepOrLineStep sets this translucent colour before it draws any bar; the tint and stem
    // stay visible through it.
    g.setColour(lineStepHighlight);
    g.fillRoundedRectangle(r.expanded(1.0f), 2.0f);
    g.setColour(colour);
  }
}

// Replaces a run of steps that share one time pixel by a single line over their values. It reads
// the points first to first + k inclusive, so k collapsed steps also take in the point that ends
// the last of them.
void BpfEditor::drawStepViewForIntervalAsVector(juce::Graphics &g, void *track, int first, int k,
                                                int pixel)
{
  const int n = count(track);
  double lo = 0.0, hi = 0.0;
  // With an empty run or a bad index both bounds stay 0 and the line shrinks to the zero line.
  if (k > 0 && first < n && first >= 0) {
    double t, v;
    point(track, first, &t, &v);
    // The first value seeds both bounds even if it is NaN; the isnan tests below then let the
    // first real number replace it.
    lo = hi = v;
    for (int i = first + 1; i <= first + k && i < n; ++i) {
      point(track, i, &t, &v);
      if (std::isnan(v))
        continue;
      if (std::isnan(lo) || v < lo)
        lo = v;
      if (std::isnan(hi) || v > hi)
        hi = v;
    }
  }
  const int Z = itrunc(valuePix(0.0));
  const int amax = itrunc(valuePix(hi)), amin = itrunc(valuePix(lo));
  int a, b;
  // The line has to reach zero as the separate bars would. Values 2 and 5 draw from zero to 5, and
  // -2 and -5 from zero to -5, but -3 and 4 draw from -3 to 4, which already crosses zero.
  if (hi > 0 && lo > 0) {
    a = amax;
    b = Z;
  } else if (hi < 0 && lo < 0) {
    a = amin;
    b = Z;
  } else {
    a = amin;
    b = amax;
  }
  lineAcross(g, vertical(), pixel, a, b);
}

void BpfEditor::drawStepsViewAsVector(juce::Graphics &g, void *track)
{
  drawStepOrLineStep(g, track, false);
}

void BpfEditor::drawLineStepsViewAsVector(juce::Graphics &g, void *track)
{
  drawStepOrLineStep(g, track, true);
}

// The walk shared by steps and line steps: zero-extent steps collapse into
// one line over their values.
void BpfEditor::drawStepOrLineStep(juce::Graphics &g, void *track, bool line)
{
  const int n = count(track);
  const juce::Colour colour = getColorForBuffer(foregroundColor, track);
  g.setColour(colour);
  if (n <= 0)
    return;
  // Must be set before the first bar, since drawBpfLineStep and drawLastStep both read it.
  lineStepHighlight = selectionColor.withAlpha(0.2f);
  int first, end;
  visibleRange(track, &first, &end);
  const bool vert = vertical();
  const int H = (int)infoFont.getHeight();
  // Reads point i + 1 as well, so i must not be the last point.
  auto bar = [&](int i) {
    double a, b, c, d;
    point(track, i, &a, &b);
    point(track, i + 1, &c, &d);
    if (line)
      drawBpfLineStep(g, selectedIn(track, i), a, b, c, d, colour);
    else
      drawBpfStep(g, selectedIn(track, i), a, b, c, d, colour);
  };
  // runFirst is the first step of a pending zero-extent run, or -1 when there is none, and k
  // counts the steps in that run.
  int runFirst = -1, k = 0;
  double t1, v1, t2, v2;
  for (int m = first; m < end; ++m) {
    point(track, m, &t1, &v1);
    point(track, m + 1, &t2, &v2);
    // Without two finite times a step has no pixel extent, so it is skipped and the pending run is
    // forgotten.
    if (!finiteF(t1) || !finiteF(t2)) {
      runFirst = -1;
      k = 0;
      continue;
    }
    const float c1 = (float)timePix(t1), c2 = (float)timePix(t2);
    if (vert && !finiteF(v1))
      drawNanOrInfText(g, v1, 2 - H, itrunc(c1 + 6), true);
    // Equal pixels mean the step has no extent yet; it joins the run and is drawn when a step with
    // extent follows.
    if (c1 == c2) {
      if (runFirst < 0) {
        runFirst = m;
        k = 1;
      } else {
        ++k;
      }
      continue;
    }
    if (runFirst < 0) {
      // The step that ends a run starts at the run's pixel. Horizontally, steps at pixels 10, 10
      // and 10 to 20 have k = 2 and are drawn one by one; with a third collapsed step the run
      // becomes one line followed by this bar. The vertical layout merges a run of any length.
      bar(m);
    } else if (vert || k > 2) {
      drawStepViewForIntervalAsVector(g, track, runFirst, k, itrunc(c1));
      bar(m);
    } else {
      for (int j = runFirst; j <= m; ++j)
        bar(j);
    }
    runFirst = -1;
    k = 0;
  }
  // The last point has no successor to end its step, so it is drawn separately, and only when the
  // visible range reaches it.
  if (end == n - 1) {
    double t, v;
    point(track, n - 1, &t, &v);
    drawLastStep(g, selectedIn(track, n - 1), t, v, line, colour);
  }
}

// Draws the open step of the last point, which runs from its time to the far edge of the view.
void BpfEditor::drawLastStep(juce::Graphics &g, bool sel, double t, double v, bool line,
                             juce::Colour colour)
{
  if (!finiteF(t))
    return;
  const bool vert = vertical();
  const int H = (int)infoFont.getHeight();
  const double Z = valuePix(0.0);
  const double p = timePix(t);
  // The length is what remains of the view after p. With a width of 300 and p at 300 it is 0 and
  // becomes 1, so the step still shows; vertical line steps keep the 0.
  double len = (vert ? getHeight() : getWidth()) - p;
  if (len <= 0.0 && (!vert || !line))
    len = 1.0;
  double A;
  if (finiteF(v)) {
    A = valuePix(v);
  } else {
    if (vert)
      drawNanOrInfText(g, v, 2 - H, itrunc(p + 6), true);
    else
      drawNanOrInfText(g, v, itrunc(p + 6), H + 4, false);
    A = 3.0;
  }
  const bool up = v > 0 || !finiteF(v);
  const double lo = vert ? (up ? Z : A) : (up ? A : Z);
  double ext = vert ? (up ? A - Z : Z - A) : (up ? Z - A : A - Z);
  // Gives a bar of value zero one pixel of thickness, except for line steps, whose stem needs no
  // area.
  if (ext <= 0.0 && (vert || !up) && !line)
    ext = 1.0;
  const juce::Rectangle<float> r = vert ? rect(lo, p, ext, len) : rect(p, lo, len, ext);
  if (line) {
    g.setColour(colour.withAlpha(0.02f));
    g.fillRect(r);
    g.setColour(colour);
    if (vert)
      g.drawHorizontalLine(itrunc(p), (float)lo, (float)(lo + ext));
    else
      g.drawVerticalLine(itrunc(p), (float)lo, (float)(lo + ext));
    // The overlay starts one pixel before the bar on both axes. The colour isn't restored, since
    // the last step ends the walk.
    if (sel) {
      g.setColour(lineStepHighlight);
      g.fillRoundedRectangle(vert ? rect(lo - 1, p - 1, ext + 1, len + 2)
                                  : rect(p - 1, lo - 1, len + 1, ext + 2),
                             2.0f);
    }
    return;
  }
  g.fillRect(r);
  if (sel) {
    g.setColour(selectionColor);
    g.fillRoundedRectangle(
        vert ? rect(lo - 1, p - 1, ext + 1, len + 2) : rect(p - 1, lo - 1, len + 1, ext + 2), 2.0f);
  }
}

void BpfEditor::drawPeeksViewAsVector(juce::Graphics &g, void *track)
{
  const int n = count(track);
  const juce::Colour colour = getColorForBuffer(foregroundColor, track);
  g.setColour(colour);
  if (n <= 0)
    return;
  int first, end;
  visibleRange(track, &first, &end);
  // A peak needs only its own point, so end is included here, unlike in the walk over steps, which
  // reads a pair of points each time.
  for (int i = first; i <= end && i < n; ++i) {
    double t, v;
    point(track, i, &t, &v);
    drawBpfPeek(g, selectedIn(track, i), t, v, colour);
  }
}

// Draws a stem from the zero line to the value, with no extent in time.
void BpfEditor::drawBpfPeek(juce::Graphics &g, bool selected, double t, double v,
                            juce::Colour colour)
{
  if (!finiteF(t))
    return;
  const bool vert = vertical();
  const int H = (int)infoFont.getHeight();
  const double Z = valuePix(0.0);
  const double c = timePix(t);
  double A;
  if (finiteF(v)) {
    A = valuePix(v);
  } else {
    if (vert)
      drawNanOrInfText(g, v, 2 - H, itrunc(c), true);
    else
      drawNanOrInfText(g, v, itrunc(c), H + 4, false);
    A = 3.0;
  }
  lineAcross(g, vert, itrunc(c), A, Z);
  // The overlay is three pixels wide, centred on the stem, and passes each end by one pixel.
  // Horizontally, with c = 20, Z = 100 and A = 60, it is x 19, y 59, width 3, height 42.
  if (selected) {
    g.setColour(selectionColor);
    const bool up = v > 0;
    if (vert)
      g.fillRoundedRectangle(
          up ? rect(Z - 1, c - 1, (A - Z) + 2, 3) : rect(A - 1, c - 1, (Z - A) + 2, 3), 2.0f);
    else
      g.fillRoundedRectangle(
          up ? rect(c - 1, A - 1, 3, (Z - A) + 2) : rect(c - 1, Z - 1, 3, (A - Z) + 2), 2.0f);
    // drawPeeksViewAsVector sets the colour once before its loop, so the next stem relies on this.
    g.setColour(colour);
  }
}
