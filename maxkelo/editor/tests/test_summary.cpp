// The summary view and the snapshot container: column order and sizes, rows,
// editing rules, selection names, thumbnails drawn once per buffer.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/table/summary_editor.h"
#include "wave_fixture.h"

namespace {

// Stands in for the owner of both the container and the summary view and keeps the selection texts
// in the order they arrive. The component and the rectangle are dropped.
class SelectionListener : public wavetest::ChangeListener {
public:
  std::vector<std::string> selections;
  void outputEditorSelection(juce::Component *, juce::Rectangle<double>, juce::String t) override
  {
    selections.push_back(t.toStdString());
  }
};

struct SummaryTest : wavetest::WaveTest {
  void SetUp() override
  {
    WaveTest::SetUp();
    ASSERT_GE(keloContainer_setNumBuffers(&c, 6), 6);
    for (int b = 0; b < 6; ++b) {
      // Buffer b holds 16 samples of the constant 0.1 * b, so the buffers differ in content but
      // not in size.
      KeLoTrackSt *t = ikelotest::makeTrack({256, 1, 1, 0, false, false, 0}, 16,
                                            std::vector<float>(16, 0.1f * (float)b));
      t->sampleRate = 1000.0;
      keloContainer_addTrack(&c, b, t, gensym("vec"));
      // The container keeps its own reference, so the one from makeTrack is given back here; the
      // tests fetch the tracks again by index.
      keloTrack_release(t);
    }
    container = std::make_unique<EditorContainer>(&selections);
    container->setBounds(0, 0, 300, 200);
    first = keloContainer_getTrackByIndex(&c, 0, 0);
    DrelEditor *wave = container->createEditor(
        first, &c,
        reinterpret_cast<_drel_guiInterface *>(table<_drelGuiInterfaceMultiwave>("multiwave")));
    ASSERT_NE(wave, nullptr);
    // This one wave view is what the snapshot container later copies, which is why the thumbnail
    // tests expect it to hold one editor.
    container->createMultiEditor({wave}, true);
    container->updateContainer(true, false);
    summary.reset(createSummaryEditor(first, &c, summaryTable, container.get(), &selections));
    summary->setBounds(0, 0, 600, 300);
  }
  // The summary was given a raw pointer to the editor container, and both work on tracks of the
  // buffer container, so they go in that order before the base class cleans up.
  void TearDown() override
  {
    summary.reset();
    container.reset();
    WaveTest::TearDown();
  }
  // Declared before the container and the summary, which hold its address, so it is also destroyed
  // after them.
  SelectionListener selections;
  std::unique_ptr<EditorContainer> container;
  std::unique_ptr<SummaryEditor> summary;
  KeLoTrackSt *first = nullptr;
  _drelGuiInterfaceSummary *summaryTable = table<_drelGuiInterfaceSummary>("summary");
};

} // namespace

TEST_F(SummaryTest, ColumnOrderVisibilityAndSizes)
{
  const juce::StringArray original = summary->getColumnOrder();
  ASSERT_GE(original.size(), 4);
  EXPECT_EQ(original[0], "snap");
  // Named columns move to the front in the order given and the others keep their relative order.
  // The expected list is built backwards: snap is put in front first, then duration before it.
  summary->setColumnOrder({"duration", "snap"});
  juce::StringArray expected = original;
  expected.removeString("duration");
  expected.removeString("snap");
  expected.insert(0, "snap");
  expected.insert(0, "duration");
  EXPECT_EQ(summary->getColumnOrder(), expected);
  summary->setColumnOrder({"default"});
  EXPECT_EQ(summary->getColumnOrder(), original);
  summary->setVisibleSummaryColumns({"snap", "size"});
  EXPECT_EQ(summary->getVisibleColumn(0), "snap");
  EXPECT_EQ(summary->getVisibleColumn(1), "size");
  // An index past the shown columns gives an empty name, not an error.
  EXPECT_EQ(summary->getVisibleColumn(2), "");
  summary->setVisibleSummaryColumns({"all"});
  EXPECT_EQ(summary->getVisibleSummaryColumns(), original);
  // A width below 15 is raised to 15, and the raised width is both what is stored and what is
  // shown.
  summary->setColumnSizes({"snap"}, {10});
  EXPECT_EQ(summary->getColumnSizeByName("snap"), 15);
  EXPECT_EQ(summary->shownColumnWidth(0), 15.0);
  // Empty lists drop the stored widths, so the column counts as having none again.
  summary->setColumnSizes({}, {});
  EXPECT_FALSE(summary->columnHasSize("snap"));
}

TEST_F(SummaryTest, RowsAndEditingRules)
{
  EXPECT_EQ(summary->rowCount(), 6);
  EXPECT_GE(summary->getLineHeight(), 30);
  summary->setRowSize(0);
  EXPECT_EQ(summary->getRowSize(), 0);
  // Row sizes share the minimum of 15: 8 becomes 15. Once a size is set, a later 0 does not bring
  // back the unset state.
  summary->setRowSize(8);
  EXPECT_EQ(summary->getRowSize(), 15);
  summary->setRowSize(0);
  EXPECT_EQ(summary->getRowSize(), 15);
  const juce::StringArray order = summary->getColumnOrder();
  for (int c = 0; c < order.size(); ++c) {
    const juce::String n = summary->getVisibleColumn(c);
    // Thumbnails and the file name and path cannot be typed in; the other columns accept an edit.
    const bool locked = n == "snap" || n == "filename" || n == "filepath";
    EXPECT_EQ(summary->isColumnEditable(c), !locked) << n;
    summary->display->editCell(1, c);
    EXPECT_EQ(summary->display->editing, !locked) << n;
    // Ends the edit so that the flag checked for the next column starts out false.
    summary->display->disableEditCell();
  }
}

TEST_F(SummaryTest, AnEmptySelectionReachesTheListenerAsBuffers)
{
  summary->display->outputMatrixSelection({});
  summary->display->outputMatrixSelection("col");
  EXPECT_EQ(selections.selections, (std::vector<std::string>{"buffers", "col"}));
}

TEST_F(SummaryTest, ThumbnailsAreDrawnOncePerBuffer)
{
  auto *t = reinterpret_cast<_drel_guiInterface *>(summaryTable);
  container->retainSnapshotContainer(juce::Colours::white);
  ASSERT_EQ(container->getSnapshotContainer()->getNumEditors(), 1);
  // The summary drew its rows when it was laid out: start afresh.
  container->clearSnapshots();
  // The counter is not reset by clearSnapshots, so the checks below compare with this starting
  // value and not with zero.
  const int drawn = container->getSnapshotDrawCount();
  const juce::Image a =
      container->getSnapshotForBuffer(t, first, &c, 5, juce::Colours::white, juce::Colour());
  EXPECT_TRUE(a.isValid());
  EXPECT_EQ(container->getSnapshotDrawCount(), drawn + 1);
  // Asking for one buffer draws that thumbnail alone; the others stay missing until they are asked
  // for.
  for (int b = 0; b < 5; ++b)
    EXPECT_FALSE(container->getBufferSnapshot(b).isValid()) << b;
  EXPECT_TRUE(container->getBufferSnapshot(5).isValid());
  // The same request again is answered from the kept image, so the count stands still.
  container->getSnapshotForBuffer(t, first, &c, 5, juce::Colours::white, juce::Colour());
  EXPECT_EQ(container->getSnapshotDrawCount(), drawn + 1);
  // Past the buffer count: a transparent image, nothing drawn.
  const juce::Image none =
      container->getSnapshotForBuffer(t, first, &c, 9, juce::Colours::white, juce::Colour());
  EXPECT_EQ(none.getPixelAt(0, 0).getAlpha(), 0);
  EXPECT_EQ(container->getSnapshotDrawCount(), drawn + 1);
  container->clearSnapshots();
  EXPECT_FALSE(container->getBufferSnapshot(5).isValid());
  // With the kept images gone, the same request has to draw again, which makes it the second
  // drawing since the start.
  container->getSnapshotForBuffer(t, first, &c, 5, juce::Colours::white, juce::Colour());
  EXPECT_EQ(container->getSnapshotDrawCount(), drawn + 2);
  // A refresh from an unchanged container keeps the snapshot's views.
  DrelEditor *kept = container->getSnapshotContainer()->getEditor(0);
  container->retainSnapshotContainer(juce::Colours::white);
  EXPECT_EQ(container->getSnapshotContainer()->getEditor(0), kept);
  // Another container has its own thumbnails.
  EditorContainer other(&selections);
  EXPECT_FALSE(other.getBufferSnapshot(5).isValid());
}

TEST_F(SummaryTest, ThePaintedTableShowsTheBufferRows)
{
  const juce::Image img = rig::render(*summary);
  EXPECT_TRUE(img.isValid());
  // Background (227, 227, 227) in the cells right of the row header.
  int grey = 0;
  // Of the 35 probes down the table more than ten must show the background; the rest may fall on
  // other ink. The alpha is forced to 1 so that the comparison looks at colour alone.
  for (int y = 40; y < 280; y += 7)
    grey += img.getPixelAt(580, y).withAlpha(1.0f) == juce::Colour(227, 227, 227);
  EXPECT_GT(grey, 10);
  EXPECT_GE(container->getSnapshotDrawCount(), 1);
}

// The progress overlay of one buffer: the snapshot's view is pointed at that
// buffer's track and draws its progress; a buffer without progress, or past
// the buffer count, gives a transparent image.
TEST_F(SummaryTest, TheProgressSnapshotOfABufferShowsItsProgress)
{
  auto *t = reinterpret_cast<_drel_guiInterface *>(summaryTable);
  // Buffer 2 is used, not the buffer the view was made for, so the test can see the view being
  // pointed at another track.
  KeLoTrackSt *second = keloContainer_getTrackByIndex(&c, 2, 0);
  ASSERT_NE(second, nullptr);
  t_atom half;
  atom_setfloat(&half, 0.5);
  keloTrack_setInfo(second, gensym("progress"), &half);
  container->retainSnapshotContainer(juce::Colours::white);
  EditorContainer *snap = container->getSnapshotContainer();
  ASSERT_EQ(snap->getNumEditors(), 1);
  auto drawn = [](const juce::Image &img) {
    int n = 0;
    for (int y = 0; y < img.getHeight(); ++y)
      for (int x = 0; x < img.getWidth(); ++x)
        n += img.getPixelAt(x, y).getAlpha() != 0;
    return n;
  };
  const juce::Image img = container->getProgressSnapshotForBuffer(t, first, &c, 2, nullptr, -1);
  ASSERT_TRUE(img.isValid());
  EXPECT_EQ(snap->getEditor(0)->getObject(), second);
  EXPECT_NEAR(snap->getEditor(0)->getProgress(), 0.5, 1e-9);
  // A twentieth of the pixels is a loose lower bound: it rules out an empty or nearly empty
  // overlay without fixing the exact shape.
  EXPECT_GT(drawn(img), img.getWidth() * img.getHeight() / 20);
  // Buffer 3 exists but has no progress, while 9 lies past the six buffers. Both give a valid
  // image, so a caller can draw it without a special case.
  for (int b : {3, 9}) {
    SCOPED_TRACE(b);
    const juce::Image none = container->getProgressSnapshotForBuffer(t, first, &c, b, nullptr, -1);
    ASSERT_TRUE(none.isValid());
    EXPECT_EQ(drawn(none), 0);
  }
}
