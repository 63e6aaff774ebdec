// BpfEditor: the shapes drawn through a table's point list (tables whose
// is_vector answers 0): the same pairs, bars and final points as the vector
// walk, without collapsed runs and without the envelope's fill.
#include "bpf_common.h"
#include "keloeditor/bpf/bpf_editor.h"

using namespace bpfdetail;

// Draws tables that are read through first and next callbacks. paintEditorForeground asks
// isPointList for the kind of table and then calls one of these views. Each view has listWindowOf
// build the list and its visible window, and passes the walked pairs or points to the same drawing
// methods that take plain times and values. Where pairs are drawn, the window's toEnd tells
// whether the closing point is due. The last two methods ignore the window and walk the whole list
// to find the start time and the value range.
bool BpfEditor::isPointList(void *track)
{
  return bpfTable != nullptr && bpfTable->is_vector != nullptr && track != nullptr &&
         bpfTable->is_vector(track, data) == 0;
}

// Bundles what a walk needs: the callbacks, the object, its data and the column. Without a table
// or a track the callbacks keep the defaults of PointList.
PointList BpfEditor::pointList(void *track)
{
  PointList l;
  if (bpfTable != nullptr && track != nullptr) {
    l.first = bpfTable->get_first_point;
    l.next = bpfTable->get_next_point;
  }
  l.object = track;
  l.data = data;
  l.column = dataOnset;
  // Raised to 0 so that a negative count never becomes a limit.
  l.limit = std::max(0, count(track));
  return l;
}

// Uses the time span between pixel 0 and the view's length, the same one visibleRange uses for
// vectors. On false the callers draw nothing.
bool BpfEditor::listWindowOf(void *track, PointList *l, ListWindow *w)
{
  *l = pointList(track);
  return listWindow(*l, timeAt(0.0), timeAt((double)timeLength()), true, w);
}

void BpfEditor::drawBpfViewAsPointList(juce::Graphics &g, void *track, bool drawPoints)
{
  PointList l;
  ListWindow w;
  if (!listWindowOf(track, &l, &w))
    return;
  // setCrowding counts both ends, so 0 and visible - 1 give back exactly w.visible; with no
  // visible point it gets 0 and -1 and sets the flag.
  setCrowding(0, w.visible - 1);
  g.setColour(getColorForBuffer(foregroundColor, track));
  forEachListPair(l, w, [&](int i, double t1, double v1, double t2, double v2) {
    drawBpfPoint(g, drawPoints, selectedIn(track, i), t1, v1, t2, v2);
  });
  // Plays the part of the end == n - 1 test in the vector walk: the last point gets its marker
  // only when the window reaches the end of the list.
  if (w.toEnd)
    lastListPoint(l, w, [&](int i, double t, double v) {
      drawBpfFinalPoint(g, drawPoints, selectedIn(track, i), t, v);
    });
}

void BpfEditor::drawStepsViewAsPointList(juce::Graphics &g, void *track)
{
  drawStepOrLineStepAsPointList(g, track, false);
}

void BpfEditor::drawLineStepsViewAsPointList(juce::Graphics &g, void *track)
{
  drawStepOrLineStepAsPointList(g, track, true);
}

// Common body of both step views; line picks the kind of step and the highlight colour.
void BpfEditor::drawStepOrLineStepAsPointList(juce::Graphics &g, void *track, bool line)
{
  const juce::Colour colour = getColorForBuffer(foregroundColor, track);
  g.setColour(colour);
  PointList l;
  ListWindow w;
  // Leaves before lineStepHighlight is changed, so nothing has to be put back on this path.
  if (!listWindowOf(track, &l, &w))
    return;
  // The list form highlights its line steps in the light ruler colour.
  lineStepHighlight = line ? rulerLight.withAlpha(0.2f) : selectionColor.withAlpha(0.2f);
  const bool vert = vertical();
  const int H = (int)infoFont.getHeight();
  forEachListPair(l, w, [&](int i, double t1, double v1, double t2, double v2) {
    if (!finiteF(t1) || !finiteF(t2))
      return;
    // A vertical view gets its label for a non-finite value here, 6 pixels further along the time
    // axis than the point.
    if (vert && !finiteF(v1))
      drawNanOrInfText(g, v1, 2 - H, itrunc((float)timePix(t1) + 6), true);
    if (line)
      drawBpfLineStep(g, selectedIn(track, i), t1, v1, t2, v2, colour);
    else
      drawBpfStep(g, selectedIn(track, i), t1, v1, t2, v2, colour);
  });
  if (w.toEnd)
    lastListPoint(l, w, [&](int i, double t, double v) {
      drawLastStep(g, selectedIn(track, i), t, v, line, colour);
    });
  // Puts the member back to the selection colour, as it outlives this call and other drawing would
  // otherwise inherit the ruler colour.
  lineStepHighlight = selectionColor.withAlpha(0.2f);
}

void BpfEditor::drawPeeksViewAsPointList(juce::Graphics &g, void *track)
{
  const juce::Colour colour = getColorForBuffer(foregroundColor, track);
  g.setColour(colour);
  PointList l;
  ListWindow w;
  if (!listWindowOf(track, &l, &w))
    return;
  // A peak depends on one point only, so single points are walked and no closing call is needed.
  forEachListPoint(
      l, w, [&](int i, double t, double v) { drawBpfPeek(g, selectedIn(track, i), t, v, colour); });
}

// Draws the outline and markers in the foreground at 0.8 alpha, and hands the same colour on for
// the closing point.
void BpfEditor::drawEnvelopeViewAsPointList(juce::Graphics &g, void *track, bool drawPoints)
{
  const juce::Colour pt = getColorForBuffer(foregroundColor.withAlpha(0.8f), track);
  PointList l;
  ListWindow w;
  if (!listWindowOf(track, &l, &w))
    return;
  setCrowding(0, w.visible - 1);
  g.setColour(pt);
  forEachListPair(l, w, [&](int i, double t1, double v1, double t2, double v2) {
    g.setColour(pt);
    drawBpfPoint(g, drawPoints, selectedIn(track, i), t1, v1, t2, v2);
  });
  if (w.toEnd)
    lastListPoint(l, w, [&](int i, double t, double v) {
      drawEnvelopeFinalPoint(g, drawPoints, selectedIn(track, i), t, v, pt);
    });
}

// The first finite time of the list, for the start of the domain; the
// value range over the whole list.
bool BpfEditor::listFirstFiniteTime(void *track, double *time)
{
  bool found = false;
  // The callback cannot stop the walk, so found keeps later times from replacing the first. When
  // no time is finite, *time is left untouched and the answer is false.
  walkList(pointList(track), [&](int, double t, double) {
    if (!found && finiteF(t)) {
      *time = t;
      found = true;
    }
  });
  return found;
}

void BpfEditor::listValueRange(void *track, double *min, double *max)
{
  // The bounds start crossed so that the first value replaces both. A list that is empty or holds
  // only NaN leaves them crossed, with min above max. Infinite values do count, as only NaN is
  // skipped.
  double lo = 100000000.0, hi = -100000000.0;
  walkList(pointList(track), [&](int, double, double v) {
    if (std::isnan(v))
      return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  });
  // A flat list gets a range of 1, so values that are all 5 give 5 to 6 rather than an empty span.
  if (lo == hi)
    hi = lo + 1.0;
  *min = lo;
  *max = hi;
}
