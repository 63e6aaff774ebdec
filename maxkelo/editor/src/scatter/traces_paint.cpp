// TracesEditor: composition of the cached images, the traces as steps or
// lines (frame by frame, or reduced to one pixel column when many frames
// share a pixel), value colours, the selected range and the value ruler.
#include "keloeditor/scatter/traces_editor.h"
#include "scatter_common.h"

using namespace scatterdetail;
using DrelUtilities::onScreen;

// Paints a traces view from cached images, which are rebuilt when missing or stale, and lays
// selection, lasso and zoom marks over them. The foreground takes one of two paths: time-tagged
// tracks are walked frame by frame through callbacks, sampled ones are read from a buffer borrowed
// for the drawing. Both send thickness through prepareThickness and colour through
// traces_valuecolor, and merge frames once several share a pixel. Time runs down the view when the
// container is vertical, so the pixel helpers swap axes and the drawing code swaps coordinates to
// match. The value ruler is drawn separately, on the same value-to-pixel mapping.
double TracesEditor::timePixel(double t)
{
  return vertical() ? editorGetY(t) : editorGetX(t);
}

double TracesEditor::valuePixel(double v)
{
  return vertical() ? editorGetX(v) : editorGetY(v);
}

// The reverse of valuePixel, with the same swap of axes.
double TracesEditor::valueAt(double pixel)
{
  return vertical() ? editorGetInvX(pixel) : editorGetInvY(pixel);
}

// The pixel of a frame position of a sampled track along the time axis.
double TracesEditor::framePixel(double frame)
{
  // Without a container there is no scale, and the frame number itself serves as the pixel.
  if (container == nullptr)
    return frame;
  double range = container->getRange(), zoom = container->getZoom();
  if (range == 0.0)
    range = 1.0;
  if (zoom == 0.0)
    zoom = 1.0;
  const double size = vertical() ? getHeight() : getWidth();
  // Adding 0.5 before truncating rounds to a whole pixel. At width 100, range 40, zoom 1, step 0.5
  // and no shifts, frame 41 lies at 20.5 * 2.5 = 51.25 and gives pixel 51. Subtracting a negative
  // minimum brings that minimum to the start of the view.
  return std::trunc((container->getTransposition() + offset + step * frame -
                     juce::jmin(0.0, container->getHMin())) *
                        size / range * zoom +
                    0.5);
}

// Layers the view from the bottom up: opacity image, traces, selected range, frame or lasso,
// region and zoom marks.
void TracesEditor::paint(juce::Graphics &g)
{
  // While a selection is being made a stale image is reused, so the traces are not redrawn at each
  // step; a missing image is built regardless.
  if (!backgroundImage.isValid() || (backgroundDirty && !selecting))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty)
    updateOpacityOffscreen();
  const bool progressive = container != nullptr && container->getOpacityProgressive();
  // A stacked view that is not the foremost leaves its opacity image out, unless the container
  // asks for progressive opacity.
  if (!(isStacked() && !progressive && !isForemostView()))
    g.drawImageAt(opacityImage, 0, 0);
  g.drawImageAt(backgroundImage, 0, 0);
  // A value of -1 at either end means that there is no selection.
  if (selectionBegin != -1.0 && selectionEnd != -1.0)
    paintTracesSelection(g);
  // The frame that marks the foremost view takes precedence: the lasso is drawn only when this
  // condition fails.
  if (isForemostView() && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(0, 0, getWidth(), getHeight(), 2);
  } else if (lassoActive) {
    g.setColour(selectionColor);
    g.setOpacity(0.3f);
    g.fillPath(lassoPath);
    g.setOpacity(1.0f);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  // Shows the zoom rectangle as two bands, one across the full width and one over the full height.
  // They cross at the rectangle, which gets two coats of 0.2 and so a coverage of 0.36.
  if (zoomRectActive) {
    g.setColour(accentColor);
    g.setOpacity(0.2f);
    g.fillRect(0, zoomRect[1], getWidth(), zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], getHeight());
  }
}

// Only sets flags; the images are rebuilt at the next paint. An image that does not exist yet
// needs no flag, as paint tests for that itself.
void TracesEditor::resized()
{
  if (getWidth() < 1 || getHeight() < 1)
    return;
  if (backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    backgroundDirty = true;
    configurationChanged = true;
    opacityDirty = true;
  }
  setPlaceholder(viewVisible);
}

// A stacked view gets a fully transparent ground, so that the views below it show through.
void TracesEditor::paintEditorBackground(juce::Graphics &g)
{
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
}

// Draws the traces by the path that suits the track, then the domain bounds and grid on top. A
// track without frames or traces still gets the bounds and grid.
void TracesEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  const int n = tracesNum(track);
  if (n > 0 && length(track) > 0) {
    if (timeTagged())
      drawTagged(g, track, n);
    else
      drawSampled(g, track, n);
  }
  drawViewDomainBounds(g);
  drawDomainRulerGrid(g);
}

// Limits a thickness to the data range, then scales it from the column's bounds to the display
// range. With bounds 0 to 10 and a display range of 1 to 5, a thickness of 5 becomes 5 * 4 / 10 +
// 1 = 3.
double TracesEditor::prepareThickness(double w) const
{
  if (thicknessDataOn)
    w = juce::jlimit(thicknessDataRange[0], thicknessDataRange[1], w);
  if (thicknessDisplayOn) {
    const double span = thicknessBounds[1] - thicknessBounds[0];
    // Bounds without a span cannot be divided by, so the low end of the display range is used.
    w = span != 0.0 ? w * (thicknessDisplayRange[1] - thicknessDisplayRange[0]) / span +
                          thicknessDisplayRange[0]
                    : thicknessDisplayRange[0];
  }
  return w;
}

// Maps a colour value to a colour within the depth range. Mode 1 keeps the foreground colour and
// varies its alpha; the other modes vary the hue, and mode 2 fades by alpha as well.
juce::Colour TracesEditor::traces_valuecolor(double x, void *track)
{
  double lo = 0.0, hi = 0.0;
  getDepth(&lo, &hi);
  // With equal ends the span is taken as 1 to avoid dividing by zero.
  const double d = hi == lo ? 1.0 : hi - lo;
  // The ends are ordered for the clamp because a depth range may be given high to low.
  x = juce::jlimit(juce::jmin(lo, hi), juce::jmax(lo, hi), x);
  juce::Colour c;
  if (colorModeIndex == 1) {
    c = foregroundColor;
    if (colorColumn >= 0) {
      // Alpha is the share of the span: over 0 to 4, the value 1 gives 0.25. In a range below zero
      // such as -4 to 0, the value -1 gives -0.25, and adding 1 turns it into 0.75.
      double a = x / d;
      if (a < 0.0 && (hi <= 0.0 || depthMax.isEmpty()))
        a += 1.0;
      c = c.withAlpha((float)juce::jlimit(0.0, 1.0, a));
    }
  } else {
    // The hue falls from 0.78 at the low end to 0 at the high end: over 0 to 10, the value 5 gives
    // 0.39.
    double hue = 0.78 / d * (hi - x);
    // A colour value that is NaN passes through the clamp and would reach the colour constructor.
    if (!std::isfinite(hue))
      hue = 0.0;
    c = juce::Colour((float)hue, 1.0f, 1.0f, 0.9f);
    if (colorModeIndex == 2 && colorColumn >= 0)
      c = c.withAlpha((float)juce::jlimit(0.0, 1.0, x / d));
  }
  return getColorForBuffer(c, track);
}

// Draws a segment at constant value: a band as wide as the thickness when there is one, with the
// value line over it.
void TracesEditor::draw_steps_trace(juce::Graphics &g, void *track, double t0, double t1, double v,
                                    double c, double w)
{
  const juce::Colour colour = traces_valuecolor(c, track);
  const juce::Colour bright = colour.brighter(0.3f);
  // Positions within reach of the drawing's int coordinates.
  double p0 = onScreen(timePixel(t0)), p1 = onScreen(timePixel(t1));
  // A segment whose ends share a pixel is made one pixel long, so that it still shows.
  if (itrunc(p0) == itrunc(p1))
    p1 += 1.0;
  const double q = onScreen(valuePixel(v));
  juce::Colour line = colour;
  if (w > 0.0) {
    // The thickness is in value units and is converted through valuePixel, so the band grows and
    // shrinks with the view. The rectangle's edges are sorted afterwards, as the larger value may
    // have the smaller coordinate.
    const double qa = onScreen(valuePixel(v + w / 2.0)), qb = onScreen(valuePixel(v - w / 2.0));
    g.setColour(bright);
    if (vertical())
      g.fillRect(juce::Rectangle<float>::leftTopRightBottom((float)juce::jmin(qa, qb), (float)p0,
                                                            (float)juce::jmax(qa, qb), (float)p1));
    else
      g.fillRect(juce::Rectangle<float>::leftTopRightBottom((float)p0, (float)juce::jmin(qa, qb),
                                                            (float)p1, (float)juce::jmax(qa, qb)));
    // In a band of four pixels or less the line takes the band's bright colour; in wider bands the
    // darker line marks the value.
    if (std::fabs(qb - qa) <= 4.0)
      line = bright;
  }
  g.setColour(line);
  if (vertical())
    g.drawLine((float)q, (float)p0, (float)q, (float)p1);
  else
    g.drawLine((float)p0, (float)q, (float)p1, (float)q);
}

// Draws a sloping segment from value0 to value1. With a thickness at the start it becomes a
// four-sided band, which may narrow or widen towards w1; otherwise it is a single line.
void TracesEditor::draw_lines_trace(juce::Graphics &g, void *track, double t0, double t1,
                                    double value0, double value1, double c0, double c1, double w0,
                                    double w1)
{
  const juce::Colour k0 = traces_valuecolor(c0, track), k1 = traces_valuecolor(c1, track);
  // Positions within reach of the drawing's int coordinates.
  double p0 = onScreen(timePixel(t0)), p1 = onScreen(timePixel(t1));
  if (itrunc(p0) == itrunc(p1))
    p1 += 1.0;
  const double q0 = onScreen(valuePixel(value0)), q1 = onScreen(valuePixel(value1));
  // Takes the time position first and the value position second, and swaps them for a vertical
  // view, so the code below needs no case of its own.
  auto point = [this](double p, double q) {
    return vertical() ? juce::Point<float>((float)q, (float)p)
                      : juce::Point<float>((float)p, (float)q);
  };
  if (w0 > 0.0) {
    const double qa0 = onScreen(valuePixel(value0 + w0 / 2.0));
    const double qb0 = onScreen(valuePixel(value0 - w0 / 2.0));
    const double qa1 = onScreen(valuePixel(value1 + w1 / 2.0));
    const double qb1 = onScreen(valuePixel(value1 - w1 / 2.0));
    // When the edges fall on the same pixel at both ends there is no band to fill, and the plain
    // line below is drawn.
    if (!(itrunc(qa0) == itrunc(qb0) && itrunc(qa1) == itrunc(qb1))) {
      juce::Path band;
      // Runs out along one edge and back along the other; pairing the corners differently would
      // make the outline cross itself.
      band.startNewSubPath(point(p0, qa0));
      band.lineTo(point(p1, qa1));
      band.lineTo(point(p1, qb1));
      band.lineTo(point(p0, qb0));
      band.closeSubPath();
      // The gradient blends the colours of both ends along the value line. Without it, the band is
      // a brighter shade of the start colour, with centre and edges drawn in that colour.
      if (foregroundGradient) {
        g.setGradientFill(juce::ColourGradient(k0, point(p0, q0), k1, point(p1, q1), false));
        g.fillPath(band);
      } else {
        g.setColour(k0.brighter(0.3f));
        g.fillPath(band);
        g.setColour(k0);
        g.drawLine(juce::Line<float>(point(p0, q0), point(p1, q1)));
        g.drawLine(juce::Line<float>(point(p0, qa0), point(p1, qa1)));
        g.drawLine(juce::Line<float>(point(p0, qb0), point(p1, qb1)));
      }
      return;
    }
  }
  g.setColour(k0);
  g.drawLine(juce::Line<float>(point(p0, q0), point(p1, q1)));
}

// ------------------------------------------------------------- time-tagged

void TracesEditor::drawFrameSegments(juce::Graphics &g, void *track, int f, int n)
{
  for (int j = 0; j < n; ++j) {
    double t0, t1, v0, v1, w0, w1, c0, c1;
    // A result of 0 means that this trace has no segment at this frame, and the output variables
    // are not to be used.
    if (tracesTable->get_trace(track, data, f, j, indexColumn, valueColumn, thicknessColumn,
                               colorColumn, &t0, &t1, &v0, &v1, &w0, &w1, &c0, &c1) == 0)
      continue;
    w0 = prepareThickness(w0);
    w1 = prepareThickness(w1);
    // A step holds its starting value to the end, so only v0 has to be finite; a line needs both
    // ends.
    if (shapeIndex == 0) {
      if (finiteF(v0))
        draw_steps_trace(g, track, t0, t1, v0, c0, w0);
    } else if (finiteF(v0) && finiteF(v1)) {
      draw_lines_trace(g, track, t0, t1, v0, v1, c0, c1, w0, w1);
    }
  }
}

// Finds the visible frames by time, then walks them, merging frames that are narrower than a pixel
// into runs.
void TracesEditor::drawTagged(juce::Graphics &g, void *track, int n)
{
  if (tracesTable->get_trace == nullptr || tracesTable->get_trace_time == nullptr)
    return;
  const int len = length(track);
  const double start = vertical() ? editorGetInvY(0.0) : editorGetInvX(0.0);
  const double end = vertical() ? editorGetInvY(getHeight()) : editorGetInvX(getWidth());
  int first = -1, last = -1;
  // Every frame's time is looked at to find the first one at or after the left edge and the last
  // one before the right edge.
  for (int f = 0; f < len; ++f) {
    double t = 0.0, next = 0.0;
    tracesTable->get_trace_time(track, data, f, &t, &next);
    if (first < 0 && t >= start)
      first = f;
    if (t < end)
      last = f;
  }
  // If no frame qualifies at one side, the search falls back to that end of the track.
  if (first < 0)
    first = 0;
  if (last < 0)
    last = len - 1;
  // One more frame on each side brings in the segments that cross the edges. With frames at 0, 10,
  // 20, 30 and 40 and a view of 12 to 32, first is 2 and last is 3, so the walk covers frames 1 to
  // 3, from time 10 to 40.
  const int from = juce::jmax(first - 1, 0), to = juce::jmin(last + 1, len - 1);
  auto clearTables = [&] {
    if (indexColumn >= 0 && tracesTable->clear_hashtable != nullptr) {
      if (currentTraceTable != nullptr)
        tracesTable->clear_hashtable(track, data, currentTraceTable);
      if (nextTraceTable != nullptr)
        tracesTable->clear_hashtable(track, data, nextTraceTable);
    }
  };
  // Starts the walk with empty tables, so that no entries are left over from an earlier drawing.
  // They matter only with an index column.
  clearTables();
  int runStart = -1, runLength = 0;
  // Closes the open run: three frames or more are drawn as one summarised segment, while one or
  // two are drawn singly. It is harmless to call with no run open.
  auto drawRun = [&] {
    if (runLength >= 3)
      drawTimeTaggedTracesForInterval(g, track, runStart, runLength);
    else
      for (int k = 0; k < runLength; ++k)
        drawFrameSegments(g, track, runStart + k, n);
    runStart = -1;
    runLength = 0;
  };
  for (int f = from; f < to; ++f) {
    double t = 0.0, next = 0.0;
    tracesTable->get_trace_time(track, data, f, &t, &next);
    // A frame whose start and end fall on the same pixel joins the run instead of being drawn at
    // once.
    if (itrunc(timePixel(t)) == itrunc(timePixel(next))) {
      if (runStart < 0)
        runStart = f;
      ++runLength;
      continue;
    }
    // The run lies before this wider frame and is drawn first, which keeps the drawing in time
    // order.
    drawRun();
    drawFrameSegments(g, track, f, n);
    if (indexColumn >= 0) {
      // Moving on a frame, the next table becomes the current one, and the table now in the next
      // position is emptied for reuse.
      std::swap(currentTraceTable, nextTraceTable);
      if (tracesTable->clear_hashtable != nullptr && nextTraceTable != nullptr)
        tracesTable->clear_hashtable(track, data, nextTraceTable);
    }
  }
  // A run still open at the end of the walk is drawn too.
  drawRun();
}

// Summarises one trace over a run of frames. The extremes include half the thickness on each side
// of the value, starting from frame a and then taking in the frames after it. A count below one or
// a start past the end leaves all four results at zero.
void TracesEditor::timeTaggedMinMaxMean(void *track, int a, int count, int trace, double *min,
                                        double *max, double *meanValue, double *meanColor)
{
  *min = *max = *meanValue = *meanColor = 0.0;
  const int len = length(track);
  if (count < 1 || a >= len)
    return;
  double t0, t1, v0, v1, w0, w1, c0, c1;
  // The return value needs no test, because the caller has already read this frame and trace with
  // success.
  tracesTable->get_trace(track, data, a, trace, indexColumn, valueColumn, thicknessColumn,
                         colorColumn, &t0, &t1, &v0, &v1, &w0, &w1, &c0, &c1);
  *min = v0 - w0 / 2.0;
  *max = v0 + w0 / 2.0;
  double sumV = 0.0, sumC = 0.0;
  // Stops before the track's last frame, like the walk in drawTagged.
  for (int k = 1; k <= count && a + k < len - 1; ++k) {
    if (tracesTable->get_trace(track, data, a + k, trace, indexColumn, valueColumn, thicknessColumn,
                               colorColumn, &t0, &t1, &v0, &v1, &w0, &w1, &c0, &c1) == 0)
      continue;
    sumV += v0;
    sumC += c0;
    *min = juce::jmin(*min, v0 - w0 / 2.0);
    *max = juce::jmax(*max, v0 + w0 / 2.0);
  }
  *meanValue = sumV / count;
  *meanColor = sumC / count;
}

// Draws each trace of a run as one segment. Here b is a number of frames and not an end: a run of
// 4 from frame 10 reads frames 10 and 14, and the segment goes from the start of 10 to the end of
// 14. The walk in drawTagged keeps a + b within the track.
void TracesEditor::drawTimeTaggedTracesForInterval(juce::Graphics &g, void *track, int a, int b)
{
  const int n = tracesNum(track);
  for (int j = 0; j < n; ++j) {
    // Both arrays hold, in order, start and end time, start and end value, start and end
    // thickness, and start and end colour.
    double s1[8], s2[8];
    if (tracesTable->get_trace(track, data, a, j, indexColumn, valueColumn, thicknessColumn,
                               colorColumn, &s1[0], &s1[1], &s1[2], &s1[3], &s1[4], &s1[5], &s1[6],
                               &s1[7]) == 0 ||
        tracesTable->get_trace(track, data, a + b, j, indexColumn, valueColumn, thicknessColumn,
                               colorColumn, &s2[0], &s2[1], &s2[2], &s2[3], &s2[4], &s2[5], &s2[6],
                               &s2[7]) == 0)
      continue;
    double min, max, mean, meanColor;
    // Of these figures only the mean colour is drawn; the others serve to skip a trace whose run
    // cannot be summarised.
    timeTaggedMinMaxMean(track, a, b, j, &min, &max, &mean, &meanColor);
    if (!finiteF(min) || !finiteF(max) || !finiteF(mean))
      continue;
    const double w = prepareThickness(s1[4]), w2 = prepareThickness(s2[5]);
    if (shapeIndex == 0) {
      if (finiteF(s1[2]))
        draw_steps_trace(g, track, s1[0], s2[1], s1[2], meanColor, w);
    } else if (finiteF(s1[2]) && finiteF(s2[3])) {
      draw_lines_trace(g, track, s1[0], s2[1], s1[2], s2[3], meanColor, s2[7], w, w2);
    }
  }
}

// ----------------------------------------------------------------- sampled

void TracesEditor::drawSampled(juce::Graphics &g, void *track, int n)
{
  if (tracesTable->get_ptr == nullptr)
    return;
  const int len = length(track);
  const double size = vertical() ? getHeight() : getWidth();
  if (size <= 0.0)
    return;
  // One frame more on each side keeps the segments that cross the edges of the view.
  int first = itrunc(editorGetInvXIndex(0.0)) - 1;
  int last = itrunc(editorGetInvXIndex(size)) + 1;
  // Computed before the limits are applied, so the density follows the zoom alone: a short track
  // that fills part of the view is not mistaken for a sparse one. Frames -1 to 1001 on 200 pixels
  // give 5.01.
  const double framesPerPixel = (last - first) / size;
  first = juce::jmax(first, 0);
  // The last index stays inside the track because the loops below read frame i + 1 for each i
  // below it.
  last = juce::jmin(last, len - 1);
  int frameSize = 0, rowSize = 0, ringStart = 0, storage = 0, ringSize = 0;
  float *values = nullptr;
  tracesTable->get_ptr(track, data, &frameSize, &rowSize, &values, &ringStart, &storage, &ringSize);
  // No more rows are read than a frame holds: a frame of 12 values in rows of 4 has 3 rows. A row
  // size of zero gives none and avoids the division.
  const int rows = rowSize > 0 ? juce::jmin(n, frameSize / rowSize) : 0;
  if (values != nullptr && rows > 0) {
    const bool ring = ringStart > 0 && storage > 0 && ringSize > 0;
    // Turns a frame number into its slot in the ring: with a start of 8 and a storage of 10, frame
    // 3 is in slot 1.
    auto frameAt = [&](int i) { return ring ? (ringStart + i) % storage : i; };
    // The buffer is laid out by frame, then row, then column. A column that is absent or outside
    // the row reads as 0. The index is computed in size_t, as the product of frame and frame size
    // can exceed an int.
    auto read = [&](int i, int j, int column) {
      return column >= 0 && column < rowSize
                 ? (double)
                       values[(size_t)frameAt(i) * (size_t)frameSize + (size_t)j * rowSize + column]
                 : 0.0;
    };
    const int vcol = valueColumn >= 0 && valueColumn < rowSize ? valueColumn : 0;
    // Frame i lies at the time that puts it where `framePixel` does: the
    // frames of a ring begin at the container's (positive) minimum.
    const double origin =
        offset + (container != nullptr ? juce::jmax(0.0, container->getHMin()) : 0.0);
    // Below two frames per pixel each frame gets its own segment; from there on each pixel column
    // is drawn from a summary.
    if (framesPerPixel < 2.0) {
      for (int i = first; i < last; ++i)
        for (int j = 0; j < rows; ++j) {
          const double v0 = read(i, j, vcol), v1 = read(i + 1, j, vcol);
          const double c0 = read(i, j, colorColumn), c1 = read(i + 1, j, colorColumn);
          const double w0 = prepareThickness(read(i, j, thicknessColumn));
          const double w1 = prepareThickness(read(i + 1, j, thicknessColumn));
          const double t0 = i * step + origin, t1 = (i + 1) * step + origin;
          if (shapeIndex == 0) {
            if (finiteF(v0))
              draw_steps_trace(g, track, t0, t1, v0, c0, w0);
          } else if (finiteF(v0) && finiteF(v1)) {
            draw_lines_trace(g, track, t0, t1, v0, v1, c0, c1, w0, w1);
          }
        }
    } else {
      const int p0 = itrunc(framePixel(first)), p1 = itrunc(framePixel(last));
      // The position is kept as a double so that fractions add up instead of being lost: at 2.5
      // frames per pixel the starts are 0, 3, 5 and 8.
      double p = first;
      for (int pixel = p0; pixel <= p1; ++pixel) {
        const int start = itrunc(p + 0.5);
        if (start >= len)
          break;
        drawPixelInterval(g, track, pixel, framesPerPixel, start, frameSize, values, rowSize,
                          ringStart, storage, ringSize, rows);
        p += framesPerPixel;
      }
    }
  }
  // Stands outside the test above, so the buffer is given back even when nothing could be drawn
  // from it.
  if (tracesTable->release_ptr != nullptr)
    tracesTable->release_ptr(track, data);
}

// Summarises one row over the frames that share a pixel, widening the extremes by half the
// thickness. Values 1, 4 and 2 without thickness give a minimum of 1, a maximum of 4 and a mean of
// 7 / 3.
void TracesEditor::pixelMinMaxMean(const float *values, int start, int frameSize, int rowSize,
                                   int ringStart, int storage, double framesPerPixel, int ringSize,
                                   int row, int len, double *min, double *max, double *mean,
                                   double *meanColor)
{
  *min = *max = *mean = *meanColor = 0.0;
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // densities.
  if (!(framesPerPixel > 0.0) || start >= len)
    return;
  const bool ring = ringStart > 0 && storage > 0 && ringSize > 0;
  auto at = [&](int i, int column) {
    const int f = ring ? (ringStart + i) % storage : i;
    return (double)values[(size_t)f * (size_t)frameSize + (size_t)row * rowSize + column];
  };
  const int vcol = valueColumn >= 0 && valueColumn < rowSize ? valueColumn : 0;
  const bool hasColour = colorColumn >= 0 && colorColumn < rowSize;
  const bool hasThickness = thicknessColumn >= 0 && thicknessColumn < rowSize;
  // Only whole frames are taken: a density of 2.5 reads two.
  const int count = itrunc(framesPerPixel);
  *min = *max = at(start, vcol);
  double sumV = 0.0, sumC = 0.0;
  // The second condition keeps the last pixel from reading past the end of the track.
  for (int k = 0; k < count && start + k < len; ++k) {
    const double v = at(start + k, vcol);
    const double w = hasThickness ? at(start + k, thicknessColumn) : 0.0;
    *min = juce::jmin(*min, v - w / 2.0);
    *max = juce::jmax(*max, v + w / 2.0);
    sumV += v;
    sumC += hasColour ? at(start + k, colorColumn) : 0.0;
  }
  if (count > 0) {
    *mean = sumV / count;
    *meanColor = sumC / count;
  }
}

// Draws one pixel column of the reduced view. Each row gets a bar between its extremes, then marks
// for mean, maximum and minimum along the time axis.
void TracesEditor::drawPixelInterval(juce::Graphics &g, void *track, int pixel,
                                     double framesPerPixel, int start, int frameSize,
                                     const float *values, int rowSize, int ringStart, int storage,
                                     int ringSize, int rows)
{
  const int len = length(track);
  for (int row = 0; row < rows; ++row) {
    double min, max, mean, meanColor;
    pixelMinMaxMean(values, start, frameSize, rowSize, ringStart, storage, framesPerPixel, ringSize,
                    row, len, &min, &max, &mean, &meanColor);
    if (!finiteF(min) || !finiteF(max) || !finiteF(mean))
      continue;
    const juce::Colour colour = traces_valuecolor(meanColor, track);
    // Strokes along the value axis at a fixed time position, while the next helper strokes one
    // pixel along the time axis.
    auto across = [&](double pixelPos, double a, double b) {
      if (vertical())
        g.drawLine((float)onScreen(valuePixel(a)), (float)pixelPos, (float)onScreen(valuePixel(b)),
                   (float)pixelPos);
      else
        g.drawLine((float)pixelPos, (float)onScreen(valuePixel(a)), (float)pixelPos,
                   (float)onScreen(valuePixel(b)));
    };
    auto along = [&](double q0, double q1) {
      if (vertical())
        g.drawLine((float)onScreen(q0), (float)pixel, (float)onScreen(q1), (float)(pixel + 1));
      else
        g.drawLine((float)pixel, (float)onScreen(q0), (float)(pixel + 1), (float)onScreen(q1));
    };
    // The bar is brighter than the marks drawn after it, so the mean and the two edges stand out.
    g.setColour(colour.brighter(vertical() && shapeIndex == 0 ? 0.5f : 0.3f));
    across(pixel, max, min);
    g.setColour(colour);
    // Steps stay level within their pixel and need nothing from the next one.
    if (shapeIndex == 0) {
      along(valuePixel(mean), valuePixel(mean));
      along(valuePixel(max), valuePixel(max));
      along(valuePixel(min), valuePixel(min));
      continue;
    }
    // Lines lead to the next pixel's figures, which are therefore worked out here too. Past the
    // end of the track there is nothing to join, and the bar stands alone.
    const int nextStart = itrunc(start + framesPerPixel);
    if (nextStart >= len)
      continue;
    double min2, max2, mean2, color2;
    pixelMinMaxMean(values, nextStart, frameSize, rowSize, ringStart, storage, framesPerPixel,
                    ringSize, row, len, &min2, &max2, &mean2, &color2);
    if (!finiteF(min2) || !finiteF(max2) || !finiteF(mean2))
      continue;
    along(valuePixel(mean), valuePixel(mean2));
    along(valuePixel(max), valuePixel(max2));
    along(valuePixel(min), valuePixel(min2));
  }
}

// --------------------------------------------------------------- selection

void TracesEditor::paintTracesSelection(juce::Graphics &g)
{
  // Kept translucent because it is painted over the finished traces.
  g.setColour(selectionColor.withMultipliedAlpha(0.3f));
  double a, b;
  // The selection is held in times for a tagged track and in frame numbers for a sampled one, so
  // each takes its own conversion.
  if (timeTagged()) {
    a = vertical() ? editorGetY(selectionBegin) : editorGetX(selectionBegin);
    b = vertical() ? editorGetY(selectionEnd + 1.0) : editorGetX(selectionEnd);
  } else {
    a = framePixel(selectionBegin);
    // The end frame is included, so the edge lies at the start of the frame after it: a selection
    // from 3 to 3 covers the whole of frame 3.
    b = framePixel(selectionEnd + 1.0);
  }
  a = onScreen(a);
  b = onScreen(b);
  if (vertical())
    g.fillRect(juce::Rectangle<float>(0.0f, (float)a, (float)getWidth(), (float)(b - a)));
  else
    g.fillRect(juce::Rectangle<float>((float)juce::jmin(a, b), 0.0f, (float)std::fabs(b - a),
                                      (float)getHeight()));
}

// ----------------------------------------------------------------- ruler

double TracesEditor::majorStep(double r)
{
  // This value also stands for a range that is zero, negative or NaN, since none of the branches
  // below then applies.
  double s = 1.0;
  // Takes the largest power of ten below the range and divides it by five when it would give fewer
  // than five steps: a range of 50 has steps of 10, a range of 30 steps of 2.
  if (r > 1.0) {
    s = 1.0;
    for (int k = 0; k < 400 && s * 10.0 < r; ++k)
      s *= 10.0;
    if (r / s < 5.0)
      s /= 5.0;
  } else if (r >= 0.1) {
    s = 0.1;
  } else if (r > 0.0) {
    // Goes down by tens until the step fits into the range: 0.003 gives a step of 0.001.
    s = 0.01;
    for (int k = 0; k < 400 && r / s < 1.0; ++k)
      s *= 0.1;
  }
  // An infinite range drives the step to infinity, and a tiny one could take it to zero; both fall
  // back to 1.
  return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

// The bounds at their fewest decimals.
int TracesEditor::getWantedRangeRulerSize()
{
  return rangeRulerSizeFor(
      editorFont,
      {DrelUtilities::labelNumber(viewMin, 0, true), DrelUtilities::labelNumber(viewMax, 0, true)},
      true);
}

// Draws the value ruler. It chooses the major step, the spacing of labels, the minor divisions and
// the number of decimals from the pixels available, then draws the two end labels and the marks
// between them.
void TracesEditor::drawInfoBackground(juce::Graphics &g)
{
  // Caps the alpha of the ground at the view's opacity; a more transparent background colour is
  // kept.
  g.fillAll(backgroundColor.getFloatAlpha() > opacity ? backgroundColor.withAlpha(opacity)
                                                      : backgroundColor);
  const juce::Font font = editorFont;
  g.setFont(font);
  const int h = itrunc(font.getHeight());
  const double s = majorStep(viewRange);
  const double dp = std::fabs(valuePixel(s) - valuePixel(0.0));
  // Spreads the labels when major steps are closer than the text is high. With a height of 14 and
  // steps of 5 pixels, four steps make 20 pixels, so every fourth one is labelled.
  int factor = 1;
  if (4.0 * dp < h)
    factor = 6;
  else if (2.0 * dp < h)
    factor = 4;
  else if (dp < h)
    factor = 2;
  // Picks the finest division that leaves visible gaps: a step of 40 pixels is cut into ten, one
  // of 15 into five, one of 9 into three, and smaller ones into halves.
  int minor = 2;
  if (std::fabs(valuePixel(s / 10.0) - valuePixel(0.0)) > 2.0)
    minor = 10;
  else if (std::fabs(valuePixel(s / 5.0) - valuePixel(0.0)) > 2.0)
    minor = 5;
  else if (std::fabs(valuePixel(s / 3.0) - valuePixel(0.0)) >= 3.0)
    minor = 3;
  const int R = container != nullptr ? container->getRangeRulerSize() : 30;
  // Ticks take a fifth of the ruler's width, but at least 3 pixels: 6 for a width of 30.
  const int L = R < 15 ? 3 : R / 5;
  const double lowest = juce::jmin(defaultMin, viewMin);
  // A sample label used only for measuring how many decimals fit.
  const juce::String candidate = DrelUtilities::labelNumber(2.0 * factor * s + lowest);
  const int w0 =
      itrunc(font.getStringWidthFloat(candidate.upToFirstOccurrenceOf(".", false, false)));
  int decimals = 0, lastWidth = w0;
  // Adds decimals while the text still leaves room for the tick and a margin of 4. A further
  // decimal that makes the text no wider ends the search, and seven is the most.
  for (int k = 1; k < 8 && R > lastWidth + L + 4; ++k) {
    const int wk =
        itrunc(font.getStringWidthFloat(DrelUtilities::formatDecimalString(candidate, k, false)));
    if (wk <= lastWidth || !(R > wk + L + 4))
      break;
    decimals = k;
    lastWidth = wk;
  }
  auto text = [&](double v) { return DrelUtilities::labelNumber(v, decimals, true); };
  const int W = getWidth(), H = getHeight();
  const juce::Rectangle<int> clip = g.getClipBounds();
  auto drawLabel = [&](const juce::String &t, double pixel, bool end) {
    const juce::String shown = DrelUtilities::rulerText(font, t, (float)(R - L));
    const int sw = itrunc(font.getStringWidthFloat(shown));
    if (!vertical()) {
      // The text is set flush against the ticks with a gap of 2 pixels, and begins at 0 if it is
      // too wide for that.
      g.drawSingleLineText(shown, juce::jmax(0, R - L - sw - 2), itrunc(pixel));
    } else {
      const juce::TextLayout layout = getTextLayout(shown, font, foregroundColor, (float)(sw + 2));
      juce::Graphics::ScopedSaveState state(g);
      // A vertical view has its ruler along the horizontal edge, so the text is turned by a
      // quarter. The saved state confines the transform to this label.
      g.addTransform(juce::AffineTransform::rotation(1.5707964f)
                         .translated((float)pixel, (float)juce::jmax(0, R - L - sw - 2)));
      layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(sw + 2), (float)h));
    }
    juce::ignoreUnused(end);
  };
  auto tick = [&](double pixel, int from) {
    if (vertical())
      g.drawVerticalLine(itrunc(pixel), (float)from, (float)R);
    else
      g.drawHorizontalLine(itrunc(pixel), (float)from, (float)R);
  };
  g.setColour(foregroundColor);
  if (!vertical()) {
    // The bounds are always labelled, with the baselines moved inwards so that the text stays
    // inside the ruler.
    drawLabel(text(viewMin), H, true);
    tick(H - 1, R - L);
    drawLabel(text(viewMax), h - 2, true);
    tick(0, R - L);
    g.setColour(rulerDarkColour);
    g.drawVerticalLine(clip.getWidth() - 1, 0.0f, (float)H);
    g.setColour(rulerLightColour);
    g.drawVerticalLine(clip.getWidth(), 0.0f, (float)H);
  } else {
    drawLabel(text(viewMin), h + 1, true);
    tick(W - 1, R - L);
    drawLabel(text(viewMax), W - h / 2 + 2, true);
    tick(0, R - L);
    g.setColour(rulerDarkColour);
    g.drawHorizontalLine(clip.getHeight() - 1, 0.0f, (float)W);
    g.setColour(rulerLightColour);
    g.drawHorizontalLine(clip.getHeight(), 0.0f, (float)W);
  }
  g.setColour(foregroundColor);
  const double spacing = factor * s;
  const int size = vertical() ? W : H;
  // Draws a major tick at v, its label if there is room, and the minor ticks up to the next
  // labelled position. Values outside the view are passed over.
  auto mark = [&](double v) {
    if (v < viewMin || v > viewMax)
      return;
    const double p = valuePixel(v);
    tick(p, R - L);
    // Keeps labels clear of the two end labels: with a text height of 14 and a size of 200, only
    // positions between 21 and 179 get one.
    if (p - h / 2 > h && p + h / 2 < size - h)
      drawLabel(text(v), vertical() ? p + h / 2 : p + h / 2 - 2, false);
    const double minorStep = s / minor;
    // Covers all the steps that one label stands for. With steps of 10, a factor of 2 and five
    // divisions, the mark at 0 draws 2, 4, 6, 8, 12, 14, 16 and 18.
    for (int i = 0; i < factor; ++i)
      for (int j = 1; j < minor; ++j)
        tick(valuePixel(v + i * s + j * minorStep), R - 2);
  };
  // When the view spans zero the marks are counted outwards from it, so that zero itself is
  // marked. The second loop begins at 1 because zero is already done.
  if (viewMin < 0.0 && viewMax > 0.0) {
    for (int k = 0; k < 10000 && k * spacing < viewMax; ++k)
      mark(k * spacing);
    for (int k = 1; k < 10000 && -k * spacing > viewMin; ++k)
      mark(-k * spacing);
  } else {
    // Starts at a multiple of the step: a lowest value of 23 with steps of 10 starts at 20.
    // Counting from the lowest of the view and default minimum keeps the labelled values steady
    // while the view moves inside the default range. The limit on k bounds the loop when the
    // spacing is tiny against the range.
    const double first = std::trunc(lowest / s) * s;
    for (int k = 0; k < 10000 && first + k * spacing <= viewMax; ++k)
      mark(first + k * spacing);
  }
}
