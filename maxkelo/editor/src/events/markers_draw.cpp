// MarkersEditor: the background and foreground passes, the colours of one
// buffer and of one marker (value colours, inactive markers), and the two
// marker shapes with their texts.
#include "events_common.h"
#include "keloeditor/events/markers_editor.h"

using namespace bpfdetail;

namespace {
// A pixel far outside the view, brought to just beyond its edge: what is
// drawn inside stays the same, and no extent overflows the renderer.
double nearView(double p, int extent)
{
  // With an extent of 300, a pixel of 5000 becomes 308 and one of -60 becomes -8.
  return juce::jlimit(-8.0, extent + 8.0, p);
}

// The share of the hue circle used for value colours: the highest value gets hue 0, red, and the
// lowest 0.78, violet. Stopping short of 1 keeps the two ends from meeting in the same red.
constexpr float hueSpan = 0.78f;
// A cue in the vector form has to be greater than this to be shown, so the number itself means
// that there is none.
constexpr double noCue = -2147483647.0;

// The vector form shows a cue of a resolved column; the list form any cue
// of 0 or more.
bool cueShown(double cue, int column, bool list)
{
  if (list)
    return cue >= 0.0;
  return cue > noCue && (column >= 0 || column == -2 || column == -3);
}
} // namespace

void MarkersEditor::paintEditorBackground(juce::Graphics &g)
{
  // Stacked views lie over one another, so their background is filled with zero alpha and the
  // views beneath remain visible.
  g.fillAll(stackedView() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
  drawViewDomainBounds(g);
  drawDomainRulerGrid(g);
}

void MarkersEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  // Shape 0 is the slight one, and every other value draws the solid one. Both have a vector and a
  // list form, which share one drawing method and differ by a flag.
  const bool list = !isVector(track);
  if (markerShape == 0)
    list ? drawSlightMarkersAsList(g, track) : drawSlightMarkersAsVector(g, track);
  else
    list ? drawSolidMarkersAsList(g, track) : drawSolidMarkersAsVector(g, track);
}

void MarkersEditor::drawSlightMarkersAsVector(juce::Graphics &g, void *track)
{
  drawSlightMarkers(g, track, false);
}

void MarkersEditor::drawSlightMarkersAsList(juce::Graphics &g, void *track)
{
  drawSlightMarkers(g, track, true);
}

void MarkersEditor::drawSolidMarkersAsVector(juce::Graphics &g, void *track)
{
  drawSolidMarkers(g, track, false);
}

void MarkersEditor::drawSolidMarkersAsList(juce::Graphics &g, void *track)
{
  drawSolidMarkers(g, track, true);
}

// The vector form draws the markers of the drawn index range; the list form
// the events from the first visible one up to the one after the last.
void MarkersEditor::forEachDrawnMarker(void *track, bool list,
                                       const std::function<void(const Marker &, bool)> &f)
{
  // Markers are handed over in index order, from first to last inclusive. The drawing methods
  // depend on that order when they compare a marker with the one before it. A marker without a
  // finite time is skipped, and selection applies to the edited object alone, not to other
  // buffers.
  if (!list) {
    int first, last;
    drawnRange(track, &first, &last);
    const int n = getSize(track);
    for (int i = first; i < n && i <= last; ++i) {
      const Marker m = getMarker(track, i);
      if (finiteF(m.time))
        f(m, track == object && selectedIndexes.contains(i));
    }
    return;
  }
  Marker m;
  void *e = getFirstVisibleEvent(track, &m);
  void *stop = getNextAfterLastVisibleEvent(track);
  // Bounds the walk, so that it ends even if the list never reaches the stop event.
  const int limit = walkLimit(track);
  for (int k = 0; e != nullptr && e != stop && k < limit; ++k) {
    if (!getEventMarker(track, e, &m))
      break;
    if (finiteF(m.time))
      f(m, track == object && selectedEvents.contains(e));
    e = nextEvent(track, e);
  }
}

void MarkersEditor::markerColours(void *, const Marker &m, juce::Colour bufferColour,
                                  juce::Colour bufferDuration, juce::Colour bufferOffset,
                                  juce::Colour *colour, juce::Colour *selected,
                                  juce::Colour *duration, juce::Colour *offset,
                                  juce::Colour *selectedOffset)
{
  // A column number of 0 or more, -2 or -3 supplies a colour value. Any other means that there is
  // none, and the buffer's own colours are used.
  const int cc = columns[p_color];
  if (!(cc >= 0 || cc == -2 || cc == -3)) {
    *colour = bufferColour;
    *selected = selectedFillColour;
    *duration = bufferDuration;
    *offset = bufferOffset;
    *selectedOffset = selectedOffsetFillColour;
  } else {
    // High values run towards red: with limits 0 and 10 and neither range set, 2.5 gives (10 -
    // 2.5) * 0.78 / 10 = 0.585. When a data range is set the value is first held inside it.
    double lo = colorValueMin, hi = colorValueMax, v = m.color;
    if (colorDataRangeSet) {
      lo = colorDataMin;
      hi = colorDataMax;
      v = juce::jlimit(lo, hi, v);
    }
    if (colorDisplayRangeSet) {
      const double d0 = colorDisplayMin, d1 = colorDisplayMax;
      v = hi != lo ? d0 + (d1 - d0) * (v - lo) / (hi - lo) : d0;
    }
    // A range of zero span maps every value to its low end.
    const double hue = hi != lo ? (hi - v) * (double)hueSpan / (hi - lo) : (double)hueSpan;
    *colour = juce::Colour::fromHSV((float)hue, 1.0f, 1.0f, 0.9f);
    *selected = colour->interpolatedWith(selectedFillColour, 0.6f).withAlpha(0.4f);
    *duration = colour->withAlpha(0.2f);
    *offset = colour->withAlpha(0.1f);
    *selectedOffset = colour->interpolatedWith(selectedFillColour, 0.6f).withAlpha(0.3f);
  }
  // Comes last so that it overrides the value colours. A marker is inactive when there is an
  // active column and its value is exactly 0.
  if (columns[p_active] >= 0 && m.active == 0.0) {
    if (inactiveColorAutomatic) {
      *colour = colour->interpolatedWith(juce::Colours::lightgrey, 0.7f).withAlpha(0.3f);
      // The derived colour is kept in the member, which therefore holds that of the last inactive
      // marker coloured this way.
      inactiveColor = *colour;
    } else {
      *colour = inactiveColor;
    }
    *selected = *selectedOffset = colour->withAlpha(0.25f);
    *duration = *offset = colour->withAlpha(0.15f);
  }
}

// When all buffers are shown, those other than the current one get fills made from their own
// colour at a fifth and a tenth of its alpha, so that the current buffer stands out.
void MarkersEditor::bufferColours(void *track, juce::Colour *colour, juce::Colour *duration,
                                  juce::Colour *offset)
{
  *colour = getColorForBuffer(foregroundColor, track);
  *duration = durationFillColour;
  *offset = offsetFillColour;
  _drel_guiInterface *t = getInterface();
  if (getAllBuffersVisible() && t->get_buffer_object != nullptr &&
      track != t->get_buffer_object(object, data, currentBufferIndex)) {
    *duration = colour->withMultipliedAlpha(0.2f);
    *offset = colour->withMultipliedAlpha(0.1f);
  }
}

void MarkersEditor::drawnRange(void *track, int *first, int *last)
{
  double lastTime;
  *last = getLastVisibleIndex(track, &lastTime);
  *first = firstDrawnIndex(track);
}

// Callers divide by the range, so a range of 0 or less is replaced by 1. Without a container the
// domain is 0 to 1.
void MarkersEditor::domain(double *range, double *min)
{
  *range = container != nullptr ? container->getDomainRange() : 1.0;
  if (*range <= 0.0)
    *range = 1.0;
  *min = container != nullptr ? container->getDomainMin() : 0.0;
}

// Starts one marker before the first visible one, so that a band reaching in from the left is
// still drawn. With times 0, 10, 20, 30 and a left edge at 15 the result is index 1. The search
// needs rising times and stops at n - 2; if it finds nothing there, drawing starts from 0.
int MarkersEditor::firstDrawnIndex(void *track)
{
  const int n = getSize(track);
  const double left = timeAt(0);
  if (n < 2 || markersInterface->get_time_by_index(track, data, 0) >= left)
    return 0;
  for (int i = 1; i <= n - 2; ++i)
    if (markersInterface->get_time_by_index(track, data, i) >= left)
      return i - 1;
  return 0;
}

// Writes up to three lines, the label and two cues, beside a marker. lastRight carries the
// furthest end of the texts drawn so far from one marker to the next, which is how a collision is
// noticed, so markers have to arrive in rising pixel order.
void MarkersEditor::drawTexts(juce::Graphics &g, const Marker &m, double x, bool selected,
                              bool solid, bool solidBoxOnly, int shift, juce::Colour markerColour,
                              juce::Colour textColour, juce::Colour selectedColour,
                              double &lastRight, int firstLineY, bool list)
{
  const bool vert = vertical();
  // In these cases an empty label still takes up a line, which moves the cues one row on.
  const bool emptyLabelCounts = solid || vert || lineThickness != 1;
  juce::String lines[3];
  int count = 0;
  if (m.label != nullptr && (m.label[0] != 0 || emptyLabelCounts))
    lines[count++] = juce::String::fromUTF8(m.label);
  const bool hasLabel = count == 1;
  if (cueShown(m.cue, columns[p_cue], list))
    lines[count++] = DrelUtilities::labelNumber(m.cue);
  if (cueShown(m.cue2, columns[p_cue2], list))
    lines[count++] = DrelUtilities::labelNumber(m.cue2);
  if (count == 0)
    return;
  g.setFont(labelFont);
  const int fh = (int)labelFont.getHeight();
  const int W = getWidth();
  int y = firstLineY;
  int widest = 0;
  // Taken before lastRight is updated below, so it compares this marker with the earlier ones and
  // not with its own text.
  const bool overlaps = x < lastRight;
  // In a vertical view the texts run down a column per line, from the right;
  // the slight vector form with thin lines starts on the edge itself.
  int tx = W - 1 - fh;
  if (!list && !solid && markerShape == 0 && lineThickness == 1)
    tx = W - 1;
  for (int k = 0; k < count; ++k) {
    int w;
    {
      // Fonts are measured under the message manager lock, since painting may run on another
      // thread. The inner block releases it as soon as the width is known.
      const juce::MessageManagerLock lock;
      w = labelFont.getStringWidth(lines[k]);
    }
    // A box hides what lies behind the text. Solid markers already have a filled shape there, so
    // for them an overlap alone doesn't call for one.
    const bool box = solidBoxOnly ? selected : (selected || overlaps);
    if (box) {
      juce::Colour c = backgroundColor.withAlpha(1.0f);
      // A selected text that overlaps another gets an opaque box; without an overlap the selected
      // colour may stay translucent.
      if (selected)
        c = overlaps ? selectionColor.withAlpha(1.0f) : selectedColour;
      g.setColour(c);
      if (vert)
        g.fillRect(tx - fh, itrunc(x + 1 + shift), fh, w + 4);
      else
        g.fillRect(itrunc(x + 1 + shift), y, w + 4, fh);
      // Clears what is left of an earlier, longer text beyond this label. With x = 50, w = 20, no
      // shift and lastRight = 100, the strip from 75 to 100 is wiped.
      if (k == 0 && hasLabel && x + w + 5 < lastRight) {
        g.setColour(backgroundColor.withAlpha(1.0f));
        const int from = itrunc(x + w + 5 + shift), to = itrunc(lastRight);
        if (vert)
          g.fillRect(tx - fh, from, fh, to - from);
        else
          g.fillRect(from, y, to - from, fh);
      }
      // The box changed the current colour, and drawText below uses the current colour.
      g.setColour(markerColour);
    }
    if (vert) {
      // The quarter turn applies to this line alone, as the state is restored when the block ends.
      // After the turn the text runs downwards and its height extends left from tx, which is why
      // the box starts at tx - fh.
      juce::Graphics::ScopedSaveState state(g);
      juce::TextLayout layout = getTextLayout(lines[k], labelFont, textColour, (float)(w + 2));
      g.addTransform(juce::AffineTransform::rotation(1.5707964f)
                         .translated((float)tx, (float)(itrunc(x) + shift + 2)));
      layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(w + 2), (float)fh));
      tx -= fh;
    } else {
      // The justification 33 is left aligned and vertically centred.
      g.drawText(lines[k], itrunc(x + 2 + shift), y, w + 2, fh, juce::Justification(33), true);
      y += fh;
    }
    widest = std::max(widest, w + 2);
  }
  // lastRight can only grow, so a long early text still counts after several shorter ones.
  if (x + widest + shift > lastRight)
    lastRight = itrunc(x + widest + shift);
}

void MarkersEditor::drawSlightMarkers(juce::Graphics &g, void *track, bool list)
{
  const int n = getSize(track);
  if (n < 1)
    return;
  const bool vert = vertical();
  const int W = getWidth(), H = getHeight();
  juce::Colour bufferColour, bufferDuration, bufferOffset;
  bufferColours(track, &bufferColour, &bufferDuration, &bufferOffset);
  g.setColour(bufferColour);
  const int th = lineThickness;
  const int h = (th - 1) / 2;
  const int shift = th != 1 ? h : 0;
  const bool zooming = container != nullptr && container->isZooming();
  double range, dmin;
  domain(&range, &dmin);
  const int extent = vert ? H : W;
  const int across = vert ? W : H;
  double lastRight = 0.0;
  int previous = -1;
  const float dashes[2] = {2.0f, 2.0f};
  forEachDrawnMarker(track, list, [&](const Marker &m, bool selected) {
    // The list form draws every event in the buffer's colours.
    juce::Colour colour = bufferColour, sel = selectedFillColour, dur = bufferDuration,
                 off = bufferOffset, selOff = selectedOffsetFillColour;
    if (!list)
      markerColours(track, m, bufferColour, bufferDuration, bufferOffset, &colour, &sel, &dur, &off,
                    &selOff);
    const double x = pixelOf(m.time);
    const int xi = itrunc(x);
    // Clipped to the view: a far or endless band overflows no extent.
    auto band = [&](int from, int length, juce::Colour c) {
      // The sum is made in 64 bits because from plus length could overflow an int. With an extent
      // of 300, a start of 250 and a length of 2000000000, the band runs from 250 to 301.
      const long long lo = juce::jlimit(-1LL, extent + 1LL, (long long)from);
      const long long hi = juce::jlimit(-1LL, extent + 1LL, (long long)from + length);
      g.setColour(c);
      if (vert)
        g.fillRect(0, (int)lo, across, (int)(hi - lo));
      else
        g.fillRect((int)lo, 0, (int)(hi - lo), across);
    };
    // Duration region. The vector form draws one of a duration column or
    // "time", where a zero duration spans a tenth of the domain; the list
    // form draws every positive duration, whatever its column.
    const int dc = columns[p_duration];
    double duration = m.duration;
    bool region = m.duration > 0.0 && (list || dc >= 0 || dc == -2);
    if (!list && !(m.duration > 0.0) && dc == -2) {
      duration = range / 10.0;
      region = true;
    }
    if (region)
      band(xi, itrunc(pixelOf(m.time + duration) - x), selected ? sel : dur);
    // Offset region: of an offset column in the vector form, of any offset
    // in the list form.
    const double farOffset = pixelOf(m.time + m.offset);
    // The far pixel must be finite before it is limited and truncated to an integer. An offset may
    // be negative, so the band starts at the smaller pixel and takes the absolute distance as its
    // length.
    if (m.offset != 0.0 && (list || columns[p_offset] >= 0) && finiteF(farOffset)) {
      const double xo = nearView(farOffset, extent);
      band(itrunc(std::min(x, xo)), itrunc(std::fabs(xo - x)), selected ? selOff : off);
      g.setColour(colour);
      const juce::Line<float> l = vert ? juce::Line<float>(0.0f, (float)xo, (float)W, (float)xo)
                                       : juce::Line<float>((float)xo, 0.0f, (float)xo, (float)H);
      g.drawDashedLine(l, dashes, 2, 1.0f);
    }
    g.setColour(colour);
    if (zooming && !list) {
      // During a zoom the position keeps its fraction, so lines glide instead of jumping from
      // pixel to pixel. Time 25 in a domain of 0 to 100 over 300 pixels lies at 75.5.
      const float xz = (float)((m.time - dmin) * extent / range + 0.5);
      if (vert)
        g.drawLine(0.0f, xz, (float)W, xz, (float)th);
      else
        g.drawLine(xz, 0.0f, xz, (float)H, (float)th);
    } else if (list || xi != previous) {
      if (th == 1) {
        if (vert)
          g.drawHorizontalLine(xi, 0.0f, (float)W);
        else
          g.drawVerticalLine(xi, 0.0f, (float)H);
      } else if (vert) {
        g.drawLine(0.0f, (float)x, (float)W, (float)x, (float)th);
      } else {
        g.drawLine((float)x, 0.0f, (float)x, (float)H, (float)th);
      }
    }
    previous = xi;
    if (selected) {
      g.setColour(sel);
      // The highlight reaches past both sides of the line. A thickness of 1 gives 3 pixels from x
      // - 1; a thickness of 5 gives 8 pixels from x - 4.
      const float a = th == 1 ? (float)(x - 1) : (float)(x - h - 2);
      const float len = th == 1 ? 3.0f : (float)(th + 3);
      if (vert)
        g.fillRoundedRectangle(0.0f, a, (float)W, len, 2.0f);
      else
        g.fillRoundedRectangle(a, 0.0f, len, (float)H, 2.0f);
      g.setColour(colour);
    }
    // Drawn last, so the texts lie over the marker's line and highlight.
    drawTexts(g, m, x, selected, false, false, shift, colour, bufferColour, sel, lastRight, 1,
              list);
  });
}

void MarkersEditor::drawSolidMarkers(juce::Graphics &g, void *track, bool list)
{
  const int n = getSize(track);
  if (n < 1)
    return;
  const bool vert = vertical();
  const int W = getWidth(), H = getHeight();
  juce::Colour bufferColour, bufferDuration, bufferOffset;
  bufferColours(track, &bufferColour, &bufferDuration, &bufferOffset);
  g.setColour(bufferColour);
  double range, dmin;
  domain(&range, &dmin);
  const int extent = vert ? H : W;
  const int across = vert ? W : H;
  // The box leaves 4 pixels free at both ends, so 40 pixels give 32. Below 9 pixels no room would
  // remain, and the size is held at 1.
  const float box = across < 9 ? 1.0f : (float)(across - 8);
  double lastRight = 0.0;
  const float dashes[2] = {2.0f, 2.0f};
  forEachDrawnMarker(track, list, [&](const Marker &m, bool selected) {
    // The list form draws every event in the buffer's colours.
    juce::Colour colour = bufferColour, sel = selectedFillColour, dur = bufferDuration,
                 off = bufferOffset, selOff = selectedOffsetFillColour;
    if (!list)
      markerColours(track, m, bufferColour, bufferDuration, bufferOffset, &colour, &sel, &dur, &off,
                    &selOff);
    const double x = pixelOf(m.time);
    // Non-finite durations and offsets draw as none.
    double xe = m.duration > 0.0 ? pixelOf(m.time + m.duration) : x;
    double xo = m.offset != 0.0 ? pixelOf(m.time + m.offset) : x;
    if (!finiteF(xe))
      xe = x;
    if (!finiteF(xo))
      xo = x;
    // The limit follows the finite checks and is applied to both ends, so that the extent computed
    // from them stays small.
    xe = nearView(xe, extent);
    xo = nearView(xo, extent);
    // The box covers the time, the duration and the offset together. With x = 100 and xe = 140, an
    // offset at 80 gives 80 to 140, and one at 170 gives 100 to 170. A marker with neither gets an
    // extent of 1 so that it can still be seen.
    const double left = std::min(xo, x), right = std::max(xe, xo);
    double ext = right - left;
    if (ext == 0.0)
      ext = 1.0;
    const juce::Rectangle<float> r =
        vert ? juce::Rectangle<float>(4.0f, (float)left, box, (float)ext)
             : juce::Rectangle<float>((float)left, 4.0f, (float)ext, box);
    g.setColour(selected ? sel : dur);
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(colour);
    g.drawRoundedRectangle(r, 2.0f, 1.0f);
    const float a = 4.0f, b = (float)(across - 4);
    // An offset after the time is marked by a dashed line at the offset. With an offset before it
    // the box begins at the offset, so a solid line shows where the marker's own time lies.
    if (xo > x) {
      g.drawDashedLine(vert ? juce::Line<float>(a, (float)xo, b, (float)xo)
                            : juce::Line<float>((float)xo, a, (float)xo, b),
                       dashes, 2, 1.0f);
    } else if (m.offset != 0.0 && xo < x) {
      const float xz = (float)((m.time - dmin) * extent / range + 0.5);
      g.drawLine(vert ? juce::Line<float>(a, xz, b, xz) : juce::Line<float>(xz, a, xz, b), 1.0f);
    }
    // Unselected boxes are their texts' background.
    drawTexts(g, m, x, selected && ext <= 1.0, true, true, 0, colour, bufferColour, sel, lastRight,
              5, list);
  });
}
