// SplineEditor: the "spline" view. Shows one column of a time-tagged track
// as a curve through its points, bent by two control points per point
// (quadratic or cubic Bezier segments), and selects, adds, moves and deletes
// points and control points through the track's spline table.
#ifndef KELOEDITOR_BPF_SPLINE_EDITOR_H
#define KELOEDITOR_BPF_SPLINE_EDITOR_H

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Keeps the view state for editing a curve and turns gestures, keys and atom messages into calls
// on the spline table. Shape and mode are two independent settings that together decide between
// the quadratic and cubic, plain and envelope drawing methods. A drag spreads over several calls:
// a hit test names a point or control point, startDragging begins, dragSelection repeats, and
// endMovingSelection or endSelecting closes it, so the fields at the end of the class carry the
// gesture from one call to the next. Drawing methods take the track to read as an argument.
class SplineEditor : public DrelEditor {
public:
  // The numbers are stored in the int field shape and handed out raw by getShapeIndex, so
  // renumbering an entry changes what callers of that getter see.
  enum Shape { shape_spline = 0, shape_envelope = 1, shape_splinerect = 2, shape_enveloperect = 3 };
  // isCubic picks modes 1 and 3 by name: mode_cubiclocked (3) gives true, mode_quadraticlocked (2)
  // gives false. A further cubic mode has to be added there too, or it would count as quadratic.
  enum Mode { mode_quadratic = 0, mode_cubic = 1, mode_quadraticlocked = 2, mode_cubiclocked = 3 };

  SplineEditor(void *object, void *data, _drel_guiInterfaceSpline *table, DrelContainer *container,
               DrelEditorListener *listener);
  ~SplineEditor() override;

  // Model and configuration.
  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  // The table arrives as the general type, while splineTable has the narrower spline type, so the
  // pointer has to be converted before it is kept; a table of another kind would then be read with
  // the wrong layout.
  void replaceObject(void *object, _drel_guiInterface *table, bool keep) override;
  void objectChanged(DrelTypes::change_type change, bool keep) override;
  void objectChanged(DrelTypes::change_type change, int from, int to) override;
  // Stores the number and nothing more: no repaint or refresh follows, so a caller that wants the
  // new onset on screen has to ask for it.
  void setDataOnset(int onset) override { dataOnset = onset; }
  int getDataOnset() override { return dataOnset; }
  bool isEmpty() override;
  // Names come in as text but the field holds an int, so setShape and getShape have to agree on
  // the same names; a new shape needs an entry in both and in the enum.
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  bool setMode(juce::String mode) override;
  juce::String getMode() override;
  int getShapeIndex() const { return shape; }
  int getModeIndex() const { return mode; }
  bool isCubic() const { return mode == mode_cubic || mode == mode_cubiclocked; }
  bool setViewAutoBounds(DrelTypes::autobounds_mode m) override;
  DrelTypes::autobounds_mode getViewAutoBounds() override { return autoBounds; }
  bool setViewBoundsToContent() override;
  bool keyStateChanged(bool) override { return false; }
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  int getSize(void *bufferObject) override;
  // Results go out through length and start. Together with init_v_range below, this override would
  // hide the base overloads of the same name, which the two using declarations bring back into
  // scope.
  void initOriginalLength(bool retain, void *bufferObject, double *length, double *start) override;
  void init_v_range(bool retain, void *bufferObject, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;
  void getRangeValueSteps(double *step, int *labelEvery, double *subStep, int *subdivisions);
  void resized() override;
  void updateLengthAndZoomToKeepDomain();
  juce::Array<double> getSamples(int n, bool withDomain) override;
  juce::Array<double> getSamples(int n, bool withDomain, double from, double to) override;
  bool arePointsCrowded() const { return pointsCrowded; }

  // Painting.
  void paint(juce::Graphics &g) override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *bufferObject) override;
  void drawInfoBackground(juce::Graphics &g) override;
  int getWantedRangeRulerSize() override;
  void drawZeroLine(juce::Graphics &g);
  void drawRangeRulerGrid(juce::Graphics &g);
  void drawQuadraticSplineView(juce::Graphics &g, void *track, bool circular);
  void drawCubicSplineView(juce::Graphics &g, void *track, bool circular);
  void drawQuadraticEnvelopeView(juce::Graphics &g, void *track, bool circular);
  void drawCubicEnvelopeView(juce::Graphics &g, void *track, bool circular);
  void drawQuadraticSplinePoint(juce::Graphics &g, bool selected, bool dragging, double t, double v,
                                double ct, double cv, bool first, bool last, bool circular);
  void drawCubicSplinePoint(juce::Graphics &g, bool selected, bool draggingFirst,
                            bool draggingSecond, double t, double v, double c1t, double c1v,
                            double c2t, double c2v, bool first, bool last, bool circular);
  void drawQuadraticEnvelopeForPoint(juce::Graphics &g, bool selected, double t, double v,
                                     double ct, double cv, double nt, double nv,
                                     juce::Colour colour);
  void drawCubicEnvelopeForPoint(juce::Graphics &g, bool selected, double t, double v, double c1t,
                                 double c1v, double c2t, double c2v, double nt, double nv,
                                 juce::Colour colour);
  void drawSplineMovingControlPoint(juce::Graphics &g, void *track);
  void drawSplineQuadraticViewSelection(juce::Graphics &g, void *track, bool drawPoints,
                                        bool circular);
  void drawSplineCubicViewSelection(juce::Graphics &g, void *track, bool drawPoints, bool circular);

  // Selection.
  juce::Array<int> getSelection() override { return selection; }
  void setSelection(juce::Array<int> list, bool asRanges) override;
  juce::Range<double> getSelectionBounds() override;
  void setSelectionBounds(double start, double duration) override;
  void editorSelectAll() override;
  void editorDeselectAll() override;
  // Writes the same number the field starts with, so a hidden paste cursor equals one that was not
  // yet set. A double holds this integer exactly, which makes an equality test against it
  // reliable.
  void hidePasteCursor() override { pasteCursor = -2147483647.0; }
  double getPasteCursor() const { return pasteCursor; }
  void splineSelectPoint(int i);
  void splineDeselectPoint(int i);
  bool splineIsSelected(int i);
  void splineSelectInRange(double lower, double upper);
  void updateSelectionRect();
  int splineGetFirstControlPointAt(int x, int y, double *time, double *value);
  int splineGetSecondControlPointAt(int x, int y, double *time, double *value);
  int splineGetPointAt(int x, int y, double *time, double *value);
  // The index alone is not enough: it names the point, while isMovingFirstControlPoint and
  // isMovingSecondControlPoint tell which of its two control points is held. The field starts at
  // -1, which is no point's index.
  int getMovingControlPointIndex() const { return movingControl; }
  bool isMovingFirstControlPoint() const { return movingFirst; }
  bool isMovingSecondControlPoint() const { return movingSecond; }

  // Mouse.
  bool clickOnData(int x, int y) override;
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void setSelectionRect(int x, int y, int dx, int dy) override;
  void dragSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void endSelecting() override;
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override;
  void addToLocation(int x, int y, bool extend) override;
  void doubleClick(int x, int y, bool shift, bool alt) override;
  bool changePosition(int x, int y, bool on) override;
  bool isChangingPosition() override { return changing; }
  void commandAltInteraction(int, int, bool) override {}
  void dragWithCommand(int, int, int, int) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}

  // Moving, adding and deleting.
  void splineGetMinMaxValuePixInSelection(double *largest, double *smallest);
  void splineSelectionGetMinXDistance(double *after, double *before);
  void splineClipMovingDeltaXY(int dx, int dy);
  void splineClipMovingControlDeltaXY(int dx, int dy);
  void splineMoveSelection(int dx, int dy);
  void splineMoveSelectedControlPoint(int dx, int dy);
  void deleteViewSelection() override;
  void setViewValues(int count, EditorAtom *atoms) override;
  void addViewValues(int count, EditorAtom *atoms) override;
  void deleteViewValues(int count, EditorAtom *atoms) override;
  bool keyPressed(const juce::KeyPress &key) override;
  juce::String getDraggingCoordinatesString();
  juce::String getMovingCoordinatesString();
  int getMovingDeltaX() const { return moveDx; }
  int getMovingDeltaY() const { return moveDy; }

private:
  bool vertical();
  void point(void *track, int i, double *t, double *v);
  void firstControl(void *track, int i, double *t, double *v);
  void secondControl(void *track, int i, double *t, double *v);
  // The getters above take a track, the setters do not: reading may serve a buffer object being
  // painted, while writing goes to the object the editor holds.
  void setFirstControl(int i, double t, double v);
  void setSecondControl(int i, double t, double v);
  double timePix(double t);
  double valuePix(double v);
  double timeAt(double p);
  double valueAt(double p);
  // The screen point of a (time, value) pair.
  juce::Point<float> screen(double t, double v);
  int timeLength();
  int valueLength();
  bool selectedIn(void *track, int i);
  void visibleRange(void *track, int *first, int *last);
  void drawMarker(juce::Graphics &g, juce::Point<float> c, bool circular, bool ring);
  void drawDot(juce::Graphics &g, juce::Point<float> p, bool selected);
  void setMovingSelection(bool on, int i);
  void clearControlPoint();
  void controlPointsAfterInsert(int k, double t, double v);
  void markAndRefresh();
  void refreshContainer();

  _drel_guiInterfaceSpline *splineTable;
  int shape = shape_spline;
  int mode = mode_quadratic;
  int dataOnset = 0;
  juce::Font infoFont;
  juce::Colour lightLine, darkLine, halfForeground;
  double controlSquareSize = 7.0;
  double controlDiameter = 5.0;
  bool pointsCrowded = false;
  // A juce::Path keeps adding to its sub-paths until clear() is called, so a drawing method that
  // reuses this member has to empty it first or the previous curve is drawn again.
  juce::Path curve;

  // Holds point indices, so inserting or deleting a point shifts what later entries mean: with {2,
  // 5} selected, deleting point 2 leaves the other selected point at index 4. getSelection returns
  // a copy, so changing its result leaves this list alone.
  juce::Array<int> selection;
  // Kept as start and end, whereas setSelectionBounds takes a start and a duration: start 100 with
  // duration 50 corresponds to an end of 150.
  double selStart = 0.0, selEnd = 0.0;
  double pasteCursor = -2147483647.0;
  int rangeState = 4;
  bool rangeExtension = false;
  int lastDrag = -1;
  int grabbed = -1;
  int movingControl = -1;
  bool movingFirst = false, movingSecond = false;
  int moveDx = 0, moveDy = 0;
  double smallestPix = 0.0, largestPix = 0.0;
  double freeBefore = 0.0, freeAfter = 0.0;
  bool locked = false, decided = false;
  int keepX = -1;
  bool changing = false;
  int changingX = -1, changingY = -1;

  JUCE_DECLARE_NON_COPYABLE(SplineEditor)
};

// The factory of the "spline" kind; the caller owns the editor.
DrelEditor *createSplineEditor(void *object, void *data, _drel_guiInterface *table,
                               DrelContainer *container, DrelEditorListener *listener);

#endif
