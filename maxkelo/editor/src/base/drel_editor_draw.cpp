// DrelEditor: cached images and the drawing that every view shares.
#include <cmath>
#include <cstring>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/editor_images.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace {
// Both the table and its retain slot may be null, and then nothing is called. release tests its
// own slot the same way, so a table may supply one without the other. Each paint of an object
// below is bracketed by the two calls, with the same object and data.
void retain(_drel_guiInterface *t, void *object, void *data)
{
  if (t != nullptr && t->retain_data != nullptr)
    t->retain_data(object, data);
}

void release(_drel_guiInterface *t, void *object, void *data)
{
  if (t != nullptr && t->release_data != nullptr)
    t->release_data(object, data);
}
} // namespace

// The order sets the layering: the foreground covers the background, and the name and bounds go on
// last so that the data cannot hide them. With a null object the background and the labels are
// still drawn.
void DrelEditor::paintEditor(juce::Graphics &g)
{
  paintEditorBackground(g);
  if (object != nullptr)
    paintEditorForeground(g, object);
  drawViewName(g);
  drawViewBounds(g);
}

// Paints straight into g instead of going through backgroundImage, so the object has to be
// retained here for the length of the paint, as updateBackgroundOffscreens does for its own.
void DrelEditor::exportAsPostScript(juce::Graphics &g)
{
  _drel_guiInterface *t = table();
  retain(t, object, data);
  paintEditor(g);
  release(t, object, data);
}

void DrelEditor::drawProgress(juce::Graphics &g, float scale)
{
  switch (progressMode) {
  case 0:
    drawProgressRect(g, scale);
    break;
  case 1:
    drawProgressBar(g, scale);
    break;
  case 2:
    drawProgressForeground(g, scale);
    break;
  default:
    break;
  }
}

// At scale 1: a scale of 0 would draw a bar of no size.
void DrelEditor::drawProgress(juce::Graphics &g)
{
  drawProgress(g, 1.0f);
}

void DrelEditor::drawProgressBar(juce::Graphics &g, float s)
{
  // Written as a negated range so that a NaN progress also ends here, along with 0, 1 and anything
  // outside them. Past this point progress lies strictly between 0 and 1.
  if (!(progress > 0.0 && progress < 1.0)) {
    g.fillAll(juce::Colours::white.withAlpha(0.0f));
    return;
  }
  const juce::Rectangle<int> clip = g.getClipBounds();
  const int cx = clip.getX(), cy = clip.getY();
  const int W = getWidth(), H = getHeight();
  // The bar keeps a tenth of the width free on each side and takes about the middle fifth of the
  // height. For a 200 x 50 view at scale 1, w10 is 20 and h5 is 10, which gives a box at (20, 20)
  // of 160 x 10. At progress 0.5 the coloured part is 79 wide and 8 high, inside the outline.
  const int w10 = W / 10, h5 = H / 5;
  const int x = (int)(cx + w10 * s), y = (int)(cy + 2 * h5 * s);
  const int bw = (int)((W - 2 * w10) * s), bh = (int)((H - 4 * h5) * s);
  g.setColour(juce::Colours::lightgrey.withAlpha(0.7f));
  g.fillRect(x, y, bw, bh);
  g.setColour(juce::Colours::black);
  g.drawRect(x, y, bw, bh, 1);
  g.setColour(progressColor.withAlpha(0.2f));
  g.fillRect((int)(cx + w10 * s + 1), (int)(cy + 2 * h5 * s + 1),
             (int)(s * (W - 2 * w10 - 2) * progress), (int)((H - 4 * h5) * s - 2));
}

// Finds the smallest ruler size that holds the widest text, a margin of 2 and, beside ticks, the
// tick length. For a widest text of 20 the result is 22 without ticks and 27 with them, since at
// 27 the tick takes 5. An empty list gives 2, or 5 beside ticks.
int DrelEditor::rangeRulerSizeFor(const juce::Font &font, const juce::StringArray &texts,
                                  bool besideTicks)
{
  float widest = 0.0f;
  {
    // Held only while the texts are measured; the block ends before the search, which touches no
    // font. As it waits for the message thread, a caller must not hold anything that thread is
    // waiting for.
    const juce::MessageManagerLock lock;
    for (const juce::String &t : texts)
      widest = juce::jmax(widest, font.getStringWidthFloat(t));
  }
  // Far beyond any box, which bounds the ruler anyway.
  constexpr int largest = 1 << 14;
  // The size is searched for rather than computed because the tick length itself grows with R: 3
  // below 15, a fifth of R from there on.
  for (int R = 1; R < largest; ++R)
    if (widest + 2.0f + (besideTicks ? (float)(R < 15 ? 3 : R / 5) : 0.0f) <= (float)R)
      return R;
  return largest;
}

void DrelEditor::createAndDrawRangeRulerBackground()
{
  if (getWidth() < 1 || getHeight() < 1 || container == nullptr)
    return;
  // In a stack only the foremost view renders the ruler background; the others leave their
  // rangeRulerImage as it was.
  if (isStacked() && !isForemostView())
    return;
  const juce::MessageManagerLock lock;
  const int ruler = container->getRangeRulerSize();
  // The ruler lies across the domain axis: in a vertical container it spans the view's width and
  // the ruler size is its height, otherwise the reverse. The minimum of 1 keeps a ruler size of 0
  // from asking for an empty image.
  const int w = juce::jmax(1, container->isVertical() ? getWidth() : ruler);
  const int h = juce::jmax(1, container->isVertical() ? ruler : getHeight());
  if (!DrelUtilities::hasBoundedSize(rangeRulerImage, w, h))
    rangeRulerImage = DrelUtilities::boundedImage(w, h);
  // The image is reused while its size fits, so the previous drawing has to be wiped before the
  // new one.
  rangeRulerImage.clear(rangeRulerImage.getBounds(), backgroundColor);
  juce::Graphics g(rangeRulerImage);
  drawInfoBackground(g);
}

// Brings backgroundImage up to date in one of two ways: a quick stretch of the old pixels while
// the view is being resized, or a full render. An invisible or empty view returns early and leaves
// the image and its flags untouched.
void DrelEditor::updateBackgroundOffscreens()
{
  if (!viewVisible)
    return;
  const int W = getWidth(), H = getHeight();
  if (W < 1 || H < 1)
    return;
  const bool hadImage = backgroundImage.isValid();
  const int pw = hadImage ? backgroundImage.getWidth() : 0;
  const int ph = hadImage ? backgroundImage.getHeight() : 0;
  const int dw = hadImage ? std::abs(pw - W) : W;
  const int dh = hadImage ? std::abs(ph - H) : H;
  // A change of one or two pixels is rendered at once, a larger one is stretched first. Going from
  // 400 to 402 wide gives dw = 2 and a render; going to 410 gives dw = 10 and a stretch, unless
  // the configuration changed, in which case the old pixels would show outdated content.
  const bool resizedBy3 = dw >= 3 || dh >= 3;
  const bool empty = !hadImage || pw == 0 || ph == 0;
  const bool stretch = resizedBy3 && !empty && !configurationChanged;
  // The old pixels are kept only when they are stretched: held otherwise,
  // they would make every refresh copy the whole image.
  juce::Image previous;
  if (stretch)
    previous = backgroundImage;
  // The image always takes the view's size: a view re-rendered into an image
  // of its old size would lose the columns past its new edge.
  if (!DrelUtilities::hasBoundedSize(backgroundImage, W, H)) {
    backgroundImage = DrelUtilities::boundedImage(W, H);
  } else {
    // juce::Image is a shared handle: without a copy of its own, the clearing below would also
    // wipe the pixels seen by every other holder, previous included.
    backgroundImage.duplicateIfShared();
    // Only the tiles drawn last time hold anything to clear: their bytes are
    // zeroed, which is transparent black.
    if (backgroundInkKnown && backgroundImage.getFormat() == juce::Image::ARGB) {
      const juce::Image::BitmapData bits(backgroundImage, juce::Image::BitmapData::readWrite);
      for (const juce::Rectangle<int> &ink : backgroundInk) {
        // The tiles are clipped to the image because memset writes raw bytes and checks no bounds.
        const juce::Rectangle<int> r = ink.getIntersection(backgroundImage.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
          std::memset(bits.getPixelPointer(r.getX(), y), 0,
                      (size_t)r.getWidth() * bits.pixelStride);
      }
    } else {
      backgroundImage.clear(backgroundImage.getBounds(), juce::Colours::white.withAlpha(0.0f));
    }
  }
  // The tile list describes the pixels of the last drawing. It is marked stale before anything new
  // is drawn, and drawBackgroundImage rebuilds it when next needed.
  backgroundInkKnown = false;
  {
    juce::Graphics g(backgroundImage);
    if (stretch) {
      g.drawImage(previous, 0, 0, W, H, 0, 0, previous.getWidth(), previous.getHeight());
      backgroundDirty = true;
    } else {
      _drel_guiInterface *t = table();
      if (getAllBuffersVisible()) {
        // Kept between refreshes: cleared before each buffer.
        if (!DrelUtilities::hasBoundedSize(buffersScratch, W, H))
          buffersScratch = DrelUtilities::boundedImage(W, H);
        juce::Image &scratch = buffersScratch;
        // The background is painted once beneath all buffers. Calling paintEditor per buffer would
        // cover the earlier ones with a new background each time.
        paintEditorBackground(g);
        const int n =
            t != nullptr && t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
        // Without a table n is 0, so the body can use t without testing it. Buffers are composited
        // in index order, a later one over an earlier one.
        for (int i = 0; i < n; ++i) {
          void *b =
              t->get_buffer_object != nullptr ? t->get_buffer_object(object, data, i) : nullptr;
          if (b == nullptr)
            continue;
          if (!allBuffersListed && !visibleBufferIndices.contains(i) && !showUnlistedBuffers)
            continue;
          scratch.clear(scratch.getBounds(), juce::Colours::white.withAlpha(0.0f));
          {
            juce::Graphics sg(scratch);
            retain(t, b, data);
            // offscreenTarget names the image being painted for just the duration of the paint,
            // and is reset before the object is released. It has to match the image behind the
            // Graphics in use: the scratch image here, backgroundImage in the single-buffer
            // branch.
            offscreenTarget = &scratch;
            paintEditorForeground(sg, b);
            offscreenTarget = nullptr;
            release(t, b, data);
          }
          g.drawImageAt(scratch, 0, 0);
        }
      } else {
        retain(t, object, data);
        offscreenTarget = &backgroundImage;
        paintEditor(g);
        offscreenTarget = nullptr;
        release(t, object, data);
      }
      // Both flags are cleared only after a full render. A stretch leaves backgroundDirty set, and
      // it never runs while configurationChanged is set, so no change is lost.
      backgroundDirty = false;
      configurationChanged = false;
    }
  }
  createAndDrawRangeRulerBackground();
}

// Records which parts of backgroundImage hold any non-zero byte, so that drawing and the next
// clearing can skip the rest. Every pixel with ink must be covered, or it would be neither drawn
// nor cleared. An invalid image yields an empty list that still counts as known.
void DrelEditor::findBackgroundInk()
{
  backgroundInk.clear();
  backgroundInkKnown = true;
  if (!backgroundImage.isValid())
    return;
  const int w = backgroundImage.getWidth(), h = backgroundImage.getHeight();
  // The byte test relies on transparent pixels being all zero, which holds for ARGB. Other formats
  // count as inked throughout.
  if (backgroundImage.getFormat() != juce::Image::ARGB) {
    backgroundInk.add(backgroundImage.getBounds());
    return;
  }
  // Tiles of 64 x 4 pixels; the inked tiles of a row of tiles are kept as
  // runs.
  constexpr int tileWidth = 64, tileHeight = 4;
  const juce::Image::BitmapData bits(backgroundImage, juce::Image::BitmapData::readOnly);
  // Tiles at the right and bottom edges are cut to the image. In a 200 x 10 image the last column
  // is 8 wide and the last row 2 high; ink in just the second and third tiles of the top row gives
  // one run, {64, 0, 128, 4}.
  for (int ty = 0; ty < h; ty += tileHeight) {
    const int rows = juce::jmin(tileHeight, h - ty);
    int run = -1;
    for (int tx = 0; tx < w; tx += tileWidth) {
      const int bytes = juce::jmin(tileWidth, w - tx) * bits.pixelStride;
      unsigned char any = 0;
      for (int r = 0; r < rows && any == 0; ++r) {
        const unsigned char *p = bits.getPixelPointer(tx, ty + r);
        for (int b = 0; b < bytes; ++b)
          any |= p[b];
      }
      if (any != 0 && run < 0)
        run = tx;
      else if (any == 0 && run >= 0) {
        // The run ends where the current empty tile begins. Runs never overlap, so the cost of
        // merging can be skipped.
        backgroundInk.addWithoutMerging({run, ty, tx - run, rows});
        run = -1;
      }
    }
    // A run that reaches the right edge meets no empty tile to close it, so it is closed here.
    if (run >= 0)
      backgroundInk.addWithoutMerging({run, ty, w - run, rows});
  }
}

void DrelEditor::drawBackgroundImage(juce::Graphics &g)
{
  // Scaled, the image's pixels spread past their tiles: it is drawn whole.
  if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f) {
    g.drawImageAt(backgroundImage, 0, 0);
    return;
  }
  if (!backgroundInkKnown)
    findBackgroundInk();
  // The clip is narrowed to the inked tiles for this one draw and restored on return. If nothing
  // inked lies within the current clip, the image is not drawn at all.
  juce::Graphics::ScopedSaveState save(g);
  if (g.reduceClipRegion(backgroundInk))
    g.drawImageAt(backgroundImage, 0, 0);
}

void DrelEditor::updateOpacityOffscreen()
{
  const int W = getWidth(), H = getHeight();
  // Returning before the flag is cleared keeps a pending update pending until the view has a size.
  if (W < 1 || H < 1)
    return;
  if (!DrelUtilities::hasBoundedSize(opacityImage, W, H))
    opacityImage = DrelUtilities::boundedImage(W, H);
  opacityImage.clear(opacityImage.getBounds(), juce::Colours::white.withAlpha(0.0f));
  opacityImage.clear(opacityImage.getBounds(), backgroundColor.withAlpha(opacity));
  opacityDirty = false;
}

// Adjusts a drawing colour when several buffers share the view. The current buffer keeps c, other
// listed buffers are faded by otherBufferFade, and unlisted ones by unlistedFade, in grey if so
// chosen. With otherBufferFade at 0.6, an opaque colour of another listed buffer ends at alpha
// 0.4.
juce::Colour DrelEditor::getColorForBuffer(juce::Colour c, void *bufferObject)
{
  if (!getAllBuffersVisible())
    return c;
  _drel_guiInterface *t = table();
  // Stays -1 when the table offers no index lookup; such a buffer counts as listed only through
  // allBuffersListed, unless -1 itself is in the list.
  int index = -1;
  if (t != nullptr && t->get_buffer_index != nullptr)
    index = t->get_buffer_index(bufferObject, data);
  const bool listed = visibleBufferIndices.contains(index);
  if (allBuffersListed || listed) {
    void *current = t != nullptr && t->get_buffer_object != nullptr
                        ? t->get_buffer_object(object, data, currentBufferIndex)
                        : nullptr;
    if (bufferObject != current)
      return c.withMultipliedAlpha(1.0f - otherBufferFade);
  }
  if (!showUnlistedBuffers || allBuffersListed)
    return c;
  if (listed)
    return c;
  if (greyUnlistedBuffers)
    return unlistedGrey.withMultipliedAlpha(1.0f - unlistedFade);
  return c.withMultipliedAlpha(1.0f - unlistedFade);
}

juce::TextLayout DrelEditor::getTextLayout(juce::String text, juce::Font font, juce::Colour colour,
                                           float maxWidth)
{
  juce::AttributedString s;
  s.append(text, font, colour);
  juce::TextLayout layout;
  // Text wider than maxWidth is wrapped, which is why the callers pass the measured width plus 2
  // to keep their labels on one line.
  layout.createLayout(s, maxWidth);
  return layout;
}

void DrelEditor::drawDomainRulerGrid(juce::Graphics &g)
{
  if (container == nullptr || !container->isDomainRulerGridVisible())
    return;
  if (isStacked() && !isForemostView())
    return;
  const bool vertical = container->isVertical();
  const double far = vertical ? getHeight() : getWidth();
  double d0 = vertical ? editorGetInvY(0.0) : editorGetInvX(0.0);
  const double d1 = vertical ? editorGetInvY(far) : editorGetInvX(far);
  if (d1 <= 0.0 || d1 < d0)
    return;
  double scale = 1.0;
  double o = d1 - d0;
  switch (container->getDomainRulerTimeUnit()) {
  case DrelTypes::time_unit_minutes:
    scale = 60000.0;
    break;
  case DrelTypes::time_unit_seconds:
    scale = 1000.0;
    break;
  default:
    break;
  }
  // From here the span is counted in the ruler's unit, while s, the step, is always turned back
  // into domain values by multiplying with scale.
  o /= scale;
  double s = scale;
  if (o > 1.0) {
    // Picks the largest power of ten below the span, and a fifth of it when fewer than five such
    // steps would fit. With seconds, a span of 30000 gives o = 30 and t = 10, then 2 because 30 /
    // 10 is below 5, so s is 2000. A span of 60000 keeps t = 10 and s is 10000.
    double t = 10.0;
    while (o / t > 1.0 && t < 1e300)
      t *= 10.0;
    t /= 10.0;
    if (o / t < 5.0)
      t /= 5.0;
    s = t == 0.0 ? scale : t * scale;
  } else if (o > 0.0) {
    const double tenth = 0.10000000149011612;
    // For spans of one unit or less the step is a tenth, reduced tenfold until it no longer
    // exceeds the span: about 0.1 for 0.5 and about 0.01 for 0.05.
    double t = tenth;
    while (t > o && t > 1e-300)
      t *= tenth;
    s = t * scale;
  }
  // Also catches NaN. The division and the loop below need a positive step.
  if (!(s > 0.0))
    s = 1.0;
  const double labelValue = d0 + s;
  const juce::String label = DrelUtilities::formatDecimalString(
      DrelUtilities::labelNumber(labelValue), DrelUtilities::getNumOfDigits(labelValue), false);
  const float width = editorFont.getStringWidthFloat(label);
  const double pixelStep =
      vertical ? editorGetY(d0 + s) - editorGetY(d0) : editorGetX(d0 + s) - editorGetX(d0);
  const int p = (int)pixelStep;
  // Lines are thinned out until a label would fit between them with 2 pixels to spare. For a label
  // 50 wide, a step of 30 pixels gives every = 2, as 50 <= 58, and a step of 20 gives 4, as 50 <=
  // 78.
  int every = 6;
  if (width <= p - 2)
    every = 1;
  else if (width <= 2 * p - 2)
    every = 2;
  else if (width <= 4 * p - 2)
    every = 4;
  // Ties the lines to multiples of the step in the domain instead of the view's edge, so they move
  // along with the data on scrolling. With s = 2000 and every = 1, a start of 4700 becomes 4000.
  if (d0 != 0.0)
    d0 = std::trunc(d0 / (s * every)) * s * every;
  g.setColour(innermostEditor()->backgroundColor.contrasting(0.2f));
  // Bounded: a span of a few thousand lines at most.
  int lines = 0;
  // The count also ends the loop when the step is too small to change v at its magnitude.
  for (double v = d0 - s; v < d1 && lines < 100000; v += every * s, ++lines) {
    if (vertical)
      g.drawHorizontalLine((int)DrelUtilities::onScreen(editorGetY(v)), 0.0f, (float)getWidth());
    else
      g.drawVerticalLine((int)DrelUtilities::onScreen(editorGetX(v)), 0.0f, (float)getHeight());
  }
}

void DrelEditor::drawViewDomainBounds(juce::Graphics &g)
{
  if (!drawViewDomainBoundsFlag || container == nullptr)
    return;
  const DrelTypes::time_unit_type unit = container->getDomainRulerTimeUnit();
  const int decimals = unit != DrelTypes::time_unit_ms ? -1 : 0;
  const juce::String minText =
      DrelUtilities::getFormattedTimeString(container->getDomainMin(), unit, decimals);
  const juce::String maxText =
      DrelUtilities::getFormattedTimeString(container->getDomainMax(), unit, decimals);
  g.setColour(foregroundColor);
  g.setFont(editorFont);
  const float fh = editorFont.getHeight();
  if (!container->isVertical()) {
    const int y = (int)(fh - 2.0f);
    g.drawSingleLineText(minText, 0, y, juce::Justification::left);
    g.drawSingleLineText(maxText, getWidth() - (int)editorFont.getStringWidthFloat(maxText) - 2, y,
                         juce::Justification::left);
    return;
  }
  const int f = (int)(fh + 2.0f);
  const struct {
    juce::String text;
    bool isMax;
  } texts[] = {{minText, false}, {maxText, true}};
  for (const auto &t : texts) {
    const float tw = editorFont.getStringWidthFloat(t.text) + 2.0f;
    juce::TextLayout layout = getTextLayout(t.text, editorFont, foregroundColor, tw);
    juce::Graphics::ScopedSaveState save(g);
    // In a vertical container the domain runs downwards, so the minimum sits at the top and the
    // maximum ends 4 pixels above the bottom edge; after the turn, tw is the text's height on
    // screen.
    const float ty = t.isMax ? (float)getHeight() - tw - 4.0f : 0.0f;
    g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                       .translated((float)(getWidth() - f), ty));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, tw, (float)f));
  }
}

void DrelEditor::drawViewName(juce::Graphics &g)
{
  // A stacked view draws no name at all, not even the foremost one, unlike drawViewBounds.
  if (isStacked() || !drawViewNameFlag)
    return;
  const juce::Colour c = foregroundColor.withAlpha(0.8f);
  g.setColour(c);
  g.setFont(editorFont);
  const juce::String text = getViewName();
  if (container == nullptr || !container->isVertical()) {
    g.drawSingleLineText(text, 2, getHeight() - 2, juce::Justification::left);
    return;
  }
  const float tw = editorFont.getStringWidthFloat(text) + 2.0f;
  const int f = (int)(editorFont.getHeight() + 2.0f);
  juce::TextLayout layout = getTextLayout(text, editorFont, c, tw);
  juce::Graphics::ScopedSaveState save(g);
  // A quarter turn clockwise sends the layout's height to the left of the origin, so it is shifted
  // right by f to come back into view. With f = 16 and tw = 50 the text covers x from 0 to 16 and
  // y from 2 to 52.
  g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                     .translated((float)f, 2.0f));
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, tw, (float)f));
}

void DrelEditor::drawViewBounds(juce::Graphics &g)
{
  if (isStacked() && !isForemostView())
    return;
  if (!drawViewBoundsFlag)
    return;
  const juce::Colour c = foregroundColor.withAlpha(0.8f);
  g.setColour(c);
  g.setFont(editorFont);
  const int fh = (int)editorFont.getHeight();
  const juce::String minText = DrelUtilities::labelNumber(viewMin);
  const juce::String maxText = DrelUtilities::labelNumber(viewMax);
  if (container == nullptr || !container->isVertical()) {
    g.drawSingleLineText(maxText, 2, fh, juce::Justification::left);
    g.drawSingleLineText(minText, 2, getHeight() - 2, juce::Justification::left);
    return;
  }
  // With a vertical domain the range runs along x, so the minimum is written near the left edge
  // and the maximum near the right, both turned to read downwards.
  const struct {
    juce::String text;
    float tx;
  } texts[] = {{minText, (float)fh}, {maxText, (float)(getWidth() - fh - 2)}};
  for (const auto &t : texts) {
    const float tw = editorFont.getStringWidthFloat(t.text) + 2.0f;
    juce::TextLayout layout = getTextLayout(t.text, editorFont, c, tw);
    juce::Graphics::ScopedSaveState save(g);
    g.addTransform(
        juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi).translated(t.tx, 2.0f));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, tw, (float)fh));
  }
}

void DrelEditor::drawRegionSelection(juce::Graphics &g)
{
  if (container == nullptr || !container->getRegionSelectionVisible())
    return;
  double a = 0.0, b = 0.0;
  container->getRegionSelectionBounds(&a, &b);
  if (a == b)
    return;
  g.setColour(container->getRegionSelectionColor().withAlpha(0.3f));
  if (!container->isVertical()) {
    const int xa = (int)DrelUtilities::onScreen(editorGetX(a));
    const int xb = (int)DrelUtilities::onScreen(editorGetX(b));
    // At least one pixel is filled, so a selection whose ends fall on the same pixel, such as 10.2
    // and 10.7, stays visible. The width is b minus a, so a is expected to come first on screen.
    g.fillRect(xa, 0, juce::jmax(1, xb - xa), getHeight());
  } else {
    const int ya = (int)DrelUtilities::onScreen(editorGetY(a));
    const int yb = (int)DrelUtilities::onScreen(editorGetY(b));
    g.fillRect(0, ya, getWidth(), juce::jmax(1, yb - ya));
  }
}
