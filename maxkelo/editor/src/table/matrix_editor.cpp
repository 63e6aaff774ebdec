// MatrixEditor: construction, settings, column widths, scroll bars, layout
// and data changes.
#include "keloeditor/table/matrix_editor.h"

#include "keloeditor/container/editor_toolbar.h"

namespace {
juce::Font plainFont(float size, int style)
{
  return DrelUtilities::editorFont(size, style);
}
} // namespace

// The fonts are set in the initialiser list because buildParts measures text with them when it
// works out the header width.
MatrixEditor::MatrixEditor(void *object, void *data, _drelGuiInterfaceMatrix *table,
                           DrelContainer *container, DrelEditorListener *listener)
    : DrelEditor(object, data, listener, container),
      matrixInterface(table),
      cellFont(plainFont(12.0f, juce::Font::plain)),
      headerFont(plainFont(11.0f, juce::Font::italic))
{
  buildParts();
}

// Builds the child components and reads the settings that the interface table offers. Every
// callback is optional, and each absent one leaves the default set here. The table's own
// configuration string is applied last, so it overrides these defaults.
void MatrixEditor::buildParts()
{
  takesPartInDomainAlignment = false;
  const juce::Colour containerBackground =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  darkEdgeColour = containerBackground.darker(0.2f);
  setSelectionColour();
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  selectedColumn = -1;
  headerBackground = defaultHeaderBackground;
  headerForeground = juce::Colours::black;
  headerBorderColour = defaultHeaderBackground.darker(0.1f);
  headerFontStyle = juce::Font::italic;
  rowNumberOffset = 0;
  columnHeaderHeight = -1;
  gridVisible = true;
  gridColour = defaultGridColour = juce::Colour(240, 240, 240);
  if (matrixInterface != nullptr && matrixInterface->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(matrixInterface->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  innerEditor = nullptr;

  initHeaderWidth();
  defaultColumnWidth = columnSize = 200;
  columnSizeFixed = columnsResizedByUser = false;
  rowSize = 20;
  rowSizeFixed = false;
  scrollbarsVisible = true;

  verticalScrollBar = std::make_unique<ViewScrollBar>(this, true, true);
  horizontalScrollBar = std::make_unique<ViewScrollBar>(this, false, true);
  scrollbarsCorner = std::make_unique<ScrollbarsCorner>(this);
  addAndMakeVisible(verticalScrollBar.get());
  addAndMakeVisible(horizontalScrollBar.get());
  addAndMakeVisible(scrollbarsCorner.get());

  // The zeros matter: without get_matrix_config the cells are not treated as purely numeric and
  // row numbers get no offset.
  int a = 0, b = 0;
  if (matrixInterface != nullptr && matrixInterface->get_matrix_config != nullptr)
    matrixInterface->get_matrix_config(object, data, &a, &b);
  numericCells = a;
  rowNumberOffset = b;

  display = std::make_unique<MatrixDisplay>(this);
  addAndMakeVisible(display.get());

  a = b = 0;
  if (matrixInterface != nullptr && matrixInterface->get_toolbar_config != nullptr)
    matrixInterface->get_toolbar_config(object, data, &a, &b);
  toolbarEnabled = a;
  appendRows = b;
  // With the tool bar disabled, rowsToolbar is never created, which is why resized() and
  // setToolbarVisible test it for null.
  if (toolbarEnabled == 0) {
    toolbarVisibility = DrelTypes::toolbar_hidden;
    toolbarShown = false;
  } else {
    toolbarVisibility = DrelTypes::toolbar_collapsing;
    toolbarShown = true;
    rowsToolbar = std::make_unique<MatrixRowsToolbar>(this);
    rowsToolbar->setBounds(0, 0, getWidth(), 5);
    addAndMakeVisible(rowsToolbar.get());
  }

  // A component fresh from its constructor has no width, so this returns early and columnWidths
  // stays empty until the first resized().
  initColumnsWidth();
  firstVisibleColumn = firstVisibleRow = 0.0;

  const char *config = matrixInterface != nullptr && matrixInterface->get_default_config != nullptr
                           ? matrixInterface->get_default_config(object, data)
                           : nullptr;
  if (config != nullptr && config[0] != '\0') {
    setConfigByString(juce::String::fromUTF8(config));
    // Taken after the string has been applied, so the configured colours count as this editor's
    // defaults.
    defaultBackground = backgroundColor;
    defaultForeground = foregroundColor;
  }
  setSelectionColour();
  const int tagged = matrixInterface != nullptr && matrixInterface->is_time_tagged != nullptr
                         ? matrixInterface->is_time_tagged(object, data)
                         : 0;
  // The two flags are opposites; without is_time_tagged the data counts as sampled.
  timeTaggedData = tagged != 0;
  sampledData = tagged == 0;
}

// The inner editor goes first, because closing it gives its object back through the interface
// table and lays out the display and scroll bars again. The display goes before the bars, which
// its handlers use.
MatrixEditor::~MatrixEditor()
{
  closeInnerEditor();
  if (undoManagerOwned)
    delete undoManager;
  undoManager = nullptr;
  display.reset();
  rowsToolbar.reset();
  scrollbarsCorner.reset();
  horizontalScrollBar.reset();
  verticalScrollBar.reset();
}

// Pairs with releaseData(): calls that read or change cells are placed between the two, and every
// path between them must reach the release. Both do nothing if the table lacks the function.
void MatrixEditor::retainData()
{
  if (matrixInterface != nullptr && matrixInterface->retain_data != nullptr)
    matrixInterface->retain_data(object, data);
}

void MatrixEditor::releaseData()
{
  if (matrixInterface != nullptr && matrixInterface->release_data != nullptr)
    matrixInterface->release_data(object, data);
}

// Asks the interface on each call and keeps no copy, so the answer can change between two calls. A
// negative count is taken as 0. columnCount() works alike.
int MatrixEditor::rowCount()
{
  return matrixInterface != nullptr && matrixInterface->get_rows != nullptr
             ? juce::jmax(0, matrixInterface->get_rows(object, data))
             : 0;
}

int MatrixEditor::columnCount()
{
  return matrixInterface != nullptr && matrixInterface->get_cols != nullptr
             ? juce::jmax(0, matrixInterface->get_cols(object, data))
             : 0;
}

bool MatrixEditor::isEmpty()
{
  return rowCount() == 0;
}

int MatrixEditor::getMatrixTextWidth(const juce::String &text, const juce::Font &font)
{
  // Lets text be measured from a thread other than the message thread; on the message thread
  // itself the lock is granted at once.
  const juce::MessageManagerLock lock;
  juce::Font f(font);
  return f.getStringWidth(text);
}

// Geometry.

int MatrixEditor::getLineHeight()
{
  // A size set by setRowSize wins over the font. Otherwise the row is the font height plus 4, but
  // at least 20: a 12 point high font gives 16 and so 20, a height of 24 gives 28.
  if (rowSizeFixed)
    return rowSize;
  return juce::jmax(20, (int)(cellFont.getHeight() + 4.0f));
}

int MatrixEditor::getColumnHeaderHeight()
{
  // The initial -1 means that no height was set and the font decides.
  if (columnHeaderHeight > 0)
    return columnHeaderHeight;
  return juce::jmax(20, (int)(cellFont.getHeight() + 4.0f));
}

// Makes the row header wide enough for the row count in the header font, plus 8 pixels. A text 25
// wide gives 33; up to 22 the minimum of 30 holds.
void MatrixEditor::initHeaderWidth()
{
  rowHeaderWidth = 30;
  const int rows = rowCount();
  if (rows > 0) {
    const int w = getMatrixTextWidth(juce::String(rows), headerFont);
    if (w + 8 > 30)
      rowHeaderWidth = w + 8;
  }
}

// Gives every column the same width and forgets widths dragged by the user. A width of 830 with a
// row header of 30 and 4 columns gives 200 each, unless the sample text or the floor of 50 asks
// for more, in which case the table scrolls sideways.
void MatrixEditor::initColumnsWidth()
{
  const int W = getWidth();
  if (W <= 0)
    return;
  const int cols = columnCount();
  // Returns before the division by cols below.
  if (cols == 0) {
    columnWidths.clear();
    return;
  }
  const int left = display != nullptr ? display->x0() : 0;
  float w = (float)(W - left) / (float)cols;
  w = juce::jmax(w, (float)getMatrixTextWidth("ABCDEFGHILMNO", cellFont));
  w = juce::jmax(w, 50.0f);
  defaultColumnWidth = (int)w;
  columnWidths.clearQuick();
  for (int c = 0; c < cols; ++c)
    columnWidths.add(columnSizeFixed ? columnSize : defaultColumnWidth);
}

// The gentler counterpart of initColumnsWidth: columns that still have the old default width
// follow the new one, while dragged columns keep theirs. When the default goes from 200 to 150,
// {200, 320, 200} becomes {150, 320, 150}.
void MatrixEditor::updateColumnsWidth()
{
  const int W = getWidth();
  if (W <= 0)
    return;
  const int cols = columnCount();
  const int left = display != nullptr ? display->x0() : 0;
  float w = cols > 0 ? (float)(W - left) / (float)cols : 0.0f;
  w = juce::jmax(w, (float)getMatrixTextWidth("ABCDEFGHILMNO", cellFont));
  w = juce::jmax(w, 50.0f);
  const int newDefault = (int)w;
  if (columnSizeFixed) {
    for (int c = 0; c < columnWidths.size(); ++c)
      columnWidths.set(c, columnSize);
    while (columnWidths.size() < cols)
      columnWidths.add(columnSize);
  } else {
    for (int c = 0; c < cols; ++c) {
      const int old = c < columnWidths.size() ? columnWidths[c] : 0;
      if (c >= columnWidths.size())
        columnWidths.add(newDefault);
      else if (old == defaultColumnWidth)
        columnWidths.set(c, newDefault);
    }
  }
  // Stored only after the loop, which recognises untouched columns by comparing them with the
  // former default.
  defaultColumnWidth = newDefault;
}

double MatrixEditor::getColWidth(int column)
{
  // Columns that do not exist, or have no width yet, count as 0 wide, so sums over columns need no
  // checks of their own.
  if (column < 0 || column >= columnCount() || column >= columnWidths.size())
    return 0.0;
  return columnWidths[column];
}

int MatrixEditor::getTotalColumnWidth()
{
  int total = 0;
  const int cols = columnCount();
  for (int c = 0; c < cols; ++c)
    total += (int)getColWidth(c);
  return total;
}

// Measures from the first visible column, not from column 0. A column scrolled off to the left
// gets the left edge of the cells, and one past the end gets the right edge of the last column.
double MatrixEditor::getColPosition(int column)
{
  double x = display != nullptr ? display->x0() : 0;
  const int cols = columnCount();
  for (int c = (int)firstVisibleColumn; c < column && c < cols; ++c)
    x += getColWidth(c);
  return x;
}

// Answers -1 left of the cells, the column count right of the last column, and 0 when there are no
// columns; callers must check for the count before using the result. With cells starting at 30,
// widths of 200 and no scrolling, x = 230 is still column 0 and 231 is column 1.
int MatrixEditor::getColumnByPosition(int x)
{
  const int left = display != nullptr ? display->x0() : 0;
  const bool rowHeader =
      headerVisibility == DrelTypes::header_all || headerVisibility == DrelTypes::header_rows;
  if ((rowHeader && x <= left) || (!rowHeader && x < 1))
    return -1;
  const int cols = columnCount();
  if (cols == 0)
    return 0;
  double right = left - (display != nullptr ? display->horizontalScroll : 0.0);
  for (int c = 0; c < cols; ++c) {
    right += getColWidth(c);
    if (right >= x)
      return c;
  }
  return cols;
}

// Decides which scroll bars are needed and sets their ranges in pixels. Both arguments are
// ignored, so each call works out both bars. The result is true when a bar appeared or vanished,
// which means that the caller has to lay out again.
bool MatrixEditor::initScrollbars(bool, bool)
{
  const int cols = columnCount();
  const int rows = rowCount();
  const int hStep = cols > 0 && columnWidths.size() > 0 ? (int)getColWidth(0) / 3 : 0;
  const int dw = display->getWidth(), dh = display->getHeight();
  const int left = display->x0(), top = display->top0();
  const double total = getTotalColumnWidth();
  bool changed = false;

  if (total <= dw || !scrollbarsVisible) {
    changed = changed || horizontalScrollBar->isVisible();
    horizontalScrollBar->setVisible(false);
  } else {
    changed = changed || !horizontalScrollBar->isVisible();
    horizontalScrollBar->setVisible(true);
    double start = 0.0;
    // The old position is kept only if a full page still fits behind it. With 1000 in total and
    // 600 in view, a start of 300 stays, but 500 would end at 1100 and falls back to 0.
    if (keepHorizontalPosition) {
      start = horizontalScrollBar->getShownStart();
      if (total < start + (dw - left))
        start = 0.0;
    }
    horizontalScrollBar->setRangeLimits(0.0, total);
    horizontalScrollBar->setCurrentRange(start, dw - left);
    horizontalScrollBar->setSingleStepSize(hStep);
  }

  const int line = getLineHeight();
  const double totalHeight = (double)line * rows;
  if (totalHeight <= dh || !scrollbarsVisible) {
    changed = changed || verticalScrollBar->isVisible();
    verticalScrollBar->setVisible(false);
  } else {
    changed = changed || !verticalScrollBar->isVisible();
    verticalScrollBar->setVisible(true);
    // Rows share the height with the column header and the horizontal bar, so the horizontal bar
    // has to be settled before this point.
    double visible = dh - top;
    if (horizontalScrollBar->isVisible())
      visible -= horizontalScrollBar->getHeight();
    double start = 0.0;
    if (keepVerticalPosition) {
      start = verticalScrollBar->getShownStart();
      if (totalHeight < start + visible)
        start = 0.0;
    }
    verticalScrollBar->setRangeLimits(0.0, totalHeight);
    verticalScrollBar->setCurrentRange(start, visible);
    verticalScrollBar->setSingleStepSize(line / 3);
    // A first row above 0 takes precedence over the start just set. It is limited to the last full
    // page, as rows may have been removed.
    if (firstVisibleRow > 0.0) {
      firstVisibleRow =
          juce::jmax(0.0, juce::jmin(firstVisibleRow, rows - display->getVisibleRows()));
      verticalScrollBar->setCurrentRangeStart(firstVisibleRow * line);
    }
  }
  scrollbarsCorner->setVisible(horizontalScrollBar->isVisible() && verticalScrollBar->isVisible());
  // objectChanged compares against these counts to tell whether the size of the matrix has
  // changed.
  knownColumnCount = cols;
  knownRowCount = rows;
  return changed;
}

// Lays out everything below the tool bar. The display first gets the whole area, because
// initScrollbars measures it to decide on the bars, and is then reduced by 10 pixels for each
// visible bar.
void MatrixEditor::resized()
{
  const int W = getWidth(), H = getHeight();
  if (innerEditor != nullptr) {
    if (innerBar != nullptr)
      innerBar->setBounds(0, 0, W, 15);
    // An open inner editor fills the view except for the 15 pixel bar on top of it.
    innerEditor->setBounds(0, 15, W, H - 15);
  }
  if (W > 0 && H > 0) {
    // Until the user drags a border the columns are spread evenly at every layout; afterwards only
    // a new width or a fixed column size changes them.
    if (!columnsResizedByUser)
      initColumnsWidth();
    else if (display->getWidth() != W || columnSizeFixed)
      updateColumnsWidth();
  }
  // The height is read from the bar rather than decided here, so whoever switches it between 5 and
  // 14 must set its bounds before calling resized().
  const int t = toolbarShown && rowsToolbar != nullptr ? rowsToolbar->getHeight() : 0;
  if (rowsToolbar != nullptr)
    rowsToolbar->setBounds(0, 0, W, t);
  display->setBounds(0, t, W, H - t);
  setPlaceholder(placeholder != nullptr && placeholder->isVisible());
  if (scrollbarsVisible) {
    initScrollbars(true, true);
    const bool both = verticalScrollBar->isVisible() && horizontalScrollBar->isVisible();
    const int c = both ? 6 : 0;
    if (verticalScrollBar->isVisible())
      verticalScrollBar->setBounds(W - 10, t, 10, H - t - c);
    if (horizontalScrollBar->isVisible())
      horizontalScrollBar->setBounds(0, H - 10, W - c, 10);
    if (both)
      scrollbarsCorner->setBounds(W - 6, H - 6, 6, 6);
  }
  display->setBounds(0, t, verticalScrollBar->isVisible() ? W - 10 : W,
                     H - t - (horizontalScrollBar->isVisible() ? 10 : 0));
  repaint();
}

// With an inner editor open the change belongs to it and the matrix leaves its own layout alone;
// closeInnerEditor calls resized(), which brings it up to date. Otherwise the work depends on
// whether the number of rows or columns has changed.
void MatrixEditor::objectChanged(DrelTypes::change_type change, bool flag)
{
  backgroundDirty = true;
  if (innerEditor != nullptr) {
    innerEditor->objectChanged(change, flag);
    return;
  }
  const int cols = columnCount(), rows = rowCount();
  // Same size, new contents: repainting is enough, and widths, scrolling and selection stay as
  // they are.
  if (cols == (int)knownColumnCount && rows == (int)knownRowCount) {
    repaint();
    display->repaint();
    return;
  }
  // Saved and put back because a tool bar action may already have set the flag around this call.
  const bool keep = keepVerticalPosition;
  keepVerticalPosition = true;
  const bool colsChanged = cols != (int)knownColumnCount;
  // Widths belong to column positions, so a different number of columns starts again with even
  // widths.
  if (colsChanged)
    initColumnsWidth();
  if (initScrollbars(colsChanged, rows != (int)knownRowCount))
    resized();
  keepVerticalPosition = keep;
  // The selection and the edited cell never name a row that is gone.
  for (int i = selectedRows.size(); --i >= 0;)
    if (selectedRows[i] >= rows)
      selectedRows.remove(i);
  repaint();
  display->repaint();
}

void MatrixEditor::replaceObject(void *newObject, _drel_guiInterface *table, bool flag)
{
  object = newObject;
  // The cast is unchecked: the caller must pass a table that really is a _drelGuiInterfaceMatrix.
  // showInnerRow relies on this when it reuses an inner editor for another row.
  matrixInterface = reinterpret_cast<_drelGuiInterfaceMatrix *>(table);
  objectChanged(DrelTypes::change_type(16), flag);
}

// The matrix has no length of its own to set up, so this call, like the two init_v_range calls
// below, matters only to an open inner editor.
void MatrixEditor::initOriginalLength(bool retain)
{
  if (innerEditor != nullptr)
    innerEditor->initOriginalLength(retain);
}

void MatrixEditor::init_v_range(bool flag)
{
  if (innerEditor != nullptr)
    innerEditor->init_v_range(flag);
}

void MatrixEditor::init_v_range(bool flag, DrelTypes::autobounds_mode mode)
{
  if (innerEditor != nullptr)
    innerEditor->init_v_range(flag, mode);
}

// Settings.

void MatrixEditor::fontsChanged()
{
  // The row header's width comes from the header font and the row height from the cell font, so
  // both are worked out again before drawing.
  initHeaderWidth();
  resized();
  markChainStale(true);
}

void MatrixEditor::setFontSize(int size)
{
  // An open inner editor gets the size in place of the matrix, whose own fonts stay as they are.
  if (innerEditor != nullptr) {
    innerEditor->setFontSize(size);
    return;
  }
  if (size == fontSize)
    return;
  fontSize = size;
  cellFont.setHeight((float)size);
  headerFont.setHeight((float)size);
  fontsChanged();
}

void MatrixEditor::setFontStyle(juce::Font::FontStyleFlags style)
{
  if (style == fontStyle)
    return;
  fontStyle = style;
  cellFont.setStyleFlags(style);
  fontsChanged();
}

void MatrixEditor::setHeaderFontStyle(juce::Font::FontStyleFlags style)
{
  if (style == headerFontStyle)
    return;
  headerFontStyle = style;
  headerFont.setStyleFlags(style);
  fontsChanged();
}

void MatrixEditor::setHeaderVisible(DrelTypes::header_visibility visibility)
{
  if (visibility == headerVisibility)
    return;
  headerVisibility = visibility;
  // Spreads the columns evenly again, so widths dragged by the user are replaced.
  initColumnsWidth();
  backgroundStale();
}

void MatrixEditor::setHeaderBackgroundColor(juce::Colour c)
{
  headerBackground = c;
  backgroundStale();
}

void MatrixEditor::setHeaderForegroundColor(juce::Colour c)
{
  headerForeground = c;
  backgroundStale();
}

void MatrixEditor::setHeaderBorderColor(juce::Colour c)
{
  headerBorderColour = c;
  backgroundStale();
}

void MatrixEditor::setGridColor(juce::Colour c)
{
  gridColour = c;
  backgroundStale();
}

void MatrixEditor::setGridVisible(bool visible)
{
  if (visible == gridVisible)
    return;
  gridVisible = visible;
  backgroundStale();
}

void MatrixEditor::setRowSize(int size)
{
  // Anything below 16 becomes 15, so 10 gives 15 and 16 stays 16. From here on getLineHeight()
  // ignores the cell font.
  rowSize = size < 16 ? 15 : size;
  rowSizeFixed = true;
  resized();
  backgroundStale();
}

void MatrixEditor::setColumnSize(int size)
{
  if (size == columnSize)
    return;
  columnSize = size < 16 ? 15 : size;
  // Must be set before updateColumnsWidth(), which then gives columnSize to all columns, dragged
  // ones included.
  columnSizeFixed = true;
  updateColumnsWidth();
  resized();
  backgroundStale();
}

void MatrixEditor::resetColumnSize()
{
  // No accepted size equals -1, so setting the former size again afterwards is not mistaken for no
  // change.
  columnSize = -1;
  columnSizeFixed = false;
  updateColumnsWidth();
  resized();
  backgroundStale();
}

void MatrixEditor::setScrollbarsVisible(bool visible)
{
  if (visible == scrollbarsVisible)
    return;
  scrollbarsVisible = visible;
  verticalScrollBar->setVisible(visible);
  horizontalScrollBar->setVisible(visible);
  // The bars were just switched together; this hides again any bar that the contents do not need.
  initScrollbars(true, true);
  resized();
  backgroundStale();
}

void MatrixEditor::setToolbarVisible(DrelTypes::toolbar_visibility visibility)
{
  // Without a tool bar from the interface there is nothing to show, so the request is ignored and
  // the state stays hidden.
  if (rowsToolbar == nullptr || visibility == toolbarVisibility)
    return;
  toolbarVisibility = visibility;
  if (visibility <= 0) {
    rowsToolbar->setVisible(false);
    toolbarShown = false;
  } else {
    rowsToolbar->setVisible(true);
    toolbarShown = true;
    // Full height when always visible, 5 pixels when it opens under the pointer. It is set before
    // resized(), which places the display by this height.
    rowsToolbar->setBounds(0, 0, getWidth(), visibility == DrelTypes::toolbar_visible ? 14 : 5);
  }
  const bool keep = keepVerticalPosition;
  // Keeps the rows where they are while the display moves to make room for the bar.
  keepVerticalPosition = true;
  resized();
  keepVerticalPosition = keep;
  backgroundStale();
}

// Factories.

MatrixEditor *createMatrixEditor(void *object, void *data, _drelGuiInterfaceMatrix *table,
                                 DrelContainer *container, DrelEditorListener *listener)
{
  // The caller receives a new editor and owns it.
  return new MatrixEditor(object, data, table, container, listener);
}

MatrixEditor *createInfoEditor(void *object, void *data, _drelGuiInterfaceInfo *table,
                               DrelContainer *container, DrelEditorListener *listener)
{
  // The info table is passed on as a matrix table, so this view is an ordinary MatrixEditor that
  // differs only in the callbacks behind it. The two buffer factories below work the same way.
  return new MatrixEditor(object, data, table, container, listener);
}

MatrixEditor *createBuffersSummaryEditor(void *object, void *data,
                                         _drelGuiInterfaceBuffersSummary *table,
                                         DrelContainer *container, DrelEditorListener *listener)
{
  return new MatrixEditor(object, data, table, container, listener);
}

MatrixEditor *createBuffersInfoEditor(void *object, void *data, _drelGuiInterfaceBuffersInfo *table,
                                      DrelContainer *container, DrelEditorListener *listener)
{
  return new MatrixEditor(object, data, table, container, listener);
}
