// The table view: geometry, cell texts, selection by mouse and keys, cell
// editing with typed writes and undo, rows removed and added, pictures.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/table/matrix_editor.h"
#include "rig/editor_rig.h"
#include "table_fixture.h"
#include "wave_fixture.h"

using tabletest::Table;

namespace {

// Fixture around one table and one view on it. A test calls make() first, and may call it again
// for another size; the helpers need the view it builds.
struct MatrixTest : ::testing::Test {
  void SetUp() override
  {
    rig::initJuce();
    fake.drelListener = &listener;
  }
  void make(int rows, int cols, int numeric = 1, int w = 400, int h = 200)
  {
    table = std::make_unique<Table>(rows, cols);
    // Set before the view is created, so the view finds the right mode from the start.
    table->numeric = numeric;
    editor.reset(createMatrixEditor(nullptr, table.get(), &table->record, &fake, &listener));
    fake.views.add(editor.get());
    editor->setBounds(0, 0, w, h);
  }
  void TearDown() override
  {
    // The view goes first, while the table, the listener and the fake container it was given still
    // exist.
    fake.views.clear();
    editor.reset();
  }
  MatrixEditor::MatrixDisplay &display() { return *editor->display; }
  // The centre of a cell in display coordinates.
  juce::Point<float> cellCentre(int row, int column)
  {
    // The display adds its header and scroll offsets in columnLeft and getLineY, so the result can
    // go straight into mouse events on the display, but not on the editor.
    auto &d = display();
    return {(float)(d.columnLeft(column) + editor->getColWidth(column) / 2),
            (float)(d.getLineY(row) + editor->getLineHeight() / 2)};
  }
  void press(int row, int column, int mods = rig::modLeft)
  {
    // Leaves the double-click timer pending. Two calls in a row therefore act as a double click; a
    // test that wants separate clicks calls doubleClickTimerCallback() between them.
    auto p = cellCentre(row, column);
    display().mouseDown(rig::mouse(display(), p.x, p.y, mods));
    display().mouseUp(rig::mouse(display(), p.x, p.y, mods));
  }
  void type(const juce::String &text)
  {
    auto &d = display();
    // Needs an open cell field, so editCell() comes first. The old text is cleared without a
    // change message, and the characters go in as key presses. Calling the change and return
    // callbacks directly means the write is done when type() returns.
    d.textField->setText({}, false);
    for (auto ch : text)
      d.textField->keyPressed(juce::KeyPress(ch, 0, ch));
    d.textEditorTextChanged(*d.textField);
    d.textEditorReturnKeyPressed(*d.textField);
  }

  rig::FakeContainer fake;
  wavetest::ChangeListener listener;
  std::unique_ptr<Table> table;
  std::unique_ptr<MatrixEditor> editor;
};

} // namespace

TEST_F(MatrixTest, RowHeightsAndColumnWidths)
{
  make(6, 3);
  EXPECT_GE(editor->getLineHeight(), 20);
  // Row sizes have a floor of 15: a request for 10 is raised to it, while 30 is taken as given.
  editor->setRowSize(10);
  EXPECT_EQ(editor->getRowSize(), 15);
  editor->setRowSize(30);
  EXPECT_EQ(editor->getRowSize(), 30);

  // Columns share the width after the row header, at least 50 px (or the
  // width of the reference text).
  make(6, 3, 1, 400, 200);
  // The row header takes 30 of the 400 pixels, which leaves 370 / 3 = 123 for each of three
  // columns unless the minimum is wider.
  const int x0 = display().x0();
  EXPECT_EQ(x0, 30);
  const int minimum = juce::jmax(50, editor->getMatrixTextWidth("ABCDEFGHILMNO", editor->cellFont));
  EXPECT_EQ(editor->getColWidth(0), juce::jmax(minimum, (400 - x0) / 3));
  EXPECT_FALSE(editor->horizontalScrollBar->isVisible());

  // Forty columns in 400 px: each at its minimum, with a horizontal bar.
  make(6, 40, 1, 400, 200);
  // An equal share would be 370 / 40 = 9 pixels, so the minimum wins. Forty columns of at least 50
  // need 2000 pixels or more, hence the horizontal bar.
  EXPECT_EQ(editor->getColWidth(0), minimum);
  EXPECT_TRUE(editor->horizontalScrollBar->isVisible());
  // Rows fitting the height: no vertical bar; 60 rows: one.
  EXPECT_FALSE(editor->verticalScrollBar->isVisible());
  make(60, 3, 1, 400, 200);
  EXPECT_TRUE(editor->verticalScrollBar->isVisible());
  // Column indexes just outside 0 .. 2 give a width of 0 instead of failing.
  EXPECT_EQ(editor->getColWidth(-1), 0.0);
  EXPECT_EQ(editor->getColWidth(3), 0.0);
}

TEST_F(MatrixTest, HitTestsFollowTheLayout)
{
  make(6, 3);
  // Start at -2 because -1 is a real answer, meaning a header; an untouched variable would then
  // show up as a failure.
  int row = -2, column = -2;
  auto p = cellCentre(2, 1);
  display().getCell((int)p.x, (int)p.y, &row, &column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  display().getCell(5, (int)p.y, &row, &column); // row header
  EXPECT_EQ(column, -1);
  display().getCell((int)p.x, 5, &row, &column); // column header
  EXPECT_EQ(row, -1);
  // The border pixel belongs to the column on its left.
  const int border = (int)(display().columnLeft(0) + editor->getColWidth(0));
  EXPECT_EQ(editor->getColumnByPosition(border), 0);
  EXPECT_EQ(editor->getColumnByPosition(border + 1), 1);
}

TEST_F(MatrixTest, NumbersAndTextsAreShortenedToFit)
{
  make(2, 2);
  auto &d = display();
  const juce::Font f = editor->cellFont;
  // Case widths are measured with the cell font itself, so the expected cuts do not depend on
  // which font the machine has.
  auto width = [&](const char *s) { return editor->getMatrixTextWidth(s, f); };
  struct Case {
    const char *text;
    bool number;
    int width;
    const char *expected;
  } cases[] = {
      {"0.3333333", true, width("0.333"), "0.333"},
      {"100.0004", true, width("100."), "100."},
      {"100.0004", true, width("100"), "100"},
      {"1234567", true, width("123456"), "123..."},
      {"abcdef", false, width("abcd..."), "abcd..."},
      {"abcdef", false, width("..."), "..."},
      {"short", false, 500, "short"},
  };
  // Numbers lose decimals first, down to a bare "100." or "100", without dots, since the value
  // stays readable. Once the integer part itself does not fit, digits give way to "...", as texts
  // do at once. A width that holds only the dots yields only the dots.
  for (const Case &c : cases)
    EXPECT_EQ(d.formatString(c.text, c.number, c.width, f), juce::String(c.expected))
        << c.text << " in " << c.width;
  // Cells: "%.7g" numbers, integers, texts, nothing for kinds above 3.
  table->rows[0][0] = {IKELO_CELL_NUMBER, 1.0 / 3.0, 0, {}};
  table->rows[0][1] = {IKELO_CELL_INTEGER, 0.0, 42, {}};
  table->rows[1][0] = {IKELO_CELL_TEXT, 0.0, 0, "label"};
  table->rows[1][1] = {IKELO_CELL_SNAP, 0.0, 0, "hidden"};
  // Receives the kind of the cell along with its text. The snap cell shows why both matter: its
  // text is empty although it holds "hidden", and only the kind tells it from a blank cell.
  int kind = -1;
  EXPECT_EQ(d.getTextForCell(0, 0, 0, f, &kind, false), "0.3333333");
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(d.getTextForCell(0, 1, 0, f, &kind, false), "42");
  EXPECT_EQ(d.getTextForCell(1, 0, 0, f, &kind, false), "label");
  EXPECT_EQ(d.getTextForCell(1, 1, 0, f, &kind, false), "");
  EXPECT_EQ(kind, IKELO_CELL_SNAP);
}

TEST_F(MatrixTest, APressSelectsAndASecondOpensTheField)
{
  make(6, 3);
  press(2, 1);
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({2}));
  EXPECT_EQ(editor->selectedColumn, 1);
  EXPECT_GE(listener.count("outputEditorSelection"), 1);
  EXPECT_FALSE(display().editing);
  // The cell is already selected and the timer is still pending, so this press opens the field at
  // once, holding the cell's own value.
  press(2, 1); // within 300 ms: the timer has not fired
  EXPECT_TRUE(display().editing);
  EXPECT_EQ(display().editedRow, 2);
  EXPECT_EQ(display().editedColumn, 1);
  EXPECT_EQ(display().textField->getText(), "21");
}

// The cells show seven digits; an edit starts from every digit, so that a
// value changed in some digits keeps the others, and one left alone is
// written back unchanged.
TEST_F(MatrixTest, AnEditStartsFromEveryDigitOfTheCell)
{
  make(6, 3);
  // A frame value is a float: the track stores the text's value as a float.
  const struct {
    double v;
    const char *text;
    // True where the value is compared after rounding to float. The text "0.1" is written back as
    // the double 0.1, which differs from (double)0.1f, yet both round to the same float. 16777217
    // has no float of its own and becomes 16777216 before the edit starts.
    bool frame;
  } cases[] = {{-1234567.891, "-1234567.891", false},
               {0.30000000000000004, "0.30000000000000004", false},
               {1e-30, "0.000000000000000000000000000001", false},
               {123456789, "123456789", false},
               {(double)0.1f, "0.1", true},
               {(double)1e-7f, "0.0000001", true},
               {(double)16777217.0f, "16777216", true}};
  for (const auto &c : cases) {
    table->rows[1][2] = {IKELO_CELL_NUMBER, c.v, 0, {}};
    display().editCell(1, 2);
    EXPECT_EQ(display().textField->getText(), juce::String(c.text)) << c.v;
    // The text is left as it was; the two callbacks alone carry it through the commit, so any
    // digit lost on the way into the field would show in the value written back.
    display().textEditorTextChanged(*display().textField);
    display().textEditorReturnKeyPressed(*display().textField);
    const double back = table->rows[1][2].number;
    EXPECT_EQ(c.frame ? (double)(float)back : back, c.v) << c.text;
  }
  // Other cells as they are shown.
  table->rows[1][2] = {IKELO_CELL_TEXT, 0.0, 0, "label"};
  display().editCell(1, 2);
  EXPECT_EQ(display().textField->getText(), "label");
}

TEST_F(MatrixTest, APressOnTheSelectedCellEditsWhenTheTimerFires)
{
  make(6, 3);
  press(3, 0);
  display().doubleClickTimerCallback(); // the first press: no edit
  EXPECT_FALSE(display().editing);
  // This press finds its cell already selected but comes after the first wait has ended, so it is
  // a single click. The field has to wait for the timer, as a second press could still follow.
  press(3, 0);
  EXPECT_FALSE(display().editing);
  display().doubleClickTimerCallback();
  EXPECT_TRUE(display().editing);
  EXPECT_EQ(listener.count("doAction refresh"), 1);
}

TEST_F(MatrixTest, ShiftPressesKeepTheRowsSortedAndUnique)
{
  make(8, 2);
  press(5, 0);
  display().doubleClickTimerCallback();
  press(2, 0, rig::modLeft | rig::modShift);
  display().doubleClickTimerCallback();
  // Row 5 is already selected: a shift press on it in another column neither removes it nor lists
  // it twice.
  press(5, 1, rig::modLeft | rig::modShift);
  display().doubleClickTimerCallback();
  press(7, 1, rig::modLeft | rig::modShift);
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({2, 5, 7}));
  editor->setSelection({6, 1, 3, 2}, true); // ranges 6..1 (none), 3..2 (none)
  EXPECT_TRUE(editor->getSelection().isEmpty());
  // With true the array is read as pairs of first and last row, both included: 4..5, 1..2 and 2..4
  // merge into 1 to 5.
  editor->setSelection({4, 5, 1, 2, 2, 4}, true);
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({1, 2, 3, 4, 5}));
  // With false each entry is a row of its own. The double 3 is kept once, 99 and -1 lie outside
  // the eight rows and are dropped, and the rest is sorted.
  editor->setSelection({7, 3, 3, 99, -1}, false);
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({3, 7}));
  // Columns are selected apart from rows, and "col" and "column" reach the same selection.
  editor->setSelection({2}, false, "col");
  EXPECT_EQ(editor->getSelection("column"), juce::Array<int>({2}));
}

TEST_F(MatrixTest, TypedTextsAreWrittenByTheirClass)
{
  // Numeric mode is off here, so a typed text that is no number can be stored as text.
  make(6, 3, 0);
  struct Case {
    const char *typed;
    const char *write;
    const char *report;
  } cases[] = {
      {"12", "int 12", "set 1 2 12"},
      {"1.5", "float 1.500000", "set 1 2 0"},
      {"1.2.3", "float 1.200000", "set 1 2 0"},
      {"-", "int 0", "set 1 2 0"},
      {"+5", "text +5", "set 1 2 +5"},
      {"1e3", "text 1e3", "set 1 2 1e3"},
      // A decimal is written at double precision, not through a float.
      {"1234567.891", "float 1234567.891000", "set 1 2 0"},
  };
  // Plain digits give an integer and digits with a point a decimal, read up to a second point:
  // "1.2.3" becomes 1.2. A lone minus is the integer 0. A plus sign or an exponent makes the entry
  // a text. The reports carry 0 for decimals, so their value is checked in the writes.
  for (const Case &c : cases) {
    table->writes.clear();
    listener.changes.clear();
    display().editCell(1, 2);
    type(c.typed);
    ASSERT_EQ(table->writes.size(), 1u) << c.typed;
    EXPECT_EQ(table->writes[0], c.write) << c.typed;
    ASSERT_EQ(listener.changes.size(), 1u) << c.typed;
    EXPECT_EQ(listener.changes[0], c.report) << c.typed;
    EXPECT_FALSE(display().editing);
  }
  // Every retain of the table during the edits has been matched by a release.
  EXPECT_EQ(table->retains, table->releases);
}

TEST_F(MatrixTest, ANumericViewWritesNumbersWithAnUndoStep)
{
  make(6, 3, 1);
  juce::UndoManager *undo = new juce::UndoManager();
  // With true the editor takes over the manager, which is why the test never deletes it. Further
  // down false leaves it with the test, so that it can outlive the editor.
  editor->setUndoManager(undo, true);
  table->rows[4][1].number = 7.5;
  display().editCell(4, 1);
  // In a numeric view a text that is no number is written as 0, not refused, and it makes an undo
  // step like any other edit.
  type("abc");
  EXPECT_EQ(table->rows[4][1].number, 0.0);
  ASSERT_EQ(listener.changes.size(), 1u);
  EXPECT_EQ(listener.changes[0], "set 4 1 0");
  editor->undo();
  EXPECT_EQ(table->rows[4][1].number, 7.5);
  editor->redo();
  EXPECT_EQ(table->rows[4][1].number, 0.0);
  // An undo after the editor is gone does nothing.
  auto keep = std::make_unique<juce::UndoManager>();
  editor->setUndoManager(keep.get(), false);
  display().editCell(4, 1);
  type("3");
  fake.views.clear();
  editor.reset();
  keep->undo();
  EXPECT_EQ(table->rows[4][1].number, 3.0);
}

TEST_F(MatrixTest, RemovingRowsReportsThemAndSelectsTheFirst)
{
  make(6, 2);
  editor->setSelection({5, 2}, false);
  editor->deleteViewSelection();
  // The highest row is removed first: taking row 2 out first would move row 5 to index 4. The
  // listener still gets one report, with the rows in ascending order.
  EXPECT_EQ(table->writes, (std::vector<std::string>{"remove 5", "remove 2"}));
  ASSERT_EQ(listener.changes.size(), 1u);
  EXPECT_EQ(listener.changes[0], "delete 2 5");
  // The selection falls on the lowest removed index, which now holds the row that followed it.
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({2}));
  EXPECT_EQ(table->rows.size(), 4u);
  EXPECT_EQ(table->rows[2][0].number, 30.0); // old row 3
  // Adding inserts before the first selected row, reporting its index.
  listener.changes.clear();
  // The new row takes index 2 and pushes old row 3 on to index 3. The selection stays at 2 and so
  // names the new row.
  editor->addRowBeforeSelection();
  EXPECT_EQ(table->rows.size(), 5u);
  EXPECT_EQ(table->rows[3][0].number, 30.0);
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({2}));
  EXPECT_EQ(table->retains, table->releases);
}

TEST_F(MatrixTest, KeysMoveTheSelection)
{
  make(6, 3);
  press(0, 0);
  auto k = [&](int code, int mods = 0) { return display().keyPressed(rig::key(code, mods)); };
  // At the first row the up key is still taken, but the selection does not move.
  EXPECT_TRUE(k(juce::KeyPress::upKey));
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({0}));
  EXPECT_TRUE(k(juce::KeyPress::downKey));
  // Shift extends the selection downwards from row 1; without it the row would be replaced, as the
  // key before did.
  EXPECT_TRUE(k(juce::KeyPress::downKey, rig::modShift));
  EXPECT_EQ(editor->getSelection(), juce::Array<int>({1, 2}));
  EXPECT_TRUE(k(juce::KeyPress::rightKey));
  EXPECT_TRUE(k(juce::KeyPress::rightKey));
  // The third press has no column to go to: from 0 the column runs 1, 2 and stays at 2.
  EXPECT_TRUE(k(juce::KeyPress::rightKey));
  EXPECT_EQ(editor->selectedColumn, 2);
  EXPECT_TRUE(k(juce::KeyPress::leftKey));
  EXPECT_EQ(editor->selectedColumn, 1);
  EXPECT_FALSE(k(juce::KeyPress::returnKey)); // two rows: no field
  EXPECT_FALSE(display().editing);
  editor->setSelection({4}, false);
  // Return gives false whether or not it opens the field, so only the editing flag tells the two
  // cases apart.
  EXPECT_FALSE(k(juce::KeyPress::returnKey));
  EXPECT_TRUE(display().editing);
}

TEST_F(MatrixTest, TheTablePictureHasHeadersGridAndSelection)
{
  make(4, 2, 1, 200, 150);
  editor->setHeaderVisible(DrelTypes::header_rows);
  juce::Image img = rig::render(*editor);
  const juce::File f = rig::outputFolder().getChildFile("matrix_rows.png");
  // The picture is saved and read back, so the first checks run on the file's pixels. The later
  // render is checked in memory.
  ASSERT_TRUE(rig::writePng(img, f));
  img = rig::readPng(f);
  // Row header only: no column header band on top, header colour on the left.
  EXPECT_EQ(display().top0(), 0);
  EXPECT_EQ(img.getPixelAt(15, 90).withAlpha(1.0f), juce::Colour(220, 220, 220));
  const int border = (int)(display().columnLeft(0) + editor->getColWidth(0));
  // Line positions are relative to the display while the picture shows the whole editor, so each y
  // taken from getLineY needs this offset.
  const int dy = display().getY(); // below the rows tool bar
  EXPECT_EQ(dy, 5);
  // Three pixels below the top of row 3, clear of the horizontal grid line, so the colour found is
  // that of the column border.
  const int midRow = (int)display().getLineY(3) + 3 + dy;
  EXPECT_EQ(img.getPixelAt(border, midRow).withAlpha(1.0f), juce::Colour(240, 240, 240));
  EXPECT_EQ(img.getPixelAt(border + 5, dy + 10).withAlpha(1.0f), juce::Colours::white);
  // A selected row is banded in the selection colour.
  editor->setSelection({1}, false);
  img = rig::render(*editor);
  const juce::Colour band = img.getPixelAt(border + 3, (int)display().getLineY(1) + 3 + dy);
  // Only the tint is checked, not white and more blue than red, which leaves the exact shade free
  // to change.
  EXPECT_NE(band, juce::Colours::white);
  EXPECT_GT(band.getBlue(), band.getRed());
  // The unselected row next to it stays white.
  EXPECT_EQ(img.getPixelAt(border + 3, (int)display().getLineY(2) + 3 + dy), juce::Colours::white);
}

namespace {
// Takes the track and its interface tables from the wave fixture, so the view is built on a real
// track and not on the fake table.
struct MatrixInContainer : wavetest::WaveTest {};
} // namespace

TEST_F(MatrixInContainer, TheMatrixTableBuildsATableViewOverTheTrack)
{
  std::vector<float> values;
  // Six frames of three values counting up from 0: row r, column c holds 3r + c, so row 4, column
  // 2 reads 14.
  for (int i = 0; i < 18; ++i)
    values.push_back((float)i);
  KeLoTrackSt *t = track(6, values, 3);
  EditorContainer container(&listener);
  DrelEditor *e = container.createEditor(
      t, &c, reinterpret_cast<_drel_guiInterface *>(table<_drelGuiInterfaceMatrix>("matrix")));
  // Declared after the container, so the view is destroyed before it.
  std::unique_ptr<DrelEditor> owned(e);
  auto *m = dynamic_cast<MatrixEditor *>(e);
  ASSERT_NE(m, nullptr);
  m->setBounds(0, 0, 300, 200);
  EXPECT_EQ(m->numericCells, 1);
  EXPECT_EQ(m->rowCount(), 6);
  EXPECT_EQ(m->columnCount(), 3);
  int kind = -1;
  EXPECT_EQ(m->display->getTextForCell(4, 2, 0, m->cellFont, &kind, false), "14");
  // Rows 2 and 5 go, highest first; the others keep their values.
  m->setSelection({2, 5}, false);
  // Rows 0, 1, 3 and 4 remain. Old row 3 moves to index 2 and starts with 9; old row 4 moves to
  // index 3 and starts with 12.
  m->deleteViewSelection();
  ASSERT_EQ(t->size, 4);
  EXPECT_EQ(value(t, 2, 0), 9.0f);
  EXPECT_EQ(value(t, 3, 0), 12.0f);
  EXPECT_EQ(m->getSelection(), juce::Array<int>({2}));
}
