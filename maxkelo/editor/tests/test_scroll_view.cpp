// The view component of "kelo.scroll" outside Max: replacing a view by an
// editor of another interface when no editor can be made for it; the value
// panels of its multiwave view.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "ext.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/table/matrix_editor.h"
#include "maxapi_host.h"
#include "scroll/kelo_scroll.h"
#include "scroll/scroll_view.h"
#include "wave_fixture.h"

namespace {

// Callback for the fixture's qelem: a queued repaint that gets served leaves the owner untouched.
void noop(void *) {}

// A factory that fails by its return value, with no exception raised.
DrelEditor *noEditor(void *, void *, _drel_guiInterface *, DrelContainer *, DrelEditorListener *)
{
  return nullptr;
}

// A factory that fails by an exception. The test tells it from noEditor by address, since only
// this failure is checked for a console error.
DrelEditor *throwingEditor(void *, void *, _drel_guiInterface *, DrelContainer *,
                           DrelEditorListener *)
{
  throw std::bad_alloc();
}

// Holds a bare, zeroed owner with only the list and the qelem filled in. Each view built on &owner
// lives in a test body, so it is gone before TearDown frees those two.
struct ScrollViewTest : wavetest::WaveTest {
  keloscroll_st owner{};
  // The matrix factory found at SetUp, kept because the tests overwrite the entry, which is shared
  // through static calls.
  EditorFactory matrixFactory = nullptr;

  void SetUp() override
  {
    wavetest::WaveTest::SetUp();
    owner.views = linklist_new();
    owner.qelem_repaint = qelem_new(&owner, reinterpret_cast<method>(noop));
    matrixFactory = EditorContainer::getEditorFactory(DrelTypes::interface_matrix);
  }
  void TearDown() override
  {
    // Done here as well as in the test: an ASSERT that fails returns early and would leave a
    // failing factory in place for later tests.
    EditorContainer::setEditorFactory(DrelTypes::interface_matrix, matrixFactory);
    qelem_free(owner.qelem_repaint);
    object_free(owner.views);
    wavetest::WaveTest::TearDown();
  }
};

} // namespace

// The external's deferred interface change, which these tests call directly.
void keloscroll_change_interface_delayed(keloscroll_st *, t_symbol *, short, t_atom *) {}

TEST_F(ScrollViewTest, AFailedReplacementKeepsTheOldView)
{
  // 16 values in two columns make the 8 frames.
  KeLoTrackSt *t = track(8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 2);
  auto view = std::make_unique<KeLoScrollEditorContainer>(&owner);
  view->setBounds(0, 0, 256, 128);
  EditorContainer *container = view->getEditorContainer();
  DrelEditor *old = container->createEditor(t, &c, reinterpret_cast<_drel_guiInterface *>(multi));
  ASSERT_NE(old, nullptr);
  container->createMultiEditor({old}, true);
  ASSERT_EQ(container->getNumEditors(), 1);
  // A marker: an editor rebuilt in place of the old one would not carry this colour.
  old->setForegroundColor(juce::Colours::red);

  struct Case {
    const char *what;
    EditorFactory factory;
  };
  for (const Case &k : {Case{"no editor", noEditor}, Case{"a throwing factory", throwingEditor}}) {
    SCOPED_TRACE(k.what);
    EditorContainer::setEditorFactory(DrelTypes::interface_matrix, k.factory);
    maxapi_host::clear_console();
    // Starts as true, so that a call that throws before assigning cannot pass the EXPECT_FALSE
    // below.
    bool replaced = true;
    EXPECT_NO_THROW(replaced =
                        view->changeEditorInterfaceDelayed(old, t, &c, "matrix", "multiwave"));
    EXPECT_FALSE(replaced);
    // The old view is still the container's, alive and unchanged.
    ASSERT_EQ(container->getNumEditors(), 1);
    EXPECT_EQ(container->getEditor(0), old);
    EXPECT_EQ(container->getIndexOfView(old), 0);
    EXPECT_EQ(old->getForegroundColor(), juce::Colours::red);
    EXPECT_EQ(old->getObject(), t);
    // Sends a change notice through the kept pointer, so the old editor has to work and not merely
    // be listed.
    old->objectChanged(DrelTypes::change_type(6), true);
    if (k.factory == throwingEditor) {
      const auto lines = maxapi_host::take_console();
      // The console was cleared at the start of this pass, so the one line belongs to this
      // replacement. The ASSERT also guards the access to lines[0].
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].kind, maxapi_host::Console_kind::error);
    }
  }
  // The factory back: the same call replaces the view by a table.
  EditorContainer::setEditorFactory(DrelTypes::interface_matrix, matrixFactory);
  // From here on the checks reach the editor through the container, not through old.
  EXPECT_TRUE(view->changeEditorInterfaceDelayed(old, t, &c, "matrix", "multiwave"));
  ASSERT_EQ(container->getNumEditors(), 1);
  EXPECT_NE(dynamic_cast<MatrixEditor *>(container->getEditor(0)), nullptr);
  view.reset();
}

// A replacement keeps the shown window when the new view spans the same
// extent (multiwave to wave over one track).
TEST_F(ScrollViewTest, AReplacementOverTheSameExtentKeepsTheZoom)
{
  // 256 frames of two columns.
  std::vector<float> values(512);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = (float)(i % 7) / 7.0f;
  KeLoTrackSt *t = track(256, values, 2);
  auto view = std::make_unique<KeLoScrollEditorContainer>(&owner);
  view->setBounds(0, 0, 256, 128);
  EditorContainer *container = view->getEditorContainer();
  DrelEditor *old = container->createEditor(t, &c, reinterpret_cast<_drel_guiInterface *>(multi));
  ASSERT_NE(old, nullptr);
  container->createMultiEditor({old}, true);
  container->alignEditors(false, false);
  const double min = container->getRangeMin(), max = container->getRangeMax();
  ASSERT_LT(min, max);
  // The second quarter of the range: for 0 to 1000 this is 250 to 500. It touches neither end, so
  // a reset to the full range would shift both bounds.
  const double a = min + (max - min) / 4, b = min + (max - min) / 2;
  container->setDomainBounds(a, b);
  // Confirms the window before the replacement, so that a later mismatch comes from the
  // replacement itself.
  ASSERT_NEAR(container->getVisibleMin(), a, 1e-9);
  ASSERT_NEAR(container->getVisibleMax(), b, 1e-9);
  ASSERT_TRUE(view->changeEditorInterfaceDelayed(old, t, &c, "wave", "multiwave"));
  ASSERT_EQ(container->getNumEditors(), 1);
  EXPECT_EQ(container->getRangeMin(), min);
  EXPECT_EQ(container->getRangeMax(), max);
  EXPECT_NEAR(container->getVisibleMin(), a, 1e-9);
  EXPECT_NEAR(container->getVisibleMax(), b, 1e-9);
  view.reset();
}

// The box's own view, a multiwave editor in its container: the value panels
// show large, negative and tiny bounds in full, the ruler widened to hold
// them.
TEST_F(ScrollViewTest, TheValuePanelsShowLargeAndTinyBoundsInFull)
{
  KeLoTrackSt *t = track(256, std::vector<float>(512, 1234567.0f), 2);
  auto view = std::make_unique<KeLoScrollEditorContainer>(&owner);
  view->setBounds(0, 0, 256, 128);
  EditorContainer *container = view->getEditorContainer();
  DrelEditor *e = container->createEditor(t, &c, reinterpret_cast<_drel_guiInterface *>(multi));
  ASSERT_NE(e, nullptr);
  container->createMultiEditor({e}, true);
  container->alignEditors(false, false);
  // The texts are whole numbers for large bounds (-9876543.21 loses its fraction) and plain
  // decimals, without an exponent, for tiny ones.
  const struct {
    double lo, hi;
    const char *loText, *hiText;
  } cases[] = {
      {1234567, 2345678, "1234567", "2345678"},
      {-9876543.21, 2345678, "-9876543", "2345678"},
      {1e-7, 5e-7, "0.0000001", "0.0000005"},
  };
  for (const auto &k : cases) {
    container->setViewBounds(0, k.lo, k.hi);
    // Read again for each case, after the bounds are set, because the ruler's width may follow the
    // texts. It may take at most a quarter of the view, 64 of 256 pixels.
    const int R = container->getRangeRulerSize();
    EXPECT_LE(R, 256 / 4);
    // Collects the texts with their boxes from the drawing call, so the wording can be compared
    // exactly, without reading pixels.
    const std::vector<rig::DrawnText> boxes = rig::drawnTextBoxes(
        R, e->getHeight(), [&](juce::Graphics &g) { e->drawInfoBackground(g); });
    juce::StringArray texts;
    for (const rig::DrawnText &t : boxes) {
      texts.add(t.text);
      // Half a pixel of tolerance on either side; a box beyond it would be cut off at the ruler's
      // edge.
      EXPECT_GE(t.box.getX(), -0.5f) << t.text;
      EXPECT_LE(t.box.getRight(), R + 0.5f) << t.text << " on a ruler of " << R;
    }
    const juce::String all = texts.joinIntoString(" | ");
    // StringArray::contains matches whole entries: a shortened "123456" or a longer "1234567.0"
    // would fail.
    EXPECT_TRUE(texts.contains(k.loText)) << k.loText << " in " << all;
    EXPECT_TRUE(texts.contains(k.hiText)) << k.hiText << " in " << all;
  }
  view.reset();
}
