// TracesEditor: the "traces" view. Every row of a track's frames is one point
// of a trace running from frame to frame (such as the partials of a
// sinusoidal analysis), drawn as steps or lines with a value, a colour value
// and a thickness read from columns. A time range is selected and the traces
// in it are dragged to change their values, colours or thicknesses.
#ifndef KELOEDITOR_SCATTER_TRACES_EDITOR_H
#define KELOEDITOR_SCATTER_TRACES_EDITOR_H

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Holds the chosen columns, their ranges and the selected time range, and turns them into drawing
// and dragging. Object changes arrive through replaceObject and objectChanged, while the
// setParameter methods choose which columns and ranges apply. Painting works on one track at a
// time, with separate helpers for sampled and time-tagged frames. A gesture is spread over
// startDragging, dragSelection and endMovingSelection, so the selection ends, the dragged frame,
// the last mouse position and the two drag-mode flags are the state that carries it from call to
// call.
class TracesEditor : public DrelEditor {
public:
  TracesEditor(void *object, void *data, _drel_guiInterfaceTraces *table, DrelContainer *container,
               DrelEditorListener *listener);
  ~TracesEditor() override;

  // Model and configuration.
  void init_column_indexes(bool retain);
  void init_depth_range(bool retain);
  void initParametersBounds(bool retain);
  void updateParametersDisplayRange();
  void updateColorDisplayRange();
  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  void replaceObject(void *object, _drel_guiInterface *table, bool retain) override;
  void objectChanged(DrelTypes::change_type change, bool retain) override;
  // The argument count picks the overload: a change with first and last concerns an interval, one
  // with the retain flag the object as a whole.
  void objectChanged(DrelTypes::change_type change, int first, int last) override;
  // Drops its argument, and getDataOnset is fixed at 0, so setting an onset of 5 and reading it
  // back still gives 0.
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  int getSize(void *track) override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void setColorMode(juce::String mode) override;
  juce::String getColorMode() override;
  // Stores the inherited flag and does nothing more; this body requests no repaint.
  void setForegroundColorGradient(bool gradient) override { foregroundGradient = gradient; }
  bool getForegroundColorGradient() override { return foregroundGradient; }
  bool setViewBoundsToContent() override;
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  DrelTypes::autobounds_mode getViewAutoBounds() override { return autoBounds; }
  void setDepth(juce::Array<double> pairs) override;
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  void setStep(double step) override;
  void setOffset(double offset) override;
  double editorGetInvXIndex(double pixel) override;
  void initOriginalLength(bool retain, void *track, double *length, double *start) override;
  // In C++ an overload declared here hides the inherited ones of the same name. The using
  // declarations below bring the other init_v_range and initOriginalLength overloads back, so that
  // a call with a lone bool on a TracesEditor still compiles.
  void init_v_range(bool retain, void *track, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;

  bool setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes) override;
  bool setParameterColumn(juce::String parameter, int index, juce::String column) override;
  juce::Array<int> getParameterColumnIndexes() override;
  juce::StringArray getParameterColumnNames() override;
  bool setParameterDataRange(int index, juce::String name, double min, double max) override;
  bool setParameterDisplayRange(int index, juce::String name, double min, double max) override;
  bool getParameterDisplayRange(int index, juce::String name, double *min, double *max) override;
  bool hasParameterDisplayRange(int index, juce::String name, juce::String kind) override;
  juce::String getParameterColumnNamesAsString() override;
  bool isParameterColumnNamesDefault() override;
  int getNumParametersWithDisplayRange() override;
  juce::String getParamsDisplayRangeAsString() override;
  bool setParameterAutoDisplayRange(int index, juce::String name,
                                    DrelTypes::param_autorange_mode mode) override;
  int getNumParametersWithAutoDisplayRange() override;
  bool hasParameterAutoDisplayRange(int index, juce::String name, juce::String kind) override;

  int getValueColumn() const { return valueColumn; }
  int getColorColumn() const { return colorColumn; }
  int getThicknessColumn() const { return thicknessColumn; }
  int getIndexColumn() const { return indexColumn; }
  int getColorModeIndex() const { return colorModeIndex; }
  bool isDepthAutomatic() const { return depthIsAutomatic; }
  void getDepth(double *lo, double *hi) const;
  // Writes through both pointers without a null test, so both must point to a double. The bounds
  // given here are kept apart from valueDisplayRange, which has its own getter.
  void getValueBounds(double *min, double *max) const
  {
    *min = valueBounds[0];
    *max = valueBounds[1];
  }
  void getThicknessDisplayRange(double *min, double *max) const
  {
    *min = thicknessDisplayRange[0];
    *max = thicknessDisplayRange[1];
  }

  // Drawing.
  void paint(juce::Graphics &g) override;
  void resized() override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *track) override;
  void drawInfoBackground(juce::Graphics &g) override;
  int getWantedRangeRulerSize() override;
  void paintTracesSelection(juce::Graphics &g);
  void drawTimeTaggedTracesForInterval(juce::Graphics &g, void *track, int first, int count);
  void draw_steps_trace(juce::Graphics &g, void *track, double t0, double t1, double value,
                        double color, double thickness);
  void draw_lines_trace(juce::Graphics &g, void *track, double t0, double t1, double value0,
                        double value1, double c0, double c1, double w0, double w1);
  juce::Colour traces_valuecolor(double colorValue, void *track);
  double prepareThickness(double w) const;
  // The major step of the value ruler for a view range.
  static double majorStep(double range);

  // Selection and interaction.
  juce::Array<int> getSelection() override;
  void setSelection(juce::Array<int> indexes, bool asRange) override;
  // Tells callers that the indexes from getSelection stand for a range, not for separate picks.
  bool selectionAsRange() override { return true; }
  juce::Range<double> getSelectionBounds() override;
  void setSelectionBounds(double start, double duration) override;
  void editorDeselectAll() override;
  // This and the empty bodies below accept base calls that have no effect on traces: they change
  // neither the data nor the selected time range.
  void deleteViewSelection() override {}
  void editorSelectAll() override {}
  void hidePasteCursor() override {}
  void addToLocation(int, int, bool) override {}
  void dragWithCommand(int, int, int, int) override {}
  void doubleClick(int, int, bool, bool) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}
  // Consults no state, so the answer is false even in the middle of a drag.
  bool isChangingPosition() override { return false; }
  // Clears the inherited flag but leaves selectionBegin and selectionEnd alone, so the selected
  // time range outlives the gesture that made it.
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override;
  int getTraceAt(void *track, int x, int y, double *t0, double *t1);
  int getIndexByTime(void *track, double time);
  double getPreviousTraceTime(double time);
  double getNextTraceTime(double time);
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void commandAltInteraction(int x, int y, bool shift) override;
  void setSelectionRect(int downX, int downY, int dx, int dy) override;
  void endSelecting() override;
  void dragSelection(int downX, int downY, int dx, int dy, bool shift, bool alt) override;
  double getSelectionBegin() const { return selectionBegin; }
  double getSelectionEnd() const { return selectionEnd; }
  bool isColorDragMode() const { return colorDragMode; }
  bool isThicknessDragMode() const { return thicknessDragMode; }

private:
  _drel_guiInterfaceTraces *tt() const { return tracesTable; }
  // The cast converts nothing: it relies on the traces table starting with the same layout as
  // _drel_guiInterface. Changing the start of either struct alone would make the result read wrong
  // fields.
  _drel_guiInterface *head() const { return reinterpret_cast<_drel_guiInterface *>(tracesTable); }
  // Pairs with releaseTrack: a track that is retained needs one release on each path out, early
  // returns included.
  void retainTrack(void *track);
  void releaseTrack(void *track);
  bool vertical();
  bool timeTagged();
  int length(void *track);
  int tracesNum(void *track);
  double positionAt(int x, int y);
  bool enclosingFrameTimes(double time, double *t, double *next);
  double timePixel(double t);
  // Goes from a value to a pixel while valueAt goes from a pixel to a value. Both must follow the
  // same scale and orientation, or a dragged trace would not stay under the mouse.
  double valuePixel(double v);
  double valueAt(double pixel);
  double framePixel(double frame);
  void columnBounds(int column, double *min, double *max);
  void growBounds(int column, double *bounds);
  void refreshOutermost();
  void afterColumnsChanged();
  void drawSampled(juce::Graphics &g, void *track, int n);
  void drawTagged(juce::Graphics &g, void *track, int n);
  void drawFrameSegments(juce::Graphics &g, void *track, int frame, int n);
  void drawPixelInterval(juce::Graphics &g, void *track, int pixel, double framesPerPixel,
                         int start, int frameSize, const float *values, int rowSize, int ringStart,
                         int storage, int ringSize, int rows);
  // Condenses the frames behind one pixel into four results, so that a narrow peak is not lost
  // when zoomed out: values 0, 9 and 0 give minimum 0, maximum 9 and mean 3. The ring arguments
  // describe storage that wraps, so consecutive frames need not be adjacent in values.
  void pixelMinMaxMean(const float *values, int start, int frameSize, int rowSize, int ringStart,
                       int storage, double framesPerPixel, int ringSize, int row, int length,
                       double *min, double *max, double *mean, double *meanColor);
  // The time-tagged counterpart reads count frames from index a through the track instead of one
  // flat array.
  void timeTaggedMinMaxMean(void *track, int a, int count, int trace, double *min, double *max,
                            double *meanValue, double *meanColor);

  _drel_guiInterfaceTraces *tracesTable;
  // -1 cannot be a column index, so it stands for no column. The value starts at column 0, while
  // colour, thickness and index start without one.
  int valueColumn = 0, colorColumn = -1, thicknessColumn = -1, indexColumn = -1;
  // These names are filled in even while the colour and thickness indexes are -1, so a non-empty
  // name does not show that a column is in use; the index does.
  juce::String valueColumnName{"value"}, colorColumnName{"color"}, thicknessColumnName{"thickness"};
  // Each pair is {minimum, maximum}. The starting 0 to 1 is also a range that can be set on
  // purpose, so the numbers alone cannot tell the two cases apart; the separate On flags do.
  double valueDisplayRange[2] = {0.0, 1.0}, colorDisplayRange[2] = {0.0, 1.0},
         thicknessDisplayRange[2] = {0.0, 1.0};
  bool valueDisplayOn = false, colorDisplayOn = false, thicknessDisplayOn = false;
  // Starts with zero width, so scaling by maximum minus minimum would divide by zero until real
  // numbers are stored.
  double valueDataRange[2] = {0.0, 0.0}, colorDataRange[2] = {0.0, 0.0},
         thicknessDataRange[2] = {0.0, 0.0};
  bool valueDataOn = false, colorDataOn = false, thicknessDataOn = false;
  double valueBounds[2] = {0.0, 0.0}, colorBounds[2] = {0.0, 0.0}, thicknessBounds[2] = {0.0, 0.0};
  int valueAutoRangeMode = 0, colorAutoRangeMode = 0, thicknessAutoRangeMode = 0;
  bool depthIsAutomatic = true;
  int colorModeIndex = 0;
  // Held as an index although setShape and getShape deal in names, so a new shape needs both a
  // name and an index.
  int shapeIndex = 1;
  // The struct is known by name alone here, so code that includes just this header can pass the
  // pointer on but not look inside.
  struct _keloHash *currentTraceTable = nullptr;
  struct _keloHash *nextTraceTable = nullptr;
  juce::Colour rulerLightColour, rulerDarkColour;

  // Both ends start at -1, which gives the initial selection zero length.
  double selectionBegin = -1.0, selectionEnd = -1.0;
  int selectionDragState = 4;
  int lastDragOffset = -1;
  bool extendingSelection = false;
  int draggedFrame = -1;
  int lastMouseX = -1, lastMouseY = -1;
  // With both flags false a drag targets neither colour nor thickness, which leaves the value.
  bool colorDragMode = false, thicknessDragMode = false;
  double pressPosition = 0.0;

  // The editor holds raw pointers to the interface table and two hash tables; a copy would share
  // them, so copying is ruled out at compile time.
  JUCE_DECLARE_NON_COPYABLE(TracesEditor)
};

// The factory of the "traces" kind; the caller owns the editor.
DrelEditor *createTracesEditor(void *object, void *data, _drel_guiInterface *table,
                               DrelContainer *container, DrelEditorListener *listener);

#endif
