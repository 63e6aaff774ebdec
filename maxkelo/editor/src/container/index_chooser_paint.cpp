// The index chooser's strip: its cached image, tabs and buttons.
#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/editor_images.h"
#include "keloeditor/container/index_chooser.h"

namespace {
// Inclusive pixel lines.
void hLine(juce::Graphics &g, int y, int x0, int x1)
{
  // The + 1 makes both ends count: from 2 to 5 fills 4 pixels. An end before the start draws
  // nothing.
  if (x1 >= x0)
    g.fillRect(x0, y, x1 - x0 + 1, 1);
}

void vLine(juce::Graphics &g, int x, int y0, int y1)
{
  if (y1 >= y0)
    g.fillRect(x, y0, 1, y1 - y0 + 1);
}

// Lays the text out at the origin and lets the transform turn it and move it into place. The
// callers therefore choose a translation that brings the turned text back inside the strip.
void drawRotated(juce::Graphics &g, const juce::String &text, const juce::Font &font,
                 juce::Colour colour, float width, const juce::AffineTransform &t)
{
  juce::AttributedString s;
  s.append(text, font, colour);
  juce::TextLayout layout;
  // The extra pixel gives room for a width that was rounded to whole pixels, so the label doesn't
  // wrap onto a second line.
  layout.createLayout(s, width + 1.0f);
  // Restores the graphics state on return; otherwise the rotation would apply to everything drawn
  // later.
  juce::Graphics::ScopedSaveState save(g);
  g.addTransform(t);
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, width + 1.0f, font.getHeight()));
}
} // namespace

// Draws from a cached image and first decides how much of it is stale. A different count reloads
// everything through initChooser, which also resets the scrolling. A new size, direction or
// selection, or the changed flag, keeps the offset and redoes the layout.
void IndexChooser::paint(juce::Graphics &g)
{
  if (shape != DrelTypes::indexchooser_tabs)
    return;
  if (listener == nullptr) {
    if (!backgroundOffscreen.isValid())
      initBackgroundOffscreen();
  } else if (dragging) {
    // During a drag the image follows the offset without asking the listener for its state. The
    // changed flag stays set, so the first paint after the drag makes the full comparison.
    initBackgroundOffscreen();
  } else if (!backgroundOffscreen.isValid() || listener->getNumIndexes() != numIndexes) {
    initChooser();
    initBackgroundOffscreen();
  } else if (backgroundOffscreen.getWidth() != getWidth() ||
             backgroundOffscreen.getHeight() != getHeight() || listener->isVertical() != vertical ||
             listener->getCurrentIndex() != currentIndex || changed) {
    vertical = listener->isVertical();
    layoutButtons();
    computeOverflow();
    if (listener->getCurrentIndex() != currentIndex) {
      currentIndex = juce::jlimit(0, juce::jmax(0, numIndexes - 1), listener->getCurrentIndex());
      touchSummary();
      if (overflow)
        makeSelectedIndexVisible();
    }
    initBackgroundOffscreen();
    // Cleared last, because makeSelectedIndexVisible sets it again on the way.
    changed = false;
  }
  // With an empty area no image is created, so there may be nothing to draw.
  if (backgroundOffscreen.isValid())
    g.drawImageAt(backgroundOffscreen, 0, 0);
}

void IndexChooser::initBackgroundOffscreen()
{
  const int W = getWidth(), H = getHeight();
  if (W < 1 || H < 1)
    return;
  if (!DrelUtilities::hasBoundedSize(backgroundOffscreen, W, H))
    backgroundOffscreen = DrelUtilities::boundedImage(W, H);
  // The image is reused while its size fits, so old pixels have to go first; a translucent
  // background would otherwise let them show through.
  backgroundOffscreen.clear(backgroundOffscreen.getBounds(), juce::Colours::white.withAlpha(0.0f));
  juce::Graphics g(backgroundOffscreen);
  paintChooser(g);
}

// The order matters: the buttons come last and cover tabs that reach beneath them.
void IndexChooser::paintChooser(juce::Graphics &g)
{
  g.fillAll(backgroundColour);
  g.setFont(font);
  paintTabs(g);
  paintButtons(g);
}

// Draws the strip line and then walks the tabs, advancing by label width even for tabs outside the
// view. Scrolled-out tabs still count towards the position of the following ones.
void IndexChooser::paintTabs(juce::Graphics &g)
{
  const int W = getWidth(), H = getHeight();
  const int s = scrollOffset;
  const int fh = (int)font.getHeight();
  const int avail = stripLength() - 2 * (k() + 4) - 2;
  const float pi = juce::MathConstants<float>::pi;
  const juce::Colour dim = textColour.brighter(0.4f);

  // The strip line.
  g.setColour(frameColour);
  const int pos = position;
  // The line lies on the side where the tab outlines are left open, such as the bottom edge for
  // position 0.
  if (!vertical) {
    if (pos == 0)
      hLine(g, H - 1, 0, W - 1);
    else if (pos == 1)
      hLine(g, 0, 0, W - 1);
    else if (pos == 2)
      vLine(g, W - 1, 0, H - 1);
    else
      vLine(g, 0, 0, H - 1);
  } else {
    if (pos == 0)
      vLine(g, 0, 0, H - 1);
    else if (pos == 1)
      vLine(g, W - 1, 0, H - 1);
    else if (pos == 2)
      hLine(g, H - 1, 0, W - 1);
    else
      hLine(g, 0, 0, W - 1);
  }

  int c = s + 1; // start of the next tab on forward strips
  int e = W + s; // right end of the next tab on right-to-left strips
  for (int i = 0; i < numIndexes; ++i) {
    const juce::String label = getLabel(i);
    const int L = font.getStringWidth(label);
    const bool current = i == currentIndex;
    const juce::Colour outline = current ? juce::Colours::black : frameColour;
    const juce::Colour text = current ? textColour : dim;
    if (rightToLeft()) {
      // With a width of 200, no scrolling and a first label 30 wide, d is 164 and the right
      // outline falls at 198.
      const int d = e - L - 6;
      const bool draw = pos == 2 ? d < W : true;
      // Tabs run leftwards here, so once one reaches into the room kept for the buttons, the later
      // ones lie there too.
      if (pos == 3 && d < 2 * (k() + 4) + 2)
        break;
      if (draw && e >= 0) {
        if (pos == 2) {
          if (current) {
            g.setColour(highlightColour);
            g.fillRect(d, 1, L + 4, H - 2);
          }
          g.setColour(outline);
          vLine(g, d, 1, H - 1);
          hLine(g, 1, d, e - 2);
          vLine(g, e - 2, 1, H - 1);
          g.setColour(text);
          g.drawSingleLineText(label, d + 2, H - H / 4, juce::Justification::left);
        } else {
          if (current) {
            g.setColour(highlightColour);
            g.fillRect(d, 0, L + 4, H - 2);
          }
          g.setColour(outline);
          vLine(g, d, 0, H - 1);
          hLine(g, H - 2, d, e - 2);
          vLine(g, e - 2, 0, H - 1);
          // Half a turn makes the text run leftwards from the origin, so it is moved to the tab's
          // right end, and down by the font height so that it doesn't end up above the strip.
          drawRotated(
              g, label, font, text, (float)L,
              juce::AffineTransform::rotation(pi).translated((float)(e - 4), (float)(fh + 2)));
        }
      }
      e = d;
      continue;
    }
    // The remaining tabs start even further along, beneath the buttons, so the loop can stop.
    if (c >= avail)
      break;
    const int pitch = vertical && pos == 1 ? L + 8 : L + 6;
    if (c + L + 4 >= 0) {
      const bool flatTop = !vertical && pos == 0;
      const bool flatBottom = !vertical && pos == 1;
      const bool leftLike = (!vertical && pos == 2) || (vertical && pos == 1);
      if (flatTop || flatBottom) {
        if (current) {
          g.setColour(highlightColour);
          g.fillRect(c, 1, L + 4, H - 2);
        }
        g.setColour(outline);
        if (flatTop) {
          vLine(g, c, 1, H - 1);
          hLine(g, 1, c, c + L + 4);
          vLine(g, c + L + 4, 1, H - 1);
        } else {
          const int top = current ? 1 : 0;
          vLine(g, c, top, H - 2);
          hLine(g, H - 2, c, c + L + 5);
          vLine(g, c + L + 4, top, H - 2);
        }
        g.setColour(text);
        g.drawSingleLineText(label, c + 2, H - H / 4, juce::Justification::left);
        // A disabled index is struck through in the text colour at mid-height, so at y = 10 for a
        // strip 20 high. The other positions don't mark it.
        if (flatBottom && listener != nullptr && !listener->isIndexEnabled(i))
          hLine(g, H - H / 2, c + 2, c + L + 5);
      } else if (leftLike) {
        if (current) {
          g.setColour(highlightColour);
          g.fillRect(1, c, W - 2, L + 4);
        }
        g.setColour(outline);
        hLine(g, c, 1, W - 1);
        vLine(g, 1, c, c + L + 4);
        hLine(g, c + L + 4, 1, W - 1);
        // Three quarters of a turn makes the label read upwards, so it starts at the tab's lower
        // end. In the other case a quarter turn makes it read downwards from the upper end.
        if (!vertical)
          drawRotated(
              g, label, font, text, (float)L,
              juce::AffineTransform::rotation(1.5f * pi).translated(1.0f, (float)(c + L + 3)));
        else
          drawRotated(g, label, font, text, (float)(L + 2),
                      juce::AffineTransform::rotation(0.5f * pi).translated(
                          (float)(int)(font.getHeight() + 2.0f), (float)(c + 3)));
      } else {
        // Right chooser, or top chooser in vertical mode.
        if (current) {
          g.setColour(highlightColour);
          g.fillRect(0, c, W - 2, L + 4);
        }
        g.setColour(outline);
        hLine(g, c, 0, W - 2);
        vLine(g, W - 2, c, c + L + 5);
        hLine(g, c + L + 4, 0, W - 2);
        // The quarter turn puts the glyphs at negative x, and the shift by the font height plus 2
        // brings them back: 14 pixels for a font height of 12.
        drawRotated(
            g, label, font, text, (float)L,
            juce::AffineTransform::rotation(0.5f * pi).translated((float)(fh + 2), (float)(c + 3)));
      }
    }
    c += pitch;
  }
}

void IndexChooser::paintButtons(juce::Graphics &g)
{
  const int W = getWidth(), H = getHeight();
  const int fh = (int)font.getHeight();
  const float pi = juce::MathConstants<float>::pi;
  const bool horizontal = horizontalStrip();
  // Wipes from the button to the end of the strip, not just behind it, so that tabs scrolled that
  // far disappear. On right-to-left strips that end is the left edge.
  const auto clearBehind = [&](juce::Rectangle<int> b) {
    g.setColour(backgroundColour);
    if (horizontal) {
      if (rightToLeft())
        g.fillRect(0, 0, b.getRight(), H);
      else
        g.fillRect(b.getX(), 0, W - b.getX(), H);
    } else {
      g.fillRect(0, b.getY(), W, H - b.getY());
    }
  };
  // Returns the outline colour, so the summary's bars can be drawn to match its frame. The info
  // button gets a half-transparent tint over the same fill.
  const auto body = [&](juce::Rectangle<int> b, bool shown, bool info) {
    g.setColour(shown ? frameColour.darker(0.3f) : frameColour.brighter(0.4f));
    g.fillRect(b);
    if (info) {
      g.setColour(juce::Colour((juce::uint8)182, (juce::uint8)200, (juce::uint8)218, 0.5f));
      g.fillRect(b);
    }
    const juce::Colour line = frameColour.darker(shown ? 0.8f : 0.2f);
    g.setColour(line);
    g.drawRect(b, 1);
    return line;
  };

  // The info button has to be drawn first. It is the inner one, and clearing behind it also wipes
  // the area of the summary button.
  clearBehind(infoButtonBounds);
  const juce::Rectangle<int> ib = infoButtonBounds;
  body(ib, infoVisible, true);
  g.setColour(textColour);
  g.setFont(font);
  const int iw = font.getStringWidth("i");
  // Centres the letter along the strip. On upright strips y0 does the same with the letter's
  // width, because the turned text runs along y.
  const int x0 = ib.getX() + (ib.getWidth() - iw) / 2;
  const int y0 = ib.getY() + (ib.getHeight() - iw) / 2;
  if (horizontal) {
    if (vertical && position == DrelTypes::position_right)
      drawRotated(
          g, "i", font, textColour, (float)iw,
          juce::AffineTransform::rotation(pi).translated((float)(x0 + iw), (float)(fh + 2)));
    else
      g.drawSingleLineText("i", x0, H - H / 4, juce::Justification::left);
  } else if (position == DrelTypes::position_left) {
    drawRotated(g, "i", font, textColour, (float)iw,
                juce::AffineTransform::rotation(1.5f * pi).translated(1.0f, (float)(y0 + iw + 1)));
  } else {
    drawRotated(
        g, "i", font, textColour, (float)iw,
        juce::AffineTransform::rotation(0.5f * pi).translated((float)(fh + 2), (float)(y0 + 1)));
  }

  clearBehind(summaryButtonBounds);
  const juce::Rectangle<int> sb = summaryButtonBounds;
  const juce::Colour line = body(sb, summaryVisible, false);
  g.setColour(line);
  if (horizontal) {
    const int q = (int)(sb.getHeight() * 0.25f);
    const int m = juce::jmax(2, sb.getWidth() / 6);
    for (int j = 1; j <= 3; ++j)
      hLine(g, sb.getY() + j * q, sb.getX() + m, sb.getRight() - m);
  } else {
    const int q = (int)(sb.getWidth() * 0.25f);
    const int m = juce::jmax(2, sb.getHeight() / 6);
    for (int j = 1; j <= 3; ++j)
      vLine(g, sb.getX() + j * q, sb.getY() + m, sb.getBottom() - m);
  }
}
