// SummaryEditor: for the track of one view, one row per buffer of the
// container and one column per summary column ("snap" thumbnails, file name,
// duration, sizes, ...), with a user column order, visible columns, column
// sizes and a minimum row size. A table view over the "summary" table.
#ifndef KELOEDITOR_TABLE_SUMMARY_EDITOR_H
#define KELOEDITOR_TABLE_SUMMARY_EDITOR_H

#include <memory>
#include <vector>

#include "keloeditor/base/zoom_cache.h"
#include "keloeditor/table/matrix_editor.h"

// Adapts the table view to rows that stand for buffers and to columns that can be reordered,
// hidden and sized by name. Two column numberings are in play: the position among the shown
// columns, used for drawing and mouse input, and the original index in the table, found by name
// through getOriginalColIndex. SummaryDisplay replaces the drawing layers and the cell lookup,
// while the editor replaces the geometry they rely on. Mixing the numberings would show or edit
// the wrong column once the order changes.
class SummaryEditor : public MatrixEditor {
public:
  class SummaryDisplay : public MatrixEditor::MatrixDisplay {
  public:
    explicit SummaryDisplay(SummaryEditor *editor);
    void paintColumnHeader(juce::Graphics &g) override;
    void paintRowHeader(juce::Graphics &g) override;
    void paintGrid(juce::Graphics &g) override;
    void paintCels(juce::Graphics &g) override;
    void paintSelection(juce::Graphics &g) override;
    int getFirstVisibleColumn() override;
    int getVisibleCols() override;
    void getCell(int x, int y, int *row, int *column) override;
    void editCell(int row, int column) override;
    void outputMatrixSelection(juce::String text) override;
    void scrollBarMoved(ViewScrollBar *bar, double newStart) override;

  private:
    // The same object as the inherited editor pointer, with its full type, so the column methods
    // can be reached without a cast.
    SummaryEditor *summary;
  };

  SummaryEditor(void *object, void *data, _drelGuiInterfaceSummary *table, DrelContainer *container,
                DrelEditorListener *listener);
  ~SummaryEditor() override;

  _drel_guiInterface *getInterface() override
  {
    // Answers with the summary table, although the base class keeps a matrixInterface pointer of
    // its own; the two have to describe the same object.
    return reinterpret_cast<_drel_guiInterface *>(summaryTable);
  }
  void replaceObject(void *object, _drel_guiInterface *table, bool flag) override;
  void objectChanged(DrelTypes::change_type change, bool flag) override;
  void objectChanged(DrelTypes::change_type change, int, int) override;
  juce::String getConfigAsString() override;
  // Declaring this overload hides the one-argument drawProgress for calls made through a
  // SummaryEditor; calls through a base pointer still find it.
  void drawProgress(juce::Graphics &g, float scale) override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  bool hasValidViewBounds() override { return false; }
  bool isInProgress() override;
  bool getShowProgress() override { return showProgress; }
  int hasSelectionBounds() override { return 0; }
  int getColumnHeaderHeight() override;
  void setRowSize(int size) override;
  // Gives the stored minimum, not the drawn height, which comes from getLineHeight.
  int getRowSize() override { return rowSizeSetting; }
  void setColumnOrder(juce::StringArray order) override;
  juce::StringArray getColumnOrder() override { return columnOrder; }
  void setVisibleSummaryColumns(juce::StringArray columns) override;
  juce::StringArray getVisibleSummaryColumns() override { return visibleColumns; }
  // The comparison is case-sensitive: "snap" does not match "Snap".
  bool isColumnVisible(juce::String name) override { return visibleColumns.contains(name); }
  // Counts in the full column order, hidden columns included. An index out of range gives an empty
  // string, as juce::StringArray checks it.
  juce::String getColumnName(int index) override { return columnOrder[index]; }
  juce::String getVisibleColumn(int index) override;
  void setColumnSizes(juce::StringArray names, juce::Array<int> sizes) override;
  juce::Array<int> getColumnSizes() override { return sizedColumnSizes; }
  juce::StringArray getColumnsWithSize() override { return sizedColumns; }
  bool columnHasSize(juce::String name) override { return sizedColumns.contains(name); }
  int getColumnSizeByName(juce::String name) override;
  int getOriginalColIndex(juce::String name) override;

  int getLineHeight() override;
  bool initScrollbars(bool horizontal, bool vertical) override;
  int getTotalColumnWidth() override;
  double getColPosition(int column) override;
  int getColumnByPosition(int x) override;
  bool isColumnEditable(int column) override;

  // Width of shown column c (visible numbering).
  double shownColumnWidth(int c);
  // Number of shown columns.
  int shownColumnCount();
  // Buffer b is inactive or hidden; hidden also reports whether it is hidden.
  bool isDimmed(int buffer, bool *hidden);

  _drelGuiInterfaceSummary *summaryTable;
  int rowSizeSetting = 0;
  juce::StringArray columnOrder, visibleColumns, sizedColumns;
  // Parallel to sizedColumns: with {"snap", "duration"} and {120, 60}, "snap" is 120 wide. Both
  // arrays must change together.
  juce::Array<int> sizedColumnSizes;
  // The caches are held by pointer, so they keep their addresses when the vector grows.
  std::vector<std::unique_ptr<DrelUtilities::ZoomCache>> snapshotCaches;

private:
  void fullStale();
  juce::StringArray tableColumnNames();
};

SummaryEditor *createSummaryEditor(void *object, void *data, _drelGuiInterfaceSummary *table,
                                   DrelContainer *container, DrelEditorListener *listener);

#endif
