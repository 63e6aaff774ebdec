// SummaryEditor: columns (order, visibility, sizes), geometry, painting of
// the buffer rows with their thumbnails and progress, cell editing rules.
#include "keloeditor/table/summary_editor.h"

namespace {
constexpr int kindSnap = IKELO_CELL_SNAP;
} // namespace

// The base class gets the same table pointer viewed as a matrix interface, while summaryTable
// keeps the summary type for callbacks such as get_column_index and get_progress_for_buffer. Both
// refer to one struct, so replaceObject has to renew them together.
SummaryEditor::SummaryEditor(void *object, void *data, _drelGuiInterfaceSummary *table,
                             DrelContainer *container, DrelEditorListener *listener)
    : MatrixEditor(object, data, reinterpret_cast<_drelGuiInterfaceMatrix *>(table), container,
                   listener),
      summaryTable(table)
{
  display.reset(new SummaryDisplay(this));
  addAndMakeVisible(display.get());
  rowSizeSetting = 0;
  // Both lists hold column names, not indices. columnOrder decides the sequence and visibleColumns
  // only decides membership, and at the start every table column is shown in table order.
  columnOrder = visibleColumns = tableColumnNames();
  defaultBackground = backgroundColor = juce::Colour(227, 227, 227);
  defaultForeground = foregroundColor = juce::Colours::black;
  dimmedBackground = backgroundColor.brighter(1.5f);
  dimmedText = foregroundColor.withAlpha(0.2f);
  for (int i = 0; i < columnOrder.size(); ++i)
    snapshotCaches.push_back(std::make_unique<DrelUtilities::ZoomCache>());
  // A null table or an absent callback counts as not time tagged, so sampledData becomes true. The
  // two flags are set as opposites.
  const int tagged = table != nullptr && table->is_time_tagged != nullptr
                         ? table->is_time_tagged(object, data)
                         : 0;
  timeTaggedData = tagged != 0;
  sampledData = tagged == 0;
}

SummaryEditor::~SummaryEditor()
{
  snapshotCaches.clear();
}

// The editor comes from a plain new, so the caller takes over ownership of the returned pointer.
SummaryEditor *createSummaryEditor(void *object, void *data, _drelGuiInterfaceSummary *table,
                                   DrelContainer *container, DrelEditorListener *listener)
{
  return new SummaryEditor(object, data, table, container, listener);
}

// Returns exactly columnCount() entries. A column without a name gets its index as text, for
// example "2" for the third column, so positions in this list match table columns.
juce::StringArray SummaryEditor::tableColumnNames()
{
  juce::StringArray names;
  const int cols = columnCount();
  for (int c = 0; c < cols; ++c) {
    const char *n = summaryTable != nullptr && summaryTable->get_column_name != nullptr
                        ? summaryTable->get_column_name(object, data, c)
                        : nullptr;
    names.add(n != nullptr ? juce::String::fromUTF8(n) : juce::String(c));
  }
  return names;
}

// Shared last step of the setters for column order, visibility, column sizes and row size. All of
// these change the geometry, so the layout is redone before the chain is marked stale.
void SummaryEditor::fullStale()
{
  resized();
  markChainStale(true);
}

// Columns.

void SummaryEditor::setColumnOrder(juce::StringArray order)
{
  if (order.size() == 1 && order[0] == "default") {
    columnOrder = tableColumnNames();
  } else {
    // The listed names are moved to the front one slot at a time, and unlisted columns keep their
    // relative order behind them. With A,B,C,D and the request C,A the first step gives C,A,B,D
    // and the second finds A already at 1. An unknown name is skipped but still uses up its slot:
    // X,C gives A,C,B,D.
    for (int i = 0; i < order.size() && i < columnOrder.size(); ++i) {
      const int j = columnOrder.indexOf(order[i]);
      if (j >= 0 && j != i)
        columnOrder.move(j, i);
    }
  }
  fullStale();
}

// The sequence of the given names has no effect, because getVisibleColumn walks columnOrder and
// only asks whether a name is contained here. Names that columnOrder lacks therefore show nothing,
// and an empty list hides every column.
void SummaryEditor::setVisibleSummaryColumns(juce::StringArray columns)
{
  if (columns.size() == 1 && (columns[0] == "default" || columns[0] == "all"))
    visibleColumns = tableColumnNames();
  else
    visibleColumns = columns;
  fullStale();
}

// Translates a shown position into a column name by counting only the visible entries of
// columnOrder. With the order C,A,B and A,B visible, 0 gives A, 1 gives B and 2 gives an empty
// string. The geometry code relies on that empty string as the mark for "no such column".
juce::String SummaryEditor::getVisibleColumn(int index)
{
  int count = 0;
  for (const juce::String &n : columnOrder)
    if (visibleColumns.contains(n)) {
      if (count == index)
        return n;
      ++count;
    }
  return {};
}

// An empty name list drops all explicit sizes. Otherwise the new sizes are merged into the earlier
// ones, and columns not named keep what they had.
void SummaryEditor::setColumnSizes(juce::StringArray names, juce::Array<int> sizes)
{
  if (names.isEmpty()) {
    sizedColumns.clear();
    sizedColumnSizes.clear();
  } else {
    for (int i = 0; i < names.size(); ++i) {
      // A name without a matching size gets 15, and anything below 16 also becomes 15, which is
      // thus the smallest width. Names A,B with the single size 40 give A 40 and B 15.
      int size = i < sizes.size() ? sizes[i] : 15;
      if (size < 16)
        size = 15;
      // sizedColumns and sizedColumnSizes are parallel arrays, so both must be changed together.
      // Looking the name up first keeps a repeated name from getting a second entry.
      const int j = sizedColumns.indexOf(names[i]);
      if (j >= 0) {
        sizedColumnSizes.set(j, size);
      } else {
        sizedColumns.add(names[i]);
        sizedColumnSizes.add(size);
      }
    }
  }
  fullStale();
}

// Returns 0 for a column without an explicit size, which is why shownColumnWidth checks
// sizedColumns before it uses the result.
int SummaryEditor::getColumnSizeByName(juce::String name)
{
  const int j = sizedColumns.indexOf(name);
  return j >= 0 ? sizedColumnSizes[j] : 0;
}

// Gives the table's own column index, which the cell text and title functions expect. It differs
// from the shown position as soon as columns are reordered or hidden. Without the callback the
// result is -1.
int SummaryEditor::getOriginalColIndex(juce::String name)
{
  return summaryTable != nullptr && summaryTable->get_column_index != nullptr
             ? summaryTable->get_column_index(object, data, name.toRawUTF8())
             : -1;
}

// Takes a shown position, not a table column. Positions past the last shown column have an empty
// name and are refused along with the three fixed columns.
bool SummaryEditor::isColumnEditable(int column)
{
  const juce::String n = getVisibleColumn(column);
  return !(n.isEmpty() || n == "snap" || n == "filename" || n == "filepath");
}

// Geometry.

double SummaryEditor::shownColumnWidth(int c)
{
  // An explicit size wins over the width from the base class. That fallback works on table
  // columns, so the shown position is converted by name first.
  const juce::String n = getVisibleColumn(c);
  if (n.isEmpty())
    return 0.0;
  if (sizedColumns.contains(n))
    return getColumnSizeByName(n);
  return getColWidth(getOriginalColIndex(n));
}

int SummaryEditor::shownColumnCount()
{
  int n = 0;
  const int cols = columnCount();
  while (n < cols && getVisibleColumn(n).isNotEmpty())
    ++n;
  return n;
}

// Each width is cut to an integer before it is added, so two columns of 20.6 give 40, whereas
// getColPosition sums the full values.
int SummaryEditor::getTotalColumnWidth()
{
  int total = 0;
  for (int c = 0; c < shownColumnCount(); ++c)
    total += (int)shownColumnWidth(c);
  return total;
}

// The left edge is given without scrolling, so callers subtract horizontalScroll themselves. A
// column beyond the last shown one yields the right end of the last column.
double SummaryEditor::getColPosition(int column)
{
  double x = display->x0();
  for (int c = 0; c < column && c < shownColumnCount(); ++c)
    x += shownColumnWidth(c);
  return x;
}

// Returns a shown position, -1 over the row header, 0 when the table has no columns, and
// columnCount() to the right of the last shown column. Callers must check for the values outside
// the shown range, as getCell does.
int SummaryEditor::getColumnByPosition(int x)
{
  const int left = display->x0();
  if (x <= left && left > 0)
    return -1;
  const int cols = columnCount();
  if (cols == 0)
    return 0;
  // The running right edge starts at the scrolled origin. With x0 at 40, a scroll of 10 and widths
  // 50 and 60, the edges are 80 and 140: x = 80 is still column 0, and x = 81 is column 1.
  double right = left - display->horizontalScroll;
  const int shown = shownColumnCount();
  for (int c = 0; c < shown; ++c) {
    right += shownColumnWidth(c);
    if (right >= x)
      return c;
  }
  return cols;
}

int SummaryEditor::getLineHeight()
{
  // An explicit row size takes priority. Otherwise the height follows the cell font with a minimum
  // of 30, so a font height of 32 gives 36 and one of 14 gives 30.
  if (rowSizeSetting > 0)
    return rowSizeSetting;
  return juce::jmax(30, (int)(cellFont.getHeight() + 4.0f));
}

int SummaryEditor::getColumnHeaderHeight()
{
  if (columnHeaderHeight > 0)
    return columnHeaderHeight;
  return juce::jmax(30, (int)(cellFont.getHeight() + 4.0f));
}

void SummaryEditor::setRowSize(int size)
{
  if (size == rowSizeSetting)
    return;
  // Sizes below 16 are stored as 15, so a stored setting is positive and getLineHeight uses it
  // instead of the font height.
  rowSizeSetting = size >= 16 ? size : 15;
  fullStale();
}

// The horizontal bar is handled first because, when visible, it reduces the height available to
// the rows and can so make the vertical bar necessary. The result tells whether either bar was
// shown or hidden.
bool SummaryEditor::initScrollbars(bool horizontal, bool vertical)
{
  bool changed = false;
  const int left = display->x0();
  if (horizontal) {
    const double W = display->getWidth() - left;
    const double T = getTotalColumnWidth();
    const bool was = horizontalScrollBar->isVisible();
    if (T > W && scrollbarsVisible) {
      horizontalScrollBar->setVisible(true);
      double start = keepHorizontalPosition ? horizontalScrollBar->getShownStart() : 0.0;
      // A kept position that would run past the end is dropped. With a total of 500, a view of 300
      // and a start of 250, 500 is less than 550, so the view goes back to 0. The vertical bar
      // follows the same rule.
      if (T < start + W)
        start = 0.0;
      horizontalScrollBar->setRangeLimits(0.0, T);
      horizontalScrollBar->setCurrentRange(start, W);
      horizontalScrollBar->setSingleStepSize(shownColumnWidth(0) / 3.0);
    } else {
      horizontalScrollBar->setVisible(false);
    }
    changed = changed || was != horizontalScrollBar->isVisible();
  }
  if (vertical) {
    const int line = getLineHeight();
    const int rows = rowCount();
    const double E = (double)line * rows;
    const auto hv = headerVisibility;
    double V = display->getHeight();
    if (hv == DrelTypes::header_all || hv == DrelTypes::header_columns)
      V -= line;
    if (horizontalScrollBar->isVisible())
      V -= horizontalScrollBar->getHeight();
    const bool was = verticalScrollBar->isVisible();
    if (E > V && scrollbarsVisible) {
      verticalScrollBar->setVisible(true);
      double start = keepVerticalPosition ? verticalScrollBar->getShownStart() : 0.0;
      if (E < start + V)
        start = 0.0;
      verticalScrollBar->setRangeLimits(0.0, E);
      verticalScrollBar->setCurrentRange(start, V);
      verticalScrollBar->setSingleStepSize(line / 3);
      // A first row already set overrides the start chosen above, limited so that the last page
      // stays full. With 100 rows of 30 and a view of 600, the limit is 80, so a first row of 95
      // becomes 80 and the bar starts at 2400.
      if (firstVisibleRow > 0.0) {
        firstVisibleRow = juce::jmax(0.0, juce::jmin(firstVisibleRow, rows - V / line));
        verticalScrollBar->setCurrentRangeStart(firstVisibleRow * line);
      }
    } else {
      verticalScrollBar->setVisible(false);
    }
    changed = changed || was != verticalScrollBar->isVisible();
  }
  scrollbarsCorner->setVisible(horizontalScrollBar->isVisible() && verticalScrollBar->isVisible());
  knownColumnCount = columnCount();
  knownRowCount = rowCount();
  return changed;
}

// The return value covers both hidden and inactive buffers, while *hidden is set for the hidden
// ones alone. An empty list of visible buffers hides nothing. Hidden rows are still painted, in
// dimmed form.
bool SummaryEditor::isDimmed(int buffer, bool *hidden)
{
  *hidden = !allBuffersVisible && !visibleBufferIndices.isEmpty() &&
            !visibleBufferIndices.contains(buffer);
  return *hidden || inactiveBufferIndices.contains(buffer);
}

// Data and colours.

void SummaryEditor::replaceObject(void *newObject, _drel_guiInterface *table, bool flag)
{
  MatrixEditor::replaceObject(newObject, table, flag);
  object = newObject;
  // summaryTable must point to the new table before objectChanged runs, since this class reaches
  // its callbacks through this pointer and not through the base class.
  summaryTable = reinterpret_cast<_drelGuiInterfaceSummary *>(table);
  objectChanged(DrelTypes::change_type(16), flag);
}

void SummaryEditor::objectChanged(DrelTypes::change_type change, bool flag)
{
  MatrixEditor::objectChanged(change, flag);
  markStale();
  repaint();
}

// The two integers are ignored: a change at one position is treated as a change of the whole
// object, including a new layout.
void SummaryEditor::objectChanged(DrelTypes::change_type change, int, int)
{
  objectChanged(change, true);
  resized();
  repaint();
}

juce::String SummaryEditor::getConfigAsString()
{
  return "interface summary, " + getConfigAsStringNoInterface();
}

void SummaryEditor::backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour)
{
  MatrixEditor::backgroundColorChanged(oldColour, newColour);
  // The dimmed colour is derived from the background and has to be recomputed with it. Snapshots
  // are requested with a background colour, so the container's stored ones are cleared too.
  dimmedBackground = newColour.brighter(1.5f);
  if (container != nullptr)
    container->clearSnapshots();
}

void SummaryEditor::foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour)
{
  MatrixEditor::foregroundColorChanged(oldColour, newColour);
  dimmedText = newColour.withAlpha(0.2f);
  if (container != nullptr)
    container->clearSnapshots();
}

// A buffer counts as running while its progress lies between 0 and 1, both ends included; values
// outside that range mean idle. One running buffer is enough.
bool SummaryEditor::isInProgress()
{
  if (summaryTable == nullptr || summaryTable->get_progress_for_buffer == nullptr ||
      container == nullptr)
    return false;
  const int view = container->getIndexOfView(this);
  for (int b = 0; b < rowCount(); ++b) {
    const double p = summaryTable->get_progress_for_buffer(object, data, view, b);
    if (p >= 0.0 && p <= 1.0)
      return true;
  }
  return false;
}

// Draws progress images over the thumbnails of the "snap" column, and does nothing when that
// column is not shown. Positions are computed in display units and multiplied by scale just before
// drawing.
void SummaryEditor::drawProgress(juce::Graphics &g, float scale)
{
  if (container == nullptr || shownColumnCount() == 0)
    return;
  int snap = -1;
  for (int c = 0; c < shownColumnCount() && snap < 0; ++c)
    if (getVisibleColumn(c) == "snap")
      snap = c;
  if (snap < 0)
    return;
  // Must be paired with the release at the end. That is why the loop below skips rows with
  // continue and has no early return.
  container->retainSnapshotContainer(backgroundColor);
  const int rows = rowCount(), line = getLineHeight();
  const int r0 = (int)firstVisibleRow;
  const double left = getColPosition(snap) - display->horizontalScroll;
  const double w = shownColumnWidth(snap);
  const int tableColumn = getOriginalColIndex("snap");
  const int view = container->getIndexOfView(this);
  for (int k = 0; r0 + k < rows && k < display->getVisibleRows() + 1; ++k) {
    int kind = 5;
    // Only the kind matters here and the returned text is dropped. Rows whose cell is not a
    // snapshot are skipped.
    display->getTextForCell(r0 + k, tableColumn, 0, cellFont, &kind, false);
    if (kind != kindSnap)
      continue;
    const double top = display->getLineY(r0 + k);
    // The caches are indexed by buffer row and filled by paintCels. A row beyond the end of the
    // vector passes a null cache.
    DrelUtilities::ZoomCache *cache =
        (size_t)(r0 + k) < snapshotCaches.size() ? snapshotCaches[(size_t)(r0 + k)].get() : nullptr;
    const juce::Image img =
        container->getProgressSnapshotForBuffer(getInterface(), object, data, r0 + k, cache, view);
    if (!img.isValid())
      continue;
    g.saveState();
    // The clip keeps images that are partly scrolled out from covering the row and column headers.
    // It is saved and restored for each row, because reducing the clip is cumulative.
    g.reduceClipRegion(juce::Rectangle<int>((int)(display->x0() * scale),
                                            (int)(display->top0() * scale),
                                            (int)(getWidth() * scale), (int)(getHeight() * scale)));
    // The inset of one unit on each side matches the thumbnail drawn by paintCels, so the two line
    // up. With left 40, width 100 and scale 2, the image starts at 82 and is 196 wide.
    g.drawImage(img, (int)((left + 1) * scale), (int)((top + 1) * scale), (int)((w - 2) * scale),
                (int)((line - 2) * scale), 0, 0, img.getWidth(), img.getHeight());
    g.restoreState();
  }
  container->releaseSnapshotContainer();
}

// The display.

SummaryEditor::SummaryDisplay::SummaryDisplay(SummaryEditor *e) : MatrixDisplay(e), summary(e) {}

int SummaryEditor::SummaryDisplay::getFirstVisibleColumn()
{
  double right = 0.0;
  const int shown = summary->shownColumnCount();
  for (int c = 0; c < shown; ++c) {
    right += summary->shownColumnWidth(c);
    // A column that ends exactly at the scroll offset is no longer visible. With widths 50 and 60,
    // a scroll of 49 gives column 0 and a scroll of 50 gives column 1.
    if (right > horizontalScroll)
      return c;
  }
  return summary->columnCount();
}

int SummaryEditor::SummaryDisplay::getVisibleCols()
{
  const int shown = summary->shownColumnCount();
  const int area = getWidth() - x0();
  if (shown == 0 || area <= 0)
    return 0;
  double sum = 0.0;
  int n = 0;
  // A column cut off at the right edge still counts. With an area of 100 and columns of 60, the
  // sum passes the area after the second one, so the result is 2.
  for (int c = (int)summary->firstVisibleColumn; c < shown && sum < area; ++c, ++n)
    sum += summary->shownColumnWidth(c);
  return n;
}

void SummaryEditor::SummaryDisplay::getCell(int x, int y, int *row, int *column)
{
  // The value columnCount(), which stands for "right of the last column", is turned into -1 here,
  // as are positions over the headers. Rows are treated the same way, so callers only need to test
  // for negative values.
  const int c = summary->getColumnByPosition(x);
  *column = x > x0() && c < summary->columnCount() ? c : -1;
  const int r = getLineByY(y);
  *row = y > top0() && r < summary->rowCount() ? r : -1;
}

void SummaryEditor::SummaryDisplay::editCell(int row, int column)
{
  if (!summary->isColumnEditable(column))
    return;
  const int line = summary->getLineHeight();
  const int w = (int)summary->shownColumnWidth(column);
  // The column argument is a shown position used for geometry, while text lookup and editedColumn
  // use the table column. Mixing them up would edit the wrong column once the order changes.
  const int tableColumn = summary->getOriginalColIndex(summary->getVisibleColumn(column));
  textField->setBounds((int)(summary->getColPosition(column) - horizontalScroll),
                       (int)(top0() + (row - (int)summary->firstVisibleRow) * line), w, line);
  textField->setFont(summary->cellFont);
  textField->setColour(juce::TextEditor::backgroundColourId, summary->getBackgroundColor());
  textField->setColour(juce::TextEditor::textColourId, summary->getForegroundColor());
  // The text is set without a change notification, and textChanged is cleared afterwards, so
  // filling the field does not count as an edit by the user.
  textField->setText(getEditTextForCell(row, tableColumn), false);
  textField->setVisible(true);
  // JUCE expects a component to be on screen before it takes the keyboard focus, hence the check.
  if (textField->isShowing())
    textField->grabKeyboardFocus();
  editing = true;
  textChanged = false;
  editedRow = row;
  editedColumn = tableColumn;
}

void SummaryEditor::SummaryDisplay::outputMatrixSelection(juce::String text)
{
  if (summary->getListener() != nullptr)
    summary->getListener()->outputEditorSelection(summary, {-1.0, -1.0, -1.0, -1.0},
                                                  text.isEmpty() ? juce::String("buffers") : text);
}

void SummaryEditor::SummaryDisplay::scrollBarMoved(ViewScrollBar *bar, double newStart)
{
  MatrixDisplay::scrollBarMoved(bar, newStart);
  // Progress images are placed from the scroll position, so the listener is asked to refresh them
  // after the base class has applied the move.
  if (summary->getListener() != nullptr)
    summary->getListener()->doAction("refreshProgress");
}

void SummaryEditor::SummaryDisplay::paintColumnHeader(juce::Graphics &g)
{
  const int H = summary->getColumnHeaderHeight();
  g.setColour(summary->headerBackground);
  g.fillRect(0, 0, getWidth(), H);
  g.setColour(summary->headerBorderColour);
  g.drawHorizontalLine(0, 0.0f, (float)getWidth());
  g.drawHorizontalLine(H, 0.0f, (float)getWidth());
  g.drawVerticalLine(0, 0.0f, (float)H);
  const juce::Font &font = summary->headerFont;
  g.setFont(font);
  double x = x0() - horizontalScroll;
  const int shown = juce::jmin(summary->columnCount(), summary->shownColumnCount());
  for (int c = 0; c < shown; ++c) {
    const double w = summary->shownColumnWidth(c);
    g.setColour(summary->headerBorderColour);
    g.drawVerticalLine((int)x, 0.0f, (float)H);
    g.drawVerticalLine((int)(x + w), 0.0f, (float)H);
    juce::String title = columnTitle(summary->getOriginalColIndex(summary->getVisibleColumn(c)));
    // Titles keep a margin of 8 in total: in a column of 100, a title 92 wide is already
    // shortened. The width is measured again afterwards so that the shortened title is centred.
    if (summary->getMatrixTextWidth(title, font) >= w - 8)
      title = getShortColName(title, (int)w);
    const int tw = summary->getMatrixTextWidth(title, font);
    g.setColour(summary->headerForeground);
    const int fh = (int)font.getHeight();
    // The y value is a text baseline, so the descent is taken off the centred position. A header
    // height of 30, a font height of 14 and a descent of 3 give 14 + 8 - 3 = 19.
    g.drawSingleLineText(title, (int)(x + (w - tw) / 2),
                         (int)(fh + (H - fh) / 2 - font.getDescent()));
    x += w;
  }
}

void SummaryEditor::SummaryDisplay::paintRowHeader(juce::Graphics &g)
{
  const int top =
      summary->headerVisibility == DrelTypes::header_all ? summary->getColumnHeaderHeight() : 0;
  const int w = summary->rowHeaderWidth;
  g.setColour(summary->headerBackground);
  g.fillRect(0, top, w, getHeight());
  g.setColour(summary->headerBorderColour);
  g.drawRect(0, top, w, getHeight(), 1);
  const int line = summary->getLineHeight();
  const int rows = summary->rowCount();
  const int r0 = (int)summary->firstVisibleRow;
  const juce::Font &font = summary->headerFont;
  g.setFont(font);
  const float fh = font.getHeight();
  for (int k = 0; r0 + k < rows && k < getVisibleRows() + 1; ++k) {
    const int b = r0 + k;
    const double y = getLineY(b);
    bool hidden = false;
    const bool dim = summary->isDimmed(b, &hidden);
    // The offset changes only the printed number; the buffer index b stays zero-based for all
    // lookups.
    const juce::String label(summary->rowNumberOffset + b);
    const int tw = summary->getMatrixTextWidth(label, font);
    g.setColour(dim ? summary->dimmedText : summary->headerForeground);
    g.drawSingleLineText(label, (w - tw) / 2 - 1, (int)(y + fh + (line - fh) / 2));
    g.setColour(summary->headerBorderColour);
    g.drawHorizontalLine((int)(y + line), 0.0f, (float)w);
    // Hidden buffers get a stroke across the middle third of the row header, from 20 to 40 when it
    // is 60 wide.
    if (hidden) {
      g.setColour(summary->dimmedText);
      g.drawHorizontalLine((int)(y + line / 2), w / 3.0f, 2.0f * w / 3.0f);
    }
  }
}

void SummaryEditor::SummaryDisplay::paintGrid(juce::Graphics &g)
{
  g.setColour(summary->gridColour);
  const int top = top0();
  const int line = summary->getLineHeight();
  const int rows = summary->rowCount();
  const int r0 = (int)summary->firstVisibleRow;
  // The number of rows may be fractional. The extra one covers a row cut off at the bottom, and
  // the remaining row count stops the grid at the end of the data.
  const double visible = juce::jmin((double)(rows - r0), getVisibleRows() + 1);
  double x = x0() - horizontalScroll;
  for (int c = 0; c < summary->shownColumnCount(); ++c) {
    g.drawVerticalLine((int)x, (float)top, (float)(top + visible * line));
    x += summary->shownColumnWidth(c);
  }
  int k = 0;
  for (; k < visible; ++k)
    g.drawHorizontalLine((int)getLineY(r0 + k), (float)x0(), (float)getWidth());
  g.drawHorizontalLine((int)getLineY(r0 + k), (float)x0(), (float)getWidth());
}

void SummaryEditor::SummaryDisplay::paintCels(juce::Graphics &g)
{
  DrelContainer *c = summary->getContainer();
  if (c == nullptr)
    return;
  // Held for the whole painting pass and released at the end, so code added in between must not
  // return early.
  c->retainSnapshotContainer(summary->getBackgroundColor());
  const int line = summary->getLineHeight();
  const int rows = summary->rowCount();
  const int r0 = (int)summary->firstVisibleRow;
  const juce::Font &font = summary->cellFont;
  g.setFont(font);
  const float fh = font.getHeight();
  double x = x0() - horizontalScroll;
  const int shown = juce::jmin(summary->columnCount(), summary->shownColumnCount());
  for (int col = 0; col < shown; ++col) {
    const double w = summary->shownColumnWidth(col);
    const int tableColumn = summary->getOriginalColIndex(summary->getVisibleColumn(col));
    for (int k = 0; r0 + k < rows && k < getVisibleRows() + 1; ++k) {
      const int b = r0 + k;
      const double top = getLineY(b);
      int kind = 5;
      // Besides the text, this call sets kind, which decides whether the cell is painted as a
      // thumbnail, a description or plain text.
      const juce::String text = getTextForCell(b, tableColumn, (int)w - 2, font, &kind, true);
      bool hidden = false;
      const bool dim = summary->isDimmed(b, &hidden);
      if (kind == kindSnap) {
        const juce::Image img = c->getSnapshotForBuffer(
            summary->getInterface(), summary->getObject(), summary->getData(), b,
            dim ? summary->dimmedBackground : summary->getBackgroundColor(),
            dim ? summary->dimmedText.withAlpha(0.1f) : juce::Colours::transparentBlack);
        if (img.isValid())
          g.drawImage(img, (int)x + 1, (int)top + 1, (int)w - 2, line - 2, 0, 0, img.getWidth(),
                      img.getHeight());
        const int view = c->getIndexOfView(summary);
        // The container's current cache is copied into the row's own cache right after this
        // buffer's snapshot was fetched, because the next row fetches another one. drawProgress
        // later passes the copy on for the same row.
        if (DrelUtilities::ZoomCache *cache = c->getCurrentSnapshotCache(view)) {
          // Grows the vector up to this row and fills each gap with a real object. With 3 entries
          // and b = 7, five are added, so index 7 exists.
          while (summary->snapshotCaches.size() <= (size_t)b)
            summary->snapshotCaches.push_back(std::make_unique<DrelUtilities::ZoomCache>());
          summary->snapshotCaches[(size_t)b]->initByCopy(cache);
        }
        // Thumbnails show dimming through the colours passed to the snapshot call, so the cell
        // background, text and strike-through below are skipped.
        continue;
      }
      if (kind == IKELO_CELL_DESCRIPTION) {
        g.setColour(juce::Colours::lightgrey.withAlpha(0.5f));
        g.fillRect((float)x, (float)top, (float)w, (float)line);
        g.setColour(juce::Colours::grey);
        g.drawRect((float)x, (float)top, (float)w, (float)line, 1.0f);
      } else if (dim) {
        g.setColour(summary->dimmedBackground);
        g.fillRect((float)x, (float)top, (float)w, (float)line);
      }
      const int tw = summary->getMatrixTextWidth(text, font);
      g.setColour(dim ? summary->dimmedText : summary->getForegroundColor());
      g.drawSingleLineText(text, (int)(x + (w - tw) / 2), (int)(top + fh + (line - fh) / 2 - 2));
      if (hidden) {
        g.setColour(summary->dimmedText);
        g.drawHorizontalLine((int)(top + line / 2), (float)x, (float)(x + w));
      }
    }
    x += w;
  }
  c->releaseSnapshotContainer();
}

void SummaryEditor::SummaryDisplay::paintSelection(juce::Graphics &g)
{
  g.setColour(summary->getSelectionColor());
  const int line = summary->getLineHeight();
  const int r0 = (int)summary->firstVisibleRow;
  // The extra row lets the highlight reach a row that is only partly visible at the bottom.
  const double visible = getVisibleRows() + 1;
  for (int r : summary->selectedRows)
    if (r >= r0 && r < r0 + visible)
      g.fillRect((float)x0(), (float)getLineY(r), (float)(getWidth() - x0()), (float)line);
  const int c = summary->selectedColumn;
  if (c >= 0 && c < summary->shownColumnCount()) {
    double l = summary->getColPosition(c) - horizontalScroll;
    double w = summary->shownColumnWidth(c);
    // Cuts off the part of the column that has scrolled under the row header. With x0 at 40, l at
    // 30 and w at 50, the strip starts at 40 and is 40 wide. A column scrolled out completely ends
    // up with no positive width and is not drawn.
    if (l < x0()) {
      w -= x0() - l;
      l = x0();
    }
    if (w > 0)
      g.fillRect((float)l, (float)top0(), (float)w, (float)(getHeight() - top0()));
  }
}
