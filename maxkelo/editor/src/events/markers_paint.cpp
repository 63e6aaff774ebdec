// MarkersEditor: one repaint (cached images, then the time range or paste
// cursor, the drag feedback, the coordinate texts, the lasso, the region
// selection and the zoom rectangle), the highlight and the coordinate texts.
#include "events_common.h"
#include "keloeditor/events/markers_editor.h"

using namespace bpfdetail;

// Later drawing covers earlier drawing: the cached images go first and the feedback of a running
// gesture goes on top. Dragging the selection, moving the position and drawing the lasso exclude
// one another, in that order of precedence.
void MarkersEditor::paint(juce::Graphics &g)
{
  // During a selection or a move with no marker pressed, a stale image is drawn again instead of
  // being rebuilt at each repaint; backgroundDirty stays set for a later one. A missing image is
  // built regardless.
  if (!backgroundImage.isValid() ||
      (backgroundDirty && (markerPressed || (!selecting && !movingSelection))))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty) {
    updateOpacityOffscreen();
    opacityDirty = false;
  }
  const bool stacked = stackedView();
  const bool fore = isForemostView();
  // Among stacked views only the foremost one lays down its opacity image, unless the container
  // has progressive opacity.
  if (!stacked || (container != nullptr && container->getOpacityProgressive()) || fore)
    g.drawImageAt(opacityImage, 0, 0);
  g.drawImageAt(backgroundImage, 0, 0);
  const int W = getWidth(), H = getHeight();
  const bool vert = vertical();
  if (fore && container != nullptr && container->isLayoutSuperposed()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(0, 0, W, H, 2);
  }
  // With a range to show, the paste cursor is left out; it is drawn only when the ends are equal
  // and no selecting is going on.
  if (selecting || selectionStart != selectionEnd || std::isnan(selectionStart) ||
      std::isnan(selectionEnd)) {
    g.setColour(selectionRangeColour);
    g.setOpacity(0.3f);
    const int a = itrunc(pixelOf(selectionStart)), b = itrunc(pixelOf(selectionEnd));
    // The ends may come in either order: pixels 120 and 80 fill from 80 over a width of 40.
    const int lo = std::min(a, b), len = std::abs(b - a);
    if (vert)
      g.fillRect(0, lo, W, len);
    else
      g.fillRect(lo, 0, len, H);
  } else if (pasteCursorTime > hiddenCursor) {
    g.setColour(selectionRangeColour.brighter(0.4f));
    g.setOpacity(0.3f);
    const int p = itrunc(pixelOf(pasteCursorTime));
    if (vert)
      g.drawHorizontalLine(p, 0.0f, (float)W);
    else
      g.drawVerticalLine(p, 0.0f, (float)H);
  }
  if (movingSelection) {
    g.setColour(selectionColor);
    g.setFont(DrelUtilities::editorFont(10.0f, juce::Font::plain));
    if (!vert)
      g.drawText(getDraggingCoordinatesString(), 2, 2, W - 4, 10, juce::Justification(33), true);
    // Lowered only after the coordinate text is drawn, so the text stays at full strength.
    g.setOpacity(0.3f);
    _drel_guiInterface *tb = getInterface();
    retain(tb, object, data);
    if (changingDuration)
      markersDrawSelectedDurationChange(g);
    else if (changingOffset)
      markersDrawSelectedOffsetChange(g);
    else if (markerShape != 0)
      markersDrawSolidSelection(g);
    else
      markersDrawSlightSelection(g);
    release(tb, object, data);
  } else if (changingPosition) {
    g.setColour(selectionColor);
    g.setFont(DrelUtilities::editorFont(10.0f, juce::Font::plain));
    if (!vert)
      g.drawText(getMovingCoordinatesString(), 2, 2, W - 4, 10, juce::Justification(33), true);
  } else if (lassoActive) {
    g.setOpacity(0.3f);
    g.fillPath(lassoPath);
    g.setOpacity(1.0f);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  if (zoomRectActive) {
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    // Two bands are drawn, one across the whole width and one down the whole height. They overlap
    // on the zoom rectangle itself, which therefore looks darker.
    g.fillRect(0, zoomRect[1], W, zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], H);
  }
}

namespace {
// A pixel far outside any view held at a bound no view reaches, so that the
// extents made from it never overflow.
double nearView(double p)
{
  // The difference of two bounded values is at most 33554432 in size, which still fits an int.
  return juce::jlimit(-16777216.0, 16777216.0, p);
}
int nearPixel(double p)
{
  return itrunc(nearView(p));
}

// A rounded band along the time axis from `from` over `length` pixels,
// across the view from `a` over `b`.
void band(juce::Graphics &g, bool vert, float from, float length, float a, float b)
{
  // In a vertical view time runs down, so from and length become y and height.
  if (vert)
    g.fillRoundedRectangle(a, from, b, length, 2.0f);
  else
    g.fillRoundedRectangle(from, a, length, b, 2.0f);
}
} // namespace

// Shows each selected marker where the drag would put it: a band three pixels wide at its time,
// with further bands for its duration and offset. The stored times are not touched.
void MarkersEditor::markersDrawSlightSelection(juce::Graphics &g)
{
  const bool vert = vertical();
  const int delta = vert ? dragDeltaY : dragDeltaX;
  const float across = (float)(vert ? getWidth() : getHeight());
  for (const Marker &m : selectedMarkers()) {
    const int p = nearPixel(pixelOf(m.time) + delta);
    band(g, vert, (float)(p - 1), 3.0f, 0.0f, across);
    if (m.duration > 0.0) {
      const int e = nearPixel(pixelOf(m.time + m.duration) + delta);
      // With p = 100 and e = 140 the band runs from 99 to 139, starting at the same edge as the
      // marker's own band.
      band(g, vert, (float)(p - 1), (float)(e - p), 0.0f, across);
    }
    if (m.offset != 0.0) {
      const int o = nearPixel(pixelOf(m.time + m.offset) + delta);
      // The band starts at whichever point comes first: o = 80 and p = 100 give 79 over 20 pixels.
      band(g, vert, (float)((o > p ? p : o) - 1), (float)std::abs(o - p), 0.0f, across);
    }
  }
}

void MarkersEditor::markersDrawSolidSelection(juce::Graphics &g)
{
  g.setColour(selectedFillColour);
  const bool vert = vertical();
  const int delta = vert ? dragDeltaY : dragDeltaX;
  // Without a shift the markers have not left their places, so no copies are drawn.
  if (delta == 0)
    return;
  const int across = vert ? getWidth() : getHeight();
  for (const Marker &m : selectedMarkers()) {
    const int p = nearPixel(pixelOf(m.time) + delta);
    // A missing duration or offset falls back to p and so adds nothing to the extent.
    const int e = m.duration > 0.0 ? nearPixel(pixelOf(m.time + m.duration) + delta) : p;
    const int o = m.offset != 0.0 ? nearPixel(pixelOf(m.time + m.offset) + delta) : p;
    const int start = std::min(o, p), end = std::max(o, e);
    // One band covers everything: p = 100, o = 80 and e = 140 give 80 over 60 pixels. An empty
    // extent is drawn one pixel long, and 4 pixels stay free on each side.
    band(g, vert, (float)start, (float)(end == start ? 1 : end - start), 4.0f, (float)(across - 8));
  }
}

// The start stays fixed and only the end follows the drag.
void MarkersEditor::markersDrawSelectedDurationChange(juce::Graphics &g)
{
  const bool vert = vertical();
  const int delta = vert ? dragDeltaY : dragDeltaX;
  const int across = vert ? getWidth() : getHeight();
  const bool solid = markerShape != 0;
  for (const Marker &m : selectedMarkers()) {
    const int s = nearPixel(pixelOf(m.time));
    const int e = nearPixel(pixelOf(m.time + m.duration) + delta);
    // An end dragged to or before the start draws nothing, in keeping with the zero duration that
    // changeDurationOrOffsetAsList then sets.
    if (s < e)
      band(g, vert, (float)(s - 1), (float)(e - s), solid ? 4.0f : 0.0f,
           (float)(solid ? across - 8 : across));
  }
}

void MarkersEditor::markersDrawSelectedOffsetChange(juce::Graphics &g)
{
  const bool vert = vertical();
  const int delta = vert ? dragDeltaY : dragDeltaX;
  const int across = vert ? getWidth() : getHeight();
  const bool solid = markerShape != 0;
  for (const Marker &m : selectedMarkers()) {
    const int s = nearPixel(pixelOf(m.time));
    const int o = nearPixel(pixelOf(m.time + m.offset) + delta);
    const int d = o - s;
    // The offset may cross the marker: s = 100 with an offset point at 110 dragged by -30 gives o
    // = 80, so the band starts at 79 over 20 pixels.
    band(g, vert, (float)((d <= 0 ? o : s) - 1), (float)std::abs(d), solid ? 4.0f : 0.0f,
         (float)(solid ? across - 8 : across));
  }
}

void MarkersEditor::drawHighlight(juce::Graphics &g)
{
  drawHighlight(g, 1.0f);
}

void MarkersEditor::drawHighlight(juce::Graphics &g, float scale)
{
  if (markerShape == 0)
    markersDrawSlightHighlight(g, scale);
  else
    markersDrawSolidHighlight(g, scale);
}

// Draws at k times the view's size, with the clip area's corner as origin. At k = 2, pixel 50 in a
// clip starting at 10 lands on 110.
void MarkersEditor::markersDrawSlightHighlight(juce::Graphics &g, float k)
{
  g.setColour(backgroundColor.overlaidWith(highlightColor).withAlpha(0.8f));
  const juce::Rectangle<int> clip = g.getClipBounds();
  const float cx = (float)clip.getX(), cy = (float)clip.getY();
  const bool vert = vertical();
  _drel_guiInterface *t = getInterface();
  // These stay zero when the interface has no get_ring, and the highlighted indexes are then used
  // unshifted.
  int head = 0, storage = 0, ring = 0;
  double ringOffset = 0.0;
  if (t != nullptr && t->get_ring != nullptr)
    t->get_ring(object, data, &head, &storage, &ring, &ringOffset);
  const float across = (float)(vert ? getWidth() : getHeight()) * k;
  const float c = vert ? cy : cx, a = vert ? cx : cy;
  for (const Marker &m : highlightedMarkers(itrunc(ringOffset))) {
    const int px = nearPixel(k * itrunc(pixelOf(m.time)) + c);
    band(g, vert, (float)(px - 1), 3.0f * k, a, across);
    if (m.duration > 0.0) {
      const int pe = nearPixel(k * pixelOf(m.time + m.duration) + c);
      band(g, vert, (float)(px - 1), (float)(pe - px), a, across);
    }
    if (m.offset != 0.0) {
      const int po = nearPixel(k * pixelOf(m.time + m.offset) + c);
      // An offset point before the marker swaps the two ends, so that the length passed to band is
      // never negative.
      if (po > px)
        band(g, vert, (float)(px - 1), (float)(po - px), a, across);
      else
        band(g, vert, (float)(po - 1), (float)(px - po), a, across);
    }
  }
}

// Like the slight form, but with one band per marker from its earliest to its latest point.
void MarkersEditor::markersDrawSolidHighlight(juce::Graphics &g, float k)
{
  g.setColour(backgroundColor.overlaidWith(highlightColor).withAlpha(0.8f));
  const juce::Rectangle<int> clip = g.getClipBounds();
  const bool vert = vertical();
  const float c = (float)(vert ? clip.getY() : clip.getX());
  const float a = (float)(vert ? clip.getX() : clip.getY());
  _drel_guiInterface *t = getInterface();
  int head = 0, storage = 0, ring = 0;
  double ringOffset = 0.0;
  if (t != nullptr && t->get_ring != nullptr)
    t->get_ring(object, data, &head, &storage, &ring, &ringOffset);
  const int across = vert ? getWidth() : getHeight();
  for (const Marker &m : highlightedMarkers(itrunc(ringOffset))) {
    const double p = pixelOf(m.time);
    const double e = m.duration > 0.0 ? nearView(pixelOf(m.time + m.duration)) : p;
    const double o = m.offset != 0.0 ? nearView(pixelOf(m.time + m.offset)) : p;
    const double start = std::min(o, p), end = std::max(o, e);
    // The least length is set before scaling, so a marker without extent is k wide.
    const double len = end == start ? 1.0 : end - start;
    // With start 80, end 140, k = 2 and c = 10 the band starts at 170 and is 120 long.
    band(g, vert, (float)itrunc(start * k + c), (float)(len * k), (float)itrunc(4.0f * k + a),
         (float)(across - 8) * k);
  }
}

// Gives the time the dragged marker would land on, using the drag along the time axis. If that
// marker cannot be found, t stays 0 and the text is worked out from there.
juce::String MarkersEditor::getDraggingCoordinatesString()
{
  double t = 0.0;
  Marker dragged;
  if (!isVector(object)) {
    if (getEventMarker(object, draggedEvent, &dragged))
      t = dragged.time;
  } else if (draggedIndex >= 0 && draggedIndex < getSize(object)) {
    t = markersInterface->get_time_by_index(object, data, draggedIndex);
  }
  const int delta = vertical() ? dragDeltaY : dragDeltaX;
  char text[512];
  // Seven significant digits are kept, so 12.3456789 reads 12.34568.
  std::snprintf(text, sizeof(text), "%.7g", timeAt(itrunc(pixelOf(t) + delta)));
  return juce::String(text);
}

juce::String MarkersEditor::getMovingCoordinatesString()
{
  char text[512];
  std::snprintf(text, sizeof(text), "%.7g", editorGetInvX(positionX));
  return juce::String(text);
}

// Returns the markers by value for either form of the table, so the drawing methods need not know
// which one they serve. Events that cannot be read and indexes outside the table are skipped,
// since the selection may name markers that are gone.
juce::Array<MarkersEditor::Marker> MarkersEditor::selectedMarkers()
{
  juce::Array<Marker> out;
  if (!isVector(object)) {
    for (void *e : selectedEvents) {
      Marker m;
      if (getEventMarker(object, e, &m))
        out.add(m);
    }
    return out;
  }
  const int n = getSize(object);
  for (int i : selectedIndexes)
    if (i >= 0 && i < n)
      out.add(getMarker(object, i));
  return out;
}

// The list form highlights the selected events.
juce::Array<MarkersEditor::Marker> MarkersEditor::highlightedMarkers(int ringOffset)
{
  // ringOffset plays no part in this form, because events are named by handle and not by index.
  if (!isVector(object))
    return selectedMarkers();
  juce::Array<Marker> out;
  const int n = getSize(object);
  for (int h : highlightedIndexes) {
    // Highlighted indexes are shifted back by the ring offset: with an offset of 10, index 12
    // becomes 2, while index 9 becomes -1 and is skipped.
    const int i = h - ringOffset;
    if (i >= 0 && i < n)
      out.add(getMarker(object, i));
  }
  return out;
}
