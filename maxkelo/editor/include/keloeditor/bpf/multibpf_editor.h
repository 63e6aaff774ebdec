// MultibpfEditor: the "multibpf" view. Shows every column of a time-tagged
// track as a break-point function over the shared frame times, in bands
// side by side ("juxtaposed") or over each other ("superposed"), and edits
// the frames; one column can be opened in an inner bpf editor.
#ifndef KELOEDITOR_BPF_MULTIBPF_EDITOR_H
#define KELOEDITOR_BPF_MULTIBPF_EDITOR_H

#include <memory>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/zoom_cache.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace bpfdetail {
// These are the same two types that bpf_editor.h announces. Repeating a declaration is allowed, so
// both headers can be included together in either order.
struct PointList;
struct ListWindow;
} // namespace bpfdetail

// Two numberings run through this class. A column is an index into the track's columns, a position
// is a place among the shown bands. If columns 2, 5 and 7 are shown in that order, column 5 has
// position 1. Both are plain ints, so mixing them up compiles; positionOf leads from column to
// position.
class MultibpfEditor : public DrelEditor {
public:
  MultibpfEditor(void *object, void *data, _drel_guiInterfaceMultibpf *table,
                 DrelContainer *container, DrelEditorListener *listener);
  ~MultibpfEditor() override;

  // Model, columns, colours and bounds.
  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  // Works with plain Component pointers, while the editor this class owns is held in ownedInner as
  // a DrelEditor. The exchange of the displayed component and the ownership are therefore two
  // separate matters to keep in agreement.
  void replaceInnerEditor(juce::Component *oldEditor, juce::Component *newEditor) override;
  void replaceObject(void *object, _drel_guiInterface *table, bool retain) override;
  void objectChanged(DrelTypes::change_type change, bool retain) override;
  void objectChanged(DrelTypes::change_type change, int from, int to) override;
  // The onset is ignored and getDataOnset answers 0 whatever was passed, unlike in BpfEditor,
  // which stores the number. Code that handles both kinds can't expect to read back what it set.
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  bool isMultiView() override { return true; }
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void setColorMode(juce::String mode) override;
  juce::String getColorMode() override;
  void setViewLayout(juce::String layout) override;
  juce::String getViewLayout() override;
  void setViewForemost(int index) override;
  // Returns the inherited index as it stands, without checking that this column is among the shown
  // ones.
  int getViewForemost() const { return viewForemostIndex; }
  void setViewMin(double v) override;
  void setViewMax(double v) override;
  // This form takes one pair, and the two below take lists. The float arrays carry less precision
  // than the doubles: 0.1f becomes about 0.10000000149 as a double, so bounds that came in that
  // way should not be compared for equality with a double 0.1.
  bool setViewBounds(double min, double max) override;
  bool setViewBounds(float *mins, float *maxs, int count) override;
  bool setViewBounds(juce::Array<double> pairs) override;
  bool setViewBoundsToContent() override;
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  juce::Array<double> getViewBounds() override;
  using DrelEditor::getViewBounds;
  bool hasMultiViewBounds() override;
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  int getShapeIndex() const { return shape; }
  void setDrawNames(bool draw) override;
  bool getDrawNames() override { return drawNames; }
  void setVisibleColumnIndexes(bool all, juce::Array<int> indexes) override;
  // Returns the stored list without looking at getAllColumns. By the initial values below, the
  // list is empty while allColumns is true, so an empty result alone doesn't mean that no column
  // is shown.
  juce::Array<int> getVisibleColumnIndexes() override { return visibleColumns; }
  juce::String getVisibleIndexesAsString();
  bool setVisibleColumnNames(juce::StringArray names) override;
  int getColumnIndexByName(juce::String name) override;
  void setFontStyle(juce::Font::FontStyleFlags style) override;
  bool getAllColumns() const { return allColumns; }
  juce::Colour getBpfColor(void *object, int column);
  int getSize(void *object) override;
  // As overriding hides the other base overloads, the using declarations below restore those of
  // this method and of init_v_range; the one after getViewBounds does the same there.
  void initOriginalLength(bool retain, void *object, double *length, double *start) override;
  void init_v_range(bool retain, void *object, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;
  bool arePointsCrowded() const { return pointsCrowded; }
  // The (minimum, maximum) a column is drawn and mapped with.
  void getColumnBounds(int column, double *min, double *max) const;
  void getColumnUserBounds(int column, double *min, double *max) const;

  // Bands and mapping.
  int getNumShownColumns();
  // Expects a band position, while getBpfBounds below expects a column index. With columns 2, 5
  // and 7 shown, the middle band is asked for with 1 here and with 5 there.
  void getBpfPixelRange(int position, int *start, int *size);
  // Gives the minimum and the range, not the minimum and the maximum: bounds of -1 and 3 are
  // reported as -1 and 4. getMultiViewValueRangeByMouse does report a maximum, so the two results
  // are not interchangeable.
  void getBpfBounds(void *object, int column, double *min, double *range, int *start, int *size);
  int getBandPositionByMouse(int x, int y);
  int getColumnByMouse(int x, int y);
  void getMultiViewPixelRangeByMouse(int x, int y, int *start, int *size) override;
  void getMultiViewValueRangeByMouse(int x, int y, double *min, double *max) override;
  void setViewForemostByMouse(int x, int y) override;
  double editorGetX(double v) override;
  double editorGetY(double v) override;
  double editorGetInvX(double x) override;
  double editorGetInvY(double y) override;
  // The last four arguments have the order and types of the four outputs of getBpfBounds, so a
  // band's bounds can be passed straight on. The third argument is the range; a maximum in its
  // place gives a wrong value whenever the minimum is not 0.
  double editorGetInvYInRange(double y, double min, double range, int start, int size) override;
  double editorGetInvXInRange(double x, double min, double range, int start, int size) override;
  bool incrementViewBounds(int pixels) override;
  bool scrollViewBounds(int pixels) override;
  void updateLengthAndZoomToKeepDomain();

  // Painting.
  void paint(juce::Graphics &g) override;
  void resized() override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *object) override;
  void drawInfoBackground(juce::Graphics &g) override;
  int getWantedRangeRulerSize() override;
  void drawBpfNames(juce::Graphics &g, void *object, int column, juce::Colour colour, int start,
                    int size);
  void drawNanOrInfText(juce::Graphics &g, double value, int x, int y, bool rotated);
  // The font the column names are drawn with in a band of that size.
  juce::Font namesFontForBand(int size) const;

  // Selection.
  juce::Array<int> getSelection() override { return selection; }
  void setSelection(juce::Array<int> list, bool asRanges) override;
  juce::Range<double> getSelectionBounds() override;
  void setSelectionBounds(double start, double length) override;
  void editorSelectAll() override;
  void editorDeselectAll() override;
  void hidePasteCursor() override { pasteCursor = -2147483647.0; }
  // After hidePasteCursor, and in a new editor, this is the marker value and not a time; nothing
  // is filtered here.
  double getPasteCursor() const { return pasteCursor; }
  void bpfDeselectPoint(int i);
  // The first argument is a column, unlike in the method of the same name in BpfEditor. Arguments
  // written for that one, such as (0.5, 2.0, true), still compile here and turn into column 0 with
  // the numbers 2.0 and 1.0.
  void bpfSelectInRange(int column, double, double);
  void updateSelectionRect();
  // The column to search and the column found are separate, so a caller has to go on with
  // foundColumn and not assume that the hit lies in the column it asked for.
  int multibpfGetPointAt(void *object, int column, int x, int y, int *foundColumn, double *time,
                         double *value);
  bool clickOnData(int x, int y) override;
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void selectAndMove(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void setSelectionRect(int x, int y, int dx, int dy) override;
  void dragSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void moveToSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void endSelecting() override;
  // Only the flag is cleared; the selected frames remain, and endSelecting is a call of its own.
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override;
  void addToLocation(int x, int y, bool shift) override;
  void doubleClick(int x, int y, bool command, bool shift) override;
  bool changePosition(int x, int y, bool on) override;
  bool isChangingPosition() override { return changing; }
  void commandAltInteraction(int, int, bool) override {}
  void dragWithCommand(int, int, int, int) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  bool keyStateChanged(bool) override { return false; }

  // Moving, adding, deleting, keys and the inner editor.
  void bpfGetMinMaxValuePixInSelection(float *highest, float *lowest);
  void bpfSelectionGetMinXDistance(float *after, float *before);
  // Returns only a bool and takes the deltas by value; the movement that counts afterwards has to
  // be read from the editor, through getMovingDeltaX and getMovingDeltaY.
  bool bpfClipMovingDeltaXY(int dx, int dy);
  void bpfMoveSelection(int column, int dx, int dy);
  void bpfMoveSelectionTo(int column, int x, int y);
  void deleteViewSelection() override;
  void setViewValues(int count, EditorAtom *atoms) override;
  void addViewValues(int count, EditorAtom *atoms) override;
  void deleteViewValues(int count, EditorAtom *atoms) override;
  bool keyPressed(const juce::KeyPress &key) override;
  void moveSelectionToUp(bool shift);
  void moveSelectionToDown(bool shift);
  void changeSelectionToLeft(bool shift);
  void changeSelectionToRight(bool shift);
  juce::String getDraggingCoordinatesString();
  juce::String getMovingCoordinatesString();
  void drawBpfViewSelection(juce::Graphics &g, void *object, bool drawPoints);
  void drawPeeksViewSelection(juce::Graphics &g, void *object);
  void drawStepsViewSelection(juce::Graphics &g, void *object);
  void drawLineStepsViewSelection(juce::Graphics &g, void *object);
  void openEditorForBpf(int column);
  void closeInnerEditor() override;
  // Returns the inherited innerEditor and not ownedInner. Both have to change together: resetting
  // ownedInner alone would leave this method returning a pointer to a deleted editor.
  DrelEditor *getInnerEditor() override { return innerEditor; }
  int getMovingDeltaX() const { return moveDx; }
  int getMovingDeltaY() const { return moveDy; }

private:
  // Reused by every envelope segment, so painting allocates no path.
  juce::Path envelopePath;
  // The shown columns of the current paint.
  juce::Array<int> paintColumns;
  // Declared but not defined here. The drawing methods take it by const reference, for which the
  // name is enough, so its fields can change without a change to this header.
  struct Band;
  bool vertical();
  int columnCount(void *object);
  int count(void *object);
  void point(void *object, int column, int i, double *t, double *v);
  // Builds a new array on each call. A loop that runs during painting can use paintColumns, filled
  // through collectShownColumns, instead; that list must not be refilled while the loop still
  // walks it.
  juce::Array<int> shownColumns();
  // The same into a list kept by the caller, which keeps its storage.
  void collectShownColumns(juce::Array<int> &shown);
  int positionOf(int column);
  int foremostPosition();
  int extent();
  int timeLength();
  int valueLength();
  bool isStepShape() const;
  // Takes no column: the selection holds frame indexes, and as the columns share the frame times,
  // a selected frame is selected in all of them.
  bool selectedIn(void *object, int i);
  void copySharedToColumns();
  void markAndRefresh();
  void refreshContainer();
  double timePix(double t);
  double timeAt(double p);
  // Returns a whole pixel, whereas timePix returns a double. Values closer together than one pixel
  // can get the same result, so the exact value can't be recovered from it.
  int valuePixIn(double v, double lo, double r, int start, int size);
  void visibleRange(void *object, int column, int *first, int *end);
  void setCrowding(int first, int end);
  // Needs the column and the position side by side, the first to read the data and the second to
  // know which band it is; start and size are that band's pixels.
  void drawColumn(juce::Graphics &g, void *object, int column, int position, int start, int size);
  // The column shapes, through the index entries or (list) the point list.
  void drawLinesColumn(juce::Graphics &g, void *object, const Band &b, bool drawPoints, bool list);
  void drawEnvelopeColumn(juce::Graphics &g, void *object, const Band &b, bool drawPoints,
                          bool list);
  void drawStepsColumn(juce::Graphics &g, void *object, const Band &b, bool line, bool list);
  void drawPeaksColumn(juce::Graphics &g, void *object, const Band &b, bool list);
  // The point-list forms (is_vector 0): no collapsed runs, no envelope fill.
  void drawBpfViewAsPointList(juce::Graphics &g, void *object, const Band &b, bool drawPoints);
  void drawStepsViewAsPointList(juce::Graphics &g, void *object, const Band &b);
  void drawPeeksViewAsPointList(juce::Graphics &g, void *object, const Band &b);
  void drawLineStepsViewAsPointList(juce::Graphics &g, void *object, const Band &b);
  void drawEnvelopeViewAsPointList(juce::Graphics &g, void *object, const Band &b, bool drawPoints);
  bool isPointList(void *object);
  bool listWindowOf(void *object, int column, bpfdetail::PointList *l, bpfdetail::ListWindow *w);
  void drawSingleViewInfoBackground(juce::Graphics &g, juce::Font font, int position, int start,
                                    int size, const juce::String &minText, int minWidth,
                                    const juce::String &maxText, int maxWidth, int fontHeight);
  void nextColumn(bool forward);
  int listColumn(int n, const EditorAtom *atoms);
  bool stepViewBounds(int pixels, bool widen);
  void moveSelectionValue(bool raise, bool shift);
  void timeMove(int pixels);

  // No initial value is given, so the constructor must set the pointer before use. It is not an
  // owning pointer type, so the table is not freed with this member.
  _drel_guiInterfaceMultibpf *mTable;
  int shape = 0;
  int colorModeIndex = 1;
  int layoutIndex = 0;
  // While this is true, visibleColumns need not list anything; code that wants the columns to draw
  // should ask shownColumns and not read the list directly.
  bool allColumns = true;
  juce::Array<int> visibleColumns;
  bool drawNames = false;
  juce::Font namesFont, coordinatesFont;
  juce::Colour lightBand, darkBand;
  float columnPointDiameter = 5.0f;
  bool pointsCrowded = false;
  // The type is the one from zoom_cache.h, whose constructor needs a size, so both pointers are
  // null until an object is made. Its arrays are raw and unchecked, so a column must be from 0 to
  // size - 1. setSize resets the entries when the size changes, so bounds worth keeping have to be
  // saved before the column count is adapted.
  std::unique_ptr<DrelUtilities::MinMaxMeanValues> columnViewBounds, columnUserBounds;
  bool multiBounds = false;
  bool lastSetBounds = false;
  double lastSetMin = 0.0, lastSetMax = 1.0;
  bool listBounds = false;

  // One entry per frame, not per column and frame. Deleting or inserting frames shifts the later
  // ones, so the indexes have to be renewed after such an edit.
  juce::Array<int> selection;
  double selStart = 0.0, selEnd = 0.0;
  double pasteCursor = -2147483647.0;
  int rangeState = 4;
  bool rangeExtension = false;
  int lastDrag = -1;
  int grabbed = -1;
  int moveDx = 0, moveDy = 0;
  // Floats represent each whole number exactly only up to 16777216; beyond that, a distance kept
  // here can be off by a pixel or more.
  float lowest = 0.0f, highest = 0.0f, freeBefore = 0.0f, freeAfter = 0.0f;
  bool locked = false, decided = false;
  int keepX = -1;
  // The lowest finite double stands in until a real position is stored. Comparing with it works,
  // but squaring a difference to it gives infinity.
  double lastPointerX = -1.7976931348623157e308, lastPointerY = -1.7976931348623157e308;
  bool changing = false;
  int changingX = -1, changingY = -1;
  // Owns the opened inner editor, while innerEditor is the plain pointer that getInnerEditor
  // returns. As the last member declared, it is destroyed first, so the selection, the bounds and
  // the other members still exist while the inner editor is taken down.
  std::unique_ptr<DrelEditor> ownedInner;

  JUCE_DECLARE_NON_COPYABLE(MultibpfEditor)
};

// The factory of the "multibpf" kind; the caller owns the editor.
DrelEditor *createMultibpfEditor(void *object, void *data, _drel_guiInterface *table,
                                 DrelContainer *container, DrelEditorListener *listener);

#endif
