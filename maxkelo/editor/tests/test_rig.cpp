// The rig itself: software rendering, PNG files and the event builders.
#include <gtest/gtest.h>

#include "rig/editor_rig.h"

namespace {

// The red rectangle covers x 2 to 5 and y 3 to 7, so pixel (3, 4) is red while (0, 0) and (10, 8)
// are white.
class Painted : public juce::Component {
public:
  void paint(juce::Graphics &g) override
  {
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::red);
    g.fillRect(2, 3, 4, 5);
  }
};

TEST(EditorRig, RendersAComponentToAnArgbImageAndPng)
{
  rig::initJuce();
  Painted c;
  c.setBounds(0, 0, 20, 10);
  const juce::Image image = rig::render(c);
  ASSERT_TRUE(image.isARGB());
  EXPECT_EQ(image.getWidth(), 20);
  EXPECT_EQ(image.getHeight(), 10);
  EXPECT_EQ(image.getPixelAt(3, 4), juce::Colours::red);
  EXPECT_EQ(image.getPixelAt(10, 8), juce::Colours::white);

  const juce::File file = rig::outputFolder().getChildFile("rig_painted.png");
  ASSERT_TRUE(rig::writePng(image, file));
  juce::MemoryBlock bytes;
  ASSERT_TRUE(file.loadFileAsData(bytes));
  // The size is checked first because the comparison below reads eight bytes, the fixed signature
  // that starts a PNG file.
  ASSERT_GT(bytes.getSize(), 8u);
  EXPECT_EQ(std::memcmp(bytes.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
  // Reading the file back shows that the colours survive the round trip, not merely that some file
  // was written.
  const juce::Image back = rig::readPng(file);
  ASSERT_TRUE(back.isValid());
  EXPECT_EQ(back.getPixelAt(3, 4), juce::Colours::red);
  EXPECT_EQ(back.getPixelAt(0, 0), juce::Colours::white);
}

TEST(EditorRig, EventBuildersCarryPositionsModifiersAndClicks)
{
  rig::initJuce();
  Painted c;
  c.setBounds(0, 0, 50, 50);
  // The press position (3, 4) differs from the current one (12, 7), so a builder that mixed them
  // up would be noticed.
  const juce::MouseEvent e =
      rig::mouse(c, 12.0f, 7.0f, rig::modLeft | rig::modCommand, 2, 3.0f, 4.0f, true);
  EXPECT_EQ(e.x, 12);
  EXPECT_EQ(e.y, 7);
  EXPECT_EQ(e.getMouseDownX(), 3);
  EXPECT_EQ(e.getMouseDownY(), 4);
  EXPECT_EQ(e.getNumberOfClicks(), 2);
  EXPECT_TRUE(e.mouseWasDraggedSinceMouseDown());
  // Command and Ctrl are kept apart: a left click with Command is no popup click, while Ctrl alone
  // or the right button is.
  EXPECT_TRUE(DrelUtilities::Modifiers::isCommandDown(e.mods));
  EXPECT_FALSE(DrelUtilities::Modifiers::isCtrlDown(e.mods));
  EXPECT_FALSE(DrelUtilities::Modifiers::isPopupMenu(e.mods));
  EXPECT_TRUE(DrelUtilities::Modifiers::isPopupMenu(juce::ModifierKeys(rig::modCtrl)));
  EXPECT_TRUE(DrelUtilities::Modifiers::isPopupMenu(juce::ModifierKeys(rig::modRight)));

  const juce::KeyPress k = rig::key('z', rig::modCommand, 'z');
  EXPECT_EQ(k.getKeyCode(), 'z');
  EXPECT_TRUE(DrelUtilities::Modifiers::isCommandDown(k.getModifiers()));
}

// Text widths and rendered pixels depend on the face, so this test shows directly when the editor
// font resolves to another one.
TEST(EditorRig, DefaultSansSerifFaceIsDejaVu)
{
  rig::initJuce();
  const juce::Font f = DrelUtilities::editorFont(10.0f, juce::Font::plain);
  auto typeface = f.getTypefacePtr();
  ASSERT_NE(typeface, nullptr);
  EXPECT_EQ(typeface->getName(), "DejaVu Sans");
  EXPECT_GT(f.getStringWidthFloat("abc"), 0.0f);
}

} // namespace

namespace {

// The recorder reads back texts drawn as single lines, as rotated text
// layouts and in several fonts, one text per call, in the order drawn.
TEST(EditorRig, DrawnTextsAreReadBackFromTheirGlyphs)
{
  rig::initJuce();
  const juce::Font small = DrelUtilities::editorFont(10.0f, juce::Font::plain);
  const juce::Font italic = DrelUtilities::editorFont(14.0f, juce::Font::italic);
  const juce::StringArray texts = rig::drawnTexts(200, 200, [&](juce::Graphics &g) {
    g.setColour(juce::Colours::black);
    g.setFont(small);
    g.drawSingleLineText("1234567", 5, 20);
    g.drawSingleLineText("-9876543.21", 5, 32);
    // Two texts on one baseline, apart.
    g.drawSingleLineText("0.0000001", 5, 60);
    g.drawSingleLineText("2345678", 80, 60);
    g.setFont(italic);
    g.drawSingleLineText("NaN", 150, 90);
    // Restores the graphics state when the lambda ends, so the transform applies only to the
    // layout drawn after it.
    juce::Graphics::ScopedSaveState state(g);
    juce::AttributedString s;
    s.append("-inf", small, juce::Colours::black);
    juce::TextLayout layout;
    layout.createLayout(s, 100.0f);
    // The quarter turn comes first and the shift second, so the text starts at (100, 100) and runs
    // downwards.
    g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                       .translated(100.0f, 100.0f));
    layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, 100.0f, 12.0f));
  });
  // The whole list is compared, so a merged, split, missing or reordered text fails; on failure
  // the texts are printed joined by bars.
  EXPECT_EQ(texts,
            juce::StringArray({"1234567", "-9876543.21", "0.0000001", "2345678", "NaN", "-inf"}))
      << texts.joinIntoString("|");
}

} // namespace
