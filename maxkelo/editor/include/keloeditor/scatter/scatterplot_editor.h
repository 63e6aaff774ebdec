// ScatterplotEditor: the "scatterplot" view. Every frame of a track is a node
// whose position, size, rotation, marker, colours, label and activity come
// from columns bound to 27 visual parameters; a graph-node track with a
// linked connection track also draws the connections between its nodes.
// Nodes are selected, moved, resized, connected, added and deleted through
// the track's scatterplot table.
#ifndef KELOEDITOR_SCATTER_SCATTERPLOT_EDITOR_H
#define KELOEDITOR_SCATTER_SCATTERPLOT_EDITOR_H

#include <functional>
#include <map>
#include <memory>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Keeps a model of nodes and connections read from tracks, and draws, hit-tests, selects and edits
// on that model. The editor's own track fills nodes, connections and nodesByIndex; other shown
// buffers have a BufferModel each, found by track pointer. Methods that take a track with its
// lists work on either kind of model, and forEachModel runs them over both. Selection and gesture
// state holds raw pointers into the owning lists, so it must not be used after the nodes or
// connections it names are deleted. Column bindings and ranges sit in params, indexed by
// Parameter.
class ScatterplotEditor : public DrelEditor {
public:
  // The numbers are written out because marker codes travel as plain ints, in Node::markerType and
  // into drawMarkerType. Renumbering an entry would change the shape that an existing code
  // selects.
  enum scatterplot_marker_type {
    marker_none = 0,
    marker_plus = 1,
    marker_circle = 2,
    marker_star = 3,
    marker_point = 4,
    marker_cross = 5,
    marker_square = 6,
    marker_diamond = 7,
    marker_chevron_up = 8,
    marker_chevron_down = 9,
    marker_chevron_right = 10,
    marker_chevron_left = 11,
    marker_pentagram = 12,
    marker_hexagram = 13
  };

  // The parameters in their external order; "active" takes part in no list.
  enum Parameter {
    // Values count up from 0 and index the params array directly, so the order here also fixes
    // where the settings of each parameter are stored.
    p_x,
    p_y,
    p_width,
    p_height,
    p_fixedwidth,
    p_fixedheight,
    p_angle,
    p_edgecolor,
    p_edgeopacity,
    p_fillcolor,
    p_fillopacity,
    p_type,
    p_labeltext,
    p_labelxoffset,
    p_labelyoffset,
    p_labelposition,
    p_labelcolor,
    p_labelopacity,
    p_labelfontsize,
    p_labelfontstyle,
    p_connectionstyle,
    p_connectioncolor,
    p_connectionopacity,
    p_connectionthickness,
    p_connectionheadsize,
    p_connectionweight,
    // Has the value 26, equal to numListed, so a loop from 0 while below numListed stops just
    // before it. A new listed parameter must go above this entry.
    p_active,
    // Works out at 27 and sizes the params array; it is a count, not a parameter, and must stay
    // last.
    numParameters
  };
  // Written by hand rather than derived from the enum, so it must be raised together with any
  // parameter added before p_active.
  static constexpr int numListed = 26;

  // Declared ahead because Node stores Connection pointers before the full definition appears.
  struct Connection;

  struct Node {
    // The position, size, index and bufferIndex have no default initialisers, so the constructor
    // is what gives them values. The other fields start from the defaults below.
    Node(double x, double y, double width, double height, int index, int bufferIndex);
    double x, y, width, height;
    double angle = 0.0;
    juce::Colour edgeColor = juce::Colours::black;
    juce::Colour fillColor = juce::Colours::white;
    // Borrowed pointers: the ConnectionList owns the objects, so an entry has to leave this array
    // before its connection is deleted.
    juce::Array<Connection *> connections;
    juce::String labelText;
    juce::Colour labelColor = juce::Colours::black;
    int labelPosition = 0;
    double labelXOffset = 0.0, labelYOffset = 0.0;
    juce::Font labelFont;
    // Holds a scatterplot_marker_type code as an int; the default 0 is marker_none.
    int markerType = 0;
    int index;
    int bufferIndex;
    bool active = true;
  };

  struct Connection {
    // The ends are numbers rather than Node pointers, so drawing resolves them through a NodeMap.
    // The default -1 stands for an end that is not set.
    int source = -1;
    int target = -1;
    juce::Colour color = juce::Colours::black;
    int thickness = 1;
    int style = 0;
    double headSize = 10.0;
    double weight = 1.0;
    int bufferIndex = -1;
  };

  using NodeList = juce::OwnedArray<Node>;
  using ConnectionList = juce::OwnedArray<Connection>;
  using NodeMap = juce::HashMap<int, Node *>;

  // The model of one shown buffer's track.
  struct BufferModel {
    // Members are destroyed in reverse order, so byIndex, which holds raw pointers to these nodes,
    // goes before the nodes themselves.
    NodeList nodes;
    ConnectionList connections;
    // The 101 is the initial number of hash slots, not a limit on nodes. Looking up a number that
    // has no entry yields a null pointer.
    NodeMap byIndex{101};
  };

  // The settings of one parameter.
  struct Settings {
    juce::String name;
    juce::String column;
    // Column number, with -1 for no column. Negative does not always mean unbound: validColumn
    // also accepts -2 to -6.
    int index = -1;
    bool ranged = false;
    // Says whether dataMin and dataMax apply. The flag is needed because 0.0 to 0.0 is also what
    // an untouched pair contains. displayOn does the same for the display pair.
    bool dataOn = false;
    double dataMin = 0.0, dataMax = 0.0;
    bool displayOn = false;
    double displayMin = 0.0, displayMax = 0.0;
    bool defaultChanged = false;
    int autoMode = 0;
    // A third pair beside the data and display ranges, so storing bounds here leaves both of those
    // as they were set.
    double boundsMin = 0.0, boundsMax = 0.0;
    double value = 0.0;
  };

  // Takes the scatterplot table type, whereas the factory receives the general interface type; the
  // pointer has to be converted before it gets here.
  ScatterplotEditor(void *object, void *data, _drel_guiInterfaceScatterplot *table,
                    DrelContainer *container, DrelEditorListener *listener);
  // Must be defined where DrawingTimer is a complete type, since destroying the unique_ptr member
  // deletes the timer. An inline default in this header would not have that definition.
  ~ScatterplotEditor() override;

  // Model.
  void init_column_indexes(bool retain);
  // Any node or connection deleted on a rebuild leaves its old address useless, so pointers kept
  // in the selection, movingNode or connectSource cannot be carried across it.
  void buildScatterplotModel();
  // The destination is passed in as references, which lets one routine fill either the editor's
  // own lists or those of a BufferModel. The map must point only to nodes in the same list.
  void buildBufferModel(void *track, NodeList &nodes, ConnectionList &connections, NodeMap &map,
                        int bufferIndex);
  void updateNodeSelection();
  const NodeList &getNodes() const { return nodes; }
  const ConnectionList &getConnections() const { return connections; }
  // Searches the editor's own model only and gives null when the frame has no node, so callers
  // must test the result. For another buffer use the byIndex map of its BufferModel.
  Node *nodeByIndex(int frame) const { return nodesByIndex[frame]; }
  const juce::Array<void *> &getShownBufferObjects() const { return shownBufferObjects; }
  BufferModel *getBufferModel(void *track) const;
  int getNumBufferModels() const { return (int)bufferModels.size(); }
  bool getHasConnections() const { return hasConnections; }
  bool usesFixedWidth() const { return useFixedWidth; }
  bool usesFixedHeight() const { return useFixedHeight; }
  // Indexes without a range check, so numParameters is not a valid argument even though it has the
  // Parameter type.
  const Settings &settings(Parameter p) const { return params[p]; }
  juce::Colour getDefaultEdgeColor() const { return defaultEdgeColor; }
  juce::Colour getDefaultFillColor() const { return defaultFillColor; }
  juce::Font getLabelFont() const { return labelFont; }

  // Parameters and configuration.
  bool setParameterColumnNames(juce::StringArray names, juce::Array<int> numbers) override;
  bool setParameterColumn(juce::String parameter, int number, juce::String column) override;
  bool setParameterDefault(juce::String name, double value) override;
  juce::Array<int> getParameterColumnIndexes() override;
  juce::StringArray getParameterColumnNames() override;
  juce::StringArray getParameterColumnDefaultNames() override;
  bool setParameterDataRange(int number, juce::String name, double min, double max) override;
  bool setParameterDisplayRange(int number, juce::String name, double min, double max) override;
  bool getParameterDisplayRange(int number, juce::String name, double *min, double *max) override;
  bool getParameterDataRange(int number, juce::String name, double *min, double *max) override;
  bool hasParameterDisplayRange(int number, juce::String name, juce::String parameter) override;
  bool hasParameterDataRange(int number, juce::String name, juce::String parameter) override;
  juce::String getParameterColumnNamesAsString() override;
  bool isParameterColumnNamesDefault() override;
  juce::String getParamsDisplayRangeAsString() override;
  juce::String getParamsDataRangeAsString() override;
  int getNumParametersWithDisplayRange() override;
  int getNumParametersWithDataRange() override;
  bool setParameterAutoDisplayRange(int number, juce::String name,
                                    DrelTypes::param_autorange_mode mode) override;
  int getNumParametersWithAutoDisplayRange() override;
  bool hasParameterAutoDisplayRange(int number, juce::String name, juce::String parameter) override;
  void setLinkedViewName(juce::String name) override;
  void setLinkedViewIndex(int index) override;
  juce::String getParamsAutoDisplayRangeAsString();
  juce::String getParamsDefaultChangedAsString();
  void initParametersBounds(bool retain);
  void setDefaultConfig() override;
  juce::String getBasicConfigAsString() override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;

  // Mapping.
  void updateParametersDisplayRange();
  void updateParameterRange(Parameter p);
  void initColorParametersBounds(bool retain);
  void initColorParametersBounds(bool retain, void *track, bool reset);
  void initFontsParametersBounds(bool retain);
  void initFontsParametersBounds(bool retain, void *track, bool reset);
  void updateColorsInScatterplotModel();
  void updateColorsInScatterplotModel(void *track, NodeList &list);
  void updateFontsInScatterplotModel();
  void updateFontsInScatterplotModel(void *track, NodeList &list);
  void updateDefaultColors();
  void getRangeValueSteps(double *mainStep, int *labelEvery, double *minorStep, int *subdivisions);
  // The value rules of the parameters (offset, scale, limit, hue, opacity).
  double offsetRule(Parameter p, double v) const;
  // Like the other value rules it is const: it returns a mapped value and leaves the settings
  // alone, so it can be called for each node while painting.
  double scaleRule(Parameter p, double v) const;
  double limitRule(Parameter p, double v) const;
  juce::Colour hueColour(Parameter p, double v) const;
  double opacityValue(Parameter p, double v) const;

  // Drawing.
  void paint(juce::Graphics &g) override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *track) override;
  void drawScatterplotView(juce::Graphics &g, void *track, NodeList &list,
                           ConnectionList &connectionList);
  int getNumEllypsePoints(const Node &node);
  // The count is a double although getNumEllypsePoints returns an int, so dividing by it here is
  // not truncated to whole numbers.
  void addPointEllypse(juce::Path *path, const Node &node, double count, juce::Rectangle<int> clip);
  void drawMarkerType(juce::Graphics &g, double cx, double cy, int code);
  // Needs the map of the connection's own model. For source 3 and target 7 the ends are the nodes
  // stored under 3 and 7; a number with no entry gives null, and the same numbers in another
  // buffer's map name other nodes.
  void drawScatterplotPointLine(juce::Graphics &g, const Connection &c, const NodeMap &map);
  void drawScatterplotPointLabel(juce::Graphics &g, int i, int px, int py, const Node &node);
  void drawRangeRulerGrid(juce::Graphics &g);
  void drawInfoBackground(juce::Graphics &g) override;
  int getWantedRangeRulerSize() override;
  void drawHighlight(juce::Graphics &g) override;
  void drawHighlight(juce::Graphics &g, float scale) override;
  void drawNearestMarkers(juce::Graphics &g, int x, int y, juce::Colour c) override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;

  // Pixel geometry of a node: centre, width and height (absolute values).
  void nodeCentre(const Node &n, double *cx, double *cy);
  double nodePixelWidth(const Node &n);
  double nodePixelHeight(const Node &n);

  // Selection and hit tests.
  Node *scatterplotGetNodeAt(int x, int y);
  // The returned node is borrowed from the list passed in and is valid only as long as that list
  // keeps it.
  Node *scatterplotGetNodeAtInBuffer(int x, int y, void *track, NodeList &list, int bufferIndex);
  Connection *scatterplotGetConnectionAt(int x, int y);
  Connection *scatterplotGetConnectionAtInBuffer(int x, int y, void *track, ConnectionList &list,
                                                 NodeMap &map, int bufferIndex);
  bool clickOnData(int x, int y) override;
  void scatterplotSelectNode(Node *node);
  void scatterplotDeselectNode(Node *node);
  void editorSelectAll() override;
  void editorDeselectAll() override;
  juce::Array<int> getSelection() override;
  void setSelection(juce::Array<int> indexes, bool asRanges) override;
  juce::Range<double> getSelectionBounds() override;
  // Deliberately empty: a one-dimensional range leaves the selection as it is. Selecting by area
  // goes through the rectangle and path methods.
  void setSelectionBounds(double, double) override {}
  juce::Rectangle<double> getSelectionRectBounds();
  void setSelectionRect(int x, int y, int dx, int dy) override;
  juce::Rectangle<int> getSelectionRect() const { return selectionRect; }
  void scatterplotSelectInRect(juce::Rectangle<int> rect);
  void scatterplotSelectInRectByBuffer(juce::Rectangle<int> rect, void *track, NodeList &list,
                                       ConnectionList &connectionList, NodeMap &map,
                                       int bufferIndex);
  void selectInPath(juce::Path path, bool add) override;
  void scatterplotSelectInPathByBuffer(juce::Path path, void *track, NodeList &list,
                                       ConnectionList &connectionList, NodeMap &map,
                                       int bufferIndex);
  // Returns the live array, not a copy. Code that selects or deselects while looping over it would
  // change the array under the loop, so take a copy first.
  const juce::Array<Node *> &getSelectedNodes() const { return selectedNodes; }
  const juce::Array<Connection *> &getSelectedConnections() const { return selectedConnections; }

  // Gestures and editing.
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void selectAndMove(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void dragSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void moveToSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void endMovingSelection() override;
  void endContinousEditing() override;
  void endSelecting() override;
  // Only lowers the flag; selectionRect and the selected nodes keep their values.
  void endSelectingRegion() override { selectingRegion = false; }
  // Also true while a connection is being dragged, although no node moves then, so callers treat
  // both gestures alike. Use isConnecting to tell them apart.
  bool isMovingSelection() override { return movingSelection || connecting; }
  void commandAltInteraction(int x, int y, bool shift) override;
  void addToLocation(int x, int y, bool shift) override;
  void scatterplotMoveSelection(int dx, int dy);
  void deleteViewSelection() override;
  bool keyPressed(const juce::KeyPress &key) override;
  // Returning false tells JUCE that the key state change was not used here, so it can be offered
  // to other components.
  bool keyStateChanged(bool) override { return false; }
  bool isResizingMarkers() const { return resizingMarkers; }
  bool isConnecting() const { return connecting; }
  juce::Point<int> getPendingMove() const { return pendingMove; }

  // Draw mode and drag feedback.
  void dragWithCommand(int x, int y, int dx, int dy) override;
  void drawingTimerCallback();
  void appendPointToModel();
  void endDrawing() override;
  bool changePosition(int x, int y, bool show) override;
  bool isChangingPosition() override { return changingPosition; }
  void drawSelection(juce::Graphics &g);
  void drawScatterplotMovingSelection(juce::Graphics &g);
  void drawScatterplotSelectedDiametreChange(juce::Graphics &g);
  void drawScatterplotMovingConnection(juce::Graphics &g);
  juce::String getDraggingCoordinatesString();
  juce::String getMovingCoordinatesString();
  bool isDrawingTimerRunning() const;

  // Other view operations.
  _drel_guiInterface *getInterface() override;
  void replaceObject(void *object, _drel_guiInterface *table, bool lock) override;
  void objectChanged(DrelTypes::change_type change, bool lock) override;
  void objectChanged(DrelTypes::change_type change, int from, int to) override;
  void setDataOnset(int onset) override { dataOnset = onset; }
  int getDataOnset() override { return dataOnset; }
  bool isEmpty() override;
  int getSize(void *track) override;
  bool setViewBoundsToContent() override;
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  void init_v_range(bool lock, DrelTypes::autobounds_mode mode) override;
  // An overload declared in this class hides all base functions of the same name. The using lines
  // below bring the base versions of this name and of init_v_range back into reach.
  void initOriginalLength(bool lock, void *track, double *length, double *start) override;
  void init_v_range(bool lock, void *track, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;
  bool setAllBuffersVisible(bool visible) override;
  void setHighlightedIndexes(juce::Array<int> indexes, int bufferIndex) override;
  // Depends on the index list alone and does not look at highlightedBuffer, so emptying the list
  // is what ends the highlight.
  bool isHighlighted() override { return !highlightedIndexes.isEmpty(); }
  juce::Array<int> getHighlightedIndexes() const { return highlightedIndexes; }
  void setNearestMarkerIndexes(juce::Array<int> indexes, int bufferIndex) override;
  void setNearestBufferIndexes(juce::Array<int> indexes) override;
  // True only for nearest markers; entries in nearestBufferIndexes do not count.
  bool hasNearest() override { return !nearestMarkerIndexes.isEmpty(); }
  void resized() override;
  void hidePasteCursor() override {}
  // This and the two following overrides ignore their atoms and change nothing, and being void
  // they give the caller no sign of it.
  void setViewValues(int, EditorAtom *) override {}
  void addViewValues(int, EditorAtom *) override {}
  void deleteViewValues(int, EditorAtom *) override {}
  void doubleClick(int, int, bool, bool) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}

private:
  class DrawingTimer;

  _drel_guiInterfaceScatterplot *sp() const { return scatterTable; }
  // The reinterpret_cast does not adjust the address, so it relies on the scatterplot table
  // starting with the layout of _drel_guiInterface. Placing anything before that part would break
  // calls made through the result.
  _drel_guiInterface *head() const { return reinterpret_cast<_drel_guiInterface *>(scatterTable); }
  // Each retain has to be matched by one releaseTrack for the same track; an extra release or a
  // forgotten one unbalances the hold on it.
  void retainTrack(void *track);
  void releaseTrack(void *track);
  bool vertical();
  // Accepts 0 and above, and -2 to -6. So 0 and -2 pass, while -1 and -7 do not; a plain test for
  // c >= 0 would wrongly drop the accepted negative codes.
  static bool validColumn(int c) { return c >= 0 || (c <= -2 && c >= -6); }
  bool valid(Parameter p) const { return validColumn(params[p].index); }
  // Returns the stored number unchecked, including -1 and the negative codes, so test valid(p)
  // first and do not use the result directly as an array index.
  int col(Parameter p) const { return params[p].index; }
  int columnCount();
  // The shown buffers' tracks in their order (null entries kept).
  juce::Array<void *> shownTracks();
  // Gives a pointer to the settings rather than a copy, so writing through it changes the
  // parameter itself.
  Settings *findRanged(int number, const juce::String &name, bool forDataRange);
  // The flag is a pointer to member, which lets one routine answer for either range:
  // &Settings::dataOn asks about the data range, &Settings::displayOn about the display range.
  bool hasRange(int number, const juce::String &name, const juce::String &parameter,
                bool Settings::*flag);
  // The three member pointers must come from the same range. With displayOn, pass displayMin and
  // displayMax; the types would also allow mixing in dataMin without a compile error.
  juce::String rangesAsString(bool Settings::*flag, double Settings::*min, double Settings::*max);
  void geometryChanged(bool lock);
  void setDefaultRanges();
  void axisExtent(bool lock, void *track, bool xAxis, double *lo, double *hi);
  // Font, lists and map are references, so changes made for one frame remain visible to the caller
  // and to the next frame read with them.
  void readFrame(void *track, int frame, int bufferIndex, juce::Font &font, NodeList &list,
                 ConnectionList &connectionList, NodeMap &map);
  // Validity comes in separate flags because 0.0 is a possible value for both cv and ov and so
  // cannot mark a missing one.
  juce::Colour groupColour(Parameter colour, Parameter opacityParam, juce::Colour def,
                           bool colourValid, double cv, bool opacityValid, double ov,
                           bool refresh) const;
  // Takes the node by reference as well as the list because a connection is recorded in two
  // places: the list owns it and Node::connections refers to it.
  void readConnections(void *track, Node &node, int frame, int bufferIndex,
                       ConnectionList &connections);
  void boundsOf(Parameter p, void *track, bool first, int connectionTrack);
  void refreshAfterRange(Parameter p);
  void copyAutoRange(Parameter p);
  double drawnWidth(const Node &n);
  double drawnHeight(const Node &n);
  bool boxVisible(double cx, double cy, double w, double h, juce::Rectangle<float> *box);
  void markSize(const Node &n, double *w, double *h);
  void previewEllipse(juce::Graphics &g, const Node &n, double cx, double cy, double w, double h);
  juce::Point<double> toData(int x, int y);
  juce::Path loopArc(const Node &n, bool fixedSizes);
  void chainRefresh();
  void report(const juce::Array<EditorAtom> &headAtoms, const juce::Array<EditorAtom> &items,
              int itemSize);
  void clearNodeSelection();
  void clearGesture();
  // The own model first, then every other shown buffer's, until f returns true.
  void
  forEachModel(const std::function<bool(void *, NodeList &, ConnectionList &, NodeMap &, int)> &f);
  // The callback returns nothing, so the walk cannot be stopped early as with forEachModel. It
  // should not add or remove buffer models while the walk is under way.
  void forEachShownBuffer(const std::function<void(void *, BufferModel &, int)> &f);
  void highlightMark(juce::Graphics &g, const Node &n, float thickness, bool grow);

  _drel_guiInterfaceScatterplot *scatterTable;
  // One entry per Parameter, including p_active, which lies beyond numListed.
  Settings params[numParameters];
  bool hasConnections = false;
  bool useFixedWidth = false, useFixedHeight = false;
  juce::Colour defaultEdgeColor, defaultFillColor, defaultLabelColor, defaultConnectionColor;
  juce::Colour backgroundBrighterColor, backgroundDarkerColor;
  juce::Font textFont, labelFont;
  int dataOnset = 0;

  // Owns the nodes of the editor's own track. It is declared before connections and nodesByIndex
  // so that it is destroyed after them.
  NodeList nodes;
  ConnectionList connections;
  NodeMap nodesByIndex{101};
  // Sorted by track address, which says nothing about buffer order; shownBufferObjects is the list
  // to use where order matters. The unique_ptr keeps each model at a fixed address.
  std::map<void *, std::unique_ptr<BufferModel>> bufferModels;
  juce::Array<void *> shownBufferObjects;

  // Borrowed pointers that may refer to nodes of several buffers, so Node::index alone does not
  // identify an entry; bufferIndex is needed too.
  juce::Array<Node *> selectedNodes;
  juce::Array<int> selectedNodeIndexes;
  juce::Array<Connection *> selectedConnections;
  juce::Rectangle<int> selectionRect;
  juce::Point<int> pendingMove;
  // Two flags, because a lock can be wanted before the direction is known. lockedAxis has meaning
  // only once axisDecided is set, as its initial 0 looks like a choice.
  bool axisLock = false, axisDecided = false;
  int lockedAxis = 0;
  bool resizingMarkers = false;
  Node *movingNode = nullptr;
  bool connecting = false;
  // Borrowed from a node list, and null when no connection is being drawn.
  Node *connectSource = nullptr;
  juce::Point<double> connectGrabOffset;
  // Starts at the lowest finite double in both coordinates to mean no earlier position. A start of
  // 0, 0 could not be told from a real drag position.
  juce::Point<double> lastDragPosition{-1.7976931348623157e308, -1.7976931348623157e308};
  juce::Array<int> highlightedIndexes;
  // Buffer that highlightedIndexes refers to, with -1 for none; the same frame number exists in
  // several buffers, so the two must be set together.
  int highlightedBuffer = -1;
  juce::Array<int> nearestMarkerIndexes, nearestBufferIndexes;
  int nearestMarkerBuffer = -1;

  // Points to a type only declared in this header, which is why the destructor is defined
  // elsewhere.
  std::unique_ptr<DrawingTimer> drawingTimer;
  juce::Point<int> drawingPosition;
  bool changingPosition = false;
  juce::Point<int> pointerPosition;

  // A copy would carry raw node and connection pointers that still refer to the lists of the first
  // editor, so copying is ruled out at compile time.
  JUCE_DECLARE_NON_COPYABLE(ScatterplotEditor)
};

// The factory of the "scatterplot" kind; the caller owns the editor.
DrelEditor *createScatterplotEditor(void *object, void *data, _drel_guiInterface *table,
                                    DrelContainer *container, DrelEditorListener *listener);

#endif
