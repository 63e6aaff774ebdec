// The inner editor a table view opens on an object cell: every object it
// fetches is released, and every editor it made is deleted, whether it is
// closed, replaced, moved to another row or left open when the table goes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "keloeditor/table/matrix_editor.h"
#include "rig/editor_rig.h"
#include "table_fixture.h"
#include "wave_fixture.h"

using tabletest::Table;

namespace {

// Builds table views over the same cells for the object cells.
class InnerContainer : public rig::FakeContainer {
public:
  DrelEditorListener *owner = nullptr;
  int made = 0;
  DrelEditor *createEditor(void *object, void *data, _drel_guiInterface *table) override
  {
    ++made;
    return createMatrixEditor(object, data, reinterpret_cast<_drelGuiInterfaceMatrix *>(table),
                              this, owner);
  }
};

struct MatrixInner : ::testing::Test {
  void SetUp() override
  {
    rig::initJuce();
    fake.drelListener = &listener;
    fake.owner = &listener;
    table = std::make_unique<Table>(6, 2);
    table->record.get_object = [](void *, void *d, int, int, void **view, _drel_guiInterface **t,
                                  char **text) {
      Table *tb = Table::of(d);
      ++tb->objectsOut;
      *view = tb;
      *t = tb->head();
      std::strcpy(*text, "inner");
      return 1;
    };
    editor.reset(createMatrixEditor(nullptr, table.get(), &table->record, &fake, &listener));
    fake.views.add(editor.get());
    editor->setBounds(0, 0, 400, 200);
  }
  void TearDown() override
  {
    fake.views.clear();
    editor.reset();
  }
  juce::Component *inner() const
  {
    for (auto *c : editor->getChildren())
      if (dynamic_cast<MatrixEditor *>(c) != nullptr)
        return c;
    return nullptr;
  }

  InnerContainer fake;
  wavetest::ChangeListener listener;
  std::unique_ptr<Table> table;
  std::unique_ptr<MatrixEditor> editor;
};

} // namespace

TEST_F(MatrixInner, EveryFetchedObjectIsReleasedAndEveryEditorDeleted)
{
  editor->openEditorForObject(1, 0);
  ASSERT_EQ(fake.made, 1);
  EXPECT_EQ(table->objectsOut, 1);
  juce::Component::SafePointer<juce::Component> first(inner());
  ASSERT_NE(first.getComponent(), nullptr);
  // Another row: the first editor goes with its object.
  editor->openEditorForObject(3, 0);
  EXPECT_EQ(first.getComponent(), nullptr);
  EXPECT_EQ(table->objectsOut, 1);
  // A replacement deletes the editor it replaces.
  juce::Component::SafePointer<juce::Component> second(inner());
  ASSERT_NE(second.getComponent(), nullptr);
  DrelEditor *replacement =
      createMatrixEditor(table.get(), table.get(), &table->record, &fake, &listener);
  editor->replaceInnerEditor(second.getComponent(), replacement);
  EXPECT_EQ(second.getComponent(), nullptr);
  EXPECT_EQ(inner(), replacement);
  // Closing releases the object.
  editor->closeInnerEditor();
  EXPECT_EQ(table->objectsOut, 0);
  EXPECT_EQ(inner(), nullptr);
  // Left open when the table goes: the object and the editor go with it.
  editor->openEditorForObject(2, 1);
  juce::Component::SafePointer<juce::Component> third(inner());
  ASSERT_NE(third.getComponent(), nullptr);
  EXPECT_EQ(table->objectsOut, 1);
  fake.views.clear();
  editor.reset();
  EXPECT_EQ(third.getComponent(), nullptr);
  EXPECT_EQ(table->objectsOut, 0);
}
