// ScoreEditor: paint layers, the cached staves and piano-roll backgrounds,
// the pitch ruler (staves with clefs, or a keyboard), the events with their
// accidentals, the move and stretch feedback, and the shared clef and
// accidental images with their recolouring.
#include <map>
#include <string>

#include "events_common.h"
#include "keloeditor/base/editor_images.h"
#include "keloeditor/events/score_editor.h"
#include "score_resources.h"

using namespace bpfdetail;

namespace {
// Name, encoded bytes and byte count of one embedded image. The pointers refer to data compiled
// into the program, so nothing here owns or frees them.
struct Resource {
  const char *name;
  const unsigned char *bytes;
  int size;
};
// The names double as the keys of the held map and must match the literals passed to scoreImage.
// The _v images are drawn when time runs across the view and the _h images when it runs down, so
// the suffix is the reverse of what vertical() suggests.
const Resource resources[8] = {
    {"violin_v", DrelEditorData::violin_v_png, DrelEditorData::violin_v_pngSize},
    {"violin_h", DrelEditorData::violin_h_png, DrelEditorData::violin_h_pngSize},
    {"bass_v", DrelEditorData::bass_v_png, DrelEditorData::bass_v_pngSize},
    {"bass_h", DrelEditorData::bass_h_png, DrelEditorData::bass_h_pngSize},
    {"diesis_v", DrelEditorData::diesis_v_png, DrelEditorData::diesis_v_pngSize},
    {"diesis_h", DrelEditorData::diesis_h_png, DrelEditorData::diesis_h_pngSize},
    {"bemol_v", DrelEditorData::bemol_v_png, DrelEditorData::bemol_v_pngSize},
    {"bemol_h", DrelEditorData::bemol_h_png, DrelEditorData::bemol_h_pngSize}};

// The decoded images are held here for the life of the process, so that
// JUCE's cache never drops one and decodes it again without its colour;
// every score editor shares (and recolours) the same pixels.
std::map<std::string, juce::Image> &heldImages()
{
  // Built on the first call rather than at program start, so no image is held before JUCE is in
  // use.
  static std::map<std::string, juce::Image> held;
  return held;
}

// Tells whether the view lies over others, in which case its background has to be transparent. The
// mixed layouts count only for the group named "superposed", and without a container the view is
// treated as standing alone.
bool stackedLayout(DrelContainer *c, const juce::String &group)
{
  if (c == nullptr)
    return false;
  return c->isLayoutSuperposed() || c->isLayoutEditorForBuffers() ||
         ((c->isLayoutMixedJuxtaposed() || c->isLayoutMixedSuperposed()) && group == "superposed");
}
} // namespace

// Decodes an image on first request and returns the held one afterwards. A juce::Image is a
// handle, so the copy returned shares its pixels with the map, and writing to it changes what
// later callers draw. An unknown name gives an invalid image, which callers test with isValid
// before drawing.
juce::Image scoreImage(const char *name)
{
  auto &held = heldImages();
  auto it = held.find(name);
  if (it != held.end())
    return it->second;
  for (const Resource &r : resources)
    if (std::string(r.name) == name) {
      juce::Image img = juce::ImageCache::getFromMemory(r.bytes, r.size);
      held[name] = img;
      return img;
    }
  return {};
}

// Recolours in place. The old colour is not consulted: each pixel that is not fully transparent
// takes the red, green and blue of c and keeps its own alpha, so a smoothed edge pixel of alpha
// 128 stays at 128. The alpha of c itself has no effect.
void ScoreEditor::replaceImageColor(juce::Image &image, juce::Colour, juce::Colour c)
{
  if (!image.isValid())
    return;
  juce::Image::BitmapData bits(image, juce::Image::BitmapData::readWrite);
  for (int y = 0; y < bits.height; ++y)
    for (int x = 0; x < bits.width; ++x) {
      const juce::Colour p = bits.getPixelColour(x, y);
      if (p.getAlpha() != 0)
        bits.setPixelColour(x, y, c.withAlpha(p.getAlpha()));
    }
}

void ScoreEditor::updateImageColors(juce::Colour oldColour, juce::Colour newColour)
{
  for (const Resource &r : resources) {
    // This is a local handle to shared pixels, so nothing has to be stored back. The call also
    // decodes images that have not been drawn yet, which means they already carry the new colour
    // when first used.
    juce::Image img = scoreImage(r.name);
    replaceImageColor(img, oldColour, newColour);
  }
}

void ScoreEditor::loadScoreFont()
{
  // The false argument makes the stream read the embedded bytes where they are, without a copy.
  // The typeface is loaded in its constructor, so the stream may end with this method.
  juce::MemoryInputStream in(DrelEditorData::scoreTypefaceData,
                             (size_t)DrelEditorData::scoreTypefaceDataSize, false);
  juce::Typeface::Ptr face(new juce::CustomTypeface(in));
  scoreFont = juce::Font(face);
  scoreFont.setHeight(45.0f);
}

void ScoreEditor::paint(juce::Graphics &g)
{
  // During a selection or move, a dirty but valid image is drawn as it stands, which keeps each
  // drag step cheap. The flag is not cleared here on that path, so a later paint can rebuild. An
  // invalid image is rebuilt even in the middle of a gesture.
  if (!backgroundImage.isValid() || (backgroundDirty && !selecting && !movingSelection))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty) {
    updateOpacityOffscreen();
    opacityDirty = false;
  }
  // In a stacked layout without progressive opacity only the foremost view draws its opacity
  // layer. Otherwise the layers of the views on top would cover those beneath.
  const bool stacked = stackedLayout(container, mixedLayoutGroup);
  const bool fore = isForemostView();
  if (!(stacked && container != nullptr && !container->getOpacityProgressive() && !fore))
    g.drawImageAt(opacityImage, 0, 0);
  g.drawImageAt(backgroundImage, 0, 0);
  const int W = getWidth(), H = getHeight();
  if (fore && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(0, 0, W, H, 2);
  }
  g.setColour(selectionColor);
  if (selecting) {
    // setOpacity alters the colour currently set, so it has to come after setColour; a setColour
    // placed between this and the fill would undo the transparency.
    g.setOpacity(0.3f);
    g.fillRect(selectionRect);
  } else if (movingSelection) {
    g.setColour(backgroundColor.contrasting(0.15f));
    _drel_guiInterface *t = getInterface();
    // The feedback methods read events from object, so the retain and release pair must enclose
    // them. A return added between the two would leave the retain unmatched.
    retain(t, object, data);
    if (durationChangeMode)
      scoreDrawSelectedDurationChange(g);
    else
      scoreDrawSelection(g);
    release(t, object, data);
  } else if (lassoActive) {
    g.setOpacity(0.3f);
    g.fillPath(lassoPath);
    g.setOpacity(1.0f);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  if (zoomRectActive) {
    // The zoom rectangle is held as x, y, width, height and shown as two crossing bands. Where
    // they overlap the grey is applied twice, giving about 0.36 coverage instead of 0.2, which
    // marks the chosen area.
    g.setColour(juce::Colours::grey.withAlpha(0.2f));
    g.fillRect(0, zoomRect[1], W, zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], H);
  }
}

void ScoreEditor::resized()
{
  // Only marks the cached layers as stale; the next paint rebuilds them. An empty size is ignored,
  // and with no background image yet there is nothing to mark, since paint builds an invalid one
  // anyway.
  if (getWidth() > 0 && getHeight() > 0 && backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    backgroundDirty = true;
    opacityDirty = true;
  }
  setPlaceholder(viewVisible);
}

// Renders one background into the given image, which is reallocated only when its size no longer
// fits, then refreshes the ruler so that both follow the same view. With an empty component
// neither is touched.
void ScoreEditor::createAndDrawBackgroundImage(juce::Image &image, bool staves)
{
  const int W = getWidth(), H = getHeight();
  if (W <= 0 || H <= 0)
    return;
  if (!DrelUtilities::hasBoundedSize(image, W, H))
    image = DrelUtilities::boundedImage(W, H);
  {
    juce::Graphics g(image);
    const bool stacked = stackedLayout(container, mixedLayoutGroup);
    // A reused image still holds the previous drawing, so it is cleared first. In a stacked layout
    // it is cleared to zero alpha, so the views beneath show through.
    image.clear(image.getBounds(), stacked ? backgroundColor.withAlpha(0.0f) : backgroundColor);
    if (staves)
      drawStavesBackground(g, false);
    else
      drawPianorollBackground(g);
  }
  createAndDrawRangeRulerBackground();
}

// Redraws the cached image on each call without looking at the dirty flags; deciding when a redraw
// is due is left to the caller.
void ScoreEditor::paintEditorBackground(juce::Graphics &g)
{
  if (shape == shape_staves) {
    createAndDrawBackgroundImage(stavesBackground, true);
    if (stavesBackground.isValid())
      g.drawImageAt(stavesBackground, 0, 0);
  } else {
    createAndDrawBackgroundImage(pianorollBackground, false);
    if (pianorollBackground.isValid())
      g.drawImageAt(pianorollBackground, 0, 0);
  }
}

void ScoreEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  drawScoreAsVector(g, track);
}

// Draws the four light lines n - 1 to n + 2. The outer two coincide with the edge lines of the
// neighbouring black staves: for n = 5 the lines are 4 to 7, where 4 tops the staff at 0 and 7
// starts the staff at 7.
void ScoreEditor::drawGrayStaff(juce::Graphics &g, int n, int from, int to, int, bool bars,
                                double gap)
{
  const bool vert = vertical();
  auto line = [&](double k) {
    const float p = (float)staffLine(k);
    if (vert)
      g.drawVerticalLine(itrunc(p), (float)from, (float)to);
    else
      g.drawHorizontalLine(itrunc(p), (float)from, (float)to);
  };
  g.setColour(lightStaveColor);
  for (int k = n - 1; k <= n + 2; ++k)
    line(k);
  if (bars) {
    // Pixel positions may grow or shrink with the line index depending on the layout, hence the
    // min and max when drawing the bars.
    const float a = (float)staffLine(n - 1), b = (float)staffLine(n + 2);
    auto bar = [&](int at, juce::Colour c) {
      g.setColour(c);
      if (vert)
        g.drawHorizontalLine(at, std::min(a, b), std::max(a, b));
      else
        g.drawVerticalLine(at, std::min(a, b), std::max(a, b));
    };
    bar(from, staveColor);
    bar(from + 27, lightStaveColor);
  }
  juce::ignoreUnused(gap);
}

// Draws the five dark lines n to n + 4 and, for the ruler, a clef aligned to the end of the ruler
// and two bars across the staff.
void ScoreEditor::drawBlackStaff(juce::Graphics &g, int n, int from, int to, int, double gap,
                                 bool bass, bool clefAndBars)
{
  const bool vert = vertical();
  g.setColour(staveColor);
  for (int k = n; k <= n + 4; ++k) {
    const int p = itrunc(staffLine(k));
    if (vert)
      g.drawVerticalLine(p, (float)from, (float)to);
    else
      g.drawHorizontalLine(p, (float)from, (float)to);
  }
  if (!clefAndBars)
    return;
  const int rr = container != nullptr ? container->getRangeRulerSize() : to;
  // The clef is three gaps wide but never wider than the ruler, so a large zoom cannot push it
  // past the ruler's start.
  const double c = std::min(3.0 * gap, (double)rr);
  const double top = staffLine(n + 4);
  juce::Rectangle<float> area;
  juce::Image img;
  if (!vert) {
    img = scoreImage(bass ? "bass_v" : "violin_v");
    // Offsets are measured from the top line and scale with the gap. With a gap of 10 the violin
    // clef starts 13 pixels above the top line and is 70 tall, so it reaches 17 below the bottom
    // line, 40 pixels down. The bass clef starts on the top line and is 35 tall.
    area = bass ? juce::Rectangle<float>((float)(to - c), (float)top, (float)c, (float)(3.5 * gap))
                : juce::Rectangle<float>((float)(to - c), (float)(top - 1.3 * gap), (float)c,
                                         (float)(7.0 * gap));
  } else {
    img = scoreImage(bass ? "bass_h" : "violin_h");
    const double line0 = staffLine(n);
    area = bass ? juce::Rectangle<float>((float)(line0 + gap), (float)(to - 2.0 * gap - 2.0),
                                         (float)(3.5 * gap), (float)c)
                : juce::Rectangle<float>((float)(line0 - 1.3 * gap), (float)(to - 2.0 * gap - 2.0),
                                         (float)(7.0 * gap), (float)c);
  }
  // The rectangle alone sets the proportions, as stretchToFit ignores those of the image. JUCE
  // also applies the alpha of the current colour, here staveColor, to the image.
  if (img.isValid())
    g.drawImage(img, area, juce::RectanglePlacement::stretchToFit);
  const float a = (float)staffLine(n), b = (float)staffLine(n + 4);
  auto bar = [&](int at, juce::Colour col) {
    g.setColour(col);
    if (vert)
      g.drawHorizontalLine(at, std::min(a, b), std::max(a, b));
    else
      g.drawVerticalLine(at, std::min(a, b), std::max(a, b));
  };
  bar(from, staveColor);
  bar(from + 27, lightStaveColor);
}

// Serves both the view and the ruler. With info false it draws the grid and lines across the whole
// view; with info true it draws the short ruler staves with clefs and bars over whatever fill is
// already there.
void ScoreEditor::drawStavesBackground(juce::Graphics &g, bool info)
{
  if (!info) {
    g.fillAll(backgroundColor.withAlpha(0.0f));
    drawDomainRulerGrid(g);
  }
  const double gap = staffGap();
  const int T = itrunc(getMinPitchTransp());
  const int vmin = itrunc(viewMin), vmax = itrunc(viewMax);
  const bool vert = vertical();
  const int from = info ? 7 : 0;
  const int to = info ? (container != nullptr ? container->getRangeRulerSize() : 0)
                      : (vert ? getHeight() : getWidth());
  const bool bars = info;
  if (vmin <= 18 && vmax > 9)
    drawGrayStaff(g, 5, from, to, T, bars, gap);
  if (vmin <= 9)
    drawBlackStaff(g, 0, from, to, T, gap, true, bars);
  if (vmin <= 42 && vmax > 33)
    drawGrayStaff(g, 12, from, to, T, bars, gap);
  if (vmin <= 33 && vmax > 18)
    drawBlackStaff(g, 7, from, to, T, gap, true, bars);
  if (vmin <= 62 && vmax > 57) {
    g.setColour(lightStaveColor);
    const int p = itrunc(staffLine(19));
    const int end = info ? (vert ? getHeight() : getWidth()) : to;
    if (vert)
      g.drawVerticalLine(p, (float)from, (float)end);
    else
      g.drawHorizontalLine(p, (float)from, (float)end);
  }
  if (vmin <= 57 && vmax > 42)
    drawBlackStaff(g, 14, from, to, T, gap, true, bars);
  if (vmin <= 86 && vmax > 78)
    drawGrayStaff(g, 25, from, to, T, bars, gap);
  if (vmin <= 78 && vmax > 62)
    drawBlackStaff(g, 20, from, to, T, gap, false, bars);
  if (vmin <= 110 && vmax > 102)
    drawGrayStaff(g, 32, from, to, T, bars, gap);
  if (vmin <= 102 && vmax > 86)
    drawBlackStaff(g, 27, from, to, T, gap, false, bars);
  // The topmost staff has no upper limit, just as the lowest one has no lower limit, so views at
  // the extremes still get a staff.
  if (vmax > 110)
    drawBlackStaff(g, 34, from, to, T, gap, false, bars);
}

void ScoreEditor::drawPianorollBackground(juce::Graphics &g)
{
  g.fillAll(backgroundColor.withAlpha(0.0f));
  drawDomainRulerGrid(g);
  const bool vert = vertical();
  const int W = getWidth(), H = getHeight();
  // The 128 pitches at most, so that a view of any bounds draws a bounded
  // number of lines.
  const int lo = juce::jlimit(0, 127, itrunc(viewMin)), hi = juce::jlimit(0, 127, itrunc(viewMax));
  auto line = [&](double p) {
    if (vert)
      g.drawVerticalLine(itrunc(p), 0.0f, (float)H);
    else
      g.drawHorizontalLine(itrunc(p), 0.0f, (float)W);
  };
  const int octave = (int)std::floor(lo / 12.0);
  // Light lines fall every three pitches and dark ones on multiples of 12. With lo = 48 and hi =
  // 72 the light lines start at 51, 54, 57 and 60, and the later dark pass covers 60 and 72.
  const int q = std::max(12 * octave + 3, lo);
  g.setColour(lightStaveColor);
  // When time runs across, the light lines are left out once three pitches span 2 pixels or less,
  // where they would merge into a solid fill.
  if (vert || std::fabs(pitchPixel(q) - pitchPixel(q + 3)) > 2.0)
    for (int p = q; p <= hi; p += 3)
      line(pitchPixel(p));
  g.setColour(staveColor);
  // The edge lines are shifted outward by a few pixels so that they frame the lowest and highest
  // pitch instead of crossing them.
  line(pitchPixel(lo) + (vert ? -1.0 : 2.0));
  const int top = std::max(octave, (int)std::floor(hi / 12.0));
  for (int k = octave + 1; k <= top; ++k)
    line(pitchPixel(12 * k));
  line(pitchPixel(hi) + (vert ? 3.0 : -3.0));
}

void ScoreEditor::drawPianorollInfoBackground(juce::Graphics &g)
{
  const bool vert = vertical();
  const int H = getHeight();
  // The 128 pitches at most, as for the background.
  const int lo = juce::jlimit(0, 127, itrunc(viewMin)), hi = juce::jlimit(0, 127, itrunc(viewMax));
  // Adding 12 before the second remainder keeps the result in 0 to 11 even for a negative pitch,
  // as C++ remainders take the sign of the left operand.
  auto black = [](int p) {
    const int c = ((p % 12) + 12) % 12;
    return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
  };
  if (!vert) {
    // Height of one key: 240 pixels between pitches 60 and 72 give 20 each. A single visible pitch
    // or a non-finite scale falls back to 1 pixel, so the rectangles keep a usable height.
    double k = hi > lo ? std::fabs(pitchPixel(lo) - pitchPixel(hi)) / (hi - lo) : 0.0;
    if (!(k > 0.0) || !std::isfinite(k))
      k = 1.0;
    for (int p = hi; p >= lo; --p) {
      const bool b = black(p);
      g.setColour(b ? staveColor : backgroundColor);
      // Each key is centred on its pitch position. White keys cover x from 11 to 35 and black ones
      // stop at 27, which leaves column 10 and the last white column, 34, for the frame.
      g.fillRect(juce::Rectangle<float>(11.0f, (float)(pitchPixel(p) - k / 2), b ? 16.0f : 24.0f,
                                        (float)k));
    }
    g.setColour(staveColor);
    // The frame is clamped to the component so that its top and bottom lines stay visible when the
    // outer keys reach past the edge.
    const float y0 = (float)std::max(pitchPixel(hi) - 3.0, 0.0);
    const float y1 = (float)std::min(pitchPixel(lo) + 2.0, (double)(H - 1));
    g.drawHorizontalLine((int)y0, 11.0f, 35.0f);
    g.drawHorizontalLine((int)y1, 11.0f, 35.0f);
    g.drawVerticalLine(34, y0, y1);
    g.drawVerticalLine(10, y0, y1);
  } else {
    for (int p = hi; p >= lo; --p) {
      const bool b = black(p);
      g.setColour(b ? staveColor : backgroundColor);
      g.fillRect(juce::Rectangle<float>((float)pitchPixel(p), 11.0f, 3.0f, b ? 16.0f : 24.0f));
    }
    g.setColour(staveColor);
    const float x0 = (float)(pitchPixel(hi) + 3.0), x1 = (float)(pitchPixel(lo) - 1.0);
    g.drawVerticalLine((int)x0, 11.0f, 35.0f);
    g.drawVerticalLine((int)x1, 11.0f, 35.0f);
    g.drawHorizontalLine(34, std::min(x0, x1), std::max(x0, x1));
    g.drawHorizontalLine(10, std::min(x0, x1), std::max(x0, x1));
  }
}

void ScoreEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  // The opacity acts as a ceiling: an opaque background with opacity 0.5 is filled at 0.5, while
  // one that is already fainter keeps its own alpha.
  if (bg.getFloatAlpha() > opacity)
    bg = bg.withAlpha(opacity);
  g.fillAll(bg);
  if (shape == shape_staves)
    drawStavesBackground(g, true);
  else
    drawPianorollInfoBackground(g);
}

// Finds the index range to draw by a linear scan that stops at the first event past each edge, so
// events must be in time order. An empty track gives first = 0 and last = -1, which the caller
// reads as nothing to draw.
void ScoreEditor::visibleSpan(void *track, int *first, int *last)
{
  const int n = getSize(track);
  *first = 0;
  *last = n - 1;
  if (n < 1)
    return;
  const double edge = (float)timeAt(0.0);
  if (n >= 2 && getEvent(track, 0).time < edge) {
    // Keeps the last event that starts before the left edge, since its duration may carry it into
    // view. With events at 0, 1, 2, 3, 4, 5 and an edge at 1.5, first becomes 1. If all of them
    // start before the edge, the span goes back to 0.
    int f = -1;
    for (int i = 0; i < n; ++i) {
      if (getEvent(track, i).time < edge)
        f = i;
      else
        break;
    }
    *first = f == n - 1 ? 0 : std::max(f, 0);
  }
  const double far = timeAt(timeExtentPixels());
  // The range ends one event after the first that starts beyond the right edge. With the same six
  // events and far = 3.2, that event is index 4 and last becomes 5.
  int l = n - 1;
  for (int i = *first; i < n; ++i)
    if (getEvent(track, i).time > far) {
      l = i;
      break;
    }
  *last = l < n - 1 ? l + 1 : l;
}

void ScoreEditor::drawScoreAsVector(juce::Graphics &g, void *track)
{
  int first, last;
  visibleSpan(track, &first, &last);
  if (last < first || getSize(track) < 1)
    return;
  scoreFont.setHeight(42.0f);
  g.setFont(scoreFont);
  const bool vert = vertical();
  const bool staves = shape == shape_staves;
  const juce::Image sharp = staves ? scoreImage(vert ? "diesis_h" : "diesis_v") : juce::Image();
  const juce::Image flat = staves ? scoreImage(vert ? "bemol_h" : "bemol_v") : juce::Image();
  for (int i = first; i <= last; ++i) {
    const Event e = getEvent(track, i);
    // Written as a negated range test so that a NaN pitch, which fails both comparisons, is
    // skipped as well.
    if (!(e.pitch >= viewMin && e.pitch <= viewMax))
      continue;
    // Only events of the view's own object pass their index for colouring; other tracks pass -1,
    // because the index would mean nothing there.
    g.setColour(scoreGetEventColor(track == object ? i : -1, e.value));
    const double a = timePixel(e.time), b = timePixel(e.time + e.duration);
    const double p = pitchPixel(e.pitch);
    // Non-finite times or durations draw as nothing.
    if (!finiteF(a) || !finiteF(b))
      continue;
    if (vert)
      g.fillRect(juce::Rectangle<float>((float)(p - 1), (float)a, 3.0f, (float)(b - a)));
    else
      g.fillRect(juce::Rectangle<float>((float)a, (float)(p - 1), (float)(b - a), 3.0f));
    if (!staves)
      continue;
    // The pitch is truncated to its class: 61 gives 1 and a sharp, 63 gives 3 and a flat, 60 gives
    // 0 and no sign. A negative pitch can give a negative remainder and gets no accidental.
    const int c = itrunc(e.pitch) % 12;
    if (c < 0)
      continue;
    const bool isSharp = c == 1 || c == 6 || c == 8, isFlat = c == 3 || c == 10;
    if (!isSharp && !isFlat)
      continue;
    const juce::Image &img = isSharp ? sharp : flat;
    if (!img.isValid())
      continue;
    if (vert)
      g.drawImageAt(img, itrunc(p - (isSharp ? 6 : 3)), itrunc(a - 8));
    else
      g.drawImageAt(img, itrunc(a - 8), itrunc(p - (isSharp ? 6 : 9)));
  }
}

// Outlines the selected events at their dragged place. The drag offset is added to both ends, so
// the length stays the same, and the 5 pixel outline surrounds the 3 pixel bar of the event.
void ScoreEditor::scoreDrawSelection(juce::Graphics &g)
{
  const int n = getSize(object);
  const bool vert = vertical();
  for (int i : selectedIndexes) {
    // The selection holds plain indexes, so each is checked against the current event count before
    // it is read.
    if (i < 0 || i >= n)
      continue;
    const Event e = getEvent(object, i);
    if (!finiteF(timePixel(e.time + e.duration)) || !finiteF(pitchPixel(e.pitch)))
      continue;
    const int a = itrunc(timePixel(e.time)), b = itrunc(timePixel(e.time + e.duration));
    const double p = pitchPixel(e.pitch);
    if (vert)
      g.drawRect(itrunc(p + dragDx) - 2, a + dragDy, 5, (b + dragDy) - (a + dragDy), 2);
    else
      g.drawRect(a + dragDx, itrunc(p + dragDy) - 2, (b + dragDx) - (a + dragDx), 5, 2);
  }
}

// Only the end of each event follows the drag, along the time axis; start and pitch stay put. An
// event from pixel 100 to 140 dragged by 25 is outlined from 100 to 165.
void ScoreEditor::scoreDrawSelectedDurationChange(juce::Graphics &g)
{
  const int n = getSize(object);
  const bool vert = vertical();
  for (int i : selectedIndexes) {
    if (i < 0 || i >= n)
      continue;
    const Event e = getEvent(object, i);
    const double a = timePixel(e.time), b = timePixel(e.time + e.duration);
    const double p = pitchPixel(e.pitch);
    if (!finiteF(b) || !finiteF(p))
      continue;
    if (vert)
      g.drawRect(itrunc(p) - 2, itrunc(a), 5, itrunc(b + dragDy) - itrunc(a), 2);
    else
      g.drawRect(itrunc(a), itrunc(p) - 2, itrunc(b + dragDx) - itrunc(a), 5, 2);
  }
}
