// The waveform editors inside the editor container: built by createEditor
// for the "wave" table and edited through the container's mouse tools.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/wave/multiwave_editor.h"
#include "keloeditor/wave/wave_editor.h"
#include "rig/container_rig.h"
#include "wave_fixture.h"

using wavetest::WaveTest;

namespace {

// Runs the wave editors in a real container of 200 x 100 pixels. The rulers, scrollbar and toolbar
// are turned off so that they take no room from the editor, as the pencil test needs one wider
// than 100 pixels.
struct InContainer : WaveTest {
  void SetUp() override
  {
    WaveTest::SetUp();
    container = std::make_unique<EditorContainer>(&listener);
    container->setRangeRulerVisible(false);
    container->setDomainRulerVisible(false);
    container->setDomainScrollbarVisible(false);
    container->setToolbarVisible(DrelTypes::toolbar_hidden);
    container->setBounds(0, 0, 200, 100);
  }
  void TearDown() override
  {
    // The container holds a pointer to the fixture's listener and its editors show the fixture's
    // tracks, so it goes before the base class cleans up.
    container.reset();
    WaveTest::TearDown();
  }
  // Creates the editor, then lays it out as the single member of a multi-editor, which gives it
  // the bounds the mouse tools work with. A null result is handed back before any layout, for the
  // caller to assert on.
  DrelEditor *show(KeLoTrackSt *t, _drel_guiInterface *table)
  {
    DrelEditor *e = container->createEditor(t, &c, table);
    if (e == nullptr)
      return nullptr;
    container->setLayout(DrelTypes::layout_juxtaposed, {});
    container->createMultiEditor({e}, false);
    container->updateContainer(true, false);
    return e;
  }
  std::unique_ptr<EditorContainer> container;
};

} // namespace

TEST_F(InContainer, WaveTablesBuildWaveEditors)
{
  KeLoTrackSt *t = track(10, std::vector<float>(10, 0.0f));
  DrelEditor *e = show(t, reinterpret_cast<_drel_guiInterface *>(wave));
  // The cast hides the table's own type, so the dynamic_cast shows that the container chose the
  // right class by itself.
  ASSERT_NE(dynamic_cast<WaveEditor *>(e), nullptr);
  EXPECT_EQ(e->getObject(), t);
  EXPECT_EQ(EditorContainer::getEditorFactory(DrelTypes::interface_wave) != nullptr, true);
}

TEST_F(InContainer, MultiwaveTablesBuildMultiwaveEditorsThatOpenInnerViews)
{
  // 60 values make 20 frames of 3 columns.
  KeLoTrackSt *t = track(20, std::vector<float>(60, 0.25f), 3);
  DrelEditor *e = show(t, reinterpret_cast<_drel_guiInterface *>(multi));
  auto *m = dynamic_cast<MultiwaveEditor *>(e);
  ASSERT_NE(m, nullptr);
  // The container builds the inner single-column editor of a column.
  m->openEditorForWave(2);
  ASSERT_NE(dynamic_cast<WaveEditor *>(m->getInnerEditor()), nullptr);
  // Columns count from 0, so 2 is the last of the three, and the inner editor reads its data from
  // that offset.
  EXPECT_EQ(m->getInnerEditor()->getDataOnset(), 2);
  m->closeInnerEditor();
  EXPECT_EQ(m->getInnerEditor(), nullptr);
}

TEST_F(InContainer, PencilStrokeThroughTheToolsChangesTheTrack)
{
  KeLoTrackSt *t = track(201, std::vector<float>(201, 0.0f));
  auto *e = dynamic_cast<WaveEditor *>(show(t, reinterpret_cast<_drel_guiInterface *>(wave)));
  ASSERT_NE(e, nullptr);
  container->setTool(DrelTypes::tool_draw);
  const juce::Rectangle<int> b = e->getBounds();
  ASSERT_GT(b.getWidth(), 100);
  // A stroke from a quarter to half the width at three quarters of the height.
  const int x0 = b.getX() + b.getWidth() / 4, x1 = b.getX() + b.getWidth() / 2;
  // Pixels count downwards, so a quarter from the top is a positive value.
  const int y = b.getY() + b.getHeight() / 4;
  container->setMouseDown(x0, y, rig::mods(rig::modLeft));
  container->setMouseDrag(x1, y, rig::mods(rig::modLeft));
  container->setMouseUp(x1, y, rig::mods(0));
  // Read back through the table: the frames under the stroke hold its value.
  const double v = e->editorGetInvY(y - b.getY());
  // One frame is left out at each end, where rounding a pixel to a frame may fall on either side
  // of the stroke.
  const int f0 = (int)e->editorGetInvXIndex(x0 - b.getX()) + 1;
  const int f1 = (int)e->editorGetInvXIndex(x1 - b.getX()) - 1;
  ASSERT_LT(f0, f1);
  for (int i = f0; i <= f1; ++i)
    EXPECT_NEAR(wave->get(t, &c, 0, i), v, 1e-5) << i;
  // The first and last frames lie outside the stroke and must keep their zeros.
  EXPECT_EQ(wave->get(t, &c, 0, 0), 0.0);
  EXPECT_EQ(wave->get(t, &c, 0, 200), 0.0);
}
