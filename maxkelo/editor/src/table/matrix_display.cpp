// MatrixEditor::MatrixDisplay: the cell area's geometry, the table image
// (headers, grid, cell texts), the selection bands, cell texts and the
// column-name tooltip.
#include <cmath>
#include <cstdio>

#include "keloeditor/container/editor_toolbar.h"
#include "keloeditor/table/matrix_editor.h"

// Draws the matrix in two layers and answers which cell lies under a point. The editor's
// paintEditor runs paintMatrix to draw grid, cells and headers, and paint then shows the editor's
// background image with the frame and the selection bands on top. Both layers and the hit test
// rely on the same geometry methods, which read the editor's first visible row and column, and the
// display's horizontal scroll. Mouse moves over the column header start a timer that shows a
// column name too long for its column. The colour setters at the end store the new value, derive
// the shades from it and then mark the chain stale.
MatrixEditor::MatrixDisplay::MatrixDisplay(MatrixEditor *e) : editor(e)
{
  setInterceptsMouseClicks(true, true);
  setWantsKeyboardFocus(true);
  setMouseClickGrabsKeyboardFocus(true);
  textField = std::make_unique<EditorTextField>(e->getListener(), "matrix cell");
  textField->setSelectAllWhenFocused(true);
  textField->addListener(this);
  addChildComponent(textField.get());
  // Both scroll bars must already exist in the editor when the display is made, as they are used
  // here without a null test.
  editor->verticalScrollBar->addListener(this);
  editor->horizontalScrollBar->addListener(this);
  tooltip = std::make_unique<EditorTooltip>();
  // The tooltip takes its colours and font from the header once, at construction. A header
  // brighter than 0.6 gets a darker tooltip, any other a brighter one, so that the box stands out
  // from the header behind it.
  const juce::Colour hb = editor->headerBackground;
  tooltip->backgroundColor = hb.getBrightness() > 0.6f ? hb.darker(0.4f) : hb.brighter(0.4f);
  tooltip->textColor = editor->headerForeground;
  tooltip->font = editor->headerFont;
  tooltip->setAlwaysOnTop(true);
  addChildComponent(tooltip.get());
}

MatrixEditor::MatrixDisplay::~MatrixDisplay()
{
  // The timers go first so that no callback can reach a tooltip or text field that has already
  // been destroyed.
  if (doubleClickTimer != nullptr)
    doubleClickTimer->stopTimer();
  if (tooltipTimer != nullptr)
    tooltipTimer->stopTimer();
  doubleClickTimer.reset();
  tooltipTimer.reset();
  // The editor may have dropped its scroll bars before the display goes, hence the null tests,
  // which the constructor does not need.
  if (editor->verticalScrollBar != nullptr)
    editor->verticalScrollBar->removeListener(this);
  if (editor->horizontalScrollBar != nullptr)
    editor->horizontalScrollBar->removeListener(this);
  tooltip.reset();
  textField->removeListener(this);
  textField.reset();
}

int MatrixEditor::MatrixDisplay::x0()
{
  const auto v = editor->headerVisibility;
  return v == DrelTypes::header_all || v == DrelTypes::header_rows ? editor->rowHeaderWidth : 0;
}

int MatrixEditor::MatrixDisplay::top0()
{
  const auto v = editor->headerVisibility;
  return v == DrelTypes::header_all || v == DrelTypes::header_columns
             ? editor->getColumnHeaderHeight()
             : 0;
}

// The left edge of a column in display coordinates, with pixel scrolling inside the first visible
// column taken into account. With columns 100 wide, firstVisibleColumn 2 and horizontalScroll 230,
// the columns before it take 200, so xOffset is 30 and the column lands 30 pixels left of its
// getColPosition.
double MatrixEditor::MatrixDisplay::columnLeft(int c)
{
  double before = 0.0;
  for (int i = 0; i < (int)editor->firstVisibleColumn; ++i)
    before += editor->getColWidth(i);
  const double xOffset = horizontalScroll - before;
  return editor->getColPosition(c) - xOffset;
}

int MatrixEditor::MatrixDisplay::getFirstVisibleColumn()
{
  const int cols = editor->columnCount();
  if (cols == 0)
    return 0;
  double sum = 0.0;
  for (int c = 0; c < cols; ++c) {
    sum += editor->getColWidth(c);
    // The comparison is strict: with columns 100 wide and a scroll of exactly 100, column 0 ends
    // at the edge and column 1 is returned.
    if (sum > horizontalScroll)
      return c;
  }
  // Scrolled past the last column, the result is the column count, which is not a valid index.
  return cols;
}

int MatrixEditor::MatrixDisplay::getVisibleCols()
{
  const int cols = editor->columnCount();
  const int avail = getWidth() - x0();
  if (cols == 0 || avail <= 0)
    return 0;
  double sum = 0.0;
  int n = 0;
  // A column that fits only in part still counts: 250 pixels and widths of 100 give 3. The
  // painting methods add one more, because a first column partly scrolled out leaves room for
  // another at the right.
  while (n < cols && sum < avail)
    sum += editor->getColWidth(n++);
  return n;
}

// The result is fractional and never above the row count. With 90 pixels below the header and
// lines of 20, it is 4.5 when there are at least five rows.
double MatrixEditor::MatrixDisplay::getVisibleRows()
{
  const int line = editor->getLineHeight();
  return juce::jmin((double)editor->rowCount(), (double)(getHeight() - top0()) / line);
}

double MatrixEditor::MatrixDisplay::getLineY(int row)
{
  // firstVisibleRow may have a fraction: at 2.5 with lines of 20, row 2 starts 10 pixels above
  // top0 and is half hidden under the column header.
  return (row - editor->firstVisibleRow) * editor->getLineHeight() + top0();
}

int MatrixEditor::MatrixDisplay::getLineByY(double y)
{
  const double visible = getVisibleRows();
  if (visible <= 0.0)
    return -1;
  const int line = editor->getLineHeight();
  const double first = editor->firstVisibleRow;
  // Zero or negative: the part of the first row that is scrolled out, in lines. For a first row of
  // 2.5 it is -0.5, so k = 0 tests the band of row 2 and the cast below turns 2.5 into 2.
  const double frac = std::floor(first) - first;
  for (int k = 0; k < visible; ++k) {
    const double top = top0() + (frac + k) * line;
    if (y >= top && y < top + line)
      return (int)(first + k);
  }
  return -1;
}

// Row and column are decided separately, and each is -1 when the point is in a header or beyond
// the data. A point in the column header therefore gives row -1 together with a valid column.
void MatrixEditor::MatrixDisplay::getCell(int x, int y, int *row, int *column)
{
  const int c = editor->getColumnByPosition(x);
  *column = x > x0() && c < editor->columnCount() ? c : -1;
  const int r = getLineByY(y);
  *row = y > top0() && r < editor->rowCount() ? r : -1;
}

void MatrixEditor::MatrixDisplay::resized()
{
  editor->markStale();
  editor->updateBackgroundOffscreens();
}

// Painting.

void MatrixEditor::MatrixDisplay::paint(juce::Graphics &g)
{
  // The first pass marks the editor stale before updating; the second only updates again if the
  // image is still invalid or dirty. After that the image is drawn as it is, so painting cannot
  // loop forever.
  for (int pass = 0; pass < 2; ++pass)
    if (!editor->getBackgroundImage().isValid() || editor->isBackgroundDirty()) {
      if (pass == 0)
        editor->markStale();
      editor->updateBackgroundOffscreens();
    }
  g.drawImageAt(editor->getBackgroundImage(), 0, 0);
  DrelContainer *c = editor->getContainer();
  if (editor->isForemostView() && c != nullptr && !c->isLayoutSuperposed()) {
    const juce::Colour base = editor->headerVisibility == DrelTypes::header_none
                                  ? editor->getInnermostEditor()->getBackgroundColor()
                                  : editor->headerBackground;
    g.setColour(base.contrasting(0.2f));
    g.drawRect(getLocalBounds(), 2);
  }
  // The selection is drawn over the finished image and is not part of it, so paintSelection must
  // itself keep clear of the headers. With an inner editor there are no cells to mark.
  if (editor->getInnerEditor() == nullptr &&
      (!editor->selectedRows.isEmpty() || editor->selectedColumn >= 0))
    paintSelection(g);
}

void MatrixEditor::MatrixDisplay::paintMatrix(juce::Graphics &g)
{
  g.fillAll(editor->getInnermostEditor()->getBackgroundColor());
  // This return comes before retainData, so each retain in this method is matched by the release
  // at its end.
  if (editor->getInnerEditor() != nullptr)
    return;
  editor->retainData();
  if (editor->gridVisible)
    paintGrid(g);
  // Headers are painted after the cells because a partly scrolled row or column reaches under them
  // and must be covered.
  paintCels(g);
  if (editor->headerVisibility != DrelTypes::header_none)
    paintHeaders(g);
  editor->releaseData();
}

void MatrixEditor::MatrixDisplay::paintHeaders(juce::Graphics &g)
{
  const auto v = editor->headerVisibility;
  if (v == DrelTypes::header_all || v == DrelTypes::header_columns)
    paintColumnHeader(g);
  if (v == DrelTypes::header_all || v == DrelTypes::header_rows)
    paintRowHeader(g);
  // The corner comes last: column titles and row labels scrolled partly out can run into it, and
  // this fill hides them.
  if (v == DrelTypes::header_all) {
    const int h = editor->getColumnHeaderHeight();
    g.setColour(editor->headerBackground);
    g.fillRect(0, 0, editor->rowHeaderWidth, h);
    g.setColour(editor->headerBorderColour);
    g.drawVerticalLine(editor->rowHeaderWidth, 0.0f, (float)h);
  }
}

juce::String MatrixEditor::MatrixDisplay::columnTitle(int column)
{
  const char *name =
      editor->matrixInterface != nullptr && editor->matrixInterface->get_column_name != nullptr
          ? editor->matrixInterface->get_column_name(editor->getObject(), editor->getData(), column)
          : nullptr;
  // Without a name from the interface, the column's index serves as its title, counted from 0.
  return name != nullptr ? juce::String::fromUTF8(name) : juce::String(column);
}

void MatrixEditor::MatrixDisplay::paintColumnHeader(juce::Graphics &g)
{
  const int h = editor->getColumnHeaderHeight();
  const int W = getWidth();
  g.setColour(editor->headerBackground);
  g.fillRect(0, 0, W, h);
  g.setColour(editor->headerBorderColour);
  g.drawHorizontalLine(0, 0.0f, (float)W);
  g.drawHorizontalLine(h, 0.0f, (float)W);
  g.drawVerticalLine(0, 0.0f, (float)h);
  const int cols = editor->columnCount();
  const int first = (int)editor->firstVisibleColumn;
  const int n = getVisibleCols() + 1;
  const juce::Font &font = editor->headerFont;
  for (int c = first; c < cols && c < first + n; ++c) {
    const double left = columnLeft(c);
    const double w = editor->getColWidth(c);
    g.setColour(editor->headerBorderColour);
    g.drawVerticalLine((int)left, 0.0f, (float)h);
    g.drawVerticalLine((int)(left + w), 0.0f, (float)h);
    juce::String title = columnTitle(c);
    if (editor->getMatrixTextWidth(title, font) >= w - 8)
      title = getShortColName(title, (int)w);
    const int tw = editor->getMatrixTextWidth(title, font);
    g.setColour(editor->headerForeground);
    g.setFont(font);
    const int fh = (int)font.getHeight();
    // The y given here is the baseline. With a header 20 high, a font height of 12 and a descent
    // of 3 it is 12 + 4 - 3 = 13, which centres the text.
    g.drawSingleLineText(title, (int)(left + (w - tw) / 2.0),
                         (int)(fh + (h - fh) / 2 - font.getDescent()));
  }
}

// Drops one character at a time until the title and its ".." fit in the width less 8 pixels. If
// not even ".." fits, the loop ends on the empty base and ".." is returned, wider than the space.
juce::String MatrixEditor::MatrixDisplay::getShortColName(juce::String title, int width)
{
  juce::String base = title;
  juce::String shown = title;
  while (editor->getMatrixTextWidth(shown, editor->headerFont) > width - 8) {
    if (base.isEmpty())
      break;
    base = base.dropLastCharacters(1);
    shown = base + "..";
  }
  return shown;
}

void MatrixEditor::MatrixDisplay::paintRowHeader(juce::Graphics &g)
{
  const int y0 =
      editor->headerVisibility == DrelTypes::header_all ? editor->getColumnHeaderHeight() : 0;
  const int w = editor->rowHeaderWidth;
  const int H = getHeight();
  g.setColour(editor->headerBackground);
  g.fillRect(0, y0, w, H);
  g.setColour(editor->headerBorderColour);
  g.drawRect(0, y0, w, H, 1);
  const int line = editor->getLineHeight();
  const int rows = editor->rowCount();
  // Two rows cut by the edges need labels too, so the count is generous: a height of 200 with
  // lines of 20 gives 9 + 3 = 12. The loop also stops at the last row.
  const int labelled = juce::jmin(rows, (H - line) / line + 3);
  const int first = (int)editor->firstVisibleRow;
  const juce::Font &font = editor->headerFont;
  g.setFont(font);
  const float fh = font.getHeight();
  for (int k = 0; k < labelled && first + k < rows; ++k) {
    const int r = first + k;
    const double top = getLineY(r);
    const juce::String label(editor->rowNumberOffset + r);
    const int tw = editor->getMatrixTextWidth(label, font);
    g.setColour(editor->headerForeground);
    g.drawSingleLineText(label, (w - tw) / 2 - 1, (int)(top + fh + (line - fh) / 2));
    g.setColour(editor->headerBorderColour);
    g.drawHorizontalLine((int)(top + line), 0.0f, (float)w);
  }
}

void MatrixEditor::MatrixDisplay::paintGrid(juce::Graphics &g)
{
  g.setColour(editor->gridColour);
  const int cols = editor->columnCount();
  const int first = (int)editor->firstVisibleColumn;
  const int n = getVisibleCols() + 1;
  const double visible = getVisibleRows();
  const int line = editor->getLineHeight();
  const int top = top0();
  const float bottom = (float)(top + visible * line);
  // The loop stops before the last column in range, so lines appear between columns but not after
  // that one. Five columns, all in range, get four lines.
  const int last = juce::jmin(cols, first + n) - 1;
  for (int c = first; c < last; ++c)
    g.drawVerticalLine((int)(columnLeft(c) + editor->getColWidth(c)), (float)top, bottom);
  const int rows = editor->rowCount();
  const int painted = (int)std::ceil(visible);
  const int firstRow = (int)editor->firstVisibleRow;
  const float left = (float)x0(), right = (float)getWidth();
  int k = 0;
  for (; k < painted && firstRow + k < rows; ++k)
    g.drawHorizontalLine((int)getLineY(firstRow + k), left, right);
  // After the loop k is the number of rows drawn, so this line closes the bottom of the last one.
  g.drawHorizontalLine((int)getLineY(firstRow + k), left, right);
}

void MatrixEditor::MatrixDisplay::paintCels(juce::Graphics &g)
{
  const juce::Colour text = editor->getInnermostEditor()->getForegroundColor();
  const juce::Font &font = editor->cellFont;
  g.setFont(font);
  const int cols = editor->columnCount();
  const int rows = editor->rowCount();
  const int first = (int)editor->firstVisibleColumn;
  const int n = getVisibleCols() + 1;
  const double visible = getVisibleRows();
  const int line = editor->getLineHeight();
  const int firstRow = (int)editor->firstVisibleRow;
  const float fh = font.getHeight();
  for (int c = first; c < cols && c < first + n; ++c) {
    const double left = columnLeft(c);
    const double w = editor->getColWidth(c);
    for (int k = 0; k < visible && firstRow + k < rows; ++k) {
      const int r = firstRow + k;
      const double top = getLineY(r);
      int kind = 5;
      const juce::String s = getTextForCell(r, c, (int)(w - 2), font, &kind, true);
      // The box is drawn before the test for empty text, so a description cell shows it even
      // without words.
      if (kind == IKELO_CELL_DESCRIPTION) {
        g.setColour(juce::Colours::lightgrey.withAlpha(0.5f));
        g.fillRect((float)left, (float)top, (float)w, (float)line);
        g.setColour(juce::Colours::grey);
        g.drawRect((float)left, (float)top, (float)w, (float)line, 1.0f);
      }
      if (s.isEmpty())
        continue;
      const int tw = editor->getMatrixTextWidth(s, font);
      g.setColour(text);
      g.drawSingleLineText(s, (int)(left + (w - tw) / 2.0), (int)(top + fh + (line - fh) / 2 - 2));
    }
  }
}

void MatrixEditor::MatrixDisplay::paintSelection(juce::Graphics &g)
{
  g.setColour(editor->getSelectionColor());
  const int rows = editor->rowCount();
  const int cols = editor->columnCount();
  const int line = editor->getLineHeight();
  const int left = x0(), top = top0();
  const double first = editor->firstVisibleRow;
  const double span = juce::jmin((double)rows, (double)((getHeight() - top) / line + 1));
  for (int r : editor->selectedRows)
    if (r >= first && r < first + span)
      g.fillRect((float)left, (float)getLineY(r), (float)(getWidth() - left), (float)line);
  const int c = editor->selectedColumn;
  const int firstCol = (int)editor->firstVisibleColumn;
  if (c >= 0 && c >= firstCol && c < firstCol + juce::jmin(cols, getVisibleCols() + 1)) {
    double l = columnLeft(c);
    double w = editor->getColWidth(c);
    // A column partly scrolled under the row header is trimmed so that its band does not tint the
    // header. With left 50, l 20 and w 100, the band starts at 50 and is 70 wide.
    if (l < left) {
      w -= left - l;
      l = left;
    }
    if (w > 0)
      g.fillRect((float)l, (float)top, (float)w, (float)(getHeight() - top));
  }
}

// Cell texts.

juce::String MatrixEditor::MatrixDisplay::getTextForCell(int row, int column, int width,
                                                         juce::Font font, int *kind, bool format)
{
  char buffer[IKELO_TEXT_BUFFER_SIZE];
  buffer[0] = '\0';
  // The interface may write into this buffer or point text at a string of its own. Either way the
  // characters are copied into a juce::String before the buffer goes out of scope.
  char *text = buffer;
  double number = 0.0;
  int integer = 0;
  _drelGuiInterfaceMatrix *t = editor->matrixInterface;
  const int k = t != nullptr && t->get_value != nullptr
                    ? t->get_value(editor->getObject(), editor->getData(), row, column, &number,
                                   &integer, &text)
                    : IKELO_CELL_NONE;
  *kind = k;
  juce::String s;
  if (k == IKELO_CELL_NUMBER) {
    char printed[256];
    // At most seven significant digits are kept: 1234567.8 becomes "1234568".
    std::snprintf(printed, sizeof printed, "%.7g", number);
    s = printed;
  } else if (k == IKELO_CELL_INTEGER) {
    s = juce::String(integer);
  } else if (k == IKELO_CELL_TEXT || k == IKELO_CELL_DESCRIPTION) {
    if (text != nullptr) {
      // Ends the text even if the interface filled the whole buffer.
      buffer[IKELO_TEXT_BUFFER_SIZE - 1] = '\0';
      s = juce::String::fromUTF8(text);
    }
  }
  if (format)
    s = formatString(s, k == IKELO_CELL_NUMBER, width, font);
  return s;
}

juce::String MatrixEditor::MatrixDisplay::formatString(juce::String text, bool isNumber, int width,
                                                       juce::Font font)
{
  auto fits = [&](const juce::String &s) { return editor->getMatrixTextWidth(s, font) <= width; };
  if (fits(text))
    return text;
  if (!isNumber) {
    for (int n = text.length() - 1; n >= 0; --n) {
      const juce::String s = text.substring(0, n) + "...";
      if (fits(s))
        return s;
    }
  } else {
    juce::String s = text;
    const int dot = text.indexOfChar('.');
    // Decimals are cut, not rounded, from three down to none until the text fits: "3.14159" is
    // tried as "3.141", "3.14", "3.1" and "3". A number without a dot leaves the loop unchanged.
    for (int d = 3; d >= 0 && !fits(s); --d) {
      if (dot < 0)
        break;
      if (d == 0) {
        s = text.substring(0, dot);
      } else {
        juce::String digits = text.substring(dot + 1, dot + 1 + d);
        while (digits.endsWithChar('0'))
          digits = digits.dropLastCharacters(1);
        s = text.substring(0, dot + 1) + digits;
      }
    }
    if (fits(s))
      return s;
    text = s;
  }
  // The last resort when nothing fitted, and it may be wider than the cell: "123456.7" has become
  // "123456" by now and ends as "123...".
  return text.substring(0, 3) + "...";
}

// Tooltip.

void MatrixEditor::MatrixDisplay::mouseMove(const juce::MouseEvent &e)
{
  const auto v = editor->headerVisibility;
  if (v != DrelTypes::header_all && v != DrelTypes::header_columns)
    return;
  pointerX = e.x;
  pointerY = e.y;
  // Each move hides the tooltip and restarts the 300 ms countdown, so it appears only once the
  // pointer has rested over the header. The position is stored because the timer callback gets no
  // mouse event.
  tooltip->setVisible(false);
  pointerOverHeader = pointerY < editor->getColumnHeaderHeight();
  if (tooltipTimer == nullptr)
    tooltipTimer = std::make_unique<TooltipTimer>(*this);
  if (pointerOverHeader)
    tooltipTimer->startTimer(300);
  else
    tooltipTimer->stopTimer();
}

void MatrixEditor::MatrixDisplay::mouseExit(const juce::MouseEvent &)
{
  tooltip->setVisible(false);
  if (tooltipTimer != nullptr)
    tooltipTimer->stopTimer();
}

void MatrixEditor::MatrixDisplay::tooltipTimerCallback()
{
  // A juce::Timer repeats until stopped, so stopping it here makes the tooltip appear once per
  // rest.
  if (tooltipTimer != nullptr)
    tooltipTimer->stopTimer();
  showTooltip();
  repaint();
  if (editor->getListener() != nullptr)
    editor->getListener()->doAction("refresh");
}

void MatrixEditor::MatrixDisplay::showTooltip()
{
  const auto v = editor->headerVisibility;
  const bool header = v == DrelTypes::header_all || v == DrelTypes::header_columns;
  const int c = header && pointerOverHeader ? editor->getColumnByPosition(pointerX) : -1;
  if (c >= 0 && c < editor->columnCount()) {
    const juce::String name = columnTitle(c);
    const int tw = editor->getMatrixTextWidth(name, tooltip->font);
    // Slightly stricter than the header's own test: in a column 100 wide a title is shortened
    // above 92 pixels, but the tooltip already appears above 88.
    if (tw + 4 > editor->getColWidth(c) - 8) {
      tooltip->text = name;
      const int w = tw + 4;
      // Moves the box left when it would run past the right edge of the display.
      const int x = juce::jmin(pointerX, getWidth() - w);
      tooltip->setBounds(x, pointerY, w, (int)(tooltip->font.getHeight() + 2));
      tooltip->setVisible(true);
      return;
    }
  }
  tooltip->text = {};
  tooltip->setVisible(false);
}

// The editor's painting and colours.

void MatrixEditor::paintEditor(juce::Graphics &g)
{
  retainData();
  display->paintMatrix(g);
  releaseData();
}

void MatrixEditor::setSelectionColour()
{
  const juce::Colour bg = backgroundColor;
  // The low alpha keeps the cell texts readable, since the bands are painted over them.
  selectionColor =
      (bg == juce::Colours::white ? juce::Colours::lightblue
                                  : juce::Colour::contrasting(juce::Colours::lightblue, bg))
          .withAlpha(0.2f);
}

void MatrixEditor::backgroundColorChanged(juce::Colour, juce::Colour newColour)
{
  darkEdgeColour = newColour.darker(0.2f);
  backgroundDarker = newColour.darker(0.2f);
  backgroundBrighter = newColour.brighter(0.2f);
  setSelectionColour();
}

void MatrixEditor::foregroundColorChanged(juce::Colour, juce::Colour newColour)
{
  foregroundShade = newColour.withAlpha(0.4f);
}

bool MatrixEditor::setBackgroundColor(juce::Colour c)
{
  if (c == backgroundColor)
    return false;
  const juce::Colour old = backgroundColor;
  // The member must be set before backgroundColorChanged runs, because setSelectionColour reads
  // backgroundColor and not the argument.
  backgroundColor = c;
  backgroundColorChanged(old, c);
  if (innerEditor != nullptr)
    innerEditor->setBackgroundColor(c);
  if (placeholder != nullptr)
    placeholder->updateColors();
  opacityDirty = true;
  markChainStale(true);
  return true;
}

bool MatrixEditor::setForegroundColor(juce::Colour c)
{
  // An unchanged colour returns before anything is marked stale, which spares a redraw; the result
  // tells the caller whether something changed.
  if (c == foregroundColor)
    return false;
  const juce::Colour old = foregroundColor;
  foregroundColor = c;
  foregroundColorChanged(old, c);
  if (innerEditor != nullptr)
    innerEditor->setForegroundColor(c);
  if (placeholder != nullptr)
    placeholder->updateColors();
  opacityDirty = true;
  markChainStale(true);
  return true;
}

void MatrixEditor::setDefaultConfig()
{
  DrelEditor::setDefaultConfig();
  // Without a container, white and an opacity of 0 stand in.
  const juce::Colour containerBackground =
      container != nullptr ? container->getBackgroundColor() : juce::Colours::white;
  darkEdgeColour = containerBackground.darker(0.2f);
  setSelectionColour();
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  headerFont = DrelUtilities::editorFont(11.0f, juce::Font::italic);
  headerVisibility = DrelTypes::header_all;
  headerBackground = defaultHeaderBackground;
  headerForeground = juce::Colours::black;
  headerBorderColour = defaultHeaderBackground.darker(0.1f);
  headerFontStyle = juce::Font::italic;
  gridVisible = true;
  // Both grid colours are set together, so the short configuration string has no grid colour
  // clause until gridColour is changed.
  gridColour = defaultGridColour = juce::Colour(240, 240, 240);
}

void MatrixEditor::drawInfoBackground(juce::Graphics &g)
{
  juce::Colour bg = backgroundColor;
  // The opacity is an upper limit: at 0.5 an opaque background is drawn with alpha 0.5, while one
  // with alpha 0.3 stays as it is.
  if (bg.getFloatAlpha() > opacity)
    bg = bg.withAlpha(opacity);
  g.fillAll(bg);
  g.setColour(darkEdgeColour);
  const auto clip = g.getClipBounds();
  if (container != nullptr && container->isVertical())
    g.drawHorizontalLine(clip.getBottom() - 1, (float)clip.getX(), (float)clip.getRight());
  else
    g.drawVerticalLine(clip.getRight() - 1, (float)clip.getY(), (float)clip.getBottom());
}

void MatrixEditor::ScrollbarsCorner::paint(juce::Graphics &g)
{
  DrelContainer *c = editor->getContainer();
  // With no container or a fully transparent background nothing is painted, and whatever lies
  // behind the corner shows through.
  if (c != nullptr && c->getBackgroundColor().getAlpha() > 0)
    g.fillAll(c->getBackgroundColor());
}
