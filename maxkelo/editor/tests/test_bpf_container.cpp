// The break-point views inside the editor container: built by createEditor
// for the "bpf" and "multibpf" tables and edited through its mouse tools.
#include <memory>

#include "bpf_fixture.h"
#include "keloeditor/container/editor_container.h"
#include "rig/container_rig.h"

using namespace bpftest;

namespace {

struct InContainer : BpfFixture {
  rig::RecordingListener listener;
  // Declared after `listener`, whose address it is given, so it is also destroyed first.
  std::unique_ptr<EditorContainer> box;
  void SetUp() override
  {
    BpfFixture::SetUp();
    box = std::make_unique<EditorContainer>(&listener);
    box->setRangeRulerVisible(false);
    box->setDomainRulerVisible(false);
    box->setDomainScrollbarVisible(false);
    box->setToolbarVisible(DrelTypes::toolbar_hidden);
    box->setBounds(0, 0, 200, 100);
  }
  void TearDown() override
  {
    // The reverse of SetUp: the container goes while the base fixture's state still stands.
    box.reset();
    BpfFixture::TearDown();
  }
  // Creates the editor and puts it on display as the container's one editor, or returns null if
  // none was built. The callers don't delete the result; it stays with the container.
  DrelEditor *show(KeLoTrackSt *t, _drel_guiInterface *table)
  {
    DrelEditor *e = box->createEditor(t, nullptr, table);
    if (e == nullptr)
      return nullptr;
    box->setLayout(DrelTypes::layout_juxtaposed, {});
    box->createMultiEditor({e}, false);
    box->updateContainer(true, false);
    return e;
  }
};

} // namespace

TEST_F(InContainer, BothKindsAreBuiltForTheirTables)
{
  KeLoTrackSt *t = track({0, 100, 200}, {1, 2, 3, 4, 5, 6}, 2);
  DrelEditor *e = show(t, bpfTable());
  ASSERT_NE(dynamic_cast<BpfEditor *>(e), nullptr);
  // This editor never goes through createMultiEditor, so the test owns and deletes it.
  std::unique_ptr<DrelEditor> m(box->createEditor(t, nullptr, multiTable()));
  EXPECT_NE(dynamic_cast<MultibpfEditor *>(m.get()), nullptr);
  // The default title (a tab's label) is the interface name.
  EXPECT_EQ(e->getDefaultTitle(), juce::String(bpfTable()->interface_name));
  EXPECT_EQ(m->getDefaultTitle(), juce::String(multiTable()->interface_name));
}

TEST_F(InContainer, TheDrawToolAddsAPointAndTheEditToolMovesIt)
{
  KeLoTrackSt *t = track({0, 1000}, {0, 10});
  auto *e = dynamic_cast<BpfEditor *>(show(t, bpfTable()));
  ASSERT_NE(e, nullptr);
  const juce::Rectangle<int> b = e->getBounds();
  // Guards the mouse positions below, which are worked out from the laid-out bounds.
  ASSERT_GT(b.getWidth(), 50);
  box->setTool(DrelTypes::tool_draw);
  const int x = b.getX() + b.getWidth() / 2, y = b.getY() + b.getHeight() / 2;
  // The mouse takes container coordinates but the inverse mappings take the editor's own, so its
  // origin is subtracted. Both are read before the click to serve as expected values.
  const double time = e->editorGetInvX(x - b.getX()), value = e->editorGetInvY(y - b.getY());
  box->setMouseDown(x, y, rig::mods(rig::modLeft));
  box->setMouseUp(x, y, rig::mods(0));
  ASSERT_EQ(t->size, 3);
  // The middle of the view lies between times 0 and 1000, so the new point becomes index 1.
  EXPECT_EQ(times(t)[1], time);
  EXPECT_FLOAT_EQ(values(t)[1], (float)value);
  EXPECT_EQ(e->getSelection().size(), 1);

  box->setTool(DrelTypes::tool_edit);
  // Pressing on the same pixel grabs the point just drawn.
  box->setMouseDown(x, y, rig::mods(rig::modLeft));
  box->setMouseDrag(x, y + 10, rig::mods(rig::modLeft));
  box->setMouseUp(x, y + 10, rig::mods(0));
  // A purely vertical drag must leave the time exactly as it was; y grows downwards, so the value
  // falls.
  EXPECT_EQ(times(t)[1], time);
  EXPECT_LT(values(t)[1], (float)value);
}
