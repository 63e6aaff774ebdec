// MarkersEditor: the "markers" view. Shows the markers of one track (times
// with durations, offsets, two cues, a label, a colour value and an active
// flag, each read from a column through the track's markers table) as thin
// lines or solid boxes, and selects, adds, moves, stretches and deletes them.
// The table's vector form names markers by index; its list form names them
// by event handles, walked from the first event.
#ifndef KELOEDITOR_EVENTS_MARKERS_EDITOR_H
#define KELOEDITOR_EVENTS_MARKERS_EDITOR_H

#include <functional>
#include <memory>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Draws and edits time markers that live in a host track, reading and writing them through a
// function table instead of keeping a copy. Column indexes are resolved first, then each marker is
// read on demand into a Marker for drawing, hit tests and edits. The work splits by table form:
// index-based tables use selectedIndexes, event-based ones use selectedEvents with the methods
// ending in AsList, and isVector tells the forms apart. A mouse gesture shares the drag deltas and
// the changing flags between its start, its moves and its end. The edit methods expect the caller
// to hold the track.
class MarkersEditor : public DrelEditor, public DrelEditorSelectionListener {
public:
  class MarkersInspector;

  // One marker as the table gives it.
  struct Marker {
    double time = 0.0, duration = 0.0, offset = 0.0;
    // The cues start at the lowest finite double, so 0 remains usable as a real cue. Test for this
    // value before doing arithmetic, since adding a marker time to it gives no usable position.
    double cue = -1.7976931348623157e308, cue2 = -1.7976931348623157e308;
    // A borrowed pointer that may be null. The struct does not free it, so copy the text if it has
    // to outlive the track access.
    const char *label = nullptr;
    // A marker counts as active unless the table says otherwise, while the colour starts at the
    // same lowest double as the cues.
    double color = -1.7976931348623157e308, active = 1.0;
  };

  // p_count is 7 and sizes both columns and parameterNames. A new parameter goes before it and
  // needs another -1 in the initialiser of columns: with eight parameters and seven values, the
  // last column would start at 0, a valid column, instead of -1.
  enum Parameter { p_duration, p_offset, p_cue, p_cue2, p_label, p_color, p_active, p_count };

  MarkersEditor(void *object, void *data, _drelGuiInterfaceMarkers *table, DrelContainer *container,
                DrelEditorListener *listener);
  ~MarkersEditor() override;

  // Model, columns and configuration.
  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  void replaceObject(void *object, _drel_guiInterface *table, bool lock) override;
  void objectChanged(DrelTypes::change_type change, bool lock) override;
  void objectChanged(DrelTypes::change_type change, int from, int to) override;
  // An onset is ignored and getDataOnset stays at 0, so marker times are not shifted by one.
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  void reset() override;
  void resized() override;
  void setForemost(bool on) override;
  void setFontSize(int size) override;
  void setFontStyle(juce::Font::FontStyleFlags style) override;
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  int getShapeIndex() const { return markerShape; }
  void setHighlightedIndexes(juce::Array<int> indexes, int bufferIndex) override;
  // Derived from the list alone: passing an empty array to setHighlightedIndexes is what ends the
  // highlight, whatever buffer index comes with it.
  bool isHighlighted() override { return !highlightedIndexes.isEmpty(); }
  juce::Array<int> getHighlightedIndexes() const { return highlightedIndexes; }
  bool hasValidViewBounds() override { return false; }
  bool keyStateChanged(bool) override { return false; }
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  juce::String getBasicConfigAsString() override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  int getSize(void *bufferObject) override;
  void initOriginalLength(bool lock, void *bufferObject, double *length, double *onset) override;
  // Leaves both doubles untouched, so a caller must initialise them before reading. The using
  // lines below bring back the base class overloads that these overrides would otherwise hide.
  void init_v_range(bool, void *, double *, double *) override {}
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;
  void init_column_indexes(bool lock);
  void initColorParametersBounds(bool lock);
  int getLastVisibleIndex(void *track, double *time);
  void updateLengthAndZoomToKeepDomain();
  Marker getMarker(void *track, int index);
  // Through the entries of the table's own form (an index, or the event
  // reached by walking from the first one): the first marker's time and
  // the marker at a position.
  double firstMarkerTime(void *track);
  // Works for either table form, unlike getMarker, which needs an index. In the list form each
  // call walks from the first event, so calling it in a loop over all positions costs quadratic
  // time.
  Marker getMarkerAt(void *track, int position);
  // The parameter is not range checked and must lie from 0 to p_count - 1. A result of -1 means
  // that no column is assigned.
  int getColumn(int parameter) const { return columns[parameter]; }
  // Both pointers are written without a test and must not be null.
  void getColorValueRange(double *min, double *max) const
  {
    *min = colorValueMin;
    *max = colorValueMax;
  }

  // Parameter columns and ranges.
  juce::StringArray getParameterColumnNames() override;
  juce::Array<int> getParameterColumnIndexes() override;
  juce::StringArray getParameterColumnDefaultNames() override;
  juce::String getParameterColumnNamesAsString() override;
  bool isParameterColumnNamesDefault() override;
  bool setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes) override;
  bool setParameterColumn(juce::String parameter, int index, juce::String name) override;
  // Of the seven parameters only the colour has range fields, one pair for the data and one for
  // the display, each with its own flag.
  bool setParameterDataRange(int index, juce::String name, double min, double max) override;
  bool setParameterDisplayRange(int index, juce::String name, double min, double max) override;
  bool getParameterDataRange(int index, juce::String name, double *min, double *max) override;
  bool getParameterDisplayRange(int index, juce::String name, double *min, double *max) override;
  bool hasParameterDataRange(int index, juce::String name, juce::String parameter) override;
  bool hasParameterDisplayRange(int index, juce::String name, juce::String parameter) override;
  int getNumParametersWithDataRange() override;
  int getNumParametersWithDisplayRange() override;
  juce::String getParamsDataRangeAsString() override;
  juce::String getParamsDisplayRangeAsString() override;

  // Selection.
  int markersGetIndexAt(void *track, int pixel);
  bool clickOnData(int x, int y) override;
  void markerIndexSelect(int index);
  void markerIndexSelectInsert(int position, int index);
  void markerIndexDeselect(int index);
  void markersSelectInRange(double start, double end);
  bool isLastMarkerSelected();
  juce::Array<int> getSelection() override;
  void setSelection(juce::Array<int> values, bool asRanges) override;
  juce::Range<double> getSelectionBounds() override;
  // Takes a start and a length, whereas markersSelectInRange takes a start and an end: a start of
  // 100 with a length of 50 is the range from 100 to 150.
  void setSelectionBounds(double start, double length) override;
  void editorDeselectAll() override;
  void editorSelectAll() override;
  // There is no separate visibility flag. This far-off time, also the initial value of the field,
  // stands for a hidden cursor, so drawing code has to compare against the very same number.
  void hidePasteCursor() override { pasteCursorTime = -2147483647.0; }
  double getPasteCursor() const { return pasteCursorTime; }
  virtual void updateSelectionRect();
  void selectionByIndexChanged(int count, juce::Array<int> indexes) override;
  // Left empty here and in MarkersInspector, so the two exchange selections through this interface
  // only as indexes. For a list track the indexes have to be turned into event handles on arrival.
  void selectionByEventChanged(int, juce::Array<void *>) override {}

  // The list form: walks, visible events, hit test and event selection.
  bool getEventMarker(void *track, void *event, Marker *m);
  void *eventAtPosition(void *track, int position);
  // The inverse of eventAtPosition. It also has to walk the events, because a handle does not
  // carry its position.
  int positionOfEvent(void *track, void *event);
  void *getFirstVisibleEvent(void *track, Marker *m);
  // An exclusive end: a loop starting from getFirstVisibleEvent stops on reaching this event,
  // without drawing it.
  void *getNextAfterLastVisibleEvent(void *track);
  void *markersGetEventAt(void *track, int pixel);
  void markersSelect(void *event);
  void markersSelectInsert(int position, void *event);
  void markersDeselect(void *event);
  // Returns a copy of the array, but the handles in it still refer to the track's own events and
  // are of no use once those are deleted.
  juce::Array<void *> getSelectedEvents() const { return selectedEvents; }

  // Mouse and keys.
  void startDragging(int x, int y, int dx, int dy, bool extend, bool alt) override;
  void setSelectionRect(int x, int y, int dx, int dy) override;
  void endSelecting() override;
  // Only clears the flag; the selected region itself stays as it is.
  void endSelectingRegion() override { selectingRegion = false; }
  void dragSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void moveToSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void endMovingSelection() override;
  void endContinousEditing() override;
  void commandAltInteraction(int x, int y, bool shift) override;
  void addToLocation(int x, int y, bool extend) override;
  void doubleClick(int x, int y, bool shift, bool alt) override;
  bool changePosition(int x, int y, bool on) override;
  bool isChangingPosition() override { return changingPosition; }
  void dragWithCommand(int, int, int, int) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}
  bool keyPressed(const juce::KeyPress &key) override;
  void decrementSelectionWithKey(const juce::KeyPress &key);
  void incrementSelectionWithKey(const juce::KeyPress &key);
  bool isChangingDuration() const { return changingDuration; }
  bool isChangingOffset() const { return changingOffset; }
  int getDragDeltaX() const { return dragDeltaX; }
  int getDragDeltaY() const { return dragDeltaY; }

  // Edits through the table (the callers retain and release).
  void markersMoveSelection(int delta);
  void markersChangeDurationInSelection(int delta);
  void markersChangeOffsetInSelection(int delta);
  void deleteViewSelection() override;
  // Count is the number of atoms in the array, which is passed without any other length, so the
  // two must agree.
  void setViewValues(int count, EditorAtom *atoms) override;
  void addViewValues(int count, EditorAtom *atoms) override;
  void deleteViewValues(int count, EditorAtom *atoms) override;

  // Drawing.
  void paint(juce::Graphics &g) override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *bufferObject) override;
  void drawInfoBackground(juce::Graphics &g) override;
  void drawSlightMarkersAsVector(juce::Graphics &g, void *track);
  void drawSolidMarkersAsVector(juce::Graphics &g, void *track);
  void drawSlightMarkersAsList(juce::Graphics &g, void *track);
  void drawSolidMarkersAsList(juce::Graphics &g, void *track);
  void drawHighlight(juce::Graphics &g) override;
  void drawHighlight(juce::Graphics &g, float scale) override;
  virtual juce::String getDraggingCoordinatesString();
  virtual juce::String getMovingCoordinatesString();
  virtual void markersDrawSlightSelection(juce::Graphics &g);
  // Virtual because IndexChooserMarkersEditor paints its chosen marker in a different way; the
  // slight variant is separate and needs its own override.
  virtual void markersDrawSolidSelection(juce::Graphics &g);
  virtual void markersDrawSelectedDurationChange(juce::Graphics &g);
  virtual void markersDrawSelectedOffsetChange(juce::Graphics &g);
  virtual void markersDrawSlightHighlight(juce::Graphics &g, float scale);
  virtual void markersDrawSolidHighlight(juce::Graphics &g, float scale);

  // The inspector (created on first use).
  virtual MarkersInspector *getMarkersInspector();
  MarkersInspector *createMarkersInspector(void *object, void *data, _drel_guiInterface *table);
  void showInspector();
  void hideInspector();
  bool isInspectorShown() const { return inspectorShown; }
  double getInspectorHeightRatio() const { return inspectorHeightRatio; }
  // Stores the share as given, with no clamping and no new layout. At the initial 0.5, a view 200
  // pixels high gives 100 to the inspector. Callers keep the value between 0 and 1 and lay out the
  // view afterwards.
  void setInspectorHeightRatio(double r) { inspectorHeightRatio = r; }
  // Does not create anything and gives null until an inspector exists, whereas getMarkersInspector
  // makes one on first use. Prefer this one when merely checking.
  MarkersInspector *getInspector() const { return inspector.get(); }

protected:
  bool vertical();
  double pixelOf(double t);
  // The inverse of pixelOf. Both depend on the current domain and on the orientation, so a pixel
  // kept across a zoom no longer stands for the same time.
  double timeAt(double p);
  int timeExtent();
  bool stackedView();
  void fullRedraw();
  void editStep();
  bool isVector(void *track);
  // The selected (or highlighted) markers of either form.
  juce::Array<Marker> selectedMarkers();
  juce::Array<Marker> highlightedMarkers(int ringOffset);
  void *firstEvent(void *track);
  void *nextEvent(void *track, void *event);
  void *previousEvent(void *track, void *event);
  int walkLimit(void *track);
  // Selected handles are raw pointers into the track, and an edit made elsewhere can delete the
  // events behind them. They have to be filtered out before the selection is read again after such
  // a change.
  void dropStaleEvents();
  // The AsList methods are the event-handle halves of the public selection and edit methods above.
  // A rule changed in one form needs the same change in the other, or the two kinds of track
  // behave differently.
  void selectInRangeAsList(double start, double end);
  void updateSelectionRectAsList();
  juce::Array<int> getSelectionAsList();
  void setSelectionAsList(const juce::Array<int> &values, bool asRanges);
  void moveSelectionAsList(int delta);
  // One routine serves two edits: true changes the durations, false the offsets.
  void changeDurationOrOffsetAsList(int delta, bool duration);
  void deleteSelectionAsList();
  void stepSelectionAsList(const juce::KeyPress &key, bool forward);
  // Calls f(marker, selected) for every marker drawn of the track.
  void forEachDrawnMarker(void *track, bool list,
                          const std::function<void(const Marker &, bool)> &f);
  // The list flag has the same meaning as in forEachDrawnMarker, so one routine per shape can draw
  // both table forms.
  void drawSlightMarkers(juce::Graphics &g, void *track, bool list);
  void drawSolidMarkers(juce::Graphics &g, void *track, bool list);

  _drelGuiInterfaceMarkers *markersInterface;
  juce::Colour lightEdgeColour, darkEdgeColour, selectionRangeColour, selectedFillColour,
      durationFillColour, offsetFillColour, selectedOffsetFillColour;
  int markerShape = 0;
  // Holds the selection for index-based tables, and selectedEvents below holds it for list tables.
  // Code that asks whether anything is selected must look at the one that fits the track.
  juce::Array<int> selectedIndexes;
  juce::Array<void *> selectedEvents;
  void *draggedEvent = nullptr;
  // -1 marks a parameter without a column; 0 would be a real one, so leaving these to default
  // initialisation would not do.
  int columns[p_count] = {-1, -1, -1, -1, -1, -1, -1};
  juce::String parameterNames[p_count];
  // A flag is needed because a range from 0 to 0 cannot be told from one that was not given. The
  // display range below has its own flag for the same reason.
  bool colorDataRangeSet = false;
  double colorDataMin = 0.0, colorDataMax = 0.0;
  bool colorDisplayRangeSet = false;
  double colorDisplayMin = 0.0, colorDisplayMax = 0.0;
  double colorValueMin = 0.0, colorValueMax = 0.0;
  double selectionStart = 0.0, selectionEnd = 0.0;
  double pasteCursorTime = -2147483647.0;
  int rangeEdge = 4;
  bool rangeExtending = false;
  int rangeLastExtent = -1;
  int dragDeltaX = 0, dragDeltaY = 0;
  // The lowest finite double stands for no earlier pointer position, since 0 and negative
  // coordinates can occur while dragging.
  double lastPointerX = -1.7976931348623157e308, lastPointerY = -1.7976931348623157e308;
  juce::Font labelFont;
  bool changingPosition = false, changingDuration = false, changingOffset = false;
  int positionX = -1, positionY = -1;
  int draggedIndex = -1;
  bool markerPressed = false;
  // MarkersInspector is only declared in this header, and its own header includes this one. The
  // destructor therefore has to be defined in a source file that sees the full type.
  std::unique_ptr<MarkersInspector> inspector;
  double inspectorHeightRatio = 0.5;
  bool inspectorShown = false;
  juce::Array<int> highlightedIndexes;
  // Says which buffer the highlighted indexes belong to, with -1 for none.
  int highlightedBuffer = -1;

private:
  // The edge, fill and selection colours are kept as fields, so they have to be derived again
  // whenever the background or foreground colour changes.
  void deriveColours();
  void rebuildLabelFont();
  void markerColours(void *track, const Marker &m, juce::Colour bufferColour,
                     juce::Colour bufferDuration, juce::Colour bufferOffset, juce::Colour *colour,
                     juce::Colour *selected, juce::Colour *duration, juce::Colour *offset,
                     juce::Colour *selectedOffset);
  int firstDrawnIndex(void *track);
  void bufferColours(void *track, juce::Colour *colour, juce::Colour *duration,
                     juce::Colour *offset);
  void drawnRange(void *track, int *first, int *last);
  // Writes the range first and the minimum second, unlike the getters that give a minimum and a
  // maximum. Swapping the arguments compiles without a warning.
  void domain(double *range, double *min);
  // lastRight is passed by reference and carries over from one marker to the next, so a drawing
  // pass must start it afresh and go through the markers in order.
  void drawTexts(juce::Graphics &g, const Marker &m, double x, bool selected, bool solid,
                 bool solidBoxOnly, int shift, juce::Colour markerColour, juce::Colour textColour,
                 juce::Colour selectedColour, double &lastRight, int firstLineY, bool list);
  bool parameterMatches(int index, const juce::String &name);
  void incrementOrDecrement(const juce::KeyPress &key, bool forward);

  JUCE_DECLARE_NON_COPYABLE(MarkersEditor)
};

// The factory of the "markers" kind; the caller owns the editor.
DrelEditor *createMarkersEditor(void *object, void *data, _drel_guiInterface *table,
                                DrelContainer *container, DrelEditorListener *listener);

#endif
