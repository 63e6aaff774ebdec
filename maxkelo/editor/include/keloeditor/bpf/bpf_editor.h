// BpfEditor: the "bpf" view. Shows one column of a time-tagged track as a
// break-point function in one of eight shapes, and selects, adds, moves and
// deletes its points through the track's bpf table.
#ifndef KELOEDITOR_BPF_BPF_EDITOR_H
#define KELOEDITOR_BPF_BPF_EDITOR_H

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace bpfdetail {
// Only names at this point: pointers to these two types can be passed with this header alone, but
// code that defines or calls pointList, which returns a PointList by value, needs the full
// definition first.
struct PointList;
struct ListWindow;
} // namespace bpfdetail

// The selection is kept in the editor as plain point indexes, while the points themselves stay in
// the track. A change to the number or order of points therefore needs a matching change to the
// indexes, or they name other points: once point 2 of five is removed, index 3 stands for the
// point that used to be at 4.
class BpfEditor : public DrelEditor {
public:
  // The numbers are written out because the current shape is held as a plain int, which
  // getShapeIndex hands to callers. A new shape may be listed anywhere but needs a number of its
  // own; renumbering changes what a kept index means, so a stored 5 would no longer be
  // shape_envelopebpf.
  enum Shape {
    shape_bpf = 0,
    shape_lines = 1,
    shape_peaks = 2,
    shape_steps = 3,
    shape_envelope = 4,
    shape_envelopebpf = 5,
    shape_fixedsteps = 6,
    shape_linesteps = 7
  };

  // The table is wanted in its bpf type here, whereas createBpfEditor receives the general
  // _drel_guiInterface, so a caller that holds only the general type has to convert it first.
  BpfEditor(void *object, void *data, _drel_guiInterfaceBpf *table, DrelContainer *container,
            DrelEditorListener *listener);
  ~BpfEditor() override;

  // Model and configuration.
  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  // The new table comes in the general type while bpfTable has the bpf type. It has to be
  // converted before it can be stored, and the compiler can't tell a table of another kind from
  // the right one.
  void replaceObject(void *object, _drel_guiInterface *table, bool retain) override;
  void objectChanged(DrelTypes::change_type change, bool retain) override;
  void objectChanged(DrelTypes::change_type change, int from, int to) override;
  // Stores the number and does nothing else: neither a repaint nor a new calculation of the bounds
  // is started here, so a caller that wants to see the effect has to trigger it separately.
  void setDataOnset(int onset) override { dataOnset = onset; }
  int getDataOnset() override { return dataOnset; }
  bool isEmpty() override;
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  int getShapeIndex() const { return shape; }
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  // Reads the inherited autoBounds; this class declares no copy of its own, so there is no second
  // value to keep in step.
  DrelTypes::autobounds_mode getViewAutoBounds() override { return autoBounds; }
  bool setViewBoundsToContent() override;
  // False tells JUCE that the event was not used here, so it is passed on to the parent component.
  // Key presses take the separate route through keyPressed.
  bool keyStateChanged(bool) override { return false; }
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  int getSize(void *bufferObject) override;
  // Overriding one overload hides the base overloads of the same name. The using declarations
  // below bring them back for this method and init_v_range; without them, calls on a BpfEditor
  // with the other argument lists would not compile.
  void initOriginalLength(bool retain, void *bufferObject, double *length, double *start) override;
  void init_v_range(bool retain, void *bufferObject, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;
  void getRangeValueSteps(double *step, int *labelEvery, double *subStep, int *subdivisions);
  void resized() override;
  void updateLengthAndZoomToKeepDomain();
  bool arePointsCrowded() const { return pointsCrowded; }

  // Painting.
  void paint(juce::Graphics &g) override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *bufferObject) override;
  void drawInfoBackground(juce::Graphics &g) override;
  int getWantedRangeRulerSize() override;
  void drawRangeRulerGrid(juce::Graphics &g);
  void drawZeroLine(juce::Graphics &g);
  void drawNanOrInfText(juce::Graphics &g, double value, int x, int y, bool vertical);

  // Shapes.
  void drawBpfViewAsVector(juce::Graphics &g, void *track, bool drawPoints);
  void drawBpfViewForIntervalAsVector(juce::Graphics &g, void *track, int first, int count,
                                      int pixel);
  void drawBpfPoint(juce::Graphics &g, bool drawPoints, bool selected, double t1, double v1,
                    double t2, double v2);
  void drawStepsViewAsVector(juce::Graphics &g, void *track);
  void drawBpfStep(juce::Graphics &g, bool selected, double t1, double v, double t2, double v2,
                   juce::Colour colour);
  void drawStepViewForIntervalAsVector(juce::Graphics &g, void *track, int first, int count,
                                       int pixel);
  void drawPeeksViewAsVector(juce::Graphics &g, void *track);
  void drawLineStepsViewAsVector(juce::Graphics &g, void *track);
  void drawBpfLineStep(juce::Graphics &g, bool selected, double t1, double v, double t2, double v2,
                       juce::Colour colour);
  void drawEnvelopeViewAsVector(juce::Graphics &g, void *track, bool drawPoints);
  void drawEnvelopeForPoint(juce::Graphics &g, bool unused, double t1, double v1, double t2,
                            double v2);
  void drawBpfPeek(juce::Graphics &g, bool selected, double t, double v, juce::Colour colour);
  // The same shapes through the table's point list (is_vector 0).
  void drawBpfViewAsPointList(juce::Graphics &g, void *track, bool drawPoints);
  void drawStepsViewAsPointList(juce::Graphics &g, void *track);
  void drawPeeksViewAsPointList(juce::Graphics &g, void *track);
  void drawLineStepsViewAsPointList(juce::Graphics &g, void *track);
  void drawEnvelopeViewAsPointList(juce::Graphics &g, void *track, bool drawPoints);

  // Selection.
  juce::Array<int> getSelection() override { return selection; }
  void setSelection(juce::Array<int> list, bool asRanges) override;
  juce::Range<double> getSelectionBounds() override;
  // Takes a start and a duration, whereas getSelectionBounds returns a Range with a start and an
  // end. To put saved bounds back, pass the Range's length: 2.0 to 2.5 goes in as 2.0 and 0.5, not
  // as 2.0 and 2.5.
  void setSelectionBounds(double start, double duration) override;
  void editorSelectAll() override;
  void editorDeselectAll() override;
  // The number is the same one pasteCursor starts with and marks the cursor as hidden.
  // getPasteCursor returns it unchanged, so callers must test for it before using the result as a
  // time.
  void hidePasteCursor() override { pasteCursor = -2147483647.0; }
  double getPasteCursor() const { return pasteCursor; }
  // A subclass can replace this step, but the selection array is private. An override has to call
  // this version or setSelection if the class's own getSelection is to show the change.
  virtual void bpfSelectPoint(int i);
  virtual void bpfDeselectPoint(int i);
  virtual bool bpfIsSelected(int i);
  virtual void bpfSelectInRange(double lower, double upper, bool add);
  void selectInPath(juce::Path path, bool add) override;
  void updateSelectionRect();
  void bpfSelectPointAndUpdateSelection(int i);
  int bpfGetPointAt(int x, int y, double *time, double *value);

  // Mouse.
  bool clickOnData(int x, int y) override;
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void selectAndMove(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void setSelectionRect(int x, int y, int dx, int dy) override;
  void dragSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void moveToSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void endSelecting() override;
  // Clears only the inherited flag; the selected points and the selection bounds stay as they are.
  // The rest of ending a selection gesture belongs to endSelecting.
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override;
  void endContinousEditing() override;
  void addToLocation(int x, int y, bool extend) override;
  void doubleClick(int x, int y, bool command, bool shift) override;
  bool changePosition(int x, int y, bool on) override;
  bool isChangingPosition() override { return changing; }
  // This gesture and the three below have empty bodies, so they leave the points, the selection
  // and the view of this editor unchanged.
  void commandAltInteraction(int, int, bool) override {}
  void dragWithCommand(int, int, int, int) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}

  // Moving, adding and deleting.
  virtual void bpfSetMovingSelection(bool on, int i);
  // The largest comes first, while the fields smallestPix and largestPix are declared the other
  // way round. Both pointers have the same type, so swapped arguments compile without a warning.
  void bpfGetMinMaxValuePixInSelection(double *largest, double *smallest);
  // The space after the selection comes first and the space before it second, the reverse of the
  // fields freeBefore and freeAfter; the compiler can't notice a swap here either.
  void bpfSelectionGetMinXDistance(double *after, double *before);
  // The deltas come in by value, so a caller can't find a limited movement in its own variables
  // afterwards. The movement the editor keeps is in moveDx and moveDy, which getMovingDeltaX and
  // getMovingDeltaY return.
  bool bpfClipMovingDeltaXY(int dx, int dy);
  virtual void bpfMoveSelection(int dx, int dy);
  virtual void bpfMoveSelectionTo(int x, int y);
  void deleteViewSelection() override;
  void setViewValues(int count, EditorAtom *atoms) override;
  void addViewValues(int count, EditorAtom *atoms) override;
  void deleteViewValues(int count, EditorAtom *atoms) override;
  bool keyPressed(const juce::KeyPress &key) override;
  virtual juce::String getDraggingCoordinatesString();
  virtual juce::String getMovingCoordinatesString();
  virtual void paintEditorMovingSelection(juce::Graphics &g);
  void drawBpfViewSelection(juce::Graphics &g, void *track, bool drawPoints);
  void drawPeeksViewSelection(juce::Graphics &g, void *track);
  void drawStepsViewSelection(juce::Graphics &g, void *track);
  void drawLineStepsViewSelection(juce::Graphics &g, void *track);
  int getMovingDeltaX() const { return moveDx; }
  int getMovingDeltaY() const { return moveDy; }

private:
  // Reused by every envelope segment, so painting allocates no path.
  juce::Path envelopePath;
  bool vertical();
  int count(void *track);
  void point(void *track, int i, double *t, double *v);
  // Positions are doubles in both directions, here and in the three conversions below, so their
  // types force no rounding to whole pixels. Storing a result in an int on the way drops the
  // fraction, and the way back then gives a slightly different time or value.
  double timePix(double t);
  double valuePix(double v);
  double timeAt(double p);
  double valueAt(double p);
  int timeLength();
  int valueLength();
  bool isStepShape() const;
  bool selectedIn(void *track, int i);
  void visibleRange(void *track, int *first, int *last);
  void setCrowding(int first, int last);
  void markAndRefresh();
  void refreshContainer();
  void constrainedTimeBounds(int i, double *low, double *high);
  void drawLastStep(juce::Graphics &g, bool selected, double t, double v, bool line,
                    juce::Colour colour);
  // One method serves two shapes and line picks between them, so a change made here has to be
  // checked with both settings.
  void drawStepOrLineStep(juce::Graphics &g, void *track, bool line);
  void drawStepOrLineStepAsPointList(juce::Graphics &g, void *track, bool line);
  void drawBpfFinalPoint(juce::Graphics &g, bool drawPoints, bool selected, double t, double v);
  void drawEnvelopeFinalPoint(juce::Graphics &g, bool drawPoints, bool selected, double t, double v,
                              juce::Colour colour);
  bool isPointList(void *track);
  bpfdetail::PointList pointList(void *track);
  bool listWindowOf(void *track, bpfdetail::PointList *l, bpfdetail::ListWindow *w);
  bool listFirstFiniteTime(void *track, double *time);
  void listValueRange(void *track, double *min, double *max);

  // A plain pointer without an initial value: the constructor has to set it before another method
  // reads it, and the destruction of this member frees nothing.
  _drel_guiInterfaceBpf *bpfTable;
  int shape = shape_bpf;
  int dataOnset = 0;
  juce::Font infoFont;
  // Both start as JUCE's default colour, transparent black, so drawing with them before they are
  // set leaves no visible mark.
  juce::Colour rulerLight, rulerDark;
  bool pointsCrowded = false;
  juce::Colour lineStepHighlight;

  // getSelection returns a copy and setSelection receives one, so a caller that edits its array
  // changes nothing here until it hands the array back.
  juce::Array<int> selection;
  double selStart = 0.0, selEnd = 0.0;
  double pasteCursor = -2147483647.0;
  int rangeState = 4;
  bool rangeExtension = false;
  // This field and the next start at -1, which is not a valid array index; code that uses either
  // as an index has to rule that value out first.
  int lastDrag = -1;
  int grabbed = -1;
  int moveDx = 0, moveDy = 0;
  double smallestPix = 0.0, largestPix = 0.0;
  double freeBefore = 0.0, freeAfter = 0.0;
  bool locked = false, decided = false;
  int keepX = -1;
  // The start value is the lowest finite double, which no real pointer position equals. A
  // difference such as 100 - lastPointerX is still finite, but its square overflows to infinity,
  // so a distance calculated from the start value is not a usable number.
  double lastPointerX = -1.7976931348623157e308, lastPointerY = -1.7976931348623157e308;
  bool changing = false;
  int changingX = -1, changingY = -1;

  JUCE_DECLARE_NON_COPYABLE(BpfEditor)
};

// The factory of the "bpf" kind; the caller owns the editor.
DrelEditor *createBpfEditor(void *object, void *data, _drel_guiInterface *table,
                            DrelContainer *container, DrelEditorListener *listener);

#endif
