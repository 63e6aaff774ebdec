// MatrixEditor: selection by mouse and keys, column border drags, cell
// editing with undo, rows added and removed, the rows tool bar and the inner
// editor on a cell's object.
#include "keloeditor/container/editor_inner_bar.h"
#include "keloeditor/table/matrix_editor.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace {
// Kind 2 marks a text atom. The reports sent from this file open with one, "set", "add" or
// "delete", and the row, column or value atoms follow it.
EditorAtom textAtom(const juce::String &s)
{
  EditorAtom a;
  a.kind = 2;
  a.text = s;
  return a;
}
// Fills both intValue and value, so a listener that reads either field gets the same number.
EditorAtom intAtom(int v)
{
  EditorAtom a;
  a.kind = 1;
  a.intValue = v;
  a.value = v;
  return a;
}
EditorAtom numberAtom(double v)
{
  EditorAtom a;
  a.kind = 0;
  a.value = v;
  return a;
}
// Four spellings select columns; any other text, the empty string included, is taken to mean rows
// by getSelection and setSelection.
bool isColumnKind(const juce::String &k)
{
  return k == "col" || k == "column" || k == "cols" || k == "columns";
}
} // namespace

// Sends the atoms to the container's listener under this view's index. Without a container, with a
// muted listener or with no listener the report is dropped silently. The listener gets a raw
// pointer into the caller's array, so it is valid only for as long as that array lives.
void MatrixEditor::report(juce::Array<EditorAtom> &atoms)
{
  if (container == nullptr || container->isDrelListenerMuted())
    return;
  DrelEditorListener *l = container->getDrelListener();
  if (l != nullptr)
    l->outputChangedValues(container->getIndexOfView(this), atoms.size(),
                           atoms.getRawDataPointer());
}

// Keeps selectedRows ascending and free of duplicates, which lets the key handlers and
// deleteViewSelection take getFirst() as the lowest row and getLast() as the highest. Sorting puts
// equal rows side by side: adding 5 to {2, 5} gives {2, 5, 5}, and the loop cuts it back to {2,
// 5}. It runs from the end so that a removal does not shift entries still to be checked.
void MatrixEditor::insertSelectedRow(int row)
{
  selectedRows.addUsingDefaultSort(row);
  for (int i = selectedRows.size() - 1; i > 0; --i)
    if (selectedRows[i] == selectedRows[i - 1])
      selectedRows.remove(i);
}

// Mouse.

bool MatrixEditor::MatrixDisplay::clickOnColumnHeader(int x, int y, int *column)
{
  const auto v = editor->headerVisibility;
  if (v != DrelTypes::header_all && v != DrelTypes::header_columns)
    return false;
  if (y < 0 || y > editor->getColumnHeaderHeight())
    return false;
  // getColumnByPosition answers the column count for a point right of the last column. That
  // becomes -1, so a click on the empty end of the header still counts as a header click but
  // leaves no column selected.
  const int c = editor->getColumnByPosition(x);
  *column = c >= editor->columnCount() ? -1 : c;
  return true;
}

// Looks for a column's right edge less than 3 pixels from x, and on a hit arms the drag that
// mouseDrag carries out. With an edge at 230, x from 228 to 232 hits.
bool MatrixEditor::MatrixDisplay::clickOnResizeColumn(int x)
{
  const int cols = editor->columnCount();
  for (int c = (int)editor->firstVisibleColumn; c < cols; ++c) {
    const double e = columnLeft(c) + editor->getColWidth(c);
    if (e - 3 < x && x < e + 3) {
      resizingColumn = true;
      lastDragX = x;
      resizedColumn = c;
      return true;
    }
    // Later edges lie further right, so once x is left of this edge no other column can match.
    if (x < e)
      break;
  }
  return false;
}

// Handles three cases in turn: a press on the column header, a press that meets no cell, and a
// press on a cell. The first two return early, so the double click logic at the end sees cell
// presses only.
void MatrixEditor::MatrixDisplay::mouseDown(const juce::MouseEvent &e)
{
  DrelContainer *c = editor->getContainer();
  if (c != nullptr)
    c->setForemost(c->getIndexOfView(editor));
  const int x = e.x, y = e.y;
  int headerColumn = -1;
  if (clickOnColumnHeader(x, y, &headerColumn)) {
    if (!editor->selectedRows.isEmpty()) {
      editor->selectedRows.clear();
      outputMatrixSelection({});
    }
    // The border test comes before column selection, so a press close to an edge starts a resize
    // and leaves selectedColumn as it was.
    if (clickOnResizeColumn(x)) {
      outputMatrixSelection({});
    } else {
      editor->selectedColumn = headerColumn;
      outputMatrixSelection("col");
    }
    repaint();
    return;
  }
  int row = -1, column = -1;
  getCell(x, y, &row, &column);
  if (row < 0 || column < 0) {
    // Closing the field first writes any typed text to the cell it belongs to before the selection
    // goes away.
    if (editing)
      disableEditCell();
    editor->selectedRows.clear();
    const auto v = editor->headerVisibility;
    if ((v == DrelTypes::header_all || v == DrelTypes::header_rows) && x >= 0 &&
        x <= editor->rowHeaderWidth) {
      // A press in the row header selects that one row, with no column; anywhere else outside the
      // cells the row selection ends up empty.
      const int r = getLineByY(y);
      if (r >= 0 && r < editor->rowCount())
        editor->selectedRows.add(r);
    }
    editor->notifySelectionListenersByIndex(editor->selectedRows.size(), editor->selectedRows);
    if (editor->selectedColumn >= 0) {
      editor->selectedColumn = -1;
      outputMatrixSelection("col");
    }
    outputMatrixSelection({});
    repaint();
    return;
  }
  char buffer[IKELO_TEXT_BUFFER_SIZE];
  buffer[0] = '\0';
  char *text = buffer;
  double number = 0.0;
  int integer = 0;
  _drelGuiInterfaceMatrix *t = editor->matrixInterface;
  // Only the kind is used here: it decides below whether a double click opens an inner editor or
  // the text field. number, integer and text are there because the call needs somewhere to write.
  const int kind = t->get_value != nullptr ? t->get_value(editor->getObject(), editor->getData(),
                                                          row, column, &number, &integer, &text)
                                           : IKELO_CELL_NONE;
  // Worked out before the selection is touched, so it tells whether this very cell was already the
  // only selected one when the button went down.
  const bool selectedCell = editor->selectedRows.size() == 1 && editor->selectedRows[0] == row &&
                            editor->selectedColumn == column;
  // The first press opens a 300 ms window by setting clickPending. A second press inside it takes
  // the else branch and acts on the cell if that is still the selected one; otherwise
  // doubleClickTimerCallback closes the window.
  if (!clickPending) {
    clickPending = true;
    if (doubleClickTimer == nullptr)
      doubleClickTimer = std::make_unique<DoubleClickTimer>(*this);
    if (!doubleClickTimer->isTimerRunning()) {
      // Remembers the selection as it was before this press, for the timer callback to compare.
      // With cell (3, 1) selected, a press on (3, 1) leaves the selection equal to the remembered
      // one and a slow click starts editing; a press on (4, 1) makes them differ and only selects.
      // Several selected rows, or none, are stored as -1, which never matches.
      previousRow = editor->selectedRows.size() == 1 ? editor->selectedRows[0] : -1;
      previousColumn = editor->selectedColumn;
      doubleClickTimer->startTimer(300);
    }
    if (!selectedCell) {
      // With shift held the row joins the rows already selected; otherwise it replaces them.
      // clearQuick keeps the array's storage, as one row is added at once.
      if (!e.mods.isShiftDown())
        editor->selectedRows.clearQuick();
      editor->insertSelectedRow(row);
      editor->notifySelectionListenersByIndex(editor->selectedRows.size(), editor->selectedRows);
      editor->selectedColumn = column;
      if (editing)
        disableEditCell();
      outputMatrixSelection("col");
    }
  } else {
    if (selectedCell) {
      // A description cell holds an object rather than text to type, so a double click on it asks
      // for an inner editor.
      if (kind == IKELO_CELL_DESCRIPTION)
        editor->openEditorForObject(row, column);
      else
        editCell(row, column);
    }
    clickPending = false;
  }
  outputMatrixSelection({});
  repaint();
}

// Ends the double click window. If the selection is the same single cell as before the first
// press, the user clicked a cell that was already selected, and that starts editing.
void MatrixEditor::MatrixDisplay::doubleClickTimerCallback()
{
  clickPending = false;
  // A JUCE timer repeats until it is stopped, and mouseDown starts a new one only when none is
  // running.
  if (doubleClickTimer != nullptr)
    doubleClickTimer->stopTimer();
  // A double click has already opened an inner editor over the matrix, so no text field must be
  // opened beneath it.
  if (editor->getInnerEditor() != nullptr)
    return;
  const bool same = editor->selectedRows.size() == 1 && editor->selectedRows[0] == previousRow &&
                    editor->selectedColumn == previousColumn && previousRow >= 0 &&
                    previousColumn >= 0;
  if (same) {
    editCell(previousRow, previousColumn);
    if (editor->getListener() != nullptr)
      editor->getListener()->doAction("refresh");
  }
}

// Applies the movement since the last drag event to the column chosen in clickOnResizeColumn. The
// column count is read again because the data may have changed during the drag, leaving
// resizedColumn out of range.
void MatrixEditor::MatrixDisplay::mouseDrag(const juce::MouseEvent &e)
{
  if (!resizingColumn)
    return;
  const int cols = editor->columnCount();
  if (resizedColumn < 0 || resizedColumn >= cols)
    return;
  // columnWidths can be shorter than the column count; padding it with the default width makes the
  // indexes used below valid.
  while (editor->columnWidths.size() < cols)
    editor->columnWidths.add(editor->defaultColumnWidth);
  const int w = editor->columnWidths[resizedColumn];
  const int dx = e.x - lastDragX;
  // A dragged column never gets narrower than 50 pixels, the same floor that initColumnsWidth
  // uses.
  editor->columnWidths.set(resizedColumn, juce::jmax(50, w + dx));
  // When the border before the last column moves, the last column gives up or takes on the
  // difference so that the table keeps its total width. With widths 100 and 80 and a move of 20 to
  // the right they become 120 and 60.
  if (resizedColumn == cols - 2) {
    const int lastWidth = editor->columnWidths[cols - 1] - dx;
    if (lastWidth < 50) {
      editor->columnWidths.set(resizedColumn, w);
      editor->columnWidths.set(cols - 1, 50);
    } else {
      editor->columnWidths.set(cols - 1, lastWidth);
    }
  }
  // The next event measures from here, so dx is always one step and not the whole distance of the
  // drag.
  lastDragX = e.x;
  editor->initScrollbars(true, true);
  editor->markBackgroundStale();
  // Must be set before resized(): with the flag off, resized() calls initColumnsWidth, which would
  // replace the dragged widths with equal ones.
  editor->columnsResizedByUser = true;
  editor->resized();
}

void MatrixEditor::MatrixDisplay::mouseUp(const juce::MouseEvent &)
{
  resizingColumn = false;
  resizedColumn = -1;
  lastDragX = 0;
}

void MatrixEditor::MatrixDisplay::mouseWheelMove(const juce::MouseEvent &e,
                                                 const juce::MouseWheelDetails &w)
{
  // Wheel events over the cells go to the vertical scroll bar, with the position converted to its
  // coordinates, so the wheel moves rows wherever the pointer is in the display.
  editor->verticalScrollBar->mouseWheelMove(e.getEventRelativeTo(editor->verticalScrollBar.get()),
                                            w);
}

// Turns a scroll bar's pixel position into the first visible column or row. Near the end the value
// is limited so that the last page stays full.
void MatrixEditor::MatrixDisplay::scrollBarMoved(ViewScrollBar *bar, double newStart)
{
  const int cols = editor->columnCount();
  const int rows = editor->rowCount();
  if (bar == editor->horizontalScrollBar.get()) {
    horizontalScroll = newStart;
    const int first = getFirstVisibleColumn();
    const int visible = getVisibleCols();
    editor->firstVisibleColumn = cols <= visible + first ? juce::jmax(0, cols - visible) : first;
  } else if (bar == editor->verticalScrollBar.get()) {
    verticalScroll = newStart;
    // The first row may be fractional: at a line height of 20, a start of 110 gives row 5.5. With
    // 30 rows, 8.5 of them visible and a start of 440, row 22 would leave a gap at the bottom, so
    // 30 - 8.5 = 21.5 is used.
    const double first = newStart / editor->getLineHeight();
    const double visible = getVisibleRows();
    editor->firstVisibleRow = rows <= first + visible ? juce::jmax(0.0, rows - visible) : first;
  }
  // The text field was placed over its cell when editing began and does not move with the cells,
  // so the edit is finished before the display is drawn at its new position.
  if (editing)
    disableEditCell();
  editor->markBackgroundStale();
  repaint();
  if (editor->getListener() != nullptr)
    editor->getListener()->doAction("refresh");
}

void MatrixEditor::MatrixDisplay::outputMatrixSelection(juce::String text)
{
  // Callers pass "col" after a change of column and an empty string after a change of rows. The
  // four bounds are always -1.0.
  if (editor->getListener() != nullptr)
    editor->getListener()->outputEditorSelection(editor, {-1.0, -1.0, -1.0, -1.0}, text);
}

// Keys.

bool MatrixEditor::MatrixDisplay::keyPressed(const juce::KeyPress &key)
{
  // While a cell is being edited, each key belongs to the text field; arrows then do not move the
  // matrix selection.
  if (editing)
    return textField->keyPressed(key);
  MatrixEditor &m = *editor;
  const int code = key.getKeyCode();
  const bool shift = key.getModifiers().isShiftDown();
  const int cols = m.columnCount(), rows = m.rowCount();
  const int line = m.getLineHeight();
  if (code == juce::KeyPress::leftKey) {
    // Column 0 stays where it is, and so does -1, the state with no column selected; the key still
    // counts as handled.
    if (m.selectedColumn >= 1) {
      --m.selectedColumn;
      if (m.selectedColumn < m.firstVisibleColumn) {
        m.firstVisibleColumn -= 1;
        if (m.horizontalScrollBar->isVisible())
          m.horizontalScrollBar->setCurrentRangeStart(m.firstVisibleColumn *
                                                      m.getColWidth(m.selectedColumn));
        else
          horizontalScroll = 0.0;
        m.markBackgroundStale();
      }
    }
    repaint();
    outputMatrixSelection("col");
    return true;
  }
  if (code == juce::KeyPress::rightKey) {
    if (m.selectedColumn < cols - 1) {
      const int v = getVisibleCols();
      const double w = m.getColWidth(m.selectedColumn);
      ++m.selectedColumn;
      // The view moves on by one column once the selection passes the last visible one. With first
      // column 2 and 4 visible, the last is 2 + 4 - 1 = 5, so moving to column 6 makes 3 the
      // first.
      if (m.firstVisibleColumn + v - 1 < m.selectedColumn) {
        m.firstVisibleColumn += 1;
        if (m.horizontalScrollBar->isVisible())
          m.horizontalScrollBar->setCurrentRangeStart(m.firstVisibleColumn * w);
        m.markBackgroundStale();
      }
    }
    repaint();
    outputMatrixSelection("col");
    return true;
  }
  if (code == juce::KeyPress::upKey) {
    if (!m.selectedRows.isEmpty()) {
      // Moves from the lowest selected row. With shift the row above is added, so {4, 5} becomes
      // {3, 4, 5}; without shift only row 3 remains. Row 0 is the limit.
      const int r = juce::jmax(m.selectedRows.getFirst() - 1, 0);
      if (!shift)
        m.selectedRows.clearQuick();
      m.insertSelectedRow(r);
      m.notifySelectionListenersByIndex(m.selectedRows.size(), m.selectedRows);
      if (!m.verticalScrollBar->isVisible())
        verticalScroll = 0.0;
      if (m.selectedRows.getFirst() < m.firstVisibleRow) {
        m.firstVisibleRow = juce::jmax(0.0, m.firstVisibleRow - 1.0);
        // The scroll bar counts pixels while firstVisibleRow counts rows, hence the multiplication
        // by the line height.
        if (m.verticalScrollBar->isVisible())
          m.verticalScrollBar->setCurrentRangeStart(m.firstVisibleRow * line);
      }
      m.markBackgroundStale();
    }
    repaint();
    outputMatrixSelection({});
    return true;
  }
  if (code == juce::KeyPress::downKey) {
    // Mirrors the up key from the highest selected row, and does nothing on the last row or with
    // no selection.
    if (!m.selectedRows.isEmpty() && m.selectedRows.getLast() < rows - 1) {
      const int r = m.selectedRows.getLast() + 1;
      if (!shift)
        m.selectedRows.clearQuick();
      m.insertSelectedRow(r);
      m.notifySelectionListenersByIndex(m.selectedRows.size(), m.selectedRows);
      // Only whole rows count as visible. With first row 0 and 8.5 rows in view, row 7 fits (7 > 7
      // fails), while row 8 scrolls the view by one.
      if (r > m.firstVisibleRow + (int)getVisibleRows() - 1) {
        m.firstVisibleRow += 1.0;
        if (m.verticalScrollBar->isVisible())
          m.verticalScrollBar->setCurrentRangeStart(m.firstVisibleRow * line);
      }
      m.markBackgroundStale();
    }
    repaint();
    outputMatrixSelection({});
    return true;
  }
  if (code == juce::KeyPress::returnKey) {
    // Return starts editing only for a single row with a column. The answer is false even then, so
    // JUCE goes on offering the key to the parent components.
    if (m.selectedRows.size() == 1 && m.selectedRows[0] >= 0 && m.selectedColumn >= 0)
      editCell(m.selectedRows[0], m.selectedColumn);
    return false;
  }
  return false;
}

// Cell editing.

void MatrixEditor::MatrixDisplay::editCell(int row, int column)
{
  // A column that is not editable leaves the text field hidden and the editing state untouched,
  // whichever of mouse, timer or return key asked for it.
  if (!editor->isColumnEditable(column))
    return;
  const int line = editor->getLineHeight();
  textField->setBounds((int)columnLeft(column), (int)getLineY(row),
                       (int)editor->getColWidth(column), line);
  textField->setFont(editor->cellFont);
  DrelEditor *inner = editor->getInnermostEditor();
  textField->setColour(juce::TextEditor::backgroundColourId, inner->getBackgroundColor());
  textField->setColour(juce::TextEditor::textColourId, inner->getForegroundColor());
  textField->setText(getEditTextForCell(row, column), false);
  textField->setVisible(true);
  // JUCE expects a component to be showing on screen before it takes the keyboard focus.
  if (textField->isShowing())
    textField->grabKeyboardFocus();
  editing = true;
  // Cleared after the field has been filled, so that closing it without typing writes nothing back
  // to the data.
  textChanged = false;
  editedRow = row;
  editedColumn = column;
}

// Gives the text that the field opens with. Cells other than numbers start from the text they
// show; a number is read again from the data and written out from its value, so that editing
// starts from the stored number and not from its displayed form.
juce::String MatrixEditor::MatrixDisplay::getEditTextForCell(int row, int column)
{
  int kind = 5;
  const juce::String shown = getTextForCell(row, column, 0, editor->cellFont, &kind, false);
  _drelGuiInterfaceMatrix *t = editor->matrixInterface;
  if (kind != IKELO_CELL_NUMBER || t == nullptr || t->get_value == nullptr)
    return shown;
  char buffer[IKELO_TEXT_BUFFER_SIZE];
  buffer[0] = '\0';
  char *text = buffer;
  double number = 0.0;
  int integer = 0;
  t->get_value(editor->getObject(), editor->getData(), row, column, &number, &integer, &text);
  // Positional notation, which the cell's reader takes as a number.
  char digits[512];
  char *end = nullptr;
  // A value that survives the trip through float is printed as a float, which gives the shortest
  // digits. A stored float 0.1 reads as 0.10000000149011612 in double, and this way appears as
  // 0.1. The FLT_MAX test comes before the cast, since converting a larger double to float is
  // undefined. Fixed notation of a double takes fewer than 400 characters, so digits has room for
  // it.
  if (std::isfinite(number) && std::fabs(number) <= FLT_MAX && (double)(float)number == number)
    end =
        std::to_chars(digits, digits + sizeof digits, (float)number, std::chars_format::fixed).ptr;
  else
    end = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed).ptr;
  return juce::String(digits, (size_t)(end - digits));
}

void MatrixEditor::MatrixDisplay::textEditorTextChanged(EditorTextField &)
{
  textChanged = true;
}

void MatrixEditor::MatrixDisplay::textEditorReturnKeyPressed(EditorTextField &)
{
  disableEditCell();
  if (editor->getListener() != nullptr)
    editor->getListener()->doAction("refresh");
}

void MatrixEditor::MatrixDisplay::textEditorFocusLost(EditorTextField &)
{
  // Hiding the field in disableEditCell can itself take the focus away and lead back here; editing
  // is already false by then, so the edit is not closed twice.
  if (editing)
    disableEditCell();
}

void MatrixEditor::MatrixDisplay::textEditorEscapeKeyPressed(EditorTextField &) {}

// The one way out of cell editing: return, loss of focus, scrolling and a press elsewhere end
// here. The order matters: editing goes false first to stop re-entry, the text is stored while
// editedRow and editedColumn still name the cell, and only then are they reset.
void MatrixEditor::MatrixDisplay::disableEditCell()
{
  const bool wasEditing = editing;
  editing = false;
  if (textChanged)
    setNewText(textField->getText());
  textField->setVisible(false);
  editedRow = editedColumn = -1;
  textChanged = false;
  // Mouse and scroll code may call this at moments when the state has just changed, so a change is
  // announced only if an edit was really open.
  if (wasEditing)
    editor->objectChanged(DrelTypes::change_type(16), true);
  repaint();
}

// Writes the typed text into the cell at editedRow and editedColumn and reports "set", row, column
// and value. When numericCells is set, the text is read as a number and stored through set_float
// with an undo step; otherwise getStringType picks the setter and no undo step is recorded.
void MatrixEditor::MatrixDisplay::setNewText(juce::String text)
{
  MatrixEditor &m = *editor;
  _drelGuiInterfaceMatrix *t = m.matrixInterface;
  const int row = editedRow, column = editedColumn;
  void *o = m.getObject(), *d = m.getData();
  if (t != nullptr && row >= 0 && column >= 0) {
    try {
      juce::Array<EditorAtom> atoms{textAtom("set"), intAtom(row), intAtom(column)};
      if (m.numericCells != 0) {
        // Read before retainData(), so an exception thrown for unreadable text leaves no hold on
        // the data.
        const double value = DrelUtilities::readNumber(text);
        m.retainData();
        char buffer[IKELO_TEXT_BUFFER_SIZE];
        char *txt = buffer;
        double old = 0.0;
        int oldInt = 0;
        const int kind = t->get_value != nullptr
                             ? t->get_value(o, d, row, column, &old, &oldInt, &txt)
                             : IKELO_CELL_NONE;
        // An integer cell delivers its value in oldInt and not in old, so it is copied over;
        // without this, undo would write 0.
        if (kind == IKELO_CELL_INTEGER)
          old = oldInt;
        if (t->set_float != nullptr)
          t->set_float(o, d, row, column, value);
        m.releaseData();
        if (m.undoManager != nullptr) {
          // Opening a transaction for each edit makes one undo step take back one cell.
          m.undoManager->beginNewTransaction(juce::translate("Matrix set value"));
          // The undo manager takes ownership of the action and performs it at once. The value is
          // already in the matrix, which is why the action's first perform() writes nothing.
          m.undoManager->perform(new MatrixEditorUndoAction(&m, row, column, value, old));
        }
        atoms.add(numberAtom(value));
      } else {
        // Type 0 is stored as a float, type 1 as an integer, and anything else as text in UTF-8.
        const int type = DrelUtilities::getStringType(text);
        m.retainData();
        if (type == 0) {
          const double value = DrelUtilities::readNumber(text);
          if (t->set_float != nullptr)
            t->set_float(o, d, row, column, value);
          atoms.add(numberAtom(value));
        } else if (type == 1) {
          const int value = text.getIntValue();
          if (t->set_int != nullptr)
            t->set_int(o, d, row, column, value);
          atoms.add(intAtom(value));
        } else {
          if (t->set_string != nullptr)
            t->set_string(o, d, row, column, text.toRawUTF8());
          atoms.add(textAtom(text));
        }
        m.releaseData();
      }
      m.report(atoms);
    } catch (...) {
      // An exception from reading or storing ends as a message to the listener. The reset below
      // still runs, so the failed edit leaves no cell marked as edited.
      if (m.getListener() != nullptr)
        m.getListener()->postError(m.numericCells != 0 ? "Error: is not a float"
                                                       : "Error: wrong typed value");
    }
  }
  editedRow = editedColumn = -1;
  textChanged = false;
}

// Undo.

bool MatrixEditorUndoAction::write(double v)
{
  // The undo manager can outlive the editor. The component reference then yields null, and false
  // tells the manager that the step could not be carried out.
  auto *m = dynamic_cast<MatrixEditor *>(editor.getComponent());
  if (m == nullptr)
    return false;
  if (m->matrixInterface != nullptr && m->matrixInterface->set_float != nullptr) {
    m->retainData();
    m->matrixInterface->set_float(m->getObject(), m->getData(), row, column, v);
    m->releaseData();
  }
  return true;
}

// UndoManager calls this both when the action is added and on each redo. For an edit from 1.0 to
// 2.5 the first call writes nothing, undo writes 1.0, and redo comes back here to write 2.5.
bool MatrixEditorUndoAction::perform()
{
  if (firstPerform) {
    firstPerform = false;
    return true;
  }
  return write(newValue);
}

bool MatrixEditorUndoAction::undo()
{
  return write(oldValue);
}

void MatrixEditor::undo()
{
  if (undoManager != nullptr)
    undoManager->undo();
}

void MatrixEditor::redo()
{
  if (undoManager != nullptr)
    undoManager->redo();
}

// Passing owned as true hands the manager to this editor, which deletes it in its destructor or
// when another one replaces it. Passing the present manager again changes only the ownership, so
// it is not deleted while in use.
void MatrixEditor::setUndoManager(juce::UndoManager *manager, bool owned)
{
  if (manager != undoManager) {
    if (undoManagerOwned)
      delete undoManager;
    undoManager = manager;
  }
  undoManagerOwned = owned;
}

// Selection.

juce::Array<int> MatrixEditor::getSelection(juce::String kind)
{
  // The column answer always has one element, and it is -1 when no column is selected.
  if (isColumnKind(kind))
    return {selectedColumn};
  return selectedRows;
}

void MatrixEditor::setSelection(juce::Array<int> indexes, bool asRanges, juce::String kind)
{
  // For columns only the first index counts and asRanges is ignored; an empty list leaves the
  // selected column as it is.
  if (isColumnKind(kind)) {
    if (!indexes.isEmpty())
      selectedColumn = indexes[0];
    return;
  }
  setSelection(indexes, asRanges);
}

// Replaces the row selection and, when the vertical scroll bar is visible, brings it into view.
// Rows outside the matrix are skipped, so the result may be empty. Selection listeners are not
// told.
void MatrixEditor::setSelection(juce::Array<int> indexes, bool asRanges)
{
  selectedRows.clear();
  const int rows = rowCount();
  if (!asRanges) {
    for (int i : indexes)
      if (i >= 0 && i < rows)
        insertSelectedRow(i);
  } else {
    // Indexes come in pairs of first and last row, both included: {2, 4, 7, 7} selects 2, 3, 4 and
    // 7. A last index without a partner is ignored, and the limits keep the loop inside the
    // matrix.
    for (int k = 0; k + 1 < indexes.size(); k += 2)
      for (int i = juce::jmax(0, indexes[k]); i <= indexes[k + 1] && i < rows; ++i)
        insertSelectedRow(i);
  }
  if (!selectedRows.isEmpty() && verticalScrollBar->isVisible()) {
    const int v = (int)display->getVisibleRows();
    if (selectedRows.size() == 1) {
      const int r = selectedRows[0];
      // A row above the view becomes the first one, and a row below it the last. With 8 rows
      // visible from row 0, selecting row 20 gives 20 - 8 + 1 = 13, so rows 13 to 20 show.
      if (r < firstVisibleRow)
        firstVisibleRow = r;
      else if (r > firstVisibleRow + v)
        firstVisibleRow = r - v + 1;
      firstVisibleRow = juce::jmax(0.0, juce::jmin(firstVisibleRow, (double)(rows - v)));
    } else {
      // With several rows the view stays put if all of them are inside it; otherwise it moves to
      // the lowest selected row, but no further than the last full page.
      bool inside = true;
      for (int r : selectedRows)
        inside = inside && r > firstVisibleRow && r < firstVisibleRow + v;
      if (!inside)
        firstVisibleRow = juce::jmax(0, juce::jmin(selectedRows.getFirst(), rows - v));
    }
    verticalScrollBar->setCurrentRangeStart(firstVisibleRow * getLineHeight());
  }
  repaint();
  display->repaint();
}

// The rows are added in ascending order to an emptied list, so insertSelectedRow with its sorting
// is not needed. Nothing is repainted or reported here.
void MatrixEditor::editorSelectAll()
{
  selectedRows.clearQuick();
  const int rows = rowCount();
  for (int r = 0; r < rows; ++r)
    selectedRows.add(r);
}

// Rows.

void MatrixEditor::deleteViewSelection()
{
  if (selectedRows.isEmpty() || matrixInterface == nullptr ||
      matrixInterface->remove_row == nullptr)
    return;
  const int f = selectedRows.getFirst();
  retainData();
  // Removes from the highest row down, so the indexes still waiting stay right. With {2, 5},
  // removing 2 first would make 5 name the row that used to be 6.
  for (int i = selectedRows.size(); --i >= 0;)
    matrixInterface->remove_row(object, data, selectedRows[i]);
  const int rows = rowCount();
  releaseData();
  // At most 4095 rows a report; longer removals go out in several.
  for (int start = 0; start < selectedRows.size(); start += 4095) {
    // Row numbers in the report are those from before the removal, in ascending order.
    juce::Array<EditorAtom> atoms{textAtom("delete")};
    for (int i = start; i < selectedRows.size() && i < start + 4095; ++i)
      atoms.add(intAtom(selectedRows[i]));
    report(atoms);
  }
  selectedRows.clear();
  // Selects the row that moved into the place of the first removed one, or the last row if the end
  // was cut off. Removing 8 and 9 from ten rows leaves eight, so min(8, 7) = 7. An emptied matrix
  // gives -1 and no selection.
  const int keep = juce::jmin(f, rows - 1);
  if (keep >= 0)
    selectedRows.add(keep);
}

void MatrixEditor::addRowBeforeSelection()
{
  if (matrixInterface == nullptr || matrixInterface->insert_row == nullptr)
    return;
  // The new row goes before the lowest selected one, or to the end when nothing is selected or
  // appendRows is set.
  const int r = selectedRows.isEmpty() || appendRows != 0 ? rowCount() : selectedRows.getFirst();
  retainData();
  const int ok = matrixInterface->insert_row(object, data, r);
  releaseData();
  // A zero from insert_row means that no row was added, so the selection stays and nothing is
  // reported.
  if (ok == 0)
    return;
  selectedRows.clear();
  selectedRows.add(r);
  juce::Array<EditorAtom> atoms{textAtom("add"), numberAtom(r)};
  report(atoms);
}

// The rows tool bar.

MatrixEditor::MatrixRowsToolbar::MatrixRowsToolbar(MatrixEditor *e)
    : editor(e),
      font(DrelUtilities::editorFont(10.0f, juce::Font::plain))
{}

void MatrixEditor::MatrixRowsToolbar::paint(juce::Graphics &g)
{
  DrelEditor *inner = editor->getInnermostEditor();
  const juce::Colour bg = inner->getBackgroundColor();
  g.fillAll(bg);
  const int tw = editor->getMatrixTextWidth(text, font);
  // The label's width is split into halves, delete on the left and add on the right. mouseDown
  // measures the same text with the same font, so the highlight and the clickable area agree.
  const int h = (int)(tw * 0.5);
  const int H = getHeight();
  if (H == 14) {
    g.setColour(bg.contrasting(0.2f));
    if (pressedButton == 0)
      g.fillRect(3, 1, h, H - 2);
    else if (pressedButton == 1)
      g.fillRect(h + 1, 1, h, H - 2);
  }
  g.setColour(editor->darkEdgeColour);
  g.drawRect(1, 1, getWidth() - 2, H - 2, 1);
  // Label and highlight appear only at the full height of 14; the collapsed bar shows just its
  // background and frame.
  if (H == 14) {
    g.setColour(inner->getForegroundColor());
    g.setFont(font);
    g.drawSingleLineText(text, 2, (int)((H - 10) * 0.5 + 8));
  }
}

void MatrixEditor::MatrixRowsToolbar::mouseDown(const juce::MouseEvent &e)
{
  const int tw = editor->getMatrixTextWidth(text, font);
  const int h = (int)(tw * 0.5);
  // With a label 40 pixels wide, x up to 20 deletes, 21 to 40 adds, and anything beyond does
  // nothing.
  if (e.x <= h) {
    pressedButton = 0;
    // Held during the change so that a scroll bar update caused by it keeps the rows in place
    // instead of returning to the top; it is switched off again at the end.
    editor->keepVerticalPosition = true;
    editor->deleteViewSelection();
  } else if (e.x <= 2 * h) {
    pressedButton = 1;
    editor->keepVerticalPosition = true;
    editor->addRowBeforeSelection();
  }
  editor->keepVerticalPosition = false;
  repaint();
}

void MatrixEditor::MatrixRowsToolbar::mouseUp(const juce::MouseEvent &)
{
  // Any value other than 0 and 1 makes paint leave both halves without a highlight.
  pressedButton = 2;
  repaint();
}

void MatrixEditor::MatrixRowsToolbar::mouseEnter(const juce::MouseEvent &)
{
  if (editor->toolbarVisibility != DrelTypes::toolbar_collapsing)
    return;
  // A collapsing bar grows from 5 to 14 pixels under the pointer. Its bounds must change before
  // resized(), which reads the bar's height to place the display, and the keep flags hold the
  // scroll position meanwhile.
  setBounds(0, 0, editor->getWidth(), 14);
  editor->keepVerticalPosition = editor->keepHorizontalPosition = true;
  editor->resized();
  editor->keepVerticalPosition = editor->keepHorizontalPosition = false;
}

void MatrixEditor::MatrixRowsToolbar::mouseExit(const juce::MouseEvent &)
{
  if (editor->toolbarVisibility != DrelTypes::toolbar_collapsing)
    return;
  setBounds(0, 0, editor->getWidth(), 5);
  editor->keepVerticalPosition = editor->keepHorizontalPosition = true;
  editor->resized();
  editor->keepVerticalPosition = editor->keepHorizontalPosition = false;
}

// The inner editor on an object cell.

void MatrixEditor::openEditorForObject(int row, int column)
{
  if (matrixInterface == nullptr || matrixInterface->get_object == nullptr || container == nullptr)
    return;
  void *view = nullptr;
  _drel_guiInterface *t = nullptr;
  char buffer[IKELO_TEXT_BUFFER_SIZE];
  buffer[0] = '\0';
  char *text = buffer;
  retainData();
  matrixInterface->get_object(object, data, row, column, &view, &t, &text);
  releaseData();
  if (view == nullptr || t == nullptr)
    return;
  // An object obtained from get_object must be given back through release_object; this covers the
  // path where no editor could be made for it.
  auto releaseObject = [&] {
    if (matrixInterface->release_object != nullptr) {
      retainData();
      matrixInterface->release_object(object, data, view);
      releaseData();
    }
  };
  // The new editor is created before the old one is closed, so a failure leaves the current inner
  // editor open.
  DrelEditor *inner = container->createEditor(view, data, t);
  if (inner == nullptr) {
    releaseObject();
    return;
  }
  closeInnerEditor();
  if (listener != nullptr)
    listener->listenObject(view, true);
  // ownedInnerEditor holds the lifetime while innerEditor is the plain pointer that the rest of
  // the class tests and uses; the two are always set together.
  ownedInnerEditor.reset(inner);
  innerEditor = inner;
  // Ends the text inside the buffer even if get_object filled it to the last byte.
  buffer[IKELO_TEXT_BUFFER_SIZE - 1] = '\0';
  inner->setViewName(text != nullptr ? juce::String::fromUTF8(text) : juce::String());
  inner->setOpacity(1.0f);
  inner->setParentEditor(this);
  addAndMakeVisible(inner);
  // Set after closeInnerEditor(), which puts both back to -1.
  innerEditorRow = row;
  innerEditorColumn = column;
  setInnerBar(createEditorInnerBar(this, inner));
  addAndMakeVisible(innerBar.get());
  container->updateContainer(true, false);
  resized();
  markChainStale(true);
}

// Undoes openEditorForObject: stops listening to the object, gives it back, detaches the editor
// and deletes it. It may be called with nothing open, as the destructor does, and then only clears
// the bar.
void MatrixEditor::closeInnerEditor()
{
  if (innerBar != nullptr)
    removeChildComponent(innerBar.get());
  innerBar.reset();
  if (innerEditor == nullptr)
    return;
  // Fetched while the editor still exists, since the object is needed for the listener and for
  // release_object.
  void *shown = innerEditor->getObject();
  if (listener != nullptr)
    listener->listenObject(shown, false);
  if (matrixInterface != nullptr && matrixInterface->release_object != nullptr) {
    retainData();
    matrixInterface->release_object(object, data, shown);
    releaseData();
  }
  innerEditor->setParentEditor(nullptr);
  removeChildComponent(innerEditor);
  // Cleared before the editor is deleted, so code reached from its destructor finds no inner
  // editor.
  innerEditor = nullptr;
  ownedInnerEditor.reset();
  selectedRows.clear();
  // Returns the user to the row whose object was open, which may differ from the first one after
  // showNext or showPrevious.
  if (innerEditorRow >= 0)
    selectedRows.add(innerEditorRow);
  innerEditorRow = innerEditorColumn = -1;
  // resized() below works on the display, so the layout is skipped when there is none.
  if (display == nullptr)
    return;
  if (container != nullptr)
    container->updateContainer(true, false);
  resized();
  markChainStale(true);
}

// Swaps in another editor for the same cell and takes ownership of it. If oldEditor is not the
// current inner editor, or newEditor is no DrelEditor, nothing happens and ownership stays with
// the caller.
void MatrixEditor::replaceInnerEditor(juce::Component *oldEditor, juce::Component *newEditor)
{
  auto *replacement = dynamic_cast<DrelEditor *>(newEditor);
  if (innerEditor == nullptr || oldEditor != innerEditor || replacement == nullptr)
    return;
  // Copied first, because the old editor is deleted a few steps further on.
  const juce::String name = innerEditor->getViewName();
  removeChildComponent(innerEditor);
  // The old editor was ours: it goes with the replacement.
  ownedInnerEditor.reset(replacement);
  innerEditor = replacement;
  replacement->setViewName(name);
  replacement->setOpacity(1.0f);
  replacement->setParentEditor(this);
  addAndMakeVisible(replacement);
  if (container != nullptr)
    container->updateContainer(true, true);
  resized();
}

// Moves the open inner editor to the object in another row of the same column, reusing the editor.
// The new object is fetched first: if the cell has none, the editor stays on its present row.
void MatrixEditor::showInnerRow(int row)
{
  if (innerEditor == nullptr || matrixInterface == nullptr ||
      matrixInterface->get_object == nullptr || row < 0 || row >= rowCount())
    return;
  void *view = nullptr;
  _drel_guiInterface *t = nullptr;
  char buffer[IKELO_TEXT_BUFFER_SIZE];
  buffer[0] = '\0';
  char *text = buffer;
  retainData();
  matrixInterface->get_object(object, data, row, innerEditorColumn, &view, &t, &text);
  releaseData();
  if (view == nullptr || t == nullptr)
    return;
  innerEditorRow = row;
  void *shown = innerEditor->getObject();
  // The listener and the hold on the object both move over, so at any time just the shown object
  // is listened to.
  if (listener != nullptr) {
    listener->listenObject(shown, false);
    listener->listenObject(view, true);
  }
  if (matrixInterface->release_object != nullptr) {
    retainData();
    matrixInterface->release_object(object, data, shown);
    releaseData();
  }
  innerEditor->replaceObject(view, t, true);
  buffer[IKELO_TEXT_BUFFER_SIZE - 1] = '\0';
  innerEditor->setViewName(text != nullptr ? juce::String::fromUTF8(text) : juce::String());
  if (container != nullptr)
    container->updateContainer(true, true);
  resized();
  markChainStale(true);
}

void MatrixEditor::showNext()
{
  // Past the last row, the range check in showInnerRow turns this into no action; there is no wrap
  // to the first row. showPrevious stops at row 0 in the same way.
  showInnerRow(innerEditorRow + 1);
}

void MatrixEditor::showPrevious()
{
  showInnerRow(innerEditorRow - 1);
}
