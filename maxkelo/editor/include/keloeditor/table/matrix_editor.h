// MatrixEditor: a track shown as a table, one row per entry and one column
// per value, with column and row headers, grid, cell texts, selected rows and
// column, two scroll bars and an optional rows tool bar. Cells are edited in
// place and written back through the interface table; a cell holding a
// sub-matrix opens an inner editor. One class serves the matrix, info,
// buffers-summary and buffers-info views (only the table differs).
#ifndef KELOEDITOR_TABLE_MATRIX_EDITOR_H
#define KELOEDITOR_TABLE_MATRIX_EDITOR_H

#include <memory>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/editor_text_field.h"
#include "keloeditor/base/view_scroll_bar.h"
#include "keloeditor/interface/ikelo_tables.h"

// Divides a table view between an editor, which holds the data, settings, selection and undo
// manager, and child components, which draw and take input. MatrixDisplay turns mouse positions
// into cells and hosts the text field while a cell is edited. It and the rows tool bar and scroll
// bar corner reach the shared state through a raw pointer to the editor that owns them. The layout
// comes from the editor's virtual geometry methods, so drawing and mouse handling agree. An undo
// action holds both values of an edited number, so the edit can be reverted or repeated.
class EditorTooltip;

// Answers the DrelEditor questions about time, onset and view bounds with fixed values, as a table
// has no time axis. The virtual geometry methods are what SummaryEditor replaces; code shared by
// both views has to call them instead of reading rowSize or columnWidths, or the summary would be
// laid out with the wrong sizes.
class MatrixEditor : public DrelEditor {
public:
  class MatrixDisplay : public juce::Component,
                        public EditorTextFieldListener,
                        public ViewScrollBarListener {
  public:
    // Passes the tick on to the display. A juce::Timer keeps firing until stopTimer is called, and
    // this class does not stop itself, so a single-shot delay has to be ended from the display's
    // side.
    class DoubleClickTimer : public juce::Timer {
    public:
      explicit DoubleClickTimer(MatrixDisplay &d) : display(d) {}
      void timerCallback() override { display.doubleClickTimerCallback(); }

    private:
      MatrixDisplay &display;
    };
    // A juce::Timer has one callback and one interval, so the tooltip delay gets its own object
    // and can run alongside the double-click wait.
    class TooltipTimer : public juce::Timer {
    public:
      explicit TooltipTimer(MatrixDisplay &d) : display(d) {}
      void timerCallback() override { display.tooltipTimerCallback(); }

    private:
      MatrixDisplay &display;
    };

    explicit MatrixDisplay(MatrixEditor *editor);
    // Must be defined where EditorTooltip is a complete type: the tooltip member is a unique_ptr
    // to a class that is just declared here, and deleting it would not compile in files that
    // include this header alone.
    ~MatrixDisplay() override;

    void paint(juce::Graphics &g) override;
    void resized() override;
    // False tells JUCE that the event was not used, so it travels on to the parent component.
    bool keyStateChanged(bool) override { return false; }
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
    bool keyPressed(const juce::KeyPress &key) override;

    // Not virtual, unlike the header, grid, cell and selection steps below: a derived display
    // replaces single layers, not the sequence that calls them.
    void paintMatrix(juce::Graphics &g);
    void paintHeaders(juce::Graphics &g);
    virtual void paintColumnHeader(juce::Graphics &g);
    virtual void paintRowHeader(juce::Graphics &g);
    virtual void paintGrid(juce::Graphics &g);
    virtual void paintCels(juce::Graphics &g);
    virtual void paintSelection(juce::Graphics &g);
    virtual int getFirstVisibleColumn();
    // A double, so that a row cut off by the lower edge can count in part: 110 pixels of 20-pixel
    // rows are 5.5 rows. Columns are counted as whole numbers.
    virtual double getVisibleRows();
    virtual int getVisibleCols();
    virtual void getCell(int x, int y, int *row, int *column);
    virtual void editCell(int row, int column);
    virtual void outputMatrixSelection(juce::String text);
    void scrollBarMoved(ViewScrollBar *bar, double newStart) override;
    void textEditorTextChanged(EditorTextField &field) override;
    void textEditorFocusLost(EditorTextField &field) override;
    void textEditorReturnKeyPressed(EditorTextField &field) override;
    void textEditorEscapeKeyPressed(EditorTextField &field) override;

    // getLineY and getLineByY map in opposite directions. A change to the header height or the
    // scrolling must reach both, or a click would select a different row from the one drawn under
    // it.
    double getLineY(int row);
    int getLineByY(double y);
    juce::String getTextForCell(int row, int column, int width, juce::Font font, int *kind,
                                bool format);
    // The text an edit of the cell starts from: a number in positional
    // notation with every digit it has (a float's value as the float's
    // shortest text), so that editing some digits keeps the others; any
    // other cell as getTextForCell.
    juce::String getEditTextForCell(int row, int column);
    juce::String formatString(juce::String text, bool isNumber, int width, juce::Font font);
    juce::String getShortColName(juce::String title, int width);
    // The name shown for a column: the table's name or the index.
    juce::String columnTitle(int column);
    void disableEditCell();
    void setNewText(juce::String text);
    void doubleClickTimerCallback();
    void tooltipTimerCallback();
    void showTooltip();

    // Left edge of column c on screen (horizontal layout).
    double columnLeft(int c);
    // x0 and top0 of the layout.
    int x0();
    int top0();

    double horizontalScroll = 0.0, verticalScroll = 0.0;
    MatrixEditor *editor;
    std::unique_ptr<EditorTextField> textField;
    // -1 is no valid index, so no cell counts as edited at the start. Row and column name one cell
    // and have to change together.
    int editedRow = -1, editedColumn = -1;
    // textChanged is kept apart from editing so that a field opened and closed untouched can be
    // told from a real edit.
    bool editing = false, textChanged = false, clickPending = false;
    // Both timers keep a reference to this display. As its members they are destroyed with it, so
    // the reference cannot outlive its target.
    std::unique_ptr<DoubleClickTimer> doubleClickTimer;
    std::unique_ptr<TooltipTimer> tooltipTimer;
    int previousRow = -1, previousColumn = -1;
    bool resizingColumn = false;
    // Remembering the last x lets a resize proceed in steps: a move from x 100 to x 108 is a step
    // of 8 pixels.
    int resizedColumn = -1, lastDragX = 0;
    std::unique_ptr<EditorTooltip> tooltip;
    bool pointerOverHeader = false;
    int pointerX = -1, pointerY = -1;

  protected:
    bool clickOnColumnHeader(int x, int y, int *column);
    bool clickOnResizeColumn(int x);
  };

  class MatrixRowsToolbar : public juce::Component {
  public:
    explicit MatrixRowsToolbar(MatrixEditor *editor);
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    int getPressedButton() const { return pressedButton; }

  private:
    MatrixEditor *editor;
    juce::String text{"|  -  |  +  |"};
    juce::Font font;
    int pressedButton = 2;
  };

  class ScrollbarsCorner : public juce::Component {
  public:
    explicit ScrollbarsCorner(MatrixEditor *e) : editor(e) {}
    void paint(juce::Graphics &g) override;

  private:
    MatrixEditor *editor;
  };

  // While this constructor runs, virtual calls reach MatrixEditor's own versions even if a
  // SummaryEditor is being built. Anything that depends on overridden geometry has to wait for the
  // derived constructor.
  MatrixEditor(void *object, void *data, _drelGuiInterfaceMatrix *table, DrelContainer *container,
               DrelEditorListener *listener);
  ~MatrixEditor() override;

  // Table geometry, overridden by the summary view.
  virtual int getLineHeight();
  virtual bool initScrollbars(bool horizontal, bool vertical);
  virtual int getTotalColumnWidth();
  virtual double getColPosition(int column);
  // The reverse of getColPosition, so an override of one needs a matching override of the other.
  virtual int getColumnByPosition(int x);
  virtual bool isColumnEditable(int) { return true; }

  // Empty because the cells are drawn by the child MatrixDisplay in its own paint.
  void paint(juce::Graphics &) override {}
  void resized() override;

  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override
  {
    // Relies on the matrix table beginning with the layout of _drel_guiInterface; the cast itself
    // adjusts nothing.
    return reinterpret_cast<_drel_guiInterface *>(matrixInterface);
  }
  void replaceInnerEditor(juce::Component *oldEditor, juce::Component *newEditor) override;
  void replaceObject(void *object, _drel_guiInterface *table, bool flag) override;
  void objectChanged(DrelTypes::change_type change, bool flag) override;
  void objectChanged(DrelTypes::change_type change, int, int) override
  {
    // The interval is ignored: a change of entries 3 to 5 is treated as a change of the whole
    // object, with the flag set. The call is virtual, so a derived two-argument version receives
    // it.
    objectChanged(change, true);
  }
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  virtual juce::String getConfigAsStringNoInterface();
  void drawInfoBackground(juce::Graphics &g) override;
  void drawProgress(juce::Graphics &, float) override {}
  void drawProgress(juce::Graphics &) override {}
  void paintEditor(juce::Graphics &g) override;
  // A table has no separate layers, so foreground and background both lead to the same drawing and
  // the track argument is unused.
  void paintEditorForeground(juce::Graphics &g, void *) override { paintEditor(g); }
  void paintEditorBackground(juce::Graphics &g) override { paintEditor(g); }
  bool setBackgroundColor(juce::Colour c) override;
  bool setForegroundColor(juce::Colour c) override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  bool showCursor() override { return false; }
  bool hasValidViewBounds() override { return false; }
  bool getShowProgress() override { return false; }
  bool getAllBuffersVisible() override { return false; }
  bool isOpaque() override { return true; }
  void exportAsPostScript(juce::Graphics &g) override { paint(g); }

  void setHeaderVisible(DrelTypes::header_visibility visibility) override;
  DrelTypes::header_visibility getHeaderVisible() override { return headerVisibility; }
  void setHeaderFontStyle(juce::Font::FontStyleFlags style) override;
  juce::Font::FontStyleFlags getHeaderFontStyle() override { return headerFontStyle; }
  void setHeaderBackgroundColor(juce::Colour c) override;
  juce::Colour getHeaderBackgroundColor() override { return headerBackground; }
  void setHeaderForegroundColor(juce::Colour c) override;
  juce::Colour getHeaderForegroundColor() override { return headerForeground; }
  void setHeaderBorderColor(juce::Colour c) override;
  juce::Colour getHeaderBorderColor() override { return headerBorderColour; }
  void setGridVisible(bool visible) override;
  bool getGridVisible() override { return gridVisible; }
  void setGridColor(juce::Colour c) override;
  juce::Colour getGridColor() override { return gridColour; }
  void setScrollbarsVisible(bool visible) override;
  bool getScrollbarsVisible() override { return scrollbarsVisible; }
  void setToolbarVisible(DrelTypes::toolbar_visibility visibility) override;
  DrelTypes::toolbar_visibility getToolbarVisible() override { return toolbarVisibility; }
  int getColumnHeaderHeight() override;
  // Stores the number without a new layout.
  void setColumnHeaderHeigh(int height) override { columnHeaderHeight = height; }
  void setRowSize(int size) override;
  int getRowSize() override { return getLineHeight(); }
  void resetColumnSize() override;
  int getColumnSize() override { return columnSize; }
  void setColumnSize(int size) override;
  void setFontSize(int size) override;
  void setFontStyle(juce::Font::FontStyleFlags style) override;

  // Returns a juce::Array by value, so changing the result does not change the selection.
  juce::Array<int> getSelection() override { return selectedRows; }
  juce::Array<int> getSelection(juce::String kind) override;
  void setSelection(juce::Array<int> indexes, bool asRanges) override;
  void setSelection(juce::Array<int> indexes, bool asRanges, juce::String kind) override;
  // An empty range from 0 to 0: rows are selected by index, not by a stretch of time.
  juce::Range<double> getSelectionBounds() override { return {}; }
  void setSelectionBounds(double, double) override {}
  void deleteViewSelection() override;
  // Empties the selected rows but leaves selectedColumn as it is, and requests no repaint.
  void editorDeselectAll() override { selectedRows.clear(); }
  void editorSelectAll() override;
  void hidePasteCursor() override {}
  void addRowBeforeSelection();
  void undo() override;
  void redo() override;
  void setUndoManager(juce::UndoManager *manager, bool owned) override;
  juce::UndoManager *getUndoManager() override { return undoManager; }
  void openEditorForObject(int row, int column);
  void closeInnerEditor() override;
  void showNext() override;
  void showPrevious() override;

  // The empty hooks from here on belong to views with a time axis. In a table, pressing, dragging
  // and moving are handled by the mouse methods of MatrixDisplay.
  void addToLocation(int, int, bool) override {}
  void commandAltInteraction(int, int, bool) override {}
  void startDragging(int, int, int, int, bool, bool) override {}
  void setSelectingRegion(bool) override {}
  void setSelectionRect(int, int, int, int) override {}
  void dragSelection(int, int, int, int, bool, bool) override {}
  void dragWithCommand(int, int, int, int) override {}
  void endSelecting() override {}
  void endSelectingRegion() override {}
  void endMovingSelection() override {}
  bool isChangingPosition() override { return false; }
  void doubleClick(int, int, bool, bool) override {}
  void mouseExitFromEditor(int, int, bool) override {}

  int getSize(void *) override { return 0; }
  // Leaves both outputs unwritten, as does the matching init_v_range below, so a caller must give
  // its variables a value before the call.
  void initOriginalLength(bool, void *, double *, double *) override {}
  void initOriginalLength(bool retain) override;
  void init_v_range(bool, void *, double *, double *) override {}
  void init_v_range(bool flag) override;
  void init_v_range(bool flag, DrelTypes::autobounds_mode mode) override;

  static juce::String getHeaderVisibleAsString(int visibility);
  static juce::String getHeaderFontStyleAsString(int style);
  static juce::String getToolbarVisibleAsString(int visibility);

  double getColWidth(int column);
  int getMatrixTextWidth(const juce::String &text, const juce::Font &font);
  void initHeaderWidth();
  void initColumnsWidth();
  void updateColumnsWidth();
  // Inserts a row into the selection, keeping it sorted and unique.
  void insertSelectedRow(int row);
  // Has to be balanced by releaseData, on early returns too; otherwise the data stays retained or
  // is released too often.
  void retainData();
  void releaseData();
  int rowCount();
  int columnCount();
  // Sends a change report unless the container mutes its listener.
  void report(juce::Array<EditorAtom> &atoms);

  _drelGuiInterfaceMatrix *matrixInterface;
  juce::Colour darkEdgeColour, foregroundShade, backgroundDarker, backgroundBrighter;
  juce::Font cellFont, headerFont;
  std::unique_ptr<MatrixDisplay> display;
  bool keepVerticalPosition = false, keepHorizontalPosition = false;
  // Row indexes in ascending order: with {2, 5}, insertSelectedRow(3) gives {2, 3, 5}, and
  // inserting 5 changes nothing.
  juce::Array<int> selectedRows;
  int selectedColumn = -1;
  DrelTypes::header_visibility headerVisibility = DrelTypes::header_all;
  juce::Colour defaultHeaderBackground{220, 220, 220};
  juce::Colour headerBorderColour;
  juce::Font::FontStyleFlags headerFontStyle = juce::Font::italic;
  int rowHeaderWidth = 30;
  int rowNumberOffset = 0;
  // -1 cannot be a height, so it marks that none has been set.
  int columnHeaderHeight = -1;
  bool gridVisible = true;
  // Both start equal; keeping the default next to the current colour makes it possible to tell a
  // chosen grid colour from an untouched one.
  juce::Colour gridColour{240, 240, 240}, defaultGridColour{240, 240, 240};
  std::unique_ptr<MatrixRowsToolbar> rowsToolbar;
  DrelTypes::toolbar_visibility toolbarVisibility = DrelTypes::toolbar_hidden;
  bool toolbarShown = false;
  int toolbarEnabled = 0, appendRows = 0;
  // Doubles, so scrolling can stop inside a row: 2.5 means that the row with index 2 is half
  // hidden.
  double firstVisibleColumn = 0.0, firstVisibleRow = 0.0;
  // One width per column, so a column's left edge is a sum: widths of 200, 80 and 120 put the
  // third column at 280, before scrolling and the row header.
  juce::Array<int> columnWidths;
  int defaultColumnWidth = 200;
  int columnSize = 200;
  // Widths can stop being automatic in two ways, by a size set from outside or by dragging a
  // header edge, and each has its own flag.
  bool columnSizeFixed = false, columnsResizedByUser = false;
  int rowSize = 20;
  bool rowSizeFixed = false;
  double knownColumnCount = 0.0, knownRowCount = 0.0;
  int numericCells = 0;
  // A raw pointer because ownership varies; undoManagerOwned says whether this editor has to
  // delete it. The two must change together, or the manager would leak or be deleted twice.
  juce::UndoManager *undoManager = nullptr;
  bool undoManagerOwned = false;
  bool scrollbarsVisible = true;
  std::unique_ptr<ViewScrollBar> verticalScrollBar, horizontalScrollBar;
  std::unique_ptr<ScrollbarsCorner> scrollbarsCorner;
  // Members are destroyed in reverse order of declaration, so the inner editor goes before the
  // scroll bars and the display. The row and column below say which cell it was opened for.
  std::unique_ptr<DrelEditor> ownedInnerEditor;
  int innerEditorRow = -1, innerEditorColumn = -1;

protected:
  // Settings that change the fonts: header width, layout, stale chain.
  void fontsChanged();
  void setSelectionColour();
  void backgroundStale()
  {
    // Marked before the repaint requests, so that the next paint finds the background out of date.
    backgroundDirty = true;
    repaint();
    // The settings can change before the display has been built, in which case marking the editor
    // is enough.
    if (display != nullptr)
      display->repaint();
  }
  // Builds the parts after the base: shared by the summary view.
  void buildParts();
  // The inner editor shows the object of another row of its column.
  void showInnerRow(int row);
};

// A one-step undo of a numeric cell edit; holds the editor weakly.
class MatrixEditorUndoAction : public juce::UndoableAction {
public:
  // The new value comes before the old one. Both are doubles, so swapped arguments would compile
  // and turn undo and redo around.
  MatrixEditorUndoAction(DrelEditor *editor, int row, int column, double newValue, double oldValue)
      : editor(editor),
        row(row),
        column(column),
        newValue(newValue),
        oldValue(oldValue)
  {}
  // Returns whether the write succeeded; juce::UndoManager does not record an action whose first
  // perform returns false.
  bool perform() override;
  bool undo() override;
  // juce::UndoManager adds these units up to limit its history, so ten edits weigh 100.
  int getSizeInUnits() override { return 10; }

private:
  bool write(double v);
  // Becomes null when the editor is deleted. The undo manager can outlive the editor, so the
  // pointer has to be tested before a write.
  juce::Component::SafePointer<DrelEditor> editor;
  int row, column;
  double newValue, oldValue;
  // juce::UndoManager calls perform as soon as an action is handed over, so the first call belongs
  // to the edit itself and later ones are redos; this flag tells them apart.
  bool firstPerform = true;
};

MatrixEditor *createMatrixEditor(void *object, void *data, _drelGuiInterfaceMatrix *table,
                                 DrelContainer *container, DrelEditorListener *listener);
MatrixEditor *createInfoEditor(void *object, void *data, _drelGuiInterfaceInfo *table,
                               DrelContainer *container, DrelEditorListener *listener);
// Takes the table type of its own view but returns a plain MatrixEditor, so the table has to offer
// what the matrix code reads.
MatrixEditor *createBuffersSummaryEditor(void *object, void *data,
                                         _drelGuiInterfaceBuffersSummary *table,
                                         DrelContainer *container, DrelEditorListener *listener);
MatrixEditor *createBuffersInfoEditor(void *object, void *data, _drelGuiInterfaceBuffersInfo *table,
                                      DrelContainer *container, DrelEditorListener *listener);

#endif
