// DrelEditor through the trivial kind: construction and defaults, bounds,
// ranges, colours along the inner-editor chain, cached images and the
// placeholder.
#include <gtest/gtest.h>

#include <cmath>

#include "rig/editor_rig.h"

namespace {

// Every test starts with one view on buffer 0, registered with the container but without a size.
// Tests that need pixels or coordinates must call setBounds first. The view is the last member and
// so is destroyed before the buffers, container and listener it points to.
class DrelEditorTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    set.buffers.resize(3);
    // Set before the view is built, because the constructor derives its colours from the
    // container's background.
    container.background = juce::Colour(227, 227, 227);
    editor = std::make_unique<rig::TestEditor>(&set.buffers[0], &set, &listener, &container);
    container.views.add(editor.get());
  }

  rig::BufferSet set;
  rig::FakeContainer container;
  rig::RecordingListener listener;
  std::unique_ptr<rig::TestEditor> editor;
};

TEST_F(DrelEditorTest, ConstructionDefaults)
{
  DrelEditor &e = *editor;
  EXPECT_EQ(e.getBackgroundColor(), container.background);
  EXPECT_EQ(e.getForegroundColor(), juce::Colours::black);
  EXPECT_EQ(e.getHighlightColor(), juce::Colours::yellowgreen);
  // The expected colours are computed from the container's background in the same way as the
  // view's, so they are not tied to one shade of grey. Accent is the contrast colour itself and
  // progress is that colour darkened by 0.4.
  const juce::Colour contrast =
      juce::Colour::contrasting(container.background, juce::Colours::lightblue);
  EXPECT_EQ(e.getProgressColor(), contrast.darker(0.4f));
  EXPECT_EQ(e.getAccentColor(), contrast);
  EXPECT_EQ(e.getSelectionColor(),
            juce::Colour::contrasting(container.background, juce::Colours::black).withAlpha(0.6f));
  EXPECT_EQ(e.getInactiveColor(),
            juce::Colours::black.interpolatedWith(juce::Colours::lightgrey, 0.7f).withAlpha(0.3f));
  EXPECT_EQ(e.getEnvelopeColor(), juce::Colours::black.withAlpha(0.6f));
  // Starting from -1 makes sure that the getter really writes both values.
  double min = -1, max = -1;
  e.getViewBounds(&min, &max);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 1.0);
  EXPECT_EQ(e.getDisplayOrder(), -1);
  EXPECT_EQ(e.getMixedLayoutGroup(), "superposed");
  EXPECT_EQ(e.getDomainAlign(), "time");
  EXPECT_EQ(e.getProgressMode(), 1);
  // A negative progress means that nothing is running; 0 already counts as in progress.
  EXPECT_EQ(e.getProgress(), -1.0);
  EXPECT_FALSE(e.isInProgress());
  EXPECT_EQ(e.getFontSize(), 10);
  EXPECT_EQ(e.getEditorFont().getHeight(), 10.0f);
  EXPECT_TRUE(e.getEditorFont().isItalic());
  EXPECT_EQ(e.getPointDiameter(), 5.0);
  EXPECT_EQ(e.getViewOpacity(), 1.0f);
  EXPECT_FALSE(e.getDrawMean());
  EXPECT_TRUE(e.getWantsKeyboardFocus());
  EXPECT_FALSE(e.getBackgroundImage().isValid()); // no size at construction
  EXPECT_TRUE(e.isBackgroundDirty());
  EXPECT_FALSE(e.isConfigurationChanged());
  // The qualified call bypasses virtual dispatch, so this is the answer of DrelEditor itself even
  // where the rig overrides the method.
  EXPECT_EQ(e.DrelEditor::getHeaderVisible(), DrelTypes::header_none);
  EXPECT_EQ(e.DrelEditor::getHeaderFontStyle(), juce::Font::italic);
  EXPECT_EQ(e.getColumnSize(), -1);
  EXPECT_TRUE(e.isColumnVisible("x"));
  EXPECT_EQ(e.editorGetInvXIndex(3.0), -1.0);
  // The placeholder exists from the start but has no parent until setPlaceholder() attaches it.
  EXPECT_EQ(e.getPlaceholder()->getParentComponent(), nullptr);
}

TEST_F(DrelEditorTest, SetDefaultConfigRestoresSettingsButKeepsNameAndHeader)
{
  DrelEditor &e = *editor;
  e.setViewName("v");
  e.setHeaderBackgroundColor(juce::Colours::red);
  e.setDisplayOrder(4);
  e.setViewBounds(3.0, 9.0);
  e.setFontSize(14);
  e.setDomainAlign("");
  e.setLinkedViewIndex(2);
  // The background changes after construction, so the reset has to ask the container again and
  // cannot reuse a remembered colour.
  container.background = juce::Colours::navy;
  e.setDefaultConfig();
  EXPECT_EQ(e.getViewName(), "v");
  EXPECT_EQ(e.getHeaderBackgroundColor(), juce::Colours::red);
  EXPECT_EQ(e.getDisplayOrder(), -1);
  EXPECT_EQ(e.getFontSize(), 10);
  EXPECT_EQ(e.getDomainAlign(), "time");
  EXPECT_EQ(e.getLinkedViewIndex(), -1);
  EXPECT_EQ(e.getBackgroundColor(), juce::Colours::navy);
  // The progress colour of the defaults is not darkened.
  EXPECT_EQ(e.getProgressColor(),
            juce::Colour::contrasting(juce::Colours::navy, juce::Colours::lightblue));
  double min, max;
  e.getViewBounds(&min, &max);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 1.0);
}

TEST_F(DrelEditorTest, ViewBounds)
{
  DrelEditor &e = *editor;
  // The result tells whether the bounds changed. This overload accepts equal bounds as they are,
  // unlike the list overload below.
  ASSERT_TRUE(e.setViewBounds(2.0, 2.0));
  EXPECT_FALSE(e.setViewBounds(2.0, 2.0));

  const struct {
    double a, b, min, max;
  } lists[] = {{5, 5, 5, 6}, {3, 1, 1, 3}, {-2, 4, -2, 4}};
  // The list overload puts the pair in order and widens an empty range by 1: {5, 5} becomes (5, 6)
  // and {3, 1} becomes (1, 3). Each case differs from the bounds left by the one before, otherwise
  // the call would return false.
  for (const auto &c : lists) {
    EXPECT_TRUE(e.setViewBounds(juce::Array<double>{c.a, c.b}));
    double min, max;
    e.getViewBounds(&min, &max);
    EXPECT_EQ(min, c.min) << c.a << " " << c.b;
    EXPECT_EQ(max, c.max) << c.a << " " << c.b;
  }
  // A list with a single value holds no pair and is refused.
  EXPECT_FALSE(e.setViewBounds(juce::Array<double>{1.0}));

  // Autobounds 1 then 0 puts the user's bounds back.
  e.setViewBounds(0.2, 0.8);
  EXPECT_TRUE(e.setViewAutoBounds(DrelTypes::autobounds_minmax));
  e.init_v_range(false); // mode 1: bounds from the data (0, 1)
  double min, max;
  e.getViewBounds(&min, &max);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 1.0);
  // Asking for the mode already in force reports no change.
  EXPECT_FALSE(e.setViewAutoBounds(DrelTypes::autobounds_minmax));
  EXPECT_TRUE(e.setViewAutoBounds(DrelTypes::autobounds_off));
  e.getViewBounds(&min, &max);
  EXPECT_EQ(min, 0.2);
  EXPECT_EQ(max, 0.8);
}

TEST_F(DrelEditorTest, ValueRangeFromTheData)
{
  DrelEditor &e = *editor;
  // A limit that cannot be used is replaced on its own: with NaN and 2 only the minimum becomes 0.
  // Constant data keeps (5, 5) as its default bounds, while the view gets (5, 6) so that its range
  // is not zero.
  const struct {
    double min, max, expectMin, expectMax, viewMax;
  } cases[] = {
      {-1e39, 1e39, 0.0, 1.0, 1.0},         // beyond single precision
      {5.0, 5.0, 5.0, 5.0, 6.0},            // constant data
      {-2.0, 3.0, -2.0, 3.0, 3.0},          // plain
      {std::nan(""), 2.0, 0.0, 2.0, 2.0},   // not a number
      {-INFINITY, INFINITY, 0.0, 1.0, 1.0}, // infinite
  };
  for (const auto &c : cases) {
    set.buffers[0].min = c.min;
    set.buffers[0].max = c.max;
    // The mode is passed explicitly, so the result does not depend on the view's own autobounds
    // setting.
    e.init_v_range(false, DrelTypes::autobounds_minmax);
    double dmin, dmax, vmin, vmax;
    e.getDefaultBounds(&dmin, &dmax);
    e.getViewBounds(&vmin, &vmax);
    EXPECT_EQ(dmin, c.expectMin) << c.min;
    EXPECT_EQ(dmax, c.expectMax) << c.max;
    EXPECT_EQ(vmin, c.expectMin) << c.min;
    EXPECT_EQ(vmax, c.viewMax) << c.max;
  }

  // All buffers visible over an empty visible list: (0, 1).
  e.setAllBuffersVisible(true);
  set.buffers.clear();
  e.setVisibleBufferIndices(false, {});
  e.init_v_range(false, DrelTypes::autobounds_off);
  double dmin, dmax;
  e.getDefaultBounds(&dmin, &dmax);
  EXPECT_EQ(dmin, 0.0);
  EXPECT_EQ(dmax, 1.0);
}

TEST_F(DrelEditorTest, RangeAndLengthOverAllBuffers)
{
  DrelEditor &e = *editor;
  // The results below show the order of the fields: size, minimum, maximum, length and start.
  set.buffers[0] = {10, -1.0, 2.0, 100.0, 5.0};
  set.buffers[1] = {10, -3.0, 1.0, 300.0, 2.0};
  set.buffers[2] = {0, -9.0, 9.0, 900.0, -9.0}; // empty: no length
  e.setAllBuffersVisible(true);
  e.init_v_range(false, DrelTypes::autobounds_minmax);
  double dmin, dmax;
  e.getDefaultBounds(&dmin, &dmax);
  // The value range does include the empty buffer, so its -9 and 9 win.
  EXPECT_EQ(dmin, -9.0);
  EXPECT_EQ(dmax, 9.0);
  e.initOriginalLength(false);
  double length, start;
  e.getOriginalLength(&length, &start);
  // The empty buffer is left out of the length, otherwise the results would be 900 and -9 instead
  // of 300 and 2.
  EXPECT_EQ(length, 300.0);
  EXPECT_EQ(start, 2.0);

  // The second 1 is a duplicate and 7 is no index among three buffers; both are dropped and the
  // order of the others is kept.
  e.setVisibleBufferIndices(false, {1, 0, 1, 7});
  EXPECT_EQ(e.getVisibleBufferIndices(), (juce::Array<int>{1, 0}));
  // A list without one valid index leaves the visible buffers as they were.
  e.setVisibleBufferIndices(false, {7});
  EXPECT_EQ(e.getVisibleBufferIndices(), (juce::Array<int>{1, 0}));
  e.init_v_range(false, DrelTypes::autobounds_minmax);
  e.getDefaultBounds(&dmin, &dmax);
  // Only buffers 1 and 0 count now: the smaller of -3 and -1, and the larger of 1 and 2.
  EXPECT_EQ(dmin, -3.0);
  EXPECT_EQ(dmax, 2.0);

  e.setInactiveBufferIndices(false, {2, 0, 2});
  EXPECT_EQ(e.getInactiveBufferIndices(), (juce::Array<int>{2, 0}));
  // Here the rule differs from the visible list: a list without valid indexes empties the inactive
  // one.
  e.setInactiveBufferIndices(false, {7});
  EXPECT_TRUE(e.getInactiveBufferIndices().isEmpty());
}

TEST_F(DrelEditorTest, ClampsAndNormalises)
{
  DrelEditor &e = *editor;
  // Values below the minimum are raised to it, 3 for the point diameter and 1 for the line
  // thickness.
  e.setPointDiameter(1.5);
  EXPECT_EQ(e.getPointDiameter(), 3.0);
  e.setLineThickness(0);
  EXPECT_EQ(e.getLineThickness(), 1);
  e.setViewOpacity(2.0f);
  EXPECT_EQ(e.getViewOpacity(), 1.0f);
  e.setViewOpacity(0.5f);
  EXPECT_EQ(e.getViewOpacity(), 0.5f);

  // A negative width extends to the left: 10 - 4 = 6 becomes the left edge and the width turns
  // into 4. A height of 0 is raised to 1.
  e.setZoomRect(10, 10, -4, 0);
  EXPECT_EQ(e.getZoomRect(), juce::Rectangle<int>(6, 10, 4, 1));

  editor->setColumnCount(1);
  // One column takes the first two numbers as its minimum and maximum; the rest have no column to
  // go to.
  e.setDepth({1, 2, 3, 4, 5});
  EXPECT_EQ(e.getDepthMinima(), (juce::Array<double>{1}));
  EXPECT_EQ(e.getDepthMaxima(), (juce::Array<double>{2}));
  // Without columns nothing is kept, not even the pair stored just before.
  editor->setColumnCount(0);
  e.setDepth({1, 2, 3, 4});
  EXPECT_TRUE(e.getDepthMinima().isEmpty());
}

TEST_F(DrelEditorTest, ZoomRectangleSetsValueBounds)
{
  DrelEditor &e = *editor;
  e.setBounds(0, 0, 100, 50);
  e.startZoomRect(10, 10, 0, 0);
  EXPECT_TRUE(e.isZoomRect());
  // Pixels count downwards and values upwards, so the top edge gives the maximum, 1 - 10 / 50 =
  // 0.8, and the bottom edge the minimum, 1 - 25 / 50 = 0.5.
  e.setZoomRect(10, 10, 20, 15); // y 10 .. 25 of 50 px over (0, 1)
  e.endZoomRect();
  EXPECT_FALSE(e.isZoomRect());
  double min, max;
  e.getViewBounds(&min, &max);
  EXPECT_DOUBLE_EQ(min, 0.5);
  EXPECT_DOUBLE_EQ(max, 0.8);
  // Ending the zoom puts the rectangle back to its idle value.
  EXPECT_EQ(e.getZoomRect(), juce::Rectangle<int>(-1, -1, 0, 0));
}

TEST_F(DrelEditorTest, CoordinateMapping)
{
  DrelEditor &e = *editor;
  e.setBounds(0, 0, 200, 100);
  // The domain of 200 units covers 200 pixels, so position 200 lies at pixel 200 - 100 = 100.
  // Vertically, 0.25 of 100 pixels is measured from the bottom, which gives y 75.
  container.domainMin = 100.0;
  container.domainMax = 300.0;
  EXPECT_DOUBLE_EQ(e.editorGetX(200.0), 100.0);
  EXPECT_DOUBLE_EQ(e.editorGetInvX(100.0), 200.0);
  EXPECT_DOUBLE_EQ(e.editorGetY(0.25), 75.0);
  EXPECT_DOUBLE_EQ(e.editorGetInvY(75.0), 0.25);
  container.domainMax = 100.0; // zero domain range
  // A zero range would mean a division by zero; the mapping answers 0 instead.
  EXPECT_EQ(e.editorGetX(150.0), 0.0);
  e.setBounds(0, 0, 200, 0); // zero height: scale 1
  // With a scale of 1 and the bottom at 0, a y of -3 lies 3 units above the minimum 0.
  EXPECT_DOUBLE_EQ(e.editorGetInvY(-3.0), 3.0);
}

TEST_F(DrelEditorTest, ColoursReachTheInnerEditorAndItsContainer)
{
  // The inner editor gets a container of its own, so that a refresh can be attributed to one end
  // of the chain.
  rig::FakeContainer innerContainer;
  rig::TestEditor inner(&set.buffers[0], &set, &listener, &innerContainer);
  editor->setInnerEditor(&inner);
  // Taken before the change, to show that the outer container is not refreshed along with the
  // inner one.
  const int refreshes = container.refreshCount;
  EXPECT_TRUE(editor->setForegroundColor(juce::Colours::red));
  EXPECT_EQ(inner.getForegroundColor(), juce::Colours::red);
  EXPECT_EQ(inner.foregroundChanges, 1);
  EXPECT_GT(innerContainer.refreshCount, 0); // the last editor of the chain is refreshed
  EXPECT_EQ(container.refreshCount, refreshes);
  EXPECT_TRUE(editor->isConfigurationChanged());
  EXPECT_EQ(editor->getInactiveColor(),
            juce::Colours::red.interpolatedWith(juce::Colours::lightgrey, 0.7f).withAlpha(0.3f));

  // Equal colour: false, nothing touched.
  rig::TestEditor lone(nullptr, nullptr, &listener, &container);
  lone.setBackgroundColor(juce::Colours::green);
  EXPECT_EQ(lone.backgroundChanges, 1);
  EXPECT_FALSE(lone.setBackgroundColor(juce::Colours::green));
  EXPECT_EQ(lone.backgroundChanges, 1);
  // The inactive colour stops following once set.
  lone.setInactiveColor(juce::Colours::blue);
  lone.setForegroundColor(juce::Colours::orange);
  EXPECT_EQ(lone.getInactiveColor(), juce::Colours::blue);
  // The inner editor is local and dies at the end of this body, while the outer one lives until
  // the fixture is destroyed. The link must be cut first or it would point to a dead object.
  editor->setInnerEditor(nullptr);
}

TEST_F(DrelEditorTest, ForemostOffDeselectsUnlessSelecting)
{
  editor->setForemost(true);
  // While a selection is being made, losing the foremost state must not discard it, so the count
  // stays at 0 until selecting is switched off.
  editor->setSelecting(true);
  editor->setForemost(false);
  EXPECT_EQ(editor->deselects, 0);
  editor->setForemost(true);
  editor->setSelecting(false);
  editor->setForemost(false);
  EXPECT_EQ(editor->deselects, 1);
}

TEST_F(DrelEditorTest, ChangeInterfaceAsksTheOwnerOnlyForAnotherName)
{
  // "test" is the view's current interface, so no request is sent. For another name the owner
  // receives the new name first and the current one second.
  editor->changeInterface("test");
  EXPECT_TRUE(listener.calls.empty());
  editor->changeInterface("wave");
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0], "changeEditorInterface wave test");
}

// A view re-rendered into an image of its old size would lose what lies
// past its new edge (a narrower view drew its newest frames off the image).
TEST_F(DrelEditorTest, BackgroundImageTakesTheNewSizeWithinTwoPixels)
{
  editor->setBounds(0, 0, 40, 20);
  editor->updateBackgroundOffscreens();
  ASSERT_TRUE(editor->getBackgroundImage().isValid());
  EXPECT_FALSE(editor->isBackgroundDirty());
  // Each retain of the buffer set is matched by a release once the rendering is over.
  EXPECT_EQ(set.retains, 1);
  EXPECT_EQ(set.releases, 1);

  // Grown by 2, then shrunk by 2: the image takes the size, rendered fully.
  for (int side : {2, -2}) {
    SCOPED_TRACE(side);
    // The size is taken relative to the current one, so the view goes from 40 x 20 to 42 x 22 and
    // back again.
    const int w = editor->getWidth() + side, h = editor->getHeight() + side;
    editor->setBounds(0, 0, w, h);
    const int paints = editor->paints;
    editor->updateBackgroundOffscreens();
    EXPECT_EQ(editor->getBackgroundImage().getWidth(), w);
    EXPECT_EQ(editor->getBackgroundImage().getHeight(), h);
    // Exactly one more paint shows a real rendering at the new size and not a stretched copy.
    EXPECT_EQ(editor->paints, paints + 1);
    EXPECT_FALSE(editor->isBackgroundDirty());
  }
}

TEST_F(DrelEditorTest, BackgroundImageStretchesTheOldContentFirstWhenGrownByThree)
{
  editor->setBounds(0, 0, 40, 20);
  editor->updateBackgroundOffscreens(); // line at y 10 of 20
  const juce::File before = rig::outputFolder().getChildFile("background_before.png");
  ASSERT_TRUE(rig::writePng(editor->getBackgroundImage(), before));

  editor->setBounds(0, 0, 80, 40);
  // From here the first update only stretches the old image and leaves it marked dirty; the second
  // one renders. The paint count tells the two apart.
  const int paints = editor->paints;
  editor->updateBackgroundOffscreens();
  const juce::File after = rig::outputFolder().getChildFile("background_stretched.png");
  ASSERT_TRUE(rig::writePng(editor->getBackgroundImage(), after));
  const juce::Image stretched = rig::readPng(after);
  ASSERT_EQ(stretched.getWidth(), 80);
  ASSERT_EQ(stretched.getHeight(), 40);
  EXPECT_EQ(editor->paints, paints); // no render: the old image, stretched
  EXPECT_TRUE(editor->isBackgroundDirty());
  // The 1-pixel line at y 10 now covers y 20 and 21.
  EXPECT_LT(stretched.getPixelAt(40, 20).getBrightness(), 0.6f);
  // The background grey of 227 has a brightness of about 0.89. The limit of 0.6 used for the line
  // leaves room for stretched pixels that are blended and not fully black.
  EXPECT_EQ(stretched.getPixelAt(40, 5).getRed(), 227);
  EXPECT_EQ(stretched.getPixelAt(40, 35).getRed(), 227);

  // The next render draws at the new size: a 1-pixel line at y 20.
  editor->updateBackgroundOffscreens();
  EXPECT_EQ(editor->paints, paints + 1);
  const juce::Image rendered = editor->getBackgroundImage();
  // After the real rendering the line is exactly black and a single pixel high, so y 21 shows the
  // background again.
  EXPECT_EQ(rendered.getPixelAt(40, 20), juce::Colours::black);
  EXPECT_EQ(rendered.getPixelAt(40, 21).getRed(), 227);
}

TEST_F(DrelEditorTest, OpacityImageIsTheBackgroundAtTheOpacity)
{
  editor->setBounds(0, 0, 10, 10);
  editor->setOpacity(0.5f);
  editor->updateOpacityOffscreen();
  const juce::Image &img = editor->getOpacityImage();
  ASSERT_TRUE(img.isValid());
  // The expected alpha goes through the same colour conversion, so the rounding of 0.5 to a byte
  // cannot cause a mismatch.
  EXPECT_EQ(img.getPixelAt(5, 5).getAlpha(), container.background.withAlpha(0.5f).getAlpha());
}

TEST_F(DrelEditorTest, PlaceholderStrip)
{
  editor->setBounds(0, 0, 120, 60);
  // Superposed views need no strip, so the placeholder stays detached.
  container.layout = DrelTypes::layout_superposed;
  editor->setPlaceholder(false);
  EXPECT_EQ(editor->getPlaceholder()->getParentComponent(), nullptr);

  container.layout = DrelTypes::layout_juxtaposed;
  editor->setPlaceholder(false);
  ASSERT_EQ(editor->getPlaceholder()->getParentComponent(), editor.get());
  // In a layout that is not vertical the strip spans the full width at the top and is 10 pixels
  // high.
  EXPECT_EQ(editor->getPlaceholder()->getBounds(), juce::Rectangle<int>(0, 0, 120, 10));
  const juce::File file = rig::outputFolder().getChildFile("placeholder.png");
  ASSERT_TRUE(rig::writePng(rig::render(*editor->getPlaceholder()), file));
  const juce::Image strip = rig::readPng(file);
  ASSERT_EQ(strip.getWidth(), 120);
  ASSERT_EQ(strip.getHeight(), 10);
  const juce::Colour bg = container.background;
  EXPECT_EQ(strip.getPixelAt(60, 1), bg.darker(0.3f));   // outline
  EXPECT_EQ(strip.getPixelAt(60, 2), bg.brighter(0.3f)); // light edge
  EXPECT_EQ(strip.getPixelAt(60, 7), bg.darker(0.3f));   // dark edge at h - 3
  // The inside between the two edges keeps the plain background colour.
  EXPECT_EQ(strip.getPixelAt(110, 5), bg);

  // A mixed layout keeps the "superposed" group without placeholder.
  container.layout = DrelTypes::layout_mixed_juxtaposed;
  editor->setPlaceholder(false);
  EXPECT_EQ(editor->getPlaceholder()->getParentComponent(), nullptr);
  // In a mixed layout the view's own group decides. Once it is "juxtaposed" the strip appears, and
  // a vertical container turns it into a column 10 pixels wide along the left side.
  editor->setMixedGroup("juxtaposed");
  container.vertical = true;
  editor->setPlaceholder(false);
  EXPECT_EQ(editor->getPlaceholder()->getBounds(), juce::Rectangle<int>(0, 0, 10, 60));
  // Passing true takes the strip away again, although layout and group still call for one.
  editor->setPlaceholder(true);
  EXPECT_EQ(editor->getPlaceholder()->getParentComponent(), nullptr);
}

TEST_F(DrelEditorTest, PlaceholderDoubleClickShowsTheView)
{
  editor->setViewVisible(false);
  auto *p = editor->getPlaceholder();
  // The handler is called directly with a made-up double click, so the test needs no window and no
  // event loop.
  p->mouseDoubleClick(rig::mouse(*p, 1, 1, rig::modLeft, 2));
  EXPECT_TRUE(editor->getViewVisible());
}

TEST_F(DrelEditorTest, ProgressBarOnlyStrictlyInsideTheUnitInterval)
{
  editor->setBounds(0, 0, 100, 50);
  for (double p : {0.0, 1.0}) {
    editor->setProgress(p);
    EXPECT_TRUE(editor->isInProgress());
    // The image starts out fully transparent, so an alpha of 0 in the middle means that nothing
    // was drawn there.
    juce::Image img(juce::Image::ARGB, 100, 50, true);
    juce::Graphics g(img);
    editor->drawProgress(g);
    EXPECT_EQ(img.getPixelAt(50, 25).getAlpha(), 0) << p;
  }
  editor->setProgress(0.5);
  juce::Image img(juce::Image::ARGB, 100, 50, true);
  juce::Graphics g(img);
  editor->drawProgress(g);
  // Bar (10, 20, 80, 10): outline black, inside grey.
  EXPECT_EQ(img.getPixelAt(10, 25), juce::Colours::black);
  EXPECT_GT(img.getPixelAt(50, 25).getAlpha(), 0);
  // A pixel to the left of the bar stays transparent, so the drawing keeps to its rectangle.
  EXPECT_EQ(img.getPixelAt(5, 25).getAlpha(), 0);
}

TEST_F(DrelEditorTest, ColourForBufferFadesOtherBuffers)
{
  editor->setAllBuffersVisible(true);
  editor->setCurrentBuffer(1);
  editor->setOtherBufferFade(0.75f);
  const juce::Colour c = juce::Colours::red;
  EXPECT_EQ(editor->getColorForBuffer(c, &set.buffers[1]), c);
  // A fade of 0.75 leaves 1 - 0.75 = 0.25 of the alpha. Buffer 1 is the current one and keeps its
  // colour.
  EXPECT_EQ(editor->getColorForBuffer(c, &set.buffers[0]), c.withMultipliedAlpha(0.25f));
  // With only one buffer shown the fade does not apply, although buffer 0 is still not the current
  // one.
  editor->setAllBuffersVisible(false);
  EXPECT_EQ(editor->getColorForBuffer(c, &set.buffers[0]), c);
}

} // namespace
