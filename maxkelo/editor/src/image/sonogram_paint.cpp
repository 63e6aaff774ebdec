// SonogramEditor: paint layers, the frames as coloured columns, the
// selection and the bin ruler of the info background.
#include <cmath>
#include <limits>

#include "keloeditor/image/sonogram_editor.h"

namespace {
// Bin window of the value axis: [lo, hi).
void binWindow(double viewMin, double viewMax, int bins, int *lo, int *hi)
{
  *lo = viewMin <= 0.0 || viewMin >= bins ? 0 : (int)viewMin;
  *hi = viewMax <= 0.0 ? bins : (int)juce::jmin(viewMax, (double)bins);
}

// A frame index truncated toward zero within [-1, n] (0 for NaN), so that one
// more still is an int however far the domain reaches.
int frameIndex(double index, int n)
{
  const double top = n < std::numeric_limits<int>::max() ? n : n - 1.0;
  // The comparison with itself fails only for NaN. With n = 100, -3.7 gives -1, -0.4 gives 0 and
  // 250.2 gives 100; limiting before the cast keeps the conversion defined.
  return index == index ? (int)juce::jlimit(-1.0, top, index) : 0;
}
} // namespace

void SonogramEditor::resized()
{
  sizeChanged();
}

void SonogramEditor::paint(juce::Graphics &g)
{
  // While a selection is in progress a dirty background is left as it is and the existing image is
  // shown again. An invalid image is rebuilt in any case, since there would be nothing to show.
  if (!backgroundImage.isValid() || (backgroundDirty && !selecting)) {
    markStale();
    updateBackgroundOffscreens();
  }
  if (!opacityImage.isValid() || opacityDirty)
    updateOpacityOffscreen();
  paintLayers(g);
  // Equal ends mean there is no selection, and the cursor line is drawn instead. A negative cursor
  // position draws nothing.
  if (selectionStart != selectionEnd) {
    paintSonogramSelection(g);
  } else if (cursorPosition >= 0.0) {
    g.setColour(selectionColor);
    if (vertical())
      g.drawHorizontalLine((int)DrelUtilities::onScreen(editorGetY(cursorPosition)), 0.0f,
                           (float)getWidth());
    else
      g.drawVerticalLine((int)DrelUtilities::onScreen(editorGetX(cursorPosition)), 0.0f,
                         (float)getHeight());
  }
  paintFrameOrLasso(g);
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  // zoomRect holds x, y, width and height. The two fills are a band across the full width and one
  // down the full height, so the zoomed area is where they cross and looks darker.
  if (zoomRectActive) {
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    g.fillRect(0, zoomRect[1], getWidth(), zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], getHeight());
  }
}

void SonogramEditor::paintSonogramSelection(juce::Graphics &g)
{
  g.setColour(selectionColor.withAlpha(0.3f));
  if (vertical()) {
    const int a = (int)DrelUtilities::onScreen(editorGetY(selectionStart));
    // The end frame belongs to the selection, so the fill runs to the start of the frame after it:
    // 3 to 5 is filled from 3 up to 6.
    const int b = (int)DrelUtilities::onScreen(editorGetY(selectionEnd + 1));
    g.fillRect(0, a, getWidth(), b - a);
  } else {
    const int a = (int)DrelUtilities::onScreen(editorGetX(selectionStart));
    const int b = (int)DrelUtilities::onScreen(editorGetX(selectionEnd + 1));
    g.fillRect(a, 0, b - a, getHeight());
  }
}

void SonogramEditor::paintEditorBackground(juce::Graphics &g)
{
  // A stacked editor fills with a fully transparent colour, which leaves whatever lies beneath it
  // visible.
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
}

// Maps a logical frame number to its place in a ring buffer: with start 6 and storage 8, frame 3
// lies at 9 % 8 = 1. A start of 0 or less, or a missing size, means the frames are stored in plain
// order.
long SonogramEditor::storageIndex(long i, int ringStart, int ringStorage, int ringSize)
{
  if (ringStart > 0 && ringStorage > 0 && ringSize > 0)
    return (ringStart + i) % ringStorage;
  return i;
}

// Draws a track in one of three ways: as events, as frames placed by time tags, or as evenly
// indexed frames. lastPath records the outcome: 1 for frame by frame, 2 for pixel by pixel, 0 for
// events or nothing drawn.
void SonogramEditor::paintEditorForeground(juce::Graphics &g, void *o)
{
  lastPath = 0;
  _drel_guiInterfaceSono *t = sonogramInterface;
  if (isEventTrack(o)) {
    drawEventTrack(g, o);
    drawViewDomainBounds(g);
    drawDomainRulerGrid(g);
    return;
  }
  // Both early exits come before get_values, so neither of them owes a release_values.
  if (t == nullptr || t->get_values == nullptr || o == nullptr)
    return;
  int n = 0, bins = 0;
  float *values = nullptr;
  double *tags = nullptr;
  int ringStart = -1, ringStorage = 0, ringSize = 0;
  double displayOffset = 0.0;
  t->get_values(o, data, &n, &bins, &values, &tags, &ringStart, &ringStorage, &ringSize,
                &displayOffset);
  // The ring layout is kept in members because spectro_draw_monodimensional_fmat_in_range maps
  // frames itself and does not get it as arguments.
  passRingStart = ringStart;
  passRingStorage = ringStorage;
  passRingSize = ringSize;
  if (values != nullptr && n > 0 && bins > 0) {
    // Widened to long before multiplying, so a large frame count times the bin count is not
    // computed in int.
    const long total = (long)n * bins;
    auto offsetOf = [&](long i) {
      const long s = storageIndex(i, ringStart, ringStorage, ringSize);
      return s > 0 ? (long)bins * s : 0L;
    };
    const int P = vertical() ? getHeight() : getWidth();
    if (timeTaggedData && tags != nullptr) {
      auto pixelOf = [&](double time) {
        return (int)DrelUtilities::onScreen(vertical() ? editorGetY(time) : editorGetX(time));
      };
      const double t0 = vertical() ? editorGetInvY(0) : editorGetInvX(0);
      const double t1 = vertical() ? editorGetInvY(P) : editorGetInvX(P);
      const int N = t->get_length != nullptr ? t->get_length(o, data) : n;
      auto tag = [&](long i) { return tags[storageIndex(i, ringStart, ringStorage, ringSize)]; };
      // Starts one frame before the first tag at or after the near edge, since that frame still
      // covers the edge. With tags 0, 10, 20, 30 and an edge at 15, tag 20 is found and first is
      // 1.
      int first = 0;
      if (N >= 2)
        for (int i = 0; i < N - 1; ++i)
          if (tag(i) >= t0) {
            first = i > 0 ? i - 1 : 0;
            break;
          }
      int last = N - 1;
      for (int i = 0; i < N; ++i)
        if (tag(i) > t1) {
          last = i;
          break;
        }
      // get_length may report more frames than get_values delivered, so the last one drawn is held
      // to the delivered count.
      last = juce::jmin(last, n - 1);
      double sum = 0.0;
      for (int i = first; i < last; ++i) {
        // A tag smaller than its predecessor gives a column of zero width instead of one running
        // backwards, and adds nothing to the mean.
        const double a = tag(i), b = juce::jmax(a, tag(i + 1));
        spectro_draw_monodimensional_fmat(g, pixelOf(a), pixelOf(b), offsetOf(i), bins, total,
                                          values, 1.0);
        sum += b - a;
      }
      // The last frame has no following tag, so it gets the mean width of those drawn before it:
      // tags 10, 20, 30 give 20 / 2 = 10, and it spans 30 to 40. With no such widths a tenth of
      // the domain is used, or 1 without a container.
      const double mean = last > first           ? sum / (last - first)
                          : container != nullptr ? container->getDomainRange() / 10.0
                                                 : 1.0;
      if (last >= 0) {
        const int from = pixelOf(tag(last));
        int to = pixelOf(tag(last) + mean);
        if (to < from || to == 0)
          to = from + 1;
        spectro_draw_monodimensional_fmat(g, from, to, offsetOf(last), bins, total, values, 1.0);
      }
      lastPath = 1;
    } else if (P > 0) {
      const int i0 = frameIndex(editorGetInvXIndex(0), n);
      const int i1 = frameIndex(editorGetInvXIndex(P), n) + 1;
      // One frame more is taken on each side where there is one, so partly visible frames at the
      // edges are drawn. Edge indices 10 and 50 give first = 9 and last = 51.
      const int first = juce::jmax(i0, 1) - 1;
      const int last = juce::jmin(i1, n - 1);
      // The numerator is the number of frames from first to last: 51 - 10 + 2 = 43 for 9 to 51. On
      // 100 pixels that makes 0.43 frames per pixel.
      const double fpp = (double)(last - juce::jmax(i0, 1) + 2) / P;
      if (first <= last) {
        // Below ten frames per pixel each frame is drawn as its own column. From ten on, one
        // averaged column per pixel keeps the number of drawing calls tied to the width instead of
        // the frame count.
        if (fpp < 10.0) {
          for (int i = first; i <= last; ++i)
            spectro_draw_monodimensional_fmat(g, framePixel(i), framePixel(i + 1), offsetOf(i),
                                              bins, total, values, fpp);
          lastPath = 1;
        } else {
          const int p0 = juce::jmax(framePixel(first), 0), p1 = juce::jmin(framePixel(last), P);
          for (int x = p0; x <= p1; ++x) {
            const int f0 = juce::jmax(0, frameIndex(editorGetInvXIndex(x), n));
            const int f1 = juce::jmax(0, frameIndex(editorGetInvXIndex(x + 1), n));
            spectro_draw_monodimensional_fmat_in_range(g, x, f0, f1, bins, total, values, fpp);
          }
          lastPath = 2;
        }
      }
    }
  }
  // Outside the test on the values, so that get_values is paired with a release even when it
  // delivered nothing to draw.
  if (t->release_values != nullptr)
    t->release_values(o, data);
  drawViewDomainBounds(g);
  drawDomainRulerGrid(g);
}

// Draws one frame as a column between the pixels from and to. Where bins are no larger than a
// pixel they are averaged in groups, otherwise each bin becomes a rectangle. offset is the frame's
// first value and total bounds all reads.
void SonogramEditor::spectro_draw_monodimensional_fmat(juce::Graphics &g, int from, int to,
                                                       long offset, int bins, long total,
                                                       const float *values, double)
{
  int lo = 0, hi = 0;
  binWindow(viewMin, viewMax, bins, &lo, &hi);
  if (hi <= lo)
    return;
  const bool vert = vertical();
  const int V = vert ? getWidth() : getHeight();
  if (V <= 0)
    return;
  if ((double)V / (hi - lo) <= 1.0) {
    // 300 bins on 100 pixels give groups of 3. The minimum of 1 keeps the loop over b advancing.
    const int group = juce::jmax(1, (int)((double)(hi - lo) / V + 0.5));
    int b = lo;
    for (int y = V - 1; y >= 0 && b < hi && offset + b < total; --y, b += group) {
      // The group stays inside the frame, the window and the values.
      const long end = juce::jmin(juce::jmin((long)b + group, (long)hi), total - offset);
      double sum = 0.0;
      for (long k = b; k < end; ++k)
        sum += values[offset + k];
      // The divisor is at least 1: the loop condition puts b below both hi and the end of the
      // values, and a group holds at least one bin.
      g.setColour(sonogram_valuecolor(sum / (double)(end - b)));
      if (vert)
        g.drawVerticalLine(y, (float)from, (float)to);
      else
        g.drawHorizontalLine(y, (float)from, (float)to);
    }
    return;
  }
  const double e = viewRange == 0.0 ? 1.0 : viewRange;
  // b may equal hi because binWindow truncates the upper limit: a viewMax of 7.5 gives hi = 7, and
  // bin 7 is still half visible. The test against bins stops this at the end of the frame.
  for (int b = lo; offset + b < total && b <= hi && b < bins; ++b) {
    // a and z are the bin's upper and lower edges. Neighbouring bins compute their common edge
    // from the same number, so rounding leaves no gap between them. With V = 100, viewMin 0 and a
    // range of 10, bin 3 runs from 60 to 70 if onScreen leaves the values unchanged.
    const int a = V - (int)DrelUtilities::onScreen((b + 1 - viewMin) * V / e + 0.5);
    const int z = V - (int)DrelUtilities::onScreen((b - viewMin) * V / e + 0.5);
    g.setColour(sonogram_valuecolor(values[offset + b]));
    if (vert)
      g.fillRect(a, juce::jmin(from, to), z - a, std::abs(to - from));
    else
      g.fillRect(juce::jmin(from, to), a, std::abs(to - from), z - a);
  }
}

// Draws a single pixel column that stands for many frames. Each value is the mean over k frames
// counted from firstFrame, where k is framesPerPixel cut to an integer.
void SonogramEditor::spectro_draw_monodimensional_fmat_in_range(juce::Graphics &g, int x,
                                                                int firstFrame, int, int bins,
                                                                long total, const float *values,
                                                                double framesPerPixel)
{
  int lo = 0, hi = 0;
  binWindow(viewMin, viewMax, bins, &lo, &hi);
  if (hi <= lo)
    return;
  const bool vert = vertical();
  const int V = vert ? getWidth() : getHeight();
  if (V <= 0)
    return;
  const int k = (int)framesPerPixel;
  auto valueAt = [&](int b) {
    // Only the frame number goes through the ring mapping; the bin is added afterwards, since each
    // frame's bins lie together.
    auto at = [&](long frame) {
      const long s = storageIndex(frame, passRingStart, passRingStorage, passRingSize);
      return s * bins + b;
    };
    if (k < 2)
      return at(firstFrame) < total ? (double)values[at(firstFrame)] : 0.0;
    double sum = 0.0;
    for (int f = firstFrame; f < firstFrame + k; ++f) {
      // The end is tested on the logical frame number, before the ring mapping, because a wrapped
      // index is small again and would not show that the frames have run out.
      if ((long)f * bins >= total)
        break;
      sum += values[at(f)];
    }
    return sum / k;
  };
  if ((double)V / (hi - lo) <= 1.0) {
    const int group = juce::jmax(1, (int)((double)(hi - lo) / V + 0.5));
    int b = lo;
    for (int y = V - 1; y >= 0 && b < hi; --y, b += group) {
      // Within a group only the first bin is read here, unlike in the frame by frame drawing,
      // where the group is averaged.
      g.setColour(sonogram_valuecolor(valueAt(b)));
      if (vert)
        g.drawVerticalLine(y, (float)x, (float)(x + 1));
      else
        g.drawHorizontalLine(y, (float)x, (float)(x + 1));
    }
    return;
  }
  const double e = viewRange == 0.0 ? 1.0 : viewRange;
  for (int b = lo; b <= hi && b < bins; ++b) {
    const int a = V - (int)DrelUtilities::onScreen((b + 1 - viewMin) * V / e + 0.5);
    const int z = V - (int)DrelUtilities::onScreen((b - viewMin) * V / e + 0.5);
    g.setColour(sonogram_valuecolor(valueAt(b)));
    // Two pixels thick, while the caller moves on by one: the next column paints over the second
    // pixel.
    if (vert)
      g.fillRect(a, x, z - a, 2);
    else
      g.fillRect(x, a, 2, z - a);
  }
}

// Fills the background and draws the bin ruler along the value axis. The step is first chosen from
// the size of the view, then multiplied until the labels have room.
void SonogramEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  // The background is never more opaque than the container, while a more transparent colour keeps
  // its own alpha.
  if (bg.getFloatAlpha() > containerOpacity)
    bg = bg.withAlpha(containerOpacity);
  g.fillAll(bg);
  if (isEmpty())
    return;
  const double start = juce::jmin(defaultMin, viewMin);
  double e = viewRange;
  // When the view spans zero, the larger distance from zero sets the step instead of the whole
  // range.
  if (viewMin < 0.0 && viewMax > 0.0)
    e = juce::jmax(-viewMin, viewMax);
  double stepSize = 1.0;
  if (e > 0.0 && e <= 1.0) {
    stepSize = (double)0.1f;
    while (e / stepSize < 1.0)
      stepSize *= (double)0.1f;
  } else if (e > 1.0) {
    double p = 10.0;
    while (e / p > 1.0)
      p *= 10.0;
    p /= 10.0;
    // For e = 300, p ends at 100 and the ratio 3 is below 5, so the step is 20. For e = 700 the
    // ratio is 7 and the step stays 100.
    stepSize = e / p < 5.0 ? p / 5.0 : p;
    if (stepSize == 0.0)
      stepSize = 1.0;
  }
  // Bins are whole, so smaller steps are raised to 1: e = 4 gives 0.2 above and 1 here.
  stepSize = juce::jmax(stepSize, 1.0);
  const bool vert = vertical();
  const int d = (int)DrelUtilities::onScreen(std::fabs(
      vert ? editorGetX(stepSize) - editorGetX(0.0) : editorGetY(0.0) - editorGetY(stepSize)));
  const juce::Font font = editorFont;
  const int h = (int)font.getHeight();
  // d is the distance in pixels between two marks. With a font height of 14 and d = 5, the factors
  // 1 and 2 are too tight and 4 gives 20, so every fourth step gets a label. 6 is the widest
  // spacing, whether or not it suffices.
  const int f = d >= h ? 1 : 2 * d >= h ? 2 : 4 * d >= h ? 4 : 6;
  const double increment = f * stepSize;
  const int R = container != nullptr ? container->getRangeRulerSize() : 30;
  const int tick = R < 15 ? 3 : R / 5;
  g.setFont(font);
  g.setColour(foregroundColor);
  // Bounds the loop whatever the view limits are; the increment alone is at least 1 but says
  // nothing about how far viewMax lies.
  int guard = 0;
  for (double v = start; guard < 10000; v += increment, ++guard) {
    // Snaps to a multiple of the step toward zero. From a start of 25 with step 20 and factor 1, v
    // = 25 gives 20, which lies below the view and is skipped, and v = 45 gives 40.
    const double mark = std::trunc(v / stepSize) * stepSize;
    if (mark > viewMax)
      break;
    if (mark < viewMin)
      continue;
    const juce::String label = DrelUtilities::rulerText(
        font, DrelUtilities::formatDecimalString(DrelUtilities::labelNumber(mark), 0, false),
        (float)(R - tick));
    const int lw = font.getStringWidth(label);
    if (!vert) {
      const int py = (int)DrelUtilities::onScreen(editorGetY(mark));
      // Right-aligned to end 2 pixels before the tick; a label too wide for that starts at 0
      // instead.
      g.drawSingleLineText(label, juce::jmax(0, R - tick - lw - 2), (int)(py + h / 2.0 - 2));
      g.drawHorizontalLine(py, (float)(R - tick), (float)R);
    } else {
      const int px = (int)DrelUtilities::onScreen(editorGetX(mark));
      g.saveState();
      // The quarter turn makes the text run downwards and its height extend to the left, so
      // shifting by half the font height centres it on the mark. The saved state confines the turn
      // to the label, and the tick below is drawn unrotated.
      g.addTransform(juce::AffineTransform::rotation(1.5707964f)
                         .translated((float)(px + h / 2.0), (float)juce::jmax(0, R - tick - lw)));
      getTextLayout(label, font, foregroundColor, (float)(lw + 2))
          .draw(g, {0.0f, 0.0f, (float)(lw + 2), (float)(h + 2)});
      g.restoreState();
      g.drawVerticalLine(px, (float)(R - tick), (float)R);
    }
  }
}
